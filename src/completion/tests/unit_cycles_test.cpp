// Units whose uses clauses form a cycle: interface cycles of two and three
// units, mixed with implementation uses, and implementation-only cycles.
// Each shape is asked in several orders, each member reached first, twice
// over in one database: every request answers the same whatever came
// before, nothing escapes a feature entry, and a circular interface
// reference is one F2047 in the unit that closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "analysis/hover.h"
#include "analysis/outline.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"
#include "completion/completion.h"
#include "utils/log.h"

namespace completion {
namespace unit_cycles {

using Files = std::vector<std::pair<std::string, std::string>>;

// The distinct F2047 diagnostics reported while it lives, without their place's path.
class CircularReports final : public utils::log::Sink {
 public:
  // Registers itself as the process-wide sink from here until destruction, so a collector sees
  // just what is logged during its own lifetime.
  CircularReports() { utils::log::set_sink(this, utils::log::Level::Info); }
  // Leaves no sink at all instead of restoring an earlier one, so two collectors must not overlap.
  // The tests declare one inside a loop body, which ends it before the next is built.
  ~CircularReports() override { utils::log::set_sink(nullptr, utils::log::Level::Trace); }
  // Filters by target alone and ignores the level argument. Events from other targets are not
  // wanted here, even if their text mentions F2047.
  bool enabled(utils::log::Level, std::string_view target) const override { return target == "tessit_sema"; }
  void write(const utils::log::Event& e) override {
    // The message is found by its content and not by a field's name, so every field of the event
    // is searched.
    for (const utils::log::Field& f : e.fields) {
      std::string text(f.value);
      if (text.find("F2047") == std::string::npos) continue;
      // "[Error] /tmp/.../B.pas:3:6: F2047 ..." -> "B.pas:3:6: F2047 ..."
      std::size_t slash = text.rfind('/', text.find(".pas:"));
      // Taken after the text has been cut, so the lock covers nothing but the insertion.
      std::lock_guard lock(mutex_);
      // Searching backwards from ".pas:" finds the slash before the file name, even if the message
      // itself holds a slash further on. A text without a slash is kept whole. The set folds
      // repeats, so a report that comes again in a second round still counts once.
      seen_.insert(slash == std::string::npos ? text : text.substr(slash + 1));
    }
  }
  // Hands out a copy made under the lock, so the caller can compare it while events may still
  // arrive.
  std::set<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> seen_;
};

// The value picks both the query that answer() runs and the comparison that meets() makes, so a
// new kind needs a case in each. Without one, answer() gives an empty text and meets() gives
// false.
enum class Ask : uint8_t { Definition, Hover, Completion, Outline };

// One request: at the "|" of `at` in `file`. Definition: the name that
// starts at the "|" of `target` in `target_file` (nothing when `target` is
// empty); hover: a text that holds `target` (none when empty); completion:
// `target` among the labels (absent when it starts with "!"); outline: an
// item of that name at the top level.
struct Request {
  Ask ask;
  std::string file;
  // Empty means offset 0. The outline requests leave it empty, since they ask about the whole
  // file.
  std::string at;
  // Read for definitions only. When it is empty, the target is looked for in `file` itself.
  std::string target_file;
  std::string target;
};

// One set of unit texts with what is expected of it. `circular` is compared for equality, so an
// empty set demands that no F2047 is reported at all.
struct CycleShape {
  std::string_view name;
  Files files;
  std::vector<Request> requests;
  std::set<std::string> circular;  // F2047 reports, "File.pas:line:col: text"
};

// Builds the list of a project's uses clause: A.pas and B.pas become "A in 'A.pas', B in 'B.pas'".
// The order of `files` is kept, so A stands first in each shape here.
std::string uses_of(const Files& files) {
  std::string out;
  for (const auto& [file, text] : files) {
    if (!out.empty()) out += ", ";
    out += file.substr(0, file.rfind('.')) + " in '" + file + "'";
  }
  return out;
}

// A project over the given units, with one database that keeps its state between requests.
// answer() puts a request and flattens the result into a string, and meets() judges that string,
// so a failing test can print exactly what was compared.
struct ShapeRun : analysis::test::ProjectFixture {
  // Keyed by the bare file name as the requests spell it. Looking up a name that is not among the
  // shape's files throws from at().
  std::map<std::string, types::SourceFile, std::less<>> by_name;

  // The base is built first, from the uses list alone. The units are written and interned after
  // that, under the same names the list gives.
  ShapeRun(std::string_view scratch, const Files& files) : ProjectFixture(scratch, uses_of(files), {}) {
    for (const auto& [name, text] : files) {
      files_.push_back(db.intern_SourceFile(dir.write(name, text).native()));
      by_name.emplace(name, files_.back());
    }
  }

  // What the request answers, as the text the case expects; a mismatch
  // names what came instead.
  std::string answer(const Request& r) {
    types::SourceFile f = by_name.at(r.file);
    // The offset is taken from the file's text at the time of the request, so the same marker
    // stays valid after an edit moves it.
    uint32_t at = r.at.empty() ? 0 : offset_of(f, r.at);
    // The queries below take no position, so the cursor has to be placed in the database before
    // the call, with the mode that belongs to the query.
    auto cursor = [&](db::KibitzMode mode) { db.set_kibitz(db::Kibitz{unit_of(f), {f, at}, mode}); };
    std::string out;
    switch (r.ask) {
      case Ask::Definition: {
        cursor(db::KibitzMode::Definition);
        std::vector<analysis::DeclTarget> targets = analysis::definition_targets(db, project, f);
        // Each target becomes "File.pas@offset;". With the closing ";" two targets can never read
        // like one, so meets() demands exactly one. A target outside the shape's files leaves the
        // name empty and matches no expectation.
        for (const analysis::DeclTarget& t : targets) {
          std::string where;
          for (const auto& [name, file] : by_name)
            if (file == t.location.file) where = name;
          out += where + "@" + std::to_string(selection_offset(t.location)) + ";";
        }
        break;
      }
      case Ask::Hover: {
        cursor(db::KibitzMode::Hover);
        std::optional<std::string> text = analysis::hover_text(db, project, f, &analysis::test::link_bytes);
        // The marker keeps "no hover" apart from a hover whose text is empty. meets() compares
        // with the same word.
        out = text ? *text : "(none)";
        break;
      }
      case Ask::Completion: {
        cursor(db::KibitzMode::Completion);
        // Keywords are left out, which keeps a failure message down to the other labels. Each
        // label ends with a comma, and meets() relies on it to match whole labels.
        for (const CompletionItem& item : completions_at(db, project, f, CompletionOptions{}))
          if (item.kind != kKindKeyword) out += std::string(item.label.view()) + ",";
        break;
      }
      case Ask::Outline:
        for (const analysis::OutlineItem& item : analysis::document_outline(db, project, f))
          out += std::string(item.name.view()) + ",";
        break;
    }
    // Takes the cursor away again, so that the next request, above all an outline, which sets
    // none, does not run with this one.
    db.set_kibitz(std::nullopt);
    return out;
  }

  // Compares an answer with the request's target. Definitions must match exactly, a hover needs
  // only to contain the text, and completion and outline look for one whole label among the
  // others.
  bool meets(const Request& r, const std::string& got) {
    switch (r.ask) {
      case Ask::Definition: {
        // An empty target is a real expectation: no definition may be found. The closing unit of a
        // circular shape uses it for "class(TA|)".
        if (r.target.empty()) return got.empty();
        types::SourceFile tf = by_name.at(r.target_file.empty() ? r.file : r.target_file);
        std::string name = r.target_file.empty() ? r.file : r.target_file;
        // For "|TB = class" in kTwoB the name starts at offset 33, after four lines of 31
        // characters and two spaces, so the expected text is "B.pas@33;".
        return got == name + "@" + std::to_string(offset_of(tf, r.target)) + ";";
      }
      case Ask::Hover: return r.target.empty() ? got == "(none)" : got.find(r.target) != std::string::npos;
      case Ask::Completion:
      case Ask::Outline: {
        bool absent = r.target.starts_with('!');
        // The comma is part of the search, and the label must stand at the start or after another
        // comma. So "TB" is not found in "TBA,", nor in the middle of a longer name.
        std::string label = (absent ? r.target.substr(1) : r.target) + ",";
        bool found = got.starts_with(label) || got.find("," + label) != std::string::npos;
        // True for a label that is found and wanted, or missing and marked with "!".
        return found != absent;
      }
    }
    return false;
  }

 private:
  std::vector<types::SourceFile> files_;
};

// The requests from the first one that asks in `first`, then the others in
// their order, wrapping around.
std::vector<Request> starting_in(const std::vector<Request>& requests, const std::string& first) {
  // With the first shape and "B.pas" the search stops at index 5, so the order becomes 5 to 9 and
  // then 0 to 4. If no request asks in `first`, the order stays as it was.
  auto start = std::find_if(requests.begin(), requests.end(), [&](const Request& r) { return r.file == first; });
  std::vector<Request> out(start, requests.end());
  out.insert(out.end(), requests.begin(), start);
  return out;
}

constexpr std::string_view kTwoA =
    "unit A;\n"
    "interface\n"
    "uses B;\n"
    "type\n"
    "  TA = class(TB)\n"
    "    procedure Run;\n"
    "  end;\n"
    "procedure HelloA;\n"
    "implementation\n"
    "procedure TA.Run;\n"
    "begin\n"
    "  HelloB;\n"
    "end;\n"
    "procedure HelloA;\n"
    "begin\n"
    "end;\n"
    "end.\n";

// "uses A;" is the third line and A its sixth column, which is the 3:6 of the expected report. TB
// has no ancestor, so TA can still be resolved, while TBA needs TA through the reference that
// closes the cycle.
constexpr std::string_view kTwoB =
    "unit B;\n"
    "interface\n"
    "uses A;\n"
    "type\n"
    "  TB = class\n"
    "  end;\n"
    "  TBA = class(TA)\n"
    "  end;\n"
    "procedure HelloB;\n"
    "implementation\n"
    "procedure HelloB;\n"
    "begin\n"
    "  HelloA;\n"
    "end;\n"
    "end.\n";

// C's interface uses A in the three-unit cycle; its TCA derives from TA.
constexpr std::string_view kThreeA =
    "unit A;\n"
    "interface\n"
    "uses B;\n"
    "type\n"
    "  TA = class(TB)\n"
    "  end;\n"
    "procedure HelloA;\n"
    "implementation\n"
    "procedure HelloA;\n"
    "begin\n"
    "  HelloB;\n"
    "end;\n"
    "end.\n";

// The middle link: its class derives from one in C, so a question about A's TA runs through all
// three units.
constexpr std::string_view kThreeB =
    "unit B;\n"
    "interface\n"
    "uses C;\n"
    "type\n"
    "  TB = class(TC)\n"
    "  end;\n"
    "procedure HelloB;\n"
    "implementation\n"
    "procedure HelloB;\n"
    "begin\n"
    "  HelloC;\n"
    "end;\n"
    "end.\n";

std::string three_c(std::string_view section_of_uses) {
  const bool in_interface = section_of_uses == "interface";
  return std::string("unit C;\ninterface\n") + (in_interface ? "uses A;\n" : "") +
         "type\n"
         "  TC = class\n"
         "  end;\n" +
         (in_interface ? "  TCA = class(TA)\n  end;\n" : "") +
         "procedure HelloC;\n"
         "implementation\n" +
         (in_interface ? "" : "uses A;\n") +
         "procedure HelloC;\n"
         "begin\n"
         "  HelloA;\n"
         "end;\n"
         "end.\n";
}

// B uses A only from its implementation: no circular reference.
constexpr std::string_view kMixedB =
    "unit B;\n"
    "interface\n"
    "type\n"
    "  TB = class\n"
    "  end;\n"
    "procedure HelloB;\n"
    "implementation\n"
    "uses A;\n"
    "procedure HelloB;\n"
    "var X: TA;\n"
    "begin\n"
    "  HelloA;\n"
    "end;\n"
    "end.\n";

// impl_only('A', 'B') gives unit A with an empty-handed interface except for HelloA, and "uses B;"
// below "implementation" for the call of HelloB in its body.
std::string impl_only(char self, char other) {
  std::string s(1, self), o(1, other);
  return "unit " + s + ";\ninterface\nprocedure Hello" + s + ";\nimplementation\nuses " + o +
         ";\nprocedure Hello" + s + ";\nbegin\n  Hello" + o + ";\nend;\nend.\n";
}

// The markers pick one place out of several. "procedure |HelloB;\nbegin" is the body and not the
// interface declaration, which "implementation" follows, and the two spaces in "  HelloA|;" pick
// the call. The expected F2047 names the same unit whichever member is asked first.
std::vector<CycleShape> shapes() {
  return {
      {"two units, interface both ways: B closes the cycle",
       {{"A.pas", std::string(kTwoA)}, {"B.pas", std::string(kTwoB)}},
       {
           {Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nbegin"},
           {Ask::Definition, "A.pas", "class(TB|)", "B.pas", "|TB = class"},
           {Ask::Hover, "A.pas", "class(TB|)", "", "TB"},
           {Ask::Completion, "A.pas", "  |HelloB;", "", "HelloB"},
           {Ask::Outline, "A.pas", "", "", "TA"},
           {Ask::Definition, "B.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"},
           {Ask::Hover, "B.pas", "  HelloA|;", "", "HelloA"},
           {Ask::Completion, "B.pas", "  |HelloA;", "", "HelloA"},
           {Ask::Definition, "B.pas", "class(TA|)", "", ""},
           {Ask::Outline, "B.pas", "", "", "TBA"},
       },
       {"B.pas:3:6: F2047 Circular unit reference to 'A'"}},
      {"three units, interface all round: C closes the cycle",
       {{"A.pas", std::string(kThreeA)}, {"B.pas", std::string(kThreeB)}, {"C.pas", three_c("interface")}},
       {
           {Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nbegin"},
           {Ask::Definition, "A.pas", "class(TB|)", "B.pas", "|TB = class"},
           {Ask::Completion, "A.pas", "  |HelloB;", "", "HelloB"},
           {Ask::Definition, "B.pas", "  HelloC|;", "C.pas", "procedure |HelloC;\nbegin"},
           {Ask::Hover, "B.pas", "class(TC|)", "", "TC"},
           {Ask::Outline, "B.pas", "", "", "TB"},
           {Ask::Definition, "C.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"},
           {Ask::Completion, "C.pas", "  |HelloA;", "", "HelloA"},
           {Ask::Definition, "C.pas", "class(TA|)", "", ""},
           {Ask::Outline, "C.pas", "", "", "TCA"},
       },
       {"C.pas:3:6: F2047 Circular unit reference to 'A'"}},
      {"three units, the last from its implementation: no circular reference",
       {{"A.pas", std::string(kThreeA)}, {"B.pas", std::string(kThreeB)}, {"C.pas", three_c("implementation")}},
       {
           {Ask::Definition, "A.pas", "class(TB|)", "B.pas", "|TB = class"},
           {Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nbegin"},
           {Ask::Definition, "B.pas", "class(TC|)", "C.pas", "|TC = class"},
           {Ask::Hover, "B.pas", "  HelloC|;", "", "HelloC"},
           {Ask::Definition, "C.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"},
           {Ask::Completion, "C.pas", "  |HelloA;", "", "HelloA"},
           {Ask::Outline, "C.pas", "", "", "TC"},
       },
       {}},
      {"two units, one from its interface and one from its implementation",
       {{"A.pas", std::string(kTwoA)}, {"B.pas", std::string(kMixedB)}},
       {
           {Ask::Definition, "A.pas", "class(TB|)", "B.pas", "|TB = class"},
           {Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nvar"},
           {Ask::Definition, "B.pas", "X: TA|;", "A.pas", "|TA = class"},
           {Ask::Definition, "B.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"},
           {Ask::Hover, "B.pas", "  HelloA|;", "", "HelloA"},
           {Ask::Completion, "B.pas", "  |HelloA;", "", "HelloA"},
       },
       {}},
      {"two units, implementation both ways",
       {{"A.pas", impl_only('A', 'B')}, {"B.pas", impl_only('B', 'A')}},
       {
           {Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nbegin"},
           {Ask::Completion, "A.pas", "  |HelloB;", "", "HelloB"},
           {Ask::Definition, "B.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"},
           {Ask::Hover, "B.pas", "  HelloA|;", "", "HelloA"},
       },
       {}},
  };
}

// Each shape gets a new database for each member that is asked first, so the state left by one
// order cannot help or spoil another.
TEST(UnitCycles, EveryMemberAnswersWhateverIsAskedFirst) {
  for (const CycleShape& shape : shapes()) {
    std::set<std::string> members;
    for (const Request& r : shape.requests) members.insert(r.file);
    for (const std::string& first : members) {
      SCOPED_TRACE(std::string(shape.name) + ", first asked in " + first);
      // Declared before the run, so it also hears what is reported while the project is set up,
      // and it is destroyed after the database.
      CircularReports reports;
      ShapeRun run("completion_unit_cycles", shape.files);
      const std::vector<Request> order = starting_in(shape.requests, first);
      // The second round puts the same requests to a database that has already answered them all,
      // so stored results must give the same answers as computed ones.
      for (int round = 0; round < 2; ++round) {
        for (const Request& r : order) {
          std::string got;
          try {
            got = run.answer(r);
          } catch (...) {
            // An escaped exception fails the test with the request named, and the loop goes on, so
            // one bad request does not hide the answers to the rest.
            ADD_FAILURE() << "round " << round << ": " << r.file << " at '" << r.at << "' escaped";
            continue;
          }
          EXPECT_TRUE(run.meets(r, got)) << "round " << round << ": " << r.file << " at '" << r.at
                                         << "' answered " << got;
        }
      }
      // Compared after both rounds: the report must have come at least once, and no other F2047 at
      // any time.
      EXPECT_EQ(reports.seen(), shape.circular);
    }
  }
}

// A uses B from its implementation only, in the interface of its own.
constexpr std::string_view kTwoAImpl =
    "unit A;\n"
    "interface\n"
    "type\n"
    "  TA = class\n"
    "    procedure Run;\n"
    "  end;\n"
    "procedure HelloA;\n"
    "implementation\n"
    "uses B;\n"
    "procedure TA.Run;\n"
    "begin\n"
    "  HelloB;\n"
    "end;\n"
    "procedure HelloA;\n"
    "begin\n"
    "end;\n"
    "end.\n";

// Edits that make a cycle, move it and take it away again, with requests in
// both units after each: the answers follow the texts as they are now, and
// the memos of the earlier texts lead no check astray.
TEST(UnitCycles, EditsThatMakeAndBreakACycle) {
  // Each step replaces both texts whole, then puts its requests in the given order and expects
  // exactly these reports.
  struct Step {
    std::string_view a, b;
    std::vector<Request> requests;
    std::set<std::string> circular;
  };
  // Holds in every step, since both texts of A have this body and both texts of B make this call.
  const Request b_calls_a{Ask::Definition, "B.pas", "  HelloA|;", "A.pas", "procedure |HelloA;\nbegin"};
  // B's implementation of HelloB begins with "var" in kMixedB, with "begin" in kTwoB.
  const Request a_calls_mixed_b{Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nvar"};
  const Request a_calls_b{Ask::Definition, "A.pas", "  HelloB|;", "B.pas", "procedure |HelloB;\nbegin"};
  // This and the next request have the same cursor but opposite answers. TA is reachable from B's
  // interface once A uses B from its implementation only, and it is not while both interfaces use
  // each other.
  const Request b_derives_a{Ask::Definition, "B.pas", "class(TA|)", "A.pas", "|TA = class"};
  const Request b_derives_nothing{Ask::Definition, "B.pas", "class(TA|)", "", ""};
  // Step 1 closes the cycle by editing B, step 2 opens it by editing A, step 3 closes it again
  // with the texts of step 1, and step 4 returns to those of step 0. Results kept from an earlier
  // step thus meet both changed and familiar texts.
  const Step steps[] = {
      {kTwoA, kMixedB, {a_calls_mixed_b, b_calls_a}, {}},
      {kTwoA, kTwoB, {b_calls_a, a_calls_b, b_derives_nothing}, {"B.pas:3:6: F2047 Circular unit reference to 'A'"}},
      {kTwoAImpl, kTwoB, {b_derives_a, a_calls_b, b_calls_a}, {}},
      {kTwoA, kTwoB, {a_calls_b, b_derives_nothing, b_calls_a}, {"B.pas:3:6: F2047 Circular unit reference to 'A'"}},
      {kTwoA, kMixedB, {b_calls_a, a_calls_mixed_b}, {}},
  };
  // Built once, outside the loop: the database must live through all steps for results of earlier
  // texts to be there.
  ShapeRun run("completion_unit_cycle_edits", {{"A.pas", std::string(kTwoA)}, {"B.pas", std::string(kMixedB)}});
  int at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(at++));
    // Changes the text in the database, not the file on disk. Both units are set before the first
    // request, so no request sees the new text of one beside the old text of the other.
    run.db.set_SourceFile_text(run.by_name.at("A.pas"), std::string(step.a));
    run.db.set_SourceFile_text(run.by_name.at("B.pas"), std::string(step.b));
    // A new collector for each step, so step 3 must report the circular reference afresh, and the
    // steps without a cycle must stay silent.
    CircularReports reports;
    for (const Request& r : step.requests) {
      std::string got;
      try {
        got = run.answer(r);
      } catch (...) {
        ADD_FAILURE() << r.file << " at '" << r.at << "' escaped";
        continue;
      }
      EXPECT_TRUE(run.meets(r, got)) << r.file << " at '" << r.at << "' answered " << got;
    }
    EXPECT_EQ(reports.seen(), step.circular);
  }
}

}  // namespace unit_cycles
}  // namespace completion

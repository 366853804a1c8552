// Code insight through the database and the feature entries at many cursor
// positions of the corpus: every mode the server asks, through the entries
// its request handlers call, with the cursor placed as the handlers place
// it. Nothing may escape an entry, every stop must carry the cursor's mode,
// and the database must analyse each unit as before once the cursor is gone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/entries.h"
#include "analysis/hierarchy.h"
#include "analysis/hover.h"
#include "analysis/implementations.h"
#include "analysis/tests/link_bytes.h"
#include "completion/completion.h"
#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/corpus_mutation.h"
#include "lexer/lexer.h"
#include "quern/panic.h"
#include "sema/kibitz.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/panic.h"

namespace completion {
namespace {

namespace fs = std::filesystem;
using lexer::TokenKind;
using sema::KibitzMode;

constexpr KibitzMode kSoakModes[] = {KibitzMode::Hover,          KibitzMode::Definition, KibitzMode::TypeDefinition,
                                     KibitzMode::Implementation, KibitzMode::TypeHierarchy, KibitzMode::Completion,
                                     KibitzMode::Signature};

// The kinds of cursor place the soak samples, each with its own stride.
enum class Place : uint8_t {
  TokenStart, TokenEnd, AfterDot, AfterParen, AfterComma, InIdent, InComment, InString, InUses, AfterDirective,
};
constexpr const char* kPlaceNames[] = {"token start", "token end", "after '.'", "after '('", "after ','",
                                       "in an identifier", "in a comment", "in a string", "in a uses clause",
                                       "after '{$'"};
constexpr std::size_t kPlaceCount = std::size(kPlaceNames);
// At most this many positions of each place per unit, spread evenly over the
// unit's candidates (a fixed stride per unit, so the run is deterministic).
constexpr std::size_t kPerPlace = 2;
// Every second unit of each repository (in path order): all of them take
// about twice the run's two minutes on 8 cores.
constexpr std::size_t kUnitStride = 2;

struct SoakPosition {
  uint32_t offset;
  Place place;
};

bool identifier_like(TokenKind kind) {
  return kind == TokenKind::Ident || kind == TokenKind::EscapedIdent || kind == TokenKind::Directive;
}

struct RawToken {
  uint32_t start, end;
  TokenKind kind;
};

std::vector<RawToken> raw_tokens(std::string_view text) {
  std::vector<RawToken> out;
  lexer::Lexer lex(text);
  for (;;) {
    uint32_t start = lex.position().cursor;
    std::optional<lexer::Token> t = lexer::next_raw_token(lex, lexer::LexMode::Normal);
    if (!t) break;
    out.push_back({start, lex.position().cursor, t->kind});
  }
  return out;
}

// The sampled positions of one text, in offset order without repeats.
std::vector<SoakPosition> soak_positions(std::string_view text) {
  std::vector<RawToken> tokens = raw_tokens(text);
  std::vector<uint32_t> candidates[kPlaceCount];
  auto add = [&](Place place, uint32_t offset) { candidates[std::size_t(place)].push_back(offset); };
  bool in_uses = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const RawToken& t = tokens[i];
    if (t.kind == TokenKind::Uses) in_uses = true;
    if (t.kind == TokenKind::Semicolon) in_uses = false;
    if (t.kind == TokenKind::CompilerDirective && text.substr(t.start, 2) == "{$") add(Place::AfterDirective, t.start + 2);
    if (t.kind == TokenKind::LineComment || t.kind == TokenKind::DocComment || t.kind == TokenKind::BlockComment) {
      if (t.end - t.start > 4) add(Place::InComment, t.start + (t.end - t.start) / 2);
      continue;
    }
    if (lexer::is_trivia(t.kind)) continue;
    add(Place::TokenStart, t.start);
    add(Place::TokenEnd, t.end);
    if (t.kind == TokenKind::Dot) add(Place::AfterDot, t.end);
    if (t.kind == TokenKind::OpenParen) add(Place::AfterParen, t.end);
    if (t.kind == TokenKind::Comma) add(Place::AfterComma, t.end);
    if (t.kind == TokenKind::StringLiteral && t.end - t.start > 2) add(Place::InString, t.start + (t.end - t.start) / 2);
    if (identifier_like(t.kind) && t.end - t.start > 1) add(Place::InIdent, t.start + 1);
    if (in_uses && t.kind != TokenKind::Uses) add(Place::InUses, t.end);
  }
  std::vector<SoakPosition> out;
  for (std::size_t place = 0; place < kPlaceCount; ++place) {
    const std::vector<uint32_t>& c = candidates[place];
    std::size_t stride = std::max<std::size_t>(1, (c.size() + kPerPlace - 1) / kPerPlace);
    for (std::size_t i = stride / 2; i < c.size(); i += stride) out.push_back({c[i], Place(place)});
  }
  std::sort(out.begin(), out.end(), [](const SoakPosition& a, const SoakPosition& b) { return a.offset < b.offset; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const SoakPosition& a, const SoakPosition& b) { return a.offset == b.offset; }),
            out.end());
  return out;
}

// The cursor the server stores for a request at `offset`: the end of the
// identifier there, its start for completion.
uint32_t request_cursor(std::string_view text, uint32_t offset, KibitzMode mode) {
  auto ident = [](char c) {
    return utils::ascii::is_letter(c) || utils::ascii::is_digit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  std::size_t at = std::min<std::size_t>(offset, text.size());
  if (mode == KibitzMode::Completion) {
    while (at > 0 && ident(text[at - 1])) --at;
  } else {
    while (at < text.size() && ident(text[at])) ++at;
  }
  return uint32_t(at);
}

// The declarations whose names the hover sample asks: those outside
// routines (a parameter or local of a routine heading without its body has
// no symbol at the cursor).
bool hover_sampled(db::QueryDb& db, types::Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  switch (data.kind.tag()) {
    case types::SymKindTag::Type:
    case types::SymKindTag::Method:
    case types::SymKindTag::Field:
    case types::SymKindTag::Property:
    case types::SymKindTag::Constant: break;
    default: return false;
  }
  return !data.parent || !db.Sym_data(data.parent).kind.is_method();
}

// What a plain analysis of a unit gives, compared before and after the soak.
struct UnitShape {
  std::size_t interface_symbols = 0, module_symbols = 0, declarations = 0, used_units = 0;
  friend bool operator==(const UnitShape&, const UnitShape&) = default;
};

std::string shape_text(const UnitShape& s) {
  return fmt::format("{} interface symbols, {} module symbols, {} declarations, {} used units", s.interface_symbols,
                     s.module_symbols, s.declarations, s.used_units);
}

// Failures by what went wrong, with the first few places of each.
struct FailureKind {
  std::size_t count = 0;
  std::vector<std::string> examples;
};
using Failures = std::map<std::string, FailureKind>;

struct SoakCounts {
  std::size_t units = 0, positions = 0, runs = 0, stops = 0, answers = 0, follow_ups = 0;
  std::size_t hovers_asked = 0, hovers_answered = 0, self_dots = 0, self_dots_completed = 0;
  std::size_t per_place[kPlaceCount] = {};
};

// One repository's project under the soak.
struct Soak {
  db::corpus::CorpusProject& corpus;
  db::Database& db;
  types::Project project;
  SoakCounts& counts;
  Failures& failures;
  std::vector<std::string>& misses;  // sample answers that did not come
  std::set<std::string> followed;  // the symbol keys whose follow-up requests ran

  void fail(const std::string& where, const std::string& what) {
    FailureKind& kind = failures[what];
    if (++kind.count <= 3) kind.examples.push_back(where);
  }

  UnitShape shape(types::UnitInfo info) {
    UnitShape s;
    types::Unit intf = db.unit(info);
    types::Unit module = db::module_unit(db, intf);
    s.interface_symbols = db.Unit_data(intf).symbols.size();
    s.module_symbols = db.Unit_data(module).symbols.size();
    s.declarations = db.Unit_data(module).decl_map.iter().size();
    s.used_units = db.Unit_data(module).used_units.size();
    return s;
  }

  // The entries of one request, with the cursor stored as the server stores
  // it; what they answer is counted, anything escaping them is a failure.
  // `answered` is set when the entry gave something.
  void request(types::UnitInfo info, types::SourceFile file, uint32_t offset, KibitzMode mode, bool* answered = nullptr) {
    const std::string& text = db.SourceFile_text(file);
    const uint32_t at = request_cursor(text, offset, mode);
    std::string where = fmt::format("{}:{} ({} mode)", db.SourceFile_data(file).view(), at, db::kibitz_mode_name(mode));
    bool got = false;
    std::optional<analysis::KibitzItem> follow;
    const char* stage = "run_kibitz";
    ++counts.runs;
    db.set_kibitz(db::Kibitz{info, {file, at}, mode});
    try {
      // The stop itself: it must carry the cursor's mode.
      std::optional<sema::KibitzResult> stop = analysis::run_kibitz(db, project, file);
      if (stop) {
        ++counts.stops;
        if (stop->mode != mode)
          fail(where, fmt::format("the parse stopped with mode {}", db::kibitz_mode_name(stop->mode)));
      }
      stage = "the entry";
      switch (mode) {
        case KibitzMode::Hover: got = analysis::hover_text(db, project, file, &analysis::test::link_bytes).has_value(); break;
        case KibitzMode::Definition:
        case KibitzMode::TypeDefinition: got = !analysis::definition_targets(db, project, file).empty(); break;
        case KibitzMode::Implementation:
          follow = analysis::symbols_at_cursor(db, project, file);
          got = follow.has_value();
          break;
        case KibitzMode::TypeHierarchy:
          follow = analysis::prepare_type_hierarchy(db, project, file);
          got = follow.has_value();
          break;
        case KibitzMode::Completion: got = !completions_at(db, project, file, CompletionOptions{}).empty(); break;
        default:
          // No request asks for signatures; the stop is read as any other.
          if (stop) got = analysis::kibitz_target(db, *stop).index() != 0;
          break;
      }
      db.set_kibitz(std::nullopt);
      // The requests that follow an item run without the cursor, once per symbol.
      if (follow && follow->unit && followed.insert(fmt::format("{}{}", int(mode), follow->key.data(db))).second) {
        ++counts.follow_ups;
        stage = "the follow-up";
        if (mode == KibitzMode::Implementation) {
          (void)analysis::find_implementations(db, follow->unit, follow->key, corpus.package);
        } else {
          (void)analysis::supertype_entries(db, follow->unit, follow->key);
          (void)analysis::subtype_entries(db, follow->unit, follow->key, corpus.package);
        }
      }
    } catch (const sema::KibitzStop&) {
      fail(where, fmt::format("{}: {}", stage, "a code-insight stop escaped the database"));
    } catch (const sema::KibitzResult&) {
      fail(where, fmt::format("{}: {}", stage, "a code-insight result escaped"));
    } catch (const quern::Cancelled&) {
      fail(where, fmt::format("{}: {}", stage, "cancelled with no write pending"));
    } catch (const utils::Panic& e) {
      fail(where, fmt::format("{}: panic {}", stage, e.message));
    } catch (const std::exception& e) {
      fail(where, fmt::format("{}: {}", stage, std::string("exception ") + e.what()));
    } catch (...) {
      fail(where, fmt::format("{}: {}", stage, "an unknown unwinding"));
    }
    db.set_kibitz(std::nullopt);
    if (got) ++counts.answers;
    if (answered) *answered = got;
  }

  void unit(types::UnitInfo info, types::SourceFile file) {
    const std::string text = db.SourceFile_text(file);
    std::string name(db.SourceFile_data(file).view());
    UnitShape before;
    try {
      before = shape(info);
    } catch (...) {
      fail(name, "the plain analysis stopped");
      return;
    }
    ++counts.units;
    // Declaration names the plain analysis recorded in this file, every one
    // of a sample to be hovered.
    std::vector<uint32_t> names;
    {
      types::Unit module = db::module_unit(db, db.unit(info));
      const std::optional<source::SourceMap>& map = db.Unit_source_map(module);
      const types::loc::UnitSourceMap& decls = db.Unit_data(module).decl_map;
      for (uint32_t index : decls.iter()) {
        const types::loc::Span& span = decls.get(index);
        if (!span.sym || !span.name_len || !map || !hover_sampled(db, span.sym)) continue;
        source::FileOffset at = map->resolve(span.name_start);
        if (at.file == file) names.push_back(at.offset + span.name_len);
      }
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    for (const SoakPosition& at : soak_positions(text)) {
      ++counts.positions;
      ++counts.per_place[std::size_t(at.place)];
      for (KibitzMode mode : kSoakModes) request(info, file, at.offset, mode);
    }
    std::size_t stride = std::max<std::size_t>(1, names.size() / 4);
    for (std::size_t i = stride / 2; i < names.size(); i += stride) {
      ++counts.hovers_asked;
      bool answered = false;
      request(info, file, names[i], KibitzMode::Hover, &answered);
      if (answered) {
        ++counts.hovers_answered;
      } else {
        misses.push_back(fmt::format("no hover on the declared name at {}:{}", name, names[i]));
      }
    }
    // "Self." in the implementation part: the members of the method's type.
    std::vector<RawToken> tokens = raw_tokens(text);
    bool implementation = false;
    std::size_t self_dots = 0;
    for (std::size_t i = 0; i + 1 < tokens.size() && self_dots < 2; ++i) {
      if (tokens[i].kind == TokenKind::Implementation) implementation = true;
      if (!implementation || tokens[i].kind != TokenKind::Ident || tokens[i + 1].kind != TokenKind::Dot ||
          !utils::ascii::eq_ignore_case(std::string_view(text).substr(tokens[i].start, 4), "Self") ||
          tokens[i].end - tokens[i].start != 4)
        continue;
      ++self_dots;
      ++counts.self_dots;
      bool answered = false;
      request(info, file, tokens[i + 1].end, KibitzMode::Completion, &answered);
      if (answered) {
        ++counts.self_dots_completed;
      } else {
        misses.push_back(fmt::format("no completion after 'Self.' at {}:{}", name, tokens[i + 1].end));
      }
    }
    try {
      UnitShape after = shape(info);
      if (!(after == before))
        fail(name, fmt::format("after the soak {} instead of {}", shape_text(after), shape_text(before)));
    } catch (...) {
      fail(name, "the plain analysis stopped after the soak");
    }
  }
};

// Every repository of the corpus as one project. Every kUnitStride-th unit
// is soaked, each at up to kPerPlace positions of each place in every mode,
// plus a sample of its declaration names (hover) and of "Self." (completion).
TEST(CodeInsightCorpusSlow, EveryModeAtSampledPositions) {
  auto repos = db::corpus::corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  SoakCounts counts;
  Failures failures;
  std::vector<std::string> misses;
  std::size_t soaked = 0;
  for (const auto& [repo, paths] : repos) {
    db::corpus::CorpusProject corpus(paths);
    ASSERT_FALSE(corpus.units.empty()) << repo;
    soaked += (corpus.units.size() + kUnitStride - 1) / kUnitStride;
    Soak soak{corpus, corpus.db, corpus.project, counts, failures, misses, {}};
    for (std::size_t i = 0; i < corpus.units.size(); ++i)
      if (i % kUnitStride == 0) soak.unit(corpus.units[i].first, corpus.units[i].second);
  }
  std::string places;
  for (std::size_t i = 0; i < kPlaceCount; ++i)
    places += fmt::format("{}{} {}", i ? ", " : "", counts.per_place[i], kPlaceNames[i]);
  std::printf("%zu units, %zu positions (%s), %zu runs, %zu stops, %zu answers, %zu follow-ups; "
              "%zu of %zu declared names hovered, %zu of %zu 'Self.' completed\n",
              counts.units, counts.positions, places.c_str(), counts.runs, counts.stops, counts.answers,
              counts.follow_ups, counts.hovers_answered, counts.hovers_asked, counts.self_dots_completed,
              counts.self_dots);
  for (const auto& [what, kind] : failures) {
    std::printf("  %s: %zu times, at\n", what.c_str(), kind.count);
    for (const std::string& where : kind.examples) std::printf("    %s\n", where.c_str());
  }
  for (const std::string& miss : misses) std::printf("  %s\n", miss.c_str());
  EXPECT_TRUE(failures.empty()) << failures.size() << " kinds of failure";
  // Every sampled declaration gives a hover; a few "Self." stand where
  // completion offers nothing, nearly all must answer.
  EXPECT_EQ(counts.hovers_answered, counts.hovers_asked);
  EXPECT_GE(counts.self_dots_completed * 100, counts.self_dots * 95);
  EXPECT_EQ(counts.units, soaked);
  EXPECT_GT(counts.stops, counts.runs / 2);
  EXPECT_GT(counts.hovers_asked, counts.units);
  EXPECT_GT(counts.self_dots, 50u);
}

}  // namespace
}  // namespace completion

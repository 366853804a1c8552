// quern_script: reads commands from stdin, one per line, and runs them on the
// toy schema (file texts, their length and parity):
//   set text <file> <value>     a write: one new revision
//   get <query> <file>          query: text, length or parity
//   evict <query> <file>        a write that drops a computed value
// Each command prints the revision, the value and which bodies executed
// (marking those whose value was backdated). A bad command prints
// "error: ..." and the tool exits with 2 once the input ends.
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "toy_db.h"

namespace {

using namespace quern_toy;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The memos of length and parity before a command: "length(f1)" -> change
// revision of a memo that holds a value.
using Before = std::map<std::string, uint64_t>;

template <class Q>
void note_memo(ToyDb& db, Before& out, Id f) {
  auto* m = db.table<Q>().peek(f);
  if (m && m->value)
    out[std::string(Q::kName) + "(" + db.tables().files.lookup(f) + ")"] = m->revisions.changed_at.value;
}

Before memos_before(ToyDb& db) {
  Before out;
  for (uint32_t i = 1; i <= db.tables().files.size(); ++i) {
    note_memo<length>(db, out, Id{i});
    note_memo<parity>(db, out, Id{i});
  }
  return out;
}

// An executed body whose new value kept the old memo's change revision.
bool backdated(ToyDb& db, const Before& before, const std::string& entry) {
  auto it = before.find(entry);
  if (it == before.end()) return false;
  Before after = memos_before(db);
  auto now = after.find(entry);
  return now != after.end() && now->second == it->second;
}

std::string executed(ToyDb& db, const Before& before) {
  std::vector<std::string> entries = db.log().take();
  if (entries.empty()) return "nothing";
  std::string out;
  for (const std::string& e : entries) {
    if (!out.empty()) out += " ";
    out += e;
    if (backdated(db, before, e)) out += " (backdated)";
  }
  return out;
}

std::string rev(ToyDb& db) { return quern::debug(db.runtime().current_revision()); }

// Runs one command line; false on a bad command.
bool run(ToyDb& db, const std::string& line) {
  std::istringstream in(line);
  std::string verb, query, file;
  in >> verb >> query >> file;
  if (verb.empty()) return true;
  auto fail = [&](const std::string& why) {
    std::cout << "error: " << why << "\n";
    return false;
  };
  if (verb != "set" && verb != "get" && verb != "evict") return fail("unknown command '" + verb + "'");
  if (query != "text" && query != "length" && query != "parity") return fail("unknown query '" + query + "'");
  if (file.empty()) return fail(verb + " needs a query and a file");
  Id f = db.file(file);
  if (verb == "set") {
    if (query != "text") return fail("only text can be set");
    std::string value;
    in >> std::ws;
    std::getline(in, value);
    db.set_text(f, value);
    std::cout << rev(db) << " set text(" << file << ") = " << quoted(value) << "\n";
    return true;
  }
  std::string rest;
  if (in >> rest) return fail("unexpected '" + rest + "'");
  if (verb == "evict") {
    if (query == "text") db.evict<text>(f);
    if (query == "length") db.evict<length>(f);
    if (query == "parity") db.evict<parity>(f);
    std::cout << rev(db) << " evict " << query << "(" << file << ")\n";
    return true;
  }
  Before before = memos_before(db);
  std::string value;
  if (query == "text") value = quoted(db.get<text>(f));
  if (query == "length") value = std::to_string(db.get<length>(f));
  if (query == "parity") value = std::to_string(db.get<parity>(f));
  std::cout << rev(db) << " get " << query << "(" << file << ") = " << value << "; executed: " << executed(db, before)
            << "\n";
  return true;
}

}  // namespace

int main() {
  ToyDb db;
  bool ok = true;
  std::string line;
  while (std::getline(std::cin, line)) ok = run(db, line) && ok;
  return ok ? 0 : 2;
}

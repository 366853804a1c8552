// quern_script: reads commands from stdin, one per line, and runs them on the
// toy schema (file texts, their length and parity, the entities made from
// their words and a reader of one entity):
//   set text <file> <value>     a write: one new revision
//   get <query> <file>          query: text, length, parity or things
//   get thing_text <entity>     the reader of one entity, by its Id
//   evict <query> <file>        a write that drops a computed value
//   entity <entity>             an entity's data and change revision
// Each command prints the revision, the value and which bodies executed
// (marking those whose value was backdated); things lists each entity with
// its data and change revision. A bad command prints "error: ..." and the
// tool exits with 2 once the input ends.
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "toy_db.h"

namespace {

using namespace quern_toy;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The memos of the computed queries before a command: "length(f1)" -> change
// revision of a memo that holds a value.
using Before = std::map<std::string, uint64_t>;

template <class Q>
void note_memo(ToyDb& db, Before& out, Id key, const std::string& shown) {
  auto* m = db.table<Q>().peek(key);
  if (m && m->value) out[std::string(Q::kName) + "(" + shown + ")"] = m->revisions.changed_at.value;
}

Before memos_before(ToyDb& db) {
  Before out;
  for (uint32_t i = 1; i <= db.tables().files.size(); ++i) {
    const std::string& name = db.tables().files.lookup(Id{i});
    note_memo<length>(db, out, Id{i}, name);
    note_memo<parity>(db, out, Id{i}, name);
    note_memo<things>(db, out, Id{i}, name);
  }
  for (uint32_t i = 1; i <= db.tables().item_entities.size(); ++i)
    note_memo<thing_text>(db, out, Id{i}, std::to_string(i));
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

std::string listed(ToyDb& db, const std::vector<Id>& ids) {
  std::string out = "[";
  for (Id id : ids) {
    if (out.size() > 1) out += ", ";
    out += std::to_string(id.value) + " " + quoted(db.tables().item_entities.data(db.runtime(), id)) + " " +
           quern::debug(db.tables().item_entities.changed_at(id));
  }
  return out + "]";
}

// An entity Id given on the command line, if the table has it.
std::optional<Id> entity_id(ToyDb& db, const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  uint32_t v = uint32_t(std::stoul(text));
  if (v == 0 || v > db.tables().item_entities.size()) return std::nullopt;
  return Id{v};
}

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
  if (verb == "entity") {
    if (!file.empty()) return fail("unexpected '" + file + "'");
    std::optional<Id> id = entity_id(db, query);
    if (!id) return fail("no entity '" + query + "'");
    auto& table = db.tables().item_entities;
    std::cout << rev(db) << " entity " << id->value << " = " << quoted(table.data(db.runtime(), *id)) << " changed "
              << quern::debug(table.changed_at(*id)) << (table.is_gone(*id) ? ", gone" : "") << "\n";
    return true;
  }
  if (verb != "set" && verb != "get" && verb != "evict") return fail("unknown command '" + verb + "'");
  if (query != "text" && query != "length" && query != "parity" && query != "things" && query != "thing_text")
    return fail("unknown query '" + query + "'");
  if (file.empty()) return fail(verb + " needs a query and a file");
  if (verb == "set" && query != "text") return fail("only text can be set");
  if (query == "thing_text") {
    std::optional<Id> id = entity_id(db, file);
    if (!id) return fail("no entity '" + file + "'");
    std::string rest;
    if (in >> rest) return fail("unexpected '" + rest + "'");
    if (verb == "evict") {
      db.evict<thing_text>(*id);
      std::cout << rev(db) << " evict thing_text(" << id->value << ")\n";
      return true;
    }
    Before before = memos_before(db);
    std::string value = quoted(db.get<thing_text>(*id));
    std::cout << rev(db) << " get thing_text(" << id->value << ") = " << value
              << "; executed: " << executed(db, before) << "\n";
    return true;
  }
  Id f = db.file(file);
  if (verb == "set") {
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
    if (query == "things") db.evict<things>(f);
    std::cout << rev(db) << " evict " << query << "(" << file << ")\n";
    return true;
  }
  Before before = memos_before(db);
  std::string value;
  if (query == "text") value = quoted(db.get<text>(f));
  if (query == "length") value = std::to_string(db.get<length>(f));
  if (query == "parity") value = std::to_string(db.get<parity>(f));
  if (query == "things") value = listed(db, db.get<things>(f));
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

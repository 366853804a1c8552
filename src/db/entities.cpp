// Entry points of the interned, tracked, singleton and input tables: each
// takes its table out of the Ingredients and calls the table's operation.
#include "db/ingredients.h"

#include <type_traits>

#include "db/project_model.h"
#include "utils/text_encoding.h"

namespace db {

namespace {

// Ids cross between the typed handles and the engine by raw value alone. Nothing here checks that
// an id belongs to the table it is used with, so the macros below must pair each type with its own
// table.
template <class T>
quern::Id qid(T id) {
  return quern::Id::from_value(id.value);
}
template <class T>
T from_qid(quern::Id id) {
  T t;
  t.value = id.value;
  return t;
}

// The stored key of an interned table from the form its entry point takes.
template <class Key, class Arg>
Key stored_key(Arg&& arg) {
  // A key type that can be built from the argument is built directly. Otherwise the argument is
  // taken as a range and copied element by element, as when a borrowed span becomes an owning
  // vector.
  if constexpr (std::is_constructible_v<Key, Arg&&>)
    return Key(std::forward<Arg>(arg));
  else
    return Key(arg.begin(), arg.end());
}

}  // namespace

// The table receives the borrowed key and a callback that builds the stored one. key_ is moved
// from only inside that callback, so the lookup must be finished with it by the time the callback
// runs.
#define INTERNED(name, key, rule, side, id_kind)                                                        \
  types::name QueryDb::intern_##name(types::InternedKey<key>::Arg key_) {                     \
    return from_qid<types::name>(                                                             \
        t().name.intern_as(rt(), key_, [&] { return stored_key<key>(std::move(key_)); }));     \
  }                                                                                           \
  types::InternedKey<key>::View QueryDb::name##_data(types::name id) {                        \
    return t().name.data(rt(), qid(id));                                                      \
  }
// Creation and both data accessors pass the runtime, which ties them to the running query. The key
// accessor is const and takes no runtime: it only names the entity.
#define TRACKED(name, Data, side, id_kind)                                                                 \
  types::name QueryDb::new_##name(Data fields) {                                                 \
    return from_qid<types::name>(t().name.new_entity(rt(), std::move(fields)));                  \
  }                                                                                              \
  const Data& QueryDb::name##_data(types::name id) { return t().name.data(rt(), qid(id)); }      \
  Data& QueryDb::name##_data_mut(types::name id) { return t().name.data_mut(rt(), qid(id)); }    \
  quern::DatabaseKeyIndex QueryDb::name##_key(types::name id) const { return tables().name.key(qid(id)); }
// Reading goes through the runtime of any handle, while the setter exists on Database alone and
// takes its tables from get_mut, which waits until no snapshot lives. The cell was given its
// durability at construction, so none is passed here.
#define SINGLETON(name, Data)                                           \
  const Data& QueryDb::name() { return t().name.get(rt()); }            \
  void Database::set_##name(Data value) {                               \
    auto [tables, runtime] = storage_.get_mut();                        \
    tables.name.set(runtime, std::move(value));                         \
  }
// The durability follows from the data type: ProjectData is created as MEDIUM, and a type that
// kInputDurability does not list as LOW.
#define INPUT(name, Data, id_kind)                                                                       \
  const Data& QueryDb::name##_data(types::name id) { return t().name.data(rt(), qid(id)); }        \
  types::name Database::new_##name(Data fields) {                                                 \
    auto [tables, runtime] = storage_.get_mut();                                                  \
    return from_qid<types::name>(tables.name.create(runtime, std::move(fields), kInputDurability<Data>)); \
  }
#include "types/ingredients.def"

void Database::set_Project_main_source(types::Project id, types::SourceFile file) {
  auto [tables, runtime] = storage_.get_mut();
  // The callback edits the stored record in place, leaving its other fields as they were. The
  // durability repeats the one the project was created with, so the edit does not move it to
  // another class.
  tables.Project.setter(runtime, qid(id), kInputDurability<ProjectData>).set([&](ProjectData& p) {
    p.main_source = file;
  });
}

void Database::set_Project_configuration(types::Project id, BuildConfiguration configuration) {
  auto [tables, runtime] = storage_.get_mut();
  tables.Project.setter(runtime, qid(id), kInputDurability<ProjectData>).set([&](ProjectData& p) {
    // Clearing first leaves exactly one configuration, whatever number the project had.
    p.configurations.clear();
    p.configurations.push_back(std::move(configuration));
  });
}

// A unit's text from the client changes with every edit: LOW. A program's or
// a package's main source is read by every name the package resolves: its
// text stays MEDIUM as on disk, so that opening it leaves what depends on it
// standing, and an edit of it checks all as any edit did.
void Database::set_SourceFile_client_text(types::SourceFile file, std::string text) {
  // Strips the mark from `text` itself, so it has to run before the text is moved into the memo
  // table.
  const bool mark = utils::text_encoding::drop_byte_order_mark(text);
  // Worked out before get_mut because it reads the file's record through the query side. A path
  // classed as Unit gives LOW; any other kind takes the disk stamp's durability, which is MEDIUM.
  const quern::Durability durability =
      project_model::project_source_kind(SourceFile_data(file).view()) == types::ModuleKind::Unit
          ? quern::Durability::LOW
          : kInputDurability<DiskStampData>;
  // One get_mut serves both sets, so the text and its mark change in the same revision and no
  // reader sees one without the other.
  auto [tables, runtime] = storage_.get_mut();
  quern::set<queries::SourceFile_text>(tables.memo<queries::SourceFile_text>(), runtime, file, std::move(text),
                                       durability);
  quern::set<queries::SourceFile_client_mark>(tables.memo<queries::SourceFile_client_mark>(), runtime, file, mark,
                                              durability);
}

std::string QueryDb::SourceFile_client_text(types::SourceFile file) {
  const std::string& text = SourceFile_text(file);
  // Without a recorded mark the stored text is already what the client holds, and a copy of it is
  // returned.
  if (!fetch<queries::SourceFile_client_mark>(file)) return text;
  std::string out;
  out.reserve(utils::text_encoding::kByteOrderMark.size() + text.size());
  out += utils::text_encoding::kByteOrderMark;
  out += text;
  return out;
}

void Database::revert_SourceFile_text(types::SourceFile file) {
  auto [tables, runtime] = storage_.get_mut();
  // Text and mark are dropped together. A mark left behind would make SourceFile_client_text put
  // it in front of text read from the disk.
  quern::unset<queries::SourceFile_text>(tables.memo<queries::SourceFile_text>(), runtime, file);
  quern::unset<queries::SourceFile_client_mark>(tables.memo<queries::SourceFile_client_mark>(), runtime, file);
}

}  // namespace db

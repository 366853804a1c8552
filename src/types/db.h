// Db: the one interface through which the front end and the analysis create
// and read entities and call queries. The code database implements it; every
// read records a dependency of the running query. Entities created while a
// query runs belong to it, and only it may complete them through the `_mut`
// accessors. Called millions of times per parse: every entry is one virtual
// call with no allocation on reads.
//
// The entries come from the code database's lists (types/ingredients.def,
// types/queries.def): the rows marked Model, whose types all live here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runestr/rune_str.h"
#include "source/line_map.h"
#include "source/source_map.h"
#include "types/ids.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

// Row filters of those lists: by side (Model, Own) and by specify slot.
#define CORVANE_DB_SIDE_Model(...) __VA_ARGS__
#define CORVANE_DB_SIDE_Own(...)
#define CORVANE_DB_OVERRIDE_Model override
#define CORVANE_DB_OVERRIDE_Own
#define CORVANE_DB_SPECIFY_Specifies(...) __VA_ARGS__
#define CORVANE_DB_SPECIFY_Refuses(...)
#define CORVANE_DB_SPECIFY_Empty(...)

namespace types {

// How an interned key is passed in (`Arg`) and handed back (`View`).
template <class K>
struct InternedKey {
  using Arg = K;
  using View = const K&;
};
template <>
struct InternedKey<runestr::RuneStr> {
  using Arg = std::string_view;
  using View = const runestr::RuneStr&;
};
template <class T>
struct InternedKey<std::vector<T>> {
  using Arg = std::span<const T>;
  using View = std::span<const T>;
};

// A query's value comes back by value when it is as small as an id.
template <class V>
using QueryResult = std::conditional_t<std::is_trivially_copyable_v<V> && sizeof(V) <= 8, V, const V&>;

class Db {
 public:
  // Unwinds the running query with the engine's cancellation when a write is pending.
  virtual void check_cancelled() = 0;
  // Stands for `checks` calls of check_cancelled made at once, with nothing
  // read between them.
  virtual void check_cancelled(std::uint32_t checks) = 0;

#define INTERNED(name, key, rule, side, id_kind)                                               \
  CORVANE_DB_SIDE_##side(virtual name intern_##name(InternedKey<key>::Arg key_) = 0; \
                         virtual InternedKey<key>::View name##_data(name id) = 0;)
#define TRACKED(name, data, side, id_kind)                                 \
  CORVANE_DB_SIDE_##side(virtual name new_##name(data fields) = 0; \
                         virtual const data& name##_data(name id) = 0; \
                         virtual data& name##_data_mut(name id) = 0;)
#include "types/ingredients.def"

#define QUERY(name, key, value, slot, side)                 \
  CORVANE_DB_SIDE_##side(virtual QueryResult<value> name(key k) = 0; \
                         CORVANE_DB_SPECIFY_##slot(virtual void specify_##name(key k, value v) = 0;))
#include "types/queries.def"

  // The unit of that name in the package, else in the first package of the
  // project group (in the group's own order) that has one; 0 when none.
  virtual UnitInfo find_unit_in_group(std::string_view name, Package package) = 0;
  // An include name as written in `file` of `unit`, resolved against that
  // file's directory; none when no such file exists.
  virtual std::optional<SourceFile> resolve_path_in_dir(Unit unit, std::string_view path, SourceFile file) = 0;
  // Whether the entry of `user`'s interface that names `used` closes a
  // circular unit reference: `used` is then not imported there. A database
  // that cannot tell says no.
  virtual bool closes_unit_cycle(UnitInfo user, UnitInfo used) { return false; }

 protected:
  ~Db() = default;
};

// Both inline at their callers: the alternative's fields are written straight
// into the record passed on.
template <class Alt>
  requires(!std::is_same_v<std::remove_cvref_t<Alt>, SymKind>)
[[gnu::always_inline]] inline Sym Sym::create(Db& db, SymSpelling name, Alt&& kind, Visibility visibility,
                                              SymFlags flags, Ty ty, Sym parent) {
  return db.new_Sym(SymData{SymKind{std::forward<Alt>(kind)}, name, ty, parent, flags, visibility});
}

template <class Alt>
  requires(!std::is_same_v<std::remove_cvref_t<Alt>, TyData>)
[[gnu::always_inline]] inline Ty Ty::create(Db& db, Sym sym, Alt&& alt, Ty owner) {
  return db.new_Ty(TyRecord{TyData{std::forward<Alt>(alt)}, sym, owner});
}

}  // namespace types

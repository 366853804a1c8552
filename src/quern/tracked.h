// Tracked entities: records that a running query creates. Every creation gets
// a fresh Id, is recorded as an output of the creating query and reads the
// whole table; reads of entity data record the whole table too, so a reader
// is invalidated only through the creator's value, which holds the new Ids.
#pragma once

#include <string_view>

#include "quern/id.h"
#include "quern/interner.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"

namespace quern {

template <class Data>
class TrackedTable {
 public:
  struct Record {
    Data data;
    DatabaseKeyIndex creator;
    uint32_t disambiguator;
  };

  TrackedTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  TrackedTable(const TrackedTable&) = delete;

  // Creates an entity for the innermost active query; stops outside a query.
  Id new_entity(Runtime& runtime, Data data) {
    auto [creator, disambiguator] = runtime.disambiguate(index_, reset_revision_, 0);
    uint32_t index = entities_.take_index();
    new (entities_.get_or_alloc(index)) Record{std::move(data), creator, disambiguator};
    Id id = Id::from_index(index);
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    runtime.add_new_output(DependencyIndex(index_, id));
    return id;
  }

  const Data& data(Runtime& runtime, Id id) const {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return record(id).data;
  }

  // In-place completion by the creating query while it runs; debug builds
  // check that the innermost active query is the creator.
  Data& data_mut(Runtime& runtime, Id id) {
    Record& r = const_cast<Record&>(record(id));
#ifndef NDEBUG
    auto active = runtime.active_query();
    if (!active || active->key != r.creator)
      quern::panic(fmt::format("{}_data_mut outside the query that created {}", name_, debug(id)));
#endif
    return r.data;
  }

  const Record& record(Id id) const {
    if (!id.present() || id.index() >= entities_.count()) invalid_id(name_, id);
    const Record* r = entities_.get(id.index());
    if (!r) invalid_id(name_, id);
    return *r;
  }

  DatabaseKeyIndex key(Id id) const { return DatabaseKeyIndex{index_, id}; }
  bool maybe_changed_after(Revision r) const { return r < reset_revision_; }
  IngredientIndex ingredient_index() const { return index_; }
  uint32_t size() const { return entities_.count(); }

 private:
  SegVec<Record> entities_;
  Revision reset_revision_{1};
  IngredientIndex index_;
  std::string_view name_;
};

}  // namespace quern

// Inputs written from outside: a keyed input table (records with their own
// changed revision and durability) and singleton cells. Writers hold the
// storage alone (Storage::get_mut), so replaced values are freed at once.
#pragma once

#include <memory>
#include <string_view>

#include "quern/id.h"
#include "quern/interner.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"

namespace quern {

template <class Fields>
class InputTable {
 public:
  struct Record {
    Fields fields;
    Revision changed_at;
    Durability durability;
  };

  // Replaces fields of one record, stamping the record with the current revision.
  class Setter {
   public:
    Setter(Runtime& runtime, InputTable& table, Id id, Durability d = Durability::LOW)
        : runtime_(&runtime), table_(&table), id_(id), durability_(d) {}
    // Readers saw the old fields at the old durability: a write at it.
    template <class F>
    void set(F&& change) {
      Revision changed = runtime_->current_revision();
      Record& r = table_->record_mut(id_);
      runtime_->report_tracked_write(r.durability);
      change(r.fields);
      r.changed_at = changed;
      r.durability = durability_;
    }

   private:
    Runtime* runtime_;
    InputTable* table_;
    Id id_;
    Durability durability_;
  };

  InputTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  InputTable(const InputTable&) = delete;

  // Call under Storage::get_mut: the record is changed in the new revision.
  Id create(Runtime& runtime, Fields fields, Durability durability = Durability::LOW) {
    Revision changed = runtime.current_revision();
    uint32_t index = records_.take_index();
    new (records_.get_or_alloc(index)) Record{std::move(fields), changed, durability};
    return Id::from_index(index);
  }

  const Fields& data(Runtime& runtime, Id id) const {
    const Record& r = record(id);
    runtime.report_tracked_read(DependencyIndex(index_, id), r.durability, r.changed_at);
    return r.fields;
  }

  Setter setter(Runtime& runtime, Id id, Durability durability = Durability::LOW) {
    record(id);
    return Setter(runtime, *this, id, durability);
  }

  const Record& record(Id id) const {
    if (!id.present() || id.index() >= records_.count()) invalid_id(name_, id);
    const Record* r = records_.get_taken(id.index());
    if (!r) invalid_id(name_, id);
    return *r;
  }
  Record& record_mut(Id id) { return const_cast<Record&>(record(id)); }

  bool maybe_changed_after(Id id, Revision r) const { return record(id).changed_at > r; }
  IngredientIndex ingredient_index() const { return index_; }
  uint32_t size() const { return records_.count(); }

 private:
  SegVec<Record> records_;
  IngredientIndex index_;
  std::string_view name_;
};

template <class T>
class SingletonCell {
 public:
  struct Box {
    T value;
    Revision changed_at;
    Durability durability;
  };

  // `durability`: of the values set without one, and of a read before the first.
  explicit SingletonCell(IngredientIndex index, Durability durability = Durability::LOW)
      : index_(index), durability_(durability) {}
  SingletonCell(const SingletonCell&) = delete;

  const T& get(Runtime& runtime) const {
    if (!box_) quern::panic("Singleton not found");
    runtime.report_tracked_read(DependencyIndex(index_, Id{1}), box_->durability, box_->changed_at);
    return box_->value;
  }
  // Call under Storage::get_mut; the old value is freed at once. Readers saw
  // it at its durability (none: the cell's): a write at that one.
  void set(Runtime& runtime, T value, Durability durability) {
    runtime.report_tracked_write(box_ ? box_->durability : durability_);
    box_ = std::make_unique<Box>(Box{std::move(value), runtime.current_revision(), durability});
  }
  void set(Runtime& runtime, T value) { set(runtime, std::move(value), durability_); }
  Durability durability() const { return durability_; }
  bool is_set() const { return box_ != nullptr; }
  const Box* box() const { return box_.get(); }
  bool maybe_changed_after(Revision r) const { return box_ && box_->changed_at > r; }
  IngredientIndex ingredient_index() const { return index_; }

 private:
  std::unique_ptr<Box> box_;
  IngredientIndex index_;
  Durability durability_;
};

}  // namespace quern

/*
 * Builds the query handles and answers which unit a name stands for inside a project group. The
 * owning database and its snapshots share one path map and one set of execution counters through
 * shared pointers, so either side sees what the other adds. A name lookup tries the asking package
 * first and then walks the group's projects in stored order, reading the unit maps through fetched
 * queries.
 */
#include "db/database.h"

#include <algorithm>

#include "db/file_paths.h"
#include "db/ingredients.h"

namespace db {

QueryDb::QueryDb()
    : file_paths_(std::make_shared<FilePathMap>()),
      executions_(std::make_shared<std::array<std::atomic<uint64_t>, kQueryCount>>()) {}
// Copies the cursor and the flag as they stand now, so later changes to them on `from` do not
// reach this handle. units_in_progress_ starts empty, since it tracks only work done on this
// handle.
QueryDb::QueryDb(const QueryDb& from, quern::Storage<Ingredients> storage)
    : kibitz_(from.kibitz_),
      storage_(std::move(storage)),
      file_paths_(from.file_paths_),
      default_parse_flag_(from.default_parse_flag_),
      executions_(from.executions_) {}
QueryDb::QueryDb(QueryDb&&) noexcept = default;
QueryDb::~QueryDb() = default;

DatabaseSnapshot::~DatabaseSnapshot() = default;

Database::Database() = default;
Database::~Database() = default;

quern::Runtime& QueryDb::runtime_mut() { return storage_.get_mut().second; }

DatabaseSnapshot Database::snapshot() { return DatabaseSnapshot(*this, storage_.snapshot()); }

// The map keeps an entry already present, so pointing a path at another file needs
// clear_file_paths first.
void Database::register_file_path(std::string_view path, types::SourceFile file) { file_paths_->insert(path, file); }
void Database::clear_file_paths() { file_paths_->clear(); }

bool QueryDb::unit_in_progress(types::UnitInfo info) const {
  return std::find(units_in_progress_.begin(), units_in_progress_.end(), info) != units_in_progress_.end();
}

std::string_view QueryDb::unit_name(types::Unit unit) { return types::unit_name(*this, unit); }

namespace {

// The unit of that name in one package's unit map, or none.
types::UnitInfo name_map_lookup(QueryDb& db, types::Package package, std::string_view name) {
  const PackageUnits& units = db.fetch<queries::package_units>(package);
  auto it = units.units.find(name);
  return it == units.units.end() ? types::UnitInfo{} : it->second;
}

}  // namespace

types::UnitInfo QueryDb::find_unit_in_group(std::string_view name, types::Package package) {
  // An empty UnitInfo tests false, so a miss falls through to the group.
  if (types::UnitInfo hit = name_map_lookup(*this, package, name)) return hit;
  // The group's own order: the first package that has the name wins.
  for (const auto& [_, project] : fetch<queries::ProjectGroup_package_projects>().entries) {
    check_cancelled();
    if (types::UnitInfo hit = name_map_lookup(*this, fetch<queries::Project_package>(project), name))
      return hit;
  }
  return types::UnitInfo{};
}

}  // namespace db

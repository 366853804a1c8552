// pasprobe hierarchy PROJECT.dproj FILE:LINE:COL --super|--sub: the type
// hierarchy item at a one-based position of a file of the project, then the
// items one level up (--super) or down (--sub), each as
// "name [kind code] path:line:col" (the start of its name, one-based).
#include <cstdio>

#include "analysis/hierarchy.h"
#include "db/database.h"
#include "db/project_model.h"
#include "probe.h"
#include "probe_place.h"
#include "server/position_requests.h"

namespace pasprobe {

// Finds the type at a source position and prints it, followed by its direct supertypes or subtypes
// indented beneath it. run_hierarchy parses its own arguments, opens the project and file, and
// converts the position to an offset. A cursor set in the database leads to the starting item; the
// next level is then looked up from that item's unit and key, so the cursor is cleared before
// that.
void install_stderr_log();  // cond_cmd.cpp

namespace {

constexpr std::string_view kHierarchyUsage = "hierarchy PROJECT.dproj FILE:LINE:COL --super|--sub";

void print_item(db::QueryDb& db, const analysis::KibitzItem& item, std::string_view indent) {
  const db::LineRange& name = item.location.selection_range;
  std::printf("%.*s%s [%u] %s:%u:%u\n", int(indent.size()), indent.data(), item.name.str().c_str(),
              unsigned(item.kind), std::string(db.SourceFile_data(item.location.file).view()).c_str(),
              name.start_line + 1, name.start_character + 1);
}

int run_hierarchy(std::span<const std::string_view> args) {
  std::optional<std::string> project_file;
  std::optional<Place> place;
  // Unset means no direction was given yet, which lets the loop refuse a second flag, even a
  // repeated one, and the check after it demand one.
  std::optional<bool> up;
  for (std::string_view arg : args) {
    if (arg == "--super" || arg == "--sub") {
      if (up) return usage_error(kHierarchyUsage);
      up = arg == "--super";
    } else if (!project_file) {
      project_file = std::string(arg);
    } else if (!place) {
      place = read_place(arg);
      if (!place) return usage_error(kHierarchyUsage);
    } else {
      return usage_error(kHierarchyUsage);
    }
  }
  if (!project_file || !place || !up) return usage_error(kHierarchyUsage);
  install_stderr_log();
  db::Database db;
  std::optional<types::Project> project = open_project(db, *project_file);
  if (!project) return 1;
  std::optional<types::SourceFile> file = open_source_file(db, place->file);
  if (!file) return 1;
  std::optional<source::FileOffset> offset =
      analysis::position_to_offset(db, {*project, *file, place->line - 1, place->column - 1});
  if (!offset) {
    std::printf("no such line\n");
    return 0;
  }
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, *project, *file);
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, *file, offset->offset), db::KibitzMode::TypeHierarchy});
  std::optional<analysis::KibitzItem> item = analysis::prepare_type_hierarchy(db, *project, *file);
  db.set_kibitz(std::nullopt);
  if (!item) {
    std::printf("nothing\n");
    return 0;
  }
  print_item(db, *item, "");
  // Supertypes are found from the item alone, while the search for subtypes also needs the
  // project's package.
  std::vector<analysis::KibitzItem> level =
      *up ? analysis::supertype_entries(db, item->unit, item->key)
          : analysis::subtype_entries(db, item->unit, item->key, db.fetch<db::queries::Project_package>(*project));
  for (const analysis::KibitzItem& next : level) print_item(db, next, "  ");
  return 0;
}

ProbeCommand kHierarchy{"hierarchy", kHierarchyUsage, &run_hierarchy};

}  // namespace
}  // namespace pasprobe

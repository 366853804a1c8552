// The units a package's project file names with a path, the packages a
// package depends on, the project that builds a package and the group's
// dependency graph.
#include <algorithm>
#include <filesystem>

#include "db/database.h"
#include "db/project_model.h"
#include "msbuild/file_systems.h"
#include "types/sym_table.h"

namespace db {

// The linear search keeps nodes unique and in the order they were first added.
void PackageGraph::add_node(types::Package node) {
  if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

// Adds both ends as nodes first, so an edge cannot name a node the graph lacks. A pair already
// present keeps its single edge and takes the new program flag: adding A to B with false and then
// with true leaves one edge marked true.
void PackageGraph::add_edge(types::Package from, types::Package to, bool program) {
  add_node(from);
  add_node(to);
  auto same = [&](const Edge& e) { return e.from == from && e.to == to; };
  if (auto it = std::find_if(edges.begin(), edges.end(), same); it != edges.end())
    it->program = program;
  else
    edges.push_back({from, to, program});
}

}  // namespace db

namespace db::queries {

PackageUnits package_units::execute(QueryDb& db, types::Package package) {
  db.count_execution(kKind);
  PackageUnits out;
  const PackageData& data = db.Package_data(package);
  // Without a main source, as for an error package, there is no uses clause to read and no folder
  // to resolve paths against.
  if (!data.main_source) return out;
  // Paths in the uses clause are relative to the folder of the main source.
  std::string base = std::filesystem::path(db.SourceFile_data(data.main_source->file).view()).parent_path();
  const ProjectInfo& info = db.fetch<parse_project_info>(db.fetch<package_main_source>(package));
  for (const auto& [name, path] : info.main_uses.entries()) {
    if (!path) continue;
    utils::Result<types::SourceFile> file = db.existing_source_file(msbuild::join_host_path(base, *path));
    // A path that leads to no existing file is left out without an error, so the map can hold
    // fewer units than the clause names.
    if (!file) continue;
    types::UnitInfoData unit;
    unit.file = {types::UnitFileKind::Source, types::ModuleKind::Unit, *file};
    unit.name = name;
    unit.package = package;
    types::text_map_insert(out.units, name, db.intern_UnitInfo(std::move(unit)));
  }
  return out;
}

std::vector<types::Package> package_deps::execute(QueryDb& db, types::Package package) {
  db.count_execution(kKind);
  const PackageData& data = db.Package_data(package);
  if (!data.main_source) return {};
  std::vector<runestr::RuneStr> names;
  // A program takes its dependencies from the use_packages option, a package from the required
  // names of its own main file.
  if (data.main_source->program) {
    const options::CompilerOptions& options = db.fetch<package_options>(package);
    if (!options.use_packages) return {};
    names = *options.use_packages;
  } else {
    names = db.fetch<parse_project_info>(db.fetch<package_main_source>(package)).required;
  }
  std::vector<types::Package> out;
  out.reserve(names.size());
  for (const runestr::RuneStr& name : names) {
    // A name no project answers to still gets an error package, so the result has one entry for
    // each name, in the same order.
    if (std::optional<types::Project> project = project_model::find_package_project(db, name.view()))
      out.push_back(db.fetch<Project_package>(*project));
    else
      out.push_back(db.fetch<new_error_package>(db.intern_SymKey(name.view())));
  }
  return out;
}

// The first project of the group whose package it is; none for a package
// no project builds (an error package).
types::Project package_source_project::execute(QueryDb& db, types::Package package) {
  for (types::Project project : db.ProjectGroup().projects)
    if (db.fetch<Project_package>(project) == package) return project;
  // A default Project stands for none, so callers must test the result before using it.
  return types::Project{};
}

PackageGraph package_dep_graph::execute(QueryDb& db, quern::NoKey) {
  PackageGraph graph;
  for (types::Project project : db.ProjectGroup().projects) {
    types::Package package = db.fetch<Project_package>(project);
    // Added before the edges, so a project without dependencies still appears in the graph.
    graph.add_node(package);
    std::string_view main = db.SourceFile_data(db.Project_data(project).main_source).view();
    // Anything but a package source counts as a program here, libraries included.
    bool program = project_model::project_source_kind(main) != types::ModuleKind::Package;
    for (types::Package dep : db.fetch<package_deps>(package)) graph.add_edge(package, dep, program);
  }
  return graph;
}

}  // namespace db::queries

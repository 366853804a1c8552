// pasprobe outline PROJECT.dproj FILE: the document outline of a file of the
// project, one item per line, indented by depth, as
// "name [category/kind] line:col-line:col (-> line:col of the second range) detail".
#include <cstdio>

#include <fmt/format.h>

#include "analysis/outline.h"
#include "db/database.h"
#include "probe.h"
#include "probe_place.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp

namespace {

constexpr std::string_view kOutlineUsage = "outline PROJECT.dproj FILE";

void print(const analysis::OutlineItem& item, int depth) {
  const db::LineRange& r = item.range.range;
  std::string line = fmt::format("{:{}}{} [{}/{}] {}:{}-{}:{}", "", depth * 2, item.name.view(), item.category,
                                 item.kind, r.start_line + 1, r.start_character + 1, r.end_line + 1,
                                 r.end_character + 1);
  if (item.second_range.file.value) {
    line += fmt::format(" -> {}:{}", item.second_range.selection_range.start_line + 1,
                        item.second_range.selection_range.start_character + 1);
  }
  if (item.detail && !item.detail->view().empty()) line += fmt::format(" {}", item.detail->view());
  std::printf("%s\n", line.c_str());
  for (const analysis::OutlineItem& child : item.children) print(child, depth + 1);
}

int run_outline(std::span<const std::string_view> args) {
  if (args.size() != 2) return usage_error(kOutlineUsage);
  install_stderr_log();
  db::Database db;
  std::optional<types::Project> project = open_project(db, args[0]);
  if (!project) return 1;
  std::optional<types::SourceFile> file = open_source_file(db, args[1]);
  if (!file) return 1;
  for (const analysis::OutlineItem& item : analysis::document_outline(db, *project, *file)) print(item, 0);
  return 0;
}

ProbeCommand kOutline{"outline", kOutlineUsage, &run_outline};

}  // namespace
}  // namespace pasprobe

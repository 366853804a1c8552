/*
 * Computes a project's properties by walking its XML once in document order. Walker writes each
 * value into one PropertyMap, and the conditions and expansions of later elements read that map
 * back, so order decides the result. An import is walked in place by the same Walker with
 * context.project_file switched to the imported file, and what it sets stays in force afterwards.
 * Imports that cannot be read or parsed are skipped, and the walk goes on.
 */
#include "msbuild/evaluate.h"

#include <utility>
#include <vector>

#include "msbuild/condition.h"
#include "msbuild/project_xml.h"
#include "msbuild/text.h"
#include "platform/host_path.h"
#include "utils/ascii.h"
#include "utils/fs.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace msbuild {

namespace {

// Real projects nest imports a few levels and Choose elements one or two.
constexpr size_t kMaxImportDepth = 32;
constexpr size_t kMaxChooseDepth = 64;

// Length of the path's first component when that is a root: a drive ("C:"),
// a UNC share ("\\server\share") or a root separator; 0 otherwise.
size_t root_length(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      utils::ascii::is_letter(path[0])) {
    return 2;
  }
  // For \\server\share\dir this gives 14, the length of \\server\share. A server without a share
  // falls through to the last line and counts as a single root separator.
  if (path.size() > 2 && utils::fs::is_windows_separator(path[0]) && utils::fs::is_windows_separator(path[1]) &&
      !utils::fs::is_windows_separator(path[2])) {
    size_t server_end = path.find_first_of("/\\", 2);
    if (server_end != std::string_view::npos && server_end + 1 < path.size()) {
      size_t share_end = path.find_first_of("/\\", server_end + 1);
      return share_end == std::string_view::npos ? path.size() : share_end;
    }
  }
  return !path.empty() && utils::fs::is_windows_separator(path[0]) ? 1 : 0;
}

// A key under which one file is always found the same way while imports are
// in progress: separators unified and "." and ".." resolved.
std::string path_key(std::string_view path) {
  return utils::fs::normalize_path_lexically(platform::windows_text_to_host_path(path),
                                             utils::fs::kHostPathStyle);
}

struct Walker {
  EvalContext context;
  std::vector<std::string> open_files;  // path keys of the files being walked
  // Scratch buffers that may back the views returned by element_text and expand_properties, so
  // such a view is good only until its buffer is used again.
  std::string text_storage;
  std::string expand_storage;

  bool holds(pugi::xml_node element) {
    pugi::xml_attribute condition = find_attribute(element, "Condition");
    return !condition || condition_holds(condition.value(), context);
  }

  void walk_project_element(pugi::xml_node project) {
    // Other elements are passed over. An ImportGroup's own condition is tested here, before its
    // imports; property groups and imports have theirs tested in their handlers.
    for_each_child_element(project, [&](pugi::xml_node child) {
      std::string_view name = local_name(child);
      if (name == "PropertyGroup") {
        apply_property_group(child);
      } else if (name == "Choose") {
        apply_choose(child, 0);
      } else if (name == "Import") {
        apply_import(child);
      } else if (name == "ImportGroup" && holds(child)) {
        for_each_child_element(child, [&](pugi::xml_node import) {
          if (local_name(import) == "Import") apply_import(import);
        });
      }
    });
  }

  void apply_property_group(pugi::xml_node group) {
    if (!holds(group)) return;
    for_each_child_element(group, [&](pugi::xml_node property) {
      if (!holds(property)) return;
      std::optional<std::string_view> text = element_text(property, text_storage);
      if (!text) return;
      // Trimming comes before expansion, so white space inside a referenced property's value
      // survives. Expansion is done before set runs, so a property may extend itself: with Defines
      // at A, $(Defines);B stores A;B.
      std::string_view value =
          expand_properties(context, trim_white_space(*text), expand_storage);
      context.properties.set(local_name(property), std::string(value));
    });
  }

  void apply_choose(pugi::xml_node choose, size_t depth) {
    // depth starts at 0 for the outermost Choose, so 64 levels are evaluated and the 65th is
    // skipped.
    if (depth >= kMaxChooseDepth) {
      CORVANE_LOG(Warn, kEvalLogTarget, "Choose elements nested deeper than {} levels in {}; skipped",
                  kMaxChooseDepth, context.project_file);
      return;
    }
    pugi::xml_node selected;
    for_each_child_element(choose, [&](pugi::xml_node branch) {
      // The first match wins; conditions of later branches are not evaluated and so log nothing.
      if (selected) return;
      std::string_view name = local_name(branch);
      if (name == "Otherwise") {
        selected = branch;
      } else if (name == "When") {
        pugi::xml_attribute condition = find_attribute(branch, "Condition");
        if (condition && condition_holds(condition.value(), context)) selected = branch;
      }
    });
    if (!selected) return;
    for_each_child_element(selected, [&](pugi::xml_node child) {
      std::string_view name = local_name(child);
      if (name == "PropertyGroup") apply_property_group(child);
      else if (name == "Choose") apply_choose(child, depth + 1);
    });
  }

  void apply_import(pugi::xml_node import) {
    if (!holds(import)) return;
    pugi::xml_attribute project = find_attribute(import, "Project");
    if (!project) return;
    std::string storage;
    std::string path =
        resolve_project_path(context, expand_properties(context, project.value(), storage));
    std::string key = path_key(path);
    // Looks only at files still being walked, so a file may be imported twice in a row but not
    // from within itself.
    for (const std::string& open : open_files) {
      if (open == key) {
        CORVANE_LOG(Warn, kEvalLogTarget, "Import cycle: {} imports {}, which is being read; skipped",
                    context.project_file, path);
        return;
      }
    }
    // The project itself is the first entry, so 32 levels of imports are walked and the 33rd is
    // skipped.
    if (open_files.size() > kMaxImportDepth) {
      CORVANE_LOG(Warn, kEvalLogTarget, "Imports nested deeper than {} levels at {}; skipped",
                  kMaxImportDepth, path);
      return;
    }
    std::optional<std::string> text = context.files.read_text(path);
    if (!text) return;
    pugi::xml_document doc;
    if (parse_project_xml(*text, doc)) return;
    pugi::xml_node root = root_element(doc);
    if (local_name(root) != "Project") return;
    // Warnings raised in the imported file name its own path, while the reserved properties are
    // not set again and keep describing the outer project. This path and open_files must both be
    // put back after the walk, or later siblings would be handled as part of the import.
    std::string importing = std::exchange(context.project_file, std::move(path));
    open_files.push_back(std::move(key));
    walk_project_element(root);
    open_files.pop_back();
    context.project_file = std::move(importing);
  }
};

}  // namespace

void set_reserved_properties(std::string_view project_file, PropertyMap& properties) {
  if (!utils::text_encoding::is_valid_utf8(project_file)) return;
  std::optional<std::string_view> folder = parent_folder(project_file);
  if (folder) {
    properties.set("MSBuildProjectDirectory", std::string(*folder));
    size_t root = root_length(*folder);
    if (root == 0) {  // a relative folder loses its first name
      // src\app gives \app, just as C:\src\app gives \src\app.
      size_t sep = folder->find_first_of("/\\");
      root = sep == std::string_view::npos ? folder->size() : sep;
    }
    properties.set("MSBuildProjectDirectoryNoRoot", std::string(folder->substr(root)));
  }
  size_t sep = project_file.find_last_of("/\\");
  std::string_view file = sep == std::string_view::npos ? project_file : project_file.substr(sep + 1);
  if (file == "." || file == "..") file = {};
  size_t dot = file.rfind('.');
  // A leading dot starts no extension: .vcxproj is all name, while app.core.vcxproj splits into
  // app.core and .vcxproj.
  bool has_extension = dot != std::string_view::npos && dot > 0;
  if (has_extension) properties.set("MSBuildProjectExtension", std::string(file.substr(dot)));
  properties.set("MSBuildProjectFullPath", std::string(project_file));
  // A path that ends in a separator has no file name, and these two stay unset.
  if (!file.empty()) {
    properties.set("MSBuildProjectFile", std::string(file));
    properties.set("MSBuildProjectName", std::string(has_extension ? file.substr(0, dot) : file));
  }
}

PropertyMap evaluate_project_properties(const ProjectEvaluationInput& input,
                                        const pugi::xml_document& document) {
  PropertyMap properties;
  for (const Property& p : input.environment) properties.set(p.name.text, p.value);
  for (const Property& p : input.global_properties) properties.set(p.name.text, p.value);
  set_reserved_properties(input.project_file, properties);
  pugi::xml_node root = root_element(document);
  if (root && local_name(root) == "Project") {
    Walker walker{EvalContext{input.project_file, properties, input.files}, {}, {}, {}};
    // Registers the project itself, so an import that leads back to it is caught as a cycle.
    walker.open_files.push_back(path_key(input.project_file));
    walker.walk_project_element(root);
  }
  return properties;
}

}  // namespace msbuild

/*
 * Turns group and project file text into plain records by walking the parsed tree. Both readers
 * load through open_project first, so a malformed document ends in an error before any record is
 * begun. The tree lives only as long as the call, so values are copied into strings of their own
 * before the reader returns.
 */
#include "msbuild/project_file.h"

#include <algorithm>

#include "msbuild/project_xml.h"
#include "msbuild/text.h"
#include "runestr/rune_str.h"

namespace msbuild {

namespace {

std::string slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The raw text of the first child element of that name.
std::optional<std::string> child_text(pugi::xml_node group, std::string_view name) {
  // Only the first match counts: when it is empty and a second element of that name holds text,
  // the result is still nothing.
  pugi::xml_node element = first_child_element(group, name);
  if (!element) return std::nullopt;
  std::string storage;
  std::optional<std::string_view> text = element_text(element, storage);
  if (!text) return std::nullopt;
  // Copied because the view may point into `storage`, which ends with this call.
  return std::string(*text);
}

// The last component of a '/' path without its last extension.
std::string file_stem(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Without this, the last dot of ".." at index 1 would leave "." as the stem.
  if (file == "..") return {};
  size_t dot = file.rfind('.');
  // "src/App.v2.dpr" gives "App.v2"; a dot at index 0 is no extension, so ".dpr" stays whole.
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

// Parses the document; the root element may have any name.
std::optional<utils::Error> open_project(std::string_view text, pugi::xml_document& doc) {
  if (auto error = parse_project_xml(text, doc)) return utils::Error{std::move(*error)};
  return std::nullopt;
}

}  // namespace

utils::Result<std::vector<GroupProjectEntry>> read_groupproj(std::string_view text) {
  pugi::xml_document doc;
  if (auto error = open_project(text, doc)) return std::move(*error);
  std::vector<GroupProjectEntry> entries;
  std::string storage;
  for_each_child_element(root_element(doc), [&](pugi::xml_node group) {
    if (local_name(group) != "ItemGroup") return;
    for_each_child_element(group, [&](pugi::xml_node project) {
      if (local_name(project) != "Projects") return;
      GroupProjectEntry entry;
      // A missing Include reads as an empty text, and the entry is still added.
      entry.path = slashes(find_attribute(project, "Include").value());
      pugi::xml_node deps = first_child_element(project, "Dependencies");
      std::optional<std::string_view> list = deps ? element_text(deps, storage) : std::nullopt;
      if (list) {
        std::string_view rest = *list;
        // Splits at ';' and drops blank pieces: "a\b.dproj; ;c" gives "a/b.dproj" and "c". The
        // last piece has no ';' after it, so substr takes the whole rest and the loop ends once it
        // is stored.
        while (true) {
          size_t semi = rest.find(';');
          std::string_view piece = trim_white_space(rest.substr(0, semi));
          if (!piece.empty()) entry.dependencies.push_back(slashes(piece));
          if (semi == std::string_view::npos) break;
          rest.remove_prefix(semi + 1);
        }
      }
      entries.push_back(std::move(entry));
    });
  });
  return entries;
}

utils::Result<ProjectFileInfo> read_dproj(std::string_view text) {
  pugi::xml_document doc;
  if (auto error = open_project(text, doc)) return std::move(*error);
  pugi::xml_node root = root_element(doc);
  // Values in later PropertyGroup elements are not looked at.
  pugi::xml_node group = first_child_element(root, "PropertyGroup");
  if (!group) return utils::Error{"No PropertyGroup found"};

  ProjectFileInfo info;
  info.project_guid = child_text(group, "ProjectGuid").value_or("");
  info.main_source = slashes(child_text(group, "MainSource").value_or(""));
  // Needs the converted main_source, since file_stem splits at '/' alone.
  info.name = file_stem(info.main_source);
  info.application_type = child_text(group, "AppType").value_or("");
  info.framework_type = child_text(group, "FrameworkType");
  info.current_platform = child_text(group, "Platform").value_or("");
  if (info.current_platform.empty()) info.current_platform = "Win32";
  // Config wins over Configuration wherever the two stand, even when empty.
  bool has_config = bool(first_child_element(group, "Config"));
  std::optional<std::string> config = child_text(group, has_config ? "Config" : "Configuration");
  info.current_config = std::string(trim_white_space(config.value_or("")));

  // A null node has no children, so a missing level yields a null node here and the platform list
  // stays empty.
  pugi::xml_node platforms = first_child_element(
      first_child_element(first_child_element(root, "ProjectExtensions"), "BorlandProject"),
      "Platforms");
  for_each_child_element(platforms, [&](pugi::xml_node platform) {
    if (local_name(platform) != "Platform") return;
    if (pugi::xml_attribute value = find_attribute(platform, "value")) {
      info.platforms.emplace_back(value.value());
    }
  });

  // Unlike read_groupproj, which walks each ItemGroup, this takes the first one only.
  pugi::xml_node items = first_child_element(root, "ItemGroup");
  for_each_child_element(items, [&](pugi::xml_node item) {
    if (local_name(item) != "BuildConfiguration") return;
    pugi::xml_attribute include = find_attribute(item, "Include");
    if (include && !runestr::eq_ignore_ascii_case(include.value(), "Base")) {
      info.configurations.emplace_back(include.value());
    }
  });
  return info;
}

}  // namespace msbuild

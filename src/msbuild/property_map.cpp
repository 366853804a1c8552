#include "msbuild/property_map.h"

#include "msbuild/text.h"
#include "utils/fs.h"
#include "utils/panic.h"

namespace msbuild {

uint32_t PropertyMap::find(std::string_view name, size_t hash, size_t& slot) const {
  if (slots_.empty()) return kNone;
  size_t mask = slots_.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    uint32_t e = slots_[i];
    if (e == kNone || (hashes_[e] == hash && runestr::eq_ignore_ascii_case(entries_[e].name.text, name))) {
      slot = i;
      return e;
    }
  }
}

void PropertyMap::grow() {
  size_t capacity = slots_.empty() ? 32 : slots_.size() * 2;
  slots_.assign(capacity, kNone);
  size_t mask = capacity - 1;
  for (uint32_t e = 0; e < entries_.size(); ++e) {
    size_t i = size_t(hashes_[e]) & mask;
    while (slots_[i] != kNone) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

std::optional<std::string_view> PropertyMap::get(std::string_view name) const {
  size_t slot = 0;
  uint32_t e = find(name, runestr::hash_ignore_ascii_case(name), slot);
  if (e == kNone) return std::nullopt;
  return std::string_view(entries_[e].value);
}

void PropertyMap::set(std::string_view name, std::string value) {
  size_t hash = runestr::hash_ignore_ascii_case(name);
  size_t slot = 0;
  uint32_t e = find(name, hash, slot);
  if (e != kNone) {
    entries_[e].value = std::move(value);
    return;
  }
  // Keep the table at most half full.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    grow();
    find(name, hash, slot);
  }
  slots_[slot] = uint32_t(entries_.size());
  entries_.push_back(Property{PropertyName{runestr::RuneStr(name)}, std::move(value)});
  hashes_.push_back(hash);
}

std::string_view expand_properties(const PropertyMap& properties, std::string_view text,
                                   std::string& storage) {
  // The reference form is "$(" then one or more characters other than ")"
  // then ")": matched leftmost first, without overlap.
  size_t copied = 0;  // text[0, copied) is already in storage
  bool built = false;
  size_t pos = 0;
  while (true) {
    size_t open = text.find("$(", pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find(')', open + 2);
    // No ")" after this "$(" means none after any later "$(" either.
    if (close == std::string_view::npos) break;
    if (close == open + 2) {  // "$()" is not a reference
      pos = open + 1;
      continue;
    }
    if (!built) {
      storage.clear();
      storage.reserve(text.size());
      built = true;
    }
    storage.append(text.substr(copied, open - copied));
    std::string_view name = trim_white_space(text.substr(open + 2, close - open - 2));
    if (auto value = properties.get(name)) storage.append(*value);
    copied = close + 1;
    pos = close + 1;
  }
  if (!built) return text;
  storage.append(text.substr(copied));
  return storage;
}

std::string_view expand_properties(const EvalContext& context, std::string_view text,
                                   std::string& storage) {
  return expand_properties(context.properties, text, storage);
}

namespace {
}  // namespace

std::optional<std::string_view> parent_folder(std::string_view path) {
  // Trailing separators do not make a component.
  size_t end = path.size();
  while (end > 1 && utils::fs::is_windows_separator(path[end - 1])) --end;
  path = path.substr(0, end);
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string_view::npos) {
    // A bare name lies in the (empty) current folder; a drive alone has no parent.
    if (path.empty() || (path.size() == 2 && path[1] == ':')) return std::nullopt;
    return path.substr(0, 0);
  }
  if (sep + 1 == path.size()) return std::nullopt;  // the path is a root
  size_t keep = sep;
  while (keep > 0 && utils::fs::is_windows_separator(path[keep - 1])) --keep;  // "a//b" -> "a"
  if (keep == 0) return path.substr(0, 1);                   // "/a" -> "/"
  if (keep == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\a" -> "C:\"
  return path.substr(0, keep);
}

std::string resolve_project_path(const EvalContext& context, std::string_view text) {
  std::optional<std::string_view> folder = parent_folder(context.project_file);
  if (!folder) utils::panic("Expect parent of current project file.");
  return context.files.join(std::string(*folder), text);
}

}  // namespace msbuild

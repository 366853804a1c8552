// Project properties: the ordered, case-insensitive map that evaluation
// builds, the context that carries it with the current file and the file
// access, and the expansion of $(Name) references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runestr/rune_str.h"

namespace msbuild {

// A property name. Names equal under ASCII case folding are one key.
struct PropertyName {
  runestr::RuneStr text;

  friend bool operator==(const PropertyName& a, const PropertyName& b) {
    return runestr::eq_ignore_ascii_case(a.text, b.text);
  }
};

struct Property {
  PropertyName name;
  std::string value;
};

// Entries stay in the order each name was first inserted; setting a present
// name replaces its value in place and keeps the first spelling.
class PropertyMap {
 public:
  std::optional<std::string_view> get(std::string_view name) const;
  void set(std::string_view name, std::string value);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Property>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Property>::const_iterator end() const { return entries_.end(); }

 private:
  // Index into entries_ of the entry holding `name`, or kNone; `slot` gets the
  // table slot where it is or would go.
  uint32_t find(std::string_view name, size_t hash, size_t& slot) const;
  void grow();

  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<Property> entries_;
  std::vector<uint32_t> slots_;  // open addressing; kNone marks an empty slot
  std::vector<size_t> hashes_;  // parallel to entries_
};

// File access of the evaluation, supplied by the caller.
class ProjectFileSystem {
 public:
  virtual ~ProjectFileSystem() = default;
  // Whether the path names an existing file or folder.
  virtual bool exists(const std::string& path) = 0;
  // The relative text appended to the folder; an absolute text replaces it.
  virtual std::string join(const std::string& folder, std::string_view relative) = 0;
  // The whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> read_text(const std::string& path) = 0;
};

struct EvalContext {
  std::string project_file;  // the project file, or the imported file being walked
  PropertyMap& properties;
  ProjectFileSystem& files;
};

// Replaces every $(Name) reference (name trimmed of white space) by the
// property's value, undefined names by nothing; values are not rescanned.
// Returns `text` itself when it holds no reference; otherwise the result is
// built in `storage` and the returned view points there.
std::string_view expand_properties(const EvalContext& context, std::string_view text,
                                   std::string& storage);
std::string_view expand_properties(const PropertyMap& properties, std::string_view text,
                                   std::string& storage);

// `files.join` of the current file's folder and the text.
std::string resolve_project_path(const EvalContext& context, std::string_view text);

// The folder part of a path (everything before the last separator), or
// nothing when the path has no folder. Both '/' and '\' separate.
std::optional<std::string_view> parent_folder(std::string_view path);

}  // namespace msbuild

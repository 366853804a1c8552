// Directory unit maps: the unit names of one folder's ".pas" files, listed
// once per directory and searched by a unit name as written, its exact
// spelling first, else ASCII-case-insensitively (the smallest spelling by
// bytes wins when several fold alike, as in `platform::find_case_insensitive`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "runestr/rune_str.h"

namespace db {

struct DirectoryUnitMap {
  std::vector<runestr::RuneStr> names;       // file stems, sorted by bytes, distinct
  std::vector<runestr::RuneStr> file_names;  // per name, its file as the disk spells it
  std::vector<uint32_t> by_folded;           // indexes of `names` in folded order, then by bytes

  // The index of the unit `name` in `names`, or none.
  std::optional<std::size_t> find(std::string_view name) const;
  friend bool operator==(const DirectoryUnitMap&, const DirectoryUnitMap&) = default;
};

// Lists `dir`: every regular file (links followed) whose extension is "pas" in
// any letter case and whose stem is valid UTF-8. A folder that cannot be
// listed gives an empty map; of "Foo.pas" and "Foo.PAS" the name is kept once,
// with "Foo.pas" if it is there, else the smallest spelling by bytes.
DirectoryUnitMap list_directory_unit_map(const std::filesystem::path& dir);

}  // namespace db

/*
 * Builds the unit map of a folder and answers the two queries that decide which folders count and
 * what each holds. list_directory_unit_map filters the folder's entries, sorts them and fills
 * three vectors that must agree: file_names runs parallel to names, and by_folded is a permutation
 * of names' indexes. DirectoryUnitMap::find relies on both sort orders, so a change to a
 * comparator here must be matched in its binary searches. package_unit_search_paths gives the
 * folders in lookup order, and directory_unit_map wraps the listing for one of them.
 */
#include "db/unit_map.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "db/database.h"
#include "platform/path_services.h"
#include "utils/text_encoding.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// The length test comes first, so ext[0] is never read from an empty extension; ".PAS" passes and
// ".pass" fails.
bool is_pas_extension(std::string_view ext) {
  return ext.size() == 4 && ext[0] == '.' && runestr::eq_ignore_ascii_case(ext.substr(1), "pas");
}

struct Listed {
  std::string stem;
  std::string file_name;
  bool exact_extension;  // ".pas" as written
};

}  // namespace

// Tries the byte order first, then the folded order. With names "FOO", "Foo" and "foo2", a search
// for "foo" has no exact hit; in by_folded the lower bound lands on the first name that folds
// alike, "FOO", and gives index 0.
std::optional<std::size_t> DirectoryUnitMap::find(std::string_view name) const {
  auto exact = std::lower_bound(names.begin(), names.end(), name,
                                [](const runestr::RuneStr& a, std::string_view b) { return a.view() < b; });
  if (exact != names.end() && exact->view() == name) return std::size_t(exact - names.begin());
  auto folded = std::lower_bound(by_folded.begin(), by_folded.end(), name, [&](uint32_t i, std::string_view b) {
    return runestr::compare_ignore_ascii_case(names[i].view(), b) < 0;
  });
  if (folded != by_folded.end() && runestr::eq_ignore_ascii_case(names[*folded].view(), name)) return *folded;
  return std::nullopt;
}

DirectoryUnitMap list_directory_unit_map(const fs::path& dir) {
  std::vector<Listed> listed;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // A file named just ".pas" has an empty extension by std::filesystem's rules and is passed
    // over.
    const std::string ext = path.extension().native();
    if (!is_pas_extension(ext)) continue;
    // Kept apart from `ec`, which the loop tests: a dangling link skips its own entry and does not
    // end the listing.
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec)) continue;
    std::string stem = path.stem().native();
    if (!utils::text_encoding::is_valid_utf8(stem)) continue;
    listed.push_back({std::move(stem), path.filename().native(), ext == ".pas"});
  }
  // Per stem: the ".pas" spelling first, then the rest by bytes.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.stem != b.stem) return a.stem < b.stem;
    if (a.exact_extension != b.exact_extension) return a.exact_extension;
    return a.file_name < b.file_name;
  });
  DirectoryUnitMap map;
  for (Listed& entry : listed) {
    // Sorting has put equal stems side by side with the preferred file first, so comparing with
    // the last name is enough to drop the rest: "Foo.PAS" after "Foo.pas" is skipped.
    if (!map.names.empty() && map.names.back().view() == entry.stem) continue;
    map.names.emplace_back(entry.stem);
    map.file_names.emplace_back(entry.file_name);
  }
  map.by_folded.resize(map.names.size());
  for (uint32_t i = 0; i < map.by_folded.size(); ++i) map.by_folded[i] = i;
  // Stable over the byte order: among names that fold alike the smallest comes first.
  std::stable_sort(map.by_folded.begin(), map.by_folded.end(), [&](uint32_t a, uint32_t b) {
    return runestr::compare_ignore_ascii_case(map.names[a].view(), map.names[b].view()) < 0;
  });
  return map;
}

}  // namespace db

// The two queries over the maps.
namespace db::queries {

SearchPaths package_unit_search_paths::execute(QueryDb& db, types::Package package) {
  const options::CompilerOptions& options = db.fetch<package_options>(package);
  db.disk_stamp();  // which directories exist is a disk listing too
  SearchPaths out;
  // Appends in the order given and keeps repeats. A path that is empty or cannot be resolved is
  // left out without failing the query.
  auto walk = [&](const std::vector<std::filesystem::path>& paths, bool library) {
    for (const std::filesystem::path& path : paths) {
      if (path.empty()) continue;
      utils::Result<std::filesystem::path> full = platform::full_path_name(path.native());
      if (!full) continue;
      utils::Result<std::filesystem::path> on_disk = platform::long_path_name(*full);
      if (!on_disk) continue;
      out.dirs.emplace_back(db.intern_DirPath(on_disk->native()), library);
    }
  };
  // The compiler looks in the project's own folder first: units beside the
  // main source need neither an in-clause nor a search path entry.
  if (const std::optional<MainSource>& main = db.Package_data(package).main_source) {
    // A main source with no folder part has an empty parent path, which walk skips.
    walk({std::filesystem::path(db.SourceFile_data(main->file).view()).parent_path()}, false);
  }
  walk(options.unit_search_paths, false);
  walk(options.library_paths, true);
  walk(options.browsing_paths, true);
  return out;
}

DirectoryUnitMap directory_unit_map::execute(QueryDb& db, types::DirPath dir) {
  // The result depends on the disk and not only on `dir`, hence the stamp before the listing.
  db.disk_stamp();
  return list_directory_unit_map(std::filesystem::path(db.DirPath_data(dir).view()));
}

}  // namespace db::queries

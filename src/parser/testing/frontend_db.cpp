/*
 * Supplies the parser with files and units held in memory or found in unit folders, and runs whole
 * parses over them. Text becomes a numbered source file, a unit key ties a file to a name, and
 * create_unit makes the unit with its symbol and type before any text is read.
 * package_resolve_unit turns a name into a key, and unit() parses that unit's interface when it is
 * first asked for. parse_main reads a main file completely, while parser_over stops at the first
 * token so that a single parse function can be called.
 */
#include "parser/testing/frontend_db.h"

#include <fstream>
#include <sstream>

#include "sema/builtins.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/text_encoding.h"

namespace parser::testing {

using types::Sym;
using types::Ty;

FrontEndDb::FrontEndDb(options::CompilerOptions options, std::vector<std::filesystem::path> unit_dirs)
    : options_(std::move(options)), unit_dirs_(std::move(unit_dirs)) {}

// Text added here can stand in for a file on disk, because find_file searches the added paths
// before it looks at the file system.
source::SourceFile FrontEndDb::add_text(std::string path, std::string text) {
  // A new file even when the path was added before.
  auto file = push<source::SourceFile>(SourceFile_keys, runestr::RuneStr(path));
  SourceFile_text_values[file] = std::move(text);
  return file;
}

std::optional<source::SourceFile> FrontEndDb::add_file(const std::filesystem::path& path) {
  // Opened in binary mode so that the decoder gets the bytes unchanged, line ends included.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  static const auto legacy = utils::text_encoding::LegacyDecoder::for_code_page(1252);
  return add_text(path.string(), utils::text_encoding::decode_source_text(std::move(buf).str(), legacy));
}

namespace {

// The existing path whose components match `path`'s ignoring ASCII case.
std::optional<std::filesystem::path> find_on_disk(const std::filesystem::path& path) {
  // The exact path is tried first. Failing that, the path is walked from its root, and each
  // component is matched against the folder's entries: "/src/Foo.PAS" finds "/src/foo.pas". The
  // first matching entry wins.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return path;
  std::filesystem::path found = path.root_path();
  for (const auto& part : path.relative_path()) {
    std::optional<std::filesystem::path> next;
    // A relative path starts with `found` empty, which means the current folder. A folder that
    // cannot be read yields no entries, so the search ends with no result instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(found.empty() ? "." : found, ec)) {
      if (runestr::eq_ignore_ascii_case(entry.path().filename().string(), part.string())) {
        next = found / entry.path().filename();
        break;
      }
    }
    if (!next) return std::nullopt;
    found = *next;
  }
  // The walk may have ended at a folder, which is no source file.
  if (!std::filesystem::is_regular_file(found, ec)) return std::nullopt;
  return found;
}

}  // namespace

// An absolute path is tried as it stands and nowhere else. Otherwise the folder of the including
// file comes first, then the unit folders in their order.
std::optional<source::SourceFile> FrontEndDb::resolve_path_in_dir(types::Unit, std::string_view path,
                                                                  source::SourceFile file) {
  std::filesystem::path name(path);
  if (name.is_absolute()) return find_file(name);
  // File numbers start at 1, so file 3 has its path at index 2. A number outside the range means
  // that there is no including file, and its folder is skipped.
  if (file.value >= 1 && file.value <= SourceFile_keys.size()) {
    std::filesystem::path including(SourceFile_keys[file.value - 1].str());
    if (auto found = find_file(including.parent_path() / name)) return found;
  }
  // A bare name is also looked for in the unit folders.
  if (std::distance(name.begin(), name.end()) > 1) return std::nullopt;
  for (const auto& dir : unit_dirs_) {
    if (auto found = find_file(dir / name)) return found;
  }
  return std::nullopt;
}

std::optional<source::SourceFile> FrontEndDb::find_file(std::filesystem::path path) {
  // Indexes the files added since the last call, whichever way they were added. The key at index 0
  // is file 1, hence the + 1. When a path was added twice, try_emplace keeps the first file.
  for (; files_indexed_ < SourceFile_keys.size(); ++files_indexed_) {
    std::filesystem::path added(SourceFile_keys[files_indexed_].str());
    files_by_path_.try_emplace(runestr::RuneStr(added.lexically_normal().string()),
                               source::SourceFile{static_cast<std::uint32_t>(files_indexed_ + 1)});
  }
  // Must match the form of the indexed keys: "a/../b.inc" is looked up as "b.inc".
  path = path.lexically_normal();
  if (auto it = files_by_path_.find(runestr::RuneStr(path.string())); it != files_by_path_.end()) return it->second;
  std::optional<std::filesystem::path> real = find_on_disk(path);
  if (!real) return std::nullopt;
  // The new file is not put into the index here; the loop above picks it up on the next call.
  return add_file(*real);
}

MainFileKind main_file_kind(types::ModuleKind kind) {
  switch (kind) {
    case types::ModuleKind::Unit: return MainFileKind::Unit;
    case types::ModuleKind::Package: return MainFileKind::Package;
    default: return MainFileKind::Program;
  }
}

// The unit is named after the file: "src/Main.pas" gives "Main". If that name is already
// registered, lookups by name keep giving the earlier unit, though the new key is returned.
types::UnitInfo FrontEndDb::add_main(source::SourceFile file, types::ModuleKind kind) {
  std::string stem = std::filesystem::path(SourceFile_data(file).str()).stem().string();
  types::UnitInfoData d;
  d.file = {types::UnitFileKind::Source, kind, file};
  d.name = runestr::RuneStr(stem);
  d.package = package_;
  types::UnitInfo key = add_unit_info(std::move(d));
  by_name_.try_emplace(runestr::RuneStr(stem), key);
  return key;
}

// Returns the existing unit when there is one, so it may be called repeatedly. It reads no source.
types::Unit FrontEndDb::create_unit(types::UnitInfo key) {
  if (auto it = unit_values.find(key); it != unit_values.end()) return it->second;
  types::Unit u = add_unit(key);
  types::SymSpelling name = types::SymSpelling::create(*this, UnitInfo_keys[key.index()].name.view());
  Sym sym = Sym::create(*this, name, types::SymKind{types::SymUnit{}}, types::Visibility::Public, {}, {}, {});
  Ty ty = Ty::create(*this, sym, types::TyData{types::TyUnit{u}}, {});
  // Symbol and type refer to each other, so the symbol is created without a type and receives it
  // once the type exists.
  sym.set_ty(*this, ty);
  Unit_ty_values[u] = ty;
  Unit_data_mut(u).sym = sym;
  return u;
}

std::optional<std::filesystem::path> FrontEndDb::find_unit_file(std::string_view name) const {
  std::error_code ec;
  // Keeps one listing for each unit folder, at the same index.
  listings_.resize(unit_dirs_.size());
  for (std::size_t i = 0; i < unit_dirs_.size(); ++i) {
    UnitListing& listing = listings_[i];
    auto stamp = std::filesystem::last_write_time(unit_dirs_[i], ec);
    if (ec) continue;
    // A folder's modification time changes when an entry is added or removed, so an equal stamp
    // lets the old listing serve. A changed one replaces the whole listing, which also forgets
    // deleted files.
    if (listing.stamp != stamp) {
      listing = UnitListing{stamp, {}};
      for (const auto& entry : std::filesystem::directory_iterator(unit_dirs_[i], ec)) {
        const auto& path = entry.path();
        if (runestr::eq_ignore_ascii_case(path.extension().string(), ".pas") && entry.is_regular_file(ec))
          listing.units.try_emplace(runestr::RuneStr(path.stem().string()), path);
      }
    }
    // Returns at the first folder that has the unit, so earlier folders take precedence.
    if (auto it = listing.units.find(runestr::RuneStr(name)); it != listing.units.end()) return it->second;
  }
  return std::nullopt;
}

types::UnitInfo FrontEndDb::package_resolve_unit(types::UnitRef ref) {
  const runestr::RuneStr name = UnitRef_keys[ref.index()].name;
  // Units registered by add_main are found here too, and so come before a file of the same name in
  // a unit folder.
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  types::UnitInfoData d;
  d.package = package_;
  if (auto path = find_unit_file(name)) {
    auto file = add_file(*path);
    if (!file) return {};
    d.file = {types::UnitFileKind::Source, types::ModuleKind::Unit, *file};
    d.name = runestr::RuneStr(path->stem().string());
  } else if (runestr::eq_ignore_ascii_case(name, "System")) {
    d.file = {types::UnitFileKind::NoSource, types::ModuleKind::Unit, {}};
    d.name = runestr::RuneStr("System");
  } else {
    return {};
  }
  types::UnitInfo key = add_unit_info(std::move(d));
  by_name_.try_emplace(name, key);
  return key;
}

void FrontEndDb::fill_sourceless_system(types::Unit unit) {
  using types::ObjectKind;
  // Entry i is the kind of the type that special_type_name(i) names, so the two orders must agree.
  // An entry left out would be zero-initialized without a compile error.
  constexpr ObjectKind kKinds[types::kSpecialTypeCount] = {
      ObjectKind::Record, ObjectKind::Record, ObjectKind::Record, ObjectKind::Record, ObjectKind::Class,
      ObjectKind::Interface, ObjectKind::Interface, ObjectKind::Class, ObjectKind::Class};
  Sym parent = Unit_data(unit).sym;
  types::SpecialTypes special{};
  for (std::uint8_t i = 0; i < types::kSpecialTypeCount; ++i) {
    std::string_view name = types::ty::special_type_name(i);
    types::SymFlags flags{types::SymFlag::Interface, types::SymFlag::Special};
    Sym sym = Sym::create(*this, types::SymSpelling::create(*this, name), types::SymKind{types::SymType{}},
                          types::Visibility::Public, flags, {}, parent);
    types::ObjectDefData def;
    def.kind = kKinds[i];
    // Flags are stored as a bit set, so the enumerator serves as the shift count.
    if (types::object_kind::is_interface(def.kind)) def.flags = 1u << static_cast<std::uint8_t>(types::ObjectFlag::Guid);
    types::ObjectDef od = types::ObjectDef::create(*this, std::move(def));
    Ty ty = Ty::create(*this, sym, types::TyData{types::TyObject{{}, od}}, Unit_ty_values[unit]);
    sym.set_ty(*this, ty);
    Unit_data_mut(unit).symbols.insert({runestr::RuneStr(name), 0}, sym);
    special[i] = ty;
  }
  // As in the compiler's System: IUnknown = IInterface.
  Sym unknown = Sym::create(*this, types::SymSpelling::create(*this, "IUnknown"), types::SymKind{types::SymType{}},
                            types::Visibility::Public, types::SymFlags{types::SymFlag::Interface}, special[static_cast<std::size_t>(types::SpecialType::IInterface)],
                            parent);
  Unit_data_mut(unit).symbols.insert({runestr::RuneStr("IUnknown"), 0}, unknown);
  // Done last, when each slot of `special` has been filled by the loop.
  specify_Unit_special_types(unit, special);
}

types::Unit FrontEndDb::unit(types::UnitInfo key) {
  if (auto it = unit_values.find(key); it != unit_values.end()) return it->second;
  if (!key || in_progress.contains(key)) return {};
  const types::UnitInfoData info = UnitInfo_data(key);
  // Created before its text is read, so that the unit has an identity while its own declarations
  // are parsed.
  types::Unit u = create_unit(key);
  bool system = types::is_system_unit(*this, key);
  if (system) {
    // Registered before parsing, so that the source of System can use the built-in names itself.
    sema::builtins::register_builtins(*this, options_.version, options_.platform, u, Unit_data_mut(u).symbols);
  }
  if (info.file.kind != types::UnitFileKind::Source) {
    if (system) fill_sourceless_system(u);
    return u;
  }
  in_progress.insert(key);
  sema::SemaState state = new_state(*this, u, false);
  state.observer = observer;
  ParseCursor cursor;
  cursor.postfix = postfix;
  Parser p = parser_new(std::move(state), cursor);
  MainFileKind kind = main_file_kind(info.file.module_kind);
  try {
    parse_main_file(p, kind);
    // The mark covers the reading of parse_main_file alone; it is gone before the implementation
    // part, which is read just for the units listed in parse_whole.
    in_progress.erase(key);
    if (parse_whole.contains(key)) {
      (void)parse_implementation_part(p, kind);
      (void)parser_finish(std::move(p));
    }
  } catch (const sema::KibitzStop&) {
  }
  // Needed for a completion stop inside parse_main_file, which skips the erase above. The unit is
  // returned in that case too, with what was declared up to the stop.
  in_progress.erase(key);
  return u;
}

sema::SemaState new_state(FrontEndDb& db, types::Unit unit, bool in_implementation) {
  source::SourceFile file = types::unit_file(db, db.Unit_data(unit).key);
  source::SourceMap map(file, db.SourceFile_text(file).size());
  return sema::analyze_unit(db, unit, in_implementation, std::move(map), db.options());
}

// Fills either `tree` and `result`, when the parse runs to its end, or `kibitz`, when a completion
// stop cuts it short; `unit` is set in both cases.
ParsedFile parse_main(FrontEndDb& db, types::UnitInfo key, ParseCursor cursor,
                      sema::DiagnosticObserver* observer) {
  ParsedFile out;
  out.unit = db.create_unit(key);
  MainFileKind kind = main_file_kind(db.UnitInfo_data(key).file.module_kind);
  sema::SemaState state = new_state(db, out.unit, false);
  state.observer = observer;
  db.in_progress.insert(key);
  // Declared outside the try block because the handler still needs the parser to build the scope
  // result.
  Parser p = parser_new(std::move(state), cursor);
  try {
    parse_main_file(p, kind);
    db.in_progress.erase(key);
    out.tree = parse_implementation_part(p, kind);
    out.result = parser_finish(std::move(p));
  } catch (const sema::KibitzStop& stop) {
    db.in_progress.erase(key);
    out.kibitz = parser_into_scope_result(std::move(p), stop.mode);
  }
  return out;
}

Parser parser_over(FrontEndDb& db, std::string path, std::string text, ParseCursor cursor,
                   types::ModuleKind kind) {
  source::SourceFile file = db.add_text(std::move(path), std::move(text));
  types::Unit unit = db.create_unit(db.add_main(file, kind));
  Parser p = parser_new(new_state(db, unit, false), cursor);
  // Parse functions look at `current` first, so the first token must be loaded before the parser
  // is handed out.
  p.current = advance_token(p);
  return p;
}

std::vector<std::string> DiagnosticList::messages() const {
  std::vector<std::string> out;
  for (const auto& d : items) out.push_back(d.message);
  return out;
}

}  // namespace parser::testing

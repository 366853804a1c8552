// The unit parse queries: `unit` analyses a unit's heading and interface and
// saves the parser; `unit_module` resumes it for the implementation. Also the
// project information of a main file and the error package.
#include <fmt/format.h>

#include "db/database.h"
#include "db/interface_uses.h"
#include "db/project_model.h"
#include "parser/parser.h"
#include "parser/uses.h"
#include "quern/panic.h"
#include "sema/builtins.h"
#include "sema/main_file.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace db {

namespace {

constexpr std::string_view kParseTarget = "tessit_db::parse";

std::string_view module_kind_word(types::ModuleKind kind) {
  switch (kind) {
    case types::ModuleKind::Unit: return "unit";
    case types::ModuleKind::Program: return "program";
    case types::ModuleKind::Library: return "library";
    case types::ModuleKind::Package: return "package";
  }
  return "unit";
}

// A library is parsed as ProgramLike, the one kind whose name differs between the two enums.
parser::MainFileKind main_file_kind(types::ModuleKind kind) {
  switch (kind) {
    case types::ModuleKind::Unit: return parser::MainFileKind::Unit;
    case types::ModuleKind::Program: return parser::MainFileKind::Program;
    case types::ModuleKind::Library: return parser::MainFileKind::ProgramLike;
    case types::ModuleKind::Package: return parser::MainFileKind::Package;
  }
  return parser::MainFileKind::Unit;
}

// Builds the parser's cursor for either kind of mode. Tag 1 marks a code-insight cursor, and only
// then are the file and offset filled in; a Normal mode goes to plain_parse_cursor. The variant
// holds one of the two, so normal() is not null once kibitz() is.
parser::ParseCursor cursor_of(const ParseMode& mode) {
  const ParseMode::Kibitz* k = mode.kibitz();
  if (!k) return plain_parse_cursor(*mode.normal());
  parser::ParseCursor cursor;
  cursor.tag = 1;
  cursor.mode = std::uint8_t(k->mode);
  cursor.file = k->pos.file;
  cursor.offset = k->pos.offset;
  return cursor;
}

}  // namespace

// A plain parse passes its two switches on: routine bodies are skimmed (no
// answer reads a statement of a unit without the cursor), and names are
// looked up in the used units and System too.
parser::ParseCursor plain_parse_cursor(const ParseMode::Normal& mode) {
  parser::ParseCursor cursor;
  // In a plain cursor the mode byte says whether a tree is kept and is not a KibitzMode, so it
  // must be read together with the tag.
  cursor.mode = mode.build_tree ? 1 : 0;
  cursor.skim = mode.checkpoint_bodies ? 1 : 0;
  cursor.postfix = mode.default_parse_flag ? 1 : 0;
  return cursor;
}

namespace {

bool is_system_name(std::string_view name) { return utils::ascii::eq_ignore_case(name, "System"); }

// The unit record of `info` with its symbol and type; System gets the builtins.
types::Unit create_unit(QueryDb& db, types::UnitInfo info, const options::CompilerOptions& options) {
  const runestr::RuneStr name = db.UnitInfo_data(info).name;
  // Symbol, unit and type refer to each other, so they are made in steps: the symbol without a
  // type, the unit holding the symbol, the type holding both, and last the symbol's type. Until
  // set_ty runs, the symbol has no type.
  types::Sym sym = types::Sym::create(db, types::SymSpelling::create(db, name.view()), types::SymKind{types::SymUnit{}},
                                      types::Visibility::Public, types::SymFlags{types::SymFlag::Interface}, {}, {});
  types::UnitData data;
  data.sym = sym;
  data.key = info;
  types::Unit u = db.new_Unit(std::move(data));
  types::Ty ty = types::Ty::create(db, sym, types::TyData{types::TyUnit{u}}, {});
  sym.set_ty(db, ty);
  db.specify_Unit_ty(u, ty);
  // The builtins enter the symbol table here, before any text is parsed, so a System with source
  // and one without both start with them.
  if (is_system_name(name.view())) {
    sema::builtins::register_builtins(db, options.version, options.platform, u, db.Unit_data_mut(u).symbols);
  }
  return u;
}

// The special types of a System without source: 7, 8 or 9 by version.
void fill_sourceless_system(QueryDb& db, types::Unit unit, options::DelphiVersion version) {
  using types::ObjectKind;
  // Indexed like special_type_name, so the order of the kinds must follow the order of those
  // names.
  constexpr ObjectKind kKinds[types::kSpecialTypeCount] = {
      ObjectKind::Record, ObjectKind::Record, ObjectKind::Record,    ObjectKind::Record, ObjectKind::Class,
      ObjectKind::Interface, ObjectKind::Interface, ObjectKind::Class, ObjectKind::Class};
  const types::Sym parent = db.Unit_data(unit).sym;
  const types::Ty owner = db.Unit_ty(unit);
  types::SpecialTypes special{};
  for (std::uint8_t i = 0; i < types::kSpecialTypeCount; ++i) {
    // Index 7 needs version index 3 and index 8 needs 5. Version index 2 therefore gives seven
    // types, 3 and 4 give eight, and 5 upwards gives nine; a skipped slot keeps its empty value.
    if ((i == 7 && version.index() < 3) || (i == 8 && version.index() < 5)) continue;
    std::string_view name = types::ty::special_type_name(i);
    types::SymFlags flags{types::SymFlag::Implicit, types::SymFlag::Interface, types::SymFlag::Special};
    types::Sym sym = types::Sym::create(db, types::SymSpelling::create(db, name), types::SymKind{types::SymType{}},
                                        types::Visibility::Public, flags, {}, parent);
    types::ObjectDefData def;
    def.kind = kKinds[i];
    // IInterface and IDispatch declare their identifiers.
    if (types::object_kind::is_interface(def.kind)) def.flags = 1u << static_cast<std::uint8_t>(types::ObjectFlag::Guid);
    types::Ty ty = types::Ty::create(db, sym, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, std::move(def))}},
                                     owner);
    sym.set_ty(db, ty);
    db.Unit_data_mut(unit).symbols.insert({runestr::RuneStr(name), 0}, sym);
    special[i] = ty;
  }
  // Set once, after the loop, when the array is complete.
  db.specify_Unit_special_types(unit, special);
}

// The implementation's own copy of the unit-name tree: its namespace
// symbols and types are new, so that the implementation's uses may extend
// them; the unit symbols the names end at are shared.
types::SymTable copy_unit_names(QueryDb& db, const types::SymTable& table) {
  types::SymTable out;
  for (const types::SymTable::Entry& e : table.iter()) {
    const types::SymData sym = db.Sym_data(e.value);
    // Null for a symbol without a type as well as for one whose type is not a namespace; both are
    // shared as they are.
    const types::TyNamespace* ns = sym.ty ? db.Ty_data(sym.ty).data.get<types::TyNamespace>() : nullptr;
    if (!ns) {
      out.insert(e.key, e.value);
      continue;
    }
    // The members are copied first, by recursion, so the new type is built around a finished
    // table. For a unit A.B.C, the namespaces A and B get new symbols and types, while C keeps its
    // symbol.
    const types::TyNamespace data{copy_unit_names(db, ns->members), ns->unit};
    types::Sym copy = types::Sym::create(db, sym.name, sym.kind, sym.visibility, sym.flags, {}, sym.parent);
    copy.set_ty(db, types::Ty::create(db, copy, types::TyData{data}, {}));
    out.insert(e.key, copy);
  }
  return out;
}

sema::SemaState new_analysis(QueryDb& db, types::Unit unit, bool implementation, source::SourceMap map,
                             options::CompilerOptions options) {
  return sema::analyze_unit(db, unit, implementation, std::move(map), std::move(options));
}

// Runs one parser entry point. A code-insight stop leaves as the run's
// `KibitzResult`, whose ids this thread reads as this run built them until
// the next revision; any other unwinding is logged and goes on unchanged.
template <class F>
auto guarded_parse(QueryDb& db, parser::Parser& p, F&& entry) -> decltype(entry()) {
  try {
    return entry();
  } catch (const sema::KibitzStop& stop) {
    // Logged before the parser is moved from below, since the location and token are read out of
    // it.
    CORVANE_LOG(Debug, kParseTarget, "Parser terminated at location: {} current: {}",
                sema::location_display(parser::parser_current_location(p)),
                lexer::token_kind_name(p.current.kind));
    // Consumes the parser: its scopes pass into the result, and the caller must not use p after
    // this throw.
    sema::KibitzResult result = parser::parser_into_scope_result(std::move(p), stop.mode);
    CORVANE_LOG(Debug, kParseTarget, "KibitzResult {{ mode: {}, unit: Unit({}), scopes: {}, current_scope: {} }}",
                kibitz_mode_name(result.mode), result.unit.value, result.scopes.size(), result.current_scope);
    // Must come before the throw, while this run is still the innermost one, for the ids in the
    // result to stay readable.
    db.runtime().leave_innermost_entities();
    throw result;
  } catch (const sema::KibitzResult&) {
    // A result thrown by a nested parse is already complete. It passes through without being
    // rebuilt, and without reaching the handler below, which would log it as a panic.
    throw;
  } catch (...) {
    CORVANE_LOG(Error, kParseTarget, "Parser panic location: {} current: {}",
                sema::location_display(parser::parser_current_location(p)),
                lexer::token_kind_name(p.current.kind));
    throw;
  }
}

}  // namespace

// Required names are compared in order and without regard to ASCII case, so the same names in
// another order are a difference. Uses are looked up by name, so their order does not count, but
// their paths must match exactly: a missing path differs from any given one. Comparing sizes first
// makes the one-way lookup enough.
bool operator==(const ProjectInfo& a, const ProjectInfo& b) {
  if (a.required.size() != b.required.size()) return false;
  for (std::size_t i = 0; i < a.required.size(); ++i)
    if (!utils::ascii::eq_ignore_case(a.required[i], b.required[i])) return false;
  const auto& left = a.main_uses.entries();
  if (left.size() != b.main_uses.entries().size()) return false;
  for (const auto& [name, path] : left) {
    const std::optional<std::string>* other = b.main_uses.find(name);
    if (!other || *other != path) return false;
  }
  return true;
}

std::string debug_text(const ProjectInfo& info) {
  std::string required, uses;
  for (const runestr::RuneStr& name : info.required) required += fmt::format("{}\"{}\"", required.empty() ? "" : ", ", name.view());
  for (const auto& [name, path] : info.main_uses.entries()) {
    uses += fmt::format("{}\"{}\": {}", uses.empty() ? "" : ", ", name.view(),
                        path ? fmt::format("Some(\"{}\")", *path) : std::string("None"));
  }
  return fmt::format("ProjectInfo {{ required: [{}], main_uses: {{{}}} }}", required, uses);
}

// The implicit uses first, as add_implicit_uses names them, then the
// entries, as import_unit takes them.
std::optional<InterfaceNames> read_interface_names(QueryDb& db, types::UnitInfo info) {
  // Works on the text alone, without creating a unit record or a parser. When the text does not
  // allow it, the result is empty and parsed_interface_uses is the other way to get the names.
  std::optional<parser::InterfaceUsesReading> read =
      parser::read_interface_uses(db.SourceFile_text(db.UnitInfo_data(info).file.file));
  if (!read) return std::nullopt;
  const types::Package package = db.UnitInfo_data(info).package;
  InterfaceNames out{{}, read->conditional};
  // Drops names that resolved to no unit and the unit itself, so System does not list System. It
  // does not look for duplicates.
  auto add = [&](types::UnitInfo key) {
    if (key && key != info) out.uses.push_back(key);
  };
  add(sema::main_file::resolve_in_package(db, package, "System"));
  if (!types::is_sysinit_unit(db, info)) add(sema::main_file::resolve_in_package(db, package, "SysInit"));
  for (const std::string& name : read->names) {
    // The unit's own name is skipped before it is resolved; add can only compare the unit it
    // resolves to.
    if (!runestr::eq_ignore_ascii_case(name, types::unit_name(db, info)))
      add(sema::main_file::resolve_used_unit(db, info, name));
  }
  return out;
}

// The heading and the interface's uses clause parsed again, alone, with the
// parse's own conditional compilation: what the interface names, without
// analysing any of it.
UnitUses parsed_interface_uses(QueryDb& db, types::UnitInfo info) {
  const types::UnitInfoData& data = db.UnitInfo_data(info);
  source::SourceMap map(data.file.file, db.SourceFile_text(data.file.file).size());
  const options::CompilerOptions& options = db.fetch<queries::package_options>(data.package);
  UnitUses uses;
  // The unit record made here only gives the analysis something to work on; the names in uses are
  // what is returned.
  sema::SemaState analysis = new_analysis(db, create_unit(db, info, options), false, std::move(map), options);
  // The analysis keeps a pointer to the local list and fills it during the parse, so uses must
  // outlive the parser. It is declared first and so destroyed last.
  analysis.heading_uses = &uses;
  // Normal mode without a tree and with bodies skimmed, whatever cursor is set: unit_parse_mode is
  // not fetched for this unit.
  parser::Parser p = parser::parser_new(std::move(analysis),
                                        cursor_of(ParseMode{ParseMode::Normal{false, true, db.default_parse_flag()}}));
  parser::parse_main_file(p, parser::MainFileKind::Unit);
  return uses;
}

namespace queries {

types::Unit unit::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  // The analysis reads the cursor (LOW): so are the records it makes before
  // that, so they keep their revision when the unit's text passes to the
  // client.
  db.runtime().report_synthetic_read(quern::Durability::LOW);
  const types::UnitInfoData data = db.UnitInfo_data(info);
  if (data.file.kind == types::UnitFileKind::Compiled) quern::panic("not yet implemented: unit_symbol for compiled unit");
  const options::CompilerOptions& options = db.fetch<package_options>(data.package);
  // Nothing is parsed for such a unit, so no source map or parse_state is stored for it.
  // unit_module has to test for this kind before it fetches either.
  if (data.file.kind == types::UnitFileKind::NoSource) {
    types::Unit u = create_unit(db, info, options);
    if (is_system_name(data.name.view())) fill_sourceless_system(db, u, options.version);
    return u;
  }
  const types::SourceFile file = data.file.file;
  // The id is logged one lower than its stored value, so a value of 4 appears as 3.
  CORVANE_LOG(Debug, kParseTarget, "Parsing {} '{}' ({}) from path '{}'", module_kind_word(data.file.module_kind),
              data.name.view(), info.value - 1, db.SourceFile_data(file).view());
  source::SourceMap map(file, db.SourceFile_text(file).size());
  types::Unit u = create_unit(db, info, options);
  // The mode is fetched for this unit, so a cursor set in it turns this parse into one that stops
  // there, and a change of the mode makes this query run again.
  parser::Parser p = parser::parser_new(new_analysis(db, u, false, std::move(map), options),
                                        cursor_of(db.fetch<unit_parse_mode>(info)));
  {
    // The guard covers the parse alone. Its destructor also runs when guarded_parse throws, so a
    // code-insight stop does not leave the unit marked as in progress.
    QueryDb::UnitInProgress guard(db, info);
    guarded_parse(db, p, [&] { parser::parse_main_file(p, main_file_kind(data.file.module_kind)); });
  }
  // Read from the parser before the next line moves it away.
  db.specify_Unit_source_map(u, p.sema.source_map);
  // Stored under the unit just made, where unit_module fetches it to go on after the interface.
  db.specify<parse_state>(u, parser::parser_into_parse_state(std::move(p)));
  return u;
}

// Builds a second unit record for the implementation and continues the saved parse in it. The new
// record has the interface's symbol and key, but its own type, name tree and symbols, so what the
// implementation declares stays out of the interface's record.
types::UnitModule unit_module::execute(QueryDb& db, types::Unit unit) {
  db.count_execution(kKind);
  const types::UnitInfo info = db.Unit_data(unit).key;
  const types::UnitInfoData data = db.UnitInfo_data(info);
  // Without source there is no implementation, so the one record serves as both halves.
  if (data.file.kind == types::UnitFileKind::NoSource) return db.new_UnitModule(UnitModuleData{unit, unit});
  if (data.file.kind == types::UnitFileKind::Compiled) quern::panic("not yet implemented: unit_module for compiled unit");
  CORVANE_LOG(Info, kParseTarget, "Parsing unit impl '{}' ({})", data.name.view(), unit.value - 1);
  // Fetching the state also ties this query to it: when a new interface parse leaves an equal
  // state, the implementation need not be parsed again on its account. The local value is used up
  // by parser_resume below.
  parser::ParseState state = db.fetch<parse_state>(unit);
  const types::UnitData& intf = db.Unit_data(unit);
  types::UnitData impl_data;
  impl_data.sym = intf.sym;
  impl_data.key = intf.key;
  impl_data.unit_names = copy_unit_names(db, intf.unit_names);
  impl_data.doc_comments = intf.doc_comments;
  impl_data.decl_map = intf.decl_map;
  types::Unit impl = db.new_Unit(std::move(impl_data));
  db.specify_Unit_intf(impl, unit);
  // The type names the shared symbol, but set_ty is not called, so the symbol's own type still
  // leads to the interface unit.
  db.specify_Unit_ty(impl, types::Ty::create(db, db.Unit_data(impl).sym, types::TyData{types::TyUnit{impl}}, {}));
  // The map was stored by the unit query after the interface parse. The implementation extends its
  // own copy.
  source::SourceMap map = *db.Unit_source_map(unit);
  sema::SemaState analysis = new_analysis(db, impl, true, std::move(map), db.fetch<package_options>(data.package));
  // A new analysis knows nothing of the interface, so its pending declarations, uses, code-insight
  // state and circular uses are put back one by one. All of this must happen before parser_resume,
  // which takes over both the analysis and the state.
  sema::restore_pending_declarations(analysis, state.sema.pending);
  sema::restore_uses(analysis, state.sema.required_packages, state.sema.uses);
  sema::restore_code_insight_state(analysis, state.sema.code_insight);
  sema::restore_circular_uses(analysis, state.sema.circular_uses);
  parser::Parser p = parser::parser_resume(std::move(analysis), std::move(state));
  // Reads on from where the interface parse ended. A cursor inside the implementation stops here,
  // and the throw leaves before any of the results below are stored.
  SyntaxTreeValue tree{
      guarded_parse(db, p, [&] { return parser::parse_implementation_part(p, main_file_kind(data.file.module_kind)); })};
  // Ends the analysis and gives up the parser. The finished source map comes from this result, so
  // it is stored only now.
  sema::MainFileResult result = parser::parser_finish(std::move(p));
  db.specify_Unit_source_map(impl, std::move(result.source_map));
  types::UnitModule module = db.new_UnitModule(UnitModuleData{impl, unit});
  // Stored under the implementation's record, so a reader must ask with the impl half of the
  // module and not with the interface unit.
  db.specify<syntax_tree>(impl, std::move(tree));
  return module;
}

// Parses a main file only for its required packages and its uses with their paths. The equality
// above lets queries that read the result, such as package_units and package_deps, keep their
// values when an edit leaves both lists alike.
ProjectInfo parse_project_info::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  const types::UnitInfoData data = db.UnitInfo_data(info);
  if (data.file.kind != types::UnitFileKind::Source) quern::panic("Expect source file");
  CORVANE_LOG(Debug, kParseTarget, "Parsing project info: {} '{}'", module_kind_word(data.file.module_kind),
              data.name.view());
  source::SourceMap map(data.file.file, db.SourceFile_text(data.file.file).size());
  const options::CompilerOptions& options = db.fetch<package_options>(data.package);
  types::Unit u = create_unit(db, info, options);
  // A plain mode is built here instead of fetched, so the project information does not depend on
  // where the cursor is or whether the file is open.
  parser::Parser p = parser::parser_new(new_analysis(db, u, false, std::move(map), options),
                                        cursor_of(ParseMode{ParseMode::Normal{false, true, db.default_parse_flag()}}));
  parser::parse_main_file(p, main_file_kind(data.file.module_kind));
  parser::ParseState state = parser::parser_into_parse_state(std::move(p));
  // Only these two lists are moved out; the rest of the state is dropped on return.
  ProjectInfo out{std::move(state.sema.required_packages), std::move(state.sema.uses)};
  CORVANE_LOG(Debug, kParseTarget, "{}", debug_text(out));
  return out;
}

// The unit scopes of a package that no project builds.
constexpr std::string_view kDefaultUnitScopes =
    "Data.Win;Datasnap.Win;Web.Win;Soap.Win;Xml.Win;Bde;Vcl;Vcl.Imaging;Vcl.Touch;Vcl.Samples;Vcl.Shell;System;Xml;"
    "Data;Datasnap;Web;Soap;DUnitX.Loggers.GUI;Winapi;System.Win";

// Makes a package for a name that no project answers to, with options taken from the environment
// alone. Units can then still be looked up along the library paths.
types::Package new_error_package::execute(QueryDb& db, types::SymKey name) {
  const EnvOptionsData& env = db.EnvOptions();
  ::env::VariableMap vars = project_model::path_variables(env, env.platform, "Release");
  options::CompilerOptions options(env.version, env.platform);
  for (const std::string& p : env.library_paths.search_path)
    options.library_paths.push_back(project_model::expand_search_path(p, vars, std::nullopt, kParseTarget));
  for (const std::string& p : env.library_paths.browsing_path)
    options.browsing_paths.push_back(project_model::expand_search_path(p, vars, std::nullopt, kParseTarget));
  options.unit_scopes = project_model::split_list(kDefaultUnitScopes);
  // The absent main source is what marks the package: package_units and package_deps return empty
  // results for it.
  types::Package package = db.new_Package(PackageData{std::nullopt, runestr::RuneStr(db.SymKey_data(name))});
  // Set directly, since there is no project file from which package_options could work them out.
  db.specify<package_options>(package, std::move(options));
  return package;
}

}  // namespace queries

}  // namespace db

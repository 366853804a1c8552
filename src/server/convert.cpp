/*
 * Translates between the database's terms and the protocol's: byte ranges become ranges in the
 * client's encoding, paths become URIs, and a unit with a symbol key becomes one text that a later
 * request can hand back. The encoder and decoder of that text must change together, since the
 * decoder finds its separators by relying on what the encoder escapes.
 */
#include "server/convert.h"

#include "db/database.h"
#include "server/uri_path.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace server {

namespace {

constexpr std::string_view kGlobalPackage = "__GLOBAL";

// "%" is escaped too, so that a name which already contains "%3A" comes back as written and not as
// ":".
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == ':') out += "%3A";
    else if (c == '|') out += "%7C";
    else out += c;
  }
}

// Undoes `append_escaped`; any other "%" sequence stays as written.
std::string unescape(std::string_view text) {
  // One pass from the left, so a decoded "%" is never read again: "%253A" becomes "%3A", not ":".
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("%25")) out += '%';
    else if (rest.starts_with("%3A") || rest.starts_with("%3a")) out += ':';
    else if (rest.starts_with("%7C") || rest.starts_with("%7c")) out += '|';
    else {
      out += text[i];
      continue;
    }
    // Skips two of the three bytes; the loop's own step skips the third.
    i += 2;
  }
  return out;
}

}  // namespace

std::string_view file_path_text(db::QueryDb& db, types::SourceFile file) { return db.SourceFile_data(file).view(); }

types::Project project_by_name(db::QueryDb& db, std::string_view name) {
  return db.fetch<db::queries::ProjectGroup_project_names>().find(name).value_or(types::Project{});
}

namespace convert {

Range to_protocol_range(db::QueryDb& db, types::SourceFile file, const db::LineRange& range,
                        PositionEncoding encoding) {
  const source::LineMap& lines = db.SourceFile_line_map(file);
  // Without a leading mark the stored byte columns are already what a UTF-8 client expects, so the
  // file's text need not be fetched.
  if (encoding == PositionEncoding::Utf8 && !lines.leading_mark())
    return Range{{range.start_line, range.start_character}, {range.end_line, range.end_character}};
  const std::string& text = db.SourceFile_text(file);
  return Range{protocol_position(text, lines, range.start_line, range.start_character, encoding),
               protocol_position(text, lines, range.end_line, range.end_character, encoding)};
}

std::vector<LocationLink> to_location_links(db::QueryDb& db, const std::vector<analysis::DeclLocation>& declarations,
                                            PositionEncoding encoding) {
  std::vector<LocationLink> links;
  links.reserve(declarations.size());
  for (const analysis::DeclLocation& d : declarations) {
    std::string_view path = file_path_text(db, d.file);
    std::optional<Url> uri = file_uri_from_path(path);
    if (!uri) {
      CORVANE_LOG(Warn, "tessit_server::server", "No file URI for the path '{}'", path);
      continue;
    }
    links.push_back(LocationLink{std::move(*uri), to_protocol_range(db, d.file, d.range, encoding),
                                 to_protocol_range(db, d.file, d.selection_range, encoding)});
  }
  return links;
}

std::string encode_symbol_ref(types::UnitInfo unit, types::SymKey key, db::QueryDb& db) {
  const types::UnitInfoData& data = db.UnitInfo_data(unit);
  std::string out;
  append_escaped(out, db.Package_data(data.package).name.view());
  out += ':';
  append_escaped(out, data.name.view());
  out += '|';
  // The key goes in unescaped. It comes last, so it may itself contain ":" or "|".
  out += key.data(db);
  return out;
}

std::optional<SymbolRef> decode_symbol_ref(db::QueryDb& db, std::string_view text) {
  // The first ":" and the first "|" after it are the separators, because escaped names contain
  // neither. "A%3AB:Main|x|y" gives package "A:B", unit "Main" and key "x|y".
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // Unescaping must wait until the text is split, or a ":" or "|" restored in a name would be
  // taken for a separator.
  const std::string package_name = unescape(text.substr(0, colon));
  const std::string unit_name = unescape(rest.substr(0, bar));
  types::Package package;
  // This name is tested before the projects are searched, so a project with the same name cannot
  // be reached through a reference.
  if (utils::ascii::eq_ignore_case(package_name, kGlobalPackage)) {
    package = db.fetch<db::queries::new_error_package>(types::SymKey::create(db, kGlobalPackage));
  } else {
    types::Project project = project_by_name(db, package_name);
    if (!project) return std::nullopt;
    package = db.fetch<db::queries::Project_package>(project);
  }
  types::UnitInfo unit = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(unit_name), package}));
  return SymbolRef{unit, types::SymKey::create(db, rest.substr(bar + 1))};
}

}  // namespace convert
}  // namespace server

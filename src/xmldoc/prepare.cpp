/*
 * Copies documentation markup event by event, rebuilding only the tags whose attributes may have
 * to change. prepare_doc_xml turns such a tag into a DocTag, lets resolve_doc_cref edit it in
 * place or rebuild_img_tag return a changed copy, and writes it back with write_tag. Attribute
 * values stay raw throughout: code that needs their meaning decodes a copy and escapes what it
 * stores. The documentation id written into a resolved tag is also its key in the link table.
 */
#include "xmldoc/prepare.h"

#include <filesystem>

#include <fmt/format.h>

#include "sema/cref.h"
#include "types/display.h"
#include "types/doc_keys.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/fs.h"
#include "utils/log.h"
#include "utils/quoted_text.h"
#include "xmldoc/xml_reader.h"

namespace xmldoc {

namespace {

constexpr std::string_view kTarget = "tessit_analysis::doc";

// Keyword, qualifier, name and tail: the declaration as hover shows it.
constexpr std::uint8_t kFullDeclaration =
    types::fmt::kShowKeyword | types::fmt::kShowName | types::fmt::kShowTail | types::fmt::kShowQualifier;

DocTag tag_of(const xml::XmlEvent& event) {
  DocTag tag;
  tag.name = std::string(event.name);
  tag.empty = event.kind == xml::XmlEventKind::EmptyTag;
  for (const xml::XmlAttr& a : event.attrs) tag.attrs.emplace_back(std::string(a.name), std::string(a.raw_value));
  return tag;
}

void write_tag(std::string& out, const DocTag& tag) {
  out += '<';
  out += tag.name;
  for (const auto& [name, value] : tag.attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    // Values are kept raw; only a double quote needs rewriting inside our quotes.
    for (char c : value) {
      // Ampersands must pass through untouched because the raw value may already hold entities:
      // a"b becomes a&quot;b, while a&amp;b stays as it is.
      if (c == '"') {
        out += "&quot;";
      } else {
        out += c;
      }
    }
    out += '"';
  }
  out += tag.empty ? "/>" : ">";
}

// The result points into the tag at the first match, so it goes stale once attrs changes.
const std::string* raw_attribute(const DocTag& tag, std::string_view name) {
  for (const auto& [n, v] : tag.attrs) {
    if (n == name) return &v;
  }
  return nullptr;
}

// A scheme (a letter, then letters, digits, "+", "-", ".") and a colon.
bool is_absolute_url(std::string_view text) {
  // Only the text before the first colon is tested: img/a:b.png fails on the slash and counts as
  // relative, while C:/a.png passes with C as its scheme, so a drive path is kept as written.
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !utils::ascii::is_letter(text[0])) return false;
  for (char c : text.substr(0, colon)) {
    if (!utils::ascii::is_letter(c) && !utils::ascii::is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string escaped(std::string_view text) {
  std::string out;
  xml::append_escaped(out, text);
  return out;
}

std::string outcome_debug(const utils::Result<ResolvedCref, DocCrefError>& result) {
  if (result.ok()) {
    const ResolvedCref& r = *result;
    return fmt::format("Ok(ResolvedCref {{ cref: {}, documentation_id: {}, full_name: {}, location: {} }})",
                       utils::quoted_text(r.cref), utils::quoted_text(r.documentation_id),
                       utils::quoted_text(r.full_name),
                       r.location ? "Some(" + utils::quoted_text(r.location->target_uri) + ")" : std::string("None"));
  }
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SyntaxError>) {
          return "Err(SyntaxError { message: " + utils::quoted_text(e.message) + " })";
        } else if constexpr (std::is_same_v<E, CrefSyntaxError>) {
          return "Err(CrefSyntaxError { cref: " + utils::quoted_text(e.cref) + ", message: " +
                 utils::quoted_text(e.message) + " })";
        } else {
          return "Err(CrefUnresolved { cref: " + utils::quoted_text(e.cref) + " })";
        }
      },
      result.error());
}

}  // namespace

sema::cref::ParsedCref to_parsed_cref(const cref::Cref& cref) {
  sema::cref::ParsedCref out;
  out.unit_qualifier = cref.unit_qualifier;
  for (const cref::SimpleName& name : cref.path) {
    sema::cref::CrefSegment seg{runestr::RuneStr(name.ident), std::nullopt};
    if (name.type_param_list) {
      // An engaged vector, even an empty one, marks a name written with a parameter list; a name
      // without one keeps nullopt.
      seg.type_params.emplace();
      for (const std::string& p : name.type_param_list->type_params) seg.type_params->emplace_back(p);
    }
    out.path.push_back(std::move(seg));
  }
  return out;
}

// Fails early, with the tag untouched, when cref is absent, cannot be decoded or does not parse.
// Past that point the tag is rewritten whether or not a target is found.
utils::Result<ResolvedCref, DocCrefError> resolve_doc_cref(const DocContext& ctx, DocTag& tag) {
  types::Db& db = ctx.db;
  const std::string* raw = raw_attribute(tag, "cref");
  if (!raw) return DocCrefError{SyntaxError{"no cref attribute"}};
  std::optional<std::string> value = xml::decode_entities(*raw);
  if (!value) return DocCrefError{SyntaxError{"cannot decode the cref attribute " + utils::quoted_text(*raw)}};
  utils::Result<cref::Cref> parsed = cref::parse_cref_entry(*value);
  if (!parsed) return DocCrefError{CrefSyntaxError{*value, parsed.error().message}};

  // Stays null when there is no documented symbol or it has no unit; the cref then ends up
  // unresolved, like one that neither lookup finds.
  types::Sym target;
  types::Unit unit = ctx.documented ? ctx.documented.containing_unit(db) : types::Unit{};
  if (!unit) {
    CORVANE_LOG(Error, kTarget, "Empty unit");
  } else {
    sema::cref::ParsedCref query = to_parsed_cref(*parsed);
    target = sema::cref::resolve_cref(db, unit, ctx.documented, query);
    // Tried only when the lookup from the documented symbol finds nothing, so that first lookup
    // takes precedence.
    if (!target) target = sema::cref::resolve_cref_unit_prefix(db, types::unit_package(db, unit), query);
  }
  std::string normalized = normalize_cref(*value);
  utils::Result<ResolvedCref, DocCrefError> result = DocCrefError{CrefUnresolved{normalized}};
  std::string written;
  if (target) {
    ResolvedCref resolved;
    resolved.cref = normalized;
    types::DocIdDisplay{&db, target}.fmt(resolved.documentation_id);
    resolved.full_name = std::string(
        types::fmt::format_sym_decl_for_db(db, target, db.Sym_data(target).ty, kFullDeclaration).view());
    if (ctx.locate) resolved.location = ctx.locate(target);
    written = resolved.documentation_id;
    result = std::move(resolved);
  } else {
    written = "!:" + normalized;
  }
  CORVANE_LOG(Debug, kTarget, "Resolved cref `{}` to `{}`", normalized, outcome_debug(result));
  // Drops the other attributes too. An unresolved Foo, if normalization leaves it alone, is
  // written as cref="!:Foo" displayName="Foo".
  tag.attrs.clear();
  tag.attrs.emplace_back("cref", escaped(written));
  tag.attrs.emplace_back("displayName", escaped(normalized));
  return result;
}

DocTag rebuild_img_tag(const DocTag& tag, std::string_view base_folder) {
  DocTag out{tag.name, {}, tag.empty};
  for (const auto& [name, value] : tag.attrs) {
    if (name != "src") {
      out.attrs.emplace_back(name, value);
      continue;
    }
    std::optional<std::string> src = xml::decode_entities(value);
    // A src that cannot be decoded is left out of the new tag, as is one whose absolute path
    // cannot be computed below.
    if (!src) continue;
    // Backslashes separate path parts only on Windows, slashes everywhere: with base /lib/src,
    // ..\img\a.png joins as /lib/src/../img/a.png before normalization.
    for (char& c : *src) {
      if (c == '\\') c = '/';
    }
    if (is_absolute_url(*src)) {
      out.attrs.emplace_back(name, value);
      continue;
    }
    std::error_code ec;
    std::filesystem::path joined = std::filesystem::path(std::string(base_folder)) / *src;
    std::filesystem::path absolute = std::filesystem::absolute(joined, ec);
    if (ec) continue;
    out.attrs.emplace_back(name, escaped(utils::fs::normalize_path_lexically(absolute).string()));
  }
  return out;
}

PreparedDoc prepare_doc_xml(const DocContext& ctx, std::string_view text, std::string_view base_folder) {
  PreparedDoc doc;
  doc.text.reserve(text.size() + text.size() / 4);
  xml::XmlReader reader(text);
  xml::XmlEvent event;
  while (reader.next(event)) {
    switch (event.kind) {
      // Leaves the switch, not the loop: nothing is added to the text and the reader is asked for
      // the next event.
      case xml::XmlEventKind::Error: break;
      case xml::XmlEventKind::StartTag:
      case xml::XmlEventKind::EmptyTag: {
        bool see = event.name == "see" || event.name == "seealso";
        if (see || event.name == "exception") {
          DocTag tag = tag_of(event);
          // A see or seealso with an href keeps its attributes, whereas an exception goes to cref
          // resolution even if it has one.
          if (!see || !raw_attribute(tag, "href")) {
            utils::Result<ResolvedCref, DocCrefError> resolved = resolve_doc_cref(ctx, tag);
            if (resolved) {
              // Copied out first because the record holding the id is moved in the same call. A
              // target referenced twice keeps one entry, the later one.
              std::string id = resolved->documentation_id;
              doc.links.insert_or_assign(std::move(id), std::move(*resolved));
            }
          }
          write_tag(doc.text, tag);
        } else if (event.name == "img") {
          write_tag(doc.text, rebuild_img_tag(tag_of(event), base_folder));
        } else {
          doc.text += event.raw;
        }
        break;
      }
      default: doc.text += event.raw; break;
    }
  }
  return doc;
}

}  // namespace xmldoc

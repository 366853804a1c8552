/*
 * Loads XML in two passes over the same text and offers lookups on the resulting tree. Expat first
 * judges whether the document is acceptable, and only then does pugixml build the tree in the
 * caller's `doc`. The lookups return null handles when nothing matches, and these can be passed to
 * further lookups. Returned views point into the tree, or into the caller's storage for joined
 * text, and last no longer than those do.
 */
#include "msbuild/project_xml.h"

#include <algorithm>

#include <expat.h>
#include <fmt/format.h>

namespace msbuild {

namespace {

// Blank text, comments and instructions are kept as nodes because element_text looks at what comes
// first. If comments were dropped, text after a leading comment would become the first child and
// be returned.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata |
                                   pugi::parse_comments | pugi::parse_pi;

bool is_text(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The DOM reader is lenient (it drops text outside the root, accepts several
// roots and repeated attributes), so a strict streaming pass decides first
// whether the document is well-formed.
struct WellFormedCheck {
  XML_Parser parser;
  // Tells a stop made by on_doctype from a syntax error, since XML_Parse reports both as a failed
  // status.
  bool doctype = false;
};

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* check = static_cast<WellFormedCheck*>(data);
  check->doctype = true;
  XML_StopParser(check->parser, XML_FALSE);
}

std::optional<std::string> check_well_formed(std::string_view text) {
  // The caller has decoded the text to UTF-8 whatever the declaration says.
  WellFormedCheck check{XML_ParserCreate("UTF-8")};
  if (!check.parser) return std::string("XML error: out of memory");
  XML_SetUserData(check.parser, &check);
  XML_SetStartDoctypeDeclHandler(check.parser, on_doctype);
  XML_SetParamEntityParsing(check.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  std::optional<std::string> error;
  // Fed in pieces: given a whole large document at once the parser copies it
  // into a buffer of its own.
  constexpr size_t kChunk = 64 * 1024;
  XML_Status status;
  size_t at = 0;
  // The body runs at least once, so an empty text still gets its final call and is reported as an
  // error. 150000 bytes go in as 65536, 65536 and 18928, with only the last call marked final.
  do {
    size_t n = std::min(kChunk, text.size() - at);
    status = XML_Parse(check.parser, text.data() + at, int(n), at + n == text.size());
    at += n;
  } while (status == XML_STATUS_OK && at < text.size());
  if (status != XML_STATUS_OK) {
    if (check.doctype) {
      error = "XML error: document type declarations are not allowed";
    } else {
      // Expat counts columns from 0 and lines from 1. The details must be read before the parser
      // is freed.
      error = fmt::format("XML error: {} at line {}, column {}",
                          XML_ErrorString(XML_GetErrorCode(check.parser)),
                          XML_GetCurrentLineNumber(check.parser),
                          XML_GetCurrentColumnNumber(check.parser) + 1);
    }
  }
  XML_ParserFree(check.parser);
  return error;
}

}  // namespace

std::optional<std::string> parse_project_xml(std::string_view text, pugi::xml_document& doc) {
  doc.reset();
  if (auto error = check_well_formed(text)) return error;
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  // A failed load can leave a partial tree, so it is cleared before the error is returned.
  if (!result || !doc.document_element()) {
    doc.reset();
    return fmt::format("XML error: {} at byte {}", result.description(), result.offset);
  }
  return std::nullopt;
}

pugi::xml_node root_element(const pugi::xml_document& doc) { return doc.document_element(); }

std::string_view local_name(pugi::xml_node node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node first_child_element(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  }
  return {};
}

pugi::xml_attribute find_attribute(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    size_t colon = n.find(':');
    if ((colon == std::string_view::npos ? n : n.substr(colon + 1)) == name) return a;
  }
  return {};
}

std::optional<std::string_view> element_text(pugi::xml_node node, std::string& storage) {
  pugi::xml_node first = node.first_child();
  if (!first || !is_text(first)) return std::nullopt;
  pugi::xml_node next = first.next_sibling();
  // A single piece is returned straight from the tree, leaving `storage` untouched.
  if (!next || !is_text(next)) return std::string_view(first.value());
  storage.assign(first.value());
  // Stops at the first node that is not text: "a", a CDATA "b" and "c" join to "abc", but a
  // comment after "a" ends the text there.
  for (; next && is_text(next); next = next.next_sibling()) storage.append(next.value());
  return std::string_view(storage);
}

}  // namespace msbuild

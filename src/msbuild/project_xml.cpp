#include "msbuild/project_xml.h"

#include <fmt/format.h>

namespace msbuild {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata |
                                   pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_doctype | pugi::parse_declaration;

bool is_text(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string position(std::string_view text, ptrdiff_t offset) {
  size_t end = std::min(text.size(), size_t(std::max<ptrdiff_t>(offset, 0)));
  size_t line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

}  // namespace

std::optional<std::string> parse_project_xml(std::string_view text, pugi::xml_document& doc) {
  doc.reset();
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    return fmt::format("XML error: {} at {}", result.description(), position(text, result.offset));
  }
  int roots = 0;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    switch (node.type()) {
      case pugi::node_doctype:
        doc.reset();
        return std::string("XML error: document type declarations are not allowed");
      case pugi::node_element:
        ++roots;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        if (!is_blank(node.value())) {
          doc.reset();
          return std::string("XML error: text outside the root element");
        }
        break;
      default:
        break;
    }
  }
  if (roots != 1) {
    doc.reset();
    return std::string(roots == 0 ? "XML error: no root element"
                                  : "XML error: more than one root element");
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
  if (!next || !is_text(next)) return std::string_view(first.value());
  storage.assign(first.value());
  for (; next && is_text(next); next = next.next_sibling()) storage.append(next.value());
  return std::string_view(storage);
}

}  // namespace msbuild

// Reading MSBuild XML with the DOM reader: document type declarations are
// refused, elements and attributes are matched by local name (the MSBuild
// namespace is ignored), and an element's text is its leading character data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace msbuild {

// Parses `text` into `doc`; the error message when it is not a well-formed
// document (one root element) or declares a document type.
std::optional<std::string> parse_project_xml(std::string_view text, pugi::xml_document& doc);

// The document's root element (null when there is none).
pugi::xml_node root_element(const pugi::xml_document& doc);

// The name without its namespace prefix.
std::string_view local_name(pugi::xml_node node);

// The first child element with that local name, or a null node.
pugi::xml_node first_child_element(pugi::xml_node node, std::string_view name);

// The attribute with that local name, or a null attribute.
pugi::xml_attribute find_attribute(pugi::xml_node node, std::string_view name);

// The element's text: its first child when that is character data (adjacent
// text and CDATA sections read as one). Nothing when the element has no
// children or its first child is an element, comment or instruction.
// Joined pieces are built in `storage`.
std::optional<std::string_view> element_text(pugi::xml_node node, std::string& storage);

// Iterates the child elements of a node (text, comments and instructions are
// passed over).
template <class F>
void for_each_child_element(pugi::xml_node node, F&& f) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) f(child);
  }
}

}  // namespace msbuild

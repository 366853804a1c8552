// A small XML reader for documentation comments. `XmlReader` hands out one
// event per construct and never stops: a malformed construct, or an end tag
// that does not close the open element, is an `Error` event and reading goes
// on after it. `parse_xml_document` builds a tree and fails on the first
// error, undecodable text or document type declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace xmldoc::xml {

enum class XmlEventKind : std::uint8_t {
  StartTag, EmptyTag, EndTag, Text, CData, Comment, ProcessingInstruction, DocType, Error,
};

struct XmlAttr {
  std::string_view name;
  std::string_view raw_value;  // between the quotes, entities not decoded
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Error;
  std::string_view raw;   // the construct's bytes as written
  std::string_view name;  // tags
  std::vector<XmlAttr> attrs;
  std::string_view content;  // text, CDATA, comment, PI: the inner bytes
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}
  // False at the end of the input.
  bool next(XmlEvent& event);

 private:
  bool read_markup(XmlEvent& event);
  bool read_tag(XmlEvent& event, std::size_t start);
  void fail(XmlEvent& event, std::size_t start, std::size_t end);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
};

// The predefined entities and character references replaced; none when the
// text holds any other `&`.
std::optional<std::string> decode_entities(std::string_view raw);
// `&`, `<`, `>` and `"` as entities.
void append_escaped(std::string& out, std::string_view text);

struct XmlNode {
  enum class Kind : std::uint8_t { Element, Text, Comment, ProcessingInstruction };
  Kind kind = Kind::Element;
  std::string name;                                        // elements
  std::vector<std::pair<std::string, std::string>> attrs;  // decoded, in order
  std::string text;                                        // text nodes
  std::vector<std::uint32_t> children;
};

// nodes[0] is the document; its one element child is the root element.
struct XmlDocument {
  std::vector<XmlNode> nodes;
  std::uint32_t root = 0;
  const XmlNode& node(std::uint32_t i) const { return nodes[i]; }
};

const std::string* attribute(const XmlNode& node, std::string_view name);

utils::Result<XmlDocument> parse_xml_document(std::string_view text);

}  // namespace xmldoc::xml

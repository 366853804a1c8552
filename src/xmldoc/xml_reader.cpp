/*
 * Turns XML text into events and, on top of them, into a tree. `next` splits plain text from
 * markup, `read_markup` picks the construct by its opening characters, and `read_tag` handles what
 * remains. They share `pos_`, which moves on past each construct, and `open_`, the names of the
 * elements still open. Events hold views into the input, so the input must outlive them, whereas
 * `parse_xml_document` copies what it keeps into its nodes.
 */
#include "xmldoc/xml_reader.h"

#include <fmt/format.h>

#include "utils/ascii.h"
#include "utils/quoted_text.h"

namespace xmldoc::xml {

namespace {

// Bytes from 0x80 up count as name characters, so UTF-8 names pass without being decoded. The cast
// is needed because `char` may be signed, which would make those bytes negative.
bool name_start(char c) {
  return utils::ascii::is_letter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool name_part(char c) { return name_start(c) || utils::ascii::is_digit(c) || c == '-' || c == '.'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Writes one code point as one to four bytes: 0xE9 becomes 0xC3 0xA9, from `0xE9 >> 6` = 3 and
// `0xE9 & 0x3F` = 0x29. There is no range check here; `char_ref` has already refused surrogates
// and values above 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Takes the part between `#` and `;`, so both `65` and `x41` give 65.
std::optional<std::uint32_t> char_ref(std::string_view body) {
  if (body.empty()) return std::nullopt;
  int base = 10;
  if (body[0] == 'x') {
    base = 16;
    body.remove_prefix(1);
  }
  // Eight digits are the most that can't overflow `cp`: eight hex digits reach exactly 0xFFFFFFFF.
  // Leading zeros count towards the limit.
  if (body.empty() || body.size() > 8) return std::nullopt;
  std::uint32_t cp = 0;
  for (char c : body) {
    int d = base == 16 ? utils::ascii::hex_value(c) : utils::ascii::digit_value(c);
    if (d < 0) return std::nullopt;
    cp = cp * std::uint32_t(base) + std::uint32_t(d);
  }
  // These are the characters XML allows. NUL, the other control characters, surrogates, 0xFFFE and
  // 0xFFFF are refused even when written as references.
  bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                 (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
  return allowed ? std::optional<std::uint32_t>(cp) : std::nullopt;
}

}  // namespace

// Works in one pass and doesn't look at its own output again, so `&amp;lt;` becomes `&lt;` and not
// `<`.
std::optional<std::string> decode_entities(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    // The search runs on to the next semicolon however far away it is. A bare ampersand thus takes
    // the text up to there as its name and fails: in `a & b; c` the name is ` b`.
    std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) return std::nullopt;
    std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (!name.empty() && name[0] == '#') {
      std::optional<std::uint32_t> cp = char_ref(name.substr(1));
      if (!cp) return std::nullopt;
      append_utf8(out, *cp);
    } else {
      return std::nullopt;
    }
    i = semi + 1;
  }
  return out;
}

// Apostrophes are left as they are, so the result fits element text and values in double quotes,
// but not values in single quotes.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// `end` must lie beyond `start`, or `next` would return the same error forever. After a failed
// tag, `name` and `attrs` may still hold what was read before the error; `kind` and `raw` are the
// fields to rely on.
void XmlReader::fail(XmlEvent& event, std::size_t start, std::size_t end) {
  event.kind = XmlEventKind::Error;
  event.raw = text_.substr(start, end - start);
  pos_ = end;
}

bool XmlReader::next(XmlEvent& event) {
  // Callers reuse one event, so fields that a construct doesn't set must not keep values from the
  // previous one.
  event.attrs.clear();
  event.name = {};
  event.content = {};
  if (pos_ >= text_.size()) return false;
  if (text_[pos_] == '<') return read_markup(event);
  // Text runs to the next `<` and isn't decoded. `a < b` therefore arrives as text `a `, an error
  // for `<`, and text ` b`.
  std::size_t end = text_.find('<', pos_);
  if (end == std::string_view::npos) end = text_.size();
  event.kind = XmlEventKind::Text;
  event.raw = event.content = text_.substr(pos_, end - pos_);
  pos_ = end;
  return true;
}

bool XmlReader::read_markup(XmlEvent& event) {
  std::size_t start = pos_;
  std::string_view rest = text_.substr(start);
  // Offsets here are relative to `rest`, hence `start` in the new position. The search begins
  // after the opening characters, so `<!-->` can't use its own dashes as the end. Without an end
  // the error takes all the remaining input.
  auto enclosed = [&](XmlEventKind kind, std::size_t open_len, std::string_view close) {
    std::size_t end = rest.find(close, open_len);
    if (end == std::string_view::npos) {
      fail(event, start, text_.size());
      return true;
    }
    event.kind = kind;
    event.content = rest.substr(open_len, end - open_len);
    event.raw = rest.substr(0, end + close.size());
    pos_ = start + end + close.size();
    return true;
  };
  if (rest.starts_with("<!--")) return enclosed(XmlEventKind::Comment, 4, "-->");
  if (rest.starts_with("<![CDATA[")) return enclosed(XmlEventKind::CData, 9, "]]>");
  if (rest.starts_with("<?")) return enclosed(XmlEventKind::ProcessingInstruction, 2, "?>");
  if (rest.starts_with("<!DOCTYPE")) {
    // A `>` inside the square brackets belongs to an inner declaration and must not end the
    // construct. Testing for `<= 0` lets a stray `]` through without hiding the final `>`.
    int depth = 0;
    for (std::size_t i = 9; i < rest.size(); ++i) {
      if (rest[i] == '[') ++depth;
      if (rest[i] == ']') --depth;
      if (rest[i] == '>' && depth <= 0) {
        event.kind = XmlEventKind::DocType;
        event.raw = rest.substr(0, i + 1);
        event.content = rest.substr(9, i - 9);
        pos_ = start + i + 1;
        return true;
      }
    }
    fail(event, start, text_.size());
    return true;
  }
  return read_tag(event, start);
}

bool XmlReader::read_tag(XmlEvent& event, std::size_t start) {
  std::size_t i = start + 1;
  // Recovery resumes after the first `>` from wherever the scan stands, since `i` is captured by
  // reference, or at the end of the input.
  auto to_close = [&] {
    std::size_t gt = text_.find('>', i);
    return gt == std::string_view::npos ? text_.size() : gt + 1;
  };
  bool end_tag = i < text_.size() && text_[i] == '/';
  if (end_tag) ++i;
  if (i >= text_.size() || !name_start(text_[i])) {
    // Not markup at all ("a < b"): only the "<" is in error.
    if (!end_tag) {
      fail(event, start, start + 1);
    } else {
      fail(event, start, to_close());
    }
    return true;
  }
  std::size_t name_begin = i;
  while (i < text_.size() && name_part(text_[i])) ++i;
  event.name = text_.substr(name_begin, i - name_begin);
  if (end_tag) {
    while (i < text_.size() && is_space(text_[i])) ++i;
    // An end tag must match the innermost open element. On a mismatch `open_` stays as it is, so
    // in `<a><b></a></b></a>` the first `</a>` is an error and the two later end tags still match.
    if (i >= text_.size() || text_[i] != '>' || open_.empty() || open_.back() != event.name) {
      fail(event, start, to_close());
      return true;
    }
    open_.pop_back();
    event.kind = XmlEventKind::EndTag;
    event.raw = text_.substr(start, i + 1 - start);
    pos_ = i + 1;
    return true;
  }
  while (true) {
    // Remembered to see whether whitespace came before the next attribute; without any, as in
    // `a="1"b="2"`, the tag is an error.
    std::size_t before = i;
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size()) {
      fail(event, start, text_.size());
      return true;
    }
    if (text_[i] == '>' || (text_[i] == '/' && i + 1 < text_.size() && text_[i + 1] == '>')) {
      bool empty = text_[i] == '/';
      std::size_t end = i + (empty ? 2 : 1);
      event.kind = empty ? XmlEventKind::EmptyTag : XmlEventKind::StartTag;
      event.raw = text_.substr(start, end - start);
      // Empty tags aren't pushed, because no end tag will follow to remove them.
      if (!empty) open_.push_back(event.name);
      pos_ = end;
      return true;
    }
    if (i == before || !name_start(text_[i])) {
      fail(event, start, to_close());
      return true;
    }
    std::size_t attr_begin = i;
    while (i < text_.size() && name_part(text_[i])) ++i;
    std::string_view attr_name = text_.substr(attr_begin, i - attr_begin);
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '=') {
      fail(event, start, to_close());
      return true;
    }
    ++i;
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) {
      fail(event, start, to_close());
      return true;
    }
    char quote = text_[i++];
    std::size_t close = text_.find(quote, i);
    // The zero length stands in when there is no closing quote, as `close - i` would then be
    // meaningless. XML forbids `<` in a value, so finding one fails the tag.
    std::string_view value = text_.substr(i, close == std::string_view::npos ? 0 : close - i);
    if (close == std::string_view::npos || value.find('<') != std::string_view::npos) {
      fail(event, start, to_close());
      return true;
    }
    // Values stay undecoded and a repeated name is kept; `parse_xml_document` refuses both bad
    // entities and duplicates.
    event.attrs.push_back({attr_name, value});
    i = close + 1;
  }
}

// Null means that the attribute is absent, which differs from an empty value. The pointer refers
// into the node, so it doesn't survive a change to `attrs`.
const std::string* attribute(const XmlNode& node, std::string_view name) {
  for (const auto& [n, v] : node.attrs) {
    if (n == name) return &v;
  }
  return nullptr;
}

// The tree is walked recursively; a deeper text is refused rather than
// risking the stack.
constexpr std::size_t kMaxDepth = 512;

utils::Result<XmlDocument> parse_xml_document(std::string_view text) {
  XmlDocument doc;
  doc.nodes.emplace_back();
  // Holds the open nodes from the document down, as indexes because `doc.nodes` may move its
  // elements when it grows. Size 1 means that no element is open.
  std::vector<std::uint32_t> stack{0};
  XmlReader reader(text);
  XmlEvent event;
  auto add = [&](XmlNode node) {
    auto index = static_cast<std::uint32_t>(doc.nodes.size());
    // The parent is linked before the push, using the index the new node is about to get.
    doc.nodes[stack.back()].children.push_back(index);
    doc.nodes.push_back(std::move(node));
    return index;
  };
  while (reader.next(event)) {
    switch (event.kind) {
      case XmlEventKind::StartTag:
      case XmlEventKind::EmptyTag: {
        // Index 0 is the document itself, so a zero `root` means that no root element has been
        // seen yet.
        if (stack.size() == 1 && doc.root) return utils::Error{"more than one root element"};
        XmlNode node;
        node.name = std::string(event.name);
        for (const XmlAttr& a : event.attrs) {
          std::optional<std::string> value = decode_entities(a.raw_value);
          if (!value) return utils::Error{fmt::format("bad entity in attribute {}", a.name)};
          if (attribute(node, a.name)) return utils::Error{fmt::format("duplicate attribute {}", a.name)};
          node.attrs.emplace_back(std::string(a.name), std::move(*value));
        }
        std::uint32_t index = add(std::move(node));
        if (stack.size() == 1) doc.root = index;
        if (event.kind == XmlEventKind::StartTag) stack.push_back(index);
        // The document entry counts too, so 511 open elements are accepted and the 512th is
        // refused.
        if (stack.size() > kMaxDepth) return utils::Error{"elements nested too deeply"};
        break;
      }
      // This can't remove the document entry: the reader reports an end tag only when it closes a
      // start tag that was pushed here as well.
      case XmlEventKind::EndTag: stack.pop_back(); break;
      case XmlEventKind::Text:
      case XmlEventKind::CData: {
        std::optional<std::string> value =
            event.kind == XmlEventKind::Text ? decode_entities(event.content) : std::string(event.content);
        if (!value) return utils::Error{"bad entity in text"};
        if (stack.size() == 1) {
          // Whitespace around the root is skipped, but a CDATA section there is refused even if it
          // is blank.
          if (utils::ascii::trim(*value, " \t\r\n").empty() && event.kind == XmlEventKind::Text) break;
          return utils::Error{"text outside the root element"};
        }
        XmlNode node;
        node.kind = XmlNode::Kind::Text;
        node.text = std::move(*value);
        add(std::move(node));
        break;
      }
      case XmlEventKind::Comment:
      case XmlEventKind::ProcessingInstruction: {
        XmlNode node;
        node.kind = event.kind == XmlEventKind::Comment ? XmlNode::Kind::Comment : XmlNode::Kind::ProcessingInstruction;
        node.text = std::string(event.content);
        // Comments and processing instructions outside the root are kept as children of the
        // document, so its child list may hold more than the root element.
        add(std::move(node));
        break;
      }
      case XmlEventKind::DocType: return utils::Error{"document type declarations are not allowed"};
      case XmlEventKind::Error: return utils::Error{"malformed XML: " + utils::quoted_text(event.raw)};
    }
  }
  // Names the innermost element still open, not the outermost.
  if (stack.size() > 1) return utils::Error{fmt::format("unclosed element {}", doc.nodes[stack.back()].name)};
  if (!doc.root) return utils::Error{"no root element"};
  return doc;
}

}  // namespace xmldoc::xml

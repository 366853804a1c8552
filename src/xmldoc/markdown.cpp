/*
 * Renders the XML of a documentation comment as Markdown. render_doc_sections wraps and parses the
 * text, collect_doc_sections sorts the root's children into sections in a fixed order, and each
 * section is then written by render_doc_children, which calls render_element for nested elements
 * and is called back by it. Everything is appended to one output string, and each helper escapes
 * for the spot its text lands in: running text, label, destination, title or code span. Nodes are
 * passed as indexes into the document, with 0 standing for "not found". Cross-references become
 * links only when the supplied map has a location for them.
 */
#include "xmldoc/markdown.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "utils/ascii.h"
#include "utils/log.h"

namespace xmldoc {

// Replaces byte by byte, so the length stays the same: "A|TList{T}" becomes "A.TList<T>". The
// renderer passes cref attributes through here before looking them up, so a key of the link map
// that still holds a bar or a brace is never found.
std::string normalize_cref(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '|') c = '.';
    if (c == '{') c = '<';
    if (c == '}') c = '>';
  }
  return out;
}

}  // namespace xmldoc

namespace xmldoc::markdown {

namespace {

using xml::XmlDocument;
using xml::XmlNode;

constexpr std::string_view kTarget = "tessit_analysis::doc::markdown";

// An empty `heading` means that no heading line is written. `list` keeps every occurrence of the
// element; without it a later occurrence replaces the earlier one.
struct SectionInfo {
  std::string_view element;
  std::string_view heading;
  bool list;
};

// Indexed by DocSectionKind, which is the output order.
constexpr std::array<SectionInfo, 11> kSections = {{
    {"summary", "", false},
    {"preliminary", "", false},
    {"remarks", "Remarks", false},
    {"example", "Examples", true},
    {"typeparam", "Type Parameters", true},
    {"param", "Parameters", true},
    {"returns", "Returns", false},
    {"value", "Value", false},
    {"exception", "Exceptions", true},
    {"threadsafety", "Thread Safety", false},
    {"seealso", "See Also", true},
}};

// The length of a Unicode white-space character starting (or ending, with
// `backward`) at the edge of `s`, else 0.
std::size_t white_space_at(std::string_view s, bool backward) {
  // front() and back() below need at least one character; the 0 also ends the trimming loops of
  // render_doc_children once the text is used up.
  if (s.empty()) return 0;
  auto ascii = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  if (ascii(backward ? s.back() : s.front())) return 1;
  static constexpr std::string_view kWide[] = {
      "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
      "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
      "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
  };
  // Returns the size in bytes of the whole encoded character, so that a caller cuts it off in one
  // piece and never leaves half a UTF-8 sequence.
  for (std::string_view w : kWide) {
    if (backward ? s.ends_with(w) : s.starts_with(w)) return w.size();
  }
  return 0;
}

bool is_text(const XmlNode& n) { return n.kind == XmlNode::Kind::Text; }

std::size_t longest_backquote_run(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t i = 0, run = 0; i < text.size(); ++i) {
    // Any other character resets the run, so "a``b`" gives 2, not 3.
    run = text[i] == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Markdown's code span of an untrusted text: a backquote run longer than any
// inside it, so the text cannot close the span early.
void append_code_span(std::string& out, std::string_view text) {
  std::size_t longest = longest_backquote_run(text);
  std::string fence(longest + 1, '`');
  // A backquote at the edge of the text would merge with the fence. Markdown strips one space from
  // each side of such a span, so the padding does not show: "`a" is written as "`` `a ``".
  bool pad = longest > 0 && (text.starts_with('`') || text.ends_with('`'));
  out += fence;
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out += fence;
}

// Link labels and image texts keep their characters except those that
// would end the bracket early.
void append_label(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']') out += '\\';
    out += c;
  }
}

// Only these schemes become links; a text without a scheme is a path.
bool safe_url(std::string_view url) {
  std::size_t colon = url.find(':');
  // A colon at index 0 or 1 does not count as ending a scheme, so a drive letter as in "C:\docs"
  // is taken for a path.
  if (colon == std::string_view::npos || colon < 2) return true;
  std::string_view scheme = url.substr(0, colon);
  if (!utils::ascii::is_letter(scheme[0])) return true;
  for (char c : scheme) {
    // A character that no scheme may contain means the colon belongs to a path, as in "docs/a:b".
    if (!utils::ascii::is_letter(c) && !utils::ascii::is_digit(c) && c != '+' && c != '-' && c != '.') return true;
  }
  // What is left has the form of a scheme, and anything but these three is refused, for example
  // "mailto:". Letter case does not matter.
  return utils::ascii::eq_ignore_case(scheme, "http") || utils::ascii::eq_ignore_case(scheme, "https") ||
         utils::ascii::eq_ignore_case(scheme, "file");
}

// Spaces, parentheses and control bytes would end a Markdown link destination.
void append_destination(std::string& out, std::string_view url) {
  // A percent sign passes unchanged, so a URL that is already encoded is not encoded twice. "a
  // b(1)" becomes "a%20b%281%29".
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || c == '(' || c == ')' || b == 0x7F) {
      out += fmt::format("%{:02X}", b);
    } else {
      out += c;
    }
  }
}

// Unlike append_destination this encodes the percent sign and all other reserved characters too,
// byte by byte: "[{" becomes "%5B%7B". The cast to unsigned char keeps each byte at two hex
// digits.
void append_percent_encoded(std::string& out, std::string_view text) {
  for (char c : text) {
    if (utils::ascii::is_letter(c) || utils::ascii::is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
}

// Escaped text with ">" (and for titles the double quote) escaped too.
void append_angle_escaped(std::string& out, std::string_view text, bool quotes) {
  // Escaping comes first; done the other way round, the backslashes added in the loop would be
  // escaped themselves. "TList<T>" becomes "TList\<T\>".
  std::string escaped = escape_markdown(text);
  for (char c : escaped) {
    if (c == '>' || (quotes && c == '"')) out += '\\';
    out += c;
  }
}

nlohmann::ordered_json range_json(const DocRange& r) {
  return {{"start", {{"line", r.start.line}, {"character", r.start.character}}},
          {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
}

// Builds the command's argument list as JSON text: an array with one object, whose
// originSelectionRange is left out when the link has none. The ordered JSON type keeps the keys in
// the order written here.
std::string location_args(const DocLocationLink& link) {
  nlohmann::ordered_json object;
  if (link.origin_selection_range) object["originSelectionRange"] = range_json(*link.origin_selection_range);
  object["targetUri"] = link.target_uri;
  object["targetRange"] = range_json(link.target_range);
  object["targetSelectionRange"] = range_json(link.target_selection_range);
  return nlohmann::ordered_json::array({object}).dump();
}

// The link of an href: safe schemes only, else the label (or the URL) as text.
void append_href(std::string& out, std::string_view label, std::string_view href) {
  // A refused URL still leaves readable text: the label, or the URL itself when the label is
  // empty.
  if (!safe_url(href)) {
    append_escaped_markdown(out, label.empty() ? href : label);
    return;
  }
  out += '[';
  append_label(out, label);
  out += "](";
  append_destination(out, href);
  out += ')';
}

// The code fence's info word: up to the first blank or control byte, with
// no backquote or tilde that could end or open a fence.
std::string fence_info(std::string_view lang) {
  std::string out;
  for (char c : lang) {
    // Stops at the first blank, while backquotes and tildes are merely skipped: "c++ x" gives
    // "c++". The result may be empty, which leaves the fence without an info word.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) break;
    if (c != '`' && c != '~') out += c;
  }
  return out;
}

void render_code(std::string& out, const RenderContext& ctx, const XmlNode& node) {
  const std::string* lang = xml::attribute(node, "lang");
  const std::string* text = nullptr;
  // Only a first child that is a text node supplies the code; it is copied without escaping,
  // because Markdown takes the content of a fence literally.
  if (!node.children.empty() && is_text(ctx.doc.node(node.children.front()))) text = &ctx.doc.node(node.children.front()).text;
  std::size_t longest = text ? longest_backquote_run(*text) : 0;
  // At least three backquotes, and one more than the longest run in the code: a text containing
  // "```" gets a fence of four.
  std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  out += fence;
  out += lang ? fence_info(*lang) : std::string("pascal");
  out += '\n';
  if (text) {
    out += *text;
    out += '\n';
  }
  out += fence;
  out += '\n';
}

// Chooses the Markdown form by the exact, case-sensitive element name. An element with another
// name is dropped together with its content, so a new tag needs a branch here to show up.
// Recursion through render_doc_children goes as deep as the XML is nested.
void render_element(std::string& out, const RenderContext& ctx, std::uint32_t index) {
  const XmlNode& node = ctx.doc.node(index);
  const std::string& n = node.name;
  if (n == "p" || n == "para") {
    render_doc_children(out, ctx, index);
    out += '\n';
  } else if (n == "b" || n == "strong" || n == "legacyBold") {
    out += "**";
    render_doc_children(out, ctx, index);
    out += "**";
  } else if (n == "i" || n == "em" || n == "legacyItalic") {
    out += '*';
    render_doc_children(out, ctx, index);
    out += '*';
  } else if (n == "u" || n == "ins" || n == "legacyUnderline") {
    out += "<u>";
    render_doc_children(out, ctx, index);
    out += "</u>";
  } else if (n == "c") {
    out += '`';
    render_doc_children(out, ctx, index);
    out += '`';
  } else if (n == "code") {
    render_code(out, ctx, node);
  } else if (n == "note") {
    // Without a type attribute the note is titled "Note".
    const std::string* type = xml::attribute(node, "type");
    out += "> **";
    out += note_title(type ? std::string_view(*type) : std::string_view("note"));
    out += ":** ";
    render_doc_children(out, ctx, index);
    out += '\n';
  } else if (n == "list") {
    render_doc_list(out, ctx, index);
  } else if (n == "see") {
    render_see_link(out, ctx, index);
  } else if (n == "img") {
    const std::string* src = xml::attribute(node, "src");
    if (!src) return;
    const std::string* alt = xml::attribute(node, "alt");
    // With a refused URL only the alternative text remains, escaped as running text.
    if (!safe_url(*src)) {
      if (alt) append_escaped_markdown(out, *alt);
      return;
    }
    out += "![";
    if (alt) append_label(out, *alt);
    out += "](";
    append_destination(out, *src);
    out += ')';
  } else if (n == "paramref" || n == "typeparamref") {
    if (const std::string* name = xml::attribute(node, "name")) append_code_span(out, *name);
  }
}

// The last direct child element of that name, else 0.
std::uint32_t last_child(const XmlDocument& doc, std::uint32_t element, std::string_view name) {
  std::uint32_t found = 0;
  for (std::uint32_t c : doc.node(element).children) {
    const XmlNode& n = doc.node(c);
    if (n.kind == XmlNode::Kind::Element && n.name == name) found = c;
  }
  return found;
}

// Returns at the first match, unlike last_child. As 0 means "none" in both, they rely on no child
// element having index 0.
std::uint32_t first_child(const XmlDocument& doc, std::uint32_t element, std::string_view name) {
  for (std::uint32_t c : doc.node(element).children) {
    const XmlNode& n = doc.node(c);
    if (n.kind == XmlNode::Kind::Element && n.name == name) return c;
  }
  return 0;
}

// The text of the element's first child when that child is a text node.
const std::string* first_text(const XmlDocument& doc, std::uint32_t element) {
  // The result points into the document and is valid only as long as that is. A label that starts
  // with an element, as in "<see><b>x</b></see>", gives null.
  const XmlNode& node = doc.node(element);
  if (node.children.empty() || !is_text(doc.node(node.children.front()))) return nullptr;
  return &doc.node(node.children.front()).text;
}

}  // namespace

// Besides Markdown's punctuation, "<" gets a backslash: comment text could
// otherwise open an autolink of any scheme or raw HTML.
void append_escaped_markdown(std::string& out, std::string_view text) {
  static constexpr std::string_view kSpecial = "\\`*_{}[]()#+-!<";
  // Start of the current line within this text; the beginning of the text counts as one. It is
  // needed to recognise an ordered-list marker below.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') line_start = i + 1;
    if (kSpecial.find(c) != std::string_view::npos) {
      out += '\\';
    } else if (c == '.' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      // Walks back over the digits, then over spaces; only when that reaches the line start would
      // Markdown see a list number. "12. x" becomes "12\. x", while in "v1. x" the walk stops
      // after the "v" and the dot stays bare.
      std::size_t j = i;
      while (j > line_start && utils::ascii::is_digit(text[j - 1])) --j;
      bool digits = j < i;
      while (j > line_start && text[j - 1] == ' ') --j;
      if (digits && j == line_start) out += '\\';
    }
    out += c;
  }
}

std::string escape_markdown(std::string_view text) {
  std::string out;
  // Room for about one backslash in eight characters, to save reallocations; the string still
  // grows when more are needed.
  out.reserve(text.size() + text.size() / 8 + 8);
  append_escaped_markdown(out, text);
  return out;
}

std::string_view note_title(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
      {"note", "Note"},
      {"tip", "Tip"},
      {"caution", "Caution"},
      {"warning", "Warning"},
      {"important", "Important Note"},
      {"security", "Security Note"},
      {"delphi", "Delphi Note"},
      {"bcb", "C++ Builder Note"},
      {"caller", "Notes to Callers"},
      {"inherit", "Notes to Inheritors"},
      {"implement", "Notes to Implementers"},
  };
  // Matching is case-sensitive. An unknown type is returned as its own title, and that view refers
  // to the caller's string, which must stay alive while it is used.
  for (const auto& [t, title] : kTitles) {
    if (t == type) return title;
  }
  return type;
}

// Looks only at direct child elements of the root; text and unknown elements there are ignored.
// Empty sections are left out, so each returned section has at least one element, which
// render_doc_sections needs for its front() calls.
std::vector<DocSection> collect_doc_sections(const XmlDocument& doc, std::uint32_t root) {
  std::array<std::vector<std::uint32_t>, kSections.size()> found;
  for (std::uint32_t c : doc.node(root).children) {
    const XmlNode& n = doc.node(c);
    if (n.kind != XmlNode::Kind::Element) continue;
    for (std::size_t k = 0; k < kSections.size(); ++k) {
      if (kSections[k].element != n.name) continue;
      // For a section that is no list the last occurrence wins: of two "summary" elements only the
      // second is kept.
      if (!kSections[k].list) found[k].clear();
      found[k].push_back(c);
    }
  }
  std::vector<DocSection> sections;
  for (std::size_t k = 0; k < kSections.size(); ++k) {
    // The table position becomes the enum value, so kSections and DocSectionKind must be changed
    // together.
    if (!found[k].empty()) sections.push_back({static_cast<DocSectionKind>(k), std::move(found[k])});
  }
  return sections;
}

void render_doc_children(std::string& out, const RenderContext& ctx, std::uint32_t element) {
  const std::vector<std::uint32_t>& children = ctx.doc.node(element).children;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const XmlNode& child = ctx.doc.node(children[i]);
    switch (child.kind) {
      case XmlNode::Kind::Text: {
        std::string_view text = child.text;
        // Trimming touches only the outer edges of the element. In "a <b>b</b> c" the spaces next
        // to the bold part survive, as they separate words; a single text child is trimmed on both
        // sides.
        if (i == 0) {
          while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
        }
        if (i + 1 == children.size()) {
          while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
        }
        append_escaped_markdown(out, text);
        break;
      }
      case XmlNode::Kind::Element: render_element(out, ctx, children[i]); break;
      default: break;
    }
  }
}

void render_doc_list(std::string& out, const RenderContext& ctx, std::uint32_t element) {
  const XmlDocument& doc = ctx.doc;
  const std::string* type = xml::attribute(doc.node(element), "type");
  std::vector<std::uint32_t> items;
  std::uint32_t header = 0;
  for (std::uint32_t c : doc.node(element).children) {
    const XmlNode& n = doc.node(c);
    if (n.kind != XmlNode::Kind::Element) continue;
    if (n.name == "item") items.push_back(c);
    if (n.name == "listheader") header = c;
  }
  // Ends the line before the list, since a marker counts only at the start of a line.
  out += '\n';
  if (type && *type == "table") {
    std::uint32_t term = header ? last_child(doc, header, "term") : 0;
    std::uint32_t desc = header ? last_child(doc, header, "description") : 0;
    // The header row and its separator line are written only when the header has both cells.
    if (term && desc) {
      out += "| ";
      render_doc_children(out, ctx, term);
      out += " | ";
      render_doc_children(out, ctx, desc);
      out += " |\n|---|---|\n";
    }
    for (std::uint32_t item : items) {
      std::uint32_t t = last_child(doc, item, "term");
      std::uint32_t d = last_child(doc, item, "description");
      // A row that lacks either cell is dropped, which keeps two columns throughout.
      if (!t || !d) continue;
      out += "| ";
      render_doc_children(out, ctx, t);
      out += " | ";
      render_doc_children(out, ctx, d);
      out += " |\n";
    }
    out += '\n';
    return;
  }
  bool numbered = type && *type == "number";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (std::uint32_t desc = first_child(doc, items[i], "description")) {
      if (numbered) {
        // The number is the item's position among the "item" elements, counted from 1.
        out += fmt::format("{}. ", i + 1);
      } else {
        out += "- ";
      }
      render_doc_children(out, ctx, desc);
    }
    // Line breaks go between items only; the one after the loop closes the last item.
    if (i + 1 < items.size()) out += '\n';
  }
  out += '\n';
}

void render_see_link(std::string& out, const RenderContext& ctx, std::uint32_t element) {
  const XmlNode& node = ctx.doc.node(element);
  const std::string* label = first_text(ctx.doc, element);
  // The first attribute present decides, in the order cref, href, langword. The label is used by
  // the first two, and without any of them nothing is written.
  if (const std::string* cref = xml::attribute(node, "cref")) {
    render_cref_link(out, ctx.links, normalize_cref(*cref), label);
  } else if (const std::string* href = xml::attribute(node, "href")) {
    append_href(out, label ? std::string_view(*label) : std::string_view(), *href);
  } else if (const std::string* word = xml::attribute(node, "langword")) {
    append_code_span(out, *word);
  }
}

void render_cref_link(std::string& out, const CrefLinks& links, std::string_view cref, const std::string* label) {
  auto it = links.find(std::string(cref));
  // A reference that is unknown, or known without a location, has nowhere to lead and is shown as
  // code instead of a link.
  if (it == links.end() || !it->second.location) {
    out += '`';
    append_escaped_markdown(out, label ? std::string_view(*label) : cref);
    out += '`';
    return;
  }
  const ResolvedCref& target = it->second;
  std::string args = location_args(*target.location);
  CORVANE_LOG(Debug, kTarget, "goToLocations args: {}", args);
  out += '[';
  append_angle_escaped(out, label ? std::string_view(*label) : std::string_view(target.cref), false);
  out += "](command:corvane.goToLocations?";
  // The JSON holds quotes and brackets, and possibly spaces, that would break the link
  // destination, so it is percent-encoded as a whole.
  append_percent_encoded(out, args);
  out += " \"";
  // The title stands in double quotes, hence the flag that escapes quotes inside the name.
  append_angle_escaped(out, target.full_name, true);
  out += "\")";
}

utils::Result<std::string> render_doc_sections(std::string_view prepared, const CrefLinks& links) {
  std::string wrapped;
  // 11 is the length of "<doc>" (5) plus "</doc>" (6). The wrapper is needed because the prepared
  // text may hold several elements side by side, while XML allows a single root.
  wrapped.reserve(prepared.size() + 11);
  wrapped += "<doc>";
  wrapped += prepared;
  wrapped += "</doc>";
  utils::Result<XmlDocument> doc = xml::parse_xml_document(wrapped);
  if (!doc) return doc.error();
  RenderContext ctx{*doc, links};
  std::string out;
  bool first = true;
  for (const DocSection& section : collect_doc_sections(*doc, doc->root)) {
    // The line break goes before each section except the first, so the output does not begin with
    // an empty line.
    if (!first) out += '\n';
    first = false;
    const SectionInfo& info = kSections[static_cast<std::size_t>(section.kind)];
    if (!info.heading.empty()) {
      out += "#### ";
      out += info.heading;
      out += '\n';
    }
    switch (section.kind) {
      case DocSectionKind::Preliminary:
        out += "> **Note:** \n";
        render_doc_children(out, ctx, section.elements.front());
        break;
      case DocSectionKind::Examples:
        for (std::uint32_t e : section.elements) {
          render_doc_children(out, ctx, e);
          out += '\n';
        }
        break;
      case DocSectionKind::TypeParameters:
      case DocSectionKind::Parameters:
        for (std::uint32_t e : section.elements) {
          const std::string* name = xml::attribute(doc->node(e), "name");
          // An entry without a name is skipped, as there is nothing to head the bullet with;
          // exceptions without a cref are treated likewise.
          if (!name) continue;
          out += "- ";
          append_code_span(out, *name);
          out += ": ";
          render_doc_children(out, ctx, e);
          out += '\n';
        }
        break;
      case DocSectionKind::Exceptions:
        for (std::uint32_t e : section.elements) {
          const std::string* cref = xml::attribute(doc->node(e), "cref");
          if (!cref) continue;
          out += "- ";
          // The null label makes the reference show its own name; the element's content follows as
          // the description.
          render_cref_link(out, links, normalize_cref(*cref), nullptr);
          out += ": ";
          render_doc_children(out, ctx, e);
          out += '\n';
        }
        break;
      case DocSectionKind::SeeAlso:
        for (std::uint32_t e : section.elements) {
          out += "- ";
          render_see_link(out, ctx, e);
          out += '\n';
        }
        break;
      // The remaining kinds are not lists in kSections, so collect_doc_sections has left them
      // exactly one element.
      default: render_doc_children(out, ctx, section.elements.front()); break;
    }
  }
  return out;
}

}  // namespace xmldoc::markdown

// Prepared documentation (XML with rewritten cross-references) rendered as
// the Markdown shown below a hover's code block: fixed-order sections,
// "#### " headings, lists, pipe tables, fenced code and callouts. Links
// come out only for http, https and file URLs and for the server's own
// go-to-locations command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"
#include "xmldoc/doc_links.h"
#include "xmldoc/xml_reader.h"

namespace xmldoc::markdown {

enum class DocSectionKind : std::uint8_t {
  Summary, Preliminary, Remarks, Examples, TypeParameters, Parameters, Returns, Value, Exceptions, ThreadSafety,
  SeeAlso,
};

struct DocSection {
  DocSectionKind kind;
  std::vector<std::uint32_t> elements;  // one for the single kinds, document order for the others
};

struct RenderContext {
  const xml::XmlDocument& doc;
  const CrefLinks& links;
};

utils::Result<std::string> render_doc_sections(std::string_view prepared, const CrefLinks& links);
// In output order.
std::vector<DocSection> collect_doc_sections(const xml::XmlDocument& doc, std::uint32_t root);
void render_doc_children(std::string& out, const RenderContext& ctx, std::uint32_t element);
void render_doc_list(std::string& out, const RenderContext& ctx, std::uint32_t element);
void render_see_link(std::string& out, const RenderContext& ctx, std::uint32_t element);
void render_cref_link(std::string& out, const CrefLinks& links, std::string_view cref,
                      const std::string* label);

void append_escaped_markdown(std::string& out, std::string_view text);
std::string escape_markdown(std::string_view text);
std::string_view note_title(std::string_view type);

}  // namespace xmldoc::markdown

/*
 * Builds a complete HTML page from Markdown notes. The notes are parsed and rendered by cmark-gfm,
 * and the resulting fragment is put where the placeholder stands in a fixed page template. Absent
 * notes give no page, and the fragment enters the template as it is, without further escaping.
 */
#include "update/release_notes.h"

#include <cstdlib>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace update {
namespace {

// UTF-8, CR LF line ends, one placeholder.
constexpr std::string_view kTemplate =
    "<!DOCTYPE html>\r\n"
    "<html lang=\"en\">\r\n"
    "<head>\r\n"
    "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n"
    "    <meta charset=\"UTF-8\">\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
    "    <title>Release Notes</title>\r\n"
    "    <style>\r\n"
    "        :root {\r\n"
    "            --background-color: #fafafa;\r\n"
    "            --text-primary: #323130;\r\n"
    "            --text-secondary: #605e5c;\r\n"
    "            --text-tertiary: #777674;\r\n"
    "            --accent-color: #0078d4;\r\n"
    "            --border-color: #edebe9;\r\n"
    "        }\r\n"
    "\r\n"
    "        body {\r\n"
    "            font-family: 'Segoe UI', 'Helvetica Neue', sans-serif;\r\n"
    "            line-height: 1.5;\r\n"
    "            margin: 0;\r\n"
    "            background-color: var(--background-color);\r\n"
    "            color: var(--text-primary);\r\n"
    "            -webkit-font-smoothing: antialiased;\r\n"
    "        }\r\n"
    "\r\n"
    "        .container {\r\n"
    "            max-width: 900px;\r\n"
    "            margin: 0 auto;\r\n"
    "            padding: 20px 28px;\r\n"
    "            background: white;\r\n"
    "        }\r\n"
    "\r\n"
    "        h1 {\r\n"
    "            font-size: 24px;\r\n"
    "            font-weight: 600;\r\n"
    "            margin: 0 0 20px 0;\r\n"
    "            padding-bottom: 12px;\r\n"
    "            border-bottom: 1px solid var(--border-color);\r\n"
    "            color: var(--text-primary);\r\n"
    "        }\r\n"
    "\r\n"
    "        h2 {\r\n"
    "            font-size: 18px;\r\n"
    "            font-weight: 600;\r\n"
    "            margin: 0 0 8px 0;\r\n"
    "            color: var(--text-primary);\r\n"
    "        }\r\n"
    "\r\n"
    "        h3 {\r\n"
    "            font-size: 15px;\r\n"
    "            font-weight: 600;\r\n"
    "            margin: 8px 0 12px 0;\r\n"
    "            color: var(--text-tertiary);\r\n"
    "        }\r\n"
    "\r\n"
    "        ul {\r\n"
    "            list-style-type: none;\r\n"
    "            padding: 0;\r\n"
    "            margin: 0 0 16px 0;\r\n"
    "        }\r\n"
    "\r\n"
    "        li {\r\n"
    "            position: relative;\r\n"
    "            padding: 4px 0 4px 20px;\r\n"
    "            margin: 2px 0;\r\n"
    "            color: var(--text-secondary);\r\n"
    "            font-size: 14px;\r\n"
    "        }\r\n"
    "\r\n"
    "        li::before {\r\n"
    "            content: \"•\";\r\n"
    "            position: absolute;\r\n"
    "            left: 6px;\r\n"
    "            color: var(--accent-color);\r\n"
    "        }\r\n"
    "\r\n"
    "        @media (max-width: 768px) {\r\n"
    "            .container {\r\n"
    "                padding: 16px;\r\n"
    "            }\r\n"
    "\r\n"
    "            h1 {\r\n"
    "                font-size: 20px;\r\n"
    "            }\r\n"
    "\r\n"
    "            h2 {\r\n"
    "                font-size: 16px;\r\n"
    "            }\r\n"
    "\r\n"
    "            h3 {\r\n"
    "                font-size: 14px;\r\n"
    "            }\r\n"
    "\r\n"
    "            li {\r\n"
    "                font-size: 13px;\r\n"
    "            }\r\n"
    "        }\r\n"
    "\r\n"
    "        ::-webkit-scrollbar {\r\n"
    "            width: 8px;\r\n"
    "        }\r\n"
    "\r\n"
    "        ::-webkit-scrollbar-track {\r\n"
    "            background: transparent;\r\n"
    "        }\r\n"
    "\r\n"
    "        ::-webkit-scrollbar-thumb {\r\n"
    "            background: #c8c6c4;\r\n"
    "            border-radius: 4px;\r\n"
    "        }\r\n"
    "\r\n"
    "        ::-webkit-scrollbar-thumb:hover {\r\n"
    "            background: #a19f9d;\r\n"
    "        }\r\n"
    "    </style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "    <div class=\"container\">\r\n"
    "        {{contents}}\r\n"
    "    </div>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// Must match the spelling in the template exactly; otherwise the search finds nothing and the page
// comes out without the notes.
constexpr std::string_view kPlaceholder = "{{contents}}";

}  // namespace

std::string markdown_to_html(std::string_view markdown) {
  // The extensions can be looked up by name only after registration; repeated calls do no harm, so
  // each rendering may start with this.
  cmark_gfm_core_extensions_ensure_registered();
  // Without this option cmark replaces raw HTML with a comment and empties links with schemes such
  // as "javascript:". The same options go to the parser and the renderer.
  const int options = CMARK_OPT_UNSAFE;
  cmark_parser* parser = cmark_parser_new(options);
  // Extensions must be attached before any text is fed, or tables and strikethrough would be read
  // as ordinary text. A name that is not registered is skipped, and the notes are then parsed
  // without it.
  for (const char* name : {"table", "strikethrough"})
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser, extension);
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  // The extension list still belongs to the parser, so the parser may be freed only after
  // rendering.
  char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
  // Copies the text so that cmark's buffer can be released; a null result becomes an empty string.
  std::string out = html ? html : "";
  // The parser was created with cmark's default allocator, so the rendered buffer must go back to
  // that same allocator and not to delete.
  cmark_get_default_mem_allocator()->free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return out;
}

// Only nullopt means no notes. An empty string still yields a page, with nothing in its container.
std::optional<std::string> render_release_notes_page(const std::optional<std::string>& markdown) {
  if (!markdown) return std::nullopt;
  const std::string html = markdown_to_html(*markdown);
  std::string page;
  // Slightly more than needed: with one placeholder the page is 12 characters shorter than this
  // sum, so the appends below do not reallocate.
  page.reserve(kTemplate.size() + html.size());
  size_t from = 0;
  // The search runs over the template, not over the page being built, so notes that themselves
  // contain "{{contents}}" keep that text and cannot cause a second insertion. After each hit,
  // from moves past the placeholder, which is how it drops out of the page.
  for (size_t at; (at = kTemplate.find(kPlaceholder, from)) != std::string_view::npos; from = at + kPlaceholder.size()) {
    page.append(kTemplate, from, at - from);
    page += html;
  }
  // Adds what follows the last placeholder, here the closing tags.
  page.append(kTemplate, from);
  return page;
}

}  // namespace update

// Hover: the declaration of the symbol at the cursor as a Pascal code block
// and, below a rule, its documentation comment rendered to Markdown, with
// cross-references linked to their declarations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/entries.h"
#include "xmldoc/doc_links.h"

namespace analysis {

// A declaration as the client's location link (its URI and position
// encoding); none when its file has no URI.
using DeclLinker = std::function<std::optional<xmldoc::DocLocationLink>(db::QueryDb&, const DeclLocation&)>;

// The hover of the cursor stored for `file`'s unit with mode Hover; none
// when no symbol with a declaration location stands there. Relative image
// paths of the documentation resolve against the folder of `file`.
std::optional<std::string> hover_text(db::QueryDb& db, types::Project project, types::SourceFile file,
                                      const DeclLinker& link);

// The code block, and for a documented symbol whose comment renders, "---"
// and the Markdown.
std::string render_hover(db::QueryDb& db, const HoverInfo& info, std::string_view base_folder,
                         const DeclLinker& link);

}  // namespace analysis

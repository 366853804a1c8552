/*
 * Produces the hover's Markdown. hover_text runs the cursor request and hands a hover result to
 * render_hover, which writes the declaration and then adds the documentation if it can. Failures
 * reduce the output step by step: a reference that cannot be located gets no link, and a comment
 * that does not render leaves the declaration alone.
 */
#include "analysis/hover.h"

#include "db/database.h"
#include "db/symbols.h"
#include "types/sym.h"
#include "utils/result.h"
#include "xmldoc/markdown.h"
#include "xmldoc/prepare.h"

namespace analysis {

namespace {

// The path without its last component.
std::string_view folder_of(std::string_view path) {
  // Both separators count, so C:\src\Main.pas gives C:\src; a path without any gives an empty
  // folder.
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace

std::string render_hover(db::QueryDb& db, const HoverInfo& info, std::string_view base_folder,
                         const DeclLinker& link) {
  std::string text = "\n```pascal\n";
  text += info.declaration;
  text += "\n```\n";
  if (!info.documentation) return text;
  // The callback holds db and link by reference, so the context must not outlive this call.
  xmldoc::DocContext ctx{db, info.sym, [&db, &link](types::Sym target) -> std::optional<xmldoc::DocLocationLink> {
                           std::optional<DeclLocation> location;
                           try {
                             if (auto found = db::locate_declaration(db, target)) location = found->second;
                           } catch (const sema::KibitzResult&) {
                             // The target's full module is the cursor's unit, whose parse stops at
                             // the cursor again: the records parsed so far hold its declaration.
                             location = db::declaration_in_unit(db, target.containing_unit(db), target);
                           }
                           if (!location) return std::nullopt;
                           return link(db, *location);
                         }};
  xmldoc::PreparedDoc prepared = xmldoc::prepare_doc_xml(ctx, *info.documentation, base_folder);
  utils::Result<std::string> markdown = xmldoc::markdown::render_doc_sections(prepared.text, prepared.links);
  // The text holds just the finished code block at this point, so a failed render needs nothing
  // undone.
  if (!markdown) return text;
  text += "---\n";
  text += *markdown;
  text += '\n';
  return text;
}

std::optional<std::string> hover_text(db::QueryDb& db, types::Project project, types::SourceFile file,
                                      const DeclLinker& link) {
  std::optional<sema::KibitzResult> result = run_kibitz(db, project, file);
  if (!result) return std::nullopt;
  KibitzTarget target = kibitz_target(db, *result);
  // A stop in another mode, or a symbol without a location, holds another alternative and gives no
  // hover.
  const HoverInfo* info = std::get_if<HoverInfo>(&target);
  if (!info) return std::nullopt;
  return render_hover(db, *info, folder_of(db.SourceFile_data(file).view()), link);
}

}  // namespace analysis

/*
 * Answers the document-symbol, merged document-symbol and workspace-symbol requests from the
 * analysis results. The two document handlers share with_outline, which finds the document, takes
 * a database snapshot and turns a cancelled query into a failure; each supplies its own conversion
 * of the outline tree. The plain answer is limited to the requested file and gathers method
 * implementations under headings, whereas the merged one keeps the outline's shape and gives each
 * node its own URI. The workspace search takes its own snapshot and converts a flat list of hits.
 */
#include "server/symbols.h"

#include <algorithm>
#include <atomic>

#include "analysis/symbols.h"
#include "db/database.h"
#include "quern/panic.h"
#include "server/convert.h"
#include "server/documents.h"
#include "server/protocol_kinds.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "utils/log.h"

namespace server {
namespace {

bool starts_before(const DocumentSymbol& a, const DocumentSymbol& b) {
  if (a.range.start.line != b.range.start.line) return a.range.start.line < b.range.start.line;
  return a.range.start.character < b.range.start.character;
}

// A type whose members are qualified by its name when shown at their implementation.
bool is_container_kind(db::SymbolKindCode kind) {
  return kind == 11 || kind == 12 || kind == 13 || kind == 16 || kind == 17;
}

// A path with no URI form is logged and gives nullopt; callers leave that symbol out and do not
// fail the whole request.
std::optional<Url> uri_of(db::QueryDb& db, types::SourceFile file) {
  std::string_view path = file_path_text(db, file);
  std::optional<Url> uri = file_uri_from_path(path);
  if (!uri) CORVANE_LOG(Warn, kSymbolsTarget, "Failed to convert path to URI: {}", path);
  return uri;
}

// The outline of the document, or the request's failure.
template <class Convert>
auto with_outline(Server& server, const DocumentSymbolParams& params, Convert convert_all)
    -> RequestResult<decltype(convert_all(std::declval<db::QueryDb&>(), types::SourceFile{},
                                          std::vector<analysis::OutlineItem>{}))> {
  RequestResult<ProjectFile> found = document_of_request(server, params.text_document.uri);
  if (auto* failure = std::get_if<Failure>(&found)) return *failure;
  const ProjectFile& pf = std::get<ProjectFile>(found);
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    // The conversion runs inside the try as well, because it works on the same snapshot and its
    // lookups can be cancelled just like the outline query.
    return convert_all(snapshot, pf.file, analysis::document_outline(snapshot, pf.project, pf.file));
  } catch (const quern::Cancelled&) {
    // The router answers this failure with -32800, whereas an exception that escaped from here
    // would become -32603.
    return Failure(CanceledError{});
  }
}

}  // namespace

namespace symbols {

// Converts one outline item and, recursively, its children. nullopt means either that the item is
// shown in another file, in which case its children go with it, or that it was moved to
// implementations; the parent adds nothing in both cases. implementations is shared by the whole
// recursion and filled in visiting order, children before their parent, so the caller must sort
// it.
std::optional<DocumentSymbol> to_document_symbol(db::QueryDb& db, const analysis::OutlineItem& item,
                                                 types::SourceFile file, std::vector<DocumentSymbol>& implementations,
                                                 const std::optional<std::string>& container,
                                                 PositionEncoding encoding) {
  const db::DeclLocation& shown = analysis::preferred_range(item);
  if (shown.file != file) return std::nullopt;
  // Needs an enclosing type and a second location. Such an item is named in full because it leaves
  // its parent: Run in TInner, itself in TOuter, becomes TOuter.TInner.Run.
  const bool implementation = container && item.category == 0 && item.second_range.file.value && item.kind < 9;
  DocumentSymbol out;
  out.name = implementation ? *container + "." + item.name.str() : item.name.str();
  if (item.detail) out.detail = item.detail->str();
  out.kind = convert::to_lsp_symbol_kind(item.category, item.kind);
  // Items that are not container types pass the enclosing name on unchanged, so their children are
  // still qualified by the nearest type.
  std::optional<std::string> inner = container;
  if (item.category == 0 && is_container_kind(item.kind)) {
    inner = container ? *container + "." + item.name.str() : item.name.str();
  }
  std::vector<DocumentSymbol> children;
  for (const analysis::OutlineItem& child : item.children) {
    if (auto c = to_document_symbol(db, child, file, implementations, inner, encoding)) children.push_back(std::move(*c));
  }
  // Left unset for a leaf, so absent children and an empty list do not both occur in the answer.
  if (!children.empty()) out.children = std::move(children);
  out.range = convert::to_protocol_range(db, shown.file, shown.range, encoding);
  out.selection_range = convert::to_protocol_range(db, shown.file, shown.selection_range, encoding);
  if (implementation) {
    implementations.push_back(std::move(out));
    return std::nullopt;
  }
  return out;
}

// Puts each run of neighbours with the same container under one heading. Input must be sorted by
// position. Containers TA, TA, TB, TA form the runs [0,2), [2,3) and [3,4), hence three headings:
// TA is not merged across TB, since its range would then cover TB's code.
std::vector<DocumentSymbol> group_implementations(std::vector<DocumentSymbol> implementations) {
  auto container_of = [](const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(0, dot);
  };
  std::vector<DocumentSymbol> headings;
  for (size_t first = 0; first < implementations.size();) {
    // A view into the name of the run's first element. The loop below moves that element away, so
    // the heading's name has to be copied from the view before it.
    const std::string_view part = container_of(implementations[first].name);
    size_t end = first + 1;
    while (end < implementations.size() && container_of(implementations[end].name) == part) ++end;
    DocumentSymbol heading;
    heading.name = std::string(kWordJoiner) + std::string(part);
    // Namespace in the LSP SymbolKind list.
    heading.kind = 3;
    heading.range = Range{implementations[first].range.start, implementations[end - 1].range.end};
    // An empty span at the heading's start, because no text in the source names the group; it
    // still lies inside range, as LSP requires.
    heading.selection_range = Range{implementations[first].range.start, implementations[first].range.start};
    std::vector<DocumentSymbol> children;
    for (size_t i = first; i < end; ++i) {
      DocumentSymbol child = std::move(implementations[i]);
      size_t dot = child.name.rfind('.');
      // The heading already shows the container, so TOuter.TInner.Run is cut back to Run.
      if (dot != std::string::npos) child.name.erase(0, dot + 1);
      children.push_back(std::move(child));
    }
    heading.children = std::move(children);
    headings.push_back(std::move(heading));
    first = end;
  }
  return headings;
}

// Unlike to_document_symbol, this applies no file filter and leaves names unqualified. An item
// whose path has no URI is dropped with its whole subtree.
std::optional<MergedDocumentSymbol> to_merged_document_symbol(db::QueryDb& db, const analysis::OutlineItem& item,
                                                              PositionEncoding encoding) {
  const db::DeclLocation& shown = analysis::preferred_range(item);
  std::optional<Url> uri = uri_of(db, shown.file);
  if (!uri) return std::nullopt;
  MergedDocumentSymbol out;
  out.uri = std::move(*uri);
  out.name = item.name.str();
  if (item.detail) out.detail = item.detail->str();
  out.kind = convert::to_lsp_symbol_kind(item.category, item.kind);
  out.range = convert::to_protocol_range(db, shown.file, shown.range, encoding);
  out.selection_range = convert::to_protocol_range(db, shown.file, shown.selection_range, encoding);
  std::vector<MergedDocumentSymbol> children;
  for (const analysis::OutlineItem& child : item.children) {
    if (auto c = to_merged_document_symbol(db, child, encoding)) children.push_back(std::move(*c));
  }
  if (!children.empty()) out.children = std::move(children);
  return out;
}

RequestResult<std::vector<WorkspaceSymbol>> handle_workspace_symbol(Server& server, WorkspaceSymbolParams params) {
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  // Project 0 means none is active, which gives an empty answer and not an error.
  if (!server.active_project) {
    CORVANE_LOG(Debug, kSymbolsTarget, "No active project");
    return std::vector<WorkspaceSymbol>{};
  }
  std::optional<std::vector<db::UnitSymbol>> hits;
  try {
    std::atomic<bool> cancel{false};
    hits = analysis::workspace_symbols(snapshot, server.active_project, params.query, analysis::kDefaultSymbolLimit,
                                       cancel);
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
  // A search can report cancellation by an empty optional as well as by the exception above; both
  // become the same failure. An empty list of hits is a normal answer.
  if (!hits) return Failure(CanceledError{});
  std::vector<WorkspaceSymbol> out;
  out.reserve(hits->size());
  for (const db::UnitSymbol& hit : *hits) {
    // The declaration: the first of two spans (a method's heading in its type).
    const db::DeclLocation& at = hit.first_location.file.value ? hit.first_location : hit.latest_location;
    std::optional<Url> uri = uri_of(snapshot, at.file);
    if (!uri) continue;
    WorkspaceSymbol s;
    s.name = hit.name.str();
    s.kind = convert::to_lsp_symbol_kind(0, hit.kind);
    if (hit.container) s.container_name = hit.container->str();
    s.location = Location{std::move(*uri), convert::to_protocol_range(snapshot, at.file, at.selection_range,
                                                                      server.position_encoding)};
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace symbols

RequestResult<std::vector<DocumentSymbol>> handle_document_symbol(Server& server, DocumentSymbolParams params) {
  PositionEncoding encoding = server.position_encoding;
  return with_outline(server, params, [&](db::QueryDb& db, types::SourceFile file,
                                          const std::vector<analysis::OutlineItem>& outline) {
    std::vector<DocumentSymbol> main, implementations;
    for (const analysis::OutlineItem& item : outline) {
      if (auto s = symbols::to_document_symbol(db, item, file, implementations, std::nullopt, encoding))
        main.push_back(std::move(*s));
    }
    // group_implementations joins only neighbours, so this sort must come first. The later sort of
    // main then places the headings among the other symbols by where they start.
    std::stable_sort(implementations.begin(), implementations.end(), starts_before);
    for (DocumentSymbol& heading : symbols::group_implementations(std::move(implementations)))
      main.push_back(std::move(heading));
    std::stable_sort(main.begin(), main.end(), starts_before);
    return main;
  });
}

RequestResult<std::vector<MergedDocumentSymbol>> handle_merged_document_symbol(Server& server,
                                                                               DocumentSymbolParams params) {
  PositionEncoding encoding = server.position_encoding;
  return with_outline(server, params,
                      [&](db::QueryDb& db, types::SourceFile, const std::vector<analysis::OutlineItem>& outline) {
                        // The outline's own order is kept: positions from different files cannot
                        // be compared, so there is no sort here.
                        std::vector<MergedDocumentSymbol> merged;
                        for (const analysis::OutlineItem& item : outline) {
                          if (auto s = symbols::to_merged_document_symbol(db, item, encoding))
                            merged.push_back(std::move(*s));
                        }
                        return merged;
                      });
}

}  // namespace server

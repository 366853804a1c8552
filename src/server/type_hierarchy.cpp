/*
 * Answers the three type-hierarchy requests by turning analysis entries into protocol items.
 * Prepare resolves the cursor to an entry and stores an encoded symbol reference in the item's
 * data. The client sends that item back, and the supertype and subtype handlers decode the
 * reference against a new snapshot, so nothing is remembered between requests. An item that yields
 * no symbol gives an empty list rather than an error, while a cancelled query in those two
 * handlers becomes a cancelled-request failure.
 */
#include "server/type_hierarchy.h"

#include "analysis/hierarchy.h"
#include "db/database.h"
#include "quern/panic.h"
#include "server/convert.h"
#include "server/cursor_road.h"
#include "server/protocol_kinds.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "utils/log.h"

namespace server {

namespace convert {

std::optional<TypeHierarchyItem> to_type_hierarchy_item(db::QueryDb& db, const analysis::KibitzItem& entry,
                                                        PositionEncoding encoding) {
  const db::DeclLocation& at = entry.location;
  std::string_view path = file_path_text(db, at.file);
  std::optional<Url> uri = file_uri_from_path(path);
  if (!uri) {
    CORVANE_LOG(Warn, kTypeHierarchyTarget, "Failed to convert path to URI: {}", path);
    return std::nullopt;
  }
  TypeHierarchyItem item;
  item.name = entry.name.str();
  item.kind = to_lsp_symbol_kind(0, entry.kind);
  if (!entry.detail.empty()) item.detail = entry.detail;
  item.uri = std::move(*uri);
  item.range = to_protocol_range(db, at.file, at.range, encoding);
  item.selection_range = to_protocol_range(db, at.file, at.selection_range, encoding);
  // An entry without a unit gets no data, so a later supertypes or subtypes request on its item
  // finds no symbol and answers with an empty list.
  if (entry.unit) item.data = Json(encode_symbol_ref(entry.unit, entry.key, db));
  return item;
}

}  // namespace convert

namespace type_hierarchy {

namespace {

// Entries whose file has no URI are left out, so the result can be shorter than the input; the
// order is kept.
Items to_items(db::QueryDb& db, const std::vector<analysis::KibitzItem>& entries, PositionEncoding encoding) {
  Items out;
  out.reserve(entries.size());
  for (const analysis::KibitzItem& entry : entries)
    if (std::optional<TypeHierarchyItem> item = convert::to_type_hierarchy_item(db, entry, encoding))
      out.push_back(std::move(*item));
  return out;
}

// The symbol the item's data names; none for anything else (logged when the
// text does not decode; a unit the package no longer resolves is not).
std::optional<convert::SymbolRef> item_symbol(db::QueryDb& db, const TypeHierarchyItem& item) {
  // The data comes back from the client, so its type is tested first: `get_ref` throws on a JSON
  // value that is not a string.
  if (!item.data || !item.data->is_string()) return std::nullopt;
  const std::string& text = item.data->get_ref<const std::string&>();
  std::optional<convert::SymbolRef> ref = convert::decode_symbol_ref(db, text);
  if (!ref) {
    CORVANE_LOG(Error, kTypeHierarchyTarget, "Failed to decode symbol key: '{}'", text);
    return std::nullopt;
  }
  // Callers use `ref->unit` without testing it, so a reference without a unit must not leave this
  // function.
  if (!ref->unit) return std::nullopt;
  return ref;
}

}  // namespace

RequestResult<Items> handle_prepare_type_hierarchy(Server& server, TextDocumentPositionParams params) {
  return cursor_road(server, params, db::KibitzMode::TypeHierarchy, Items{},
                     [&](db::DatabaseSnapshot& snapshot, const ProjectPosition& at) -> RequestResult<Items> {
                       std::optional<analysis::KibitzItem> entry =
                           analysis::prepare_type_hierarchy(snapshot, at.project, at.file);
                       if (!entry) return Items{};
                       return to_items(snapshot, {*entry}, server.position_encoding);
                     });
}

RequestResult<Items> handle_supertypes(Server& server, TypeHierarchyItemParams params) {
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    // Decoding uses the same snapshot as the queries below, and sits inside the try so that a
    // cancellation raised here is caught too.
    std::optional<convert::SymbolRef> ref = item_symbol(snapshot, params.item);
    if (!ref) return Items{};
    // Supertypes come from the declaration itself: another package's analysis
    // is asked only when the named one cannot find the symbol again.
    types::UnitInfo unit = ref->unit;
    if (!analysis::lookup_sym_by_key(snapshot, unit, ref->key))
      unit = analysis::search_scope(snapshot, server.active_project, unit, ref->key).unit;
    return to_items(snapshot, analysis::supertype_entries(snapshot, unit, ref->key), server.position_encoding);
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
}

RequestResult<Items> handle_subtypes(Server& server, TypeHierarchyItemParams params) {
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    std::optional<convert::SymbolRef> ref = item_symbol(snapshot, params.item);
    if (!ref) return Items{};
    // Unlike for supertypes, the scope is always computed, because a subtype can be declared away
    // from the symbol's own unit; the search takes both the scope's unit and its package.
    const analysis::SearchScope scope = analysis::search_scope(snapshot, server.active_project, ref->unit, ref->key);
    return to_items(snapshot, analysis::subtype_entries(snapshot, scope.unit, ref->key, scope.package),
                    server.position_encoding);
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
}

}  // namespace type_hierarchy
}  // namespace server

// The bodies of the type-hierarchy requests: prepare finds the symbol at a
// position through the cursor road; supertypes and subtypes find it again
// from the item's "data" string (the symbol reference text) and answer one
// level up or down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "server/position_encoding.h"
#include "server/position_requests.h"

namespace server {

struct TypeHierarchyItem {
  std::string name;
  uint32_t kind = 0;  // LSP SymbolKind
  std::optional<std::string> detail;
  Url uri;
  Range range;
  Range selection_range;
  std::optional<Json> data;
};

struct TypeHierarchyItemParams {
  TypeHierarchyItem item;
  std::optional<ProgressToken> work_done_token;
  std::optional<ProgressToken> partial_result_token;
};

constexpr auto json_record(const TypeHierarchyItem*) {
  using I = TypeHierarchyItem;
  return json::record("struct TypeHierarchyItem", json::field("name", &I::name), json::field("kind", &I::kind),
                      json::field("detail", &I::detail), json::field("uri", &I::uri),
                      json::field("range", &I::range), json::field("selectionRange", &I::selection_range),
                      json::field("data", &I::data));
}
constexpr auto json_record(const TypeHierarchyItemParams*) {
  using P = TypeHierarchyItemParams;
  return json::record("struct TypeHierarchyItemParams", json::field("item", &P::item),
                      json::field("workDoneToken", &P::work_done_token),
                      json::field("partialResultToken", &P::partial_result_token));
}

inline constexpr std::string_view kTypeHierarchyTarget = "tessit_server::server::type_hierarchy";

namespace convert {

// The item of an entry; none when its file's path has no "file" URI.
std::optional<TypeHierarchyItem> to_type_hierarchy_item(db::QueryDb& db, const analysis::KibitzItem& entry,
                                                        PositionEncoding encoding);

}  // namespace convert

namespace type_hierarchy {

using Items = std::vector<TypeHierarchyItem>;

RequestResult<Items> handle_prepare_type_hierarchy(Server& server, TextDocumentPositionParams params);
RequestResult<Items> handle_supertypes(Server& server, TypeHierarchyItemParams params);
RequestResult<Items> handle_subtypes(Server& server, TypeHierarchyItemParams params);

}  // namespace type_hierarchy
}  // namespace server

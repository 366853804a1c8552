// Language-feature answers as protocol records: declarations as location
// links, paths as "file" URIs, and the symbol reference text, the one
// textual name of a symbol that crosses requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "server/position_encoding.h"
#include "server/position_requests.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace server {

// The file's path text.
std::string_view file_path_text(db::QueryDb& db, types::SourceFile file);

// The project of the open group with that name (ASCII case ignored), 0 when none.
types::Project project_by_name(db::QueryDb& db, std::string_view name);

namespace convert {

// A declaration's ranges (lines and byte characters) in the client's encoding.
Range to_protocol_range(db::QueryDb& db, types::SourceFile file, const db::LineRange& range,
                        PositionEncoding encoding);

// One link per declaration, in order; a declaration whose path has no
// "file" URI is left out.
std::vector<LocationLink> to_location_links(db::QueryDb& db, const std::vector<analysis::DeclLocation>& declarations,
                                            PositionEncoding encoding);

// P ":" U "|" K: the package's name and the unit's name with "%", ":" and
// "|" escaped as "%25", "%3A" and "%7C", then the key's text.
std::string encode_symbol_ref(types::UnitInfo unit, types::SymKey key, db::QueryDb& db);

struct SymbolRef {
  types::UnitInfo unit;
  types::SymKey key;
};
// None for a text without ":" or "|", or a package no project names.
std::optional<SymbolRef> decode_symbol_ref(db::QueryDb& db, std::string_view text);

}  // namespace convert
}  // namespace server

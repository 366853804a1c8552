// A declaration's place as a documentation link: byte ranges under "file://"
// and the path, enough for the hover tests to check where a link points.
#pragma once

#include <optional>
#include <string>

#include "db/database.h"
#include "db/symbols.h"
#include "xmldoc/doc_links.h"

namespace analysis::test {

inline std::optional<xmldoc::DocLocationLink> link_bytes(db::QueryDb& db, const db::DeclLocation& location) {
  auto range = [](const db::LineRange& r) {
    return xmldoc::DocRange{{r.start_line, r.start_character}, {r.end_line, r.end_character}};
  };
  return xmldoc::DocLocationLink{std::nullopt, "file://" + std::string(db.SourceFile_data(location.file).view()),
                                 range(location.range), range(location.selection_range)};
}

}  // namespace analysis::test

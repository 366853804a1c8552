/*
 * Turns the code-insight cursor and its mode into text for logs, with the mode name nested in the
 * cursor's text.
 */
#include "db/kibitz.h"

#include <fmt/format.h>

namespace db {

std::string kibitz_mode_name(KibitzMode mode) {
  static constexpr const char* kNames[] = {"Hover",         "Definition", "TypeDefinition", "Implementation",
                                           "TypeHierarchy", "Completion", "Signature",      "None"};
  // The mode's value indexes the table, so its order must follow the enum; 7 gives None and 8
  // gives KibitzMode(8).
  if (std::size_t(mode) < std::size(kNames)) return kNames[std::size_t(mode)];
  return fmt::format("KibitzMode({})", unsigned(mode));
}

std::string kibitz_debug(const std::optional<Kibitz>& cursor) {
  if (!cursor) return "None";
  return fmt::format(
      "Some(Kibitz {{ mode: {}, unit: UnitInfo({}), pos: FileOffset {{ file: SourceFile({}), offset: {} }} }})",
      kibitz_mode_name(cursor->mode), cursor->unit.value, cursor->pos.file.value, cursor->pos.offset);
}

}  // namespace db

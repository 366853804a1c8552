#include "db/kibitz.h"

#include <fmt/format.h>

namespace db {

std::string kibitz_mode_name(KibitzMode mode) {
  switch (mode) {
#define CORVANE_KIBITZ_MODE(name, value) \
  case KibitzMode::name: return #name;
    CORVANE_KIBITZ_MODES(CORVANE_KIBITZ_MODE)
#undef CORVANE_KIBITZ_MODE
  }
  if (mode == kNoKibitzMode) return "None";
  return fmt::format("KibitzMode({})", unsigned(mode));
}

std::string kibitz_debug(const std::optional<Kibitz>& cursor) {
  if (!cursor) return "None";
  return fmt::format(
      "Some(Kibitz {{ mode: {}, unit: UnitInfo({}), pos: FileOffset {{ file: SourceFile({}), offset: {} }} }})",
      kibitz_mode_name(cursor->mode), cursor->unit.value, cursor->pos.file.value, cursor->pos.offset);
}

}  // namespace db

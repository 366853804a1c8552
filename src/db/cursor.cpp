// The code-insight cursor and the parse mode of each unit.
#include <algorithm>

#include "db/ingredients.h"
#include "quern/panic.h"
#include "utils/log.h"

namespace db {

void Database::set_kibitz(std::optional<Kibitz> cursor) {
  CORVANE_LOG(Debug, "tessit_db::database", "set_kibitz {}", kibitz_debug(cursor));
  auto write = [&](Kibitz value) {
    auto [tables, runtime] = storage_.get_mut();
    tables.KibitzCursor.set(runtime, value);
  };
  const Kibitz old = kibitz_;
  kibitz_.mode = kNoKibitzMode;
  // The unit left behind computes its mode without a cursor again.
  if (old.mode != kNoKibitzMode) write(kibitz_);
  kibitz_ = cursor.value_or(Kibitz{});
  if (kibitz_.mode != kNoKibitzMode) write(kibitz_);
}

Kibitz QueryDb::kibitz_cursor() {
  const Kibitz* cursor = read_singleton(t().KibitzCursor);
  return cursor ? *cursor : Kibitz{};
}

namespace queries {

// Every unit reads the cursor; a unit it does not name gets an equal value
// back, which keeps its revision, so only the cursor's unit changes mode.
ParseMode unit_parse_mode::execute(QueryDb& db, types::UnitInfo info) {
  const types::UnitInfoData& data = db.UnitInfo_data(info);
  if (data.file.kind != types::UnitFileKind::Source) quern::panic("Expect source unit kind.");
  const Kibitz cursor = db.kibitz_cursor();
  if (cursor.mode != kNoKibitzMode && cursor.unit == info)
    return ParseMode{ParseMode::Kibitz{cursor.mode, cursor.pos}};
  const std::vector<types::SourceFile>& open = db.OpenFiles().files;
  bool is_open = std::find(open.begin(), open.end(), data.file.file) != open.end();
  return ParseMode{ParseMode::Normal{is_open, true, db.default_parse_flag()}};
}

}  // namespace queries

}  // namespace db

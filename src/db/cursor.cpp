// The code-insight cursor and the parse mode of each unit.
#include <algorithm>

#include <fmt/format.h>

#include "db/database.h"
#include "quern/panic.h"
#include "utils/log.h"

namespace db {

void Database::set_kibitz(std::optional<Kibitz> cursor) {
  CORVANE_LOG(Debug, "tessit_db::database", "set_kibitz {}", kibitz_debug(cursor));
  Kibitz old = kibitz_;
  kibitz_.mode = kNoKibitzMode;
  // The unit left behind computes its mode again, so it follows OpenFiles as before.
  if (old.mode != kNoKibitzMode) unset<queries::unit_parse_mode>(old.unit);
  kibitz_ = cursor.value_or(Kibitz{});
  if (kibitz_.mode != kNoKibitzMode)
    set<queries::unit_parse_mode>(kibitz_.unit, ParseMode{ParseMode::Kibitz{kibitz_.mode, kibitz_.pos}});
}

namespace queries {

ParseMode unit_parse_mode::execute(Database& db, types::UnitInfo info) {
  const types::UnitInfoData& data = db.UnitInfo_data(info);
  if (data.file.kind != types::UnitFileKind::Source) quern::panic("Expect source unit kind.");
  const std::vector<types::SourceFile>& open = db.OpenFiles().files;
  bool is_open = std::find(open.begin(), open.end(), data.file.file) != open.end();
  return ParseMode{ParseMode::Normal{is_open, true, db.default_parse_flag()}};
}

}  // namespace queries

}  // namespace db

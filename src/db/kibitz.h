// The code-insight cursor (`Kibitz`: which unit's parse stops where, and why)
// and a unit's `ParseMode`, the value of the query `unit_parse_mode` that the
// cursor overrides for the unit it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sema/kibitz.h"
#include "source/positions.h"
#include "types/ids.h"

namespace parser {
struct ParseCursor;
}

namespace db {

// Why the cursor is set: the parser's own modes.
using sema::KibitzMode;
// The mode byte of an absent cursor.
inline constexpr KibitzMode kNoKibitzMode = KibitzMode::None;

// "Hover" .. "Signature"; "None" for 7, "KibitzMode(n)" beyond.
std::string kibitz_mode_name(KibitzMode mode);

struct Kibitz {
  types::UnitInfo unit;  // the unit whose parse stops at the cursor
  source::FileOffset pos;
  KibitzMode mode = kNoKibitzMode;
  friend bool operator==(const Kibitz&, const Kibitz&) = default;
};

// For logs: "Some(Kibitz { mode: Definition, unit: UnitInfo(3), pos: ... })" or "None".
std::string kibitz_debug(const std::optional<Kibitz>& cursor);

struct ParseMode {
  struct Normal {
    bool build_tree = false;         // keep a syntax tree (the file is open)
    bool checkpoint_bodies = true;   // always true as this system writes it
    bool default_parse_flag = true;  // the database's flag
    friend bool operator==(const Normal&, const Normal&) = default;
  };
  struct Kibitz {
    KibitzMode mode = KibitzMode::Hover;
    source::FileOffset pos;
    friend bool operator==(const Kibitz&, const Kibitz&) = default;
  };
  std::variant<Normal, Kibitz> value;

  const Normal* normal() const { return std::get_if<Normal>(&value); }
  const Kibitz* kibitz() const { return std::get_if<Kibitz>(&value); }
  friend bool operator==(const ParseMode&, const ParseMode&) = default;
};

// The parser's cursor of a parse without code insight: a tree when the mode
// keeps one, statement blocks skimmed, and names looked up in the used units
// and System too, so that an $IF expression takes the compiler's branch. The
// database's unit parses and the probe's plain parses both build it here.
parser::ParseCursor plain_parse_cursor(const ParseMode::Normal& mode);

}  // namespace db

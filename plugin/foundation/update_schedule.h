#pragma once
// The reminder schedule of the update checks: which version the user last
// postponed, how often since the last reset, and until when an automatic
// check keeps it quiet. Kept in "UpdateSchedule.ini", its date-times as
// local-time texts.
#include <string>
#include <string_view>

#include "foundation/utils.h"

namespace halvik {

// The local date and time now.
TDateTime LocalNow();

// "YYYY-MM-DDTHH:MM:SS"; empty for 0.
std::string ScheduleDateTimeToText(TDateTime value);
// Read by character position alone (the separators are not checked); 0 when
// the text is empty, a piece is not a decimal number or the date or time is
// invalid.
TDateTime ScheduleTextToDateTime(std::string_view text);

struct TUpdateSchedule {
  static constexpr int kMaxRemindCount = 3;

  // When the schedule was last reset or postponed; kept, decides nothing.
  TDateTime LastCheckTime = 0;
  // The earliest time a postponed version may show again; 0: at once.
  TDateTime NextCheckTime = 0;
  std::string LastRemindedVersion;
  // Postponements since the last reset, 0 to 3.
  int RemindCount = 0;

  // True for a version other than the postponed one (compared exactly), or
  // once now reached NextCheckTime.
  bool ShouldRemind(std::string_view version, TDateTime now) const;
  // Postpones version by 3, 7 or 10 days for the 1st, 2nd and 3rd
  // postponement since the last reset, whichever versions they were.
  void RemindLater(std::string_view version, TDateTime now);
  void Reset(TDateTime now);

  // A missing file or key leaves the defaults.
  void LoadFromFile(const std::string& fileName);
  // Creates the file's folder first; raises EFCreateError when the file
  // cannot be written.
  void SaveToFile(const std::string& fileName) const;

  friend bool operator==(const TUpdateSchedule&, const TUpdateSchedule&) = default;
};

}  // namespace halvik

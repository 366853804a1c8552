/*
 * Decides when a postponed version may be announced again and keeps that state in one INI section.
 * Times are day counts held in a double; encode and decode translate them to calendar parts, and
 * the text functions build on those two for storage. Zero stands for "no time" throughout:
 * unreadable text becomes 0, and a NextCheckTime of 0 ends the quiet period at once. Callers pass
 * the current time in, so the schedule itself never reads the clock.
 */
#include "foundation/update_schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/ini_file.h"

namespace halvik {

namespace {

namespace chr = std::chrono;

constexpr std::string_view kSection = "UpdateSchedule";
constexpr int64_t kMsPerDay = 86400000;
// Indexed by RemindCount after it was raised, so entry 0 is only a filler.
constexpr int kRemindDays[TUpdateSchedule::kMaxRemindCount + 1] = {0, 3, 7, 10};

// Day 0 of the count: 1.5 is noon on 31 December 1899.
constexpr chr::sys_days kDateTimeEpoch = chr::sys_days{chr::year{1899} / 12 / 30};

struct TDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second;
};

std::optional<TDateTime> encode(const TDateTimeParts& p, int milliseconds = 0) {
  chr::year_month_day date{chr::year{p.Year}, chr::month{static_cast<unsigned>(p.Month)},
                           chr::day{static_cast<unsigned>(p.Day)}};
  // ok() rejects days the month lacks, such as 30 February.
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Day < 1 || !date.ok()) return std::nullopt;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59)
    return std::nullopt;
  double days = static_cast<double>((chr::sys_days{date} - kDateTimeEpoch).count());
  double time = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second + milliseconds / 1000.0) / 86400.0;
  // Before the epoch the fraction still counts forward from midnight.
  return days < 0 ? days - time : days + time;
}

// The sign belongs to the day alone: -1.25 splits into day -1 and 0.25, which is 06:00 on 29
// December 1899.
TDateTimeParts decode(TDateTime value) {
  double whole = std::trunc(value);
  // Rounding to milliseconds first keeps a time stored a hair below a full second from losing that
  // second in the division below.
  auto ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
  auto days = static_cast<int64_t>(whole);
  if (ms >= kMsPerDay) {  // rounding reached the next midnight
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  chr::year_month_day date{kDateTimeEpoch + chr::days{days}};
  // Milliseconds are cut off here, so a time that had some comes back slightly earlier after
  // saving and loading.
  int64_t seconds = ms / 1000;
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(seconds / 3600),
          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

// The decimal number at 1-based position from, of count characters.
std::optional<int> piece(std::string_view text, size_t from, size_t count) {
  // Checked before substr, which would throw for a start beyond the end.
  if (text.size() < from - 1 + count) return std::nullopt;
  int value = 0;
  for (char c : text.substr(from - 1, count)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

TDateTime read_date_time(const TMemIniFile& ini, std::string_view key) {
  return ScheduleTextToDateTime(ini.ReadString(kSection, key, ""));
}

}  // namespace

TDateTime LocalNow() {
  auto now = chr::system_clock::now();
  std::time_t t = chr::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = chr::duration_cast<chr::milliseconds>(now.time_since_epoch()).count() % 1000;
  // std::tm counts years from 1900 and months from 0, and has no milliseconds, so these are passed
  // separately.
  return encode({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 // A leap second reads as the last second of its minute.
                 local.tm_sec > 59 ? 59 : local.tm_sec},
                static_cast<int>(ms))
      .value_or(0);
}

// The zero padding matters: ScheduleTextToDateTime finds each number by its fixed position.
std::string ScheduleDateTimeToText(TDateTime value) {
  if (value == 0) return {};
  TDateTimeParts p = decode(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return text;
}

TDateTime ScheduleTextToDateTime(std::string_view text) {
  // The text needs at least 19 characters; anything after them is ignored.
  auto year = piece(text, 1, 4), month = piece(text, 6, 2), day = piece(text, 9, 2);
  auto hour = piece(text, 12, 2), minute = piece(text, 15, 2), second = piece(text, 18, 2);
  if (!year || !month || !day || !hour || !minute || !second) return 0;
  return encode({*year, *month, *day, *hour, *minute, *second}).value_or(0);
}

bool TUpdateSchedule::ShouldRemind(std::string_view version, TDateTime now) const {
  // The time counts only for the postponed version, and the exact moment of NextCheckTime already
  // ends the wait.
  return version != LastRemindedVersion || now >= NextCheckTime;
}

// Only one version is remembered, so postponing another makes the earlier one due again.
void TUpdateSchedule::RemindLater(std::string_view version, TDateTime now) {
  LastRemindedVersion = std::string(version);
  // Clamped below as well: a count read from an edited file may be negative.
  RemindCount = std::clamp(RemindCount + 1, 1, kMaxRemindCount);
  // The raised count picks the delay: a count of 0 becomes 1 and adds 3 days, while 3 stays 3 and
  // adds 10.
  NextCheckTime = now + kRemindDays[RemindCount];
  LastCheckTime = now;
}

void TUpdateSchedule::Reset(TDateTime now) {
  LastCheckTime = now;
  // The next postponement starts again at 3 days.
  RemindCount = 0;
  NextCheckTime = 0;
  LastRemindedVersion.clear();
}

void TUpdateSchedule::LoadFromFile(const std::string& fileName) {
  TMemIniFile ini(fileName);
  LastCheckTime = read_date_time(ini, "LastCheckTime");
  NextCheckTime = read_date_time(ini, "NextCheckTime");
  LastRemindedVersion = ini.ReadString(kSection, "LastRemindedVersion", "");
  RemindCount = ini.ReadInteger(kSection, "RemindCount", 0);
}

void TUpdateSchedule::SaveToFile(const std::string& fileName) const {
  // With an error code create_directories does not throw on a file system error, so a folder that
  // could not be made shows only when the file is written.
  std::error_code ec;
  auto folder = std::filesystem::path(fileName).parent_path();
  // A bare file name has no parent path, hence no folder to create.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  TMemIniFile ini(fileName);
  ini.WriteString(kSection, "LastCheckTime", ScheduleDateTimeToText(LastCheckTime));
  ini.WriteString(kSection, "NextCheckTime", ScheduleDateTimeToText(NextCheckTime));
  ini.WriteString(kSection, "LastRemindedVersion", LastRemindedVersion);
  ini.WriteInteger(kSection, "RemindCount", RemindCount);
  ini.UpdateFile();
}

}  // namespace halvik

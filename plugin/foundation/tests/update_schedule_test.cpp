/*
 * Checks how schedule dates are read from and written as text, how far apart reminders are spaced,
 * and how a schedule survives a trip through its file. A date is a double counted in days, so the
 * tests add plain numbers of days to one fixed Monday. Values that passed through text are
 * compared with a small tolerance. The file tests work in a folder of their own under the
 * temporary directory and remove it when they finish.
 */
#include "foundation/update_schedule.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "slurp.h"

namespace halvik {
namespace {

// 2025-03-10T08:30:00 as a date-time: days since 1899-12-30 plus the time.
constexpr TDateTime kMonday = 45726.0 + (8 * 60 + 30) / 1440.0;

// The process id in the name keeps test processes that run at the same time out of each other's
// files.
std::filesystem::path temp_dir() {
  return std::filesystem::temp_directory_path() / ("corvane-schedule-" + std::to_string(::getpid()));
}

using testing::slurp;

TEST(ScheduleDateTime, TextsReadByPositionAlone) {
  struct Case {
    std::string_view text;
    std::string expected;  // written back; empty: read as 0
  };
  const Case cases[] = {
      {"2025-03-10T08:30:00", "2025-03-10T08:30:00"},
      // Other separators, digits in their places.
      {"2025/03/10 08.30.00", "2025-03-10T08:30:00"},
      {"2025x03x10x08x30x00 and more", "2025-03-10T08:30:00"},
      {"2024-02-29T23:59:59", "2024-02-29T23:59:59"},
      // A letter where a digit stands.
      {"2025-O3-10T08:30:00", ""},
      {"2025-03-10T08:3a:00", ""},
      {"2025-03-10T08:30:0", ""},  // too short
      {"", ""},
      // Invalid dates and times.
      {"2025-02-29T00:00:00", ""},
      {"2025-13-01T00:00:00", ""},
      {"2025-00-01T00:00:00", ""},
      {"2025-03-10T24:00:00", ""},
      {"2025-03-10T08:60:00", ""},
      {"0000-01-01T00:00:00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    TDateTime value = ScheduleTextToDateTime(c.text);
    if (c.expected.empty()) {
      // Zero is the value for no date; an unreadable text gives it instead of an exception.
      EXPECT_EQ(value, 0);
    } else {
      EXPECT_NE(value, 0);
      // Writing back uses the standard separators whatever the input had, so the odd spellings
      // above all come out alike.
      EXPECT_EQ(ScheduleDateTimeToText(value), c.expected);
    }
  }
  // The tolerance of 1e-9 days is about 0.09 milliseconds.
  EXPECT_NEAR(ScheduleTextToDateTime("2025-03-10T08:30:00"), kMonday, 1e-9);
  EXPECT_EQ(ScheduleDateTimeToText(0), "");
  // One and a half days after midnight of 1899-12-30 is noon on the 31st.
  EXPECT_EQ(ScheduleDateTimeToText(1.5), "1899-12-31T12:00:00");
  // Half a millisecond before midnight rounds into the next day.
  EXPECT_EQ(ScheduleDateTimeToText(45726.0 - 0.4 / 86400000.0), "2025-03-10T00:00:00");
}

// Compares the date alone, taken independently through the C library, since the time of day moves
// on between the two reads.
TEST(ScheduleDateTime, LocalNowIsTodayInLocalTime) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  std::string now = ScheduleDateTimeToText(LocalNow());
  // Around midnight the two reads may fall on two days.
  if (local.tm_hour == 23 && local.tm_min == 59) GTEST_SKIP() << "too close to midnight";
  EXPECT_EQ(now.substr(0, 10), day);
}

TEST(UpdateSchedule, PostponementsWaitThreeSevenThenTenDays) {
  TUpdateSchedule s;
  struct Step {
    std::string_view version;
    int count;
    int days;
  };
  // Another version goes on counting; the 4th and 5th keep the count at 3.
  const Step steps[] = {{"2.0", 1, 3},  {"2.0", 2, 7},  {"2.1", 3, 10},
                        {"2.1", 3, 10}, {"2.1", 3, 10}, {"2.2", 3, 10}};
  // The clock advances a quarter of a day per step, so the due time must be measured from the
  // moment of the call. The third step is made at kMonday + 0.5 and falls due at kMonday + 10.5.
  TDateTime now = kMonday;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.version) + " #" + std::to_string(step.count));
    s.RemindLater(step.version, now);
    EXPECT_EQ(s.LastRemindedVersion, step.version);
    EXPECT_EQ(s.RemindCount, step.count);
    EXPECT_DOUBLE_EQ(s.NextCheckTime, now + step.days);
    EXPECT_DOUBLE_EQ(s.LastCheckTime, now);
    now += 0.25;
  }
  // A count read from an edited file is brought into range.
  s.RemindCount = -7;
  s.RemindLater("2.1", now);
  // The count of -7 ends as 1, the first postponement, with its three days.
  EXPECT_EQ(s.RemindCount, 1);
  EXPECT_DOUBLE_EQ(s.NextCheckTime, now + 3);
}

TEST(UpdateSchedule, ShouldRemindAnotherVersionAtOnceAndThePostponedOneWhenDue) {
  TUpdateSchedule s;
  EXPECT_TRUE(s.ShouldRemind("2.0", kMonday));  // nothing postponed
  s.RemindLater("2.0", kMonday);
  EXPECT_FALSE(s.ShouldRemind("2.0", kMonday + 2));
  EXPECT_FALSE(s.ShouldRemind("2.0", kMonday + 2.999));
  // The due moment itself already counts as due, while 2.999 days do not.
  EXPECT_TRUE(s.ShouldRemind("2.0", kMonday + 3));
  EXPECT_TRUE(s.ShouldRemind("2.1", kMonday + 1));
  // The comparison is exact.
  EXPECT_TRUE(s.ShouldRemind("2.0 ", kMonday + 1));

  s.Reset(kMonday + 1);
  // A reset keeps just the time of the check and drops the due time, the version and the count.
  EXPECT_EQ(s, (TUpdateSchedule{kMonday + 1, 0, "", 0}));
  EXPECT_TRUE(s.ShouldRemind("2.0", kMonday + 1));
  s.RemindLater("2.0", kMonday + 1);
  // After the reset the counting starts again at the first step and does not go on to 2.
  EXPECT_EQ(s.RemindCount, 1);
}

TEST(UpdateSchedule, SavesTheFourKeysAndReadsThemBack) {
  // Removes what an aborted run under the same process id may have left, so that saving really has
  // to create the folders.
  std::filesystem::remove_all(temp_dir());
  // The folder does not exist yet.
  std::string file = (temp_dir() / "a" / "b" / "UpdateSchedule.ini").string();
  TUpdateSchedule s;
  s.Reset(kMonday);
  s.RemindLater("2.1.0.0", kMonday);
  s.SaveToFile(file);
  // Pins the exact bytes: the order of the keys, plain line feeds and no blank line at the end.
  EXPECT_EQ(slurp(file),
            "[UpdateSchedule]\nLastCheckTime=2025-03-10T08:30:00\nNextCheckTime=2025-03-13T08:30:00\n"
            "LastRemindedVersion=2.1.0.0\nRemindCount=1\n");
  TUpdateSchedule back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.LastRemindedVersion, "2.1.0.0");
  EXPECT_EQ(back.RemindCount, 1);
  EXPECT_NEAR(back.NextCheckTime, kMonday + 3, 1e-9);
  EXPECT_NEAR(back.LastCheckTime, kMonday, 1e-9);

  // A reset writes its zero dates as empty texts.
  back.Reset(0);
  back.SaveToFile(file);
  EXPECT_EQ(slurp(file), "[UpdateSchedule]\nLastCheckTime=\nNextCheckTime=\nLastRemindedVersion=\nRemindCount=0\n");
  std::filesystem::remove_all(temp_dir());
}

TEST(UpdateSchedule, ReadsOddSeparatorsAndLeavesUnreadableValuesAtTheirDefaults) {
  std::filesystem::create_directories(temp_dir());
  std::string file = (temp_dir() / "odd.ini").string();
  // The first date has a letter O in place of a zero; the second has odd separators but digits in
  // the right places. The unnamed stream closes at the end of the statement, so the text is on
  // disk before it is loaded.
  std::ofstream(file) << "[UpdateSchedule]\nLastCheckTime=2025-03-1OT08:30:00\nNextCheckTime=2025.03.13 08-30-00\n"
                         "RemindCount=two\n";
  TUpdateSchedule s;
  // The file has no such key, so loading must replace this old value with the default and not
  // leave it standing.
  s.LastRemindedVersion = "kept?";
  s.LoadFromFile(file);
  EXPECT_EQ(s.LastCheckTime, 0);
  EXPECT_NEAR(s.NextCheckTime, kMonday + 3, 1e-9);
  EXPECT_EQ(s.LastRemindedVersion, "");
  EXPECT_EQ(s.RemindCount, 0);

  TUpdateSchedule missing;
  missing.LoadFromFile((temp_dir() / "none.ini").string());
  // A file that does not exist is no error and gives the same values as a new schedule.
  EXPECT_EQ(missing, TUpdateSchedule{});
  std::filesystem::remove_all(temp_dir());
}

}  // namespace
}  // namespace halvik

/*
 * Tests the log macros and the panic functions. A log event reaches the sink given to set_sink if
 * its level and target pass, and its arguments are evaluated only then. A panic runs the installed
 * hook with a report, then throws utils::Panic carrying the bare message. Sink and hook are
 * global, so a test that installs one removes it before its locals go away.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "utils/log.h"
#include "utils/panic.h"
#include "utils/panic_testing.h"

namespace {

struct RecordingSink : utils::log::Sink {
  utils::log::Level level = utils::log::Level::Info;
  std::mutex mu;
  std::vector<utils::log::Event> events;
  // Lower levels are more severe: with Info as the limit, Warn passes and Debug does not.
  bool enabled(utils::log::Level l, std::string_view target) const override {
    return l <= level && !target.starts_with("tessit_quern");
  }
  void write(const utils::log::Event& e) override {
    std::lock_guard lock(mu);
    events.push_back(e);
  }
};

int g_evaluations = 0;
int counted() { return ++g_evaluations; }

TEST(Log, FilteredEventsAreNotFormatted) {
  RecordingSink sink;
  utils::log::set_sink(&sink, sink.level);
  CORVANE_LOG(Debug, "tessit_db::parse", "value {}", counted());
  CORVANE_LOG(Info, "tessit_quern::cycle", "value {}", counted());
  CORVANE_LOG(Info, "tessit_db::parse", "value {}", counted());
  CORVANE_LOG_FIELDS(Warn, "corvane", "with fields", {utils::log::field("n", 42)});
  utils::log::set_sink(nullptr, sink.level);
  CORVANE_LOG(Error, "corvane", "dropped {}", counted());

  // Of the four calls with counted(), the first fails on its level, the second on its target, and
  // the last finds no sink.
  EXPECT_EQ(g_evaluations, 1);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].message, "value 1");
  EXPECT_EQ(sink.events[1].level, utils::log::Level::Warn);
  ASSERT_EQ(sink.events[1].fields.size(), 1u);
  EXPECT_EQ(sink.events[1].fields[0].name, "n");
  EXPECT_EQ(sink.events[1].fields[0].value, "42");
}

// recording_hook captures nothing, so it finds the test's vector through this pointer, which must
// be set before the hook can run.
std::vector<std::string>* g_hooked = nullptr;
void recording_hook(std::string_view d) { g_hooked->emplace_back(d); }

TEST(Panic, RunsHookThenUnwindsWithFixedText) {
  std::vector<std::string> hooked;
  g_hooked = &hooked;
  utils::set_panic_hook(&recording_hook);
  try {
    utils::panic("finish_node called without start_node");
    FAIL() << "panic returned";
  } catch (const utils::Panic& p) {
    EXPECT_EQ(p.message, "finish_node called without start_node");
  }
  {
    // With reporting off the panic still throws but skips the hook, so hooked stays at one entry.
    utils::PanicReportingOff off;
    EXPECT_THROW(utils::panic("quiet"), utils::Panic);
  }
  utils::set_panic_hook(nullptr);
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_NE(hooked[0].find("finish_node called without start_node"), std::string::npos);
  EXPECT_NE(hooked[0].find("log_panic_test.cpp"), std::string::npos);
}

TEST(Panic, ExpectPanicComparesTheWholeText) {
  EXPECT_PANIC(utils::panic("Checkpoint has not been defused"), "Checkpoint has not been defused");
}

TEST(PanicDeathTest, UncaughtPanicReportsItsTextOnStderr) {
  // The handler prints nothing itself, so the text matched on stderr must have been written by the
  // panic before the catch.
  EXPECT_DEATH(
      {
        try {
          utils::panic("Checkpoint has not been defused");
        } catch (const utils::Panic&) {
          std::abort();  // an uncaught Panic ends the process the same way
        }
      },
      "Checkpoint has not been defused");
}

}  // namespace

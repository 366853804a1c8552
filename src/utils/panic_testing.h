// Test helper: EXPECT_PANIC(statement, "fixed text") passes when the statement
// stops with exactly that panic message. For gtest files only.
#pragma once

#include <gtest/gtest.h>

#include "utils/panic.h"

// The guard sits inside the try block, so unwinding restores reporting before the handler runs.
// The text is compared with the message, not with the description that carries the source
// location. Both checks are non-fatal, so the test goes on after a failure, and exceptions of
// other types pass through.
#define EXPECT_PANIC(statement, text)                                         \
  do {                                                                        \
    bool panicked_ = false;                                                   \
    try {                                                                     \
      ::utils::PanicReportingOff quiet_;                                      \
      statement;                                                              \
    } catch (const ::utils::Panic& p_) {                                      \
      panicked_ = true;                                                       \
      EXPECT_EQ(p_.message, text);                                            \
    }                                                                         \
    EXPECT_TRUE(panicked_) << "expected a panic: " << (text);                 \
  } while (0)

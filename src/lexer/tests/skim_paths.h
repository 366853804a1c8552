// Runs a check with every skim path the CPU has, for the skim tests of the
// lexer and of the parser.
#pragma once

#include <gtest/gtest.h>

#include "lexer/lexer.h"

namespace lexer::testing {

// Each path is chosen for the whole process while `check` runs; the widest
// again afterwards.
template <class Check>
void on_every_skim_path(Check check) {
  struct Restore {
    SkimPath widest = detail::skim_path();
    ~Restore() { detail::set_skim_path(widest); }
  } restore;
  for (SkimPath path : {SkimPath::Bytes, SkimPath::Sse2, SkimPath::Avx2, SkimPath::Avx512}) {
    if (!detail::set_skim_path(path)) continue;
    SCOPED_TRACE(::testing::Message() << "skim path " << int(path));
    check();
  }
}

}  // namespace lexer::testing

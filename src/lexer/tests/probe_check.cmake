# Runs `pasprobe lex` on a fixture and compares its output with the expected
# listing; with EXPECT_RC set, checks only the exit status.
#   -DPROBE=... -DARGS="lex;--mode;3;file" [-DEXPECTED=file] [-DEXPECT_RC=2]
execute_process(COMMAND ${PROBE} ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(DEFINED EXPECT_RC)
  if(NOT rc EQUAL EXPECT_RC)
    message(FATAL_ERROR "pasprobe ${ARGS}: exit status ${rc}, expected ${EXPECT_RC}\n${err}")
  endif()
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pasprobe ${ARGS}: exit status ${rc}\n${err}")
endif()
file(READ ${EXPECTED} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "pasprobe ${ARGS}: output differs from ${EXPECTED}\n--- got:\n${out}")
endif()

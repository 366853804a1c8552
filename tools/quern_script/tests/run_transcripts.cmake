# Runs quern_script on every tests/*.in and compares its output and exit code
# with the .out file next to it (whose first line is "exit N").
file(GLOB inputs "${DIR}/*.in")
foreach(input IN LISTS inputs)
  string(REGEX REPLACE "\\.in$" ".out" expected_file "${input}")
  execute_process(COMMAND "${TOOL}" INPUT_FILE "${input}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  file(READ "${expected_file}" expected)
  set(got "exit ${rc}\n${out}")
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${input}: output differs\n--- expected\n${expected}--- got\n${got}")
  endif()
endforeach()

# Helpers that keep each module's CMakeLists to a few lines.

set(CORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(CORVANE_WERROR)
  list(APPEND CORVANE_WARNINGS -Werror)
endif()

# lld links the many test executables in a fraction of ld's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CORVANE_HAVE_LLD)
if(CORVANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Sanitizer and fuzz builds are for finding faults, not for speed: -O1 keeps
# their stacks readable and their compile time down.
if(NOT CORVANE_SANITIZE STREQUAL "" OR CORVANE_FUZZ)
  add_compile_options(-O1)
endif()
# Test code (and the probe's own) is compiled for compile speed; the code
# under test keeps the build's optimisation. Under the sanitizers, whose
# instrumentation makes optimising slow, -O0 halves its compile time. A
# CORVANE_TEST_OPT given in the cache (CI's plain build: -O0) overrides both.
if(CORVANE_TEST_OPT STREQUAL "")
  if(NOT CORVANE_SANITIZE STREQUAL "" OR CORVANE_FUZZ)
    set(CORVANE_TEST_OPT -O0)
  else()
    set(CORVANE_TEST_OPT -Og)
  endif()
endif()
if(CORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(CORVANE_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
elseif(NOT CORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZE must be empty, address or thread")
endif()
if(CORVANE_FUZZ)
  # Libraries get coverage instrumentation; fuzz targets link the fuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# CORVANE_UNITY_BATCH=N compiles each library N files to a unit, fewer and
# larger units that parse the shared headers once: quicker from a cold cache,
# slower to rebuild after one edit. The default, 4, halves the libraries' cold
# build; CI takes 16; 0 compiles file by file. Either way, names at file scope
# must differ between the files of one module.
function(corvane_unity target)
  if(CORVANE_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
    # gcc takes an included .cpp for a header and warns of its classes that
    # use file-local types.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# corvane_compile_alone(file ...): files of the current folder that take
# longer than a whole unit of ordinary ones (most instantiate many codecs or
# every query's operations). Under small batches they stay units of their
# own, so that no unit keeps a parallel build waiting; from 8 files to a unit
# (CI, where only the sum counts) they join the others.
function(corvane_compile_alone)
  if(CORVANE_UNITY_BATCH GREATER 0 AND CORVANE_UNITY_BATCH LESS 8)
    set_source_files_properties(${ARGN} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# corvane_module(NAME [SOURCES a.cpp ...] [DEPS lib ...])
# A static library named after the module; sources default to every .cpp in
# the module folder. Headers are included as "module/header.h" from src/.
function(corvane_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  corvane_unity(${name})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  corvane_module_tests(${name})
endfunction()

# corvane_plugin(NAME [SOURCES a.cpp ...] [DEPS lib ...])
# A folder of plugin/ as the static library plugin_NAME, its tests as
# plugin_NAME_tests (label plugin_NAME). Headers are included as
# "NAME/header.h" from plugin/.
function(corvane_plugin name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(plugin_${name} STATIC ${M_SOURCES})
  target_include_directories(plugin_${name} PUBLIC "${PROJECT_SOURCE_DIR}/plugin")
  target_compile_options(plugin_${name} PRIVATE ${CORVANE_WARNINGS})
  corvane_unity(plugin_${name})
  target_link_libraries(plugin_${name} PUBLIC ${M_DEPS})
  corvane_module_tests(plugin_${name})
endfunction()

# Tests of a module: every .cpp under tests/ becomes one executable,
# <module>_tests, run through CTest. The files are compiled three to a unit
# (a unity build; CORVANE_UNITY_BATCH files from 8 up), so names at
# file scope must differ between the test files of one module, anonymous
# namespaces included. Tests that take more than a few seconds belong to a
# suite whose name ends in "Slow" (e.g. TEST(LexerRandomSlow, ...); a script
# test's name ends in "_Slow"); the sanitizer pass of CI leaves them out.
function(corvane_module_tests name)
  if(NOT CORVANE_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name}_tests ${test_sources})
  target_compile_options(${name}_tests PRIVATE ${CORVANE_WARNINGS} ${CORVANE_TEST_OPT})
  set(batch 3)
  if(CORVANE_UNITY_BATCH GREATER 7)
    set(batch ${CORVANE_UNITY_BATCH})
  endif()
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  target_link_libraries(${name}_tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    CORVANE_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    CORVANE_CORPUS_DIR="${CORVANE_CORPUS_DIR}"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CORVANE_TEST_SHARDS GREATER 0)
    # One process per shard of the cases (gtest's own sharding) instead of
    # one per case: starting a process is most of a small case's cost, above
    # all under the sanitizers. GTEST_FILTER in the environment of ctest
    # narrows every shard alike.
    math(EXPR last "${CORVANE_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_tests/shard${i} COMMAND ${name}_tests)
      set(env GTEST_TOTAL_SHARDS=${CORVANE_TEST_SHARDS} GTEST_SHARD_INDEX=${i} ${CORVANE_TEST_ENVIRONMENT})
      set_tests_properties(${name}_tests/shard${i} PROPERTIES LABELS ${name} ENVIRONMENT "${env}")
    endforeach()
  else()
    set(env)
    if(CORVANE_TEST_ENVIRONMENT)
      set(env ENVIRONMENT "${CORVANE_TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${name} ${env})
  endif()
endfunction()

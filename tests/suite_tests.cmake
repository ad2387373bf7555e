# Read by ctest (TEST_INCLUDE_FILES) for one test program: one test per
# GoogleTest suite of the program (`PROGRAM.Suite`, run with
# --gtest_filter=Suite.*), so that ctest runs the suites side by side, each
# with its own time limit. The suites are listed by the program itself
# (--gtest_list_tests) once per build of it, into LIST_FILE. Set before:
# PROGRAM (its path), NAME, LIST_FILE, SKIP_SUITES (suites that only run as
# another test's child or with an e2e script's PipeWire session),
# SERIAL_SUITES (suites that run alone), and the tests' ENVIRONMENT, LABELS
# and TIMEOUT.
if(NOT EXISTS "${PROGRAM}")
  add_test(${NAME}_NOT_BUILT ${NAME}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR NOT "${LIST_FILE}" IS_NEWER_THAN "${PROGRAM}")
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listed RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(WARNING "${PROGRAM} --gtest_list_tests: ${status}")
    add_test(${NAME}_NOT_LISTED ${NAME}_NOT_LISTED)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  set(suites "")
  foreach(line IN LISTS lines)
    # A suite's line: "Suite." (a typed one with "  # TypeParam = ..." after).
    if(line MATCHES "^([^ #]+)\\.")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_ITEM suites ${SKIP_SUITES})
  file(WRITE "${LIST_FILE}" "set(suites \"${suites}\")\n")
endif()
include("${LIST_FILE}")
foreach(suite IN LISTS suites)
  add_test(${NAME}.${suite} "${PROGRAM}" --gtest_filter=${suite}.*)
  set_tests_properties(${NAME}.${suite} PROPERTIES ENVIRONMENT "${ENVIRONMENT}" LABELS "${LABELS}"
    TIMEOUT ${TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  list(FIND SERIAL_SUITES "${suite}" serial) # (ctest's scripts have no IN_LIST)
  if(serial GREATER -1)
    set_tests_properties(${NAME}.${suite} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

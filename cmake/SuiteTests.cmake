# One ctest test per test suite of a test program, named "FOLDER/SUITE": a process per case costs
# more than most cases (several times more under AddressSanitizer). The program's own main
# (tests/support/testmain.cpp) keeps the per-case time limit and reports a run whose every case
# skipped as a skip; gtest's output in ctest's log still names each failed or skipped case.
#
# xpsdrv_suite_tests(TARGET FOLDER CASE_TIMEOUT) in a CMakeLists.txt: lists the program's suites
# after each build of it (as gtest_discover_tests does for cases).
# cmake -D ... -P SuiteTests.cmake: the listing step itself.

set(XPSDRV_SKIP_EXIT_CODE 77)

function(xpsdrv_suite_tests target folder case_timeout)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "FOLDER=${folder}"
      -D "CASE_TIMEOUT=${case_timeout}" -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "CTEST_FILE=${ctest_file}" -P "${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
    OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  # "Suite." (a typed suite adds "  # TypeParam = ..."), then its cases indented by two spaces.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
      set(enabled_${suite} 0)
    elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
      if(NOT suite MATCHES "^(.*/)?DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    set(name "${FOLDER}/${suite}")
    # ctest's limit only catches what the per-case limit cannot (start-up and exit of the program).
    math(EXPR timeout "${CASE_TIMEOUT} * (${cases_${suite}} + 1)")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
      " --xpsdrv_case_timeout=${CASE_TIMEOUT} --xpsdrv_skip_exit_code=${XPSDRV_SKIP_EXIT_CODE})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
      " TIMEOUT ${timeout} SKIP_RETURN_CODE ${XPSDRV_SKIP_EXIT_CODE}")
    if(enabled_${suite} EQUAL 0)
      string(APPEND script " DISABLED TRUE")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
endif()

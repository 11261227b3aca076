# Run by CTest as it reads the tests of a directory: adds one test per GoogleTest suite of a
# test program, so that a suite's cases share one process. A sanitizer build spends about a
# second of CPU starting a test program; one process per case spent more on starting than on
# testing.
#
# Set by the file nw_add_test generates (NW_TEST_SETTINGS): NW_TEST_NAME, NW_TEST_PROGRAM,
# NW_TEST_LAUNCHER (the command the program runs under), NW_TEST_DIR (where it runs),
# NW_TEST_LIST (where its suites are kept between runs), NW_TEST_TIMEOUT (per suite) and
# NW_TEST_CONFIG_ROOT, NW_TEST_LAB_ROOT (the folders under which each suite gets its own
# configuration and lab folder, named after it: suites of one program run at the same time).
if(NOT EXISTS "${NW_TEST_PROGRAM}")
  # Unbuilt: a test that fails and says so, rather than no test at all.
  add_test("${NW_TEST_NAME}_NOT_BUILT" "${NW_TEST_PROGRAM}")
  return()
endif()

set(launcher "")
foreach(part IN LISTS NW_TEST_LAUNCHER)
  string(APPEND launcher " [==[${part}]==]")
endforeach()

if(NOT EXISTS "${NW_TEST_LIST}" OR "${NW_TEST_PROGRAM}" IS_NEWER_THAN "${NW_TEST_LIST}"
   OR "${NW_TEST_SETTINGS}" IS_NEWER_THAN "${NW_TEST_LIST}")
  execute_process(
    COMMAND ${NW_TEST_LAUNCHER} "NODEWARDEN_CONFIG=${NW_TEST_CONFIG_ROOT}"
            "NODEWARDEN_LAB=${NW_TEST_LAB_ROOT}" "${NW_TEST_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the tests of ${NW_TEST_PROGRAM} (${result}):\n${listing}${errors}")
  endif()
  # Suites stand at the start of a line as "Suite." (with a "# TypeParam" remark for typed
  # suites); their cases follow indented.
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # A typed or parameterised suite's name holds a slash; its folder is one level all the same.
      string(REPLACE "/" "_" folder "${suite}")
      string(APPEND script
             "add_test([==[${suite}]==]${launcher} "
             "[==[NODEWARDEN_CONFIG=${NW_TEST_CONFIG_ROOT}/${folder}]==] "
             "[==[NODEWARDEN_LAB=${NW_TEST_LAB_ROOT}/${folder}]==] [==[${NW_TEST_PROGRAM}]==] "
             "[==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY "
             "[==[${NW_TEST_DIR}]==] TIMEOUT ${NW_TEST_TIMEOUT})\n")
    endif()
  endforeach()
  if(script STREQUAL "")
    message(FATAL_ERROR "${NW_TEST_PROGRAM} lists no tests:\n${listing}")
  endif()
  file(WRITE "${NW_TEST_LIST}" "${script}")
endif()
include("${NW_TEST_LIST}")

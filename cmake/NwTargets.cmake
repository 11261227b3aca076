# One place for what every target of the suite shares: language level, warnings, sanitizers,
# precompiled Qt headers and test registration. Declare targets only through these wrappers.

find_program(NW_CCACHE ccache)
if(NW_CCACHE)
  # Precompiled headers and ccache need these relaxations to hit the cache at all.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${NW_CCACHE})
endif()

set(NW_PCH_CORE <QtCore/QByteArray> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
    <QtCore/QHash> <QtCore/QObject> <QtCore/QCoreApplication> <memory> <string> <vector>
    <functional> <mutex>)
set(NW_PCH_WIDGETS ${NW_PCH_CORE} <QtWidgets/QWidget> <QtWidgets/QDialog>
    <QtWidgets/QApplication>)
# Every test reads GoogleTest, and many read its mocks and Qt's test library: read once here.
set(NW_PCH_TESTS ${NW_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest>)
# The test programs' own sources leave out two of the undefined-behaviour checks, null and
# alignment, which cost a quarter of their compile time (GoogleTest's macros and the tests' own
# templates are dense with both): a null dereference in a test stops it under AddressSanitizer
# all the same, and the code under test, compiled in its own targets, keeps every check.
set(NW_TEST_SANITIZE_TRIM)
if(NW_SANITIZE AND NOT NW_FUZZ)
  set(NW_TEST_SANITIZE_TRIM -fno-sanitize=alignment,null)
endif()
# Qt's test library names each target's own folders in two macros that only QFINDTESTDATA uses
# (no test here does); undefined, they no longer stand between the tests and one shared header.
set(NW_TEST_UNDEFINES -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# The linker: mold where it is installed (scripts/bootstrap installs it): the test programs link
# the static libraries with the sanitizers' runtime, some 7 s each with the default linker and
# under one with mold, and the links come last in a build, one after another on a small machine.
find_program(NW_MOLD mold)
if(NW_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold NW_LINKER_MOLD)
endif()

function(_nw_common target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(NW_LINKER_MOLD)
    target_link_options(${target} PRIVATE -fuse-ld=mold)
  endif()
  if(NW_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(NW_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                           -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(NW_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
                             QT_NO_CAST_FROM_BYTEARRAY)
endfunction()

# One precompiled header serves every core target, one every widgets target and one every test:
# a header per target cost a compile and some 160 MB each. GCC takes a precompiled header only
# from a compile with the same code-generation flags and the macros it reads defined alike, so
# the owners go through _nw_common and link Qt as their users do (-fPIC comes with Qt
# everywhere); -Winvalid-pch with -Werror turns a header that went stale for some target into a
# build error. kind: core, widgets or tests.
function(_nw_pch_owner owner kind)
  set(source ${CMAKE_BINARY_DIR}/nw_pch/${owner}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Compiles the shared precompiled header; no code of its own.\n")
  endif()
  add_library(${owner} OBJECT ${source})
  set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(kind STREQUAL "tests")
    target_link_libraries(${owner} PRIVATE Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
    target_compile_options(${owner} PRIVATE ${NW_TEST_UNDEFINES} ${NW_TEST_SANITIZE_TRIM})
    target_precompile_headers(${owner} PRIVATE ${NW_PCH_TESTS})
  elseif(kind STREQUAL "widgets")
    target_link_libraries(${owner} PRIVATE Qt6::Widgets)
    target_precompile_headers(${owner} PRIVATE ${NW_PCH_WIDGETS})
  else()
    target_link_libraries(${owner} PRIVATE Qt6::Core)
    target_precompile_headers(${owner} PRIVATE ${NW_PCH_CORE})
  endif()
  _nw_common(${owner})
endfunction()

# kind: TRUE or "widgets" for a widgets target, "tests" for a test program, else core.
function(_nw_pch target kind)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  if(kind STREQUAL "tests")
    set(owner nw_pch_tests)
  elseif(kind)
    set(owner nw_pch_widgets)
    set(kind widgets)
  else()
    set(owner nw_pch_core)
    set(kind core)
  endif()
  if(NOT TARGET ${owner})
    _nw_pch_owner(${owner} ${kind})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# Qt's meta-object compiler runs for a target only where one of its sources, or the header of
# the same name beside a source, declares a meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE); most
# test programs declare none, and a step of moc with its generated file to compile per target
# was a good share of a clean build. Decided when CMake runs (scripts/test runs it every time):
# after adding the first Q_OBJECT to a target, run CMake again.
function(_nw_automoc target)
  set(needed OFF)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(stem ${path} NAME_WLE)
    get_filename_component(dir ${path} DIRECTORY)
    foreach(file IN ITEMS ${path} ${dir}/${stem}.h ${dir}/${stem}.hpp)
      if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
        file(STRINGS ${file} found REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
        if(found)
          set(needed ON)
          break()
        endif()
      endif()
    endforeach()
    if(needed)
      break()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needed})
endfunction()

# What the wrapper knows of a target for the layering checks: its kind (core, widgets, test,
# fuzz) and its sources as paths in the tree. Generated sources are no one's layering concern.
function(_nw_register target kind)
  set(sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} NORMALIZE generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_tree)
    if(in_tree AND NOT generated)
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
      list(APPEND sources ${path})
    endif()
  endforeach()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder)
    string(APPEND folder "/")
  endif()
  set_target_properties(${target} PROPERTIES NW_KIND ${kind} NW_FOLDER "${folder}"
                        NW_TREE_SOURCES "${sources}")
  set_property(GLOBAL APPEND PROPERTY NW_TARGETS ${target})
endfunction()

# Answers in ${out} the chain "a -> b -> Qt6::Widgets" by which item reaches Qt Widgets, Qt Gui
# or a widgets target through its links, or nothing. Targets found clean are remembered.
function(_nw_widgets_chain item out)
  set(${out} "" PARENT_SCOPE)
  if(item MATCHES "^Qt6?::(Widgets|Gui)$")
    set(${out} ${item} PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${item})
    return()
  endif()
  get_target_property(aliased ${item} ALIASED_TARGET)
  if(aliased)
    set(item ${aliased})
  endif()
  get_property(clean GLOBAL PROPERTY NW_CLEAN_TARGETS)
  if(item IN_LIST clean)
    return()
  endif()
  get_target_property(kind ${item} NW_KIND)
  if(kind STREQUAL "widgets" OR kind STREQUAL "test")
    set(${out} "${item} (a ${kind} target)" PARENT_SCOPE)
    return()
  endif()
  get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
  get_target_property(imported ${item} IMPORTED)
  get_target_property(type ${item} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${item} LINK_LIBRARIES)
  endif()
  # Mark before descending, so that a cycle of static libraries ends.
  set_property(GLOBAL APPEND PROPERTY NW_CLEAN_TARGETS ${item})
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(link ${CMAKE_MATCH_1})
    endif()
    _nw_widgets_chain("${link}" chain)
    if(chain)
      get_property(clean GLOBAL PROPERTY NW_CLEAN_TARGETS)
      list(REMOVE_ITEM clean ${item})
      set_property(GLOBAL PROPERTY NW_CLEAN_TARGETS ${clean})
      set(${out} "${item} -> ${chain}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Runs once every folder is read: refuses a core target that reaches a display through its links,
# and writes the manifest the layering test reads (kind, target, folder, sources; tab-separated).
function(_nw_finish)
  get_property(targets GLOBAL PROPERTY NW_TARGETS)
  set(manifest "")
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} NW_KIND)
    get_target_property(folder ${target} NW_FOLDER)
    get_target_property(sources ${target} NW_TREE_SOURCES)
    if(kind STREQUAL "core")
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        _nw_widgets_chain("${link}" chain)
        if(chain)
          message(FATAL_ERROR
            "${folder}CMakeLists.txt: ${target} links ${chain}, but a core target may not "
            "link Qt Widgets, Qt Gui or a widgets target. Declare it WIDGETS, or move what "
            "needs a display into a widgets library.")
        endif()
      endforeach()
    endif()
    string(APPEND manifest "${kind}\t${target}\t${folder}\t${sources}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/targets.tsv CONTENT "${manifest}" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _nw_finish)

function(_nw_kind out widgets)
  if(widgets)
    set(${out} widgets PARENT_SCOPE)
  else()
    set(${out} core PARENT_SCOPE)
  endif()
endfunction()

# nw_add_library(name [WIDGETS] SOURCES ... [LINKS ...])
# A core library links Qt Core at most; WIDGETS marks the separate library of controls.
function(nw_add_library name)
  cmake_parse_arguments(A "WIDGETS" "" "SOURCES;LINKS" ${ARGN})
  _nw_kind(kind "${A_WIDGETS}")
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  _nw_automoc(${name} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS})
  _nw_common(${name})
  _nw_pch(${name} "${A_WIDGETS}")
  _nw_register(${name} ${kind} ${A_SOURCES})
endfunction()

# nw_add_executable(name [WIDGETS] SOURCES ... [LINKS ...])
function(nw_add_executable name)
  cmake_parse_arguments(A "WIDGETS" "" "SOURCES;LINKS" ${ARGN})
  _nw_kind(kind "${A_WIDGETS}")
  add_executable(${name} ${A_SOURCES})
  _nw_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  _nw_common(${name})
  _nw_pch(${name} "${A_WIDGETS}")
  _nw_register(${name} ${kind} ${A_SOURCES})
endfunction()

# nw_add_plugin(name SOURCES ... [LINKS ...]): a tool-page plug-in, a shared library "<name>.tpx"
# in the console's plug-in folder ("tools" beside kord). The plug-in carries its own copy of the
# static libraries it links, kept to itself: their symbols are not exported, so that the host's
# copy and the plug-in's never take each other's place.
set(NW_TOOLS_DIR ${CMAKE_BINARY_DIR}/console/tools)
function(nw_add_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".tpx"
                                           LIBRARY_OUTPUT_DIRECTORY ${NW_TOOLS_DIR})
  _nw_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  _nw_common(${name})
  _nw_pch(${name} TRUE)
  _nw_register(${name} widgets ${A_SOURCES})
endfunction()

# nw_add_test(name [DISPLAY] SOURCES ... [LINKS ...]): a GoogleTest program run by CTest on the
# offscreen platform, with its own configuration and lab folders so that no test touches the
# user's. DISPLAY: the program runs whole as one test on a real X display under xvfb-run, where
# that is installed (pictures of windows as a desktop shows them); elsewhere offscreen.
find_program(NW_XVFB_RUN xvfb-run)
# The tests' temporary folders, their lab worlds above all, on a memory file system where one
# with room is at hand: the lab syncs every commit to disk, and waiting for the disk was a good
# part of the suite's time. One folder per build tree, which scripts/test empties before a run
# and each test program makes when it is missing.
set(NW_TEST_TMPDIR "${CMAKE_BINARY_DIR}/test-tmp")
if(IS_DIRECTORY /dev/shm)
  execute_process(COMMAND df -Pk /dev/shm OUTPUT_VARIABLE shm_df ERROR_QUIET RESULT_VARIABLE shm_rc)
  if(shm_rc EQUAL 0 AND shm_df MATCHES "\n[^ ]+ +[0-9]+ +[0-9]+ +([0-9]+)")
    if(CMAKE_MATCH_1 GREATER 2000000)
      string(MD5 build_hash "${CMAKE_BINARY_DIR}")
      set(NW_TEST_TMPDIR "/dev/shm/nodewarden-tests-${build_hash}")
    endif()
  endif()
endif()
function(nw_add_test name)
  cmake_parse_arguments(A "DISPLAY" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _nw_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} nw_testmain Qt6::Test)
  _nw_common(${name})
  target_compile_options(${name} PRIVATE ${NW_TEST_UNDEFINES} ${NW_TEST_SANITIZE_TRIM})
  _nw_pch(${name} tests)
  _nw_register(${name} test ${A_SOURCES})
  # Each suite runs in a process of its own at the same time as the program's other suites, so
  # it has configuration and lab folders of its own (NwTestSuites.cmake adds the suite's name to
  # these); pictures of every program land in one folder, each file written whole or not at all.
  set(config_root "${CMAKE_BINARY_DIR}/test-config/${name}")
  set(lab_root "${CMAKE_BINARY_DIR}/test-lab/${name}")
  set(env
      "QT_QPA_PLATFORM=offscreen"
      "NW_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
      "TMPDIR=${NW_TEST_TMPDIR}"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  if(A_DISPLAY AND NW_XVFB_RUN)
    list(TRANSFORM env REPLACE "^QT_QPA_PLATFORM=.*" "QT_QPA_PLATFORM=xcb")
    # The X keyboard library hands strndup names that are not terminated within the length;
    # the strict check of string arguments reports that as an overflow inside the library.
    list(TRANSFORM env REPLACE ":strict_string_checks=1" "")
    add_test(NAME ${name}
             COMMAND ${NW_XVFB_RUN} -a ${CMAKE_COMMAND} -E env ${env}
                     "NODEWARDEN_CONFIG=${config_root}" "NODEWARDEN_LAB=${lab_root}"
                     $<TARGET_FILE:${name}>)
    # A whole program of pictures, each taken again at 200% in a process of its own, on a
    # machine the other suites keep busy: the journeys take some 300 s on a quiet machine and
    # twice that on a loaded one.
    set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
    return()
  endif()
  # One CTest test per suite (see NwTestSuites.cmake), found when CTest runs; the environment
  # rides on the launcher, as `cmake -E env`.
  set(settings "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_settings.cmake")
  file(GENERATE OUTPUT "${settings}" CONTENT "\
set(NW_TEST_NAME [==[${name}]==])
set(NW_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(NW_TEST_LAUNCHER [==[${CMAKE_COMMAND};-E;env;${env}]==])
set(NW_TEST_CONFIG_ROOT [==[${config_root}]==])
set(NW_TEST_LAB_ROOT [==[${lab_root}]==])
set(NW_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(NW_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(NW_TEST_SETTINGS [==[${settings}]==])
set(NW_TEST_TIMEOUT 600)
include([==[${PROJECT_SOURCE_DIR}/cmake/NwTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${settings}")
endfunction()

# The fuzz build (-DNW_FUZZ=ON, clang): every target instrumented for libFuzzer, and these.
# nw_add_fuzzer(name [WIDGETS] SOURCES ... [LINKS ...]): a libFuzzer program, built by the
# target nw_fuzzers and registered with CTest as one test that runs it once over each of its seed
# inputs (fuzz/corpus/<name>/), so that a target that stops building or trips over a seed
# fails the suite; one without seeds is run from the empty input for a fixed count of inputs
# from a fixed seed. Fuzz it as ./fuzz/<name> -max_total_time=60 (README).
if(NW_FUZZ)
  add_custom_target(nw_fuzzers)
  # A plug-in links the sanitizers' and libFuzzer's hooks, which clang keeps in the static
  # runtime of the program that loads it (kord here), so they stay unresolved in the plug-in.
  function(_nw_fuzz_finish)
    get_property(targets GLOBAL PROPERTY NW_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "MODULE_LIBRARY")
        set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -Wl,-z,undefs)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _nw_fuzz_finish)
endif()
function(nw_add_fuzzer name)
  cmake_parse_arguments(A "WIDGETS" "" "SOURCES;LINKS" ${ARGN})
  # Every target fuzzes with the sanitizer settings of fuzz/SanitizerOptions.cpp.
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/SanitizerOptions.cpp)
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  # Compiled as every target of the fuzz build (_nw_common), so that it takes the shared
  # precompiled header; libFuzzer's main comes at the link.
  _nw_common(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  _nw_pch(${name} "${A_WIDGETS}")
  _nw_register(${name} fuzz ${A_SOURCES})
  add_dependencies(nw_fuzzers ${name})
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(IS_DIRECTORY ${seeds})
    set(inputs -runs=0 ${seeds})
  else()
    set(inputs -runs=2000 -seed=1)
  endif()
  # Crash inputs land in the build folder, never among the seeds.
  add_test(NAME ${name} COMMAND ${name} -timeout=60 -rss_limit_mb=2048
                                -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${inputs}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A run this short keeps the stacks of allocations and frees for its reports.
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz
                       ENVIRONMENT "ASAN_OPTIONS=malloc_context_size=30")
endfunction()

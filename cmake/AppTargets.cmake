# Precompiled headers: the standard library, the JSON library and, for test
# programs, GoogleTest and GoogleMock are parsed once per target instead of
# once per source file. Every source still includes what it uses, so a build
# with APP_PCH=OFF must pass too.
option(APP_PCH "Precompile the heavy headers every target includes" ON)
set(APP_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <unordered_map> <vector>
  <nlohmann/json.hpp>)
set(APP_PCH_TEST_HEADERS ${APP_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# app_precompile(<target> [TESTS]): the shared header set for one target.
function(app_precompile target)
  if(NOT APP_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "TESTS")
    set(headers ${APP_PCH_TEST_HEADERS})
  else()
    set(headers ${APP_PCH_HEADERS})
  endif()
  # C sources of a target get no precompiled header.
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without the time stamp in the header, the compiler cache can reuse it.
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>)
  endif()
endfunction()

# A test program runs as this many ctest tests, each a GoogleTest shard, so
# the cases of one folder run in parallel without a process per case (a
# sanitizer build pays a start-up cost for every process).
set(APP_TEST_SHARDS 4 CACHE STRING "GoogleTest shards per test program")

# app_keep_case_list(<test target>): when the program is linked, its cases
# (--gtest_list_tests) go to <program>.cases beside it, where scripts/test
# --list and --case read them instead of asking every program anew. A
# program that cannot list them leaves no file, and the script asks it.
function(app_keep_case_list test_target)
  add_custom_command(TARGET ${test_target} POST_BUILD
    COMMAND sh -c "env -u GTEST_FILTER \"$1\" --gtest_list_tests >\"$1.cases.tmp\" 2>/dev/null && mv -f \"$1.cases.tmp\" \"$1.cases\" || rm -f \"$1.cases.tmp\""
            sh $<TARGET_FILE:${test_target}>
    VERBATIM)
endfunction()

function(app_add_sharded_test test_target label)
  math(EXPR last "${APP_TEST_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(name ${test_target}.${i})
    add_test(NAME ${name} COMMAND ${test_target} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      LABELS ${label}
      TIMEOUT 600
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${APP_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# The sanitizer build links its libraries as shared objects: every test program
# then carries only its own cases instead of the whole instrumented app, which
# keeps the build tree at a third of its size (close to a hundred programs
# linked statically fill over 20 GB, more than a small build machine has).
# Optimised builds keep static libraries, so that the measured programs are
# what would ship.
option(APP_SHARED_LIBS "Build the app's libraries as shared objects" OFF)
if(APP_SHARED_LIBS)
  set(APP_LIBRARY_KIND SHARED)
  # Static helpers of the tests end up inside programs only, but every object
  # that may reach a shared object has to be position-independent.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(APP_LIBRARY_KIND STATIC)
endif()

# app_library(<target>
#   [LABEL <ctest label>]            default: the top folder's name
#   [DEPS <targets or imported libs>...]        linked PUBLIC
#   [PRIVATE_DEPS <...>]                         linked PRIVATE
#   [TEST_DEPS <...>])                           extra libraries of the tests
#
# Sources are the folder's *.cpp files (subfolders included) other than
# *_test.cpp; the tests are every *_test.cpp, built into one test program
# per folder that ctest runs as APP_TEST_SHARDS shards in parallel.
function(app_library target)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(sources)
  set(tests)
  foreach(f IN LISTS all_sources)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(NOT f MATCHES "/testdata/")
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(NOT ARG_LABEL)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" ARG_LABEL "${rel}")
  endif()

  if(sources)
    add_library(${target} ${APP_LIBRARY_KIND} ${sources})
    app_precompile(${target})
  else()
    add_library(${target} INTERFACE)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  else()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()

  if(APP_BUILD_TESTS AND tests)
    set(test_target ${target}_tests)
    add_executable(${test_target} ${tests})
    app_precompile(${test_target} TESTS)
    target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS}
                          GTest::gmock GTest::gtest GTest::gtest_main)
    target_compile_definitions(${test_target} PRIVATE
                               APP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               APP_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    app_add_sharded_test(${test_target} ${ARG_LABEL})
    app_keep_case_list(${test_target})
  endif()
endfunction()

# One static library per source folder: every .cpp of the folder belongs to it. DIRS names
# the folders (relative to the current one) when a library spans several, as the game library
# and the platform layer's subfolders do.
#   mok_library(NAME utils DEPS platform)
#   mok_library(NAME game DIRS Kelmarod SGO ai DEPS sound)
function(mok_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SYSTEM_LIBS;DIRS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    # A library whose first sources are still to come stands for its dependencies, so the
    # libraries above it link the same way before and after.
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
endfunction()

# One GoogleTest binary per library: every *_test.cpp of the folder (or of the folders DIRS
# names, relative to the current one).
# The sanitizer build reports leaks at the end of each test process. A suite whose binary loads
# libraries that keep memory to the end on their own (SDL and the drivers it loads, which leave
# only unknown modules in the report) says FOREIGN_LEAKS and runs without the leak report.
#   mok_test_suite(NAME utils_tests DEPS utils)
#   mok_test_suite(NAME main_tests DEPS main FOREIGN_LEAKS)
function(mok_test_suite)
  cmake_parse_arguments(ARG "FOREIGN_LEAKS" "NAME" "DEPS;DIRS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources OR NOT TARGET ${ARG_DEPS})
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} mok_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
  mok_test_pch(${ARG_NAME})
  # In the optimised builds test files run little and compile slowly (the GoogleTest macros
  # expand to much code at -O2 with full debug information), so they get light optimisation and
  # line tables only, enough for failure and crash reports: a third of the compile time. The
  # libraries they test keep the flags of the build type; the unoptimised sanitizer build gains
  # nothing from this and keeps full debug information.
  target_compile_options(${ARG_NAME} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:-Og;-g1>")
  # Listing the tests may take a while on a busy machine: binaries that load the codec libraries
  # start slowly under the sanitizers.
  set(asan_options "allocator_may_return_null=1")
  if(ARG_FOREIGN_LEAKS)
    string(APPEND asan_options ":detect_leaks=0")
  endif()
  mok_discover_tests(TARGET ${ARG_NAME} DISCOVERY_TIMEOUT 60 ENVIRONMENT "ASAN_OPTIONS=${asan_options}")
endfunction()

# The GoogleTest headers, which every test file includes, compiled once per test binary.
# A test file still includes what it uses: the header is only parsed ahead.
function(mok_test_pch target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# One static library per source folder: every .cpp of the folder belongs to it. DIRS names
# the folders (relative to the current one) when a library spans several, as the game library
# and the platform layer's subfolders do.
# The sources compile in batches (see mok_batch_sources); ALONE names the files (relative to the
# current folder) that must compile alone. No library has one now: the names at file scope are
# unique within each library (a helper that several files need is shared in a header).
# PRECOMPILE names the headers most of the library's files include (paths below src), compiled
# once for the library (a file that compiles alone spent most of its time in them; in the
# sanitizer build the game library took 185 s of processor time without them and 79 s with
# them). clang's precompiled headers hold the clone's absolute paths, so the sanitizer build's
# objects built on them miss a compiler cache filled by another clone (its own clone's cache
# serves them). The fuzz build reads each file's own includes (MOK_CLANG_PCH OFF), so that one
# build still checks that every file includes what it uses.
#   mok_library(NAME utils DEPS platform)
#   mok_library(NAME game DIRS Kelmarod SGO ai DEPS sound PRECOMPILE SGO/sgo.h)
function(mok_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SYSTEM_LIBS;DIRS;ALONE;PRECOMPILE" ${ARGN})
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
  foreach(file ${ARG_ALONE})
    set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(ARG_PRECOMPILE AND (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR MOK_CLANG_PCH))
    set(headers)
    foreach(header ${ARG_PRECOMPILE})
      list(APPEND headers "<${header}>")
    endforeach()
    target_precompile_headers(${ARG_NAME} PRIVATE ${headers})
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL mok_batch_sources ${ARG_NAME} src)")
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
endfunction()

# One GoogleTest binary per library: every *_test.cpp of the folder (or of the folders DIRS
# names, relative to the current one).
# The sanitizer build reports leaks at the end of each test process. A suite whose binary loads
# libraries that keep memory to the end on their own (SDL and the drivers it loads, which leave
# only unknown modules in the report) says FOREIGN_LEAKS and runs without the leak report.
#   mok_test_suite(NAME utils_tests DEPS utils)
# LABELS gives a GoogleTest suite's tests a CTest label, and a process each (SUITE=LABEL).
#   mok_test_suite(NAME main_tests DEPS main FOREIGN_LEAKS LABELS NetGame=netgame)
# TOGETHER, COSTS, PROCESSORS and WAITING as mok_discover_tests takes them (cmake/gtestshards.cmake),
# COSTS and PROCESSORS as Name=RELEASE,SANITIZER.
function(mok_test_suite)
  cmake_parse_arguments(ARG "FOREIGN_LEAKS" "NAME" "DEPS;DIRS;LABELS;TOGETHER;COSTS;PROCESSORS;WAITING" ${ARGN})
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
  cmake_language(EVAL CODE "cmake_language(DEFER CALL mok_batch_sources ${ARG_NAME} tests ${MOK_TEST_BATCH_SIZE})")
  # Listing the tests may take a while on a busy machine: binaries that load the codec libraries
  # start slowly under the sanitizers.
  set(asan_options "allocator_may_return_null=1")
  if(ARG_FOREIGN_LEAKS)
    string(APPEND asan_options ":detect_leaks=0")
  endif()
  # COSTS Name=RELEASE,SANITIZER: the seconds a test takes in each kind of build; PROCESSORS
  # Name=RELEASE,SANITIZER the processors it keeps busy in each.
  foreach(kind COSTS PROCESSORS)
    set(${kind})
    foreach(item ${ARG_${kind}})
      string(REGEX MATCH "^([^=]+)=([0-9.]+),([0-9.]+)$" matched "${item}")
      if(NOT matched)
        message(FATAL_ERROR "mok_test_suite(${ARG_NAME}): ${kind} ${item} is not Name=RELEASE,SANITIZER")
      endif()
      if(MOK_SANITIZE)
        list(APPEND ${kind} "${CMAKE_MATCH_1}=${CMAKE_MATCH_3}")
      else()
        list(APPEND ${kind} "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
  mok_discover_tests(TARGET ${ARG_NAME} DISCOVERY_TIMEOUT 60 ENVIRONMENT "ASAN_OPTIONS=${asan_options}"
                     LABELS ${ARG_LABELS} TOGETHER ${ARG_TOGETHER} COSTS ${COSTS}
                     PROCESSORS ${PROCESSORS} WAITING ${ARG_WAITING})
endfunction()

# Libraries whose code the tests run little compile unoptimised in the sanitizer build (Debug),
# where the rest compiles at -O1: both sanitizers check at -O0 all they check at -O1, and such a
# library's batch compiles in a third to a half of the time. Chosen by where the sanitizer build's
# whole-program tests spend their time (perf of the campaign's first episode, the match that shows
# every paper, four humans on kriz and the idle player's match): the interpreter, the natives and
# the sound library took under a fifth of a percent of their samples each, the two network layers
# together a hundredth of the network game's; their own suites and the fuzz replays, which run them
# directly, take seconds more (the interpreter's suite 11 s of processor time in place of 6). The
# paper library (1 to 3 %), the utilities (1 to 3 %) and the graphics layer (2 to 6 %) keep -O1.
#   mok_sanitizer_unoptimised(scripting)
function(mok_sanitizer_unoptimised)
  if(MOK_SANITIZE)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE "$<$<CONFIG:Debug>:-O0>")
    endforeach()
  endif()
endfunction()

# The paths a suite's tests run or read (the build's programs, the content it made, folders of the
# clone), as constants of a small source the build writes for the suite (Name=VALUE, the names of
# tests/fixtures/buildpaths.h; a VALUE may hold generator expressions). That source compiles
# alone and is the only one of the suite that holds the clone's paths: the test files that use
# them stay in the batches, and alike in every clone for the compiler cache.
#   mok_test_paths(main_tests kMokProgram=$<TARGET_FILE:mok> kContentPack=${MOK_CONTENT_DIR}/mok.dat)
function(mok_test_paths target)
  set(text "// The paths the tests of ${target} use, written by the build (mok_test_paths).\n")
  string(APPEND text "#include \"fixtures/buildpaths.h\"\n\nnamespace buildpaths {\n")
  foreach(item ${ARGN})
    string(REGEX MATCH "^(k[A-Za-z0-9]+)=(.+)$" matched "${item}")
    if(NOT matched)
      message(FATAL_ERROR "mok_test_paths(${target}): ${item} is not Name=VALUE")
    endif()
    string(APPEND text "const char* const ${CMAKE_MATCH_1} = \"${CMAKE_MATCH_2}\";\n")
  endforeach()
  string(APPEND text "}  // namespace buildpaths\n")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "${text}")
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A library's sources and a suite's test files compile in batches of MOK_BATCH_SIZE files, one
# compiler run each: the headers the files share (the game's, GoogleTest's) are read and their
# templates instantiated once per batch, not once per file, which takes more than half off the
# compile time. A batch is a generated file that includes its files by their path below the
# folder given (src, tests or tools, on the include path of every library, suite and tool), so
# a batch's text and the names the compiler records (__FILE__, debug information, dependencies)
# are the same in every clone, as the compiler cache needs. Names at file scope must therefore
# be unique within a library, suite or tool (also the enumerators of unscoped enums, and what a
# `using namespace` at file scope brings in for the files after it): two helpers of one name and
# other parameters in one batch would be overloads, and a call could take the other file's. A test file whose helpers
# share names with another's keeps them in a namespace of its own; a library's file names its
# own or uses the shared one, and a class that other files name holds no field of a type of the
# anonymous namespace (-Wsubobject-linkage), as a batch compiles it outside its file. A
# file with properties of its own (definitions, options), a C file, and one that says
# SKIP_UNITY_BUILD_INCLUSION compile alone; MOK_BATCH_SIZE 1 compiles every file alone.
# The test suites' batches are larger (MOK_TEST_BATCH_SIZE): their files spend more of their time
# in the headers they share (GoogleTest's, the game's) than the libraries' files do.
set(MOK_BATCH_SIZE 16 CACHE STRING "How many source files of a library or tool one compiler run compiles")
set(MOK_TEST_BATCH_SIZE 32 CACHE STRING "How many files of a test suite one compiler run compiles")

#   mok_batch_sources(TARGET ROOT [SIZE]): SIZE in place of MOK_BATCH_SIZE, unless that is 1.
function(mok_batch_sources target root)
  set(size ${MOK_BATCH_SIZE})
  if(ARGC GREATER 2 AND MOK_BATCH_SIZE GREATER 1)
    set(size ${ARGV2})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batched)
  set(alone)
  foreach(source ${sources})
    get_source_file_property(defs ${source} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${source} COMPILE_OPTIONS)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(defs OR opts OR skip OR size LESS_EQUAL 1 OR NOT source MATCHES "\\.cpp$")
      list(APPEND alone ${source})
      # A file of its own options (an optimisation level of its own) or a C file cannot take
      # the precompiled headers made with the target's.
      if(opts OR NOT source MATCHES "\\.cpp$")
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    else()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND batched ${source})
    endif()
  endforeach()
  list(SORT batched)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batch_files)
  set(text "")
  set(count 0)
  set(index 0)
  list(LENGTH batched left)
  foreach(source ${batched})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/${root} ${source})
    string(APPEND text "#include \"${name}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL size OR left EQUAL 0)
      file(CONFIGURE OUTPUT ${dir}/batch${index}.cpp CONTENT "${text}")
      list(APPEND batch_files ${dir}/batch${index}.cpp)
      set(text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${batch_files} ${alone})
endfunction()

# The options of the suites' test files. Test files run little and compile slowly (the GoogleTest
# macros expand to much code, and most of a batch's compile is code generation), so they compile
# unoptimised in every build, with line tables only, enough for failure and crash reports (in the
# release build -Og took a sixth more processor time than -O0 for the suites' files). The
# libraries they test keep the flags of the build type.
# Every suite defines _REENTRANT, which SDL's flags give those that use it, so that all of them
# compile with the same macros and can share one precompiled header (below).
function(mok_test_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:-g1>" -O0 ${MOK_SANITIZE_OUTLINE})
  target_compile_definitions(${target} PRIVATE _REENTRANT)
endfunction()

# The GoogleTest headers, which every test file includes, compiled once for all the test suites:
# mok_test_headers, a target of no code of its own, precompiles them with the suites' options and
# every suite reuses its header (a precompiled header serves only compiles of the same options and
# macros; a file's own definitions, such as the paths some test files get, are fine as the headers
# do not read them). A test file still includes what it uses: the header is only parsed ahead.
function(mok_test_pch target)
  if(NOT TARGET mok_test_headers)
    set(source ${PROJECT_BINARY_DIR}/mok_test_headers.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The test suites' precompiled GoogleTest headers.\n")
    add_library(mok_test_headers OBJECT ${source})
    target_link_libraries(mok_test_headers PRIVATE GTest::gtest GTest::gmock)
    mok_test_options(mok_test_headers)
    target_precompile_headers(mok_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  mok_test_options(${target})
  target_precompile_headers(${target} REUSE_FROM mok_test_headers)
endfunction()

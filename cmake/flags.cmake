# Compiler flags shared by every target. Every computer of a network game must compute the
# same simulation bit for bit: no contraction of float operations, no fast math, the x86-64
# baseline only.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_compile_options(-Wall -Wextra -fno-omit-frame-pointer -ffp-contract=off)

# Debug information: by default the line tables, with the functions and the calls inlined into
# them, which is what the crash reports' stack walk, the sanitizers' reports and the profilers
# read (file and line of every address). The types and variables a debugger shows besides
# (MOK_DEBUG_INFO=full) cost a tenth of the release build's processor time and nearly half of
# its build folder.
set(MOK_DEBUG_INFO lines CACHE STRING "Debug information: lines (file and line of every address) or full (a debugger's too)")
set_property(CACHE MOK_DEBUG_INFO PROPERTY STRINGS lines full)
if(MOK_DEBUG_INFO STREQUAL "full")
  add_compile_options(-g)
elseif(MOK_DEBUG_INFO STREQUAL "lines")
  # After the build type's -g, so that it counts.
  add_compile_options("$<$<OR:$<COMPILE_LANG_AND_ID:C,GNU>,$<COMPILE_LANG_AND_ID:CXX,GNU>>:-g1>"
                      "$<$<OR:$<COMPILE_LANG_AND_ID:C,Clang>,$<COMPILE_LANG_AND_ID:CXX,Clang>>:-gline-tables-only>")
else()
  message(FATAL_ERROR "MOK_DEBUG_INFO is lines or full, not ${MOK_DEBUG_INFO}")
endif()

# A compiler cache when installed, whichever way a build is started: paths are hashed relative to
# this clone and not by its working directory, so a fresh clone elsewhere reuses what an earlier
# build compiled, and every object of a build sees its source paths in the same form (check
# points and crash reports name sources by them). The sloppiness lets the precompiled test
# headers be cached; the game library's own precompiled headers compile outside the cache
# (cachelauncher.sh).
find_program(MOK_CCACHE ccache)
if(MOK_CCACHE)
  # A fuzz build's objects also depend on the coverage ignorelist (below), a file that no source
  # includes: the cache hashes its contents too, or a changed list would get the old objects.
  set(mok_cache_extra)
  if(MOK_FUZZ)
    set(mok_cache_extra
        CCACHE_EXTRAFILES=${CMAKE_CURRENT_LIST_DIR}/fuzzcoverage.ignorelist:${CMAKE_CURRENT_LIST_DIR}/fuzzsanitize.ignorelist)
  endif()
  set(mok_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_MAXSIZE=25G
      ${mok_cache_extra} ${CMAKE_CURRENT_LIST_DIR}/cachelauncher.sh ${MOK_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${mok_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${mok_launcher})
endif()
# Paths inside the clone are written relative to it (debug information, __FILE__), so an object
# does not depend on where the clone lies and a compiler cache can hand it to another clone.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-frounding-math)
endif()

# lld links in a fraction of the default linker's time (the test binaries carry full debug
# information); used when the compiler can call it.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MOK_HAVE_LLD)
if(MOK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Each function in a section of its own, so that the linker can place functions one by one (the
# start-up order of scriptrun, tools/CMakeLists.txt). The sanitizer and fuzz builds keep their
# layout.
if(NOT MOK_SANITIZE AND NOT MOK_FUZZ)
  add_compile_options(-ffunction-sections)
endif()

if(MOK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  # The sanitizer build (Debug) optimises lightly: the instrumented code at -O0 made its
  # whole-program tests (matches, network games, the campaign) run many times slower than the
  # release build's, for little gain in compile time. -O1 keeps every check of both sanitizers
  # (they instrument before the optimiser runs), and no call becomes a jump, so that the
  # sanitizers' and the crash reports' stacks keep every frame.
  add_compile_options("$<$<CONFIG:Debug>:-O1;-fno-optimize-sibling-calls>")
  add_link_options(-fsanitize=address,undefined)
  # The test files (mok_test_options), which compile unoptimised and run little, call
  # AddressSanitizer's check of each access instead of expanding it inline: the same checks, a
  # fourteenth less compile time for a batch of a suite. (A library's batch at -O0 compiles in
  # about the same time either way; at -O1 the calls would slow the game's code.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(MOK_SANITIZE_OUTLINE -fsanitize-address-outline-instrumentation)
  else()
    set(MOK_SANITIZE_OUTLINE --param=asan-instrumentation-with-call-threshold=0)
  endif()
  # Every record its own heap block, so that the sanitizer sees each one's use after its end.
  add_compile_definitions(MOK_RECORD_POOLS=0)
else()
  add_compile_definitions(MOK_RECORD_POOLS=1)
endif()

if(MOK_FUZZ)
  # Coverage feedback for libFuzzer in every library; the fuzz targets link the fuzzer itself.
  # The coverage ignorelist leaves out code whose coverage guides nothing, the sanitizer one a few
  # checks that cannot fail (see the files); a precompiled header's compile makes no code, so clang
  # would call the options unused there. The lists' checksums are on every command line, so that a
  # changed list compiles anew; the compiler cache hashes the lists themselves as well (above).
  set(ignorelist ${CMAKE_CURRENT_LIST_DIR}/fuzzcoverage.ignorelist)
  set(sanitizelist ${CMAKE_CURRENT_LIST_DIR}/fuzzsanitize.ignorelist)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ignorelist} ${sanitizelist})
  file(MD5 ${ignorelist} ignorelist_md5)
  file(MD5 ${sanitizelist} sanitizelist_md5)
  add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${ignorelist}
                      -fsanitize-ignorelist=${sanitizelist} -DMOK_FUZZ_COVERAGE_LIST=${ignorelist_md5}
                      -DMOK_FUZZ_SANITIZE_LIST=${sanitizelist_md5} -Wno-unused-command-line-argument)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# The game library's most used headers precompiled in the clang builds too (mok_library's
# PRECOMPILE), but for the fuzz build, which checks that every file includes what it uses.
if(MOK_FUZZ)
  set(mok_clang_pch_default OFF)
else()
  set(mok_clang_pch_default ON)
endif()
option(MOK_CLANG_PCH "Precompile the libraries' PRECOMPILE headers with clang too" ${mok_clang_pch_default})

if(MOK_POOLED_ALLOCATOR)
  add_compile_definitions(MOK_POOLED_ALLOCATOR=1)
else()
  add_compile_definitions(MOK_POOLED_ALLOCATOR=0)
endif()

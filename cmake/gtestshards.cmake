# CTest runs each GoogleTest binary in a few processes (shards of about TESTS_PER_SHARD tests
# each) in place of one process per test, and still lists every test under the name
# gtest_discover_tests gives it: `ctest -R Suite.Name` picks a test (with its shard, which runs
# first), and each failure is reported under its own name. cmake/gtestshards.py does the work.
# The tests are listed when CTest starts, after the binary changed, as DISCOVERY_MODE PRE_TEST does.
#   mok_discover_tests(TARGET utils_tests [NAME name] [TEST_PREFIX "pooled."] [ENVIRONMENT "A=1" "B=2"]
#                      [DISCOVERY_TIMEOUT 60] [TESTS_PER_SHARD 50] [LABELS Suite=label ...]
#                      [TOGETHER Suite ...] [COSTS Name=seconds ...] [PROCESSORS Name=n ...]
#                      [WAITING Name ...])
# NAME: the name of the shards and of the files kept for them, the target's by default; a binary
# whose tests are listed several times (each with an ENVIRONMENT of its own) gets one for each.
# LABELS: the suite's tests each run in a process of their own and carry the CTest label.
# TOGETHER: a labelled suite whose tests share one process (what the suite sets up once).
# COSTS: the seconds a test (Suite.Name), each test of a suite or (*) each test of the binary
# takes; CTest starts the shards of most seconds first. PROCESSORS: the processors a test or each
# of a suite's keeps busy. WAITING: tests (Suite.Name, a suite, or * for all of the binary's) that
# mostly wait; under scripts/run-ctest they take no processor of those it hands out (CTest's
# resource "cpu", which every other shard takes).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MOK_GTEST_SHARDS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtestshards.py)
set(MOK_TESTS_PER_SHARD 60 CACHE STRING "About how many tests one process of a test binary runs under CTest")

function(mok_discover_tests)
  cmake_parse_arguments(ARG "" "TARGET;NAME;TEST_PREFIX;DISCOVERY_TIMEOUT;TESTS_PER_SHARD" "ENVIRONMENT;LABELS;TOGETHER;COSTS;PROCESSORS;WAITING"
                        ${ARGN})
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT ARG_TESTS_PER_SHARD)
    set(ARG_TESTS_PER_SHARD ${MOK_TESTS_PER_SHARD})
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME ${ARG_TARGET})
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}")
  set(tests_file "${base}_shards.cmake")
  # Each list argument's items as options of the script (ENVIRONMENT's as --env, and so on).
  set(env_args "")
  foreach(pair ENVIRONMENT:env LABELS:label TOGETHER:together COSTS:cost PROCESSORS:processors WAITING:waiting)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 argument)
    list(GET pair 1 option)
    foreach(item ${ARG_${argument}})
      string(APPEND env_args " --${option} [==[${item}]==]")
    endforeach()
  endforeach()
  string(CONCAT content
    "set(binary [==[$<TARGET_FILE:${ARG_TARGET}>]==])\n"
    "if(NOT EXISTS \"\${binary}\")\n"
    "  add_test([==[${ARG_TEST_PREFIX}${ARG_NAME}_NOT_BUILT]==] [==[${ARG_NAME}_NOT_BUILT]==])\n"
    "  return()\n"
    "endif()\n"
    "if(NOT EXISTS [==[${tests_file}]==] OR NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${binary}\" OR\n"
    "   NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "  execute_process(COMMAND [==[${Python3_EXECUTABLE}]==] [==[${MOK_GTEST_SHARDS_SCRIPT}]==] discover\n"
    "    --binary \"\${binary}\" --out [==[${tests_file}]==] --shard-dir [==[${base}_shards]==]\n"
    "    --working-dir [==[${CMAKE_CURRENT_BINARY_DIR}]==] --cmake [==[${CMAKE_COMMAND}]==]\n"
    "    --prefix [==[${ARG_TEST_PREFIX}]==] --name [==[${ARG_NAME}]==] --timeout ${ARG_DISCOVERY_TIMEOUT}\n"
    "    --tests-per-shard ${ARG_TESTS_PER_SHARD}${env_args}\n"
    "    RESULT_VARIABLE status)\n"
    "  if(NOT status EQUAL 0)\n"
    "    # The listing failed: a failing test says why, and the next run of CTest lists again.\n"
    "    include([==[${tests_file}]==] OPTIONAL)\n"
    "    file(REMOVE [==[${tests_file}]==])\n"
    "    return()\n"
    "  endif()\n"
    "endif()\n"
    "include([==[${tests_file}]==])\n")
  file(GENERATE OUTPUT "${base}_shards_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_shards_include.cmake")
endfunction()

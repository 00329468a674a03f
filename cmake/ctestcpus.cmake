# Read by CTest with the build's tests: when scripts/run-ctest names a file of the processors it
# hands out (MOK_CTEST_CPUS), CTest takes the tests' resource "cpu" from it; a ctest run by hand
# has none and ignores the tests' resource.
if(DEFINED ENV{MOK_CTEST_CPUS} AND NOT "$ENV{MOK_CTEST_CPUS}" STREQUAL "")
  set(CTEST_RESOURCE_SPEC_FILE "$ENV{MOK_CTEST_CPUS}")
endif()

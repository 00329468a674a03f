// The tests' own folders: a test process leaves nothing under the temporary folder, also when a
// death test's child, started again from the test's beginning, ends through the fatal-error path.
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Run only by the test below, in a process of its own: the child of its death test makes its own
// folder and ends without destructors.
TEST(TestFoldersTest, DISABLED_AFatalErrorEndsADeathTestsChild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDirectory dir;
  dir.WriteFile("kept.txt", "by the child too");
  EXPECT_EXIT(FatalError("the child ends here"), testing::ExitedWithCode(3), "");
}

TEST(TestFoldersTest, ATestProcessLeavesNothingInTheTemporaryFolder) {
  fixtures::TempDirectory temporary;
  fixtures::TempDirectory work;
  // The process starts as the test runner starts one: without a folder of a parent test process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const fixtures::ToolRun run = fixtures::RunInDirectory(
      work, "env -u MOK_TEST_RUN_FOLDER TMPDIR='" + temporary.Path() + "' '" + self +
                "' --gtest_also_run_disabled_tests --gtest_filter=TestFoldersTest.DISABLED_AFatalErrorEndsADeathTestsChild 2>&1");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  std::string left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.Path()))
    left += entry.path().string() + "\n";
  EXPECT_EQ(left, "");
}

} // namespace

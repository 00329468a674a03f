// The fatal error, the emergency save and its registration point.
#include "utils/appservices.h"

#include "fixtures/tempdir.h"
#include "platform/process.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <gtest/gtest.h>

namespace {

bool GameRuns() { return true; }
std::string gSavedAs;
int gNestedResult = -1;
// Calls CrashSave again from inside the saver, so gNestedResult holds what a nested call answers
// while the outer save is still under way.
void RecordSave(const char* name) {
  gSavedAs = name;
  gNestedResult = CrashSave();
}
// Leaves its trace in a file because EXPECT_EXIT runs its statement in a child process, and a
// global set there would be lost to the parent that checks it.
void WriteMarker(const char* name) {
  FILE* file = OpenFileLogged("saved.txt", "wb");
  std::fputs(name, file);
  std::fclose(file);
}

struct AppServicesTest : testing::Test {
  fixtures::TempDirectory dir;
  // The saver and the quit request outlive a test object, so both are reset here. Otherwise a
  // later CrashSave would call this test's functions.
  void TearDown() override {
    SetEmergencySaver({});
    platform::ClearQuit();
  }
};

TEST_F(AppServicesTest, EmergencySaveNameHasDateAndTime) {
  EXPECT_EQ(EmergencySaveName(2005, 12, 29, 21, 19, 25), "crashsav20051229211925");
  EXPECT_EQ(EmergencySaveName(2026, 1, 2, 3, 4, 5), "crashsav20260102030405");
}

TEST_F(AppServicesTest, CrashSaveDoesNothingWithoutARunningGame) {
  // The first call finds no saver registered, the second one a saver whose game check answers
  // false.
  EXPECT_EQ(CrashSave(), 0);
  SetEmergencySaver({[] { return false; }, &RecordSave});
  gSavedAs.clear();
  EXPECT_EQ(CrashSave(), 0);
  EXPECT_TRUE(gSavedAs.empty());
}

TEST_F(AppServicesTest, CrashSaveSavesOnceAndRefusesToNest) {
  SetEmergencySaver({&GameRuns, &RecordSave});
  gSavedAs.clear();
  gNestedResult = -1;
  EXPECT_EQ(CrashSave(), 1);
  // The 8 letters of "crashsav" and 14 digits of date and time make 22.
  ASSERT_EQ(gSavedAs.size(), 22u);
  EXPECT_EQ(gSavedAs.substr(0, 8), "crashsav");
  EXPECT_EQ(gSavedAs.find_first_not_of("0123456789", 8), std::string::npos);
  EXPECT_EQ(gNestedResult, 1) << "a save under way answers 1 at once";
  gSavedAs.clear();
  EXPECT_EQ(CrashSave(), 1) << "the mark is cleared after the save";
  EXPECT_FALSE(gSavedAs.empty());
}

TEST_F(AppServicesTest, EmptyFatalErrorOnlyAsksToQuit) {
  gAppActive = 1;
  FatalError("");
  EXPECT_EQ(gAppActive, 0) << "no further frame is drawn";
  EXPECT_TRUE(platform::QuitPosted());
  EXPECT_FALSE(dir.Exists("mok.log"));
}

TEST_F(AppServicesTest, FatalErrorLogsShowsSavesAndEndsWithCodeThree) {
  SetEmergencySaver({&GameRuns, &WriteMarker});
  EXPECT_EXIT(FatalError("x"), testing::ExitedWithCode(3), "Error: x");
  EXPECT_EQ(dir.ReadFile("mok.log"), "Error:x\n");
  EXPECT_EQ(dir.ReadFile("saved.txt").substr(0, 8), "crashsav");
}

TEST_F(AppServicesTest, FatalErrorIndentsEachOfItsThreeWrites) {
  EXPECT_EXIT(
      {
        LogNestingLevel = 1;
        FatalError("y");
      },
      testing::ExitedWithCode(3), "Error: y");
  // "Error:", the text and the line end are separate writes, and at level 1 each gets its own tab.
  EXPECT_EQ(dir.ReadFile("mok.log"), "\tError:\ty\t\n");
}

} // namespace

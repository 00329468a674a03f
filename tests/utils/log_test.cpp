// Named logs: indentation, flushing, names that differ in case, and the failure line of a
// failed open.
#include "utils/log.h"

#include "fixtures/tempdir.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Each test gets its own directory member, so no log text from one test is there for the next to
// read. The relative names the tests pass resolve under this directory.
struct LogTest : testing::Test {
  fixtures::TempDirectory dir;
  void TearDown() override {
    // Both settings are globals that outlive the test. A nesting level left at 2 would put two
    // tabs before the next test's text, and a quiet flag left at 1 would hide the failure line
    // that other tests look for.
    LogNestingLevel = 0;
    QuietFileOpen = 0;
  }
};

TEST_F(LogTest, IndentsByNestingLevelAndFlushesEachMessage) {
  LogNestingLevel = 2;
  LogWrite("mok.log", "Using multimedia timers\n");
  // Nothing closes the log before this read, so the text is on disk only if the write itself
  // flushed it.
  EXPECT_EQ(dir.ReadFile("mok.log"), "\t\tUsing multimedia timers\n");
  LogNestingLevel = -1;
  LogWrite("mok.log", "no tabs");
  EXPECT_EQ(dir.ReadFile("mok.log"), "\t\tUsing multimedia timers\nno tabs");
}

TEST_F(LogTest, NamesDifferingInCaseAreSeparateEntriesOnOneFile) {
  LogWrite("mok.log", "a\n");
  LogWrite("MOK.LOG", "b\n");
  LogWrite("mok.log", "c\n");
  // "c" goes through the first entry after "b" came through the second, so it must land at the end
  // of the file, not where the first entry stopped.
  EXPECT_EQ(dir.ReadFile("mok.log"), "a\nb\nc\n");
  EXPECT_FALSE(dir.Exists("MOK.LOG"));
}

TEST_F(LogTest, AFailedOpenIsLoggedOnOneLine) {
  EXPECT_EQ(OpenFileLogged("nowhere\\missing.dat", "rb"), nullptr);
  std::string log = dir.ReadFile("mok.log");
  // The path is reported in full with the backslash turned into a slash. Error 2 is ENOENT, as the
  // directory does not exist.
  std::string prefix = "Open of file:\"" + dir.Path() + "/nowhere/missing.dat\" failed. Error:2 (";
  EXPECT_EQ(log.substr(0, prefix.size()), prefix);
  ASSERT_GE(log.size(), 4u);
  // The message inside the parentheses is the system's own wording, so only the text around it is
  // compared.
  EXPECT_EQ(log.substr(log.size() - 4), ")()\n");
  EXPECT_EQ(log.find('\n'), log.size() - 1);
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(LogTest, QuietFileOpenSilencesTheFailureLine) {
  QuietFileOpen = 1;
  EXPECT_EQ(OpenFileLogged("missing.dat", "rb"), nullptr);
  EXPECT_FALSE(dir.Exists("mok.log"));
}

TEST_F(LogTest, AnUnopenableLogCostsOnlyItsMessages) {
  dir.MakeDirectory("mok.log"); // a directory cannot be opened for appending
  LogWrite("mok.log", "lost\n");
  LogWrite("other.log", "kept\n");
  EXPECT_EQ(dir.ReadFile("other.log"), "kept\n");
}

TEST_F(LogTest, AFailingLogOtherThanMokLogIsReportedThere) {
  dir.MakeDirectory("broken.log");
  LogWrite("broken.log", "lost\n");
  std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("broken.log\" failed. Error:"), std::string::npos) << log;
}

TEST_F(LogTest, OpensRelativeToTheStartDirectory) {
  dir.WriteFile("Data/Table.txt", "x");
  // The case differs from the file on disk in both the directory and the name, and the open must
  // still find it.
  FILE* file = OpenFileLogged("data/table.TXT", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fgetc(file), 'x');
  std::fclose(file);
  EXPECT_EQ(LoggedFilePath("a//b\\c"), dir.Path() + "/a/b/c");
}

TEST_F(LogTest, ConcurrentWritersKeepEveryLineWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        LogWrite("mok.log", "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
    });
  for (auto& thread : threads)
    thread.join();
  std::string log = dir.ReadFile("mok.log");
  size_t lines = 0;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    // This has to stop the test: with end at npos, end + 1 wraps to 0 and the loop would start
    // over without end.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.compare(start, 7, "thread "), 0);
    ++lines;
    start = end + 1;
  }
  // Four threads write 200 lines each. A lost line lowers the count, and a line split by another
  // writer shows up above as a wrong beginning.
  EXPECT_EQ(lines, 800u);
}

} // namespace

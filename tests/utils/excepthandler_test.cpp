// The crash report: death tests make the child crash in the test's start directory, then the
// parent reads the crash.log the child appended to.
#include "utils/excepthandler.h"

#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/clock.h"
#include "platform/crashsignals.h"
#include "platform/debugoutput.h"
#include "platform/sanitizers.h"
#include "platform/stackwalk.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace excepthandler_tests {

namespace {

// The test is a constexpr and not an #if, so the branch for the sanitizer is compiled in every
// build and merely decides at run time.
constexpr bool kAddressSanitizer = MOK_ADDRESS_SANITIZER != 0;

// The child ends by the crash's signal. Under AddressSanitizer the sanitizer's own handler
// for the faults it watches comes after ours and ends the process with its exit code.
bool DiedBy(int signal, int status) {
  if (testing::KilledBySignal(signal)(status))
    return true;
  // Only these three faults may also end with exit code 1, and only in a sanitizer build. An
  // abort, a trap or an illegal instruction must end by its own signal everywhere: DiedBy(SIGABRT,
  // status of exit 1) is false.
  bool watched = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
  return kAddressSanitizer && watched && testing::ExitedWithCode(1)(status);
}
auto DiesBy(int signal) {
  // The signal is captured by value because EXPECT_EXIT calls the predicate after DiesBy has
  // returned.
  return [signal](int status) { return DiedBy(signal, status); };
}

// The pointer itself is volatile, so the compiler must load it at run time and cannot see that the
// write goes through null.
int* volatile gNullTarget = nullptr;
volatile bool gStop = false;

// The faulting store must stay exactly three lines below this one, since the report's line number
// is compared with this constant. Anything inserted in between, even a comment, breaks that. The
// function is kept out of line so that it has its own symbol and frame, and without the
// undefined-behaviour check so that the store really faults.
constexpr int kNullWriteLine = __LINE__ + 3;
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
  // Faults here, on this line.
  *gNullTarget = 1;
}

__attribute__((noinline)) int RecurseWithoutEnd(int depth) {
  // Each level takes at least 512 bytes, so a stack of 8 MiB is used up after at most 16384 calls.
  // Being volatile, the array cannot be optimised away.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // The volatile flag is read at each level, so the compiler cannot treat the recursion as
  // endless; it stays false, so the recursion ends only by the fault.
  if (gStop)
    return frame[0];
  // The addition after the call needs this level's frame, which keeps the call from becoming a
  // tail call and the recursion from turning into a loop.
  return RecurseWithoutEnd(depth + 1) + frame[0];
}

__attribute__((noinline)) void ThrowCode(int code) { throw code; }
// An exception cannot leave a noexcept function: std::terminate is called instead. The throw sits
// in a function of its own, so the exception really has to cross this frame.
__attribute__((noinline)) void ThrowPastNoexcept() noexcept { ThrowCode(-10); }

// Both operands are volatile so that the division is carried out at run time and not folded or
// dropped by the compiler.
volatile int gZero = 0;
volatile int gOne = 1;
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() { gZero = gOne / gZero; }
__attribute__((noinline)) void ExecuteIllegalInstruction() { __builtin_trap(); }
// int3 is an x86 instruction; with no debugger attached Linux turns it into SIGTRAP.
__attribute__((noinline)) void HitBreakpoint() { __asm__ volatile("int3"); }
__attribute__((noinline)) void Abort() { std::abort(); }


// The savers are plain function pointers and cannot capture the fixture, so SetUp leaves the
// directory here. The forked child inherits the value.
std::string gDirectory;
bool GameRuns() { return true; }
// Records in a marker file whether the report was complete when the save began.
void WriteMarker(const char* name) {
  std::string log = fixtures::ReadWholeFile(gDirectory + "/crash.log");
  // The report's last line is 18 characters long with its newline. The size is tested first
  // because size() - 18 would wrap around for a shorter log and compare would throw.
  bool complete = log.size() >= 18 && log.compare(log.size() - 18, 18, "Invalid offset: 0\n") == 0;
  std::string text = std::string(name) + (complete ? " after the report" : " before the report");
  FILE* file = std::fopen((gDirectory + "/saved.txt").c_str(), "wb");
  if (file != nullptr) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}
void HangForever(const char*) {
  for (;;)
    std::this_thread::sleep_for(std::chrono::seconds(1));
}
// Raises a second fault while the first one is still being handled.
void CrashAgain(const char*) { WriteThroughNull(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no empty line after a final one, so "a\nb\n" gives two
  // lines and back() is the last line of text.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

uint64_t Hex(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

// Everything set here or in a test body before EXPECT_EXIT reaches the crashing child through the
// fork: the directory, the clock and the saver. What the child changes is lost to the parent,
// except for the files it writes.
struct CrashHandlerTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;

  std::string previousStyle;

  void SetUp() override {
    // The child must crash in the parent's directory, not in a re-run of the test.
    previousStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    gDirectory = dir.Path();
    // This moment appears in the report without leading zeros, as 9.2.2005 (7:0:5).
    clock.SetLocalTime(2005, 2, 9, 7, 0, 5);
    previousClock = platform::SetClockSource(&clock);
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, previousStyle);
    // The manual clock is a member of the fixture and dies with it, so the former source has to be
    // back in place before that.
    platform::SetClockSource(previousClock);
    SetEmergencySaver({});
  }
  std::string CrashLog() const { return dir.ReadFile("crash.log"); }
};

TEST_F(CrashHandlerTest, NullWriteReportsItsExceptionRegistersModuleAndStack) {
  // The statement runs in the child; the parent judges only how it ended. The empty pattern
  // accepts whatever the child printed.
  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  std::string log = CrashLog();
  std::vector<std::string> lines = Lines(log);
  // Indexes up to 14 are used below: four heading lines, eight register lines from 4 to 11, the
  // exception address at 12, the stack heading at 13 and the first frame at 14.
  ASSERT_GE(lines.size(), 16u) << log;

  EXPECT_EQ(lines[0], "Crash log");
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex("Application:.*excepthandler\\.cpp compiled:"
                                            "[A-Z][a-z]{2} [ 0-9]\\d \\d{4}\\(\\d\\d:\\d\\d:\\d\\d\\)")))
      << lines[1];
  EXPECT_EQ(lines[2], "Log creation date:9.2.2005 (7:0:5)");
  EXPECT_EQ(lines[3], "Exception type:ACCESS_VIOLATION");
  const char* hex16 = "[0-9A-F]{16}";
  const char* hex4 = "[0-9A-F]{4}";
  std::vector<std::string> shapes = {
      "FLAGS:[0-9A-F]{8}",
      std::string("RAX:") + hex16 + " RBX:" + hex16 + " RCX:" + hex16 + " RDX:" + hex16,
      std::string("RSI:") + hex16 + " RDI:" + hex16,
      std::string("R8:") + hex16 + " R9:" + hex16 + " R10:" + hex16 + " R11:" + hex16,
      std::string("R12:") + hex16 + " R13:" + hex16 + " R14:" + hex16 + " R15:" + hex16,
      std::string("SS:") + hex4 + " RSP:" + hex16 + " RBP:" + hex16,
      std::string("CS:") + hex4 + " RIP:(" + hex16 + ")",
      std::string("DS:") + hex4 + " ES:" + hex4 + " FS:" + hex4 + " GS:" + hex4,
  };
  std::smatch rip;
  for (size_t i = 0; i < shapes.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[4 + i], std::regex(shapes[i]))) << lines[4 + i];
  ASSERT_TRUE(std::regex_match(lines[10], rip, std::regex(shapes[6])));
  uint64_t faultingInstruction = Hex(rip[1]);

  // The child is a fork of this process: the same program at the same addresses.
  const char* module = nullptr;
  uintptr_t base = 0;
  auto function = reinterpret_cast<uintptr_t>(&WriteThroughNull);
  ASSERT_TRUE(platform::FindModule(function, module, base));
  EXPECT_GE(faultingInstruction, function);
  // The function is tiny, so an instruction within 512 bytes of its start is taken to be its own.
  EXPECT_LT(faultingInstruction, function + 512);
  std::smatch where;
  ASSERT_TRUE(std::regex_match(lines[12], where,
                               std::regex("Exception addr Original:([0-9a-f]{8,})  Module:(.*) "
                                          "RelativeToModule:([0-9a-f]{8,})")))
      << lines[12];
  EXPECT_EQ(Hex(where[1]), faultingInstruction);
  EXPECT_EQ(where[2].str(), module);
  EXPECT_NE(where[2].str().find("utils_tests"), std::string::npos);
  EXPECT_EQ(Hex(where[3]), faultingInstruction - base);

  // The walk starts at the faulting instruction, with its source line, and goes out to the
  // outermost frame.
  EXPECT_EQ(lines[13], "Function call stack:");
  std::smatch frame;
  ASSERT_TRUE(std::regex_match(
      lines[14], frame,
      std::regex("Address:0x([0-9A-F]{8,})\\(Frame:0x[0-9A-F]{8,}\\) Symbol:(\\S+)\\+0x([0-9a-f]+) "
                 "\\((.*):(\\d+) \\(0x([0-9a-f]+)\\+0x([0-9a-f]+)\\)\\) "
                 "Possible params:\\(0x[0-9A-F]{8,},0x[0-9A-F]{8,},0x[0-9A-F]{8,},"
                 "0x[0-9A-F]{8,}\\)")))
      << lines[14];
  EXPECT_EQ(Hex(frame[1]), faultingInstruction);
  EXPECT_NE(frame[2].str().find("WriteThroughNull"), std::string::npos);
  EXPECT_EQ(Hex(frame[3]), faultingInstruction - function);
  EXPECT_NE(frame[4].str().find("excepthandler_test.cpp"), std::string::npos);
  EXPECT_EQ(std::stoi(frame[5]), kNullWriteLine);
  // The two numbers are the start address of the source line's code and the offset into it;
  // together they give the instruction again.
  EXPECT_EQ(Hex(frame[6]) + Hex(frame[7]), faultingInstruction);
  EXPECT_NE(log.find("Symbol:main+0x"), std::string::npos) << "the walk reaches the program's entry";
  EXPECT_EQ(lines.back(), "Invalid offset: 0");
  EXPECT_EQ(Count(log, "Crash log\n"), 1u);
}

TEST_F(CrashHandlerTest, RunawayRecursionIsAStackOverflow) {
  EXPECT_EXIT(RecurseWithoutEnd(0), DiesBy(SIGSEGV), "");
  std::string log = CrashLog();
  EXPECT_NE(log.find("Exception type:STACK_OVERFLOW\n"), std::string::npos) << log.substr(0, 400);
  size_t stack = log.find("Function call stack:\n");
  ASSERT_NE(stack, std::string::npos);
  // Counted from the stack heading on. The walk is cut at 256 frames, so more than 200 of them
  // must belong to the recursion.
  EXPECT_GT(Count(log.substr(stack), "RecurseWithoutEnd"), 200u);
  EXPECT_NE(log.find("Stack walk stopped after 256 frames\n"), std::string::npos);
}

TEST_F(CrashHandlerTest, ThreadWithItsOwnCrashStackReportsItsOverflow) {
  // The thread is started inside the statement because a fork copies only the calling thread.
  EXPECT_EXIT(std::thread([] {
                // An overflowed stack has no room left for a signal handler, and an alternate
                // signal stack belongs to one thread, so the thread must prepare its own before it
                // recurses.
                platform::PrepareCrashStack();
                RecurseWithoutEnd(0);
              }).join(),
              DiesBy(SIGSEGV), "");
  std::string log = CrashLog();
  EXPECT_NE(log.find("Exception type:STACK_OVERFLOW\n"), std::string::npos) << log.substr(0, 400);
  EXPECT_NE(log.find("RecurseWithoutEnd"), std::string::npos);
}

TEST_F(CrashHandlerTest, EscapingThrownIntegerIsReported) {
  EXPECT_EXIT(ThrowPastNoexcept(), DiesBy(SIGABRT), "");
  std::string log = CrashLog();
  EXPECT_NE(log.find("Exception type:Unhandled C++ exception: int -10\n"), std::string::npos) << log;
  size_t stack = log.find("Function call stack:\n");
  ASSERT_NE(stack, std::string::npos);
  // The frame that gave up on the exception; gcc still has the throwing one below it.
  EXPECT_NE(log.find("ThrowPastNoexcept", stack), std::string::npos) << log.substr(stack);
  EXPECT_EQ(Count(log, "Crash log\n"), 1u) << "the abort after the report is not reported again";
}

TEST_F(CrashHandlerTest, EachKindOfFaultHasItsName) {
  struct Case {
    void (*crash)();
    int signal;
    const char* line;
  };
  const Case cases[] = {
      {&DivideByZero, SIGFPE, "Exception type:INT_DIVIDE_BY_ZERO\n"},
      {&ExecuteIllegalInstruction, SIGILL, "Exception type:ILLEGAL_INSTRUCTION\n"},
      {&HitBreakpoint, SIGTRAP, "Exception type:BREAKPOINT\n"},
      // A signal outside the table is named by the system's text.
      {&Abort, SIGABRT, "Exception type:Aborted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Reports are appended, so without the removal the stack heading of an earlier case would
    // satisfy the check for a later one.
    std::remove(dir.File("crash.log").c_str());
    EXPECT_EXIT(c.crash(), DiesBy(c.signal), "");
    std::string log = CrashLog();
    EXPECT_NE(log.find(c.line), std::string::npos) << log.substr(0, 300);
    EXPECT_NE(log.find("Function call stack:\n"), std::string::npos);
  }
}

TEST_F(CrashHandlerTest, SecondCrashAppendsASecondReport) {
  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  std::string first = CrashLog();
  EXPECT_EXIT(ThrowPastNoexcept(), DiesBy(SIGABRT), "");
  std::string both = CrashLog();
  // Stops the test before the substr calls below could start past the end of a shorter log.
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(both.substr(first.size(), 10), "Crash log\n");
  EXPECT_EQ(Count(both, "Crash log\n"), 2u);
}

TEST_F(CrashHandlerTest, EmergencySaveFollowsTheReport) {
  SetEmergencySaver({&GameRuns, &WriteMarker});
  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  std::string marker = dir.ReadFile("saved.txt");
  EXPECT_TRUE(std::regex_match(marker, std::regex("crashsav\\d{14} after the report")))
      << marker << CrashLog();
}

TEST_F(CrashHandlerTest, NoEmergencySaveWhenTheCrashHitTheAllocator) {
  SetEmergencySaver({&GameRuns, &WriteMarker});
  EXPECT_EXIT(
      {
        platform::EnterAllocator();
        WriteThroughNull();
      },
      DiesBy(SIGSEGV), "");
  EXPECT_FALSE(dir.Exists("saved.txt"));
  const std::string log = CrashLog();
  EXPECT_NE(log.find("Invalid offset: 0\n"), std::string::npos) << "the report is still written";
  // The 18 characters are the report's last line, so the comparison covers all that follows it:
  // one line and nothing more.
  EXPECT_EQ(log.substr(log.find("Invalid offset: 0\n") + 18),
            "Emergency save skipped: the crash hit the memory allocator\n")
      << "the report's last line says why no save was made";
}

TEST_F(CrashHandlerTest, HangingEmergencySaveCannotKeepTheProcessAlive) {
  SetEmergencySaver({&GameRuns, &HangForever});
  EXPECT_EXIT(
      {
        gCrashHandler.SetSaveTimeLimit(1);
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_NE(CrashLog().find("Invalid offset: 0\n"), std::string::npos);
}

TEST_F(CrashHandlerTest, CrashInsideTheFilterGoesStraightOn) {
  SetEmergencySaver({&GameRuns, &CrashAgain});
  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  std::string log = CrashLog();
  EXPECT_EQ(Count(log, "Crash log\n"), 1u) << "the second fault writes nothing";
  EXPECT_EQ(Lines(log).back(), "Invalid offset: 0");
}

TEST_F(CrashHandlerTest, UnwritableLogStillGetsTheEmergencySave) {
  // A directory of that name makes opening the log for writing fail, even for a user whom file
  // permissions would not stop.
  dir.MakeDirectory("crash.log");
  SetEmergencySaver({&GameRuns, &WriteMarker});
  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  // Only the eight letters of the prefix are compared, because with no log to read the marker's
  // ending says nothing about the order.
  EXPECT_EQ(dir.ReadFile("saved.txt").substr(0, 8), "crashsav");
}

std::string gDebugText;
void CaptureDebugOutput(const char* text) { gDebugText += text; }

TEST_F(CrashHandlerTest, AnotherInstallationHooksAndUnhooksAndLeavesTheFirstInPlace) {
  gDebugText.clear();
  platform::DebugOutputSink previous = platform::SetDebugOutputSink(&CaptureDebugOutput);
  {
    // The inner scope ends this handler before the crash below, which must then be reported by the
    // first one, in crash.log.
    CrashHandler second("second", "second.log");
    EXPECT_EQ(gDebugText, "Hooking exception handler\n");
  }
  EXPECT_EQ(gDebugText, "Hooking exception handler\nUnhooking exception handler\n");
  platform::SetDebugOutputSink(previous);

  EXPECT_EXIT(WriteThroughNull(), DiesBy(SIGSEGV), "");
  EXPECT_NE(CrashLog().find("Exception type:ACCESS_VIOLATION\n"), std::string::npos);
  EXPECT_FALSE(dir.Exists("second.log"));
}

// Kept out of line so that the function has a frame of its own to be found right after
// LogCallStack in the walk.
__attribute__((noinline)) void LogFromHere() {
  LogCallStack();
  gStop = false; // keeps the call from being the last instruction
}

TEST_F(CrashHandlerTest, LogCallStackWritesItsCallersIntoTheLog) {
  LogFromHere();
  // The log is closed before it is read, so that all its text is in the file.
  CloseAllLogs();
  std::vector<std::string> lines = Lines(dir.ReadFile("mok.log"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Function call stack:");
  // The symbol is written in its mangled form: 12 is the length of LogCallStack and v stands for
  // an empty parameter list.
  EXPECT_NE(lines[1].find("Symbol:_Z12LogCallStackv+0x"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("LogFromHere"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("excepthandler_test.cpp:"), std::string::npos) << lines[2];
  EXPECT_EQ(lines.back(), "Invalid offset: 0");
  EXPECT_FALSE(dir.Exists("crash.log"));
}

} // namespace

}  // namespace excepthandler_tests

// The program mok as a process: headless, -R runs the settings dialog alone and writes mok.cfg,
// a cancelled dialog ends it with -1, a crash while it runs writes crash.log, and the whole
// start on the content fixture reaches the start script and the main loop.
#include "fixtures/buildpaths.h"
#include "fixtures/programrun.h"
#include "fixtures/startupcontent.h"
#include "fixtures/tempdir.h"
#include "platform/sanitizers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace program_tests {
namespace {

constexpr bool kAddressSanitizer = MOK_ADDRESS_SANITIZER != 0;

using fixtures::ExitStatusOf;

pid_t Start(const std::string& folder, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
  return fixtures::StartProgram(buildpaths::kMokProgram, folder, arguments, environment);
}

std::vector<std::string> Headless(const fixtures::TempDirectory& dir) {
  return {"MOK_VIDEO=null", "MOK_AUDIO=null", "MOK_REGISTRY=" + dir.File("registry.reg")};
}

TEST(Program, SettingsDialogAloneHeadless) {
  fixtures::TempDirectory dir;
  std::vector<std::string> env = Headless(dir);
  env.push_back("MOK_DIALOG=cancel");
  EXPECT_EQ(ExitStatusOf(Start(dir.Path(), {"-I", "-R"}, env)), 255);
  EXPECT_FALSE(dir.Exists("mok.cfg"));

  env.back() = "MOK_DIALOG=ok";
  EXPECT_EQ(ExitStatusOf(Start(dir.Path(), {"-I", "-R"}, env)), 0);
  const std::string config = dir.ReadFile("mok.cfg");
  EXPECT_NE(config.find("Resolution=1\n"), std::string::npos);
  EXPECT_NE(config.find("UseSound=yes\n"), std::string::npos);
  EXPECT_NE(dir.ReadFile("mok.log").find("Params:-I -R\n"), std::string::npos);
}

TEST(Program, TheSteppedClockGivesTheSameLogEveryRun) {
  std::string logs[2];
  for (std::string& log : logs) {
    fixtures::TempDirectory dir;
    std::vector<std::string> env = Headless(dir);
    env.push_back("MOK_DIALOG=ok");
    env.push_back("MOK_CLOCK=step:10:1700000000");
    EXPECT_EQ(ExitStatusOf(Start(dir.Path(), {"-I", "-R"}, env)), 0);
    log = dir.ReadFile("mok.log");
    // Only the folder differs between the runs.
    for (size_t at = log.find(dir.Path()); at != std::string::npos; at = log.find(dir.Path()))
      log.replace(at, dir.Path().size(), "DIR");
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(logs[0].find("Using GetTickCount() function\n"), std::string::npos)
      << "a clock that stands while waited for is not measured";
  EXPECT_EQ(logs[0].find("Multimedia timers precision"), std::string::npos);
}

TEST(Program, CrashWhileRunningWritesTheReport) {
  fixtures::TempDirectory dir;
  // The registry is a pipe: the program waits in its first step, reading it, until the crash.
  const std::string pipe = dir.File("registry.reg");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = Start(dir.Path(), {"-I"}, Headless(dir));
  ASSERT_GT(child, 0);
  // Opening the writing end waits until the program has opened the reading end.
  const int writer = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::kill(child, SIGSEGV), 0);
  // Under AddressSanitizer its own handler comes after ours and ends the process with code 1.
  EXPECT_EQ(ExitStatusOf(child), kAddressSanitizer ? 1 : -SIGSEGV);
  ::close(writer);
  const std::string report = dir.ReadFile("crash.log");
  EXPECT_NE(report.find("Crash log"), std::string::npos) << report;
}

// The whole start on the content fixture, headless and on the stepped clock: main of the start
// script asks for 800 x 600, the next pass releases what depends on the display, makes it again
// at that size, loads the start-up resources again and runs main of index.scr, then VideoMenu
// of globfunc.scr; the close of the input script ends the program with 0.
TEST(Program, TheWholeStartReachesMainAndAModeChangeRestartsTheScripts) {
  fixtures::TempDirectory dir;
  // The file natives look for names under ScriptPath, which main sets after its first look.
  fixtures::WriteStartupContent(dir, "function main() {\n"
                                     "  if (ExistFile(\"first.flag\")) {\n"
                                     "    DeleteFile(\"first.flag\"); SetVideoMode(800, 600);\n"
                                     "  } else { DeleteFile(\"main.flag\"); };\n"
                                     "  ScriptPath := \"SCRIPT/\";\n"
                                     "  return 0;\n"
                                     "}\n");
  dir.WriteFile("SCRIPT/globfunc.scr", "function VideoMenu() { DeleteFile(\"video.flag\"); return 0; }\n");
  for (const char* flag : {"first.flag", "main.flag", "video.flag"})
    dir.WriteFile(flag, "");
  dir.WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
  dir.WriteFile("input.txt", "at 2000 close\n");
  std::vector<std::string> env = Headless(dir);
  env.push_back("MOK_CLOCK=step:10:1700000000");
  env.push_back("MOK_INPUT=" + dir.File("input.txt"));
  EXPECT_EQ(ExitStatusOf(Start(dir.Path(), {"-I", "-W"}, env)), 0);
  const std::string log = dir.ReadFile("mok.log");
  const size_t first = log.find("Creating windowed mode 1024x768\n");
  const size_t firstDone = log.find("init completed\n", first);
  const size_t second = log.find("Creating windowed mode 800x600\n", firstDone);
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(firstDone, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.find("init completed\n", second), std::string::npos) << log;
  EXPECT_FALSE(dir.Exists("first.flag")) << "main ran at the start";
  EXPECT_FALSE(dir.Exists("main.flag")) << "main ran again after the change";
  EXPECT_FALSE(dir.Exists("video.flag")) << "VideoMenu ran after it";
}

// Without the start script there is nothing to start: the start ends through the fatal error.
TEST(Program, AMissingStartScriptEndsTheStartLoudly) {
  fixtures::TempDirectory dir;
  fixtures::WriteStartupContent(dir);
  ::unlink(dir.File("SCRIPT/index.scr").c_str());
  dir.WriteFile("mok.cfg", "UseSound=no\n");
  std::vector<std::string> env = Headless(dir);
  env.push_back("MOK_CLOCK=step:10:1700000000");
  EXPECT_EQ(ExitStatusOf(Start(dir.Path(), {"-I", "-W"}, env)), 3);
  EXPECT_NE(dir.ReadFile("mok.log").find("Error:Nepovedlo se nacist skript SCRIPT/index.scr\n"), std::string::npos);
}

} // namespace

}  // namespace program_tests

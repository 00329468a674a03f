// The program mok on the built default content (not the test fixture), headless on the stepped
// clock: the start reaches the main menu with nothing missing that the content's README does
// not list as left out, the menu's picture is the checked-in one, and clicks on "Video",
// "800 x 600", "Back" and "Exit" change the display, show the menus again and end the program.
// MOK_UPDATE_PICTURES=1 writes the pictures anew after a change of the content.
#include "fixtures/pngfile.h"
#include "fixtures/programrun.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A run folder as make run makes it: the pack, an empty PROFILES/ and a SCRIPT/ for the
// compiled scripts.
class ContentRun : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(MOK_CONTENT_PACK, dir.File("mok.dat"));
    fs::create_directories(dir.File("PROFILES"));
    fs::create_directories(dir.File("SCRIPT/build"));
  }
  int Run(const std::string& input) {
    dir.WriteFile("input.txt", input);
    const std::vector<std::string> env = {"MOK_VIDEO=null", "MOK_AUDIO=null", "MOK_CLOCK=step:10",
                                          "MOK_REGISTRY=" + dir.File("registry.reg"),
                                          "MOK_INPUT=" + dir.File("input.txt")};
    return fixtures::ExitStatusWithin(fixtures::StartProgram(MOK_PROGRAM_PATH, dir.Path(), {}, env), 120);
  }
  // The lines of mok.log that report a missing file, with the file as the run folder names it.
  std::vector<std::string> MissingFiles() const {
    std::vector<std::string> missing;
    const std::regex line(R"re((?:Open of file:"|Open failed:")([^"]*)")re");
    const std::string log = dir.ReadFile("mok.log");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
      std::string name = (*it)[1];
      if (name.rfind(dir.Path() + "/", 0) == 0)
        name = name.substr(dir.Path().size() + 1);
      missing.push_back(name);
    }
    return missing;
  }
  // Compares the screen picture with the checked-in one (or writes it when asked).
  void ExpectPicture(const std::string& tga, const std::string& name) const {
    const fixtures::RgbaPicture shot = fixtures::ReadTga32File(dir.File(tga));
    ASSERT_FALSE(shot.rgba.empty()) << tga;
    const std::string golden = std::string(MOK_CONTENT_PICTURES) + "/" + name;
    if (const char* update = std::getenv("MOK_UPDATE_PICTURES"); update != nullptr && *update == '1') {
      ASSERT_TRUE(fixtures::WritePngFile(golden, shot));
      return;
    }
    const fixtures::RgbaPicture expected = fixtures::ReadPngFile(golden);
    ASSERT_EQ(expected.width, shot.width) << golden;
    ASSERT_EQ(expected.height, shot.height);
    size_t differing = 0;
    for (size_t i = 0; i < shot.rgba.size(); ++i)
      differing += shot.rgba[i] != expected.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes differ from " << golden;
  }
  fixtures::TempDirectory dir;
};

// The patterns of the files content/README.md lists as left out.
std::vector<std::string> LeftOutFiles() {
  std::ifstream in(MOK_CONTENT_README);
  std::vector<std::string> patterns;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0)
      inSection = line == "## Left out";
    if (!inSection || line.rfind("- `", 0) != 0)
      continue;
    const std::string head = line.substr(0, line.find(':'));
    const std::regex name("`([^`]+)`");
    for (std::sregex_iterator it(head.begin(), head.end(), name), end; it != end; ++it)
      patterns.push_back((*it)[1]);
  }
  return patterns;
}

bool IsLeftOut(const std::string& file, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns)
    if (::fnmatch(pattern.c_str(), file.c_str(), FNM_CASEFOLD | FNM_PATHNAME) == 0)
      return true;
  return false;
}

TEST_F(ContentRun, TheStartReachesTheMainMenuWithNothingMissingButWhatIsLeftOut) {
  // The settings dialog of the first start is answered headless; the menu stands by 3 s.
  EXPECT_EQ(Run("at 3000 key down F12\nat 3100 key up F12\nat 3500 close\n"), 0);
  const std::vector<std::string> patterns = LeftOutFiles();
  ASSERT_GE(patterns.size(), 5u) << "the README's list of left-out files";
  for (const std::string& file : MissingFiles())
    EXPECT_TRUE(IsLeftOut(file, patterns)) << file << " is missing and not listed as left out";
  // The start's last line is its end; only the compiled scripts' first look follows.
  std::istringstream log(dir.ReadFile("mok.log"));
  std::string last;
  for (std::string line; std::getline(log, line);)
    if (line.find("Open of file:") == std::string::npos && line.find("Open failed:") == std::string::npos)
      last = line;
  EXPECT_EQ(last, "init completed");
  EXPECT_EQ(dir.ReadFile("scripterr.log"), "");
  EXPECT_EQ(dir.ReadFile("SCRIPT/scripterr.log"), "");
  EXPECT_TRUE(dir.Exists("SCRIPT/index.cps")) << "the compiled start script is kept in the run folder";
  ExpectPicture("vistral01.tga", "mainmenu-1024x768.png");
}

TEST_F(ContentRun, VideoAndEightHundredBySixHundredChangeTheDisplayAndExitEndsTheProgram) {
  // At 1024 x 768 the 400 x 360 menu stands at (312, 204): "Video" is its second button, and
  // "800 x 600" the first of the video menu in its place. At 800 x 600 the start script and
  // the video menu run again, the menu at (200, 120): "Back" closes the video menu, then
  // "Exit" of the main menu ends the program. There is no close: only "Exit" ends the run.
  const char* const input =
      "at 3000 mouse move 512 404\nat 3100 mouse down left\nat 3200 mouse up left\n"
      "at 3600 mouse move 512 324\nat 3700 mouse down left\nat 3800 mouse up left\n"
      "at 5000 key down F12\nat 5100 key up F12\n"
      "at 5500 mouse move 400 410\nat 5600 mouse down left\nat 5700 mouse up left\n"
      "at 6000 mouse move 400 380\nat 6100 mouse down left\nat 6200 mouse up left\n";
  EXPECT_EQ(Run(input), 0);
  const std::string log = dir.ReadFile("mok.log");
  const size_t first = log.find("init completed\n");
  ASSERT_NE(first, std::string::npos);
  const size_t second = log.find("Creating fullscreen mode 800x600\n", first);
  ASSERT_NE(second, std::string::npos) << log.substr(first);
  EXPECT_NE(log.find("init completed\n", second), std::string::npos);
  EXPECT_EQ(dir.ReadFile("SCRIPT/scripterr.log"), "");
  ExpectPicture("vistral01.tga", "videomenu-800x600.png");
}

} // namespace

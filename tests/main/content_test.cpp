// The program mok on the built default content (not the test fixture), headless on the stepped
// clock: the start reaches the main menu with nothing missing that the content's README does
// not list as left out, the menu's picture is the checked-in one, and clicks on "Video",
// "800 x 600", "Back" and "Exit" change the display, show the menus again and end the program.
// In a real window on a virtual X display the menu shows the same pixels, and a click sent
// through the X server on "Exit" ends the program. MOK_UPDATE_PICTURES=1 writes the pictures
// anew after a change of the content.
#include "fixtures/buildpaths.h"
#include "fixtures/contentinput.h"
#include "fixtures/contentlogs.h"
#include "fixtures/netprocesses.h"
#include "fixtures/sanitizer.h"
#include "fixtures/pngfile.h"
#include "fixtures/programrun.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"
#include "fixtures/virtualdisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace content_tests {
namespace {

namespace fs = std::filesystem;

using fixtures::kSanitized;
using fixtures::kStartSkirmish1;

// The sanitizer build draws the world's frames several times slower: its runs of a game get more
// time.
constexpr int kRunSeconds = kSanitized ? 900 : 120;

// A run folder as make run makes it (the pack, PROFILES/ and a SCRIPT/ for the compiled
// scripts), with a player's profile, so the main menu comes without the first start's question.
class ContentRun : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(buildpaths::kContentPack, dir.File("mok.dat"));
    fixtures::WritePlayerProfile(dir.Path());
    fs::create_directories(dir.File("SCRIPT/build"));
  }
  // A run that skips the intro (as a player would, by a key), with the input given.
  int Run(const std::string& input, const std::vector<std::string>& arguments = {}) {
    return RunWithIntro(fixtures::kSkipIntro + input, arguments);
  }
  // A run with the input given as it stands.
  int RunWithIntro(const std::string& input, const std::vector<std::string>& arguments = {}) {
    dir.WriteFile("input.txt", input);
    const std::vector<std::string> env = {"MOK_VIDEO=null", "MOK_AUDIO=null", "MOK_CLOCK=step:10",
                                          "MOK_REGISTRY=" + dir.File("registry.reg"),
                                          "MOK_INPUT=" + dir.File("input.txt")};
    return fixtures::ExitStatusWithin(fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(), arguments, env),
                                      kRunSeconds);
  }
  std::vector<std::string> MissingFiles() const { return fixtures::MissingFiles(dir.Path()); }
  // No script error and no language key that a text asked for and the table lacks.
  void ExpectCleanLogs() const {
    EXPECT_EQ(fixtures::ScriptErrors(dir.Path()), "");
    for (const std::string& key : fixtures::MissingTexts(dir.Path()))
      ADD_FAILURE() << "the language table lacks " << key;
    for (const std::string& cut : fixtures::PaperCuts(dir.Path()))
      ADD_FAILURE() << cut;
  }
  // Compares the screen picture with the checked-in one (or writes it when asked).
  void ExpectPicture(const std::string& tga, const std::string& name) const {
    const fixtures::RgbaPicture shot = fixtures::ReadTga32File(dir.File(tga));
    ASSERT_FALSE(shot.rgba.empty()) << tga;
    ExpectCheckedInPicture(shot, name);
  }
  // The picture against the checked-in one of the name (or written there when asked).
  static void ExpectCheckedInPicture(const fixtures::RgbaPicture& shot, const std::string& name) {
    const std::string golden = std::string(buildpaths::kContentPictures) + "/" + name;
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

std::vector<std::string> LeftOutFiles() { return fixtures::LeftOutFiles(buildpaths::kContentReadme); }
using fixtures::IsLeftOut;

TEST_F(ContentRun, TheStartReachesTheMainMenuWithNothingMissingButWhatIsLeftOut) {
  // The settings dialog of the first start is answered headless; the logos and the intro play to
  // their ends (12 s) and the menu stands by 16 s.
  EXPECT_EQ(RunWithIntro("at 16000 key down F12\nat 16100 key up F12\nat 16500 close\n"), 0);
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
  ExpectCleanLogs();
  EXPECT_TRUE(dir.Exists("SCRIPT/index.cps")) << "the compiled start script is kept in the run folder";
  ExpectPicture("vistral01.tga", "mainmenu-1024x768.png");
}

// The start leaves the mouse at the display's centre, on the network game's line and the top
// line of "Video": the main menu looks the same once the mouse has gone straight off it from
// there, and again after it has crossed the menu from the bottom to the top, every button and
// line lit and let go in turn, and left it.
TEST_F(ContentRun, TheMainMenuLooksTheSameAfterTheMouseCrossesItAndLeaves) {
  std::string input = "at 3000 mouse move 5 5\nat 3500 key down F12\nat 3600 key up F12\n";
  int32_t at = 4000;
  for (int32_t y = 560; y > 204; y -= 6, at += 50)
    input += "at " + std::to_string(at) + " mouse move 512 " + std::to_string(y) + "\n";
  input += "at " + std::to_string(at) + " mouse move 5 5\n";
  input += "at " + std::to_string(at + 500) + " key down F12\nat " + std::to_string(at + 600) +
           " key up F12\nat " + std::to_string(at + 1000) + " close\n";
  EXPECT_EQ(Run(input), 0);
  ExpectPicture("vistral01.tga", "mainmenu-1024x768.png");
  ExpectPicture("vistral02.tga", "mainmenu-1024x768.png");
}

// A player's input on the stepped clock: each step its own time.
struct MenuInput {
  std::string text;
  void Line(int32_t at, const std::string& line) { text += "at " + std::to_string(at) + " " + line + "\n"; }
  void Click(int32_t at, int32_t x, int32_t y) {
    Line(at, "mouse move " + std::to_string(x) + " " + std::to_string(y));
    Line(at + 100, "mouse down left");
    Line(at + 200, "mouse up left");
  }
  void Key(int32_t at, const std::string& key) {
    Line(at, "key down " + key);
    Line(at + 100, "key up " + key);
  }
  // One character a tenth of a second: an edit box takes the last character of each pass.
  void Type(int32_t at, const std::string& typed) {
    for (size_t i = 0; i < typed.size(); ++i)
      Line(at + 100 * static_cast<int32_t>(i), std::string("char ") + typed[i]);
  }
  // The mouse up and down the screen's columns, from below the papers to above them, and off.
  int32_t Cross(int32_t at, const std::vector<int32_t>& columns) {
    for (const int32_t x : columns)
      for (int32_t y = 570; y > 200; y -= 4, at += 30)
        Line(at, "mouse move " + std::to_string(x) + " " + std::to_string(y));
    Line(at, "mouse move 5 5");
    return at + 500;
  }
};

// At 1024 x 768 each 400 x 360 paper of the menus stands at (312, 204): a menu button's centre
// for its paper-local top y.
constexpr int32_t kMenuButtonX = 312 + 100 + 96;
constexpr int32_t MenuButtonY(int32_t y) { return 204 + y + 18; }

// The papers of the menus, one after the other as a player opens them: "Load", "Profiles" and a
// new profile's paper, the network game's paper, the host's paper and its lobby with the
// computer player in a slot and two lines of chat sent, each line box replaced by a new one; no
// element of any of them reaches over another that its redrawing would cut (mok.log names each
// such pair). The lobby looks the same after the mouse has crossed it, every button lit and let
// go in turn, and left it.
TEST_F(ContentRun, TheMenusPapersAndTheLobbyStayWholeAsTheMouseCrossesThem) {
  MenuInput in;
  in.Click(3000, kMenuButtonX, MenuButtonY(65));            // "Load"
  in.Click(3800, 312 + 15 + 96, MenuButtonY(270));          // its "Back"
  in.Click(4600, kMenuButtonX, MenuButtonY(295));           // "Profiles"
  in.Click(5400, 312 + 20 + 96, MenuButtonY(250));          // "New"
  in.Click(6200, kMenuButtonX, MenuButtonY(270));           // its "Back"
  in.Click(7000, kMenuButtonX, MenuButtonY(300));           // the profiles' "Back"
  in.Click(7800, 500, 373);                                 // the network game's line
  in.Click(8600, kMenuButtonX, 314);                        // "Host"
  const std::string port = std::to_string(fixtures::FreeUdpPort());
  in.Click(9400, 487, 358);                                 // the port's row
  in.Type(9900, port);
  in.Key(10500 + 100 * static_cast<int32_t>(port.size()), "enter");
  in.Click(12000, 382, 524);                                // "Host": the lobby
  in.Click(14000, 632, 289);                                // the computer player in slot 2
  in.Type(15000, "ahoj");
  in.Key(15600, "enter");
  in.Type(16500, "nazdar");
  in.Key(17300, "enter");
  in.Line(18000, "mouse move 5 5");
  const int32_t first = 20000;
  in.Key(first, "F12");
  const int32_t second = in.Cross(first + 500, {582, 642, 382, 480});
  in.Key(second, "F12");
  in.Line(second + 1000, "close");
  EXPECT_EQ(Run(in.text), 0);
  ExpectCleanLogs();
  EXPECT_NE(dir.ReadFile("mok.log").find("Network game hosted on port " + port), std::string::npos);
  EXPECT_NE(dir.ReadFile("mok.log").find("nazdar"), std::string::npos) << "the second chat line was not sent";
  const fixtures::RgbaPicture before = fixtures::ReadTga32File(dir.File("vistral01.tga"));
  const fixtures::RgbaPicture after = fixtures::ReadTga32File(dir.File("vistral02.tga"));
  ASSERT_FALSE(before.rgba.empty());
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.rgba.size(), after.rgba.size());
  // The lobby's paper, not the map behind it, whose units move; and not the chat line's box,
  // whose caret blinks on a clock of its own.
  size_t differing = 0;
  for (int32_t y = 204; y < 564; ++y)
    for (int32_t x = 312; x < 712; ++x) {
      if (x >= 312 + 12 && x < 312 + 322 && y >= 204 + 262 && y < 204 + 280)
        continue;
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(before.width) + static_cast<size_t>(x)) * 4;
      for (size_t k = 0; k < 4; ++k)
        differing += before.rgba[at + k] != after.rgba[at + k] ? 1 : 0;
    }
  EXPECT_EQ(differing, 0u) << "bytes of the lobby differ after the mouse crossed it";
}

// The papers of a running game, one after the other: the in-game menu, "Save" with its name box
// and list, "Load", the speeds, the display sizes and the question before the main menu; no
// element of any of them reaches over another that its redrawing would cut.
TEST_F(ContentRun, TheGamesPapersLeaveNoElementReachingOverAnother) {
  MenuInput in;
  in.text = kStartSkirmish1;
  const int32_t back = 312 + 100;                          // "Back" of "Save" and "Load"
  in.Key(12000, "F10");
  in.Click(13000, kMenuButtonX, MenuButtonY(90));          // "Save"
  in.Type(13800, "abc");
  in.Click(14500, back, MenuButtonY(270));
  in.Click(15300, kMenuButtonX, MenuButtonY(130));         // "Load"
  in.Click(16100, back, MenuButtonY(270));
  in.Click(16900, kMenuButtonX, MenuButtonY(170));         // the speeds
  in.Click(17700, kMenuButtonX, MenuButtonY(270));         // their "Back" closes the menu
  in.Key(18500, "F10");
  in.Click(19300, kMenuButtonX, MenuButtonY(210));         // the display sizes
  in.Click(20100, kMenuButtonX, MenuButtonY(270));         // their "Back": the menu again
  in.Click(20900, kMenuButtonX, MenuButtonY(250));         // "Main menu" asks first
  in.Click(21700, kMenuButtonX, MenuButtonY(260));         // "No"
  in.Line(23000, "close");
  EXPECT_EQ(Run(in.text), 0);
  ExpectCleanLogs();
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
  ExpectCleanLogs();
  ExpectPicture("vistral01.tga", "videomenu-800x600.png");
}

// "Single player" lists the pack's maps; the first loads skirmish1 from the pack with its
// navigation file (none is made again: the run folder, where a new one would be written, stays
// without it) and the game starts on the map with the desktop around it.
TEST_F(ContentRun, SinglePlayerStartsSkirmish1FromThePackWithItsNavigationFile) {
  fs::create_directories(dir.File("SCRIPT/maps"));
  const std::string input = std::string(kStartSkirmish1) + "at 9000 key down F12\nat 9100 key up F12\nat 9500 close\n";
  EXPECT_EQ(Run(input), 0);
  ExpectCleanLogs();
  EXPECT_FALSE(dir.Exists("SCRIPT/maps/skirmish1.nav")) << "the navigation file was made again";
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_EQ(log.find("skirmish1.nav"), std::string::npos) << "the pack's navigation file was read as it stands";
  ExpectPicture("vistral01.tga", "skirmish1-1024x768.png");
}

// The end of a game at 1024 x 768: the paper's button back to the menu, then "Exit" of the main
// menu, which ends the program by itself.
constexpr const char* kBackAndExit = "at 9000 key down F12\nat 9100 key up F12\n"
                                     "at 9500 mouse move 512 424\nat 9600 mouse down left\nat 9700 mouse up left\n"
                                     "at 11000 key down F12\nat 11100 key up F12\n"
                                     "at 11500 mouse move 512 464\nat 11600 mouse down left\nat 11700 mouse up left\n";
// Shift+U in cheat mode (-T) on the building under the cursor: a blow of 1,000 hit points, more
// than a town hall has.
constexpr const char* kCheatBlow = "at 6000 key down shift\nat 6100 key down U\nat 6200 key up U\n"
                                   "at 6300 key up shift\n";

// The computer player's hall falls: the victory paper, then the main menu with the map gone.
TEST_F(ContentRun, TheComputerPlayersHallFallingShowsTheVictoryPaperAndLeadsBackToTheMenu) {
  // Shift+O uncovers the map, a click on the minimap brings the view to the computer's town.
  const std::string input = std::string(kStartSkirmish1) +
                            "at 4500 key down shift\nat 4600 key down O\nat 4700 key up O\nat 4800 key up shift\n"
                            "at 5000 mouse move 155 600\nat 5100 mouse down left\nat 5200 mouse up left\n"
                            "at 5300 mouse move 704 250\n" +
                            kCheatBlow + kBackAndExit;
  EXPECT_EQ(Run(input, {"-T"}), 0);
  ExpectCleanLogs();
  ExpectPicture("vistral01.tga", "victory-1024x768.png");
  ExpectPicture("vistral02.tga", "mainmenu-1024x768.png");
}

// The console player's own hall falls: the defeat paper, then the main menu with the map gone.
TEST_F(ContentRun, TheOwnHallFallingShowsTheDefeatPaperAndLeadsBackToTheMenu) {
  const std::string input = std::string(kStartSkirmish1) + "at 5300 mouse move 318 250\n" + kCheatBlow + kBackAndExit;
  EXPECT_EQ(Run(input, {"-T"}), 0);
  ExpectCleanLogs();
  // The defeat's call (MS ADPCM) and music, and every sound of the match, were there and decoded.
  const std::vector<std::string> patterns = LeftOutFiles();
  for (const std::string& file : MissingFiles())
    EXPECT_TRUE(IsLeftOut(file, patterns)) << file << " is missing or did not decode";
  ExpectPicture("vistral01.tga", "defeat-1024x768.png");
  ExpectPicture("vistral02.tga", "mainmenu-1024x768.png");
}

// The map as mokmap draws it from the built content, against the checked-in picture.
TEST_F(ContentRun, Skirmish1RendersAsItsCheckedInPicture) {
  // mokmap finds the content in the current directory, the built tree.
  const fixtures::ToolRun run = fixtures::RunInDirectoryApart(
      dir, "cd '" + std::string(buildpaths::kContentTree) + "' && '" + buildpaths::kMokmap + "' render SCRIPT/maps/skirmish1 '" +
               dir.File("skirmish1.png") + "' --zoom 10");
  ASSERT_EQ(run.code, 0) << run.errors;
  const fixtures::RgbaPicture shot = fixtures::ReadPngFile(dir.File("skirmish1.png"));
  ASSERT_FALSE(shot.rgba.empty());
  ExpectCheckedInPicture(shot, "skirmish1-map.png");
}

// The content built a second time, into a folder of its own by the same script and tools, gives
// the pack of the build byte for byte: every generator of the pictures, sounds, music and maps
// runs from fixed seeds, and the Ogg files have fixed serial numbers. The files that differ are
// named. The sanitizer build's run takes the drawings and sounds of the build's content (--reuse),
// which its tools did not make: the release build's run makes them again, and every tool's run
// here is checked as well.
TEST(ContentBuild, ASecondBuildGivesThePackOfTheBuildByteForByte) {
  const fixtures::TempDirectory dir;
  const std::string reuse =
      kSanitized ? " --reuse '" + fs::path(buildpaths::kContentTree).parent_path().string() + "'" : std::string();
  const fixtures::ToolRun run = fixtures::RunInDirectoryApart(
      dir, "python3 '" + std::string(buildpaths::kContentBuild) + "' --tools '" + buildpaths::kToolsDir + "' --out '" +
               dir.File("out") + "'" + reuse);
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  const fs::path tree = dir.File("out/tree"), built = buildpaths::kContentTree;
  std::set<std::string> files, builtFiles;
  for (const auto& entry : fs::recursive_directory_iterator(tree))
    if (entry.is_regular_file())
      files.insert(fs::relative(entry.path(), tree).string());
  for (const auto& entry : fs::recursive_directory_iterator(built))
    if (entry.is_regular_file())
      builtFiles.insert(fs::relative(entry.path(), built).string());
  EXPECT_EQ(files, builtFiles);
  const auto bytes = [](const fs::path& path) { return fixtures::ReadWholeFile(path.string()); };
  for (const std::string& file : files)
    if (builtFiles.count(file) != 0) {
      EXPECT_TRUE(bytes(tree / file) == bytes(built / file)) << file << " differs from the build's";
    }
  EXPECT_TRUE(bytes(dir.File("out/mok.dat")) == bytes(buildpaths::kContentPack)) << "mok.dat differs from the build's";
}

// The match of two computer players on skirmish1-ai, run by mok headless on a copy of the run
// folder at 800 x 600 on the stepped clock with check-point files in the run folder. The input
// opens a map from the menu (at 800 x 600 the menus stand at (200, 120): skirmish1's row at 240,
// skirmish1-ai's at 290), raises the game speed three times with the desktop's "+" to its
// fastest, a step every 5 ms, and closes when the given number of steps has run: 15,000 (ten
// minutes of play at the normal speed), 1,500 in the sanitizer build, whose games run many times
// slower (a minute of play, in which the workers work, the soldiers walk and the towns make
// units). The run on the other map only has to differ, which it does from its first check
// points: it plays a fifth of that.
class SkirmishMatch : public testing::Test {
protected:
  static constexpr int32_t kSteps = kSanitized ? 1500 : 15000;
  static constexpr int32_t kOtherSteps = kSteps / 5;
  static constexpr int32_t kSkirmish1Row = 240;
  static constexpr int32_t kSkirmish1AiRow = 290;

  // The check-point files of one run, joined in their order. The seed is the stepped clock's
  // calendar time at the start.
  // With sound, the mix goes to the capture file capture.wav in the run folder.
  // A run without sound whose input another test of the suite played already in this process
  // (the sanitizer build's runs with and without sound are as long as the two runs of one input)
  // is not played again: its check points are those that run wrote, and its exit status, script
  // errors and language keys were checked there.
  std::string Play(const std::string& name, uint32_t seed, int32_t steps, int32_t mapRow = kSkirmish1AiRow,
                   bool sound = false) {
    const std::string key = std::to_string(seed) + " " + std::to_string(steps) + " " + std::to_string(mapRow);
    if (!sound) {
      const auto played = silentRuns.find(key);
      if (played != silentRuns.end())
        return played->second;
    }
    std::string stream = PlayAgain(name, seed, steps, mapRow, sound);
    if (!sound && !HasFailure())
      silentRuns[key] = stream;
    return stream;
  }
  std::string PlayAgain(const std::string& name, uint32_t seed, int32_t steps, int32_t mapRow, bool sound) {
    const std::string folder = dir.File(name);
    fixtures::WritePlayerProfile(folder);
    fs::create_directories(folder + "/SCRIPT/build");
    fs::copy_file(buildpaths::kContentPack, folder + "/mok.dat");
    std::ofstream(folder + "/mok.cfg") << "UseSound=" << (sound ? "yes" : "no") << "\nResolution=0\n";
    // The speed keys come after the map's start; then a step every 5 ms, with room to spare.
    const int32_t close = 6600 + 5 * steps + 2000;
    std::ofstream(folder + "/input.txt")
        << fixtures::kSkipIntro << "at 3000 mouse move 400 260\nat 3100 mouse down left\nat 3200 mouse up left\n"
           "at 3600 mouse move 400 "
        << mapRow << "\nat 3700 mouse down left\nat 3800 mouse up left\n"
        << fixtures::kFastestSpeed << "at " << close << " close\n";
    const std::string audio = sound ? "MOK_AUDIO=capture:" + folder + "/capture.wav" : "MOK_AUDIO=null";
    const std::vector<std::string> env = {"MOK_VIDEO=null", audio, "MOK_CLOCK=step:1:" + std::to_string(seed),
                                          "MOK_SYNC_FILES=.", "MOK_REGISTRY=" + folder + "/registry.reg",
                                          "MOK_INPUT=" + folder + "/input.txt"};
    const int status = fixtures::ExitStatusWithin(fixtures::StartProgram(buildpaths::kMokProgram, folder, {}, env), 1200);
    EXPECT_EQ(status, 0) << name;
    EXPECT_EQ(fixtures::ScriptErrors(folder), "") << name;
    for (const std::string& key : fixtures::MissingTexts(folder))
      ADD_FAILURE() << name << ": the language table lacks " << key;
    std::string stream;
    for (int32_t n = 0;; ++n) {
      char file[32];
      std::snprintf(file, sizeof file, "/syncpoints%03d", static_cast<int>(n));
      if (!fs::exists(folder + file))
        break;
      stream += fixtures::ReadWholeFile(folder + file);
    }
    return stream;
  }

  fixtures::TempDirectory dir;
  // The check points of the runs without sound this process played, by their input.
  static inline std::map<std::string, std::string> silentRuns;
};

// Two runs of one input write the same check points, also when the start-up's calendar differs:
// the map load seeds every generator the match draws from with fixed values. Another input (the
// other map's row) writes others over the steps both runs played.
TEST_F(SkirmishMatch, TwoRunsOfOneInputWriteTheSameCheckPointsWhateverTheCalendarAndAnotherInputOthers) {
  const std::string first = Play("first", 1, kSteps);
  const std::string second = Play("second", 1'700'000'000, kSteps);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "the calendar at the start changed the match";

  // The run's own record: every game step records the calendar once (the step's first point);
  // the units record their steps under "units", a step into the next cell of a walk at line 9328
  // and a worker's job at 5270; the creation queue records the units the towns made.
  const uint8_t game = fixtures::SourceKey("Kelmarod\\game");
  const uint8_t units = fixtures::SourceKey("units");
  const uint8_t creations = fixtures::SourceKey("SGO/netobjectcreationspeci.cpp");
  int64_t steps = 0, walks = 0, jobs = 0, creationRecords = 0;
  std::set<std::string> names;
  fixtures::ForEachSyncEntry(first, [&](const fixtures::SyncEntry& e) {
    if (e.isName) {
      names.insert(e.name);
      return;
    }
    const uint8_t key = static_cast<uint8_t>(e.tag >> 5);
    steps += key == game && e.line == 1757 ? 1 : 0;
    walks += key == units && e.line == 9328 ? 1 : 0;
    jobs += key == units && e.line == 5270 ? 1 : 0;
    creationRecords += key == creations ? 1 : 0;
  });
  EXPECT_GE(steps, kSteps);
  EXPECT_GT(walks, 0) << "no unit walked";
  EXPECT_GT(jobs, 0) << "no worker worked";
  EXPECT_GT(creationRecords, 0) << "no unit was created";
  for (const char* name : {"units", "SGO/netobjectcreationspeci.cpp"})
    EXPECT_EQ(names.count(name), 1u) << name;

  // Another input: other check points over the steps both played, not only a stream of another
  // length.
  const std::string other = Play("other", 1, kOtherSteps, kSkirmish1Row);
  const size_t common = std::min(other.size(), first.size());
  ASSERT_GT(common, 0u);
  EXPECT_FALSE(other.compare(0, common, first, 0, common) == 0) << "skirmish1 gave the check points of skirmish1-ai";
}

// The match heard through the capture output writes the check points of the match played
// without sound: the sounds played (and the variants of an id chosen for them) never steer the
// game, so computers of a network game may differ in their sound settings. (In the sanitizer
// build the match without sound is the first run of the test above, which the suite's process
// played already.)
TEST_F(SkirmishMatch, AMatchWritesTheSameCheckPointsWithSoundOnAndOff) {
  constexpr int32_t kSoundSteps = kSanitized ? 1500 : 6000;
  const std::string silent = Play("silent", 1, kSoundSteps);
  const std::string heard = Play("heard", 1, kSoundSteps, kSkirmish1AiRow, true);
  ASSERT_FALSE(silent.empty());
  EXPECT_EQ(silent.size(), heard.size());
  EXPECT_TRUE(silent == heard) << "the sound changed the match";
  // The heard run had its sounds: the capture holds more than silence, and every sound file of
  // the table (the variants among them) was there and decoded.
  const std::string capture = dir.ReadFile("heard/capture.wav");
  ASSERT_GT(capture.size(), 44u);
  size_t loud = 0;
  for (size_t i = 44; i + 1 < capture.size(); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(capture[i]) | static_cast<uint8_t>(capture[i + 1]) << 8);
    loud += sample > 1000 || sample < -1000 ? 1 : 0;
  }
  EXPECT_GT(loud, 1000u) << "the match was not heard";
  const std::vector<std::string> patterns = fixtures::LeftOutFiles(buildpaths::kContentReadme);
  for (const std::string& file : fixtures::MissingFiles(dir.File("heard")))
    EXPECT_TRUE(fixtures::IsLeftOut(file, patterns)) << file << " is missing or did not decode";
}

// The menu paper's rectangle at 1024 x 768.
constexpr uint32_t kMenuLeft = 312, kMenuTop = 204, kMenuRight = 712, kMenuBottom = 564;

size_t DifferingMenuPixels(const fixtures::RgbaPicture& a, const fixtures::RgbaPicture& b) {
  if (a.width < kMenuRight || a.height < kMenuBottom || b.width < kMenuRight || b.height < kMenuBottom ||
      a.rgba.empty() || b.rgba.empty())
    return ~size_t{0};
  size_t differing = 0;
  for (uint32_t y = kMenuTop; y < kMenuBottom; ++y)
    for (uint32_t x = kMenuLeft; x < kMenuRight; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        differing += a.rgba[(size_t{y} * a.width + x) * 4 + c] != b.rgba[(size_t{y} * b.width + x) * 4 + c] ? 1 : 0;
  return differing;
}

using fixtures::OnDisplay;
using fixtures::Sleep;
using fixtures::VirtualDisplay;

TEST_F(ContentRun, InARealWindowTheMenuLooksTheSameAndAClickOnExitEndsTheProgram) {
  const VirtualDisplay x(dir);
  if (x.display.empty())
    GTEST_SKIP() << x.why;
  const std::string& display = x.display;

  // Windowed at 1024 x 768, without the settings dialog: the window stands at the top left of
  // the screen, which has no window manager. The sound goes to SDL's dummy driver, which takes
  // it at the pace of a real one: the logos and the intro play with their sound tracks to their
  // ends (12 s) before the menu comes up.
  dir.WriteFile("mok.cfg", "UseSound=yes\nResolution=1\n");
  const pid_t mok = fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(), {"-W"},
                                           {"DISPLAY=" + display, "MOK_VIDEO=sdl", "MOK_AUDIO=sdl",
                                            "SDL_AUDIODRIVER=dummy", "MOK_REGISTRY=" + dir.File("registry.reg")});
  // The mouse stays off the menu, so no button is lit once the window has had a move: until then
  // the menu takes the mouse to be at the display's centre, where the start puts it. The menu may
  // take long to come up on a loaded machine (the intro plays at the sound device's pace): up to
  // two minutes.
  const fixtures::RgbaPicture headless =
      fixtures::ReadPngFile(std::string(buildpaths::kContentPictures) + "/mainmenu-1024x768.png");
  size_t differing = ~size_t{0};
  for (int i = 0; i < 480 && differing != 0; ++i) {
    Sleep(250);
    // A move each time (between two points off the menu): the window may take the first ones
    // while the intro plays, and the menu's cursor follows the moves it is given after.
    OnDisplay(display, "xdotool mousemove " + std::to_string(5 + i % 2) + " 5");
    if (OnDisplay(display, "import -window root '" + dir.File("window.png") + "'") == 0)
      differing = DifferingMenuPixels(fixtures::ReadPngFile(dir.File("window.png")), headless);
  }
  EXPECT_EQ(differing, 0u) << "the menu in the window differs from the headless picture (window.png)";
  // The intro's four videos and sound tracks were all there.
  for (const char* name : {"logo_qarvel", "presents", "logo_vistral", "intro"})
    EXPECT_EQ(dir.ReadFile("mok.log").find(std::string("intro/") + name), std::string::npos)
        << "mok.log names a missing file of " << name;
  // "Exit", the third button: the mouse comes over it, then presses and lets go a few frames on.
  // Under a heavy load (the sanitizer build beside many other tests) a frame can outlast the
  // press, so a click the menu did not take is given again, held longer each time.
  bool exited = false;
  int status = 0;
  for (int attempt = 0; attempt < 4 && !exited; ++attempt) {
    OnDisplay(display, "xdotool mousemove 512 464");
    Sleep(500);
    OnDisplay(display, "xdotool mousedown 1");
    Sleep(200 + 800 * attempt);
    OnDisplay(display, "xdotool mouseup 1");
    for (int tenths = 0; tenths < 100 && !exited; ++tenths) {
      exited = ::waitpid(mok, &status, WNOHANG) == mok;
      if (!exited)
        Sleep(100);
    }
  }
  if (exited) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    ADD_FAILURE() << "mok did not end after four clicks on Exit";
    fixtures::ExitStatusWithin(mok, 1);
  }
}

// Shift pressed and let go on the display, four times a second for two seconds: a key let go
// during the logos skips them, another during the intro ends it, and the menus take Shift for
// nothing.
void SkipIntroOnDisplay(const std::string& display) {
  for (int i = 0; i < 8; ++i) {
    OnDisplay(display, "xdotool key shift");
    Sleep(250);
  }
}

// A click of the left button at a point of the display: the mouse comes over it and rests
// there, then presses and lets go, as a player's does.
void ClickOnDisplay(const std::string& display, int x, int y) {
  OnDisplay(display, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
  Sleep(400);
  OnDisplay(display, "xdotool mousedown 1");
  Sleep(200);
  OnDisplay(display, "xdotool mouseup 1");
  OnDisplay(display, "xdotool mousemove 512 300");
  Sleep(500);
}

// The squares of 24 x 24 pixels of the game view (below the top bar, above the bottom bar, at
// 1024 x 768), every 8 pixels, in which at least nine in ten pixels differ between the two
// pictures: a building put up where there was grass covers several such squares, a walking
// person or a felled tree, narrower than a square, none.
int ChangedSquares(const fixtures::RgbaPicture& a, const fixtures::RgbaPicture& b) {
  constexpr uint32_t kSide = 24, kStride = 8, kTop = 40, kBottom = 550, kRight = 1024;
  if (a.width < kRight || b.width < kRight || a.height < kBottom || b.height < kBottom || a.rgba.empty() ||
      b.rgba.empty())
    return -1;
  int changed = 0;
  for (uint32_t top = kTop; top + kSide <= kBottom; top += kStride)
    for (uint32_t left = 0; left + kSide <= kRight; left += kStride) {
      uint32_t differing = 0;
      for (uint32_t y = top; y < top + kSide; ++y)
        for (uint32_t x = left; x < left + kSide; ++x) {
          const size_t i = (size_t{y} * a.width + x) * 4, j = (size_t{y} * b.width + x) * 4;
          differing += a.rgba[i] != b.rgba[j] || a.rgba[i + 1] != b.rgba[j + 1] || a.rgba[i + 2] != b.rgba[j + 2];
        }
      changed += differing * 10 >= kSide * kSide * 9 ? 1 : 0;
    }
  return changed;
}

// reka's watch variant in a real window: the two computer players' towns, each brought into the
// view by a click on the minimap, show new buildings where there was grass or a fresh site at
// the start. The game runs at its fastest speed on the stepped clock (10 ms a frame, a step
// every 5 ms), so that its first minutes pass in seconds; the towns' pictures are taken again
// every few seconds until both have grown, for at most 40 rounds. The pictures stay in the run
// folder (west-start.png, west.png, east-start.png, east.png).
TEST_F(ContentRun, InARealWindowBothTownsOfRekaPutUpNewBuildings) {
  const VirtualDisplay x(dir);
  if (x.display.empty())
    GTEST_SKIP() << x.why;
  const std::string& display = x.display;
  dir.WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
  const pid_t mok = fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(), {"-W", "-T"},
                                           {"DISPLAY=" + display, "MOK_VIDEO=sdl", "MOK_AUDIO=null",
                                            "MOK_CLOCK=step:10:1", "MOK_REGISTRY=" + dir.File("registry.reg")});
  const auto shot = [&](const std::string& name) {
    const std::string path = dir.File(name + ".png");
    return OnDisplay(display, "import -window root '" + path + "'") == 0 ? fixtures::ReadPngFile(path)
                                                                          : fixtures::RgbaPicture{};
  };
  // The menu shows; "Single player", then reka's watch variant (the map list's fourth button,
  // right of reka).
  const fixtures::RgbaPicture menu =
      fixtures::ReadPngFile(std::string(buildpaths::kContentPictures) + "/mainmenu-1024x768.png");
  size_t differing = ~size_t{0};
  for (int i = 0; i < 60 && differing != 0; ++i) {
    Sleep(250);
    // Shift skips the start's videos; the mouse moves between two points off the menu each
    // time, so that the menu's cursor follows a move given after the videos.
    OnDisplay(display, "xdotool key shift mousemove " + std::to_string(5 + i % 2) + " 5");
    differing = DifferingMenuPixels(shot("window"), menu);
  }
  if (differing != 0) {
    ADD_FAILURE() << "the menu did not show (window.png)";
    ::kill(mok, SIGKILL);
    fixtures::ExitStatusWithin(mok, 10);
    return;
  }
  ClickOnDisplay(display, 512, 344);
  ClickOnDisplay(display, 612, 419);
  // The map is there when the menu has gone from its place.
  for (int i = 0; i < 80 && DifferingMenuPixels(shot("window"), menu) < 100'000; ++i)
    Sleep(250);
  Sleep(1000);
  // The map uncovered (Shift+O), the fastest speed ("+" three times).
  OnDisplay(display, "xdotool keydown shift key o keyup shift");
  for (int i = 0; i < 3; ++i)
    OnDisplay(display, "xdotool key KP_Add");
  // The minimap's points of the west town (its hall at 24, 56) and the east town (102, 56).
  const auto town = [&](int index, const std::string& name) {
    ClickOnDisplay(display, index == 0 ? 64 : 158, 636);
    return shot(name);
  };
  // The start's pictures once the map has faded in.
  Sleep(3000);
  const fixtures::RgbaPicture westStart = town(0, "west-start"), eastStart = town(1, "east-start");
  ASSERT_FALSE(westStart.rgba.empty());
  ASSERT_FALSE(eastStart.rgba.empty());
  int west = 0, east = 0;
  for (int i = 0; i < 40 && (west < 8 || east < 8); ++i) {
    Sleep(1500);
    west = ChangedSquares(westStart, town(0, "west"));
    east = ChangedSquares(eastStart, town(1, "east"));
  }
  EXPECT_GE(west, 8) << "the west town put up no building (west-start.png, west.png)";
  EXPECT_GE(east, 8) << "the east town put up no building (east-start.png, east.png)";
  ::kill(mok, SIGTERM);
  fixtures::ExitStatusWithin(mok, 10);
}

// The pixels of the screen picture that are not black in the rows given.
size_t LitPixels(const fixtures::RgbaPicture& shot, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right) {
  size_t lit = 0;
  for (uint32_t y = top; y < bottom && y < shot.height; ++y)
    for (uint32_t x = left; x < right && x < shot.width; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        lit += shot.rgba[(size_t{y} * shot.width + x) * 4 + c] != 0 ? 1 : 0;
  return lit;
}

// At 1280 x 1024 in a window (-W) and in full screen, on a display of that size without a window
// manager: the game covers the screen, its bottom panel shows, and a click on the minimap where it
// is drawn moves the view.
// Then at 1024 x 768 full screen, scaled onto the same display, a click on "Exit" where it is
// drawn ends the program.
TEST_F(ContentRun, WithoutAWindowManagerTheGameCoversTheDisplayAndTakesClicksWhereDrawn) {
  const VirtualDisplay screen(dir);
  if (screen.display.empty())
    GTEST_SKIP() << screen.why;
  const std::string& display = screen.display;
  const std::vector<std::string> env = {"DISPLAY=" + display, "MOK_VIDEO=sdl", "MOK_AUDIO=null",
                                        "MOK_REGISTRY=" + dir.File("registry.reg")};
  pid_t mok = -1;
  // At 1280 x 1024 the menus stand at (440, 332): "Single player", then skirmish1. A click is
  // given until the screen shows the game's bottom panel.
  auto click = [&](int x, int y) {
    OnDisplay(display, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    Sleep(400);
    OnDisplay(display, "xdotool mousedown 1");
    Sleep(300);
    OnDisplay(display, "xdotool mouseup 1");
  };
  auto shot = [&](const char* name) {
    if (OnDisplay(display, "import -window root '" + dir.File(name) + "'") != 0)
      return fixtures::RgbaPicture{};
    return fixtures::ReadPngFile(dir.File(name));
  };
  for (const char* window : {"-W", ""}) {
    SCOPED_TRACE(*window != 0 ? "in a window" : "in full screen");
    dir.WriteFile("mok.cfg", "UseSound=no\nResolution=2\n");
    mok = fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(),
                                 *window != 0 ? std::vector<std::string>{window} : std::vector<std::string>{}, env);
    Sleep(3000);
    SkipIntroOnDisplay(display);
    fixtures::RgbaPicture game;
    for (int attempt = 0; attempt < 20; ++attempt) {
      OnDisplay(display, "xdotool key shift");
      click(636, 470);
      Sleep(1500);
      click(636, 450);
      Sleep(4000 + 1000 * attempt);
      OnDisplay(display, "xdotool mousemove 900 300");
      Sleep(500);
      game = shot("game.png");
      if (!game.rgba.empty() && LitPixels(game, 1010, 1024, 0, 1280) > 1000)
        break;
    }
    EXPECT_EQ(game.width, 1280u);
    EXPECT_EQ(game.height, 1024u);
    EXPECT_GT(LitPixels(game, 1010, 1024, 0, 1280), 1000u) << "the bottom rows are black (game.png)";
    EXPECT_GT(LitPixels(game, 1010, 1024, 1100, 1280), 100u) << "the right of the bottom panel is cut (game.png)";
    // The minimap at the bottom left: a click at its far corner brings the view there.
    click(210, 900);
    Sleep(1500);
    OnDisplay(display, "xdotool mousemove 900 300");
    Sleep(1000);
    const fixtures::RgbaPicture moved = shot("moved.png");
    EXPECT_EQ(moved.rgba.size(), game.rgba.size());
    size_t changed = 0;
    for (uint32_t y = 200; y < 700 && game.width == 1280 && moved.rgba.size() == game.rgba.size(); ++y)
      for (uint32_t x = 100; x < 1200; ++x)
        changed += moved.rgba[(size_t{y} * 1280 + x) * 4 + 1] != game.rgba[(size_t{y} * 1280 + x) * 4 + 1] ? 1 : 0;
    EXPECT_GT(changed, 100000u) << "the view did not move (game.png, moved.png)";
    ::kill(mok, SIGTERM);
    fixtures::ExitStatusWithin(mok, 10);
  }

  // 1024 x 768 scaled by 1.25 with bars of 32 rows above and below: "Exit" of the main menu at
  // (512, 464) is drawn at (640, 612).
  dir.WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
  mok = fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(), {}, env);
  Sleep(3000);
  SkipIntroOnDisplay(display);
  bool exited = false;
  int status = 0;
  for (int attempt = 0; attempt < 4 && !exited; ++attempt) {
    OnDisplay(display, "xdotool key shift");
    click(640, 612);
    for (int tenths = 0; tenths < 100 && !exited; ++tenths) {
      exited = ::waitpid(mok, &status, WNOHANG) == mok;
      if (!exited)
        Sleep(100);
    }
  }
  EXPECT_TRUE(exited) << "a click on Exit where it is drawn did not end the program";
  if (!exited)
    fixtures::ExitStatusWithin(mok, 1);
}

} // namespace

}  // namespace content_tests

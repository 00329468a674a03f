// Profiles and saved games through the menus of the default content, in mok headless on the
// stepped clock with check-point files, the input only clicks and keys: the first start makes
// the profile Anna, reka (two players, the computer player builds and fights) starts from "Single
// player", the desktop's "+" raises the speed to its fastest (a step every 5 ms), the player's
// units are selected and sent off. The in-game menu (F10) saves the game as "prvni", "Main
// menu" ends it after its question, "Load" of the main menu brings it back, and the game goes
// on. The check points from the load on are those of the same start played on without saving,
// here and in a new process at 800 x 600; a refused name, a damaged file and one of another
// version change nothing; "Quit" asks first; the emergency save of a fault is listed and loads.
#include "fixtures/buildpaths.h"
#include "fixtures/checkpointfiles.h"
#include "fixtures/contentinput.h"
#include "fixtures/pngfile.h"
#include "fixtures/programrun.h"
#include "fixtures/sanitizer.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace savedgames_tests {
namespace {

namespace fs = std::filesystem;

// Game steps played before the save and after the load: three minutes at 40 ms a step (fewer in
// the sanitizer build, whose frames are slow).
constexpr int32_t kSteps = fixtures::kSanitized ? 1500 : 4500;
constexpr int kRunSeconds = fixtures::kSanitized ? 1500 : 300;

std::string Click(int32_t at, int32_t x, int32_t y, const char* button = "left") {
  return "at " + std::to_string(at) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\nat " +
         std::to_string(at + 100) + " mouse down " + button + "\nat " + std::to_string(at + 200) + " mouse up " +
         button + "\n";
}
std::string Key(int32_t at, const char* key) {
  return "at " + std::to_string(at) + " key down " + key + "\nat " + std::to_string(at + 100) + " key up " + key +
         "\n";
}
// One character a tenth of a second: the edit box takes the last character of each pass.
std::string Type(int32_t at, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    out += "at " + std::to_string(at + 100 * static_cast<int32_t>(i)) + " char " + text[i] + "\n";
  return out;
}
std::string Shot(int32_t at) { return Key(at, "F12"); }

// At 1024 x 768 every paper of the menus stands at (312, 204); a button at (x, y) of a paper is
// clicked at its middle.
int32_t OnPaperX(int32_t x) { return 312 + x + 96; }
int32_t OnPaperY(int32_t y) { return 204 + y + 18; }
// The save paper's "Save": a line of text right of the name's box, its middle 356 pixels in.
constexpr int32_t kPaperSaveX = 312 + 356;

// The first start: the name Anna in the question's edit box, its "OK"; then "Single player" and
// reka, the speed to its fastest, the units around the hall selected and sent to the right.
std::string Prefix() {
  std::string in = Type(3000, "Anna") + Click(3600, OnPaperX(100), OnPaperY(210));
  in += Click(4200, OnPaperX(100), OnPaperY(120)) + Click(4800, OnPaperX(0), OnPaperY(195));
  for (int32_t i = 0; i < 3; ++i)
    in += Key(7000 + 200 * i, "0x6B");
  in += "at 8000 mouse move 300 200\nat 8100 mouse down left\nat 8300 mouse move 700 500\nat 8400 mouse up left\n";
  in += Click(8600, 650, 300, "right");
  return in;
}
// When the save is clicked: the given steps after the speed went up.
constexpr int32_t kSaveMenu = 7600 + 5 * kSteps;
constexpr int32_t kSaveClick = kSaveMenu + 1800;

// The save through the in-game menu: F10, "Save", the name typed, the paper's "Save".
std::string SaveAs(int32_t at, const std::string& name) {
  return Key(at, "F10") + Click(at + 500, OnPaperX(100), OnPaperY(90)) + Type(at + 1000, name) +
         Click(at + 1800, kPaperSaveX, OnPaperY(60));
}

using fixtures::AgreeingSteps;
using fixtures::CheckPoints;

class SavedGameMenus : public testing::Test {
protected:
  // A run folder: the pack, SCRIPT/ and PROFILES/ (empty: the first start asks for a name).
  static std::string Folder(const std::string& name, const char* resolution = "1") {
    const std::string folder = Dir().File(name);
    fs::create_directories(folder + "/PROFILES");
    fs::create_directories(folder + "/SCRIPT/maps");
    fs::copy_file(buildpaths::kContentPack, folder + "/mok.dat");
    std::ofstream(folder + "/mok.cfg") << "UseSound=no\nResolution=" << resolution << "\n";
    return folder;
  }
  static pid_t Start(const std::string& folder, const std::string& input) {
    // The start's videos are skipped by a key, so the menus come up at the times the input gives.
    std::ofstream(folder + "/input.txt") << fixtures::kSkipIntro << input;
    const std::vector<std::string> env = {"MOK_VIDEO=null", "MOK_AUDIO=null", "MOK_CLOCK=step:5:1",
                                          "MOK_SYNC_FILES=.", "MOK_REGISTRY=" + folder + "/registry.reg",
                                          "MOK_INPUT=" + folder + "/input.txt"};
    return fixtures::StartProgram(buildpaths::kMokProgram, folder, {}, env);
  }
  static int Run(const std::string& folder, const std::string& input) {
    return fixtures::ExitStatusWithin(Start(folder, input), kRunSeconds);
  }
  static CheckPoints Read(const std::string& folder) { return fixtures::ReadCheckPoints(folder); }
  static std::string ReadFile(const std::string& path) { return fixtures::ReadWholeFile(path); }
  static bool NoScriptErrors(const std::string& folder) {
    return !fs::exists(folder + "/SCRIPT/scripterr.log") && !fs::exists(folder + "/scripterr.log");
  }
  // The profile's folder holds its files and the one saved game named, nothing else.
  static void ExpectOnlyInProfile(const std::string& folder, const char* saved) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/PROFILES/Anna"))
      EXPECT_TRUE(entry.path().filename() == "config.pro" || entry.path().filename() == "config.bak" ||
                  entry.path().filename() == saved)
          << entry.path() << " was written";
  }
  // The suite's run that saved, went to the main menu and loaded: the profile and the save are
  // in their folder, the game went back once more than the reference's, to the step the load
  // brought; answers that step (none on a failure).
  static std::optional<size_t> SavedRunsLoad(const CheckPoints& run, const CheckPoints& ref) {
    EXPECT_EQ(referenceStatus, 0);
    EXPECT_EQ(savedStatus, 0);
    EXPECT_TRUE(NoScriptErrors(saved));
    EXPECT_TRUE(fs::exists(saved + "/PROFILES/Anna/config.pro")) << "the first start made the profile";
    EXPECT_TRUE(fs::exists(saved + "/PROFILES/Anna/prvni.sav")) << "the save is in the profile's folder";
    EXPECT_NE(ReadFile(saved + "/PROFILES/Anna/prvni.sav").find("reka"), std::string::npos)
        << "the saved game is not of reka";
    const std::vector<size_t> back = run.StepsBack();
    if (back.size() != ref.StepsBack().size() + 1) {
      ADD_FAILURE() << "the game never went back to the saved step";
      return std::nullopt;
    }
    return back.back();
  }
  // The loaded game's steps from the one the load brought on are those of the reference from
  // the step of the same clock, for the steps played after the load.
  static void ExpectContinuesAsTheReference(const CheckPoints& run, size_t load, const CheckPoints& ref) {
    const std::optional<size_t> same = ref.StepAt(run.Clock(load));
    ASSERT_TRUE(same.has_value()) << "the reference never reached the loaded step";
    EXPECT_GE(AgreeingSteps(run, load, ref, *same), static_cast<size_t>(kSteps));
  }
  // The pixels of a band of the menu paper (its line under the title) that differ between two
  // screen pictures.
  static size_t LineBandChanges(const std::string& folder, int before, int after) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, "/vistral%02d.tga", before);
    std::snprintf(b, sizeof b, "/vistral%02d.tga", after);
    const fixtures::RgbaPicture x = fixtures::ReadTga32File(folder + a), y = fixtures::ReadTga32File(folder + b);
    if (x.rgba.empty() || x.width != y.width || x.height != y.height)
      return 0;
    size_t changed = 0;
    // The band lies at y 244 to 262.
    for (uint32_t row = 244; row <= 262 && row < x.height; ++row) {
      for (uint32_t col = 330; col < 700; ++col)
        for (uint32_t c = 0; c < 3; ++c)
          changed += x.rgba[(size_t{row} * x.width + col) * 4 + c] != y.rgba[(size_t{row} * y.width + col) * 4 + c];
    }
    return changed;
  }

  // The run without a save (its check points are the reference) and the run that saves, goes to
  // the main menu and loads; made once for the suite.
  static void SetUpTestSuite() {
    reference = Folder("reference");
    const int32_t end = kSaveClick + 5 * kSteps + 8000;
    referenceStatus = Run(reference, Prefix() + "at " + std::to_string(end) + " close\n");
    saved = Folder("saved");
    // After the save: F10, "Main menu" and its "Yes"; in the main menu "Load" and the first saved
    // game of its list; then the steps again.
    const int32_t menu = kSaveClick + 1000;
    const std::string input = Prefix() + SaveAs(kSaveMenu, "prvni") + Key(menu, "F10") +
                              Click(menu + 500, OnPaperX(100), OnPaperY(250)) + Shot(menu + 900) +
                              Click(menu + 1000, OnPaperX(100), OnPaperY(200)) +
                              Click(menu + 2000, OnPaperX(100), OnPaperY(65)) +
                              Click(menu + 2600, OnPaperX(15), OnPaperY(65)) + Shot(menu + 3500) + "at " +
                              std::to_string(menu + 2800 + 5 * kSteps + 1000) + " close\n";
    savedStatus = Run(saved, input);
  }
  static void TearDownTestSuite() { dir.reset(); }
  static const fixtures::TempDirectory& Dir() {
    if (!dir)
      dir = std::make_unique<fixtures::TempDirectory>();
    return *dir;
  }

  static inline std::unique_ptr<fixtures::TempDirectory> dir;
  static inline std::string reference, saved;
  static inline int referenceStatus = -1, savedStatus = -1;
};

// The game loaded from the main menu continues as the game that never was saved: its check points
// from the load on are the reference's from the same step (the units' waits after a blocked step
// and the computer player's alarm count game steps and world updates, not the frames the menus
// drew in between).
TEST_F(SavedGameMenus, ASavedGameLoadedFromTheMainMenuContinuesAsIfNeverSaved) {
  const CheckPoints a = Read(saved), b = Read(reference);
  const std::optional<size_t> load = SavedRunsLoad(a, b);
  ASSERT_TRUE(load.has_value());
  ASSERT_EQ(a.LoadedStep(), load);
  ExpectContinuesAsTheReference(a, *load, b);
}

// In a new process at another display mode the same file continues the same: the world updates
// on the steps of the game's own count, whatever the process's step timer counted before.
TEST_F(SavedGameMenus, TheSaveLoadedInANewProcessAt800x600ContinuesTheSame) {
  ASSERT_EQ(savedStatus, 0);
  const std::string folder = Folder("later", "0");
  fs::create_directories(folder + "/PROFILES/Anna");
  fs::copy_file(saved + "/PROFILES/Anna/config.pro", folder + "/PROFILES/Anna/config.pro");
  fs::copy_file(saved + "/PROFILES/Anna/prvni.sav", folder + "/PROFILES/Anna/prvni.sav");
  // At 800 x 600 the papers stand at (200, 120): "Load", then the first saved game.
  const std::string input = Click(3000, 200 + 100 + 96, 120 + 65 + 18) + Click(3600, 200 + 15 + 96, 120 + 65 + 18) +
                            "at " + std::to_string(3800 + 5 * kSteps + 1000) + " close\n";
  ASSERT_EQ(Run(folder, input), 0);
  EXPECT_TRUE(NoScriptErrors(folder));
  const CheckPoints c = Read(folder), b = Read(reference);
  const std::optional<size_t> load = c.LoadedStep();
  ASSERT_TRUE(load.has_value()) << "the loaded game never ran";
  ExpectContinuesAsTheReference(c, *load, b);
}

// The save is in the profile's folder under its name, and the question of "Main menu" leaves the
// game running until its "Yes"; the game then loaded from the main menu's "Load" is the saved one.
TEST_F(SavedGameMenus, TheSaveGoesIntoTheProfilesFolderAndLoadsFromTheMainMenu) {
  const CheckPoints a = Read(saved), b = Read(reference);
  const std::optional<size_t> loaded = SavedRunsLoad(a, b);
  ASSERT_TRUE(loaded.has_value());
  const size_t load = *loaded;
  const std::optional<size_t> same = b.StepAt(a.Clock(load));
  ASSERT_TRUE(same.has_value());
  // Up to the save the two runs are one; the game ran on while the question stood.
  EXPECT_EQ(AgreeingSteps(a, 0, b, 0, *same), *same);
  EXPECT_GT(load, *same + 10) << "the question of Main menu stopped the game";
  EXPECT_GT(a.steps.size() - load, static_cast<size_t>(kSteps)) << "the loaded game did not go on";
}

// A name with a "/" and a saved game of another version (the game's version byte changed) each
// say why and change nothing: the game goes on as the reference; "Quit" asks, its "No" goes on,
// then its "Yes" ends the program.
TEST_F(SavedGameMenus, ARefusedNameOrVersionChangesNothingAndQuitAsksFirst) {
  ASSERT_EQ(referenceStatus, 0);
  ASSERT_EQ(savedStatus, 0);
  const std::string folder = Folder("refused");
  // The folder of a profile without its file: the start finds no profile and asks, and the
  // profile made then takes the folder with the file in it.
  fs::create_directories(folder + "/PROFILES/Anna");
  std::string other = ReadFile(saved + "/PROFILES/Anna/prvni.sav");
  ASSERT_GT(other.size(), 100u);
  other[10] = static_cast<char>(other[10] + 1); // the byte after "cGame": the body's version
  std::ofstream(folder + "/PROFILES/Anna/other.sav", std::ios::binary) << other;

  const int32_t t = kSaveMenu;
  std::string input = Prefix() + Key(t, "F10") + Click(t + 500, OnPaperX(100), OnPaperY(90)) + Shot(t + 900) +
                      Type(t + 1000, "a/b") + Click(t + 1500, kPaperSaveX, OnPaperY(60)) + Shot(t + 2000) +
                      // "Back", then "Load" of the in-game menu and its only saved game.
                      Click(t + 2200, OnPaperX(15), OnPaperY(270)) + Click(t + 2700, OnPaperX(100), OnPaperY(130)) +
                      Shot(t + 3100) + Click(t + 3200, OnPaperX(15), OnPaperY(65)) + Shot(t + 4000) +
                      // "Back" and "Continue".
                      Click(t + 4200, OnPaperX(15), OnPaperY(270)) + Click(t + 4700, OnPaperX(100), OnPaperY(50));
  // Later "Quit": "No", and again "Quit": "Yes". No close follows.
  const int32_t quit = t + 8000;
  input += Key(quit, "F10") + Click(quit + 500, OnPaperX(100), OnPaperY(290)) +
           Click(quit + 1000, OnPaperX(100), OnPaperY(260)) + Key(quit + 3000, "F10") +
           Click(quit + 3500, OnPaperX(100), OnPaperY(290)) + Click(quit + 4000, OnPaperX(100), OnPaperY(200));
  ASSERT_EQ(Run(folder, input), 0) << "Quit and its Yes end the program";
  EXPECT_TRUE(NoScriptErrors(folder));
  ExpectOnlyInProfile(folder, "other.sav");
  EXPECT_FALSE(fs::exists(folder + "/PROFILES/a")) << "the refused name made a folder";
  EXPECT_GT(LineBandChanges(folder, 1, 2), 0u) << "the refused name shows no line";
  EXPECT_GT(LineBandChanges(folder, 3, 4), 0u) << "the file of another version shows no line";
  // The game ran on through all of it, and after the "No" of Quit, as the reference.
  const CheckPoints d = Read(folder), b = Read(reference);
  ASSERT_FALSE(d.steps.empty());
  EXPECT_EQ(d.StepsBack().size(), b.StepsBack().size()) << "the refused file replaced the game";
  const uint32_t end = d.Clock(d.steps.size() - 1);
  EXPECT_GT(end, b.Clock(0) + 40u * (kSteps + 200)) << "the game did not go on to the second Quit";
  EXPECT_EQ(AgreeingSteps(d, 0, b, 0), d.steps.size());
}

// A damaged saved game (the first third of a good one) says why and brings the running game back:
// its clock goes on from the step it had, and no file is left.
TEST_F(SavedGameMenus, ADamagedSavedGameLeavesTheRunningGame) {
  ASSERT_EQ(savedStatus, 0);
  const std::string folder = Folder("damaged");
  fs::create_directories(folder + "/PROFILES/Anna");
  const std::string good = ReadFile(saved + "/PROFILES/Anna/prvni.sav");
  ASSERT_GT(good.size(), 100u);
  std::ofstream(folder + "/PROFILES/Anna/damaged.sav", std::ios::binary) << good.substr(0, good.size() / 3);
  const int32_t t = kSaveMenu;
  const std::string input = Prefix() + Key(t, "F10") + Click(t + 500, OnPaperX(100), OnPaperY(130)) + Shot(t + 900) +
                            Click(t + 1000, OnPaperX(15), OnPaperY(65)) + Shot(t + 1800) +
                            Click(t + 2000, OnPaperX(15), OnPaperY(270)) +
                            Click(t + 2500, OnPaperX(100), OnPaperY(50)) + "at " + std::to_string(t + 6000) +
                            " close\n";
  ASSERT_EQ(Run(folder, input), 0);
  EXPECT_TRUE(NoScriptErrors(folder));
  EXPECT_GT(LineBandChanges(folder, 1, 2), 0u) << "the damaged file shows no line";
  ExpectOnlyInProfile(folder, "damaged.sav");
  const CheckPoints d = Read(folder), b = Read(reference);
  EXPECT_EQ(d.StepsBack().size(), b.StepsBack().size()) << "the game went back or was lost";
  ASSERT_GT(d.steps.size(), static_cast<size_t>(kSteps + 500)) << "the game did not go on after the failed load";
  EXPECT_EQ(d.LoadedStep(), b.LoadedStep()) << "the game's clock jumped at the failed load";
}

// A fault in a running game writes the emergency save into the profile's folder; the next start
// lists it on "Load", marked, and loads it.
TEST_F(SavedGameMenus, TheEmergencySaveOfAFaultIsListedAndLoads) {
  // The fault comes at a moment of its own. One that finds the game inside the memory allocator
  // makes no save, by design (the save allocates), and its report says so: that run is made
  // again, at most three times in all.
  std::string folder, crash;
  for (int run = 0; run < 3 && crash.empty(); ++run) {
    folder = Folder("fault" + std::to_string(run));
    const pid_t mok = Start(folder, Prefix() + Shot(9000) + "at 60000 close\n");
    for (int i = 0; i < kRunSeconds * 10 && !fs::exists(folder + "/vistral01.tga"); ++i) {
      const timespec pause{0, 100'000'000};
      ::nanosleep(&pause, nullptr);
    }
    ASSERT_TRUE(fs::exists(folder + "/vistral01.tga")) << "the game did not start";
    ::kill(mok, SIGSEGV);
    EXPECT_NE(fixtures::ExitStatusWithin(mok, 60), 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/PROFILES/Anna"))
      if (entry.path().filename().string().rfind("crashsav", 0) == 0)
        crash = entry.path().filename().string();
    const std::string log = ReadFile(folder + "/crash.log");
    if (crash.empty() && log.find("Emergency save skipped: the crash hit the memory allocator\n") == std::string::npos)
      break;
  }
  ASSERT_EQ(crash.size(), 26u) << "no emergency save in the profile's folder; crash.log:\n"
                                << ReadFile(folder + "/crash.log");
  fs::remove(folder + "/vistral01.tga");
  for (int n = 0;; ++n) {
    char file[32];
    std::snprintf(file, sizeof file, "/syncpoints%03d", n);
    if (!fs::remove(folder + file))
      break;
  }
  // "Load", a picture of the list, the first (the only) saved game, the game for a while.
  const std::string input = Click(3000, OnPaperX(100), OnPaperY(65)) + Shot(3400) +
                            Click(3600, OnPaperX(15), OnPaperY(65)) + "at 8000 close\n";
  ASSERT_EQ(Run(folder, input), 0);
  EXPECT_TRUE(NoScriptErrors(folder));
  const CheckPoints loaded = Read(folder);
  EXPECT_GT(loaded.steps.size(), 100u) << "the emergency save did not bring a game back";
}

} // namespace

}  // namespace savedgames_tests

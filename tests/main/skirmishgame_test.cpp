// A game of skirmish1 on the built default content, played in this process through the program's
// own start-up and main loop: the headless backend plays the input, given a part at a time as a
// player would answer what the game shows, and the test reads the game between the loop's turns.
#include "fixtures/contentinput.h"
#include "fixtures/tempdir.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worlddraw.h"
#include "main/mainloop.h"
#include "main/startup.h"
#include "natives/reports.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "platform/ui/inputscript.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "sound/sounddevice.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class SkirmishGame : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(MOK_CONTENT_PACK, dir.File("mok.dat"));
    fs::create_directories(dir.File("PROFILES"));
    fs::create_directories(dir.File("SCRIPT/maps"));
    previous = fs::current_path();
    fs::current_path(dir.Path());
    dir.WriteFile("input.txt", "");
    ::setenv("MOK_VIDEO", "null", 1);
    ::setenv("MOK_AUDIO", "null", 1);
    ::setenv("MOK_CLOCK", "step:10", 1);
    ::setenv("MOK_REGISTRY", dir.File("registry.reg").c_str(), 1);
    ::setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
  }
  void TearDown() override { fs::current_path(previous); }

  // The start-up as the program runs it, up to the main loop.
  void Start(std::string commandLine) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const std::optional<int> early = StartUp(nullptr, line.data(), 1);
    ASSERT_FALSE(early.has_value()) << "the start-up ended with " << *early;
    BeginMainLoop();
  }
  static platform::NullBackend& Backend() {
    return dynamic_cast<platform::NullBackend&>(platform::CurrentWindowBackend());
  }
  // Input from now on, in the input script's lines: each part after the one before.
  void Play(std::initializer_list<std::string> parts) {
    for (const std::string& text : parts) {
      platform::InputScript script;
      std::string error;
      ASSERT_TRUE(platform::ParseInputScript(text, &script, &error)) << error;
      Backend().PlayFromNow(script);
    }
  }
  void Play(const std::string& text) { Play({text}); }
  // Turns of the main loop until the condition holds or the clock has moved on by the time
  // given; false when the program quit first. The condition is looked at between turns.
  bool RunUntil(const std::function<bool()>& done, uint32_t ms) {
    const uint32_t end = platform::PreciseMs() + ms;
    while (!done()) {
      if (static_cast<int32_t>(platform::PreciseMs() - end) >= 0)
        return false;
      if (RunMainLoopTurn(&exitCode)) {
        quit = true;
        return false;
      }
    }
    return true;
  }
  void RunFor(uint32_t ms) { RunUntil([] { return false; }, ms); }
  // The rest of the run: the quit and the shutdown; the exit code.
  int32_t Finish() {
    Play("close\n");
    RunUntil([this] { return quit; }, 60000);
    return RunShutdown(exitCode);
  }

  static int64_t Steps() { return gGame.Timers.MsClock / 40; }
  // The screen point of a cell in the current view, as the input script writes it.
  static std::string At(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    float sx = 0, sy = 0;
    CellToScreen(x, y, 0, 0, sx, sy);
    return std::to_string(static_cast<int>(sx) + dx) + " " + std::to_string(static_cast<int>(sy) + dy);
  }
  static std::string Click(const std::string& point, const char* button = "left") {
    return "at 100 mouse move " + point + "\nat 200 mouse down " + button + "\nat 300 mouse up " + button + "\n";
  }
  // The living units of a player: its soldiers of the person type given (0 any), or its buildings
  // of the type given.
  static int32_t Soldiers(int32_t player, int32_t type = 0) {
    int32_t n = 0;
    for (const cUnit& unit : gWorld.objekty.units) {
      const cSoldier* soldier = unit.soldier.Get();
      n += unit.inUse != 0 && unit.IsAlive() && soldier != nullptr && soldier->OwnerPlayer.Get() != nullptr &&
                   soldier->OwnerPlayer.Get()->ID == player && unit.building == nullptr &&
                   (type == 0 || (soldier->PersonRow != nullptr && soldier->PersonRow->Id == type))
               ? 1
               : 0;
    }
    return n;
  }
  static cUnit* Building(int32_t type) {
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.inUse != 0 && unit.IsAlive() && unit.building != nullptr && unit.building->buildingType != nullptr &&
          unit.building->buildingType->Id == type)
        return &unit;
    return nullptr;
  }

  fixtures::TempDirectory dir;
  fs::path previous;
  int32_t exitCode = 0;
  bool quit = false;
};

// The panel's buttons at 1024 x 768: a worker's first building page, the barracks on it, and the
// barracks' first soldier.
constexpr const char* kBuildPage = "765 715";
constexpr const char* kBarracksButton = "838 575";
constexpr const char* kTrainButton = "765 575";
// The race 1 barracks, its soldier, and the computer player's town hall (race 2).
constexpr int32_t kBarracks = 23, kSoldier = 63, kComputerHall = 25;

// A game against the computer player: the workers fell wood and bring it home, a barracks placed
// by one of them is built, it trains a soldier, and the soldiers sent onto the computer player's
// hall wound it; the computer player gathers and trains meanwhile.
TEST_F(SkirmishGame, TheWorkersGatherBuildABarracksThatTrainsAndTheSoldiersWoundTheComputersHall) {
  // The menus' clicks into skirmish1, then the fastest speed.
  dir.WriteFile("input.txt",
                std::string(fixtures::kSkipIntro) + fixtures::kStartSkirmish1 + fixtures::kFastestSpeed);
  // -T for Shift+O, which uncovers the map, so that the computer's hall can be clicked at once.
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  cPlayer& player = *gGame.PlayerAt(1);
  cPlayer& computer = *gGame.PlayerAt(2);
  const int32_t computerRaw = computer.Surovina, computerUnits = Soldiers(2);

  // Two workers, the second added with Shift, sent to a tree by the right button.
  Play({Click(At(10, 19)), "at 100 key down shift\n", Click(At(11, 19)), "at 100 key up shift\n",
        Click(At(17, 25), "right")});
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 3000));
  EXPECT_EQ(gGame.Overlay.Selection.size(), 2u);
  // The third worker alone: its first building page, the barracks, a site by the hall.
  Play({Click(At(9, 19)), Click(kBuildPage), Click(kBarracksButton), "at 100 mouse move " + At(15, 13) + "\n",
        Click(At(15, 14))});
  ASSERT_TRUE(RunUntil([] { return Building(kBarracks) != nullptr; }, 5000)) << "no barracks was placed";
  const int32_t rawAfterBarracks = player.Surovina;
  EXPECT_TRUE(RunUntil([&] { return player.Surovina > rawAfterBarracks; }, 200000))
      << "no wood came home: raw material " << player.Surovina;
  EXPECT_TRUE(RunUntil([] { return Building(kBarracks)->building->currentInfo->buildPercent == 100; }, 200000))
      << "the barracks stands at " << int(Building(kBarracks)->building->currentInfo->buildPercent) << " %";

  // The barracks selected by a click on its roof, its first soldier trained.
  const int32_t soldiers = Soldiers(1, kSoldier);
  Play({Click(At(Building(kBarracks)->cellX, Building(kBarracks)->cellY, 0, -24)), Click(kTrainButton)});
  EXPECT_TRUE(RunUntil([&] { return Soldiers(1, kSoldier) > soldiers; }, 60000)) << "the barracks trained no soldier";

  // The two soldiers of the start, the second added with Shift (a rectangle around them could
  // take in a worker come back from the building site); the map uncovered (Shift+O), the view
  // brought to the computer's town by a click on the minimap, and a right click on its hall.
  cUnit* hall = Building(kComputerHall);
  ASSERT_NE(hall, nullptr);
  const int32_t hallPoints = hall->building->currentInfo->hitPoints;
  Play({Click(At(15, 19)), "at 100 key down shift\n", Click(At(16, 19)), "at 100 key up shift\n",
        "at 100 key down shift\nat 200 key down O\nat 300 key up O\nat 400 key up shift\n", Click("155 600")});
  EXPECT_TRUE(RunUntil([] { return gGame.Overlay.Selection.size() == 2 && Backend().ScriptDone(); }, 5000));
  RunFor(500);
  Play(Click(At(hall->cellX, hall->cellY), "right"));
  EXPECT_TRUE(RunUntil([&] { return hall->building->currentInfo->hitPoints < hallPoints; }, 400000))
      << "the computer's hall was not hit";

  // Meanwhile the computer player's workers brought wood home, and it trained (counted when the
  // game has played two minutes, 3,000 steps, unless the attack took longer).
  RunUntil([] { return Steps() >= 3000; }, 400000);
  EXPECT_GT(computer.Surovina, computerRaw) << "the computer player gathered nothing";
  EXPECT_GT(Soldiers(2), computerUnits) << "the computer player trained no unit";
  EXPECT_EQ(Finish(), 0);
}

// What the capture output mixed since a point of it: each channel's level (root mean square) and
// the level of their difference, which only sounds placed off the view's middle make.
struct Level {
  double left = 0, right = 0, difference = 0;
};
Level LevelSince(size_t from) {
  const std::vector<int16_t>& samples = platform::CapturedAudio();
  Level level;
  size_t frames = 0;
  for (size_t i = from & ~size_t{1}; i + 1 < samples.size(); i += 2, ++frames) {
    const double l = samples[i], r = samples[i + 1];
    level.left += l * l;
    level.right += r * r;
    level.difference += (l - r) * (l - r);
  }
  if (frames == 0)
    return level;
  level.left = std::sqrt(level.left / frames);
  level.right = std::sqrt(level.right / frames);
  level.difference = std::sqrt(level.difference / frames);
  return level;
}

// The view's origin and size in cells, as the placed sounds take it.
struct View {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
View CurrentView() {
  View view;
  GetSoundViewServices().getView(view.x, view.y, view.width, view.height);
  return view;
}

// A match of skirmish1 heard through the capture output on the stepped clock. The music is
// turned down (its master volume, as an options menu would) while the effects are measured: the
// hall's first report and a soldier's answer to his selection are heard; the soldiers' blows on
// the computer's hall are louder on the left with the hall at the view's left edge, and not heard
// at all with the view in a far corner of the map; at the end, the computer's hall felled, the
// victory's call (an IMA ADPCM file) plays and the match's music gives way to the victory's.
TEST_F(SkirmishGame, TheSoundsOfAMatchFollowTheirPlaceAndTheMusicChangesAtTheEnd) {
  ::setenv("MOK_AUDIO", "capture", 1);
  platform::SetAudioSettings(platform::AudioSettingsFromVariable("capture"));
  // At 800 x 600 (the menus at (200, 120): "Single player", then skirmish1), where the view is
  // narrow enough for a fight to be out of its hearing.
  dir.WriteFile("mok.cfg", "UseSound=yes\nResolution=0\n");
  dir.WriteFile("input.txt", std::string(fixtures::kSkipIntro) +
                                 "at 3000 mouse move 400 260\nat 3100 mouse down left\nat 3200 mouse up left\n"
                                 "at 3600 mouse move 400 240\nat 3700 mouse down left\nat 3800 mouse up left\n" +
                                 fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  gSoundDevice.SetMusicVolume(0.0f);
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  EXPECT_EQ(gGame.MusicPlaylist, (std::list<std::string>{"music/lidskazrada01.wav", "music/lidskazrada02.wav"}));
  constexpr double kHeard = 100.0; // of 32767
  size_t mark = platform::CapturedAudio().size();
  RunFor(1500);
  EXPECT_NE(gGameReports.definitions[9].lastSound, kReportNever) << "the hall's first report played no sound";
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the hall's report was not heard";
  RunFor(1500);

  // A soldier selected answers.
  mark = platform::CapturedAudio().size();
  Play(Click(At(15, 19)));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 3000));
  RunFor(600);
  EXPECT_EQ(gGame.Overlay.Selection.size(), 1u);
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the soldier's answer was not heard";

  // Both soldiers on the computer's hall: the map uncovered (Shift+O), the view on the hall.
  cUnit* hall = Building(kComputerHall);
  ASSERT_NE(hall, nullptr);
  const int32_t hallPoints = hall->building->currentInfo->hitPoints;
  Play({"at 100 key down shift\n", Click(At(16, 19)), "at 100 key up shift\n",
        "at 100 key down shift\nat 200 key down O\nat 300 key up O\nat 400 key up shift\n"});
  ASSERT_TRUE(RunUntil([] { return gGame.Overlay.Selection.size() == 2 && Backend().ScriptDone(); }, 5000));
  gWorld.zoom.CenterOn(hall->cellX, hall->cellY);
  RunFor(500);
  Play(Click(At(hall->cellX, hall->cellY), "right"));
  ASSERT_TRUE(RunUntil([&] { return hall->building->currentInfo->hitPoints < hallPoints; }, 400000))
      << "the computer's hall was not hit";

  // The hall at the view's right edge (it stands near the map's right border, so the view can
  // bring it no farther left than the middle): the blows sound louder on the right.
  View view = CurrentView();
  gWorld.zoom.CenterOn(hall->cellX - view.width / 2 + 2, hall->cellY);
  view = CurrentView();
  ASSERT_GT(hall->cellX - view.x, view.width * 3 / 4) << "the view cannot bring the hall to its right edge";
  RunFor(500);
  mark = platform::CapturedAudio().size();
  RunFor(4000);
  const Level edge = LevelSince(mark);
  EXPECT_GT(edge.left, kHeard) << "the fight was not heard";
  EXPECT_GT(edge.right, 1.2 * edge.left) << "the fight at the right edge is not louder on the right";

  // The view in the corner of the map farthest from the hall (skirmish1 is 64 x 64 cells; the
  // view goes no farther than the map's border): the fight goes on unheard, and what may still
  // sound (a report) sounds the same on both sides.
  const int32_t farX = hall->cellX < 32 ? 63 : 0, farY = hall->cellY < 32 ? 63 : 0;
  gWorld.zoom.CenterOn(farX, farY);
  RunFor(500);
  mark = platform::CapturedAudio().size();
  RunFor(4000);
  EXPECT_TRUE(hall->building->currentInfo->hitPoints < hallPoints && hall->IsAlive());
  EXPECT_LT(LevelSince(mark).difference, 1.0) << "a fight far outside the view was heard";

  // The end: the music up again, the cursor on the computer's hall and Shift+U, a blow of the
  // cheat mode greater than the hall's hit points.
  gSoundDevice.SetMusicVolume(1.0f);
  gWorld.zoom.CenterOn(hall->cellX, hall->cellY);
  RunFor(300);
  Play("at 100 mouse move " + At(hall->cellX, hall->cellY) +
       "\nat 200 key down shift\nat 300 key down U\nat 400 key up U\nat 500 key up shift\n");
  ASSERT_TRUE(RunUntil([] { return gGame.MusicPlaylist == std::list<std::string>{"music/morvanthal.wav"}; }, 20000))
      << "the victory's music did not start";
  EXPECT_NE(FindSoundIndexByName("Sound/vitezstvi.wav"), -1) << "the victory's call was not played";
  mark = platform::CapturedAudio().size();
  RunFor(2000);
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the victory's music was not heard";
  EXPECT_EQ(Finish(), 0);
  platform::SetAudioSettings(platform::AudioSettingsFromVariable("null"));
}

} // namespace

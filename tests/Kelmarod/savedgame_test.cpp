// Saved games: the file framing, a save read back and written again giving the same bytes, and
// what a refused, missing, damaged or unwritable file leaves.
#include "Kelmarod/savedgame.h"

#include "Kelmarod/game.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/userprofile.h"
#include "SGO/sgo.h"
#include "utils/timer.h"
#include "utils/serialarchive.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/debugoutput.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"
#include "scripting/scriptscope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string gDebugText;
void CaptureDebug(const char* text) { gDebugText += text; }

// The names of the files in a folder, sorted.
std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where two files first differ; npos when they are the same.
size_t FirstDifference(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return i;
  return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

class SavedGameTest : public ::testing::Test {
protected:
  // The player and town tables of a running game: every player slot filled, two towns, the
  // console player and the map's navigation data with its two path probes in the reserved
  // unit slots, as a map start leaves them.
  void MakeTables() {
    gGame.PlayerCount = cGame::kPlayerSlots;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
    for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
      map.AddPlayer(slot);
    gGame.TownCount = 16;
    gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(16);
    for (auto [id, owner, name] : {std::tuple{1, 1, "Alpha"}, std::tuple{3, 2, "Gamma"}}) {
      cTown& town = map.AddTown(id, owner);
      town.Name = name;
      town.Present = 1;
    }
    gGame.ConsolePlayer = gGame.Players[1].Get();
    gWorld.mapa.regionData.Allocate();
  }

  void SetUp() override {
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink(&CaptureDebug);
    MakeTables();
    // A load drops the selection, so the game saved first holds none. The timers of earlier
    // games leave the list: a timer read back takes a new identity, which it saves.
    gGame.Overlay.Clear();
    RegisterGameTimerCallbacks(gGame.Timers);
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactive();
    ASSERT_NE(gWorld.objekty.units[1000].flags, 0u);
    gGame.Relations[1][2] = kRelationAllied;
    gGame.SharedVision[2][3] = true;
    gGame.DayCounter = 12;
    gGame.ProductionCountdown = 7;
    gGame.MusicPlaylist = {"one.ogg", "two.ogg"};
    gGame.ReportText = "report";
    gGame.PauseFlag = false;
    map.DefineSpell(5, 5);
    gGame.SpellTypes[5]->TAG = 17;
    gGame.SpellTypes[5]->Cena = 120;
    gGame.SpellTypes[5]->IkonFile = "icon.dds";
    global = AdoptRef(new ScriptScriptVariable(1, "kept", nullptr));
    gScriptGlobals.AddName("kept", cRefPtr<ScriptObject>(global.Get()));
  }
  void TearDown() override {
    gGame.AffectorTimer = nullptr;
    gScriptGlobals.RemoveName("kept");
    gGame.MusicPlaylist.clear();
    platform::SetDebugOutputSink(previousSink);
  }

  fixtures::TempDirectory dir;
  fixtures::TestMap map{8, 8, fixtures::OnWorldMap{}};
  cRefPtr<ScriptScriptVariable> global;
  platform::DebugOutputSink previousSink = nullptr;
};

TEST_F(SavedGameTest, SaveLoadSaveGivesTheSameBytes) {
  ASSERT_TRUE(WriteSavedGame("first.sav")) << gDebugText;
  const std::string first = dir.ReadFile("first.sav");
  ASSERT_GT(first.size(), 10u + 1u + 3072u);
  EXPECT_EQ(first.substr(0, 11), std::string("\x05\0\0\0cGame\0\x06", 11));

  // The live game moves on; the load brings back what was saved.
  gGame.Relations[1][2] = kRelationHostile;
  gGame.DayCounter = 99;
  gGame.MusicPlaylist.clear();
  gGame.SpellTypes[5]->TAG = 0;
  gGame.SpellTypes[6]->TAG = 3;
  gGame.Towns[3]->Name = "changed";
  gWorld.cachedViewPosition[0] = 100;
  ASSERT_TRUE(ReadSavedGame("first.sav")) << gDebugText;
  EXPECT_EQ(gGame.Relations[1][2], kRelationAllied);
  EXPECT_TRUE(gGame.SharedVision[2][3]);
  EXPECT_EQ(gGame.DayCounter, 12);
  EXPECT_EQ(gGame.ProductionCountdown, 7);
  EXPECT_EQ(gGame.MusicPlaylist, (std::list<std::string>{"one.ogg", "two.ogg"}));
  EXPECT_EQ(gGame.SpellTypes[5]->TAG, 17u);
  EXPECT_EQ(gGame.SpellTypes[5]->Cena, 120);
  EXPECT_EQ(gGame.SpellTypes[5]->IkonFile, "icon.dds");
  EXPECT_EQ(gGame.SpellTypes[6]->TAG, 0u) << "a spell without a saved choice reads 0";
  ASSERT_EQ(gGame.PlayerCount, cGame::kPlayerSlots);
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(gGame.Towns[3]->Name, "Gamma");
  EXPECT_FALSE(gGame.Towns[2]->Present) << "a town that did not exist stays the default";
  EXPECT_TRUE(gGame.GameRunning);
  EXPECT_TRUE(gGame.MapReady);
  EXPECT_FALSE(gGame.ClockPaused);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999 - 9999) << "the unloaded view, marked changed";
  cRefPtr<ScriptObject> kept;
  gScriptGlobals.FindName(kept, "kept");
  EXPECT_EQ(kept.Get(), global.Get()) << "an existing global is read in place";

  ASSERT_TRUE(WriteSavedGame("second.sav")) << gDebugText;
  const std::string second = dir.ReadFile("second.sav");
  EXPECT_EQ(FirstDifference(second, first), std::string::npos) << "sizes " << second.size() << ", " << first.size();
  EXPECT_EQ(gDebugText, "");
}

TEST_F(SavedGameTest, TheTimersOfTheLoadedGameReplaceThoseOfTheRunningOne) {
  gGame.AffectorTimer = gGame.Timers.CreateTimer(30, &AffectorsPass, 0);
  gGame.Timers.GameSecondClock = 400;
  ASSERT_TRUE(WriteSavedGame("timers.sav"));
  gGame.Timers.CreateTimer(77, &AffectorsPass, 0);
  gGame.Timers.GameSecondClock = 9000;
  ASSERT_TRUE(ReadSavedGame("timers.sav"));
  ASSERT_EQ(gGame.Timers.TimerCount(), 1) << "the running game's two timers left the list";
  EXPECT_EQ(gGame.Timers.Timers->Period, 30);
  EXPECT_EQ(gGame.Timers.Timers->Callback, &AffectorsPass);
  EXPECT_EQ(gGame.Timers.GameSecondClock, 400);
  EXPECT_EQ(gGame.Timers.MsClock, 2000) << "the millisecond clock follows the game seconds";
}

TEST_F(SavedGameTest, AGameSavedPausedLoadsPaused) {
  gGame.Pause();
  gGame.PauseFlag = true;
  ASSERT_TRUE(WriteSavedGame("paused.sav"));
  EXPECT_TRUE(gGame.ClockPaused) << "saving left the user's pause alone";
  gGame.PauseFlag = false;
  gGame.Unpause();
  ASSERT_TRUE(ReadSavedGame("paused.sav"));
  EXPECT_TRUE(gGame.PauseFlag);
  EXPECT_TRUE(gGame.ClockPaused);
  gGame.PauseFlag = false;
  gGame.Unpause();
}

TEST_F(SavedGameTest, ALoadAppliesTheSavedSpeedOutsideANetworkGame) {
  GameTimer step;
  step.active = step.running = 1;
  step.permission[0] = step.permission[1] = 1;
  step.start = 1000;
  step.end = 1080;
  gGame.ClockTimers[0] = &step;
  ASSERT_TRUE(WriteSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 80) << "saving keeps the speed";
  EXPECT_EQ(step.running, 1) << "and runs the step timer again";

  gGame.ApplySpeed(40);
  ASSERT_TRUE(ReadSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 80);

  gGame.ApplySpeed(40);
  gWorld.session = reinterpret_cast<NetSession*>(&step); // any session makes a network game
  ASSERT_TRUE(ReadSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 40) << "the session agrees on the speed in a network game";
  gWorld.session = nullptr;
  gGame.ClockTimers[0] = nullptr;
}

TEST_F(SavedGameTest, RefusedFilesLeaveTheGameAsItWas) {
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"version 5", good.substr(0, 10) + '\x05' + good.substr(11)},
      {"version 7", good.substr(0, 10) + '\x07' + good.substr(11)},
      {"another root", std::string("\x05\0\0\0cGamf\0", 10) + good.substr(10)},
  };
  for (const Case& c : cases) {
    gDebugText.clear();
    gGame.GameRunning = true;
    gGame.DayCounter = 55;
    dir.WriteFile("bad.sav", c.bytes);
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << c.what;
    EXPECT_EQ(gDebugText, "Map load failed\n") << c.what;
    EXPECT_EQ(gGame.PlayerCount, cGame::kPlayerSlots) << c.what << ": nothing was unloaded";
    EXPECT_EQ(gGame.DayCounter, 55) << c.what;
  }
  gDebugText.clear();
  gGame.GameRunning = true;
  EXPECT_FALSE(ReadSavedGame("missing.sav"));
  EXPECT_EQ(gDebugText, "") << "a missing file is no failed load";
  EXPECT_TRUE(gGame.GameRunning);
  EXPECT_EQ(gGame.PlayerCount, cGame::kPlayerSlots);
}

TEST_F(SavedGameTest, AFileThatBreaksOffLeavesTheEmptyWorld) {
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  for (size_t keep : {size_t{20}, good.size() / 2, good.size() - 3}) {
    MakeTables();
    dir.WriteFile("cut.sav", good.substr(0, keep));
    gDebugText.clear();
    EXPECT_FALSE(ReadSavedGame("cut.sav")) << keep;
    EXPECT_EQ(gDebugText, "Map load failed\n");
    EXPECT_EQ(gGame.PlayerCount, 0) << keep;
    EXPECT_EQ(gGame.TownCount, 0) << keep;
    EXPECT_EQ(gGame.ConsolePlayer, nullptr);
    EXPECT_FALSE(gGame.GameRunning);
    EXPECT_TRUE(gGame.ClockPaused);
  }
  MakeTables(); // for the fixture's own teardown
}

TEST_F(SavedGameTest, CountsOutsideTheTablesAreDamage) {
  gGame.DayCounter = 0x5A5A5A5A; // a marker just before the speed, flags and counts
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  const size_t marker = good.find("\x5A\x5A\x5A\x5A");
  ASSERT_NE(marker, std::string::npos);
  // Day, hour, speed, four bools and the map flags come before the player count.
  const size_t players = marker + 4 * 8;
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  ASSERT_EQ(good.substr(players, 8), patched(players, 16).substr(players, 4) + patched(players + 4, 16).substr(players + 4, 4));
  for (uint32_t bad : {0u, 17u, 0xFFFFFFFFu}) {
    dir.WriteFile("bad.sav", patched(players, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << bad;
    MakeTables();
  }
  // The record of the first reserved unit, its slot index moved past the table.
  const size_t reserved = good.find(std::string("\xE8\x03\0\0\x05\0\0\0cUnit\0", 14));
  ASSERT_NE(reserved, std::string::npos);
  for (uint32_t bad : {0u, 1002u}) {
    dir.WriteFile("bad.sav", patched(reserved, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << "unit slot " << bad;
    EXPECT_EQ(gGame.PlayerCount, 0);
    MakeTables();
  }
  for (uint32_t bad : {0u, 4097u}) {
    dir.WriteFile("bad.sav", patched(players + 4, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << bad;
    MakeTables();
  }
}

TEST_F(SavedGameTest, AFailedSaveKeepsThePreviousFile) {
  ASSERT_TRUE(WriteSavedGame("slot.sav"));
  const std::string before = dir.ReadFile("slot.sav");
  // A player slot without a player cannot be written.
  gGame.Players[4] = nullptr;
  EXPECT_FALSE(WriteSavedGame("slot.sav"));
  EXPECT_EQ(gDebugText, "Map save failed\n");
  EXPECT_EQ(dir.ReadFile("slot.sav"), before);
  map.AddPlayer(4);
}

TEST(SavedGamePrototypesTest, ALoadKnowsTheGamesClassesAndTheLiveObjects) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  SerialArchive archive(buffer.Get(), 1, 0);
  SavedGamePrototypes prototypes;
  prototypes.Register(archive);
  EXPECT_EQ(archive.FindPrototype("cGame"), &gGame);
  EXPECT_EQ(archive.FindPrototype("cGameTimers"), &gGame.Timers);
  EXPECT_EQ(archive.FindPrototype("cMapa"), &gWorld.mapa);
  EXPECT_EQ(archive.FindPrototype("cZoom"), &gWorld.zoom);
  EXPECT_EQ(archive.FindPrototype("cGameOvl"), &gGame.Overlay);
  EXPECT_EQ(archive.FindPrototype("Skupina"), &gGame.Groups[0]);
  EXPECT_EQ(archive.FindPrototype("cShots"), &gWorld.shots);
  for (const char* name :
       {"cShot", "cPrimyLet", "UnitShadowableInfo", "UCISO", "UnitMicroOp", "UnitControlInfo", "TimedInfo",
        "AICommand", "cUnit", "ShotTrajectory", "cWork", "cSoldier", "cGameTimer", "HouseInfo", "cHouse",
        "ControlInfo", "cPlayer", "cTown", "sProperties", "cHoldPositionTrackControler", "cNormalTrackControler",
        "cFallDownTrackControler", "cBalisticTrackControler", "cOrbitingTrackControler", "cRandomAirControl",
        "cDirectFly", "cDamageArea", "cActionControler", "cDamageUnit", "cTacCmdNop", "cTacCmdForm",
        "cTacCmdMoveTo", "cTacticalGroup", "cGroupJoinControl", "cCircularReflector", "cStaticParametrSource",
        "cTwoFrameParametrSource", "cTypedJoinControl", "cTacCmdClearArea", "cTacCmdDefendArea", "cTacInfo",
        "cGlobalMapAStarData", "cDefaultVC", "cDefaultShotVC", "cOhnivyDestVC", "cArrowVC", "cTorpedoVC",
        "cRachejtleVC", "cUnitAffector", "cAffectorDeployer", "cChangeSoldiersStats", "cUnitCondition",
        "cInRangeCondition", "cConditionalDeployer", "cChangeSoldiersProperty", "cInRangeConditionEx", "NCH",
        "NHF", "NU", "AAOModifA", "cRestore", "NS", "HeroInfo", "cNote", "cNotes", "cUserProfile",
        "SingleLevelData", "ScriptScriptVariable", "ScriptConstant"}) {
    cSerializable* prototype = archive.FindPrototype(name);
    ASSERT_NE(prototype, nullptr) << name;
    EXPECT_EQ(prototype->GetTypeName(), name);
  }
  EXPECT_EQ(archive.FindPrototype("Profiles"), nullptr) << "nothing beyond the game's own classes";
}

TEST_F(SavedGameTest, AProfileKeptInAGlobalLoadsBackAsACopy) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  profile->GetLevel(3, false);
  global->value = ScriptConstant(cRefPtr<ScriptObject>(profile.Get()), false);
  ASSERT_TRUE(WriteSavedGame("profile.sav"));
  global->value = ScriptConstant();
  ASSERT_TRUE(ReadSavedGame("profile.sav")) << gDebugText;
  auto* copy = dynamic_cast<cUserProfile*>(global->value.objectValue.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, profile.Get());
  EXPECT_EQ(copy->Name, "Anna");
  EXPECT_EQ(copy->MaxLevel(), 3);
}

TEST_F(SavedGameTest, TheEmergencySaveGoesToTheCurrentProfilesFolder) {
  InstallEmergencySaver();
  dir.MakeDirectory("PROFILES/Anna");
  gGame.GameRunning = true;
  gScriptFileGlobals.Profil = nullptr;
  EXPECT_EQ(CrashSave(), 1);
  EXPECT_TRUE(ListFiles(dir.File("PROFILES/Anna")).empty()) << "no profile, no file";

  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  gScriptFileGlobals.Profil = cRefPtr<ScriptObject>(profile.Get());
  EXPECT_EQ(CrashSave(), 1);
  const std::vector<std::string> files = ListFiles(dir.File("PROFILES/Anna"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 8), "crashsav");
  EXPECT_EQ(files[0].size(), 8u + 14u + 4u);
  gGame.GameRunning = false;
  EXPECT_EQ(CrashSave(), 0) << "no game, no save";

  // The saved file loads back with the profile's own member.
  gGame.DayCounter = 31;
  EXPECT_EQ(profile->LoadGame(files[0].substr(0, files[0].size() - 4)), true);
  EXPECT_EQ(gGame.DayCounter, 12);
  gScriptFileGlobals.Profil = nullptr;
  SetEmergencySaver({});
}

} // namespace

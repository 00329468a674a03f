// The map and game-flow natives as scripts call them: loading, saving and dropping maps, running
// a function of another script, the game clock and the stop mode, the console player, new
// soldiers on the creation queue and the selected soldier's script.
#include "triggerfixtures.h"

#include "main/gamesteptimer.h"
#include "natives/gameflownatives.h"
#include "platform/process.h"
#include "SGO/zoom.h"
#include "fixtures/mapfilewriter.h"
#include "platform/runtimerandom.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace gameflownatives_tests {

namespace {

using namespace triggertest;
using testing::HasSubstr;

// These tests call small script functions, each wrapping one native, and check the game state and
// files that result. The fixture loads this script before each test, and Call runs one of its
// functions with prepared values. Functions that the game calls back, Made and main, append to the
// script's log variable, which Take returns and empties. New soldiers appear only when the
// creation queue is run, and the stop mode moves on only when the test advances the clock. Natives
// that end the program are run in a child process and judged by its exit code and the files it
// leaves.
const char* const kScript = R"(
variable log := "";
function Take() { variable s; s := log; log := ""; return s; }
function Load(m, o) { LoadMap(m, o); return 0; }
function LoadMode(m, o, k) { LoadMap(m, o, k); return 0; }
function Save(m, o) { SaveMap(m, o); return 0; }
function SaveOne(m) { SaveMap(m); return 0; }
function Drop() { DestroyMap(); return 0; }
function RunOne() { return Run("x.scr", "Twice", 5); }
function RunTwo() { return Run("x.scr", "Sum", 5, 6); }
function RunNone() { return Run("x.scr", "NoSuchFunction"); }
function RunBroken() { return Run("missing.scr", "f"); }
function RunEmpty() { return Run(); }
function Speed() { return GameSpeed(); }
function SetSpeed(p) { return GameSpeed(p); }
function Exit() { return GameExit(); }
function Turn() { return GameTurn(); }
function Boj() { return GameInitBoj(); }
function Turns() { return TahovyRezim(); }
function Stop(on) { SetSTOP(on); return 0; }
function Unstop() { SetSTOP(); return 0; }
function Skip(f) { SkipTalk(f); return 0; }
function Console() { return GetConsolePlayer(); }
function SetConsole(i, m) { SetConsolePlayer(i, m); return 0; }
function SetConsoleOnly(i) { SetConsolePlayer(i); return 0; }
function SetConsoleNone() { SetConsolePlayer(); return 0; }
function Sees(x, y) { return IsNoVisible(x, y); }
function New(x, y, t, p, f) { return NewSoldier(x, y, t, p, 255, f); }
function NewHere(x, y, t) { return NewSoldier(x, y, t); }
function Made(slot, parameter, last) { log := log + "made " + parameter + " " + last + " "; return 0; }
function main(unit) { log := log + "main "; return 0; }
function Reselect() { ReselectUnit(); return 0; }
)";

// Written as x.scr for the Run native: Twice(5) gives 10 and Sum(5, 6) gives 11. NoSuchFunction is
// left out on purpose, for the case of a script that loads but lacks the function.
const char* const kOtherScript = R"(
function Twice(a) { return a * 2; }
function Sum(a, b) { return a + b; }
)";

class GameFlowNativesTest : public NativesScriptTest {
protected:
  void SetUp() override {
    NativesScriptTest::SetUp();
    Script(kScript);
    dir.WriteFile("x.scr", kOtherScript);
  }
  // The natives write to globals that outlive the fixture, so the stop mode, the overlay, the
  // pause flags, the zoom and the script path go back to their resting values here. A new test
  // that changes another global has to add it.
  void TearDown() override {
    gGame.SetStopState(0);
    gGame.Overlay.ReturnZoomLevel = gGame.Overlay.SavedSpeed = 0;
    gGame.Overlay.MainBar = true;
    gGame.Overlay.ArrowBar = false;
    gGame.StopSavedSwitches = cGame::DisplaySwitches();
    gDarkeningChange = 0.0f;
    gStopCallback.clear();
    gNetworkPaused = 0;
    gGame.ClockPaused = false;
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    // Only the tests that call CreateGameStepTimer have a timer in this slot. It is stopped while
    // the slot still points to it, and the slot is emptied afterwards.
    if (GameTimer* step = gGame.ClockTimers[0])
      step->Stop();
    gGame.ClockTimers[0] = nullptr;
    gScriptFileGlobals.ScriptPath.clear();
    // A loaded level's affector timer goes with the level.
    gGame.AffectorTimer = nullptr;
    NativesScriptTest::TearDown();
  }

  static ScriptConstant Int(int32_t n) { return ScriptConstant(n, false); }
  static ScriptConstant Text(const std::string& text) {
    ScriptConstant value;
    value.SetString(text);
    return value;
  }
  static ScriptConstant Object(ScriptObject* object) {
    ScriptConstant value;
    value.SetObject(object);
    return value;
  }
  // Compares the type as well as the number, so a Float 1 or the text "1" does not pass for the
  // Integer 1.
  static bool IsInteger(const ScriptConstant& value, int32_t n) {
    return value.type == kValueInteger && value.intValue == n;
  }
};

TEST_F(GameFlowNativesTest, MapsLoadWithTheirNavigationFileAndSaveWithout) {
  // The folder has a dot of its own: only the object file's name is cut.
  gScriptFileGlobals.ScriptPath = "m.d/";
  dir.MakeDirectory("m.d");
  // The scripts are looked for in the same folder.
  dir.WriteFile("m.d/n.scr", kScript);
  fixtures::MapFileWriter w;
  w.SetSize(12, 14);
  // One dot, two dots and none: the three shapes of name from which the navigation file's name is
  // made.
  for (const char* name : {"a.obj", "x.y.obj", "plain"})
    dir.WriteFile(std::string("m.d/") + name, w.ObjectFile());
  dir.WriteFile("m.d/a.map", w.TerrainFile());

  Call("Load", {Text("a.map"), Text("a.obj")});
  EXPECT_EQ(map->W, 12);
  EXPECT_TRUE(dir.Exists("m.d/a.nav"));
  EXPECT_EQ(gGame.LoadMapValue, 0);
  // The third argument is kept in LoadMapValue; the next load, called without it, must bring the
  // value back to 0.
  Call("LoadMode", {Text("a.map"), Text("x.y.obj"), Int(1)});
  EXPECT_TRUE(dir.Exists("m.d/x.y.nav")) << "cut at the last dot";
  EXPECT_EQ(gGame.LoadMapValue, 1);
  Call("Load", {Text("a.map"), Text("plain")});
  EXPECT_TRUE(dir.Exists("m.d/plain.nav")) << "no dot: appended";
  // Cutting the whole path "m.d/plain" at its last dot would give "m" and so this file; the cut
  // must look at the name after the folder only.
  EXPECT_FALSE(dir.Exists("m.nav"));
  EXPECT_EQ(gGame.LoadMapValue, 0);

  map.Cell(2, 3).terrainType = 7;
  EXPECT_EQ(Call("Save", {Text("s.map"), Text("s.obj")}).intValue, 0);
  EXPECT_TRUE(dir.Exists("m.d/s.map") && dir.Exists("m.d/s.obj"));
  EXPECT_FALSE(dir.Exists("m.d/s.nav"));
  // One name: the object file's name is empty, so the folder itself, which the saver cannot
  // create: its own fatal end, before any terrain file.
  CloseAllLogs();
  // The call ends the program, so gtest runs it in a child process and the test goes on after it.
  // What the child changed in memory is lost here; only its exit code and its files can be
  // checked.
  EXPECT_EXIT(Call("SaveOne", {Text("t.map")}), testing::ExitedWithCode(3), "");
  EXPECT_THAT(dir.ReadFile("mok.log"), HasSubstr("Error:Nemohu zalozit soubor m.d/ \n"));
  EXPECT_FALSE(dir.Exists("m.d/t.map"));

  // Dropping the map unloads it; there is no desktop to reset.
  gGame.MapReady = true;
  // A trigger with the number 3 is put in first, so that its absence after the drop shows the
  // unload at work.
  gTriggerManager.Add(Kind<UnitsPlayerSeePoint>(3));
  Call("Drop");
  EXPECT_FALSE(gGame.MapReady);
  EXPECT_EQ(gTriggerManager.Find(3), nullptr) << "the unload cleared the triggers";
}

TEST_F(GameFlowNativesTest, RunCallsAFunctionOfAnotherScript) {
  EXPECT_TRUE(IsInteger(Call("RunOne"), 10));
  EXPECT_TRUE(IsInteger(Call("RunTwo"), 11));
  // Emptied so that the one report counted below can only come from RunNone. That call still
  // answers Integer 0 instead of stopping the script.
  nativestest::gReports.clear();
  EXPECT_TRUE(IsInteger(Call("RunNone"), 0));
  EXPECT_EQ(nativestest::gReports.size(), 1u) << "the interpreter reports the missing function";
}

TEST_F(GameFlowNativesTest, RunOfAScriptThatCannotLoadEndsTheProgramAfterAnEmergencySave) {
  for (const char* function : {"RunBroken", "RunEmpty"}) {
    SCOPED_TRACE(function);
    CloseAllLogs();
    // Both files go before each round, or the second function could pass on what the first one
    // left.
    std::filesystem::remove(dir.File("mok.log"));
    std::filesystem::remove(dir.File("saved"));
    // The saver is a lambda without captures, and such a lambda can still name a static variable.
    // A plain local would need a capture.
    static std::string marker;
    marker = dir.File("saved");
    // The saver is installed inside the statement, so it is set in the child process only and the
    // test's own process keeps its saver.
    EXPECT_EXIT(
        {
          SetEmergencySaver({[] { return true; }, [](const char*) {
                               // An empty file is enough: its existence tells the parent process
                               // that the saver ran before the exit.
                               if (std::FILE* file = std::fopen(marker.c_str(), "w"))
                                 std::fclose(file);
                             }});
          Call(function);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_TRUE(dir.Exists("saved"));
    EXPECT_THAT(dir.ReadFile("mok.log"), HasSubstr("Error:Nepovedlo se nacist skript pro operaci Run\n"));
  }
}

TEST_F(GameFlowNativesTest, TheGameClockExitTurnAndTurnMode) {
  // Puts the step timer into ClockTimers[0] with a period of 40, the first speed read below.
  CreateGameStepTimer();
  GameTimer* step = gGame.ClockTimers[0];
  EXPECT_TRUE(IsInteger(Call("Speed"), 40));
  EXPECT_TRUE(IsInteger(Call("SetSpeed", {Int(0)}), 0));
  EXPECT_EQ(step->running, 0) << "0 pauses";
  EXPECT_EQ(gNetworkPaused, 1);
  EXPECT_TRUE(IsInteger(Call("Speed"), 0)) << "paused";
  // An object is not read as 0 and so does not count as a new pause request; the call only reads,
  // and the paused clock answers 0 and stays stopped.
  EXPECT_TRUE(IsInteger(Call("SetSpeed", {Object(gGame.Players[1].Get())}), 0)) << "no number reads the speed";
  EXPECT_EQ(step->running, 0);
  EXPECT_TRUE(IsInteger(Call("SetSpeed", {Int(60)}), 60));
  EXPECT_EQ(step->running, 1) << "resumed";
  EXPECT_EQ(gNetworkPaused, 0);
  EXPECT_EQ(GetGameSpeed(), 60);
  EXPECT_TRUE(IsInteger(Call("Speed"), 60));
  // A text is read by its leading number, so "25 ms" sets 25.
  EXPECT_TRUE(IsInteger(Call("SetSpeed", {Text("25 ms")}), 25));
  EXPECT_EQ(GetGameSpeed(), 25);

  // Outside a game the turn saves nothing; the start of a fight does nothing.
  SetEmergencySaver({[] { return false; }, [](const char*) { ++saves; }});
  EXPECT_TRUE(IsInteger(Call("Turn"), 1));
  EXPECT_EQ(saves, 0);
  // The saver's first function tells whether a game is running and the second does the saving.
  // With the first answering true, GameTurn saves once; its answer is 1 in both cases.
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  EXPECT_TRUE(IsInteger(Call("Turn"), 1));
  EXPECT_EQ(saves, 1) << "a running game is saved";
  EXPECT_TRUE(IsInteger(Call("Boj"), 1));
  gGame.TurnMode = true;
  EXPECT_TRUE(IsInteger(Call("Turns"), 1));
  gGame.TurnMode = false;
  EXPECT_TRUE(IsInteger(Call("Turns"), 0));

  // The exit only asks the main loop to end.
  CloseAllLogs();
  std::filesystem::remove(dir.File("mok.log"));
  // A quit request left from earlier would make the check after Exit pass by itself.
  platform::ClearQuit();
  // Kept and put back at the end, because GameExit clears it and it belongs to the whole program.
  const uint8_t active = gAppActive;
  gAppActive = 1;
  EXPECT_TRUE(IsInteger(Call("Exit"), 1));
  EXPECT_TRUE(platform::QuitPosted());
  EXPECT_EQ(platform::QuitCode(), 0);
  EXPECT_EQ(gAppActive, 0);
  EXPECT_FALSE(dir.Exists("mok.log"));
  // Still the one save made by GameTurn: leaving by GameExit does not save.
  EXPECT_EQ(saves, 1);
  platform::ClearQuit();
  gAppActive = active;
}

TEST_F(GameFlowNativesTest, TheStopModeZoomsInAndOutAndKeepsWhatItHides) {
  CreateGameStepTimer();
  // 80 differs from the 40 that the stop mode sets, so the return to the old speed can be told
  // from no change.
  gGame.SetSpeed(80);
  cUnit& walker = Soldier(5, 1, 20, 20);
  cUnit& other = Soldier(6, 2, 30, 30);
  walker.moveParameter = 300.0f;
  // Every switch is on before the stop, and the colour view has the value 2, so the way back must
  // restore the stored values and not merely set 1.
  gGame.orderLinesOn = gGame.SpotSwitch = gGame.HoverHighlight = gGame.OwnerColourView = gGame.ShowGroupNumbers = 1;
  gGame.ColourViewKind = 2;
  gGame.RangeDisplayMode = 1;
  auto switches = [] {
    return std::vector<int32_t>{gGame.orderLinesOn,    gGame.SpotSwitch,       gGame.HoverHighlight,
                                gGame.OwnerColourView, gGame.ShowGroupNumbers, gGame.ColourViewKind,
                                gGame.RangeDisplayMode};
  };
  const std::vector<int32_t> shown = switches();
  // The three fields must move together: 1 while zooming in, 2 while the view is held, 3 while
  // zooming out and 0 when the mode is over.
  auto state = [] { return std::vector<int32_t>{gGame.StopState, gGame.ModalState, gGame.Overlay.Cinematic}; };
  auto states = [](int32_t s) { return std::vector<int32_t>{s, s, s}; };
  cGameOvl& overlay = gGame.Overlay;

  Call("Skip", {Text("EndTalk")});
  Call("Stop", {Int(1)});
  EXPECT_EQ(state(), states(1));
  EXPECT_EQ(GetGameSpeed(), 40);
  // The old period and the old tile width, 80 and 32, are kept for the way back; the switches are
  // hidden and the arrow bar takes the main bar's place.
  EXPECT_EQ(overlay.SavedSpeed, 80);
  EXPECT_EQ(overlay.ReturnZoomLevel, 32);
  EXPECT_EQ(switches(), std::vector<int32_t>(7, 0));
  EXPECT_TRUE(overlay.ArrowBar);
  EXPECT_FALSE(overlay.MainBar);
  EXPECT_EQ(gStopCallback, "");

  // A second "on" while zooming in changes nothing but the talk skip.
  gGame.SetSpeed(50);
  // The speed is now 50 and the walker's value 100. Had the second call entered the mode again, it
  // would have stored these over the kept 80 and 300.
  walker.moveParameter = 100.0f;
  Call("Skip", {Text("EndTalk")});
  Call("Stop", {Text("7")});
  EXPECT_EQ(state(), states(1));
  EXPECT_EQ(GetGameSpeed(), 50);
  EXPECT_EQ(overlay.SavedSpeed, 80);
  EXPECT_EQ(walker.savedMoveParameter, 300.0f);
  EXPECT_EQ(gStopCallback, "");

  // The game clock's zoom steps reach the held view.
  for (int i = 0; i < 50 && gGame.Overlay.Cinematic == 1; ++i) {
    gGameClock.now += 100;
    gGame.UpdateZoomTransition();
  }
  EXPECT_EQ(state(), states(2));
  EXPECT_EQ(gWorld.zoom.tileWidth, TileSizeForResolution());

  // Zeroed so that the 0.3 checked below can only come from leaving the mode.
  gDarkeningChange = 0.0f;
  // SetSTOP without an argument means "off".
  Call("Unstop");
  EXPECT_EQ(state(), states(3));
  EXPECT_FLOAT_EQ(gDarkeningChange, 0.3f);
  EXPECT_EQ(switches(), shown);
  // The kept 300 replaces the 100 written during the stop. The other soldier, whose value the test
  // does not touch, stands at 2000.
  EXPECT_EQ(walker.moveParameter, 300.0f);
  EXPECT_EQ(other.moveParameter, 2000.0f);
  EXPECT_FALSE(overlay.ArrowBar);
  EXPECT_TRUE(overlay.MainBar);
  for (int i = 0; i < 50 && gGame.Overlay.Cinematic == 3; ++i) {
    gGameClock.now += 100;
    gGame.UpdateZoomTransition();
  }
  EXPECT_EQ(state(), states(0));
  EXPECT_EQ(gWorld.zoom.tileWidth, 32);
  EXPECT_EQ(GetGameSpeed(), 80) << "the saved period comes back on arrival";

  // An argument of another kind is "off"; with no kept zoom the view returns to 32.
  overlay.ReturnZoomLevel = 0;
  Call("Stop", {Object(gGame.Players[1].Get())});
  EXPECT_EQ(state(), states(3));
  EXPECT_EQ(overlay.ReturnZoomLevel, 32);
}

TEST_F(GameFlowNativesTest, AnotherConsolePlayerSeesAndRelatesBySides) {
  // All four start with the AI off, so an AI that is on afterwards was switched on by the change
  // of console player.
  for (int32_t slot = 1; slot <= 4; ++slot)
    gGame.Players[slot]->AIEnabled = 0;
  // Povaha is the side: players 1 and 2 share side 1, player 3 is on side 3 and player 4 on side
  // 2.
  gGame.Players[1]->Povaha = 1;
  gGame.Players[2]->Povaha = 1;
  gGame.Players[3]->Povaha = 3;
  gGame.Players[4]->Povaha = 2;
  cRaceType sensing;
  sensing.RaceFlags = 1;
  gGame.Players[2]->Race = &sensing;
  gGame.Players[2]->Control.flag = 1;
  cUnit& own = Soldier(5, 1, 20, 20);
  Soldier(6, 2, 40, 40);
  own.UpdateSight(true, -1, -1, -1, -1);
  // IsNoVisible answers 1 for a cell that is in sight, despite its name. This must hold before the
  // change, or the 0 expected after it would prove nothing.
  ASSERT_TRUE(IsInteger(Call("Sees", {Int(20), Int(20)}), 1));

  Call("SetConsole", {Int(2), Int(1)});
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[2].Get());
  EXPECT_EQ(Call("Console").objectValue.Get(), gGame.Players[2].Get());
  EXPECT_EQ(gGame.Players[2]->Control.flag, 0);
  EXPECT_EQ(gWorld.consoleRaceSense, 1);
  EXPECT_TRUE(IsInteger(Call("Sees", {Int(20), Int(20)}), 0)) << "the old viewer's sight is gone";
  EXPECT_TRUE(IsInteger(Call("Sees", {Int(40), Int(40)}), 1)) << "the new viewer's is drawn";
  // One row of the table: how player a stands to players 1 to 4, where 0 is hostile and 2 allied.
  auto relations = [](int32_t a) {
    return std::vector<int32_t>{gGame.Relations[a][1], gGame.Relations[a][2], gGame.Relations[a][3],
                                gGame.Relations[a][4]};
  };
  EXPECT_EQ(relations(1), (std::vector<int32_t>{2, 0, 0, 1})) << "side 1 against side 1: hostile in mode 1";
  EXPECT_EQ(relations(3), (std::vector<int32_t>{0, 0, 2, 2})) << "side 3: allied but to side 1";
  EXPECT_EQ(relations(4), (std::vector<int32_t>{1, 1, 2, 2}));
  // The players other than the new console player are handed to the AI; player 2 stays without it.
  EXPECT_EQ((std::vector<int32_t>{gGame.Players[1]->AIEnabled, gGame.Players[2]->AIEnabled,
                                  gGame.Players[3]->AIEnabled}),
            (std::vector<int32_t>{1, 0, 1}));

  // A missing second argument counts as mode 0. Only the pair of players on side 1 differs from
  // mode 1: their relation goes from 0 to 2.
  Call("SetConsoleOnly", {Int(1)});
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(relations(1), (std::vector<int32_t>{2, 2, 0, 1})) << "mode 0: side 1 players are allies";
  EXPECT_EQ(gWorld.consoleRaceSense, 0);

  // No argument, or no player there: nothing changes.
  gGame.Relations[1][2] = 9;
  for (const std::vector<ScriptConstant>& wrong : std::vector<std::vector<ScriptConstant>>{
           {Int(16), Int(0)}, {Int(-1), Int(0)}, {Int(9), Int(0)}, {Int(100000), Int(0)}})
    Call("SetConsole", wrong);
  Call("SetConsoleNone");
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(gGame.Relations[1][2], 9);
  own.UpdateSight(false, -1, -1, -1, -1);
}

TEST_F(GameFlowNativesTest, NewSoldiersComeFromTheCreationQueue) {
  cPlayer* three = gGame.Players[3].Get();
  // A fixed seed makes the random choice of a cell around the target the same in each run.
  RuntimeSrand(7);
  // The answer is 0 because the soldier does not exist yet; the script learns of it through the
  // callback. Its text reads script, function and parameter, so "n.scr:Made:4" makes Made log the
  // 4.
  EXPECT_TRUE(IsInteger(Call("New", {Int(10), Int(10), Int(kPerson), Object(three), Text("n.scr:Made:4")}), 0));
  EXPECT_EQ(map.Cell(10, 10).contents.occupant, 0) << "not before the queue runs";
  RunLocalNetObjectCreations();
  const int32_t slot = map.Cell(10, 10).contents.occupant;
  // An ASSERT, because the slot is used as an index into the units just below.
  ASSERT_GT(slot, 0) << "the first try is the cell itself";
  cUnit& made = gWorld.objekty.units[slot];
  ASSERT_NE(made.soldier, nullptr);
  EXPECT_EQ(made.GetOwner(), three);
  EXPECT_EQ(made.soldier->PersonRow, gGame.PersonTypes[kPerson].Get());
  EXPECT_EQ(Call("Take").stringValue, "made 4 1 ") << "the callback with its parameter";

  // The cell is taken: the next one comes from the spread around it, for the console player.
  EXPECT_TRUE(IsInteger(Call("NewHere", {Int(10), Int(10), Int(kPerson)}), 0));
  RunLocalNetObjectCreations();
  // Counts the soldiers in the 5 by 5 cells around the target, leaving out the first one; exactly
  // one must have been added.
  int32_t near = 0;
  for (int32_t x = 8; x <= 12; ++x)
    for (int32_t y = 8; y <= 12; ++y)
      if (const int32_t s = map.Cell(x, y).contents.occupant; s > 0 && s != slot) {
        ++near;
        EXPECT_EQ(gWorld.objekty.units[s].GetOwner(), gGame.ConsolePlayer);
      }
  EXPECT_EQ(near, 1);

  // No player, or no cell at all: nothing is asked for, and the search ends.
  cUnit& unit = Soldier(40, 1, 50, 50);
  // A unit is passed where the owner should be. It is an object but no player, so no soldier is
  // queued, and the console player does not stand in for it.
  Call("New", {Int(20), Int(20), Int(kPerson), Object(&unit), Text("")});
  // Without an owner argument the console player is the owner; with none set there is nobody to
  // create the soldier for.
  gGame.ConsolePlayer = nullptr;
  Call("NewHere", {Int(20), Int(20), Int(kPerson)});
  RunLocalNetObjectCreations();
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 0);
  // Leaves no cell on the map where a soldier could be put, so the search must give up by itself.
  // The callback stays silent too, as the empty log shows.
  map.FillTerrain(9);
  Call("New", {Int(20), Int(20), Int(kPerson), Object(three), Text("n.scr:Made:4")});
  RunLocalNetObjectCreations();
  EXPECT_EQ(Call("Take").stringValue, "");
}

TEST_F(GameFlowNativesTest, ReselectRunsTheFirstSelectedSoldiersScript) {
  row->On_Click = std::make_unique<std::string>("n.scr");
  Soldier(5, 1);
  Soldier(7, 1);
  Call("Reselect");
  EXPECT_EQ(Call("Take").stringValue, "") << "an empty selection";
  // The 0 is no soldier and is dropped from the selection. Two soldiers remain, yet the log holds
  // a single "main ", as only the first one's script runs.
  gGame.Overlay.Selection = {0, 5, 7};
  Call("Reselect");
  EXPECT_EQ(gGame.Overlay.Selection, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(Call("Take").stringValue, "main ");
  gGame.Overlay.Selection.clear();
  row->On_Click.reset();
}

} // namespace

} // namespace gameflownatives_tests

// The game-step timer on a hand-set clock: one game tick per firing, at most one per pass of the
// game clock, none while the game is paused, the world update on every second step, and the
// slots of dead units given back after each step; in a network game a firing only marks the
// tick as due.
#include "main/gamesteptimer.h"

#include "Kelmarod/timercallbacks.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/testmap.h"
#include "main/mainwndproc.h"
#include "main/viewscroll.h"
#include "platform/ui/messages.h"
#include "utils/inputstate.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldupdate.h"
#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/clock.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct GameStepTimerTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  platform::ClockSource* previous = nullptr;

  void SetUp() override {
    previous = platform::SetClockSource(&clock);
    ResetTimerServices();
    gGameClock.Reset();
    clock.Set(1000);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(1000);
    gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);
  }
  void TearDown() override {
    gGame.ClockTimers[0] = nullptr;
    gGame.ClockPaused = false;
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previous);
    LogNestingLevel = 0;
  }
  void TickAt(uint32_t ms) {
    clock.Set(ms);
    gGameClock.Tick();
  }
};

TEST_F(GameStepTimerTest, EachFiringIsOneGameStep) {
  GameTimer* timer = CreateGameStepTimer();
  ASSERT_EQ(gGame.ClockTimers[0], timer);
  EXPECT_EQ(GetGameSpeed(), 40);
  const uint32_t steps = gStepCounter;
  const uint32_t worldTicks = gWorld.worldTickCount;
  const uint32_t gameSteps = gWorld.gameStep;

  TickAt(1039);
  EXPECT_EQ(gGame.Timers.MsClock, 0);
  TickAt(1040);
  EXPECT_EQ(gGame.Timers.MsClock, 40);
  EXPECT_EQ(gGame.Timers.GameSecondClock, 8);
  // Five periods late: still one step, and the next is not caught up.
  TickAt(1240);
  EXPECT_EQ(gGame.Timers.MsClock, 80);
  TickAt(1241);
  EXPECT_EQ(gGame.Timers.MsClock, 80);

  gGame.Pause();
  TickAt(1400);
  EXPECT_EQ(gGame.Timers.MsClock, 80) << "a paused game takes no step";
  gGame.Unpause();
  TickAt(1400);
  EXPECT_EQ(gGame.Timers.MsClock, 120) << "due at once after the pause";

  EXPECT_EQ(gStepCounter - steps, 3u);
  EXPECT_EQ(gWorld.gameStep - gameSteps, 3u);
  // The world update runs on every second step of the game's own count (the step counter of the
  // process runs on through network games, which count their steps elsewhere).
  uint32_t expectedWorldTicks = 0;
  for (uint32_t k = 0; k < 3; ++k)
    expectedWorldTicks += ((gameSteps + k) & 1u) == 0 ? 1u : 0u;
  EXPECT_EQ(gWorld.worldTickCount - worldTicks, expectedWorldTicks);
}

TEST_F(GameStepTimerTest, AStepGivesTheSlotsOfDeadUnitsBack) {
  CreateGameStepTimer();
  cUnit& dead = gWorld.objekty.units[7];
  cUnit& reserved = gWorld.objekty.units[8];
  dead.flags = 0;
  dead.inUse = 1;
  reserved.flags = kUnitAlive;
  reserved.inUse = 1;
  TickAt(1040);
  EXPECT_EQ(dead.inUse, 0);
  EXPECT_EQ(reserved.inUse, 1);
  reserved.flags = 0;
  reserved.inUse = 0;
}

TEST_F(GameStepTimerTest, WhileTheClockIsPausedTheWorldIsNotUpdated) {
  gGame.ClockPaused = true;
  const uint32_t worldTicks = gWorld.worldTickCount;
  GameStep(nullptr);
  GameStep(nullptr);
  EXPECT_EQ(gWorld.worldTickCount, worldTicks);
  EXPECT_EQ(gGame.Timers.MsClock, 80) << "the game tick itself still runs";
}

// A level starts its steps at 0: the creation requests of the second map carry the ticks of a
// fresh process, and a key typed in the last game is not the new level's.
TEST_F(GameStepTimerTest, ALevelStartCountsTheStepsFromZeroAndDropsTheTypedKey) {
  fixtures::TestMap map{1, 1, fixtures::OnWorldMap{}};
  RegisterGameTimerCallbacks(gGame.Timers);
  map->InitMapWorkBuffers();
  fixtures::MapFileWriter w;
  w.SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      w.SetCell(x, y, mapfile::MakeGroundWord(1, 0, 0, 0));
  dir.WriteFile("m.sav", w.ObjectFile());
  dir.WriteFile("m.map", w.TerrainFile());
  const auto load = [] {
    gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", -1);
    gGame.Unpause();
  };
  load();
  const uint32_t freshTick = NetObjectCreateRequest(nullptr, nullptr)->tick;
  EXPECT_EQ(freshTick, 0u);

  CreateGameStepTimer();
  for (uint32_t ms = 1040; ms <= 1200; ms += 40)
    TickAt(ms);
  ASSERT_GT(gWorld.gameStep, 0u);
  MainWndProc(nullptr, platform::WM_CHAR, 'k', 1);
  ASSERT_EQ(gLastChar, 'k');

  load();
  EXPECT_EQ(gWorld.gameStep, 0u);
  EXPECT_EQ(NetObjectCreateRequest(nullptr, nullptr)->tick, freshTick);
  EXPECT_EQ(gLastChar, 0) << "the typed key went with the last level";
  gWorld.shots.RemoveAll();
  gMapLoadHooks = MapLoadHooks();
  gGame.GameRunning = false;
  gWorld.gameRunning = 0;
}

// The map objects' animation clock moves on every second step, the water half a phase every
// step while no scrolling timer moved the view; a changed water frame rebuilds the draw list
// when the terrain layer drew an animated tile.
TEST_F(GameStepTimerTest, TheAnimationClockEverySecondStepAndTheWaterUnlessTheViewMoved) {
  CreateGameStepTimer();
  gWorld.animationPhase = 255;
  cTerrainTextures& textures = gWorld.terrainTextures;
  textures.waterPhase = 0.0f;
  gViewMovedByMouse = gViewMovedByKeys = 0;
  for (uint32_t ms = 1040; ms <= 1160; ms += 40)
    TickAt(ms);
  EXPECT_EQ(gWorld.animationPhase, 1) << "two steps of the byte clock, wrapping at 256";
  EXPECT_EQ(textures.waterPhase, 2.0f);
  gViewMovedByMouse = 1;
  TickAt(1200);
  EXPECT_EQ(textures.waterPhase, 2.0f) << "the mouse scrolled the view";
  gViewMovedByMouse = 0;
  gViewMovedByKeys = 1;
  TickAt(1240);
  EXPECT_EQ(textures.waterPhase, 2.0f) << "the keys scrolled the view";
  gViewMovedByKeys = 0;
  TickAt(1280);
  EXPECT_EQ(textures.waterPhase, 2.5f);

  // The frame of deep water at offset 0 changes on every second step with animated terrain.
  const bool animate = textures.animateWater, animated = textures.largeSets[14].animated;
  textures.animateWater = true;
  textures.largeSets[14].animated = true;
  textures.waterPhase = 0.0f;
  struct Case {
    uint8_t drawn;
    int32_t cached;          // the draw list's view position after the step
    uint8_t drawnAfter;
  } cases[] = {
      {1, -999, 0}, // 0 to 0.5: frame 0 to 1
      {1, 5, 1},    // 0.5 to 1.0: frame 1 stays
      {0, 5, 0},    // 1.0 to 1.5: frame 1 to 2, but no animated tile was drawn
      {1, 5, 1},    // 1.5 to 2.0: frame 2 stays
      {1, -999, 0}, // 2.0 to 2.5: frame 2 to 3
  };
  uint32_t ms = 1320;
  for (const Case& c : cases) {
    gWorld.cachedViewPosition[0] = 5;
    gWorld.animatedTileDrawn = c.drawn;
    TickAt(ms);
    ms += 40;
    EXPECT_EQ(gWorld.cachedViewPosition[0], c.cached) << textures.waterPhase;
    EXPECT_EQ(gWorld.animatedTileDrawn, c.drawnAfter) << textures.waterPhase;
  }
  textures.animateWater = animate;
  textures.largeSets[14].animated = animated;
  gWorld.cachedViewPosition[0] = 0;
}

// In a network game the step leaves the tick to the lock step: it marks the tick as due and
// changes nothing else (no game tick, no world update, no slot given back, no game-step count).
TEST_F(GameStepTimerTest, ANetworkGameOnlyMarksTheTickAsDue) {
  CreateGameStepTimer();
  cUnit& dead = gWorld.objekty.units[7];
  dead.flags = 0;
  dead.inUse = 1;
  int session = 0;
  gWorld.session = reinterpret_cast<net::NetSession*>(&session); // any session makes a network game
  gNetTickDue = 0;
  const uint32_t steps = gStepCounter;
  const uint32_t worldTicks = gWorld.worldTickCount;
  const uint32_t gameSteps = gWorld.gameStep;
  gWorld.animationPhase = 7;
  gWorld.terrainTextures.waterPhase = 1.0f;
  gViewMovedByMouse = gViewMovedByKeys = 0;

  TickAt(1040);
  TickAt(1080);
  EXPECT_EQ(gNetTickDue, 1);
  EXPECT_EQ(gStepCounter - steps, 2u);
  EXPECT_EQ(gWorld.animationPhase, 8) << "the clocks of the picture still run";
  EXPECT_EQ(gWorld.terrainTextures.waterPhase, 2.0f);
  EXPECT_EQ(gGame.Timers.MsClock, 0) << "no game tick";
  EXPECT_EQ(gGame.Timers.GameSecondClock, 0);
  EXPECT_EQ(gWorld.worldTickCount, worldTicks) << "no world update";
  EXPECT_EQ(gWorld.gameStep, gameSteps);
  EXPECT_EQ(dead.inUse, 1) << "the lock step gives the slots back";

  // Back in a local game the next firing is a whole step again.
  gWorld.session = nullptr;
  gNetTickDue = 0;
  TickAt(1120);
  EXPECT_EQ(gNetTickDue, 0);
  EXPECT_EQ(gGame.Timers.MsClock, 40);
  EXPECT_EQ(gWorld.gameStep, gameSteps + 1);
  EXPECT_EQ(dead.inUse, 0);
}

} // namespace

#include "Kelmarod/game.h"
#include "SGO/mapa.h"
#include "SGO/maphooks.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"
#include "platform/runtimerandom.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

std::vector<std::string> gCalls;

void Record(const char* name) { gCalls.push_back(name); }

TEST(UnloadMap, LeavesTheEmptyWorldAndCallsEveryClearOnce) {
  TestMap map(30, 30, OnWorldMap{});
  map->InitMapWorkBuffers();
  gCalls.clear();
  gMapUnloadHooks = MapUnloadHooks{
      [] { Record("stopNetwork"); }, [] { Record("clearReports"); },    [] { Record("clearAiClusters"); },
      [] { Record("stopSounds"); },  [] { Record("clearBackBuffer"); }, [] { Record("freeTiles"); },
      [] { Record("removeShots"); }, [] { Record("clearTriggers"); },   [] { Record("clearTriggerQueue"); }};
  gMapLoadHooks = MapLoadHooks();
  gMapLoadHooks.setLightTransition = [](float a, float b) {
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    Record("setLightTransition");
  };
  gGameLevelServices.resetLevelState = [] { Record("resetLevelState"); };
  gMapServices.removeUnit = [](cUnit* unit) {
    if (unit->slotIndex == 1)
      Record("removeUnit");
  };
  const bool soundWas = gSoundOn;
  gSoundOn = true;

  map.Cell(3, 4).contents.thing = 17;
  map.Cell(3, 4).explored = 1;
  map.Cell(5, 5).terrainType = 13;
  map->SightGrid[100] = 3;
  map->SenseGrid[200] = 1;
  map->soldierBuckets[0].insert(4);
  map->FloodFillWaterBodies();
  gGame.Relations[1][2] = kRelationNeutral;
  gGame.SharedVision[1][2] = false;
  gGame.MinimapSharing[0][3] = true;
  gGame.GameRunning = true;
  gGame.TacticalGroups.push_back(nullptr);
  gWorld.objekty.units[7].inUse = 1;
  gWorld.lightSources.push_back(nullptr);

  map->UnloadMap();
  gSoundOn = soundWas;

  const std::vector<std::string> expected = {"stopNetwork",        "clearReports",    "clearAiClusters",
                                             "setLightTransition", "clearTriggers",   "stopSounds",
                                             "clearBackBuffer",    "freeTiles",       "removeUnit",
                                             "removeShots",        "resetLevelState", "clearTriggerQueue"};
  EXPECT_EQ(gCalls, expected);

  EXPECT_EQ(map->W, 0);
  EXPECT_EQ(map->H, 0);
  EXPECT_EQ(map.Cell(3, 4).contents.thing, 0);
  EXPECT_EQ(map.Cell(3, 4).explored, 0);
  EXPECT_EQ(map.Cell(5, 5).terrainType, 0);
  EXPECT_EQ(map->SightGrid[100], 0);
  EXPECT_EQ(map->SenseGrid[200], 0);
  EXPECT_TRUE(map->soldierBuckets[0].empty());
  EXPECT_FALSE(map->OpenWaterDistanceGrid || map->LandDistanceGrid);
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      ASSERT_EQ(gGame.Relations[a][b], a == b ? kRelationAllied : kRelationHostile);
      ASSERT_EQ(gGame.SharedVision[a][b], a != 0 && b != 0);
      ASSERT_EQ(gGame.MinimapSharing[a][b], a != 0 && b != 0);
    }
  EXPECT_FALSE(gGame.GameRunning);
  EXPECT_TRUE(gGame.ClockPaused);
  EXPECT_TRUE(gGame.TacticalGroups.empty());
  EXPECT_TRUE(gWorld.lightSources.empty());
  EXPECT_EQ(gWorld.objekty.units[7].inUse, 0);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999);
  EXPECT_EQ(gWorld.cachedViewPosition[1], -999);
  uint32_t state = 12785;
  state = state * 214013u + 2531011u;
  EXPECT_EQ(RuntimeRand(), static_cast<int32_t>((state >> 16) & 0x7FFF)) << "seeded with 12785";

  // With the network flag clear and sound off the session and the sounds are left alone.
  gCalls.clear();
  gWorld.stopNetworkOnUnload = 0;
  gSoundOn = false;
  map->UnloadMap();
  gSoundOn = soundWas;
  gWorld.stopNetworkOnUnload = 1;
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "stopNetwork"), 0);
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "stopSounds"), 0);

  gMapUnloadHooks = MapUnloadHooks();
  gMapLoadHooks = MapLoadHooks();
  gGameLevelServices = GameLevelServices();
  gGame.Unpause();
  gGame.GameRunning = false;
}

} // namespace

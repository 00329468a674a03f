/*
 * Fills the global game and world with leftovers of a running game, unloads the map and checks
 * that the empty state is back. The unload hooks write names into gCalls, which shows both which
 * hooks ran and in what order. The later tests use a real software display and a silent sound
 * system to check the sounds, the back buffer and the texture tiles. As almost everything touched
 * is global, the hooks, the pause and the sound switch are set back at the end.
 */
#include "Kelmarod/game.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapa.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "ai/aiclusters.h"
#include "ai/aistate.h"
#include "ai/tacticalgroup.h"
#include "directx/texture.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/displaytest.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "platform/audio/audiodevice.h"
#include "platform/runtimerandom.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace unload_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// Filled by the hooks during an unload. It is cleared before each unload whose calls are checked,
// since it would otherwise go on growing.
std::vector<std::string> gCalls;

void Record(const char* name) { gCalls.push_back(name); }

TEST(UnloadMap, LeavesTheEmptyWorldAndCallsEveryClearOnce) {
  TestMap map(30, 30, OnWorldMap{});
  map->InitMapWorkBuffers();
  gCalls.clear();
  // Two hooks pick the name they record by whether unit 1 is still alive. One comparison of gCalls
  // therefore checks the order of the hooks and also that the units go between the triggers and
  // the trigger queue.
  gMapUnloadHooks = MapUnloadHooks{[] { Record("stopNetwork"); }, [] { Record("keepNetwork"); },
                                   [] { Record("clearReports"); },
                                   [] {
                                     // The units go after the triggers.
                                     Record(gWorld.objekty.units[1].IsAlive() ? "clearTriggers" : "units gone");
                                   },
                                   [] {
                                     // After the units have gone.
                                     Record(gWorld.objekty.units[1].IsAlive() ? "units left" : "clearTriggerQueue");
                                   }};
  // A clustering of the computer player is running and its stamps are set.
  gAiBaseClusters.Start(kAiClusterRadius);
  AiClusterStamp = AiScanStamp = 5;
  gMapLoadHooks = MapLoadHooks();
  gDarkening = 0.3f;
  gDarkeningChange = -0.25f;
  // The hooks look at unit 1, so a soldier has to stand in that slot before the unload.
  map.PlaceUnit(1, 6, 6, nullptr, TestMap::Part::Soldier).slotIndex = 1;
  const bool soundWas = gSoundOn;
  gSoundOn = true;

  map.Cell(3, 4).contents.thing = 17;
  map.Cell(3, 4).explored = 1;
  map.Cell(5, 5).terrainType = 13;
  map->SightGrid[100] = 3;
  map->SenseGrid[200] = 1;
  map->soldierBuckets[0].insert(4);
  // Creates the two water distance grids, so that their absence after the unload means something.
  map->FloodFillWaterBodies();
  // These three entries are set to the opposite of the empty state: 1 and 2 end hostile with
  // shared vision, and 0 and 3 end without minimap sharing.
  gGame.Relations[1][2] = kRelationNeutral;
  gGame.SharedVision[1][2] = false;
  gGame.MinimapSharing[0][3] = true;
  gGame.GameRunning = true;
  // A null entry is enough, as only the emptiness of the list is checked; the unload has to get
  // past it.
  gGame.TacticalGroups.push_back(nullptr);
  gWorld.objekty.units[7].inUse = 1;
  gWorld.lightSources.push_back(nullptr);
  RegisterGameTimerCallbacks(gGame.Timers);
  // The first shot takes entry 1, because entry 0 is the head of the active ring. The checks below
  // look at both.
  ASSERT_NE(gWorld.shots.AddShot(3, 4, 7, 3, 4, 0, 0, 0, 0, 1, -1, 1), nullptr);
  // Creation requests of this game not yet carried out, queued and for this step.
  gPendingNetCreations.push_back(AdoptRef(new NOC));
  gNetCreationsByComputer[0].push_back(AdoptRef(new NOC));
  // A producing building's panel was shown, in a command mode.
  gGame.Overlay.HasGatheringPoint = 1;
  gGame.Overlay.CommandMode = 3;

  map->UnloadMap();
  EXPECT_EQ(gGame.Overlay.HasGatheringPoint, 0) << "the next game's right click would set a rally point";
  EXPECT_EQ(gGame.Overlay.CommandMode, 0);
  EXPECT_TRUE(gPendingNetCreations.empty()) << "the next game would make them";
  EXPECT_TRUE(gNetCreationsByComputer.empty());
  // Every shot is gone and the active list is empty.
  EXPECT_EQ(gWorld.shots.shots[1].slot, 0);
  EXPECT_EQ(gWorld.shots.shots[0].next, &gWorld.shots.shots[0]);
  gSoundOn = soundWas;

  // The network is stopped before anything is cleared, and keepNetwork is missing because the stop
  // flag is set during this unload.
  const std::vector<std::string> expected = {"stopNetwork", "clearReports", "clearTriggers", "clearTriggerQueue"};
  EXPECT_EQ(gCalls, expected);
  // The unload leaves the screen at full brightness, not fading.
  EXPECT_EQ(gDarkening, 1.0f);
  EXPECT_EQ(gDarkeningChange, 0.0f);
  EXPECT_FALSE(gAiBaseClusters.Running());
  EXPECT_EQ(AiClusterStamp + AiScanStamp, 0u);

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
      // A player is allied with itself and hostile to the rest. Vision and minimap are shared
      // between all players but 0, which shares with nobody, not even itself.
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
  // Repeats one step of the generator by hand: 12785 * 214013 + 2531011 = 2738687216, whose upper
  // half is 41789, and the low 15 bits of that are 9021. No other random number may be drawn
  // between the unload and this check.
  uint32_t state = 12785;
  state = state * 214013u + 2531011u;
  EXPECT_EQ(RuntimeRand(), static_cast<int32_t>((state >> 16) & 0x7FFF)) << "seeded with 12785";

  // With the network flag clear the session is left alone: it only hears that the map went.
  gCalls.clear();
  gWorld.stopNetworkOnUnload = 0;
  // This unload starts from a map that is already empty, so it also shows that unloading twice is
  // allowed.
  map->UnloadMap();
  gWorld.stopNetworkOnUnload = 1;
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "stopNetwork"), 0);
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "keepNetwork"), 1);

  gMapUnloadHooks = MapUnloadHooks();
  gMapLoadHooks = MapLoadHooks();
  // The unload leaves the clock paused, which would carry over into later tests.
  gGame.Unpause();
  gGame.GameRunning = false;
}

// Unloading on the software display with the sound system running on a silent output.
struct UnloadOnDisplayTest : DisplayTest {
  // The display comes up first and the silent output is chosen before the sound system starts, as
  // the start uses these settings.
  void SetUp() override {
    DisplayTest::SetUp();
    platform::AudioSettings quiet;
    quiet.output = platform::AudioOutput::Null;
    platform::SetAudioSettings(quiet);
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
    gSoundInstanceMixer.suspended = false;
  }
  // Undoes SetUp in reverse: sounds stop before their system shuts down, and the display goes
  // last. The sound switch and the pause are reset here because the tests and the unload change
  // them.
  void TearDown() override {
    StopAllSounds(true);
    ShutdownSoundSystem();
    gSoundOn = true;
    gGame.Unpause();
    DisplayTest::TearDown();
  }
};

TEST_F(UnloadOnDisplayTest, StopsPlacedAndLoopingSoundsButNotTheMusic) {
  TestMap map(30, 30, OnWorldMap{});
  map->InitMapWorkBuffers();
  dir.WriteFile("tone.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);
  ASSERT_TRUE(PlaySoundAt("tone.wav", 3, 4, false, -1.0f, false));
  ASSERT_TRUE(PlaySoundAt("tone.wav", 5, 6, true, -1.0f, false));
  // Holds references of its own to the streams. The unload empties the mixer's list, and IsPlaying
  // can still be asked afterwards.
  std::vector<cRefPtr<SoundStream>> placed;
  for (const SoundInstance& instance : gSoundInstanceMixer.instances)
    placed.push_back(instance.stream);
  ASSERT_EQ(placed.size(), 2u);
  // The music is a clone handed straight to the device and is not among the mixer's placed sounds,
  // so emptying that list does not reach it.
  cRefPtr<SoundStream> music = AdoptRef(FindSoundByName("tone.wav")->Clone());
  ASSERT_TRUE(gSoundDevice.PlayMusic(music.Get(), 1.0f, 0.0f));

  map->UnloadMap();

  EXPECT_TRUE(gSoundInstanceMixer.instances.empty()) << "no placed sound is left, looping or not";
  for (const cRefPtr<SoundStream>& stream : placed)
    EXPECT_FALSE(stream->IsPlaying());
  EXPECT_EQ(gSoundDevice.music[gSoundDevice.currentMusic].stream.Get(), music.Get()) << "the music plays on";

  // With sound off nothing is stopped.
  ASSERT_TRUE(PlaySoundAt("tone.wav", 3, 4, true, -1.0f, false));
  // Switched off after the sound has started, so that there is one for the unload to leave alone.
  gSoundOn = false;
  map->UnloadMap();
  EXPECT_EQ(gSoundInstanceMixer.instances.size(), 1u);
}

TEST_F(UnloadOnDisplayTest, ClearsTheBackBufferAndFreesEveryTextureTile) {
  TestMap map(30, 30, OnWorldMap{});
  map->InitMapWorkBuffers();
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = 64;
  desc.height = 48;
  desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, gDisplay.BackBuffer.surface), platform::DD_OK);
  gDisplay.BackBuffer.width = 64;
  gDisplay.BackBuffer.height = 48;
  gDisplay.BackBuffer.FillRect(0xFFFF, nullptr);
  // Confirms that the white fill reached the last pixel; without it the zeros after the unload
  // would prove nothing.
  ASSERT_EQ(gDisplay.BackBuffer.GetPixelLocked(63, 47), 0xFFFFu);
  dir.WriteFile("PICTURES/t.dds", fixtures::WriteDds16(64, 64, false, std::vector<uint16_t>(64 * 64, 0x07E0)));
  cTexture* texture = gDisplay.CreateTexture("PICTURES/t.dds", nullptr);
  // Loads the picture at once, so that the texture owns tiles before the unload.
  LoadTexture(texture);
  ASSERT_TRUE(texture->firstTile);

  map->UnloadMap();

  EXPECT_EQ(gDisplay.BackBuffer.GetPixelLocked(0, 0), 0u);
  EXPECT_EQ(gDisplay.BackBuffer.GetPixelLocked(63, 47), 0u);
  EXPECT_FALSE(texture->firstTile) << "its tiles are given back; it loads again at its next use";
  EXPECT_EQ(texture->fileName, "PICTURES/t.dds");
  // The unload gives back the tiles but keeps the texture object, so the test frees it itself.
  gDisplay.FreeTexture(texture);
}

} // namespace

}  // namespace unload_tests

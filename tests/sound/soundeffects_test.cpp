// Sound effects: the sound table and its variants, loading into the caches, the plain players,
// and the placed sounds' volume, pan, stealing, range and restarts on a view of the tests.
#include "sound/soundeffects.h"

#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "platform/runtimerandom.h"
#include "sound/soundsystem.h"
#include "soundfixture.h"

#include <cmath>
#include <set>
#include <string>

namespace {

// The view of the tests: 40 x 30 cells at (viewX, 0), so its centre is (viewX + 20, 15).
int32_t gViewX = 0;
void TestView(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = gViewX;
  y = 0;
  width = 40;
  height = 30;
}

struct SoundEffectsTest : soundtest::SoundTest {
  void SetUp() override {
    SoundTest::SetUp();
    gSoundOn = true;
    gViewX = 0;
    SoundViewServices view;
    view.getView = TestView;
    SetSoundViewServices(view);
    clock.Set(100000);
    gSoundInstanceMixer.lastUpdate = clock.coarse;
    gSoundInstanceMixer.suspended = false;
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
    // Two seconds of 44100 Hz stereo, short enough for a static buffer when it does not loop.
    dir.WriteFile("tone.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  }
  void TearDown() override {
    StopAllSounds(true);
    ShutdownSoundSystem();
    SetSoundViewServices(SoundViewServices{});
    gSoundOn = true;
    SoundTest::TearDown();
  }
  // Moves the tick count on and runs the placed sounds' update.
  void UpdateAfter(uint32_t ms) {
    clock.Set(clock.coarse + ms);
    gSoundInstanceMixer.UpdateSoundInstances();
  }
  // The instance recorded at the cell, or null.
  const SoundInstance* At(int32_t x, int32_t y) {
    for (const SoundInstance& instance : gSoundInstanceMixer.instances)
      if (instance.x == x && instance.y == y)
        return &instance;
    return nullptr;
  }
  bool PlayingAt(int32_t x, int32_t y) {
    const SoundInstance* instance = At(x, y);
    return instance && instance->stream->IsPlaying();
  }
};

TEST_F(SoundEffectsTest, TheTableLoadsEveryFileOnceARowAndPicksItsVariants) {
  dir.WriteFile("Sound/a.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(100, 2)));
  dir.WriteFile("Sound/b.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(100, 1)));
  dir.WriteFile("Sound/c.ogg", fixtures::EncodeOgg(2, 44100, fixtures::TestTone(4000, 2)));
  dir.WriteFile("Sound/fast.wav", fixtures::PcmWav(2, 48000, fixtures::TestTone(100, 2)));
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 6).AddField("SOUBOR", 'C', 40);
  table.AddRecord({"5", "a.wav"}).AddRecord({"5", "b.wav"}).AddRecord({"5", "c.ogg"});
  table.AddRecord({"7", ""}).AddRecord({"9", "a.wav"});
  table.AddRecord({"11", "fast.wav"}).AddRecord({"12", "missing.wav"});
  table.Write("DATA/zvuky.dbf");
  dir.WriteFile("mok.log", "");

  SoundTable sounds;
  sounds.LoadSoundTable("DATA/zvuky.dbf");
  ASSERT_EQ(sounds.entries.size(), 7u);
  // Indices in row order; the empty row loads nothing and uses no index.
  EXPECT_EQ(sounds.GetSoundVariantIndex(5, 3), 1);
  EXPECT_EQ(sounds.GetSoundVariantIndex(5, 1), 2);
  EXPECT_EQ(sounds.GetSoundVariantIndex(5, 2), 3);
  EXPECT_EQ(sounds.GetSoundVariantIndex(9, 0), 4);
  EXPECT_EQ(sounds.GetSoundVariantIndex(11, 0), -1);
  EXPECT_EQ(sounds.GetSoundVariantIndex(12, 0), -1);
  EXPECT_EQ(gLastSoundIndex, 6);
  // The same file under two ids: loaded twice, the name cache keeps the first index.
  EXPECT_EQ(FindSoundIndexByName("a.wav"), 1);
  EXPECT_NE(FindSoundById(4), nullptr);
  EXPECT_NE(FindSoundById(4), FindSoundById(1));
  EXPECT_EQ(FindSoundByName("c.ogg"), FindSoundById(3));
  EXPECT_EQ(FindSoundByName("fast.wav"), nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("Init failed:\"Sound\\fast.wav\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Open failed:\"Sound\\missing.wav\"\n"), std::string::npos) << log;

  // Fixed choices step from the first variant modulo the count; 0 draws from the sound's own
  // generator, which reaches every variant and leaves the run-time generator the game draws
  // from where it was.
  EXPECT_EQ(sounds.PickSoundFile(5, 1), "b.wav");
  EXPECT_EQ(sounds.PickSoundFile(5, 4), "b.wav");
  EXPECT_EQ(sounds.PickSoundFile(5, 3), "a.wav");
  EXPECT_EQ(sounds.PickSoundFile(9, 7), "a.wav");
  RuntimeSrand(77);
  std::set<std::string> drawn;
  for (int i = 0; i < 30; ++i) {
    drawn.insert(sounds.PickSoundFile(5, 0));
    EXPECT_EQ(sounds.GetSoundVariantIndex(9, 0), sounds.GetSoundVariantIndex(9, 1)) << "an id of one variant";
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"a.wav", "b.wav", "c.ogg"}));
  EXPECT_EQ(RuntimeRandState(), 77u) << "a variant's choice moved the run-time generator";
  // No variant: id 0, an unknown id, and the row without a file.
  EXPECT_EQ(sounds.FindSoundVariant(0, 0), nullptr);
  EXPECT_EQ(sounds.PickSoundFile(404, 0), "");
  EXPECT_EQ(sounds.GetSoundVariantIndex(404, 0), 0);
  EXPECT_EQ(sounds.PickSoundFile(7, 0), "");
  EXPECT_TRUE(PlaySoundById(sounds.PickSoundFile(7, 0), 1.0f, 0.0f, 0.0f));
}

TEST_F(SoundEffectsTest, LoadingDecodesOggByThePathAndCountsFailedIndices) {
  dir.WriteFile("voice.ogg", fixtures::EncodeOgg(1, 22050, fixtures::TestTone(4000, 1)));
  dir.WriteFile("voice.ogg.snd", dir.ReadFile("voice.ogg"));
  dir.WriteFile("tone.ogg.wav", dir.ReadFile("tone.wav"));
  struct Case {
    const char* path;
    bool loads;
  };
  for (const Case& c : {Case{"voice.ogg", true}, Case{"voice.ogg.snd", true}, Case{"tone.ogg.wav", false},
                        Case{"tone.wav", true}}) {
    SCOPED_TRACE(c.path);
    dir.WriteFile("mok.log", "");
    const int32_t before = gLastSoundIndex;
    const int32_t index = LoadSoundFile(c.path, c.path, 0, 1, 8);
    EXPECT_EQ(gLastSoundIndex, before + 1);
    if (c.loads) {
      EXPECT_EQ(index, before + 1);
      ASSERT_NE(FindSoundById(index), nullptr);
      EXPECT_EQ(FindSoundById(index)->channelFlags, 8u);
      EXPECT_EQ(FindSoundById(index)->mode, 1);
      EXPECT_EQ(gSoundDevice.soundTable[index].Get(), FindSoundById(index));
    } else {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(Log(), std::string("Init failed:\"") + c.path + "\"\n");
      EXPECT_EQ(FindSoundIndexByName(c.path), -1);
    }
  }
}

TEST_F(SoundEffectsTest, PlayingByNameLoadsOnFirstUseAndRetriesAMissingFile) {
  EXPECT_TRUE(PlaySoundById("tone.wav", 1.0f, 0.0f, 0.0f));
  const int32_t index = FindSoundIndexByName("tone.wav");
  ASSERT_GT(index, 0);
  EXPECT_EQ(FindSoundById(index)->channelFlags, 2u);
  EXPECT_TRUE(FindSoundById(index)->IsPlaying());
  // Played again from the cache: no new index.
  EXPECT_TRUE(PlaySoundById("tone.wav", 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(gLastSoundIndex, index);

  // Nothing is cached for a file that is not there: each call loads again.
  dir.WriteFile("mok.log", "");
  EXPECT_FALSE(PlaySoundById("gone.wav", 1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(PlaySoundById("gone.wav", 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(gLastSoundIndex, index + 2);
  const std::string log = Log();
  const std::string line = "Open failed:\"gone.wav\"\n";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find(line, log.find(line) + 1), std::string::npos) << log;

  // Sound off: nothing plays, nothing loads; an empty name is still a success.
  gSoundOn = false;
  EXPECT_FALSE(PlaySoundById("other.wav", 1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false));
  EXPECT_TRUE(PlaySoundById("", 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(gLastSoundIndex, index + 2);
}

TEST_F(SoundEffectsTest, VolumeFollowsTheDistanceAndPanTheColumn) {
  struct Case {
    int32_t x;
    float squaredDistance;
    float range;
    float volume;
    double panAngle;
  };
  // Centre column 20, half width 20: a dead zone of 5 columns, then 15 columns to each edge.
  const Case cases[] = {
      {20, 16.0f, 30.0f, 1.0f, 3.14},              // 4 cells off: full volume, centre pan
      {23, 361.0f, 30.0f, 0.5f, 3.14},             // 19 cells: d = 15; 3 columns right: dead zone
      {40, 34.0f * 34.0f, 30.0f, 0.0f, 2.815},     // d = 30 at range 30; the right edge
      {0, 1e6f, 0.0f, 1.0f, 3.465},                // no range limit; the left edge
      {55, 0.0f, 30.0f, 1.0f, 2.815},              // beyond the right edge: clamped
      {28, 100.0f, 12.0f, 0.5f, 3.14 - 0.65 / 10}, // d = 6 of 12; 3 of 15 columns past the dead zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << ", s " << c.squaredDistance);
    float volume = -1.0f, pan = -1.0f;
    gSoundInstanceMixer.ComputeVolumePan(c.x, c.squaredDistance, c.range, volume, pan);
    EXPECT_FLOAT_EQ(volume, c.volume);
    EXPECT_FLOAT_EQ(pan, static_cast<float>(std::sin(c.panAngle)));
  }
  EXPECT_FLOAT_EQ(gSoundInstanceMixer.SquaredDistance(23, 11), 25.0f);
}

TEST_F(SoundEffectsTest, PlacedSoundsPlayOnlyLoadedFilesAndUniqueOnesOnce) {
  EXPECT_FALSE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false)); // never loaded
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);
  EXPECT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, true));
  ASSERT_EQ(gSoundInstanceMixer.instances.size(), 1u);
  const SoundInstance& first = *gSoundInstanceMixer.instances.begin();
  EXPECT_FLOAT_EQ(first.range, 30.0f); // the default range
  EXPECT_NE(first.stream.Get(), FindSoundByName("tone.wav")) << "a clone plays";
  EXPECT_EQ(first.stream->mode, 1);
  EXPECT_TRUE(first.stream->IsPlaying());
  EXPECT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, true));
  EXPECT_EQ(gSoundInstanceMixer.instances.size(), 1u);
  EXPECT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false));
  EXPECT_EQ(gSoundInstanceMixer.instances.size(), 2u);
}

TEST_F(SoundEffectsTest, TheUpdateRunsEvery100MsAndStopsWhatLeavesItsRange) {
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);
  ASSERT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false));  // default range 30
  ASSERT_TRUE(PlaySoundAt("tone.wav", 21, 15, false, -1.0f, false)); // no limit
  ASSERT_TRUE(PlaySoundAt("tone.wav", 22, 15, true, 0.0f, false));   // looping, range 30
  EXPECT_FLOAT_EQ(At(21, 15)->range, 0.0f);
  // The view moves 40 columns on: every sound is 38 to 40 cells off.
  gViewX = 40;
  UpdateAfter(50); // within 100 ms of the last update: nothing happens
  EXPECT_TRUE(PlayingAt(20, 15));
  UpdateAfter(50);
  EXPECT_EQ(At(20, 15), nullptr) << "out of range and not looping: dropped";
  EXPECT_TRUE(PlayingAt(21, 15)) << "no range limit";
  const SoundInstance* unlimited = At(21, 15);
  EXPECT_FLOAT_EQ(unlimited->stream->owner->volume, 1.0f);
  int32_t pan = 0;
  unlimited->stream->owner->buffer->GetPan(&pan);
  EXPECT_EQ(pan, SoundBuffer::PanToHundredths(static_cast<float>(std::sin(3.465))));
  ASSERT_NE(At(22, 15), nullptr) << "looping: kept while out of range";
  EXPECT_FALSE(PlayingAt(22, 15));

  // Back in range: the next update starts it again, at its current volume.
  gViewX = 9; // centre (29, 15): 7 cells off
  UpdateAfter(100);
  EXPECT_TRUE(PlayingAt(22, 15));
  EXPECT_FLOAT_EQ(At(22, 15)->stream->owner->volume, 1.0f - 3.0f / 30.0f);
  // A tick count below the last update's (the clock went back) also lets the update run.
  gViewX = 60;
  gSoundInstanceMixer.lastUpdate = clock.coarse + 5000;
  gSoundInstanceMixer.UpdateSoundInstances();
  EXPECT_FALSE(PlayingAt(22, 15));
  StopAllSounds(false);
  EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
}

TEST_F(SoundEffectsTest, TwoUpdatesInOneMillisecondDoTheWorkOnce) {
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);
  ASSERT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false));
  UpdateAfter(100);
  const uint32_t ranAt = gSoundInstanceMixer.lastUpdate;
  EXPECT_EQ(ranAt, clock.coarse);
  // The view moves away in the same millisecond: a second update would drop the sound.
  gViewX = 40;
  gSoundInstanceMixer.UpdateSoundInstances();
  EXPECT_TRUE(PlayingAt(20, 15)) << "the second call of the millisecond does nothing";
  UpdateAfter(99);
  EXPECT_TRUE(PlayingAt(20, 15));
  UpdateAfter(1);
  EXPECT_EQ(At(20, 15), nullptr) << "100 ms on, the update runs";
}

TEST_F(SoundEffectsTest, WithoutFreeBuffersTheFarthestIsStolenAndTheNearestRestartFirst) {
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);
  // Longer than a static buffer holds: a one-shot that streams.
  dir.WriteFile("long.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(90000, 2)));
  ASSERT_GT(LoadSoundFile("long.wav", "long.wav", 0, 1, 8), 0);
  // The four 44100 Hz stereo streaming buffers, from far to near (left of the centre, so that
  // the instances' order is not that of their distances).
  ASSERT_TRUE(PlaySoundAt("long.wav", 5, 15, false, -1.0f, false));
  for (int32_t x : {8, 11, 14})
    ASSERT_TRUE(PlaySoundAt("tone.wav", x, 15, true, -1.0f, false));
  EXPECT_EQ(gSoundDevice.CountFreeBuffers(kFreeStereo | kFree44100), 0);
  // Farther than every playing sound: nothing to steal, refused and not recorded.
  EXPECT_FALSE(PlaySoundAt("tone.wav", 0, 15, true, -1.0f, false));
  EXPECT_EQ(At(0, 15), nullptr);
  // Nearer: the farthest stops; a one-shot is dropped, a looping one stays recorded.
  EXPECT_TRUE(PlaySoundAt("tone.wav", 17, 15, true, -1.0f, false));
  EXPECT_TRUE(PlayingAt(17, 15));
  EXPECT_EQ(At(5, 15), nullptr);
  EXPECT_TRUE(PlaySoundAt("tone.wav", 19, 15, true, -1.0f, false));
  ASSERT_NE(At(8, 15), nullptr);
  EXPECT_FALSE(PlayingAt(8, 15));
  EXPECT_EQ(gSoundInstanceMixer.instances.size(), 5u);

  // Everything stopped: the update restarts the four nearest, unless suspended.
  gSoundDevice.StopAll(false);
  gSoundInstanceMixer.SetPositionalSoundsSuspended(true);
  UpdateAfter(100);
  EXPECT_EQ(gSoundDevice.CountFreeBuffers(kFreeStereo | kFree44100), 4);
  gSoundInstanceMixer.SetPositionalSoundsSuspended(false);
  UpdateAfter(100);
  for (int32_t x : {11, 14, 17, 19})
    EXPECT_TRUE(PlayingAt(x, 15)) << x;
  EXPECT_FALSE(PlayingAt(8, 15));
}

} // namespace

// The sound system's entry points: start-up and shutdown of the caches and the device, the
// per-frame update, stops by name and the music.
#include "sound/soundsystem.h"

#include "fixtures/audio/audiofixtures.h"
#include "sound/soundeffects.h"
#include "soundfixture.h"

namespace {

struct SoundSystemTest : soundtest::SoundTest {
  void SetUp() override {
    SoundTest::SetUp();
    gSoundOn = true;
    clock.Set(1000);
    dir.WriteFile("loop.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
    dir.WriteFile("theme.ogg", fixtures::EncodeOgg(2, 44100, fixtures::TestTone(44100, 2)));
  }
  void TearDown() override {
    ShutdownSoundSystem();
    gSoundOn = true;
    SoundTest::TearDown();
  }
  // Moves the clock on in steps, servicing the sound system after each, as the main loop does.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      clock.Set(clock.precise + 50);
      UpdateSound();
    }
  }
};

TEST_F(SoundSystemTest, StartUpEmptiesTheCachesAndNumbersSoundsFromOne) {
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  EXPECT_EQ(&GetSoundDevice(), &gSoundDevice);
  ASSERT_EQ(LoadSoundFile("loop.wav", "loop.wav", 0, 1, 2), 1);
  ASSERT_EQ(LoadSoundFile("theme.ogg", "theme.ogg", 0, 1, 1), 2);
  ShutdownSoundSystem();
  EXPECT_TRUE(gSoundNameCache.empty());
  EXPECT_TRUE(gSoundIndexCache.empty());
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  EXPECT_EQ(FindSoundByName("loop.wav"), nullptr);
  EXPECT_EQ(LoadSoundFile("theme.ogg", "theme.ogg", 0, 1, 1), 1);
}

// A placed sound plays on a stream of the device: a shutdown ends it with the device, and a start
// afterwards begins with none of them (the mixer would otherwise update streams that are gone).
TEST_F(SoundSystemTest, AShutdownEndsThePlacedSoundsOfTheDevice) {
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  ASSERT_GT(LoadSoundFile("loop.wav", "loop.wav", 0, 1, 2), 0);
  ASSERT_TRUE(PlaySoundAt("loop.wav", 20, 15, true, -1.0f, false));
  ASSERT_EQ(gSoundInstanceMixer.instances.size(), 1u);
  ShutdownSoundSystem();
  EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
  Run(300);
}

TEST_F(SoundSystemTest, StopsByNameStopOrFadeOnlyLoadedSounds) {
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  EXPECT_FALSE(StopSoundByName("loop.wav", 0.0f)) << "never played";
  ASSERT_GT(LoadSoundFile("loop.wav", "loop.wav", 0, 1, 2), 0);
  SoundStream* sound = FindSoundByName("loop.wav");
  ASSERT_EQ(gSoundDevice.PlaySound(FindSoundIndexByName("loop.wav"), 1.0f, 0.0f, 0.0f, true, 0),
            kPlayStarted);
  PooledSoundBuffer* buffer = sound->owner;
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(StopSoundByName("loop.wav", 0.5f));
  EXPECT_TRUE(buffer->fading);
  EXPECT_FLOAT_EQ(buffer->fadeTarget, 0.0f);
  EXPECT_TRUE(sound->IsPlaying()) << "still fading";
  EXPECT_TRUE(StopSoundByName("loop.wav", 0.0f));
  EXPECT_FALSE(sound->IsPlaying());
  gSoundOn = false;
  EXPECT_FALSE(StopSoundByName("loop.wav", 0.0f));
  EXPECT_FALSE(PlayMusicByName("theme.ogg", 1.0f, 0.0f));
  EXPECT_FALSE(StopMusic(0.0f));
}

TEST_F(SoundSystemTest, MusicByNameAndItsStopAtOnceOrFaded) {
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  EXPECT_FALSE(PlayMusicByName("theme.ogg", 1.0f, 0.0f)) << "not loaded";
  ASSERT_GT(LoadSoundFile("theme.wav", "theme.ogg", 0, 1, 1), 0);
  ASSERT_TRUE(PlayMusicByName("theme.wav", 1.0f, 0.0f));
  StreamingSoundBuffer& music = gSoundDevice.music[gSoundDevice.currentMusic];
  EXPECT_FALSE(music.IsFinished());
  EXPECT_TRUE(StopMusic(0.0f));
  EXPECT_TRUE(music.IsFinished()) << "stopped at once";

  ASSERT_TRUE(PlayMusicByName("theme.wav", 1.0f, 0.0f));
  StreamingSoundBuffer& playing = gSoundDevice.music[gSoundDevice.currentMusic];
  EXPECT_TRUE(StopMusic(2.0f));
  gSoundDevice.lastFadeUpdate = clock.precise;
  Run(1000);
  EXPECT_FALSE(playing.IsFinished());
  EXPECT_NEAR(playing.volume, 0.5f, 0.05f) << "half way through the fade";
  Run(1200);
  EXPECT_TRUE(playing.IsFinished());
}

} // namespace

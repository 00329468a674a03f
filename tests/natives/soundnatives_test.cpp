// The sound natives as scripts call them, on the capture output: the Ogg twin, short names,
// volume and fade, the music list, the master volumes, and nothing at all while sound is off.
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/manualclock.h"
#include "platform/audio/audiodevice.h"
#include "fixtures/nativecalls.h"
#include "registrytest.h"
#include "sound/soundbuffer.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

namespace soundnatives_tests {

namespace {

class SoundNativesTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    previousClock = platform::SetClockSource(&clock);
    platform::AudioSettings settings;
    settings.output = platform::AudioOutput::Capture;
    platform::SetAudioSettings(settings);
    gSoundOn = true;
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
    const std::string wav = fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2));
    const std::string ogg = fixtures::EncodeOgg(1, 22050, std::vector<int16_t>(2205, 100));
    dir.WriteFile("tone.wav", wav);
    dir.WriteFile("twin.wav", wav);
    dir.WriteFile("twin.ogg", ogg);
    dir.WriteFile("ab", wav);
  }
  void TearDown() override {
    gGame.MusicPlaylist.clear();
    StopAllSounds(true);
    ShutdownSoundSystem();
    gSoundOn = true;
    platform::SetAudioSettings(platform::AudioSettings{platform::AudioOutput::Null, {}, {}});
    platform::SetClockSource(previousClock);
    RegistryTest::TearDown();
  }
  ScriptConstant Result(const std::string& body) { return Run("function main() { " + body + " }").result; }

  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;
};

TEST_F(SoundNativesTest, PlaySoundPrefersTheOggTwinAndPlaysAtTheVolumeGiven) {
  ExpectInteger(Result("return PlaySound(\"twin.wav\");"), 1);
  EXPECT_NE(FindSoundByName("twin.ogg"), nullptr) << "the Ogg file of the same stem played";
  EXPECT_EQ(FindSoundByName("twin.wav"), nullptr);
  // A name shorter than three characters keeps itself and is followed by "ogg".
  ExpectInteger(Result("return PlaySound(\"ab\");"), 1);
  EXPECT_NE(FindSoundByName("ab"), nullptr);
  // Its twin has no ".ogg" in its name, so it is read as a WAV file.
  dir.WriteFile("abogg", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  ExpectInteger(Result("return PlaySound(\"ab\");"), 1);
  EXPECT_NE(FindSoundByName("abogg"), nullptr);

  // Half volume, no fade-in.
  ExpectInteger(Result("return PlaySound(\"tone.wav\", 0.5);"), 1);
  SoundStream* tone = FindSoundByName("tone.wav");
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(tone->owner, nullptr);
  EXPECT_FLOAT_EQ(tone->owner->volume, 0.5f);
  EXPECT_FALSE(tone->owner->fading);
  // A sound that does not load and no argument give 0; an empty name gives no result at all.
  ExpectInteger(Result("return PlaySound(\"gone.wav\");"), 0);
  ExpectInteger(Result("return PlaySound();"), 0);
  EXPECT_EQ(Result("return PlaySound(\"\");").type, kValueUnspecified);
  // StopSound: the playing sound stops, a name never loaded gives 0.
  ExpectInteger(Result("return StopSound(\"tone.wav\");"), 1);
  ExpectInteger(Result("return StopSound(\"never.wav\", 1.0);"), 0);
  ExpectInteger(Result("return StopSound();"), 0);
}

TEST_F(SoundNativesTest, PlayMusicReplacesTheListOrStopsTheMusic) {
  ASSERT_GT(LoadSoundFile("twin.ogg", "twin.ogg", 0, 1, 1), 0);
  gGame.MusicPlaylist = {"old.ogg"};
  ExpectInteger(Result("return PlayMusic(1, 2);"), 1);
  EXPECT_TRUE(gGame.MusicPlaylist.empty()) << "two arguments only stop the music";
  // Three: the first two may be anything, the third is the list.
  ExpectInteger(Result("return PlayMusic({}, \"x\", \"twin.ogg\");"), 1);
  EXPECT_EQ(gGame.MusicPlaylist, (std::list<std::string>{"twin.ogg"}));
  // Without any argument the music stops at once.
  ExpectInteger(Result("return PlayMusic();"), 1);
  EXPECT_TRUE(gGame.MusicPlaylist.empty());
}

TEST_F(SoundNativesTest, TheMasterVolumesTakeNumbersAndTextsAndAnswerTheVolume) {
  struct Case {
    const char* call;
    float music;
  };
  for (const Case& c : {Case{"SetMasterMusicVolume(0.5)", 0.5f}, Case{"SetMasterMusicVolume()", 0.5f},
                        Case{"SetMasterMusicVolume(\"0.25\")", 0.25f}, Case{"SetMasterMusicVolume(0)", 0.0f},
                        Case{"SetMasterMusicVolume({})", 1.0f}}) {
    const ScriptConstant result = Result(std::string("return ") + c.call + ";");
    ASSERT_EQ(result.type, kValueFloat) << c.call;
    EXPECT_FLOAT_EQ(result.floatValue, c.music) << c.call;
    EXPECT_FLOAT_EQ(GetSoundDevice().GetMusicVolume(), c.music) << c.call;
  }
  const ScriptConstant effects = Result("return SetMasterSoundVolume(0.75);");
  ASSERT_EQ(effects.type, kValueFloat);
  EXPECT_FLOAT_EQ(GetSoundDevice().GetEffectsVolume(), 0.75f);
}

TEST_F(SoundNativesTest, WithSoundOffEveryNativeAnswersZeroAndEvaluatesNothing) {
  gSoundOn = false;
  const ScriptConstant result = Run("variable n := 0;\n"
                                    "function f() { n := n + 1; return \"tone.wav\"; }\n"
                                    "function main() {\n"
                                    "  variable r;\n"
                                    "  r := PlaySound(f()) + StopSound(f()) + PlayMusic(f(), f(), f()) + PlayMusic(f())\n"
                                    "     + SetMasterSoundVolume(f()) + SetMasterMusicVolume(f());\n"
                                    "  return r * 100 + n;\n"
                                    "}\n")
                                    .result;
  ExpectInteger(result, 0);
  EXPECT_EQ(FindSoundByName("tone.wav"), nullptr);
}

} // namespace

} // namespace soundnatives_tests

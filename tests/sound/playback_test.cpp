// Playing through the device: which buffer a sound gets, the steal passes, one playback at a
// time and exclusive groups, stop and fade by index or stream, the music cross-fade and
// stopping everything.
#include "sound/sounddevice.h"

#include "soundfixture.h"

namespace {

using soundtest::ConstantStream;
using soundtest::DeviceTest;

// Zero frames means an unknown length, which keeps a sound off the static buffers, so tests that
// need a pooled buffer pass 0. Flags of 0 leave the sound open to steal pass 16.
cRefPtr<ConstantStream> Sound(uint32_t frames, int32_t rate = 44100, bool stereo = true, uint32_t flags = 0) {
  cRefPtr<ConstantStream> s = AdoptRef(new ConstantStream(500, frames, rate, stereo));
  s->channelFlags = flags;
  return s;
}

// The list is circular with head as its sentinel: the walk ends on coming back to head, so an
// empty list gives false.
bool OnList(PooledSoundBuffer& head, PooledSoundBuffer* b) {
  for (PooledSoundBuffer* p = head.poolNext; p != &head; p = p->poolNext)
    if (p == b)
      return true;
  return false;
}

// The test finds the buffer of each row through the stream's owner. Static rows leave kindMask at
// 0 because it is read just for pooled rows, where one of the kind's four buffers is taken and
// three stay free.
TEST_F(DeviceTest, ShortStereoOneShotsGoToStaticBuffersAndTheRestToTheirPools) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    uint32_t frames;
    int32_t rate;
    bool stereo;
    bool loop;
    bool onStatic;
    uint8_t kindMask;
  };
  // The length test is strict: a static buffer holds 2 s, or 2 * 44100 = 88200 frames, so 88199
  // frames fit and 88200 go to a pool. Looping, an unknown length, mono or another rate also rules
  // a static buffer out.
  const Case cases[] = {
      {"short stereo one-shot", 1000, 44100, true, false, true, 0},
      {"just below the static length", 88199, 44100, true, false, true, 0},
      {"as long as a static buffer", 88200, 44100, true, false, false, kFreeStereo | kFree44100},
      {"looping", 1000, 44100, true, true, false, kFreeStereo | kFree44100},
      {"length unknown", 0, 44100, true, false, false, kFreeStereo | kFree44100},
      {"mono", 1000, 44100, false, false, false, kFreeMono | kFree44100},
      {"22050 Hz stereo", 1000, 22050, true, false, false, kFreeStereo | kFree22050},
      {"22050 Hz mono", 1000, 22050, false, false, false, kFreeMono | kFree22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cRefPtr<ConstantStream> s = Sound(c.frames, c.rate, c.stereo);
    ASSERT_EQ(device.PlayStream(s.Get(), 1.0f, 0.0f, 0.0f, c.loop, 0), kPlayStarted);
    PooledSoundBuffer* b = s->owner;
    ASSERT_NE(b, nullptr);
    if (c.onStatic) {
      EXPECT_EQ(device.staticList.poolNext, b) << "moved to the front of the static list";
    } else {
      EXPECT_TRUE(OnList(device.playingList, b));
      EXPECT_EQ(device.CountFreeBuffers(c.kindMask), 3);
    }
    // Gives the buffer back before the next row; otherwise rows that share a kind would find fewer
    // than 3 free.
    device.StopAll(false);
  }
  EXPECT_EQ(device.CountFreeBuffers(15), 16);
}

// The last argument of PlayStream is a mask of steal passes, and 0 forbids stealing. Four looping
// 22050 Hz mono sounds use up that pool, so a fifth has to steal or fail.
TEST_F(DeviceTest, StealPassesTakeTheOldestEligibleBuffer) {
  ASSERT_TRUE(Start());
  std::vector<cRefPtr<ConstantStream>> playing;
  for (uint32_t flags : {2u, 0u, 0u, 0u}) {
    // Spaces the start times 10 ms apart, so that "oldest" has one answer.
    clock.Set(clock.precise + 10);
    playing.push_back(Sound(0, 22050, false, flags));
    ASSERT_EQ(device.PlayStream(playing.back().Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  }
  cRefPtr<ConstantStream> extra = Sound(0, 22050, false);
  EXPECT_EQ(device.PlayStream(extra.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayNoBuffer);
  EXPECT_EQ(extra->owner, nullptr);

  // Pass 16 skips the oldest, whose stream may only be taken in pass 2.
  PooledSoundBuffer* second = playing[1]->owner;
  EXPECT_EQ(device.PlayStream(extra.Get(), 1.0f, 0.0f, 0.0f, true, 16), kPlayStarted);
  EXPECT_EQ(extra->owner, second);
  EXPECT_EQ(playing[1]->owner, nullptr);
  EXPECT_NE(playing[0]->owner, nullptr);

  cRefPtr<ConstantStream> another = Sound(0, 22050, false);
  // Read before the call, since a stolen stream loses its owner.
  PooledSoundBuffer* oldest = playing[0]->owner;
  EXPECT_EQ(device.PlayStream(another.Get(), 1.0f, 0.0f, 0.0f, true, 2), kPlayStarted);
  EXPECT_EQ(another->owner, oldest);

  // Only streams with channel flags 2 left that pass 16 could take: none.
  for (auto& s : playing)
    s->channelFlags = 2;
  extra->channelFlags = 2;
  another->channelFlags = 2;
  cRefPtr<ConstantStream> third = Sound(0, 22050, false);
  // The pool is full and all four sounds in it now carry flags 2, so passes 16, 8 and 4 together
  // find nothing to take.
  EXPECT_EQ(device.PlayStream(third.Get(), 1.0f, 0.0f, 0.0f, true, 16 | 8 | 4), kPlayNoBuffer);
}

// Pass 16 picks by age and repeats until a buffer of the wanted kind is free. The four 44100 Hz
// stereo sounds are older here, so starting one 22050 Hz mono sound costs five others: the four
// stereo ones, then the oldest mono one.
TEST_F(DeviceTest, StealingIgnoresTheKindAndGoesOnUntilTheNeededKindIsFree) {
  ASSERT_TRUE(Start());
  std::vector<cRefPtr<ConstantStream>> older;
  for (int i = 0; i < 4; ++i) {
    clock.Set(clock.precise + 10);
    older.push_back(Sound(0, 44100, true));
    ASSERT_EQ(device.PlayStream(older.back().Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  }
  std::vector<cRefPtr<ConstantStream>> mono;
  for (int i = 0; i < 4; ++i) {
    clock.Set(clock.precise + 10);
    mono.push_back(Sound(0, 22050, false));
    ASSERT_EQ(device.PlayStream(mono.back().Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  }
  cRefPtr<ConstantStream> wanted = Sound(0, 22050, false);
  PooledSoundBuffer* firstMono = mono[0]->owner;
  EXPECT_EQ(device.PlayStream(wanted.Get(), 1.0f, 0.0f, 0.0f, true, 16), kPlayStarted);
  for (auto& s : older)
    EXPECT_EQ(s->owner, nullptr) << "the older stereo sounds went first, freeing nothing of use";
  EXPECT_EQ(mono[0]->owner, nullptr);
  EXPECT_EQ(wanted->owner, firstMono);
  EXPECT_EQ(device.CountFreeBuffers(kFreeStereo | kFree44100), 4);
}

TEST_F(DeviceTest, OnePlaybackAtATimeAndExclusiveGroups) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> once = Sound(0, 22050, true);
  ASSERT_EQ(device.PlayStream(once.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  PooledSoundBuffer* first = once->owner;
  ASSERT_EQ(device.PlayStream(once.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  EXPECT_NE(once->owner, nullptr);
  // The second start may reuse the buffer or take another; either way the first playback must be
  // over.
  EXPECT_TRUE(first->IsFinished() || once->owner == first);
  EXPECT_EQ(device.playingList.PoolLength(), 1) << "the running one was stopped";

  cRefPtr<ConstantStream> a = Sound(0, 44100, false);
  cRefPtr<ConstantStream> b = Sound(0, 22050, false);
  // The group is set before SetSound, which links the stream into the group's chain. New members
  // go to the front: after a and then b, the chain runs b, a. The index into groupTable is the
  // group, not the sound.
  a->group = b->group = 1;
  device.SetSound(1, a.Get());
  device.SetSound(2, b.Get());
  EXPECT_EQ(device.groupTable[1], b.Get());
  EXPECT_EQ(b->nextInGroup, a.Get());
  ASSERT_EQ(device.PlaySound(1, 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  ASSERT_EQ(device.PlaySound(2, 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  EXPECT_EQ(a->owner, nullptr) << "a stream of group 1 stops the others of its group";
  EXPECT_NE(b->owner, nullptr);
  EXPECT_TRUE(b->IsPlaying());
  b->StopIfPlaying();
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_NE(once->owner, nullptr) << "streams outside the group play on";

  // An index without a sound gives the same result as a lack of buffers, and allowing pass 16 does
  // not change that.
  EXPECT_EQ(device.PlaySound(7, 1.0f, 0.0f, 0.0f, false, 16), kPlayNoBuffer) << "no sound loaded there";
  EXPECT_EQ(device.PlaySound(0, 1.0f, 0.0f, 0.0f, false, 16), kPlayNoBuffer);
}

TEST_F(DeviceTest, StopAndFadeByIndexNeedOnePlaybackAtATime) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> s = Sound(0, 22050, true);
  device.SetSound(3, s.Get());
  ASSERT_EQ(device.PlaySound(3, 0.8f, 0.0f, 0.0f, true, 0), kPlayStarted);
  PooledSoundBuffer* b = s->owner;
  EXPECT_TRUE(device.FadeOutSound(3, 0.5f));
  EXPECT_TRUE(b->fading);
  EXPECT_FLOAT_EQ(b->fadeTarget, 0.0f);
  // 700 ms covers the 500 ms fade plus the 100 ms between fade passes, so the pass that stops the
  // buffer has run.
  Run(700, 50);
  EXPECT_TRUE(b->IsFinished()) << "the fade ends in a stop";

  ASSERT_EQ(device.PlaySound(3, 0.8f, 0.0f, 0.0f, true, 0), kPlayStarted);
  EXPECT_TRUE(device.StopSound(3));
  EXPECT_EQ(s->owner, nullptr);
  EXPECT_EQ(soundtest::gEmergencySaves, 0);
  s->mode = 0;
  StopSoundChannel(s.Get());
  EXPECT_EQ(soundtest::gEmergencySaves, 1) << "mode 0 is an internal-error check";
}

// The two music buffers take turns: the first stream goes to music[1], the next to music[0] while
// the old one fades out on its own buffer. The last argument of PlayMusic is the fade time in
// seconds.
TEST_F(DeviceTest, MusicCrossFadesBetweenItsTwoBuffers) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> first = Sound(0);
  cRefPtr<ConstantStream> second = Sound(0);
  ASSERT_TRUE(device.PlayMusic(first.Get(), 1.0f, 2.0f));
  StreamingSoundBuffer& a = device.music[1];
  EXPECT_EQ(first->owner, &a);
  Run(2500, 50);
  EXPECT_FLOAT_EQ(a.volume, 1.0f);

  ASSERT_TRUE(device.PlayMusic(second.Get(), 1.0f, 2.0f));
  StreamingSoundBuffer& b = device.music[0];
  EXPECT_EQ(second->owner, &b);
  // Lines the 100 ms fade passes up with the start of the cross-fade. One pass moves a 2 s fade by
  // 0.05, more than the 0.03 allowed below, so a missing pass would fail the check.
  device.lastFadeUpdate = clock.precise;
  Run(1000, 50);
  EXPECT_NEAR(a.volume, 0.5f, 0.03f);
  EXPECT_NEAR(b.volume, 0.5f, 0.03f);
  EXPECT_EQ(VolumeOf(a), SoundBuffer::VolumeToHundredths(a.volume));
  Run(1200, 50);
  EXPECT_TRUE(a.IsFinished()) << "the old music faded out and stopped";
  EXPECT_FALSE(b.IsFinished());
  EXPECT_FLOAT_EQ(b.volume, 1.0f);
  EXPECT_EQ(device.CountFreeBuffers(15), 16) << "music buffers belong to no pool";

  device.StopAll(false);
  EXPECT_FALSE(b.IsFinished()) << "StopAll(false) leaves the music";
  // Track -1 starts nothing: with a fade time of 0 it stops the music at once and still returns
  // true.
  EXPECT_TRUE(device.PlayMusicTrack(-1, 1.0f, 0.0f));
  EXPECT_TRUE(a.IsFinished());
  EXPECT_TRUE(b.IsFinished());
  EXPECT_EQ(second->owner, nullptr);
}

TEST_F(DeviceTest, StopAllEmptiesThePlayingListAndTheStaticBuffers) {
  ASSERT_TRUE(Start());
  std::vector<cRefPtr<ConstantStream>> sounds;
  for (int i = 0; i < 3; ++i) {
    sounds.push_back(Sound(1000));
    ASSERT_EQ(device.PlayStream(sounds.back().Get(), 1.0f, 0.0f, 0.0f, false, 0), kPlayStarted);
  }
  EXPECT_EQ(device.playingList.PoolLength(), 1) << "two on static buffers, the third on a pooled one";
  cRefPtr<ConstantStream> music = Sound(0);
  ASSERT_TRUE(device.PlayMusic(music.Get(), 1.0f, 0.0f));
  cRefPtr<ConstantStream> video = Sound(0);
  ASSERT_TRUE(device.PlayVideoSound(video.Get(), 1.0f, 0.0f, 0.0f));
  // With false this stops pooled, static and video sound but not music; the call with true further
  // down stops the music as well.
  device.StopAll(false);
  EXPECT_TRUE(device.playingList.PoolEmpty());
  for (int32_t i = 0; i < device.staticCount; ++i)
    EXPECT_TRUE(device.statics[i]->IsFinished());
  EXPECT_TRUE(device.videoSound.IsFinished());
  EXPECT_NE(music->owner, nullptr);
  EXPECT_EQ(device.CountFreeBuffers(15), 16) << "the video-sound buffer joined no pool";
  device.StopAll(true);
  EXPECT_EQ(music->owner, nullptr);
}

} // namespace

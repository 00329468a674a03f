// The buffers: volume and pan conversion, a streaming buffer's whole life (half refills at the
// notifications, the end of its stream, its return to the free list) with the mixed output
// compared sample for sample, fades as staircases at the 100 ms fade passes, and the 250 ms
// rhythm of the event pass.
#include "sound/soundbuffer.h"

#include "fixtures/audio/audiofixtures.h"
#include "sound/sounddevice.h"
#include "soundfixture.h"

namespace {

using soundtest::ConstantStream;
using soundtest::DeviceTest;

TEST(SoundBufferTest, VolumeAndPanAreConvertedToHundredthsOfADecibel) {
  struct Case {
    float value;
    int32_t volume;
  };
  for (const Case& c : {Case{1.0f, 0}, Case{1.5f, 0}, Case{0.5f, -602}, Case{0.00001f, -10000},
                        Case{0.000001f, -10000}, Case{0.0f, -10000}, Case{0.25f, -1204}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SoundBuffer::VolumeToHundredths(c.value), c.volume);
  }
  EXPECT_EQ(SoundBuffer::PanToHundredths(-1.0f), -10000);
  EXPECT_EQ(SoundBuffer::PanToHundredths(0.25f), 2500);
  EXPECT_EQ(SoundBuffer::PanToHundredths(0.0f), 0);
  EXPECT_EQ(SoundBuffer::PanToHundredths(1.0f), 10000);
}

// A stream longer than the static buffers on a pooled 44100 Hz stereo buffer of 2 s, polled
// every 100 ms: the output is the stream followed by exact silence; the refill after the end
// delivers nothing, and the next notification stops the buffer and returns it to the front of
// its free list.
TEST_F(DeviceTest, AStreamPlaysThroughItsRingAndTheBufferGoesBackToItsList) {
  ASSERT_TRUE(Start());
  const uint32_t frames = 100000;
  const std::vector<int16_t> tone = fixtures::TestTone(frames, 2, 5);
  cRefPtr<Stream> file = soundtest::StreamOf(fixtures::PcmWav(2, 44100, tone));
  cRefPtr<SoundStreamCompressed> stream = AdoptRef(new SoundStreamCompressed(0, 1));
  ASSERT_TRUE(stream->Open(file.Get()));

  platform::ClearCapturedAudio();
  ASSERT_EQ(device.PlayStream(stream.Get(), 1.0f, 0.0f, 0.0f, false, 0), kPlayStarted);
  PooledSoundBuffer* buffer = stream->owner;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(device.playingList.poolNext, buffer);
  EXPECT_EQ(device.CountFreeBuffers(kFreeStereo | kFree44100), 3);

  Run(2900, 100);
  EXPECT_FALSE(buffer->IsFinished()) << "the empty refill came; the stop waits for the next notification";
  EXPECT_TRUE(buffer->ended);
  Run(400, 100);
  EXPECT_TRUE(buffer->IsFinished());
  EXPECT_EQ(stream->owner, nullptr);
  EXPECT_TRUE(device.playingList.PoolEmpty());
  EXPECT_EQ(device.freeLists[0].poolNext, buffer);
  EXPECT_EQ(device.CountFreeBuffers(kFreeStereo | kFree44100), 4);

  Flush();
  const std::vector<int16_t>& out = platform::CapturedAudio();
  ASSERT_EQ(out.size(), 3300u * 441 / 10 * 2);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + tone.size()), tone);
  EXPECT_EQ(std::count(out.begin() + static_cast<ptrdiff_t>(tone.size()), out.end(), 0),
            static_cast<ptrdiff_t>(out.size() - tone.size()));
}

TEST_F(DeviceTest, TheEventPassRunsAtMostEvery250Ms) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> stream = AdoptRef(new ConstantStream(100, 0, 22050, false));
  ASSERT_EQ(device.PlayStream(stream.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  EXPECT_EQ(stream->reads, 1) << "the first half at the start";
  clock.Set(100);
  device.PollStreams(false);
  clock.Set(200);
  device.PollStreams(false);
  EXPECT_EQ(stream->reads, 1) << "no event pass before 250 ms";
  clock.Set(251);
  device.PollStreams(false);
  EXPECT_EQ(stream->reads, 2) << "the second half, on the notification at offset 0";
  clock.Set(351);
  device.PollStreams(false);
  EXPECT_EQ(device.lastPoll, 251u);
  clock.Set(1100); // the half of a 2 s ring has passed
  device.PollStreams(false);
  EXPECT_EQ(stream->reads, 3);
}

// A fade from 1.0 to silence over 1 s: the volume changes only at the fade passes, 100 ms apart,
// each to the linear value of its time converted to hundredths of a decibel; at the end the
// buffer stops.
TEST_F(DeviceTest, FadesAreStaircasesAtTheFadePasses) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> stream = AdoptRef(new ConstantStream(20000, 0, 44100, true));
  ASSERT_EQ(device.PlayStream(stream.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  PooledSoundBuffer* buffer = stream->owner;
  Run(50);
  device.lastFadeUpdate = clock.precise;
  Flush();
  platform::ClearCapturedAudio();
  FadeOutSoundChannel(stream.Get(), 1.0f);
  EXPECT_TRUE(buffer->fading);
  Run(1200, 10);
  Flush();
  const std::vector<int16_t>& out = platform::CapturedAudio();
  ASSERT_EQ(out.size(), 1200u * 441 / 10 * 2);
  for (uint32_t step = 0; step < 10; ++step) {
    const float linear = 1.0f - static_cast<float>(step * 100) / 1000.0f;
    const int32_t gain = platform::AttenuationGain(-SoundBuffer::VolumeToHundredths(linear));
    const int16_t expected = static_cast<int16_t>((20000 * gain + 0x8000) >> 16);
    // The frames of this step: from the pass at step * 100 ms to the next one.
    const size_t first = static_cast<size_t>(step) * 4410 * 2;
    for (size_t i = first; i < first + 4410 * 2; i += 97)
      ASSERT_EQ(out[i], expected) << "step " << step << " sample " << i;
  }
  EXPECT_TRUE(buffer->IsFinished());
  EXPECT_FALSE(buffer->fading);
  EXPECT_EQ(std::count(out.begin() + 44100 * 2, out.end(), 0),
            static_cast<ptrdiff_t>(out.size() - 44100 * 2));
}

TEST_F(DeviceTest, FadesThatEndAtOnce) {
  ASSERT_TRUE(Start());
  cRefPtr<ConstantStream> stream = AdoptRef(new ConstantStream(1000, 0, 22050, true));
  ASSERT_EQ(device.PlayStream(stream.Get(), 0.5f, 0.0f, 0.0f, true, 0), kPlayStarted);
  PooledSoundBuffer* buffer = stream->owner;
  // The current volume as target, with a stop: at once, without the fade list.
  buffer->FadeTo(3.0f, 0.5f, true);
  EXPECT_TRUE(buffer->IsFinished());
  EXPECT_FALSE(buffer->OnFadeList());

  ASSERT_EQ(device.PlayStream(stream.Get(), 1.0f, 0.0f, 0.0f, true, 0), kPlayStarted);
  buffer = stream->owner;
  buffer->FadeTo(0.0f, 0.25f, false);
  EXPECT_TRUE(buffer->OnFadeList());
  device.PollStreams(true);
  EXPECT_FALSE(buffer->OnFadeList());
  EXPECT_FLOAT_EQ(buffer->volume, 0.25f);
  EXPECT_EQ(VolumeOf(*buffer), -1204);
  EXPECT_FALSE(buffer->IsFinished());
}

TEST_F(DeviceTest, ARefillWithoutAStreamChangesNothing) {
  ASSERT_TRUE(Start());
  StreamingSoundBuffer& idle = *device.streamings[0];
  EXPECT_FALSE(idle.HalfRefill(0, idle.bytes / 2));
  EXPECT_EQ(soundtest::gEmergencySaves, 1) << "with software mixing an internal-error check";
  device.softwareMixing = false;
  EXPECT_FALSE(idle.HalfRefill(0, idle.bytes / 2));
  EXPECT_NE(Log().find("Buggy sound driver detected. Disable HW mixing.\n"), std::string::npos);
  EXPECT_FALSE(idle.ended);
}

} // namespace

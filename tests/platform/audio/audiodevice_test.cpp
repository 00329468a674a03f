// The sound layer: the mixer's output for known inputs computed by hand (volume, pan, 22050 Hz
// interpolation, saturation, one-shot end), notifications and event waits, the argument checks,
// and one run of the SDL output on SDL's dummy driver.
#include "platform/audio/audiodevice.h"

#include "fixtures/audio/audiofixtures.h"
#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace platform;

// Builds a 16-bit PCM format whose derived fields agree: a frame is 2 bytes per channel, so 44100
// Hz stereo gives blockAlign 4 and avgBytesPerSec 176400.
WaveFormat Pcm(uint32_t rate, uint16_t channels) {
  WaveFormat f;
  f.formatTag = kWaveFormatPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(2 * channels);
  f.avgBytesPerSec = rate * f.blockAlign;
  f.bitsPerSample = 16;
  return f;
}

// The fixture for tests that need exact output: time moves only when a test moves the manual
// clock, and the mix is captured instead of played, so each result depends on nothing but the
// calls made.
struct AudioDeviceTest : testing::Test {
  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
  AudioDevice* device = nullptr;
  AudioBuffer* primary = nullptr;

  // The capture output, kept in memory unless a test gives it a file.
  virtual std::string CapturePath() { return {}; }

  // The order matters. The clock and the settings go in before the device is created, so that the
  // device starts on the manual clock with capture as its output. CapturePath is virtual and is
  // asked here, not in a constructor, so a derived fixture can answer from its own members.
  void SetUp() override {
    previousClock = SetClockSource(&clock);
    AudioSettings settings;
    settings.output = AudioOutput::Capture;
    settings.capturePath = CapturePath();
    SetAudioSettings(settings);
    ASSERT_EQ(AudioDeviceCreate(&device), kAudioOk);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, kCooperativePriority), kAudioOk);
    AudioBufferDesc desc;
    desc.flags = kBufferPrimary;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &primary), kAudioOk);
    // Mixing runs only while the primary buffer plays; without this call MixFor would return
    // nothing.
    ASSERT_EQ(primary->Play(0, 0, kPlayLooping), kAudioOk);
  }
  // The null checks cover a SetUp that stopped at a failed ASSERT and a test that released the
  // objects itself and cleared the pointers. Buffers go before the device, and the clock is put
  // back last, once nothing made here can still ask for the time.
  void TearDown() override {
    if (primary)
      primary->Release();
    if (device)
      device->Release();
    // The settings are global, so they go back to the silent output for whatever test runs next.
    SetAudioSettings(AudioSettings{AudioOutput::Null, {}, {}});
    SetClockSource(previousClock);
  }

  // Creates a secondary buffer holding a copy of the samples. The caller owns it and must release
  // it before the device goes. The default flags enable volume, pan and notifications;
  // SetFrequency is not among them.
  AudioBuffer* MakeBuffer(const WaveFormat& format, const std::vector<int16_t>& samples,
                          uint32_t flags = kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlPositionNotify) {
    AudioBufferDesc desc;
    desc.flags = flags | kBufferLocSoftware;
    desc.bufferBytes = static_cast<uint32_t>(samples.size() * 2);
    desc.format = &format;
    AudioBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), kAudioOk);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    // With kLockEntireBuffer the byte count of 0 is ignored. A lock of the whole buffer from
    // offset 0 cannot wrap, so the first part must cover all of it, and a single memcpy fills the
    // buffer.
    EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), kAudioOk);
    EXPECT_EQ(n1, desc.bufferBytes);
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), kAudioOk);
    return buffer;
  }

  // Moves the clock on; the next call mixes up to it (44.1 frames per millisecond).
  std::vector<int16_t> MixFor(uint32_t ms) {
    // The capture is emptied first, so the result holds only the frames mixed by this call.
    // MixFor(0) therefore settles whatever is due and drops it, which gives a test a known
    // starting point.
    ClearCapturedAudio();
    clock.Set(clock.precise + ms);
    uint32_t status = 0;
    // GetStatus is called for its side effect, bringing the mix up to the clock; the status itself
    // is not used.
    primary->GetStatus(&status);
    return CapturedAudio();
  }
};

// Applies a 16.16 gain, rounding by adding one half before the shift: 1000 at gain 32770 gives
// 32802768 >> 16 = 500. With a 16-bit sample and a gain of at most 65536 the sum still fits in 32
// bits; a larger gain could overflow.
int32_t Scaled(int32_t s, int32_t gain) { return (s * gain + 0x8000) >> 16; }

// The argument is an attenuation in hundredths of a decibel and the result a 16.16 factor, 65536 *
// 10^(-a / 2000) rounded: 602 gives 32770 and 6000 gives 65.5, so 66. The last value departs from
// the formula, which would give 0.66 and round to 1: full attenuation is true silence.
TEST(AudioGainTest, AttenuationGainsMatchTheDecibelRule) {
  EXPECT_EQ(AttenuationGain(0), 65536);
  EXPECT_EQ(AttenuationGain(602), 32770);
  EXPECT_EQ(AttenuationGain(2500), 3685);
  EXPECT_EQ(AttenuationGain(6000), 66);
  EXPECT_EQ(AttenuationGain(10000), 0);
}

// One one-shot buffer of 1000 frames, mixed for 100 ms (4410 frames): the expected output for each
// case, computed from the source samples, then silence.
TEST_F(AudioDeviceTest, OneBufferComesOutAsComputed) {
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    int32_t volume;
    int32_t pan;
    int32_t gainLeft;
    int32_t gainRight;
  };
  // Pan weakens only the side it moves away from: +2500 lowers the left gain to 3685 and leaves
  // the right at 65536. Volume and pan add up in decibels, so -602 with pan -2500 puts the right
  // side at 3102 hundredths, a gain of 1843.
  const Case cases[] = {
      {"plain stereo", 44100, 2, 0, 0, 65536, 65536},
      {"half volume", 44100, 2, -602, 0, 32770, 32770},
      {"pan right", 44100, 2, 0, 2500, 3685, 65536},
      {"pan left and volume", 44100, 2, -602, -2500, 32770, 1843},
      {"mono 22050", 22050, 1, 0, 0, 65536, 65536},
      {"mono 44100 panned", 44100, 1, 0, -6000, 65536, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t frames = 1000;
    const std::vector<int16_t> source = fixtures::TestTone(frames, c.channels, 7);
    AudioBuffer* buffer = MakeBuffer(Pcm(c.rate, c.channels), source);
    ASSERT_EQ(buffer->SetVolume(c.volume), kAudioOk);
    ASSERT_EQ(buffer->SetPan(c.pan), kAudioOk);
    // Brings the mix up to the present before Play, so the buffer's first frame is the first frame
    // of the next capture.
    MixFor(0);
    ASSERT_EQ(buffer->Play(0, 0, 0), kAudioOk);
    const std::vector<int16_t> out = MixFor(100);
    ASSERT_EQ(out.size(), 4410u * 2);

    std::vector<int16_t> expected(out.size(), 0);
    // At 22050 Hz each source frame yields two output frames, so the tone fills 2000 of the 4410
    // frames instead of 1000. The rest of expected keeps its initial zeros, the silence after the
    // end.
    for (uint32_t i = 0; i < (c.rate == 44100 ? frames : 2 * frames); ++i) {
      int32_t left;
      int32_t right;
      if (c.rate == 22050) {
        const uint32_t k = i / 2;
        const int32_t a = source[k];
        // The last frame has no successor. A one-shot buffer must hold its value there, not blend
        // with the first frame as a loop would.
        const int32_t b = k + 1 < frames ? source[k + 1] : a;
        // Even output frames fall on a source frame and odd ones midway between two. The shift
        // rounds the mean down, so 3 and -4 give -1, where a division by 2 would give 0.
        left = right = (i & 1) ? (a + b) >> 1 : a;
      } else {
        left = source[i * c.channels];
        // For mono the added offset is 0, so both sides read the same sample; for stereo it is 1,
        // the right-hand sample.
        right = source[i * c.channels + c.channels - 1];
      }
      expected[2 * i] = static_cast<int16_t>(Scaled(left, c.gainLeft));
      expected[2 * i + 1] = static_cast<int16_t>(Scaled(right, c.gainRight));
    }
    EXPECT_EQ(out, expected);
    // Both start at 1 so that the zeros expected below must have been written by the calls.
    uint32_t status = 1;
    uint32_t cursor = 1;
    buffer->GetStatus(&status);
    buffer->GetCurrentPosition(&cursor, nullptr);
    EXPECT_EQ(status & kStatusPlaying, 0u) << "a one-shot buffer stops after its last frame";
    EXPECT_EQ(cursor, 0u);
    buffer->Release();
  }
}

// The voices must be added in a wider type and limited once at the end. Clamping after each voice
// would turn 30000 + 30000 into 32767 and then give 25767 with the third. The samples are
// constant, so the 100-frame loops can wrap within the 441 mixed frames without changing the
// expected value.
TEST_F(AudioDeviceTest, VoicesAreSummedThenClampedOnce) {
  const std::vector<int16_t> high(200, 30000);
  const std::vector<int16_t> low(200, -30000);
  const std::vector<int16_t> small(200, -7000);
  AudioBuffer* a = MakeBuffer(Pcm(44100, 2), high);
  AudioBuffer* b = MakeBuffer(Pcm(44100, 2), high);
  AudioBuffer* c = MakeBuffer(Pcm(44100, 2), small);
  MixFor(0);
  for (AudioBuffer* x : {a, b, c})
    x->Play(0, 0, kPlayLooping);
  std::vector<int16_t> out = MixFor(10);
  // 30000 + 30000 - 7000 = 53000: saturated, although the last voice alone would bring it down.
  for (int16_t s : out)
    ASSERT_EQ(s, 32767);
  b->Stop();
  c->Stop();
  AudioBuffer* d = MakeBuffer(Pcm(44100, 2), low);
  AudioBuffer* e = MakeBuffer(Pcm(44100, 2), low);
  // The first voice has to stop as well: with it the sum would be -30000 and would not reach the
  // lower limit.
  a->Stop();
  d->Play(0, 0, kPlayLooping);
  e->Play(0, 0, kPlayLooping);
  out = MixFor(10);
  for (int16_t s : out)
    ASSERT_EQ(s, -32768);
  for (AudioBuffer* x : {a, b, c, d, e})
    x->Release();
}

TEST_F(AudioDeviceTest, NothingIsMixedBeforeThePrimaryBufferPlays) {
  primary->Stop();
  AudioBuffer* buffer = MakeBuffer(Pcm(44100, 2), fixtures::TestTone(441, 2));
  buffer->Play(0, 0, kPlayLooping);
  // Play was accepted, but with the primary buffer stopped the 50 ms yield no frames and the
  // cursor stays at 0. That time is not made up later: after the primary starts, 10 ms give
  // exactly 441 frames.
  EXPECT_TRUE(MixFor(50).empty());
  uint32_t cursor = 1;
  buffer->GetCurrentPosition(&cursor, nullptr);
  EXPECT_EQ(cursor, 0u);
  primary->Play(0, 0, kPlayLooping);
  EXPECT_EQ(MixFor(10).size(), 441u * 2);
  buffer->GetCurrentPosition(&cursor, nullptr);
  EXPECT_EQ(cursor, 0u) << "441 frames of a 441-frame loop end where they began";
  buffer->Release();
}

TEST_F(AudioDeviceTest, NotificationsFireOnArrivalAndWaitsReportTheLowest) {
  // 4410 frames: half is 2205 frames, 50 ms.
  AudioBuffer* buffer = MakeBuffer(Pcm(44100, 2), std::vector<int16_t>(4410 * 2, 0));
  AudioNotify* notify = nullptr;
  ASSERT_EQ(buffer->QueryNotify(&notify), kAudioOk);
  AudioEvent start;
  AudioEvent half;
  AudioEvent stop;
  // Offsets are in bytes: 4410 * 2 = 8820 bytes are 2205 frames of 4 bytes each.
  const NotifyPosition positions[3] = {{0, &start}, {4410 * 2, &half}, {kNotifyOffsetStop, &stop}};
  ASSERT_EQ(notify->SetNotificationPositions(3, positions), kAudioOk);
  // The order differs from that of the positions, so a result of kWaitObject0 + 2 means start, + 1
  // half and + 0 stop.
  AudioEvent* events[3] = {&stop, &half, &start};

  MixFor(0);
  buffer->Play(0, 0, kPlayLooping);
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0 + 2) << "Play at offset 0 arrives there";
  // The wait before took the signal, so the same wait now finds nothing.
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitTimeout);
  // Positions cannot be changed while the buffer plays.
  EXPECT_EQ(notify->SetNotificationPositions(3, positions), kAudioErrInvalidCall);
  // 49 ms are about 2161 frames, just short of the 2205 where half is signalled; the next
  // millisecond crosses it.
  MixFor(49);
  EXPECT_EQ(WaitForEvent(&half, 0), kWaitTimeout);
  MixFor(1);
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0 + 1);
  MixFor(50); // the wrap to 0
  MixFor(50); // half again
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0 + 1) << "the lowest index first";
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0 + 2) << "and only it was cleared";

  // Once through without looping: the end signals the stop entry, not offset 0 again.
  buffer->Stop();
  // The loop was halfway through when it was stopped, so the cursor is moved back for Play to
  // arrive at offset 0 and signal start.
  buffer->SetCurrentPosition(0);
  buffer->Play(0, 0, 0);
  // Takes the start signal now, so that the final timeout can prove it was not signalled a second
  // time at the end.
  EXPECT_EQ(WaitForEvent(&start, 0), kWaitObject0);
  // Twice the 100 ms length of the buffer, so the end is well passed and both half and stop are
  // due.
  MixFor(200);
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0);
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForAnyEvent(3, events, 0), kWaitTimeout);
  notify->Release();
  buffer->Release();
}

TEST_F(AudioDeviceTest, LockGivesTwoPartsWhenTheRegionWraps) {
  AudioBuffer* buffer = MakeBuffer(Pcm(22050, 1), std::vector<int16_t>(100, 5));
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  // The buffer is 200 bytes long. From 150 there are 50 bytes to the end, and the other 50 of the
  // 100 continue at offset 0 as the second part.
  ASSERT_EQ(buffer->Lock(150, 100, &p1, &n1, &p2, &n2, 0), kAudioOk);
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  EXPECT_EQ(static_cast<int16_t*>(p1)[0], 5) << "a locked region shows what the buffer holds";
  std::memset(p1, 0, n1);
  std::memset(p2, 0, n2);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), kAudioOk);
  ASSERT_EQ(buffer->Lock(0, 200, &p1, &n1, &p2, &n2, 0), kAudioOk);
  EXPECT_EQ(n2, 0u);
  const int16_t* words = static_cast<int16_t*>(p1);
  // The cleared bytes are 0 to 49 and 150 to 199, which are samples 0 to 24 and 75 to 99. The four
  // checks look at both sides of each border.
  EXPECT_EQ(words[24], 0);
  EXPECT_EQ(words[25], 5);
  EXPECT_EQ(words[74], 5);
  EXPECT_EQ(words[75], 0);
  buffer->Unlock(p1, n1, p2, n2);
  buffer->Release();
}

TEST_F(AudioDeviceTest, CallsOutsideTheContractAreRefused) {
  const WaveFormat stereo = Pcm(44100, 2);
  AudioBuffer* buffer = nullptr;
  AudioBufferDesc desc;
  desc.format = &stereo;
  desc.bufferBytes = 4000;
  desc.size = 20;
  EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), kAudioErrInvalidParam);
  // Back to an accepted size, so the refusal below is due to the byte count: 4002 / 4 is not a
  // whole number.
  desc.size = 36;
  desc.bufferBytes = 4002; // not whole frames
  EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), kAudioErrInvalidParam);
  WaveFormat odd = stereo;
  odd.channels = 3;
  // The block size and the byte count both fit three channels (6000 / 6 = 1000 frames), so the
  // whole-frame check cannot be what refuses this format.
  odd.blockAlign = 6;
  desc.format = &odd;
  desc.bufferBytes = 6000;
  EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), kAudioErrInvalidParam);
  EXPECT_EQ(buffer, nullptr);

  // Without the control flags the buffer can still be locked and filled, but each control call
  // below must be refused.
  AudioBuffer* plain = MakeBuffer(stereo, std::vector<int16_t>(100), 0);
  AudioNotify* notify = nullptr;
  EXPECT_EQ(plain->SetVolume(-100), kAudioErrControlUnavailable);
  EXPECT_EQ(plain->SetPan(100), kAudioErrControlUnavailable);
  EXPECT_EQ(plain->SetFrequency(22050), kAudioErrControlUnavailable);
  EXPECT_NE(plain->QueryNotify(&notify), kAudioOk);
  plain->Release();

  AudioBuffer* full = MakeBuffer(stereo, std::vector<int16_t>(100));
  // Volume is only an attenuation, so 0 is the loudest value and 1 is already out of range. The
  // pan value is one step past its limit of -10000.
  EXPECT_EQ(full->SetVolume(1), kAudioErrInvalidParam);
  EXPECT_EQ(full->SetPan(-10001), kAudioErrInvalidParam);
  ASSERT_EQ(full->QueryNotify(&notify), kAudioOk);
  AudioEvent event;
  // 100 samples take 200 bytes, so the last valid offset is 199 and 200 is the first one outside.
  const NotifyPosition outside = {200, &event};
  EXPECT_EQ(notify->SetNotificationPositions(1, &outside), kAudioErrInvalidParam);
  notify->Release();
  full->Release();
  EXPECT_STREQ(AudioResultName(kAudioErrNoDriver), "DSERR_NODRIVER");
}

TEST_F(AudioDeviceTest, FaultsReachTheCallersFailurePaths) {
  AudioSettings settings;
  settings.output = AudioOutput::Null;
  // The two faults count differently. The create fault numbers calls from 1, so the second call
  // fails. The play fault numbers created buffers from 0, and the failed call takes no number, so
  // the buffer from the third call is number 1.
  settings.faults.failCreateBufferCall = 2;
  settings.faults.failSecondaryBuffer = 1;
  SetAudioSettings(settings);
  AudioDevice* faulty = nullptr;
  ASSERT_EQ(AudioDeviceCreate(&faulty), kAudioOk);
  const WaveFormat f = Pcm(44100, 2);
  AudioBufferDesc desc;
  desc.flags = kBufferCtrlVolume;
  desc.bufferBytes = 400;
  desc.format = &f;
  AudioBuffer* b[3] = {};
  EXPECT_EQ(faulty->CreateSoundBuffer(desc, &b[0]), kAudioOk);
  EXPECT_EQ(faulty->CreateSoundBuffer(desc, &b[1]), kAudioErrOutOfMemory);
  // The create fault strikes once, so a caller that tries again succeeds.
  EXPECT_EQ(faulty->CreateSoundBuffer(desc, &b[1]), kAudioOk);
  EXPECT_EQ(b[0]->Play(0, 0, 0), kAudioOk);
  EXPECT_EQ(b[1]->Play(0, 0, 0), kAudioErrGeneric);
  b[0]->Release();
  b[1]->Release();
  faulty->Release();

  settings.faults = AudioFaults{};
  settings.faults.failDeviceCreate = true;
  SetAudioSettings(settings);
  EXPECT_EQ(AudioDeviceCreate(&faulty), kAudioErrNoDriver);
  // The pointer still held the released device before the call, so a failed creation must clear
  // it.
  EXPECT_EQ(faulty, nullptr);
}

bool CountDevice(const AudioGuid* guid, const char*, const char*, void* context) {
  auto* counts = static_cast<int*>(context);
  // A null GUID marks the default device and counts in slot 0, a named device in slot 1. Returning
  // true asks for the next device.
  ++counts[guid ? 1 : 0];
  return true;
}

// The real output path: SDL's own audio thread pulls the mix. The dummy driver plays nothing but
// keeps time, so a looping buffer's half notification comes after about half its length.
TEST(AudioSettingsTest, TheVariableChoosesTheOutput) {
  struct Case {
    const char* value;
    AudioOutput output;
    const char* path;
  };
  // No value and an unknown word both fall back to SDL. Only text after "capture:" becomes a path;
  // an empty one leaves the capture in memory.
  const Case cases[] = {{nullptr, AudioOutput::Sdl, ""},
                        {"sdl", AudioOutput::Sdl, ""},
                        {"null", AudioOutput::Null, ""},
                        {"capture", AudioOutput::Capture, ""},
                        {"capture:out/mix.wav", AudioOutput::Capture, "out/mix.wav"},
                        {"capture:", AudioOutput::Capture, ""},
                        {"speakers", AudioOutput::Sdl, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    const AudioSettings settings = AudioSettingsFromVariable(c.value);
    EXPECT_EQ(settings.output, c.output);
    EXPECT_EQ(settings.capturePath, c.path);
  }
}

// capture:PATH: when the device goes, what it mixed is written there as a 16-bit stereo WAV file.
struct AudioCaptureFileTest : AudioDeviceTest {
  // A member of the fixture, so it exists before SetUp asks for the path and outlives TearDown, in
  // which the device may still write the file.
  fixtures::TempDirectory dir;
  std::string CapturePath() override { return dir.File("mix.wav"); }
};

TEST_F(AudioCaptureFileTest, TheMixIsWrittenWhenTheDeviceGoes) {
  const std::vector<int16_t> source = fixtures::TestTone(1000, 2, 3);
  AudioBuffer* buffer = MakeBuffer(Pcm(44100, 2), source);
  MixFor(0);
  ASSERT_EQ(buffer->Play(0, 0, 0), kAudioOk);
  const std::vector<int16_t> mixed = MixFor(50);
  ASSERT_EQ(mixed.size(), 2205u * 2);
  // At full gain and equal rates the first 1000 frames pass through unchanged.
  ASSERT_EQ(std::vector<int16_t>(mixed.begin(), mixed.begin() + 2000), source);
  EXPECT_FALSE(dir.Exists("mix.wav")) << "written only when the device goes";
  buffer->Release();
  primary->Release();
  // Cleared so that TearDown does not release the objects again.
  primary = nullptr;
  device->Release();
  device = nullptr;

  ASSERT_TRUE(dir.Exists("mix.wav"));
  const std::string file = dir.ReadFile("mix.wav");
  ASSERT_GE(file.size(), 44u);
  auto u16 = [&](size_t at) {
    // WAV fields are little-endian. The casts to uint8_t keep a byte of 0x80 or more from being
    // sign-extended into the upper bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length.
  EXPECT_EQ(u32(4), file.size() - 8);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1u);     // PCM
  EXPECT_EQ(u16(22), 2u);     // stereo
  EXPECT_EQ(u32(24), 44100u); // rate
  EXPECT_EQ(u16(34), 16u);    // bits
  const size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(u32(data + 4), mixed.size() * 2);
  EXPECT_EQ(fixtures::SamplesOf(file.substr(data + 8)), mixed);
}

TEST(SdlAudioOutputTest, TheDummyDriverPullsTheMixOnSdlsThread) {
  // SDL chooses its driver when audio is initialised, so the variable must be set before the
  // device is created.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetAudioSettings(AudioSettings{AudioOutput::Sdl, {}, {}});
  AudioDevice* device = nullptr;
  ASSERT_EQ(AudioDeviceCreate(&device), kAudioOk);
  int counts[2] = {0, 0};
  AudioEnumerate(&CountDevice, counts);
  EXPECT_EQ(counts[0], 1) << "the default device comes first, without a GUID";

  AudioBufferDesc primaryDesc;
  primaryDesc.flags = kBufferPrimary;
  AudioBuffer* primary = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(primaryDesc, &primary), kAudioOk);
  const WaveFormat f = Pcm(44100, 2);
  AudioBufferDesc desc;
  desc.flags = kBufferCtrlPositionNotify | kBufferCtrlVolume;
  desc.bufferBytes = 4410 * 4; // 100 ms
  desc.format = &f;
  AudioBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), kAudioOk);
  AudioNotify* notify = nullptr;
  ASSERT_EQ(buffer->QueryNotify(&notify), kAudioOk);
  AudioEvent half;
  const NotifyPosition position = {desc.bufferBytes / 2, &half};
  ASSERT_EQ(notify->SetNotificationPositions(1, &position), kAudioOk);
  ASSERT_EQ(primary->Play(0, 0, kPlayLooping), kAudioOk);
  ASSERT_EQ(buffer->Play(0, 0, kPlayLooping), kAudioOk);
  // The event is due after about 50 ms of real time. The wait ends as soon as it is signalled, so
  // the long limit only matters on a slow machine.
  EXPECT_EQ(WaitForEvent(&half, 3000), kWaitObject0);
  uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status & (kStatusPlaying | kStatusLooping), kStatusPlaying | kStatusLooping);
  notify->Release();
  buffer->Release();
  primary->Release();
  device->Release();
  SetAudioSettings(AudioSettings{AudioOutput::Null, {}, {}});
}

} // namespace

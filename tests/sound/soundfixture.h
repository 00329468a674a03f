// What the sound tests share: a test directory for mok.log, a clock driven by hand that also
// drives the capture output's mix, streams over bytes in memory, and a count of the emergency
// saves that internal-error checks make.
#pragma once

#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "utils/appservices.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace soundtest {

// A stream over a copy of the bytes, with one reference held by the pointer.
inline cRefPtr<Stream> StreamOf(const std::string& bytes) {
  auto* stream = new MemoryStream(static_cast<int32_t>(bytes.size()), false);
  stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->Seek(0, 0);
  return AdoptRef<Stream>(stream);
}

inline int gEmergencySaves = 0;

struct SoundTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;

  void SetUp() override {
    previousClock = platform::SetClockSource(&clock);
    platform::AudioSettings settings;
    settings.output = platform::AudioOutput::Capture;
    platform::SetAudioSettings(settings);
    gEmergencySaves = 0;
    EmergencySaver saver;
    saver.isGameRunning = [] { return true; };
    saver.saveGame = [](const char*) { ++gEmergencySaves; };
    SetEmergencySaver(saver);
  }
  void TearDown() override {
    SetEmergencySaver(EmergencySaver{});
    platform::SetAudioSettings(platform::AudioSettings{platform::AudioOutput::Null, {}, {}});
    platform::SetClockSource(previousClock);
  }

  std::string Log() const { return dir.ReadFile("mok.log"); }
};

} // namespace soundtest

#include "sound/sounddevice.h"

namespace soundtest {

// A stream of one constant sample for a number of frames (0: endless when looping), of any
// kind; it counts its reads.
class ConstantStream : public SoundStream {
public:
  ConstantStream(int16_t value, uint32_t frames, int32_t rate = 44100, bool stereo = true)
      : mValue(value), mFrames(frames), mRate(rate), mStereo(stereo) {
    mode = 1;
  }
  uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) override {
    ++reads;
    const uint32_t total = mFrames * (mStereo ? 4u : 2u);
    uint32_t n = count;
    if (mFrames != 0 && !loop)
      n = position >= total ? 0 : std::min(count, total - position);
    for (uint32_t i = 0; i + 1 < n; i += 2) {
      destination[i] = static_cast<uint8_t>(mValue & 0xff);
      destination[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(mValue) >> 8);
    }
    position += n;
    return n;
  }
  uint32_t GetLength() override { return mFrames; }
  SoundStream* Clone() override { return nullptr; }
  bool IsStereo() override { return mStereo; }
  int32_t GetSampleRate() override { return mRate; }
  int reads = 0;

private:
  int16_t mValue;
  uint32_t mFrames;
  int32_t mRate;
  bool mStereo;
};

// A device started with the arguments of the sound system's start-up.
struct DeviceTest : SoundTest {
  DirectSoundDevice device;

  bool Start(bool software = true) { return device.Init(nullptr, software, 2, 4, 10.0f, 2.0f, 2.0f, 1.0f); }
  void TearDown() override {
    device.Shutdown();
    SoundTest::TearDown();
  }
  // Moves the clock on in steps, polling the device after each, as the main loop does.
  void Run(uint32_t ms, uint32_t step = 10) {
    for (uint32_t t = 0; t < ms; t += step) {
      clock.Set(clock.precise + step);
      device.PollStreams(false);
    }
  }
  // Mixes up to the clock: the capture output mixes at the next call of the sound layer.
  void Flush() {
    uint32_t status = 0;
    device.primary.buffer->GetStatus(&status);
  }
  // The platform volume of a buffer, in hundredths of a decibel.
  static int32_t VolumeOf(SoundBuffer& b) {
    int32_t v = 1;
    b.buffer->GetVolume(&v);
    return v;
  }
};

} // namespace soundtest

// Inside the sound device: the mixer state shared by the device and its buffers, and the
// outputs that take the mix (SDL2's audio thread, or lazy mixing against the clock).
#pragma once

#include "platform/audio/audiodevice.h"
#include "platform/audio/audiomixer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Where the mix goes.
class AudioOutputSink {
public:
  virtual ~AudioOutputSink() = default;
  // The output runs from the primary buffer's Play to its Stop.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // True when the output pulls the mix itself, from another thread; false when mixing happens
  // lazily against the clock.
  virtual bool Threaded() const = 0;
};

// SDL2's default output device, opened for 44100 Hz stereo 16-bit; null when it cannot open.
std::unique_ptr<AudioOutputSink> OpenSdlOutput(AudioDeviceCore& core);
// Lists SDL2's output devices through the enumeration callback; false when SDL audio is missing.
bool EnumerateSdlDevices(AudioEnumCallback callback, void* context);

class AudioDeviceCore {
public:
  explicit AudioDeviceCore(const AudioSettings& settings);
  ~AudioDeviceCore();
  AudioDeviceCore(const AudioDeviceCore&) = delete;
  AudioDeviceCore& operator=(const AudioDeviceCore&) = delete;

  // The lazy outputs mix up to the frame the precise clock has reached; SDL mixes on its own.
  void CatchUp();
  // The mix of the next frames (the lock held by the caller).
  void Render(int16_t* out, uint32_t frames);

  void AddVoice(AudioVoice* voice);
  void RemoveVoice(AudioVoice* voice);
  void StartOutput();
  void StopOutput();

  std::mutex mutex;
  AudioSettings settings;
  std::unique_ptr<AudioOutputSink> sink;
  int32_t createCalls = 0;
  int32_t secondaryCount = 0;
  bool outputRunning = false;

private:
  void MixLazily(uint64_t frames);

  std::vector<AudioVoice*> mVoices;
  std::vector<int32_t> mScratch;
  std::vector<int16_t> mChunk;
  uint32_t mLastClock = 0;
  uint64_t mElapsedMs = 0;
  uint64_t mMixedFrames = 0;
};

// Every device that mixes lazily catches up before an event wait.
void CatchUpLazyDevices();

} // namespace platform

namespace platform {
// A stable GUID made from a device name (FNV-1a), for devices that have no GUID of their own.
AudioGuid GuidOfName(const char* name);
} // namespace platform

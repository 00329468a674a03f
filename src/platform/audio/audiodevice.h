// Our sound output in place of DirectSound: a device, a primary buffer that starts and stops the
// output, and secondary buffers with volume, pan and position notifications, mixed in software
// with exact integer arithmetic. The mix goes to SDL2 audio, or, for headless runs and tests, to
// a null output that discards it or a capture that keeps it.
#pragma once

#include "platform/audio/audioevents.h"
#include "platform/audio/waveformat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Result codes of the sound calls, as the original interface numbers them.
constexpr uint32_t kAudioOk = 0;
constexpr uint32_t kAudioErrAllocated = 0x8878000Au;
constexpr uint32_t kAudioErrControlUnavailable = 0x8878001Eu;
constexpr uint32_t kAudioErrInvalidParam = 0x80070057u;
constexpr uint32_t kAudioErrInvalidCall = 0x88780032u;
constexpr uint32_t kAudioErrGeneric = 0x80004005u;
constexpr uint32_t kAudioErrPriorityLevelNeeded = 0x88780046u;
constexpr uint32_t kAudioErrOutOfMemory = 0x8007000Eu;
constexpr uint32_t kAudioErrBadFormat = 0x88780064u;
constexpr uint32_t kAudioErrUnsupported = 0x80004001u;
constexpr uint32_t kAudioErrNoDriver = 0x88780078u;
constexpr uint32_t kAudioErrBufferLost = 0x88780096u;
// The symbolic name of a result code ("DSERR_NODRIVER"), or null for a code without one.
const char* AudioResultName(uint32_t code);

// Buffer description flags.
constexpr uint32_t kBufferPrimary = 0x1;
constexpr uint32_t kBufferLocSoftware = 0x8;
constexpr uint32_t kBufferCtrlFrequency = 0x20;
constexpr uint32_t kBufferCtrlPan = 0x40;
constexpr uint32_t kBufferCtrlVolume = 0x80;
constexpr uint32_t kBufferCtrlPositionNotify = 0x100;
// Play flag, status bits, lock flag, the cooperative level and the notification at stop.
constexpr uint32_t kPlayLooping = 0x1;
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusLooping = 0x4;
constexpr uint32_t kStatusLocHardware = 0x8;
constexpr uint32_t kStatusLocSoftware = 0x10;
constexpr uint32_t kLockEntireBuffer = 0x2;
constexpr uint32_t kCooperativePriority = 2;
constexpr uint32_t kNotifyOffsetStop = 0xFFFFFFFFu;
// Volume and pan in hundredths of a decibel.
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
// The format of the output: 44100 Hz, stereo, 16-bit.
constexpr uint32_t kOutputRate = 44100;

// The buffer description; size must be 36, as the original record's length.
struct AudioBufferDesc {
  uint32_t size = 36;
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const WaveFormat* format = nullptr;
};

struct AudioGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

struct NotifyPosition {
  uint32_t offset = 0;
  AudioEvent* event = nullptr;
};

class AudioBuffer;
class AudioDeviceCore;

// The position notifications of one secondary buffer. Holding it holds the buffer.
class AudioNotify {
public:
  // Replaces the buffer's notifications; only while the buffer is stopped. Offsets lie below
  // the buffer size or are kNotifyOffsetStop.
  uint32_t SetNotificationPositions(uint32_t count, const NotifyPosition* positions);
  void AddRef();
  void Release();

private:
  friend class AudioBuffer;
  explicit AudioNotify(AudioBuffer* buffer) : mBuffer(buffer) {}
  AudioBuffer* mBuffer;
};

// A primary or secondary buffer, counted: created with one reference, destroyed by the last
// Release (a notification interface holds one).
class AudioBuffer {
public:
  uint32_t SetFormat(const WaveFormat& format);
  uint32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  uint32_t Stop();
  uint32_t SetCurrentPosition(uint32_t offset);
  uint32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
  uint32_t GetStatus(uint32_t* status);
  // A region of the buffer for writing: the part up to the end and, when the region wraps, a
  // second part from the start. Unlock puts it in place for the mixer.
  uint32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                uint32_t* bytes2, uint32_t flags);
  uint32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
  uint32_t SetVolume(int32_t volume);
  uint32_t GetVolume(int32_t* volume);
  uint32_t SetPan(int32_t pan);
  uint32_t GetPan(int32_t* pan);
  // Rate changes are not offered.
  uint32_t SetFrequency(uint32_t) { return kAudioErrControlUnavailable; }
  // Buffers are never lost.
  uint32_t Restore() { return kAudioOk; }
  // The notification interface; only for buffers made with kBufferCtrlPositionNotify.
  uint32_t QueryNotify(AudioNotify** notify);
  void AddRef();
  void Release();

private:
  friend class AudioDevice;
  friend class AudioNotify;
  struct State;
  AudioBuffer(std::shared_ptr<AudioDeviceCore> core, std::unique_ptr<State> state);
  ~AudioBuffer();

  std::shared_ptr<AudioDeviceCore> mCore;
  std::unique_ptr<State> mState;
  AudioNotify mNotify{this};
  uint32_t mRefCount = 1;
};

// The sound device, counted like the buffers. Buffers keep the mixer alive, so the device may
// be released before them.
class AudioDevice {
public:
  uint32_t SetCooperativeLevel(void* window, uint32_t level);
  uint32_t CreateSoundBuffer(const AudioBufferDesc& desc, AudioBuffer** buffer);
  void AddRef() { ++mRefCount; }
  void Release();

private:
  friend uint32_t AudioDeviceCreate(AudioDevice** device);
  explicit AudioDevice(std::shared_ptr<AudioDeviceCore> core);
  ~AudioDevice();

  std::shared_ptr<AudioDeviceCore> mCore;
  uint32_t mRefCount = 1;
};

// Opens the default device of the chosen output. kAudioErrNoDriver when it cannot open.
uint32_t AudioDeviceCreate(AudioDevice** device);

// Lists the output devices: first the default device without a GUID, then every device with
// one. The callback answers whether to go on.
using AudioEnumCallback = bool (*)(const AudioGuid* guid, const char* description, const char* module,
                                   void* context);
uint32_t AudioEnumerate(AudioEnumCallback callback, void* context);

// Where the mix goes. Null and Capture mix lazily, before every call and wait, up to the frame
// the precise clock has reached (44.1 frames per millisecond), so they follow a replaced clock.
enum class AudioOutput { Sdl, Null, Capture };

// Faults the null and capture outputs can be asked to show, to reach every failure path of the
// callers.
struct AudioFaults {
  bool failDeviceCreate = false;
  // Notifications are accepted but never signal.
  bool silentNotifications = false;
  // The n-th CreateSoundBuffer call of a device fails (1 is the first; 0 never).
  int32_t failCreateBufferCall = 0;
  // Lock and Play fail on the secondary buffer of this creation index (0 is the first; -1 none).
  int32_t failSecondaryBuffer = -1;
};

struct AudioSettings {
  AudioOutput output = AudioOutput::Sdl;
  // Capture: written as a 16-bit stereo WAV file when the device goes; empty keeps it in memory.
  std::string capturePath;
  AudioFaults faults;
};

// The output of the devices made from now on. Until set, MOK_AUDIO chooses: "sdl" (the default),
// "null" or "capture:PATH".
void SetAudioSettings(const AudioSettings& settings);
AudioSettings GetAudioSettings();
// The settings a value of MOK_AUDIO asks for (null: the variable is not set).
AudioSettings AudioSettingsFromVariable(const char* value);

// What the capture output mixed since its device was created: interleaved stereo samples.
const std::vector<int16_t>& CapturedAudio();
void ClearCapturedAudio();

// The Q16 gain of an attenuation of i hundredths of a decibel (0 to 10000):
// round(65536 * 10^(-i / 2000)).
int32_t AttenuationGain(int32_t hundredths);

} // namespace platform

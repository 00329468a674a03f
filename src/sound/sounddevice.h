// The one sound output of the program: the device with every buffer it will ever use, made at
// start-up and kept in fixed pools (two music buffers, the video-sound buffer, static buffers
// for short sounds and four kinds of pooled streaming buffers), the master volumes, the table of
// loaded sounds with their exclusive groups, and the operations that play, stop and fade sounds
// and cross-fade the music. Everything runs on the main thread; the buffers' notifications are
// polled, never waited on.
#pragma once

#include "platform/audio/audiodevice.h"
#include "sound/soundbuffer.h"
#include "sound/soundstream.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <vector>

// The device's growable array: reading or writing past the capacity grows it by doubling, and a
// resize keeps the first elements and value-fills the rest. The owner counts the used elements.
template <typename T> class CountedArray {
public:
  void Resize(int32_t n) {
    if (n <= 0) {
      mItems.clear();
      mItems.shrink_to_fit();
      return;
    }
    mItems.resize(static_cast<size_t>(n));
  }
  T& operator[](int32_t i) {
    if (i >= Capacity()) {
      int32_t capacity = Capacity() ? Capacity() : 1;
      while (capacity <= i)
        capacity *= 2;
      mItems.resize(static_cast<size_t>(capacity));
    }
    return mItems[static_cast<size_t>(i)];
  }
  int32_t Capacity() const { return static_cast<int32_t>(mItems.size()); }
  T* Data() { return mItems.data(); }

private:
  std::vector<T> mItems;
};

// Masks of CountFreeBuffers: a free list counts when both its channel bit and its rate bit are set.
constexpr uint8_t kFreeStereo = 1;
constexpr uint8_t kFreeMono = 2;
constexpr uint8_t kFree44100 = 4;
constexpr uint8_t kFree22050 = 8;

// Results of PlayStream.
constexpr int32_t kPlayStarted = 0;
constexpr int32_t kPlayStartFailed = 1;
constexpr int32_t kPlayNoBuffer = 2;

class DirectSoundDevice : public cRefCounted {
public:
  DirectSoundDevice();
  ~DirectSoundDevice() override;
  DirectSoundDevice(const DirectSoundDevice&) = delete;
  DirectSoundDevice& operator=(const DirectSoundDevice&) = delete;

  // Opens the default device and makes every buffer; false means the program runs silent. With
  // hardware mixing asked for, the buffers' notifications are tested first, and a failure
  // starts again with software mixing.
  bool Init(void* window, bool software, int32_t statics, int32_t streamingPerKind, float musicSeconds,
            float staticSeconds, float streamingSeconds, float videoLength);
  void Shutdown();

  bool SetMusicVolume(float volume);
  float GetMusicVolume() const { return musicVolume; }
  bool SetEffectsVolume(float volume);
  float GetEffectsVolume() const { return effectsVolume; }
  int32_t CountFreeBuffers(uint8_t mask);

  // The per-frame service: refills the halves whose notifications came (at most every 250 ms),
  // stops finished streams and advances the fades (at most every 100 ms unless forced).
  bool PollStreams(bool force);

  // The sound table and playing.
  void SetSound(int32_t index, SoundStream* stream);
  int32_t PlayStream(SoundStream* stream, float volume, float pan, float fadeInSeconds, bool loop,
                     uint32_t stealMask);
  int32_t PlaySound(int32_t index, float volume, float pan, float fadeInSeconds, bool loop,
                    uint32_t stealMask);
  bool StopSound(int32_t index);
  bool FadeOutSound(int32_t index, float seconds);
  // Music: the two music buffers alternate; with a fade the old music fades out while the new
  // one fades in. No stream fades out or stops the music.
  bool PlayMusic(SoundStream* stream, float volume, float fadeSeconds);
  bool PlayMusicTrack(int32_t index, float volume, float fadeSeconds);
  bool PlayVideoSound(SoundStream* stream, float volume, float pan, float fadeInSeconds);
  void StopAll(bool stopMusic);

  // The free list of a buffer kind; null for a rate other than 44100 or 22050 Hz.
  PooledSoundBuffer* FreeListFor(int32_t rate, bool stereo);
  int32_t EventCount() const { return 6 + 2 * streamingCount; }

  // List heads come first so that they outlive every buffer linked to them.
  PooledSoundBuffer freeLists[4]{
      PooledSoundBuffer(PooledSoundBuffer::ListHead{}), PooledSoundBuffer(PooledSoundBuffer::ListHead{}),
      PooledSoundBuffer(PooledSoundBuffer::ListHead{}), PooledSoundBuffer(PooledSoundBuffer::ListHead{})};
  PooledSoundBuffer playingList{PooledSoundBuffer::ListHead{}};
  PooledSoundBuffer staticList{PooledSoundBuffer::ListHead{}};
  PooledSoundBuffer fadeList{PooledSoundBuffer::ListHead{}};

  PrimarySoundBuffer primary;
  StreamingSoundBuffer music[2];
  StreamingSoundBuffer videoSound;

  CountedArray<cRefPtr<SoundStream>> soundTable;
  CountedArray<SoundStream*> groupTable;
  CountedArray<cRefPtr<StaticSoundBuffer>> statics;
  CountedArray<cRefPtr<StreamingSoundBuffer>> streamings;
  CountedArray<platform::AudioEvent*> events;

  int32_t currentMusic = 0;
  int32_t staticCount = 0;
  int32_t streamingCount = 0;
  platform::AudioDevice* directSound = nullptr;
  int32_t staticFrames = 0;
  uint32_t lastFadeUpdate = 0;
  uint32_t lastPoll = 0;
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
  bool softwareMixing = true;
  float videoSeconds = 0.0f;

private:
  bool TestNotifications();
  void ReleaseAll();
  void EmptyTables();
};

// The enumeration callback: writes each device that has a GUID to mok.log and goes on.
bool EnumerateSoundDeviceCallback(const platform::AudioGuid* guid, const char* description,
                                  const char* module, void* context);

// Stop and fade by stream; both need a stream of mode 1.
bool StopSoundChannel(SoundStream* stream);
bool FadeOutSoundChannel(SoundStream* stream, float seconds);

// The program's one device.
extern DirectSoundDevice gSoundDevice;

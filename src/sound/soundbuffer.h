// The sound buffers of the device: the primary buffer, static buffers that hold a whole short
// sound, and streaming buffers that play a long stream through a ring of two halves refilled at
// their position notifications. The buffers that play streams fade their volume linearly and
// move between the device's lists as they start and stop.
#pragma once

#include "platform/audio/audiodevice.h"
#include "sound/soundstream.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <memory>

class DirectSoundDevice;

class SoundBuffer : public cRefCounted {
public:
  ~SoundBuffer() override;

  bool Create(DirectSoundDevice* device, const platform::AudioBufferDesc& desc);

  virtual bool Restore();
  // Lets go of the audio layer's buffer (and, for streaming buffers, their notifications). Not
  // named Release: that name drops a reference of the counted object.
  virtual void ReleaseBuffer();
  virtual bool Play(bool loop);
  virtual void Stop();
  virtual bool SetVolume(float volume);
  virtual bool ApplyVolume();
  virtual bool SetPan(float pan);
  virtual bool IsFinished();

  // The conversions to hundredths of a decibel.
  static int32_t VolumeToHundredths(float linear);
  static int32_t PanToHundredths(float pan);

  platform::AudioBuffer* buffer = nullptr;
  float volume = 1.0f;
  // The music buffers: scaled by the music volume, and stopping leaves every list alone.
  bool music = false;
  DirectSoundDevice* device = nullptr;
  uint32_t startTime = 0;
  bool stereo = true;
  int32_t sampleRate = 0;
};

// A buffer that plays a stream. Plain objects of this class are the heads of the device's
// circular lists; a buffer sits on one pool list (free, playing or static) and, while it
// fades, on the fade list.
class PooledSoundBuffer : public SoundBuffer {
public:
  PooledSoundBuffer() = default;
  // A list head: its links point to itself.
  struct ListHead {};
  explicit PooledSoundBuffer(ListHead);
  PooledSoundBuffer(const PooledSoundBuffer&) = delete;
  PooledSoundBuffer& operator=(const PooledSoundBuffer&) = delete;
  ~PooledSoundBuffer() override;

  void Stop() override;
  bool IsFinished() override;
  virtual void FadeTo(float seconds, float target, bool stopAtEnd);
  virtual bool UpdateFade();
  virtual bool Attach(SoundStream* stream);

  // Fills bytes of the buffer at offset from the stream; the rest of a short read is silence.
  bool HalfRefill(uint32_t offset, uint32_t bytes);

  // The pool list: a head links to itself when empty.
  void PoolPushFront(PooledSoundBuffer& head);
  void PoolPushBack(PooledSoundBuffer& head);
  void PoolUnlink();
  void FadePushFront(PooledSoundBuffer& head);
  void FadeUnlink();
  bool OnPoolList() const { return poolNext != nullptr; }
  bool OnFadeList() const { return fadeNext != nullptr; }
  // For heads: whether the list is empty, and its length.
  bool PoolEmpty() const { return poolNext == this; }
  int32_t PoolLength() const;

  bool loop = false;
  PooledSoundBuffer* poolPrev = nullptr;
  PooledSoundBuffer* poolNext = nullptr;
  PooledSoundBuffer* fadePrev = nullptr;
  PooledSoundBuffer* fadeNext = nullptr;
  cRefPtr<SoundStream> stream;
  uint32_t bytes = 0;
  uint32_t position = 0;
  bool ended = false;
  bool fading = false;
  float fadeTarget = 0.0f;
  float fadeStart = 0.0f;
  uint32_t fadeStartTime = 0;
  uint32_t fadeDuration = 0;
  bool stopAtFadeEnd = false;

protected:
  void DetachStream();
};

class StreamingSoundBuffer : public PooledSoundBuffer {
public:
  ~StreamingSoundBuffer() override;

  bool Create(DirectSoundDevice* device, float seconds, int32_t rate, int32_t channels, int32_t bits,
              bool pan);
  void ReleaseBuffer() override;
  void Stop() override;
  bool Attach(SoundStream* stream) override;

  std::unique_ptr<platform::AudioEvent> event0;
  std::unique_ptr<platform::AudioEvent> event1;
  platform::AudioNotify* notify = nullptr;
  // Whether stopping returns the buffer to the free list of its kind: not for the music and
  // video-sound buffers, which belong to no pool.
  bool pooled = true;
};

class StaticSoundBuffer : public PooledSoundBuffer {
public:
  bool Create(DirectSoundDevice* device, float seconds, int32_t rate, int32_t channels, int32_t bits);
  void Stop() override;
  bool Attach(SoundStream* stream) override;
};

class PrimarySoundBuffer : public SoundBuffer {
public:
  bool Create(DirectSoundDevice* device, int32_t rate, int32_t channels, int32_t bits);
  bool PlayLooping();
};

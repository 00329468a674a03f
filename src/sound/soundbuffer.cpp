// The buffer classes over the audio layer, and the intrusive circular lists through which the
// device pools them.
#include "sound/soundbuffer.h"

#include "platform/clock.h"
#include "sound/sounddevice.h"
#include "sound/soundlog.h"
#include "utils/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Raises the log nesting for the lifetime of a scope: every way out lowers it again.
struct LogNest {
  LogNest() { ++LogNestingLevel; }
  ~LogNest() { --LogNestingLevel; }
  LogNest(const LogNest&) = delete;
  LogNest& operator=(const LogNest&) = delete;
};

// 16-bit stereo at 44100 gives a blockAlign of 4 and 176400 bytes per second.
platform::WaveFormat PcmFormat(int32_t rate, int32_t channels, int32_t bits) {
  platform::WaveFormat f;
  f.formatTag = platform::kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  f.bitsPerSample = static_cast<uint16_t>(bits);
  return f;
}

// Buffer length in bytes, computed in single precision and kept to whole sample frames.
uint32_t BufferBytes(float seconds, int32_t rate, int32_t channels, int32_t bits) {
  const float exact = static_cast<float>(bits / 8 * rate * channels) * seconds;
  // Negative lengths become 0 here, since converting a negative float to unsigned is undefined.
  const uint32_t bytes = exact > 0.0f ? static_cast<uint32_t>(exact) : 0u;
  // At least 1, so that the remainder below never divides by zero. For 0.33 s of 16-bit stereo at
  // 22050, 29106 bytes are cut to 29104, a multiple of 4.
  const uint32_t block = static_cast<uint32_t>(std::max(1, bits / 8 * channels));
  return bytes - bytes % block;
}

} // namespace

// ---- SoundBuffer ----

SoundBuffer::~SoundBuffer() {
  if (buffer)
    buffer->Release();
}

bool SoundBuffer::Create(DirectSoundDevice* owner, const platform::AudioBufferDesc& desc) {
  device = owner;
  // A device without DirectSound takes the same failure path as a refused creation, leaving buffer
  // null.
  const uint32_t r = device->directSound ? device->directSound->CreateSoundBuffer(desc, &buffer)
                                         : platform::kAudioErrInvalidCall;
  if (r != platform::kAudioOk) {
    buffer = nullptr;
    SoundLog("Buffer creation failed:%x(%s)\n", r, SoundResultName(r));
    return false;
  }
  return true;
}

bool SoundBuffer::Restore() { return buffer == nullptr || buffer->Restore() == platform::kAudioOk; }

void SoundBuffer::ReleaseBuffer() {
  if (buffer)
    buffer->Release();
  // Cleared so that the destructor does not release it a second time.
  buffer = nullptr;
}

bool SoundBuffer::Play(bool loop) {
  if (!buffer) {
    SoundInternalError();
    return false;
  }
  // PlayStream compares these start times to find the oldest sound to steal.
  startTime = platform::PreciseMs();
  buffer->SetCurrentPosition(0);
  const uint32_t r = buffer->Play(0, 0, loop ? platform::kPlayLooping : 0);
  if (r != platform::kAudioOk) {
    SoundLog("Buffer playback failed:%x(%s)\n", r, SoundResultName(r));
    return false;
  }
  return true;
}

void SoundBuffer::Stop() {
  if (!buffer) {
    SoundInternalError();
    return;
  }
  buffer->Stop();
}

bool SoundBuffer::SetVolume(float v) {
  // Stored before it is applied and without the device's factor, because fades start from this
  // value and ApplyVolume multiplies the factor in again on each call.
  volume = v;
  return ApplyVolume();
}

// The result is in hundredths of a decibel, 100 * 20 * log10(e): 0.5 gives -602 and 0.1 gives
// -2000. Values of 1 and above are full volume, and tiny ones go to the minimum because the
// logarithm of 0 is not finite.
int32_t SoundBuffer::VolumeToHundredths(float e) {
  if (e >= 1.0f)
    return 0;
  if (e <= 0.00001f)
    return platform::kVolumeMin;
  return static_cast<int32_t>(2000.0f * std::log10(e));
}

// Values outside -1 to 1 are clamped, so -0.5 gives -5000 and 3 gives 10000.
int32_t SoundBuffer::PanToHundredths(float pan) {
  return static_cast<int32_t>(std::clamp(pan, -1.0f, 1.0f) * 10000.0f);
}

bool SoundBuffer::ApplyVolume() {
  if (!buffer || !device)
    return false;
  // Music and effects each have their own device-wide factor on top of the buffer's volume.
  const float e = volume * (music ? device->musicVolume : device->effectsVolume);
  return buffer->SetVolume(VolumeToHundredths(e)) == platform::kAudioOk;
}

bool SoundBuffer::SetPan(float pan) {
  return buffer && buffer->SetPan(PanToHundredths(pan)) == platform::kAudioOk;
}

bool SoundBuffer::IsFinished() {
  if (!buffer) {
    SoundInternalError();
    return false;
  }
  uint32_t status = 0;
  buffer->GetStatus(&status);
  return (status & platform::kStatusPlaying) == 0;
}

// ---- PooledSoundBuffer ----

PooledSoundBuffer::PooledSoundBuffer(ListHead)
    : poolPrev(this), poolNext(this), fadePrev(this), fadeNext(this) {}

PooledSoundBuffer::~PooledSoundBuffer() {
  // A stream that outlives its buffer must not point to it.
  DetachStream();
  // A list head that links to itself is an empty list and needs no unlinking. A buffer on no list
  // has null links, which PoolUnlink ignores.
  if (poolNext != this)
    PoolUnlink();
  if (fadeNext != this)
    FadeUnlink();
}

// Null links mark a buffer that is on no list, so unlinking twice does nothing.
void PooledSoundBuffer::PoolUnlink() {
  if (!poolNext)
    return;
  poolPrev->poolNext = poolNext;
  poolNext->poolPrev = poolPrev;
  poolPrev = poolNext = nullptr;
}

// Unlinking first makes this a move: the buffer leaves whichever pool list it was on.
void PooledSoundBuffer::PoolPushFront(PooledSoundBuffer& head) {
  PoolUnlink();
  poolPrev = &head;
  poolNext = head.poolNext;
  head.poolNext->poolPrev = this;
  head.poolNext = this;
}

void PooledSoundBuffer::PoolPushBack(PooledSoundBuffer& head) {
  PoolUnlink();
  poolNext = &head;
  poolPrev = head.poolPrev;
  head.poolPrev->poolNext = this;
  head.poolPrev = this;
}

// The fade list has its own pair of links, so a buffer can fade while it stays on a pool list.
void PooledSoundBuffer::FadeUnlink() {
  if (!fadeNext)
    return;
  fadePrev->fadeNext = fadeNext;
  fadeNext->fadePrev = fadePrev;
  fadePrev = fadeNext = nullptr;
}

void PooledSoundBuffer::FadePushFront(PooledSoundBuffer& head) {
  FadeUnlink();
  fadePrev = &head;
  fadeNext = head.fadeNext;
  head.fadeNext->fadePrev = this;
  head.fadeNext = this;
}

// Call it on a list head, which is not counted. It walks the whole list each time.
int32_t PooledSoundBuffer::PoolLength() const {
  int32_t n = 0;
  for (const PooledSoundBuffer* b = poolNext; b != this; b = b->poolNext)
    ++n;
  return n;
}

void PooledSoundBuffer::DetachStream() {
  // The stream may have moved on to another buffer by now, as when PlayMusic restarts the same
  // stream in the other music buffer; that new owner must stay.
  if (stream && stream->owner == this)
    stream->owner = nullptr;
  stream = nullptr;
}

// Besides silencing the buffer, this lets go of the stream and cancels the fade. The volume keeps
// its last value, so a later start has to set its own.
void PooledSoundBuffer::Stop() {
  SoundBuffer::Stop();
  DetachStream();
  fading = false;
  FadeUnlink();
}

// A buffer without a stream counts as finished whatever the audio layer reports, which makes it
// available again after Stop or a failed Attach.
bool PooledSoundBuffer::IsFinished() { return !stream || SoundBuffer::IsFinished(); }

bool PooledSoundBuffer::Attach(SoundStream*) { return false; }

// A new fade replaces a running one and continues from the volume reached so far.
void PooledSoundBuffer::FadeTo(float seconds, float target, bool stopAtEnd) {
  fading = false;
  FadeUnlink();
  // With nothing to change, no fade is queued, but a requested stop still happens right away.
  if (target == volume) {
    if (stopAtEnd)
      Stop();
    return;
  }
  fadeStart = volume;
  fadeTarget = target;
  fadeStartTime = platform::PreciseMs();
  // In milliseconds: 1.5 s becomes 1500. Zero or negative times give 0, and the next UpdateFade
  // then goes straight to the target.
  fadeDuration = seconds > 0.0f ? static_cast<uint32_t>(seconds * 1000.0f) : 0u;
  stopAtFadeEnd = stopAtEnd;
  fading = true;
  FadePushFront(device->fadeList);
}

// Moves the volume linearly by elapsed time: from 0 to 0.8 over 2000 ms, it is 0.2 after 500 ms.
// When the fade ends, the buffer is unlinked and its fadeNext becomes null, so code walking the
// fade list must fetch the next buffer before this call.
bool PooledSoundBuffer::UpdateFade() {
  if (!buffer)
    return false;
  if (!fading)
    return true;
  const uint32_t elapsed = platform::PreciseMs() - fadeStartTime;
  // A duration of 0 never passes this test, which also keeps the division below from dividing by
  // zero.
  if (elapsed < fadeDuration)
    return SetVolume(fadeStart + (fadeTarget - fadeStart) * static_cast<float>(elapsed) /
                                     static_cast<float>(fadeDuration));
  fading = false;
  FadeUnlink();
  if (stopAtFadeEnd)
    Stop();
  return SetVolume(fadeTarget);
}

// Copies the next part of the stream into the locked range and pads it with zeros. Attach uses it
// for the first fill: half of a streaming buffer, or the whole of a static one.
bool PooledSoundBuffer::HalfRefill(uint32_t offset, uint32_t count) {
  if (!stream) {
    if (!device->softwareMixing)
      SoundLog("Buggy sound driver detected. Disable HW mixing.\n");
    else
      SoundInternalError();
    return false;
  }
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  // Lock returns a second part only when the range wraps past the end of the buffer. Attach's
  // ranges start at 0 and do not wrap, so only the first part is filled.
  if (!buffer || buffer->Lock(offset, count, &part1, &bytes1, &part2, &bytes2, 0) != platform::kAudioOk)
    return false;
  uint8_t* out = static_cast<uint8_t*>(part1);
  // The cap keeps bytes1 - n from wrapping around if the stream reports more than was asked for.
  const uint32_t n = std::min(stream->Read(bytes1, out, position, loop), bytes1);
  // Zero bytes are silence in 16-bit samples; without them the remains of earlier data would be
  // heard.
  if (n < bytes1)
    std::memset(out + n, 0, bytes1 - n);
  // A short read does not set this, so the last samples are still played out; only a refill that
  // gets nothing marks the end.
  if (n == 0)
    ended = true;
  buffer->Unlock(part1, bytes1, part2, bytes2);
  return true;
}

// ---- StreamingSoundBuffer ----

StreamingSoundBuffer::~StreamingSoundBuffer() {
  // The notify interface is released here, before the base destructor releases the buffer it came
  // from.
  if (notify)
    notify->Release();
  notify = nullptr;
}

bool StreamingSoundBuffer::Create(DirectSoundDevice* owner, float seconds, int32_t rate, int32_t channels,
                                  int32_t bits, bool pan) {
  SoundLog("Creating streaming buffer. Size:%fs Samplerate:%d Kanalu:%d Bitu:%d Paning support:%s\n",
           static_cast<double>(seconds), rate, channels, bits, pan ? "Yes" : "No");
  LogNest nest;
  device = owner;
  stereo = channels > 1;
  sampleRate = rate;
  // Both events must exist before the notification positions below refer to them. Each failure
  // path destroys them again.
  event0 = std::make_unique<platform::AudioEvent>();
  event1 = std::make_unique<platform::AudioEvent>();

  const platform::WaveFormat format = PcmFormat(rate, channels, bits);
  platform::AudioBufferDesc desc;
  desc.flags = platform::kBufferCtrlVolume | platform::kBufferCtrlPositionNotify;
  if (pan)
    desc.flags |= platform::kBufferCtrlPan;
  if (owner->softwareMixing)
    desc.flags |= platform::kBufferLocSoftware;
  desc.bufferBytes = BufferBytes(seconds, rate, channels, bits);
  desc.format = &format;
  if (!SoundBuffer::Create(owner, desc)) {
    event0.reset();
    event1.reset();
    return false;
  }
  bytes = desc.bufferBytes;
  uint32_t r = buffer->QueryNotify(&notify);
  if (r != platform::kAudioOk) {
    event0.reset();
    event1.reset();
    SoundBuffer::ReleaseBuffer();
    SoundLog("Notify interface query failed:%x(%s)\n", r, SoundResultName(r));
    return false;
  }
  // The events mark the play position entering each half: in a buffer of 88200 bytes, at 0 and at
  // 44100. When one half starts playing, the other can be refilled.
  const platform::NotifyPosition positions[2] = {{0, event0.get()}, {bytes / 2, event1.get()}};
  r = notify->SetNotificationPositions(2, positions);
  if (r != platform::kAudioOk) {
    notify->Release();
    notify = nullptr;
    event0.reset();
    event1.reset();
    SoundBuffer::ReleaseBuffer();
    SoundLog("Notify interface notification setup failed:%x(%s)\n", r, SoundResultName(r));
    return false;
  }
  return true;
}

void StreamingSoundBuffer::ReleaseBuffer() {
  if (notify)
    notify->Release();
  notify = nullptr;
  event0.reset();
  event1.reset();
  SoundBuffer::ReleaseBuffer();
}

void StreamingSoundBuffer::Stop() {
  PooledSoundBuffer::Stop();
  // A signal left over from the stopped sound would otherwise be taken for a request by the next
  // one.
  if (event0)
    event0->Reset();
  if (event1)
    event1->Reset();
  // The music buffers and those not marked as pooled stay off the free lists; for them, stopping
  // ends here.
  if (music || !pooled)
    return;
  // The list must match the buffer's own format, since PlayStream picks a list by rate and
  // channels. Stopped buffers go to the front and PlayStream takes from the back, so the one idle
  // longest is reused first.
  if (PooledSoundBuffer* head = device->FreeListFor(sampleRate, stereo))
    PoolPushFront(*head);
  else
    SoundInternalError();
}

// The buffer should be stopped beforehand, since a stream still attached would keep its owner
// pointer to this buffer.
bool StreamingSoundBuffer::Attach(SoundStream* played) {
  if (event0)
    event0->Reset();
  if (event1)
    event1->Reset();
  stream = played;
  if (played)
    played->owner = this;
  position = 0;
  ended = false;
  // Only the first half is filled before playback starts. The hardware buffer loops regardless of
  // the sound, because its halves are reused in turn; whether the sound repeats is decided by the
  // loop member passed to Read.
  if (!HalfRefill(0, bytes / 2) || !Play(true)) {
    // On failure the stream must not keep this buffer as its owner, or it would seem to be in use.
    DetachStream();
    return false;
  }
  return true;
}

// ---- StaticSoundBuffer ----

bool StaticSoundBuffer::Create(DirectSoundDevice* owner, float seconds, int32_t rate, int32_t channels,
                               int32_t bits) {
  SoundLog("Creating static buffer. Size:%fs Samplerate:%d Kanalu:%d Bitu:%d\n", static_cast<double>(seconds),
           rate, channels, bits);
  LogNest nest;
  stereo = channels > 1;
  sampleRate = rate;
  const platform::WaveFormat format = PcmFormat(rate, channels, bits);
  platform::AudioBufferDesc desc;
  // No position notification is requested: a static buffer gets all its data before playing.
  desc.flags = platform::kBufferCtrlPan | platform::kBufferCtrlVolume;
  if (owner->softwareMixing)
    desc.flags |= platform::kBufferLocSoftware;
  desc.bufferBytes = BufferBytes(seconds, rate, channels, bits);
  desc.format = &format;
  const bool ok = SoundBuffer::Create(owner, desc);
  if (ok)
    bytes = desc.bufferBytes;
  return ok;
}

void StaticSoundBuffer::Stop() {
  PooledSoundBuffer::Stop();
  // The back of the list is where PlayStream begins its search, so a stopped buffer is found
  // first.
  PoolPushBack(device->staticList);
}

bool StaticSoundBuffer::Attach(SoundStream* played) {
  stream = played;
  if (played)
    played->owner = this;
  position = 0;
  ended = false;
  // Fills the whole buffer and plays it once. A sound shorter than the buffer is followed by
  // silence, and the buffer counts as busy until that has played too.
  if (!HalfRefill(0, bytes) || !Play(false)) {
    DetachStream();
    return false;
  }
  return true;
}

// ---- PrimarySoundBuffer ----

bool PrimarySoundBuffer::Create(DirectSoundDevice* owner, int32_t rate, int32_t channels, int32_t bits) {
  SoundLog("Creating primary buffer. Samplerate:%d Kanalu:%d Bitu:%d\n", rate, channels, bits);
  LogNest nest;
  platform::AudioBufferDesc desc;
  // The description carries neither size nor format: DirectSound determines the primary buffer's
  // size, and its format is set separately with SetFormat.
  desc.flags = platform::kBufferPrimary;
  if (!SoundBuffer::Create(owner, desc))
    return false;
  const uint32_t r = buffer->SetFormat(PcmFormat(rate, channels, bits));
  if (r != platform::kAudioOk) {
    // A buffer that refuses the format is dropped, so after a failure buffer is null and
    // PlayLooping returns false.
    SoundBuffer::ReleaseBuffer();
    SoundLog("Primary buffer SetFormat failed:%x(%s)\n", r, SoundResultName(r));
    return false;
  }
  return true;
}

// Calls the audio layer directly instead of SoundBuffer::Play, so neither the start time nor the
// play position is touched.
bool PrimarySoundBuffer::PlayLooping() {
  return buffer && buffer->Play(0, 0, platform::kPlayLooping) == platform::kAudioOk;
}

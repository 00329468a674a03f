// Playing through the device: the sound table with its exclusive groups, the choice of a static
// or pooled buffer with the steal passes when none is free, stop and fade by index or stream,
// the music cross-fade, the video sound track and stopping everything.
#include "sound/sounddevice.h"
#include "sound/soundlog.h"

namespace {

// Steal order: each entry is one bit of the caller's stealMask, tested from 16 down to 1. A mask
// of 6 therefore tries pass 4, then pass 2, and stops at the first pass that finds a victim.
constexpr uint32_t kStealPasses[5] = {16, 8, 4, 2, 1};

// The stop and fade operations by index or stream need a stream of one playback at a time.
void CheckSingleMode(SoundStream* stream) {
  if (stream->mode != 1)
    SoundInternalError();
}

// The volume a sound starts with: at once, or faded in from silence.
void StartVolume(PooledSoundBuffer& b, float volume, float fadeIn) {
  if (fadeIn == 0.0f) {
    b.SetVolume(volume);
  } else {
    // Silence has to be set first, because FadeTo starts from the buffer's current volume and
    // would otherwise begin at the level of the previous sound.
    b.SetVolume(0.0f);
    b.FadeTo(fadeIn, volume, false);
  }
}

} // namespace

// A null stream empties the slot. A stream with a nonzero group is also pushed at the head of that
// group's chain, which PlayStream walks to silence the other members.
void DirectSoundDevice::SetSound(int32_t index, SoundStream* stream) {
  if (index < 0)
    return;
  soundTable[index] = stream;
  if (!stream)
    return;
  stream->nextInGroup = nullptr;
  if (stream->group != 0) {
    stream->nextInGroup = groupTable[stream->group];
    groupTable[stream->group] = stream;
  }
}

// Each round tries a static buffer, then a pooled streaming one, and finally steals a playing
// buffer and starts over. The retry is needed because the stolen buffer may have another rate or
// channel count than this stream needs.
int32_t DirectSoundDevice::PlayStream(SoundStream* stream, float volume, float pan, float fadeIn, bool loop,
                                      uint32_t stealMask) {
  if (!stream)
    return kPlayNoBuffer;
  for (;;) {
    // A mode 1 stream has a single owner, so playing it again cuts off the earlier playback.
    if (stream->mode == 1 && stream->owner)
      stream->owner->Stop();
    if (stream->group != 0) {
      if (stream->group != 1)
        SoundInternalError();
      for (SoundStream* s = groupTable[stream->group]; s; s = s->nextInGroup)
        if (s->owner)
          s->owner->Stop();
    }

    const uint32_t length = stream->GetLength();
    // A static buffer is filled once and never refilled, so the whole sound must fit and must not
    // loop. Length 0 goes to streaming, as does a short sound when all static buffers are busy.
    if (length != 0 && length < static_cast<uint32_t>(staticFrames) && !loop &&
        stream->GetSampleRate() == 44100 && stream->IsStereo()) {
      for (PooledSoundBuffer* b = staticList.poolPrev; b != &staticList; b = b->poolPrev) {
        if (!b->IsFinished())
          continue;
        // Stop comes before StartVolume because it cancels any fade, including one just begun. It
        // also moves the buffer to the back of the list, so the push to the front has to follow
        // it.
        b->Stop();
        StartVolume(*b, volume, fadeIn);
        b->PoolPushFront(staticList);
        b->SetPan(pan);
        return b->Attach(stream) ? kPlayStarted : kPlayStartFailed;
      }
    }

    const int32_t rate = stream->GetSampleRate();
    PooledSoundBuffer* freeList = FreeListFor(rate, stream->IsStereo());
    if (!freeList)
      SoundInternalError();
    // Two limits apply: a free buffer of the right format, and fewer than streamingCount buffers
    // already playing.
    if (freeList && !freeList->PoolEmpty() && playingList.PoolLength() < streamingCount) {
      PooledSoundBuffer* b = freeList->poolPrev;
      b->Stop();
      b->PoolPushBack(playingList);
      // Attach performs the first refill, which reads loop, so the flag must be set before it.
      b->loop = loop;
      StartVolume(*b, volume, fadeIn);
      b->SetPan(pan);
      return b->Attach(stream) ? kPlayStarted : kPlayStartFailed;
    }

    if (stealMask == 0)
      return kPlayNoBuffer;
    PooledSoundBuffer* victim = nullptr;
    for (uint32_t pass : kStealPasses) {
      if (!(stealMask & pass))
        continue;
      // Within a pass the oldest start time loses. Streams with channelFlags 0 and buffers without
      // a stream qualify in every pass. With mask 6, a bit 4 sound started at 500 is taken before
      // a bit 2 sound started at 100, because pass 4 runs first.
      for (PooledSoundBuffer* b = playingList.poolPrev; b != &playingList; b = b->poolPrev) {
        const SoundStream* s = b->stream.Get();
        if (s && s->channelFlags != 0 && !(s->channelFlags & pass))
          continue;
        if (!victim || b->startTime < victim->startTime)
          victim = b;
      }
      if (victim)
        break;
    }
    if (!victim)
      return kPlayNoBuffer;
    victim->Stop();
  }
}

int32_t DirectSoundDevice::PlaySound(int32_t index, float volume, float pan, float fadeIn, bool loop,
                                     uint32_t stealMask) {
  // An index without a loaded sound plays nothing.
  if (index <= 0)
    return kPlayNoBuffer;
  return PlayStream(soundTable[index].Get(), volume, pan, fadeIn, loop, stealMask);
}

bool StopSoundChannel(SoundStream* stream) {
  if (!stream)
    return true;
  CheckSingleMode(stream);
  if (stream->owner)
    stream->owner->Stop();
  return true;
}

bool FadeOutSoundChannel(SoundStream* stream, float seconds) {
  if (!stream)
    return true;
  CheckSingleMode(stream);
  // The fade ends in Stop, which frees the buffer; at volume 0 already, it stops immediately.
  if (stream->owner)
    stream->owner->FadeTo(seconds, 0.0f, true);
  return true;
}

bool DirectSoundDevice::StopSound(int32_t index) {
  if (index > 0)
    StopSoundChannel(soundTable[index].Get());
  return true;
}

bool DirectSoundDevice::FadeOutSound(int32_t index, float seconds) {
  if (index > 0)
    FadeOutSoundChannel(soundTable[index].Get(), seconds);
  return true;
}

bool SoundStream::IsPlaying() { return mode != 0 && owner && !owner->IsFinished(); }

void SoundStream::StopIfPlaying() {
  if (IsPlaying())
    owner->Stop();
}

// Two buffers take turns: the index flips between 0 and 1 on each call, so the old track can fade
// out while the new one fades in. A null stream only silences the old one.
bool DirectSoundDevice::PlayMusic(SoundStream* stream, float volume, float fade) {
  currentMusic = 1 - currentMusic;
  StreamingSoundBuffer& fresh = music[currentMusic];
  StreamingSoundBuffer& old = music[1 - currentMusic];
  if (!fresh.buffer)
    return false;
  if (fade != 0.0f) {
    // This buffer may still be fading out from the previous change of track, and that remainder is
    // cut here.
    fresh.Stop();
    old.FadeTo(fade, 0.0f, true);
    if (!stream)
      return true;
    fresh.SetVolume(0.0f);
    fresh.FadeTo(fade, volume, false);
    return fresh.Attach(stream);
  }
  fresh.Stop();
  if (!stream) {
    old.Stop();
    return true;
  }
  fresh.SetVolume(volume);
  const bool started = fresh.Attach(stream);
  // The old track stops only after the new one has been started, and it stops even when that start
  // failed.
  old.Stop();
  return started;
}

bool DirectSoundDevice::PlayMusicTrack(int32_t index, float volume, float fade) {
  SoundStream* stream = index > 0 ? soundTable[index].Get() : nullptr;
  return PlayMusic(stream, volume, fade);
}

bool DirectSoundDevice::PlayVideoSound(SoundStream* stream, float volume, float pan, float fade) {
  if (!videoSound.buffer || !stream)
    return false;
  videoSound.Stop();
  StartVolume(videoSound, volume, fade);
  videoSound.SetPan(pan);
  return videoSound.Attach(stream);
}

void DirectSoundDevice::StopAll(bool stopMusic) {
  if (!directSound)
    return;
  if (stopMusic)
    PlayMusic(nullptr, 1.0f, 0.0f);
  videoSound.Stop();
  // Stopping a pooled buffer moves it to a free list, so the list shrinks until it is empty.
  while (!playingList.PoolEmpty())
    playingList.poolPrev->Stop();
  for (PooledSoundBuffer* b = staticList.poolPrev; b != &staticList;) {
    if (!b->IsFinished()) {
      b->Stop();
      // Stop has just moved b to the tail, so the scan restarts there; buffers already stopped
      // count as finished and are passed over.
      b = staticList.poolPrev;
    } else {
      b = b->poolPrev;
    }
  }
}

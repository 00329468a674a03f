// The device's start-up with the notification self-test and its fall-back to software mixing,
// the master volumes, the free-buffer count, the per-frame service of streams and fades, and
// shutdown.
#include "sound/sounddevice.h"

#include "platform/clock.h"
#include "sound/soundlog.h"
#include "utils/log.h"

#include <cstring>

// Init creates the device object, then the primary, music, video and pooled buffers, and ties them
// together by index: six event slots for the fixed buffers come before two per pooled buffer, and
// each format has its own free list. PollStreams turns a signalled slot back into its buffer with
// the same arithmetic, so both must change together. The counted tables own the pooled buffers,
// while the lists and the event table hold raw pointers. A failed self-test tears everything down
// and runs Init once more in software mode. A null directSound marks the device as closed.
DirectSoundDevice gSoundDevice;

namespace {

// The kinds of pooled streaming buffers, in the order of their free lists.
struct BufferKind {
  int32_t rate;
  int32_t channels;
};
// A kind's index is also the index of its free list, so this order must match FreeListFor: 44100
// Hz mono is kind 1 here and freeLists[1] there.
constexpr BufferKind kKinds[4] = {{44100, 2}, {44100, 1}, {22050, 2}, {22050, 1}};

constexpr uint32_t kSelfTestLimitMs = 20000;

} // namespace

bool EnumerateSoundDeviceCallback(const platform::AudioGuid* guid, const char* description,
                                  const char* module, void*) {
  if (guid == nullptr)
    return true;
  uint32_t fourth = 0;
  // Copying the first four bytes of data4 into an integer avoids the alignment and aliasing
  // trouble of reading them through a cast pointer.
  std::memcpy(&fourth, guid->data4, 4);
  SoundLog("%s(%s) GUID:%x-%x-%x-%x\n", module ? module : "", description ? description : "", guid->data1,
           guid->data2, guid->data3, fourth);
  return true;
}

DirectSoundDevice::DirectSoundDevice() = default;

DirectSoundDevice::~DirectSoundDevice() { Shutdown(); }

PooledSoundBuffer* DirectSoundDevice::FreeListFor(int32_t rate, bool stereo) {
  if (rate == 44100)
    return &freeLists[stereo ? 0 : 1];
  if (rate == 22050)
    return &freeLists[stereo ? 2 : 3];
  return nullptr;
}

// Every table emptied: the pooled buffers leave their lists as they go.
void DirectSoundDevice::EmptyTables() {
  groupTable.Resize(0);
  soundTable.Resize(0);
  statics.Resize(0);
  streamings.Resize(0);
  events.Resize(0);
}

// Runs in the reverse order of creation in Init, so the device object is released after the
// buffers made from it. Clearing the pointer lets a second call skip that release.
void DirectSoundDevice::ReleaseAll() {
  videoSound.ReleaseBuffer();
  music[1].ReleaseBuffer();
  music[0].ReleaseBuffer();
  primary.ReleaseBuffer();
  if (directSound)
    directSound->Release();
  directSound = nullptr;
}

bool DirectSoundDevice::Init(void* window, bool software, int32_t staticsWanted, int32_t streamingPerKind,
                             float musicSeconds, float staticSeconds, float streamingSeconds,
                             float videoLength) {
  SoundLog("Creating direct sound objects.\n");
  ++LogNestingLevel;
  SoundLog("Enumerating devices.\n");
  ++LogNestingLevel;
  platform::AudioEnumerate(&EnumerateSoundDeviceCallback, nullptr);
  --LogNestingLevel;
  SoundLog("Enumeration completed.\n");
  SoundLog(
      "Buffers: Static:%d Streaming:%d Music size:%fs Static size:%fs Streaming size:%fs Video size:%fs\n",
      staticsWanted, streamingPerKind, static_cast<double>(musicSeconds), static_cast<double>(staticSeconds),
      static_cast<double>(streamingSeconds), static_cast<double>(videoLength));
  softwareMixing = software;
  SoundLog(software ? "Software processing\n" : "Hardware processing\n");

  videoSeconds = videoLength;
  lastFadeUpdate = lastPoll = platform::PreciseMs();
  for (StreamingSoundBuffer& m : music) {
    m.device = this;
    m.music = true;
    m.loop = true;
    m.pooled = false;
  }
  videoSound.device = this;
  videoSound.pooled = false;
  staticFrames = static_cast<int32_t>(staticSeconds * 44100.0f);
  staticCount = streamingCount = 0;
  directSound = nullptr;

  const uint32_t created = platform::AudioDeviceCreate(&directSound);
  if (created != platform::kAudioOk) {
    directSound = nullptr;
    SoundLog("DirectSound create failed:%x(%s)\n", created, SoundResultName(created));
    --LogNestingLevel;
    return false;
  }
  const uint32_t level = directSound->SetCooperativeLevel(window, platform::kCooperativePriority);
  if (level != platform::kAudioOk) {
    SoundLog("DirectSoundDevice::SetCooperativeLevel failed:%x(%s)\n", level, SoundResultName(level));
    --LogNestingLevel;
    ReleaseAll();
    return false;
  }
  // Every failure from here on lets go of all that was made, in the order of the steps.
  auto fail = [this] {
    statics.Resize(0);
    streamings.Resize(0);
    events.Resize(0);
    ReleaseAll();
    --LogNestingLevel;
    return false;
  };
  if (!primary.Create(this, 44100, 2, 16))
    return fail();
  if (!music[0].Create(this, musicSeconds, 44100, 2, 16, false) ||
      !music[1].Create(this, musicSeconds, 44100, 2, 16, false) ||
      !videoSound.Create(this, videoLength, 44100, 2, 16, false))
    return fail();
  for (int32_t i = 0; i < staticsWanted; ++i) {
    cRefPtr<StaticSoundBuffer> buffer = AdoptRef(new StaticSoundBuffer);
    if (!buffer->Create(this, staticSeconds, 44100, 2, 16))
      return fail();
    // The table holds the counted reference; the pool list links raw pointers only, so a buffer
    // has to stay in the table for as long as it is linked.
    statics[staticCount++] = buffer;
    buffer->PoolPushFront(staticList);
  }
  StreamingSoundBuffer* fixed[3] = {&music[0], &music[1], &videoSound};
  for (int32_t i = 0; i < 3; ++i) {
    // Fixed buffer i takes slots 2i and 2i + 1, so music[1] has 2 and 3 and the video sound 4 and
    // 5. PollStreams picks the half to refill from the slot's parity, so event0 must stay in the
    // even one.
    events[2 * i] = fixed[i]->event0.get();
    events[2 * i + 1] = fixed[i]->event1.get();
  }
  for (int32_t kind = 0; kind < 4; ++kind) {
    for (int32_t i = 0; i < streamingPerKind; ++i) {
      cRefPtr<StreamingSoundBuffer> buffer = AdoptRef(new StreamingSoundBuffer);
      if (!buffer->Create(this, streamingSeconds, kKinds[kind].rate, kKinds[kind].channels, 16, true))
        return fail();
      // Pooled buffer k takes slots 6 + 2k and 7 + 2k: the third one (k = 2) has 10 and 11. The
      // count, from which EventCount is derived, goes up only when both slots are filled.
      const int32_t k = streamingCount;
      events[6 + 2 * k] = buffer->event0.get();
      events[7 + 2 * k] = buffer->event1.get();
      streamings[k] = buffer;
      ++streamingCount;
      buffer->PoolPushFront(freeLists[kind]);
    }
  }
  if (!primary.PlayLooping())
    return fail();
  // Software mixing returns before the self-test, which is why the second Init below cannot start
  // a third.
  if (softwareMixing) {
    --LogNestingLevel;
    return true;
  }

  if (TestNotifications())
    return true;
  return Init(window, true, staticsWanted, streamingPerKind, musicSeconds, staticSeconds, streamingSeconds,
              videoLength);
}

// The hardware-mixing self-test: every odd pooled buffer plays once through a silent buffer;
// afterwards exactly those must have signalled both notifications, and nothing else any.
bool DirectSoundDevice::TestNotifications() {
  SoundLog("HW mixinq requested. Testing for invalid notifications.\n");
  bool ok = true;
  bool callFailed = false;
  const int32_t count = EventCount();
  // Clears earlier signals, so that whatever is found set below came from the test.
  for (int32_t i = 0; i < count; ++i)
    events[i]->Reset();
  for (int32_t k = 1; k < streamingCount; k += 2) {
    StreamingSoundBuffer& b = *streamings[k];
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (b.buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, platform::kLockEntireBuffer) !=
        platform::kAudioOk) {
      ok = false;
      callFailed = true;
      continue;
    }
    // The pooled buffers hold 16-bit samples, for which zero bytes are silence.
    std::memset(part1, 0, bytes1);
    if (part2)
      std::memset(part2, 0, bytes2);
    b.buffer->Unlock(part1, bytes1, part2, bytes2);
    if (b.buffer->Play(0, 0, 0) != platform::kAudioOk) {
      ok = false;
      callFailed = true;
    }
  }
  if (ok) {
    // Spins without sleeping until no tested buffer reports that it is playing, or until the limit
    // has passed, and so blocks the caller. Reaching the limit is not a failure in itself; the
    // event check below decides.
    const uint32_t start = platform::CoarseMs();
    for (;;) {
      bool anyPlaying = false;
      for (int32_t k = 1; k < streamingCount; k += 2) {
        uint32_t status = 0;
        streamings[k]->buffer->GetStatus(&status);
        anyPlaying = anyPlaying || (status & platform::kStatusPlaying) != 0;
      }
      if (!anyPlaying || platform::CoarseMs() - start > kSelfTestLimitMs)
        break;
    }
  }
  // Needed after a failed call too, since buffers started before or after it may still be playing.
  for (int32_t k = 1; k < streamingCount; k += 2)
    streamings[k]->buffer->Stop();
  if (ok) {
    // A zero timeout asks for the state without waiting. The fixed buffers were not played, so
    // slots 0 to 5 must be quiet; below, k = 1 needs slots 8 and 9 set, while k = 0 needs 6 and 7
    // clear.
    for (int32_t i = 0; i < 6; ++i)
      if (platform::WaitForEvent(events[i], 0) == platform::kWaitObject0)
        ok = false;
    for (int32_t k = 0; k < streamingCount; ++k) {
      const bool want = (k & 1) != 0;
      const bool first = platform::WaitForEvent(events[6 + 2 * k], 0) == platform::kWaitObject0;
      const bool second = platform::WaitForEvent(events[7 + 2 * k], 0) == platform::kWaitObject0;
      if (first != want || second != want)
        ok = false;
    }
  }
  // Without this, signals left from the test could reach PollStreams as requests to refill idle
  // buffers.
  for (int32_t i = 0; i < count; ++i)
    events[i]->Reset();
  if (ok) {
    SoundLog("Test succeeded.\n");
    --LogNestingLevel;
    return true;
  }
  SoundLog(callFailed ? "DirectSound function call failed. Switching to SW mixing.\n"
                      : "Buggy notifications detected. Switching to SW mixing.\n");
  --LogNestingLevel;
  EmptyTables();
  ReleaseAll();
  return false;
}

void DirectSoundDevice::Shutdown() {
  EmptyTables();
  ReleaseAll();
}

bool DirectSoundDevice::SetMusicVolume(float v) {
  if (v == musicVolume)
    return true;
  musicVolume = v;
  // Both buffers are updated because during a cross-fade both can be sounding.
  music[0].ApplyVolume();
  music[1].ApplyVolume();
  return true;
}

bool DirectSoundDevice::SetEffectsVolume(float v) {
  if (v == effectsVolume)
    return true;
  // Stored first because ApplyVolume takes no argument and works from the stored values. Idle
  // buffers on the free and static lists are visited as well as the playing ones.
  effectsVolume = v;
  PooledSoundBuffer* heads[6] = {&freeLists[0], &freeLists[1], &freeLists[2],
                                 &freeLists[3], &playingList,  &staticList};
  for (PooledSoundBuffer* head : heads)
    for (PooledSoundBuffer* b = head->poolNext; b != head; b = b->poolNext)
      b->ApplyVolume();
  return true;
}

// Mask 5 (stereo and 44100 Hz) counts freeLists[0] alone, 15 counts all four lists, and a mask
// without a rate bit gives 0.
int32_t DirectSoundDevice::CountFreeBuffers(uint8_t mask) {
  int32_t n = 0;
  if ((mask & kFreeStereo) && (mask & kFree44100))
    n += freeLists[0].PoolLength();
  if ((mask & kFreeStereo) && (mask & kFree22050))
    n += freeLists[2].PoolLength();
  if ((mask & kFreeMono) && (mask & kFree44100))
    n += freeLists[1].PoolLength();
  if ((mask & kFreeMono) && (mask & kFree22050))
    n += freeLists[3].PoolLength();
  return n;
}

bool DirectSoundDevice::PollStreams(bool force) {
  const uint32_t now = platform::PreciseMs();
  // After Shutdown or a failed Init the event table is empty, so nothing below may run.
  if (!directSound)
    return true;
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  if (now - lastPoll > 250) {
    lastPoll = now;
    for (;;) {
      // The count must be EventCount and not the array's capacity, which grows by doubling: 16
      // pooled buffers use 38 slots of 64, and the rest are null. A result past the last slot,
      // such as a timeout, ends the loop.
      const uint32_t r = platform::WaitForAnyEvent(static_cast<uint32_t>(EventCount()), events.Data(), 0);
      if (r >= static_cast<uint32_t>(EventCount()))
        break;
      const int32_t index = static_cast<int32_t>(r);
      // Reverses the slot numbering of Init: index 11 gives (11 - 6) / 2 = 2, the third pooled
      // buffer, and being odd it is that buffer's event1.
      StreamingSoundBuffer* b = index < 2   ? &music[0]
                                : index < 4 ? &music[1]
                                : index < 6 ? &videoSound
                                            : streamings[(index - 6) / 2].Get();
      if (b->ended) {
        b->Stop();
        continue;
      }
      const uint32_t half = b->bytes / 2;
      // An even event: offset 0 passed, the second half has just played.
      const bool refilled = (index & 1) == 0 ? b->HalfRefill(half, half) : b->HalfRefill(0, half);
      // A failed refill of a pooled buffer ends the call before the fades are advanced; for the
      // music and video buffers it is ignored.
      if (!refilled && index >= 6)
        return false;
    }
  }
  if (!force && now - lastFadeUpdate < 100)
    return true;
  lastFadeUpdate = now;
  // Walks from the tail to the head. The neighbour is read before UpdateFade because a fade that
  // finishes can take its buffer off this list.
  for (PooledSoundBuffer* b = fadeList.fadePrev; b != &fadeList;) {
    PooledSoundBuffer* before = b->fadePrev;
    if (!b->UpdateFade())
      return false;
    b = before;
  }
  return true;
}

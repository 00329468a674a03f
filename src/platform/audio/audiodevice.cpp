// The sound device and its buffers over the software mixer: argument checks and result codes
// as the original interface gives them, a staging copy for Lock so that the mixer never reads a
// half-written region, and the choice of output.
#include "platform/audio/audiocore.h"

#include "platform/audio/wavwrite.h"
#include "platform/clock.h"
#include "platform/hash.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

namespace {

// The largest stretch one catch-up mixes: a clock that jumps far ahead skips the rest.
constexpr uint64_t kMaxCatchUpFrames = 60ull * kOutputRate;
// The mix is made in pieces of at most this many frames. It also sizes mScratch and mChunk, so
// both mixing loops must keep to it.
constexpr uint32_t kChunkFrames = 4096;

// Guards gSettings, which stays empty until SetAudioSettings is called or GetAudioSettings first
// reads the environment.
std::mutex gSettingsLock;
std::optional<AudioSettings> gSettings;
// What the capture output mixed; never destroyed, like the list below.
std::vector<int16_t>& Captured() {
  static std::vector<int16_t>* samples = new std::vector<int16_t>;
  return *samples;
}

// The devices that mix lazily. Never destroyed, so that a device released by an exit-time
// destructor still finds them.
struct LazyDevices {
  std::mutex lock;
  std::vector<AudioDeviceCore*> cores;
};
LazyDevices& Lazy() {
  static LazyDevices* devices = new LazyDevices;
  return *devices;
}

} // namespace

// Starts from the default settings and changes just what the value names, so an unknown value
// prints a message and leaves SDL output. With "capture:out.wav" the first seven characters match,
// value[7] is the colon and the path is "out.wav"; plain "capture" leaves the path empty and the
// mix in memory.
AudioSettings AudioSettingsFromVariable(const char* value) {
  AudioSettings settings;
  if (value == nullptr || std::strcmp(value, "sdl") == 0)
    return settings;
  if (std::strcmp(value, "null") == 0) {
    settings.output = AudioOutput::Null;
  } else if (std::strncmp(value, "capture", 7) == 0) {
    settings.output = AudioOutput::Capture;
    if (value[7] == ':')
      settings.capturePath = value + 8;
  } else {
    std::fprintf(stderr, "MOK_AUDIO=%s is not sdl, null or capture:PATH; using sdl\n", value);
  }
  return settings;
}

namespace {

// The lazy outputs: the mix is made against the clock and discarded or kept.
class LazySink : public AudioOutputSink {
public:
  // Start and Stop have nothing to do here: outputRunning, set by StartOutput and StopOutput,
  // decides whether CatchUp mixes.
  void Start() override {}
  void Stop() override {}
  bool Threaded() const override { return false; }
};

// Besides the ranges, the block size must agree with the other fields: 16-bit stereo needs 2 * 16
// / 8 = 4. A format that passes therefore has a blockAlign of 1, 2 or 4, and CreateSoundBuffer can
// divide by it.
bool ValidSecondaryFormat(const WaveFormat& f) {
  return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 100 &&
         f.samplesPerSec <= 200000 && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

} // namespace

const char* AudioResultName(uint32_t code) {
  switch (code) {
  case kAudioOk:
    return "DS_OK";
  case kAudioErrAllocated:
    return "DSERR_ALLOCATED";
  case kAudioErrControlUnavailable:
    return "DSERR_CONTROLUNAVAIL";
  case kAudioErrInvalidParam:
    return "DSERR_INVALIDPARAM";
  case kAudioErrInvalidCall:
    return "DSERR_INVALIDCALL";
  case kAudioErrGeneric:
    return "DSERR_GENERIC";
  case kAudioErrPriorityLevelNeeded:
    return "DSERR_PRIOLEVELNEEDED";
  case kAudioErrOutOfMemory:
    return "DSERR_OUTOFMEMORY";
  case kAudioErrBadFormat:
    return "DSERR_BADFORMAT";
  case kAudioErrUnsupported:
    return "DSERR_UNSUPPORTED";
  case kAudioErrNoDriver:
    return "DSERR_NODRIVER";
  case kAudioErrBufferLost:
    return "DSERR_BUFFERLOST";
  default:
    return nullptr;
  }
}

void SetAudioSettings(const AudioSettings& settings) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gSettings = settings;
}

// The environment is read once, on the first call without earlier settings, and the result is
// kept; later changes to the variable have no effect. The caller gets a copy, so a device keeps
// the settings it was made with.
AudioSettings GetAudioSettings() {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  if (!gSettings)
    gSettings = AudioSettingsFromVariable(std::getenv("MOK_AUDIO"));
  return *gSettings;
}

const std::vector<int16_t>& CapturedAudio() { return Captured(); }
void ClearCapturedAudio() { Captured().clear(); }

// The first eight bytes hold the whole 64-bit hash: its high half in data1, then bits 16 to 31 in
// data2 and the low 16 bits in data3. The last eight come from the hash times an odd constant,
// modulo 2^64, lowest byte first. The same name thus gives the same GUID in each run.
AudioGuid GuidOfName(const char* name) {
  const uint64_t hash = Fnv1a64(name, std::strlen(name));
  AudioGuid guid;
  guid.data1 = static_cast<uint32_t>(hash >> 32);
  guid.data2 = static_cast<uint16_t>(hash >> 16);
  guid.data3 = static_cast<uint16_t>(hash);
  uint64_t second = hash * 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 8; ++i)
    guid.data4[i] = static_cast<uint8_t>(second >> (8 * i));
  return guid;
}

// ---- the core ----

AudioDeviceCore::AudioDeviceCore(const AudioSettings& s) : settings(s), mLastClock(PreciseMs()) {
  // Two samples per frame, left and right: 8192 entries for a full chunk.
  mScratch.resize(kChunkFrames * 2);
  mChunk.resize(kChunkFrames * 2);
}

AudioDeviceCore::~AudioDeviceCore() {
  // The sink goes first, while the mutex, voices and scratch memory that Render uses still exist;
  // an SDL sink was opened with a reference to this core.
  sink.reset();
  {
    // Waits for a CatchUpLazyDevices pass in progress, which may be using this core, then takes it
    // off the list before its memory goes. For an SDL device, which was not listed, the erase
    // finds nothing.
    std::lock_guard<std::mutex> lock(Lazy().lock);
    auto& cores = Lazy().cores;
    cores.erase(std::remove(cores.begin(), cores.end(), this), cores.end());
  }
  if (settings.output == AudioOutput::Capture && !settings.capturePath.empty()) {
    std::string bytes = EncodePcmWav(2, kOutputRate, Captured());
    if (FILE* file = std::fopen(settings.capturePath.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
}

// Brings a lazy mix up to the present. Callers run it before they read or change a buffer, so that
// frames already due are mixed from the old state. It takes the mutex itself, so it must be called
// without it: std::mutex is not recursive.
void AudioDeviceCore::CatchUp() {
  if (!sink || sink->Threaded())
    return;
  std::lock_guard<std::mutex> lock(mutex);
  const uint32_t now = PreciseMs();
  // Unsigned subtraction survives the wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 gives 32
  // ms. A step back from 1000 to 990 gives 0xFFFFFFF6, which the next test turns into 0; time then
  // counts on from 990.
  uint32_t delta = now - mLastClock;
  if (delta >= 0x80000000u) // the clock went back
    delta = 0;
  mLastClock = now;
  mElapsedMs += delta;
  // The target comes from the total time, not from each delta, so rounding does not add up: ten
  // steps of 1 ms reach frame 441, while ten separate roundings to 44 would reach 440.
  const uint64_t target = mElapsedMs * 441 / 10;
  const uint64_t frames = target - mMixedFrames;
  // Advanced even when the output is stopped or the stretch is cut to the limit. Time spent
  // stopped, or beyond 60 seconds in one step, is dropped and not mixed later.
  mMixedFrames = target;
  if (outputRunning)
    MixLazily(std::min(frames, kMaxCatchUpFrames));
}

// Runs with the mutex held by CatchUp. 5000 frames become chunks of 4096 and 904. The null output
// runs the mixer too and just lets the next chunk overwrite the samples, so its buffers are played
// through as with capture.
void AudioDeviceCore::MixLazily(uint64_t frames) {
  while (frames > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kChunkFrames));
    MixVoices(mVoices.data(), mVoices.size(), mChunk.data(), n, mScratch);
    if (settings.output == AudioOutput::Capture)
      Captured().insert(Captured().end(), mChunk.begin(), mChunk.begin() + 2 * n);
    frames -= n;
  }
}

void AudioDeviceCore::Render(int16_t* out, uint32_t frames) {
  if (!outputRunning) {
    // Four bytes per frame: two channels of 16 bits. The output gets silence, and the voices stay
    // where they are.
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    return;
  }
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunkFrames);
    MixVoices(mVoices.data(), mVoices.size(), out, n, mScratch);
    out += 2 * n;
    frames -= n;
  }
}

// The list holds plain pointers and owns nothing. Adding and removing need the mutex, since a mix
// on another thread may be walking the list.
void AudioDeviceCore::AddVoice(AudioVoice* voice) { mVoices.push_back(voice); }

void AudioDeviceCore::RemoveVoice(AudioVoice* voice) {
  mVoices.erase(std::remove(mVoices.begin(), mVoices.end(), voice), mVoices.end());
}

// The sink is started and stopped outside the lock: SDL waits for its callback, which takes it.
void AudioDeviceCore::StartOutput() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    outputRunning = true;
  }
  if (sink)
    sink->Start();
}

void AudioDeviceCore::StopOutput() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared before the sink stops, so a Render call still to come during the stop writes
    // silence.
    outputRunning = false;
  }
  if (sink)
    sink->Stop();
}

void CatchUpLazyDevices() {
  // Lock order: the list's lock first, then each core's mutex inside CatchUp. Code that holds a
  // core's mutex must not ask for the list's lock, or the two could deadlock.
  std::lock_guard<std::mutex> lock(Lazy().lock);
  for (AudioDeviceCore* core : Lazy().cores)
    core->CatchUp();
}

// ---- buffers ----

struct AudioBuffer::State : AudioVoice {
  bool primary = false;
  uint32_t flags = 0;
  uint32_t bytes = 0;
  uint16_t blockAlign = 4;
  WaveFormat format;
  // The memory that Lock hands out, as large as the buffer. The mixer's own copy changes in
  // Unlock.
  std::vector<uint8_t> staging;
  // Set from the fault settings at creation; makes Lock and Play return an error.
  bool failing = false;
  // Volume and pan are kept as given, because a change of either recomputes both gains from the
  // pair.
  int32_t volume = 0;
  int32_t pan = 0;
};

AudioBuffer::AudioBuffer(std::shared_ptr<AudioDeviceCore> core, std::unique_ptr<State> state)
    : mCore(std::move(core)), mState(std::move(state)) {}

AudioBuffer::~AudioBuffer() {
  // A primary buffer was not added as a voice, so it just stops the output. StopOutput takes the
  // mutex itself, hence the return before the lock below.
  if (mState->primary) {
    mCore->StopOutput();
    return;
  }
  std::lock_guard<std::mutex> lock(mCore->mutex);
  // The voice leaves the mix under the lock before mState is freed, so the mixer is not left with
  // a dead pointer.
  mCore->RemoveVoice(mState.get());
}

void AudioBuffer::AddRef() { ++mRefCount; }

void AudioBuffer::Release() {
  if (--mRefCount == 0)
    delete this;
}

uint32_t AudioBuffer::SetFormat(const WaveFormat& format) {
  if (!mState->primary)
    return kAudioErrInvalidCall;
  if (format.formatTag != kWaveFormatPcm || format.channels < 1 || format.channels > 2 ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec < 100 ||
      format.samplesPerSec > 200000)
    return kAudioErrBadFormat;
  // The output stays 44100 Hz stereo 16-bit; the sound system converts for the hardware.
  mState->format = format;
  return kAudioOk;
}

// The first two arguments are ignored. The primary buffer starts the output and must be asked to
// loop. A secondary buffer that already plays just takes the new looping flag and keeps its
// position.
uint32_t AudioBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
  mCore->CatchUp();
  State& s = *mState;
  if (s.primary) {
    if (!(flags & kPlayLooping))
      return kAudioErrInvalidParam;
    mCore->StartOutput();
    return kAudioOk;
  }
  std::lock_guard<std::mutex> lock(mCore->mutex);
  if (s.failing)
    return kAudioErrGeneric;
  s.looping = (flags & kPlayLooping) != 0;
  if (!s.playing) {
    s.playing = true;
    // The low 16 bits are the fraction of a frame. At 0x20000 the voice stands exactly on frame 2
    // and Arrive is called for it; at 0x28000 it is already half way past frame 2, so a resumed
    // voice does not arrive there again.
    if ((s.positionQ16 & 0xffff) == 0)
      s.Arrive(s.Frame());
  }
  return kAudioOk;
}

uint32_t AudioBuffer::Stop() {
  mCore->CatchUp();
  if (mState->primary) {
    mCore->StopOutput();
    return kAudioOk;
  }
  std::lock_guard<std::mutex> lock(mCore->mutex);
  // The position is kept, so a later Play goes on from here.
  mState->playing = false;
  return kAudioOk;
}

uint32_t AudioBuffer::SetCurrentPosition(uint32_t offset) {
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  State& s = *mState;
  if (s.primary)
    return kAudioErrInvalidCall;
  if (offset >= s.bytes)
    return kAudioErrInvalidParam;
  // Rounds down to a whole frame and clears the fraction: offset 10 with 4-byte frames becomes
  // frame 2, stored as 0x20000. A playing buffer goes on from there.
  s.positionQ16 = static_cast<uint64_t>(offset / s.blockAlign) << 16;
  return kAudioOk;
}

uint32_t AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  // Play and write positions are reported as the same byte offset, always at the start of a frame;
  // the primary buffer reports 0. Either pointer may be null.
  const uint32_t position = mState->primary ? 0 : mState->Frame() * mState->blockAlign;
  if (play)
    *play = position;
  if (write)
    *write = position;
  return kAudioOk;
}

uint32_t AudioBuffer::GetStatus(uint32_t* status) {
  if (status == nullptr)
    return kAudioErrInvalidParam;
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  const State& s = *mState;
  uint32_t value = (s.flags & kBufferLocSoftware) ? kStatusLocSoftware : kStatusLocHardware;
  // The primary buffer has no playing state of its own: it plays while the output runs, and then
  // also counts as looping.
  const bool playing = s.primary ? mCore->outputRunning : s.playing;
  if (playing)
    value |= kStatusPlaying | ((s.primary || s.looping) ? kStatusLooping : 0);
  *status = value;
  return kAudioOk;
}

uint32_t AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                           uint32_t* bytes2, uint32_t flags) {
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  State& s = *mState;
  if (s.primary)
    return kAudioErrPriorityLevelNeeded;
  if (s.failing)
    return kAudioErrGeneric;
  if (flags & kLockEntireBuffer) {
    offset = 0;
    bytes = s.bytes;
  }
  if (part1 == nullptr || bytes1 == nullptr || offset >= s.bytes || bytes == 0 || bytes > s.bytes)
    return kAudioErrInvalidParam;
  // A region past the end wraps to the start: with 1000 bytes, offset 900 and length 200 give a
  // first part of 100 and a second of 100. A caller that passes no second pointers is refused when
  // the region wraps.
  const uint32_t first = std::min(bytes, s.bytes - offset);
  const uint32_t second = bytes - first;
  if (second > 0 && (part2 == nullptr || bytes2 == nullptr))
    return kAudioErrInvalidParam;
  // The staging copy starts with the buffer's present contents, so bytes the caller leaves alone
  // go back unchanged at Unlock.
  std::memcpy(s.staging.data() + offset, s.Bytes() + offset, first);
  std::memcpy(s.staging.data(), s.Bytes(), second);
  *part1 = s.staging.data() + offset;
  *bytes1 = first;
  if (part2)
    *part2 = second ? s.staging.data() : nullptr;
  if (bytes2)
    *bytes2 = second;
  return kAudioOk;
}

uint32_t AudioBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  // Frames due before this moment are mixed from the old contents before the new bytes go in.
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  State& s = *mState;
  uint8_t* base = s.staging.data();
  auto inside = [&](void* p, uint32_t n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    return b >= base && b + n <= base + s.bytes;
  };
  // Both parts are checked before either is copied, so a refused call changes nothing. A null part
  // is skipped.
  if ((part1 && !inside(part1, bytes1)) || (part2 && !inside(part2, bytes2)))
    return kAudioErrInvalidParam;
  // The distance from the start of staging is also the offset in the buffer, so Unlock needs no
  // record of the Lock call.
  if (part1)
    std::memcpy(s.Bytes() + (static_cast<uint8_t*>(part1) - base), part1, bytes1);
  if (part2)
    std::memcpy(s.Bytes() + (static_cast<uint8_t*>(part2) - base), part2, bytes2);
  return kAudioOk;
}

uint32_t AudioBuffer::SetVolume(int32_t volume) {
  // Frames already due are mixed with the old gains first; SetPan does the same.
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  State& s = *mState;
  // A secondary buffer must have been created with the control flag; the primary buffer needs
  // none.
  if (!s.primary && !(s.flags & kBufferCtrlVolume))
    return kAudioErrControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax)
    return kAudioErrInvalidParam;
  s.volume = volume;
  ComputeGains(s.volume, s.pan, s.gainLeft, s.gainRight);
  return kAudioOk;
}

uint32_t AudioBuffer::GetVolume(int32_t* volume) {
  if (volume == nullptr)
    return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(mCore->mutex);
  *volume = mState->volume;
  return kAudioOk;
}

uint32_t AudioBuffer::SetPan(int32_t pan) {
  mCore->CatchUp();
  std::lock_guard<std::mutex> lock(mCore->mutex);
  State& s = *mState;
  if (!s.primary && !(s.flags & kBufferCtrlPan))
    return kAudioErrControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight)
    return kAudioErrInvalidParam;
  s.pan = pan;
  ComputeGains(s.volume, s.pan, s.gainLeft, s.gainRight);
  return kAudioOk;
}

uint32_t AudioBuffer::GetPan(int32_t* pan) {
  if (pan == nullptr)
    return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(mCore->mutex);
  *pan = mState->pan;
  return kAudioOk;
}

uint32_t AudioBuffer::QueryNotify(AudioNotify** notify) {
  if (notify == nullptr)
    return kAudioErrInvalidParam;
  *notify = nullptr;
  if (mState->primary || !(mState->flags & kBufferCtrlPositionNotify))
    return kAudioErrUnsupported;
  // The interface is a member of the buffer, so its reference is one on the buffer. The caller
  // gives it back through AudioNotify::Release, which may destroy both.
  AddRef();
  *notify = &mNotify;
  return kAudioOk;
}

void AudioNotify::AddRef() { mBuffer->AddRef(); }
void AudioNotify::Release() { mBuffer->Release(); }

uint32_t AudioNotify::SetNotificationPositions(uint32_t count, const NotifyPosition* positions) {
  AudioBuffer& buffer = *mBuffer;
  buffer.mCore->CatchUp();
  std::lock_guard<std::mutex> lock(buffer.mCore->mutex);
  AudioBuffer::State& s = *buffer.mState;
  if (s.playing)
    return kAudioErrInvalidCall;
  if (count > 0 && positions == nullptr)
    return kAudioErrInvalidParam;
  // The whole list is checked before the old one is cleared, so a refused call leaves the earlier
  // notifications in place. A count of 0 removes them all.
  for (uint32_t i = 0; i < count; ++i)
    if (positions[i].event == nullptr ||
        (positions[i].offset != kNotifyOffsetStop && positions[i].offset >= s.bytes))
      return kAudioErrInvalidParam;
  s.notifications.clear();
  s.stopEvents.clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (positions[i].offset == kNotifyOffsetStop)
      s.stopEvents.push_back(positions[i].event);
    else
      s.notifications.push_back({positions[i].offset / s.blockAlign, positions[i].event});
  }
  return kAudioOk;
}

// ---- the device ----

AudioDevice::AudioDevice(std::shared_ptr<AudioDeviceCore> core) : mCore(std::move(core)) {}
AudioDevice::~AudioDevice() = default;

void AudioDevice::Release() {
  if (--mRefCount == 0)
    delete this;
}

// The level is checked for the range 1 to 3 and not stored; the window is ignored.
uint32_t AudioDevice::SetCooperativeLevel(void*, uint32_t level) {
  mCore->CatchUp();
  return level >= 1 && level <= 3 ? kAudioOk : kAudioErrInvalidParam;
}

uint32_t AudioDevice::CreateSoundBuffer(const AudioBufferDesc& desc, AudioBuffer** buffer) {
  if (buffer == nullptr)
    return kAudioErrInvalidParam;
  *buffer = nullptr;
  mCore->CatchUp();
  const AudioFaults& faults = mCore->settings.faults;
  // Counts refused calls too. The count is 1 at the first comparison, so the default of 0 never
  // matches.
  if (++mCore->createCalls == faults.failCreateBufferCall)
    return kAudioErrOutOfMemory;
  if (desc.size != 36)
    return kAudioErrInvalidParam;
  auto state = std::make_unique<AudioBuffer::State>();
  state->flags = desc.flags;
  if (desc.flags & kBufferPrimary) {
    if (desc.bufferBytes != 0 || desc.format != nullptr)
      return kAudioErrInvalidParam;
    state->primary = true;
    state->blockAlign = 4;
  } else {
    if (desc.format == nullptr || !ValidSecondaryFormat(*desc.format))
      return kAudioErrInvalidParam;
    if (desc.flags & kBufferCtrlFrequency)
      return kAudioErrControlUnavailable;
    const WaveFormat& f = *desc.format;
    if (desc.bufferBytes < 4 || desc.bufferBytes > 0x0FFFFFFFu || desc.bufferBytes % f.blockAlign != 0)
      return kAudioErrInvalidParam;
    state->format = f;
    state->bytes = desc.bufferBytes;
    state->blockAlign = f.blockAlign;
    state->channels = f.channels;
    state->bits = f.bitsPerSample;
    state->frames = desc.bufferBytes / f.blockAlign;
    // Source frames per output frame in Q16: 22050 Hz gives 32768, half a frame, and 44100 Hz
    // gives 65536. The shift is done in 64 bits because rates from 65536 Hz up would overflow 32.
    state->stepQ16 = static_cast<uint32_t>((uint64_t{f.samplesPerSec} << 16) / kOutputRate);
    // Storage is in 16-bit units, rounded up: 5 bytes take 3. Silence is the byte 0x80 for
    // unsigned 8-bit samples and 0 for 16-bit ones.
    state->storage.assign((desc.bufferBytes + 1) / 2, f.bitsPerSample == 8 ? int16_t(0x8080) : int16_t(0));
    state->staging.resize(desc.bufferBytes);
    state->silentNotifications = faults.silentNotifications;
    // The index is compared before it is raised, so the first secondary buffer that passes the
    // checks is number 0.
    state->failing = mCore->secondaryCount++ == faults.failSecondaryBuffer;
  }
  AudioBuffer* made = new AudioBuffer(mCore, std::move(state));
  if (!made->mState->primary) {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // The voice pointer stays valid because the state lives on the heap and belongs to the buffer,
    // whose destructor removes it from the list.
    mCore->AddVoice(made->mState.get());
  }
  *buffer = made;
  return kAudioOk;
}

uint32_t AudioDeviceCreate(AudioDevice** device) {
  if (device == nullptr)
    return kAudioErrInvalidParam;
  *device = nullptr;
  const AudioSettings settings = GetAudioSettings();
  if (settings.faults.failDeviceCreate)
    return kAudioErrNoDriver;
  auto core = std::make_shared<AudioDeviceCore>(settings);
  if (settings.output == AudioOutput::Sdl) {
    core->sink = OpenSdlOutput(*core);
    if (!core->sink)
      return kAudioErrNoDriver;
  } else {
    core->sink = std::make_unique<LazySink>();
    // Each new capture device empties the shared samples, so they start with its own mix.
    if (settings.output == AudioOutput::Capture)
      Captured().clear();
    std::lock_guard<std::mutex> lock(Lazy().lock);
    Lazy().cores.push_back(core.get());
  }
  *device = new AudioDevice(std::move(core));
  return kAudioOk;
}

uint32_t AudioEnumerate(AudioEnumCallback callback, void* context) {
  if (callback == nullptr)
    return kAudioErrInvalidParam;
  // The default entry has no GUID. An answer of false ends the listing, which still counts as
  // success.
  if (!callback(nullptr, "Primary Sound Driver", "", context))
    return kAudioOk;
  if (GetAudioSettings().output == AudioOutput::Sdl) {
    EnumerateSdlDevices(callback, context);
    return kAudioOk;
  }
  const AudioGuid guid = GuidOfName("Null audio device");
  callback(&guid, "Null audio device", "null", context);
  return kAudioOk;
}

// ---- waits ----

uint32_t WaitForEvent(AudioEvent* event, uint32_t timeoutMs) {
  if (event == nullptr)
    return kWaitFailed;
  // A list of one, so a signalled event gives exactly kWaitObject0.
  AudioEvent* events[1] = {event};
  return WaitForAnyEvent(1, events, timeoutMs);
}

uint32_t WaitForAnyEvent(uint32_t count, AudioEvent* const* events, uint32_t timeoutMs) {
  if (count == 0 || count > kMaxWaitEvents || events == nullptr)
    return kWaitFailed;
  for (uint32_t i = 0; i < count; ++i)
    if (events[i] == nullptr)
      return kWaitFailed;
  // The deadline follows steady_clock, not the clock that drives the mix, so the wait also ends
  // when a replaced clock stands still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Lazy mixing happens on the waiting thread, so each round must mix first to signal the
    // notifications now due.
    CatchUpLazyDevices();
    // The lowest index wins, and the later events are left untaken for another wait.
    for (uint32_t i = 0; i < count; ++i)
      if (events[i]->TryTake())
        return kWaitObject0 + i;
    // Tested after the events, so a timeout of 0 still looks at each of them once.
    if (timeoutMs == 0 || std::chrono::steady_clock::now() >= deadline)
      return kWaitTimeout;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

} // namespace platform

// The SDL2 output: SDL's default device at 44100 Hz stereo 16-bit, converted by SDL for the
// hardware, whose audio thread pulls the mix under the device lock.
#include "platform/audio/audiocore.h"

#include "platform/sdl.h"

#include <string>

namespace platform {

namespace {

// SDL's audio thread drives the output: OpenSdlOutput registers the core as the callback's user
// data, and Callback has it render straight into SDL's buffer. An instance owns one open device
// and one reference on SDL's audio subsystem. It does not own the core, which has to outlive it.
class SdlOutput : public AudioOutputSink {
public:
  explicit SdlOutput(SDL_AudioDeviceID id) : mId(id) {}
  ~SdlOutput() override {
    // Closing waits for a running callback to finish, so the core is not touched afterwards. As
    // Callback takes the core's mutex, the thread destroying this object must not hold it.
    sdl::SDL_CloseAudioDevice(mId);
    sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void Start() override { sdl::SDL_PauseAudioDevice(mId, 0); }
  void Stop() override { sdl::SDL_PauseAudioDevice(mId, 1); }
  bool Threaded() const override { return true; }

  static void Callback(void* user, Uint8* stream, int length) {
    auto* core = static_cast<AudioDeviceCore*>(user);
    std::lock_guard<std::mutex> lock(core->mutex);
    // The length is in bytes and a stereo 16-bit frame takes 4, so 4096 bytes ask for 1024 frames.
    core->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
  }

private:
  SDL_AudioDeviceID mId;
};

} // namespace

std::unique_ptr<AudioOutputSink> OpenSdlOutput(AudioDeviceCore& core) {
  if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return nullptr;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kOutputRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlOutput::Callback;
  want.userdata = &core;
  SDL_AudioSpec have{};
  // With no allowed changes (the last 0) SDL converts behind the callback, which can therefore
  // rely on 4-byte frames. The device opens paused and stays silent until Start.
  const SDL_AudioDeviceID id = sdl::SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlOutput>(id);
}

bool EnumerateSdlDevices(AudioEnumCallback callback, void* context) {
  if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return false;
  const std::string module = sdl::SDL_GetCurrentAudioDriver() ? sdl::SDL_GetCurrentAudioDriver() : "";
  const int count = sdl::SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = sdl::SDL_GetAudioDeviceName(i, 0);
    if (name == nullptr)
      continue;
    // The GUID lives only for this pass, so a callback that wants to keep it must copy it.
    const AudioGuid guid = GuidOfName(name);
    if (!callback(&guid, name, module.c_str(), context))
      break;
  }
  sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return true;
}

} // namespace platform

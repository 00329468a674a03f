// The sound system's entry points on the one device, the placed-sound mixer and the caches.
#include "sound/soundsystem.h"

#include "sound/soundeffects.h"

bool InitSoundSystem(void* window, bool softwareMixing) {
  // The placed sounds of a device started before play on its streams, which the new start
  // replaces: they stop and leave with them.
  gSoundInstanceMixer.StopAllSoundInstances();
  gSoundNameCache.clear();
  gSoundIndexCache.clear();
  gLastSoundIndex = 0;
  return gSoundDevice.Init(window, softwareMixing, 2, 4, 10.0f, 2.0f, 2.0f, 1.0f);
}

void ShutdownSoundSystem() {
  gSoundInstanceMixer.StopAllSoundInstances();
  gSoundIndexCache.clear();
  gSoundNameCache.clear();
  gSoundDevice.Shutdown();
}

bool UpdateSound() {
  gSoundInstanceMixer.UpdateSoundInstances();
  return gSoundDevice.PollStreams(false);
}

DirectSoundDevice& GetSoundDevice() { return gSoundDevice; }

bool StopSoundByName(const std::string& fileName, float fadeSeconds) {
  if (!gSoundOn)
    return false;
  const int32_t index = FindSoundIndexByName(fileName);
  if (index == -1)
    return false;
  if (fadeSeconds == 0.0f)
    return gSoundDevice.StopSound(index);
  return gSoundDevice.FadeOutSound(index, fadeSeconds);
}

bool PlayMusicByName(const std::string& fileName, float volume, float fadeSeconds) {
  if (!gSoundOn)
    return false;
  const int32_t index = FindSoundIndexByName(fileName);
  if (index == -1)
    return false;
  return gSoundDevice.PlayMusicTrack(index, volume, fadeSeconds);
}

bool StopMusic(float fadeSeconds) {
  if (!gSoundOn)
    return false;
  return gSoundDevice.PlayMusic(nullptr, 0.0f, fadeSeconds);
}

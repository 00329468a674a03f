// The sound system's entry points: start-up, the per-frame service and shutdown that the
// framework calls, and the named stops and music that scripts reach.
#pragma once

#include "sound/sounddevice.h"

#include <string>

// Empties the sound caches, restarts the sound indices at 1 and starts the device with its
// buffers; false when the device cannot start (the framework then turns sound off).
bool InitSoundSystem(void* window, bool softwareMixing);
void ShutdownSoundSystem();
// The placed sounds' update, then the device's service of its streams.
bool UpdateSound();
DirectSoundDevice& GetSoundDevice();
// Stops (fade 0) or fades out a loaded sound by file name; false when sound is off or the name
// was never loaded.
bool StopSoundByName(const std::string& fileName, float fadeSeconds);
bool PlayMusicByName(const std::string& fileName, float volume, float fadeSeconds);
// Fades the music out over the fade time, or stops it at once for 0.
bool StopMusic(float fadeSeconds);

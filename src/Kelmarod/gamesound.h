// What the game object needs of the sound system: the loaded sounds by name, loading a sound
// file under a name, and the music player. The sound effects layer plugs in its look-up and
// loader; with none set no sound is found and nothing is loaded. The music player defaults to
// the program's sound device.
#pragma once

#include "utils/refcounted.h"

#include <cstdint>
#include <string>

class SoundStream;

struct GameSoundServices {
  cRefPtr<SoundStream> (*findSoundByName)(const std::string& name) = nullptr;
  void (*loadSoundFile)(const std::string& fileName, const std::string& name, int32_t a, int32_t b,
                        int32_t c) = nullptr;
  // Plays the stream on the other music buffer, cross-fading when fadeSeconds is not 0.
  bool (*playMusic)(SoundStream* stream, float volume, float fadeSeconds) = nullptr;
};
extern GameSoundServices gGameSoundServices;

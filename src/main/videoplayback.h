// Full-screen video: one AVI played over the whole screen with an optional sound track, in a
// message loop of its own, and the script natives PlayMovie and pokus.
#pragma once

#include <cstdint>
#include <string>

// What PlayVideo answers.
enum VideoResult : int32_t {
  kVideoEnded = 0,
  kVideoNoSurface = 1,
  kVideoNoFile = 2,
  kVideoNoSound = 3,
  kVideoSkipped = 4,
  kVideoQuit = 5,
};

// Plays the video scaled to the back buffer, never behind its sound track (a name containing
// ".ogg" is an Ogg Vorbis track, any other a WAV file; none without sound or for an empty name),
// until its last frame, a released key (gSkipVideo stays set) or the quit message (taken off the
// queue). One window message is handled a pass. Frame 0 is never drawn.
int32_t PlayVideo(std::string videoName, std::string soundName);

// Gives the natives PlayMovie and pokus their bodies.
void RegisterVideoNatives();

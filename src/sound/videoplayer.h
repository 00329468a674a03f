// The video player: one AVI file played frame by frame into a surface of its own, paced by a
// timer of the game clock. Scripts start and stop it; the shutdown closes it for good.
#pragma once

#include "directx/surface.h"
#include "sound/avireader.h"
#include "utils/timer.h"

#include <cstdint>
#include <string>

class VideoPlayer : public AviReader {
public:
  VideoPlayer();
  ~VideoPlayer() override;

  // Starts the video, showing its first frame; false when it cannot be opened or decoded, or
  // once the player is closed.
  bool Open(const std::string& fileName, bool loop, bool hold, uint32_t tag);
  void Stop();
  // Closes the player for good.
  void Close();
  // Moves the video on by that many frames (0: shows the current frame if it is not shown).
  bool Advance(int32_t frames);
  // The surface of the current frame while a video plays, else null.
  cSurface* GetFrameSurface();
  static void OnFrameTimer(GameTimer* timer);

  // Made at the video's size in the display's pixel format.
  cSurface surface;
  bool decoded = false;
  int32_t currentFrame = -1;
  bool closed = false;
  uint32_t tag = 0;
  bool playing = false;
  bool loop = false;
  bool hold = false;
  GameTimer* frameTimer = nullptr;

private:
  void CancelFrameTimer();
};

// The program's one player.
extern VideoPlayer gVideoPlayer;

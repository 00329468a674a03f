// The video player: one AVI file played frame by frame into a picture of its own, paced by a
// timer of the game clock. Scripts start and stop it; the shutdown closes it for good.
#pragma once

#include "sound/avireader.h"
#include "utils/timer.h"

#include <cstdint>
#include <string>
#include <vector>

// The player's frame picture: memory in the display's pixel format, made at the video's size.
// It stands where a display surface will be; only the player touches it.
class VideoFrameSurface {
public:
  // The 16-bit 5-6-5 display format unless a caller chooses another.
  FramePixelFormat format{16, 0xF800, 0x7E0, 0x1F};

  bool Exists() const { return !mPixels.empty(); }
  bool Create(int32_t width, int32_t height);
  void Release();
  int32_t Width() const { return mTarget.width; }
  int32_t Height() const { return mTarget.height; }
  // The picture to copy a frame into; null when it was never made.
  const FrameTarget* Lock();

private:
  std::vector<uint8_t> mPixels;
  FrameTarget mTarget;
};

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
  // The picture of the current frame while a video plays, else null.
  const FrameTarget* GetFrameSurface();
  static void OnFrameTimer(GameTimer* timer);

  VideoFrameSurface surface;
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

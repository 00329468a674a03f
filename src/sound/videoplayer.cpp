// Playing a video on the game clock.
#include "sound/videoplayer.h"

#include <algorithm>

VideoPlayer gVideoPlayer;

VideoPlayer::VideoPlayer() { vfw::AVIFileInit(); }

VideoPlayer::~VideoPlayer() {
  if (!closed)
    Close();
}

void VideoPlayer::CancelFrameTimer() {
  if (frameTimer)
    frameTimer->Stop();
  frameTimer = nullptr;
}

bool VideoPlayer::Open(const std::string& fileName, bool loopVideo, bool holdVideo, uint32_t videoTag) {
  if (closed)
    return false;
  playing = false;
  CancelFrameTimer();
  AviReader::Close();
  // A failure leaves the size 0, and the decompressor below refuses the video.
  AviReader::Open(fileName);
  // A video that did not open has no size, and no surface is made for it.
  if ((!surface.surface || width != surface.width || height != surface.height) && width > 0 && height > 0) {
    surface.Release();
    surface.Create(width, height);
  }
  if (!OpenDecompressor(&surface))
    return false;
  tag = videoTag;
  loop = loopVideo;
  currentFrame = -1;
  if (!Advance(0))
    return false;
  // Above 1000 frames a second the period would be 0 ms.
  const auto period = std::max<uint32_t>(1, static_cast<uint32_t>(1000.0 / framesPerSecond));
  frameTimer = gGameClock.AddTimer(period, OnFrameTimer, 0);
  if (!frameTimer)
    return false;
  frameTimer->user = this;
  // A late clock calls once with the number of whole periods that passed.
  frameTimer->coalesce = 1;
  hold = holdVideo;
  playing = true;
  return true;
}

void VideoPlayer::OnFrameTimer(GameTimer* timer) {
  auto* player = static_cast<VideoPlayer*>(timer->user);
  if (!player || timer != player->frameTimer) {
    timer->Stop();
    return;
  }
  player->Advance(timer->firedThisPass);
}

bool VideoPlayer::Advance(int32_t frames) {
  if (closed)
    return false;
  if (currentFrame == -1)
    currentFrame = 0;
  else if (frames == 0 && decoded)
    return true;
  const int32_t last = frameCount - 1;
  if (currentFrame == last && !loop && !hold) {
    Stop();
    return true;
  }
  currentFrame += frames;
  if (currentFrame > last)
    currentFrame = loop ? 0 : last;
  decoded = ReadFrame(currentFrame, &surface, 0, 0);
  return decoded;
}

void VideoPlayer::Stop() {
  playing = false;
  if (!closed) {
    CancelFrameTimer();
    AviReader::Close();
  }
}

cSurface* VideoPlayer::GetFrameSurface() {
  if (!playing || closed || !surface.surface)
    return nullptr;
  if (!decoded)
    Advance(0);
  return decoded ? &surface : nullptr;
}

void VideoPlayer::Close() {
  if (closed)
    return;
  playing = false;
  CancelFrameTimer();
  AviReader::Close();
  surface.Release();
  decoded = false;
  vfw::AVIFileExit();
  closed = true;
}

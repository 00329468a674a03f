// Playing a video on the game clock.
#include "sound/videoplayer.h"

#include <algorithm>

VideoPlayer gVideoPlayer;

bool VideoFrameSurface::Create(int32_t width, int32_t height) {
  Release();
  if (width <= 0 || height <= 0 || format.bitCount < 8)
    return false;
  mTarget.width = width;
  mTarget.height = height;
  mTarget.pitch = width * static_cast<int32_t>(format.bitCount / 8);
  mTarget.format = format;
  mPixels.assign(static_cast<size_t>(mTarget.pitch) * height, 0);
  mTarget.pixels = mPixels.data();
  return true;
}

void VideoFrameSurface::Release() {
  mPixels.clear();
  mPixels.shrink_to_fit();
  mTarget = FrameTarget{};
}

const FrameTarget* VideoFrameSurface::Lock() { return Exists() ? &mTarget : nullptr; }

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
  if (width != surface.Width() || height != surface.Height()) {
    surface.Release();
    surface.Create(width, height);
  }
  if (!surface.Exists() || !OpenDecompressor(surface.format))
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
  decoded = ReadFrame(currentFrame, surface.Lock(), 0, 0);
  return decoded;
}

void VideoPlayer::Stop() {
  playing = false;
  if (!closed) {
    CancelFrameTimer();
    AviReader::Close();
  }
}

const FrameTarget* VideoPlayer::GetFrameSurface() {
  if (!playing || closed || !surface.Exists())
    return nullptr;
  if (!decoded)
    Advance(0);
  return decoded ? surface.Lock() : nullptr;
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

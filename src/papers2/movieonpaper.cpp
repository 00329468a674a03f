/*
 * Plays a video by the game clock: OpenAVI just notes the settings, the first DrawFrame opens the
 * file through BlitFrame, and later draws step currentFrame and decode it into the movie's own
 * surface before stretching that onto the target. The reader pointer is either ownReader or one
 * lent through UseSharedReader, and DropReader lets go of both kinds. A missing reader is what
 * makes DrawFrame open a named file, so a lost surface and a draw after Close both lead back to
 * BlitFrame.
 */
#include "papers2/movieonpaper.h"

#include "papers2/book.h"
#include "sound/avireader.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/timer.h"

#include <algorithm>
#include <cmath>

cMovieOnPaper::cMovieOnPaper() = default;

cMovieOnPaper::~cMovieOnPaper() { Close(); }

void cMovieOnPaper::OpenAVI(const std::string& name, int32_t width, int32_t height) {
  if (!name.empty() && !FileExists(name)) {
    FatalError(("paper cMovieOnPaper::OpenAVI neexistuje soubor " + name).c_str());
    return;
  }
  fileName = name;
  displayWidth = width;
  displayHeight = height;
  offsetX = offsetY = 0;
  holdAtEnd = 1;
  backwards = 0;
  keepAspect = 0;
  currentFrame = 0;
  // The clock runs from here, not from the first draw: a movie of 25 frames a second prepared at
  // 1000 and first drawn at 1500 steps 12 frames at once.
  nextFrameTime = static_cast<int32_t>(gGameClock.now);
}

bool cMovieOnPaper::Playable() const { return reader && reader->file && reader->frameCount > 0; }

void cMovieOnPaper::DropReader() {
  // The faces movie belongs to the desktop: only the movie's own reader is closed.
  reader = nullptr;
  ownReader.reset();
}

void cMovieOnPaper::BlitFrame() {
  if (reader)
    return;
  ownReader = std::make_unique<AviReader>();
  reader = ownReader.get();
  // A failed open leaves the reader set, so the file is not tried again at each draw; Playable
  // keeps such a reader from being stepped.
  if (!reader->Open(fileName))
    return;
  if (displayWidth == 0)
    displayWidth = reader->width;
  if (displayHeight == 0)
    displayHeight = reader->height;
  if (lastFrame < 0)
    lastFrame = reader->frameCount - 1;
  if (backwards)
    currentFrame = reader->frameCount - 1;
  Create(reader->width, reader->height);
  FillRect(0, nullptr);
  reader->OpenDecompressor(this);
  reader->ReadFrame(currentFrame, this, 0, 0);
  if (keepAspect) {
    // A 320x240 video shown at 320x480 has sx 1 and sy 2, so the width becomes 640 and the offset
    // moves 160 to the left. When the file is opened again the width comes out the same and
    // nothing shifts twice.
    const float sx = static_cast<float>(displayWidth) / static_cast<float>(reader->width);
    const float sy = static_cast<float>(displayHeight) / static_cast<float>(reader->height);
    if (sy > sx) {
      const auto widened = static_cast<int32_t>(static_cast<float>(reader->width) * sy);
      offsetX -= (widened - displayWidth) / 2;
      displayWidth = widened;
    }
  }
}

void cMovieOnPaper::DrawFrame(cSurface* target, int32_t x, int32_t y) {
  if (surface && surface->IsLost() != platform::DD_OK) {
    Release();
    DropReader();
  }
  if (!reader) {
    if (fileName.empty()) {
      platform::DdRect d{x + offsetX, y + offsetY, x + offsetX + displayWidth, y + offsetY + displayHeight};
      if (target)
        target->StretchBlit(&d, this, nullptr);
      return;
    }
    BlitFrame();
  }
  if (Playable() && reader->framesPerSecond != 0) {
    const double period = 1000.0 / reader->framesPerSecond;
    const double now = static_cast<double>(gGameClock.now);
    const int32_t shown = currentFrame;
    // A late draw catches up by skipping: with a period of 40, a last step at 1000 and the clock
    // at 1100, the frame moves two steps, to 1080, and only the second is decoded.
    while (static_cast<double>(nextFrameTime) + period <= now) {
      if (!backwards && currentFrame > lastFrame && holdAtEnd)
        break;
      if (backwards && currentFrame <= firstFrame && holdAtEnd)
        break;
      // At least 1 ms a step: above 1000 frames a second the truncated step would be 0.
      nextFrameTime = std::max(static_cast<int32_t>(std::trunc(nextFrameTime + period)), nextFrameTime + 1);
      if (!backwards) {
        ++currentFrame;
        if (!(currentFrame < lastFrame))
          currentFrame = holdAtEnd ? lastFrame : firstFrame;
      } else {
        --currentFrame;
        if (currentFrame < 0)
          currentFrame = holdAtEnd ? firstFrame : lastFrame;
      }
    }
    if (currentFrame != shown)
      reader->ReadFrame(currentFrame, this, 0, 0);
  }
  if (!target || !target->surface)
    return;
  platform::DdRect d{x + offsetX, y + offsetY, x + offsetX + displayWidth, y + offsetY + displayHeight};
  // A video that did not open has no frame surface: its colour comes from the target then.
  target->FillRect((surface ? this : target)->PaletteColor(4), &d);
  target->StretchBlit(&d, this, nullptr);
}

void cMovieOnPaper::Close() {
  Release();
  DropReader();
}

void cMovieOnPaper::UseSharedReader(AviReader* shared) {
  DropReader();
  if (shared == nullptr) {
    FillRect(0, nullptr);
    return;
  }
  reader = shared;
  // The clip has to be set before the call: a lastFrame of -1 is not replaced by the video's
  // length here, as it is in BlitFrame.
  currentFrame = backwards ? lastFrame : firstFrame;
  nextFrameTime = static_cast<int32_t>(gGameClock.now);
  if (!surface || width != reader->width || height != reader->height) {
    Create(reader->width, reader->height);
    FillRect(0, nullptr);
  }
  reader->OpenDecompressor(this);
  reader->ReadFrame(currentFrame, this, 0, 0);
}

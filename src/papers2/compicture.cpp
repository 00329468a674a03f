/*
 * Draws a cached image, one frame of an image strip, or a blended colour rectangle; a null image
 * selects the rectangle. Draw only paints the current state: the frame and the fill alpha advance
 * in OnMouse, so an animation moves only while mouse steps arrive. Draw goes through DrawWithAlpha
 * at full alpha.
 */
#include "papers2/compicture.h"

#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "platform/video/d3dtypes.h"

namespace {

// The frame steps of pictures run on the process clock.
int32_t ProcessMs() { return static_cast<int32_t>(platform::PreciseMs()); }

} // namespace

void cComPicture::Setup(Image* picture, int32_t atX, int32_t atY, int32_t width, int32_t height,
                        int32_t frameCount, int32_t frameRate) {
  type = kElementPicture;
  image = picture;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
  Width = width;
  Height = height;
  FrameCount = frameCount;
  FrameRate = frameRate;
  Frame = 0;
  // The step clock starts here so that the first frame of an animation gets its full time.
  if (frameCount > 1) {
    LastStepTime = ProcessMs();
    direct = 1;
  }
}

void cComPicture::SetImage(const char* imageName, int32_t atX, int32_t atY, int32_t width, int32_t height,
                           int32_t frameCount, int32_t frameRate) {
  Setup(gBook.LoadImage(imageName), atX, atY, width, height, frameCount, frameRate);
}

// FillAlpha is not reset, so a second call fades on from the alpha reached so far. FrameRate is
// not set either: at its default of 1 the alpha moves by at most 10 a second.
void cComPicture::SetupFill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int32_t atX, int32_t atY,
                            int32_t width, int32_t height) {
  type = kElementPicture;
  image = nullptr;
  FillRed = red;
  FillGreen = green;
  FillBlue = blue;
  FillAlphaTarget = alpha;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
  Width = width;
  Height = height;
  Frame = 0;
}

void cComPicture::OnMouse(int32_t mx, int32_t my) {
  const int32_t now = ProcessMs();
  // A rate of 0 stops all steps and keeps the division valid. The quotient is whole milliseconds:
  // a rate of 30 gives 33, so a step needs at least 34 ms. A late call still makes one step, not
  // several.
  if (FrameRate != 0 && now - LastStepTime > 1000 / FrameRate) {
    if (image) {
      if (++Frame >= FrameCount)
        Frame = 0;
      LastStepTime = now;
      Invalidate();
    } else {
      // Steps of 10 that end exactly on the target: toward 128, an alpha of 120 is only 8 away and
      // goes straight to 128. This also keeps the byte from wrapping around.
      if (FillAlpha < FillAlphaTarget)
        FillAlpha = static_cast<uint8_t>(FillAlphaTarget - FillAlpha < 10 ? FillAlphaTarget : FillAlpha + 10);
      else if (FillAlpha > FillAlphaTarget)
        FillAlpha = static_cast<uint8_t>(FillAlpha - FillAlphaTarget < 10 ? FillAlphaTarget : FillAlpha - 10);
      LastStepTime = now;
    }
  }
  cComBase::OnMouse(mx, my);
}

void cComPicture::Draw(int32_t px, int32_t py) { DrawWithAlpha(px, py, 255); }

bool cComPicture::PaintArea(sElementRect& area) {
  if (!image) {
    area = sElementRect{x, y, x + Width, y + Height};
    return true;
  }
  // As Image::DrawFrame sizes the frame it draws.
  int32_t w = 0, h = 0;
  image->GetSize(w, h);
  const int32_t frameHeight = h / (FrameCount > 0 ? FrameCount : 1);
  const int32_t drawWidth = Width != 0 ? Width : w;
  // A height counts only together with a width. For a 64x256 strip of 4 frames, no size gives
  // 64x64, and width 32 with height 0 gives 32x64.
  const int32_t drawHeight = Width != 0 && Height != 0 ? Height : frameHeight;
  area = sElementRect{x, y, x + drawWidth, y + drawHeight};
  return true;
}

void cComPicture::DrawWithAlpha(int32_t px, int32_t py, uint8_t alpha) {
  // The minimap's picture is the minimap itself, drawn on black.
  if (image && image->surface != nullptr && image->surface == &gWorld.littleMap.surface) {
    const platform::DdRect area{px, py, px + Width, py + Height};
    gDisplay.BackBuffer.FillRect(0, &area);
    gWorld.littleMap.Refresh(px, py);
    return;
  }
  if (image) {
    cComBase::Draw(px, py);
    image->DrawFrame(px, py, Width, Height, Frame, FrameCount, alpha);
    int32_t w = 0, h = 0;
    image->GetSize(w, h);
    rect = sElementRect{x, y, x + w, y + h};
    return;
  }
  // Set before the target is tested, so the rectangle stays current even when nothing can be
  // drawn.
  rect = sElementRect{x, y, x + Width, y + Height};
  RenderTarget* target = gBook.renderTarget;
  if (!target)
    return;
  // Dithering is off for the fill only. It is switched on again below whatever it was before, and
  // no return may come in between.
  target->SetRenderStateCached(platform::D3DRS_DITHERENABLE, 0);
  // The rectangle uses its own fading alpha; the alpha passed in reaches images only.
  if (FillAlpha != 0) {
    const platform::DdRect area{px, py, px + Width, py + Height};
    target->FillRectBlended(FillRed, FillGreen, FillBlue, &area, FillAlpha);
  }
  target->SetRenderStateCached(platform::D3DRS_DITHERENABLE, 1);
}

cComPicture* cPaper::AddPicture(const char* imageName, int32_t atX, int32_t atY, int32_t width,
                                int32_t height, int32_t frameCount, int32_t frameRate) {
  auto* picture = new cComPicture;
  picture->SetImage(imageName, atX, atY, width, height, frameCount, frameRate);
  AddElement(picture);
  return picture;
}

// Finishing and showing frames: the hint and the animated mouse cursor drawn into the back
// buffer, the flip (full screen) or the blit into the window's client area, the cursor moved on
// the visible screen between frames, the gamma ramp, and the release of the display's device
// resources before a re-creation or at exit.
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "platform/clock.h"
#include "platform/video/clientorigin.h"
#include "utils/appservices.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Present draws hint and cursor into the back buffer, puts that on the primary surface and hands
// the result to the Screen presenter. Between frames UpdateCursor moves the cursor directly on the
// primary: it puts back the saved background, saves the new area and draws again. The two share
// the cursor position, the saved picture, its rectangle in primary coordinates and the flag that
// says whether it is valid. ReleaseResources takes the device objects down in dependency order.
const char kDisplaySource[] = "directx\\display";

DisplayServices gServices;

bool CursorHidden() {
  // Without the hook the state counts as 0 and the cursor is shown.
  const int32_t state = gServices.cinematicState ? gServices.cinematicState() : 0;
  return state == 2 || state == 4;
}

// The 100 x 100 area around (x, y), moved inside the bounds without changing its size: left,
// then top, then right, then bottom.
DdRect SaveRect(int32_t x, int32_t y, const DdRect& bounds) {
  // For (10, 300) in 640 x 480 the square starts as -40 to 60 across and is moved to 0 to 100; its
  // height range, 250 to 350, already fits.
  DdRect r{x - 50, y - 50, x + 50, y + 50};
  if (r.left < bounds.left) {
    r.right += bounds.left - r.left;
    r.left = bounds.left;
  }
  if (r.top < bounds.top) {
    r.bottom += bounds.top - r.top;
    r.top = bounds.top;
  }
  if (r.right > bounds.right) {
    r.left += bounds.right - r.right;
    r.right = bounds.right;
  }
  if (r.bottom > bounds.bottom) {
    r.top += bounds.bottom - r.bottom;
    r.bottom = bounds.bottom;
  }
  return r;
}

bool IsEmpty(const DdRect& r) { return r.left >= r.right || r.top >= r.bottom; }

void MousePosition(void* window, int32_t* x, int32_t* y) {
  CursorPositionOnScreen(x, y);
  ScreenToClient(window, x, y);
}

// Steps the animation until the current frame is due, catching a late frame up one step at a
// time, and switches to the next cursor when the switch frame comes.
void AnimateCursor(cDisplay& d) {
  // A cursor with one frame never enters the loop, so it never reaches the switch below either.
  // The condition is read again each round because the cursor may have been replaced.
  while (d.Cursor->frameCount > 1) {
    const auto now = static_cast<int32_t>(PreciseMs());
    // The sum is unsigned so that it may wrap. The test is strict: a frame begun at 1000 with a
    // delay of 50 ends at 1051, not at 1050.
    if (!(static_cast<int32_t>(static_cast<uint32_t>(d.CursorFrameTime) +
                               static_cast<uint32_t>(d.Cursor->frameDelay)) < now))
      break;
    d.CursorFrame = static_cast<int8_t>(d.CursorFrame + 1);
    // Ping-pong cursors come back through negative numbers, which FrameIndex makes positive. Four
    // frames run 0, 1, 2, 3, -2, -1, 0 and show 0, 1, 2, 3, 2, 1, 0.
    if (d.CursorFrame >= d.Cursor->frameCount)
      d.CursorFrame = d.Cursor->pingPong ? static_cast<int8_t>(2 - d.Cursor->frameCount) : 0;
    d.CursorFrameTime = static_cast<int32_t>(static_cast<uint32_t>(d.CursorFrameTime) +
                                             static_cast<uint32_t>(d.Cursor->frameDelay));
    // Compares the signed number, so frame 2 on the way out matches a switch frame of 2 but -2 on
    // the way back does not.
    if (d.CursorFrame == d.CursorSwitchFrame && d.NextCursor != nullptr) {
      d.Cursor = d.NextCursor;
      d.CursorFrame = 0;
      d.NextCursor = nullptr;
    }
  }
}

int8_t FrameIndex(int8_t frame) { return static_cast<int8_t>(frame < 0 ? -frame : frame); }

} // namespace

void SetDisplayServices(const DisplayServices& services) { gServices = services; }

const DisplayServices& GetDisplayServices() { return gServices; }

void cDisplay::Present() {
  if (Cursor != nullptr && !CursorHidden()) {
    AnimateCursor(*this);
    Cursor->GetFrameRect(FrameIndex(CursorFrame), &Cursor->clip);
    BackBuffer.BeginScene();
    // The hint is drawn before the background is saved, so restoring that background later does
    // not erase it.
    if (ActiveHint != nullptr && gServices.drawHint)
      gServices.drawHint(ActiveHint, static_cast<int32_t>(gMouseX), static_cast<int32_t>(gMouseY));
    int32_t x = 0, y = 0;
    MousePosition(gMainWindow, &x, &y);
    CursorX = x;
    CursorY = y;
    const DdRect r = SaveRect(x, y, DdRect{0, 0, BackBuffer.width, BackBuffer.height});
    CursorSaved = false;
    if (!IsEmpty(r)) {
      // Must come before the cursor is drawn, or UpdateCursor would restore a picture with the
      // cursor in it.
      CursorBackground.Blit(0, 0, &BackBuffer, &r);
      // The back buffer starts at (0, 0), but the restore goes to the primary, so the rectangle is
      // shifted by the clip origin: left 30 with a clip at 200 becomes 230.
      CursorSavedRect = DdRect{r.left + Primary.clip.left, r.top + Primary.clip.top,
                               r.right + Primary.clip.left, r.bottom + Primary.clip.top};
      CursorSaved = true;
    }
    if (Cursor->surface)
      BackBuffer.Blit(x - Cursor->hotSpotX, y - Cursor->hotSpotY, Cursor, nullptr);
    BackBuffer.EndScene();
  }
  ++FrameCounter;
  if (!Primary.surface) {
    // Never created, or released: nothing to show.
    CrashSave();
    return;
  }
  HRESULT hr;
  if (FullScreen) {
    hr = Primary.surface->Flip(nullptr, 0);
  } else {
    // A missing back buffer becomes an error code and takes the same logging path as a failed
    // blit.
    hr = BackBuffer.surface
             ? Primary.surface->Blt(&Primary.clip, BackBuffer.surface.get(), nullptr, DDBLT_WAIT, nullptr)
             : DDERR_INVALIDOBJECT;
  }
  if (LogDxError(hr, kDisplaySource, __LINE__) != DD_OK)
    return;
  if (!Screen)
    Screen = std::make_unique<NullPresenter>();
  Screen->Show(*Primary.surface, Primary.clip, FullScreen);
}

void cDisplay::UpdateCursor() {
  // Sound is updated first, ahead of the cursor's early returns.
  if (gServices.soundOn && gServices.soundOn() && gServices.updateSound)
    gServices.updateSound();
  if (!IndependentCursorEnabled || DeviceCaps.FlipIndependentCursor == kConfigNo || Cursor == nullptr ||
      CursorHidden() || !Cursor->surface) {
    // Marks the saved picture as stale, so a later call does not paint it over newer content.
    CursorSaved = false;
    return;
  }
  int32_t x = 0, y = 0;
  MousePosition(gMainWindow, &x, &y);
  const uint32_t now = PreciseMs();
  // After a move at 1000, calls up to 1010 are ignored. If the clock has wrapped below the stored
  // time, the first comparison fails and the move goes ahead.
  if (CursorMoveTime <= now && now <= CursorMoveTime + 10)
    return;
  if (x == CursorX && y == CursorY)
    return;
  CursorMoveTime = now;
  // The old area is restored before the new one is saved; where they overlap, the old cursor would
  // otherwise be saved as background.
  if (CursorX != -9999 && CursorSaved)
    Primary.Blit(CursorSavedRect.left, CursorSavedRect.top, &CursorBackground, nullptr);
  CursorX = x;
  CursorY = y;
  const DdRect& screen = Primary.clip;
  // Already in primary coordinates, so unlike in Present the rectangle is stored without a shift.
  const DdRect r = SaveRect(screen.left + x, screen.top + y, screen);
  CursorSaved = false;
  if (!IsEmpty(r)) {
    CursorBackground.Blit(0, 0, &Primary, &r);
    CursorSavedRect = r;
    CursorSaved = true;
  }
  DdRect frame;
  Cursor->GetFrameRect(FrameIndex(CursorFrame), &frame);
  Primary.Blit(screen.left + x - Cursor->hotSpotX, screen.top + y - Cursor->hotSpotY, Cursor, &frame);
  if (Primary.surface && Screen)
    Screen->Show(*Primary.surface, Primary.clip, FullScreen);
}

void cDisplay::SetGammaRamp(int32_t redBlack, int32_t redWhite, int32_t greenBlack, int32_t greenWhite,
                            int32_t blueBlack, int32_t blueWhite) {
  if (GammaControl == nullptr)
    return;
  const int32_t levels[6] = {redBlack, redWhite, greenBlack, greenWhite, blueBlack, blueWhite};
  std::copy(levels, levels + 6, GammaLevels);
  DdGammaRamp ramp;
  uint16_t* channels[3] = {ramp.red, ramp.green, ramp.blue};
  for (int c = 0; c < 3; ++c) {
    const auto black = static_cast<float>(levels[2 * c]);
    const float slope = static_cast<float>(levels[2 * c + 1] - levels[2 * c]) / 255.0f;
    for (int i = 0; i < 256; ++i) {
      // Levels 0 and 255 give slope 1, so entry 128 becomes 128 * 257 = 32896 and entry 255
      // becomes 65535. The clamp keeps steeper ramps within 16 bits.
      const float v = std::clamp(static_cast<float>(i) * slope + black, 0.0f, 255.0f);
      // The first form drops the fraction before multiplying: 100.5 gives 25700 there and 25828 in
      // the other.
      channels[c][i] = GammaBuggy ? static_cast<uint16_t>(static_cast<int32_t>(v) * 257)
                                  : static_cast<uint16_t>(static_cast<double>(v) * 257.0);
    }
  }
  GammaControl->SetGammaRamp(0, ramp);
}

void cDisplay::ReleaseResources() {
  // Pools, textures and the 3D object go before the surfaces, and DirectDraw goes last because the
  // cooperative level is still reset through it.
  ReleaseSurfacePools();
  ReleaseTextures();
  D3D.reset();
  CursorBackground.Release();
  BackBuffer.Release();
  Primary.Release();
  if (DirectDraw)
    DirectDraw->SetCooperativeLevel(gMainWindow, DDSCL_NORMAL);
  // With the pointer cleared, SetGammaRamp does nothing until a new control is set.
  GammaControl = nullptr;
  DirectDraw.reset();
}

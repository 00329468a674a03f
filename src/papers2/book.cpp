/*
 * Keeps the open papers in one linked list whose order is the stacking order, the last being
 * topmost, and runs their input, rendering and display. Each frame Input passes the mouse and keys
 * to the papers from the top down, scrolls, raises and closes them, then has UpdateDirty render
 * the changed ones. That rendering uses the back buffer as scratch space, so Draw has to come
 * after it to put the finished papers on the screen. Init must run before the shared images are
 * used, and Clear gives everything back at shutdown.
 */
#include "papers2/book.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/rendertarget.h"
#include "Kelmarod/game.h"
#include "papers2/comscrollbar.h"
#include "papers2/interface/desktop.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/loadingpaper.h"
#include "papers2/paper.h"
#include "scripting/nativevariable.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <algorithm>
#include <vector>

Book gBook;
uint8_t gChatTyping = 0;

namespace {

// Strictly inside: the edges themselves are outside.
bool StrictlyInside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x > left && x < right && y > top && y < bottom;
}

bool AnyPausingPaper(const cPaper* first) {
  for (const cPaper* p = first; p; p = p->next)
    if (p->flags & kPaperPausing)
      return true;
  return false;
}

} // namespace

// Tries levels 1 to 255, equal in the first and third channel, until one survives conversion to
// the back buffer's format as something other than 0. Input treats a composite pixel of this value
// as a hole in the paper. The result is 0 if no level survives.
uint32_t GetSmallestPixelValue() {
  const int32_t format = gDisplay.BackBuffer.pixelFormat;
  for (uint32_t i = 1; i < 256; ++i)
    if (uint32_t pixel = rGBToColor(format, i, 0, i, 255); pixel != 0)
      return pixel;
  return 0;
}

void SetPausingTimers(bool pause) {
  // The game step, mouse-edge scrolling and arrow-key scrolling timers.
  for (int index : {0, 2, 3}) {
    GameTimer* timer = gGame.ClockTimers[index];
    if (!timer)
      continue;
    if (pause)
      timer->Pause(0);
    else
      timer->Resume(0);
  }
}

void Book::Init(RenderTarget* target) {
  renderTarget = target;
  facesMovie.Open("pictures/ksichtis.avi");
  thermometerImage = LoadImage("script/image/teplomerS.dds");
  scrollBarImage = LoadImage("script/image/ScrollBar.dds");
  hintFrameImage = LoadImage("pictures/hint2.dds");
  hintNameFrameImage = LoadImage("pictures/hint2name.dds");
  iconHoverImage = LoadImage("script/image/ico_over.dds");
  iconNormalImage = LoadImage("script/image/ico_out.dds");
  iconPressedImage = LoadImage("script/image/ico_press.dds");
  // The button effects draw into it with alpha: the 4-4-4-4 tile format.
  workTile.Create(128, 128, kPixelFormatA4R4G4B4, false);
}

cPaper* Book::NewPaper() {
  // Added at the end of the list, so a new paper lies above the others. Walking the links rather
  // than the papers lets an empty list work without a special case.
  auto* paper = new cPaper;
  cPaper** link = &firstPaper;
  while (*link)
    link = &(*link)->next;
  *link = paper;
  return paper;
}

void Book::FreePaper(cPaper* paper) {
  cPaper** link = &firstPaper;
  while (*link && *link != paper)
    link = &(*link)->next;
  // Read now because the paper is deleted before the function ends, while the timers depend on it.
  const bool pausing = paper->flags & kPaperPausing;
  ForgetLoadingPaper(paper);
  paper->ReleaseMovers();
  // A paper that is not in the list has its movers released but is not deleted.
  if (!*link)
    return;
  *link = paper->next;
  paper->next = nullptr;
  // Tested after unlinking, so the closing paper does not count itself. With two pausing papers
  // open, closing the first leaves the timers paused and closing the second resumes them.
  if (pausing && !AnyPausingPaper(firstPaper))
    SetPausingTimers(false);
  delete paper;
}

void Book::Clear() {
  while (cPaper* paper = firstPaper) {
    // The head moves on before the delete, so the list never holds a destroyed paper. Unlike
    // FreePaper, this does not resume the timers.
    firstPaper = paper->next;
    // No exit handler runs at shutdown.
    paper->exitHandler = nullptr;
    ForgetLoadingPaper(paper);
    paper->ReleaseMovers();
    delete paper;
  }
  ClearImages();
  thermometerImage = scrollBarImage = hintFrameImage = hintNameFrameImage = nullptr;
  iconHoverImage = iconNormalImage = iconPressedImage = nullptr;
  facesMovie.Close();
  workTile.Release();
}

bool Book::Input() {
  if (gGame.Overlay.CommandMode == 4)
    return false;
  if (gDarkening < 0.0001f)
    return false;
  // Recomputed each frame by the passes below. The early returns above leave last frame's values
  // in place.
  mouseOverGui = 0;
  buttonUnderMouse = 0;
  hoveredElement = nullptr;

  // The papers of this frame: elements may close papers or open new ones while they run.
  std::vector<cPaper*> papers;
  for (cPaper* p = firstPaper; p; p = p->next)
    papers.push_back(p);
  const int n = static_cast<int>(papers.size());

  // This pass reaches every paper, topmost first. The second one below stops after the paper
  // chosen for raising, so those beneath it get no second call.
  for (int i = n - 1; i >= 0; --i)
    papers[i]->Input(1, 0);

  const int32_t mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  const bool anyInput = gMouseButtons != 0 || gLastChar != 0;
  int selected = -1;
  for (int i = n - 1; i >= 0 && selected < 0; --i) {
    cPaper* p = papers[i];
    p->Input(0, 1);
    // A paper without a display size is never under the mouse.
    const bool sized = p->displayWidth > 0 && p->displayHeight > 0;
    int32_t lx = 0, ly = 0;
    if (sized) {
      // Converts screen to layout coordinates, multiplying first to keep precision. For a paper at
      // x 100 shown 200 wide with a native width of 400, the mouse at 150 gives 50 * 400 / 200 =
      // 100. The size test above also keeps the divisor from being 0.
      lx = (mx - p->x) * p->NativeWidth() / p->displayWidth;
      ly = (my - p->y) * p->NativeHeight() / p->displayHeight;
    }
    const bool inClient =
        sized && StrictlyInside(lx, ly, p->client.left, p->client.top, p->client.right, p->client.bottom);
    // A button found by the papers' input counts as over the interface without a look at the
    // pixels.
    if (buttonUnderMouse) {
      mouseOverGui = 1;
    } else if (!mouseOverGui && inClient && p->composite.surface) {
      platform::SurfaceLock lock;
      if (p->composite.Lock(&lock, nullptr) == platform::DD_OK) {
        const uint32_t pixel = p->composite.GetPixelLocked(lx, ly);
        p->composite.Unlock();
        // Holes let the mouse through to what lies below. If the lock fails, the paper counts as
        // not hit.
        if (pixel != GetSmallestPixelValue())
          mouseOverGui = 1;
      }
    }
    const bool onScreenRect =
        sized && StrictlyInside(mx, my, p->x, p->y, p->x + p->displayWidth, p->y + p->displayHeight);
    // A paper without a display size is always outside, so with this flag any button or character
    // closes it.
    if (!onScreenRect && (p->flags & kPaperCloseOnOutside) && anyInput)
      p->closeRequest = 1;
    if ((p->flags & kPaperCloseOnInput) && anyInput)
      p->closeRequest = 1;
    // The left button must be the only bit set: together with the right button nothing is
    // selected. Papers of the bottom layer are never raised.
    if (inClient && gMouseButtons == platform::MK_LBUTTON && !(p->flags & kPaperBottomLayer))
      selected = i;
  }

  // The wheel scrolls the topmost paper, three steps a notch; a wheel that moves nothing keeps
  // its delta for the game view.
  const int32_t wheel = static_cast<int16_t>(gMouseWheel);
  if (n > 0 && papers[n - 1]->scrollBar && wheel != 0) {
    cPaper* top = papers[n - 1];
    cComScrollBar* bar = top->scrollBar;
    const int32_t old = top->scrollPosition;
    // A notch of 120 gives 3 steps: from position 10 to 7, or from 1 to the minimum if that is 0.
    // Deltas under 40 round to no step. The inner max keeps the range valid when Maximum is below
    // Minimum, which std::clamp does not allow.
    const int32_t now = std::clamp(old - wheel / 40, bar->Minimum, std::max(bar->Minimum, bar->Maximum));
    if (now != old) {
      top->scrollPosition = now;
      bar->Value = now;
      bar->dirty = 1;
      top->ScrollContent(old, now);
      gMouseWheel = 0;
    }
  }

  if (selected >= 0 && selected != n - 1 && !(papers[n - 1]->flags & kPaperTopLayer)) {
    cPaper* raised = papers[selected];
    cPaper** link = &firstPaper;
    while (*link && *link != raised)
      link = &(*link)->next;
    // The list is searched afresh because it may have changed since the snapshot was taken. Moving
    // the paper to the end makes it topmost.
    if (*link) {
      *link = raised->next;
      raised->next = nullptr;
      cPaper** end = &firstPaper;
      while (*end)
        end = &(*end)->next;
      *end = raised;
    }
  }

  if (!(gMouseButtons & (platform::MK_LBUTTON | platform::MK_RBUTTON)))
    pressedElement = nullptr;

  if (gDesktop->currentPanel && gDesktop->currentPanel->rebuild)
    gDesktop->currentPanel->Update();

  for (cPaper* p = firstPaper; p;) {
    // Read before FreePaper, which deletes p. Closing comes after the last use of the snapshot's
    // pointers and before UpdateDirty, so closed papers are not rendered once more.
    cPaper* next = p->next;
    if (p->closeRequest)
      FreePaper(p);
    p = next;
  }
  UpdateDirty();
  TrackHint();
  return mouseOverGui;
}

void Book::BeginDraw() {
  if (!renderTarget)
    return;
  if (platform::D3dDevice* device = renderTarget->device.get()) {
    device->SetTransform(platform::D3DTS_WORLD, renderTarget->worldMatrix);
    device->SetTransform(platform::D3DTS_VIEW, renderTarget->viewMatrix);
    device->SetTransform(platform::D3DTS_PROJECTION, renderTarget->projectionMatrix);
    platform::D3dViewport7 viewport;
    viewport.width = static_cast<uint32_t>(renderTarget->width);
    viewport.height = static_cast<uint32_t>(renderTarget->height);
    viewport.minZ = viewport.maxZ = 0.0f;
    device->SetViewport(viewport);
  }
  LogDxError(renderTarget->BeginScene(), "papers2\\Book", __LINE__);
}

void Book::EndDraw() {
  if (renderTarget)
    LogDxError(renderTarget->EndScene(), "papers2\\Book", __LINE__);
}

void Book::UpdateDirty() {
  bool any = false;
  std::vector<platform::DdRect> used;
  for (cPaper* p = firstPaper; p; p = p->next) {
    if (!p->dirty)
      continue;
    // The scene is opened at the first dirty paper only, so a frame without changes opens none.
    if (!any)
      BeginDraw();
    any = true;
    // Layout comes first because the drawing and the size read below depend on it.
    if (p->layoutPending)
      p->Layout();
    // Renders at the corner of the canvas with a last argument of 0; Book::Draw passes the paper's
    // position and 1 to show the result.
    p->Draw(0, 0, 0);
    // A paper rendered whole used the canvas from the corner over its layout size (and its
    // shown size, should that be larger).
    if (p->canvasWhole)
      used.push_back(platform::DdRect{0, 0, std::max(p->NativeWidth(), p->displayWidth),
                                      std::max(p->NativeHeight(), p->displayHeight)});
    else
      used.insert(used.end(), p->canvasParts.begin(), p->canvasParts.end());
    p->layoutPending = 0;
    p->dirty = 0;
  }
  if (any && renderTarget) {
    // The back buffer was the scratch canvas, as far as the renders used it; every pass that
    // shows the screen draws it anew before the papers are composited on it.
    for (const platform::DdRect& r : used)
      renderTarget->FillRect(0, &r);
    EndDraw();
  }
}

void Book::Draw() {
  BeginDraw();
  // Three passes keep the layers apart whatever the list order: bottom, ordinary, top. Within a
  // pass, later papers cover earlier ones.
  for (cPaper* p = firstPaper; p; p = p->next)
    if (p->flags & kPaperBottomLayer)
      p->Draw(p->x, p->y, 1);
  for (cPaper* p = firstPaper; p; p = p->next)
    if (!(p->flags & (kPaperBottomLayer | kPaperTopLayer)))
      p->Draw(p->x, p->y, 1);
  for (cPaper* p = firstPaper; p; p = p->next)
    if (p->flags & kPaperTopLayer)
      p->Draw(p->x, p->y, 1);
  // The fade overlay over a loaded map whose drawing is not held back by a load or a save.
  if (gGame.MapReady && gStateBusy == 0 && renderTarget && gDarkening < 1.0f) {
    platform::DdRect all{0, 0, renderTarget->width, renderTarget->height};
    // The darker the scene, the more opaque the overlay: gDarkening 0.25 gives 191.25, cut to 191,
    // and 0 gives 255. It is drawn last and so covers the papers too.
    const float alpha = (1.0f - gDarkening) * 255.0f;
    renderTarget->FillRectBlended(0, 0, 0, &all, static_cast<uint8_t>(alpha));
  }
  EndDraw();
}

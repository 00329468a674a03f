/*
 * Runs the buttons of a paper: a state of 0 (normal), 1 (mouse over) or 2 (pressed) selects which
 * of three child lists is drawn and gets the mouse. HandleMouse derives the next state from the
 * cursor, the mouse buttons and the typed character, and runs the handlers on a change; Draw
 * paints the children and then greys, shades or tints the part that Progress leaves covered.
 * Buttons share the mouse capture in gBook.pressedElement, so one that did not take the press
 * cannot react to it. The grey look also shares the book's work tile and the target's conversion
 * mode, which its first use settles for later ones.
 */
#include "papers2/combutton.h"

#include "Kelmarod/game.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/combar.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/video/d3dtypes.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"
#include "utils/utils.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr const char* kSource = "papers2\\comButton";
constexpr uint32_t kLeft = MK_LBUTTON;
constexpr uint32_t kRight = MK_RBUTTON;

int32_t GameMs() { return static_cast<int32_t>(gGameClock.now); }

void Run(const cRefPtr<ScriptEncapsulatedExpression>& handler) {
  if (handler) {
    // The extra reference keeps the expression alive while it runs, even if the script replaces or
    // clears the handler field it came from.
    cRefPtr<ScriptEncapsulatedExpression> held = handler;
    held->Execute();
  }
}

int32_t Upper(int32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A screen point in the render target's centred coordinates at the sprite distance.
void Place(const RenderTarget& t, int32_t px, int32_t py, float& x, float& y) {
  // On a target 800 wide, px 0 gives -0.5, px 400 gives 0 and px 800 gives 0.5 times the sprite
  // distance.
  x = (static_cast<float>(px) / static_cast<float>(t.width) - 0.5f) * t.spriteDistance;
  y = (static_cast<float>(py) / static_cast<float>(t.height) - 0.5f) * t.spriteDistance;
}

struct ColorVertex { // position and diffuse
  float x, y, z;
  uint32_t diffuse;
};
struct GreyVertex { // position, diffuse, specular and one texture coordinate
  float x, y, z;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
// Direct3D reads the vertices as raw memory in a fixed order: position, diffuse, specular, texture
// coordinates. The structs above must keep that order and have no extra fields, or the flags no
// longer describe them.
constexpr uint32_t kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr uint32_t kGreyFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The strip of a sector: each outline point, with the centre between every two of them, so that
// every second triangle is the fan triangle (point, centre, next point) and the others have no
// area.
template <typename Vertex, typename Fill>
int32_t SectorStrip(const SectorOutline& outline, int32_t cx, int32_t cy, Vertex* out, Fill fill) {
  // Outline points A, B, C become A, centre, B, centre, C, which is 2 * count - 1 vertices. An
  // outline has at most 9 points, so the 18 vertices the callers reserve are enough.
  int32_t n = 0;
  for (int32_t i = 0; i < outline.count; ++i) {
    if (i > 0)
      fill(out[n++], cx, cy);
    fill(out[n++], outline.x[i], outline.y[i]);
  }
  return n;
}

// Copies the screen's pixels of the area (cut to the tile and the screen) into the tile at
// (0, 0), converted to the tile's format.
void CopyScreenToTile(RenderTarget& screen, cTextureTile& tile, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) {
  if (!tile.surface)
    return;
  DdSurface& texture = *tile.surface;
  // Only the source is cut; the place in the tile still counts from left and top. With left at -10
  // the copy starts at screen column 0 and writes tile column 10, so the texture coordinates
  // computed from left stay right.
  const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int32_t x1 = std::min({right, screen.width, left + texture.Width()});
  const int32_t y1 = std::min({bottom, screen.height, top + texture.Height()});
  if (x0 >= x1 || y0 >= y1)
    return;
  SurfaceLock from;
  if (screen.Lock(&from, nullptr) != DD_OK)
    return;
  SurfaceLock to;
  // Both surfaces stay locked during the copy, so a failure here has to give back the screen's
  // lock before leaving.
  if (texture.Lock(nullptr, to, 0) != DD_OK) {
    screen.Unlock();
    return;
  }
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t r = 0, g = 0, b = 0, a = 0;
      screen.ColorToRGB(GetPixel(from, x, y), &r, &g, &b, &a);
      PutPixel(to, x - left, y - top, rGBToColor(tile.format, r, g, b, 255));
    }
  texture.Unlock(nullptr);
  screen.Unlock();
}

// The stage-0 texture addressing the target's drawing asked for last (the device's wrapping when
// none did).
uint32_t WantedAddressing(const RenderTarget& t, uint32_t state) {
  return t.stageStateTouched[0][state] ? t.stageWanted[0][state] : static_cast<uint32_t>(D3DTADDRESS_WRAP);
}

// The area of the button's own rectangle on the screen, with its centre and half sizes.
struct SectorFrame {
  // Halving drops the odd pixel: a rectangle from 10 to 75 has centre 42 and half width 32, so the
  // sector spans 10 to 74.
  int32_t cx, cy, hw, hh;
  explicit SectorFrame(const sElementRect& a)
      : cx((a.left + a.right) / 2), cy((a.top + a.bottom) / 2), hw(a.Width() / 2), hh(a.Height() / 2) {}
};

} // namespace

// Returns the outline of the part still covered: everything at progress 0, nothing at 255. The
// walk starts at the top centre and goes anticlockwise over eight half edges worth 32 steps each,
// so rising progress uncovers the button clockwise from the top. For a 64 x 64 button at (0, 0)
// progress 191 leaves r = 64, two whole half edges, and the outline (32, 0), (0, 0), (0, 32): the
// top left quarter.
SectorOutline CoveredSector(const sElementRect& rect, int32_t progress) {
  const SectorFrame f(rect);
  const int32_t r = 255 - std::clamp(progress, 0, 255);
  // Start, direction and half edge of the eight triangles.
  struct Edge {
    int32_t x, y, dx, dy, half;
  };
  // Each entry must start where the one before it ends, because a fully walked half edge takes its
  // end point from the next entry.
  const Edge edges[8] = {
      {f.cx, f.cy - f.hh, -1, 0, f.hw},        {f.cx - f.hw, f.cy - f.hh, 0, 1, f.hh},
      {f.cx - f.hw, f.cy, 0, 1, f.hh},         {f.cx - f.hw, f.cy + f.hh, 1, 0, f.hw},
      {f.cx, f.cy + f.hh, 1, 0, f.hw},         {f.cx + f.hw, f.cy + f.hh, 0, -1, f.hh},
      {f.cx + f.hw, f.cy, 0, -1, f.hh},        {f.cx + f.hw, f.cy - f.hh, -1, 0, f.hw},
  };
  int32_t xs[10], ys[10], n = 0;
  xs[n] = f.cx;
  ys[n++] = f.cy - f.hh;
  for (int32_t k = 0; k < 8 && r > 32 * k; ++k) {
    const Edge& e = edges[k];
    if (k == 7) {
      // The last triangle ends at the top centre with r = 255: its step is 31, not 32.
      xs[n] = f.cx + (255 - r) * f.hw / 31;
      ys[n++] = e.y;
    } else if (r >= 32 * k + 32) {
      const Edge& end = edges[k + 1];
      xs[n] = end.x;
      ys[n++] = end.y;
    } else {
      // Part of a half edge: with half 32, progress 239 gives r = 16 and d = 16, so the outline
      // ends 16 pixels left of the top centre.
      const int32_t d = (r - 32 * k) * e.half / 32;
      xs[n] = e.x + e.dx * d;
      ys[n++] = e.y + e.dy * d;
    }
  }
  SectorOutline out;
  // At progress 255 no half edge is walked, and the empty outline tells the callers to draw
  // nothing.
  if (n < 2)
    return out;
  // Points on a straight line between their neighbours (edge middles, repeated points) add
  // only triangles without area.
  for (int32_t i = 0; i < n; ++i) {
    // The first and last points are kept in any case, as they bound the sector. A fully covered
    // button loses its left, bottom and right middles, which leaves 6 of 9 points.
    if (out.count >= 1 && i + 1 < n) {
      const int32_t ax = out.x[out.count - 1], ay = out.y[out.count - 1];
      const int64_t cross = int64_t{xs[i] - ax} * (ys[i + 1] - ay) - int64_t{ys[i] - ay} * (xs[i + 1] - ax);
      if (cross == 0)
        continue;
    }
    out.x[out.count] = xs[i];
    out.y[out.count++] = ys[i];
  }
  // A rectangle without size collapses to one repeated point, which counts as no outline.
  if (out.count == 2 && out.x[0] == out.x[1] && out.y[0] == out.y[1])
    out.count = 0;
  return out;
}

void cComButton::Setup(int32_t width, int32_t height, int32_t atX, int32_t atY, uint32_t flags,
                       ScriptEncapsulatedExpression* click, ScriptEncapsulatedExpression* over,
                       ScriptEncapsulatedExpression* out, ScriptEncapsulatedExpression* rightClick) {
  type = kElementButton;
  ClickHandler = click;
  OverHandler = over;
  OutHandler = out;
  RightClickHandler = rightClick;
  Flags = flags;
  // The lists are emptied without deleting what they hold, so Setup has to come before any child
  // is added.
  NormalChildren.clear();
  OverChildren.clear();
  PressedChildren.clear();
  State = 0;
  // 255 means fully uncovered, so a new button is drawn without the sector looks and takes the
  // mouse at once.
  Progress = 255;
  Active = 1;
  UserData = nullptr;
  HotKeys[0] = HotKeys[1] = 0;
  // A position of (0, 0) leaves the coordinates alone, since 0 means not yet placed to the group
  // layout.
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
  Width = width;
  Height = height;
  rect = sElementRect{x, y, x + width, y + height};
}

std::vector<cComBase*>* cComButton::ChildList(int32_t state) {
  switch (state) {
  case 0:
    return &NormalChildren;
  case 1:
    return &OverChildren;
  case 2:
    return &PressedChildren;
  default:
    return nullptr;
  }
}

// The child copies the button's paper and group at this moment, so the button should be on its
// paper first. The parent link lets the child's Invalidate reach the button and the paper. List
// order is drawing order, and one element may stand in several lists.
void cComButton::AddChild(int32_t state, cComBase* element) {
  element->paper = paper;
  element->groupId = groupId;
  if (std::vector<cComBase*>* list = ChildList(state))
    list->push_back(element);
  element->parent = this;
}

cComText* cComButton::AddTextChild(int32_t state, const char* text, bool centre, int32_t colour, cFont* font,
                                   int32_t atX, int32_t atY) {
  auto* child = new cComText;
  AddChild(state, child);
  child->SetText(text ? text : "", false, colour, font, atX, atY);
  // Centring needs the size that SetText has just measured: a text 40 wide on a button 100 wide
  // goes to x = 30. It replaces the position passed in.
  if (centre) {
    child->x = (Width - child->rect.Width()) / 2;
    child->y = (Height - child->rect.Height()) / 2;
  }
  return child;
}

cComPicture* cComButton::AddPictureChild(int32_t state, Image* picture, int32_t atX, int32_t atY, int32_t width,
                                         int32_t height, int32_t frameCount, int32_t frameRate,
                                         int32_t startFrame) {
  auto* child = new cComPicture;
  AddChild(state, child);
  child->Setup(picture, atX, atY, width, height, frameCount, frameRate);
  child->Frame = startFrame;
  return child;
}

cComPicture* cComButton::AddPictureChildByName(int32_t state, const char* imageName, int32_t atX, int32_t atY,
                                               int32_t width, int32_t height, int32_t frameCount,
                                               int32_t frameRate, int32_t startFrame) {
  auto* child = new cComPicture;
  AddChild(state, child);
  child->SetImage(imageName, atX, atY, width, height, frameCount, frameRate);
  child->Frame = startFrame;
  return child;
}

cComMovie* cComButton::AddMovieChild(int32_t state, const char* fileName, uint32_t word, int32_t atX,
                                     int32_t atY, int32_t width, int32_t height) {
  auto* child = new cComMovie;
  AddChild(state, child);
  child->Setup(fileName ? fileName : "", word, atX, atY, width, height);
  return child;
}

cComBar* cComButton::AddBarChild(int32_t state, int32_t minimum, int32_t range, int32_t width, int32_t atX,
                                 int32_t atY, int32_t value, cBarValueSource* source) {
  auto* child = new cComBar;
  AddChild(state, child);
  child->Setup(minimum, range, width, atX, atY, value, source);
  return child;
}

void cComButton::AddOverHighlight() {
  // Each state gets a picture of its own, appended to its list and so drawn over the children
  // added before; call this after adding those.
  for (int32_t state : {1, 2}) {
    auto* child = new cComPicture;
    AddChild(state, child);
    child->Setup(gBook.iconHoverImage, 0, 0, Width, Height, 1, 0);
  }
}

bool cComButton::PaintArea(sElementRect& area) {
  // An owner's drawing function may paint anywhere, so its area cannot be bounded.
  if (OwnerDraw)
    return false;
  area = sElementRect{x, y, x + Width, y + Height};
  // A latched button is measured by its pressed children, because Draw will switch it to state 2
  // before painting.
  if (std::vector<cComBase*>* list = ChildList(Latched ? 2 : State)) {
    for (cComBase* child : *list) {
      // The children are drawn at their own position from the button's.
      sElementRect part;
      // One child without bounds makes the whole button unbounded, and the paper then renders
      // itself in full.
      if (!child->BoundPaintArea(part))
        return false;
      area.Include(part, x, y);
    }
  }
  return true;
}

void cComButton::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  // Updated before the test below, so the mouse still finds the button at its present place when
  // the drawing is skipped.
  rect = sElementRect{x, y, x + Width, y + Height};
  // A button reaching past the top or bottom of the client area is left out whole, not cut: with
  // the bottom at 220, one 30 high drawn at 195 does not appear. Direct elements are exempt.
  if (!direct && paper && (py < paper->client.top || py + Height > paper->client.bottom))
    return;
  if (Latched)
    State = 2;
  if (std::vector<cComBase*>* list = ChildList(State)) {
    for (cComBase* child : *list) {
      // Only pictures take the button's Alpha; the other children are drawn at full strength
      // during a fade.
      if (child->type == kElementPicture)
        static_cast<cComPicture*>(child)->DrawWithAlpha(child->x + px, child->y + py,
                                                        static_cast<uint8_t>(std::clamp(Alpha, 0, 255)));
      else
        child->Draw(child->x + px, child->y + py);
    }
  }
  // The owner draws over the children but under the grey, shade and tint that follow.
  if (OwnerDraw)
    OwnerDraw(this);
  RenderTarget* target = gBook.renderTarget;
  if (!target || !target->device)
    return;
  // The looks cover the button where it is drawn now.
  const sElementRect area{px, py, px + Width, py + Height};
  bool shadedWhole = false;
  if (!Active) {
    if (target->greyConversionMode != 0) {
      DrawGreySector(area, 0);
      // Asked again because DrawGreySector can set the mode to 0 when the device refuses the
      // conversion; the darkening belongs to the grey look only.
      if (target->greyConversionMode != 0) {
        const DdRect all{area.left, area.top, area.right, area.bottom};
        target->FillRectBlended(0, 0, 0, &all, 100);
      }
    }
    // A device that cannot convert to grey (found out just now or before) shades instead.
    if (target->greyConversionMode == 0) {
      DrawShadeSector(area, 0);
      shadedWhole = true;
    }
  }
  if (Progress < 255) {
    if (target->greyConversionMode != 0) {
      DrawGreySector(area, Progress);
      if (target->greyConversionMode != 0)
        DrawTintSector(area, Progress);
    }
    // An inactive button that was shaded whole is not shaded a second time, which would make its
    // covered part darker than the rest.
    if (target->greyConversionMode == 0 && !shadedWhole) {
      DrawShadeSector(area, Progress);
      DrawTintSector(area, Progress);
    }
  }
}

namespace {

// The sector in one vertex colour with the blending the render target has been given.
void DrawColouredSector(RenderTarget* t, const sElementRect& area, int32_t progress, uint32_t colour, int line) {
  const SectorOutline outline = CoveredSector(area, progress);
  if (outline.count < 2)
    return;
  const SectorFrame f(area);
  ColorVertex v[2 * 9];
  const int32_t n = SectorStrip(outline, f.cx, f.cy, v, [t, colour](ColorVertex& out, int32_t px, int32_t py) {
    Place(*t, px, py, out.x, out.y);
    out.z = t->spriteDistance;
    out.diffuse = colour;
  });
  t->FlushState(false);
  const HRESULT hr = t->device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kColorFvf, v, static_cast<uint32_t>(n), 0);
  if (hr != D3D_OK)
    LogDxError(hr, kSource, line);
}

} // namespace

void cComButton::DrawShadeSector(const sElementRect& area, int32_t progress) {
  RenderTarget* t = gBook.renderTarget;
  if (!t || !t->device)
    return;
  FpuPrecisionScope fpu;
  t->BlendedStage0(D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  // Black with alpha 160: under source-alpha blending the screen keeps 95 / 255 of its brightness,
  // about 37 %.
  DrawColouredSector(t, area, progress, 0xA0000000u, __LINE__);
}

void cComButton::DrawTintSector(const sElementRect& area, int32_t progress) {
  RenderTarget* t = gBook.renderTarget;
  if (!t || !t->device)
    return;
  FpuPrecisionScope fpu;
  t->BlendedStage0(D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  // With both factors at one the colour is added to the screen: 32 more red and blue turn (100,
  // 100, 100) into (132, 100, 132), and channels stop at 255.
  t->SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ONE);
  t->SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_ONE);
  DrawColouredSector(t, area, progress, 0x00200020u, __LINE__);
  // Puts the usual alpha blending back, since the cached state stays in force for whatever is
  // drawn next.
  t->SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  t->SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  t->SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  t->SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Copies the button as already drawn into the work tile and draws it back over itself through two
// texture stages that turn colour into grey. It must therefore run after the children are on the
// screen. The target's mode is 0 when the device cannot do this, 1 while untested and 2 once
// accepted.
void cComButton::DrawGreySector(const sElementRect& area, int32_t progress) {
  RenderTarget* t = gBook.renderTarget;
  if (!t || !t->device || t->greyConversionMode == 0)
    return;
  FpuPrecisionScope fpu;
  const SectorFrame f(area);
  const int32_t left = f.cx - f.hw, top = f.cy - f.hh;
  cTextureTile& tile = gBook.workTile;
  CopyScreenToTile(*t, tile, left, top, f.cx + f.hw, f.cy + f.hh);

  // A button wider or taller than the tile reads past its edge: the tile is sampled clamped to its
  // last copied pixels, whatever addressing the previous drawing (the world's view) left behind,
  // and that addressing is given back afterwards.
  const uint32_t addressing[2] = {WantedAddressing(*t, D3DTSS_ADDRESSU), WantedAddressing(*t, D3DTSS_ADDRESSV)};
  t->SetTextureStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  t->SetTextureStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  // The grey pixels must replace the coloured ones; blending would let the colour show through.
  t->SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  t->SetTextureCached(0, tile.surface);
  // Computes diffuse + diffuse alpha * texture. With both near one half, the picture is squeezed
  // into the range 0.5 to 1, which the next stage needs because it subtracts one half from its
  // arguments.
  t->SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
  t->SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  t->SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  t->SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  t->SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // The dot product weighs the three channels by the specular colour and writes one sum to all of
  // them, which makes the result grey.
  t->SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  t->SetTextureStageStateCached(1, D3DTSS_COLORARG1, D3DTA_SPECULAR);
  t->SetTextureStageStateCached(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  t->SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  t->SetTextureStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  t->FlushState(false);

  // Both ways out below must run this, or later sprites would be drawn with the second stage on,
  // blending off and clamped addressing.
  auto restore = [t, addressing] {
    t->SetTextureStageStateCached(0, D3DTSS_ADDRESSU, addressing[0]);
    t->SetTextureStageStateCached(0, D3DTSS_ADDRESSV, addressing[1]);
    t->SetTextureCached(0, nullptr);
    t->SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    t->SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    t->SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  };
  if (t->greyConversionMode == 1) {
    uint32_t passes = 0;
    // ValidateDevice judges the states set at that moment, so it has to follow the setup and the
    // flush above. It runs once: the mode leaves 1 either way, and after a failure nothing is
    // drawn here and Draw shades instead.
    if (t->device->ValidateDevice(&passes) < 0) {
      LogWrite("mok.log", "BW conversion mode validation FAILED\n");
      t->greyConversionMode = 0;
      restore();
      return;
    }
    t->greyConversionMode = 2;
    LogWrite("mok.log", "BW conversion mode validation OK\n");
  }
  const SectorOutline outline = CoveredSector(area, progress);
  if (outline.count >= 2) {
    GreyVertex v[2 * 9];
    const int32_t n =
        SectorStrip(outline, f.cx, f.cy, v, [t, left, top](GreyVertex& out, int32_t px, int32_t py) {
          Place(*t, px, py, out.x, out.y);
          out.z = t->spriteDistance;
          out.diffuse = 0x80808080u;
          out.specular = 0xFF9ADA88u;
          // The half aims at the centre of a texel, so screen column left reads tile column 0
          // without smearing. 128 is the side of the work tile.
          out.u = (static_cast<float>(px - left) + 0.5f) / 128.0f;
          out.v = (static_cast<float>(py - top) + 0.5f) / 128.0f;
        });
    const HRESULT hr = t->device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kGreyFvf, v, static_cast<uint32_t>(n), 0);
    if (hr != D3D_OK)
      LogDxError(hr, kSource, __LINE__);
  }
  restore();
}

// One mouse pass: advance a fade, pass the mouse to the shown children, work out the next state n,
// then run the handlers for the change. The button's fields are still used after the handlers
// return, so a handler must not delete the button; closing its paper through ElementClosePaper is
// fine, as that only sets a request.
void cComButton::HandleMouse(int32_t mx, int32_t my, bool allowOut, bool allowOverAndKeys) {
  const int32_t now = GameMs();
  // Fades go by time and not by frames, one step whenever more than 100 ms have passed. Fading in
  // from 0 takes 26 steps of 10; fading out from 255 takes 7 steps of 40, and the last one erases
  // the button from its paper.
  if ((Flags & (kButtonFadeIn | kButtonFadeOut)) && now - LastFadeTime > 100) {
    LastFadeTime = now;
    if (Flags & kButtonFadeIn)
      Alpha = std::min(Alpha + 10, 255);
    if (Flags & kButtonFadeOut) {
      Alpha -= 40;
      if (Alpha < 0) {
        Alpha = 0;
        if (paper)
          paper->EraseElement(this, true);
      }
    }
    Invalidate();
  }
  // The hover is recorded ahead of the early returns, so an inactive or blocked button still
  // counts as the element under the mouse.
  const bool hit = PointInRect(mx, my, rect.left, rect.top, rect.right, rect.bottom);
  if (hit)
    gBook.hoveredElement = this;
  if (IgnoreInCommandMode && gGame.Overlay.CommandMode != 0)
    return;
  // Walks a copy of the list, so a child that adds to or removes from it does not upset the loop.
  if (std::vector<cComBase*>* list = ChildList(State))
    for (cComBase* child : std::vector<cComBase*>(*list))
      child->OnMouse(mx, my);

  const uint32_t buttons = gMouseButtons & (kLeft | kRight);
  // A button that is inactive or partly covered falls back to its normal look and ignores left
  // clicks and keys. Only one with OnRightClick goes on, and only while the right button is down
  // or has just been let go.
  if (Progress < 255 || !Active) {
    if (State != 0) {
      State = 0;
      Invalidate();
    }
    bool active = false;
    if (OnRightClick) {
      // State 2 makes this release count as a change of state in the comparison further down.
      if (buttons == 0 && PreviousButtons == kRight)
        State = 2;
      active = buttons == kRight || PreviousButtons == kRight;
    }
    if (!active) {
      PreviousButtons = buttons;
      return;
    }
  }

  // While any button holds the capture, passing over others does not light them up.
  int32_t n = hit && !gBook.pressedElement ? 1 : 0;
  // A latched toggle stays pressed until the left button is let go. In that pass PreviousButtons
  // keeps its old value, because the release test below still needs it; in other passes it is
  // stored here, since an unchanged state would skip the store at the end.
  if (Toggle && Latched) {
    n = 2;
    if ((PreviousButtons & kLeft) && !(buttons & kLeft))
      n = 1;
    else
      PreviousButtons = buttons;
  }
  if (hit) {
    gBook.buttonUnderMouse = 1;
    if (buttons == 0 && gBook.pressedElement == this && Toggle)
      n = 0;
    // The first button pressed takes the capture, and from then on only that one can show as
    // pressed.
    if ((buttons & (kLeft | kRight)) && (!gBook.pressedElement || gBook.pressedElement == this)) {
      gBook.pressedElement = this;
      n = 2;
    }
  }
  bool keyPressed = false;
  // Keys are left to the chat line, and to an edit field on the same paper except for codes below
  // 30: Enter (13) still reaches the button there, the letter a (97) does not.
  if (allowOverAndKeys && gLastChar != 0 && !gChatTyping &&
      (!paper || !(paper->flags & kPaperHasEdit) || gLastChar < 30)) {
    const int32_t typed = Upper(gLastChar);
    for (int32_t& key : HotKeys) {
      key = Upper(key);
      if (key != 0 && key == typed) {
        n = 2;
        // The character is used up, so no later button with the same key reacts to it.
        gLastChar = 0;
        keyPressed = true;
        break;
      }
    }
  }
  // A button with none of these handlers stays in state 0 and never shows its over or pressed
  // children through the mouse.
  if (!OnClick && !ClickHandler && !OnRightClick && !OnHeld) {
    n = 0;
  } else if (hit && (buttons & kLeft) && OnHeld) {
    OnHeld(this);
  }

  // A release while this button holds the capture clicks wherever the cursor is, even when the
  // look has not changed since the cursor left the button.
  const bool holdsCapture = gBook.pressedElement == this;
  const bool leftReleased = (PreviousButtons & kLeft) && !(buttons & kLeft) && holdsCapture;
  const bool rightReleased = (PreviousButtons & kRight) && !(buttons & kRight) && holdsCapture;
  // An ordinary click passes here three times: moving over gives n = 1 and the over handlers,
  // pressing gives n = 2 and the capture, and letting go with the capture still held gives n = 0,
  // which runs the out handlers and then the click.
  if (keyPressed || n != State || leftReleased || rightReleased) {
    if (keyPressed || n != State) {
      if (n == 0) {
        // Leaving before State and PreviousButtons are stored keeps the change pending for a later
        // pass that allows it.
        if (!allowOut)
          return;
        if (OnOut)
          OnOut(this);
        Run(OutHandler);
      } else if (n == 1) {
        if (!allowOverAndKeys)
          return;
        if (OnOver)
          OnOver(this);
        Run(OverHandler);
      }
    }
    if (keyPressed || leftReleased) {
      if (OnClick)
        OnClick(this);
      Run(ClickHandler);
      // Clears the shared previous button state, so code that compares it with the present one
      // does not see this release again.
      gMousePrevButtons = 0;
    }
    if (rightReleased) {
      if (OnRightClick)
        OnRightClick(this);
      Run(RightClickHandler);
      gMousePrevButtons = 0;
    }
    // Direct buttons are drawn anew every frame, so the paper needs no new rendering for them.
    if (!direct) {
      dirty = 1;
      if (paper)
        paper->dirty = 1;
    }
    PreviousButtons = buttons;
    State = n;
  }
  cComBase::OnMouse(mx, my);
}

// The release handler runs first, while the children still exist; the base comes last and drops
// the book's pointers to this button.
void cComButton::Release() {
  Run(ReleaseHandler);
  std::vector<cComBase*> all;
  // Collects each child once, because a picture may stand in several lists and would otherwise be
  // deleted more than once.
  for (std::vector<cComBase*>* list : {&NormalChildren, &OverChildren, &PressedChildren})
    for (cComBase* child : *list)
      if (std::find(all.begin(), all.end(), child) == all.end())
        all.push_back(child);
  // Emptied before the deletions, so nothing can reach a freed child through the button.
  NormalChildren.clear();
  OverChildren.clear();
  PressedChildren.clear();
  for (cComBase* child : all) {
    child->next = nullptr;
    child->Release();
    delete child;
  }
  cComBase::Release();
}

cComButton* cPaper::AddButton(int32_t width, int32_t height, int32_t atX, int32_t atY, uint32_t buttonFlags,
                              ScriptEncapsulatedExpression* click, ScriptEncapsulatedExpression* over,
                              ScriptEncapsulatedExpression* out, ScriptEncapsulatedExpression* rightClick) {
  auto* button = new cComButton;
  button->Setup(width, height, atX, atY, buttonFlags, click, over, out, rightClick);
  AddElement(button);
  return button;
}

cComButton* cPaper::AddImageButton(Image* first, Image* second, Image* third, int32_t atX, int32_t atY,
                                   int32_t width, int32_t height, uint32_t buttonFlags, uint32_t, uint32_t,
                                   uint32_t, uint32_t) {
  auto picture = [width, height](Image* image) {
    auto* p = new cComPicture;
    p->Setup(image, 0, 0, width, height, 1, 0);
    return p;
  };
  cComPicture* firstPicture = picture(first);
  // A missing second or third image reuses the first picture object itself, which then stands in
  // more than one list; Release allows for that.
  cComPicture* secondPicture = second ? picture(second) : firstPicture;
  cComPicture* thirdPicture = third ? picture(third) : firstPicture;
  int32_t w = 0, h = 0;
  // The first image sets the size, and a non-zero width or height overrides it.
  if (first)
    first->GetSize(w, h);
  if (width != 0)
    w = width;
  if (height != 0)
    h = height;
  auto* button = new cComButton;
  button->Setup(w, h, atX, atY, buttonFlags, nullptr, nullptr, nullptr, nullptr);
  // The button joins the paper before its children are added, as they copy its paper and group.
  AddElement(button);
  // The order is reversed: the third picture is the normal look and the first the pressed one.
  button->AddChild(0, thirdPicture);
  button->AddChild(1, secondPicture);
  button->AddChild(2, firstPicture);
  return button;
}

cComButton* cPaper::AddImageButtonByName(const char* first, const char* second, const char* third, int32_t atX,
                                         int32_t atY, int32_t width, int32_t height, uint32_t buttonFlags,
                                         uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // LoadImage returns a record for any name, so an empty name has to become null here for the
  // fallback to the first picture to work.
  auto load = [](const char* name) { return name && *name ? gBook.LoadImage(name) : nullptr; };
  return AddImageButton(load(first), load(second), load(third), atX, atY, width, height, buttonFlags, a, b, c,
                        d);
}

// One frame of the game world into the back buffer: the terrain layer copied under everything,
// the shot layers, the ground overlay, the aura ranges and the spell cursor, the world pass, the
// placement previews, the flyers, the silhouettes and the speech texts; then the selection
// rectangle, the night tint of the hour, the pause and status texts and the reports. The cursor
// is moved on between the steps so that it stays smooth during a long frame.
#include "SGO/worldframe.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/font.h"
#include "scripting/language.h"
#include "utils/timer.h"
#include "utils/utils.h"

#include <cstring>

using namespace platform;

WorldFrameHooks gWorldFrameHooks;

namespace {

constexpr const char* kFrameSource = "sgo";
constexpr int32_t kCommandDragSelection = 4;
constexpr int32_t kCommandCastSpell = 5;
// The race fonts of the pause text: capitals in the large one, everything else in the small one.
constexpr int32_t kSmallRaceFont = 8;
constexpr int32_t kLargeRaceFont = 9;
constexpr int8_t kPauseColour = 15;

RenderTarget& FrameTarget() { return gDisplay.BackBuffer; }

void RefreshCursor() { gDisplay.UpdateCursor(); }

bool GameStepRunning() { return gGame.ClockTimers[0] != nullptr && gGame.ClockTimers[0]->running != 0; }

// A white frame with a black one a pixel up and to the left of it, between the drag start and
// the mouse, whichever corner is which.
void DrawSelectionRectangle() {
  RenderTarget& t = FrameTarget();
  const auto mouseX = static_cast<int32_t>(gMouseX), mouseY = static_cast<int32_t>(gMouseY);
  const int32_t startX = gGame.Overlay.DragStart[0], startY = gGame.Overlay.DragStart[1];
  const int32_t x0 = std::min(startX, mouseX), x1 = std::max(startX, mouseX);
  const int32_t y0 = std::min(startY, mouseY), y1 = std::max(startY, mouseY);
  const DdRect black[4] = {{x0 - 1, y0 - 1, x1 - 1, y0},
                           {x0 - 1, y1 - 2, x1 - 1, y1 - 1},
                           {x0 - 1, y0 - 1, x0, y1 - 1},
                           {x1 - 2, y0 - 1, x1 - 1, y1 - 1}};
  const DdRect white[4] = {{x0, y0, x1, y0 + 1}, {x0, y1 - 1, x1, y1}, {x0, y0, x0 + 1, y1}, {x1 - 1, y0, x1, y1}};
  for (const DdRect& r : black)
    t.FillRect(t.toColor(0, 0, 0, 255), &r);
  for (const DdRect& r : white)
    t.FillRect(t.toColor(255, 255, 255, 255), &r);
}

// The language text of "lPause" centred across the back buffer and between the desktop's two
// HUD papers.
void DrawPauseText(int32_t firstPaper, int32_t secondPaper) {
  const char* text = gLang.GetText("lPause");
  if (text != nullptr)
    DrawRaceText(text, (gDisplay.Height - firstPaper - secondPaper) / 2 + firstPaper);
}

} // namespace

void DrawRaceText(const char* text, int32_t y) {
  cFont& small = FontSlot(kSmallRaceFont);
  cFont& large = FontSlot(kLargeRaceFont);
  small.SetPaletteColor(kPauseColour);
  large.SetPaletteColor(kPauseColour);
  const auto fontOf = [&](char c) -> cFont& { return IsUpperLetter(c) ? large : small; };
  int32_t width = 0;
  for (const char* c = text; *c != 0; ++c)
    width += fontOf(*c).advance;
  RenderTarget& t = FrameTarget();
  int32_t x = (t.width - width) / 2;
  for (const char* c = text; *c != 0; ++c) {
    cFont& font = fontOf(*c);
    const char one[2] = {*c, 0};
    font.DrawTextD3D(&t, x, y, one, false);
    x += font.advance;
  }
}

int32_t DaylightLevel(int32_t hour, int32_t minute) {
  if (hour < 0 || hour > 23)
    hour = 0;
  return kHourLightTable[hour] * (60 - minute) / 60 + kHourLightTable[hour + 1] * minute / 60;
}

void DrawFadeOverlay(float factor) {
  if (factor >= 1.0f)
    return;
  FrameTarget().FillRectBlended(0, 0, 0, nullptr, static_cast<uint8_t>((1.0f - factor) * 255.0f));
}

void SGO::DrawDaylightTint(int32_t light, float strength) {
  RenderTarget& t = FrameTarget();
  if (!t.device)
    return;
  const int32_t lh = (light + 100) / 2;
  const auto channel = [](float v) { return static_cast<uint8_t>(static_cast<int32_t>(v)); };
  const uint8_t a = channel((1.0f - strength) * 255.0f);
  t.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  t.SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  t.SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  t.SetTextureCached(0, nullptr);
  t.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  // Each mode the device refuses falls to the next one for the rest of the run.
  for (;;) {
    uint8_t r = 0, g = 0, b = 0;
    uint32_t source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA;
    switch (t.multiplyBlendMode) {
    case 2:
      r = channel(static_cast<float>(lh) / 100.0f * strength * 255.0f);
      g = b = channel(strength * 255.0f);
      source = D3DBLEND_ZERO;
      destination = D3DBLEND_SRCCOLOR;
      break;
    case 1:
      r = channel((1.0f - static_cast<float>(lh) * strength / 100.0f) * 255.0f);
      g = b = a;
      source = D3DBLEND_ZERO;
      destination = D3DBLEND_INVSRCCOLOR;
      break;
    default:
      break;
    }
    t.SetRenderStateCached(D3DRS_SRCBLEND, source);
    t.SetRenderStateCached(D3DRS_DESTBLEND, destination);
    t.FlushState(false);
    uint32_t passes = 0;
    if (t.device->ValidateDevice(&passes) == D3D_OK) {
      t.DrawColoredQuad3D(r, g, b, nullptr, a);
      return;
    }
    if (t.multiplyBlendMode <= 0)
      return;
    --t.multiplyBlendMode;
  }
}

void SGO::Frame() {
  RenderTarget& t = FrameTarget();
  // 1-2.
  if (gDisplay.RegenerationRequested || !t.device)
    return;
  for (const cRefPtr<VertexBuffer>& buffer : vertexBuffers)
    if (buffer)
      buffer->discardNext = true;
  // 3-5.
  t.device->SetTransform(D3DTS_WORLD, t.worldMatrix);
  t.device->SetTransform(D3DTS_VIEW, t.viewMatrix);
  t.device->SetTransform(D3DTS_PROJECTION, t.projectionMatrix);
  D3dViewport7 viewport;
  viewport.width = static_cast<uint32_t>(t.width);
  viewport.height = static_cast<uint32_t>(t.height);
  t.device->SetViewport(viewport);
  const bool faded = fadeFactor < 0.001f;
  if (const uint32_t clear = (t.zBuffer ? D3DCLEAR_ZBUFFER : 0u) | (faded ? D3DCLEAR_TARGET : 0u); clear != 0)
    t.device->Clear(0, nullptr, clear, 0, 1.0f, 0);
  t.SetRenderStateCached(D3DRS_FILLMODE, D3DFILL_SOLID);
  // 6.
  if (faded)
    return;
  // 7-8. The terrain layer, redrawn only for a new first cell, copied under everything.
  RefreshCursor();
  if (viewOrigin[0] != cachedViewPosition[0] || viewOrigin[1] != cachedViewPosition[1])
    RedrawTerrainLayer();
  RefreshCursor();
  LogDxError(t.Blit(static_cast<int32_t>(originX - 32.0f), static_cast<int32_t>(originY - 64.0f), &renderTarget,
                    nullptr),
             kFrameSource, __LINE__);
  // 9-10.
  const HRESULT begun = LogDxError(t.BeginScene(), kFrameSource, __LINE__);
  if (begun == DDERR_SURFACELOST) {
    t.EndScene();
    return;
  }
  drawnUnits.clear();
  drawnBuildings.clear();
  // 11-16.
  RefreshCursor();
  DrawShotLayer(0);
  RefreshCursor();
  DrawGroundOverlay();
  RefreshCursor();
  DrawShotLayer(1);
  RefreshCursor();
  if (gGame.RangeDisplayMode != 0 && gGame.ModalState == 0)
    DrawAuraRanges(gGame.RangeDisplayMode == 2);
  RefreshCursor();
  if (gGame.Overlay.CommandMode == kCommandCastSpell && gGame.ModalState == 0)
    DrawSpellCursor();
  RefreshCursor();
  DrawWorld();
  // 17-23.
  t.SetZEnable(false);
  DrawPlacementPreview();
  RefreshCursor();
  DrawShotsAndUnits();
  RefreshCursor();
  DrawShotLayer(4);
  RefreshCursor();
  DrawUnitColourOverlay();
  RefreshCursor();
  int32_t firstPaper = 0, secondPaper = 0;
  const bool desktop = gWorldFrameHooks.desktopPapers != nullptr && gWorldFrameHooks.desktopPapers(firstPaper, secondPaper);
  if (desktop && gGame.Overlay.MainBar)
    DrawSpeechTexts();
  if (gGame.Overlay.CommandMode == kCommandDragSelection && gGame.ModalState == 0)
    DrawSelectionRectangle();
  // 24. The night tint of the hour, unless the map was loaded without daylight.
  const CalendarTime now = gGame.Timers.Now();
  const int32_t light = DaylightLevel(now.hour, now.minute);
  if (t.multiplyBlendMode != 0 && light != 100 && gGame.LoadMapValue != 1)
    DrawDaylightTint(light, 1.0f);
  // 25-29.
  if (!GameStepRunning() && desktop &&
      (gWorldFrameHooks.flaggedPaperOpen == nullptr || !gWorldFrameHooks.flaggedPaperOpen()))
    DrawPauseText(firstPaper, secondPaper);
  if (!gScreenNotice.empty() && gWorldFrameHooks.drawMarkupText != nullptr)
    gWorldFrameHooks.drawMarkupText(gScreenNotice, gGame.StatusTextPosition[0], gGame.StatusTextPosition[1], 255,
                                    255, 255, 255);
  if (gWorldFrameHooks.updateReports != nullptr)
    gWorldFrameHooks.updateReports();
  FlushFontBatches();
  LogDxError(t.EndScene(), kFrameSource, __LINE__);
}

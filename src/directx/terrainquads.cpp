// Terrain transitions: a second terrain drawn over a base diamond, faded either by the alpha of a
// transition mask on texture stage 1 (one pass, validated with the device once per run) or by
// an alpha at each corner of the diamond.
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "directx/mapquads.h"
#include "utils/log.h"

using namespace platform;
using namespace mapquad;

// Draws a second terrain over a base diamond in one of two ways. Both methods return 0 without
// drawing outside a scene or when a tile or surface is lacking; otherwise they build the diamond,
// map the terrain onto it, set the cached device state and finish in DrawNow. The multitextured
// way binds the transition mask to stage 1 and must switch that stage off again after the draw,
// while the blended way carries the fade in the corner colours and leaves stage 1 alone.
HRESULT RenderTarget::DrawTerrainQuadMultitextured(const QuadCorners& corners, const uint32_t colors[5],
                                                   const cTextureTile* transition,
                                                   const cTextureTile* terrain, const DdRect& transitionRect,
                                                   const FloatRect& terrainRect, bool rotate) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !transition || !transition->surface || !terrain || !terrain->surface)
    return 0;
  Diamond d;
  Build(*this, corners, colors, d);
  MapEdges(d, terrainRect, 1.0f / static_cast<float>(terrain->surface->Width()),
           1.0f / static_cast<float>(terrain->surface->Height()));
  MapCorners(d, &transitionRect, static_cast<float>(transition->surface->Width()),
             static_cast<float>(transition->surface->Height()), rotate, 1);

  // The terrain goes on stage 0 and the mask on stage 1, matching the coordinates mapped above:
  // MapCorners was given set 1 for the mask.
  SetTextureCached(0, terrain->surface);
  SetTextureCached(1, transition->surface);
  // The colour stage 0 produced passes through; the alpha is the mask's.
  SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // The cached states have to reach the device before ValidateDevice, which judges the state
  // currently set there.
  FlushState(false);

  // 0 means not tested yet, 1 passed and 2 failed, so the device is asked on the first draw and
  // the answer is kept for later ones.
  if (gDisplay.TerrainMultitexture == 0) {
    uint32_t passes = 0;
    if (device->ValidateDevice(&passes) < 0) {
      gDisplay.TerrainMultitexture = 2;
      LogWrite("mok.log", "Multitextured terrain validation failed\n");
    } else {
      gDisplay.TerrainMultitexture = 1;
      LogWrite("mok.log", "Multitextured terrain validation succeeded\n");
    }
  }

  const HRESULT hr = DrawNow(*this, d, true, __LINE__);
  // The stage states are cached and persist, so without this later single-texture draws would
  // still take their alpha from the mask.
  SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  return hr;
}

HRESULT RenderTarget::DrawTerrainQuadBlended(const QuadCorners& corners, const uint32_t colors[5],
                                             const cTextureTile* terrain, const FloatRect& terrainRect,
                                             const uint8_t alphas[5]) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !terrain || !terrain->surface)
    return 0;
  uint32_t faded[5];
  // The alpha byte of each colour is replaced, not multiplied: alpha 0x80 with colour 0xFF336699
  // gives 0x80336699.
  for (int i = 0; i < 5; ++i)
    faded[i] = static_cast<uint32_t>(alphas[i]) << 24 | (colors[i] & 0x00FFFFFFu);
  Diamond d;
  Build(*this, corners, faded, d);
  MapEdges(d, terrainRect, 1.0f / static_cast<float>(terrain->surface->Width()),
           1.0f / static_cast<float>(terrain->surface->Height()));
  SetTextureCached(0, terrain->surface);
  return DrawNow(*this, d, false, __LINE__);
}

// Tile quads: one texture tile over a screen rectangle, pre-transformed when the guard band can
// take it and otherwise placed in the fixed camera so that Direct3D clips it; the two-pass trail
// quad; and single tiles turned in the plane (the oriented and the arrow sprite).
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "directx/mapquads.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Each draw reduces its sprite to four corners holding screen position and texture coordinates,
// sends texture and render states through the cached setters, flushes them and issues triangle
// strips. Flat quads choose by guardBandUsable between screen vertices and vertices before the
// fixed camera; turned sprites always take the camera route. SetDistance keeps spriteDistance,
// spriteRhw and spriteZ in step, so both routes land at the same depth.
struct Corner {
  float x, y, u, v;
};

// Corners in strip order: top-left, top-right, bottom-left, bottom-right.
void RectCorners(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1,
                 Corner out[4]) {
  out[0] = {left, top, u0, v0};
  out[1] = {right, top, u1, v0};
  out[2] = {left, bottom, u0, v1};
  out[3] = {right, bottom, u1, v1};
}

HRESULT Report(HRESULT hr, int line) { return hr == D3D_OK ? hr : LogDxError(hr, kRenderTargetSource, line); }

HRESULT DrawScreen(RenderTarget& t, const Corner c[4], const uint32_t diffuse[4], float z, float rhw) {
  ScreenQuadVertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {c[i].x, c[i].y, z, rhw, diffuse[i], t.specularColor, c[i].u, c[i].v};
  return t.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kScreenQuadFvf, v, 4, 0);
}

// The screen points placed at distance d; the trail's second pass scales them afterwards and
// moves them to its own depth.
HRESULT DrawWorldScaled(RenderTarget& t, const Corner c[4], const uint32_t diffuse[4], float d, float scale,
                        float z) {
  const auto w = static_cast<float>(t.width), h = static_cast<float>(t.height);
  WorldQuadVertex v[4];
  for (int i = 0; i < 4; ++i) {
    // Pixels become camera units with the screen centre at 0: on a target 800 wide at d = 2, x =
    // 800 gives (1 - 0.5) * 2 = 1 and x = 0 gives -1. Multiplying by d offsets the perspective
    // divide, so the quad covers the same pixels at any distance.
    float x = (c[i].x / w - 0.5f) * d, y = (c[i].y / h - 0.5f) * d;
    if (scale != 1.0f) {
      x *= scale;
      y *= scale;
    }
    v[i] = {x, y, z, diffuse[i], t.specularColor, c[i].u, c[i].v};
  }
  return t.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kWorldQuadFvf, v, 4, 0);
}

HRESULT DrawWorld(RenderTarget& t, const Corner c[4], const uint32_t diffuse[4], float d) {
  return DrawWorldScaled(t, c, diffuse, d, 1.0f, d);
}

void Same(uint32_t color, uint32_t out[4]) { out[0] = out[1] = out[2] = out[3] = color; }

// The corners of a screen rectangle showing a source rectangle of a tile's surface, sampled with
// a half-texel shift.
void TileCorners(const cTextureTile& tile, const FloatRect& dst, const FloatRect& src, Corner out[4]) {
  // A source from 0 to 64 on a surface 256 wide gives u from 0.5 / 256 to 64.5 / 256; both edges
  // shift equally, so the span stays 64 texels.
  const auto s = static_cast<float>(tile.surface->Width()), t = static_cast<float>(tile.surface->Height());
  RectCorners(dst.left, dst.top, dst.right, dst.bottom, (src.left + 0.5f) / s, (src.top + 0.5f) / t,
              (src.right + 0.5f) / s, (src.bottom + 0.5f) / t, out);
}

FloatRect ToFloat(const DdRect& r) {
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
          static_cast<float>(r.bottom)};
}

// Sets the sprite distance with the reciprocal and the depth that go with it.
void SetDistance(RenderTarget& t, float d) {
  t.spriteDistance = d;
  t.spriteRhw = 1.0f / d;
  // Depth is 0 at the near plane and approaches projectionScale as d grows. d must not be 0, since
  // the reciprocal and this line both divide by it.
  t.spriteZ = (t.projectionScale * d - t.projectionScale * t.nearPlane) / d;
}

} // namespace

void RenderTarget::SetSpriteDistance(float z) { SetDistance(*this, z); }

void RenderTarget::SetSpriteDepth(float d) {
  // The negated test also turns NaN into 0. The clamped range 0 to 1 maps to distances 2 to 9, so
  // 0.5 gives 5.5 and the divisor in SetDistance stays positive.
  if (!(d > 0.0f))
    d = 0.0f;
  SetDistance(*this, std::min(d, 1.0f) * 7.0f + 2.0f);
}

HRESULT RenderTarget::DrawTileQuad(const FloatRect& dst, const cTextureTile* tile, const FloatRect& src) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !tile || !tile->surface)
    return 0;
  Corner c[4];
  TileCorners(*tile, dst, src, c);
  uint32_t diffuse[4];
  if (perCornerColors)
    std::copy(cornerColors, cornerColors + 4, diffuse);
  else
    Same(diffuseColor, diffuse);
  SetTextureCached(0, tile->surface);
  if (!guardBandUsable) {
    FlushState(false);
    return Report(DrawWorld(*this, c, diffuse, spriteDistance), __LINE__);
  }
  // The guard band takes coordinates beyond the screen edge, so this draw needs no clipping. The
  // state must be set before the flush to reach the device; the restore after the draw waits in
  // the cache for a later flush.
  SetRenderStateCached(D3DRS_CLIPPING, 0);
  FlushState(false);
  const HRESULT hr = Report(DrawScreen(*this, c, diffuse, spriteZ, spriteRhw), __LINE__);
  SetRenderStateCached(D3DRS_CLIPPING, 1);
  return hr;
}

HRESULT RenderTarget::DrawTileQuadRect(const DdRect& dst, const cTextureTile* tile, const DdRect& src) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !tile || !tile->surface)
    return 0;
  Corner c[4];
  TileCorners(*tile, ToFloat(dst), ToFloat(src), c);
  uint32_t diffuse[4];
  Same(diffuseColor, diffuse);
  SetTextureCached(0, tile->surface);
  FlushState(false);
  if (!guardBandUsable)
    return Report(DrawWorld(*this, c, diffuse, spriteDistance), __LINE__);
  return Report(DrawScreen(*this, c, diffuse, spriteZ, spriteRhw), __LINE__);
}

HRESULT RenderTarget::DrawTrailStrip(const FloatRect& dst, const cTextureTile* tile, const FloatRect& src) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !tile || !tile->surface)
    return 0;
  Corner c[4];
  TileCorners(*tile, dst, src, c);
  uint32_t first[4], second[4];
  Same(secondDiffuseColor, first);
  Same(diffuseColor, second);
  const bool screen = guardBandUsable;

  // Pass 1 shows only where something was drawn at exactly this depth before.
  SetDistance(*this, 5.5f);
  SetTextureCached(0, tile->surface);
  if (screen)
    SetRenderStateCached(D3DRS_CLIPPING, 0);
  SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_EQUAL);
  FlushState(false);
  // A failure of this pass is only logged; the second pass still runs, and its result alone is
  // returned.
  Report(screen ? DrawScreen(*this, c, first, spriteZ, spriteRhw)
                : DrawWorld(*this, c, first, spriteDistance),
         __LINE__);

  if (renderWanted[D3DRS_ZFUNC] != D3DCMP_LESSEQUAL) {
    // Straight to the device as well, since the second pass is drawn without a flush.
    SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Records what the device now holds, so that the next flush has no reason to send the
    // comparison again.
    renderSent[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderDirty[D3DRS_ZFUNC] = false;
  }

  // The distance stays at 9 after the call, so a later quad meant for another depth has to set its
  // own.
  SetDistance(*this, 9.0f);
  HRESULT hr;
  if (screen) {
    hr = Report(DrawScreen(*this, c, second, spriteZ, spriteRhw), __LINE__);
    SetRenderStateCached(D3DRS_CLIPPING, 1);
  } else {
    // Placed for 5.5, then scaled by 9 / 5.5: a corner at the right screen edge goes from x = 2.75
    // to 4.5, which is 0.5 * 9, so at depth 9 it covers the same pixels as in the first pass.
    hr = Report(DrawWorldScaled(*this, c, second, 5.5f, 9.0f / 5.5f, 9.0f), __LINE__);
  }
  return hr;
}

HRESULT RenderTarget::DrawOrientedSprite(float x, float y, const cTextureTile& tile, int32_t pivotX,
                                         int32_t pivotY, float angle, float scaleX, float scaleY,
                                         const DdRect* src) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !tile.surface)
    return 0;
  DdRect r = src ? *src : DdRect{0, 0, tile.surface->Width(), tile.surface->Height()};
  // In a shared page the given rectangle and pivot count from the tile's cell, so both move by its
  // origin: column 2 adds 2 * 64 + 1 = 129. Moving the rectangle alone would turn the sprite about
  // the wrong point.
  if (src && tile.cellColumn != -1) {
    const int32_t cx = tile.cellColumn * 64 + 1, cy = tile.cellRow * 64 + 1;
    r.left += cx;
    r.right += cx;
    pivotX += cx;
    r.top += cy;
    r.bottom += cy;
    pivotY += cy;
  }
  // The angle is in degrees. Screen y grows downwards, so a positive angle turns clockwise: at 90,
  // an offset of (10, 0) becomes (0, 10).
  const double theta = angle * 0.017453292519444445;
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  Corner source[4];
  TileCorners(tile, ToFloat(r), ToFloat(r), source);
  // The source rectangle's corners turned about the pivot, scaled, and moved to (x, y).
  Corner c[4];
  for (int i = 0; i < 4; ++i) {
    const double dx = source[i].x - pivotX, dy = source[i].y - pivotY;
    const auto rx = static_cast<float>(dx * cosT - dy * sinT);
    const auto ry = static_cast<float>(dy * cosT + dx * sinT);
    // Scaling comes after the turn, so scaleX and scaleY stretch along the screen's axes, not the
    // sprite's own.
    c[i] = {rx * scaleX + x, ry * scaleY + y, source[i].u, source[i].v};
  }
  EnableAlphaTest();
  BlendedStage0(D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
  SetTextureCached(0, tile.surface);
  FlushState(false);
  uint32_t white[4];
  Same(0xFFFFFFFFu, white);
  const HRESULT hr = Report(DrawWorld(*this, c, white, spriteDistance), __LINE__);
  SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
  return hr;
}

HRESULT RenderTarget::DrawArrowSprite(float x0, float y0, float x1, float y1, float lengthFactor,
                                      float halfWidth, const cTextureTile* tile, const DdRect& src) {
  FpuPrecisionScope fpu;
  if (!inScene || !device || !tile || !tile->surface)
    return 0;
  DdRect r = src;
  if (tile->cellColumn != -1) {
    const int32_t cx = tile->cellColumn * 64 + 1, cy = tile->cellRow * 64 + 1;
    r.left += cx;
    r.right += cx;
    r.top += cy;
    r.bottom += cy;
  }
  const auto s = static_cast<float>(tile->surface->Width()), t = static_cast<float>(tile->surface->Height());
  const float u0 = static_cast<float>(r.left) / s, u1 = static_cast<float>(r.right) / s;
  const float v0 = static_cast<float>(r.top) / t, v1 = static_cast<float>(r.bottom) / t;

  float ex = x1 - x0, ey = y1 - y0;
  // Equal points give no direction and would make the length below a zero divisor, so nothing is
  // drawn.
  if (ex == 0.0f && ey == 0.0f)
    return 0;
  const float length = std::sqrt(ex * ex + ey * ey);
  ex = ex * halfWidth / length;
  ey = ey * halfWidth / length;
  // The quad is centred on (x0, y0); the second point gives only the direction. From (0, 0)
  // towards (30, 0) with halfWidth 10 and lengthFactor 4, e is (10, 0), n is (0, -10) and a is
  // (20, 0), so it spans -20 to 20 along the line and -10 to 10 across it.
  const float nx = ey, ny = -ex;
  const float ax = ex * lengthFactor / 2.0f, ay = ey * lengthFactor / 2.0f;
  Corner c[4] = {{x0 - ax + nx, y0 - ay + ny, u0, v0},
                 {x0 + ax + nx, y0 + ay + ny, u1, v0},
                 {x0 - ax - nx, y0 - ay - ny, u0, v1},
                 {x0 + ax - nx, y0 + ay - ny, u1, v1}};
  uint32_t diffuse[4];
  Same(diffuseColor, diffuse);
  SetTextureCached(0, tile->surface);
  FlushState(false);
  return Report(DrawWorld(*this, c, diffuse, spriteDistance), __LINE__);
}

// Sprites: a texture drawn by walking its tile grid, one tile quad per visible tile, with the
// blending and colour state of each sprite kind set around the walk; untextured blended
// rectangles and the unit overlay band, placed in the fixed camera.
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "directx/mapquads.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Draws textures as grids of tiles. Walk and DrawTextureTilesRect follow the down and right links
// from a texture's first tile, work out which part of each tile the source rectangle covers and
// hand one quad per covered tile to the target. The sprite methods wrap such a walk: they set the
// diffuse colour, blending and alpha test first, because the tile quads are drawn under those
// states, and EndSprite puts the colour and alpha test back afterwards. The rectangle and overlay
// methods skip the tiles, build four vertices in camera space and draw them directly after a state
// flush.
enum class TileRoutine { Plain, TwoPass };

// Float version of the tile walk, which cuts to the view or the display before drawing. dst is the
// caller's own rectangle: when it is empty it receives the source size, while the cutting further
// down works on copies and leaves it alone.
void Walk(RenderTarget& target, FloatRect& dst, cTexture* texture, const FloatRect* source,
          TileRoutine routine) {
  FpuPrecisionScope fpu;
  // The display's size, whichever target draws.
  const auto W = static_cast<float>(gDisplay.BackBuffer.width);
  const auto H = static_cast<float>(gDisplay.BackBuffer.height);
  // This test runs before an empty dst gets its size, so an empty rectangle is judged by its
  // corner alone. One lying on the display's edge passes, since the comparisons are strict.
  if (dst.right < 0 || W < dst.left || dst.bottom < 0 || H < dst.top)
    return;
  LoadTexture(texture);
  if (!texture || !texture->firstTile)
    return;
  FloatRect src = source ? *source
                         : FloatRect{0, 0, static_cast<float>(texture->fullWidth),
                                     static_cast<float>(texture->fullHeight)};
  // Zero width or zero height is enough to replace both dimensions, which gives scale 1 in both
  // directions.
  if (dst.left == dst.right || dst.top == dst.bottom) {
    dst.right = dst.left + (src.right - src.left);
    dst.bottom = dst.top + (src.bottom - src.top);
  }
  if (!(src.right - src.left > 0) || !(src.bottom - src.top > 0))
    return; // an empty source has no scale
  const float scaleX = (dst.right - dst.left) / (src.right - src.left);
  const float scaleY = (dst.bottom - dst.top) / (src.bottom - src.top);

  // R and B are the last pixel inside the area, not one past it: a display 800 wide gives R = 799.
  float L = 0, T = 0, R = W - 1, B = H - 1;
  if (target.clipToView) {
    L = static_cast<float>(target.viewRect.left);
    T = static_cast<float>(target.viewRect.top);
    R = static_cast<float>(target.viewRect.right - 1);
    B = static_cast<float>(target.viewRect.bottom - 1);
  }
  // The cuts move source and destination together so that the scale stays the same. With scale 2
  // and d.left = -20 against L = 0, s.left grows by 10 and d.left becomes 0.
  FloatRect d = dst, s = src;
  if (d.left < L) {
    s.left += (L - d.left) / scaleX;
    d.left = L;
  }
  if (d.top < T) {
    s.top += (T - d.top) / scaleY;
    d.top = T;
  }
  // An edge is cut once it reaches R + 1, and then lands on R. With R = 799 and scale 1, a right
  // edge of 800 becomes 799 and the source loses one texel; an edge of 799.5 stays as it is.
  if (d.right >= R + 1) {
    s.right -= (d.right - R) / scaleX;
    d.right = R;
  }
  if (d.bottom >= B + 1) {
    s.bottom -= (d.bottom - B) / scaleY;
    d.bottom = B;
  }
  if (d.left >= d.right || d.top >= d.bottom)
    return;

  const bool packed = texture->packing;
  // sx and sy are positions on the target, tx and ty the matching positions in the image. The
  // image position advances over every tile, the target position only over tiles that the source
  // touches.
  float sy = d.top, ty = 0;
  for (const cTextureTile* row = texture->firstTile.get(); row; row = row->down.get()) {
    // Tiles in cells of shared pages are addressed in steps of 62 pixels, one pixel in from
    // each 64 x 64 cell; a tile with a surface of its own holds its full size of the image.
    const auto cellH = static_cast<float>(row->StepHeight());
    float sx = d.left, tx = 0, h = 0;
    for (const cTextureTile* tile = row; tile; tile = tile->right.get()) {
      const auto cellW = static_cast<float>(tile->StepWidth());
      if (s.left < tx + cellW && s.right > tx && s.top < ty + cellH && s.bottom > ty) {
        // The covered part, in the tile's own coordinates. With steps of 62 and a source from 10
        // to 100, the first tile gives 10 to 62 and the second, at tx = 62, gives 0 to 38; at
        // scale 2 they take 104 and 76 pixels.
        FloatRect local{std::max(s.left - tx, 0.0f), std::max(s.top - ty, 0.0f),
                        s.right <= tx + cellW ? s.right - tx : cellW,
                        s.bottom <= ty + cellH ? s.bottom - ty : cellH};
        FloatRect quad;
        quad.left = sx;
        quad.top = sy;
        sx += (local.right - local.left) * scaleX;
        quad.right = sx;
        h = (local.bottom - local.top) * scaleY;
        quad.bottom = sy + h;
        if (packed) {
          if (tile->cellColumn != -1) {
            // Moves the tile's coordinates to its cell on the shared page. Column 1 starts at 64 *
            // 1 + 1 = 65, so a local range of 10 to 62 becomes 75 to 127. It must come after the
            // quad size is computed from local, though the width itself would not change.
            const auto cx = static_cast<float>(64 * tile->cellColumn + 1);
            const auto cy = static_cast<float>(64 * tile->cellRow + 1);
            local.left += cx;
            local.right += cx;
            local.top += cy;
            local.bottom += cy;
          }
          // Only the quad is truncated; sx and sy keep their fractions. The right edge of one tile
          // and the left edge of the next come from the same sx, so they truncate to the same
          // pixel and leave no gap.
          quad.left = std::trunc(quad.left);
          quad.top = std::trunc(quad.top);
          quad.right = std::trunc(quad.right);
          quad.bottom = std::trunc(quad.bottom);
        }
        // A tile without a surface is skipped, but sx has already moved past it, so its neighbours
        // keep their places.
        if (tile->surface) {
          if (routine == TileRoutine::TwoPass)
            target.DrawTrailStrip(quad, tile, local);
          else
            target.DrawTileQuad(quad, tile, local);
        }
      }
      tx += cellW;
    }
    // h is the same for every tile drawn in a row, because it depends on the row's own range. It
    // stays 0 for a row outside the source, so such a row takes no space on the target.
    sy += h;
    ty += cellH;
  }
}

// A colour component times a factor, truncated, its low 8 bits.
uint32_t Component(float value) { return static_cast<uint32_t>(static_cast<int64_t>(value)) & 255u; }

// Expects each part to be within 0 to 255 already: a larger value would spill into the
// neighbouring channel, as nothing is masked here.
uint32_t Argb(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

// The alpha operation is fixed to modulate, so texture alpha times diffuse alpha decides the
// blending whatever colour operation the caller picks.
void SpriteStates(RenderTarget& t, uint32_t colorOp) { t.BlendedStage0(colorOp, D3DTOP_MODULATE); }

// Opaque white leaves texels unchanged when modulated. Blending and the stage 0 operations set by
// BlendedStage0 are not undone, so the next draw has to set those it depends on.
void EndSprite(RenderTarget& t) {
  t.diffuseColor = 0xFFFFFFFFu;
  t.SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
}

// The untextured quads select the diffuse colour and alpha.
void FillStates(RenderTarget& t) { t.BlendedStage0(D3DTOP_SELECTARG2, D3DTOP_SELECTARG2); }

// The device reads these bytes by the vertex format code, so the order and size of the fields must
// stay in step with the code passed to DrawPrimitive.
struct ColorVertex { // FVF 0x42
  float x, y, z;
  uint32_t diffuse;
};
// The same layout rule as for ColorVertex, with one pair of texture coordinates after the colour.
struct ColorTexVertex { // FVF 0x142
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};

// A screen point in the fixed camera at distance d.
void Place(const RenderTarget& t, float px, float py, float& x, float& y) {
  // Maps pixels to -0.5 to 0.5 times the distance. On a target 800 wide, px = 0 gives -0.5 d, 400
  // gives 0 and 800 gives 0.5 d.
  x = (px / static_cast<float>(t.width) - 0.5f) * t.spriteDistance;
  y = (py / static_cast<float>(t.height) - 0.5f) * t.spriteDistance;
}

// Draws with whatever blending and stage states are current, so the caller sets them first. line
// is the caller's own line, so the error log points to the method that asked for the quad.
HRESULT ColoredQuad(RenderTarget& t, uint8_t red, uint8_t green, uint8_t blue, const DdRect* rect,
                    uint8_t alpha, int line) {
  const float d = t.spriteDistance;
  float x0, y0, x1, y1;
  if (rect) {
    Place(t, static_cast<float>(rect->left), static_cast<float>(rect->top), x0, y0);
    Place(t, static_cast<float>(rect->right), static_cast<float>(rect->bottom), x1, y1);
  } else {
    // Without a rectangle the corners lie far outside the picture: at width 800 they are at -400 d
    // and 400 d, where Place would put the edges at -0.5 d and 0.5 d.
    x0 = -static_cast<float>(t.width / 2) * d;
    x1 = static_cast<float>(t.width / 2) * d;
    y0 = -static_cast<float>(t.height / 2) * d;
    y1 = static_cast<float>(t.height / 2) * d;
  }
  const uint32_t color = Argb(alpha, Component(red * t.redMultiplier), Component(green * t.greenMultiplier),
                              Component(blue * t.blueMultiplier));
  // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
  // diagonal between the second and third vertex.
  const ColorVertex v[4] = {{x0, y0, d, color}, {x1, y0, d, color}, {x0, y1, d, color}, {x1, y1, d, color}};
  t.FlushState(false);
  const HRESULT hr = t.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x42, v, 4, 0);
  return hr == D3D_OK ? hr : LogDxError(hr, kRenderTargetSource, line);
}

} // namespace

// Sets source-alpha blending and makes the texture argument 1 and the diffuse colour argument 2 in
// stage 0. The callers' choice of operation relies on that order: SELECTARG2 means the diffuse
// value, MODULATE the product of both.
void RenderTarget::BlendedStage0(uint32_t colorOp, uint32_t alphaOp) {
  SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  SetTextureStageStateCached(0, D3DTSS_COLOROP, colorOp);
  SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  SetTextureStageStateCached(0, D3DTSS_ALPHAOP, alphaOp);
}

void RenderTarget::DrawTextureTiles(FloatRect& dst, cTexture* texture, const FloatRect* src) {
  Walk(*this, dst, texture, src, TileRoutine::Plain);
}

void RenderTarget::DrawTextureTilesTwoPass(FloatRect& dst, cTexture* texture, const FloatRect* src) {
  Walk(*this, dst, texture, src, TileRoutine::TwoPass);
}

// Integer version of the walk. It does no cutting against the view; a null dstIn means the whole
// target. An empty rectangle from the caller receives the source size, and the caller sees that
// change.
void RenderTarget::DrawTextureTilesRect(DdRect* dstIn, cTexture* texture, const DdRect* source) {
  FpuPrecisionScope fpu;
  LoadTexture(texture);
  if (!texture || !texture->firstTile)
    return;
  DdRect whole{0, 0, width, height};
  DdRect& dst = dstIn ? *dstIn : whole;
  const DdRect src = source ? *source : DdRect{0, 0, texture->fullWidth, texture->fullHeight};
  if (dst.left == dst.right || dst.top == dst.bottom) {
    dst.right = dst.left + (src.right - src.left);
    dst.bottom = dst.top + (src.bottom - src.top);
  }
  if (src.right <= src.left || src.bottom <= src.top)
    return;
  const float scaleX = static_cast<float>(dst.right - dst.left) / static_cast<float>(src.right - src.left);
  const float scaleY = static_cast<float>(dst.bottom - dst.top) / static_cast<float>(src.bottom - src.top);
  // The target position runs in float and is truncated per quad, so rounding does not add up over
  // the tiles. At scale 1.5, two 31-pixel parts end at 46.5 and 93 and are drawn as 0 to 46 and 46
  // to 93.
  float sy = static_cast<float>(dst.top);
  int32_t ty = 0;
  for (const cTextureTile* row = texture->firstTile.get(); row; row = row->down.get()) {
    const int32_t cellH = row->StepHeight();
    float sx = static_cast<float>(dst.left), h = 0;
    int32_t tx = 0;
    for (const cTextureTile* tile = row; tile; tile = tile->right.get()) {
      const int32_t cellW = tile->StepWidth();
      if (src.left < tx + cellW && src.right > tx && src.top < ty + cellH && src.bottom > ty) {
        DdRect local{std::max(src.left - tx, 0), std::max(src.top - ty, 0),
                     src.right <= tx + cellW ? src.right - tx : cellW,
                     src.bottom <= ty + cellH ? src.bottom - ty : cellH};
        const float x0 = sx, y0 = sy;
        sx += static_cast<float>(local.right - local.left) * scaleX;
        h = static_cast<float>(local.bottom - local.top) * scaleY;
        const DdRect quad{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(sx),
                          static_cast<int32_t>(y0 + h)};
        // A column of -1 marks a tile with its own surface, whose local coordinates are used
        // unchanged.
        if (tile->cellColumn != -1) {
          const int32_t cx = 64 * tile->cellColumn + 1, cy = 64 * tile->cellRow + 1;
          local.left += cx;
          local.right += cx;
          local.top += cy;
          local.bottom += cy;
        }
        if (tile->surface)
          DrawTileQuadRect(quad, tile, local);
      }
      tx += cellW;
    }
    sy += h;
    ty += cellH;
  }
}

namespace {

// Alpha, then brightness times each multiplier times 255.
uint32_t BrightColor(const RenderTarget& t, uint8_t alpha, float brightness) {
  // Brightness 1 with multiplier 1 gives 255, which leaves the texture's colour as it is. The
  // products must stay below 256, as Component keeps just the low 8 bits: 300 would come out as
  // 44.
  return Argb(alpha, Component(brightness * t.redMultiplier * 255.0f),
              Component(brightness * t.greenMultiplier * 255.0f),
              Component(brightness * t.blueMultiplier * 255.0f));
}

// Alpha, then each component times its multiplier times the brightness.
uint32_t TintColor(const RenderTarget& t, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue,
                   float brightness) {
  // Here the components already run to 255, so there is no further factor: red 200 with multiplier
  // 1 and brightness 0.5 gives 100.
  return Argb(alpha, Component(red * t.redMultiplier * brightness),
              Component(green * t.greenMultiplier * brightness),
              Component(blue * t.blueMultiplier * brightness));
}

// The diffuse colour and the states of a modulated sprite, texels of alpha 0 left out.
void BeginSprite(RenderTarget& t, uint32_t diffuse) {
  t.diffuseColor = diffuse;
  SpriteStates(t, D3DTOP_MODULATE);
  t.EnableAlphaTest();
}

} // namespace

void RenderTarget::DrawSprite(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha,
                              float brightness) {
  FpuPrecisionScope fpu;
  diffuseColor = BrightColor(*this, alpha, brightness);
  SpriteStates(*this, D3DTOP_MODULATE);
  // Stage 1 is switched off so that nothing set there by an earlier draw can change the sprite.
  SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  EnableAlphaTest();
  DrawTextureTiles(dst, texture, src);
  EndSprite(*this);
}

void RenderTarget::DrawSpriteRect(DdRect* dst, cTexture* texture, const DdRect* src, uint8_t alpha,
                                  float brightness) {
  FpuPrecisionScope fpu;
  BeginSprite(*this, BrightColor(*this, alpha, brightness));
  DrawTextureTilesRect(dst, texture, src);
  EndSprite(*this);
}

void RenderTarget::DrawSpriteTinted(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha,
                                    uint8_t red, uint8_t green, uint8_t blue, float brightness) {
  FpuPrecisionScope fpu;
  BeginSprite(*this, TintColor(*this, alpha, red, green, blue, brightness));
  DrawTextureTiles(dst, texture, src);
  EndSprite(*this);
}

void RenderTarget::DrawSpriteRectTinted(DdRect* dst, cTexture* texture, const DdRect* src, uint8_t alpha,
                                        uint8_t red, uint8_t green, uint8_t blue, float brightness) {
  FpuPrecisionScope fpu;
  BeginSprite(*this, TintColor(*this, alpha, red, green, blue, brightness));
  DrawTextureTilesRect(dst, texture, src);
  EndSprite(*this);
}

void RenderTarget::DrawSpriteRotated(FloatRect& dst, cTexture* texture, const FloatRect* src,
                                     uint8_t firstAlpha, uint8_t secondAlpha, uint8_t red, uint8_t green,
                                     uint8_t blue, float brightness) {
  FpuPrecisionScope fpu;
  // The second colour belongs to the two-pass walk and differs from the first in alpha alone. It
  // must be in place before the walk, and it is cleared to 0 afterwards so that it does not
  // outlast this sprite.
  secondDiffuseColor = TintColor(*this, secondAlpha, red, green, blue, brightness);
  BeginSprite(*this, TintColor(*this, firstAlpha, red, green, blue, brightness));
  DrawTextureTilesTwoPass(dst, texture, src);
  EndSprite(*this);
  secondDiffuseColor = 0;
}

// Draws the texture's shape in one flat colour, with texture alpha times the given alpha as its
// transparency. The configured mode chooses between vertex fog and the diffuse colour; the top
// byte of color is ignored either way.
void RenderTarget::DrawSpriteColorized(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha,
                                       uint32_t color) {
  FpuPrecisionScope fpu;
  if (gDisplay.DeviceCaps.AlternativeColorizeMode == kConfigNo) {
    // Vertex fog with a fog factor of 0 turns every texel into the fog colour.
    diffuseColor = static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu;
    // With both fog modes at 0, Direct3D takes the fog factor from the top byte of the specular
    // colour, so clearing that byte gives full fog.
    specularColor &= 0x00FFFFFFu;
    SetRenderStateCached(D3DRS_FOGENABLE, 1);
    SetRenderStateCached(D3DRS_FOGCOLOR, color & 0x00FFFFFFu);
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, 0);
    SetRenderStateCached(D3DRS_FOGTABLEMODE, 0);
    SpriteStates(*this, D3DTOP_MODULATE);
  } else {
    // The flat colour goes into the diffuse colour and SELECTARG2 passes it on without the texel's
    // colour; alpha is still modulated with the texture.
    diffuseColor = static_cast<uint32_t>(alpha) << 24 | (color & 0x00FFFFFFu);
    SpriteStates(*this, D3DTOP_SELECTARG2);
  }
  EnableAlphaTest();
  DrawTextureTiles(dst, texture, src);
  EndSprite(*this);
  // Runs for both modes. Left on, fog would colour whatever is drawn next.
  SetRenderStateCached(D3DRS_FOGENABLE, 0);
}

HRESULT RenderTarget::FillRectBlended(uint8_t red, uint8_t green, uint8_t blue, const DdRect* rect,
                                      uint8_t alpha) {
  FpuPrecisionScope fpu;
  if (!device)
    return 0;
  FillStates(*this);
  return ColoredQuad(*this, red, green, blue, rect, alpha, __LINE__);
}

// Unlike FillRectBlended it does not touch the blending or stage states, so the result depends on
// what the caller has set up.
HRESULT RenderTarget::DrawColoredQuad3D(uint8_t red, uint8_t green, uint8_t blue, const DdRect* rect,
                                        uint8_t alpha) {
  FpuPrecisionScope fpu;
  if (!device)
    return 0;
  return ColoredQuad(*this, red, green, blue, rect, alpha, __LINE__);
}

// Draws the line from (x0, y0) to (x1, y1) as a band with its thickness spread evenly to both
// sides, textured when the line texture is loaded.
HRESULT RenderTarget::DrawUnitOverlay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red,
                                      uint8_t green, uint8_t blue, uint8_t alpha) {
  FpuPrecisionScope fpu;
  const auto dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
  // A line without length has no direction, and the division by length below would be a division
  // by zero.
  if ((x1 == x0 && y1 == y0) || !device)
    return 0;
  const float w = static_cast<float>(viewTileWidth) / 32.0f;
  const float length = std::sqrt(dx * dx + dy * dy);
  // The line's direction turned by a right angle and scaled to w. With tiles 64 wide w is 2, so a
  // line from (0, 0) to (100, 0) gives ox = 0 and oy = -2, a band 4 pixels thick.
  const float ox = dy * w / length, oy = -dx * w / length;
  FillStates(*this);
  const uint32_t color = Argb(alpha, Component(red * redMultiplier), Component(green * greenMultiplier),
                              Component(blue * blueMultiplier));
  const float ends[4][2] = {{static_cast<float>(x0) + ox, static_cast<float>(y0) + oy},
                            {static_cast<float>(x1) + ox, static_cast<float>(y1) + oy},
                            {static_cast<float>(x0) - ox, static_cast<float>(y0) - oy},
                            {static_cast<float>(x1) - ox, static_cast<float>(y1) - oy}};
  ColorTexVertex v[4];
  for (int i = 0; i < 4; ++i) {
    Place(*this, ends[i][0], ends[i][1], v[i].x, v[i].y);
    v[i].z = spriteDistance;
    v[i].diffuse = color;
    v[i].u = v[i].v = 0;
  }
  cTexture* line = gDisplay.LineTexture;
  if (line) {
    LoadTexture(line);
    if (line->firstTile && line->firstTile->surface) {
      // FillStates selected the diffuse colour alone; once there is a texture, colour and alpha
      // must be modulated for it to show. Without a usable surface the band stays a plain colour.
      SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      SetTextureCached(0, line->firstTile->surface);
      // u runs along the line and v across it, in the vertex order of ends.
      const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int i = 0; i < 4; ++i) {
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
      }
    }
  }
  FlushState(false);
  const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x142, v, 4, 0);
  return hr == D3D_OK ? hr : LogDxError(hr, kRenderTargetSource, __LINE__);
}

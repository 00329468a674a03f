// Text drawing with the bitmap fonts: blitting a surface font into a surface, drawing a texture
// font glyph by glyph as tinted sprites, the per-font glyph batch drawn as one indexed triangle
// list, the flush of all batches once per frame, and short strings in world space.
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/font.h"
#include "directx/fpuprecision.h"
#include "directx/rendertarget.h"
#include "directx/texture.h"

#include <algorithm>

using namespace platform;

namespace {

// Characters become glyph rectangles through GlyphFor on every path that takes a string, and a pen
// position then moves on by a fixed step per character. Surfaces get plain blits, render targets
// get tinted sprites or textured quads. QueueGlyph collects quads in the font's own buffers, which
// belong to one target at a time, and FlushBatch draws and empties them. FlushFontBatches goes
// over the fonts and gives the batches waiting for one target a common scene, so queued glyphs
// appear only once a flush has run.
const char kFontSource[] = "directx\\font";

// The world-space quads: index q * 6 .. q * 6 + 5 of glyph q is 4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3.
WorldGlyphVertex gWorldVertices[cFont::kWorldGlyphs * 4];
// Zero until the first DrawText3D call. Element 1 is 1 after the fill, so it doubles as the mark
// that the table is ready.
uint16_t gWorldIndices[cFont::kWorldGlyphs * 6];

// Glyph 2, for example, starts at vertex 8 and gets the indices 8, 9, 10, 10, 9, 11. The pattern
// never changes, so one fill serves every later string.
void FillWorldIndices() {
  for (int32_t q = 0; q < cFont::kWorldGlyphs; ++q) {
    const auto b = static_cast<uint16_t>(4 * q);
    const uint16_t quad[6] = {b,
                              static_cast<uint16_t>(b + 1),
                              static_cast<uint16_t>(b + 2),
                              static_cast<uint16_t>(b + 2),
                              static_cast<uint16_t>(b + 1),
                              static_cast<uint16_t>(b + 3)};
    std::copy(quad, quad + 6, gWorldIndices + 6 * q);
  }
}

// Multiplies texel by vertex colour in both colour and alpha, so a white texel takes the glyph's
// argb and a transparent one stays transparent.
void ModulateTextureByDiffuse(RenderTarget* t) {
  t->SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  t->SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  t->SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  t->SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  t->SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  t->SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

} // namespace

const DdRect& cFont::GlyphFor(uint8_t character) {
  DdRect rect;
  // A character without a rectangle leaves lastGlyph alone, so the glyph found before it is used
  // again. The result refers to lastGlyph itself and changes with the next successful lookup; copy
  // it to keep it longer.
  if (GetGlyphRect(character, &rect))
    lastGlyph = rect;
  return lastGlyph;
}

// ---- surfaces ----

void cFont::DrawText(cSurface* target, int32_t x, int32_t y, const char* text, bool shadow) {
  if (target == nullptr || text == nullptr)
    return;
  for (const char* p = text; *p != 0; ++p) {
    // The cast keeps characters above 127 from turning negative where char is signed.
    const DdRect& r = GlyphFor(static_cast<uint8_t>(*p));
    // With a shadow the plain page goes down first and the coloured page covers it one pixel
    // further right and down. Colour 0 takes the other branch and draws a single layer even when a
    // shadow is asked for.
    if (shadow && currentColor != 0) {
      target->Blit(x, y, &glyphPage, &r);
      target->Blit(x + 1, y + 1, &coloredPage, &r);
    } else {
      target->Blit(x, y, &coloredPage, &r);
    }
    x += advance;
  }
}

void cSurface::DrawText(cFont* font, int32_t x, int32_t y, const char* text, bool shadow) {
  if (font != nullptr)
    font->DrawText(this, x, y, text, shadow);
}

// ---- texture fonts through the device ----

void cFont::DrawTextD3D(RenderTarget* target, int32_t x, int32_t y, const char* text, bool shadow) {
  FpuPrecisionScope guard;
  if (target == nullptr || text == nullptr)
    return;
  uint8_t r = 0, g = 0, b = 0, a = 0;
  // currentColor is packed in the back buffer's pixel format, so it has to be split by that format
  // before it can tint a sprite.
  colorToRGB(gDisplay.BackBuffer.pixelFormat, static_cast<uint32_t>(currentColor), &r, &g, &b, &a);
  for (const char* p = text; *p != 0; ++p) {
    // A copy, so that the sprite calls receive a pointer to a local rectangle and not to
    // lastGlyph.
    DdRect source = GlyphFor(static_cast<uint8_t>(*p));
    if (shadow) {
      // The shadow is the same glyph in black, stretched by one pixel on every side: an 8 x 12
      // glyph at (10, 20) fills (9, 19) to (19, 33). It must be drawn before the glyph, which
      // would otherwise be covered.
      DdRect dest{x - 1, y - 1, x + glyphWidth + 1, y + glyphHeight + 1};
      target->DrawSpriteRectTinted(&dest, glyphTexture, &source, 255, 0, 0, 0, 1.0f);
    }
    DdRect dest{x, y, x + glyphWidth, y + glyphHeight};
    target->DrawSpriteRectTinted(&dest, glyphTexture, &source, 255, r, g, b, 1.0f);
    x += advance;
  }
}

void cFont::QueueGlyph(RenderTarget* target, const DdRect& dest, const DdRect& source, uint32_t argb,
                       int32_t* mode) {
  FpuPrecisionScope guard;
  if (target == nullptr || mode == nullptr)
    return;
  // The decision is written back through mode. A caller that passes the same variable for a whole
  // string has it made once, by the first glyph, and the rest follow the same path.
  if (*mode == kModeUndecided) {
    if (!batching) {
      *mode = kModeImmediate;
    } else {
      // Without a usable guard band, batching needs room around the deciding glyph. With a width
      // of 640 and glyphs 8 wide, left must be at least 9 and right below 624.
      const bool safe = dest.left >= glyphWidth + 1 && dest.top >= glyphHeight + 1 &&
                        dest.right < target->width - 2 * glyphWidth &&
                        dest.bottom < target->height - 2 * glyphHeight;
      *mode = safe || target->guardBandUsable ? kModeBatch : kModeImmediate;
    }
  }
  if (*mode == kModeImmediate) {
    DdRect d = dest, s = source;
    // The tint is passed as alpha, red, green, blue: 0x80FF4020 becomes 128, 255, 64, 32.
    target->DrawSpriteRectTinted(&d, glyphTexture, &s, static_cast<uint8_t>(argb >> 24),
                                 static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                 static_cast<uint8_t>(argb), 1.0f);
    return;
  }
  if (*mode != kModeBatch)
    return;
  // The buffers are made for the first batched glyph and kept; a flush resets only the counts.
  if (!batchVertices) {
    batchVertices = std::make_unique<GlyphVertex[]>(kBatchVertices);
    batchIndices = std::make_unique<uint16_t[]>(kBatchIndices);
    vertexCount = indexCount = 0;
  }
  // One batch has one target and fixed limits. What is pending is drawn first when four more
  // vertices or six more indices would not fit, or when the target changes.
  if (vertexCount + 4 > kBatchVertices || indexCount + 6 > kBatchIndices ||
      (batchTarget != nullptr && batchTarget != target))
    FlushBatch();
  batchTarget = target;
  // The texture is loaded before its tile size is read, since that size divides the coordinates
  // below. Without a first tile the glyph is skipped and the counts stay as they were.
  LoadTexture(glyphTexture);
  if (glyphTexture == nullptr || !glyphTexture->firstTile)
    return;
  const auto w = static_cast<float>(glyphTexture->firstTile->width);
  const auto h = static_cast<float>(glyphTexture->firstTile->height);
  // The half texel puts samples on texel centres, because pre-transformed vertices have pixel
  // centres at whole coordinates. Left edge 16 in a tile 256 wide gives 16.5 / 256 = 0.0645.
  const float uL = (static_cast<float>(source.left) + 0.5f) / w;
  const float uR = (static_cast<float>(source.right) + 0.5f) / w;
  const float vT = (static_cast<float>(source.top) + 0.5f) / h;
  const float vB = (static_cast<float>(source.bottom) + 0.5f) / h;
  const auto left = static_cast<float>(dest.left), right = static_cast<float>(dest.right);
  const auto top = static_cast<float>(dest.top), bottom = static_cast<float>(dest.bottom);
  // Depth is taken when the glyph is queued, so a later change of the target's sprite depth does
  // not move it.
  const float z = target->spriteZ, rhw = target->spriteRhw;
  GlyphVertex* v = batchVertices.get() + vertexCount;
  v[0] = GlyphVertex{left, top, z, rhw, argb, uL, vT};
  v[1] = GlyphVertex{right, top, z, rhw, argb, uR, vT};
  v[2] = GlyphVertex{right, bottom, z, rhw, argb, uR, vB};
  v[3] = GlyphVertex{left, bottom, z, rhw, argb, uL, vB};
  const auto first = static_cast<uint16_t>(vertexCount);
  // The corners run clockwise from the top left, unlike the world quads, so the index pattern
  // differs too. For first = 8 the result is 8, 9, 11, 9, 10, 11.
  const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
  for (int i = 0; i < 6; ++i)
    batchIndices[indexCount + i] = static_cast<uint16_t>(first + quad[i]);
  vertexCount += 4;
  indexCount += 6;
}

void cFont::FlushBatch() {
  FpuPrecisionScope guard;
  RenderTarget* t = batchTarget;
  // Only the drawing depends on these conditions. The reset at the end always runs, so a flush
  // with batching turned off discards the pending glyphs.
  if (batching && vertexCount > 0 && t != nullptr) {
    t->SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    t->SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    t->SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ModulateTextureByDiffuse(t);
    LoadTexture(glyphTexture);
    if (glyphTexture != nullptr && glyphTexture->firstTile)
      t->SetTextureCached(0, glyphTexture->firstTile->surface);
    t->FlushState(false);
    if (t->device)
      LogDxError(t->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST,
                                                 D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                                 batchVertices.get(), static_cast<uint32_t>(vertexCount),
                                                 batchIndices.get(), static_cast<uint32_t>(indexCount), 0),
                 kFontSource, __LINE__);
    t->SetTextureCached(0, nullptr);
  }
  vertexCount = indexCount = 0;
  batchTarget = nullptr;
}

// Tests the same conditions as FlushBatch, so a non-null answer means that a flush would draw.
RenderTarget* cFont::HasPendingBatch() const { return batching && vertexCount > 0 ? batchTarget : nullptr; }

void FlushFontBatches() {
  FpuPrecisionScope guard;
  // Slot 14 draws only in world space and is never batched.
  constexpr int32_t kBatchedSlots = 13;
  bool flushed[kBatchedSlots] = {};
  for (int32_t i = 0; i < kBatchedSlots; ++i) {
    RenderTarget* target = gFonts[i].HasPendingBatch();
    if (target == nullptr || flushed[i])
      continue;
    // A scene is opened only when the target has none, and only a scene opened here is closed
    // again; one that the caller began stays open.
    const bool began = !target->inScene;
    if (began)
      target->BeginScene();
    // Starting at i is enough, since an earlier font with this target would already have taken
    // font i along. If fonts 0 and 3 wait for one target and font 1 for another, the first pass
    // draws 0 and 3, the second draws 1.
    for (int32_t j = i; j < kBatchedSlots; ++j)
      if (!flushed[j] && gFonts[j].HasPendingBatch() == target) {
        gFonts[j].FlushBatch();
        flushed[j] = true;
      }
    if (began)
      target->EndScene();
  }
}

// ---- world space ----

void cFont::DrawText3D(RenderTarget* target, int32_t x, int32_t y, const char* text, int32_t direction) {
  FpuPrecisionScope guard;
  if (target == nullptr || text == nullptr)
    return;
  LoadTexture(glyphTexture);
  if (glyphTexture == nullptr || !glyphTexture->firstTile)
    return;
  if (gWorldIndices[1] == 0)
    FillWorldIndices();
  const auto w = static_cast<float>(glyphTexture->firstTile->width);
  const auto h = static_cast<float>(glyphTexture->firstTile->height);
  const auto tw = static_cast<float>(target->width), th = static_cast<float>(target->height);
  const float z = target->spriteDistance;
  // Turns a pixel into an offset from the middle of the target, scaled by the distance so that
  // dividing by z gives the screen fraction back. Pixel 320 of 640 gives (319.5 / 640 - 0.5) * z,
  // about -0.0008 * z.
  const auto toX = [&](int32_t px) { return ((static_cast<float>(px) - 0.5f) / tw - 0.5f) * z; };
  const auto toY = [&](int32_t py) { return ((static_cast<float>(py) - 0.5f) / th - 0.5f) * z; };

  target->SetTextureCached(0, glyphTexture->firstTile->surface);
  target->SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  target->SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Colour and alpha come from the texture alone, so neither the white vertex colour nor
  // currentColor affects this text.
  target->SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  target->SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  target->SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  target->SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  // The static arrays hold 25 glyphs: longer strings go to the device in passes of 25, which
  // keep the glyphs in their order, so the pixels are those of a single pass.
  int32_t quads = 0;
  const auto drawPass = [&] {
    // The closing call finds nothing left when the string is empty or its length is a multiple of
    // 25.
    if (quads == 0)
      return;
    target->FlushState(false);
    if (target->device)
      LogDxError(target->device->DrawIndexedPrimitive(
                     D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, gWorldVertices,
                     static_cast<uint32_t>(quads * 4), gWorldIndices, static_cast<uint32_t>(quads * 6), 0),
                 kFontSource, __LINE__);
    quads = 0;
  };
  for (const char* p = text; *p != 0; ++p) {
    const DdRect& g = GlyphFor(static_cast<uint8_t>(*p));
    const float x0 = toX(x), x1 = toX(x + glyphWidth), y0 = toY(y), y1 = toY(y + glyphHeight);
    const float u0 = static_cast<float>(g.left) / w, u1 = static_cast<float>(g.left + glyphWidth) / w;
    const float v0 = static_cast<float>(g.top) / h, v1 = static_cast<float>(g.top + glyphHeight) / h;
    WorldGlyphVertex* v = gWorldVertices + 4 * quads;
    v[0] = WorldGlyphVertex{x0, y0, z, 0xFFFFFFFFu, u0, v0};
    v[1] = WorldGlyphVertex{x1, y0, z, 0xFFFFFFFFu, u1, v0};
    v[2] = WorldGlyphVertex{x0, y1, z, 0xFFFFFFFFu, u0, v1};
    v[3] = WorldGlyphVertex{x1, y1, z, 0xFFFFFFFFu, u1, v1};
    // Drawing as soon as the array is full keeps 4 * quads inside it for the next glyph. A string
    // of 30 characters goes out as 25 and then 5.
    if (++quads == kWorldGlyphs)
      drawPass();
    // Directions 0 to 3 run right, left, up and down, with y growing downward. Vertical text steps
    // by the cell height and not by the advance; another value leaves all glyphs on one spot.
    switch (direction) {
    case 0:
      x += advance;
      break;
    case 1:
      x -= advance;
      break;
    case 2:
      y -= cellHeight;
      break;
    case 3:
      y += cellHeight;
      break;
    default:
      break;
    }
  }
  drawPass();
  target->SetTextureCached(0, nullptr);
}

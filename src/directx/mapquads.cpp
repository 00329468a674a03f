// Map quads: one diamond per call drawn at once with a texture rectangle on its corners or with
// continuous terrain coordinates, and the appends of diamonds to the locked quad batch of the
// current vertex form.
#include "directx/mapquads.h"

#include "directx/dxerror.h"
#include "directx/fpuprecision.h"

#include <cstring>

using namespace platform;

namespace {

// Each diamond passes through the same steps: Build places and colours its five points in screen
// and world form, MapCorners or MapEdges adds texture coordinates, and Emit writes the vertices in
// one form. DrawNow sends them to the device at once, while Append adds them to a batch that must
// already be locked. The target's guardBandUsable flag selects both the vertex form and the batch,
// so it must not change while a batch is being filled. A nonzero blackTriangleMask makes the
// five-point paths emit a black twin of each point and pick between the twins by index.
constexpr uint32_t kBlack = 0xFF000000u;

// Covers the fields that all four vertex types share; position and the second coordinate pair
// differ between them and are left to Put.
template <class V> void Fill(V& v, const mapquad::Point& p, uint32_t diffuse, uint32_t specular) {
  v.diffuse = diffuse;
  v.specular = specular;
  v.tu = p.u;
  v.tv = p.v;
}

} // namespace

// Heights 18 to 24 lift the corners; the view never has an odd height.
const float CornerLiftTable[30][2] = {
    {0, 0},       {0, 0}, {0, 0},       {0, 0}, {0, 0},       {0, 0}, {0, 0}, {0, 0}, {0, 0},       {0, 0},
    {0, 0},       {0, 0}, {0, 0},       {0, 0}, {0, 0},       {0, 0}, {0, 0}, {0, 0}, {1.0f, 0.2f}, {0, 0},
    {1.2f, 0.2f}, {0, 0}, {1.2f, 0.2f}, {0, 0}, {1.2f, 0.2f}, {0, 0}, {0, 0}, {0, 0}, {0, 0},       {0, 0},
};

namespace mapquad {

void Build(const RenderTarget& target, const QuadCorners& c, const uint32_t colors[5], Diamond& out) {
  float a = 0, b = 0;
  // A tile height outside the table gives no lift. At height 20 the lifts are 1.2 and 0.2, so a
  // top corner at y 100 lands on 100 - 1 - 1.2 = 97.8.
  if (target.viewTileHeight >= 0 && target.viewTileHeight < 30) {
    a = CornerLiftTable[target.viewTileHeight][0];
    b = CornerLiftTable[target.viewTileHeight][1];
  }
  Point* p = out.p;
  p[kTop].x = static_cast<float>(c.topX) - 0.5f;
  p[kTop].y = static_cast<float>(c.topY) - 1.0f - a;
  p[kRight].x = static_cast<float>(c.rightX) + 1.0f;
  p[kRight].y = static_cast<float>(c.rightY) - 0.5f - b;
  p[kLeft].x = static_cast<float>(c.leftX) - 1.5f;
  p[kLeft].y = static_cast<float>(c.leftY) - 0.5f - b;
  p[kBottom].x = static_cast<float>(c.bottomX) - 0.5f;
  p[kBottom].y = static_cast<float>(c.bottomY) + 1.5f;
  // The centre lies straight below the top corner, whatever the side corners' x, and only its y is
  // an average of all four.
  p[kCentre].x = p[kTop].x;
  p[kCentre].y = (p[kTop].y + p[kRight].y + p[kLeft].y + p[kBottom].y) / 4.0f;

  const float d = target.spriteDistance;
  const auto w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  // Runs over the four corners only. The centre's world position is derived from theirs
  // afterwards, by the same rule as on the screen.
  for (int i = kTop; i <= kLeft; ++i) {
    p[i].wx = (p[i].x / w - 0.5f) * d;
    p[i].wy = (p[i].y / h - 0.5f) * d;
  }
  p[kCentre].wx = p[kTop].wx;
  p[kCentre].wy = (p[kTop].wy + p[kRight].wy + p[kLeft].wy + p[kBottom].wy) / 4.0f;

  // The colours arrive as top, left, right, bottom, centre, which is not the order of the points.
  // A plain copy by index would put them on the wrong corners.
  p[kTop].diffuse = colors[0];
  p[kLeft].diffuse = colors[1];
  p[kRight].diffuse = colors[2];
  p[kBottom].diffuse = colors[3];
  p[kCentre].diffuse = colors[4];
  out.specular = target.mapQuadSpecular ? target.specularColor : 0;
  // Append chooses its batch by the same flag, which keeps the vertex size in step with the buffer
  // it writes to.
  out.screenForm = target.guardBandUsable;
}

void MapCorners(Diamond& d, const DdRect* rect, float width, float height, bool rotate, int pair) {
  // A null rectangle covers the whole tile, giving coordinates from 0 to 1. A rectangle from 0 to
  // 64 in a tile 256 wide gives 0 to 0.25.
  const DdRect r = rect ? *rect : DdRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  const float l = static_cast<float>(r.left) / width, t = static_cast<float>(r.top) / height;
  const float rr = static_cast<float>(r.right) / width, b = static_cast<float>(r.bottom) / height;
  struct Uv {
    float u, v;
  } top{l, t}, right{rr, t}, bottom{rr, b}, left{l, b};
  // Every corner takes the coordinates its counter-clockwise neighbour had: the top gets the
  // left's, the right gets the top's. The picture thus turns a quarter clockwise, and the centre
  // is unaffected.
  if (rotate) {
    top = {l, b};
    right = {l, t};
    bottom = {rr, t};
    left = {rr, b};
  }
  const Uv centre{(l + rr) / 2.0f, (t + b) / 2.0f};
  // Must keep the order of the point enumeration, because the loop copies by index.
  const Uv uv[5] = {centre, top, right, bottom, left};
  for (int i = 0; i < 5; ++i) {
    (pair == 0 ? d.p[i].u : d.p[i].u2) = uv[i].u;
    (pair == 0 ? d.p[i].v : d.p[i].v2) = uv[i].v;
  }
}

void MapEdges(Diamond& d, const FloatRect& rect, float scaleU, float scaleV) {
  // The corners lie on the middles of the rectangle's edges, not on its corners as in MapCorners.
  // Edges 300 and 364 scaled by 1/256 give 1.171875 and 1.421875.
  float l = rect.left * scaleU, t = rect.top * scaleV;
  float r = rect.right * scaleU, b = rect.bottom * scaleV;
  // Keep the coordinates small; stage 0 wraps, so whole repeats make no difference.
  const auto wholeU = static_cast<float>(static_cast<int32_t>(l));
  // The cast drops the fraction toward zero, so a start of -1.17 becomes -0.17 and stays negative.
  // Both opposite edges lose the same whole number, which keeps the extent.
  const auto wholeV = static_cast<float>(static_cast<int32_t>(t));
  l -= wholeU;
  r -= wholeU;
  t -= wholeV;
  b -= wholeV;
  const float um = (l + r) / 2.0f, vm = (t + b) / 2.0f;
  d.p[kTop].u = um;
  d.p[kTop].v = t;
  d.p[kRight].u = r;
  d.p[kRight].v = vm;
  d.p[kBottom].u = um;
  d.p[kBottom].v = b;
  d.p[kLeft].u = l;
  d.p[kLeft].v = vm;
  d.p[kCentre].u = um;
  d.p[kCentre].v = vm;
}

size_t VertexBytes(bool screenForm, bool twoPairs) {
  if (twoPairs)
    return screenForm ? sizeof(ScreenQuadVertex2) : sizeof(WorldQuadVertex2);
  return screenForm ? sizeof(ScreenQuadVertex) : sizeof(WorldQuadVertex);
}

} // namespace mapquad

namespace {

// The z and rhw of the screen form; the world form places every vertex at distance d.
struct Depth {
  float z, rhw, d;
};

template <class V>
void Put(uint8_t*& out, const mapquad::Point& p, uint32_t diffuse, uint32_t specular, const Depth& depth) {
  V v{};
  // Decided at compile time by whether the type has rhw: pre-transformed vertices take the pixel
  // position, the others the world position.
  if constexpr (requires { v.rhw; }) {
    v.x = p.x;
    v.y = p.y;
    v.z = depth.z;
    v.rhw = depth.rhw;
  } else {
    v.x = p.wx;
    v.y = p.wy;
    v.z = depth.d;
  }
  Fill(v, p, diffuse, specular);
  if constexpr (requires { v.tu2; }) {
    v.tu2 = p.u2;
    v.tv2 = p.v2;
  }
  // The vertex is completed in a local and copied as bytes, so the output needs no alignment. The
  // cursor then stands at the next vertex.
  std::memcpy(out, &v, sizeof v);
  out += sizeof v;
}

} // namespace

namespace mapquad {

size_t Emit(const Diamond& d, bool twoPairs, const int* ids, int count, bool paired, uint8_t* out,
            const RenderTarget& target) {
  const Depth depth{target.spriteZ, target.spriteRhw, target.spriteDistance};
  uint8_t* at = out;
  auto one = [&](const Point& p, uint32_t diffuse) {
    if (twoPairs) {
      if (d.screenForm)
        Put<ScreenQuadVertex2>(at, p, diffuse, d.specular, depth);
      else
        Put<WorldQuadVertex2>(at, p, diffuse, d.specular, depth);
    } else {
      if (d.screenForm)
        Put<ScreenQuadVertex>(at, p, diffuse, d.specular, depth);
      else
        Put<WorldQuadVertex>(at, p, diffuse, d.specular, depth);
    }
  };
  for (int i = 0; i < count; ++i) {
    const Point& p = d.p[ids[i]];
    one(p, p.diffuse);
    // The twin directly after its point puts point k at vertex 2k and its black copy at 2k + 1,
    // the layout MaskedIndices counts on.
    if (paired)
      one(p, kBlack);
  }
  return static_cast<size_t>(at - out);
}

void MaskedIndices(uint8_t mask, uint16_t out[12]) {
  // Even numbers are the coloured vertices of centre, top, right, bottom and left, in that order;
  // adding 1 reaches the black twin. Mask 5 turns triangle 0 into 1, 3, 5 and triangle 2 into 1,
  // 7, 9, and leaves the other two coloured.
  static constexpr uint16_t kTriangles[4][3] = {{0, 2, 4}, {0, 4, 6}, {0, 6, 8}, {0, 2, 8}};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      out[k * 3 + j] = static_cast<uint16_t>(kTriangles[k][j] + ((mask >> k) & 1));
}

HRESULT DrawNow(RenderTarget& target, const Diamond& d, bool twoPairs, int line) {
  // The top corner is repeated at the end to close the fan, so six vertices make four triangles.
  static constexpr int kFan[6] = {kCentre, kTop, kRight, kBottom, kLeft, kTop};
  static constexpr int kPaired[5] = {kCentre, kTop, kRight, kBottom, kLeft};
  // Sized for the largest case, ten vertices of 40 bytes. Being static, it is overwritten by the
  // next diamond.
  alignas(16) static uint8_t vertices[10 * sizeof(ScreenQuadVertex2)];
  const uint32_t fvf = twoPairs ? (d.screenForm ? kScreenQuadFvf2 : kWorldQuadFvf2)
                                : (d.screenForm ? kScreenQuadFvf : kWorldQuadFvf);
  // The device is used without a test here; callers check it first.
  target.FlushState(false);
  HRESULT hr;
  if (target.blackTriangleMask == 0) {
    Emit(d, twoPairs, kFan, 6, false, vertices, target);
    hr = target.device->DrawPrimitive(D3DPT_TRIANGLEFAN, fvf, vertices, 6, 0);
  } else {
    uint16_t indices[12];
    MaskedIndices(target.blackTriangleMask, indices);
    Emit(d, twoPairs, kPaired, 5, true, vertices, target);
    hr = target.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, fvf, vertices, 10, indices, 12, 0);
  }
  return hr == D3D_OK ? hr : LogDxError(hr, kRenderTargetSource, line);
}

} // namespace mapquad

using namespace mapquad;

HRESULT RenderTarget::DrawTexturedQuad(const QuadCorners& corners, const uint32_t colors[5],
                                       const cTextureTile* tile, const DdRect* textureRect, bool rotate) {
  FpuPrecisionScope fpu;
  if (!inScene || !device)
    return 0;
  Diamond d;
  Build(*this, corners, colors, d);
  // Without a surface the coordinates stay 0 and an empty texture pointer is bound.
  if (tile && tile->surface)
    MapCorners(d, textureRect, static_cast<float>(tile->surface->Width()),
               static_cast<float>(tile->surface->Height()), rotate, 0);
  SetTextureCached(0, tile ? tile->surface : DdSurfacePtr());
  return DrawNow(*this, d, false, __LINE__);
}

HRESULT RenderTarget::DrawTerrainQuad(const QuadCorners& corners, const uint32_t colors[5],
                                      const cTextureTile* tile, const FloatRect& textureRect) {
  FpuPrecisionScope fpu;
  // The tile's surface is required because its size is the divisor for the coordinates. The 0
  // returned for a skipped quad is the same value as D3D_OK.
  if (!inScene || !device || !tile || !tile->surface)
    return 0;
  Diamond d;
  Build(*this, corners, colors, d);
  MapEdges(d, textureRect, 1.0f / static_cast<float>(tile->surface->Width()),
           1.0f / static_cast<float>(tile->surface->Height()));
  SetTextureCached(0, tile->surface);
  // Two-pair vertices are used although MapEdges fills only the first pair; the second stays 0.
  return DrawNow(*this, d, true, __LINE__);
}

namespace {

// Copies a diamond's vertices and indices (plus the base index) to the batch's cursor.
HRESULT Append(RenderTarget& target, const Diamond& d, const int* ids, int count, bool paired,
               const uint16_t* indices, int indexCount) {
  QuadBatch& batch = target.guardBandUsable ? target.screenBatch : target.worldBatch;
  if (!batch.vertices)
    return 0;
  const int vertexCount = paired ? 2 * count : count;
  // Both limits are tested before anything is written. A diamond that does not fit is left out
  // whole, with the cursors and counts unchanged.
  if (batch.vertexCount + vertexCount > batch.vertexLimit || batch.indexCount + indexCount > batch.indexLimit)
    return 0;
  const size_t bytes = Emit(d, true, ids, count, paired, batch.vertices, target);
  batch.vertices += bytes;
  // Indices count from the diamond's own first vertex. With a base of 10, the triangle 1, 2, 0 is
  // stored as 11, 12, 10.
  for (int i = 0; i < indexCount; ++i)
    *batch.indices++ = static_cast<uint16_t>(indices[i] + batch.baseIndex);
  batch.vertexCount += vertexCount;
  // The base advances by the vertices really written, 4, 5 or 10, so the next diamond's indices
  // start behind them.
  batch.baseIndex += vertexCount;
  batch.indexCount += indexCount;
  return 0;
}

} // namespace

namespace {

// The diamond of a batch append, or false when the batch of the current form is not locked.
// Both batches take coordinates in 256ths, whatever texture is bound.
bool BatchDiamond(RenderTarget& target, const QuadCorners& corners, const uint32_t colors[5],
                  const FloatRect& textureRect, Diamond& d) {
  if (!target.inScene || !(target.guardBandUsable ? target.screenBatch : target.worldBatch).vertices)
    return false;
  Build(target, corners, colors, d);
  MapEdges(d, textureRect, 0.00390625f, 0.00390625f);
  return true;
}

} // namespace

HRESULT RenderTarget::AddQuadToBatch(const QuadCorners& corners, const uint32_t colors[5],
                                     const FloatRect& textureRect) {
  FpuPrecisionScope fpu;
  // Reused between calls: positions, colours and the first coordinate pair are rewritten each
  // time, and the second pair keeps its initial 0.
  static Diamond d;
  if (!BatchDiamond(*this, corners, colors, textureRect, d))
    return 0;
  static constexpr int kIds[5] = {kCentre, kTop, kRight, kBottom, kLeft};
  if (blackTriangleMask == 0) {
    // Four triangles around the centre, in the unpaired numbering where the centre is 0 and the
    // corners are 1 to 4.
    static constexpr uint16_t kIndices[12] = {1, 2, 0, 2, 3, 0, 0, 3, 4, 1, 0, 4};
    return Append(*this, d, kIds, 5, false, kIndices, 12);
  }
  uint16_t indices[12];
  MaskedIndices(blackTriangleMask, indices);
  return Append(*this, d, kIds, 5, true, indices, 12);
}

HRESULT RenderTarget::AddPlainQuadToBatch(const QuadCorners& corners, const uint32_t colors[5],
                                          const FloatRect& textureRect) {
  FpuPrecisionScope fpu;
  static Diamond d;
  if (!BatchDiamond(*this, corners, colors, textureRect, d))
    return 0;
  // Leaves out the centre and its colour and splits the diamond from top to bottom, for 4 vertices
  // and 6 indices in place of 5 and 12. The black triangle mask is not consulted.
  static constexpr int kIds[4] = {kTop, kRight, kBottom, kLeft};
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  return Append(*this, d, kIds, 4, false, kIndices, 6);
}

// The vertices of the map diamonds and the steps that build them, shared by the plain map quads,
// the quad batches and the terrain transitions. A diamond is four corners around a centre that
// has the top corner's x; every corner moves by a fixed sub-pixel offset and is lifted by the
// view's tile height, and each form (screen or world) of a vertex lands on the same pixel.
#pragma once

#include "directx/rendertarget.h"

#include <cstddef>
#include <cstdint>

// Pre-transformed, one coordinate pair (FVF 0x1C4).
struct ScreenQuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float tu, tv;
};
// Untransformed, one coordinate pair (FVF 0x1C2).
struct WorldQuadVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float tu, tv;
};
// Pre-transformed, two coordinate pairs (FVF 0x2C4): the screen batch.
struct ScreenQuadVertex2 {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float tu, tv, tu2, tv2;
};
// Untransformed, two coordinate pairs (FVF 0x2C2): the world batch.
struct WorldQuadVertex2 {
  float x, y, z;
  uint32_t diffuse, specular;
  float tu, tv, tu2, tv2;
};
static_assert(sizeof(ScreenQuadVertex) == 32 && sizeof(WorldQuadVertex) == 28);
static_assert(sizeof(ScreenQuadVertex2) == 40 && sizeof(WorldQuadVertex2) == 36);

inline constexpr uint32_t kScreenQuadFvf = 0x1C4;
inline constexpr uint32_t kWorldQuadFvf = 0x1C2;
inline constexpr uint32_t kScreenQuadFvf2 = 0x2C4;
inline constexpr uint32_t kWorldQuadFvf2 = 0x2C2;

// By the view's tile height in pixels: how far the top corner (a) and the side corners (b) rise.
extern const float CornerLiftTable[30][2];

namespace mapquad {

// Vertex order of a diamond: the centre first, then the corners clockwise from the top.
enum : int { kCentre = 0, kTop = 1, kRight = 2, kBottom = 3, kLeft = 4 };

struct Point {
  float x = 0, y = 0;   // screen position after the offsets
  float wx = 0, wy = 0; // the same in the world form
  uint32_t diffuse = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct Diamond {
  Point p[5];
  uint32_t specular = 0;
  bool screenForm = true;
};

// Positions in both forms, the corner colours (given top, left, right, bottom, centre) and the
// specular colour of the target; texture coordinates 0.
void Build(const RenderTarget& target, const QuadCorners& corners, const uint32_t colors[5], Diamond& out);
// Corner mapping of an integer texel rectangle (whole tile when null) divided by the tile's
// size, into coordinate pair 0 or 1; turned a quarter with rotate.
void MapCorners(Diamond& d, const platform::DdRect* rect, float width, float height, bool rotate, int pair);
// Edge mapping of a float texel rectangle scaled by (scaleU, scaleV), reduced by the integer
// parts of the scaled left and top edges, into coordinate pair 0.
void MapEdges(Diamond& d, const FloatRect& rect, float scaleU, float scaleV);

// Writes the points named by ids, in the form of the diamond and with one or two coordinate
// pairs; with paired, each point is followed by its opaque black copy. Returns the bytes written.
size_t Emit(const Diamond& d, bool twoPairs, const int* ids, int count, bool paired, uint8_t* out,
            const RenderTarget& target);
// Bytes of one vertex of the diamond's form.
size_t VertexBytes(bool screenForm, bool twoPairs);
// The twelve indices of a masked diamond: triangle k takes the black copies when bit k is set.
void MaskedIndices(uint8_t mask, uint16_t out[12]);

// Draws a diamond at once: a fan of six vertices, or the masked indexed list. The failing
// result is reported with the given source line.
platform::HRESULT DrawNow(RenderTarget& target, const Diamond& d, bool twoPairs, int line);

} // namespace mapquad

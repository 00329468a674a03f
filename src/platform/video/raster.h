// The software rasteriser under the Direct3D device: triangles in screen space on a grid of
// 1/16 pixel with the top-left fill rule, attributes interpolated in fixed point, and a pixel
// pipeline of two texture stages, fog, alpha test, z test, blending and ordered dithering into
// raw pixel rows. All pixel arithmetic is integer, so a scene gives the same bytes everywhere.
//
// Rules (a reference implementation in the tests follows them independently):
// - Vertex x and y snap to 1/16 pixel, rounding halves up. Pixel centres lie on integer
//   coordinates. A pixel is covered when it lies inside all three edges, or on an edge that is
//   a top edge (horizontal, interior below) or a left edge (interior to its right).
// - Every attribute is a plane over the snapped triangle. Its value at pixel (x, y) is
//   S + Gx * x + Gy * y in fixed point, where S is the exact plane value at pixel (0, 0) and Gx,
//   Gy its exact gradients per pixel, each rounded half up to the fixed-point unit; the sum is
//   taken modulo 2^32 as a signed 32-bit value. Units: colour and fog channels 1/65536 of a
//   step of 8-bit colour, texture coordinates 1/65536 texel (coordinate times the size of the
//   stage's texture), depth 2^-24.
// - A colour channel is clamp((v + 0x8000) >> 16, 0, 255); depth is clamp(v, 0, 2^24) * 2^-24.
#pragma once

#include <cstdint>

namespace platform {

// Target formats, numbered as the surface pixel-format codes.
enum class RasterFormat : uint8_t { R5G6B5 = 1, X1R5G5B5 = 2, X8R8G8B8 = 4, A8R8G8B8 = 6 };

constexpr int RasterBytesPerPixel(RasterFormat f) {
  return f == RasterFormat::R5G6B5 || f == RasterFormat::X1R5G5B5 ? 2 : 4;
}

// Pixel rows to draw into, with an optional float z-buffer of the same size.
struct RasterTarget {
  uint8_t* pixels = nullptr;
  int pitch = 0; // bytes
  int width = 0;
  int height = 0;
  RasterFormat format = RasterFormat::R5G6B5;
  float* z = nullptr;
  int zPitch = 0; // floats
  // When not null: for each row, the columns [zFrom, zTo) that a draw writing depth reached; the
  // rasteriser widens them (the device clears only there, see D3dDevice::Clear).
  int32_t* zFrom = nullptr;
  int32_t* zTo = nullptr;
};

// A texture's sampling copy: ARGB8888 texels (alpha in bits 24..31).
struct RasterTexture {
  const uint32_t* texels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0; // texels
};

// One texture stage as the device's stage states give it.
struct RasterStage {
  uint8_t colorOp = 1, colorArg1 = 2, colorArg2 = 1;
  uint8_t alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1;
  uint8_t texCoordIndex = 0;
  uint8_t addressU = 1, addressV = 1;
  uint8_t magFilter = 1, minFilter = 1;
};

// Everything of the device's state that decides a pixel.
struct PixelState {
  RasterStage stage[2];
  const RasterTexture* texture[2] = {nullptr, nullptr};
  bool alphaBlend = false;
  uint8_t srcBlend = 2, destBlend = 1; // ONE, ZERO
  bool alphaTest = false;
  uint8_t alphaFunc = 8; // ALWAYS
  uint8_t alphaRef = 0;
  bool zEnable = false;
  bool zWrite = true;
  uint8_t zFunc = 4; // LESSEQUAL
  bool fog = false;
  uint32_t fogColor = 0; // 0x00RRGGBB
  bool dither = false;
  bool flatShade = false;
  uint8_t cullMode = 1; // NONE; CW 2 and CCW 3 drop triangles of that winding on screen
};

// A vertex after transform and viewport: screen x, y and z, colours, two coordinate sets.
struct RasterVertex {
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0xFFFFFFFFu;
  uint32_t specular = 0;
  float u[2] = {0, 0};
  float v[2] = {0, 0};
};

// The scissor: the pixels x0 <= x < x1, y0 <= y < y1 (always inside the target).
struct RasterRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A clip mask of one bit per pixel: pixel (x, y) may be drawn when bit x % 64 of word
// y * wordsPerRow + x / 64 is set. Pixels outside width and height are never drawn.
struct RasterMask {
  const uint64_t* bits = nullptr;
  int wordsPerRow = 0;
  int width = 0;
  int height = 0;
};

namespace raster {
// What decides a span function, normalised from a PixelState (rasterpipeline.h): fields that
// the state makes irrelevant are 0, so equal behaviour gives equal keys.
struct PipelineKey {
  uint8_t colorOp[2] = {1, 1}, colorArg1[2] = {}, colorArg2[2] = {};
  uint8_t alphaOp[2] = {1, 1}, alphaArg1[2] = {}, alphaArg2[2] = {};
  uint8_t texCoord[2] = {}, addressU[2] = {}, addressV[2] = {}, filter[2] = {};
  uint8_t blend = 0; // 0 off, 1 on, 2 colour left untouched (ZERO, ONE)
  uint8_t srcBlend = 0, destBlend = 0;
  uint8_t alphaFunc = 0; // 0 no alpha test
  uint8_t zFunc = 0;     // 0 no depth test
  uint8_t zWrite = 0;
  uint8_t fog = 0;
  uint8_t dither = 0;
  uint8_t format = 1;
  constexpr bool operator==(const PipelineKey&) const = default;
};
struct SpanEntry;
struct Outline;
} // namespace raster

class Rasterizer {
public:
  // Prepares drawing with a state; picks the span function for it. The state's textures must
  // stay valid until the next Begin, and so must the mask when one is given: then only the
  // pixels it holds are drawn, each exactly as without it.
  void Begin(const RasterTarget& target, const RasterRect& scissor, const PixelState& state,
             const RasterMask* mask = nullptr);

  // Draws one triangle (culling is the caller's business).
  void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
  // Draws two triangles as one quad, a row at a time, when that gives the same pixels as drawing
  // them one after the other: they share an edge (two identical vertices), lie on opposite sides
  // of it, make a convex quad, are culled alike, and every attribute the state uses lies on one
  // plane over all four corners. Answers whether it drew them; when not, it drew nothing.
  bool DrawQuad(const RasterVertex* const first[3], const RasterVertex* const second[3]);
  // Draws four triangles that make a map cell's fan: each has one corner at the same place (the
  // cell's centre), its other two at corners of the cell's outline that it shares with the
  // triangle before and the one after it (the last with the first), and a texture stage samples.
  // The pixels are those of the four drawn one after the other with DrawTriangle (the quad test
  // of such a fan's halves fails on their texture coordinates, so the cell is set up as a whole
  // without it). Answers whether the triangles made such a fan; when not, it drew nothing.
  bool DrawFan(const RasterVertex* const triangles[4][3]);

  // For tests and benchmarks: draw every span through the generic path, through the
  // specialised spans without their vector forms, or with the 128-bit forms only. Best takes
  // the 256-bit forms where the processor has them.
  enum class Path { Best, Generic, Scalar, Sse2 };
  void SetPath(Path path) { mPath = path; }
  // Whether Best draws with the 256-bit forms on this processor.
  static bool WideSpans();
  // True when the current state has a specialised span function.
  bool Specialised() const;

  // The names of the specialised span functions, and a state for each (tests draw every one
  // through both paths).
  static int SpecialisedCount();
  static const char* SpecialisedName(int index);
  static PixelState SpecialisedState(int index);

private:
  // DrawTriangle after its corners were snapped into the outline.
  void DrawSnapped(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, raster::Outline& outline);
  // Walks the outline's rows; false (nothing drawn) when a quad's attributes are not planar.
  bool DrawOutline(const raster::Outline& outline, const RasterVertex* const corners[4],
                   const RasterVertex* flat);

  RasterTarget mTarget;
  RasterRect mScissor;
  const RasterMask* mMask = nullptr;
  PixelState mState;
  Path mPath = Path::Best;
  raster::PipelineKey mKey;
  bool mHaveKey = false;
  const raster::SpanEntry* mSpan = nullptr; // null: the generic path
  // What Begin found the key to use: the textures its stages sample and its attributes.
  const RasterTexture* mSampled[2] = {nullptr, nullptr};
  uint8_t mUsed[16] = {};
  int mUsedCount = 0;
};

// The blend-and-store step over one span for one state, scalar and vector forms (tests compare
// them). src holds ARGB colours after the stages and fog; keep says which pixels passed the
// alpha and z tests. Writes only kept pixels; x and y place the dither pattern.
void StoreSpanScalar(const PixelState& state, RasterFormat format, uint8_t* row, int x, int y, int count,
                     const uint32_t* src, const uint8_t* keep);
bool StoreSpanVector(const PixelState& state, RasterFormat format, uint8_t* row, int x, int y, int count,
                     const uint32_t* src, const uint8_t* keep);

} // namespace platform

// Triangle setup and traversal, the state key and the generic span path.
#include "platform/video/raster.h"

#include "platform/video/rasterpipeline.h"
#include "platform/video/rasterspans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace platform {

static_assert(raster::kAttrCount <= 16, "Rasterizer::mUsed holds every attribute");

namespace raster {
namespace {

bool UsesArg1(uint8_t op) { return op != D3DTOP_SELECTARG2; }
bool UsesArg2(uint8_t op) { return op != D3DTOP_SELECTARG1; }

} // namespace

PipelineKey MakeKey(const PixelState& s, RasterFormat format, bool hasZ) {
  PipelineKey k;
  for (int i = 0; i < 2; ++i) {
    const RasterStage& st = s.stage[i];
    if (st.colorOp == D3DTOP_DISABLE)
      break;
    auto norm = [&](uint8_t arg) -> uint8_t {
      uint8_t a = arg & D3DTA_SELECTMASK;
      if (a == D3DTA_CURRENT && i == 0)
        a = D3DTA_DIFFUSE;
      if ((a == D3DTA_TEXTURE && !s.texture[i]) || a == D3DTA_TFACTOR || a > D3DTA_SPECULAR)
        a = kArgWhite;
      return a;
    };
    uint8_t op = st.colorOp;
    if (op != D3DTOP_SELECTARG1 && op != D3DTOP_SELECTARG2 && op != D3DTOP_MODULATE &&
        op != D3DTOP_MODULATEALPHA_ADDCOLOR && op != D3DTOP_DOTPRODUCT3)
      op = D3DTOP_SELECTARG1;
    k.colorOp[i] = op;
    k.colorArg1[i] = UsesArg1(op) ? norm(st.colorArg1) : 0;
    k.colorArg2[i] = UsesArg2(op) ? norm(st.colorArg2) : 0;
    uint8_t aop = st.alphaOp, a1 = st.alphaArg1, a2 = st.alphaArg2;
    if (aop == D3DTOP_DISABLE) {
      aop = D3DTOP_SELECTARG1;
      a1 = D3DTA_CURRENT;
    } else if (aop != D3DTOP_SELECTARG2 && aop != D3DTOP_MODULATE) {
      aop = D3DTOP_SELECTARG1;
    }
    k.alphaOp[i] = aop;
    k.alphaArg1[i] = UsesArg1(aop) ? norm(a1) : 0;
    k.alphaArg2[i] = UsesArg2(aop) ? norm(a2) : 0;
    if (StageSamples(k, i)) {
      k.texCoord[i] = st.texCoordIndex & 1;
      k.addressU[i] = st.addressU >= 1 && st.addressU <= 3 ? st.addressU : D3DTADDRESS_WRAP;
      k.addressV[i] = st.addressV >= 1 && st.addressV <= 3 ? st.addressV : D3DTADDRESS_WRAP;
      k.filter[i] = st.magFilter == D3DTFILTER_LINEAR ? D3DTFILTER_LINEAR : D3DTFILTER_POINT;
    }
  }
  if (s.alphaBlend) {
    if (s.srcBlend == D3DBLEND_ZERO && s.destBlend == D3DBLEND_ONE) {
      k.blend = 2;
    } else if (!(s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO)) {
      k.blend = 1;
      k.srcBlend = s.srcBlend;
      k.destBlend = s.destBlend;
    }
  }
  if (s.alphaTest && s.alphaFunc >= D3DCMP_NEVER && s.alphaFunc < D3DCMP_ALWAYS)
    k.alphaFunc = s.alphaFunc;
  if (s.zEnable && hasZ) {
    k.zFunc = s.zFunc >= D3DCMP_NEVER && s.zFunc <= D3DCMP_ALWAYS ? s.zFunc : D3DCMP_ALWAYS;
    k.zWrite = s.zWrite ? 1 : 0;
  }
  k.fog = s.fog ? 1 : 0;
  k.dither = s.dither && RasterBytesPerPixel(format) == 2 ? 1 : 0;
  k.format = static_cast<uint8_t>(format);
  return k;
}

bool StageSamples(const PipelineKey& k, int i) {
  if (k.colorOp[i] == D3DTOP_DISABLE)
    return false;
  return k.colorArg1[i] == D3DTA_TEXTURE || k.colorArg2[i] == D3DTA_TEXTURE ||
         k.alphaArg1[i] == D3DTA_TEXTURE || k.alphaArg2[i] == D3DTA_TEXTURE;
}

void GenericSpan(const PipelineKey& key, const SpanContext& c, SpanRow& r, bool vector) {
  RunSpan(RuntimeKey{&key}, c, r, vector);
}

} // namespace raster

using namespace raster;

namespace {

using Int128 = __int128;

constexpr int64_t kSnapLimit = int64_t{1} << 27; // 2^23 pixels in 1/16 units
constexpr double kFixLimit = 1099511627776.0;    // 2^40
// How many rows ahead of the span being drawn its target and depth rows are prefetched.
constexpr int64_t kPrefetchRows = 2;

int64_t Snap(float f) {
  double v = std::floor(static_cast<double>(f) * 16.0 + 0.5);
  if (!(v >= -static_cast<double>(kSnapLimit)))
    return -kSnapLimit;
  if (!(v <= static_cast<double>(kSnapLimit)))
    return kSnapLimit;
  return static_cast<int64_t>(v);
}

int64_t Fix(double v) {
  v = std::floor(v + 0.5);
  if (!(v >= -kFixLimit))
    return static_cast<int64_t>(-kFixLimit);
  if (!(v <= kFixLimit))
    return static_cast<int64_t>(kFixLimit);
  return static_cast<int64_t>(v);
}

int64_t FloorDiv64(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

bool FitsInt64(Int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

// Operands that fit in 64 bits (most of a frame's planes) take the machine's division, the
// same quotient at a fraction of the wide division's cost.
Int128 FloorDiv(Int128 a, Int128 b) {
  if (FitsInt64(a) && FitsInt64(b) && a != INT64_MIN)
    return FloorDiv64(static_cast<int64_t>(a), static_cast<int64_t>(b));
  Int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// round(n / d), halves up, for d > 0.
Int128 RoundDiv(Int128 n, Int128 d) { return FloorDiv(2 * n + d, 2 * d); }

// Left uninitialised where it is declared: a triangle's set-up fills the planes it uses.
struct Plane {
  uint32_t s, gx, gy;
};

} // namespace

namespace raster {

// The snapped corners of what one walk draws: a triangle, or the convex quad of two triangles
// that share an edge. Corners 0 to 2 are a triangle of it in clockwise order (positive area),
// whose planes every attribute takes; corner 3 is the quad's fourth. The edges run along the
// outline in clockwise order.
struct Outline {
  int64_t X[4], Y[4];
  Int128 area; // of corners 0 to 2
  int count = 3;
  int order[4] = {0, 1, 2, 3};
  // The plane through the values of corners 0 to 2.
  Plane Make(int64_t q0, int64_t q1, int64_t q2) const {
    Plane p{0, 0, 0};
    if (q0 == q1 && q1 == q2) {
      p.s = static_cast<uint32_t>(q0);
      return p;
    }
    Int128 dq1 = q1 - q0, dq2 = q2 - q0;
    Int128 nx = dq1 * (Y[2] - Y[0]) - dq2 * (Y[1] - Y[0]);
    Int128 ny = dq2 * (X[1] - X[0]) - dq1 * (X[2] - X[0]);
    p.s = static_cast<uint32_t>(RoundDiv(Int128{q0} * area - nx * X[0] - ny * Y[0], area));
    p.gx = static_cast<uint32_t>(RoundDiv(16 * nx, area));
    p.gy = static_cast<uint32_t>(RoundDiv(16 * ny, area));
    return p;
  }
  // Whether value q3 at corner 3 lies exactly on the plane through corners 0 to 2, so that both
  // triangles of the quad have the same plane.
  bool OnPlane(int64_t q0, int64_t q1, int64_t q2, int64_t q3) const {
    Int128 dq1 = q1 - q0, dq2 = q2 - q0;
    Int128 nx = dq1 * (Y[2] - Y[0]) - dq2 * (Y[1] - Y[0]);
    Int128 ny = dq2 * (X[1] - X[0]) - dq1 * (X[2] - X[0]);
    return Int128{q3 - q0} * area == nx * (X[3] - X[0]) + ny * (Y[3] - Y[0]);
  }
};

} // namespace raster

namespace {

uint32_t Byte(uint32_t c, int shift) { return (c >> shift) & 255; }

// The first column from x on, before end, whose bit in the row is set (or clear); end if none.
int64_t NextMaskColumn(const uint64_t* row, int64_t x, int64_t end, bool set) {
  while (x < end) {
    uint64_t word = row[x >> 6];
    if (!set)
      word = ~word;
    word &= ~uint64_t{0} << (x & 63);
    if (word != 0)
      return std::min(end, (x & ~int64_t{63}) + std::countr_zero(word));
    x = (x | 63) + 1;
  }
  return end;
}

} // namespace

void Rasterizer::Begin(const RasterTarget& target, const RasterRect& scissor, const PixelState& state,
                       const RasterMask* mask) {
  mTarget = target;
  mScissor.x0 = std::max(0, scissor.x0);
  mScissor.y0 = std::max(0, scissor.y0);
  mScissor.x1 = std::min(target.width, scissor.x1);
  mScissor.y1 = std::min(target.height, scissor.y1);
  mMask = mask;
  if (mask != nullptr) {
    mScissor.x1 = std::min({mScissor.x1, mask->width, mask->wordsPerRow * 64});
    mScissor.y1 = std::min(mScissor.y1, mask->height);
  }
  mState = state;
  PipelineKey key = MakeKey(state, target.format, target.z != nullptr);
  if (!mHaveKey || !(key == mKey)) {
    mKey = key;
    mSpan = FindSpan(mKey);
    mHaveKey = true;
  }
  // The attributes the key uses, which every primitive until the next Begin sets up.
  bool used[kAttrCount] = {};
  used[kR] = used[kG] = used[kB] = used[kA] = true;
  for (int st = 0; st < 2; ++st) {
    if (mKey.colorArg1[st] == D3DTA_SPECULAR || mKey.colorArg2[st] == D3DTA_SPECULAR)
      used[kSR] = used[kSG] = used[kSB] = true;
  }
  used[kFog] = mKey.fog != 0;
  used[kZ] = mKey.zFunc != 0;
  for (int st = 0; st < 2; ++st) {
    mSampled[st] = nullptr;
    if (StageSamples(mKey, st)) {
      mSampled[st] = mState.texture[st];
      used[st == 0 ? kU0 : kU1] = used[st == 0 ? kV0 : kV1] = true;
    }
  }
  mUsedCount = 0;
  for (int i = 0; i < kAttrCount; ++i)
    if (used[i])
      mUsed[mUsedCount++] = static_cast<uint8_t>(i);
}

bool Rasterizer::Specialised() const { return mSpan != nullptr; }

bool Rasterizer::WideSpans() { return BestVectorLevel() == VectorLevel::Avx2; }

void Rasterizer::DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
  if (mScissor.x0 >= mScissor.x1 || mScissor.y0 >= mScissor.y1)
    return;
  Outline s;
  const RasterVertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    s.X[i] = Snap(v[i]->x);
    s.Y[i] = Snap(v[i]->y);
  }
  DrawSnapped(a, b, c, s);
}

void Rasterizer::DrawSnapped(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, Outline& s) {
  const RasterVertex* v[4] = {&a, &b, &c, nullptr};
  s.area = Int128{s.X[1] - s.X[0]} * (s.Y[2] - s.Y[0]) - Int128{s.X[2] - s.X[0]} * (s.Y[1] - s.Y[0]);
  if (s.area == 0)
    return;
  // On screen (y down) a positive area is a clockwise triangle.
  if ((mState.cullMode == D3DCULL_CW && s.area > 0) || (mState.cullMode == D3DCULL_CCW && s.area < 0))
    return;
  if (s.area < 0) {
    std::swap(v[1], v[2]);
    std::swap(s.X[1], s.X[2]);
    std::swap(s.Y[1], s.Y[2]);
    s.area = -s.area;
  }
  DrawOutline(s, v, &a);
}

namespace {

bool SameVertex(const RasterVertex& p, const RasterVertex& q) {
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  return bits(p.x) == bits(q.x) && bits(p.y) == bits(q.y) && bits(p.z) == bits(q.z) &&
         p.diffuse == q.diffuse && p.specular == q.specular && bits(p.u[0]) == bits(q.u[0]) &&
         bits(p.v[0]) == bits(q.v[0]) && bits(p.u[1]) == bits(q.u[1]) && bits(p.v[1]) == bits(q.v[1]);
}

// Twice the signed area of the snapped triangle (p, q, r): positive when clockwise on screen.
Int128 Turn(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t rx, int64_t ry) {
  return Int128{qx - px} * (ry - py) - Int128{rx - px} * (qy - py);
}

} // namespace

bool Rasterizer::DrawQuad(const RasterVertex* const first[3], const RasterVertex* const second[3]) {
  if (mScissor.x0 >= mScissor.x1 || mScissor.y0 >= mScissor.y1)
    return false;
  // The corner of each triangle that the other lacks; the other two must be the same vertices.
  int apex = -1, other = -1;
  for (int i = 0; i < 3 && apex < 0; ++i)
    for (int j = 0; j < 3; ++j) {
      const RasterVertex &p = *first[(i + 1) % 3], &q = *first[(i + 2) % 3];
      const RasterVertex &m = *second[(j + 1) % 3], &n = *second[(j + 2) % 3];
      if ((SameVertex(p, m) && SameVertex(q, n)) || (SameVertex(p, n) && SameVertex(q, m))) {
        apex = i;
        other = j;
        break;
      }
    }
  if (apex < 0)
    return false;
  // Corners 0 to 2 are the first triangle from its apex on, corner 3 the second's apex; the
  // outline runs 0, 1, 3, 2.
  const RasterVertex* v[4] = {first[apex], first[(apex + 1) % 3], first[(apex + 2) % 3], second[other]};
  Outline s;
  for (int i = 0; i < 4; ++i) {
    s.X[i] = Snap(v[i]->x);
    s.Y[i] = Snap(v[i]->y);
  }
  s.area = Turn(s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[2], s.Y[2]);
  // The second triangle as the outline turns (1, 3, 2) and as it was given.
  const Int128 area2 = Turn(s.X[1], s.Y[1], s.X[3], s.Y[3], s.X[2], s.Y[2]);
  const Int128 given2 = Turn(Snap(second[0]->x), Snap(second[0]->y), Snap(second[1]->x), Snap(second[1]->y),
                             Snap(second[2]->x), Snap(second[2]->y));
  // Both triangles drawn, on opposite sides of the shared edge, and drawn alike by the culling.
  if (s.area == 0 || area2 == 0 || (s.area > 0) != (area2 > 0))
    return false;
  if (mState.cullMode != D3DCULL_NONE && (s.area > 0) != (given2 > 0))
    return false;
  // Flat shading takes each triangle's first vertex.
  if (mState.flatShade &&
      (first[0]->diffuse != second[0]->diffuse || first[0]->specular != second[0]->specular))
    return false;
  // Both culled: DrawTriangle drops each at once.
  if ((mState.cullMode == D3DCULL_CW && s.area > 0) || (mState.cullMode == D3DCULL_CCW && s.area < 0))
    return false;
  if (s.area < 0) {
    std::swap(v[1], v[2]);
    std::swap(s.X[1], s.X[2]);
    std::swap(s.Y[1], s.Y[2]);
    s.area = -s.area;
  }
  // Convex at the shared edge's ends (a straight corner is fine: the outline is then the
  // triangle it makes), so that each row crosses the quad in one span.
  if (Turn(s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[3], s.Y[3]) < 0 ||
      Turn(s.X[3], s.Y[3], s.X[2], s.Y[2], s.X[0], s.Y[0]) < 0)
    return false;
  s.count = 4;
  s.order[0] = 0;
  s.order[1] = 1;
  s.order[2] = 3;
  s.order[3] = 2;
  return DrawOutline(s, v, first[0]);
}

bool Rasterizer::DrawFan(const RasterVertex* const t[4][3]) {
  if (mSampled[0] == nullptr && mSampled[1] == nullptr)
    return false;
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  const auto samePlace = [&](const RasterVertex* p, const RasterVertex* q) {
    return bits(p->x) == bits(q->x) && bits(p->y) == bits(q->y);
  };
  // The centre: a corner of the first triangle at whose place every triangle has one corner.
  int centre[4] = {};
  bool found = false;
  for (int c = 0; c < 3 && !found; ++c) {
    found = true;
    for (int k = 0; k < 4 && found; ++k) {
      int count = 0;
      for (int j = 0; j < 3; ++j)
        if (samePlace(t[k][j], t[0][c])) {
          centre[k] = j;
          ++count;
        }
      found = count == 1;
    }
  }
  if (!found)
    return false;
  // Each triangle shares one of its other corners with the next one and the other with the one
  // before it.
  const RasterVertex* next[4];
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) & 3;
    const RasterVertex *a = t[k][(centre[k] + 1) % 3], *b = t[k][(centre[k] + 2) % 3];
    const RasterVertex *p = t[n][(centre[n] + 1) % 3], *q = t[n][(centre[n] + 2) % 3];
    const bool aShared = samePlace(a, p) || samePlace(a, q), bShared = samePlace(b, p) || samePlace(b, q);
    if (aShared == bShared)
      return false;
    next[k] = aShared ? a : b;
  }
  for (int k = 0; k < 4; ++k) {
    const RasterVertex *a = t[k][(centre[k] + 1) % 3], *b = t[k][(centre[k] + 2) % 3];
    if (!samePlace(next[(k + 3) & 3], next[k] == a ? b : a))
      return false;
  }
  if (mScissor.x0 >= mScissor.x1 || mScissor.y0 >= mScissor.y1)
    return true;
  // The five places snapped once: the centre, then the corner each triangle shares with the
  // next.
  int64_t X[5], Y[5];
  X[4] = Snap(t[0][centre[0]]->x);
  Y[4] = Snap(t[0][centre[0]]->y);
  for (int k = 0; k < 4; ++k) {
    X[k] = Snap(next[k]->x);
    Y[k] = Snap(next[k]->y);
  }
  // With a mask, nothing to set up when no pixel of the cell's box in the scissor is in it.
  if (mMask != nullptr) {
    const int64_t minX = *std::min_element(X, X + 5), maxX = *std::max_element(X, X + 5);
    const int64_t minY = *std::min_element(Y, Y + 5), maxY = *std::max_element(Y, Y + 5);
    const int64_t colFirst = std::max<int64_t>(mScissor.x0, -FloorDiv64(-minX, 16));
    const int64_t colLast = std::min<int64_t>(mScissor.x1 - 1, FloorDiv64(maxX, 16));
    const int64_t rowFirst = std::max<int64_t>(mScissor.y0, -FloorDiv64(-minY, 16));
    const int64_t rowLast = std::min<int64_t>(mScissor.y1 - 1, FloorDiv64(maxY, 16));
    bool any = false;
    for (int64_t y = rowFirst; y <= rowLast && !any && colFirst <= colLast; ++y)
      any = NextMaskColumn(mMask->bits + static_cast<intptr_t>(y) * mMask->wordsPerRow, colFirst, colLast + 1,
                           true) <= colLast;
    if (!any)
      return true;
  }
  for (int k = 0; k < 4; ++k) {
    Outline s;
    for (int j = 0; j < 3; ++j) {
      const RasterVertex* p = t[k][j];
      const int place = j == centre[k] ? 4 : p == next[k] ? k : (k + 3) & 3;
      s.X[j] = X[place];
      s.Y[j] = Y[place];
    }
    DrawSnapped(*t[k][0], *t[k][1], *t[k][2], s);
  }
  return true;
}

bool Rasterizer::DrawOutline(const Outline& s, const RasterVertex* const v[4], const RasterVertex* flat) {
  const int corners = s.count;
  // The attributes the key uses (found by Begin) and their values at the corners, in the units of
  // the planes. A flat-shaded colour is the triangle's first vertex as drawn, the same at every
  // corner.
  const PipelineKey& key = mKey;
  const RasterTexture* const* tex = mSampled;
  const uint8_t* usedList = mUsed;
  const int usedCount = mUsedCount;
  int64_t values[kAttrCount][4];
  // The corner values of one attribute.
  const auto fill = [&](int attr) {
    int64_t* q = values[attr];
    if (attr >= kU0) {
      const int st = attr >= kU1 ? 1 : 0, set = key.texCoord[st];
      const bool across = attr == kU0 || attr == kU1;
      const double size = across ? tex[st]->width : tex[st]->height;
      for (int i = 0; i < corners; ++i)
        q[i] = Fix(static_cast<double>(across ? v[i]->u[set] : v[i]->v[set]) * size * 65536.0);
    } else if (attr == kZ) {
      for (int i = 0; i < corners; ++i)
        q[i] = Fix(static_cast<double>(v[i]->z) * 16777216.0);
    } else {
      static constexpr int kShift[kZ] = {16, 8, 0, 24, 16, 8, 0, 24}; // R G B A, specular R G B, fog
      const bool specular = attr >= kSR;
      for (int i = 0; i < corners; ++i) {
        const RasterVertex* from = mState.flatShade ? flat : v[i];
        q[i] = int64_t{Byte(specular ? from->specular : from->diffuse, kShift[attr])} << 16;
      }
    }
  };
  // A quad is drawn whole only when every attribute's value at its fourth corner lies on the
  // plane of the other three: then both triangles have the same planes, and every pixel the same
  // values as when they are drawn one by one. Told first, before anything is set up, and the
  // texture coordinates first (the rows of a ground cell's texture leave the plane of its
  // fan's halves): when not, the caller draws the two triangles, which give the same pixels
  // whatever the quad's place.
  if (corners == 4) {
    for (int k = usedCount; k-- > 0;) {
      const int attr = usedList[k];
      fill(attr);
      const int64_t* q = values[attr];
      if (!s.OnPlane(q[0], q[1], q[2], q[3]))
        return false;
    }
  } else {
    for (int k = 0; k < usedCount; ++k)
      fill(usedList[k]);
  }

  // Rows and columns of the scissor that the outline's box covers.
  int64_t minX = s.X[0], maxX = s.X[0], minY = s.Y[0], maxY = s.Y[0];
  for (int i = 1; i < corners; ++i) {
    minX = std::min(minX, s.X[i]);
    maxX = std::max(maxX, s.X[i]);
    minY = std::min(minY, s.Y[i]);
    maxY = std::max(maxY, s.Y[i]);
  }
  int64_t colFirst = std::max<int64_t>(mScissor.x0, -FloorDiv64(-minX, 16));
  int64_t colLast = std::min<int64_t>(mScissor.x1 - 1, FloorDiv64(maxX, 16));
  int64_t rowFirst = std::max<int64_t>(mScissor.y0, -FloorDiv64(-minY, 16));
  int64_t rowLast = std::min<int64_t>(mScissor.y1 - 1, FloorDiv64(maxY, 16));
  if (colFirst > colLast || rowFirst > rowLast)
    return true; // nothing of either triangle lies in the scissor
  // Edges along the outline, corner order[i] to order[i + 1]; the interior is where every edge
  // function is positive:
  // E(x) = dx * (16y - Ya) - dy * (16x - Xa) + bias >= 0, bias -1 off the top and left edges.
  // Per row that bounds x by floor(k / |A|) with k = dx * (16y - Ya) + dy * Xa + bias and
  // A = -16 dy; the quotient and remainder step from row to row without a division.
  struct EdgeWalk {
    int64_t a;    // |A|, 0 for a horizontal edge
    bool lower;   // A > 0: bounds x from below
    int64_t k;    // for a horizontal edge
    int64_t q, r; // floor(k / a) and k mod a
    int64_t stepQ, stepR;
    int64_t stepK; // for a horizontal edge
  } edges[4];
  for (int n = 0; n < corners; ++n) {
    const int i = s.order[n], j = s.order[(n + 1) % corners];
    int64_t dx = s.X[j] - s.X[i], dy = s.Y[j] - s.Y[i];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    int64_t k = dx * (16 * rowFirst - s.Y[i]) + dy * s.X[i] + (topLeft ? 0 : -1);
    EdgeWalk& e = edges[n];
    e.stepK = 16 * dx;
    e.a = dy < 0 ? -16 * dy : 16 * dy;
    e.lower = dy < 0;
    e.k = k;
    e.q = e.r = e.stepQ = e.stepR = 0;
    if (e.a != 0) {
      e.q = FloorDiv64(k, e.a);
      e.r = k - e.q * e.a;
      e.stepQ = FloorDiv64(16 * dx, e.a);
      e.stepR = 16 * dx - e.stepQ * e.a;
    }
  }
  // The span of each row between the edges, stepping them to the next row; false when the row
  // is empty.
  const auto rowSpan = [corners](EdgeWalk* walk, int64_t& xl, int64_t& xr) {
    bool empty = false;
    for (int n = 0; n < corners; ++n) {
      const EdgeWalk& e = walk[n];
      if (e.a == 0) {
        empty = empty || e.k < 0;
        continue;
      }
      if (e.lower)
        xl = std::max(xl, -e.q);
      else
        xr = std::min(xr, e.q);
    }
    // Without a branch on the carry, which goes either way from row to row (a horizontal
    // edge's quotient, never read, counts up).
    for (int n = 0; n < corners; ++n) {
      EdgeWalk& e = walk[n];
      const int64_t r = e.r + e.stepR;
      const int64_t carry = r >= e.a ? 1 : 0;
      e.q += e.stepQ + carry;
      e.r = r - (e.a & -carry);
      e.k += e.stepK;
    }
    return !empty && xl <= xr;
  };
  // With a mask, the first row whose span holds a pixel of it and that span; the rows above it
  // draw nothing, and the walk goes on from the row below.
  int64_t firstMasked = rowFirst, maskedLeft = 0, maskedRight = -1;
  if (mMask != nullptr) {
    // Nothing to set up when no row's span holds a pixel of the mask: drawn whole or as two
    // triangles, the outline would change none of its pixels.
    bool any = false;
    for (int64_t y = rowFirst; y <= rowLast && !any; ++y) {
      int64_t xl = colFirst, xr = colLast;
      const uint64_t* bits = mMask->bits + static_cast<intptr_t>(y) * mMask->wordsPerRow;
      if (rowSpan(edges, xl, xr) && NextMaskColumn(bits, xl, xr + 1, true) <= xr) {
        any = true;
        firstMasked = y;
        maskedLeft = xl;
        maskedRight = xr;
      }
    }
    if (!any)
      return true;
  }

  // The planes; attributes with the same corner values (the grey of a vertex colour's three
  // channels) share one.
  Plane planes[kAttrCount];
  for (int k = 0; k < usedCount; ++k) {
    const int attr = usedList[k];
    const int64_t* q = values[attr];
    if (k > 0) {
      const int before = usedList[k - 1];
      const int64_t* p = values[before];
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
        planes[attr] = planes[before];
        continue;
      }
    }
    planes[attr] = s.Make(q[0], q[1], q[2]);
  }
  // The key of this primitive: the state's, unless minification picks another filter.
  PipelineKey filtered;
  bool reselect = false;
  for (int st = 0; st < 2; ++st) {
    if (tex[st] == nullptr)
      continue;
    const int au = st == 0 ? kU0 : kU1, av = st == 0 ? kV0 : kV1;
    const RasterStage& stage = mState.stage[st];
    if (stage.magFilter != stage.minFilter) {
      // Minification when a pixel step covers more than one texel along either axis.
      auto big = [](uint32_t g) {
        return static_cast<int32_t>(g) > 65536 || static_cast<int32_t>(g) < -65536;
      };
      bool minify = big(planes[au].gx) || big(planes[au].gy) || big(planes[av].gx) || big(planes[av].gy);
      uint8_t f = (minify ? stage.minFilter : stage.magFilter) == D3DTFILTER_LINEAR ? D3DTFILTER_LINEAR
                                                                                    : D3DTFILTER_POINT;
      if (f != (reselect ? filtered : key).filter[st]) {
        if (!reselect)
          filtered = key;
        filtered.filter[st] = f;
        reselect = true;
      }
    }
  }
  const PipelineKey& drawKey = reselect ? filtered : key;
  const SpanEntry* span = reselect ? FindSpan(filtered) : mSpan;
  if (mPath == Path::Generic)
    span = nullptr;
  const VectorLevel vector = mPath == Path::Best   ? BestVectorLevel()
                             : mPath == Path::Sse2 ? std::min(BestVectorLevel(), VectorLevel::Sse2)
                                                   : VectorLevel::None;

  SpanContext ctx;
  ctx.texture[0] = tex[0];
  ctx.texture[1] = tex[1];
  ctx.fogColor = mState.fogColor;
  ctx.alphaRef = mState.alphaRef;
  ctx.format = mTarget.format;

  const int bpp = RasterBytesPerPixel(mTarget.format);
  // The steps of the attributes the spans read along a row, which every row shares.
  SpanRow row;
  for (int k = 0; k < usedCount; ++k)
    row.d[usedList[k]] = planes[usedList[k]].gx;
  // Draws the pixels xl..xr of row y.
  const auto drawRun = [&](int64_t y, int64_t xl, int64_t xr) {
    row.x = static_cast<int>(xl);
    row.y = static_cast<int>(y);
    row.count = static_cast<int>(xr - xl + 1);
    row.dst = mTarget.pixels + static_cast<intptr_t>(y) * mTarget.pitch + static_cast<intptr_t>(xl) * bpp;
    row.z = key.zFunc ? mTarget.z + static_cast<intptr_t>(y) * mTarget.zPitch + xl : nullptr;
    if (key.zWrite && row.z != nullptr && mTarget.zFrom != nullptr) {
      mTarget.zFrom[y] = std::min(mTarget.zFrom[y], static_cast<int32_t>(xl));
      mTarget.zTo[y] = std::max(mTarget.zTo[y], static_cast<int32_t>(xr + 1));
    }
    for (int k = 0; k < usedCount; ++k) {
      const int i = usedList[k];
      row.a[i] =
          planes[i].s + planes[i].gx * static_cast<uint32_t>(xl) + planes[i].gy * static_cast<uint32_t>(y);
    }
    // The target and depth rows a few rows down are asked for now: a sprite's rows lie far
    // apart in memory, so the next rows are seldom in the cache when their spans come.
    if (y + kPrefetchRows <= rowLast) {
      const intptr_t ahead = static_cast<intptr_t>(y + kPrefetchRows);
      const uint8_t* pixels = row.dst + kPrefetchRows * static_cast<intptr_t>(mTarget.pitch);
      for (intptr_t b = 0; b < static_cast<intptr_t>(row.count) * bpp; b += 64)
        __builtin_prefetch(pixels + b, 1);
      __builtin_prefetch(pixels + static_cast<intptr_t>(row.count) * bpp - 1, 1);
      if (row.z != nullptr) {
        const float* depth = mTarget.z + ahead * mTarget.zPitch + xl;
        for (int i = 0; i < row.count; i += 16)
          __builtin_prefetch(depth + i, 1);
        __builtin_prefetch(depth + row.count - 1, 1);
      }
    }
    if (span)
      DrawSpan(*span, ctx, row, vector);
    else
      GenericSpan(drawKey, ctx, row, vector != VectorLevel::None);
  };
  if (mMask == nullptr) {
    for (int64_t y = rowFirst; y <= rowLast; ++y) {
      int64_t xl = colFirst, xr = colLast;
      if (rowSpan(edges, xl, xr))
        drawRun(y, xl, xr);
    }
    return true;
  }
  // Only the runs of the mask's pixels within each span, from the first row that has one.
  const auto maskedRuns = [&](int64_t y, int64_t xl, int64_t xr) {
    const uint64_t* bits = mMask->bits + static_cast<intptr_t>(y) * mMask->wordsPerRow;
    for (int64_t x = xl; x <= xr;) {
      const int64_t from = NextMaskColumn(bits, x, xr + 1, true);
      if (from > xr)
        break;
      const int64_t to = NextMaskColumn(bits, from, xr + 1, false);
      drawRun(y, from, to - 1);
      x = to;
    }
  };
  maskedRuns(firstMasked, maskedLeft, maskedRight);
  for (int64_t y = firstMasked + 1; y <= rowLast; ++y) {
    int64_t xl = colFirst, xr = colLast;
    if (rowSpan(edges, xl, xr))
      maskedRuns(y, xl, xr);
  }
  return true;
}

void StoreSpanScalar(const PixelState& state, RasterFormat format, uint8_t* row, int x, int y, int count,
                     const uint32_t* src, const uint8_t* keep) {
  PipelineKey key = MakeKey(state, format, false);
  if (key.blend == 2)
    return;
  const int bpp = RasterBytesPerPixel(format);
  for (int done = 0; done < count; done += kChunk) {
    int n = std::min(kChunk, count - done);
    StoreChunkScalar(RuntimeKey{&key}, row + done * bpp, x + done, y, n, src + done, keep + done);
  }
}

bool StoreSpanVector(const PixelState& state, RasterFormat format, uint8_t* row, int x, int y, int count,
                     const uint32_t* src, const uint8_t* keep) {
  PipelineKey key = MakeKey(state, format, false);
  if (key.blend == 2 || !key.dither || key.format != 1)
    return false;
  for (int done = 0; done < count; done += kChunk) {
    int n = std::min(kChunk, count - done);
    if (!StoreChunkVector565(key.blend, key.srcBlend, key.destBlend, row + done * 2, x + done, y, n,
                             src + done, keep + done))
      return false;
  }
  return true;
}

} // namespace platform

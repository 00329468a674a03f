/*
 * Turns raw vertex bytes into triangles in screen coordinates. DecodeFvf works out where each
 * attribute lies, FetchVertex reads by those offsets and multiplies the position by the matrix
 * that VertexTransform::Set prepared, and ClipAndProject cuts, divides by w and appends to the
 * output. One FvfLayout has to serve both later steps: for pre-transformed vertices FetchVertex
 * puts the position in attr, and ClipAndProject then copies attr alone.
 */
#include "platform/video/vertexfetch.h"

#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Copied bytewise because a vertex array need not be aligned for a float.
float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Vertices nearer than this in w are clipped even with clipping off, so that the divide is safe.
constexpr double kMinW = 1e-6;

uint32_t LerpColour(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    // Each channel rounds to nearest: from 0 to 255 at t = 0.5 gives floor(127.5 + 0.5) = 128.
    double c = std::floor(ca + (cb - ca) * t + 0.5);
    out |= (static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c)) << shift;
  }
  return out;
}

// Runs before the divide by w, where attributes still vary linearly along an edge. The position
// inside attr is left alone, since ClipAndProject overwrites it.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.w = a.w + (b.w - a.w) * t;
  r.attr.diffuse = LerpColour(a.attr.diffuse, b.attr.diffuse, t);
  r.attr.specular = LerpColour(a.attr.specular, b.attr.specular, t);
  for (int i = 0; i < 2; ++i) {
    r.attr.u[i] = static_cast<float>(a.attr.u[i] + (b.attr.u[i] - a.attr.u[i]) * t);
    r.attr.v[i] = static_cast<float>(a.attr.v[i] + (b.attr.v[i] - a.attr.v[i]) * t);
  }
  return r;
}

// Signed distance of a vertex to a clip plane: inside when >= 0.
double PlaneDistance(const ClipVertex& v, int plane) {
  switch (plane) {
  case 0:
    return v.w - kMinW;
  case 1:
    return v.z; // near: z >= 0
  default:
    return v.w - v.z; // far: z <= w
  }
}

} // namespace

bool DecodeFvf(uint32_t fvf, FvfLayout& layout) {
  uint32_t size = FvfVertexSize(fvf);
  // On failure the caller's layout stays untouched.
  if (size == 0)
    return false;
  layout = FvfLayout{};
  layout.fvf = fvf;
  layout.stride = size;
  layout.transformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  // Offsets build up in the fixed order of the format. XYZRHW with diffuse, specular and one
  // texture set gives 16, 20 and 24.
  int offset = layout.transformed ? 16 : 12;
  // The normal is stepped over and gets no offset, as nothing here reads it.
  if (fvf & D3DFVF_NORMAL)
    offset += 12;
  if (fvf & D3DFVF_DIFFUSE) {
    layout.diffuse = offset;
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout.specular = offset;
    offset += 4;
  }
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (uint32_t i = 0; i < sets && i < 2; ++i)
    layout.tex[i] = offset + static_cast<int>(i) * 8;
  return true;
}

// Vertices are row vectors, so world comes first and projection last. The viewport and the flags
// keep their values.
void VertexTransform::Set(const D3dMatrix& world, const D3dMatrix& view, const D3dMatrix& projection) {
  double wv[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += static_cast<double>(world.m[i][k]) * view.m[k][j];
      wv[i][j] = s;
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += wv[i][k] * projection.m[k][j];
      m[i][j] = s;
    }
}

ClipVertex FetchVertex(const FvfLayout& layout, const uint8_t* vertices, uint32_t index,
                       const VertexTransform& transform) {
  // The array must reach past this index; the product is taken in size_t, not in 32 bits.
  const uint8_t* p = vertices + static_cast<size_t>(index) * layout.stride;
  ClipVertex v;
  double x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
  // Without a diffuse colour the vertex is opaque white, without a specular one it adds nothing.
  v.attr.diffuse = layout.diffuse >= 0 ? ReadU32(p + layout.diffuse) : 0xFFFFFFFFu;
  v.attr.specular = layout.specular >= 0 ? ReadU32(p + layout.specular) : 0;
  for (int i = 0; i < 2; ++i) {
    if (layout.tex[i] >= 0) {
      v.attr.u[i] = ReadFloat(p + layout.tex[i]);
      v.attr.v[i] = ReadFloat(p + layout.tex[i] + 4);
    }
  }
  if (layout.transformed) {
    v.attr.x = static_cast<float>(x);
    v.attr.y = static_cast<float>(y);
    v.attr.z = static_cast<float>(z);
    v.w = ReadFloat(p + 12);
    return v;
  }
  if (transform.lighting) {
    // No lights and no material: nothing but the vertex alpha survives.
    v.attr.diffuse &= 0xFF000000u;
    v.attr.specular = 0;
  }
  const auto& m = transform.m;
  // Row 3 holds the translation, which applies in full because the input w is taken as 1.
  v.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  v.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  v.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
  v.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
  return v;
}

void ClipAndProject(const FvfLayout& layout, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                    const VertexTransform& transform, std::vector<RasterVertex>& out) {
  if (layout.transformed) {
    out.push_back(a.attr);
    out.push_back(b.attr);
    out.push_back(c.attr);
    return;
  }
  // Sutherland-Hodgman against w > 0 and, with clipping on, the near and far planes. The sides
  // are left to the rasteriser's scissor, which gives the same pixels without new vertices.
  ClipVertex poly[9], next[9];
  // A plane adds at most one corner to a convex polygon, so three planes give six at most and the
  // arrays suffice.
  int n = 3;
  poly[0] = a;
  poly[1] = b;
  poly[2] = c;
  const int planes = transform.clip ? 3 : 1;
  for (int plane = 0; plane < planes && n > 0; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& p = poly[i];
      const ClipVertex& q = poly[(i + 1) % n];
      double dp = PlaneDistance(p, plane), dq = PlaneDistance(q, plane);
      if (dp >= 0)
        next[m++] = p;
      // The signs differ, so the divisor is not zero. Against the near plane, z = 1 and z = -3
      // give t = 1/4 and a new z of 0.
      if ((dp >= 0) != (dq >= 0))
        next[m++] = Lerp(p, q, dp / (dp - dq));
    }
    n = m;
    for (int i = 0; i < n; ++i)
      poly[i] = next[i];
  }
  if (n < 3)
    return;
  const D3dViewport7& vp = transform.viewport;
  RasterVertex screen[9];
  for (int i = 0; i < n; ++i) {
    const ClipVertex& v = poly[i];
    double iw = 1.0 / v.w;
    screen[i] = v.attr;
    screen[i].x = static_cast<float>(vp.x + (1.0 + v.x * iw) * vp.width * 0.5);
    // Screen y grows downwards, hence the minus: y/w = 0.5 in a viewport 480 high lands 120 below
    // its top.
    screen[i].y = static_cast<float>(vp.y + (1.0 - v.y * iw) * vp.height * 0.5);
    screen[i].z = static_cast<float>(vp.minZ + v.z * iw * (static_cast<double>(vp.maxZ) - vp.minZ));
  }
  // A fan around the first corner keeps the winding; five corners give (0,1,2), (0,2,3) and
  // (0,3,4).
  for (int i = 1; i + 1 < n; ++i) {
    out.push_back(screen[0]);
    out.push_back(screen[i]);
    out.push_back(screen[i + 1]);
  }
}

} // namespace platform

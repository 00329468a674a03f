// Vertex fetch for the Direct3D device: the layout of a flexible vertex format, the transform
// of untransformed vertices through world, view and projection, the homogeneous clip and the
// viewport. Pre-transformed vertices (XYZRHW) pass to the rasteriser as they are.
#pragma once

#include "platform/video/d3dtypes.h"
#include "platform/video/raster.h"

#include <cstdint>
#include <vector>

namespace platform {

struct FvfLayout {
  uint32_t fvf = 0;
  uint32_t stride = 0;
  bool transformed = false; // XYZRHW
  int diffuse = -1;         // byte offsets, -1 when absent
  int specular = -1;
  int tex[2] = {-1, -1};
};

// False for a format the device does not draw.
bool DecodeFvf(uint32_t fvf, FvfLayout& layout);

// A vertex in clip space (x, y, z, w) with its attributes.
struct ClipVertex {
  double x = 0, y = 0, z = 0, w = 1;
  RasterVertex attr;
};

struct VertexTransform {
  double m[4][4] = {}; // world x view x projection
  D3dViewport7 viewport;
  bool lighting = false; // lighting without lights: the diffuse colour loses its red, green, blue
  bool clip = true;      // clip to the near and far planes (w > 0 always)
  void Set(const D3dMatrix& world, const D3dMatrix& view, const D3dMatrix& projection);
};

// Reads vertex `index` of a vertex array in `layout`.
ClipVertex FetchVertex(const FvfLayout& layout, const uint8_t* vertices, uint32_t index,
                       const VertexTransform& transform);

// Clips the triangle (a, b, c) in clip space and appends the screen triangles of what is left,
// three vertices each, to `out`. Pre-transformed triangles are appended unchanged.
void ClipAndProject(const FvfLayout& layout, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                    const VertexTransform& transform, std::vector<RasterVertex>& out);

} // namespace platform

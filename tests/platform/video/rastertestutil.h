// Shared pieces of the rasteriser and device tests: a drawing canvas with canary margins around
// the target, procedural textures, and a scene of triangles that touches every rule.
#pragma once

#include "fixtures/referenceraster.h"

#include "platform/video/raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rastertest {

using platform::RasterFormat;
using platform::RasterTarget;
using platform::RasterTexture;
using platform::RasterVertex;

// A target whose rows and z-buffer sit inside margins of canary bytes.
class Canvas {
public:
  static constexpr int kMargin = 8;
  static constexpr uint8_t kCanary = 0xA5;

  Canvas(int width, int height, RasterFormat format, bool withZ)
      : mWidth(width), mHeight(height), mFormat(format), mBpp(platform::RasterBytesPerPixel(format)),
        mPitch((width + 2 * kMargin) * mBpp),
        mPixels(static_cast<size_t>(mPitch) * (height + 2 * kMargin), kCanary) {
    if (withZ)
      mZ.assign(static_cast<size_t>(width + 2 * kMargin) * (height + 2 * kMargin), -7.0f);
    // A background that is not flat, so blending shows; the same bytes go into the reference.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * mBpp; ++x)
        Row(y)[x] = static_cast<uint8_t>((x * 37 + y * 91 + 11) & 255);
    for (int y = 0; y < height && withZ; ++y)
      for (int x = 0; x < width; ++x)
        ZRow(y)[x] = (y % 3 == 0) ? 0.5f : (y % 3 == 1 ? 0.25f : 0.75f);
  }

  RasterTarget Target() {
    RasterTarget t;
    t.pixels = Row(0);
    t.pitch = mPitch;
    t.width = mWidth;
    t.height = mHeight;
    t.format = mFormat;
    if (!mZ.empty()) {
      t.z = ZRow(0);
      t.zPitch = mWidth + 2 * kMargin;
    }
    return t;
  }

  uint8_t* Row(int y) { return mPixels.data() + static_cast<size_t>(y + kMargin) * mPitch + kMargin * mBpp; }
  float* ZRow(int y) {
    return mZ.data() + static_cast<size_t>(y + kMargin) * (mWidth + 2 * kMargin) + kMargin;
  }

  fixtures::RefImage Image() {
    fixtures::RefImage im = fixtures::MakeRefImage(mWidth, mHeight, mFormat, !mZ.empty());
    for (int y = 0; y < mHeight; ++y) {
      std::copy(Row(y), Row(y) + mWidth * mBpp, im.pixels.begin() + static_cast<size_t>(y) * im.Pitch());
      if (!mZ.empty())
        std::copy(ZRow(y), ZRow(y) + mWidth, im.z.begin() + static_cast<size_t>(y) * mWidth);
    }
    return im;
  }

  // True when no byte outside the target changed.
  bool CanariesIntact() {
    for (int y = -kMargin; y < mHeight + kMargin; ++y) {
      const uint8_t* row = mPixels.data() + static_cast<size_t>(y + kMargin) * mPitch;
      for (int x = 0; x < mPitch; ++x) {
        bool inside = y >= 0 && y < mHeight && x >= kMargin * mBpp && x < (kMargin + mWidth) * mBpp;
        if (!inside && row[x] != kCanary)
          return false;
      }
    }
    for (int y = -kMargin; y < mHeight + kMargin && !mZ.empty(); ++y)
      for (int x = -kMargin; x < mWidth + kMargin; ++x) {
        bool inside = y >= 0 && y < mHeight && x >= 0 && x < mWidth;
        if (!inside && mZ[static_cast<size_t>(y + kMargin) * (mWidth + 2 * kMargin) + x + kMargin] != -7.0f)
          return false;
      }
    return true;
  }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

private:
  int mWidth, mHeight;
  RasterFormat mFormat;
  int mBpp, mPitch;
  std::vector<uint8_t> mPixels;
  std::vector<float> mZ;
};

// A texture of ARGB texels made by a function of (x, y).
struct Texture {
  std::vector<uint32_t> texels;
  RasterTexture view;
  template <class F> Texture(int w, int h, F f) : texels(static_cast<size_t>(w) * h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        texels[static_cast<size_t>(y) * w + x] = f(x, y);
    view = {texels.data(), w, h, w};
  }
};

// 16 x 16: alpha ramps through 0 in places, colour channels of different frequency.
inline Texture CheckerTexture() {
  return Texture(16, 16, [](int x, int y) {
    uint32_t a = static_cast<uint32_t>((x * 16 + y * 7) & 255);
    if ((x + y) % 5 == 0)
      a = 0;
    uint32_t r = static_cast<uint32_t>(x * 17), g = static_cast<uint32_t>(y * 17);
    uint32_t b = ((x ^ y) & 1) ? 255u : 40u;
    return (a << 24) | (r << 16) | (g << 8) | b;
  });
}

// 8 x 4, not square, with an alpha gradient (a transition mask).
inline Texture MaskTexture() {
  return Texture(8, 4, [](int x, int y) {
    uint32_t a = static_cast<uint32_t>(x * 36 + y * 3);
    return (a << 24) | (static_cast<uint32_t>(200 - x * 20) << 16) | (static_cast<uint32_t>(y * 60) << 8) |
           90u;
  });
}

inline RasterVertex V(float x, float y, float z, uint32_t diffuse, uint32_t specular, float u, float v,
                      float u2 = 0, float v2 = 0) {
  RasterVertex r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.diffuse = diffuse;
  r.specular = specular;
  r.u[0] = u;
  r.v[0] = v;
  r.u[1] = u2;
  r.v[1] = v2;
  return r;
}

// Triangles of a scene on a 96 x 72 target: a 1:1 sprite, a magnified quad with per-corner
// colours, a turned diamond on sub-pixel corners, a sloped-depth triangle reaching outside the
// target, a minified quad and sliver triangles. Three vertices per triangle.
inline std::vector<RasterVertex> SceneTriangles() {
  std::vector<RasterVertex> t;
  auto quad = [&](RasterVertex a, RasterVertex b, RasterVertex c, RasterVertex d) {
    t.insert(t.end(), {a, b, c, b, d, c});
  };
  // 1:1, texel centres on pixel centres.
  quad(V(3, 2, 0.5f, 0xFFFFFFFF, 0xFF000000, 0.5f / 16, 0.5f / 16, 0, 0),
       V(19, 2, 0.5f, 0xFFFFFFFF, 0xFF000000, 16.5f / 16, 0.5f / 16, 1, 0),
       V(3, 18, 0.5f, 0xFFFFFFFF, 0xFF000000, 0.5f / 16, 16.5f / 16, 0, 1),
       V(19, 18, 0.5f, 0xFFFFFFFF, 0xFF000000, 16.5f / 16, 16.5f / 16, 1, 1));
  // Magnified 2.5x with a colour per corner and a fog factor per corner.
  quad(V(22.25f, 4.5f, 0.25f, 0xFF20A0FF, 0x10000000, 0, 0, 0, 0),
       V(62.25f, 4.5f, 0.25f, 0x80FF4010, 0xFF000000, 1, 0, 1, 0),
       V(22.25f, 44.5f, 0.25f, 0xC0FFFFFF, 0x80000000, 0, 1, 0, 1),
       V(62.25f, 44.5f, 0.25f, 0x40102030, 0x00000000, 1, 1, 1, 1));
  // A diamond as a fan around its centre, corners off the grid, texture wrapping twice.
  RasterVertex c = V(40.3f, 52.1f, 0.75f, 0xFF808080, 0x60000000, 1, 1, 0.5f, 0.5f);
  RasterVertex ring[5] = {V(40.3f, 40.05f, 0.75f, 0xFFFF0000, 0xFF000000, 1, 0, 0.5f, 0),
                          V(58.7f, 52.1f, 0.75f, 0xFF00FF00, 0x20000000, 2, 1, 1, 0.5f),
                          V(40.3f, 64.9f, 0.75f, 0xFF0000FF, 0x90000000, 1, 2, 0.5f, 1),
                          V(21.9f, 52.1f, 0.75f, 0xFFFFFF00, 0x00000000, 0, 1, 0, 0.5f),
                          V(40.3f, 40.05f, 0.75f, 0xFFFF0000, 0xFF000000, 1, 0, 0.5f, 0)};
  for (int i = 0; i < 4; ++i)
    t.insert(t.end(), {c, ring[i], ring[i + 1]});
  // Sloped depth, beyond the left, top and right edges, coordinates going negative.
  t.insert(t.end(), {V(-30, -12, 0.1f, 0xFFFFFFFF, 0xFF000000, -1.3f, -0.7f, 0, 0),
                     V(130, 20, 0.9f, 0x80FFFFFF, 0xFF000000, 3.2f, 0.4f, 1, 0),
                     V(70, 70, 0.5f, 0xFF4080C0, 0x40000000, 1.1f, 2.9f, 0, 1)});
  // Minified: 40 texels over 10 pixels.
  quad(V(70, 40, 0.3f, 0xFFFFFFFF, 0xFF000000, 0, 0, 0, 0),
       V(80, 40, 0.3f, 0xFFFFFFFF, 0xFF000000, 2.5f, 0, 1, 0),
       V(70, 50, 0.3f, 0xFFFFFFFF, 0xFF000000, 0, 2.5f, 0, 1),
       V(80, 50, 0.3f, 0xFFFFFFFF, 0xFF000000, 2.5f, 2.5f, 1, 1));
  // Slivers along a row and a column of pixel centres.
  t.insert(t.end(), {V(84, 10, 0.6f, 0xFFFFFFFF, 0, 0, 0), V(95, 10.03f, 0.6f, 0xFFFFFFFF, 0, 1, 0),
                     V(84, 10.06f, 0.6f, 0xFFFFFFFF, 0, 0, 1)});
  t.insert(t.end(), {V(88, 14, 0.6f, 0xFF00FFFF, 0, 0, 0), V(88.0625f, 30, 0.6f, 0xFF00FFFF, 0, 1, 0),
                     V(88, 30, 0.6f, 0xFF00FFFF, 0, 0, 1)});
  return t;
}

} // namespace rastertest

#include "rastertestutil.h"

#include "platform/video/d3dtypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace platform::raster_tests {
namespace {

using fixtures::ExpectSameImage;
using fixtures::RefDrawTriangle;
using fixtures::RefImage;
using rastertest::Canvas;
using rastertest::V;

constexpr int kW = 96, kH = 72;

void BindTextures(PixelState& s, const RasterTexture* first, const RasterTexture* second) {
  s.texture[0] = first;
  s.texture[1] = second;
}

// Draws the scene with the rasteriser on `path` and returns the image; the canaries must hold.
RefImage Draw(const PixelState& state, RasterFormat format, Rasterizer::Path path,
              bool* specialised = nullptr, const RasterRect& scissor = {0, 0, kW, kH}) {
  Canvas canvas(kW, kH, format, true);
  Rasterizer r;
  r.SetPath(path);
  r.Begin(canvas.Target(), scissor, state);
  if (specialised)
    *specialised = r.Specialised();
  std::vector<RasterVertex> t = rastertest::SceneTriangles();
  for (size_t i = 0; i + 2 < t.size(); i += 3)
    r.DrawTriangle(t[i], t[i + 1], t[i + 2]);
  EXPECT_TRUE(canvas.CanariesIntact());
  return canvas.Image();
}

RefImage Reference(const PixelState& state, RasterFormat format, const RasterRect& scissor = {0, 0, kW, kH}) {
  Canvas canvas(kW, kH, format, true);
  RefImage im = canvas.Image();
  std::vector<RasterVertex> t = rastertest::SceneTriangles();
  for (size_t i = 0; i + 2 < t.size(); i += 3)
    RefDrawTriangle(im, scissor, state, t[i], t[i + 1], t[i + 2]);
  return im;
}

void ExpectMatchesReference(const PixelState& state, RasterFormat format, const std::string& name,
                            const RasterRect& scissor = {0, 0, kW, kH}) {
  RefImage ref = Reference(state, format, scissor);
  // Best takes the 256-bit spans where the processor has them (Rasterizer::WideSpans).
  for (auto path : {Rasterizer::Path::Best, Rasterizer::Path::Sse2, Rasterizer::Path::Scalar,
                    Rasterizer::Path::Generic}) {
    RefImage ours = Draw(state, format, path, nullptr, scissor);
    std::string label = name + (path == Rasterizer::Path::Best     ? ""
                                : path == Rasterizer::Path::Sse2   ? "-sse2"
                                : path == Rasterizer::Path::Scalar ? "-scalar"
                                                                   : "-generic");
    ExpectSameImage(ours, ref, label);
    EXPECT_EQ(ours.z, ref.z) << label << ": depth differs";
  }
}

TEST(RasterTest, EverySpecialisedSpanEqualsTheReferenceAndTheGenericPath) {
  rastertest::Texture checker = rastertest::CheckerTexture();
  rastertest::Texture mask = rastertest::MaskTexture();
  // Opaque rows of texels and wholly transparent ones, which the vector span treats apart.
  rastertest::Texture blocks(16, 16, [](int x, int y) {
    uint32_t a = y < 6 ? 255u : y < 11 ? 0u : static_cast<uint32_t>(x * 16);
    return (a << 24) | static_cast<uint32_t>(x * 0x0F0A05 + y * 0x030507);
  });
  ASSERT_GE(Rasterizer::SpecialisedCount(), 18);
  for (int i = 0; i < 2 * Rasterizer::SpecialisedCount(); ++i) {
    PixelState s = Rasterizer::SpecialisedState(i / 2);
    BindTextures(s, i % 2 ? &blocks.view : &checker.view, &mask.view);
    s.alphaRef = s.alphaFunc == D3DCMP_LESSEQUAL ? 0 : 80;
    s.fogColor = 0x3060C0;
    bool specialised = false;
    Draw(s, RasterFormat::R5G6B5, Rasterizer::Path::Best, &specialised);
    std::string name = std::string(Rasterizer::SpecialisedName(i / 2)) + (i % 2 ? ", block texture" : "");
    EXPECT_TRUE(specialised) << name << " does not find its own span";
    ExpectMatchesReference(s, RasterFormat::R5G6B5, name);
  }
}

// The linearly filtered spans sample all lanes of a block at once where the texture clamps or
// wraps on a power-of-two size: quads of every width (odd ones, one pixel, ending inside a
// block), starting at every pixel of the dither and at sub-pixel corners, magnified, minified
// and turned, reaching past the texture's edges (clamped and wrapped rows and columns), on
// textures of 16 x 16, 24 x 20 (wrapping falls to the one-by-one sample) and 1 x 1, must give
// the reference's bytes. Random texels make every fraction and rounding carry of the sample
// show in the 565 pixels somewhere.
TEST(RasterTest, LinearSamplesOfEveryLaneEqualTheReference) {
  std::mt19937 rng(20261217);
  const auto texel = [&rng](int, int) {
    const uint32_t a = rng() % 4 == 0 ? rng() % 256 : 160 + rng() % 96;
    return (a << 24) | (rng() & 0xFFFFFF);
  };
  rastertest::Texture square(16, 16, texel), odd(24, 20, texel), single(1, 1, texel);
  std::vector<RasterVertex> quads;
  const auto quad = [&](float x0, float y0, float w, float h, float u0, float v0, float du, float dv, float turn) {
    const auto at = [&](float ax, float ay, float u, float v) {
      return V(x0 + ax - turn * ay, y0 + ay + turn * ax, 0.4f, 0xFFFFFFFF, 0xFF000000, u, v);
    };
    const RasterVertex a = at(0, 0, u0, v0), b = at(w, 0, u0 + du, v0), c = at(0, h, u0, v0 + dv),
                       d = at(w, h, u0 + du, v0 + dv);
    quads.insert(quads.end(), {a, b, c, b, d, c});
  };
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 90; ++i) {
    const int width = i < 40 ? 1 + i : 1 + static_cast<int>(rng() % 90);
    const float x0 = static_cast<float>(rng() % 4) + (i % 3 == 0 ? 0.0f : unit(rng));
    const float y0 = static_cast<float>((i * 7) % 60) + (i % 2 ? 0.5f : unit(rng));
    const float h = 1.0f + static_cast<float>(rng() % 9);
    // From a little before the texture to past its far edge, stretched or squeezed.
    const float u0 = -0.4f + 0.6f * unit(rng), v0 = -0.4f + 0.6f * unit(rng);
    const float du = (0.1f + 2.6f * unit(rng)) * (i % 5 == 0 ? -1.0f : 1.0f), dv = 0.2f + 1.8f * unit(rng);
    quad(x0, y0, static_cast<float>(width), h, u0, v0, du, dv, i % 4 == 3 ? 0.3f * unit(rng) : 0.0f);
  }
  int linear = 0;
  for (int i = 0; i < Rasterizer::SpecialisedCount(); ++i) {
    const std::string name = Rasterizer::SpecialisedName(i);
    PixelState base = Rasterizer::SpecialisedState(i);
    if (name.find("linear") == std::string::npos || base.stage[1].colorOp != D3DTOP_DISABLE ||
        base.stage[0].colorOp == D3DTOP_DISABLE)
      continue;
    ++linear;
    for (const rastertest::Texture* t : {&square, &odd, &single}) {
      PixelState s = base;
      BindTextures(s, &t->view, nullptr);
      s.alphaRef = 80;
      s.fogColor = 0x3060C0;
      const std::string label = name + ", " + std::to_string(t->view.width) + " x " + std::to_string(t->view.height);
      Canvas reference(kW, kH, RasterFormat::R5G6B5, true);
      RefImage expected = reference.Image();
      for (size_t k = 0; k + 2 < quads.size(); k += 3)
        RefDrawTriangle(expected, {0, 0, kW, kH}, s, quads[k], quads[k + 1], quads[k + 2]);
      for (auto path : {Rasterizer::Path::Best, Rasterizer::Path::Sse2}) {
        Canvas canvas(kW, kH, RasterFormat::R5G6B5, true);
        Rasterizer r;
        r.SetPath(path);
        r.Begin(canvas.Target(), {0, 0, kW, kH}, s);
        EXPECT_TRUE(r.Specialised()) << label;
        for (size_t k = 0; k + 2 < quads.size(); k += 3)
          r.DrawTriangle(quads[k], quads[k + 1], quads[k + 2]);
        EXPECT_TRUE(canvas.CanariesIntact()) << label;
        const RefImage ours = canvas.Image();
        ExpectSameImage(ours, expected, label + (path == Rasterizer::Path::Best ? "" : "-sse2"));
        EXPECT_EQ(ours.z, expected.z) << label << ": depth differs";
      }
    }
  }
  EXPECT_GE(linear, 8) << "the linear sprite, texture and wall spans";
}

// Point samples of a wrapped texture that step at most a texel a pixel along a row and cross
// at most one texel row within sixteen pixels (the ground's cells) are taken from runs of the
// rows loaded whole: quads of every width from one pixel (odd and even ends of a block) with
// steps from none to exactly one texel and a little over, rows rising and falling by a sliver
// or not at all, lying across the texture's right and bottom edges (a run that wraps is
// gathered lane by lane) and ending on its last texels, on textures of the narrowest width that
// takes such runs, a wider one and one too narrow for them, through every point-sampled wrapped
// state (opaque, blended, tested, the transition's mask stage), must give the reference's bytes.
TEST(RasterTest, PointSamplesAlongTextureRowsEqualTheReference) {
  std::mt19937 rng(20261230);
  const auto texel = [&rng](int, int) { return (160 + rng() % 96) << 24 | (rng() & 0xFFFFFF); };
  rastertest::Texture narrowest(16, 16, texel), wide(64, 32, texel), narrow(8, 8, texel);
  rastertest::Texture mask = rastertest::MaskTexture();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct Quad {
    float x0, y0, w, h, u0, v0, du, dvAlong, dvDown;
  };
  std::vector<Quad> quads;
  for (int i = 0; i < 80; ++i) {
    const float w = static_cast<float>(i < 34 ? 1 + i : 1 + rng() % 60);
    const float du = i % 7 == 0 ? 0.0f : i % 7 == 1 ? 1.0f : i % 7 == 2 ? 1.06f : unit(rng);
    const float dvAlong = i % 3 == 0 ? 0.0f : (unit(rng) - 0.5f) * 0.12f;
    // Texel units; the far edges reached and passed from some starts.
    const float u0 = i % 5 == 0 ? 60.0f - du * w : 70.0f * unit(rng), v0 = 40.0f * unit(rng);
    quads.push_back({static_cast<float>(rng() % 30) + (i % 2 ? 0.0f : unit(rng)),
                     static_cast<float>((i * 5) % 64) + unit(rng), w, 1.0f + static_cast<float>(rng() % 6), u0, v0,
                     du, dvAlong, 0.5f + unit(rng)});
  }
  int states = 0;
  for (int i = 0; i < Rasterizer::SpecialisedCount(); ++i) {
    const std::string name = Rasterizer::SpecialisedName(i);
    PixelState base = Rasterizer::SpecialisedState(i);
    if (name.find("point") == std::string::npos || name.find("clamped") != std::string::npos ||
        base.stage[0].colorOp == D3DTOP_DISABLE || base.stage[0].addressU != D3DTADDRESS_WRAP)
      continue;
    ++states;
    for (const rastertest::Texture* t : {&narrowest, &wide, &narrow}) {
      PixelState s = base;
      BindTextures(s, &t->view, &mask.view);
      s.alphaRef = 80;
      s.fogColor = 0x3060C0;
      const auto tw = static_cast<float>(t->view.width), th = static_cast<float>(t->view.height);
      std::vector<RasterVertex> triangles;
      for (const Quad& q : quads) {
        const auto at = [&](float ax, float ay) {
          RasterVertex v = V(q.x0 + ax, q.y0 + ay, 0.4f, 0xFFC08040, 0xFF000000, (q.u0 + ax * q.du) / tw,
                             (q.v0 + ax * q.dvAlong + ay * q.dvDown) / th);
          v.u[1] = ax / q.w;
          v.v[1] = ay / q.h;
          return v;
        };
        const RasterVertex a = at(0, 0), b = at(q.w, 0), c = at(0, q.h), d = at(q.w, q.h);
        triangles.insert(triangles.end(), {a, b, c, b, d, c});
      }
      const std::string label = name + ", " + std::to_string(t->view.width) + " x " + std::to_string(t->view.height);
      Canvas reference(kW, kH, RasterFormat::R5G6B5, true);
      RefImage expected = reference.Image();
      for (size_t k = 0; k + 2 < triangles.size(); k += 3)
        RefDrawTriangle(expected, {0, 0, kW, kH}, s, triangles[k], triangles[k + 1], triangles[k + 2]);
      Canvas canvas(kW, kH, RasterFormat::R5G6B5, true);
      Rasterizer r;
      r.Begin(canvas.Target(), {0, 0, kW, kH}, s);
      EXPECT_TRUE(r.Specialised()) << label;
      for (size_t k = 0; k + 2 < triangles.size(); k += 3)
        r.DrawTriangle(triangles[k], triangles[k + 1], triangles[k + 2]);
      EXPECT_TRUE(canvas.CanariesIntact()) << label;
      const RefImage ours = canvas.Image();
      ExpectSameImage(ours, expected, label);
      EXPECT_EQ(ours.z, expected.z) << label << ": depth differs";
    }
  }
  EXPECT_GE(states, 8) << "the point-sampled sprite, texture, transition and wall spans";
}

// Every pair of sample fractions with random neighbours: a 256 x 256 quad steps 1 + 1/256 texel
// a pixel along both axes of a random 256 x 256 texture, so pixel (x, y) samples between new
// texels at the fractions (x, y), and every rounding of the bilinear sums lands in some pixel.
// Four more rounds step about 1.5 and 1 texels a pixel along the rows, so that sixteen pixels
// reach over 23 to 25 and 15 to 17 texels, about as far as the spans pick neighbours from
// loaded texels.
TEST(RasterTest, LinearSamplesOfEveryFractionEqualTheReference) {
  constexpr int kSide = 256;
  std::mt19937 rng(77);
  for (const char* want : {"texture only, linear", "world sprite, clamped, linear"}) {
    int index = 0;
    while (index < Rasterizer::SpecialisedCount() && std::string(Rasterizer::SpecialisedName(index)) != want)
      ++index;
    ASSERT_LT(index, Rasterizer::SpecialisedCount()) << want;
    for (int round = 0; round < 10; ++round) {
      // Opaque texels first (the pixel is the sample itself), then with alpha (blended).
      rastertest::Texture t(kSide, kSide, [&](int, int) {
        return (round < 4 ? 0xFF000000u : (128 + rng() % 128) << 24) | (rng() & 0xFFFFFF);
      });
      PixelState s = Rasterizer::SpecialisedState(index);
      BindTextures(s, &t.view, nullptr);
      s.alphaRef = 80;
      const float step = 257.0f / 256.0f, u0 = 0.5f / kSide + static_cast<float>(round) / 7.0f;
      const float stepX = round < 6 ? step : round < 8 ? 23.7f / 15.0f : 14.7f / 15.0f;
      const auto at = [&](float x, float y) {
        return V(x, y, 0.4f, 0xFFFFFFFF, 0xFF000000, u0 + x * stepX / kSide, u0 + y * step / kSide);
      };
      const RasterVertex a = at(0, 0), b = at(kSide, 0), c = at(0, kSide), d = at(kSide, kSide);
      Canvas reference(kSide, kSide, RasterFormat::R5G6B5, true);
      RefImage expected = reference.Image();
      RefDrawTriangle(expected, {0, 0, kSide, kSide}, s, a, b, c);
      RefDrawTriangle(expected, {0, 0, kSide, kSide}, s, b, d, c);
      Canvas canvas(kSide, kSide, RasterFormat::R5G6B5, true);
      Rasterizer r;
      r.Begin(canvas.Target(), {0, 0, kSide, kSide}, s);
      r.DrawTriangle(a, b, c);
      r.DrawTriangle(b, d, c);
      ExpectSameImage(canvas.Image(), expected, std::string(want) + ", round " + std::to_string(round));
    }
  }
}

// Two triangles that share an edge are drawn as one quad, a row at a time, where that gives the
// pixels of the two: sprites at their size (texel centres on pixel centres, reaching past the
// texture, flipped, minified by whole texels), magnified on sub-pixel corners, a turned
// parallelogram, colours and depth that change along the quad, a straight corner (two triangles
// of a fan). Pairs whose attributes leave the plane, that fold over the shared edge, make a
// concave outline, share no edge or only positions, or are wound apart under culling, are drawn
// one by one. Every specialised state and the states that decide per triangle (culling, flat
// shading), on every path, must give the reference's bytes for the two triangles.
TEST(RasterTest, QuadsDrawnWholeEqualTheirTwoTriangles) {
  constexpr int kQuadW = 128, kQuadH = 96;
  std::mt19937 rng(1217);
  rastertest::Texture checker = rastertest::CheckerTexture();
  rastertest::Texture odd(24, 20, [&rng](int, int) { return (160 + rng() % 96) << 24 | (rng() & 0xFFFFFF); });
  rastertest::Texture mask = rastertest::MaskTexture();
  struct Pair {
    std::string name;
    std::array<RasterVertex, 6> v; // the first triangle, then the second
    bool merges;                   // with culling off and smooth shading
    bool woundApart = false;
  };
  const auto build = [](float w, float h) {
    // A sprite's corners at (x, y) of size sx x sy showing texels u0 .. u1, v0 .. v1 of a w x h
    // texture (both coordinate sets), in the order top-left, top-right, bottom-left, bottom-right.
    return [w, h](float x, float y, float sx, float sy, float u0, float u1, float v0, float v1) {
      const auto at = [&](float px, float py, float u, float v) {
        return V(px, py, 0.4f, 0xE0C0A080, 0x80000000, u / w, v / h, u / w, v / h);
      };
      return std::array<RasterVertex, 4>{at(x, y, u0, v0), at(x + sx, y, u1, v0), at(x, y + sy, u0, v1),
                                         at(x + sx, y + sy, u1, v1)};
    };
  };
  const auto list = [](const std::array<RasterVertex, 4>& q) {
    return std::array<RasterVertex, 6>{q[0], q[1], q[2], q[1], q[3], q[2]};
  };
  const auto strip = [](const std::array<RasterVertex, 4>& q) {
    return std::array<RasterVertex, 6>{q[0], q[1], q[2], q[2], q[1], q[3]};
  };
  for (const rastertest::Texture* t : {&checker, &odd}) {
    const float w = static_cast<float>(t->view.width), h = static_cast<float>(t->view.height);
    const auto sprite = build(w, h);
    std::vector<Pair> pairs;
    pairs.push_back({"at its size", list(sprite(5, 3, w, h, 0.5f, w + 0.5f, 0.5f, h + 0.5f)), true});
    pairs.push_back(
        {"at its size past the texture", strip(sprite(2, 30, 40, 12, -2.5f, 37.5f, -3.5f, 8.5f)), true});
    pairs.push_back({"flipped", list(sprite(50, 4, w, h, w + 0.5f, 0.5f, 0.5f, h + 0.5f)), true});
    pairs.push_back({"minified by two", strip(sprite(60, 40, 12, 8, 0.5f, 24.5f, 0.5f, 16.5f)), true});
    pairs.push_back({"magnified on sub-pixel corners",
                     list(sprite(7.25f, 50.5f, w * 1.375f, h * 1.375f, 0, w, 0, h)), true});
    {
      // Corners on the 1/16 pixel grid, so the fourth is exactly the sum of the edges.
      const RasterVertex a = V(30, 20, 0.4f, 0xFFFFFFFF, 0x80000000, 0, 0, 0, 0);
      const RasterVertex b = V(50, 23.5f, 0.4f, 0xFFFFFFFF, 0x80000000, 1, 0, 1, 0);
      const RasterVertex c = V(25.75f, 38, 0.4f, 0xFFFFFFFF, 0x80000000, 0, 1, 0, 1);
      const RasterVertex d = V(45.75f, 41.5f, 0.4f, 0xFFFFFFFF, 0x80000000, 1, 1, 1, 1);
      pairs.push_back({"turned parallelogram", {a, b, c, b, d, c}, true});
    }
    {
      // Every channel, the fog factor and the depth change by the same amount along each side.
      std::array<RasterVertex, 4> q = sprite(88, 2, 30, 20, 0, w, 0, h);
      const uint32_t diffuse[4] = {0xFF204060, 0xFF406080, 0xFF30A070, 0xFF50C090};
      const uint32_t fog[4] = {0x40000000, 0x60000000, 0x80000000, 0xA0000000};
      const float depth[4] = {0.25f, 0.5f, 0.375f, 0.625f};
      for (int i = 0; i < 4; ++i) {
        q[i].diffuse = diffuse[i];
        q[i].specular = fog[i];
        q[i].z = depth[i];
      }
      pairs.push_back({"colours and depth along the quad", list(q), true});
      q[3].diffuse += 1;
      q[0].x = q[2].x = 90;
      q[1].x = q[3].x = 120;
      q[0].y = q[1].y = 60;
      q[2].y = q[3].y = 80;
      pairs.push_back({"a colour off the plane", list(q), false});
    }
    {
      // A fan's centre halfway along the quad's left side: the outline is one triangle.
      const auto at = [&](float x, float y) {
        return V(x, y, 0.4f, 0xFFFFFFFF, 0x80000000, (x - 70) / 20, (y - 60) / 12, 0, 0);
      };
      const RasterVertex m = at(70, 66), r0 = at(70, 60), r1 = at(90, 66), r2 = at(70, 72);
      pairs.push_back({"straight corner", {m, r0, r1, m, r1, r2}, true});
    }
    {
      const std::array<RasterVertex, 4> q = sprite(100, 70, 20, 16, 0, w, 0, h);
      RasterVertex inside = q[0];
      inside.x += 6;
      inside.y += 4;
      pairs.push_back({"folded over the shared edge", {q[0], q[1], q[2], q[1], inside, q[2]}, false});
      RasterVertex reflex = q[3];
      reflex.x = 130;
      reflex.y = 66;
      pairs.push_back({"concave", {q[0], q[1], q[2], q[1], reflex, q[2]}, false});
      RasterVertex other = q[1];
      other.diffuse = 0xFF00FF00;
      pairs.push_back({"a shared corner of another colour", {q[0], q[1], q[2], other, q[3], q[2]}, false});
      const std::array<RasterVertex, 4> apart = sprite(4, 80, 20, 12, 0, w, 0, h);
      pairs.push_back({"no shared edge", {q[0], q[1], q[2], apart[1], apart[3], apart[2]}, false});
    }
    {
      const std::array<RasterVertex, 4> q = sprite(40, 64, 24, 14, 0.5f, w + 0.5f, 0.5f, h + 0.5f);
      pairs.push_back({"wound apart", {q[0], q[1], q[2], q[1], q[2], q[3]}, true, true});
    }

    std::vector<std::pair<std::string, PixelState>> states;
    for (int i = 0; i < Rasterizer::SpecialisedCount(); ++i)
      states.emplace_back(Rasterizer::SpecialisedName(i), Rasterizer::SpecialisedState(i));
    for (uint8_t cull : {D3DCULL_CW, D3DCULL_CCW}) {
      states.emplace_back("sprite, culled " + std::to_string(cull), Rasterizer::SpecialisedState(0));
      states.back().second.cullMode = cull;
    }
    states.emplace_back("sprite, flat", Rasterizer::SpecialisedState(1));
    states.back().second.flatShade = true;
    for (auto& [name, s] : states) {
      BindTextures(s, &t->view, &mask.view);
      s.alphaRef = 80;
      s.fogColor = 0x3060C0;
      const std::string label =
          name + ", " + std::to_string(t->view.width) + " x " + std::to_string(t->view.height);
      Canvas reference(kQuadW, kQuadH, RasterFormat::R5G6B5, true);
      RefImage expected = reference.Image();
      for (const Pair& p : pairs) {
        RefDrawTriangle(expected, {0, 0, kQuadW, kQuadH}, s, p.v[0], p.v[1], p.v[2]);
        RefDrawTriangle(expected, {0, 0, kQuadW, kQuadH}, s, p.v[3], p.v[4], p.v[5]);
      }
      for (auto path : {Rasterizer::Path::Best, Rasterizer::Path::Sse2, Rasterizer::Path::Scalar,
                        Rasterizer::Path::Generic}) {
        Canvas canvas(kQuadW, kQuadH, RasterFormat::R5G6B5, true);
        Rasterizer r;
        r.SetPath(path);
        r.Begin(canvas.Target(), {0, 0, kQuadW, kQuadH}, s);
        for (const Pair& p : pairs) {
          const RasterVertex* first[3] = {&p.v[0], &p.v[1], &p.v[2]};
          const RasterVertex* second[3] = {&p.v[3], &p.v[4], &p.v[5]};
          const bool merged = r.DrawQuad(first, second);
          // Culled pairs are left to the triangles; flat shading takes each one's first vertex.
          bool merges = p.merges && s.cullMode != D3DCULL_CW && !(p.woundApart && s.cullMode != D3DCULL_NONE);
          if (s.flatShade && (p.v[0].diffuse != p.v[3].diffuse || p.v[0].specular != p.v[3].specular))
            merges = false;
          EXPECT_EQ(merged, merges) << label << ": " << p.name;
          if (!merged) {
            r.DrawTriangle(p.v[0], p.v[1], p.v[2]);
            r.DrawTriangle(p.v[3], p.v[4], p.v[5]);
          }
        }
        EXPECT_TRUE(canvas.CanariesIntact()) << label;
        const RefImage ours = canvas.Image();
        const std::string suffix = path == Rasterizer::Path::Best     ? ""
                                   : path == Rasterizer::Path::Sse2   ? "-sse2"
                                   : path == Rasterizer::Path::Scalar ? "-scalar"
                                                                      : "-generic";
        ExpectSameImage(ours, expected, label + suffix);
        EXPECT_EQ(ours.z, expected.z) << label << suffix << ": depth differs";
      }
    }
  }
}

// The four triangles of a map cell (its centre and the corners of its diamond, as the render
// target's quads place them) drawn as one fan give the pixels of the four drawn one by one, and
// the reference's: cells of every zoom down to a few pixels, flat and with raised corners, whose
// texture rectangle wraps round a small texture (several times within the cell) or lies past
// it, grey fog-of-war corners, a red-sensed corner, fog, black copies of some triangles' corners,
// hanging over every edge of the target, cut by a scissor and by a clip mask, in the batch's
// order and the fan's, through every specialised state on every path. Four triangles that make
// no fan are left to the caller, with nothing drawn.
// Whether a stage of the state samples its texture: it is enabled, has a texture bound, and its
// colour or alpha operation takes the texture as an argument it uses.
bool Samples(const PixelState& s) {
  for (int i = 0; i < 2; ++i) {
    const RasterStage& st = s.stage[i];
    if (st.colorOp == D3DTOP_DISABLE)
      return false;
    const auto takes = [](uint8_t op, uint8_t a1, uint8_t a2) {
      return (op != D3DTOP_SELECTARG2 && (a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
             (op != D3DTOP_SELECTARG1 && (a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
    };
    if (s.texture[i] != nullptr && (takes(st.colorOp, st.colorArg1, st.colorArg2) ||
                                    (st.alphaOp != D3DTOP_DISABLE && takes(st.alphaOp, st.alphaArg1, st.alphaArg2))))
      return true;
  }
  return false;
}

TEST(RasterTest, CellFansEqualTheirFourTriangles) {
  constexpr int kFanW = 128, kFanH = 96;
  rastertest::Texture small = rastertest::CheckerTexture();
  std::mt19937 rng(20261230);
  rastertest::Texture ground(32, 32, [&rng](int, int) { return (200 + rng() % 56) << 24 | (rng() & 0xFFFFFF); });
  rastertest::Texture mask = rastertest::MaskTexture();
  struct Cell {
    std::string name;
    int x, y, w, h;          // the diamond's top corner and size
    int raise[4];            // pixels up at the top, left, right and bottom corners
    float a, b;              // the lift of the top and of the sides
    float texLeft, texTop;   // the cell's texture rectangle of 32 x 18 texels
    uint8_t black = 0;       // triangles drawn from black copies of their corners
    bool batchOrder = false; // the batch's triangle order, else the fan's
  };
  // The colours of the top, left, right, bottom and centre.
  const uint32_t lit[5] = {0xFFFCFCFC, 0xFFFCFCFC, 0xFFFCFCFC, 0xFFFCFCFC, 0xFFFCFCFC};
  const uint32_t fogged[5] = {0xFF7E7E7E, 0xFFFCFCFC, 0xFF3F3F3F, 0xFF000000, 0xFF7D7D7D};
  const uint32_t sensed[5] = {0xFFFC7E7E, 0xFF7E7E7E, 0xFF7E7E7E, 0xFF7E7E7E, 0xFF9D7E7E};
  const uint32_t faded[5] = {0x00FCFCFC, 0x80FCFCFC, 0xFFFCFCFC, 0x40FCFCFC, 0x8FFCFCFC};
  const std::vector<Cell> cells = {
      {"flat 32 x 16", 40, 20, 32, 16, {}, 0, 0, 48, 27},
      {"flat 64 x 32 lifted", 60, 40, 64, 32, {}, 1.2f, 0.2f, 16, 9},
      {"flat 16 x 8", 20, 60, 16, 8, {}, 1.0f, 0.2f, -16, 45},
      {"8 x 4", 100, 10, 8, 4, {}, 0, 0, 80, 0},
      {"raised corners", 30, 44, 32, 16, {7, 0, 14, 7}, 0, 0, 112, 63},
      {"raised left", 90, 60, 32, 16, {0, 14, 0, 7}, 1.2f, 0.2f, 240, 99},
      {"over the left edge", 6, 30, 32, 16, {}, 0, 0, 0, 18},
      {"over the right edge", 118, 50, 32, 16, {}, 0, 0, 32, 36},
      {"over the top", 64, -6, 32, 16, {}, 0, 0, 16, 0},
      {"over the bottom", 44, 86, 32, 16, {}, 0, 0, 64, 54},
      {"past the texture", 70, 30, 32, 16, {}, 0, 0, -1000, -530},
      {"fogged corners", 50, 64, 32, 16, {}, 0, 0, 48, 63},
      {"a sensed corner", 10, 70, 32, 16, {}, 0, 0, 16, 27},
      {"faded corners", 84, 24, 32, 16, {}, 0, 0, 32, 9},
      {"black triangles", 24, 4, 32, 16, {}, 0, 0, 0, 0, 0b0101},
      {"batch order", 104, 72, 32, 16, {7, 0, 0, 7}, 1.2f, 0.2f, 208, 117, 0, true},
      {"batch order, black", 64, 78, 64, 32, {}, 0, 0, 96, 45, 0b1110, true},
  };
  const auto colours = [&](size_t i) -> const uint32_t* {
    const std::string& n = cells[i].name;
    return n == "fogged corners" ? fogged : n == "a sensed corner" ? sensed : n == "faded corners" ? faded : lit;
  };
  // The five vertices (centre, top, right, bottom, left) for a texture of w x h texels.
  const auto place = [&](size_t i, float tw, float th) {
    const Cell& c = cells[i];
    const uint32_t* col = colours(i);
    const float top = static_cast<float>(c.y - c.raise[0]) - 1.0f - c.a;
    const float right = static_cast<float>(c.y + c.h / 2 - c.raise[2]) - 0.5f - c.b;
    const float left = static_cast<float>(c.y + c.h / 2 - c.raise[1]) - 0.5f - c.b;
    const float bottom = static_cast<float>(c.y + c.h - c.raise[3]) + 1.5f;
    const float cx = static_cast<float>(c.x) - 0.5f;
    float l = c.texLeft / tw, t = c.texTop / th, r = (c.texLeft + 32) / tw, b = (c.texTop + 18) / th;
    const float wu = static_cast<float>(static_cast<int32_t>(l)), wv = static_cast<float>(static_cast<int32_t>(t));
    l -= wu, r -= wu, t -= wv, b -= wv;
    const float um = (l + r) / 2, vm = (t + b) / 2;
    // The mask's pair over its corners as a transition maps it.
    std::array<RasterVertex, 5> v = {
        V(cx, (top + right + left + bottom) / 4, 0.4f, col[4], 0x80000000, um, vm, 0.5f, 0.5f),
        V(cx, top, 0.4f, col[0], 0xFF000000, um, t, 0, 0),
        V(static_cast<float>(c.x + c.w / 2) + 1.0f, right, 0.4f, col[2], 0x40000000, r, vm, 1, 0),
        V(cx, bottom, 0.4f, col[3], 0x00000000, um, b, 1, 1),
        V(static_cast<float>(c.x - c.w / 2) - 1.5f, left, 0.4f, col[1], 0xC0000000, l, vm, 0, 1)};
    return v;
  };
  // The four triangles as the device hands them over, three vertices each.
  const auto triangles = [&](size_t i, float tw, float th) {
    const std::array<RasterVertex, 5> v = place(i, tw, th);
    static constexpr int kFan[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
    static constexpr int kBatch[4][3] = {{1, 2, 0}, {2, 3, 0}, {0, 3, 4}, {1, 0, 4}};
    std::array<RasterVertex, 12> out;
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 3; ++j) {
        RasterVertex p = v[static_cast<size_t>(cells[i].batchOrder ? kBatch[k][j] : kFan[k][j])];
        if (cells[i].black >> k & 1)
          p.diffuse = 0xFF000000u;
        out[static_cast<size_t>(3 * k + j)] = p;
      }
    return out;
  };
  constexpr int kWords = (kFanW + 63) / 64;
  std::vector<uint64_t> bits(static_cast<size_t>(kWords * kFanH), 0);
  for (int y = 0; y < kFanH; ++y)
    for (int x = 0; x < kFanW; ++x)
      if ((x / 5 + y / 3) % 3 != 0 || y % 7 == 0)
        bits[static_cast<size_t>(y * kWords + x / 64)] |= uint64_t{1} << (x % 64);
  const RasterMask clip{bits.data(), kWords, kFanW, kFanH};

  std::vector<std::pair<std::string, PixelState>> states;
  for (int i = 0; i < Rasterizer::SpecialisedCount(); ++i)
    states.emplace_back(Rasterizer::SpecialisedName(i), Rasterizer::SpecialisedState(i));
  for (const rastertest::Texture* tex : {&ground, &small}) {
    const float tw = static_cast<float>(tex->view.width), th = static_cast<float>(tex->view.height);
    for (auto& [name, base] : states) {
      PixelState s = base;
      BindTextures(s, &tex->view, &mask.view);
      s.alphaRef = 80;
      s.fogColor = 0x3060C0;
      const std::string label = name + ", " + std::to_string(tex->view.width) + " texels";
      // The reference, without and with the scissor and the mask.
      RefImage whole = Canvas(kFanW, kFanH, RasterFormat::R5G6B5, true).Image();
      const RasterRect scissor{3, 2, kFanW - 4, kFanH - 3};
      RefImage cut = whole;
      for (size_t i = 0; i < cells.size(); ++i) {
        const std::array<RasterVertex, 12> t = triangles(i, tw, th);
        for (int k = 0; k < 4; ++k) {
          RefDrawTriangle(whole, {0, 0, kFanW, kFanH}, s, t[3 * k], t[3 * k + 1], t[3 * k + 2]);
          RefDrawTriangle(cut, scissor, s, t[3 * k], t[3 * k + 1], t[3 * k + 2]);
        }
      }
      const RefImage background = Canvas(kFanW, kFanH, RasterFormat::R5G6B5, true).Image();
      RefImage masked = background;
      for (int y = 0; y < kFanH; ++y)
        for (int x = 0; x < kFanW; ++x)
          if (bits[static_cast<size_t>(y * kWords + x / 64)] >> (x % 64) & 1) {
            const size_t at = static_cast<size_t>(y * masked.Pitch() + 2 * x);
            masked.pixels[at] = cut.pixels[at];
            masked.pixels[at + 1] = cut.pixels[at + 1];
            masked.z[static_cast<size_t>(y * kFanW + x)] = cut.z[static_cast<size_t>(y * kFanW + x)];
          }
      for (auto path : {Rasterizer::Path::Best, Rasterizer::Path::Sse2, Rasterizer::Path::Scalar,
                        Rasterizer::Path::Generic})
        for (int variant = 0; variant < 2; ++variant) {
          // Through the fan and through the triangles one by one.
          RefImage drawn[2];
          size_t fans = 0;
          for (int fan = 0; fan < 2; ++fan) {
            Canvas canvas(kFanW, kFanH, RasterFormat::R5G6B5, true);
            Rasterizer r;
            r.SetPath(path);
            if (variant == 0)
              r.Begin(canvas.Target(), {0, 0, kFanW, kFanH}, s);
            else
              r.Begin(canvas.Target(), scissor, s, &clip);
            for (size_t i = 0; i < cells.size(); ++i) {
              const std::array<RasterVertex, 12> t = triangles(i, tw, th);
              const RasterVertex* tri[4][3];
              for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 3; ++j)
                  tri[k][j] = &t[static_cast<size_t>(3 * k + j)];
              // A state that samples no texture leaves the fan to the caller, who draws its halves.
              if (fan == 1 && r.DrawFan(tri)) {
                ++fans;
                continue;
              }
              for (int k = 0; k < 4; ++k)
                r.DrawTriangle(*tri[k][0], *tri[k][1], *tri[k][2]);
            }
            EXPECT_TRUE(canvas.CanariesIntact()) << label;
            drawn[fan] = canvas.Image();
          }
          const std::string where = label + (variant ? ", masked" : "") + " through " +
                                    std::to_string(static_cast<int>(path));
          EXPECT_EQ(fans, Samples(s) ? cells.size() : 0) << where;
          ExpectSameImage(drawn[1], drawn[0], where + "-fan");
          EXPECT_EQ(drawn[1].z, drawn[0].z) << where << ": depth differs";
          ExpectSameImage(drawn[1], variant ? masked : whole, where + "-reference");
          EXPECT_EQ(drawn[1].z, (variant ? masked : whole).z) << where << ": depth differs from the reference";
        }
    }
  }

  // A cell whose centre lies outside its diamond (two of its triangles overlap) is drawn as its
  // triangles are, in their order, under a blend that shows the order.
  PixelState s = Rasterizer::SpecialisedState(0);
  BindTextures(s, &small.view, &mask.view);
  {
    std::array<RasterVertex, 5> folded = place(0, 16, 16);
    folded[0].y = folded[1].y - 3;
    folded[0].diffuse = 0x80FF8040;
    const std::array<RasterVertex, 12> t = {folded[0], folded[1], folded[2], folded[0], folded[2], folded[3],
                                            folded[0], folded[3], folded[4], folded[0], folded[4], folded[1]};
    RefImage drawn[2];
    for (int fan = 0; fan < 2; ++fan) {
      Canvas canvas(kFanW, kFanH, RasterFormat::R5G6B5, true);
      Rasterizer r;
      r.Begin(canvas.Target(), {0, 0, kFanW, kFanH}, s);
      const RasterVertex* tri[4][3];
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j)
          tri[k][j] = &t[static_cast<size_t>(3 * k + j)];
      if (fan == 1)
        EXPECT_TRUE(r.DrawFan(tri));
      else
        for (int k = 0; k < 4; ++k)
          r.DrawTriangle(*tri[k][0], *tri[k][1], *tri[k][2]);
      drawn[fan] = canvas.Image();
    }
    ExpectSameImage(drawn[1], drawn[0], "folded fan");
  }
  // Four triangles that make no fan (two sprites' quads; a fan whose second triangle lacks the
  // corner it should share with the first), and a fan drawn without a texture (its halves may
  // make quads), are left to the caller with nothing drawn.
  const std::array<RasterVertex, 4> q = {V(4, 4, 0.4f, 0xFFFFFFFF, 0, 0, 0), V(20, 4, 0.4f, 0xFFFFFFFF, 0, 1, 0),
                                         V(4, 20, 0.4f, 0xFFFFFFFF, 0, 0, 1), V(20, 20, 0.4f, 0xFFFFFFFF, 0, 1, 1)};
  const std::array<RasterVertex, 5> v = place(0, 16, 16);
  RasterVertex off = v[2];
  off.x += 1;
  PixelState untextured = s;
  untextured.texture[0] = nullptr;
  const struct {
    std::array<RasterVertex, 12> t;
    const PixelState* state;
  } declined[] = {
      {{q[0], q[1], q[2], q[1], q[3], q[2], q[0], q[1], q[3], q[0], q[3], q[2]}, &s},
      {{v[0], v[1], off, v[0], v[2], v[3], v[0], v[3], v[4], v[0], v[4], v[1]}, &s},
      {{v[0], v[1], v[2], v[0], v[2], v[3], v[0], v[3], v[4], v[0], v[4], v[1]}, &untextured},
  };
  for (const auto& d : declined) {
    Canvas canvas(kFanW, kFanH, RasterFormat::R5G6B5, true);
    const RefImage before = canvas.Image();
    Rasterizer r;
    r.Begin(canvas.Target(), {0, 0, kFanW, kFanH}, *d.state);
    const RasterVertex* tri[4][3];
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 3; ++j)
        tri[k][j] = &d.t[static_cast<size_t>(3 * k + j)];
    EXPECT_FALSE(r.DrawFan(tri));
    EXPECT_TRUE(canvas.Image().pixels == before.pixels) << "a declined fan drew";
  }
}

// A clip mask cuts every span to its pixels and leaves each pixel it holds as drawn without it:
// for every specialised state and a 32-bit one through the generic path, on every path, the
// scene drawn through a mask of runs of every length (single pixels, runs across the 64-pixel
// word, empty and full rows, the last column) equals the scene drawn whole inside the mask and
// the untouched background outside it, depth too.
TEST(RasterTest, AClipMaskKeepsThePixelsOutsideItAndDrawsThoseInsideAsWithoutIt) {
  constexpr int kWords = (kW + 63) / 64;
  std::vector<uint64_t> bits(static_cast<size_t>(kWords * kH), 0);
  const auto inside = [](int x, int y) {
    if (y % 9 == 4)
      return false;
    if (y % 9 == 7)
      return true;
    return (x * 7 + y * 3) % 13 < 6 || (x >= 60 && x < 70 && y % 2 == 0) || x == kW - 1;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (inside(x, y))
        bits[static_cast<size_t>(y * kWords + x / 64)] |= uint64_t{1} << (x % 64);
  const RasterMask mask{bits.data(), kWords, kW, kH};

  rastertest::Texture checker = rastertest::CheckerTexture();
  rastertest::Texture alphaMask = rastertest::MaskTexture();
  std::vector<std::pair<PixelState, RasterFormat>> states;
  for (int i = 0; i < Rasterizer::SpecialisedCount(); ++i)
    states.emplace_back(Rasterizer::SpecialisedState(i), RasterFormat::R5G6B5);
  PixelState wide = Rasterizer::SpecialisedState(0);
  wide.alphaBlend = true;
  wide.srcBlend = D3DBLEND_SRCALPHA;
  wide.destBlend = D3DBLEND_INVSRCALPHA;
  states.emplace_back(wide, RasterFormat::X8R8G8B8);
  for (size_t i = 0; i < states.size(); ++i) {
    PixelState s = states[i].first;
    const RasterFormat format = states[i].second;
    BindTextures(s, &checker.view, &alphaMask.view);
    s.alphaRef = s.alphaFunc == D3DCMP_LESSEQUAL ? 0 : 80;
    s.fogColor = 0x3060C0;
    const std::string name = i < static_cast<size_t>(Rasterizer::SpecialisedCount())
                                 ? std::string(Rasterizer::SpecialisedName(static_cast<int>(i)))
                                 : "blended 32-bit";
    const RefImage background = Canvas(kW, kH, format, true).Image();
    const RefImage whole = Draw(s, format, Rasterizer::Path::Best);
    RefImage expected = background;
    const int bpp = expected.Bpp();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (inside(x, y)) {
          const size_t at = static_cast<size_t>(y * expected.Pitch() + x * bpp);
          std::copy(whole.pixels.begin() + static_cast<ptrdiff_t>(at),
                    whole.pixels.begin() + static_cast<ptrdiff_t>(at) + bpp,
                    expected.pixels.begin() + static_cast<ptrdiff_t>(at));
          expected.z[static_cast<size_t>(y * kW + x)] = whole.z[static_cast<size_t>(y * kW + x)];
        }
    ASSERT_TRUE(whole.pixels != background.pixels || whole.z != background.z)
        << name << ": the scene draws nothing";
    for (auto path : {Rasterizer::Path::Best, Rasterizer::Path::Sse2, Rasterizer::Path::Scalar,
                      Rasterizer::Path::Generic}) {
      Canvas canvas(kW, kH, format, true);
      Rasterizer r;
      r.SetPath(path);
      r.Begin(canvas.Target(), {0, 0, kW, kH}, s, &mask);
      const std::vector<RasterVertex> t = rastertest::SceneTriangles();
      for (size_t k = 0; k + 2 < t.size(); k += 3)
        r.DrawTriangle(t[k], t[k + 1], t[k + 2]);
      EXPECT_TRUE(canvas.CanariesIntact()) << name;
      const RefImage ours = canvas.Image();
      const std::string label = name + " through " + std::to_string(static_cast<int>(path));
      ExpectSameImage(ours, expected, label);
      EXPECT_EQ(ours.z, expected.z) << label << ": depth differs";
    }
  }
}

// States that only the generic path draws: other formats, every compare function and blend
// factor, clamp and mirror, flat shading, culling, minification with another filter.
TEST(RasterTest, GenericStatesEqualTheReference) {
  rastertest::Texture checker = rastertest::CheckerTexture();
  rastertest::Texture mask = rastertest::MaskTexture();
  PixelState sprite = Rasterizer::SpecialisedState(0);
  BindTextures(sprite, &checker.view, &mask.view);
  struct Case {
    std::string name;
    RasterFormat format;
    void (*tweak)(PixelState&);
  };
  const Case cases[] = {
      {"555", RasterFormat::X1R5G5B5, [](PixelState&) {}},
      {"x888", RasterFormat::X8R8G8B8, [](PixelState&) {}},
      {"a888", RasterFormat::A8R8G8B8, [](PixelState& s) { s.srcBlend = D3DBLEND_SRCCOLOR; }},
      {"565 undithered", RasterFormat::R5G6B5, [](PixelState& s) { s.dither = false; }},
      {"clamp and mirror", RasterFormat::R5G6B5,
       [](PixelState& s) {
         s.stage[0].addressU = D3DTADDRESS_CLAMP;
         s.stage[0].addressV = D3DTADDRESS_MIRROR;
       }},
      {"linear clamped second stage on the first set", RasterFormat::R5G6B5,
       [](PixelState& s) {
         s.stage[1] = {D3DTOP_MODULATE,
                       D3DTA_TEXTURE,
                       D3DTA_CURRENT,
                       D3DTOP_MODULATE,
                       D3DTA_TEXTURE,
                       D3DTA_CURRENT,
                       0,
                       D3DTADDRESS_CLAMP,
                       D3DTADDRESS_CLAMP,
                       D3DTFILTER_LINEAR,
                       D3DTFILTER_LINEAR};
       }},
      {"minification linear", RasterFormat::R5G6B5,
       [](PixelState& s) { s.stage[0].minFilter = D3DTFILTER_LINEAR; }},
      {"flat", RasterFormat::R5G6B5, [](PixelState& s) { s.flatShade = true; }},
      {"cull clockwise", RasterFormat::R5G6B5, [](PixelState& s) { s.cullMode = D3DCULL_CW; }},
      {"cull counter-clockwise", RasterFormat::R5G6B5, [](PixelState& s) { s.cullMode = D3DCULL_CCW; }},
      {"texture factor argument", RasterFormat::R5G6B5,
       [](PixelState& s) { s.stage[0].colorArg2 = D3DTA_TFACTOR; }},
      {"diffuse alpha disabled", RasterFormat::R5G6B5,
       [](PixelState& s) {
         s.stage[0].alphaOp = D3DTOP_DISABLE;
         s.alphaTest = false;
       }},
      {"stage 0 disabled", RasterFormat::X8R8G8B8,
       [](PixelState& s) { s.stage[0].colorOp = D3DTOP_DISABLE; }},
      {"no texture bound", RasterFormat::R5G6B5, [](PixelState& s) { s.texture[0] = nullptr; }},
  };
  for (const Case& c : cases) {
    PixelState s = sprite;
    c.tweak(s);
    ExpectMatchesReference(s, c.format, c.name);
  }
  for (uint8_t func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
    PixelState s = sprite;
    s.alphaFunc = func;
    s.alphaRef = 128;
    s.zEnable = true;
    s.zFunc = func;
    ExpectMatchesReference(s, RasterFormat::X8R8G8B8, "compare " + std::to_string(func));
  }
  for (uint8_t src = D3DBLEND_ZERO; src <= D3DBLEND_INVSRCALPHA; ++src)
    for (uint8_t dst = D3DBLEND_ZERO; dst <= D3DBLEND_INVSRCALPHA; ++dst) {
      PixelState s = sprite;
      s.alphaTest = false;
      s.srcBlend = src;
      s.destBlend = dst;
      ExpectMatchesReference(s, RasterFormat::R5G6B5,
                             "blend " + std::to_string(src) + "-" + std::to_string(dst));
    }
  // A scissor inside the target (a viewport) cuts every primitive.
  ExpectMatchesReference(sprite, RasterFormat::R5G6B5, "scissor", {10, 7, 61, 50});
}

TEST(RasterTest, VectorStoreEqualsScalarStore) {
  std::mt19937 rng(7);
  const std::pair<uint8_t, uint8_t> blends[] = {{D3DBLEND_ONE, D3DBLEND_ZERO},
                                                {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
                                                {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR}};
  for (auto [src, dst] : blends) {
    PixelState s;
    s.alphaBlend = true;
    s.srcBlend = src;
    s.destBlend = dst;
    s.dither = true;
    for (int count : {1, 7, 8, 9, 64, 100}) {
      for (int x = 0; x < 4; ++x) {
        std::vector<uint32_t> colours(static_cast<size_t>(count));
        std::vector<uint8_t> keep(static_cast<size_t>(count) + 8), row(2 * static_cast<size_t>(count));
        for (auto& c : colours)
          c = rng();
        for (auto& k : keep)
          k = rng() % 3 != 0;
        for (auto& b : row)
          b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> scalar = row, vector = row;
        StoreSpanScalar(s, RasterFormat::R5G6B5, scalar.data(), x, x + 1, count, colours.data(), keep.data());
        bool have = StoreSpanVector(s, RasterFormat::R5G6B5, vector.data(), x, x + 1, count, colours.data(),
                                    keep.data());
#if defined(__SSE2__)
        ASSERT_TRUE(have);
#endif
        if (have) {
          EXPECT_EQ(vector, scalar) << "blend " << int(src) << "/" << int(dst) << " count " << count << " x "
                                    << x;
        }
      }
    }
  }
}

// Fills a rectangle with opaque white on black and answers which pixels it covered.
std::vector<int> Covered(std::vector<std::array<float, 4>> rects, int w, int h, int* twice = nullptr) {
  Canvas canvas(w, h, RasterFormat::X8R8G8B8, false);
  for (int y = 0; y < h; ++y)
    std::fill(canvas.Row(y), canvas.Row(y) + 4 * w, 0);
  PixelState s;
  s.stage[0] = {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE};
  s.alphaBlend = true;
  s.srcBlend = D3DBLEND_SRCALPHA;
  s.destBlend = D3DBLEND_INVSRCALPHA;
  Rasterizer r;
  r.Begin(canvas.Target(), {0, 0, w, h}, s);
  for (auto [x0, y0, x1, y1] : rects) {
    // Half-transparent white: a pixel drawn once is 128, twice 191.
    RasterVertex a = V(x0, y0, 0, 0x80FFFFFF, 0, 0, 0), b = V(x1, y0, 0, 0x80FFFFFF, 0, 0, 0),
                 c = V(x0, y1, 0, 0x80FFFFFF, 0, 0, 0), d = V(x1, y1, 0, 0x80FFFFFF, 0, 0, 0);
    r.DrawTriangle(a, b, c);
    r.DrawTriangle(b, d, c);
  }
  std::vector<int> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = canvas.Row(y)[4 * x];
      if (v == 128)
        out.push_back(y * w + x);
      if (v > 128 && twice)
        ++*twice;
    }
  return out;
}

std::vector<int> Box(int x0, int y0, int x1, int y1, int w) {
  std::vector<int> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      out.push_back(y * w + x);
  return out;
}

TEST(RasterTest, TopLeftRuleOnTheSixteenthPixelGrid) {
  struct Case {
    std::array<float, 4> rect;
    std::array<int, 4> box; // covered pixels x0 <= x < x1, y0 <= y < y1
  };
  const Case cases[] = {
      {{0, 0, 4, 4}, {0, 0, 4, 4}}, // edges through centres: left and top in, right and bottom out
      {{0.5f, 0.5f, 4.5f, 4.5f}, {1, 1, 5, 5}}, // edges between centres
      {{0.03f, 1, 3, 3}, {0, 1, 3, 3}},         // 0.48/16 snaps to 0: the left edge passes the centre
      {{0.03125f, 1, 3, 3}, {1, 1, 3, 3}},      // exactly half a step rounds up to 1/16: past it
      {{1, 1, 1.0625f, 4}, {1, 1, 2, 4}},       // a sliver of one step still owns its left column
      {{2, 2, 2.02f, 5}, {0, 0, 0, 0}},         // snaps to zero width: nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(Covered({c.rect}, 8, 8), Box(c.box[0], c.box[1], c.box[2], c.box[3], 8))
        << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
  // Quads sharing an edge and the diagonals inside each quad cover every pixel once.
  int twice = 0;
  EXPECT_EQ(Covered({{0, 0, 2.5f, 4}, {2.5f, 0, 6.3f, 4}, {0, 4, 6.3f, 7.7f}}, 8, 8, &twice),
            Box(0, 0, 7, 8, 8));
  EXPECT_EQ(twice, 0);
}

// The ordered dither: of the 16 positions of the matrix, a red value 8k + j rounds up at 2j of
// them and a green value 4k + j at 4j, so the average over the pattern keeps the intensity.
TEST(RasterTest, DitherRoundsUpInProportionToTheRemainder) {
  for (int j = 0; j < 8; ++j) {
    Canvas canvas(4, 4, RasterFormat::R5G6B5, false);
    PixelState s;
    s.stage[0] = {D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE};
    s.dither = true;
    Rasterizer r;
    r.Begin(canvas.Target(), {0, 0, 4, 4}, s);
    uint32_t red = 8 * 10 + static_cast<uint32_t>(j), green = 4 * 20 + static_cast<uint32_t>(j % 4);
    uint32_t colour = 0xFF000000u | (red << 16) | (green << 8) | 255u;
    r.DrawTriangle(V(0, 0, 0, colour, 0, 0, 0), V(4, 0, 0, colour, 0, 0, 0), V(0, 4, 0, colour, 0, 0, 0));
    r.DrawTriangle(V(4, 0, 0, colour, 0, 0, 0), V(4, 4, 0, colour, 0, 0, 0), V(0, 4, 0, colour, 0, 0, 0));
    int redUp = 0, greenUp = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint16_t p = static_cast<uint16_t>(canvas.Row(y)[2 * x] | (canvas.Row(y)[2 * x + 1] << 8));
        int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
        ASSERT_TRUE(r5 == 10 || r5 == 11);
        ASSERT_TRUE(g6 == 20 || g6 == 21);
        EXPECT_EQ(b5, 31); // full intensity never overflows
        redUp += r5 == 11;
        greenUp += g6 == 21;
      }
    EXPECT_EQ(redUp, 2 * j) << "red remainder " << j;
    EXPECT_EQ(greenUp, 4 * (j % 4)) << "green remainder " << j % 4;
  }
}

} // namespace
} // namespace platform

namespace platform::raster_tests {
namespace {

double Round(double v) { return std::floor(v + 0.5); }
uint32_t M(uint32_t a, uint32_t b) { return static_cast<uint32_t>(Round(a * b / 255.0)); }
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Draws one pixel over `dst` (X8R8G8B8) and answers it, or ~0 when nothing was written.
uint32_t OnePixel(PixelState s, uint32_t texel, uint32_t diffuse, uint32_t specular, uint32_t dst) {
  Canvas canvas(1, 1, RasterFormat::X8R8G8B8, false);
  std::memcpy(canvas.Row(0), &dst, 4);
  rastertest::Texture tex(1, 1, [&](int, int) { return texel; });
  s.texture[0] = &tex.view;
  Rasterizer r;
  r.Begin(canvas.Target(), {0, 0, 1, 1}, s);
  r.DrawTriangle(V(-1, -1, 0, diffuse, specular, 0, 0), V(3, -1, 0, diffuse, specular, 0, 0),
                 V(-1, 3, 0, diffuse, specular, 0, 0));
  uint32_t out;
  std::memcpy(&out, canvas.Row(0), 4);
  return out == dst ? ~0u : out & 0xFFFFFF;
}

PixelState Stage0(uint8_t op, uint8_t a1, uint8_t a2) {
  PixelState s;
  s.stage[0] = {op, a1, a2, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE};
  return s;
}

TEST(RasterTest, SinglePixelsFollowTheDocumentedFormulas) {
  // The 4444 texel 7135 read as 8-bit components (x 17), over the 565 pixel 8410 read back.
  const uint32_t ta = 0x77, tr = 0x11, tg = 0x33, tb = 0x55;
  const uint32_t texel = Argb(ta, tr, tg, tb);
  const uint32_t da = 200, dr = 255, dg = 128, db = 10;
  const uint32_t diffuse = Argb(da, dr, dg, db);
  const uint32_t dst = Argb(0, 132, 130, 132);
  auto rgb = [](double r, double g, double b) { return Argb(0, uint32_t(r), uint32_t(g), uint32_t(b)); };

  EXPECT_EQ(OnePixel(Stage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE), texel, diffuse, 0, dst),
            rgb(M(tr, dr), M(tg, dg), M(tb, db)));
  EXPECT_EQ(
      OnePixel(Stage0(D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TEXTURE), texel, diffuse, 0, dst),
      rgb(std::min(255u, dr + M(da, tr)), std::min(255u, dg + M(da, tg)), std::min(255u, db + M(da, tb))));
  // Dot product of signed components: 4 * sum((a - 0.5)(b - 0.5)), clamped to [0, 1].
  auto dot = [](uint32_t a, uint32_t b) {
    double s = 0;
    for (int shift : {16, 8, 0})
      s += (((a >> shift) & 255) / 255.0 - 128 / 255.0) * (((b >> shift) & 255) / 255.0 - 128 / 255.0);
    return std::clamp(Round(4 * s * 255), 0.0, 255.0);
  };
  const uint32_t grey = 0xFF9ADA88, mid = Argb(255, 200, 180, 90);
  double d3 = dot(grey, mid);
  EXPECT_EQ(OnePixel(Stage0(D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE), grey, mid, 0, dst),
            rgb(d3, d3, d3));
  EXPECT_EQ(OnePixel(Stage0(D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE), 0xFF000000, mid, 0, dst), 0u);

  // Vertex fog: rgb * f + fog colour * (1 - f), the factor in the specular alpha.
  PixelState fog = Stage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  fog.fog = true;
  fog.fogColor = 0x2050F0;
  for (uint32_t f : {0u, 77u, 255u}) {
    EXPECT_EQ(OnePixel(fog, texel, diffuse, f << 24, dst),
              rgb(M(M(tr, dr), f) + M(0x20, 255 - f), M(M(tg, dg), f) + M(0x50, 255 - f),
                  M(M(tb, db), f) + M(0xF0, 255 - f)))
        << "fog factor " << f;
  }

  // Alpha test on the final alpha (texel alpha here) against the reference value.
  PixelState tested = Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  tested.alphaTest = true;
  tested.alphaFunc = D3DCMP_GREATER;
  for (uint32_t ref : {0x76u, 0x77u}) {
    tested.alphaRef = static_cast<uint8_t>(ref);
    uint32_t got = OnePixel(tested, texel, diffuse, 0, dst);
    EXPECT_EQ(got != ~0u, ta > ref) << "reference " << ref;
  }

  // Each blend factor, as source factor over ZERO and as destination factor under ZERO.
  auto factor = [&](uint8_t f, uint32_t sc) -> uint32_t {
    switch (f) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return sc;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - sc;
    case D3DBLEND_SRCALPHA:
      return ta;
    default:
      return 255 - ta;
    }
  };
  for (uint8_t f = D3DBLEND_ZERO; f <= D3DBLEND_INVSRCALPHA; ++f) {
    PixelState s = Stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    s.alphaBlend = true;
    s.srcBlend = D3DBLEND_SRCALPHA;
    s.destBlend = f;
    auto mix = [&](uint32_t sc, uint32_t dc) { return std::min(255u, M(sc, ta) + M(dc, factor(f, sc))); };
    EXPECT_EQ(OnePixel(s, texel, diffuse, 0, dst), rgb(mix(tr, 132), mix(tg, 130), mix(tb, 132)))
        << "destination factor " << int(f);
    s.srcBlend = f;
    s.destBlend = D3DBLEND_INVSRCALPHA;
    auto mix2 = [&](uint32_t sc, uint32_t dc) {
      return std::min(255u, M(sc, factor(f, sc)) + M(dc, 255 - ta));
    };
    uint32_t expected = rgb(mix2(tr, 132), mix2(tg, 130), mix2(tb, 132));
    EXPECT_EQ(OnePixel(s, texel, diffuse, 0, dst), expected == (dst & 0xFFFFFF) ? ~0u : expected)
        << "source factor " << int(f);
  }
}

} // namespace
} // namespace platform

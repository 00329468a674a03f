// Surfaces and pixel formats: the format codes and conversions, raw pixel access, the colour
// table, the pools, and the clipping of fills and blits.
#include "directx/surface.h"

#include "directx/display.h"
#include "fixtures/displaytest.h"
#include "platform/video/dddevice.h"
#include "utils/allocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using platform::DdRect;

namespace {

// The channels are plain ints, so a failure prints numbers and the values can go straight back
// into rGBToColor. The defaulted equality lets one EXPECT_EQ compare all four.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Rgba Unpack(int32_t code, uint32_t pixel) {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  colorToRGB(code, pixel, &r, &g, &b, &a);
  return Rgba{r, g, b, a};
}

std::array<int32_t, 4> Corners(const DdRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rgba; without it a failure would show the raw bytes of the struct.
void PrintTo(const Rgba& c, std::ostream* out) {
  *out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

TEST(PixelFormatTest, PackAndUnpackFollowTheFormatRules) {
  // Formats without an alpha field unpack with alpha 255. In 0x7135 the nibbles are alpha 7, red
  // 1, green 3, blue 5, and each is doubled: 1 becomes 0x11 = 17, 7 becomes 0x77 = 119.
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 0xFFFF), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 0x8410), (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(Unpack(kPixelFormatA4R4G4B4, 0x7135), (Rgba{17, 51, 85, 119}));
  // Packing drops the low bits and does not round: 0x12, 0x34, 0x56 and 0x78 keep only their high
  // nibbles 1, 3, 5 and 7, with alpha on top.
  EXPECT_EQ(rGBToColor(kPixelFormatA4R4G4B4, 0x12, 0x34, 0x56, 0x78), 0x7135u);
  // The low bits of a field are repeated: red 31 gives 255, 16 gives 128, 1 gives 9.
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 31u << 11).r, 255);
  // A 5-bit value v becomes v << 3 | (v & 7). For 16 the low three bits are 0, which gives 128;
  // repeating the high bits instead would give 132.
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 16u << 11).r, 128);
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 1u << 11).r, 9);
  // Green has six bits here, so it shifts by 2 and repeats two bits: 1 becomes 4 | 1 = 5. In the
  // next line green has five bits and the same 1 becomes 8 | 1 = 9.
  EXPECT_EQ(Unpack(kPixelFormatR5G6B5, 1u << 5).g, 5);
  EXPECT_EQ(Unpack(kPixelFormatX1R5G5B5, 0x8000 | (1u << 5)), (Rgba{0, 9, 0, 255}));
  EXPECT_EQ(Unpack(kPixelFormatX8R8G8B8, 0xAB123456), (Rgba{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(Unpack(kPixelFormatA8R8G8B8, 0xAB123456), (Rgba{0x12, 0x34, 0x56, 0xAB}));
  EXPECT_EQ(rGBToColor(kPixelFormatR5G6B5, 255, 255, 255, 0), 0xFFFFu);
  // The unused top bit stays clear even with alpha 255, hence 0x7FFF and not 0xFFFF.
  EXPECT_EQ(rGBToColor(kPixelFormatX1R5G5B5, 255, 255, 255, 255), 0x7FFFu);
  EXPECT_EQ(rGBToColor(kPixelFormatX8R8G8B8, 1, 2, 3, 4), 0x010203u);
  EXPECT_EQ(rGBToColor(kPixelFormatA8R8G8B8, 1, 2, 3, 4), 0x04010203u);
  // Only the low 8 bits of each argument count.
  EXPECT_EQ(rGBToColor(kPixelFormatA8R8G8B8, 0x101, 0x202, 0x303, 0x404), 0x04010203u);
}

// The round trip is exact because unpacking only adds bits below the field and packing cuts them
// off again. All 65536 values are tried for each format.
TEST(PixelFormatTest, EverySixteenBitPixelSurvivesUnpackAndPack) {
  for (int32_t code : {kPixelFormatR5G6B5, kPixelFormatX1R5G5B5, kPixelFormatA4R4G4B4}) {
    // The top bit of X1R5G5B5 is lost when unpacking, so it is masked out of the expected value.
    const uint32_t keep = code == kPixelFormatX1R5G5B5 ? 0x7FFF : 0xFFFF;
    for (uint32_t p = 0; p < 0x10000; ++p) {
      const Rgba c = Unpack(code, p);
      ASSERT_EQ(rGBToColor(code, c.r, c.g, c.b, c.a), p & keep) << code << " " << p;
    }
  }
  // 32-bit pixels are too many to try in full. The constant seed gives the same 10000 values on
  // every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 10000; ++i) {
    const uint32_t p = static_cast<uint32_t>(random());
    const Rgba c = Unpack(kPixelFormatA8R8G8B8, p);
    ASSERT_EQ(rGBToColor(kPixelFormatA8R8G8B8, c.r, c.g, c.b, c.a), p);
    const Rgba x = Unpack(kPixelFormatX8R8G8B8, p);
    ASSERT_EQ(rGBToColor(kPixelFormatX8R8G8B8, x.r, x.g, x.b, x.a), p & 0xFFFFFF);
  }
}

TEST(PixelFormatTest, CodesFromMasks) {
  struct Case {
    uint32_t bits, r, g, b, a;
    int32_t code;
  };
  // Code 0 means that no format matches. The last four rows show what must not match: 1-5-5-5 with
  // an alpha bit, 24 bits with an alpha mask, 32 bits with red and blue exchanged, and 8 bits.
  const Case cases[] = {
      {16, 0xF800, 0x07E0, 0x001F, 0, 1},      {16, 0x7C00, 0x03E0, 0x001F, 0, 2},
      {24, 0xFF0000, 0xFF00, 0xFF, 0, 3},      {32, 0xFF0000, 0xFF00, 0xFF, 0, 4},
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 5}, {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 6},
      {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0}, {24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0},
      {32, 0xFF, 0xFF00, 0xFF0000, 0, 0},      {8, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PixelFormatFromMasks(platform::MakeRgbFormat(c.bits, c.r, c.g, c.b, c.a)), c.code)
        << c.bits << " " << c.a;
  // The two mappings must stay inverse to each other for each valid code, 1 to 6.
  for (int32_t code = 1; code <= 6; ++code)
    EXPECT_EQ(PixelFormatFromMasks(PixelFormatOfCode(code)), code);
}

TEST(PixelFormatTest, RawPixelAccessByBitCount) {
  uint8_t memory[64];
  // The filler makes a stray write visible: a byte the pixel calls leave alone still reads 0xEE.
  std::memset(memory, 0xEE, sizeof memory);
  platform::SurfaceLock lock;
  lock.bits = memory;
  // The pitch is in bytes, whatever the bit count. The 64 bytes are therefore four rows of 16, and
  // row 2 starts at byte 32.
  lock.desc.pitch = 16;
  lock.desc.pixelFormat.rgbBitCount = 32;
  PutPixel(lock, 1, 1, 0xAA112233);
  EXPECT_EQ(GetPixel(lock, 1, 1), 0x112233u) << "a 32-bit read drops the top byte";
  lock.desc.pixelFormat.rgbBitCount = 24;
  // At 3 bytes a pixel, (2, 2) starts at 2 * 16 + 2 * 3 = 38. The lowest byte, 0x66, goes there,
  // 0x44 goes to byte 40, and byte 41 already belongs to the next pixel.
  PutPixel(lock, 2, 2, 0xFF445566);
  EXPECT_EQ(memory[32 + 6], 0x66);
  EXPECT_EQ(memory[32 + 8], 0x44);
  EXPECT_EQ(memory[32 + 9], 0xEE) << "the fourth byte is not written";
  EXPECT_EQ(GetPixel(lock, 2, 2), 0x445566u);
  lock.desc.pixelFormat.rgbBitCount = 16;
  PutPixel(lock, 3, 0, 0x12345678);
  EXPECT_EQ(GetPixel(lock, 3, 0), 0x5678u);
  lock.desc.pixelFormat.rgbBitCount = 8;
  PutPixel(lock, 5, 3, 0x1FF);
  EXPECT_EQ(GetPixel(lock, 5, 3), 0xFFu);
  lock.desc.pixelFormat.rgbBitCount = 64;
  // The byte is set to 1 first so that writing a 0 pixel would show.
  memory[0] = 1;
  PutPixel(lock, 0, 0, 0);
  EXPECT_EQ(memory[0], 1) << "nothing is written beyond 32 bits";
}

// EXPECT_EXIT runs each statement in a child process, which must end with exit code 3 and print
// the message to stderr; the test process itself goes on.
TEST(PixelFormatDeathTest, UnknownCodesAreFatal) {
  fixtures::TempDirectory dir;
  EXPECT_EXIT(
      {
        cSurface s;
        s.pixelFormat = 9;
        SetupCallbacks(&s);
      },
      testing::ExitedWithCode(3), "surface SetupCallbacks unknown PixelFormat=9");
  // 0 is also what PixelFormatFromMasks returns when nothing matches, so packing with an unmatched
  // format ends the process.
  EXPECT_EXIT(rGBToColor(0, 1, 2, 3, 4), testing::ExitedWithCode(3),
              "surface rGBToColor unown PixelFormat=0");
  EXPECT_EXIT(InvalidFormatColor(1, 2, 3, 4), testing::ExitedWithCode(3),
              "surface rGBToColor unown PixelFormat");
}

// Tests that do not call UseFormat work with 16-bit 5-6-5 pixels, and their colour constants
// depend on it.
class SurfaceTest : public DisplayTest {
protected:
  // A surface filled with a distinct pixel per position: value = y * 256 + x + 1.
  void Numbered(cSurface& s, int32_t w, int32_t h) {
    // A failed ASSERT leaves only this helper, not the test that called it. The + 1 keeps each
    // pixel different from 0, so callers can use 0 for "not drawn". Values must fit 16 bits: a 20
    // x 10 surface ends at 9 * 256 + 19 + 1 = 2324.
    ASSERT_EQ(s.CreateWithCaps(w, h, platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        s.PutPixelLocked(x, y, static_cast<uint32_t>(y * 256 + x + 1));
  }
};

TEST_F(SurfaceTest, PaletteColoursComeFromTheSixteenColourTable) {
  cSurface s;
  ASSERT_EQ(s.Create(4, 4), platform::DD_OK);
  // Entry 4 is 0xA80000: red 0xA8 keeps its top five bits, 21, and 21 << 11 is 0xA800.
  EXPECT_EQ(s.PaletteColor(4), 0xA800u);
  s.Release();
  UseFormat(kPixelFormatX8R8G8B8);
  ASSERT_EQ(s.Create(4, 4), platform::DD_OK);
  const uint32_t expected[16] = {0x000000, 0x0000A8, 0x00A800, 0x00A8A8, 0xA80000, 0xA800A8,
                                 0xA85400, 0xA8A8A8, 0x545454, 0x5454FF, 0x54FF54, 0x54FFFF,
                                 0xFF5454, 0xFF54FF, 0xFFFF54, 0xFFFFFF};
  // The cast in the message matters: an int8_t would be streamed as a character.
  for (int8_t i = 0; i < 16; ++i)
    EXPECT_EQ(s.PaletteColor(i), expected[i]) << int(i);
  EXPECT_EQ(s.PaletteColor(-1), expected[15]) << "other indexes stay inside the table";
  s.Release();
}

TEST_F(SurfaceTest, StandardSizesComeFromAndGoBackToTheirPools) {
  // With both sizes equal, the test can tell which pool is preferred.
  gDisplay.StandardSurfaceWidth[0] = gDisplay.StandardSurfaceWidth[1] = 64;
  gDisplay.StandardSurfaceHeight[0] = gDisplay.StandardSurfaceHeight[1] = 32;
  cSurface s;
  ASSERT_EQ(s.Create(64, 32), platform::DD_OK);
  // poolIndex counts from 1, so 2 stands for SurfacePool[1], and 0 means that the surface belongs
  // to no pool.
  EXPECT_EQ(s.poolIndex, 2) << "equal standard sizes use pool 2";
  // The count covers only spares waiting for reuse, not surfaces in use.
  EXPECT_EQ(gDisplay.SurfacePool[1].count, 0);
  s.PutPixelLocked(3, 3, 0x1234);
  // Kept only to compare addresses after the reuse below; it owns nothing.
  platform::DdSurface* made = s.surface.get();
  s.Release();
  EXPECT_EQ(gDisplay.SurfacePool[1].count, 1);
  EXPECT_EQ(s.poolIndex, 0);
  ASSERT_EQ(s.Create(64, 32), platform::DD_OK);
  EXPECT_EQ(s.surface.get(), made) << "the spare is reused";
  EXPECT_EQ(s.GetPixelLocked(3, 3), 0x1234u) << "and keeps its pixels";
  // Reuse keeps the pixels, but the caps and the colour key read as for a new surface.
  EXPECT_EQ(s.caps, platform::DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(s.colorKey, -1);
  s.Release();

  // Thirty spares at most: the 31st release goes back to DirectDraw.
  std::array<cSurface, 31> many;
  for (cSurface& m : many)
    ASSERT_EQ(m.Create(64, 32), platform::DD_OK);
  // The first of the 31 took the spare left by the release above, and the other 30 had to be made.
  EXPECT_EQ(gDisplay.SurfacePool[1].count, 0);
  for (cSurface& m : many)
    m.Release();
  EXPECT_EQ(gDisplay.SurfacePool[1].count, cDisplay::kSurfacePoolSlots);
  EXPECT_EQ(gDisplay.SurfacePool[0].count, 0);
}

// The list is a ring whose head is gDisplay.LiveSurfaces itself. New surfaces go in directly after
// the head, so the order is newest first: head, b, a, head.
TEST_F(SurfaceTest, LiveListHoldsCreatedSurfacesOnce) {
  cSurface a, b;
  ASSERT_EQ(a.Create(5, 5), platform::DD_OK);
  ASSERT_EQ(b.CreateWithCaps(5, 5, platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
  EXPECT_EQ(gDisplay.LiveSurfaces.nextLive, &b);
  EXPECT_EQ(b.nextLive, &a);
  EXPECT_EQ(a.nextLive, &gDisplay.LiveSurfaces);
  a.Release();
  // The second release finds nothing to unlink and must leave the ring intact.
  a.Release();
  ASSERT_EQ(a.CreateWithCaps(5, 5, platform::DDSCAPS_OFFSCREENPLAIN, true), platform::DD_OK);
  EXPECT_EQ(a.prevLive, nullptr) << "noLink leaves it out";
  EXPECT_EQ(b.nextLive, &gDisplay.LiveSurfaces);
  a.Release();
  b.Release();
  // An empty ring is a head that points to itself, not to null.
  EXPECT_EQ(gDisplay.LiveSurfaces.nextLive, &gDisplay.LiveSurfaces);
}

// The fills and blits of the edge-case list, on a 30 x 20 destination cleared to 0 and a
// numbered 20 x 10 source (pixel (x, y) = y * 256 + x + 1): what each draws, and where.
// Tile surfaces made by the thousand and released as the texture pools release them: each
// release gives back the whole surface, its record included, while the device lives on.
TEST(DeviceSurfaceMemoryTest, AReleasedSurfaceGivesBackAllItsMemoryAtOnce) {
  // The byte counts below mean something only when operator new goes through this allocator.
  if (!SmallBlockAllocator::ReplacesGlobalNew())
    GTEST_SKIP() << "this build keeps the C++ run-time's operator new, whose bytes are not counted";
  platform::DdDevice device;
  device.SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = desc.height = 16;
  desc.caps.caps = platform::DDSCAPS_TEXTURE | platform::DDSCAPS_SYSTEMMEMORY;
  // The vector gets its storage before the first reading, so only what the surfaces allocate is
  // counted.
  std::vector<platform::DdSurfacePtr> surfaces(3000);
  const uint64_t before = SmallBlockAllocator::NewBytes();
  for (platform::DdSurfacePtr& surface : surfaces)
    ASSERT_EQ(device.CreateSurface(desc, surface), platform::DD_OK);
  const uint64_t made = SmallBlockAllocator::NewBytes();
  // 16 x 16 pixels of 2 bytes are 512 bytes; the surface records come on top, hence "at least".
  EXPECT_GE(made - before, uint64_t{3000} * 512) << "the pixels alone";
  // Releasing every second surface leaves each freed one between live neighbours. Exactly half the
  // bytes must come back, so no release may wait for the surfaces around it.
  for (size_t i = 0; i < surfaces.size(); i += 2)
    surfaces[i].reset();
  EXPECT_EQ(SmallBlockAllocator::NewBytes(), before + (made - before) / 2);
  for (platform::DdSurfacePtr& surface : surfaces)
    surface.reset();
  EXPECT_EQ(SmallBlockAllocator::NewBytes(), before);
}

// Each case draws on a new pair of surfaces, and then the whole destination is compared, so a
// pixel drawn outside the expected area fails as well. Calls that draw nothing must still return
// DD_OK.
TEST_F(SurfaceTest, FillAndBlitEdgeCases) {
  auto source = [](int32_t x, int32_t y) { return static_cast<uint32_t>(y * 256 + x + 1); };
  struct Case {
    const char* what;
    std::function<HRESULT(cSurface& dest, cSurface& from)> draw;
    // The expected pixel at (x, y), or 0 where nothing is drawn.
    std::function<uint32_t(int32_t x, int32_t y)> pixel;
  };
  const Case cases[] = {
      {"blit of an empty source rectangle",
       [](cSurface& d, cSurface& f) {
         // Left equals right, so the rectangle has rows but no width.
         const DdRect empty{3, 1, 3, 4};
         return d.Blit(0, 0, &f, &empty);
       },
       [](int32_t, int32_t) { return 0u; }},
      {"blit wholly outside the clip",
       [](cSurface& d, cSurface& f) {
         d.clip = DdRect{5, 5, 10, 10};
         return d.Blit(-30, 0, &f, nullptr);
       },
       [](int32_t, int32_t) { return 0u; }},
      {"blit at (-10, 0) draws the right 10 columns at x = 0",
       [](cSurface& d, cSurface& f) { return d.Blit(-10, 0, &f, nullptr); },
       [&](int32_t x, int32_t y) { return x < 10 && y < 10 ? source(x + 10, y) : 0u; }},
      {"blit leaving the surface is cut at the clip",
       [](cSurface& d, cSurface& f) {
         // The blit covers x -3 to 17 and y 7 to 17. It leaves the surface on the left, so the
         // clip applies and x 5 to 10, y 7 to 12 remain, filled from source columns 8 to 12 and
         // rows 0 to 4.
         d.clip = DdRect{5, 5, 10, 12};
         return d.Blit(-3, 7, &f, nullptr);
       },
       [&](int32_t x, int32_t y) {
         return x >= 5 && x < 10 && y >= 7 && y < 12 ? source(x + 3, y - 7) : 0u;
       }},
      {"blit inside the surface ignores the clip",
       [](cSurface& d, cSurface& f) {
         // The blit covers (3, 2, 23, 12), which fits into 30 x 20, so the clip is not consulted
         // and all 200 pixels arrive.
         d.clip = DdRect{5, 5, 10, 10};
         return d.Blit(3, 2, &f, nullptr);
       },
       [&](int32_t x, int32_t y) {
         return x >= 3 && x < 23 && y >= 2 && y < 12 ? source(x - 3, y - 2) : 0u;
       }},
      {"stretch of 10 x 10 to (-5, 0, 15, 20) starts at source column 2",
       [](cSurface& d, cSurface& f) {
         // The scale is 2, so the 5 destination columns cut off on the left are 2.5 source
         // columns, truncated to 2. Both rectangles are changed in place to what was really drawn,
         // which is why they are not const.
         DdRect dr{-5, 0, 15, 20}, sr{0, 0, 10, 10};
         const HRESULT hr = d.StretchBlit(&dr, &f, &sr);
         EXPECT_EQ(Corners(dr), Corners(DdRect{0, 0, 15, 20}));
         EXPECT_EQ(Corners(sr), Corners(DdRect{2, 0, 10, 10}));
         return hr;
       },
       [&](int32_t x, int32_t y) {
         // 8 source columns onto 15, 10 rows onto 20, by pixel centres.
         return x < 15 ? source(2 + (2 * x + 1) * 8 / 30, (2 * y + 1) * 10 / 40) : 0u;
       }},
      {"stretch wholly outside draws nothing",
       [](cSurface& d, cSurface& f) {
         DdRect dr{50, 50, 60, 60};
         return d.StretchBlit(&dr, &f, nullptr);
       },
       [](int32_t, int32_t) { return 0u; }},
      {"fill of (-5, -5, 3, 3) fills (0, 0, 3, 3)",
       [](cSurface& d, cSurface&) {
         const DdRect r{-5, -5, 3, 3};
         return d.FillRect(0xFFFF, &r);
       },
       [](int32_t x, int32_t y) { return x < 3 && y < 3 ? 0xFFFFu : 0u; }},
      {"fill of (5, 5, 5, 9) draws nothing",
       [](cSurface& d, cSurface&) {
         const DdRect r{5, 5, 5, 9};
         return d.FillRect(0xFFFF, &r);
       },
       [](int32_t, int32_t) { return 0u; }},
  };
  // New surfaces for each case keep a clip set by one case from reaching the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cSurface from, dest;
    Numbered(from, 20, 10);
    ASSERT_EQ(dest.CreateWithCaps(30, 20, platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
    // A null rectangle fills the whole surface. The clearing is needed because 0 is the expected
    // value wherever nothing is drawn.
    ASSERT_EQ(dest.FillRect(0, nullptr), platform::DD_OK);
    EXPECT_EQ(c.draw(dest, from), platform::DD_OK);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 30; ++x)
        ASSERT_EQ(dest.GetPixelLocked(x, y), c.pixel(x, y)) << x << "," << y;
    from.Release();
    dest.Release();
  }
}

TEST_F(SurfaceTest, OperationsWithoutASurfaceDrawNothing) {
  cSurface s, other;
  EXPECT_EQ(s.FillRect(0, nullptr), platform::DDERR_INVALIDOBJECT);
  EXPECT_EQ(s.Lock(nullptr, nullptr), platform::DDERR_INVALIDOBJECT);
  // Unlike the fill and the lock, a blit without surfaces counts as success.
  EXPECT_EQ(s.Blit(0, 0, &other, nullptr), platform::DD_OK);
  EXPECT_EQ(s.GetPixelLocked(0, 0), 0u);
  EXPECT_EQ(FillSurfaceColor(nullptr, 0, nullptr), platform::DDERR_INVALIDOBJECT);
  EXPECT_EQ(SetSurfaceColorKey(nullptr, 0), platform::DDERR_INVALIDOBJECT);
}

TEST_F(SurfaceTest, NegativeColourKeyStopsKeying) {
  cSurface source, dest;
  ASSERT_EQ(source.Create(2, 1), platform::DD_OK);
  ASSERT_EQ(dest.Create(2, 1), platform::DD_OK);
  source.PutPixelLocked(0, 0, 0xF81F);
  source.PutPixelLocked(1, 0, 0x0123);
  // A colour found nowhere in the source, so a pixel skipped by the key can be told from a copied
  // one.
  dest.FillRect(0x7777, nullptr);
  ASSERT_EQ(source.SetColorKey(0xF81F), platform::DD_OK);
  dest.Blit(0, 0, &source, nullptr);
  EXPECT_EQ(dest.GetPixelLocked(0, 0), 0x7777u);
  EXPECT_EQ(dest.GetPixelLocked(1, 0), 0x0123u);
  // The call reports E_FAIL, yet keying has ended: the next blit copies the 0xF81F pixel that the
  // first one skipped.
  EXPECT_EQ(source.SetColorKey(-1), platform::E_FAIL);
  dest.Blit(0, 0, &source, nullptr);
  EXPECT_EQ(dest.GetPixelLocked(0, 0), 0xF81Fu);
  cSurface none;
  EXPECT_EQ(none.SetColorKey(5), platform::DD_OK);
  EXPECT_EQ(none.colorKey, -1) << "without a surface the key is not stored";
  source.Release();
  dest.Release();
}

TEST_F(SurfaceTest, LostSurfaceRaisesTheRegenerationRequest) {
  cSurface s;
  ASSERT_EQ(s.Create(4, 4), platform::DD_OK);
  // The loss strikes a surface that already exists; the next operation on it notices and sets the
  // request flag.
  gDisplay.DirectDraw->ForceSurfaceLoss();
  EXPECT_EQ(s.FillRect(0, nullptr), platform::DDERR_SURFACELOST);
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  EXPECT_FALSE(dir.Exists("mok.log")) << "a lost surface is not logged";
  s.Release();
}

TEST_F(SurfaceTest, AddAndSubtractSaturatePerChannel) {
  UseFormat(kPixelFormatX8R8G8B8);
  cSurface dest, source;
  ASSERT_EQ(dest.Create(3, 1), platform::DD_OK);
  ASSERT_EQ(source.Create(3, 1), platform::DD_OK);
  // Red and green are high enough to overflow in the add: 0x80 + 0x90 and 0xF0 + 0x20 both stop at
  // 0xFF, while blue gives 0x10 + 0x20 = 0x30. No carry may reach the next channel.
  dest.FillRect(0x80F010, nullptr);
  source.PutPixelLocked(0, 0, 0x902020);
  source.PutPixelLocked(1, 0, 0x000000); // skipped
  source.PutPixelLocked(2, 0, 0x101010);
  source.SetColorKey(0x101010); // skipped by the add only
  dest.BlitAdd(0, 0, &source, nullptr);
  EXPECT_EQ(dest.GetPixelLocked(0, 0), 0xFFFF30u);
  EXPECT_EQ(dest.GetPixelLocked(1, 0), 0x80F010u);
  EXPECT_EQ(dest.GetPixelLocked(2, 0), 0x80F010u);
  // This works on the result of the add: 0xFF - 0x90 = 0x6F, 0xFF - 0x20 = 0xDF, 0x30 - 0x20 =
  // 0x10. Pixel 2 holds the key colour and is subtracted all the same.
  dest.BlitSubtract(0, 0, &source, nullptr);
  EXPECT_EQ(dest.GetPixelLocked(0, 0), 0x6FDF10u);
  EXPECT_EQ(dest.GetPixelLocked(2, 0), 0x70E000u);
  // Red 0x6F - 0x70 would be below zero and stops at 0, without borrowing from green or blue.
  dest.SubtractColor(0x700000, nullptr);
  EXPECT_EQ(dest.GetPixelLocked(0, 0), 0x00DF10u);
  source.Release();
  dest.Release();
}

} // namespace

// BMP pictures into surfaces: every depth and row order into every surface format, the archive
// path, reloading and restoring, and the refusal of files whose headers do not fit them.
#include "directx/surface.h"

#include "fixtures/displaytest.h"
#include "fixtures/archivebuilder.h"
#include "fixtures/bmpbuilder.h"
#include "utils/dataarchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace surfacebmp_tests {

using platform::DdRect;

namespace {

struct Rgba {
  uint32_t r, g, b, a;
};

// A field of n bits widened to eight by repeating its top bits.
uint32_t Replicate(uint32_t field, int bits) {
  return bits == 5 ? (field << 3) | (field >> 2) : bits == 6 ? (field << 2) | (field >> 4) : field;
}

// One kind of picture: how it is written and what each stored value means as a colour.
struct PictureKind {
  const char* name;
  uint16_t bits;
  uint32_t compression;
  uint32_t headerSize;
  uint32_t masks[4];
  Rgba (*colour)(uint32_t stored);
};

const uint32_t kPalette[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF,
                               0x808080, 0xFFFFFF, 0x010203, 0xFEDCBA, 0x7F7F00, 0x00C0C0,
                               0x400040, 0x102030, 0x998877, 0x55AA55};

Rgba FromPalette(uint32_t index) {
  const uint32_t c = kPalette[index];
  return Rgba{c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255};
}

const PictureKind kKinds[] = {
    {"1-bit", 1, 0, 40, {}, FromPalette},
    {"4-bit", 4, 0, 40, {}, FromPalette},
    {"8-bit", 8, 0, 40, {}, FromPalette},
    {"16-bit 555",
     16,
     0,
     40,
     {},
     [](uint32_t v) {
       return Rgba{Replicate(v >> 10 & 31, 5), Replicate(v >> 5 & 31, 5), Replicate(v & 31, 5), 255};
     }},
    {"16-bit fields 565",
     16,
     3,
     40,
     {0xF800, 0x07E0, 0x001F, 0},
     [](uint32_t v) {
       return Rgba{Replicate(v >> 11 & 31, 5), Replicate(v >> 5 & 63, 6), Replicate(v & 31, 5), 255};
     }},
    {"24-bit",
     24,
     0,
     40,
     {},
     [](uint32_t v) {
       return Rgba{v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, 255};
     }},
    {"32-bit",
     32,
     0,
     40,
     {},
     [](uint32_t v) {
       return Rgba{v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, 255};
     }},
    {"32-bit fields with alpha, v5 header",
     32,
     3,
     124,
     {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
     [](uint32_t v) {
       return Rgba{v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24};
     }},
    {"32-bit fields BGR order, v2 header",
     32,
     3,
     52,
     {0x000000FF, 0x0000FF00, 0x00FF0000, 0},
     [](uint32_t v) {
       return Rgba{v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, 255};
     }},
};

// A stored value per pixel that differs from its neighbours.
uint32_t StoredValue(const PictureKind& kind, int32_t x, int32_t y) {
  const uint32_t n = static_cast<uint32_t>(y * 7 + x * 3 + 1);
  switch (kind.bits) {
  case 1:
    return n & 1;
  case 4:
  case 8:
    return n % 16;
  case 16:
    return (n * 0x9E37u) & 0xFFFF;
  default:
    return n * 0x9E3779B1u & (kind.bits == 24 ? 0xFFFFFF : 0xFFFFFFFF);
  }
}

fixtures::BmpLayout LayoutOf(const PictureKind& kind, int32_t w, int32_t h, bool topDown) {
  fixtures::BmpLayout layout;
  layout.width = w;
  layout.height = h;
  layout.bitsPerPixel = kind.bits;
  layout.topDown = topDown;
  layout.compression = kind.compression;
  layout.headerSize = kind.headerSize;
  std::memcpy(layout.masks, kind.masks, sizeof layout.masks);
  if (kind.bits <= 8)
    layout.palette.assign(kPalette, kPalette + (kind.bits == 1 ? 2 : 16));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      layout.pixels.push_back(StoredValue(kind, x, y));
  return layout;
}

// The pixel as stored, every bit of it.
uint32_t RawPixel(cSurface& s, int32_t x, int32_t y) {
  platform::SurfaceLock lock;
  EXPECT_EQ(s.Lock(&lock, nullptr), platform::DD_OK);
  uint32_t v = 0;
  const uint32_t bytes = lock.desc.pixelFormat.rgbBitCount / 8;
  std::memcpy(&v, lock.bits + y * lock.desc.pitch + x * static_cast<int32_t>(bytes), bytes);
  s.Unlock();
  return v;
}

class SurfaceBmpTest : public DisplayTest {};

TEST_F(SurfaceBmpTest, EveryDepthAndRowOrderLoadsIntoEveryFormat) {
  for (int32_t code = 1; code <= 6; ++code) {
    UseFormat(code);
    for (const PictureKind& kind : kKinds)
      for (bool topDown : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << kind.name << (topDown ? " top-down" : " bottom-up") << " into " << code);
        // Width 11 leaves partial bytes and padded rows at every depth.
        dir.WriteFile("pic.bmp", fixtures::WriteBmp(LayoutOf(kind, 11, 3, topDown)));
        cSurface s;
        ASSERT_EQ(s.LoadBMP("pic.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
        ASSERT_EQ(s.width, 11);
        ASSERT_EQ(s.height, 3);
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 11; ++x) {
            const Rgba c = kind.colour(StoredValue(kind, x, y));
            ASSERT_EQ(RawPixel(s, x, y), rGBToColor(code, c.r, c.g, c.b, c.a)) << x << "," << y;
          }
        s.Release();
      }
  }
}

TEST_F(SurfaceBmpTest, PictureFromAnArchiveGivesItsSizeAndAFreshState) {
  const PictureKind& kind = kKinds[5];
  fixtures::WriteArchive("mok.dat", {{"PICTURES/title.bmp", fixtures::WriteBmp(LayoutOf(kind, 100, 50, false))}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  cSurface s;
  const HRESULT hr = s.LoadBMP("PICTURES\\TITLE.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false);
  gDataArchive.Close();
  ASSERT_EQ(hr, platform::DD_OK);
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.height, 50);
  EXPECT_EQ(s.colorKey, -1);
  EXPECT_EQ(s.clip.right, 100);
  EXPECT_EQ(s.clip.bottom, 50);
  EXPECT_EQ(s.restore, &RestoreFromBMP);
  EXPECT_STREQ(s.restoreArg1.get(), "PICTURES\\TITLE.bmp");
  const Rgba c = kind.colour(StoredValue(kind, 99, 49));
  EXPECT_EQ(RawPixel(s, 99, 49), rGBToColor(kPixelFormatR5G6B5, c.r, c.g, c.b, 255));
  EXPECT_EQ(gDisplay.LiveSurfaces.nextLive, &s);
  s.Release();
  EXPECT_EQ(s.restoreArg1, nullptr);
}

TEST_F(SurfaceBmpTest, ImageSizeZeroIsComputed) {
  std::string file = fixtures::WriteBmp(LayoutOf(kKinds[5], 3, 2, false));
  fixtures::PatchU32(file, fixtures::kBmpImageSizeField, 0);
  dir.WriteFile("zero.bmp", file);
  cSurface s;
  ASSERT_EQ(s.LoadBMP("zero.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
  EXPECT_EQ(s.width, 3);
  s.Release();
}

TEST_F(SurfaceBmpTest, ReloadWithoutANameReadsTheRememberedFileAndRestoreKeepsTheKey) {
  const PictureKind& kind = kKinds[6];
  dir.WriteFile("cursor.bmp", fixtures::WriteBmp(LayoutOf(kind, 4, 4, false)));
  cSurface s;
  ASSERT_EQ(s.LoadBMP("cursor.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
  s.SetColorKey(0x1234);
  const uint32_t first = RawPixel(s, 1, 1);
  fixtures::BmpLayout changed = LayoutOf(kind, 4, 4, false);
  for (uint32_t& v : changed.pixels)
    v = 0xFFFFFF;
  dir.WriteFile("cursor.bmp", fixtures::WriteBmp(changed));
  gDisplay.DirectDraw->ForceSurfaceLoss();
  ASSERT_TRUE(s.Restore());
  EXPECT_EQ(RawPixel(s, 1, 1), 0xFFFFu);
  EXPECT_NE(first, 0xFFFFu);
  EXPECT_EQ(s.colorKey, 0x1234);
  platform::DdColorKey key;
  ASSERT_EQ(s.surface->GetColorKey(platform::DDCKEY_SRCBLT, key), platform::DD_OK);
  EXPECT_EQ(key.low, 0x1234u);
  s.Release();
  ASSERT_EQ(s.LoadBMP("cursor.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
  s.surface.reset();
  ASSERT_EQ(s.LoadBMP(nullptr, platform::DDSCAPS_OFFSCREENPLAIN, false), platform::DD_OK);
  EXPECT_STREQ(s.restoreArg1.get(), "cursor.bmp");
  s.Release();
}

TEST_F(SurfaceBmpTest, ReloadAndLoadIntoDrawIntoTheSurfaceThatExists) {
  const PictureKind& kind = kKinds[5];
  fixtures::BmpLayout layout = LayoutOf(kind, 2, 2, false);
  layout.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  dir.WriteFile("small.bmp", fixtures::WriteBmp(layout));
  cSurface s;
  ASSERT_EQ(s.Create(6, 4), platform::DD_OK);
  s.FillRect(0, nullptr);
  ASSERT_EQ(loadInto(&s, "small.bmp"), platform::DD_OK);
  EXPECT_EQ(RawPixel(s, 2, 1), 0xF800u);
  EXPECT_EQ(RawPixel(s, 3, 2), 0xFFFFu);
  EXPECT_EQ(RawPixel(s, 1, 1), 0u);
  ASSERT_EQ(s.ReloadBMP("small.bmp"), platform::DD_OK);
  EXPECT_EQ(RawPixel(s, 0, 0), 0xF800u) << "stretched over the whole surface";
  EXPECT_EQ(RawPixel(s, 5, 3), 0xFFFFu);
  s.Release();
}

TEST_F(SurfaceBmpTest, FilesWhoseHeadersDoNotFitAreRefusedWithoutASurface) {
  const std::string good = fixtures::WriteBmp(LayoutOf(kKinds[5], 8, 8, false));
  std::string pastEnd = good, hugeImage = good, offsetInside = good, rle = good, wide = good;
  fixtures::PatchU32(pastEnd, fixtures::kBmpPixelOffsetField, 0x10000);
  fixtures::PatchU32(hugeImage, fixtures::kBmpHeightField, 0x7FFFFFFF);
  fixtures::PatchU32(offsetInside, fixtures::kBmpPixelOffsetField, 2);
  fixtures::PatchU32(rle, fixtures::kBmpCompressionField, 1);
  fixtures::PatchU32(wide, fixtures::kBmpWidthField, 9000);
  for (const std::string& bytes :
       {good.substr(0, 53), good.substr(0, good.size() - 4), pastEnd, hugeImage, offsetInside, rle, wide}) {
    dir.WriteFile("bad.bmp", bytes);
    cSurface s;
    EXPECT_EQ(s.LoadBMP("bad.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false), platform::E_FAIL);
    EXPECT_EQ(s.surface, nullptr);
    EXPECT_EQ(s.prevLive, nullptr);
  }
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("There was error:80004005(DDERR_GENERIC)"), std::string::npos) << log;
  EXPECT_NE(log.find("surface LoadFromBMP bad.bmp: the pixel rows run past the end of the file"),
            std::string::npos);
}

TEST_F(SurfaceBmpTest, MissingFileIsFatal) {
  EXPECT_EXIT(
      {
        cSurface s;
        s.LoadBMP("nowhere.bmp", platform::DDSCAPS_OFFSCREENPLAIN, false);
      },
      testing::ExitedWithCode(3), "surface LoadFromBMP chyba v souboru nowhere.bmp");
}

} // namespace

}  // namespace surfacebmp_tests

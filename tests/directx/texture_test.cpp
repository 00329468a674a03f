// "DDS " textures: tile contents against the file's pixels (565, 4444 staged and direct, DXT3),
// odd sizes and sub-rectangles, the refusal of files whose counts do not fit, loading on first
// use with its bookkeeping, and the point query on tiles of every format.
#include "texturetest.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/texturewriters.h"
#include "utils/dataarchive.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint16_t> Pattern(int32_t w, int32_t h, uint16_t alphaBits) {
  std::vector<uint16_t> p;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p.push_back(static_cast<uint16_t>(alphaBits | ((x * 7 + y * 13 + 1) & 0x0FFF)));
  return p;
}

class TextureDdsTest : public TextureTest {
protected:
  cTexture* Load(const std::string& name, const std::string& bytes, const platform::DdRect* rect = nullptr) {
    dir.WriteFile(name, bytes);
    cTexture* t = gDisplay.CreateTexture(name.c_str(), rect);
    LoadTexture(t);
    return t;
  }
  // Every tile pixel equals the file pixel it covers, and pixels beyond the area are zero.
  void ExpectTilesHold(const cTexture& t, const std::vector<uint16_t>& file, int32_t fileWidth, int32_t left,
                       int32_t top, int32_t w, int32_t h) {
    for (int r = 0; TileAt(t, 0, r); ++r)
      for (int c = 0; TileAt(t, c, r); ++c) {
        const cTextureTile& tile = *TileAt(t, c, r);
        const std::vector<uint8_t> bytes = TileBytes(tile, 2);
        const int32_t side = tile.CellRect().right - tile.CellRect().left;
        for (int32_t y = 0; y < side; ++y)
          for (int32_t x = 0; x < side; ++x) {
            const int32_t ix = c * 64 + x, iy = r * 64 + y;
            const uint16_t want = ix < w && iy < h ? file[(top + iy) * fileWidth + left + ix] : 0;
            const uint16_t got =
                static_cast<uint16_t>(bytes[(y * side + x) * 2] | bytes[(y * side + x) * 2 + 1] << 8);
            ASSERT_EQ(got, want) << "tile " << c << "," << r << " pixel " << x << "," << y;
          }
      }
  }
};

TEST_F(TextureDdsTest, TilesHoldTheFilePixelsForEveryPathAndOddSizes) {
  struct Case {
    int32_t w, h;
    bool alpha, staged, packing;
    int across, down;
  };
  const Case cases[] = {
      {65, 10, false, false, true, 2, 1}, {65, 10, true, true, true, 2, 1},
      {130, 70, true, false, true, 3, 2}, {130, 70, true, true, false, 3, 2},
      {40, 20, false, false, true, 1, 1}, {128, 128, true, true, true, 2, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " alpha " << k.alpha << " staged " << k.staged);
    if (k.staged)
      gDisplay.CreateStagingSurfaces();
    const auto pixels = Pattern(k.w, k.h, k.alpha ? 0xF000 : 0);
    dir.WriteFile("t.dds", fixtures::WriteDds16(k.w, k.h, k.alpha, pixels));
    cTexture* t = gDisplay.CreateTexture("t.dds", nullptr);
    t->packing = k.packing;
    LoadTexture(t);
    ASSERT_TRUE(t->firstTile);
    EXPECT_EQ(t->loadedWidth, k.w);
    EXPECT_EQ(t->fullHeight, k.h);
    int across = 0, down = 0;
    while (TileAt(*t, across, 0))
      ++across;
    while (TileAt(*t, 0, down))
      ++down;
    EXPECT_EQ(across, k.across);
    EXPECT_EQ(down, k.down);
    EXPECT_EQ(t->firstTile->format, k.alpha ? kPixelFormatA4R4G4B4 : kPixelFormatR5G6B5);
    EXPECT_EQ(t->firstTile->cellColumn != -1, k.alpha && k.packing);
    ExpectTilesHold(*t, pixels, k.w, 0, 0, k.w, k.h);
    gDisplay.ReleaseTextures();
  }
}

TEST_F(TextureDdsTest, ASourceRectangleLoadsThatAreaAndIsCutToThePicture) {
  const auto pixels = Pattern(64, 64, 0);
  const platform::DdRect inside{16, 8, 48, 40};
  cTexture* t = Load("t.dds", fixtures::WriteDds16(64, 64, false, pixels), &inside);
  ASSERT_TRUE(t->firstTile);
  EXPECT_EQ(t->loadedWidth, 32);
  EXPECT_EQ(t->loadedHeight, 32);
  EXPECT_EQ(t->fullWidth, 64);
  ExpectTilesHold(*t, pixels, 64, 16, 8, 32, 32);
  const platform::DdRect beyond{40, 50, 100, 90};
  cTexture* cut = Load("t.dds", fixtures::WriteDds16(64, 64, false, pixels), &beyond);
  ASSERT_TRUE(cut->firstTile);
  EXPECT_EQ(cut->loadedWidth, 24);
  EXPECT_EQ(cut->loadedHeight, 14);
  ExpectTilesHold(*cut, pixels, 64, 40, 50, 24, 14);
}

TEST_F(TextureDdsTest, Dxt3TilesHoldTheFileBlocks) {
  std::vector<uint32_t> argb;
  for (int i = 0; i < 100 * 70; ++i)
    argb.push_back(static_cast<uint32_t>(i * 2654435761u));
  const std::string file = fixtures::WriteDdsDxt3(100, 70, argb);
  cTexture* t = Load("t.dds", file);
  ASSERT_TRUE(t->firstTile);
  size_t offset = 128;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const cTextureTile* tile = TileAt(*t, c, r);
      ASSERT_TRUE(tile && tile->surface);
      EXPECT_EQ(tile->format, kPixelFormatDxt3);
      ASSERT_EQ(tile->surface->StorageBytes(), 4096u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile->surface->Bits()), 4096),
                file.substr(offset, 4096));
      offset += 4096;
    }
  EXPECT_FALSE(TileAt(*t, 2, 0));
}

TEST_F(TextureDdsTest, ADxt3FileCutShortLoadsWithZerosForTheMissingBytes) {
  // 128 x 64: two tiles of 4096 bytes, of which only 5000 data bytes are there.
  std::vector<uint32_t> argb;
  for (int i = 0; i < 128 * 64; ++i)
    argb.push_back(static_cast<uint32_t>(i * 2246822519u + 1));
  const std::string whole = fixtures::WriteDdsDxt3(128, 64, argb);
  ASSERT_EQ(whole.size(), 128u + 8192u);
  cTexture* t = Load("short.dds", whole.substr(0, 128 + 5000));
  ASSERT_TRUE(t->firstTile && t->firstTile->right);
  EXPECT_EQ(t->useCount, 1);
  const auto bytesOf = [](const cTextureTile* tile) {
    return std::string(reinterpret_cast<const char*>(tile->surface->Bits()), 4096);
  };
  EXPECT_EQ(bytesOf(t->firstTile.get()), whole.substr(128, 4096));
  EXPECT_EQ(bytesOf(t->firstTile->right.get()), whole.substr(128 + 4096, 904) + std::string(4096 - 904, '\0'));
  // Loaded once: a later use does not read the file again.
  dir.WriteFile("short.dds", "XXXX");
  LoadTexture(t);
  EXPECT_EQ(t->useCount, 2);
}

TEST_F(TextureDdsTest, FilesWhoseCountsDoNotFitAreRefused) {
  std::vector<uint32_t> argb(64 * 64, 0xFF102030u);
  const std::string dxt = fixtures::WriteDdsDxt3(64, 64, argb);
  const std::string plain = fixtures::WriteDds16(64, 64, false, Pattern(64, 64, 0));
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto patched = [](std::string b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  cases.push_back(
      {"more DXT3 tiles than the grid", patched(dxt, fixtures::kDdsTileCountsField, 2 | 2u << 16)});
  cases.push_back({"a larger DXT3 tile", patched(dxt, fixtures::kDdsTileBytesField, 16 | 4096u << 16)});
  cases.push_back({"negative tile bytes", patched(dxt, fixtures::kDdsTileBytesField, 16 | 0xFFFFu << 16)});
  const std::string dxtTwo = fixtures::WriteDdsDxt3(128, 64, std::vector<uint32_t>(128 * 64, 0xFF102030u));
  cases.push_back({"a DXT3 file that ends before its last tile", dxtTwo.substr(0, 128 + 4096)});
  cases.push_back({"a DXT3 file without data", dxt.substr(0, 128)});
  cases.push_back({"32-bit pixels", patched(plain, fixtures::kDdsBitCountField, 32)});
  cases.push_back({"rows past the end", plain.substr(0, plain.size() - 2)});
  cases.push_back({"no header", plain.substr(0, 60)});
  cases.push_back({"huge width", patched(plain, 16, 0x80000000u)});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    cTexture* t = Load("bad.dds", k.bytes);
    EXPECT_FALSE(t->firstTile);
    EXPECT_EQ(t->useCount, 0);
  }
}

TEST_F(TextureDdsTest, AnUnknownMagicIsFatal) {
  EXPECT_EXIT(Load("x.dds", "XXXX" + std::string(200, '\0')), testing::ExitedWithCode(3),
              "surface createFromDDS chybna hlavicka v souboru x.dds");
}

TEST_F(TextureDdsTest, LoadingOnFirstUseKeepsCountsAndTheUsageScore) {
  cTexture* t = gDisplay.CreateTexture("later.dds", nullptr);
  LoadTexture(t); // missing: stays unloaded and is tried again
  EXPECT_FALSE(t->firstTile);
  EXPECT_EQ(t->useCount, 0);
  dir.WriteFile("later.dds", fixtures::WriteDds16(64, 64, false, Pattern(64, 64, 0)));
  gGameClock.now = 1000;
  gDisplay.FrameCounter = 4;
  LoadTexture(t);
  ASSERT_TRUE(t->firstTile);
  EXPECT_EQ(t->useCount, 1);
  EXPECT_EQ(t->usageScore, 1);
  EXPECT_EQ(t->localTileCount, 1);
  EXPECT_EQ(t->lastUseFrame, 4u);
  EXPECT_EQ(gDisplay.UsageLists[3][0].front, t);
  gGameClock.now = 1000 + 29000;
  LoadTexture(t);
  LoadTexture(t);
  EXPECT_EQ(t->usageScore, 3);
  gGameClock.now += 31000;
  LoadTexture(t); // 3 halves to 1, then the use adds 1
  EXPECT_EQ(t->usageScore, 2);
  EXPECT_EQ(t->useCount, 4);
}

TEST_F(TextureDdsTest, UsageListsKeepOrderAndTheResidentFlagPicksTheList) {
  const std::string file = fixtures::WriteDds16(64, 64, false, Pattern(64, 64, 0));
  cTexture* a = Load("a.dds", file);
  cTexture* b = Load("b.dds", file);
  cTexture* k = gDisplay.CreateTexture("a.dds", nullptr);
  k->resident = true;
  LoadTexture(k);
  const cDisplay::UsageList& ordinary = gDisplay.UsageLists[3][0];
  EXPECT_EQ(ordinary.front, b);
  EXPECT_EQ(ordinary.back, a);
  EXPECT_EQ(gDisplay.UsageLists[3][1].front, k);
  LoadTexture(a);
  EXPECT_EQ(ordinary.front, a);
  EXPECT_EQ(ordinary.back, b);
  EXPECT_EQ(a->older, b);
  gDisplay.FreeTexture(a);
  EXPECT_EQ(ordinary.front, b);
  EXPECT_EQ(ordinary.back, b);
  EXPECT_EQ(b->newer, nullptr);
}

TEST_F(TextureDdsTest, PixelColorReadsEachTileInItsOwnFormat) {
  gDisplay.CreateStagingSurfaces();
  // 565: a pure red pixel is opaque; 4444 packed: steps of 62 through the cell borders.
  std::vector<uint16_t> red(64 * 64, 0xF800);
  cTexture* t565 = Load("a.dds", fixtures::WriteDds16(64, 64, false, red));
  t565->packing = false;
  FloatRect dest{10, 20, 10, 20};
  EXPECT_EQ(t565->GetPixelColor(dest, nullptr, 12, 25), 0xFF0000FFu);
  EXPECT_EQ(dest.right, 74);
  EXPECT_EQ(dest.bottom, 84);
  EXPECT_EQ(t565->GetPixelColor(dest, nullptr, 74, 25), 0u);
  EXPECT_EQ(t565->GetPixelColor(dest, nullptr, 12, 84), 0u);

  std::vector<uint16_t> cells(128 * 64, 0);
  cells[1 * 128 + 1] = 0xF123;      // (1, 1): the first pixel of the first 62-pixel block
  cells[1 * 128 + 64 + 1] = 0x8ABC; // (65, 1): the first pixel of the second block
  cTexture* t4444 = Load("b.dds", fixtures::WriteDds16(128, 64, true, cells));
  ASSERT_NE(t4444->firstTile->cellColumn, -1);
  FloatRect d2{0, 0, 0, 0};
  EXPECT_EQ(t4444->GetPixelColor(d2, nullptr, 0, 0), 0xFF332211u);
  EXPECT_EQ(t4444->GetPixelColor(d2, nullptr, 62, 0), 0x88CCBBAAu);
  EXPECT_EQ(t4444->GetPixelColor(d2, nullptr, 200, 0), 0u);

  // DXT3: a block of one colour with alpha 10 decodes to that colour.
  std::vector<uint32_t> argb(64 * 64, 0xA0F80000u);
  cTexture* dxt = Load("c.dds", fixtures::WriteDdsDxt3(64, 64, argb));
  FloatRect d3{0, 0, 128, 128}; // drawn at twice the size
  EXPECT_EQ(dxt->GetPixelColor(d3, nullptr, 100, 100), 0xAA0000FFu);
}

TEST_F(TextureDdsTest, TexturesLoadFromMappedAndStreamedArchiveEntries) {
  const auto pixels = Pattern(70, 8, 0xF000);
  fixtures::PackedTextureLayout layout;
  layout.magic = "DDSR";
  layout.width = layout.height = 16;
  layout.bands.push_back({16, {{{16, fixtures::EncodeRleTile(std::vector<uint8_t>(16 * 16 * 2, 0x21), 2)}}}});
  // Something before each entry, so that offsets from the entry's start are tested.
  fixtures::WriteArchive("mok.dat", {{"A/pad.bin", std::string(37, 'x')},
                                     {"PICTURES/plain.dds", fixtures::WriteDds16(70, 8, true, pixels)},
                                     {"PICTURES/packed.dds", fixtures::WritePackedTexture(layout)}});
  for (uint64_t limit : {DataArchive::kMaxMappedBytes, uint64_t{0}}) {
    SCOPED_TRACE(limit ? "mapped" : "through a file handle");
    gDataArchive.SetMappingLimit(limit);
    ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
    cTexture* plain = gDisplay.CreateTexture("pictures\\PLAIN.dds", nullptr);
    cTexture* packed = gDisplay.CreateTexture("PICTURES/packed.dds", nullptr);
    LoadTexture(plain);
    LoadTexture(packed);
    gDataArchive.Close();
    ASSERT_TRUE(plain->firstTile && packed->firstTile);
    ExpectTilesHold(*plain, pixels, 70, 0, 0, 70, 8);
    EXPECT_EQ(TileBytes(*packed->firstTile, 2), std::vector<uint8_t>(16 * 16 * 2, 0x21));
    gDisplay.ReleaseTextures();
  }
  gDataArchive.SetMappingLimit(DataArchive::kMaxMappedBytes);
}

} // namespace

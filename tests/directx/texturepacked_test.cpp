// The packed textures: the LZW and run-length codes on their worked examples, round trips of
// whole files through the test encoders, the choice of the start band, and the refusal of files
// whose offsets, sizes or codes do not hold together.
#include "directx/texturepacked.h"

#include "fixtures/texturewriters.h"
#include "texturetest.h"

#include <gtest/gtest.h>

namespace {

using Codes = std::vector<std::pair<uint32_t, int32_t>>;

// Packs the codes at the bit widths given with them, decodes them as a square tile of two-byte
// pixels and returns just the bytes written. The decoder is not initialised here, so its
// dictionary, code width and last code pass from one call to the next. A test that wants a fresh
// start calls Init first.
std::vector<uint8_t> DecodeCodes(cLzwDecoder& d, const Codes& codes, uint32_t rowLength,
                                 cLzwDecoder::Status* status = nullptr) {
  const std::string packed = fixtures::PackCodes(codes);
  d.SetInput(reinterpret_cast<const uint8_t*>(packed.data()), static_cast<uint32_t>(packed.size()));
  // A row of rowLength bytes holds rowLength / 2 pixels and the tile has as many rows, so 64 gives
  // 32 rows of 64 bytes, 2048 in all. The 16 bytes beyond are slack.
  std::vector<uint8_t> out(rowLength * rowLength / 2 + 16, 0xEE);
  cLzwDecoder::Status s;
  int32_t inconsistencies = 0;
  const uint32_t n = d.DecodeRows(out.data(), rowLength, 2, s, inconsistencies);
  if (status)
    *status = s;
  out.resize(n);
  return out;
}

TEST(LzwDecoderTest, WorkedExamplesDecodeAsGiven) {
  cLzwDecoder d;
  d.Init(8);
  // 65 and 66 make string 258 (41 42). The third code repeats it and makes 259 from the string of
  // 66 and its own first byte. 256 ends the tile without making a string, so the last code stays
  // 259.
  EXPECT_EQ(DecodeCodes(d, {{65, 9}, {66, 9}, {258, 9}, {256, 9}}, 64),
            (std::vector<uint8_t>{0x41, 0x42, 0x41, 0x42}));
  EXPECT_EQ(d.LastCode(), 259u);
  d.Init(8);
  // Here 259 is read while only 258 exists. It can still be made from the previous string, 42,
  // followed by that string's own first byte, which gives 42 42.
  EXPECT_EQ(DecodeCodes(d, {{65, 9}, {66, 9}, {259, 9}, {256, 9}}, 64),
            (std::vector<uint8_t>{0x41, 0x42, 0x42, 0x42}));
  // A tile that starts with the code after the last one (259 after 65, 66 made 258) has no
  // previous string to make it from.
  d.Init(8);
  // There must be no Init between this tile and the next. The second has to inherit 258 as the
  // last code; with 257 the same 259 would be read as a run of one zero byte and not as an error.
  DecodeCodes(d, {{65, 9}, {66, 9}, {256, 9}}, 64);
  cLzwDecoder::Status status;
  DecodeCodes(d, {{259, 9}}, 64, &status);
  EXPECT_EQ(status, cLzwDecoder::kUnmadeCode);
  // With the last code 257, 262 is a run of four zero bytes and leaves no previous string.
  d.Init(8);
  // The length of a run is the code less the next free code: 262 - 258 = 4.
  EXPECT_EQ(DecodeCodes(d, {{65, 9}, {262, 9}, {66, 9}, {256, 9}}, 64),
            (std::vector<uint8_t>{0x41, 0, 0, 0, 0, 0x42}));
  // Neither the run nor the 66 after it made a string, so 258 is still the next free code.
  EXPECT_EQ(d.LastCode(), 257u);
}

TEST(LzwDecoderTest, WidenHoldsForLaterTilesAndHasALimit) {
  cLzwDecoder d;
  d.Init(8);
  // 257 is read at 9 bits and makes the codes after it 10 bits wide, without which 600 could not
  // be written. As 258 is the next free code, 600 stands for 342 zeros, and 65 adds one byte.
  EXPECT_EQ(DecodeCodes(d, {{257, 9}, {600, 10}, {65, 10}, {256, 10}}, 64).size(), 600u - 258 + 1);
  EXPECT_EQ(d.Width(), 10);
  // There is no Init before this tile: had the width dropped back to 9, its 10-bit codes would be
  // split in the wrong places.
  EXPECT_EQ(DecodeCodes(d, {{66, 10}, {256, 10}}, 64), (std::vector<uint8_t>{0x42}));
  Codes wide;
  // The decoder already reads 10 bits, so the codes start at that width. Fourteen of the fifteen
  // bring it to 24, and the last, itself read at 24 bits, asks for 25.
  for (int32_t w = 10; w <= 24; ++w)
    wide.emplace_back(257, w);
  cLzwDecoder::Status status;
  DecodeCodes(d, wide, 64, &status);
  EXPECT_EQ(status, cLzwDecoder::kTooWide);
}

TEST(LzwDecoderTest, NothingIsWrittenPastTheTile) {
  cLzwDecoder d;
  d.Init(8);
  // A 4 x 4 tile of 2-byte pixels holds 32 bytes; a run of 400 zeros and more strings follow.
  std::vector<uint8_t> out(32 + 8, 0xEE);
  // 65 takes one byte and leaves room for 31, so the run of 400 must be cut there, and the 66
  // after it has no room at all.
  const std::string packed = fixtures::PackCodes({{65, 9}, {257, 9}, {258 + 400, 10}, {66, 10}, {256, 10}});
  d.SetInput(reinterpret_cast<const uint8_t*>(packed.data()), static_cast<uint32_t>(packed.size()));
  cLzwDecoder::Status status;
  int32_t inconsistencies = 0;
  // The result counts the bytes stored, not the bytes that the codes stand for. What did not fit
  // shows only in the inconsistencies.
  EXPECT_EQ(d.DecodeRows(out.data(), 8, 2, status, inconsistencies), 32u);
  EXPECT_GT(inconsistencies, 0);
  EXPECT_EQ(out[31], 0);
  // The first of the eight guard bytes behind the tile must still hold its fill.
  EXPECT_EQ(out[32], 0xEE);
}

TEST(RleDecoderTest, ControlBytesDecodeAsGiven) {
  // The top two bits of a control byte choose the kind and the low six hold the number of pixels
  // less one. 0x45 is kind 01 with 5, so six literal pixels follow, 12 bytes at two bytes each.
  std::string in = "\x45";
  for (int i = 0; i < 12; ++i)
    in.push_back(static_cast<char>(i + 1));
  in += std::string("\x83\x34\x12\xFF\xC0\x00\x45", 7);
  std::vector<uint8_t> out(200, 0xEE);
  const uint32_t n = DecodeDDSRRun(reinterpret_cast<const uint8_t*>(in.data()),
                                   static_cast<uint32_t>(in.size()), out.data(), 200, 2);
  // After the 12 literal bytes, 0x83 repeats the pixel 34 12 four times (8 bytes), 0xFF gives 64
  // zero pixels (128) and 0xC0 a single one (2). The zero byte then ends the tile, so the 0x45
  // behind it must not be taken as a new control byte. The total is 150.
  EXPECT_EQ(n, 12u + 8 + 128 + 2);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(out[i], i + 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[12 + 2 * i], 0x34);
    EXPECT_EQ(out[13 + 2 * i], 0x12);
  }
  EXPECT_EQ(std::count(out.begin() + 20, out.begin() + 150, 0), 130);
  EXPECT_EQ(out[150], 0xEE);
  // Bounded by the output and the input alike.
  EXPECT_EQ(DecodeDDSRRun(reinterpret_cast<const uint8_t*>("\xFF"), 1, out.data(), 10, 2), 10u);
  // 0x7F announces 64 literal pixels, but the input holds only one more, so one is copied.
  EXPECT_EQ(DecodeDDSRRun(reinterpret_cast<const uint8_t*>("\x7F\x01\x02"), 3, out.data(), 200, 2), 2u);
  // A repeat needs its whole pixel. Three bytes are left where a four-byte pixel is due, so
  // nothing is written.
  EXPECT_EQ(DecodeDDSRRun(reinterpret_cast<const uint8_t*>("\x83\x01\x02\x00"), 4, out.data(), 200, 4), 0u);
}

// Tile pixels with structure: gradients, zero areas and repeats.
std::vector<uint8_t> TilePixels(uint32_t size, uint32_t b, uint32_t seed) {
  std::vector<uint8_t> p(size * size * b);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size * b; ++x) {
      // x counts bytes, not pixels, so the zero areas are blocks of 8 bytes by 4 rows. With seed
      // 1, bytes 32 to 39 of row 0 are zero, since 32 / 8 + 0 + 1 = 5. The seed shifts the pattern
      // and so sets the tiles apart.
      const uint32_t v = (x / 8 + y / 4 + seed) % 5 == 0 ? 0
                         : (x * 3 + y * seed) % 7 == 0   ? 0x5A
                                                         : x + y + seed;
      p[y * size * b + x] = static_cast<uint8_t>(v);
    }
  return p;
}

// One kind of packed file. The magic picks the packing, and alphaBits the pixel format: 0 for
// R5G6B5, 4 for A4R4G4B4, 8 for A8R8G8B8.
struct PackedCase {
  const char* magic;
  uint8_t alphaBits;
};

// Builds packed files from generated tiles and loads them through gDisplay. Layout appends the
// unpacked tiles to its vector row by row, so a vector that starts empty holds the tile of column
// c and row r at r * across + c.
class PackedTextureTest : public TextureTest, public testing::WithParamInterface<PackedCase> {
protected:
  // A texture of tilesAcross x tilesDown tiles of size, in two bands, with their pixels.
  fixtures::PackedTextureLayout Layout(uint32_t size, int across, int down,
                                       std::vector<std::vector<uint8_t>>& tiles, const char* magic,
                                       uint8_t alphaBits) {
    const uint32_t b = alphaBits == 8 ? 4 : 2;
    fixtures::PackedTextureLayout layout;
    layout.magic = magic;
    layout.width = size * across;
    layout.height = size * down;
    // The full size differs from the stored size so that a test can tell which of the two a loaded
    // texture reports.
    layout.fullWidth = layout.width + 3;
    layout.fullHeight = layout.height + 5;
    layout.bits[0] = layout.bits[1] = layout.bits[2] = alphaBits == 8 ? 8 : 4;
    if (alphaBits == 0)
      layout.bits[0] = 5, layout.bits[1] = 6, layout.bits[2] = 5;
    layout.bits[3] = alphaBits;
    // One encoder serves the whole file because the LZW dictionary runs on from tile to tile. The
    // tiles must therefore be encoded in the order in which they are decoded.
    fixtures::LzwTileEncoder lzw;
    const bool isLzw = std::string(magic) == "DDSL";
    for (int r = 0; r < down; ++r) {
      // Rows 0 and 1 open a band each, and later rows join the second. Three rows of 64 pixels
      // give one band of 64 rows and one of 128, which covers bands of a single tile row and of
      // several.
      if (r == 0 || r == 1)
        layout.bands.push_back(fixtures::PackedBand{size, {}});
      else
        layout.bands.back().rows += size;
      layout.bands.back().tileRows.emplace_back();
      for (int c = 0; c < across; ++c) {
        tiles.push_back(TilePixels(size, b, static_cast<uint32_t>(r * across + c + 1)));
        layout.bands.back().tileRows.back().push_back({size, isLzw
                                                                 ? lzw.EncodeTile(tiles.back(), size * b)
                                                                 : fixtures::EncodeRleTile(tiles.back(), b)});
      }
    }
    return layout;
  }
  cTexture* Load(const std::string& bytes, const platform::DdRect* rect = nullptr, int32_t imageIndex = -1) {
    dir.WriteFile("p.dds", bytes);
    cTexture* t = gDisplay.CreateTexture("p.dds", rect);
    // The index must be in place before LoadTexture runs, because the load chooses its start band
    // by it.
    t->imageIndex = imageIndex;
    LoadTexture(t);
    return t;
  }
};

TEST_P(PackedTextureTest, RoundTripsThroughTheEncodersIntoEveryTile) {
  const PackedCase& k = GetParam();
  const size_t b = k.alphaBits == 8 ? 4 : 2;
  // The direct pass has to come first, since the staging surfaces are created on entering the
  // second.
  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "direct");
    if (staged)
      gDisplay.CreateStagingSurfaces();
    std::vector<std::vector<uint8_t>> tiles;
    cTexture* t = Load(fixtures::WritePackedTexture(Layout(64, 3, 3, tiles, k.magic, k.alphaBits)));
    ASSERT_TRUE(t->firstTile);
    EXPECT_EQ(t->loadedWidth, 192);
    // Layout claims a full width of 192 + 3. Only the "DDS2" load is expected to report it; the
    // others report the stored width.
    EXPECT_EQ(t->fullWidth, std::string(k.magic) == "DDS2" ? 195 : 192);
    EXPECT_EQ(t->firstTile->format, k.alphaBits == 0   ? kPixelFormatR5G6B5
                                    : k.alphaBits == 8 ? kPixelFormatA8R8G8B8
                                                       : kPixelFormatA4R4G4B4);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const cTextureTile* tile = TileAt(*t, c, r);
        ASSERT_TRUE(tile && tile->surface) << c << "," << r;
        // Comparing each tile with its own source also catches tiles linked in the wrong order,
        // because no two were made with the same seed.
        EXPECT_EQ(TileBytes(*tile, b), tiles[r * 3 + c]) << c << "," << r;
      }
    // Stepping past the last column or row must end in a null link, which shows that the grid has
    // no surplus tiles.
    EXPECT_FALSE(TileAt(*t, 3, 0));
    EXPECT_FALSE(TileAt(*t, 0, 3));
    gDisplay.ReleaseTextures();
  }
  EXPECT_EQ(gEmergencySaves, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PackedTextureTest,
                         testing::Values(PackedCase{"DDSL", 4}, PackedCase{"DDSL", 8}, PackedCase{"DDSL", 0},
                                         PackedCase{"DDSR", 4}, PackedCase{"DDSR", 0}, PackedCase{"DDSR", 8},
                                         PackedCase{"DDS2", 4}),
                         [](const testing::TestParamInfo<PackedCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, so magic and alpha bits are joined as
                           // in DDSL_alpha4.
                           return std::string(info.param.magic) + "_alpha" +
                                  std::to_string(info.param.alphaBits);
                         });

// Lets plain TEST_F tests use Layout and Load. These tests run without a parameter, so they must
// not call GetParam.
class PackedLayoutTest : public PackedTextureTest {};

TEST_F(PackedLayoutTest, TheEncoderWidensAndTheDictionaryCarriesOverTiles) {
  // Enough distinct strings to pass 512 codes, so later tiles are read at 10 bits and more.
  std::vector<std::vector<uint8_t>> tiles;
  fixtures::PackedTextureLayout layout = Layout(128, 2, 2, tiles, "DDSL", 4);
  cTexture* t = Load(fixtures::WritePackedTexture(layout));
  ASSERT_TRUE(t->firstTile);
  // The tile encoded last is the one compared: it decodes correctly only if the dictionary and the
  // code width were kept right through the three tiles before it.
  EXPECT_EQ(TileBytes(*TileAt(*t, 1, 1), 2), tiles[3]);
}

TEST_F(PackedLayoutTest, ShortTilesAreZeroFilledAndEmptyTilesHaveNoSurface) {
  fixtures::PackedTextureLayout layout;
  layout.magic = "DDSR";
  layout.width = 64;
  layout.height = 32;
  std::vector<uint8_t> tenRows(32 * 10 * 2, 0x11);
  // The first tile has data for 10 of its 32 rows, the second none at all.
  layout.bands.push_back({32, {{{32, fixtures::EncodeRleTile(tenRows, 2)}, {32, ""}}}});
  cTexture* t = Load(fixtures::WritePackedTexture(layout));
  ASSERT_TRUE(t->firstTile && t->firstTile->surface);
  std::vector<uint8_t> want(32 * 32 * 2, 0);
  std::fill(want.begin(), want.begin() + 640, 0x11);
  EXPECT_EQ(TileBytes(*t->firstTile, 2), want);
  // A tile without data keeps its record, with its width and its place in the grid; only the
  // surface is absent.
  ASSERT_TRUE(t->firstTile->right);
  EXPECT_FALSE(t->firstTile->right->surface);
  EXPECT_EQ(t->firstTile->right->width, 32);
  // "00" alone ends a tile at once: all of it is zero.
  layout.bands[0].tileRows[0][1].packed = std::string(1, '\0');
  cTexture* u = Load(fixtures::WritePackedTexture(layout));
  ASSERT_TRUE(u->firstTile && u->firstTile->right && u->firstTile->right->surface);
  EXPECT_EQ(TileBytes(*u->firstTile->right, 2), std::vector<uint8_t>(32 * 32 * 2, 0));
}

TEST_F(PackedLayoutTest, DataEndingInsideARowClearsThatRowAndTheRowsBelow) {
  // A 16 x 16 A4R4G4B4 tile whose data stops after 40 pixels (80 bytes): rows 0 and 1 hold them,
  // row 2 (80 / 32) is cleared like every row after it.
  std::vector<uint8_t> forty(80);
  for (size_t i = 0; i < forty.size(); ++i)
    forty[i] = static_cast<uint8_t>(0x30 + i);
  std::vector<uint8_t> want(16 * 16 * 2, 0);
  std::copy(forty.begin(), forty.begin() + 64, want.begin());
  for (const char* magic : {"DDSR", "DDS2", "DDSL"}) {
    SCOPED_TRACE(magic);
    fixtures::PackedTextureLayout layout;
    layout.magic = magic;
    layout.width = layout.height = 16;
    // Each file starts with an empty dictionary, so each needs an encoder of its own.
    fixtures::LzwTileEncoder lzw;
    const std::string packed = std::string(magic) == "DDSL" ? lzw.EncodeTile(forty, 32) : fixtures::EncodeRleTile(forty, 2);
    layout.bands.push_back({16, {{{16, packed}}}});
    cTexture* t = Load(fixtures::WritePackedTexture(layout));
    ASSERT_TRUE(t->firstTile && t->firstTile->surface);
    EXPECT_EQ(TileBytes(*t->firstTile, 2), want);
    gDisplay.ReleaseTextures();
  }
}

TEST_F(PackedLayoutTest, TheStartBandFollowsTheRectangleOrTheImageIndex) {
  // Three bands of one 64-pixel tile row each; each tile is one colour, the band's number.
  auto layoutOf = [](const char* magic, bool chain) {
    fixtures::PackedTextureLayout layout;
    layout.magic = magic;
    layout.width = 64;
    layout.height = 192;
    layout.chainBands = chain;
    for (uint8_t band = 1; band <= 3; ++band)
      layout.bands.push_back(
          {64, {{{64, fixtures::EncodeRleTile(std::vector<uint8_t>(64 * 64 * 2, band), 2)}}}});
    return layout;
  };
  // Gives -1 for a refused texture, which no pixel byte can equal.
  auto firstByte = [](const cTexture* t) { return t->firstTile ? TileBytes(*t->firstTile, 2)[0] : -1; };
  const std::string dds2 = fixtures::WritePackedTexture(layoutOf("DDS2", false));
  const platform::DdRect top64{0, 64, 64, 128};
  // The rectangle's top of 64 would point to band 2, so getting band 3 shows that a "DDS2" file
  // goes by the image index even when a rectangle is given.
  EXPECT_EQ(firstByte(Load(dds2, &top64, 2)), 3);
  EXPECT_EQ(firstByte(Load(dds2, nullptr, 0)), 1);
  cTexture* third = Load(dds2, nullptr, 2);
  EXPECT_FALSE(third->firstTile->down); // each picture of a "DDS2" file is one band
  // With chained bands a "DDSR" load starts at the band whose top is 64 and goes on down into the
  // third, so the first tile must have one below it.
  cTexture* ddsr = Load(fixtures::WritePackedTexture(layoutOf("DDSR", true)), &top64);
  EXPECT_EQ(firstByte(ddsr), 2);
  ASSERT_TRUE(ddsr->firstTile->down);
  EXPECT_EQ(gEmergencySaves, 0);
  // A top inside a band starts at the band after it, with an emergency save.
  const platform::DdRect top10{0, 10, 64, 128};
  // Top 10 lies within band 1, which covers rows 0 to 63, so the load starts at band 2.
  EXPECT_EQ(firstByte(Load(fixtures::WritePackedTexture(layoutOf("DDSR", true)), &top10)), 2);
  EXPECT_EQ(gEmergencySaves, 1);
  // An image index past the last band, or a top past the last band, is refused.
  EXPECT_EQ(firstByte(Load(dds2, nullptr, 3)), -1);
  const platform::DdRect below{0, 400, 64, 500};
  EXPECT_EQ(firstByte(Load(fixtures::WritePackedTexture(layoutOf("DDSR", true)), &below)), -1);
}

TEST_F(PackedLayoutTest, DamagedFilesAreRefusedWhole) {
  std::vector<std::vector<uint8_t>> tiles;
  fixtures::PackedOffsets at;
  const std::string good = fixtures::WritePackedTexture(Layout(64, 2, 2, tiles, "DDSL", 4), &at);
  // Overwrites four bytes of a fresh copy of the good file, lowest byte first, so that each case
  // has a single fault.
  auto patched = [&](size_t offset, uint32_t v) {
    std::string b = good;
    for (int i = 0; i < 4; ++i)
      b[offset + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cases address a tile record by its fields: the down link at 0, the right link at 4, the
  // size at 8 and the packed length at 12.
  std::vector<Case> cases = {
      {"a right link back to itself", patched(at.tiles[0] + 4, at.tiles[0])},
      {"a down link out of the file", patched(at.tiles[0], 0x7FFFFFF0u)},
      {"a band offset out of the file", patched(16, static_cast<uint32_t>(good.size()))},
      {"tiles of another size", patched(at.tiles[1] + 8, 32)},
      {"a tile size outside the classes", patched(at.tiles[0] + 8, 100)},
      {"a packed length past the end", patched(at.tiles[3] + 12, 0x10000)},
      {"32 bits of pixels with 4 alpha bits", patched(12, 0x04080808u)},
      {"a zero height", patched(4, 0)},
      {"the header cut", good.substr(0, 18)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    cTexture* t = Load(k.bytes);
    // No tile may be left behind, even when the damage is in the last record and the tiles before
    // it are sound.
    EXPECT_FALSE(t->firstTile);
  }
  // A WIDEN past 24 bits.
  fixtures::PackedTextureLayout layout;
  layout.width = layout.height = 16;
  Codes wide;
  // A new decoder starts at 9 bits, so sixteen codes are needed here for the last to ask for 25.
  for (int32_t w = 9; w <= 24; ++w)
    wide.emplace_back(257, w);
  layout.bands.push_back({16, {{{16, fixtures::PackCodes(wide)}}}});
  EXPECT_FALSE(Load(fixtures::WritePackedTexture(layout))->firstTile);
  // A small file whose header claims a picture of more tiles than it has records for, its one
  // tile linking right to itself: refused, not walked tile by tile.
  fixtures::PackedOffsets small;
  fixtures::PackedTextureLayout tall;
  tall.magic = "DDS2";
  // In tiles of 16 this is 66 columns by 690 rows, 45540 tiles, against a single record in the
  // file.
  tall.width = 1056;
  tall.height = 11040;
  tall.bands.push_back({16, {{{16, std::string(1, '\0')}}}});
  std::string bytes = fixtures::WritePackedTexture(tall, &small);
  for (int i = 0; i < 4; ++i)
    bytes[small.tiles[0] + 4 + i] = static_cast<char>(small.tiles[0] >> (8 * i));
  EXPECT_FALSE(Load(bytes)->firstTile);
}

TEST_F(PackedLayoutTest, AnUnmadeFirstCodeIsTheFatalDecompressionError) {
  fixtures::PackedTextureLayout layout;
  layout.width = layout.height = 16;
  // In an empty dictionary 258 is the code just after the last one, and as the first code it has
  // no previous string to be made from.
  layout.bands.push_back({16, {{{16, fixtures::PackCodes({{258, 9}})}}}});
  const std::string bytes = fixtures::WritePackedTexture(layout);
  // The exit happens in the child process of the death test, so this process goes on and can load
  // the same file again.
  EXPECT_EXIT(Load(bytes), testing::ExitedWithCode(3), "Chyba dekomprese");
  // With fatal off the error is counted and the load carries on, leaving a zeroed tile.
  gPackedDecodeErrors.fatal = false;
  gPackedDecodeErrors.count = 0;
  cTexture* t = Load(bytes);
  // Set back before the checks, since a failing ASSERT returns at once and would leave the flag
  // off for later tests.
  gPackedDecodeErrors.fatal = true;
  EXPECT_EQ(gPackedDecodeErrors.count, 1);
  ASSERT_TRUE(t->firstTile);
  EXPECT_EQ(TileBytes(*t->firstTile, 2), std::vector<uint8_t>(16 * 16 * 2, 0));
}

TEST_F(PackedLayoutTest, PixelColorOfAnEightBitAlphaTile) {
  fixtures::PackedTextureLayout layout;
  layout.width = layout.height = 16;
  layout.bits[0] = layout.bits[1] = layout.bits[2] = layout.bits[3] = 8;
  std::vector<uint8_t> pixels(16 * 16 * 4, 0);
  const uint8_t bgra[4] = {0x30, 0x20, 0x10, 0x7F};
  std::copy(bgra, bgra + 4, pixels.begin() + (2 * 16 + 3) * 4);
  fixtures::LzwTileEncoder lzw;
  layout.bands.push_back({16, {{{16, lzw.EncodeTile(pixels, 64)}}}});
  cTexture* t = Load(fixtures::WritePackedTexture(layout));
  ASSERT_TRUE(t->firstTile);
  t->packing = false;
  FloatRect dest{0, 0, 0, 0};
  // The bytes in memory are blue, green, red, alpha, but the result has blue above red: 7F, then
  // blue 30, green 20, red 10.
  EXPECT_EQ(t->GetPixelColor(dest, nullptr, 3, 2), 0x7F302010u);
  // The neighbour to the right is zero, so a column that is off by one would show.
  EXPECT_EQ(t->GetPixelColor(dest, nullptr, 4, 2), 0u);
}

} // namespace

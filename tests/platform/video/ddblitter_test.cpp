// The blitter against a plain per-pixel model: fills, copies, keyed, stretched and overlapping
// blits on every pixel size, with nothing written outside the destination rectangle.
#include "platform/video/ddblitter.h"

#include "platform/video/dddevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace platform {
namespace {

// The name goes only into SCOPED_TRACE, so a failure says which format was being tested.
struct Formats {
  const char* name;
  PixelFormatDesc format;
};

// Two-, three- and four-byte pixels are all covered. The three-byte one is the odd case, since its
// pixels cannot be written as whole 16- or 32-bit words.
const Formats kFormats[] = {{"565", FormatR5G6B5()},    {"555", FormatX1R5G5B5()},
                            {"8888", FormatA8R8G8B8()}, {"4444", FormatA4R4G4B4()},
                            {"888", FormatR8G8B8()},    {"x888", FormatX8R8G8B8()}};

// gtest builds a new fixture for each test, so every test starts with its own device and the same
// random sequence, whatever ran before it.
class BlitterTest : public testing::Test {
protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
  // device that refused its cooperative level.
  void SetUp() override { ASSERT_EQ(device.SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK); }

  // The flags name the fields of the description that are filled in. The check is an EXPECT
  // because gtest's ASSERT macros return without a value and cannot be used in a function that
  // returns one.
  DdSurfacePtr Make(int32_t w, int32_t h, const PixelFormatDesc& format) {
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    desc.pixelFormat = format;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    DdSurfacePtr s;
    EXPECT_EQ(device.CreateSurface(desc, s), DD_OK);
    return s;
  }

  // Fills the whole storage, including any bytes between the end of a row and the pitch. Comparing
  // the whole storage later then also reveals a write into that padding.
  void Randomise(DdSurface& s) {
    for (size_t i = 0; i < s.StorageBytes(); ++i)
      s.Bits()[i] = static_cast<uint8_t>(random());
  }

  DdDevice device;
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random{20260101};
};

// Only bpp bytes are copied into a zeroed word, so on a little-endian machine a three-byte pixel
// comes back with a zero top byte. With pitch 12 and bpp 3, pixel (2, 1) starts at byte 12 + 6 =
// 18. The memcpy also allows pixels at addresses not aligned for a 32-bit read.
uint32_t Read(const std::vector<uint8_t>& bytes, int32_t pitch, uint32_t bpp, int32_t x, int32_t y) {
  uint32_t v = 0;
  std::memcpy(
      &v, bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * bpp,
      bpp);
  return v;
}

// Stores the low bpp bytes of v and drops the rest, so writing a three-byte pixel leaves the first
// byte of its neighbour alone.
void Write(std::vector<uint8_t>& bytes, int32_t pitch, uint32_t bpp, int32_t x, int32_t y, uint32_t v) {
  std::memcpy(bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                  static_cast<size_t>(x) * bpp,
              &v, bpp);
}

// A copy of the storage, not a view: it keeps the state of this moment while the surface goes on
// changing.
std::vector<uint8_t> Bytes(const DdSurface& s) {
  return std::vector<uint8_t>(s.Bits(), s.Bits() + s.StorageBytes());
}

// The model: every destination pixel of the visible part takes the source pixel its centre maps
// to, read from the source as it was before the blit.
void ModelBlit(std::vector<uint8_t>& dest, const DdSurface& d, const std::vector<uint8_t>& source,
               const DdSurface& s, const DdRect& dr, const DdRect& sr, const DdRect& visible, bool keyed) {
  // The destination's pixel size is used to read the source too, so both surfaces must have the
  // same format.
  const uint32_t bpp = BytesPerPixel(d.Format());
  const uint32_t mask = ColorKeyMask(s.Format());
  // An empty visible rectangle, with right at or below left, simply draws nothing. Otherwise it
  // must lie within dr, or the mapping below would read outside sr.
  for (int32_t y = visible.top; y < visible.bottom; ++y)
    for (int32_t x = visible.left; x < visible.right; ++x) {
      // Positions count from the corner of dr, not of the visible part, so clipping does not shift
      // which source pixel a destination pixel gets. The 64-bit type keeps the products below from
      // overflowing.
      const int64_t i = x - dr.left, j = y - dr.top;
      // The centre of pixel i is (2i + 1) / 2, scaled by source width over destination width and
      // rounded down. From 4 to 8 pixels, i = 1 gives 3 * 4 / 16 = 0 and i = 2 gives 5 * 4 / 16 =
      // 1. At equal widths the result is i itself, and the last pixel always stays below sr.right.
      const int32_t sx =
          sr.left + static_cast<int32_t>((2 * i + 1) * (sr.right - sr.left) / (2 * (dr.right - dr.left)));
      const int32_t sy =
          sr.top + static_cast<int32_t>((2 * j + 1) * (sr.bottom - sr.top) / (2 * (dr.bottom - dr.top)));
      const uint32_t v = Read(source, s.Pitch(), bpp, sx, sy);
      // Both ends of the key range are inclusive, and pixel and key are masked alike, so bits
      // outside the mask never decide. A keyed pixel keeps what the destination held.
      if (keyed && (v & mask) >= (s.SourceKey().low & mask) && (v & mask) <= (s.SourceKey().high & mask))
        continue;
      Write(dest, d.Pitch(), bpp, x, y, v);
    }
}

// The rectangle is never empty. With mayLeave false it lies inside w by h; with mayLeave true it
// may still happen to fit, so callers must ask RectInside rather than rely on the flag.
DdRect RandomRect(std::mt19937& random, int32_t w, int32_t h, bool mayLeave) {
  std::uniform_int_distribution<int32_t> xs(mayLeave ? -4 : 0, mayLeave ? w + 4 : w - 1);
  std::uniform_int_distribution<int32_t> ys(mayLeave ? -4 : 0, mayLeave ? h + 4 : h - 1);
  DdRect r{xs(random), ys(random), 0, 0};
  // For w = 10 and left = 7 the width is 1 + random % 3, so right is at most 10. As left is at
  // most w - 1 in that case, the modulus is never zero.
  r.right =
      r.left + 1 +
      static_cast<int32_t>(random() % static_cast<uint32_t>(mayLeave ? w + 4 : w - std::max(r.left, 0)));
  r.bottom =
      r.top + 1 +
      static_cast<int32_t>(random() % static_cast<uint32_t>(mayLeave ? h + 4 : h - std::max(r.top, 0)));
  return r;
}

TEST_F(BlitterTest, RandomBlitsMatchThePixelModelAndTouchNothingElse) {
  for (const Formats& f : kFormats) {
    SCOPED_TRACE(f.name);
    for (int round = 0; round < 300; ++round) {
      // Every third round blits a surface onto itself, where the rectangles may overlap even while
      // stretching.
      const bool same = round % 3 == 0;
      DdSurfacePtr dest =
          Make(1 + static_cast<int32_t>(random() % 37), 1 + static_cast<int32_t>(random() % 23), f.format);
      DdSurfacePtr source = same ? dest
                                 : Make(1 + static_cast<int32_t>(random() % 29),
                                        1 + static_cast<int32_t>(random() % 19), f.format);
      Randomise(*dest);
      if (!same)
        Randomise(*source);
      // Keying happens in odd rounds only, so the equal-size copies forced below, in rounds
      // divisible by four, are never keyed. The clipped-edge test covers unstretched keyed blits.
      const bool keyed = round % 2 == 1;
      const uint32_t mask = ColorKeyMask(f.format);
      const uint32_t low = static_cast<uint32_t>(random()) & mask;
      // About two keys in three are a single colour, the others a range. The upper end can run
      // past the mask: with mask 0xFFFF, 0xFFFF + 1 masks to 0, the range is empty and nothing is
      // skipped.
      DdColorKey key{low, low + static_cast<uint32_t>(random() % 3 == 0 ? random() % 4096 : 0)};
      // The key is set in unkeyed rounds as well, which checks that a key on the source has no
      // effect without DDBLT_KEYSRC.
      ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
      // Mostly valid rectangles, some that leave a surface; both stretched and plain copies.
      const bool valid = round % 5 != 4;
      // In the rounds with loose rectangles only one of the two may leave its surface: the source
      // in odd rounds such as 9, the destination in even ones such as 4. Each is thus seen to be
      // refused on its own.
      DdRect sr = RandomRect(random, source->Width(), source->Height(), !valid && round % 2);
      DdRect dr = RandomRect(random, dest->Width(), dest->Height(), !valid && !(round % 2));
      if (round % 4 == 0 && valid && sr.right - sr.left <= dest->Width() &&
          sr.bottom - sr.top <= dest->Height()) {
        // The + 1 lets the rectangle touch the far edge. A width of 8 on a destination of 20 gives
        // a left edge from 0 to 12, and 12 + 8 = 20.
        dr.left =
            static_cast<int32_t>(random() % static_cast<uint32_t>(dest->Width() - (sr.right - sr.left) + 1));
        dr.top =
            static_cast<int32_t>(random() % static_cast<uint32_t>(dest->Height() - (sr.bottom - sr.top) + 1));
        dr.right = dr.left + (sr.right - sr.left);
        dr.bottom = dr.top + (sr.bottom - sr.top);
      }
      const std::vector<uint8_t> before = Bytes(*dest);
      // Taken before the blit because the model needs the old pixels when source and destination
      // are one surface.
      const std::vector<uint8_t> sourceBefore = Bytes(*source);
      std::vector<uint8_t> expected = before;
      const bool inside =
          RectInside(dr, dest->Width(), dest->Height()) && RectInside(sr, source->Width(), source->Height());
      // For a refused blit the expected bytes stay as they were, so the comparison also proves
      // that an error writes nothing.
      if (inside)
        ModelBlit(expected, *dest, sourceBefore, *source, dr, sr, dr, keyed);
      const HRESULT hr = dest->Blt(&dr, source.get(), &sr, DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0), nullptr);
      ASSERT_EQ(hr, inside ? DD_OK : DDERR_INVALIDRECT) << "round " << round;
      ASSERT_EQ(Bytes(*dest), expected) << "round " << round;
      // On a shared surface the source bytes change rightly, so only a separate source is required
      // to stay as it was.
      if (!same) {
        ASSERT_EQ(Bytes(*source), sourceBefore);
      }
    }
  }
}

// Keyed 16-bit rows: every vector form writes what the scalar loop writes, and says whether it
// skipped a pixel, over lengths around the vector widths, unaligned rows, blocks wholly keyed,
// wholly kept and mixed, and keys that are a value, a range, masked, empty or reach past 16 bits.
TEST(KeyedRowTest, EveryVectorFormEqualsTheScalarLoop) {
  // KeyedRow16 gets these values as they stand. The expectation below masks the pixel but not low
  // and high.
  struct KeyCase {
    const char* name;
    uint32_t low, high, mask;
  };
  // With mask 0x7FFF, pixel 0xFC1F counts as 0x7C1F and is keyed. The empty range keys nothing,
  // the one past 16 bits keys everything from 0xFF00 up, and with no mask bits every pixel becomes
  // 0 and is keyed.
  const KeyCase keys[] = {{"magenta", 0xF81F, 0xF81F, 0xFFFF},       {"range", 0x1000, 0x1FFF, 0xFFFF},
                          {"555 masked", 0x7C1F, 0x7C1F, 0x7FFF},    {"zero", 0, 0, 0xFFFF},
                          {"top value", 0xFFFF, 0xFFFF, 0xFFFF},     {"empty range", 0x2000, 0x1000, 0xFFFF},
                          {"past 16 bits", 0xFF00, 0x1FFFF, 0xFFFF}, {"no mask bits", 0, 0, 0}};
  std::vector<BlitVector> forms = {BlitVector::Best, BlitVector::Sse2};
  // AVX2 instructions fault on a processor without them, so that form is requested by name only
  // where it is supported.
  if (BlitAvx2Supported())
    forms.push_back(BlitVector::Avx2);
  std::mt19937 random(99);
  for (const KeyCase& k : keys)
    for (int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 47, 64, 65, 100})
      for (int offset : {0, 1, 3}) {
        // The source: blocks of eight that are all key, all other colours, or mixed.
        std::vector<uint8_t> src(2 * static_cast<size_t>(count + offset) + 2), dst(src.size());
        for (int32_t i = 0; i < count; ++i) {
          // The kind changes every eight pixels and the offset shifts the cycle, so different
          // kinds come first. Pixel 16 at offset 1 gives (2 + 1) % 3 = 0, a wholly keyed block.
          const uint32_t kind = (static_cast<uint32_t>(i) / 8 + static_cast<uint32_t>(offset)) % 3;
          const bool key = kind == 0 || (kind == 2 && random() % 2 == 0);
          uint32_t v = static_cast<uint16_t>(random());
          // An empty range would make the span zero or wrap it, so it uses a modulus of 1 and
          // yields low itself. Random bits outside the mask are then added, which must not affect
          // the match.
          if (key)
            v = (k.low + static_cast<uint32_t>(random()) % (k.high >= k.low ? k.high - k.low + 1 : 1)) |
                (static_cast<uint32_t>(random()) & ~k.mask);
          // The cut to 16 bits can turn an intended key into another colour: for the key past 16
          // bits, 0x10005 becomes 0x0005, which is kept.
          const auto w = static_cast<uint16_t>(v);
          std::memcpy(src.data() + 2 * (i + offset), &w, 2);
        }
        // The random bytes include the pixels before the offset and a spare one after the row. The
        // whole buffer is compared, so a write outside the row shows up.
        for (auto& b : dst)
          b = static_cast<uint8_t>(random());
        // Whether every pixel is copied, which each form answers.
        bool allKept = true;
        // Worked out from the stored pixels rather than from the block kinds, since a random
        // colour may hit the key by chance. An empty row counts as all kept.
        for (int32_t i = 0; i < count; ++i) {
          uint16_t v;
          std::memcpy(&v, src.data() + 2 * (i + offset), 2);
          allKept = allKept && !((v & k.mask) >= k.low && (v & k.mask) <= k.high);
        }
        std::vector<uint8_t> expected = dst;
        // The scalar form's answer is checked against the count above, and its output becomes the
        // reference for the vector forms.
        EXPECT_EQ(KeyedRow16(expected.data() + 2 * offset, src.data() + 2 * offset, count, k.low, k.high, k.mask,
                             BlitVector::Scalar),
                  allKept);
        // Each form starts from the same destination bytes as the scalar loop, so a wrongly
        // skipped pixel differs as surely as a wrongly written one.
        for (BlitVector form : forms) {
          std::vector<uint8_t> out = dst;
          const bool kept =
              KeyedRow16(out.data() + 2 * offset, src.data() + 2 * offset, count, k.low, k.high, k.mask, form);
          ASSERT_EQ(out, expected) << k.name << " count " << count << " offset " << offset << " form "
                                   << static_cast<int>(form);
          ASSERT_EQ(kept, allKept) << k.name << " count " << count << " offset " << offset << " form "
                                   << static_cast<int>(form);
        }
      }
}

// Unstretched keyed 565 blits of odd widths at the edges of a clipped surface, against the
// pixel model: the clip may cut any number of pixels off either end of the rows.
TEST_F(BlitterTest, KeyedBlitsOfOddWidthsAtClippedEdgesMatchTheModel) {
  DdSurfacePtr dest = Make(80, 12, FormatR5G6B5());
  std::shared_ptr<DdClipper> clipper;
  ASSERT_EQ(device.CreateClipper(0, clipper), DD_OK);
  clipper->SetClipRect(DdRect{3, 1, 77, 11});
  for (int32_t width : {1, 3, 15, 16, 17, 31, 33, 65, 79}) {
    DdSurfacePtr source = Make(width, 5, FormatR5G6B5());
    Randomise(*source);
    const DdColorKey key{0xF81F, 0xF81F};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Since 7 and 5 share no factor, any five neighbours in a row hold exactly two keyed pixels;
    // in row 0 these are x = 0, 3, 5, 8 and so on. The factor on y shifts the pattern from row to
    // row.
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < width; ++x)
        if ((x * 7 + y * 3) % 5 < 2)
          std::memcpy(source->Bits() + y * source->Pitch() + 2 * x, &key.low, 2);
    // The first position leaves only column 0 on the surface, and 79 lies beyond the clip's right
    // edge. With the clipper both have nothing visible, and the blit must still report success.
    for (int32_t left : {-width + 1, -5, 0, 2, 3, 40, 80 - width, 76, 79}) {
      for (bool clipped : {false, true}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " left " << left << " clipped " << clipped);
        // The clipped rectangle spans rows -2 to 2, of which the clip leaves rows 1 and 2, so rows
        // of the source are cut off as well as columns.
        const DdRect dr{left, clipped ? -2 : 3, left + width, clipped ? 3 : 8};
        // Without a clipper a rectangle that leaves the surface is refused, so there is no picture
        // to compare.
        if (!clipped && !RectInside(dr, dest->Width(), dest->Height()))
          continue;
        ASSERT_EQ(dest->SetClipper(clipped ? clipper : nullptr), DD_OK);
        Randomise(*dest);
        std::vector<uint8_t> expected = Bytes(*dest);
        const DdRect sr{0, 0, width, 5};
        // Repeats the clip rectangle set above by its numbers; the two must change together.
        const DdRect visible = clipped ? DdRect{std::max(dr.left, 3), std::max(dr.top, 1),
                                                std::min(dr.right, 77), std::min(dr.bottom, 11)}
                                       : dr;
        ModelBlit(expected, *dest, Bytes(*source), *source, dr, sr, visible, true);
        ASSERT_EQ(dest->Blt(&dr, source.get(), nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
        ASSERT_EQ(Bytes(*dest), expected);
      }
    }
  }
}

TEST_F(BlitterTest, FillsWriteTheLowBitsOfTheColourInsideTheRectangleOnly) {
  for (const Formats& f : kFormats) {
    SCOPED_TRACE(f.name);
    for (int round = 0; round < 100; ++round) {
      DdSurfacePtr s =
          Make(1 + static_cast<int32_t>(random() % 40), 1 + static_cast<int32_t>(random() % 20), f.format);
      Randomise(*s);
      // Every fourth round may leave the surface, and the fill must then fail and write nothing.
      const DdRect r = RandomRect(random, s->Width(), s->Height(), round % 4 == 3);
      DdBltFx fx;
      fx.fillColor = static_cast<uint32_t>(random());
      std::vector<uint8_t> expected = Bytes(*s);
      const bool inside = RectInside(r, s->Width(), s->Height());
      const uint32_t bpp = BytesPerPixel(f.format);
      // Write keeps only the low bytes, so a fill colour of 0x12345678 on a two-byte format is
      // expected as 0x5678.
      if (inside)
        for (int32_t y = r.top; y < r.bottom; ++y)
          for (int32_t x = r.left; x < r.right; ++x)
            Write(expected, s->Pitch(), bpp, x, y, fx.fillColor);
      ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
                inside ? DD_OK : DDERR_INVALIDRECT);
      ASSERT_EQ(Bytes(*s), expected);
    }
  }
}

TEST_F(BlitterTest, LocksOfRandomRectanglesAddressExactlyTheirPixels) {
  for (const Formats& f : kFormats) {
    SCOPED_TRACE(f.name);
    for (int round = 0; round < 100; ++round) {
      DdSurfacePtr s =
          Make(1 + static_cast<int32_t>(random() % 40), 1 + static_cast<int32_t>(random() % 20), f.format);
      Randomise(*s);
      const DdRect r = RandomRect(random, s->Width(), s->Height(), round % 4 == 3);
      std::vector<uint8_t> expected = Bytes(*s);
      const bool inside = RectInside(r, s->Width(), s->Height());
      const uint32_t bpp = BytesPerPixel(f.format);
      SurfaceLock lock;
      ASSERT_EQ(s->Lock(&r, lock, DDLOCK_WAIT), inside ? DD_OK : DDERR_INVALIDRECT);
      // A refused lock holds nothing, so the round ends without an Unlock.
      if (!inside) {
        ASSERT_EQ(Bytes(*s), expected);
        continue;
      }
      // Writing every pixel of the rectangle through the lock, as a rasteriser does.
      for (int32_t y = 0; y < r.bottom - r.top; ++y)
        for (int32_t x = 0; x < r.right - r.left; ++x) {
          // The value depends on x, y and the round, so a pixel written to a neighbouring place is
          // noticed.
          const uint32_t v = static_cast<uint32_t>(x * 977 + y * 131 + round);
          // The lock's pointer starts at the top left of the locked rectangle: with r at (5, 2),
          // offset (0, 0) is surface pixel (5, 2). The expected bytes are placed by the surface's
          // own coordinates and pitch, so the two ways of addressing must agree.
          std::memcpy(lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch + x * static_cast<int32_t>(bpp),
                      &v, bpp);
          Write(expected, s->Pitch(), bpp, r.left + x, r.top + y, v);
        }
      ASSERT_EQ(s->Unlock(nullptr), DD_OK);
      ASSERT_EQ(Bytes(*s), expected);
    }
  }
}

TEST_F(BlitterTest, OverlappingCopiesOnOneSurfaceMoveThePictureIntact) {
  // Shifts in all eight directions by one and by several pixels, like the terrain layer's scroll.
  for (int32_t dx : {-3, -1, 0, 1, 5})
    for (int32_t dy : {-2, -1, 0, 1, 4}) {
      DdSurfacePtr s = Make(20, 12, FormatR5G6B5());
      Randomise(*s);
      // The largest shift, 5 by 4, puts the destination's right edge at 20 and its bottom at 12,
      // exactly the surface's size. No shift is refused for leaving it.
      const DdRect sr{5, 4, 15, 8};
      const DdRect dr{sr.left + dx, sr.top + dy, sr.right + dx, sr.bottom + dy};
      // Reading from a copy matters here: moved down by one, a plain top-to-bottom copy would
      // overwrite each source row before it was read.
      const std::vector<uint8_t> before = Bytes(*s);
      ASSERT_EQ(s->Blt(&dr, s.get(), &sr, DDBLT_WAIT, nullptr), DD_OK);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x)
          ASSERT_EQ(Read(Bytes(*s), s->Pitch(), 2, dr.left + x, dr.top + y),
                    Read(before, s->Pitch(), 2, sr.left + x, sr.top + y))
              << dx << "," << dy;
    }
}

TEST_F(BlitterTest, StretchMapsPixelCentres) {
  DdSurfacePtr source = Make(4, 1, FormatA8R8G8B8());
  DdSurfacePtr dest = Make(8, 1, FormatA8R8G8B8());
  const uint32_t pixels[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  // One memcpy is enough because the surface has a single row, so the pitch plays no part.
  std::memcpy(source->Bits(), pixels, sizeof pixels);
  ASSERT_EQ(dest->Blt(nullptr, source.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  uint32_t out[8];
  std::memcpy(out, dest->Bits(), sizeof out);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 8),
            (std::vector<uint32_t>{0x11111111, 0x11111111, 0x22222222, 0x22222222, 0x33333333, 0x33333333,
                                   0x44444444, 0x44444444}));
  // Shrinking by three takes the middle pixel of each group.
  DdSurfacePtr wide = Make(9, 1, FormatA8R8G8B8());
  // Each pixel holds its own column number, so the result names the columns picked: 1 * 9 / 6 = 1,
  // 3 * 9 / 6 = 4 and 5 * 9 / 6 = 7.
  for (uint32_t i = 0; i < 9; ++i)
    std::memcpy(wide->Bits() + 4 * i, &i, 4);
  DdSurfacePtr narrow = Make(3, 1, FormatA8R8G8B8());
  ASSERT_EQ(narrow->Blt(nullptr, wide.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  uint32_t picked[3];
  std::memcpy(picked, narrow->Bits(), sizeof picked);
  EXPECT_EQ(std::vector<uint32_t>(picked, picked + 3), (std::vector<uint32_t>{1, 4, 7}));
}

TEST_F(BlitterTest, ClipperCutsTheDestinationAndTheFastBlitRefusesIt) {
  DdSurfacePtr dest = Make(10, 10, FormatR5G6B5());
  DdSurfacePtr source = Make(10, 10, FormatR5G6B5());
  Randomise(*source);
  // Zero marks what the blit did not draw.
  std::memset(dest->Bits(), 0, dest->StorageBytes());
  std::shared_ptr<DdClipper> clipper;
  ASSERT_EQ(device.CreateClipper(0, clipper), DD_OK);
  clipper->SetClipRect(DdRect{2, 2, 8, 8});
  ASSERT_EQ(dest->SetClipper(clipper), DD_OK);
  // A destination partly outside the surface is cut to the clip area, source kept aligned.
  const DdRect dr{-3, -3, 7, 7};
  ASSERT_EQ(dest->Blt(&dr, source.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  const std::vector<uint8_t> sourceBytes = Bytes(*source), destBytes = Bytes(*dest);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      // The clip runs to 8 but the destination rectangle ends at 7, so column and row 7 stay zero.
      // Pixel (2, 2) takes source pixel (5, 5), because the rectangle starts at -3.
      const bool drawn = x >= 2 && y >= 2 && x < 7 && y < 7;
      EXPECT_EQ(Read(destBytes, dest->Pitch(), 2, x, y),
                drawn ? Read(sourceBytes, source->Pitch(), 2, x + 3, y + 3) : 0u)
          << x << "," << y;
    }
  // The source would fit exactly at (0, 0), so it is the attached clipper alone that causes the
  // refusal.
  EXPECT_EQ(dest->BltFast(0, 0, source.get(), nullptr, DDBLTFAST_WAIT), DDERR_BLTFASTCANTCLIP);
}

TEST_F(BlitterTest, FastBlitCopiesKeyedAndRefusesWhatDoesNotFit) {
  DdSurfacePtr dest = Make(6, 4, FormatR5G6B5());
  DdSurfacePtr source = Make(3, 2, FormatR5G6B5());
  // Untouched pixels read as 0xABAB, a colour that does not occur in the source.
  std::memset(dest->Bits(), 0xAB, dest->StorageBytes());
  const uint16_t pixels[2][3] = {{0xF81F, 0x1234, 0xF81F}, {0x0001, 0xF81F, 0xFFFF}};
  // Copied row by row, since the pitch may be larger than the six bytes of a row.
  for (int y = 0; y < 2; ++y)
    std::memcpy(source->Bits() + y * source->Pitch(), pixels[y], 6);
  // Asking for keying before a key is set is an error, not an unkeyed copy.
  EXPECT_EQ(dest->BltFast(1, 1, source.get(), nullptr, DDBLTFAST_SRCCOLORKEY), DDERR_NOCOLORKEY);
  const DdColorKey key{0xF81F, 0xF81F};
  source->SetColorKey(DDCKEY_SRCBLT, &key);
  ASSERT_EQ(dest->BltFast(1, 1, source.get(), nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  const std::vector<uint8_t> out = Bytes(*dest);
  EXPECT_EQ(Read(out, dest->Pitch(), 2, 1, 1), 0xABABu);
  EXPECT_EQ(Read(out, dest->Pitch(), 2, 2, 1), 0x1234u);
  EXPECT_EQ(Read(out, dest->Pitch(), 2, 1, 2), 0x0001u);
  EXPECT_EQ(Read(out, dest->Pitch(), 2, 2, 2), 0xABABu);
  EXPECT_EQ(Read(out, dest->Pitch(), 2, 3, 2), 0xFFFFu);
  // 4 + 3 = 7 is past the width of 6. The fast blit does not cut what sticks out, and the final
  // comparison shows that neither refused call wrote anything.
  EXPECT_EQ(dest->BltFast(4, 0, source.get(), nullptr, 0), DDERR_INVALIDRECT);
  EXPECT_EQ(dest->BltFast(-1, 0, source.get(), nullptr, 0), DDERR_INVALIDRECT);
  EXPECT_EQ(Bytes(*dest), out);
}

// Keyed blits copy the spans of a source that an earlier keyed blit found wholly kept without
// testing them again: every way of changing the source's pixels or its key between two blits
// puts a keyed pixel into such a span, and the second blit must still skip it.
TEST_F(BlitterTest, AKeyedBlitSeesEveryChangeOfItsSourceSinceTheLast) {
  enum Change { kLockedWrite, kWriteWhileLocked, kBlit, kClippedBlit, kFastBlit, kKeyChange };
  const std::pair<Change, const char*> changes[] = {
      {kLockedWrite, "written through a lock"}, {kWriteWhileLocked, "blitted while locked"},
      {kBlit, "a blit into it"},                {kClippedBlit, "a blit into it through a clipper"},
      {kFastBlit, "a fast blit into it"},       {kKeyChange, "its key changed"}};
  const DdColorKey key{0xF81F, 0xF81F};
  for (const auto& [change, name] : changes) {
    SCOPED_TRACE(name);
    // Three spans a row, the last one short; no pixel of the key at first.
    DdSurfacePtr source = Make(150, 4, FormatR5G6B5());
    DdSurfacePtr dest = Make(160, 6, FormatR5G6B5());
    DdSurfacePtr dot = Make(1, 1, FormatR5G6B5());
    std::vector<uint8_t> pixels(source->StorageBytes());
    // The colours run from 0x0100 to 0x0357, so none is the key 0xF81F. All differ, so making one
    // of them the key later affects just one pixel.
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 150; ++x)
        Write(pixels, source->Pitch(), 2, x, y, 0x0100u + static_cast<uint32_t>(x + 150 * y));
    std::memcpy(source->Bits(), pixels.data(), pixels.size());
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    std::memcpy(dot->Bits(), &key.low, 2);
    const DdRect whole{5, 1, 155, 5};
    Randomise(*dest);
    // Two keyed blits before the change: the first can find the spans kept, and the second can
    // already rely on that. The change therefore meets a source whose spans are known.
    ASSERT_EQ(dest->Blt(&whole, source.get(), nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    ASSERT_EQ(dest->Blt(&whole, source.get(), nullptr, DDBLT_KEYSRC, nullptr), DD_OK);

    // The pixel (70, 2) becomes the key, or the key becomes its colour.
    const int32_t x = 70, y = 2;
    SurfaceLock lock;
    const DdRect at{x, y, x + 1, y + 1};
    switch (change) {
    case kLockedWrite:
    case kWriteWhileLocked:
      ASSERT_EQ(source->Lock(nullptr, lock, 0), DD_OK);
      std::memcpy(lock.bits + y * source->Pitch() + 2 * x, &key.low, 2);
      // In the other case the lock stays held through the keyed blit below, which must both
      // succeed and see the write although no Unlock has announced it.
      if (change == kLockedWrite) {
        ASSERT_EQ(source->Unlock(nullptr), DD_OK);
      }
      break;
    case kBlit:
      ASSERT_EQ(source->Blt(&at, dot.get(), nullptr, 0, nullptr), DD_OK);
      break;
    case kClippedBlit: {
      // The destination rectangle covers the whole row; the clipper leaves the one pixel.
      std::shared_ptr<DdClipper> clipper;
      ASSERT_EQ(device.CreateClipper(0, clipper), DD_OK);
      // Only the clip narrows the write to one pixel, so the area really written differs from the
      // rectangle passed to Blt.
      clipper->SetClipRect(at);
      ASSERT_EQ(source->SetClipper(clipper), DD_OK);
      const DdRect row{0, y, 150, y + 1};
      DdSurfacePtr line = Make(150, 1, FormatR5G6B5());
      for (int32_t i = 0; i < 150; ++i)
        std::memcpy(line->Bits() + 2 * i, &key.low, 2);
      ASSERT_EQ(source->Blt(&row, line.get(), nullptr, 0, nullptr), DD_OK);
      ASSERT_EQ(source->SetClipper(nullptr), DD_OK);
      break;
    }
    case kFastBlit:
      ASSERT_EQ(source->BltFast(x, y, dot.get(), nullptr, 0), DD_OK);
      break;
    case kKeyChange: {
      // Here no pixel changes, only the key, so what was found about the spans must not outlive
      // the key it was found with.
      uint16_t colour = 0;
      std::memcpy(&colour, source->Bits() + y * source->Pitch() + 2 * x, 2);
      const DdColorKey other{colour, colour};
      ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &other), DD_OK);
      break;
    }
    }
    // The earlier blits left the source's colour at the pixel in question. Without new contents,
    // skipping it and copying it would look the same when only the key changed.
    Randomise(*dest);
    const std::vector<uint8_t> sourceNow = Bytes(*source);
    std::vector<uint8_t> expected = Bytes(*dest);
    ModelBlit(expected, *dest, sourceNow, *source, whole, DdRect{0, 0, 150, 4}, whole, true);
    ASSERT_EQ(dest->Blt(&whole, source.get(), nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    EXPECT_EQ(Bytes(*dest), expected);
    // Guards the test itself: if the destination happened to hold the source's colour there, the
    // comparison above could not tell a skipped pixel from a copied one.
    EXPECT_NE(Read(expected, dest->Pitch(), 2, whole.left + x, whole.top + y),
              Read(sourceNow, source->Pitch(), 2, x, y))
        << "the changed pixel is skipped";
    // Released only now, after the blit that had to work with the lock held.
    if (change == kWriteWhileLocked) {
      ASSERT_EQ(source->Unlock(nullptr), DD_OK);
    }
  }
}

TEST_F(BlitterTest, FormatsMustAgreeAndLostSurfacesRefuse) {
  // Both formats use two bytes a pixel, so an equal pixel size is not enough for a blit to be
  // accepted.
  DdSurfacePtr a = Make(4, 4, FormatR5G6B5());
  DdSurfacePtr b = Make(4, 4, FormatX1R5G5B5());
  EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
  a->MarkLost();
  DdBltFx fx;
  EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
  // The formats still differ here, yet the answer is the lost surface, so that check comes before
  // the one on formats.
  EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  // After Restore the same fill that was refused succeeds, so being lost is not permanent.
  EXPECT_EQ(a->Restore(), DD_OK);
  EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
}

} // namespace
} // namespace platform

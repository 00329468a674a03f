// The BMP header checks: what the decoder accepts and every damage it refuses before reading a
// pixel.
#include "platform/video/bmpdecoder.h"

#include "fixtures/bmpbuilder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The product is taken in signed 32-bit arithmetic before the cast, so sizes must be small and
// positive. All pixels share one colour because the header checks do not depend on it.
std::string Picture24(int32_t w, int32_t h) {
  fixtures::BmpLayout layout;
  layout.width = w;
  layout.height = h;
  layout.pixels.assign(static_cast<size_t>(w * h), 0x123456);
  return fixtures::WriteBmp(layout);
}

// Drops the reason text, so a refusal shows here as plain false.
bool Parses(const std::string& file, BmpPicture& picture) {
  std::string reason;
  return ParseBmpHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), picture, reason);
}

// Three pixels of 3 bytes make 9, padded to a multiple of 4: a stride of 12. Two rows take 24
// bytes after the 14-byte file header and the 40-byte info header.
TEST(BmpHeaderTest, AcceptsAndMeasuresAGoodPicture) {
  BmpPicture picture;
  const std::string file = Picture24(3, 2);
  ASSERT_TRUE(Parses(file, picture));
  EXPECT_EQ(picture.stride, 12u);
  EXPECT_EQ(picture.bytesNeeded, 54u + 24u);
  EXPECT_FALSE(picture.topDown);
  fixtures::BmpLayout top;
  top.width = 2;
  top.height = 5;
  top.topDown = true;
  top.pixels.assign(10, 0);
  // The same picture object is filled again, so the parser must overwrite the earlier result. BMP
  // marks top-down rows with a negative height, and the parsed height comes back positive.
  ASSERT_TRUE(Parses(fixtures::WriteBmp(top), picture));
  EXPECT_TRUE(picture.topDown);
  EXPECT_EQ(picture.height, 5);
}

// Each damaged file differs from an accepted one in one respect, so the refusal can be put down to
// that damage. The good file is 102 bytes: 54 of headers and 4 rows of 12. A claimed height of 5
// would need 114.
TEST(BmpHeaderTest, RefusesDamagedAndUnsupportedFiles) {
  const std::string good = Picture24(4, 4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Works on a copy, so damage never adds up between cases.
  auto patched32 = [&](size_t offset, uint32_t value) {
    std::string b = good;
    fixtures::PatchU32(b, offset, value);
    return b;
  };
  auto patched16 = [&](size_t offset, uint16_t value) {
    std::string b = good;
    fixtures::PatchU16(b, offset, value);
    return b;
  };
  fixtures::BmpLayout paletted;
  paletted.width = 4;
  paletted.height = 1;
  paletted.bitsPerPixel = 8;
  paletted.palette = {0xFF0000, 0x00FF00};
  paletted.pixels = {0, 1, 0, 1};
  std::string tablePastPixels = fixtures::WriteBmp(paletted);
  // The table would end at 54 + 200 * 4 = 854, far beyond where the pixels start.
  fixtures::PatchU32(tablePastPixels, 46, 200); // 200 colours claimed, two present
  const Case cases[] = {
      {"short file", good.substr(0, 40)},
      {"rows cut off", good.substr(0, good.size() - 1)},
      {"not BM", "XY" + good.substr(2)},
      {"pixel offset past the end", patched32(fixtures::kBmpPixelOffsetField, 0x7FFFFFF0)},
      {"pixel offset inside the header", patched32(fixtures::kBmpPixelOffsetField, 20)},
      {"width zero", patched32(fixtures::kBmpWidthField, 0)},
      {"width negative", patched32(fixtures::kBmpWidthField, 0xFFFFFFFF)},
      {"width huge", patched32(fixtures::kBmpWidthField, 100000)},
      {"height zero", patched32(fixtures::kBmpHeightField, 0)},
      {"height most negative", patched32(fixtures::kBmpHeightField, 0x80000000u)},
      {"height beyond the rows", patched32(fixtures::kBmpHeightField, 5)},
      {"run-length compressed", patched32(fixtures::kBmpCompressionField, 1)},
      {"bit count 2", patched16(fixtures::kBmpBitCountField, 2)},
      {"bit fields on 24 bits", patched32(fixtures::kBmpCompressionField, 3)},
      {"core header", patched32(14, 12)},
      {"colour table past the pixel offset", tablePastPixels},
  };
  for (const Case& c : cases) {
    BmpPicture picture;
    EXPECT_FALSE(Parses(c.bytes, picture)) << c.what;
  }
}

// The header parser accepts these masks; the refusal comes in drawing, which needs each channel to
// be one unbroken run of bits. The target's own masks are ordinary 5-6-5, so the source masks
// alone are at fault.
TEST(BmpHeaderTest, DrawRefusesMasksThatAreNotChannels) {
  fixtures::BmpLayout layout;
  layout.width = 1;
  layout.height = 1;
  layout.bitsPerPixel = 16;
  layout.compression = 3;
  layout.masks[0] = 0xF00F; // two runs
  layout.masks[1] = 0x07E0;
  layout.masks[2] = 0x001F;
  layout.pixels = {0};
  const std::string file = fixtures::WriteBmp(layout);
  BmpPicture picture;
  ASSERT_TRUE(Parses(file, picture));
  // One row of 16 bytes, matching the pitch, is enough for the 1 x 1 target.
  uint8_t pixels[16] = {};
  SurfaceLock lock;
  lock.desc.pixelFormat = MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
  lock.desc.pitch = 16;
  lock.bits = pixels;
  std::string reason;
  EXPECT_FALSE(DrawBmp(picture, reinterpret_cast<const uint8_t*>(file.data()), file.size(), lock, 1, 1,
                       DdRect{0, 0, 1, 1}, reason));
  EXPECT_FALSE(reason.empty());
}

} // namespace
} // namespace platform

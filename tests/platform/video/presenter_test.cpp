// Frame conversion through the gamma tables and the null presenter's copy of the screen.
#include "platform/video/presenter.h"

#include "platform/video/dddevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// A 4 x 2 R5G6B5 surface, or the primary of a device in windowed mode (with a gamma control).
DdSurfacePtr Make565(DdDevice& device, bool primary) {
  // No window is passed. The desktop's format matters because the description below sets no pixel
  // format, and the tests rely on getting 16-bit 565 pixels.
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  device.SetDesktop(4, 2, FormatR5G6B5());
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.width = 4;
  desc.height = 2;
  desc.caps.caps = primary ? DDSCAPS_PRIMARYSURFACE : DDSCAPS_OFFSCREENPLAIN;
  DdSurfacePtr s;
  // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(device.CreateSurface(desc, s), DD_OK);
  return s;
}

// Pitch() counts bytes, so a row advances by the pitch and a column by two bytes. Copying with
// memcpy needs no alignment of the address.
void Put16(DdSurface& s, int x, int y, uint16_t v) { std::memcpy(s.Bits() + y * s.Pitch() + 2 * x, &v, 2); }

// Row 1 is never written, so out[4] also expects a new surface to start out black.
TEST(FrameConverterTest, ExpandsChannelsAsSurfacesUnpackAndPacksTheOutputFormat) {
  DdDevice device;
  DdSurfacePtr s = Make565(device, false);
  Put16(*s, 0, 0, 0xFFFF);
  Put16(*s, 1, 0, 0xF800); // red 31
  Put16(*s, 2, 0, 0x0410); // green 32, blue 16
  Put16(*s, 3, 0, 0x0821); // red 1, green 1, blue 1

  FrameConverter to8888;
  to8888.SetOutputFormat(0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 4);
  uint32_t out[8];
  // The last argument is the output pitch in bytes: 4 pixels of 4 bytes. The null ramp leaves the
  // widened levels as they are.
  to8888.Convert(*s, DdRect{0, 0, 4, 2}, nullptr, reinterpret_cast<uint8_t*>(out), 16);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  EXPECT_EQ(out[2], 0xFF008080u); // green 32 -> 0x80, blue 16 -> 0x80
  // Widening fills the low bits from the value's own low bits, not its high ones: a 5-bit 1
  // becomes 1 << 3 | 1 = 9 and a 6-bit 1 becomes 1 << 2 | 1 = 5.
  EXPECT_EQ(out[3], 0xFF090509u);
  EXPECT_EQ(out[4], 0xFF000000u);

  // Into a 16-bit 555 output the top bits of each level are kept.
  FrameConverter to555;
  to555.SetOutputFormat(0x7C00, 0x03E0, 0x001F, 0, 2);
  uint16_t out16[8];
  to555.Convert(*s, DdRect{0, 0, 4, 1}, nullptr, reinterpret_cast<uint8_t*>(out16), 8);
  EXPECT_EQ(out16[0], 0x7FFF);
  EXPECT_EQ(out16[1], 0x7C00);
  // Green and blue were both widened to 0x80, and 0x80 >> 3 = 0x10 in each five-bit field.
  EXPECT_EQ(out16[2], 0x10 << 5 | 0x10);
}

TEST(FrameConverterTest, AppliesTheRampAndLeavesTheAreaOutsideTheSurfaceBlack) {
  DdDevice device;
  DdSurfacePtr s = Make565(device, false);
  Put16(*s, 1, 1, 0xFFFF);
  DdGammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 repeats a byte in both halves of the 16-bit entry, so 255 becomes 0xFFFF.
    // The converter's level is the entry's high byte.
    ramp.red[i] = static_cast<uint16_t>((255 - i) * 257); // inverted
    ramp.green[i] = static_cast<uint16_t>(i / 2 * 257);   // halved
    ramp.blue[i] = static_cast<uint16_t>(i * 257);
  }
  // No output format is set here, so the expected values also pin the default: 32-bit ARGB with
  // opaque alpha.
  FrameConverter c;
  uint32_t out[4];
  c.Convert(*s, DdRect{0, 0, 2, 2}, &ramp, reinterpret_cast<uint8_t*>(out), 8);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  // White becomes red 255 - 255 = 0, green 255 / 2 = 127 (0x7F) and blue 255.
  EXPECT_EQ(out[3], 0xFF007FFFu);
  // A rectangle reaching past the surface: pixels outside are black, inside converted.
  uint32_t wide[3];
  // Columns 2 to 4 of row 1: column 4 lies outside the 4-pixel surface, while column 2 is inside
  // and simply black.
  c.Convert(*s, DdRect{2, 1, 5, 2}, nullptr, reinterpret_cast<uint8_t*>(wide), 12);
  EXPECT_EQ(wide[0], 0xFF000000u);
  EXPECT_EQ(wide[2], 0xFF000000u);
  // Columns -1 to 1: the output still starts at the rectangle's left edge, so the white pixel of
  // column 1 lands in wide[2].
  c.Convert(*s, DdRect{-1, 1, 2, 2}, nullptr, reinterpret_cast<uint8_t*>(wide), 12);
  EXPECT_EQ(wide[0], 0xFF000000u);
  EXPECT_EQ(wide[2], 0xFFFFFFFFu);
}

// Every value of a 16-bit source through an uneven ramp into 32-bit outputs of several byte
// orders, at areas that start on any column, end inside a block of pixels or reach past the
// surface; the expected pixel is the rule itself (widen as the surfaces unpack, look up the ramp,
// place).
TEST(FrameConverterTest, EverySixteenBitValueReachesEveryByteOrderThroughTheRamp) {
  constexpr int32_t kSide = 256;
  std::vector<uint8_t> source(2 * kSide * kSide);
  // Pixel (x, y) holds y * 256 + x, so each 16-bit value occurs once and the check below can
  // recompute it from the coordinates. The low byte is stored first.
  for (int32_t v = 0; v < kSide * kSide; ++v) {
    source[2 * v] = static_cast<uint8_t>(v);
    source[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  }
  DdGammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    ramp.red[i] = static_cast<uint16_t>(i * i / 255 * 257);
    ramp.green[i] = static_cast<uint16_t>((255 - i) * 257);
    // The + 3 makes an entry's low byte differ from its high byte, so taking the wrong half would
    // show.
    ramp.blue[i] = static_cast<uint16_t>((i ^ 0x5A) * 257 + 3);
  }
  const uint16_t* levels[3] = {ramp.red, ramp.green, ramp.blue};
  struct Output {
    uint32_t masks[4];
  };
  const PixelFormatDesc formats[] = {MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
                                     MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0)};
  const Output outputs[] = {{{0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}},
                            {{0xFFu, 0xFF00u, 0xFF0000u, 0}},
                            {{0xFF00u, 0xFF0000u, 0xFF000000u, 0xFFu}}};
  // The whole surface, then 77 x 9 pixels from an odd column, then an area with five columns off
  // the left and four rows off the bottom.
  const DdRect areas[] = {{0, 0, kSide, kSide}, {3, 5, 3 + 77, 5 + 9}, {-5, 250, 40, 260}};
  for (const PixelFormatDesc& format : formats)
    for (const Output& output : outputs)
      for (const DdRect& area : areas) {
        FrameConverter c;
        c.SetOutputFormat(output.masks[0], output.masks[1], output.masks[2], output.masks[3], 4);
        const int32_t width = area.right - area.left, height = area.bottom - area.top;
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        c.Convert(source.data(), kSide, kSide, 2 * kSide, format, area, &ramp,
                  reinterpret_cast<uint8_t*>(out.data()), 4 * width);
        const uint32_t sourceMasks[3] = {format.rBitMask, format.gBitMask, format.bBitMask};
        int wrong = 0;
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = area.left + x, sy = area.top + y;
            // Pixels outside the surface keep just the alpha bits. They bypass the ramp, whose
            // inverted green would turn black into full green.
            uint32_t expected = output.masks[3];
            if (sx >= 0 && sx < kSide && sy >= 0 && sy < kSide)
              for (int ch = 0; ch < 3; ++ch) {
                const int shift = std::countr_zero(sourceMasks[ch]), bits = std::popcount(sourceMasks[ch]);
                const uint32_t value = (static_cast<uint32_t>(sy * kSide + sx) & sourceMasks[ch]) >> shift;
                // For a 5-bit 17 this gives 17 << 3 | (17 & 7) = 137. For 6-bit green the shift is
                // 2 and the mask 3.
                const uint32_t wide = (value << (8 - bits) | (value & ((1u << (8 - bits)) - 1))) & 0xFF;
                const auto level = static_cast<uint32_t>(levels[ch][wide] >> 8);
                expected |= level << std::countr_zero(output.masks[ch]);
              }
            // Mismatches are counted so that a failure reports once per area, not once for each of
            // up to 65,536 pixels.
            wrong += out[static_cast<size_t>(y) * width + x] != expected;
          }
        EXPECT_EQ(wrong, 0) << "source red mask " << std::hex << format.rBitMask << ", output red mask "
                            << output.masks[0] << std::dec << ", area at " << area.left << "," << area.top;
      }
}

TEST(NullPresenterTest, KeepsTheLastFrameThroughThePrimarysRampAndCounts) {
  DdDevice device;
  DdSurfacePtr primary = Make565(device, true);
  Put16(*primary, 3, 1, 0xFFFF);
  DdGammaControl* gamma = nullptr;
  // Fatal on failure, because gamma is dereferenced later.
  ASSERT_EQ(primary->GetGammaControl(gamma), DD_OK);
  NullPresenter screen;
  screen.Show(*primary, DdRect{2, 0, 4, 2}, true);
  EXPECT_EQ(screen.presents, 1);
  EXPECT_TRUE(screen.fullScreen);
  ASSERT_EQ(screen.width, 2);
  ASSERT_EQ(screen.height, 2);
  // The frame holds only the shown area, so index 3 of the 2 x 2 image is its bottom right pixel,
  // (3, 1) on the primary. Before a ramp is set, white stays white.
  EXPECT_EQ(screen.Frame()[3], 0xFFFFFFFFu);

  DdGammaRamp dark;
  for (int i = 0; i < 256; ++i)
    dark.red[i] = dark.green[i] = dark.blue[i] = static_cast<uint16_t>(i * 128);
  // Show takes no ramp argument; the new ramp reaches the next frame through the primary itself,
  // so it must be set before that call.
  gamma->SetGammaRamp(0, dark);
  screen.Show(*primary, DdRect{2, 0, 4, 2}, false);
  EXPECT_EQ(screen.presents, 2);
  // 255 * 128 = 0x7F80, whose high byte is 0x7F. Alpha is not dimmed.
  EXPECT_EQ(screen.Frame()[3], 0xFF7F7F7Fu);
}

} // namespace
} // namespace platform

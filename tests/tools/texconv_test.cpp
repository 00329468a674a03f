// texconv end to end: BMP pictures to PNG, TGA and DDS with the source's pixels, and clean
// failures for damaged input.
#include "fixtures/bmpbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kTexconv = TEXCONV_PATH;

std::string Texconv(const fixtures::TempDirectory& dir, const std::string& arguments, int* code) {
  fixtures::ToolRun run = fixtures::RunInDirectory(dir, "'" + kTexconv + "' " + arguments + " 2>&1");
  *code = run.code;
  return run.output;
}

// A 24-bit picture whose pixel (x, y) is red 40x + 3, green 30y + 7, blue x * y.
fixtures::BmpLayout Gradient(int32_t w, int32_t h, bool topDown) {
  fixtures::BmpLayout layout;
  layout.width = w;
  layout.height = h;
  layout.topDown = topDown;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      layout.pixels.push_back(static_cast<uint32_t>((40 * x + 3) << 16 | (30 * y + 7) << 8 | (x * y)));
  return layout;
}

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return image;
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
    image.rgba.clear();
  return image;
}

TEST(TexconvTest, BmpToPngKeepsEveryPixel) {
  fixtures::TempDirectory dir;
  for (bool topDown : {false, true}) {
    dir.WriteFile("in.bmp", fixtures::WriteBmp(Gradient(5, 4, topDown)));
    int code = -1;
    const std::string output = Texconv(dir, "in.bmp out.png", &code);
    ASSERT_EQ(code, 0) << output;
    const Image image = ReadPng(dir.File("out.png"));
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 4u);
    ASSERT_EQ(image.rgba.size(), 5u * 4 * 4);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 5; ++x) {
        const uint8_t* p = &image.rgba[(y * 5 + x) * 4];
        EXPECT_EQ(p[0], 40 * x + 3);
        EXPECT_EQ(p[1], 30 * y + 7);
        EXPECT_EQ(p[2], x * y);
        EXPECT_EQ(p[3], 255);
      }
  }
}

TEST(TexconvTest, SixteenBitFormatsQuantiseAsTheSurfaceDoes) {
  fixtures::TempDirectory dir;
  fixtures::BmpLayout layout;
  layout.width = 1;
  layout.height = 1;
  layout.pixels = {0x8F4411};
  dir.WriteFile("in.bmp", fixtures::WriteBmp(layout));
  int code = -1;
  ASSERT_EQ((Texconv(dir, "in.bmp out.png --format 565", &code), code), 0);
  Image image = ReadPng(dir.File("out.png"));
  ASSERT_EQ(image.rgba.size(), 4u);
  // 565 keeps red 10001, green 010001, blue 00010; unpacking repeats the low bits.
  EXPECT_EQ(image.rgba[0], (0x11 << 3) | 1);
  EXPECT_EQ(image.rgba[1], (0x11 << 2) | 1);
  EXPECT_EQ(image.rgba[2], (0x02 << 3) | 2);
  ASSERT_EQ((Texconv(dir, "--format 4444 in.bmp out.png", &code), code), 0);
  image = ReadPng(dir.File("out.png"));
  EXPECT_EQ(image.rgba[0], 0x8 * 17);
  EXPECT_EQ(image.rgba[3], 255);
}

TEST(TexconvTest, BmpToTgaAndDds) {
  fixtures::TempDirectory dir;
  dir.WriteFile("in.bmp", fixtures::WriteBmp(Gradient(3, 2, false)));
  int code = -1;
  ASSERT_EQ((Texconv(dir, "in.bmp out.tga", &code), code), 0);
  const std::string tga = dir.ReadFile("out.tga");
  ASSERT_EQ(tga.size(), 18u + 3 * 2 * 4);
  EXPECT_EQ(tga[12], 3);
  EXPECT_EQ(tga[14], 2);
  // The bottom row first: pixel (0, 1) is red 3, green 37, blue 0, alpha 255 as B, G, R, A.
  EXPECT_EQ(tga.substr(18, 4), std::string("\x00\x25\x03\xFF", 4));
  ASSERT_EQ((Texconv(dir, "in.bmp OUT.DDS --format 565", &code), code), 0);
  const std::string dds = dir.ReadFile("OUT.DDS");
  ASSERT_EQ(dds.size(), 128u + 3 * 2 * 2);
  EXPECT_EQ(dds.substr(0, 4), "DDS ");
}

TEST(TexconvTest, DamagedOrUnsupportedInputFailsCleanly) {
  fixtures::TempDirectory dir;
  std::string cut = fixtures::WriteBmp(Gradient(8, 8, false));
  dir.WriteFile("cut.bmp", cut.substr(0, cut.size() - 10));
  std::string rle = fixtures::WriteBmp(Gradient(2, 2, false));
  fixtures::PatchU32(rle, fixtures::kBmpCompressionField, 1);
  dir.WriteFile("rle.bmp", rle);
  dir.WriteFile("text.bmp", "not a picture at all, just some words in a file that is long enough to read");
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"cut.bmp out.png", "texconv: cut.bmp: not a BMP picture that can be loaded"},
      {"rle.bmp out.png", "texconv: rle.bmp: not a BMP picture that can be loaded"},
      {"text.bmp out.tga", "texconv: text.bmp: not a BMP picture that can be loaded"},
      {"missing.bmp out.png", "texconv: missing.bmp: no such file"},
      {"cut.bmp out.jpg", "texconv: out.jpg: unknown output type"},
      {"cut.bmp out.png --format 888", "texconv: unknown format 888"},
      {"../x.bmp out.png", "texconv: names must lie inside the current directory"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string output = Texconv(dir, c.arguments, &code);
    EXPECT_EQ(code, 1) << c.arguments << "\n" << output;
    EXPECT_EQ(output.rfind(c.message, 0), 0u) << c.arguments << "\n" << output;
  }
  EXPECT_FALSE(dir.Exists("out.png"));
  // An output that cannot be created ends the same way, after the picture loaded.
  dir.WriteFile("good.bmp", fixtures::WriteBmp(Gradient(2, 2, false)));
  int code = -1;
  const std::string output = Texconv(dir, "good.bmp nodir/out.tga", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output, "texconv: Nepodarilo se zalozit file SaveToTGA nodir/out.tga\n");
}

} // namespace

// texconv end to end: BMP, PNG and the texture family ("DDS ", "DDSL", "DDSR", "DDS2", and "DDS "
// files of other programs) to PNG, TGA and DDS with the source's pixels, and clean failures for
// damaged input.
#include "directx/cursor.h"
#include "directx/font.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/buildpaths.h"
#include "fixtures/displaytest.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace texconv_tests {
namespace {

const std::string kTexconv = buildpaths::kTexconv;

std::string Texconv(const fixtures::TempDirectory& dir, const std::string& arguments, int* code) {
  fixtures::ToolRun run = fixtures::RunInDirectory(dir, "'" + kTexconv + "' " + arguments + " 2>&1");
  *code = run.code;
  return run.output;
}

// A 24-bit picture whose pixel (x, y) is red 40x + 3, green 30y + 7, blue x * y.
fixtures::BmpLayout Gradient(int32_t w, int32_t h, bool topDown) {
  // Each channel follows its own rule, so a flip or a swap of channels shows. Nothing is masked:
  // 40x + 3 fits its byte up to x = 6 (243) and 30y + 7 up to y = 8 (247), and a test that
  // compares pixels has to stay within that. Rows are pushed top first whatever topDown says.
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
  // The format is set before PNG_IMAGE_SIZE, which reckons with it. RGBA is asked of libpng
  // whatever the file holds; a file without alpha gives 255.
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // After a failed read the width and height stay set and only the pixels are emptied, so a test
  // has to check the size of rgba before it indexes into it.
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
  // The comma operator runs the tool first and only then reads code, which the call fills.
  ASSERT_EQ((Texconv(dir, "in.bmp out.png --format 565", &code), code), 0);
  Image image = ReadPng(dir.File("out.png"));
  ASSERT_EQ(image.rgba.size(), 4u);
  // 565 keeps red 10001, green 010001, blue 00010; unpacking repeats the low bits.
  EXPECT_EQ(image.rgba[0], (0x11 << 3) | 1);
  // Green has six bits, so two are repeated: 010001 01 is 69. Red and blue repeat three: 10001 001
  // is 137 and 00010 010 is 18.
  EXPECT_EQ(image.rgba[1], (0x11 << 2) | 1);
  EXPECT_EQ(image.rgba[2], (0x02 << 3) | 2);
  // The option may also stand before the names. Four bits keep the 8 of red 8F, and 8 * 17 is 136.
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
  // 18 bytes of header and four bytes a pixel. The 3 and 2 at bytes 12 and 14 are the low bytes of
  // width and height.
  ASSERT_EQ(tga.size(), 18u + 3 * 2 * 4);
  EXPECT_EQ(tga[12], 3);
  EXPECT_EQ(tga[14], 2);
  // The bottom row first: pixel (0, 1) is red 3, green 37, blue 0, alpha 255 as B, G, R, A.
  EXPECT_EQ(tga.substr(18, 4), std::string("\x00\x25\x03\xFF", 4));
  // An upper-case extension names the type as well. 565 takes two bytes a pixel after the 128
  // bytes of magic and header.
  ASSERT_EQ((Texconv(dir, "in.bmp OUT.DDS --format 565", &code), code), 0);
  const std::string dds = dir.ReadFile("OUT.DDS");
  ASSERT_EQ(dds.size(), 128u + 3 * 2 * 2);
  EXPECT_EQ(dds.substr(0, 4), "DDS ");
}

TEST(TexconvTest, DamagedOrUnsupportedInputFailsCleanly) {
  fixtures::TempDirectory dir;
  std::string cut = fixtures::WriteBmp(Gradient(8, 8, false));
  // The header is whole and promises 8 x 8 pixels, but the last ten bytes of the file are gone.
  dir.WriteFile("cut.bmp", cut.substr(0, cut.size() - 10));
  std::string rle = fixtures::WriteBmp(Gradient(2, 2, false));
  fixtures::PatchU32(rle, fixtures::kBmpCompressionField, 1);
  dir.WriteFile("rle.bmp", rle);
  dir.WriteFile("text.bmp", "not a picture at all, just some words in a file that is long enough to read");
  struct Case {
    const char* arguments;
    int code; // 1 for a bad input, 2 for a wrong command line
    const char* message;
  };
  // cut.bmp is damaged, yet the last two cases give 2 and not 1: the command line is judged before
  // the input is loaded.
  const Case cases[] = {
      {"cut.bmp out.png", 1, "texconv: cut.bmp: not a BMP picture that can be loaded"},
      {"rle.bmp out.png", 1, "texconv: rle.bmp: not a BMP picture that can be loaded"},
      {"text.bmp out.tga", 1, "texconv: text.bmp: not a BMP picture that can be loaded"},
      {"missing.bmp out.png", 1, "texconv: missing.bmp: no such file"},
      {"../x.bmp out.png", 1, "texconv: ../x.bmp: no such file"},
      {"cut.bmp out.jpg", 2, "texconv: out.jpg: unknown output type"},
      {"cut.bmp out.png --format 888", 2, "texconv: unknown format 888"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string output = Texconv(dir, c.arguments, &code);
    EXPECT_EQ(code, c.code) << c.arguments << "\n" << output;
    EXPECT_EQ(output.rfind(c.message, 0), 0u) << c.arguments << "\n" << output;
  }
  EXPECT_FALSE(dir.Exists("out.png"));
  // An output that cannot be created ends the same way, after the picture loaded.
  dir.WriteFile("good.bmp", fixtures::WriteBmp(Gradient(2, 2, false)));
  int code = -1;
  // The message names the output twice, as it was given and as the full path that the writer tried
  // to open.
  const std::string output = Texconv(dir, "good.bmp nodir/out.tga", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output, "texconv: nodir/out.tga: Nepodarilo se zalozit file SaveToTGA " + dir.Path() + "/nodir/out.tga\n");
}

bool WritePng(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = w;
  png.height = h;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A picture of 4 x 4 blocks of one colour each, every channel a multiple of 17 and the colours
// exact in R5G6B5 too, so that every DXT3 and 4444 coder keeps them exactly.
std::vector<uint8_t> BlockPicture(uint32_t w, uint32_t h) {
  // The alphas are 15, 8, 1 and 0 times 17, so four bits hold each of them. The index goes by
  // block: pixel (5, 4) gives 1 + 1 = 2, blue with alpha 17. DXT3 codes blocks of 4 x 4 pixels, so
  // none of them mixes two colours.
  static const uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 136}, {0, 0, 255, 17}, {255, 255, 255, 0}};
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      rgba.insert(rgba.end(), colours[(x / 4 + y / 4) % 4], colours[(x / 4 + y / 4) % 4] + 4);
  return rgba;
}

TEST(TexconvTest, TheTextureFamilyConvertsToPngWithTheTilesPixels) {
  fixtures::TempDirectory dir;
  // 70 x 20 pixels of A4R4G4B4: alpha 15, red x % 16, green y % 16, blue 5.
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> want;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 70; ++x) {
      // Pixel (17, 3) becomes 0xF135: alpha 15, red 1, green 3, blue 5. Four bits widen by 17, so
      // the PNG has to hold 17, 51, 85, 255 there.
      pixels.push_back(static_cast<uint16_t>(0xF005 | (x % 16) << 8 | (y % 16) << 4));
      const uint8_t p[4] = {static_cast<uint8_t>(x % 16 * 17), static_cast<uint8_t>(y % 16 * 17), 85, 255};
      want.insert(want.end(), p, p + 4);
    }
  dir.WriteFile("plain.dds", fixtures::WriteDds16(70, 20, true, pixels));
  // The same picture packed: two 64-pixel tiles across, one band.
  auto tile = [&](uint32_t left) {
    // A tile here is 64 x 64 pixels of two bytes, low byte first, and stays zero where the picture
    // ends. The tile at 64 takes only six columns, as 64 + 6 is 70.
    std::vector<uint8_t> bytes(64 * 64 * 2, 0);
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 64 && left + x < 70; ++x) {
        bytes[(y * 64 + x) * 2] = static_cast<uint8_t>(pixels[y * 70 + left + x]);
        bytes[(y * 64 + x) * 2 + 1] = static_cast<uint8_t>(pixels[y * 70 + left + x] >> 8);
      }
    return bytes;
  };
  fixtures::LzwTileEncoder lzw;
  for (const char* magic : {"DDSL", "DDSR", "DDS2"}) {
    fixtures::PackedTextureLayout layout;
    layout.magic = magic;
    layout.width = 70;
    layout.height = 20;
    layout.fullWidth = 70;
    layout.fullHeight = 20;
    const bool isLzw = std::string(magic) == "DDSL";
    auto pack = [&](uint32_t left) {
      return isLzw ? lzw.EncodeTile(tile(left), 128) : fixtures::EncodeRleTile(tile(left), 2);
    };
    // Two tiles of 64 cover 128 columns and the picture has 70, so the reader has to cut the rest:
    // the PNG is 70 wide.
    layout.bands.push_back({20, {{{64, pack(0)}, {64, pack(64)}}}});
    dir.WriteFile(std::string(magic) + ".dds", fixtures::WritePackedTexture(layout));
  }
  for (const char* name : {"plain.dds", "DDSL.dds", "DDSR.dds", "DDS2.dds"}) {
    int code = -1;
    const std::string output = Texconv(dir, std::string(name) + " out.png", &code);
    // Each source writes over the same out.png; stopping here keeps a failed run from being
    // compared with the picture before it.
    ASSERT_EQ(code, 0) << name << "\n" << output;
    const Image image = ReadPng(dir.File("out.png"));
    EXPECT_EQ(image.width, 70u) << name;
    EXPECT_EQ(image.height, 20u) << name;
    EXPECT_EQ(image.rgba, want) << name;
  }
}

TEST(TexconvTest, PngGoesToTheGamesDdsAndBack) {
  fixtures::TempDirectory dir;
  const std::vector<uint8_t> rgba = BlockPicture(72, 40);
  ASSERT_TRUE(WritePng(dir.File("in.png"), 72, 40, rgba));
  int code = -1;
  // No --format is given: the DDS gets A4R4G4B4 by itself. The picture survives the way there and
  // back because its channels are multiples of 17, such as 136, kept as 8.
  ASSERT_EQ((Texconv(dir, "in.png game.dds", &code), code), 0);
  const std::string dds = dir.ReadFile("game.dds");
  ASSERT_EQ(dds.size(), 128u + 72 * 40 * 2); // 16-bit A4R4G4B4, which the game's reader takes
  std::string output = Texconv(dir, "game.dds back.png", &code);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(ReadPng(dir.File("back.png")).rgba, rgba);
}

// A list runs its lines in one process, each giving the bytes a run of its own gives, whatever
// the format of the line before; the first failure ends the run where it stands.
TEST(TexconvTest, AListConvertsEachLineAsItsOwnRunAndStopsAtTheFirstFailure) {
  fixtures::TempDirectory dir;
  ASSERT_TRUE(WritePng(dir.File("in.png"), 24, 16, BlockPicture(24, 16)));
  dir.WriteFile("in.bmp", fixtures::WriteBmp(Gradient(5, 3, false)));
  // The format changes from line to line, and the third line gives none after the 565 of the
  // second, so a setting left over from one line would show in the bytes of the next.
  const std::vector<std::vector<std::string>> conversions = {
      {"in.png", "a.dds"}, {"in.bmp", "b.dds", "--format", "565"}, {"in.png", "c.bmp"},
      {"in.bmp", "d e.tga", "--format", "4444"}, {"in.bmp", "f.png", "--format", "555"}};
  std::string list;
  for (const std::vector<std::string>& args : conversions) {
    std::string quoted;
    for (size_t i = 0; i < args.size(); ++i) {
      // Tabs part the names in a list, so "d e.tga" keeps its space. Argument 1 is the output; the
      // run of its own writes to alone- plus that name, so both results can lie side by side.
      list += (i ? "\t" : "") + args[i];
      quoted += " '" + (i == 1 ? "alone-" + args[i] : args[i]) + "'";
    }
    // The line ends in CR LF here and an empty line follows; the list reader has to accept both.
    list += "\r\n\n";
    int code = -1;
    const std::string output = Texconv(dir, quoted, &code);
    ASSERT_EQ(code, 0) << quoted << "\n" << output;
  }
  dir.WriteFile("pictures.list", list);
  int code = -1;
  std::string output = Texconv(dir, "--list pictures.list", &code);
  ASSERT_EQ(code, 0) << output;
  for (const std::vector<std::string>& args : conversions) {
    ASSERT_TRUE(dir.Exists(args[1])) << args[1];
    EXPECT_TRUE(dir.ReadFile(args[1]) == dir.ReadFile("alone-" + args[1])) << args[1] << " differs from its own run's";
  }

  struct Case {
    const char* list;
    int code;
    const char* message;
  };
  // A line with a single name, or with a third name and no --format, gives 2 like a wrong command
  // line; an input that is not there gives 1. never.dds would show that a run went on too far.
  const Case cases[] = {
      {"in.png\tfirst.dds\nmissing.png\tx.dds\nin.png\tnever.dds\n", 1, "texconv: missing.png: no such file"},
      {"in.png\tfirst.dds\nin.png\n", 2, "texconv: bad.list: line 2 is not a conversion"},
      {"in.png\tfirst.dds\tnever.dds\n", 2, "usage: texconv"},
  };
  for (const Case& c : cases) {
    dir.WriteFile("bad.list", c.list);
    output = Texconv(dir, "--list bad.list", &code);
    EXPECT_EQ(code, c.code) << c.list << "\n" << output;
    EXPECT_EQ(output.rfind(c.message, 0), 0u) << c.list << "\n" << output;
    EXPECT_FALSE(dir.Exists("never.dds")) << c.list;
  }
  EXPECT_TRUE(dir.Exists("first.dds")) << "the lines before the failure are converted";
  output = Texconv(dir, "--list none.list", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output, "texconv: none.list: cannot be read\n");
  output = Texconv(dir, "--list pictures.list more.list", &code);
  EXPECT_EQ(code, 2) << output;
}

TEST(TexconvTest, DdsFilesOfOtherProgramsConvertWithTheirPixels) {
  fixtures::TempDirectory dir;
  const std::vector<uint8_t> rgba = BlockPicture(24, 16);
  ASSERT_TRUE(WritePng(dir.File("in.png"), 24, 16, rgba));
  // ImageMagick writes uncompressed 32-bit files; nvcompress writes DXT3 (its -bc2).
  int code = -1;
  fixtures::ToolRun im = fixtures::RunInDirectory(
      dir, "/usr/bin/convert in.png -define dds:compression=none -define dds:mipmaps=0 im.dds 2>&1");
  ASSERT_EQ(im.code, 0) << im.output;
  fixtures::ToolRun nv = fixtures::RunInDirectory(dir, "nvcompress -bc2 -nomips in.png nv.dds 2>&1");
  ASSERT_EQ(nv.code, 0) << nv.output;
  // Byte 84 holds the header's four-character code. The check makes sure that the file has DXT3
  // blocks before the results are compared.
  ASSERT_EQ(dir.ReadFile("nv.dds").substr(84, 4), "DXT3");
  // What the other program itself reads back from its file.
  fixtures::ToolRun ref = fixtures::RunInDirectory(dir, "/usr/bin/convert nv.dds PNG32:nvref.png 2>&1");
  ASSERT_EQ(ref.code, 0) << ref.output;
  std::string output = Texconv(dir, "im.dds im.png", &code);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(ReadPng(dir.File("im.png")).rgba, rgba);
  output = Texconv(dir, "nv.dds nv.png", &code);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(ReadPng(dir.File("nv.png")).rgba, ReadPng(dir.File("nvref.png")).rgba);
  EXPECT_EQ(ReadPng(dir.File("nv.png")).rgba, rgba);
}

TEST(TexconvTest, DamagedTexturesFailCleanly) {
  fixtures::TempDirectory dir;
  fixtures::PackedTextureLayout layout;
  layout.width = layout.height = 16;
  // The tile's data is a single 9-bit code, 258, while header and band are well formed, so the
  // input gets as far as decompression and fails there.
  layout.bands.push_back({16, {{{16, fixtures::PackCodes({{258, 9}})}}}});
  dir.WriteFile("unmade.dds", fixtures::WritePackedTexture(layout));
  std::string cut = fixtures::WritePackedTexture(layout);
  dir.WriteFile("cut.dds", cut.substr(0, 40));
  // 8 x 8 needs 64 pixels and the file has 60.
  dir.WriteFile("short.dds", fixtures::WriteDds16(8, 8, true, std::vector<uint16_t>(60, 1)));
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"unmade.dds out.png", "texconv: unmade.dds: Chyba dekomprese"},
      {"cut.dds out.png", "texconv: cut.dds: not a texture that can be loaded"},
      {"short.dds out.png", "texconv: short.dds: not a texture that can be loaded"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string output = Texconv(dir, c.arguments, &code);
    EXPECT_EQ(code, 1) << c.arguments << "\n" << output;
    EXPECT_EQ(output.rfind(c.message, 0), 0u) << c.arguments << "\n" << output;
  }
  EXPECT_FALSE(dir.Exists("out.png"));
}

// A pixel font of three glyphs (one composed) drawn into a surface font's page and a texture
// font's page, both read back by the game's font loaders with the cell the tool was given.
class TexconvFontTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    gDisplay.CreateStagingSurfaces();
    SetTransparentColor();
    // The box is 3 x 6. The four rows of A fill its lower part, rows 2 to 5, which leaves the top
    // two for the acute mark. The composed capital is U+00C1 and the last glyph U+2603, the
    // snowman, both written as UTF-8 bytes.
    dir.WriteFile("font.txt", "# a test font\nsize 3 6\nglyph A\n.#.\n#.#\n###\n#.#\n"
                              "glyph space\n...\nmark acute\n..#\n.#.\ncompose \xC3\x81 A acute 0\n"
                              "glyph \xE2\x98\x83\n###\n");
  }
  void TearDown() override {
    // The font goes before the display that its page was made with.
    font.Free();
    DisplayTest::TearDown();
  }
  int Run(const std::string& arguments) {
    int code = 0;
    output = Texconv(dir, "font font.txt " + arguments, &code);
    return code;
  }
  cFont font;
  std::string output;
};

TEST_F(TexconvFontTest, APixelFontBecomesPagesTheFontLoadersRead) {
  ASSERT_EQ(Run("page.bmp page.txt --cell 8x14 --scale 2"), 0) << output;
  // The snowman has no place in the code page: left out. A" "then the composed capital, in order.
  EXPECT_EQ(dir.ReadFile("page.txt"), "A \xC1");
  ASSERT_EQ(font.Load("page.bmp", "page.txt"), 0);
  EXPECT_EQ(font.advance, 8);
  EXPECT_EQ(font.cellHeight, 14);
  platform::DdRect a{}, acute{}, none{};
  ASSERT_TRUE(font.GetGlyphRect('A', &a));
  ASSERT_TRUE(font.GetGlyphRect(0xC1, &acute));
  EXPECT_FALSE(font.GetGlyphRect('B', &none));
  // Cells start one pixel in and stand one pixel apart, so 8 pixels of cell make a step of 9; the
  // accented capital is third in page.txt, two steps on at 19.
  EXPECT_EQ(a.left, 1);
  EXPECT_EQ(acute.left, 1 + 2 * 9);
  // The box is 6 x 12 in an 8 x 14 cell: one pixel in; the glyph starts at its row 2 (pixel 5
  // of the cell), the accent at row 0 (pixel 1). Black ink, magenta elsewhere.
  platform::SurfaceLock lock;
  // GetPixel reads through the lock, so the reads stand before Unlock. Only EXPECT checks are used
  // between, since an ASSERT would return with the page still locked.
  ASSERT_EQ(font.glyphPage.Lock(&lock, nullptr), platform::DD_OK);
  // The 2 is box column 1 and the 4 is box row 2, each times the scale: the ink at the top of A.
  // Column 0 of that row is blank and has the key colour.
  const uint32_t black = GetPixel(lock, a.left + 1 + 2, a.top + 1 + 4);
  const uint32_t key = GetPixel(lock, a.left + 1, a.top + 1 + 4);
  EXPECT_EQ(key, gTransparentColor);
  EXPECT_EQ(black, rGBToColor(gDisplay.BackBuffer.pixelFormat, 0, 0, 0, 255));
  EXPECT_EQ(GetPixel(lock, acute.left + 1 + 4, acute.top + 1), black) << "the acute's top pixel";
  EXPECT_EQ(GetPixel(lock, a.left + 1 + 4, a.top + 1), key) << "no accent over the plain capital";
  font.glyphPage.Unlock();

  ASSERT_EQ(Run("page.dds page2.txt --cell 7x13 --color 80FF00"), 0) << output;
  ASSERT_EQ(font.LoadDDS("page.dds", "page2.txt", 7, 13), 0);
  ASSERT_TRUE(font.GetGlyphRect('A', &a));
  EXPECT_EQ(a.right - a.left, 7);
  // The tool reads its own page back: the ink in the colour, opaque; elsewhere clear.
  ASSERT_EQ(Run("page.dds page2.txt --cell 7x13 --color 80FF00"), 0);
  int code = 0;
  Texconv(dir, "page.dds page.png", &code);
  ASSERT_EQ(code, 0);
  const Image png = ReadPng(dir.Path() + "/page.png");
  // Three cells of 7 and a pixel after each, with one pixel before the first: 1 + 3 * 8 is 25.
  ASSERT_EQ(png.width, 2u * 8 + 1 + 8);
  // Packs a pixel as alpha, red, green, blue. The ink was asked as 80FF00 and is expected as
  // 88FF00, since four bits keep the 8 of 80 and widen it by 17.
  const auto at = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &png.rgba[(y * png.width + x) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  };
  // The 3 x 6 box sits at (2, 3) of the 7 x 13 cell; A's top ink is box pixel (1, 2).
  EXPECT_EQ(at(1 + 2 + 1, 1 + 3 + 2), 0xFF88FF00u);
  EXPECT_EQ(at(1 + 2, 1 + 3 + 2), 0u);
}

TEST_F(TexconvFontTest, AFaultyFontNamesItsLine) {
  // A glyph with bad rows is named by the line of its heading, 2, not by the row; a second glyph
  // by the line where it comes again, 4.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"glyph A\n#\n", "font.txt:1: the font's first line is \"size W H\""},
      {"size 3 6\nglyph A\n##\n", "font.txt:2: a glyph has 1 to 4 rows of 3 pixels"},
      {"size 3 6\nglyph A\n###\nglyph A\n###\n", "font.txt:4: a second glyph for A"},
      {"size 3 6\ncompose B A acute 0\n", "font.txt:2: no glyph A defined before"},
      {"size 3 6\nsparkle\n", "font.txt:2: \"sparkle\" is none of size, glyph, mark, compose"},
  };
  for (const auto& c : cases) {
    dir.WriteFile("font.txt", c.text);
    EXPECT_EQ(Run("page.bmp page.txt --cell 8x14"), 1) << c.text;
    EXPECT_EQ(output, std::string("texconv: ") + c.message + "\n");
    EXPECT_FALSE(dir.Exists("page.bmp"));
  }
  // A font that is in order, so the next three runs fail for their arguments: 1 for an output or
  // colour that does not suit, 2 for a command without its cell.
  dir.WriteFile("font.txt", "size 3 6\nglyph A\n###\n");
  EXPECT_EQ(Run("page.bmp page.txt --cell 8x14 --color 00FF00"), 1) << "a surface font is black";
  EXPECT_EQ(Run("page.png page.txt --cell 8x14"), 1);
  EXPECT_EQ(Run("page.bmp page.txt"), 2) << "the cell is asked";
}

} // namespace

}  // namespace texconv_tests

// mokmap end to end: the facts of a map line by line, a picture of one view and of a map that
// takes many, and clean failures without a picture for damaged maps and bad options.
#include "SGO/mapfile.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

namespace {

using fixtures::MapFileWriter;
using fixtures::RecordBytes;

const std::string kMokmap = MOKMAP_PATH;

fixtures::ToolRun Mokmap(const fixtures::TempDirectory& dir, const std::string& arguments) {
  return fixtures::RunInDirectoryApart(dir, "'" + kMokmap + "' " + arguments);
}

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return image;
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    image.rgb.clear();
  return image;
}

RecordBytes Player(const std::string& name, uint32_t race, uint8_t computer) {
  return RecordBytes().U8(1).Name(name).U32(race).U8(computer).U32(0).U32(1000).U32(0).U32(0).U32(0);
}

// A map of grass (terrain type 6) with two players, a town, things, walls and deposits.
MapFileWriter GrassMap(int32_t width, int32_t height) {
  MapFileWriter w;
  w.SetSize(width, height);
  const uint16_t grass = mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(6), 0, 0, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      w.SetCell(x, y, grass);
  w.SetView(7, 9);
  return w;
}

// The content the world needs to start, and grass textures of one colour in all four variants.
void WriteContent(const fixtures::TempDirectory& dir, uint16_t colour) {
  dir.WriteFile("DATA/teren.dat", std::string(65536, '\0'));
  // Large textures are drawn in tiles of 256 x 256 pixels, which wrap over the map.
  const std::string dds = fixtures::WriteDds16(256, 256, false, std::vector<uint16_t>(256 * 256, colour));
  for (int k = 1; k <= 4; ++k)
    dir.WriteFile("PICTURES/terains/Trava_ex_" + std::to_string(k) + ".dds", dds);
}

TEST(MokmapTest, InfoTellsTheFactsOfTheMapLineByLine) {
  fixtures::TempDirectory dir;
  MapFileWriter w = GrassMap(20, 30);
  w.AddRecord(MapFileWriter::kPlayers, Player("Karel", 2, 0));
  w.AddRecord(MapFileWriter::kPlayers, RecordBytes().U8(0).Name("unused"));
  w.AddRecord(MapFileWriter::kPlayers, Player("Stroj", 3, 1));
  w.AddRecord(MapFileWriter::kTowns, RecordBytes().U8(1).Name("Mesto").U32(2).U32(1));
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(300).U32(1).I32(4).I32(4));
  w.AddRecord(MapFileWriter::kSoldiers, RecordBytes().U8(1).U32(3).U32(1));
  w.AddRecord(MapFileWriter::kSoldiers, RecordBytes().U8(1).U32(3).U32(3));
  const uint16_t ground = mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(6), 0, 0, 0);
  const uint16_t thing = mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing);
  w.SetCell(3, 3, ground, thing, 50);
  w.SetCell(4, 5, ground, thing, 232);
  w.SetCell(6, 5, ground, thing, 233);
  w.SetCell(8, 8, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding), 1);
  for (int x = 10; x < 13; ++x)
    w.SetCell(x, 12, ground, mapfile::MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing), 2);
  w.SetCell(13, 12, ground, mapfile::MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing), 0);
  dir.MakeDirectory("maps");
  w.Write("maps/one.map", "maps/one.sav");
  const std::string checksum = std::to_string(mapfile::ComputeMapFileChecksum("maps/one"));

  const std::string expected = "size: 20 x 30\n"
                               "view centre: 7, 9\n"
                               "player 1: Karel, race 2, computer 0\n"
                               "player 3: Stroj, race 3, computer 1\n"
                               "towns: 1\n"
                               "buildings: 1\n"
                               "soldiers: 2\n"
                               "things: 3\n"
                               "wall cells: 3\n"
                               "deposits: 2\n"
                               "checksum: " +
                               checksum + "\n";
  for (const char* name : {"maps/one.map", "maps/one", "./maps/../maps/one.map"}) {
    const fixtures::ToolRun run = Mokmap(dir, std::string("info ") + name);
    EXPECT_EQ(run.code, 0) << name << run.errors;
    EXPECT_EQ(run.output, expected) << name;
  }
  EXPECT_NE(checksum, "0");
  EXPECT_NE(checksum, "-1");
}

TEST(MokmapTest, ARenderOfOneViewShowsTheLitGroundInsideTheMapAndBlackAround) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0); // green
  GrassMap(16, 40).Write("small.map", "small.sav");
  const fixtures::ToolRun run = Mokmap(dir, "render small.map out.png");
  ASSERT_EQ(run.code, 0) << run.errors;
  const Image image = ReadPng(dir.Path() + "/out.png");
  ASSERT_EQ(image.width, 1024u) << "one view: the face of the screen";
  ASSERT_EQ(image.height, 768u);

  // The clamp of the view holds a map smaller than the view at its right and bottom edges: the
  // map's first cell lies 20 columns right and 56 rows down, the rest of the face is black.
  // Every drawn pixel is the green of the textures in the map's light (the vertex colours
  // interpolate within a step or two).
  const uint32_t green = image.At(1000, 700);
  EXPECT_EQ(green & 0xFF00FFu, 0u);
  EXPECT_GT(green >> 8, 64u);
  int drawn = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t c = image.At(x, y);
      if (c == 0)
        continue;
      ++drawn;
      ASSERT_EQ(c & 0xFF00FFu, 0u) << x << ", " << y;
      ASSERT_NEAR(static_cast<int>(c >> 8), static_cast<int>(green >> 8), 3) << x << ", " << y;
      ASSERT_GE(x, 20u * 32 - 32) << y;
      ASSERT_GE(y, 56u * 9) << x;
    }
  // What shows of the 16 x 40 cells: the columns up to the face's right edge and the rows up to
  // its bottom, about (1024 - 640) x (768 - 560) pixels.
  EXPECT_NEAR(drawn, (1024 - 640) * (768 - 560), (1024 - 640) * (768 - 560) / 8);
}

TEST(MokmapTest, ARenderOfALargeMapPastesViewAfterViewWithoutAGap) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0xF800); // red
  GrassMap(100, 260).Write("large.map", "large.sav");
  const fixtures::ToolRun run = Mokmap(dir, "render large.map large.png --zoom 12");
  ASSERT_EQ(run.code, 0) << run.errors;
  const Image image = ReadPng(dir.Path() + "/large.png");
  ASSERT_GT(image.width, 1024u);
  ASSERT_GT(image.height, 768u);
  // The middle of the picture (far from the map's edges and its margins) is all ground.
  const uint32_t red = image.At(image.width / 2, image.height / 2);
  EXPECT_EQ(red & 0xFFFFu, 0u);
  EXPECT_GT(red >> 16, 64u);
  for (uint32_t y = image.height / 4; y < image.height * 3 / 4; ++y)
    for (uint32_t x = image.width / 4; x < image.width * 3 / 4; ++x) {
      ASSERT_EQ(image.At(x, y) & 0xFFFFu, 0u) << x << ", " << y;
      ASSERT_NEAR(static_cast<int>(image.At(x, y) >> 16), static_cast<int>(red >> 16), 3) << x << ", " << y;
    }
  // At tile height 12 (W 24, P 6.75) a face of 1024 x 768 holds 44 columns and 129 rows. The
  // clamp lets the first column run from 2 to 100 - 44 - 2 = 54, so the picture is 52 columns
  // wider than the face. The first row runs from 8, with the origin 53 pixels lower at the top,
  // to 136, the last row the clamp allows: the faces lie from 37 to 17 x 54 + 36 pixels down.
  EXPECT_EQ(image.width, 52u * 24 + 1024);
  EXPECT_EQ(image.height, 17u * 54 + 36 - 37 + 768);
}

TEST(MokmapTest, DamagedMapsAndBadOptionsFailWithoutAPicture) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x001F);
  GrassMap(16, 40).Write("good.map", "good.sav");
  MapFileWriter oldVersion = GrassMap(16, 40);
  oldVersion.SetTerrainVersion(1.01);
  oldVersion.Write("old.map", "old.sav");
  dir.WriteFile("short.map", GrassMap(16, 40).TerrainFile().substr(0, 100));
  dir.WriteFile("short.sav", GrassMap(16, 40).ObjectFile());
  dir.WriteFile("nosav.map", GrassMap(16, 40).TerrainFile());
  dir.WriteFile("badsav.map", GrassMap(16, 40).TerrainFile());
  dir.WriteFile("badsav.sav", "not an object file");
  fixtures::TempDirectory elsewhere;
  GrassMap(16, 40).Write("away.map", "away.sav");

  struct Case {
    std::string arguments, inError;
  };
  for (const Case& c : {
           Case{"render old.map out.png", "old.map"},
           Case{"render short.map out.png", "short.map"},
           Case{"render nosav.map out.png", "nosav.map"},
           Case{"render badsav out.png", "badsav"},
           Case{"render good.map out.png --zoom 13", "--zoom 13"},
           Case{"render good.map out.png --zoom x", "--zoom x"},
           Case{"render good.map out.png --zoom", "--zoom"},
           Case{"render good.map out.png --colour", "--colour"},
           Case{"render '" + elsewhere.Path() + "/away.map' out.png", "outside the game folder"},
           Case{"info short.map", "short.map"},
           Case{"info badsav.map", "badsav"},
       }) {
    const fixtures::ToolRun run = Mokmap(dir, c.arguments);
    EXPECT_EQ(run.code, 1) << c.arguments;
    EXPECT_EQ(run.errors.rfind("mokmap: ", 0), 0u) << c.arguments << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.inError), std::string::npos) << c.arguments << ": " << run.errors;
    EXPECT_FALSE(dir.Exists("out.png")) << c.arguments;
  }
  const fixtures::ToolRun usage = Mokmap(dir, "render good.map");
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.errors.find("usage: mokmap"), std::string::npos);
}

} // namespace

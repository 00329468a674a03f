// mokmap end to end: the facts of a map line by line, a picture of one view and of a map that
// takes many, the things, walls, buildings and soldiers the world's frame draws over the
// terrain, and clean failures without a picture for damaged maps and bad options.
#include "SGO/mapfile.h"
#include "fixtures/buildpaths.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/objecttable.h"
#include "fixtures/ruletables.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace mokmap_tests {
namespace {

using fixtures::MapFileWriter;
using fixtures::RecordBytes;

const std::string kMokmap = buildpaths::kMokmap;

// mokmap run in the folder; with a temporary folder given, that is its TMPDIR.
fixtures::ToolRun Mokmap(const fixtures::TempDirectory& dir, const std::string& arguments,
                         const std::string& temporary = "") {
  const std::string environment = temporary.empty() ? "" : "TMPDIR='" + temporary + "' ";
  return fixtures::RunInDirectoryApart(dir, environment + "'" + kMokmap + "' " + arguments);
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

// The content of a thing and a wall as the game finds it: a tree (object 50, one cell, a 24 x 40
// picture of opaque blue standing on its cell's point) in the object table, and the first wall
// texture of opaque red.
void WriteThingAndWallContent(const fixtures::TempDirectory& dir) {
  fixtures::ObjectTable objects;
  objects.Row({{"Id", "50"},
               {"FileName", "strom.dds"},
               {"Width", "24"},
               {"Height", "40"},
               {"Relat_X", "12"},
               {"Relat_Y", "36"},
               {"Anim_Count", "1"},
               {"Size_LT", "1"},
               {"Size_RT", "1"},
               {"TYP_TREE", "T"},
               {"tree_kacet", "T"}});
  objects.Write();
  dir.WriteFile("PICTURES/strom.dds", fixtures::WriteDds16(24, 40, true, std::vector<uint16_t>(24 * 40, 0xF00F)));
  dir.WriteFile("PICTURES/wall/wall01.dds",
                fixtures::WriteDds16(128, 128, true, std::vector<uint16_t>(128 * 128, 0xFF00)));
}

// The box {left, top, right, bottom} (right and bottom exclusive) of the pixels that pass.
template <class Test> std::vector<uint32_t> BoxOf(const Image& image, Test test) {
  uint32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (test(x, y)) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  return right == 0 ? std::vector<uint32_t>{0, 0, 0, 0} : std::vector<uint32_t>{left, top, right, bottom};
}

TEST(MokmapTest, ARenderDrawsTheMapsThingsAndWallsOverTheTerrainThroughTheWorldsFrame) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0); // green ground
  WriteThingAndWallContent(dir);
  GrassMap(16, 40).Write("bare.map", "bare.sav");
  MapFileWriter built = GrassMap(16, 40);
  const uint16_t ground = mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(6), 0, 0, 0);
  built.SetCell(8, 20, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 50);
  for (int x = 3; x <= 6; ++x)
    built.SetCell(x, 10, ground, mapfile::MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing), 1);
  built.Write("built.map", "built.sav");

  for (const char* name : {"bare", "built"}) {
    const fixtures::ToolRun run = Mokmap(dir, std::string("render ") + name + ".map " + name + ".png");
    ASSERT_EQ(run.code, 0) << name << ": " << run.errors;
  }
  const Image bare = ReadPng(dir.Path() + "/bare.png");
  const Image image = ReadPng(dir.Path() + "/built.png");
  ASSERT_EQ(bare.width, 1024u);
  ASSERT_EQ(image.width, bare.width);
  ASSERT_EQ(image.height, bare.height);

  // The bare map is ground alone. With the tree and the wall, the pictures differ only where
  // they stand: the tree in the blue of its picture, the wall in the red of its texture, each
  // lit by the map's light (the frame draws at noon: no night tint).
  EXPECT_EQ(BoxOf(bare, [&](uint32_t x, uint32_t y) { return (bare.At(x, y) & 0xFF00FFu) != 0; }),
            (std::vector<uint32_t>{0, 0, 0, 0}));
  const auto blue = [&](uint32_t x, uint32_t y) {
    const uint32_t c = image.At(x, y);
    return (c & 0xFF) > 64 && (c >> 8 & 0xFF) < 32 && (c >> 16) < 32;
  };
  const auto red = [&](uint32_t x, uint32_t y) {
    const uint32_t c = image.At(x, y);
    return (c >> 16) > 64 && (c >> 8 & 0xFF) < 32 && (c & 0xFF) < 32;
  };
  const std::vector<uint32_t> tree = BoxOf(image, blue);
  const std::vector<uint32_t> wall = BoxOf(image, red);
  const std::vector<uint32_t> changed =
      BoxOf(image, [&](uint32_t x, uint32_t y) { return image.At(x, y) != bare.At(x, y); });
  // The first cell's centre lies 20 columns of 32 pixels right (the first test): the tree's
  // picture stands with its point (12, 36) on the centre of column 8, 5 columns right of the
  // wall's first cell, and the wall covers its four cells from the first one's left corner to
  // the last one's right corner. Its foot is the cells' bottom corner, half a tile (8) below
  // their centres, which lie ten rows of 9 pixels above the tree's.
  ASSERT_NE(tree[2], 0u) << "the tree is drawn";
  ASSERT_NE(wall[2], 0u) << "the wall is drawn";
  EXPECT_EQ(wall[0], 20u * 32 + 3 * 32 - 16);
  EXPECT_EQ(wall[2] - wall[0], 4u * 32);
  EXPECT_EQ(tree[0] + 12, wall[0] + 16 + 5 * 32);
  EXPECT_NEAR(static_cast<int>(tree[2] - tree[0]), 24, 1);
  EXPECT_NEAR(static_cast<int>(tree[3] - tree[1]), 40, 1);
  EXPECT_EQ(tree[1] + 36 - wall[3], 10u * 9 - 8);
  EXPECT_GT(wall[3] - wall[1], 32u) << "the wall rises above its cells";
  // Nothing else changed: the changed pixels lie within the two boxes.
  EXPECT_EQ(changed, (std::vector<uint32_t>{std::min(tree[0], wall[0]), std::min(tree[1], wall[1]),
                                            std::max(tree[2], wall[2]), std::max(tree[3], wall[3])}));
  int treePixels = 0;
  for (uint32_t y = tree[1]; y < tree[3]; ++y)
    for (uint32_t x = tree[0]; x < tree[2]; ++x)
      treePixels += blue(x, y);
  EXPECT_GE(treePixels, 23 * 39) << "the opaque picture fills its box";
}

// The content of a building and a soldier as the game finds it, beside the tree: the game rules
// with a race, a building type (12, picture 400) and a person type (3, standing pictures 500 to
// 507), and both pictures of the tree's size and anchor, the building in opaque yellow and the
// soldier in opaque cyan.
// With a hero, person type 3 is the body of hero 1, whose name has a text in the game's language
// file.
void WriteBuildingAndSoldierContent(const fixtures::TempDirectory& dir, bool hero = false) {
  fixtures::ObjectTable objects;
  const auto tree = [](const std::string& id, const std::string& file) {
    return std::map<std::string, std::string>{{"Id", id},          {"FileName", file}, {"Width", "24"},
                                              {"Height", "40"},    {"Relat_X", "12"},  {"Relat_Y", "36"},
                                              {"Anim_Count", "1"}, {"Size_LT", "1"},   {"Size_RT", "1"}};
  };
  auto strom = tree("50", "strom.dds");
  strom["TYP_TREE"] = strom["tree_kacet"] = "T";
  objects.Row(strom);
  objects.Row(tree(std::to_string(mapfile::kMoneyDeposit), "strom.dds"));
  auto hall = tree("400", "sin.dds");
  hall["TYP_BUILD"] = "T";
  objects.Row(hall);
  for (int facing = 0; facing < 8; ++facing) {
    auto standing = tree(std::to_string(500 + facing), "pesak.dds");
    standing["TYP_UNIT"] = "T";
    objects.Row(standing);
  }
  objects.Write();
  dir.WriteFile("PICTURES/strom.dds", fixtures::WriteDds16(24, 40, true, std::vector<uint16_t>(24 * 40, 0xF00F)));
  dir.WriteFile("PICTURES/sin.dds",
                fixtures::WriteDds16(24, 40, true, std::vector<uint16_t>(24 * 40, 0xFFF0)));
  dir.WriteFile("PICTURES/pesak.dds",
                fixtures::WriteDds16(24, 40, true, std::vector<uint16_t>(24 * 40, 0xF0FF)));

  fixtures::RuleTableSet rules;
  rules.races.AddRow({{"Id", "1"}, {"Name", "Lide"}});
  rules.buildings.AddRow(
      {{"Id", "12"}, {"Id_Race", "1"}, {"ID_OBJECT", "400"}, {"Zivotu", "100"}, {"Dohled", "3"}});
  rules.persons.AddRow(
      {{"Id", "3"}, {"Id_Race", "1"}, {"Zivotu", "40"}, {"Dohled", "3"}, {"Id_obj_pos", "500"}});
  if (hero) {
    rules.heroes.AddRow({{"Id", "1"}, {"Id_Race", "1"}, {"Id_Persone", "3"}, {"Name", "HPesak"}});
    dir.WriteFile("DATA/!cesky.txt", "lHPesak=Jan Pesak\n");
  }
  rules.Write();
}

TEST(MokmapTest, ARenderMakesTheMapsBuildingsAndSoldiersAndDrawsThemWhereTheWorldPassDrawsAThing) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0); // green ground
  WriteBuildingAndSoldierContent(dir);
  const uint16_t ground = mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(6), 0, 0, 0);
  // Trees at the two cells, as the pass draws things; and a map with a player, a town of his, a
  // finished building of type 12 at the first cell and his soldier of type 3 at the second.
  MapFileWriter trees = GrassMap(16, 40);
  trees.SetCell(4, 18, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 50);
  trees.SetCell(9, 22, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 50);
  trees.Write("trees.map", "trees.sav");
  MapFileWriter units = GrassMap(16, 40);
  units.AddRecord(MapFileWriter::kPlayers, Player("Karel", 1, 0));
  units.AddRecord(MapFileWriter::kTowns, RecordBytes().U8(1).Name("Ves").U32(1).U32(1));
  units.AddRecord(MapFileWriter::kBuildings,
                  RecordBytes().U8(1).U32(12).U32(400).U32(1).I32(4).I32(18).U8(100));
  units.AddRecord(
      MapFileWriter::kSoldiers,
      RecordBytes().U8(1).U32(3).U32(1).U32(0).I32(9).I32(22).Name("").I32(-1).I32(-1).I32(-1).U32(0));
  units.SetCell(4, 18, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding), 1);
  units.SetCell(9, 22, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kSoldier), 1);
  units.Write("units.map", "units.sav");
  GrassMap(16, 40).Write("bare.map", "bare.sav");

  for (const char* name : {"bare", "trees", "units"}) {
    const fixtures::ToolRun run = Mokmap(dir, std::string("render ") + name + ".map " + name + ".png");
    ASSERT_EQ(run.code, 0) << name << ": " << run.errors;
  }
  const Image bare = ReadPng(dir.Path() + "/bare.png");
  const Image treeImage = ReadPng(dir.Path() + "/trees.png");
  const Image image = ReadPng(dir.Path() + "/units.png");
  ASSERT_EQ(bare.width, 1024u);
  ASSERT_EQ(treeImage.width, bare.width);
  ASSERT_EQ(image.width, bare.width);
  ASSERT_EQ(image.height, bare.height);

  const auto blue = [&](uint32_t x, uint32_t y) {
    const uint32_t c = treeImage.At(x, y);
    return (c & 0xFF) > 64 && (c >> 8 & 0xFF) < 32 && (c >> 16) < 32;
  };
  const auto yellow = [&](uint32_t x, uint32_t y) {
    const uint32_t c = image.At(x, y);
    return (c >> 16) > 64 && (c >> 8 & 0xFF) > 64 && (c & 0xFF) < 32;
  };
  const auto cyan = [&](uint32_t x, uint32_t y) {
    const uint32_t c = image.At(x, y);
    return (c >> 16) < 32 && (c >> 8 & 0xFF) > 64 && (c & 0xFF) > 64;
  };
  // The two trees, left and right of column 7 (the map's first column lies 20 columns of 32
  // pixels right).
  const uint32_t column7 = (20 + 7) * 32;
  const std::vector<uint32_t> firstTree =
      BoxOf(treeImage, [&](uint32_t x, uint32_t y) { return x < column7 && blue(x, y); });
  const std::vector<uint32_t> secondTree =
      BoxOf(treeImage, [&](uint32_t x, uint32_t y) { return x >= column7 && blue(x, y); });
  ASSERT_NE(firstTree[2], 0u) << "the first tree is drawn";
  ASSERT_NE(secondTree[2], 0u) << "the second tree is drawn";
  ASSERT_NE(firstTree, secondTree);

  // The building and the soldier stand as the trees did: the same pictures' places, every pixel
  // of their boxes in their colour, and nothing else differs from the bare ground.
  const std::vector<uint32_t> building = BoxOf(image, yellow);
  const std::vector<uint32_t> soldier = BoxOf(image, cyan);
  ASSERT_NE(building[2], 0u) << "the building is drawn";
  ASSERT_NE(soldier[2], 0u) << "the soldier is drawn";
  EXPECT_EQ(building, firstTree);
  EXPECT_EQ(soldier, secondTree);
  for (const auto& [box, test] : {std::pair{building, std::function<bool(uint32_t, uint32_t)>(yellow)},
                                  std::pair{soldier, std::function<bool(uint32_t, uint32_t)>(cyan)}}) {
    int inside = 0;
    for (uint32_t y = box[1]; y < box[3]; ++y)
      for (uint32_t x = box[0]; x < box[2]; ++x)
        inside += test(x, y);
    EXPECT_GE(inside, 23 * 39) << "the opaque picture fills its box";
  }
  const auto outside = [&](const std::vector<uint32_t>& box, uint32_t x, uint32_t y) {
    return x < box[0] || x >= box[2] || y < box[1] || y >= box[3];
  };
  int changedElsewhere = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      changedElsewhere +=
          image.At(x, y) != bare.At(x, y) && outside(building, x, y) && outside(soldier, x, y);
  EXPECT_EQ(changedElsewhere, 0);
}

// A description as mokmap build takes it: two players, a town with its hall, a soldier, a tree and
// a deposit, on grass with a row of water.
std::string Description() {
  std::string text = "# a test map\nsize 16 40\nview 8 20\nlegend g 6   # grass\n"
                     "player Karel 1 human 1500\nplayer lJih 1 computer 700\n"
                     "town Ves 1 1\nbuilding 12 1 4 18 hall\nsoldier 3 2 9 22\n"
                     "thing 50 12 30\nthing 232 6 10 1500\nterrain\n";
  for (int y = 0; y < 40; ++y)
    text += (y == 25 ? std::string(8, '~') + std::string(8, '=') : std::string(16, 'g')) + "\n";
  return text;
}

TEST(MokmapTest, ABuiltMapHoldsItsDescriptionAndItsNavigationFileAndBuildsToTheSameBytesAgain) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0);
  WriteBuildingAndSoldierContent(dir);
  // Walls of both sets of pieces, after the terrain.
  dir.WriteFile("desc/one.txt", Description() + "wall 3 2 2\nwall 3 2 3\nwall 10 13 5\n");
  dir.WriteFile("maps/.keep", "");
  for (const char* name : {"maps/one", "maps/two"}) {
    const fixtures::ToolRun run = Mokmap(dir, std::string("build desc/one.txt ") + name);
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_NE(run.output.find("1 buildings, 1 soldiers, 2 things, 3 wall cells"), std::string::npos) << run.output;
  }
  for (const char* extension : {".map", ".sav", ".nav"}) {
    EXPECT_TRUE(dir.Exists(std::string("maps/one") + extension)) << extension;
    EXPECT_EQ(dir.ReadFile(std::string("maps/one") + extension), dir.ReadFile(std::string("maps/two") + extension))
        << extension;
  }
  EXPECT_FALSE(dir.Exists("maps/one.draft.map"));
  EXPECT_FALSE(dir.Exists("maps/one.draft.sav"));

  const fixtures::ToolRun info = Mokmap(dir, "info maps/one");
  ASSERT_EQ(info.code, 0) << info.errors;
  const std::string facts = "size: 16 x 40\nview centre: 8, 20\nplayer 1: Karel, race 1, computer 0\n"
                            "player 2: lJih, race 1, computer 1\ntowns: 1\nbuildings: 1\nsoldiers: 1\n"
                            "things: 2\nwall cells: 3\ndeposits: 1\nchecksum: ";
  EXPECT_EQ(info.output.substr(0, facts.size()), facts);

  // The saver's records: the town's hall, the soldier's owner, the players' money, the water's
  // types, the deposit's amount in the cell before it and the walls.
  const std::string objectBytes = dir.ReadFile("maps/one.sav"), terrainBytes = dir.ReadFile("maps/one.map");
  mapfile::MapObjectFile objects;
  mapfile::MapTerrainFile terrain;
  ASSERT_TRUE(objects.ReadBytes("one.sav", std::vector<uint8_t>(objectBytes.begin(), objectBytes.end())));
  ASSERT_TRUE(terrain.ReadBytes("one.map", std::vector<uint8_t>(terrainBytes.begin(), terrainBytes.end())));
  EXPECT_EQ(objects.Players()[1].Penize, 1500u);
  EXPECT_EQ(objects.Players()[2].Penize, 700u);
  EXPECT_EQ(objects.Towns()[1].hall, 1u);
  EXPECT_EQ(objects.Towns()[1].owner, 1u);
  EXPECT_EQ(objects.Towns()[1].ixUsedlost, 1u) << "a settlement unless the description says otherwise";
  EXPECT_EQ(objects.Soldier(1).owner, 2u);
  EXPECT_EQ(objects.Building(1).x, 4);
  EXPECT_EQ(mapfile::TerrainTypeOfCode(terrain.Cell(3, 25).TerrainCode()), 13);
  EXPECT_EQ(mapfile::TerrainTypeOfCode(terrain.Cell(12, 25).TerrainCode()), 14);
  EXPECT_EQ(mapfile::TerrainTypeOfCode(terrain.Cell(3, 26).TerrainCode()), 6);
  EXPECT_EQ(terrain.Cell(5, 10).reference, 1500);
  EXPECT_EQ(terrain.Cell(6, 10).reference, mapfile::kMoneyDeposit);
  for (const auto& [x, y, texture] : {std::tuple{2, 2, 3}, std::tuple{2, 3, 3}, std::tuple{13, 5, 10}}) {
    EXPECT_EQ(terrain.Cell(x, y).Kind(), mapfile::kWall) << x << ", " << y;
    EXPECT_EQ(terrain.Cell(x, y).reference, texture) << x << ", " << y;
  }

  // The built map renders as the game loads it.
  const fixtures::ToolRun render = Mokmap(dir, "render maps/one out.png");
  EXPECT_EQ(render.code, 0) << render.errors;
}

// A hero placed by a description is saved under his name as the game shows it, which the map
// loader keeps ("l" and the stored name is no key), not under the untranslated key of his row.
TEST(MokmapTest, ABuiltMapKeepsAPlacedHerosNameFromTheLanguageFile) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0);
  WriteBuildingAndSoldierContent(dir, true);
  dir.WriteFile("desc/hero.txt", Description());
  dir.WriteFile("maps/.keep", "");
  const fixtures::ToolRun run = Mokmap(dir, "build desc/hero.txt maps/hero");
  ASSERT_EQ(run.code, 0) << run.errors;
  const std::string bytes = dir.ReadFile("maps/hero.sav");
  mapfile::MapObjectFile objects;
  ASSERT_TRUE(objects.ReadBytes("hero.sav", std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_EQ(objects.Soldier(1).name, "Jan Pesak");
}

TEST(MokmapTest, ABadDescriptionFailsOnItsLineWithoutAMap) {
  fixtures::TempDirectory dir;
  WriteContent(dir, 0x07E0);
  WriteBuildingAndSoldierContent(dir);
  const std::string good = Description();
  // The description with one line replaced (counted from 1), or with text added at its end.
  const auto replaced = [&](int line, const std::string& text) {
    std::string out;
    size_t at = 0;
    for (int n = 1; at < good.size(); ++n) {
      const size_t end = good.find('\n', at);
      out += (n == line ? text : good.substr(at, end - at)) + "\n";
      at = end + 1;
    }
    return out;
  };
  struct Case {
    std::string text, inError;
  };
  for (const Case& c : {
           Case{replaced(2, "size 8 40"), "d.txt:2: the width \"8\" is not a number from 16 to 512"},
           Case{replaced(2, "size 16"), "d.txt:2: \"size\" takes 2 values"},
           Case{replaced(3, "view 8 40"), "d.txt:3: y \"40\""},
           Case{replaced(4, "legend gg 6"), "d.txt:4: a legend names one character"},
           Case{replaced(5, "player Karel 1 robot 1500"), "d.txt:5: control \"robot\""},
           Case{replaced(7, "town Ves 1 3"), "d.txt:7: the owner \"3\" is not a number from 1 to 2"},
           Case{replaced(7, "town Ves 1 1 4"), "d.txt:7: the level \"4\" is not a number from 1 to 3"},
           Case{replaced(8, "building 12 2 4 18 hall"), "d.txt:8: the town \"2\""},
           Case{replaced(9, "soldier 3 2 4 18"), "d.txt:9: cell 4, 18 already holds line 8's anchor"},
           Case{replaced(10, "thing 50 12 30 100"), "d.txt:10: only a deposit"},
           Case{replaced(11, "thing 232 0 10 1500"), "d.txt:11: a deposit with an amount needs the cell before it"},
           Case{replaced(10, "river 1 2"), "d.txt:10: unknown statement \"river\""},
           Case{good + "wall 17 2 2\n", "d.txt:53: the wall texture \"17\" is not a number from 1 to 16"},
           Case{good + "wall 3 4 18\n", "d.txt:53: cell 4, 18 already holds line 8's anchor"},
           Case{replaced(14, "gggggggg"), "d.txt:14: terrain row 1 has 8 characters, not 16"},
           Case{replaced(14, "ggggggggggggggx"), "d.txt:14: terrain row 1 has 15 characters"},
           Case{replaced(14, "gggggggggggggggx"), "d.txt:14: the terrain character \"x\" has no legend"},
           Case{good.substr(0, good.size() - 17), "the terrain ends after 39 of 40 rows"},
           Case{good.substr(0, good.find("terrain\n")), "d.txt:11: no terrain"},
           Case{replaced(5, "player Karel 4 human 1500"), "d.txt:5: the content has no race 4"},
           Case{replaced(8, "building 13 1 4 18 hall"), "d.txt:8: the content has no building type 13"},
           Case{replaced(9, "soldier 4 2 9 22"), "d.txt:9: the content has no person type 4"},
           Case{replaced(10, "thing 51 12 30"), "d.txt:10: the content has no thing 51"},
       }) {
    dir.WriteFile("d.txt", c.text);
    const fixtures::ToolRun run = Mokmap(dir, "build d.txt out");
    EXPECT_EQ(run.code, 1) << c.inError;
    EXPECT_EQ(run.errors.rfind("mokmap: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.inError), std::string::npos) << run.errors;
    for (const char* file : {"out.map", "out.sav", "out.nav", "out.draft.map", "out.draft.sav"})
      EXPECT_FALSE(dir.Exists(file)) << c.inError << ": " << file;
  }
  const fixtures::ToolRun missing = Mokmap(dir, "build none.txt out");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.errors.find("none.txt: cannot be read"), std::string::npos) << missing.errors;
  fixtures::TempDirectory elsewhere;
  dir.WriteFile("d.txt", good);
  const fixtures::ToolRun away = Mokmap(dir, "build d.txt '" + elsewhere.Path() + "/out'");
  EXPECT_EQ(away.code, 1);
  EXPECT_NE(away.errors.find("outside the game folder"), std::string::npos) << away.errors;
  EXPECT_EQ(Mokmap(dir, "build d.txt").code, 2);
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
  // The tool's private log folder goes with it also when a fatal error of the engine ends it.
  fixtures::TempDirectory temporary;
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
    const fixtures::ToolRun run = Mokmap(dir, c.arguments, temporary.Path());
    EXPECT_EQ(run.code, 1) << c.arguments;
    EXPECT_EQ(run.errors.rfind("mokmap: ", 0), 0u) << c.arguments << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.inError), std::string::npos) << c.arguments << ": " << run.errors;
    EXPECT_FALSE(dir.Exists("out.png")) << c.arguments;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path())) << c.arguments << " left a folder in TMPDIR";
  }
  const fixtures::ToolRun usage = Mokmap(dir, "render good.map");
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.errors.find("usage: mokmap"), std::string::npos);
}

} // namespace

}  // namespace mokmap_tests

// The overlays of the world frame on the software device: aura areas, the spell cursor, the
// building and wall placement previews and the speech texts, read back as pixels or as the
// texts handed to the mark-up hook.
#include "worlddrawfixture.h"

#include "Kelmarod/upgrade.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/worldframe.h"
#include "directx/surface.h"
#include "utils/inputstate.h"

namespace {

using namespace worlddrawtest;

class WorldOverlaysTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    rt().EndScene(); // each test draws in a scene of its own
    saved[0] = gWorld.orderTexture;
    saved[1] = gWorld.rangeTexture;
    saved[2] = gWorld.spellTexture;
    gWorld.rangeTexture = WhiteTexture("range.dds", 64, 64);
    gWorld.orderTexture = WhiteTexture("order.dds", 176, 126);
    gWorld.spellTexture = WhiteTexture("spell.dds", 32, 32);
    gWorldFrameHooks = WorldFrameHooks();
    console = &map.AddPlayer(1);
    gGame.ConsolePlayer = console;
    gWorld.viewRects[0][0] = gWorld.viewRects[0][1] = 0;
    gWorld.viewRects[0][2] = kW;
    gWorld.viewRects[0][3] = kH;
  }
  void TearDown() override {
    gWorld.orderTexture = saved[0];
    gWorld.rangeTexture = saved[1];
    gWorld.spellTexture = saved[2];
    gWorldFrameHooks = WorldFrameHooks();
    gGame.ConsolePlayer = nullptr;
    gGame.Overlay.Selection.clear();
    gGame.Overlay.CommandMode = 0;
    gGame.Overlay.WallCells.clear();
    gGame.Overlay.WallStart = gGame.Overlay.WallEnd = MapCoord();
    gGame.Overlay.PlacementBuildingType = 0;
    gMouseX = gMouseY = 0;
    WorldDrawTest::TearDown();
  }

  cTexture* WhiteTexture(const std::string& name, int16_t w, int16_t h) {
    dir.WriteFile(name, fixtures::WriteDds16(w, h, true, std::vector<uint16_t>(static_cast<size_t>(w * h), kWhite)));
    cTexture* t = gDisplay.CreateTexture(name.c_str(), nullptr);
    t->packing = false;
    return t;
  }

  // A soldier of the console player with an aura of the influence row, selected.
  cUnit& AuraSoldier(int32_t slot, int32_t x, int32_t y, cVlivType& row) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, Part::Soldier, 1);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = console;
    AttachAuraDeployer(row, unit);
    gGame.Overlay.Selection.push_back(slot);
    return unit;
  }

  void Ranges() {
    ClearScreen();
    ASSERT_EQ(rt().BeginScene(), platform::D3D_OK);
    gWorld.DrawAuraRanges(false);
    rt().EndScene();
  }

  cTexture* saved[3] = {};
  cPlayer* console = nullptr;
};

TEST_F(WorldOverlaysTest, AnAuraAreaIsTintedOnceWhereAreasOverlapAndABlackOneNever) {
  cVlivType row;
  row.Dosah = 1; // one step each way: 32 pixels across the zoom's tile width
  row.Color_R = 255;
  cUnit& first = AuraSoldier(6, 2, 4, row);
  Ranges();
  float cx = 0, cy = 0;
  CellToScreen(2, 4, 0, 0, cx, cy);
  const int x = static_cast<int>(cx), y = static_cast<int>(cy);
  const int single = Pixel(x + 8, y).r;

  EXPECT_GT(single, 10);
  EXPECT_EQ(Pixel(x + 8, y).g, 0);
  EXPECT_EQ(Pixel(x + 40, y).r, 0) << "beyond one step east";

  // A second area over the first: the overlap keeps the single tint.
  AuraSoldier(7, 2, 4, row);
  Ranges();
  EXPECT_NEAR(Pixel(x + 8, y).r, single, 2);

  // Black areas are never drawn.
  row.Color_R = 0;
  Ranges();
  EXPECT_EQ(Pixel(x + 8, y).r, 0);
  (void)first;
}

TEST_F(WorldOverlaysTest, ARadiusOfZeroTakesTheSightThenFiveAndTheWestwardWalkIgnoresTheMapEdge) {
  cVlivType row;
  row.Color_G = 255;
  cUnit& unit = AuraSoldier(6, 2, 4, row);
  float cx = 0, cy = 0;
  CellToScreen(2, 4, 0, 0, cx, cy);
  const int x = static_cast<int>(cx), y = static_cast<int>(cy);
  unit.scaledSight = 1;
  Ranges();
  EXPECT_GT(Pixel(x + 20, y).g, 10);
  EXPECT_EQ(Pixel(x + 60, y).g, 0) << "the sight's one step";
  unit.scaledSight = 0;
  Ranges();
  EXPECT_GT(Pixel(x + 60, y).g, 10) << "five steps reach past the view";

  // At column 0 the walk west leaves the map and counts on: the area still reaches one step east.
  row.Dosah = 1;
  unit.cellX = 0;
  CellToScreen(0, 4, 0, 0, cx, cy);
  Ranges();
  EXPECT_GT(Pixel(static_cast<int>(cx) + 20, y).g, 10);
  EXPECT_EQ(Pixel(static_cast<int>(cx) + 40, y).g, 0);
}

TEST_F(WorldOverlaysTest, TheSpellCursorOfASpellWithoutRadiusHasRadiusOne) {
  cSpellType& spell = map.DefineSpell(4, 4);
  gGame.Overlay.SpellIndex = 4;
  gWorld.mouseCellX = 2;
  gWorld.mouseCellY = 4;
  gMouseX = 80;
  gMouseY = 48;
  for (int32_t r : {0, 2}) {
    SCOPED_TRACE(r);
    spell.V_S_CIRCLE = r;
    ClearScreen();
    rt().BeginScene();
    gWorld.DrawSpellCursor();
    rt().EndScene();
    EXPECT_GT(Pixel(80 + 28, 48).r, 245);
    EXPECT_EQ(Pixel(80 + 40, 48).r > 245, r == 2) << "radius 1: one tile each way";
  }
}

TEST_F(WorldOverlaysTest, CellVerdictsHaveTheirColoursAndBlockedCellsClearTheVerdict) {
  gGame.Overlay.CommandMode = 3;
  map.DefineBuildingType(7, nullptr);
  map.Define(620, 1, false).Building = true; // a thing that makes way for a building
  struct Case {
    const char* what;
    void (*setUp)(TestMap& m, cPlayer* console);
    Rgb colour; // at alpha 75 over black
    bool blocks;
  };
  const Case cases[] = {
      {"free", [](TestMap&, cPlayer*) {}, {0, 75, 0}, false},
      {"a thing to clear", [](TestMap& m, cPlayer*) { m.Cell(3, 11).contents.thing = 620; }, {75, 75, 0}, false},
      {"not uncovered", [](TestMap& m, cPlayer*) { m.Cell(3, 11).explored = 0; }, {75, 0, 0}, true},
      {"an own soldier",
       [](TestMap& m, cPlayer* owner) { m.PlaceUnit(40, 3, 11, nullptr, Part::Soldier).soldier->OwnerPlayer = owner; },
       {75, 0, 0},
       true},
      {"under a wall", [](TestMap& m, cPlayer*) { m.Cell(3, 11).wallTexture = 1; }, {75, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map.Cell(3, 11) = MapCell();
    map.Cell(3, 11).explored = 1;
    c.setUp(map, console);
    gWorld.viewOrigin[1] = 8; // the interior starts below row 10
    ClearScreen();
    bool placeable = true;
    rt().BeginScene();
    gWorld.DrawPlacementCell(3, 11, 7, true, placeable);
    rt().EndScene();
    float sx = 0, sy = 0;
    CellToScreen(3, 11, 0, 0, sx, sy);
    const Rgb p = Pixel(static_cast<int>(sx) + 16, static_cast<int>(sy) + 4);
    EXPECT_NEAR(p.r, c.colour.r, 12);
    EXPECT_NEAR(p.g, c.colour.g, 12);
    EXPECT_NEAR(p.b, c.colour.b, 12);
    EXPECT_EQ(placeable, !c.blocks);
  }
  map.Cell(3, 11) = MapCell();
  gWorld.viewOrigin[1] = 0;
}

TEST_F(WorldOverlaysTest, ABuildingPreviewWithoutMoneyIsAllRedUntestedAndHasNoGhost) {
  sObjectDefinition& look = Sprite(500, 2, 16, 16, {kBlue}, 8, 8);
  cBuildingType& type = map.DefineBuildingType(7, &look);
  type.ObjectDefs[0] = &look;
  type.Cena = 100;
  type.View_door = 0;
  // A building of the console player's town in reach of the site makes it the town's.
  cTown& town = map.AddTown(1, 1);
  cUnit& hall = map.PlaceUnit(30, 6, 16, nullptr, Part::Building);
  hall.building->info[0].town = &town;
  hall.building->position[0] = 6;
  hall.building->position[1] = 16;
  hall.scaledSight = 10;
  map.JoinWorldList(hall);
  map.SeeWholeMap();
  gGame.Overlay.CommandMode = 3;
  gGame.Overlay.PlacementBuildingType = 7;
  gGame.Overlay.PlacementValues[0] = 1;
  gGame.Overlay.PlacementValues[1] = 1;
  gWorld.viewOrigin[1] = 8;
  gWorld.mouseCellX = 3;
  gWorld.mouseCellY = 12;
  float sx = 0, sy = 0;
  CellToScreen(3, 12, 0, 0, sx, sy);
  for (int32_t money : {0, 100}) {
    SCOPED_TRACE(money);
    console->Penize = money;
    ClearScreen();
    rt().BeginScene();
    gWorld.DrawPlacementPreview();
    rt().EndScene();
    const Rgb marker = Pixel(static_cast<int>(sx) + 4, static_cast<int>(sy) + 4);
    EXPECT_EQ(marker.r > 50, money == 0) << "red without money, green with";
    EXPECT_EQ(marker.g > 50, money != 0);
    // The ghost: the blue picture at the cell's point plus half a tile.
    EXPECT_EQ(Pixel(static_cast<int>(sx) + 16, static_cast<int>(sy) + 12).b > 100, money != 0);
  }
  gWorld.viewOrigin[1] = 0;
}

TEST_F(WorldOverlaysTest, AWallPreviewDrawsAPieceOnEverySecondCellWhileTheMoneyLasts) {
  sObjectDefinition& piece = Sprite(242, 0, 8, 8, {kBlue}, 0, 0);
  (void)piece;
  // Free open cells near a building of the console player's town.
  cTown& town = map.AddTown(1, 1);
  cUnit& hall = map.PlaceUnit(30, 9, 5, nullptr, Part::Building);
  hall.building->info[0].town = &town;
  hall.building->position[0] = 9;
  hall.building->position[1] = 5;
  hall.scaledSight = 10;
  map.JoinWorldList(hall);
  cGameOvl& ovl = gGame.Overlay;
  ovl.CommandMode = 11;
  ovl.WallBuildingType = 0;
  // Away from the map's margin, where a piece's neighbour cell would not be free; the view starts
  // two columns and rows in, so that the cells stay on the small screen.
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 2;
  ovl.WallStart = {3, 3};
  ovl.WallEnd = {3, 7};
  for (int32_t row = 3; row <= 7; ++row)
    ovl.WallCells.push_back({3, row, 0});
  console->Penize = 45; // two pieces of 20: the third would leave too little
  console->Surovina = 100;
  ClearScreen();
  rt().BeginScene();
  gWorld.DrawPlacementPreview();
  rt().EndScene();
  std::vector<bool> ghosts;
  for (const WallPlanCell& cell : ovl.WallCells) {
    float sx = 0, sy = 0;
    CellToScreen(cell.x, cell.y, 0, 0, sx, sy);
    ghosts.push_back(Pixel(static_cast<int>(sx) + 18, static_cast<int>(sy) + 10).b > 100);
  }
  EXPECT_EQ(ghosts, (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(WorldOverlaysTest, SpeechTextsTakeTheColourOfTheirSpeakersPlayer) {
  static std::vector<std::string> sTexts;
  sTexts.clear();
  gWorldFrameHooks.drawMarkupText = [](const std::string& text, int32_t, int32_t, uint8_t r, uint8_t g, uint8_t b,
                                       uint8_t) {
    sTexts.push_back(text + " " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  };
  cPlayer& ally = map.AddPlayer(2);
  ally.Povaha = 3;
  cPlayer& other = map.AddPlayer(3);
  const auto speaker = [&](int32_t slot, cPlayer* owner, const char* text) {
    cUnit& unit = map.PlaceUnit(slot, 2, slot, nullptr, Part::Soldier, 1);
    unit.soldier->OwnerPlayer = owner;
    unit.soldier->TalkText = std::make_unique<std::string>(text);
    map.JoinWorldList(unit);
  };
  speaker(6, console, "mine");
  speaker(7, &ally, "ally");
  speaker(8, &other, "other");
  speaker(9, nullptr, "nobody");
  gWorld.DrawSpeechTexts();
  const auto colour = [](int i) {
    const uint8_t* c = Palette16[i];
    return std::to_string(c[2]) + "," + std::to_string(c[1]) + "," + std::to_string(c[0]);
  };
  EXPECT_EQ(sTexts, (std::vector<std::string>{"mine " + colour(15), "ally " + colour(11), "other " + colour(12),
                                              "nobody " + colour(12)}));
}

} // namespace

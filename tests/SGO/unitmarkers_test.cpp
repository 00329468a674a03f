// The signs of units in the world pass, read back as pixels: selection rings and building
// corners under the sprites, the bar of a gate under the cursor, the hit-point and mana bars
// with their blink and the death-threshold gap, and the control-group digits' column.
#include "worlddrawfixture.h"

#include "Kelmarod/racetypes.h"
#include "directx/font.h"
#include "utils/timer.h"

namespace {

using namespace worlddrawtest;

class UnitMarkersTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    SeeAll();
    dir.WriteFile("order.dds", fixtures::WriteDds16(256, 128, true, std::vector<uint16_t>(256 * 128, kWhite)));
    gWorld.orderTexture = gDisplay.CreateTexture("order.dds", nullptr);
    gWorld.orderTexture->packing = false;
    owner = &map.AddPlayer(2);
    owner->Colour[0] = 0;
    owner->Colour[1] = 0;
    owner->Colour[2] = 255;
    gGame.ModalState = 0;
    gGame.Overlay.HoveredUnit = 0;
    gGame.Overlay.Selection.clear();
  }
  void TearDown() override {
    gGame.Overlay.Selection.clear();
    gGame.Overlay.HoveredUnit = 0;
    gWorld.orderTexture = nullptr;
    WorldDrawTest::TearDown();
  }

  // A soldier of the blue player on (2, 4), in a red picture of the footprint given.
  cUnit& Soldier(int8_t rows = 1, int8_t cells = 1) {
    sObjectDefinition& body = Sprite(410, 3, 4, 4, {kRed}, 2, 4);
    body.Size_LT = rows;
    body.Size_RT = cells;
    map.DefinePersonType(1, false, false, &body);
    cUnit& unit = map.PlaceUnit(5, 2, 4, &body, Part::Soldier, 1);
    unit.slotIndex = 5;
    unit.soldier->OwnerPlayer = owner;
    unit.soldier->BaseProps.properties[2] = 100;
    unit.soldier->CurrentProps.properties[2] = 100;
    unit.seen = 1;
    unit.visibleFootprintCells = 1;
    return unit;
  }
  static void Point(float& x, float& y) { CellToScreen(2, 4, 0, 0, x, y); }

  cPlayer* owner = nullptr;
};

TEST_F(UnitMarkersTest, ASelectedSoldiersRingLiesUnderItsOwnSpriteInTheOwnersColour) {
  cUnit& unit = Soldier();
  gGame.Overlay.Selection = {5};
  Frame();
  float x = 0, y = 0;
  Point(x, y);
  // The red sprite covers the ring's centre; beside it the ring shows in blue.
  const Rgb centre = Pixel(static_cast<int>(x), static_cast<int>(y) - 2);
  EXPECT_GT(centre.r, 240);
  EXPECT_LT(centre.b, 10);
  const Rgb ring = Pixel(static_cast<int>(x) + 15, static_cast<int>(y));
  EXPECT_GT(ring.b, 100);
  EXPECT_EQ(ring.r + ring.g, 0);
  EXPECT_EQ(Pixel(static_cast<int>(x) + 21, static_cast<int>(y)).b, 0) << "the small ring is 39 wide";
  // The console player's unit with a move parameter below 500: the colour at half.
  gGame.ConsolePlayer = owner;
  unit.moveParameter = 400;
  ClearScreen();
  Frame();
  EXPECT_NEAR(Pixel(static_cast<int>(x) + 15, static_cast<int>(y)).b, ring.b / 2, 9);
  gGame.ConsolePlayer = nullptr;
}

TEST_F(UnitMarkersTest, ALargeFootprintTakesTheLargeRingScaledByItsWidth) {
  Soldier(5, 5);
  gGame.Overlay.Selection = {5};
  Frame();
  float x = 0, y = 0;
  Point(x, y);
  // 111 x 63 at W 32 and a footprint width of 5.
  EXPECT_GT(Pixel(static_cast<int>(x) + 50, static_cast<int>(y)).b, 100);
  EXPECT_EQ(Pixel(static_cast<int>(x) + 57, static_cast<int>(y)).b, 0);
}

TEST_F(UnitMarkersTest, BuildingCornersAreGreyWithoutATownAndPlacedByTheFootprint) {
  sObjectDefinition& body = Sprite(411, 2, 2, 2, {kRed});
  body.Size_LT = body.Size_RT = 2;
  cUnit& house = map.PlaceUnit(6, 2, 2, &body, Part::Building);
  house.slotIndex = 6;
  house.visibleFootprintCells = 1;
  gGame.Overlay.Selection = {6};
  for (int32_t W : {32, 44}) {
    SCOPED_TRACE(W);
    gWorld.zoom.tileWidth = W;
    gWorld.zoom.tileHeight = W / 2;
    ClearScreen();
    Frame();
    float x = 0, y = 0;
    CellToScreen(2, 2, 0, 0, x, y);
    const int H = W / 2;
    // Grey: all three channels alike.
    const Rgb front = Pixel(static_cast<int>(x), static_cast<int>(y) + H);
    EXPECT_GT(front.r, 30);
    EXPECT_NEAR(front.b, front.r, 9);
    EXPECT_NEAR(front.g, front.r, 9);
    // The left corner's centre: w W / 2 + W / 2 to the left, (H + 1) w / 2 up.
    const Rgb left = Pixel(static_cast<int>(x) - W - W / 2, static_cast<int>(y) - (H + 1));
    EXPECT_GT(left.g, 30);
    EXPECT_EQ(Pixel(static_cast<int>(x) - W - W / 2 - (W / 2 + 2), static_cast<int>(y) - (H + 1)).g, 0);
    cTown& town = map.AddTown(3, 2);
    house.building->currentInfo->town = &town;
    ClearScreen();
    Frame();
    const Rgb owned = Pixel(static_cast<int>(x), static_cast<int>(y) + H);
    EXPECT_GT(owned.b, 30);
    EXPECT_EQ(owned.r, 0);
    house.building->currentInfo->town = nullptr;
    ViewUnchangedFlag = 0;
  }
}

TEST_F(UnitMarkersTest, AGatesBarNeedsTheCursorOnItsAnchorAndTheCellExplored) {
  sObjectDefinition& gate = Sprite(412, 4, 4, 4, {kBlue});
  map->InsertVec(2, 4, 412, 0);
  map.Cell(2, 4).contents.thingHitPoints = 40;
  float x = 0, y = 0;
  Point(x, y);
  const int bx = static_cast<int>(x), by = static_cast<int>(y) - 16;
  struct Case {
    bool cursor, explored, drawn;
  };
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.cursor << c.explored);
    gWorld.mouseCellX = c.cursor ? 2 : 30;
    gWorld.mouseCellY = c.cursor ? 4 : 30;
    map.Cell(2, 4).explored = c.explored ? 1 : 0;
    ClearScreen();
    Frame();
    // Full hit points: the fill is green (100 %: 100, 255, 0).
    EXPECT_EQ(Pixel(bx, by).g > 150, c.drawn);
  }
  (void)gate;
}

TEST_F(UnitMarkersTest, ASoldiersBarBlinksAtAThirdAndShowsTheDeathThresholdGap) {
  cUnit& unit = Soldier();
  gGame.Overlay.HoveredUnit = 5;
  float x = 0, y = 0;
  Point(x, y);
  const int fillY = static_cast<int>(y) + 3;
  struct Case {
    int32_t hp;
    bool filled;
  };
  // The clock sets bit 8 of slot + ms: the blinking bars show only their background.
  gGameClock.now = 256 - 5;
  for (const Case& c : {Case{33, false}, Case{34, true}, Case{100, true}}) {
    SCOPED_TRACE(c.hp);
    unit.soldier->CurrentProps.properties[2] = c.hp;
    ClearScreen();
    Frame();
    const Rgb p = Pixel(static_cast<int>(x) - 14, fillY);
    EXPECT_EQ(p.r + p.g > 200, c.filled);
  }
  gGameClock.now = 0;
  unit.soldier->CurrentProps.properties[2] = 33;
  ClearScreen();
  Frame();
  EXPECT_GT(Pixel(static_cast<int>(x) - 14, fillY).r, 100) << "out of the blink's on phase";

  // A threshold at half: a gap of one border at the middle of the inner bar.
  unit.soldier->CurrentProps.properties[2] = 100;
  cRaceType race;
  race.Smrt_zran = 50;
  unit.soldier->PersonRow->Race = &race;
  unit.soldier->PersonRow->base.properties[2] = 100;
  ClearScreen();
  Frame();
  // L = 32 from x - 16; border 2; the gap at x - 14 + 28 / 2.
  EXPECT_EQ(Pixel(static_cast<int>(x), fillY).g, 0);
  EXPECT_GT(Pixel(static_cast<int>(x) - 2, fillY).g, 100);
  EXPECT_GT(Pixel(static_cast<int>(x) + 3, fillY).g, 100);
  unit.soldier->PersonRow->Race = nullptr;

  // Mana below the hit points, in blue.
  unit.soldier->BaseProps.properties[10] = 10;
  unit.soldier->CurrentProps.properties[10] = 10;
  ClearScreen();
  Frame();
  EXPECT_GT(Pixel(static_cast<int>(x) - 10, fillY + 5).b, 100);
}

TEST_F(UnitMarkersTest, ABuildingsBarBlinksOnlyWhenDamagedAndNeedsTheHover) {
  sObjectDefinition& body = Sprite(411, 2, 2, 2, {kRed});
  body.Size_LT = body.Size_RT = 2;
  cUnit& house = map.PlaceUnit(6, 2, 4, &body, Part::Building);
  house.slotIndex = 6;
  house.visibleFootprintCells = 1;
  cBuildingType& type = map.DefineBuildingType(7, &body);
  house.building->buildingType = &type;
  HouseInfo& info = *house.building->currentInfo;
  info.maxHitPoints = 100;
  float x = 0, y = 0;
  Point(x, y);
  // A vertical bar right of the point: T = 8, L = 16, border 2, filled from the bottom.
  const int px = static_cast<int>(x) + 4, py = static_cast<int>(y) - 4;
  struct Case {
    int32_t damage;
    uint8_t progress;
    int32_t hovered;
    std::vector<int32_t> selection;
    bool filled;
  };
  gGameClock.now = 256 - 6;
  for (const Case& c : {Case{80, 100, 6, {}, false}, Case{0, 20, 6, {}, true}, Case{0, 100, 6, {}, true},
                        Case{0, 100, 0, {6}, false}}) {
    SCOPED_TRACE(testing::Message() << c.damage << " " << int(c.progress) << " " << c.hovered);
    info.damage = c.damage;
    info.buildPercent = c.progress;
    gGame.Overlay.HoveredUnit = c.hovered;
    gGame.Overlay.Selection = c.selection;
    ClearScreen();
    Frame();
    const Rgb p = Pixel(px, py);
    EXPECT_EQ(p.g > 60 || p.r > 100, c.filled);
  }
  gGameClock.now = 0;
}

TEST_F(UnitMarkersTest, GroupsOneFourAndTenShowTwoDigitsInAColumn) {
  cUnit& unit = Soldier();
  gGame.Overlay.Selection = {5};
  gGame.ShowGroupNumbers = 1;
  cFont& font = FontSlot(14);
  font.glyphWidth = 5;
  font.glyphHeight = 9;
  float x = 0, y = 0;
  Point(x, y);
  // The digits' black background over a white screen: its top (n - 1) glyphs above the point.
  auto top = [&](int column) {
    for (int row = 0; row < kH; ++row)
      if (Pixel(column, row).r < 100)
        return row;
    return -1;
  };
  auto whiteFrame = [&] {
    std::fill(rt().surface->Bits(), rt().surface->Bits() + rt().surface->Pitch() * kH, uint8_t{0xFF});
    rt().device->Clear(0, nullptr, platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Frame();
  };
  gWorld.orderTexture = nullptr; // no ring over the digits' place
  const int column = static_cast<int>(x) + 3;
  const int sy = static_cast<int>(y);
  unit.flags10[0] = unit.flags10[3] = unit.flags10[9] = 1;
  whiteFrame();
  EXPECT_EQ(top(column), sy - 2 - 9);
  unit.flags10[3] = 0;
  whiteFrame();
  EXPECT_EQ(top(column), sy - 2);
  unit.flags10[0] = 0; // the tenth group alone shows nothing
  whiteFrame();
  EXPECT_EQ(top(column), -1) << "no digits' background";
  font.glyphWidth = font.glyphHeight = 0;
}

} // namespace

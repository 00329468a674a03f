// The ground overlay on the software device: the passable things drawn and cached, the cache
// replayed and its limit, the placement preview on deposits, and the order lines of the console
// player's units read back as pixels.
#include "worlddrawfixture.h"

#include "Kelmarod/racetypes.h"
#include "utils/inputstate.h"
#include "utils/log.h"

namespace {

using namespace worlddrawtest;

// Sets up a console player with order lines switched on and fully opaque, so that a test only has
// to add things, units and orders and then read pixels.
class GroundOverlayTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    // 0 marks the cache as invalid, so the first draw of a test walks the cells instead of
    // replaying records.
    gWorld.overlayCacheFlag = 0;
    console = &map.AddPlayer(1);
    gGame.ConsolePlayer = console;
    gGame.orderLinesOn = 1;
    gGame.orderLinesFromSwitch = 1;
    gGame.OrderLineAlpha[0] = gGame.OrderLineAlpha[1] = 255;
    gGame.ModalState = 0;
    rt().viewTileWidth = 32; // lines 2 pixels wide
  }
  void TearDown() override {
    // These settings are globals that outlive the test, so they are put back before the base
    // fixture is torn down.
    rt().viewTileWidth = 0;
    gGame.orderLinesOn = 0;
    gGame.Overlay.Selection.clear();
    gGame.Overlay.CommandMode = 0;
    WorldDrawTest::TearDown();
  }

  // A soldier of the console player at a cell, first in the soldier list.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, Part::Soldier, 1);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = console;
    // Links the unit in front of the world's soldier list. Soldiers made with PlaceUnit alone, as
    // the targets below are, stay out of this list.
    unit.nextInList = gWorld.soldierListHead;
    gWorld.soldierListHead = &unit;
    return unit;
  }

  // Reads the pixel halfway between the screen points of two cells. One pixel stands for the whole
  // line, so a test must not let another line cross that point.
  static Rgb PointOnLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    float ax = 0, ay = 0, bx = 0, by = 0;
    CellToScreen(x0, y0, 0, 0, ax, ay);
    CellToScreen(x1, y1, 0, 0, bx, by);
    return Pixel(static_cast<int>((ax + bx) / 2), static_cast<int>((ay + by) / 2));
  }

  cPlayer* console = nullptr;
};

TEST_F(GroundOverlayTest, ACacheBuildDrawsAndRecordsAndAReplayDrawsTheSameWithoutVisitingCells) {
  SeeAll();
  Sprite(400, 0, 8, 8, {kWhite});
  map.Define(400, 0, true); // passable: the world pass leaves it to the overlay
  map->InsertVec(2, 4, 400, 0);
  gWorld.DrawGroundOverlay();
  EXPECT_GT(Pixel(82, 75).r, 245);
  EXPECT_EQ(gWorld.overlayCacheFlag, 1);
  // The records end at the first one with a null definition, so one drawn thing means record 0 is
  // filled and record 1 is null.
  ASSERT_EQ(gWorld.overlayCache[0].definition, &gWorld.objekty.definitions[400]);
  EXPECT_EQ(gWorld.overlayCache[1].definition, nullptr);
  // The cell changes behind the cache's back: the replay still draws the recorded thing.
  map.Cell(2, 4).contents.thing = 0;
  ClearScreen();
  gWorld.DrawGroundOverlay();
  EXPECT_GT(Pixel(82, 75).r, 245);
  // Cleared by a change, the cache is built again from the cells.
  gWorld.overlayCacheFlag = 0;
  ClearScreen();
  gWorld.DrawGroundOverlay();
  // The rebuild finds the cell empty, so nothing is drawn and the terminator moves to record 0.
  EXPECT_EQ(Pixel(82, 75).r, 0);
  EXPECT_EQ(gWorld.overlayCache[0].definition, nullptr);
}

TEST_F(GroundOverlayTest, TheMapsLastColumnAndRowAreNeverScanned) {
  // The view reaches beyond the cells used below, so the map's size ends the scan, not the view's.
  gWorld.visibleCells[0] = 60;
  gWorld.visibleCells[1] = 100;
  Sprite(400, 0, 4, 4, {kWhite});
  map.Define(400, 0, true);
  // Each pair lies on both sides of a limit: columns 38 and 39, then rows 78 and 79. Only 38 and
  // 78 may be recorded.
  for (auto [x, y] : {std::pair{38, 30}, {39, 30}, {20, 78}, {20, 79}})
    map.Cell(x, y).contents.thing = 400;
  gWorld.DrawGroundOverlay();
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (int i = 0; gWorld.overlayCache[i].definition != nullptr; ++i)
    cells.emplace_back(gWorld.overlayCache[i].column, gWorld.overlayCache[i].row);
  // Records are expected by column first: (20, 78) comes before (38, 30) although its row is
  // larger.
  EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{20, 78}, {38, 30}}));
}

TEST_F(GroundOverlayTest, AViewOfMoreThingsThanTheCacheHoldsIsDrawnDirectlyAndLoggedOnce) {
  // Enlarged so that 200 x 160 = 32000 cells can each hold a thing, enough to overflow the cache.
  map->W = 200;
  map->H = 160;
  gWorld.visibleCells[0] = 190;
  gWorld.visibleCells[1] = 150;
  map.Define(402, 0, true); // no frames: nothing to draw, the walk is what counts
  for (int32_t x = 0; x < 200; ++x)
    for (int32_t y = 0; y < 160; ++y)
      map.Cell(x, y).contents.thing = 402;
  gWorld.overlayCacheOverflowReported = 0;
  gWorld.DrawGroundOverlay();
  EXPECT_EQ(gWorld.overlayCacheFlag, 0) << "the cache stays invalid";
  // The last record stays the terminator even on overflow, so the one before it is the last that
  // can hold a thing.
  EXPECT_EQ(gWorld.overlayCache[SGO::kOverlayCacheRecords - 1].definition, nullptr);
  EXPECT_NE(gWorld.overlayCache[SGO::kOverlayCacheRecords - 2].definition, nullptr);
  // A second overflowing draw: overlayCacheOverflowReported has to keep it from logging again.
  gWorld.DrawGroundOverlay();
  const std::string log = Log();
  const size_t first = log.find("Too many ground things in view (29999)");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Too many ground things", first + 1), std::string::npos);
  // The reported flag is global; left set, it would silence the message for a later test.
  gWorld.overlayCacheOverflowReported = 0;
}

TEST_F(GroundOverlayTest, ThePreviewDrawsTheBuildingHalfSeenOnEveryRightDepositAndLeavesTheCacheClear) {
  SeeAll();
  sObjectDefinition& picture = Sprite(401, 2, 8, 8, {kWhite});
  cBuildingType& mine = map.DefineBuildingType(7, nullptr);
  mine.ObjectDefs[0] = &picture;
  mine.SpecialFlags = 1; // stands on thing 232
  map.Define(232, 0, false);
  map.Define(233, 0, false);
  map.Cell(2, 4).contents.thing = 232;
  map.Cell(1, 2).contents.thing = 233; // the other kind of deposit
  cGameOvl& ovl = gGame.Overlay;
  ovl.CommandMode = 3;
  ovl.PlacementBuildingType = 7;
  ovl.PlacementValues[0] = ovl.PlacementValues[1] = 1;
  // Starts as valid, yet the draw must show the preview and leave the flag at 0, so that the next
  // draw walks the cells again.
  gWorld.overlayCacheFlag = 1;
  gWorld.DrawGroundOverlay();
  float x = 0, y = 0;
  CellToScreen(2, 4, 0, 0, x, y);
  // The offset of 2 puts the point inside the 8 x 8 picture. White drawn half seen over black
  // reads about 150 instead of 255.
  EXPECT_NEAR(Pixel(static_cast<int>(x) + 2, static_cast<int>(y) + 2).r, 150, 10);
  CellToScreen(1, 2, 0, 0, x, y);
  EXPECT_EQ(Pixel(static_cast<int>(x) + 2, static_cast<int>(y) + 2).r, 0);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0);
}

TEST_F(GroundOverlayTest, EachOrderCodeDrawsItsColour) {
  SeeAll();
  cUnit& target = map.PlaceUnit(9, 3, 4, nullptr, Part::Soldier, 1);
  // A soldier is shown as a target only while at least one of its cells is visible, even when the
  // console player owns it.
  target.visibleFootprintCells = 1;
  target.soldier->OwnerPlayer = console;
  // Stands on the soldier's cell, so lines to the unit, the building and the plain cell all end at
  // (3, 4) and one sample point serves every case.
  cUnit& house = map.PlaceUnit(10, 3, 4, nullptr, Part::Building);
  target.slotIndex = 9;
  house.slotIndex = 10;
  house.building->position[0] = 3;
  house.building->position[1] = 4;
  // A target cell holds the column in the low 16 bits and the row above them: 3 + 4 * 65536 =
  // 262147.
  const uint32_t cell = 3u | 4u << 16;
  cUnit& unit = Soldier(5, 0, 0);
  struct Case {
    uint8_t code;
    uint32_t a, b;
    Rgb colour;
  };
  // Bit 25 of the first word turns the red of codes 17 and 23 into (150, 150, 50), while the slot
  // is still read from the low bits. For code 22 the first word tells how to read the second: 1
  // means a cell, 2 a unit slot. Code 25 also keeps its cell in the second word.
  for (const Case& c : {Case{17, 9, 0, {255, 0, 0}}, Case{17, 9 | 1u << 25, 0, {150, 150, 50}},
                        Case{18, cell, 0, {0, 255, 0}}, Case{19, 9, 0, {0, 255, 0}}, Case{20, 10, 0, {0, 255, 0}},
                        Case{21, 10, 0, {0, 255, 0}}, Case{22, 1, cell, {150, 150, 50}},
                        Case{22, 2, 10, {150, 150, 50}}, Case{23, 10, 0, {255, 0, 0}},
                        Case{23, 10 | 1u << 25, 0, {150, 150, 50}}, Case{25, 0, cell, {255, 0, 0}},
                        Case{27, 9, 0, {0, 255, 0}}, Case{30, cell, 0, {150, 150, 50}}}) {
    SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.a);
    ClearScreen();
    unit.orders.Push(c.code, c.a, c.b, 0);
    gWorld.DrawGroundOverlay();
    const Rgb p = PointOnLine(0, 0, 3, 4);
    EXPECT_NEAR(p.r, c.colour.r, 9);
    EXPECT_NEAR(p.g, c.colour.g, 9);
    EXPECT_NEAR(p.b, c.colour.b, 9);
    // Orders are chained, so one left over would add its own line to the next case.
    unit.orders.Reset();
  }
  // A soldier out of sight is no target to show.
  target.visibleFootprintCells = 0;
  unit.orders.Push(17, 9, 0, 0);
  ClearScreen();
  gWorld.DrawGroundOverlay();
  EXPECT_EQ(PointOnLine(0, 0, 3, 4).r, 0);
}

TEST_F(GroundOverlayTest, ThePointPassesFromOrderToOrderAndADeadTargetKeepsIt) {
  SeeAll();
  cUnit& unit = Soldier(5, 0, 0);
  cUnit& dead = map.PlaceUnit(9, 3, 0, nullptr, Part::Soldier, 1);
  dead.flags = 0;
  // Each line starts where the last shown one ended. The four orders give two lines: (0, 0) to (3,
  // 4), then (3, 4) to (0, 5).
  unit.orders.Push(18, 3u | 4u << 16, 0, 0);
  unit.orders.Push(19, 9, 0, 0);            // dead: no target, the point stays at (3, 4)
  unit.orders.Push(18, 3u | 4u << 16, 0, 0); // the same cell: no line of length 0
  unit.orders.Push(18, 0u | 5u << 16, 0, 0);
  gWorld.DrawGroundOverlay();
  EXPECT_GT(PointOnLine(0, 0, 3, 4).g, 240);
  EXPECT_GT(PointOnLine(3, 4, 0, 5).g, 240) << "the last line starts at the last target shown";
  // The dead unit stands at (3, 0); no line may lead there.
  EXPECT_EQ(PointOnLine(3, 4, 3, 0).g, 0);

  // Hidden lines still walk the path: nothing drawn.
  ClearScreen();
  unit.hideOrderLines = 1;
  gWorld.DrawGroundOverlay();
  EXPECT_EQ(PointOnLine(3, 4, 0, 5).g, 0);
  EXPECT_EQ(PointOnLine(0, 0, 3, 4).g, 0);
}

TEST_F(GroundOverlayTest, LinesNeedTheirSwitchesAndAnOrderSlotOrSpellBeyondTheTablesShowsNothing) {
  SeeAll();
  cUnit& unit = Soldier(5, 0, 0);
  unit.orders.Push(18, 3u | 4u << 16, 0, 0);
  struct Case {
    uint8_t on, fromSwitch, key, modal;
    bool drawn;
  };
  // With orderLinesFromSwitch set, orderLinesOn alone decides and a held key changes nothing. With
  // it clear, the key decides. A nonzero ModalState hides the lines in either case.
  for (const Case& c : {Case{1, 1, 0, 0, true}, Case{0, 1, 1, 0, false}, Case{0, 0, 1, 0, true},
                        Case{0, 0, 0, 0, false}, Case{1, 1, 0, 1, false}}) {
    SCOPED_TRACE(testing::Message() << int(c.on) << int(c.fromSwitch) << int(c.key) << int(c.modal));
    ClearScreen();
    gGame.orderLinesOn = c.on;
    gGame.orderLinesFromSwitch = c.fromSwitch;
    gGame.OrderLineKey = 17;
    gKeyDown[17] = c.key;
    gGame.ModalState = c.modal;
    gWorld.DrawGroundOverlay();
    EXPECT_EQ(PointOnLine(0, 0, 3, 4).g > 200, c.drawn);
  }
  gKeyDown[17] = 0;
  gGame.ModalState = 0;
  gGame.orderLinesOn = gGame.orderLinesFromSwitch = 1;

  // An attack on slot 1003 and a cast of a spell beyond the table: no target, no line.
  unit.orders.Reset();
  map.DefineSpell(19, 19); // a ground spell: the target word is a cell
  unit.orders.Push(17, 1003, 0, 0);
  // The spell number sits in the upper 16 bits of the second word; the count itself is the first
  // number past the table.
  unit.orders.Push(24, PackTargetCell(3, 4), static_cast<uint32_t>(gGame.SpellTypeCount) << 16, 0);
  ClearScreen();
  gWorld.DrawGroundOverlay();
  EXPECT_EQ(PointOnLine(0, 0, 3, 4).b, 0);
  unit.orders.Reset();
  // The counter-check: the same cell with the defined spell 19 does draw a blue line, so the blank
  // above came from the spell number.
  unit.orders.Push(24, PackTargetCell(3, 4), 19u << 16, 0);
  gWorld.DrawGroundOverlay();
  EXPECT_GT(PointOnLine(0, 0, 3, 4).b, 240);
}

TEST_F(GroundOverlayTest, ACastLineGoesWhereTheSpellsBehaviourAimsIt) {
  SeeAll();
  cUnit& caster = Soldier(5, 0, 0);
  map.DefineSpell(1, 1);   // a unit spell: the target word is a unit slot
  map.DefineSpell(27, 27); // a self spell that aims at the ground: the word's cell
  map.DefineSpell(9, 9);   // unit or ground: the word decides
  cUnit& house = map.PlaceUnit(10, 3, 4, nullptr, Part::Building);
  house.building->position[0] = 3;
  house.building->position[1] = 4;
  // Its visibleFootprintCells is not set here, so the soldier counts as unseen although the
  // console player owns it.
  cUnit& hidden = map.PlaceUnit(11, 6, 8, nullptr, Part::Soldier, 1);
  hidden.soldier->OwnerPlayer = console;
  struct Case {
    uint32_t word;
    int32_t spell;
    int32_t x, y; // -1: no line
  };
  // Spell 9 appears twice: a packed cell sends the line to (4, 2), while the plain number 10 is
  // taken as the building's slot and leads to (3, 4).
  for (const Case& c : {Case{10, 1, 3, 4}, Case{PackTargetCell(2, 6), 27, 2, 6}, Case{PackTargetCell(4, 2), 9, 4, 2},
                        Case{10, 9, 3, 4}, Case{11, 1, -1, -1}}) {
    SCOPED_TRACE(testing::Message() << c.spell << " " << c.word);
    ClearScreen();
    caster.orders.Reset();
    caster.orders.Push(24, c.word, static_cast<uint32_t>(c.spell) << 16, 0);
    gWorld.DrawGroundOverlay();
    if (c.x >= 0) {
      EXPECT_GT(PointOnLine(0, 0, c.x, c.y).b, 240);
    } else {
      EXPECT_EQ(PointOnLine(0, 0, 6, 8).b, 0) << "a soldier not seen gives no line";
    }
  }
}

TEST_F(GroundOverlayTest, TheRallyLineOfASelectedBuildingIsNotDrawnToColumnZero) {
  SeeAll();
  cTown& town = map.AddTown(1, 1);
  cUnit& house = map.PlaceUnit(10, 1, 4, nullptr, Part::Building);
  house.slotIndex = 10;
  // Ties the building to the console player through a town made for player 1.
  house.building->currentInfo->town = &town;
  house.building->position[0] = 1;
  house.building->position[1] = 4;
  // The selection holds unit slots, so 10 selects the building.
  gGame.Overlay.Selection = {10};
  house.building->rallyPoint[0] = 3;
  house.building->rallyPoint[1] = 1;
  gWorld.DrawGroundOverlay();
  EXPECT_GT(PointOnLine(1, 4, 3, 1).g, 240);
  ClearScreen();
  // Column 0 means no rally point. The row is still 1, so the column alone has to suppress the
  // line.
  house.building->rallyPoint[0] = 0;
  gWorld.DrawGroundOverlay();
  EXPECT_EQ(PointOnLine(1, 4, 0, 1).g, 0);
}

} // namespace

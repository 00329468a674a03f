// The game view's mouse end to end: window messages through the main loop's idle passes, the
// world frames drawing the units, and what the interface leaves: the selection, the hovered unit,
// the cursor, each unit's order records and the marker shots.
#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/upgrade.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/efectsctrl.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "fixtures/audio/audiofixtures.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "papers2/interface/gamemouse.h"
#include "platform/ui/messages.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::MK_CONTROL;
using platform::MK_LBUTTON;
using platform::MK_RBUTTON;
using platform::MK_SHIFT;

class GameMouseTest : public InGameTest {
protected:
  void SetUp() override {
    InGameTest::SetUp();
    // The local player (slot 1) is its own ally; the player of slot 2 is hostile.
    gGame.Relations[1][1] = gGame.Relations[2][2] = kRelationAllied;
    gGame.Relations[1][2] = gGame.Relations[2][1] = kRelationHostile;
    body = &Sprite(900, 24, 24, 0xF0F0, true);
    ShowWorld();
    // The order marker's effect.
    sEffectDefinition& marker = gWorld.efects.definitions[12];
    marker.Id = 12;
    marker.loaded = 1;
    marker.Cas = 40;
    marker.Alpha = 255;
    marker.Rychlost = 1;
  }
  void TearDown() override {
    gWorld.shots.RemoveAll();
    gWorld.efects.definitions[12] = sEffectDefinition();
    gDesktop->hoveredUnit = nullptr;
    gDesktop->cancelButton = nullptr;
    gDesktop->currentPanel = nullptr;
    gGame.BuildingSelected = 0;
    gGame.Overlay.CommandMode = 0;
    InGameTest::TearDown();
  }

  // A soldier drawn with the disc sprite on its cell.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y, int32_t owner = 1, int32_t experience = 0) {
    cUnit& unit = AddSoldier(slot, x, y, owner, experience);
    unit.animation = body;
    unit.visibleFootprintCells = 1;
    return unit;
  }
  // Frames until the world has been drawn with what stands now (the draw list made again).
  void Frames() {
    ViewUnchangedFlag = 0;
    for (int32_t i = 0; i < 4; ++i)
      Pass();
  }
  // The centre of the unit's sprite in the last frame.
  static std::pair<int32_t, int32_t> Centre(int32_t slot) {
    for (const DrawnUnit& drawn : gWorld.drawnUnits)
      if (drawn.unit == &gWorld.objekty.units[slot])
        return {(drawn.destination[0] + drawn.destination[2]) / 2, (drawn.destination[1] + drawn.destination[3]) / 2};
    ADD_FAILURE() << "unit " << slot << " was not drawn";
    return {0, 0};
  }
  static std::vector<int32_t> Rect(int32_t slot) {
    for (const DrawnUnit& drawn : gWorld.drawnUnits)
      if (drawn.unit == &gWorld.objekty.units[slot])
        return std::vector<int32_t>(drawn.destination, drawn.destination + 4);
    return {};
  }
  // The screen point the view maps onto the cell.
  static std::pair<int32_t, int32_t> CellPoint(int32_t x, int32_t y) {
    float px = 0, py = 0;
    gWorld.MapToScreen(x, y, 0, 0, px, py);
    return {static_cast<int32_t>(px), static_cast<int32_t>(py)};
  }
  void MoveTo(std::pair<int32_t, int32_t> p) { Mouse(platform::WM_MOUSEMOVE, 0, p.first, p.second); }
  // A left click with the key flags held at the press and the release.
  void LeftClick(std::pair<int32_t, int32_t> p, uint32_t keys = 0) {
    MoveTo(p);
    Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON | keys, p.first, p.second);
    Mouse(platform::WM_LBUTTONUP, keys, p.first, p.second);
  }
  void RightClick(std::pair<int32_t, int32_t> p) { Click(p.first, p.second, 1); }
  // Press at one point, release at another.
  void PressRelease(std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> to, uint32_t keys = 0) {
    MoveTo(from);
    Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON | keys, from.first, from.second);
    Mouse(platform::WM_MOUSEMOVE, MK_LBUTTON | keys, to.first, to.second);
    Mouse(platform::WM_LBUTTONUP, keys, to.first, to.second);
  }

  sObjectDefinition* body = nullptr;
};

TEST_F(GameMouseTest, ClicksAndDragsSelectWithTheKeysHeldAtThePress) {
  Soldier(1, 10, 20, 1, 5);
  Soldier(2, 14, 20, 1, 9);
  cUnit& enemy = Soldier(3, 18, 20, 2);
  Frames();
  LeftClick(Centre(1));
  EXPECT_EQ(Selection(), "1");
  LeftClick(Centre(2), MK_SHIFT);
  EXPECT_EQ(Selection(), "2,1") << "Shift at the press keeps the selection";
  LeftClick(Centre(1), MK_CONTROL);
  EXPECT_EQ(Selection(), "2") << "so does Ctrl, which takes the clicked soldier out";
  LeftClick(Centre(1));
  EXPECT_EQ(Selection(), "1") << "a plain click starts again";

  // Ctrl makes the rectangle take units out.
  const std::vector<int32_t> first = Rect(1), second = Rect(2);
  PressRelease({first[0] - 5, first[1] - 5}, {second[2] + 5, second[3] + 5}, MK_CONTROL);
  EXPECT_EQ(Selection(), "");
  // A rectangle let go over one of the soldiers it took keeps them all.
  PressRelease({first[0] - 5, first[1] - 5}, Centre(2));
  EXPECT_EQ(Selection(), "2,1");
  LeftClick(Centre(1), MK_CONTROL);
  LeftClick(Centre(2), MK_CONTROL);

  // Another player's soldier is selected to be looked at, unless its player's type keeps it out.
  LeftClick(Centre(3));
  EXPECT_EQ(Selection(), "3");
  enemy.soldier->OwnerPlayer->Povaha = 1;
  LeftClick(Centre(1));
  LeftClick(Centre(3));
  EXPECT_EQ(Selection(), "");
}

TEST_F(GameMouseTest, TwoPixelsApartIsACellClickAndThreeARectangle) {
  // A wide sprite: right of it lie cells four away from the soldier's.
  Soldier(1, 30, 20).animation = &Sprite(901, 128, 24, 0xF0F0);
  Frames();
  const std::vector<int32_t> r = Rect(1);
  ASSERT_EQ(r.size(), 4u);
  const int32_t y = (r[1] + r[3]) / 2;
  PressRelease({r[2] + 3, y}, {r[2], y});
  EXPECT_EQ(Selection(), "1") << "3 pixels: the rectangle touches the sprite";
  PressRelease({r[2] + 5, y}, {r[2] + 3, y});
  EXPECT_EQ(Selection(), "") << "2 pixels: a click on the empty cell there";
  // Vertically the same.
  PressRelease({r[0] + 2, r[1] - 3}, {r[0] + 2, r[1]});
  EXPECT_EQ(Selection(), "1");
}

TEST_F(GameMouseTest, ADoubleClickTakesTheOwnSoldiersOfThatTypeOnTheScreenAndWithAltEveryOne) {
  map.DefinePersonType(2);
  Soldier(1, 10, 20);
  Soldier(2, 14, 20);
  cUnit& other = Soldier(3, 18, 20);
  other.soldier->PersonRow = map.PersonRow(2);
  Soldier(4, 22, 20, 2);
  Frames();
  const auto [x, y] = Centre(1);
  MoveTo({x, y});
  Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  Mouse(platform::WM_LBUTTONUP, 0, x, y);
  Mouse(platform::WM_LBUTTONDBLCLK, MK_LBUTTON, x, y);
  Mouse(platform::WM_LBUTTONUP, 0, x, y);
  EXPECT_EQ(Selection(), "1,2");
  gKeyDown[18] = 1; // Alt
  Mouse(platform::WM_LBUTTONDBLCLK, MK_LBUTTON, x, y);
  Mouse(platform::WM_LBUTTONUP, 0, x, y);
  gKeyDown[18] = 0;
  EXPECT_EQ(Selection(), "1,2,3") << "every own soldier, none of another player";
}

TEST_F(GameMouseTest, TheHoveredUnitIsAnOpaquePixelTheCellsOccupantOrALoneSoldierNextToTheCell) {
  Soldier(1, 20, 20);
  Frames();
  const std::vector<int32_t> r = Rect(1);
  ASSERT_EQ(r.size(), 4u);
  // The cell under the sprite's corner is not the soldier's: the hit test alone decides.
  gWorld.mapa.Cell(20, 20).explored = 0;
  MoveTo({r[0] + 1, r[1] + 1});
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 0) << "the corner lies outside the opaque disc";
  MoveTo(Centre(1));
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 1);
  gWorld.mapa.Cell(20, 20).explored = 1;

  // A soldier that is not drawn is found as its cell's occupant.
  cUnit& undrawn = AddSoldier(2, 30, 30, 1);
  undrawn.visibleFootprintCells = 1;
  MoveTo(CellPoint(30, 30));
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 2);
  // Next to the cell: one soldier is pointed at (its id is not noted), and a click selects it.
  MoveTo(CellPoint(31, 30));
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 0);
  LeftClick(CellPoint(31, 30));
  EXPECT_EQ(Selection(), "2");
  // Two soldiers next to the cell are none.
  AddSoldier(3, 32, 30, 1).visibleFootprintCells = 1;
  LeftClick(CellPoint(31, 30));
  EXPECT_EQ(Selection(), "") << "two neighbours";

  // Person type 19 is never hovered.
  undrawn.soldier->PersonRow = map.PersonRow(19);
  MoveTo(CellPoint(30, 30));
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 0);
}


// Among many drawn sprites (the hit test takes them four at a time, then the rest one by one),
// each one's centre finds its own soldier at every place of the list, its transparent corner
// none; of two overlapping sprites the first drawn is the one found.
TEST_F(GameMouseTest, AmongManySpritesTheFirstDrawnWithAnOpaquePixelIsHovered) {
  for (int32_t i = 0; i < 9; ++i)
    Soldier(1 + i, 12 + 4 * (i % 3), 12 + 4 * (i / 3));
  Soldier(10, 24, 24);
  Soldier(11, 24, 25);
  Frames();
  ASSERT_EQ(gWorld.drawnUnits.size(), 11u);
  for (int32_t slot = 1; slot <= 9; ++slot) {
    const int32_t x = 12 + 4 * ((slot - 1) % 3), y = 12 + 4 * ((slot - 1) / 3);
    gWorld.mapa.Cell(x, y).explored = 0;
    MoveTo(Centre(slot));
    EXPECT_EQ(gGame.Overlay.HoveredUnit, slot);
    const std::vector<int32_t> r = Rect(slot);
    ASSERT_EQ(r.size(), 4u);
    MoveTo({r[0] + 1, r[1] + 1});
    EXPECT_EQ(gGame.Overlay.HoveredUnit, 0) << "the corner of soldier " << slot;
    gWorld.mapa.Cell(x, y).explored = 1;
  }
  int32_t first = 0;
  for (const DrawnUnit& drawn : gWorld.drawnUnits)
    if (first == 0 && (drawn.unit == &gWorld.objekty.units[10] || drawn.unit == &gWorld.objekty.units[11]))
      first = static_cast<int32_t>(drawn.unit->slotIndex);
  const auto [x10, y10] = Centre(10);
  const auto [x11, y11] = Centre(11);
  MoveTo({(x10 + x11) / 2, (y10 + y11) / 2});
  EXPECT_EQ(gGame.Overlay.HoveredUnit, first);
}
TEST_F(GameMouseTest, ASelectedSoldierTheLocalPlayerNoLongerSeesLeavesTheSelection) {
  cUnit& enemy = Soldier(3, 18, 20, 2);
  cUnit& ghost = Soldier(4, 22, 20, 2);
  Frames();
  LeftClick(Centre(3));
  ASSERT_EQ(Selection(), "3");
  // Out of the sight grid: the third clean-up.
  gWorld.mapa.SightGrid[cMapa::GridIndex(enemy.cellX, enemy.cellY)] = 0;
  Pass();
  EXPECT_EQ(Selection(), "");
  // Invisible to the local player.
  LeftClick(Centre(4));
  ASSERT_EQ(Selection(), "4");
  ghost.soldier->CurrentProps.invisible = 1;
  Pass();
  EXPECT_EQ(Selection(), "");
}

// The orders the clicks give, read from each unit's order records. The clock stands, so that no
// unit takes its records up before they are read.
class GameOrdersTest : public GameMouseTest {
protected:
  void SetUp() override {
    GameMouseTest::SetUp();
    gGame.ClockPaused = true;
  }
  void TearDown() override {
    gGame.ClockPaused = false;
    GameMouseTest::TearDown();
  }
  // An armed soldier of the person type (melee 1, ranged 2 as its attack kinds: the combat word,
  // the table's "Strili" raised by one).
  cUnit& Fighter(int32_t slot, int32_t x, int32_t y, int32_t owner, int32_t personType, int32_t kinds) {
    cUnit& unit = Soldier(slot, x, y, owner);
    map.DefinePersonType(personType);
    cPersonType* type = map.PersonRow(personType);
    type->TypyUtoku = kinds;
    unit.soldier->PersonRow = type;
    unit.soldier->CurrentProps.properties[0] = 10;
    return unit;
  }
  void Select(std::initializer_list<int32_t> slots) {
    gGame.Overlay.Selection.clear();
    for (int32_t slot : slots)
      gGame.Overlay.AddUnit(slot);
  }
  // The record of an attack on a cell: its kind and flags, then the cell.
  static std::string Position(int32_t x, int32_t y, uint32_t kind, uint32_t flags) {
    return "25(" + std::to_string((flags | kind) << 16) + "," + std::to_string(x | y << 16) + ",0) ";
  }
  // The cell of the unit's last move record, or (-1, -1).
  static MapCoord MoveGoal(int32_t slot) {
    UnitControlInfo& orders = gWorld.objekty.units[slot].orders;
    MapCoord goal{-1, -1};
    for (int32_t i = 0; i < orders.count; ++i)
      if (orders.Waiting(i).code == 18)
        goal = {static_cast<int32_t>(orders.Waiting(i).argA & 0xFFFF), static_cast<int32_t>(orders.Waiting(i).argA >> 16)};
    return goal;
  }
};

TEST_F(GameOrdersTest, NineUnitsSentFarKeepTheirFormationScaledAndAClickInsideThemConverges) {
  int32_t slot = 1;
  for (int32_t y : {20, 22, 24})
    for (int32_t x : {20, 22, 24})
      Soldier(slot++, x, y);
  Select({1, 2, 3, 4, 5, 6, 7, 8, 9});
  Frames();
  RightClick(CellPoint(36, 50));
  // The centroid is (22, 22); a unit d grid steps from it keeps its offset scaled by sqrt 3 / sqrt d.
  for (int32_t i = 1; i <= 9; ++i) {
    const cUnit& unit = gWorld.objekty.units[i];
    int32_t a = 0, b = 0;
    GridDelta(22, 22, unit.cellX, unit.cellY, a, b);
    const float d = std::sqrt(static_cast<float>(a * a + b * b));
    const float scale = d < 3.0f ? 1.0f : std::sqrt(3.0f) / std::sqrt(d);
    const MapCoord expected{static_cast<int32_t>(static_cast<float>(unit.cellX - 22) * scale + 36.0f),
                            static_cast<int32_t>(static_cast<float>(unit.cellY - 22) * scale + 50.0f)};
    EXPECT_EQ(MoveGoal(i), expected) << "unit " << i;
    EXPECT_EQ(unit.behaviour.mode, 1u) << "an ordered unit takes the ordered behaviour";
    EXPECT_EQ(unit.behaviour.pairX, 36);
    EXPECT_EQ(unit.behaviour.pairY, 50);
  }
  // Near the map's corner every destination stays in the area a move may go to.
  Advance(2500);
  RightClick(CellPoint(3, 9));
  for (int32_t i = 1; i <= 9; ++i) {
    const MapCoord goal = MoveGoal(i);
    EXPECT_TRUE(goal.x >= 2 && goal.x < 64 - 4 && goal.y >= 8 && goal.y < 64 - 4) << i << ": " << goal.x << "," << goal.y;
  }
  EXPECT_EQ(MoveGoal(1), (MapCoord{2, 8})) << "clamped at the corner";
  // Inside half the spread every unit goes to the cell itself.
  RightClick(CellPoint(23, 22));
  for (int32_t i = 1; i <= 9; ++i)
    EXPECT_EQ(MoveGoal(i), (MapCoord{23, 22})) << "unit " << i;
}

TEST_F(GameOrdersTest, ASecondClickOnTheCellOrASpotThingSendsEveryUnitExactlyThere) {
  Soldier(1, 20, 20);
  Soldier(2, 26, 20);
  Select({1, 2});
  Frames();
  RightClick(CellPoint(36, 50));
  EXPECT_NE(MoveGoal(1), (MapCoord{36, 50}));
  Advance(1500);
  RightClick(CellPoint(36, 50));
  EXPECT_EQ(MoveGoal(1), (MapCoord{36, 50})) << "within 2000 ms";
  EXPECT_EQ(MoveGoal(2), (MapCoord{36, 50}));
  Advance(2500);
  RightClick(CellPoint(36, 50));
  EXPECT_NE(MoveGoal(1), (MapCoord{36, 50})) << "later the formation again";
  for (int32_t thing : {109, 110, 111, 112, 177, 178, 227}) {
    Advance(2500);
    map.Cell(30, 40).contents.thing = static_cast<int16_t>(thing);
    RightClick(CellPoint(30, 40));
    EXPECT_EQ(MoveGoal(1), (MapCoord{30, 40})) << thing;
    EXPECT_EQ(MoveGoal(2), (MapCoord{30, 40})) << thing;
    map.Cell(30, 40).contents.thing = 0;
  }
}

TEST_F(GameOrdersTest, AFlyerIsNotSentAboveRowTwentyAndAShipIsBoarded) {
  cUnit& flyer = Soldier(1, 20, 30);
  map.DefinePersonType(40, true);
  flyer.soldier->PersonRow = map.PersonRow(40);
  Select({1});
  Frames();
  RightClick(CellPoint(20, 18));
  EXPECT_EQ(Orders(1), "");
  RightClick(CellPoint(20, 26));
  EXPECT_EQ(MoveGoal(1), (MapCoord{20, 26}));

  cUnit& ship = Soldier(2, 30, 30);
  map.DefinePersonType(41, false, true);
  ship.soldier->PersonRow = map.PersonRow(41);
  Soldier(3, 24, 30);
  Select({3});
  Frames();
  RightClick(Centre(2));
  EXPECT_EQ(Orders(3), "16(4,1,0) 27(2,0,0) ");
  // A soldier that is no ship is followed.
  Soldier(4, 34, 30);
  Frames();
  RightClick(Centre(4));
  EXPECT_EQ(gWorld.objekty.units[3].behaviour.bytes[AICommand::kEscortByte], 1);
  EXPECT_EQ(gWorld.objekty.units[3].behaviour.loneHandle.Get(), &gWorld.objekty.units[4]);
}

TEST_F(GameOrdersTest, AttacksOnASoldierABuildingAndACell) {
  Fighter(1, 20, 30, 1, 20, 1); // melee
  Fighter(2, 22, 30, 1, 21, 2); // ranged
  Soldier(3, 30, 30, 2);
  Select({1, 2});
  Frames();
  RightClick(Centre(3));
  EXPECT_EQ(Orders(1), "16(4,1,0) 17(" + std::to_string(0x41 << 16 | 3) + ",0,0) ") << "melee, flag 0x40";
  EXPECT_EQ(Orders(2), "16(4,1,0) 17(" + std::to_string(0x42 << 16 | 3) + ",0,0) ") << "ranged";

  // A hostile building, found as its cell's occupant.
  map.AddTown(2, 2);
  cUnit& building = AddBuilding(4, 30, 40, 2);
  building.seen = 1;
  building.visibleFootprintCells = 1;
  RightClick(CellPoint(30, 40));
  EXPECT_EQ(Orders(1).substr(0, 13), "16(4,1,0) 23(") << Orders(1);
  // A building of type 89 is never attacked.
  map.DefineBuildingType(89, nullptr);
  building.building->buildingType = gGame.BuildingTypes[89].Get();
  Advance(200);
  RightClick(CellPoint(30, 40));
  EXPECT_EQ(MoveGoal(1), (MapCoord{-1, -1})) << "nor moved onto: " << Orders(1);

  // The attack mode on a cell: the shooter at the cell, the melee soldier at an object of kind 4
  // next to it.
  sObjectDefinition& rock = map.Define(950, 4, false);
  (void)rock;
  map.Cell(41, 40).contents.thing = 950;
  gGame.Overlay.CommandMode = kCmdAttack;
  LeftClick(CellPoint(40, 40));
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone) << "the mode ends with the orders";
  EXPECT_EQ(Orders(2), "16(4,1,0) " + Position(40, 40, 2, 0));
  EXPECT_EQ(Orders(1), "16(4,1,0) " + Position(41, 40, 1, 0x400));
}

TEST_F(GameOrdersTest, AWorkersCellAttackGivesTheWorkersOrderThenItsKindsAndAHolderOfFireStops) {
  Fighter(1, 20, 30, 1, 1, 1); // a worker with a melee attack
  map.Define(950, 5, false);
  map.Cell(41, 40).contents.thing = 950;
  Select({1});
  Frames();
  gKeyDown[16] = 1; // the queue key keeps both
  gGame.Overlay.CommandMode = kCmdAttack;
  LeftClick(CellPoint(41, 40));
  gKeyDown[16] = 0;
  EXPECT_EQ(Orders(1), "16(4,1,0) " + Position(41, 40, 2, 0) + "16(4,1,0) " + Position(41, 40, 1, 0x400));
  // Without it the second replaces the first.
  gGame.Overlay.CommandMode = kCmdAttack;
  LeftClick(CellPoint(41, 40));
  EXPECT_EQ(Orders(1), "16(4,1,0) " + Position(41, 40, 1, 0x400));

  // With an own unit that may attack in the selection, a type that holds fire stops instead.
  cUnit& holder = Fighter(2, 24, 30, 1, 22, 1);
  map.PersonRow(22)->not_r_utok = 1;
  holder.orders.Push(18, 5 | 5 << 16, 0, 0);
  Fighter(3, 26, 30, 1, 20, 1);
  Soldier(4, 34, 30, 2);
  Select({2, 3});
  Frames();
  RightClick(Centre(4));
  EXPECT_EQ(Orders(2), "");
  EXPECT_EQ(Orders(3), "16(4,1,0) 17(" + std::to_string(0x41 << 16 | 4) + ",0,0) ");
}

TEST_F(GameOrdersTest, ATowerAttacksACellWithinTwiceItsSight) {
  map.AddTown(1, 1);
  cUnit& tower = AddBuilding(1, 30, 40, 1);
  cBuildingType& type = map.DefineBuildingType(60, nullptr);
  type.tag = 0x800;
  type.Dohled = 10;
  tower.building->buildingType = &type;
  tower.building->info[0].buildCounter = type.Doba;
  tower.seen = 1;
  tower.visibleFootprintCells = 1;
  Frames();
  LeftClick(CellPoint(30, 40));
  ASSERT_EQ(Selection(), "1");
  ASSERT_EQ(gGame.BuildingSelected, 1);
  gGame.Overlay.CommandMode = kCmdAttack;
  LeftClick(CellPoint(30, 60)); // 20 rows south: a squared distance of 200, below 4 x 10 x 10
  const std::string orders = Orders(1);
  gGame.Overlay.CommandMode = kCmdAttack;
  LeftClick(CellPoint(50, 40)); // 20 columns east: 800, beyond
  EXPECT_EQ(Orders(1), orders) << "out of reach: no order";
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdAttack) << "and the mode stays";
  EXPECT_EQ(orders, "16(4,1,0) " + Position(30, 60, 2, 0));
}

TEST_F(GameOrdersTest, ACastIsQueuedOnceForTheSelectionAndWithTheQueueKeyOncePerUnit) {
  map.DefineSpell(4, 4); // a spell on the ground
  map.DefineSpell(1, 1); // a spell on a unit
  cUnit& caster = Soldier(1, 20, 30);
  Soldier(2, 22, 30);
  Soldier(3, 30, 30, 2);
  Select({1, 2});
  Frames();
  const auto cast = [&](int32_t spell) {
    gGame.Overlay.CommandMode = kCmdCast;
    gGame.Overlay.SpellCaster = 1;
    gGame.Overlay.SpellIndex = spell;
  };
  const uint32_t mode = caster.behaviour.mode;
  // A ready restore of a spell starts cooling when the caster casts; one of a building does not.
  cRestoreType spellRow, buildRow;
  spellRow.Id_spell = 4;
  spellRow.Doba = 1;
  buildRow.Id_Build = 6;
  buildRow.Doba = 1;
  caster.restores.push_back(AdoptRef(new cRestore(&caster, &spellRow)));
  caster.restores.push_back(AdoptRef(new cRestore(&caster, &buildRow)));
  for (cRefPtr<cRestore>& restore : caster.restores)
    restore->ready = 1;
  cast(4);
  MoveTo(CellPoint(40, 40));
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrowNo) << "the spell's cursor over a cell it may be cast at";
  LeftClick(CellPoint(40, 40));
  const std::string ground = "16(4,1,0) 24(" + std::to_string(40 | 40 << 16) + "," + std::to_string(4 << 16 | 0x1004) + ",0) ";
  EXPECT_EQ(Orders(1), ground) << "each of the two issues stopped the caster first";
  EXPECT_EQ(Orders(2), "");
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(caster.behaviour.mode, mode) << "a cast leaves the behaviour as it was";
  EXPECT_EQ(caster.restores.front()->ready, 0);
  EXPECT_EQ(caster.restores.back()->ready, 1);
  for (cRefPtr<cRestore>& restore : caster.restores)
    restore->Stop();
  caster.restores.clear();

  caster.orders.Clear();
  cast(4);
  gKeyDown[16] = 1;
  LeftClick(CellPoint(40, 40));
  gKeyDown[16] = 0;
  EXPECT_EQ(Orders(1), ground + ground);

  // On a unit (a healing, of a wounded human): its slot.
  map.PersonRow(1)->Typ_human = 1;
  gWorld.objekty.units[3].soldier->BaseProps.properties[2] = 10;
  gWorld.objekty.units[3].soldier->CurrentProps.properties[2] = 5;
  caster.orders.Clear();
  cast(1);
  Select({1});
  LeftClick(Centre(3));
  EXPECT_EQ(Orders(1), "16(4,1,0) 24(3," + std::to_string(1 << 16 | 0x1004) + ",0) ");
  EXPECT_EQ(gWorld.objekty.units[3].orderMarker[2], 50u << 16 | 50u << 8 | 150u) << "the blue highlight";
}

TEST_F(GameOrdersTest, APatrolIsTakenByEveryUnitAndTheModeEndsAfterOneClick) {
  Soldier(1, 20, 30);
  Soldier(2, 22, 30);
  Select({1, 2});
  Frames();
  gGame.Overlay.CommandMode = kCmdPatrol;
  LeftClick(CellPoint(40, 44));
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  for (int32_t slot : {1, 2}) {
    const AICommand& b = gWorld.objekty.units[slot].behaviour;
    EXPECT_EQ(b.bytes[AICommand::kPatrolByte], 1) << slot;
    EXPECT_EQ((std::vector<int32_t>{b.pairs[0][0], b.pairs[0][1], b.pairs[1][0], b.pairs[1][1]}),
              (std::vector<int32_t>{gWorld.objekty.units[slot].cellX, 30, 40, 44}))
        << slot;
    EXPECT_EQ(Orders(slot), "") << "no order is given";
  }
  // A patrol is never the default action.
  RightClick(CellPoint(10, 44));
  EXPECT_EQ(MoveGoal(1).y, 44) << "a right click moves";
}

TEST_F(GameOrdersTest, TheDefaultActionAndItsCursorHoldForAHundredMillisecondsUnlessAButtonIsReleased) {
  Fighter(1, 20, 30, 1, 1, 1);  // a worker
  Fighter(2, 22, 30, 1, 20, 1); // a swordsman
  Soldier(3, 30, 30, 2);
  Soldier(4, 36, 30, 1);
  Select({1, 2});
  Frames();
  Advance(200);
  MoveTo(Centre(3));
  EXPECT_EQ(gDisplay.Cursor, &gCursorAttack) << "attack on an enemy soldier";
  MoveTo(Centre(4));
  EXPECT_EQ(gDisplay.Cursor, &gCursorAttack) << "held within 100 ms";
  Advance(100);
  MoveTo(Centre(4));
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow) << "an own soldier: no attack";
  // The move row takes a pointed-at soldier as the one to follow.
  RightClick(Centre(4));
  EXPECT_EQ(Orders(1) + Orders(2), "");
  EXPECT_EQ(gWorld.objekty.units[1].behaviour.loneHandle.Get(), &gWorld.objekty.units[4]);
  EXPECT_EQ(gWorld.objekty.units[2].behaviour.bytes[AICommand::kEscortByte], 1);
  // A release works the action out at once.
  MoveTo(Centre(3));
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow);
  RightClick(Centre(3));
  EXPECT_EQ(Orders(2), "16(4,1,0) 17(" + std::to_string(0x41 << 16 | 3) + ",0,0) ");
}

// A cancel button that counts its clicks and ends the command mode, as the panels' cancel button
// does, on a paper of the desktop.
int gCancelClicks = 0;

TEST_F(GameOrdersTest, ARightClickInACommandModeOnlyEndsItAndPressesTheCancelButton) {
  cUnit& soldier = Soldier(1, 20, 30);
  Select({1});
  Frames();
  // Without a cancel button the game view ends the mode and orders nothing.
  gGame.Overlay.CommandMode = kCmdMove;
  RightClick(CellPoint(40, 40));
  Pass();
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(Orders(1), "") << "the click only ends the mode";

  cPaper* paper = gBook.NewPaper();
  paper->SetRect(200, 100, 0, 0);
  paper->y = 900;
  paper->dirty = 1;
  cComButton* cancel = paper->AddButton(60, 30, 10, 10, 0, nullptr, nullptr, nullptr, nullptr);
  cancel->OnClick = [](cComButton*) {
    ++gCancelClicks;
    gGame.Overlay.CommandMode = kCmdNone;
  };
  gCancelClicks = 0;
  struct Panel : cBookMan {
    const char* GetName() const override { return "panel"; }
    void Update() override {}
  } panel;
  panel.unit = &soldier;
  gDesktop->currentPanel = &panel;
  gDesktop->cancelButton = cancel;
  // With one, the desktop takes the right press first: the cancel button runs and the click
  // reaches nothing else.
  gGame.Overlay.CommandMode = kCmdMove;
  RightClick(CellPoint(40, 40));
  Pass();
  EXPECT_EQ(gCancelClicks, 1);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(Orders(1), "");
  // A move by the mode's left click presses it too.
  gGame.Overlay.CommandMode = kCmdMove;
  LeftClick(CellPoint(40, 40));
  Pass();
  EXPECT_EQ(MoveGoal(1), (MapCoord{40, 40}));
  EXPECT_EQ(gCancelClicks, 2);
  // While the panel shows a building the right press is only swallowed.
  map.AddTown(1, 1);
  panel.unit = &AddBuilding(2, 50, 50, 1);
  gGame.Overlay.CommandMode = kCmdAttack;
  const std::string orders = Orders(1);
  RightClick(CellPoint(40, 40));
  Pass();
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdAttack);
  EXPECT_EQ(gCancelClicks, 2);
  EXPECT_EQ(Orders(1), orders);
  gGame.Overlay.CommandMode = kCmdNone;

  // With nothing selected a right click does nothing at all.
  gGame.Overlay.Selection.clear();
  const std::string shots = Shots();
  RightClick(CellPoint(40, 42));
  EXPECT_EQ(Shots(), shots);
  gDesktop->cancelButton = nullptr;
  gDesktop->currentPanel = nullptr;
}

TEST_F(GameOrdersTest, OneMarkerShowsWhereTheLastOrderWentInItsColourAndLayer) {
  Soldier(1, 20, 30);
  Soldier(2, 30, 30, 2).soldier->CurrentProps.properties[0] = 0;
  Fighter(3, 22, 30, 1, 20, 1);
  Select({1});
  Frames();
  RightClick(CellPoint(40, 40));
  cShot* marker = gGame.Overlay.OrderTargetMarker;
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->definition->Id, 12);
  EXPECT_EQ(marker->layer, 1) << "an empty cell in sight";
  EXPECT_EQ(marker->drawMode, 1);
  EXPECT_EQ((std::vector<float>{marker->tintR, marker->tintG, marker->tintB, marker->tintA}),
            (std::vector<float>{50, 150, 50, 255}));
  // The marker is this computer's own: it holds the table's last record, and the game's next shot
  // takes the first, as on a computer of the network game that shows no marker.
  EXPECT_EQ(marker->slot, cShots::kCapacity - 1);
  cShot* shared = gWorld.shots.AddShot(5, 5, 12, 5, 5, 0, 0, 0, 0, 1, -1, 1);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->slot, 1);
  shared->Remove();
  // On a fogged cell the higher layer; the first marker ends.
  map.Cell(40, 44).fogged = 1;
  Advance(2500);
  RightClick(CellPoint(40, 44));
  marker = gGame.Overlay.OrderTargetMarker;
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->layer, 3);
  EXPECT_EQ(Shots(), "12 ") << "one marker at a time";
  // Yellow on a spot thing, alpha kept.
  map.Cell(40, 44).fogged = 0;
  map.Cell(40, 44).contents.thing = 177;
  Advance(2500);
  RightClick(CellPoint(40, 44));
  marker = gGame.Overlay.OrderTargetMarker;
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ((std::vector<float>{marker->tintR, marker->tintG, marker->tintB, marker->tintA}),
            (std::vector<float>{255, 255, 0, 255}));
  map.Cell(40, 44).contents.thing = 0;

  // An attack marks its target with a red marker that follows it.
  Select({3});
  RightClick(Centre(2));
  marker = gGame.Overlay.OrderTargetMarker;
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ((std::vector<float>{marker->tintR, marker->tintG, marker->tintB}), (std::vector<float>{150, 50, 50}));
  const auto* follow = dynamic_cast<const cOrbitingTrackControler*>(marker->flight.controller.Get());
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->radius, 0);
  EXPECT_EQ(follow->orbitedUnit.Get(), &gWorld.objekty.units[2]);
  EXPECT_EQ(gWorld.objekty.units[2].orderMarker[2], 150u << 16 | 50u << 8 | 50u) << "and the red highlight";
  EXPECT_EQ(gWorld.objekty.units[2].orderMarker[1] - gWorld.objekty.units[2].orderMarker[0], 500u);

  // The marker ends by itself and other shots fill the table: the stale marker's slot holds another
  // effect now and is left alone, and with the table full no marker is made or remembered.
  gGame.Overlay.OrderTargetMarker->Remove();
  sEffectDefinition& other = gWorld.efects.definitions[13];
  other.Id = 13;
  other.loaded = 1;
  other.Cas = 40;
  other.Alpha = 255;
  other.Rychlost = 1;
  while (gWorld.shots.AddShot(5, 5, 13, 5, 5, 0, 0, 0, 0, 1, -1, 1) != nullptr) {
  }
  const std::string full = Shots();
  Select({1});
  Advance(2500);
  RightClick(CellPoint(44, 40));
  EXPECT_EQ(MoveGoal(1), (MapCoord{44, 40})) << "the order is given";
  EXPECT_EQ(gGame.Overlay.OrderTargetMarker, nullptr);
  EXPECT_EQ(Shots(), full);
  gWorld.shots.RemoveAll();
  gWorld.efects.definitions[13] = sEffectDefinition();
}

TEST_F(GameOrdersTest, ClicksDoNothingUnderAPausingPaperInAModalStateWhileTheGameStandsOrAfterADefeat) {
  Soldier(1, 20, 30);
  Soldier(2, 24, 30);
  Frames();
  struct Gate {
    const char* what;
    std::function<void()> close, open;
  };
  cPaper* pausing = nullptr;
  int fake = 0;
  const Gate gates[] = {
      {"a pausing paper",
       [&] {
         pausing = gBook.NewPaper();
         pausing->SetRect(100, 100, kPaperPausing, 0);
         pausing->Layout();
       },
       [&] { gBook.FreePaper(pausing); }},
      {"a modal state", [] { gGame.Overlay.Cinematic = kCinematicHeld; }, [] { gGame.Overlay.Cinematic = 0; }},
      {"a paused game step", [] { gGame.ClockTimers[0]->Pause(0); }, [] { gGame.ClockTimers[0]->Resume(0); }},
      {"a defeated local player of a network game",
       [&] {
         gWorld.session = reinterpret_cast<::net::NetSession*>(&fake); // only its presence is read
         console->Defeated = 1;
       },
       [&] {
         gWorld.session = nullptr;
         console->Defeated = 0;
       }},
  };
  for (const Gate& gate : gates) {
    Select({1});
    gWorld.objekty.units[1].orders.Clear();
    gate.close();
    RightClick(CellPoint(40, 40));
    LeftClick(Centre(2));
    EXPECT_EQ(Orders(1), "") << gate.what;
    EXPECT_EQ(Selection(), "1") << gate.what;
    gate.open();
    Advance(2500);
    RightClick(CellPoint(40, 40));
    EXPECT_EQ(MoveGoal(1).x, 40) << gate.what << ": open again";
  }
}

TEST_F(GameMouseTest, AnOccupantOutsideTheUnitSlotsIsNoHoveredUnit) {
  for (int16_t id : {int16_t{1000}, int16_t{4000}, int16_t{-8000}}) {
    map.Cell(30, 30).contents.occupant = id;
    MoveTo(CellPoint(30, 30));
    EXPECT_EQ(gGame.Overlay.HoveredUnit, 0) << id;
    LeftClick(CellPoint(30, 30));
    EXPECT_EQ(Selection(), "") << id;
  }
  map.Cell(30, 30).contents.occupant = 0;
}

TEST_F(GameMouseTest, TheDragRectangleIsDrawnWhileTheButtonIsHeld) {
  Frames();
  MoveTo({300, 300});
  Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, 300, 300);
  Mouse(platform::WM_MOUSEMOVE, MK_LBUTTON, 400, 380);
  for (int32_t i = 0; i < 4; ++i)
    Pass(); // a frame at least every 30 ms
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdDrag);
  // White as the frame shows it over the world, a black shadow a pixel up and left.
  const auto light = [](uint32_t c) { return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200; };
  const auto dark = [](uint32_t c) { return (c >> 16 & 255) < 48 && (c >> 8 & 255) < 48 && (c & 255) < 48; };
  EXPECT_TRUE(light(ScreenPixel(300, 340))) << "the left edge " << std::hex << ScreenPixel(300, 340);
  EXPECT_TRUE(dark(ScreenPixel(299, 340))) << "its shadow " << std::hex << ScreenPixel(299, 340);
  EXPECT_TRUE(light(ScreenPixel(350, 300))) << "the top edge";
  EXPECT_TRUE(light(ScreenPixel(399, 340))) << "the right edge";
  EXPECT_FALSE(light(ScreenPixel(350, 340))) << "nothing inside";
  Mouse(platform::WM_LBUTTONUP, 0, 400, 380);
  for (int32_t i = 0; i < 4; ++i)
    Pass();
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_FALSE(light(ScreenPixel(300, 340))) << "gone with the release";
}

TEST_F(GameMouseTest, ADragBegunWithTheAttackCursorShowsTheClickThenTheHeldArrow) {
  cUnit& fighter = Soldier(1, 20, 30);
  fighter.soldier->CurrentProps.properties[0] = 10;
  map.DefinePersonType(20);
  map.PersonRow(20)->TypyUtoku = 1; // a melee attack
  fighter.soldier->PersonRow = map.PersonRow(20);
  Soldier(2, 30, 30, 2);
  gGame.Overlay.AddUnit(1);
  Frames();
  const auto [x, y] = Centre(2);
  Advance(200);
  MoveTo({x, y});
  ASSERT_EQ(gDisplay.Cursor, &gCursorAttack);
  Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrowClick);
  EXPECT_EQ(gDisplay.NextCursor, &gCursorArrowDown) << "the held arrow follows the click";
  Mouse(platform::WM_MOUSEMOVE, MK_LBUTTON, x + 40, y + 40);
  EXPECT_EQ(gDisplay.NextCursor, &gCursorArrowDown) << "the drag keeps the animation";
  Mouse(platform::WM_LBUTTONUP, 0, x + 40, y + 40);
  EXPECT_TRUE(IsArrowCursor(gDisplay.Cursor));
}

TEST_F(GameMouseTest, AClickedSoldiersSelectionRingStandsInTheNextFrame) {
  Soldier(1, 20, 20);
  console->Colour[0] = 0;
  console->Colour[1] = 255;
  console->Colour[2] = 0;
  Frames();
  const std::vector<int32_t> r = Rect(1);
  ASSERT_EQ(r.size(), 4u);
  // The ring lies on the ground under the soldier: its part left of the sprite shows.
  const auto green = [&] {
    int32_t n = 0;
    for (int32_t y = r[1] - 12; y <= r[1] + 12; ++y)
      for (int32_t x = r[0] - 20; x < r[0]; ++x) {
        const uint32_t c = ScreenPixel(x, y);
        n += (c >> 8 & 255) > 96 && (c >> 16 & 255) < 32 && (c & 255) < 32;
      }
    return n;
  };
  EXPECT_EQ(green(), 0);
  LeftClick(Centre(1));
  ASSERT_EQ(Selection(), "1");
  Frames();
  EXPECT_GT(green(), 20) << "the ring in the player's colour";
  LeftClick(CellPoint(40, 50));
  Frames();
  EXPECT_EQ(green(), 0) << "gone with the selection";
}

} // namespace

namespace {

TEST_F(GameOrdersTest, TheOrderVoiceIsThePanelUnitsAndOnlyWithTheOptionOn) {
  dir.WriteFile("move.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  dir.WriteFile("attack.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  gWorld.soundTable.entries.insert({78, SoundTableEntry{78, "move.wav", -1}});
  gWorld.soundTable.entries.insert({79, SoundTableEntry{79, "attack.wav", -1}});
  struct Panel : cBookMan {
    const char* GetName() const override { return "panel"; }
    void Update() override {}
  } panel;
  cUnit& soldier = Fighter(1, 20, 30, 1, 1, 1);
  soldier.soldier->PersonRow->sid_move = 78;
  soldier.soldier->PersonRow->sid_attack = 79;
  Fighter(2, 30, 30, 2, 2, 1);
  Soldier(3, 24, 30);
  gDesktop->currentPanel = &panel;
  const auto voices = [&](int32_t x, int32_t y) {
    StopAllSounds(false);
    Advance(2500); // no double click
    RightClick(CellPoint(x, y));
    std::vector<std::string> names = SoundsPlaying();
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
      out += name + " ";
    return out;
  };
  const uint8_t option = gGame.OptionBytes[3];
  gGame.OptionBytes[3] = 1;
  Select({1});
  Frames();
  panel.unit = &soldier;
  EXPECT_EQ(voices(40, 40), "move.wav ");
  EXPECT_EQ(voices(30, 30), "attack.wav ") << "an attack on the hostile soldier";
  // Another unit on the panel, or the option off: the order is given without a voice.
  panel.unit = &gWorld.objekty.units[3];
  EXPECT_EQ(voices(42, 40), "");
  EXPECT_EQ(MoveGoal(1), (MapCoord{42, 40}));
  panel.unit = &soldier;
  gGame.OptionBytes[3] = 0;
  EXPECT_EQ(voices(44, 40), "");
  EXPECT_EQ(MoveGoal(1), (MapCoord{44, 40}));
  gGame.OptionBytes[3] = option;
  StopAllSounds(false);
}

} // namespace

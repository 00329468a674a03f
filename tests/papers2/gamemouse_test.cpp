// The game view's mouse end to end: window messages through the main loop's idle passes, the
// world frames drawing the units, and what the interface leaves: the selection, the hovered unit,
// the cursor, each unit's order records and the marker shots.
#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/gamemouse.h"
#include "platform/ui/messages.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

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
  }
  void TearDown() override {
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
  // Frames until the world has been drawn with what stands now.
  void Frames() {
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

} // namespace

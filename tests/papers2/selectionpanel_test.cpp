// The selection panels end to end at 1024 x 768: the main bar built by the script native, units
// selected through the game's own selection (and buildings by a click on the map), the panel's
// buttons pressed with injected clicks, hot keys and right clicks through the main loop's idle
// passes, and what the panel leaves: its slots, the command mode, the units' orders, the
// production queues, the hints' mark-up and the screen's pixels.
#include "panel_fixture.h"

#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "main/mainloop.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/cursorset.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/texturewriters.h"
#include "fixtures/video/avifixture.h"
#include "natives/reports.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "platform/debugoutput.h"
#include "platform/ui/messages.h"
#include "scripting/nativeargs.h"
#include "scripting/language.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <tuple>
#include <string>
#include <vector>


namespace {

using namespace paneltest;


// ---- the choice of the panel ----------------------------------------------------------------

TEST_F(InGamePanelTest, ThePanelFollowsTheSelection) {
  ShowBar();
  Soldier(5, 10, 20);
  Soldier(6, 12, 20);
  Soldier(7, 14, 20);
  Select({5});
  ASSERT_EQ(PanelName(), "cBookManOneSoldier");
  cBookMan* first = Panel();
  EXPECT_EQ(first->unit, &gWorld.objekty.units[5]);
  EXPECT_EQ(gDesktop->portrait.unit, &gWorld.objekty.units[5]);
  // The same soldier chosen again (added to the selection it is alone in) leaves the panel
  // untouched: no button is made anew.
  cComButton* move = SlotAt(0, 0).button;
  ASSERT_NE(move, nullptr);
  gGame.SelectUnit(5, false);
  EXPECT_EQ(Selection(), "5");
  EXPECT_EQ(SlotAt(0, 0).button, move);
  // Another soldier chosen without the selection being cleared first (as the idle-worker button
  // and the information paper choose) builds the same object again.
  gGame.Overlay.Selection = {6};
  gDesktop->SelectBookMan();
  EXPECT_EQ(Panel(), first);
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[6]);
  EXPECT_NE(SlotAt(0, 0).button, move);
  // Two soldiers get a group panel, and every new group a fresh one.
  Select({5, 6});
  ASSERT_EQ(PanelName(), "cBookManMultiSoldier");
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[5]);
  // (A group panel built again would keep its unit: a fresh one takes the first selected.)
  Panel()->unit = &gWorld.objekty.units[6];
  gGame.SelectUnit(7, false);
  EXPECT_EQ(PanelName(), "cBookManMultiSoldier");
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[5]);

  // A building clicked on the map after a soldier panel: a building panel.
  Select({5});
  Building(20, 10, 30, 60);
  ClickCell(10, 30);
  ASSERT_EQ(Selection(), "20");
  ASSERT_EQ(gGame.BuildingSelected, 1);
  EXPECT_EQ(PanelName(), "cBookManBuild");
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[20]);
  // Its hit points and its type's lives in the unit text.
  EXPECT_EQ(gDesktop->unitText->MarkupText, " 300 / 400");
  // With the building flag set, two selected units leave the panel as it is.
  const cBookMan* building = Panel();
  gGame.Overlay.AddUnit(5);
  gDesktop->SelectBookMan();
  EXPECT_EQ(Panel(), building);

  // Clearing the selection releases the panel: no portrait, an empty unit text.
  gGame.SelectUnit(0, true);
  EXPECT_EQ(PanelName(), "none");
  EXPECT_EQ(gDesktop->portrait.unit, nullptr);
  EXPECT_EQ(gDesktop->unitText->MarkupText, "");
}

TEST_F(InGamePanelTest, APanelWaitsForTheButtonsReleaseAndLeavesWithADyingUnit) {
  ShowBar();
  cUnit& soldier = Soldier(5, 10, 20);
  Soldier(6, 12, 20);
  Select({5});
  ASSERT_EQ(PanelName(), "cBookManOneSoldier");
  EXPECT_EQ(gDesktop->unitText->MarkupText, "  35 / 120");
  soldier.soldier->CurrentProps.properties[2] = 7;
  Pass();
  EXPECT_EQ(gDesktop->unitText->MarkupText, "   7 / 120");

  // The selection cleared while the left button is held: the panel stays until the release.
  Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, 500 | 300 << 16);
  Pass();
  gGame.Overlay.ClearSelection();
  Pass();
  EXPECT_EQ(PanelName(), "cBookManOneSoldier");
  Post(platform::WM_LBUTTONUP, 0, 500 | 300 << 16);
  Pass();
  Pass();
  EXPECT_EQ(PanelName(), "none");

  // A selected soldier that dies leaves the selection, and the panel chooses again.
  Select({5, 6});
  ASSERT_EQ(PanelName(), "cBookManMultiSoldier");
  soldier.SetMicroOpNow(12, 0, 0, 0);
  for (int32_t i = 0; i < 10 && soldier.IsAlive(); ++i)
    MicroDying(soldier, soldier.microOp, 0);
  Pass();
  EXPECT_EQ(Selection(), "6");
  EXPECT_EQ(PanelName(), "cBookManOneSoldier");
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[6]);
}

// ---- slots and their texts ------------------------------------------------------------------

TEST_F(InGamePanelTest, SlotButtonsCarryTheirPlaceTheirHintHotKeyAndPrompt) {
  ShowBar();
  Soldier(5, 10, 20);
  Select({5});
  ASSERT_EQ(PanelName(), "cBookManOneSoldier");
  // Every button stands at its column's x and its row's y, 66 pixels square, with its place in
  // its user word.
  for (const auto& [column, row] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}) {
    const sBookManSlot& slot = SlotAt(column, row);
    ASSERT_NE(slot.button, nullptr) << column << "," << row;
    EXPECT_EQ(slot.button->x, gDesktop->orderButtonGrid[column]);
    EXPECT_EQ(slot.button->y, gDesktop->orderButtonGrid[4 + row]);
    EXPECT_EQ(slot.button->Width, 66);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot.button->UserData), static_cast<uintptr_t>(column << 16 | row));
    EXPECT_EQ(slot.column, column);
    EXPECT_EQ(slot.row, row);
  }
  // "Presun": the name with its hot key coloured, the description, the hot key and the prompt.
  const sBookManSlot& move = SlotAt(0, 0);
  ASSERT_NE(move.button->hint, nullptr);
  EXPECT_EQ(move.button->hint->name, "<EGA(14)>M</RGB>ove");
  EXPECT_EQ(move.button->hint->description, "Move the selected units");
  EXPECT_EQ(move.button->HotKeys[0], 'M');
  ASSERT_TRUE(move.prompt.has_value());
  EXPECT_EQ(*move.prompt, "Click where to go");
  // "Obrana" has no prompt key; "Utok" no texts at all and so no hot key.
  EXPECT_FALSE(SlotAt(2, 0).prompt.has_value());
  EXPECT_EQ(SlotAt(2, 0).button->HotKeys[0], 'D');
  EXPECT_EQ(SlotAt(1, 0).button->hint->name, "");
  EXPECT_EQ(SlotAt(1, 0).button->HotKeys[0], 0);

  // The hot key presses the button: "Presun" chooses the move mode.
  Key('M', 'm');
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdMove);
}

TEST_F(InGamePanelTest, TheUnitTextShowsTheHitPointsButNotOfTheUnattackableBuilding) {
  ShowBar();
  cUnit& wall = Building(20, 10, 30, 89);
  ClickCell(10, 30);
  ASSERT_EQ(PanelName(), "cBookManBuild");
  EXPECT_EQ(Panel()->unit, &wall);
  EXPECT_EQ(gDesktop->unitText->MarkupText, "");
  Building(21, 14, 30, 60).building->info[0].hitPoints = 12345;
  ClickCell(14, 30);
  EXPECT_EQ(gDesktop->unitText->MarkupText, "12345 / 400");
}

TEST_F(InGamePanelTest, FramedIconsAndNumberFormatting) {
  for (const auto& [size, inset, frame] : std::vector<std::tuple<int32_t, int32_t, std::string>>{
           {55, 2, "SCRIPT/IKONY/RAMECEK.DDS"}, {40, 1, "SCRIPT/IKONY/RAMECEK2.DDS"}}) {
    cComButton* button = CreateFramedIconButton(7, 9, "script/ikony/UtocneCislo.bmp", size);
    EXPECT_EQ(button->x, 7);
    EXPECT_EQ(button->Width, size);
    for (const std::vector<cComBase*>* look : {&button->NormalChildren, &button->OverChildren, &button->PressedChildren}) {
      ASSERT_EQ(look->size(), 2u);
      const auto* image = static_cast<const cComPicture*>((*look)[0]);
      const auto* border = static_cast<const cComPicture*>((*look)[1]);
      EXPECT_EQ(image->x, inset);
      EXPECT_EQ(image->Width, size - 2 * inset);
      EXPECT_EQ(border->x, 0);
      EXPECT_EQ(border->Width, size);
      EXPECT_EQ(border->image->name, frame);
    }
    button->Release();
    delete button;
  }
  // Without an image only the frame.
  cComButton* empty = CreateFramedIconButton(0, 0, "", 55);
  EXPECT_EQ(empty->NormalChildren.size(), 1u);
  empty->Release();
  delete empty;

  struct Case {
    int32_t value;
    bool plus;
    int32_t width;
    const char* text;
  };
  for (const Case& c : {Case{7, true, 4, "  +7"}, Case{0, true, 4, "   0"}, Case{-12, true, 4, " -12"},
                        Case{12345, true, 4, "+12345"}, Case{-5, true, 4, "  -5"}, Case{7, false, 0, "7"}})
    EXPECT_EQ(std::string(FormatSignedNumber(c.value, c.plus, c.width)), c.text) << c.value;

  for (const auto& [race, name] : std::vector<std::pair<int32_t, std::string>>{
           {1, "Wood"}, {2, "Bones"}, {3, "Iron"}, {4, "Roots"}, {5, ""}, {0, "Wood"}})
    EXPECT_EQ(GetResourceName(race), name) << race;
}

// ---- the order grids -------------------------------------------------------------------------

TEST_F(InGamePanelTest, TheOrderGridOfASoldierFollowsWhatItIsAndKnows) {
  ShowBar();
  cUnit& unit = Soldier(5, 10, 20);
  cSoldier& soldier = *unit.soldier;
  cPersonType& person = *map.PersonRow(1);
  // Shows the grid of the soldier after the change.
  const auto grid = [&](const std::function<void()>& change) {
    change();
    gGame.SelectUnit(0, true);
    Select({5});
    return Grid();
  };
  EXPECT_EQ(grid([] {}), "0:1 0:2 0:8 0:3 / . . . 0:9 / . . . .");
  // Without an attack value no attack button; a shooter's attack icon is the arrow.
  EXPECT_EQ(grid([&] { soldier.CurrentProps.properties[0] = 0; }), "0:1 . 0:8 0:3 / . . . 0:9 / . . . .");
  soldier.CurrentProps.properties[0] = 5;
  // A worker: work and the two build pages.
  EXPECT_EQ(grid([&] { person.Type = 1; }), "0:1 0:2 0:8 0:3 / 0:4 . . 0:9 / 0:0 0:0 . .");
  // Perk 2 occupies in place of work, unless the player's occupation veto is set; perk 3 converts.
  EXPECT_EQ(grid([&] { soldier.Perks[2] = 1; }), "0:1 0:2 0:8 0:3 / 0:5 . . 0:9 / 0:0 0:0 . .");
  EXPECT_EQ(grid([&] { console->Veto[0] = 1; }), "0:1 0:2 0:8 0:3 / 0:4 . . 0:9 / 0:0 0:0 . .");
  EXPECT_EQ(grid([&] { soldier.Perks[3] = 1; }), "0:1 0:2 0:8 0:3 / 0:4 0:6 . 0:9 / 0:0 0:0 . .");
  // A carrier unloads in place of the defence.
  EXPECT_EQ(grid([&] { soldier.CurrentProps.properties[9] = 4; }), "0:1 0:2 0:10 0:3 / 0:4 0:6 . 0:9 / 0:0 0:0 . .");
  person.Type = 0;
  soldier.Perks[3] = 0;
  soldier.CurrentProps.properties[9] = 0;

  // Spells: a non-hero's at the spell's position (7: column 2, row 1), others in row 2 in id order
  // (replacing nothing here), the active one with the overlay and every one with the prompt.
  gGame.SpellTypes[9]->Sloupec = 7;
  soldier.SpellAvailable[9] = 1;
  soldier.SpellAvailable[11] = 2;
  EXPECT_EQ(grid([] {}), "0:1 0:2 0:8 0:3 / . . 4:9 0:9 / 4:11 . . .");
  EXPECT_EQ(SlotAt(0, 2).active, 1);
  EXPECT_EQ(SlotAt(0, 2).button->NormalChildren.size(), 2u) << "the icon and the active-spell film";
  EXPECT_EQ(SlotAt(2, 1).active, 0);
  ASSERT_TRUE(SlotAt(2, 1).prompt.has_value());
  EXPECT_EQ(*SlotAt(2, 1).prompt, "Choose the target");
  // A hero's five spells fill row 2 in id order; the fifth finds no place.
  for (int32_t id : {12, 13, 14})
    soldier.SpellAvailable[id] = 1;
  EXPECT_EQ(grid([&] { soldier.HeroRow = heroRow; }), "0:1 0:2 0:8 0:3 / . . . 0:9 / 4:9 4:11 4:12 4:13");
  soldier.HeroRow = nullptr;
  // On an interior map the spells not usable inside are missing.
  gGame.SpellTypes[11]->interier_n = 1;
  EXPECT_EQ(grid([] { gGame.MapFlags = 1; }), "0:1 0:2 0:8 0:3 / . . 4:9 0:9 / 4:12 4:13 4:14 .");
  gGame.MapFlags = 0;
  for (int32_t id : {9, 11, 12, 13, 14})
    soldier.SpellAvailable[id] = 0;

  // Restores at their positions when their spell is the player's; the building types that only
  // this person type places at theirs.
  cRestoreType& restore = *gGame.RestoreTypes[3];
  restore.Sloupec = 6;
  unit.restores.push_back(AdoptRef(new cRestore(&unit, &restore)));
  cRestoreType& spellRestore = *gGame.RestoreTypes[4];
  spellRestore.Sloupec = 11;
  spellRestore.Id_spell = 20;
  unit.restores.push_back(AdoptRef(new cRestore(&unit, &spellRestore)));
  cBuildingType& tower = BuildingType(70);
  tower.sloupec = 10;
  tower.Id_P_Build = 1;
  console->BuildStates.Set(70, kStateAvailable);
  EXPECT_EQ(grid([] {}), "0:1 0:2 0:8 0:3 / . 9:3 . 0:9 / . 1:70 . .");
  EXPECT_EQ(SlotAt(1, 1).restore.Get(), unit.restores.front().Get());
  console->SpellStates.Set(20, kStateAvailable);
  tower.id_U_resea = 30;
  console->UpgradeStates.Set(30, kStateForbidden);
  EXPECT_EQ(grid([] {}), "0:1 0:2 0:8 0:3 / . 9:3 . 0:9 / . . 9:4 .");

  // Another player's soldier has no buttons at all.
  Soldier(6, 14, 20, 2);
  gGame.SelectUnit(6, true);
  Pass();
  EXPECT_EQ(PanelName(), "cBookManOneSoldier");
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . .");
}

TEST_F(InGamePanelTest, PositionsOutsideTheGridAreSkippedWithALine) {
  std::string debug;
  static std::string* sink = nullptr;
  sink = &debug;
  const platform::DebugOutputSink previous = platform::SetDebugOutputSink([](const char* text) { *sink += text; });
  ShowBar();
  cUnit& unit = Soldier(5, 10, 20);
  // Restores with the positions 0 and 13 and a special building at 14 find no place; the others
  // keep theirs.
  for (const auto& [id, position] : std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {4, 13}, {5, 2}}) {
    gGame.RestoreTypes[id]->Sloupec = position;
    unit.restores.push_back(AdoptRef(new cRestore(&unit, gGame.RestoreTypes[id].Get())));
  }
  cBuildingType& tower = BuildingType(70);
  tower.sloupec = 14;
  tower.Id_P_Build = 1;
  console->BuildStates.Set(70, kStateAvailable);
  Select({5});
  platform::SetDebugOutputSink(previous);
  EXPECT_EQ(Grid(), "0:1 9:5 0:8 0:3 / . . . 0:9 / . . . .");
  EXPECT_NE(debug.find("no slot at column -1, row 0"), std::string::npos) << debug;
  EXPECT_NE(debug.find("no slot at column 0, row 3"), std::string::npos) << debug;
  EXPECT_NE(debug.find("no slot at column 1, row 3"), std::string::npos) << debug;
}

TEST_F(InGamePanelTest, TheBuildPagesOfferTheRacesBuildingsUpToTheBestTown) {
  ShowBar();
  map.PersonRow(1)->Type = 1;
  Soldier(5, 10, 20);
  // A town of level 2 of the humans, and one of level 3 of another race.
  cTown& village = map.AddTown(2, 1);
  village.Present = 1;
  village.RaceRow = &humans;
  village.OwnerPlayer = console;
  village.ixUsedlost = 2;
  cTown& foreign = map.AddTown(3, 1);
  foreign.Present = 1;
  foreign.RaceRow = &elves;
  foreign.OwnerPlayer = console;
  foreign.ixUsedlost = 3;
  struct Row {
    int32_t id, position, level, next;
  };
  for (const Row& r : {Row{40, 1, 1, 0}, Row{41, 2, 2, 0}, Row{42, 3, 3, 0}, Row{155, 4, 3, 0}, Row{43, 5, 1, 44},
                       Row{44, 22, 1, 0}, Row{45, 32, 1, 0}, Row{46, 33, 1, 0}, Row{47, 13, 1, 0}}) {
    cBuildingType& type = BuildingType(r.id);
    type.sloupec = r.position;
    type.ixUsedlost = r.level;
    type.Id_Next = r.next;
    console->BuildStates.Set(r.id, kStateAvailable);
  }
  // 44 is the upgrade of 43: its level is 43's.
  BuildingType(44).Id_Pred = 43;
  BuildingType(44).ixUsedlost = 3;
  // Not offered: another race's, one a building makes, a forbidden research, a state not 3.
  BuildingType(48).sloupec = 6;
  BuildingType(48).Race = &elves;
  BuildingType(49).sloupec = 7;
  BuildingType(49).Id_B_Buil2 = 60;
  BuildingType(50).sloupec = 8;
  BuildingType(50).id_U_resea = 30;
  console->UpgradeStates.Set(30, kStateForbidden);
  BuildingType(51).sloupec = 9;
  for (int32_t id : {48, 49, 50})
    console->BuildStates.Set(id, kStateAvailable);
  Select({5});
  ClickSlot(0, 2);
  // Page 1: positions 1 to 12 without an upgrade, up to level 2, and 155 at any level.
  EXPECT_EQ(Grid(), "1:40 1:41 . 1:155 / . . . . / . . . 0:0");
  EXPECT_EQ(gDesktop->cancelButton, SlotAt(3, 2).button);
  // Page 2: 21 to 34, the upgrade included, 32 on the cancel button's place.
  ClickSlot(3, 2);
  EXPECT_EQ(Grid(), "0:1 0:2 0:8 0:3 / 0:4 . . 0:9 / 0:0 0:0 . .");
  ClickSlot(1, 2);
  EXPECT_EQ(Grid(), ". 1:44 . . / . . . . / . . . 1:45");
  EXPECT_EQ(gDesktop->cancelButton, nullptr) << "the building at 32 took the cancel button's place";
}

TEST_F(InGamePanelTest, ACyclicUpgradeChainEndsAfterTheTableWithOneLine) {
  ShowBar();
  map.PersonRow(1)->Type = 1;
  Soldier(5, 10, 20);
  cBuildingType& a = BuildingType(40);
  cBuildingType& b = BuildingType(41);
  a.sloupec = 1;
  b.sloupec = 2;
  a.Id_Pred = 41;
  b.Id_Pred = 40;
  a.ixUsedlost = b.ixUsedlost = 1;
  console->BuildStates.Set(40, kStateAvailable);
  console->BuildStates.Set(41, kStateAvailable);
  Select({5});
  ClickSlot(0, 2);
  EXPECT_EQ(Grid(), "1:40 1:41 . . / . . . . / . . . 0:0");
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("the chain of building type 40 does not end"), std::string::npos) << log;
}

// ---- on the screen ---------------------------------------------------------------------------

TEST_F(InGamePanelTest, TheButtonsStandOnTheScreenGreyWhenUnaffordableAndWithTheActiveSpellFilm) {
  ShowBar();
  cUnit& unit = Soldier(5, 10, 20);
  cBuildingType& tower = BuildingType(70);
  tower.sloupec = 5;
  tower.Id_P_Build = 1;
  tower.Cena = 500;
  console->BuildStates.Set(70, kStateAvailable);
  unit.soldier->SpellAvailable[9] = 2;
  gGame.SpellTypes[9]->Sloupec = 12;
  console->Penize = 100;
  Select({5});
  Pass();
  ASSERT_EQ(Grid(), "0:1 0:2 0:8 0:3 / 1:70 . . 0:9 / . . . 4:9");
  DrawDesktop();
  // The move icon at its place, the panel's own picture beside the grid.
  const auto move = SlotPoint(0, 0);
  EXPECT_EQ(ScreenPixel(move.first, move.second), OnScreen(kMoveIconColour));
  // The building costs more than the player has: greyed.
  EXPECT_EQ(SlotAt(0, 1).button->Active, 0);
  const auto tower_ = SlotPoint(0, 1);
  EXPECT_NE(ScreenPixel(tower_.first, tower_.second), OnScreen(kBuildingIconColour));
  console->Penize = 500;
  Pass();
  EXPECT_EQ(SlotAt(0, 1).button->Active, 1) << "money equal to the cost is enough";
  DrawDesktop();
  EXPECT_EQ(ScreenPixel(tower_.first, tower_.second), OnScreen(kBuildingIconColour));
  // The active spell shows the film over its icon.
  const auto spell = SlotPoint(3, 2);
  EXPECT_EQ(ScreenPixel(spell.first, spell.second), OnScreen(kOverlayColour));
}

TEST_F(InGamePanelTest, ARightClickRunsTheCancelButtonOfASoldierPanel) {
  ShowBar();
  Soldier(5, 10, 20);
  Select({5});
  ClickSlot(0, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdMove);
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . 0:0");
  ASSERT_NE(gDesktop->cancelButton, nullptr);
  EXPECT_EQ(gDesktop->cancelButton->HotKeys[0], 27);
  Click(500, 300, 1);
  Pass();
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(Grid(), "0:1 0:2 0:8 0:3 / . . . 0:9 / . . . .");
  EXPECT_EQ(gDesktop->cancelButton, nullptr);
  // The Escape key presses it too.
  ClickSlot(3, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPatrol);
  Key(27, 27);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(Grid(), "0:1 0:2 0:8 0:3 / . . . 0:9 / . . . .");
}

TEST_F(InGamePanelTest, AnOrderGivenOnTheMapBringsTheOrderButtonsBack) {
  ShowBar();
  Soldier(5, 10, 20);
  map.PersonRow(1)->TypyUtoku = 1; // a melee fighter
  Soldier(6, 14, 20, 2).visibleFootprintCells = 1; // a hostile soldier in sight
  Select({5});
  const std::string buttons = "0:1 0:2 0:8 0:3 / . . . 0:9 / . . . .";
  ASSERT_EQ(Grid(), buttons);
  struct Case {
    const char* button;
    int32_t column, row, mode;
    MapCoord click;
    const char* order; // the code of the order the click gives, if any
  };
  const Case cases[] = {
      {"Presun", 0, 0, kCmdMove, {12, 26}, "18("},
      {"Utok", 1, 0, kCmdAttack, {14, 20}, "17("},
      {"Patrol", 3, 0, kCmdPatrol, {12, 28}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Advance(2500);
    ClickSlot(c.column, c.row);
    ASSERT_EQ(gGame.Overlay.CommandMode, c.mode);
    ASSERT_EQ(Grid(), ". . . . / . . . . / . . . 0:0");
    ClickCell(c.click.x, c.click.y);
    EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
    if (c.order != nullptr) {
      EXPECT_NE(Orders(5).find(c.order), std::string::npos) << Orders(5);
    }
    // The desktop pressed the cancel button for the panel: its buttons are back at once.
    Pass();
    EXPECT_EQ(Grid(), buttons);
    EXPECT_EQ(gDesktop->cancelButton, nullptr);
  }
}

// ---- pressing the buttons --------------------------------------------------------------------

TEST_F(InGamePanelTest, AModeButtonPostsItsPromptAndLeavesOnlyTheCancelButton) {
  ShowBar();
  Soldier(5, 10, 20);
  Select({5});
  ClickSlot(0, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdMove);
  ASSERT_FALSE(gGameReports.lines.empty());
  EXPECT_EQ(gGameReports.lines.front().text, "Click where to go");
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . 0:0");
  EXPECT_EQ(gDesktop->cancelButton, SlotAt(3, 2).button);
  // A button without a prompt key posts nothing.
  gGameReports.Clear();
  ClickSlot(3, 2);
  ClickSlot(3, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPatrol);
  EXPECT_TRUE(gGameReports.lines.empty());
}

TEST_F(InGamePanelTest, TheDefenceButtonPutsTheWholeSelectionOutOfOrIntoDefence) {
  ShowBar();
  cUnit& first = Soldier(5, 10, 20);
  cUnit& second = Soldier(6, 12, 20);
  first.soldier->SetBehaviourMode(4);
  second.soldier->SetBehaviourMode(1);
  ASSERT_EQ(first.behaviour.row.DefendFlag, 1);
  second.orders.Push(18, 5 | 5 << 16, 0, 4);
  Select({5, 6});
  EXPECT_EQ(SlotAt(2, 0).button->Latched, 1) << "the toggle shows the first unit's defence";
  ClickSlot(2, 0);
  // The first defended: both leave the defence, and their orders stop.
  EXPECT_EQ(first.behaviour.mode, 1u);
  EXPECT_EQ(second.behaviour.mode, 1u);
  EXPECT_EQ(Orders(6), "");
  Pass();
  EXPECT_EQ(SlotAt(2, 0).button->Latched, 0);
  ClickSlot(2, 0);
  EXPECT_EQ(first.behaviour.mode, 4u);
  EXPECT_EQ(second.behaviour.mode, 4u);
  Pass();
  EXPECT_EQ(SlotAt(2, 0).button->Latched, 1);
}

TEST_F(InGamePanelTest, ACircleSpellIsCastAroundEveryCasterWithTheMana) {
  ShowBar();
  cSpellType& spell = *gGame.SpellTypes[12];
  spell.V_CIRCLE = 3;
  spell.Mana = 10;
  spell.Sloupec = 9;
  for (int32_t slot : {5, 6, 7}) {
    cUnit& unit = Soldier(slot, 10 + 2 * slot, 20);
    unit.soldier->SpellAvailable[12] = 1;
    unit.soldier->CurrentProps.properties[10] = slot == 6 ? 9 : 10;
    unit.orders.Push(18, 5 | 5 << 16, 0, 4);
  }
  Select({5, 6, 7});
  ASSERT_EQ(SlotAt(0, 2).kind, kSlotSpell);
  ClickSlot(0, 2);
  const std::string cast = "24(" + std::to_string(20 | 20 << 16) + "," + std::to_string(12 * 65536 + 4) + ",0) ";
  EXPECT_EQ(Orders(5), cast);
  EXPECT_EQ(Orders(6), "18(327685,0,4) ") << "one short of mana";
  EXPECT_EQ(Orders(7), "24(" + std::to_string(24 | 20 << 16) + "," + std::to_string(12 * 65536 + 4) + ",0) ");
  EXPECT_EQ(gWorld.objekty.units[5].behaviour.orderFlag, 1);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(SlotAt(0, 2).kind, kSlotSpell) << "the buttons stay";
  // With the queue key held the cast goes behind the earlier orders.
  gWorld.objekty.units[5].orders.Clear();
  gWorld.objekty.units[5].orders.Push(18, 5 | 5 << 16, 0, 4);
  gKeyDown[gGame.ControlKeys[4]] = 1;
  ClickSlot(0, 2);
  gKeyDown[gGame.ControlKeys[4]] = 0;
  EXPECT_EQ(Orders(5), "18(327685,0,4) " + cast);
}

TEST_F(InGamePanelTest, RightClicksTurnSpellsAndRestoresOnAndOff) {
  ShowBar();
  cUnit& first = Soldier(5, 10, 20);
  cUnit& second = Soldier(6, 12, 20);
  cUnit& third = Soldier(7, 14, 20);
  gGame.SpellTypes[12]->Sloupec = 9;
  first.soldier->SpellAvailable[12] = 1;
  second.soldier->SpellAvailable[12] = 2;
  // Restores: one without a spell turns auto on, one with a spell toggles.
  cRestoreType& plain = *gGame.RestoreTypes[3];
  plain.Sloupec = 6;
  cRestoreType& magic = *gGame.RestoreTypes[4];
  magic.Sloupec = 7;
  magic.Id_spell = 20;
  console->SpellStates.Set(20, kStateAvailable);
  for (cUnit* unit : {&first, &second})
    for (cRestoreType* row : {&plain, &magic})
      unit->restores.push_back(AdoptRef(new cRestore(unit, row)));
  Select({5, 6, 7});
  ASSERT_EQ(Grid(), "0:1 0:2 0:8 0:3 / . 9:3 9:4 0:9 / 4:12 . . .");
  EXPECT_EQ(SlotAt(0, 2).active, 0);
  ClickSlot(0, 2, 1);
  EXPECT_EQ(first.soldier->SpellAvailable[12], 2);
  EXPECT_EQ(second.soldier->SpellAvailable[12], 2);
  EXPECT_EQ(third.soldier->SpellAvailable[12], 0) << "a unit without the spell keeps none";
  EXPECT_EQ(SlotAt(0, 2).active, 1);
  ClickSlot(0, 2, 1);
  EXPECT_EQ(first.soldier->SpellAvailable[12], 1);
  EXPECT_EQ(second.soldier->SpellAvailable[12], 1);
  EXPECT_EQ(SlotAt(0, 2).active, 0);

  ClickSlot(1, 1, 1);
  ClickSlot(1, 1, 1);
  EXPECT_EQ(second.restores.front()->autoUse, 1) << "without a spell it only turns on";
  ClickSlot(2, 1, 1);
  EXPECT_EQ(first.restores.back()->autoUse, 1);
  EXPECT_EQ(second.restores.back()->autoUse, 1);
  EXPECT_EQ(SlotAt(2, 1).active, 1);
  ClickSlot(2, 1, 1);
  EXPECT_EQ(second.restores.back()->autoUse, 0);
}

TEST_F(InGamePanelTest, ATargetedRestoreCastsItsSpellAtTheRestoresCosts) {
  ShowBar();
  cUnit& unit = Soldier(5, 10, 20);
  cRestoreType& heal = *gGame.RestoreTypes[4];
  heal.Sloupec = 7;
  heal.Id_spell = 20;
  heal.Cena = 33;
  heal.Cena_Surov = 4;
  console->SpellStates.Set(20, kStateAvailable);
  unit.restores.push_back(AdoptRef(new cRestore(&unit, &heal)));
  // A restore without a period is ready at once.
  unit.restores.back()->Start();
  Select({5});
  Pass();
  EXPECT_EQ(SlotAt(2, 1).button->Progress, 255);
  ClickSlot(2, 1);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdCast);
  EXPECT_EQ(gGame.Overlay.SpellCaster, 5);
  EXPECT_EQ(gGame.Overlay.SpellIndex, 20);
  EXPECT_EQ(gGame.SpellTypes[20]->Cena, 33);
  EXPECT_EQ(gGame.SpellTypes[20]->Cena_Surov, 4);
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . 0:0");
}

// The building panel's own command buttons are made by its command panel; these tests put the
// table buttons on it with the panel's own operation and press them with the mouse.
TEST_F(InGamePanelTest, AQueuedPersonStartsTheProductionAndAHeroIsQueuedOnce) {
  ShowBar();
  cPersonType& footman = *map.PersonRow(2);
  footman.base.properties[5] = 600;
  footman.base.properties[6] = 50;
  footman.base.properties[7] = 5;
  cPersonType& heroPerson = *map.PersonRow(3);
  cHeroType& hero = *gGame.HeroTypes[2];
  hero.Id = 2;
  hero.Person = &heroPerson;
  heroPerson.HeroRow = &hero;
  for (cPersonType* person : {&footman, &heroPerson}) {
    person->IkonFile = "house.bmp";
    console->PersonStates.Set(person->Id, kStateAvailable);
  }
  cUnit& barracks = Building(20, 10, 30, 60);
  Building(21, 14, 30, 60);
  ClickCell(10, 30);
  ASSERT_EQ(PanelName(), "cBookManBuild");
  ASSERT_NE(Panel()->AddActionButton(0, 0, kSlotPerson, 2, &OnOrderButton, nullptr, false), nullptr);
  ASSERT_NE(Panel()->AddActionButton(1, 0, kSlotPerson, 3, &OnOrderButton, nullptr, false), nullptr);
  EXPECT_EQ(SlotAt(0, 0).moneyCost, 50);
  EXPECT_EQ(SlotAt(0, 0).rawMaterialCost, 5);

  ClickSlot(0, 0);
  EXPECT_EQ(console->Penize, 950);
  EXPECT_EQ(console->Surovina, 995);
  EXPECT_EQ(barracks.building->productionQueue, (std::list<int32_t>{2}));
  ASSERT_NE(barracks.timer, nullptr);
  EXPECT_EQ(barracks.timer->Period, 600);
  EXPECT_EQ(static_cast<uint32_t>(barracks.timer->tag), cHouse::kProductionMarker);
  EXPECT_EQ(barracks.timer->Unit.Get(), &barracks);
  cGameTimer* timer = barracks.timer;
  ClickSlot(0, 0);
  EXPECT_EQ(barracks.building->productionQueue, (std::list<int32_t>{2, 2}));
  EXPECT_EQ(barracks.timer, timer) << "a second person only lengthens the queue";

  // The hero's own type is queued once; its button goes.
  ClickSlot(1, 0);
  EXPECT_EQ(barracks.building->productionQueue, (std::list<int32_t>{2, 2, 3}));
  EXPECT_EQ(SlotAt(1, 0).button, nullptr);
  // In another building it is not queued again while the first has it.
  ClickCell(14, 30);
  ASSERT_EQ(Selection(), "21");
  ASSERT_NE(Panel()->AddActionButton(1, 0, kSlotPerson, 3, &OnOrderButton, nullptr, false), nullptr);
  const int32_t money = console->Penize;
  ClickSlot(1, 0);
  EXPECT_TRUE(gWorld.objekty.units[21].building->productionQueue.empty());
  EXPECT_EQ(console->Penize, money);
}

TEST_F(InGamePanelTest, HiringAHeroUsesUpTheBuildingsPropertyThatOfferedIt) {
  ShowBar();
  for (int32_t id : {3, 4}) {
    cHeroType& hero = *gGame.HeroTypes[id];
    hero.Id = id;
    hero.Person = map.PersonRow(10 + id);
    hero.Person->IkonFile = "house.bmp";
    hero.Cena = 100;
  }
  cUnit& house = Building(20, 10, 30, 60);
  ScriptConstant three, four, fourText;
  three.AssignInt(3);
  four.AssignInt(4);
  fourText.SetString("4");
  SetScriptVariable(house.properties, "HERO0", three);
  SetScriptVariable(house.properties, "HERO1", fourText);
  SetScriptVariable(house.properties, "HERO2", four);
  ClickCell(10, 30);
  ASSERT_NE(Panel()->AddActionButton(1, 0, kSlotHero, 4, &OnOrderButton, nullptr, false), nullptr);
  ClickSlot(1, 0);
  EXPECT_EQ(console->Penize, 900);
  const auto value = [&](const char* name) {
    ScriptConstant v;
    std::string text = "none";
    if (GetScriptVariable(house.properties, name, &v))
      ToText(v, &text);
    return text;
  };
  EXPECT_EQ(value("HERO0"), "3");
  EXPECT_EQ(value("HERO1"), "0");
  EXPECT_EQ(value("HERO2"), "4");
  EXPECT_EQ(SlotAt(1, 0).button, nullptr);
}

TEST_F(InGamePanelTest, ResearchTakesItsCostsKeepsTheRestoresAndCanBeCancelled) {
  ShowBar();
  cUnit& school = Building(20, 10, 30, 60);
  cUpgradeType& wall = *gGame.UpgradeTypes[201];
  wall.Cena = 20;
  wall.Cena_surov = 10;
  cUpgradeType& study = *gGame.UpgradeTypes[30];
  study.Cena = 70;
  study.Cena_surov = 7;
  study.Doba = 100;
  console->UpgradeStates.Set(30, kStateNeedsResearch);
  cRestoreType& repair = *gGame.RestoreTypes[5];
  school.restores.push_back(AdoptRef(new cRestore(&school, &repair)));
  school.restores.back()->Start();
  ClickCell(10, 30);
  const auto offer = [&] {
    Panel()->AddActionButton(0, 0, kSlotUpgrade, 201, &OnOrderButton, nullptr, false);
    Panel()->AddActionButton(1, 0, kSlotUpgrade, 30, &OnOrderButton, nullptr, false);
    if (sBookManSlot* slot = Panel()->AddActionButton(0, 1, kSlotRestore, 5, &OnOrderButton, nullptr, false))
      slot->restore = school.restores.back();
  };
  offer();
  // A wall kind starts the wall placement and takes nothing here.
  ClickSlot(0, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPlaceWall);
  EXPECT_EQ(console->Penize, 1000);
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . 0:0");
  ClickSlot(3, 2);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);

  offer();
  ClickSlot(1, 0);
  EXPECT_EQ(console->Penize, 930);
  EXPECT_EQ(console->Surovina, 993);
  EXPECT_EQ(console->UpgradeStates.Get(30), kStateResearching);
  ASSERT_NE(school.timer, nullptr);
  EXPECT_EQ(school.timer->tag, 30);
  EXPECT_EQ(Grid(), ". . . . / 9:5 . . . / . . . 0:0");
  EXPECT_EQ(gDesktop->cancelButton, SlotAt(3, 2).button);
  // The research cancel: the upgrade is offered again and its costs come back.
  ClickSlot(3, 2);
  EXPECT_EQ(console->UpgradeStates.Get(30), kStateNeedsResearch);
  EXPECT_EQ(school.timer, nullptr);
  EXPECT_EQ(console->Penize, 1000);
  EXPECT_EQ(console->Surovina, 1000);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
}

TEST_F(InGamePanelTest, ResearchInABuildingThatDesignsUnitsKeepsTheDesignButton) {
  ShowBar();
  cUnit& school = Building(20, 10, 30, 61);
  school.building->buildingType->tag |= 0x400;
  cUpgradeType& study = *gGame.UpgradeTypes[30];
  study.Doba = 100000;
  study.Sloupec = 2; // column 1, row 0
  study.Id_Build1 = 61;
  console->UpgradeStates.Set(30, kStateNeedsResearch);
  ClickCell(10, 30);
  ASSERT_EQ(PanelName(), "cBookManBuild");
  ASSERT_EQ(Grid(), "0:0 7:30 . . / . . . . / . . . .");
  ASSERT_EQ(SlotAt(0, 0).onClick, &OnUnitDesignButton);
  ClickSlot(1, 0);
  ASSERT_EQ(console->UpgradeStates.Get(30), kStateResearching);
  // The research cancel, and the design button put back in its place.
  EXPECT_EQ(Grid(), "0:0 . . . / . . . . / . . . 0:0");
  EXPECT_EQ(SlotAt(0, 0).onClick, &OnUnitDesignButton);
  EXPECT_EQ(SlotAt(3, 2).onClick, &OnCancelResearch);
  // It stays while the research runs.
  RunFor(1100);
  EXPECT_EQ(Grid(), "0:0 . . . / . . . . / . . . 0:0");
  EXPECT_EQ(SlotAt(0, 0).onClick, &OnUnitDesignButton);
}

// ---- the hints ---------------------------------------------------------------------------------

// One offer of a hint table: the rows it needs set up, the button it makes and what the player
// then sees: the hint's mark-up and whether the icon is in colour.
struct HintCase {
  const char* what;
  std::function<void()> setUp;
  int32_t kind, id;
  std::string text;
  uint8_t active;
};

class InGameHintTest : public InGamePanelTest {
protected:
  void SetUp() override {
    InGamePanelTest::SetUp();
    ShowBar();
    // The panel of a finished house in town 1 of the player: 10 places to live.
    Building(20, 10, 30, 60).building->buildingType->Populace = 10;
    gGame.UpgradeTypes[40]->Name = "Masonry";
    gGame.UpgradeTypes[41]->Name = "Tactics";
    for (int32_t id = 1; id <= 3; ++id)
      gGame.ItemTypes[id]->Id = id;
    gGame.ItemTypes[1]->Name = "Mail";
    gGame.ItemTypes[2]->Name = "Sword";
    gGame.ItemTypes[3]->Name = "Shield";
    // A strong fighter (2 to feed, 50 gold) and a plain one.
    cPersonType& strong = *map.PersonRow(2);
    strong.Name = "Knight";
    strong.HintPost = "Strong";
    strong.IkonFile = "house.bmp";
    strong.Id_itm_arm = 1;
    strong.Id_itm_wea = 2;
    strong.Id_itm_shi = 3;
    strong.TypyUtoku = 2;
    int32_t* p = strong.base.properties;
    p[0] = 10, p[16] = 1, p[17] = 2, p[18] = 3, p[19] = 4;
    p[1] = 12, p[20] = 5, p[2] = 40, p[3] = 7, p[13] = 2, p[14] = 6;
    p[6] = 50, p[8] = 2;
    cPersonType& plain = *map.PersonRow(4);
    plain.IkonFile = "house.bmp";
    plain.TypyUtoku = 1;
    plain.base.properties[1] = 3, plain.base.properties[2] = 20, plain.base.properties[3] = 4;
    plain.base.properties[8] = 1;
    // Whoever eats the other places: one soldier of a type that eats 8.
    map.PersonRow(3)->base.properties[8] = 8;
    Soldier(5, 30, 30, 1, 3);
    ClickCell(10, 30);
  }

  // The hint of the slot's button as the player sees it: the mouse over the button for a dozen
  // passes, one of which falls on a frame that rebuilds it.
  std::string HintOf(int32_t column, int32_t row) {
    const auto point = SlotPoint(column, row);
    Post(platform::WM_MOUSEMOVE, 0, point.first | point.second << 16);
    for (int32_t i = 0; i < 12; ++i)
      Pass();
    return SlotAt(column, row).button->hint->description;
  }
  void Check(const std::vector<HintCase>& cases) {
    for (const HintCase& c : cases) {
      SCOPED_TRACE(c.what);
      console->Penize = 1000;
      console->Surovina = 1000;
      c.setUp();
      ASSERT_EQ(PanelName(), "cBookManBuild");
      ASSERT_NE(Panel()->AddActionButton(0, 0, c.kind, c.id, &OnOrderButton, nullptr, false), nullptr);
      EXPECT_EQ(HintOf(0, 0), c.text);
      EXPECT_EQ(SlotAt(0, 0).button->Active, c.active);
    }
  }
  // Every unit slot from 30 on held (alive, as a unit that is still being made), so that the
  // player may make no more units; given back at the end.
  void FillTheUnitTable() {
    for (int32_t slot = 30; slot < cObjekty::kFirstProbeSlot; ++slot)
      if (!fixtures::TestMap::SlotTaken(slot)) {
        cUnit& unit = map.Slot(slot);
        unit.inUse = 1;
        unit.flags = kUnitAlive;
      }
  }
};

TEST_F(InGameHintTest, BuildingHintsListTheirCostsAndWhatIsMissing) {
  const auto tower = [this](int32_t id) -> cBuildingType& { return BuildingType(id); };
  BuildingType(71);
  Check({
      {"everything at once",
       [&] {
         cBuildingType& row = tower(70);
         row.HintPost = "A tower";
         row.Only_One = 1;
         row.Cena = 1100;
         row.Cena_Surov = 30;
         row.Id_B_ex1 = 71;
         row.id_U_resea = 40;
       },
       kSlotBuilding, 70,
       "<EGA(7)>A tower<BR><EGA(7)>Only one<BR><EGA(7)>Price: <EGA(12)>1100 <EGA(7)>gold<BR><EGA(7)>Wood: "
       "<EGA(14)>30<BR><EGA(12)>First build<EGA(14)> House 71<BR><EGA(12)>First research<EGA(14)> Masonry<BR>",
       0},
      {"the money equal to the price, the required house standing in the town",
       [&] {
         cBuildingType& row = tower(71);
         row.Cena = 1000;
         row.Id_B_ex1 = 60;
         row.Id_B_ex2 = 60;
       },
       kSlotBuilding, 71, "<EGA(7)>Price: <EGA(14)>1000 <EGA(7)>gold<BR>", 1},
      {"a house that must not stand",
       [&] {
         cBuildingType& row = tower(71);
         row.Cena = 0;
         row.Id_B_ex1 = row.Id_B_ex2 = 0;
         row.Id_B_Nex = 60;
       },
       kSlotBuilding, 71, "<EGA(12)>Not with<EGA(14)> House 60<BR>", 0},
      {"a required type the table does not have: no line, but not met",
       [&] {
         tower(71).Id_B_Nex = 0;
         tower(71).Id_B_ex1 = 150;
       },
       kSlotBuilding, 71, "", 0},
      {"the unit limit ends the text without a line break",
       [&] {
         tower(71).Id_B_ex1 = 0;
         tower(71).Cena = 5;
         FillTheUnitTable();
       },
       kSlotBuilding, 71, "<EGA(7)>Price: <EGA(14)>5 <EGA(7)>gold<BR><EGA(12)>No more units", 0},
  });
  // Offers of rows the tables do not have make no button and leave the place empty.
  for (const auto& [kind, id] : std::vector<std::pair<int32_t, int32_t>>{
           {kSlotBuilding, 150}, {kSlotUpgrade, 999}, {kSlotPerson, 0}, {kSlotRestore, -1}, {kSlotHero, 5}}) {
    EXPECT_EQ(Panel()->AddActionButton(1, 1, kind, id, &OnOrderButton, nullptr, false), nullptr) << kind << ":" << id;
    EXPECT_EQ(SlotAt(1, 1).button, nullptr);
  }
}

TEST_F(InGameHintTest, PeopleAndHeroHintsShowTheirFightingValuesAndTheirFood) {
  console->PersonStates.Set(2, kStateAvailable);
  gGame.HeroTypes[4]->Person = map.PersonRow(2);
  gGame.HeroTypes[4]->Cena = 300;
  gGame.HeroTypes[4]->Id = 4;
  const std::string knight = "<EGA(7)>Strong<BR><EGA(7)>Mail<BR><EGA(7)>Sword, Shield<BR>"
                             "<EGA(7)>Attack: <EGA(15)>10 (1,2,3,4)<BR><EGA(7)>Defence: <EGA(15)>12 (5)<BR>"
                             "<EGA(7)>Lives: <EGA(15)>40<BR><EGA(7)>Speed: <EGA(15)>7<BR>"
                             "<EGA(7)>Range: <EGA(15)>(2 - 6)<BR>";
  Check({
      {"8 of 10 places taken: 2 more fit", [] {}, kSlotPerson, 2,
       knight + "<EGA(7)>Price: <EGA(14)>50 <EGA(7)>gold<BR><EGA(7)>People: <EGA(15)>2<BR>", 1},
      {"a hero of the same type", [] {}, kSlotHero, 4,
       knight + "<EGA(7)>Price: <EGA(14)>300 <EGA(7)>gold<BR><EGA(7)>People: <EGA(15)>2<BR>", 1},
      {"9 of 10 taken: one too many, and the research it waits for",
       [&] {
         map.PersonRow(3)->base.properties[8] = 9;
         map.PersonRow(2)->id_U_resea = 40;
       },
       kSlotPerson, 2,
       knight +
           "<EGA(7)>Price: <EGA(14)>50 <EGA(7)>gold<BR><EGA(7)>People: <EGA(12)>2<BR><EGA(12)>Build more houses<BR>"
           "<EGA(12)>First research<EGA(14)> Masonry<BR>",
       0},
      {"a type the player may not train yet: grey without a line",
       [&] {
         map.PersonRow(3)->base.properties[8] = 8;
         map.PersonRow(2)->id_U_resea = 0;
         console->PersonStates.Set(2, kStateNeedsResearch);
       },
       kSlotPerson, 2, knight + "<EGA(7)>Price: <EGA(14)>50 <EGA(7)>gold<BR><EGA(7)>People: <EGA(15)>2<BR>", 0},
  });
}

TEST_F(InGameHintTest, UpgradeHintsListEveryBonusAndTheTownLevel) {
  cUpgradeType& sharper = *gGame.UpgradeTypes[30];
  sharper.HintPost = "Sharper blades";
  sharper.Id_Class = 5;
  sharper.bUtoC_anim = 3;
  sharper.bCas = -5;
  sharper.pZivotu = 10;
  sharper.Cena = 70;
  sharper.Id_idx_ex = 2;
  cUpgradeType& drill = *gGame.UpgradeTypes[31];
  drill.bUtoC = 2;
  drill.bUtoC_huma = 1;
  cTown& town = *gGame.Towns[1];
  Check({
      {"a heading over the attack on animals, a minus, a percent, two groups, no village", [] {}, kSlotUpgrade, 30,
       "<EGA(7)>Sharper blades<BR><EGA(7)>Upgrades all Archers Soldiers <BR><EGA(7)>Attack<BR>"
       "<EGA(7)> - Animals:<EGA(15)>  +3<BR><EGA(7)>Speed:<EGA(15)>  -5<BR>"
       "<EGA(7)>Lives:<EGA(15)> +10<EGA(7)> %<BR><EGA(7)>Price: <EGA(14)>70 <EGA(7)>gold<BR>"
       "<EGA(12)>Needs a village<BR>",
       0},
      {"a village is enough", [&] { town.ixUsedlost = 2; }, kSlotUpgrade, 30,
       "<EGA(7)>Sharper blades<BR><EGA(7)>Upgrades all Archers Soldiers <BR><EGA(7)>Attack<BR>"
       "<EGA(7)> - Animals:<EGA(15)>  +3<BR><EGA(7)>Speed:<EGA(15)>  -5<BR>"
       "<EGA(7)>Lives:<EGA(15)> +10<EGA(7)> %<BR><EGA(7)>Price: <EGA(14)>70 <EGA(7)>gold<BR>",
       1},
      {"no heading after the attack line; a town needed",
       [&] {
         drill.Id_idx_ex = 3;
       },
       kSlotUpgrade, 31,
       "<EGA(7)>Attack:<EGA(15)>  +2<BR><EGA(7)> - Humans:<EGA(15)>  +1<BR><EGA(12)>Needs a town<BR>", 0},
      {"level 4 while the best town has 3: grey without a line",
       [&] {
         town.ixUsedlost = 3;
         drill.Id_idx_ex = 4;
       },
       kSlotUpgrade, 31, "<EGA(7)>Attack:<EGA(15)>  +2<BR><EGA(7)> - Humans:<EGA(15)>  +1<BR>", 0},
      {"the research before and the house that stands",
       [&] {
         drill.Id_idx_ex = 3;
         drill.Id_U_ex1 = 41;
         drill.Id_B_ex = 60;
       },
       kSlotUpgrade, 31,
       "<EGA(7)>Attack:<EGA(15)>  +2<BR><EGA(7)> - Humans:<EGA(15)>  +1<BR>"
       "<EGA(12)>First research<EGA(14)> Tactics<BR>",
       0},
      {"researched", [&] { console->UpgradeStates.Set(41, kStateAvailable); }, kSlotUpgrade, 31,
       "<EGA(7)>Attack:<EGA(15)>  +2<BR><EGA(7)> - Humans:<EGA(15)>  +1<BR>", 1},
  });
}

TEST_F(InGameHintTest, RestoreAndSpellHintsLeaveOutTheLinesOfTheirOwnCosts) {
  for (int32_t id : {18, 14, 5, 6})
    gGame.RestoreTypes[id]->HintPost = "A gift";
  gGame.RestoreTypes[18]->Cena = 2000;
  gGame.RestoreTypes[14]->Cena_Surov = 5;
  gGame.RestoreTypes[5]->Cena = 10;
  gGame.RestoreTypes[5]->Cena_Surov = 5;
  gGame.RestoreTypes[6]->Id_Person = 4;
  cSpellType& summon = *gGame.SpellTypes[5];
  summon.HintPost = "Calls a helper";
  summon.TAG = 4;
  const std::string plain = "<EGA(7)>Defence: <EGA(15)>3<BR><EGA(7)>Lives: <EGA(15)>20<BR>"
                            "<EGA(7)>Speed: <EGA(15)>4<BR>";
  Check({
      {"restore 18: money short, no money line", [] {}, kSlotRestore, 18, "<EGA(7)>A gift<BR>", 0},
      {"restore 14: no raw-material line", [] {}, kSlotRestore, 14, "<EGA(7)>A gift<BR>", 1},
      {"another restore shows both", [] {}, kSlotRestore, 5,
       "<EGA(7)>A gift<BR><EGA(7)>Price: <EGA(14)>10 <EGA(7)>gold<BR><EGA(7)>Wood: <EGA(14)>5<BR>", 1},
      {"a restore that makes a person: its own description, then the person's", [] {}, kSlotRestore, 6,
       "<EGA(7)>A gift<BR>" + plain + "<BR><EGA(7)>People: <EGA(15)>1<BR>", 1},
      {"a summoning spell names its person", [] {}, kSlotSpell, 5,
       "<EGA(7)>Calls a helper<BR>" + plain + "<BR>", 1},
      {"the unit limit stops the restore's person and the summoning", [&] { FillTheUnitTable(); }, kSlotRestore, 6,
       "<EGA(7)>A gift<BR>" + plain + "<BR><EGA(7)>People: <EGA(15)>1<BR><EGA(12)>No more units<BR>", 0},
      {"and the summoning spell", [] {}, kSlotSpell, 5,
       "<EGA(7)>Calls a helper<BR>" + plain + "<BR><EGA(12)>No more units<BR>", 0},
      {"a spell without a limit", [] {}, kSlotSpell, 6, "", 1},
  });
}

// The hint of a shown button is rebuilt on every tenth frame of the second only, and not at all
// while it is not shown; the icon's colour follows the money on every frame.
TEST_F(InGameHintTest, AHintIsRebuiltOnlyWhileShownAndOnTheTenthFrames) {
  BuildingType(70).Cena = 500;
  ASSERT_NE(Panel()->AddActionButton(0, 0, kSlotBuilding, 70, &OnOrderButton, nullptr, false), nullptr);
  const std::string payable = "<EGA(7)>Price: <EGA(14)>500 <EGA(7)>gold<BR>";
  const std::string lacking = "<EGA(7)>Price: <EGA(12)>500 <EGA(7)>gold<BR>";
  ASSERT_EQ(HintOf(0, 0), payable);
  const cComButton& button = *SlotAt(0, 0).button;
  int32_t rebuilds = 0;
  std::string shown = payable;
  for (int32_t pass = 0; pass < 25; ++pass) {
    SCOPED_TRACE(pass);
    const bool poor = pass % 2 == 0;
    console->Penize = poor ? 100 : 1000;
    // The clock steps on, then a pass runs: its panel refresh comes before its own tick of the
    // game clock, so it sees this count of frames.
    Advance(10);
    const bool tenth = gGameClock.framesThisSecond % 10 == 1;
    RunIdlePass();
    if (tenth) {
      shown = poor ? lacking : payable;
      ++rebuilds;
    }
    EXPECT_EQ(button.hint->description, shown);
    EXPECT_EQ(button.Active, poor ? 0 : 1);
  }
  EXPECT_GE(rebuilds, 2);
  // The mouse elsewhere: the text stays as it was, the colour still follows.
  Post(platform::WM_MOUSEMOVE, 0, 500 | 300 << 16);
  Pass();
  const std::string left = button.hint->description;
  for (int32_t pass = 0; pass < 25; ++pass) {
    console->Penize = pass % 2 == 0 ? 100 : 1000;
    Pass();
    EXPECT_EQ(button.hint->description, left);
    EXPECT_EQ(button.Active, pass % 2 == 0 ? 0 : 1);
  }
}

TEST_F(InGameHintTest, SpellAndRestoreButtonsShowHowFarTheirWaitHasRun) {
  cUnit& caster = gWorld.objekty.units[5];
  cSoldier& soldier = *caster.soldier;
  Select({5});
  ASSERT_EQ(PanelName(), "cBookManOneSoldier");
  ASSERT_NE(Panel()->AddActionButton(0, 0, kSlotSpell, 6, &OnOrderButton, nullptr, false), nullptr);
  const cComButton& spell = *SlotAt(0, 0).button;
  struct Wait {
    int32_t clock, cooldown, nextCast, progress;
  };
  for (const Wait& w : {Wait{1000, 100, 1050, 127}, Wait{1000, 0, 1050, 255}, Wait{1000, 100, 2000, 255},
                        Wait{10'000'000, 100, 10'000'050, 127}, Wait{10'000'000, 100, 0, 255},
                        Wait{10'000'000, 20'000'000, 20'000'000, 127}}) {
    SCOPED_TRACE(w.clock);
    gGame.Timers.GameSecondClock = w.clock;
    soldier.CurrentProps.properties[12] = w.cooldown;
    soldier.NextCastTime = w.nextCast;
    Pass();
    EXPECT_EQ(spell.Progress, w.progress);
  }

  // A restore: full when ready, empty while it has no timer.
  cRestoreType& gift = *gGame.RestoreTypes[7];
  cRestore* restore = caster.restores.emplace_back(AdoptRef(new cRestore(&caster, &gift))).Get();
  sBookManSlot* slot = Panel()->AddActionButton(1, 0, kSlotRestore, 7, &OnOrderButton, nullptr, false);
  ASSERT_NE(slot, nullptr);
  slot->restore = restore;
  Pass();
  EXPECT_EQ(slot->button->Progress, 0);
  restore->Start();
  Pass();
  EXPECT_EQ(slot->button->Progress, 255);
}

} // namespace

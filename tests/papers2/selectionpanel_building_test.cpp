// The panel of one selected building at 1024 x 768, chosen by a click on the map: its command
// buttons by section (with the player's script variables and the building's properties), the
// once-a-second refresh in place, research and its cancel, the four views below the buttons
// with the production queue and its icons, and the pixels of the production bar and the queue.
#include "panel_fixture.h"

#include "Kelmarod/gtimer.h"
#include "Kelmarod/research.h"
#include "fixtures/audio/audiofixtures.h"
#include "Kelmarod/propertymap.h"
#include "main/mainloop.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/combar.h"
#include "sound/soundeffects.h"
#include "sound/soundstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using namespace paneltest;

constexpr uint32_t kTagWorker = 0x1, kTagHeroProperties = 0x8, kTagSoldierVariables = 0x10,
                   kTagHeroVariables = 0x40, kTagUnitDesign = 0x400;
// The building type of the tests' buildings, and the person types they train.
constexpr int32_t kHall = 60;
constexpr int32_t kWorker = 2, kArcher = 3, kKnight = 4, kElf = 5;

class BuildingPanelTest : public InGamePanelTest {
protected:
  void SetUp() override {
    InGamePanelTest::SetUp();
    ShowBar();
    dir.WriteFile("DATA/building.txt", "lVystavba=Building\nlVycvik=Training\nlReinkarnace=Rebirth\nlVyzkum=Research\n");
    gLang.Load("DATA/building.txt", false);
    for (int32_t id : {kWorker, kArcher, kKnight, kElf}) {
      cPersonType& person = *map.PersonRow(id);
      person.Race = id == kElf ? &elves : &humans;
      person.IkonFile = "house.bmp";
      person.Name = "Person " + std::to_string(id);
      person.base.properties[5] = 100'000; // Doba: nothing finishes while a test runs
      person.base.properties[6] = 10 * id;  // Cena
      person.base.properties[7] = id;       // Cena_Surov
    }
    humans.Id_Work = kWorker;
  }

  // The building's type row, with a tag.
  cBuildingType& Hall(uint32_t tag = 0) {
    cBuildingType& row = BuildingType(kHall);
    row.tag = tag;
    return row;
  }
  // The hall in slot 20, clicked: its panel.
  cUnit& SelectHall() {
    cUnit& hall = gWorld.objekty.units[20].building != nullptr ? gWorld.objekty.units[20] : Building(20, 10, 30, kHall);
    ClickCell(10, 30);
    return hall;
  }
  cBookManBuild& BuildPanel() {
    EXPECT_EQ(PanelName(), "cBookManBuild");
    return *static_cast<cBookManBuild*>(Panel());
  }
  void SetVariable(PropertyMap& map, const std::string& name, int32_t value) {
    ScriptConstant held;
    held.AssignInt(value);
    SetScriptVariable(map, name, held);
  }
  // Passes up to the first frame of the next second, when the panel refreshes in place.
  void NextSecond() {
    for (int32_t i = 0; i < 400; ++i) {
      Pass();
      if (gGameClock.framesThisSecond == 1)
        break;
    }
    Pass();
  }
  // The screen point of a point of the panel paper's layout.
  std::pair<int32_t, int32_t> PanelPoint(int32_t x, int32_t y) const {
    const cPaper* paper = gDesktop->PanelPaper();
    const float sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
    const float sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
    return {paper->x + static_cast<int32_t>(static_cast<float>(x) * sx),
            paper->y + static_cast<int32_t>(static_cast<float>(y) * sy)};
  }
  int32_t X0() const { return gDesktop->panelTextRect[0]; }
  int32_t Y0() const { return gDesktop->panelTextRect[1]; }
  // The queue icons' user words, "position:type" each, "-" for an empty frame.
  std::string QueueIcons() {
    std::string text;
    for (const cComButton* icon : BuildPanel().queueIcons) {
      if (!text.empty())
        text += " ";
      const auto word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(icon != nullptr ? icon->UserData : nullptr));
      text += icon == nullptr ? "none" : word == 0 ? "-" : std::to_string(word >> 16) + ":" + std::to_string(word & 0xFFFF);
    }
    return text;
  }
  void Queue(cUnit& hall, std::list<int32_t> entries) { hall.building->SetProductionQueue(entries); }
};

// ---- the command buttons ----------------------------------------------------------------

TEST_F(BuildingPanelTest, ForeignAndUnfinishedBuildingsOfferNothingATowerAttacksAndStops) {
  Hall(kTagWorker).UtoC = 7;
  console->PersonStates.Set(kWorker, kStateAvailable);
  // Another player's hall: no buttons.
  cTown& foreign = map.AddTown(2, 2);
  foreign.Present = 1;
  cUnit& theirs = AddBuilding(21, 14, 30, 2);
  theirs.building->buildingType = &BuildingType(kHall);
  theirs.building->unit = &theirs;
  theirs.building->info[0].buildCounter = BuildingType(kHall).Doba = 50;
  theirs.seen = 1;
  theirs.visibleFootprintCells = 1;
  ClickCell(14, 30);
  ASSERT_EQ(Selection(), "21");
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . .");

  // Ours, not finished: none either.
  cUnit& hall = Building(20, 10, 30, kHall);
  hall.building->info[0].buildCounter = 20;
  ClickCell(10, 30);
  ASSERT_EQ(Selection(), "20");
  EXPECT_EQ(Grid(), ". . . . / . . . . / . . . .");

  // Finished: attack and a plain stop, the worker over the attack button's place, the point.
  hall.building->info[0].buildCounter = 50;
  gGame.SelectUnit(0, true);
  ClickCell(10, 30);
  EXPECT_EQ(Grid(), "6:2 0:8 . . / . . . . / . . . 0:7");
  Hall(0);
  gGame.SelectUnit(0, true);
  ClickCell(10, 30);
  EXPECT_EQ(Grid(), "0:2 0:8 . . / . . . . / . . . .");
  EXPECT_EQ(SlotAt(1, 0).button->Toggle, 0);
  EXPECT_EQ(SlotAt(1, 0).button->Latched, 0);
  // "Obrana" stops the tower's orders.
  hall.orders.Push(18, 5 | 5 << 16, 0, 4);
  ASSERT_NE(Orders(20), "");
  ClickSlot(1, 0);
  EXPECT_EQ(Orders(20), "");
}

TEST_F(BuildingPanelTest, ResearchLeavesOnlyItsButtonsAndItsCancelGivesEverythingBack) {
  Hall(kTagUnitDesign).UtoC = 7;
  cUnit& hall = Building(20, 10, 30, kHall);
  // A ready restore at position 5 and one that is neither ready nor recharging at 6.
  for (const auto& [id, position] : std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {6, 6}}) {
    gGame.RestoreTypes[id]->Sloupec = position;
    hall.restores.push_back(AdoptRef(new cRestore(&hall, gGame.RestoreTypes[id].Get())));
  }
  hall.restores.front()->Start();
  cUpgradeType& study = *gGame.UpgradeTypes[30];
  study.Sloupec = 7;
  study.Id_Build1 = kHall;
  study.Cena = 70;
  study.Cena_surov = 7;
  study.Doba = 100'000;
  study.Name = "Study";
  study.HintPost = "Learn";
  console->UpgradeStates.Set(30, kStateNeedsResearch);
  SelectHall();
  // The design button took the attack button's place.
  EXPECT_EQ(Grid(), "0:0 0:8 . . / 9:5 . 7:30 . / . . . .");
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeIdle);

  ClickSlot(2, 1);
  ASSERT_NE(hall.timer, nullptr);
  EXPECT_EQ(console->UpgradeStates.Get(30), kStateResearching);
  EXPECT_EQ(console->Penize, 930);
  Pass();
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeResearch);
  EXPECT_EQ(BuildPanel().modeText->MarkupText, "Research");
  ASSERT_NE(BuildPanel().researchIcon, nullptr);
  // The upgrade's icon with its name and what it does as the hint.
  EXPECT_EQ(BuildPanel().researchIcon->hint->name, "Study");
  EXPECT_EQ(BuildPanel().researchIcon->hint->description, "<EGA(7)>Learn<BR>");
  // The panel built again while the research runs: attack, stop, the restore, the design
  // button and the research cancel.
  gGame.SelectUnit(0, true);
  ClickCell(10, 30);
  EXPECT_EQ(Grid(), "0:0 0:8 . . / 9:5 . . . / . . . 0:0");
  EXPECT_EQ(gDesktop->cancelButton, SlotAt(3, 2).button);
  NextSecond();
  EXPECT_EQ(Grid(), "0:0 0:8 . . / 9:5 . . . / . . . 0:0") << "no refresh in place while research runs";

  ClickSlot(3, 2);
  EXPECT_EQ(console->UpgradeStates.Get(30), kStateNeedsResearch);
  EXPECT_EQ(console->Penize, 1000);
  EXPECT_EQ(console->Surovina, 1000);
  EXPECT_EQ(hall.timer, nullptr);
  EXPECT_EQ(Grid(), "0:0 0:8 . . / 9:5 . 7:30 . / . . . .");
  Pass();
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeIdle);

  // The restore used and not recharging leaves its place at the next refresh in place.
  hall.restores.front()->ready = 0;
  NextSecond();
  EXPECT_EQ(Grid(), "0:0 0:8 . . / . . 7:30 . / . . . .");

  // A research that ends leaves its cancel button over: the buttons are built again, without
  // the upgrade now researched.
  cUpgradeType& drill = *gGame.UpgradeTypes[31];
  drill.Sloupec = 8;
  drill.Id_Build1 = kHall;
  drill.Doba = 200;
  console->UpgradeStates.Set(31, kStateNeedsResearch);
  NextSecond();
  ASSERT_EQ(Grid(), "0:0 0:8 . . / . . 7:30 7:31 / . . . .");
  ClickSlot(3, 1);
  // Only the design button and the research cancel.
  ASSERT_EQ(Grid(), "0:0 . . . / . . . . / . . . 0:0");
  for (int32_t i = 0; i < 2000 && hall.timer != nullptr; ++i)
    Pass();
  ASSERT_EQ(hall.timer, nullptr);
  EXPECT_EQ(console->UpgradeStates.Get(31), kStateAvailable);
  Pass();
  EXPECT_EQ(Grid(), "0:0 0:8 . . / . . 7:30 . / . . . .");
  EXPECT_EQ(gDesktop->cancelButton, nullptr);
}

TEST_F(BuildingPanelTest, TheScriptsVariablesAndTheBuildingsPropertiesChooseSoldiersAndHeroes) {
  Hall(kTagSoldierVariables);
  const auto text = [](const char* value) {
    ScriptConstant held;
    held.SetString(value);
    return held;
  };
  SetVariable(console->ScriptVariables, "ARM21", kArcher);
  SetVariable(console->ScriptVariables, "ARM30", kElf); // another race's
  SetScriptVariable(console->ScriptVariables, "ARM01", text("4"));
  ScriptConstant decimal;
  decimal.SetFloat(3.7f);
  SetScriptVariable(console->ScriptVariables, "ARM11", decimal);
  SetVariable(console->ScriptVariables, "ARM32", 99); // no such person type
  SelectHall();
  EXPECT_EQ(Grid(), ". . . . / 6:4 6:3 6:3 . / . . . 0:7");

  // Heroes by the player's variables, twelve places in reading order; one queued in another
  // building of the player is not offered, and the gathering point takes (3, 2).
  for (int32_t id = 1; id <= 4; ++id) {
    gGame.HeroTypes[id]->Id = id;
    gGame.HeroTypes[id]->Person = map.PersonRow(10 + id);
    map.PersonRow(10 + id)->IkonFile = "house.bmp";
  }
  Hall(kTagHeroVariables);
  SetVariable(console->ScriptVariables, "HERO0", 1);
  SetVariable(console->ScriptVariables, "HERO5", 2);
  SetVariable(console->ScriptVariables, "HERO7", 3);
  SetVariable(console->ScriptVariables, "HERO11", 3);
  SetVariable(console->ScriptVariables, "HERO4", 4);
  SetVariable(console->ScriptVariables, "HERO9", 0);
  cUnit& barracks = Building(21, 14, 30, 61);
  Queue(barracks, {14});
  gGame.SelectUnit(0, true);
  ClickCell(10, 30);
  EXPECT_EQ(Grid(), "6:11 . . . / . 6:12 . 6:13 / . . . 0:7");

  // Heroes by the building's properties in the first row; a property turned 0 takes its button
  // away at the next refresh in place, the others stay.
  Hall(kTagHeroProperties);
  cUnit& hall = gWorld.objekty.units[20];
  SetVariable(hall.properties, "HERO0", 3);
  SetScriptVariable(hall.properties, "HERO1", text("4"));
  SetVariable(hall.properties, "HERO2", 2);
  gGame.SelectUnit(0, true);
  ClickCell(10, 30);
  EXPECT_EQ(Grid(), "2:3 2:4 2:2 . / . . . . / . . . 0:7");
  cComButton* first = SlotAt(0, 0).button;
  SetVariable(hall.properties, "HERO1", 0);
  NextSecond();
  EXPECT_EQ(Grid(), "2:3 . 2:2 . / . . . . / . . . 0:7");
  EXPECT_EQ(SlotAt(0, 0).button, first);
}

TEST_F(BuildingPanelTest, TheBuildingTypesAndUpgradesOfferedHereAndTheGatheringPoint) {
  Hall(0);
  struct Made {
    int32_t id, position;
  };
  for (const Made& m : {Made{70, 1}, Made{71, 2}, Made{73, 3}, Made{74, 4}, Made{75, 5}}) {
    cBuildingType& row = BuildingType(m.id);
    row.sloupec = m.position;
    row.Id_B_Buil1 = kHall;
    console->BuildStates.Set(m.id, kStateAvailable);
  }
  // 71 is kept once per town, and its upgrade 72 is being built in the town.
  BuildingType(71).Only_One = 1;
  BuildingType(72).Id_Pred = 71;
  BuildingType(71).Id_Next = 72;
  cUnit& site = Building(22, 18, 30, 72);
  site.building->info[0].buildCounter = 0;
  BuildingType(72).Doba = 10;
  // 73 waits for a forbidden research; 74 names a building type the table lacks as forbidden;
  // 75 is kept once per town on a chain that never ends.
  BuildingType(73).id_U_resea = 40;
  console->UpgradeStates.Set(40, kStateForbidden);
  BuildingType(74).Id_B_Nex = 150;
  BuildingType(75).Only_One = 1;
  BuildingType(75).Id_Pred = 76;
  BuildingType(76).Id_Pred = 75;
  // Upgrades: 31 offered; 32's exclusive partner is forbidden; 34's follow-up is in research;
  // 36's partner has a follow-up in research.
  const auto upgrade = [&](int32_t id, int32_t position) -> cUpgradeType& {
    cUpgradeType& row = *gGame.UpgradeTypes[id];
    row.Sloupec = position;
    row.Id_Build1 = kHall;
    console->UpgradeStates.Set(id, kStateNeedsResearch);
    return row;
  };
  upgrade(31, 9);
  upgrade(32, 10).Id_U_ex1 = 33;
  console->UpgradeStates.Set(33, kStateForbidden);
  upgrade(34, 11).Id_U_Out1 = 35;
  console->UpgradeStates.Set(35, kStateResearching);
  upgrade(36, 6).Id_U_ex2 = 37;
  gGame.UpgradeTypes[37]->Id_U_Out2 = 38;
  console->UpgradeStates.Set(38, kStateResearching);
  // A person made here at 12: a producing building, whose gathering point takes (3, 2).
  cPersonType& archer = *map.PersonRow(kArcher);
  archer.Sloupec = 12;
  archer.Id_Build2 = kHall;
  SelectHall();
  EXPECT_EQ(Grid(), "1:70 . . 1:74 / 1:75 . . . / 7:31 . . 0:7");
  EXPECT_EQ(gGame.Overlay.HasGatheringPoint, 1);

  // In place: what appeared is added, the rest kept, and the gathering point only on a free
  // place (the person made here takes it back first).
  cComButton* kept = SlotAt(0, 0).button;
  upgrade(39, 10);
  SlotAt(3, 2).Clear();
  NextSecond();
  EXPECT_EQ(Grid(), "1:70 . . 1:74 / 1:75 . . . / 7:31 7:39 . 6:3");
  EXPECT_EQ(SlotAt(0, 0).button, kept);
}

// ---- the views below the buttons ------------------------------------------------------

TEST_F(BuildingPanelTest, TheViewFollowsWhatTheBuildingDoes) {
  Hall(0).Doba = 50;
  BuildingType(kUnattackableBuildingType);
  cTown& foreign = map.AddTown(2, 2);
  foreign.Present = 1;
  cUnit& idle = Building(20, 10, 30, kHall);
  cUnit& site = Building(21, 14, 30, kHall);
  site.building->info[0].buildCounter = 20;
  cUnit& barracks = Building(22, 18, 30, kHall);
  Queue(barracks, {kArcher});
  for (int32_t id : {30, 31})
    gGame.UpgradeTypes[id]->Doba = 100'000;
  cUnit& school = Building(23, 22, 30, kHall);
  StartResearch(gGame.UpgradeTypes[30].Get(), &school);
  cUnit& quarry = Building(24, 26, 30, kUnattackableBuildingType);
  StartResearch(gGame.UpgradeTypes[31].Get(), &quarry);
  cUnit& theirs = Building(25, 30, 30, kHall);
  theirs.building->info[0].town = &foreign;
  theirs.building->info[0].buildCounter = 20;
  Queue(theirs, {kArcher});
  ASSERT_NE(school.timer, nullptr);
  struct Case {
    const cUnit* unit;
    int32_t mode;
    const char* heading;
  };
  for (const Case& c : {Case{&idle, cBookManBuild::kModeIdle, ""}, Case{&site, cBookManBuild::kModeConstruction, "Building"},
                        Case{&barracks, cBookManBuild::kModeProduction, "Training"},
                        Case{&school, cBookManBuild::kModeResearch, "Research"},
                        Case{&quarry, cBookManBuild::kModeIdle, ""}, Case{&theirs, cBookManBuild::kModeIdle, ""}}) {
    const int32_t slot = static_cast<int32_t>(c.unit - gWorld.objekty.units);
    SCOPED_TRACE(slot);
    gGame.SelectUnit(0, true);
    ClickCell(c.unit->building->position[0], c.unit->building->position[1]);
    ASSERT_EQ(Selection(), std::to_string(slot));
    EXPECT_EQ(BuildPanel().mode, c.mode);
    ASSERT_NE(BuildPanel().modeText, nullptr);
    EXPECT_EQ(BuildPanel().modeText->MarkupText, c.heading);
  }
  // The construction bar runs from 0 to the type's time and stands still with the counter.
  gGame.SelectUnit(0, true);
  ClickCell(14, 30);
  const cComProgressBar& bar = *BuildPanel().bar;
  EXPECT_EQ(bar.Minimum, 0);
  EXPECT_EQ(bar.Maximum, 50);
  EXPECT_EQ(bar.Value, 20);
  Pass();
  EXPECT_EQ(bar.Value, 20);
  site.building->info[0].buildCounter = 31;
  Pass();
  EXPECT_EQ(bar.Value, 31);
  // Finished: the idle view at once.
  site.building->info[0].buildCounter = 50;
  Pass();
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeIdle);
}

TEST_F(BuildingPanelTest, TheIdleViewShowsTheBuildingsNumberAndThePlayersDefence) {
  cBuildingType& row = Hall(0);
  cUnit& hall = Building(20, 10, 30, kHall);
  const auto image = [](const cComButton* icon) {
    return icon == nullptr ? std::string("none") : static_cast<const cComPicture*>(icon->NormalChildren[0])->image->name;
  };
  // Neither attack nor population: no number icon, an empty number.
  SelectHall();
  EXPECT_EQ(image(BuildPanel().numberIcon), "none");
  EXPECT_EQ(BuildPanel().modeText->MarkupText, "");
  EXPECT_EQ(BuildPanel().secondText->MarkupText, "10");
  EXPECT_EQ(image(BuildPanel().defenceIcon), "SCRIPT/IKONY/OBRANNECISLO.BMP");
  EXPECT_EQ(BuildPanel().observerIcon, nullptr);
  EXPECT_NE(BuildPanel().pictures[0], nullptr);
  EXPECT_NE(BuildPanel().pictures[1], nullptr);
  // Both: the population wins, its icon and its number.
  row.UtoC = 7;
  row.Populace = 5;
  gGame.SelectUnit(0, true);
  SelectHall();
  EXPECT_EQ(image(BuildPanel().numberIcon), "SCRIPT/IKONY/POPULACE.BMP");
  EXPECT_EQ(BuildPanel().modeText->MarkupText, "5");
  // A research timer that names no upgrade: only the two frame pictures.
  gGame.UpgradeTypes[30]->Doba = 100'000;
  StartResearch(gGame.UpgradeTypes[30].Get(), &hall);
  ASSERT_NE(hall.timer, nullptr);
  hall.timer->tag = 0;
  Pass();
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeResearch);
  EXPECT_EQ(BuildPanel().modeText, nullptr);
  EXPECT_EQ(BuildPanel().bar, nullptr);
  EXPECT_NE(BuildPanel().pictures[0], nullptr);
  EXPECT_NE(BuildPanel().pictures[1], nullptr);
}

TEST_F(BuildingPanelTest, TheQueueShowsSevenEntriesAndAClickTakesOneBack) {
  map.PersonRow(kKnight)->base.properties[5] = 90'000;
  cUnit& hall = Building(20, 10, 30, kHall);
  Queue(hall, {kArcher, kKnight, kWorker, kArcher, kKnight, kWorker, kArcher, kKnight, kWorker});
  SelectHall();
  ASSERT_EQ(BuildPanel().mode, cBookManBuild::kModeProduction);
  EXPECT_EQ(QueueIcons(), "0:3 1:4 2:2 3:3 4:4 5:2 6:3");
  const auto clickIcon = [&](int32_t position) {
    const auto point = position == 0 ? PanelPoint(X0() + 8 + 27, Y0() + 40 + 27)
                                     : PanelPoint(X0() + 42 * position - 5 + 18, Y0() + 123 + 18);
    Click(point.first, point.second);
  };
  const auto queue = [&] {
    std::string text;
    for (int32_t type : hall.building->productionQueue)
      text += std::to_string(type);
    return text;
  };

  // Position 2: its price back, the rest moves up.
  clickIcon(2);
  EXPECT_EQ(queue(), "34342342");
  EXPECT_EQ(console->Penize, 1020);
  EXPECT_EQ(console->Surovina, 1002);
  Pass();
  EXPECT_EQ(QueueIcons(), "0:3 1:4 2:3 3:4 4:2 5:3 6:4");
  // The entry in production: the next one starts with its own time.
  clickIcon(0);
  EXPECT_EQ(queue(), "4342342");
  ASSERT_NE(hall.timer, nullptr);
  EXPECT_EQ(hall.timer->Period, 90'000);
  EXPECT_EQ(static_cast<uint32_t>(hall.timer->tag), cHouse::kProductionMarker);
  Pass();
  EXPECT_EQ(QueueIcons(), "0:4 1:3 2:4 3:2 4:3 5:4 6:2");

  // An icon left over from before the queue changed takes nothing back.
  cComButton* stale = BuildPanel().queueIcons[6];
  hall.building->productionQueue.resize(3);
  const int32_t money = console->Penize;
  OnQueueIconClick(stale);
  EXPECT_EQ(queue(), "434");
  EXPECT_EQ(console->Penize, money);
  Pass();
  EXPECT_EQ(QueueIcons(), "0:4 1:3 2:4 - - - -");

  // The last entry cancelled: the idle view at once.
  Queue(hall, {kArcher});
  Pass();
  clickIcon(0);
  EXPECT_EQ(queue(), "");
  EXPECT_EQ(hall.timer, nullptr);
  EXPECT_EQ(BuildPanel().mode, cBookManBuild::kModeIdle);

  // A hero in production is reborn.
  map.PersonRow(kKnight)->HeroRow = gGame.HeroTypes[1].Get();
  Queue(hall, {kKnight});
  Pass();
  EXPECT_EQ(BuildPanel().modeText->MarkupText, "Rebirth");
  map.PersonRow(kKnight)->HeroRow = nullptr;
}

TEST_F(BuildingPanelTest, TheProductionBarAndTheQueueIconsOnTheScreen) {
  BuildingType(kHall).WavFile = "Sound\\hall.wav";
  dir.WriteFile("Sound/hall.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(5 * 44100, 2)));
  map.PersonRow(kArcher)->base.properties[5] = 2000;
  cUnit& hall = Building(20, 10, 30, kHall);
  Queue(hall, {kArcher, kKnight, kWorker});
  SelectHall();
  // The building's selection sound, once per build of the panel.
  SoundStream* sound = FindSoundById(FindSoundIndexByName("Sound\\hall.wav"));
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->IsPlaying());
  sound->StopIfPlaying();
  for (int32_t i = 0; i < 5; ++i)
    Pass();
  EXPECT_FALSE(sound->IsPlaying());

  // Half the archer's time later the bar is half full.
  const cComProgressBar* bar = BuildPanel().bar;
  for (int32_t i = 0; i < 2000 && bar->Value < 50; ++i)
    Pass();
  for (int32_t i = 0; i < 4; ++i)
    Pass();
  const int32_t value = bar->Value;
  ASSERT_GE(value, 50);
  ASSERT_LT(value, 60);
  const int32_t left = bar->x + 48, right = bar->x + 48 + 154 * value / 100, middle = bar->y + 20;
  const auto inside = PanelPoint(left + 8, middle), past = PanelPoint(right + 8, middle), before = PanelPoint(right - 8, middle);
  EXPECT_EQ(ScreenPixel(inside.first, inside.second), OnScreen(kFillColour));
  EXPECT_EQ(ScreenPixel(before.first, before.second), OnScreen(kFillColour));
  EXPECT_NE(ScreenPixel(past.first, past.second), OnScreen(kFillColour));
  // The queued entries' icons at 42 pixels apart below the bar, empty frames after them.
  for (int32_t position = 1; position < cBookManBuild::kQueueIcons; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(BuildPanel().queueIcons[position]->x, X0() + 42 * position - 5);
    EXPECT_EQ(BuildPanel().queueIcons[position]->y, Y0() + 123);
    const auto centre = PanelPoint(X0() + 42 * position - 5 + 18, Y0() + 123 + 18);
    if (position < 3)
      EXPECT_EQ(ScreenPixel(centre.first, centre.second), OnScreen(kBuildingIconColour));
    else
      EXPECT_NE(ScreenPixel(centre.first, centre.second), OnScreen(kBuildingIconColour));
  }
}

} // namespace

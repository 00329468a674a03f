// Units shown as icons at 1024 x 768: the group panel's icons with their bars and tints (pixels
// read back), the icon grid of the panels, a click on an icon, the face clip of an episode, and
// the desktop's work icon and hero icons driven by the once-a-second scan of the main loop.
#include "panel_fixture.h"

#include "papers2/combar.h"
#include "papers2/interface/uniticons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paneltest;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kWorkerType = 2, kHeroType = 3;

class UnitIconTest : public InGamePanelTest {
protected:
  void SetUp() override {
    dir.WriteFile("PICTURES/white.bmp", Picture(66, 66, kWhite));
    dir.WriteFile("script/image/IkonForHero.bmp", Picture(84, 86, 0x303030));
    dir.WriteFile("script/image/IkonForWork.bmp", Picture(84, 86, 0x303030));
    InGamePanelTest::SetUp();
    map.PersonRow(1)->IkonFile = "white.bmp";
    cPersonType& worker = *map.PersonRow(kWorkerType);
    worker.Type = 1;
    worker.Race = &humans;
    worker.IkonFile = "white.bmp";
    humans.Id_Work = kWorkerType;
    map.PersonRow(kHeroType)->IkonFile = "white.bmp";
    ShowBar();
  }
  // Passes into the next second, whose first frame scans the units (a pass runs two frames).
  void NextSecond() {
    for (int32_t i = 0; i < 400; ++i) {
      const int32_t before = gGameClock.framesThisSecond;
      Pass();
      if (gGameClock.framesThisSecond < before)
        break;
    }
  }
  // Passes until two more frames are shown, the changes of the last pass drawn in them.
  void ShowFrames() {
    const auto shown = gDisplay.FrameCounter;
    for (int32_t i = 0; i < 100 && gDisplay.FrameCounter - shown < 2; ++i)
      Pass();
  }
  cBookManMultiSoldier& Group() {
    EXPECT_EQ(PanelName(), "cBookManMultiSoldier");
    return *static_cast<cBookManMultiSoldier*>(Panel());
  }
  // The screen point of a point of the panel paper's layout.
  std::pair<int32_t, int32_t> PanelPoint(int32_t x, int32_t y) const {
    const cPaper* paper = gDesktop->PanelPaper();
    const float sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
    const float sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
    return {paper->x + static_cast<int32_t>(static_cast<float>(x) * sx),
            paper->y + static_cast<int32_t>(static_cast<float>(y) * sy)};
  }
  uint32_t IconCentre(const UnitIconSlot& icon) {
    const auto point = PanelPoint(icon.button->x + icon.size / 2, icon.button->y + icon.size / 2);
    return ShownPixel(point.first, point.second);
  }
  static std::string FrameOf(const cComButton& button) {
    return static_cast<const cComPicture*>(button.NormalChildren.back())->image->name;
  }
};

// Each channel of the pixel within a step of the 16-bit screen of the colour.
void ExpectNear(uint32_t pixel, uint32_t rgb) {
  for (int32_t shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int32_t>(pixel >> shift & 0xFF), static_cast<int32_t>(rgb >> shift & 0xFF), 9)
        << std::hex << pixel << " for " << rgb;
}

TEST_F(UnitIconTest, IconFramesBarsAndTints) {
  // The frame by the icon's side.
  for (const auto& [side, frame] : std::vector<std::pair<int32_t, std::string>>{
           {36, "SCRIPT/IKONY/RAMECEK2.DDS"}, {40, "SCRIPT/IKONY/RAMECEK.DDS"}, {55, "SCRIPT/IKONY/RAMECEK.DDS"}}) {
    UnitIconSlot icon;
    icon.BuildIconStrip(nullptr, 10, 10, side, gDesktop->PanelPaper());
    EXPECT_EQ(FrameOf(*icon.button), frame) << side;
    EXPECT_EQ(icon.hitPointBar, nullptr);
    icon.Release();
  }

  // Two soldiers: a group panel with two icons of side 55.
  cUnit& a = Soldier(5, 10, 20);
  cUnit& b = Soldier(6, 12, 20);
  for (cUnit* unit : {&a, &b})
    unit->soldier->CurrentProps.properties[2] = unit->soldier->BaseProps.properties[2] = 120;
  Select({5, 6});
  UnitIconSlot& first = Group().icons[0];
  UnitIconSlot& second = Group().icons[3];
  ASSERT_NE(first.button, nullptr);
  ASSERT_NE(second.button, nullptr);
  EXPECT_EQ(first.size, 55);
  EXPECT_EQ(first.unit, &a);
  // No mana: only the hit-point bar, under the button.
  EXPECT_EQ(first.hitPointBar->visible, 1);
  EXPECT_EQ(first.hitPointBar->y, first.button->y + 55);
  EXPECT_EQ(first.manaBar->visible, 0);
  a.soldier->BaseProps.properties[10] = 40;
  a.soldier->CurrentProps.properties[10] = 10;
  Pass();
  EXPECT_EQ(first.manaBar->visible, 1);
  EXPECT_EQ(first.manaBar->y, first.hitPointBar->y + 6);
  EXPECT_EQ(first.manaBar->Value, 10);
  EXPECT_EQ(first.manaBar->Range, 40);
  a.soldier->BaseProps.properties[10] = 0;
  Pass();
  EXPECT_EQ(first.manaBar->visible, 0);

  // Full health, no tint: the white portrait. Half the hit points: black at alpha 100.
  ShowFrames();
  ExpectNear(IconCentre(first), kWhite);
  a.soldier->CurrentProps.properties[2] = 60;
  ShowFrames();
  EXPECT_EQ(first.tint[0]->FillAlpha, 100);
  ExpectNear(IconCentre(first), 0x9B9B9B);
  EXPECT_EQ(first.hitPointBar->Value, 60);
  EXPECT_EQ(first.hitPointBar->Range, 120);
  EXPECT_EQ(first.hitPointBar->Blink, 0);
  a.soldier->CurrentProps.properties[2] = 30;
  Pass();
  EXPECT_EQ(first.hitPointBar->Blink, 1) << "below a third the bar is low";
  // Poisoned at full health: green at alpha 128.
  b.soldier->CurrentProps.poisonDamage = 3;
  ShowFrames();
  EXPECT_EQ(second.tint[0]->FillAlpha, 128);
  EXPECT_EQ(second.tint[0]->FillRed, 51);
  EXPECT_EQ(second.tint[0]->FillGreen, 255);
  EXPECT_EQ(second.tint[0]->FillBlue, 51);
  ExpectNear(IconCentre(second), 0x98FF98);
  // No hit points to lose: an empty low bar without a marker and no tint.
  b.soldier->CurrentProps.poisonDamage = 0;
  b.soldier->BaseProps.properties[2] = 0;
  b.soldier->CurrentProps.properties[2] = 0;
  Pass();
  EXPECT_EQ(second.hitPointBar->Value, 0);
  EXPECT_EQ(second.hitPointBar->Range, 1);
  EXPECT_EQ(second.hitPointBar->Blink, 1);
  EXPECT_EQ(second.hitPointBar->Marker, 0);
  EXPECT_EQ(second.tint[0]->FillAlpha, 0);
}

TEST_F(UnitIconTest, TheIconGridOfThePanels) {
  struct Case {
    int32_t count, gapX, gapY, size, columns;
  };
  for (const Case& c : {Case{1, 133, 64, 55, 1}, Case{4, 20, 64, 55, 4}, Case{5, 39, 24, 55, 3}, Case{12, 10, 33, 42, 6},
                        Case{13, 19, 15, 41, 5}, Case{24, 10, 24, 29, 8}, Case{30, 10, 24, 29, 8}}) {
    const IconGrid grid = PanelIconGrid(c.count, 8, 3);
    EXPECT_EQ(grid.gapX, c.gapX) << c.count;
    EXPECT_EQ(grid.gapY, c.gapY) << c.count;
    EXPECT_EQ(grid.size, c.size) << c.count;
    EXPECT_EQ(grid.columns, c.columns) << c.count;
  }
  // The passenger view's limits: 10 columns and 2 rows.
  EXPECT_EQ(PanelIconGrid(20, 10, 2).columns, 10);

  // Thirty soldiers: 24 icons, 8 a row in 3 rows, and all thirty take the move.
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < 30; ++i) {
    Soldier(30 + i, 4 + i % 10, 10 + i / 10);
    slots.push_back(30 + i);
  }
  gGame.Overlay.Selection = slots;
  gDesktop->SelectBookMan();
  Pass();
  int32_t icons = 0;
  for (const UnitIconSlot& icon : Group().icons)
    icons += icon.button != nullptr ? 1 : 0;
  EXPECT_EQ(icons, 24);
  const int32_t left = gDesktop->panelTextRect[0], top = gDesktop->panelTextRect[1];
  // Unit 10 (index 9) is in row 1, column 1.
  EXPECT_EQ(Group().icons[3 * 1 + 1].unit, &gWorld.objekty.units[39]);
  EXPECT_EQ(Group().icons[3 * 1 + 1].button->x, left + 10 + 1 * (10 + 29));
  EXPECT_EQ(Group().icons[3 * 1 + 1].button->y, top - 3 + 24 + 1 * (24 + 29));
  ClickSlot(0, 0);
  ClickCell(40, 40);
  for (int32_t slot : slots)
    EXPECT_NE(Orders(slot), "") << slot;
}

TEST_F(UnitIconTest, AClickOnAnIconSelectsItsUnitOrItsCarrierOrMakesItThePanelUnit) {
  Soldier(5, 10, 20);
  Soldier(6, 12, 20);
  Select({5, 6});
  cComButton* move = SlotAt(0, 0).button;
  // In a group panel: the clicked unit becomes the panel's, the order buttons are made again,
  // the selection stays.
  const UnitIconSlot& second = Group().icons[3];
  const auto point = PanelPoint(second.button->x + 20, second.button->y + 20);
  Click(point.first, point.second);
  EXPECT_EQ(Selection(), "5,6");
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[6]);
  EXPECT_NE(SlotAt(0, 0).button, move);

  // Otherwise the unit itself is selected.
  gGame.SelectUnit(0, true);
  Pass();

  // A hero's own icon while the hero rides in a ship: the ship is selected and centred.
  cUnit& ship = Soldier(7, 40, 40);
  cUnit& hero = Soldier(8, 41, 40, 1, kHeroType);
  hero.soldier->HeroRow = gGame.HeroTypes[1].Get();
  ship.heldUnits.push_back(UnitHandle(&hero));
  hero.insideHolder = 1;
  NextSecond();
  ASSERT_EQ(gDesktop->heroIconCount, 1);
  const UnitIconSlot& icon = gDesktop->heroIconSlots[0];
  EXPECT_EQ(icon.unit, &hero);
  Pass();
  Pass();
  for (int32_t i = 0; i < 60; ++i)
    Pass(); // the icon's paper slides in
  const cPaper* paper = icon.button->paper;
  Click(paper->x + 30, paper->y + 30);
  EXPECT_EQ(Selection(), "7");
}

TEST_F(UnitIconTest, TheFaceClipOfAnEpisode) {
  MakeTable(gGame.HeroTypes, gGame.HeroTypeCount, 21);
  for (const auto& [hero, person] : std::vector<std::pair<int32_t, int32_t>>{{1, 11}, {5, 12}, {13, 13}, {11, 14}, {20, 15}}) {
    gGame.HeroTypes[hero]->Id = hero;
    gGame.HeroTypes[hero]->Person = map.PersonRow(person);
    map.PersonRow(person)->Xicht_Pos = 100 * person;
    map.PersonRow(person)->Xicht_FPS = person;
    map.PersonRow(person)->Xicht_Len = person + 1;
  }
  fixtures::DbfBuilder faces;
  faces.AddField("FILENAME", 'C', 40).AddField("XICHT_POS", 'N', 6).AddField("XICHT_FPS", 'N', 4).AddField("XICHT_LEN", 'N', 4);
  faces.AddRecord({"heroes/other.avi", "1", "2", "3"});
  faces.AddRecord({"HEROES/RodrigoOld.avi", "500", "12", "30"});
  faces.AddRecord({"heroes/rodrigoold.avi", "700", "15", "40"});
  faces.Write(dir.File("DATA/ksichtis.dbf"));
  struct Case {
    int32_t episode, first, rate, count;
  };
  for (const Case& c : {Case{0, 1100, 11, 12}, Case{1, 1200, 12, 13}, Case{2, 1300, 13, 14}, Case{3, 1400, 14, 15},
                        Case{5, 1500, 15, 16}, Case{4, 700, 15, 40}, Case{6, -1, -1, -1}, Case{-1, -1, -1, -1}}) {
    int32_t first = -1, rate = -1, count = -1;
    GetEpisodeFaceClip(c.episode, first, rate, count);
    EXPECT_EQ(first, c.first) << c.episode;
    EXPECT_EQ(rate, c.rate) << c.episode;
    EXPECT_EQ(count, c.count) << c.episode;
  }
  // Without a matching row the outputs stay.
  fixtures::DbfBuilder none;
  none.AddField("FILENAME", 'C', 40).AddField("XICHT_POS", 'N', 6).AddField("XICHT_FPS", 'N', 4).AddField("XICHT_LEN", 'N', 4);
  none.AddRecord({"heroes/other.avi", "1", "2", "3"});
  none.Write(dir.File("DATA/ksichtis.dbf"));
  int32_t first = 9, rate = 9, count = 9;
  GetEpisodeFaceClip(4, first, rate, count);
  EXPECT_EQ(first + rate + count, 27);
}

// ---- the work icon and the hero icons --------------------------------------------------------

TEST_F(UnitIconTest, TheWorkIconCountsTheIdleWorkersAndItsClicksSelectThem) {
  std::vector<cUnit*> workers;
  for (int32_t i = 0; i < 3; ++i)
    workers.push_back(&Soldier(5 + i, 10 + 2 * i, 20, 1, kWorkerType));
  NextSecond();
  ASSERT_NE(gDesktop->workIcon, nullptr);
  EXPECT_EQ(gDesktop->shownIdleWorkers, 3);
  cPaper* paper = gDesktop->workIcon->paper;
  ASSERT_NE(paper->mover, nullptr) << "it slides in";
  for (int32_t i = 0; i < 60; ++i)
    Pass();
  EXPECT_EQ(paper->x, 8);
  const auto count = [&] {
    for (const cComBase* child : gDesktop->workIcon->NormalChildren)
      if (const auto* text = dynamic_cast<const cComText*>(child))
        return text->MarkupText;
    return std::string("none");
  };
  EXPECT_EQ(count(), "3");

  // A left click: the next idle worker after the selected one, wrapping round the list.
  const int32_t x = paper->x + 30, y = paper->y + 30;
  std::vector<std::string> picks;
  for (int32_t i = 0; i < 4; ++i) {
    Click(x, y);
    picks.push_back(Selection());
  }
  EXPECT_EQ(picks[0].size(), 1u);
  EXPECT_NE(picks[0], picks[1]);
  EXPECT_NE(picks[1], picks[2]);
  EXPECT_NE(picks[0], picks[2]);
  EXPECT_EQ(picks[3], picks[0]) << "three workers: the fourth click is the first again";
  // A right click: all of them, no command mode, the group panel.
  gGame.Overlay.CommandMode = kCmdMove;
  Click(x, y, 1);
  EXPECT_EQ(Selection().size(), 5u);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(PanelName(), "cBookManMultiSoldier");

  // One inside a unit, one busy, one idle: 1. Map kind 1 or the option off: none.
  workers[0]->insideHolder = 1;
  workers[1]->orders.Push(18, 5 | 5 << 16, 0, 4);
  NextSecond();
  EXPECT_EQ(gDesktop->shownIdleWorkers, 1);
  EXPECT_EQ(count(), "1");
  // The only idle worker (the one inside a unit busy now): a click selects it, and the next
  // one selects it again.
  workers[0]->insideHolder = 0;
  workers[0]->orders.Push(18, 5 | 5 << 16, 0, 4);
  Click(x, y);
  EXPECT_EQ(Selection(), "7");
  Click(x, y);
  EXPECT_EQ(Selection(), "7");
  gGame.MapFlags = 1;
  NextSecond();
  EXPECT_EQ(gDesktop->shownIdleWorkers, 0);
  EXPECT_EQ(gDesktop->workIcon, nullptr);
  ASSERT_NE(paper->mover, nullptr) << "it slides out";
  RunFor(600);
  bool open = false;
  for (const cPaper* p = gBook.firstPaper; p != nullptr; p = p->next)
    open = open || p == paper;
  EXPECT_FALSE(open) << "and closes at the end";
  gGame.MapFlags = 0;
  NextSecond();
  EXPECT_EQ(gDesktop->shownIdleWorkers, 1);
  ASSERT_NE(gDesktop->workIcon, nullptr);
  EXPECT_NE(gDesktop->workIcon->paper->mover, nullptr) << "built again, sliding in";
  gGame.WorkIconOption = 0;
  NextSecond();
  EXPECT_EQ(gDesktop->shownIdleWorkers, 0);
  gGame.WorkIconOption = 1;
}

TEST_F(UnitIconTest, HeroIconsFillRowsBelowTheTopBarAndGoWithTheirHeroes) {
  std::vector<cUnit*> heroes;
  for (int32_t i = 0; i < 13; ++i) {
    cUnit& hero = Soldier(5 + i, 10 + 2 * i, 20, 1, kHeroType);
    hero.soldier->HeroRow = gGame.HeroTypes[1].Get();
    heroes.push_back(&hero);
  }
  NextSecond();
  ASSERT_EQ(gDesktop->heroIconCount, 13);
  const int32_t top = 15 + gDesktop->barPapers[cDesktop::kBarTopLeft]->displayHeight;
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(gDesktop->heroIconSlots[i].x, 8 + 80 * i) << i;
    EXPECT_EQ(gDesktop->heroIconSlots[i].y, top) << i;
  }
  EXPECT_EQ(gDesktop->heroIconSlots[12].x, 8);
  EXPECT_EQ(gDesktop->heroIconSlots[12].y, top + 75);
  // The same heroes get no second icon.
  NextSecond();
  EXPECT_EQ(gDesktop->heroIconCount, 13);
  // A dead hero's icon goes; the option off takes them all.
  heroes[3]->flags = 0;
  Pass();
  EXPECT_EQ(gDesktop->heroIconCount, 12);
  EXPECT_EQ(gDesktop->heroIconSlots[3].unit, heroes[4]);
  heroes[3]->flags = kUnitAlive;
  gGame.WorkIconOption = 0;
  Pass();
  EXPECT_EQ(gDesktop->heroIconCount, 0);
  gGame.WorkIconOption = 1;
}

} // namespace

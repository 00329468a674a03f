// The in-game desktop end to end at 1024 x 768: the natives as a script calls them, window
// messages through the main loop's idle passes (whose first step is the desktop's refresh), the
// manual clock, and what the desktop leaves: its papers and elements, the counters' texts, the
// view rectangle, the orders of the minimap, the clock's text and the screen's pixels.
#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/cursorset.h"
#include "fixtures/video/avifixture.h"
#include "net/directplayserver.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/comtext.h"
#include "papers2/interface/desktop.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "platform/ui/messages.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::MK_LBUTTON;
using platform::MK_RBUTTON;

// The colours of the bar pictures: each picture's two halves differ, so that the seams show.
constexpr uint32_t kTopLeftColour = 0x2080C0;
constexpr uint32_t kTopRightColour = 0xC08020;
constexpr uint32_t kBottomLeftColour = 0x40A040;
constexpr uint32_t kBottomRightColour = 0xA040A0;
constexpr int32_t kTopHeight = 80;
constexpr int32_t kBottomHeight = 280;

std::string Picture(int32_t width, int32_t height, int32_t split, uint32_t left, uint32_t right) {
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels.resize(static_cast<size_t>(width * height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      layout.pixels[static_cast<size_t>(y * width + x)] = x < split ? left : right;
  return fixtures::WriteBmp(layout);
}

// A colour as the R5G6B5 screen shows it.
uint32_t OnScreen(uint32_t rgb) {
  const uint32_t r = (rgb >> 19 & 31) * 255 / 31, g = (rgb >> 10 & 63) * 255 / 63, b = (rgb >> 3 & 31) * 255 / 31;
  return r << 16 | g << 8 | b;
}

class InGameDesktopTest : public InGameTest {
protected:
  ScreenSize Screen() const override { return {1024, 768}; }

  void SetUp() override {
    // The pictures and films of the bars, and the faces video the GUI opens at its start.
    for (const char* race : {"human", "barbar"}) {
      const std::string folder = "script/1280x1024/";
      dir.WriteFile(folder + race + "1.bmp", Picture(1280, kTopHeight, 650, kTopLeftColour, kTopRightColour));
      dir.WriteFile(folder + race + "2.bmp",
                    Picture(1280, kBottomHeight, 500, kBottomLeftColour, kBottomRightColour));
      for (const char* button : {"-speed0.bmp", "-speed1.bmp", "-menu0.bmp", "-menu1.bmp"})
        dir.WriteFile(folder + race + button, Picture(40, 30, 40, 0x808080, 0x808080));
    }
    dir.WriteFile("script/1280x1024/pasek1280-up2.bmp", Picture(1280, 120, 650, 0x101010, 0x101010));
    dir.WriteFile("script/1280x1024/pasek1280-down2.bmp", Picture(1280, 260, 500, 0x181818, 0x181818));
    dir.WriteFile("script/image/time.bmp", Picture(200, 40, 200, 0x303030, 0x303030));
    dir.WriteFile("pictures/den-noc.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 48)));
    dir.WriteFile("pictures/ksichtis.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 12)));
    fixtures::WriteCursorSet(dir);
    InGameTest::SetUp();
    ShowWorld();
  }
  void TearDown() override {
    gDesktop->Reset();
    gGame.Overlay.CommandMode = 0;
    gGame.Overlay.Selection.clear();
    InGameTest::TearDown();
  }

  // Passes until that much time has gone by on the manual clock.
  void RunFor(uint32_t ms) {
    for (uint32_t spent = 0; spent < ms; spent += 10)
      Pass();
  }
  // A script calling the natives: Call("DesktopInit(1, 1)") runs the statement. The test's own
  // script stays loaded.
  void Call(const std::string& statement) {
    cRefPtr<ScriptScript> kept = script;
    LoadScript("function Run() { " + statement + "; return 0; }\n");
    CallScript("Run");
    script = kept;
  }
  cPaper* Bar(cDesktop::BarPaper which) const { return gDesktop->barPapers[which]; }
};

TEST_F(InGameDesktopTest, TheMainBarStandsAtItsPlacesAfterSlidingInAndNarrowsTheView) {
  Call("DesktopInit(1, 1)");
  ASSERT_NE(Bar(cDesktop::kBarTopLeft), nullptr);
  EXPECT_TRUE(gDesktop->MainBarShown());
  // The papers are cut at 650 and 500 layout pixels and scaled by 0.8.
  EXPECT_EQ(Bar(cDesktop::kBarTopRight)->x, 520);
  EXPECT_EQ(Bar(cDesktop::kBarBottomRight)->x, 400);
  EXPECT_EQ(Bar(cDesktop::kBarTopLeft)->displayWidth, 520);
  EXPECT_EQ(Bar(cDesktop::kBarBottomLeft)->displayHeight, kBottomHeight * 8 / 10);
  EXPECT_EQ(Bar(cDesktop::kBarBottomLeft)->y, 768 - kBottomHeight * 8 / 10);
  for (cPaper* paper : gDesktop->barPapers)
    EXPECT_EQ(paper->flags & kPaperBottomLayer, kPaperBottomLayer);
  // The view covers the screen until the top-left paper has arrived; the papers slide in from
  // the edges.
  RunFor(250);
  EXPECT_NE(Bar(cDesktop::kBarTopLeft)->mover, nullptr);
  EXPECT_LT(Bar(cDesktop::kBarTopLeft)->y, 0);
  EXPECT_GT(Bar(cDesktop::kBarTopLeft)->y, -kTopHeight * 8 / 10);
  EXPECT_GT(Bar(cDesktop::kBarBottomLeft)->y, 768 - kBottomHeight * 8 / 10);
  EXPECT_EQ(gWorld.viewRects[0][1], 0);
  EXPECT_EQ(gWorld.viewRects[0][3], 768);
  RunFor(600);
  EXPECT_EQ(Bar(cDesktop::kBarTopLeft)->mover, nullptr);
  EXPECT_EQ(Bar(cDesktop::kBarTopLeft)->y, 0);
  EXPECT_EQ(Bar(cDesktop::kBarBottomRight)->y, 768 - kBottomHeight * 8 / 10);
  const int32_t* view = gWorld.viewRects[0];
  EXPECT_EQ((std::vector<int32_t>{view[0], view[1], view[2], view[3]}), (std::vector<int32_t>{0, 25, 1024, 615}));

  // The seams on the screen, and the minimap button of the human bar.
  DrawDesktop();
  EXPECT_EQ(ScreenPixel(515, 40), OnScreen(kTopLeftColour));
  EXPECT_EQ(ScreenPixel(525, 40), OnScreen(kTopRightColour));
  EXPECT_EQ(ScreenPixel(395, 740), OnScreen(kBottomLeftColour));
  EXPECT_EQ(ScreenPixel(405, 740), OnScreen(kBottomRightColour));
  const cComButton* minimap = gDesktop->minimapButton;
  ASSERT_NE(minimap, nullptr);
  EXPECT_EQ(minimap->Width, 154);
  EXPECT_EQ(minimap->Height, 136);
  EXPECT_EQ(minimap->x, 35);
  EXPECT_EQ(minimap->y, 42);
  // The panel text rectangle and the order-button grid of race 1.
  EXPECT_EQ((std::vector<int32_t>(gDesktop->panelTextRect, gDesktop->panelTextRect + 4)),
            (std::vector<int32_t>{15, 66, 337, 249}));
  EXPECT_EQ(gDesktop->orderButtonGrid[3], 696);
  EXPECT_EQ(gDesktop->orderButtonGrid[6], 191);
  EXPECT_TRUE(gGame.Overlay.MainBar);
  EXPECT_FALSE(gGame.Overlay.ArrowBar);
}

TEST_F(InGameDesktopTest, RacesHaveTheirOwnLayoutAndARaceWithoutOneBuildsNoBar) {
  // The barbarians' top picture is narrower than the layout: the right paper is cut to it.
  dir.WriteFile("script/1280x1024/barbar1.bmp", Picture(900, kTopHeight, 650, kTopLeftColour, kTopRightColour));
  // The arguments are converted: a string race and a float flag.
  Call("DesktopInit(\"2\", 1.0)");
  ASSERT_NE(gDesktop->speedButton, nullptr);
  EXPECT_EQ(gDesktop->speedButton->x, 225);
  EXPECT_EQ(gDesktop->speedButton->y, 8);
  EXPECT_EQ(gDesktop->moneyText->x, 540);
  EXPECT_EQ(gDesktop->moneyText->y, 17);
  EXPECT_EQ(gDesktop->speedButton->HotKeys[0], 249);
  EXPECT_EQ(gDesktop->menuButton->HotKeys[0], 250);
  EXPECT_EQ(gCursorRace, 2);
  EXPECT_EQ(Bar(cDesktop::kBarTopRight)->NativeWidth(), 250);
  EXPECT_EQ(Bar(cDesktop::kBarTopRight)->displayWidth, 200);

  Call("DesktopInit(5, 1)");
  EXPECT_EQ(Bar(cDesktop::kBarTopLeft), nullptr);
  EXPECT_FALSE(gDesktop->MainBarShown());
  EXPECT_EQ(gCursorRace, 5) << "the fonts and cursors of the race are still asked for";

  // DestroyMap resets the desktop through its hook.
  Call("DesktopInit(1, 1)");
  RunFor(600);
  ASSERT_NE(Bar(cDesktop::kBarTopLeft), nullptr);
  Call("DestroyMap()");
  EXPECT_EQ(Bar(cDesktop::kBarTopLeft), nullptr);
  EXPECT_EQ(gDesktop->moneyText, nullptr);
  EXPECT_EQ(gDesktop->shownMoney, -1);
}

TEST_F(InGameDesktopTest, TheCountersMoveTowardTheirTargetsInSteps) {
  Call("DesktopInit(1, 1)");
  console->Penize = 1000;
  console->Surovina = 7;
  // One update every 50 ms of the game clock: from 0 to 1000 in about twenty.
  int32_t updates = 0;
  int32_t last = gDesktop->shownMoney;
  while (gDesktop->shownMoney != 1000 && updates < 100) {
    RunFor(60);
    if (gDesktop->shownMoney != last)
      ++updates;
    last = gDesktop->shownMoney;
  }
  EXPECT_GE(updates, 19);
  EXPECT_LE(updates, 22);
  EXPECT_EQ(gDesktop->moneyText->MarkupText, " 1000");
  // A difference below 20 moves by one per update.
  EXPECT_EQ(gDesktop->shownResources, 7);
  EXPECT_EQ(gDesktop->resourceText->MarkupText, "    7");
  console->Surovina = 10;
  RunFor(60);
  EXPECT_EQ(gDesktop->shownResources, 8);

  // Falling by 1000: steps of 50 that stop exactly at the target.
  console->Penize = 0;
  RunFor(60);
  EXPECT_EQ(gDesktop->shownMoney, 950);
  RunFor(60 * 25);
  EXPECT_EQ(gDesktop->shownMoney, 0);
  // A growing difference enlarges the step.
  console->Penize = 200;
  RunFor(60);
  EXPECT_EQ(gDesktop->shownMoney, 10);
  console->Penize = 2200;
  RunFor(60);
  EXPECT_EQ(gDesktop->shownMoney, 10 + (2200 - 10) / 20);
  // A negative target is reached and kept.
  console->Penize = -30;
  RunFor(60 * 30);
  EXPECT_EQ(gDesktop->shownMoney, -30);
  RunFor(120);
  EXPECT_EQ(gDesktop->shownMoney, -30);
  EXPECT_EQ(gDesktop->moneyText->MarkupText, "  -30");

  // The population: in use over capacity is red, in use equal to it plain.
  EXPECT_EQ(gDesktop->populationText->MarkupText, "    0 /   0");
  gGame.PersonTypes[1]->base.properties[8] = 1;
  AddSoldier(5, 20, 20, 1);
  RunFor(60);
  EXPECT_EQ(gDesktop->populationInUse, 1);
  EXPECT_EQ(gDesktop->populationText->MarkupText, "<EGA(4)>    1 /   0");
}

TEST_F(InGameDesktopTest, TheDayAndNightPictureShowsTheCalendarsHalfHour) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  gGame.Timers.Calendar = CalendarSeconds(100, 0, 1, 13, 30, 0);
  Pass();
  EXPECT_EQ(gDesktop->dayNightFrame, 27);
  DrawDesktop();
  // The picture stands at (7, 7) of the top-left paper, scaled from the 8 x 8 film.
  EXPECT_EQ(ScreenPixel(7, 7), OnScreen(fixtures::RawPixel(0, 0, 27)));
  gGame.Timers.Calendar = CalendarSeconds(100, 0, 1, 23, 59, 0);
  Pass();
  EXPECT_EQ(gDesktop->dayNightFrame, 47);
  DrawDesktop();
  EXPECT_EQ(ScreenPixel(7, 7), OnScreen(fixtures::RawPixel(0, 0, 47)));
}

TEST_F(InGameDesktopTest, TheFunctionKeysPressTheSpeedAndMenuButtons) {
  dir.WriteFile("globfunc.scr", "function PaperSpeedMenu() { DeleteFile(\"speed.flag\"); return 0; }\n"
                                "function PaperMenu() { DeleteFile(\"menu.flag\"); return 0; }\n");
  dir.WriteFile("speed.flag", "1");
  dir.WriteFile("menu.flag", "1");
  Call("DesktopInit(1, 1)");
  RunFor(600);
  // F9 and F10 reach the buttons as the characters the main window records on their release.
  Post(platform::WM_KEYUP, 0x78, 0);
  RunFor(30);
  EXPECT_FALSE(dir.Exists("speed.flag")) << "PaperSpeedMenu ran";
  EXPECT_TRUE(dir.Exists("menu.flag"));
  Post(platform::WM_KEYUP, 0x79, 0);
  RunFor(30);
  EXPECT_FALSE(dir.Exists("menu.flag")) << "PaperMenu ran";
}

TEST_F(InGameDesktopTest, TheStripsShowTheTalkingUnitsNameAndOneSubtitleLine) {
  cUnit& talker = AddSoldier(3, 10, 10, 1);
  talker.soldier->Name = "Abcd";
  gGame.Overlay.Selection = {3};
  Call("DesktopInit(1, 0)");
  ASSERT_NE(gDesktop->subtitleTexts[0], nullptr);
  EXPECT_EQ(gDesktop->moneyText, nullptr);
  EXPECT_FALSE(gDesktop->MainBarShown());
  EXPECT_TRUE(gGame.Overlay.ArrowBar);
  EXPECT_FALSE(gGame.Overlay.MainBar);
  EXPECT_EQ(gDesktop->subtitleTexts[1]->x, -240);
  EXPECT_EQ(gDesktop->subtitleTexts[0]->x, 260);
  RunFor(600);

  // A subtitle set twice shows only the second line on both strips.
  cPaper* left = Bar(cDesktop::kBarBottomLeft);
  const int32_t row = left->y + 50 * left->displayHeight / left->NativeHeight() + 8;
  DrawDesktop();
  const uint32_t bare = ScreenPixel(420, row);
  ReportPaper::SetText("<EGA(15)>ABCDABCDABCDABCDABCDABCDABCDABCDABCDABCD");
  DrawDesktop();
  bool written = false;
  for (int32_t x = 200; x < 700 && !written; ++x)
    written = ScreenPixel(x, row) != bare;
  EXPECT_TRUE(written) << "the line is drawn over the strips";
  ReportPaper::SetText("");
  DrawDesktop();
  for (int32_t x = 200; x < 700; x += 3)
    ASSERT_EQ(ScreenPixel(x, row), bare) << "the first line is erased at x " << x;
  EXPECT_EQ(gDesktop->subtitleTexts[0]->MarkupText, "");
  EXPECT_EQ(gDesktop->subtitleTexts[1]->MarkupText, "");

  // The script paper's SetKsichtis centres the first selected unit's name on x = 140.
  gDesktop->portrait.unit = nullptr;
  LoadScript("function Run() { variable p := NewPapper(\"\", 0, 0, 0, 100, 50); p.SetKsichtis(); return 0; }\n");
  CallScript("Run");
  cComText* name = gDesktop->unitText;
  EXPECT_EQ(name->MarkupText, "Abcd");
  EXPECT_EQ(name->y, 245);
  cMarkupScript layout;
  int32_t width = 0, height = 0;
  Markup().currentFont = name->TextFont;
  FormatMarkupText(&layout, "Abcd", 1000, &width, &height, false, false);
  layout.Free();
  EXPECT_GT(width, 0);
  EXPECT_EQ(name->x, 140 - width / 2) << "centred";
  EXPECT_EQ(gDesktop->portrait.unit, &talker);
  // AddMovie stops the talking head; the name stays.
  LoadScript("function Run() { variable p := NewPapper(\"\", 0, 0, 0, 100, 50); p.AddMovie(); return 0; }\n");
  CallScript("Run");
  EXPECT_EQ(gDesktop->portrait.unit, nullptr);
  EXPECT_EQ(name->MarkupText, "Abcd");
}

TEST_F(InGameDesktopTest, SetStopSwitchesBetweenTheBarAndTheStripsWithoutAReset) {
  cRaceType human;
  human.Id = 1;
  console->Race = &human;
  Call("DesktopInit(1, 1)");
  RunFor(600);
  console->Penize = 40;
  RunFor(300);
  Call("SetSTOP(1)");
  EXPECT_NE(gDesktop->subtitleTexts[0], nullptr);
  EXPECT_FALSE(gDesktop->MainBarShown());
  Call("SetSTOP(0)");
  EXPECT_TRUE(gDesktop->MainBarShown());
  EXPECT_EQ(gDesktop->subtitleTexts[0], nullptr);
  EXPECT_NE(gDesktop->minimapButton, nullptr);
  EXPECT_EQ(gDesktop->moneyText->x, 550) << "the console player's race";
  console->Race = nullptr;
}

TEST_F(InGameDesktopTest, TheMinimapMovesTheViewAndSendsOwnSoldiersToTheCellUnderARightClick) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  gGame.Relations[1][2] = gGame.Relations[2][1] = kRelationHostile;
  cUnit& own = AddSoldier(1, 20, 30, 1);
  cUnit& worker = AddSoldier(2, 22, 30, 1);
  worker.soldier->Work.kind = 1;
  worker.soldier->Work.target = &own;
  AddSoldier(3, 24, 30, 2);
  gGame.Overlay.Selection = {1, 2, 3};
  const cComButton* minimap = gDesktop->minimapButton;
  const cPaper* paper = minimap->paper;
  const int32_t mx = paper->x + minimap->x + 77, my = paper->y + minimap->y + 68;
  const MapCoord target = gWorld.littleMap.MinimapToMap(77, 68);
  Click(mx, my, 1);
  EXPECT_EQ(gWorld.mouseCellX, target.x);
  EXPECT_EQ(gWorld.mouseCellY, target.y);
  const auto moveTo = [](MapCoord cell) { return "16(4,1,0) 18(" + std::to_string(cell.y << 16 | cell.x) + ",0,4) "; };
  EXPECT_EQ(Orders(1), moveTo(target)) << "the own soldier stops and goes";
  EXPECT_EQ(Orders(3), "") << "an enemy is not ordered";
  EXPECT_FALSE(worker.soldier->Work.target.IsValid()) << "a worker drops its work target";
  EXPECT_EQ(gGame.Overlay.Selection.size(), 3u) << "the game view took no click";

  // A cell where another unit stands gets nobody.
  OrderStop(&own, 3);
  const MapCoord occupied = gWorld.littleMap.MinimapToMap(30, 30);
  AddSoldier(4, occupied.x, occupied.y, 2);
  gGame.Overlay.Selection = {1};
  Click(paper->x + minimap->x + 30, paper->y + minimap->y + 30, 1);
  EXPECT_EQ(Orders(1), "");

  // A cell that asks for a placement test where the unit cannot stand gets nobody either.
  gWorld.objekty.units[4].Remove();
  MapCell& blocked = gWorld.mapa.Cell(occupied.x, occupied.y);
  blocked.contents.occupant = 0;
  blocked.contents.occupantMarked = 1;
  blocked.terrainType = 9;
  Click(paper->x + minimap->x + 30, paper->y + minimap->y + 30, 1);
  EXPECT_EQ(Orders(1), "");
  blocked.contents.occupantMarked = 0;
  blocked.terrainType = 0;
  Click(paper->x + minimap->x + 30, paper->y + minimap->y + 30, 1);
  EXPECT_EQ(Orders(1), moveTo(occupied)) << "the same cell without the test";
  OrderStop(&own, 3);

  // Holding the left button moves the view to the point.
  const int32_t before[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  Mouse(platform::WM_MOUSEMOVE, 0, paper->x + minimap->x + 140, paper->y + minimap->y + 120);
  Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, paper->x + minimap->x + 140, paper->y + minimap->y + 120);
  Pass();
  EXPECT_TRUE(gWorld.viewOrigin[0] != before[0] || gWorld.viewOrigin[1] != before[1]);
  Mouse(platform::WM_LBUTTONUP, 0, paper->x + minimap->x + 140, paper->y + minimap->y + 120);

  // A right press on the minimap released far past it names a point beyond the map's edge: the
  // cell stays on the map.
  gGame.Overlay.Selection = {1};
  OrderStop(&own, 3);
  const int32_t far[2] = {paper->x + minimap->x + 600, paper->y + minimap->y + 400};
  const MapCoord beyond = gWorld.littleMap.MinimapToMap(600, 400);
  EXPECT_TRUE(beyond.x >= gWorld.mapa.W || beyond.y >= gWorld.mapa.H) << beyond.x << " " << beyond.y;
  Mouse(platform::WM_MOUSEMOVE, 0, paper->x + minimap->x + 10, paper->y + minimap->y + 10);
  Mouse(platform::WM_RBUTTONDOWN, MK_RBUTTON, paper->x + minimap->x + 10, paper->y + minimap->y + 10);
  Mouse(platform::WM_MOUSEMOVE, MK_RBUTTON, far[0], std::min(far[1], 767));
  Mouse(platform::WM_RBUTTONUP, 0, far[0], std::min(far[1], 767));
  EXPECT_LT(gWorld.mouseCellX, gWorld.mapa.W);
  EXPECT_LT(gWorld.mouseCellY, gWorld.mapa.H);
}

// The key table: each row a starting state, the key, and what it leaves.
TEST_F(InGameDesktopTest, TheDesktopKeysChangeTheSpeedThePaceAndTheDisplayOptions) {
  const uint8_t kAdd = platform::VK_ADD, kSubtract = platform::VK_SUBTRACT;
  struct SpeedRow {
    bool paused;
    int32_t period;
    uint8_t key;
    int32_t expected;
  };
  const SpeedRow speeds[] = {
      {true, 40, kAdd, 160},       // a paused game resumes at the slowest speed
      {false, 160, kSubtract, 160}, // the slowest speed goes no slower
      {false, 5, kAdd, 5},          // the fastest no faster
      {false, 40, kAdd, 20},  {false, 40, kSubtract, 80},
      {false, 33, kAdd, 33},        // a period outside the table: + does nothing
      {false, 33, kSubtract, 10},   // and - sets 10
  };
  for (const SpeedRow& row : speeds) {
    SCOPED_TRACE(std::to_string(row.period) + (row.key == kAdd ? " +" : " -"));
    gGame.SetSpeed(row.period);
    if (row.paused) {
      gGame.Pause();
      gGame.PauseFlag = true;
    }
    Key(row.key);
    EXPECT_EQ(GetGameSpeed(), row.expected);
    EXPECT_EQ(gGame.ClockTimers[0]->running, 1);
    EXPECT_FALSE(gGame.PauseFlag);
  }
  gGame.SetSpeed(40);

  // F2 gives the selected soldiers the pace of the slowest, F3 lifts it; buildings are not paced.
  cUnit& slow = AddSoldier(1, 20, 20, 1);
  cUnit& fast = AddSoldier(2, 22, 20, 1);
  slow.soldier->CurrentProps.properties[3] = 7;
  fast.soldier->CurrentProps.properties[3] = 12;
  gGame.Overlay.Selection = {1, 2};
  Key(0x71);
  EXPECT_EQ(slow.moveParameter, 7.0f);
  EXPECT_EQ(fast.moveParameter, 7.0f);
  Key(0x72);
  EXPECT_EQ(slow.moveParameter, 20000.0f);
  EXPECT_EQ(fast.moveParameter, 20000.0f);
  cUnit& house = AddBuilding(3, 30, 30, 1);
  house.moveParameter = 3.0f;
  gGame.Overlay.Selection = {3};
  Key(0x71);
  EXPECT_EQ(house.moveParameter, 3.0f);

  // The display options.
  std::vector<int32_t> f6;
  for (int i = 0; i < 3; ++i) {
    Key(0x75);
    f6.push_back(gGame.ColourViewKind);
  }
  EXPECT_EQ(f6, (std::vector<int32_t>{2, 3, 0}));
  std::vector<int32_t> f5;
  for (int i = 0; i < 3; ++i) {
    Key(platform::VK_F5);
    f5.push_back(gGame.RangeDisplayMode);
  }
  EXPECT_EQ(f5, (std::vector<int32_t>{1, 2, 0}));
  const uint8_t owner = gGame.OwnerColourView, numbers = gGame.ShowGroupNumbers, work = gGame.WorkIconOption;
  Key(platform::VK_TAB);
  Key(0x76);
  Key(0x77);
  EXPECT_NE(gGame.OwnerColourView, owner);
  EXPECT_NE(gGame.ShowGroupNumbers, numbers);
  EXPECT_NE(gGame.WorkIconOption, work);
  // In a modal state none of them acts.
  gGame.ModalState = 3;
  Key(0x75);
  EXPECT_EQ(gGame.ColourViewKind, 0);
  gGame.ModalState = 0;
  gGame.OwnerColourView = owner;
  gGame.ShowGroupNumbers = numbers;
  gGame.WorkIconOption = work;
}

TEST_F(InGameDesktopTest, FourOpensTheMessageComposerOnlyInANetworkGame) {
  dir.WriteFile("MultiPlayer.scr", "function NetMessageComposition() { DeleteFile(\"message.flag\"); return 0; }\n");
  dir.WriteFile("message.flag", "1");
  // A local game leaves the character to the papers.
  Post(platform::WM_KEYUP, platform::VK_F4, 0);
  Pass();
  EXPECT_TRUE(dir.Exists("message.flag"));
  cRefPtr<::net::DirectPlayServer> session = AdoptRef(new ::net::DirectPlayServer);
  gWorld.session = session.Get();
  Post(platform::WM_KEYUP, platform::VK_F4, 0);
  Pass();
  gWorld.session = nullptr;
  EXPECT_FALSE(dir.Exists("message.flag")) << "NetMessageComposition ran";
}

TEST_F(InGameDesktopTest, TheCheatKeysPayCreateUncoverAndBuildOnlyInCheatModeOfALocalGame) {
  dir.WriteFile("utils.scr", "function CheatBuild() { DeleteFile(\"build.flag\"); return 0; }\n");
  dir.WriteFile("build.flag", "1");
  // The mouse over a paper: only the desktop's cheat step runs, every pass while M is held.
  Call("DesktopInit(1, 1)");
  RunFor(600);
  const int32_t overBar[2] = {100, 20};
  Mouse(platform::WM_MOUSEMOVE, 0, overBar[0], overBar[1]);
  gCheatSwitch = 1;
  console->Penize = 0;
  console->Surovina = 0;
  Post(platform::WM_KEYDOWN, platform::VK_SHIFT, 0);
  Post(platform::WM_KEYDOWN, 'M', 0);
  for (int i = 0; i < 10; ++i)
    Pass();
  EXPECT_EQ(console->Penize, 1000);
  EXPECT_EQ(console->Surovina, 1000);
  Post(platform::WM_KEYUP, 'M', 0);
  Pass();
  // Over the map the main loop's own cheat step takes the key in the same pass: one press pays
  // both steps once.
  Mouse(platform::WM_MOUSEMOVE, 0, 500, 300);
  console->Penize = 0;
  Post(platform::WM_KEYDOWN, 'M', 0);
  for (int i = 0; i < 5; ++i)
    Pass();
  EXPECT_EQ(console->Penize, 200);
  Post(platform::WM_KEYUP, 'M', 0);
  Pass();
  // The hovered enemy's owner is paid.
  Mouse(platform::WM_MOUSEMOVE, 0, overBar[0], overBar[1]);
  cUnit& enemy = AddSoldier(7, 30, 30, 2);
  gGame.Overlay.HoveredUnit = enemy.slotIndex;
  gGame.Players[2]->Penize = 0;
  console->Penize = 0;
  Post(platform::WM_KEYDOWN, 'M', 0);
  Pass();
  Post(platform::WM_KEYUP, 'M', 0);
  Pass();
  EXPECT_EQ(console->Penize, 0);
  EXPECT_EQ(gGame.Players[2]->Penize, 100);
  // 0 requests a soldier of the local player's race at the cursor cell, every pass while held.
  cRaceType human;
  human.Id = 1;
  console->Race = &human;
  gGame.PersonTypes[1]->Race = &human;
  const auto soldiers = [] {
    int32_t n = 0;
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      ++n;
    return n;
  };
  const int32_t before = soldiers();
  gWorld.mouseCellX = gWorld.mouseCellY = 32;
  Post(platform::WM_KEYDOWN, '0', 0);
  Pass();
  Pass();
  Post(platform::WM_KEYUP, '0', 0);
  Pass();
  EXPECT_EQ(soldiers(), before + 2);
  gGame.PersonTypes[1]->Race = nullptr;
  console->Race = nullptr;
  // O uncovers the map, B runs CheatBuild.
  gWorld.cachedViewPosition[0] = 0;
  Post(platform::WM_KEYDOWN, 'O', 0);
  Pass();
  EXPECT_EQ(gWorld.cachedViewPosition[0], -9999);
  Post(platform::WM_KEYUP, 'O', 0);
  Post(platform::WM_KEYDOWN, 'B', 0);
  Mouse(platform::WM_MOUSEMOVE, 0, overBar[0], overBar[1]);
  EXPECT_FALSE(dir.Exists("build.flag")) << "CheatBuild ran";
  Post(platform::WM_KEYUP, 'B', 0);
  Pass();

  // Without cheat mode, or in a network game, nothing.
  console->Penize = 0;
  gCheatSwitch = 0;
  Post(platform::WM_KEYDOWN, 'M', 0);
  Mouse(platform::WM_MOUSEMOVE, 0, overBar[0], overBar[1]);
  EXPECT_EQ(console->Penize, 0);
  gCheatSwitch = 1;
  cRefPtr<::net::DirectPlayServer> session = AdoptRef(new ::net::DirectPlayServer);
  gWorld.session = session.Get();
  Pass();
  gWorld.session = nullptr;
  EXPECT_EQ(console->Penize, 0);
  Post(platform::WM_KEYUP, 'M', 0);
  Post(platform::WM_KEYUP, platform::VK_SHIFT, 0);
  Pass();
  gCheatSwitch = 0;
}

TEST_F(InGameDesktopTest, DisablingLastsUnderASecondWhileTheGameRunsAndTheModalStateEndsAfterTheFade) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  Call("DesktopDisable()");
  EXPECT_EQ(gDesktop->enabled, 0);
  EXPECT_EQ(gDesktop->speedButton->enabled, 0);
  gGame.ModalState = 3;
  gDarkening = 1.0f;
  gDarkeningChange = 0.0f;
  RunFor(1000);
  EXPECT_EQ(gDesktop->enabled, 1);
  EXPECT_EQ(gDesktop->speedButton->enabled, 1);
  EXPECT_EQ(gGame.ModalState, 0);
  // While the game stands still it stays disabled.
  Call("DesktopDisable()");
  gGame.Pause();
  RunFor(1100);
  EXPECT_EQ(gDesktop->enabled, 0);
  Call("DesktopEnabled()");
  EXPECT_EQ(gDesktop->enabled, 1);
  gGame.Unpause();
}

TEST_F(InGameDesktopTest, TheTalkingHeadPlaysTheFaceClipAndKeepsItForAUnitWithoutOne) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  cPersonType& type = *gGame.PersonTypes[1];
  type.Xicht_Pos = 4;
  cUnit& hero = AddSoldier(2, 20, 20, 1);
  hero.soldier->FacePos = 4;
  hero.soldier->FaceLen = 3;
  hero.soldier->FaceFps = 5;
  LoadScript("function Run() { variable p := NewPapper(\"\", 0, 0, 0, 100, 50); p.SetKsichtis(); return 0; }\n");
  gGame.Overlay.Selection = {2};
  CallScript("Run");
  cComMovie* movie = gDesktop->portrait.Movie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(gDesktop->portrait.unit, &hero);
  EXPECT_EQ(movie->movie.reader, &gBook.facesMovie);
  EXPECT_EQ(movie->movie.firstFrame, 4);
  EXPECT_EQ(movie->movie.lastFrame, 6);
  EXPECT_EQ(movie->movie.currentFrame, 4);
  EXPECT_EQ(gBook.facesMovie.framesPerSecond, 5.0f);
  // The clip plays in a loop by the game clock.
  DrawDesktop();
  RunFor(600);
  DrawDesktop();
  EXPECT_GE(movie->movie.currentFrame, 4);
  EXPECT_LE(movie->movie.currentFrame, 6);
  // A building without a clip: the hero's clip goes on.
  cUnit& house = AddBuilding(3, 30, 30, 1);
  gGame.Overlay.Selection = {3};
  CallScript("Run");
  EXPECT_EQ(gDesktop->portrait.unit, &house);
  EXPECT_EQ(movie->movie.reader, &gBook.facesMovie);
  EXPECT_EQ(movie->movie.firstFrame, 4);
  type.Xicht_Pos = 0;
}

TEST_F(InGameDesktopTest, TheCountdownClockShowsTheRemainingGameTime) {
  LoadScript("variable t := 0;\n"
             "function Start(n) { t := DesktopTime(n); return 0; }\n"
             "function Stop() { return DesktopTime(); }\n"
             "function Drop() { t.Release(); t := 0; return 0; }\n");
  // Without a clock, removing it does nothing.
  EXPECT_EQ(CallScript("Stop").intValue, 0);
  EXPECT_EQ(gDesktop->clockText, nullptr);
  Call("DesktopInit(1, 1)");
  RunFor(600);
  ScriptConstant one;
  one.AssignInt(1);
  CallScript("Start", {one});
  ASSERT_NE(gDesktop->clockText, nullptr);
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  1   0:00");
  cPaper* paper = gDesktop->clockText->paper;
  // One game minute later (the count is raised before the callback runs).
  cGameTimer* timer = gDesktop->clockTimer.Get();
  ASSERT_NE(timer, nullptr);
  for (int i = 0; i < 200 && timer->Count < 1; ++i)
    Pass();
  EXPECT_EQ(timer->Count, 1);
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  0  23:59");
  RunFor(600);
  EXPECT_EQ(paper->x, 108);
  EXPECT_EQ(paper->y, 45);
  EXPECT_EQ(paper->displayWidth, 160);
  // Ninety minutes left.
  timer->Count = timer->CountMax - 91;
  const int32_t count = timer->Count;
  for (int i = 0; i < 200 && timer->Count == count; ++i)
    Pass();
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  0   1:30");
  EXPECT_EQ(gDesktop->clockMinutesShown, 30);

  // The clock goes with the bar into a cut-scene, the timer runs on, and the next minute with a
  // main bar shows it again.
  cRaceType human;
  human.Id = 1;
  console->Race = &human;
  Call("SetSTOP(1)");
  EXPECT_EQ(gDesktop->clockText, nullptr);
  EXPECT_NE(paper->mover, nullptr) << "slides out";
  Call("SetSTOP(0)");
  RunFor(600);
  for (int i = 0; i < 200 && gDesktop->clockText == nullptr; ++i)
    Pass();
  ASSERT_NE(gDesktop->clockText, nullptr);
  EXPECT_EQ(gDesktop->clockTimer.Get(), timer);
  console->Race = nullptr;

  // A negative count shows its absolute values.
  ScriptConstant minusOne;
  minusOne.AssignInt(-1);
  Call("DesktopTime()");
  CallScript("Start", {minusOne});
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  1   0:00");
  // A second timer writes the same clock; removing it stops only the one it is linked to.
  cGameTimer* first = gDesktop->clockTimer.Get();
  CallScript("Start", {one});
  EXPECT_EQ(gDesktop->clockTimer.Get(), first);
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  1   0:00") << "the second timer wrote it";
  cGameTimer* second = nullptr;
  for (cGameTimer* t = gGame.Timers.Timers; t != nullptr; t = t->Next)
    if (t->Active != 0 && t->CountMax == 1440)
      second = t;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CallScript("Stop").intValue, 0);
  EXPECT_EQ(gDesktop->clockText, nullptr);
  EXPECT_EQ(first->Active, 0);
  EXPECT_EQ(second->Active, 1);
  second->Stop();
  // The string argument converts.
  Call("DesktopTime(\"2\")");
  EXPECT_EQ(gDesktop->clockText->MarkupText, "ldnu  2   0:00");
  // A script that drops its timer before removing the clock leaves nothing dangling.
  CallScript("Drop");
  RunFor(400);
  Call("DesktopTime()");
  EXPECT_EQ(gDesktop->clockText, nullptr);
}

// The view rectangle under the bar at the other two screen widths.
class InGameDesktop800Test : public InGameDesktopTest {
protected:
  ScreenSize Screen() const override { return {800, 600}; }
};
class InGameDesktop1280Test : public InGameDesktopTest {
protected:
  ScreenSize Screen() const override { return {1280, 1024}; }
};

std::vector<int32_t> ViewRect() {
  const int32_t* view = gWorld.viewRects[0];
  return {view[0], view[1], view[2], view[3]};
}

TEST_F(InGameDesktop800Test, TheViewLiesBetweenTheBars) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  EXPECT_EQ(ViewRect(), (std::vector<int32_t>{0, 20, 800, 482}));
  EXPECT_EQ(Bar(cDesktop::kBarTopRight)->x, 406);
}

TEST_F(InGameDesktop1280Test, TheViewLiesBetweenTheBars) {
  Call("DesktopInit(1, 1)");
  RunFor(600);
  EXPECT_EQ(ViewRect(), (std::vector<int32_t>{0, 46, 1280, 832}));
  EXPECT_EQ(Bar(cDesktop::kBarTopRight)->x, 650);
}

} // namespace

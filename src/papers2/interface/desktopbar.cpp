// The desktop's two bars: the main bar of a race (four papers cut from a top and a bottom
// picture, with the counters, the day and night picture, the speed and menu buttons, the minimap
// and the portrait) and the cut-scene strips with the talking head and the subtitle line; and
// the minimap button's view moves and orders.
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/image.h"
#include "papers2/interface/commands.h"
#include "papers2/interface/markers.h"
#include "papers2/paper.h"
#include "papers2/papercopy.h"
#include "platform/ui/messages.h"
#include "scripting/scriptloader.h"
#include "sound/avireader.h"
#include "utils/inputstate.h"

#include <algorithm>

namespace {

constexpr const char* kBarFolder = "script/1280x1024/";
constexpr const char* kDayNightMovie = "pictures/den-noc.avi";
// The bar papers are cut from their pictures here, in layout pixels.
constexpr int32_t kTopSplit = 650;
// Both splits serve twice in BuildBarPapers, as the cut in the picture and, scaled, as the x of
// the right-hand paper, so the two halves always meet.
constexpr int32_t kBottomSplit = 500;
// F9 and F10 as the main window records them.
constexpr int32_t kHotKeyF9 = 249;
constexpr int32_t kHotKeyF10 = 250;
// The fonts of the bars: the 12 x 18 digits and the race's 12 x 22 letters.
constexpr int32_t kRaceFontSlot = 8;

// Positions count from the corner of the paper an element sits on, not from the whole bar: a menu
// button at x 429 lies on the top-right paper, which itself starts at 650. The day and night
// picture, the minimap and the portrait are scaled to screen pixels before use. The buttons,
// texts, columns and rows go in unscaled.
struct RaceBar {
  const char* top;
  const char* bottom;
  const char* speed[2];
  const char* menu[2];
  int32_t dayNight[4]; // x, y, w, h (scaled)
  int32_t speedButton[2];
  int32_t menuButton[2];
  int32_t minimap[4]; // left, top, right, bottom
  int32_t panelText[2];
  int32_t unitText[2];
  int32_t resourceText[2];
  int32_t moneyText[2];
  int32_t populationText[2];
  int32_t portrait[4]; // x, y, w, h (scaled; w and h + 1 after scaling)
  int32_t columns[4];
  int32_t rows[3];
};

// Indexed by race - 1, so the order of the rows is the order of the race numbers.
constexpr RaceBar kRaceBars[4] = {
    {"human1.bmp", "human2.bmp", {"human-speed0.bmp", "human-speed1.bmp"}, {"human-menu0.bmp", "human-menu1.bmp"},
     {9, 9, 71, 58}, {231, 1}, {429, 1}, {44, 53, 235, 222}, {15, 66}, {354, 230}, {120, 13}, {550, 13},
     {252, 13}, {354, 73, 134, 145}, {424, 515, 606, 696}, {16, 106, 191}},
    {"barbar1.bmp", "barbar2.bmp", {"barbar-speed0.bmp", "barbar-speed1.bmp"},
     {"barbar-menu0.bmp", "barbar-menu1.bmp"}, {4, 7, 78, 55}, {225, 8}, {425, 8}, {49, 107, 231, 263},
     {17, 100}, {353, 263}, {120, 17}, {540, 17}, {252, 17}, {349, 107, 138, 150}, {424, 516, 605, 698},
     {47, 135, 220}},
    {"dwarf1.bmp", "dwarf2.bmp", {"dwarf-speed0.bmp", "dwarf-speed1.bmp"}, {"dwarf-menu0.bmp", "dwarf-menu1.bmp"},
     {25, 23, 73, 48}, {231, 1}, {429, 1}, {34, 51, 250, 234}, {20, 75}, {345, 242}, {120, 15}, {550, 15},
     {252, 15}, {348, 83, 128, 128}, {424, 515, 606, 696}, {23, 113, 198}},
    {"elf1.bmp", "elf2.bmp", {"elf-speed0.bmp", "elf-speed1.bmp"}, {"elf-menu0.bmp", "elf-menu1.bmp"},
     {6, 3, 77, 53}, {231, 1}, {429, 1}, {32, 80, 275, 260}, {16, 92}, {354, 262}, {120, 15}, {550, 15},
     {252, 15}, {356, 79, 121, 157}, {424, 515, 608, 697}, {41, 129, 218}},
};

std::string BarPicture(const char* name) { return std::string(kBarFolder) + name; }

int32_t BarScreenWidth() { return gDisplay.BackBuffer.width; }
int32_t BarScreenHeight() { return gDisplay.BackBuffer.height; }
// Only the width sets the scale, and it serves both directions, so the bar pictures keep their
// shape on a screen of other proportions: 1920 wide gives 1.5 whatever the height.
float BarScale() { return static_cast<float>(BarScreenWidth()) / 1280.0f; }

// The fraction is cut off, not rounded: 71 at a scale of 1.5 is 106.
int32_t BarScaled(int32_t value, float scale) { return static_cast<int32_t>(static_cast<float>(value) * scale); }

// The scale of the bottom-left paper on the screen against its own picture.
void BottomLeftScale(const cDesktop& desktop, float& sx, float& sy) {
  // The plain bar scale stands when there is no paper or its picture has no size, which also keeps
  // the divisions below from dividing by zero.
  sx = sy = BarScale();
  const cPaper* paper = desktop.barPapers[cDesktop::kBarBottomLeft];
  if (paper == nullptr || paper->NativeWidth() <= 0 || paper->NativeHeight() <= 0)
    return;
  // Taken from the paper's real size on the screen, which was cut to whole pixels, so elements
  // follow the picture as it is shown and not the ideal scale.
  sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
  sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
}

// A bar paper's background: the part of the picture between the two x values, cut to the
// picture (a narrower picture gives a narrower paper), at the scale of the bars.
void SetBarBackground(cPaper* paper, const std::string& picture, int32_t fromX, int32_t toX) {
  int32_t w = 0, h = 0;
  if (Image* image = gBook.LoadImage(picture.c_str()))
    image->GetSize(w, h);
  // A negative toX means up to the picture's right edge. With a picture 600 wide, the cut from 650
  // to -1 gives right = 600 and a left edge of min(650, 600) = 600: an empty strip, never a
  // rectangle turned inside out. A picture that does not load leaves w and h at 0.
  const int32_t right = toX < 0 ? w : std::min(toX, w);
  const sElementRect source{std::min(fromX, right), 0, right, h};
  paper->SetBackgroundKeyed(picture.c_str(), source, kPaperBottomLayer, 0);
  const float s = BarScale();
  paper->displayWidth = BarScaled(paper->NativeWidth(), s);
  paper->displayHeight = BarScaled(paper->NativeHeight(), s);
}

// The four papers redrawn and sliding in from the screen's edges to their places.
void SlideBarsIn(cDesktop& desktop) {
  // The present x and y of each paper are taken as the end of its slide, so the papers must
  // already be placed. The top ones start a full paper height above the screen, the bottom ones
  // just below it.
  const int32_t screenHeight = BarScreenHeight();
  for (int which = 0; which < cDesktop::kBarPapers; ++which) {
    cPaper* paper = desktop.barPapers[which];
    if (paper == nullptr)
      continue;
    paper->dirty = 1;
    paper->InvalidateAll();
    const bool top = which == cDesktop::kBarTopLeft || which == cDesktop::kBarTopRight;
    paper->SetMover(500, paper->x, top ? -paper->displayHeight : screenHeight, paper->x, paper->y, false);
  }
}

void SetViewToScreen() {
  // The origin is kept over SetFace and put back before Recompute, so that resizing the view to
  // the whole screen does not move it over the map.
  const int32_t origin[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  gWorld.zoom.SetFace(0, 0, BarScreenWidth(), BarScreenHeight());
  gWorld.viewOrigin[0] = origin[0];
  gWorld.viewOrigin[1] = origin[1];
  gWorld.zoom.Recompute();
}

// The point of the minimap under the mouse.
void MinimapPoint(const cComButton* button, int32_t& px, int32_t& py) {
  // Screen to paper to button: with the paper at x 0 and the button at 44, a mouse at 100 gives
  // 56. The result is not limited to the button, so it can be negative or past its size.
  const cPaper* paper = button->paper;
  px = static_cast<int32_t>(gMouseX) - (paper != nullptr ? paper->x : 0) - button->x;
  py = static_cast<int32_t>(gMouseY) - (paper != nullptr ? paper->y : 0) - button->y;
}

// The minimap took the press: the game view does not treat it as a click on the map.
void TakeMinimapPress() {
  gMousePrevButtons = 0;
  gBook.mouseOverGui = 1;
}


} // namespace

// The four pointers are overwritten without closing what they held, so HideBar has to run first,
// as it does in both builders.
void cDesktop::BuildBarPapers(const char* topPicture, const char* bottomPicture) {
  for (cPaper*& paper : barPapers)
    paper = gBook.NewPaper();
  const float s = BarScale();
  const int32_t screenHeight = BarScreenHeight();
  cPaper* topLeft = barPapers[kBarTopLeft];
  SetBarBackground(topLeft, topPicture, 0, kTopSplit);
  topLeft->x = topLeft->y = 0;
  cPaper* topRight = barPapers[kBarTopRight];
  SetBarBackground(topRight, topPicture, kTopSplit, -1);
  // The same number that cut the picture, scaled the same way as the left paper's width: at 1.5
  // the left paper ends at 975 and this one starts there.
  topRight->x = BarScaled(kTopSplit, s);
  topRight->y = 0;
  cPaper* bottomLeft = barPapers[kBarBottomLeft];
  SetBarBackground(bottomLeft, bottomPicture, 0, kBottomSplit);
  bottomLeft->x = 0;
  // Needs displayHeight, so it comes after SetBarBackground. The bottom papers hang from the lower
  // screen edge whatever their height.
  bottomLeft->y = screenHeight - bottomLeft->displayHeight;
  cPaper* bottomRight = barPapers[kBarBottomRight];
  SetBarBackground(bottomRight, bottomPicture, kBottomSplit, -1);
  bottomRight->x = BarScaled(kBottomSplit, s);
  bottomRight->y = screenHeight - bottomRight->displayHeight;
}

// For a race outside 1 to 4 the old bar is still hidden and the view, fonts and cursors are set,
// but no papers are made and the overlay flags at the end stay as they were.
void cDesktop::BuildMainBar(int32_t race) {
  HideBar();
  SetViewToScreen();
  LoadRaceFonts(race);
  LoadRaceCursors(race);
  if (race < 1 || race > 4)
    return;
  const RaceBar& bar = kRaceBars[race - 1];
  BuildBarPapers(BarPicture(bar.top).c_str(), BarPicture(bar.bottom).c_str());
  float sx = 1.0f, sy = 1.0f;
  // The bottom-left ratio is also used for the day and night picture on the top-left paper. Both
  // papers are sized with BarScale, so their ratios differ only by the cut-off fractions.
  BottomLeftScale(*this, sx, sy);
  cPaper* topLeft = barPapers[kBarTopLeft];
  cPaper* topRight = barPapers[kBarTopRight];
  cPaper* bottomLeft = barPapers[kBarBottomLeft];

  // The day and night picture: one frame a half hour of the calendar, never playing by itself.
  dayNightPicture = topLeft->AddMovie(kDayNightMovie, 0, BarScaled(bar.dayNight[0], sx), BarScaled(bar.dayNight[1], sy),
                                      BarScaled(bar.dayNight[2], sx), BarScaled(bar.dayNight[3], sy));
  dayNightPicture->direct = 1;
  dayNightPicture->movie.BlitFrame();
  if (dayNightPicture->movie.reader != nullptr)
    dayNightPicture->movie.reader->framesPerSecond = 0;
  // No half hour has this number, so the new movie is not mistaken for one that already shows the
  // current frame.
  dayNightFrame = -1;

  const std::string speed0 = BarPicture(bar.speed[0]), speed1 = BarPicture(bar.speed[1]);
  // The picture numbered 1 serves the first two looks and the one numbered 0 the third; the menu
  // button below follows the same order.
  speedButton = topRight->AddImageButtonByName(speed1.c_str(), speed1.c_str(), speed0.c_str(), bar.speedButton[0],
                                               bar.speedButton[1], 0, 0, 0, 0, 0, 0, 0);
  speedButton->HotKeys[0] = kHotKeyF9;
  speedButton->OnClick = &PaperSpeedMenu;
  const std::string menu0 = BarPicture(bar.menu[0]), menu1 = BarPicture(bar.menu[1]);
  menuButton = topRight->AddImageButtonByName(menu1.c_str(), menu1.c_str(), menu0.c_str(), bar.menuButton[0],
                                              bar.menuButton[1], 0, 0, 0, 0, 0, 0, 0);
  menuButton->HotKeys[0] = kHotKeyF10;
  menuButton->OnClick = &PaperMenu;

  // Passed unscaled, because BuildMinimap scales the rectangle itself; portrait.Create below
  // expects sizes that are already scaled.
  BuildMinimap(bar.minimap[0], bar.minimap[1], bar.minimap[2], bar.minimap[3]);

  // The rectangle has the same size for each race, only its corner differs: race 1 gets 15, 66,
  // 337, 249.
  panelTextRect[0] = bar.panelText[0];
  panelTextRect[1] = bar.panelText[1];
  panelTextRect[2] = bar.panelText[0] + 322;
  panelTextRect[3] = bar.panelText[1] + 183;

  cFont* digits = &FontSlot(kNumbersFontSlot);
  unitText = bottomLeft->AddText("", false, 0, digits, bar.unitText[0], bar.unitText[1]);
  resourceText = topRight->AddText("", false, 0, digits, bar.resourceText[0], bar.resourceText[1]);
  moneyText = topLeft->AddText("", false, 0, digits, bar.moneyText[0], bar.moneyText[1]);
  populationText = topLeft->AddText("", false, 0, digits, bar.populationText[0], bar.populationText[1]);

  portrait.Create(BarScaled(bar.portrait[0], sx), BarScaled(bar.portrait[1], sy), BarScaled(bar.portrait[2], sx) + 1,
                  BarScaled(bar.portrait[3], sy) + 1);

  // Columns fill places 0 to 3 and rows 4 to 6. For race 1 the button in the second column and
  // third row stands at orderButtonGrid[1] = 515 and orderButtonGrid[6] = 191.
  for (int i = 0; i < 4; ++i)
    orderButtonGrid[i] = bar.columns[i];
  for (int i = 0; i < 3; ++i)
    orderButtonGrid[4 + i] = bar.rows[i];

  SlideBarsIn(*this);

  // The texts were added with colour 0 and get their real one here, looked up in the back buffer's
  // palette.
  const auto colour = [](int8_t ega) { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(ega)); };
  unitText->TextColour = colour(10);
  resourceText->TextColour = colour(7);
  populationText->TextColour = colour(15);
  moneyText->TextColour = colour(14);

  // The two flags are set as a pair, here and in BuildBarArrows, so that after a finished build
  // exactly one of them is true.
  gGame.Overlay.MainBar = true;
  gGame.Overlay.ArrowBar = false;
}

void cDesktop::BuildBarArrows() {
  SetViewToScreen();
  HideBar();
  BuildBarPapers("script/1280x1024/pasek1280-up2.bmp", "script/1280x1024/pasek1280-down2.bmp");
  const float s = BarScale();
  // The portrait has to exist before RefreshUnitName below, which plays the unit's face in it.
  portrait.Create(BarScaled(76, s), BarScaled(67, s), BarScaled(140, s), BarScaled(148, s));
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  // Only the first selected unit is considered. Slot 0 counts as no unit, and the upper limit
  // keeps the index inside the unit array.
  if (!selection.empty() && selection.front() > 0 && selection.front() < cObjekty::kUnitSlots)
    RefreshUnitName(&gWorld.objekty.units[selection.front()]);

  cFont* race = &FontSlot(kRaceFontSlot);
  unitText = barPapers[kBarBottomLeft]->AddText("", false, 0, race, 0, 0);
  // Both halves carry the whole line and start at the same point of the strip: 260 on the left
  // paper is 260 - 500 = -240 on the right one. A line that crosses the split is thus continued on
  // the other paper. Change one x or kBottomSplit and the halves no longer join; the equal
  // LayoutWidth below keeps their layout the same.
  subtitleTexts[0] = barPapers[kBarBottomLeft]->AddText("", false, 0, race, 260, 50);
  subtitleTexts[1] = barPapers[kBarBottomRight]->AddText("", false, 0, race, -240, 50);
  for (cComText* text : subtitleTexts)
    text->LayoutWidth = 1000;

  SlideBarsIn(*this);
  gGame.Overlay.ArrowBar = true;
  gGame.Overlay.MainBar = false;
}

void ReportPaper::SetText(std::string text) {
  cDesktop& desktop = *gDesktop;
  if (desktop.subtitleTexts[0] == nullptr)
    return;
  // The previous line vanishes from both strips.
  for (cPaper* paper : {desktop.barPapers[cDesktop::kBarBottomLeft], desktop.barPapers[cDesktop::kBarBottomRight]})
    if (paper != nullptr && paper->composite.surface && paper->background.surface) {
      // The old letters are part of the composite, so the clean background is copied over it
      // before the new text is drawn; otherwise the lines would pile up.
      CopyPlain(&paper->composite, 0, 0, &paper->background, nullptr);
      paper->CompositeChanged();
    }
  for (cComText* subtitle : desktop.subtitleTexts)
    if (subtitle != nullptr) {
      subtitle->MarkupText = text;
      subtitle->Invalidate();
    }
}

void PaperSpeedMenu(cComButton*) { RunScriptFile("globfunc.scr", "PaperSpeedMenu"); }

void PaperMenu(cComButton*) { RunScriptFile("globfunc.scr", "PaperMenu"); }

void cDesktop::BuildMinimap(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  cPaper* paper = barPapers[kBarBottomLeft];
  if (paper == nullptr)
    return;
  float sx = 1.0f, sy = 1.0f;
  BottomLeftScale(*this, sx, sy);
  const int32_t x0 = BarScaled(left, sx), y0 = BarScaled(top, sy);
  const int32_t x1 = BarScaled(right, sx), y1 = BarScaled(bottom, sy);
  // Both edges belong to the rectangle, hence the + 1: at scale 1 the columns 44 to 235 make 192
  // pixels.
  const int32_t width = x1 - x0 + 1, height = y1 - y0 + 1;
  // Without a loaded map the small map is not created, but the button is still built.
  if (gWorld.mapa.W > 0 && gWorld.mapa.H > 0)
    gWorld.littleMap.Create(width, height);
  if (minimapPicture == nullptr)
    minimapPicture = gBook.FindImage(&gWorld.littleMap.surface);
  auto* picture = new cComPicture;
  picture->Setup(minimapPicture, 0, 0, 0, 0, 1, 0);
  picture->Width = width;
  picture->Height = height;
  minimapButton = paper->AddButton(width, height, x0, y0, 0, nullptr, nullptr, nullptr, nullptr);
  // One picture object is shared by all three looks, so the minimap is the same whether the button
  // is idle, under the mouse or pressed.
  for (int32_t state = 0; state < 3; ++state)
    minimapButton->AddChild(state, picture);
  minimapButton->OnHeld = &MinimapScroll;
  minimapButton->OnRightClick = &MinimapClick;
  minimapButton->direct = 1;
}

void MinimapScroll(cComButton* button) {
  int32_t px = 0, py = 0;
  MinimapPoint(button, px, py);
  gWorld.littleMap.ClickToView(px, py, false);
  TakeMinimapPress();
}

void MinimapClick(cComButton* button) {
  int32_t px = 0, py = 0;
  MinimapPoint(button, px, py);
  cMapa& map = gWorld.mapa;
  MapCoord cell = gWorld.littleMap.MinimapToMap(px, py);
  // A point past the minimap's edge still names a cell of the map.
  cell.x = std::clamp(cell.x, 0, std::max(0, map.W - 1));
  // The inner max keeps the upper limit from falling below the lower one on a map of size 0, which
  // std::clamp does not allow. On a map 128 high, y = 140 becomes 127 and -3 becomes 0.
  cell.y = std::clamp(cell.y, 0, std::max(0, map.H - 1));
  gWorld.mouseCellX = cell.x;
  gWorld.mouseCellY = cell.y;
  // Read once before the loop, so every soldier of the group is treated alike.
  const bool append = QueueKeyHeld();
  for (int32_t slot : gGame.Overlay.Selection) {
    if (slot <= 0 || slot >= cObjekty::kUnitSlots)
      continue;
    cUnit& unit = gWorld.objekty.units[slot];
    cSoldier* soldier = unit.soldier;
    if (soldier == nullptr || soldier->OwnerPlayer != gGame.ConsolePlayer)
      continue;
    const cPersonType* type = soldier->PersonRow;
    // This stands before the tests of the cell, so such a soldier loses its work target even when
    // the move is then refused.
    if (soldier->Work.kind == 1 || (type != nullptr && (type->Type & 1) != 0))
      soldier->Work.target.Reset();
    if (!map.IsInsideMap(cell.x, cell.y))
      continue;
    const CellContents& contents = map.Cell(cell.x, cell.y).contents;
    // The occupant's sign is ignored and its size compared with the slot: for slot 12, both 12 and
    // -12 are the soldier itself and pass, while 7 is another unit and the soldier is left out.
    if (contents.occupant != 0 && std::abs(static_cast<int32_t>(contents.occupant)) != slot)
      continue;
    // On a marked cell the soldier must fit in all eight directions; the first that fails ends the
    // search and skips only this soldier.
    if (contents.occupantMarked != 0) {
      bool fits = true;
      for (uint8_t dir = 0; dir < 8 && fits; ++dir)
        fits = map.CanPlaceObjectAt(cell.x, cell.y, slot, dir, 0, 0);
      if (!fits)
        continue;
    }
    OrderStop(&unit, 2);
    OrderMoveTo(&unit, static_cast<uint16_t>(cell.x), static_cast<uint16_t>(cell.y), 0, 4, append, true);
    AICommand& b = unit.behaviour;
    // Written after the two orders, so the clicked cell stands in all three pairs whatever the
    // orders put there.
    b.pairs[0][0] = b.pairs[1][0] = b.pairX = cell.x;
    b.pairs[0][1] = b.pairs[1][1] = b.pairY = cell.y;
    // Reached only by soldiers that got the order, so a click refused for all of them shows no
    // marker.
    ShowCellMarker(gGame.Overlay, 50, 150, 50, 255, cell.x, cell.y, 0, 0);
  }
  TakeMinimapPress();
}

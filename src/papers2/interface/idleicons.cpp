// The icons beside the bars: the work icon with the number of the local player's idle workers
// (a left click goes to the next one, a right click selects them all) and one icon for each of
// the player's heroes, in rows below the top bar.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "directx/font.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/uniticons.h"
#include "papers2/paper.h"

#include <cstring>

namespace {

constexpr int32_t kWorkerType = 1;
// Side in pixels at 1280 x 1024, for the work button and the hero strips alike; the papers are
// scaled to the real screen afterwards.
constexpr int32_t kIconSide = 66;
constexpr int32_t kSlideMs = 500;
constexpr int32_t kOffScreenX = -100;
// The map kind on which no worker counts as idle.
constexpr int32_t kMapKindWithoutWorkIcon = 1;

// Layout numbers are written for a 1280 x 1024 screen. On a back buffer 1920 wide ScaleX gives
// 1.5, so a margin of 10 becomes 15.
float ScaleX() { return static_cast<float>(gDisplay.BackBuffer.width) / 1280.0f; }
float ScaleY() { return static_cast<float>(gDisplay.BackBuffer.height) / 1024.0f; }
// Cuts the fraction off: 10 at a scale of 0.625 is 6.25 and gives 6.
int32_t Scaled(float value) { return static_cast<int32_t>(value); }

// A soldier of the local player that is a worker with nothing to do.
bool IsIdleWorker(const cUnit& unit) {
  // The test that ConsolePlayer is set matters as much as the comparison: with no local player, a
  // soldier without an owner would match null against null.
  const cSoldier* soldier = unit.soldier;
  return unit.IsAlive() && soldier != nullptr && soldier->OwnerPlayer == gGame.ConsolePlayer &&
         gGame.ConsolePlayer != nullptr && soldier->PersonRow != nullptr && soldier->PersonRow->Type == kWorkerType &&
         soldier->IsIdle();
}

// Compares slot indices and passes over entries without a unit. ScanUnits relies on it to give a
// hero one icon however often it runs.
bool HasHeroIcon(const cDesktop& desktop, const cUnit& unit) {
  for (int32_t i = 0; i < desktop.heroIconCount; ++i)
    if (desktop.heroIconSlots[i].unit != nullptr && desktop.heroIconSlots[i].unit->slotIndex == unit.slotIndex)
      return true;
  return false;
}

// Each of the button's three looks has its own text child, so all three are walked; the cast picks
// out the texts and leaves the pictures alone. Without the new text in every look the number would
// change back under the cursor.
void SetCountTexts(cComButton& button, int32_t count) {
  const std::string text = std::to_string(count);
  for (std::vector<cComBase*>* look : {&button.NormalChildren, &button.OverChildren, &button.PressedChildren})
    for (cComBase* child : *look)
      if (auto* number = dynamic_cast<cComText*>(child))
        number->MarkupText = text;
  button.Invalidate();
}

cComButton* BuildWorkIcon() {
  const float sx = ScaleX(), sy = ScaleY();
  cPaper* paper = gBook.NewPaper();
  paper->SetBackground("script/image/IkonForWork.bmp", kPaperBottomLayer, 0);
  const cPaper* bottomLeft = gDesktop->barPapers[cDesktop::kBarBottomLeft];
  paper->x = Scaled(10.0f * sx);
  // Stands above the bottom left bar, or above the screen's edge when there is no bar. At 1280 x
  // 1024 with a bar 200 high, y is 1024 - 200 - 100 = 724.
  paper->y = Scaled(static_cast<float>(gDisplay.BackBuffer.height - (bottomLeft != nullptr ? bottomLeft->displayHeight : 0)) -
                    100.0f * sy);
  cComButton* button = paper->AddButton(kIconSide, kIconSide, 9, 10, 0, nullptr, nullptr, nullptr, nullptr);
  button->OnClick = &SelectNextIdleWorker;
  button->OnRightClick = &SelectAllIdleWorkers;
  paper->displayWidth = Scaled(static_cast<float>(paper->displayWidth) * sx);
  paper->displayHeight = Scaled(static_cast<float>(paper->displayHeight) * sy);
  // The worker of the local player's race in its frame, with the count over it.
  const cPlayer* local = gGame.ConsolePlayer;
  // Type 0 stands for no worker type: without a local player, a race or a valid row the icon falls
  // back to the picture no.bmp.
  const int32_t workerType = local != nullptr && local->Race != nullptr ? local->Race->Id_Work : 0;
  const cPersonType* worker =
      workerType > 0 && workerType < gGame.PersonTypeCount && gGame.PersonTypes ? gGame.PersonTypes[workerType].Get() : nullptr;
  Image* picture = gBook.LoadImage(worker != nullptr ? ("pictures/" + worker->IkonFile).c_str() : "pictures/no.bmp");
  Image* frame = gBook.LoadImage("script/ikony/ramecek.dds");
  const auto white = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15));
  // The pressed look, state 2, is moved by 2 pixels and made 64 wide, so its right and lower edges
  // stay at 66. The text starts empty, because UpdateWorkIcon writes the count right after
  // building.
  for (int32_t state = 0; state < 3; ++state) {
    const bool pressed = state == 2;
    button->AddPictureChild(state, picture, pressed ? 2 : 0, pressed ? 2 : 0, pressed ? 64 : 66, pressed ? 64 : 66, 1, 0,
                            0);
    button->AddPictureChild(state, frame, -2, -2, 70, 70, 1, 0, 0);
    button->AddTextChild(state, "", false, white, &FontSlot(kNumbersFontSlot), pressed ? 10 : 9, pressed ? 11 : 10);
  }
  // The place computed above is where the slide ends; the paper starts at x -100 on the same
  // height.
  paper->SetMover(kSlideMs, kOffScreenX, paper->y, paper->x, paper->y, false);
  button->AddOverHighlight();
  button->Width += 6;
  button->Height += 6;
  return button;
}

} // namespace

// One walk over the soldier list does two jobs: it returns the number of idle workers outside a
// holder, and gives each hero of the local player still without an icon a new one. With the option
// off it returns 0 and adds nothing, but hero icons already there stay until RemoveIconSlot or
// ReleaseHeroIcons takes them.
int32_t cDesktop::ScanUnits() {
  int32_t idle = 0;
  const bool shown = gGame.WorkIconOption != 0;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cSoldier* soldier = unit->soldier;
    if (!unit->IsAlive() || soldier == nullptr || gGame.ConsolePlayer == nullptr ||
        soldier->OwnerPlayer != gGame.ConsolePlayer)
      continue;
    if (IsIdleWorker(*unit) && unit->insideHolder == 0 && shown && gGame.MapFlags != kMapKindWithoutWorkIcon)
      ++idle;
    if (soldier->HeroRow != nullptr && shown && !HasHeroIcon(*this, *unit))
      AddHeroIconSlot(unit);
  }
  return idle;
}

// shownIdleWorkers holds the last number written, so the icon is built, rewritten or sent away
// only when the count changes.
void cDesktop::UpdateWorkIcon(int32_t idleWorkers) {
  if (idleWorkers == shownIdleWorkers)
    return;
  shownIdleWorkers = idleWorkers;
  if (workIcon == nullptr || workIcon->paper == nullptr)
    workIcon = BuildWorkIcon();
  SetCountTexts(*workIcon, idleWorkers);
  if (idleWorkers == 0) {
    cPaper* paper = workIcon->paper;
    // The paper slides out from wherever it is now, even halfway through sliding in. The pointer
    // is dropped at once, so a worker falling idle during the slide gets a new icon instead of the
    // leaving one.
    paper->SetMover(kSlideMs, paper->x, paper->y, kOffScreenX, paper->y, true);
    workIcon = nullptr;
  }
}

// The array is owned by the desktop and holds exactly heroIconCount entries, so each new hero
// costs a new array one longer. The old entries are not released, since their copies go on
// standing for the same icons.
void cDesktop::AddHeroIconSlot(cUnit* hero) {
  auto* grown = new UnitIconSlot[static_cast<size_t>(heroIconCount) + 1];
  for (int32_t i = 0; i < heroIconCount; ++i)
    grown[i] = heroIconSlots[i];
  delete[] heroIconSlots;
  heroIconSlots = grown;
  const float sx = ScaleX(), sy = ScaleY();
  const int32_t stepX = Scaled(100.0f * sx), stepY = Scaled(100.0f * sy), firstX = Scaled(10.0f * sx);
  const cPaper* topLeft = barPapers[kBarTopLeft];
  int32_t x = firstX, y = Scaled(20.0f * sy) + (topLeft != nullptr ? topLeft->displayHeight : 0);
  // The first place no icon stands at, rows filled from the left.
  for (bool moved = true; moved;) {
    moved = false;
    // After a move the whole list is scanned again, because the new place may belong to an entry
    // already passed. Places are compared exactly, which works while they come from the same scale
    // and bar height. At 1280 wide the columns run 10, 110 and so on to 1110; the next, 1210,
    // would reach 1310, so the row wraps.
    for (int32_t i = 0; i < heroIconCount; ++i) {
      if (heroIconSlots[i].x != x || heroIconSlots[i].y != y)
        continue;
      x += stepX;
      if (x + stepX > gDisplay.BackBuffer.width) {
        x = firstX;
        y += stepY;
      }
      moved = true;
    }
  }
  UnitIconSlot& slot = heroIconSlots[heroIconCount];
  slot = UnitIconSlot();
  if (cComButton* button = slot.BuildIconStrip(hero, x, y, kIconSide, nullptr); button != nullptr && button->paper) {
    cPaper* paper = button->paper;
    paper->displayWidth = Scaled(static_cast<float>(paper->displayWidth) * sx);
    paper->displayHeight = Scaled(static_cast<float>(paper->displayHeight) * sy);
  }
  ++heroIconCount;
}

// Takes out the first icon that shows this unit, and does nothing when there is none. The other
// icons keep their places on the screen, so the gap is filled by the next hero added.
void cDesktop::RemoveIconSlot(const cUnit* shown) {
  int32_t index = -1;
  for (int32_t i = 0; i < heroIconCount && index < 0; ++i)
    if (heroIconSlots[i].unit == shown)
      index = i;
  if (index < 0)
    return;
  // The entry is copied out first and released last, when the desktop's list no longer contains
  // it.
  UnitIconSlot gone = heroIconSlots[index];
  // With one icon left the new array is null, and the loop below writes nothing to it. With three
  // icons and index 1, entries 0 and 2 move to 0 and 1.
  UnitIconSlot* shrunk = heroIconCount > 1 ? new UnitIconSlot[static_cast<size_t>(heroIconCount) - 1] : nullptr;
  for (int32_t i = 0, j = 0; i < heroIconCount; ++i)
    if (i != index)
      shrunk[j++] = heroIconSlots[i];
  delete[] heroIconSlots;
  heroIconSlots = shrunk;
  --heroIconCount;
  gone.Release();
}

// Leaves an empty list that can be filled again: the next ScanUnits gives the heroes new icons if
// the option is on.
void cDesktop::ReleaseHeroIcons() {
  for (int32_t i = 0; i < heroIconCount; ++i)
    heroIconSlots[i].Release();
  delete[] heroIconSlots;
  heroIconSlots = nullptr;
  heroIconCount = 0;
}

void SelectNextIdleWorker(cComButton*) {
  cUnit* head = gWorld.soldierListHead;
  if (head == nullptr)
    return;
  // The search goes on from the selected unit when that is a single living worker of the local
  // player, idle or not, so repeated clicks step through the idle ones. Otherwise it starts from
  // the list's head.
  cUnit* start = head;
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  if (selection.size() == 1 && selection.front() >= 1 && selection.front() < cObjekty::kUnitSlots) {
    cUnit& selected = gWorld.objekty.units[selection.front()];
    if (selected.soldier != nullptr && selected.soldier->OwnerPlayer == gGame.ConsolePlayer &&
        selected.soldier->PersonRow != nullptr && selected.soldier->PersonRow->Type == kWorkerType && selected.IsAlive())
      start = &selected;
  }
  // From the unit after the start round to the start itself, which is tested last.
  cUnit* found = nullptr;
  // With A, B, C in the list and B selected, the order is C, A, B. The start has to be on the
  // soldier list, since meeting it again is what ends a round without an idle worker.
  for (cUnit* unit = start->nextInList != nullptr ? start->nextInList : head;; unit = unit->nextInList != nullptr ? unit->nextInList : head) {
    if (IsIdleWorker(*unit)) {
      found = unit;
      break;
    }
    // Checked after the idle test, so a lone idle worker that is already selected is found again
    // and the map returns to it.
    if (unit == start)
      break;
  }
  if (found == nullptr)
    return;
  gWorld.CenterMap(found->cellX, found->cellY);
  gGame.SelectUnit(static_cast<int32_t>(found->slotIndex), true);
}

// Replaces the selection even when no worker is idle, which leaves it empty.
void SelectAllIdleWorkers(cComButton*) {
  gGame.Overlay.ClearSelection();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (IsIdleWorker(*unit))
      gGame.Overlay.AddUnit(static_cast<int32_t>(unit->slotIndex));
  // No command mode, no caster or spell waiting, no building selected.
  gGame.Overlay.CommandMode = 0;
  gGame.Overlay.SpellCaster = 0;
  gGame.Overlay.SpellIndex = 0;
  gGame.BuildingSelected = 0;
  // Comes last, so that the panel is chosen from the finished selection and the cleared command
  // state.
  gDesktop->SelectBookMan();
}

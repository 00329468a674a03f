// The panel of one selected building: its name above the command buttons, and below them the
// view of what it does: the construction bar, the production bar with the queue's icons (a
// click takes an entry back), the research bar with the upgrade's icon, or, when it is idle or
// not the player's, its characteristic number with the player's building defence.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/town.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "directx/font.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/unitdesigner.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/panelparts.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "sound/soundeffects.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kBigIcon = 55, kQueueIcon = 36, kEmptyQueueFrame = 35;
constexpr int32_t kObserverInfluenceKind = 4;

// The timer's progress, 0 to 100.
int32_t TimerPercent(const cGameTimer& timer) {
  return std::clamp(timer.GetPercent(timer.ownClock != nullptr ? *timer.ownClock : 0), 0, 100);
}

// An icon's UserData holds a packed number here, not a pointer: the queue position in the upper 16
// bits and the person type in the lower 16. A word of 0 is read as an icon that names no entry.
uint32_t UserWord(const cComButton* element) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element->UserData));
}
void SetUserWord(cComButton* element, uint32_t word) {
  element->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

bool OneOf(int32_t id, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
constexpr std::initializer_list<int32_t> kIronTypes = {92, 95};
constexpr std::initializer_list<int32_t> kGoldTypes = {43, 53, 90, 123, 140, 141, 144};

// The mode the building is in: idle for another player's and the unattackable type, then
// construction, production, research, idle.
int32_t WantedMode(const cUnit& unit) {
  // The unit must have a building; Update checks this before it calls. The order of the tests
  // decides the mode: training runs on unit.timer too, so the production test has to come before
  // the plain timer test, or a training building would be shown as researching.
  const cHouse& house = *unit.building;
  const cBuildingType* type = house.buildingType;
  const cTown* town = house.info[0].town;
  if (type == nullptr || town == nullptr || town->OwnerPlayer != gGame.ConsolePlayer ||
      type->Id == kUnattackableBuildingType)
    return cBookManBuild::kModeIdle;
  // The counter is compared for equality, so the building counts as under construction until
  // buildCounter is exactly Doba.
  if (house.info[0].buildCounter != type->Doba)
    return cBookManBuild::kModeConstruction;
  if (house.HasProductionTimer())
    return cBookManBuild::kModeProduction;
  if (unit.timer != nullptr)
    return cBookManBuild::kModeResearch;
  return cBookManBuild::kModeIdle;
}

// The idle view's number: the attack, else the population, else the stock the type keeps.
int32_t IdleNumber(const cHouse& house) {
  // Each later test overrides the earlier ones. A type with UtoC 30 and Populace 5 gives 5, and
  // one that is also listed in kGoldTypes gives the house's money instead. BuildIdle picks its
  // icon in the same order, so the two must change together or the icon will not match the number.
  const cBuildingType& type = *house.buildingType;
  int32_t number = 0;
  if (type.UtoC != 0)
    number = type.UtoC;
  if (type.Populace != 0)
    number = type.Populace;
  if (type.Id == kUnattackableBuildingType || OneOf(type.Id, kIronTypes))
    number = house.rawMaterial;
  if (OneOf(type.Id, kGoldTypes))
    number = house.money;
  return number;
}

std::string IconOf(const cPersonType* person) {
  return person != nullptr ? "pictures/" + person->IkonFile : std::string();
}

void BuildConstruction(cBookManBuild& panel, cPaper& paper) {
  const PanelRect r;
  panel.modeText = AddPanelText(paper, LangText("lVystavba"), MarkupFont10x18(), 0, r.y0 + 60, true);
  // The bar gets its range and value from Update, which runs it from 0 to Doba in steps of
  // buildCounter, not in percent as the other two bars do.
  panel.bar = AddPanelProgressBar(paper, r.x0 + (r.w - kPanelBarFrameWidth) / 2, r.y0 + 85, "script/progress/progress-zkusenost.dds",
                             "script/progress/zelena.dds", sElementRect{46, 8, 264, 30});
}

void BuildProduction(cBookManBuild& panel, cPaper& paper, const cUnit& unit) {
  const PanelRect r;
  const std::list<int32_t>& queue = unit.building->productionQueue;
  // The entry at the head decides the heading: a type with a HeroRow gets "lReinkarnace"; any
  // other type, or an empty queue, gets "lVycvik".
  const cPersonType* first = queue.empty() ? nullptr : PersonTypeRow(queue.front());
  const std::string heading = LangText(first != nullptr && first->HeroRow != nullptr ? "lReinkarnace" : "lVycvik");
  panel.modeText = AddPanelText(paper, heading, MarkupFont10x18(), 35, r.y0 + 45, true);
  panel.bar = AddPanelProgressBar(paper, r.x0 + (r.w - kPanelBarFrameWidth) / 2 + 62, r.y0 + 60,
                             "script/progress/progress-vycvik.dds", "script/progress/zelena.dds",
                             sElementRect{48, 9, 202, 30});
  if (unit.timer != nullptr)
    panel.bar->Value = TimerPercent(*unit.timer);
  auto entry = queue.begin();
  // An icon is made for every position, filled or not, so that Update can compare position by
  // position. Those past the queue's end get an empty picture, no word and no click handler.
  for (int32_t position = 0; position < cBookManBuild::kQueueIcons; ++position) {
    const bool held = entry != queue.end();
    const int32_t type = held ? *entry : 0;
    cComButton* icon = nullptr;
    if (position == 0)
      icon = AddPanelIcon(paper, r.x0 + 8, r.y0 + 40, held ? IconOf(PersonTypeRow(type)) : std::string(), kBigIcon);
    else
      icon = AddPanelIcon(paper, r.x0 + 42 * position - 5, r.y0 + 123, held ? IconOf(PersonTypeRow(type)) : std::string(),
                     held ? kQueueIcon : kEmptyQueueFrame);
    if (held) {
      // Type 17 at position 3 becomes 3 * 65536 + 17 = 196625. The type has to fit in 16 bits, and
      // at position 0 it must not be 0, because the whole word would then be 0 and read as an
      // empty icon.
      SetUserWord(icon, static_cast<uint32_t>(position) << 16 | static_cast<uint32_t>(type));
      icon->OnClick = &OnQueueIconClick;
      ++entry;
    }
    panel.queueIcons[position] = icon;
  }
  panel.pictures[0] = paper.AddPicture("script/image/hromadna-vyroba.dds", r.x0, r.y0 + 100, 0, 0, 1, 0);
}

void AddFramePictures(cBookManBuild& panel, cPaper& paper) {
  const PanelRect r;
  panel.pictures[0] = paper.AddPicture("script/image/progres-up.dds", r.x0 + 6, r.y0 + 25, 0, 0, 1, 0);
  panel.pictures[1] = paper.AddPicture("script/image/progres-down.dds", r.x0 + 6, r.y0 + 150, 0, 0, 1, 0);
}

void BuildResearch(cBookManBuild& panel, cPaper& paper, const cUnit& unit) {
  const PanelRect r;
  const cUpgradeType* upgrade = unit.timer != nullptr ? UpgradeTypeRow(unit.timer->tag) : nullptr;
  // A timer whose tag is 0 names no upgrade, so only the frame is drawn and bar stays null. Update
  // tests the same tag before it touches the bar.
  if (unit.timer == nullptr || unit.timer->tag == 0) {
    AddFramePictures(panel, paper);
    return;
  }
  panel.modeText = AddPanelText(paper, LangText("lVyzkum"), MarkupFont10x18(), 0, r.y0 + 100, true);
  panel.bar = AddPanelProgressBar(paper, r.x0 + (r.w - kPanelBarFrameWidth) / 2, r.y0 + 120,
                             "script/progress/progress-zkusenost.dds", "script/progress/oranzova.dds",
                             sElementRect{46, 8, 264, 30});
  panel.bar->Value = TimerPercent(*unit.timer);
  // A research of an upgrade the table lacks shows its bar without an icon.
  if (upgrade == nullptr)
    return;
  panel.researchIcon = AddPanelIcon(paper, r.x0 + 50, r.y0 + 50, "pictures/" + upgrade->IkonFile, kBigIcon);
  // The slot is a temporary that only carries the upgrade's kind and id to BuildEffectText, which
  // makes the hint's text from it.
  sBookManSlot effect;
  effect.Reset();
  effect.kind = kSlotUpgrade;
  effect.id = upgrade->Id;
  panel.researchIcon->SetHint(upgrade->Name, BuildEffectText(&effect));
}

void BuildIdle(cBookManBuild& panel, cPaper& paper, const cUnit& unit) {
  const PanelRect r;
  const cBuildingType& type = *unit.building->buildingType;
  // Later tests override earlier ones, in step with IdleNumber. The unattackable type shares the
  // rawMaterial number with kIronTypes but has its own icon. If no test matches, the icon is left
  // out.
  std::string icon;
  if (type.UtoC != 0)
    icon = "script/ikony/UtocneCislo.bmp";
  if (type.Populace != 0)
    icon = "script/ikony/Populace.bmp";
  if (type.Id == kUnattackableBuildingType)
    icon = "script/ikony/Kosti.bmp";
  if (OneOf(type.Id, kIronTypes))
    icon = "script/ikony/Zelezo.bmp";
  if (OneOf(type.Id, kGoldTypes))
    icon = "script/ikony/Zlato.bmp";
  if (!icon.empty())
    panel.numberIcon = AddPanelIcon(paper, r.x0 + 10, r.y0 + 77, icon, kBigIcon);
  if (unit.HasPropertyDeployer(kObserverInfluenceKind))
    panel.observerIcon = AddPanelIcon(paper, r.x0 + 130, r.y0 + 77, "pictures/vliv/pozorovatel.bmp", kBigIcon);
  cFont* numbers = &FontSlot(kNumbersFontSlot);
  // The text starts empty and Update writes the number once it differs from lastNumber, which is 0
  // for a new view. A building whose number is 0 from the start therefore shows no digits, while
  // one that falls from 5 to 0 shows "0".
  panel.modeText = AddPanelText(paper, "", numbers, r.x0 + 75, r.y0 + 95, false);
  const cPlayer* local = gGame.ConsolePlayer;
  // The defence is written once, when the view is made; Update refreshes only the number in
  // modeText.
  char defence[16];
  std::snprintf(defence, sizeof defence, "%d", local != nullptr ? local->BuildingDefence : 0);
  panel.secondText = AddPanelText(paper, defence, numbers, r.x0 + 217, r.y0 + 95, false);
  panel.defenceIcon = AddPanelIcon(paper, r.x0 + 250, r.y0 + 77, "script/ikony/ObranneCislo.bmp", kBigIcon);
  AddFramePictures(panel, paper);
}

} // namespace

void cBookManBuild::Build() {
  cPaper* paper = gDesktop->PanelPaper();
  const PanelRect r;
  // The title is made once and outlives changes of mode, since ClearPanel leaves it alone. If
  // there is no panel paper yet, created stays 0 and the next Build tries again.
  if (created == 0 && paper != nullptr) {
    titleText = AddPanelText(*paper, "", MarkupFont12x22(), r.x0, r.y0 + 3, false);
    created = 1;
  }
  RedrawBackground();
  // The unit has to be set before Update runs below, because Update chooses and fills the view
  // from this member and does not look at the selection for another one.
  unit = FirstSelectedUnit();
  gDesktop->RefreshUnitName(unit);
  // With nothing selected, or a unit that is no building, type is null: the title is blanked and
  // no sound is played.
  const cBuildingType* type = unit != nullptr && unit->building != nullptr ? unit->building->buildingType : nullptr;
  if (titleText != nullptr)
    RecentrePanelText(titleText, type != nullptr ? type->Name : std::string());
  if (paper != nullptr)
    paper->layoutPending = 1;
  BuildCommandPanel(false);
  Update();
  if (type != nullptr && !type->WavFile.empty())
    PlaySoundById(type->WavFile, 1.0f, 0.0f, 0.0f);
}

void cBookManBuild::Update() {
  gUnitDesigner.CloseUnitDesignerIfNoSelection();
  // This return and the next also skip cBookMan::Update at the end.
  if (gGame.Overlay.Selection.empty())
    return;
  if (unit == nullptr || !unit->IsAlive() || unit->building == nullptr || unit->building->buildingType == nullptr)
    return;
  const cHouse& house = *unit->building;
  const int32_t wanted = WantedMode(*unit);
  // BuildBuildingPanel stores the wanted mode, so the switch below already works on the new view
  // and gives it its first values in the same call.
  if (wanted != mode)
    BuildBuildingPanel(this, wanted);
  switch (mode) {
  case kModeConstruction:
    // The range is set together with the value: with a Doba of 200 and a counter of 50 the bar
    // stands at a quarter.
    if (bar != nullptr && bar->Value != house.info[0].buildCounter) {
      bar->Minimum = 0;
      bar->Maximum = house.buildingType->Doba;
      bar->Value = house.info[0].buildCounter;
      bar->Invalidate();
    }
    break;
  case kModeIdle:
    if (const int32_t number = IdleNumber(house); number != lastNumber && modeText != nullptr) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", number);
      modeText->MarkupText = text;
      modeText->Invalidate();
      lastNumber = number;
    }
    break;
  case kModeResearch:
    if (unit->timer != nullptr && unit->timer->tag != 0)
      SetPanelBarValue(bar, TimerPercent(*unit->timer));
    break;
  case kModeProduction: {
    if (unit->timer != nullptr)
      SetPanelBarValue(bar, TimerPercent(*unit->timer));
    // The queue's first seven entries against the icons: another type at a position, or an
    // icon past the queue's end that still names an entry, builds the view again.
    auto entry = house.productionQueue.begin();
    // Only the type in the low bits is compared, as the position is the icon's own index. If the
    // queue 17, 17, 20 loses its head, position 1 now finds 20 instead of 17 and position 2 lies
    // past the end with a word still set; either is enough to rebuild.
    bool changed = false;
    for (int32_t position = 0; position < kQueueIcons; ++position) {
      const cComButton* icon = queueIcons[position];
      const uint32_t word = icon != nullptr ? UserWord(icon) : 0;
      if (entry != house.productionQueue.end()) {
        if (static_cast<int32_t>(word & 0xFFFF) != *entry || word == 0)
          changed = true;
        ++entry;
      } else if (word != 0) {
        changed = true;
      }
    }
    // The rebuild waits until the loop is over because it replaces the queueIcons that the loop
    // reads.
    if (changed)
      BuildBuildingPanel(this, kModeProduction);
    break;
  }
  default:
    break;
  }
  cBookMan::Update();
}

// The mode's elements go first, then the title, which ClearPanel does not touch, and the base
// class last.
void cBookManBuild::Release() {
  ClearPanel();
  if (titleText != nullptr && titleText->paper != nullptr)
    titleText->paper->EraseElement(titleText, true);
  titleText = nullptr;
  cBookMan::Release();
}

void cBookManBuild::ClearPanel() {
  cPaper* paper = gDesktop->PanelPaper();
  // An element is erased only while it belongs to the current panel paper; otherwise just the
  // pointer is dropped. The parameter is a reference to the pointer, so the member itself becomes
  // null and the next view starts from empty members.
  const auto erase = [paper](auto*& element) {
    if (element != nullptr && paper != nullptr && element->paper == paper)
      paper->EraseElement(element, false);
    element = nullptr;
  };
  erase(modeText);
  erase(secondText);
  erase(numberIcon);
  erase(defenceIcon);
  erase(observerIcon);
  erase(bar);
  erase(researchIcon);
  for (cComButton*& icon : queueIcons)
    erase(icon);
  for (cComPicture*& picture : pictures)
    erase(picture);
  lastNumber = 0;
  // With kModeNone set, the next Update finds the wanted mode different and builds a view again.
  mode = kModeNone;
}

// Replaces whatever view is shown by that of the given mode. ClearPanel resets mode and
// lastNumber, so both are set after it. The mode is recorded even if there was no paper or
// building to make a view from, and Update then does not ask for the same mode again.
void BuildBuildingPanel(cBookManBuild* panel, int32_t mode) {
  if (panel == nullptr)
    return;
  panel->ClearPanel();
  cPaper* paper = gDesktop->PanelPaper();
  const cUnit* unit = panel->unit;
  if (paper != nullptr && unit != nullptr && unit->building != nullptr && unit->building->buildingType != nullptr) {
    switch (mode) {
    case cBookManBuild::kModeConstruction:
      BuildConstruction(*panel, *paper);
      break;
    case cBookManBuild::kModeProduction:
      BuildProduction(*panel, *paper, *unit);
      break;
    case cBookManBuild::kModeResearch:
      BuildResearch(*panel, *paper, *unit);
      break;
    case cBookManBuild::kModeIdle:
      BuildIdle(*panel, *paper, *unit);
      break;
    default:
      break;
    }
  }
  panel->lastNumber = 0;
  panel->mode = mode;
  panel->rebuild = 1;
}

void OnQueueIconClick(cComButton* button) {
  if (button == nullptr)
    return;
  // The word is read before anything else, because the rebuild at the end erases the clicked icon
  // from the paper. The button must not be used after that.
  const uint32_t word = UserWord(button);
  const int32_t type = static_cast<int32_t>(word & 0xFFFF);
  const auto position = static_cast<size_t>(word >> 16);
  cUnit* unit = FirstSelectedUnit();
  cHouse* house = unit != nullptr ? unit->building : nullptr;
  if (house == nullptr)
    return;
  std::list<int32_t>& queue = house->productionQueue;
  // A stale icon (the queue changed since it was made) takes nothing back.
  if (position >= queue.size())
    return;
  auto entry = std::next(queue.begin(), static_cast<std::ptrdiff_t>(position));
  if (*entry != type)
    return;
  // The type's two costs go back to the local player. Without a player or a table row nothing is
  // refunded, but the entry is still taken out below.
  if (cPlayer* local = gGame.ConsolePlayer)
    if (const cPersonType* person = PersonTypeRow(type)) {
      local->Penize += person->base.properties[kPersonCostSlot];
      local->Surovina += person->base.properties[kPersonRawCostSlot];
    }
  // The timer belongs to the head of the queue, so only a click on position 0 stops it. Setting
  // unit->timer to null is what lets the test below start the next entry: with 17, 20 queued, a
  // click on 17 starts 20 afresh, while a click on 20 leaves the training of 17 running.
  if (position == 0 && unit->timer != nullptr) {
    unit->timer->Unit.Reset();
    unit->timer->Stop();
    unit->timer = nullptr;
  }
  queue.erase(entry);
  if (!queue.empty() && unit->timer == nullptr)
    house->StartProductionTimer(queue.front());
  // Another panel may be current by now, so its class is checked by name before the cast.
  cBookMan* panel = gDesktop->currentPanel;
  if (panel == nullptr || !panel->Is("cBookManBuild"))
    return;
  // An empty queue goes straight to the idle view; otherwise Update finds the moved entries by
  // comparing them with the icons' words.
  if (queue.empty())
    BuildBuildingPanel(static_cast<cBookManBuild*>(panel), cBookManBuild::kModeIdle);
  else
    panel->Update();
}

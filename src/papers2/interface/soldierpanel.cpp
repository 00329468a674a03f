// The panel of one selected soldier. Beside its order buttons it shows the soldier view (the
// title, the level with the experience bar, attack and defence, the mana bar and the icons of
// the influences and spells acting on it) or, while the unit carries passengers, one icon for
// each place of its hold; a click on a passenger lets that one out.
#include "Kelmarod/experience.h"
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitboard.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/font.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/panelparts.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/markup.h"
#include "papers2/paper.h"
#include "utils/timer.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The side of the attack, defence and observer icons. The passenger icons take their size from the
// grid that PanelIconGrid works out.
constexpr int32_t kIconSize = 55;
// The influence kinds the list treats apart: one never shown, and invisibility, shown only
// while the soldier is invisible (a unit that deploys it gets the observer icon).
constexpr int32_t kHiddenInfluenceKind = 12;
constexpr int32_t kInvisibilityKind = 4;
// The passenger order: the prefix with its arguments, then the unload of one passenger.
constexpr uint8_t kPanelOrderPrefix = 16;
constexpr uint8_t kPanelOrderBoard = 27;
// Nine influence icons stand in three rows of three: 18 wide at a step of 22 leaves a gap of 4
// between them.
constexpr int32_t kInfluenceCell = 18, kInfluenceStep = 22;

using Influence = cBookManOneSoldier::Influence;

// Slot 0 and slots outside the table give null. Whether the unit is alive is not looked at, so
// OnPassengerIconClick tests that itself.
cUnit* UnitOfSlot(int32_t slot) { return slot >= 1 && slot < cObjekty::kUnitSlots ? &gWorld.objekty.units[slot] : nullptr; }

// "%s: %d" of the language text and the value.
std::string Labelled(const char* key, int32_t value) {
  // The language text goes in as an argument and not as the format, so a percent sign in it is
  // copied as it stands. Longer results are cut at 255 characters.
  char text[256];
  std::snprintf(text, sizeof text, "%s: %d", LangText(key).c_str(), value);
  return text;
}

// Null is accepted, since observerIcon exists for some units only. An element already in the
// wanted state is left alone and causes no redraw.
void Show(cComBase* element, bool shown) {
  if (element != nullptr && (element->visible != 0) != shown) {
    element->visible = shown ? 1 : 0;
    element->Invalidate();
  }
}

// Places i of the hold: for 5 to 10 places two rows filled column by column, for fewer one row.
void PassengerPlace(int32_t place, int32_t places, const IconGrid& grid, int32_t& x, int32_t& y) {
  // In a hold of 7 places, place 5 falls in row 5 % 2 = 1 and column 5 / 2 = 2. In a hold of 4,
  // place 3 is column 3 of row 0.
  const PanelRect r;
  const int32_t row = places < 5 ? 0 : place % 2, column = places < 5 ? place : place / 2;
  x = r.x0 + grid.gapX + column * (grid.gapX + grid.size);
  y = r.y0 + grid.gapY + row * (grid.gapY + grid.size);
}

// Rebuilds the whole view on each call. ClearPanel also resets created, which is what lets Build
// make the soldier view again once the hold is empty.
void BuildPassengerView(cBookManOneSoldier& panel, cUnit& carrier) {
  panel.ClearPanel();
  cPaper* paper = gDesktop->PanelPaper();
  if (paper == nullptr)
    return;
  // The view has ten places: a larger hold shows its first ten.
  const int32_t places = std::clamp(CarrierCapacity(carrier), 1, cBookManOneSoldier::kPassengerPlaces);
  const IconGrid grid = PanelIconGrid(places, cBookManOneSoldier::kPassengerPlaces, 2);
  int32_t place = 0;
  for (const UnitHandle& held : carrier.heldUnits) {
    cUnit* passenger = held.Get();
    // A handle without a unit uses up no place, so the icons stay packed from place 0.
    if (passenger == nullptr)
      continue;
    // The hold may list more units than the view has places; stopping here keeps the index inside
    // passengerIcons.
    if (place >= places)
      break;
    int32_t x = 0, y = 0;
    PassengerPlace(place, places, grid, x, y);
    UnitIconSlot& icon = panel.passengerIcons[place];
    if (cComButton* button = icon.BuildIconStrip(passenger, x, y, grid.size, paper))
      button->OnClick = &OnPassengerIconClick;
    ++place;
  }
  // The places left over get an icon without a unit and without a click handler, so the size of
  // the hold can still be seen.
  for (; place < places; ++place) {
    int32_t x = 0, y = 0;
    PassengerPlace(place, places, grid, x, y);
    if (cComButton* button = panel.passengerIcons[place].BuildIconStrip(nullptr, x, y, grid.size, paper))
      button->OnClick = nullptr;
  }
}

// Makes the elements with empty texts and no values. Update fills them in, as Build calls it at
// its end.
void BuildSoldierView(cBookManOneSoldier& panel, const cUnit& unit) {
  cPaper* paper = gDesktop->PanelPaper();
  if (paper == nullptr)
    return;
  const PanelRect r;
  cFont* numbers = &FontSlot(kNumbersFontSlot);
  const int32_t barX = r.x0 + (r.w - kPanelBarFrameWidth) / 2;
  panel.titleText = AddPanelText(*paper, "", MarkupFont12x22(), r.x0, r.y0 + 3, false);
  panel.experienceBar = AddPanelProgressBar(*paper, barX, r.y0 + 30, "script/progress/progress-zkusenost.dds",
                                            "script/progress/fialova.dds", sElementRect{46, 8, 264, 30});
  panel.levelText = AddPanelText(*paper, "", MarkupFont10x18(), r.x0 + 125, r.y0 + 40, false);
  panel.attackIcon = AddPanelIcon(*paper, r.x0 + 10, r.y0 + 77, "script/ikony/UtocneCislo.bmp", kIconSize);
  panel.attackText = AddPanelText(*paper, "", numbers, r.x0 + 75, r.y0 + 95, false);
  panel.defenceIcon = AddPanelIcon(*paper, r.x0 + 250, r.y0 + 77, "script/ikony/ObranneCislo.bmp", kIconSize);
  panel.defenceText = AddPanelText(*paper, "", numbers, r.x0 + 217, r.y0 + 95, false);
  panel.manaBar = AddPanelProgressBar(*paper, barX, r.y0 + 140, "script/progress/progress-mana.dds",
                                      "script/progress/modra.dds", sElementRect{42, 9, 270, 27});
  panel.manaText = AddPanelText(*paper, "", MarkupFont10x18(), r.x0 + 125, r.y0 + 150, false);
  panel.influenceFrame = paper->AddPicture("script/ikony/Vlivy.dds", r.x0 + 129, r.y0 + 71, 0, 0, 1, 0);
  // The observer icon and the influence frame share the same spot. The frame is hidden here
  // because UpdateInfluences returns early while the list is empty and would not do it; once
  // something acts on the soldier, it swaps the two.
  if (unit.HasPropertyDeployer(kInvisibilityKind)) {
    panel.observerIcon = AddPanelIcon(*paper, r.x0 + 129, r.y0 + 77, "pictures/vliv/pozorovatel.bmp", kIconSize);
    panel.influenceFrame->visible = 0;
  }
  // No longer equal to what the soldier has, these values make the next Update write the
  // experience, attack, defence and mana into the new elements.
  panel.shownExperience = panel.shownAttack = panel.shownDefence = panel.shownMana = -1;
}

// An icon is erased only while it still belongs to the present panel paper; otherwise its pointer
// is just dropped. Emptying shownInfluences as well makes the next UpdateInfluences draw its icons
// anew.
void ClearInfluences(cBookManOneSoldier& panel) {
  cPaper* paper = gDesktop->PanelPaper();
  for (cComPicture*& icon : panel.influenceIcons) {
    if (icon != nullptr && paper != nullptr && icon->paper == paper)
      paper->EraseElement(icon, true);
    icon = nullptr;
  }
  for (Influence& entry : panel.shownInfluences)
    entry = Influence{};
}

// What acts on the soldier: its property changes in the order of its affectors (each kind
// once, never the hidden kind, invisibility only while invisible), then its active spells by
// id, nine at most.
int32_t InfluencesOf(const cUnit& unit, Influence (&list)[cBookManOneSoldier::kInfluenceCells]) {
  // Only the first entries, as many as the returned count, are written. The caller passes a list
  // in its default state, since it goes on to compare the whole array.
  int32_t count = 0;
  const auto listed = [&](const Influence& entry) { return std::find(list, list + count, entry) != list + count; };
  const cSoldier& soldier = *unit.soldier;
  for (const cRefPtr<cRefCounted>& entry : unit.affectors) {
    // Tested before each entry, so that list[count] below stays inside the array.
    if (count == cBookManOneSoldier::kInfluenceCells)
      return count;
    const auto* change = dynamic_cast<const cChangeSoldiersProperty*>(entry.Get());
    if (change == nullptr || change->influence == nullptr)
      continue;
    const Influence item{Influence::kInfluence, change->influence->Id};
    if (item.id == kHiddenInfluenceKind || (item.id == kInvisibilityKind && soldier.CurrentProps.invisible == 0) ||
        listed(item))
      continue;
    list[count++] = item;
  }
  // Spells take the cells the influences left. With 7 influences, the first two active spells by
  // id are shown and the others are dropped.
  for (int32_t spell = 1; spell < gGame.SpellTypeCount && count < cBookManOneSoldier::kInfluenceCells; ++spell)
    if (soldier.SpellActiveCount(spell) != 0)
      list[count++] = Influence{Influence::kSpell, spell};
  return count;
}

// An entry without a table row gives an empty string, for which UpdateInfluences leaves the cell
// blank.
std::string InfluenceIcon(const Influence& entry) {
  if (entry.kind == Influence::kInfluence)
    if (const cVlivType* row = VlivRowById(entry.id))
      return "pictures/" + row->IkonFile;
  if (entry.kind == Influence::kSpell)
    if (const cSpellType* row = SpellTypeRow(entry.id))
      return "pictures/" + row->IkonFile;
  return std::string();
}

// Compares cell by cell and redraws the cells that differ. When A, B, C becomes A, C, cell 0 keeps
// its icon, cell 1 gets a new one for C and cell 2 is emptied.
void UpdateInfluences(cBookManOneSoldier& panel, const cUnit& unit) {
  Influence list[cBookManOneSoldier::kInfluenceCells];
  InfluencesOf(unit, list);
  if (std::equal(std::begin(list), std::end(list), std::begin(panel.shownInfluences)))
    return;
  // InfluencesOf fills the list from the front, so the first entry tells whether anything acts on
  // the soldier.
  const bool empty = list[0].kind == Influence::kNone;
  Show(panel.influenceFrame, !empty);
  Show(panel.observerIcon, empty);
  cPaper* paper = gDesktop->PanelPaper();
  // Leaving before shownInfluences is written keeps the difference, and the next call tries again.
  if (paper == nullptr)
    return;
  const PanelRect r;
  for (int32_t i = 0; i < cBookManOneSoldier::kInfluenceCells; ++i) {
    if (list[i] == panel.shownInfluences[i])
      continue;
    if (cComPicture*& icon = panel.influenceIcons[i]; icon != nullptr) {
      if (icon->paper == paper)
        paper->EraseElement(icon, false);
      icon = nullptr;
    }
    if (list[i].kind != Influence::kNone) {
      const std::string image = InfluenceIcon(list[i]);
      // Cell 4 is column 1 of row 1, so its icon stands at x0 + 153, y0 + 98.
      if (!image.empty())
        panel.influenceIcons[i] = paper->AddPicture(image.c_str(), r.x0 + 131 + kInfluenceStep * (i % 3),
                                                    r.y0 + 76 + kInfluenceStep * (i / 3), kInfluenceCell,
                                                    kInfluenceCell, 1, 0);
    }
    // Recorded even when no image was found, so that the cell does not count as changed at the
    // next call.
    panel.shownInfluences[i] = list[i];
  }
  paper->layoutPending = 1;
}

// The passengers in colour while there is a free cell below the carrier for them to get out
// onto, in black and white while there is none.
void UpdatePassengerColours(cBookManOneSoldier& panel, const cUnit& carrier) {
  const int32_t tries = carrier.GetFootprintSize();
  for (UnitIconSlot& icon : panel.passengerIcons) {
    if (icon.button == nullptr || icon.unit == nullptr)
      continue;
    // The search starts afresh for each passenger, because the cell that suits one unit need not
    // suit another. A result below tries means that a cell was found.
    int32_t row = 0;
    MapCoord cell;
    const bool room = WalkGridColumn(carrier.cellX, carrier.cellY, row, *icon.unit, tries, cell) < tries;
    const uint8_t colour = room ? 1 : 0;
    if (icon.button->Active != colour) {
      icon.button->Active = colour;
      icon.button->Invalidate();
    }
  }
}

} // namespace

// Chooses between the two views by the passengers of the first selected unit, then lets Update
// fill in the values. The passenger view is made anew at each call, while the soldier view is kept
// as long as created is set and passes from one soldier to the next.
void cBookManOneSoldier::Build() {
  cUnit* first = FirstSelectedUnit();
  // The elements may be kept for the new unit, so the remembered values of the old one are dropped
  // to have them written again.
  if (first != unit)
    shownExperience = shownAttack = shownDefence = shownMana = -1;
  unit = first;
  PlayAcknowledgement(unit);
  const int32_t passengers = unit != nullptr ? CarriedUnitCount(*unit) : 0;
  if (passengers > 0) {
    BuildPassengerView(*this, *unit);
  } else {
    // The last passenger gone: the places of the hold leave with the passenger view.
    if (std::any_of(std::begin(passengerIcons), std::end(passengerIcons),
                    [](const UnitIconSlot& icon) { return icon.button != nullptr; }))
      ClearPanel();
    if (created == 0 && unit != nullptr) {
      BuildSoldierView(*this, *unit);
      created = 1;
    }
  }
  RedrawBackground();
  gDesktop->RefreshUnitName(unit);
  // titleText exists only in the soldier view. A soldier with its own name is titled "name -
  // type", one without by its type alone.
  if (titleText != nullptr && unit != nullptr && unit->soldier != nullptr) {
    const cSoldier& soldier = *unit->soldier;
    const std::string type = soldier.PersonRow != nullptr ? soldier.PersonRow->Name : std::string();
    RecentrePanelText(titleText, soldier.Name.empty() ? type : soldier.Name + " - " + type);
    if (soldier.BaseProps.properties[kSoldierManaSlot] == 0)
      Show(manaBar, false);
    ClearInfluences(*this);
  }
  // Must be set before the Update at the end: with the old count there, Update would see a change
  // and call Build again without end.
  shownPassengers = passengers;
  if (cPaper* paper = gDesktop->PanelPaper())
    paper->layoutPending = 1;
  if (unit != nullptr && unit->soldier != nullptr)
    BuildOrderIcons();
  Update();
}

// Runs again and again while the panel is up, and writes an element only when its value differs
// from the one last shown. Elements of the view that is not built are null, and their parts are
// passed over.
void cBookManOneSoldier::Update() {
  if (gGame.Overlay.Selection.empty() || unit == nullptr)
    return;
  const int32_t passengers = CarriedUnitCount(*unit);
  // Passengers that came or went can change the kind of view. Build ends with its own Update, so
  // nothing is left to do here.
  if (passengers != shownPassengers) {
    Build();
    return;
  }
  cPaper* paper = gDesktop->PanelPaper();
  // True on one frame in a second; it holds back the search for free cells and the gathering of
  // influences, which would be wasteful on each frame.
  const bool secondStarts = gGameClock.framesThisSecond == 1;
  if (passengers > 0 && (secondStarts || (paper != nullptr && paper->layoutPending != 0)))
    UpdatePassengerColours(*this, *unit);
  if (!unit->IsAlive() || unit->soldier == nullptr)
    return;
  const cSoldier& soldier = *unit->soldier;
  bool changed = false;

  // The level text and both ends of the bar are refreshed together with the experience points, not
  // by a test of their own.
  if (experienceBar != nullptr && soldier.Zkusenost != shownExperience) {
    // At the last level of the table the bar ends at the level's own threshold.
    const int32_t level = soldier.Uroven;
    experienceBar->Minimum = GetExperienceForLevel(level);
    experienceBar->Maximum = GetNextLevelThreshold(level);
    experienceBar->Value = soldier.Zkusenost;
    experienceBar->Invalidate();
    if (levelText != nullptr) {
      levelText->MarkupText = Labelled("lLevel", level);
      levelText->Invalidate();
    }
    shownExperience = soldier.Zkusenost;
    changed = true;
  }
  // An attack of 0 hides the icon with the number, and a later value brings both back. A defence
  // of 0, below, is shown as a number.
  if (const int32_t attack = soldier.CurrentProps.properties[kSoldierAttackSlot]; attackText != nullptr && attack != shownAttack) {
    if (attack == 0) {
      Show(attackIcon, false);
      Show(attackText, false);
    } else {
      attackText->MarkupText = std::to_string(attack);
      Show(attackIcon, true);
      Show(attackText, true);
      attackText->Invalidate();
    }
    shownAttack = attack;
    changed = true;
  }
  if (const int32_t defence = soldier.CurrentProps.properties[kSoldierDefenceSlot];
      defenceText != nullptr && defence != shownDefence) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", defence);
    PadLeft(text, 2, ' ');
    defenceText->MarkupText = text;
    defenceText->Invalidate();
    shownDefence = defence;
    changed = true;
  }
  // The bar runs from 0 to the base mana and stands at the current mana. A base of 0 means a
  // soldier without mana, for whom bar and text are hidden.
  if (const int32_t mana = soldier.CurrentProps.properties[kSoldierManaSlot]; manaBar != nullptr && mana != shownMana) {
    const int32_t maximum = soldier.BaseProps.properties[kSoldierManaSlot];
    if (maximum == 0) {
      Show(manaBar, false);
      Show(manaText, false);
    } else {
      manaBar->Minimum = 0;
      manaBar->Maximum = maximum;
      manaBar->Value = mana;
      Show(manaBar, true);
      manaBar->Invalidate();
      if (manaText != nullptr) {
        manaText->MarkupText = Labelled("lMana", mana);
        Show(manaText, true);
        manaText->Invalidate();
      }
    }
    shownMana = mana;
    changed = true;
  }
  if (changed && paper != nullptr)
    paper->layoutPending = 1;
  // A frame that is due for redrawing brings the icons up to date at once instead of at the next
  // second.
  if (influenceFrame != nullptr && (secondStarts || influenceFrame->dirty != 0))
    UpdateInfluences(*this, *unit);
  cBookMan::Update();
  if (gUnitInfoPaper.IsOpen())
    gUnitInfoPaper.BuildUnitDescription();
}

// Pointers are set to null even when their element was not erased, because one that belongs to
// another paper must not be touched through this panel again.
void cBookManOneSoldier::ClearPanel() {
  cPaper* paper = gDesktop->PanelPaper();
  const auto erase = [paper](auto*& element) {
    if (element != nullptr && paper != nullptr && element->paper == paper)
      paper->EraseElement(element, true);
    element = nullptr;
  };
  erase(titleText);
  erase(experienceBar);
  erase(levelText);
  erase(attackIcon);
  erase(attackText);
  erase(defenceIcon);
  erase(observerIcon);
  erase(defenceText);
  erase(manaBar);
  erase(manaText);
  erase(influenceFrame);
  ClearInfluences(*this);
  for (UnitIconSlot& icon : passengerIcons)
    if (icon.button != nullptr)
      icon.Release();
  // Without this, Build would take the soldier view as still standing and make no elements.
  created = 0;
}

// The unit information paper describes the soldier of this panel, so it closes along with it.
void cBookManOneSoldier::Release() {
  ClearPanel();
  cBookMan::Release();
  if (gUnitInfoPaper.IsOpen())
    gUnitInfoPaper.Close();
}

// The icon carries the passenger's slot number, not a pointer, and an empty place carries 0. The
// carrier is looked up in the selection at the moment of the click.
void OnPassengerIconClick(cComButton* button) {
  if (button == nullptr || button->UserData == nullptr)
    return;
  cUnit* passenger = UnitOfSlot(static_cast<int32_t>(reinterpret_cast<uintptr_t>(button->UserData)));
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  cUnit* carrier = selection.empty() ? nullptr : UnitOfSlot(selection.front());
  // Either unit may have died since the icon was built, and the slot number alone does not tell.
  if (passenger == nullptr || carrier == nullptr || !passenger->IsAlive() || !carrier->IsAlive())
    return;
  // The order of the three calls counts: the prefix has to stand directly before the unload it
  // belongs to. The unload packs its mode and the passenger into one argument, kBoardUnloadOne
  // plus the slot index.
  OrderStop(carrier, 2);
  PushUnitOrder(carrier, kPanelOrderPrefix, 4, 1, 0);
  PushUnitOrder(carrier, kPanelOrderBoard, static_cast<uint32_t>(passenger->slotIndex) + kBoardUnloadOne, 0, 0);
}

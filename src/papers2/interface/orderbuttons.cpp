// A unit's order buttons in the selection panel, the two build pages of a worker, and the
// callbacks of the buttons that act at once: cancel, defence, information and the right clicks
// on spells and restores.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "directx/font.h"
#include "papers2/combutton.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/unitinfopaper.h"
#include "scripting/language.h"
#include "utils/log.h"

#include <vector>

namespace {

// Index into the soldier's current properties; a value other than 0 there gives the unload button.
constexpr int32_t kCarrySlot = 9;
constexpr int32_t kOccupyPerk = 2;
constexpr int32_t kConvertPerk = 3;
// The one building type that page one offers whatever the level of the player's towns.
constexpr int32_t kAlwaysOnPageOne = 155;


// The live units of the selection, copied first: the orders below may change the list.
std::vector<cUnit*> SelectedUnits() {
  // The pointers lead into the world's fixed unit array, so they stay usable when an order changes
  // the selection. Ids below 1 or past the array are dropped.
  std::vector<cUnit*> units;
  for (int32_t id : gGame.Overlay.Selection)
    if (id >= 1 && id < cGame::kUnitRecords)
      units.push_back(&gWorld.objekty.units[id]);
  return units;
}

// A build page: the cancel button and the building types the worker's race places from the
// page's positions, up to the level of the owner's best town of that race.
void BuildPage(int32_t page) {
  cBookMan* panel = gDesktop->currentPanel;
  if (panel == nullptr)
    return;
  panel->ClearSlots();
  // Added before the checks below, so the player can leave the page even when no worker or local
  // player is found.
  panel->AddCancelButton(3, 2, &OnCancelButton);
  const cUnit* worker = panel->unit;
  const cPersonType* person = worker != nullptr && worker->soldier != nullptr ? worker->soldier->PersonRow : nullptr;
  const cPlayer* local = gGame.ConsolePlayer;
  if (person == nullptr || local == nullptr)
    return;
  const cPlayer* owner = worker->GetOwner();
  // Starts at 1, so a player without a town of this race is still offered the buildings of the
  // first level.
  int32_t level = 1;
  for (int32_t i = 1; i < gGame.TownCount && gGame.Towns; ++i) {
    const cTown* town = gGame.Towns[i].Get();
    if (town != nullptr && town->Present != 0 && town->OwnerPlayer == owner && town->RaceRow == person->Race &&
        town->ixUsedlost > level)
      level = town->ixUsedlost;
  }
  for (int32_t id = 1; id < gGame.BuildingTypeCount; ++id) {
    const cBuildingType* type = BuildingTypeRow(id);
    if (type == nullptr || local->BuildStates.Get(id) != kStateAvailable || type->Race != person->Race)
      continue;
    const int32_t position = type->sloupec;
    // Page one takes positions 1 to 12 and leaves out types that have an Id_Next; page two takes
    // 21 to 34.
    if (page == 1 ? position < 1 || position > 12 || type->Id_Next != 0 : position < 21 || position > 34)
      continue;
    // Types tied to a person type or to other buildings are not offered here; BuildOrderIcons adds
    // those of the shown person type.
    if (type->Id_P_Build != 0 || type->Id_B_Buil1 != 0 || type->Id_B_Buil2 != 0 || type->Id_B_Buil3 != 0)
      continue;
    // Only a forbidden upgrade hides the building; one that is merely not yet researched does not.
    if (type->id_U_resea != 0 && local->UpgradeStates.Get(type->id_U_resea) == kStateForbidden)
      continue;
    const bool anyLevel = page == 1 && id == kAlwaysOnPageOne;
    // The level compared is that of the chain's first building, not the type's own.
    if (!anyLevel && FirstOfUpgradeChain(type)->ixUsedlost > level)
      continue;
    // Four columns to a row. Position 7 on page one gives column 2, row 1; position 26 on page two
    // gives column 1, row 1. The same column formula serves both pages because page two starts 20
    // later, a multiple of 4.
    const int32_t column = (position - 1) % 4;
    const int32_t row = page == 1 ? (position - 1) / 4 : (position - 21) / 4;
    panel->AddActionButton(column, row, kSlotBuilding, id, &OnOrderButton, nullptr, false);
  }
}

} // namespace

// Follows Id_Pred back to a type that has none: if 30 names 20 and 20 names 10, the answer is 10.
// A predecessor without a row ends the walk at the last type found. Null comes back only for null,
// so BuildPage can use the result directly.
const cBuildingType* FirstOfUpgradeChain(const cBuildingType* type) {
  const cBuildingType* at = type;
  for (int32_t steps = 0; at != nullptr && at->Id_Pred != 0; ++steps) {
    // A chain without a loop has fewer links than there are building types, so this many steps
    // mean the data runs in a circle. The type asked about is then returned.
    if (steps >= gGame.BuildingTypeCount) {
      LogWrite("mok.log", "FirstOfUpgradeChain: the chain of building type " + std::to_string(type->Id) +
                              " does not end\n");
      return type;
    }
    const cBuildingType* previous = BuildingTypeRow(at->Id_Pred);
    if (previous == nullptr)
      break;
    at = previous;
  }
  return at;
}

// Rebuilds all the buttons from the unit's present state; the callbacks below call it again after
// changing that state. The slots are cleared before the checks, so a soldier of another player
// shows no orders.
void cBookMan::BuildOrderIcons() {
  ClearSlots();
  cUnit* shown = unit;
  const cPlayer* local = gGame.ConsolePlayer;
  if (shown == nullptr || shown->soldier == nullptr || local == nullptr)
    return;
  const cSoldier& soldier = *shown->soldier;
  if (soldier.OwnerPlayer != local)
    return;
  const cPersonType* person = soldier.PersonRow;

  // Stores the order's number in the slot, by which OnDefenceButton later recognises its button.
  // Returns null when no slot was made, so callers test it before adding to the button.
  const auto order = [this](int32_t column, int32_t row, const char* icon, SlotCallback callback, const char* name,
                            int32_t number) {
    sBookManSlot* slot = AddOrderButton(column, row, icon, callback, name);
    if (slot != nullptr)
      slot->id = number;
    return slot;
  };
  order(0, 0, "script/ikony/presun.bmp", &OnOrderButton, "Presun", kOrderButtonMove);
  if (soldier.CurrentProps.properties[kSoldierAttackSlot] != 0)
    order(1, 0,
          person != nullptr && person->TypyUtoku == 1 ? "script/ikony/arrow.bmp" : "script/ikony/attack.bmp",
          &OnOrderButton, "Utok", kOrderButtonAttack);
  // The button is latched from the unit's own flag, so a rebuild shows the stance the shown
  // soldier really has.
  if (sBookManSlot* defence = order(2, 0, "script/ikony/Obrana.bmp", &OnDefenceButton, "Obrana", kOrderButtonDefence)) {
    defence->button->Toggle = 1;
    defence->button->Latched = shown->behaviour.row.DefendFlag != 0 ? 1 : 0;
  }
  order(3, 0, "script/ikony/Patrol.bmp", &OnOrderButton, "Patrol", kOrderButtonPatrol);
  if (sBookManSlot* info = order(3, 1, "script/ikony/info.bmp", &OnInfoButton, "Informace", kOrderButtonInfo)) {
    // One number text in all three looks: the unspent level points, written by the update.
    auto* number = new cComText;
    number->SetText("", false, static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)), &FontSlot(kNumbersFontSlot),
                    4, 4);
    for (int32_t state = 0; state < 3; ++state)
      info->button->AddChild(state, number);
    // Matches the empty text just set: no points are shown yet.
    info->shownNumber = 0;
  }
  // Tests the lowest bit only, so a Type of 3 gets the worker's buttons as well as a Type of 1.
  if (person != nullptr && (person->Type & 1) != 0) {
    order(0, 1, "script/ikony/work.bmp", &OnOrderButton, "Prace", kOrderButtonWork);
    order(0, 2, "script/ikony/postavit.bmp", &OnBuildPage1, "Postavit1", 0);
    order(1, 2, "script/ikony/postavit2.bmp", &OnBuildPage2, "Postavit2", 0);
  }
  if (SoldierPerkState(soldier, kOccupyPerk) != 0 && local->Veto[0] == 0)
    order(0, 1, "script/ikony/Okupation.bmp", &OnOrderButton, "Okupace", kOrderButtonOccupy);
  if (SoldierPerkState(soldier, kConvertPerk) != 0)
    order(1, 1, "script/ikony/Convertion.bmp", &OnOrderButton, "Konverze", kOrderButtonConvert);
  // Uses the place of the defence button, so whoever looks at that slot must check which order it
  // holds.
  if (soldier.CurrentProps.properties[kCarrySlot] != 0)
    order(2, 0, "script/ikony/Vylodit.bmp", &OnOrderButton, "Vylodit", kOrderButtonUnload);

  // The unit's restores whose spell the player has.
  for (const cRefPtr<cRestore>& restore : shown->restores) {
    const cRestoreType* row = restore ? restore->row : nullptr;
    // A restore without a spell is always offered; one with a spell needs it to be available to
    // the local player.
    if (row == nullptr || (row->Id_spell != 0 && local->SpellStates.Get(row->Id_spell) != kStateAvailable))
      continue;
    int32_t column = 0, place = 0;
    SlotPlaceOf(row->Sloupec, column, place);
    // The slot keeps the restore itself besides the row's id, because the right click reads its
    // autoUse.
    if (sBookManSlot* slot = AddActionButton(column, place, kSlotRestore, row->Id, &OnOrderButton,
                                             &OnRestoreRightClick, restore->autoUse != 0))
      slot->restore = restore;
  }

  // The spells the soldier knows: a hero's in row 2 one after the other, another's at the
  // spell's own position when it has one.
  const bool hero = soldier.HeroRow != nullptr;
  const bool interior = gGame.MapFlags == 1;
  // Counts the spells placed in sequence, which besides a hero's are those without a position of
  // their own. It goes on counting past the row's end.
  int32_t next = 0;
  for (int32_t id = 1; id < gGame.SpellTypeCount; ++id) {
    const int32_t state = SoldierSpellState(soldier, id);
    const cSpellType* spell = SpellTypeRow(id);
    if (spell == nullptr || state == 0 || (interior && spell->interier_n != 0))
      continue;
    int32_t column = 0, row = 2;
    if (!hero && spell->Sloupec != 0)
      SlotPlaceOf(spell->Sloupec, column, row);
    else
      column = next++;
    // The panel has 4 columns and 3 rows: a hero's fifth spell would get column 4 and is left out.
    if (column >= 4 || row >= 3)
      continue;
    // State 0 is a spell the soldier lacks. State 2 sets the same mark that autoUse sets on a
    // restore, and a right click changes between 1 and 2.
    if (sBookManSlot* slot = AddActionButton(column, row, kSlotSpell, id, &OnOrderButton, &OnSpellRightClick,
                                             state == 2)) {
      if (const char* prompt = gLang.GetText("lZadejCiloveMistoProSeslaiKouzla"))
        slot->prompt = std::string(prompt);
    }
  }

  // The building types that only this person type places.
  for (int32_t id = 1; id < gGame.BuildingTypeCount; ++id) {
    const cBuildingType* type = BuildingTypeRow(id);
    if (type == nullptr || type->Id != id || type->sloupec == 0 || local->BuildStates.Get(id) != kStateAvailable ||
        person == nullptr || type->Id_P_Build != person->Id)
      continue;
    if (type->id_U_resea != 0 && local->UpgradeStates.Get(type->id_U_resea) == kStateForbidden)
      continue;
    int32_t column = 0, row = 0;
    SlotPlaceOf(type->sloupec, column, row);
    AddActionButton(column, row, kSlotBuilding, id, &OnOrderButton, nullptr, false);
  }

  // Reached only by a full rebuild; the early returns above leave both values as they were.
  gGame.Overlay.HasGatheringPoint = 0;
  spellPerkSum = GetSpellPerkSum();
}

void OnBuildPage1(sBookManSlot*) { BuildPage(1); }

void OnBuildPage2(sBookManSlot*) { BuildPage(2); }

// Drops the waiting command, then rebuilds the panel, which also leads back from a build page,
// since that only replaced the slots of the same panel.
void OnCancelButton(sBookManSlot*) {
  gGame.Overlay.CommandMode = kCmdNone;
  if (cBookMan* panel = gDesktop->currentPanel) {
    if (panel->Is("cBookManOneSoldier") || panel->Is("cBookManMultiSoldier"))
      panel->BuildOrderIcons();
    else if (panel->Is("cBookManBuild"))
      panel->BuildCommandPanel(false);
  }
}

void OnDefenceButton(sBookManSlot*) {
  cUnit* first = FirstSelectedUnit();
  if (first == nullptr)
    return;
  if (first->building != nullptr) {
    OrderStop(first, 2);
    return;
  }
  // Read once from the first unit, before any order is given, and applied to all. If the first
  // defends and the second does not, both end up in mode 1, so a mixed selection becomes uniform.
  const bool defending = first->behaviour.row.DefendFlag != 0;
  if (cBookMan* panel = gDesktop->currentPanel) {
    // Slots are numbered down the columns, three to each: column 2, row 0 is index 6. Unload may
    // stand there instead, hence the check of kind and id.
    sBookManSlot& slot = panel->slots[3 * 2 + 0];
    if (slot.button != nullptr && slot.kind == kSlotOrder && slot.id == kOrderButtonDefence)
      SetButtonToggle(slot.button, defending ? 0 : 1);
  }
  for (cUnit* unit : SelectedUnits()) {
    OrderStop(unit, 2);
    if (unit->soldier != nullptr)
      unit->soldier->SetBehaviourMode(defending ? 1 : 4);
  }
}

void OnInfoButton(sBookManSlot*) {
  cUnit* shown = PanelUnit();
  if (shown != nullptr && shown->IsAlive() && shown->soldier != nullptr)
    gUnitInfoPaper.BuildUnitInfoPaper(*shown->soldier);
}

void OnSpellRightClick(sBookManSlot* slot) {
  const cUnit* shown = PanelUnit();
  if (slot == nullptr || shown == nullptr || shown->soldier == nullptr)
    return;
  const int32_t id = slot->id;
  // The new state comes from the shown unit alone: 1 becomes 2, anything else becomes 1. The loop
  // then gives it to each selected soldier that has the spell, whatever state it was in.
  const int32_t state = SoldierSpellState(*shown->soldier, id) == 1 ? 2 : 1;
  for (cUnit* unit : SelectedUnits())
    if (unit->soldier != nullptr && SoldierSpellState(*unit->soldier, id) != 0)
      unit->soldier->SpellAvailable[id] = state;
  // Clears the slots, the clicked one among them, so the slot must not be read after this; the id
  // was copied for that reason.
  if (cBookMan* panel = gDesktop->currentPanel)
    panel->BuildOrderIcons();
}

void OnRestoreRightClick(sBookManSlot* slot) {
  // A counted reference of its own keeps the restore alive while the slots are rebuilt.
  const cRefPtr<cRestore> restore = slot != nullptr ? slot->restore : nullptr;
  if (!restore || restore->row == nullptr)
    return;
  const int32_t rowId = restore->row->Id;
  // A restore tied to a spell switches between 0 and 1; one without a spell is set to 1 and a
  // further click leaves it there.
  const uint8_t autoUse = restore->row->Id_spell != 0 ? (restore->autoUse != 0 ? 0 : 1) : 1;
  for (cUnit* unit : SelectedUnits()) {
    if (unit->soldier == nullptr)
      continue;
    // Matched by the row's id, because each unit carries its own restore objects; one value goes
    // to all of them.
    for (cRefPtr<cRestore>& other : unit->restores)
      if (other && other->row != nullptr && other->row->Id == rowId)
        other->autoUse = autoUse;
  }
  if (cBookMan* panel = gDesktop->currentPanel)
    panel->BuildOrderIcons();
}

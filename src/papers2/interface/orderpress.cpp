// What pressing an order button or a table button of the selection panel does: it acts at once
// (a spell around its casters, a restore, a person queued, a hero hired, research started) or
// chooses a command mode and leaves only the cancel button until the command is given.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/research.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "natives/reports.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/commands.h"
#include "papers2/interface/desktop.h"
#include "platform/ui/messages.h"
#include "scripting/nativeargs.h"
#include "utils/inputstate.h"

#include <string>
#include <vector>

namespace {

constexpr uint8_t kPressOrderCast = 24;


// The command mode of a fixed order button; -1 for a button that chooses none.
int32_t ModeOfOrderButton(int32_t number) {
  switch (number) {
  case kOrderButtonMove:
    return kCmdMove;
  case kOrderButtonAttack:
    return kCmdAttack;
  case kOrderButtonPatrol:
    return kCmdPatrol;
  case kOrderButtonWork:
    return kCmdWork;
  case kOrderButtonOccupy:
    return kCmdOccupy;
  case kOrderButtonConvert:
    return kCmdConvert;
  case kOrderButtonRally:
    return kCmdRally;
  case kOrderButtonUnload:
    return kCmdUnload;
  default:
    return -1;
  }
}

// Placing a building of the type by clicking: its footprint from the finished picture.
void BeginPlacement(int32_t type, int32_t town, const cUnit* builder) {
  const cBuildingType* row = BuildingTypeRow(type);
  const sObjectDefinition* picture = row != nullptr ? row->ObjectDefs[3] : nullptr;
  gGame.Overlay.BeginBuildingPlacement(type, picture != nullptr ? picture->Size_LT : 0,
                                       picture != nullptr ? picture->Size_RT : 0, town,
                                       builder != nullptr ? static_cast<int32_t>(builder->slotIndex) : 0);
}

// The spell cast around every selected caster that knows it and has the mana: each stops
// (unless the queue key is held) and gets the cast on its own cell.
void CastAroundCasters(int32_t spellId, const cSpellType& spell) {
  std::vector<cUnit*> casters;
  for (int32_t id : gGame.Overlay.Selection)
    if (id >= 1 && id < cGame::kUnitRecords)
      casters.push_back(&gWorld.objekty.units[id]);
  const bool queued = QueueKeyHeld();
  for (cUnit* unit : casters) {
    if (unit->soldier == nullptr || SoldierSpellState(*unit->soldier, spellId) == 0 ||
        unit->soldier->CurrentProps.properties[kSoldierManaSlot] < spell.Mana)
      continue;
    if (!queued)
      OrderStop(unit, 2);
    unit->behaviour.SetOrderFlag(1);
    const uint32_t cell = static_cast<uint32_t>(static_cast<uint16_t>(unit->cellX)) |
                          static_cast<uint32_t>(static_cast<uint16_t>(unit->cellY)) << 16;
    PushUnitOrder(unit, kPressOrderCast, cell, static_cast<uint32_t>(spellId) * 65536u + 4u, 0);
  }
}

// Only the cancel button is left while the command waits for its target.
void WaitForTarget() {
  if (cBookMan* panel = gDesktop->currentPanel) {
    panel->ClearSlots();
    panel->AddCancelButton(3, 2, &OnCancelButton);
  }
}

} // namespace

void cGame::PostReportText(std::string text) { gGameReports.AddString(text); }

void OnOrderButton(sBookManSlot* slot) {
  if (slot == nullptr)
    return;
  cBookMan* panel = gDesktop->currentPanel;
  cUnit* actor = PanelUnit();
  cUnit* first = FirstSelectedUnit();
  cPlayer* local = gGame.ConsolePlayer;
  cGameOvl& overlay = gGame.Overlay;
  const int32_t kind = slot->kind;
  const int32_t id = slot->id;

  if (kind == kSlotSpell) {
    const cSpellType* spell = SpellTypeRow(id);
    if (spell != nullptr && spell->V_CIRCLE != 0) {
      CastAroundCasters(id, *spell);
      return;
    }
  }
  const cRefPtr<cRestore> restore = kind == kSlotRestore ? slot->restore : nullptr;
  const cRestoreType* restoreRow = restore ? restore->row : nullptr;
  if (kind == kSlotRestore) {
    if (restoreRow == nullptr)
      return;
    const cSpellType* spell = restoreRow->Id_spell != 0 ? SpellTypeRow(restoreRow->Id_spell) : nullptr;
    if ((spell != nullptr && spell->V_CIRCLE != 0) || restoreRow->Id_Person != 0 || restoreRow->Get_Penize != 0 ||
        restoreRow->Get_Surovi != 0) {
      const cUnit* owner = restore->unit;
      restore->Execute(owner != nullptr ? owner->cellX : 0, owner != nullptr ? owner->cellY : 0,
                       RestoreMultiplier(*restore, gKeyDown[platform::VK_CONTROL] != 0));
      return;
    }
  } else if (slot->prompt) {
    gGame.PostReportText(*slot->prompt);
  }

  switch (kind) {
  case kSlotOrder: {
    const int32_t mode = ModeOfOrderButton(id);
    if (mode >= 0)
      overlay.CommandMode = mode;
    WaitForTarget();
    return;
  }
  case kSlotSpell:
    overlay.CommandMode = kCmdCast;
    overlay.SpellCaster = actor != nullptr ? static_cast<int32_t>(actor->slotIndex) : 0;
    overlay.SpellIndex = id;
    WaitForTarget();
    return;
  case kSlotBuilding:
    BeginPlacement(id, 0, actor);
    WaitForTarget();
    return;
  case kSlotPerson: {
    const cPersonType* person = PersonTypeRow(id);
    if (person == nullptr || local == nullptr || first == nullptr || first->building == nullptr)
      return;
    // A hero is queued in one building at a time.
    if (person->HeroRow != nullptr && FindPlayerHouseWithUnit(local, id) != nullptr)
      return;
    local->Penize -= slot->moneyCost;
    local->Surovina -= slot->rawMaterialCost;
    cHouse& house = *first->building;
    house.productionQueue.push_back(id);
    if (first->timer == nullptr)
      house.StartProductionTimer(id);
    house.UpdateProductionBlock(-1, -1);
    if (person->HeroRow != nullptr)
      slot->Clear();
    return;
  }
  case kSlotHero: {
    const cHeroType* hero = HeroTypeRow(id);
    if (hero == nullptr || hero->Person == nullptr || local == nullptr || first == nullptr ||
        first->building == nullptr)
      return;
    local->Penize -= slot->moneyCost;
    local->Surovina -= slot->rawMaterialCost;
    CreatePerson(*first, hero->Person->Id);
    // The building's hero property that offered this hero is used up.
    for (int32_t i = 0; i < 3; ++i) {
      const std::string name = "HERO" + std::to_string(i);
      ScriptConstant value;
      if (!GetScriptVariable(first->properties, name, &value))
        continue;
      const cHeroType* offered = HeroTypeRow(ReadIntegerArg(value));
      if (offered == nullptr || offered->Person != hero->Person)
        continue;
      ScriptConstant zero;
      zero.AssignInt(0);
      SetScriptVariable(first->properties, name, zero);
      slot->Clear();
      return;
    }
    return;
  }
  case kSlotUpgrade: {
    cUpgradeType* upgrade = UpgradeTypeRow(id);
    if (upgrade == nullptr || first == nullptr)
      return;
    StartResearch(upgrade, first);
    if (overlay.CommandMode == kCmdPlaceWall) {
      WaitForTarget();
      return;
    }
    if (local != nullptr) {
      local->Penize -= slot->moneyCost;
      local->Surovina -= slot->rawMaterialCost;
    }
    if (panel != nullptr) {
      panel->ClearSlotsExceptRestores();
      // A building that designs units keeps its design button while it researches.
      const cBuildingType* type =
          actor != nullptr && actor->building != nullptr ? actor->building->buildingType : nullptr;
      if (type != nullptr && (type->tag & kTagUnitDesign) != 0 && panel->slots[0].button == nullptr)
        panel->AddUnitDesignButton();
      panel->AddCancelButton(3, 2, &OnCancelResearch);
    }
    return;
  }
  case kSlotRestore: {
    if (restoreRow->Id_spell != 0) {
      overlay.CommandMode = kCmdCast;
      overlay.SpellCaster = actor != nullptr ? static_cast<int32_t>(actor->slotIndex) : 0;
      // The cast costs what the restore costs.
      if (cSpellType* spell = SpellTypeRow(restoreRow->Id_spell)) {
        spell->Cena = restoreRow->Cena;
        spell->Cena_Surov = restoreRow->Cena_Surov;
      }
      overlay.SpellIndex = restoreRow->Id_spell;
    }
    if (restoreRow->Id_Build != 0) {
      const cTown* town = actor != nullptr && actor->building != nullptr ? actor->building->info[0].town : nullptr;
      BeginPlacement(restoreRow->Id_Build, town != nullptr ? town->ID : 0, actor);
      if (cBuildingType* type = BuildingTypeRow(restoreRow->Id_Build)) {
        type->Cena = restoreRow->Cena;
        type->Cena_Surov = restoreRow->Cena_Surov;
      }
    }
    WaitForTarget();
    return;
  }
  default:
    return;
  }
}

void OnCancelResearch(sBookManSlot* slot) {
  cUnit* first = FirstSelectedUnit();
  cGameTimer* timer = first != nullptr ? first->timer : nullptr;
  if (timer != nullptr) {
    const cUpgradeType* upgrade = UpgradeTypeRow(timer->tag);
    cPlayer* local = gGame.ConsolePlayer;
    if (upgrade != nullptr && local != nullptr && local->UpgradeStates.Get(upgrade->Id) == kStateResearching)
      local->UpgradeStates.Set(upgrade->Id, kStateNeedsResearch);
    // The stopped timer forgets the building first, so that leaving the timer list it does not
    // empty the building's timer slot again.
    timer->Unit.Reset();
    first->timer = nullptr;
    timer->Stop();
    if (upgrade != nullptr && local != nullptr) {
      local->Penize += upgrade->Cena;
      local->Surovina += upgrade->Cena_surov;
    }
  }
  OnCancelButton(slot);
}

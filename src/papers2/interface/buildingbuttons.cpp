// The command buttons of a selected building: attack and stop for a building that shoots, its
// restores, the unit design button, the research cancel while it researches, and otherwise the
// persons it trains (the race's worker, soldiers chosen by the player's script variables, heroes
// offered by the building's own properties or by the player's variables, the persons made
// here), the building types it makes, the upgrades it researches and the gathering point.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/town.h"
#include "SGO/units.h"
#include "papers2/combutton.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/unitdesigner.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "scripting/nativeargs.h"

#include <string>

namespace {

// The building type's tag bits that switch sections on.
constexpr uint32_t kTagWorker = 0x1;
constexpr uint32_t kTagHeroProperties = 0x8;
constexpr uint32_t kTagSoldierVariables = 0x10;
constexpr uint32_t kTagHeroVariables = 0x40;
// The restores a veto of the local player takes away.
constexpr int32_t kVetoBitFirstRestores = 2;
constexpr int32_t kVetoBitSecondRestores = 1;
constexpr int32_t kHeroPropertyPlaces = 3;
constexpr int32_t kHeroVariablePlaces = 12;

bool Names(int32_t type, int32_t a, int32_t b, int32_t c) { return type != 0 && (type == a || type == b || type == c); }

// An upgrade is in research or forbidden, as the player's state of it says; an absent id is
// neither.
bool UpgradeInState(const cPlayer& player, int32_t id, int32_t state) {
  return UpgradeTypeRow(id) != nullptr && player.UpgradeStates.Get(id) == state;
}
// One of the upgrade's follow-ups is in research.
bool FollowUpInResearch(const cPlayer& player, const cUpgradeType& upgrade) {
  for (int32_t out : {upgrade.Id_U_Out1, upgrade.Id_U_Out2, upgrade.Id_U_Out3})
    if (UpgradeInState(player, out, kStateResearching))
      return true;
  return false;
}

// A value of a script variable or property read as an integer (a String by its leading decimal
// number, a Float truncated); false when it is missing.
template <typename Map> bool ReadInteger(const Map& map, const std::string& name, int32_t& value) {
  ScriptConstant held;
  if (!GetScriptVariable(map, name, &held))
    return false;
  value = ReadIntegerArg(held);
  return true;
}

// One run over the grid: which id each section put into (or left in) each place.
struct CommandRun {
  cBookMan& panel;
  bool keep;
  int32_t placed[cBookMan::kSlots] = {};
  bool producesUnits = false;

  static int32_t Index(int32_t column, int32_t row) { return 3 * column + row; }
  bool Shows(int32_t column, int32_t row, int32_t kind, int32_t id) const {
    const sBookManSlot& slot = panel.slots[Index(column, row)];
    return slot.button != nullptr && slot.kind == kind && slot.id == id;
  }
  // From scratch always; in place only where no section of this run has put anything and the
  // place does not already show the offer.
  bool Wanted(int32_t column, int32_t row, int32_t kind, int32_t id) const {
    return !keep || (placed[Index(column, row)] == 0 && !Shows(column, row, kind, id));
  }
  void ClearPlace(int32_t column, int32_t row) {
    sBookManSlot& slot = panel.slots[Index(column, row)];
    if (slot.button != nullptr)
      slot.Clear();
  }
  // An action button at a table position (1 to 12): the place refused outside the grid, the
  // button made when wanted, the place taken by the id either way.
  void Offer(int32_t column, int32_t row, int32_t kind, int32_t id, bool clearFirst = false) {
    if (panel.SlotAt(column, row) == nullptr)
      return;
    if (Wanted(column, row, kind, id)) {
      if (clearFirst)
        ClearPlace(column, row);
      panel.AddActionButton(column, row, kind, id, &OnOrderButton, nullptr, false);
    }
    placed[Index(column, row)] = id;
  }
};

} // namespace

void cBookMan::BuildCommandPanel(bool keep) {
  if (!keep)
    ClearSlots();
  CommandRun run{*this, keep};
  cUnit* shown = unit;
  cHouse* house = shown != nullptr ? shown->building : nullptr;
  const cBuildingType* type = house != nullptr ? house->buildingType : nullptr;
  cPlayer* local = gGame.ConsolePlayer;
  const cTown* town = house != nullptr ? house->info[0].town : nullptr;
  if (type == nullptr || local == nullptr || town == nullptr || town->OwnerPlayer != local ||
      house->info[0].buildCounter != type->Doba)
    return;

  // Attack and stop for a building that shoots; its "Obrana" is a plain button.
  if (type->UtoC != 0 && !keep) {
    if (sBookManSlot* attack = AddOrderButton(0, 0, "script/ikony/arrow.bmp", &OnOrderButton, "Utok"))
      attack->id = kOrderButtonAttack;
    if (sBookManSlot* stop = AddOrderButton(1, 0, "script/ikony/Obrana.bmp", &OnDefenceButton, "Obrana"))
      stop->id = kOrderButtonDefence;
  }

  // The restores, each at its position; one that is neither ready nor recharging leaves it.
  for (const cRefPtr<cRestore>& restore : shown->restores) {
    const cRestoreType* row = restore ? restore->row : nullptr;
    if (row == nullptr)
      continue;
    const int32_t id = row->Id;
    if (id >= 13 && id <= 16 && local->Veto[kVetoBitFirstRestores] != 0)
      continue;
    if (id >= 17 && id <= 20 && local->Veto[kVetoBitSecondRestores] != 0)
      continue;
    int32_t column = 0, place = 0;
    SlotPlaceOf(row->Sloupec, column, place);
    sBookManSlot* slot = SlotAt(column, place);
    if (slot == nullptr)
      continue;
    const bool usable = restore->ready != 0 || restore->timer != nullptr;
    if (!usable) {
      if (slot->button != nullptr && slot->kind == kSlotRestore && slot->id == id) {
        slot->Clear();
        slot->id = 0;
        if (cPaper* paper = gDesktop->PanelPaper())
          paper->dirty = 1;
      }
      continue;
    }
    if (run.Wanted(column, place, kSlotRestore, id))
      if (sBookManSlot* made =
              AddActionButton(column, place, kSlotRestore, id, &OnOrderButton, nullptr, restore->autoUse != 0)) {
        made->restore = restore;
        if (row->Id_Person != 0)
          run.producesUnits = true;
      }
    run.placed[CommandRun::Index(column, place)] = id;
  }

  if ((type->tag & kTagUnitDesign) != 0 && (!keep || slots[0].button == nullptr))
    AddUnitDesignButton();

  // While research runs the building offers nothing else.
  if (shown->timer != nullptr && !house->HasProductionTimer()) {
    if (!keep)
      AddCancelButton(3, 2, &OnCancelResearch);
    return;
  }

  if ((type->tag & kTagWorker) != 0 && type->Race != nullptr) {
    const int32_t worker = type->Race->Id_Work;
    if (PersonTypeRow(worker) != nullptr && local->PersonStates.Get(worker) == kStateAvailable) {
      run.Offer(0, 0, kSlotPerson, worker);
      run.producesUnits = true;
    }
  }

  // Soldiers the player's script chose: "ARM" with the column and the row.
  if ((type->tag & kTagSoldierVariables) != 0) {
    for (int32_t row = 0; row < kRows; ++row)
      for (int32_t column = 0; column < kColumns; ++column) {
        int32_t id = 0;
        if (!ReadInteger(local->ScriptVariables, "ARM" + std::to_string(column) + std::to_string(row), id) ||
            id == 0)
          continue;
        const cPersonType* person = PersonTypeRow(id);
        if (person == nullptr || person->Race != type->Race)
          continue;
        run.Offer(column, row, kSlotPerson, id);
      }
    run.producesUnits = true;
  }

  // Heroes the building's own properties offer, in the first row.
  if ((type->tag & kTagHeroProperties) != 0) {
    for (int32_t i = 0; i < kHeroPropertyPlaces; ++i) {
      int32_t hero = 0;
      if (!ReadInteger(shown->properties, "HERO" + std::to_string(i), hero))
        continue;
      if (hero == 0) {
        run.ClearPlace(i, 0);
        continue;
      }
      run.Offer(i, 0, kSlotHero, hero, true);
    }
    run.producesUnits = true;
  }

  // Heroes the player's script offers, twelve places in reading order; one already queued in a
  // building of the player is not offered again.
  if ((type->tag & kTagHeroVariables) != 0) {
    for (int32_t i = 0; i < kHeroVariablePlaces; ++i) {
      int32_t id = 0;
      if (!ReadInteger(local->ScriptVariables, "HERO" + std::to_string(i), id))
        continue;
      const int32_t column = i % 4, row = i / 4;
      const cHeroType* hero = HeroTypeRow(id);
      const cPersonType* person = hero != nullptr ? hero->Person : nullptr;
      if (id == 0 || (person != nullptr && FindPlayerHouseWithUnit(local, person->Id) != nullptr)) {
        run.ClearPlace(column, row);
        continue;
      }
      if (person != nullptr)
        run.Offer(column, row, kSlotPerson, person->Id, true);
    }
    run.producesUnits = true;
  }

  // The persons made here.
  for (int32_t id = 1; id < gGame.PersonTypeCount; ++id) {
    const cPersonType* person = PersonTypeRow(id);
    if (person == nullptr || person->Id != id || person->Sloupec == 0 ||
        !Names(type->Id, person->Id_Build1, person->Id_Build2, person->Id_Build3) ||
        local->PersonStates.Get(id) == kStateForbidden)
      continue;
    int32_t column = 0, row = 0;
    SlotPlaceOf(person->Sloupec, column, row);
    run.Offer(column, row, kSlotPerson, id);
    run.producesUnits = true;
  }

  // The building types made here; one of which a town keeps one only, while the town has one of
  // its chain in any state, is not.
  for (int32_t id = 1; id < gGame.BuildingTypeCount; ++id) {
    const cBuildingType* made = BuildingTypeRow(id);
    if (made == nullptr || made->Id != id || made->sloupec == 0 || local->BuildStates.Get(id) != kStateAvailable ||
        !Names(type->Id, made->Id_B_Buil1, made->Id_B_Buil2, made->Id_B_Buil3))
      continue;
    if (made->id_U_resea != 0 && local->UpgradeStates.Get(made->id_U_resea) == kStateForbidden)
      continue;
    if (made->Only_One != 0 && FindTownHouse(town, id, true, false) != nullptr)
      continue;
    int32_t column = 0, row = 0;
    SlotPlaceOf(made->sloupec, column, row);
    run.Offer(column, row, kSlotBuilding, id);
  }

  // The upgrades researched here: not one whose exclusive partner is forbidden, nor one whose
  // follow-up, or a partner's follow-up, is in research.
  for (int32_t id = 1; id < gGame.UpgradeTypeCount; ++id) {
    const cUpgradeType* upgrade = UpgradeTypeRow(id);
    if (upgrade == nullptr || upgrade->Id != id || local->UpgradeStates.Get(id) != kStateNeedsResearch ||
        upgrade->Sloupec == 0 || !Names(type->Id, upgrade->Id_Build1, upgrade->Id_Build2, upgrade->Id_Build3))
      continue;
    bool excluded = FollowUpInResearch(*local, *upgrade);
    for (int32_t partner : {upgrade->Id_U_ex1, upgrade->Id_U_ex2}) {
      if (UpgradeInState(*local, partner, kStateForbidden))
        excluded = true;
      if (const cUpgradeType* other = UpgradeTypeRow(partner); other != nullptr && FollowUpInResearch(*local, *other))
        excluded = true;
    }
    if (excluded)
      continue;
    int32_t column = 0, row = 0;
    SlotPlaceOf(upgrade->Sloupec, column, row);
    sBookManSlot* slot = SlotAt(column, row);
    if (slot == nullptr)
      continue;
    const int32_t index = CommandRun::Index(column, row);
    if (!keep || (run.placed[index] == 0 && !run.Shows(column, row, kSlotUpgrade, id))) {
      if (keep && slot->button != nullptr)
        slot->Clear();
      // From scratch, a place an earlier section filled keeps its button.
      if (slot->button == nullptr)
        AddActionButton(column, row, kSlotUpgrade, id, &OnOrderButton, nullptr, false);
    }
    run.placed[index] = id;
  }

  // The gathering point of a building that produces.
  gGame.Overlay.HasGatheringPoint = run.producesUnits ? 1 : 0;
  if (run.producesUnits && (!keep || slots[CommandRun::Index(3, 2)].button == nullptr))
    if (sBookManSlot* point = AddOrderButton(3, 2, "script/ikony/point.bmp", &OnOrderButton, "Point"))
      point->id = kOrderButtonRally;
}

sBookManSlot* cBookMan::AddUnitDesignButton() {
  return AddOrderButton(0, 0, "script/ikony/navrh-jednotky.bmp", &OnUnitDesignButton, "NavrhJednotky");
}

void OnUnitDesignButton(sBookManSlot*) { gUnitDesigner.BuildUnitDesignerPaper(); }

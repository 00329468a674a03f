// Research and upgrades: the research start at a building, the timer callback that asks for
// the upgrade, the application on every computer with its check points (source "upgrade"),
// the deltas on a soldier and the rows' Research native.
#include "Kelmarod/research.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "platform/debugoutput.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every check point below is recorded under this name together with its own number, so the numbers
// have to stay distinct and in step on all computers.
constexpr const char* kSource = "upgrade";
constexpr int32_t kRevealUpgrade = 248;
constexpr uint32_t kTagNoDesign = 0x400;
// The report of a finished upgrade.
constexpr int32_t kReportUpgrade = 6;

// Records a condition and hands back the log's answer, which the callers branch on, so recording
// and deciding are one expression. A check behind && is recorded only when the part before it
// holds; moving one changes the recorded sequence, not just the test.
uint8_t UpgradeCheck(uint16_t line, bool value) { return gSyncLog.RecordBool(kSource, line, value ? 1 : 0); }

// These rows are no timed research: StartResearch sends them to wall placement or resets them.
bool IsWallRow(int32_t id) { return (id >= 201 && id <= 205) || id == 209; }

// A soldier of the player with a person type that is not a hero.
bool IsPlainSoldierOf(const cUnit& unit, const cPlayer* player) {
  // Once this holds, PersonRow is not null; the callers rely on it when they read the person row
  // after the && or inside the visit.
  const cSoldier* soldier = unit.soldier;
  return unit.IsAlive() && soldier != nullptr && soldier->PersonRow != nullptr && soldier->OwnerPlayer == player &&
         soldier->HeroRow == nullptr;
}

// The link to the next unit is read after the visit returns, so a visit must leave the current
// unit on the list. Check points inside a visit are recorded in list order.
template <typename Visit> void ForEachSoldierUnit(Visit visit) {
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive())
      visit(*unit);
}

// Upgrade 248 on the console computer: one enemy worker becomes visible to the console player.
void RevealEnemyWorker(cUpgradeType& row, cPlayer& player, cUnit* researcher) {
  std::vector<int32_t> candidates;
  // Candidates are gathered in ascending slot order, so the same pick number gives the same worker
  // for the same set of units.
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (!unit.IsAlive() || unit.soldier == nullptr || unit.soldier->PersonRow == nullptr ||
        unit.soldier->PersonRow->Type != 1 || unit.soldier->OwnerPlayer == nullptr)
      continue;
    // The relation is asked from the researching player's side.
    if (gGame.GetRelation(&player, unit.soldier->OwnerPlayer) == kRelationHostile)
      candidates.push_back(slot);
  }
  // Leaving here keeps the remainder below from dividing by zero, and the row's counter does not
  // move.
  if (candidates.empty())
    return;
  // The counter wraps in unsigned arithmetic and bits 16 to 30 make the pick. From state 0 the
  // next state is 2531011, the shifted value is 38, and with 5 candidates 38 % 5 = 3 takes the
  // fourth.
  uint32_t& state = row.ResettableCounter.current;
  state = state * 214013u + 2531011u;
  const size_t pick = static_cast<size_t>((state >> 16) & 0x7FFF) % candidates.size();
  cUnit& revealed = gWorld.objekty.units[candidates[pick]];
  revealed.visCircleMode = 2;
  revealed.UpdateSight(true, -1, -1, -1, -1);
  std::vector<int32_t>& selection = gGame.Overlay.Selection;
  // The view jumps to the worker only when the researching building is the sole selection;
  // otherwise the player's selection and map position are left alone.
  if (researcher != nullptr && selection.size() == 1 && selection[0] == static_cast<int32_t>(researcher->slotIndex)) {
    gGame.Overlay.ClearSelection();
    gGame.Overlay.Selection.push_back(candidates[pick]);
    gWorld.CenterMap(revealed.cellX, revealed.cellY);
  }
}

// An item upgrade of an item not yet available: the item becomes available and, for a weapon
// of a player without a design-free building, the person type that carries it with the
// player's armour and shield fills the first free design variable.
void OpenItem(const cUpgradeType& row, cPlayer& player) {
  // This comes before all the tests, so the item is open even when no design follows, and the new
  // item itself counts as available in the scan below.
  player.ItemStates.Set(row.Id_Item, kStateAvailable);
  if (!UpgradeCheck(165, FindPlayerHouseWithFlags(&player, kTagNoDesign) == 0))
    return;
  const cItemType* weaponRow = RowAt(gGame.ItemTypes, gGame.ItemTypeCount, row.Id_Item);
  if (!UpgradeCheck(167, weaponRow != nullptr && (weaponRow->Tag & 1) != 0))
    return;
  const int32_t weapon = row.Id_Item;
  // Zero means that the player has no such item, and it then matches person types whose armour or
  // shield field is 0.
  int32_t armour = 0, shield = 0;
  // The scan does not stop at a hit, so the highest id wins: with armours 12 and 15 available,
  // armour ends as 15. An item that is also a weapon is not taken as the shield.
  for (int32_t i = 1; i < gGame.ItemTypeCount; ++i) {
    const cItemType* item = RowAt(gGame.ItemTypes, gGame.ItemTypeCount, i);
    if (!UpgradeCheck(176, item != nullptr && player.ItemStates.Get(i) == kStateAvailable && item->Race == player.Race))
      continue;
    if (UpgradeCheck(178, (item->Tag & 2) != 0))
      armour = i;
    if (UpgradeCheck(179, (item->Tag & 4) != 0 && (item->Tag & 1) == 0))
      shield = i;
  }
  int32_t design = 0;
  for (int32_t p = 1; p < gGame.PersonTypeCount; ++p) {
    const cPersonType* person = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, p);
    if (person == nullptr || person->Id != p)
      continue;
    // The armour must match exactly, while the weapon may sit in either hand field and the other
    // hand may be empty. With weapon 30 and shield 40 the accepted weapon/shield pairs are 30/40,
    // 30/0, 40/30 and 0/30.
    const bool carries = person->Id_itm_arm == armour &&
                         (((person->Id_itm_shi == shield || person->Id_itm_shi == 0) && person->Id_itm_wea == weapon) ||
                          (person->Id_itm_shi == weapon && (person->Id_itm_wea == shield || person->Id_itm_wea == 0)));
    // A later match replaces an earlier one, so the person type with the highest id is the design.
    if (UpgradeCheck(185, carries))
      design = p;
  }
  std::string chosen;
  // The names run ARM00, ARM10, ARM20, ARM30, ARM01 and so on to ARM32. The loops go on after a
  // name is chosen, so check 197 is recorded for each of the twelve names.
  for (int32_t second = 0; second <= 2; ++second)
    for (int32_t first = 0; first <= 3; ++first) {
      char name[8];
      std::snprintf(name, sizeof name, "ARM%d%d", first, second);
      ScriptConstant value;
      // A variable is free when it exists as an integer 0; a missing one or one of another kind is
      // passed over.
      const bool free = chosen.empty() && GetScriptVariable(player.ScriptVariables, name, &value) &&
                        value.type == kValueInteger && value.intValue == 0;
      if (UpgradeCheck(197, free) && UpgradeCheck(199, std::string(name) != "ARM32"))
        chosen = name;
    }
  // Without both a free variable and a matching person type nothing is stored, and the item alone
  // has been opened.
  if (!chosen.empty() && design != 0) {
    SetScriptVariable(player.ScriptVariables, chosen, ScriptConstant(design, false));
    player.PersonStates.Set(design, kStateAvailable);
  }
}

// An empty field holds 0 and is skipped, so item 0 is carried by nobody.
bool CarriesItem(const cPersonType& person, int32_t item) {
  return (person.Id_itm_arm != 0 && person.Id_itm_arm == item) || (person.Id_itm_wea != 0 && person.Id_itm_wea == item) ||
         (person.Id_itm_shi != 0 && person.Id_itm_shi == item);
}

// An absolute delta on a base value: nothing below the floor once the delta is non-zero.
void AddDelta(int32_t& value, int32_t delta, int32_t floor = 0) {
  // With floor 1, a value of 5 and a delta of -8 gives 1. A delta of 0 leaves even a value below
  // the floor as it is.
  value = WrapAdd(value, delta);
  if (delta != 0 && value < floor)
    value = floor;
}

void AddPercent(int32_t& value, int32_t percent, int32_t floor = 0) {
  // The product is formed before the division, which drops the fraction: 15 raised by 10 percent
  // is 1650 / 100 = 16.
  value = WrapMul(WrapAdd(percent, 100), value) / 100;
  if (percent != 0 && value < floor)
    value = floor;
}

} // namespace

void StartResearch(cUpgradeType* row, cUnit* building) {
  if (row == nullptr || building == nullptr)
    return;
  cPlayer* owner = building->GetOwner();
  if (IsWallRow(row->Id)) {
    // Wall placement needs the interface, so for any other owner the row just returns to needing
    // research and no timer is made.
    if (owner == nullptr || owner != gGame.ConsolePlayer) {
      if (owner != nullptr)
        owner->UpgradeStates.Set(row->Id, kStateNeedsResearch);
      return;
    }
    // Rows 201 to 203 are kind 0, 204 and 205 kind 1, and 209 kind 2. Kinds 1 and 2 share the
    // second price pair: row 204 writes its money and raw material prices to WallSpecs[2] and
    // WallSpecs[3].
    const int32_t kind = row->Id <= 203 ? 0 : row->Id == 209 ? 2 : 1;
    int32_t* price = owner->WallSpecs + (kind == 0 ? 0 : 2);
    price[0] = row->Cena;
    price[1] = row->Cena_surov;
    gGame.Overlay.BeginWallPlacement(kind);
    return;
  }
  const cBuildingType* type = building->building != nullptr ? building->building->buildingType : nullptr;
  const std::string line = "Starting research " + std::to_string(row->Id) + " (\"" + row->Name + "\") on unit " +
                           std::to_string(building->slotIndex) + " (\"" + (type != nullptr ? type->Name : "") +
                           "\") \n";
  platform::DebugOutput(line.c_str());
  cGameTimer* timer = gGame.Timers.CreateTimer(row->Doba, &UpgradeResearched, 1);
  // A row that turns the building into another type is not marked for the player, since it
  // concerns this one building and can be researched again elsewhere.
  if (row->to_Id_B == 0 && owner != nullptr)
    owner->UpgradeStates.Set(row->Id, kStateResearching);
  timer->Text = row->Name;
  // The unit and the tag are all that UpgradeResearched has to find the building and the row
  // again.
  timer->Unit = building;
  timer->tag = row->Id;
  building->timer = timer;
}

void UpgradeResearched(cGameTimer* timer) {
  cUnit* unit = timer != nullptr ? timer->Unit.Get() : nullptr;
  if (unit == nullptr || unit->building == nullptr || unit->building->info[0].town == nullptr)
    return;
  // The upgrade goes to whoever owns the town when the timer ends, not to an owner remembered from
  // the start.
  cTown* town = unit->building->info[0].town;
  cPlayer* player = town->OwnerPlayer;
  const cUpgradeType* row = RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, timer->tag);
  if (player == nullptr || row == nullptr || player->UpgradeStates.Get(row->Id) == kStateAvailable)
    return;
  // This only asks for the upgrade. The player's state stays at researched until ApplyUpgrade
  // makes it available, and a building-changing row is left unmarked as it was at the start.
  RequestUpgradeApplication(row->Id, player, town, unit);
  if (row->to_Id_B == 0)
    player->UpgradeStates.Set(row->Id, kStateResearched);
}

void ApplyUpgrade(cUpgradeType* row, cPlayer* player, cTown*, cUnit* unit) {
  if (row == nullptr || player == nullptr)
    return;
  const int32_t id = row->Id;
  ResearchStateArray& upgrades = player->UpgradeStates;
  gSyncLog.RecordInt(kSource, 91, id);
  // A second request for the same row must end here, or its bonuses would be added and its
  // percentages compounded again.
  if (UpgradeCheck(92, upgrades.Get(id) == kStateAvailable))
    return;

  if (UpgradeCheck(93, id == kRevealUpgrade)) {
    // The reveal touches one computer's view and records no check points, while the state change
    // after it is made on every computer.
    if (player == gGame.ConsolePlayer)
      RevealEnemyWorker(*row, *player, unit);
    upgrades.Set(id, kStateNeedsResearch);
    return;
  }

  // The row goes back to needing research, so other buildings can use it too. Without a building
  // the row falls through to the ordinary effects and ends as available.
  if (UpgradeCheck(130, row->to_Id_B != 0 && unit != nullptr && unit->building != nullptr)) {
    unit->building->ChangeType(row->to_Id_B);
    upgrades.Set(id, kStateNeedsResearch);
    return;
  }

  if (UpgradeCheck(136, row->bPopulace != 0))
    player->HousingBonus = WrapAdd(player->HousingBonus, row->bPopulace);

  // The class is a bit mask and one shared bit is enough. A class of 66 (64 + 2) raises the
  // building defence and also improves soldiers whose UpgradeClass has bit 2.
  if (gSyncLog.RecordInt(kSource, 140, row->Id_Class) != 0) {
    if (UpgradeCheck(142, (row->Id_Class & 64) != 0))
      player->BuildingDefence = WrapAdd(player->BuildingDefence, row->bObrC);
    ForEachSoldierUnit([&](cUnit& soldierUnit) {
      if (UpgradeCheck(152, IsPlainSoldierOf(soldierUnit, player) &&
                         (soldierUnit.soldier->PersonRow->UpgradeClass & row->Id_Class) != 0))
        ApplyUpgradeToSoldier(row, soldierUnit.soldier);
    });
  }

  if (UpgradeCheck(158, row->Id_Item != 0)) {
    // The state is read once, before OpenItem changes it: the application that opens an item gives
    // its carriers no bonus, and only one for an already available item does. An item in another
    // state, such as forbidden, gets neither.
    const int8_t itemState = player->ItemStates.Get(row->Id_Item);
    if (UpgradeCheck(160, itemState == kStateNeedsResearch || itemState == kStateResearching)) {
      OpenItem(*row, *player);
    } else if (UpgradeCheck(212, itemState == kStateAvailable)) {
      ForEachSoldierUnit([&](cUnit& soldierUnit) {
        if (UpgradeCheck(226, IsPlainSoldierOf(soldierUnit, player) && CarriesItem(*soldierUnit.soldier->PersonRow, row->Id_Item)))
          ApplyUpgradeToSoldier(row, soldierUnit.soldier);
      });
    }
  }

  if (UpgradeCheck(233, row->Id_Spell != 0)) {
    player->SpellStates.Set(row->Id_Spell, kStateAvailable);
    const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, row->Id_Spell);
    // This walks the slots rather than the soldier list and has no hero test, so heroes of the two
    // person types learn the spell as well.
    for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
      cUnit& candidate = gWorld.objekty.units[slot];
      cSoldier* soldier = candidate.soldier;
      if (!candidate.IsAlive() || soldier == nullptr || soldier->PersonRow == nullptr)
        continue;
      const int32_t person = soldier->PersonRow->Id;
      const bool learns = spell != nullptr && (person == spell->Id_Person1 || person == spell->Id_Person2) &&
                          soldier->OwnerPlayer == player;
      // The check is recorded before the bound test, which keeps the spell id inside the soldier's
      // own array.
      if (UpgradeCheck(242, learns) && row->Id_Spell < soldier->SpellCount)
        soldier->SpellAvailable[row->Id_Spell] = 1;
    }
  }

  if (UpgradeCheck(247, row->Id_Persone != 0)) {
    // Only a person type waiting for research is opened; a forbidden one stays forbidden. The
    // soldiers below are improved in either case.
    if (player->PersonStates.Get(row->Id_Persone) == kStateNeedsResearch)
      player->PersonStates.Set(row->Id_Persone, kStateAvailable);
    ForEachSoldierUnit([&](cUnit& soldierUnit) {
      if (IsPlainSoldierOf(soldierUnit, player) && soldierUnit.soldier->PersonRow->Id == row->Id_Persone)
        ApplyUpgradeToSoldier(row, soldierUnit.soldier);
    });
  }

  if (UpgradeCheck(263, row->Id_Build != 0))
    player->BuildStates.Set(row->Id_Build, kStateAvailable);

  // Each excluded row travels with its own check number, so the loop still records three distinct
  // points. The exclusion overrides whatever state the other row had.
  const std::pair<uint16_t, int32_t> excluded[] = {{268, row->Id_U_Out1}, {270, row->Id_U_Out2}, {272, row->Id_U_Out3}};
  for (const auto& [line, other] : excluded)
    if (UpgradeCheck(line, other > 0))
      upgrades.Set(other, kStateForbidden);

  // This has to follow the item and person steps above, because both may have opened person types.
  player->RankAvailablePersonTypes();

  for (int32_t t = 1; t < gGame.TownCount; ++t) {
    cTown* town = RowAt(gGame.Towns, gGame.TownCount, t);
    if (UpgradeCheck(277, town != nullptr && town->Present && town->OwnerPlayer == player)) {
      town->ProductionClassesStale = 1;
      town->UpgradeHouseCounts.erase(id);
    }
  }

  // Units are recorded by slot + 1, which every computer shares.
  gSyncLog.RecordValue(kSource, 283, unit != nullptr ? unit->slotIndex + 1 : 0);
  if (unit != nullptr) {
    // The check stands before the pointer tests, so it is recorded for every given unit, with or
    // without a building.
    if (UpgradeCheck(287, id >= 206 && id <= 208) && unit->building != nullptr && unit->building->info[0].town != nullptr)
      unit->building->info[0].town->RaiseLevel();
    if (player == gGame.ConsolePlayer && gWorldServices.postReport != nullptr) {
      // A building is reported at its own position, another unit at its cell, and an upgrade
      // without a unit at -1, -1.
      const int32_t* at = unit->building != nullptr ? unit->building->position : nullptr;
      gWorldServices.postReport(kReportUpgrade, at != nullptr ? at[0] : unit->cellX, at != nullptr ? at[1] : unit->cellY, true);
    }
  } else if (player == gGame.ConsolePlayer && gWorldServices.postReport != nullptr) {
    gWorldServices.postReport(kReportUpgrade, -1, -1, true);
  }

  // Set last, so the row ends as available whatever the exclusions wrote. The branches that return
  // early set their own state.
  upgrades.Set(id, kStateAvailable);
}

void ApplyUpgradeToSoldier(const cUpgradeType* row, cSoldier* soldier) {
  if (row == nullptr || soldier == nullptr)
    return;
  int32_t* base = soldier->BaseProps.properties;
  // Lives are raised in both the base and the current values, so a wounded soldier gains too: 100
  // base and 40 current with +20 and then 10 percent become 132 and 66. The floor of 1 keeps a
  // negative row from taking the last life.
  int32_t& currentLives = soldier->CurrentProps.properties[2];
  // A soldier without a basic attack does not get one from an absolute bonus; the percentage below
  // leaves 0 at 0 as well.
  if (base[0] != 0)
    AddDelta(base[0], row->bUtoC);
  AddDelta(base[16], row->bUtoC_huma);
  AddDelta(base[17], row->bUtoC_anim);
  AddDelta(base[18], row->bUtoC_mach);
  AddDelta(base[19], row->bUtoC_unde);
  AddDelta(base[20], row->bObrC_stre);
  AddDelta(base[1], row->bObrC);
  AddDelta(base[3], row->bCas);
  AddDelta(base[4], row->bDohled);
  AddDelta(base[15], row->pPresnost);
  AddDelta(base[2], row->bZivotu, 1);
  AddDelta(currentLives, row->bZivotu, 1);
  AddDelta(base[14], row->bDostrel);
  AddDelta(base[10], row->bmana);
  // These two bonuses shorten a period, so they are subtracted: a bonus of 2 turns 10 into 8, and
  // the result stays at 1 or more.
  if (row->BDoba_Zivo != 0)
    AddDelta(base[24], WrapMul(row->BDoba_Zivo, -1), 1);
  if (row->BDoba_Many != 0)
    AddDelta(base[11], WrapMul(row->BDoba_Many, -1), 1);

  // The percentages come after the absolute deltas and work on their result: 10 with +5 and 20
  // percent gives 18, while the other order would give 17.
  const std::pair<int32_t, int32_t> percentages[] = {{0, row->pUtoC},      {16, row->pUtoC_Huma}, {17, row->pUtoC_Anim},
                                                     {18, row->pUtoC_Mach}, {19, row->pUtoC_Unde}, {1, row->pObrC},
                                                     {20, row->pObrC_stre}, {3, row->pCas},        {4, row->pDohled}};
  for (const auto& [slot, percent] : percentages)
    AddPercent(base[slot], percent);
  AddPercent(base[2], row->pZivotu, 1);
  AddPercent(currentLives, row->pZivotu, 1);
  AddPercent(base[14], row->pDostrel);
  AddPercent(base[10], row->pMana);

  AddDelta(soldier->BaseProps.poisonDamage, row->Poison_dmg);
  if (row->NoVisible)
    soldier->BaseProps.invisible = 1;
  if (row->Id_Vliv != 0 && soldier->UnitPtr != nullptr)
    soldier->UnitPtr->AttachAura(row->Id_Vliv);
  AddDelta(base[21], row->Bag_Penize);
  AddDelta(base[22], row->Bag_Surovi);
  // Perk 0 means none, and the upper bound protects the soldier's array. A perk marked Only_one
  // stays at 1 however often it is given; others count up.
  if (row->Id_Perk > 0 && row->Id_Perk < soldier->PerkCount) {
    const cPerkType* perk = RowAt(gGame.PerkTypes, gGame.PerkTypeCount, row->Id_Perk);
    int32_t& uses = soldier->Perks[row->Id_Perk];
    uses = perk != nullptr && perk->Only_one != 0 ? 1 : WrapAdd(uses, 1);
  }
  // This must come last, since the steps above change the base values it works from.
  soldier->RecalculateProperties();
}

int32_t cUpgradeType::NativeResearch(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  // A failed evaluation answers 0 to the script and starts nothing.
  if (EvaluateNativeArguments(context, 2, values, arguments, true) != 1) {
    result->AssignInt(0);
    return 0;
  }
  // Any kind other than a number or a text counts as 1; only a live building researches.
  const int32_t id = ReadIntegerArg(values[0], 1);
  cUnit* building = gWorld.objekty.UnitInSlot(id);
  if (building == nullptr || !building->IsAlive() || building->building == nullptr) {
    result->AssignInt(0);
    return 0;
  }
  // The script gets 1 once the row has been handed on, also for a wall row, for which no timer is
  // made.
  StartResearch(this, building);
  result->AssignInt(1);
  return 0;
}

// The computer player's mine planning: its mines and raw-material sources, and a wish for a new
// mine on the best free deposit when a mine is missing or running out.
#include "ai/economy.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/storehouse.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "ai/plannerhelpers.h"
#include "ai/tacinfo.h"
#include "ai/targetchoice.h"

#include <algorithm>

namespace {

// Stands in for the distance when no storehouse is found, so such places sort behind those with a
// real, smaller distance. It also bounds the resource block search in PlanMines.
constexpr float kNoStorehouse = 2000000.0f;
// Indexed by kind, 0 or 1, like the per-kind arrays in EconomyState and cPlayer.
constexpr uint32_t kMineBits[2] = {kMineOnFirstDeposit, kMineOnSecondDeposit};

float StoreDistance(const cPlayer& p, const cUnit& building) {
  float d = kNoStorehouse;
  if (FindNearestStorehouse(p.ID, &building, &d) == nullptr)
    d = kNoStorehouse;
  return d;
}

// Only the player's own soldiers without orders may stand on a deposit's 8 x 8 cells; they are
// sent off it, and the deposit waits for the next pass. False when the deposit cannot be taken
// now.
bool DepositFree(cPlayer& p, const sDeposit& deposit) {
  // The deposit's position is the start corner of the block: the outer loop steps north-west, the
  // inner one north-east.
  const cMapa& map = gWorld.mapa;
  std::vector<cUnit*> own;
  MapCoord rowStart{deposit.x, deposit.y};
  for (int32_t r = 0; r < 8; ++r) {
    MapCoord cell = rowStart;
    for (int32_t c = 0; c < 8; ++c) {
      if (cUnit* unit = UnitOnCell(cell.x, cell.y)) {
        // Returning in mid-scan leaves every soldier where it is, since units are sent off only
        // once all 64 cells have passed.
        if (unit->soldier == nullptr || unit->soldier->OwnerPlayer != &p || unit->orders.HasCommands())
          return false;
        own.push_back(unit);
      }
      map.StepDirection(cell, cell.x, cell.y, kDirNE, 1);
    }
    map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNW, 1);
  }
  if (own.empty())
    return true;
  MapCoord away;
  map.StepDirection(away, deposit.x, deposit.y, kDirN, 4);
  for (cUnit* unit : own)
    SendAwayFrom(*unit, away, 7);
  return false;
}

// The first mine type of the kind for the race; 0 when it has none.
int32_t MineTypeOf(int32_t kind, const cRaceType* race) {
  if (race == nullptr)
    return 0;
  // Ids start at 1, which leaves 0 free to mean no type; the lowest matching id wins.
  for (int32_t id = 1; id <= gGame.BuildingTypeCount; ++id) {
    const cBuildingType* type = gGame.BuildingTypes ? gGame.BuildingTypes[id].Get() : nullptr;
    if (type != nullptr && (type->SpecialFlags & kMineBits[kind]) != 0 && type->Race != nullptr &&
        type->Race->Id == race->Id)
      return id;
  }
  return 0;
}

// Records a wish as a kind 2 entry in TacticalInfo. The deposit's start corner places the mine,
// while its centre picks the town; without an own town nothing is recorded.
void WishMine(cPlayer& p, int32_t kind, MapCoord deposit, MapCoord centre) {
  cTown* town = FindNearestOwnTown(&p, centre.x, centre.y, nullptr);
  if (town == nullptr)
    return;
  // The nearest town's race decides the mine type; the player's race is tried only if that gives
  // none.
  int32_t type = MineTypeOf(kind, town->RaceRow);
  if (type == 0)
    type = MineTypeOf(kind, p.Race);
  if (type == 0)
    return;
  type = FindBuildingVariantForRace(type, town);
  const BuildingFootprint footprint = FootprintOfType(deposit.x, deposit.y, type);
  const cMapa& map = gWorld.mapa;
  // Centres the footprint in the 8 x 8 block: 4 cells wide gives (8 - 4) / 2 = 2 steps north-east,
  // 5 wide gives 1, and 7 or 8 none.
  MapCoord cell = deposit;
  if ((8 - footprint.cells) / 2 != 0)
    map.StepDirection(cell, cell.x, cell.y, kDirNE, (8 - footprint.cells) / 2);
  if ((8 - footprint.rows) / 2 != 0)
    map.StepDirection(cell, cell.x, cell.y, kDirNW, (8 - footprint.rows) / 2);
  // Repeated passes must not pile up wishes for one spot. Records hold the centred cell, so the
  // comparison has to follow the shift above.
  for (const cTacInfo& record : p.TacticalInfo)
    if ((record.kind == 1 || record.kind == 2) && record.cell == cell)
      return;
  cTacInfo record;
  record.kind = 2;
  record.cell = cell;
  record.value = type;
  record.start = gWorld.worldTickCount;
  // The serial goes in before push_front, which stores a copy.
  AssignNextSerial(record);
  p.TacticalInfo.push_front(record);
}

} // namespace

void PlanMines(cPlayer& p, EconomyState& s) {
  const int32_t race = p.Race != nullptr ? p.Race->Id : 0;
  // Only race 3 plans for both deposit kinds; the others use the first.
  const int32_t kinds = race == 3 ? 2 : 1;
  for (const WorkSite& site : s.repairable) {
    cUnit& building = *site.building;
    if (!IsMineWorkable(&building, false))
      continue;
    const uint32_t bits = building.building->buildingType->SpecialFlags;
    // A type carrying both bits counts as kind 0.
    const int32_t kind = (bits & kMineOnFirstDeposit) != 0 ? 0 : 1;
    if (kind >= kinds)
      continue;
    const float d = StoreDistance(p, building);
    (IsMineWorkable(&building, true) ? s.finishedMines : s.buildingMines)[kind].emplace(d, &building);
    // Mines still being built add to the remaining amount too.
    s.remaining[kind] += GetMineRemaining(&building);
  }

  if (race == 2) {
    for (cUnit* building : AiStockedBuildingList)
      if (building->GetOwner() == &p && IsBuildingType89Stocked(building))
        s.stocked.emplace(StoreDistance(p, *building), building);
  } else if ((race == 1 || race == 4) && (p.ResourceSite == MapCoord{} || p.PlannerCountdowns[1] == 0)) {
    // The site is searched for when none is set or when the countdown has run out.
    const uint8_t value = race == 4 ? 1 : 2;
    for (int32_t t = 1; t < gGame.TownCount; ++t) {
      const cTown* town = gGame.Towns ? gGame.Towns[t].Get() : nullptr;
      if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p)
        continue;
      for (int32_t slot : town->Houses) {
        const cUnit* house = gWorld.objekty.UnitInSlot(slot);
        if (house == nullptr || !house->IsAlive() || house->building == nullptr)
          continue;
        const cBuildingType* type = house->building->buildingType;
        // Only houses whose buildCounter has reached Doba count, and either bit of 0x204 is
        // enough.
        if (type == nullptr || house->building->info[0].buildCounter != type->Doba || (type->tag & 0x204u) == 0)
          continue;
        const MapCoord at = UnitCell(*house);
        MapCoord block;
        FindNearestResourceBlock(at.x, at.y, block, value);
        // Each house that passes overwrites the site, so the last one in town and slot order
        // decides.
        if (PositionDistanceSq(block, at) < kNoStorehouse)
          p.ResourceSite = block;
      }
    }
  }

  for (int32_t k = 0; k < 2; ++k) {
    // Unfinished mines count here, so one under construction already holds back the deposit search
    // below until the countdown reaches 0.
    p.HasMine[k] = !s.finishedMines[k].empty() || !s.buildingMines[k].empty();
    p.HasFinishedMine[k] = !s.finishedMines[k].empty();
  }

  const cMapa& map = gWorld.mapa;
  for (int32_t k = 0; k < kinds; ++k) {
    if (p.HasMine[k] && p.PlannerCountdowns[1] != 0)
      continue;
    // The free deposits by their storehouse distance and what taking them cost before.
    std::multimap<float, std::pair<MapCoord, MapCoord>> candidates;
    for (int32_t i = 1; i <= map.depositCount && i < cMapa::kDeposits; ++i) {
      const sDeposit& deposit = map.deposits[i];
      const int32_t amount = k == 0 ? deposit.firstAmount : deposit.secondAmount;
      // DepositFree comes last because it can order soldiers away; deposits failing the cheaper
      // tests must not trigger that.
      if (deposit.state != 1 || deposit.x <= 0 || amount <= 0 || !DepositFree(p, deposit))
        continue;
      MapCoord c;
      map.StepDirection(c, deposit.x, deposit.y, kDirNE, 4);
      map.StepDirection(c, c.x, c.y, kDirNW, 4);
      float d = kNoStorehouse;
      if (FindNearestStorehouseAt(p.ID, c.x, c.y, &d) == nullptr)
        d = kNoStorehouse;
      if (IsCellThreatened(p, c))
        continue;
      // Earlier cost makes a deposit look farther: distance 400 with block cost 50 gives 400 + 6 *
      // 50 = 700.
      const float key = d + 6.0f * static_cast<float>(p.GetBlockCostAt(c));
      candidates.emplace(key, std::make_pair(MapCoord{deposit.x, deposit.y}, c));
    }
    if (candidates.empty())
      continue;
    // The multimap is sorted by key, so its first entry is the cheapest deposit.
    const float best = candidates.begin()->first;
    int32_t near = 0;
    for (const BuildingsByStoreDistance* mines : {&s.finishedMines[k], &s.buildingMines[k]})
      for (const auto& [distance, mine] : *mines)
        near += distance <= best ? 1 : 0;
    // With best at 900, one mine at least as near still leaves room for a second; at 3000 one is
    // enough. Less than 300 remaining asks for a new mine regardless.
    const bool wanted = (best <= 2500.0f && near < 2) || (best > 2500.0f && near < 1) || s.remaining[k] < 300;
    if (wanted)
      WishMine(p, k, candidates.begin()->second.first, candidates.begin()->second.second);
  }

  // Once a mine of the kind exists, its stored site is cleared.
  for (int32_t k = 0; k < 2; ++k)
    if (p.HasMine[k])
      p.MineSite[k] = MapCoord();
  // Restarted last, because the resource site search and the deposit loop both test this countdown
  // for 0.
  if (p.PlannerCountdowns[1] == 0)
    p.PlannerCountdowns[1] = 200;
}

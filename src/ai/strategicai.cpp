// The planner's frame: who is planned for, the upkeep every call does, and the rotation of the
// passes.
#include "ai/strategicai.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/units.h"
#include "ai/budgetaccounts.h"
#include "ai/economy.h"
#include "ai/production.h"
#include "ai/plannerhelpers.h"
#include "directx/display.h"

#include <algorithm>

namespace {

// Buildings lost within this many game seconds of each other count as a run of losses.
constexpr int64_t kLossWindow = 7200;
// A storehouse or mine has its surroundings cleared at most once in this many game seconds.
constexpr int64_t kClearingPeriod = 20000;

bool IsStorehouseOrMine(const cBuildingType& type) { return (type.tag & (0x200u | 0x4u)) != 0 || type.IsMine(); }

// The player's soldiers standing around its finished storehouses and mines step away, so that
// the workers reach them: the building's footprint with two cells more on every side, starting
// two steps below the building's cell.
void ClearAroundStorehouses(cPlayer& player) {
  const cMapa& map = gWorld.mapa;
  const int32_t now = gGame.Timers.GameSecondClock;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->building == nullptr)
      continue;
    const cHouse& house = *unit->building;
    const cBuildingType* type = house.buildingType;
    if (type == nullptr || house.info[0].buildCounter != type->Doba || !IsStorehouseOrMine(*type) ||
        unit->GetOwner() != &player)
      continue;
    const int64_t stamp = unit->clearingStamp;
    if (now >= stamp && now <= stamp + kClearingPeriod)
      continue;
    const MapCoord at{house.position[0], house.position[1]};
    const BuildingFootprint footprint = FootprintOfType(at.x, at.y, type->Id);
    const int32_t rows = footprint.rows + 4, cells = footprint.cells + 4;
    const int32_t distance = std::max(rows, cells) / 2 + 4;
    MapCoord rowStart;
    map.StepDirection(rowStart, at.x, at.y, kDirS, 2);
    for (int32_t r = 0; r < rows; ++r) {
      MapCoord cell = rowStart;
      for (int32_t c = 0; c < cells; ++c) {
        if (map.IsInnerArea(cell.x, cell.y))
          if (cUnit* other = UnitOnCell(cell.x, cell.y);
              other != nullptr && other->soldier != nullptr && other->soldier->OwnerPlayer == &player)
            SendAwayFrom(*other, at, distance);
        map.StepDirection(cell, cell.x, cell.y, kDirNE, 1);
      }
      map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNW, 1);
    }
    unit->clearingStamp = now;
    gDisplay.UpdateCursor();
  }
}

// Records with a validity window that the current world update lies outside of are dropped.
void ExpireTimedRecords(cPlayer& player) {
  const uint64_t tick = gWorld.worldTickCount;
  player.TacticalInfo.remove_if([tick](const cTacInfo& record) {
    return record.duration != 0 && (tick < record.start || tick > uint64_t{record.start} + record.duration);
  });
}

} // namespace

void StrategicAi(cPlayer* player) {
  if (!IsLocalComputerPlayer(player) || player->InUse == 0)
    return;
  cPlayer& p = *player;
  if (p.BuildRequestPending == kBuildRequestWaiting)
    return;
  p.BuildRequestPending = kBuildRequestNone;

  const int32_t limit = GetUnitLimitPerPlayer();
  if (limit != -1 && limit < p.MaxUnitsCount)
    p.MaxUnitsCount = limit;

  const int64_t now = gGame.Timers.GameSecondClock;
  p.HeavyLossFlag = false;
  if (now < p.BuildingLossTime || now > p.BuildingLossTime + kLossWindow)
    p.BuildingLossCount = 0;
  else if (p.BuildingLossCount > 3)
    p.HeavyLossFlag = true;

  gDisplay.UpdateCursor();
  if (p.Control.flag == 0 || p.Race == nullptr)
    return;
  if (p.PlannerPass == 1)
    ClearAroundStorehouses(p);
  ExpireTimedRecords(p);

  switch (p.PlannerPass) {
  case 0:
    RunMilitaryPass(p);
    break;
  case 1:
  case 2: {
    // The economy and production passes start from the budget and the survey.
    RunBudgetPass(p);
    EconomyState economy;
    RunWorkforceSurvey(p, economy);
    if (p.PlannerPass == 1)
      RunEconomyPass(p, economy);
    else
      RunProductionPass(p, economy);
    break;
  }
  default:
    break;
  }
}

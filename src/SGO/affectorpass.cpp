// The periodic affector pass and the run of one deployer list.
#include "SGO/affectorpass.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "SGO/damageinfo.h"
#include "SGO/mapservices.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr const char* kPassSyncSource = "affectorpass";

// The lines of the pass's check points.
enum PassLine : uint16_t {
  kLinePassMark = 10,
  kLineRebuild = 20,
  kLineRebuildSlot = 21,
  kLineRebuildHas = 22,
  kLineSoldierSlot = 30,
  kLineSoldierRuns = 31,
  kLineBuildingSlot = 40,
  kLineBuildingRuns = 41,
  kLineGlobalRuns = 60,
  kLineApply = 70,
  kLineApplySlot = 71,
  kLineApplyHas = 72,
  kLineApplyKind = 73,
  kLineBlastHit = 80,
  kLineConditional = 100,
  kLineProperty = 101,
  kLineSeen = 102,
  kLineToSoldiers = 110,
  kLineSoldierTarget = 111,
  kLineToBuildings = 120,
  kLineBuildingTarget = 121,
  kLineNoTarget = 130,
};

bool SyncBool(uint16_t line, bool value) {
  return gSyncLog.RecordBool(kPassSyncSource, line, value ? 1 : 0) != 0;
}
// A unit as a stable id: its slot + 1.
void SyncUnit(uint16_t line, const cUnit& unit) {
  gSyncLog.RecordValue(kPassSyncSource, line, unit.slotIndex + 1);
}
void SyncSlot(uint16_t line, const cUnit& unit) {
  gSyncLog.RecordInt(kPassSyncSource, line, static_cast<int32_t>(unit.slotIndex));
}

bool IsAirSoldier(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr &&
         unit.soldier->PersonRow->Air_unit != 0;
}

// Clears the map things around a blast's centre: the fixed point, or the centre soldier's cell,
// or the centre building's position.
void ClearBlastArea(const cInRangeConditionEx& condition) {
  const float reach = static_cast<float>(std::sqrt(static_cast<double>(condition.radiusSquared)));
  const auto r = static_cast<int32_t>(static_cast<double>(reach) / 2.0);
  if (condition.fixedPoint != 0) {
    ClearThingsInArea(condition.pointX, condition.pointY, r);
    return;
  }
  const cUnit* centre = condition.centre.Get();
  if (centre == nullptr)
    return;
  if (centre->soldier != nullptr)
    ClearThingsInArea(centre->cellX, centre->cellY, r);
  if (centre->building != nullptr)
    ClearThingsInArea(centre->building->position[0], centre->building->position[1], r);
}

// Steps 1 and 2 of a deployer's run: whether it is active, marking its influence, and the
// clearing of a blast's area.
bool MarkInfluence(cAffectorDeployer& deployer, std::vector<uint8_t>& seen) {
  if (!SyncBool(kLineConditional, deployer.GetClassName() == "cConditionalDeployer"))
    return true;
  auto& conditional = static_cast<cConditionalDeployer&>(deployer);
  const cUnitAffector* affector = conditional.affector.Get();
  if (!SyncBool(kLineProperty, affector != nullptr && affector->GetClassName() == "cChangeSoldiersProperty"))
    return true;
  const cVlivType* row = static_cast<const cChangeSoldiersProperty*>(affector)->influence;
  const int32_t id = row != nullptr ? row->Id : -1;
  const bool known = id >= 0 && static_cast<size_t>(id) < seen.size();
  bool active = true;
  if (SyncBool(kLineSeen, known && seen[id] != 0))
    active = false;
  if (known)
    seen[id] = 1;
  const cUnitCondition* condition = conditional.condition.Get();
  if (id == kBlastInfluence && condition != nullptr && condition->GetClassName() == "cInRangeConditionEx")
    ClearBlastArea(*static_cast<const cInRangeConditionEx*>(condition));
  return active;
}

void Deploy(cAffectorDeployer& deployer, cUnit* unit) {
  if (deployer.Deploy(gGame.AffectorsPassCount, unit))
    gGame.AffectorsChanged = 1;
}

// Runs a unit list's deployers: soldiers or buildings.
void RunUnitLists(cUnit* head, uint16_t slotLine, uint16_t runsLine) {
  for (cUnit* unit = head; unit != nullptr;) {
    cUnit* next = unit->nextInList;
    SyncSlot(slotLine, *unit);
    if (SyncBool(runsLine, unit->IsAlive() && !unit->deployers.empty()))
      RunDeployers(unit->deployers);
    unit = next;
  }
}

// The blasts that a building carries hurt it, each with its source as attacker, until it dies.
void HurtBuilding(cUnit& building) {
  const std::vector<cRefPtr<cRefCounted>> held(building.affectors.begin(), building.affectors.end());
  for (const cRefPtr<cRefCounted>& entry : held) {
    const auto* affector = dynamic_cast<const cUnitAffector*>(entry.Get());
    if (affector == nullptr || affector->GetClassName() != "cChangeSoldiersProperty")
      continue;
    const auto* change = static_cast<const cChangeSoldiersProperty*>(affector);
    if (change->influence == nullptr || change->influence->Id != kBlastInfluence || change->damage == 0)
      continue;
    gSyncLog.RecordMark(kPassSyncSource, kLineBlastHit);
    cDamageInfo hit;
    hit.damageKind = 0;
    hit.attacker = change->source.Get();
    hit.amount = change->damage;
    building.TakeDamage(&hit);
    if (!building.IsAlive())
      break;
  }
}

bool HasKindOne(const cUnit& unit) {
  for (const cRefPtr<cRefCounted>& entry : unit.affectors) {
    const auto* affector = dynamic_cast<const cUnitAffector*>(entry.Get());
    if (affector != nullptr && affector->GetKind() == 1)
      return true;
  }
  return false;
}

} // namespace

void RunDeployers(std::list<cRefPtr<cRefCounted>>& deployers) {
  std::vector<uint8_t> seen(static_cast<size_t>(std::max(gGame.VlivTypeCount, 0)) + 1, 0);
  // The entries are held while they run: a hit may change the list that holds them.
  const std::vector<cRefPtr<cRefCounted>> entries(deployers.begin(), deployers.end());
  for (const cRefPtr<cRefCounted>& entry : entries) {
    auto* deployer = dynamic_cast<cAffectorDeployer*>(entry.Get());
    if (deployer == nullptr)
      continue;
    const bool active = MarkInfluence(*deployer, seen);
    if (SyncBool(kLineToSoldiers, deployer->Accepts(kDeploySoldiers) && active)) {
      const bool skipAir = deployer->Accepts(kDeploySkipAir);
      for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
        cUnit* next = unit->nextInList;
        SyncUnit(kLineSoldierTarget, *unit);
        if (!(skipAir && IsAirSoldier(*unit)))
          Deploy(*deployer, unit);
        unit = next;
      }
    }
    if (SyncBool(kLineToBuildings, deployer->Accepts(kDeployBuildings) && active)) {
      for (cUnit* unit = gWorld.buildingListHead; unit != nullptr;) {
        cUnit* next = unit->nextInList;
        SyncUnit(kLineBuildingTarget, *unit);
        Deploy(*deployer, unit);
        unit = next;
      }
    }
    if (SyncBool(kLineNoTarget, deployer->Accepts(kDeployNoTarget) && active))
      Deploy(*deployer, nullptr);
    if (deployer->IsFinished()) {
      auto it = std::find_if(deployers.begin(), deployers.end(),
                             [&](const cRefPtr<cRefCounted>& held) { return held.Get() == entry.Get(); });
      if (it != deployers.end())
        deployers.erase(it);
    }
  }
}

void RunAffectorsPass() {
  gSyncLog.RecordMark(kPassSyncSource, kLinePassMark);
  ++gGame.AffectorsPassCount;

  if (SyncBool(kLineRebuild, gGame.AffectorsChanged != 0)) {
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
      cUnit* next = unit->nextInList;
      SyncSlot(kLineRebuildSlot, *unit);
      if (SyncBool(kLineRebuildHas, !unit->affectors.empty())) {
        unit->affectors.clear();
        if (unit->soldier != nullptr)
          unit->soldier->RecalculateProperties();
      }
      unit = next;
    }
    for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      unit->affectors.clear();
    gGame.AffectorsChanged = 0;
  }

  RunUnitLists(gWorld.soldierListHead, kLineSoldierSlot, kLineSoldierRuns);
  RunUnitLists(gWorld.buildingListHead, kLineBuildingSlot, kLineBuildingRuns);
  cShot* head = &gWorld.shots.shots[0];
  for (cShot* shot = head->next; shot != head;) {
    cShot* next = shot->next;
    if (!shot->deployers.empty())
      RunDeployers(shot->deployers);
    shot = next;
  }
  if (SyncBool(kLineGlobalRuns, !gGame.AreaDeployers.empty()))
    RunDeployers(gGame.AreaDeployers);

  if (!SyncBool(kLineApply, gGame.AffectorsChanged != 0))
    return;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
    cUnit* next = unit->nextInList;
    SyncSlot(kLineApplySlot, *unit);
    if (SyncBool(kLineApplyHas, unit->soldier != nullptr && unit->IsAlive() && !unit->affectors.empty()) &&
        SyncBool(kLineApplyKind, HasKindOne(*unit)))
      unit->soldier->RecalculateProperties();
    unit = next;
  }
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr;) {
    cUnit* next = unit->nextInList;
    if (unit->building != nullptr && unit->IsAlive() && !unit->affectors.empty())
      HurtBuilding(*unit);
    unit = next;
  }
}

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
#include <cstdlib>
#include <typeinfo>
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

// The soldier list in list order with each soldier's position, and the soldiers by row, so
// that a deployer whose range decides first meets only the soldiers near its centre. It stands
// while no soldier changes: deploying a persistent affector only appends to the unit's list,
// so the index lives through a pass until a deployer of another kind runs (an affector applied
// at once may hurt, and what a hit does is not the index's to know).
class SoldierIndex {
public:
  struct Entry {
    cUnit* unit;
    int32_t x, y;
    bool air;
  };

  bool Valid() const { return valid_; }
  void Invalidate() { valid_ = false; }

  void Build() {
    entries_.clear();
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      Entry entry{unit, 0, 0, IsAirSoldier(*unit)};
      unit->GetCentre(entry.x, entry.y);
      entries_.push_back(entry);
    }
    // The rows hold when every position lies where the grid steps between two of them are the
    // walked ones and their squares cannot wrap; otherwise every entry is tested.
    rowed_ = true;
    minY_ = entries_.empty() ? 0 : entries_.front().y;
    maxY_ = minY_;
    for (const Entry& e : entries_) {
      rowed_ = rowed_ && Compact(e.x) && Compact(e.y);
      minY_ = std::min(minY_, e.y);
      maxY_ = std::max(maxY_, e.y);
    }
    rowStart_.assign(1, 0);
    rowEntries_.clear();
    if (rowed_ && !entries_.empty()) {
      const size_t rows = static_cast<size_t>(maxY_ - minY_) + 1;
      rowStart_.assign(rows + 1, 0);
      for (const Entry& e : entries_)
        ++rowStart_[static_cast<size_t>(e.y - minY_) + 1];
      for (size_t r = 0; r < rows; ++r)
        rowStart_[r + 1] += rowStart_[r];
      rowEntries_.assign(entries_.size(), 0);
      std::vector<uint32_t> fill(rowStart_.begin(), rowStart_.end() - 1);
      // Entry numbers rise within a row: the list order is kept.
      for (size_t i = 0; i < entries_.size(); ++i)
        rowEntries_[fill[static_cast<size_t>(entries_[i].y - minY_)]++] = static_cast<uint32_t>(i);
    }
    valid_ = true;
  }

  const std::vector<Entry>& Entries() const { return entries_; }

  // The numbers, rising, of the entries that a range condition's test reaches from its centre
  // (cx, cy), without the air soldiers when skipAir: the same d² test as the condition's, given
  // only to the rows and columns where d² can lie within the radius.
  void Reached(const cInRangeCondition& condition, int32_t cx, int32_t cy, bool skipAir,
               std::vector<uint32_t>& out) const {
    out.clear();
    const auto take = [&](uint32_t i) {
      const Entry& e = entries_[i];
      if (!(skipAir && e.air) && condition.Reaches(e.x, e.y, cx, cy))
        out.push_back(i);
    };
    // d² <= r² bounds both diamond steps by r, so the rows by 2r and the columns by r + 1;
    // the margins cover the float form of the steps near the map.
    const double reach = std::ceil(std::sqrt(static_cast<double>(condition.radiusSquared)));
    if (!rowed_ || entries_.empty() || !Compact(cx) || !Compact(cy) || !(reach < 2.0 * kCompactBound)) {
      for (uint32_t i = 0; i < entries_.size(); ++i)
        take(i);
      return;
    }
    const auto r = static_cast<int32_t>(reach);
    const int32_t rowReach = 2 * r + 3, columnReach = r + 3;
    const int32_t top = std::max(cy - rowReach, minY_), bottom = std::min(cy + rowReach, maxY_);
    for (int32_t y = top; y <= bottom; ++y) {
      const size_t row = static_cast<size_t>(y - minY_);
      for (uint32_t k = rowStart_[row]; k < rowStart_[row + 1]; ++k) {
        const uint32_t i = rowEntries_[k];
        if (std::abs(entries_[i].x - cx) <= columnReach)
          take(i);
      }
    }
    std::sort(out.begin(), out.end());
  }

private:
  static constexpr int32_t kCompactBound = 4096;
  static bool Compact(int32_t v) { return v > -kCompactBound && v < kCompactBound; }

  std::vector<Entry> entries_;
  std::vector<uint32_t> rowStart_, rowEntries_;
  int32_t minY_ = 0, maxY_ = -1;
  bool rowed_ = false;
  bool valid_ = false;
};

SoldierIndex gSoldierIndex;
// Set while a pass runs: the index is then kept from one deployer list to the next.
bool gInPass = false;

void Deploy(cAffectorDeployer& deployer, cUnit* unit) {
  if (deployer.Deploy(gGame.AffectorsPassCount, unit))
    gGame.AffectorsChanged = 1;
}

// The range condition of a deployer whose deploying is its condition's test and an append to
// the unit's affector list, nothing else; null for any other deployer.
cInRangeCondition* AppendingRange(cAffectorDeployer& deployer) {
  if (typeid(deployer) != typeid(cConditionalDeployer))
    return nullptr;
  auto& conditional = static_cast<cConditionalDeployer&>(deployer);
  if (conditional.persistent == 0 || !conditional.affector || !conditional.condition)
    return nullptr;
  cUnitCondition& condition = *conditional.condition;
  if (typeid(condition) != typeid(cInRangeCondition) && typeid(condition) != typeid(cInRangeConditionEx))
    return nullptr;
  return static_cast<cInRangeCondition*>(&condition);
}

// Deploys to every soldier of the list, in list order (skipping the air soldiers when asked).
void DeployToSoldiers(cAffectorDeployer& deployer, bool skipAir) {
  cInRangeCondition* range = AppendingRange(deployer);
  if (range == nullptr) {
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
      cUnit* next = unit->nextInList;
      SyncUnit(kLineSoldierTarget, *unit);
      if (!(skipAir && IsAirSoldier(*unit)))
        Deploy(deployer, unit);
      unit = next;
    }
    // An affector applied at once may have changed any soldier.
    gSoldierIndex.Invalidate();
    return;
  }
  // Only the soldiers that the range reaches are given to the deployer: for every other one its
  // test would fail at the range. A test of a soldier other than a live centre sets the radius
  // from the centre's sight; that is done once, before the radius is read.
  if (!gSoldierIndex.Valid())
    gSoldierIndex.Build();
  const std::vector<SoldierIndex::Entry>& entries = gSoldierIndex.Entries();
  std::vector<uint32_t> reached;
  const cUnit* centreUnit = range->fixedPoint != 0 ? nullptr : range->centre.Get();
  bool othersTested = range->fixedPoint != 0;
  if (centreUnit != nullptr) {
    // Whether any soldier given to the test is not the centre.
    for (const SoldierIndex::Entry& e : entries)
      if (!(skipAir && e.air) && e.unit != centreUnit) {
        othersTested = true;
        break;
      }
  }
  int32_t cx = 0, cy = 0;
  if (othersTested && range->RangeCentre(cx, cy))
    gSoldierIndex.Reached(*range, cx, cy, skipAir, reached);
  if (!SyncPointLog::Recording()) {
    for (uint32_t i : reached)
      Deploy(deployer, entries[i].unit);
    return;
  }
  size_t next = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SyncUnit(kLineSoldierTarget, *entries[i].unit);
    if (next < reached.size() && reached[next] == i) {
      Deploy(deployer, entries[i].unit);
      ++next;
    }
  }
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
  // Outside a pass the soldiers may have changed since the last run.
  if (!gInPass)
    gSoldierIndex.Invalidate();
  std::vector<uint8_t> seen(static_cast<size_t>(std::max(gGame.VlivTypeCount, 0)) + 1, 0);
  // The entries are held while they run: a hit may change the list that holds them.
  const std::vector<cRefPtr<cRefCounted>> entries(deployers.begin(), deployers.end());
  for (const cRefPtr<cRefCounted>& entry : entries) {
    auto* deployer = dynamic_cast<cAffectorDeployer*>(entry.Get());
    if (deployer == nullptr)
      continue;
    const bool active = MarkInfluence(*deployer, seen);
    if (SyncBool(kLineToSoldiers, deployer->Accepts(kDeploySoldiers) && active))
      DeployToSoldiers(*deployer, deployer->Accepts(kDeploySkipAir));
    const bool appending = AppendingRange(*deployer) != nullptr;
    if (SyncBool(kLineToBuildings, deployer->Accepts(kDeployBuildings) && active)) {
      for (cUnit* unit = gWorld.buildingListHead; unit != nullptr;) {
        cUnit* next = unit->nextInList;
        SyncUnit(kLineBuildingTarget, *unit);
        Deploy(*deployer, unit);
        unit = next;
      }
      if (!appending)
        gSoldierIndex.Invalidate();
    }
    if (SyncBool(kLineNoTarget, deployer->Accepts(kDeployNoTarget) && active)) {
      Deploy(*deployer, nullptr);
      if (!appending)
        gSoldierIndex.Invalidate();
    }
    if (deployer->IsFinished()) {
      auto it = std::find_if(deployers.begin(), deployers.end(),
                             [&](const cRefPtr<cRefCounted>& held) { return held.Get() == entry.Get(); });
      if (it != deployers.end())
        deployers.erase(it);
    }
  }
}

void RunAffectorsPass() {
  // The soldiers have moved since the last pass; the index is built again when first needed.
  gSoldierIndex.Invalidate();
  struct PassScope {
    PassScope() { gInPass = true; }
    ~PassScope() {
      gInPass = false;
      gSoldierIndex.Invalidate();
    }
  } scope;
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

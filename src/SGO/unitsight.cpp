// The sight of units on the console player's fog, whether one unit sees another (one pair, or
// many pairs through the batch), and the small
// questions about a unit that the order, attack and computer-player code ask: owner, radius,
// attack and target classes, footprint size, the free-cell walk of the one-soldier panel and
// the aborting of both queues.
#include "Kelmarod/daylight.h"
#include "Kelmarod/doors.h"
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/sightbatch.h"
#include "SGO/units.h"
#include "ai/targetchoice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSightProbeSlotA = 1000;
constexpr uint32_t kSightProbeSlotB = 1001;
// A building type whose buildings never open the fog.
constexpr int32_t kBlindBuildingType = 89;
// The sight of a machine lying downed on land.
constexpr int32_t kDownedMachineSight = 4;
constexpr int kDohled = 4;

bool SightIsProbe(const cUnit& unit) { return unit.slotIndex == kSightProbeSlotA || unit.slotIndex == kSightProbeSlotB; }

const cPersonType* SightPersonRowOf(const cUnit& unit) {
  return unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
}

bool IsLivingCreature(const cPersonType* row) {
  return row != nullptr && (row->Typ_human != 0 || row->Typ_anima != 0);
}

bool IsNightSighted(const cPersonType* row) {
  return row != nullptr && row->Race != nullptr && (row->Race->RaceFlags & 1) != 0;
}

bool SightFlies(const cPersonType* row) { return row != nullptr && row->Air_unit != 0; }

// A night-sighted living creature looking at another living creature sees with its whole sight.
bool SeesInTheDark(const cPersonType* viewer, const cPersonType* subject) {
  return IsNightSighted(viewer) && IsLivingCreature(viewer) && IsLivingCreature(subject);
}

int32_t CurrentSight(const cSoldier& soldier) { return soldier.CurrentProps.properties[kDohled]; }

const cBuildingType* BuildingRowOf(const cUnit& unit) {
  return unit.building != nullptr ? unit.building->buildingType : nullptr;
}

cTown* TownOf(const cUnit& unit) { return unit.building != nullptr ? unit.building->info[0].town : nullptr; }

bool IsConsolePlayer(const cPlayer* player) {
  return player != nullptr && player == gGame.ConsolePlayer;
}

bool TownIsConsole(const cUnit& unit) {
  const cTown* town = TownOf(unit);
  return town != nullptr && IsConsolePlayer(town->OwnerPlayer);
}

// Whether the console player shares the vision of the player.
bool ConsoleShares(const cPlayer* owner) {
  const cPlayer* console = gGame.ConsolePlayer;
  if (console == nullptr || owner == nullptr)
    return false;
  const int32_t a = console->ID, b = owner->ID;
  if (a < 0 || a >= cGame::kPlayerSlots || b < 0 || b >= cGame::kPlayerSlots)
    return false;
  return gGame.SharedVision[a][b];
}

bool GridSeen(const std::unique_ptr<uint16_t[]>& grid, int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return grid && map.IsInsideMap(x, y) && grid[cMapa::GridIndex(x, y)] != 0;
}

} // namespace

bool ConsoleSharesVisionOf(const cPlayer* owner) { return ConsoleShares(owner); }

void cUnit::GetCentre(int32_t& x, int32_t& y) const {
  if (building != nullptr) {
    x = building->position[0];
    y = building->position[1];
    return;
  }
  x = cellX;
  y = cellY;
}

void cUnit::UpdateSight(bool reveal, int32_t oldX, int32_t oldY, int32_t newX, int32_t newY) {
  if (reveal && SightIsProbe(*this))
    return;
  int32_t cx, cy;
  GetCentre(cx, cy);
  for (int32_t* coordinate : {&oldX, &newX})
    if (*coordinate == -1)
      *coordinate = cx;
  for (int32_t* coordinate : {&oldY, &newY})
    if (*coordinate == -1)
      *coordinate = cy;
  cMapa& map = gWorld.mapa;
  const int32_t oldSight = static_cast<int32_t>(sightRadius);
  const int32_t oldSense = static_cast<int32_t>(sightRadius2);

  if (!reveal) {
    map.UncoverArea(oldX, oldY, oldSight, newX, newY, 0, 0, oldSense, 0, soldier != nullptr ? 1 : 0);
    sightRadius = sightRadius2 = 0;
    return;
  }

  if (soldier != nullptr) {
    const cPersonType* row = soldier->PersonRow;
    int32_t r = CurrentSight(*soldier);
    if (downed != 0 && row != nullptr && row->Typ_machi != 0 && row->Sea_unit == 0)
      r = kDownedMachineSight;
    const int32_t s = std::max(gGame.ScaleByDaylight(r, this), 1);
    const int32_t sense = IsNightSighted(row) && IsLivingCreature(row) ? CurrentSight(*soldier) : s;
    map.UncoverArea(oldX, oldY, oldSight, newX, newY, s, s + 2, oldSense, sense, 1);
    sightRadius = static_cast<uint32_t>(s);
    sightRadius2 = static_cast<uint32_t>(sense);
    return;
  }

  const cBuildingType* type = BuildingRowOf(*this);
  if (building != nullptr && (type == nullptr || type->Id != kBlindBuildingType)) {
    map.UncoverArea(oldX, oldY, oldSight, newX, newY, scaledSight, scaledSight + 2, oldSense, 0, 0);
    sightRadius2 = 0;
    sightRadius = scaledSight;
  }
}

bool cUnit::RelationToConsole() const {
  if (SightIsProbe(*this) || visCircleMode == 1)
    return false;
  const cPersonType* row = SightPersonRowOf(*this);
  // A unit carried or taken off the map sees nothing unless it flies.
  const bool placed = lifted == 0 || SightFlies(row);
  if (visCircleMode == 2)
    return placed;
  if (!IsAlive())
    return false;
  const cTown* town = TownOf(*this);
  const cBuildingType* type = BuildingRowOf(*this);
  if (town != nullptr && (type == nullptr || type->Id != kBlindBuildingType))
    return ConsoleShares(town->OwnerPlayer);
  if (soldier != nullptr)
    return ConsoleShares(soldier->OwnerPlayer) && placed;
  return false;
}

bool cUnit::CanSee(const cUnit& viewer) const {
  const cMapa& map = gWorld.mapa;
  if (soldier != nullptr && viewer.soldier != nullptr) {
    const bool dark = SeesInTheDark(viewer.soldier->PersonRow, soldier->PersonRow);
    if (IsConsolePlayer(viewer.soldier->OwnerPlayer)) {
      if (dark)
        return GridSeen(map.SenseGrid, cellX, cellY);
      return visibleFootprintCells != 0 || GridSeen(map.SightGrid, cellX, cellY);
    }
    int32_t cx, cy;
    GetCentre(cx, cy);
    int32_t a = 0, b = 0;
    GridDelta(cx, cy, viewer.cellX, viewer.cellY, a, b);
    const int32_t squared = a * a + b * b;
    const int32_t sight = CurrentSight(*viewer.soldier);
    // The daylight rule takes the subject, as the computer player has always measured it.
    const int32_t limit = dark ? 2 * sight : 2 * gGame.ScaleByDaylight(sight, this);
    return SightReaches(squared, limit);
  }
  if (building != nullptr && viewer.soldier != nullptr) {
    if (TownIsConsole(*this))
      return true;
    return IsConsolePlayer(viewer.soldier->OwnerPlayer) ? seen != 0 : true;
  }
  if (soldier != nullptr && viewer.building != nullptr)
    return IsConsolePlayer(soldier->OwnerPlayer) || visibleFootprintCells > 0;
  if (building != nullptr && viewer.building != nullptr)
    return TownIsConsole(*this) || seen != 0;
  return false;
}

bool SightReachesFar(int32_t squared, int32_t limit) {
  return std::sqrt(static_cast<float>(squared)) <= static_cast<float>(limit);
}

uint32_t UnitSightBatch::Add(const cUnit& unit, int32_t group) {
  const cMapa& map = gWorld.mapa;
  Entry e{};
  unit.GetCentre(e.centreX, e.centreY);
  e.cellX = unit.cellX;
  e.cellY = unit.cellY;
  if (unit.soldier != nullptr) {
    const cPersonType* row = unit.soldier->PersonRow;
    e.kind = kSoldier;
    e.sight = CurrentSight(*unit.soldier);
    e.percent = DaylightPercentFor(gGame.Timers, row);
    e.consoleOwned = IsConsolePlayer(unit.soldier->OwnerPlayer);
    e.nightLiving = IsNightSighted(row) && IsLivingCreature(row);
    e.living = IsLivingCreature(row);
    e.senseSeen = GridSeen(map.SenseGrid, unit.cellX, unit.cellY);
    e.sightSeen = unit.visibleFootprintCells != 0 || GridSeen(map.SightGrid, unit.cellX, unit.cellY);
    e.shownToBuildings = e.consoleOwned || unit.visibleFootprintCells > 0;
  } else if (unit.building != nullptr) {
    e.kind = kBuilding;
    e.knownBuilding = TownIsConsole(unit) || unit.seen != 0;
  }
  entries_.push_back(e);
  groups_.push_back(static_cast<int8_t>(group >= 0 && group < kGroups ? group : -1));
  indexed_ = false;
  return static_cast<uint32_t>(entries_.size() - 1);
}

void UnitSightBatch::Index() {
  indexed_ = true;
  filed_ = false;
  filedViewers_.clear();
  const auto files = [](const Entry& e) { return e.kind == kSoldier && !e.consoleOwned && InArea(e.cellX, e.cellY); };
  // A soldier's limit is at most twice its sight: the daylight gives at most 100 %.
  int64_t limit = 0;
  int32_t maxX = -1, maxY = -1;
  for (const Entry& e : entries_)
    if (files(e)) {
      limit = std::max(limit, 2 * static_cast<int64_t>(e.sight));
      maxX = std::max(maxX, e.cellX);
      maxY = std::max(maxY, e.cellY);
    }
  // Beyond 512 the blocks would hardly sort anything out; below it the distance test is the
  // integer one, so nothing farther than the limit sees.
  constexpr int64_t kMostFiledLimit = 512;
  filed_ = maxX >= 0 && limit <= kMostFiledLimit;
  // Each group's viewers in index order: a counting pass, then the lists. What a building or a
  // soldier of the console player sees does not depend on where it stands (only on its kind,
  // and a soldier's night sight), so a group lists the first of each of those three kinds and
  // every soldier that measures by distance.
  std::vector<uint8_t> listedHere(entries_.size());
  const auto byGroup = [&](uint32_t* start, std::vector<uint32_t>& list, bool filedLeftOut) {
    std::fill(start, start + kGroups + 1, 0u);
    bool kindListed[kGroups][3] = {};
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      const int32_t group = groups_[i];
      listedHere[i] = 0;
      if (e.kind == kNeither || group < 0 || (filedLeftOut && files(e)))
        continue;
      if (e.kind == kBuilding || e.consoleOwned) {
        const int32_t kind = e.kind == kBuilding ? 0 : 1 + (e.nightLiving != 0 ? 1 : 0);
        if (kindListed[group][kind])
          continue;
        kindListed[group][kind] = true;
      }
      listedHere[i] = 1;
    }
    const auto listed = [&](uint32_t i) { return listedHere[i] != 0; };
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (listed(i))
        ++start[groups_[i] + 1];
    for (int32_t g = 0; g < kGroups; ++g)
      start[g + 1] += start[g];
    list.resize(start[kGroups]);
    uint32_t next[kGroups];
    std::copy(start, start + kGroups, next);
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (listed(i))
        list[next[groups_[i]]++] = i;
  };
  byGroup(allStart_, all_, false);
  byGroup(othersStart_, others_, filed_);
  if (!filed_)
    return;
  reach_ = static_cast<int32_t>(limit) + 2;
  blocksX_ = maxX / kBlock + 1;
  blocksY_ = maxY / kBlock + 1;
  // The filed soldiers by block, within a block by group, within a group in index order: the
  // group lists above hold every soldier of a group that measures by distance, in index order,
  // and a soldier of no group sees nothing for any group, so it is not filed.
  const auto block = [&](const Entry& e) { return (e.cellY / kBlock) * blocksX_ + e.cellX / kBlock; };
  const size_t blocks = static_cast<size_t>(blocksX_) * blocksY_;
  blockStart_.assign(blocks + 1, 0);
  blockGroups_.assign(blocks, 0);
  for (uint32_t k = 0; k < allStart_[kGroups]; ++k)
    if (const Entry& e = entries_[all_[k]]; files(e))
      ++blockStart_[static_cast<size_t>(block(e)) + 1];
  for (size_t k = 1; k < blockStart_.size(); ++k)
    blockStart_[k] += blockStart_[k - 1];
  filedViewers_.resize(blockStart_.back());
  filedGroups_.resize(blockStart_.back());
  filedRunEnd_.resize(blockStart_.back());
  fillNext_.assign(blockStart_.begin(), blockStart_.end() - 1);
  for (int32_t group = 0; group < kGroups; ++group)
    for (uint32_t k = allStart_[group]; k < allStart_[group + 1]; ++k)
      if (const Entry& e = entries_[all_[k]]; files(e)) {
        const size_t b = static_cast<size_t>(block(e));
        const uint32_t at = fillNext_[b]++;
        filedViewers_[at] = all_[k];
        filedGroups_[at] = static_cast<uint8_t>(group);
        blockGroups_[b] = static_cast<uint16_t>(blockGroups_[b] | (1u << group));
      }
  // Each filed soldier's end of the run of its group in its block.
  for (size_t b = 0; b < blocks; ++b)
    for (uint32_t k = blockStart_[b + 1]; k-- > blockStart_[b];)
      filedRunEnd_[k] = k + 1 < blockStart_[b + 1] && filedGroups_[k + 1] == filedGroups_[k] ? filedRunEnd_[k + 1] : k + 1;
}

cPlayer* cUnit::GetOwner() const {
  if (soldier != nullptr)
    return soldier->OwnerPlayer;
  const cTown* town = TownOf(*this);
  return town != nullptr ? town->OwnerPlayer : nullptr;
}

float cUnit::GetRadius() const {
  if (building != nullptr || soldier == nullptr)
    return 30.0f;
  const cPersonType* row = soldier->PersonRow;
  if (row == nullptr)
    return 30.0f;
  const sObjectDefinition* walk = row->AnimGroups[kAnimWalk].defs[0];
  const float half = walk != nullptr ? static_cast<float>(walk->Height) / 2.0f : 0.0f;
  if (row->Id == 2 && walk != nullptr)
    return half + flight.height;
  if (row->Air_unit != 0)
    return flight.height + 35.0f;
  return walk != nullptr ? half : 30.0f;
}

uint32_t cUnit::GetAttackClasses() const {
  if (soldier != nullptr) {
    const cPersonType* row = soldier->PersonRow;
    if (row == nullptr)
      return 0;
    uint32_t mask = static_cast<uint32_t>(row->AttackLayers);
    if ((row->Type & 4) != 0)
      mask |= 7;
    return mask;
  }
  if (building != nullptr && IsArmed(*this, true)) {
    const cBuildingType* type = BuildingRowOf(*this);
    return type != nullptr && type->Attack_Air != 0 ? 7 : 5;
  }
  return 0;
}

int32_t cUnit::GetTargetClass() const {
  if (soldier != nullptr)
    return soldier->PersonRow != nullptr ? soldier->PersonRow->LayerBit : 0;
  if (building != nullptr) {
    const cBuildingType* type = BuildingRowOf(*this);
    return type != nullptr && type->Na_Vode != 0 ? 5 : 1;
  }
  return 0;
}

int8_t cUnit::GetFootprintSize() const {
  if (animation == nullptr)
    return 0;
  return std::max(animation->Size_LT, animation->Size_RT);
}

void cUnit::AbortQueues(uint32_t mask) {
  if ((mask & 1) != 0) {
    commands.AbortAll();
    commands.SetInterrupt(true);
  }
  if ((mask & 2) != 0) {
    orders.AbortAll();
    orders.SetInterrupt(true);
  }
}

int32_t WalkGridColumn(int32_t x, int32_t y, int32_t& row, const cUnit& unit, int32_t n, MapCoord& out) {
  if (n < 1)
    return 0;
  const cPersonType* person = SightPersonRowOf(unit);
  const int32_t personType = person != nullptr ? person->Id : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (FindFreeCellNear(x, y, row, personType, out))
      return i;
    MapCoord next;
    gWorld.mapa.StepDirection(next, x, y, kDirS, 1);
    x = next.x;
    y = next.y;
    row += 2;
  }
  return n;
}

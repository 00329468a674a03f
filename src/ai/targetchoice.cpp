// The computer player's target choice: the friend and enemy lists of a pass, the distances and
// scores of the enemies, and the predicates it shares with the orders and commands.
#include "ai/targetchoice.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "ai/aicoefficients.h"
#include "ai/taccmd.h"
#include "ai/unitprefetch.h"
#include "platform/runtimerandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xmmintrin.h>

MicroPassContext gMicroPassContext;
MicroUnitList MicroFriendList;
MicroUnitList MicroEnemyList;

// Entries: 0 nearness; pairs (a, m) 1-2 the current target, 3-4 next to the melee scanner, 5-6
// the unit being fought, 7-8 the last attacker, 9-10 beyond twice the sight, 11-12 an unarmed
// building, 13-14 within weapon range, 15-16 beyond it, 17-18 nearer than the minimum range,
// 19-20 the target an attack gave up on; 21 the bonus per attacked friend, 22 its multiplier;
// 23-24 farther than 50, 25-26 a worker near by, 27-28 importance 1, 29-30 a mine with room or a
// building of bits 0x214, 31-32 an exhausted mine, 33-34 a repairing worker near by, 35-36
// person type 35, 37-38 not fully visible; 39 unused.
const float AiTargetWeights[2][40] = {
    {800, 30,  1.0f, 300, 1.0f,  400, 2.0f, 350,   2.0f,  0,    0.000001f, 0, 0.001f, 0,
     1.0f, 0,  0.1f, 0,   0.01f, 0,   0.0001f, 40, 1.0f,  0,    0.0001f,   0, 0.8f,   100,
     1.5f, 0,  0.01f, 0,  0.0000001f, 0, 1.0f, 150, 1.4f, 100, 1.2f,      0},
    {800, 30,  1.0f, 300, 1.0f,  400, 2.0f, 350,   2.0f,  0,    0.000001f, 0, 0.5f,   0,
     1.0f, 0,  0.1f, 0,   0.01f, 0,   0.0001f, 40, 1.0f,  0,    0.0001f,   0, 0.8f,   100,
     1.5f, 0,  0.8f, 0,   0.0000001f, 450, 5.0f, 200, 1.8f, 150, 1.5f,    0.9f},
};

const float AttackAffinityTable[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f},
    {0, 0, 1.0f, 1.0f, 0, 0, 1.0f, 1.0f},
    {0, 1.0f, 2.0f, 1.8f, 0, 1.0f, 1.8f, 1.5f},
    {0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f},
    {0, 1.0f, 0, 0, 2.0f, 1.8f, 0, 0},
    {0, 0, 2.0f, 1.5f, 1.8f, 1.6f, 1.8f, 1.5f},
    {0, 1.0f, 2.0f, 1.6f, 1.7f, 1.5f, 1.9f, 1.5f},
};

namespace targetchoice {

constexpr uint32_t kArmedBuildingFlag = 0x800;
// The current attack, then the attacks against humans, animals, machines and the undead.
constexpr int kAttackProperties[5] = {0, 16, 17, 18, 19};
constexpr uint8_t kAttackSoldierOrder = 17, kAttackBuildingOrder = 23, kCastOrder = 24;
// Bit 25 of an attack-building order's first argument: the worker repairs.
constexpr uint32_t kRepairFlag = 0x200u << 16;
// Building types 89 are never candidates; 161 is the unarmed type a computer player goes for.
constexpr int32_t kIgnoredBuildingType = 89;
constexpr int32_t kPreferredBuildingType = 161;
// Tag bits of building types that weigh like a mine with room.
constexpr uint32_t kMineLikeTags = 0x214;
constexpr int32_t kAlarmed = 2;
// The distance fraction of the coefficients: 0 up to sqrt(3), 1.0 beyond 20 sqrt(2).
constexpr float kNearDistance = 1.7320508f;
constexpr float kFarDistance = 28.284271f;

bool IsSoldierOfFlyingType(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Air_unit != 0;
}
bool IsSeaSoldier(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Sea_unit != 0;
}
// A soldier whose type flags, copied from its person type when it was made, are exactly 1.
bool IsPlainWorker(const cUnit& unit) { return unit.soldier != nullptr && unit.soldier->UnitKind == 1; }

// A building's position, else the unit's cell.
MapCoord PositionOf(const cUnit& unit) {
  MapCoord at;
  unit.GetCentre(at.x, at.y);
  return at;
}

int32_t DistanceSq(MapCoord a, MapCoord b) { return SquaredGridDistance(a.x, a.y, b.x, b.y); }

bool CurrentOrder(const cUnit& unit, UnitMicroOp& out) { return unit.orders.GetCurrent(out); }

bool IsRepairing(const cUnit& unit) {
  UnitMicroOp order;
  return CurrentOrder(unit, order) && order.code == kAttackBuildingOrder && (order.argA & kRepairFlag) != 0;
}

const UnitIdSet* TargetSet(const cUnit& unit, int index) {
  return static_cast<const UnitIdSet*>(unit.behaviour.references[index].Get());
}
[[gnu::noinline]] bool SetHolds(const UnitIdSet& set, const cUnit& unit) { return set.slots.count(unit.slotIndex) != 0; }
// Inline: most passes have no set, and every candidate and enemy asks.
[[gnu::always_inline]] inline bool Holds(const UnitIdSet* set, const cUnit& unit) {
  return set != nullptr && SetHolds(*set, unit);
}

// The row of the attack coefficients that a combat class reads as attacker, and the column as
// defender: classes run to 7, the table's attacker rows to 4 and its defender columns to 6.
int32_t AttackerRow(int32_t combatClass) { return std::clamp(combatClass, 0, kAttackerTypes - 1); }
int32_t DefenderColumn(int32_t combatClass) {
  return std::clamp(combatClass, 0, sAttackCoefficients::kDefenderTypes - 1);
}
bool RowIgnoresDefence(int32_t combatClass) { return gGame.AttackCoefficients[AttackerRow(combatClass)].IgnoresDefence != 0; }

int32_t SoldierValue(const cUnit& unit, int property) { return unit.soldier->CurrentProps.properties[property]; }

// Whether the scanner may hit the listed candidate: within weapon range of a soldier, within the
// range of a building's position.
int32_t RangeClass(const cUnit& scanner, const cUnit& candidate) {
  return scanner.soldier->PersonRow->IsInRange(scanner.cellX, scanner.cellY, candidate.cellX, candidate.cellY);
}

void Weigh(float& score, const float* weights, int add, int multiply) { score = score * weights[multiply] + weights[add]; }

void List(cUnit& candidate) {
  if (candidate.ListedAsEnemy != 0 || !MicroEnemyList.Append(&candidate))
    return;
  candidate.ListedAsEnemy = 1;
  candidate.ThreatBonus = 0;
}

// Whether any of the eight neighbour cells of the unit holds a unit not hostile to the scanner.
bool HasNonHostileNeighbour(const cUnit& unit, const cUnit& scanner) {
  const cMapa& map = gWorld.mapa;
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord cell;
    uint8_t outside = 0;
    map.Step(cell, unit.cellX, unit.cellY, dir, 1, &outside);
    if (outside != 0 || !map.IsInsideMap(cell.x, cell.y))
      continue;
    const int32_t slot = std::abs(static_cast<int32_t>(map.Cell(cell.x, cell.y).contents.occupant));
    if (slot == 0 || slot >= kUnitTableSlots)
      continue;
    const cUnit& there = gWorld.objekty.units[slot];
    if (there.IsAlive() && gGame.GetRelationUnits(&there, &scanner) != 0)
      return true;
  }
  return false;
}

// The least distance from water over the candidate's cells (a building's position and corners);
// -1 without the grid.
int32_t WaterDistanceOf(const cUnit& unit) {
  const cMapa& map = gWorld.mapa;
  if (!map.OpenWaterDistanceGrid)
    return -1;
  MapCoord cells[4] = {PositionOf(unit)};
  int n = 1;
  if (unit.building != nullptr) {
    const cHouse& house = *unit.building;
    cells[n++] = {house.cornerWest[0], house.cornerWest[1]};
    cells[n++] = {house.cornerEast[0], house.cornerEast[1]};
    cells[n++] = {house.cornerNorth[0], house.cornerNorth[1]};
  }
  int32_t least = -1;
  for (int i = 0; i < n; ++i) {
    if (!map.IsInsideMap(cells[i].x, cells[i].y))
      continue;
    const int32_t v = map.OpenWaterDistanceGrid[static_cast<size_t>(cells[i].y) * map.W + cells[i].x];
    if (least < 0 || v < least)
      least = v;
  }
  return least;
}

void UnmarkNeighbours() {
  MicroPassContext& context = gMicroPassContext;
  for (int32_t i = 0; i < context.markedCount && i < 8; ++i)
    if (context.markedNeighbours[i] != nullptr)
      context.markedNeighbours[i]->AdjacentScanner = nullptr;
  context.markedCount = 0;
}

void UnmarkPass() {
  UnmarkNeighbours();
  for (int32_t i = std::max(MicroEnemyList.unmarked, 0); i < MicroEnemyList.count; ++i)
    MicroEnemyList.units[i]->ListedAsEnemy = 0;
  MicroEnemyList.unmarked = MicroEnemyList.count;
}

} // namespace targetchoice

using namespace targetchoice;

namespace targetchoice {

// IsArmed of a soldier, inline for the scoring of every listed enemy.
[[gnu::always_inline]] inline bool IsArmedSoldier(const cSoldier& soldier) {
  for (int property : kAttackProperties)
    if (soldier.CurrentProps.properties[property] != 0)
      return true;
  return false;
}

// cUnit::GetTargetClass, a soldier's inline: the scoring asks it of every listed enemy.
[[gnu::always_inline]] inline int32_t TargetClassOf(const cUnit& unit) {
  if (unit.soldier != nullptr)
    return unit.soldier->PersonRow != nullptr ? unit.soldier->PersonRow->LayerBit : 0;
  return unit.GetTargetClass();
}

} // namespace targetchoice

bool IsArmed(const cUnit& unit, bool ignoreConstruction) {
  if (unit.soldier != nullptr)
    return IsArmedSoldier(*unit.soldier);
  if (unit.building != nullptr) {
    const cBuildingType* type = unit.building->buildingType;
    if (type == nullptr || (type->tag & kArmedBuildingFlag) == 0)
      return false;
    return ignoreConstruction || unit.building->info[0].buildCounter == type->Doba;
  }
  return false;
}

bool IsArmedBuildingType(int32_t buildingType) {
  if (buildingType < 0 || buildingType > gGame.BuildingTypeCount || !gGame.BuildingTypes)
    return false;
  const cBuildingType* type = gGame.BuildingTypes[buildingType].Get();
  return type != nullptr && (type->tag & kArmedBuildingFlag) != 0;
}

bool IsWorkerKind(const cUnit& unit) {
  if (unit.soldier == nullptr || unit.soldier->PersonRow == nullptr)
    return false;
  const int32_t id = unit.soldier->PersonRow->Id;
  return id == 1 || id == 2 || id == 6 || id == 12;
}

bool IsOrderAttack(const cUnit& unit) {
  UnitMicroOp order;
  return CurrentOrder(unit, order) && (order.code == kAttackSoldierOrder || order.code == kAttackBuildingOrder);
}

uint16_t GetOrderSpell(const cUnit& unit) {
  UnitMicroOp order;
  if (!CurrentOrder(unit, order) || order.code != kCastOrder)
    return 0;
  return static_cast<uint16_t>(order.argB >> 16);
}

void RevertBehaviourMode(cUnit& unit) {
  const int32_t next = unit.behaviour.row.NextMode;
  if (next != -1)
    unit.behaviour.SetMode(static_cast<uint32_t>(next));
}

int32_t CombatClassOf(const cUnit& unit) {
  if (unit.soldier != nullptr)
    return unit.soldier->PersonRow != nullptr ? unit.soldier->PersonRow->MoveClass : 0;
  return unit.building != nullptr ? 3 : 0;
}

void BeginMicroPass(const cUnit& scanner, bool alerted) {
  // A pass that ended before its target choice left its marks: a unit still marked as listed
  // would never be listed again.
  UnmarkPass();
  MicroPassContext& context = gMicroPassContext;
  context = MicroPassContext();
  const cPlayer* owner = scanner.GetOwner();
  context.playerIndex = owner != nullptr ? owner->ID : 0;
  context.player = gGame.PlayerAt(context.playerIndex);
  if (context.player != nullptr && context.player->ID >= 0 && context.player->ID < cGame::kPlayerSlots)
    context.relations = gGame.Relations[context.player->ID];
  context.seekAll = scanner.behaviour.row.SeekAll;
  context.position = PositionOf(scanner);
  context.alerted = alerted;
  if (scanner.soldier != nullptr) {
    const cPersonType* type = scanner.soldier->PersonRow;
    context.ranged = type != nullptr && type->base.properties[sProperties::kMaxRange] > 0 && (type->TypyUtoku & 2) != 0;
    context.sight = SoldierValue(scanner, sProperties::kSight);
    context.range = SoldierValue(scanner, sProperties::kMaxRange);
  } else if (scanner.building != nullptr && scanner.building->buildingType != nullptr) {
    context.ranged = true;
    context.sight = scanner.building->buildingType->Dohled;
    context.range = scanner.building->buildingType->Dostrel;
  }
  MicroFriendList.Clear();
  MicroEnemyList.Clear();
}

namespace targetchoice {

// The least squared distances of a building's reference cells (its position, its three corners
// and, from the scanner only, its own cell) from the scanner's place and its destination.
[[gnu::noinline]] void NearestBuildingCells(MapCoord from, MapCoord destination, const cUnit& candidate,
                                            int32_t& nearest, int32_t& nearestToDestination) {
  const cHouse& house = *candidate.building;
  const MapCoord cells[4] = {{house.position[0], house.position[1]},
                             {house.cornerWest[0], house.cornerWest[1]},
                             {house.cornerEast[0], house.cornerEast[1]},
                             {house.cornerNorth[0], house.cornerNorth[1]}};
  nearest = DistanceSq(from, cells[0]);
  nearestToDestination = DistanceSq(destination, cells[0]);
  for (int i = 1; i < 4; ++i) {
    nearest = std::min(nearest, DistanceSq(from, cells[i]));
    nearestToDestination = std::min(nearestToDestination, DistanceSq(destination, cells[i]));
  }
  nearest = std::min(nearest, DistanceSq(from, CellOf(candidate)));
}

// FillTargetDistanceRecord from the scanner's place and destination; inline, since every
// candidate a scan accepts is measured, a soldier in a few instructions. The result is the
// squared distance whose root the record holds.
[[gnu::always_inline]] inline int32_t FillDistances(MapCoord from, MapCoord destination, uint32_t scannerSlot,
                                                 const cUnit& candidate, TargetDistanceRecord& record) {
  int32_t nearest = 0, nearestToDestination = 0;
  if (candidate.building != nullptr) {
    NearestBuildingCells(from, destination, candidate, nearest, nearestToDestination);
  } else {
    nearest = DistanceSq(from, CellOf(candidate));
    nearestToDestination = DistanceSq(destination, CellOf(candidate));
  }
  // Both roots in one instruction: each lane is the correctly rounded root std::sqrt gives, in
  // the same rounding mode (the squares are never negative).
  const __m128 roots =
      _mm_sqrt_ps(_mm_setr_ps(static_cast<float>(nearest), static_cast<float>(nearestToDestination), 0.0f, 0.0f));
  record.distance = _mm_cvtss_f32(roots);
  record.destinationDistance = _mm_cvtss_f32(_mm_shuffle_ps(roots, roots, 1));
  record.filledBy = static_cast<float>(scannerSlot);
  return nearest;
}

// 2 * sight > distance, the distance being the float root of the squared distance: for a square
// below 2^24 (a float holds it exactly) and twice the sight below 2048 (a float whose square is an
// integer) the root lies below twice the sight exactly when the square lies below its square, in
// every rounding mode, and the test need not wait for the root.
[[gnu::always_inline]] inline bool TwiceSightBeyond(int32_t sight, int32_t squared, float distance) {
  if (sight >= 0 && sight < 1024 && squared >= 0 && squared < (1 << 24))
    return squared < 4 * sight * sight;
  return 2.0f * static_cast<float>(sight) > distance;
}

// cGame::GetRelationSlotUnit(context.playerIndex, candidate) for a soldier or building
// candidate, from the pass's row of the relation table: inline, since every candidate asks.
[[gnu::always_inline]] inline int32_t RelationTo(const MicroPassContext& context, const cUnit& candidate) {
  if (context.player == nullptr)
    return kRelationMissing;
  const cPlayer* owner = nullptr;
  if (candidate.soldier != nullptr) {
    owner = candidate.soldier->OwnerPlayer;
  } else {
    const cTown* town = candidate.building->info[0].town;
    owner = town != nullptr ? town->OwnerPlayer : nullptr;
  }
  if (owner == nullptr)
    return kRelationNeutral;
  if (context.relations == nullptr || owner->ID < 0 || owner->ID >= cGame::kPlayerSlots)
    return kRelationMissing;
  return context.relations[owner->ID];
}

MapCoord DestinationOf(const cUnit& scanner) { return {scanner.behaviour.pairs[0][0], scanner.behaviour.pairs[0][1]}; }

} // namespace targetchoice

void FillTargetDistanceRecord(const cUnit& scanner, const cUnit& candidate, TargetDistanceRecord& record) {
  FillDistances(PositionOf(scanner), DestinationOf(scanner), scanner.slotIndex, candidate, record);
}

void ChooseUnitTarget(cUnit& scanner, cUnit& candidate, const UnitIdSet* skip) {
  // The context's position is the scanner's, taken when its pass began (a pass moves no unit).
  const MicroPassContext& context = gMicroPassContext;
  if (!candidate.IsAlive())
    return;
  if (candidate.lifted != 0 && !IsSoldierOfFlyingType(candidate))
    return;
  if (candidate.soldier == nullptr &&
      (candidate.building == nullptr || candidate.building->buildingType == nullptr ||
       candidate.building->buildingType->Id == kIgnoredBuildingType))
    return;
  const int32_t relation = RelationTo(context, candidate);
  TargetDistanceRecord& record = candidate.targetDistance;
  if (relation == 2) {
    FillDistances(context.position, DestinationOf(scanner), scanner.slotIndex, candidate, record);
    MicroFriendList.Append(&candidate);
    return;
  }
  if (relation != 0 || Holds(skip, candidate))
    return;
  const bool seen = context.playerIndex >= 0 && context.playerIndex < 16 && candidate.flags16[context.playerIndex] != 0;
  if (context.seekAll == 0 && !seen)
    return;
  if (candidate.soldier != nullptr && candidate.soldier->GetVisibilityFor(context.playerIndex) == 0 &&
      !IsEngagedWith(candidate, scanner))
    return;
  const int32_t squared = FillDistances(context.position, DestinationOf(scanner), scanner.slotIndex, candidate, record);
  bool listed = context.seekAll != 0 || TwiceSightBeyond(context.sight, squared, record.distance);
  if (!listed && candidate.soldier != nullptr && context.ranged) {
    if (scanner.soldier != nullptr)
      listed = scanner.soldier->PersonRow != nullptr && RangeClass(scanner, candidate) == 0;
    else if (scanner.building != nullptr)
      listed = DistanceSq(context.position, CellOf(candidate)) < context.range * context.range;
  }
  if (listed)
    List(candidate);
}

namespace targetchoice {

// What the scoring reads of the scanner, the same for every enemy of a pass: taken once.
struct ScannerFacts {
  float attack;           // its current attack; 2 for a building
  float defence;          // its current defence; 0 for a building
  float hitPoints;        // a soldier's current, a building's left; 0 for anything else
  int32_t attackerRow;    // of its combat class in the attack coefficients
  bool ignoresDefence;    // its row ignores the enemy's defence
};

ScannerFacts FactsOf(const cUnit& scanner, int32_t scannerClass) {
  ScannerFacts facts{};
  facts.attack = scanner.soldier != nullptr ? static_cast<float>(SoldierValue(scanner, sProperties::kAttack)) : 2.0f;
  facts.defence = scanner.soldier != nullptr ? static_cast<float>(SoldierValue(scanner, sProperties::kDefence)) : 0.0f;
  if (scanner.soldier != nullptr)
    facts.hitPoints = static_cast<float>(SoldierValue(scanner, sProperties::kHitPoints));
  else if (scanner.building != nullptr)
    facts.hitPoints = static_cast<float>(scanner.building->info[0].hitPoints - scanner.building->info[0].damage);
  facts.attackerRow = AttackerRow(scannerClass);
  facts.ignoresDefence = RowIgnoresDefence(scannerClass);
  return facts;
}

// The record of a listed enemy for the scanner: net attacks and coefficients.
[[gnu::always_inline]] inline void FillScoringRecord(const ScannerFacts& scanner, cUnit& enemy) {
  TargetDistanceRecord& record = enemy.targetDistance;
  if (enemy.building != nullptr) {
    record.coefficientA = 0;
    record.coefficientB = 2.0f;
    record.enemyNetAttack = 0;
    float defence = 0;
    if (!scanner.ignoresDefence) {
      const cPlayer* owner = enemy.GetOwner();
      defence = owner != nullptr ? static_cast<float>(owner->BuildingDefence) : 10.0f;
    }
    record.ownNetAttack = scanner.attack - defence;
    return;
  }
  const int32_t enemyClass = CombatClassOf(enemy);
  const float d = record.distance;
  float x = 0;
  if (d > kFarDistance)
    x = 1.0f;
  else if (d >= kNearDistance)
    x = 0.6f * (d - kNearDistance) / (kFarDistance - kNearDistance);
  // The row and column are clamped into the table, so the cell is always there.
  const sAttackCoefficients& row = gGame.AttackCoefficients[scanner.attackerRow];
  const int32_t column = DefenderColumn(enemyClass);
  record.coefficientA = InterpolateAiCoefficientCell(x, row.D[column]);
  record.coefficientB = InterpolateAiCoefficientCell(x, row.P[column]);
  record.enemyNetAttack =
      static_cast<float>(SoldierValue(enemy, sProperties::kAttack)) - (RowIgnoresDefence(enemyClass) ? 0.0f : scanner.defence);
  record.ownNetAttack =
      scanner.attack - (scanner.ignoresDefence ? 0.0f : static_cast<float>(SoldierValue(enemy, sProperties::kDefence)));
}

// The hits each side needs and the score's two terms, stored in the record; the drawn base score.
[[gnu::always_inline]] inline float BaseScore(const ScannerFacts& scanner, cUnit& enemy) {
  TargetDistanceRecord& record = enemy.targetDistance;
  float hitsNeeded = 10.0f; // by the scanner
  if (record.ownNetAttack > -3.0f) {
    const float hitPoints = enemy.soldier != nullptr ? static_cast<float>(SoldierValue(enemy, sProperties::kHitPoints))
                                                     : static_cast<float>(enemy.building->info[0].hitPoints);
    hitsNeeded = hitPoints / (record.ownNetAttack + 3.0f);
    if (hitsNeeded <= 0)
      hitsNeeded = 10.0f;
    hitsNeeded = std::min(hitsNeeded, 15.0f);
  }
  float hitsTaken = 10.0f; // by the enemy
  if (record.enemyNetAttack > -3.0f) {
    hitsTaken = scanner.hitPoints / (record.enemyNetAttack + 3.0f);
    if (hitsTaken <= 0)
      hitsTaken = 10.0f;
    hitsTaken = std::min(hitsTaken, 12.0f);
  }
  const float diff = hitsTaken - hitsNeeded;
  record.termA = std::max(0.0f, (2.0f - diff) * record.coefficientA);
  record.termB = std::max(0.0f, (diff + 2.0f) * record.coefficientB);
  const float draw = static_cast<float>(RuntimeRand()) / static_cast<float>(kRuntimeRandMax);
  return std::max(2.0f * (record.termA + 0.5f - draw) + record.termB, 0.00001f);
}

struct Scorer {
  cUnit& scanner;
  const MicroPassContext& context;
  const cPlayer* owner;
  bool computer;
  bool console;
  const float* weights;
  uint32_t attackClasses;
  float engagement;
  bool plainWorkerGuard;
  UnitTargetChoice& choice;
  // Of the scanner, the same for every enemy of the pass (the scoring changes none of them).
  ScannerFacts facts = FactsOf(scanner, CombatClassOf(scanner));
  const cUnit* currentTarget = scanner.behaviour.target.Get();
  const cUnit* attackTarget = scanner.behaviour.attackTarget.Get();
  const cUnit* lastAttacker = scanner.behaviour.lastAttacker.Get();
  const cUnit* givenUp = scanner.behaviour.handleC.Get();
  bool seaScanner = scanner.soldier != nullptr && IsSeaSoldier(scanner);
  bool plainWorker = IsPlainWorker(scanner);
  bool workerOrSiege = IsWorkerKind(scanner) || context.siegeRestoreReady;
  int32_t alarmLevel = owner != nullptr ? owner->AlarmLevel : 0;
  const float* affinity = AttackAffinityTable[attackClasses & 7];
  float twoSight = 2.0f * static_cast<float>(context.sight);

  int32_t AlarmLevel() const { return alarmLevel; }

  float AntiAirScore(const cUnit& enemy, float score) const {
    const float distance = enemy.targetDistance.distance;
    const int32_t hitPoints = SoldierValue(enemy, sProperties::kHitPoints);
    const float halfSight = static_cast<float>(context.sight / 2);
    if (scanner.soldier != nullptr) {
      score = 2000.0f;
      if (hitPoints > 0)
        score += 3000.0f / static_cast<float>(hitPoints);
      if (distance > halfSight)
        score -= distance;
      if (scanner.soldier->PersonRow == nullptr || RangeClass(scanner, enemy) != 0)
        score = 0;
    } else {
      score = 3000.0f;
      if (hitPoints > 0)
        score += 3000.0f / static_cast<float>(hitPoints);
      if (distance > halfSight)
        score -= distance;
      const float d2 = static_cast<float>(DistanceSq(context.position, CellOf(enemy)));
      const float range2 = static_cast<float>(context.range * context.range);
      if (d2 >= 0.49f * range2)
        score *= 0.5f;
      if (d2 >= range2)
        score = 0;
    }
    if (distance >= engagement)
      score = 0;
    return score * affinity[TargetClassOf(enemy) & 7];
  }

  float GeneralScore(cUnit& enemy, float score, bool armed) {
    const TargetDistanceRecord& record = enemy.targetDistance;
    const float distance = record.distance;
    const AICommand& behaviour = scanner.behaviour;
    if (context.ranged && enemy.soldier != nullptr) {
      const int32_t hitPoints = SoldierValue(enemy, sProperties::kHitPoints);
      if (hitPoints > 0 && hitPoints < 50)
        score += 10000.0f / static_cast<float>(hitPoints);
    }
    score = (score + enemy.ThreatBonus) * (enemy.ThreatBonus != 0 ? weights[22] : 1.0f) + weights[0] / (distance + 1.0f);
    if (armed || enemy.building == nullptr || !console) {
      if (scanner.soldier != nullptr && currentTarget == &enemy)
        Weigh(score, weights, 1, 2);
      if (enemy.AdjacentScanner == &scanner)
        Weigh(score, weights, 3, 4);
    }
    if (scanner.soldier != nullptr && attackTarget == &enemy && enemy.soldier != nullptr)
      Weigh(score, weights, 5, 6);
    if (lastAttacker == &enemy)
      Weigh(score, weights, 7, 8);
    if (distance >= twoSight && !(seaScanner && computer))
      Weigh(score, weights, 9, 10);
    if (!armed && enemy.building != nullptr) {
      const cBuildingType* type = enemy.building->buildingType;
      if (type->Id == kPreferredBuildingType && computer) {
        score = score * 5.0f + 1000.0f;
      } else {
        if (enemy.importance != 2) {
          if (MineHasFreePlace(&enemy) || (type->tag & kMineLikeTags) != 0)
            Weigh(score, weights, 29, 30);
          else
            Weigh(score, weights, 11, 12);
        }
        if (MineIsExhausted(&enemy))
          Weigh(score, weights, 31, 32);
      }
    }
    if (enemy.soldier != nullptr && distance < 15.0f &&
        (IsPlainWorker(enemy) || (enemy.soldier->PersonRow != nullptr && (enemy.soldier->PersonRow->Type & 1) != 0))) {
      if (IsRepairing(enemy))
        Weigh(score, weights, 33, 34);
      else
        Weigh(score, weights, 25, 26);
    }
    if (enemy.importance == 1 && !console)
      Weigh(score, weights, 27, 28);
    if (!seaScanner && distance > 50.0f)
      Weigh(score, weights, 23, 24);
    bool leash = !context.ranged;
    if (context.ranged) {
      if (scanner.soldier != nullptr) {
        const int32_t range = scanner.soldier->PersonRow != nullptr ? RangeClass(scanner, enemy) : 1;
        Weigh(score, weights, range == 0 ? 13 : range == 1 ? 15 : 17, range == 0 ? 14 : range == 1 ? 16 : 18);
        leash = range != 0;
      } else if (DistanceSq(context.position, CellOf(enemy)) >= context.range * context.range) {
        Weigh(score, weights, 15, 16);
      }
    }
    if (leash && behaviour.row.GuardPost != 0 && record.destinationDistance > behaviour.row.LeashRange &&
        !context.alerted)
      score = 0;
    if (enemy.importance == 1 && AlarmLevel() == kAlarmed && !plainWorker && !console)
      score = score * 5.0f + 2000.0f;
    if (enemy.soldier != nullptr) {
      if (enemy.soldier->PersonRow != nullptr && enemy.soldier->PersonRow->Id == 35)
        Weigh(score, weights, 35, 36);
      if (enemy.soldier->GetVisibilityFor(context.playerIndex) != 255)
        Weigh(score, weights, 37, 38);
    }
    if (givenUp == &enemy) {
      choice.givenUpScore = score;
      Weigh(score, weights, 19, 20);
    }
    if (AlarmLevel() != 0 && plainWorker && !console && score < 500.0f)
      score = 0;
    if (seaScanner) {
      const int32_t b = WaterDistanceOf(enemy);
      if (b >= 0) {
        if (b > context.range / 2) {
          score *= 0.000001f;
        } else if (b > context.range / 3 - 5) {
          const int32_t k = b - context.range / 3 + 6;
          score /= static_cast<float>(k * k);
        }
      }
    }
    score *= affinity[TargetClassOf(enemy) & 7];
    // The cheap tests that zero the score first: the neighbour walk only matters for a score
    // they leave.
    if (distance >= engagement || (plainWorkerGuard && enemy.AdjacentScanner != &scanner) || score == 0)
      return 0;
    if (scanner.soldier != nullptr && enemy.soldier != nullptr && workerOrSiege &&
        !(enemy.importance == 1 && AlarmLevel() == kAlarmed) && HasNonHostileNeighbour(enemy, scanner))
      score = 0;
    return score;
  }

  void Keep(cUnit& enemy, float score, bool armed, bool armedBuildings) {
    if (score > choice.bestScore) {
      choice.best = &enemy;
      choice.bestScore = score;
    }
    if (score > choice.bestSoldierScore && enemy.soldier != nullptr) {
      choice.bestSoldier = &enemy;
      choice.bestSoldierScore = score;
    }
    if (armedBuildings && score > choice.bestArmedBuildingScore && armed && enemy.building != nullptr) {
      choice.bestArmedBuilding = &enemy;
      choice.bestArmedBuildingScore = score;
    }
  }

  void ScoreEnemies() {
    const UnitIdSet* primary = TargetSet(scanner, 0);
    const UnitIdSet* secondary = TargetSet(scanner, 1);
    constexpr int32_t kUnitAhead = 8, kPartsAhead = 4;
    for (int32_t i = 0; i < MicroEnemyList.count; ++i) {
      const int32_t count = MicroEnemyList.count;
      if (i + kUnitAhead < count)
        PrefetchScoredUnit(*MicroEnemyList.units[i + kUnitAhead]);
      if (i + kPartsAhead < count)
        PrefetchScoredParts(*MicroEnemyList.units[i + kPartsAhead]);
      cUnit& enemy = *MicroEnemyList.units[i];
      // The walk unmarks the listed enemies as it goes (nothing after the list reads the mark),
      // on the line it reads for the score.
      enemy.ListedAsEnemy = 0;
      if (enemy.insideHolder != 0)
        continue;
      const bool flyer = IsSoldierOfFlyingType(enemy);
      if (flyer && enemy.targetDistance.distance < choice.nearestFlyerDistance) {
        choice.nearestFlyer = &enemy;
        choice.nearestFlyerDistance = enemy.targetDistance.distance;
      }
      if (primary != nullptr && !Holds(primary, enemy))
        continue;
      const bool armed = enemy.soldier != nullptr ? IsArmedSoldier(*enemy.soldier) : IsArmed(enemy, true);
      FillScoringRecord(facts, enemy);
      float score = BaseScore(facts, enemy);
      if (Holds(secondary, enemy))
        score += 2000.0f;
      if (armed && flyer && (attackClasses & 5) != 0 && context.ranged && (attackClasses & 2) != 0) {
        Keep(enemy, AntiAirScore(enemy, score), armed, false);
        continue;
      }
      Keep(enemy, GeneralScore(enemy, score, armed), armed, true);
    }
    MicroEnemyList.unmarked = MicroEnemyList.count;
  }

  // An unarmed building as the best gives way to a good armed building or a soldier near by.
  void PreferFightersOverBuildings() {
    if (choice.best == nullptr || choice.best->building == nullptr)
      return;
    if (choice.bestArmedBuilding != nullptr && choice.bestArmedBuildingScore > 0 &&
        choice.bestScore > choice.bestArmedBuildingScore) {
      choice.best = choice.bestArmedBuilding;
      choice.bestScore = choice.bestArmedBuildingScore;
    }
    cUnit* soldier = choice.bestSoldier;
    const float s = choice.bestSoldierScore;
    if (soldier == nullptr || s <= 0 || choice.bestScore <= s)
      return;
    const float distance = soldier->targetDistance.distance;
    const float t = distance <= 5.0f ? 1.0f : distance - 4.0f;
    if (choice.bestScore / s >= 3.0f / t)
      return;
    if (IsPlainWorker(*soldier) && IsRepairing(*soldier)) {
      choice.best = soldier;
      choice.bestScore = s;
    }
    if (choice.best->building != nullptr && !IsArmed(*choice.best, true)) {
      choice.best = soldier;
      choice.bestScore = s;
    }
  }

  // The mode's engage range drops a farther target unless the scanner can shoot it now.
  void DropBeyondEngageRange() {
    if (choice.best == nullptr || !(scanner.behaviour.row.EngageRange < choice.best->targetDistance.distance))
      return;
    bool shootable = false;
    if (scanner.soldier != nullptr) {
      const cPersonType* type = scanner.soldier->PersonRow;
      shootable = type != nullptr && (type->TypyUtoku & 2) != 0 && RangeClass(scanner, *choice.best) == 0;
    } else if (scanner.building != nullptr) {
      shootable = DistanceSq(PositionOf(scanner), PositionOf(*choice.best)) < 4 * context.sight * context.sight;
    }
    if (!shootable) {
      choice.best = nullptr;
      choice.bestScore = 0;
    }
  }
};

} // namespace targetchoice

bool IsHiddenConsoleSoldier(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return unit.soldier != nullptr && owner != nullptr && owner == gGame.ConsolePlayer &&
         unit.soldier->CurrentProps.invisible != 0 && unit.soldier->CurrentProps.visibilityOverride == 0;
}

UnitTargetChoice ChooseBestTarget(cUnit& scanner) {
  UnitTargetChoice choice;
  const cPlayer* owner = scanner.GetOwner();
  const bool computer = owner != nullptr && owner->Control.flag != 0;
  const bool console = owner != nullptr && owner == gGame.ConsolePlayer;
  Scorer scorer{scanner,
                gMicroPassContext,
                owner,
                computer,
                console,
                AiTargetWeights[computer ? 1 : 0],
                scanner.GetAttackClasses(),
                scanner.behaviour.limit,
                IsPlainWorker(scanner) && console,
                choice};
  if (!IsHiddenConsoleSoldier(scanner)) {
    scorer.ScoreEnemies();
    scorer.PreferFightersOverBuildings();
    UnmarkNeighbours();
  } else {
    UnmarkPass();
  }
  scorer.DropBeyondEngageRange();
  return choice;
}

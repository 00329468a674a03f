// The computer player's micro-operations of one unit: the throttle and the cheap skip that keep
// most passes short, the candidate scan over the spatial buckets or the whole lists, the assist
// of attacked friends, healing, the target choice and then one order.
#include "ai/microops.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/upgrade.h"
#include "SGO/efects.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "ai/aistate.h"
#include "ai/herospell.h"
#include "ai/taccmd.h"
#include "ai/targetchoice.h"
#include "ai/unitprefetch.h"
#include "directx/display.h"
#include "platform/runtimerandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

MicroScanCounters MicroScanStats;

namespace microops {

constexpr uint8_t kAttackSoldierOrder = 17, kFollowOrder = 19, kAttackBuildingOrder = 23, kCastOrder = 24,
                  kStepAwayOrder = 26;
constexpr uint32_t kRepairFlag = 0x200u << 16;
constexpr int32_t kUnlimited = 16777215;
constexpr int32_t kNone = -999;
// The person type that wanders about the map, and the one whose restores heal and besiege.
constexpr int32_t kWanderer = 19, kRestoreCaster = 323;
constexpr int32_t kHealRestore = 21, kSiegeRestore = 22;
// Flyers of this person type are not fled from.
constexpr int32_t kHarmlessFlyer = 21;
// Attack and spell order flags: hold fire, seek everything, the pass's own order, hidden
// shooters, and a position as the target.
constexpr uint32_t kHoldFire = 0x10, kSeekAll = 0x20, kPassOrder = 0x40, kHiddenShooter = 0x80, kAtPosition = 0x800;
// The recent windows of the hit records, in world updates.
constexpr uint32_t kFriendHitWindow = 10, kHiddenWindow = 30;
// A hidden contact's recorded height at or above which its origin is not fired at.
constexpr int32_t kHighOrigin = 150;
// The window of the owner's damage stamps, in milliseconds of game time.
constexpr int64_t kAlertWindow = 500;
// The gap after a spell order before a caster busy with it casts again, in game time.
constexpr uint32_t kRecastGap = 200;

struct Point {
  int32_t x = kNone, y = kNone;
  bool Set() const { return x != kNone; }
};

const cPersonType* TypeOf(const cUnit& unit) { return unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr; }
int32_t TypeId(const cUnit& unit) {
  const cPersonType* type = TypeOf(unit);
  return type != nullptr ? type->Id : -1;
}
bool HasTypeBit(const cUnit& unit, int32_t bit) {
  const cPersonType* type = TypeOf(unit);
  return type != nullptr && (type->Type & bit) != 0;
}
bool Flies(const cUnit& unit) {
  const cPersonType* type = TypeOf(unit);
  return type != nullptr && type->Air_unit != 0;
}
int32_t Strili(const cUnit& unit) {
  const cPersonType* type = TypeOf(unit);
  return type != nullptr ? type->TypyUtoku : 0;
}
bool IsPlainWorker(const cUnit& unit) { return unit.soldier != nullptr && unit.soldier->UnitKind == 1; }
bool HasScript(const cUnit& unit) { return unit.soldier != nullptr && !unit.soldier->ScriptName.empty(); }
bool IsIdle(const cUnit& unit) { return !unit.orders.HasCommands(); }
uint8_t RunningOrder(const cUnit& unit) { return unit.orders.active != 0 ? unit.orders.running.code : 0; }

bool IsComputer(const cPlayer* player) { return player != nullptr && player->Control.flag != 0; }

MapCoord PositionOf(const cUnit& unit) {
  MapCoord at;
  unit.GetCentre(at.x, at.y);
  return at;
}
int32_t DistanceSq(MapCoord a, MapCoord b) { return SquaredGridDistance(a.x, a.y, b.x, b.y); }
int32_t DistanceSq(const cUnit& a, const cUnit& b) { return DistanceSq(PositionOf(a), PositionOf(b)); }
uint32_t Pack(MapCoord cell) { return static_cast<uint32_t>(cell.x & 0xFFFF) + (static_cast<uint32_t>(cell.y) << 16); }
MapCoord Destination(const cUnit& unit) { return {unit.behaviour.pairs[0][0], unit.behaviour.pairs[0][1]}; }

const UnitIdSet* TargetSet(const cUnit& unit) {
  return static_cast<const UnitIdSet*>(unit.behaviour.references[0].Get());
}
bool Holds(const UnitIdSet* set, const cUnit& unit) { return set->slots.count(unit.slotIndex) != 0; }
// The unit of a slot index while it lives; none for a slot outside the table.
cUnit* LiveUnitAt(uint32_t slot) {
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  return unit.IsAlive() ? &unit : nullptr;
}
// Inline: the throttle asks it of every unit in every tick.
cUnit* Valid(const UnitHandle& handle) { return ResolvedUnit(handle); }

bool Within(uint32_t stamp, uint32_t now, uint32_t window) { return stamp <= now && now <= stamp + window; }

const cSpellType* Spell(int32_t k) { return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, k); }
bool SpellTargetsGround(int32_t k) {
  const cSpellType* spell = Spell(k);
  return spell != nullptr && spell->Behaviour && spell->Behaviour->CanTargetGround();
}
bool SpellTargetsUnit(int32_t k) {
  const cSpellType* spell = Spell(k);
  return spell != nullptr && spell->Behaviour && spell->Behaviour->CanTargetUnit();
}

uint32_t GameSeconds() { return static_cast<uint32_t>(gGame.Timers.GameSecondClock); }

// A cast order: on a unit by its slot or at a packed cell, the spell in the high half.
void Cast(cUnit& unit, uint32_t where, uint32_t spellWord) {
  PushUnitOrder(&unit, kCastOrder, where, spellWord, 0);
}

void Attack(cUnit& unit, cUnit& target, uint32_t kind, uint32_t flags) {
  if (target.building != nullptr)
    cGame::OrderAttackBuilding(&unit, &target, kind, flags, false, false);
  else
    cGame::OrderAttackSoldier(&unit, &target, kind, flags, false, false);
}

// The order of a soldier with its person type's weapons: ranged when it shoots, else melee.
void AttackByWeapons(cUnit& unit, cUnit& target, uint32_t flags) {
  const uint32_t kind = (Strili(unit) & 2) != 0 ? 2 : (Strili(unit) & 1) != 0 ? 1 : 0;
  if (kind == 0)
    return;
  unit.behaviour.SetOrderFlag(0);
  Attack(unit, target, kind, flags);
}

// Whether the owner's buildings or workers took damage a moment ago.
bool OwnerRecentlyHit(const cPlayer& owner) {
  const int64_t now = GameTimeMs();
  for (int32_t stamp : {owner.LastBuildingHit, owner.LastSoldierHit})
    if (stamp != -1 && stamp <= now && now <= stamp + kAlertWindow)
      return true;
  return false;
}

// Whether a hostile soldier is counted in the blocks of 8 cells within r blocks of the unit's
// block (the sum of the counts is not 0).
bool HostileSoldiersNear(MapCoord cell, int32_t playerIndex, int32_t r) {
  const int32_t bx = cell.x / 8, by = cell.y / 8;
  const int32_t x0 = std::max(bx - r, 0), x1 = std::min(bx + r + 1, kAiBlocks8);
  const int32_t y0 = std::max(by - r, 0), y1 = std::min(by + r + 1, kAiBlocks8);
  if (x0 >= x1 || y0 >= y1)
    return false;
  // The hostile players' runs of counts, each asked for from memory before any is read: the
  // runs lie 128 bytes apart, and the other passes of the tick have pushed the grid out.
  int32_t hostile[kAiPlayerSlots];
  int32_t hostiles = 0;
  for (int32_t p = 1; p < gGame.PlayerCount && p < kAiPlayerSlots; ++p) {
    if (gGame.GetRelationByIndex(playerIndex, p) != 0)
      continue;
    hostile[hostiles++] = p;
    for (int32_t y = y0; y < y1; ++y) {
      __builtin_prefetch(&AiUnitCountGrid[p][y][x0]);
      __builtin_prefetch(&AiUnitCountGrid[p][y][x1 - 1]);
    }
  }
  for (int32_t h = 0; h < hostiles; ++h)
    // The counts are never negative: a run's sum is not 0 when one of them is not.
    for (int32_t y = y0; y < y1; ++y) {
      // The grid holds a block row of counts after another: [player][block row][block column].
      const uint16_t* run = AiUnitCountGrid[hostile[h]][y];
      uint32_t any = 0;
      for (int32_t x = x0; x < x1; ++x)
        any |= run[x];
      if (any != 0)
        return true;
    }
  return false;
}

// ChooseUnitTarget (which tests whether the unit lives) for every unit of the list in order.
void OfferCandidates(cUnit& unit, const std::vector<cUnit*>& candidates) {
  constexpr size_t kUnitAhead = 8, kPartsAhead = 4;
  const size_t count = candidates.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kUnitAhead < count)
      PrefetchCandidateUnit(*candidates[i + kUnitAhead]);
    if (i + kPartsAhead < count)
      PrefetchCandidateParts(*candidates[i + kPartsAhead]);
    ChooseUnitTarget(unit, *candidates[i], nullptr);
  }
}

// The candidates of the full scan.
void CollectCandidates(cUnit& unit, int32_t radius, bool buildingsWanted) {
  const UnitIdSet* primary = TargetSet(unit);
  const int32_t playerIndex = gMicroPassContext.playerIndex;
  if (primary != nullptr) {
    // Copied first: the choice may not change the set, but the copy keeps the walk safe.
    const std::set<uint32_t> slots = primary->slots;
    for (uint32_t slot : slots)
      if (cUnit* candidate = LiveUnitAt(slot))
        ChooseUnitTarget(unit, *candidate, nullptr);
    for (cUnit* soldier : AiSoldierList)
      if (gGame.GetRelationSlotUnit(playerIndex, soldier) == 2)
        ChooseUnitTarget(unit, *soldier, nullptr);
    return;
  }
  const int32_t n = (radius + cMapa::kBucketCells - 1) / cMapa::kBucketCells;
  if (n < 4) {
    // The units of the buckets in the order the scan offers them, so that each can be asked
    // for from memory ahead of its turn (offering one changes no bucket).
    static std::vector<cUnit*> offered;
    offered.clear();
    const MapCoord at = PositionOf(unit);
    const int32_t bx = at.x / cMapa::kBucketCells, by = at.y / cMapa::kBucketCells;
    const cMapa& map = gWorld.mapa;
    const auto take = [](const SlotSet& slots) {
      for (uint16_t slot : slots)
        if (slot != 0 && slot < kUnitTableSlots)
          offered.push_back(&gWorld.objekty.units[slot]);
    };
    for (int32_t y = std::max(by - n, 0); y <= std::min(by + n, cMapa::kBucketSide - 1); ++y)
      for (int32_t x = std::max(bx - n, 0); x <= std::min(bx + n, cMapa::kBucketSide - 1); ++x) {
        const int32_t bucket = y * cMapa::kBucketSide + x;
        take(map.soldierBuckets[bucket]);
        if (buildingsWanted)
          take(map.buildingBuckets[bucket]);
      }
    OfferCandidates(unit, offered);
    return;
  }
  OfferCandidates(unit, AiSoldierList);
  if (buildingsWanted)
    OfferCandidates(unit, AiBuildingList);
}

// The units next to a melee scanner learn that it stands beside them.
void MarkNeighbours(cUnit& unit) {
  const cMapa& map = gWorld.mapa;
  MicroPassContext& context = gMicroPassContext;
  // The eight cells lie in three columns of the map, far apart: all are asked for at once.
  MapCoord cells[8];
  for (int dir = 0; dir < 8; ++dir) {
    map.StepDirection(cells[dir], unit.cellX, unit.cellY, dir, 1);
    if (map.IsInsideMap(cells[dir].x, cells[dir].y))
      __builtin_prefetch(&map.Cell(cells[dir].x, cells[dir].y).contents);
  }
  for (int dir = 0; dir < 8; ++dir) {
    const MapCoord cell = cells[dir];
    if (!map.IsInsideMap(cell.x, cell.y))
      continue;
    const int32_t slot = std::abs(static_cast<int32_t>(map.Cell(cell.x, cell.y).contents.occupant));
    cUnit* there = slot > 0 && slot < kUnitTableSlots ? &gWorld.objekty.units[slot] : nullptr;
    if (there == nullptr || there == &unit || there->inUse == 0)
      continue;
    there->AdjacentScanner = &unit;
    if (context.markedCount < 8)
      context.markedNeighbours[context.markedCount++] = there;
  }
}

// The attackers of listed friends join the enemies with a bonus; the places hidden shooters and
// hidden attackers struck from become A and B.
void AssistFriends(cUnit& unit, float engagement, const float* weights, Point& a, Point& b) {
  const float radius = unit.behaviour.row.AssistRadius;
  if (!(radius > 0))
    return;
  const uint32_t now = gWorld.worldTickCount;
  const UnitIdSet* primary = TargetSet(unit);
  const cPlayer* owner = unit.GetOwner();
  const MapCoord here = PositionOf(unit);
  const float radiusSq = radius * radius, engagementSq = engagement * engagement;
  const int32_t friends = MicroFriendList.count;
  for (int32_t i = 0; i < friends; ++i) {
    cUnit& f = *MicroFriendList.units[i];
    const TimedInfo& hit = f.behaviour.lastAttack;
    cUnit* attacker = Valid(hit.unit);
    if (attacker != nullptr && attacker->IsAlive() && Within(hit.time, now, kFriendHitWindow)) {
      if (gGame.GetRelationUnits(&unit, attacker) != 0)
        continue;
      if (primary != nullptr && !Holds(primary, *attacker))
        continue;
      TargetDistanceRecord& record = attacker->targetDistance;
      if (record.filledBy != static_cast<float>(unit.slotIndex))
        FillTargetDistanceRecord(unit, *attacker, record);
      if (attacker->GetOwner() != owner && record.distance <= radius && record.distance < engagement &&
          (attacker->soldier == nullptr || attacker->soldier->GetVisibilityFor(gMicroPassContext.playerIndex) != 0)) {
        attacker->ThreatBonus += weights[21];
        if (attacker->ListedAsEnemy == 0 && MicroEnemyList.Append(attacker))
          attacker->ListedAsEnemy = 1;
      }
    }
    const TimedInfo& shot = f.behaviour.unseenShot;
    cUnit* shooter = Valid(shot.unit);
    if (shooter != nullptr && shot.word < kHighOrigin && Within(shot.time, now, kHiddenWindow)) {
      if (gGame.GetRelationUnits(&unit, shooter) != 0)
        continue;
      const float d = static_cast<float>(DistanceSq(here, {shot.cellX, shot.cellY}));
      if (d <= radiusSq && d < engagementSq)
        a = {shot.cellX, shot.cellY};
    }
    const TimedInfo& melee = f.behaviour.unseenMelee;
    if (Valid(melee.unit) != nullptr && melee.word < kHighOrigin && Within(melee.time, now, kHiddenWindow)) {
      const float d = static_cast<float>(DistanceSq(here, {melee.cellX, melee.cellY}));
      if (d <= radiusSq && d < engagementSq)
        b = {melee.cellX, melee.cellY};
    }
  }
}

// The restores a soldier of the restore caster's type can use now, the last of each kind.
void UsableRestores(cUnit& unit, cRestore*& heal, cRestore*& siege) {
  heal = siege = nullptr;
  if (TypeId(unit) != kRestoreCaster)
    return;
  const cPlayer* owner = unit.GetOwner();
  for (const cRefPtr<cRestore>& restore : unit.restores) {
    if (!restore || restore->row == nullptr || restore->ready == 0)
      continue;
    if (restore->autoUse == 0 && unit.behaviour.RestoreUsePolicy != 1)
      continue;
    if (owner == nullptr || owner->Penize < restore->row->Cena || owner->Surovina < restore->row->Cena_Surov)
      continue;
    if (restore->row->Id == kHealRestore)
      heal = restore.Get();
    else if (restore->row->Id == kSiegeRestore)
      siege = restore.Get();
  }
}

// The friend most in need of healing: by the priority of its importance, its rank and how near
// death it is, then by distance.
cUnit* ChooseFriendToHeal(const cUnit& unit, float engagement) {
  const cPlayer* owner = unit.GetOwner();
  const bool computer = IsComputer(owner);
  const bool console = owner != nullptr && owner == gGame.ConsolePlayer;
  static constexpr int32_t kPriority[8] = {0, 2, 1, 3, 4, 5, 5, 5};
  const float sight = static_cast<float>(gMicroPassContext.sight);
  cUnit* best = nullptr;
  int32_t bestPrio = 0;
  float bestDistance = 16777215.0f, bestPct = 0;
  for (int32_t i = 0; i < MicroFriendList.count; ++i) {
    cUnit& f = *MicroFriendList.units[i];
    const cPersonType* type = TypeOf(f);
    if (type == nullptr || type->Air_unit != 0 || type->Typ_machi != 0)
      continue;
    const int32_t hp = f.soldier->CurrentProps.properties[sProperties::kHitPoints];
    const int32_t maxHp = f.soldier->BaseProps.properties[sProperties::kHitPoints];
    if (maxHp - hp < 10)
      continue;
    const float distance = f.targetDistance.distance;
    if (!(distance < engagement) || !(distance < 2.0f * sight || !console))
      continue;
    const float pct = (1.0f - static_cast<float>(hp) / static_cast<float>(maxHp)) * 100.0f;
    const bool important = f.importance == (computer ? 2u : 1u);
    const int32_t prio = kPriority[4 * (important ? 1 : 0) + 2 * ((type->Type & 8) != 0 ? 1 : 0) +
                                   (hp < GetDeathThreshold(f) ? 1 : 0)];
    if (prio > bestPrio || (prio == bestPrio && distance < bestDistance && pct >= 1.1f * bestPct)) {
      best = &f;
      bestPrio = prio;
      bestDistance = distance;
      bestPct = pct;
    }
  }
  if (best != nullptr && computer && bestPrio < 2)
    return nullptr;
  return best;
}

// The spell the caster casts on its target, when the target suits it; false for none.
bool ChooseTargetSpell(cUnit& unit, cUnit& target, int32_t& spell, MapCoord& cell) {
  bool castable = false;
  spell = ChooseHeroSpell(unit, &target, target.targetDistance.distance, castable, cell);
  if (spell == 0)
    return false;
  if (!castable && !(target.soldier != nullptr && target.targetDistance.distance > 6.0f))
    return false;
  return target.building == nullptr || SpellTargetsGround(spell);
}

void CastOnTarget(cUnit& unit, cUnit& target, int32_t spell, MapCoord cell, uint32_t flags) {
  OrderStop(&unit, 2);
  unit.behaviour.SetOrderFlag(0);
  unit.behaviour.LastSpellOrderTime = GameSeconds();
  const uint32_t word = (static_cast<uint32_t>(spell) << 16) + (flags & ~4u) + 4;
  Cast(unit, SpellTargetsUnit(spell) ? target.slotIndex : Pack(cell), word);
}

// Where a worker goes to repair: the machine or building to mend first, importance 2 before
// the nearest.
struct RepairChoice {
  cUnit* taken = nullptr;
  bool important = false;
  int64_t limit = 0;
  void Offer(cUnit& candidate, int64_t d) {
    if (candidate.importance == 2) {
      if (important && d >= limit)
        return;
    } else if (important || d >= limit) {
      return;
    }
    taken = &candidate;
    important = candidate.importance == 2;
    limit = d;
  }
};

bool Repair(cUnit& unit, float engagement) {
  const cPlayer* owner = unit.GetOwner();
  const bool computer = IsComputer(owner);
  const int64_t r = static_cast<int64_t>(computer ? 10 : 2) * gMicroPassContext.sight;
  const double engagementSq = static_cast<double>(engagement) * engagement;
  const MapCoord here{unit.cellX, unit.cellY};
  const cUnit* givenUp = Valid(unit.behaviour.handleC);
  const cUnit* followed = Valid(unit.behaviour.loneHandle);
  auto near = [&](const cUnit& candidate, int64_t d) {
    return static_cast<double>(d) < engagementSq && (followed == nullptr || DistanceSq(candidate, *followed) <= 100);
  };
  RepairChoice machine{nullptr, false, r * r};
  for (cUnit* s : AiSoldierList) {
    const cPersonType* type = TypeOf(*s);
    if (s->GetOwner() != owner || type == nullptr || type->Air_unit != 0 || type->Sea_unit != 0 ||
        type->Typ_machi == 0 || s == givenUp ||
        s->soldier->CurrentProps.properties[sProperties::kHitPoints] >= s->soldier->BaseProps.properties[sProperties::kHitPoints])
      continue;
    const int64_t d = std::max(DistanceSq(here, {s->cellX, s->cellY}), 0);
    if (near(*s, d))
      machine.Offer(*s, d);
  }
  if (machine.taken != nullptr) {
    cGame::OrderAttackSoldier(&unit, machine.taken, 1, 0x200, false, false);
    return true;
  }
  RepairChoice building{nullptr, false, r * r};
  for (cUnit* b : AiBuildingList) {
    const cHouse* house = b->building;
    const cBuildingType* type = house != nullptr ? house->buildingType : nullptr;
    if (type == nullptr || b->GetOwner() != owner || type->Auto_Build != 0 || b == givenUp)
      continue;
    const HouseInfo& info = house->info[0];
    const bool damagedAndPaid = info.damage > 0 && owner != nullptr && !computer && owner->Penize > 100 &&
                                owner->Surovina > 100;
    const bool accounts = computer && owner->Ai.MoneyAccounts[0] > 10 && owner->Ai.RawAccounts[0] > 10;
    const bool unfinished = info.buildCounter < type->Doba;
    if (!damagedAndPaid && !accounts && !unfinished)
      continue;
    int32_t w = 1, h = 1;
    unitsteps::Footprint(*b, w, h);
    const int32_t half = std::max(w, h) / 2;
    const MapCoord at{house->position[0], house->position[1]};
    const int64_t d = std::max<int64_t>(DistanceSq(here, at) - half * half, 0);
    if (near(*b, d))
      building.Offer(*b, d);
  }
  if (building.taken != nullptr) {
    cGame::OrderAttackBuilding(&unit, building.taken, 1, 0x200, false, false);
    return true;
  }
  return false;
}

void StepAway(cUnit& unit, MapCoord from, uint32_t distance) {
  OrderStop(&unit, 2);
  unit.behaviour.SetOrderFlag(0);
  PushUnitOrder(&unit, kStepAwayOrder, Pack(from), distance, 0);
}

void Pass(cUnit& unit, uint32_t tick) {
  AICommand& behaviour = unit.behaviour;
  const AICommand::ModeRow& row = behaviour.row;

  // 1. Only the simulating computer steers the unit, and not while it is held inside another.
  if ((unit.netWord >> 28) != (gLocalComputerId & 0xF) || unit.insideHolder != 0)
    return;
  gDisplay.UpdateCursor();

  // 2. A unit the computer player does not drive runs its own script when idle.
  if (unit.AiDriven == 0 || gGame.AiEnabled == 0) {
    // No part of the program holds a soldier's script pending, so only the order byte can stop it.
    if (unit.soldier != nullptr && IsIdle(unit) && HasScript(unit) && behaviour.orderChanged == 0)
      unit.soldier->RunAIScript();
    return;
  }

  // 3. The wanderer walks to a random cell at least 10 cells from every edge; a map too small for
  // that keeps it where it is.
  if (TypeId(unit) == kWanderer) {
    const int32_t w = gWorld.mapa.W, h = gWorld.mapa.H;
    if (IsIdle(unit) && w > 20 && h > 20) {
      behaviour.SetOrderFlag(0);
      const int32_t x = RuntimeRand() % (w - 20) + 10;
      const int32_t y = RuntimeRand() % (h - 20) + 10;
      OrderMoveTo(&unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 32, false, false);
    }
    return;
  }

  // 4. Unarmed, thrown or newly ordered units are left alone.
  if (unit.airborne != 0 || behaviour.orderChanged != 0 || !IsArmed(unit, false))
    return;
  // 5.
  const bool following = RunningOrder(unit) == kFollowOrder;
  // 6. An idle worker goes back to its work.
  if (unit.soldier != nullptr && IsIdle(unit) && (IsPlainWorker(unit) || HasTypeBit(unit, 1)) &&
      unit.soldier->Work.kind != 0) {
    unit.soldier->Work.Update();
    return;
  }

  // 7. The throttle.
  const bool attacked = Valid(behaviour.lastAttacker) != nullptr || (unit.NewOrderFlag != 0 && IsIdle(unit));
  if (unit.NewOrderFlag == 0 || !IsIdle(unit)) {
    const uint32_t stamp = behaviour.MicroPassStamp;
    if (HasScript(unit)) {
      if (!attacked && stamp <= tick && tick < stamp + 3)
        return;
    } else if (!attacked && stamp <= tick &&
               tick < stamp + 30 + static_cast<uint32_t>(RuntimeRand() % 10) + (unit.building != nullptr ? 10 : 0)) {
      return;
    }
  }
  unit.NewOrderFlag = 0;
  behaviour.MicroPassStamp = tick;

  const int32_t mapW = gWorld.mapa.W, mapH = gWorld.mapa.H;
  // 8. A soldier inside a building walks out to its commanded destination.
  if (unit.soldier != nullptr && unit.lifted != 0 && !Flies(unit) && IsIdle(unit)) {
    if (unit.cellX < 2 || unit.cellY < 8 || unit.cellX >= mapW - 4 || unit.cellY >= mapH - 4)
      return;
    const int32_t slot = std::abs(static_cast<int32_t>(gWorld.mapa.Cell(unit.cellX, unit.cellY).contents.occupant));
    const cUnit* holder = slot > 0 && slot < kUnitTableSlots ? &gWorld.objekty.units[slot] : nullptr;
    if (holder == nullptr || holder->building == nullptr)
      return;
    MapCoord door, front;
    if (!holder->building->GetDoorCell(TypeId(unit), door, front, 0))
      return;
    const MapCoord to = Destination(unit);
    OrderMoveTo(&unit, static_cast<uint16_t>(to.x), static_cast<uint16_t>(to.y), 0, 32, false, false);
    return;
  }

  // 9. The pass's context and the scan radius.
  BeginMicroPass(unit, false);
  MicroPassContext& context = gMicroPassContext;
  const cPlayer* owner = unit.GetOwner();
  const bool computer = IsComputer(owner);
  const bool console = owner != nullptr && owner == gGame.ConsolePlayer;
  const float* weights = AiTargetWeights[computer ? 1 : 0];
  const float engagement = behaviour.limit;
  int32_t radius = engagement >= static_cast<float>(kUnlimited) ? kUnlimited
                   : engagement > 0                              ? static_cast<int32_t>(engagement)
                                                                 : 0;
  if (row.SeekAll == 0 && radius > 2 * context.sight)
    radius = 2 * context.sight;
  if (context.ranged && unit.soldier != nullptr && radius < context.range)
    radius = context.range;

  // 10. The alert after the owner's buildings or workers were hit.
  bool alerted = context.playerIndex != 0 && computer && unit.soldier != nullptr && OwnerRecentlyHit(*owner);
  if (behaviour.mode == 3) {
    alerted = false;
  } else if (alerted && gGame.LoadMapValue != 1) {
    context.sight = 60;
    if (unit.soldier != nullptr && unit.tacticalGroup == nullptr)
      radius = kUnlimited;
  }
  context.alerted = alerted;

  // 11. Most passes look at the count grids first and end when no hostile soldier is near.
  ++behaviour.MicroPassCounter;
  const uint32_t m = unit.soldier != nullptr && HasTypeBit(unit, 4) ? 2 : 4;
  if (behaviour.MicroPassCounter % m != 0 && radius != kUnlimited && !attacked) {
    if (!HasScript(unit) && !HostileSoldiersNear(PositionOf(unit), context.playerIndex, radius / 8 + 1)) {
      ++MicroScanStats.skips;
      return;
    }
  }

  // 12. The full scan.
  behaviour.MicroPassCounter = 0;
  ++MicroScanStats.scans;
  if (!context.ranged)
    MarkNeighbours(unit);
  const bool buildingsWanted =
      row.TargetBuildings != 0 || behaviour.attackByte != 0 || (gGame.GroupOperations && console);
  CollectCandidates(unit, radius, buildingsWanted);
  if (row.PursueAssigned != 0)
    if (cUnit* assigned = Valid(behaviour.target); assigned != nullptr && assigned->ListedAsEnemy == 0)
      ChooseUnitTarget(unit, *assigned, TargetSet(unit));

  // 13. The attackers of friends.
  Point a, b;
  AssistFriends(unit, engagement, weights, a, b);

  // 14. A soldier just hurt casts on itself.
  if (unit.soldier != nullptr) {
    const int32_t spell = IsUnitHurtRecently(unit, static_cast<uint32_t>(MicroEnemyList.count));
    if (spell != 0) {
      if (GetOrderSpell(unit) != spell) {
        OrderStop(&unit, 2);
        behaviour.SetOrderFlag(0);
        Cast(unit, unit.slotIndex, (static_cast<uint32_t>(spell) << 16) + 4);
      }
      behaviour.LastSpellOrderTime = GameSeconds();
      return;
    }
  }

  // 15. Healing.
  const bool busyBeforeHealing = !IsIdle(unit);
  cRestore* healRestore = nullptr;
  cRestore* siegeRestore = nullptr;
  if (unit.soldier != nullptr)
    UsableRestores(unit, healRestore, siegeRestore);
  context.siegeRestoreReady = siegeRestore != nullptr;
  const bool healer = healRestore != nullptr || (unit.soldier != nullptr && HasTypeBit(unit, 4) &&
                                                 HeroCanCastNow(unit, 1) && SpellRequirementsMet(unit, 1));
  if (healer && !(behaviour.orderFlag != 0 && busyBeforeHealing)) {
    if (cUnit* f = ChooseFriendToHeal(unit, engagement)) {
      if (healRestore != nullptr) {
        OrderStop(&unit, 2);
        healRestore->Execute(f->cellX, f->cellY);
        return;
      }
      if (GetOrderSpell(unit) != 1) {
        const cPersonType* type = TypeOf(unit);
        const uint32_t flags =
            row.DefendFlag != 0 || behaviour.attackNoMove != 0 || (type != nullptr && type->not_a_utok != 0) ? kHoldFire
                                                                                                              : 0;
        OrderStop(&unit, 2);
        behaviour.SetOrderFlag(0);
        behaviour.LastSpellOrderTime = GameSeconds();
        Cast(unit, f->slotIndex, (flags & ~4u) + 4 + 0x10000);
      }
      return;
    }
  }

  // 16. The target choice.
  const UnitTargetChoice choice = ChooseBestTarget(unit);
  cUnit* const oldAttacker = Valid(behaviour.lastAttacker);
  behaviour.lastAttacker.Reset();
  cUnit* const best = choice.best;
  const float bestDistance = best != nullptr ? best->targetDistance.distance : 0;

  // 17. Orders of a player or a script stand while they run.
  if (behaviour.orderFlag != 0 && !IsIdle(unit))
    return;
  // 18. A far, weak target does not interrupt what the unit does.
  const bool far = best != nullptr && behaviour.RestoreUsePolicy != 1 && !IsIdle(unit) && choice.bestScore < 500.0f &&
                   bestDistance > 4.0f;
  if (far && siegeRestore == nullptr) {
    if (!(unit.soldier != nullptr && HasTypeBit(unit, 4) && unit.soldier->CurrentProps.properties[sProperties::kMana] > 8 &&
          IsOrderAttack(unit)))
      return;
    behaviour.target.Reset();
  }
  // 19.
  if (Valid(behaviour.attackTarget) != best)
    behaviour.attackTarget.Reset();
  if (choice.givenUpScore < choice.bestScore)
    behaviour.handleC.Reset();

  // 20. The target the unit had.
  const UnitIdSet* primary = TargetSet(unit);
  cUnit* cur = Valid(behaviour.target);
  if (cur != nullptr && gGame.GetRelationSlotUnit(context.playerIndex, cur) != 0) {
    OrderStop(&unit, 2);
    cur = nullptr;
  }
  if (cur != nullptr && primary != nullptr && !Holds(primary, *cur)) {
    OrderStop(&unit, 2);
    cur = nullptr;
  }
  if (cur != nullptr && unit.soldier != nullptr) {
    const bool hostile = gGame.GetRelationSlotUnit(context.playerIndex, cur) == 0;
    if (!cur->IsAlive() ||
        (cur->soldier != nullptr && (!hostile || cur->soldier->CurrentProps.properties[sProperties::kHitPoints] <= 0)) ||
        (cur->building != nullptr &&
         (!hostile || cur->building->info[0].damage >= cur->building->info[0].maxHitPoints)))
      cur = nullptr;
  }
  // 21.
  behaviour.target = best;
  if (best != nullptr)
    RevertBehaviourMode(unit);
  // 22. The unit sticks to its target unless the new one is clearly nearer.
  if (cur != nullptr && best != nullptr) {
    const float curDistance = cur->targetDistance.distance;
    if ((std::fabs(bestDistance - curDistance) < 15.0f && bestDistance > 400.0f) || bestDistance > 1000.0f)
      if (cur->IsAlive() && cur->soldier != nullptr && cur->soldier->CurrentProps.properties[sProperties::kHitPoints] > 0)
        behaviour.target = cur;
  }

  // 23. The attack flags.
  uint32_t f0 = kPassOrder;
  if (row.DefendFlag != 0)
    f0 |= kHoldFire;
  if (row.SeekAll != 0 || !console)
    f0 |= kSeekAll;
  if (unit.soldier != nullptr && HasTypeBit(unit, 4) && !HasTypeBit(unit, 8)) {
    if (console) {
      f0 |= kHoldFire;
    } else if (RuntimeRand() % 20 < 15) {
      const cUnit* target = Valid(behaviour.target);
      if (target != nullptr && target->targetDistance.distance > 40.0f)
        f0 |= kHoldFire;
    }
  }
  const cPersonType* ownType = TypeOf(unit);
  uint32_t flags = f0;
  if ((IsPlainWorker(unit) && console) || behaviour.attackNoMove != 0 || (ownType != nullptr && ownType->not_a_utok != 0))
    flags |= kHoldFire;
  const uint32_t defendFlags = row.DefendFlag != 0 ? kHoldFire : 0;

  // 24. A following unit keeps to the unit it follows.
  cUnit* const followed = Valid(behaviour.loneHandle);
  if (following && followed != nullptr) {
    if (DistanceSq(unit, *followed) <= 25)
      OrderStop(&unit, 2);
    if (cUnit* target = Valid(behaviour.target); target != nullptr && DistanceSq(*target, *followed) > 100)
      behaviour.target.Reset();
  }

  if (cUnit* target = Valid(behaviour.target)) {
    if (unit.building != nullptr) {
      // 25.
      if (IsIdle(unit) || target != cur) {
        behaviour.SetOrderFlag(0);
        Attack(unit, *target, 2, flags);
      }
      return;
    }
    // 26. A soldier with a target: a siege, a spell or an attack.
    if (siegeRestore != nullptr && gGame.GetRelationUnits(&unit, target) == 0) {
      OrderAbortQueues(&unit, 2);
      const MapCoord at = PositionOf(*target);
      siegeRestore->Execute(at.x, at.y);
      return;
    }
    if (!(!IsIdle(unit) && !HasTypeBit(unit, 4) && target == cur)) {
      int32_t spell = 0;
      MapCoord cell{};
      if (ChooseTargetSpell(unit, *target, spell, cell)) {
        CastOnTarget(unit, *target, spell, cell, defendFlags);
        return;
      }
      if (far)
        return;
      AttackByWeapons(unit, *target, flags);
      return;
    }
  } else if (unit.soldier != nullptr) {
    // 26.5 Without a target a caster puts out shots near it.
    MapCoord shotCell;
    if (HeroCanCastNow(unit, 3) && SpellRequirementsMet(unit, 3) && FindNearestShot({unit.cellX, unit.cellY}, 8, shotCell) &&
        SpellTargetsGround(3)) {
      OrderStop(&unit, 2);
      behaviour.SetOrderFlag(0);
      behaviour.LastSpellOrderTime = GameSeconds();
      Cast(unit, Pack(shotCell), (3u << 16) + (defendFlags & ~4u) + 4);
      return;
    }
  }
  // 27.
  if (far || Valid(behaviour.target) != nullptr)
    return;

  // 28. Shooters the unit cannot see: fire back where they shot from.
  flags |= kHiddenShooter;
  Point p;
  const uint32_t attackClasses = unit.GetAttackClasses() & 7;
  const MapCoord here = PositionOf(unit);
  if (cur == nullptr && !IsHiddenConsoleSoldier(unit) &&
      ((owner != nullptr && owner->AlarmLevel != 0) || (unit.soldier != nullptr && !IsPlainWorker(unit)))) {
    const float sightSpan = 2.0f * static_cast<float>(context.sight);
    cShot* head = &gWorld.shots.shots[0];
    for (cShot* shot = head->next; shot != head; shot = shot->next) {
      cUnit* shooter = Valid(shot->source);
      if (shot->slot == 0 || shooter == nullptr || !shooter->IsAlive())
        continue;
      const MapCoord at{static_cast<int32_t>(shot->flight.x), static_cast<int32_t>(shot->flight.y)};
      const float ds = std::sqrt(static_cast<float>(DistanceSq(here, at)));
      if (gGame.GetRelationSlotUnit(context.playerIndex, shooter) != 0 || !shot->IsSeenByUnit(unit))
        continue;
      if (unit.soldier != nullptr) {
        const int32_t c = shooter->soldier != nullptr ? shooter->GetTargetClass() & 7 : 1;
        if (ds > sightSpan || AttackAffinityTable[attackClasses][c] == 0)
          continue;
      } else {
        const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
        if (type == nullptr || ds > 2.0f * static_cast<float>(type->Dohled))
          continue;
      }
      if (ds >= engagement || shooter->insideHolder != 0 || (primary != nullptr && !Holds(primary, *shooter)) ||
          (followed != nullptr && DistanceSq(*shooter, *followed) > 100))
        continue;
      if (IsEngagedWith(*shooter, unit)) {
        if (shot->originHeight < static_cast<float>(kHighOrigin))
          p = {static_cast<int32_t>(shot->originX), static_cast<int32_t>(shot->originY)};
      } else if (AttackAffinityTable[attackClasses][shooter->GetTargetClass() & 7] > 0) {
        behaviour.target = shooter;
      }
    }
    if (Valid(behaviour.target) != nullptr)
      RevertBehaviourMode(unit);
  }

  // 29. The shooter found.
  if (cUnit* target = Valid(behaviour.target)) {
    if (unit.soldier != nullptr) {
      if (!IsIdle(unit) && target == cur) {
        const uint32_t now = GameSeconds();
        const uint32_t last = behaviour.LastSpellOrderTime;
        if (!(HasTypeBit(unit, 4) && GetOrderSpell(unit) != 0 && (now < last || now - last > kRecastGap)))
          return;
      }
      int32_t spell = 0;
      MapCoord cell{};
      if (ChooseTargetSpell(unit, *target, spell, cell)) {
        CastOnTarget(unit, *target, spell, cell, 0);
        return;
      }
      AttackByWeapons(unit, *target, flags);
    } else if (IsIdle(unit) || target != cur) {
      behaviour.SetOrderFlag(0);
      Attack(unit, *target, 2, flags);
    }
    return;
  }

  // 30. Area fire at where hidden attackers struck from.
  bool fromB = false;
  const uint32_t now = gWorld.worldTickCount;
  const TimedInfo& ownShot = behaviour.unseenShot;
  if (Valid(ownShot.unit) != nullptr && Within(ownShot.time, now, kHiddenWindow)) {
    p = {ownShot.cellX, ownShot.cellY};
  } else if (!p.Set()) {
    p = a;
    if (!p.Set()) {
      p = b;
      fromB = true;
    }
  }
  if (p.Set()) {
    const bool shoots = (Strili(unit) & 2) != 0;
    if (unit.building != nullptr || shoots) {
      if (unit.soldier != nullptr && fromB && IsWorkerKind(unit))
        return;
      behaviour.SetOrderFlag(0);
      cGame::OrderAttackPosition(&unit, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), 2, flags | kAtPosition,
                                 false, false);
      return;
    }
  }
  // 31.
  if (unit.soldier == nullptr)
    return;

  // 32. Following.
  uint8_t& followByte = behaviour.bytes[AICommand::kEscortByte];
  if (followByte != 0 && IsIdle(unit)) {
    if (followed == nullptr) {
      followByte = 0;
    } else if (DistanceSq(unit, *followed) > 16) {
      behaviour.SetOrderFlag(0);
      OrderFollowUnit(&unit, followed, false, false);
    }
  }
  // 33. Back to the guard post.
  const MapCoord destination = Destination(unit);
  const bool patrolling = behaviour.bytes[AICommand::kPatrolByte] != 0;
  if (row.GuardPost != 0 && !patrolling && IsIdle(unit) && DistanceSq({unit.cellX, unit.cellY}, destination) > 4) {
    behaviour.SetOrderFlag(0);
    OrderMoveTo(&unit, static_cast<uint16_t>(destination.x), static_cast<uint16_t>(destination.y), f0, 0, false, false);
  }
  // 34. Between the patrol's ends.
  if (patrolling && IsIdle(unit)) {
    const MapCoord endB{behaviour.pairs[1][0], behaviour.pairs[1][1]};
    const int32_t dA = DistanceSq(here, destination), dB = DistanceSq(here, endB);
    if (dA + dB > 0) {
      behaviour.SetOrderFlag(0);
      if ((dA < dB && dA > 0) || dB < 2)
        OrderMoveTo(&unit, static_cast<uint16_t>(destination.x), static_cast<uint16_t>(destination.y), f0, 0, false, false);
      if ((dB <= dA && dB > 0) || dA < 2)
        OrderMoveTo(&unit, static_cast<uint16_t>(endB.x), static_cast<uint16_t>(endB.y), f0, 0, false, false);
    }
  }
  // 35. Two flyers in one place: the idle one moves a cell.
  if (IsIdle(unit) && Flies(unit)) {
    for (cUnit* other : AiSoldierList) {
      if (other == &unit || !Flies(*other) || other->flight.x != unit.flight.x || other->flight.y != unit.flight.y)
        continue;
      int dir = unit.direction;
      if ((RuntimeRand() & 7) > 4)
        dir = RuntimeRand() % 8;
      MapCoord cell;
      gWorld.mapa.StepDirection(cell, static_cast<int32_t>(unit.flight.x), static_cast<int32_t>(unit.flight.y), dir & 7, 1);
      OrderMoveTo(&unit, static_cast<uint16_t>(cell.x), static_cast<uint16_t>(cell.y), f0, 0, false, false);
      return;
    }
  }
  // 36. Repairs.
  if (IsIdle(unit) && IsPlainWorker(unit) && row.DefendFlag == 0 && ownType != nullptr &&
      !(ownType->Race != nullptr && ownType->Race->Id_Work == ownType->Id)) {
    if (Repair(unit, engagement))
      return;
  }
  // 37. Stepping away from the last attacker.
  if (IsIdle(unit) && row.DefendFlag == 0 && oldAttacker != nullptr) {
    const MapCoord from = PositionOf(*oldAttacker);
    const double d = std::sqrt(static_cast<double>(DistanceSq(here, from)));
    StepAway(unit, from, static_cast<uint32_t>(d + 4.0));
    return;
  }
  // 38. Flying enemies close by.
  if (choice.nearestFlyer != nullptr && choice.nearestFlyerDistance < 15.0f && row.DefendFlag == 0 &&
      TypeId(*choice.nearestFlyer) != kHarmlessFlyer) {
    StepAway(unit, {choice.nearestFlyer->cellX, choice.nearestFlyer->cellY},
             static_cast<uint32_t>(choice.nearestFlyerDistance + 8.0f));
    return;
  }
  // 39. The unit's own script.
  if (IsIdle(unit) && HasScript(unit))
    unit.soldier->RunAIScript();
  // 40. An attack whose target is gone stops.
  const uint8_t running = RunningOrder(unit);
  if (Valid(behaviour.target) == nullptr && behaviour.orderFlag == 0 &&
      (running == kAttackSoldierOrder || running == kAttackBuildingOrder) && (unit.orders.running.argA & kRepairFlag) == 0)
    OrderStop(&unit, 2);
}

} // namespace microops

void GroupMicroOps(cUnit* unit, uint32_t tick) {
  if (unit != nullptr)
    microops::Pass(*unit, tick);
}

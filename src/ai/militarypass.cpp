// The planner's military pass: it measures the enemies and the player's groups, gathers the
// places worth attacking and defending, and sets the states and objectives of the groups, which
// the group pass then turns into commands.
#include "ai/strategicai.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/storehouse.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/aiclusters.h"
#include "ai/groupdispatch.h"
#include "ai/plannerhelpers.h"
#include "ai/tacticalgroup.h"
#include "ai/targetchoice.h"
#include "directx/display.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateForming = 1;
constexpr int32_t kStateAttackBase = 2;
constexpr int32_t kStateDefend = 3;
constexpr int32_t kStateAttackPlace = 4;
constexpr int32_t kStateReserve = 5;
constexpr int32_t kDefenceRecord = 3;
constexpr float kFar = 2000000.0f;

// Groups by strength, strongest first; equal strengths keep the order they were added in.
using GroupSet = std::multimap<float, cRefPtr<cTacticalGroup>, std::greater<float>>;

enum TargetKind : int32_t { kEnemyBase = 0, kMineSite = 1, kAttackedPlace = 2 };
struct Target {
  MapCoord cell;
  int32_t kind = kEnemyBase;
};
// Targets by score, best first, one per score: a score already taken keeps its first target.
using TargetMap = std::map<int32_t, Target, std::greater<int32_t>>;

// The factor on the hostile strength a busy group must match to be called off, by race id.
constexpr float kRaceFactor[] = {0.9f, 0.8f, 0.9f, 0.6f, 0.8f};

float RaceFactor(const cPlayer& player) {
  const int32_t id = player.Race != nullptr ? player.Race->Id : 0;
  return id >= 0 && id < static_cast<int32_t>(std::size(kRaceFactor)) ? kRaceFactor[id] : kRaceFactor[0];
}

bool IsHostile(const cPlayer& player, const cPlayer* other) {
  return gGame.GetRelation(&player, other) == kRelationHostile;
}

// A soldier's attack and attack on humans, halved for a worker.
float SoldierStrength(const cUnit& unit) {
  const int32_t* p = unit.soldier->CurrentProps.properties;
  const auto sum = static_cast<float>(WrapAdd(p[0], p[16]));
  const cPersonType* row = unit.soldier->PersonRow;
  return row != nullptr && (row->Type & 1) != 0 ? sum * 0.5f : sum;
}

void AddGroup(GroupSet& set, const cRefPtr<cTacticalGroup>& group) { set.emplace(group->GetStrength(), group); }

// The group gives up what it was doing and waits for the planner.
void MakeIdle(cTacticalGroup& group) {
  group.commands.clear();
  group.state = kStateIdle;
}

// Every group of the set that passes the test goes idle and into Idle.
template <typename Test> void MoveToIdle(GroupSet& from, GroupSet& idle, Test test) {
  for (auto it = from.begin(); it != from.end();) {
    if (!test(*it->second)) {
      ++it;
      continue;
    }
    MakeIdle(*it->second);
    idle.insert(*it);
    it = from.erase(it);
  }
}

class MilitaryPass {
public:
  explicit MilitaryPass(cPlayer& player) : p(player) {}

  void Run() {
    ++p.PlannerRunCounter;
    if (p.ThreatCountdown > 0)
      --p.ThreatCountdown;
    MeasureEnemies();
    ClassifyGroups();
    if (attacking.empty() &&
        (0.5f * p.IdleGroupStrength > p.HostileStrength || gGame.Timers.GameSecondClock < p.EarliestAttackTime)) {
      idle.insert(reserve.begin(), reserve.end());
      reserve.clear();
    }
    FindEnemyBases();
    FindMineSites();
    FindAttackedPlaces();
    // Attacking groups with no target near them give up.
    MoveToIdle(attacking, idle, [](const cTacticalGroup& g) { return g.plannerMark == 0; });
    if (ownTargets && !attackTargets.empty())
      FreeGroupsForOwnTargets();
    FindDefenceTargets();
    Allocate();
    FoundAttackGroups();
    p.PlannerPass = 1;
  }

private:
  void MeasureEnemies() {
    p.HostileStrength = 0.0f;
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->soldier != nullptr && IsHostile(p, unit->soldier->OwnerPlayer))
        p.HostileStrength += SoldierStrength(*unit);
    p.HostileTowerStrength = 0.0f;
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->building != nullptr && IsArmed(*unit, true) && IsHostile(p, unit->GetOwner()))
        p.HostileTowerStrength += static_cast<float>(unit->building->buildingType->UtoC);
  }

  void ClassifyGroups() {
    p.IdleGroupStrength = 0.0f;
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups) {
      if (group->player != &p || group->members.empty())
        continue;
      const int32_t status = group->GetStatus();
      if (status == 0) {
        AddGroup(busy, group);
        continue;
      }
      if (status != 1)
        continue;
      p.IdleGroupStrength += group->GetStrength();
      switch (group->state) {
      case kStateIdle:
      case kStateForming:
        AddGroup(idle, group);
        break;
      case kStateDefend:
        AddGroup(defending, group);
        break;
      case kStateAttackBase:
      case kStateAttackPlace:
        group->plannerMark = group->state == kStateAttackPlace ? 1 : 0;
        AddGroup(attacking, group);
        break;
      case kStateReserve:
        AddGroup(reserve, group);
        break;
      default:
        break;
      }
    }
  }

  // Each hostile base is worth its buildings, more when little defends it, less for every
  // attacking group already near it; those groups keep their attack.
  void FindEnemyBases() {
    AiClusterMap& clusters = gAiBaseClusters.Current();
    for (auto it = clusters.begin(); it != clusters.end();) {
      cAiBaseCluster& cluster = *it->second;
      if (cluster.DropDeadMembers() && cluster.IsEmpty()) {
        it = clusters.erase(it);
        continue;
      }
      ++it;
      if (cluster.owner == nullptr || !IsHostile(p, cluster.owner))
        continue;
      MapCoord centre;
      int32_t n = 0;
      cluster.GetCentre(centre, n);
      if (n <= 0)
        continue;
      const int32_t defence = SumHostileStrengthInSquare(centre.x, centre.y, 30.0f, cluster.owner);
      if (defence < 60)
        n = WrapAdd(n, WrapSub(60, defence));
      for (auto& [strength, group] : attacking)
        if (group->objective.x != 0 && PositionDistanceSq(group->objective, centre) < 225.0f) {
          group->plannerMark = 1;
          n = WrapSub(n, 2);
        }
      if (n > 0)
        attackTargets.emplace(n, Target{centre, kEnemyBase});
    }
  }

  // A deposit is rejected by a building or a soldier of a player that is not hostile, the
  // player's own soldiers (and units without parts) on it are moved off; hostile units do not
  // count.
  bool ClearDeposit(const sDeposit& deposit) {
    const cMapa& map = gWorld.mapa;
    std::vector<cUnit*> own;
    MapCoord rowStart{deposit.x, deposit.y};
    for (int32_t r = 0; r < 8; ++r) {
      MapCoord cell = rowStart;
      for (int32_t c = 0; c < 8; ++c) {
        cUnit* unit = UnitOnCell(cell.x, cell.y);
        if (unit != nullptr && gGame.GetRelationToUnit(&p, unit) != kRelationHostile) {
          if (unit->building != nullptr || (unit->soldier != nullptr && unit->soldier->OwnerPlayer != &p))
            return false;
          own.push_back(unit);
        }
        map.StepDirection(cell, cell.x, cell.y, kDirNW, 1);
      }
      map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNE, 1);
    }
    MapCoord aside;
    map.StepDirection(aside, deposit.x, deposit.y, kDirNE, 4);
    map.StepDirection(aside, aside.x, aside.y, kDirNW, 4);
    for (cUnit* unit : own)
      SendAwayFrom(*unit, aside, 7);
    return true;
  }

  // Without a mine of a kind, the deposit nearest to a storehouse that its town can reach is
  // the next mine's site and a target worth 101.
  void FindMineSites() {
    const cMapa& map = gWorld.mapa;
    const int32_t kinds = p.Race != nullptr && p.Race->Id == 3 ? 2 : 1;
    for (int32_t k = 0; k < kinds; ++k) {
      if (p.HasMine[k])
        continue;
      MapCoord& site = p.MineSite[k];
      if (site.x == 0) {
        float best = kFar;
        for (int32_t i = 1; i <= map.depositCount && i < cMapa::kDeposits; ++i) {
          const sDeposit& deposit = map.deposits[i];
          const int32_t amount = k == 0 ? deposit.firstAmount : deposit.secondAmount;
          if (deposit.state != 1 || deposit.x <= 0 || amount <= 200 || !ClearDeposit(deposit))
            continue;
          float d = kFar;
          const cUnit* store = FindNearestStorehouseAt(p.ID, deposit.x, deposit.y, &d);
          if (store != nullptr) {
            const cTown* town = store->building != nullptr ? store->building->info[0].town : nullptr;
            if (!IsCellReachableFromTown({deposit.x, deposit.y}, town))
              continue;
          }
          if (d < best) {
            site = {deposit.x, deposit.y};
            best = d;
          }
        }
        gDisplay.UpdateCursor();
      }
      if (site.x != 0) {
        attackTargets.emplace(101, Target{site, kMineSite});
        ownTargets = true;
      }
    }
  }

  // The 16 x 16 block where attacks on the player's workers did the most damage, or else where
  // they hit most often, is a target; both statistics start again.
  void FindAttackedPlaces() {
    int32_t(&damage)[1024] = p.Grids32[0];
    int32_t(&hits)[1024] = p.Grids32[2];
    const int32_t* m1 = std::max_element(std::begin(damage), std::end(damage));
    const int32_t* m2 = std::max_element(std::begin(hits), std::end(hits));
    const int32_t damageMax = *m1, hitsMax = *m2;
    const auto centre = [](const int32_t* grid, const int32_t* entry) {
      const auto k = static_cast<int32_t>(entry - grid);
      return MapCoord{16 * (k % 32) + 8, 16 * (k / 32) + 8};
    };
    const MapCoord damageCell = centre(damage, m1), hitsCell = centre(hits, m2);
    std::fill(std::begin(damage), std::end(damage), 0);
    std::fill(std::begin(hits), std::end(hits), 0);
    if (damageMax > 30) {
      attackTargets.emplace(WrapAdd(WrapMul(10, damageMax), 100), Target{damageCell, kAttackedPlace});
      ownTargets = true;
    } else if (hitsMax > 2) {
      attackTargets.emplace(WrapAdd(WrapMul(10, hitsMax), 100), Target{hitsCell, kAttackedPlace});
      ownTargets = true;
    }
    if (damageMax > 20 || hitsMax > 1)
      p.ThreatCountdown = 3;
  }

  // The player's own places are threatened: groups come free for them, defenders first, then
  // attackers of bases, and last one busy group strong enough for what waits at the best target.
  void FreeGroupsForOwnTargets() {
    if (idle.empty())
      MoveToIdle(defending, idle, [](const cTacticalGroup&) { return true; });
    if (idle.empty())
      MoveToIdle(attacking, idle, [](const cTacticalGroup& g) { return g.state != kStateAttackPlace; });
    if (!idle.empty() || !reserve.empty() || attacking.size() >= 4)
      return;
    const MapCoord target = attackTargets.begin()->second.cell;
    float d = kFar;
    for (int32_t t = 1; t < gGame.TownCount; ++t) {
      const cTown* town = gGame.Towns ? gGame.Towns[t].Get() : nullptr;
      MapCoord centre;
      if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p || !town->GetCentre(true, centre, true, false))
        continue;
      d = std::min(d, PositionDistanceSq(target, centre));
    }
    float f = 1.0f;
    if (d < kFar && std::sqrt(d) < 100.0f)
      f = std::sqrt(d) * 0.01f;
    const auto threat = static_cast<float>(SumHostileStrengthInSquare(target.x, target.y, 30.0f, &p));
    const float needed = f * RaceFactor(p) * threat;
    for (auto it = busy.begin(); it != busy.end(); ++it)
      if (!it->second->members.empty() && needed <= it->first) {
        MakeIdle(*it->second);
        idle.insert(*it);
        busy.erase(it);
        return;
      }
  }

  // A defence record worth 2 or more that no allied armed soldier and no attacking group is
  // near: the weight first, then the damage the player dealt there, then what it cost.
  void FindDefenceTargets() {
    for (const cTacInfo& record : p.TacticalInfo) {
      if (record.kind != kDefenceRecord || record.value < 2)
        continue;
      const MapCoord cell = record.cell;
      if (AlliedArmedSoldierNear(cell))
        continue;
      bool covered = false;
      for (auto& [strength, group] : attacking)
        covered = covered || PositionDistanceSq(group->objective, cell) < 100.0f;
      if (covered)
        continue;
      const auto capped = [](int32_t v) { return static_cast<int32_t>(std::min(static_cast<uint32_t>(v), 4095u)); };
      const int32_t key = WrapAdd(WrapMul(WrapAdd(WrapMul(record.value, 4097), capped(p.GetDamageDealtAt(cell))), 4095),
                                  capped(p.GetBlockCostAt(cell)));
      defenceTargets.emplace(key, Target{cell, kEnemyBase});
    }
  }

  bool AlliedArmedSoldierNear(MapCoord cell) const {
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->soldier != nullptr && IsArmed(*unit, true) &&
          gGame.GetRelationUnitToPlayer(unit, &p) == kRelationAllied &&
          PositionDistanceSq({unit->cellX, unit->cellY}, cell) < 100.0f)
        return true;
    return false;
  }

  // Gives the groups their duties, one group per round, until no group or no target is left.
  void Allocate() {
    float q = p.AttackShare;
    if ((!p.HasMine[0] && p.MineSite[0].x != 0) ||
        (p.Race != nullptr && p.Race->Id == 3 && !p.HasMine[1] && p.MineSite[1].x != 0) || ownTargets)
      q = 0.8f;
    const auto n = static_cast<int32_t>(idle.size() + defending.size() + attacking.size());
    const auto keep = static_cast<int32_t>(q * static_cast<float>(n) + 0.5f);
    const int32_t rest = n - keep;
    for (;;) {
      if (idle.empty() && attacking.empty() && defending.empty() && !(ownTargets && !reserve.empty()))
        return;
      if (attackTargets.empty() && defenceTargets.empty())
        return;
      const bool anyAttack = !attackTargets.empty();
      const int32_t bestScore = anyAttack ? attackTargets.begin()->first : 0;
      const bool urgent = anyAttack && bestScore > 160 && reserve.empty();
      const auto defendingCount = static_cast<int32_t>(defending.size());
      const auto attackingCount = static_cast<int32_t>(attacking.size());
      GroupSet* from = nullptr;
      GroupSet::iterator pick;
      bool attack = true;
      if (!idle.empty()) {
        from = &idle;
        pick = idle.begin();
        const int32_t a = std::max(rest - defendingCount, 0), b = std::max(keep - attackingCount, 0);
        attack = (anyAttack && bestScore > 100) || (a <= b && anyAttack) || defenceTargets.empty();
      } else if ((defendingCount > rest && anyAttack) || (!defending.empty() && urgent)) {
        from = &defending;
        pick = defending.begin();
      } else if ((attackingCount > keep && !defenceTargets.empty()) || (!attacking.empty() && urgent)) {
        from = &attacking;
        pick = std::prev(attacking.end());
        attack = urgent;
      } else if (anyAttack && bestScore > 100 && !reserve.empty()) {
        // Without a reserve group free to go, nothing is left to give out.
        if (!DispatchReserve())
          return;
        continue;
      } else {
        return;
      }
      const cRefPtr<cTacticalGroup> group = pick->second;
      from->erase(pick);
      MakeIdle(*group);
      if (attack)
        SendToAttack(*group);
      else
        SendToDefend(*group);
    }
  }

  // The best target, or a target near the group's old objective when that is nearer to it.
  void SendToAttack(cTacticalGroup& g) {
    if (attackTargets.empty())
      return;
    const MapCoord c = g.GetCentre();
    auto chosen = attackTargets.begin();
    float nearest = PositionDistanceSq(chosen->second.cell, c);
    if (g.objective.x != 0)
      for (auto it = std::next(attackTargets.begin()); it != attackTargets.end(); ++it)
        if (PositionDistanceSq(it->second.cell, g.objective) < 225.0f) {
          const float d = PositionDistanceSq(it->second.cell, c);
          if (d < nearest) {
            nearest = d;
            chosen = it;
          }
        }
    const auto [score, target] = *chosen;
    g.commands.clear();
    const bool base = target.kind == kEnemyBase;
    g.state = base ? kStateAttackBase : kStateAttackPlace;
    g.replanCountdown = base ? -1 : 1;
    g.objective = target.cell;
    g.objectiveRadius = 40.0f;
    if (score - 2 > 0)
      attackTargets.emplace(score - 2, target);
    attackTargets.erase(score);
  }

  void SendToDefend(cTacticalGroup& g) {
    if (defenceTargets.empty())
      return;
    const auto best = defenceTargets.begin();
    g.commands.clear();
    g.state = kStateDefend;
    g.replanCountdown = -1;
    g.objective = best->second.cell;
    defenceTargets.erase(best);
  }

  // The reserve group without an objective nearest to the best target goes there (a later one
  // only when more than 25 nearer); false when no reserve group is free.
  bool DispatchReserve() {
    const auto target = attackTargets.begin();
    auto chosen = reserve.end();
    float best = 2000025.0f;
    for (auto it = reserve.begin(); it != reserve.end(); ++it) {
      if (it->second->objective.x != 0)
        continue;
      const float d = PositionDistanceSq(it->second->GetCentre(), target->second.cell);
      if (d < best - 25.0f) {
        best = d;
        chosen = it;
      }
    }
    if (chosen == reserve.end())
      return false;
    cTacticalGroup& g = *chosen->second;
    g.objective = target->second.cell;
    g.commands.clear();
    reserve.erase(chosen);
    attackTargets.erase(target);
    return true;
  }

  // When none of the player's groups is gathering, each of its towns starts an attack group.
  void FoundAttackGroups() {
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
      if (group->player == &p && group->GetStatus() == 0)
        return;
    for (int32_t t = 1; t < gGame.TownCount; ++t) {
      cTown* town = gGame.Towns ? gGame.Towns[t].Get() : nullptr;
      if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p)
        continue;
      cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
      group->player = &p;
      group->homeTown = town;
      gGame.TacticalGroups.push_back(group);
      AppendAttackGroupForm(*group, p);
      group->state = kStateForming;
      group->replanCountdown = -1;
    }
  }

  cPlayer& p;
  GroupSet idle, defending, attacking, busy, reserve;
  TargetMap attackTargets, defenceTargets;
  bool ownTargets = false;
};

} // namespace

void RunMilitaryPass(cPlayer& player) { MilitaryPass(player).Run(); }

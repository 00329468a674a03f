// The workforce of the computer player: the survey of its buildings and workers, idle workers
// sent to work, the division of the workers between money, raw material and building, and the
// builders sent to the sites.
#include "ai/economy.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "ai/budgetaccounts.h"
#include "ai/freespot.h"
#include "ai/plannerhelpers.h"
#include "ai/taccmd.h"
#include "ai/tacticalgroup.h"
#include "platform/runtimerandom.h"

#include <algorithm>
#include <cstdint>

namespace {

// Surveys the computer player's buildings and soldiers into an EconomyState and then hands out the
// workers listed there. RunWorkforceSurvey fills the lists and weights, BalanceJobs takes workers
// off the back of freeWorkers for money or raw material, and AssignBuilders sends those left to
// work sites and then to repairable buildings. The steps share one state, so they need this order,
// with finishedMines and stocked filled before BalanceJobs. Orders already running are read back
// to keep workers at suitable jobs.
constexpr uint8_t kOrderMove = 18;
constexpr uint8_t kOrderGoToUnit = 20;
constexpr uint8_t kOrderGather = 22;
constexpr uint8_t kOrderWorkOnUnit = 23;
constexpr int32_t kFarAway = 2000000;

// The worker's running or next order; code 0 when it has none.
UnitMicroOp WorkforceCurrentOrder(const cUnit& unit) {
  UnitMicroOp current;
  // Only the code is reset, so callers test it before they read the arguments.
  if (!unit.orders.GetCurrent(current))
    current.code = 0;
  return current;
}

// A worker counts as idle when the game time lies outside the two seconds after it last started
// work at its cell.
bool IdleByStamp(const cUnit& worker, uint32_t now) {
  // The stamp is widened to 64 bits so that adding 2000 cannot wrap. With a stamp of 10000 the
  // worker is busy from 10000 to 12000 and idle at 12001; a stamp later than now also counts as
  // idle.
  const uint64_t stamp = worker.lastArrivalTime;
  return now < stamp || now > stamp + 2000;
}

// Reads the soldier and its person row unchecked; SurveySoldiers has tested both before it calls
// this.
bool IsGatheringWorker(const cUnit& worker, const cPlayer& player) {
  return player.Race != nullptr && worker.soldier->PersonRow->Id == player.Race->Id_WorkBag;
}

// Important entries end up ahead of all others but in reverse order of arrival, while the rest
// keep their order.
template <typename Entry> void AddByImportance(std::deque<Entry>& list, const Entry& entry, bool important) {
  if (important)
    list.push_front(entry);
  else
    list.push_back(entry);
}

// Takes 70 percent of the cost share and adds 13, so even a free repair asks for something. A cost
// of 100 at ratio 0.25 gives 17.5, cut to 17, and returns 30.
int32_t PartOf(int32_t cost, float ratio) {
  return static_cast<int32_t>(static_cast<double>(cost) * static_cast<double>(ratio) * 0.7) + 13;
}

// The building a work order names: the slot in the low half of its first argument, flagged 0x200
// in the high half.
cUnit* WorkTarget(const UnitMicroOp& order) {
  // An argument of 0x02000005 names slot 5, while 0x00000005 names no building. A non-null answer
  // is alive and has its building part, so callers may use both.
  if ((order.argA >> 16 & 0x200u) == 0)
    return nullptr;
  cUnit* unit = gWorld.objekty.UnitInSlot(static_cast<int32_t>(order.argA & 0xFFFFu));
  return unit != nullptr && unit->IsAlive() && unit->building != nullptr ? unit : nullptr;
}

// Walks the whole building list and narrows it step by step: general counts and ratios first, then
// the repairable list, then the work sites. A building that drops out at a later test has still
// been counted by the earlier ones.
void SurveyBuildings(cPlayer& p, EconomyState& s, float& desired, int32_t& weights) {
  int32_t(&needs)[4][2] = p.Ai.needs;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr)
      continue;
    cHouse& house = *unit->building;
    const cBuildingType* type = house.buildingType;
    const cTown* town = house.info[0].town;
    if (type == nullptr || town == nullptr || town->OwnerPlayer != &p || type->Id == 89)
      continue;
    if (type->Id == 65)
      for (const cRefPtr<cRestore>& restore : unit->restores)
        if (restore->row != nullptr && restore->row->Id == 9 && restore->ready != 0)
          s.restoration = restore.Get();
    const bool freePlace = MineHasFreePlace(unit);
    if (!freePlace)
      ++s.nonMines;
    // A building with neither tag bit asks for 0.3 of a worker, so ten of them ask for about
    // three.
    if ((type->tag & (0x800u | 0x4u)) == 0)
      desired += 0.3f;
    const int32_t hitPoints = house.info[0].maxHitPoints, damage = house.info[0].damage;
    // Must be zeroed before SurveySoldiers runs, which adds one for each worker found working on
    // the building.
    unit->AiAssignedWorkers = 0.0f;
    // The tests against zero here and below avoid a division by zero; the unit then keeps the
    // ratio it had.
    if (hitPoints != 0)
      unit->AiDamageRatio = static_cast<float>(damage) / static_cast<float>(hitPoints);
    if (type->Doba != 0)
      unit->AiBuildRatio = static_cast<float>(house.info[0].buildCounter) / static_cast<float>(type->Doba);
    if (freePlace && !IsMineWorkable(unit, false))
      continue;
    if (type->Opravovat == 0 || IsSpecialBuildingType(unit))
      continue;
    // The weight starts at 1, becomes 2 for an unfinished or damaged building, gains 1 when more
    // than half the hit points are lost and doubles for an important one. An unfinished, badly
    // damaged, important building weighs (2 + 1) * 2 = 6.
    const bool unfinished = house.info[0].buildCounter < type->Doba;
    int32_t w = 1;
    if (unfinished) {
      ++s.unfinished;
      w = 2;
    } else if (damage > 0) {
      w = 2;
    }
    if (damage > hitPoints / 2)
      ++w;
    const bool important = unit->importance == 2;
    if (important)
      w *= 2;
    weights += w;
    // Intact buildings are listed too, with weight 1, because this list also serves as the
    // destinations for workers with nothing to do.
    AddByImportance(s.repairable, WorkSite{unit, w}, important);
    if (w <= 1)
      continue;
    const bool damaged = damage > 0;
    if (damaged) {
      needs[kNeedRepair][0] = WrapAdd(needs[kNeedRepair][0], PartOf(type->Cena, unit->AiDamageRatio));
      needs[kNeedRepair][1] = WrapAdd(needs[kNeedRepair][1], PartOf(type->Cena_Surov, unit->AiDamageRatio));
    }
    // An important intact building has weight 2 and gets this far, but is no work site. Unfinished
    // buildings always qualify, while merely damaged ones need more than 10 in both repair
    // accounts.
    if (unfinished ||
        (damaged && p.Ai.MoneyAccounts[kAccountRepair] > 10 && p.Ai.RawAccounts[kAccountRepair] > 10))
      AddByImportance(s.workSites, WorkSite{unit, w}, important);
  }
}

// Returns the number of idle workers.
int32_t SurveySoldiers(cPlayer& p, EconomyState& s, uint32_t now) {
  // Only the per-type counts are cleared here. The other counters and the worker lists are added
  // to, so they have to start empty.
  s.perType.clear();
  int32_t hostileFlyers = 0, idle = 0;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->soldier == nullptr || unit->soldier->PersonRow == nullptr)
      continue;
    const cPersonType& row = *unit->soldier->PersonRow;
    const cPlayer* owner = unit->soldier->OwnerPlayer;
    if (owner != &p) {
      // Soldiers of other players matter only for the air threat and are skipped for everything
      // else.
      if (gGame.GetRelation(&p, owner) == kRelationHostile && row.Air_unit != 0)
        ++hostileFlyers;
      continue;
    }
    ++s.perType[row.Id];
    ++s.soldiers;
    if ((row.Type & 8) != 0)
      ++s.typeBit3Soldiers;
    if ((row.Type & 1) == 0)
      continue;
    ++s.workers;
    // A lifted worker counts in the total but joins no list, so the total can be larger than both
    // lists together.
    if (unit->lifted != 0)
      continue;
    const UnitMicroOp order = WorkforceCurrentOrder(*unit);
    const auto gatherer = [&] {
      if (IsGatheringWorker(*unit, p))
        s.raceWorkers.push_back(unit);
      else
        s.freeWorkers.push_back(unit);
    };
    // The end of the list decides who is taken first. BalanceJobs takes from the back, so free
    // workers who already gather go there, while those without an order or merely walking go to
    // the front and tend to be left for AssignBuilders.
    switch (order.code) {
    case 0:
    case kOrderGoToUnit:
      s.freeWorkers.push_front(unit);
      break;
    case kOrderMove:
      s.freeWorkers.push_front(unit);
      idle += IdleByStamp(*unit, now) ? 1 : 0;
      break;
    case kOrderGather:
      gatherer();
      idle += IdleByStamp(*unit, now) ? 1 : 0;
      break;
    default:
      if (order.code == kOrderWorkOnUnit)
        if (cUnit* target = WorkTarget(order))
          target->AiAssignedWorkers += 1.0f;
      // A builder whose work kind is 0 joins no list and is left at its site. AssignBuilders sets
      // that kind to 0 when it sends a worker to build.
      if (unit->soldier->Work.kind != 0)
        gatherer();
      break;
    }
  }
  // Exactly one hostile flyer leaves the flag as it was, so the answer does not flip when a single
  // one comes or goes.
  if (hostileFlyers > 1)
    p.EnemyHasAir = true;
  else if (hostileFlyers == 0)
    p.EnemyHasAir = false;
  return idle;
}

// Every worker of the list that is idle goes to a random building of the repairable list and
// leaves the list; the free workers' walk also clears the area around stuck workers, once per 30
// workers examined.
void SendIdleWorkers(cPlayer& p, EconomyState& s, std::deque<cUnit*>& list, bool stuckCheck, uint32_t now) {
  // The repairable list must not be empty, since its size is the divisor of the random choice
  // below; RunWorkforceSurvey checks that first.
  for (auto it = list.begin(); it != list.end();) {
    cUnit& worker = **it;
    if (stuckCheck && worker.lifted != 0) {
      it = list.erase(it);
      continue;
    }
    cUnit* building = s.repairable[static_cast<size_t>(RuntimeRand()) % s.repairable.size()].building;
    const UnitMicroOp order = WorkforceCurrentOrder(worker);
    // A worker without an order is idle at once. One moving or gathering is idle only by its
    // stamp, and one with any other order is not idle.
    const bool idle = order.code == 0 || ((order.code == kOrderMove || order.code == kOrderGoToUnit ||
                                            order.code == kOrderGather) &&
                                           IdleByStamp(worker, now));
    if (stuckCheck) {
      const uint64_t stamp = worker.lastArrivalTime;
      // A stamp later than now is tested first, because the unsigned subtraction would otherwise
      // wrap to a huge age.
      const bool stuck = stamp > now || now - stamp > 4000;
      // The count is kept in the player and so runs on from pass to pass. Past 30 it waits for the
      // next stuck worker, clears around that one and starts again.
      if (stuck && p.StuckWorkersExamined >= 30) {
        ClearAreaAround(worker.cellX, worker.cellY, 8, 8, 10, &p);
        p.StuckWorkersExamined = 0;
      }
      ++p.StuckWorkersExamined;
    }
    if (!idle) {
      ++it;
      continue;
    }
    // An idle worker that may not be ordered now leaves the list as well, so the later steps do
    // not pick it.
    if (CanAiOrderUnit(worker))
      OrderGoToUnit(&worker, building, false, false);
    it = list.erase(it);
  }
}

// The answer 0 or 1 is also the index into finishedMines: 0 for the mines of money jobs, 1 for
// those of raw material jobs. The first deposit wins when both flags are set, and -1 means
// neither.
int32_t MineKind(const cUnit& mine) {
  const cBuildingType* type = mine.building != nullptr ? mine.building->buildingType : nullptr;
  if (type == nullptr)
    return -1;
  if ((type->SpecialFlags & kMineOnFirstDeposit) != 0)
    return 0;
  return (type->SpecialFlags & kMineOnSecondDeposit) != 0 ? 1 : -1;
}

// The unit in the slot of an order's argument, when it lives.
cUnit* WorkforceLiveUnitInSlot(uint32_t argument) {
  // Unlike WorkTarget this needs no flag and accepts units without a building part, so callers
  // check that themselves.
  cUnit* unit = gWorld.objekty.UnitInSlot(static_cast<int32_t>(argument & 0xFFFFu));
  return unit != nullptr && unit->IsAlive() ? unit : nullptr;
}

bool IsFinishedMine(const cUnit* unit) { return unit != nullptr && IsMineWorkable(unit, true); }

// The entry of a map holding the building, else the map's end.
BuildingsByStoreDistance::const_iterator Find(const BuildingsByStoreDistance& map, const cUnit* building) {
  // The map is keyed by distance, so finding a building takes a walk over all entries.
  return std::find_if(map.begin(), map.end(), [building](const auto& entry) { return entry.second == building; });
}

// The building of the map nearest to the worker among those whose storehouse lies less than
// 1600 beyond the nearest storehouse distance of the map.
cUnit* NearestWithinReach(const BuildingsByStoreDistance& map, const cUnit& worker) {
  if (map.empty())
    return nullptr;
  // Relies on the map being sorted by distance, with the smallest key first. With a nearest
  // storehouse distance of 500, entries below 2100 are considered, and the worker's own distance
  // then decides.
  const float limit = map.begin()->first + 1600.0f;
  cUnit* best = nullptr;
  float bestDistance = static_cast<float>(kFarAway);
  for (const auto& [distance, building] : map)
    if (distance < limit) {
      const float d = UnitDistanceSq(worker, *building);
      if (d < bestDistance) {
        bestDistance = d;
        best = building;
      }
    }
  // Null is possible for a filled map too, when no candidate is closer than the starting distance
  // of 2000000.
  return best;
}

enum Job { kNoJob, kMoneyJob, kRawJob };

// Workers still to be placed: t in all, m on money, r on raw material. Take counts any job other
// than money as raw material, so it must be called only for a real job.
struct Quotas {
  int32_t t = 0, m = 0, r = 0;
  void Take(Job job) {
    --t;
    if (job == kMoneyJob)
      --m;
    else
      --r;
  }
};

} // namespace

void RunWorkforceSurvey(cPlayer& p, EconomyState& s) {
  p.Ai.needs[kNeedRepair][0] = p.Ai.needs[kNeedRepair][1] = 0;
  float desired = 0.0f;
  int32_t weights = 0;
  SurveyBuildings(p, s, desired, weights);
  desired = std::max(desired, 4.0f);
  // Takes the smaller of the weights and the desired number, but at least 9. Weights of 30 against
  // 12.6 desired give 12, and weights of 5 are raised to 9.
  s.wantedWorkers = std::max(static_cast<float>(weights) <= desired ? weights : static_cast<int32_t>(desired), 9);

  const uint32_t now = GameTimeMs();
  const int32_t idle = SurveySoldiers(p, s, now);

  // A player at its unit limit stops recruiting into its groups. A command's type name is never
  // that of a join rule, so this finds nothing to stop.
  if (s.soldiers >= p.MaxUnitsCount)
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
      if (group->player == &p && !group->members.empty() && group->GetStatus() == 0 &&
          !group->commands.empty() && group->commands.front()->GetTypeName() == "cGroupJoinControl") {
        group->commands.pop_front();
        group->state = 0;
      }

  // Four idle workers start the countdown. While it is above zero idle workers are sent out in
  // every survey, even if fewer are idle by then.
  if (idle > 3)
    p.PlannerCountdowns[0] = 100;
  if (p.PlannerCountdowns[0] > 0 && !s.repairable.empty()) {
    SendIdleWorkers(p, s, s.freeWorkers, true, now);
    SendIdleWorkers(p, s, s.raceWorkers, false, now);
  }
}

void BalanceJobs(cPlayer& p, EconomyState& s) {
  const int32_t w = s.workers;
  // The race decides where raw material comes from: mines on the second deposit for race 3,
  // stocked buildings for race 2, and otherwise the resource site, where a zero cell means none.
  const int32_t race = p.Race != nullptr ? p.Race->Id : 0;
  const bool moneyMine = !s.finishedMines[0].empty();
  const bool rawSource = race == 3   ? !s.finishedMines[1].empty()
                         : race == 2 ? !s.stocked.empty()
                                     : p.ResourceSite != MapCoord{};
  Quotas q;
  // Sets how many workers gather. Ten workers give 5, six give 3, four give 2 and three give 1.
  // Without work sites everyone listed gathers; with them at least one worker is kept back for
  // building.
  q.t = 3;
  if (w > 7)
    q.t = w / 2;
  if (w > 2 && w < 5)
    q.t = w - 2;
  q.t = std::max(q.t, 0);
  if (s.workSites.empty())
    q.t = static_cast<int32_t>(s.raceWorkers.size() + s.freeWorkers.size());
  else if (q.t >= w && q.t >= 1)
    q.t = w - 1;

  const int32_t(&needs)[4][2] = p.Ai.needs;
  // The sums are made in 64 bits because several large needs could overflow 32.
  const int64_t moneyNeeds = int64_t{needs[kNeedBuilding][0]} + needs[kNeedProduction][0] + needs[kNeedRepair][0];
  const int64_t rawNeeds = int64_t{needs[kNeedProduction][1]} + needs[kNeedBuilding][1] + needs[kNeedRepair][1];
  // Plenty means 1.1 times the needs is still covered after setting aside the reserve, counted as
  // at most 400. Needs of 1000 with such a reserve take more than 1500 in hand.
  const bool moneyPlenty = 1.1 * static_cast<double>(moneyNeeds) <
                           static_cast<double>(p.Penize) - std::min(p.Ai.MoneyAccounts[kAccountReserve], 400);
  const bool rawPlenty = 1.1 * static_cast<double>(rawNeeds) <
                         static_cast<double>(p.Surovina) - std::min(p.Ai.RawAccounts[kAccountReserve], 400);
  if (!s.workSites.empty() && w < 5 && moneyPlenty && rawPlenty)
    q.t = std::max(w - 2, 0);
  // Without workers W - 1 above would ask for -1.
  q.t = std::clamp(q.t, 0, std::max(w, 0));

  const int64_t all = moneyNeeds + rawNeeds;
  // f is the share of gatherers sent for money, 0.75 when nothing is needed. The later tests
  // override the earlier ones: with plenty of both it ends at 0.9, and a missing source outranks
  // any plenty.
  double f = all <= 0 ? 0.75 : std::clamp(static_cast<double>(moneyNeeds) / static_cast<double>(all), 0.2, 0.8);
  if (moneyPlenty)
    f = 0.1;
  if (rawPlenty)
    f = 0.9;
  if (!moneyMine)
    f = 0.0;
  if (!rawSource)
    f = 1.0;
  // The cut favours money: 5 gatherers at 0.75 give 1 for raw material and 4 for money.
  q.r = static_cast<int32_t>((1.0 - f) * q.t);
  q.m = q.t - q.r;
  // With more than three workers each job gets at least one, and the lines after it take that back
  // where the source is missing. Money then fills any gap up to the total.
  if (q.m < 1 && w > 3)
    q.m = 1;
  if (q.r < 1 && w > 3)
    q.r = 1;
  if (!moneyMine)
    q.m = 0;
  if (!rawSource)
    q.r = 0;
  if (moneyMine && q.m + q.r < q.t)
    q.m = q.t - q.r;
  // Stored before the workers already gathering are subtracted, so it holds the whole targets.
  s.jobs = {q.t, q.m, q.r, static_cast<float>(f)};

  // The race's gatherers already at work count against the quotas.
  for (cUnit* worker : s.raceWorkers) {
    const UnitMicroOp order = WorkforceCurrentOrder(*worker);
    if (order.code != kOrderGather)
      continue;
    // Values 1 and 4 count as raw material outright. Value 2 counts by the kind of finished mine
    // in the slot of argB, and 3 only for a stocked building of type 89.
    const uint32_t sub = order.argA;
    if (sub == 1 || sub == 4) {
      q.Take(kRawJob);
    } else if (sub == 2 && IsFinishedMine(WorkforceLiveUnitInSlot(order.argB))) {
      q.Take(MineKind(*WorkforceLiveUnitInSlot(order.argB)) == 0 ? kMoneyJob : kRawJob);
    } else if (sub == 3) {
      const cUnit* building = WorkforceLiveUnitInSlot(order.argB);
      if (building != nullptr && building->building != nullptr && building->building->buildingType != nullptr &&
          building->building->buildingType->Id == 89 && IsBuildingType89Stocked(building))
        q.Take(kRawJob);
    }
  }
  // More gatherers than planned push a quota below zero; it is raised to 0, so nobody is withdrawn
  // and the other job's quota stays as it is.
  q.m = std::max(q.m, 0);
  q.r = std::max(q.r, 0);

  while (!s.freeWorkers.empty() && q.t != 0 && q.m + q.r != 0) {
    cUnit& worker = *s.freeWorkers.back();
    const UnitMicroOp order = WorkforceCurrentOrder(worker);
    Job job = kNoJob;
    cUnit* remembered = nullptr;
    // A gatherer stays with its present job if the place still yields. The building is remembered
    // only for a mine or stocked building; values 1 and 4 leave it null.
    if (order.code == kOrderGather) {
      cUnit* at = WorkforceLiveUnitInSlot(order.argB);
      if (order.argA == 1 || order.argA == 4) {
        job = kRawJob;
      } else if (order.argA == 3 && at != nullptr && IsBuildingType89Stocked(at)) {
        job = kRawJob;
        remembered = at;
      } else if (order.argA == 2 && IsFinishedMine(at)) {
        job = MineKind(*at) == 0 ? kMoneyJob : kRawJob;
        remembered = at;
      }
    }
    // A full quota cancels the present job, and the remembered place with it, so the new choice
    // starts afresh.
    if ((job == kMoneyJob && q.m == 0) || (job == kRawJob && q.r == 0)) {
      job = kNoJob;
      remembered = nullptr;
    }
    const bool keptJob = job != kNoJob;
    if (job == kNoJob) {
      // The coin only decides which job is tried first; the other is taken when that quota is used
      // up.
      if ((RuntimeRand() & 1) != 0)
        job = q.m > 0 ? kMoneyJob : q.r > 0 ? kRawJob : kNoJob;
      else
        job = q.r > 0 ? kRawJob : q.m > 0 ? kMoneyJob : kNoJob;
    }
    if (job == kNoJob)
      break;
    s.freeWorkers.pop_back();
    if (order.code != kOrderGather && CanAiOrderUnit(worker))
      OrderStop(&worker, 2);
    cWork& work = worker.soldier->Work;
    if (job == kMoneyJob || race == 3) {
      const int32_t kind = job == kMoneyJob ? 0 : 1;
      const BuildingsByStoreDistance& mines = s.finishedMines[kind];
      cUnit* chosen = nullptr;
      if (remembered != nullptr && MineKind(*remembered) == kind) {
        // A nearer mine, 400 nearer to its storehouse than the remembered one; none keeps it.
        const auto entry = Find(mines, remembered);
        const bool stored = entry != mines.end() && entry->first < static_cast<float>(kFarAway);
        // A remembered mine at distance 1500 is given up only for one at 1100 or less, which stops
        // workers switching over small gains. The random choice spreads them over the better
        // mines.
        const float d = stored ? entry->first - 400.0f : static_cast<float>(kFarAway);
        if (stored && d < 1999999.0f) {
          std::vector<cUnit*> nearer;
          for (const auto& [distance, mine] : mines)
            if (distance <= d)
              nearer.push_back(mine);
          if (!nearer.empty())
            chosen = nearer[static_cast<size_t>(RuntimeRand()) % nearer.size()];
        }
      } else {
        chosen = NearestWithinReach(mines, worker);
      }
      if (chosen != nullptr && chosen != remembered) {
        const MapCoord at = UnitCell(*chosen);
        work.SetAtCell(at.x, at.y, false);
      }
      q.Take(job);
    } else if (race == 2) {
      if (order.code != kOrderGather && CanAiOrderUnit(worker))
        OrderStop(&worker, 2);
      if (remembered == nullptr)
        if (cUnit* stocked = NearestWithinReach(s.stocked, worker)) {
          const MapCoord at = UnitCell(*stocked);
          work.SetAtCell(at.x, at.y, false);
        }
      q.Take(kRawJob);
    } else if (p.ResourceSite != MapCoord{}) {
      // Only a worker new to this job is pointed at the resource site; one that kept it goes on
      // with the place it has.
      if (!keptJob) {
        work.x = p.ResourceSite.x;
        work.y = p.ResourceSite.y;
        work.target.Reset();
        work.kind = race == 4 ? 4 : 2;
      }
      q.Take(kRawJob);
    }
  }
}

void AssignBuilders(cPlayer& p, EconomyState& s) {
  if (!s.workSites.empty() && !s.freeWorkers.empty()) {
    // Moves up to 19 random sites to the front. The search below takes a site only when strictly
    // nearer, so the order decides between sites at equal distance.
    const int32_t moves = RuntimeRand() % 20;
    for (int32_t i = 0; i < moves; ++i) {
      const auto it = s.workSites.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(RuntimeRand()) %
                                                                        s.workSites.size());
      // Copied before the erase, which invalidates the iterator.
      const WorkSite site = *it;
      s.workSites.erase(it);
      s.workSites.push_front(site);
    }
  }
  for (auto it = s.freeWorkers.begin(); it != s.freeWorkers.end();) {
    cUnit& worker = **it;
    const cUnit* target = nullptr;
    if (const UnitMicroOp order = WorkforceCurrentOrder(worker); order.code == kOrderWorkOnUnit)
      target = WorkTarget(order);
    cUnit* nearest = nullptr;
    float best = 0.0f;
    for (const WorkSite& site : s.workSites) {
      cUnit& b = *site.building;
      if (&b == target)
        continue;
      // Later tests replace earlier ones: an unfinished building with a damage ratio of 0.7 ends
      // at 20, and an important one has in effect no limit. A building is passed over only when
      // its count exceeds the cap.
      float cap = 3.0f;
      if (b.AiDamageRatio > 0.3f)
        cap = 5.0f;
      if (b.AiDamageRatio > 0.6f)
        cap = 10.0f;
      if (b.AiBuildRatio < 1.0f)
        cap = 20.0f;
      if (b.importance == 2)
        cap = 16777215.0f;
      if (b.AiAssignedWorkers > cap)
        continue;
      const float d = UnitDistanceSq(worker, b);
      if (nearest == nullptr || d < best) {
        nearest = &b;
        best = d;
      }
    }
    if (nearest == nullptr) {
      ++it;
      continue;
    }
    // With the kind at 0 the next survey leaves this builder out of the worker lists instead of
    // offering it for gathering.
    worker.soldier->Work.kind = 0;
    if (CanAiOrderUnit(worker))
      cGame::OrderAttackBuilding(&worker, nearest, 1, 0x200, false, false);
    it = s.freeWorkers.erase(it);
  }

  // The rest goes to the buildings of the player, at most two to each in a round.
  std::erase_if(s.freeWorkers, [](const cUnit* worker) { return worker->orders.HasCommands(); });
  if (!s.freeWorkers.empty() && !s.repairable.empty()) {
    std::vector<std::pair<cUnit*, int32_t>> offer;
    int32_t sent = 0;
    for (cUnit* worker : s.freeWorkers) {
      // The offer is refilled from the repairable list once each building has had its two workers,
      // so there is always one to choose.
      if (offer.empty())
        for (const WorkSite& site : s.repairable)
          offer.emplace_back(site.building, 0);
      auto nearest = offer.begin();
      float best = UnitDistanceSq(*worker, *nearest->first);
      for (auto it = std::next(offer.begin()); it != offer.end(); ++it)
        if (const float d = UnitDistanceSq(*worker, *it->first); d < best) {
          best = d;
          nearest = it;
        }
      cUnit& building = *nearest->first;
      MapCoord idle = UnitCell(building);
      // The distance is squared, so 100 means 10. A nearer worker gets no order and takes the
      // building's own cell as its idle point.
      if (best >= 100.0f) {
        if (CanAiOrderUnit(*worker))
          OrderGoToUnit(worker, &building, false, false);
        // The spot found is taken whatever the search answers.
        FindFreeSpotNear(*worker, idle);
      }
      worker->AiIdlePoint = idle;
      // The erase comes last because it invalidates the iterator; building refers to the unit
      // itself and not to the entry.
      if (++nearest->second == 2)
        offer.erase(nearest);
      // Ends the round after the eleventh worker.
      if (++sent > 10)
        break;
    }
  }
  p.PlannerPass = 2;
}

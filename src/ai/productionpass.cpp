// The computer player's production pass and its research planning.
#include "ai/production.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/research.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/budgetaccounts.h"
#include "ai/economy.h"
#include "ai/joincontrol.h"
#include "ai/plannerhelpers.h"
#include "ai/tacticalgroup.h"
#include "ai/typeratings.h"
#include "platform/runtimerandom.h"
#include "utils/utils.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

// Turns the wants of one computer player into research and person orders, paid from its research
// and production accounts. The pass collects requests per person type from tactical groups, the
// worker shortage, heroes on offer and towns, then serves the types by a key made of demand and
// earlier production. Queues are cleaned in between, because the refunds feed the production
// account and the emptied buildings become the producers that can be given orders. An order that
// lacks money, raw material or a producer adds its price to the player's needs instead.
constexpr int32_t kPriceSlot = 6, kRawPriceSlot = 7;
constexpr int32_t kHeroGap = 172800;
const char* const kHeroSlots[3] = {"HERO0", "HERO1", "HERO2"};

// A building is researching when its timer slot holds a timer other than production's.
bool IsResearching(const cUnit& building) {
  return building.timer != nullptr && static_cast<uint32_t>(building.timer->tag) != cHouse::kProductionMarker;
}

// Tests the construction of the building, not its queue: buildCounter must have reached the type's
// Doba. A unit that passes has a non-null building and buildingType, which is why users of
// ForEachOwnBuilding dereference both without a test.
bool ProductionIsFinished(const cUnit& unit) {
  const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
  return unit.IsAlive() && type != nullptr && unit.building->info[0].buildCounter == type->Doba;
}

// Every finished building of the player's active towns, in town and slot order.
template <typename F> void ForEachOwnBuilding(const cPlayer& p, F&& f) {
  for (int32_t t = 1; t < gGame.TownCount; ++t) {
    cTown* town = gGame.TownAt(t);
    if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p)
      continue;
    for (int32_t slot : town->Houses)
      if (cUnit* unit = gWorld.objekty.UnitInSlot(slot); unit != nullptr && ProductionIsFinished(*unit))
        f(*unit, *town);
  }
}

// Building type 0 is refused first, since an Id_Build column holding 0 would otherwise match it.
bool BuildsType(int32_t buildingType, int32_t a, int32_t b, int32_t c) {
  return buildingType != 0 && (buildingType == a || buildingType == b || buildingType == c);
}

// Who wants a person type: the amount still wanted, the group or town asking, where the new
// persons gather, and for a hero the building and slot that offer it.
struct Request {
  int32_t amount = 0;
  cRefPtr<cTacticalGroup> group;
  cTown* town = nullptr;
  // ChooseProducer reads x == 0 as no gathering cell.
  MapCoord rally;
  // Non-zero sends the request to HireHero in Order; heroBuilding and heroSlot are filled in only
  // then.
  int32_t hero = 0;
  cUnit* heroBuilding = nullptr;
  int32_t heroSlot = 0;
};

// Lives for a single pass: requests, free producers and queue totals start empty each time, while
// the produced counts and the class counts in tables[0] stay with the player and carry over to the
// next pass.
class ProductionPass {
public:
  ProductionPass(cPlayer& player, EconomyState& state) : p(player), s(state) {}

  void Run() {
    // Only the demand in first is rebuilt; second holds the produced count and must survive, or
    // the types made least so far would lose their precedence.
    for (int32_t i = 0; i < p.PersonTypeRecordCount; ++i) {
      p.PersonTypeRecords[i].first = 0;
      p.PersonTypeRecords[i].records.clear();
    }
    // At the unit limit the pass ends before research and queue cleaning, and the needs keep their
    // previous values.
    if (s.soldiers >= p.MaxUnitsCount) {
      p.PlannerPass = 0;
      return;
    }
    // The order matters: CleanQueues judges queue entries by the requests gathered here, and Order
    // relies on the free producers and queue totals that CleanQueues leaves behind.
    GatherDemand();
    PlanResearch(p);
    // Cleared before Order because RaiseNeeds only adds to them.
    p.Ai.needs[kNeedProduction][0] = p.Ai.needs[kNeedProduction][1] = 0;
    CleanQueues();
    Order();
    RebalanceClassCounts(p.Ai.tables[0], s.workers);
    p.PlannerPass = 0;
  }

private:
  // No bounds check here: the type must have passed Known. Add lets only such types into requests,
  // so Order and Key can index with what they find there.
  int32_t& Demand(int32_t type) { return p.PersonTypeRecords[type].first; }
  int32_t& Produced(int32_t type) { return p.PersonTypeRecords[type].second; }
  bool Known(int32_t type) const { return type > 0 && type < p.PersonTypeRecordCount; }
  // The amount at this moment becomes the sort key, so the smallest request of a type comes first.
  // The key does not follow when Order later lowers the stored amount.
  void Add(int32_t type, const Request& request) {
    if (Known(type))
      requests[type].emplace(request.amount, request);
  }

  void GatherDemand() {
    // The highest group demand found so far; workers, heroes and town requests are ranked relative
    // to it further down.
    int32_t m = 0;
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups) {
      if (group->player != &p || group->commands.empty() || group->GetStatus() == 2)
        continue;
      int32_t quota[kUnitClasses] = {};
      cTacCmd& command = *group->commands.front();
      command.GetOpenQuota(quota);
      for (int32_t c = 1; c < kUnitClasses; ++c) {
        const int32_t t = group->homeTown != nullptr ? group->homeTown->ProductionClasses[c] : 0;
        if (quota[c] <= 0 || t == 0 || !Known(t))
          continue;
        Request r;
        r.amount = quota[c];
        r.group = group;
        r.rally = command.GetTargetPosition();
        Add(t, r);
        // Demand is the largest quota, not the sum: quotas 4 and 3 for one type give 4. For class
        // 3 against an enemy with air units each group also adds 1, so the same two give 5 and
        // then 6.
        Demand(t) = std::max(Demand(t), quota[c]) + (p.EnemyHasAir && c == 3 ? 1 : 0);
        m = std::max(m, Demand(t));
      }
    }
    const int64_t now = gGame.Timers.GameSecondClock;
    const bool early = now >= p.EarlyPeriodStart && now <= p.EarlyPeriodEnd;
    // Without a race the type is 0, which Known rejects, so no workers are requested.
    const int32_t worker = p.Race != nullptr ? p.Race->Id_Work : 0;
    if (s.workers < s.wantedWorkers && Known(worker)) {
      Request r;
      r.amount = s.wantedWorkers - s.workers;
      Add(worker, r);
      // With m = 5 an urgent worker shortage gets 7 and outranks a hero at 6; otherwise workers
      // tie with the strongest group demand. A demand of 0 is still served, since being in
      // requests is what counts.
      Demand(worker) = (early && s.workers < 6) || s.workers < 2 ? m + 2 : m;
    }
    // A clock that stands before the last hire also counts as due. The sum is formed in 64 bits,
    // so adding the gap cannot wrap at 32.
    const bool heroDue = now < p.Ai.LastHeroHireTime || now > int64_t{p.Ai.LastHeroHireTime} + kHeroGap;
    if (s.typeBit3Soldiers < 2 && heroDue && !early)
      for (const WorkSite& site : s.repairable) {
        cUnit& building = *site.building;
        if ((building.building->buildingType->tag & 0x8u) == 0)
          continue;
        for (int32_t n = 0; n < 3; ++n) {
          const auto property = building.properties.find(kHeroSlots[n]);
          // Stays 0 when the building lacks the property, and the slot is then skipped like one
          // that HireHero has emptied.
          int32_t h = 0;
          if (property != building.properties.end())
            property->second.GetInt(&h);
          const cHeroType* hero = RowAt(gGame.HeroTypes, gGame.HeroTypeCount, h);
          if (h == 0 || hero == nullptr || hero->Person == nullptr || !Known(hero->Person->Id))
            continue;
          Request r;
          r.amount = 1;
          r.hero = h;
          r.heroBuilding = &building;
          r.heroSlot = n;
          Add(hero->Person->Id, r);
          Demand(hero->Person->Id) = m + 1;
        }
      }
    // A town that asks for its special person type wants one of it.
    for (int32_t i = 1; i < gGame.TownCount; ++i) {
      cTown* town = gGame.TownAt(i);
      if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p || !Known(town->SpecialPersonType))
        continue;
      Request r;
      r.amount = 1;
      r.town = town;
      Add(town->SpecialPersonType, r);
      Demand(town->SpecialPersonType) = m;
    }
  }

  // Queues of the player's producers keep only wanted types (or a first entry more than half
  // done); the rest is refunded. Empty producers are free, the others' queues count.
  void CleanQueues() {
    ForEachOwnBuilding(p, [this](cUnit& unit, cTown&) {
      const int32_t kind = GetBuildingProductionKind(&unit);
      if (kind == 0 || IsResearching(unit))
        return;
      cHouse& house = *unit.building;
      std::list<int32_t> kept;
      bool dropped = false;
      bool first = true;
      for (int32_t t : house.productionQueue) {
        const bool wanted = requests.count(t) != 0;
        // The building has one timer, which belongs to the entry being produced, so HalfDone is
        // asked for the first entry alone.
        if (wanted || (first && HalfDone(unit))) {
          kept.push_back(t);
        } else {
          Refund(t);
          dropped = true;
        }
        first = false;
      }
      if (dropped)
        house.SetProductionQueue(kept);
      // Tested after the cleaning, so a building whose entries were all dropped can take a new
      // order in this same pass. Setting the rally x to 0 removes the old gathering cell.
      if (house.productionQueue.empty()) {
        freeProducers[kind].push_back(&unit);
        house.rallyPoint[0] = 0;
      } else {
        // Persons already queued count towards the unit limit in Order, and those of kind 1
        // towards the worker limit as well.
        queued += static_cast<int32_t>(house.productionQueue.size());
        if (kind == 1)
          queuedWorkers += static_cast<int32_t>(house.productionQueue.size());
      }
    });
  }

  static bool HalfDone(const cUnit& unit) {
    const cGameTimer* timer = unit.timer;
    if (timer == nullptr || static_cast<uint32_t>(timer->tag) != cHouse::kProductionMarker)
      return false;
    // StartTime and DueTime are in the timer's own clock, so the current time has to come from the
    // same one. With start 100 and due 160, time 130 is not yet enough and 131 is.
    const int64_t now = timer->OnMsClock != 0 ? gGame.Timers.MsClock : gGame.Timers.GameSecondClock;
    return static_cast<double>(now - timer->StartTime) > 0.5 * static_cast<double>(timer->DueTime - timer->StartTime);
  }

  // The treasury and the production account move together here as they do when an order is paid. A
  // type without a row refunds nothing, though its entry is still dropped.
  void Refund(int32_t t) {
    const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, t);
    if (row == nullptr)
      return;
    p.Penize = WrapAdd(p.Penize, row->base.properties[kPriceSlot]);
    p.Ai.MoneyAccounts[kAccountProduction] = WrapAdd(p.Ai.MoneyAccounts[kAccountProduction], row->base.properties[kPriceSlot]);
    p.Surovina = WrapAdd(p.Surovina, row->base.properties[kRawPriceSlot]);
    p.Ai.RawAccounts[kAccountProduction] = WrapAdd(p.Ai.RawAccounts[kAccountProduction], row->base.properties[kRawPriceSlot]);
  }

  void RaiseNeeds(int32_t money, int32_t raw) {
    p.Ai.needs[kNeedProduction][0] = WrapAdd(p.Ai.needs[kNeedProduction][0], money);
    p.Ai.needs[kNeedProduction][1] = WrapAdd(p.Ai.needs[kNeedProduction][1], raw);
  }

  int32_t Key(int32_t t) {
    // Clamped exactly as in Order, so the class count read here is the one raised there.
    const int32_t c = std::clamp(GetUnitTypeClass(t), 0, kUnitClasses - 1);
    return ProductionServiceKey(Demand(t), p.Ai.tables[0][c], Produced(t));
  }

  // The producer of the request among the free producers of the kind: in the requesting group's
  // home town when it has one, at random without a rally cell, else the nearest to the cell.
  cUnit* ChooseProducer(std::vector<cUnit*>& producers, const Request& r) {
    const cTown* home = r.group ? r.group->homeTown : nullptr;
    // Holds indices into producers rather than pointers, because the chosen entry has to be erased
    // from that list.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < producers.size(); ++i)
      if (home == nullptr || producers[i]->building->info[0].town == home)
        candidates.push_back(i);
    if (candidates.empty())
      return nullptr;
    size_t chosen = candidates.front();
    if (r.rally.x == 0) {
      chosen = candidates[static_cast<size_t>(RuntimeRand()) % candidates.size()];
    } else {
      // Candidates at this squared distance or beyond never win, and the first candidate then
      // stays chosen. Equal distances keep the earlier one.
      float best = 2000000.0f;
      for (size_t i : candidates)
        if (const float d = PositionDistanceSq(UnitCell(*producers[i]), r.rally); d < best) {
          best = d;
          chosen = i;
        }
    }
    cUnit* producer = producers[chosen];
    // Removed so that the building is not picked again in this pass; the pointer was copied first
    // because erase shifts the entries.
    producers.erase(producers.begin() + static_cast<std::ptrdiff_t>(chosen));
    return producer;
  }

  // A producer of a kind-3 type in the request's town: finished, idle, of one of its buildings.
  cUnit* TownProducer(const cPersonType& row, const Request& r) {
    // A request from a group looks in the group's home town, any other in the town that asked;
    // with neither there is no producer.
    const cTown* town = r.group ? r.group->homeTown : r.town;
    if (town == nullptr)
      return nullptr;
    for (int32_t slot : town->Houses) {
      cUnit* unit = gWorld.objekty.UnitInSlot(slot);
      // These buildings are found through the town instead of freeProducers, so the empty queue is
      // what keeps one from being given a second order.
      if (unit != nullptr && ProductionIsFinished(*unit) && unit->GetOwner() == &p && !IsResearching(*unit) &&
          unit->building->productionQueue.empty() &&
          BuildsType(unit->building->buildingType->Id, row.Id_Build1, row.Id_Build2, row.Id_Build3))
        return unit;
    }
    return nullptr;
  }

  void Order() {
    // The highest key comes first; types with equal keys keep the ascending type order in which
    // requests yields them.
    std::multimap<int32_t, int32_t, std::greater<int32_t>> order;
    for (const auto& [t, list] : requests)
      order.emplace(Key(t), t);
    while (!order.empty() && s.soldiers + queued < p.MaxUnitsCount) {
      const int32_t t = order.begin()->second;
      auto& list = requests[t];
      const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, t);
      if (list.empty() || row == nullptr) {
        order.erase(order.begin());
        continue;
      }
      const auto front = list.begin();
      // A reference into the list, so lowering amount changes the stored request; it must not be
      // used after front is erased.
      Request& r = front->second;
      const int32_t money = row->base.properties[kPriceSlot], raw = row->base.properties[kRawPriceSlot];
      if (r.hero != 0) {
        // The request goes whether or not the hire succeeded, and the type keeps its place for its
        // remaining requests.
        HireHero(r);
        list.erase(front);
        continue;
      }
      cUnit* producer = nullptr;
      const int32_t kind = GetPersonProductionKind(t);
      if (kind == 3) {
        producer = TownProducer(*row, r);
        if (producer == nullptr) {
          // No building of the request's town makes it: this request goes, the type stays.
          RaiseNeeds(money, raw);
          list.erase(front);
          continue;
        }
      } else {
        std::vector<cUnit*>& free = freeProducers[kind];
        // At the worker limit no producer is chosen, so the branch below drops the worker type for
        // the rest of the pass.
        const bool workerCapped = kind == 1 && s.workers + queuedWorkers >= p.MaxWorkersCount;
        if (!free.empty() && !workerCapped)
          producer = ChooseProducer(free, r);
      }
      // One failure removes the whole type from this pass, not just the request, which also
      // guarantees that the loop ends. A price equal to the account can still be paid.
      if (producer == nullptr || money > p.Ai.MoneyAccounts[kAccountProduction] ||
          raw > p.Ai.RawAccounts[kAccountProduction]) {
        RaiseNeeds(money, raw);
        order.erase(order.begin());
        continue;
      }
      p.Penize = WrapSub(p.Penize, money);
      p.Surovina = WrapSub(p.Surovina, raw);
      p.Ai.MoneyAccounts[kAccountProduction] = WrapSub(p.Ai.MoneyAccounts[kAccountProduction], money);
      p.Ai.RawAccounts[kAccountProduction] = WrapSub(p.Ai.RawAccounts[kAccountProduction], raw);
      // One person per turn, even for a request of several. The rest stays in amount, so another
      // type can be served in between.
      std::list<int32_t> queue{t};
      cHouse& house = *producer->building;
      house.SetProductionQueue(queue);
      house.rallyPoint[0] = r.rally.x;
      house.rallyPoint[1] = r.rally.y;
      // Null for worker and town requests, which replaces any group left from an earlier order.
      house.group = cRefPtr<cRefCounted>(r.group.Get());
      ++queued;
      if (kind == 1)
        ++queuedWorkers;
      Produced(t) = WrapAdd(Produced(t), 1);
      const int32_t c = std::clamp(GetUnitTypeClass(t), 0, kUnitClasses - 1);
      // A class 5 person counts as three, so one order lowers that class's part of the key by 3 *
      // 65536 and lets other classes overtake sooner.
      p.Ai.tables[0][c] = WrapAdd(p.Ai.tables[0][c], c == 5 ? 3 : 1);
      if (--r.amount <= 0)
        list.erase(front);
      RenormaliseProduced();
      RenormaliseProductionCounts(p.Ai.tables[0], kUnitClasses);
      // The type's key changed with its counts.
      order.erase(order.begin());
      // Two types of different classes with equal demand and zero counts alternate: after one
      // order the first falls from 255 * 65536 + 255 to 254 * 65536 + 254 below the demand part,
      // so the second leads. Types not served keep the key computed earlier.
      order.emplace(Key(t), t);
    }
  }

  void RenormaliseProduced() {
    // The produced counts sit inside the records, so they are copied to a plain array for the
    // shared function and written back.
    std::vector<int32_t> counts(static_cast<size_t>(p.PersonTypeRecordCount));
    for (int32_t i = 0; i < p.PersonTypeRecordCount; ++i)
      counts[static_cast<size_t>(i)] = p.PersonTypeRecords[i].second;
    RenormaliseProductionCounts(counts.data(), p.PersonTypeRecordCount);
    for (int32_t i = 0; i < p.PersonTypeRecordCount; ++i)
      p.PersonTypeRecords[i].second = counts[static_cast<size_t>(i)];
  }

  void HireHero(const Request& r) {
    const cHeroType* hero = RowAt(gGame.HeroTypes, gGame.HeroTypeCount, r.hero);
    if (hero == nullptr || hero->Person == nullptr || r.heroBuilding == nullptr)
      return;
    // Heroes cost money only, so the raw need is raised by 0. Nothing has been changed yet when
    // this returns.
    if (hero->Cena > p.Ai.MoneyAccounts[kAccountProduction]) {
      RaiseNeeds(hero->Cena, 0);
      return;
    }
    p.Penize = WrapSub(p.Penize, hero->Cena);
    p.Ai.MoneyAccounts[kAccountProduction] = WrapSub(p.Ai.MoneyAccounts[kAccountProduction], hero->Cena);
    r.heroBuilding->building->group = nullptr;
    CreatePerson(*r.heroBuilding, hero->Person->Id);
    // Empties the offer, so that GatherDemand does not request the same hero again in a later
    // pass.
    r.heroBuilding->properties[kHeroSlots[r.heroSlot]] = ScriptConstant(0, false);
    p.Ai.LastHeroHireTime = gGame.Timers.GameSecondClock;
  }

  cPlayer& p;
  EconomyState& s;
  std::map<int32_t, std::multimap<int32_t, Request>> requests;
  std::map<int32_t, std::vector<cUnit*>> freeProducers;
  int32_t queued = 0;
  int32_t queuedWorkers = 0;
};

} // namespace

void RunProductionPass(cPlayer& player, EconomyState& state) { ProductionPass(player, state).Run(); }

void PlanResearch(cPlayer& p) {
  p.Ai.needs[kNeedResearch][0] = p.Ai.needs[kNeedResearch][1] = 0;
  // An id of 0 means that the upgrade has no such prerequisite.
  const auto researched = [&p](int32_t id) { return id == 0 || p.UpgradeStates.Get(id) == kStateAvailable; };
  std::vector<cUnit*> idle;
  std::vector<int32_t> running;
  ForEachOwnBuilding(p, [&](cUnit& unit, cTown&) {
    // A research timer's tag is matched against upgrade ids below, which keeps an upgrade already
    // under way from becoming a candidate.
    if (IsResearching(unit))
      running.push_back(unit.timer->tag);
    else
      idle.push_back(&unit);
  });
  std::multimap<int32_t, cUpgradeType*, std::greater<int32_t>> candidates;
  for (int32_t t = 1; t < gGame.TownCount; ++t) {
    const cTown* town = gGame.TownAt(t);
    if (town == nullptr || town->Present == 0 || town->OwnerPlayer != &p)
      continue;
    for (const auto& [id, count] : town->UpgradeHouseCounts) {
      cUpgradeType* row = RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, id);
      if (count < 1 || row == nullptr || (id >= 201 && id <= 205) || id == 248 ||
          p.UpgradeStates.Get(id) != kStateNeedsResearch || !researched(row->Id_U_ex1) ||
          !researched(row->Id_U_ex2) || std::find(running.begin(), running.end(), id) != running.end())
        continue;
      // The required building must stand in the same town. It has to be alive but, unlike the
      // buildings in idle, need not be finished.
      if (row->Id_B_ex != 0 &&
          std::none_of(town->Houses.begin(), town->Houses.end(), [&](int32_t slot) {
            const cUnit* unit = gWorld.objekty.UnitInSlot(slot);
            return unit != nullptr && unit->IsAlive() && unit->building != nullptr &&
                   unit->building->buildingType != nullptr && unit->building->buildingType->Id == row->Id_B_ex;
          }))
        continue;
      candidates.emplace(RateUpgradePriority(*row), row);
    }
  }
  int32_t(&needs)[4][2] = p.Ai.needs;
  for (const auto& candidate : candidates) {
    cUpgradeType* row = candidate.second;
    // Any idle building of the player will do, also one in another town than the one that offered
    // the upgrade.
    const auto lab = std::find_if(idle.begin(), idle.end(), [row](const cUnit* unit) {
      return BuildsType(unit->building->buildingType->Id, row->Id_Build1, row->Id_Build2, row->Id_Build3);
    });
    if (lab == idle.end()) {
      needs[kNeedResearch][0] = WrapAdd(needs[kNeedResearch][0], row->Cena);
      return;
    }
    // Returning instead of trying the next candidate keeps the account for the most wanted
    // upgrade: a cheaper one of lower priority cannot use up the savings.
    if (row->Cena > p.Ai.MoneyAccounts[kAccountResearch] || row->Cena_surov > p.Ai.RawAccounts[kAccountResearch]) {
      needs[kNeedResearch][0] = WrapAdd(needs[kNeedResearch][0], row->Cena);
      needs[kNeedResearch][1] = WrapAdd(needs[kNeedResearch][1], row->Cena_surov);
      return;
    }
    p.Ai.MoneyAccounts[kAccountResearch] = WrapSub(p.Ai.MoneyAccounts[kAccountResearch], row->Cena);
    p.Ai.RawAccounts[kAccountResearch] = WrapSub(p.Ai.RawAccounts[kAccountResearch], row->Cena_surov);
    p.Penize = WrapSub(p.Penize, row->Cena);
    p.Surovina = WrapSub(p.Surovina, row->Cena_surov);
    StartResearch(row, *lab);
    // Each building starts at most one research per pass; the iterator is used above and is
    // invalid after this.
    idle.erase(lab);
  }
}

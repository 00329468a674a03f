// The computer player's building planning: its wishes become candidates, the needs of the
// budget and at most one building request per pass; then one town a pass gets a new wish for
// the building type it lacks most. And the site test of the building-position search.
#include "ai/economy.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapa.h"
#include "SGO/mapthings.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "ai/budgetaccounts.h"
#include "ai/plannerhelpers.h"
#include "ai/tacinfo.h"
#include "ai/targetchoice.h"
#include "ai/typeratings.h"
#include "platform/runtimerandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>

namespace {

// Each tag is a single bit, and the town's counts are indexed by that bit's number: 0x1 belongs to
// want[0], 0x200 to want[9] and 0x800 to want[11]. Changing a tag here means changing the matching
// index in SetDesiredCounts.
constexpr uint32_t kPlanTagHousing = 0x1;
constexpr uint32_t kTagStore = 0x4;
constexpr uint32_t kTagBigStore = 0x200;
constexpr uint32_t kTagFirst = 0x10;
constexpr uint32_t kPlanTagArmed = 0x800;
constexpr int32_t kRestorationType = 161;
constexpr size_t kMaxTowerHouses = 298;
constexpr size_t kMaxGatherMines = 31;

const cBuildingType* TypeRow(int32_t id) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id); }

bool IsHousing(const cBuildingType& type) { return (type.tag & kPlanTagHousing) != 0; }
bool IsArmedType(const cBuildingType& type) { return (type.tag & kPlanTagArmed) != 0; }

// The iterator points into the player's TacticalInfo list. It stays valid while other records are
// erased, but not once its own record is gone. A fixed candidate is built on the record's cell;
// the others go through the site search.
struct PlanCandidate {
  std::list<cTacInfo>::iterator record;
  bool fixed = false;
};

// Lives for a single pass: the tick and the hostile mask are read once at construction, so every
// record is judged against the same moment.
class BuildingPlanner {
public:
  BuildingPlanner(cPlayer& player, EconomyState& state)
      : p(player), s(state), tick(gWorld.worldTickCount), mask(static_cast<uint8_t>(HostileSlotMask(&player))) {}

  // The building needs are rebuilt from 0 on each pass, and RunBudgetPass uses them as the caps of
  // the building accounts. They are raised for the candidates before Request runs, so a pass that
  // ends with a request still leaves them complete. A town gets a new wish only when no request
  // was made.
  bool Run() {
    int32_t(&needs)[4][2] = p.Ai.needs;
    needs[kNeedBuilding][0] = needs[kNeedBuilding][1] = 0;
    CollectCandidates();
    DropThreatened();
    for (const PlanCandidate& c : candidates)
      if (const cBuildingType* type = TypeRow(c.record->value); type != nullptr && MayBuildMore(*type))
        RaiseNeeds(*type);
    if (Request())
      return true;
    PlanTown();
    return false;
  }

private:
  // Fewer buildings than the player may have, or a mine or housing, which are always wanted.
  bool MayBuildMore(const cBuildingType& type) const {
    return s.nonMines < p.MaxHousesCount || type.IsMine() || IsHousing(type);
  }
  // Each column takes its own maximum, not a sum: costs of 800/100 and 300/400 give needs of
  // 800/400, enough for either building but not for both.
  void RaiseNeeds(const cBuildingType& type) {
    int32_t(&needs)[4][2] = p.Ai.needs;
    needs[kNeedBuilding][0] = std::max(needs[kNeedBuilding][0], type.Cena);
    needs[kNeedBuilding][1] = std::max(needs[kNeedBuilding][1], type.Cena_Surov);
  }
  // Pushing to the front puts these types ahead in Request, the last one added being tried first.
  void Add(std::list<cTacInfo>::iterator record, bool fixed, const cBuildingType& type) {
    if ((type.tag & (kTagBigStore | kTagFirst)) != 0)
      candidates.push_front({record, fixed});
    else
      candidates.push_back({record, fixed});
  }

  bool HasPersons(int32_t type) const {
    const auto it = s.perType.find(type);
    return it != s.perType.end() && it->second > 0;
  }

  // A fixed site: nothing of its type stands there yet, and its retry delay has passed; then it
  // must be clear, belong to a town and be reachable from it.
  void ConsiderFixed(std::list<cTacInfo>::iterator r, const cBuildingType& type) {
    // The building must have this type and stand on exactly this cell; the same type overlapping
    // from another cell does not count as built.
    const cUnit* there = UnitOnCell(r->cell.x, r->cell.y);
    if (there != nullptr && there->building != nullptr && there->building->buildingType == &type &&
        UnitCell(*there) == r->cell)
      return;
    // A record of kind 1 starts its delay the first time it is seen here. One of kind 2 with
    // firstSeen 0 goes straight on to the site checks.
    if (r->firstSeen == 0 && r->kind == 1)
      r->firstSeen = tick;
    // Held in 64 bits so that adding the delay cannot wrap near the end of the 32-bit tick. Seen
    // at tick 5000, an armed type is tried from 6001 and any other from 7501.
    const uint64_t seen = r->firstSeen;
    if (!(r->firstSeen == 0 || (IsArmedType(type) && tick > seen + 1000) || tick > seen + 2500))
      return;
    // Cleared before the checks, so whatever their outcome a record of kind 1 begins a new delay
    // on the next pass.
    r->firstSeen = 0;
    r->lastTry = tick;
    if (ClearBuildSite(r->cell.x, r->cell.y, type.Id, &p) != 0)
      return;
    float distance = 0.0f;
    const cTown* town = CheckBuildSiteRules(r->cell.x, r->cell.y, type.Id, &p, &distance, nullptr, 0);
    if (town == nullptr || !IsCellReachableFromTown(r->cell, town))
      return;
    // A mine is a candidate only when its distance is below about 1414, the root of 1999900, and
    // it then goes to the front. Other types have no distance limit here and get their siteOk
    // stamp.
    if (!type.IsMine()) {
      r->siteOk = tick;
      Add(r, true, type);
    } else if (distance * distance < 1999900.0f) {
      candidates.push_front({r, true});
    }
  }

  void CollectCandidates() {
    for (auto r = p.TacticalInfo.begin(); r != p.TacticalInfo.end(); ++r) {
      const cBuildingType* type = TypeRow(r->value);
      if ((r->kind != 1 && r->kind != 2) || type == nullptr || (type->tag & kTagStore) != 0)
        continue;
      // These two types are pointless without their persons: 68 needs at least one of type 323,
      // and 145 one of type 418.
      if ((type->Id == 68 && !HasPersons(323)) || (type->Id == 145 && !HasPersons(418)))
        continue;
      // A wish with a duration that lies outside its 1000 ticks sets oldWishOpen, which keeps
      // PlanTown from adding another wish in this pass. Free placement skips the fixed-site
      // checks, as its cell is only where the search starts. Mines never take this path.
      if (r->kind == 2 && !type->IsMine()) {
        if (r->duration != 0 && (tick < r->start || tick > uint64_t{r->start} + 1000))
          oldWishOpen = true;
        if (r->freePlacement) {
          Add(r, false, *type);
          continue;
        }
      }
      ConsiderFixed(r, *type);
    }
  }

  void DropThreatened() {
    // Only fixed candidates can be judged by their cell; a free wish has no final site yet.
    std::erase_if(candidates, [this](const PlanCandidate& c) { return c.fixed && IsCellThreatened(p, c.record->cell); });
  }

  // Turns the best affordable candidate into a creation request; true when one was made.
  bool Request() {
    // Set once a candidate cannot be paid for. From then on cheaper buildings may not use up the
    // funds being saved, and only mines are still considered.
    bool onlyMines = false;
    const bool anyMine = std::any_of(candidates.begin(), candidates.end(), [](const PlanCandidate& c) {
      const cBuildingType* type = TypeRow(c.record->value);
      return type != nullptr && type->IsMine();
    });
    for (auto c = candidates.begin(); c != candidates.end(); ++c) {
      const auto r = c->record;
      const cBuildingType* type = TypeRow(r->value);
      if (type == nullptr || (onlyMines && !type->IsMine()) || !MayBuildMore(*type))
        continue;
      // Mines and storehouses may also draw on the reserve. Send sets the carry flag by the same
      // type test, so the two must stay in step. The sums are 64-bit because two full accounts
      // could overflow 32 bits.
      int64_t money = p.Ai.MoneyAccounts[kAccountBuilding], raw = p.Ai.RawAccounts[kAccountBuilding];
      if (IsMineOrStorehouseType(type->Id)) {
        money += p.Ai.MoneyAccounts[kAccountReserve];
        raw += p.Ai.RawAccounts[kAccountReserve];
      }
      const bool affordable = type->Cena <= money && type->Cena_Surov <= raw;
      if (c->fixed) {
        // The candidate keeps no town, so the rules are asked again to obtain it, and a site that
        // no longer has one is skipped.
        cTown* town = CheckBuildSiteRules(r->cell.x, r->cell.y, type->Id, &p, nullptr, nullptr, 0);
        if (town == nullptr)
          continue;
        if (affordable)
          return Send(*r, r->cell, town, false);
        RaiseNeeds(*type);
        onlyMines = true;
        continue;
      }
      // An unaffordable free wish gives way when a mine is among the candidates. Otherwise its
      // search still runs, with mayRequest false, so that a site may be ready when the funds
      // arrive.
      bool mayRequest = affordable;
      if (!affordable) {
        if (anyMine) {
          onlyMines = true;
          continue;
        }
        if (onlyMines)
          continue;
      }
      // The search may erase this candidate's record, so neither r nor type's record may be used
      // after it; the loop goes on with the other candidates' records, which stay valid.
      if (SearchSite(r, *type, mayRequest))
        return true;
    }
    return false;
  }

  // The player's site search for a free-placement wish; true when it made the request.
  bool SearchSite(std::list<cTacInfo>::iterator r, const cBuildingType& type, bool mayRequest) {
    BuildingPositionGenerator& g = p.PositionGenerator;
    cTown* town = r->townIndex > 0 ? gGame.TownAt(r->townIndex) : nullptr; // 0: any town
    // The one generator serves all towns. It takes a new request when idle, or when it works for
    // this same town on something else; a search for another town is left to finish.
    if (g.IsIdle() || (g.IsBusyWith(town) && !g.Matches(type.Id, &p, town))) {
      g.SetRequest(type.Id, r->cell.x, r->cell.y, &p, town, 0.0f);
      p.Ai.SiteRetryCount = 0;
    }
    if (!g.Matches(type.Id, &p, town))
      return false; // busy for another town: the wish waits
    // True leaves the search to go on in a later pass.
    if (g.Continue(mask))
      return false;
    // The search ended without a site, so the wish is dropped and PlanTown can make a new one.
    if (!g.HasFound()) {
      p.TacticalInfo.erase(r);
      return false;
    }
    const MapCoord site = g.GetResult();
    switch (ClearBuildSite(site.x, site.y, type.Id, &p)) {
    case 2:
      // The site is given four more chances: retries 1 to 4 only wait, and the fifth starts the
      // search again. Passes without the funds do not count.
      if (mayRequest && ++p.Ai.SiteRetryCount > 4) {
        g.Start(mask);
        p.Ai.SiteRetryCount = 0;
      }
      return false;
    case 1:
      g.Reset();
      if (r->kind == 2)
        p.TacticalInfo.erase(r);
      return false;
    // When the funds are lacking nothing is sent and the generator is not reset, so the site found
    // can be used by a later pass.
    default:
      return mayRequest && Send(*r, site, g.GetTown(), true);
    }
  }

  // The creation request of the wish's building at the cell for the town.
  bool Send(const cTacInfo& record, MapCoord cell, cTown* town, bool freePlacement) {
    const int32_t type = record.value;
    // Tested before anything is marked, so a refused wish leaves no pending request behind.
    if (town == nullptr || (type == kRestorationType && s.restoration == nullptr))
      return false;
    p.BuildRequestPending = kBuildRequestWaiting;
    cRefPtr<NHF> done = AdoptRef(new NHF);
    done->player = static_cast<uint32_t>(p.ID);
    done->carry = IsMineOrStorehouseType(type) ? 1 : 0;
    done->resetTownMark = freePlacement ? 1 : 0;
    // Only a record of kind 2 hands over its serial and asks to be removed from the plan.
    if (record.kind == 2) {
      done->plannedBuilding = static_cast<uint32_t>(record.serial);
      done->removeFromPlan = 1;
    }
    if (type == kRestorationType)
      s.restoration->Start();
    NetRequestCreateBuilding(cell.x, cell.y, type, town->ID, 0, 1, done.Get());
    return true;
  }

  // ---- the town planning ----

  int32_t PersonFood(int32_t type) const {
    const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, type);
    return row != nullptr ? row->base.properties[8] : 0;
  }

  // The next town of the player after the cursor, once round.
  cTown* NextTown() {
    // The cursor is kept in the player, so successive passes take the towns in turn. It runs from
    // 1 to count: with 5 towns, 5 % 5 + 1 brings it back to 1. After a full round without a town
    // of the player the result is null.
    const int32_t count = gGame.TownCount;
    for (int32_t i = 0; i < count; ++i) {
      p.Ai.TownCursor = count > 0 ? p.Ai.TownCursor % count + 1 : 0;
      cTown* town = gGame.TownAt(p.Ai.TownCursor);
      if (town != nullptr && town->Present != 0 && town->OwnerPlayer == &p)
        return town;
    }
    return nullptr;
  }

  void UpdateHousingWanted() {
    // Counts food that is not yet among the units: the first person in each house's queue, and one
    // person for each building listed in the table.
    int32_t food = 0;
    static constexpr int32_t kHousingBuildings[4][2] = {{68, 2}, {146, 21}, {155, 31}, {145, 12}};
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
      if (unit->building == nullptr || unit->GetOwner() != &p)
        continue;
      const cHouse& house = *unit->building;
      if (!house.productionQueue.empty())
        food = WrapAdd(food, PersonFood(house.productionQueue.front()));
      for (const auto& [building, person] : kHousingBuildings)
        if (house.buildingType != nullptr && house.buildingType->Id == building)
          food = WrapAdd(food, PersonFood(person));
    }
    const int64_t now = gGame.Timers.GameSecondClock;
    const bool housedLately = now >= p.Ai.LastHousingTime && now <= int64_t{p.Ai.LastHousingTime} + 3600;
    const bool early = now >= p.EarlyPeriodStart && now <= p.EarlyPeriodEnd;
    // Two places are held back: 10 houses against 7 units and 2 food gives 8 < 9, so housing is
    // wanted. Housing within the last 3600 seconds suppresses this only during the early period.
    AiHousingWanted = int64_t{SumPlayerHouses(&p)} - 2 < int64_t{SumPlayerUnits(&p)} + food && (!housedLately || !early);
  }

  // The source the storehouse serves: the nearest finished money mine, or the race's raw source
  // when that lies farther.
  bool StorehouseSource(float& distance, MapCoord& cell) const {
    const BuildingsByStoreDistance* raw = nullptr;
    const int32_t race = p.Race != nullptr ? p.Race->Id : 0;
    if (race == 2)
      raw = &s.stocked;
    else if (race == 3)
      raw = &s.finishedMines[1];
    // The maps are ordered by distance, so begin() is the nearest source. With no source at all
    // the outputs are left untouched.
    bool found = false;
    if (!s.finishedMines[0].empty()) {
      distance = s.finishedMines[0].begin()->first;
      cell = UnitCell(*s.finishedMines[0].begin()->second);
      found = true;
    }
    if (raw != nullptr && !raw->empty() && (!found || raw->begin()->first > distance)) {
      distance = raw->begin()->first;
      cell = UnitCell(*raw->begin()->second);
      found = true;
    }
    return found;
  }

  void SetDesiredCounts(cTown& town, int32_t (&want)[32], float& sourceDistance, MapCoord& sourceCell) {
    std::fill(std::begin(want), std::end(want), 0);
    want[0] = 1;
    const int64_t now = gGame.Timers.GameSecondClock;
    const bool pastFirstDays = now < p.EarlyPeriodStart || now > int64_t{p.EarlyPeriodStart} + 172800;
    // The wider set of buildings opens once the workers or soldiers are at their maximum, with 10
    // workers, or with 5 outside the first two days (172800 seconds).
    if (s.workers == p.MaxWorkersCount || s.soldiers == p.MaxUnitsCount || s.workers > 9 ||
        (s.workers > 4 && pastFirstDays)) {
      for (int bit : {3, 7, 8, 10, 13, 14, 15, 16, 17, 18, 19})
        want[bit] = 1;
      want[4] = 3;
      want[11] = 0;
    }
    if (s.restoration != nullptr && s.restoration->row != nullptr) {
      want[31] = 1;
      // The costs go into the shared type row, so the checks that read the row, such as Request,
      // see the price of the current restoration.
      if (cBuildingType* row = gGame.BuildingTypes && kRestorationType <= gGame.BuildingTypeCount
                                   ? gGame.BuildingTypes[kRestorationType].Get()
                                   : nullptr) {
        row->Cena = s.restoration->row->Cena;
        row->Cena_Surov = s.restoration->row->Cena_Surov;
      }
    }
    const int32_t(&have)[32] = town.TagHouseCounts;
    // PlanTown wants a tag only when its desired count exceeds the standing one, so "one more than
    // now" is how a further building is asked for.
    if (AiHousingWanted)
      want[0] = have[0] + 1;
    if ((HasPersons(323) || HasPersons(418)) && (have[12] == 0 || !AiHousingWanted))
      want[12] = have[12] + 1;
    const auto houses = static_cast<int32_t>(town.Houses.size());
    const bool early = now >= p.EarlyPeriodStart && now <= p.EarlyPeriodEnd;
    if (!early || houses > 9) {
      const int32_t armed = have[11];
      // Half the housing and the armed buildings themselves do not count. With 20 houses, 6 of
      // them housing and 2 armed, 15 remain; a rate of 0.25 and a damping of 0.5 give 3.75 - 1,
      // cut to 2. That equals the standing 2, so none is wanted unless MineOrStoreBuilt raises it
      // to 3.
      const double wanted = static_cast<double>(houses - static_cast<int32_t>(0.5 * have[0]) - armed) *
                                static_cast<double>(p.ArmedBuildingRate) -
                            static_cast<double>(static_cast<int32_t>(static_cast<float>(armed) * p.ArmedBuildingDamping));
      want[11] = wanted > 0 ? static_cast<int32_t>(wanted) : 1;
      if (p.Ai.MineOrStoreBuilt != 0 && want[11] <= armed)
        want[11] = armed + 1;
    }
    want[20] = want[21] = want[3] = 1;
    if (StorehouseSource(sourceDistance, sourceCell)) {
      // Compared with what PlanTown stored for the last planned storehouse: a source more than 400
      // farther, or over 5 away from the old site, counts as moved. A new storehouse is wanted
      // only if the source also lies beyond 900.
      if (sourceDistance > p.StorehouseDistance + 400.0f || PositionDistanceSq(sourceCell, p.StorehouseSite) > 25.0f)
        p.StorehouseMoved = true;
      if (sourceDistance > 900.0f && p.StorehouseMoved)
        want[9] = have[9] + 1;
    }
  }

  // The start cell of an armed building's site: the gathering point, or one of the town's
  // unarmed houses (toward the enemies), or the last mine or storehouse, or a finished mine.
  void ArmedStart(cTown& town, MapCoord& start) {
    // A default MapCoord means no point is chosen yet. Once chosen, the point is kept in the
    // player and reused until it is cleared.
    if (p.GatherPoint != MapCoord{}) {
      start = p.GatherPoint;
      return;
    }
    std::vector<const cUnit*> choices;
    if (p.Ai.TowersWanted != 0) {
      for (int32_t slot : town.Houses) {
        const cUnit* house = gWorld.objekty.UnitInSlot(slot);
        if (house != nullptr && house->IsAlive() && house->building != nullptr && !IsArmed(*house, true) &&
            choices.size() < kMaxTowerHouses)
          choices.push_back(house);
      }
      // -1 means no seed has been drawn. The seed is kept, so the same list of houses gives the
      // same choice when the point has to be found again.
      if (p.Ai.TowerSiteSeed == -1)
        p.Ai.TowerSiteSeed = RuntimeRand();
      if (!choices.empty())
        p.GatherPoint = UnitCell(*choices[static_cast<size_t>(p.Ai.TowerSiteSeed) % choices.size()]);
    } else if (const cUnit* last = p.Ai.LastMineOrStore.Get()) {
      p.GatherPoint = UnitCell(*last);
    } else {
      // Only workable mines with more than 1300 left qualify, so the start is not tied to one that
      // is nearly exhausted.
      for (const WorkSite& site : s.repairable)
        if (choices.size() < kMaxGatherMines && IsMineWorkable(site.building, true) &&
            GetMineRemaining(site.building) > 1300)
          choices.push_back(site.building);
      if (!choices.empty())
        p.GatherPoint = UnitCell(*choices[static_cast<size_t>(RuntimeRand()) % choices.size()]);
    }
    // Without a house or mine to start from the site search starts at the town's centre.
    if (p.GatherPoint != MapCoord{})
      start = p.GatherPoint;
  }

  // Moves the cell 30 cells along the direction (or against it); a direction of no length
  // leaves it.
  static void MoveAlong(MapCoord& cell, double a, double b, double sign) {
    const double length = std::sqrt(a * a + b * b);
    if (!(length > 0.0))
      return;
    const cMapa& map = gWorld.mapa;
    // The direction is scaled to 30 and split over the two grid axes: a = 3 and b = 4 have length
    // 5 and give 24 steps NE and 18 NW. Negative parts go SW and SE instead.
    const auto ne = static_cast<int32_t>(30.0 * sign * b / length);
    const auto nw = static_cast<int32_t>(30.0 * sign * a / length);
    if (ne != 0)
      map.StepDirection(cell, cell.x, cell.y, ne > 0 ? kDirNE : kDirSW, std::abs(ne));
    if (nw != 0)
      map.StepDirection(cell, cell.x, cell.y, nw > 0 ? kDirNW : kDirSE, std::abs(nw));
  }

  MapCoord StartCell(cTown& town, const cBuildingType& t, MapCoord sourceCell) {
    const cMapa& map = gWorld.mapa;
    const bool armed = IsArmedType(t);
    const bool towers = p.Ai.TowersWanted != 0;
    const int32_t towerCount = towers ? p.Ai.TowerCountNear : p.Ai.TowerCountFar;
    MapCoord start;
    if ((t.tag & kTagBigStore) != 0) {
      start = sourceCell;
    } else {
      // The site of the first near tower stays at the centre found here; other armed buildings get
      // a chance of a better start from ArmedStart below.
      const bool useHall = (!armed && town.Houses.size() < 13) || (armed && towers && p.Ai.FirstNearTowerPending != 0);
      if (!town.GetCentre(useHall, start, armed, armed && towerCount % 2 == 0))
        start = {map.W / 2, map.H / 2};
      if (armed && !(towers && p.Ai.FirstNearTowerPending != 0))
        ArmedStart(town, start);
    }
    // Toward the enemies' towns for an odd tower, away from them for other buildings.
    int64_t a = 0, b = 0;
    for (int32_t i = 1; i < gGame.TownCount; ++i) {
      const cTown* other = gGame.TownAt(i);
      MapCoord centre;
      if (other == nullptr || other->Present == 0 || other->OwnerPlayer == nullptr ||
          gGame.GetRelation(&p, other->OwnerPlayer) != kRelationHostile ||
          !other->GetCentre(false, centre, true, false))
        continue;
      int32_t da = 0, db = 0;
      GridDelta(start.x, start.y, centre.x, centre.y, da, db);
      a += da;
      b += db;
    }
    if (armed && towerCount % 2 != 0)
      MoveAlong(start, static_cast<double>(a), static_cast<double>(b), 1.0);
    else if (!armed && !IsHousing(t))
      MoveAlong(start, static_cast<double>(a), static_cast<double>(b), -1.0);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    start.x = std::clamp(start.x, 0, std::max(map.W - 1, 0));
    start.y = std::clamp(start.y, 0, std::max(map.H - 1, 0));
    return start;
  }

  void PlanTown() {
    int32_t towns = 0;
    for (int32_t i = 1; i < gGame.TownCount; ++i)
      towns += gGame.TownAt(i) != nullptr && gGame.TownAt(i)->Present != 0 ? 1 : 0;
    // No wish is made while an old one is open, with four or more buildings unfinished, or with
    // fewer than two towns present, whoever owns them.
    if (oldWishOpen || s.unfinished >= 4 || towns <= 1)
      return;
    cTown* town = NextTown();
    if (town == nullptr)
      return;
    UpdateHousingWanted();
    float sourceDistance = 0.0f;
    MapCoord sourceCell;
    SetDesiredCounts(*town, town->ReservedCounts, sourceDistance, sourceCell);
    uint32_t wanted = 0;
    for (int bit = 0; bit < 32; ++bit)
      if (town->ReservedCounts[bit] > town->TagHouseCounts[bit])
        wanted |= 1u << bit;
    BuildingTypeRanking ranking;
    RankBuildingTypesForTown(wanted, town, ranking, true);
    if (ranking.empty())
      return;
    const cBuildingType* t = TypeRow(ranking.begin()->second);
    if (t == nullptr)
      return;
    // Must be set before StartCell, which reads it together with ArmedStart; AiBuildSiteTest reads
    // it later too.
    p.Ai.TowersWanted = p.Ai.TowerCountNear < p.Ai.TowerCountFar && p.Ai.MineOrStoreBuilt == 0 ? 1 : 0;
    const MapCoord start = StartCell(*town, *t, sourceCell);
    // A town keeps one planned wish at a time, so the old one goes first. This may end iterators
    // held by the candidates, which is why they must not be used after PlanTown.
    p.TacticalInfo.remove_if([town](const cTacInfo& r) {
      return r.kind == 2 && r.townWish && r.townIndex == town->ID;
    });
    cTacInfo wish;
    wish.kind = 2;
    wish.cell = start;
    wish.value = t->Id;
    wish.townWish = true;
    wish.freePlacement = true;
    wish.townIndex = town->ID;
    wish.start = tick;
    AssignNextSerial(wish);
    p.TacticalInfo.push_back(wish);
    town->LastPlannedType = t->Id;
    // Remembered so that SetDesiredCounts can tell whether the source has moved since this
    // storehouse was planned.
    if ((t->tag & kTagBigStore) != 0) {
      p.StorehouseDistance = sourceDistance;
      p.StorehouseSite = sourceCell;
    }
  }

  cPlayer& p;
  EconomyState& s;
  const uint32_t tick;
  const uint8_t mask;
  std::list<PlanCandidate> candidates;
  bool oldWishOpen = false;
};

// The free runs of the building-area grid: from the footprint's anchor its rows (toward NW) and
// its cells (toward NE) must be free, along the two outer edges as well, and no cell of it may
// be taken.
bool FootprintFree(MapCoord anchor, int32_t rows, int32_t cells) {
  cMapa& map = gWorld.mapa;
  if (!map.BuildAreaGrid)
    return false;
  MapCoord right = anchor, left = anchor;
  if (cells > 1)
    map.StepDirection(right, anchor.x, anchor.y, kDirNE, cells - 1);
  if (rows > 1)
    map.StepDirection(left, anchor.x, anchor.y, kDirNW, rows - 1);
  const uint16_t* at = map.BuildArea(anchor.x, anchor.y);
  // A quick refusal from four run lengths: both runs at the anchor, the NW run on the right edge
  // and the NE run on the left. Free edges do not prove the inside free, so the loop below still
  // visits each cell.
  if (at[0] < rows || at[1] < cells || map.BuildArea(right.x, right.y)[0] < rows ||
      map.BuildArea(left.x, left.y)[1] < cells)
    return false;
  MapCoord rowStart = anchor;
  for (int32_t r = 0; r < rows; ++r) {
    MapCoord cell = rowStart;
    for (int32_t c = 0; c < cells; ++c) {
      const uint16_t* runs = map.BuildArea(cell.x, cell.y);
      if (runs[0] == 0 || runs[1] == 0)
        return false;
      map.StepDirection(cell, cell.x, cell.y, kDirNE, 1);
    }
    map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNW, 1);
  }
  return true;
}

bool IsWaterKind(const MapCell& cell) {
  const int kind = cell.terrainType & 0x7F;
  return kind == 13 || kind == 14;
}

} // namespace

bool PlanBuildings(cPlayer& player, EconomyState& state) { return BuildingPlanner(player, state).Run(); }

bool AiBuildSiteTest(MapCoord cell, const BuildingRequestContext& request) {
  const cMapa& map = gWorld.mapa;
  const cBuildingType* type = TypeRow(request.type);
  cPlayer* player = request.player;
  // Keeps sites off the lowest rows: on a map 100 high, y = 90 passes and 91 fails.
  if (type == nullptr || player == nullptr || cell.y > map.H - 10)
    return false;
  // The site's cell anchors the footprint at its bottom corner.
  const auto corners = [&](MapCoord anchor, int32_t rows, int32_t cells) {
    // The corners are the anchor, right, far and left. The far one is stepped from the left one,
    // so out[3] has to be ready before out[2].
    std::array<MapCoord, 4> out{anchor, anchor, anchor, anchor};
    if (cells > 1)
      map.StepDirection(out[1], anchor.x, anchor.y, kDirNE, cells - 1);
    if (rows > 1)
      map.StepDirection(out[3], anchor.x, anchor.y, kDirNW, rows - 1);
    out[2] = out[3];
    if (cells > 1)
      map.StepDirection(out[2], out[3].x, out[3].y, kDirNE, cells - 1);
    return out;
  };
  const std::array<MapCoord, 4> outline = corners(cell, request.width, request.height);
  for (const MapCoord& corner : outline)
    if (!map.IsInnerArea(corner.x, corner.y))
      return false;
  const auto influenceFree = [&] { return (AiInfluenceGrid[AiBlock8(cell.y)][AiBlock8(cell.x)] & request.byte) == 0; };
  const auto placeable = [&] { return CanPlaceBuildingAt(cell.x, cell.y, type->Id, 22, player->ID); };
  // On water only the four corners are tested for their terrain; the building must also touch
  // land.
  if (type->Na_Vode != 0) {
    for (const MapCoord& corner : outline)
      if (!IsWaterKind(map.Cell(corner.x, corner.y)))
        return false;
    return placeable() && BuildSiteTouchesLand(type->Id, cell.x, cell.y) && influenceFree();
  }
  if (IsArmedType(*type) && request.town != nullptr) {
    if (player->Ai.TowersWanted != 0 && player->Ai.TowerCountNear % 2 == 0) {
      // Two cells of room on every side.
      MapCoord grown;
      // The anchor moves two cells SE and two SW, and both sides grow by 4, so a 3 by 3 site is
      // tested as 7 by 7 around the same middle. Only the corners of the larger outline are
      // tested.
      map.StepDirection(grown, cell.x, cell.y, kDirSE, 2);
      map.StepDirection(grown, grown.x, grown.y, kDirSW, 2);
      for (const MapCoord& corner : corners(grown, request.width + 4, request.height + 4))
        if (TestBuildCell(corner.x, corner.y, type->Id, player, nullptr, 22) == 3)
          return false;
    }
    // The rules must yield exactly the requested town; a site that falls to another town is
    // refused.
    return placeable() && influenceFree() &&
           CheckBuildSiteRules(cell.x, cell.y, type->Id, player, nullptr, nullptr, 0) == request.town;
  }
  if (!FootprintFree(cell, request.width, request.height) || !placeable() || !influenceFree())
    return false;
  const cTown* town = CheckBuildSiteRules(cell.x, cell.y, type->Id, player, nullptr, nullptr, 0);
  // Without a requested town any town the rules yield will do, as with a wish whose townIndex is
  // 0.
  if (town == nullptr || (request.town != nullptr && town != request.town))
    return false;
  return IsCellReachableFromTown(cell, town);
}

// Without workers the building planning is skipped, but jobs are still balanced and builders
// assigned.
void RunEconomyPass(cPlayer& player, EconomyState& state) {
  PlanMines(player, state);
  // A request ends the pass: the next one waits for the building.
  if (state.workers > 0 && PlanBuildings(player, state))
    return;
  BalanceJobs(player, state);
  AssignBuilders(player, state);
}

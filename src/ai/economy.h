// The computer player's economy: the survey of its buildings and workers (which the economy and
// the production pass both start with after the budget), the mine planning, the building
// planning with its site test, the job balancing and the builder assignment. The working lists
// live for one pass.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class cPlayer;
class cRestore;
class cUnit;
struct BuildingRequestContext;

// A building the workers may be sent to, with its work weight (1 to 6).
struct WorkSite {
  cUnit* building = nullptr;
  int32_t weight = 1;
};

// Buildings by the distance to their nearest storehouse, nearest first.
using BuildingsByStoreDistance = std::multimap<float, cUnit*>;

struct EconomyState {
  // The survey: every building of the player's towns that may be worked on (Importance 2
  // first), those that need workers now, the workers that may be given work and the race's
  // gathering workers.
  std::deque<WorkSite> repairable;
  std::deque<WorkSite> workSites;
  std::deque<cUnit*> freeWorkers;
  std::deque<cUnit*> raceWorkers;
  int32_t workers = 0;
  int32_t soldiers = 0;
  int32_t unfinished = 0;
  int32_t nonMines = 0;
  // Own soldiers whose person type has Type bit 3.
  int32_t typeBit3Soldiers = 0;
  // The workers the production pass orders up to.
  int32_t wantedWorkers = 9;
  // Own soldiers per person type id.
  std::map<int32_t, int32_t> perType;
  // The restoration of a building of type 65 that makes building type 161 wanted (row 9, ready).
  cRestore* restoration = nullptr;

  // The mine planning: finished mines and mines under construction of both deposit kinds, what
  // their deposits still hold, and race 2's stocked buildings.
  BuildingsByStoreDistance finishedMines[2];
  BuildingsByStoreDistance buildingMines[2];
  int64_t remaining[2] = {};
  BuildingsByStoreDistance stocked;

  // What the job balancing decided: the workers for resource jobs, of them for money and for
  // raw material, and the money share.
  struct Jobs {
    int32_t total = 0, money = 0, raw = 0;
    float moneyShare = 0;
  } jobs;
};

// The survey after the budget: repair needs, the work weights of the buildings, the wanted
// worker count, the workers classified by their orders, EnemyHasAir, idle workers sent to work.
void RunWorkforceSurvey(cPlayer& player, EconomyState& state);

// The economy pass after the survey: mines, buildings (with at least one worker), then the jobs
// of the workers and the builders. Ends with PlannerPass 2, unless it requested a building:
// then PlannerPass stays 1 and BuildRequestPending is 1.
void RunEconomyPass(cPlayer& player, EconomyState& state);

// The parts of the economy pass, in their order.
void PlanMines(cPlayer& player, EconomyState& state);
// True when it requested a building (the pass ends).
bool PlanBuildings(cPlayer& player, EconomyState& state);
void BalanceJobs(cPlayer& player, EconomyState& state);
void AssignBuilders(cPlayer& player, EconomyState& state);

// The building-position generator's test of a candidate site for its request.
bool AiBuildSiteTest(MapCoord cell, const BuildingRequestContext& request);

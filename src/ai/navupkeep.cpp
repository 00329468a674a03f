// The navigation upkeep of the world update: rebuild or refresh, search step and refill.
#include "ai/navupkeep.h"

#include "ai/globalmapastardata.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdint>
#include <map>

// The upkeep rewrites both only when it starts a rebuild, except that each route refresh adds one
// to the count.
uint32_t gNavRebuildMark = 0;
int32_t gNavRouteSearchCount = 0;

namespace {

constexpr int32_t kRebuildAfterRefreshes = 50;
constexpr uint32_t kRebuildWindow = 20000;
constexpr uint32_t kRegionAge = 300;
constexpr uint32_t kRouteAge = 150;
constexpr uint32_t kRegionBuildBudget = 100;
constexpr float kRefillSeconds = 0.24f;

// The distance is absolute because a stored tick can lie ahead of the current one; a plain
// unsigned a - b would then wrap to a huge age. Ticks 100 and 130 give 30 in either order.
uint32_t TickDistance(uint32_t a, uint32_t b) { return a >= b ? a - b : b - a; }

} // namespace

void NavRefreshOrRebuild(cGlobalMapAStarData& nav, uint32_t tick) {
  // Nothing is chosen while earlier work is pending, so demand and refresh ticks are reset only
  // for a route whose search starts now.
  if (nav.IsSearching() || nav.IsBuilding())
    return;
  // Both limits are strict: with the mark at 5000 and 51 searches counted, tick 25000 still
  // refreshes a route and tick 25001 rebuilds.
  if (gNavRouteSearchCount > kRebuildAfterRefreshes &&
      (tick < gNavRebuildMark || tick - gNavRebuildMark > kRebuildWindow)) {
    gNavRebuildMark = tick;
    nav.Invalidate();
    gNavRouteSearchCount = 0;
    return;
  }

  // The region: the most asked for of those not refreshed for more than 300 ticks, else of all.
  int32_t chosen = 0;
  // The second pass drops the age condition and runs only when the first found nothing. Since best
  // starts at -1, a region with demand 0 can be chosen too, and on equal demand the earlier one in
  // the list stays. Index 0 is the list's head, so 0 can stand for no choice.
  for (bool anyAge : {false, true}) {
    int32_t best = -1;
    for (int32_t i = nav.regions[0].next; i != 0; i = nav.regions[i].next) {
      const sNavRegion& region = nav.regions[i];
      if ((anyAge || TickDistance(tick, region.refreshTick) > kRegionAge) && region.demand > best) {
        best = region.demand;
        chosen = i;
      }
    }
    if (chosen != 0)
      break;
  }
  if (chosen == 0)
    return;
  sNavRegion& region = nav.regions[chosen];

  // The route of that region, in ascending destination id by the same rule with 150 ticks.
  std::map<uint8_t, sRegionRoute>::iterator route = region.routes.end();
  for (bool anyAge : {false, true}) {
    int32_t best = -1;
    for (auto it = region.routes.begin(); it != region.routes.end(); ++it)
      if ((anyAge || TickDistance(tick, it->second.refreshTick) > kRouteAge) && it->second.demand > best) {
        best = it->second.demand;
        route = it;
      }
    if (route != region.routes.end())
      break;
  }
  if (route == region.routes.end())
    return;

  // The route's share leaves the region's demand, so other regions get their turn. Demands of 10
  // and 4 leave 6, while 3 and 5 would give -2 and are held at 0; the 64-bit subtraction cannot
  // overflow before the clamp.
  const int64_t left = static_cast<int64_t>(region.demand) - route->second.demand;
  region.demand = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
  region.refreshTick = tick;
  route->second.demand = 0;
  route->second.refreshTick = tick;
  nav.StartRegionPath(region.id, route->first);
  gNavRouteSearchCount = WrapAdd(gNavRouteSearchCount, 1);
}

bool NavSearchStep(cGlobalMapAStarData& nav, float* budget) {
  // The route search draws on the caller's time budget, while the region rebuild is limited by a
  // fixed amount of work and goes on even when that budget is spent.
  const bool running = nav.StepRegionSearch(0, budget);
  nav.BuildRegions(kRegionBuildBudget);
  return running;
}

void NavRefill(cGlobalMapAStarData& nav) {
  float seconds = kRefillSeconds;
  nav.StepRegionSearch(1, &seconds);
}

// The navigation upkeep of the world update: the decision between a full rebuild of the land
// regions and the refresh of one route, the step of the pending route search with the region
// rebuild, and the refill of the route search's time account.
#pragma once

#include <cstdint>

class cGlobalMapAStarData;

// World tick of the last full rebuild started by the upkeep, and the route refreshes started
// since then; both travel with saved games.
extern uint32_t gNavRebuildMark;
extern int32_t gNavRouteSearchCount;

// Early in the world update of tick, while no route is pending and no rebuild runs: after more
// than 50 refreshes and 20,000 ticks past the mark (or when the tick fell behind it) a full
// rebuild of the land regions; otherwise the refresh of one route, the one most asked for in the
// region most asked for, preferring those not refreshed for 300 (regions) and 150 (routes) ticks.
void NavRefreshOrRebuild(cGlobalMapAStarData& nav, uint32_t tick);
// After the units' and the groups' path searches: a slice of the pending route search charged to
// the world update's path-search budget, then 100 cells of the region rebuild. True when the
// route search still runs.
bool NavSearchStep(cGlobalMapAStarData& nav, float* budget);
// At the end of a world update in which no path search is still running: the route search's time
// account is set to 0.24 s.
void NavRefill(cGlobalMapAStarData& nav);

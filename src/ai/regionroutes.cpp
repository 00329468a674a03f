// Routes between navigation regions: the route look-up, the route search with the embedded
// search object, the waypoints made from a found path and the computation of every route of a
// map.
#include "ai/globalmapastardata.h"

#include "SGO/mapa.h"
#include "SGO/mapcoord.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Configuration of the embedded search for region routes.
constexpr int32_t kRouteMinNear = 3;
constexpr int32_t kRouteMinStepLimit = 5;
constexpr int32_t kRouteStepLimit = 2046820351;
// Slices of a route search during play, and the budget from which slices are unthrottled.
constexpr float kPlaySliceSeconds = 0.05f;
constexpr float kUnthrottledBudget = 1000.0f;
// The budget with which the routes of a whole map are computed.
constexpr float kGenerationBudget = 20000.0f;
// A path that leaves the line between two waypoints by this squared distance gets a bend point.
constexpr float kBendSquared = 3.0f;

// The nearest integer, halves to the even one. floor and the subtraction of a non-negative
// value's floor are exact, so the result does not depend on the rounding mode.
int32_t RoundHalfEven(float v) {
  const float m = std::fabs(v);
  if (!(m < 1.0e6f))
    return 0;
  const float whole = std::floor(m);
  const float part = m - whole;
  int32_t n = static_cast<int32_t>(whole);
  if (part > 0.5f || (part == 0.5f && (n & 1) != 0))
    ++n;
  return v < 0 ? -n : n;
}

// steps cells in the direction positive (negative when steps < 0), which is one of the four
// that change the row: two steps in a row move the same way from either parity, so the walk is
// the pairs of steps and at most one step from the start's parity.
void RouteWalk(NavPoint& at, int32_t steps, uint8_t positive, uint8_t negative) {
  const uint8_t direction = steps > 0 ? positive : negative;
  const int32_t n = std::abs(steps);
  const int8_t* first = GridDirTable[RowParity(at.y)][direction];
  const int8_t* second = GridDirTable[RowParity(at.y + first[1])][direction];
  const int32_t pairs = n / 2, odd = n & 1;
  at.x = static_cast<int16_t>(at.x + pairs * (first[0] + second[0]) + odd * first[0]);
  at.y = static_cast<int16_t>(at.y + pairs * (first[1] + second[1]) + odd * first[1]);
}

// The path cell between waypoint p (at path index from) and the new waypoint c (at index to,
// not taken) that lies farthest from the line between them, when that is far enough to need a
// bend point. The path runs from the destination side (index 0) back to the start.
bool FindBendPoint(NavPoint p, const std::vector<NavPoint>& path, size_t from, size_t to, NavPoint c,
                   NavPoint& bend) {
  int32_t a = 0, b = 0;
  GridDelta(p.x, p.y, c.x, c.y, a, b);
  float largest = 0;
  bool found = false;
  for (size_t n = from; n < to; ++n) {
    const NavPoint q = path[n];
    int32_t qa = 0, qb = 0;
    GridDelta(p.x, p.y, q.x, q.y, qa, qb);
    float t = 0;
    if (std::abs(b) <= std::abs(a))
      t = qa != 0 && a != 0 ? std::fabs(static_cast<float>(qa) / static_cast<float>(a)) : 0.0f;
    else
      t = qb != 0 ? std::fabs(static_cast<float>(qb) / static_cast<float>(b)) : 0.0f;
    const NavPoint projected = ProjectOnStretch(p, a, b, t);
    const float e = static_cast<float>(SquaredGridDistance(projected.x, projected.y, q.x, q.y));
    if (e > largest && !(q == p)) {
      largest = e;
      bend = q;
      found = true;
    }
  }
  return found && largest >= kBendSquared;
}

} // namespace

NavPoint ProjectOnStretch(NavPoint p, int32_t a, int32_t b, float t) {
  NavPoint at = p;
  RouteWalk(at, RoundHalfEven(static_cast<float>(b) * t), 0, 4);
  RouteWalk(at, RoundHalfEven(static_cast<float>(a) * t), 6, 2);
  return at;
}

sRegionRoute& cGlobalMapAStarData::GetRoute(uint32_t a, uint32_t b) {
  const uint32_t low = std::min(a, b), high = std::max(a, b);
  return regions[low].routes[static_cast<uint8_t>(high)];
}

void cGlobalMapAStarData::StartRegionPath(uint32_t from, uint32_t to) {
  routeSearchState = cAStar::kIdle;
  search.Reset();
  // Region ids come from the grids and the route maps, which hold ids of used records only; an
  // id beyond the records has no seed to search from.
  if (from >= static_cast<uint32_t>(kRegions) || to >= static_cast<uint32_t>(kRegions))
    return;
  sourceRegion = from;
  destinationRegion = to;
  search.minNearDistance = kRouteMinNear;
  search.minStepLimit = kRouteMinStepLimit;
  search.ignoredUnit = 0;
  search.expansionLimit = -1;
  search.targetUnit = 0;
  search.unlimitedNodes = 1;
  search.Reset();
  const sNavRegion& source = regions[from];
  const sNavRegion& destination = regions[to];
  if (source.kind != destination.kind) {
    GetRoute(from, to).waypoints.clear();
    return;
  }
  const uint32_t probe = static_cast<uint32_t>(source.kind == 1 ? kWaterProbeSlot : kLandProbeSlot);
  std::vector<uint8_t> directions;
  int32_t count = 0;
  routeSearchState = static_cast<uint32_t>(search.TraceStraightPath(probe, source.x, source.y, destination.x,
                                                                    destination.y, 1, directions, count));
  if (routeSearchState == static_cast<uint32_t>(cAStar::kFound)) {
    sRegionRoute& route = GetRoute(from, to);
    route.waypoints.clear();
    route.valid = 1;
    routeSearchState = cAStar::kIdle;
    return;
  }
  routeSearchState =
      static_cast<uint32_t>(search.Start(probe, source.x, source.y, destination.x, destination.y, 1,
                                         cGlobalMapAStarData::kRouteNearDistance, 0, kRouteStepLimit));
}

bool cGlobalMapAStarData::StepRegionSearch(uint8_t set, float* budget) {
  if (set) {
    timeAccount = *budget;
    return false;
  }
  if (timeAccount <= 0)
    return false;
  if (routeSearchState != static_cast<uint32_t>(cAStar::kSearching)) {
    StoreRegionPath();
    return false;
  }
  sAStarNode* result = nullptr;
  if (*budget < kUnthrottledBudget) {
    search.timeScale = kPlaySliceSeconds;
    search.timeBudgetA = budget;
    search.timeBudgetB = &timeAccount;
    routeSearchState = static_cast<uint32_t>(search.Run(200, 50, result));
  } else {
    search.timeScale = *budget;
    search.timeBudgetA = search.timeBudgetB = nullptr;
    routeSearchState = static_cast<uint32_t>(search.Run(200000, 50000, result));
  }
  search.timeBudgetA = search.timeBudgetB = nullptr;
  StoreRegionPath();
  if (timeAccount <= 0)
    return false;
  return routeSearchState == static_cast<uint32_t>(cAStar::kSearching);
}

void cGlobalMapAStarData::StoreRegionPath() {
  const uint32_t state = routeSearchState;
  if (state != static_cast<uint32_t>(cAStar::kFound) && state != static_cast<uint32_t>(cAStar::kFailed))
    return;
  routeSearchState = cAStar::kIdle;
  sRegionRoute& route = GetRoute(sourceRegion, destinationRegion);
  route.waypoints.clear();
  route.valid = state == static_cast<uint32_t>(cAStar::kFound) ? 1 : 0;
  if (state == static_cast<uint32_t>(cAStar::kFailed))
    return;

  sAStarNode* result = nullptr;
  search.Run(200, 50, result);
  std::vector<NavPoint> path;
  for (const sAStarNode* n = result; n != nullptr; n = n->parent)
    path.push_back({static_cast<int16_t>(n->X()), static_cast<int16_t>(n->Y())});
  StorePathWaypoints(sourceRegion, destinationRegion, path);
}

void cGlobalMapAStarData::StorePathWaypoints(uint32_t from, uint32_t to, const std::vector<NavPoint>& path) {
  sRegionRoute& route = GetRoute(from, to);
  const sNavRegion& source = regions[from];
  const sNavRegion& destination = regions[to];
  const bool water = source.kind == 1;
  const float legs = static_cast<float>(legLength);
  const float seeds = static_cast<float>(SquaredGridDistance(source.x, source.y, destination.x, destination.y));
  // No path node beyond the start: nothing to walk.
  if (path.size() < 2)
    return;
  const size_t steps = path.size() - 1;
  if (seeds < legs * legs && static_cast<float>(steps) <= 1.5f * legs)
    return;

  const float nearSource = (water ? 4.0f : 1.0f) * legs * legs;
  NavPoint previous;
  size_t stretchStart = 0;
  uint32_t i = 0;
  // The start node (the last of the path) is never taken.
  for (size_t n = 0; n < steps; ++n) {
    if (++i <= legLength)
      continue;
    const NavPoint c = path[n];
    NavPoint bend;
    if (previous.x != 0 && FindBendPoint(previous, path, stretchStart, n, c, bend))
      route.waypoints.push_front(bend);
    route.waypoints.push_front(c);
    if (static_cast<float>(SquaredGridDistance(source.x, source.y, c.x, c.y)) < nearSource)
      return;
    previous = c;
    stretchStart = n;
    i = 0;
  }
}

void cGlobalMapAStarData::ComputeRoute(uint32_t from, uint32_t to) {
  StartRegionPath(from, to);
  float budget = kGenerationBudget;
  while (IsSearching()) {
    StepRegionSearch(1, &budget);
    StepRegionSearch(0, &budget);
  }
}

void cGlobalMapAStarData::ComputeAllRoutesPairByPair() {
  for (int32_t i = 1; i < kRegions; ++i) {
    if (regions[i].id == 0)
      continue;
    for (int32_t j = i + 1; j < kRegions; ++j)
      if (regions[j].id != 0 && regions[j].kind == regions[i].kind)
        ComputeRoute(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
  }
}

// The region-guided start of a unit's path search: long journeys of ships and of computer
// players' units go leg by leg along the routes between navigation regions, with the guidance
// state that each search object keeps between requests.
#include "ai/astar.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "ai/globalmapastardata.h"
#include "utils/utils.h"

#include <algorithm>

namespace {

constexpr float kNoWaypointDistance = 2000000.0f;
// A waypoint only slightly nearer than the best so far does not replace it, and a new leg must
// be clearly better than the current one.
constexpr float kWaypointMargin = 9.0f;
// What the leg search asks less than the waypoint radius, and its step limit.
constexpr float kLegNearReduction = 3.0f;
constexpr int32_t kLegStepLimit = 16777215;
constexpr uint32_t kNoRegion = 255;

NavPoint Cell(int32_t x, int32_t y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

} // namespace

void cAStar::NextRouteWaypoint(MapCoord& cell, uint32_t low, uint32_t high, uint8_t reversed, MapCoord unitCell,
                               float& squaredDistance) {
  const sRegionRoute& route = gWorld.mapa.regionData.GetRoute(low, high);
  const float radius = guidance.waypointRadius * guidance.waypointRadius;
  float best = kNoWaypointDistance;
  MapCoord chosen;
  // From the goal's end of the route towards the unit; a waypoint within the radius and the ones
  // after it lie behind the unit.
  auto consider = [&](const NavPoint& point) {
    const float e = static_cast<float>(SquaredGridDistance(unitCell.x, unitCell.y, point.x, point.y));
    if (e < radius)
      return false;
    if (e < best - kWaypointMargin) {
      best = e;
      chosen = {point.x, point.y};
    }
    return true;
  };
  if (reversed == 0) {
    for (auto it = route.waypoints.rbegin(); it != route.waypoints.rend() && consider(*it); ++it) {
    }
  } else {
    for (auto it = route.waypoints.begin(); it != route.waypoints.end() && consider(*it); ++it) {
    }
  }
  cell = chosen;
  squaredDistance = best;
}

int32_t cAStar::StartWithRegions(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                                 uint8_t fullKnowledge, float nearDistance, int32_t stepWindow, int32_t stepLimit) {
  auto ordinary = [&] {
    return Start(slot, startX, startY, goalX, goalY, fullKnowledge, nearDistance, stepWindow, stepLimit);
  };
  sAStarGuidance& g = guidance;
  if (g.guidanceOff)
    return ordinary();
  // Only soldiers request paths; anything else searches the ordinary way.
  const cUnit* unit = slot < static_cast<uint32_t>(cObjekty::kUnitSlots) ? &gWorld.objekty.units[slot] : nullptr;
  if (unit == nullptr || unit->soldier == nullptr)
    return ordinary();
  const cPersonType* row = unit->soldier->PersonRow;
  const bool ship = row != nullptr && row->Sea_unit != 0;
  const cPlayer* owner = unit->soldier->OwnerPlayer;
  const bool computer = owner != nullptr && owner->Control.flag != 0;
  // A dead unit of a human player is guided like a computer player's.
  if (!ship && unit->IsAlive() && !computer)
    return ordinary();

  cMapa& map = gWorld.mapa;
  if (!map.IsInnerArea(startX, startY) || !map.IsInnerArea(goalX, goalY))
    return kFailed;

  if (startX == g.startX && startY == g.startY && goalX == g.goalX && goalY == g.goalY) {
    g.repeatCounter = WrapAdd(g.repeatCounter, 1);
  } else {
    g.repeatCounter = 0;
    g.startX = startX;
    g.startY = startY;
    g.goalX = goalX;
    g.goalY = goalY;
  }
  const float d2 = static_cast<float>(SquaredGridDistance(startX, startY, goalX, goalY));

  cGlobalMapAStarData& nav = map.regionData;
  uint32_t from = static_cast<uint8_t>(nav.GetRegionAt(Cell(startX, startY), ship ? 1 : 0));
  uint32_t to = static_cast<uint8_t>(nav.GetRegionAt(Cell(goalX, goalY), ship ? 1 : 0));
  if (g.legDestination != to)
    g.legSource = g.legDestination = 0;
  const uint32_t low = std::min(from, to), high = std::max(from, to);
  const uint8_t reversed = from > to ? 1 : 0;
  // No route leads to "no region", and none is counted for it.
  if (low != high && high != kNoRegion) {
    nav.regions[low].demand = WrapAdd(nav.regions[low].demand, 1);
    sRegionRoute& route = nav.GetRoute(low, high);
    route.demand = WrapAdd(route.demand, 1);
  }

  const sObjectDefinition* footprint = unit->CurrentAnimation();
  const bool singleCell = footprint == nullptr || (footprint->Size_LT == 1 && footprint->Size_RT == 1);
  bool fallBack = g.repeatCounter > g.repeatLimit || (!ship && !singleCell) || low == high || high == kNoRegion;
  if (!fallBack) {
    const size_t waypoints = nav.GetRoute(low, high).waypoints.size();
    fallBack = waypoints == 0 || (d2 <= g.distanceThreshold && waypoints <= 2);
  }
  if (fallBack) {
    g.repeatCounter = 0;
    return ordinary();
  }

  const MapCoord at{startX, startY};
  MapCoord wp;
  float dist = 0;
  NextRouteWaypoint(wp, low, high, reversed, at, dist);
  if (g.legSource != 0 && g.legSource != from) {
    const uint32_t legLow = std::min(g.legSource, g.legDestination);
    const uint32_t legHigh = std::max(g.legSource, g.legDestination);
    const uint8_t legReversed = g.legSource >= g.legDestination ? 1 : 0;
    MapCoord legWp;
    float legDist = 0;
    NextRouteWaypoint(legWp, legLow, legHigh, legReversed, at, legDist);
    if (dist + kWaypointMargin >= legDist) {
      from = g.legSource;
      to = g.legDestination;
      wp = legWp;
    }
  }
  if (wp.x == 0)
    return ordinary();
  g.legSource = from;
  g.legDestination = to;
  return Start(slot, startX, startY, wp.x, wp.y, fullKnowledge, g.waypointRadius - kLegNearReduction, 0,
               kLegStepLimit);
}

int32_t cAStar::RunAndClearFlag(int32_t newNodeBudget, int32_t iterationBudget, sAStarNode*& result) {
  const int32_t state = Run(newNodeBudget, iterationBudget, result);
  if (state == kFound)
    guidance.repeatCounter = 0;
  return state;
}

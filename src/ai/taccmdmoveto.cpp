// The move-to command: the leader, the route and its upkeep, the arrival tests and the movement
// pass that herds the members along the waypoints.
#include "ai/taccmdmoveto.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/tacticalgroup.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cmath>

namespace {

// A leader that is not a flyer makes the group keep to its route at four times the radii.
constexpr float kLeaderFactor = 4.0f;
// Both times run on the game-second clock. A route made at 1000 is planned anew from 1301 on. A
// search that failed at 1000 sets the route time back to 850, so the next try comes from 1151 on,
// half the usual wait.
constexpr uint32_t kMoveToRouteAge = 300;
constexpr uint32_t kRetryDelay = 150;
constexpr int32_t kMoveToRecheckCalls = 4;
constexpr float kMoveToStrayEngagement = 10.0f;
constexpr float kSliceSeconds = 0.07f;
constexpr int32_t kNewNodeBudget = 200;
constexpr int32_t kIterationBudget = 50;
constexpr float kMoveToNearDistance = 20.0f;
constexpr int32_t kStepLimit = 2046820351;
// Path nodes closer together than this many steps never become waypoints.
constexpr int32_t kWaypointSpacing = 10;
// Members within 0.8 x 0.8 of their point's radius are not sent again.
constexpr double kResendFactor = 0.8 * 0.8;

bool MoveToIsFlyer(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Air_unit != 0;
}

// Execute ends the command at once for a target outside this area. The margins differ by side: on
// a map of 100 x 100, x may run from 2 to 95 and y from 8 to 95.
bool InsideInnerArea(MapCoord cell) {
  const cMapa& map = gWorld.mapa;
  return cell.x >= 2 && cell.y >= 8 && cell.x < map.W - 4 && cell.y < map.H - 4;
}

} // namespace

// What the survey of the members finds about the current waypoint.
struct cTacCmdMoveTo::Survey {
  MapCoord wp;
  bool onWaypoint = false;
  // Squared like the distances it is compared with, and already multiplied by the leader factor.
  float r = 0.0f;
  MapCoord centre;
  float maxD = 0.0f;
  // The largest squared distance from the centre among members that are outside r and nearer to
  // the centre than to the waypoint; 0 when there is none.
  float farthest = 0.0f;
  // The pace for the members still under way; it starts at the normal value, so a fast group is
  // not sped up by it.
  float minCas = kNormalMoveParameter;
};

cTacCmdMoveTo::~cTacCmdMoveTo() {
  waypoints.clear();
  straightPath.clear();
  search.Reset();
}

void cTacCmdMoveTo::Clear() {
  arrivalRadius = 100.0f;
  target = {};
  waypointRadius = 0.0f;
  recheckCountdown = 0;
  waypoints.clear();
  lastRouteTime = 0;
  search.Reset();
  ownBudget = 0.0f;
  routeReady = false;
}

void cTacCmdMoveTo::Serialize(SerialArchive& archive) {
  SerializeOwnVersion(archive);
  cTacCmd::Serialize(archive);
  archive.SerializePair(target.x, target.y);
  archive.SerializeDword(arrivalRadius);
  archive.SerializeDword(engagementDistance);
  archive.SerializeDword(waypointRadius);
  archive.SerializeDword(recheckCountdown);
  uint32_t count = static_cast<uint32_t>(waypoints.size());
  archive.SerializeDword(count);
  if (archive.IsLoading()) {
    // A count the file cannot hold fails as the short file it would run into.
    archive.RequireCount(count, 8, -1);
    waypoints.clear();
    for (uint32_t i = 0; i < count; ++i) {
      MapCoord cell;
      archive.SerializePair(cell.x, cell.y);
      waypoints.push_back(cell);
    }
  } else {
    for (MapCoord& cell : waypoints)
      archive.SerializePair(cell.x, cell.y);
  }
  archive.SerializeDword(penaltyWeight);
  archive.SerializeDword(reservedValue);
  archive.SerializeDword(leaderCounter);
  // The record holds no search nodes, so the state must return to idle with the reset; a kept
  // found or searching state would refer to a search that is empty.
  if (archive.IsLoading()) {
    search.Reset();
    searchState = cAStar::kIdle;
    routeReady = false;
  }
}

void cTacCmdMoveTo::SerializeRunState(SerialArchive& archive) {
  archive.SerializeDword(leaderSlot);
  search.Serialize(archive);
  archive.SerializeDword(searchState);
  // Execute and the planning pass branch on this value, so one outside the known states is refused
  // as damage.
  if (archive.IsLoading() && (searchState < cAStar::kIdle || searchState > cAStar::kFound))
    throw -2;
  uint32_t steps = static_cast<uint32_t>(straightPath.size());
  archive.SerializeDword(steps);
  // Checked before the vector is sized, so that a damaged count does not allocate room for steps
  // the file does not have.
  archive.RequireCount(steps, 1, -2);
  if (archive.IsLoading())
    straightPath.assign(steps, 0);
  for (uint8_t& step : straightPath)
    archive.SerializeByte(step);
  archive.SerializeDword(straightPathCount);
  archive.SerializeDword(ownBudget);
  archive.SerializeDword(lastRouteTime);
  archive.SerializeBool(routeReady);
}

// Execute starts a search and this pass advances it slice by slice; the found or failed state left
// here is acted on by the next Execute.
bool cTacCmdMoveTo::UpdatePlanning(int32_t mode, float* budget) {
  if (mode == 1) {
    ownBudget = *budget;
    return false;
  }
  if (mode != 0 || !(ownBudget > 0.0f) || searchState != cAStar::kSearching)
    return false;
  search.timeScale = kSliceSeconds;
  search.timeBudgetA = budget;
  search.timeBudgetB = &ownBudget;
  sAStarNode* result = nullptr;
  // The result node is not kept; Execute calls Run once more in the found state to fetch it.
  searchState = search.Run(kNewNodeBudget, kIterationBudget, result);
  // The budget belongs to the caller, so the search must not hold its address after this call.
  search.timeBudgetA = search.timeBudgetB = nullptr;
  return ownBudget > 0.0f && searchState == cAStar::kSearching;
}

// The member the route was planned for stays leader while it is a valid member. Otherwise one of
// the largest members that do not fly is picked; null means that there is none, and Execute then
// heads straight for the target.
cUnit* cTacCmdMoveTo::ChooseLeader(int32_t& maxSize) {
  maxSize = 0;
  cUnit* leader = nullptr;
  if (leaderSlot != 0)
    group->ForEachValidMember([&](cUnit& unit) {
      if (unit.slotIndex == leaderSlot)
        leader = &unit;
    });
  if (leader != nullptr)
    return leader;
  int32_t sameSize = 0;
  group->ForEachValidMember([&](cUnit& unit) {
    if (MoveToIsFlyer(unit))
      return;
    const int32_t size = unit.GetFootprintSize();
    if (size > maxSize) {
      maxSize = size;
      sameSize = 0;
    }
    if (size == maxSize)
      ++sameSize;
  });
  if (sameSize == 0)
    return nullptr;
  // The counter rises with each plan, so later choices go round the members of the largest size:
  // with three of them, 7 picks index 1 and 8 picks index 2.
  int32_t k = leaderCounter % sameSize;
  // A counter that went negative through a damaged save still picks one of them.
  if (k < 0)
    k += sameSize;
  group->ForEachValidMember([&](cUnit& unit) {
    if (leader != nullptr || MoveToIsFlyer(unit) || unit.GetFootprintSize() != maxSize)
      return;
    if (k-- == 0)
      leader = &unit;
  });
  return leader;
}

// Tries the straight line first and starts the sliced search only when that fails. Waypoints left
// from an earlier route are not cleared here, so a group with a route keeps following it while the
// new search runs.
void cTacCmdMoveTo::PlanRoute(cUnit& leader, uint32_t now) {
  search.minNearDistance = 3;
  search.minStepLimit = 5;
  search.blockCostWeight = penaltyWeight;
  search.blockCostCap = cAStar::kDefaultBlockCostCap;
  cPlayer* owner = group->player;
  search.SetBlockCostGrid(owner != nullptr ? owner->BlockCostGrid : nullptr);
  search.SetOccupancyGrid(owner != nullptr ? &owner->BuildAreaGrid[0][0] : nullptr);
  search.expansionLimit = -1;
  search.targetUnit = 0;
  search.ignoredUnit = 0;
  search.unlimitedNodes = 1;
  search.usePenaltyGrid = 0;
  search.acceptBestApproach = 0;
  search.Reset();
  straightPath.clear();
  straightPath.shrink_to_fit();
  straightPathCount = 0;

  const MapCoord from = CellOf(leader);
  searchState =
      search.TraceStraightPath(leader.slotIndex, from.x, from.y, target.x, target.y, 1, straightPath, straightPathCount);
  // Holds on to this member until the search ends, because the path begins at its cell.
  leaderSlot = leader.slotIndex;
  leaderCounter = static_cast<int32_t>(static_cast<uint32_t>(leaderCounter) + 1u);
  if (searchState == cAStar::kFound) {
    waypoints.push_back(target);
    lastRouteTime = now;
    // Idle rather than found: the found state would make the next Execute fetch a path from a
    // search that was never started.
    searchState = cAStar::kIdle;
    routeReady = true;
    return;
  }
  searchState = search.Start(leader.slotIndex, from.x, from.y, target.x, target.y, 1, kMoveToNearDistance, 0, kStepLimit);
}

// Follows the parent links from the path's end back towards the leader, so each cell taken goes in
// front of the earlier ones. A path of 30 nodes without an early stop yields node 22, node 11,
// target, counted from the target's end. A null result leaves just the target.
void cTacCmdMoveTo::RebuildWaypoints(const sAStarNode* result, MapCoord leaderCell) {
  waypoints.clear();
  waypoints.push_back(target);
  float prev[2] = {0.0f, 0.0f};
  float prevD = 0.0f;
  int32_t i = 1;
  for (const sAStarNode* node = result; node != nullptr && node->parent != nullptr; node = node->parent, ++i) {
    if (i <= kWaypointSpacing)
      continue;
    const MapCoord p{node->X(), node->Y()};
    float v[2];
    cMapa::DirectionVector(v, leaderCell, p);
    // A sharp turn close to the leader ends the route there.
    if (std::fabs(v[0] + v[1]) > 0.01f && std::fabs(prev[0] + prev[1]) > 0.01f && v[0] * prev[0] + v[1] * prev[1] < 0.05f &&
        prevD != 0.0f && 2.0f * waypointRadius > prevD)
      break;
    waypoints.push_front(p);
    // The first cell within the radius is still kept as the front waypoint; the rest of the path
    // up to the leader is dropped.
    const float d = SquaredGridDistanceF(leaderCell, p);
    if (d < waypointRadius)
      break;
    // Updated for taken cells only, so the turn test compares neighbouring waypoints. For the
    // first candidate the previous distance is still 0, which keeps the test from dropping it.
    prev[0] = v[0];
    prev[1] = v[1];
    prevD = d;
    i = 0;
  }
}

// Besides measuring, this resets the engagement distance of the valid members, so the movement
// pass has to set its own values after it.
void cTacCmdMoveTo::SurveyMembers(Survey& s, float factor) {
  s.wp = waypoints.empty() ? target : waypoints.front();
  s.onWaypoint = s.wp != target;
  // The factor applies to squared distances: an arrival radius of 100 becomes 400, which is 20
  // steps instead of 10.
  s.r = factor * (s.onWaypoint ? waypointRadius : arrivalRadius);
  s.centre = GetCentre();
  s.maxD = 0.0f;
  s.farthest = 0.0f;
  s.minCas = kNormalMoveParameter;
  group->ForEachValidMember([&](cUnit& unit) {
    unit.behaviour.limit = engagementDistance;
    const float d = SquaredGridDistanceF(s.wp, CellOf(unit));
    s.maxD = std::max(s.maxD, d);
    const float c = SquaredGridDistanceF(s.centre, CellOf(unit));
    // Members inside the radius count for maxD alone; they neither slow the others nor make the
    // group count as spread.
    if (!(d > s.r))
      return;
    if (c < d)
      s.farthest = std::max(s.farthest, c);
    if (unit.soldier != nullptr)
      s.minCas = std::min(s.minCas, static_cast<float>(unit.soldier->CurrentProps.properties[3]));
  });
}

// Returning true makes the group drop the command. The route is brought up to date first, since
// the survey measures against its front waypoint and the orders use the survey.
bool cTacCmdMoveTo::Execute() {
  if (group == nullptr || !InsideInnerArea(target) || group->members.empty())
    return true;
  const uint32_t now = static_cast<uint32_t>(gGame.Timers.GameSecondClock);

  int32_t maxSize = 0;
  cUnit* leader = ChooseLeader(maxSize);
  float factor = 1.0f;
  if (leader == nullptr) {
    waypoints.clear();
    waypoints.push_back(target);
    routeReady = true;
  } else {
    factor = kLeaderFactor;
    const MapCoord leaderCell = CellOf(*leader);
    if (searchState == cAStar::kFound) {
      // Frees the choice for the next plan; the leader found above still serves for the rest of
      // this call.
      leaderSlot = 0;
      sAStarNode* result = nullptr;
      searchState = search.Run(kNewNodeBudget, kIterationBudget, result);
      const float w = maxSize == 1 ? 1.0f : 1.5f;
      // A leader already this close keeps the waypoints it has: with an arrival radius of 100 and
      // w at 1.5, that is a squared distance below 150.
      if (SquaredGridDistanceF(leaderCell, target) >= w * arrivalRadius)
        RebuildWaypoints(result, leaderCell);
      lastRouteTime = now;
      searchState = cAStar::kIdle;
      routeReady = true;
    } else if (searchState == cAStar::kFailed) {
      leaderSlot = 0;
      waypoints.clear();
      // Held at 0, because the unsigned subtraction would otherwise wrap to a time far ahead of
      // the clock.
      lastRouteTime = now < kRetryDelay ? 0 : now - kRetryDelay;
      searchState = cAStar::kIdle;
    }
    bool replan = false;
    // A running search is not restarted for its age, but only once the leader has moved more than
    // twice the waypoint distance (four times its square) from where the search began.
    if (searchState == cAStar::kSearching)
      replan = SquaredGridDistanceF(leaderCell, {search.StartX(), search.StartY()}) > 4.0f * waypointRadius;
    else
      replan = now < lastRouteTime || now > lastRouteTime + kMoveToRouteAge;
    if (replan)
      PlanRoute(*leader, now);
  }

  Survey s;
  SurveyMembers(s, factor);
  if (!(s.maxD > s.r)) {
    const MapCoord reference = leader != nullptr ? CellOf(*leader) : GetCentre();
    // A loop, because the leader may already be near several waypoints in a row; they are dropped
    // only after the whole group has come within the radius of the front one.
    while (!waypoints.empty() && SquaredGridDistanceF(reference, waypoints.front()) < factor * waypointRadius)
      waypoints.pop_front();
    if (waypoints.empty() && SquaredGridDistanceF(reference, target) < factor * arrivalRadius)
      return true;
    // The front waypoint may have changed, and the point, the radius and the distances used below
    // must belong to the new one.
    SurveyMembers(s, factor);
  }

  // Until the first route is ready the members wait where they are instead of setting off in a
  // direction the route may not take.
  if (!routeReady) {
    group->ForEachValidMember([&](cUnit& unit) {
      if (!CanAiOrderUnit(unit))
        return;
      OrderStop(&unit, 2);
      unit.behaviour.limit = engagementDistance;
    });
    return false;
  }

  const bool spread = waypointRadius > 0.01f && s.farthest > waypointRadius;
  // This comes after the arrival tests, so those still run during the wait. A spread group gets
  // orders, then none for four calls, then orders again on the fifth.
  if (recheckCountdown > 0) {
    --recheckCountdown;
    return false;
  }
  if (spread)
    recheckCountdown = kMoveToRecheckCalls;

  const float groupRadius = factor * waypointRadius;
  group->ForEachValidMember([&](cUnit& unit) {
    const float d = SquaredGridDistanceF(s.wp, CellOf(unit));
    const float c = SquaredGridDistanceF(s.centre, CellOf(unit));
    // Only the final target stops members; at a waypoint they go on, so that the group does not
    // halt on the way.
    if (d < s.r && !s.onWaypoint) {
      unit.behaviour.limit = !(s.maxD > s.r) ? engagementDistance : kMoveToStrayEngagement;
      if (CanAiOrderUnit(unit))
        OrderStop(&unit, 2);
      return;
    }
    unit.SetMoveParameter(s.minCas);
    MapCoord point = s.wp;
    float limit = s.r;
    uint32_t mode = 8;
    // While the group is spread, a member nearer to the centre than to the waypoint is turned back
    // to the centre at normal pace, unless it is already heading there.
    if (c < d && spread && !IsHeadingNear(unit, s.centre.x, s.centre.y, groupRadius)) {
      point = s.centre;
      limit = groupRadius;
      mode = 0;
      unit.SetMoveParameter(kNormalMoveParameter);
    }
    unit.behaviour.limit = kMoveToStrayEngagement;
    // With a radius of 400, members farther than 256 are sent; the margin keeps those near the
    // edge from being left just outside.
    if (static_cast<double>(d) > kResendFactor * static_cast<double>(limit))
      SendMemberTowards(unit, point, limit, d, mode);
    else if (CanAiOrderUnit(unit) && !s.onWaypoint)
      OrderStop(&unit, 2);
  });
  return false;
}

// The move-to command: takes a whole group to a target cell along one route planned for a
// leader member with the command's own path search, run in slices by the world update's
// planning pass. The members are herded from waypoint to waypoint at the pace of the slowest,
// stragglers are pulled back to the group, and the command ends once the group and its leader
// stand near the target.
#pragma once

#include "ai/astar.h"
#include "ai/taccmd.h"

#include <cstdint>
#include <list>
#include <vector>

class cTacCmdMoveTo : public cTacCmd {
public:
  cTacCmdMoveTo() = default;
  ~cTacCmdMoveTo() override;
  cTacCmdMoveTo(const cTacCmdMoveTo&) = delete;
  cTacCmdMoveTo& operator=(const cTacCmdMoveTo&) = delete;

  std::string GetTypeName() override { return "cTacCmdMoveTo"; }
  // u8 version 1, the base block, the target, the arrival, engagement and waypoint radii, the
  // recheck countdown, the waypoints (u32 count, then each cell), the penalty weight, the
  // reserved value and the leader counter. A loaded command has no search and no route; a saved
  // game's continuation brings them (SerializeRunState).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacCmdMoveTo; }
  void Clear() override;

  bool Execute() override;
  MapCoord GetTargetPosition() override { return target; }
  void ApplyToMembers() override { SetMembersEngagement(engagementDistance); }
  // Mode 1 takes the command's own budget for this world update; mode 0 runs a slice of a
  // search in progress charged to both budgets. True while a search runs and budget is left.
  bool UpdatePlanning(int32_t mode, float* budget) override;
  // The route under way: its leader, the search and its state, the straight line, the budget,
  // the time it was made and whether it is ready.
  void SerializeRunState(SerialArchive& archive) override;

  MapCoord target;
  // Squared grid distances: around the target counting as arrived, and around a waypoint
  // counting as reached (also the spread limit).
  float arrivalRadius = 100.0f;
  float engagementDistance = 10.0f;
  float waypointRadius = 0.0f;
  float penaltyWeight = 0.1f;
  // Saved and loaded only.
  int32_t reservedValue = 20;
  int32_t recheckCountdown = 0;
  // The slot of the member the route was planned for (0 none), and the number of plans made.
  uint32_t leaderSlot = 0;
  int32_t leaderCounter = 0;
  cAStar search;
  int32_t searchState = cAStar::kIdle;
  std::vector<uint8_t> straightPath;
  int32_t straightPathCount = 0;
  float ownBudget = 0.0f;
  // The game-second clock when the route was made.
  uint32_t lastRouteTime = 0;
  bool routeReady = false;
  // The route still ahead, front first; the target is the last entry.
  std::list<MapCoord> waypoints;

  // The waypoints of a found path from the leader's cell: the target, preceded by a path cell
  // every eleven nodes back towards the leader, up to a sharp turn near it or the first cell
  // within the waypoint radius of it.
  void RebuildWaypoints(const sAStarNode* result, MapCoord leaderCell);

private:
  struct Survey;
  cUnit* ChooseLeader(int32_t& maxSize);
  // Plans a route from the leader: a straight line when one is free, else a new search.
  void PlanRoute(cUnit& leader, uint32_t now);
  void SurveyMembers(Survey& s, float factor);
};

// The form-up command: gathers a group at one point. Open, it lets new units of the owner join
// through its join rule until the group is complete and gathers at a defence point of the home
// town; closed from the start, it pulls an existing group together at its own centre.
#pragma once

#include "ai/joincontrol.h"
#include "ai/taccmd.h"

#include <cstdint>

class cTacCmdForm : public cTacCmd {
public:
  std::string GetTypeName() override { return "cTacCmdForm"; }
  // u8 version 1, the base block, bool closed, u32 target size, the gather, join and engagement
  // distances, the join rule by class name (another class throws -2), the gathering point, the
  // recheck countdown.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacCmdForm; }
  // Target size, closed, engagement, rule, point and countdown back to their defaults; the two
  // radii stay.
  void Clear() override;

  // Closes the command once the group is complete, then gathers the members; true when closed
  // and everyone stands within the gather radius, and at once for a group without home town.
  bool Execute() override;
  // 0 while open; closed, 1, or 2 when the group is empty.
  int32_t GetStatus() override;
  // The gathering point, chosen on first need from the owner's defence points when the group
  // has exactly one member; (0, 0) once closed or when none is chosen.
  MapCoord GetTargetPosition() override;
  bool CanJoin(cUnit& unit, bool force) override;
  bool AcceptUnit(cUnit& unit) override;
  void ApplyToMembers() override;
  int32_t GetOpenQuota(int32_t quota[kUnitClasses]) override;

  // The group is complete when it has more members than this.
  uint32_t targetSize = 0;
  bool closed = false;
  // Squared grid distances: members within gatherRadius of the point count as gathered; a unit
  // within joinRadius of the centre may join.
  float gatherRadius = 1000.0f;
  float joinRadius = 4000.0f;
  float engagementDistance = 10.0f;
  // x = 0: not chosen yet.
  MapCoord gatheringPoint;
  // Calls to wait before the next movement pass.
  int32_t recheckCountdown = 0;
  cRefPtr<cJoinControl> joinRule;

private:
  // The completion tests of Execute, each closing the command.
  void CloseWhenComplete();
};

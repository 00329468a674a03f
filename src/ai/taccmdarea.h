// The area commands: tie a group to an area around a centre cell and tell its members which
// enemies to fight there. The defend command holds the area and never ends by itself; the
// clear command attacks everything hostile in it (and whoever hits a member) and ends when
// nothing is left. The members fight through the target sets and the engagement distance
// written into them.
#pragma once

#include "ai/taccmd.h"

#include <cstdint>

class cTacCmdDefendArea : public cTacCmd {
public:
  std::string GetTypeName() override { return "cTacCmdDefendArea"; }
  // u8 version 1, the base block, the centre, the inner and outer radius, the engagement
  // distance, the hold radius. The sets are kept by the saved game's continuation.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacCmdDefendArea; }
  void Clear() override;

  void TargetSets(std::vector<cRefPtr<UnitIdSet>*>& sets) override {
    sets.push_back(&outerSet);
    sets.push_back(&innerSet);
  }
  // Gathers the hostile soldiers in the two radii, gives both sets to the members and sends
  // strays back; ends only for an empty group.
  bool Execute() override;
  MapCoord GetTargetPosition() override { return centre; }
  // Gathers and gives the sets without moving anybody.
  void ApplyToMembers() override;

  cRefPtr<UnitIdSet> outerSet = AdoptRef(new UnitIdSet);
  cRefPtr<UnitIdSet> innerSet = AdoptRef(new UnitIdSet);
  MapCoord centre;
  // Squared grid distances.
  float innerRadius = 100.0f;
  float outerRadius = 100.0f;
  float holdRadius = 100.0f;
  float engagementDistance = 10.0f;

private:
  void GatherTargets();
  void GiveTargets(cUnit& member);
};

class cTacCmdClearArea : public cTacCmd {
public:
  static constexpr uint32_t kSoldiers = 1;
  static constexpr uint32_t kBuildings = 2;

  cTacCmdClearArea() = default;
  // Clears the marks of the buildings it chose, so that no later command at the same address
  // takes them for its own.
  ~cTacCmdClearArea() override;
  cTacCmdClearArea(const cTacCmdClearArea&) = delete;
  cTacCmdClearArea& operator=(const cTacCmdClearArea&) = delete;

  std::string GetTypeName() override { return "cTacCmdClearArea"; }
  // u8 version 1, the base block, the centre, the radius, the engagement distance, the kinds.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacCmdClearArea; }
  void Clear() override;

  void TargetSets(std::vector<cRefPtr<UnitIdSet>*>& sets) override { sets.push_back(&targets); }
  // Gathers the targets and gives them to the members; true once there is none.
  bool Execute() override;
  MapCoord GetTargetPosition() override { return centre; }
  // Takes the set back from the members and sets their engagement distance.
  void ApplyToMembers() override;

  cRefPtr<UnitIdSet> targets = AdoptRef(new UnitIdSet);
  MapCoord centre;
  // A squared grid distance.
  float radius = 100.0f;
  float engagementDistance = 10.0f;
  // kSoldiers and kBuildings.
  uint32_t kinds = 0;
};

// Whether the unit hit the member within the last 600 world updates and still lives: the
// attacker, else null.
cUnit* RecentAttacker(const cUnit& member);

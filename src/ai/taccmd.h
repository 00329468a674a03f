// Tactical commands: one step of what a computer player's tactical group does. A group works on
// the first command of its list only; the command steers the members through the unit order
// functions and tells the group when it has finished. This holds the base with its saved block,
// the settings every command writes into its members, sending a member towards a point, and the
// do-nothing command.
#pragma once

#include "SGO/mapcoord.h"
#include "utils/refcounted.h"
#include "utils/serialarchive.h"
#include "utils/serializable.h"

#include <cstdint>
#include <set>
#include <vector>

class cTacticalGroup;
class cUnit;

// The number of unit classes the join rules and the form-up command count in.
constexpr int32_t kUnitClasses = 9;

// An ordered set of unit slot indices, one of a member's two target sets. Never saved: the
// commands that use one rebuild it after loading.
class UnitIdSet : public cRefCounted {
public:
  std::set<uint32_t> slots;
};

// A set of unit slots as a saved game's continuation keeps it: u32 count, then the slots in
// order; a slot outside the unit table throws -2.
void SerializeUnitIdSet(SerialArchive& archive, UnitIdSet& set);

// The engagement distance that stands for no limit.
constexpr float kNoEngagementLimit = 16777215.0f;
// The move parameter of a unit walking normally.
constexpr float kNormalMoveParameter = 2000.0f;

// The base of every tactical command. Persistent through its own table first, counted second.
class cTacCmd : public cSerializable, public cRefCounted {
public:
  std::string GetTypeName() override { return "cTacCmd"; }
  // The base block: u8 version 1 (another throws -10), i32 start tick, u32 time-out. Loading
  // forgets the group; the group links it again.
  void Serialize(SerialArchive& archive) override;
  // The base is abstract: nothing to create.
  cSerializable* CreateInstance() override { return nullptr; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  // One upkeep of the group's first command; true when the command has finished.
  virtual bool Execute() = 0;
  // 0 still gathering its group, 1 the group is in working order, 2 the group is empty.
  virtual int32_t GetStatus();
  // The mean cell of the group's valid members; (0, 0) when there is none.
  virtual MapCoord GetCentre();
  virtual MapCoord GetTargetPosition() { return {}; }
  virtual bool CanJoin(cUnit& unit, bool force);
  virtual bool AcceptUnit(cUnit& unit);
  // Writes the command's settings into every valid member again (after loading).
  virtual void ApplyToMembers() {}
  // The open places per unit class; the result carries no meaning.
  virtual int32_t GetOpenQuota(int32_t quota[kUnitClasses]);
  // A slice of the command's path planning within the budget; true while a search runs.
  virtual bool UpdatePlanning(int32_t mode, float* budget);
  // What the saved form leaves out and the command's next steps read (a route search under way,
  // the targets gathered last), for a saved game's continuation; nothing for most commands.
  virtual void SerializeRunState(SerialArchive&) {}
  // The target sets the command gives its members (a saved game's continuation keeps them, with
  // the members' references to them); none for most commands.
  virtual void TargetSets(std::vector<cRefPtr<UnitIdSet>*>&) {}

  void SetGroup(cTacticalGroup* newGroup) { group = newGroup; }

  // The group the command works for; a back pointer, not counted.
  cTacticalGroup* group = nullptr;
  // The game-second clock when the group started the command; -1 not started yet.
  int32_t startTick = -1;
  // Game seconds after the start at which the group drops the command; 0 none.
  uint32_t timeOut = 0;

protected:
  // Every concrete command's own version byte, 1 (another throws -10).
  static void SerializeOwnVersion(SerialArchive& archive);
  // Sets the engagement distance of every valid member of the group.
  void SetMembersEngagement(float distance);
};

// Does nothing for a while: applies its engagement distance to the members and, without hold,
// ends at once.
class cTacCmdNop : public cTacCmd {
public:
  std::string GetTypeName() override { return "cTacCmdNop"; }
  // u8 version 1, the base block, bool hold, float engagement distance.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacCmdNop; }
  void Clear() override {
    hold = false;
    engagementDistance = 10.0f;
  }
  bool Execute() override;

  bool hold = false;
  float engagementDistance = 10.0f;
};

// Gives a member back the settings of a unit outside any command: no engagement limit, the
// normal move parameter and no target sets.
void ReleaseMemberSettings(cUnit& unit);
// Whether the computer player may order the unit: not while an impact throws it, nor while a
// soldier that does not fly is off the map.
bool CanAiOrderUnit(const cUnit& unit);
// Whether the unit is already on its way close to (x, y): its current order is a move to a cell
// within the squared distance r2 of it, or, without a current order, it stands there (a
// building at its position).
bool IsHeadingNear(const cUnit& unit, int32_t x, int32_t y, float r2);
// Sends a member towards the point p: r2 is the squared radius of the point, d2 the squared
// distance the caller measured, mode the first argument of the move. The member is spread over
// a few cells around p with the program's generator, moved to a free cell and, when it may be
// ordered, given a move replacing its orders. Computes under the truncating rounding.
void SendMemberTowards(cUnit& member, MapCoord p, float r2, float d2, uint32_t mode);
// Reads an owned object that must be of the class T (null only when allowed): anything else is
// destroyed and throws -2. The caller adopts the object's one reference.
template <typename T> T* ReadOwnedObject(SerialArchive& archive, bool allowNull) {
  cSerializable* p = nullptr;
  archive.SerializeObjectPtr(p);
  if (p == nullptr && allowNull)
    return nullptr;
  T* object = dynamic_cast<T*>(p);
  if (object == nullptr) {
    if (p != nullptr)
      p->DestroyInstance(p);
    throw -2;
  }
  return object;
}

// The squared grid distance between two cells.
int32_t SquaredGridDistance(MapCoord a, MapCoord b);
// The same as the float the commands compare with their radii.
inline float SquaredGridDistanceF(MapCoord a, MapCoord b) { return static_cast<float>(SquaredGridDistance(a, b)); }

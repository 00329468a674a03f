// Tactical groups: units of one computer player that act together under an ordered list of
// tactical commands, of which the first is active. The game keeps every group of every player
// in one list; the computer player's passes run their upkeep, new units of a computer player
// are placed in one, and saved games keep them with their commands and members.
#pragma once

#include "SGO/mapcoord.h"
#include "SGO/unithandle.h"
#include "ai/taccmd.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <vector>

class cPlayer;
class cTown;
class cUnit;
class SerialArchive;

class cTacticalGroup : public cSerializable, public cRefCounted {
public:
  cTacticalGroup() = default;
  // Members that still name the group forget it; commands that outlive it forget it too.
  ~cTacticalGroup() override;
  cTacticalGroup(const cTacticalGroup&) = delete;
  cTacticalGroup& operator=(const cTacticalGroup&) = delete;

  std::string GetTypeName() override { return "cTacticalGroup"; }
  // Version 4: the commands by class name, the members, the player and the home town as their
  // index + 1, the state and objective, the objective radius (v2), the re-plan countdown (v3),
  // the attack-group flag, the last planner run and the cached centre (v4). Versions 1 to 4
  // load; another throws -10 after the fields its number selects. A command that is no tactical
  // command, or a player or town that the game's table does not hold, throws -2.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacticalGroup; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Releases the commands, lets go of the members, forgets the player, zeroes the damage sums.
  void Clear() override;

  // Adds the unit (without checking whether it is a member already) unless, without force, the
  // first command refuses it.
  void AddUnit(cUnit& unit, bool force);
  // Removes the first member that is this unit; the unit's settings stay, its group field is
  // cleared when it names this group.
  void RemoveUnit(cUnit& unit);
  bool CanJoin(cUnit& unit, bool force);
  // Without commands 1 with members and 2 without; else the first command's status.
  int32_t GetStatus();
  // The first command's centre, else the members' mean cell; a non-zero result is cached.
  MapCoord GetCentre();
  // The summed attack values of the valid soldier members.
  float GetStrength() const;
  bool UpdatePlanning(int32_t mode, float* budget);
  void SetMembersEngagement(float distance);
  // The upkeep: drops the home town and the members that left the player, starts, times out,
  // runs and removes the first command, and releases the members of a group left idle.
  void Update();
  // After the whole game is loaded: the members name the group again and the first command
  // writes its settings into them.
  void PostLoad();

  // The mean cell of the valid members (integer division toward zero); false, and (0, 0), when
  // there is none.
  bool MemberMean(MapCoord& mean) const;
  // Calls f(unit) for every member whose handle still resolves, in joining order.
  template <typename F> void ForEachValidMember(F&& f) const {
    for (const UnitHandle& handle : members)
      if (cUnit* unit = handle.Get())
        f(*unit);
  }

  std::list<cRefPtr<cTacCmd>> commands;
  std::vector<UnitHandle> members;
  cPlayer* player = nullptr;
  cTown* homeTown = nullptr;
  bool attackGroup = false;
  // Raised by the damage code; kept by the saved game's continuation, like plannerMark.
  float damageDealt = 0.0f;
  float damageTaken = 0.0f;
  MapCoord cachedCentre;
  uint32_t lastPlannerRun = 0;
  // The planner's state 0 to 5, its objective cell and radius and its re-plan countdown (-1 none).
  int32_t state = 0;
  MapCoord objective;
  float objectiveRadius = 0.0f;
  int32_t replanCountdown = 0;
  // The strategic planner's flag.
  uint8_t plannerMark = 0;

private:
  // The member leaves: its group field is cleared when it still names this group.
  void Detach(const UnitHandle& handle) const;
};

// The group a creation names when it is one of the game's groups, belongs to the unit's owner
// and takes the unit (a forced join test); null otherwise.
cTacticalGroup* NamedGroupFor(cUnit& unit, cRefCounted* namedGroup);
// Places a new soldier of a computer player in a group: the group the creation names when it is
// the owner's and takes the unit, else the nearest of the owner's groups that takes it, else a
// new attack group for the owner and the home town (the town table's entry homeTown) forming
// under a typed join rule. The creation calls it only for the units it groups.
void PlaceNewUnitInGroup(cUnit& unit, cRefCounted* namedGroup, int32_t homeTown);

// The game's group list in the game stream: u32 count, then each group by class name. Loading
// empties the list first; an entry that is no group throws -2.
void SerializeTacticalGroups(SerialArchive& archive);
// After a game is loaded: groups without a player leave the list, the others run PostLoad.
void PostLoadTacticalGroups();
// The prototypes of the tactical classes, registered before a game is read.
void RegisterTacticalPrototypes(SerialArchive& archive);

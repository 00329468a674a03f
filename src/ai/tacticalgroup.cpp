// The tactical group: members, command list, upkeep, saved form, and the placement of a new unit
// of a computer player.
#include "ai/tacticalgroup.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/units.h"
#include "ai/joincontrol.h"
#include "ai/taccmdarea.h"
#include "ai/taccmdform.h"
#include "ai/taccmdmoveto.h"
#include "utils/roundingguard.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kGroupVersion = 4;
// Files of version 1 carry no objective radius and get this one.
constexpr float kVersion1ObjectiveRadius = 30.0f;
// A new unit joins an existing group only when its centre is nearer than this (squared).
constexpr float kJoinSearchLimit = 1000000.0f;

// The owner a member must have: the soldier's player, or the player of a building's town (a
// building without town stays); a unit with neither part has none.
bool BelongsTo(const cUnit& unit, const cPlayer* player) {
  // The soldier decides when a unit has one; the building is looked at only without it.
  if (unit.soldier != nullptr)
    return unit.soldier->OwnerPlayer == player;
  if (unit.building != nullptr) {
    const cTown* town = unit.building->info[0].town;
    return town == nullptr || town->OwnerPlayer == player;
  }
  return false;
}

// A table entry saved as its index + 1 (0 none); an entry outside the table or empty is damage.
template <typename T>
T* TableEntry(SerialArchive& archive, T* current, const std::unique_ptr<cRefPtr<T>[]>& table, int32_t count,
              int32_t index) {
  // Entry 4 is written as 5 and read back from table[4]. The table must therefore be filled before
  // anything that refers to it is loaded.
  uint32_t value = current != nullptr ? static_cast<uint32_t>(index) + 1 : 0;
  archive.SerializeDword(value);
  if (!archive.IsLoading())
    return current;
  if (value == 0)
    return nullptr;
  if (!table || value > static_cast<uint32_t>(count) || !table[value - 1])
    throw -2;
  return table[value - 1].Get();
}

} // namespace

// Members and commands hold plain pointers to the group, and both can outlive it, so the pointers
// are taken back here. The comparison with this spares a unit or command that has since moved to
// another group.
cTacticalGroup::~cTacticalGroup() {
  for (const UnitHandle& handle : members)
    if (handle.unit != nullptr && handle.unit->tacticalGroup == this)
      handle.unit->tacticalGroup = nullptr;
  for (const cRefPtr<cTacCmd>& command : commands)
    if (command->group == this)
      command->group = nullptr;
}

void cTacticalGroup::Clear() {
  commands.clear();
  for (const UnitHandle& handle : members)
    if (handle.unit != nullptr && handle.unit->tacticalGroup == this)
      handle.unit->tacticalGroup = nullptr;
  members.clear();
  player = nullptr;
  damageDealt = damageTaken = 0.0f;
}

// Clears the unit's pointer to this group if the handle still means the same unit, or if the unit
// in the slot is dead. The list of members is left to the caller.
void cTacticalGroup::Detach(const UnitHandle& handle) const {
  cUnit* unit = handle.unit;
  // A slot that a new unit took since keeps the new unit's group.
  if (unit != nullptr && unit->tacticalGroup == this && (unit->serial == handle.serial || !unit->IsAlive()))
    unit->tacticalGroup = nullptr;
}

// Without force the running command may refuse the unit, which then stays out without notice; a
// group without commands takes it. The list is not searched for the unit, so the caller must not
// add a member twice.
void cTacticalGroup::AddUnit(cUnit& unit, bool force) {
  if (!commands.empty() && !force && !commands.front()->AcceptUnit(unit))
    return;
  unit.tacticalGroup = this;
  members.emplace_back(&unit);
}

void cTacticalGroup::RemoveUnit(cUnit& unit) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    // The serial is compared too, because a slot can be used again by a new unit at the same
    // address.
    if (it->unit == &unit && it->serial == unit.serial) {
      Detach(*it);
      members.erase(it);
      return;
    }
  }
}

// A group without commands takes no newcomers, even with force, as there is no command to ask.
bool cTacticalGroup::CanJoin(cUnit& unit, bool force) {
  return !commands.empty() && commands.front()->CanJoin(unit, force);
}

// Without a command the group counts as closed: 2 when empty, else 1. The open status 0 can come
// only from the running command.
int32_t cTacticalGroup::GetStatus() {
  if (commands.empty())
    return members.empty() ? 2 : 1;
  return commands.front()->GetStatus();
}

// The sums are 64 bits wide, so large cells and groups do not overflow them. The division drops
// the fraction: members at (10, 20) and (13, 21) give (11, 20). Without valid members the mean is
// (0, 0) and the result false.
bool cTacticalGroup::MemberMean(MapCoord& mean) const {
  int64_t sx = 0, sy = 0, n = 0;
  ForEachValidMember([&](cUnit& unit) {
    sx += unit.cellX;
    sy += unit.cellY;
    ++n;
  });
  mean = n != 0 ? MapCoord{static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)} : MapCoord{};
  return n != 0;
}

// The running command decides the centre; the mean of the members is used only when there is none.
// The cached centre keeps the last usable value, while the caller still gets the fresh one, even
// if it is (0, 0).
MapCoord cTacticalGroup::GetCentre() {
  MapCoord centre;
  if (!commands.empty()) {
    centre = commands.front()->GetCentre();
    if (centre.x != 0 && centre.y != 0)
      cachedCentre = centre;
    return centre;
  }
  if (MemberMean(centre))
    cachedCentre = centre;
  return centre;
}

float cTacticalGroup::GetStrength() const {
  float strength = 0.0f;
  ForEachValidMember([&](cUnit& unit) {
    if (unit.soldier == nullptr)
      return;
    const int32_t* p = unit.soldier->CurrentProps.properties;
    // Added as unsigned so that extreme values wrap instead of overflowing; buildings add nothing
    // to the strength.
    strength += static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(p[0]) + static_cast<uint32_t>(p[16])));
  });
  return strength;
}

bool cTacticalGroup::UpdatePlanning(int32_t mode, float* budget) {
  return !commands.empty() && commands.front()->UpdatePlanning(mode, budget);
}

void cTacticalGroup::SetMembersEngagement(float distance) {
  ForEachValidMember([&](cUnit& unit) { unit.behaviour.limit = distance; });
}

// The order matters: lost towns and members go first, so that the command starts, expires and
// executes with a group that holds only its owner's units.
void cTacticalGroup::Update() {
  // The upkeep computes as the computer-player tick does, whoever calls it.
  TruncatingRoundingGuard truncating;
  // Every step reads the owner; a group without one (only a damaged save makes one) is left.
  if (player == nullptr)
    return;
  // A home town taken by another player is no longer a home; the group goes on without one.
  if (homeTown != nullptr && homeTown->OwnerPlayer != player)
    homeTown = nullptr;

  for (auto it = members.begin(); it != members.end();) {
    cUnit* unit = it->Get();
    if (unit != nullptr && BelongsTo(*unit, player)) {
      ++it;
      continue;
    }
    // A living unit that changed owner must not keep settings this group's command gave it; for a
    // handle that no longer yields a unit there is nothing to release.
    if (unit != nullptr)
      ReleaseMemberSettings(*unit);
    // Must come before the erase, which destroys the handle it reads.
    Detach(*it);
    it = members.erase(it);
  }

  // The difference is unsigned and so survives a wrap of the counter. With the last command at run
  // 10, the members keep its settings in run 11 and lose them from run 12 on.
  const uint32_t runs = static_cast<uint32_t>(player->PlannerRunCounter);
  if (commands.empty()) {
    // Within two planner runs of the last command the members keep its settings.
    if (runs - lastPlannerRun >= 2u)
      ForEachValidMember([](cUnit& unit) { ReleaseMemberSettings(unit); });
    return;
  }

  const uint32_t now = static_cast<uint32_t>(gGame.Timers.GameSecondClock);
  cTacCmd* command = commands.front().Get();
  // A start tick of -1 marks a command that has not begun. The members are released from the
  // previous command's settings before it first executes, and its time limit counts from now.
  if (command->startTick == -1) {
    ForEachValidMember([](cUnit& unit) { ReleaseMemberSettings(unit); });
    command->startTick = static_cast<int32_t>(now);
  }
  // A limit of 0 never expires. A command begun at 1000 with a limit of 300 ends from 1301 on.
  // Subtracting the smaller of both times avoids an unsigned wrap; if the clock stands before the
  // start, as at 900, the first test ends the command at once.
  if (command->timeOut != 0) {
    const uint32_t start = static_cast<uint32_t>(command->startTick);
    const uint32_t m = std::min(start, now);
    if (now - m < start - m || now - m > command->timeOut + (start - m))
      commands.pop_front();
  }
  if (!commands.empty()) {
    // The list keeps its reference while the command runs.
    cRefPtr<cTacCmd> running = commands.front();
    // Execute may change the command list itself, so the front is removed only if it is still the
    // command that ran; otherwise its successor would be lost.
    if (running->Execute() && !commands.empty() && commands.front() == running) {
      commands.pop_front();
      // The next command is marked as not begun, so the next update releases the members and
      // starts its time limit afresh.
      if (!commands.empty())
        commands.front()->startTick = -1;
    }
  }
  lastPlannerRun = runs;
}

void cTacticalGroup::PostLoad() {
  // Loading a group reads only the member handles; the units' pointers back to it are set here,
  // once the units can be resolved.
  ForEachValidMember([this](cUnit& unit) { unit.tacticalGroup = this; });
  if (commands.empty())
    return;
  // The running command gives its members again what their saved records leave out (their target
  // references); the engagement distances the file gave them stay as the game saved them, so that
  // the loaded game goes on as the saved one and saves as it was loaded.
  std::vector<std::pair<cUnit*, float>> limits;
  ForEachValidMember([&](cUnit& unit) { limits.emplace_back(&unit, unit.behaviour.limit); });
  commands.front()->ApplyToMembers();
  for (const auto& [unit, limit] : limits)
    unit->behaviour.limit = limit;
}

void cTacticalGroup::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading();
  uint8_t version = kGroupVersion;
  archive.SerializeByte(version);
  // Set before the fields are read; a file of version 2 or later then overwrites it.
  if (loading)
    objectiveRadius = kVersion1ObjectiveRadius;
  if (version >= 1) {
    uint32_t count = static_cast<uint32_t>(commands.size());
    archive.SerializeDword(count);
    if (!loading) {
      for (cRefPtr<cTacCmd>& command : commands) {
        cSerializable* p = command.Get();
        archive.SerializeObjectPtr(p);
      }
    } else {
      commands.clear();
      for (uint32_t i = 0; i < count; ++i)
        commands.push_back(AdoptRef(ReadOwnedObject<cTacCmd>(archive, false)));
    }
    // Done on both paths: the commands work through their group pointer, which a loaded one does
    // not have yet.
    for (cRefPtr<cTacCmd>& command : commands)
      command->SetGroup(this);

    count = static_cast<uint32_t>(members.size());
    archive.SerializeDword(count);
    if (loading) {
      archive.RequireCount(count, 8, -1); // a handle is two dwords
      members.clear();
      members.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        UnitHandle handle;
        handle.Serialize(archive);
        members.push_back(handle);
      }
    } else {
      for (UnitHandle& handle : members)
        handle.Serialize(archive);
    }

    player = TableEntry(archive, player, gGame.Players, gGame.PlayerCount, player != nullptr ? player->ID : 0);
    homeTown = TableEntry(archive, homeTown, gGame.Towns, gGame.TownCount, homeTown != nullptr ? homeTown->ID : 0);
    archive.SerializeDword(state);
    archive.SerializePair(objective.x, objective.y);
  }
  // Each later version appends its fields at the end, so an older file simply stops earlier. A
  // file of version 2 leaves the countdown and the fields of version 4 as the object had them.
  if (version >= 2)
    archive.SerializeDword(objectiveRadius);
  if (version >= 3)
    archive.SerializeDword(replanCountdown);
  if (version >= 4) {
    archive.SerializeBool(attackGroup);
    archive.SerializeDword(lastPlannerRun);
    archive.SerializePair(cachedCentre.x, cachedCentre.y);
  }
  if (version < 1 || version > kGroupVersion)
    throw -10;
}

// ---- the game's list ---------------------------------------------------------------------------

void SerializeTacticalGroups(SerialArchive& archive) {
  // The groups look up their player and town by index while loading, so both tables of the game
  // must be filled before this runs.
  std::list<cRefPtr<cTacticalGroup>>& list = gGame.TacticalGroups;
  uint32_t count = static_cast<uint32_t>(list.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (cRefPtr<cTacticalGroup>& group : list) {
      cSerializable* p = group.Get();
      archive.SerializeObjectPtr(p);
    }
    return;
  }
  list.clear();
  for (uint32_t i = 0; i < count; ++i)
    list.push_back(AdoptRef(ReadOwnedObject<cTacticalGroup>(archive, false)));
}

void PostLoadTacticalGroups() {
  std::list<cRefPtr<cTacticalGroup>>& list = gGame.TacticalGroups;
  for (auto it = list.begin(); it != list.end();) {
    // A group without owner would be skipped by every update, so it is emptied, which frees its
    // members' pointers, and taken off the list.
    if ((*it)->player == nullptr) {
      (*it)->Clear();
      it = list.erase(it);
      continue;
    }
    (*it)->PostLoad();
    ++it;
  }
}

void RegisterTacticalPrototypes(SerialArchive& archive) {
  // One prototype of each class for the whole program; the registry keeps only pointers.
  static cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  static cRefPtr<cTacCmd> commands[] = {AdoptRef<cTacCmd>(new cTacCmdNop), AdoptRef<cTacCmd>(new cTacCmdForm),
                                         AdoptRef<cTacCmd>(new cTacCmdMoveTo), AdoptRef<cTacCmd>(new cTacCmdDefendArea),
                                         AdoptRef<cTacCmd>(new cTacCmdClearArea)};
  static cRefPtr<cJoinControl> rules[] = {AdoptRef<cJoinControl>(new cGroupJoinControl),
                                          AdoptRef<cJoinControl>(new cTypedJoinControl)};
  archive.RegisterPrototype(group.Get());
  for (const cRefPtr<cTacCmd>& command : commands)
    archive.RegisterPrototype(command.Get());
  for (const cRefPtr<cJoinControl>& rule : rules)
    archive.RegisterPrototype(rule.Get());
}

// ---- a new unit of a computer player ------------------------------------------------------------

cTacticalGroup* NamedGroupFor(cUnit& unit, cRefCounted* namedGroup) {
  cPlayer* owner = unit.GetOwner();
  // The cast gives null for a null pointer as well as for an object of another class, so both fall
  // back to the ordinary placement.
  auto* named = dynamic_cast<cTacticalGroup*>(namedGroup);
  if (owner == nullptr || named == nullptr || named->player != owner)
    return nullptr;
  // The group must still be on the game's list: a reference can keep one alive that the game has
  // already dropped, and a unit placed there would get no orders. The forced question is put to
  // its command only after that.
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    if (group.Get() == named && named->CanJoin(unit, true))
      return named;
  return nullptr;
}

// Tries the named group, then the nearest group of the owner that would take the unit, and makes a
// new one only when both fail. A unit without owner is left without group.
void PlaceNewUnitInGroup(cUnit& unit, cRefCounted* namedGroup, int32_t homeTown) {
  cPlayer* owner = unit.GetOwner();
  if (owner == nullptr)
    return;
  std::list<cRefPtr<cTacticalGroup>>& list = gGame.TacticalGroups;
  cTacticalGroup* chosen = NamedGroupFor(unit, namedGroup);
  if (chosen == nullptr) {
    float best = kJoinSearchLimit;
    for (const cRefPtr<cTacticalGroup>& group : list) {
      if (group->player != owner || !group->CanJoin(unit, false))
        continue;
      // The limit is squared, so groups 1000 steps away or farther are out. The comparison below
      // is strict: of two equally near groups the earlier one on the list wins.
      const float d = static_cast<float>(SquaredGridDistance(group->GetCentre(), {unit.cellX, unit.cellY}));
      if (d < best) {
        best = d;
        chosen = group.Get();
      }
    }
  }
  if (chosen == nullptr) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = owner;
    // Index 0 stands for no home town here; the upper bound keeps a bad index from reaching past
    // the table.
    if (homeTown > 0 && homeTown < gGame.TownCount && gGame.Towns)
      group->homeTown = gGame.Towns[homeTown].Get();
    cRefPtr<cTacCmdForm> form = AdoptRef(new cTacCmdForm);
    form->gatherRadius = 100.0f;
    form->joinRadius = 2000.0f;
    int32_t size = 0;
    // Supplies both the join rule and the group size; the size then sets the target size and the
    // time limit, so this must come first.
    CreateTypedJoinControl(form->joinRule, *owner, size);
    form->targetSize = static_cast<uint32_t>(size);
    // The division is done in floating point, so small sizes are not lost: a size of 5 gives
    // 108000 and 10 gives 216000 on the game-second clock. A size of 0 gives 0, which means no
    // limit.
    form->timeOut = static_cast<uint32_t>(static_cast<int64_t>(size / 10.0 * 216000.0));
    form->SetGroup(group.Get());
    group->commands.push_back(form);
    group->state = 1;
    group->replanCountdown = -1;
    group->attackGroup = true;
    // Listed at once, so that the next new units of this owner can find the group and join it.
    list.push_back(group);
    chosen = group.Get();
  }
  // Not forced, so the running command has the last word, even for a named group or one just made.
  chosen->AddUnit(unit, false);
}

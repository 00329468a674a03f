// The defend and clear area commands: their target gathering, the members' settings and the
// strays sent back.
#include "ai/taccmdarea.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/tacticalgroup.h"
#include "utils/serialarchive.h"

namespace {

constexpr float kStrayEngagement = 10.0f;
constexpr uint32_t kHitWindow = 600;
constexpr int32_t kStorehouseType = 89;
// The attack order, whose first argument names its target unit under this flag.
constexpr uint8_t kAttackOrder = 23;
constexpr uint32_t kUnitTargetFlag = 0x200;

// Relation 0 is the hostile one; other values keep a unit out of the target sets.
bool AreaIsHostile(const cTacticalGroup& group, const cUnit& unit) {
  return gGame.GetRelationToUnit(group.player, &unit) == 0;
}

// The unit of a slot named in an order argument; none outside the table.
cUnit* AreaUnitInSlot(uint32_t slot) {
  // Slot 0 is refused as well, so an empty argument never turns into a unit.
  if (slot == 0 || slot >= static_cast<uint32_t>(cObjekty::kUnitSlots))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// The unit that the running attack order of a soldier names, when it runs.
cUnit* AttackedUnit(const cUnit& soldier) {
  const UnitControlInfo& orders = soldier.orders;
  if (orders.active == 0 || orders.running.code != kAttackOrder)
    return nullptr;
  const uint32_t a = orders.running.argA;
  // The high half of the argument must equal the flag exactly, and the low half is the slot:
  // 0x02000007 names slot 7. An attack order with another high half yields null.
  if ((a >> 16) != kUnitTargetFlag)
    return nullptr;
  return AreaUnitInSlot(a & 0xFFFF);
}

} // namespace

cUnit* RecentAttacker(const cUnit& member) {
  cUnit* attacker = member.behaviour.lastAttacker.Get();
  if (attacker == nullptr || !attacker->IsAlive())
    return nullptr;
  // The window includes its last update: a hit at update 1000 counts up to update 1600 and is
  // forgotten at 1601.
  const uint32_t hit = member.behaviour.lastAttack.time;
  const uint32_t now = gWorld.worldTickCount;
  // Unsigned: a hit stamped ahead of the counter (a reloaded game) does not count.
  if (hit > now || now - hit > kHitWindow)
    return nullptr;
  return attacker;
}

// ---- the defend command -----------------------------------------------------------------------

void cTacCmdDefendArea::Clear() {
  // These are squared distances, so 100 reaches ten cells from the centre.
  innerRadius = outerRadius = holdRadius = 100.0f;
  centre = {};
}

void cTacCmdDefendArea::Serialize(SerialArchive& archive) {
  SerializeOwnVersion(archive);
  cTacCmd::Serialize(archive);
  archive.SerializePair(centre.x, centre.y);
  // The saved order differs from the order of the fields in the class: the engagement distance
  // comes before the hold radius. Reading and writing share these lines, so moving one breaks
  // existing saves.
  archive.SerializeDword(innerRadius);
  archive.SerializeDword(outerRadius);
  archive.SerializeDword(engagementDistance);
  archive.SerializeDword(holdRadius);
}

void cTacCmdDefendArea::GatherTargets() {
  // The sets are emptied and refilled in place rather than replaced, because the members refer to
  // these same objects.
  outerSet->slots.clear();
  innerSet->slots.clear();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (!AreaIsHostile(*group, *unit))
      continue;
    const float d = SquaredGridDistanceF(centre, CellOf(*unit));
    // The two tests are independent. With an inner radius of 100 and an outer one of 400, a
    // soldier at 64 enters both sets and one at 225 only the outer set.
    if (d < innerRadius)
      innerSet->slots.insert(unit->slotIndex);
    if (d < outerRadius)
      outerSet->slots.insert(unit->slotIndex);
  }
}

void cTacCmdDefendArea::GiveTargets(cUnit& member) {
  member.behaviour.references[0] = outerSet.Get();
  member.behaviour.references[1] = innerSet.Get();
  member.behaviour.limit = engagementDistance;
}

void cTacCmdDefendArea::ApplyToMembers() {
  // Gathering dereferences the group, so this test has to come first.
  if (group == nullptr)
    return;
  GatherTargets();
  group->ForEachValidMember([&](cUnit& member) { GiveTargets(member); });
}

bool cTacCmdDefendArea::Execute() {
  if (group == nullptr || group->members.empty())
    return true;
  GatherTargets();
  group->ForEachValidMember([&](cUnit& member) {
    // Must precede the stray test, which overwrites the limit set here. Since it runs at each
    // upkeep, a returned stray gets the normal engagement distance back without further work.
    GiveTargets(member);
    const float d = SquaredGridDistanceF(centre, CellOf(member));
    // Beyond the hold radius a member is recalled whatever it is doing: with holdRadius 400, one
    // at 625 gets the stray limit and is sent towards the centre, unless its current move already
    // ends within the radius.
    if (d > holdRadius || (d > innerRadius && !member.orders.HasCommands())) {
      member.behaviour.limit = kStrayEngagement;
      SendMemberTowards(member, centre, holdRadius, d, 0);
    }
  });
  return false;
}

// ---- the clear command ------------------------------------------------------------------------

cTacCmdClearArea::~cTacCmdClearArea() {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->clearAreaMark == this)
      unit->clearAreaMark = nullptr;
}

void cTacCmdClearArea::Clear() {
  radius = 100.0f;
  centre = {};
  kinds = 0;
}

void cTacCmdClearArea::Serialize(SerialArchive& archive) {
  SerializeOwnVersion(archive);
  cTacCmd::Serialize(archive);
  archive.SerializePair(centre.x, centre.y);
  archive.SerializeDword(radius);
  archive.SerializeDword(engagementDistance);
  archive.SerializeDword(kinds);
}

void cTacCmdClearArea::ApplyToMembers() {
  if (group == nullptr)
    return;
  group->ForEachValidMember([&](cUnit& member) {
    // The members go without targets until the next Execute gathers the set and hands it out
    // again.
    member.behaviour.references[0] = nullptr;
    member.behaviour.limit = engagementDistance;
  });
}

bool cTacCmdClearArea::Execute() {
  if (group == nullptr || group->members.empty())
    return true;
  // The same set object is refilled at each upkeep, so targets that died, left or changed sides
  // drop out by not being gathered again.
  std::set<uint32_t>& set = targets->slots;
  set.clear();
  // Buildings come before soldiers because the soldier walk reads the marks set here.
  if ((kinds & kBuildings) != 0) {
    for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
      unit->clearAreaMark = nullptr;
      const cHouse* house = unit->building;
      // Buildings of this type are never chosen, and the old mark has already been removed, so
      // soldiers attacking one do not become targets through it.
      if (house != nullptr && house->buildingType != nullptr && house->buildingType->Id == kStorehouseType)
        continue;
      if (AreaIsHostile(*group, *unit) && SquaredGridDistanceF(centre, CellOf(*unit)) < radius) {
        set.insert(unit->slotIndex);
        unit->clearAreaMark = this;
      }
    }
  }
  if ((kinds & kSoldiers) != 0) {
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (!AreaIsHostile(*group, *unit))
        continue;
      if (SquaredGridDistanceF(centre, CellOf(*unit)) < radius) {
        set.insert(unit->slotIndex);
        continue;
      }
      // A soldier attacking a building this command chose fights for it too.
      const cUnit* attacked = AttackedUnit(*unit);
      // Reaches beyond the radius: with radius 100, a hostile soldier at 144 still enters the set
      // while its attack order names a marked living building.
      if (attacked != nullptr && attacked->IsAlive() && attacked->clearAreaMark == this)
        set.insert(unit->slotIndex);
    }
  }
  // Recent attackers are added whatever the kinds and the distance, so the command does not finish
  // while a member has been hit within the window by a unit that still lives. The set ignores one
  // already gathered.
  group->ForEachValidMember([&](cUnit& member) {
    if (const cUnit* attacker = RecentAttacker(member))
      set.insert(attacker->slotIndex);
  });
  if (!set.empty()) {
    group->ForEachValidMember([&](cUnit& member) {
      member.behaviour.references[0] = targets.Get();
      member.behaviour.limit = engagementDistance;
    });
    return false;
  }
  // Nothing is left to fight, so the members let go of the set before the command reports that it
  // has finished.
  group->ForEachValidMember([](cUnit& member) { member.behaviour.references[0] = nullptr; });
  return true;
}

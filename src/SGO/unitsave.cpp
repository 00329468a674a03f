// The saved form of a unit record and of its embedded sub-records. A unit saves version 7 and
// loads versions 1 to 7; every sub-record has version 1 only. Saved references to other records
// (units, animation records, timers, shots) are their numbers, bounded on loading.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/pathpool.h"
#include "utils/serialarchive.h"

namespace {

constexpr uint8_t kUnitVersion = 7;
// The slots of the probe units, which never enter the unit lists.
constexpr uint32_t kProbeSlotA = 1000;
constexpr uint32_t kProbeSlotB = 1001;
// A person type's animation controllers that a unit's saved index names.
constexpr int32_t kSavedControllers = 10;

// The slot index + 1 of a unit, bounded on loading by the unit table: 0 or a structural
// reference outside it is refused.
void SerializeUnitSlot(SerialArchive& archive, cUnit*& unit) {
  uint32_t slot = unit != nullptr ? unit->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (!archive.IsLoading())
    return;
  if (slot > static_cast<uint32_t>(kUnitTableSlots))
    throw -10;
  unit = slot != 0 ? &gWorld.objekty.units[slot - 1] : nullptr;
}

// An animation record as its id + 1, 0 for none; an id beyond the definitions loads as none.
void SerializeAnimation(SerialArchive& archive, sObjectDefinition*& animation) {
  uint32_t id = animation != nullptr ? static_cast<uint32_t>(animation->id) + 1 : 0;
  archive.SerializeDword(id);
  if (!archive.IsLoading())
    return;
  animation = id != 0 && id <= static_cast<uint32_t>(cObjekty::kDefinitions)
                  ? &gWorld.objekty.definitions[id - 1]
                  : nullptr;
}

// An owned part (the building or the soldier part) of the class T, or none.
template <typename T> void SerializePart(SerialArchive& archive, T*& part) {
  if (!archive.IsLoading()) {
    cSerializable* p = part;
    archive.SerializeObjectPtr(p);
    return;
  }
  delete part;
  part = nullptr;
  cSerializable* p = nullptr;
  archive.SerializeObjectPtr(p);
  if (p == nullptr)
    return;
  part = dynamic_cast<T*>(p);
  if (part == nullptr) {
    // A record of another class in the place of this part.
    p->DestroyInstance(p);
    throw -2;
  }
}
// The same for a part held in a noted field; the field takes what the read left, also when it
// fails.
template <typename T> void SerializePart(SerialArchive& archive, NotedField<T*>& part) {
  T* raw = part;
  try {
    SerializePart(archive, raw);
  } catch (...) {
    part = raw;
    throw;
  }
  part = raw;
}

// A list of counted references as u32 count, then each object as an owned object. A list of
// one class refuses an object of another with -2; an empty entry is kept where the list can
// hold one and dropped from a list whose entries are always objects.
template <typename T>
void SerializeObjectList(SerialArchive& archive, std::list<cRefPtr<T>>& list, bool keepsEmptyEntries = true) {
  uint32_t n = static_cast<uint32_t>(list.size());
  archive.SerializeDword(n);
  if (!archive.IsLoading()) {
    for (cRefPtr<T>& ref : list) {
      cSerializable* p = dynamic_cast<cSerializable*>(ref.Get());
      archive.SerializeObjectPtr(p);
    }
    return;
  }
  list.clear();
  // An entry takes at least its class name's length word and zero.
  archive.RequireCount(n, 5);
  for (uint32_t i = 0; i < n; ++i) {
    cSerializable* p = nullptr;
    archive.SerializeObjectPtr(p);
    if (p == nullptr) {
      if (keepsEmptyEntries)
        list.emplace_back();
      continue;
    }
    T* object = dynamic_cast<T*>(p);
    if (object == nullptr) {
      p->DestroyInstance(p);
      throw -2;
    }
    list.push_back(AdoptLoadedRef(object));
  }
}

void SerializeFlags(SerialArchive& archive, uint8_t* flags, int n) {
  for (int i = 0; i < n; ++i)
    SerializeFlag(archive, flags[i]);
}

void LinkAtFront(cUnit& unit, cUnit*& head) {
  unit.prevInList = nullptr;
  unit.nextInList = head;
  if (head != nullptr)
    head->prevInList = &unit;
  head = &unit;
}

} // namespace

// ---- sub-records ---------------------------------------------------------------------------

void UnitShadowableInfo::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(x);
  archive.SerializeDword(y);
}

void AAOModifA::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  for (Slot& slot : slots) {
    archive.SerializeDword(slot.requestState);
    archive.SerializeObject(slot.request);
    archive.SerializeDword(slot.requestValue);
  }
}

void TimedInfo::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  unit.Serialize(archive);
  archive.SerializeDword(time);
  archive.SerializePair(cellX, cellY);
  archive.SerializeDword(word);
}

void AICommand::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(mode);
  SerializeFlag(archive, row.SeekAll);
  SerializeFlag(archive, row.TargetBuildings);
  archive.SerializeDword(row.EngageRange);
  SerializeFlag(archive, row.DefendFlag);
  archive.SerializeDword(row.AssistRadius);
  SerializeFlag(archive, row.GuardPost);
  archive.SerializeDword(row.LeashRange);
  // Stored twice; loading keeps the second copy.
  uint8_t firstCopy = row.PursueAssigned;
  SerializeFlag(archive, firstCopy);
  SerializeFlag(archive, row.PursueAssigned);
  archive.SerializeDword(row.NextMode);
  archive.SerializeDword(RestoreUsePolicy);
  SerializeFlag(archive, orderFlag);
  archive.SerializePair(pairX, pairY);
  target.Serialize(archive);
  attackTarget.Serialize(archive);
  handleC.Serialize(archive);
  lastAttacker.Serialize(archive);
  archive.SerializeObject(lastAttack);
  archive.SerializeObject(unseenMelee);
  archive.SerializeObject(unseenBlocker);
  archive.SerializeObject(unseenShot);
  archive.SerializePair(pairs[0][0], pairs[0][1]);
  archive.SerializePair(pairs[1][0], pairs[1][1]);
  SerializeUnitSlot(archive, unit);
  // Not saved: a load starts them at 0; a save leaves the running game's as they are.
  if (archive.IsLoading())
    MicroPassStamp = MicroPassCounter = LastSpellOrderTime = 0;
  SerializeFlag(archive, orderChanged);
  archive.SerializeString(name);
  SerializeFlags(archive, bytes, 4);
  loneHandle.Serialize(archive);
  archive.SerializeDword(limit);
  archive.SerializeObject(recordB);
  SerializeFlag(archive, attackNoMove);
  SerializeFlag(archive, attackByte);
  if (archive.IsLoading()) {
    references[0] = nullptr;
    references[1] = nullptr;
  }
}

// ---- the unit ------------------------------------------------------------------------------

void cUnit::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  if (loading)
    releasedClean = 0;
  if (loading && flags != 0) {
    // The unit living in the slot leaves the map and the slot before another is read into it.
    Remove();
    Delete();
    Release();
  }

  // 1-2
  uint8_t version = kUnitVersion;
  archive.SerializeByte(version);
  if (loading) {
    lastHitFrame = lastHitUpdate = 0;
    if (version == 0)
      throw -10;
  }
  archive.SerializeDword(flags);
  archive.SerializeDword(slotIndex);
  archive.SerializeDword(liveCellCount);
  archive.SerializeDword(rememberedCellCount);
  archive.SerializeDword(cellCountWord);

  // 3-4: the two offsets and animation records, and which of each is in use.
  archive.SerializeObject(offsetA);
  archive.SerializeObject(offsetB);
  uint32_t useB = offsetInUse == &offsetB ? 1 : 0;
  archive.SerializeDword(useB);
  SerializeAnimation(archive, animation);
  SerializeAnimation(archive, baseAnimation);
  uint32_t useBase = animationInUse == &baseAnimation ? 1 : 0;
  archive.SerializeDword(useBase);
  if (loading) {
    offsetInUse = useB != 0 ? &offsetB : &offsetA;
    animationInUse = useBase != 0 ? &baseAnimation : &animation;
  }

  // 5-6
  archive.SerializePair(cellX, cellY);
  archive.SerializePair(pairX, pairY);
  archive.SerializeDword(finalGoalX);
  archive.SerializeDword(finalGoalY);
  archive.SerializeByte(direction);
  archive.SerializeByte(prevDirection);
  archive.SerializeByte(directionByte);
  archive.SerializeDword(reloadCountdown);
  if (loading) {
    routeState = 0;
    route.clear();
    route.shrink_to_fit();
    routePosition = 0;
    routeRemaining = 0;
    searchState = 0;
    foundPath.clear();
    foundPath.shrink_to_fit();
    foundPathPosition = 0;
    foundPathLength = 0;
  }

  // 7: frames, sight and the timer, found again among the timers in use.
  archive.SerializeByte(frame);
  archive.SerializeByte(prevFrame);
  archive.SerializeDword(frameWord);
  archive.SerializeByte(frameByte);
  archive.SerializeByte(scaledSight);
  uint32_t timerId = cGameTimers::TimerIdentity(timer);
  archive.SerializeDword(timerId);
  if (loading)
    timer = gGame.Timers.ClaimTimer(timerId);

  // 8-9
  archive.SerializeObject(commands);
  archive.SerializeObject(orders);
  archive.SerializeDword(pathWord);
  SerializeFlag(archive, spellCastDone);
  if (loading) {
    ReleasePathObject(pathObject);
    blockedFrame = blockedStep = 0;
    blockedWords[0] = blockedWords[1] = 0;
  }

  // 10-11
  SerializeFlags(archive, flags16, 16);
  if (loading)
    pathBudget = 0;
  archive.SerializeDword(pathBudget);
  archive.SerializeDword(aiRefreshCounter);
  archive.SerializeObject(behaviour);

  // 12: all 150 cells and the count of those in use.
  for (auto& cell : footprint)
    archive.SerializePair(cell[0], cell[1]);
  archive.SerializeDword(footprintCount);
  if (loading && footprintCount > static_cast<uint32_t>(kUnitFootprintCells))
    throw -10;

  // 13-14
  SerializePart(archive, building);
  SerializePart(archive, soldier);
  archive.SerializeObject(flight);
  archive.SerializeByte(lifted);
  uint32_t shotCount = static_cast<uint32_t>(attachedShots.size());
  archive.SerializeDword(shotCount);
  if (loading) {
    archive.RequireCount(shotCount, 4);
    attachedShots.clear();
    for (uint32_t i = 0; i < shotCount; ++i) {
      uint32_t id = 0;
      archive.SerializeDword(id);
      // An id beyond the shot table names no shot.
      if (id < static_cast<uint32_t>(cShots::kCapacity))
        attachedShots.push_back(id);
    }
    for (uint32_t id : attachedShots)
      if (id != 0) // record 0 is the head of the active list, never a shot
        gWorld.shots.shots[id].attachList = &attachedShots;
  } else {
    for (uint32_t id : attachedShots)
      archive.SerializeDwordOut(id);
  }

  // 15-16
  archive.SerializeByte(seen);
  archive.SerializeDword(visibleFootprintCells);
  archive.SerializeDword(sightRadius);
  archive.SerializeDword(sightRadius2);
  SerializeFlag(archive, downed);
  archive.SerializeDword(serial);
  for (uint32_t& word : serialWords)
    archive.SerializeDword(word);
  archive.SerializeQuad(orderMarker);

  // 17: a soldier's animation controller as its index among its person type's ten.
  if (soldier != nullptr) {
    cPersonType* row = soldier->PersonRow;
    int32_t index = -1;
    if (!loading && row != nullptr)
      for (int32_t i = 0; i < kSavedControllers; ++i)
        if (animationController != nullptr && row->PersonSequences[i].Get() == animationController)
          index = i;
    archive.SerializeDword(index);
    if (loading)
      animationController = index >= 0 && index < kSavedControllers && row != nullptr
                                ? static_cast<void*>(row->PersonSequences[index].Get())
                                : nullptr;
    archive.SerializeDword(animationTime);
  }

  // 18-19: a loaded unit goes to the front of its list; the later fields' defaults.
  if (loading) {
    UnlinkFromList();
    if (IsAlive()) {
      if (building != nullptr)
        LinkAtFront(*this, gWorld.buildingListHead);
      else if (soldier != nullptr && slotIndex != kProbeSlotA && slotIndex != kProbeSlotB)
        LinkAtFront(*this, gWorld.soldierListHead);
    }
    invulnerable = 0;
    AiDriven = 1;
    properties.clear();
    importance = 0;
    affectors.clear();
    flightRamp = 0;
    summoner.Reset();
    visCircleMode = 0;
    moveParameter = 2000.0f;
    lastArrivalTime = 0;
    deployers.clear();
    insideHolder = 0;
    heldUnits.clear();
    forcedCommand.Clear();
    microOp.Set(255, 0, 0, 0);
    microOpSerial = 0;
    requests.Clear();
    firstTick = 1;
    ClearRestores();
    std::fill(std::begin(flags10), std::end(flags10), 0);
  }

  if (version >= 2) {
    SerializePropertyMap(archive, properties);
    archive.SerializeDword(invulnerable);
    archive.SerializeDword(AiDriven);
    archive.SerializeDword(markerWord);
  }
  if (version >= 3) {
    archive.SerializeDword(importance);
    archive.SerializeDword(flightRamp);
    summoner.Serialize(archive);
  }
  if (version >= 4) {
    archive.SerializeDword(visCircleMode);
    archive.SerializeDword(moveParameter);
  }
  if (version >= 5)
    archive.SerializeDword(lastArrivalTime);
  if (version >= 6) {
    SerializeObjectList(archive, affectors);
    SerializeObjectList(archive, deployers);
    archive.SerializeByte(insideHolder);
    uint32_t held = static_cast<uint32_t>(heldUnits.size());
    archive.SerializeDword(held);
    if (loading) {
      archive.RequireCount(held, 8);
      heldUnits.assign(held, UnitHandle());
    }
    for (UnitHandle& handle : heldUnits)
      handle.Serialize(archive);
    archive.SerializeObject(forcedCommand);
    archive.SerializeObject(microOp);
    archive.SerializeDword(microOpSerial);
    archive.SerializeObject(requests);
    archive.SerializeByte(firstTick);
    // The restore list; each restore's own record links it to its unit and its cooldown timer.
    SerializeObjectList(archive, restores, false);
    SerializeFlags(archive, flags10, 10);
  }
  if (loading && version > kUnitVersion)
    throw -10;

  // 25: the script members are bound again on their next use.
  if (loading) {
    ClearMembers();
    if (soldier != nullptr)
      soldier->ResetMembers();
    if (building != nullptr)
      building->ClearMembers();
  }
}

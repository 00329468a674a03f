// The game object's saved body: the whole running game (the game's own fields, the world view,
// the units, the shots, the map, the script globals and the computer player's values) written or
// read in one pass through the archive. The archive keeps no back-references, so the body
// carries indexes where the game holds pointers and a load turns them back.
#include "Kelmarod/gamestream.h"
#include "directx/display.h"

#include "Kelmarod/game.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/player.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "ai/aiclusters.h"
#include "ai/aistate.h"
#include "ai/globalmapastardata.h"
#include "ai/aitick.h"
#include "ai/astar.h"
#include "ai/navupkeep.h"
#include "ai/pathpool.h"
#include "ai/taccmdarea.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "ai/typeratings.h"
#include "platform/runtimerandom.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <list>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kGameBodyVersion = 6;
// The unit slots a record may name: 1 to 999 hold units, 1000 and 1001 are the two reserved
// units, which every save writes and which the count leaves out.
constexpr int32_t kFirstReservedSlot = cObjekty::kFirstProbeSlot;
constexpr int32_t kLastReservedSlot = cObjekty::kFirstProbeSlot + 1;

bool sLoadReplacedWorld = false;

// A count read from a saved game that cannot be right is damage (-1).
void RequireRange(int32_t value, int32_t low, int32_t high) {
  if (value < low || value > high)
    throw -1;
}

// Marks the game state busy for the length of the stream, so that no redraw outside the main
// loop draws a half-read world; restored also when the stream fails.
struct StateBusyScope {
  uint8_t before = gStateBusy;
  StateBusyScope() { gStateBusy = 1; }
  ~StateBusyScope() { gStateBusy = before; }
};

// A list of counted persistent objects: i32 count, then each in the pointer form. Loading
// empties the list first; a none pointer is read and dropped (no list user expects an empty
// entry), an object of a class that is not counted throws -2.
void SerializeCountedList(SerialArchive& archive, std::list<cRefPtr<cRefCounted>>& list) {
  int32_t count = static_cast<int32_t>(list.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (cRefPtr<cRefCounted>& entry : list) {
      cSerializable* p = dynamic_cast<cSerializable*>(entry.Get());
      archive.SerializeObjectPtr(p);
    }
    return;
  }
  RequireRange(count, 0, INT32_MAX);
  list.clear();
  for (int32_t i = 0; i < count; ++i) {
    cSerializable* p = nullptr;
    archive.SerializeObjectPtr(p);
    if (p == nullptr)
      continue;
    cRefCounted* counted = dynamic_cast<cRefCounted*>(p);
    if (counted == nullptr) {
      p->DestroyInstance(p);
      throw -2;
    }
    list.push_back(AdoptLoadedRef(counted));
  }
}

// Item 37: the persistent script globals by name, then the qualified table.
bool IsPersistentScriptVariable(ScriptObject* object) {
  ScriptScriptVariable* variable = ScriptCast<ScriptScriptVariable>(object);
  return variable != nullptr && (variable->flags & 1u) != 0;
}

// Reads one value into the global scope's existing object, or into a new one that becomes a
// global when it is a script-declared variable.
template <typename Found, typename Add> void ReadGlobalValue(SerialArchive& archive, Found found, Add add) {
  cRefPtr<ScriptObject> existing;
  found(existing);
  if (existing) {
    archive.SerializeObject(*existing);
    return;
  }
  cRefPtr<ScriptObject> fresh;
  SerializeObjectRef(archive, fresh);
  if (fresh && ScriptCast<ScriptScriptVariable>(fresh.Get()) != nullptr)
    add(fresh);
}

void SerializeScriptGlobals(SerialArchive& archive) {
  ScriptMemoryManager& scope = gScriptGlobals;
  if (!archive.IsLoading()) {
    int32_t count = 0;
    for (auto& [name, object] : scope.names)
      if (IsPersistentScriptVariable(object.Get()))
        ++count;
    archive.SerializeDword(count);
    for (auto& [name, object] : scope.names) {
      if (!IsPersistentScriptVariable(object.Get()))
        continue;
      archive.SerializeStringOut(name);
      archive.SerializeObject(*object);
    }
    int32_t outerCount = static_cast<int32_t>(scope.qualifiedNames.size());
    archive.SerializeDword(outerCount);
    for (auto& [outer, inner] : scope.qualifiedNames) {
      archive.SerializeStringOut(outer);
      // A name entered without an object has no record to write.
      int32_t innerCount = 0;
      for (auto& [name, object] : inner)
        if (object)
          ++innerCount;
      archive.SerializeDword(innerCount);
      for (auto& [name, object] : inner) {
        if (!object)
          continue;
        archive.SerializeStringOut(name);
        archive.SerializeObject(*object);
      }
    }
    return;
  }

  int32_t count = 0;
  archive.SerializeDword(count);
  RequireRange(count, 0, INT32_MAX);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    archive.SerializeString(name);
    ReadGlobalValue(
        archive, [&](cRefPtr<ScriptObject>& out) { scope.FindName(out, name); },
        [&](const cRefPtr<ScriptObject>& object) { scope.AddName(name, object); });
  }
  int32_t outerCount = 0;
  archive.SerializeDword(outerCount);
  RequireRange(outerCount, 0, INT32_MAX);
  for (int32_t i = 0; i < outerCount; ++i) {
    std::string outer;
    archive.SerializeString(outer);
    int32_t innerCount = 0;
    archive.SerializeDword(innerCount);
    RequireRange(innerCount, 0, INT32_MAX);
    for (int32_t j = 0; j < innerCount; ++j) {
      std::string name;
      archive.SerializeString(name);
      ReadGlobalValue(
          archive, [&](cRefPtr<ScriptObject>& out) { scope.FindQualifiedName(out, outer, name); },
          [&](const cRefPtr<ScriptObject>& object) { scope.AddQualifiedName(outer, name, object); });
    }
  }
}

// Item 25: the world view beside the view object.
void SerializeWorldView(SerialArchive& archive) {
  SGO& world = gWorld;
  uint8_t reserved = 0; // read and dropped: nothing uses it
  archive.SerializeByte(reserved);
  archive.SerializePair(world.viewOrigin[0], world.viewOrigin[1]);
  archive.SerializeDword(world.visibleCells[0]);
  archive.SerializeDword(world.visibleCells[1]);
  archive.SerializePair(world.originX, world.originY);
  archive.SerializePair(world.baseX, world.baseY);
  archive.SerializeQuad(world.viewRects[0]);
  archive.SerializePair(world.mouseCellX, world.mouseCellY);
  SerializeFlag(archive, world.consoleRaceSense);
  SerializeFlag(archive, world.mapHasWalls);
  archive.SerializeObject(world.zoom);
}

// Items 20 to 24: the counts, the player and town tables and the console player.
void SerializePlayersAndTowns(SerialArchive& archive, cGame& game) {
  int32_t playerCount = game.PlayerCount;
  int32_t townCount = game.TownCount;
  archive.SerializeDword(playerCount);
  archive.SerializeDword(townCount);
  if (archive.IsLoading()) {
    RequireRange(playerCount, 1, cGame::kPlayerSlots);
    RequireRange(townCount, 1, kMaxSavedTowns);
    game.ConsolePlayer = nullptr;
    game.Towns = std::make_unique<cRefPtr<cTown>[]>(static_cast<size_t>(townCount));
    game.TownCount = townCount;
    for (int32_t i = 0; i < townCount; ++i) {
      game.Towns[i] = AdoptRef(new cTown);
      game.Towns[i]->ID = i;
    }
    game.Players = std::make_unique<cRefPtr<cPlayer>[]>(static_cast<size_t>(playerCount));
    game.PlayerCount = playerCount;
    for (int32_t i = 0; i < playerCount; ++i) {
      game.Players[i] = AdoptRef(new cPlayer);
      game.Players[i]->ID = i;
    }
  }
  for (int32_t i = 1; i < game.PlayerCount; ++i) {
    // Every slot of the table holds a player; a table with a gap cannot be saved whole.
    if (!game.Players || !game.Players[i])
      throw -1;
    archive.SerializeObject(*game.Players[i]);
    // A player's ID is its slot, and the file names players by it (ID + 1): a record that
    // claims another slot is damage, which a save would turn into references to the wrong one.
    if (archive.IsLoading())
      RequireRange(game.Players[i]->ID, i, i);
  }

  int32_t console = game.ConsolePlayer != nullptr ? game.ConsolePlayer->ID : 0;
  if (!archive.IsLoading() && console != 0 && (console < 0 || console >= game.PlayerCount))
    throw -1;
  archive.SerializeDword(console);
  if (archive.IsLoading()) {
    RequireRange(console, 0, game.PlayerCount - 1);
    game.ConsolePlayer = console != 0 ? game.Players[console].Get() : nullptr;
  }

  for (int32_t i = 1; i < game.TownCount; ++i) {
    cTown* town = game.Towns[i].Get();
    bool exists = town != nullptr && town->Present != 0;
    archive.SerializeBool(exists);
    if (!exists)
      continue;
    if (town == nullptr) {
      game.Towns[i] = AdoptRef(new cTown);
      town = game.Towns[i].Get();
    }
    archive.SerializeObject(*town);
    // The same for a town: its ID is its slot in the town table.
    if (archive.IsLoading())
      RequireRange(town->ID, i, i);
  }
}

// Item 34: the used unit slots in slot order, the two reserved ones always.
void SerializeUnits(SerialArchive& archive) {
  cUnit* units = gWorld.objekty.units;
  int32_t count = 0;
  for (int32_t slot = 1; slot < kFirstReservedSlot; ++slot)
    if (units[slot].flags != 0)
      ++count;
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (int32_t slot = 1; slot <= kLastReservedSlot; ++slot) {
      if (slot < kFirstReservedSlot && units[slot].flags == 0)
        continue;
      archive.SerializeDword(slot);
      archive.SerializeObject(units[slot]);
    }
    return;
  }
  RequireRange(count, 0, kFirstReservedSlot - 1);
  for (int32_t slot = 1; slot <= kLastReservedSlot; ++slot) {
    if (units[slot].flags == 0)
      continue;
    units[slot].Remove();
    units[slot].Delete();
  }
  for (int32_t i = 0; i < count + 2; ++i) {
    int32_t slot = 0;
    archive.SerializeDword(slot);
    RequireRange(slot, 1, kLastReservedSlot);
    archive.SerializeObject(units[slot]);
    // A record names its own slot; the owner of its queued work and its place on the map are
    // written by that number. A reserved slot never filled keeps the zero it started with.
    cUnit& unit = units[slot];
    const bool emptyReserved = slot >= kFirstReservedSlot && unit.flags == 0 && unit.slotIndex == 0;
    if (unit.slotIndex != static_cast<uint32_t>(slot) && !emptyReserved)
      throw -1;
    // The slot holds a unit again, as from its creation: the selection, the cheat keys, the
    // computer player's look at a cell and the sight of a new console player take only slots
    // in use, and the unload before the read left every slot free.
    if (slot < kFirstReservedSlot && unit.flags != 0)
      unit.inUse = 1;
  }
}

// The shots read in item 35 make their step timers anew, beside the step timers that the timer
// list of item 9 brought back: left running, both would step the shot, and both would be saved
// with the game again. A record takes back the step timer the list brought for its slot (the
// schedule and the identity it was saved with, in its place in the list) and its new one ends;
// any other step timer that is not its record's ends too, and the ended ones leave the list.
void RelinkShotTimers(cGameTimers& timers) {
  cShot* table = gWorld.shots.shots;
  std::vector<cGameTimer*> saved(cShots::kCapacity, nullptr);
  for (cGameTimer* timer = timers.Timers; timer != nullptr; timer = timer->Next)
    if (timer->Active && timer->Callback == &ShotTest && timer->tag >= 0 && timer->tag < cShots::kCapacity &&
        table[timer->tag].timer.Get() != timer && saved[timer->tag] == nullptr)
      saved[timer->tag] = timer;
  for (int32_t slot = 0; slot < cShots::kCapacity; ++slot) {
    cShot& shot = table[slot];
    if (saved[slot] == nullptr || !shot.timer)
      continue;
    shot.timer->Stop();
    shot.timer = saved[slot];
  }
  for (cGameTimer* timer = timers.Timers; timer != nullptr; timer = timer->Next)
    if (timer->Active && timer->Callback == &ShotTest &&
        (timer->tag < 0 || timer->tag >= cShots::kCapacity || table[timer->tag].timer.Get() != timer))
      timer->Stop();
  timers.RemoveInactive();
}

// The units' attached shots (a building's fires, the shots stuck in a flyer) name them by their
// slots, and the units' load links each named shot back to its unit; the shots are read after the
// units and their load clears those links. Linked again once both are read: a building whose
// fires were not its own any more would light new ones at its next hit.
void RelinkAttachedShots() {
  cShot* table = gWorld.shots.shots;
  for (cUnit& unit : gWorld.objekty.units)
    for (uint32_t id : unit.attachedShots)
      if (id != 0 && id < static_cast<uint32_t>(cShots::kCapacity) && table[id].slot != 0)
        table[id].attachList = &unit.attachedShots;
}

// Item 38: the tracked shot as its slot plus 1, 0 for none.
void SerializeTrackedShot(SerialArchive& archive, cGame& game) {
  cShot* table = gWorld.shots.shots;
  int32_t tracked = 0;
  if (game.TrackedShot != nullptr && game.TrackedShot >= table && game.TrackedShot < table + cShots::kCapacity)
    tracked = static_cast<int32_t>(game.TrackedShot - table) + 1;
  archive.SerializeDword(tracked);
  if (archive.IsLoading()) {
    RequireRange(tracked, 0, cShots::kCapacity);
    game.TrackedShot = tracked != 0 ? &table[tracked - 1] : nullptr;
  }
}

// Item 40: the trigger manager, through its owner. Without one the game has no triggers: it
// writes an empty manager (version 1, no entries, no clean-up pending) and reads a manager's
// record the same way, so a file of a game with triggers still needs their classes (-2).
void SerializeTriggerManager(SerialArchive& archive) {
  if (gGameStreamServices.serializeTriggerManager != nullptr) {
    gGameStreamServices.serializeTriggerManager(archive);
    return;
  }
  std::string name = "TriggerManager";
  archive.SerializeString(name);
  if (name != "TriggerManager")
    throw -2;
  uint32_t version = 1;
  archive.SerializeDword(version);
  if (version != 1)
    throw -10;
  uint32_t entries = 0;
  archive.SerializeDword(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t id = 0;
    archive.SerializeDword(id);
    cSerializable* trigger = nullptr;
    archive.SerializeObjectPtr(trigger);
    // Only an empty entry can be read without the trigger classes; it stands for no trigger.
    if (trigger != nullptr) {
      trigger->DestroyInstance(trigger);
      throw -2;
    }
  }
  bool cleanupPending = false;
  archive.SerializeBool(cleanupPending);
}

// Item 45: the computer player's two counters of every person type.
void SerializePersonTypeCounters(SerialArchive& archive, cGame& game) {
  int32_t count = game.PersonTypeCount;
  archive.SerializeDword(count);
  auto row = [&](int32_t i) -> cPersonType* {
    if (i < 1 || i >= game.PersonTypeCount || !game.PersonTypes)
      return nullptr;
    cPersonType* type = game.PersonTypes[i].Get();
    return type != nullptr && type->Id != 0 ? type : nullptr;
  };
  if (!archive.IsLoading()) {
    for (int32_t i = 1; i < count; ++i) {
      cPersonType* type = row(i);
      int32_t dealt = type != nullptr ? type->DamageDealtByType : 0;
      int32_t taken = type != nullptr ? type->DamageTakenByType : 0;
      archive.SerializeDword(dealt);
      archive.SerializeDword(taken);
    }
    return;
  }
  RequireRange(count, 0, INT32_MAX);
  PostLoadTacticalGroups();
  for (int32_t i = 1; i < game.PersonTypeCount; ++i)
    if (cPersonType* type = row(i))
      type->DamageDealtByType = type->DamageTakenByType = 0;
  for (int32_t i = 1; i < count; ++i) {
    int32_t dealt = 0;
    int32_t taken = 0;
    archive.SerializeDword(dealt);
    archive.SerializeDword(taken);
    if (cPersonType* type = row(i)) {
      type->DamageDealtByType = dealt;
      type->DamageTakenByType = taken;
    }
  }
}

// Item 47: the music playlist.
void SerializePlaylist(SerialArchive& archive, std::list<std::string>& playlist) {
  int32_t count = static_cast<int32_t>(playlist.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (std::string& name : playlist)
      archive.SerializeString(name);
    return;
  }
  RequireRange(count, 0, INT32_MAX);
  playlist.clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    archive.SerializeString(name);
    playlist.push_back(std::move(name));
  }
}

// Item 54: the person type chosen for a spell, with the price and icon that choice gave it.
void SerializeSpellChoices(SerialArchive& archive, cGame& game) {
  auto row = [&](int32_t i) -> cSpellType* {
    return game.SpellTypes && i >= 0 && i < game.SpellTypeCount ? game.SpellTypes[i].Get() : nullptr;
  };
  if (!archive.IsLoading()) {
    for (int32_t i = 0; i < game.SpellTypeCount; ++i) {
      cSpellType* spell = row(i);
      if (spell == nullptr || spell->TAG == 0)
        continue;
      archive.SerializeDword(i);
      archive.SerializeDword(spell->TAG);
      archive.SerializeDword(spell->Cena);
      archive.SerializeString(spell->IkonFile);
    }
    int32_t end = 0;
    archive.SerializeDword(end);
    archive.SerializeDword(end);
    return;
  }
  for (int32_t i = 0; i < game.SpellTypeCount && game.SpellTypes; ++i)
    if (game.SpellTypes[i])
      game.SpellTypes[i]->TAG = 0;
  for (;;) {
    int32_t index = 0;
    uint32_t tag = 0;
    archive.SerializeDword(index);
    archive.SerializeDword(tag);
    if (tag == 0)
      return;
    int32_t price = 0;
    std::string icon;
    archive.SerializeDword(price);
    archive.SerializeString(icon);
    if (cSpellType* spell = row(index)) {
      spell->TAG = tag;
      spell->Cena = price;
      spell->IkonFile = std::move(icon);
    }
  }
}

// After the body: the continuation, what steers the running game beyond the body's items, so
// that a loaded game goes on as the game that was saved. A reader of the body alone stops before
// it; a file without it (written before it existed) ends with the body, and the load keeps what
// the unload set (the start calendar, fresh generators and slots).
constexpr const char* kContinuationName = "continuation";
// Version 2 adds the units' walked routes and found paths, version 3 the creation queues, version
// 4 the computer players' planner state that the player's record leaves out, the walls' marks and
// the towns' asked-for person types, version 5 which timers are local, version 6 the counters of
// the timers' identities and the tactical records' serials, the navigation upkeep's demands of
// regions and routes, the building-area grid and the units' blocked step and last hit update,
// version 7 the search triggers' results of their last test, version 8 the spells' generators, the
// shots' own generators and step counts, the order of the active shots' list, the units' last
// blood and the soldiers' animation controllers of another person type, version 9 where the free
// unit slots' round-robin search stands.
constexpr uint8_t kContinuationVersion = 9;

// A byte list with its length, read back within what the file still holds.
void SerializeStepList(SerialArchive& archive, std::vector<uint8_t>& steps) {
  uint32_t count = static_cast<uint32_t>(steps.size());
  archive.SerializeDword(count);
  archive.RequireCount(count, 1, -1);
  if (archive.IsLoading())
    steps.assign(count, 0);
  for (uint8_t& step : steps)
    archive.SerializeByte(step);
}

// The route a unit walks and the path its last search found: the body leaves them out (a loaded
// unit would search again, a step later than the unit that was saved).
void SerializeUnitPaths(SerialArchive& archive, cUnit& unit) {
  archive.SerializeDword(unit.routeState);
  SerializeStepList(archive, unit.route);
  archive.SerializeDword(unit.routePosition);
  archive.SerializeDword(unit.routeRemaining);
  archive.SerializeDword(unit.searchState);
  SerializeStepList(archive, unit.foundPath);
  archive.SerializeDword(unit.foundPathPosition);
  archive.SerializeDword(unit.foundPathLength);
  archive.SerializeDword(unit.foundPathGoalX);
  archive.SerializeDword(unit.foundPathGoalY);
}

void SerializeCell(SerialArchive& archive, MapCoord& cell) { archive.SerializePair(cell.x, cell.y); }

// The tactical groups a load keeps (it lets those without a player go), in list order.
std::vector<cTacticalGroup*> KeptGroups() {
  std::vector<cTacticalGroup*> groups;
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    if (group && group->player != nullptr)
      groups.push_back(group.Get());
  return groups;
}

// A command of a kept group as its group's number + 1 and its place in the group's list (0 for
// none or a command of no kept group).
void SerializeCommandReference(SerialArchive& archive, cTacCmd*& command) {
  const std::vector<cTacticalGroup*> groups = KeptGroups();
  uint32_t group = 0, place = 0;
  for (size_t g = 0; g < groups.size() && group == 0 && command != nullptr; ++g) {
    uint32_t i = 0;
    for (const cRefPtr<cTacCmd>& each : groups[g]->commands) {
      if (each.Get() == command) {
        group = static_cast<uint32_t>(g) + 1;
        place = i;
        break;
      }
      ++i;
    }
  }
  archive.SerializeDword(group);
  archive.SerializeDword(place);
  if (!archive.IsLoading())
    return;
  command = nullptr;
  if (group == 0)
    return;
  if (group > groups.size() || place >= groups[group - 1]->commands.size())
    throw -2;
  command = std::next(groups[group - 1]->commands.begin(), place)->Get();
}

// The target sets of the area commands and of the units that fight through them, each once: the
// commands' sets first (in the order of the kept groups and their commands), then those only
// units still hold (a command that ended leaves its set with its members); then each live unit's
// two references by their numbers (0 for none).
void SerializeTargetSets(SerialArchive& archive) {
  std::vector<cRefPtr<UnitIdSet>*> owned;
  for (cTacticalGroup* group : KeptGroups())
    for (const cRefPtr<cTacCmd>& command : group->commands)
      command->TargetSets(owned);
  cUnit* units = gWorld.objekty.units;
  std::vector<UnitIdSet*> table;
  std::map<const UnitIdSet*, uint32_t> numbers;
  const auto number = [&](const UnitIdSet* set) -> uint32_t {
    if (set == nullptr)
      return 0;
    const auto [it, added] = numbers.emplace(set, static_cast<uint32_t>(table.size()) + 1);
    if (added)
      table.push_back(const_cast<UnitIdSet*>(set));
    return it->second;
  };
  uint32_t ownedCount = static_cast<uint32_t>(owned.size());
  uint32_t count = 0;
  if (!archive.IsLoading()) {
    for (cRefPtr<UnitIdSet>* set : owned)
      number(set->Get());
    for (int32_t slot = 1; slot < kFirstReservedSlot; ++slot)
      if (units[slot].flags != 0)
        for (const cRefPtr<cRefCounted>& reference : units[slot].behaviour.references)
          number(static_cast<const UnitIdSet*>(reference.Get()));
    count = static_cast<uint32_t>(table.size());
  }
  archive.SerializeDword(ownedCount);
  archive.SerializeDword(count);
  if (ownedCount != owned.size() || count < ownedCount)
    throw -2;
  archive.RequireCount(count, 4, -2);
  std::vector<cRefPtr<UnitIdSet>> made;
  if (archive.IsLoading())
    for (uint32_t i = 0; i < count; ++i) {
      cRefPtr<UnitIdSet> set = i < ownedCount && *owned[i] ? *owned[i] : AdoptRef(new UnitIdSet);
      if (i < ownedCount)
        *owned[i] = set;
      table.push_back(set.Get());
      made.push_back(std::move(set));
    }
  for (UnitIdSet* set : table)
    SerializeUnitIdSet(archive, *set);
  for (int32_t slot = 1; slot < kFirstReservedSlot; ++slot) {
    cUnit& unit = units[slot];
    if (unit.flags == 0)
      continue;
    for (cRefPtr<cRefCounted>& reference : unit.behaviour.references) {
      uint32_t n = archive.IsLoading() ? 0 : number(static_cast<const UnitIdSet*>(reference.Get()));
      archive.SerializeDword(n);
      if (!archive.IsLoading())
        continue;
      if (n > count)
        throw -2;
      reference = n != 0 ? table[n - 1] : nullptr;
    }
  }
}

// What the tactical groups and their commands hold beside their saved forms: the damage their
// members dealt and took, the planner's mark, and each command's run state.
void SerializeTacticalContinuation(SerialArchive& archive) {
  const std::vector<cTacticalGroup*> groups = KeptGroups();
  uint32_t count = static_cast<uint32_t>(groups.size());
  archive.SerializeDword(count);
  if (count != groups.size())
    throw -2;
  for (cTacticalGroup* group : groups) {
    archive.SerializeDword(group->damageDealt);
    archive.SerializeDword(group->damageTaken);
    archive.SerializeByte(group->plannerMark);
    uint32_t commands = static_cast<uint32_t>(group->commands.size());
    archive.SerializeDword(commands);
    if (commands != group->commands.size())
      throw -2;
    for (const cRefPtr<cTacCmd>& command : group->commands)
      command->SerializeRunState(archive);
  }
}

// What steers a player's computer player and walls beyond the player's record: the planner's
// sites and measures, its losses in a row, the site search's walk (the record keeps its request
// and the ring it stands on, not where in the ring it is), the research cost settings of walls,
// the wall that waits for its creation and the generator of the wall pieces' variants.
void SerializePlayerContinuation(SerialArchive& archive, cPlayer& player) {
  for (MapCoord& cell : {std::ref(player.MineSite[0]), std::ref(player.MineSite[1]), std::ref(player.ResourceSite),
                         std::ref(player.StorehouseSite), std::ref(player.GatherPoint)})
    SerializeCell(archive, cell);
  archive.SerializeDword(player.StorehouseDistance);
  archive.SerializeBool(player.StorehouseMoved);
  archive.SerializeDword(player.StuckWorkersExamined);
  archive.SerializeDword(player.PlannerRunCounter);
  for (float* measure : {&player.HostileStrength, &player.HostileTowerStrength, &player.IdleGroupStrength})
    archive.SerializeDword(*measure);
  archive.SerializeBool(player.EnemyHasAir);
  archive.SerializeBool(player.HeavyLossFlag);
  archive.SerializeByte(player.lossAlarm);
  archive.SerializeDword(player.BuildingLossTime);
  archive.SerializeDword(player.BuildingLossCount);
  archive.SerializeDword(player.DamageTaken);
  archive.SerializeByte(player.blockReported);
  archive.SerializeDword(player.AiWordsD[0]);
  for (int32_t& need : player.Ai.needs[2])
    archive.SerializeDword(need);
  for (int32_t& need : player.Ai.needs[3])
    archive.SerializeDword(need);
  for (int32_t& wallCost : player.WallSpecs)
    archive.SerializeDword(wallCost);
  // The tactical records' planning marks: a town's wish and its window in world updates.
  uint32_t records = static_cast<uint32_t>(player.TacticalInfo.size());
  archive.SerializeDword(records);
  if (records != player.TacticalInfo.size())
    throw -2;
  for (cTacInfo& record : player.TacticalInfo) {
    archive.SerializeBool(record.townWish);
    archive.SerializeDword(record.start);
    archive.SerializeDword(record.duration);
  }
  archive.SerializeDword(player.WallRequestPending);
  archive.SerializeDword(player.WallRandom);
  BuildingPositionGenerator& search = player.PositionGenerator;
  archive.SerializeDword(search.state);
  archive.SerializeDword(search.distanceLimit);
  archive.SerializeDword(search.side);
  archive.SerializeDword(search.steps);
  SerializeCell(archive, search.current);
  archive.SerializeBool(search.ringTouchedMap);
  if (archive.IsLoading() && (search.state < 0 || search.state > 3))
    throw -2;
}

// A unit's search: its share of the updates' path budget, the marks of its last blocked search
// and the search object it holds (the body leaves them out: a loaded unit would search again
// from the start, later than the unit that was saved).
void SerializeUnitSearch(SerialArchive& archive, cUnit& unit) {
  archive.SerializeDword(unit.pathBudget);
  // The frame of the last blocked step, as its age in drawn frames (the frame count is the
  // process's own): the unit waits before it plans again for a few frames after it.
  uint32_t blockedAge = unit.blockedFrame != 0 ? gDisplay.FrameCounter - unit.blockedFrame + 1 : 0;
  archive.SerializeDword(blockedAge);
  if (archive.IsLoading()) {
    unit.blockedFrame = blockedAge != 0 ? gDisplay.FrameCounter - (blockedAge - 1) : 0;
    // A file of version 4 or 5 knows the age in frames only; version 6 brings it in steps.
    unit.blockedStep = blockedAge != 0 ? cUnit::BlockedStepNow() - (blockedAge - 1) : 0;
  }
  archive.SerializeDword(unit.blockedWords[0]);
  archive.SerializeDword(unit.blockedWords[1]);
  // The computer player's marks of the unit as a target and of the unit's building.
  archive.SerializeDword(unit.SeenPlayersAge);
  TargetDistanceRecord& distance = unit.targetDistance;
  for (float* term : {&distance.distance, &distance.enemyNetAttack, &distance.coefficientA, &distance.ownNetAttack,
                      &distance.coefficientB, &distance.termA, &distance.termB, &distance.destinationDistance,
                      &distance.filledBy})
    archive.SerializeDword(*term);
  archive.SerializeDword(distance.spare);
  archive.SerializeDword(unit.ThreatBonus);
  archive.SerializeByte(unit.ListedAsEnemy);
  uint32_t scanner = unit.AdjacentScanner != nullptr ? unit.AdjacentScanner->slotIndex + 1 : 0;
  archive.SerializeDword(scanner);
  if (archive.IsLoading()) {
    if (scanner > static_cast<uint32_t>(kFirstReservedSlot))
      throw -2;
    unit.AdjacentScanner = scanner != 0 ? &gWorld.objekty.units[scanner - 1] : nullptr;
  }
  cTacCmd* clearing = unit.clearAreaMark;
  SerializeCommandReference(archive, clearing);
  if (archive.IsLoading()) {
    unit.clearAreaMark = dynamic_cast<cTacCmdClearArea*>(clearing);
    if (clearing != nullptr && unit.clearAreaMark == nullptr)
      throw -2;
  }
  archive.SerializeDword(unit.clearingStamp);
  archive.SerializeDword(unit.AiAssignedWorkers);
  archive.SerializeDword(unit.AiDamageRatio);
  archive.SerializeDword(unit.AiBuildRatio);
  SerializeCell(archive, unit.AiIdlePoint);
  bool held = unit.pathObject != nullptr;
  archive.SerializeBool(held);
  if (!held) {
    if (archive.IsLoading())
      ReleasePathObject(unit.pathObject);
    return;
  }
  if (archive.IsLoading() && unit.pathObject == nullptr)
    unit.pathObject = new cAStar;
  unit.pathObject->Serialize(archive);
}

// What a unit's later updates compare with the step or update count: the age in game steps of
// its last blocked step (the command level waits a few steps before it plans again) and the world
// update of its last hit (the computer player's alarm).
// A game-step stamp (0: none) as its age in game steps + 1, so that it keeps its distance from
// the step count, which a new process starts again.
void SerializeStepAge(SerialArchive& archive, uint32_t& step) {
  const uint32_t now = cUnit::BlockedStepNow();
  uint32_t age = step != 0 ? now - step + 1 : 0;
  archive.SerializeDword(age);
  if (archive.IsLoading())
    step = age != 0 ? now - (age - 1) : 0;
}

void SerializeUnitStamps(SerialArchive& archive, cUnit& unit) {
  SerializeStepAge(archive, unit.blockedStep);
  archive.SerializeDword(unit.lastHitUpdate);
}

// A soldier's animation controller when it is another person type's: the body names it by its
// place among the soldier's own type's controllers, and a worker that took up or put down its
// load (another type) goes on with the controller of the type it had. The type's place in the
// table + 1 (0: as the body has it) and the controller's place.
void SerializeUnitController(SerialArchive& archive, cUnit& unit) {
  if (unit.soldier == nullptr)
    return;
  const cPersonType* own = unit.soldier->PersonRow;
  uint32_t type = 0, place = 0;
  if (!archive.IsLoading() && unit.animationController != nullptr) {
    bool mine = false;
    for (int32_t i = 0; own != nullptr && i < cPersonType::kSequenceCount; ++i)
      mine = mine || own->PersonSequences[i].Get() == unit.animationController;
    for (int32_t t = 0; !mine && type == 0 && t < gGame.PersonTypeCount; ++t)
      for (int32_t i = 0; gGame.PersonTypes[t] && i < cPersonType::kSequenceCount; ++i)
        if (gGame.PersonTypes[t]->PersonSequences[i].Get() == unit.animationController) {
          type = static_cast<uint32_t>(t) + 1;
          place = static_cast<uint32_t>(i);
          break;
        }
  }
  archive.SerializeDword(type);
  archive.SerializeDword(place);
  if (!archive.IsLoading() || type == 0)
    return;
  if (type > static_cast<uint32_t>(std::max(gGame.PersonTypeCount, 0)) || !gGame.PersonTypes[type - 1] ||
      place >= static_cast<uint32_t>(cPersonType::kSequenceCount))
    throw -2;
  unit.animationController = gGame.PersonTypes[type - 1]->PersonSequences[place].Get();
}

// The age in game steps of a unit's last blood (the pause before its next, see lastBloodStep).
void SerializeUnitBlood(SerialArchive& archive, cUnit& unit) { SerializeStepAge(archive, unit.lastBloodStep); }

void SerializeSearchPool(SerialArchive& archive) {
  uint32_t count = gPathObjectPool.Count();
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (const std::unique_ptr<cAStar>& object : gPathObjectPool.Idle())
      object->Serialize(archive);
    return;
  }
  archive.RequireCount(count, 64, -2);
  if (count > PathObjectPool::kCapacity)
    throw -2;
  gPathObjectPool.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    auto object = std::make_unique<cAStar>();
    object->Serialize(archive);
    gPathObjectPool.Give(std::move(object));
  }
}

// A byte grid of a known size as runs of equal bytes (length, byte), the presence first; a loaded
// grid must come whole and of the size given.
void SerializeGridRuns(SerialArchive& archive, std::unique_ptr<uint8_t[]>& grid, size_t cells) {
  bool present = grid != nullptr;
  archive.SerializeBool(present);
  if (!present) {
    if (archive.IsLoading())
      grid.reset();
    return;
  }
  if (!archive.IsLoading()) {
    for (size_t i = 0; i < cells;) {
      size_t j = i + 1;
      while (j < cells && grid[j] == grid[i])
        ++j;
      uint32_t run = static_cast<uint32_t>(j - i);
      uint8_t value = grid[i];
      archive.SerializeDword(run);
      archive.SerializeByte(value);
      i = j;
    }
    return;
  }
  auto loaded = std::make_unique<uint8_t[]>(cells);
  for (size_t i = 0; i < cells;) {
    uint32_t run = 0;
    uint8_t value = 0;
    archive.SerializeDword(run);
    archive.SerializeByte(value);
    if (run == 0 || run > cells - i)
      throw -2;
    std::fill_n(loaded.get() + i, run, value);
    i += run;
  }
  grid = std::move(loaded);
}

// The navigation upkeep's work beside the regions the body holds: the labellings as the running
// game rebuilt them (a loaded map's navigation file has those of the map's start), a rebuild
// under way, and the route search pending with its time account.
void SerializeNavigationWork(SerialArchive& archive) {
  cGlobalMapAStarData& nav = gWorld.mapa.regionData;
  const cMapa& map = gWorld.mapa;
  const size_t cells = map.W > 0 && map.H > 0 ? static_cast<size_t>(map.W) * static_cast<size_t>(map.H) : 0;
  for (std::unique_ptr<uint8_t[]>* grid : {&nav.landGrid, &nav.waterGrid, &nav.workGrid})
    SerializeGridRuns(archive, *grid, cells);
  archive.SerializeDword(nav.buildState);
  archive.SerializeDword(nav.buildRow);
  uint32_t queued = static_cast<uint32_t>(nav.floodQueue.size());
  archive.SerializeDword(queued);
  archive.RequireCount(queued, 4, -2);
  if (archive.IsLoading())
    nav.floodQueue.assign(queued, NavPoint());
  for (NavPoint& point : nav.floodQueue)
    archive.SerializeWord2(point.x).SerializeWord2(point.y);
  archive.SerializeDword(nav.routeSearchState);
  archive.SerializeDword(nav.timeAccount);
  archive.SerializeDword(nav.sourceRegion);
  archive.SerializeDword(nav.destinationRegion);
  archive.SerializeDword(nav.legLength);
  if (archive.IsLoading() && (nav.sourceRegion >= static_cast<uint32_t>(cGlobalMapAStarData::kRegions) ||
                              nav.destinationRegion >= static_cast<uint32_t>(cGlobalMapAStarData::kRegions)))
    throw -2;
  nav.search.Serialize(archive);
  // The workers' learnt costs of cells, as the cells that are not 0.
  uint32_t learnt = 0;
  for (uint8_t cost : gCellPenaltyGrid)
    learnt += cost != 0 ? 1 : 0;
  archive.SerializeDword(learnt);
  archive.RequireCount(learnt, 5, -2);
  if (!archive.IsLoading()) {
    for (uint32_t i = 0; i < std::size(gCellPenaltyGrid); ++i)
      if (gCellPenaltyGrid[i] != 0) {
        uint32_t index = i;
        archive.SerializeDword(index);
        archive.SerializeByte(gCellPenaltyGrid[i]);
      }
    return;
  }
  std::memset(gCellPenaltyGrid, 0, sizeof gCellPenaltyGrid);
  for (uint32_t n = 0; n < learnt; ++n) {
    uint32_t index = 0;
    uint8_t cost = 0;
    archive.SerializeDword(index);
    archive.SerializeByte(cost);
    if (index >= std::size(gCellPenaltyGrid))
      throw -2;
    gCellPenaltyGrid[index] = cost;
  }
}

// The local timers (those of purely visual shots and markers, left out of the check points) by
// their identities: the timer's record has no place for the mark, and a loaded local timer
// would otherwise be recorded where the game that was saved records nothing.
void SerializeLocalTimers(SerialArchive& archive, cGameTimers& timers) {
  std::vector<uint32_t> local;
  if (!archive.IsLoading())
    for (const cGameTimer* timer = timers.Timers; timer != nullptr; timer = timer->Next)
      if (timer->Local != 0)
        local.push_back(timer->Identity);
  uint32_t count = static_cast<uint32_t>(local.size());
  archive.SerializeDword(count);
  archive.RequireCount(count, 4, -2);
  if (archive.IsLoading())
    local.assign(count, 0);
  for (uint32_t& identity : local)
    archive.SerializeDword(identity);
  if (!archive.IsLoading())
    return;
  const std::unordered_set<uint32_t> marked(local.begin(), local.end());
  for (cGameTimer* timer = timers.Timers; timer != nullptr; timer = timer->Next)
    if (marked.count(timer->Identity) != 0)
      timer->Local = 1;
}

// The building-area grid as the running game kept it, claim by claim (a rebuild from the map
// counts the things it finds now, and a tree felled or a site placed since the map's load
// leaves another grid): the map's cells row by row as runs of equal pairs (length, the two run
// lengths). Loaded, it waits in the given grid for the rebuild after the load to lay it over
// its own.
void SerializeBuildAreaGrid(SerialArchive& archive, std::vector<uint16_t>& loaded) {
  cMapa& map = gWorld.mapa;
  const int32_t w = std::clamp(map.W, 0, static_cast<int32_t>(cMapa::kMaxWidth));
  const int32_t h = std::clamp(map.H, 0, static_cast<int32_t>(cMapa::kMaxHeight));
  const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  bool present = !archive.IsLoading() && map.BuildAreaGrid != nullptr && cells != 0;
  archive.SerializeBool(present);
  if (!present)
    return;
  if (!archive.IsLoading()) {
    const auto pair = [&](size_t i) {
      const uint16_t* entry = map.BuildArea(static_cast<int32_t>(i % w), static_cast<int32_t>(i / w));
      return std::make_pair(entry[0], entry[1]);
    };
    for (size_t i = 0; i < cells;) {
      const auto value = pair(i);
      size_t j = i + 1;
      while (j < cells && pair(j) == value)
        ++j;
      uint32_t run = static_cast<uint32_t>(j - i);
      uint16_t first = value.first, second = value.second;
      archive.SerializeDword(run);
      archive.SerializeWord(first);
      archive.SerializeWord(second);
      i = j;
    }
    return;
  }
  if (cells == 0)
    throw -2;
  loaded.assign(cells * 2, 0);
  for (size_t i = 0; i < cells;) {
    uint32_t run = 0;
    uint16_t first = 0, second = 0;
    archive.SerializeDword(run);
    archive.SerializeWord(first);
    archive.SerializeWord(second);
    if (run == 0 || run > cells - i)
      throw -2;
    for (size_t end = i + run; i < end; ++i) {
      loaded[2 * i] = first;
      loaded[2 * i + 1] = second;
    }
  }
}

// The search triggers' results through the trigger manager's owner; without one the game has no
// triggers and carries the record of no search trigger.
void SerializeTriggerResults(SerialArchive& archive) {
  if (gGameStreamServices.serializeTriggerResults != nullptr) {
    gGameStreamServices.serializeTriggerResults(archive);
    return;
  }
  uint32_t searches = 0;
  archive.SerializeDword(searches);
  if (searches != 0)
    throw -2;
}

// Each spell row's generator, which the hailstorm's and the rain's clouds draw from: a row count,
// then the seed of every row (0 for a row without a behaviour). A file of other spell tables
// gives its seeds to the rows both have.
void SerializeSpellGenerators(SerialArchive& archive, cGame& game) {
  uint32_t count = static_cast<uint32_t>(std::max(game.SpellTypeCount, 0));
  archive.SerializeDword(count);
  archive.RequireCount(count, 4, -2);
  for (uint32_t i = 0; i < count; ++i) {
    const bool row = i < static_cast<uint32_t>(std::max(game.SpellTypeCount, 0)) && game.SpellTypes && game.SpellTypes[i];
    cSpellBehaviour* behaviour = row ? game.SpellTypes[i]->Behaviour.get() : nullptr;
    uint32_t seed = behaviour != nullptr ? behaviour->seed : 0;
    archive.SerializeDword(seed);
    if (archive.IsLoading() && behaviour != nullptr)
      behaviour->seed = seed;
  }
}

// Each shot record's own generator (its seed and the seed it started from) and its step count,
// which the body leaves out: a loaded shot would start them afresh, and draw and end otherwise
// than the shot that was saved. Every record of the table, the free ones too: a record taken
// again draws on from where its last shot left its generator.
void SerializeShotGenerators(SerialArchive& archive) {
  for (cShot& shot : gWorld.shots.shots) {
    archive.SerializeDword(shot.seed);
    archive.SerializeDword(shot.seedStart);
    archive.SerializeDword(shot.stepCount);
  }
}

// The active shots' list in its order, as slots: the body's load links them by slot, but the
// searches over the list (a unit's threat, a spell's target, the shot that ends another) take the
// first they meet, newest first as the game linked them. A list that names a free record or names
// one twice is refused. A record in use that was never linked is written after the linked ones,
// as the body's load links it, and read back so; one the list does not name follows the listed.
void SerializeShotOrder(SerialArchive& archive) {
  cShot* table = gWorld.shots.shots;
  cShot& head = table[0];
  std::vector<uint32_t> order;
  if (!archive.IsLoading()) {
    std::vector<bool> linked(cShots::kCapacity, false);
    for (const cShot* shot = head.next; shot != &head; shot = shot->next) {
      order.push_back(static_cast<uint32_t>(shot - table));
      linked[static_cast<size_t>(shot - table)] = true;
    }
    // A record in use that was never linked follows, where the body's load links it.
    for (int32_t slot = cShots::kCapacity - 1; slot >= 1; --slot)
      if (table[slot].slot != 0 && !linked[static_cast<size_t>(slot)])
        order.push_back(static_cast<uint32_t>(slot));
  }
  uint32_t count = static_cast<uint32_t>(order.size());
  archive.SerializeDword(count);
  archive.RequireCount(count, 4, -2);
  order.resize(count);
  for (uint32_t& slot : order)
    archive.SerializeDword(slot);
  if (!archive.IsLoading())
    return;
  std::vector<bool> listed(cShots::kCapacity, false);
  for (uint32_t slot : order) {
    if (slot == 0 || slot >= static_cast<uint32_t>(cShots::kCapacity) || table[slot].slot == 0 || listed[slot])
      throw -2;
    listed[slot] = true;
  }
  for (const cShot* shot = head.next; shot != &head; shot = shot->next)
    if (const auto slot = static_cast<size_t>(shot - table); !listed[slot])
      order.push_back(static_cast<uint32_t>(slot));
  head.next = head.prev = &head;
  for (uint32_t slot : order) {
    cShot& shot = table[slot];
    shot.prev = head.prev;
    shot.next = &head;
    head.prev->next = &shot;
    head.prev = &shot;
  }
}

// True when the file had it (or it was written).
bool SerializeContinuation(SerialArchive& archive, cGame& game, std::vector<uint16_t>& buildArea) {
  if (archive.IsLoading() && archive.Remaining() == 0)
    return false;
  std::string name = kContinuationName;
  archive.SerializeString(name);
  if (name != kContinuationName)
    throw -2;
  uint8_t version = kContinuationVersion;
  archive.SerializeByte(version);
  if (archive.IsLoading() && (version < 1 || version > kContinuationVersion))
    throw -10;
  archive.SerializeDword(game.Timers.Calendar);
  uint32_t generator = RuntimeRandState();
  archive.SerializeDword(generator);
  archive.SerializeDword(gWorld.worldTickCount);
  archive.SerializeDword(gWorld.mapa.MapRandom.current);
  archive.SerializeDword(game.NextBuildingRepairTime);
  // Every unit slot's serial and generator (free slots included: a new unit there takes the
  // next serial), and a live unit's micro-pass marks and its new-order and thrown flags.
  cUnit* units = gWorld.objekty.units;
  for (int32_t slot = 1; slot < kFirstReservedSlot; ++slot) {
    cUnit& unit = units[slot];
    archive.SerializeDword(unit.serial);
    archive.SerializeDword(unit.randomSeed);
    if (unit.flags == 0)
      continue;
    AICommand& behaviour = unit.behaviour;
    archive.SerializeDword(behaviour.MicroPassStamp);
    archive.SerializeDword(behaviour.MicroPassCounter);
    archive.SerializeDword(behaviour.LastSpellOrderTime);
    archive.SerializeByte(unit.NewOrderFlag);
    archive.SerializeByte(unit.airborne);
    archive.SerializeDword(unit.requests.lastTick);
    if (version >= 2)
      SerializeUnitPaths(archive, unit);
    if (version >= 4)
      SerializeUnitSearch(archive, unit);
    if (version >= 6)
      SerializeUnitStamps(archive, unit);
    if (version >= 8) {
      SerializeUnitBlood(archive, unit);
      SerializeUnitController(archive, unit);
    }
  }
  // The idle search objects, the oldest first: the next unit to search takes the oldest, with
  // the masks and settings its last user left (the body's load gave the loaded units' objects
  // back to the pool: the pool is the file's).
  if (version >= 4) {
    SerializeSearchPool(archive);
    SerializeNavigationWork(archive);
    SerializeTacticalContinuation(archive);
    SerializeTargetSets(archive);
    SerializeAiGrids(archive);
    gAiBaseClusters.Serialize(archive);
  }
  // The navigation upkeep's refresh ticks of every region and of its routes, by destination,
  // and (version 6) how often each was asked for since its last refresh: the upkeep refreshes
  // the most asked-for route next.
  for (sNavRegion& region : gWorld.mapa.regionData.regions) {
    archive.SerializeDword(region.refreshTick);
    if (version >= 6)
      archive.SerializeDword(region.demand);
    uint32_t routes = static_cast<uint32_t>(region.routes.size());
    archive.SerializeDword(routes);
    archive.RequireCount(routes, 5, -1);
    if (!archive.IsLoading()) {
      for (auto& [to, route] : region.routes) {
        uint8_t destination = to;
        archive.SerializeByte(destination);
        archive.SerializeDword(route.refreshTick);
        archive.SerializeDword(route.demand);
      }
      continue;
    }
    for (uint32_t i = 0; i < routes; ++i) {
      uint8_t destination = 0;
      uint32_t tick = 0;
      int32_t demand = 0;
      archive.SerializeByte(destination);
      archive.SerializeDword(tick);
      if (version >= 6)
        archive.SerializeDword(demand);
      if (auto route = region.routes.find(destination); route != region.routes.end()) {
        route->second.refreshTick = tick;
        if (version >= 6)
          route->second.demand = demand;
      }
    }
  }
  // The towns' production classes as the computer players last worked them out, and whether
  // they are to be worked out again.
  for (int32_t i = 1; i < game.TownCount; ++i) {
    cTown* town = game.Towns[i].Get();
    if (town == nullptr || town->Present == 0)
      continue;
    for (int32_t& type : town->ProductionClasses)
      archive.SerializeDword(type);
    archive.SerializeByte(town->ProductionClassesStale);
  }
  // The creation requests made in the last update, to be carried out in the next: a building a
  // player waits for among them. The body loads a waiting player as waiting for nothing (it knows
  // no queue); a request of its own in the queue makes it wait again.
  if (version >= 3) {
    SaveNetCreationQueues(archive);
    if (archive.IsLoading())
      for (const cRefPtr<NOC>& request : gPendingNetCreations) {
        const auto* done = dynamic_cast<const NHF*>(request->callback.Get());
        if (done == nullptr || done->player >= static_cast<uint32_t>(game.PlayerCount))
          continue;
        if (cPlayer* player = game.Players[done->player].Get())
          player->BuildRequestPending = kBuildRequestWaiting;
      }
  }
  if (version >= 4) {
    // Each player slot says whether it holds a player (a slot the body leaves empty may hold a
    // new one after the load, which keeps its own values).
    for (int32_t i = 0; i < game.PlayerCount; ++i) {
      cPlayer* player = game.PlayerAt(i);
      bool held = player != nullptr;
      archive.SerializeBool(held);
      if (!held)
        continue;
      if (player == nullptr)
        throw -2;
      SerializePlayerContinuation(archive, *player);
    }
    for (int32_t i = 1; i < game.TownCount; ++i)
      if (cTown* town = game.Towns[i].Get(); town != nullptr && town->Present != 0)
        archive.SerializeDword(town->SpecialPersonType);
  }
  if (version >= 5)
    SerializeLocalTimers(archive, game.Timers);
  if (version >= 6) {
    uint32_t lastTimer = cGameTimers::LastIdentity();
    archive.SerializeDword(lastTimer);
    int32_t lastRecord = cTacInfo::SerialCounter();
    archive.SerializeDword(lastRecord);
    if (archive.IsLoading()) {
      game.Timers.ContinueIdentities(lastTimer);
      ContinueSerialCounter(lastRecord);
    }
    SerializeBuildAreaGrid(archive, buildArea);
  }
  if (version >= 7)
    SerializeTriggerResults(archive);
  if (version >= 8) {
    SerializeSpellGenerators(archive, game);
    SerializeShotGenerators(archive);
    SerializeShotOrder(archive);
  }
  // The body's load puts the free-slot search after the highest slot in use; where the last unit
  // made has gone since, the game hands out the slot after that one next, so the saved game and
  // the one that was never saved would give a new unit different slots (and facings).
  if (version >= 9) {
    int32_t cursor = gWorld.freeSlotCursor;
    archive.SerializeDword(cursor);
    if (archive.IsLoading()) {
      if (cursor < 0 || cursor >= cObjekty::kFirstProbeSlot)
        throw -1;
      gWorld.freeSlotCursor = cursor;
    }
  }
  if (archive.IsLoading())
    RuntimeSrand(generator);
  return true;
}

// Item 55: what the map and the computer player derive from the loaded state; the production
// classes only when the file has no continuation that brought them.
void RebuildAfterLoad(cGame& game, bool continued, const std::vector<uint16_t>& buildArea) {
  gWorld.mapa.LoadBuildingAreaGrid(buildArea);
  gWorld.mapa.FloodFillWaterBodies();
  for (int32_t i = 1; i < game.TownCount && !continued; ++i) {
    cTown* town = game.Towns[i].Get();
    if (town == nullptr || town->Present == 0)
      continue;
    GetTownProductionClasses(town, town->ProductionClasses);
    town->ProductionClassesStale = 0;
  }
  game.AffectorsChanged = 0;
  if (game.SoundOn && game.OptionBytes[6] != 0)
    game.PlayMusic(1.0f, 0.0f);
}

} // namespace

GameStreamServices gGameStreamServices;

bool GameLoadReplacedWorld() { return sLoadReplacedWorld; }

void cGame::Serialize(SerialArchive& archive) {
  // The game is read and written only as a saved game's root, in the live game object. A game
  // that a damaged file names inside another record (an object pointer of a shot, a unit, a
  // list) is refused before it touches anything: its body would rebuild the world in the
  // middle of the load.
  if (this != &gGame)
    throw -2;
  const bool loading = archive.IsLoading() != 0;
  StateBusyScope busy;
  if (loading) {
    sLoadReplacedWorld = false;
    GameRunning = false;
  }
  // The game clock stands still while the stream runs.
  if (!PauseFlag)
    Pause();
  SerializeExactVersion(archive, kGameBodyVersion);
  if (loading) {
    sLoadReplacedWorld = true;
    // The unload sets back what a game owns (the tactical records are numbered afresh before
    // the players bring theirs: each loaded record raises the counter past its serial; the map,
    // read after the players, leaves it), and the file's values are read over it.
    gWorld.mapa.UnloadMap();
  }

  archive.SerializeBool(SelectionPanel);
  for (int32_t a = 0; a < kPlayerSlots; ++a)
    for (int32_t b = 0; b < kPlayerSlots; ++b) {
      archive.SerializeBool(SharedVision[a][b]);
      archive.SerializeBool(MinimapSharing[a][b]);
      archive.SerializeDword(Relations[a][b]);
    }
  archive.SerializeObject(Overlay);
  for (Skupina& group : Groups)
    archive.SerializeObject(group);
  if (loading)
    Overlay.Selection.clear();
  archive.SerializeObject(Timers);
  // The timers of the game that was running, ended by the read, leave the list at once, so
  // that a save made before the next step holds only the loaded game's timers.
  if (loading)
    Timers.RemoveInactive();
  archive.SerializeBool(PauseFlag);
  archive.SerializePair(LastHoveredCell[0], LastHoveredCell[1]);
  archive.SerializeBool(WorldFrameFlags[0]);
  archive.SerializeBool(WorldFrameFlags[1]);
  archive.SerializeString(gScreenNotice);
  archive.SerializePair(WorldFramePair[0], WorldFramePair[1]);
  archive.SerializePair(LastHoveredCell[0], LastHoveredCell[1]);
  archive.SerializeDword(DayCounter);
  archive.SerializeDword(HourCounter);

  int32_t speed = GetGameSpeed();
  archive.SerializeDword(speed);
  // A period of 0 would make the step timer fire without end: only a real period applies.
  if (!gWorld.IsNetworkGame() && speed > 0)
    ApplySpeed(speed);
  archive.SerializeBool(ClockPaused);
  archive.SerializeBool(DisplayFlags[0]);
  archive.SerializeBool(DisplayFlags[1]);
  archive.SerializeBool(LevelFlag);
  archive.SerializeDword(MapFlags);

  SerializePlayersAndTowns(archive, *this);
  SerializeWorldView(archive);

  ScriptFileGlobals& files = gScriptFileGlobals;
  archive.SerializeString(files.ScriptPath);
  archive.SerializeString(files.ScriptMap);
  archive.SerializeString(files.ScriptFile);
  archive.SerializePair(files.leftMargin, files.topMargin);
  archive.SerializePair(files.penX, files.penY);

  archive.SerializeDword(AiEnabled);
  archive.SerializeDword(AiTickCounter);
  // The six stamps, the work grids cleared on a load, the scan counter.
  SerializeAiStamps(archive);
  archive.SerializeBool(UnitCreation);
  SerializeTacticalGroups(archive);
  SerializeUnits(archive);
  // The map's navigation data makes its path probes in the reserved slots again when it is
  // read; they keep the serials the file gave them, so that handles saved with the game still
  // name them and the game saves as it was loaded.
  uint32_t reservedSerials[2] = {gWorld.objekty.units[kFirstReservedSlot].serial,
                                 gWorld.objekty.units[kLastReservedSlot].serial};
  archive.SerializeObject(gWorld.shots);
  archive.SerializeObject(gWorld.mapa);
  if (loading) {
    RelinkShotTimers(Timers);
    RelinkAttachedShots();
    gWorld.objekty.units[kFirstReservedSlot].serial = reservedSerials[0];
    gWorld.objekty.units[kLastReservedSlot].serial = reservedSerials[1];
  }
  SerializeScriptGlobals(archive);
  SerializeTrackedShot(archive, *this);
  if (loading)
    for (int32_t slot = kFirstReservedSlot - 1; slot >= 1; --slot)
      if (gWorld.objekty.units[slot].flags != 0) {
        gWorld.freeSlotCursor = slot;
        break;
      }

  SerializeTriggerManager(archive);

  archive.SerializePair(LastAttack[0], LastAttack[1]);
  archive.SerializeDword(LastAttack[2]);
  archive.SerializeDword(gDarkening);
  archive.SerializeDword(gDarkeningChange);
  SerializeCountedList(archive, gWorld.lightSources);
  archive.SerializeDword(LastRecalledGroup);
  SerializePersonTypeCounters(archive, *this);
  archive.SerializeDword(gNavRebuildMark);
  archive.SerializeDword(gNavRouteSearchCount);
  archive.SerializeDword(AffectorsPassCount);
  SerializePlaylist(archive, MusicPlaylist);
  SerializeCountedList(archive, AreaDeployers);
  archive.SerializeDword(gWorld.gameStep);
  archive.SerializeBool(LockStepRunning);
  archive.SerializeDword(UnitEffectsPhase);
  archive.SerializeObject(gNotes);
  for (bool& indestructible : Indestructible)
    archive.SerializeBool(indestructible);
  archive.SerializeDword(ProductionCountdown);
  SerializeSpellChoices(archive, *this);
  std::vector<uint16_t> buildArea;
  const bool continued = SerializeContinuation(archive, *this, buildArea);
  // The soldiers' block follows the continuation; a file without the continuation has neither.
  if (continued || !loading)
    SerializeSoldierContinuation(archive);

  if (loading)
    RebuildAfterLoad(*this, continued, buildArea);
  if (!PauseFlag)
    Unpause();
  if (loading) {
    // The unload at the start took the map's ready flags with it; the loaded game has its map.
    GameRunning = true;
    MapReady = true;
    gWorld.gameRunning = 1;
  }
}

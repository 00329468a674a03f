// The search kinds' tests, calls and saved records.
#include "natives/searchtriggers.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <iterator>
#include <vector>

// Runs the per-second searches of the map triggers and keeps their results for the script call and
// the saved game. TestPerSecond starts with BeginTest, walks a unit list of the world and hands
// every unit that passes Matches to Found. Found either settles the test at once or collects the
// unit in foundCount and foundList, and Answer decides when the walk ended unsettled. Fire passes
// the collected results on, so it has to come after a test and before the next one.
// SerializeSearchResults saves the same two fields apart from the triggers' own records.
void SearchTrigger::BeginTest() {
  foundCount = 0;
  if (mode == kSearchList)
    foundList = nullptr;
}

// The return value steers the caller's walk: true stops it, false asks for the next unit. An
// unknown mode collects nothing and, with Answer, never holds.
bool SearchTrigger::Found(cUnit& unit) {
  switch (mode) {
  case kSearchAny:
  case kSearchNone:
    return true;
  case kSearchList: {
    // Created at the first match, so a test without matches leaves no list, and each test fills an
    // array of its own.
    if (!foundList)
      foundList = AdoptRef(new ScriptNormalArray);
    ScriptConstant element;
    element.SetObject(&unit);
    // The count before the increment is the index: the third match goes to index 2 and foundCount
    // becomes 3, the array's length.
    foundList->SetElement(foundCount, element);
    ++foundCount;
    return false;
  }
  case kSearchCount:
    ++foundCount;
    return false;
  default:
    return false;
  }
}

// Only asked when Found settled nothing. For kSearchNone that means no unit matched, hence true;
// for kSearchAny the same finding means false.
bool SearchTrigger::Answer() const {
  switch (mode) {
  case kSearchCount:
  case kSearchList:
    return foundCount > 0;
  case kSearchNone:
    return true;
  default:
    return false;
  }
}

void SearchTrigger::Fire() {
  std::vector<ScriptConstant> values = IdAndValue();
  if (mode == kSearchCount || mode == kSearchList) {
    values.emplace_back();
    values.back().SetInt(foundCount);
  }
  // The list argument is added even when there is no list, so the function gets the same number of
  // arguments either way.
  if (mode == kSearchList) {
    values.emplace_back();
    if (foundList)
      values.back().SetObject(foundList.Get());
  }
  CallFunction(std::move(values));
}

void SearchTrigger::Clear() {
  Trigger::Clear();
  mode = kSearchAny;
  foundCount = 0;
  foundList = nullptr;
}

bool PersonUnitInRange::Matches(const cUnit& unit, int32_t cx, int32_t cy) const {
  // Radius 0 means the same cell. It needs its own branch because the strict comparison below
  // would reject even distance 0.
  if (radius == 0) {
    if (unit.cellX != cx || unit.cellY != cy)
      return false;
  } else {
    int32_t dx = 0, dy = 0;
    GridDelta(unit.cellX, unit.cellY, cx, cy, dx, dy);
    // In floating point, so that no radius a script gives can overflow the square.
    const double distance = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    // The edge is outside: a delta of 3 and 4 gives 25, which fails radius 5 (25) and passes
    // radius 6 (36).
    if (!(distance < static_cast<double>(radius) * radius))
      return false;
  }
  if (!unit.IsAlive())
    return false;
  // specificSlot only says that one certain unit is wanted; the handle names it. If the handle
  // gives no unit, nobody matches.
  if (specificSlot != 0 && specific.Get() != &unit)
    return false;
  if (unit.soldier == nullptr)
    return false;
  if (personType != 0 && (unit.soldier->PersonRow == nullptr || unit.soldier->PersonRow->Id != personType))
    return false;
  // As with the other filters, 0 means any. With a player set, a unit without an owner is
  // rejected.
  if (player != 0) {
    const cPlayer* owner = unit.GetOwner();
    if (owner == nullptr || owner->ID != player)
      return false;
  }
  return true;
}

bool PersonUnitInRange::TestPerSecond() {
  BeginTest();
  auto walk = [&](int32_t cx, int32_t cy) {
    // Matches has to stand first: Found changes the count and the list, so it may only see units
    // that passed.
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (Matches(*unit, cx, cy) && Found(*unit))
        return true;
    return false;
  };
  // walk gives true only in kSearchAny and kSearchNone, where one match means yes and no
  // respectively. In the other modes it goes on to the centre unit, and a soldier in range of both
  // places is counted twice.
  if (pointX != 0 && walk(pointX, pointY))
    return mode == kSearchAny;
  if (const cUnit* at = centre.Get(); at != nullptr && walk(at->cellX, at->cellY))
    return mode == kSearchAny;
  return Answer();
}

// The same calls write and read the record, so their order is the saved layout.
void PersonUnitInRange::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  archive.SerializePair(pointX, pointY);
  centre.Serialize(archive);
  archive.SerializeDword(radius);
  archive.SerializeDword(personType);
  archive.SerializeDword(specificSlot);
  specific.Serialize(archive);
  archive.SerializeDword(player);
  archive.SerializeDword(mode);
}

void PersonUnitInRange::Clear() {
  SearchTrigger::Clear();
  pointX = pointY = radius = personType = specificSlot = player = 0;
  centre.Reset();
  specific.Reset();
}

bool BuildingInMap::Matches(const cUnit& unit) const {
  if (!unit.IsAlive() || unit.building == nullptr)
    return false;
  const cHouse& house = *unit.building;
  if (player != 0) {
    // The owner is taken from the town, not from the unit, so a building without a town or whose
    // town has no owner fails any player filter.
    const cTown* town = house.info[0].town;
    if (town == nullptr || town->OwnerPlayer == nullptr || town->OwnerPlayer->ID != player)
      return false;
  }
  const cBuildingType* type = house.buildingType;
  if (buildingType != 0 && (type == nullptr || type->Id != buildingType))
    return false;
  // Complete means that the build counter equals the type's Doba. Without a type this cannot be
  // judged, so such a building never matches, even with no type filter.
  return type != nullptr && house.info[0].buildCounter == type->Doba;
}

bool BuildingInMap::TestPerSecond() {
  BeginTest();
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (Matches(*unit) && Found(*unit))
      return mode == kSearchAny;
  return Answer();
}

void BuildingInMap::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  archive.SerializeDword(buildingType);
  archive.SerializeDword(player);
  archive.SerializeDword(mode);
}

void BuildingInMap::Clear() {
  SearchTrigger::Clear();
  buildingType = player = 0;
}

namespace {

// These values are written to the saved game as bytes, so they must keep their numbers.
enum FoundElement : uint8_t { kElementEmpty = 0, kElementUnit = 1, kElementValue = 2 };

// The unit slot an element's value names + 1, or 0 when it holds anything else: a found list holds
// units, which live in the world's table, but the script the list was handed to may change it.
uint32_t UnitSlotOf(const ScriptConstant& value) {
  if (value.type != kValueObject)
    return 0;
  const auto* unit = dynamic_cast<const cUnit*>(value.objectValue.Get());
  const cUnit* units = gWorld.objekty.units;
  // The range is checked before the subtraction, which has a meaning only inside the table. The
  // unit at index 0 gives 1, leaving 0 free for no unit.
  if (unit == nullptr || unit < units || unit >= units + std::size(gWorld.objekty.units))
    return 0;
  return static_cast<uint32_t>(unit - units) + 1;
}

void SerializeFoundList(SerialArchive& archive, cRefPtr<ScriptNormalArray>& list) {
  // Adding 1 tells an empty list (1) from none (0); three elements are written as 4.
  uint32_t present = list ? list->Count() + 1 : 0;
  archive.SerializeDword(present);
  if (!archive.IsLoading()) {
    if (!list)
      return;
    for (uint32_t i = 0; i < list->Count(); ++i) {
      ScriptArraySlot& slot = list->elements[i];
      uint8_t kind = kElementEmpty;
      uint32_t unitSlot = 0;
      if (slot) {
        unitSlot = UnitSlotOf(slot.Get()->value);
        // A unit of the table is saved by its slot, so that loading refers to the world's own unit
        // instead of a second copy.
        kind = unitSlot != 0 ? kElementUnit : kElementValue;
      }
      archive.SerializeByte(kind);
      if (kind == kElementUnit)
        archive.SerializeDword(unitSlot);
      else if (kind == kElementValue)
        archive.SerializeObject(slot.Get()->value);
    }
    return;
  }
  // The old list goes first and the new one is built aside, so a throw on damaged data leaves no
  // half-filled list here.
  list = nullptr;
  if (present == 0)
    return;
  const uint32_t count = present - 1;
  if (count > kScriptArrayMaxCount)
    throw -2;
  archive.RequireCount(count, 1, -2);
  cRefPtr<ScriptNormalArray> loaded = AdoptRef(new ScriptNormalArray);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t kind = kElementEmpty;
    archive.SerializeByte(kind);
    ScriptConstant value;
    if (kind == kElementUnit) {
      uint32_t unitSlot = 0;
      archive.SerializeDword(unitSlot);
      // Stored slots run from 1 to the table's size. Zero must be refused too, as the subtraction
      // below would wrap.
      if (unitSlot == 0 || unitSlot > std::size(gWorld.objekty.units))
        throw -2;
      value.SetObject(&gWorld.objekty.units[unitSlot - 1]);
    } else if (kind == kElementValue) {
      archive.SerializeObject(value);
    } else if (kind != kElementEmpty) {
      throw -2;
    }
    // An empty slot stays empty: the count grows past it with the next element, or at the end.
    if (kind != kElementEmpty)
      loaded->SetElement(static_cast<int32_t>(i), value);
  }
  // Trailing empty slots were never set: with 5 saved slots and the last value at index 2, the
  // count is 3 here. Index -2 sets the length instead of an element.
  if (loaded->Count() < count) {
    ScriptConstant length;
    length.SetInt(static_cast<int32_t>(count));
    loaded->SetElement(-2, length);
  }
  list = std::move(loaded);
}

} // namespace

// The triggers are found through the manager's table, so on loading the table must be filled
// first, in the order it was saved in.
void SerializeSearchResults(SerialArchive& archive, TriggerManager& manager) {
  std::vector<SearchTrigger*> searches;
  for (const TriggerEntry& entry : manager.table)
    if (auto* search = dynamic_cast<SearchTrigger*>(entry.trigger.Get()))
      searches.push_back(search);
  uint32_t count = static_cast<uint32_t>(searches.size());
  archive.SerializeDword(count);
  // While saving, count is unchanged and this cannot fail; it guards the load, where results would
  // otherwise go to the wrong triggers.
  if (count != searches.size())
    throw -2;
  for (SearchTrigger* search : searches) {
    archive.SerializeDword(search->foundCount);
    SerializeFoundList(archive, search->foundList);
  }
}

// The two search kinds of map trigger: soldiers near a point or a unit, and complete buildings.
// Both test in the per-second pass and share the search modes; in the list mode they hand the
// script an array of the units they found.
#pragma once

#include "SGO/unithandle.h"
#include "natives/trigger.h"
#include "scripting/arrays.h"

#include <cstdint>
#include <string>

class cUnit;

// The search modes: what the test answers and what the function is given.
enum SearchMode : int32_t {
  kSearchAny = 0,   // a match exists; the function gets the id and the value
  kSearchCount = 1, // the matches are counted; the function gets the count as well
  kSearchList = 2,  // the matches are listed in a new array; the function gets the count and it
  kSearchNone = 3,  // no match exists; the function gets the id and the value
};

// What both kinds share: the mode, the results of the last test and the call.
class SearchTrigger : public Trigger {
public:
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  void Clear() override;
  // The class name and the mode: "PersonUnitInRange/2".
  std::string RecordName() override { return GetTypeName() + "/" + std::to_string(mode); }

  int32_t mode = kSearchAny;
  int32_t foundCount = 0;
  cRefPtr<ScriptNormalArray> foundList;

protected:
  // The start of a test: no count, and in the list mode no list.
  void BeginTest();
  // One match by the mode; true when the test's answer is settled by it (modes 0 and 3).
  bool Found(cUnit& unit);
  // The answer after every match was seen.
  bool Answer() const;
};

// Kind 2: soldiers near the point (when its x is not 0) and near the centre unit (while it lives).
class PersonUnitInRange : public SearchTrigger {
public:
  bool TestPerSecond() override;
  std::string GetTypeName() override { return "PersonUnitInRange"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new PersonUnitInRange; }
  void Clear() override;

  // Whether the soldier unit matches at the centre cell.
  bool Matches(const cUnit& unit, int32_t cx, int32_t cy) const;

  int32_t pointX = 0;
  int32_t pointY = 0;
  UnitHandle centre;
  int32_t radius = 0;
  int32_t personType = 0;
  int32_t specificSlot = 0;
  UnitHandle specific;
  int32_t player = 0;
};

// Kind 3: complete buildings of a type and of a player's towns.
class BuildingInMap : public SearchTrigger {
public:
  bool TestPerSecond() override;
  std::string GetTypeName() override { return "BuildingInMap"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new BuildingInMap; }
  void Clear() override;

  bool Matches(const cUnit& unit) const;

  int32_t buildingType = 0;
  int32_t player = 0;
};

// The results of the last test of every search trigger in the manager's table, as a saved
// game's continuation keeps them (the triggers' records leave them out): u32 the number of search
// triggers, then for each in table order its found count (u32) and its found list (u32 0 for
// none, else the element count + 1, then each element: u8 0 for an empty slot, 1 and the u32
// slot + 1 of the unit it names, or 2 and the value's record). A load whose count differs from the
// search triggers the body brought is damage (-2).
void SerializeSearchResults(SerialArchive& archive, TriggerManager& manager);

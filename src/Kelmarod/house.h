// The building part of a unit: building type, town, construction and health state, production
// queue, rally point and the soldiers tied to it. Construction, production, damage,
// persistence and the script members come with their own code; this is the record.
#pragma once

#include "SGO/unithandle.h"
#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <string>

class cBuildingType;
class cSoldier;
class cTown;
class cUnit;

// The construction and health state of a building; record 1 of a house is the state as the
// console player last saw it.
class HouseInfo : public cSerializable {
public:
  std::string GetTypeName() override { return "HouseInfo"; }
  // The saved form comes with the building code.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new HouseInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // No town, mark -1.
  void Clear() override;

  uint8_t buildPercent = 0;
  cTown* town = nullptr;
  int32_t damage = 0;
  int32_t buildCounter = 0;
  int32_t maxHitPoints = 0;
  int32_t hitPoints = 0;
  int32_t mana = 0;
  int32_t maxMana = 0;
  int32_t mark = -1;
  float hitPointsAccum = 0;
};

class cHouse : public ScriptAutomaticBodkable {
public:
  cHouse();
  ~cHouse() override;

  std::string GetTypeName() override { return "cHouse"; }
  // The saved form comes with the building code.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Both info records cleared, town reference and group released, type, unit, commander and
  // group members forgotten, exploded and both flags false.
  void Clear() override;
  void ClearMembers() override;

  cBuildingType* buildingType = nullptr;
  cUnit* unit = nullptr;
  int32_t tag = 0;
  int32_t money = 0;
  int32_t rawMaterial = 0;
  int32_t stockStep = 0;
  int32_t mineRecord = 0;
  int32_t rallyPoint[2] = {};
  UnitHandle target;
  cRefPtr<cRefCounted> group;
  bool exploded = false;
  int32_t position[2] = {};
  int32_t cornerWest[2] = {};
  int32_t cornerEast[2] = {};
  int32_t cornerNorth[2] = {};
  HouseInfo info[2];
  HouseInfo* currentInfo = &info[0];
  cSoldier* myGroup[12] = {};
  cSoldier* commander = nullptr;
  std::list<int32_t> productionQueue;
  int32_t lastCreated = 0;
  int32_t lastWorkerVisit = 0;
  bool completionReported = false;
  bool membersRegistered = false;
  cRefPtr<cRefCounted> townRef;
};

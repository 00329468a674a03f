// Construction and clearing of the building part.
#include "Kelmarod/house.h"

void HouseInfo::Serialize(SerialArchive&) { throw -10; }

void HouseInfo::Clear() {
  town = nullptr;
  mark = -1;
}

cHouse::cHouse() = default;

cHouse::~cHouse() { ClearMembers(); }

void cHouse::Serialize(SerialArchive&) { throw -10; }

cSerializable* cHouse::CreateInstance() { return CreateScriptInstance<cHouse>(); }

void cHouse::ClearMembers() {
  membersRegistered = false;
  ScriptAutomaticBodkable::ClearMembers();
}

void cHouse::Clear() {
  info[0].Clear();
  info[1].Clear();
  townRef = nullptr;
  buildingType = nullptr;
  unit = nullptr;
  commander = nullptr;
  for (cSoldier*& member : myGroup)
    member = nullptr;
  exploded = false;
  group = nullptr;
  completionReported = false;
  membersRegistered = false;
}

// The walking records of persons that a building makes: they ride with the creation request
// and, once the person stands, send it from the door to where the building sends its persons
// and give it the building's town. NHL serves persons of one cell, NHV larger ones.
#pragma once

#include "SGO/netobjectcreation.h"
#include "SGO/unithandle.h"

#include <cstdint>

class cTown;

// The work both records share once the person exists: the created-persons count on every
// computer, and on the requesting one a new request when no person came, or the town.
class NetPersonRecord : public NetSoldierCallback {
public:
  UnitHandle building;
  int32_t rallyPoint[2] = {};
  cRefPtr<cRefCounted> group;
  cTown* town = nullptr;
  int32_t personType = 0;
  int32_t playerId = 0;

protected:
  // True when the person stands and the requesting computer should send it on.
  bool Settle(bool isLocal, cUnit* unit);
};

class NHL : public NetPersonRecord {
public:
  std::string GetTypeName() const override { return "NHL"; }
  // Walks to the exit cell, then to the destination when both its coordinates are not 0.
  void OnCreated(bool isLocal, cUnit* unit) override;

  uint8_t mixedFlag = 0;
  uint8_t hasTarget = 0;
  int32_t exitCell[2] = {};
  int32_t destination[2] = {};
  UnitHandle target;
};

class NHV : public NetPersonRecord {
public:
  std::string GetTypeName() const override { return "NHV"; }
  // Walks to a cell within 2 of the rally point when both its coordinates are not 0.
  void OnCreated(bool isLocal, cUnit* unit) override;
};

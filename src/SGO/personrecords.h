// The walking records of persons that a building makes: they ride with the creation request
// and, once the person stands, send it from the door to where the building sends its persons
// and give it the building's town. NHL serves persons of one cell, NHV larger ones.
#pragma once

#include "SGO/netobjectcreation.h"
#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>

class cTown;

// The work both records share once the person exists: the created-persons count and the town on
// every computer, and on the requesting one a new request when no person came.
class NetPersonRecord : public NetSoldierCallback {
public:
  UnitHandle building;
  int32_t rallyPoint[2] = {};
  cRefPtr<cRefCounted> group;
  cTown* town = nullptr;
  int32_t personType = 0;
  int32_t playerId = 0;

protected:
  // True when the person stands and the requesting computer should send it on; on the other
  // computers it counts the person and gives it its town, and with no person the requester asks
  // again.
  bool Settle(bool isLocal, cUnit* unit);
  // The rest of the requester's work once the person walks: its town, the created-persons
  // count, control group 9 for the console player, the triggers and the script callback.
  void Finish(cUnit& unit);
  void SetTown(cUnit& unit) const;
  bool SpeaksFor(uint32_t computerId) const override {
    return !PlayedElsewhere(playerId, computerId) && !OwnedElsewhere(building.Get(), computerId);
  }
  // The fields both records save, after the ones of their own.
  void SerializeShared(SerialArchive& archive);

public:
  // The compact form of a creation request carries only the script callback and the player.
  void NetSerialize(SerialArchive& archive) override;
};

// A town in a request: its index in the game's town table + 1, 0 for none; a number the table
// does not hold loads as none.
void SerializeTownReference(SerialArchive& archive, cTown*& town);
void SerializeTownReference(SerialArchive& archive, uint32_t& tag);
// A tactical group in a request: its 1-based place in the game's list of groups, 0 for none;
// a place the list does not reach loads as none.
void SerializeGroupReference(SerialArchive& archive, cRefPtr<cRefCounted>& group);

class NHL : public NetPersonRecord, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 1;
  int32_t GetType() const { return kTypeNumber; }
  // A new default record, with a count of 1.
  NHL* CreateRequest() const { return new NHL; }

  std::string GetTypeName() const override { return "NHL"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  NetObjectSpec* Clone() const override { return new NHL; }
  cSerializable& Persistent() override { return *this; }
  // Walks to the exit cell, then to the destination when both its coordinates are not 0, and
  // keeps the last goal in the behaviour's cell; a worker of a mine or of a building that takes
  // workers gets its work order there.
  void OnCreated(bool isLocal, cUnit* unit) override;

  std::string GetTypeName() override { return "NHL"; }
  // Version byte 1 (another throws -10); the two flags as bools, the exit cell, the building,
  // the destination, the rally point, the target, the player, the group, the town, the person
  // type and the script callback.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return CreateRequest(); }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Drops the town.
  void Clear() override { town = nullptr; }

  uint8_t mixedFlag = 0;
  uint8_t hasTarget = 0;
  int32_t exitCell[2] = {};
  int32_t destination[2] = {};
  UnitHandle target;
};

class NHV : public NetPersonRecord, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 2;
  int32_t GetType() const { return kTypeNumber; }
  // A new default record, with a count of 1.
  NHV* CreateRequest() const { return new NHV; }

  std::string GetTypeName() const override { return "NHV"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  NetObjectSpec* Clone() const override { return new NHV; }
  cSerializable& Persistent() override { return *this; }
  // Walks to a cell within 2 of the rally point when both its coordinates are not 0 and keeps
  // that cell in the behaviour's cell; otherwise keeps the person's own cell there.
  void OnCreated(bool isLocal, cUnit* unit) override;

  std::string GetTypeName() override { return "NHV"; }
  // Version byte 1 (another throws -10); the building, the rally point, the player, the group,
  // the town, the person type and the script callback.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return CreateRequest(); }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Drops the town.
  void Clear() override { town = nullptr; }
};

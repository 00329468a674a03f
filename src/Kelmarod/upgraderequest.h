// The request that applies a researched upgrade: queued on the creation queue so that every
// computer of a network game applies it to the player in the same step.
#pragma once

#include "SGO/netobjectcreation.h"
#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

class cPlayer;
class cTown;

// The upgrade, the player and town by index (0 for none) and the building that researched it.
// Executed on every computer: it applies the upgrade unless its unit died meanwhile. A request
// naming no upgrade row (1 to count - 1), no present player (1 to 15) or a town that does not
// exist does nothing, alike on every computer.
class NU : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 3;

  std::string GetTypeName() const override { return "NU"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  // The upgrade, player and town ids, the has-unit flag as a bool and the unit handle.
  void NetSerialize(SerialArchive& archive) override;
  NetObjectSpec* Clone() const override { return new NU; }
  cSerializable& Persistent() override { return *this; }

  std::string GetTypeName() override { return "NU"; }
  // Check points (source "netobjectcreationspeci") of the player and town ids, the has-unit
  // flag and, with it, whether the unit is gone; then ApplyUpgrade. Creates no unit.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  bool SpeaksFor(uint32_t computerId) const override {
    return !PlayedElsewhere(playerId, computerId) && !(hasUnit && OwnedElsewhere(unit.Get(), computerId));
  }
  // Byte version 1 (another value throws -10), the upgrade, player and town ids, the has-unit
  // flag as a bool and the unit handle.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new NU; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  uint32_t upgradeId = 0;
  uint32_t playerId = 0;
  uint32_t townId = 0;
  bool hasUnit = false;
  UnitHandle unit;
};

// Queues an NU request without a completion callback; player, town and unit may be absent.
void RequestUpgradeApplication(int32_t upgradeId, cPlayer* player, cTown* town, cUnit* unit);

// The creators of buildings, soldiers and unit designs that creation requests carry.
#pragma once

#include "Kelmarod/unitdesign.h"
#include "SGO/netobjectcreation.h"
#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

// Makes a building where it may stand.
class NCH : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 2;

  std::string GetTypeName() const override { return "NCH"; }
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  int32_t GetType() const { return kTypeNumber; }
  // A new default request as the request itself, with a count of 1.
  NCH* CreateRequest() const { return new NCH; }

  std::string GetTypeName() override { return "NCH"; }
  // Version byte 1 (another throws -10), x, y, building type and owner, the town as a byte,
  // the two flags as bools.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return CreateRequest(); }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // A request holds nothing to drop.
  void Clear() override {}

  int32_t x = 0;
  int32_t y = 0;
  int32_t buildingType = 0;
  uint8_t town = 0;
  // Passed on to the building.
  uint8_t a = 0;
  uint8_t b = 0;
  // The slot of the player that owns the town when the request was built.
  int32_t owner = 0;
};

// Finishes a building that a player placed. On the requesting computer a building placed by a
// click (or by a town's script) costs its player the type's money and raw materials once it
// stands; a creation that failed costs nothing.
class NHF : public NetObjectSpec, public cSerializable {
public:
  std::string GetTypeName() const override { return "NHF"; }
  void OnCreated(bool isLocal, cUnit* unit) override;

  std::string GetTypeName() override { return "NHF"; }
  // Version byte 1 (another throws -10), the player index, placed-by-click and carry as bools,
  // the planned building, remove-from-plan and reset-town-mark as bools.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new NHF; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { removeFromPlan = 0; }

  uint32_t player = 0;
  uint8_t placedByClick = 0;
  uint8_t carry = 0;
  uint32_t plannedBuilding = 0;
  uint8_t removeFromPlan = 0;
  uint8_t resetTownMark = 0;
};

// Makes a soldier on the cell, or on the first free cell of a search around it.
class NSld : public NetObjectSpec {
public:
  static constexpr int32_t kSearchTries = 40;

  std::string GetTypeName() const override { return "NSld"; }
  cUnit* Create(uint32_t computerId, bool isLocal) override;

  int32_t x = 0;
  int32_t y = 0;
  int32_t personType = 0;
  uint8_t owner = 0;
  uint8_t facing = 255;
  // Passed on to the soldier, with the object reference and the word.
  uint8_t a = 0;
  uint8_t b = 0;
  cRefPtr<cRefCounted> scriptObject;
  uint32_t word = 0;
  // The requester found the cell free already: no placement test.
  uint8_t force = 0;
  // The script callback named when the soldier was asked for.
  std::string name;
  // The game's automatic grouping switch when the soldier was asked for; the creation runs
  // under it.
  bool grouping = true;
};

// Writes a unit design into a soldier: the target's base properties, points, perks and spells.
class NS : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 5;

  std::string GetTypeName() const override { return "NS"; }
  // Applies the design when the target still lives and has its soldier part; makes no unit.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  int32_t GetType() const { return kTypeNumber; }
  // A new default request as the request itself, with a count of 1.
  NS* CreateRequest() const { return new NS; }

  std::string GetTypeName() override { return "NS"; }
  // Version byte 1 (another throws -10), then the body.
  void Serialize(SerialArchive& archive) override;
  // The target handle and the design, as the network carries them: without a version byte.
  void SerializeBody(SerialArchive& archive);
  cSerializable* CreateInstance() override { return CreateRequest(); }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Frees the design's arrays and empties the target.
  void Clear() override;

  UnitHandle target;
  UnitDesign design;
};

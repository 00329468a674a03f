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
  int32_t GetKindId() const override { return kTypeNumber; }
  // Nothing for a building type, town or player the tables do not hold, or a cell off the map.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  bool SpeaksFor(uint32_t computerId) const override { return !PlayedElsewhere(owner, computerId); }
  // x, y and the building type, the town as a byte, the two flags as bools, the owner.
  void NetSerialize(SerialArchive& archive) override;
  NetObjectSpec* Clone() const override { return new NCH; }
  cSerializable& Persistent() override { return *this; }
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
  static constexpr int32_t kTypeNumber = 3;

  std::string GetTypeName() const override { return "NHF"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  // A building that stands starts its construction and shows on the minimap on every computer;
  // on the requesting one the player's placement result becomes 2 (success). A building placed
  // by a click costs the player the type's money and raw materials, sends the selected workers
  // to build it and ends the placement mode; one the computer player requested is paid from its
  // purse and building accounts and tells the planner what was built. Nothing built: on the
  // requesting computer the result is 3 (refused), the computer player's site search is reset,
  // and the planned building leaves the plan when the request says so.
  void OnCreated(bool isLocal, cUnit* unit) override;
  bool SpeaksFor(uint32_t computerId) const override { return !PlayedElsewhere(player, computerId); }
  // The player, placed-by-click, the planned building and remove-from-plan.
  void NetSerialize(SerialArchive& archive) override;
  NetObjectSpec* Clone() const override { return new NHF; }
  cSerializable& Persistent() override { return *this; }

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
class NSld : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 1;
  static constexpr int32_t kSearchTries = 40;

  std::string GetTypeName() const override { return "NSld"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  // Nothing for a person type the table does not hold (type 0 included), an owner outside the
  // player slots or a cell off the map; the check is the same on every computer.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  bool SpeaksFor(uint32_t computerId) const override { return !PlayedElsewhere(owner, computerId); }
  // x, y, the person type; the owner, the facing and the frame as bytes; the sight flag,
  // placed and the creation switch as bools; the script callback.
  void NetSerialize(SerialArchive& archive) override;
  NetObjectSpec* Clone() const override { return new NSld; }
  cSerializable& Persistent() override { return *this; }

  std::string GetTypeName() override { return "NSld"; }
  // Version byte 1 (another throws -10), x, y and the person type, the owner, the facing and
  // the frame as bytes, the sight flag as a bool, the group as its place in the game's list and
  // the town as its index + 1, placed and the creation switch as bools, the script callback.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new NSld; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Drops the town.
  void Clear() override { word = 0; }

  int32_t x = 0;
  int32_t y = 0;
  int32_t personType = 0;
  uint8_t owner = 0;
  uint8_t facing = 255;
  // Passed on to the soldier: its first frame and its sight flag, with the group it joins and
  // its town (the town's index + 1, 0 for none).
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

// Draws a line of wall pieces for a player within the budgets the request carries.
class NW : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 4;
  static constexpr uint8_t kStyles = 3;

  std::string GetTypeName() const override { return "NW"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  // The line is drawn by the wall placement of the interface; until it comes, nothing is made.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  bool SpeaksFor(uint32_t computerId) const override { return !PlayedElsewhere(player, computerId); }
  // Keep-drawing, the player, the start and end cells, the style as a byte, the budgets.
  void NetSerialize(SerialArchive& archive) override;
  NetObjectSpec* Clone() const override { return new NW; }
  cSerializable& Persistent() override { return *this; }
  // A request the tables and the map can carry out: a player slot, cells on the map, a style.
  bool Valid() const;

  std::string GetTypeName() override { return "NW"; }
  // Version byte 1 (another throws -10), then the fields of the compact form.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new NW; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  uint8_t keepDrawing = 0;
  uint32_t player = 0;
  int32_t start[2] = {};
  int32_t end[2] = {};
  uint8_t style = 0;
  // The player's money and raw materials when the wall was asked for.
  uint32_t money = 0;
  uint32_t rawMaterial = 0;
};

// Writes a unit design into a soldier: the target's base properties, points, perks and spells.
class NS : public NetObjectSpec, public cSerializable {
public:
  static constexpr int32_t kTypeNumber = 5;

  std::string GetTypeName() const override { return "NS"; }
  int32_t GetKindId() const override { return kTypeNumber; }
  // Applies the design when the target still lives and has its soldier part; makes no unit.
  cUnit* Create(uint32_t computerId, bool isLocal) override;
  bool SpeaksFor(uint32_t computerId) const override { return !OwnedElsewhere(target.Get(), computerId); }
  // The body: the saved form without its version byte.
  void NetSerialize(SerialArchive& archive) override { SerializeBody(archive); }
  NetObjectSpec* Clone() const override { return new NS; }
  cSerializable& Persistent() override { return *this; }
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

// Unit affectors, conditions and deployers: an affector changes one unit when it is applied, a
// condition decides whether a unit qualifies, and a deployer joins the two, applying its affector
// or attaching it to the unit's affector list while the condition holds. Auras of units and
// shots and the one-off blasts of explosions are built from rows of the influence table.
#pragma once

#include "Kelmarod/sproperties.h"
#include "SGO/unithandle.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

class cShot;
class cUnit;
class cVlivType;

// The influence whose blasts hurt any unit, buildings included, and leave after one run.
inline constexpr int32_t kBlastInfluence = 12;
// The influence that never reaches a soldier of kShieldedPerson.
inline constexpr int32_t kLightInfluence = 9;
inline constexpr int32_t kShieldedPerson = 35;

// Target bits of a deployer.
inline constexpr int32_t kDeploySoldiers = 1;
inline constexpr int32_t kDeployBuildings = 2;
inline constexpr int32_t kDeployNoTarget = 4;
inline constexpr int32_t kDeploySkipAir = 8;

// The row of the influence table with an id; null for an id the table does not have.
cVlivType* VlivRowById(int32_t id);

// Changes one unit when applied; the base changes nothing.
class cUnitAffector : public cRefCounted, public cSerializable {
public:
  // 0 here; 1 for the affectors that the recalculation applies.
  virtual int32_t GetKind() const { return 0; }
  virtual void Apply(cUnit* unit) { (void)unit; }
  virtual std::string GetClassName() const { return "cUnitAffector"; }

  std::string GetTypeName() override { return GetClassName(); }
  // No version and no fields.
  void Serialize(SerialArchive& archive) override { (void)archive; }
  cSerializable* CreateInstance() override { return new cUnitAffector; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};

// Decides whether a unit qualifies; the base never does.
class cUnitCondition : public cRefCounted, public cSerializable {
public:
  // The pass is the affector-pass counter; no condition reads it.
  virtual bool Test(int32_t pass, cUnit* unit) {
    (void)pass;
    (void)unit;
    return false;
  }
  virtual std::string GetClassName() const { return "cUnitCondition"; }

  std::string GetTypeName() override { return GetClassName(); }
  void Serialize(SerialArchive& archive) override { (void)archive; }
  cSerializable* CreateInstance() override { return new cUnitCondition; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};

// Joins a condition and an affector; the base deploys nothing.
class cAffectorDeployer : public cRefCounted, public cSerializable {
public:
  // True when something changed (an affector was attached to the unit).
  virtual bool Deploy(int32_t pass, cUnit* unit) {
    (void)pass;
    (void)unit;
    return false;
  }
  // Whether the deployer works on a kind of target (the target bits above).
  virtual bool Accepts(int32_t kinds) const {
    (void)kinds;
    return false;
  }
  // True when the deployer is to leave its list after this run.
  virtual bool IsFinished() const { return false; }
  virtual std::string GetClassName() const { return "cAffectorDeployer"; }

  std::string GetTypeName() override { return GetClassName(); }
  void Serialize(SerialArchive& archive) override { (void)archive; }
  cSerializable* CreateInstance() override { return new cAffectorDeployer; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};

// A unit within range of a centre unit or of a fixed cell.
class cInRangeCondition : public cUnitCondition {
public:
  // Not fixed: false without a unit, for a dead centre and for the centre itself; the stored
  // radius becomes twice the centre's daylight sight range, squared. Then d² <= radius².
  bool Test(int32_t pass, cUnit* unit) override;
  std::string GetClassName() const override { return "cInRangeCondition"; }

  // Version 2 (1 to 2 read): centre and radius², then from version 2 the point and the fixed
  // flag. Loading starts from a new object's state, so version 1 loads not fixed.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cInRangeCondition; }
  void Clear() override;

  // The squared distance test alone, between the unit's position and the centre.
  bool InRange(cUnit* unit);
  // The centre that the test of a unit other than the centre unit measures from: the fixed
  // point, or the live centre unit's position, the radius then set from its sight as every such
  // test sets it. False for a dead centre, which no unit is in range of.
  bool RangeCentre(int32_t& x, int32_t& y);
  // Whether a position lies within the radius of a centre: d² in grid steps against radius².
  bool Reaches(int32_t x, int32_t y, int32_t cx, int32_t cy) const;

  UnitHandle centre;
  int32_t pointX = 0;
  int32_t pointY = 0;
  float radiusSquared = 0.0f;
  uint8_t fixedPoint = 0;
};

// The range test, then the rules of the influence: who may be reached by relation and class.
class cInRangeConditionEx : public cInRangeCondition {
public:
  bool Test(int32_t pass, cUnit* unit) override;
  std::string GetClassName() const override { return "cInRangeConditionEx"; }

  // Version 1: the range condition with its own version, the owner player, the influence as
  // its Id + 1 (0 none; an id the table does not have fails the load, -1).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cInRangeConditionEx; }
  void Clear() override;

  cVlivType* influence = nullptr;
  int32_t ownerPlayer = -1; // -1: the centre unit's owner
};

// Deploys its affector to the units its condition accepts: attached while persistent, else
// applied at once.
class cConditionalDeployer : public cAffectorDeployer {
public:
  bool Deploy(int32_t pass, cUnit* unit) override;
  bool Accepts(int32_t mask) const override { return (kinds & mask) != 0; }
  // A blast (a property change of the blast influence) acts once.
  bool IsFinished() const override;
  std::string GetClassName() const override { return "cConditionalDeployer"; }

  // Version 1: persistent, kinds, the affector and the condition as object pointers.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cConditionalDeployer; }
  void Clear() override;

  uint8_t persistent = 0;
  int32_t kinds = 0;
  cRefPtr<cUnitAffector> affector;
  cRefPtr<cUnitCondition> condition;
};

// Adds fixed deltas to a soldier's current values, each clamped to its floor.
class cChangeSoldiersStats : public cUnitAffector {
public:
  int32_t GetKind() const override { return 1; }
  void Apply(cUnit* unit) override;
  std::string GetClassName() const override { return "cChangeSoldiersStats"; }

  // Version 1, the deltas as an embedded "sProperties".
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cChangeSoldiersStats; }
  void Clear() override;

  sProperties deltas;

  cChangeSoldiersStats() { ZeroDeltas(); }

private:
  void ZeroDeltas();
};

// Changes a soldier's current values by an influence row, and hurts it when it carries damage.
class cChangeSoldiersProperty : public cUnitAffector {
public:
  int32_t GetKind() const override { return 1; }
  void Apply(cUnit* unit) override;
  std::string GetClassName() const override { return "cChangeSoldiersProperty"; }

  // Version 1: the influence as its Id + 1, the damage, the source handle.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cChangeSoldiersProperty; }
  void Clear() override;

  cVlivType* influence = nullptr;
  int32_t damage = 0;
  UnitHandle source;
};

// The influence id of a deployer that changes soldiers' properties, -1 for any other entry of a
// deployer list.
int32_t PropertyDeployerInfluence(const cRefCounted* entry);

// The builders. Each appends one persistent conditional deployer and answers it.
// A unit aura, reaching soldiers in the unit's deployer list.
cConditionalDeployer* AttachAuraDeployer(cVlivType& row, cUnit& unit);
// A shot's aura, fixed at the shot's cell of this moment.
cConditionalDeployer* AttachShotAuraDeployer(cVlivType& row, cShot& shot);
// A one-off area effect at a cell in the game's global list; wide reaches flying soldiers too.
cConditionalDeployer* DeployPropertyAtArea(cVlivType& row, int32_t x, int32_t y, int32_t r, int32_t damage,
                                           cUnit* source, bool wide);

// The recalculation's affector step: applies the kind-1 affectors of the unit's list in order,
// of the property changes only the first of each influence except the blast influence, which
// applies once per affector. False when an affector left the unit dead: the walk stopped there.
bool ApplyUnitAffectors(cUnit& unit);

// The unit's range deployers whose influence reached the side of player oldOwner now reach the
// side of player newOwner (a unit that changed its owner).
void RetargetRangeDeployers(cUnit& unit, int32_t oldOwner, int32_t newOwner);

// One prototype of every class of the family.
void RegisterAffectorPrototypes(SerialArchive& archive);

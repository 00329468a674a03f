// The trigger kinds with a condition of their own: unit deaths, players and tags that lose every
// unit or see a point, killed heroes, new soldiers, idle soldiers and money changes. Each kind's
// number is the kind argument of CreateTrigger; its class name is its tag in saved data.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/unithandle.h"
#include "SGO/units.h"
#include "natives/trigger.h"

#include <cstdint>
#include <span>
#include <typeinfo>

struct SavedGamePrototypeRow;

// Kind 1, per step: the watched unit is gone (or the handle was empty). Tested while disabled
// when its flags ask for it.
class UnitDestroyedTrigger : public Trigger {
public:
  bool TestPerFrame() override { return UnitGone(); }
  // The test: the handle does not resolve (it is emptied then). Inline below.
  bool UnitGone();
  bool GateWhileDisabled() const override { return true; }
  bool UsesFramePass() const override { return true; }
  std::string GetTypeName() override { return "UnitDestroyedTrigger"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitDestroyedTrigger; }
  void Clear() override;

  UnitHandle unit;
};

// Kind 4, per second: the console player owns no unit.
class ConsolePlayerFailed : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "ConsolePlayerFailed"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new ConsolePlayerFailed; }
};

// Kind 5, per second: no soldier (and/or building) of a player hostile to the console player.
class DestroyAllEnemyHouse : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "DestroyAllEnemyHouse"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new DestroyAllEnemyHouse; }
  void Clear() override;

  bool buildings = false;
  bool soldiers = false;
};

// Kind 6, per second: the player owns no unit of the watched sorts.
class DestroyPlayerEnemyUnit : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "DestroyPlayerEnemyUnit"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new DestroyPlayerEnemyUnit; }
  void Clear() override;

  int32_t player = 0;
  bool buildings = false;
  bool soldiers = false;
};

// Kinds 7 and 8, per second: a unit of the player (or with the tag) within 10 cells of the
// point; the slot of the unit that saw it is kept.
class PointSeenTrigger : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  void Clear() override;

  int32_t seerSlot = 0;
  int32_t x = 0;
  int32_t y = 0;

protected:
  // Whether the unit counts as a seer (the soldier list's units, then the building list's).
  virtual bool Counts(const cUnit& unit, bool soldierList) const = 0;
};

class UnitsPlayerSeePoint : public PointSeenTrigger {
public:
  std::string GetTypeName() override { return "UnitsPlayerSeePoint"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitsPlayerSeePoint; }
  void Clear() override;

  int32_t player = 0;

protected:
  bool Counts(const cUnit& unit, bool soldierList) const override;
};

class UnitTagSeePoint : public PointSeenTrigger {
public:
  std::string GetTypeName() override { return "UnitTagSeePoint"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitTagSeePoint; }
  void Clear() override;

  int32_t tag = 0;

protected:
  bool Counts(const cUnit& unit, bool soldierList) const override;
};

// Kind 9, per second: no soldier or building carries the tag.
class DestroyEachUnitOnTAG : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "DestroyEachUnitOnTAG"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new DestroyEachUnitOnTAG; }
  void Clear() override;

  int32_t tag = 0;
};

// Kind 10, per second: the hero is neither named by its player's HERO0..HERO11 nor on the map.
class KilledHero : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "KilledHero"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new KilledHero; }
  void Clear() override;

  int32_t hero = 0;
  int32_t heroSlot = 0;
  int32_t owner = 0;
};

// Kind 11: called from the new-soldier walk only; the passes leave it false.
class CreateNewSoldier : public Trigger {
public:
  bool UsesSecondPass() const override { return true; }
  void Fire() override {}
  std::string GetTypeName() override { return "CreateNewSoldier"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new CreateNewSoldier; }
  void Clear() override;
  // Calls the function for the new soldier's slot.
  virtual void FireFor(int32_t slot) const;

  int32_t player = 0;
};

// Kind 12, per second: every soldier with the tag is idle.
class IsSoldiersTagStop : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "IsSoldiersTagStop"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new IsSoldiersTagStop; }
  void Clear() override;

  int32_t tag = 0;
};

// Kind 13, per step: the player's money or resources changed since the last test.
class IsPlayerChangeMany : public Trigger {
public:
  bool TestPerFrame() override { return SumsChanged(); }
  // The test: the sums differ from those seen last (which it takes). Inline below, as SeeNow.
  bool SumsChanged();
  bool UsesFramePass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "IsPlayerChangeMany"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new IsPlayerChangeMany; }
  void Clear() override;
  // The player's money and resources as they are now.
  void SeeNow();

  int32_t moneySeen = 0;
  int32_t resourcesSeen = 0;
  int32_t player = 0;
};

// Kind 14: the death of a unit of the player or tag (the destroyed-unit walk), and per second
// no unit with the tag left.
class DestroyUnit : public Trigger {
public:
  bool TestPerSecond() override;
  bool UsesSecondPass() const override { return true; }
  void Fire() override;
  std::string GetTypeName() override { return "DestroyUnit"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new DestroyUnit; }
  void Clear() override;
  // Calls the function with the slot (or 0).
  virtual void FireFor(int32_t slot) const;
  // What the destroyed-unit walk does for this trigger.
  void OnDestroyed(const cUnit& unit) const;

  int32_t player = 0;
  int32_t tag = 0;
  bool each = false;
};

// The load-order places of these classes and the manager, for the game's prototype table.
std::span<const SavedGamePrototypeRow> TriggerPrototypeRows();

// The per-step tests of the two kinds that take part in the per-step pass, inline: the pass runs
// them in place of the virtual call, once for every such trigger on every step. An entry of the
// table notes which one its trigger takes; kFrameTestVirtual calls TestPerFrame.
enum TriggerFrameTest : uint8_t { kFrameTestVirtual = 0, kFrameTestUnitGone = 1, kFrameTestPlayerSums = 2 };

// The kinds are matched exactly, so that a class made from one of them keeps its own test.
inline TriggerFrameTest FrameTestOf(const Trigger& trigger) {
  if (typeid(trigger) == typeid(UnitDestroyedTrigger))
    return kFrameTestUnitGone;
  if (typeid(trigger) == typeid(IsPlayerChangeMany))
    return kFrameTestPlayerSums;
  return kFrameTestVirtual;
}

inline bool UnitDestroyedTrigger::UnitGone() {
  if (ResolvedUnit(unit) != nullptr)
    return false;
  unit.Reset();
  return true;
}

inline void IsPlayerChangeMany::SeeNow() {
  if (const cPlayer* seen = gGame.PlayerAt(player)) {
    moneySeen = seen->Penize;
    resourcesSeen = seen->Surovina;
  }
}

inline bool IsPlayerChangeMany::SumsChanged() {
  const int32_t money = moneySeen, resources = resourcesSeen;
  SeeNow();
  return money != moneySeen || resources != resourcesSeen;
}

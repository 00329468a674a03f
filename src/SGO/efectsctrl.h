// The flight state of everything that flies over the map (cPrimyLet) and the two controller
// bases: track controllers move a flight, action controllers act on a shot. The concrete
// controllers and the per-step update come with the shot code.
#pragma once

#include "SGO/unithandle.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"
#include "utils/shottrajectory.h"
#include "utils/utils.h"

#include <cstdint>

class cPrimyLet;
class cShot;

// The base of the track controllers: advances the fields of its flight once per step.
class cTrackControler : public cRefCounted, public cSerializable {
public:
  cTrackControler() = default;
  // Resets the flight fields of the object that the controller is made for (see the .cpp).
  explicit cTrackControler(cPrimyLet* flight);

  // One simulation step; the answer is not used by the flight update.
  virtual bool Update(int32_t steps) = 0;
  // Only the orbiting controller has a radius.
  virtual bool HasOrbitRadius() { return false; }

  std::string GetTypeName() override { return "cTrackControler"; }
  // One version byte 1.
  void Serialize(SerialArchive& archive) override;
  // The base is never made or destroyed through its prototype.
  cSerializable* CreateInstance() override { return nullptr; }
  void DestroyInstance(cSerializable*) override {}
  void Clear() override {}

  cPrimyLet* object = nullptr;
  int32_t randomSeed = 16383;
  int32_t initialSeed = 16383;
};

// The base of the controllers attached to a shot that act on the world (area damage and the
// like); object is the shot.
class cActionControler : public cRefCounted, public cSerializable {
public:
  // One step of the action; nothing in the base.
  virtual void Update() {}
  // Whether the action covers the cell; never in the base.
  virtual bool Covers(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return false;
  }

  std::string GetTypeName() override { return "cActionControler"; }
  // One version byte 1.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  void DestroyInstance(cSerializable* p) override;
  void Clear() override {}

  cShot* object = nullptr;
  int32_t randomSeed = 16383;
  int32_t initialSeed = 16383;
};

// Position and flight state of a shot or a flying unit. Positions are in cells, sub-cell
// offsets in 1/128 of a cell along the grid's diagonals.
class cPrimyLet : public cSerializable {
public:
  cPrimyLet() { trajectory.heightScale = 1.0f; }
  cPrimyLet(const cPrimyLet&) = delete;
  cPrimyLet& operator=(const cPrimyLet&) = delete;

  std::string GetTypeName() override { return "cPrimyLet"; }
  // The saved form comes with the shot code; until then a flight is not persistent.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cPrimyLet; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Releases the controller, forgets the shot, empties the hit unit and clears the ground hit.
  void Clear() override;

  float x = 0;
  float y = 0;
  float targetX = 0;
  float targetY = 0;
  int32_t holdData = 0;
  int32_t subX = 0;
  int32_t subY = 0;
  float fineSubX = 0;
  float fineSubY = 0;
  cLineStepper stepper;
  float heading = 0;
  float scaleX = 0;
  float scaleY = 0;
  float prevX = 0;
  float prevY = 0;
  int32_t prevSubY = 0;
  int32_t prevSubX = 0;
  float prevHeight = 0;
  float offsetX = 0;
  float offsetY = 0;
  float offsetStepX = 0;
  float offsetStepY = 0;
  float height = 0;
  float climb = 0;
  float stopHeight = 0;
  float arcStartHeight = 0;
  float climbStep = 0;
  int32_t trackKind = 0; // 0 normal, 1 ballistic, 2 fall-down, 3 orbiting, 4 random air
  float heightBias = 0;
  float heightBiasStep = 0;
  uint8_t groundHit = 0;
  UnitHandle hitUnit;
  uint8_t impact = 0;
  int32_t direction = 0;
  ShotTrajectory trajectory;
  float flightTime = 0;
  cShot* shot = nullptr;
  cRefPtr<cTrackControler> controller;
};

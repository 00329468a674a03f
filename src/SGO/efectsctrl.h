// The flight state of everything that flies over the map (cPrimyLet) with its per-step update
// and saved form, the two controller families (track controllers move a flight, action
// controllers act on a shot), the track controllers that need no line tracing, and the small
// grid operations they share.
#pragma once

#include "SGO/unithandle.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"
#include "utils/shottrajectory.h"
#include "utils/utils.h"

#include <cstdint>

class cPrimyLet;
class cShot;
class cUnit;
class SerialArchive;

// The source name under which the controllers record their check points.
inline constexpr const char* kEfectsCtrlSyncSource = "efectsctrl";

// The base of the track controllers: advances the fields of its flight once per step.
class cTrackControler : public cRefCounted, public cSerializable {
public:
  // A controller made by a prototype or one that takes its flight as it stands.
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

  // The controller's private generator: one draw, 0..32767.
  int32_t NextRandom();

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
// offsets in 1/128 of a cell along the grid's diagonals (x toward direction 6, y toward 0).
class cPrimyLet : public cSerializable {
public:
  cPrimyLet() = default;
  cPrimyLet(const cPrimyLet&) = delete;
  // Copies every field and shares the controller (whose object stays the one it had).
  cPrimyLet& operator=(const cPrimyLet&) = default;

  // One simulation step: the previous position, the controller's step, the drawing heading and
  // stretch of a shot, and the hit of an explosive shot that has landed on a unit.
  void Update(int32_t steps);
  // A new level flight that keeps the current sub-cell offsets (units use it).
  void SetNormalTrack(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t speed, int32_t offsetX0,
                      int32_t offsetY0, int32_t offsetX1, int32_t offsetY1);
  // A new orbit around the unit, lifted by the unit's sprite.
  void SetOrbitTrack(int32_t radius, cUnit* unit);
  // Takes over a new controller (created with its one reference), releasing the previous one.
  void Attach(cTrackControler* fresh);

  std::string GetTypeName() override { return "cPrimyLet"; }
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

// Holds a flight where it was put; nothing makes one but a saved game.
class cHoldPositionTrackControler : public cTrackControler {
public:
  cHoldPositionTrackControler() = default;
  cHoldPositionTrackControler(cPrimyLet* flight, float x, float y, int32_t subX, int32_t subY,
                              int32_t holdData, float height);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cHoldPositionTrackControler"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cHoldPositionTrackControler; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// Flies a line from cell to cell: in its first form from the start cell's centre with a hop
// that rises and comes down again, in its second from the current sub-cell offsets, level.
class cNormalTrackControler : public cTrackControler {
public:
  cNormalTrackControler() = default;
  cNormalTrackControler(cPrimyLet* flight, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t speed,
                        int32_t offsetX0, int32_t offsetY0, int32_t offsetX1, int32_t offsetY1);
  // The second form; the flag is not used.
  cNormalTrackControler(cPrimyLet* flight, bool flag, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t speed, int32_t offsetX0, int32_t offsetY0, int32_t offsetX1,
                        int32_t offsetY1);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cNormalTrackControler"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cNormalTrackControler; }
  void DestroyInstance(cSerializable* p) override { delete p; }

private:
  // What both forms share once the stepper's start is known: the step count, the offsets and
  // their steps, the direction flags.
  void SetUpFlight(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t speed, int32_t startX,
                   int32_t startY, int32_t offsetX0, int32_t offsetY0, int32_t offsetX1, int32_t offsetY1,
                   bool hop, int32_t otherDirection);
};

// Falls (or rises) straight down onto what stands on the cell, or to height 0.
class cFallDownTrackControler : public cTrackControler {
public:
  cFallDownTrackControler() = default;
  cFallDownTrackControler(cPrimyLet* flight, float x, float y, float startHeight, float targetHeight,
                          float speed, int32_t offsetX);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cFallDownTrackControler"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cFallDownTrackControler; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// The arc of a thrown shot (flightcontrollers.cpp): the ground track follows the line stepper
// from (x0, y0) to the target cell's centre, speed steps per flight step (at least 1), and the
// height the eased curve from h0 to h1, raised so that it clears the obstacles on the way (by at
// most the factor 1.5). The drawing offset offsetX0 fades to 0. The flight should belong to a
// shot, whose effect definition gives the arc's gravity. Each step tests the segment flown
// against the obstacles of the cells it leaves and enters and against flying units; false
// after a hit.
class cBalisticTrackControler : public cTrackControler {
public:
  cBalisticTrackControler() = default;
  cBalisticTrackControler(cPrimyLet* flight, float x0, float y0, float x1, float y1, int32_t speed, float h0,
                          float h1, int32_t offsetX0);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cBalisticTrackControler"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cBalisticTrackControler; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// Circles a unit on an ellipse twice as wide as high, following the unit as it moves.
class cOrbitingTrackControler : public cTrackControler {
public:
  cOrbitingTrackControler() = default;
  // The flight must belong to a shot: its origin, attach list and slot are set here.
  cOrbitingTrackControler(cPrimyLet* flight, int32_t radius, cUnit* unit, bool noHeightOffset);

  bool Update(int32_t steps) override;
  bool HasOrbitRadius() override { return radius > 0; }

  std::string GetTypeName() override { return "cOrbitingTrackControler"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cOrbitingTrackControler; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override;

  float angle = 0;        // radians
  float heightOffset = 0; // view units
  int32_t radius = 0;     // view units
  UnitHandle orbitedUnit;
};

// Wanders inside a circle of cells: keeps its course inside and turns back toward the centre
// once outside. Its movement vector lives in the flight stepper's two distance words.
class cRandomAirControl : public cTrackControler {
public:
  cRandomAirControl() = default;
  cRandomAirControl(cPrimyLet* flight, int32_t centreX, int32_t centreY, int32_t radius);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cRandomAirControl"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cRandomAirControl; }
  void DestroyInstance(cSerializable* p) override { delete p; }

  int32_t radius = 0;
  int32_t lastSteps = 0;
  int32_t centreX = 0;
  int32_t centreY = 0;
};

// A straight flight in three dimensions (flightcontrollers.cpp) from cell (x0, y0) at height h0
// to cell (x1, y1) at height h1, its drawing scale going from s0 to s1. Its direction lives in
// words of the flight's line stepper that it does not use otherwise, in 1/10000 of a sub-cell
// unit per step: x in the first distance word, y in the second, the height in the first
// increment word. It tests the segments it flies like the arc, the cells of a level flight
// against their obstacles, and, as its flags ask, stops at the target, on walking units below
// height 80 and over land; false after a hit.
class cDirectFly : public cTrackControler {
public:
  cDirectFly() = default;
  cDirectFly(cPrimyLet* flight, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float h0, float h1, float s0,
             float s1);

  bool Update(int32_t steps) override;

  std::string GetTypeName() override { return "cDirectFly"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cDirectFly; }
  void DestroyInstance(cSerializable* p) override { delete p; }

  float scaleStep = 0;
  uint8_t hitGroundUnits = 0;
  uint8_t stopOnLand = 0;
  uint8_t stopAtTarget = 1;
};

// Damages one unit every tenth step with a plain hit of kind 3 while the unit lives; the
// countdown starts falling again only after a hit. Nothing makes one but a saved game.
class cDamageUnit : public cActionControler {
public:
  void Update() override;
  bool Covers(int32_t, int32_t) override { return false; }

  std::string GetTypeName() override { return "cDamageUnit"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cDamageUnit; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { object = nullptr; }

  int32_t damage = 0;
  int32_t countdown = 0;
  UnitHandle target;
};

// Damages the units standing in a block of cells around its shot, 2 x extentX + 1 cells by
// 2 x extentY + 1 along the grid's diagonals: every tenth update (the first when the countdown
// starts at 0), each occupied cell with a chance of one in four from the controller's own
// generator, which every new or loaded controller starts at 16383.
class cDamageArea : public cActionControler {
public:
  void Update() override;
  // Whether the cell lies in the block around the shot's cell.
  bool Covers(int32_t x, int32_t y) override;

  std::string GetTypeName() override { return "cDamageArea"; }
  // The two version bytes, then extentX, extentY, damage and countdown.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cDamageArea; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { object = nullptr; }

  int32_t damage = 0;
  int32_t extentX = 0;
  int32_t extentY = 0;
  int32_t countdown = 0;
};

// Damages the unit standing on its shot's cell: waits for a unit to come, then hits it every
// second update while it stays.
class cDamageAtPosition : public cActionControler {
public:
  void Update() override;
  // Whether the shot stands on the cell.
  bool Covers(int32_t x, int32_t y) override;

  std::string GetTypeName() override { return "cDamageAtPosition"; }
  // The two version bytes, then damage and countdown.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cDamageAtPosition; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { object = nullptr; }

  int32_t damage = 0;
  int32_t countdown = 0;
};

// Whether a 32 x 32 footprint mask, its element (16, 16) standing for the centre cell, covers
// the cell: false beyond 15 cells either way.
bool FootprintMaskCovers(const uint8_t* mask, int32_t cellX, int32_t cellY, int32_t centreX, int32_t centreY);

// The crossing of the moving controllers from cell to cell: with the offsets sx, sy relative to
// the cell centre, at most one step per axis (clamped to the map) when an offset passes 64, the
// offset and, when given, the stepper's current and end points shifted back by 128. With check
// lines, each of the four tests is recorded as a check point of kEfectsCtrlSyncSource.
void CrossCellBoundaries(cPrimyLet& flight, int32_t& sx, int32_t& sy, cLineStepper* stepper,
                         const uint16_t (*checkLines)[4] = nullptr);

// The start position of the shot that a flight belongs to; nothing for a flight of no shot.
void SetShotOrigin(cPrimyLet* flight, float x, float y, float height);

// Registers the prototypes of the flight record, its trajectory and the controller classes.
void RegisterFlightPrototypes(SerialArchive& archive);

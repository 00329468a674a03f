// Construction and clearing of the shot records and the shot table.
#include "SGO/efects.h"

#include "utils/serialarchive.h"

cShot::cShot() = default;

cShot::~cShot() = default;

void cShot::ResetOwnFields() {
  slot = 0;
  definition = nullptr;
  bodyObject = nullptr;
  bodyWordA = bodyWordB = 0;
  bodyFacing = 0;
  next = prev = this;
  damage = 0;
  source.Reset();
  originX = originY = -999.0f;
  originHeight = 0;
  target.Reset();
  ownerIndex = 0;
  attachList = nullptr;
  cellBlock = nullptr;
  frame = 0;
  backwards = followTerrain = 0;
  tag = 0;
  stepCount = 0;
  alpha = 0;
  fogShade = 0;
  tintR = tintG = tintB = tintA = 0;
  drawMode = 0;
  layer = 0;
  visible = 1;
  alwaysVisible = 0;
  deployers.clear();
  seed = seedStart;
  thingDamage = 0;
}

void cShot::Clear() {
  // The timer belongs to the game's timer list, which stops it; the record only lets go.
  timer = nullptr;
  action = nullptr;
  ResetOwnFields();
  flight.Clear();
}

void cShot::Serialize(SerialArchive&) { throw -10; }

void cShots::Serialize(SerialArchive&) { throw -10; }

void cShots::Clear() {
  for (cShot& shot : shots)
    shot.Clear();
  count = 0;
}

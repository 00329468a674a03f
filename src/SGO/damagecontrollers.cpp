// The action controllers that deal damage from a shot: the area damage around the shot's cell,
// the damage to the unit standing on the shot's cell and the damage to one given unit. Each runs
// once per shot step on every computer and records its check points under "efectsctrl".
#include "Kelmarod/soldier.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/efectsctrl.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"

#include <cstdlib>

namespace {

// The slot number of the cell's occupant field (the magnitude of its signed 14-bit number), 0
// for none or a cell off the map.
int32_t OccupantSlot(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return 0;
  return std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant));
}

// The live unit of a slot; none for a slot that holds no unit (the probes and beyond).
cUnit* LiveUnitInSlot(int32_t slot) {
  if (slot <= 0 || slot >= cObjekty::kFirstProbeSlot)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  return unit.IsAlive() ? &unit : nullptr;
}

// The hit every damage controller deals: kind 3 from the shot's source while it lives.
cDamageInfo ControllerHit(cShot& shot, int32_t amount, DamageRule rule) {
  cDamageInfo hit;
  hit.damageKind = 3;
  hit.attacker = shot.source.Get();
  hit.shot = &shot;
  hit.amount = amount;
  hit.rule = rule;
  return hit;
}

} // namespace

// ---- area damage ------------------------------------------------------------------------------

void cDamageArea::Update() {
  if (object == nullptr)
    return;
  if (--countdown > 0)
    return;
  countdown = 10;
  const cMapa& map = gWorld.mapa;
  const auto cx = static_cast<int32_t>(object->flight.x), cy = static_cast<int32_t>(object->flight.y);
  // The corner: extentX steps toward direction 2 and extentY toward direction 4 (negative
  // counts the other way); the rows go toward 0, the cells of a row toward 6. Cells off the map
  // are skipped and the walk goes on from them.
  MapCoord corner;
  map.Step(corner, cx, cy, 2, extentX);
  map.Step(corner, corner.x, corner.y, 4, extentY);
  MapCoord rowStart = corner;
  const int32_t poison = object->definition != nullptr ? object->definition->poison : 0;
  for (int32_t j = -extentY; j <= extentY; ++j) {
    MapCoord cell = rowStart;
    for (int32_t i = -extentX; i <= extentX; ++i) {
      if (const int32_t slot = OccupantSlot(cell.x, cell.y); slot != 0) {
        const uint32_t next = static_cast<uint32_t>(randomSeed) * 214013u + 2531011u;
        randomSeed = static_cast<int32_t>(next);
        const int32_t chance = static_cast<int32_t>((next >> 16) & 0x7FFF) % 4;
        cUnit* unit = LiveUnitInSlot(slot);
        if (chance == 3 && unit != nullptr) {
          if (unit->soldier != nullptr && poison > unit->soldier->CurrentProps.bleeding)
            unit->soldier->AddDamageTaken(poison - unit->soldier->CurrentProps.bleeding);
          gSyncLog.RecordMark(kEfectsCtrlSyncSource, 1576);
          cDamageInfo hit = ControllerHit(*object, damage, DamageRule::ShotHit);
          unit->TakeDamage(&hit);
        }
      }
      map.Step(cell, cell.x, cell.y, 6, 1);
    }
    map.Step(rowStart, rowStart.x, rowStart.y, 0, 1);
  }
}

bool cDamageArea::Covers(int32_t x, int32_t y) {
  if (object == nullptr)
    return false;
  int32_t a = 0, b = 0;
  GridDelta(static_cast<int32_t>(object->flight.x), static_cast<int32_t>(object->flight.y), x, y, a, b);
  return std::abs(a) <= extentX && std::abs(b) <= extentY;
}

// ---- damage on the shot's cell ----------------------------------------------------------------

void cDamageAtPosition::Update() {
  if (object == nullptr)
    return;
  if (--countdown > 0)
    return;
  const int32_t slot =
      OccupantSlot(static_cast<int32_t>(object->flight.x), static_cast<int32_t>(object->flight.y));
  if (slot == 0)
    return;
  cUnit* unit = LiveUnitInSlot(slot);
  if (unit == nullptr) {
    countdown = 1;
    return;
  }
  gSyncLog.RecordMark(kEfectsCtrlSyncSource, 1612);
  cDamageInfo hit = ControllerHit(*object, damage, DamageRule::ShotHit);
  unit->TakeDamage(&hit);
  countdown = 2;
}

bool cDamageAtPosition::Covers(int32_t x, int32_t y) {
  return object != nullptr && object->flight.x == static_cast<float>(x) && object->flight.y == static_cast<float>(y);
}

// ---- damage on one unit -----------------------------------------------------------------------

void cDamageUnit::Update() {
  if (object == nullptr)
    return;
  if (--countdown > 0)
    return;
  cUnit* unit = target.Get();
  if (unit == nullptr)
    return;
  gSyncLog.RecordMark(kEfectsCtrlSyncSource, 1649);
  cDamageInfo hit = ControllerHit(*object, damage, DamageRule::Plain);
  unit->TakeDamage(&hit);
  countdown = 10;
}

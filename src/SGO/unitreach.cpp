// The reach and aim queries of the attack orders and commands and of the soldiers' work search:
// whether an attacker can strike a target in melee now, which cell of a target's footprint a
// ranged attacker aims at, and whether a unit is about to leave its cell. They change nothing;
// the aim at a larger target draws from the program's generator, so the orders and commands
// that ask it run only on the simulating computer.
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "platform/runtimerandom.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint8_t kStepCommand = 6;

bool ReachFlies(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr &&
         unit.soldier->PersonRow->Air_unit != 0;
}

// The footprint of the unit's animation record: w along direction 0, h along direction 6.
void FootprintExtents(const cUnit& unit, int32_t& w, int32_t& h) {
  const sObjectDefinition* shape = unit.CurrentAnimation();
  w = shape != nullptr ? shape->Size_RT : 1;
  h = shape != nullptr ? shape->Size_LT : 1;
}

int32_t LiveOccupant(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) ? std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)) : 0;
}

// n cells along the direction (n < 0: the opposite one), clamped to the map.
MapCoord Leg(const MapCoord& from, int32_t dir, int32_t n) {
  MapCoord out;
  gWorld.mapa.StepDirection(out, from.x, from.y, dir, n);
  return out;
}

// rand() x n / 32767 in integer arithmetic: 0 to n.
int32_t ReachDraw(int32_t n) {
  return static_cast<int32_t>(static_cast<int64_t>(RuntimeRand()) * n / kRuntimeRandMax);
}

// Who shoots from where with which range: a soldier through its person type's range, any other
// attacker through the squared distance from its source cell against its building's Dostrel.
struct RangeSource {
  explicit RangeSource(const cUnit& attacker) : unit(attacker) {
    row = attacker.soldier != nullptr ? attacker.soldier->PersonRow : nullptr;
    source = {attacker.cellX, attacker.cellY};
    if (attacker.building != nullptr) {
      source = {attacker.building->position[0], attacker.building->position[1]};
      if (attacker.building->buildingType != nullptr)
        range = attacker.building->buildingType->Dostrel;
    }
  }
  int32_t ClassOf(const MapCoord& c) const {
    if (row != nullptr)
      return row->IsInRange(unit.cellX, unit.cellY, c.x, c.y);
    return Within(c) ? 0 : 1;
  }
  bool Within(const MapCoord& c) const {
    return static_cast<int64_t>(SquaredGridDistance(source.x, source.y, c.x, c.y)) <
           static_cast<int64_t>(range) * range;
  }

  const cUnit& unit;
  const cPersonType* row = nullptr;
  MapCoord source;
  int32_t range = 0;
};

} // namespace

bool cUnit::IsInMeleeReach(const cUnit& target, uint8_t& direction) const {
  direction = kDirNone;
  const cMapa& map = gWorld.mapa;
  if (ReachFlies(*this)) {
    if (!ReachFlies(target))
      return false;
    const int32_t x0 = static_cast<int32_t>(flight.x), y0 = static_cast<int32_t>(flight.y);
    const int32_t x1 = static_cast<int32_t>(target.flight.x), y1 = static_cast<int32_t>(target.flight.y);
    direction = map.DirectionBetweenCells(x0, y0, x1, y1);
    return SquaredGridDistance(x0, y0, x1, y1) < 9;
  }
  if (ReachFlies(target))
    return false;
  int32_t w = 1, h = 1;
  FootprintExtents(*this, w, h);
  if (w <= 1 && h <= 1) {
    const int32_t slot = static_cast<int32_t>(target.slotIndex);
    for (uint8_t d = 0; d < 8; ++d) {
      const MapCoord next = Leg({cellX, cellY}, d, 1);
      if (LiveOccupant(next.x, next.y) == slot) {
        direction = d;
        return true;
      }
    }
    return false;
  }
  direction = map.DirectionBetweenCells(cellX, cellY, target.cellX, target.cellY);
  return SquaredGridDistance(cellX, cellY, target.cellX, target.cellY) < 9;
}

int32_t FindApproachCell(const cUnit& attacker, const cUnit& target, MapCoord& out) {
  const RangeSource range(attacker);
  const MapCoord anchor{target.cellX, target.cellY};
  int32_t w = 1, h = 1;
  FootprintExtents(target, w, h);
  const int32_t hw = w / 2, hh = h / 2;
  const int32_t mw = hw == 2 ? 0 : 2, mh = hh == 2 ? 0 : 2;

  if (w <= 1 && h <= 1) {
    out = anchor;
    return range.ClassOf(anchor);
  }
  if (w < 4 && h < 4) {
    const MapCoord centre = Leg(Leg(anchor, 0, hw), 6, hh);
    if (range.row != nullptr) {
      const int32_t k = range.ClassOf(centre);
      if (k != 0)
        return k;
    } else if (!range.Within(target.soldier != nullptr ? anchor : centre)) {
      return 1;
    }
    const int32_t first = ReachDraw(w - 2) + 1;
    const MapCoord along = Leg(anchor, 0, first);
    out = Leg(along, 6, ReachDraw(h - 2) + 1);
    return 0;
  }

  // A large target: five probe cells, each with its own aim rule (two legs from the probe).
  struct Probe {
    MapCoord cell;
    int32_t dir1, dir2;
  };
  const Probe probes[5] = {{Leg(Leg(anchor, 0, hw), 6, hh), 0, 6},
                           {anchor, 0, 6},
                           {Leg(anchor, 0, w), 6, 4},
                           {Leg(anchor, 6, h), 0, 2},
                           {Leg(Leg(anchor, 0, w), 6, h), 4, 2}};
  int32_t k = 1;
  for (int32_t i = 0; i < 5; ++i) {
    k = range.ClassOf(probes[i].cell);
    if (k != 0)
      continue;
    // The rand() draws are made leg by leg, only for the probe taken.
    int32_t n1 = 0;
    switch (i) {
    case 0:
      n1 = hw / 2 - ReachDraw(hw - mw);
      break;
    case 1:
      n1 = ReachDraw(w - mw) + mw / 2;
      break;
    case 2:
      n1 = ReachDraw(hh - mw) + mw / 2;
      break;
    default:
      n1 = ReachDraw(hw - mw) + mw / 2;
      break;
    }
    const MapCoord first = Leg(probes[i].cell, probes[i].dir1, n1);
    int32_t n2 = 0;
    switch (i) {
    case 0:
      n2 = hh / 2 - ReachDraw(hh - mh);
      break;
    case 1:
      n2 = ReachDraw(h - mh) + mh / 2;
      break;
    case 2:
      n2 = ReachDraw(hw - mh) + mh / 2;
      break;
    default:
      n2 = ReachDraw(hh - mh) + mh / 2;
      break;
    }
    out = Leg(first, probes[i].dir2, n2);
    return 0;
  }
  return k;
}

bool IsUnitNearCellOrStepping(int32_t slot, int32_t x, int32_t y) {
  slot = std::abs(slot);
  if (slot <= 0 || slot >= kUnitTableSlots)
    return false;
  const cUnit& unit = gWorld.objekty.units[slot];
  if (unit.building != nullptr)
    return false;
  const UnitControlInfo& queue = unit.commands;
  if (queue.active != 0 && queue.running.code == kStepCommand)
    return true;
  if (queue.active == 0 && queue.count > 0 && queue.capacity > 0 &&
      queue.ring[queue.head % queue.capacity].code == kStepCommand)
    return true;
  return SquaredGridDistance(unit.cellX, unit.cellY, x, y) > 16;
}

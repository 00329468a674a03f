// Hidden contact between two units: an attacker or blocker that the unit's player cannot see,
// but that has just touched the unit and still stands next to it.
#include "Kelmarod/house.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "ai/targetchoice.h"

namespace {

constexpr uint32_t kContactUpdates = 30;
constexpr int32_t kContactDistance = 4;

void PositionOf(const cUnit& unit, int32_t& x, int32_t& y) {
  if (unit.building != nullptr) {
    x = unit.building->position[0];
    y = unit.building->position[1];
  } else {
    x = unit.cellX;
    y = unit.cellY;
  }
}

bool Names(const TimedInfo& record, const cUnit& a, const cUnit& b) {
  const uint32_t now = gWorld.worldTickCount;
  if (record.unit.Get() != &a || record.time > now || now - record.time > kContactUpdates)
    return false;
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  PositionOf(a, ax, ay);
  PositionOf(b, bx, by);
  return SquaredGridDistance(ax, ay, bx, by) <= kContactDistance;
}

} // namespace

bool IsEngagedWith(const cUnit& a, const cUnit& b) {
  return Names(b.behaviour.unseenMelee, a, b) || Names(b.behaviour.unseenBlocker, a, b);
}

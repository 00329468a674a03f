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

bool Names(const TimedInfo& record, const cUnit& a, const cUnit& b) {
  const uint32_t now = gWorld.worldTickCount;
  if (record.unit.Get() != &a || record.time > now || now - record.time > kContactUpdates)
    return false;
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  a.GetCentre(ax, ay);
  b.GetCentre(bx, by);
  return SquaredGridDistance(ax, ay, bx, by) <= kContactDistance;
}

} // namespace

bool IsEngagedWith(const cUnit& a, const cUnit& b) {
  return Names(b.behaviour.unseenMelee, a, b) || Names(b.behaviour.unseenBlocker, a, b);
}

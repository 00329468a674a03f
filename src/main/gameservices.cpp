// The float split and the soldier look-up.
#include "main/gameservices.h"

#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <cmath>
#include <limits>

int32_t SplitFloat(float& value) {
  const float whole = std::trunc(value);
  if (std::isnan(value))
    return 0;
  value -= whole;
  // Beyond the integer range the whole saturates; such a float has no fraction left anyway.
  if (whole >= 2147483648.0f)
    return std::numeric_limits<int32_t>::max();
  if (whole < -2147483648.0f)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

cSoldier* FindSoldierById(int32_t identifier) {
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    cSoldier* soldier = unit->soldier;
    if (unit->flags != 0 && soldier != nullptr && soldier->tag == identifier)
      return soldier;
  }
  return nullptr;
}

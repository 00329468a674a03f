// What the interface's mouse and commands ask of a unit: its person type and what that type is.
#pragma once

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/units.h"

// The person type of a soldier; none for a building, a plain object or no unit.
inline const cPersonType* PersonTypeOf(const cUnit* unit) {
  return unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
}
// A soldier of a flying person type.
inline bool IsFlyer(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return type != nullptr && type->Air_unit != 0;
}

// What the cast files share: the check points of "kouzlo" with the stable values they record
// (units by slot, shots by slot, definitions by Id + 1, 0 for none), and small reads of units.
#pragma once

#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "utils/dbgsync.h"

#include <cstdint>

namespace kouzlo {

inline int32_t SlotOf(const cUnit& unit) { return static_cast<int32_t>(&unit - gWorld.objekty.units); }

inline uint32_t DefinitionValue(const sEffectDefinition* definition) {
  return definition != nullptr ? static_cast<uint32_t>(definition->Id) + 1u : 0u;
}
inline uint32_t ShotValue(const cShot* shot) { return shot != nullptr ? static_cast<uint32_t>(shot->slot) : 0u; }

inline bool RecordBool(uint16_t line, bool value) {
  return gSyncLog.RecordBool(kKouzloSyncSource, line, value ? 1 : 0) != 0;
}
inline void RecordValue(uint16_t line, uint32_t value) { gSyncLog.RecordValue(kKouzloSyncSource, line, value); }
inline int32_t RecordInt(uint16_t line, int32_t value) { return gSyncLog.RecordInt(kKouzloSyncSource, line, value); }
inline float RecordFloat(uint16_t line, float value) { return gSyncLog.RecordFloat(kKouzloSyncSource, line, value); }
inline void RecordMark(uint16_t line) { gSyncLog.RecordMark(kKouzloSyncSource, line); }

inline bool IsFlyingSoldier(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Air_unit != 0;
}

// The number of the caster's owner player: the soldier's, else that of the building's town; 0
// for none.
inline int32_t OwnerNumber(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : 0;
}

} // namespace kouzlo

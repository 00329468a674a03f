// The timers of timed spells. A cast that lasts leaves a game timer whose tag names the spell
// (low 16 bits, its Id) and the shot slot that shows the effect (high 16 bits, signed, 0 for
// none); when it fires, DeActivateSpell ends the spell on its unit, KillShot ends the spell's
// shot and KillUnit takes a summoned unit away (declared with the other callbacks in
// timercallbacks.h). A timer may come from a saved game, so both halves of the tag are checked:
// a slot outside 1..2047 ends no shot, a spell outside the spell table ends nothing.
#pragma once

#include <cstdint>

class cGameTimer;
class cSoldier;

// The two halves of a spell timer's tag.
inline int32_t SpellTimerSpell(int32_t tag) { return tag & 0xFFFF; }
inline int32_t SpellTimerShotSlot(int32_t tag) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(tag) >> 16));
}

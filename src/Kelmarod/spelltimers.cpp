// The bodies of the three spell timer callbacks.
#include "Kelmarod/spelltimers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"

namespace {

// The spell row the tag names; none outside the table.
cSpellType* TimerSpell(const cGameTimer& timer) {
  return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, SpellTimerSpell(timer.tag));
}

// Ends the shot of the tag's slot when the slot is in use and its shot shows the spell's target
// effect, or, when the shot effect is accepted as well, the spell's shot effect. A slot reused by
// a shot of another effect is left alone.
void EndSpellShot(const cGameTimer& timer, bool acceptShotEffect) {
  const int32_t s = SpellTimerShotSlot(timer.tag);
  if (s <= 0 || s >= cShots::kCapacity)
    return;
  const cShot& shot = gWorld.shots.shots[s];
  const cSpellType* spell = TimerSpell(timer);
  if (shot.slot == 0 || spell == nullptr || shot.definition == nullptr)
    return;
  if (shot.definition != spell->TargetEffect && !(acceptShotEffect && shot.definition == spell->ShotEffect))
    return;
  gWorld.shots.EndShot(s);
}

// The live unit of the timer with a soldier part; none when it died, its slot was reused or it is
// no person.
cUnit* TimerSoldierUnit(const cGameTimer& timer) {
  cUnit* unit = timer.Unit.Get();
  if (unit == nullptr || unit->flags == 0 || unit->soldier == nullptr)
    return nullptr;
  return unit;
}

} // namespace

void DeActivateSpell(cGameTimer* timer) {
  cUnit* unit = TimerSoldierUnit(*timer);
  if (unit == nullptr || TimerSpell(*timer) == nullptr)
    return;
  cSoldier& soldier = *unit->soldier;
  const int32_t spell = SpellTimerSpell(timer->tag);
  // The counters are sized by the spell table the soldier was made with.
  if (soldier.SpellActive != nullptr && spell < soldier.SpellCount && soldier.SpellActive[spell] != 0) {
    --soldier.SpellActive[spell];
    soldier.RecalculateProperties();
  }
  EndSpellShot(*timer, false);
}

void KillShot(cGameTimer* timer) { EndSpellShot(*timer, true); }

void KillUnit(cGameTimer* timer) {
  cUnit* unit = TimerSoldierUnit(*timer);
  if (unit == nullptr)
    return;
  gGame.Overlay.RemoveUnit(static_cast<int32_t>(unit->slotIndex));
  unit->Remove();
  unit->Delete();
  unit->Release();
  EndSpellShot(*timer, false);
}

// The spells that mark soldiers for a time or light an area: the mark on one soldier, the mark on
// every soldier around a cell, the toggle on the caster itself and the light. A mark counts in
// the soldier's active-spell counters, which the property rebuild turns into changes, and a game
// timer takes it away when the spell's duration has run.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/kouzlocast.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/upgrade.h"
#include "SGO/damageinfo.h"
#include "SGO/mapservices.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "utils/utils.h"

using namespace kouzlo;

namespace {

// The influence row whose aura the light spreads.
constexpr int32_t kLightAuraRow = 11;
// The spell whose effect is drawn higher above its soldier.
constexpr int32_t kRaisedEffectSpell = 10;

struct MarkLines {
  uint16_t attack, damage, effect, stationary;
};

} // namespace

// Marks one soldier with the casting spell: its counter, the timer that ends the mark, the
// spell's damage and its effect, standing on the soldier's cell or circling it until the end.
static void MarkSoldier(const cSpellType& row, cUnit* caster, cUnit& unit, const MarkLines& lines) {
  cSoldier* soldier = unit.soldier;
  if (soldier == nullptr)
    return;
  const int32_t id = row.Id;
  if (soldier->SpellActive != nullptr && id >= 0 && id < soldier->SpellCount)
    soldier->SpellActive[id] = WrapAdd(soldier->SpellActive[id], 1);
  cGameTimer* timer = gGame.Timers.CreateTimer(row.Doba, DeActivateSpell, 1);
  timer->Unit = &unit;
  timer->tag = id;
  soldier->RecalculateProperties();
  const int32_t x = unit.cellX, y = unit.cellY;
  if (RecordInt(lines.attack, row.Attack) != 0) {
    RecordMark(lines.damage);
    cDamageInfo hit;
    hit.damageKind = 3;
    hit.attacker = caster;
    hit.amount = row.Attack;
    unit.TakeDamage(&hit);
  }
  cSpellBehaviour::SetNextCastTime(caster);
  RecordValue(lines.effect, DefinitionValue(row.TargetEffect));
  if (row.TargetEffect == nullptr)
    return;
  if (RecordBool(lines.stationary, row.TargetEffect->Circ_unit == 0)) {
    const int32_t lift = id == kRaisedEffectSpell ? -80 : 0;
    gWorld.shots.AddShot(x, y, row.TargetEffect->Id, x, y, 0, lift, 0, lift, 1, -1, 1);
    return;
  }
  if (cShot* shot = gWorld.shots.AddShot(&unit, row.TargetEffect->Id, -1)) {
    timer->tag = static_cast<int32_t>(static_cast<uint32_t>(timer->tag) | static_cast<uint32_t>(shot->slot) << 16);
    shot->source = caster;
  }
}

void cSpellType13::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {756, 757, 760, 766, 769, false}))
    return;
  if (cUnit* unit = GetTargetUnit(caster, target, argument))
    MarkSoldier(*row, caster, *unit, {793, 795, 805, 807});
}

void cSpellType2::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {3011, 3012, 3015, 3021, 3024, false}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  const int32_t m = WrapMul(WrapMul(row->V_S_CIRCLE, row->V_S_CIRCLE), 4);
  // Only the soldiers there at the cast; the next one is taken before a mark can change the list.
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
    cUnit* next = unit->nextInList;
    if (row->SpellCanAffectUnit(p.x, p.y, caster, unit, m))
      MarkSoldier(*row, caster, *unit, {3060, 3062, 3072, 3074});
    unit = next;
  }
}

void cSpellType32::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2899, 2900, 0, 2906, 2909, false}))
    return;
  // On and off with each cast; no timer ends it.
  if (cSoldier* soldier = caster->soldier) {
    const int32_t id = row->Id;
    if (soldier->SpellActive != nullptr && id >= 0 && id < soldier->SpellCount)
      soldier->SpellActive[id] = soldier->SpellActive[id] == 0 ? 1 : 0;
    soldier->RecalculateProperties();
  }
  RecordValue(2926, DefinitionValue(row->ShotEffect));
}

void cSpellType31::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2806, 2807, 0, 2812, 0, false}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  const int32_t lift = CellLift(p.x, p.y);
  cShot* shot = row->TargetEffect != nullptr ? gWorld.shots.AddShot(p.x, p.y, row->TargetEffect->Id, p.x, p.y, -4,
                                                                    -2 - lift, 0, -lift, 0, -1, 1)
                                             : nullptr;
  RecordValue(2823, ShotValue(shot));
  if (shot == nullptr)
    return;
  // The light is the owner's own sight, made only on the owner's computer: nothing of the
  // simulation reads it. It keeps its radius and shrinks to nothing over the last 300 units of
  // the spell's duration, timed on the clock the light sources read.
  const cPlayer* owner = caster->GetOwner();
  if (owner != nullptr && owner == gGame.ConsolePlayer) {
    const uint32_t now = GameTimeMs();
    auto* position = new cStaticParametrSource;
    position->count = 2;
    position->values[0] = static_cast<float>(p.x);
    position->values[1] = static_cast<float>(p.y);
    auto* radius = new cTwoFrameParametrSource;
    radius->count = 1;
    radius->startValues[0] = static_cast<float>(row->V_S_CIRCLE);
    radius->endValues[0] = 0.0f;
    radius->startTime = now + static_cast<uint32_t>(WrapSub(row->Doba, 300)) * kMsClockPerGameSecond;
    radius->endTime = now + static_cast<uint32_t>(row->Doba) * kMsClockPerGameSecond;
    cRefPtr<cCircularReflector> light = AdoptRef(new cCircularReflector);
    light->sources[0] = AdoptRef<cParametrSource>(position);
    light->sources[1] = AdoptRef<cParametrSource>(radius);
    AddRefAndStart(*light);
    gWorld.lightSources.push_back(cRefPtr<cRefCounted>(light.Get()));
  }
  shot->drawMode = 3;
  shot->tintA = static_cast<float>(row->Doba / 60);
  shot->tag = static_cast<int32_t>(static_cast<uint32_t>(OwnerNumber(*caster)) << 16);
  shot->source = caster;
  // The aura of the light's influence reaches as far as the light; the row keeps that reach.
  if (cVlivType* influence = VlivRowById(kLightAuraRow)) {
    influence->Dosah = row->V_S_CIRCLE;
    AttachShotAuraDeployer(*influence, *shot);
  }
}

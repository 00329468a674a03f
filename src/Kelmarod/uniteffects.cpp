// The unit effects of each new game minute: bleeding wounds cost hit points, hit points and mana
// regenerate or drain at every soldier's own pace, a soldier whose mana drains away loses its
// invisibility or dies, and self-building buildings repair themselves. Every computer of a
// network game runs the pass in the same step, and every decision is a check point.
#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/damageinfo.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <cstdint>

namespace {

// The hit-point period's slot of a soldier's property blocks.
constexpr int kHitPointPeriod = 24;
// Damage kinds of the effects: plain loss and bleeding.
constexpr int32_t kPlainDamage = 0;
constexpr int32_t kBleedingDamage = 5;
// The mana period a soldier with mana and no period of its own gets.
constexpr int32_t kDefaultManaPeriod = 1200;
// The hero whose mana never comes back by itself.
constexpr int32_t kNoRegenerationHero = 13;
constexpr int32_t kInvisibilitySpell = 32;
// The command that makes a unit die.
constexpr uint8_t kDieCommand = 11;
// Game seconds between two building repairs.
constexpr int32_t kRepairInterval = 480;

// Inline, so that a check point costs its test of whether anything records.
[[gnu::always_inline]] inline bool EffectCheck(uint16_t line, bool value) {
  return gSyncLog.RecordBool(kGameSyncSource, line, value ? 1 : 0) != 0;
}
[[gnu::always_inline]] inline int32_t Trace(uint16_t line, int32_t value) {
  return gSyncLog.RecordInt(kGameSyncSource, line, value);
}

int32_t Magnitude(int32_t value) { return value < 0 ? WrapNeg(value) : value; }

void SoldierEffects(cUnit& unit, int32_t clock, int32_t phase) {
  cSoldier& soldier = *unit.soldier;
  sProperties& current = soldier.CurrentProps;
  sProperties& base = soldier.BaseProps;
  Trace(4484, soldier.NextManaTime);
  Trace(4485, soldier.NextLifeTime);
  Trace(4486, clock);
  Trace(4487, phase);

  if (EffectCheck(4488, current.bleeding > 0 && phase == 0)) {
    gSyncLog.RecordMark(kGameSyncSource, 4490);
    cDamageInfo bleed;
    bleed.damageKind = kBleedingDamage;
    bleed.amount = 1;
    unit.TakeDamage(&bleed);
    current.bleeding = WrapSub(current.bleeding, 1);
  }

  const int32_t hitPointPeriod = current.properties[kHitPointPeriod];
  if (EffectCheck(4502, soldier.NextLifeTime < clock && hitPointPeriod != 0 && current.bleeding == 0)) {
    if (EffectCheck(4504, current.hitPointGain < 0)) {
      gSyncLog.RecordMark(kGameSyncSource, 4506);
      cDamageInfo loss;
      loss.damageKind = kPlainDamage;
      loss.amount = WrapNeg(current.hitPointGain);
      unit.TakeDamage(&loss);
    } else {
      int32_t& lives = current.properties[sProperties::kHitPoints];
      lives = WrapAdd(lives, current.hitPointGain);
      if (EffectCheck(4516, lives > base.properties[sProperties::kHitPoints]))
        lives = base.properties[sProperties::kHitPoints];
    }
    soldier.NextLifeTime = WrapAdd(clock, Magnitude(hitPointPeriod));
  }

  Trace(4522, soldier.NextManaTime);
  Trace(4523, clock);
  Trace(4524, current.properties[sProperties::kManaPeriod]);
  if (EffectCheck(4526, current.properties[sProperties::kManaPeriod] == 0 && base.properties[sProperties::kMana] != 0)) {
    current.properties[sProperties::kManaPeriod] = kDefaultManaPeriod;
    base.properties[sProperties::kManaPeriod] = kDefaultManaPeriod;
  }

  const int32_t manaPeriod = current.properties[sProperties::kManaPeriod];
  // The hero row is read only when the mana is due: it lies in another line of the record.
  const auto heldBack = [&] {
    return soldier.HeroRow != nullptr && soldier.HeroRow->Id == kNoRegenerationHero && manaPeriod > 0;
  };
  if (!EffectCheck(4534, soldier.NextManaTime < clock && manaPeriod != 0 && !heldBack()))
    return;
  Trace(4538, manaPeriod);
  Trace(4539, current.properties[sProperties::kMana]);
  Trace(4540, base.properties[sProperties::kMana]);
  const int32_t step = EffectCheck(4541, manaPeriod < 0) ? -1 : 1;
  int32_t& mana = current.properties[sProperties::kMana];
  if (EffectCheck(4542, static_cast<int64_t>(mana) + step <= base.properties[sProperties::kMana])) {
    mana = WrapAdd(mana, step);
    if (EffectCheck(4546, mana == 0 && step == -1 && soldier.SpellActiveCount(kInvisibilitySpell) != 0)) {
      soldier.SpellActive[kInvisibilitySpell] = 0;
      soldier.RecalculateProperties();
    } else if (EffectCheck(4551, mana == 0 && step == -1)) {
      unit.forcedCommand.Set(kDieCommand, 0, 0, 0);
    }
  }
  soldier.NextManaTime = WrapAdd(clock, Magnitude(manaPeriod));
}

// Whether SoldierEffects would change nothing: neither next time has come, the mana period is
// set, and no wound bleeds in this phase. The fields tested lie in the soldier's first aligned
// line beside each other (bleeding only in phase 0), so a soldier with nothing due costs that
// line and its unit's; the answer needs no other field. While check points are recorded every
// soldier is visited, as each visit records its values.
bool NothingDue(const cSoldier& soldier, int32_t clock, int32_t phase) {
  return soldier.NextLifeTime >= clock && soldier.NextManaTime >= clock &&
         soldier.CurrentProps.properties[sProperties::kManaPeriod] != 0 && (phase != 0 || soldier.CurrentProps.bleeding <= 0);
}

} // namespace

void UpdateUnitEffects() {
  cGame& game = gGame;
  game.UnitEffectsPhase = WrapAdd(game.UnitEffectsPhase, 1) % 4;
  const int32_t clock = game.Timers.GameSecondClock;
  // Whether check points are recorded changes only through what the visits call.
  bool recording = SyncPointLog::Recording();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
    // A hit may take the unit out of the list.
    cUnit* next = unit->nextInList;
    const cSoldier* part = unit->soldier;
    if (!recording && part != nullptr && NothingDue(*part, clock, game.UnitEffectsPhase)) {
      unit = next;
      continue;
    }
    // The visit reads further lines of the soldier record: asked for together, they arrive
    // together rather than one after the other.
    if (part != nullptr) {
      __builtin_prefetch(&part->CurrentProps.hitPointGain);
      __builtin_prefetch(&part->HeroRow);
      __builtin_prefetch(&part->BaseProps.properties[sProperties::kMana]);
    }
    if (EffectCheck(4482, unit->IsAlive() && part != nullptr && part->CurrentProps.properties[sProperties::kHitPoints] > 0)) {
      SoldierEffects(*unit, clock, game.UnitEffectsPhase);
      recording = SyncPointLog::Recording();
    }
    unit = next;
  }

  if (!EffectCheck(4565, game.NextBuildingRepairTime < clock))
    return;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    cHouse* house = unit->building;
    const bool repairs = unit->IsAlive() && house != nullptr && house->buildingType != nullptr &&
                         house->buildingType->Auto_Build != 0;
    if (EffectCheck(4571, repairs))
      house->DamageBuilding(-1, false, nullptr);
  }
  game.NextBuildingRepairTime = WrapAdd(clock, kRepairInterval);
}

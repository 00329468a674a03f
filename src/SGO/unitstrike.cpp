// The attack micro-operations: the blow, the shot, the cast and the blow at a map thing of
// soldiers, played over their attack or cast animation and delivered at its frame, and the
// building's shot and cast, delivered at once. They run on every computer: they read only
// simulation state, draw only from the victim's own generator, do their float steps under the
// truncating guard and record each decision as a check point before they act.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/flighttrace.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/unitmoves.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace unitsteps;

// Slots of a soldier's property blocks: the speed and the reload time.
constexpr int32_t kSpeed = 3;
constexpr int32_t kReload = 23;

// Option bits of argument B's low half. The high half is read apart, as the spell row of a cast or
// the mode of a shot, so a new bit must stay below 0x10000.
constexpr uint32_t kLeadTarget = 0x20;
constexpr uint32_t kStrikeWorkOnTarget = 0x200;
constexpr uint32_t kDamageThing = 0x400;
// No option bit but a value of the whole high half of argument B: the shot gets the target unit to
// home on.
constexpr uint32_t kHoming = 0xFF;
constexpr uint8_t kWalkMicroOp = 5;
constexpr uint8_t kWorkerOrder = 22;
constexpr int32_t kHarvestObjectJob = 1;
constexpr float kSpeedDivisor = 25.0f;
constexpr float kArcFactor = 0.0125f;
constexpr int32_t kStrikeThingType = 176;
constexpr int32_t kDirectionalTowerType = 154;
constexpr int32_t kTowerShotEffect = 82;
constexpr int32_t kDefaultBuildingShot = 5;
constexpr int32_t kShotSound = 4;
constexpr int32_t kBlowSound = 3;
constexpr int32_t kWorkSound = 11;
constexpr int32_t kHarvestSound = 9;

// Callers branch on what the log hands back, not on the value passed in. The check point is
// recorded for false as well as true, so a test put in front of the call with && would drop a
// record and change the sequence.
bool StrikeRecord(uint16_t line, bool value) { return gSyncLog.RecordBool(kSyncSource, line, value ? 1 : 0) != 0; }
int32_t RecordInt(uint16_t line, int32_t value) { return gSyncLog.RecordInt(kSyncSource, line, value); }

int32_t StrikeSlot(const cUnit& unit) { return static_cast<int32_t>(unit.slotIndex); }

// The unit that argument A names: high half 0 and low half a slot of the table. A slot past the
// table (scripts, saved records and peers may carry one) names nobody.
cUnit* TargetUnit(uint32_t a, bool& namesUnit) {
  // Three outcomes: 0x00000025 gives unit 37 and namesUnit true; a zero low half or a set high
  // half gives null and false, which the fire handlers take as a packed cell; a slot past the
  // table gives null with namesUnit true, which lets them reject the record.
  namesUnit = (a >> 16) == 0 && (a & 0xFFFF) != 0;
  if (!namesUnit || (a & 0xFFFF) >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[a & 0xFFFF];
}

cSpellType* StrikeSpellRow(uint32_t b) {
  return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, static_cast<int32_t>(b >> 16));
}

int32_t StrikeOwnerIndex(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : 0;
}

bool FlyingSoldier(const cUnit& unit) {
  const cPersonType* row = PersonRow(unit);
  return row != nullptr && row->Air_unit != 0;
}

int32_t StrikeCurrent(const cUnit& unit, int32_t property) {
  return unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[property] : 0;
}

// The reload of the person row.
uint32_t RowReload(const cUnit& unit) {
  // The clamp comes before the cast: a reload of -1 would otherwise turn into a countdown of
  // 4294967295.
  const cPersonType* row = PersonRow(unit);
  return row != nullptr ? static_cast<uint32_t>(std::max(row->base.properties[kReload], 0)) : 0;
}

void PlayAtCell(int32_t sound, int32_t choice, int32_t x, int32_t y) {
  if (gGame.SoundOn)
    PlaySoundAt(gWorld.soundTable.PickSoundFile(sound, choice), x, y, false, 0.0f, true);
}

// The height at which a shot meets its target.
float TargetHeight(const cUnit& target) {
  // Buildings and units without a row are met at 30. A walker is met at half the height of its
  // walking picture, 50 giving 25. Row id 2 is tested before Air_unit, so it adds that half to its
  // flight height, while other flyers add a flat 35.
  const cPersonType* row = PersonRow(target);
  if (target.building != nullptr || row == nullptr)
    return 30.0f;
  const sObjectDefinition* walking = row->AnimGroups[kAnimWalk].defs[0];
  const float half = walking != nullptr ? static_cast<float>(walking->Height) * 0.5f : 30.0f;
  if (row->Id == 2)
    return half + target.flight.height;
  if (row->Air_unit == 0)
    return half;
  return target.flight.height + 35.0f;
}

// The running controller's definition for the unit's facing: the frame record whose shot
// effect, fire frame and muzzle offsets a shot uses.
const sObjectDefinition* FrameRecord(const cUnit& unit) {
  // In a frame group the frame's flag is added to the facing and wrapped at eight: flag 3 with
  // direction 6 picks entry 1. Without a group the frame's single definition serves, and after
  // that the unit's current animation, so the result may still be null.
  const cAnimSequence* controller = Running(unit);
  const AnimFrame* state = controller != nullptr ? controller->GetFrame(unit.animationTime) : nullptr;
  if (state != nullptr && state->group != nullptr)
    return state->group->defs[(static_cast<uint32_t>(state->flag) + unit.direction) & 7];
  if (state != nullptr && state->definition != nullptr)
    return state->definition;
  return unit.CurrentAnimation();
}

sEffectDefinition* StrikeEffect(int32_t id) {
  return id >= 0 && id < cEfects::kCapacity ? &gWorld.efects.definitions[id] : nullptr;
}

// What every shot of a unit or building carries: its damage, its owner and the owner's player,
// and the unit it homes on.
void Arm(cShot& shot, cUnit& shooter, int32_t damage, cUnit* homing) {
  shot.damage = damage;
  shot.source = &shooter;
  shot.ownerIndex = StrikeOwnerIndex(shooter);
  if (homing != nullptr)
    shot.target = homing;
}

// The lead on a walking target: one cell along its way beyond near, one more beyond far.
MapCoord Lead(const cUnit& target, MapCoord aim, int32_t fromX, int32_t fromY, int32_t near, uint16_t line) {
  // The distance is taken once, before the aim moves, so the second step doesn't depend on the
  // first. With near 4, a value of 50 moves the aim one cell and 121 moves it two; with near 20, a
  // value of 9 leaves it alone.
  const int32_t d = RecordInt(line, SquaredGridDistance(fromX, fromY, aim.x, aim.y));
  const cMapa& map = gWorld.mapa;
  if (d > near)
    map.StepDirection(aim, aim.x, aim.y, target.direction & 7, 1);
  if (d > 100)
    map.StepDirection(aim, aim.x, aim.y, target.direction & 7, 1);
  return aim;
}

// The shots of one due frame of a soldier's attack animation (the person-id table of the fire).
void FireFrame(cUnit& unit, const sObjectDefinition& frame, const MapCoord& aim, cUnit* target,
               bool targetAlive, float h, cUnit* homing) {
  const cPersonType& row = *PersonRow(unit);
  const int32_t id = row.Id;
  const int32_t la = CellLevel(aim.x, aim.y), ls = CellLevel(unit.cellX, unit.cellY);
  const int32_t mx1 = frame.Anim_X, my1 = frame.Anim_Y, mx2 = frame.Anim_X2, my2 = frame.Anim_Y2;
  int32_t mX = unit.cellX, mY = unit.cellY, sx = 0, sy = 0;
  int32_t m2X = unit.cellX, m2Y = unit.cellY, sx2 = 0, sy2 = 0;
  gWorld.NearestScreenCell(StrikeSlot(unit), static_cast<float>(-mx1), static_cast<float>(-my1), mX, mY, sx, sy);
  gWorld.NearestScreenCell(StrikeSlot(unit), static_cast<float>(-mx2), static_cast<float>(-my2), m2X, m2Y, sx2,
                           sy2);
  RecordInt(4431, mX);
  RecordInt(4432, mY);
  const int32_t damage = StrikeCurrent(unit, sProperties::kAttack);
  const bool airTarget = target != nullptr && targetAlive && FlyingSoldier(*target);
  const float hAir = airTarget ? h : 0.0f;
  const float h0 = static_cast<float>(ls * 4) + unit.flight.height - static_cast<float>(sy);
  sEffectDefinition* effect = StrikeEffect(frame.Id_Efect);
  if (effect == nullptr)
    return;

  const auto straight = [&](int32_t definition, int32_t fromX, int32_t fromY, int32_t ox,
                            int32_t oy) -> cShot* {
    cShot* shot = gWorld.shots.AddShot(fromX, fromY, definition, aim.x, aim.y, ox, oy, 0, 0, 1, -1, 1);
    if (shot != nullptr)
      Arm(*shot, unit, damage, homing);
    return shot;
  };
  // The branches are tested in this order and a check point is recorded for each until one
  // matches, so reordering or merging them changes the recorded sequence. Row id 12 differs from
  // 14 and 6 only in its last two flight values.
  if (StrikeRecord(4433, id == 12 || id == 14 || id == 6)) {
    cShot* shot = straight(effect->Id, mX, mY, 0, 0);
    if (shot == nullptr)
      return;
    const bool slow = id == 12;
    shot->flight.Attach(new cDirectFly(&shot->flight, mX, mY, aim.x, aim.y, h0,
                                       static_cast<float>(la * 4) + hAir, slow ? 0.1f : 1.0f,
                                       slow ? 2.0f : 1.0f));
    return;
  }
  if (StrikeRecord(4434, id == 37)) {
    cShot* shot = straight(effect->Id, mX, mY, 0, 0);
    if (shot == nullptr)
      return;
    if (airTarget)
      shot->flight.Attach(new cDirectFly(&shot->flight, mX, mY, aim.x, aim.y, h0,
                                         static_cast<float>(la * 4) + hAir, 1.0f, 1.0f));
    else
      shot->flight.Attach(new cBalisticTrackControler(
          &shot->flight, static_cast<float>(mX), static_cast<float>(mY), static_cast<float>(aim.x),
          static_cast<float>(aim.y), effect->Rychlost, h0, static_cast<float>(la * 4), 0));
    return;
  }
  if (StrikeRecord(4435, id == 2)) {
    // A dropped shot: it starts at the shooter's own flight position rather than the muzzle cell,
    // and nothing but the ground level is taken from the aim. Flight height 60 with my1 -10 starts
    // it at 70.
    const float start = unit.flight.height - static_cast<float>(my1);
    const float end = static_cast<float>(la * 4);
    cShot* shot = gWorld.shots.AddShot(unit.flight.x, unit.flight.y, effect->Id, start, end, mx1, 1);
    if (shot == nullptr)
      return;
    Arm(*shot, unit, damage, homing);
    shot->flight.Attach(new cFallDownTrackControler(&shot->flight, unit.flight.x, unit.flight.y, start, end,
                                                    static_cast<float>(effect->Rychlost), mx1));
    shot->flight.heading = 90.0f;
    shot->flight.offsetStepX = 0.3f;
    return;
  }
  if (StrikeRecord(4436, id == 31)) {
    // Two barrels fire in one go, each with its own effect, muzzle cell and offsets. A missing
    // effect or a refused shot skips that barrel and leaves the other to fire, hence continue
    // instead of return.
    const struct {
      sEffectDefinition* effect;
      int32_t x, y, ox, oy;
    } barrels[2] = {{effect, mX, mY, sx, sy}, {StrikeEffect(frame.Id_Efect2), m2X, m2Y, sx2, sy2}};
    for (const auto& barrel : barrels) {
      if (barrel.effect == nullptr)
        continue;
      cShot* shot = straight(barrel.effect->Id, barrel.x, barrel.y, barrel.ox, barrel.oy);
      if (shot == nullptr)
        continue;
      auto* fly = new cDirectFly(&shot->flight, barrel.x, barrel.y, aim.x, aim.y,
                                 40.0f - static_cast<float>(barrel.oy), 40.0f, 1.0f, 1.0f);
      fly->hitGroundUnits = 1;
      fly->stopOnLand = 1;
      fly->stopAtTarget = 0;
      shot->flight.Attach(fly);
      shot->flight.offsetStepX = 0.0f;
      shot->flight.offsetX = static_cast<float>(barrel.ox);
    }
    return;
  }
  // Any other shooter throws on an arc, a ship from its muzzle cell; the arc factor is the
  // row's for this one start.
  const bool sea = row.Sea_unit != 0;
  const float fromX = static_cast<float>(sea ? mX : unit.cellX),
              fromY = static_cast<float>(sea ? mY : unit.cellY);
  const float start = static_cast<float>(ls * 4) - static_cast<float>(sea ? sy : my1) + 0.01f;
  const float end = static_cast<float>(la * 4) + h;
  const int32_t offset = sea ? sx : mx1;
  // The arc is written into the shared effect definition; a balistika of 8 gives 0.1. No return
  // may come between here and the reset below, or this row's arc would stay for later users of the
  // effect.
  effect->arcAcceleration = static_cast<float>(row.balistika) * kArcFactor;
  cShot* shot = gWorld.shots.AddShot(fromX, fromY, effect->Id, static_cast<float>(aim.x),
                                     static_cast<float>(aim.y), start, end, offset, 1);
  if (shot != nullptr) {
    Arm(*shot, unit, damage, homing);
    shot->flight.Attach(new cBalisticTrackControler(&shot->flight, fromX, fromY, static_cast<float>(aim.x),
                                                    static_cast<float>(aim.y), effect->Rychlost, start, end,
                                                    offset));
  }
  // Reset also when no shot was made. The value written is the constant, not the one found above;
  // a building's fire reads this same field for its trace.
  effect->arcAcceleration = kArcFactor;
}

// The check point lines of the opening of an animated micro-operation.
struct OpeningLines {
  uint16_t slot, valid, firstTick, length, hold;
};

// The opening shared by the animated micro-operations (codes 6 to 9 of soldiers): the slot
// recorded, a record without what it needs ended without effect, the animation started on the
// first tick (onStart runs then too), and a soldier held by spell 14 waiting. True when the
// handler goes on.
template <typename F>
bool OpenAnimated(cUnit& unit, UnitMicroOp& record, bool valid, int32_t controller, const OpeningLines& lines,
                  F onStart) {
  gSyncLog.RecordValue(kSyncSource, lines.slot, unit.slotIndex);
  if (!StrikeRecord(lines.valid, valid)) {
    unit.EndMicroOp();
    return false;
  }
  // A zero w[0] marks the first call, so a record must begin with it cleared. Setting it to 1
  // keeps the animation from starting over on each tick.
  if (StrikeRecord(lines.firstTick, record.state.w[0] == 0)) {
    StartController(unit, Controller(unit, controller), lines.length);
    onStart();
    record.state.w[0] = 1;
  }
  // The hold is tested after the start, so a held soldier has its animation selected but its time
  // stands still, and the blow or shot comes later by as long as the hold lasts.
  return !StrikeRecord(lines.hold, UnderSpellHold(unit));
}
bool OpenAnimated(cUnit& unit, UnitMicroOp& record, bool valid, int32_t controller,
                  const OpeningLines& lines) {
  return OpenAnimated(unit, record, valid, controller, lines, [] {});
}

// The blows advance at the soldier's attack speed / 25 and end with their animation.
void AdvanceBlow(cUnit& unit, uint16_t endLine, uint16_t beforeLine, uint16_t afterLine) {
  const float step = static_cast<float>(StrikeCurrent(unit, kSpeed)) / kSpeedDivisor;
  if (StrikeRecord(endLine, AdvanceController(unit, step, beforeLine, afterLine)))
    unit.EndMicroOp();
}

} // namespace

int32_t MeleeDamage(cUnit& attacker, cUnit& victim) {
  const int32_t* a = attacker.soldier != nullptr ? attacker.soldier->CurrentProps.properties : nullptr;
  int32_t attack = a != nullptr ? a[sProperties::kAttack] : 0;
  const cPersonType* victimRow = PersonRow(victim);
  if (a != nullptr && victimRow != nullptr) {
    if (victimRow->Typ_human != 0)
      attack += a[sProperties::kBonusHuman];
    if (victimRow->Typ_anima != 0)
      attack += a[sProperties::kBonusAnimal];
    if (victimRow->Typ_machi != 0)
      attack += a[sProperties::kBonusMachine];
    if (victimRow->Typ_undea != 0)
      attack += a[sProperties::kBonusUndead];
  }
  // The victim parries only a blow from the side it faces, by the attacker standing right there.
  bool defends = false;
  if (attacker.soldier != nullptr && victim.soldier != nullptr) {
    const cMapa& map = gWorld.mapa;
    const uint8_t d = map.DirectionBetweenCells(victim.cellX, victim.cellY, attacker.cellX, attacker.cellY);
    if (d == victim.direction) {
      MapCoord next;
      map.StepDirection(next, victim.cellX, victim.cellY, d, 1);
      defends = map.IsInsideMap(next.x, next.y) &&
                std::abs(static_cast<int32_t>(map.Cell(next.x, next.y).contents.occupant)) == StrikeSlot(attacker);
    }
  }
  defends = StrikeRecord(4401, defends);
  // Each draw of 0 to 5 counts as 1 to 6, and a 5 draws again: 5, 5, 2 adds up to 6 + 6 + 3 = 15.
  // The number of draws varies, so the victim's generator moves on by a different amount from blow
  // to blow.
  const auto explodingSix = [&victim] {
    int32_t roll = 0, draw = 0;
    do {
      draw = victim.NextRandom(6);
      roll += draw + 1;
    } while (draw == 5);
    return roll;
  };
  const int32_t roll = RecordInt(4402, explodingSix());
  // The parry dice are drawn only when the victim defends, and after the attack's roll. Swapping
  // the two or drawing in vain would shift the later numbers of this generator.
  const int32_t parry = RecordInt(4403, defends ? explodingSix() : 0);
  const int32_t defence = StrikeCurrent(victim, sProperties::kDefence);
  // Attack 10 with a bonus of 3, roll 4, parry 2 and defence 6 gives 4 - 2 - 6 + 13 = 9.
  const int32_t damage = std::max(roll - parry - defence + attack, 0);
  // A blow that is fully absorbed still costs 1, but it returns before the poison is passed on.
  if (damage < 1)
    return 1;
  if (attacker.soldier != nullptr && victim.soldier != nullptr &&
      attacker.soldier->CurrentProps.poisonDamage != 0)
    victim.soldier->AddDamageTaken(attacker.soldier->CurrentProps.poisonDamage);
  return damage;
}

// ---- code 6: cast ----------------------------------------------------------------------------

void MicroCast(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  // Phase 1 does nothing in the handlers here; the return comes before a check point is recorded.
  if (phase == 1)
    return;
  uint32_t* w = record.state.w;
  cSpellType* spell = StrikeSpellRow(record.argB);
  const cPersonType* row = PersonRow(unit);
  const auto announce = [&] {
    if (gGame.SoundOn)
      PlaySoundById(
          gWorld.soundTable.PickSoundFile(row->pohlavi != 0 ? spell->Sid_male : spell->Sid_female, 0), 1.0f,
          0.0f, 0.0f);
  };
  if (!OpenAnimated(unit, record, spell != nullptr && spell->Behaviour != nullptr && row != nullptr,
                    kControllerSpecial, {4410, 4411, 4412, 4413, 4414}, announce))
    return;
  AdvanceController(unit, 1.0f, 4415, 4416);
  // The spell goes off on the first tick whose time reaches Faze_Spe, and w[2] keeps it to one
  // cast. Reload and end follow at once, so this record doesn't wait for the animation to finish.
  if (StrikeRecord(4417, w[2] == 0 && unit.animationTime >= static_cast<float>(row->Faze_Spe))) {
    w[2] = 1;
    spell->Behaviour->Cast(&unit, record.argA, record.argC);
    unit.spellCastDone = 1;
    unit.reloadCountdown = RowReload(unit);
    unit.EndMicroOp();
  }
}

void MicroBuildingCast(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  // No animation here: the spell is cast and the record ended in the same call, and an unusable
  // spell row ends it too. Unlike a soldier's cast, this sets no reload.
  gSyncLog.RecordValue(kSyncSource, 4418, unit.slotIndex);
  cSpellType* spell = StrikeSpellRow(record.argB);
  if (StrikeRecord(4419, spell != nullptr && spell->Behaviour != nullptr)) {
    // The cast may end the micro-operation's record through the unit; the arguments are kept.
    const uint32_t a = record.argA, c = record.argC;
    spell->Behaviour->Cast(&unit, a, c);
    unit.spellCastDone = 1;
  }
  unit.EndMicroOp();
}

// ---- code 7: fire ----------------------------------------------------------------------------

void MicroFire(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  TruncatingRoundingGuard guard;
  uint32_t* w = record.state.w;
  const cPersonType* row = PersonRow(unit);
  bool namesUnit = false;
  cUnit* target = TargetUnit(record.argA, namesUnit);
  if (!OpenAnimated(unit, record, row != nullptr && (!namesUnit || target != nullptr), kControllerAttack,
                    {4420, 4421, 4422, 4423, 4424}))
    return;
  const uint32_t mode = gSyncLog.RecordValue(kSyncSource, 4425, record.argB >> 16);
  // The result is kept for the end of the handler, so a shot due on the last tick still leaves
  // before the record ends.
  const bool atEnd = AdvanceController(unit, 1.0f, 4426, 4427);

  const sObjectDefinition* frame = FrameRecord(unit);
  // w[2] packs the shots already fired in its low byte and the whole animation time of the last
  // one above it: the second shot at time 7 is stored as 7 * 256 + 2 = 1794.
  const uint32_t fired = w[2] & 0xFF, lastFrame = w[2] >> 8;
  const int32_t now = static_cast<int32_t>(unit.animationTime);
  // One shot per animation, on the first tick at or past the frame's Faze. Row id 14 may fire
  // four, at most one for each whole unit of time: with Faze 5 at 5, 6, 7 and 8, if the frames met
  // there qualify.
  const bool due = row->TypyUtoku == 2 && frame != nullptr && frame->Id_Efect != 0 &&
                   unit.animationTime >= static_cast<float>(frame->Faze) &&
                   (fired == 0 || (row->Id == 14 && fired < 4 && static_cast<uint32_t>(now) > lastFrame));
  if (StrikeRecord(4428, due)) {
    w[2] = (static_cast<uint32_t>(now) << 8) | (fired + 1);
    MapCoord aim{PackedX(record.argA), PackedY(record.argA)};
    float h = 0.0f;
    cUnit* homing = nullptr;
    bool alive = false;
    if (target != nullptr) {
      aim = {target->cellX, target->cellY};
      alive = target->IsAlive();
      if (mode == kHoming)
        homing = target;
      const int32_t id = row->Id;
      // Only these rows, ships included, aim at a living target's height; for the others h stays 0
      // and the arc comes down at ground level.
      if (StrikeRecord(4429, alive && (row->MoveClass == 3 || id == 14 || id == 12 || id == 37 || id == 39 ||
                                 id == 36 || row->Sea_unit != 0)))
        h = gSyncLog.RecordFloat(kSyncSource, 4430, TargetHeight(*target));
      if (alive)
        unit.behaviour.attackTarget.Assign(target);
      if (StrikeRecord(4437, (record.argB & kLeadTarget) != 0 && StrikeCurrent(unit, sProperties::kAim) >= 1 &&
                           target->microOp.code == kWalkMicroOp))
        aim = Lead(*target, aim, unit.cellX, unit.cellY, 4, 4438);
    }
    FireFrame(unit, *frame, aim, target, alive, h, homing);
    const int32_t sound = row->Sid_Fight != 0 ? row->Sid_Fight : kShotSound;
    PlayAtCell(sound, 0, unit.cellX, unit.cellY);
  }
  // The reload counts from the end of the animation, not from the shot.
  if (StrikeRecord(4439, atEnd)) {
    unit.reloadCountdown = RowReload(unit);
    unit.EndMicroOp();
  }
}

void MicroBuildingFire(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  TruncatingRoundingGuard guard;
  uint32_t* w = record.state.w;
  gSyncLog.RecordValue(kSyncSource, 4440, unit.slotIndex);
  const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
  bool namesUnit = false;
  cUnit* target = TargetUnit(record.argA, namesUnit);
  // Rejected without a building type, or when the slot lies past the table. No path below keeps
  // the record: the handler ends it in one call whether or not a shot leaves.
  if (!StrikeRecord(4441, type != nullptr && (!namesUnit || target != nullptr))) {
    unit.EndMicroOp();
    return;
  }
  const uint32_t mode = record.argB >> 16;
  cUnit* homing = nullptr;
  MapCoord aim{PackedX(record.argA), PackedY(record.argA)};
  if (target != nullptr) {
    if (mode == kHoming)
      homing = target;
    // A record already begun must still find the same serial in the slot, since slots are handed
    // out again to other units. On a first run the serial has just been taken from the target, so
    // only IsAlive can fail the test below.
    if (w[0] == 0)
      w[5] = target->serial;
    if (StrikeRecord(4442, target->serial != w[5] || !target->IsAlive())) {
      unit.behaviour.attackTarget.Reset();
      unit.EndMicroOp();
      return;
    }
    if (FlyingSoldier(*target))
      aim = {static_cast<int32_t>(target->flight.x), static_cast<int32_t>(target->flight.y)};
    else
      aim = {target->cellX, target->cellY};
  }
  const cMapa& map = gWorld.mapa;
  // Modes 0 to 7 move the aim one cell in that direction, so a zero high half of argument B shifts
  // it in direction 0. Modes from 8 up leave it where it is.
  if (mode != kHoming && mode < 8)
    map.StepDirection(aim, aim.x, aim.y, static_cast<int>(mode), 1);
  w[0] = 1;

  float h = 0.0f;
  if (target != nullptr) {
    h = gSyncLog.RecordFloat(kSyncSource, 4443, TargetHeight(*target));
    unit.behaviour.attackTarget.Assign(target);
    if (StrikeRecord(4444, (record.argB & kLeadTarget) != 0 && type->Preset100 >= 1 &&
                         target->microOp.code == kWalkMicroOp))
      aim = Lead(*target, aim, unit.cellX, unit.cellY, 20, 4445);
  }

  // The muzzle: the footprint's centre, then out of the building toward the aim.
  int32_t along6 = 1, along0 = 1;
  // A footprint of 3 by 2 moves the muzzle one cell in direction 6 and one in direction 0, the
  // halves being cut to whole cells.
  Footprint(unit, along6, along0);
  MapCoord muzzle{unit.cellX, unit.cellY};
  map.StepDirection(muzzle, muzzle.x, muzzle.y, 0, along0 / 2);
  map.StepDirection(muzzle, muzzle.x, muzzle.y, 6, along6 / 2);
  uint8_t dir = map.DirectionBetweenCells(muzzle.x, muzzle.y, aim.x, aim.y);
  if (StrikeRecord(4446, dir == kDirNone)) {
    unit.EndMicroOp();
    return;
  }
  // Steps out one cell at a time while the cell is still held by this building, taking the
  // direction anew after each step. Leaving the map, a step that doesn't move, having no direction
  // left or kMaxWidth steps also stop it, so the loop can't run for ever.
  for (int32_t guardSteps = 0; guardSteps < cMapa::kMaxWidth && dir != kDirNone; ++guardSteps) {
    if (!map.IsInsideMap(muzzle.x, muzzle.y) ||
        std::abs(static_cast<int32_t>(map.Cell(muzzle.x, muzzle.y).contents.occupant)) != StrikeSlot(unit))
      break;
    const MapCoord before = muzzle;
    map.StepDirection(muzzle, muzzle.x, muzzle.y, dir, 1);
    if (muzzle == before)
      break;
    dir = map.DirectionBetweenCells(muzzle.x, muzzle.y, aim.x, aim.y);
  }
  dir = map.DirectionBetweenCells(muzzle.x, muzzle.y, aim.x, aim.y);
  RecordInt(4447, muzzle.x);
  RecordInt(4448, muzzle.y);

  int32_t targetSlot = target != nullptr ? StrikeSlot(*target) : 0;
  // A shot at a bare cell still gets a target slot for the trace if a building stands there; a
  // soldier on the cell leaves it at 0.
  if (target == nullptr && map.IsInsideMap(aim.x, aim.y)) {
    const int32_t occupant = std::abs(static_cast<int32_t>(map.Cell(aim.x, aim.y).contents.occupant));
    if (occupant > 0 && occupant < kUnitTableSlots && gWorld.objekty.units[occupant].building != nullptr)
      targetSlot = occupant;
  }
  int32_t effectId = type->Id_efect != 0 ? type->Id_efect : kDefaultBuildingShot;
  const sObjectDefinition* drawn = unit.CurrentAnimation();
  if (drawn != nullptr && drawn->Id_Efect != 0)
    effectId = drawn->Id_Efect;
  sEffectDefinition* effect = StrikeEffect(effectId);
  const int32_t la = CellLevel(aim.x, aim.y), ls = CellLevel(unit.cellX, unit.cellY);
  const int32_t player = StrikeOwnerIndex(unit);
  // The fallbacks 16 and 0.1 serve the trace of the directional tower, which fires without this
  // effect; the other branch refuses a null effect.
  const int32_t speed = effect != nullptr ? effect->Rychlost : 16;
  const float arc = effect != nullptr ? effect->arcAcceleration : 0.1f;
  const float end = static_cast<float>(la * 4) + h;
  const auto blocked = [&](float start) {
    return TraceFlightLineToTarget(static_cast<float>(muzzle.x), static_cast<float>(muzzle.y),
                                   static_cast<float>(aim.x), static_cast<float>(aim.y), speed, start, end,
                                   player, targetSlot, arc);
  };

  if (StrikeRecord(4449, type->Id == kDirectionalTowerType)) {
    const float start = static_cast<float>(ls * 4) + 20.0f + 0.01f;
    if (!StrikeRecord(4450, blocked(start))) {
      const int32_t mx1 = drawn != nullptr ? drawn->Anim_X : 0, my1 = drawn != nullptr ? drawn->Anim_Y : 0;
      // The tower's effect is picked by direction, 82 + 3 = 85 for direction 3, and the shot
      // starts and ends at the building's own cell. Arm isn't called: damage and ownerIndex stay
      // as AddShot left them, and the target is set even without homing.
      cShot* shot = gWorld.shots.AddShot(unit.cellX, unit.cellY, kTowerShotEffect + (dir & 7), unit.cellX,
                                         unit.cellY, mx1, my1, mx1, my1, 1, -1, 1);
      if (shot != nullptr) {
        shot->source = &unit;
        if (target != nullptr)
          shot->target = target;
        if (homing != nullptr)
          shot->target = homing;
      }
      // Reached when the line is free, even if AddShot gave no shot; a blocked line leaves the
      // countdown alone.
      unit.reloadCountdown = static_cast<uint32_t>(std::max(type->Dobijeni, 0));
    }
  } else {
    const float start = static_cast<float>(ls * 4) + 120.0f + 0.01f;
    if (!StrikeRecord(4451, effect == nullptr || blocked(start))) {
      const float fx = static_cast<float>(muzzle.x), fy = static_cast<float>(muzzle.y);
      const float ax = static_cast<float>(aim.x), ay = static_cast<float>(aim.y);
      cShot* shot = gWorld.shots.AddShot(fx, fy, effect->Id, ax, ay, start, end, 0, 1);
      if (shot != nullptr) {
        Arm(*shot, unit, type->UtoC, homing);
        shot->flight.Attach(
            new cBalisticTrackControler(&shot->flight, fx, fy, ax, ay, effect->Rychlost, start, end, 0));
      }
      unit.reloadCountdown = static_cast<uint32_t>(std::max(type->Dobijeni, 0));
      PlayAtCell(kShotSound, 0, unit.cellX, unit.cellY);
    }
  }
  unit.EndMicroOp();
}

// ---- code 8: strike --------------------------------------------------------------------------

namespace {

// A worker's stroke on a building: a repair paid from the owner's purse, else a construction
// step, else only the building's refresh.
void WorkOnBuilding(cUnit& worker, cUnit& target, UnitMicroOp& record) {
  cHouse& house = *target.building;
  HouseInfo& live = house.info[0];
  const cBuildingType* type = house.buildingType;
  if (type == nullptr) {
    target.TakeDamage(nullptr);
    return;
  }
  const int32_t length = std::max(type->Doba, 1);
  // Damage comes before building: while it isn't 0, a stroke repairs and takes no construction
  // step.
  if (StrikeRecord(4461, live.damage != 0)) {
    // Whole-number division: Zivotu 400 and Doba 100 give 400 * 60 / 100 / 2 = 120, cut to the
    // damage left, say 50.
    const int32_t amount = std::min(type->Zivotu * 60 / length / 2, live.damage);
    record.argC = static_cast<uint32_t>(amount);
    // A building without hit points yet costs nothing to mend.
    const float ratio =
        live.maxHitPoints > 0 ? static_cast<float>(amount) / static_cast<float>(live.maxHitPoints) : 0;
    // Mending 50 of 400 hit points is a ratio of 0.125, so a Cena of 1000 costs 87.5.
    const float money = static_cast<float>(type->Cena) * ratio * 0.7f;
    const float raw = static_cast<float>(type->Cena_Surov) * ratio * 0.7f;
    gSyncLog.RecordFloat(kSyncSource, 4462, money);
    gSyncLog.RecordFloat(kSyncSource, 4463, raw);
    if (cPlayer* owner = worker.GetOwner()) {
      // The purse is cut to a whole number and stops at 0: 300 less 87.5 leaves 212, while 50
      // leaves 0. The repair keeps its full amount even when the purse can't cover the price.
      const auto pay = [](int32_t& purse, float price) {
        purse = std::max(static_cast<int32_t>(static_cast<float>(purse) - price), 0);
      };
      pay(owner->Penize, money);
      pay(owner->Ai.MoneyAccounts[0], money);
      pay(owner->Surovina, raw);
      pay(owner->Ai.RawAccounts[0], raw);
    }
    cDamageInfo heal{4, &worker, nullptr, nullptr, -amount, DamageRule::ShotHit};
    target.TakeDamage(&heal);
    return;
  }
  if (StrikeRecord(4464, live.buildCounter < type->Doba))
    house.ConstructionStep();
  target.TakeDamage(nullptr);
}

} // namespace

void MicroStrike(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  TruncatingRoundingGuard guard;
  uint32_t* w = record.state.w;
  const cPersonType* row = PersonRow(unit);
  bool namesUnit = false;
  // Only the low half counts here, so a set high half is ignored: 0x00050007 names unit 7. Slot 0
  // or one past the table gives null, and the opening then ends the record.
  cUnit* target = TargetUnit(record.argA & 0xFFFF, namesUnit);
  if (!OpenAnimated(unit, record, row != nullptr && target != nullptr, kControllerAttack,
                    {4452, 4453, 4454, 4455, 4456}))
    return;
  if (StrikeRecord(4457, w[2] == 0 && unit.animationTime >= static_cast<float>(row->Faze_Utoku))) {
    w[2] = 1;
    const bool work = (record.argB & kStrikeWorkOnTarget) != 0;
    if (work)
      PlayAtCell(kWorkSound, StrikeSlot(unit), unit.cellX, unit.cellY);
    else
      PlayAtCell(row->Sid_Fight != 0 ? row->Sid_Fight : kBlowSound, 0, unit.cellX, unit.cellY);
    if (!StrikeRecord(4458, work)) {
      int32_t amount = static_cast<int32_t>(record.argC);
      // A negative argument C, such as 0xFFFFFFFF, asks for the amount to be worked out now: dice
      // against a soldier, the flat attack against the rest. Zero or more is dealt as given.
      if (amount < 0)
        amount = target->soldier != nullptr ? MeleeDamage(unit, *target) : StrikeCurrent(unit, sProperties::kAttack);
      record.argC = static_cast<uint32_t>(RecordInt(4459, amount));
      cDamageInfo blow{1, &unit, nullptr, nullptr, amount, DamageRule::ShotHit};
      target->TakeDamage(&blow);
    } else if (target->IsAlive() && target->building != nullptr) {
      WorkOnBuilding(unit, *target, record);
    } else if (StrikeRecord(4460, target->IsAlive() && target->soldier != nullptr)) {
      cDamageInfo heal{4, &unit, nullptr, nullptr, -static_cast<int32_t>(record.argC), DamageRule::ShotHit};
      target->TakeDamage(&heal);
    }
    if (target->IsAlive())
      unit.behaviour.attackTarget.Assign(target);
    w[1] |= 1;
  }
  // The time moves on after the blow's test, the other way round from MicroFire: at speed 25 and
  // Faze_Utoku 5 the blow falls on the sixth tick, when five steps have been made.
  AdvanceBlow(unit, 4465, 4466, 4467);
}

// ---- code 9: strike a map thing --------------------------------------------------------------

void MicroStrikeThing(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  TruncatingRoundingGuard guard;
  uint32_t* w = record.state.w;
  const cPersonType* row = PersonRow(unit);
  if (!OpenAnimated(unit, record, row != nullptr, kControllerAttack, {4470, 4471, 4472, 4473, 4474}))
    return;
  if (StrikeRecord(4475, w[2] == 0 && unit.animationTime >= static_cast<float>(row->Faze_Utoku))) {
    w[2] |= 1;
    const UnitControlInfo& orders = unit.orders;
    if (orders.active != 0 && orders.running.code == kWorkerOrder && orders.running.argA == kHarvestObjectJob)
      PlayAtCell(kHarvestSound, 0, unit.cellX, unit.cellY);
    const int32_t x = PackedX(record.argA), y = PackedY(record.argA);
    cMapa& map = gWorld.mapa;
    // Without this bit the stroke is only played. The map test must come before Cell is read.
    if (StrikeRecord(4476, (record.argB & kDamageThing) != 0 && map.IsInsideMap(x, y))) {
      const int32_t v = RecordInt(4477, std::abs(static_cast<int32_t>(map.Cell(x, y).contents.thing)));
      // The bound keeps a number past the definitions table from being looked up; its kind counts
      // as 0, which leads to DeleteVec below.
      const int32_t kind = v < cObjekty::kDefinitions ? gWorld.objekty.definitions[v].kind : 0;
      // The type is tested before the kind, so 176 is destroyed at one stroke whatever its kind.
      // Kinds 4 and 5 take damage, and other things are deleted outright.
      if (v == kStrikeThingType) {
        DestroyMapThing(x, y);
      } else if (kind == 4 || kind == 5) {
        // Attack plus machine bonus with no dice and no defence, at least 1: attack 8 with bonus 4
        // deals 12, and a sum of -3 still deals 1.
        const int32_t amount =
            unit.soldier != nullptr ? std::max(StrikeCurrent(unit, sProperties::kAttack) + StrikeCurrent(unit, sProperties::kBonusMachine), 1) : 1;
        DamageMapThing(x, y, amount);
      } else if (v != 0) {
        map.DeleteVec(x, y, false);
      }
    }
  }
  AdvanceBlow(unit, 4478, 4479, 4480);
}

// The casts that heal, fire missiles or destroy: healing, the damage field, the straight and the
// two ballistic missiles, the mana drain with its ring of missiles and the destruction of a
// building. Each runs the common first half and then records its own decisions.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlocast.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <cmath>
#include <cstdlib>

using namespace kouzlo;

namespace {

// The launch offsets of the caster's current picture.
void LaunchOffsets(const cUnit& caster, int32_t& animX, int32_t& animY) {
  // A picture is optional: without one both offsets become 0, so the callers can use them
  // unchecked.
  const sObjectDefinition* definition = caster.CurrentAnimation();
  animX = definition != nullptr ? definition->Anim_X : 0;
  animY = definition != nullptr ? definition->Anim_Y : 0;
}
// The start height of a missile thrown from a cell of level lc: lc x 4 - Anim_Y, lifted a little.
float LaunchHeight(int32_t lc, int32_t animY) {
  // With lc 3 and animY 20 this is 12 - 20 = -8, then -7.99. The integer part wraps instead of
  // overflowing, and the sum is made in double and narrowed to float once.
  return static_cast<float>(static_cast<double>(WrapSub(WrapMul(lc, 4), animY)) + 0.01);
}

// A level missile from the caster's cell, carrying the row's attack.
cShot* StartMissile(const cSpellType& row, cUnit& caster) {
  // Start and end are both the caster's cell, so the shot has no path of its own until the caller
  // attaches a flight controller. The caller must have checked that row.ShotEffect is not null,
  // and must test the returned shot before using it.
  cShot* shot = gWorld.shots.AddShot(caster.cellX, caster.cellY, row.ShotEffect->Id, caster.cellX, caster.cellY, 0,
                                     0, 0, 0, 1, -1, row.Attack);
  return shot;
}

} // namespace

void cSpellType1::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  // The numbers are the check point lines in CastLines order: gone, failed, building, soldier and
  // the first of three ints (188 to 190 here); the last value tells whether the price is charged.
  if (!BeginCast(caster, target, argument, {177, 178, 180, 185, 188, false}))
    return;
  // The cast is already paid for at this point, so a target without a soldier part ends it with
  // the charge kept.
  cUnit* t = GetTargetUnit(caster, target, argument);
  if (t == nullptr || t->soldier == nullptr)
    return;
  // A reference into the current properties, so both the healing and the cap below write straight
  // to the soldier.
  int32_t& lives = t->soldier->CurrentProps.properties[sProperties::kHitPoints];
  const int32_t maxLives = t->soldier->BaseProps.properties[sProperties::kHitPoints];
  lives = WrapAdd(lives, row->U_ZIVOTU);
  // The branch follows the value the sync log hands back. With 90 lives, a maximum of 100 and
  // U_ZIVOTU 25, the sum 115 is cut to 100.
  if (RecordBool(217, lives > maxLives))
    lives = maxLives;
  if (!RecordBool(220, row->TargetEffect != nullptr))
    return;
  // The effect falls on the healed unit.
  const auto lift = static_cast<float>(CellLift(t->cellX, t->cellY));
  const auto x = static_cast<float>(t->cellX), y = static_cast<float>(t->cellY);
  // The lift goes in negated at both ends: on terrain level 3 the effect starts and ends at -12.
  gWorld.shots.AddShot(x, y, row->TargetEffect->Id, x, y, 0.0f, -lift, 0, -CellLift(t->cellX, t->cellY));
}

void cSpellType19::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {308, 309, 315, 321, 324, false}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  CreateDamageAreaEffect(caster, p.x, p.y);
  SetNextCastTime(caster);
}

void CreateDamageAreaEffect(cUnit* caster, int32_t x, int32_t y) {
  // The field always takes the values of spell row 19, whichever spell or thing asks.
  const cSpellType* r = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, 19);
  if (r == nullptr)
    return;
  // The timer is made before the shot, so its tag first holds the row's Id alone; the shot's slot
  // is added below once there is a shot.
  cGameTimer* timer = gGame.Timers.CreateTimer(r->Doba, KillShot, 1);
  timer->Unit.Reset();
  timer->tag = r->Id;
  RecordValue(289, DefinitionValue(r->TargetEffect));
  if (r->TargetEffect == nullptr)
    return;
  cShot* shot = gWorld.shots.AddShot(x, y, r->TargetEffect->Id, x, y, 0, 0, 0, 0, 1, -1, 1);
  RecordValue(295, ShotValue(shot));
  if (shot == nullptr)
    return;
  // AdoptRef takes over the new object's first reference, and shot->action then holds its own, so
  // the area outlives this function.
  cRefPtr<cDamageArea> area = AdoptRef(new cDamageArea);
  area->damage = r->Attack;
  area->extentX = 2;
  area->extentY = 2;
  area->countdown = 0;
  area->object = shot;
  shot->action = area;
  // The row's Id stays in the low 16 bits and the slot goes into the high 16: Id 19 and slot 5
  // give 5 x 65536 + 19 = 327699. The unsigned casts keep the shift well defined for large slots.
  timer->tag = static_cast<int32_t>(static_cast<uint32_t>(timer->tag) | static_cast<uint32_t>(shot->slot) << 16);
  shot->source = caster;
}

void cSpellType9::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1665, 1666, 1707, 1712, 1714, false}))
    return;
  // For a position target t is null and p is that position; for a building p is its centre cell,
  // because the class sets aimsAtCentre.
  cUnit* t = GetTargetUnit(caster, target, argument);
  const MapCoord p = GetTargetCell(caster, target, argument);
  RecordValue(1724, DefinitionValue(row->ShotEffect));
  if (row->ShotEffect == nullptr)
    return;
  cShot* shot = StartMissile(*row, *caster);
  RecordValue(1727, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->damage = row->Attack;
  shot->source = caster;
  const cPlayer* owner = caster->GetOwner();
  shot->ownerIndex = RecordInt(1732, owner != nullptr ? owner->ID : 0);
  // Just a soldier is stored as the shot's target. A building or bare ground is reached through
  // the cell p given to the flight.
  if (RecordBool(1733, t != nullptr && t->soldier != nullptr))
    shot->target = t;
  // The missile flies at height 40 and ends there, or at a flying target's radius.
  const float end = RecordBool(1734, t == nullptr || !IsFlyingSoldier(*t)) ? 40.0f : t->GetRadius();
  shot->flight.Attach(new cDirectFly(&shot->flight, caster->cellX, caster->cellY, p.x, p.y, 40.0f, end, 1.0f, 1.0f));
}

void cSpellType23::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1967, 1968, 1977, 1982, 1985, true}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  RecordValue(2002, DefinitionValue(row->ShotEffect));
  if (row->ShotEffect == nullptr)
    return;
  cShot* shot = StartMissile(*row, *caster);
  RecordValue(2005, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->damage = row->Attack;
  shot->source = caster;
  // Both levels are recorded before they are used, so computers that disagree about the terrain
  // show it at these lines and not first in the flight.
  const int32_t lt = RecordInt(2012, CellLevel(p.x, p.y));
  const int32_t lc = RecordInt(2013, CellLevel(caster->cellX, caster->cellY));
  RecordInt(2014, SlotOf(*caster));
  if (caster->soldier != nullptr)
    RecordInt(2017, caster->soldier->PersonRow != nullptr ? caster->soldier->PersonRow->Id : 0);
  int32_t animX = 0, animY = 0;
  LaunchOffsets(*caster, animX, animY);
  // The arc runs from the launch height to the ground at the target: a caster on level 1 with
  // animY 30 starts at -25.99, and a target on level 2 gives an end height of 8.
  shot->flight.Attach(new cBalisticTrackControler(
      &shot->flight, static_cast<float>(caster->cellX), static_cast<float>(caster->cellY), static_cast<float>(p.x),
      static_cast<float>(p.y), row->ShotEffect->Rychlost, LaunchHeight(lc, animY), static_cast<float>(lt * 4), animX));
}

void cSpellType25::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  // The cell and its occupant are read before BeginCast, so they describe the map as it was before
  // the payment.
  MapCoord p = GetTargetCell(caster, target, argument);
  cUnit* t = nullptr;
  if (gWorld.mapa.IsInsideMap(p.x, p.y)) {
    // The occupant can be stored with a negative sign; its absolute value is the unit slot, and 0
    // means an empty cell.
    const int32_t id = std::abs(static_cast<int32_t>(gWorld.mapa.Cell(p.x, p.y).contents.occupant));
    // The bounds test must come before the array access. A dead occupant leaves t null, and the
    // missile then aims at the plain cell.
    if (id != 0 && id < cGame::kUnitRecords && gWorld.objekty.units[id].IsAlive())
      t = &gWorld.objekty.units[id];
  }
  if (!BeginCast(caster, target, argument, {1805, 1806, 0, 1819, 1821, true}))
    return;
  RecordValue(1835, DefinitionValue(row->ShotEffect));
  if (row->ShotEffect == nullptr)
    return;
  const int32_t lc = CellLevel(caster->cellX, caster->cellY);
  const int32_t lt = CellLevel(p.x, p.y);
  // How far above the ground at the target the arc ends, downward positive.
  float r = 0.0f;
  if (RecordBool(1844, t != nullptr && t->soldier != nullptr) && RecordBool(1846, IsFlyingSoldier(*t)))
    r = -t->GetRadius();
  // A building moves the aim to its own position, while lt keeps the level of the cell first aimed
  // at.
  if (RecordBool(1850, t != nullptr && t->building != nullptr)) {
    p = MapCoord{t->building->position[0], t->building->position[1]};
    r = 40.0f;
  }
  RecordInt(1856, lt);
  RecordFloat(1857, r);
  int32_t animX = 0, animY = 0;
  LaunchOffsets(*caster, animX, animY);
  const float h0 = LaunchHeight(lc, animY);
  // With lt 2, bare ground ends the arc at 8, a flying soldier of radius 20 at 8 + 20 = 28, and a
  // building at 8 - 40 = -32.
  const float h1 = static_cast<float>(lt * 4) - r;
  const auto cx = static_cast<float>(caster->cellX), cy = static_cast<float>(caster->cellY);
  const auto px = static_cast<float>(p.x), py = static_cast<float>(p.y);
  cShot* shot = gWorld.shots.AddShot(cx, cy, row->ShotEffect->Id, px, py, h0, h1, animX, row->Attack);
  RecordValue(1860, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->damage = row->Attack;
  shot->source = caster;
  RecordInt(1864, lt);
  RecordFloat(1865, r);
  // The controller gets the same end points and heights as AddShot above; change them together.
  shot->flight.Attach(
      new cBalisticTrackControler(&shot->flight, cx, cy, px, py, row->ShotEffect->Rychlost, h0, h1, animX));
}

void cSpellType27::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2176, 2177, 2183, 2189, 2192, false}))
    return;
  const int32_t v = row->V_CIRCLE;
  // The drain: every hostile walking soldier strictly inside the circle keeps 1 mana.
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->soldier == nullptr || IsFlyingSoldier(*unit))
      continue;
    int32_t& mana = unit->soldier->CurrentProps.properties[sProperties::kMana];
    // Units with 0 or 1 mana are skipped, so the drain never raises an empty soldier to 1.
    if (mana <= 1 || gGame.GetRelationUnits(unit, caster) != kRelationHostile)
      continue;
    int32_t a = 0, b = 0;
    GridDelta(caster->cellX, caster->cellY, unit->cellX, unit->cellY, a, b);
    const auto d = static_cast<float>(std::sqrt(static_cast<double>(WrapAdd(WrapMul(a, a), WrapMul(b, b)))));
    // The comparison is strict: with v = 5, deltas of 3 and 4 give exactly 5 and the mana stays,
    // while 3 and 3 give about 4.24 and it drops to 1.
    if (d < static_cast<float>(v))
      mana = 1;
  }
  RecordValue(2225, DefinitionValue(row->ShotEffect));
  // The drain is already done here, so a row without a shot effect still drains but sends out no
  // missiles.
  if (row->ShotEffect == nullptr)
    return;
  // The ring: each row of the upper half adds the columns beyond the previous row's half-width,
  // mirrored into the four quarters, so the missiles trace the circle's outline.
  const auto missile = [this, caster](uint16_t line, int32_t tx, int32_t ty) {
    cShot* shot = StartMissile(*row, *caster);
    RecordValue(line, ShotValue(shot));
    if (shot == nullptr)
      return;
    shot->damage = row->Attack;
    shot->source = caster;
    auto* fly = new cDirectFly(&shot->flight, caster->cellX, caster->cellY, tx, ty, 40.0f, 40.0f, 1.0f, 1.0f);
    // Set while fly is still at hand, before Attach is given the controller.
    fly->hitGroundUnits = 1;
    shot->flight.Attach(fly);
  };
  const int32_t cx = caster->cellX, cy = caster->cellY;
  int32_t w0 = 0;
  // With v = 5, row -5 has root 0 and adds nothing, row -4 has root 3 and w 1 and adds column 0,
  // row -3 has root 4 and w 2 and adds column 1, and the last two rows keep w 2. That makes 8
  // missiles. A v of 0 or less skips the loop.
  for (int32_t iy = -v; iy <= -1; ++iy) {
    const auto root = static_cast<int32_t>(std::sqrt(static_cast<double>(WrapSub(WrapMul(v, v), iy * iy))));
    const int32_t w = root / 2;
    for (int32_t ix = w0; ix < w; ++ix) {
      // The order of these four calls is part of the recorded sequence and must be the same on
      // every computer. At ix 0 the left and right missiles share a target cell.
      missile(2240, cx - ix, cy - iy);
      missile(2252, cx + ix, cy - iy);
      missile(2265, cx - ix, cy + iy);
      missile(2277, cx + ix, cy + iy);
    }
    // Carrying the half-width over is what limits the next row to its new columns; without it the
    // ring would be filled in.
    w0 = w;
  }
}

void cSpellType26::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2094, 2095, 0, 2098, 2101, true}))
    return;
  cUnit* t = GetTargetUnit(caster, target, argument);
  // The building is looked up again after the payment; if the target has none, the cast ends here
  // with the price charged.
  if (RecordBool(2117, t != nullptr && t->building != nullptr))
    t->building->ExplodeBuilding();
}

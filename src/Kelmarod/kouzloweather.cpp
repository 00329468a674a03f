// The weather spells: the hailstorm and the rain, whose timers drop a cloud of damage again and
// again in a widening circle, the fire rain, whose timer drops burning shots inside a circle, and
// the whirl that wanders about its cell. The timer callbacks run on every computer and draw from
// the generators of the fixed spell rows 4, 22, 6 and 8, which every level start resets, so all
// computers place the same clouds.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/kouzlocast.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efectsctrl.h"
#include "SGO/sgo.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>

using namespace kouzlo;

namespace {

constexpr int32_t kHailSpell = 4;
constexpr int32_t kRainSpell = 22;
constexpr int32_t kFireRainSpell = 6;
constexpr int32_t kWhirlSpell = 8;
// The hail's clouds are always of this effect; the rain's and the fire's of their row's target.
constexpr int32_t kHailEffect = 20;
// The radius that the fire rain's timer carries.
constexpr int32_t kFireRainRadius = 5;

cSpellType* SpellRow(int32_t id) { return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, id); }

// One step of the generator of a spell row's behaviour.
int32_t Draw(cSpellBehaviour& behaviour) { return behaviour.NextRandom(); }

// The first user word: the target cell, x in the low half and y, signed, in the high half.
uint32_t PackCell(MapCoord p) { return PackTargetCell(p.x, p.y); }
MapCoord UnpackCell(int32_t word) {
  const auto bits = static_cast<uint32_t>(word);
  return MapCoord{static_cast<int32_t>(bits & 0xFFFFu), static_cast<int16_t>(static_cast<uint16_t>(bits >> 16))};
}

// The caster in the high half of the second user word, read as a signed slot: none for a negative
// slot, one past the unit records or a unit that died.
cUnit* WeatherCaster(int32_t word) {
  const int32_t slot = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(word) >> 16));
  if (slot <= 0 || slot >= cGame::kUnitRecords)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  return unit.IsAlive() ? &unit : nullptr;
}
int32_t CasterWord(const cUnit& caster) { return static_cast<int32_t>(static_cast<uint32_t>(SlotOf(caster)) << 16); }

// b = sqrt(r x r - a x a), the squares taken as floats, the root in double, truncated.
int32_t CircleHalfWidth(int32_t r, int32_t a) {
  const float d = static_cast<float>(WrapMul(r, r)) - static_cast<float>(WrapMul(a, a));
  return static_cast<int32_t>(std::sqrt(static_cast<double>(d)));
}

struct CloudLines {
  uint16_t x, y, offsetX, offsetY;
};

// One cloud of the hailstorm or the rain: a cell on the circle of radius k / 5 + 1 around the
// target, k the clouds made so far, and a shot there with an area damage. A cell off the map
// makes no shot; the draws and the counter go on alike on every computer.
void AddCloud(cGameTimer* timer, int32_t spellId, int32_t extent, const CloudLines& lines) {
  cSpellType* spell = SpellRow(spellId);
  if (timer == nullptr || spell == nullptr || spell->Behaviour == nullptr)
    return;
  cSpellBehaviour& g = *spell->Behaviour;
  const MapCoord p = UnpackCell(timer->tag);
  const int32_t k = timer->Key & 0xFF;
  const int32_t r = k / 5 + 1;
  int32_t a = Draw(g) % r;
  int32_t b = CircleHalfWidth(r, a);
  if (Draw(g) % 2 != 0)
    b = -b;
  if (Draw(g) % 2 != 0)
    a = -a;
  const int32_t x = RecordInt(lines.x, p.x + b);
  const int32_t y = RecordInt(lines.y, p.y + a);
  const int32_t sx = RecordInt(lines.offsetX, Draw(g) % 32);
  const int32_t sy = RecordInt(lines.offsetY, Draw(g) % 16);
  const int32_t effect = spellId == kHailSpell ? kHailEffect
                         : spell->TargetEffect != nullptr ? spell->TargetEffect->Id
                                                          : -1;
  if (effect >= 0 && gWorld.mapa.IsInsideMap(x, y)) {
    if (cShot* shot = gWorld.shots.AddShot(x, y, effect, x, y, sx, sy, sx, sy, 1, -1, spell->Attack)) {
      cRefPtr<cDamageArea> area = AdoptRef(new cDamageArea);
      area->damage = spell->Attack;
      area->extentX = area->extentY = extent;
      area->countdown = 0;
      area->object = shot;
      shot->action = area;
      shot->source = WeatherCaster(timer->Key);
    }
  }
  timer->Key = WrapAdd(timer->Key, 1);
}

// Moves a cell n cells in a direction one cell at a time by the row parity, then clamps it to the
// map.
MapCoord MoveCells(MapCoord p, int dir, int32_t n) {
  const cMapa& map = gWorld.mapa;
  MapCoord out;
  map.Step(out, p.x, p.y, dir, n);
  out.x = std::clamp(out.x, 0, std::max(map.W - 1, 0));
  out.y = std::clamp(out.y, 0, std::max(map.H - 1, 0));
  return out;
}

} // namespace

void KrupobitiPridejMrak(cGameTimer* timer) { AddCloud(timer, kHailSpell, 3, {893, 894, 898, 899}); }

void DestPridejMrak(cGameTimer* timer) { AddCloud(timer, kRainSpell, 2, {929, 930, 934, 935}); }

void OhnivyDest(cGameTimer* timer) {
  cSpellType* spell = SpellRow(kFireRainSpell);
  if (timer == nullptr || spell == nullptr || spell->Behaviour == nullptr)
    return;
  cSpellBehaviour& g = *spell->Behaviour;
  const MapCoord p = UnpackCell(timer->tag);
  const int32_t r = timer->Key & 0xFF;
  // A point anywhere inside the circle: a row offset, the half-width of the circle there, a column
  // offset within it and one of the four quarters.
  int32_t a = r != 0 ? Draw(g) % r : 0;
  const int32_t b = CircleHalfWidth(r, a);
  int32_t c = b != 0 ? Draw(g) % b : 0;
  switch (Draw(g) % 4) {
  case 1:
    c = -c;
    break;
  case 2:
    a = -a;
    break;
  case 3:
    c = -c;
    a = -a;
    break;
  default:
    break;
  }
  RecordInt(1071, c);
  RecordInt(1072, a);
  const int32_t x = p.x + c, y = p.y + a;
  const sEffectDefinition* fire = spell->TargetEffect;
  if (fire == nullptr || !gWorld.mapa.IsInsideMap(x, y))
    return;
  cShot* shot = gWorld.shots.AddShot(static_cast<float>(x), static_cast<float>(y), fire->Id, fire->vyska, 0.0f, 0,
                                     spell->Attack);
  if (shot == nullptr)
    return;
  shot->damage = spell->Attack;
  // It falls 5 height units per step at a constant speed.
  shot->flight.climb = -5.0f;
  shot->flight.climbStep = 0.0f;
  shot->source = WeatherCaster(timer->Key);
}

void cSpellType4::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {949, 950, 956, 962, 965, false}))
    return;
  SetNextCastTime(caster);
  RecordValue(981, DefinitionValue(row->TargetEffect));
  if (row->TargetEffect == nullptr)
    return;
  cGameTimer* timer = RecordBool(984, row->Id == kHailSpell)
                          ? gGame.Timers.CreateTimer(30, KrupobitiPridejMrak, 25)
                          : gGame.Timers.CreateTimer(30, DestPridejMrak, 50);
  if (timer == nullptr)
    return;
  timer->tag = static_cast<int32_t>(PackCell(GetTargetCell(caster, target, argument)));
  timer->Key = CasterWord(*caster);
}

void cSpellType6::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1089, 0, 1096, 1102, 1105, false}))
    return;
  SetNextCastTime(caster);
  RecordValue(1120, DefinitionValue(row->TargetEffect));
  if (row->TargetEffect == nullptr)
    return;
  cGameTimer* timer = gGame.Timers.CreateTimer(10, OhnivyDest, 50);
  if (timer == nullptr)
    return;
  timer->tag = static_cast<int32_t>(PackCell(GetTargetCell(caster, target, argument)));
  timer->Key = CasterWord(*caster) | kFireRainRadius;
}

void cSpellType8::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1181, 1182, 1188, 1194, 1197, false}))
    return;
  SetNextCastTime(caster);
  cSpellType* whirl = SpellRow(kWhirlSpell);
  if (whirl == nullptr || whirl->Behaviour == nullptr)
    return;
  cSpellBehaviour& g = *whirl->Behaviour;
  const cMapa& map = gWorld.mapa;
  const int32_t w = map.W, h = map.H;
  MapCoord p = GetTargetCell(caster, target, argument);
  // A cast well inside the map starts a step or two off in any direction; one near an edge is
  // pushed away from it.
  if (RecordBool(1214, p.x >= 5 && p.y >= 5 && p.x < w - 4 && p.y < h - 4)) {
    const int32_t n = Draw(g) % 2 + 1;
    const int dir = Draw(g) % 8;
    p = MoveCells(p, dir, n);
  }
  if (RecordBool(1217, p.x <= 4))
    p = MoveCells(p, kDirE, Draw(g) % 2 + 1);
  if (RecordBool(1219, p.y <= 4))
    p = MoveCells(p, kDirS, Draw(g) % 2 + 1);
  if (RecordBool(1221, p.x >= w - 4))
    p = MoveCells(p, kDirW, Draw(g) % 2 + 1);
  if (RecordBool(1223, p.y >= h - 4))
    p = MoveCells(p, kDirN, Draw(g) % 2 + 1);
  cShot* shot = whirl->TargetEffect != nullptr ? gWorld.shots.AddShot(p.x, p.y, whirl->TargetEffect->Id, p.x, p.y, 0,
                                                                      0, 0, 0, 1, -1, whirl->Attack)
                                               : nullptr;
  RecordValue(1227, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->damage = 0;
  shot->flight.climb = 0.0f;
  shot->flight.climbStep = 0.0f;
  // It wanders within 5 cells of where it started and hurts the unit in its cell.
  shot->flight.Attach(new cRandomAirControl(&shot->flight, p.x, p.y, 5));
  cRefPtr<cDamageAtPosition> hit = AdoptRef(new cDamageAtPosition);
  hit->damage = whirl->Attack;
  hit->countdown = 0;
  hit->object = shot;
  shot->action = hit;
  // It ends when the casting row's duration has run.
  if (cGameTimer* end = gGame.Timers.CreateTimer(row->Doba, KillShot, 1))
    end->tag = static_cast<int32_t>(static_cast<uint32_t>(shot->slot) << 16 | (static_cast<uint32_t>(row->Id) & 0xFFFFu));
  shot->source = caster;
}

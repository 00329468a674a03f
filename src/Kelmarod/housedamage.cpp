// Building damage: hits and repairs move the damage, the fires on the footprint follow it (one
// per 60 points, growing with it), and full damage explodes the building once into debris,
// fragments and a ruin. All of it is lock-step simulation: every random number comes from the
// building unit's own generator in a fixed order, and the decisions are "house" check points.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/tablerow.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "ai/aistate.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"

#include <algorithm>

namespace {

constexpr const char* kHouseSync = "house";
// Check points of the fires (the height of each new fire, after a null hit and after a change
// of the 60-point bucket) and of the explosion.
constexpr uint16_t kFireAfterNullHit = 5810;
constexpr uint16_t kFireAfterBucket = 5811;
constexpr uint16_t kDebrisKind = 5830;
constexpr uint16_t kCellOffsetX = 5831;
constexpr uint16_t kCellOffsetY = 5832;
constexpr uint16_t kFragment = 5833;
constexpr uint16_t kFinalFragment = 5834;

constexpr int32_t kIndestructibleType = 89;
constexpr int32_t kFirstFire = 68;
constexpr int32_t kLastFire = 74;
constexpr int32_t kPointsPerFire = 60;
constexpr int32_t kReportDestroyed = 13;
constexpr int32_t kFallingBombType = 161;
constexpr int32_t kBombEffect = 114;
constexpr int32_t kBombReachEffect = 113;
constexpr int32_t kBombSpell = 38;
constexpr int32_t kBlastRow = 12;
constexpr int32_t kFirstDebris = 107;
constexpr int32_t kFirstFragment = 97;
constexpr int32_t kRuinEffect = 106;
constexpr int32_t kCollapseEffect = 105;
constexpr int32_t kFirstRuin = 460;
constexpr int32_t kLastRuin = 467;
constexpr int32_t kExplosionSound = 1;
constexpr int32_t kStreakSeconds = 7200;

// Shot states: fading in and fading out.
constexpr int32_t kFadingIn = 2;
constexpr int32_t kFadingOut = 3;

struct Footprint {
  MapCoord anchor;
  int32_t w = 1;
  int32_t h = 1;
  const sObjectDefinition* shown = nullptr;
};

Footprint FootprintOf(const cUnit& unit) {
  Footprint f;
  f.anchor = MapCoord{unit.cellX, unit.cellY};
  f.shown = unit.animation;
  if (f.shown != nullptr) {
    f.w = f.shown->Size_LT;
    f.h = f.shown->Size_RT;
  }
  return f;
}

bool IsFire(const cShot& shot) {
  return shot.definition != nullptr && shot.definition->Id >= kFirstFire && shot.definition->Id <= kLastFire;
}

// The attached shot of an id, when it is still this unit's.
cShot* AttachedShot(cUnit& unit, uint32_t id) {
  if (id >= static_cast<uint32_t>(cShots::kCapacity))
    return nullptr;
  cShot& shot = gWorld.shots.shots[id];
  return shot.attachList == &unit.attachedShots ? &shot : nullptr;
}

int32_t CountFires(cUnit& unit) {
  int32_t n = 0;
  for (uint32_t id : unit.attachedShots)
    if (const cShot* shot = AttachedShot(unit, id); shot != nullptr && IsFire(*shot))
      ++n;
  return n;
}

// The footprint height of a cell, row and column limited to the footprint (a side of one cell
// would otherwise name a cell outside it and read past the table).
float FootprintHeight(const Footprint& f, int32_t a, int32_t b) {
  if (f.shown == nullptr || f.shown->heightGrid == nullptr || f.w < 1 || f.h < 1)
    return 0.0f;
  a = std::clamp(a, 0, f.h - 1);
  b = std::clamp(b, 0, f.w - 1);
  return static_cast<float>(f.shown->heightGrid[f.h * b + a]);
}

// A new fire takes over the flight of the shot that hit, placed on the footprint cell nearest
// to where that shot is; it does not fly on.
void TakeOverFlight(cUnit& unit, const Footprint& f, cShot& fire, const cShot& hit) {
  int32_t gx = 0, gy = 0;
  GridDelta(f.anchor.x, f.anchor.y, static_cast<int32_t>(hit.flight.x), static_cast<int32_t>(hit.flight.y), gx, gy);
  gx = std::clamp(gx, 0, std::max(f.w - 1, 0));
  gy = std::clamp(gy, 0, std::max(f.h - 1, 0));
  const MapCoord cell = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(f.anchor, kDirNE, gy), kDirNW, gx);
  cPrimyLet& flight = fire.flight;
  flight = hit.flight;
  flight.trajectory = hit.flight.trajectory;
  flight.controller = nullptr;
  flight.shot = &fire;
  flight.x = static_cast<float>(cell.x);
  flight.y = static_cast<float>(cell.y);
  flight.scaleX = 1.0f;
  flight.scaleY = 1.0f;
  flight.climb = 0.0f;
  flight.offsetX = static_cast<float>(unit.NextRandom() % 10 - 5);
}

// One fire per 60 points of damage: too many put out their smallest, too few grow and start.
void AdjustFires(cUnit& unit, int32_t wanted, cShot* hitShot, uint16_t line) {
  int32_t fires = CountFires(unit);
  if (wanted < fires) {
    const std::vector<uint32_t> ids = unit.attachedShots;
    for (uint32_t id : ids) {
      if (wanted >= fires)
        break;
      cShot* shot = AttachedShot(unit, id);
      if (shot == nullptr || !IsFire(*shot) || shot->definition->Id != kFirstFire || shot->drawMode == kFadingOut)
        continue;
      shot->drawMode = kFadingOut;
      shot->alpha = 255.0f;
      shot->tintA = 10.0f;
      --fires;
    }
    return;
  }
  if (wanted <= fires)
    return;
  const Footprint f = FootprintOf(unit);
  const int32_t n = wanted - fires;
  for (int32_t i = 0; i < n; ++i) {
    for (uint32_t id : unit.attachedShots) {
      cShot* shot = AttachedShot(unit, id);
      if (shot == nullptr || !IsFire(*shot) || shot->definition->Id == kLastFire)
        continue;
      if (unit.NextRandom() % 3 == 0)
        shot->definition = &gWorld.efects.definitions[shot->definition->Id + 1];
    }
    const int32_t r1 = unit.NextRandom();
    const int32_t a = ((f.h - 2) * (r1 % 32767)) / 32767 + 1;
    const int32_t r2 = unit.NextRandom();
    const int32_t b = ((r2 % 32767) * (f.w - 2)) / 32767 + 1;
    const float height = FootprintHeight(f, a, b);
    const MapCoord cell = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(f.anchor, kDirNE, a), kDirNW, b);
    const int32_t m = std::min(n, 7);
    const int32_t stage = kFirstFire + unit.NextRandom() % m;
    gSyncLog.RecordFloat(kHouseSync, line, height);
    const int32_t v = unit.NextRandom() % 10 - 5;
    const auto fx = static_cast<float>(cell.x), fy = static_cast<float>(cell.y);
    cShot* fire = gWorld.shots.AddShot(fx, fy, stage, fx, fy, height, height, v, 1);
    if (fire == nullptr)
      continue;
    fire->flight.height = height;
    fire->drawMode = kFadingIn;
    fire->alpha = 1.0f;
    fire->tintA = 10.0f;
    fire->fogShade = 0;
    fire->attachList = &unit.attachedShots;
    unit.attachedShots.push_back(static_cast<uint32_t>(fire->slot));
    if (hitShot != nullptr)
      TakeOverFlight(unit, f, *fire, *hitShot);
  }
}

// A shot that stands where it was started: a fall of an effect at a cell.
cShot* Fall(MapCoord cell, int32_t effect) {
  return gWorld.shots.AddShot(static_cast<float>(cell.x), static_cast<float>(cell.y), effect, 0.0f, 0.0f, 0, 0);
}

// The owner's losses in a row: a loss within two game hours of the last one lengthens the streak.
void CountLoss(cPlayer& owner) {
  const int32_t now = gGame.Timers.GameSecondClock;
  owner.lossAlarm = 0;
  if (now < owner.BuildingLossTime || now - owner.BuildingLossTime > kStreakSeconds)
    owner.BuildingLossCount = 0;
  else
    ++owner.BuildingLossCount;
  owner.BuildingLossTime = now;
}

// The soldiers inside the building (lifted, not flying, on its footprint) die with it.
void RemoveSoldiersInside(const Footprint& f) {
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& u = gWorld.objekty.units[slot];
    if (!u.IsAlive() || u.soldier == nullptr || u.lifted == 0)
      continue;
    const cPersonType* row = u.soldier->PersonRow;
    if (row != nullptr && row->Air_unit != 0)
      continue;
    int32_t gx = 0, gy = 0;
    GridDelta(f.anchor.x, f.anchor.y, u.cellX, u.cellY, gx, gy);
    if (gx >= 0 && gx < f.w && gy >= 0 && gy < f.h) {
      u.Remove();
      u.Delete();
    }
  }
}

// The falling bomb of building type 161 drops its bomb and spreads the blast influence.
void DropBomb(const cHouse& house) {
  const cBuildingType* bomb = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, kFallingBombType);
  if (bomb == nullptr || house.unit->animation == nullptr || house.unit->animation != bomb->ObjectDefs[3])
    return;
  const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, kBombSpell);
  const int32_t attack = spell != nullptr ? spell->Attack : 0;
  const MapCoord at{house.position[0], house.position[1]};
  if (cShot* shot = Fall(at, kBombEffect))
    shot->damage = attack;
  if (cVlivType* row = VlivRowById(kBlastRow)) {
    const int32_t r = gWorld.efects.definitions[kBombReachEffect].dosah_expl;
    DeployPropertyAtArea(*row, at.x, at.y, r, attack / 4, nullptr, r > 8);
  }
}

// The ruin for a footprint: the first of the ruin pictures, small to large, deep enough for the
// footprint's smaller side.
sObjectDefinition* RuinFor(int32_t w, int32_t h) {
  const int32_t s = std::min(w, h);
  int32_t index = kFirstRuin;
  while (index < kLastRuin && s > gWorld.objekty.definitions[index].Size_RT)
    ++index;
  return &gWorld.objekty.definitions[index];
}

} // namespace

void cHouse::DamageBuilding(int32_t amount, bool quietDeath, cShot* hitShot) {
  if (buildingType != nullptr && buildingType->Id == kIndestructibleType)
    return;
  HouseInfo& live = info[0];
  const int32_t old = live.damage;
  const int64_t moved = static_cast<int64_t>(live.damage) + amount;
  live.damage = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, std::max(live.maxHitPoints, 0)));
  live.hitPoints = live.maxHitPoints - live.damage;
  if (unit != nullptr) {
    if (amount == 0)
      AdjustFires(*unit, live.damage / kPointsPerFire, hitShot, kFireAfterNullHit);
    if (old / kPointsPerFire != live.damage / kPointsPerFire)
      AdjustFires(*unit, live.damage / kPointsPerFire, hitShot, kFireAfterBucket);
  }
  // A building that has exploded already is not reported or destroyed a second time, and a
  // repair never destroys (a building without hit points stays at full damage when mended).
  if (live.damage != live.maxHitPoints || quietDeath || exploded || amount < 0)
    return;
  cPlayer* owner = Owner();
  if (owner != nullptr && owner == gGame.ConsolePlayer && gWorldServices.postReport != nullptr)
    gWorldServices.postReport(kReportDestroyed, position[0], position[1], true);
  if (unit != nullptr && gWorldServices.unitDestroyed != nullptr)
    gWorldServices.unitDestroyed(*unit);
  ExplodeBuilding();
}

void cHouse::ExplodeBuilding() {
  if (exploded || unit == nullptr)
    return;
  exploded = true;
  cUnit& u = *unit;
  cMapa& map = gWorld.mapa;

  cPlayer* owner = Owner();
  if (owner != nullptr && !IsSpecialBuildingType(&u))
    CountLoss(*owner);

  const Footprint f = FootprintOf(u);
  RemoveSoldiersInside(f);
  DropBomb(*this);

  const bool water = buildingType != nullptr && buildingType->Na_Vode != 0;
  const int32_t kind = gSyncLog.RecordInt(kHouseSync, kDebrisKind, u.NextRandom() % 3);
  const int32_t debris = kFirstDebris + kind;

  MapCoord rowStart = f.anchor;
  for (int32_t row = 0; row < f.h; ++row) {
    MapCoord cell = rowStart;
    for (int32_t column = 0; column < f.w; ++column) {
      const int32_t ox = gSyncLog.RecordInt(kHouseSync, kCellOffsetX, u.NextRandom() % 128 - 64);
      const int32_t oy = gSyncLog.RecordInt(kHouseSync, kCellOffsetY, u.NextRandom() % 128 - 64);
      const auto fx = static_cast<float>(cell.x), fy = static_cast<float>(cell.y);
      if (u.NextRandom() % 8 == 0 && !water) {
        if (cShot* shot = gWorld.shots.AddShot(fx, fy, debris, fx, fy, static_cast<float>(ox),
                                               static_cast<float>(oy), ox, oy))
          shot->alpha = 10.0f;
      }
      if (u.NextRandom() % 32 == 0) {
        const int32_t e = gSyncLog.RecordInt(kHouseSync, kFragment, u.NextRandom() % 7);
        Fall(cell, kFirstFragment + e);
      }
      cell = gWorld.mapa.StepDirection(cell, kDirNW, 1);
      PlaySoundAt(gWorld.soundTable.PickSoundFile(kExplosionSound, 0), cell.x, cell.y, false, 0.0f, true);
    }
    rowStart = gWorld.mapa.StepDirection(rowStart, kDirNE, 1);
  }

  const MapCoord centre = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(f.anchor, kDirNW, f.w / 2), kDirNE, f.h / 2);
  {
    const auto cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
    gWorld.shots.AddShot(cx, cy, debris, cx, cy, 0.0f, 0.0f, 0, 0);
  }

  for (uint32_t id : u.attachedShots) {
    if (cShot* shot = AttachedShot(u, id)) {
      shot->drawMode = kFadingOut;
      shot->alpha = 255.0f;
      shot->tintA = 100.0f;
      shot->attachList = nullptr;
    }
  }
  u.attachedShots.clear();

  const int32_t last = gSyncLog.RecordInt(kHouseSync, kFinalFragment, u.NextRandom() % 7);
  sObjectDefinition* shownNow = u.animation;
  // Removing the unit may free this building part: nothing of it is read after this point.
  map.RemoveBuildingFromCells(f.anchor.x, f.anchor.y);
  u.Remove();

  sObjectDefinition* ruin = RuinFor(f.w, f.h);
  Fall(centre, kFirstFragment + last);
  if (!water) {
    const MapCoord at = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(centre, kDirSW, ruin->Size_RT / 2), kDirSE, ruin->Size_LT / 2);
    if (cShot* shot = Fall(at, kRuinEffect)) {
      shot->bodyObject = ruin;
      shot->drawMode = kFadingOut;
      shot->tintA = 0.1f;
    }
  }
  if (cShot* shot = Fall(f.anchor, kCollapseEffect)) {
    shot->bodyObject = shownNow;
    shot->drawMode = kFadingOut;
    shot->tintA = 100.0f;
  }
}

int32_t cHouse::NativeVybuch(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  ExplodeBuilding();
  return 0;
}

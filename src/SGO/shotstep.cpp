// One step of a shot, run by its "ShotTest" timer on every computer: the fades, the flight of a
// projectile with its hit of a unit or the ground, the area property, the attached action, the
// trail puffs, the animation and the frame actions some definitions have (summons, removals,
// placed objects, the tower's shot, the quake), and the wrap of the animation. Every decision
// that can differ between computers is recorded as a check point of "efects"; units appear in
// value check points as slot + 1.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"
#include "utils/prefetch.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The definition of the tower's arrow.
constexpr int32_t kTowerArrow = 90;
constexpr float kFadeLimit = 1e-5f;
constexpr float kFadeInCap = 249.9999f;
constexpr float kLowFlight = 340.0f;

void Mark(uint16_t line) { gSyncLog.RecordMark(kEfectsSyncSource, line); }
bool ShotCheck(uint16_t line, bool value) { return gSyncLog.RecordBool(kEfectsSyncSource, line, value ? 1 : 0) != 0; }

// A unit as value check points carry it: its slot + 1, 0 for none.
uint32_t UnitValue(const cUnit* unit) { return unit != nullptr ? unit->slotIndex + 1 : 0; }

// The unit a handle names while its slot still holds that unit, dead or alive.
cUnit* HandleUnit(const UnitHandle& handle) {
  return handle.unit != nullptr && handle.unit->serial == handle.serial ? handle.unit : nullptr;
}

// The unit of a slot number of the occupant field; none for no slot or one beyond the units.
cUnit* UnitOfSlot(int32_t slot) {
  if (slot <= 0 || slot >= cObjekty::kFirstProbeSlot)
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// The unit whose number the cell's occupant field holds (its magnitude the slot).
cUnit* OccupantOf(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return nullptr;
  return UnitOfSlot(std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)));
}

// The record's own generator: one draw, 0..32767.
int32_t NextShotRandom(cShot& shot) {
  const uint32_t next = static_cast<uint32_t>(shot.seed) * 214013u + 2531011u;
  shot.seed = static_cast<int32_t>(next);
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

bool IsSoldierOfType(const cUnit& unit, uint8_t cPersonType::*flag) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->*flag != 0;
}

// The hit of a shot: kind 2, 3 for the definitions whose hits count as spells (the check point
// records the test), 4 for a flying hit of the healing growth when asked.
cDamageInfo ShotHit(cShot& shot, uint16_t kindLine, int32_t flyingLine) {
  const int32_t id = shot.definition->Id;
  cDamageInfo hit;
  hit.rule = DamageRule::ShotHit;
  hit.damageKind = 2;
  if (ShotCheck(kindLine, id == 36 || id == 20 || id == 50))
    hit.damageKind = 3;
  if (flyingLine >= 0 && ShotCheck(static_cast<uint16_t>(flyingLine), id == 61))
    hit.damageKind = 4;
  hit.attacker = shot.source.Get();
  hit.shot = &shot;
  hit.amount = shot.damage;
  return hit;
}

void AddPoison(cUnit& unit, const cShot& shot, uint16_t line) {
  if (ShotCheck(line, unit.soldier != nullptr && shot.definition->poison != 0))
    unit.soldier->AddDamageTaken(shot.definition->poison);
}

// The explosion's property change at the shot's cell: the blast influence, a quarter of the
// damage, wide above radius 8. Without the influence row nothing is deployed.
void DeployAreaProperty(cShot& shot) {
  cVlivType* row = VlivRowById(kBlastInfluence);
  if (row == nullptr)
    return;
  const int32_t r = shot.definition->dosah_expl;
  DeployPropertyAtArea(*row, static_cast<int32_t>(shot.flight.x), static_cast<int32_t>(shot.flight.y), r,
                       shot.damage / 4, shot.source.Get(), r > 8);
}

// A moving shot carries the centre of its fixed-cell range conditions along.
void MoveRangeCentres(cShot& shot) {
  for (const cRefPtr<cRefCounted>& entry : shot.deployers) {
    auto* deployer = dynamic_cast<cConditionalDeployer*>(entry.Get());
    const auto* named = dynamic_cast<const cAffectorDeployer*>(entry.Get());
    if (!ShotCheck(1025, named != nullptr && named->GetClassName() == "cConditionalDeployer") || deployer == nullptr)
      continue;
    cUnitCondition* condition = deployer->condition.Get();
    if (!ShotCheck(1028, condition != nullptr && condition->GetClassName() == "cInRangeCondition"))
      continue;
    auto* range = static_cast<cInRangeCondition*>(condition);
    range->pointX = static_cast<int32_t>(shot.flight.x);
    range->pointY = static_cast<int32_t>(shot.flight.y);
  }
}

void PlayShotSound(const cShot& shot) {
  const std::string& name = shot.definition->soundName;
  if (gSoundOn && !name.empty())
    PlaySoundAt(name, static_cast<int32_t>(shot.flight.x), static_cast<int32_t>(shot.flight.y), false, 0.0f,
                false);
}

int32_t FrameCount(const sEffectDefinition& d) { return d.animation != nullptr ? d.animation->frameCount : 0; }

// n steps in a direction from the cell, clamped to the map.
MapCoord StepsFrom(int32_t x, int32_t y, int dir, int n) {
  MapCoord out;
  gWorld.mapa.StepDirection(out, x, y, dir, n);
  return out;
}

void PlaceObject(MapCoord at, int32_t definition) { gWorld.mapa.InsertVec(at.x, at.y, definition, 1); }

// Writes the object into the live and the remembered thing of a cell.
void SetCellThings(MapCoord at, int32_t definition) {
  cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(at.x, at.y))
    return;
  MapCell& cell = map.Cell(at.x, at.y);
  cell.contents.thing = static_cast<int16_t>(definition);
  cell.remembered.thing = static_cast<int16_t>(definition);
  ViewUnchangedFlag = 0;
}

// A quake's blow: a plain hit, then both of the unit's queues aborted and interrupted.
void QuakeBlow(cUnit& unit, int32_t amount, uint16_t line) {
  Mark(line);
  cDamageInfo hit;
  hit.amount = amount;
  unit.TakeDamage(&hit);
  unit.AbortQueues(3);
}

} // namespace

void cShots::ProcessShot(int32_t slot) {
  if (slot < 0 || slot >= kCapacity)
    return;
  cShot& shot = shots[slot];
  ++shot.stepCount;
  if (shot.slot == 0 || shot.definition == nullptr)
    return;
  const sEffectDefinition& d = *shot.definition;

  // The fades.
  if (d.MizetRychl != 0) {
    shot.alpha -= d.MizetRychl;
    if (shot.alpha <= kFadeLimit) {
      shot.Remove();
      return;
    }
  }
  if (shot.drawMode == 2)
    shot.alpha += shot.tintA;
  else if (shot.drawMode == 3)
    shot.alpha -= shot.tintA;
  if (shot.drawMode == 3 && shot.alpha <= kFadeLimit) {
    shot.Remove();
    return;
  }
  if (shot.drawMode == 2 && shot.alpha > kFadeInCap) {
    shot.alpha = 255.0f;
    shot.drawMode = 0;
  }

  cPrimyLet& f = shot.flight;
  const bool projectile = d.Strela != 0;
  if (projectile && f.stepper.active != 0) {
    Mark(1013);
    gSyncLog.RecordFloat(kEfectsSyncSource, 1015, f.height);
    const float oldX = f.x, oldY = f.y;
    const int32_t oldLayer = shot.layer;
    f.Update(d.Rychlost);
    gSyncLog.RecordFloat(kEfectsSyncSource, 1017, f.height);
    const auto x = static_cast<int32_t>(f.x), y = static_cast<int32_t>(f.y);
    if (ShotCheck(1019, x != static_cast<int32_t>(oldX) || y != static_cast<int32_t>(oldY)))
      MoveRangeCentres(shot);
    shot.layer = ShotCheck(1049, f.height <= kLowFlight) ? 2 : 3;
    UpdateShotCellLink(oldLayer == 2 ? static_cast<int32_t>(oldX) : -1, static_cast<int32_t>(oldY),
                       shot.layer == 2 ? x : -1, y, &shot);

    cUnit* u = HandleUnit(f.hitUnit);
    bool hit = ShotCheck(1056, u != nullptr);
    if (ShotCheck(1057, d.Id == 81 && u != nullptr)) {
      // The healing growth passes buildings and the living.
      gSyncLog.RecordValue(kEfectsSyncSource, 1059, u->building != nullptr ? UnitValue(u) : 0);
      if (u->building != nullptr)
        hit = false;
      if (ShotCheck(1060, u->soldier != nullptr && !IsSoldierOfType(*u, &cPersonType::Typ_undea)))
        hit = false;
    }
    if (ShotCheck(1069, hit)) {
      if (ShotCheck(1071, IsSoldierOfType(*u, &cPersonType::Air_unit)) && shot.attachList != &u->attachedShots) {
        u->attachedShots.push_back(static_cast<uint32_t>(slot));
        shot.attachList = &u->attachedShots;
      }
      if (gSyncLog.RecordInt(kEfectsSyncSource, 1078, u->IsAlive() ? 1 : 0) != 0) {
        cDamageInfo damage = ShotHit(shot, 1085, 1087);
        AddPoison(*u, shot, 1094);
        Mark(1097);
        u->TakeDamage(&damage);
        if (gSyncLog.RecordInt(kEfectsSyncSource, 1100, d.dosah_expl) != 0)
          DeployAreaProperty(shot);
      }
      if (ShotCheck(1111, EndShot(slot) >= 0))
        return;
    } else {
      ShotCheck(1115, f.groundHit != 0);
      if (ShotCheck(1116, f.groundHit != 0)) {
        if (gSyncLog.RecordInt(kEfectsSyncSource, 1118, d.dosah_expl) != 0)
          DeployAreaProperty(shot);
        if (ShotCheck(1128, EndShot(slot) >= 0))
          return;
      }
    }
  } else {
    if (projectile) {
      if (cUnit* u = shot.target.Get()) {
        int32_t cx = u->cellX, cy = u->cellY;
        u->GetCentre(cx, cy);
        int32_t dx = 0, dy = 0;
        GridDelta(cx, cy, static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), dx, dy);
        if (ShotCheck(1136, static_cast<float>(dx) * static_cast<float>(dx) +
                                static_cast<float>(dy) * static_cast<float>(dy) <
                            9.0f)) {
          cDamageInfo damage = ShotHit(shot, 1142, -1);
          Mark(1146);
          u->TakeDamage(&damage);
          AddPoison(*u, shot, 1148);
        }
      }
    }
    if (d.dosah_expl != 0) {
      Mark(1157);
      DeployAreaProperty(shot);
    }
    if (!projectile && f.controller)
      if (cRefPtr<cTrackControler> running = f.controller)
        running->Update(d.Rychlost);
    const int32_t count = FrameCount(d);
    const bool playedOnce = !projectile && d.Jen_Jednou != 0 &&
                            ((shot.frame == count - 1 && d.Tam_Zpatky == 0) ||
                             (shot.frame == 0 && d.Tam_Zpatky != 0 && shot.backwards != 0));
    if ((projectile || playedOnce) && EndShot(slot) >= 0)
      return;
  }

  if (shot.action)
    if (cRefPtr<cActionControler> action = shot.action)
      action->Update();

  // The trail puff: a copy of the record turned into the trail's definition.
  if (d.traileff != 0 && (d.EACH_A_COU == 0 || shot.stepCount % d.EACH_A_COU == 0) && d.traileff > 0 &&
      d.traileff < cEfects::kCapacity) {
    if (cShot* puff = CloneShot(shot)) {
      const sEffectDefinition& trail = gWorld.efects.definitions[d.traileff];
      puff->definition = &gWorld.efects.definitions[d.traileff];
      puff->timer->SetDueTime(
          static_cast<int32_t>(static_cast<float>(puff->timer->StartTime) + static_cast<float>(trail.Cas)));
      puff->frame = 0;
      puff->damage = 0;
      puff->source.Reset();
      puff->flight.heading = 0;
      puff->flight.hitUnit.Reset();
      puff->alpha = trail.Alpha != 0 ? static_cast<float>(trail.Alpha) : 255.0f;
    }
  }

  // The frame step; an orbit sets the frame itself.
  if (!(f.controller && f.controller->HasOrbitRadius()))
    shot.frame += shot.backwards != 0 ? -1 : 1;

  RunFrameActions(shot);
  if (shot.slot == 0)
    return;

  const int32_t count = FrameCount(d);
  if (d.animation == nullptr)
    return;
  if (shot.frame == count && shot.backwards == 0) {
    if (d.Tam_Zpatky != 0) {
      shot.frame = count - 2;
      shot.backwards = 1;
    } else if (d.Jen_Jednou != 0) {
      if (d.Zustat != 0)
        shot.frame = count - 1;
    } else {
      shot.frame = 0;
      if (d.Each_Anim != 0)
        PlayShotSound(shot);
    }
  } else if (shot.frame == -1 && shot.backwards != 0) {
    if (d.Each_Anim != 0)
      PlayShotSound(shot);
    shot.frame = 1;
    if (d.Jen_Jednou == 0)
      shot.backwards = 0;
  }
}

void cShots::RunFrameActions(cShot& shot) {
  const sEffectDefinition& d = *shot.definition;
  const int32_t id = d.Id, frame = shot.frame, last = FrameCount(d) - 1;
  const auto x = static_cast<int32_t>(shot.flight.x), y = static_cast<int32_t>(shot.flight.y);
  cMapa& map = gWorld.mapa;
  if (id == 17 && frame == 3) {
    // A summons on a free cell: the person type in the tag's low half, its owner in the high.
    if (map.IsInsideMap(x, y) && map.Cell(x, y).contents.occupant == 0) {
      gGame.UnitCreation = false;
      const int32_t slot = gWorld.objekty.CreateUnit(x, y, shot.tag & 0xFFFF, static_cast<int16_t>(shot.tag >> 16), 3,
                                                     0, 0, nullptr, 0);
      gGame.UnitCreation = true;
      // A summoned unit is the summoner's own: nothing of a conversion stays on it.
      if (slot != 0)
        gWorld.objekty.units[slot].conversionWord = 0;
    }
  }
  if (id == 27 && frame == 3) {
    if (map.IsInsideMap(x, y) && map.Cell(x, y).contents.occupant > 0)
      if (cUnit* unit = UnitOfSlot(map.Cell(x, y).contents.occupant)) {
        unit->Remove();
        unit->Delete();
      }
  }
  if (id >= 82 && id <= 89 && frame == 13) {
    cUnit* tower = shot.source.Get();
    if (tower != nullptr && tower->building != nullptr && shot.tag != 0)
      StartTowerShot(shot);
  }
  if (id == 62 && frame == 4)
    Quake(shot);
  if (id == 16 && frame == 0)
    PlaceObject(StepsFrom(x, y, 4, 4), 226);
  if (id == 56 && frame == 0)
    PlaceObject(StepsFrom(x, y, 2, 4), 357);
  if (id == 57 && frame == last) {
    SetCellThings({x, y}, 369);
    SetCellThings(StepsFrom(x, y, 4, 5), 371);
  }
  if (id == 58 && frame == 0)
    PlaceObject(StepsFrom(x, y, 4, 4), 368);
  if (id == 59 && frame == last) {
    SetCellThings({x, y}, 375);
    SetCellThings(StepsFrom(x, y, 2, 5), 376);
  }
  if (id == 60 && frame == 0)
    PlaceObject(StepsFrom(x, y, 2, 4), 374);
}

void cShots::StartTowerShot(cShot& shot) {
  cUnit* tower = shot.source.Get();
  const cMapa& map = gWorld.mapa;
  int32_t bx = 0, by = 0;
  tower->GetCentre(bx, by);
  const uint32_t a = static_cast<uint32_t>(shot.tag) & 0xFFFF, b = static_cast<uint32_t>(shot.tag) >> 16;
  int32_t tx = static_cast<int32_t>(a), ty = static_cast<int32_t>(b);
  float offset = 0;
  bool aimed = true;
  if (b == 0 && a != 0) {
    // A unit slot; beyond the unit table there is no unit to aim at.
    cUnit* target = UnitOfSlot(static_cast<int32_t>(a));
    aimed = target != nullptr;
    if (target != nullptr) {
      tx = target->cellX;
      ty = target->cellY;
      if (IsSoldierOfType(*target, &cPersonType::Air_unit)) {
        tx = static_cast<int32_t>(target->flight.x);
        ty = static_cast<int32_t>(target->flight.y);
        offset = -target->GetRadius();
      } else if (target->building != nullptr) {
        target->GetCentre(tx, ty);
      }
    }
  }
  const cBuildingType* type = tower->building->buildingType;
  const sEffectDefinition& arrow = gWorld.efects.definitions[kTowerArrow];
  if (aimed && arrow.loaded != 0) {
    const int32_t ls = map.IsInsideMap(bx, by) ? map.Cell(bx, by).terrain.height : 0;
    const int32_t lt =
        gSyncLog.RecordInt(kEfectsSyncSource, 1260, map.IsInsideMap(tx, ty) ? map.Cell(tx, ty).terrain.height : 0);
    gSyncLog.RecordFloat(kEfectsSyncSource, 1261, offset);
    const float h = static_cast<float>(4 * lt) - offset;
    const int32_t attack = type != nullptr ? type->UtoC : 0;
    const auto fbx = static_cast<float>(bx), fby = static_cast<float>(by);
    const auto ftx = static_cast<float>(tx), fty = static_cast<float>(ty);
    cShot* fired = AddShot(fbx, fby, kTowerArrow, ftx, fty, static_cast<float>(4 * ls + 20) + 0.01f, h, 0, attack);
    if (fired != nullptr) {
      gSyncLog.RecordInt(kEfectsSyncSource, 1265, lt);
      gSyncLog.RecordFloat(kEfectsSyncSource, 1266, offset);
      // The arc is set up again from the target's level, which is the one the arrow flies.
      fired->flight.Attach(new cBalisticTrackControler(&fired->flight, fbx, fby, ftx, fty, arrow.Rychlost,
                                                       static_cast<float>(4 * lt + 20) + 0.01f, h, 0));
      fired->damage = attack;
      fired->source = shot.source;
      ProcessShot(fired->slot);
    }
  }
  shot.tag = 0;
}

void cShots::Quake(cShot& shot) {
  const cMapa& map = gWorld.mapa;
  const auto x = static_cast<int32_t>(shot.flight.x), y = static_cast<int32_t>(shot.flight.y);
  if (cUnit* centre = OccupantOf(x, y)) {
    const int32_t v = NextShotRandom(shot);
    QuakeBlow(*centre, v % 10 + 15, 1291);
  }
  const int parity = RowParity(y);
  for (int dir = 0; dir < 8; ++dir) {
    const int32_t nx = std::clamp(x + GridDirTable[parity][dir][0], 0, std::max(map.W - 1, 0));
    const int32_t ny = std::clamp(y + GridDirTable[parity][dir][1], 0, std::max(map.H - 1, 0));
    if (cUnit* neighbour = OccupantOf(nx, ny)) {
      const int32_t v = NextShotRandom(shot);
      QuakeBlow(*neighbour, v % 5 + 10, 1308);
    }
  }
}

void ShotTest(cGameTimer* timer) { gWorld.shots.ProcessShot(timer->tag); }

void PrefetchShotTest(const cGameTimer* timer, int stage) {
  const int32_t slot = timer->tag;
  if (slot < 0 || slot >= cShots::kCapacity)
    return;
  const cShot& shot = gWorld.shots.shots[slot];
  if (stage == 0) {
    PrefetchObject(&shot);
    return;
  }
  if (const cTrackControler* controller = shot.flight.controller.Get())
    PrefetchBytes(controller, sizeof(cTrackControler));
  // The cell the flight starts its step in, which the step probes and whose shot list it updates;
  // the position is tested before it is converted, as a saved game may bring any value.
  const cMapa& map = gWorld.mapa;
  const float x = shot.flight.x, y = shot.flight.y;
  if (x >= 0.0f && y >= 0.0f && x < static_cast<float>(map.W) && y < static_cast<float>(map.H))
    PrefetchObject(&map.Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)));
  if (const ShotListBlock* block = shot.cellBlock)
    PrefetchBytes(block, sizeof block->count + sizeof block->blocking + sizeof block->shots[0]);
}

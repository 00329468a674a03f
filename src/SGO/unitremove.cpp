// The end of a unit: the dying micro-operation (falling, lying wounded and bleeding, getting up
// or dying), and the three steps that take a unit out of the world. Remove ends the unit's life
// (its handles are stale from then on), Delete takes it off the remembered layer, Release frees
// what it holds. The slot itself is given back by the slot-release step, after the network
// step, so that every computer reuses the same slot on the same update.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "SGO/unitsyncrecords.h"
#include "SGO/worldservices.h"
#include "ai/pathpool.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"

#include <algorithm>

namespace {

constexpr int32_t kDeathController = 7;
constexpr int32_t kDefaultDeathSound = 5;
constexpr int32_t kCorpseEffect = 106;
// The corpse's drawing: fading out (mode 3) by 0.1 of alpha per step.
constexpr int32_t kCorpseDrawMode = 3;
constexpr float kCorpseFadeStep = 0.1f;
constexpr int32_t kFeedingRace = 2;
constexpr int32_t kBloodlessRace = 4;
constexpr uint32_t kStorehouseBit = 1u << 9;
constexpr float kRemoveFarMineDistance = 2000000.0f;

// The states of the dying micro-operation, kept in its first scratch word.
enum DyingState : uint32_t { kStart = 0, kFalling = 1, kLying = 2, kExpiring = 3, kDead = 4, kGone = 5 };

bool IsMachine(const cUnit& unit) {
  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  return row != nullptr && row->Typ_machi != 0;
}

int32_t RaceIdOf(const cUnit& unit) {
  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  return row != nullptr && row->Race != nullptr ? row->Race->Id : 0;
}

// The sight taken away and given back, so that it follows a change of the downed state.
void ResetSight(cUnit& unit, uint8_t downed) {
  unit.UpdateSight(false, -1, -1, -1, -1);
  unit.downed = downed;
  if (unit.RelationToConsole())
    unit.UpdateSight(true, -1, -1, -1, -1);
}

void GetUp(cUnit& unit) {
  ResetSight(unit, 0);
  unit.EndMicroOp();
}

// Shows the controller's current record in the unit's facing.
void ShowControllerRecord(cUnit& unit) {
  int32_t rect[4];
  unit.SelectAnimation(rect);
}

// One update of the death animation; true when it has reached its end.
bool PlayDeath(cUnit& unit, UnitMicroOp& record) {
  auto* controller = static_cast<cAnimSequence*>(unit.animationController);
  ShowControllerRecord(unit);
  const sObjectDefinition* shown = unit.CurrentAnimation();
  const int32_t state = controller != nullptr ? static_cast<int32_t>(unit.animationTime) : 0;
  gSyncLog.RecordInt(kUnitSyncSource, 4301, state);
  gSyncLog.RecordInt(kUnitSyncSource, 4302, shown != nullptr ? shown->id : 0);
  gSyncLog.RecordInt(kUnitSyncSource, 4303, unit.direction);
  if (shown != nullptr && shown->Faze != 0 && state == shown->Faze)
    record.state.w[3] = static_cast<uint32_t>(shown->Id_Efect);
  const bool ended = controller == nullptr || controller->IsAtEnd(unit.animationTime);
  if (controller != nullptr)
    controller->Advance(unit.animationTime, 1.0f);
  ShowControllerRecord(unit);
  return ended;
}

void PayKiller(cUnit& unit, uint32_t killerSlot) {
  if (killerSlot == 0 || killerSlot >= static_cast<uint32_t>(cObjekty::kUnitSlots))
    return;
  cUnit& killer = gWorld.objekty.units[killerSlot];
  cSoldier* soldier = killer.soldier;
  if (!killer.IsAlive() || soldier == nullptr || soldier->PersonRow == nullptr || soldier->PersonRow->Race == nullptr)
    return;
  if (soldier->OwnerPlayer != nullptr)
    ++soldier->OwnerPlayer->ZabilJednotek;
  const cPersonType* dead = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  int32_t& hp = soldier->CurrentProps.properties[sProperties::kHitPoints];
  const int32_t maximum = soldier->BaseProps.properties[sProperties::kHitPoints];
  if (soldier->PersonRow->Race->Id == kFeedingRace && dead != nullptr && dead->Typ_human != 0 && hp < maximum)
    hp = std::min(hp + std::max(maximum / 100, 1), maximum);
}

void StartFadingSight(const cUnit& unit) {
  if (unit.sightRadius == 0)
    return;
  auto* position = new cStaticParametrSource;
  position->count = 2;
  position->values[0] = static_cast<float>(unit.cellX);
  position->values[1] = static_cast<float>(unit.cellY);
  auto* radius = new cTwoFrameParametrSource;
  radius->count = 1;
  radius->startValues[0] = static_cast<float>(unit.sightRadius);
  radius->endValues[0] = 0.0f;
  radius->startTime = GameTimeMs();
  radius->endTime =
      radius->startTime + static_cast<uint32_t>(static_cast<float>(unit.sightRadius) / 10.0f * 1000.0f);
  cRefPtr<cCircularReflector> reflector = AdoptRef(new cCircularReflector);
  reflector->sources[0] = AdoptRef<cParametrSource>(position);
  reflector->sources[1] = AdoptRef<cParametrSource>(radius);
  AddRefAndStart(*reflector);
  gWorld.lightSources.push_back(cRefPtr<cRefCounted>(reflector.Get()));
}

// The height step of the view for shots that the simulation starts: fixed in network games,
// where every computer has its own zoom.
int32_t SimulationHeightStep() { return gWorld.IsNetworkGame() ? 4 : gWorld.zoom.heightStep; }

void DeathSteps(cUnit& unit, UnitMicroOp& record) {
  PayKiller(unit, record.argA);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  if (gGame.Overlay.RemoveUnit(slot))
    CallHook(gUnitCreationServices.refreshSelection);
  StartFadingSight(unit);

  const int32_t level = gWorld.mapa.Cell(unit.cellX, unit.cellY).terrain.height;
  const int32_t height = -(SimulationHeightStep() * level);
  const auto fx = static_cast<float>(unit.cellX), fy = static_cast<float>(unit.cellY);
  const bool ownEffect = record.state.w[3] != 0;
  const int32_t effect = ownEffect ? static_cast<int32_t>(record.state.w[3]) : kCorpseEffect;
  cShot* corpse = gWorld.shots.AddShot(fx, fy, effect, fx, fy, static_cast<float>(height), 0.0f, height, 0);
  // The common corpse fades out slowly.
  if (corpse != nullptr && !ownEffect) {
    corpse->drawMode = kCorpseDrawMode;
    corpse->tintA = kCorpseFadeStep;
  }

  cPlayer* owner = unit.GetOwner();
  if (owner != nullptr)
    ++owner->MneZabiliJednotek;
  CallHook(gWorldServices.unitDestroyed, unit);
  if (owner != nullptr)
    owner->UpdateHireableHeroes();
  unit.UpdateSight(false, -1, -1, -1, -1);

  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  if (row != nullptr && row->Mrtvola != 0) {
    sObjectDefinition* shown = unit.CurrentAnimation();
    if (corpse != nullptr) {
      // The corpse draws the unit's last picture in its facing.
      corpse->bodyObject = shown;
      corpse->bodyWordA = corpse->bodyWordB = 0;
      corpse->bodyFacing = unit.direction;
      const bool visible = (unit.soldier != nullptr && unit.soldier->OwnerPlayer == gGame.ConsolePlayer) ||
                           unit.visibleFootprintCells != 0;
      corpse->visible = corpse->alwaysVisible = visible ? 1 : 0;
    } else {
      CellContents& contents = gWorld.mapa.Cell(unit.cellX, unit.cellY).contents;
      if (contents.thing == 0 && shown != nullptr) {
        contents.thing = static_cast<int16_t>(shown->id);
        contents.thingRow = contents.thingColumn = 0;
      }
    }
  }

  unit.Remove();
  unit.Delete();
  gGame.Overlay.RemoveUnit(slot);
}

// Attached shots end with their unit; each one leaves the list as it is removed.
void EndAttachedShots(cUnit& unit) {
  std::vector<uint32_t>& attached = unit.attachedShots;
  while (!attached.empty()) {
    const uint32_t id = attached.back();
    cShot* shot = id < static_cast<uint32_t>(cShots::kCapacity) ? &gWorld.shots.shots[id] : nullptr;
    if (shot != nullptr && shot->attachList == &attached)
      shot->Remove();
    if (!attached.empty() && attached.back() == id)
      attached.pop_back();
  }
}

void ClearRouteAndPath(cUnit& unit) {
  unit.route.clear();
  unit.route.shrink_to_fit();
  unit.foundPath.clear();
  unit.foundPath.shrink_to_fit();
  unit.routeState = unit.routePosition = 0;
  unit.routeRemaining = 0;
  unit.searchState = unit.foundPathPosition = 0;
  unit.foundPathLength = 0;
}

void ResetBehaviour(cUnit& unit) {
  ReleasePathObject(unit.pathObject);
  std::fill(std::begin(unit.flags16), std::end(unit.flags16), uint8_t{0});
  unit.behaviour.Reset();
  unit.behaviour.unseenMelee.unit.Reset();
  unit.behaviour.unseenShot.unit.Reset();
}

void ClearLifeWords(cUnit& unit) {
  ReleasePathObject(unit.pathObject);
  unit.pathBudget = 0;
  unit.downed = 0;
  std::fill(std::begin(unit.serialWords), std::end(unit.serialWords), 0u);
}

void RemoveBuildingFromWorld(cUnit& unit) {
  cHouse& house = *unit.building;
  gWorld.buildingsChanged = 1;
  const cBuildingType* type = house.buildingType;
  cPlayer* owner = house.Owner();
  if (type != nullptr && (type->tag & kStorehouseBit) != 0 && owner != nullptr) {
    owner->BuildingsChanged = 1;
    owner->BuildingsChangedDistance = kRemoveFarMineDistance;
  }
  if (cTown* town = house.info[0].town) {
    town->RemoveHouse(static_cast<int32_t>(unit.slotIndex));
  }
  cMapa& map = gWorld.mapa;
  if (map.loading == 0) {
    const sObjectDefinition* shape = unit.CurrentAnimation();
    const int32_t w = shape != nullptr ? shape->Size_LT : 1;
    const int32_t h = shape != nullptr ? shape->Size_RT : 1;
    MapCoord area;
    map.StepDirection(area, unit.cellX, unit.cellY, kDirS, 5);
    map.FreeBuildingArea(area.x, area.y, w + 10, h + 10);
  }
  if (owner != nullptr)
    owner->RebuildBuildArea();
}

} // namespace

void MicroDying(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1) {
    GetUp(unit);
    return;
  }
  uint32_t& state = record.state.w[0];
  gSyncLog.RecordValue(kUnitSyncSource, 4310, state);
  switch (state) {
  case kStart: {
    record.state.w[2] = 0;
    cAnimSequence* death = nullptr;
    if (unit.soldier != nullptr && unit.soldier->PersonRow != nullptr)
      death = unit.soldier->PersonRow->PersonSequences[kDeathController].Get();
    bool startedAnew = false;
    if (unit.animationController != death) {
      unit.animationController = death;
      unit.animationTime = 0;
      ShowControllerRecord(unit);
      gSyncLog.RecordFloat(kUnitSyncSource, 4311, death != nullptr ? death->GetLength() : 0.0f);
      startedAnew = true;
    }
    if ((record.argB & 1) != 0) {
      state = IsMachine(unit) ? kLying : kFalling;
      ResetSight(unit, 1);
    } else {
      state = kExpiring;
    }
    const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
    if (gGame.SoundOn && startedAnew && row != nullptr) {
      const int32_t sound = row->Sid_Smrt != 0 ? row->Sid_Smrt : kDefaultDeathSound;
      PlaySoundAt(gWorld.soundTable.PickSoundFile(sound, 0), unit.cellX, unit.cellY, false, 0.0f, true);
    }
    return;
  }
  case kFalling:
  case kExpiring:
    if (PlayDeath(unit, record))
      state = state == kFalling ? kLying : kDead;
    return;
  case kLying: {
    const int32_t hp = unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[sProperties::kHitPoints] : 0;
    if (gSyncLog.RecordBool(kUnitSyncSource, 4320, hp < 1 ? 1 : 0)) {
      state = IsMachine(unit) ? kExpiring : kDead;
      return;
    }
    if (gSyncLog.RecordBool(kUnitSyncSource, 4321, hp > GetDeathThreshold(unit) ? 1 : 0)) {
      GetUp(unit);
      return;
    }
    if (++record.state.w[2] > 19) {
      record.state.w[2] -= 20;
      if (!IsMachine(unit) && RaceIdOf(unit) != kBloodlessRace)
        --unit.soldier->CurrentProps.properties[sProperties::kHitPoints];
    }
    return;
  }
  case kDead:
    DeathSteps(unit, record);
    // The record may have been cleared with the unit; the operation is over either way.
    record.state.w[0] = kGone;
    return;
  default:
    return;
  }
}

void cUnit::Remove() {
  std::fill(std::begin(flags10), std::end(flags10), uint8_t{0});
  orderTargets[0] = orderTargets[1] = orderTargets[3] = 0;
  insideHolder = 0;

  // Carried units go with their carrier; one already gone no longer resolves.
  while (!heldUnits.empty()) {
    cUnit* held = heldUnits.front().Get();
    heldUnits.pop_front();
    if (held != nullptr) {
      held->Remove();
      held->Delete();
    }
  }

  if (soldier != nullptr && soldier->HeroRow != nullptr && soldier->OwnerPlayer != nullptr)
    soldier->OwnerPlayer->OnHeroRemoved(soldier);
  affectors.clear();
  deployers.clear();
  moveParameter = savedMoveParameter = 2000.0f;
  lastArrivalTime = 0;
  visCircleMode = 0;

  const int32_t slot = static_cast<int32_t>(slotIndex);
  for (Skupina& group : gGame.Groups)
    group.Ovl.RemoveUnit(slot);

  if (building != nullptr && IsAlive())
    RemoveBuildingFromWorld(*this);
  if (soldier != nullptr)
    MinimapUpdateUnit();
  UnlinkFromList();

  if (liveCellCount != 0) {
    const cPersonType* row = soldier != nullptr ? soldier->PersonRow : nullptr;
    const bool flyer = row != nullptr && row->Air_unit != 0;
    if (!flyer && lifted == 0) {
      MarkOnMap(1);
      lifted = 1;
    }
    gWorld.mapa.ClearFootprint(slot);
    // The unit is off the live layer now, whatever its count said: a count that stayed above 0
    // would send Release back here without end.
    liveCellCount = 0;
  }

  // The block lists that area searches walk: a building's at its anchor, a soldier's at its cell.
  cMapa& map = gWorld.mapa;
  if (building != nullptr) {
    if (map.IsInsideMap(building->position[0], building->position[1]))
      map.buildingBuckets[cMapa::BucketOf(building->position[0], building->position[1])].erase(
          static_cast<uint16_t>(slot));
  } else if (soldier != nullptr && map.IsInsideMap(cellX, cellY)) {
    map.soldierBuckets[cMapa::BucketOf(cellX, cellY)].erase(static_cast<uint16_t>(slot));
  }

  UpdateSight(false, -1, -1, -1, -1);
  flags &= ~kUnitAlive;

  ResetBehaviour(*this);
  ClearRouteAndPath(*this);
  commands.Clear();
  orders.Clear();
  requests.Clear();
  microOp.code = 255;
  ClearLifeWords(*this);

  // What this computer's console player sees decides whether the unit is released now or keeps
  // its remembered look until the fog update deletes it. Its shots belong to the simulation,
  // which every computer runs alike: they end here either way.
  EndAttachedShots(*this);
  if (visibleFootprintCells != 0)
    Delete();
  if ((flags & kUnitFrozenLook) == 0)
    Release();
  UpdatePlayerProductionBlocks(GetOwner());
}

void cUnit::Delete() {
  if (building != nullptr)
    gWorld.buildingsChanged = 1;
  if (rememberedCellCount != 0) {
    MarkOnMap(2);
    rememberedCellCount = 0;
  }
  flags &= ~kUnitFrozenLook;
  if (!IsAlive())
    Release();
}

void cUnit::Release() {
  blockedWords[1] = 0;
  gGame.Overlay.RemoveUnit(static_cast<int32_t>(slotIndex));
  summoner.Reset();
  invulnerable = 0;
  AiDriven = 1;
  lastHitFrame = lastHitUpdate = 0;
  properties.clear();

  EndAttachedShots(*this);

  ResetBehaviour(*this);
  ClearRouteAndPath(*this);
  commands.Clear();
  orders.Clear();
  ClearLifeWords(*this);
  if (building != nullptr)
    gWorld.buildingsChanged = 1;
  else if (soldier != nullptr)
    MinimapUpdateUnit();

  if (liveCellCount != 0)
    Remove();
  if (rememberedCellCount != 0)
    Delete();

  if (timer != nullptr) {
    timer->Stop();
    timer = nullptr;
  }
  ClearRestores();

  if (building != nullptr) {
    // The building's own handles to this unit must not outlive the slot's life.
    if (building->target.unit == this)
      building->target.Reset();
    delete building;
    building = nullptr;
  }
  if (soldier != nullptr) {
    soldier->FreeArrays();
    delete soldier;
    soldier = nullptr;
  }
  ClearMembers();
  ClearRouteAndPath(*this);
}

void ReleaseDeadUnitSlots() {
  for (int32_t slot = 0; slot < SGO::kAckUnits; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.flags == 0)
      unit.inUse = 0;
  }
}

// ---- the fall and boarding commands ----------------------------------------------------------

bool CommandFall(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  uint32_t* w = record.state.w;
  if (queue.count > 0) {
    // A record waits behind the fall: the running micro-operation stops so that it can run.
    unit.PostMicroOp(-1, 0, 0, 0);
    queue.active = 0;
    return true;
  }
  if (w[0] != 0) {
    if (!unit.MicroOpFinished(w[9]))
      return true;
    queue.interrupt = queue.locked = queue.immediate = 0;
    queue.AbortAll();
    unit.forcedCommand.code = 0;
    queue.active = 0;
    return true;
  }
  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  if (row != nullptr && row->AnimGroups[kAnimDeath].defs[0] != nullptr) {
    w[9] = unit.PostMicroOp(12, record.argA, record.argB, record.argC);
    w[0] = 1;
    return true;
  }
  queue.active = 0;
  return true;
}

bool CommandBoard(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  uint32_t* w = record.state.w;
  // Even a discarded boarding posts its micro-operation: every computer must see it.
  if ((w[0] & 1) == 0) {
    w[9] = unit.PostMicroOp(15, record.argA, record.argB, record.argC);
    w[0] |= 1;
  }
  if (phase == 2)
    return false;
  if (!unit.MicroOpFinished(w[9]))
    return true;
  queue.active = 0;
  return true;
}

namespace {

const bool gDyingCommandsInstalled = [] {
  for (int32_t kind = 0; kind < kUnitKinds; ++kind)
    gUnitCommandTable[kind][11] = CommandFall;
  gUnitCommandTable[0][29] = CommandBoard;
  gUnitCommandTable[1][29] = CommandBoard;
  return true;
}();

} // namespace

// The shot table at work: the four ways to start a shot, the copy of a record for trails, the
// removal of one record or all, the cell search, the drawing entry and the sight test, and the
// saved form of the table and its records.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "platform/debugoutput.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Whether the local player's visibility grid marks the cell as seen.
bool LocallyVisible(int32_t x, int32_t y) {
  // The grid can be missing and the cell can lie off the map. Both tests come before the index is
  // worked out, so either case counts as unseen instead of reading outside the grid.
  const cMapa& map = gWorld.mapa;
  return map.SightGrid && map.IsInsideMap(x, y) && map.SightGrid[cMapa::GridIndex(x, y)] != 0;
}

// Whether the record's cell lies within twice the sight from the centre.
bool WithinSight(int32_t centreX, int32_t centreY, int32_t x, int32_t y, int32_t sight) {
  // Squares are taken in double, so large distances do not overflow. With a sight of 5 the limit
  // is 10: a delta of 6 and 8 gives exactly 10 and passes, while 7 and 8 gives about 10.6 and
  // fails.
  int32_t a = 0, b = 0;
  GridDelta(centreX, centreY, x, y, a, b);
  const auto d = static_cast<float>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
  return d <= static_cast<float>(2 * sight);
}

// Gives null for an id outside the effect table, which the starts turn into "no shot". Only the
// index is tested; whether the entry is loaded is a separate question, which Meteor and
// ArrowLanding ask before they start anything.
const sEffectDefinition* DefinitionAt(int32_t id) {
  if (id < 0 || id >= cEfects::kCapacity)
    return nullptr;
  return &gWorld.efects.definitions[id];
}

// A unit handle as the saved form carries it, refusing a slot that holds no unit.
void SerializeCheckedHandle(SerialArchive& archive, UnitHandle& handle) {
  // A handle whose unit is gone is emptied first, so no stale slot or serial reaches the archive.
  if (!handle.IsValid())
    handle.Reset();
  // The slot travels as its index plus 1, which leaves 0 free to mean no unit: unit 41 is written
  // as 42.
  uint32_t slot = handle.unit != nullptr ? handle.unit->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (archive.IsLoading()) {
    // Index 0 is no valid unit here, so the smallest stored value is 2, and the largest names the
    // last slot before the probe slots. A number outside that range stops the load before it can
    // be used as an index.
    if (slot != 0 && (slot < 2 || slot > static_cast<uint32_t>(cObjekty::kFirstProbeSlot)))
      throw -1;
    handle.unit = slot != 0 ? &gWorld.objekty.units[slot - 1] : nullptr;
  }
  // The serial is read even when there is no unit, because the archive must advance past it; only
  // afterwards is it cleared for an empty handle.
  archive.SerializeDword(handle.serial);
  if (archive.IsLoading() && handle.unit == nullptr)
    handle.serial = 0;
}

// The step timer of a record: "ShotTest" on the millisecond clock, its user word the slot.
cGameTimer* NewShotTimer(int32_t period, int32_t slot, bool secondClock) {
  cGameTimer* timer = secondClock ? gGame.Timers.CreateTimerSecondClock(period, &ShotTest, 0)
                                  : gGame.Timers.CreateTimer(period, &ShotTest, 0);
  timer->tag = slot;
  return timer;
}

// Places a flight without a controller on its cell, still.
void StandStill(cPrimyLet& f, float x, float y, float offsetX, float offsetY, float height) {
  // The target equals the position and the offset steps are zero, so nothing left in the flight
  // from the record's previous shot can move it.
  f.controller = nullptr;
  f.x = f.targetX = x;
  f.y = f.targetY = y;
  f.subX = f.subY = 0;
  f.offsetX = offsetX;
  f.offsetY = offsetY;
  f.offsetStepX = f.offsetStepY = 0;
  f.height = height;
}

// The start position and the words every start but the orbiting one sets.
void SetStart(cShot& shot, float x, float y, float height, uint8_t followTerrain, int32_t thingDamage) {
  shot.originX = x;
  shot.originY = y;
  shot.originHeight = height;
  shot.followTerrain = followTerrain;
  shot.thingDamage = thingDamage;
}

} // namespace

// ---- the record -------------------------------------------------------------------------------

void cShot::StartTimer(int32_t period) {
  // The old timer is stopped before its reference is replaced, so that two timers do not step the
  // same record.
  if (timer)
    timer->Stop();
  timer = NewShotTimer(period, slot, true);
}

// Takes the record out of everything that refers to it, then marks it free. The flight's position
// must still be the one it was linked under when the cell link is undone, and the slot number is
// needed to find it in the attach list, so the slot is cleared late. Callers that still need the
// position, tag or creator copy them first, as EndShot does.
void cShot::Remove() {
  action = nullptr;
  deployers.clear();
  flight.controller = nullptr;
  if (cellBlock != nullptr)
    UpdateShotCellLink(static_cast<int32_t>(flight.x), static_cast<int32_t>(flight.y), -1, 0, this);
  cellBlock = nullptr;
  if (attachList != nullptr) {
    // The attach list holds slot numbers, not pointers. The entry has to go now, since the same
    // slot may soon belong to another shot.
    const auto own = static_cast<uint32_t>(slot);
    auto match = std::find(attachList->begin(), attachList->end(), own);
    if (match != attachList->end())
      attachList->erase(match);
    attachList = nullptr;
  }
  if (timer) {
    timer->Stop();
    definition = nullptr;
    timer = nullptr;
  }
  // Closes the ring around the record. The table's record 0 is the ring's head, so the neighbours
  // exist even for the last shot.
  prev->next = next;
  next->prev = prev;
  // Slot 0 is what marks a record as free for TakeFreeRecord.
  slot = 0;
  // A removed record points to itself. A walk that removes the current record and then follows its
  // next would therefore stay on it forever, so a walk must collect first and remove afterwards,
  // as RaiseBuilding does with its markers.
  next = prev = this;
  // The game forgets the shot it tracks when that shot ends.
  if (gGame.TrackedShot == this)
    gGame.TrackedShot = nullptr;
}

// A shot is drawn when the local grid sees its cell, when it is marked always visible, or when its
// definition ignores fog and the record's own visible flag is set. A definition without a visual
// controller draws nothing.
void cShot::Draw() {
  if (definition == nullptr)
    return;
  const bool throughFog = definition->fogFree != 0 && visible != 0;
  if (!throughFog && alwaysVisible == 0 &&
      !LocallyVisible(static_cast<int32_t>(flight.x), static_cast<int32_t>(flight.y)))
    return;
  if (cVisualControler* controller = definition->visualController.Get())
    controller->Draw(*this);
}

// Units of the local player answer from the visibility grid, which is shared by all that player
// sees. Units of others answer from a circle of twice their own sight, after the daylight scaling.
bool cShot::IsSeenByUnit(const cUnit& unit) const {
  const auto x = static_cast<int32_t>(flight.x), y = static_cast<int32_t>(flight.y);
  // The soldier is asked before the building, so a unit that has both uses the soldier's owner and
  // sight, but measures from the building's position.
  if (unit.soldier != nullptr) {
    if (unit.soldier->OwnerPlayer != nullptr && unit.soldier->OwnerPlayer == gGame.ConsolePlayer)
      return LocallyVisible(x, y);
    int32_t cx = unit.cellX, cy = unit.cellY;
    if (unit.building != nullptr) {
      cx = unit.building->position[0];
      cy = unit.building->position[1];
    }
    const int32_t sight = gGame.ScaleByDaylight(unit.soldier->CurrentProps.properties[sProperties::kSight], &unit);
    return WithinSight(cx, cy, x, y, sight);
  }
  if (unit.building != nullptr) {
    // A building has no owner of its own here; it comes from the town. Without a town or an owner
    // the building falls through to the circle test, and without a type its sight starts from 0.
    const cTown* town = unit.building->info[0].town;
    if (town != nullptr && town->OwnerPlayer != nullptr && town->OwnerPlayer == gGame.ConsolePlayer)
      return LocallyVisible(x, y);
    const cBuildingType* type = unit.building->buildingType;
    const int32_t sight = gGame.ScaleByDaylight(type != nullptr ? type->Dohled : 0, &unit);
    return WithinSight(unit.building->position[0], unit.building->position[1], x, y, sight);
  }
  // A unit that is neither soldier nor building sees no shot.
  return false;
}

// ---- the table: starting --------------------------------------------------------------------

cShots::cShots() = default;

// Each record must know its own index, because loading compares a saved slot against it.
void cShots::NumberRecords(cShot* shots) {
  for (int32_t i = 0; i < kCapacity; ++i)
    shots[i].tableIndex = i;
}

// Hands out a free record, or null when the table is full. The record is marked taken but is not
// yet in the ring, so the caller must link it.
cShot* cShots::TakeFreeRecord() {
  for (int32_t n = 1; n < kCapacity; ++n) {
    // Ordinary shots take the lowest free slot and own shots the highest: n = 1 gives the last
    // record. An own shot thus leaves the slot numbers of ordinary shots as they were until the
    // two ends meet. Record 0 is the ring's head and is not handed out from either side.
    const int32_t i = takingOwnRecord ? kCapacity - n : n;
    cShot& shot = shots[i];
    if (shot.slot != 0)
      continue;
    // The own fields as constructed; the flight is left to the start.
    if (shot.timer)
      shot.timer->Stop();
    shot.timer = nullptr;
    shot.action = nullptr;
    shot.ResetOwnFields();
    shot.visible = 1;
    shot.alwaysVisible = 0;
    shot.slot = i;
    return &shot;
  }
  return nullptr;
}

// The newest shot comes first in the ring. The old first record must get its new prev before
// head.next is overwritten; in an empty ring that record is the head itself, and the same lines
// still hold.
void cShots::LinkAtHead(cShot& shot) {
  cShot& head = shots[0];
  shot.next = head.next;
  shot.prev = &head;
  head.next->prev = &shot;
  head.next = &shot;
}

// The part common to the starts: it takes a record, links it, gives it a timer and sets the
// drawing state. It returns null for an id outside the table or when no record is free, and every
// start passes that null on to its caller.
cShot* cShots::StartRecord(int32_t definition, bool scaledPeriod) {
  const sEffectDefinition* d = DefinitionAt(definition);
  if (d == nullptr)
    return nullptr;
  cShot* shot = TakeFreeRecord();
  if (shot == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "efects cShots::AddShot Prekrocena hodnota indexu (max%d) %d", kCapacity,
                  kCapacity);
    platform::DebugOutput(text);
    return nullptr;
  }
  shot->definition = &gWorld.efects.definitions[definition];
  LinkAtHead(*shot);
  // The normal form scales the period by 0.2 and back by 5.0, which gives Cas again.
  const int32_t period = scaledPeriod
                             ? static_cast<int32_t>(static_cast<double>(static_cast<float>(d->Cas) * 0.2f) * 5.0)
                             : static_cast<int32_t>(static_cast<float>(d->Cas));
  shot->timer = NewShotTimer(period, shot->slot, true);
  const sAnimDefinition* animation = d->animation;
  // A backward animation starts on its last frame: 12 frames give frame 11.
  if (d->Odzadu != 0) {
    shot->frame = (animation != nullptr ? animation->frameCount : 0) - 1;
    shot->backwards = 1;
  } else {
    shot->frame = 0;
    shot->backwards = 0;
  }
  shot->alpha = static_cast<float>(d->Alpha);
  shot->fogShade = 1;
  shot->drawMode = 0;
  shot->stepCount = 0;
  // Damage and source start empty; whoever asked for the shot fills them in on the returned
  // record, as Meteor does with the spell's attack.
  shot->damage = 0;
  shot->source.Reset();
  shot->flight.scaleX = shot->flight.scaleY = 1.0f;
  shot->flight.shot = shot;
  return shot;
}

// Runs last in a start. It reads the origin and thing damage from SetStart for the circles and
// sound, and the position set by the controller or StandStill for the cell link.
void cShots::FinishStart(cShot& shot, int32_t layer) {
  const sEffectDefinition& d = *shot.definition;
  const auto x = static_cast<int32_t>(shot.originX), y = static_cast<int32_t>(shot.originY);
  if (d.Hory_Circl != 0)
    gWorld.mapa.ForEachCellInCircle(x, y, 7, d.Hory_Circl, shot.thingDamage);
  if (d.Doly_Circl != 0)
    gWorld.mapa.ForEachCellInCircle(x, y, 0, d.Doly_Circl, shot.thingDamage);
  if (gSoundOn && !d.soundName.empty())
    PlaySoundAt(d.soundName, x, y, false, 0.0f, false);
  shot.layer = layer;
  const auto cellX = static_cast<int32_t>(shot.flight.x), cellY = static_cast<int32_t>(shot.flight.y);
  // Only layer 2 is linked to map cells. The pair -1, 0 stands for no previous cell, as Remove
  // uses it for no next one.
  if (shot.layer == 2)
    UpdateShotCellLink(-1, 0, cellX, cellY, &shot);
  // A flying definition belongs in layer 2 whatever layer was asked for. The layer test keeps a
  // shot that was linked just above from being linked twice.
  if (d.Strela != 0 && shot.layer != 2) {
    shot.layer = 2;
    UpdateShotCellLink(-1, 0, cellX, cellY, &shot);
  }
}

cShot* cShots::AddShot(int32_t x, int32_t y, int32_t definition, int32_t targetX, int32_t targetY,
                       int32_t offsetX0, int32_t offsetY0, int32_t offsetX1, int32_t offsetY1, uint8_t drawFlag,
                       int32_t layer, int32_t thingDamage) {
  cShot* shot = StartRecord(definition, true);
  if (shot == nullptr)
    return nullptr;
  const sEffectDefinition& d = *shot->definition;
  cPrimyLet& f = shot->flight;
  // Only a definition with Strela set gets a track towards the target. For others the target and
  // the second offset pair are ignored and the shot stands at the definition's height.
  if (d.Strela != 0)
    f.Attach(new cNormalTrackControler(&f, x, y, targetX, targetY, d.Rychlost, offsetX0, offsetY0, offsetX1,
                                       offsetY1));
  else
    StandStill(f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(offsetX0),
               static_cast<float>(offsetY0), d.vyska);
  SetStart(*shot, static_cast<float>(x), static_cast<float>(y), 0, drawFlag, thingDamage);
  // A layer of -1 asks for the definition's own layer.
  FinishStart(*shot, layer != -1 ? layer : d.Vrstva);
  return shot;
}

cShot* cShots::AddOwnShot(int32_t x, int32_t y, int32_t definition, int32_t layer, int32_t offsetX,
                          int32_t offsetY) {
  // Both switches must enclose the whole start, since the record and its timer are made inside it.
  // They are cleared without testing the result; left on, they would turn later ordinary shots and
  // timers into own ones.
  gGame.Timers.CreatingLocalTimers = 1;
  takingOwnRecord = true;
  // Start and target are the same cell with the same offsets, so the shot has nowhere to travel.
  cShot* shot = AddShot(x, y, definition, x, y, offsetX, offsetY, offsetX, offsetY, 1, layer, 1);
  takingOwnRecord = false;
  gGame.Timers.CreatingLocalTimers = 0;
  return shot;
}

cShot* cShots::AddShot(float x, float y, int32_t definition, float targetX, float targetY, float startHeight,
                       float targetHeight, int32_t arcValue, int32_t thingDamage) {
  cShot* shot = StartRecord(definition, false);
  if (shot == nullptr)
    return nullptr;
  const sEffectDefinition& d = *shot->definition;
  cPrimyLet& f = shot->flight;
  // Without Strela the shot stands at height 0 and the target is unused, though the record still
  // keeps the start height as its origin height.
  if (d.Strela != 0) {
    gSyncLog.RecordFloat(kEfectsSyncSource, 333, targetHeight);
    gSyncLog.RecordFloat(kEfectsSyncSource, 1805, targetHeight);
    f.Attach(new cBalisticTrackControler(&f, x, y, targetX, targetY, d.Rychlost, startHeight, targetHeight,
                                         arcValue));
  } else {
    StandStill(f, x, y, 0, 0, 0);
  }
  SetStart(*shot, x, y, startHeight, 0, thingDamage);
  FinishStart(*shot, d.Vrstva);
  return shot;
}

cShot* cShots::AddShot(float x, float y, int32_t definition, float startHeight, float arg5, int32_t arg6,
                       int32_t thingDamage) {
  cShot* shot = StartRecord(definition, false);
  if (shot == nullptr)
    return nullptr;
  const sEffectDefinition& d = *shot->definition;
  cPrimyLet& f = shot->flight;
  // The fall is attached whether or not Strela is set. Meteor passes top and bottom heights, for
  // level 10 from 380 down to 40; ArrowLanding passes the same height twice, so its debris has no
  // distance to fall.
  f.Attach(new cFallDownTrackControler(&f, x, y, startHeight, arg5, static_cast<float>(d.Rychlost), arg6));
  if (d.Id == 64)
    f.heading = 90.0f;
  SetStart(*shot, x, y, startHeight, 0, thingDamage);
  FinishStart(*shot, d.Vrstva);
  return shot;
}

cShot* cShots::AddShot(cUnit* unit, int32_t definition, int32_t radius) {
  // Refused before a record is taken, so there is nothing to give back.
  if (unit == nullptr)
    return nullptr;
  cShot* shot = StartRecord(definition, false);
  if (shot == nullptr)
    return nullptr;
  const sEffectDefinition& d = *shot->definition;
  // This start does not go through SetStart or FinishStart: it triggers no circles or sound and
  // makes no cell link, and the thing damage stays as the reset left it.
  shot->originX = static_cast<float>(unit->cellX);
  shot->originY = static_cast<float>(unit->cellY);
  shot->originHeight = 0;
  shot->followTerrain = 1;
  // A radius of -1 means the definition's own, and anything negative after that becomes 0: -1 with
  // Circ_unit 3 gives 3, while -5 gives 0.
  const int32_t r = std::max(radius == -1 ? d.Circ_unit : radius, 0);
  shot->flight.SetOrbitTrack(r, unit);
  // The orbit places the flight at its first step; until then it stands on the unit's cell.
  shot->flight.x = shot->originX;
  shot->flight.y = shot->originY;
  shot->layer = d.Vrstva;
  return shot;
}

// ---- the table: copying, removing, finding ----------------------------------------------------

void cShots::CopyShotState(cShot& copy, const cShot& source) {
  // Copies how a shot looks, where it is and what it carries. Slot, ring links, timer, action,
  // deployers, cell link, attach list, target and step count belong to one record and are left to
  // the caller. A new field on the record needs a decision on which side it falls.
  copy.definition = source.definition;
  copy.bodyObject = source.bodyObject;
  copy.bodyWordA = source.bodyWordA;
  copy.bodyWordB = source.bodyWordB;
  copy.bodyFacing = source.bodyFacing;
  copy.damage = source.damage;
  copy.source = source.source;
  copy.flight = source.flight;
  // A controller is built around the flight it moves, so the copy must not share it. The copied
  // flight also still names the source as its shot until the caller corrects that.
  copy.flight.controller = nullptr;
  copy.frame = source.frame;
  copy.backwards = source.backwards;
  copy.followTerrain = source.followTerrain;
  copy.tag = source.tag;
  copy.alpha = source.alpha;
  copy.fogShade = source.fogShade;
  copy.tintR = source.tintR;
  copy.tintG = source.tintG;
  copy.tintB = source.tintB;
  copy.tintA = source.tintA;
  copy.drawMode = source.drawMode;
  copy.layer = source.layer;
  copy.visible = source.visible;
  copy.alwaysVisible = source.alwaysVisible;
  copy.originX = source.originX;
  copy.originY = source.originY;
  copy.originHeight = source.originHeight;
  copy.seed = source.seed;
  copy.seedStart = source.seedStart;
  copy.ownerIndex = source.ownerIndex;
  copy.thingDamage = source.thingDamage;
}

cShot* cShots::CloneShot(const cShot& source) {
  const sEffectDefinition* d = source.definition;
  // The definition must point into the effect table itself; a shot without one or with one from
  // elsewhere is not cloned.
  if (d == nullptr || d < gWorld.efects.definitions || d >= gWorld.efects.definitions + cEfects::kCapacity)
    return nullptr;
  cShot* copy = TakeFreeRecord();
  if (copy == nullptr)
    return nullptr;
  const int32_t slot = copy->slot;
  CopyShotState(*copy, source);
  // A trail starts counting its own steps.
  copy->stepCount = 0;
  copy->slot = slot;
  LinkAtHead(*copy);
  // Only definition 53 passes the source's current scale on to its copies; others restart at full
  // size.
  if (d->Id != 53)
    copy->flight.scaleX = copy->flight.scaleY = 1.0f;
  copy->timer = NewShotTimer(d->Cas, slot, true);
  copy->flight.shot = copy;
  // The copy joins the same list under its own slot, so its later Remove can find and erase that
  // entry.
  if (source.attachList != nullptr) {
    copy->attachList = source.attachList;
    copy->attachList->push_back(static_cast<uint32_t>(slot));
  }
  // The source's cell link was not copied, so the copy gets one of its own.
  if (copy->layer == 2)
    UpdateShotCellLink(-1, 0, static_cast<int32_t>(copy->flight.x), static_cast<int32_t>(copy->flight.y), copy);
  return copy;
}

// Returns the slot of the new shot, or 0 when none was made. It has to run before the ending
// record is removed, because it reads that record's definition, position and attach list.
int32_t cShots::StartFollowUp(cShot& ending) {
  const int32_t next = ending.definition->next_id_ef;
  // A follow-up the table cannot hold is not made.
  const sEffectDefinition* d = DefinitionAt(next);
  if (d == nullptr)
    return 0;
  cShot* copy = TakeFreeRecord();
  if (copy == nullptr)
    return 0;
  const int32_t slot = copy->slot;
  CopyShotState(*copy, ending);
  copy->slot = slot;
  LinkAtHead(*copy);
  // The copy arrived with the ended shot's definition; from here on the new one decides period,
  // layer, alpha and sound.
  copy->definition = &gWorld.efects.definitions[next];
  copy->timer = NewShotTimer(static_cast<int32_t>(static_cast<float>(d->Cas)), slot, true);
  copy->frame = 0;
  copy->cellBlock = nullptr;
  cPrimyLet& f = copy->flight;
  f.shot = copy;
  f.heading = 0;
  f.hitUnit.Reset();
  f.groundHit = 0;
  f.scaleX = f.scaleY = 1.0f;
  f.controller = nullptr;
  copy->layer = d->Vrstva;
  // Damage and creator are not handed on, but the tag is. A tag of 196620 is 3 * 65536 + 12, so
  // person type 12 for owner 3 can still be created when the follow-up itself ends, though without
  // a summoner.
  copy->damage = 0;
  copy->source.Reset();
  copy->alpha = static_cast<float>(d->Alpha);
  // The circles and sound fall where the shot ended, not at its origin as in FinishStart.
  const auto x = static_cast<int32_t>(ending.flight.x), y = static_cast<int32_t>(ending.flight.y);
  if (d->Hory_Circl != 0)
    gWorld.mapa.ForEachCellInCircle(x, y, 7, d->Hory_Circl, ending.thingDamage);
  if (d->Doly_Circl != 0)
    gWorld.mapa.ForEachCellInCircle(x, y, 0, d->Doly_Circl, ending.thingDamage);
  if (ending.attachList != nullptr) {
    copy->attachList = ending.attachList;
    copy->attachList->push_back(static_cast<uint32_t>(slot));
  }
  if (copy->layer == 2)
    UpdateShotCellLink(-1, 0, x, y, copy);
  if (gSoundOn && !d->soundName.empty())
    PlaySoundAt(d->soundName, x, y, false, 0.0f, false);
  return slot;
}

void cShots::RemoveAll() {
  // Every record as a fresh table has it: the free ones are saved too, and a record taken again
  // starts its generator where the record's last shot left it.
  for (cShot& shot : shots) {
    // Remove goes first, since it needs the position, the cell link and the attach list that the
    // lines after it wipe.
    if (!shot.Removed())
      shot.Remove();
    shot.Clear();
    shot.flight = cPrimyLet();
    shot.seed = shot.seedStart = cShot::kFreshSeed;
  }
}

void cShots::Clear() { RemoveAll(); }

// Returns the most recently linked shot on the cell, of any layer, or null. Positions are cut to
// whole cells, so a shot at 12.9 counts as being on 12.
cShot* cShots::FindAtCell(int32_t x, int32_t y) {
  cShot* head = &shots[0];
  for (cShot* shot = head->next; shot != head; shot = shot->next)
    if (static_cast<int32_t>(shot->flight.x) == x && static_cast<int32_t>(shot->flight.y) == y)
      return shot;
  return nullptr;
}

// ---- the saved form ---------------------------------------------------------------------------

void cShot::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading();
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (loading && version < 1)
    throw -10;

  // A record loads only as free or into its own place: record 7 accepts 0 or 7. Another number
  // would make the timer and the attach lists lead to the wrong record.
  archive.SerializeDword(slot);
  if (loading && slot != 0 && slot != tableIndex)
    throw -1;

  // The definition's Id + 1, which is its slot in the effect table + 1.
  const sEffectDefinition* table = gWorld.efects.definitions;
  int32_t definitionIndex = 0;
  if (definition != nullptr)
    definitionIndex = definition >= table && definition < table + cEfects::kCapacity
                          ? static_cast<int32_t>(definition - table) + 1
                          : definition->Id + 1;
  archive.SerializeDword(definitionIndex);
  if (loading) {
    // Cleared before the index is tested, so a refused file leaves no old definition behind. An
    // entry that is not loaded is refused too.
    definition = nullptr;
    if (definitionIndex < 0 || definitionIndex > cEfects::kCapacity)
      throw -1;
    if (definitionIndex != 0) {
      definition = &gWorld.efects.definitions[definitionIndex - 1];
      if (definition->loaded == 0) {
        definition = nullptr;
        throw -1;
      }
    }
  }

  const sObjectDefinition* objects = gWorld.objekty.definitions;
  // Stored the same way as the definition, with 0 for none, but bounded by the highest thing id on
  // loading.
  int32_t bodyIndex = 0;
  if (bodyObject != nullptr)
    bodyIndex = bodyObject >= objects && bodyObject < objects + cObjekty::kDefinitions
                    ? static_cast<int32_t>(bodyObject - objects) + 1
                    : bodyObject->id + 1;
  archive.SerializeDword(bodyIndex);
  if (loading) {
    bodyObject = nullptr;
    if (bodyIndex < 0 || bodyIndex > kMaxThingId + 1)
      throw -1;
    if (bodyIndex != 0)
      bodyObject = &gWorld.objekty.definitions[bodyIndex - 1];
  }

  archive.SerializeDwords(bodyWordA, bodyWordB);
  archive.SerializeByte(bodyFacing);
  archive.SerializeDword(damage);
  SerializeCheckedHandle(archive, source);
  archive.SerializeDwords(originX, originY, originHeight);
  archive.SerializeObject(flight);
  archive.SerializeDword(frame);
  SerializeFlag(archive, backwards);
  SerializeFlag(archive, followTerrain);
  archive.SerializeDword(tag);

  int32_t deployerCount = static_cast<int32_t>(deployers.size());
  archive.SerializeDword(deployerCount);
  if (loading) {
    deployers.clear();
    if (deployerCount < 0)
      throw -1;
    // Null entries are dropped, so the loaded list may be shorter than the saved count.
    for (int32_t i = 0; i < deployerCount; ++i) {
      cSerializable* loaded = nullptr;
      archive.SerializeObjectPtr(loaded);
      if (loaded == nullptr)
        continue;
      auto* counted = dynamic_cast<cRefCounted*>(loaded);
      // The archive has already made the object. One that is not reference counted can have no
      // owner here, so it is destroyed before the load is given up.
      if (counted == nullptr) {
        loaded->DestroyInstance(loaded);
        throw -2;
      }
      deployers.push_back(AdoptLoadedRef(counted));
    }
  } else {
    for (const cRefPtr<cRefCounted>& deployer : deployers) {
      cSerializable* saved = dynamic_cast<cSerializable*>(deployer.Get());
      archive.SerializeObjectPtr(saved);
    }
  }

  // The timer block.
  if (!loading) {
    // A stopped timer is saved like a missing one, as a single 0, and comes back as no timer.
    if (timer && timer->Active != 0) {
      int32_t period = timer->DueTime - timer->StartTime;
      archive.SerializeDword(period);
      // The slot is written here and again at the end of the block. Loading skips this first copy,
      // so both must stay for the fields between them to line up.
      archive.SerializeDword(timer->tag);
      SerializeFlag(archive, timer->OnMsClock);
      SerializeFlag(archive, timer->Active);
      SerializeFlag(archive, timer->Running);
      archive.SerializeDword(timer->Count);
      SerializeFlag(archive, timer->Aligned);
      archive.SerializeDword(timer->CountMax);
      archive.SerializeDword(timer->tag);
    } else {
      int32_t none = 0;
      archive.SerializeDword(none);
    }
  } else {
    if (timer) {
      timer->Stop();
      timer = nullptr;
    }
    // The period is read first because a 0 means that no other timer fields follow.
    int32_t period = 0;
    archive.SerializeDword(period);
    if (period != 0) {
      int32_t ignored = 0;
      uint8_t secondClock = 0;
      archive.SerializeDword(ignored);
      SerializeFlag(archive, secondClock);
      timer = NewShotTimer(period, slot, secondClock != 0);
      SerializeFlag(archive, timer->Active);
      SerializeFlag(archive, timer->Running);
      timer->Rescheduled();
      archive.SerializeDword(timer->Count);
      SerializeFlag(archive, timer->Aligned);
      archive.SerializeDword(timer->CountMax);
      archive.SerializeDword(timer->tag);
      // The step finds its record by the slot, whatever the file says.
      timer->tag = slot;
    }
  }

  archive.SerializeDword(alpha);
  SerializeFlag(archive, fogShade);
  archive.SerializeDwords(drawMode, tintR, tintG, tintB, tintA, layer);

  const ShotListBlock* blocks = gWorld.mapa.shotBlocks.data();
  // The cell link is saved as an index into the map's blocks, with -1 for none. Loading restores
  // only this record's pointer; it does not enter the shot into the block.
  int32_t blockIndex = cellBlock != nullptr ? static_cast<int32_t>(cellBlock - blocks) : -1;
  archive.SerializeDword(blockIndex);
  if (loading) {
    cellBlock = nullptr;
    if (blockIndex < -1 || blockIndex >= cMapa::kShotBlocks)
      throw -1;
    if (blockIndex != -1)
      cellBlock = &gWorld.mapa.shotBlocks[blockIndex];
  }

  cSerializable* savedAction = action.Get();
  archive.SerializeObjectPtr(savedAction);
  if (loading) {
    action = nullptr;
    if (savedAction != nullptr) {
      auto* loaded = dynamic_cast<cActionControler*>(savedAction);
      if (loaded == nullptr) {
        savedAction->DestroyInstance(savedAction);
        throw -2;
      }
      // The record takes over the reference the archive made, then the action is pointed back at
      // this record, whose address is not part of the saved form.
      action = AdoptRef(loaded);
      action->object = this;
    }
  }

  SerializeFlag(archive, visible);
  SerializeFlag(archive, alwaysVisible);
  SerializeCheckedHandle(archive, target);
  archive.SerializeDword(ownerIndex);
  archive.SerializeDword(thingDamage);

  if (loading) {
    // Not saved: the units link their attached shots again as they load; the generator and the
    // step count start as in a fresh process.
    attachList = nullptr;
    stepCount = 0;
    seed = seedStart = kFreshSeed;
    // A version above 1 passes the first test and is read by this layout before being refused
    // here.
    if (version != 1)
      throw -10;
  }
}

void cShots::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading();
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (loading && version < 1)
    throw -10;
  // The count must match exactly, because every record is saved at its fixed place, free ones and
  // the head included.
  int32_t count = kCapacity;
  archive.SerializeDword(count);
  if (loading && count != kCapacity)
    throw -1;
  for (cShot& shot : shots)
    archive.SerializeObject(shot);
  if (loading) {
    // The ring is not saved. All records are first made to point to themselves and only then are
    // the taken ones linked, so no old neighbour survives. Linking at the head in rising order
    // puts the highest slot first: 2, 5 and 9 are walked as 9, 5, 2, whatever order they were
    // started in.
    for (cShot& shot : shots)
      shot.next = shot.prev = &shot;
    for (int32_t i = 1; i < kCapacity; ++i)
      if (shots[i].slot != 0)
        LinkAtHead(shots[i]);
    if (version != 1)
      throw -10;
  }
}

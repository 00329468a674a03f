// The game object: construction, clearing, level preparation, pause and speed, the music
// playlist and the relation look-ups.
#include "Kelmarod/game.h"

#include "Kelmarod/daylight.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/worldlight.h"
#include "ai/aistate.h"
#include "ai/tacticalgroup.h"
#include "sound/soundeffects.h"
#include "sound/sounddevice.h"
#include "sound/soundstream.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <vector>

cGame gGame;
std::string gScreenNotice;
uint8_t gStateBusy = 0;
WorldLight gWorldLight;

cGame::cGame() = default;

cGame::~cGame() = default;

// Stops the step timer, timer 0. ClockPaused is set even when that timer does not exist yet.
void cGame::Pause() {
  ClockPaused = true;
  if (ClockTimers[0] != nullptr)
    ClockTimers[0]->Pause(1);
}

void cGame::Unpause() {
  ClockPaused = false;
  if (ClockTimers[0] != nullptr)
    ClockTimers[0]->Resume(1);
}

uint8_t gNetworkPaused = 0;

// Pauses the same clock as cGame::Pause, and records in gNetworkPaused that the pause came by this
// way.
void SetNetworkPause(bool on) {
  if (on)
    gGame.Pause();
  else
    gGame.Unpause();
  gNetworkPaused = on ? 1 : 0;
}

// The speed is the length of the step timer's interval, so a larger number means a slower game.
// Without a timer the result is 0.
int32_t GetGameSpeed() {
  const GameTimer* step = gGame.ClockTimers[0];
  return step != nullptr ? static_cast<int32_t>(step->end - step->start) : 0;
}

// Resizes the running interval from its start: start 1000 and period 40 put the end at 1040. The
// period is also remembered for the mode in force, so turn mode and normal play keep separate
// speeds.
void cGame::StoreSpeed(int32_t period) {
  if (GameTimer* step = ClockTimers[0])
    step->end = step->start + static_cast<uint32_t>(period);
  if (TurnMode)
    TurnModeSpeed = period;
  else
    NormalSpeed = period;
}

// Ignored in a network game. ApplySpeed has no such check and takes effect there too.
void cGame::SetSpeed(int32_t period) {
  if (gWorld.IsNetworkGame())
    return;
  StoreSpeed(period);
}

void cGame::ApplySpeed(int32_t period) { StoreSpeed(period); }

// Moves both ends by the same amount, so the period is unchanged: 1000 to 1040 shifted by 500
// becomes 1500 to 1540. A negative shift works through unsigned wrap-around.
void cGame::ShiftClock(int32_t milliseconds) {
  if (GameTimer* step = ClockTimers[0]) {
    step->start += static_cast<uint32_t>(milliseconds);
    step->end += static_cast<uint32_t>(milliseconds);
  }
}

bool cGame::PlayMusic(float volume, float fadeSeconds) {
  if (MusicPlaylist.empty())
    return false;
  std::vector<cRefPtr<SoundStream>> tracks;
  // A name without a sound adds no track, so the playlist keeps the order of the names that were
  // found.
  for (const std::string& name : MusicPlaylist) {
    cRefPtr<SoundStream> sound = FindSoundByName(name);
    if (!sound) {
      CrashSave();
      continue;
    }
    tracks.push_back(sound);
  }
  cRefPtr<SoundStream> playlist = AdoptRef<SoundStream>(new SoundStreamPlaylist(tracks));
  return gSoundDevice.PlayMusic(playlist.Get(), volume, fadeSeconds);
}

// Empties the game with the clock stopped. Units go first, because their soldier and building
// parts refer to the players and towns released below. The pointers to the console player and the
// tracked shot are reset along with what they point into, so they do not dangle. If PauseFlag was
// set beforehand, the clock's state is left alone.
void cGame::Clear() {
  if (!PauseFlag)
    Pause();
  for (int32_t slot = 0; slot < kUnitRecords; ++slot)
    gWorld.objekty.units[slot].Clear();
  gWorld.mapa.Reset();
  Towns.reset();
  Players.reset();
  ConsolePlayer = nullptr;
  gWorld.shots.Clear();
  TrackedShot = nullptr;
  TacticalGroups.clear();
  Overlay.Clear();
  if (!PauseFlag)
    Unpause();
}

// Turns the calendar into two brightness levels. Light mode 1 uses fixed values; otherwise the
// hour's table entry is blended with the next by the minute. Entries 40 and 70 at half past give
// 55, so the light is (165 - 45) / 255, about 0.47, and the shade 0.4 of that, about 0.19.
void ComputeCalendarLight(const cGameTimers& timers, float& lightLevel, float& shadeLevel) {
  if (timers.LightMode == 1) {
    lightLevel = 0.8f;
    shadeLevel = 0.32f;
    return;
  }
  CalendarTime now = timers.Now();
  // An hour outside the day falls back to 0. Since the blend reads hour + 1, the table needs an
  // entry 24 as well.
  int32_t hour = now.hour >= 0 && now.hour < 24 ? now.hour : 0;
  int32_t light =
      kHourLightTable[hour] + (kHourLightTable[hour + 1] - kHourLightTable[hour]) * now.minute / 60;
  lightLevel = static_cast<float>(3 * light - 45) / 255.0f;
  shadeLevel = 0.4f * lightLevel;
}

// The blend works in whole numbers, so the levels stay exactly equal over minutes that give the
// same value. The exact comparison then spares the cached views until the light really moves.
void ApplyCalendarLight(const cGameTimers& timers) {
  float light = 0.0f;
  float shade = 0.0f;
  ComputeCalendarLight(timers, light, shade);
  // The light level and the shade level are the fog's lit and dim brightness.
  if (light != gWorld.fogLit || shade != gWorld.fogDim) {
    gWorldLight.lightChanged = true;
    gWorldLight.viewCacheValid[0] = gWorldLight.viewCacheValid[1] = false;
  }
  // Stored after the comparison; stored earlier, a change would go unnoticed and the cached views
  // would stay in use.
  gWorld.fogLit = light;
  gWorld.fogDim = shade;
}

// Brings counters, towns, rule objects and display settings to their state at the start of a
// level, so that nothing carries over from the game played before.
void cGame::PrepareLevel() {
  AiTickCounter = 0;
  AiEnabled = 1;
  ResetAiStateForMapStart();
  LastAttack[0] = LastAttack[1] = LastAttack[2] = 0;

  // Entry 0 is passed over, as are empty entries and towns not present on the map.
  for (int32_t i = 1; i < TownCount; ++i) {
    cTown* town = Towns ? Towns[i].Get() : nullptr;
    if (town == nullptr || !town->Present)
      continue;
    // The float fields start from the whole-number ones, so both forms agree when the level
    // begins.
    town->PocetLidiF = static_cast<float>(town->PocetLidi);
    town->PeopleAtStart = town->PocetLidi;
    town->TrustF = static_cast<float>(town->DuveraLidu);
    town->PenizeF = 0.0f;
    town->Dane = 20;
    // Depends on PocetLidi as loaded: 30 fed out of 40 marks the town hungry, 40 out of 40 does
    // not.
    town->Hungry = town->GetFedPeople() < town->PocetLidi ? 1 : 0;
  }

  DayCounter = 0;
  HourCounter = 0;
  LevelTest = AdoptRef(new cLevelTest(10));
  NormalSpeed = 40;
  TurnModeSpeed = 40;
  LevelFlag = false;

  ApplyCalendarLight(Timers);

  // A key typed during the last game or the load is not the new level's.
  gLastChar = 0;
  TacticalGroups.clear();
  AreaDeployers.clear();
  Indestructible[0] = Indestructible[1] = Indestructible[2] = false;

  for (int32_t i = 1; i < SpellTypeCount; ++i)
    if (SpellTypes[i]->Behaviour)
      SpellTypes[i]->Behaviour->ResetSeed();
  for (int32_t i = 1; i < UpgradeTypeCount; ++i)
    UpgradeTypes[i]->ResettableCounter.Set(0xFFFFFFFFu);

  Timers.SetStartDate();

  // The old timer is stopped before its reference is dropped, so that it does not run beside the
  // new one. Its pass counters restart together with it.
  if (AffectorTimer)
    AffectorTimer->Stop();
  AffectorTimer = nullptr;
  AffectorTimer = Timers.CreateTimer(30, &AffectorsPass, 0);
  AffectorsPassCount = 0;
  AffectorsChanged = 0;

  // The level's steps count from 0: check points and creation requests carry the same ticks on
  // every computer and in every process, however many games ran before.
  gWorld.gameStep = 0;
  UnitEffectsPhase = 0;
  NextBuildingRepairTime = 0;
  ProductionCountdown = 0;
  LockStepRunning = false;
  DisplayFlags[0] = DisplayFlags[1] = false;
  DisplayValues[0] = 1;
  DisplayValues[1] = 0;
  for (bool& flag : DisplayBools)
    flag = true;
  GroupOperations = false;

  for (int32_t i = 0; i <= SpellTypeCount && SpellTypes; ++i)
    SpellTypes[i]->TAG = 0;
}

// Gives null for an index out of range, before the towns exist, and for an empty entry, so callers
// need one test. Index 0 is accepted here.
cTown* cGame::TownAt(int32_t index) const {
  if (!Towns || index < 0 || index >= TownCount)
    return nullptr;
  return Towns[index].Get();
}

namespace {

// Guards both indexes into Relations, since an ID outside the player slots would read beyond the
// table.
bool ValidIndex(int32_t index) { return index >= 0 && index < cGame::kPlayerSlots; }

// The owner of a unit: the player of its soldier part, else the owner of its building's town.
// False for a unit with neither part.
bool UnitOwner(const cUnit* unit, const cPlayer*& owner) {
  // Cleared first so that no stale owner remains. True with a null owner means that the unit has a
  // suitable part but belongs to nobody, which callers treat differently from false.
  owner = nullptr;
  if (unit->soldier != nullptr) {
    owner = unit->soldier->OwnerPlayer;
    return true;
  }
  if (unit->building != nullptr) {
    const cTown* town = unit->building->info[0].town;
    owner = town != nullptr ? town->OwnerPlayer : nullptr;
    return true;
  }
  return false;
}

} // namespace

// The order of the arguments matters: the row is a and the column b, and nothing here assumes that
// the opposite entry is equal.
int32_t cGame::GetRelation(const cPlayer* a, const cPlayer* b) const {
  if (a == nullptr || b == nullptr || !ValidIndex(a->ID) || !ValidIndex(b->ID))
    return kRelationMissing;
  return Relations[a->ID][b->ID];
}

// An unowned unit is neutral, while a missing player or unit, or a unit without an owning part,
// gives kRelationMissing.
int32_t cGame::GetRelationToUnit(const cPlayer* player, const cUnit* unit) const {
  const cPlayer* owner = nullptr;
  if (player == nullptr || unit == nullptr || !UnitOwner(unit, owner))
    return kRelationMissing;
  if (owner == nullptr)
    return kRelationNeutral;
  return GetRelation(player, owner);
}

// The same rules as GetRelationToUnit, but read from the owner's side, so the two can differ for
// the same pair.
int32_t cGame::GetRelationUnitToPlayer(const cUnit* unit, const cPlayer* player) const {
  const cPlayer* owner = nullptr;
  if (player == nullptr || unit == nullptr || !UnitOwner(unit, owner))
    return kRelationMissing;
  if (owner == nullptr)
    return kRelationNeutral;
  return GetRelation(owner, player);
}

// An empty slot needs no check of its own, because a null player already ends as kRelationMissing.
int32_t cGame::GetRelationSlotUnit(int32_t slot, const cUnit* unit) const {
  return GetRelationToUnit(PlayerAt(slot), unit);
}

int32_t cGame::GetRelationSlotPlayer(int32_t slot, const cPlayer* player) const {
  return GetRelation(PlayerAt(slot), player);
}

// Unlike the look-ups above, a unit without an owning part counts as neutral here and not as
// missing. Both units must be non-null, as UnitOwner reads them at once.
int32_t cGame::GetRelationUnits(const cUnit* a, const cUnit* b) const {
  const cPlayer* ownerA = nullptr;
  const cPlayer* ownerB = nullptr;
  if (!UnitOwner(a, ownerA) || !UnitOwner(b, ownerB) || ownerA == nullptr || ownerB == nullptr)
    return kRelationNeutral;
  return GetRelation(ownerA, ownerB);
}

// The flag is set on unit; target is tested for null and otherwise left untouched.
bool SetUnitNearTargetFlag(cUnit* target, cUnit* unit) {
  if (target == nullptr || unit == nullptr)
    return false;
  unit->behaviour.orderChanged = 1;
  return true;
}

// Takes the hour's entry without blending in the minutes, unlike ComputeCalendarLight.
int32_t DaylightPercentFor(const cGameTimers& timers, const cPersonType* row) {
  // Asked for every pair of units the computer player compares: the hour alone, not the date.
  int32_t hour = CalendarHour(timers.Calendar);
  if (hour < 0 || hour > 23)
    hour = 0;
  // For the undead 20 o'clock becomes (20 + 12) % 24 = 8, so they see at night as others do by
  // day.
  if (row != nullptr && row->Typ_undea != 0)
    hour = (hour + 12) % 24;
  // Light mode 1 reads entry 0 whatever the hour, so the undead shift has no effect there. The
  // machine rule comes last and overrides both.
  int32_t percent = timers.LightMode == 1 ? kHourLightTable[0] : kHourLightTable[hour];
  if (row != nullptr && row->Typ_machi != 0)
    percent = 100;
  return percent;
}

// A missing unit or one without a soldier part passes no row and gets the plain hour's percentage.
// For example, a range of 9 at 55 percent is 4.95 and becomes 4.
int32_t cGame::ScaleByDaylight(int32_t value, const cUnit* unit) const {
  const cPersonType* row = unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
  return ScaleByPercent(value, DaylightPercentFor(Timers, row));
}

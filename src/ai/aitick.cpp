// The computer-player tick: seventeen steps in a fixed order, many of them behind interval
// stamps, all inside the truncating-rounding guard.
#include "ai/aitick.h"

#include "ai/microops.h"
#include "ai/strategicai.h"
#include "ai/targetchoice.h"
#include "ai/typeratings.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/sightbatch.h"
#include "SGO/units.h"
#include "ai/aiclusters.h"
#include "ai/aistate.h"
#include "ai/groupdispatch.h"
#include "ai/plannerhelpers.h"
#include "directx/display.h"
#include "platform/runtimerandom.h"
#include "utils/roundingguard.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kUntrackedEffect = 106;
constexpr uint32_t kSoldierAlarmWindow = 600;
constexpr uint32_t kBuildingAlarmWindow = 300;
constexpr int32_t kSeenPlayersRefreshAge = 20;

cPlayer* PlayerAt(int32_t i) { return gGame.Players ? gGame.Players[i].Get() : nullptr; }

bool IsComputerPlayer(const cPlayer& player) { return player.Control.flag != 0; }

void LowerCountdowns(cPlayer& player) {
  for (int32_t& countdown : player.PlannerCountdowns)
    if (countdown > 0)
      --countdown;
}

// Kept out of line so that the products are rounded in the guard's mode.
[[gnu::noinline]] void DecayPersonTypeTallies() {
  for (int32_t i = 1; i < gGame.PersonTypeCount; ++i) {
    cPersonType* row = gGame.PersonTypes ? gGame.PersonTypes[i].Get() : nullptr;
    if (row == nullptr || row->Id == 0)
      continue;
    row->DamageDealtByType = static_cast<int32_t>(static_cast<double>(row->DamageDealtByType) * 0.7);
    row->DamageTakenByType = static_cast<int32_t>(static_cast<double>(row->DamageTakenByType) * 0.7);
  }
}

[[gnu::noinline]] void DecayDamageGrid(int32_t* grid, size_t entries) {
  for (size_t k = 0; k < entries; ++k) {
    const double value = static_cast<double>(static_cast<uint32_t>(grid[k])) * 0.8;
    grid[k] = static_cast<int32_t>(static_cast<uint32_t>(value));
  }
}

void DecayPlayerGrids() {
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    cPlayer* player = PlayerAt(i);
    if (!IsLocalComputerPlayer(player) || player->InUse == 0)
      continue;
    DecayDamageGrid(player->DamageDealtGrid, std::size(player->DamageDealtGrid));
    DecayDamageGrid(player->BlockCostGrid, std::size(player->BlockCostGrid));
  }
}

void ProbeBuildingSites() {
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    cPlayer* player = PlayerAt(i);
    if (!IsLocalComputerPlayer(player) || player->InUse == 0)
      continue;
    const int32_t state = player->PositionGenerator.state;
    if (state < 1 || state > 3)
      continue;
    // The site search carries the mask in its byte, which holds the slots 1 to 8.
    player->PositionGenerator.Probe(static_cast<uint8_t>(HostileSlotMask(player)));
  }
}

void ScanPass() {
  if (AiScanPassCounter <= 5) {
    PruneAiStockedBuildingList();
    ++AiScanPassCounter;
  } else {
    AiScanPassCounter = 0;
    RebuildAiStockedBuildingList();
    RebuildAiResourceGrid();
  }
  RebuildAiInfluenceGrid();
  ProbeBuildingSites();
}

void PlanForPlayers(uint32_t tick) {
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    cPlayer* player = PlayerAt(i);
    if (!IsLocalComputerPlayer(player) || player->InUse == 0)
      continue;
    LowerCountdowns(*player);
    if (IsComputerPlayer(*player)) {
      const uint32_t period = static_cast<uint32_t>(RuntimeRand() % 25 + 50);
      if (AiIntervalElapsed(tick, player->StrategicStamp, period)) {
        for (int32_t t = 1; t < gGame.TownCount; ++t) {
          cTown* town = gGame.TownAt(t);
          if (town == nullptr || town->Present == 0 || town->ProductionClassesStale == 0)
            continue;
          GetTownProductionClasses(town, town->ProductionClasses);
          town->ProductionClassesStale = 0;
        }
        StrategicAi(player);
      }
    }
    const uint32_t period = static_cast<uint32_t>(RuntimeRand() % 200 + 1000);
    if (AiIntervalElapsed(tick, player->RankingStamp, period)) {
      player->RankAvailablePersonTypes();
      for (int32_t t = 1; t < gGame.TownCount; ++t) {
        cTown* town = gGame.TownAt(t);
        if (town != nullptr && town->Present != 0 && town->OwnerPlayer == player)
          town->ProductionClassesStale = 1;
      }
    }
  }
}

void DriveGroups(uint32_t tick) {
  if (AiIntervalElapsed(tick, AiGroupStamp, 10))
    AiGroupPass();
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    cPlayer* player = PlayerAt(i);
    if (!IsLocalComputerPlayer(player) || !IsComputerPlayer(*player))
      continue;
    uint32_t period = static_cast<uint32_t>(RuntimeRand() % 10 + 10);
    if (AiIntervalElapsed(tick, player->ClearAreaCheckStamp, period))
      AiClearAreaReactionPass(player);
    period = static_cast<uint32_t>(RuntimeRand() % 10 + 20);
    if (AiIntervalElapsed(tick, player->GroupReviewStamp, period))
      AiGroupReviewPass(player);
  }
}

// An important unit under attack: the owner's level becomes at least 1, and 2 when the last hit
// lies within the window.
void RaiseAlarm(cPlayer* owner, uint32_t lastHit, uint32_t now, uint32_t window) {
  if (owner == nullptr || owner->AlarmLevel >= 2)
    return;
  if (owner->AlarmLevel == 0)
    owner->AlarmLevel = 1;
  if (lastHit <= now && now - lastHit <= window)
    owner->AlarmLevel = 2;
}

bool IsUncollectedBuildingType(int32_t type) {
  return type == 89 || type == 156 || type == 157 || type == 158 || type == 171;
}

// Where the last tick's walk of the world's soldier list found each unit and its soldier's
// hit points. The list seldom changes between two ticks, so the unit at a place of the last walk
// is most likely the one at that place now: the walk asks for those lines ahead, which a walk
// along the links cannot know before it gets there. The addresses are only asked for, never
// read: a unit or soldier part gone since is not touched.
struct CollectedPlace {
  const cUnit* unit;
  const int32_t* lives;
};
std::vector<CollectedPlace> gLastSoldierWalk;

// The soldier parts of AiSoldierList's units, by place, as the collection found them: only
// asked for from memory (a part that went away since is not touched), so that the walk need not
// wait for a unit's line to learn where its soldier lies.
std::vector<const cSoldier*> gCollectedSoldierParts;

// Where the fields the micro-operations read first lie in a soldier part, from its start: the
// collection learns them from the first soldier it meets, so that the walk asks for a part by
// its address alone, without touching the part (which may have gone since it was collected).
struct SoldierFieldPlaces {
  bool known = false;
  ptrdiff_t places[6] = {};
  void Learn(const cSoldier& soldier) {
    const char* base = reinterpret_cast<const char*>(&soldier);
    const void* fields[6] = {&soldier.CurrentProps.properties[0], &soldier.CurrentProps.properties[19], &soldier.PersonRow,
                             &soldier.ScriptName, &soldier.UnitKind, &soldier.Work};
    for (int i = 0; i < 6; ++i)
      places[i] = static_cast<const char*>(fields[i]) - base;
    known = true;
  }
};
SoldierFieldPlaces gSoldierFieldPlaces;

[[gnu::always_inline]] inline void PrefetchCollected(size_t place) {
  constexpr size_t kUnitAhead = 8, kSoldierAhead = 4;
  const std::vector<CollectedPlace>& last = gLastSoldierWalk;
  if (place + kUnitAhead < last.size()) {
    const cUnit* ahead = last[place + kUnitAhead].unit;
    __builtin_prefetch(&ahead->flags);
    __builtin_prefetch(&ahead->targetDistance); // with the importance
  }
  if (place + kSoldierAhead < last.size())
    __builtin_prefetch(last[place + kSoldierAhead].lives);
}

// The units whose seen players are old enough to be worked out again in this tick, in the order
// of the lists (soldiers first), with their places in them.
struct SightRefresh {
  cUnit* unit;
  bool soldier;
  uint32_t place;
};
std::vector<SightRefresh> gSightRefreshes;

// The seen-players age of a collected unit, on the line the collection writes anyway: a unit
// whose look is recent only ages, one whose look is old enough waits for the refresh, which
// needs every unit's facts. Nothing between the collection and the refresh reads the age or the
// seen players, so ageing here gives what ageing in the refresh's own walk over the lists gave.
[[gnu::always_inline]] inline void AgeSeenPlayers(cUnit& unit, bool soldier, size_t place) {
  if (unit.SeenPlayersAge <= kSeenPlayersRefreshAge) {
    ++unit.SeenPlayersAge;
    return;
  }
  gSightRefreshes.push_back({&unit, soldier, static_cast<uint32_t>(place)});
}

void CollectUnits() {
  gSightRefreshes.clear();
  const uint32_t now = gWorld.worldTickCount;
  static std::vector<CollectedPlace> walk;
  walk.clear();
  gCollectedSoldierParts.clear();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    PrefetchCollected(walk.size());
    cSoldier* soldier = unit->soldier;
    walk.push_back({unit, soldier != nullptr ? &soldier->CurrentProps.properties[sProperties::kHitPoints] : nullptr});
    if (!unit->IsAlive() || soldier == nullptr)
      continue;
    const int32_t* current = soldier->CurrentProps.properties;
    if (current[sProperties::kHitPoints] <= 0)
      continue;
    unit->targetDistance = TargetDistanceRecord();
    AgeSeenPlayers(*unit, true, AiSoldierList.size());
    AiSoldierList.push_back(unit);
    gCollectedSoldierParts.push_back(soldier);
    if (!gSoldierFieldPlaces.known)
      gSoldierFieldPlaces.Learn(*soldier);
    if (unit->importance == 2 && current[sProperties::kHitPoints] < unit->soldier->BaseProps.properties[sProperties::kHitPoints])
      RaiseAlarm(unit->GetOwner(), unit->lastHitUpdate, now, kSoldierAlarmWindow);
  }
  gLastSoldierWalk.swap(walk);
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->building == nullptr)
      continue;
    const cHouse& house = *unit->building;
    if (house.info[0].hitPoints <= 0)
      continue;
    if (house.buildingType != nullptr && IsUncollectedBuildingType(house.buildingType->Id))
      continue;
    unit->targetDistance = TargetDistanceRecord();
    AgeSeenPlayers(*unit, false, AiBuildingList.size());
    AiBuildingList.push_back(unit);
    const cTown* town = house.info[0].town;
    if (unit->importance == 2 && house.info[0].damage != 0 && town != nullptr)
      RaiseAlarm(town->OwnerPlayer, unit->lastHitUpdate, now, kBuildingAlarmWindow);
  }
}

// The owner whose sight a unit stands for: a soldier's player, a building's town's player. A
// town without a player counts as the console player's here, without the town being given to
// it: the console player differs between the computers of a network game.
const cPlayer* SightOwner(const cUnit& unit) {
  if (unit.soldier != nullptr)
    return unit.soldier->OwnerPlayer;
  const cTown* town = unit.building != nullptr ? unit.building->info[0].town : nullptr;
  if (town == nullptr)
    return nullptr;
  return town->OwnerPlayer != nullptr ? town->OwnerPlayer : gGame.ConsolePlayer;
}

int32_t SeenIndex(const cPlayer* player) {
  return player != nullptr && player->ID >= 0 && player->ID < 16 ? player->ID : -1;
}

// The units of this tick's lists with the owners whose sight they stand for, and their sight
// facts for the pairs the pass compares: the buildings first, then the soldiers, each at its
// index in the batch. Taken once in a tick in which a unit looks again (nothing the pass does
// changes an owner, a position or the fog).
class SightTable {
public:
  void Forget() { ready_ = false; }
  void Ready() {
    if (ready_)
      return;
    batch_.Clear();
    for (const std::vector<cUnit*>* list : {&AiBuildingList, &AiSoldierList})
      for (const cUnit* unit : *list)
        batch_.Add(*unit, SeenIndex(SightOwner(*unit)));
    ready_ = true;
  }
  // Marks in the unit's seen-players bytes every player another unit of which the unit sees;
  // the players already marked (the unit's own) need no look.
  void MarkSeenBy(cUnit& unit, uint32_t self) {
    uint8_t* marks = unit.flags16;
    uint32_t marked = 0;
    for (int32_t p = 0; p < UnitSightBatch::kGroups; ++p)
      if (marks[p] != 0)
        marked |= 1u << p;
    const uint32_t seen = batch_.SeenByGroups(self, marked);
    for (int32_t p = 0; p < UnitSightBatch::kGroups; ++p)
      if ((seen & (1u << p)) != 0)
        marks[p] = 1;
  }

private:
  bool ready_ = false;
  UnitSightBatch batch_;
};
SightTable gSightTable;

// The unit at the index of the sight table looks again (its seen players are old enough).
void RefreshSeenPlayers(cUnit& unit, uint32_t self) {
  gSightTable.Ready();
  std::memset(unit.flags16, 0, sizeof(unit.flags16));
  if (const int32_t own = SeenIndex(SightOwner(unit)); own >= 0)
    unit.flags16[own] = 1;
  gSightTable.MarkSeenBy(unit, self);
  unit.SeenPlayersAge = 0;
}

// The fields of a unit that every micro-operations pass reads before its throttle lets most
// units go, asked for from memory a few units ahead: the unit records are far apart, so each
// read would otherwise wait for memory in turn.
// The unit's own lines first; its soldier's once the unit's pointer to it has arrived (a later
// call, nearer to the unit's turn). The holder, the airborne and driven marks and the new-order
// flag share the line of the building part's pointer.
[[gnu::always_inline]] inline void PrefetchUnitForMicroOps(const cUnit& unit) {
  __builtin_prefetch(&unit.netWord);
  __builtin_prefetch(&unit.building);
  __builtin_prefetch(&unit.soldier);
  __builtin_prefetch(&unit.behaviour.MicroPassStamp);
  __builtin_prefetch(&unit.behaviour.lastAttacker);
  __builtin_prefetch(&unit.orders.active);
  __builtin_prefetch(&unit.orders.count);
}

[[gnu::always_inline]] inline void PrefetchSoldierForMicroOps(const cSoldier* soldier) {
  if (soldier == nullptr || !gSoldierFieldPlaces.known)
    return;
  const char* base = reinterpret_cast<const char*>(soldier);
  for (ptrdiff_t place : gSoldierFieldPlaces.places)
    __builtin_prefetch(base + place);
}

void RunMicroOps(const std::vector<cUnit*>& units, const std::vector<const cSoldier*>* parts, uint32_t tick) {
  constexpr size_t kUnitAhead = 8, kSoldierAhead = 4;
  const size_t count = units.size();
  const bool hinted = parts != nullptr && parts->size() == count;
  for (size_t i = 0; i < count; ++i) {
    if (i + kUnitAhead < count)
      PrefetchUnitForMicroOps(*units[i + kUnitAhead]);
    if (hinted && i + kSoldierAhead < count)
      PrefetchSoldierForMicroOps((*parts)[i + kSoldierAhead]);
    GroupMicroOps(units[i], tick);
  }
}

void CollectShots() {
  AiShotList.clear();
  cShot* head = &gWorld.shots.shots[0];
  for (cShot* shot = head->next; shot != head; shot = shot->next)
    if (shot->bodyObject != nullptr &&
        (shot->definition == nullptr || shot->definition->Id != kUntrackedEffect))
      AiShotList.push_back(shot);
}

} // namespace

void AiTick(uint32_t tick) {
  TruncatingRoundingGuard guard;
  // A game loaded since the last tick may have marked units the enemy list still holds: the
  // tick's first pass unmarks the whole list again.
  MicroEnemyList.unmarked = 0;
  AiSoldierList.clear();
  AiBuildingList.clear();
  gDisplay.UpdateCursor();

  CollectShots();
  if (AiIntervalElapsed(tick, AiClusterStamp, 5) && gAiBaseClusters.Step())
    gAiBaseClusters.Start(kAiClusterRadius);
  if (AiIntervalElapsed(tick, AiTypeDecayStamp, 9000))
    DecayPersonTypeTallies();
  if (AiIntervalElapsed(tick, AiCountStamp, 5))
    RebuildAiCountGrids();
  if (AiIntervalElapsed(tick, AiGridDecayStamp, 5000))
    DecayPlayerGrids();

  if (gGame.AiEnabled != 0) {
    for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
      cPlayer* player = PlayerAt(i);
      if (IsLocalComputerPlayer(player) && IsComputerPlayer(*player))
        LowerCountdowns(*player);
    }
    if (AiIntervalElapsed(tick, AiScanStamp, 40))
      ScanPass();
    PlanForPlayers(tick);
    DriveGroups(tick);
  }

  for (int32_t i = 1; i < gGame.PlayerCount; ++i)
    if (cPlayer* player = PlayerAt(i))
      player->AlarmLevel = 0;
  CollectUnits();
  gSightTable.Forget();
  // The sight table holds the buildings first, then the soldiers.
  const uint32_t buildings = static_cast<uint32_t>(AiBuildingList.size());
  for (const SightRefresh& refresh : gSightRefreshes)
    RefreshSeenPlayers(*refresh.unit, refresh.soldier ? buildings + refresh.place : refresh.place);
  RunMicroOps(AiSoldierList, &gCollectedSoldierParts, tick);
  RunMicroOps(AiBuildingList, nullptr, tick);
}

void AiWorldStep() {
  ++gGame.AiTickCounter;
  if (!gGame.TurnMode)
    AiTick(gGame.AiTickCounter);
}

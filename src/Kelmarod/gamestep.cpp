// The game step of the game state: both clocks with their timers, the fading of units, and the
// work of each new game minute (light, the conversions and self-building of buildings, the date
// text, the unit effects), hour (income, daylight sight, hero offers and stays) and day. Every
// decision that depends on game state is a check point, so that a network game can find the
// first computer that went its own way.
#include "Kelmarod/gamestep.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "SGO/units.h"
#include "platform/runtimerandom.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

GameStepInterfaceHooks gGameStepInterfaceHooks;

namespace {

// One step moves the millisecond clock by 40 and the calendar by 8 game seconds.
constexpr int32_t kStepMilliseconds = 40;
constexpr int32_t kStepGameSeconds = 8;
// A self-building step, and the hourly income of computer players.
constexpr int32_t kSelfBuildStep = 60;
constexpr int32_t kHourlyMoney = 10;
constexpr int32_t kHourlyRawMaterial = 4;
// Housing cost of a person type.
constexpr int kHousingProperty = 8;

// Inline, so that a check point costs its test of whether anything records.
[[gnu::always_inline]] inline bool Check(uint16_t line, bool value) {
  return gSyncLog.RecordBool(kGameSyncSource, line, value ? 1 : 0) != 0;
}

// A float truncated toward zero, held inside the 32-bit range.
int32_t TruncateToInt(float value) {
  if (!(value > -2147483648.0f))
    return INT32_MIN;
  if (!(value < 2147483648.0f))
    return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Whether the unit has a soldier part that is invisible. The unit's memo answers without a look
// at the part while the part and the count of soldier changes stay; a memo that says invisible
// is only a hint, the part's own flag decides.
bool InvisibleSoldier(cUnit& unit) {
  const cSoldier* part = unit.soldier;
  if (part == nullptr)
    return false;
  cUnit::InvisibilityMemo& memo = unit.invisibilityMemo;
  if (memo.part != part || memo.changes != gSoldierChanges) {
    memo.part = part;
    memo.changes = gSoldierChanges;
    memo.invisible = part->CurrentProps.invisible != 0;
    return memo.invisible;
  }
  return memo.invisible && part->CurrentProps.invisible != 0;
}

// Each soldier's drawn alpha moves toward its target by 5 in a step whose clock has moved past
// the unit's last fade stamp, and not at all while the clock stands at the stamp. The fading
// keeps track of its own writes of the alpha and the target (see FadeState), so they are quiet.
void FadeUnit(cUnit& unit, int32_t clock, int32_t viewer) {
  float target = 255.0f;
  if (InvisibleSoldier(unit))
    target = static_cast<float>(unit.soldier->GetVisibilityFor(viewer));
  unit.drawAlphaTarget.SetQuietly(target);
  const float alpha = unit.drawAlpha;
  if (alpha == target)
    return;
  const int32_t d = WrapSub(static_cast<int32_t>(unit.drawAlphaTime), clock);
  if (d == 0)
    return;
  // A stamp ahead of the clock (a calendar set back) moves by the whole distance at once.
  const int64_t steps = d < 0 ? 1 : d;
  unit.drawAlphaTime = static_cast<uint32_t>(clock);
  const float distance = std::abs(target - alpha);
  const float change = std::min(static_cast<float>(steps * 50 / 10), distance);
  const float moved = target > alpha ? alpha + change : alpha - change;
  unit.drawAlpha.SetQuietly(std::clamp(moved, 0.0f, 255.0f));
}

bool StillFading(const cUnit& unit) { return !(unit.drawAlpha.Get() == unit.drawAlphaTarget.Get()); }

// What the fading keeps between steps: the listed units that still fade, in list order, and
// what the others depended on when the list was last walked. A unit at rest (its alpha at its
// target) stays at rest with the same target until one of its inputs changes: its soldier part,
// that part's invisibility, visibility override or owner, its drawn alpha or target (all noted
// writes, see NotedField), the relations of the players, the console player or the players'
// indexes. Any of these, and any change of the list (a noted join or leave, another head, a unit
// linked after the last one), makes the next step walk the whole list again.
struct FadeState {
  struct PlayerIndex {
    const cPlayer* player;
    int32_t id;
    bool operator==(const PlayerIndex&) const = default;
  };
  bool walked = false;
  uint32_t changes = 0;
  const cUnit* head = nullptr;
  const cUnit* last = nullptr;
  const cPlayer* viewerPlayer = nullptr;
  int32_t viewer = 0;
  int32_t relations[cGame::kPlayerSlots][cGame::kPlayerSlots] = {};
  int32_t playerCount = 0;
  PlayerIndex players[cGame::kPlayerSlots] = {};
  std::vector<cUnit*> fading;

  static int32_t ListedPlayers(const cGame& game) { return std::clamp(game.PlayerCount, 0, cGame::kPlayerSlots); }
  static PlayerIndex PlayerAt(const cGame& game, int32_t i) {
    const cPlayer* player = game.PlayerAt(i);
    return {player, player != nullptr ? player->ID : 0};
  }
  bool InputsStayed(const cGame& game) const {
    if (!walked || changes != gSoldierChanges || head != gWorld.soldierListHead ||
        (last != nullptr && last->nextInList != nullptr) || viewerPlayer != game.ConsolePlayer ||
        (viewerPlayer != nullptr && viewer != viewerPlayer->ID) || playerCount != ListedPlayers(game) ||
        std::memcmp(relations, game.Relations, sizeof relations) != 0)
      return false;
    for (int32_t i = 0; i < playerCount; ++i)
      if (!(players[i] == PlayerAt(game, i)))
        return false;
    return true;
  }
  void Remember(const cGame& game, const cUnit* lastUnit) {
    walked = true;
    changes = gSoldierChanges;
    head = gWorld.soldierListHead;
    last = lastUnit;
    viewerPlayer = game.ConsolePlayer;
    viewer = viewerPlayer != nullptr ? viewerPlayer->ID : 0;
    std::memcpy(relations, game.Relations, sizeof relations);
    playerCount = ListedPlayers(game);
    for (int32_t i = 0; i < playerCount; ++i)
      players[i] = PlayerAt(game, i);
  }
};
FadeState sFade;

void FadeUnits(const cGame& game) {
  const int32_t clock = game.Timers.GameSecondClock;
  const int32_t viewer = game.ConsolePlayer != nullptr ? game.ConsolePlayer->ID : 0;
  std::vector<cUnit*>& fading = sFade.fading;
  if (sFade.InputsStayed(game)) {
    size_t kept = 0;
    for (cUnit* unit : fading) {
      FadeUnit(*unit, clock, viewer);
      if (StillFading(*unit))
        fading[kept++] = unit;
    }
    fading.resize(kept);
    return;
  }
  fading.clear();
  const cUnit* last = nullptr;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    FadeUnit(*unit, clock, viewer);
    if (StillFading(*unit))
      fading.push_back(unit);
    last = unit;
  }
  sFade.Remember(game, last);
}

// The housing cost of a person type; 0 for a type the table does not have.
int32_t HousingCost(const cGame& game, int32_t personType) {
  const cPersonType* row = RowAt(game.PersonTypes, game.PersonTypeCount, personType);
  return row != nullptr ? row->base.properties[kHousingProperty] : 0;
}

// A conversion of a finished building: the check point records whether the building is one of
// the type, finished and free-standing while no conversion is being waited for; it converts
// when its owner has room for a person of the type named and may create one more unit.
struct Conversion {
  uint16_t line;
  int32_t buildingType;
  int32_t personType;
  void (cUnit::*run)();
  int32_t countdownAfter;
};

constexpr Conversion kConversionA{1871, 68, 2, &cUnit::BuildingDestroyedShots, 0};
constexpr Conversion kConversionB{1910, 146, 21, &cUnit::BuildingDestroyedShots2, 0};
constexpr Conversion kConversionC{1926, 155, 31, &cUnit::BuildingDestroyedShots4, 10};
constexpr Conversion kConversionD{1941, 145, 12, &cUnit::BuildingDestroyedShots3, 10};

bool TryConversion(cGame& game, cUnit& unit, const Conversion& conversion) {
  const cHouse* house = unit.building;
  const cBuildingType* type = house != nullptr ? house->buildingType : nullptr;
  // The type is tested before the build counter and the summoner: most buildings are of none
  // of the four types, and those two lie in further lines of the records.
  const bool candidate = unit.flags != 0 && game.ProductionCountdown == 0 && type != nullptr &&
                         type->Id == conversion.buildingType && house->info[0].buildCounter == type->Doba &&
                         !unit.summoner.IsValid();
  if (!Check(conversion.line, candidate))
    return false;
  const cPlayer* owner = house->Owner();
  if (owner == nullptr)
    return false;
  const int64_t needed = static_cast<int64_t>(HousingCost(game, conversion.personType)) + SumPlayerUnits(owner);
  if (needed > SumPlayerHouses(owner) || !owner->CanCreateUnits(1))
    return false;
  (unit.*conversion.run)();
  game.ProductionCountdown = conversion.countdownAfter;
  return true;
}

// A self-building building that is not finished grows by one step and refreshes itself.
void SelfBuild(cUnit& unit) {
  cHouse* house = unit.building;
  const cBuildingType* type = house != nullptr ? house->buildingType : nullptr;
  if (!Check(1886, unit.IsAlive() && type != nullptr && type->Auto_Build != 0))
    return;
  HouseInfo& live = house->info[0];
  if (!Check(1888, live.buildCounter < type->Doba))
    return;
  live.buildCounter = WrapAdd(live.buildCounter, kSelfBuildStep);
  if (Check(1892, live.buildCounter > type->Doba))
    live.buildCounter = type->Doba;
  // A counter below the length means a length of at least 1.
  live.buildPercent = static_cast<uint8_t>(static_cast<int64_t>(live.buildCounter) * 100 / type->Doba);
  // As a worker's step: never more than the finished building's points.
  live.hitPointsAccum = std::min(live.hitPointsAccum + static_cast<float>(type->Zivotu) /
                                                           static_cast<float>(type->Doba) * 60.0f,
                                 static_cast<float>(type->Zivotu));
  live.maxHitPoints = TruncateToInt(live.hitPointsAccum);
  if (Check(1899, live.maxHitPoints < 1))
    live.maxHitPoints = 1;
  if (Check(1900, live.maxHitPoints == WrapSub(type->Zivotu, 1)))
    live.maxHitPoints = type->Zivotu;
  live.hitPoints = WrapSub(live.maxHitPoints, live.damage);
  if (Check(1903, live.hitPoints < 0))
    live.hitPoints = 0;
  house->UpdateBuilding(false);
}

void BuildingPass(cGame& game) {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr;) {
    // A conversion removes the building from the list.
    cUnit* next = unit->nextInList;
    // The next building's line with its building part, asked for while this one is tested.
    if (next != nullptr)
      __builtin_prefetch(&next->building);
    if (!TryConversion(game, *unit, kConversionA)) {
      SelfBuild(*unit);
      if (!TryConversion(game, *unit, kConversionB) && !TryConversion(game, *unit, kConversionC))
        TryConversion(game, *unit, kConversionD);
    }
    unit = next;
  }
}

void MinuteWork(cGame& game) {
  if (game.ProductionCountdown > 0)
    --game.ProductionCountdown;
  gSyncLog.RecordInt(kGameSyncSource, 1823, game.ProductionCountdown);
  Check(1833, game.Timers.LightMode == 1);
  ApplyCalendarLight(game.Timers);
  BuildingPass(game);
  if (gGameStepInterfaceHooks.dateElementShowsDate != nullptr && gGameStepInterfaceHooks.dateElementShowsDate())
    game.Timers.DateText = FormatDateText(game.Timers);
  UpdateUnitEffects();
}

// Sight ranges follow the light of the hour.
void DaylightSight(cGame& game) {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (Check(2002, unit->building == nullptr))
      continue;
    const cHouse& house = *unit->building;
    if (house.buildingType == nullptr)
      continue;
    const int32_t scaled = game.ScaleByDaylight(house.buildingType->Dohled, unit);
    unit->scaledSight = static_cast<uint8_t>(static_cast<int64_t>(scaled) * house.info[0].buildPercent / 100);
    if (unit->RelationToConsole())
      unit->UpdateSight(true, -1, -1, -1, -1);
  }
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (Check(2016, unit->soldier == nullptr))
      continue;
    const cPersonType* row = unit->soldier->PersonRow;
    if (row == nullptr)
      continue;
    unit->scaledSight = static_cast<uint8_t>(game.ScaleByDaylight(row->base.properties[sProperties::kSight], unit));
    if (unit->RelationToConsole())
      unit->UpdateSight(true, -1, -1, -1, -1);
  }
  // The next world frame draws the view and its sight anew.
  gWorld.cachedViewPosition[0] = -999;
}

int32_t HourLight(int32_t hour) { return kHourLightTable[hour >= 0 && hour < 24 ? hour : 0]; }

void HourWork(cGame& game, int32_t oldHour, int32_t newHour) {
  for (int32_t i = 1; i < game.PlayerCount; ++i) {
    cPlayer* player = game.PlayerAt(i);
    if (player == nullptr || player->Control.flag == 0)
      continue;
    player->Penize = WrapAdd(player->Penize, kHourlyMoney);
    player->Surovina = WrapAdd(player->Surovina, kHourlyRawMaterial);
  }
  game.HourCounter = WrapAdd(game.HourCounter, 1);
  if (Check(1997, HourLight(oldHour) != HourLight(newHour)))
    DaylightSight(game);
  if (RuntimeRand() % 4 == 0)
    UpdateHeroVariables(game);
  for (int32_t i = 1; i < game.TownCount; ++i)
    if (cTown* town = game.Towns ? game.Towns[i].Get() : nullptr)
      town->AgeHeroOffers();
}

void DayWork(cGame& game) {
  // A town's daily hook has nothing to do; the check point still marks every present town.
  for (int32_t i = 1; i < game.TownCount; ++i) {
    const cTown* town = game.Towns ? game.Towns[i].Get() : nullptr;
    Check(2059, town != nullptr && town->Present != 0);
  }
  game.DayCounter = WrapAdd(game.DayCounter, 1);
}

} // namespace

std::string FormatDateText(const cGameTimers& timers) {
  const CalendarTime now = timers.Now();
  char text[64];
  std::snprintf(text, sizeof text, "  %2d:%2d<br>%2d.%2d.%4d", now.hour, now.minute, now.day, now.month,
                timers.ShownYear());
  return text;
}

void cGame::Tick() {
  gSyncLog.RecordInt(kGameSyncSource, 1757, Timers.Calendar);
  gSyncLog.RecordInt(kGameSyncSource, 1758, Timers.MsClock);
  const CalendarTime before = Timers.Now();
  Timers.AdvanceMsClock(kStepMilliseconds);
  Timers.AdvanceGameTime(0, kStepGameSeconds);
  const CalendarTime now = Timers.Now();
  FadeUnits(*this);
  if (Check(1820, now.minute != before.minute))
    MinuteWork(*this);
  if (Check(1984, now.hour != before.hour))
    HourWork(*this, before.hour, now.hour);
  if (Check(2056, now.day != before.day))
    DayWork(*this);
}

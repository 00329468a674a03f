// The world object and game control natives over the game's tables, the world's map, shots and
// view, and the game object.
#include "natives/worldnatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/zoom.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"
#include "utils/timer.h"

#include <cstdlib>
#include <iterator>
#include <vector>

namespace worldobjects {

// The effect that makes a damage area in place of a shot.
constexpr int32_t kDamageAreaEffect = 48;
// The definition kind that SgoPokacejStrom requires before it fells the thing on a cell.
constexpr int32_t kTreeKind = 1;


// The arguments of a native read by position; a position past the given ones takes the default.
struct Arguments {
  // The constructor's limit must not exceed this size. SgoAddEfekt uses all five places.
  ScriptConstant values[5];
  int32_t count = 0;
  Arguments(ScriptCallContext* context, int32_t most, const cRefPtr<ScriptExpressionList>& arguments) {
    count = EvaluateNativeArguments(context, most, values, arguments, true);
  }
  int32_t Number(int32_t i, int32_t fallback = 0) const {
    // The fallback serves twice: for a position that was not given, and as the reader's own
    // fallback for a value that was. Without the count test a missing argument would be read from
    // an unfilled place.
    return i < count ? ReadIntegerArg(values[i], fallback) : fallback;
  }
  // A flag that was not given is false, so optional flags must be worded so that leaving them out
  // means no.
  bool Flag(int32_t i) const { return i < count && ReadFlagArg(values[i]); }
  // The player of an Object position; none for another value, the fallback past the given ones.
  cPlayer* Player(int32_t i, cPlayer* fallback) const {
    if (i >= count)
      return fallback;
    return values[i].type == kValueObject ? dynamic_cast<cPlayer*>(values[i].objectValue.Get()) : nullptr;
  }
};

// The cell natives test this before they touch a cell. Missing coordinates read as 0 and go
// through the same test.
bool InsideMap(int32_t x, int32_t y) { return gWorld.mapa.IsInsideMap(x, y); }

cUnit* ScriptUnit(int32_t slot) {
  // Slot 0 means no unit here, so a missing argument, read as 0, gives null as well. A slot in
  // range gives its record without a look at inUse.
  return slot > 0 && slot < kScriptUnitSlots ? &gWorld.objekty.units[slot] : nullptr;
}

// The count reaches the script through result; the returned 0 is the native's own return value, as
// in the other natives here.
int32_t CountResult(ScriptConstant* result, int32_t count) {
  SetIntegerResult(result, count);
  return 0;
}

// A row of a game table by its id, when the row's id is not 0; no result otherwise.
template <typename Row>
int32_t GetRow(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
               const std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t count) {
  const Arguments a(context, 1, arguments);
  if (a.count == 0)
    return 0;
  // A missing row leaves the result untouched, whereas the unit, town and hero getters write 0 in
  // that case.
  Row* row = RowAt(rows, count, a.Number(0));
  if (row != nullptr && row->Id != 0)
    SetObjectResult(result, row);
  return 0;
}

// Scroll levels: the level whose period the timer has (0 when none has it), and the timer set
// to a given level's period.
int32_t Scroll(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
               GameTimer* timer) {
  ScriptConstant value;
  const int32_t given = EvaluateNativeArguments(context, 1, &value, arguments, true);
  // Level 0 is also what remains when there is no timer or its period is not in the table, so a
  // result of 0 does not prove that the first period is set. If two entries were equal, the lower
  // level would be found.
  int32_t level = 0;
  if (timer != nullptr)
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(ScrollPeriodTable)); ++i)
      if (ScrollPeriodTable[i] == static_cast<int32_t>(timer->end - timer->start)) {
        level = i;
        break;
      }
  // Starting from the present level means that a value which is no integer changes nothing. A
  // level outside the table is ignored too, and the present one is reported.
  int32_t wanted = level;
  if (given == 1 && TryReadIntegerArg(value, &wanted) && wanted >= 0 &&
      wanted < static_cast<int32_t>(std::size(ScrollPeriodTable))) {
    // Only the end moves and the start stays, so the interval already running takes the new length
    // at once: with start 1000 it ends at 1000 plus the entry of the level. Without a timer the
    // wanted level is still returned, though nothing is stored.
    level = wanted;
    if (timer != nullptr)
      timer->end = timer->start + static_cast<uint32_t>(ScrollPeriodTable[level]);
  }
  SetIntegerResult(result, level);
  return 0;
}

} // namespace worldobjects

using namespace worldobjects;

// ---- counts -----------------------------------------------------------------------------------

int32_t NativeSgoUnitMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // The same limit bounds ScriptUnit and SgoGetUnit, so a script can walk the slots below this
  // number.
  return CountResult(result, kScriptUnitSlots);
}
int32_t NativeSgoTownMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // This is the size of the table and not the number of towns present: SgoGetTown can still give 0
  // for a place below it.
  return CountResult(result, gGame.TownCount);
}
int32_t NativeSgoHeroMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  return CountResult(result, gGame.HeroTypeCount);
}
int32_t NativeSgoBuildingMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                             uint32_t) {
  return CountResult(result, gGame.BuildingTypeCount);
}
int32_t NativeSgoPersonMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                           uint32_t) {
  return CountResult(result, gGame.PersonTypeCount);
}
int32_t NativeSgoItemMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  return CountResult(result, gGame.ItemTypeCount);
}
int32_t NativeSgoSpellMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  return CountResult(result, gGame.SpellTypeCount);
}
int32_t NativeSgoPlayerMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                           uint32_t) {
  // The limit is exclusive and player 0 is not handed out, so a count of 9 lets a script ask
  // SgoGetPlayer for 1 to 8.
  return CountResult(result, gGame.PlayerCount);
}
int32_t NativeSgoUpgradeMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                            uint32_t) {
  return CountResult(result, gGame.UpgradeTypeCount);
}
int32_t NativeSgoPerkMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  return CountResult(result, gGame.PerkTypeCount);
}

// ---- tables and objects -----------------------------------------------------------------------

int32_t NativeSgoGetUnit(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const int32_t slot = a.Number(0);
  // The count is tested because a missing argument reads as 0, and slot 0 is accepted here, unlike
  // in ScriptUnit. The range test must come before the address is formed.
  cUnit* unit = a.count == 1 && slot >= 0 && slot < kScriptUnitSlots ? &gWorld.objekty.units[slot] : nullptr;
  // A free slot still has a record in the table, so inUse decides whether the script gets an
  // object or 0.
  if (unit != nullptr && unit->inUse != 0)
    SetObjectResult(result, unit);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeSgoGetTown(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const int32_t i = a.Number(0);
  // The table pointer and the index are both tested before the lookup, so a call while there is no
  // town table gives 0.
  cTown* town = a.count == 1 && gGame.Towns && i >= 0 && i < gGame.TownCount ? gGame.Towns[i].Get() : nullptr;
  if (town != nullptr && town->Present != 0)
    SetObjectResult(result, town);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeSgoGetHero(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const int32_t i = a.Number(0);
  // Unlike GetRow, this does not look at the row's Id, so place 0 is answered like the others.
  if (a.count == 1 && gGame.HeroTypes && i >= 0 && i < gGame.HeroTypeCount)
    SetObjectResult(result, gGame.HeroTypes[i].Get());
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeSgoGetBuilding(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // The six table natives from here to the perks differ only in the table and the count they pass;
  // the handling of a bad id lies in GetRow.
  return GetRow(context, result, arguments, gGame.BuildingTypes, gGame.BuildingTypeCount);
}
int32_t NativeSgoGetPerson(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetRow(context, result, arguments, gGame.PersonTypes, gGame.PersonTypeCount);
}
int32_t NativeSgoGetItem(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetRow(context, result, arguments, gGame.ItemTypes, gGame.ItemTypeCount);
}
int32_t NativeSgoGetSpell(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetRow(context, result, arguments, gGame.SpellTypes, gGame.SpellTypeCount);
}
int32_t NativeSgoGetUpgrade(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetRow(context, result, arguments, gGame.UpgradeTypes, gGame.UpgradeTypeCount);
}
int32_t NativeSgoGetPerk(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetRow(context, result, arguments, gGame.PerkTypes, gGame.PerkTypeCount);
}

int32_t NativeSgoGetPlayer(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const int32_t i = a.Number(0);
  // Index 0 is refused, which also covers a missing argument. For a player not in use the result
  // is left unset rather than made 0.
  cPlayer* player = a.count == 1 && i >= 1 && i < gGame.PlayerCount ? gGame.PlayerAt(i) : nullptr;
  if (player != nullptr && player->ID != 0 && player->InUse != 0)
    SetObjectResult(result, player);
  return 0;
}

// ---- cells ------------------------------------------------------------------------------------

int32_t NativeGetUnitOnMap(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  // The occupant number can be negative, and its size is the slot: -57 and 57 both mean slot 57.
  // It is widened before abs. Outside the map the slot is 0, the same as for an empty cell.
  const int32_t slot = InsideMap(x, y) ? std::abs(static_cast<int32_t>(gWorld.mapa.Cell(x, y).contents.occupant)) : 0;
  // The bound is that of the whole unit table and not kScriptUnitSlots, because the slot comes
  // from the map and not from the script.
  if (slot != 0 && slot < cObjekty::kUnitSlots)
    SetObjectResult(result, &gWorld.objekty.units[slot]);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeGetObjectOnMap(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  // Gives the number of the thing without its sign, and 0 both for a cell without one and for a
  // place outside the map.
  SetIntegerResult(result, InsideMap(x, y) ? std::abs(static_cast<int32_t>(gWorld.mapa.Cell(x, y).contents.thing)) : 0);
  return 0;
}

int32_t NativeSgoGetVec(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  // Reads the remembered thing of the cell, where GetObjectOnMap reads its present contents, so
  // the two can differ. The sign is kept here.
  SetIntegerResult(result, InsideMap(x, y) ? gWorld.mapa.Cell(x, y).remembered.thing : 0);
  return 0;
}

int32_t NativeSgoPokacejStrom(ScriptCallContext* context, ScriptConstant*,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  if (!InsideMap(x, y))
    return 0;
  // The sign is kept, so a cell with a negative number is left alone even though GetObjectOnMap
  // reports it as positive. The number is also an index into the definitions, hence the bounds
  // before the lookup of its kind.
  const int32_t thing = gWorld.mapa.Cell(x, y).contents.thing;
  if (thing > 0 && thing < cObjekty::kDefinitions && gWorld.objekty.definitions[thing].kind == kTreeKind)
    cMapa::FellTree(x, y);
  return 0;
}

int32_t NativeSgoChangeDoor(ScriptCallContext* context, ScriptConstant*,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 4, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  if (InsideMap(x, y))
    gWorld.mapa.ChangeDoor(x, y, a.Flag(2), a.Flag(3));
  return 0;
}

int32_t NativeSgoDeleteVec(ScriptCallContext* context, ScriptConstant*,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  if (InsideMap(x, y))
    gWorld.mapa.DeleteVec(x, y, false);
  return 0;
}

int32_t NativeSgoInsertVec(ScriptCallContext* context, ScriptConstant*,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 4, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  // The flag gives the thing's cells one hit point.
  if (InsideMap(x, y))
    gWorld.mapa.InsertVec(x, y, a.Number(2), a.Flag(3) ? 1 : 0);
  return 0;
}

int32_t NativeSgoAddEfekt(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 5, arguments);
  const int32_t x = a.Number(0), y = a.Number(1), effect = a.Number(2), parameter = a.Number(3);
  // Leaving out the fifth argument means the console player, but a given value that is no player
  // object means no player at all.
  const cPlayer* player = a.Player(4, gGame.ConsolePlayer);
  // Set first, so that every early return below reports 0. The damage area returns 0 as well,
  // although it is created, so only the shot path can report 1.
  SetIntegerResult(result, 0);
  if (effect == 0 || !InsideMap(x, y))
    return 0;
  // Tested before a shot is requested, since this effect takes no shot; the parameter and the
  // player are not used for it.
  if (effect == kDamageAreaEffect) {
    CreateDamageAreaEffect(nullptr, x, y);
    return 0;
  }
  // A script's effect is seen on this computer only: its timers and its record stay out of the
  // lock step's.
  cShot* shot = gWorld.shots.AddOwnShot(x, y, effect, -1);
  // There may be no shot to give; the result then stays 0.
  if (shot == nullptr)
    return 0;
  // The player's ID goes into the upper half of the tag and the parameter into the lower: ID 2
  // with parameter 5 gives 131077. The two stay apart only for parameters from 0 to 65535. The
  // work is done unsigned so that the shift cannot overflow a signed number. Without a player the
  // tag is the parameter alone.
  shot->tag = player != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(player->ID) << 16 |
                                                       static_cast<uint32_t>(parameter))
                                : parameter;
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeSgoDeleteEfekt(ScriptCallContext* context, ScriptConstant*,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  // The cell is turned into floats to compare with the flight position. The match is exact, so a
  // shot at 10.5 does not belong to cell 10.
  const auto x = static_cast<float>(a.Number(0)), y = static_cast<float>(a.Number(1));
  // The shots on the cell are found first and removed after, so that no removal can take away
  // the place of the walk.
  cShot* head = &gWorld.shots.shots[0];
  std::vector<cShot*> found;
  // The list is a ring with entry 0 as its head: the walk starts behind the head and ends on
  // returning to it, and the head itself is never collected.
  for (cShot* shot = head->next; shot != head; shot = shot->next)
    if (shot->flight.x == x && shot->flight.y == y)
      found.push_back(shot);
  // A removal may unlink other shots found as well. A shot whose next is itself is no longer in
  // the ring, so it is skipped rather than removed twice.
  for (cShot* shot : found)
    if (shot->next != shot)
      shot->Remove();
  return 0;
}

// ---- the view ---------------------------------------------------------------------------------

int32_t NativeSgoFace(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 4, arguments);
  const int32_t* face = gWorld.viewRects[0];
  // Each value left out keeps the present one, so a call with one argument changes only the first
  // of the four.
  gWorld.zoom.SetFace(a.Number(0, face[0]), a.Number(1, face[1]), a.Number(2, face[2]), a.Number(3, face[3]));
  SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeSgoCenterMap(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  // The position is passed on without a range test, unlike in SgoCenterMapOnUnit. Missing
  // coordinates count as 0.
  gWorld.CenterMap(x, y);
  gGame.TrackedViewPosition[0] = x;
  gGame.TrackedViewPosition[1] = y;
  // Ends the tracking of a unit, so the chosen point and the remembered view position stand
  // without a tracked unit.
  gWorld.zoom.SetTrackedUnit(nullptr);
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeSgoCenterMapOnUnit(ScriptCallContext* context, ScriptConstant*,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const cUnit* unit = ScriptUnit(a.Number(0));
  if (unit == nullptr)
    return 0;
  const int32_t x = unit->cellX, y = unit->cellY;
  // Accepts cells from 1 to one below the size: on a map 128 wide, x may be 1 to 127. For a unit
  // elsewhere the view stays as it is. The tracked unit is not changed here, unlike in
  // SgoCenterMap.
  if (x >= 1 && x < gWorld.mapa.W && y >= 1 && y < gWorld.mapa.H)
    gWorld.CenterMap(x, y);
  return 0;
}

int32_t NativeSetTrackedUnit(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  const int32_t slot = a.count == 1 ? a.Number(0) : 0;
  // A slot that is missing, 0 or out of range ends the tracking. The result is the number asked
  // for and not a sign of success: -5 gives -5 although no unit is tracked then.
  gWorld.zoom.SetTrackedUnit(a.count == 1 ? ScriptUnit(slot) : nullptr);
  SetIntegerResult(result, slot);
  return 0;
}

int32_t NativeSetZoom(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  // A call without arguments therefore sets 32 and 16, and one with a single argument keeps 16 for
  // the second.
  gWorld.zoom.SetZoomLevel(a.Number(0, 32), a.Number(1, 16));
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeScrollMouse(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // The mouse and the keyboard each have their own timer, so their levels are independent. Scroll
  // accepts a null timer.
  return Scroll(context, result, arguments, gGame.ClockTimers[2]);
}

int32_t NativeScrollKeyboard(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Scroll(context, result, arguments, gGame.ClockTimers[3]);
}

// ---- game control -----------------------------------------------------------------------------

int32_t NativeSetRelations(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // Written before the checks, so a refused call also returns 1 and a script cannot tell it from
  // one that worked.
  SetIntegerResult(result, 1);
  // Counted on the list itself, because the reading below is limited to four values; a call with
  // five arguments would otherwise not be noticed.
  const size_t given = NativeArgumentCount(arguments);
  const Arguments a(context, 4, arguments);
  if (given != 3 && given != 4) {
    CrashSave();
    return 0;
  }
  cPlayer* first = a.Player(0, nullptr);
  // A second argument that is no object stands for the first player, so the relation is then set
  // from that player to itself. An object that is no player gives null and is refused below.
  cPlayer* second = a.values[1].type == kValueObject ? a.Player(1, nullptr) : first;
  const int32_t code = a.Number(2);
  // Both IDs index the relation table, so they must lie within its slots. The test runs before
  // anything is written, so a refused call changes no relation.
  auto indexed = [](const cPlayer* p) { return p != nullptr && p->ID >= 0 && p->ID < cGame::kPlayerSlots; };
  if (!indexed(first) || !indexed(second) || code < 1 || code > 3) {
    CrashSave();
    return 0;
  }
  // Codes 1 to 3 are the relations hostile, neutral and allied.
  const int32_t relation = code - 1;
  // The relation has a direction, from the first player to the second. With code 1 for players 2
  // and 5, entry [2][5] becomes 0; entry [5][2] follows only if the fourth argument is true.
  gGame.Relations[first->ID][second->ID] = relation;
  if (a.Flag(3))
    gGame.Relations[second->ID][first->ID] = relation;
  return 0;
}

int32_t NativeGameAIEnable(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                           uint32_t) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 0) {
    CrashSave();
    return 0;
  }
  // The number goes straight into the field and is not reduced to 0 or 1.
  TryReadIntegerArg(value, &gGame.AiEnabled);
  return 0;
}

int32_t NativeGameSetUndestructibleMask(ScriptCallContext* context, ScriptConstant* result,
                                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 1, arguments);
  // Without an argument the native only reports. With one, all three switches are replaced: mask 5
  // sets the first and third and clears the second.
  if (a.count == 1) {
    const int32_t mask = a.Number(0);
    for (int32_t bit = 0; bit < 3; ++bit)
      gGame.Indestructible[bit] = (mask >> bit & 1) != 0;
  }
  // The result is built from the switches and not from the argument, so higher bits drop out: a
  // given 13 comes back as 5.
  int32_t mask = 0;
  for (int32_t bit = 0; bit < 3; ++bit)
    mask |= gGame.Indestructible[bit] ? 1 << bit : 0;
  SetIntegerResult(result, mask);
  return 0;
}

int32_t NativeSkipTalk(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                       uint32_t) {
  ScriptConstant value;
  // The present text is also the fallback, so a call without an argument, or one whose value
  // cannot be read as text, keeps the callback.
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1)
    gStopCallback = ReadTextArg(value, gStopCallback);
  return 0;
}

int32_t NativeIsMultiplayer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                            uint32_t) {
  SetIntegerResult(result, gWorld.IsNetworkGame() ? 1 : 0);
  return 0;
}

int32_t NativeIsNoVisible(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments a(context, 2, arguments);
  const int32_t x = a.Number(0), y = a.Number(1);
  const cMapa& map = gWorld.mapa;
  // The result is 1 where the sight grid has an entry other than 0, despite the native's name. The
  // grid pointer and the map bounds are tested before the index is formed; without a grid or
  // outside the map the result is 0.
  const bool seen = map.SightGrid && InsideMap(x, y) && map.SightGrid[cMapa::GridIndex(x, y)] != 0;
  SetIntegerResult(result, seen ? 1 : 0);
  return 0;
}

int32_t NativeGetSelectedUnits(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                               uint32_t) {
  // A new array for each call, so a script that changes it does not change the selection.
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  int32_t position = 0;
  for (const int32_t slot : gGame.Overlay.Selection) {
    // Entries outside the unit table are passed over before they are used as an index. The
    // position advances only for units stored, so the array has no gaps: a selection of 4, -1 and
    // 9 gives elements 0 and 1.
    if (slot < 0 || slot >= cObjekty::kUnitSlots)
      continue;
    ScriptConstant unit;
    unit.SetObject(&gWorld.objekty.units[slot]);
    array->SetElement(position++, unit);
  }
  SetObjectResult(result, array.Get());
  return 0;
}

// The spell behaviours: the target families, the standard tests, the check of every class, the
// common first half of a cast and the choice of a spell's behaviour class by its Id.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlocast.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/flighttrace.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace {

// The soldier property slot of the spell period.
constexpr int kSpellPeriodSlot = 12;

// The mana helpers return references so that BeginCast can subtract from the stored value in
// place. Lives reads CurrentProps while MaxLives reads BaseProps, so comparing the two tells
// whether a soldier is wounded.
int32_t& SoldierMana(cSoldier& soldier) { return soldier.CurrentProps.properties[sProperties::kMana]; }
int32_t Lives(const cSoldier& soldier) { return soldier.CurrentProps.properties[sProperties::kHitPoints]; }
int32_t MaxLives(const cSoldier& soldier) { return soldier.BaseProps.properties[sProperties::kHitPoints]; }
int32_t& BuildingMana(cHouse& building) { return building.info[0].mana; }

int32_t GameTime() { return gGame.Timers.GameSecondClock; }

MapCoord UnitCell(const cUnit& unit) { return MapCoord{unit.cellX, unit.cellY}; }
// A building's centre cell, any other unit's own cell.
MapCoord CentreCell(const cUnit& unit) {
  // A building part takes precedence: its stored position is used instead of the unit's cellX and
  // cellY.
  if (unit.building != nullptr)
    return MapCoord{unit.building->position[0], unit.building->position[1]};
  return UnitCell(unit);
}

const cPersonType* PersonOf(const cUnit& unit) { return unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr; }
bool IsFlyer(const cUnit& unit) {
  const cPersonType* person = PersonOf(unit);
  return person != nullptr && person->Air_unit != 0;
}

// The unit in a cell's live occupant field; none when the field is empty or the cell is off the map.
cUnit* OccupantAt(MapCoord p) {
  if (!gWorld.mapa.IsInsideMap(p.x, p.y))
    return nullptr;
  // The sign of the occupant field is dropped, so an entry of -7 and one of 7 both lead to unit 7.
  // Zero means an empty cell, which is why unit 0 can't be found this way.
  const int32_t id = std::abs(static_cast<int32_t>(gWorld.mapa.Cell(p.x, p.y).contents.occupant));
  if (id == 0 || id >= cGame::kUnitRecords)
    return nullptr;
  return &gWorld.objekty.units[id];
}

// A unit without an owner counts as number 0, so callers need no null test.
int32_t OwnerNumber(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : 0;
}

// A missing person or a person without a race gives 0. Two such persons therefore compare as the
// same race in cSpellType40.
int32_t SpellRaceId(const cPersonType* person) { return person != nullptr && person->Race != nullptr ? person->Race->Id : 0; }

} // namespace

// Only the low 16 bits of the word name the unit: 0x00030005 gives slot 5. Slot 0 and slots beyond
// the unit table give null, so callers must test the result. The unit found may be dead, since
// IsAlive is left to the checks.
cUnit* TargetWordUnit(uint32_t word) {
  const uint32_t slot = word & 0xFFFFu;
  if (slot == 0 || slot >= static_cast<uint32_t>(cGame::kUnitRecords))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

int32_t CellLevel(int32_t x, int32_t y) {
  if (!gWorld.mapa.IsInsideMap(x, y))
    return 0;
  return gWorld.mapa.Cell(x, y).terrain.height;
}

// One terrain level counts as 4 units of lift, so level 3 gives 12; a cell off the map has level 0
// and gives 0.
int32_t CellLift(int32_t x, int32_t y) { return 4 * CellLevel(x, y); }

// ---- the interface and its families ---------------------------------------------------------

uint8_t cSpellBehaviour::GetCastDirection(cUnit* caster, uint32_t target, uint32_t argument) {
  if (caster == nullptr)
    return kDirNone;
  // The cell comes from the virtual GetTargetCell, so the direction follows each family's own
  // reading of the target word.
  const MapCoord cell = GetTargetCell(caster, target, argument);
  return gWorld.mapa.DirectionBetweenCells(caster->cellX, caster->cellY, cell.x, cell.y);
}
MapCoord cSpellBehaviour::GetTargetCell(cUnit*, uint32_t target, uint32_t) { return TargetPosition(target); }
cUnit* cSpellBehaviour::GetTargetUnit(cUnit*, uint32_t, uint32_t) { return nullptr; }
// The defaults refuse, so a behaviour that overrides none of these checks can't be cast.
int32_t cSpellBehaviour::CanCastAtPosition(cUnit*, MapCoord) { return kCastBadTarget; }
int32_t cSpellBehaviour::CanCastOnUnit(cUnit*, cUnit*) { return kCastBadTarget; }
int32_t cSpellBehaviour::CanCast(cUnit*, uint32_t, uint32_t) { return kCastBadTarget; }
void cSpellBehaviour::Cast(cUnit*, uint32_t, uint32_t) {}

MapCoord cUnitSpell::GetTargetCell(cUnit*, uint32_t target, uint32_t) {
  const cUnit* unit = TargetWordUnit(target);
  // A word that names no unit gives a default MapCoord, which the caller can't tell from a real
  // answer by a return code.
  return unit != nullptr ? UnitCell(*unit) : MapCoord{};
}
cUnit* cUnitSpell::GetTargetUnit(cUnit*, uint32_t target, uint32_t) { return TargetWordUnit(target); }
int32_t cUnitSpell::CanCastAtPosition(cUnit*, MapCoord) { return kCastBadTarget; }
// CanCastOnUnit and CanCast call each other here. A class built on this family must override at
// least one of them, or a check with a valid target would recurse without end. cSpellType1
// supplies the first, cSpellType11 the second.
int32_t cUnitSpell::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (target == nullptr)
    return kCastBadTarget;
  return CanCast(caster, static_cast<uint32_t>(kouzlo::SlotOf(*target)), 0);
}
int32_t cUnitSpell::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  // The unit may be null when the word names no slot, so an override of CanCastOnUnit has to test
  // its target before using it.
  return CanCastOnUnit(caster, TargetWordUnit(target));
}

MapCoord cGroundSpell::GetTargetCell(cUnit*, uint32_t target, uint32_t) { return TargetPosition(target); }
cUnit* cGroundSpell::GetTargetUnit(cUnit*, uint32_t target, uint32_t) {
  // With answersWordUnit set, the same word that GetTargetCell reads as a position is read here as
  // a unit slot.
  return answersWordUnit ? TargetWordUnit(target) : nullptr;
}
// A unit is checked through the cell it stands on, not through a building's centre. refusesUnits
// closes this way completely, while CanCast with a position still works.
int32_t cGroundSpell::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (target == nullptr || refusesUnits)
    return kCastBadTarget;
  return CanCastAtPosition(caster, UnitCell(*target));
}
int32_t cGroundSpell::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  return CanCastAtPosition(caster, TargetPosition(target));
}

cUnit* cSelfSpell::GetTargetUnit(cUnit* caster, uint32_t, uint32_t) { return caster; }

MapCoord cDualSpell::GetTargetCell(cUnit* caster, uint32_t target, uint32_t argument) {
  // The word holds either a packed position or a unit slot, and IsPositionTarget has to be asked
  // first: TargetWordUnit would take the low bits of a position for a slot.
  if (IsPositionTarget(target))
    return TargetPosition(target);
  const cUnit* unit = GetTargetUnit(caster, target, argument);
  if (unit == nullptr)
    return MapCoord{};
  // aimsAtCentre matters for buildings only, since for other units CentreCell and UnitCell agree.
  return aimsAtCentre ? CentreCell(*unit) : UnitCell(*unit);
}
cUnit* cDualSpell::GetTargetUnit(cUnit*, uint32_t target, uint32_t) {
  return IsPositionTarget(target) ? nullptr : TargetWordUnit(target);
}
int32_t cDualSpell::CanCast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (IsPositionTarget(target))
    return CanCastAtPosition(caster, TargetPosition(target));
  // A word naming no unit passes null on to CanCastOnUnit, which must refuse it.
  return CanCastOnUnit(caster, GetTargetUnit(caster, target, argument));
}

// ---- the standard tests ---------------------------------------------------------------------

bool cSpellBehaviour::Alive(const cUnit* caster) { return caster != nullptr && caster->IsAlive(); }

// The caster is used without a null test, so Alive has to come first; the checks below rely on the
// short circuit of "!Alive(caster) || !Room(caster)". A caster without an owner has no room.
bool cSpellBehaviour::Room(const cUnit* caster) {
  const cPlayer* owner = caster->GetOwner();
  return owner != nullptr && owner->CanCreateUnits(1);
}

// The distance is the straight line over the grid deltas, and the limit itself is still in range.
// Deltas of 3 and 4 give 25 and so a distance of 5: a DOSTREL of 5 allows the cast, a DOSTREL of 4
// refuses it.
int32_t cSpellBehaviour::Range(const cUnit* caster, MapCoord target) const {
  int32_t a = 0, b = 0;
  GridDelta(caster->cellX, caster->cellY, target.x, target.y, a, b);
  const int32_t s = WrapAdd(WrapMul(a, a), WrapMul(b, b));
  const auto d = static_cast<float>(std::sqrt(static_cast<double>(s)));
  return d > static_cast<float>(row->DOSTREL) ? kCastOutOfRange : kCastAllowed;
}

// A building part decides alone here and the soldier part is not looked at. Mana equal to the
// price is enough, and a unit with neither part passes.
int32_t cSpellBehaviour::ManaA(const cUnit* caster) const {
  if (caster->building != nullptr)
    return BuildingMana(*caster->building) < row->Mana ? kCastNoMana : kCastAllowed;
  if (caster->soldier != nullptr && SoldierMana(*caster->soldier) < row->Mana)
    return kCastNoMana;
  return kCastAllowed;
}

// Unlike ManaA, this tests both parts, so a unit that has both needs enough mana in each.
int32_t cSpellBehaviour::ManaB(const cUnit* caster) const {
  if (caster->building != nullptr && BuildingMana(*caster->building) < row->Mana)
    return kCastNoMana;
  if (caster->soldier != nullptr && SoldierMana(*caster->soldier) < row->Mana)
    return kCastNoMana;
  return kCastAllowed;
}

// Only the soldier part is tested; a caster without one passes whatever its building holds.
int32_t cSpellBehaviour::ManaC(const cUnit* caster) const {
  if (caster->soldier != nullptr && SoldierMana(*caster->soldier) < row->Mana)
    return kCastNoMana;
  return kCastAllowed;
}

// The cast is ready from the second NextCastTime itself onwards. A caster without a soldier part
// has no waiting time.
int32_t cSpellBehaviour::Ready(const cUnit* caster) {
  if (caster->soldier != nullptr && GameTime() < caster->soldier->NextCastTime)
    return kCastNotReady;
  return kCastAllowed;
}

// The order of the tests decides which reason the caller sees: a caster short of both mana and
// time reports kCastNoMana.
int32_t cSpellBehaviour::ManaAReady(const cUnit* caster) const {
  if (int32_t r = ManaA(caster); r != kCastAllowed)
    return r;
  return Ready(caster);
}

int32_t cSpellBehaviour::RangeManaReady(const cUnit* caster, MapCoord target) const {
  if (int32_t r = Range(caster, target); r != kCastAllowed)
    return r;
  return ManaAReady(caster);
}

// This differs from ManaAReady for a unit with a building part: enough building mana allows the
// cast at once, without asking Ready about a soldier part.
int32_t cSpellBehaviour::ManaOfBuildingOrReady(const cUnit* caster) const {
  if (caster->building != nullptr)
    return BuildingMana(*caster->building) < row->Mana ? kCastNoMana : kCastAllowed;
  if (caster->soldier != nullptr && SoldierMana(*caster->soldier) < row->Mana)
    return kCastNoMana;
  return Ready(caster);
}

// ---- the common first half of a cast --------------------------------------------------------

void cSpellBehaviour::SetNextCastTime(cUnit* caster) {
  if (caster == nullptr || caster->soldier == nullptr)
    return;
  cSoldier& soldier = *caster->soldier;
  // The period comes from the current properties, so a changed period takes effect from the next
  // cast on. At second 100 with a period of 8, Ready refuses until second 108.
  soldier.NextCastTime = WrapAdd(GameTime(), soldier.CurrentProps.properties[kSpellPeriodSlot]);
}

void cSpellBehaviour::ChargePrice(const cUnit* caster) const {
  cPlayer* owner = caster != nullptr ? caster->GetOwner() : nullptr;
  if (owner == nullptr)
    return;
  // Both stocks stop at zero: a price of 50 against a stock of 30 leaves 0, not -20. The checks in
  // this file don't compare the price with the stock, so a low stock doesn't stop a cast.
  owner->Penize = std::max(WrapSub(owner->Penize, row->Cena), 0);
  owner->Surovina = std::max(WrapSub(owner->Surovina, row->Cena_Surov), 0);
}

// Returns true when the caller may go on with the spell's effect. CanCast is asked again at this
// moment, so an order that was accepted earlier can still fail here, and then nothing has been
// paid. The sync records are written in a fixed order, which must stay equal on all computers.
bool cSpellBehaviour::BeginCast(cUnit* caster, uint32_t target, uint32_t argument, const CastLines& lines) {
  if (gSyncLog.RecordBool(kKouzloSyncSource, lines.gone, !Alive(caster) ? 1 : 0) != 0)
    return false;
  const bool failed = CanCast(caster, target, argument) != kCastAllowed;
  // A line number of 0 switches this record off; the check itself still counts.
  if (lines.failed != 0)
    gSyncLog.RecordBool(kKouzloSyncSource, lines.failed, failed ? 1 : 0);
  if (failed)
    return false;
  // The hook runs after the check and before any payment, and also for casts that don't pay.
  OnCastChecked(caster, target);
  if (!lines.pays)
    return true;
  // Parts are recorded by their unit's slot + 1, so that every computer records the same value.
  const auto partValue = [caster](const void* part) { return part != nullptr ? kouzlo::SlotOf(*caster) + 1u : 0u; };
  // With a building line of 0 the building's mana is neither recorded nor charged. A unit with
  // both parts otherwise pays twice, once from each.
  if (lines.building != 0) {
    gSyncLog.RecordValue(kKouzloSyncSource, lines.building, partValue(caster->building));
    if (caster->building != nullptr)
      BuildingMana(*caster->building) = WrapSub(BuildingMana(*caster->building), row->Mana);
  }
  gSyncLog.RecordValue(kKouzloSyncSource, lines.soldier, partValue(caster->soldier));
  if (caster->soldier != nullptr) {
    cSoldier& soldier = *caster->soldier;
    // Three consecutive lines are used, so ints = 700 also takes 701 and 702. The values are
    // recorded before the payment changes them.
    if (lines.ints != 0) {
      gSyncLog.RecordInt(kKouzloSyncSource, lines.ints, row->Mana);
      gSyncLog.RecordInt(kKouzloSyncSource, static_cast<uint16_t>(lines.ints + 1), SoldierMana(soldier));
      gSyncLog.RecordInt(kKouzloSyncSource, static_cast<uint16_t>(lines.ints + 2), soldier.NextCastTime);
    }
    SoldierMana(soldier) = WrapSub(SoldierMana(soldier), row->Mana);
    // The waiting time is set before LevelUp runs, and so from the period the soldier had when
    // casting. The experience is added before LevelUp so that this cast already counts towards the
    // level.
    SetNextCastTime(caster);
    soldier.Zkusenost = WrapAdd(soldier.Zkusenost, row->CastExperience);
    soldier.LevelUp();
    // The price is taken through the soldier's OwnerPlayer, so a caster without a soldier part
    // pays no price here, even with lines.price set. The stocks stop at zero as in ChargePrice.
    if (lines.price && soldier.OwnerPlayer != nullptr) {
      cPlayer& owner = *soldier.OwnerPlayer;
      owner.Penize = std::max(WrapSub(owner.Penize, row->Cena), 0);
      owner.Surovina = std::max(WrapSub(owner.Surovina, row->Cena_Surov), 0);
    }
  }
  return true;
}

// ---- the checks of the classes --------------------------------------------------------------

int32_t cSpellType1::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (!Alive(caster))
    return kCastBadTarget;
  if (target == nullptr || !target->IsAlive() || target->soldier == nullptr)
    return kCastBadTarget;
  const cPersonType* person = PersonOf(*target);
  const cSoldier& soldier = *target->soldier;
  // Only a wounded target will do: 40 of 60 lives passes, while 60 of 60 and 0 are refused.
  // Machines, ships and flyers are excluded.
  if (person == nullptr || person->Typ_machi != 0 || Lives(soldier) <= 0 || Lives(soldier) >= MaxLives(soldier) ||
      person->Sea_unit != 0 || person->Air_unit != 0)
    return kCastBadTarget;
  // One of the two kinds is enough, human or animal.
  if (person->Typ_human == 0 && person->Typ_anima == 0)
    return kCastBadTarget;
  return RangeManaReady(caster, UnitCell(*target));
}

int32_t cSpellType13::CanCastOnUnit(cUnit* caster, cUnit* target) {
  // The target needs only a soldier part; its wounds, kind and owner play no role in this check.
  if (!Alive(caster) || target == nullptr || target->soldier == nullptr)
    return kCastBadTarget;
  return RangeManaReady(caster, UnitCell(*target));
}

int32_t cSpellType2::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster))
    return kCastBadTarget;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  if (int32_t r = ManaA(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  // The limit is the square of twice V_S_CIRCLE: a circle of 3 gives 3 * 3 * 4 = 36, which is 6
  // squared.
  const int32_t m = WrapMul(WrapMul(row->V_S_CIRCLE, row->V_S_CIRCLE), 4);
  // The walk over the soldier list comes last because it is the costly test, and it stops at the
  // first unit the spell can affect. Without any such unit the cast is refused, so no mana is
  // spent on an empty circle.
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (row->SpellCanAffectUnit(p.x, p.y, caster, unit, m))
      return kCastAllowed;
  return kCastBadTarget;
}

int32_t cSpellType4::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster))
    return kCastBadTarget;
  return RangeManaReady(caster, p);
}

int32_t cSpellType19::CanCastAtPosition(cUnit* caster, MapCoord p) {
  // The damage field always takes the values of spell row 19.
  if (RowAt(gGame.SpellTypes, gGame.SpellTypeCount, 19) == nullptr || !Alive(caster))
    return kCastBadTarget;
  return RangeManaReady(caster, p);
}

int32_t cSpellType5::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster) || !Room(caster))
    return kCastBadTarget;
  return RangeManaReady(caster, p);
}

int32_t cSpellType3::CanCastAtPosition(cUnit* caster, MapCoord p) {
  // The raised person is of type 28.
  constexpr int32_t kRaisedPerson = 28;
  // The count must exceed 28, because a table of 28 rows ends at index 27.
  if (!Alive(caster) || !Room(caster) || gGame.PersonTypeCount <= kRaisedPerson)
    return kCastBadTarget;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  // Two things must hold for the cell: a body lies there, and the raised person could stand there.
  // A cell where another unit blocks the way fails even with a body.
  if (FindBodyShotAt(p) == nullptr || !gWorld.mapa.CanStandAt(p.x, p.y, kRaisedPerson))
    return kCastBadTarget;
  return ManaAReady(caster);
}

int32_t cSpellType17::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster) || !Room(caster))
    return kCastBadTarget;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  // Cell may be read only after this test, since Range looks at the distance and not at the map's
  // borders.
  if (!gWorld.mapa.IsInsideMap(p.x, p.y))
    return kCastBadTarget;
  const MapCell& cell = gWorld.mapa.Cell(p.x, p.y);
  int32_t thing = cell.contents.thing;
  // The real cast goes by the thing that is in the cell now, while the interface is answered from
  // knowledge that may be old. The two answers can therefore differ for the same cell.
  if (gGame.Overlay.InterfaceQuery) {
    // The interface asks from what the local player knows: nothing of a fogged cell of its own
    // caster, the remembered copy otherwise.
    const cPlayer* owner = caster->GetOwner();
    if (cell.fogged != 0 && owner != nullptr && owner == gGame.ConsolePlayer)
      return kCastOutOfRange;
    thing = cell.remembered.thing;
  }
  // The sign is dropped as for occupants; 0 means no thing. Only definitions of kind 1 are
  // accepted as a target.
  const int32_t id = std::abs(thing);
  if (id == 0 || id >= cObjekty::kDefinitions || gWorld.objekty.definitions[id].kind != 1)
    return kCastBadTarget;
  return ManaAReady(caster);
}

// Finds the first shot in list order that carries a body and lies in the cell, or null. Shots with
// definition 106 are passed over.
cShot* FindBodyShotAt(MapCoord p) {
  // The list is a ring with entry 0 as its fixed head, so the walk ends on returning to the head
  // and not at null.
  cShot* head = &gWorld.shots.shots[0];
  // The flight position is cut to whole cells: a shot at x 12.7 lies in column 12.
  for (cShot* shot = head->next; shot != head; shot = shot->next)
    if (shot->slot != 0 && shot->bodyObject != nullptr && shot->definition != nullptr && shot->definition->Id != 106 &&
        static_cast<int32_t>(shot->flight.x) == p.x && static_cast<int32_t>(shot->flight.y) == p.y)
      return shot;
  return nullptr;
}

namespace {
// The person type that the summons of type 18 make.
constexpr int32_t kSummonedPerson = 8;
} // namespace

bool FindStandingCell(MapCoord p, MapCoord& found) {
  const cMapa& map = gWorld.mapa;
  // The wanted cell itself is taken if it is free, so a cell that this function has found is
  // returned unchanged on a later call as long as it stays free.
  if (map.CanStandAt(p.x, p.y, kSummonedPerson)) {
    found = p;
    return true;
  }
  // A search of growing spread around the cell, drawn from a generator that starts afresh at
  // every check; it gives up once the spread exceeds twice the map's larger side.
  uint32_t state = 16383;
  // A linear congruential generator with a fixed start: the same map and the same p give the same
  // cell on every call, so the check and the cast agree. The result lies in 0 to 32767, which
  // keeps the remainders below from going negative.
  const auto draw = [&state]() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 32767u);
  };
  const int32_t limit = 2 * std::max(map.W, map.H);
  // Each n gets one try, and the window widens with it: n = 8 gives x offsets -4 to 3 and y
  // offsets -2 to 1. Starting at 2 keeps n / 2 at 1 or more, so the remainder never divides by
  // zero. On failure found is left untouched.
  for (int32_t n = 2; n <= limit; ++n) {
    const int32_t x = p.x + draw() % n - n / 2;
    const int32_t y = p.y + draw() % (n / 2) - n / 4;
    if (map.CanStandAt(x, y, kSummonedPerson)) {
      found = MapCoord{x, y};
      return true;
    }
  }
  return false;
}

// This check can change state: it may rewrite the target of the caster's running order. It
// contains no distance test.
int32_t cSpellType18::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster) || !Room(caster) || gGame.PersonTypeCount <= kSummonedPerson)
    return kCastBadTarget;
  MapCoord cell;
  if (!FindStandingCell(p, cell))
    return kCastBadTarget;
  // The order, the command and the cast then use the adjusted cell. Only a running cast order
  // takes it: another order's target stays as it is.
  constexpr uint8_t kCastOrder = 24;
  UnitControlInfo& orders = caster->orders;
  // The rewrite happens before the mana and time tests, so the order keeps the adjusted cell even
  // when those refuse the cast.
  if (orders.active != 0 && orders.running.code == kCastOrder)
    orders.running.argA = PackTargetCell(cell.x, cell.y);
  if (int32_t r = ManaB(caster); r != kCastAllowed)
    return r;
  return Ready(caster);
}


int32_t cSpellType9::CanCastAtPosition(cUnit* caster, MapCoord p) {
  // The shot effect is required because its speed goes into the flight trace below.
  if (!Alive(caster) || row->ShotEffect == nullptr)
    return kCastBadTarget;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  const auto speed = static_cast<float>(row->ShotEffect->Rychlost);
  // A true result of the trace refuses the cast, and it is reported as out of range, so the player
  // gets the same answer for a blocked line as for a distant target.
  if (TraceStraightLineToTarget(static_cast<float>(caster->cellX), static_cast<float>(caster->cellY),
                                static_cast<float>(p.x), static_cast<float>(p.y), speed, 40.0f, 40.0f,
                                OwnerNumber(*caster), 0))
    return kCastOutOfRange;
  return ManaOfBuildingOrReady(caster);
}

int32_t cSpellType9::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (target == nullptr || !Alive(caster) || row->ShotEffect == nullptr)
    return kCastBadTarget;
  const MapCoord p = CentreCell(*target);
  // A flyer is aimed at with its own radius as the end height, any other unit with the 40 that the
  // ground check uses.
  const float h = IsFlyer(*target) ? target->GetRadius() : 40.0f;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  const auto speed = static_cast<float>(row->ShotEffect->Rychlost);
  // Here the target's slot goes into the trace, where the ground check passes the owner's number
  // instead.
  if (TraceStraightLine(static_cast<float>(caster->cellX), static_cast<float>(caster->cellY),
                        static_cast<float>(p.x), static_cast<float>(p.y), speed, 40.0f, h, kouzlo::SlotOf(*target)))
    return kCastOutOfRange;
  return ManaOfBuildingOrReady(caster);
}

int32_t cSpellType23::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (target == nullptr)
    return kCastBadTarget;
  // The unit's own cell is taken, not a building's centre; the occupant test then looks at that
  // cell again.
  return CanCastAtPosition(caster, UnitCell(*target));
}

int32_t cSpellType23::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster) || !gWorld.mapa.IsInsideMap(p.x, p.y))
    return kCastBadTarget;
  const MapCell& cell = gWorld.mapa.Cell(p.x, p.y);
  // These three terrain types are refused whatever stands on the cell.
  if (cell.terrainType == 9 || cell.terrainType == 13 || cell.terrainType == 14)
    return kCastBadTarget;
  // An empty cell is accepted, and so is one with a wounded soldier. A building or a soldier with
  // full lives refuses the cast.
  if (const cUnit* occupant = OccupantAt(p); occupant != nullptr) {
    if (occupant->building != nullptr)
      return kCastBadTarget;
    if (occupant->soldier != nullptr && Lives(*occupant->soldier) >= MaxLives(*occupant->soldier))
      return kCastBadTarget;
  }
  // The remembered copy of the cell is asked here, not its live contents.
  if (cell.remembered.thing != 0)
    return kCastBadTarget;
  if (int32_t r = ManaB(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  // Range comes last, so a caster without mana hears of the mana first, even for a distant cell.
  return Range(caster, p);
}

int32_t cSpellType25::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster))
    return kCastBadTarget;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  // A caster with a building part skips the waiting time here.
  return ManaOfBuildingOrReady(caster);
}

// The position is ignored, so neither its distance nor what lies on it can refuse the cast.
int32_t cSpellType27::CanCastAtPosition(cUnit* caster, MapCoord) {
  if (!Alive(caster))
    return kCastBadTarget;
  return ManaAReady(caster);
}

int32_t cSpellType29::CanCastAtPosition(cUnit* caster, MapCoord) {
  // Both rows are needed before the change starts, since otherwise the caster would lack its new
  // form or the spell that ends it. A caster with a building part is refused first.
  if (!Alive(caster) || caster->building != nullptr)
    return kCastBadTarget;
  // The shape changes need the form they take: person 25 with spell 30 to change back, or
  // person 418.
  if ((row->Id == 29 && (RowAt(gGame.PersonTypes, gGame.PersonTypeCount, 25) == nullptr ||
                         RowAt(gGame.SpellTypes, gGame.SpellTypeCount, 30) == nullptr)) ||
      (row->Id == 30 && RowAt(gGame.PersonTypes, gGame.PersonTypeCount, 418) == nullptr))
    return kCastBadTarget;
  // Without a soldier part there is neither mana nor a waiting time to test, so the cast is
  // allowed at once.
  if (caster->soldier == nullptr)
    return kCastAllowed;
  if (int32_t r = ManaC(caster); r != kCastAllowed)
    return r;
  return Ready(caster);
}

int32_t cSpellType31::CanCastAtPosition(cUnit* caster, MapCoord) {
  if (!Alive(caster))
    return kCastBadTarget;
  if (caster->soldier == nullptr)
    return kCastAllowed;
  if (int32_t r = ManaC(caster); r != kCastAllowed)
    return r;
  return Ready(caster);
}

// The building to place comes from the row's TargetEffect, so that pointer is tested before
// add_Build is read. This is how one class serves several spells with different buildings.
int32_t cSpellType34::CanCastAtPosition(cUnit* caster, MapCoord p) {
  if (!Alive(caster) || !Room(caster) || row->TargetEffect == nullptr)
    return kCastBadTarget;
  const cPlayer* owner = caster->GetOwner();
  if (!CanPlaceBuildingAt(p.x, p.y, row->TargetEffect->add_Build, 30, owner != nullptr ? owner->ID : 0))
    return kCastBadTarget;
  if (int32_t r = ManaB(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Range(caster, p); r != kCastAllowed)
    return r;
  // The owner must have a town that can be found from this cell; the search comes last, after the
  // cheaper tests.
  return FindNearestOwnTown(owner, p.x, p.y, nullptr) != nullptr ? kCastAllowed : kCastBadTarget;
}

int32_t cSpellType38::CanCastAtPosition(cUnit* caster, MapCoord) {
  // The tower change takes the values of spell row 38.
  if (RowAt(gGame.SpellTypes, gGame.SpellTypeCount, 38) == nullptr)
    return kCastBadTarget;
  // Neither mana, waiting time nor distance is tested in this class.
  return Alive(caster) ? kCastAllowed : kCastBadTarget;
}
int32_t cSpellType38::CanCastOnUnit(cUnit* caster, cUnit* target) {
  if (target == nullptr)
    return kCastBadTarget;
  return CanCastAtPosition(caster, CentreCell(*target));
}

bool FindCopyCell(const cUnit& original, MapCoord& found, bool record) {
  const cMapa& map = gWorld.mapa;
  MapCoord s;
  // Two steps SE and two SW lead to a corner of the field. From there i counts along NE and j
  // along NW, so i = 0 and j = 0 cancel the four steps and land on the original's own cell.
  map.Step(s, original.cellX, original.cellY, kDirSE, 2);
  map.Step(s, s.x, s.y, kDirSW, 2);
  const int32_t slot = kouzlo::SlotOf(original);
  // The value 255 stands for nothing found; real values reach at most 2 * 2 + 2 * 2 = 8.
  int32_t best = 255;
  for (int32_t i = -2; i <= 2; ++i) {
    MapCoord q;
    map.Step(q, s.x, s.y, kDirNE, i + 2);
    for (int32_t j = -2; j <= 2; ++j) {
      const bool valid = q.x >= 2 && q.y >= 8 && q.x < map.W - 4 && q.y < map.H - 4 &&
                         map.CanPlaceObjectAt(q.x, q.y, slot, kDirNone, 0, 0) && q.x != original.cellX &&
                         q.y != original.cellY;
      if (record)
        gSyncLog.RecordBool(kKouzloSyncSource, 1488, valid ? 1 : 0);
      if (valid) {
        const int32_t d = j * j + i * i;
        // The comparison is strict, so among equally near cells the first one visited wins. The
        // order of the two loops thus decides the result and must not change between check and
        // cast.
        const bool better = d < best;
        if (record)
          gSyncLog.RecordBool(kKouzloSyncSource, 1490, better ? 1 : 0);
        if (better) {
          best = d;
          found = q;
        }
      }
      // The step must run for invalid cells too, or q and j would no longer match.
      map.Step(q, q.x, q.y, kDirNW, 1);
    }
  }
  return best != 255;
}

int32_t cSpellType11::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  if (!Alive(caster) || !Room(caster))
    return kCastBadTarget;
  cUnit* t = TargetWordUnit(target);
  if (t == nullptr)
    return kCastBadTarget;
  if (int32_t r = Range(caster, UnitCell(*t)); r != kCastAllowed)
    return r;
  const cPersonType* person = PersonOf(*t);
  // The owner is read from the caster's soldier part, so a caster without one has a null owner
  // here and can't copy a soldier that belongs to a player.
  const cPlayer* casterOwner = caster->soldier != nullptr ? caster->soldier->OwnerPlayer : nullptr;
  if (!t->IsAlive() || t->building != nullptr || t->soldier == nullptr || person == nullptr ||
      person->Air_unit != 0 || Lives(*t->soldier) < 1 || t->soldier->OwnerPlayer != casterOwner ||
      person->Typ_human == 0)
    return kCastBadTarget;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  MapCoord cell;
  // The cell found is dropped; the check only asks whether a place exists.
  if (!FindCopyCell(*t, cell, false))
    return kCastBadTarget;
  return ManaB(caster);
}

int32_t cSpellType26::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  if (!Alive(caster))
    return kCastBadTarget;
  const cUnit* t = TargetWordUnit(target);
  // The target must have no soldier part, which leaves buildings and other units without soldiers.
  if (t == nullptr || !t->IsAlive() || t->soldier != nullptr)
    return kCastBadTarget;
  if (int32_t r = ManaOfBuildingOrReady(caster); r != kCastAllowed)
    return r;
  const int32_t slot = kouzlo::SlotOf(*t);
  // DOSTREL isn't used: the caster must stand directly beside the target. The eight neighbour
  // cells are searched for the target's slot, so a target named as occupant in several cells
  // counts by any of them that touches the caster.
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord next;
    gWorld.mapa.StepDirection(next, caster->cellX, caster->cellY, dir, 1);
    const cUnit* occupant = OccupantAt(next);
    if (occupant != nullptr && kouzlo::SlotOf(*occupant) == slot)
      return kCastAllowed;
  }
  return kCastOutOfRange;
}

int32_t cSpellType28::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  if (!Alive(caster))
    return kCastBadTarget;
  const cUnit* t = TargetWordUnit(target);
  if (t == nullptr || !t->IsAlive() || t->building != nullptr)
    return kCastBadTarget;
  // A target without a soldier part passes, while a soldier passes only if its person has Id 13.
  if (t->soldier != nullptr && (PersonOf(*t) == nullptr || PersonOf(*t)->Id != 13))
    return kCastBadTarget;
  if (int32_t r = ManaOfBuildingOrReady(caster); r != kCastAllowed)
    return r;
  return Range(caster, UnitCell(*t));
}

int32_t cSpellType39::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  if (!Alive(caster))
    return kCastBadTarget;
  const cUnit* t = TargetWordUnit(target);
  if (t == nullptr || !t->IsAlive() || t->soldier == nullptr)
    return kCastBadTarget;
  const cPersonType* person = PersonOf(*t);
  // The target must be a hostile land unit that is neither a machine nor a hero.
  if (person == nullptr || person->Sea_unit != 0 || person->Air_unit != 0 ||
      gGame.GetRelationUnits(caster, t) != kRelationHostile || person->Typ_machi != 0 ||
      t->soldier->HeroRow != nullptr)
    return kCastBadTarget;
  if (int32_t r = ManaC(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  return Range(caster, UnitCell(*t));
}

int32_t cSpellType40::CanCast(cUnit* caster, uint32_t target, uint32_t) {
  if (!Alive(caster))
    return kCastBadTarget;
  const cUnit* t = TargetWordUnit(target);
  // The row's TAG names the person type of the new form, and a TAG without a row in the table
  // refuses the cast.
  const cPersonType* form = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, static_cast<int32_t>(row->TAG));
  if (t == nullptr || form == nullptr || !t->IsAlive() || t->building != nullptr || t->soldier == nullptr)
    return kCastBadTarget;
  const cPersonType* person = PersonOf(*t);
  // The target must belong to the caster's owner and share the race of the new form. Heroes and
  // persons with kindCode 1 are refused.
  if (person == nullptr || t->GetOwner() != caster->GetOwner() || person->Typ_human == 0 ||
      t->soldier->HeroRow != nullptr || SpellRaceId(person) != SpellRaceId(form) || person->kindCode == 1)
    return kCastBadTarget;
  if (int32_t r = ManaC(caster); r != kCastAllowed)
    return r;
  if (int32_t r = Ready(caster); r != kCastAllowed)
    return r;
  return Range(caster, UnitCell(*t));
}

// ---- the class of a spell -------------------------------------------------------------------

std::unique_ptr<cSpellBehaviour> CreateSpellBehaviour(cSpellType* row, int32_t id) {
  // Spells that differ only in their row values share a class. An Id without a case gives null, so
  // the caller must be ready for a spell without behaviour, and a new spell needs its case here.
  switch (id) {
  case 1:
    return std::make_unique<cSpellType1>(row);
  case 2:
  case 7:
  case 10:
  case 12:
  case 14:
  case 21:
  case 33:
    return std::make_unique<cSpellType2>(row);
  case 3:
    return std::make_unique<cSpellType3>(row);
  case 4:
  case 22:
    return std::make_unique<cSpellType4>(row);
  case 5:
    // Spells 5, 15 and 16 run the same code and differ in the number handed to the constructor.
    return std::make_unique<cSpellType5>(row, 6);
  case 15:
    return std::make_unique<cSpellType5>(row, 13);
  case 16:
    return std::make_unique<cSpellType5>(row, 14);
  case 6:
    return std::make_unique<cSpellType6>(row);
  case 8:
    return std::make_unique<cSpellType8>(row);
  case 9:
    return std::make_unique<cSpellType9>(row);
  case 11:
    return std::make_unique<cSpellType11>(row);
  case 13:
    return std::make_unique<cSpellType13>(row);
  case 17:
    return std::make_unique<cSpellType17>(row);
  case 18:
  case 24:
    return std::make_unique<cSpellType18>(row);
  case 19:
    return std::make_unique<cSpellType19>(row);
  case 23:
    return std::make_unique<cSpellType23>(row);
  case 25:
    return std::make_unique<cSpellType25>(row);
  case 26:
    return std::make_unique<cSpellType26>(row);
  case 27:
    return std::make_unique<cSpellType27>(row);
  case 28:
    return std::make_unique<cSpellType28>(row);
  case 29:
    return std::make_unique<cSpellType29>(row);
  case 30:
    return std::make_unique<cSpellType30>(row);
  case 31:
    return std::make_unique<cSpellType31>(row);
  case 32:
    return std::make_unique<cSpellType32>(row);
  case 34:
  case 35:
  case 36:
  case 37:
    return std::make_unique<cSpellType34>(row);
  case 38:
    return std::make_unique<cSpellType38>(row);
  case 39:
    return std::make_unique<cSpellType39>(row);
  case 40:
  // These three share one class, since the form each one gives is read from the TAG of its own
  // row.
  case 41:
  case 42:
    return std::make_unique<cSpellType40>(row);
  default:
    return nullptr;
  }
}

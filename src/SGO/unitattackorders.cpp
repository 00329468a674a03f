// The attack and spell orders: the wish to fight turned into commands. Each handler checks that
// its target is still worth attacking and can be seen, decides whether the unit can strike from
// where it stands, and then queues the attack command, walks into position or turns. They run
// only on the computer that simulates the unit, so their draws come from the program's generator
// and their sight tests may read the local player's fog; everything they decide reaches the
// other computers as the micro-operations of the commands they queue.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/flighttrace.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/unitordersteps.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "SGO/units.h"
#include "ai/pathpool.h"
#include "ai/targetchoice.h"
#include "platform/runtimerandom.h"

#include <bit>
#include <cmath>
#include <cstdlib>

using namespace OrderSteps;

namespace {

// The attack bits, argument A bits 16-31.
constexpr uint32_t kMelee = 0x0001;
// The order's argument A carries these bits in its upper half and the target's slot in its lower
// half, so one word names both. Several may be set together: with kMelee and kRanged the handlers
// try the blow first, then the shot, then the walk.
constexpr uint32_t kRanged = 0x0002;
constexpr uint32_t kHold = 0x0010;
constexpr uint32_t kTrust = 0x0020;
// Both bits keep the order on a soldier alive while he is out of sight. Without either, losing
// sight ends it; kFollowUnseen also queues a walk to his cell when he is already unseen on the
// first call.
constexpr uint32_t kKeepUnseen = 0x0040;
constexpr uint32_t kFollowUnseen = 0x0080;
constexpr uint32_t kConvert = 0x0100;
constexpr uint32_t kAttackOrderWork = 0x0200;
constexpr uint32_t kStrikeThing = 0x0400;
constexpr uint32_t kFewAttacks = 0x0800;
// The spell word's form bit: command 8 of form 0x1004.
constexpr uint32_t kCastForm = 0x1000;

// Command 12 gets two kinds of argument in this code: a plain direction with 0 beside it, or a
// packed cell with this option.
constexpr uint32_t kFaceOptions = 0x40000;
constexpr uint32_t kLiveMap = 1u << 30;
constexpr uint8_t kNoDirection = 255;

// A soldier's current values: the four attack bonuses and the least range.
constexpr int32_t kMinRange = 13;
constexpr int32_t kAttackBonuses[] = {16, 17, 18, 19};

// StrikeableThing accepts this thing number before it looks at the definitions, so its kind does
// not matter.
constexpr int32_t kStrikeTarget = 176;
constexpr int32_t kWorkConversion = 8;

// The bits lie in argument A for the orders at soldiers, buildings and positions. The cast orders
// keep their word in the low half of argument B instead, because the spell's row number takes its
// high half.
uint32_t Bits(const UnitMicroOp& record) { return record.argA >> 16; }

// The record's state words are unsigned integers, so a counter kept as a float is stored by its
// bit pattern. Reading such a word as an integer gives a meaningless number: 2.0f is stored as
// 0x40000000, not as 2.
float FloatWord(uint32_t w) { return std::bit_cast<float>(w); }
uint32_t WordFloat(float f) { return std::bit_cast<uint32_t>(f); }

uint32_t Packed(int32_t x, int32_t y) { return PackCell(static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
// The slot takes bits 16 to 27, which leaves bit 30 free for kLiveMap in the same argument. Slot
// 0x123 with the live map gives 0x41230000.
uint32_t SlotBits(const cUnit& target) { return (target.slotIndex & 0xFFFu) << 16; }

// Phase 2 (discarded) answers false; phase 1 (interrupted) gives up. True when the handler is
// done with the phase.
bool AttackOrderOpening(cUnit& unit, UnitControlInfo& queue, int32_t phase, bool& result) {
  if (phase == 2) {
    result = false;
    return true;
  }
  if (phase == 1) {
    result = OrderSteps::GiveUp(unit, queue);
    return true;
  }
  return false;
}

// The command queue emptied and interrupted; unlike ResetCommands the path search stays.
void DropCommands(cUnit& unit) {
  unit.commands.AbortAll();
  unit.commands.SetInterrupt(true);
}

// The units of a computer player count as trusted even without the bit, so the sight tests that
// use this answer never stop them.
bool Trusted(const cUnit& unit, uint32_t bits) { return (bits & kTrust) != 0 || ComputerOwned(unit); }

int32_t AttackOrderOwnerIndex(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : -1;
}

// Neither the unit sees the target nor does the owner's player know of it.
bool Unseen(const cUnit& target, const cUnit& unit) {
  // The index is -1 for a unit without an owner, so the bounds must be tested before flags16 is
  // read. Such a unit has to see the target itself.
  const int32_t index = AttackOrderOwnerIndex(unit);
  const bool known = index >= 0 && index < 16 && target.flags16[index] != 0;
  return !target.CanSee(unit) && !known;
}

// The scatter draws: p of 0 to 100 and an offset direction of 0 to 7.
int32_t DrawPercent() { return RuntimeRand() * 100 / kRuntimeRandMax; }
uint8_t DrawOffset() { return static_cast<uint8_t>(RuntimeRand() * 7 / kRuntimeRandMax); }

bool CannotAttack(const cUnit& unit) {
  // A unit without a soldier part is not refused here. A soldier is refused only when his attack
  // and all four bonuses are zero; one bonus alone is enough to let him fight.
  if (unit.soldier == nullptr)
    return false;
  const int32_t* c = unit.soldier->CurrentProps.properties;
  if (c[sProperties::kAttack] != 0)
    return false;
  for (int32_t bonus : kAttackBonuses)
    if (c[bonus] != 0)
      return false;
  return true;
}

// A unit without a soldier part reads as 0 for every property, so callers need no test of their
// own.
int32_t Current(const cUnit& unit, int32_t property) {
  return unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[property] : 0;
}

bool HasFlag(const cUnit& unit, uint8_t cPersonType::*flag) {
  const cPersonType* row = OrderSteps::PersonRow(unit);
  return row != nullptr && row->*flag != 0;
}

// A building is measured from its own position and not from the unit's cell, so that distances to
// it agree with the rest of the building code here.
MapCoord AttackOrderPositionOf(const cUnit& unit) {
  if (unit.building != nullptr)
    return MapCoord{unit.building->position[0], unit.building->position[1]};
  return CellOf(unit);
}

uint8_t DirectionTo(const cUnit& unit, MapCoord to) {
  return gWorld.mapa.DirectionBetweenCells(unit.cellX, unit.cellY, to.x, to.y);
}

// Turn toward the cell once: the commands dropped for a facing command, the record marked turned.
void TurnOnce(cUnit& unit, uint32_t* w, MapCoord to) {
  // The mark 55 lies outside the step numbers 0 to 5 and outside the 10 to 17 that HoldTurn
  // writes, so the other steps cannot mistake a turn for one of their own.
  const uint8_t d = DirectionTo(unit, to);
  if (unit.direction != d && d != kNoDirection) {
    DropCommands(unit);
    QueueCommand(unit, 12, d, 0, 0);
    w[1] = 55;
  }
}

// With hold position the unit only turns toward the target, once per new direction.
void HoldTurn(cUnit& unit, uint32_t* w, MapCoord to) {
  // The direction is remembered with 10 added, to keep it apart from the step numbers. A unit
  // facing 2 with its target toward 5 queues one turn and stores 15; later calls that find 15
  // leave the turn alone, while a target that moves on toward 6 starts a new one.
  const uint8_t d = DirectionTo(unit, to);
  if (d != unit.direction && d != kNoDirection && w[1] != static_cast<uint32_t>(d) + 10) {
    unit.commands.AbortAll();
    QueueCommand(unit, 12, d, 0, 0);
    w[1] = static_cast<uint32_t>(d) + 10;
  }
}

// Whether a shot from the unit's cell to the cell is stopped on the way; the target's size
// raises the end of the line.
bool LineBlocked(const cUnit& unit, MapCoord to, float targetRadius) {
  int32_t speed = 16;
  float arc = 0.1f;
  AttackShotFlight(unit, speed, arc);
  // Cell levels are multiplied by 4 to give the heights of the flight line, the same scale that
  // the shoot command uses when it tests the line again. Speed and arc come from the shot that the
  // unit's attack animation starts, so the answer depends on its current facing.
  const auto h0 = static_cast<float>(4 * CellLevel(unit.cellX, unit.cellY));
  const float h1 = static_cast<float>(4 * CellLevel(to.x, to.y)) + targetRadius;
  return TraceFlightLine(static_cast<float>(unit.cellX), static_cast<float>(unit.cellY), static_cast<float>(to.x),
                         static_cast<float>(to.y), speed, h0, h1, static_cast<int32_t>(unit.slotIndex), arc);
}

// The target's cell as the approach plans of order 17 remembered it, and the re-plan rule.
bool WantsReplan(const cUnit& unit, const cUnit& target, uint32_t stored) {
  // Two squared distances go into the rule: how far the unit still is from the target, and how far
  // the target has moved from the cell that the last plan was made for.
  const MapCoord from = AttackOrderPositionOf(unit), to = AttackOrderPositionOf(target);
  const int32_t dA = SquaredGridDistance(from.x, from.y, to.x, to.y);
  const int32_t dB = SquaredGridDistance(to.x, to.y, PackedX(stored), PackedY(stored));
  return WantsNewPlan(stored, to.x, to.y, dA, dB);
}

void NoteApproachTarget(cUnit& unit, cUnit& target) {
  // Outside route state 1 the handle is left as it is. A target that is no longer alive empties
  // it.
  if (unit.routeState == 1)
    unit.behaviour.handleC = target.IsAlive() ? &target : nullptr;
}

void FollowAndWalkIn(cUnit& unit) {
  // These two commands go behind command 1, which carries the destination. The order matters
  // because the queue runs them one after another.
  QueueCommand(unit, 2, 1, 0, 0);
  QueueCommand(unit, 3, 0, 1, 0);
}

void FirstCallReset(cUnit& unit) {
  // A path left from an earlier order would otherwise be followed to the old destination, so the
  // first call of an order drops it before it queues its own commands.
  ReleasePathObject(unit.pathObject);
  unit.routeState = 0;
}

// The spell row of order 24 (argument B bits 16-31) and its behaviour; none outside the table or
// without a behaviour.
cSpellType* SpellOf(const UnitMicroOp& record, int32_t& index) {
  // The index is written even when no spell is returned. It comes from 16 bits, so a damaged
  // record can name rows up to 65535, and the test against the table's count must come before the
  // access.
  index = static_cast<int32_t>(record.argB >> 16);
  if (index < 0 || index >= gGame.SpellTypeCount || !gGame.SpellTypes)
    return nullptr;
  cSpellType* spell = gGame.SpellTypes[index].Get();
  return spell != nullptr && spell->Behaviour != nullptr ? spell : nullptr;
}

// ---- order 17 --------------------------------------------------------------------------------

// Order 17's ranged part: shoot, back off, or go on to the approach (the blocked mark set when
// the line of flight is stopped). True when the handler is done.
bool RangedSoldierAttack(cUnit& unit, cUnit& target, uint32_t bits, uint32_t* w, uint32_t options, bool& blocked) {
  const cPersonType* row = OrderSteps::PersonRow(unit);
  const MapCoord to = CellOf(target);
  // Range answers are 0 for in range and 2 for too close. A unit without a person row counts as
  // out of range, so it goes on to the approach and does not shoot.
  const int32_t r = row != nullptr ? row->IsInRange(unit.cellX, unit.cellY, to.x, to.y) : 1;
  const bool flyer = HasFlag(unit, &cPersonType::Air_unit);
  bool shoot = false;
  // A flyer in range shoots without a test of the flight line, just as the shoot command skips it
  // for flyers. For other units a stopped line leaves blocked set, and ApproachSoldier then plans
  // its walk with another purpose.
  if (!flyer && r == 0) {
    blocked = LineBlocked(unit, to, target.GetRadius());
    shoot = !blocked;
  } else if (flyer && r == 0) {
    shoot = true;
  } else if (flyer && r == 2 && (bits & kHold) == 0 && w[1] != 5) {
    // Too close: one cell back, or toward the middle of the map near its edge.
    const cMapa& map = gWorld.mapa;
    const uint8_t d = DirectionTo(unit, to);
    int32_t dir = -1;
    if (d != kNoDirection) {
      MapCoord back;
      map.StepDirection(back, unit.cellX, unit.cellY, (d + 4) % 8, 1);
      // The cell behind must keep a margin to the map's edge. On a map 100 cells wide x may run
      // from 2 to 95. A flyer with its target toward 1 backs off toward (1 + 4) % 8 = 5 when that
      // cell passes.
      if (back.x >= 2 && back.y >= 8 && back.x < map.W - 4 && back.y < map.H - 4)
        dir = (d + 4) % 8;
    }
    if (dir < 0) {
      uint8_t c = map.DirectionBetweenCells(unit.cellX, unit.cellY, map.W / 2, map.H / 2);
      // A flyer already at the middle of the map gets no direction to it, so the quarter point
      // serves as a second choice.
      if (c == kNoDirection)
        c = map.DirectionBetweenCells(unit.cellX, unit.cellY, map.W / 4, map.H / 4);
      dir = c;
    }
    MapCoord cell;
    map.StepDirection(cell, unit.cellX, unit.cellY, dir & 7, 1);
    unit.commands.AbortAll();
    QueueCommand(unit, 1, Packed(cell.x, cell.y), options, 0);
    FollowAndWalkIn(unit);
    // Step 5 keeps the flyer from starting a second retreat while this one runs. ApproachSoldier
    // ignores the value as well, so the retreat is not replaced by a walk toward the target; the
    // order handler clears it when the commands are done.
    w[1] = 5;
    return true;
  }
  if (!shoot)
    return false;
  // While the weapon reloads the unit holds its ground and turns to the target. Bit 2 of w[0] is
  // set on the order's first call and cleared here, so this turn is tried once per order.
  if (unit.reloadCountdown != 0) {
    if ((w[0] & 2) != 0) {
      TurnOnce(unit, w, to);
      w[0] &= ~2u;
    }
    return true;
  }
  if (w[1] != 2) {
    DropCommands(unit);
    uint8_t aim = kNoDirection;
    // Aim is the chance in percent to shoot straight. With an aim of 70 a draw of 85 picks a
    // scatter direction and a draw of 40 does not; with 100 no draw can scatter the shot. Units of
    // row 2 are exempt.
    if (Current(unit, sProperties::kAim) < DrawPercent() && (row == nullptr || row->Id != 2))
      aim = DrawOffset();
    // The low half, 34, has 2 in its lowest four bits, which sends command 8 to the shot. The high
    // half is the scatter: 3 moves the aimed cell one step in direction 3, while 255 aims at the
    // target's own cell.
    QueueCommand(unit, 8, target.slotIndex, static_cast<uint32_t>(aim) * 65536u + 34u, 0xFFFFFFFFu);
  }
  w[1] = 2;
  return true;
}

// Order 17's approach: plan a walk toward the target when there is no plan or the old one has
// gone stale.
bool ApproachSoldier(cUnit& unit, cUnit& target, uint32_t bits, uint32_t* w, uint32_t options, bool blocked) {
  const MapCoord to = CellOf(target);
  if ((bits & kHold) != 0) {
    HoldTurn(unit, w, to);
    return true;
  }
  // Step 3 means that a plan is wanted and 4 that a walk is under way. A finished or fresh step
  // (0) asks for a plan at once, a running walk only when its plan has gone stale. Other steps are
  // left to finish.
  if (w[1] == 0)
    w[1] = 3;
  else if (w[1] == 4 && WantsReplan(unit, target, w[2]))
    w[1] = 3;
  if (w[1] != 3)
    return true;
  NoteApproachTarget(unit, target);
  unit.commands.AbortAll();
  const bool sea = HasFlag(unit, &cPersonType::Sea_unit);
  if (!sea)
    QueueCommand(unit, 12, Packed(to.x, to.y), kFaceOptions, 0);
  if ((bits & kRanged) == 0) {
    // The distance is squared, so the limit of 400 stands for 20. At 399 the search gets purpose
    // 9, at 400 it gets 0.
    const int32_t distance = SquaredGridDistance(unit.cellX, unit.cellY, to.x, to.y);
    QueueCommand(unit, 1, Packed(to.x, to.y), SlotBits(target) | options, distance >= 400 ? 0 : 9);
  } else {
    MapCoord cell = to;
    uint32_t purpose = blocked ? 2 : 12;
    const bool targetSea = HasFlag(target, &cPersonType::Sea_unit);
    const cMapa& map = gWorld.mapa;
    // A ship against a target that is not one, and a walking unit against a ship, do not head for
    // the target's own cell. The distance maps move the destination first, working from the
    // attacker's cell.
    if (!targetSea && sea) {
      map.DescendFirstDistanceMap(cell, CellOf(unit));
      map.AscendDistanceMap(cell, CellOf(unit), 8.0f);
      purpose = 13;
    } else if (targetSea && !sea && !HasFlag(unit, &cPersonType::Air_unit)) {
      map.DescendDistanceMap(cell, CellOf(unit));
      purpose = 2;
    }
    QueueCommand(unit, 1, Packed(cell.x, cell.y), SlotBits(target) | options, purpose);
  }
  FollowAndWalkIn(unit);
  w[1] = 4;
  // The target's own cell is kept here, not the destination moved by the distance maps.
  // WantsReplan compares against it, and a moved cell would look as if the target had walked.
  w[2] = Packed(to.x, to.y);
  return true;
}

// ---- order 23 --------------------------------------------------------------------------------

bool BuildingFinished(const HouseInfo& info, const cBuildingType* type) {
  return type != nullptr && info.buildCounter == type->Doba;
}

// The walking cell toward a building: its position (a ship takes the corner nearest open water);
// the footprint centre of a target without a building part.
MapCoord WalkingCell(const cUnit& unit, const cUnit& target) {
  const cMapa& map = gWorld.mapa;
  if (target.building == nullptr) {
    // The centre lies half of each footprint side away from the unit's cell. A side of 3 gives one
    // step; a missing picture counts as a side of 1 and gives none.
    const sObjectDefinition* shape = target.CurrentAnimation();
    const int32_t e0 = shape != nullptr ? shape->Size_RT : 1;
    const int32_t e6 = shape != nullptr ? shape->Size_LT : 1;
    MapCoord c;
    map.StepDirection(c, target.cellX, target.cellY, kDirNE, e0 / 2);
    map.StepDirection(c, c.x, c.y, kDirNW, e6 / 2);
    return c;
  }
  const cHouse& house = *target.building;
  if (!HasFlag(unit, &cPersonType::Sea_unit) || !map.OpenWaterDistanceGrid)
    return MapCoord{house.position[0], house.position[1]};
  const MapCoord options[] = {{house.position[0], house.position[1]},
                              {house.cornerWest[0], house.cornerWest[1]},
                              {house.cornerEast[0], house.cornerEast[1]},
                              {house.cornerNorth[0], house.cornerNorth[1]},
                              CellOf(target)};
  // The building's position is the starting choice and wins ties, because a later cell must be
  // strictly lower to replace it. It also remains the answer when none of the cells lies on the
  // map.
  MapCoord best = options[0];
  int32_t lowest = 1 << 30;
  for (const MapCoord& c : options) {
    if (!map.IsInsideMap(c.x, c.y))
      continue;
    const int32_t v = map.OpenWaterDistanceGrid[static_cast<size_t>(c.y) * map.W + c.x];
    if (v < lowest) {
      lowest = v;
      best = c;
    }
  }
  return best;
}

bool AffordsRepair(const cUnit& unit, const cBuildingType& type) {
  // This asks whether there is something to pay with, not whether the full price is there: one
  // coin passes for a building that costs 200. A computer player needs something in both of its
  // accounts, whichever of the two the building costs.
  const cPlayer* owner = unit.GetOwner();
  if (owner == nullptr)
    return false;
  if (type.Cena != 0 && owner->Penize == 0)
    return false;
  if (type.Cena_Surov != 0 && owner->Surovina == 0)
    return false;
  return !(ComputerOwned(unit) && (owner->Ai.MoneyAccounts[0] == 0 || owner->Ai.RawAccounts[0] == 0));
}

// ---- order 25 --------------------------------------------------------------------------------

// The thing on the cell that a strike at a position aims at: the strike target or a gate.
bool StrikeableThing(const cUnit& unit, MapCoord cell) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(cell.x, cell.y))
    return false;
  const MapCell& c = map.Cell(cell.x, cell.y);
  // A computer player's unit looks at what really stands on the cell, a human player's unit at
  // what is remembered there. The sign is dropped, as only the number of the thing matters.
  const int32_t thing = std::abs(ComputerOwned(unit) ? c.contents.thing : c.remembered.thing);
  if (thing == kStrikeTarget)
    return true;
  if (thing <= 0 || thing >= cObjekty::kDefinitions)
    return false;
  const int32_t kind = gWorld.objekty.definitions[thing].kind;
  return kind == 4 || kind == 5;
}

bool IsNeighbour(const cUnit& unit, MapCoord cell) {
  // Diagonal neighbours count, but the unit's own cell does not.
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord next;
    gWorld.mapa.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    if (next == cell)
      return true;
  }
  return false;
}

bool EndPositionAttack(cUnit& unit, UnitControlInfo& queue) {
  unit.routeState = 0;
  ResetCommands(unit);
  return Finish(queue, true);
}

} // namespace

// Each call first drops a target that is no longer valid, then settles whether it can be seen, and
// only then tries the blow, the shot and the approach in that order. w[1] holds the step whose
// commands are running, so repeated calls do not queue the same act twice. w[2] is the target's
// cell at the last plan and w[5] its serial.
bool OrderAttackSoldier(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  const uint32_t bits = Bits(record);
  if (CannotAttack(unit))
    return OrderSteps::GiveUp(unit, queue);
  cUnit* target = OrderSteps::SlotUnit(record.argA & 0xFFFF);
  if (target == nullptr || !target->IsAlive() || target->soldier == nullptr ||
      target->soldier->CurrentProps.properties[sProperties::kHitPoints] < 1)
    return OrderSteps::GiveUp(unit, queue);
  // A unit on the ground or at sea can reach a flyer only with a shot.
  if (HasFlag(*target, &cPersonType::Air_unit) && !HasFlag(unit, &cPersonType::Air_unit) && (bits & kRanged) == 0)
    return OrderSteps::GiveUp(unit, queue);
  // This form is work on the soldier instead of a fight. It ends once his hit points are back at
  // their base value, for example 40 of 40, or when the relation between the two units is 0.
  if ((bits & kAttackOrderWork) != 0 && (target->soldier->CurrentProps.properties[sProperties::kHitPoints] >=
                                  target->soldier->BaseProps.properties[sProperties::kHitPoints] ||
                              gGame.GetRelationUnits(target, &unit) == 0))
    return OrderSteps::GiveUp(unit, queue);
  if ((bits & kConvert) != 0 && target->soldier->OwnerPlayer == unit.GetOwner())
    return OrderSteps::GiveUp(unit, queue);

  bool seen = true;
  // A human player's unit without the trust bit has to pass both tests: the target must not be
  // unseen, and it must also be visible to the owner or engaged with the unit. Trusted and
  // computer units take only the second test.
  if ((bits & kTrust) == 0 && !ComputerOwned(unit) && Unseen(*target, unit))
    seen = false;
  else
    seen = target->soldier->GetVisibilityFor(AttackOrderOwnerIndex(unit)) != 0 || IsEngagedWith(*target, unit);

  const cPlayer* owner = unit.GetOwner();
  // Only an untrusted order of the local player's own unit plans without the live map.
  const uint32_t options = (bits & kTrust) != 0 || owner != gGame.ConsolePlayer ? kLiveMap : 0;
  const MapCoord to = CellOf(*target);
  if (w[0] == 0) {
    FirstCallReset(unit);
    DropCommands(unit);
    // Two marks in one word: bit 1 says that the order has begun, bit 2 that the turn during
    // reloading is still to be made.
    w[0] = 3;
    if (!seen && (bits & kFollowUnseen) != 0) {
      QueueCommand(unit, 12, Packed(to.x, to.y), kFaceOptions, 0);
      QueueCommand(unit, 1, Packed(to.x, to.y), SlotBits(*target) | options, 0);
      QueueCommand(unit, 2, 1, 0, 0);
    }
    w[5] = target->serial;
  }
  // A slot can be given to another unit after its first holder is gone. The serial tells the two
  // apart, so the order does not pass on to a stranger.
  if (target->serial != w[5])
    return OrderSteps::GiveUp(unit, queue);
  // With no command left running the last step is over, and clearing its number allows the next
  // act.
  if (!CommandsBusy(unit))
    w[1] = 0;

  if (!seen) {
    if ((bits & (kKeepUnseen | kFollowUnseen)) == 0) {
      DropCommands(unit);
      w[1] = 0;
      return Finish(queue, true);
    }
    if (CommandsBusy(unit))
      return true;
    // An unfinished route is walked on before a new one is asked for. Without one, the order waits
    // until searchState is 2 before it queues the follow command.
    if (unit.routeRemaining != 0) {
      if ((bits & kHold) == 0)
        QueueCommand(unit, 3, 0, 1, 0);
      w[1] = 4;
      return true;
    }
    if (unit.searchState != 2)
      return true;
    QueueCommand(unit, 2, 1, 0, 0);
    if ((bits & kHold) == 0)
      QueueCommand(unit, 3, 0, 1, 0);
    w[1] = 4;
    return true;
  }

  uint8_t reachDirection = kNoDirection;
  if ((bits & kMelee) != 0 && unit.IsInMeleeReach(*target, reachDirection)) {
    if (w[1] == 1)
      return true;
    DropCommands(unit);
    // Work 8 is started on a soldier who is already down. Until then the conversion order strikes
    // ordinary blows.
    if ((bits & kConvert) != 0 && target->downed != 0)
      QueueCommand(unit, 10, kWorkConversion, target->slotIndex, 0);
    else if ((bits & kAttackOrderWork) != 0)
      QueueCommand(unit, 8, target->slotIndex, 513, 1);
    else
      QueueCommand(unit, 8, target->slotIndex, 1, 0xFFFFFFFFu);
    w[1] = 1;
    return true;
  }
  bool blocked = false;
  if ((bits & kRanged) != 0 && RangedSoldierAttack(unit, *target, bits, w, options, blocked))
    return true;
  return ApproachSoldier(unit, *target, bits, w, options, blocked);
}

// A tower cannot walk, so the order ends with false as soon as the target is out of range or the
// order has no ranged bit. While the target stays in range the order remains, even during
// reloading.
bool OrderTowerAttackSoldier(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  cUnit* target = OrderSteps::SlotUnit(record.argA & 0xFFFF);
  if (target == nullptr || !target->IsAlive() || target->soldier == nullptr ||
      target->soldier->CurrentProps.properties[sProperties::kHitPoints] <= 0)
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    FirstCallReset(unit);
    ResetCommands(unit);
    w[0] = 3;
    w[5] = target->serial;
  } else if (target->serial != w[5]) {
    return OrderSteps::GiveUp(unit, queue);
  }
  if (!CommandsBusy(unit))
    w[1] = 0;
  MapCoord aimCell;
  if ((Bits(record) & kRanged) != 0 && FindApproachCell(unit, *target, aimCell) == 0) {
    if (unit.reloadCountdown == 0 && w[1] != 2) {
      DropCommands(unit);
      const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
      // A tower's aim comes from its building type and not from a soldier's values. Without a type
      // it is 100, which no draw exceeds, so the shot does not scatter.
      const int32_t aimValue = type != nullptr ? type->Preset100 : 100;
      const uint8_t aim = aimValue < DrawPercent() ? DrawOffset() : kNoDirection;
      QueueCommand(unit, 8, target->slotIndex, static_cast<uint32_t>(aim) * 65536u + 34u, 0xFFFFFFFFu);
      w[1] = 2;
    }
    return true;
  }
  return Finish(queue, false);
}

// The same record serves attack, repair and conversion of a building. The checks for each come
// first, then the blow, the shot and at last the walk. w[1] is the running step, w[3] the cell
// aimed at (0 for none), w[4] the walks left to a computer unit and w[5] the target's serial.
bool OrderAttackBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  const uint32_t bits = Bits(record);
  if (CannotAttack(unit))
    return OrderSteps::GiveUp(unit, queue);
  const cPersonType* row = OrderSteps::PersonRow(unit);
  if ((bits & kAttackOrderWork) != 0 && row != nullptr && row->Race != nullptr && row->Id == row->Race->Id_WorkBag)
    QueueCommand(unit, 16, 5, static_cast<uint32_t>(row->Race->Id_Work), 0);
  cUnit* target = OrderSteps::SlotUnit(record.argA & 0xFFFF);
  if (target == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    FirstCallReset(unit);
    DropCommands(unit);
    w[0] = 1;
    w[2] = 1;
    w[4] = WordFloat(2.0f);
    w[5] = target->serial;
  } else if (target->serial != w[5]) {
    return OrderSteps::GiveUp(unit, queue);
  }
  if (!target->IsAlive() || target->building == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  const bool trusted = Trusted(unit, bits);
  if (!target->CanSee(unit) && !trusted)
    return OrderSteps::GiveUp(unit, queue);
  cHouse& house = *target->building;
  const cBuildingType* type = house.buildingType;
  const HouseInfo& live = house.info[0];
  const bool inView = target->visibleFootprintCells != 0;
  if ((bits & kAttackOrderWork) != 0) {
    if (type == nullptr || type->Opravovat == 0)
      return OrderSteps::GiveUp(unit, queue);
    // A player's unit may act on the building's real state only when part of it is in view.
    // Otherwise an order to repair a building that is already whole stays until the unit sees it.
    if ((trusted || inView) && live.damage == 0 && BuildingFinished(live, type))
      return OrderSteps::GiveUp(unit, queue);
    if (gGame.GetRelationUnits(&unit, target) == 0)
      return OrderSteps::GiveUp(unit, queue);
    const cPlayer* owner = unit.GetOwner();
    if (ComputerOwned(unit) && owner != nullptr && BuildingFinished(live, type) && live.damage != 0 &&
        ((owner->Ai.MoneyAccounts[0] < 1 && type->Cena != 0) || (owner->Ai.RawAccounts[0] < 1 && type->Cena_Surov != 0)))
      return OrderSteps::GiveUp(unit, queue);
  } else {
    const cTown* town = live.town;
    if ((bits & kConvert) != 0 && town != nullptr && town->OwnerPlayer == unit.GetOwner())
      return OrderSteps::GiveUp(unit, queue);
    // A trusted unit gives up on a destroyed building wherever it stands, a player's unit only
    // when it has the building in view. Damage counts upward, so 300 damage against 300 hit points
    // means destroyed.
    if (trusted ? (live.maxHitPoints < 1 || live.maxHitPoints <= live.damage)
                : (inView && live.maxHitPoints <= live.damage))
      return OrderSteps::GiveUp(unit, queue);
  }
  if (!CommandsBusy(unit))
    w[1] = 0;

  uint8_t reachDirection = kNoDirection;
  if ((bits & kMelee) != 0 && unit.IsInMeleeReach(*target, reachDirection)) {
    if (w[1] == 2)
      return true;
    if ((bits & kConvert) != 0) {
      // The town is converted once damage exceeds 35 percent of the building's hit points. With
      // 200 hit points the limit is 70: at 70 the unit still strikes, at 71 it converts. The order
      // ends through the owner test above once the town belongs to the unit's owner.
      if (static_cast<float>(live.maxHitPoints) * 35.0f / 100.0f < static_cast<float>(live.damage)) {
        if (live.town != nullptr)
          live.town->ConvertRestoresToRace(&unit);
        return true;
      }
      target->behaviour.recordB.time = gWorld.worldTickCount;
      target->behaviour.recordB.unit = &unit;
    }
    DropCommands(unit);
    if ((bits & kAttackOrderWork) == 0) {
      QueueCommand(unit, 8, target->slotIndex, 1, 0xFFFFFFFFu);
    } else {
      // A player's unit that cannot see the building goes by the second record of its state. Means
      // are asked for only when the building is finished and damaged; work on an unfinished one
      // goes ahead. The type is not null here, since work orders without one ended above.
      const HouseInfo& known = trusted || inView ? live : house.info[1];
      if (BuildingFinished(known, type) && known.damage != 0 && !AffordsRepair(unit, *type))
        return OrderSteps::GiveUp(unit, queue);
      QueueCommand(unit, 8, target->slotIndex, 513, 1);
    }
    w[1] = 2;
    return true;
  }

  bool blocked = false;
  if ((bits & kRanged) != 0) {
    MapCoord aim;
    bool haveAim = false;
    // The aim at a larger building is drawn at random, so the cell is kept until a shot is queued.
    // Drawing anew on each call would change the aim, and with it the flight line, while the unit
    // waits to reload.
    if (w[3] == 0) {
      MapCoord found;
      if (FindApproachCell(unit, *target, found) == 0) {
        w[3] = Packed(found.x, found.y);
        aim = found;
        haveAim = true;
      }
      const cMapa& map = gWorld.mapa;
      // A unit standing on the building's own footprint may find no cell in range. It then aims at
      // the cell beneath it, provided its least range is 0.
      if (!haveAim && map.IsInsideMap(unit.cellX, unit.cellY) &&
          static_cast<uint32_t>(std::abs(static_cast<int32_t>(map.Cell(unit.cellX, unit.cellY).contents.occupant))) ==
              target->slotIndex &&
          Current(unit, kMinRange) == 0) {
        aim = CellOf(unit);
        w[3] = Packed(aim.x, aim.y);
        haveAim = true;
      }
    } else {
      aim = MapCoord{PackedX(w[3]), PackedY(w[3])};
      haveAim = true;
    }
    if (haveAim && !HasFlag(unit, &cPersonType::Air_unit))
      blocked = LineBlocked(unit, aim, 0.0f);
    if (haveAim && !blocked) {
      if (unit.reloadCountdown == 0) {
        if (w[1] != 3) {
          DropCommands(unit);
          const int32_t range = Current(unit, sProperties::kMaxRange);
          const uint8_t dir = range > 3 && DrawPercent() < Current(unit, sProperties::kAim) ? DrawOffset() : kNoDirection;
          // This shot names a cell and not the unit. In 50 the lowest four bits select the shot
          // and bit 0x10 makes the command skip its range check, which has been made here; the
          // flight line is still tested again.
          QueueCommand(unit, 8, Packed(aim.x, aim.y), static_cast<uint32_t>(dir) * 65536u + 50u, 0xFFFFFFFFu);
          w[1] = 3;
          if (range > 3)
            w[3] = 0;
        }
        return true;
      }
      if (w[2] != 0) {
        TurnOnce(unit, w, aim);
        w[2] = 0;
      }
      return true;
    }
  }

  if ((bits & kHold) != 0) {
    HoldTurn(unit, w, CellOf(*target));
    return true;
  }
  if (w[1] != 0)
    return true;
  NoteApproachTarget(unit, *target);
  if (ComputerOwned(unit)) {
    // The count starts at 2. The first walk lowers it to 1 and goes ahead; when a second one is
    // needed it reaches 0 and the order is given up. This keeps computer units from trying the
    // same building forever.
    const float left = FloatWord(w[4]) - 1.0f;
    w[4] = WordFloat(left);
    if (left <= 0.0f)
      return OrderSteps::GiveUp(unit, queue);
  }
  const MapCoord cell = WalkingCell(unit, *target);
  unit.commands.AbortAll();
  if (!HasFlag(unit, &cPersonType::Sea_unit))
    QueueCommand(unit, 12, Packed(cell.x, cell.y), kFaceOptions, 0);
  uint32_t purpose = blocked ? 2 : 12;
  if ((bits & kRanged) == 0) {
    const sObjectDefinition* shape = target->CurrentAnimation();
    const int32_t e6 = shape != nullptr ? shape->Size_LT : 1;
    const int32_t e0 = shape != nullptr ? shape->Size_RT : 1;
    // The purpose depends on whether the unit is already beside the footprint. For sides of 4 and
    // 4 both legs are 3, the root of 18 is cut to 4, and a squared distance of 16 or more gives
    // 10, a smaller one 9.
    const double a = e6 / 2 + 1, b = e0 / 2 + 1;
    const auto r = static_cast<int32_t>(std::sqrt(a * a + b * b));
    const MapCoord from = AttackOrderPositionOf(unit), to = AttackOrderPositionOf(*target);
    purpose = r * r <= SquaredGridDistance(from.x, from.y, to.x, to.y) ? 10 : 9;
  }
  QueueCommand(unit, 1, Packed(cell.x, cell.y), SlotBits(*target) | (trusted ? kLiveMap : 0), purpose);
  FollowAndWalkIn(unit);
  w[1] = 4;
  return true;
}

bool OrderTowerAttackBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  const uint32_t bits = Bits(record);
  cUnit* target = OrderSteps::SlotUnit(record.argA & 0xFFFF);
  if (target == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    DropCommands(unit);
    const sObjectDefinition* shape = unit.CurrentAnimation();
    MapCoord centre;
    gWorld.mapa.StepDirection(centre, unit.cellX, unit.cellY, kDirNW, shape != nullptr ? shape->Size_LT / 2 : 0);
    gWorld.mapa.StepDirection(centre, centre.x, centre.y, kDirNE, shape != nullptr ? shape->Size_RT / 2 : 0);
    // The packed centre of the tower's footprint also serves as the mark that the order has begun.
    w[0] = Packed(centre.x, centre.y);
    w[5] = target->serial;
  } else if (target->serial != w[5]) {
    return OrderSteps::GiveUp(unit, queue);
  }
  if (!target->IsAlive() || target->building == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  const HouseInfo& live = target->building->info[0];
  if (Trusted(unit, bits)) {
    if (live.maxHitPoints < 1 || live.maxHitPoints <= live.damage)
      return OrderSteps::GiveUp(unit, queue);
  } else if (!target->CanSee(unit) ||
             (target->visibleFootprintCells != 0 && live.maxHitPoints <= live.damage)) {
    return OrderSteps::GiveUp(unit, queue);
  }
  if (!CommandsBusy(unit))
    w[1] = 0;
  if ((bits & kRanged) != 0) {
    // Finding the aim and firing take two calls. A target out of range leaves the word at 0, so
    // the search is repeated on the next call and the order stays in place.
    if (w[3] == 0) {
      MapCoord found;
      w[3] = FindApproachCell(unit, *target, found) == 0 ? Packed(found.x, found.y) : 0;
      return true;
    }
    if (unit.reloadCountdown == 0 && w[1] != 3) {
      DropCommands(unit);
      QueueCommand(unit, 8, w[3], 255u * 65536u + 50u, 0xFFFFFFFFu);
      w[3] = 0;
      w[1] = 3;
    }
  }
  return true;
}

namespace {

// Steps 1 to 5 of the cast orders: the record started, the cast seen through, the target and the
// spell's own checks. True when the handler is done (result set); otherwise r is the check's
// answer.
bool CastPreamble(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, cSpellBehaviour& b, int32_t& r,
                  bool& result) {
  uint32_t* w = record.state.w;
  if (w[0] == 0) {
    // The mark may be left over from an earlier cast and would end this order before its spell was
    // cast.
    unit.spellCastDone = 0;
    w[0] = 1;
    if (b.CanTargetUnit())
      if (cUnit* t = b.GetTargetUnit(&unit, record.argA, record.argC))
        w[5] = t->serial;
  }
  if (w[0] != 1) {
    Finish(queue, false);
    ReleasePathObject(unit.pathObject);
    result = false;
    return true;
  }
  // A finished cast is noticed before the target is looked at again, so a spell that removed its
  // own target still ends as done.
  if (unit.spellCastDone != 0) {
    Finish(queue, true);
    unit.spellCastDone = 0;
    ReleasePathObject(unit.pathObject);
    result = true;
    return true;
  }
  if (b.CanTargetUnit()) {
    cUnit* t = b.GetTargetUnit(&unit, record.argA, record.argC);
    // A missing target is not refused here; CanCast below decides about it. A replaced one ends
    // the order, and so does one that an untrusted unit can no longer see.
    if (t != nullptr && (t->serial != w[5] || (!Trusted(unit, record.argB & 0xFFFF) && Unseen(*t, unit)))) {
      ReleasePathObject(unit.pathObject);
      result = Finish(queue, true);
      return true;
    }
  }
  r = b.CanCast(&unit, record.argA, record.argC);
  if (r == kCastBadTarget) {
    ReleasePathObject(unit.pathObject);
    result = Finish(queue, true);
    return true;
  }
  return false;
}

void AttackOrderQueueCast(cUnit& unit, const UnitMicroOp& record, int32_t index) {
  DropCommands(unit);
  // Both forms have 4 in their lowest four bits, which selects the spell in command 8 and the cast
  // in the building's form. Spell 7 gives 7 * 65536 + 4 = 458756, from which the command reads
  // back row 7.
  const uint32_t form = (record.argB & kCastForm) != 0 ? 0x1004u : 4u;
  QueueCommand(unit, 8, record.argA, static_cast<uint32_t>(index) * 65536u + form, record.argC);
}

} // namespace

bool OrderCastSpell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  int32_t index = 0;
  cSpellType* spell = SpellOf(record, index);
  if (spell == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  cSpellBehaviour& b = *spell->Behaviour;
  int32_t r = 0;
  if (CastPreamble(unit, queue, record, b, r, result))
    return result;
  const cPlayer* owner = unit.GetOwner();
  // The price is tested after the spell's own checks and replaces their answer. A caster who is
  // too poor therefore waits where he stands, even when the target is out of range. Having exactly
  // the price is enough.
  if (owner != nullptr && (owner->Penize < spell->Cena || owner->Surovina < spell->Cena_Surov)) {
    r = kCastNoMana;
  } else if (r == kCastAllowed && w[1] == 0) {
    AttackOrderQueueCast(unit, record, index);
    w[1] = 1;
    return true;
  }
  // A cast or a walk under way is left to finish. Clearing w[1] afterwards lets the cast be queued
  // again if the spell did not come off.
  if (CommandsBusy(unit))
    return true;
  w[1] = 0;
  // The order waits for mana, for the spell to be ready or for money; only a target out of
  // range makes it walk.
  if (r != kCastOutOfRange)
    return true;
  const uint32_t word = record.argB & 0xFFFF;
  if ((word & kHold) != 0)
    return true;
  MapCoord cell = b.GetTargetCell(&unit, record.argA, record.argC);
  if (!HasFlag(unit, &cPersonType::Sea_unit))
    gWorld.mapa.DescendDistanceMap(cell, CellOf(unit));
  const uint32_t trust = Trusted(unit, word) ? kLiveMap : 0;
  DropCommands(unit);
  QueueCommand(unit, 12, Packed(cell.x, cell.y), kFaceOptions, 0);
  // A spell aimed at a unit passes its slot along with the cell, one aimed at the ground only the
  // cell.
  cUnit* t = b.CanTargetUnit() ? b.GetTargetUnit(&unit, record.argA, record.argC) : nullptr;
  if (t != nullptr)
    QueueCommand(unit, 1, Packed(cell.x, cell.y), SlotBits(*t) | trust, 0);
  else if (b.CanTargetGround())
    QueueCommand(unit, 1, Packed(cell.x, cell.y), trust, 0);
  FollowAndWalkIn(unit);
  return true;
}

// A building cannot move toward its target, so each refusal other than a bad target simply leaves
// the order waiting. The player's means are not tested in this handler.
bool OrderBuildingCast(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  int32_t index = 0;
  cSpellType* spell = SpellOf(record, index);
  if (spell == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  int32_t r = 0;
  if (CastPreamble(unit, queue, record, *spell->Behaviour, r, result))
    return result;
  if (r == kCastAllowed && w[1] == 0) {
    AttackOrderQueueCast(unit, record, index);
    w[1] = 1;
    return true;
  }
  if (!CommandsBusy(unit))
    w[1] = 0;
  return true;
}

// The target is a cell in argument B, so there is no serial to compare. The attack goes on until
// its count in w[4] is used up or, with kStrikeThing in a melee order, until nothing on the cell
// can be struck.
bool OrderAttackPosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  const uint32_t bits = Bits(record);
  const MapCoord cell{PackedX(record.argB), PackedY(record.argB)};
  if (w[0] == 0) {
    FirstCallReset(unit);
    ResetCommands(unit);
    w[0] = 1;
    w[2] = 1;
    // Each queued blow or shot takes 1 from this count. It is a float kept by its bits, and whole
    // numbers of this size are exact, so it reaches 0 without rounding.
    w[4] = WordFloat((bits & kFewAttacks) != 0 ? 3.0f : 100000.0f);
  }
  if (!CommandsBusy(unit))
    w[1] = 0;
  if (FloatWord(w[4]) <= 0.0f)
    return EndPositionAttack(unit, queue);

  if ((bits & kMelee) != 0) {
    if ((bits & kStrikeThing) != 0 && !StrikeableThing(unit, cell))
      return EndPositionAttack(unit, queue);
    if (IsNeighbour(unit, cell)) {
      // One blow at a time: a new one only once the last has been struck.
      if (CommandsBusy(unit))
        return true;
      // Both values have 8 in their lowest four bits, which sends command 8 to the blow at a map
      // position. The added 0x400 says that a thing on the cell is meant.
      QueueCommand(unit, 8, Packed(cell.x, cell.y), (bits & kStrikeThing) != 0 ? 0x408u : 8u, 1);
      w[4] = WordFloat(FloatWord(w[4]) - 1.0f);
      return true;
    }
  }

  if ((bits & kRanged) != 0) {
    const cPersonType* row = OrderSteps::PersonRow(unit);
    const int32_t r = row != nullptr ? row->IsInRange(unit.cellX, unit.cellY, cell.x, cell.y) : 1;
    const bool flyer = HasFlag(unit, &cPersonType::Air_unit);
    // The range is tested first, and the flight line is traced only for units that do not fly.
    const bool shoot = r == 0 && (flyer || !LineBlocked(unit, cell, 0.0f));
    if (shoot) {
      if (unit.reloadCountdown != 0) {
        if (w[2] != 0) {
          TurnOnce(unit, w, cell);
          w[2] = 0;
        }
        return true;
      }
      if (w[1] == 3)
        return true;
      DropCommands(unit);
      const uint8_t dir =
          DrawPercent() < Current(unit, sProperties::kAim) && (row == nullptr || row->Id != 2) ? DrawOffset() : kNoDirection;
      QueueCommand(unit, 8, Packed(cell.x, cell.y), static_cast<uint32_t>(dir) * 65536u + 18u, 0xFFFFFFFFu);
      w[3] = 0;
      w[1] = 3;
      w[4] = WordFloat(FloatWord(w[4]) - 1.0f);
      return true;
    }
  }

  if ((bits & kHold) != 0) {
    HoldTurn(unit, w, cell);
    return true;
  }
  // A walk or turn still under way is not planned again; the next plan waits until the commands
  // have run out.
  if (w[1] != 0)
    return true;
  unit.commands.AbortAll();
  QueueCommand(unit, 12, Packed(cell.x, cell.y), kFaceOptions, 0);
  QueueCommand(unit, 1, Packed(cell.x, cell.y), Trusted(unit, bits) ? kLiveMap : 0, (bits & kRanged) != 0 ? 2 : 1);
  FollowAndWalkIn(unit);
  w[1] = 4;
  return true;
}

bool OrderTowerAttackPosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (AttackOrderOpening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  const uint32_t bits = Bits(record);
  const MapCoord cell{PackedX(record.argB), PackedY(record.argB)};
  if (w[0] == 0) {
    w[0] = 1;
    DropCommands(unit);
    w[4] = WordFloat((bits & kFewAttacks) != 0 ? 3.0f : 100000.0f);
    const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
    const MapCoord from = AttackOrderPositionOf(unit);
    // Tower and cell both stay where they are, so the range is tested only on the first call. The
    // comparison is strict: a Dostrel of 8 gives 64, so a squared distance of 63 is accepted and
    // 64 is not. Without a building type the reach is 0 and the order is given up.
    const int64_t reach = type != nullptr ? static_cast<int64_t>(type->Dostrel) * type->Dostrel : 0;
    if (!(SquaredGridDistance(from.x, from.y, cell.x, cell.y) < reach))
      return OrderSteps::GiveUp(unit, queue);
  }
  // The count is looked at only when no command is running, so the last shot is seen through
  // before the order ends.
  if (!CommandsBusy(unit)) {
    if (FloatWord(w[4]) <= 0.0f)
      return EndPositionAttack(unit, queue);
    if ((bits & kRanged) != 0 && unit.reloadCountdown == 0) {
      w[4] = WordFloat(FloatWord(w[4]) - 1.0f);
      DropCommands(unit);
      QueueCommand(unit, 8, Packed(cell.x, cell.y), 255u * 65536u + 50u, 0xFFFFFFFFu);
    }
  }
  return true;
}

void InstallAttackOrderHandlers() {
  // Unit kinds 0 to 2 share the handlers that can walk. Kind 3 gets the forms that stay in place,
  // under the same order numbers, so whoever gives an order need not know which kind receives it.
  for (int32_t kind = 0; kind < 3; ++kind) {
    gUnitOrderTable[kind][17] = OrderAttackSoldier;
    gUnitOrderTable[kind][23] = OrderAttackBuilding;
    gUnitOrderTable[kind][24] = OrderCastSpell;
    gUnitOrderTable[kind][25] = OrderAttackPosition;
  }
  gUnitOrderTable[3][17] = OrderTowerAttackSoldier;
  gUnitOrderTable[3][23] = OrderTowerAttackBuilding;
  gUnitOrderTable[3][24] = OrderBuildingCast;
  gUnitOrderTable[3][25] = OrderTowerAttackPosition;
}

/*
 * Turns the local player's clicks into orders for the selected units. A command mode is an index
 * into PlayerCommandTable, whose rows pair a check, judging the command for a unit and what lies
 * under the cursor, with an execute that gives the order. FindDefaultAction asks the checks of
 * move, attack and work for a fitting mode, and DispatchCommand runs the check and execute of a
 * mode over the selection. The rows share the cursor cell, the order keys, the mouse button record
 * and the once-per-click markers. The dispatcher clears a soldier's old work before execute,
 * because some rows store new work there.
 */
#include "papers2/interface/commands.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/house.h"
#include "Kelmarod/work.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitattack.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/targetchoice.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/markers.h"
#include "papers2/interface/unitparts.h"
#include "platform/ui/messages.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <cmath>
#include <cstdlib>

namespace {

// The option bytes of the game: the third of its unnamed switches is the order voice.
constexpr int32_t kOrderVoiceOption = 3;
// The control keys of the game: the queue key appends orders, the chain key gives them with
// their last argument false.
constexpr int32_t kQueueKeyOption = 4;
constexpr int32_t kChainKeyOption = 5;
// The stocked building: no attack is given against it, and a race of kind 2 gathers at it.
constexpr int32_t kStockBuilding = 89;
// The map thing that an attack on a cell goes for, and the object kinds it attacks.
constexpr int32_t kAttackableThing = 176;
// How long a target unit flashes after an order, game ms.
constexpr uint32_t kHighlightMs = 500;
// Two move clicks on one cell within this time send every unit exactly there.
constexpr int32_t kDoubleMoveMs = 2000;

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kGreen{50, 150, 50};
constexpr Rgb kRed{150, 50, 50};
constexpr Rgb kBlue{50, 50, 150};

// The order codes the rows push themselves.
constexpr uint8_t kOrderPrefix = 16;
constexpr uint8_t kOrderCast = 24;
constexpr uint8_t kOrderBoard = 27;

// A control key counts as down only when its code lies in 1 to 255. Other codes read as not
// pressed and are not used as an index into gKeyDown.
bool KeyDown(int32_t option) {
  const int32_t code = gGame.ControlKeys[option];
  return code > 0 && code < 256 && gKeyDown[code] != 0;
}
bool Append() { return KeyDown(kQueueKeyOption); }
bool Last() { return !KeyDown(kChainKeyOption); }
// This tests the record of the earlier button state, not the current one. DispatchCommand zeroes
// that record once a command was given, so the same click is not taken again until the record is
// filled anew.
bool LeftReleased() { return (gMousePrevButtons & platform::MK_LBUTTON) != 0; }

bool IsSoldier(const cUnit* unit) { return unit != nullptr && unit->soldier != nullptr; }
bool IsBuilding(const cUnit* unit) { return unit != nullptr && unit->building != nullptr; }
// A unit without a type gives 0, so the comparisons with 1, 2 and 12 in CmdAttackExecute fail for
// it.
int32_t PersonTypeId(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return type != nullptr ? type->Id : 0;
}
bool Sails(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return type != nullptr && type->Sea_unit != 0;
}
bool HoldsFire(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return type != nullptr && type->not_r_utok != 0;
}
// The attack kinds of the person row's combat word, the table's "Strili" raised by one as the
// row keeps it: bit 0 melee ("Strili" 0), bit 1 ranged ("Strili" 1).
int32_t AttackKinds(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return type != nullptr ? type->TypyUtoku : 0;
}
int32_t BuildingTypeId(const cUnit* unit) {
  return IsBuilding(unit) && unit->building->buildingType != nullptr ? unit->building->buildingType->Id : 0;
}
int32_t LocalPlayerIndex() { return gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0; }

MapCoord CommandCursorCell() { return {gWorld.mouseCellX, gWorld.mouseCellY}; }
bool InMoveArea(MapCoord c) { return gWorld.mapa.IsInnerArea(c.x, c.y); }
// The map thing of the cell as the local player knows it.
int32_t KnownThing(MapCoord c) {
  // The sign of the stored number is dropped, so callers compare plain thing numbers. A cell
  // outside the map gives 0 and is not looked up.
  return gWorld.mapa.IsInsideMap(c.x, c.y) ? std::abs(static_cast<int32_t>(gWorld.mapa.Cell(c.x, c.y).Known().thing))
                                           : 0;
}

// The pointer to member selects which voice of the person type is played. In a group order just
// the unit shown in the current panel speaks, so ten ordered units do not answer at once. A sound
// number of 0 stays silent.
void PlayVoice(const cUnit* actor, int32_t cPersonType::*sound) {
  if (gGame.OptionBytes[kOrderVoiceOption] == 0 || gDesktop->currentPanel == nullptr ||
      gDesktop->currentPanel->unit != actor)
    return;
  const cPersonType* type = PersonTypeOf(actor);
  if (type != nullptr && type->*sound != 0)
    PlaySoundById(gWorld.soundTable.PickSoundFile(type->*sound, 0), 1.0f, 0.0f, 0.0f);
}

// The three entries are start time, end time and the colour packed as 0xRRGGBB: kGreen (50, 150,
// 50) becomes 0x329632. With the clock at 10000 the end is 10500. A new order on the same target
// overwrites all three, so flashes do not add up.
void Highlight(cUnit& target, Rgb colour) {
  const uint32_t now = gGameClock.now;
  target.orderMarker[0] = now;
  target.orderMarker[1] = now + kHighlightMs;
  target.orderMarker[2] = static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

// Each row shows its marker once per click: the byte is cleared on the first unit.
struct MarkerOnce {
  bool shown = false;
  void Begin(bool first) {
    if (first)
      shown = false;
  }
  // One flag serves cells and units alike: after a unit marker was shown, a cell marker of the
  // same row stays away until Begin clears the flag.
  void OnCell(Rgb c, MapCoord cell) {
    if (!shown)
      ShowCellMarker(gGame.Overlay, c.r, c.g, c.b, 255, cell.x, cell.y, 0, 0);
    shown = true;
  }
  void OnUnit(Rgb c, cUnit& unit) {
    if (!shown)
      ShowUnitMarker(gGame.Overlay, unit, c.r, c.g, c.b, 255, 0, 0);
    shown = true;
  }
};
MarkerOnce gMoveMarker, gAttackMarker, gPatrolMarker;

// The cell of an attackable object at the cursor cell or one of its eight neighbours (clamped):
// the first whose known map thing is 176 or whose thing is of kind 4 or 5.
struct AttackableObject {
  bool found = false;
  bool objectKind = false; // kind 4 or 5, rather than thing 176
  MapCoord cell;
};
AttackableObject FindAttackableObject(MapCoord cursor) {
  const cMapa& map = gWorld.mapa;
  // Direction -1 stands for the cursor cell itself, so an object right under the cursor wins over
  // the neighbours, which follow in the order 0 to 7.
  for (int32_t dir = -1; dir < 8; ++dir) {
    MapCoord c = cursor;
    if (dir >= 0)
      map.StepDirection(c, cursor.x, cursor.y, dir, 1);
    if (!map.IsInsideMap(c.x, c.y))
      continue;
    const int32_t thing = std::abs(static_cast<int32_t>(map.Cell(c.x, c.y).Known().thing));
    // The range test comes first because thing indexes the definitions table. Thing 176 is found
    // without regard to its kind and is reported with objectKind false even if its definition has
    // kind 4 or 5, so callers that ask for objectKind pass over it.
    const bool kind45 = thing > 0 && thing < cObjekty::kDefinitions &&
                        (gWorld.objekty.definitions[thing].kind == 4 || gWorld.objekty.definitions[thing].kind == 5);
    if (thing == kAttackableThing || kind45)
      return {true, kind45 && thing != kAttackableThing, c};
  }
  return {};
}

bool MapObjectsIndestructible() { return gGame.Indestructible[0]; }
bool BuildingsIndestructible() { return gGame.Indestructible[2]; }

// ---- Row 1: move ----

int32_t CmdMoveCheck(const CommandArgs& a) {
  // A flyer is accepted before the map tests, even for a cell outside the move area.
  // CmdMoveExecute tests the area again and refuses the order there.
  if (IsFlyer(a.actor))
    return kCommandApplies;
  if (gGame.Overlay.HoveredUnit != 0 && a.target != nullptr)
    return IsSoldier(a.target) ? kCommandApplies : kCommandNotApplies;
  const MapCoord c = CommandCursorCell();
  if (!InMoveArea(c))
    return kCommandNotApplies;
  const MapCell& cell = gWorld.mapa.Cell(c.x, c.y);
  // An unexplored cell is accepted without asking who stands on it, and further down a soldier the
  // local player cannot see counts as absent. A refusal in either case would tell the player of
  // something hidden.
  if (!cell.explored)
    return kCommandApplies;
  const int32_t id = std::abs(static_cast<int32_t>(cell.Known().occupant));
  if (id <= 0 || id >= cGame::kUnitRecords)
    return kCommandApplies;
  const cUnit& occupant = gWorld.objekty.units[id];
  if (!occupant.IsAlive() || occupant.soldier == nullptr)
    return kCommandApplies;
  return occupant.soldier->GetVisibilityFor(LocalPlayerIndex()) != 0 ? kCommandNotApplies : kCommandApplies;
}

struct LastMoveClick {
  float x = -1.0f, y = -1.0f;
  int32_t time = -1;
};
LastMoveClick gLastMoveClick;
bool gDoubleMove = false;

bool CmdMoveExecute(const CommandArgs& a) {
  cUnit* actor = a.actor;
  if (a.first) {
    gScreenNotice.clear();
    gMoveMarker.Begin(true);
    if (LeftReleased())
      gDesktop->PressCancelButton();
  }
  cUnit* target = gGame.Overlay.HoveredUnit != 0 ? a.target : nullptr;
  if (target != nullptr && target == actor)
    return false;
  if (target == nullptr) {
    const MapCoord c = CommandCursorCell();
    if (a.first) {
      // The double click is judged on the first unit and kept in gDoubleMove for the others,
      // because gLastMoveClick is overwritten at once. Clicks on one cell at 5000 and 6500 make a
      // double move, at 5000 and 7001 they do not. The starting -1 matches no cell of the map.
      const auto now = static_cast<int32_t>(gGameClock.now);
      gDoubleMove = gLastMoveClick.x == static_cast<float>(c.x) && gLastMoveClick.y == static_cast<float>(c.y) &&
                    now >= gLastMoveClick.time && now <= gLastMoveClick.time + kDoubleMoveMs;
      gLastMoveClick = {static_cast<float>(c.x), static_cast<float>(c.y), now};
    }
    if (!InMoveArea(c) || (c.y < 20 && IsFlyer(actor)))
      return false;
    MapCoord to = c;
    // A group keeps its shape: a unit aims at the cursor cell plus its own offset from the group's
    // centre. A centroid x of 0, a double move or a cell that passes IsSpotThing skips this, and
    // the unit goes to the cursor cell itself.
    if (a.centroid[0] != 0.0f && !gDoubleMove && !IsSpotThing(KnownThing(c))) {
      int32_t da = 0, db = 0;
      GridDelta(static_cast<int32_t>(a.centroid[0]), static_cast<int32_t>(a.centroid[1]), actor->cellX, actor->cellY,
                da, db);
      const float d = std::sqrt(static_cast<float>(da * da + db * db));
      // Wide groups are drawn together, as offsets beyond grid distance 3 shrink by sqrt(3 / d).
      // At distance 12 the factor is 0.5 and leaves 6; at 48 it is 0.25 and leaves 12. At exactly
      // 3 the formula gives 1, so near and far units join without a jump.
      const float scale = d < 3.0f ? 1.0f : std::sqrt(3.0f) / std::sqrt(d);
      to.x = static_cast<int32_t>((static_cast<float>(actor->cellX) - a.centroid[0]) * scale + static_cast<float>(c.x));
      to.y = static_cast<int32_t>((static_cast<float>(actor->cellY) - a.centroid[1]) * scale + static_cast<float>(c.y));
      // Every destination stays in the area the cursor cell had to lie in.
      to.x = std::clamp(to.x, 2, gWorld.mapa.W - 5);
      to.y = std::clamp(to.y, 8, gWorld.mapa.H - 5);
    }
    PlayVoice(actor, &cPersonType::sid_move);
    OrderMoveTo(actor, static_cast<uint16_t>(to.x), static_cast<uint16_t>(to.y), 0, 4, Append(), Last());
    AICommand& b = actor->behaviour;
    // Both pairs take the cursor cell, not the spread destination. CmdPatrolExecute keeps the ends
    // of its route in the same two pairs, so a move overwrites an old route.
    b.pairs[0][0] = b.pairs[1][0] = b.pairX = c.x;
    b.pairs[0][1] = b.pairs[1][1] = b.pairY = c.y;
    gMoveMarker.OnCell(kGreen, c);
    return true;
  }
  if (!IsSoldier(target))
    return false;
  PlayVoice(actor, &cPersonType::sid_move);
  gMoveMarker.OnUnit(kGreen, *target);
  Highlight(*target, kGreen);
  AICommand& b = actor->behaviour;
  // Boarding is for a seagoing target and an actor that neither sails nor flies. It takes two
  // pushes, the prefix and then the board order with the target's slot, and without the queue key
  // a stop goes first. In the other case nothing is pushed: the escort byte and loneHandle record
  // the target.
  if (Sails(target) && !Sails(actor) && !IsFlyer(actor)) {
    b.bytes[AICommand::kPatrolByte] = 0;
    b.bytes[AICommand::kEscortByte] = 0;
    if (!Append())
      OrderStop(actor, 2);
    PushUnitOrder(actor, kOrderPrefix, 4, Last() ? 1 : 0, 0);
    PushUnitOrder(actor, kOrderBoard, target->slotIndex, 0, 0);
  } else {
    b.bytes[AICommand::kEscortByte] = 1;
    b.loneHandle = target;
  }
  return true;
}

// ---- Row 2: attack ----

int32_t CmdAttackCheck(const CommandArgs& a) {
  const cUnit* actor = a.actor;
  cUnit* target = a.target;
  if (actor == nullptr || target == actor || !IsArmed(*actor, false))
    return kCommandNotApplies;
  if (IsBuilding(actor)) {
    if (target != nullptr) {
      MapCoord aim;
      return FindApproachCell(*actor, *target, aim) == 0 ? kCommandExplicit : kCommandNotApplies;
    }
    const MapCoord c = CommandCursorCell();
    // The squared distance is compared with the square of twice Dohled, so a Dohled of 5 accepts
    // values below 100. A building without a type gets 0 and accepts no cell.
    const int32_t sight = actor->building->buildingType != nullptr ? actor->building->buildingType->Dohled : 0;
    return SquaredGridDistance(c.x, c.y, actor->cellX, actor->cellY) < 4 * sight * sight ? kCommandExplicit
                                                                                          : kCommandNotApplies;
  }
  // Relation 0 lets attack become the default action. With another relation the answer is
  // explicit, which FindDefaultAction passes over, so the order needs the attack mode itself.
  if (IsSoldier(target))
    return gGame.GetRelationToUnit(gGame.ConsolePlayer, target) == 0 ? kCommandApplies : kCommandExplicit;
  if (IsBuilding(target)) {
    if (BuildingTypeId(target) == kStockBuilding)
      return kCommandNotApplies;
    if (BuildingsIndestructible())
      return kCommandExplicit;
    return gGame.GetRelationToUnit(gGame.ConsolePlayer, target) == 0 ? kCommandApplies : kCommandExplicit;
  }
  const AttackableObject object = FindAttackableObject(CommandCursorCell());
  // A worker may attack at the cursor in attack mode whatever lies there, but attack becomes its
  // default only near an object of kind 4 or 5. Thing 176 alone is not enough for that.
  if (IsWorkerKind(*actor)) {
    if (MapObjectsIndestructible())
      return kCommandExplicit;
    return object.found && object.objectKind ? kCommandApplies : kCommandExplicit;
  }
  // The melee bit decides before the ranged one. A unit with both bits (3) needs an object of kind
  // 4 or 5 near the cursor, while one with just the ranged bit (2) may fire at a bare cell in
  // attack mode.
  const int32_t kinds = AttackKinds(actor);
  if (kinds & 1) {
    if (!object.found || !object.objectKind)
      return kCommandNotApplies;
    return MapObjectsIndestructible() ? kCommandNotApplies : kCommandApplies;
  }
  return (kinds & 2) ? kCommandExplicit : kCommandNotApplies;
}

bool CmdAttackExecute(const CommandArgs& a) {
  cUnit* actor = a.actor;
  cUnit* target = a.target;
  gAttackMarker.Begin(a.first);
  if (actor == nullptr || target == actor || !IsArmed(*actor, false))
    return false;
  // The order button that chose the mode goes back to the panel's order buttons.
  if (a.first && LeftReleased())
    gDesktop->PressCancelButton();
  const bool append = Append(), last = Last();
  if (IsBuilding(actor)) {
    if (IsSoldier(target)) {
      gAttackMarker.OnUnit(kRed, *target);
      Highlight(*target, kRed);
      return cGame::OrderAttackSoldier(actor, target, 2, 0, append, last);
    }
    if (IsBuilding(target)) {
      if (BuildingTypeId(target) == kStockBuilding)
        return false;
      Highlight(*target, kRed);
      return cGame::OrderAttackBuilding(actor, target, 2, 0, append, last);
    }
    const AttackableObject object = FindAttackableObject(CommandCursorCell());
    const MapCoord at = object.found ? object.cell : CommandCursorCell();
    gAttackMarker.OnCell(kRed, at);
    return cGame::OrderAttackPosition(actor, static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), 2, 0, append,
                                      last);
  }
  const int32_t kinds = AttackKinds(actor);
  // An own unit that holds fire is stopped instead of attacking.
  const bool holdFire = a.ownUnitFlag && HoldsFire(actor);
  if (IsSoldier(target)) {
    // Against a unit the ranged kind wins: bits 3 and 2 give 2, bit 1 alone gives 1. On a cell,
    // further down, the melee bit is looked at first, so the same unit with bits 3 takes the melee
    // order there.
    const uint32_t kind = (kinds & 2) ? 2 : (kinds & 1) ? 1 : 0;
    if (kind == 0)
      return false;
    PlayVoice(actor, &cPersonType::sid_attack);
    gAttackMarker.OnUnit(kRed, *target);
    Highlight(*target, kRed);
    if (holdFire)
      return OrderStop(actor, 2);
    return cGame::OrderAttackSoldier(actor, target, kind, 0x40, append, last);
  }
  if (IsBuilding(target)) {
    const uint32_t kind = (kinds & 2) ? 2 : (kinds & 1) ? 1 : 0;
    if (kind == 0 || BuildingTypeId(target) == kStockBuilding)
      return false;
    PlayVoice(actor, &cPersonType::sid_attack);
    gAttackMarker.OnUnit(kRed, *target);
    Highlight(*target, kRed);
    // No order goes out, yet true counts as given, so the dispatcher still leaves the attack mode.
    // The cell attacks below treat holding fire the same way.
    if (holdFire)
      return true;
    return cGame::OrderAttackBuilding(actor, target, kind, 0, append, last);
  }
  const MapCoord cursor = CommandCursorCell();
  bool given = false;
  const int32_t type = PersonTypeId(actor);
  if (type == 1 || type == 2 || type == 12) {
    // The workers attack what stands on the cell, or the cell itself; a worker that also has
    // attack kinds goes on to the attack of its kind.
    const AttackableObject object = FindAttackableObject(cursor);
    const MapCoord at = object.found ? object.cell : cursor;
    if (object.found)
      gAttackMarker.OnCell(kRed, at);
    // The last argument is fixed to true, so the chain key has no effect on this order of a
    // worker.
    if (!holdFire)
      cGame::OrderAttackPosition(actor, static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), 2, 0, append,
                                 true);
    given = true;
  }
  if (kinds & 1) {
    const AttackableObject object = FindAttackableObject(cursor);
    // With no object around the cursor a melee unit gets no order from this branch, but the
    // command still counts as given.
    if (object.found) {
      gAttackMarker.OnCell(kRed, object.cell);
      if (!holdFire)
        cGame::OrderAttackPosition(actor, static_cast<uint16_t>(object.cell.x), static_cast<uint16_t>(object.cell.y),
                                   1, 0x400, append, last);
    }
    return true;
  }
  if (kinds & 2) {
    gAttackMarker.OnCell(kRed, cursor);
    if (!holdFire)
      cGame::OrderAttackPosition(actor, static_cast<uint16_t>(cursor.x), static_cast<uint16_t>(cursor.y), 2, 0,
                                 append, last);
    return true;
  }
  return given;
}

// ---- Row 5: cast ----

cSpellType* CastSpell() {
  // An index of 0 or below means no spell is chosen. Together with the tests for the upper bound
  // and the table this leaves callers a null result as the one failure to handle.
  const int32_t spell = gGame.Overlay.SpellIndex;
  if (spell <= 0 || spell >= gGame.SpellTypeCount || !gGame.SpellTypes)
    return nullptr;
  return gGame.SpellTypes[spell].Get();
}

bool CastAllowed(cSpellType& spell, const CommandArgs& a) {
  const MapCoord c = CommandCursorCell();
  const int32_t targetId = a.target != nullptr ? static_cast<int32_t>(a.target->slotIndex) : 0;
  // The flag is up for the length of this one query. An early return between the two assignments
  // would leave it set for later calls.
  gGame.Overlay.InterfaceQuery = true;
  const bool allowed = spell.CanCastSpell(c.x, c.y, gGame.Overlay.SpellCaster, targetId);
  gGame.Overlay.InterfaceQuery = false;
  return allowed;
}

int32_t CmdCastCheck(const CommandArgs& a) {
  cSpellType* spell = CastSpell();
  return spell != nullptr && CastAllowed(*spell, a) ? kCommandExplicit : kCommandNotApplies;
}

bool CmdCastExecute(const CommandArgs& a) {
  if (!LeftReleased())
    return false;
  cSpellType* spell = CastSpell();
  // The caster is the one stored in the overlay beside the chosen spell, not a.actor. Its id is
  // checked before it indexes the units table, and 0 means there is none.
  const int32_t casterId = gGame.Overlay.SpellCaster;
  if (spell == nullptr || casterId <= 0 || casterId >= cGame::kUnitRecords || !CastAllowed(*spell, a))
    return false;
  cUnit* caster = &gWorld.objekty.units[casterId];
  const bool onUnits = spell->Behaviour != nullptr && spell->Behaviour->CanTargetUnit();
  const bool onGround = spell->Behaviour != nullptr && spell->Behaviour->CanTargetGround();
  const MapCoord c = CommandCursorCell();
  if (onUnits && a.target != nullptr) {
    ShowUnitMarker(gGame.Overlay, *a.target, kBlue.r, kBlue.g, kBlue.b, 255, 0, 0);
    Highlight(*a.target, kBlue);
  } else {
    ShowCellMarker(gGame.Overlay, kBlue.r, kBlue.g, kBlue.b, 255, c.x, c.y, 0, 0);
  }
  if (!Append())
    OrderStop(caster, 2);
  PushUnitOrder(caster, kOrderPrefix, 4, Last() ? 1 : 0, 0);
  // A ground cell is packed with x in the low 16 bits and y in the high ones: (10, 20) becomes 20
  // * 65536 + 10 = 1310730. A unit target sends its slot instead, and in the remaining cases 0 is
  // sent. The push below packs the spell index into the high bits too, so index 7 gives 0x71004.
  uint32_t at = 0;
  if (onUnits && a.target != nullptr)
    at = a.target->slotIndex;
  else if (onGround)
    at = static_cast<uint32_t>(c.x & 0xFFFF) | static_cast<uint32_t>(c.y & 0xFFFF) << 16;
  PushUnitOrder(caster, kOrderCast, at, static_cast<uint32_t>(gGame.Overlay.SpellIndex) * 65536u + 0x1004u, 0);
  gDesktop->PressCancelButton();
  caster->RestartSpellRestores();
  return true;
}

// ---- Row 6: gathering target ----

const cTown* TownOf(const cUnit* building) { return IsBuilding(building) ? building->building->info[0].town : nullptr; }
bool OfLocalTown(const cUnit* building) {
  const cTown* town = TownOf(building);
  // The test for a null owner matters when there is no local player: without it a town nobody owns
  // would compare equal and pass as local.
  return town != nullptr && town->OwnerPlayer != nullptr && town->OwnerPlayer == gGame.ConsolePlayer;
}
const cBuildingType* BuildingTypeOf(const cUnit* unit) {
  return IsBuilding(unit) ? unit->building->buildingType : nullptr;
}
const cRaceType* LocalRace() { return gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->Race : nullptr; }
// The race kind is the race's number (1 to 4): each gathers its raw material in its own way.
int32_t RaceKind(const cRaceType* race) { return race != nullptr ? race->Id : 0; }
const cRaceType* OwnerRace(const cUnit* unit) {
  const cPlayer* owner = unit != nullptr ? unit->GetOwner() : nullptr;
  return owner != nullptr ? owner->Race : nullptr;
}
bool IsFinished(const cUnit* building) {
  const cBuildingType* type = BuildingTypeOf(building);
  // Reaching Doba is enough: with a Doba of 300 a counter of 299 is unfinished and 300 is
  // finished. A building without a type counts as unfinished.
  return type != nullptr && building->building->info[0].buildCounter >= type->Doba;
}
// The type flags of a mine: bit 0 stands on deposit 232, bit 1 on deposit 233.
uint32_t MineFlags(const cUnit* building) {
  const cBuildingType* type = BuildingTypeOf(building);
  return type != nullptr ? type->SpecialFlags & (kMineOnFirstDeposit | kMineOnSecondDeposit) : 0;
}

int32_t CmdRallyCheck(const CommandArgs& a) {
  if (!IsBuilding(a.actor))
    return kCommandNotApplies;
  cUnit* target = a.target;
  if (target == nullptr)
    return kCommandApplies;
  const cBuildingType* own = BuildingTypeOf(a.actor);
  // Bit 0 of the building's own tag is needed to gather at another building. A bare cell was
  // accepted above without it.
  if (!IsBuilding(target) || own == nullptr || (own->tag & 1u) == 0)
    return kCommandNotApplies;
  if ((MineFlags(target) & kMineOnFirstDeposit) != 0 && OfLocalTown(target))
    return kCommandApplies;
  // First-deposit mines of a local town were accepted before this for a building of whatever race;
  // the rest depends on the race. The stocked building needs no local town, the mine on the second
  // deposit does.
  if (own->Race == nullptr || own->Race != LocalRace())
    return kCommandNotApplies;
  const int32_t kind = RaceKind(OwnerRace(a.actor));
  if (BuildingTypeId(target) == kStockBuilding && kind == 2)
    return kCommandApplies;
  if ((MineFlags(target) & kMineOnSecondDeposit) != 0 && kind == 3 && OfLocalTown(target))
    return kCommandApplies;
  return kCommandNotApplies;
}

bool CmdRallyExecute(const CommandArgs& a) {
  if (IsBuilding(a.actor)) {
    cHouse& house = *a.actor->building;
    if (a.target != nullptr) {
      // A house keeps either a target or a rally cell. Setting one clears the other, with (0, 0)
      // standing for no cell, so both branches must go on writing both fields.
      house.target = a.target;
      house.rallyPoint[0] = house.rallyPoint[1] = 0;
    } else {
      const MapCoord c = CommandCursorCell();
      house.rallyPoint[0] = c.x;
      house.rallyPoint[1] = c.y;
      house.target.Reset();
    }
  }
  gDesktop->PressCancelButton();
  return true;
}

// ---- Row 7: occupy ----

// The main building of a town the local player does not own, for a melee fighter: 2; another
// building of such a town: 1.
int32_t OccupyAnswer(const CommandArgs& a) {
  const cTown* town = TownOf(a.target);
  // A town without an owner counts as foreign too while there is a local player, so its main
  // building can be occupied.
  if (town == nullptr || town->OwnerPlayer == gGame.ConsolePlayer || (AttackKinds(a.actor) & 1) == 0)
    return kCommandNotApplies;
  return town->TownHall.Get() == a.target ? kCommandExplicit : kCommandNotApplies;
}

int32_t CmdOccupyCheck(const CommandArgs& a) { return OccupyAnswer(a); }

bool CmdOccupyExecute(const CommandArgs& a) {
  if (OccupyAnswer(a) != kCommandExplicit)
    return false;
  PlayVoice(a.actor, &cPersonType::sid_move);
  Highlight(*a.target, kBlue);
  // Occupying, converting and repairing reuse the attack orders with kind 1 and are told apart by
  // the flag argument: 0x100 here and in the convert row, 0x200 for work on a building or machine.
  cGame::OrderAttackBuilding(a.actor, a.target, 1, 0x100, Append(), Last());
  return true;
}

// ---- Row 8: convert ----

bool IsForeignMachine(const CommandArgs& a) {
  const cPersonType* type = PersonTypeOf(a.target);
  return IsSoldier(a.target) && a.target != a.actor && a.actor != nullptr && type != nullptr &&
         type->Typ_machi != 0 && a.target->GetOwner() != a.actor->GetOwner();
}

int32_t CmdConvertCheck(const CommandArgs& a) {
  if (!IsForeignMachine(a))
    return kCommandNotApplies;
  return (AttackKinds(a.actor) & 1) != 0 ? kCommandExplicit : kCommandNotApplies;
}

bool CmdConvertExecute(const CommandArgs& a) {
  // The melee bit is not tested again here. Units without it are kept out by the check that
  // DispatchCommand runs just before execute.
  if (!IsForeignMachine(a))
    return false;
  PlayVoice(a.actor, &cPersonType::sid_move);
  ShowUnitMarker(gGame.Overlay, *a.target, kBlue.r, kBlue.g, kBlue.b, 255, 0, 0);
  Highlight(*a.target, kBlue);
  cGame::OrderAttackSoldier(a.actor, a.target, 1, 0x100, Append(), Last());
  gDesktop->PressCancelButton();
  return true;
}

// ---- Row 10: work ----

constexpr Rgb kYellow{150, 150, 50};
MarkerOnce gWorkMarker;
// The soldier's carrying capacity for other units (the person table's Nosnost): a transport.
constexpr int32_t kNosnostProperty = 9;
// Money and raw material the owner must have beyond this for a repair of a building that costs
// them and whose tag has bit 5.
constexpr int32_t kRepairReserve = 10;

bool IsWorkerType(const cUnit* unit) {
  const cPersonType* type = PersonTypeOf(unit);
  return IsSoldier(unit) && type != nullptr && (type->Type & 1) != 0;
}
bool IsResourceCell(MapCoord c) { return IsResourceThing(KnownThing(c)); }
bool IsTreeCell(MapCoord c) { return IsTreeThing(KnownThing(c)); }
// The first of the cursor cell and its eight neighbours (clamped) that passes the test.
template <typename Test> bool FindAroundCursor(Test test, MapCoord& found) {
  const MapCoord cursor = CommandCursorCell();
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(cursor.x, cursor.y))
    return false;
  // The search ends at the first hit, the cursor cell before directions 0 to 7. The result is
  // written only on success, so a caller may read it only after true.
  for (int32_t dir = -1; dir < 8; ++dir) {
    MapCoord c = cursor;
    if (dir >= 0)
      map.StepDirection(c, cursor.x, cursor.y, dir, 1);
    if (test(c)) {
      found = c;
      return true;
    }
  }
  return false;
}
// A soldier of the local player that is a damaged machine on the ground: it may be repaired.
bool IsDamagedOwnMachine(const cUnit* target) {
  const cPersonType* type = PersonTypeOf(target);
  if (!IsSoldier(target) || type == nullptr || target->soldier->OwnerPlayer != gGame.ConsolePlayer ||
      gGame.ConsolePlayer == nullptr || type->Air_unit != 0 || type->Typ_machi == 0)
    return false;
  const int32_t* hp = target->soldier->CurrentProps.properties;
  return hp[2] < target->soldier->BaseProps.properties[2];
}
bool IsTransport(const cUnit* target) {
  return IsSoldier(target) && target->soldier->CurrentProps.properties[kNosnostProperty] != 0;
}
// A building of a town of the local player, not the stocked building, that is damaged or not
// finished yet.
bool NeedsBuilderWork(const cUnit* target) {
  if (!IsBuilding(target) || !OfLocalTown(target) || BuildingTypeId(target) == kStockBuilding)
    return false;
  const HouseInfo& info = target->building->info[0];
  return info.damage != 0 || !IsFinished(target);
}
// A damaged building whose tag has bit 5 is repaired only while its owner has more than a
// little of what its type costs.
bool RepairAffordable(const cUnit* target) {
  const cBuildingType* type = BuildingTypeOf(target);
  // True here means that the rule does not apply, so an unfinished building or a type without bit
  // 5 is worked on even with no money. The limits below are strict: a stock of 10 refuses and 11
  // passes, and a cost of 0 skips its test.
  if (type == nullptr || (type->tag & 0x20u) == 0 || target->building->info[0].damage == 0 || !IsFinished(target))
    return true;
  const cTown* town = TownOf(target);
  const cPlayer* owner = town != nullptr ? town->OwnerPlayer : nullptr;
  if (owner == nullptr)
    return false;
  return (type->Cena == 0 || owner->Penize > kRepairReserve) &&
         (type->Cena_Surov == 0 || owner->Surovina > kRepairReserve);
}
// The mine rule: a live mine on its deposit, finished, not destroyed; money mines take work,
// raw-material mines only for a race of kind 3 (and then of the local player's race).
bool MineTakesWork(const cUnit* target, const cUnit* actor) {
  if (!IsMineWorkable(target, true))
    return false;
  const uint32_t flags = MineFlags(target);
  const cPersonType* type = PersonTypeOf(actor);
  const cRaceType* race = type != nullptr ? type->Race : nullptr;
  if ((flags & kMineOnFirstDeposit) != 0)
    return true;
  return RaceKind(race) == 3 && race == LocalRace();
}
// The gatherer of the actor's race delivers at a storehouse of its own.
bool DeliversAt(const cUnit* target, const cUnit* actor) {
  const cPersonType* type = PersonTypeOf(actor);
  const cRaceType* race = type != nullptr ? type->Race : nullptr;
  const cBuildingType* building = BuildingTypeOf(target);
  // A race was read through the type, so a race that is not null proves that type may be used
  // here.
  return race != nullptr && building != nullptr && type->Id == race->Id_WorkBag &&
         (building->tag & (0x4u | 0x200u)) != 0;
}
// A finished building of the local player, other than the stocked building.
bool IsOwnFinishedBuilding(const cUnit* target) {
  return IsBuilding(target) && BuildingTypeId(target) != kStockBuilding && IsFinished(target) && OfLocalTown(target);
}

int32_t CmdWorkCheck(const CommandArgs& a) {
  const cUnit* actor = a.actor;
  cUnit* target = a.target;
  if (!IsWorkerType(actor))
    return kCommandNotApplies;
  if (IsBuilding(target) && BuildingTypeOf(target) != nullptr && BuildingTypeOf(target)->Auto_Build != 0)
    return kCommandNotApplies;
  if (IsSoldier(target)) {
    // A transport is refused before the damage test, even if it is damaged. That leaves the
    // default action to the move row, which can send units aboard a seagoing one.
    if (IsTransport(target))
      return kCommandNotApplies;
    if (IsDamagedOwnMachine(target))
      return kCommandApplies;
  }
  // Building and repair are decided before the UnitKind test, so a worker of another UnitKind can
  // still do them but gets no gathering work.
  if (NeedsBuilderWork(target))
    return kCommandApplies;
  if (actor->soldier->UnitKind != 1)
    return kCommandNotApplies;
  const cPersonType* type = PersonTypeOf(actor);
  const cRaceType* race = type != nullptr ? type->Race : nullptr;
  const int32_t kind = RaceKind(race);
  MapCoord found;
  if (target == nullptr) {
    // Kind 4 gathers at resource cells and kind 1 at trees, so these two can work without a
    // target. Kinds 2 and 3 need a building: the stocked one for 2, a second-deposit mine for 3.
    if (kind == 4 || kind == 1) {
      if (race != LocalRace())
        return kCommandNotApplies;
      const bool near = kind == 4 ? FindAroundCursor(IsResourceCell, found) : FindAroundCursor(IsTreeCell, found);
      return near ? kCommandApplies : kCommandNotApplies;
    }
    return kCommandNotApplies;
  }
  if (kind == 2 && BuildingTypeId(target) == kStockBuilding && race == LocalRace())
    return kCommandApplies;
  if (kind >= 1 && kind <= 4 && IsOwnFinishedBuilding(target)) {
    // Tag bit 5 settles the question alone: a mine that takes no work is not tried as a place of
    // delivery afterwards.
    if ((BuildingTypeOf(target)->tag & 0x20u) != 0)
      return MineTakesWork(target, actor) ? kCommandApplies : kCommandNotApplies;
    if (DeliversAt(target, actor))
      return kCommandApplies;
  }
  return kCommandNotApplies;
}

bool CmdWorkExecute(const CommandArgs& a) {
  cUnit* actor = a.actor;
  cUnit* target = a.target;
  if (!IsWorkerType(actor))
    return false;
  gWorkMarker.Begin(a.first);
  if (a.first && LeftReleased())
    gDesktop->PressCancelButton();
  const bool append = Append(), last = Last();
  const auto work = [&] { PlayVoice(actor, &cPersonType::sid_work); };
  if (IsDamagedOwnMachine(target)) {
    work();
    gWorkMarker.OnUnit(kYellow, *target);
    return cGame::OrderAttackSoldier(actor, target, 1, 0x200, append, last);
  }
  // When the repair is not affordable control falls through instead of stopping, so a worker sent
  // to a damaged mine can still be given mining work below if MineTakesWork allows it.
  if (NeedsBuilderWork(target) && RepairAffordable(target)) {
    work();
    Highlight(*target, kYellow);
    return cGame::OrderAttackBuilding(actor, target, 1, 0x200, append, last);
  }
  const cPersonType* type = PersonTypeOf(actor);
  const cRaceType* race = type != nullptr ? type->Race : nullptr;
  const int32_t kind = RaceKind(race);
  MapCoord found;
  if (target == nullptr) {
    if ((kind == 4 && FindAroundCursor(IsResourceCell, found)) || (kind == 1 && FindAroundCursor(IsTreeCell, found))) {
      work();
      gWorkMarker.OnCell(kYellow, found);
      return OrderRaw30(actor, static_cast<uint16_t>(found.x), static_cast<uint16_t>(found.y), 0xFFFFFFFFu, last,
                        append, last);
    }
    return false;
  }
  const bool stock = kind == 2 && BuildingTypeId(target) == kStockBuilding && race == LocalRace();
  const bool mine = IsOwnFinishedBuilding(target) && (BuildingTypeOf(target)->tag & 0x20u) != 0 &&
                    MineTakesWork(target, actor);
  if (stock || mine) {
    work();
    Highlight(*target, kYellow);
    const MapCoord at{target->cellX, target->cellY};
    return OrderRaw30(actor, static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), 0xFFFFFFFFu, last, append,
                      last);
  }
  if (IsOwnFinishedBuilding(target) && (BuildingTypeOf(target)->tag & 0x20u) == 0 && DeliversAt(target, actor)) {
    work();
    Highlight(*target, kYellow);
    // The harvest order names the worker's own cell, so it is this stored job that names the
    // storehouse. DispatchCommand sets Work.kind to 0 before execute; clearing it afterwards would
    // wipe out the 2 written here.
    cWork& standing = actor->soldier->Work;
    standing.x = actor->cellX;
    standing.y = actor->cellY;
    standing.target = target;
    standing.kind = 2;
    return OrderHarvestObjectAt(actor, static_cast<uint16_t>(actor->cellX), static_cast<uint16_t>(actor->cellY),
                                append, last);
  }
  return false;
}

// ---- Row 9: patrol ----

int32_t CmdPatrolCheck(const CommandArgs& a) { return a.target == nullptr ? kCommandExplicit : kCommandNotApplies; }

bool CmdPatrolExecute(const CommandArgs& a) {
  // The result turns true just for the first unit of a released click, and one true is enough for
  // the dispatcher to end the mode. The route is written whatever the result.
  bool result = false;
  gPatrolMarker.Begin(a.first);
  if (a.first && LeftReleased()) {
    gDesktop->PressCancelButton();
    result = true;
  }
  cUnit* actor = a.actor;
  PlayVoice(actor, &cPersonType::sid_move);
  const MapCoord c = CommandCursorCell();
  AICommand& b = actor->behaviour;
  // The route runs from where the unit stands now to the cursor cell: a unit at (30, 40) with the
  // cursor at (50, 45) stores those two cells. The dispatcher clears a soldier's patrol byte
  // before execute, so it has to be set again here.
  b.pairs[0][0] = actor->cellX;
  b.pairs[0][1] = actor->cellY;
  b.pairs[1][0] = c.x;
  b.pairs[1][1] = c.y;
  b.bytes[AICommand::kPatrolByte] = 1;
  gPatrolMarker.OnCell(kGreen, c);
  return result;
}

} // namespace

bool QueueKeyHeld() { return Append(); }
bool ChainKeyHeld() { return !Last(); }

// The position of a row is its command mode, so rows must not be moved or removed. The function
// order is execute, then check. Empty rows hold null functions, which DispatchCommand refuses, and
// the leading 1 makes a row run once per selected unit.
const PlayerCommandRow PlayerCommandTable[kCommandRows] = {
    {},                                   // 0 none
    {1, CmdMoveExecute, CmdMoveCheck},    // 1 move
    {1, CmdAttackExecute, CmdAttackCheck}, // 2 attack
    {},                                   // 3 building placement: the click handles it
    {},                                   // 4 the rectangle drag
    {1, CmdCastExecute, CmdCastCheck},    // 5 cast
    {1, CmdRallyExecute, CmdRallyCheck},  // 6 gathering target
    {1, CmdOccupyExecute, CmdOccupyCheck}, // 7 occupy
    {1, CmdConvertExecute, CmdConvertCheck}, // 8 convert
    {1, CmdPatrolExecute, CmdPatrolCheck}, // 9 patrol
    {1, CmdWorkExecute, CmdWorkCheck},    // 10 work
};

bool IsLocalPlayersLiveUnit(const cUnit& unit) {
  const auto id = static_cast<int32_t>(unit.slotIndex);
  // The address comparison rejects a unit object that is not the table's own record for its slot,
  // such as a copy; the ownership test alone sees just the number.
  return &gWorld.objekty.units[id] == &unit && IsUnitOwnedByLocalPlayer(id);
}

namespace {

template <typename Visit> void ForEachOwnSelected(const cGame& game, Visit visit) {
  const std::vector<int32_t> selection = game.Overlay.Selection; // an order may change the list
  for (size_t i = 0; i < selection.size(); ++i) {
    const int32_t id = selection[i];
    // Ownership is asked at each step and not once for the whole list, so a unit lost through an
    // earlier order of the same click is passed over.
    if (!IsUnitOwnedByLocalPlayer(id))
      continue;
    visit(i, gWorld.objekty.units[id]);
  }
}

} // namespace

int32_t FindDefaultAction(const cGame& game, const CommandArgs& context) {
  int32_t found = kCmdNone;
  // The order of the modes is their priority, lowest first, because a later match overwrites an
  // earlier one. One fitting unit is enough: with a fighter and a worker over an own damaged
  // building, the worker's answer makes work the default for the group. Explicit answers do not
  // count here.
  for (int32_t mode : {kCmdMove, kCmdAttack, kCmdWork}) {
    const PlayerCommandRow& row = PlayerCommandTable[mode];
    if (row.check == nullptr)
      continue;
    if (row.perUnit == 0) {
      if (row.check(context) == kCommandApplies)
        found = mode;
      continue;
    }
    ForEachOwnSelected(game, [&](size_t i, cUnit& unit) {
      CommandArgs args = context;
      args.first = i == 0;
      args.actor = &unit;
      if (row.check(args) == kCommandApplies)
        found = mode;
    });
  }
  return found;
}

bool DispatchCommand(cGame& game, int32_t mode, const CommandArgs& context) {
  if (mode <= 0 || mode >= kCommandRows)
    return false;
  const PlayerCommandRow& row = PlayerCommandTable[mode];
  if (row.check == nullptr || row.execute == nullptr)
    return false;
  bool given = false;
  if (row.perUnit == 0) {
    if (row.check(context) != kCommandNotApplies)
      given = row.execute(context);
  } else {
    ForEachOwnSelected(game, [&](size_t i, cUnit& unit) {
      CommandArgs args = context;
      args.first = i == 0;
      args.actor = &unit;
      // Explicit answers pass here as well as plain ones. The check is repeated for each unit
      // because a default found through one unit need not fit the others, and those are left with
      // their old orders.
      if (row.check(args) == kCommandNotApplies)
        return;
      if (unit.soldier != nullptr) {
        // The old state goes before execute, since the patrol row sets the patrol byte and the
        // delivery order sets Work.kind again. A cast keeps the mode and the patrol but still
        // drops the work. The state is lost even if execute then refuses.
        if (mode != kCmdCast) {
          unit.behaviour.SetMode(1);
          unit.behaviour.bytes[AICommand::kPatrolByte] = 0;
        }
        unit.soldier->Work.kind = 0;
      }
      if (row.execute(args))
        given = true;
    });
  }
  // This waits until the loop is over because the executes read the button record through
  // LeftReleased. Zeroing it earlier would make a cast refuse. When no unit took the command, the
  // mode and the record stay as they were.
  if (given) {
    game.Overlay.CommandMode = kCmdNone;
    gMousePrevButtons = 0;
  }
  return given;
}

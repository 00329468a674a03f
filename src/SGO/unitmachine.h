// The unit machine's micro-operation table, the per-update unit pass of the world and the unit
// micro-operation message of network games. The order and command tables are in units.h.
#pragma once

#include <cstdint>
#include <vector>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// A micro-operation handler: (unit, its microOp record, phase 0 run one update or 1 cancel).
using UnitMicroOpHandler = void (*)(cUnit& unit, UnitMicroOp& record, int32_t phase);
constexpr int32_t kUnitMicroOpCodes = 16;
extern UnitMicroOpHandler gUnitMicroOpTable[4][kUnitMicroOpCodes];

// The largest unit message: the slot and four requests with all three arguments.
constexpr int32_t kUnitMessageMaxBytes = 58;

// Writes the unit's waiting requests as its micro-operation message; the bytes written, 0 when
// its first request slot is free.
int32_t WriteUnitMicroOpMessage(const cUnit& unit, uint8_t* out);
// Reads one unit message of at most size bytes sent by a computer into the unit's request
// slots: the bytes read, or -1 when the message is cut short or names no unit slot 1..999.
// A message for a unit that the sender does not simulate is read and skipped.
int32_t ApplyRemoteMicroOps(const uint8_t* message, int32_t size, uint32_t sender);
// The unit messages of one computer's tick message up to the 0 slot that ends them: the bytes
// read with the end mark, or -1 for a malformed list.
int32_t ApplyRemoteMicroOpList(const uint8_t* messages, int32_t size, uint32_t sender);

// Shortens the unit's found path to end at the first cell, walked from (x, y) with the start
// included, whose occupant is the unit id: on the live layer (layer 1), or on what the cell shows
// the console player (layer 0: the remembered occupant where it is not seen now). With backOff
// and at least one step, one step more is dropped and the goal is the cell before. Nothing
// changes when the walk never meets the unit.
void CutFoundPathAtUnit(cUnit& unit, int32_t x, int32_t y, int32_t id, int32_t layer, bool backOff);
// The four fields of a route held by a unit: its state, its buffer of step directions ended by
// 255, the cursor (index of the next direction) and its length. The walked route and the found
// path have this shape.
struct RouteFields {
  uint32_t& state;
  std::vector<uint8_t>& buffer;
  uint32_t& cursor;
  int32_t& length;
};
RouteFields WalkedRoute(cUnit& unit);
RouteFields FoundPath(cUnit& unit);
// Moves a route into another: the target's buffer is freed and it takes the source's state,
// buffer, cursor and length; the source is left empty (state, cursor and length 0, no buffer).
void MoveRoute(const RouteFields& to, const RouteFields& from);
// Appends up to n bytes of a buffer, from a position on, at the write cursor (the end of out),
// as far as the buffer holds bytes from there (it holds length of them); nothing when the
// position is not below the length. The bytes appended.
int32_t AppendRouteBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& from, int32_t length,
                         int32_t position, int32_t n);
// Rebuilds a route from three pieces, the middle one from another route: each piece copied as far
// as its route holds bytes, then the end mark 255. The new length (0: the route emptied, with
// "GoSmerBase!=NULL\n" on the debugger output when it held bytes).
int32_t SpliceRoutes(std::vector<uint8_t>& route, int32_t routeLength, const std::vector<uint8_t>& other,
                     int32_t otherLength, int32_t aStart, int32_t aLen, int32_t bStart, int32_t bLen,
                     int32_t cStart, int32_t cLen);

// The dying micro-operation (code 12): argument A the killer's slot, B bit 0 fall and lie
// first; scratch word 0 the state, 2 the bleeding count, 3 the corpse effect.
void MicroDying(cUnit& unit, UnitMicroOp& record, int32_t phase);
// Command 11, the fall that a hit to the death threshold forces: micro-operation 12 with the
// command's arguments, waited for; a record queued behind it stops the micro-operation first.
// Command 29, board or leave a carrier: micro-operation 15, posted even when the command is
// discarded.
bool CommandFall(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandBoard(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// The slot-release step: every slot whose unit is gone (flags word 0) may be taken again. It
// runs after the network step, so that every computer frees the same slots on the same update.
void ReleaseDeadUnitSlots();

// The world update's unit passes. The soldiers: every live unit of the soldier list in list
// order, an air soldier lifted toward its flight altitude first, each with its path search's
// slice (the update's, through the pointer) and budget; true when one of them wants more time.
bool WorldSoldierPass(float* slice);
// The buildings: in a local game only those with queued work or of an always-updated type.
void WorldBuildingPass();
// The refill of a world update in which nobody wanted more time: 0.3 for the local player's
// soldiers, 0.03 for the others'.
void RefillSoldierPathBudgets();
// The units' order-changed marks, cleared at the end of the update.
void ClearOrderChangedMarks();
// The world update (worldupdate.cpp).
void WorldTick();

// Duels: a staged exchange of one blow between two neighbouring walkers. Both face each other,
// meet at the attacker's counter so that they start together, the defender parries or waits,
// and the attacker strikes with a damage fixed in advance. The commands run on the simulating
// computer; the parry's animation is a micro-operation, which every computer plays.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Command 7, wait max(A, 1) game steps (A signed).
bool CommandWait(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// The micro-operation code of the parry.
inline constexpr int32_t kMicroParry = 10;

// Command 9, parry: asks for micro-operation 10 with A bit 0 (hold) and waits for its end; when
// interrupted while the parry holds, it asks the parry to play on to its end.
bool CommandParry(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// Micro-operation 10, parry: the defence animation on every computer; with A bit 0 it holds at
// the type's Faze_obran; A bit 1 (after an interruption) plays a held parry on from where it
// stands. Its decisions are the check points 8575 to 8600.
void MicroParry(cUnit& unit, UnitMicroOp& record, int32_t phase);
// Command 14, start a duel with the unit in slot A when it stands on a neighbour cell.
bool CommandStartDuel(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// Command 15, meet: counts its arrival on the syncCounter of the attacker in slot A and waits
// until both have arrived; a discarded meeting counts as arrived.
bool CommandMeet(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Puts the duel commands into the command table.
void InstallDuelHandlers();

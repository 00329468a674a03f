// Duels: a staged exchange of one blow between two neighbouring walkers. Both face each other,
// meet at the attacker's counter so that they start together, the defender parries or waits,
// and the attacker strikes with a damage fixed in advance. The commands run on the simulating
// computer.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Command 7, wait max(A, 1) game steps (A signed).
bool CommandWait(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// Command 9, parry: the defence animation played by the command itself; with A bit 0 it holds
// at the type's Faze_obran until interrupted.
bool CommandParry(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// Command 14, start a duel with the unit in slot A when it stands on a neighbour cell.
bool CommandStartDuel(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// Command 15, meet: counts its arrival on the syncCounter of the attacker in slot A and waits
// until both have arrived; a discarded meeting counts as arrived.
bool CommandMeet(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Puts the duel commands into the command table.
void InstallDuelHandlers();

// The steps that the order handlers share: finish the record, reset or give up the commands,
// queue a command or a walk, and the small questions the handlers ask of units and cells.
#pragma once

#include <cstdint>

class cPersonType;
class cUnit;
struct UnitControlInfo;

namespace OrderSteps {

// Ends the running record (the queue's active flag cleared); the handler's answer.
bool Finish(UnitControlInfo& queue, bool result);
// The path-search object released, the command queue emptied and interrupted.
void ResetCommands(cUnit& unit);
// Reset the commands and finish with false.
bool GiveUp(cUnit& unit, UnitControlInfo& queue);
bool CommandsBusy(const cUnit& unit);
void QueueCommand(cUnit& unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c);
// Face the cell, plan to it, follow the route and walk into it (commands 12, 1, 2, 3).
void WalkTo(cUnit& unit, uint32_t cell, uint32_t options, uint32_t purpose, uint32_t walkInto);
// The unit's owner is a computer player.
bool ComputerOwned(const cUnit& unit);
const cPersonType* PersonRow(const cUnit& unit);
// The unit of a slot named by an order's argument; none for slot 0 or past the table.
cUnit* SlotUnit(uint32_t slot);
bool LivingSoldier(const cUnit* unit, int32_t minimumHitPoints);
// The re-plan rule on the target's cell and the cell stored at the last plan, with dA the
// squared distance from the unit to the target and dB from the target to the stored cell.
bool WantsNewPlan(uint32_t stored, int32_t tx, int32_t ty, int32_t dA, int32_t dB);

} // namespace OrderSteps

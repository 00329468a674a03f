// Work: the work micro-operation (11: a piece of the work animation, felling, harvesting, taking
// from a mine or a stock building, converting a downed enemy), the setting micro-operation (14),
// the work command (10) that posts code 11, and the worker-job order (22) that carries a
// worker's yield to the nearest storehouse and delivers it.
#pragma once

#include <cstdint>

class cUnit;
class cPlayer;
struct UnitControlInfo;
struct UnitMicroOp;

// The session message of a delivery: category 4, subtype 15, the worker owner's index and the
// storehouse owner's delivered raw-material and money totals, little-endian.
constexpr int32_t kDeliveryMessageBytes = 16;
// Session sends that must arrive (guaranteed).
constexpr uint32_t kSessionSendFlags = 8;
void WriteDeliveryMessage(uint8_t (&out)[kDeliveryMessageBytes], int32_t workerOwner,
                          const cPlayer& credited);

// Micro-operations: (unit, its microOp, phase 0 run or 1 cancel). They run on every computer.
void MicroWork(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroSetting(cUnit& unit, UnitMicroOp& record, int32_t phase);

// Command 10: posts code 11 with the command's arguments and waits for it; a unit without a
// special animation, or with a special weapon, does not work.
bool CommandWork(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Order 22, the worker job of one trip, by the sub-code in the low half of argA: 1 harvest the
// object in cell argB, 2 work in the mine in slot argB, 3 work at the building in slot argB low
// half for argB high half steps, 4 gather the resource lying in cell argB.
bool OrderWorkerJob(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Fills the tables: micro-operations 11 and 14, commands 10, 16 (set parameter) and 28 (empty),
// order 22. The walk's start-up calls it.
void InstallWorkHandlers();

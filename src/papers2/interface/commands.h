// The player command table: what a click on the map orders the selected units. A row per
// command mode holds a check, which says whether the command applies for one acting unit and
// what is under the cursor, and an execute, which gives the orders. The game view's click runs
// the row of the command mode (set by an order button), or for a right click the default action
// found among the move, attack and work rows.
#pragma once

#include <cstdint>

class cGame;
class cUnit;

// The answers of a check.
enum CommandCheck : int32_t {
  kCommandApplies = 0,    // may be chosen as the default action
  kCommandNotApplies = 1, // not for this unit and target
  kCommandExplicit = 2,   // only when chosen with its command mode
};

// What a check and an execute are given: the unit under the cursor (none for a map cell), whether
// the acting unit is the selection's first, the acting unit, the selection's centroid (x 0.0
// sends every unit to the cursor cell itself) and whether an own unit that may attack is
// selected while no command mode is set.
struct CommandArgs {
  cUnit* target = nullptr;
  bool first = false;
  cUnit* actor = nullptr;
  float centroid[2] = {};
  bool ownUnitFlag = false;
};

struct PlayerCommandRow {
  uint8_t perUnit = 0; // 1: run for each selected unit; 0: once with no acting unit
  bool (*execute)(const CommandArgs& args) = nullptr;
  int32_t (*check)(const CommandArgs& args) = nullptr;
};

// Rows 0 to 10 by command mode; modes without a row (none, building placement, the drag) have
// null functions.
inline constexpr int32_t kCommandRows = 11;
extern const PlayerCommandRow PlayerCommandTable[kCommandRows];

// Whether the game's queue key is held: orders then go behind the units' earlier ones.
bool QueueKeyHeld();
// Whether the game's chain key is held: orders then go with their last argument false.
bool ChainKeyHeld();

// Whether the unit is alive and the local player's: a soldier of it that no effect is throwing, or
// a building of one of its towns.
bool IsLocalPlayersLiveUnit(const cUnit& unit);

// The default action for the unit under the cursor: the move, attack and work rows tried in this
// order for every selected live unit of the local player, the last row whose check answers
// kCommandApplies winning; 0 when none does.
int32_t FindDefaultAction(const cGame& game, const CommandArgs& context);

// Runs the row of the mode for every selected live unit of the local player whose check does not
// refuse; a soldier leaves patrol and work and takes the ordered behaviour first (except for a
// cast). True when an execute gave an order: the command mode then ends and the click is taken.
bool DispatchCommand(cGame& game, int32_t mode, const CommandArgs& context);

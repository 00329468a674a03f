// The computer player's target choice: a scanning unit sorts the units around it into friends
// and enemies, measures how far each one is, and scores the enemies to pick one target. Also the
// small predicates that the computer player, the unit orders and the player commands share.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

class UnitIdSet;
class cPlayer;
class cUnit;
struct TargetDistanceRecord;

// A soldier is armed when its current attack or any of its four attack values against a class
// of target is non-zero; a building when its type carries the armed flag (bit 0x800 of its tag)
// and it is finished or the construction is to be ignored; nothing else is armed.
bool IsArmed(const cUnit& unit, bool ignoreConstruction);
// Whether a building type carries the armed flag; false for an id outside the table.
bool IsArmedBuildingType(int32_t buildingType);
// Whether a is in hidden contact with b: one of b's hidden-contact records (the unseen melee
// attacker first, then the unseen blocker) names a, was stamped in the last 30 world updates,
// and a stands within a squared grid distance of 4 of b (a building by its position).
bool IsEngagedWith(const cUnit& a, const cUnit& b);
// A soldier of person type 1, 2, 6 or 12.
bool IsWorkerKind(const cUnit& unit);
// Whether the current record of the unit's order level (the running one, else the oldest
// waiting one) is an attack order, code 17 or 23.
bool IsOrderAttack(const cUnit& unit);
// The spell of that record when it is a cast (code 24, the spell in the high half of its second
// argument), else 0.
uint16_t GetOrderSpell(const cUnit& unit);
// Switches the unit to the behaviour mode that its mode hands on to once a target is set (none
// for -1).
void RevertBehaviourMode(cUnit& unit);
// The person type's combat class (its move class, 1 to 7) of a soldier, 3 for a building, 0 for
// anything else.
int32_t CombatClassOf(const cUnit& unit);

// What one pass of a unit's micro-operations sets before it collects candidates.
struct MicroPassContext {
  int32_t playerIndex = 0;  // of the scanner's owner (a soldier's player, a building's town's)
  int32_t seekAll = 0;      // of the scanner's behaviour mode: enemies are listed without sight tests
  bool ranged = false;      // a building, or a soldier with a maximum range and bit 1 of Strili
  int32_t sight = 0;        // a soldier's current sight, a building type's; 60 while alerted
  int32_t range = 0;        // a soldier's current maximum range, a building type's
  MapCoord position;        // the soldier's cell or the building's position
  bool alerted = false;     // the owner's buildings or workers were hit a moment ago
  bool siegeRestoreReady = false; // the scanner has a usable siege restore (kind 22)
  // The player in the slot of the player index, and its row of the game's relation table (none
  // for a player whose index lies outside the table): the candidate test reads a candidate's
  // relation from them.
  const cPlayer* player = nullptr;
  const int32_t* relations = nullptr;
  // The units next to a melee scanner that the pass marked with it as their adjacent scanner;
  // the target choice unmarks them.
  cUnit* markedNeighbours[8] = {};
  int32_t markedCount = 0;
};
extern MicroPassContext gMicroPassContext;

// A pass's list of friends or of enemies. A full list takes no more units.
struct MicroUnitList {
  static constexpr int32_t kCapacity = 1002;
  cUnit* units[kCapacity] = {};
  int32_t count = 0;
  // Of the enemy list: how many leading units a walk has unmarked since they were listed. A mark
  // is only set as its unit is appended, so these stay unmarked, and a pass's unmarking need only
  // walk the units after them (the scoring unmarks every listed enemy as it reads it).
  int32_t unmarked = 0;
  bool Append(cUnit* unit) {
    if (count >= kCapacity)
      return false;
    units[count++] = unit;
    return true;
  }
  void Clear() { count = unmarked = 0; }
};
extern MicroUnitList MicroFriendList;
extern MicroUnitList MicroEnemyList;

// Starts a pass of the scanner: the context from the scanner (its owner's player index, its
// mode's seek-all, ranged, sight, range and position, and whether it is alerted), no marked
// neighbours and both lists empty. The pass itself widens the sight of an alerted scanner.
void BeginMicroPass(const cUnit& scanner, bool alerted);

// The score weights of the target choice: units of a human player use the first table, units of
// a computer player the second. A pair (a, m) of entries turns a score s into s * W[m] + W[a].
extern const float AiTargetWeights[2][40];
// By the scanner's attack classes (bit 0 ground, 1 air, 2 water) and the candidate's target class.
extern const float AttackAffinityTable[8][8];

// The scanner's distance (from its cell or position) and its commanded destination's distance
// to the candidate's nearest reference cell: a soldier's cell; a building's position, its three
// corners and its own cell. The record notes the scanner's slot.
void FillTargetDistanceRecord(const cUnit& scanner, const cUnit& candidate, TargetDistanceRecord& record);
// Sorts the candidate into the friends or the enemies of the pass, or neither, by its relation
// to the context's player, its visibility and distance; skip names hostile units to leave out.
void ChooseUnitTarget(cUnit& scanner, cUnit& candidate, const UnitIdSet* skip);

// The outcome of the target choice of a pass.
struct UnitTargetChoice {
  cUnit* best = nullptr;
  float bestScore = 0;
  cUnit* bestSoldier = nullptr;
  float bestSoldierScore = 0;
  cUnit* bestArmedBuilding = nullptr;
  float bestArmedBuildingScore = 0;
  cUnit* nearestFlyer = nullptr;
  float nearestFlyerDistance = 2000000.0f;
  // The score of the target that the scanner's attack order gave up on, before its weight.
  float givenUpScore = 0;
};
// A soldier of the console player that is invisible without an override: it picks no target.
bool IsHiddenConsoleSoldier(const cUnit& unit);
// Scores every listed enemy for the scanner and picks the best target, then unmarks the
// neighbours and the listed enemies; a target beyond the mode's engage range is dropped unless
// the scanner can shoot it now.
UnitTargetChoice ChooseBestTarget(cUnit& scanner);

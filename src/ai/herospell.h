// The computer player's spell choice for a soldier: which spell to cast on a target or near it,
// which to cast on itself when it was just hurt, and the small tests and searches they use.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>
#include <vector>

class cPlayer;
class cUnit;

// The spell the caster should cast on the target (a soldier or a building; none for the
// caster's own surroundings) at the target's distance, 0 for none. castable tells whether it
// came from the list of spells the caster can cast now; cell is where a ground spell goes (the
// caster's or the target's cell, or a searched one). A building caster gets 0 and leaves both.
int32_t ChooseHeroSpell(cUnit& caster, cUnit* target, float distance, bool& castable, MapCoord& cell);
// The spell the unit should cast on itself: 29 when it was hit in the last 200 world updates and
// is badly hurt, or when it is low on mana with enemies near (30 for person type 25); 0 for none.
int32_t IsUnitHurtRecently(cUnit& unit, uint32_t listedEnemies);

// The soldier's state of the spell lets it cast (2, or any state but 0 for a computer player's
// soldier), and it has the mana; false for a building or a spell outside the table.
bool HeroCanCastNow(const cUnit& unit, int32_t spell);
// The same without the mana.
bool HeroKnowsSpell(const cUnit& unit, int32_t spell);
// Whether the spell acts on the soldier now; false for a building.
bool IsUnderSpell(const cUnit& unit, int32_t spell);
// The owner pays the spell's money and raw material, and the soldier has its mana.
bool SpellRequirementsMet(const cUnit& unit, int32_t spell);
// Whether an area spell of the radius around the target hits enough enemies: fewer friends than
// a third of the enemies (a building of the enemy counts one), and no building of the caster's
// side but the four building-spell types inside the square.
bool IsAreaSpellSafe(const cUnit& caster, const cUnit& target, float radius, bool ignoreFriends);
// A cell near (x, y) where a soldier of the person type can stand: one of the eight cells two
// steps away (each taken with a chance of 1 in 5), else the nearest in the square of radius r.
// false leaves out alone.
bool FindSummonCell(MapCoord cell, int32_t radius, int32_t personType, MapCoord& out);
// A cell near the centre where the caster can cast the ground spell: the eight cells two steps
// away, then n tries spreading from the centre. Cells off the map are not tried. false leaves
// out alone, also for a spell that takes no ground target.
bool FindSpellCell(cUnit& caster, MapCoord centre, int32_t spell, int32_t tries, MapCoord& out);
// The nearest cell within the square of radius r holding a tree (ties broken by a draw).
bool FindNearestCellOfObjectKind1(MapCoord cell, int32_t radius, MapCoord& out);
// The cell of a shot of the computer player's shot list near the cell.
bool FindNearestShot(MapCoord cell, int32_t radius, MapCoord& out);

// The nearest of the player's buildings of each building type to a centre.
struct NearestBuilding {
  uint32_t slot = 0;
  float distanceSq = 1048576.0f;
};
// By building type id; filled by FindNearestOwnBuildingsByType.
extern std::vector<NearestBuilding> NearestBuildingByType;
void FindNearestOwnBuildingsByType(MapCoord centre, const cPlayer* player);

// The computer player's counts of the player's soldiers (or soldiers with mana) over the block
// and its eight neighbours; blocks outside the grid count 0.
uint32_t SumUnitCountGrid3x3(int32_t player, int32_t blockX, int32_t blockY);
uint32_t SumManaCountGrid3x3(int32_t player, int32_t blockX, int32_t blockY);
// The soldiers (or soldiers with mana) of the players hostile to the player around the cell.
uint32_t CountEnemySoldiersNear(int32_t x, int32_t y, int32_t player);
uint32_t CountEnemyCastersNear(int32_t x, int32_t y, int32_t player);
// Spell 3 at the nearest shot when the soldier can cast and pay it; flag set, 0 for a building.
int32_t ChooseCounterShotSpell(cUnit& unit, bool& flag, MapCoord& cell);

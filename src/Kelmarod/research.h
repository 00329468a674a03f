// Research and upgrades: a building researches an upgrade row on a game timer; the finished
// research travels as an "NU" creation request so that every computer applies the upgrade to
// the player in the same step; applying it opens items, person types, spells and buildings,
// improves the player's soldiers, may turn the building into another type or raise its town.
#pragma once

#include <cstdint>

class cGameTimer;
class cPlayer;
class cSoldier;
class cTown;
class cUnit;
class cUpgradeType;

// Starts the research of the row at the building; the wall rows switch the console player's
// interface to wall placement instead. Checks nothing and charges nothing.
void StartResearch(cUpgradeType* row, cUnit* building);

// Applies the row to the player (none: nothing), with the building that researched it when
// one is given; the town is accepted and not used. Simulation code with check points.
void ApplyUpgrade(cUpgradeType* row, cPlayer* player, cTown* town, cUnit* unit);

// The row's statistic deltas on the soldier's base values, then the soldier recalculated.
void ApplyUpgradeToSoldier(const cUpgradeType* row, cSoldier* soldier);

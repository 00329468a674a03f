// What a walker finds on the cell it has just reached: money pickups, a healing and a mana
// potion, a button that calls the map script, worker bags and an effect trigger.
#pragma once

class cUnit;

// Acts on the thing that lies on the unit's cell; other things, and units without a soldier
// part, are left alone. Runs inside the walk on every computer and draws from the unit's own
// generator.
void ActOnCellThing(cUnit& unit);

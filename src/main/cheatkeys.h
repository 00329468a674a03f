// The test keys of the game view: with cheat mode on and Shift held, keys uncover the map,
// make soldiers at the cursor, hand out money, level up, damage and command units.
#pragma once

// One pass over the keys in their fixed order; each key acts at most once per call. The main
// loop calls it from the game view while Shift is held in cheat mode.
void RunCheatKeys();

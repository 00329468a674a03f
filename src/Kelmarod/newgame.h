// A new game: what a running game owns outside its map, players, towns and units (counters,
// marks, generators and caches that steer the simulation), set back to what a fresh process
// has, so that the course of a game depends only on its map, its seed and its inputs and not
// on the games played before it in the same process.
#pragma once

// Called by the unload that every new game starts with (a map load, a saved-game load, the end
// of a game); a saved-game load then reads the saved values over these.
void ResetGameOwnedState();

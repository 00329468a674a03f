// The clicks of the game view that change the map for every computer or give units their way
// out: placing a building (command mode 3) and a wall (11) become creation requests, unloading
// (12) gives the selected units their orders; and the marker of a selected building's gathering
// point.
#pragma once

class cGame;

// Whether the map clicks wait: a building request of the local player waits for its creation, or
// a wall request does. A building request that was answered (built or refused) is forgotten here,
// and the clicks go on.
bool MapClicksWait(cGame& game);

// While a wall's start is set in wall placement, its line follows the cursor cell.
void FollowWallLine(cGame& game);

// The marker (effect 53) of the gathering point of the selected building of the local player:
// made at its gathering cell or beside its gathering unit, moved as they change, ended without
// such a building. A marker whose slot no longer holds a gathering marker is forgotten only.
void UpdateGatheringMarker(cGame& game);

// The left-button release in command modes 3, 11 and 12. Placing a building takes the click
// whether the site is valid or not; the wall and unload clicks leave it to the click selection.
void PlacementClick(cGame& game);

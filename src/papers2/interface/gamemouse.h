// The mouse over the game view: the cell and the unit under it, the selection kept to what the
// local player sees, and the clicks that select (a cell, a rectangle, a double click) or give
// orders through the command table. The main loop calls UpdateMouse once per frame after the
// desktop's refresh and the papers' input, unless a paper took the mouse or the game stands.
#pragma once

#include <cstdint>
#include <vector>

class cGame;
class cUnit;
struct DrawnUnit;

// One frame of the game view's mouse: the cursor cell, the selection cleaned of soldiers the
// local player cannot see, the hovered unit (a drawn sprite's opaque pixel, the cell's occupant,
// the desktop's hovered icon, or a lone visible soldier next to the cursor cell), then the click.
void UpdateMouse(cGame& game);

// The clicks of one frame for the unit under the cursor (or none): the gates (a defeated local
// player, a modal state), the default action with its cursor, the cancel of a command mode, the
// rectangle selection, the double click, the spell cursor, the orders and the click selection.
void HandleClick(cGame& game, cUnit* hovered);

// The slot of the unit whose sprite, among those a world frame drew (in drawing order), is the
// first to hold the mouse in its rectangle with an opaque pixel under it; 0 for none.
int32_t SpriteUnderMouse(const std::vector<DrawnUnit>& drawn, int32_t mx, int32_t my);

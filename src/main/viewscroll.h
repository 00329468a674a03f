// The three game-clock callbacks that run whether a game runs or not: the view scrolled while
// the mouse rests at a screen edge and while arrow keys are held (every 5 ms each), and the
// screen's light fade (every 100 ms) with the script functions waiting for its end.
#pragma once

#include <cstdint>

struct GameTimer;

// The view moved in the last call of the callback; the game step freezes the water meanwhile.
extern uint8_t gViewMovedByMouse;
extern uint8_t gViewMovedByKeys;

// Follows the tracked unit, then, unless the stop state is set or the command mode is 4, scrolls
// by an eighth of a tile per axis when the mouse is within 5 pixels of the left or top edge
// (0 to 5) or of the right or bottom edge (width - 5 and beyond).
void ScrollViewByMouseEdge(GameTimer* timer);
// The same with the arrow keys: left and up add the step, right and down take it away.
void ScrollViewByKeys(GameTimer* timer);
// Moves gDarkening by its rate for one period; leaving 0.0 or 1.0 ends the fade there and runs
// the function waiting for it (the stop callback first, when the screen went black in stop
// state 4); a fade callback left by another script than the current one is dropped.
void StepLightFade(GameTimer* timer);

// The timers of the start-up: the two 5 ms scrolling timers, kept in gGame.ClockTimers[2] and
// [3] where the pausing papers find them, and the coalescing 100 ms fade timer.
void CreateViewScrollTimers();
GameTimer* CreateLightFadeTimer();

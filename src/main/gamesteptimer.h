// The game step of the main loop: the 40 ms timer of the game clock that runs the game object's
// tick and, on every second step, the world update.
#pragma once

#include <cstdint>

struct GameTimer;

// Calls of GameStep since the program started. (The tick that a network game's lock step has yet
// to run, gNetTickDue, lives beside the world update.)
extern uint32_t gStepCounter;

// The game-step timer's callback. On every call the animation clocks: the map objects' on every
// second call, the water's unless the view is scrolling. In a local game then the game tick, the
// world update on every second call while the game is not paused, the slots of units that died
// given back, and the world's step counter raised; a network game only marks a tick as due.
void GameStep(GameTimer* timer);

// Creates the 40 ms game-step timer on the game clock and keeps it in the game object. It fires
// at most once per pass of the clock, and the time of a slow pass moves it later instead of
// being caught up.
GameTimer* CreateGameStepTimer();

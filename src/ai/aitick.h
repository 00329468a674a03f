// The computer player's one entry point per world update: it refreshes the shared lists and
// grids, advances the building clusters, runs the planners of the players this computer runs
// and the tactical groups, works out the alarm levels and who sees each unit, and last runs the
// per-unit micro-operations of every live soldier and building.
#pragma once

#include <cstdint>

class cPlayer;
class cTown;
class cUnit;

// One tick of the computer player; tick is the game's computer-player tick counter.
void AiTick(uint32_t tick);
// The world update's computer-player step: raises the tick counter and, unless the game runs
// in turns, ticks.
void AiWorldStep();

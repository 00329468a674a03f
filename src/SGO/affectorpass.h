// The periodic affector pass: every 30 game seconds it rebuilds the affector lists when they
// changed, runs the deployer lists of soldiers, buildings, shots and the game, recalculates the
// soldiers that carry affectors and lets blasts hurt buildings. It runs on every computer of a
// network game and records its decisions about units and the global list as check points.
#pragma once

#include <cstdint>
#include <list>

#include "utils/refcounted.h"

// One pass, as the "AffectorsPass" timer runs it.
void RunAffectorsPass();
// Runs every deployer of a list once, only the first property change of each influence, and
// removes the finished ones.
void RunDeployers(std::list<cRefPtr<cRefCounted>>& deployers);

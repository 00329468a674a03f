// What the map loader prepares for the computer player once the units of a new map stand: the
// tactical records of every player (buildings, guard posts, mine and key-building approaches,
// strategic points on the region routes) and the navigation data from the map's file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The loader's step with the loading screen from 50 % to 85 % (progress shows a percent). The
// navigation data is read from the navigation file unless that is missing, damaged or older
// than the terrain file, and then generated and written.
void PrepareComputerPlayerData(const std::string& terrainFile, const std::string& navigationFile,
                               const std::function<void(int32_t)>& progress);

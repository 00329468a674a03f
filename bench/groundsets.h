// The ground of the frame benchmarks: four terrain kinds of four 256 x 256 pictures each (a
// 5-6-5 pattern per kind and picture) with the fade masks of their transitions, installed in
// the world's terrain sets, and the cells of a map laid out in patches of the four kinds.
#pragma once

#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"

#include <cstdint>
#include <vector>

namespace bench {

// A w x h 5-6-5 picture of the base colour with a small checker pattern over it.
std::vector<uint16_t> Pattern(int32_t w, int32_t h, uint16_t base);
// The pictures written into the folder and made the world's large terrain sets 1 to 4, their
// transition masks opaque at their left and clear at their right.
void InstallGroundSets(fixtures::TempDirectory& dir);
// Every cell of the map of kind 1 + ((x / 6 + y / 12) & 3), explored, lit and seen: patches
// 6 cells wide and 12 high, so a third of the blocks straddle two patches and hold a transition.
void LayGroundPatches(fixtures::TestMap& map, int32_t w, int32_t h);

// The view's top-left cell, the view origin and the zoom's figures made again.
void SetView(int32_t column, int32_t row);

} // namespace bench

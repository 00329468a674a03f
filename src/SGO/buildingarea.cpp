// The building-area grid: per cell the lengths of the runs of free cells that end there, one
// along each diamond axis, kept up to date as buildings are placed and removed and rebuilt
// whole after a load; and the flight altitude of a row.
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"

#include <algorithm>

namespace {

constexpr uint16_t kFreeing = 0xFFFF;

inline void StepOnce(int32_t& x, int32_t& y, int dir) {
  const int8_t* step = GridDirTable[RowParity(y)][dir];
  x += step[0];
  y += step[1];
}

void Walk(int32_t& x, int32_t& y, int dir, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    StepOnce(x, y, dir);
}

} // namespace

uint16_t* cMapa::BuildArea(int32_t x, int32_t y) {
  return BuildAreaGrid.get() + static_cast<size_t>(GridIndex(x, y)) * 2;
}

void cMapa::RecomputeBuildRuns(int32_t x, int32_t y, int dir) {
  while (IsInsideMap(x, y) && BuildArea(x, y)[0] != 0) {
    RecomputeBuildCell(x, y);
    StepOnce(x, y, dir);
  }
}

void cMapa::RecomputeBuildRunsToEdge(int32_t x, int32_t y, int dir) {
  while (IsInsideMap(x, y)) {
    RecomputeBuildCell(x, y);
    StepOnce(x, y, dir);
  }
}

void cMapa::RecomputeBuildCell(int32_t x, int32_t y) {
  uint16_t* entry = BuildArea(x, y);
  entry[0] = entry[1] = 0;
  const int parity = RowParity(y);
  const int8_t* ne = GridDirTable[parity][kDirNE];
  if (IsInsideMap(x + ne[0], y + ne[1]))
    entry[1] = static_cast<uint16_t>(BuildArea(x + ne[0], y + ne[1])[1] + 1);
  const int8_t* nw = GridDirTable[parity][kDirNW];
  if (IsInsideMap(x + nw[0], y + nw[1]))
    entry[0] = static_cast<uint16_t>(BuildArea(x + nw[0], y + nw[1])[0] + 1);
}

void cMapa::WalkBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value, bool fromRowStart) {
  if (!BuildAreaGrid)
    return;
  // The far corner: w - 1 steps toward NW, then h - 1 toward NE. Rows run from there toward SW,
  // the cells of a row toward SE.
  int32_t rowX = x, rowY = y;
  Walk(rowX, rowY, kDirNW, w - 1);
  Walk(rowX, rowY, kDirNE, h - 1);
  int32_t lastRowX = rowX, lastRowY = rowY;
  for (int32_t row = 0; row < h; ++row) {
    int32_t cx = rowX, cy = rowY;
    for (int32_t i = 0; i < w; ++i) {
      if (IsInsideMap(cx, cy)) {
        uint16_t* entry = BuildArea(cx, cy);
        entry[0] = entry[1] = value;
      }
      StepOnce(cx, cy, kDirSE);
    }
    if (fromRowStart)
      RecomputeBuildRuns(rowX, rowY, kDirSE);
    else
      RecomputeBuildRuns(cx, cy, kDirSE);
    lastRowX = rowX;
    lastRowY = rowY;
    StepOnce(rowX, rowY, kDirSW);
  }
  // The runs toward SW below the last row.
  int32_t cx = lastRowX, cy = lastRowY;
  StepOnce(cx, cy, kDirSW);
  for (int32_t i = 0; i < w; ++i) {
    RecomputeBuildRuns(cx, cy, kDirSW);
    StepOnce(cx, cy, kDirSE);
  }
}

void cMapa::ClaimBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h) {
  WalkBuildingArea(x, y, w, h, 0, false);
}

void cMapa::FreeBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h) {
  WalkBuildingArea(x, y, w, h, kFreeing, true);
}

float cMapa::FlightAltitudeAt(int32_t, int32_t y) {
  if (y < 24)
    return 104.0f;
  if (y >= 54)
    return 340.0f;
  return static_cast<float>(static_cast<float>((y - 24) * 236) / 30.0 + 104.0);
}

void cMapa::RebuildBuildingAreaGrid() {
  if (!BuildAreaGrid)
    BuildAreaGrid = std::make_unique<uint16_t[]>(static_cast<size_t>(kMaxWidth) * kMaxHeight * 2);
  std::fill_n(BuildAreaGrid.get(), static_cast<size_t>(kMaxWidth) * kMaxHeight * 2, kFreeing);
  if (W <= 0 || H <= 0)
    return;
  auto block = [&](int32_t x, int32_t y) {
    uint16_t* entry = BuildArea(x, y);
    entry[0] = entry[1] = 0;
  };
  for (int32_t y = 0; y < H; ++y) {
    block(0, y);
    block(W - 1, y);
    for (int dir : {kDirSE, kDirSW}) {
      RecomputeBuildRunsToEdge(0, y, dir);
      RecomputeBuildRunsToEdge(W - 1, y, dir);
    }
  }
  for (int32_t x = 0; x < W; ++x) {
    block(x, 0);
    block(x, H - 1);
    for (int dir : {kDirSE, kDirSW}) {
      RecomputeBuildRunsToEdge(x, 0, dir);
      RecomputeBuildRunsToEdge(x, H - 1, dir);
    }
  }
  for (int32_t y = 0; y < H; ++y) {
    block(0, y);
    block(W - 1, y);
  }
  for (int32_t x = 0; x < W; ++x) {
    block(x, 0);
    block(x, H - 1);
  }

  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (gMapServices.keepAlive != nullptr)
      gMapServices.keepAlive();
    const sObjectDefinition* definition = unit->CurrentAnimation();
    if (definition == nullptr)
      continue;
    MapCoord at;
    StepDirection(at, unit->cellX, unit->cellY, kDirS, 5);
    ClaimBuildingArea(at.x, at.y, definition->Size_LT + 10, definition->Size_RT + 10);
  }

  if (gMapServices.testBuildCell == nullptr)
    return;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      int32_t occupant = 0;
      if (gMapServices.testBuildCell(x, y, 0, 0, occupant, 21) == 3)
        ClaimBuildingArea(x, y, 10, 10);
    }
}

// The building-area grid: per cell the lengths of the runs of free cells that end there, one
// along each diamond axis, kept up to date as buildings are placed and removed and rebuilt
// whole after a load; and the flight altitude of a row.
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "directx/display.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kFreeing = 0xFFFF;

inline void BuildingAreaStepOnce(int32_t& x, int32_t& y, int dir) {
  const int8_t* step = GridDirTable[RowParity(y)][dir];
  x += step[0];
  y += step[1];
}

void Walk(int32_t& x, int32_t& y, int dir, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    BuildingAreaStepOnce(x, y, dir);
}

} // namespace

uint16_t* cMapa::BuildArea(int32_t x, int32_t y) {
  return BuildAreaGrid.get() + static_cast<size_t>(GridIndex(x, y)) * 2;
}

void cMapa::RecomputeBuildRuns(int32_t x, int32_t y, int dir) {
  while (IsInsideMap(x, y) && BuildArea(x, y)[0] != 0) {
    RecomputeBuildCell(x, y);
    BuildingAreaStepOnce(x, y, dir);
  }
}

void cMapa::RecomputeBuildRunsToEdge(int32_t x, int32_t y, int dir) {
  while (IsInsideMap(x, y)) {
    RecomputeBuildCell(x, y);
    BuildingAreaStepOnce(x, y, dir);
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
  buildAreaColsUsed = std::max(buildAreaColsUsed, std::clamp(W, 0, static_cast<int32_t>(kMaxWidth)));
  buildAreaRowsUsed = std::max(buildAreaRowsUsed, std::clamp(H, 0, static_cast<int32_t>(kMaxHeight)));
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
      BuildingAreaStepOnce(cx, cy, kDirSE);
    }
    if (fromRowStart)
      RecomputeBuildRuns(rowX, rowY, kDirSE);
    else
      RecomputeBuildRuns(cx, cy, kDirSE);
    lastRowX = rowX;
    lastRowY = rowY;
    BuildingAreaStepOnce(rowX, rowY, kDirSW);
  }
  // The runs toward SW below the last row.
  int32_t cx = lastRowX, cy = lastRowY;
  BuildingAreaStepOnce(cx, cy, kDirSW);
  for (int32_t i = 0; i < w; ++i) {
    RecomputeBuildRuns(cx, cy, kDirSW);
    BuildingAreaStepOnce(cx, cy, kDirSE);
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

// The rebuild computes the grid that claiming every area one by one would leave, in two
// passes: the claimed cells are collected first (the 10 x 10 areas of the refused cells by
// sliding windows along the two diamond axes), then every run is counted once, row by row.
// The border cells count as occupied for their neighbours from the start, so the cells beside
// the border hold the runs that claims and frees later keep up to date.
void cMapa::ClearBuildingAreaGrid() {
  if (!BuildAreaGrid) {
    BuildAreaGrid = std::make_unique<uint16_t[]>(static_cast<size_t>(kMaxWidth) * kMaxHeight * 2);
    buildAreaColsUsed = kMaxWidth;
    buildAreaRowsUsed = kMaxHeight;
  }
  // The freeing mark over every cell written since the last fill; the rest holds it already.
  static_assert(kFreeing == 0xFFFF, "every byte of a freeing run is 0xFF");
  for (int32_t y = 0; y < buildAreaRowsUsed; ++y)
    std::memset(BuildArea(0, y), 0xFF, sizeof(uint16_t) * 2 * static_cast<size_t>(buildAreaColsUsed));
  buildAreaColsUsed = std::clamp(W, 0, static_cast<int32_t>(kMaxWidth));
  buildAreaRowsUsed = std::clamp(H, 0, static_cast<int32_t>(kMaxHeight));
}

void cMapa::LoadBuildingAreaGrid(std::span<const uint16_t> runs) {
  const size_t w = static_cast<size_t>(std::clamp(W, 0, static_cast<int32_t>(kMaxWidth)));
  const size_t h = static_cast<size_t>(std::clamp(H, 0, static_cast<int32_t>(kMaxHeight)));
  if (runs.empty() || runs.size() != 2 * w * h) {
    RebuildBuildingAreaGrid();
    return;
  }
  // The runs cover every cell the rebuild writes: its count is not needed.
  ClearBuildingAreaGrid();
  for (size_t y = 0; y < h; ++y)
    std::copy_n(runs.data() + 2 * y * w, 2 * w, BuildArea(0, static_cast<int32_t>(y)));
}

void cMapa::RebuildBuildingAreaGrid() {
  ClearBuildingAreaGrid();
  if (W <= 0 || H <= 0)
    return;
  const size_t cells = static_cast<size_t>(W) * static_cast<size_t>(H);
  std::vector<uint8_t> occupied(cells, 0);
  auto mark = [&](int32_t x, int32_t y) {
    if (IsInsideMap(x, y))
      occupied[static_cast<size_t>(y) * W + x] = 1;
  };

  // Buildings: their area from five steps south of the building's cell.
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    gDisplay.UpdateCursor();
    const sObjectDefinition* definition = unit->CurrentAnimation();
    if (definition == nullptr)
      continue;
    MapCoord at;
    StepDirection(at, unit->cellX, unit->cellY, kDirS, 5);
    const int32_t w = definition->Size_LT + 10, h = definition->Size_RT + 10;
    int32_t rowX = at.x, rowY = at.y;
    Walk(rowX, rowY, kDirNW, w - 1);
    Walk(rowX, rowY, kDirNE, h - 1);
    for (int32_t row = 0; row < h; ++row) {
      int32_t cx = rowX, cy = rowY;
      for (int32_t i = 0; i < w; ++i) {
        mark(cx, cy);
        BuildingAreaStepOnce(cx, cy, kDirSE);
      }
      BuildingAreaStepOnce(rowX, rowY, kDirSW);
    }
  }

  // The refused cells claim 10 x 10 areas: cell c is claimed when a refused cell b lies at
  // c + a SE + k SW for some a, k in 0..9. In diamond coordinates (p grows toward SE, q toward
  // NE) that is b in p_c .. p_c + 9 and q_c - 9 .. q_c.
  {
    constexpr int32_t kArea = 10;
    // p = (2x + (y & 1) + y) / 2 and q = (2x + (y & 1) - y) / 2, shifted to start at 0.
    const int32_t qShift = (H + 1) / 2;
    const int32_t pSize = W + (H + 1) / 2 + 1 + kArea, qSize = W + qShift + 1 + kArea;
    std::vector<uint8_t> refused(static_cast<size_t>(pSize) * qSize, 0);
    auto at = [&](std::vector<uint8_t>& grid, int32_t p, int32_t q) -> uint8_t& {
      return grid[static_cast<size_t>(p) * qSize + q];
    };
    bool any = false;
    // Column by column, as the cells lie in memory.
    for (int32_t x = 0; x < W; ++x)
      for (int32_t y = 0; y < H; ++y) {
        if (TestBuildCell(*this, x, y, 0, nullptr, nullptr,
                          kSiteIgnoreSoldiers | kSiteSkipUncovered | kSiteComputerMayCover) != 3)
          continue;
        const int32_t x2 = 2 * x + (y & 1);
        at(refused, (x2 + y) / 2, (x2 - y) / 2 + qShift) = 1;
        any = true;
      }
    if (any) {
      // Along p: a refused cell within the next kArea - 1 positions; then along q: such a
      // position within the previous ones.
      std::vector<uint8_t> alongP(refused.size(), 0);
      for (int32_t q = 0; q < qSize; ++q) {
        int32_t since = kArea;
        for (int32_t p = pSize - 1; p >= 0; --p) {
          since = at(refused, p, q) ? 0 : since + 1;
          at(alongP, p, q) = since < kArea;
        }
      }
      std::vector<uint8_t>& claimed = refused;
      for (int32_t p = 0; p < pSize; ++p) {
        int32_t since = kArea;
        for (int32_t q = 0; q < qSize; ++q) {
          since = at(alongP, p, q) ? 0 : since + 1;
          at(claimed, p, q) = since < kArea;
        }
      }
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const int32_t x2 = 2 * x + (y & 1);
          if (at(claimed, (x2 + y) / 2, (x2 - y) / 2 + qShift))
            occupied[static_cast<size_t>(y) * W + x] = 1;
        }
    }
  }

  for (int32_t y = 0; y < H; ++y) {
    const int parity = RowParity(y);
    const int8_t* ne = GridDirTable[parity][kDirNE];
    const int8_t* nw = GridDirTable[parity][kDirNW];
    for (int32_t x = 0; x < W; ++x) {
      uint16_t* entry = BuildArea(x, y);
      if (x == 0 || y == 0 || x == W - 1 || y == H - 1 || occupied[static_cast<size_t>(y) * W + x]) {
        entry[0] = entry[1] = 0;
        continue;
      }
      entry[0] = static_cast<uint16_t>(BuildArea(x + nw[0], y + nw[1])[0] + 1);
      entry[1] = static_cast<uint16_t>(BuildArea(x + ne[0], y + ne[1])[1] + 1);
    }
  }
}

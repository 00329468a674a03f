// The building-site search of the computer player: the ring walk of BuildingPositionGenerator
// over the staggered grid, spread over game ticks by a budget of cell tests per call.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "ai/economy.h"

namespace {

// The search asks the computer player's site test for every cell it walks.
bool AiSiteTest(const MapCoord* cell, const BuildingRequestContext* context) {
  return AiBuildSiteTest(*cell, *context);
}

// The directions of the four sides of a ring by start side and turning flag (true first), and
// the direction in which the ring start moves after each ring.
constexpr uint8_t kSideDirections[4][2][4] = {
    {{6, 0, 2, 4}, {0, 6, 4, 2}},
    {{4, 6, 0, 2}, {6, 4, 2, 0}},
    {{0, 2, 4, 6}, {2, 0, 6, 4}},
    {{2, 4, 6, 0}, {4, 2, 0, 6}},
};
constexpr uint8_t kRingAdvance[4] = {3, 1, 5, 7};

// Rings beyond this size end a Continue; beyond 1000 the walk stops altogether.
constexpr int32_t kGiveUpRingSize = 250;
constexpr int32_t kOffMapRingSize = 1001;

void StepOnce(MapCoord& cell, uint8_t direction) {
  const int8_t* step = GridDirTable[RowParity(cell.y)][direction];
  cell.x += step[0];
  cell.y += step[1];
}

// The cells that are tested: inside the map's margins.
bool IsInnerCell(const cMapa& map, const MapCoord& cell) {
  return cell.x >= 2 && cell.y >= 8 && cell.x < map.W - 4 && cell.y < map.H - 4;
}

bool Passes(BuildingSiteTest test, const MapCoord& cell, const BuildingRequestContext& context) {
  return test != nullptr && test(&cell, &context);
}

} // namespace

void BuildingPositionGenerator::SetRequest(int32_t buildingType, int32_t x, int32_t y, cPlayer* requestPlayer,
                                           cTown* requestTown, float limit) {
  if (buildingType == type && state == 1 && requestPlayer == player && requestTown == town) {
    int32_t a = 0, b = 0;
    GridDelta(x, y, centre.x, centre.y, a, b);
    if (static_cast<float>(a * a + b * b) <= 25.0f)
      return;
  }
  foundSite = MapCoord{};
  player = requestPlayer;
  town = requestTown;
  type = buildingType;
  distanceLimit = limit;
  centre = ringStart = current = MapCoord{x, y};
  ringSize = 1;
  side = -1;
  steps = 0;
  ringTouchedMap = true;
  state = 1;

  // Rings start at the corner that faces the nearest map edges.
  const cMapa& map = gWorld.mapa;
  const int32_t top = std::abs(y), bottom = std::abs(map.H - y);
  const int32_t left = std::abs(x), right = std::abs(map.W - x);
  startSide = 0;
  turning = left > right;
  int32_t nearest = bottom;
  if (top < bottom) {
    startSide = 3;
    turning = right > left;
    nearest = top;
  }
  if (left < nearest) {
    startSide = 2;
    turning = top > bottom;
  }
}

BuildingRequestContext BuildingPositionGenerator::Context(uint8_t byte) const {
  BuildingRequestContext context;
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type);
  const sObjectDefinition* stage = row != nullptr ? row->ObjectDefs[0] : nullptr;
  context.width = stage != nullptr ? stage->Size_LT : 0;
  context.height = stage != nullptr ? stage->Size_RT : 0;
  context.type = type;
  context.player = player;
  context.town = town;
  context.byte = byte;
  return context;
}

bool BuildingPositionGenerator::Step(int32_t& budget, BuildingSiteTest test, const BuildingRequestContext& context,
                                     bool testOnly, bool skipFirstTest) {
  const cMapa& map = gWorld.mapa;
  if (distanceLimit > 0.0f) {
    int32_t a = 0, b = 0;
    GridDelta(centre.x, centre.y, ringStart.x, ringStart.y, a, b);
    const float d2 = static_cast<float>(a * a + b * b);
    if (2.0f * distanceLimit < d2) {
      if (!testOnly) {
        type = 0;
        foundSite = MapCoord{};
        state = 3;
      }
      return false;
    }
  }
  if (budget < 0)
    return false;

  for (;;) {
    if (ringSize > 1000)
      return false;
    if (side == -1) {
      side = 0;
      steps = 0;
      current = ringStart;
      ringTouchedMap = false;
    }
    if (!ringTouchedMap && map.IsInsideMap(current.x, current.y))
      ringTouchedMap = true;
    if (!skipFirstTest && Passes(test, current, context))
      return Found(testOnly);

    // The side's cells: those of the inner area cost 10 and are tested, the margins cost 1.
    const uint8_t direction = kSideDirections[startSide & 3][turning ? 0 : 1][side];
    const int32_t length = ringSize - 1;
    while (steps < length) {
      StepOnce(current, direction);
      ++steps;
      if (IsInnerCell(map, current)) {
        ringTouchedMap = true;
        budget -= 10;
        if (budget <= 0)
          return false;
        if (Passes(test, current, context))
          return Found(testOnly);
      } else {
        if (!ringTouchedMap && map.IsInsideMap(current.x, current.y))
          ringTouchedMap = true;
        budget -= 1;
        if (budget <= 0)
          return false;
      }
    }

    ++side;
    steps = 0;
    if (side > 3) {
      StepOnce(ringStart, kRingAdvance[startSide & 3]);
      ringSize += 2;
      side = -1;
      if (!ringTouchedMap) {
        ringSize = kOffMapRingSize;
        return false;
      }
      if (ringSize > 1000)
        return false;
    }
    if (budget < 0)
      return false;
  }
}

bool BuildingPositionGenerator::Found(bool testOnly) {
  if (!testOnly) {
    foundSite = current;
    state = 2;
  }
  return true;
}

bool BuildingPositionGenerator::Continue(uint8_t byte) {
  if (type == 0 || state != 1)
    return false;
  int32_t budget = 10000;
  // A site found or a search given up at its distance limit ends the search.
  if (Step(budget, AiSiteTest, Context(byte), false, false) || state != 1)
    return false;
  if (ringSize <= kGiveUpRingSize)
    return true;
  type = 0;
  foundSite = MapCoord{};
  state = 3;
  return false;
}

bool BuildingPositionGenerator::Probe(uint8_t byte) {
  if (type == 0 || state != 1)
    return false;
  int32_t budget = 5000;
  if (Step(budget, AiSiteTest, Context(byte), true, false))
    return false;
  return ringSize <= kGiveUpRingSize;
}

void BuildingPositionGenerator::Start(uint8_t byte) {
  if (type == 0 || (state != 1 && state != 2))
    return;
  state = 1;
  int32_t budget = 1;
  Step(budget, AiSiteTest, Context(byte), false, true);
}

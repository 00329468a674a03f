// Terrain relief: corner configurations from the heights around a cell's upper vertex, normals
// and shading, the terrain transitions, the wall pieces and height changes at run time.
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "platform/runtimerandom.h"
#include "utils/dataarchive.h"

#include <algorithm>
#include <functional>

namespace {

// Wall pieces for corners 0..3 by wall pattern, first and second wall set.
const uint8_t kWallPieces[2][16][4] = {
    {{0, 0, 0, 0},
     {4, 0, 0, 0},
     {0, 3, 0, 0},
     {7, 8, 0, 0},
     {0, 0, 2, 0},
     {6, 0, 5, 0},
     {0, 3, 2, 0},
     {0, 27, 26, 0},
     {0, 0, 0, 1},
     {4, 0, 0, 1},
     {0, 11, 0, 12},
     {15, 0, 0, 16},
     {0, 0, 10, 9},
     {14, 0, 0, 13},
     {0, 28, 25, 0},
     {0, 0, 0, 0}},
    {{0, 0, 0, 0},
     {4, 0, 0, 0},
     {0, 3, 0, 0},
     {7, 8, 0, 0},
     {0, 0, 2, 0},
     {6, 0, 5, 0},
     {0, 3, 2, 0},
     {0, 23, 24, 0},
     {0, 0, 0, 1},
     {4, 0, 0, 1},
     {0, 11, 0, 12},
     {19, 0, 0, 20},
     {0, 0, 10, 9},
     {17, 0, 0, 18},
     {0, 21, 22, 0},
     {0, 0, 0, 0}},
};

// The second wall set's own corner pattern for the patterns of one and of three walls:
// {corner, wallCorners}, 0xFF for none.
const uint8_t kSecondSetCorner[16][2] = {{0xFF, 0}, {0, 9}, {1, 12}, {0xFF, 0}, {2, 3},    {0xFF, 0},
                                         {0xFF, 0}, {3, 9}, {3, 6},  {0xFF, 0}, {0xFF, 0}, {2, 12},
                                         {0xFF, 0}, {1, 3}, {0, 6},  {0xFF, 0}};

// The two variant bits that choose a transition's orientation, by shape * 4 + rotation:
// {corner of the high bit, its bit, corner of the low bit, its bit}.
const uint8_t kTurnBits[16][4] = {
    {1, 0, 0, 0}, {0, 1, 2, 1}, {2, 0, 3, 0}, {3, 1, 1, 1}, {1, 0, 2, 1}, {3, 0, 0, 1},
    {2, 0, 1, 1}, {0, 0, 3, 1}, {0, 1, 0, 0}, {2, 0, 2, 1}, {3, 1, 3, 0}, {1, 1, 1, 0},
    {0, 1, 0, 0}, {2, 0, 2, 1}, {3, 1, 3, 0}, {1, 0, 1, 1},
};
const uint8_t kTurnByBits[4] = {0, 2, 3, 1};

// Offsets from corner 0 of a block whose variant a three-kind meeting clears.
const int8_t kVariantClearOffsets[11][2] = {{0, -1}, {-1, -1}, {0, -2}, {-1, 0}, {1, 0}, {-1, 2},
                                            {1, 2},  {-1, 3},  {0, 3},  {-2, 1}, {1, 1}};

// Where the lower and the upper level of a vertex's neighbourhood are: the other level, or
// false when a third level exists.
bool OtherLevel(int32_t own, const int32_t* others, int n, int32_t& other, bool& found) {
  // With own 3, {3, 4, 4} gives other 4; {3, 3, 3} leaves found false and other unset; {3, 4, 5}
  // returns false.
  found = false;
  for (int i = 0; i < n; ++i) {
    if (others[i] == own)
      continue;
    if (!found) {
      other = others[i];
      found = true;
    } else if (others[i] != other) {
      return false;
    }
  }
  return true;
}

} // namespace

// Packs which cells stand on the upper level into four bits, from high to low the N, NW and NE
// neighbours and the cell itself. With own height 2 and N 3, NW 2, NE 3 the code is binary 1010 =
// 10 and level is 2. Code 0 means flat ground, with level the own height, or three different
// heights, with level left unwritten, so a caller should give it a value beforehand.
uint8_t cMapa::CornerCodeFromLevels(int32_t x, int32_t y, bool seen, int32_t& level) const {
  auto levelOf = [&](int32_t cx, int32_t cy) -> int32_t {
    const MapCell& cell = Cell(cx, cy);
    return seen && (cell.fogged & 1) ? cell.rememberedTerrain.height : cell.terrain.height;
  };
  const MapCoord n = Neighbour(x, y, kDirN), nw = Neighbour(x, y, kDirNW), ne = Neighbour(x, y, kDirNE);
  int32_t o = levelOf(x, y);
  int32_t m[3] = {levelOf(n.x, n.y), levelOf(nw.x, nw.y), levelOf(ne.x, ne.y)};
  int32_t q = 0;
  bool found;
  if (!OtherLevel(o, m, 3, q, found))
    return 0;
  if (!found) {
    level = o;
    return 0;
  }
  int32_t upper = std::max(o, q);
  int bits = 0;
  for (int i = 0; i < 3; ++i)
    bits = bits * 2 + (m[i] == upper ? 1 : 0);
  level = std::min(o, q);
  return static_cast<uint8_t>(bits * 2 + (o == upper ? 1 : 0));
}

uint8_t cMapa::TerrainCornerCode(int32_t x, int32_t y, int32_t& level) const {
  return CornerCodeFromLevels(x, y, true, level);
}

uint8_t cMapa::TerrainCornerCodeLive(int32_t x, int32_t y, int32_t& level) const {
  return CornerCodeFromLevels(x, y, false, level);
}

// Differs from TerrainCornerCode in its bit order, N, NE, own cell, NW, and in that level becomes
// the upper height. With own 2, N 3, NE 3, NW 2 the result is binary 1100 = 12 and level 3. Three
// heights again give 0 and leave level alone.
uint8_t cMapa::TerrainCornerCode4(int32_t x, int32_t y, int32_t& level) const {
  auto levelOf = [&](const MapCoord& at) -> int32_t {
    const MapCell& cell = Cell(at.x, at.y);
    return (cell.fogged & 1) ? cell.rememberedTerrain.height : cell.terrain.height;
  };
  const MapCoord at[4] = {Neighbour(x, y, kDirN), Neighbour(x, y, kDirNE), {x, y}, Neighbour(x, y, kDirNW)};
  int32_t m[4];
  for (int i = 0; i < 4; ++i)
    m[i] = levelOf(at[i]);
  int32_t o = m[2];
  int32_t q = 0;
  bool found;
  if (!OtherLevel(o, m, 4, q, found))
    return 0;
  if (!found) {
    level = o;
    return 0;
  }
  int32_t upper = std::max(o, q);
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    bits = bits * 2 + (m[i] == upper ? 1 : 0);
  level = upper;
  return static_cast<uint8_t>(bits);
}

// Each of the four cells around the vertex adds the normal of a different corner, 16 table entries
// per corner. The codes are read from the cells, not computed, so a stale code gives a stale
// normal.
Vector3 cMapa::TerrainNormalAt(int32_t x, int32_t y) const {
  const MapCoord ne = Neighbour(x, y, kDirNE), nw = Neighbour(x, y, kDirNW), n = Neighbour(x, y, kDirN);
  Vector3 sum = CornerNormalTable[0 * 16 + Cell(x, y).terrain.cornerCode] +
                CornerNormalTable[1 * 16 + Cell(ne.x, ne.y).terrain.cornerCode] +
                CornerNormalTable[2 * 16 + Cell(nw.x, nw.y).terrain.cornerCode] +
                CornerNormalTable[3 * 16 + Cell(n.x, n.y).terrain.cornerCode];
  return sum.Normalized();
}

// The lights have no y part, so a normal straight along y keeps the base 0.7, which RecomputeCell
// stores as 178. Steep slopes are replaced first: t above 0.2 takes the zero vector and so also
// 0.7, t below -0.3 takes one fixed direction and comes to about 0.07.
float cMapa::TerrainShade(Vector3 n) {
  float t = 0.5f * n.x + 0.0f * n.y - 0.5f * n.z;
  if (t > 0.2f)
    n = {0, 0, 0};
  if (t < -0.3f)
    n = {-0.5f, 0, 0.5f};
  struct Light {
    Vector3 direction;
    float weight;
  };
  static const Light kLights[4] = {{Vector3(1, 0, 0.2f).Normalized(), 1.3f},
                                   {Vector3(-1, 0, -0.5f).Normalized(), 0.4f},
                                   {Vector3(-0.5f, 0, 1).Normalized(), 1.8f},
                                   {Vector3(0.2f, 0, -1).Normalized(), -1.7f}};
  float s = 0.7f;
  for (const Light& light : kLights) {
    float d = n.Dot(light.direction);
    // The cap limits each light's share: the third can darken by at most 0.3 * 1.8 = 0.54. The
    // fourth has a negative weight and brightens, by up to 0.51.
    if (d > 0.3f)
      d = 0.3f;
    if (d > 0)
      s -= d * light.weight;
  }
  return std::clamp(s, 0.0f, 1.0f);
}

void cMapa::RecomputeCell(int32_t x, int32_t y) {
  MapCell& cell = Cell(x, y);
  // Where three levels meet no level comes back: the cell keeps its own height as its base.
  int32_t lower = cell.terrain.height;
  // Written before the shade, because the normal reads this cell's code back from the map.
  cell.terrain.cornerCode = TerrainCornerCodeLive(x, y, lower);
  cell.terrain.baseLevel = static_cast<uint16_t>(lower);
  cell.terrain.shade =
      cell.terrainType == 10 ? 255 : static_cast<uint8_t>(TerrainShade(TerrainNormalAt(x, y)) * 255.0f);
}

// The rectangle is left, top, right, bottom, all inclusive, and is cut to the map, so one wholly
// outside it gives empty loops. Null means the whole map.
void cMapa::RecomputeTerrainShading(const int32_t* rect) {
  int32_t x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
  if (rect != nullptr) {
    x0 = std::max(rect[0], 0);
    y0 = std::max(rect[1], 0);
    x1 = std::min(rect[2], W - 1);
    y1 = std::min(rect[3], H - 1);
  }
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y)
      RecomputeCell(x, y);
}

// The first column alternates between block rows: 0 for y = 0, 1 for y = 2, 0 for y = 4. The
// corners come as the cell itself, SW, SE, S, and the pattern lookups and wall bits below depend
// on that order.
void cMapa::ForEachVertexBlock(int32_t margin, const std::function<void(const MapCoord (&)[4])>& action) {
  for (int32_t y = 0; y < H - margin; y += 2) {
    for (int32_t x = (y / 2) % 2; x < W - margin; x += 2) {
      const MapCoord corners[4] = {{x, y}, Neighbour(x, y, kDirSW), Neighbour(x, y, kDirSE), Neighbour(x, y, kDirS)};
      action(corners);
    }
  }
}

void cMapa::AssignTerrainTransitions() {
  RuntimeSrand(5);
  const TerrainCornerTables& tables = CornerTables();
  auto patternOf = [&](const MapCoord(&corners)[4]) {
    int t[4];
    for (int c = 0; c < 4; ++c)
      t[c] = Cell(corners[c].x, corners[c].y).terrainType & 15;
    return tables.rankPattern[tables.RankOf(t[0], t[1], t[2], t[3])];
  };

  // A full pass of its own: the offsets reach beyond the block, so every clearing must be done
  // before the next pass turns variants into orientations.
  ForEachVertexBlock(2, [&](const MapCoord(&corners)[4]) {
    if (patternOf(corners)[2] == 0xFF)
      return;
    for (const MapCoord& c : corners)
      Cell(c.x, c.y).variant = 0;
    for (const auto& offset : kVariantClearOffsets) {
      int32_t cx = std::clamp(corners[0].x + offset[0], 0, W - 1);
      int32_t cy = std::clamp(corners[0].y + offset[1], 0, H - 1);
      Cell(cx, cy).variant = 0;
    }
  });

  ForEachVertexBlock(2, [&](const MapCoord(&corners)[4]) {
    const uint8_t* pattern = patternOf(corners);
    uint8_t k[4];
    for (int c = 0; c < 4; ++c)
      k[c] = Cell(corners[c].x, corners[c].y).variant;
    // Up to three layers, ended by 0xFF. pattern[3 + r] selects the mask of layer r, and its turn
    // is kept in the cell of corner r - 1.
    for (int r = 1; r <= 3 && pattern[r] != 0xFF; ++r) {
      const TransitionAlphaMask& mask = tables.alphaMasks[pattern[3 + r]];
      // For shape 0 and rotation 1 the row is {0, 1, 2, 1}: bit 1 of corner 0's variant is the
      // high bit, bit 1 of corner 2's the low one. Variants 2 and 0 give index 2 and so turn 3.
      const uint8_t* bits = kTurnBits[mask.shape * 4 + mask.rotation];
      int hi = (k[bits[0]] >> bits[1]) & 1;
      int lo = (k[bits[2]] >> bits[3]) & 1;
      Cell(corners[r - 1].x, corners[r - 1].y).transitionTurn = kTurnByBits[hi * 2 + lo];
    }
  });
}

void cMapa::AssignWallPieces() {
  ForEachVertexBlock(1, [&](const MapCoord(&corners)[4]) {
    MapCell* cell[4];
    int p = 0;
    bool secondSet = false;
    for (int c = 0; c < 4; ++c) {
      cell[c] = &Cell(corners[c].x, corners[c].y);
      uint8_t w = cell[c]->wallTexture;
      if (w != 0)
        p |= 1 << c;
      if (w >= 9)
        secondSet = true;
    }
    for (int c = 0; c < 4; ++c)
      cell[c]->wallCorners = (p >> c) & 1 ? 15 : 0;
    // Must follow the loop above, which would overwrite it. Walls on corners 0, 1 and 2 give p =
    // 7, and corner 3, which has no wall, gets 9 in place of 0.
    if (secondSet && kSecondSetCorner[p][0] != 0xFF)
      cell[kSecondSetCorner[p][0]]->wallCorners = kSecondSetCorner[p][1];
    // The piece number, at most 28, fills the low five bits and the variant's low two bits go to
    // bits 5 and 6: piece 7 with variant 2 gives 71. The variant is copied, so it must be final by
    // now.
    for (int c = 0; c < 4; ++c)
      cell[c]->wallShape =
          static_cast<uint8_t>(kWallPieces[secondSet ? 1 : 0][p][c] | ((cell[c]->variant & 3) << 5));
  });
}

// Returns true only when the height changed. The neighbours are dealt with before that is decided:
// trees are felled and things damaged even when the change is then refused, and on a map with
// walls the height stays as it is.
bool cMapa::ApplyHeightToCell(int32_t x, int32_t y, int32_t h, bool refreshRemembered, bool recompute,
                              int32_t damage) {
  ViewUnchangedFlag = 0;
  MapCell& cell = Cell(x, y);
  const bool walls = gWorld.mapHasWalls != 0;
  const int32_t height = cell.terrain.height;
  const int kind = cell.terrainType;
  // Without walls, a cell outside these three types moves at most one level per call: from 2, with
  // 5 asked for, it goes to 3.
  if (!walls && kind != 9 && kind != 13 && kind != 14)
    h = std::clamp(h, height - 1, height + 1);
  h = std::clamp(h, 0, 7);
  if (damage == 0)
    damage = 1;

  bool forbidden = false;
  MapCoord around[8];
  for (int dir = 0; dir < 8; ++dir) {
    StepDirection(around[dir], x, y, dir, 1);
    const MapCell& other = Cell(around[dir].x, around[dir].y);
    // Without walls, no neighbour may differ from the new height by more than 1. The loop goes on
    // after a violation, so all eight neighbours are handled.
    if (!walls && (other.terrain.height < h - 1 || other.terrain.height > h + 1))
      forbidden = true;
    int32_t thing = std::abs(static_cast<int32_t>(other.contents.thing));
    if (thing == 0)
      continue;
    const sObjectDefinition& definition = gWorld.objekty.definitions[thing];
    if (definition.kind == 1)
      FellTreeAt(around[dir].x, around[dir].y);
    else if (definition.kind == 4 || definition.kind == 5)
      DamageThingAt(around[dir].x, around[dir].y, damage);
    else if (thing == 176)
      DestroyThingAt(around[dir].x, around[dir].y);
  }
  if (forbidden || walls || height == h)
    return false;

  cell.terrain.height = static_cast<uint16_t>(h);
  gWorld.cachedViewPosition[0] = -999;
  // A caller passing recompute as false has to recompute the area itself: corner codes, base
  // levels and shades still show the old height.
  if (!recompute)
    return true;
  RecomputeCell(x, y);
  for (const MapCoord& at : around)
    RecomputeCell(at.x, at.y);
  if (refreshRemembered) {
    SyncRememberedTerrain(x, y);
    for (const MapCoord& at : around)
      SyncRememberedTerrain(at.x, at.y);
  }
  return true;
}

void cMapa::ReloadTerrainExTextures() {
  // Whether the textures' folder is there at all, asked once: without it none of the 44 files
  // can be, and an empty slot stays empty without its name even being made.
  const bool folder = FolderExists(kTerrainFolder);
  for (int kind = 1; kind < cTerrainTextures::kKinds; ++kind) {
    if (kind >= 11 && kind <= 14)
      continue;
    sTerrainLargeSet& set = gWorld.terrainTextures.largeSets[kind];
    const TerrainChoice& choice = terrainChoices[kind];
    set.flag = choice.flag ? 1 : 0;
    for (int j = 1; j <= 4; ++j) {
      cTexture*& texture = set.large[j - 1];
      if (texture == nullptr && !folder)
        continue;
      std::string name = kTerrainFolder + choice.name + "_ex_" + std::to_string(j) + ".dds";
      // A slot already holding this file is kept, so a repeated call does not load it again. Under
      // a different name the old texture is freed even when no file replaces it.
      if (texture != nullptr && texture->fileName == name)
        continue;
      gDisplay.FreeOwnedTexture(texture);
      if (folder && FileExists(name))
        texture = CreateTerrainTexture(name, 256);
    }
    // The count follows the textures that stand: a later map without the files must not keep
    // the count of an earlier one over emptied slots.
    set.count = 0;
    // The count is the number of the last filled slot, not how many are filled: with slots 1 and 3
    // filled it is 3.
    for (int j = 1; j <= 4; ++j)
      if (set.large[j - 1] != nullptr)
        set.count = static_cast<uint8_t>(j);
  }
}

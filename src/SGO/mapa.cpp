// The map's cells: construction, reset, the remembered copies and the saved form.
#include "SGO/mapa.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "ai/aiclusters.h"
#include "directx/display.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <cstdlib>
#include <vector>

MapServices gMapServices;

namespace {

// Limits of what a saved map may hold: anything else is damage and is refused before it
// reaches a cell or a table.
constexpr int32_t kMaxThing = 9999;
constexpr int32_t kMaxOccupant = 1002;
constexpr int32_t kMaxTerrainKind = 15;

void KeepAlive(int32_t row) {
  if (row % 10 == 0)
    gDisplay.UpdateCursor();
}

bool SameTerrain(const CellTerrain& a, const CellTerrain& b) {
  return a.height == b.height && a.baseLevel == b.baseLevel && a.cornerCode == b.cornerCode &&
         a.shade == b.shade;
}

// One byte holding a field in its low bits.
template <typename T> uint8_t Low(T v) { return static_cast<uint8_t>(v); }

// A cell's record is built and read byte by byte, its words low byte first, so that a row of
// records passes through the archive as one run of bytes. Version 2 keeps the sight and sense
// counters as words, version 1 as bytes.
constexpr int32_t kContentsBytes = 11;
constexpr int32_t kCellBytes = 14 + 2 * kContentsBytes + 8 + 4;
constexpr int32_t kCellBytesV1 = kCellBytes - 2;

// The writers answer the place after what they wrote. The place is passed by value, so that a
// byte stored does not make the compiler load the place again.
uint8_t* PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  return p + 2;
}

uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A contents record as the saved map holds it: word occupant, its two flags as 0 or 0xFF, the
// two bytes, word thing, the thing's row, column and hit points.
uint8_t* PutContents(uint8_t* p, const CellContents& c) {
  p = PutWord(p, static_cast<uint16_t>(static_cast<int16_t>(c.occupant)));
  p[0] = c.occupantFlagA ? 0xFF : 0;
  p[1] = c.occupantMarked ? 0xFF : 0;
  p[2] = c.byteA;
  p[3] = c.byteB;
  p = PutWord(p + 4, static_cast<uint16_t>(c.thing));
  p[0] = static_cast<uint8_t>(c.thingRow);
  p[1] = static_cast<uint8_t>(c.thingColumn);
  p[2] = c.thingHitPoints;
  return p + 3;
}

// Reads a contents record; an occupant or a thing out of range is damage (-10).
void GetContents(const uint8_t* p, CellContents& c) {
  int16_t occupant = static_cast<int16_t>(GetWord(p));
  uint8_t flagA = p[2];
  uint8_t marked = p[3];
  uint8_t byteA = p[4];
  uint8_t byteB = p[5];
  int16_t thing = static_cast<int16_t>(GetWord(p + 6));
  int8_t row = static_cast<int8_t>(p[8]);
  int8_t column = static_cast<int8_t>(p[9]);
  uint8_t hitPoints = p[10];
  if (std::abs(occupant) > kMaxOccupant || std::abs(thing) > kMaxThing)
    throw -10;
  c.occupant = occupant;
  c.occupantFlagA = flagA & 1;
  c.occupantMarked = marked & 1;
  c.byteA = byteA;
  c.byteB = byteB;
  c.thing = thing;
  c.thingRow = row;
  c.thingColumn = column;
  c.thingHitPoints = hitPoints;
}

// The saved record of a cell: 14 terrain bytes (kind, explored, variant, transition turn, wall
// corners, the live and the remembered height, base level, corner code and shade, fogged), the
// live and the remembered contents, the wall's texture, shape and four lights, word shot
// block, then the sight and sense counters.
uint8_t* PutCell(uint8_t* p, const MapCell& c, uint16_t sight, uint16_t sense, bool byteCounters) {
  p[0] = Low(c.terrainType);
  p[1] = Low(c.explored);
  p[2] = Low(c.variant);
  p[3] = Low(c.transitionTurn);
  p[4] = Low(c.wallCorners);
  p[5] = Low(c.terrain.height);
  p[6] = Low(c.terrain.baseLevel);
  p[7] = Low(c.terrain.cornerCode);
  p[8] = c.terrain.shade;
  p[9] = Low(c.rememberedTerrain.height);
  p[10] = Low(c.rememberedTerrain.baseLevel);
  p[11] = Low(c.rememberedTerrain.cornerCode);
  p[12] = c.rememberedTerrain.shade;
  p[13] = c.fogged;
  p = PutContents(p + 14, c.contents);
  p = PutContents(p, c.remembered);
  p[0] = c.wallTexture;
  p[1] = c.wallShape;
  for (int i = 0; i < 4; ++i)
    p[2 + i] = c.wallLight[i];
  p = PutWord(p + 6, c.shotBlock);
  if (byteCounters) {
    p[0] = static_cast<uint8_t>(sight);
    p[1] = static_cast<uint8_t>(sense);
    return p + 2;
  }
  return PutWord(PutWord(p, sight), sense);
}

// Reads a cell's record into the cell; a terrain kind or a shot block out of range is damage
// (-10), found after the whole record, and leaves the cell as it was.
void GetCell(const uint8_t* p, MapCell& live, uint16_t& sight, uint16_t& sense, bool byteCounters) {
  MapCell c = live;
  const uint8_t* b = p;
  p += 14;
  GetContents(p, c.contents);
  GetContents(p + kContentsBytes, c.remembered);
  p += 2 * kContentsBytes;
  c.wallTexture = p[0];
  c.wallShape = p[1];
  for (int i = 0; i < 4; ++i)
    c.wallLight[i] = p[2 + i];
  c.shotBlock = GetWord(p + 6);
  p += 8;
  if (byteCounters) {
    sight = p[0];
    sense = p[1];
  } else {
    sight = GetWord(p);
    sense = GetWord(p + 2);
  }
  if (b[0] > kMaxTerrainKind || c.shotBlock > cMapa::kShotBlocks)
    throw -10;
  c.terrainType = b[0];
  c.explored = b[1];
  c.variant = b[2];
  c.transitionTurn = b[3];
  c.wallCorners = b[4];
  c.terrain.height = b[5];
  c.terrain.baseLevel = b[6];
  c.terrain.cornerCode = b[7];
  c.terrain.shade = b[8];
  c.rememberedTerrain.height = b[9];
  c.rememberedTerrain.baseLevel = b[10];
  c.rememberedTerrain.cornerCode = b[11];
  c.rememberedTerrain.shade = b[12];
  c.fogged = b[13];
  live = c;
}

} // namespace

cMapa::cMapa() = default;

cMapa::~cMapa() = default;

void cMapa::ClearCells(int32_t columns) {
  // One empty cell copied over the rest in doubling blocks: a few large copies instead of a
  // store per cell over ten megabytes. A column's cells lie together, so the first columns are
  // one block.
  static_assert(std::is_trivially_copyable_v<MapCell>);
  const size_t count = static_cast<size_t>(std::clamp(columns, 0, kMaxWidth)) * kMaxHeight;
  if (count == 0)
    return;
  cells[0] = MapCell();
  for (size_t done = 1; done < count;) {
    const size_t n = std::min(done, count - done);
    std::memcpy(&cells[done], &cells[0], n * sizeof(MapCell));
    done += n;
  }
}

void cMapa::ClearShotBlocks() {
  for (int32_t i = 0; i < shotBlocksInUse; ++i) {
    ShotListBlock& block = shotBlocks[i];
    if (block.count != 0 || block.blocking != 0 || block.shots[0] != nullptr)
      block = ShotListBlock();
  }
  shotBlocksInUse = 0;
}

void cMapa::ClearCellsAndGrids(int32_t columns) {
  ClearShotBlocks();
  ClearFogGrids();
  ClearCells(columns);
  SeenCellsExplored = true;
  std::fill(std::begin(ExploredBits), std::end(ExploredBits), 0);
}

void cMapa::Reset() {
  ClearCellsAndGrids();
  for (sDeposit& deposit : deposits)
    deposit = sDeposit();
  for (int i = 0; i < kBuckets; ++i) {
    soldierBuckets[i].clear();
    buildingBuckets[i].clear();
  }
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
}

void cMapa::RememberCellContents(int32_t x, int32_t y) {
  MapCell& cell = Cell(x, y);
  cell.rememberedTerrain = cell.terrain;
  int32_t r = cell.remembered.occupant;
  int32_t l = cell.contents.occupant;
  cUnit* live = l != 0 ? &gWorld.objekty.units[std::abs(l)] : nullptr;
  bool liveIsBuilding = live != nullptr && live->building != nullptr;
  if (r != 0) {
    if (l != std::abs(r)) {
      if (std::abs(l) == std::abs(r)) {
        cell.remembered = cell.contents;
        return;
      }
      gWorld.objekty.units[std::abs(r)].Delete();
      if (liveIsBuilding) {
        ++live->rememberedCellCount;
        cell.remembered = cell.contents;
        return;
      }
    }
  } else if (liveIsBuilding) {
    ++live->rememberedCellCount;
    cell.remembered = cell.contents;
    return;
  }
  cell.remembered.thing = cell.contents.thing;
  cell.remembered.thingRow = cell.contents.thingRow;
  cell.remembered.thingColumn = cell.contents.thingColumn;
  cell.remembered.thingHitPoints = cell.contents.thingHitPoints;
}

void cMapa::SyncRememberedTerrain(int32_t x, int32_t y) {
  // A flood over the connected cells whose copy differs, kept on an explicit stack: a whole
  // map can differ at once, far deeper than recursion could go.
  MapCell& first = Cell(x, y);
  if (!SameTerrain(first.terrain, first.rememberedTerrain))
    first.rememberedTerrain = first.terrain;
  std::vector<MapCoord> pending;
  auto pushNeighbours = [&](int32_t cx, int32_t cy) {
    for (int dir = 0; dir < 8; ++dir) {
      const int8_t* step = GridDirTable[RowParity(cy)][dir];
      if (IsInsideMap(cx + step[0], cy + step[1]))
        pending.push_back({cx + step[0], cy + step[1]});
    }
  };
  pushNeighbours(x, y);
  while (!pending.empty()) {
    MapCoord at = pending.back();
    pending.pop_back();
    MapCell& cell = Cell(at.x, at.y);
    if (SameTerrain(cell.terrain, cell.rememberedTerrain))
      continue;
    cell.rememberedTerrain = cell.terrain;
    pushNeighbours(at.x, at.y);
  }
}

void cMapa::Serialize(SerialArchive& ar) {
  const bool loading = ar.IsLoading() != 0;
  ViewUnchangedFlag = 0;

  uint8_t version = 2;
  ar.SerializeByte(version);
  if (version < 1)
    throw -10;
  const bool byteCounters = version == 1;

  int32_t w = W, h = H;
  ar.SerializePair(w, h);
  if (loading) {
    if (w < 0 || h < 0 || w > kMaxWidth || h > kMaxLoadHeight)
      throw -10;
    // Nothing writes a cell outside the map, so only the columns of the map held until now and
    // of the one being read can hold anything (a load's unload has already emptied the first).
    const int32_t columns = std::max(W, w);
    W = w;
    H = h;
    ClearCellsAndGrids(columns);
  }

  // The phase bytes, then the cells, pass a row at a time.
  std::vector<uint8_t> row(static_cast<size_t>(W) * (byteCounters ? kCellBytesV1 : kCellBytes));
  for (int32_t y = 0; y < H; ++y) {
    KeepAlive(y);
    auto phase = [&](int32_t x) -> uint8_t& { return PhaseTable[(x % kPhaseSide) * kPhaseSide + y % kPhaseSide]; };
    if (!loading)
      for (int32_t x = 0; x < W; ++x)
        row[x] = phase(x);
    ar.SerializeBytes(row.data(), W);
    if (loading)
      for (int32_t x = 0; x < W; ++x)
        phase(x) = row[x];
  }

  bool kindPresent[32] = {};
  gWorld.terrainTextures.animateWater = false;
  const int32_t rowBytes = static_cast<int32_t>(row.size());
  if (loading)
    fogRowsUsed = std::max(fogRowsUsed, H);
  for (int32_t y = 0; y < H; ++y) {
    KeepAlive(y);
    if (loading) {
      ar.SerializeBytes(row.data(), rowBytes);
      const int32_t cellBytes = byteCounters ? kCellBytesV1 : kCellBytes;
      for (int32_t x = 0; x < W; ++x) {
        uint16_t sight = 0, sense = 0;
        GetCell(row.data() + x * cellBytes, Cell(x, y), sight, sense, byteCounters);
        const int index = GridIndex(x, y);
        if (SightGrid)
          SightGrid[index] = sight;
        if (SenseGrid)
          SenseGrid[index] = sense;
      }
    } else {
      uint8_t* p = row.data();
      for (int32_t x = 0; x < W; ++x) {
        const int index = GridIndex(x, y);
        p = PutCell(p, Cell(x, y), SightGrid ? SightGrid[index] : 0, SenseGrid ? SenseGrid[index] : 0, byteCounters);
      }
      ar.SerializeBytes(row.data(), rowBytes);
    }
    for (int32_t x = 0; x < W; ++x) {
      int kind = Cell(x, y).terrainType & 31;
      kindPresent[kind] = true;
      if (kind < cTerrainTextures::kKinds && gWorld.terrainTextures.largeSets[kind].animated)
        gWorld.terrainTextures.animateWater = true;
    }
  }

  if (loading) {
    std::fill(std::begin(ExploredBits), std::end(ExploredBits), 0);
    CheckSeenCellsExplored();
  }

  if (loading)
    for (int kind = 0; kind < 32; ++kind)
      if (kindPresent[kind])
        gWorld.terrainTextures.ReloadType(kind);

  for (int i = 1; i < kDeposits; ++i) {
    sDeposit& d = deposits[i];
    ar.SerializePair(d.x, d.y).SerializeDword(d.firstAmount).SerializeDword(d.secondAmount);
    ar.SerializeDword(d.state);
  }
  int32_t count = depositCount;
  ar.SerializeDword(count);
  if (loading && (count < 0 || count >= kDeposits))
    throw -10;
  depositCount = count;

  for (int i = 0; i < kBuckets; ++i) {
    for (SlotSet* bucket : {&soldierBuckets[i], &buildingBuckets[i]}) {
      uint32_t n = static_cast<uint32_t>(bucket->size());
      ar.SerializeDword(n);
      if (!loading) {
        for (uint16_t id : *bucket) {
          uint16_t word = id;
          ar.SerializeWord(word);
        }
        continue;
      }
      bucket->clear();
      for (uint32_t k = 0; k < n; ++k) {
        uint16_t id = 0;
        ar.SerializeWord(id);
        if (id >= cObjekty::kUnitSlots)
          throw -10;
        bucket->insert(id);
      }
    }
  }

  uint32_t blocks = kShotBlocks;
  ar.SerializeDword(blocks);
  if (loading && blocks > static_cast<uint32_t>(kShotBlocks))
    throw -10;
  for (uint32_t i = 0; i < blocks; ++i) {
    ShotListBlock& block = shotBlocks[i];
    int32_t n = block.count;
    ar.SerializeDword(n).SerializeDword(block.blocking);
    if (loading && (n != 0 || block.blocking != 0))
      shotBlocksInUse = std::max(shotBlocksInUse, static_cast<int32_t>(i) + 1);
    if (loading && (n < 0 || n > ShotListBlock::kCapacity))
      throw -10;
    block.count = n;
    for (int32_t k = 0; k < n; ++k) {
      uint32_t entry = block.shots[k] != nullptr ? static_cast<uint32_t>(block.shots[k]->slot) + 1 : 0;
      ar.SerializeDword(entry);
      if (!loading)
        continue;
      if (entry > static_cast<uint32_t>(cShots::kCapacity))
        throw -10;
      block.shots[k] = entry != 0 ? &gWorld.shots.shots[entry - 1] : nullptr;
    }
  }

  ar.SerializeObject(regionData);

  for (TerrainChoice& choice : terrainChoices)
    ar.SerializeString(choice.name).SerializeBool(choice.flag);

  // What a saved map brings in is settled as after a map load: the players' person-type
  // rankings, the computer player's building clusters and the "_ex_" terrain textures.
  if (loading) {
    for (int32_t i = 1; i < gGame.PlayerCount; ++i)
      if (gGame.Players[i] && gGame.Players[i]->InUse)
        gGame.Players[i]->RankAvailablePersonTypes();
    gAiBaseClusters.Rebuild();
    ReloadTerrainExTextures();
  }

  if (version != 1 && version != 2)
    throw -10;
}

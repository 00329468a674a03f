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

void PassByte(SerialArchive& ar, uint8_t& b) { ar.SerializeByte(b); }

// A contents record as the saved map holds it; check tells whether values read are plausible.
void SerializeContents(SerialArchive& ar, CellContents& c) {
  int16_t occupant = c.occupant;
  uint8_t flagA = c.occupantFlagA ? 0xFF : 0;
  uint8_t marked = c.occupantMarked ? 0xFF : 0;
  int16_t thing = c.thing;
  int8_t row = c.thingRow, column = c.thingColumn;
  ar.SerializeWord(occupant).SerializeByte(flagA).SerializeByte(marked);
  ar.SerializeByte(c.byteA).SerializeByte(c.byteB).SerializeWord(thing);
  ar.SerializeByte(row).SerializeByte(column).SerializeByte(c.thingHitPoints);
  if (!ar.IsLoading())
    return;
  if (std::abs(occupant) > kMaxOccupant || std::abs(thing) > kMaxThing)
    throw -10;
  c.occupant = occupant;
  c.occupantFlagA = flagA & 1;
  c.occupantMarked = marked & 1;
  c.thing = thing;
  c.thingRow = row;
  c.thingColumn = column;
}

} // namespace

cMapa::cMapa() = default;

cMapa::~cMapa() = default;

void cMapa::ClearCellsAndGrids() {
  for (ShotListBlock& block : shotBlocks)
    block = ShotListBlock();
  if (SightGrid)
    std::fill_n(SightGrid.get(), kMaxWidth * kMaxHeight, 0);
  if (SenseGrid)
    std::fill_n(SenseGrid.get(), kMaxWidth * kMaxHeight, 0);
  for (MapCell& cell : cells)
    cell = MapCell();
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
  if (loading)
    gUnitHandleSerial = 1;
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
    W = w;
    H = h;
    ClearCellsAndGrids();
  }

  for (int32_t y = 0; y < H; ++y) {
    KeepAlive(y);
    for (int32_t x = 0; x < W; ++x)
      ar.SerializeByte(PhaseTable[(x % kPhaseSide) * kPhaseSide + y % kPhaseSide]);
  }

  bool kindPresent[32] = {};
  gWorld.terrainTextures.animateWater = false;
  for (int32_t y = 0; y < H; ++y) {
    KeepAlive(y);
    for (int32_t x = 0; x < W; ++x) {
      MapCell& live = Cell(x, y);
      MapCell c = live;
      uint8_t b[14] = {Low(c.terrainType),
                       Low(c.explored),
                       Low(c.variant),
                       Low(c.transitionTurn),
                       Low(c.wallCorners),
                       Low(c.terrain.height),
                       Low(c.terrain.baseLevel),
                       Low(c.terrain.cornerCode),
                       c.terrain.shade,
                       Low(c.rememberedTerrain.height),
                       Low(c.rememberedTerrain.baseLevel),
                       Low(c.rememberedTerrain.cornerCode),
                       c.rememberedTerrain.shade,
                       c.fogged};
      for (uint8_t& byte : b)
        PassByte(ar, byte);
      SerializeContents(ar, c.contents);
      SerializeContents(ar, c.remembered);
      ar.SerializeByte(c.wallTexture).SerializeByte(c.wallShape);
      for (uint8_t& light : c.wallLight)
        ar.SerializeByte(light);
      ar.SerializeWord(c.shotBlock);
      const int index = GridIndex(x, y);
      uint16_t sight = SightGrid ? SightGrid[index] : 0;
      uint16_t sense = SenseGrid ? SenseGrid[index] : 0;
      if (byteCounters) {
        uint8_t sight8 = static_cast<uint8_t>(sight), sense8 = static_cast<uint8_t>(sense);
        ar.SerializeByte(sight8).SerializeByte(sense8);
        sight = sight8;
        sense = sense8;
      } else {
        ar.SerializeWord(sight).SerializeWord(sense);
      }
      if (loading) {
        if (b[0] > kMaxTerrainKind || c.shotBlock > kShotBlocks)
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
        if (SightGrid)
          SightGrid[index] = sight;
        if (SenseGrid)
          SenseGrid[index] = sense;
      }
      int kind = live.terrainType & 31;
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
    for (std::set<uint16_t>* bucket : {&soldierBuckets[i], &buildingBuckets[i]}) {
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

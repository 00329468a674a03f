// The terrain texture set of the world: per terrain type (1..15) a tile set (a base tile and
// four variants) and a large set (four large ground textures, sixteen transition masks and, for
// the two water types, eight animation frames); the water animation phase; and the pool of
// anchor lists that the terrain layer's buckets reuse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cTexture;

// The folder of every terrain texture file, as the program's start-up and the maps name them.
inline constexpr const char* kTerrainFolder = "PICTURES/terains/";

// The large set of one terrain type.
struct sTerrainLargeSet {
  // The ground variants; large[k - 1] is "<stem>_ex_<k>.dds".
  cTexture* large[4] = {};
  uint8_t count = 0; // variants in use
  uint8_t flag = 0;  // 1: the ground is drawn with shaded vertex colours
  // The transition masks by rotation and mask index; parts[k - 1][n - 1] is "<stem>_ex_p<k>_<n>.dds".
  cTexture* parts[4][4] = {};
  cTexture* frames[8] = {}; // the water animation frames
  bool animated = false;
};

// One bucket of the terrain layer: packed block anchors (column << 16 | row).
using TerrainAnchorList = std::vector<uint32_t>;

struct cTerrainTextures {
  static constexpr int kKinds = 16;
  static constexpr int kTileTextures = 5; // the base tile and its four variants
  static constexpr int kListPool = 80;
  static constexpr int kFrames = 8;

  // Creates every texture of the set by name under the folder (nothing is read until a texture
  // is first drawn).
  void LoadTerrainTextures(const std::string& folder);
  // Forgets every tile texture (the display keeps and frees them).
  void ClearTileSets();
  // Makes the textures of a terrain type resident again; a type outside 0..15 has none.
  void ReloadType(int32_t type);
  // The water animation frame 0..7 for a type (-1: any animated one) and a cell value.
  int32_t GetTerrainTileTexture(int32_t type, int32_t value) const;
  // Frees every texture of the set once and the pooled lists; the phase and the animation stop.
  void Release();

  // The bucket lists: one from the pool (a new one when it is empty), given back empty; a pool
  // that is full drops the list.
  std::unique_ptr<TerrainAnchorList> TakeList();
  void GiveBackList(std::unique_ptr<TerrainAnchorList> list);

  cTexture* tileSets[kKinds][kTileTextures] = {};
  sTerrainLargeSet largeSets[kKinds];
  float waterPhase = 0;
  // The water animation runs; map loading and a saved map's loading set it when an animated
  // type is on the map.
  bool animateWater = false;
  std::unique_ptr<TerrainAnchorList> listPool[kListPool];
  int32_t listPoolCount = 0;
};

// The large-set textures' creation: large textures in 256 x 256 tiles, masks in 32 x 32 tiles,
// tile textures in the display's default tiles; none from the tile pool, all on the long-lived
// list.
cTexture* CreateTerrainTexture(const std::string& name, int32_t tileSize);

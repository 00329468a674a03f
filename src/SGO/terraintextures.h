// The terrain texture set as far as the map reads it: per terrain kind whether it is animated,
// and the animated-water phase with the flag that a saved map sets when it uses an animated
// kind. The textures themselves come with the terrain drawing.
#pragma once

#include "utils/refcounted.h"

#include <cstdint>
#include <string>

// An extra texture of a terrain kind: its file name and the picture, loaded when first drawn.
struct sTerrainExTexture {
  std::string name;
  cRefPtr<cRefCounted> picture;
};

struct sTerrainRecord {
  bool animated = false;
  uint8_t choiceFlag = 0; // copied from the map's TerrainChoice
  int32_t exCount = 0;    // "_ex_" textures found
  sTerrainExTexture exTextures[4];
};

class cTexture;

struct cTerrainTextures {
  static constexpr int kKinds = 16;
  static constexpr int kTileTextures = 5; // the base tile and its four variants
  // Forgets every tile texture (the display keeps and frees them).
  void ClearTileSets() {
    for (auto& set : tileSets)
      for (cTexture*& texture : set)
        texture = nullptr;
  }

  sTerrainRecord records[kKinds];
  // Per terrain type (slot 0 stays empty) its tile texture and the four variants.
  cTexture* tileSets[kKinds][kTileTextures] = {};
  float waterPhase = 0;
  uint8_t animatedTerrain = 0;
};

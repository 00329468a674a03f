// The eight wall textures of the world: created by name at world initialisation, made resident
// again for a map with walls and after a lost display device, freed at shutdown.
#pragma once

class cTexture;

class cWalls {
public:
  static constexpr int kTextures = 8;

  cWalls() = default;
  ~cWalls();
  cWalls(const cWalls&) = delete;
  cWalls& operator=(const cWalls&) = delete;

  // Creates the textures of "PICTURES/wall/wall01.dds" .. "wall08.dds" in slot order; each loads
  // when first drawn, in 64 x 64 tiles of its own.
  void Load();
  // Makes every texture resident again.
  void Reload();
  // Frees the textures the display still holds; the slots become empty.
  void Release();

  // A cell's wall code v (1..16) draws with slot (v - 1) & 7.
  cTexture* textures[kTextures] = {};
};

// The wall textures.
#include "SGO/walls.h"

#include "directx/display.h"
#include "directx/texture.h"

#include <cstdio>

namespace {
constexpr int kWallTileSize = 64;
}

cWalls::~cWalls() { Release(); }

void cWalls::Load() {
  for (int i = 0; i < kTextures; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "PICTURES/wall/wall%02d.dds", i + 1);
    // A second Load replaces the textures of the first instead of leaving them on the display.
    gDisplay.FreeOwnedTexture(textures[i]);
    cTexture* texture = gDisplay.CreateTexture(name, nullptr);
    texture->tileWidthOverride = texture->tileHeightOverride = kWallTileSize;
    texture->packing = false;
    textures[i] = texture;
  }
}

void cWalls::Reload() {
  for (cTexture* texture : textures)
    if (texture != nullptr)
      LoadTexture(texture);
}

void cWalls::Release() {
  // At exit the display may have freed every texture before the world goes.
  for (cTexture*& texture : textures)
    gDisplay.FreeOwnedTexture(texture);
}

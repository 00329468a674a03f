// The body that the texture fuzz targets share: the input, with the target's magic written over
// its first four bytes, loaded into a texture from memory (as an archive entry) and from a disk
// file (as a stream), on a display with its staging ring. The decoder's fatal "Chyba dekomprese"
// only stops the tile here, so that fuzzing reaches everything behind it. Both forms must agree,
// and a loaded texture must hold no more tiles than its picture has room for.
#pragma once

#include "fuzzsupport.h"

#include "directx/display.h"
#include "directx/texture.h"
#include "directx/texturepacked.h"

#include <cstring>
#include <memory>
#include <string>

namespace fuzz {

inline void UseTextureDisplay() {
  if (gDisplay.DirectDraw)
    return;
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  device->SetVideoMemory(16u << 20, 4u << 20);
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  gDisplay.CreateStagingSurfaces();
  gPackedDecodeErrors.fatal = false;
}

inline int64_t CountTiles(const cTexture& t) {
  int64_t n = 0;
  for (const cTextureTile* row = t.firstTile.get(); row; row = row->down.get())
    for (const cTextureTile* tile = row; tile; tile = tile->right.get())
      ++n;
  return n;
}

// Loads the input both ways with the image index; true when it loaded.
inline bool LoadTextureInput(const char* magic, const uint8_t* data, size_t size, int32_t imageIndex) {
  SetUp();
  UseTextureDisplay();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 4)
    bytes.resize(4, '\0');
  std::memcpy(bytes.data(), magic, 4);
  WriteFile("fuzz.dds", bytes);
  bool loaded[2] = {false, false};
  int64_t tiles[2] = {0, 0};
  for (int form = 0; form < 2; ++form) {
    cTexture* t = gDisplay.CreateTexture("fuzz.dds", nullptr);
    t->imageIndex = imageIndex;
    const bool fatal = RunGuarded([&] {
      if (form == 0)
        createFromDDS(t, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
      else
        LoadTexture(t);
    });
    MOK_FUZZ_CHECK(!fatal);
    loaded[form] = t->firstTile != nullptr;
    tiles[form] = CountTiles(*t);
    if (loaded[form]) {
      MOK_FUZZ_CHECK(t->loadedWidth > 0 && t->loadedHeight > 0);
      const int64_t side = t->firstTile->width;
      MOK_FUZZ_CHECK(side > 0);
      MOK_FUZZ_CHECK(tiles[form] <= (t->loadedWidth / side + 2) * (t->loadedHeight / side + 2));
    }
    gDisplay.FreeTexture(t);
  }
  MOK_FUZZ_CHECK(loaded[0] == loaded[1]);
  MOK_FUZZ_CHECK(tiles[0] == tiles[1]);
  return loaded[0];
}

} // namespace fuzz

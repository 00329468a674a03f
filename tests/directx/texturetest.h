// The base of the texture suites: the display of DisplayTest with its texture pools emptied after
// each test, a counter of the emergency saves that internal inconsistencies make, and the pixels
// of a tile read back from its surface (its cell of a shared page).
#pragma once

#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "utils/appservices.h"
#include "utils/timer.h"

#include <cstring>
#include <vector>

inline int gEmergencySaves = 0;

class TextureTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The pool tests choose tile memory without the AGP switch the display starts with.
    gDisplay.UseAgpMemory = false;
    gEmergencySaves = 0;
    EmergencySaver saver;
    saver.isGameRunning = [] { return true; };
    saver.saveGame = [](const char*) { ++gEmergencySaves; };
    SetEmergencySaver(saver);
    gGameClock.now = 0;
  }
  void TearDown() override {
    gDisplay.ReleaseTextures();
    gDisplay.DeviceCaps.ReserveVideoMemory = gDisplay.DeviceCaps.LockOnTextureLoad = kConfigDefault;
    gDisplay.UseAgpMemory = false;
    gDisplay.FrameCounter = 0;
    gGameClock.now = 0;
    SetEmergencySaver(EmergencySaver{});
    DisplayTest::TearDown();
  }

  // The tile's pixels, rows of its surface (or cell) width, bytes per pixel as given.
  static std::vector<uint8_t> TileBytes(const cTextureTile& tile, size_t bytesPerPixel) {
    const platform::DdRect r = tile.CellRect();
    std::vector<uint8_t> out;
    const uint8_t* bits = tile.surface->Bits();
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* row = bits + static_cast<size_t>(y) * tile.surface->Pitch() + r.left * bytesPerPixel;
      out.insert(out.end(), row, row + (r.right - r.left) * bytesPerPixel);
    }
    return out;
  }

  // The tile of a grid at column c, row r.
  static const cTextureTile* TileAt(const cTexture& t, int c, int r) {
    const cTextureTile* tile = t.firstTile.get();
    for (int i = 0; i < r && tile; ++i)
      tile = tile->down.get();
    for (int i = 0; i < c && tile; ++i)
      tile = tile->right.get();
    return tile;
  }
};

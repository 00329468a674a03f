// The minimap: the whole map in a small rectangle of the in-game interface. It prepares a
// terrain image sampled from the terrain textures, a passability image or the map's own picture,
// turns them into a live and a remembered (darkened) image of display pixels, and keeps a
// display buffer in step with the fog of war (through the per-cell hooks that the fog calls)
// and with the dots of the soldiers the console player sees; it draws that buffer, the report
// marks and the view's frame on the back buffer and turns clicks into view positions.
#pragma once

#include "SGO/mapcoord.h"
#include "directx/surface.h"

#include <cstdint>
#include <memory>

class Image;

// What the minimap needs of the libraries above it: the report marks drawn over it (the game
// reports). Unset, no marks are drawn.
struct MinimapServices {
  void (*drawReportMarks)(int32_t left, int32_t top, int32_t width, int32_t height) = nullptr;
};
extern MinimapServices gMinimapServices;

class cLittleMap {
public:
  using CellHook = void (*)(int32_t x, int32_t y);
  static void IgnoreCell(int32_t, int32_t) {}

  // A lit and a dim display pixel per [wall 0..15][terrain code 0..15][height level 0..15].
  struct TableEntry {
    uint32_t lit = 0;
    uint32_t dim = 0;
  };
  static constexpr int32_t kTableEntries = 16 * 16 * 16;
  // The border of the image arrays and accumulators around the minimap's pixels.
  static constexpr int32_t kMargin = 5;

  cLittleMap() = default;
  ~cLittleMap();
  cLittleMap(const cLittleMap&) = delete;
  cLittleMap& operator=(const cLittleMap&) = delete;

  // Makes the minimap of width x height pixels for the map loaded now: its surface, buffers,
  // colour table, scales, named colours and hooks, and the terrain image as the current one.
  void Create(int32_t width, int32_t height);
  // 1 terrain image, 2 passability image, 0 the map picture or the colour table.
  void SetMode(int32_t newMode);
  // Empties the hooks and frees the buffers, images and surface; mode 0, no current image.
  void ReleaseAll();
  // After a lost display: the surface again at (width + 10) x height, black, everything to be
  // drawn again; false when the surface cannot be made.
  bool RecreateSurface();
  void ReleaseSurface();
  // Whether Create made a minimap that RecreateSurface can make again.
  bool Exists() const { return width > 0 && height > 0 && displayBuffer != nullptr; }

  // The images (littlemap2.cpp).
  void BuildTerrainImage(float brightness, bool smoothing);
  void BuildPassabilityImage();
  // The live and remembered images from the current image, the map picture or the colour
  // table, with the overlays of things and buildings.
  void BuildImages();

  // The display (littlemapdisplay.cpp). ApplyFog redraws the cells of a rectangle from the fog
  // state; Refresh updates the buffers (at most every 20 ms) and draws the minimap at (x, y) of
  // the back buffer with the report marks and the view frame.
  void ApplyFog(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void DrawUnitDots();
  void EraseUnitDots();
  void Refresh(int32_t x, int32_t y);
  // The view's first cell for a click at (px, py) of the minimap; ClickToView moves the view
  // there unless probeOnly.
  void ClickTarget(int32_t px, int32_t py, int32_t& column, int32_t& row) const;
  void ClickToView(int32_t px, int32_t py, bool probeOnly);
  MapCoord MinimapToMap(int32_t px, int32_t py) const;
  // Notifications that need nothing of the minimap.
  static void MinimapInvalidate() {}
  static void MinimapAlertAt(int32_t, int32_t, int32_t) {}
  static void MinimapOnZoomChanged() {}

  // The display pixel (px, py) of a buffer, clamped to the minimap; and a byte buffer's pixel.
  int32_t PixelIndex(int32_t px, int32_t py) const;
  uint32_t ReadPixel(const uint8_t* buffer, int32_t index) const;
  void WritePixel(uint8_t* buffer, int32_t index, uint32_t value) const;
  // The cell under a minimap pixel.
  MapCoord PixelCell(int32_t px, int32_t py) const;
  // Makes the scales again when the map's size is not the one they were made for.
  void KeepScalesForMap();
  // A map load sets the four scales to 0 while it reveals the units' sight, so that the fog
  // hooks it calls land on pixel (0, 0); the next Create or Refresh makes them for the new map.
  void ZeroScalesUntilRemade();

  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
  float sx = 0, sy = 0; // map to minimap
  float mx = 0, my = 0; // minimap to map
  // The map size the scales were made for.
  int32_t scaledW = 0;
  int32_t scaledH = 0;
  Image* mapPicture = nullptr;
  // 0x00BBGGRR pixels, (width + 10) x (height + 10), row stride width + 10.
  std::unique_ptr<uint32_t[]> terrainImage;
  std::unique_ptr<uint32_t[]> passabilityImage;
  uint32_t* currentImage = nullptr;
  int32_t mode = 0;

  // Named colours as display pixels.
  uint32_t kind1Colour = 0;
  uint32_t definition232Colour = 0;
  uint32_t definition233Colour = 0;
  uint32_t type89Colour = 0;
  uint32_t gradientColours[6] = {};
  uint32_t largeThingColour = 0;
  uint32_t playerColours[16] = {};

  cSurface surface;
  std::unique_ptr<TableEntry[]> colourTable;
  // Display pixels, (width + 10) x height, row stride width + 10.
  std::unique_ptr<uint8_t[]> liveImage;
  std::unique_ptr<uint8_t[]> rememberedImage;
  std::unique_ptr<uint8_t[]> displayBuffer;

  uint8_t fullFogNeeded = 1;
  uint8_t displayChanged = 0;
  uint8_t surfaceStale = 1;
  uint8_t imagesStale = 0;
  uint8_t dotsDrawn = 0;
  uint32_t lastRefreshTime = 0;
  // The speckle of trees draws from a generator of its own (the run-time rule), so that the
  // number of frames drawn never changes the program's other random draws.
  uint32_t speckleState = 1;

  // Dim: a cell explored for the first time, or no longer seen. Lit: a cell seen again.
  CellHook DimHook = IgnoreCell;
  CellHook LitHook = IgnoreCell;
  CellHook ClearHook = IgnoreCell;

private:
  int32_t Stride() const { return width + 2 * kMargin; }
  size_t BufferBytes() const;
  void FillColourTable();
  void TakeNamedColours();
  void InstallHooks();
  bool MakeSurface();
  bool PictureImages();
  void ApplyOverlays();
  int32_t SpeckleRand();
};

// The unit code's call whenever a unit's dot may change (creation, removal, a change of cell).
void MinimapUpdateUnit();

// Textures: a named picture whose image is a grid of square tiles, each tile one DirectDraw
// texture surface, loaded from the "DDS " file family on first use and kept in the display's
// usage lists so that the pools can unload what was drawn longest ago.
#pragma once

#include "platform/video/dddevice.h"
#include "platform/video/ddtypes.h"

#include <cstdint>
#include <memory>
#include <string>

class Stream;

// The tile format code of DXT3 tiles, beside the surface pixel-format codes 1 to 6.
inline constexpr int32_t kPixelFormatDxt3 = 7;

// A rectangle of the draw routines, in single-precision floats.
struct FloatRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// One tile of a texture's grid: its own surface, or a 64 x 64 cell of a shared page.
class cTextureTile {
public:
  // Gives the tile its surface; false when none could be had.
  bool Create(int32_t tileWidth, int32_t tileHeight, int32_t formatCode, bool packing);
  // Gives the surface back (to the pools for a square tile) and releases the neighbours.
  void Release();
  // The rectangle of the tile's pixels within its surface (the cell of a shared page).
  platform::DdRect CellRect() const;
  // The image pixels that the walks and the point query step over for this tile: 62 for a
  // tile in a cell of a shared page (its file carries each 62-pixel block one pixel in from the
  // edges of a 64-pixel block), else the tile's own width and height, all of which the loader
  // fills from the image.
  int32_t StepWidth() const { return cellColumn != -1 ? kPackedStep : width; }
  int32_t StepHeight() const { return cellColumn != -1 ? kPackedStep : height; }
  static constexpr int32_t kPackedStep = 62;

  platform::DdSurfacePtr surface;
  int32_t cellColumn = -1;
  int32_t cellRow = -1;
  // Within a row tiles link to the right; only the first tile of each row links downwards.
  std::unique_ptr<cTextureTile> right;
  std::unique_ptr<cTextureTile> down;
  // The tile's size in image pixels, and the texel size of its surface (256 in a shared page).
  int32_t width = 0;
  int32_t height = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  int32_t format = 0;
  bool nonLocal = false;
};

class cTexture {
public:
  cTexture() = default;
  ~cTexture();
  cTexture(const cTexture&) = delete;
  cTexture& operator=(const cTexture&) = delete;

  // Builds the grid for an area of the given size in a tile format (1, 5 or 7); sets the
  // loaded size on success.
  bool CreateTileGrid(int32_t areaWidth, int32_t areaHeight, int32_t formatCode);
  // The grid CreateTileGrid makes for an area: tiles across and down, and the tile size; false
  // for an empty area or tile.
  bool TileGridSize(int32_t areaWidth, int32_t areaHeight, int32_t& across, int32_t& down, int32_t& tileWidth,
                    int32_t& tileHeight) const;
  // Finds the file in the mounted archives or on the disk and reads it into the tiles.
  bool LoadFromFile(const char* name);
  // Releases the tiles, forgets the name and leaves the usage lists.
  void Release();
  // Releases only the grid, keeping the name: the texture loads again on its next use.
  void ReleaseTiles();
  // The usage lists of the display: to the front of the list the resident flag selects, and out.
  void MoveToFront();
  void Unlink();
  // The colour (red in bits 0-7 ... alpha in 24-31) of the texture at a point of a destination
  // rectangle that shows the source rectangle (the whole texture when none); 0 off the texture.
  // A destination rectangle of zero width or height takes the source's size, written back.
  uint32_t GetPixelColor(FloatRect& destRect, const FloatRect* source, int32_t x, int32_t y);

  // The packed readers (texture_DDSL, texture_DDSR): from a stream positioned at the magic.
  bool CreateFromDDSLFile(Stream* file);
  bool CreateFromDDSLFile(const uint8_t* block, uint32_t size);
  bool CreateFromDDSRFile(Stream* file);
  bool CreateFromDDSRFile(const uint8_t* block, uint32_t size);

  std::unique_ptr<cTextureTile> firstTile;
  int32_t loadedWidth = 0;
  int32_t loadedHeight = 0;
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  int32_t useCount = 0;
  uint32_t lastUseTime = 0;  // game-clock milliseconds; 0 means never
  uint32_t lastUseFrame = 0; // the display's frame counter
  std::string fileName;
  int32_t usageScore = 0;
  int32_t nonLocalTileCount = 0;
  int32_t localTileCount = 0;
  int32_t tileWidthOverride = 0;
  int32_t tileHeightOverride = 0;
  int32_t imageIndex = -1; // the picture of a "DDS2" file, one per band; -1 chooses by rectangle
  // While set, square 64 x 64 tiles of format 5 sit in cells of shared pages.
  bool packing = true;
  // The display's texture list.
  cTexture* nextTexture = nullptr;
  cTexture* prevTexture = nullptr;
  // The usage list: the next newer and the next older texture.
  cTexture* newer = nullptr;
  cTexture* older = nullptr;
  int32_t sizeClass = 0;
  // Selects the second usage list of the class, which eviction takes from only as a last resort.
  bool resident = false;
  bool hasSourceRect = false;
  platform::DdRect sourceRect;
};

// Reads a file of the family from the stream's position, or from a block that holds the whole
// file, into the texture's tiles.
bool createFromDDS(cTexture* texture, Stream* file);
bool createFromDDS(cTexture* texture, const uint8_t* block, uint32_t size);

// Makes the texture resident if it is not, and records the use. Every routine that draws or
// reads a texture calls it first.
void LoadTexture(cTexture* texture);

// The duration in milliseconds of the most recent texture load; the main loop clears it at the
// start of each pass and keeps it out of the game's clock.
extern uint32_t LastTextureLoadTime;

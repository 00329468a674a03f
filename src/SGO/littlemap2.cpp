// The minimap object and its images: creation, the colour table, the terrain and passability
// images and the live and remembered images built from them.
#include "SGO/littlemap2.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/guihooks.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/texture.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/dataarchive.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns the map into two pixel buffers in the surface's pixel size, one for the live view and one
// darkened for the remembered view. Create makes the surface, the native colours and the scales,
// then selects mode 1, whose picture is painted from terrain textures; mode 2 uses a passability
// picture. BuildImages converts the selected picture, or failing that a bitmap or the colour
// table, into both buffers, and ApplyOverlays then marks things and owners on top. Changes only
// set imagesStale and surfaceStale; BuildImages clears the first. The scales have to exist before
// a picture is built, because they place each cell on its pixel.
MinimapServices gMinimapServices;

namespace {

constexpr const char* kMinimapSource = "SGO\\littlemap2";
// Side of a terrain tile in texels. It has to stay a power of two, because BuildTerrainImage wraps
// its coordinates with a mask of kTile - 1.
constexpr int32_t kTile = 256;

struct MinimapRgb {
  uint8_t r, g, b;
};

// Indexed by the low four bits of a cell's terrain type, so it needs all 16 entries.
constexpr MinimapRgb kTerrainColours[16] = {
    {0, 0, 0},       {234, 205, 109}, {117, 106, 96}, {66, 88, 48},    {100, 80, 82},  {98, 96, 72},
    {52, 110, 40},   {72, 100, 52},   {108, 110, 80}, {32, 64, 47},    {176, 192, 233}, {100, 100, 100},
    {76, 90, 60},    {118, 182, 255}, {107, 164, 230}, {100, 100, 100},
};
// Brightness by terrain height 0 to 7; FillColourTable uses 0 for heights from 8 up.
constexpr float kLevelFactors[8] = {0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f, 1.00f};
constexpr MinimapRgb kGradient[6] = {{223, 53, 65}, {191, 54, 58}, {159, 55, 51},
                              {127, 56, 44}, {95, 57, 37},  {63, 58, 30}};

// An integer times a float factor, formed in double from the float's exact value and cut
// toward zero.
int32_t Times(int32_t value, float factor) {
  // The float's exact value matters at whole results: 100 times 0.70f is 69.9999988 here and gives
  // 69, where a product rounded to float would give 70.
  return static_cast<int32_t>(static_cast<double>(value) * static_cast<double>(factor));
}

// Red goes in the lowest byte, so (187, 164, 87) becomes 0x57A4BB. Each channel must already lie
// in 0 to 255, since a larger or negative one would spill into its neighbours.
uint32_t PackBgr(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
int32_t Red(uint32_t bgr) { return static_cast<int32_t>(bgr & 0xFF); }
int32_t Green(uint32_t bgr) { return static_cast<int32_t>(bgr >> 8 & 0xFF); }
int32_t Blue(uint32_t bgr) { return static_cast<int32_t>(bgr >> 16 & 0xFF); }

// Called from the slow loops of image building, about once in ten rows, so that sound is still
// serviced while they run.
void KeepSoundAlive() {
  if (gSoundOn)
    UpdateSound();
}

const sObjectDefinition* MinimapThingDefinition(int16_t thing) {
  // The sign is dropped, so -5 and 5 name the same definition. Widening to 32 bits first keeps the
  // absolute value of -32768 representable.
  const int32_t id = std::abs(static_cast<int32_t>(thing));
  if (id == 0 || id >= cObjekty::kDefinitions)
    return nullptr;
  return &gWorld.objekty.definitions[id];
}

bool IsLargeThing(const sObjectDefinition* definition) {
  // Accepts null, so the result of MinimapThingDefinition can be passed straight in, also for a
  // cell without a thing.
  return definition != nullptr && (definition->Size_LT > 9 || definition->Size_RT > 9);
}

// The terrain code a cell shows on the minimap: its own, or 2 under a large thing.
int32_t ShownTerrain(const MapCell& cell) {
  // Reads the live contents, not the remembered ones. A cell of type 6 under a thing with Size_LT
  // 10 shows 2; with both sizes at 9 or less it shows 6.
  return IsLargeThing(MinimapThingDefinition(cell.contents.thing)) ? 2 : cell.terrainType & 15;
}

int32_t ConsoleRace() {
  const cPlayer* player = gGame.ConsolePlayer;
  // The fallback 0 matches none of the races that ApplyOverlays tests for, so without a console
  // player the race marks are left out.
  return player != nullptr && player->Race != nullptr ? player->Race->Id : 0;
}

// The player whose colour a building occupant of the cell shows, by the live (0) or the
// remembered (1) display record.
const cPlayer* BuildingPlayer(int16_t occupant, int32_t record) {
  // The sign of the occupant is ignored and slot 0 means nobody. The result can also be null for a
  // building whose town has no owner, so callers have to test it.
  const int32_t slot = std::abs(static_cast<int32_t>(occupant));
  if (slot == 0 || slot >= cObjekty::kUnitSlots)
    return nullptr;
  const cHouse* house = gWorld.objekty.units[slot].building;
  if (house == nullptr || house->info[record].town == nullptr)
    return nullptr;
  return house->info[record].town->OwnerPlayer;
}

// Gives -1 when there is no building or no type, which cannot equal the type number compared in
// ApplyOverlays.
int32_t MinimapBuildingType(int16_t occupant) {
  const int32_t slot = std::abs(static_cast<int32_t>(occupant));
  if (slot == 0 || slot >= cObjekty::kUnitSlots)
    return -1;
  const cHouse* house = gWorld.objekty.units[slot].building;
  return house != nullptr && house->buildingType != nullptr ? house->buildingType->Id : -1;
}

// One tile of 0x00BBGGRR texels of a terrain code: its flat colour, or its texture's pixels.
void MakeTerrainTile(int32_t code, bool present, bool smoothing, uint32_t* tile) {
  const MinimapRgb base = kTerrainColours[code];
  // The flat colour is laid down first, so each early return below still leaves a complete tile,
  // and a texture smaller than 256 x 256 leaves this colour around its pixels.
  std::fill(tile, tile + kTile * kTile, PackBgr(Times(base.r, 0.8f), Times(base.g, 0.8f), Times(base.b, 0.8f)));
  // A code that does not occur on the map skips the texture load. Codes 11 and 12 keep the flat
  // colour even when they occur.
  if (!present || code == 11 || code == 12)
    return;
  KeepSoundAlive();
  cTexture* texture = gWorld.terrainTextures.largeSets[code].large[0];
  if (texture != nullptr)
    LoadTexture(texture);
  KeepSoundAlive();
  // Checked after the load, since LoadTexture may leave the texture without a surface; the tile
  // then stays flat.
  if (texture == nullptr || !texture->firstTile || !texture->firstTile->surface)
    return;
  const cTextureTile& first = *texture->firstTile;
  if (first.format < kPixelFormatR5G6B5 || first.format > kPixelFormatA8R8G8B8)
    return; // compressed texels cannot be read one by one
  platform::SurfaceLock lock;
  lock.desc.size = sizeof(platform::SurfaceDesc);
  const HRESULT result = first.surface->Lock(nullptr, lock, platform::DDLOCK_WAIT);
  if (result != platform::DD_OK) {
    LogDxError(result, kMinimapSource, __LINE__);
    return;
  }
  const int32_t w = std::min(kTile, first.surface->Width()), h = std::min(kTile, first.surface->Height());
  // The texels are copied out in one pass so that the surface can be unlocked before the slower
  // smoothing starts.
  std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t r, g, b, a;
      colorToRGB(first.format, GetPixel(lock, x, y), &r, &g, &b, &a);
      texels[static_cast<size_t>(y) * w + x] = PackBgr(r, g, b);
    }
  first.surface->Unlock(nullptr);
  if (!smoothing) {
    for (int32_t y = 0; y < h; ++y) {
      if (y % 10 == 0)
        KeepSoundAlive();
      // Source rows are w texels apart but tile rows are kTile apart, so the copy goes row by row.
      std::copy_n(&texels[static_cast<size_t>(y) * w], w, tile + y * kTile);
    }
    return;
  }
  // The 3 x 3 average of every texel, clipped to the tile: the sums of three neighbours along
  // each row first, then of three of those along each column, which adds the same texels.
  const size_t count = static_cast<size_t>(w) * h;
  // One allocation holds three planes of row sums. A sum is at most 3 * 255 = 765, which fits 16
  // bits.
  std::vector<uint16_t> across(3 * count);
  uint16_t* const ar = across.data();
  uint16_t* const ag = ar + count;
  uint16_t* const ab = ag + count;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = &texels[static_cast<size_t>(y) * w];
    for (int32_t x = 0; x < w; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
        r += row[i] & 0xFF;
        g += row[i] >> 8 & 0xFF;
        b += row[i] >> 16 & 0xFF;
      }
      const size_t at = static_cast<size_t>(y) * w + x;
      ar[at] = static_cast<uint16_t>(r);
      ag[at] = static_cast<uint16_t>(g);
      ab[at] = static_cast<uint16_t>(b);
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    if (y % 10 == 0)
      KeepSoundAlive();
    const int32_t top = std::max(0, y - 1), bottom = std::min(h - 1, y + 1);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t j = top; j <= bottom; ++j) {
        const size_t at = static_cast<size_t>(j) * w + x;
        r += ar[at];
        g += ag[at];
        b += ab[at];
      }
      // The number of texels in the clipped window: 9 inside, 6 on an edge and 4 in a corner when
      // the texture is at least 2 x 2. Dividing by the true count keeps the borders from
      // darkening.
      const auto n = static_cast<uint32_t>((bottom - top + 1) * (std::min(w - 1, x + 1) - std::max(0, x - 1) + 1));
      // Inside the tile the average is of nine texels: a division by a constant, which the
      // compiler makes a multiplication. The sums are never negative.
      if (n == 9)
        tile[y * kTile + x] =
            PackBgr(static_cast<int32_t>(r / 9), static_cast<int32_t>(g / 9), static_cast<int32_t>(b / 9));
      else
        tile[y * kTile + x] =
            PackBgr(static_cast<int32_t>(r / n), static_cast<int32_t>(g / n), static_cast<int32_t>(b / n));
    }
  }
}

} // namespace

cLittleMap::~cLittleMap() {
  ReleaseAll();
  surface.WaitAsyncSave();
}

// Size of the display, live and remembered buffers. It depends on bytesPerPixel, so it is only
// right once Create has read the surface's format.
size_t cLittleMap::BufferBytes() const {
  return static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(Stride()) * static_cast<size_t>(height);
}

void cLittleMap::ReleaseAll() {
  // The hooks are pointed at IgnoreCell before the buffers go, so a cell change reported through
  // them afterwards does not reach freed memory.
  DimHook = LitHook = ClearHook = IgnoreCell;
  displayBuffer.reset();
  liveImage.reset();
  rememberedImage.reset();
  terrainImage.reset();
  passabilityImage.reset();
  surface.Release();
  // currentImage only borrows terrainImage or passabilityImage, both just freed. Mode 0 also makes
  // the SetMode(1) at the end of Create take effect instead of returning early as unchanged.
  currentImage = nullptr;
  mode = 0;
}

bool cLittleMap::MakeSurface() {
  surface.Release();
  // The surface is wider than the minimap by kMargin on both sides, but not taller.
  if (surface.Create(width + 2 * kMargin, height) != platform::DD_OK || !surface.surface)
    return false;
  surface.FillRect(0, nullptr);
  return true;
}

void cLittleMap::KeepScalesForMap() {
  const cMapa& map = gWorld.mapa;
  // Only the map's size is compared. A change of the minimap's own size needs scaledW and scaledH
  // reset first, as Create does.
  if (map.W == scaledW && map.H == scaledH)
    return;
  TruncatingRoundingGuard guard;
  scaledW = map.W;
  scaledH = map.H;
  // A map or a minimap without extent has no scale (the division would be by zero).
  sx = map.W > 0 ? static_cast<float>(static_cast<double>(width - 1) / map.W) : 0.0f;
  sy = map.H > 0 ? static_cast<float>(static_cast<double>(height - 1) / map.H) : 0.0f;
  mx = width > 1 ? static_cast<float>(static_cast<double>(map.W - 1) / (width - 1)) : 0.0f;
  my = height > 1 ? static_cast<float>(static_cast<double>(map.H - 1) / (height - 1)) : 0.0f;
  // The live and remembered images follow the new scales at the next update.
  imagesStale = 1;
}

void cLittleMap::ZeroScalesUntilRemade() {
  // With zero scales each pixel maps to cell (0, 0) and each cell to pixel (0, 0), so lookups stay
  // defined meanwhile.
  sx = sy = mx = my = 0.0f;
  // No map has this size: the next KeepScalesForMap makes the scales.
  scaledW = scaledH = -1;
}

void cLittleMap::Create(int32_t newWidth, int32_t newHeight) {
  TruncatingRoundingGuard guard;
  // Comes first because it drops the old images and resets the mode; the sizes below may then
  // change freely.
  ReleaseAll();
  width = std::max(newWidth, 0);
  height = std::max(newHeight, 0);
  bytesPerPixel = 2;
  lastRefreshTime = 0;
  mapPicture = nullptr;
  const std::string pictureName = gScriptFileGlobals.ScriptMap + "-.bmp";
  if (FileExists(pictureName) && gWorldGuiHooks.loadImage != nullptr)
    mapPicture = gWorldGuiHooks.loadImage(pictureName.c_str());
  // If the surface cannot be made, the pixel size stays at 2 and the buffers are still allocated.
  if (MakeSurface()) {
    switch (surface.pixelFormat) {
    case kPixelFormatR8G8B8:
      bytesPerPixel = 3;
      break;
    case kPixelFormatX8R8G8B8:
    case kPixelFormatA8R8G8B8:
      bytesPerPixel = 4;
      break;
    default:
      bytesPerPixel = 2;
    }
  }
  // make_unique clears the buffers, so they hold zeros until the first BuildImages.
  displayBuffer = std::make_unique<uint8_t[]>(BufferBytes());
  liveImage = std::make_unique<uint8_t[]>(BufferBytes());
  rememberedImage = std::make_unique<uint8_t[]>(BufferBytes());
  FillColourTable();
  // Forces new scales even when the map has kept its size, because width and height may have
  // changed. SetMode(1) below builds the terrain image from these scales.
  scaledW = scaledH = -1;
  KeepScalesForMap();
  TakeNamedColours();
  InstallHooks();
  imagesStale = 1;
  fullFogNeeded = 0;
  surfaceStale = 0;
  SetMode(1);
}

void cLittleMap::FillColourTable() {
  colourTable = std::make_unique<TableEntry[]>(kTableEntries);
  for (int32_t w = 0; w < 16; ++w)
    for (int32_t t = 0; t < 16; ++t)
      for (int32_t k = 0; k < 16; ++k) {
        // A wall replaces the terrain colour with one dark blue, whatever the terrain type.
        const MinimapRgb base = w != 0 ? MinimapRgb{0, 0, 40} : kTerrainColours[t];
        const float f = k < 8 ? kLevelFactors[k] : 0.0f;
        const int32_t r = Times(base.r, f), g = Times(base.g, f), b = Times(base.b, f);
        // The index is (wall * 16 + terrain) * 16 + height, and BuildImages has to use the same
        // order.
        TableEntry& entry = colourTable[(w * 16 + t) * 16 + k];
        entry.lit = surface.toColor(r, g, b, 255);
        // Dimming starts from the already truncated lit values. Terrain 1 at height 0 is (234,
        // 205, 109) times 0.65, lit (152, 133, 70), and times 0.3 again, dim (45, 39, 21).
        entry.dim = surface.toColor(Times(r, 0.3f), Times(g, 0.3f), Times(b, 0.3f), 255);
      }
}

void cLittleMap::TakeNamedColours() {
  // Converts to the surface's own pixel values, so these colours must be taken after MakeSurface
  // and again whenever the pixel format changes.
  const auto colour = [this](MinimapRgb c) { return surface.toColor(c.r, c.g, c.b, 255); };
  kind1Colour = colour({0, 80, 30});
  definition232Colour = colour({149, 149, 0});
  definition233Colour = colour({149, 50, 17});
  type89Colour = colour({160, 160, 160});
  for (int32_t i = 0; i < 6; ++i)
    gradientColours[i] = colour(kGradient[i]);
  largeThingColour = colour({196, 196, 196});
  // Slot 0 is skipped and at most slots 1 to 15 are filled, the same range of IDs that
  // ApplyOverlays accepts.
  const int32_t players = std::min(gGame.PlayerCount, 16);
  for (int32_t i = 1; i < players; ++i)
    if (gGame.Players && gGame.Players[i]) {
      const uint8_t* c = gGame.Players[i]->Colour;
      playerColours[i] = colour({c[0], c[1], c[2]});
    }
}

void cLittleMap::SetMode(int32_t newMode) {
  if (newMode == mode)
    return;
  mode = newMode;
  // The pictures of modes 1 and 2 are built on first use and kept until ReleaseAll, so switching
  // back and forth does not rebuild them.
  if (newMode == 1) {
    if (!terrainImage)
      BuildTerrainImage(0.5f, true);
    currentImage = terrainImage.get();
  } else if (newMode == 2) {
    if (!passabilityImage)
      BuildPassabilityImage();
    currentImage = passabilityImage.get();
  } else {
    // Without a picture, BuildImages falls back to the map's bitmap or the colour table.
    currentImage = nullptr;
  }
  imagesStale = 1;
  surfaceStale = 1;
}

bool cLittleMap::RecreateSurface() {
  if (!MakeSurface())
    return false;
  // The buffers and pictures in memory survive the loss of the surface; the flags make them get
  // converted and drawn again.
  imagesStale = 1;
  surfaceStale = 1;
  return true;
}

void cLittleMap::ReleaseSurface() { surface.Release(); }

void cLittleMap::BuildTerrainImage(float brightness, bool smoothing) {
  TruncatingRoundingGuard guard;
  const cMapa& map = gWorld.mapa;
  bool present[16] = {};
  // Code 2 is needed even if no cell has it, because ShownTerrain gives it for cells under a large
  // thing.
  present[2] = true;
  for (int32_t x = 0; x < map.W; ++x)
    for (int32_t y = 0; y < map.H; ++y)
      present[map.Cell(x, y).terrainType & 15] = true;
  std::vector<uint32_t> tiles(static_cast<size_t>(16) * kTile * kTile);
  for (int32_t t = 0; t < 16; ++t)
    MakeTerrainTile(t, present[t], smoothing, &tiles[static_cast<size_t>(t) * kTile * kTile]);

  const int32_t stride = Stride(), rows = height + 2 * kMargin;
  struct Sum {
    uint32_t r = 0, g = 0, b = 0, n = 0;
  };
  // The margin around the minimap takes the writes of cells on the border, whose 3 x 3 patch
  // reaches one pixel outside, so the inner loop needs no bounds test.
  std::vector<Sum> sums(static_cast<size_t>(stride) * rows);
  for (int32_t y = 0; y < map.H; ++y) {
    if (y % 10 == 0)
      KeepSoundAlive();
    for (int32_t x = 0; x < map.W; ++x) {
      const int32_t px = std::clamp(static_cast<int32_t>(static_cast<float>(x) * sx), 0, width - 1);
      const int32_t py = std::clamp(static_cast<int32_t>(static_cast<float>(y) * sy), 0, height - 1);
      const MapCell& cell = map.Cell(x, y);
      const uint32_t* tile = &tiles[static_cast<size_t>(ShownTerrain(cell)) * kTile * kTile];
      for (int32_t e = -1; e <= 1; ++e)
        for (int32_t d = -1; d <= 1; ++d) {
          Sum& sum = sums[static_cast<size_t>(py + kMargin + e) * stride + px + kMargin + d];
          // A wall is counted but adds no colour, so it darkens the average: a pixel reached by
          // one wall and one cell of red 180 gets 90, and 45 after a brightness of 0.5.
          ++sum.n;
          if (cell.wallTexture != 0)
            continue;
          // Texels are picked by minimap pixel, not by cell, so the texture runs on across
          // neighbouring cells. The mask wraps both ways: -1 becomes 255 and 256 becomes 0.
          const uint32_t t = tile[((py + e) & (kTile - 1)) * kTile + ((px + d) & (kTile - 1))];
          sum.r += static_cast<uint32_t>(Red(t));
          sum.g += static_cast<uint32_t>(Green(t));
          sum.b += static_cast<uint32_t>(Blue(t));
        }
    }
  }
  terrainImage = std::make_unique<uint32_t[]>(static_cast<size_t>(stride) * rows);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      Sum s = sums[static_cast<size_t>(y + kMargin) * stride + x + kMargin];
      // A pixel that no cell reaches stays black. This happens when cells lie more than 3 pixels
      // apart: at a scale of 4, cells 0 and 1 cover pixels 0 to 1 and 3 to 5, leaving 2.
      if (s.n > 0) {
        s.r /= s.n;
        s.g /= s.n;
        s.b /= s.n;
      }
      // The margin of the sums is dropped here: pixel (0, 0) is stored at index 0, as BuildImages
      // expects.
      terrainImage[static_cast<size_t>(y) * stride + x] =
          PackBgr(Times(static_cast<int32_t>(s.r), brightness), Times(static_cast<int32_t>(s.g), brightness),
                  Times(static_cast<int32_t>(s.b), brightness));
    }
}

void cLittleMap::BuildPassabilityImage() {
  TruncatingRoundingGuard guard;
  const cMapa& map = gWorld.mapa;
  const int32_t stride = Stride(), rows = height + 2 * kMargin;
  std::vector<uint8_t> mask(static_cast<size_t>(stride) * rows);
  const auto pixelOf = [this](int32_t x, int32_t y) {
    return MapCoord{std::clamp(static_cast<int32_t>(static_cast<float>(x) * sx), 0, width - 1),
                    std::clamp(static_cast<int32_t>(static_cast<float>(y) * sy), 0, height - 1)};
  };
  for (int32_t y = 0; y < map.H; ++y) {
    if (y % 10 == 0)
      gDisplay.UpdateCursor();
    for (int32_t x = 0; x < map.W; ++x) {
      const MapCell& cell = map.Cell(x, y);
      const int32_t code = ShownTerrain(cell);
      // Terrain blocks only on maps without walls; where mapHasWalls is set, walls alone decide.
      // Code 2 includes cells under large things.
      const bool blockingTerrain = code == 2 || code == 9 || code == 13 || code == 14;
      if (cell.wallTexture != 0 || (gWorld.mapHasWalls == 0 && blockingTerrain))
        continue;
      const MapCoord p = pixelOf(x, y);
      // Fills the gap back to the pixel of the diagonal neighbour when the minimap is larger than
      // the map. At a scale of 2, cell (3, 3) lies on pixel 6 and its neighbour on 4, so pixels 5
      // and 6 are set on both axes. Cells in the first row or column set just their own pixel.
      const MapCoord q = x > 0 && y > 0 ? pixelOf(x - 1, y - 1) : p;
      mask[static_cast<size_t>(p.y + kMargin) * stride + p.x + kMargin] = 1;
      for (int32_t j = q.y + 1; j <= p.y; ++j)
        for (int32_t i = q.x + 1; i <= p.x; ++i)
          mask[static_cast<size_t>(j + kMargin) * stride + i + kMargin] = 1;
    }
  }
  constexpr float q = 1.0f / 9.0f;
  passabilityImage = std::make_unique<uint32_t[]>(static_cast<size_t>(stride) * rows);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel = 0xEEEEEE;
      if (mask[static_cast<size_t>(y + kMargin) * stride + x + kMargin] != 0) {
        int32_t n = 0;
        for (int32_t e = -1; e <= 1; ++e)
          for (int32_t d = -1; d <= 1; ++d)
            n += mask[static_cast<size_t>(y + kMargin + e) * stride + x + kMargin + d];
        // Counts the passable pixels of the 3 x 3 block, the centre included, so n is 1 to 9 and
        // open ground gets darker away from its borders: n = 1 gives 230, n = 6 gives 107. For n =
        // 9 the float 1/9 is slightly too large, so 33.999998 is cut to 33.
        const auto g = static_cast<int32_t>(255.0 - static_cast<double>(n) * static_cast<double>(q) * 221.0);
        pixel = PackBgr(g, g, g);
      }
      passabilityImage[static_cast<size_t>(y) * stride + x] = pixel;
    }
}

int32_t cLittleMap::PixelIndex(int32_t px, int32_t py) const {
  // Positions outside the minimap land on its nearest edge pixel. The inner max keeps the upper
  // bound from falling below the lower one when a side is 0.
  return std::clamp(py, 0, std::max(height - 1, 0)) * Stride() + std::clamp(px, 0, std::max(width - 1, 0));
}

uint32_t cLittleMap::ReadPixel(const uint8_t* buffer, int32_t index) const {
  // Handles pixels of 4 bytes and treats all other sizes as 2; BuildImages turns the remaining
  // sizes away before it reads or writes. Copying with memcpy avoids alignment and aliasing
  // trouble on the byte buffer.
  if (bytesPerPixel == 4) {
    uint32_t v;
    std::memcpy(&v, buffer + static_cast<size_t>(index) * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, buffer + static_cast<size_t>(index) * 2, 2);
  return v;
}

void cLittleMap::WritePixel(uint8_t* buffer, int32_t index, uint32_t value) const {
  if (bytesPerPixel == 4) {
    std::memcpy(buffer + static_cast<size_t>(index) * 4, &value, 4);
    return;
  }
  // Only the low 16 bits are stored, so the value must already be a 16-bit colour.
  const auto v = static_cast<uint16_t>(value);
  std::memcpy(buffer + static_cast<size_t>(index) * 2, &v, 2);
}

MapCoord cLittleMap::PixelCell(int32_t px, int32_t py) const {
  // Cuts toward zero and does not check the result against the map, so callers test IsInsideMap.
  return MapCoord{static_cast<int32_t>(static_cast<float>(px) * mx), static_cast<int32_t>(static_cast<float>(py) * my)};
}

int32_t cLittleMap::SpeckleRand() {
  // A linear congruential step whose state belongs to the minimap, so drawing speckles does not
  // advance another random sequence. The result is 0 to 32767.
  speckleState = speckleState * 214013u + 2531011u;
  return static_cast<int32_t>((speckleState >> 16) & 0x7FFF);
}

bool cLittleMap::PictureImages() {
  // Only for 16-bit pixels, which are read and written below as R5G6B5.
  if (bytesPerPixel != 2 || mapPicture == nullptr || gWorldGuiHooks.imageSurface == nullptr)
    return false;
  cSurface* picture = gWorldGuiHooks.imageSurface(mapPicture);
  if (picture == nullptr || !picture->surface)
    return false;
  // The cached picture itself is replaced by one of the minimap's size, so the next call finds
  // matching sizes and skips this. The copy is needed because Release drops the only pixels there
  // are to stretch from.
  if (picture->width != width || picture->height != height) {
    cSurface copy;
    if (copy.Create(picture->width, picture->height) != platform::DD_OK)
      return false;
    copy.Blit(0, 0, picture, nullptr);
    picture->Release();
    if (picture->Create(width, height) != platform::DD_OK) {
      copy.Release();
      return false;
    }
    platform::DdRect whole{0, 0, copy.width, copy.height};
    platform::DdRect target{0, 0, width, height};
    picture->StretchBlit(&target, &copy, &whole);
    copy.Release();
  }
  platform::SurfaceLock lock;
  if (picture->Lock(&lock, nullptr) != platform::DD_OK)
    return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t r, g, b, a;
      colorToRGB(kPixelFormatR5G6B5, GetPixel(lock, x, y), &r, &g, &b, &a);
      // The live image gets 0.6 of the bitmap's brightness, the remembered one 0.3 of that: a
      // channel of 200 becomes 120 and then 36.
      const int32_t lr = Times(r, 0.6f), lg = Times(g, 0.6f), lb = Times(b, 0.6f);
      const int32_t index = y * Stride() + x;
      WritePixel(liveImage.get(), index, rGBToColor(kPixelFormatR5G6B5, lr, lg, lb, 255));
      WritePixel(rememberedImage.get(), index,
                 rGBToColor(kPixelFormatR5G6B5, Times(lr, 0.3f), Times(lg, 0.3f), Times(lb, 0.3f), 255));
    }
  picture->Unlock();
  return true;
}

void cLittleMap::BuildImages() {
  if (bytesPerPixel != 2 && bytesPerPixel != 4) {
    // Clears the flag although nothing was built, so an unsupported pixel size is not tried again
    // at each update.
    imagesStale = 0;
    return;
  }
  // Before Create there is nothing to write to; the flag stays set, so the images are still due.
  if (!liveImage)
    return;
  TruncatingRoundingGuard guard;
  KeepScalesForMap();
  const bool fromPicture = PictureImages();
  // A selected picture overwrites whatever PictureImages wrote, so the bitmap shows only in modes
  // other than 1 and 2.
  if (currentImage != nullptr) {
    const int32_t code = bytesPerPixel == 2 ? kPixelFormatR5G6B5 : kPixelFormatX8R8G8B8;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t index = y * Stride() + x;
        const uint32_t c = currentImage[index];
        WritePixel(liveImage.get(), index, rGBToColor(code, Red(c), Green(c), Blue(c), 255));
        WritePixel(rememberedImage.get(), index,
                   rGBToColor(code, Times(Red(c), 0.3f), Times(Green(c), 0.3f), Times(Blue(c), 0.3f), 255));
      }
  } else if (!fromPicture) {
    const cMapa& map = gWorld.mapa;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const MapCoord c = PixelCell(x, y);
        // Pixels without a cell keep what the buffers held before.
        if (!map.IsInsideMap(c.x, c.y))
          continue;
        const MapCell& cell = map.Cell(c.x, c.y);
        const int32_t wall = cell.wallTexture != 0 ? 1 : 0, t = cell.terrainType & 15;
        const int32_t index = y * Stride() + x;
        // Wall and terrain type are shared by both images; only the height differs, live for the
        // lit colour and remembered for the dim one. The height has to be below 16, or the index
        // would run into the next terrain.
        WritePixel(liveImage.get(), index, colourTable[(wall * 16 + t) * 16 + cell.terrain.height].lit);
        WritePixel(rememberedImage.get(), index,
                   colourTable[(wall * 16 + t) * 16 + cell.rememberedTerrain.height].dim);
      }
  }
  // Has to follow the base images, since the marks overwrite pixels or add to them.
  ApplyOverlays();
  fullFogNeeded = 1;
  // Cleared last, because KeepScalesForMap above may have set it again.
  imagesStale = 0;
}

void cLittleMap::ApplyOverlays() {
  const cMapa& map = gWorld.mapa;
  const int32_t race = ConsoleRace();
  const bool plain = mapPicture == nullptr && currentImage == nullptr;
  // The outermost pixels are left out so that the five-pixel cross below stays inside the image.
  // Marks are made per pixel, so on a minimap larger than the map one cell can be marked several
  // times.
  for (int32_t y = 1; y <= height - 2; ++y)
    for (int32_t x = 1; x <= width - 2; ++x) {
      const MapCoord c = PixelCell(x, y);
      if (!map.IsInsideMap(c.x, c.y))
        continue;
      const MapCell& cell = map.Cell(c.x, c.y);
      const int32_t index = y * Stride() + x;
      // Layer 0 pairs the live image with the live contents, layer 1 the remembered image with the
      // remembered contents. Within a layer the later marks win over the earlier ones.
      for (int32_t layer = 0; layer < 2; ++layer) {
        uint8_t* image = layer == 0 ? liveImage.get() : rememberedImage.get();
        const CellContents& contents = layer == 0 ? cell.contents : cell.remembered;
        const sObjectDefinition* thing = MinimapThingDefinition(contents.thing);
        const int32_t id = std::abs(static_cast<int32_t>(contents.thing));
        if (thing != nullptr && thing->kind == 1)
          for (const int32_t at : {index, index - 1, index + 1, index - Stride(), index + Stride()}) {
            uint32_t value = kind1Colour;
            if (bytesPerPixel == 2)
              value += static_cast<uint32_t>(SpeckleRand() % 8) * 2048u;
            WritePixel(image, at, value);
          }
        if (plain && IsLargeThing(thing))
          WritePixel(image, index, largeThingColour);
        if (id == 232)
          WritePixel(image, index, definition232Colour);
        if (race == 3 && id == 233)
          WritePixel(image, index, definition233Colour);
        if (race == 4 && id >= 129 && id <= 134)
          WritePixel(image, index, gradientColours[id - 129]);
        if (race == 2 && MinimapBuildingType(contents.occupant) == 89)
          WritePixel(image, index, type89Colour);
        const cPlayer* owner = BuildingPlayer(contents.occupant, layer);
        // The ID is checked against the range of playerColours before it is used as an index; ID 0
        // gets no mark.
        if (owner == nullptr || owner->ID < 1 || owner->ID >= 16)
          continue;
        if (bytesPerPixel == 4) {
          // With 4-byte pixels the colour stored by TakeNamedColours replaces the pixel. With
          // 2-byte pixels the player's current colour is added to it instead.
          WritePixel(image, index, playerColours[owner->ID]);
          continue;
        }
        uint8_t r, g, b, a;
        colorToRGB(kPixelFormatR5G6B5, ReadPixel(image, index), &r, &g, &b, &a);
        const uint8_t* add = owner->Colour;
        // Adding lets the ground and earlier marks show through, and each channel stops at 255: a
        // red of 120 plus 200 gives 255 rather than wrapping to 64.
        WritePixel(image, index,
                   rGBToColor(kPixelFormatR5G6B5, std::min(r + add[0], 255), std::min(g + add[1], 255),
                              std::min(b + add[2], 255), 255));
      }
    }
}

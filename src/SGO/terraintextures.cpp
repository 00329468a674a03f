// The terrain texture set: the file names of every type, the creation at start-up, the reload
// of a type that a map uses, the water frame choice and the release.
#include "SGO/terraintextures.h"

#include "directx/display.h"
#include "directx/texture.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The type number indexes both tileSets and largeSets. Loading the small tiles joins tile to a
// string with no null test, so each entry of kTileOrder needs one; type 15 has large textures only
// and is absent there.
struct TypeFiles {
  int32_t type;
  const char* tile;  // the small tile file, null for none
  const char* large; // the stem of the large textures
};

// In the order the tile sets are created.
constexpr TypeFiles kTileOrder[] = {{2, "sk.dds", "Skala"},  {1, "ps.dds", "Poust"},   {3, "hk.dds", "HlinaK"},
                                    {4, "kb.dds", "KameniB"}, {5, "kt.dds", "KameniT"}, {6, "tr.dds", "Trava"},
                                    {7, "ts.dds", "TravaS"},  {8, "ls.dds", "Les"},     {9, "bz.dds", "Bazina"},
                                    {10, "sh.dds", "Snih"},   {11, "cp.dds", "cp"},     {12, "ck.dds", "ck"},
                                    {13, "vm.dds", "vodaMelka"}, {14, "vh.dds", "vodaHluboka"}};
// In the order the large sets are created.
constexpr TypeFiles kLargeOrder[] = {
    {2, nullptr, "Skala"},   {1, nullptr, "Poust"},  {3, nullptr, "HlinaK"}, {4, nullptr, "KameniB"},
    {5, nullptr, "KameniT"}, {6, nullptr, "Trava"},  {7, nullptr, "TravaS"}, {8, nullptr, "Les"},
    {9, nullptr, "Bazina"},  {10, nullptr, "Snih"},  {15, nullptr, "Lava"},  {11, nullptr, "cp"},
    {12, nullptr, "ck"},     {13, nullptr, "vodaMelka"}, {14, nullptr, "vodaHluboka"}};

constexpr int32_t kLargeTile = 256;
constexpr int32_t kMaskTile = 32;

// The ping-pong order of the eight water frames.
constexpr int32_t kFramePingPong[14] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};

// The format must take a string and then an integer. A result longer than 511 characters is cut to
// fit the buffer.
std::string Numbered(const char* format, const std::string& stem, int32_t a) {
  char name[512];
  std::snprintf(name, sizeof name, format, stem.c_str(), a);
  return name;
}

std::string Numbered(const char* format, const std::string& stem, int32_t a, int32_t b) {
  char name[512];
  std::snprintf(name, sizeof name, format, stem.c_str(), a, b);
  return name;
}

// Null slots are skipped, so ReloadType can walk whole arrays even where a type has no texture.
void MakeResident(cTexture* texture) {
  if (texture != nullptr)
    LoadTexture(texture);
}

} // namespace

cTexture* CreateTerrainTexture(const std::string& name, int32_t tileSize) {
  cTexture* texture = gDisplay.CreateTexture(name.c_str(), nullptr);
  texture->tileWidthOverride = tileSize;
  texture->tileHeightOverride = tileSize;
  texture->packing = false;
  texture->resident = true;
  return texture;
}

// The folder is joined directly to the file names, so it must end with its separator.
void cTerrainTextures::LoadTerrainTextures(const std::string& folder) {
  for (const TypeFiles& files : kTileOrder) {
    const std::string base = folder + files.tile;
    const std::string stem = base.substr(0, base.size() - 4); // without ".dds"
    // Slot 0 holds the unnumbered file and slots 1 to 4 the numbered ones: "sk.dds" gives
    // "sk_1.dds" to "sk_4.dds".
    cTexture** set = tileSets[files.type];
    set[0] = CreateTerrainTexture(base, 0);
    for (int32_t k = 1; k <= 4; ++k)
      set[k] = CreateTerrainTexture(Numbered("%s_%d.dds", stem, k), 0);
  }
  for (const TypeFiles& files : kLargeOrder) {
    const std::string stem = folder + files.large;
    sTerrainLargeSet& set = largeSets[files.type];
    for (int32_t k = 1; k <= 4; ++k) {
      // File numbers start at 1 but slots at 0: for "Skala", k = 2 and n = 3 load "Skala_ex_2.dds"
      // into large[1] and "Skala_ex_p2_3.dds" into parts[1][2].
      set.large[k - 1] = CreateTerrainTexture(Numbered("%s_ex_%d.dds", stem, k), kLargeTile);
      for (int32_t n = 1; n <= 4; ++n)
        set.parts[k - 1][n - 1] = CreateTerrainTexture(Numbered("%s_ex_p%d_%d.dds", stem, k, n), kMaskTile);
    }
    set.count = 4;
  }
  for (int32_t i = 0; i < kFrames; ++i) {
    // The folder takes the place of the stem, and the number is padded to four digits: frame 3 is
    // "voda-hluboka-pohyb0003.dds".
    largeSets[14].frames[i] = CreateTerrainTexture(Numbered("%svoda-hluboka-pohyb%4.4d.dds", folder, i), kLargeTile);
    largeSets[13].frames[i] = CreateTerrainTexture(Numbered("%svoda-melka-pohyb%4.4d.dds", folder, i), kLargeTile);
  }
  largeSets[13].animated = largeSets[14].animated = true;
}

// Only the pointers are dropped, nothing is freed; Release passes over the emptied slots.
void cTerrainTextures::ClearTileSets() {
  for (auto& set : tileSets)
    for (cTexture*& texture : set)
      texture = nullptr;
}

void cTerrainTextures::ReloadType(int32_t type) {
  if (type < 0 || type >= kKinds)
    return;
  // These two types reload their small tiles only; the others reload their large textures and
  // masks, not the small tiles.
  if (type == 11 || type == 12) {
    for (cTexture* texture : tileSets[type])
      MakeResident(texture);
  } else {
    sTerrainLargeSet& set = largeSets[type];
    for (int32_t k = 0; k < 4; ++k) {
      MakeResident(set.large[k]);
      for (cTexture* mask : set.parts[k])
        MakeResident(mask);
    }
  }
  if (largeSets[type].animated)
    for (cTexture* frame : largeSets[type].frames)
      MakeResident(frame);
}

// Returns a frame index from 0 to 7, not a texture. When animation is off the type is ignored and
// the value alone picks the frame.
int32_t cTerrainTextures::GetTerrainTileTexture(int32_t type, int32_t value) const {
  if (animateWater && gDisplay.AnimatedTerrain) {
    // Type -1 skips the check and gets a moving frame; another type without animated frames stays
    // at frame 0.
    if (type != -1 && (type < 0 || type >= kKinds || !largeSets[type].animated))
      return 0;
    // The phase is added before rounding: value 5 with phase 2.6 gives 7.6, step 8, which is frame
    // 6 on the way back.
    const long step = std::lround(static_cast<float>(value) + waterPhase);
    // The remainder of a negative number is negative in C++, so 14 is added and the remainder
    // taken again: -3 becomes 11, which is frame 3.
    return kFramePingPong[((step % 14) + 14) % 14];
  }
  return kFramePingPong[((value % 14) + 14) % 14];
}

void cTerrainTextures::Release() {
  // Large textures may be shared between sets: each distinct texture is freed once.
  std::set<cTexture*> freed;
  // insert reports true only for a pointer not met before. The slot is nulled either way, so no
  // shared copy is left dangling and a second Release finds nothing to free here.
  auto free = [&](cTexture*& texture) {
    if (texture != nullptr && freed.insert(texture).second)
      gDisplay.FreeOwnedTexture(texture);
    texture = nullptr;
  };
  for (int32_t t = 0; t < kKinds; ++t) {
    for (cTexture*& texture : tileSets[t])
      free(texture);
    sTerrainLargeSet& set = largeSets[t];
    for (cTexture*& texture : set.large)
      free(texture);
    for (auto& row : set.parts)
      for (cTexture*& mask : row)
        free(mask);
    for (cTexture*& frame : set.frames)
      free(frame);
    set.animated = false;
  }
  for (auto& list : listPool)
    list.reset();
  listPoolCount = 0;
  waterPhase = 0;
  animateWater = false;
}

// The caller owns the list, taken from the top of the pool or newly made when the pool is empty.
std::unique_ptr<TerrainAnchorList> cTerrainTextures::TakeList() {
  // Slots below listPoolCount hold the spare lists: a count of 3 hands out slot 2 and leaves it
  // null.
  if (listPoolCount > 0)
    return std::move(listPool[--listPoolCount]);
  auto list = std::make_unique<TerrainAnchorList>();
  return list;
}

// With the pool full, the list is destroyed on return, since the parameter owns it.
void cTerrainTextures::GiveBackList(std::unique_ptr<TerrainAnchorList> list) {
  if (!list || listPoolCount >= kListPool)
    return;
  // Emptied before it is stored, so TakeList hands out no old anchors.
  list->clear();
  listPool[listPoolCount++] = std::move(list);
}

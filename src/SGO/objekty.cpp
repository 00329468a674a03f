// Reading the object table: sprite frames, footprint, kind, sounds, attached animations and the
// height and shadow grids of every object definition.
#include "SGO/objekty.h"

#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "sound/soundeffects.h"
#include "utils/allocator.h"
#include "utils/appservices.h"
#include "utils/dbf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Object ids index the definitions array directly, so a row's Id has to lie in 0 to 9999.
constexpr int32_t kObjectCapacity = 10000;

// A sound field: "Sound\" + name, loaded at once while sound is on; empty stays empty.
std::string ReadSound(DbfTable& table, const char* field) {
  char name[256] = {};
  table.GetString(field, name);
  if (name[0] == '\0')
    return {};
  std::string path = std::string("Sound\\") + name;
  // The path is returned even while sound is off, so the definition's sound fields and its
  // day/night flag do not depend on the setting.
  if (gSoundOn)
    LoadSoundFile(path, path, 0, 1, 8);
  return path;
}

// The texture of one frame: the picture's rectangle on the display, with the frame number for
// the packed reader that keeps one picture per frame and, when not 0, square tiles of that size.
cTexture* FrameTexture(const std::string& picture, const sFrameRect& r, int32_t frame, int32_t tileSize) {
  const platform::DdRect rect{r.left, r.top, r.right, r.bottom};
  cTexture* texture = gDisplay.CreateTexture(picture.c_str(), &rect);
  texture->imageIndex = frame;
  // Animations pass 64 here; object frames pass 0 and keep the texture's own tile size.
  if (tileSize != 0)
    texture->tileWidthOverride = texture->tileHeightOverride = tileSize;
  return texture;
}

// The loaders' fatal report of a row whose index does not fit the table: the capacity first,
// then the index.
void IndexOverflow(const char* where, int32_t capacity, int32_t index) {
  char text[128];
  std::snprintf(text, sizeof text, "%s Prekrocena hodnota indexu (max%d) %d", where, capacity, index);
  FatalError(text);
}

// An attached animation outside the animation table is none.
int32_t AnimationId(int32_t id) { return id >= 1 && id < cAnims::kCapacity ? id : 0; }

} // namespace

void sObjectDefinition::Read(const std::string& pathPrefix, DbfTable& table) {
  // The old frames must go first: Release counts them with Anim_Count, which this row is about to
  // overwrite.
  Release();
  loadedMark = 0;
  char fileName[256] = {};
  table.GetString("FileName", fileName);
  pictureName = pathPrefix + fileName;

  Width = static_cast<int16_t>(table.GetInt("Width"));
  Height = static_cast<int16_t>(table.GetInt("Height"));
  Relat_X = static_cast<int16_t>(table.GetInt("Relat_X"));
  Relat_Y = static_cast<int16_t>(table.GetInt("Relat_Y"));
  Anim_Count = static_cast<int8_t>(table.GetInt("Anim_Count"));
  Size_LT = static_cast<int8_t>(table.GetInt("Size_LT"));
  Size_RT = static_cast<int8_t>(table.GetInt("Size_RT"));
  std::memset(tree_idx, 0, sizeof tree_idx);
  table.GetString("tree_idx", tree_idx);
  // These ids ignore the table's size and get 9 rows of one cell. This has to happen before
  // ReadHeights, which allocates and reads the grids by these sizes.
  if (id >= 5550 && id <= 5597) {
    Size_LT = 9;
    Size_RT = 1;
  }

  tree_list = table.GetBool("tree_list");
  tree_jehl = table.GetBool("tree_jehl");
  tree_ker = table.GetBool("tree_ker");
  tree_trop = table.GetBool("tree_trop");
  Size_TOP = static_cast<int8_t>(table.GetInt("Size_TOP"));
  PRUCHOZI = table.GetBool("PRUCHOZI");

  // Kept apart from kind because the flags are ranked: a row marked both TYP_BUILD and TYP_UNIT
  // becomes kind 2, yet still gets the unit overrides of the building flags below.
  const bool unitKind = table.GetBool("TYP_UNIT");
  if (table.GetBool("TYP_BUILD"))
    kind = 2;
  else if (table.GetBool("TYP_TREE"))
    kind = 1;
  else if (unitKind)
    kind = 3;
  else if (table.GetBool("TYP_UNOWN"))
    kind = 0;

  Building = table.GetBool("Building");
  Del_build = table.GetBool("Del_build");
  Del_ai_bui = table.GetBool("Del_ai_bui");
  Destroy = table.GetInt("Destroy");
  // For a unit these three values replace whatever the table's columns said.
  if (unitKind) {
    Building = true;
    Del_build = true;
    Del_ai_bui = false;
  }
  // A tree without the tree_kacet flag is treated as kind 0 from here on.
  if (kind == 1 && !table.GetBool("tree_kacet"))
    kind = 0;
  // The fixed id ranges come last and so win over every flag: id 101 ends as kind 4 even when its
  // row says TYP_BUILD.
  if ((id >= 100 && id <= 103) || (id >= 239 && id <= 242))
    kind = 4;
  if ((id >= 249 && id <= 256) || (id >= 434 && id <= 441))
    kind = 5;

  sound = ReadSound(table, "Wav_File");
  daySound = ReadSound(table, "Wav_Day");
  nightSound = ReadSound(table, "Wav_Night");
  dayNightSound = !daySound.empty() || !nightSound.empty();
  soundLoops = table.GetBool("WAV_LOOP");
  soundDistance = static_cast<float>(table.GetInt("WAV_DIST"));

  // Frames are stacked downward in the one picture.
  if (Anim_Count > 0) {
    frames = new cTexture*[Anim_Count]();
    frameRects = new sFrameRect[Anim_Count];
    for (int32_t i = 0; i < Anim_Count; ++i) {
      // With a Height of 64, frame 2 covers the picture from 128 to 192.
      frameRects[i] = {0, Height * i, Width, Height * i + Height};
      frames[i] = FrameTexture(pictureName, frameRects[i], i, 0);
    }
  }

  Id_Anim = AnimationId(table.GetInt("Id_Anim"));
  Anim_X = static_cast<int16_t>(table.GetInt("Anim_X"));
  Anim_Y = static_cast<int16_t>(table.GetInt("Anim_Y"));
  Id_Anim2 = AnimationId(table.GetInt("Id_Anim2"));
  Anim_X2 = static_cast<int16_t>(table.GetInt("Anim_X2"));
  Anim_Y2 = static_cast<int16_t>(table.GetInt("Anim_Y2"));
  Id_Efect = table.GetInt("Id_Efect");
  Id_Efect2 = table.GetInt("Id_Efect2");
  Faze = table.GetInt("Faze");
  dvere_lt = static_cast<uint8_t>(table.GetInt("dvere_lt"));
  dvere_rt = static_cast<uint8_t>(table.GetInt("dvere_rt"));
  ReadHeights(table);
}

// Builds both grids, row by row, with Size_LT rows of Size_RT cells. It overwrites the grid
// pointers without freeing them, so it relies on Read having called Release and settled the sizes.
void sObjectDefinition::ReadHeights(DbfTable& table) {
  // A negative size has no cells.
  const int32_t rows = std::max<int32_t>(Size_LT, 0), cells = std::max<int32_t>(Size_RT, 0);
  const int32_t count = rows * cells;
  // At least one element is allocated, so the pointers are set even for an object without cells;
  // the accessors' range checks still answer 0 for it.
  heightGrid = new int32_t[count > 0 ? count : 1]();
  shadowGrid = new int32_t[count > 0 ? count : 1]();
  char* memo = nullptr;
  table.GetText("vyska", &memo);
  if (memo != nullptr) {
    // Rows of `cells` characters, each followed by two line-end characters; a short memo leaves
    // the remaining cells at 0.
    const size_t length = std::strlen(memo);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < cells; ++j) {
        // The 2 skips the line end: with 3 cells per row, row 2, column 1 is character 2 * 5 + 1 =
        // 11.
        const size_t at = static_cast<size_t>(i) * (cells + 2) + j;
        if (at < length)
          heightGrid[i * cells + j] = 2 * static_cast<uint8_t>(memo[at]) - 40;
      }
    // The memo text belongs to the caller and is released through the counting allocator, not with
    // delete.
    CountedFree(memo);
  }
  // Each height casts a shadow down the diagonal, 16 lower per cell.
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cells; ++j) {
      const int32_t h = heightGrid[i * cells + j];
      // A height of 40 leaves 24 on the next diagonal cell and 8 on the one after, then stops;
      // heights of 16 or less cast nothing. The cell itself gets no shadow from its own height.
      for (int32_t k = 1; i + k < rows && j + k < cells && h - 16 * k >= 1; ++k) {
        int32_t& shadow = shadowGrid[(i + k) * cells + j + k];
        // Where several shadows meet, the highest one stays.
        shadow = std::max(shadow, h - 16 * k);
      }
    }
}

// Cells outside the footprint, and definitions not loaded or already released, count as height 0.
int32_t sObjectDefinition::HeightAt(int32_t row, int32_t column) const {
  if (heightGrid == nullptr || row < 0 || column < 0 || row >= Size_LT || column >= Size_RT)
    return 0;
  return heightGrid[row * Size_RT + column];
}

int32_t sObjectDefinition::ShadowAt(int32_t row, int32_t column) const {
  if (shadowGrid == nullptr || row < 0 || column < 0 || row >= Size_LT || column >= Size_RT)
    return 0;
  return shadowGrid[row * Size_RT + column];
}

// Needs Anim_Count unchanged since the frames were created. Each pointer is nulled after freeing,
// so a second call does nothing.
void sObjectDefinition::Release() {
  delete[] frameRects;
  frameRects = nullptr;
  if (frames != nullptr) {
    for (int32_t i = 0; i < Anim_Count; ++i)
      gDisplay.FreeTexture(frames[i]);
    delete[] frames;
    frames = nullptr;
  }
  delete[] heightGrid;
  heightGrid = nullptr;
  delete[] shadowGrid;
  shadowGrid = nullptr;
}

// The rectangle starts at 0, 0 because each frame has its own texture; its place in the whole
// picture is kept in frameRects. The rectangle is filled in even when there is no texture to
// return.
void sObjectDefinition::GetFrame(sFrameRect& rect, int32_t frameArg, cTexture*& texture) const {
  rect = {0, 0, Width, Height};
  texture = nullptr;
  if (Anim_Count <= 0 || frames == nullptr)
    return;
  // Kind 3 shows its last frame whatever the argument. Others wrap: argument 260 with 3 frames
  // gives 260 & 255 = 4, then frame 1. The mask also keeps a negative argument from giving a
  // negative index.
  const int32_t i = kind == 3 ? Anim_Count - 1 : (frameArg & 255) % Anim_Count;
  texture = frames[i];
}

void sObjectDefinition::GetFrame(float rect[4], int32_t frameArg, cTexture*& texture) const {
  sFrameRect r;
  GetFrame(r, frameArg, texture);
  rect[0] = static_cast<float>(r.left);
  rect[1] = static_cast<float>(r.top);
  rect[2] = static_cast<float>(r.right);
  rect[3] = static_cast<float>(r.bottom);
}

// Adds the cell's own phase to the shared one, so cells with different phases run out of step. The
// sum wraps at 256: 250 + 10 gives 4.
int32_t CellAnimationValue(int32_t x, int32_t y) {
  return (gWorld.mapa.Phase(x, y) + gWorld.animationPhase) & 255;
}

// Rows are stored by their Id, not by their position in the table. A repeated Id replaces the
// earlier definition, whose resources Read releases first.
void cObjekty::Load(const std::string& pathPrefix, const std::string& tableName) {
  DbfTable table;
  table.Open(tableName.c_str());
  const uint32_t rowCount = table.RecordCount();
  for (table.First(); !table.Eof(); table.Next()) {
    const int32_t id = table.GetInt("Id");
    if (id < 0 || id > kObjectCapacity - 1) {
      IndexOverflow("objekty cObjekty::Load", kObjectCapacity, id);
      return;
    }
    sObjectDefinition& definition = definitions[id];
    // Set before Read, which tests the id for its size and kind overrides.
    definition.id = id;
    // Loading objects covers 40 to 60 on the progress scale: record 2500 of 10000 reports 45. Only
    // ids divisible by 500 report.
    if (id % 500 == 0 && gMapServices.showLoadingProgress != nullptr)
      gMapServices.showLoadingProgress(
          40 + static_cast<int32_t>(20u * static_cast<uint32_t>(table.CurrentRecord()) /
                                    std::max(rowCount, 1u)),
          "");
    definition.Read(pathPrefix, table);
  }
  table.Close();
}

namespace {

// Relies on frameCount still being the count the array was made with, so a reload calls it before
// reading the new count.
void FreeAnimFrames(sAnimDefinition& anim) {
  if (anim.frames == nullptr)
    return;
  for (int32_t i = 0; i < anim.frameCount; ++i)
    gDisplay.FreeTexture(anim.frames[i]);
  delete[] anim.frames;
  anim.frames = nullptr;
}

} // namespace

// Only the frames go; sizes and counts stay, and AnimFrameForDirection returns null for a released
// record.
void cAnims::Release() {
  for (sAnimDefinition& anim : records)
    FreeAnimFrames(anim);
}

// Deletes just the pointer arrays. The textures are given back to gDisplay by Release, which has
// to run earlier for that.
cAnims::~cAnims() {
  for (sAnimDefinition& anim : records) {
    delete[] anim.frames;
    anim.frames = nullptr;
  }
}

void cAnims::Load(const std::string& tableName) {
  DbfTable table;
  table.Open(tableName.c_str());
  for (table.First(); !table.Eof(); table.Next()) {
    const int32_t id = table.GetInt("Id");
    if (id < 0 || id > kCapacity - 1) {
      IndexOverflow("vec-anim cAnims::Load", kCapacity, id);
      return;
    }
    sAnimDefinition& anim = records[id];
    FreeAnimFrames(anim);
    anim.id = id;
    anim.width = table.GetInt("WIDTH");
    anim.height = table.GetInt("HEIGHT");
    // The count is held to 0 to kMaxFrames, and a record with 0 gets no frame array.
    anim.frameCount = std::clamp(table.GetInt("ANIMCOUNT"), 0, kMaxFrames);
    anim.Color_play = table.GetBool("Color_play");
    anim.smery = table.GetBool("smery");
    anim.Relat_X = table.GetInt("Relat_X");
    anim.Relat_Y = table.GetInt("Relat_Y");
    char fileName[256] = {};
    table.GetString("FILENAME", fileName);
    std::string picture = std::string("PICTURES/ANIMS/") + fileName;
    // A star cuts the name and puts .dds in place of the rest: "fire*.tga" becomes
    // "PICTURES/ANIMS/fire.dds". A name without a star is used as it stands.
    const size_t star = picture.find('*');
    if (star != std::string::npos)
      picture = picture.substr(0, star) + ".dds";
    if (anim.frameCount > 0) {
      anim.frames = new cTexture*[anim.frameCount]();
      for (int32_t i = 0; i < anim.frameCount; ++i) {
        const sFrameRect rect{0, anim.height * i, anim.width, anim.height * i + anim.height};
        anim.frames[i] = FrameTexture(picture, rect, i, 64);
      }
    }
  }
  table.Close();
}

// The value wraps in the same way as an object's frame argument, so callers need not limit it to
// the frame count.
cTexture* AnimFrameForDirection(const sAnimDefinition& anim, int32_t value) {
  if (anim.frameCount <= 0 || anim.frames == nullptr)
    return nullptr;
  return anim.frames[(value & 255) % anim.frameCount];
}

// The same rectangle serves every frame, since each one is cut into its own texture.
void AnimFrameRect(const sAnimDefinition& anim, sFrameRect& rect) { rect = {0, 0, anim.width, anim.height}; }

// Object and animation definitions and the unit slot table. An object definition is at once a
// sprite set, a footprint and the kind of a map thing; units use them as animation records.
#pragma once

#include "SGO/units.h"
#include "utils/lazyarray.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class cRefCounted;
class cTexture;
class DbfTable;

struct sFrameRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One row of the object table; the record's index is its Id.
struct sObjectDefinition {
  // Fills the record from the table's current row; pictures are named pathPrefix + FileName.
  void Read(const std::string& pathPrefix, DbfTable& table);
  // Frees the frame rectangles and the grids and gives the frame textures back to the display.
  void Release();
  // The frame for an animation value (kind 3: the last frame) and the frame's rectangle
  // {0, 0, Width, Height}; no texture for a record without frames.
  void GetFrame(sFrameRect& rect, int32_t frameArg, cTexture*& texture) const;
  void GetFrame(float rect[4], int32_t frameArg, cTexture*& texture) const;
  // The height of footprint cell (row, column), 0 outside the grid.
  int32_t HeightAt(int32_t row, int32_t column) const;
  int32_t ShadowAt(int32_t row, int32_t column) const;

  int32_t id = 0;
  uint8_t loadedMark = 0;
  std::string pictureName;
  cTexture** frames = nullptr; // Anim_Count frame textures, owned by the display's list
  sFrameRect* frameRects = nullptr;
  std::string sound;
  std::string daySound;
  std::string nightSound;
  bool dayNightSound = false;
  bool soundLoops = false;
  float soundDistance = 0;
  int16_t Width = 0, Height = 0;
  int16_t Relat_X = 0, Relat_Y = 0;
  int8_t Anim_Count = 0;
  int8_t Size_LT = 0, Size_RT = 0; // footprint rows and cells per row
  int8_t Size_TOP = 0;
  int32_t* heightGrid = nullptr;
  int32_t* shadowGrid = nullptr;
  int32_t Id_Anim = 0, Id_Anim2 = 0;
  int16_t Anim_X = 0, Anim_Y = 0;
  int16_t Anim_X2 = 0, Anim_Y2 = 0;
  int32_t Id_Efect = 0, Id_Efect2 = 0;
  int32_t Faze = 0;
  bool Building = false, Del_build = false, Del_ai_bui = false;
  int32_t kind = 0; // 0 unknown, 1 tree, 2 building, 3 unit, 4 and 5 destructible gates
  int32_t Destroy = 0;
  bool tree_list = false, tree_jehl = false, tree_ker = false, tree_trop = false;
  char tree_idx[16] = {};
  bool PRUCHOZI = false;
  uint8_t dvere_lt = 0, dvere_rt = 0;
  float unsetMark = -1.0f;

private:
  void ReadHeights(DbfTable& table);
};

// One row of the animation table; the record's index is its Id.
struct sAnimDefinition {
  int32_t id = 0;
  int32_t frameCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  cTexture** frames = nullptr;
  bool Color_play = false;
  bool smery = false;
  int32_t Relat_X = 0;
  int32_t Relat_Y = 0;
};

// The object definitions, the ordered set of unit ids and the unit slots: slot 0 is the null
// unit, 1 to 999 hold units, 1000 and 1001 the probe units of the path search.
struct cObjekty {
  static constexpr int kDefinitions = 10001;
  static constexpr int kUnitSlots = 1003;
  static constexpr int kFirstProbeSlot = 1000;

  // Reads the object table; an id outside 0..9999 is fatal.
  void Load(const std::string& pathPrefix, const std::string& tableName);
  // Take a free slot and create a soldier, a building, a hero or a plain object in it; the
  // slot, or 0 when no slot is free, a row or player is not in the tables or the creation
  // failed. A soldier: facing 255 draws one, the standing frame, no sight, the computer
  // player's group to join first and its tag (0: no grouping).
  int32_t CreateUnit(int32_t x, int32_t y, int32_t personType, int32_t owner, uint8_t facing, uint8_t frame,
                     uint8_t noSight, cRefCounted* group, uint32_t groupTag);
  int32_t CreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t a, uint8_t b);
  int32_t CreateHero(int32_t x, int32_t y, int32_t heroId, int32_t owner, uint8_t facing);
  int32_t CreateObject(int32_t x, int32_t y, int32_t definition, uint8_t facing, uint8_t frame);
  // Empties slots 0 to 999 and the id set (world initialisation).
  void ResetSlots();
  // Removes, deletes and releases the units of slots 1 to 999 (map unloading).
  void RemoveAllUnits();
  // Releases the definitions 1 to 9999, then removes all units (shutdown).
  void Release();
  // The unit record of a map unit's slot (1 to 999); none for any other number, which names no
  // unit of the map (0, the probes' slots, a cell's stray occupant number).
  cUnit* UnitInSlot(int32_t slot) { return slot >= 1 && slot < kFirstProbeSlot ? &units[slot] : nullptr; }

  // A map load marks the definitions its units use while it reads them, and clears every mark
  // again once the objects are read: the marked ones are remembered, so the clearing visits
  // them and not the whole table.
  void MarkLoaded(sObjectDefinition& definition) {
    if (definition.loadedMark == 0)
      loadedMarks.push_back(&definition);
    definition.loadedMark = 1;
  }
  void ClearLoadedMarks() {
    for (sObjectDefinition* definition : loadedMarks)
      definition->loadedMark = 0;
    loadedMarks.clear();
  }

  // The tables are made at their first use (a program that runs no world never makes them).
  LazyArray<sObjectDefinition, kDefinitions> definitions;
  std::set<int32_t> unitIds;
  LazyArray<cUnit, kUnitSlots> units{&NumberUnitSlots};

private:
  // The slots of a new unit table: each map slot knows its number and is simulated by computer
  // 0 until owned; the null unit counts as occupying and as seen everywhere, so nothing ever
  // frees it.
  static void NumberUnitSlots(cUnit* units);

  std::vector<sObjectDefinition*> loadedMarks;
};

// One object sprite on a cell: the frame of the cell's animation value (a unit record: its last
// frame), placed for the part (row, column) of a thing of several cells, shaded by the fog of
// the cell times the brightness, with the definition's first attached animation over it.
void DrawObjectSprite(const sObjectDefinition& definition, int32_t x, int32_t y, int8_t partRow, int8_t partColumn,
                      uint8_t alpha, float brightness);

// The animation value of a map cell for its object's frame: the cell's own phase plus the
// world's global phase, so neighbouring cells show one definition in different phases.
int32_t CellAnimationValue(int32_t x, int32_t y);

// The next free unit slot after the last one handed out, round-robin over 1 to 999; 0 when all
// are taken.
int32_t FindFreeUnitSlot();
// A slot that is neither alive nor reserved.
bool IsSlotFree(const cUnit& unit);

struct cAnims {
  static constexpr int kCapacity = 256;
  // A frame is picked by a byte, so more frames than this are never shown.
  static constexpr int kMaxFrames = 256;

  cAnims() = default;
  ~cAnims();
  cAnims(const cAnims&) = delete;
  cAnims& operator=(const cAnims&) = delete;

  // Reads the animation table; an id outside 0..255 is fatal.
  void Load(const std::string& tableName);
  // Frees every animation's frame textures, as the display's release of its textures needs: the
  // next load then finds no frames of a released display.
  void Release();

  sAnimDefinition records[kCapacity];
};

// The frame of an animation for a value (its low byte modulo the frame count); null without
// frames.
cTexture* AnimFrameForDirection(const sAnimDefinition& anim, int32_t value);
// {0, 0, width, height}.
void AnimFrameRect(const sAnimDefinition& anim, sFrameRect& rect);

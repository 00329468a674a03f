// Object and animation definitions and the unit slot table. An object definition is at once a
// sprite set, a footprint and the kind of a map thing; units use them as animation records.
// These are the records; reading the tables and the slot functions come with their own code.
#pragma once

#include "SGO/units.h"

#include <cstdint>
#include <set>
#include <string>

class cTexture;

struct sFrameRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One row of the object table; the record's index is its Id.
struct sObjectDefinition {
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

  sObjectDefinition definitions[kDefinitions];
  std::set<int32_t> unitIds;
  cUnit units[kUnitSlots];
};

struct cAnims {
  static constexpr int kCapacity = 256;
  sAnimDefinition records[kCapacity];
};

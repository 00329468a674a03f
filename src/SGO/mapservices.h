// The calls of the world layer into higher libraries (the interface, the framework). Each is set
// at start-up by the code that owns the work; an unset call does nothing, and an unset question
// gets the answer given beside it.
#pragma once

#include <cstdint>
#include <string>

class cHouse;
class cPersonType;
class cRefCounted;
struct cDamageInfo;
class cShot;
class cUnit;
struct sObjectDefinition;

// What the map needs to know of a person type.
struct PersonTraits {
  bool flies = false;
  bool swims = false;
  // The type's default animation record: its footprint is the footprint of new soldiers.
  sObjectDefinition* animation = nullptr;
};

struct MapServices {
  // The framework: the loading screen's progress.
  void (*showLoadingProgress)(int32_t percent, const char* text) = nullptr;
};

extern MapServices gMapServices;

// What the world reads of the game object (worldgame.cpp): a person type's traits by id (none
// outside the table) and a unit's, the footprint record of a building type (its finished
// picture; none outside the table), the player slot that owns a town (0 for none), the game
// time in milliseconds and the length of the game step (the normal 40 ms while the game clock
// is not running).
PersonTraits PersonTypeTraits(int32_t personType);
PersonTraits UnitPersonTraits(const cUnit& unit);
sObjectDefinition* BuildingTypeAnimation(int32_t buildingType);
int32_t TownOwnerSlot(int32_t town);
uint32_t GameTimeMs();
int32_t GameStepLength();

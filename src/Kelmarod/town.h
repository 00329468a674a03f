// A town: houses with a town hall, an owner, people who are fed or go hungry, taxes, trust, a
// money balance and up to three staying heroes. This is the record with the food count that a
// level start reads; persistence, script members and the town's behaviour come with the town
// code.
#pragma once

#include "SGO/unithandle.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class cHeroType;
class cPlayer;
struct cRaceType;

class cTown : public ScriptAutomaticBodkable {
public:
  struct HeroStay {
    cHeroType* hero = nullptr;
    int32_t age = 0; // hours
  };

  std::string GetTypeName() override { return "cTown"; }
  // A new town with the defaults below; its saved form comes with the town code.
  cSerializable* CreateInstance() override { return CreateScriptInstance<cTown>(); }

  // The people the town can feed: Jidlo of its finished buildings in the world's building list
  // plus that of the person types of the soldiers in the soldier list who belong to it.
  int32_t GetFedPeople() const;

  int32_t ID = 0;
  uint8_t Exists = 0;
  std::string Name;
  cPlayer* Owner = nullptr;
  cRaceType* Race = nullptr;
  UnitHandle TownHall;
  int32_t PocetLidi = 0;
  float PocetLidiF = 0.0f;
  int32_t PeopleAtStart = 0;
  int32_t DuveraLidu = 0;
  float TrustF = 0.0f;
  uint8_t Hungry = 0;
  int32_t Dane = 0;
  int32_t ixUsedlost = 0;
  float PenizeF = 0.0f;
  int32_t ProductionClasses[9] = {};
  uint8_t ProductionClassesStale = 1;
  std::set<int32_t> Houses;
  std::map<int32_t, int32_t> PerkUses;
  int32_t PerkTable[32] = {};
  int32_t SpellTable[32] = {};
  uint32_t tag = 0;
  HeroStay Heroes[3];
  int32_t LastWord = 0;
};

// A town: the buildings of one settlement with their counts, a town hall, an owner, people who
// are fed or go hungry, taxes, trust, a money balance, a settlement level and three offers of
// heroes for hire. Towns live in the game's town table and are saved with the game; scripts
// see their fields and natives as members.
#pragma once

#include "SGO/unithandle.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ScriptExpressionList;
struct ScriptCallContext;
class cHeroType;
class cPlayer;
class cUnit;
struct MapCoord;
struct cRaceType;

class cTown : public ScriptAutomaticBodkable {
public:
  struct HeroOffer {
    cHeroType* hero = nullptr;
    int32_t age = 0; // game hours since the offer
  };

  ~cTown() override;

  std::string GetTypeName() override { return "cTown"; }
  // Byte version 2 (1 reads alike), then the 21 items of the town in order. Version 0 throws
  // -10 after the byte, a later version after the whole body; a saved race, owner, hero or
  // house outside its table throws -1. A load registers the members.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return CreateScriptInstance<cTown>(); }
  // No owner, race, hall, hero pointers (their ages stay) and no houses.
  void Clear() override;

  // Adds the 20 script members (fields, then natives) without emptying the map first.
  void RegisterMembers();

  // The join and leave rules: the building in its slot enters or leaves Houses, and the tag
  // and upgrade counts follow its type; both mark the production classes stale.
  void AddHouse(int32_t slot);
  void RemoveHouse(int32_t slot);

  // A cell that stands for the town: the hall (with preferHall), else the mean or the middle
  // of the box of its buildings' cells; false when no building qualifies (out is then (0, 0)).
  bool GetCentre(bool preferHall, MapCoord& out, bool includeMarked, bool boundingBox) const;
  // The civil type of the town's level and race that the town has least of (ties to the later
  // entry of the race list); the list's first entry (0) for an empty list.
  int32_t GetLeastBuiltCivilBuilding() const;
  // The people the town can feed: Jidlo of its finished buildings in the world's building list
  // plus that of the person types of the soldiers in the soldier list who belong to it.
  int32_t GetFedPeople() const;
  // A game hour for the hero offers: each that holds a hero ages by one and is emptied once
  // older than 20 hours (its age stays). The game tick calls it every game hour.
  void AgeHeroOffers();
  // One settlement level up (nothing at level 3), the buildings turned into the variants of
  // the new level where the footprint stays the same.
  void RaiseLevel();
  // The town goes to the owner of a capturing unit: its buildings' race restores switch to the
  // new owner's race, their sight is withdrawn and, for the console player, drawn again.
  void ConvertRestoresToRace(cUnit* capturer);

  // The natives of the member table.
  int32_t NativeBydlicichLidi(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeZivenychLidi(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRadnice(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeHrdinaVeMeste(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeNajmiHrdinu(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeBuild(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeExistujeBudova(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetPlayer(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetPlayer(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetCivilBuld(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeUpgradeTown(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

  int32_t ID = 0;
  uint8_t Present = 0;
  std::string Name;
  cPlayer* OwnerPlayer = nullptr;
  cRaceType* RaceRow = nullptr;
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
  std::map<int32_t, int32_t> UpgradeHouseCounts;
  int32_t TagHouseCounts[32] = {};
  int32_t ReservedCounts[32] = {};
  uint32_t tag = 0;
  HeroOffer HeroOffers[3];
  // The building type the computer player last planned for the town.
  int32_t LastPlannedType = 0;
  // The person type the town asks the computer player to produce for it (0 none); kept by the
  // saved game's continuation.
  int32_t SpecialPersonType = 0;
};

// The types of a building type's upgrade chain from the type on, following Id_Next (forward)
// or the previous types: ends at 0 or a type outside the table, and at a repeated type or after
// as many steps as the table has rows, with one log line. Never empty: the type comes first.
std::vector<int32_t> BuildingChain(int32_t type, bool forward, const char* function);

// The building of the town that is live and of the type (with anyOfChain, of any type of the
// type's upgrade chain), finished when finishedOnly; first in the building list, none else.
cUnit* FindTownHouse(const cTown* town, int32_t type, bool anyOfChain, bool finishedOnly);
// The type of the type's upgrade chain whose settlement level is the town's; the chain's first
// type when none is.
int32_t FindBuildingVariantForRace(int32_t type, const cTown* town);
// The town of the player's building nearest to the cell (distance2 its squared grid distance);
// without such a building the first present town of the player (distance2 0); else none.
cTown* FindNearestOwnTown(const cPlayer* player, int32_t x, int32_t y, int32_t* distance2);

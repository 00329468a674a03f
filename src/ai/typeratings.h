// How the computer player compares the types of the rule tables: the strength of a person
// type, which kind of building makes which kind of person, the person type each town makes for
// each unit class, and how much a town wants a building type.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

class cTown;
class cUnit;

// Set by the economy pass while the player's people want housing: housing types then outscore
// every other type.
extern bool AiHousingWanted;

// Building scores, highest first; equal scores in insertion order.
using BuildingTypeRanking = std::multimap<float, int32_t, std::greater<float>>;

// The person type's strength from its attacks, defences, speed and price, less a draw of
// rand() % 3; -9999 for a type that costs nothing (or is not in the table).
float RatePlayerStrength(int32_t personType);
// 1 for a housing building (tag bit 0), 2 for a barracks (tag bit 4), else 0 (also for a unit
// that is no building).
int32_t GetBuildingProductionKind(const cUnit* unit);
// 1 for a worker (Type bit 0), 3 for a type made in its own buildings (Type without bit 1, or
// of no race), 2 for a type of the barracks (vKasarnach), else 0.
int32_t GetPersonProductionKind(int32_t personType);
// The nine unit classes' person types the town makes: for each class the best-ranked type of the
// owner whose items are available and that one of the town's finished houses makes; at most 8.
void GetTownProductionClasses(const cTown* town, int32_t out[9]);
// How much the town wants a building of the type, by its tag bits, the town's houses and the
// building coefficient table of the owner's race, plus a draw of rand() % 6 (9 for the type
// the town planned last).
float ScoreBuildingTypeForTown(int32_t buildingType, const cTown* town);
// Whether the town may build the type: its kind of town, race, the owner's state for it and its
// required and excluding buildings.
bool IsBuildingTypeAllowedInTown(int32_t buildingType, const cTown* town);
// Every building type sharing a tag bit with the mask, by score; with keepFirstOnly the entries
// before the first allowed one are dropped, else every type that is not allowed.
void RankBuildingTypesForTown(uint32_t mask, const cTown* town, BuildingTypeRanking& out, bool keepFirstOnly);

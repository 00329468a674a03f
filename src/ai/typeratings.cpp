// Type ratings, production kinds and classes, and the building scores of a town.
#include "ai/typeratings.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/aicoefficients.h"
#include "ai/aistate.h"
#include "ai/joincontrol.h"
#include "platform/runtimerandom.h"

#include <algorithm>

// Turns rows of the person and building type tables into scores and yes-or-no answers about what a
// town can make or build. For buildings, RankBuildingTypesForTown scores the types that share a
// bit with a mask, then filters the sorted result through the permission test. For people, the
// owner's ranking is walked and its types are matched to finished houses of the town. The results
// lean on AiSoldierList and the town's TagHouseCounts as they stand, so both must be current
// before a call. Scores contain random draws, so equal input can give different numbers.
bool AiHousingWanted = false;

namespace typeratings {

// Tag bits of building types.
constexpr uint32_t kTagHousing = 1u << 0;
constexpr uint32_t kTagBarracks = 1u << 4;
// The bit number doubles as an index: bit 11 here goes with entry 11 of TagHouseCounts and of the
// race's coefficients in ScoreBuildingTypeForTown, so the two have to change together.
constexpr uint32_t kTagArmed = 1u << 11;
constexpr uint32_t kTagSpecial = 1u << 12;
constexpr uint32_t kTagTop = 1u << 31;
// The type that is always allowed.
constexpr int32_t kFreeBuildingType = 161;

const cPersonType* PersonType(int32_t id) { return RowAt(gGame.PersonTypes, gGame.PersonTypeCount, id); }
const cBuildingType* BuildingType(int32_t id) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id); }

// No race counts as id 0, so two rows without a race compare as the same race in the tests below.
int32_t RaceId(const cRaceType* race) { return race != nullptr ? race->Id : 0; }

bool Finished(const cHouse& house) {
  // The counter has to equal Doba exactly; with a Doba of 50, a counter of 49 is still unfinished.
  return house.buildingType != nullptr && house.info[0].buildCounter == house.buildingType->Doba;
}

// The kind of person a building type makes.
int32_t ProductionKindOfType(const cBuildingType* type) {
  if (type == nullptr)
    return 0;
  // Housing is tested first, so a tag with both bits set (0x11) gives 1, not 2.
  if ((type->tag & kTagHousing) != 0)
    return 1;
  return (type->tag & kTagBarracks) != 0 ? 2 : 0;
}

const cHouse* HouseAt(int32_t slot) {
  // The slot is used as an index without a range check; the result is null when the unit there is
  // no building.
  const cUnit& unit = gWorld.objekty.units[slot];
  return unit.building;
}

// The owner's live soldiers of the person type among those of the computer player's tick.
int32_t CountOwnerPersons(const cPlayer* owner, int32_t personType) {
  int32_t n = 0;
  for (const cUnit* unit : AiSoldierList)
    if (unit->IsAlive() && unit->soldier != nullptr && unit->soldier->OwnerPlayer == owner &&
        unit->soldier->PersonRow != nullptr && unit->soldier->PersonRow->Id == personType)
      ++n;
  return n;
}

// The coefficient pairs of the town owner's race (all zero for a race outside the table).
const AiBuildingCoefficient (&RaceCoefficients(const cTown* town))[kAiTagBits] {
  const int32_t race = town->OwnerPlayer != nullptr ? RaceId(town->OwnerPlayer->Race) : 0;
  // Returns a reference into the shared table, not a copy; row 0 stands in for a missing owner, a
  // missing race or an id past the end.
  return gAiBuildingCoefficients[race >= 1 && race < kAiCoefficientRaces ? race : 0];
}

} // namespace typeratings

using namespace typeratings;

float RatePlayerStrength(int32_t personType) {
  const cPersonType* row = PersonType(personType);
  if (row == nullptr)
    return -9999.0f;
  const int32_t* p = row->base.properties;
  const int32_t price = p[6] + p[7];
  if (price == 0)
    return -9999.0f;
  // With p[0] and p[1] at 5, p[17] to p[19] adding up to 10, a price of 200 and the rest 0, this
  // gives 2 + 30 - 2 = 30, less a draw of 0 to 2.
  return 0.2f * static_cast<float>(p[17] + p[18] + p[19]) + 3.0f * static_cast<float>(p[1] + p[0]) +
         0.4f * static_cast<float>(p[20]) + 0.3f * static_cast<float>(p[3]) + 0.8f * static_cast<float>(p[16]) -
         0.01f * static_cast<float>(price) - static_cast<float>(RuntimeRand() % 3);
}

int32_t GetBuildingProductionKind(const cUnit* unit) {
  if (unit == nullptr || unit->building == nullptr)
    return 0;
  return ProductionKindOfType(unit->building->buildingType);
}

int32_t GetPersonProductionKind(int32_t personType) {
  const cPersonType* row = PersonType(personType);
  if (row == nullptr)
    return 0;
  // Bit 0 decides before bit 1 is looked at, so a Type of 3 gives 1.
  if ((row->Type & 1) != 0)
    return 1;
  if ((row->Type & 2) == 0 || RaceId(row->Race) < 1)
    return 3;
  return row->vKasarnach > 0 ? 2 : 0;
}

void GetTownProductionClasses(const cTown* town, int32_t out[9]) {
  std::fill(out, out + 9, 0);
  if (town == nullptr || town->OwnerPlayer == nullptr)
    return;
  const cPlayer& owner = *town->OwnerPlayer;
  int32_t set = 0;
  // Walks the ranking from its back, and the first type to fill a class keeps it, so the direction
  // decides which type wins.
  for (auto entry = owner.PersonRanking.rbegin(); entry != owner.PersonRanking.rend() && set < 8; ++entry) {
    const int32_t id = entry->second;
    const cPersonType* row = PersonType(id);
    // Id 0 has to be skipped because 0 in out marks a class that is still free.
    if (row == nullptr || row->Id == 0)
      continue;
    bool itemsAvailable = true;
    for (int32_t item : {row->Id_itm_arm, row->Id_itm_wea, row->Id_itm_shi})
      if (item != 0 && owner.ItemStates.Get(item) != kStateAvailable)
        itemsAvailable = false;
    if (!itemsAvailable)
      continue;
    int32_t kind = 3;
    if ((row->Type & 1) != 0) {
      kind = 1;
    } else if ((row->Type & 2) != 0 && RaceId(row->Race) > 0) {
      if (row->vKasarnach == 0)
        continue;
      kind = 2;
    }
    const int32_t unitClass = GetUnitTypeClass(id);
    if (unitClass < 0 || unitClass >= 9 || out[unitClass] != 0)
      continue;
    for (int32_t slot : town->Houses) {
      const cHouse* house = HouseAt(slot);
      if (house == nullptr || !gWorld.objekty.units[slot].IsAlive() || !Finished(*house))
        continue;
      const cBuildingType* type = house->buildingType;
      // Kind 3 is matched by building id, the other kinds by race and production kind. The test
      // for a non-zero id keeps an unused Id_Build field of 0 from matching a type with id 0.
      const bool makes = kind == 3 ? type->Id != 0 && (type->Id == row->Id_Build1 || type->Id == row->Id_Build2 ||
                                                       type->Id == row->Id_Build3)
                                   : RaceId(type->Race) == RaceId(row->Race) && ProductionKindOfType(type) == kind;
      if (makes) {
        out[unitClass] = id;
        ++set;
        break;
      }
    }
  }
}

float ScoreBuildingTypeForTown(int32_t buildingType, const cTown* town) {
  const cBuildingType* type = BuildingType(buildingType);
  if (type == nullptr || town == nullptr)
    return 0.0f;
  // The 9 lies above the highest draw of 5, so the type planned last wins whenever the rest of the
  // score is equal.
  const float r = buildingType == town->LastPlannedType ? 9.0f : static_cast<float>(RuntimeRand() % 6);
  const AiBuildingCoefficient(&c)[kAiTagBits] = RaceCoefficients(town);
  const uint32_t tag = type->tag;
  const auto houses = static_cast<float>(town->Houses.size());
  if ((tag & kTagTop) != 0)
    return 7900.0f + r;
  if ((tag & kTagHousing) != 0) {
    const int32_t housing = town->TagHouseCounts[0];
    if (AiHousingWanted)
      return 100000.0f + r;
    if (housing < 5)
      return c[0].high * 1000.0f + r;
    // At least 5 housing buildings are counted here, so the division is sound; 20 houses with 5 of
    // housing give 4000 + r, and the score falls as the housing share grows.
    return houses / static_cast<float>(housing) * 1000.0f + r;
  }
  if ((tag & kTagArmed) != 0) {
    const int32_t armed = town->TagHouseCounts[11];
    if (town->OwnerPlayer != nullptr && town->OwnerPlayer->Ai.MineOrStoreBuilt)
      return (c[11].high + 2.0f) * 1000.0f + r;
    // The count is doubled: 12 houses with 2 armed ones give 12 / 4 * 1000 = 3000 + r.
    if (armed >= 1)
      return houses / static_cast<float>(2 * armed) * 1000.0f + r;
    return c[11].high * 1000.0f + r;
  }
  if ((tag & kTagSpecial) == 0) {
    // The lowest set bit alone decides: a tag of 0x14 is scored by bit 2, and bit 4 is never
    // reached.
    for (int32_t b = 0; b < kAiTagBits; ++b)
      if ((tag >> b & 1u) != 0)
        return (town->TagHouseCounts[b] > 0 ? c[b].low : c[b].high) * 1000.0f + r;
    return 100.0f + r;
  }
  const int32_t n = town->TagHouseCounts[12] + CountOwnerPersons(town->OwnerPlayer, 2) +
                    CountOwnerPersons(town->OwnerPlayer, 12);
  if (n == 0)
    return c[12].high * 1000.0f + r;
  // With high 3 and low 1, n = 2 gives 1000 + r; from n = 3 on the clamp leaves just r, so the
  // score never goes negative.
  return std::max(0.0f, c[12].high - static_cast<float>(n) * c[12].low) * 1000.0f + r;
}

bool IsBuildingTypeAllowedInTown(int32_t buildingType, const cTown* town) {
  // Comes before every other test, so this type passes even without a town or an owner.
  if (buildingType == kFreeBuildingType)
    return true;
  const cBuildingType* type = BuildingType(buildingType);
  if (type == nullptr || type->Id == 0 || town == nullptr)
    return false;
  const cPlayer* owner = town->OwnerPlayer;
  if ((type->tag & kTagArmed) != 0 && type->sloupec == 0)
    return false;
  if ((type->tag & kTagSpecial) != 0) {
    // Special types skip the tests of town kind and race; instead the owner needs a live soldier
    // of the matching person type, and any special id other than these two is refused.
    const int32_t person = buildingType == 68 ? 323 : buildingType == 145 ? 418 : 0;
    if (person == 0 || owner == nullptr || CountOwnerPersons(owner, person) == 0)
      return false;
  } else {
    const bool kindAllowed = (town->ixUsedlost == 1 && type->use_osada != 0) ||
                             (town->ixUsedlost == 2 && type->use_ves != 0) ||
                             (town->ixUsedlost == 3 && type->use_mesto != 0);
    if (!kindAllowed || RaceId(type->Race) != RaceId(town->RaceRow))
      return false;
  }
  if (owner == nullptr || owner->BuildStates.Get(buildingType) != kStateAvailable)
    return false;

  if (type->Id_B_ex1 == 0 && type->Id_B_ex2 == 0 && type->Id_B_Nex == 0)
    return true;
  if (town->Houses.empty())
    return type->Id_B_ex1 == 0 && type->Id_B_ex2 == 0;
  // A requirement of 0 starts out as met. The loop collects the others from different houses,
  // finished or not, while one excluding building ends the search at once.
  bool first = type->Id_B_ex1 == 0, second = type->Id_B_ex2 == 0;
  for (int32_t slot : town->Houses) {
    const cHouse* house = HouseAt(slot);
    if (house == nullptr || house->buildingType == nullptr)
      continue;
    const int32_t id = house->buildingType->Id;
    if (type->Id_B_Nex != 0 && id == type->Id_B_Nex)
      return false;
    first = first || id == type->Id_B_ex1;
    second = second || id == type->Id_B_ex2;
  }
  return first && second;
}

void RankBuildingTypesForTown(uint32_t mask, const cTown* town, BuildingTypeRanking& out, bool keepFirstOnly) {
  out.clear();
  for (int32_t id = 1; id < gGame.BuildingTypeCount; ++id) {
    const cBuildingType* type = BuildingType(id);
    if (type != nullptr && (type->tag & mask) != 0)
      out.emplace(ScoreBuildingTypeForTown(id, town), id);
  }
  if (keepFirstOnly) {
    // Stops at the first allowed entry, so the ones behind it are untested and may be forbidden; a
    // caller may rely on the first alone. The list ends up empty when nothing is allowed.
    while (!out.empty() && !IsBuildingTypeAllowedInTown(out.begin()->second, town))
      out.erase(out.begin());
    return;
  }
  for (auto entry = out.begin(); entry != out.end();)
    entry = IsBuildingTypeAllowedInTown(entry->second, town) ? std::next(entry) : out.erase(entry);
}

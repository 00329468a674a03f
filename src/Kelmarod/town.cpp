// The town: its saved form, its script members, the counts that follow its buildings, its
// centre, the civil building it lacks most, the upgrade chains of its buildings and the rise of
// its settlement level.
#include "Kelmarod/town.h"
#include "Kelmarod/townbuildings.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/log.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <algorithm>

namespace {

// Keeps a town's records in step with its buildings. Houses enter and leave through AddHouse and
// RemoveHouse, which move the tag and upgrade counts in opposite directions and mark the
// production classes stale. Queries walk either the Houses set or the world's building list, where
// info[0].town tells whose a building is. Building types are linked by Id_Pred and Id_Next;
// BuildingChain follows these links, and the town's level picks the variant among them when the
// settlement rises.
cBuildingType* TownBuildingRow(int32_t id) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id); }

const cBuildingType* HouseType(const cUnit& unit) {
  return unit.building != nullptr ? unit.building->buildingType : nullptr;
}

// The counter must equal Doba exactly; a building without a type is never finished.
bool TownIsFinished(const cHouse& house) {
  return house.buildingType != nullptr && house.info[0].buildCounter == house.buildingType->Doba;
}

bool NamesType(const cUpgradeType& row, int32_t type) {
  return row.Id_Build1 == type || row.Id_Build2 == type || row.Id_Build3 == type;
}

int8_t UpgradeState(const cPlayer* owner, int32_t upgrade) {
  return owner != nullptr ? owner->UpgradeStates.Get(upgrade) : 0;
}

// The upgrade counts of a building of the type that joins the town: every upgrade naming the
// type that waits for research by the owner counts it.
void JoinUpgradeCount(cTown& town, int32_t upgrade, int32_t type) {
  const cUpgradeType* row = RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, upgrade);
  if (row != nullptr && NamesType(*row, type) && UpgradeState(town.OwnerPlayer, upgrade) == kStateNeedsResearch)
    ++town.UpgradeHouseCounts[upgrade];
}

// One that leaves it: a forbidden or available upgrade loses its entry, any other counts one
// less, its entry going at 0.
void LeaveUpgradeCount(cTown& town, int32_t upgrade, int32_t type) {
  const cUpgradeType* row = RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, upgrade);
  if (row == nullptr || !NamesType(*row, type))
    return;
  const int8_t state = UpgradeState(town.OwnerPlayer, upgrade);
  if (state == kStateForbidden || state == kStateAvailable) {
    town.UpgradeHouseCounts.erase(upgrade);
    return;
  }
  auto entry = town.UpgradeHouseCounts.find(upgrade);
  // Working on the found entry keeps a missing one missing, where indexing would create it and
  // count it to -1. A count of 2 becomes 1 and stays; 1 becomes 0 and is erased.
  if (entry != town.UpgradeHouseCounts.end() && --entry->second <= 0)
    town.UpgradeHouseCounts.erase(entry);
}

// The step is 1 for a house that joins and -1 for one that leaves; a type with bits 0 and 2 set
// moves counters 0 and 2.
void CountTagBits(cTown& town, const cBuildingType* type, int32_t step) {
  if (type == nullptr)
    return;
  for (uint32_t bit = 0; bit < 32; ++bit)
    if (TestTagBit(*type, bit))
      town.TagHouseCounts[bit] = WrapAdd(town.TagHouseCounts[bit], step);
}

// The footprint of a type's finished picture; 0 x 0 without one.
bool SameFootprint(const cBuildingType* a, const cBuildingType* b) {
  const sObjectDefinition* da = a != nullptr ? a->ObjectDefs[3] : nullptr;
  const sObjectDefinition* db = b != nullptr ? b->ObjectDefs[3] : nullptr;
  const int32_t aRows = da != nullptr ? da->Size_LT : 0, aCells = da != nullptr ? da->Size_RT : 0;
  const int32_t bRows = db != nullptr ? db->Size_LT : 0, bCells = db != nullptr ? db->Size_RT : 0;
  // Two types without a finished picture both measure 0 x 0 and therefore match.
  return aRows == bRows && aCells == bCells;
}


} // namespace

// Collects the Ids from the given type onwards, the start first and the end of the chain last, so
// callers take the end with back(). An Id without a table row is still added before the walk
// stops. Type 0 means no further link.
std::vector<int32_t> BuildingChain(int32_t type, bool forward, const char* function) {
  std::vector<int32_t> chain;
  int32_t current = type;
  while (current != 0) {
    // Rows that point in a circle would keep the walk going for ever. With 5 leading to 6 and 6
    // back to 5, the second 5 is logged and the chain 5, 6 is returned.
    if (std::find(chain.begin(), chain.end(), current) != chain.end() ||
        static_cast<int32_t>(chain.size()) > gGame.BuildingTypeCount) {
      LogWrite("mok.log", std::string("town.cpp ") + function + " upgrade chain repeats type " +
                              std::to_string(current) + "\n");
      break;
    }
    chain.push_back(current);
    const cBuildingType* row = TownBuildingRow(current);
    if (row == nullptr)
      break;
    current = forward ? row->Id_Next : row->Id_Pred;
  }
  return chain;
}

cTown::~cTown() { Clear(); }

// Drops the references to other records and the house set. The numbers, the ages of the offers and
// the tag and upgrade counts keep their values.
void cTown::Clear() {
  OwnerPlayer = nullptr;
  RaceRow = nullptr;
  TownHall.Reset();
  for (HeroOffer& offer : HeroOffers)
    offer.hero = nullptr;
  Houses.clear();
}

void cTown::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (version == 0)
    throw -10;
  const bool loading = archive.IsLoading() != 0;
  archive.SerializeDword(ID);
  SerializeFlag(archive, Present);
  archive.SerializeString(Name);

  // References are saved as index plus one, so that 0 can stand for none: a race with Id 2 is
  // written as 3 and read back as row 2.
  uint32_t race = RaceRow != nullptr ? static_cast<uint32_t>(RaceRow->Id) + 1u : 0u;
  archive.SerializeDword(race);
  uint32_t owner = OwnerPlayer != nullptr ? static_cast<uint32_t>(OwnerPlayer->ID) + 1u : 0u;
  archive.SerializeDword(owner);
  if (loading) {
    // A saved index outside its table marks a damaged file.
    RaceRow = nullptr;
    if (race != 0) {
      if (!gGame.Races || race - 1u > static_cast<uint32_t>(gGame.RaceCount))
        throw -1;
      RaceRow = &gGame.Races[race - 1u];
    }
    OwnerPlayer = nullptr;
    if (owner != 0) {
      if (owner - 1u >= static_cast<uint32_t>(cGame::kPlayerSlots))
        throw -1;
      OwnerPlayer = gGame.PlayerAt(static_cast<int32_t>(owner - 1u));
    }
  }
  TownHall.Serialize(archive);
  archive.SerializeDword(PocetLidi);
  archive.SerializeDword(PocetLidiF);
  archive.SerializeDword(PeopleAtStart);
  archive.SerializeDword(DuveraLidu);
  archive.SerializeDword(TrustF);
  SerializeFlag(archive, Hungry);
  archive.SerializeDword(Dane);
  archive.SerializeDword(ixUsedlost);
  archive.SerializeDword(PenizeF);
  archive.SerializeDword(tag);

  for (HeroOffer& offer : HeroOffers) {
    archive.SerializeDword(offer.age);
    uint32_t hero = offer.hero != nullptr ? static_cast<uint32_t>(offer.hero->Id) + 1u : 0u;
    archive.SerializeDword(hero);
    if (loading) {
      offer.hero = nullptr;
      if (hero != 0) {
        offer.hero = hero - 1u < static_cast<uint32_t>(gGame.HeroTypeCount)
                         ? RowAt(gGame.HeroTypes, gGame.HeroTypeCount, static_cast<int32_t>(hero - 1u))
                         : nullptr;
        // An index inside the table whose slot is empty is refused as well, so a loaded offer has
        // either no hero or an existing row.
        if (offer.hero == nullptr)
          throw -1;
      }
    }
  }

  uint32_t houseCount = static_cast<uint32_t>(Houses.size());
  archive.SerializeDword(houseCount);
  if (loading) {
    archive.RequireCount(houseCount, 4, -1);
    Houses.clear();
    for (uint32_t i = 0; i < houseCount; ++i) {
      int32_t slot = 0;
      archive.SerializeDword(slot);
      // The same range that AddHouse accepts: slot 0 and the slots from kFirstProbeSlot up cannot
      // be houses of a town.
      if (slot < 1 || slot >= cObjekty::kFirstProbeSlot)
        throw -1;
      // Inserted directly rather than through AddHouse, because the tag and upgrade counts are
      // read from the archive further down.
      Houses.insert(slot);
    }
  } else {
    for (int32_t slot : Houses)
      archive.SerializeDwordOut(slot);
  }

  archive.SerializeDword(LastPlannedType);
  for (int32_t i = 0; i < 32; ++i) {
    archive.SerializeDword(TagHouseCounts[i]);
    archive.SerializeDword(ReservedCounts[i]);
  }

  uint32_t upgradeCount = static_cast<uint32_t>(UpgradeHouseCounts.size());
  archive.SerializeDword(upgradeCount);
  if (loading) {
    // An entry is two dwords, the upgrade and its count, hence the size of 8.
    archive.RequireCount(upgradeCount, 8, -1);
    UpgradeHouseCounts.clear();
    for (uint32_t i = 0; i < upgradeCount; ++i) {
      int32_t upgrade = 0, count = 0;
      archive.SerializeDword(upgrade);
      archive.SerializeDword(count);
      UpgradeHouseCounts[upgrade] = count;
    }
  } else {
    for (const auto& [upgrade, count] : UpgradeHouseCounts) {
      archive.SerializeDwordOut(upgrade);
      archive.SerializeDwordOut(count);
    }
  }

  if (version > 2)
    throw -10;
  // The script bindings point at members of this object and are not saved, so a loaded town binds
  // them again.
  if (loading)
    RegisterMembers();
}

void cTown::RegisterMembers() {
  BindRowMember(this, "Id", &ID);
  BindRowMember(this, "Name", &Name);
  BindRowMember(this, "PocetLidi", &PocetLidi);
  BindRowMember(this, "PocetLidiF", &PocetLidiF);
  BindRowMember(this, "PenizeF", &PenizeF);
  BindRowMember(this, "Dane", &Dane);
  BindRowMember(this, "tag", &tag);
  BindRowMember(this, "DuveraLidu", &DuveraLidu);
  BindRowMember(this, "ixUsedlost", &ixUsedlost);
  RegisterNativeMember(this, "BydlicichLidi", &cTown::NativeBydlicichLidi);
  RegisterNativeMember(this, "ZivenychLidi", &cTown::NativeZivenychLidi);
  RegisterNativeMember(this, "Radnice", &cTown::NativeRadnice);
  RegisterNativeMember(this, "HrdinaVeMeste", &cTown::NativeHrdinaVeMeste);
  RegisterNativeMember(this, "NajmiHrdinu", &cTown::NativeNajmiHrdinu);
  RegisterNativeMember(this, "Build", &cTown::NativeBuild);
  RegisterNativeMember(this, "ExistujeBudova", &cTown::NativeExistujeBudova);
  RegisterNativeMember(this, "GetPlayer", &cTown::NativeGetPlayer);
  RegisterNativeMember(this, "SetPlayer", &cTown::NativeSetPlayer);
  RegisterNativeMember(this, "GetCivilBuld", &cTown::NativeGetCivilBuld);
  RegisterNativeMember(this, "UpgradeTown", &cTown::NativeUpgradeTown);
}

// The unit must already have its building and type, since the type read here decides what is
// counted. The insertion doubles as the duplicate test: a slot already in the set returns before
// anything is counted twice.
void cTown::AddHouse(int32_t slot) {
  if (slot < 1 || slot >= cObjekty::kFirstProbeSlot || !Houses.insert(slot).second)
    return;
  const cBuildingType* type = HouseType(gWorld.objekty.units[slot]);
  CountTagBits(*this, type, 1);
  if (type != nullptr)
    for (int32_t upgrade = 0; upgrade < gGame.UpgradeTypeCount; ++upgrade)
      JoinUpgradeCount(*this, upgrade, type->Id);
  ProductionClassesStale = 1;
}

// Call it while the unit still has the building and the type it was counted under. Without a type
// the slot leaves the set but no count is taken back.
void cTown::RemoveHouse(int32_t slot) {
  if (Houses.erase(slot) == 0)
    return;
  const cBuildingType* type = HouseType(gWorld.objekty.units[slot]);
  CountTagBits(*this, type, -1);
  if (type != nullptr)
    for (int32_t upgrade = 0; upgrade < gGame.UpgradeTypeCount; ++upgrade)
      LeaveUpgradeCount(*this, upgrade, type->Id);
  ProductionClassesStale = 1;
}

// Tries up to three sources: with preferHall the hall's position, then the first house whose type
// has tag bit 4, and otherwise the middle of the houses that qualify. Returns false when no house
// qualifies.
bool cTown::GetCentre(bool preferHall, MapCoord& out, bool includeMarked, bool boundingBox) const {
  if (preferHall) {
    const cUnit* hall = TownHall.Get();
    if (hall != nullptr && hall->building != nullptr) {
      out = MapCoord{hall->building->position[0], hall->building->position[1]};
      return true;
    }
  }
  out = MapCoord{};
  const cMapa& map = gWorld.mapa;
  int64_t sumX = 0, sumY = 0;
  int32_t count = 0;
  // The bounds start inverted, the minimum beyond the map and the maximum below 0, so the first
  // house sets all four.
  int32_t minX = map.W + 20, minY = map.H + 20, maxX = -10, maxY = -10;
  for (int32_t slot : Houses) {
    if (slot < 0 || slot >= cObjekty::kUnitSlots)
      continue;
    const cUnit& unit = gWorld.objekty.units[slot];
    if (!unit.IsAlive() || unit.building == nullptr || unit.building->info[0].town != this)
      continue;
    const cBuildingType* type = unit.building->buildingType;
    const uint32_t typeTag = type != nullptr ? type->tag : 0;
    // This test comes before the one for tag bit 4, so a house with bit 0x800 cannot serve as the
    // hall either unless includeMarked is set.
    if (!includeMarked && (typeTag & 0x800) != 0)
      continue;
    const int32_t x = unit.building->position[0], y = unit.building->position[1];
    if (preferHall && (typeTag & 4) != 0) {
      out = MapCoord{x, y};
      return true;
    }
    sumX += x;
    sumY += y;
    ++count;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  if (count == 0)
    return false;
  // The two middles differ when houses are unevenly spread: for x values 10, 12 and 50 the box
  // gives 30 and the average 24.
  if (boundingBox)
    out = MapCoord{static_cast<int32_t>((static_cast<int64_t>(minX) + maxX) / 2),
                   static_cast<int32_t>((static_cast<int64_t>(minY) + maxY) / 2)};
  else
    out = MapCoord{static_cast<int32_t>(sumX / count), static_cast<int32_t>(sumY / count)};
  return true;
}

// Counts the town's buildings against the race's list for the current level and returns the listed
// Id that occurs least. The answer is 0 without a race or with a level outside 0 to 3.
int32_t cTown::GetLeastBuiltCivilBuilding() const {
  if (RaceRow == nullptr || ixUsedlost < 0 || ixUsedlost > 3)
    return 0;
  const cRaceType::LevelList& list = RaceRow->BuildingsByLevel[ixUsedlost];
  int32_t counters[20] = {};
  ForEachTownBuilding(this, [&](const cUnit& unit) {
    const cBuildingType* type = unit.building->buildingType;
    // Only types of the town's present level with tag bit 1 count; buildings kept from a lower
    // level do not.
    if (type == nullptr || type->ixUsedlost != ixUsedlost || (type->tag & 1) == 0)
      return;
    for (int32_t k = 0; k < 20; ++k)
      if (list.ids[k] == type->Id)
        ++counters[k];
  });
  const int32_t n = std::min(list.count, 20);
  if (n < 1)
    return list.ids[0];
  int32_t best = 0;
  // The comparison with <= lets the last of equal entries win: counts 2, 1, 1 choose index 2, and
  // a town with none of them gets the last type listed.
  for (int32_t k = 0; k < n; ++k)
    if (counters[k] <= counters[best])
      best = k;
  return list.ids[best];
}

// Adds the Jidlo of the town's finished buildings and property 8 of the soldiers who have their
// home here. The soldier's share comes from the person type's base block, not from the soldier's
// own values. Both sums walk the world's lists, so the Houses set plays no part.
int32_t cTown::GetFedPeople() const {
  int32_t fed = 0;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (!unit->IsAlive() || house == nullptr || house->info[0].town != this)
      continue;
    if (TownIsFinished(*house))
      fed = WrapAdd(fed, house->buildingType->Jidlo);
  }
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cSoldier* soldier = unit->soldier;
    if (unit->IsAlive() && soldier != nullptr && soldier->HomeTown == this && soldier->PersonRow != nullptr)
      fed = WrapAdd(fed, soldier->PersonRow->base.properties[8]);
  }
  return fed;
}

// The age rises only while a hero is on offer, as the second check is not reached without one. An
// offer at age 20 becomes 21 and lapses; the age itself is not reset here.
void cTown::AgeHeroOffers() {
  // Both decisions are check points of the game step.
  for (HeroOffer& offer : HeroOffers)
    if (gSyncLog.RecordBool(kGameSyncSource, 2045, offer.hero != nullptr) != 0 &&
        gSyncLog.RecordBool(kGameSyncSource, 2048, ++offer.age > 20) != 0)
      offer.hero = nullptr;
}

void cTown::RaiseLevel() {
  if (ixUsedlost >= 3)
    return;
  // The level must rise before the buildings are visited, because FindBuildingVariantForRace reads
  // it to choose the new type.
  ++ixUsedlost;
  ForEachTownBuilding(this, [&](cUnit& unit) {
    cHouse& house = *unit.building;
    const cBuildingType* old = house.buildingType;
    if (old == nullptr)
      return;
    const int32_t from = old->Id;
    const int32_t target = FindBuildingVariantForRace(from, this);
    // A variant of another size is not taken: the building keeps its old type and the cells it
    // covers.
    if (target == from || !SameFootprint(TownBuildingRow(target), old))
      return;
    house.ChangeType(target);
    // The type is read back after the change instead of trusting the target, so the counts move
    // only if the Id really differs.
    const int32_t to = house.buildingType != nullptr ? house.buildingType->Id : 0;
    if (to == from)
      return;
    // An upgrade that waits for research and names both types loses one and gains one, so a count
    // of 2 ends at 2.
    for (int32_t upgrade = 0; upgrade < gGame.UpgradeTypeCount; ++upgrade) {
      LeaveUpgradeCount(*this, upgrade, from);
      JoinUpgradeCount(*this, upgrade, to);
    }
  });
  ProductionClassesStale = 1;
}

// Returns the first match in the order of the world's building list, which says nothing about
// distance.
cUnit* FindTownHouse(const cTown* town, int32_t type, bool anyOfChain, bool finishedOnly) {
  std::vector<int32_t> chain{type};
  // Walking back to the first type and then forward covers the whole chain from whichever link is
  // asked for: with 4, 5, 6 linked, type 5 leads back to 4 and from there to 4, 5, 6.
  if (anyOfChain)
    chain = BuildingChain(BuildingChain(type, false, "FindTownHouse").back(), true, "FindTownHouse");
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->building == nullptr || unit->building->info[0].town != town)
      continue;
    const cBuildingType* row = unit->building->buildingType;
    if (row == nullptr || std::find(chain.begin(), chain.end(), row->Id) == chain.end())
      continue;
    if (finishedOnly && !TownIsFinished(*unit->building))
      continue;
    return unit;
  }
  return nullptr;
}

// Goes to the end of the chain and searches backwards, so the latest type of the town's level
// wins. If types 4, 5, 6, 7 have levels 0, 1, 1, 2, a town of level 1 gets 6. Without a match the
// result is the first type of the chain; no town counts as level 0.
int32_t FindBuildingVariantForRace(int32_t type, const cTown* town) {
  const int32_t last = BuildingChain(type, true, "FindBuildingVariantForRace").back();
  const std::vector<int32_t> back = BuildingChain(last, false, "FindBuildingVariantForRace");
  const int32_t level = town != nullptr ? town->ixUsedlost : 0;
  for (int32_t candidate : back) {
    const cBuildingType* row = TownBuildingRow(candidate);
    if (row != nullptr && row->ixUsedlost == level)
      return candidate;
  }
  return back.back();
}

// Distance is measured to single buildings, not to town centres: the town of the nearest live
// building wins, the first in the list on a tie.
cTown* FindNearestOwnTown(const cPlayer* player, int32_t x, int32_t y, int32_t* distance2) {
  if (distance2 != nullptr)
    *distance2 = 0;
  if (player == nullptr)
    return nullptr;
  cTown* nearest = nullptr;
  int64_t best = 0;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->building == nullptr)
      continue;
    cTown* town = unit->building->info[0].town;
    if (town == nullptr || town->OwnerPlayer != player)
      continue;
    int32_t a = 0, b = 0;
    GridDelta(x, y, unit->building->position[0], unit->building->position[1], a, b);
    // Computed in 64 bits: differences of 50,000 on both axes give 5,000,000,000, more than an
    // int32_t holds. The caller then receives INT32_MAX.
    const int64_t d2 = static_cast<int64_t>(a) * a + static_cast<int64_t>(b) * b;
    if (nearest == nullptr || d2 < best) {
      nearest = town;
      best = d2;
    }
  }
  if (nearest != nullptr) {
    if (distance2 != nullptr)
      *distance2 = static_cast<int32_t>(std::min<int64_t>(best, INT32_MAX));
    return nearest;
  }
  // A player whose towns have no live building gets the first present town in table order, with
  // the distance left at 0 from above.
  for (int32_t i = 1; i < gGame.TownCount && gGame.Towns; ++i) {
    cTown* town = gGame.Towns[i].Get();
    if (town != nullptr && town->Present && town->OwnerPlayer == player)
      return town;
  }
  return nullptr;
}

namespace {

// The row of the same restore for a race (1 to 4): the three groups of race variants. Other
// rows and races stay.
int32_t RestoreRowForRace(int32_t row, int32_t race) {
  // Each group holds one restore, its columns being races 1 to 4: row 14 becomes 15 for race 3,
  // and row 26 becomes 10 for race 1.
  static constexpr int32_t kGroups[3][4] = {{13, 14, 15, 16}, {17, 18, 19, 20}, {10, 25, 26, 27}};
  if (race < 1 || race > 4)
    return row;
  for (const auto& group : kGroups)
    for (int32_t variant : group)
      if (variant == row)
        return group[race - 1];
  return row;
}

} // namespace

// Hands the town to the capturer's player. The restores change first, then the owner, and the
// sight calls stand on either side of the owner change.
void cTown::ConvertRestoresToRace(cUnit* capturer) {
  cPlayer* newOwner = capturer != nullptr ? capturer->GetOwner() : nullptr;
  ForEachTownBuilding(this, [&](cUnit& unit) {
    if (newOwner != nullptr) {
      // A new owner without a race gives 0, for which RestoreRowForRace returns the row unchanged.
      const int32_t race = newOwner->Race != nullptr ? newOwner->Race->Id : 0;
      for (cRefPtr<cRestore>& restore : unit.restores) {
        if (restore->row == nullptr)
          continue;
        const int32_t id = RestoreRowForRace(restore->row->Id, race);
        // If the table has no row for the new Id, the restore keeps the one it has.
        if (cRestoreType* row = RowAt(gGame.RestoreTypes, gGame.RestoreTypeCount, id))
          restore->row = row;
      }
    }
    // Runs for the buildings while OwnerPlayer is still the old one; the matching call with true
    // follows only after the change, and only for the console player.
    unit.UpdateSight(false, -1, -1, -1, -1);
  });
  // No capturer, or one without a soldier part, leaves the town without an owner.
  OwnerPlayer = capturer != nullptr && capturer->soldier != nullptr ? capturer->soldier->OwnerPlayer : nullptr;
  if (OwnerPlayer != nullptr && OwnerPlayer == gGame.ConsolePlayer)
    ForEachTownBuilding(this, [](cUnit& unit) {
      if (unit.RelationToConsole())
        unit.UpdateSight(true, -1, -1, -1, -1);
    });
  ProductionClassesStale = 1;
}

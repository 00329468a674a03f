// The player's saved form inside a saved game, its clear operation, and the saved form of its
// research state arrays.
#include "Kelmarod/game.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "utils/serialarchive.h"

#include <iterator>

namespace {

// Saves and loads a player through one path: the same calls run in both directions, and the
// archive either writes each field or overwrites it. The order of the calls is therefore the saved
// layout, and moving, adding or dropping one shifts everything after it. The helpers handle what a
// plain field call cannot: races by number, arrays sized by the game's tables, lists and an
// optional map. Loading relies on the tables in gGame being filled already. Unusable data ends the
// work by throwing an int, -10 for a version and -5 for a count, with the fields read so far
// already changed.
constexpr uint8_t kPlayerVersion = 10;
// Versions 8, 9 and 10 load through the same calls; the housing bonus is the one field whose
// presence depends on the version.
constexpr uint8_t kOldestPlayerVersion = 8;
// The first version that saves the housing bonus.
constexpr uint8_t kHousingBonusVersion = 10;
constexpr uint8_t kPersonTypeRecordVersion = 1;

// Hands the whole array over as a single row of N words. N comes from the array's declaration, so
// resizing such an array in the player changes the saved layout.
template <size_t N> void SerializeWords(SerialArchive& archive, int32_t (&words)[N]) {
  int32_t* const column[] = {words};
  archive.SerializeDwordRows(column, N);
}

// The race row whose Id is the saved number - 1; 0, and a number no row has, give none.
cRaceType* RaceOfNumber(int32_t number) {
  if (number == 0 || !gGame.Races)
    return nullptr;
  for (int32_t i = 0; i <= gGame.RaceCount; ++i)
    if (gGame.Races[i].Id == number - 1)
      return &gGame.Races[i];
  return nullptr;
}

// A new array of one empty record per person type of the game.
void ResetPersonTypeRecords(cPlayer& player) {
  // A negative type count is taken as 0, which gives an array of no records instead of a huge size
  // after the cast.
  player.PersonTypeRecordCount = std::max(gGame.PersonTypeCount, 0);
  player.PersonTypeRecords =
      std::make_unique<PersonTypeRecord[]>(static_cast<size_t>(player.PersonTypeRecordCount));
}

// On a load the array is first rebuilt for the current person types and the saved count is read
// afterwards. A save with fewer records than the game has types leaves the remaining records
// empty.
void SerializePersonTypeRecords(SerialArchive& archive, cPlayer& player) {
  if (archive.IsLoading())
    ResetPersonTypeRecords(player);
  uint32_t count = player.PersonTypeRecords ? static_cast<uint32_t>(player.PersonTypeRecordCount) : 0;
  archive.SerializeDword(count);
  // The array was sized from the game's table, so a larger saved count would write past its end.
  if (archive.IsLoading() && count > static_cast<uint32_t>(player.PersonTypeRecordCount))
    throw -5;
  for (uint32_t i = 0; i < count; ++i) {
    PersonTypeRecord& record = player.PersonTypeRecords[i];
    // The records have a version byte of their own, separate from the player's, and one is stored
    // in front of every record.
    uint8_t version = kPersonTypeRecordVersion;
    archive.SerializeByte(version);
    if (version != kPersonTypeRecordVersion)
      throw -10;
    archive.SerializeDword(record.first);
    archive.SerializeDword(record.second);
    SerializeRecordMap(archive, record.records);
  }
}

void SerializeTacticalInfo(SerialArchive& archive, std::list<cTacInfo>& list) {
  uint32_t count = static_cast<uint32_t>(list.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (cTacInfo& record : list)
      archive.SerializeObject(record);
    return;
  }
  // The list's former size went into the call above only as a starting value; on a load, count now
  // holds the saved number, and the old entries must go before the new ones are appended.
  list.clear();
  for (uint32_t i = 0; i < count; ++i) {
    cTacInfo record;
    archive.SerializeObject(record);
    list.push_back(record);
  }
}

// The saved form has no mark for a missing map: a null pointer saves as an empty map. A load makes
// a new map in every case, so a player saved without one comes back with an empty one.
void SerializeStoredHeroes(SerialArchive& archive, std::unique_ptr<NamedObjectMap>& heroes) {
  if (archive.IsLoading()) {
    heroes = std::make_unique<NamedObjectMap>();
    SerializeNamedObjectMap(archive, *heroes);
  } else if (heroes) {
    SerializeNamedObjectMap(archive, *heroes);
  } else {
    NamedObjectMap none;
    SerializeNamedObjectMap(archive, none);
  }
}

} // namespace

// Saves one byte per table row, behind a count that is 0 when the array does not exist. A load
// allocates for the present table, whatever the count. With a table of 12 rows and a saved count
// of 10, ten bytes are read and the last two rows stay as Allocate left them.
void SerializeStateArray(SerialArchive& archive, ResearchStateArray& array, int32_t tableCount) {
  const uint32_t rows = static_cast<uint32_t>(std::max(tableCount, 0));
  if (archive.IsLoading()) {
    array.Allocate(static_cast<int32_t>(rows));
    uint32_t count = 0;
    archive.SerializeDword(count);
    // More saved rows than the table has would overrun the array just allocated.
    if (count > rows)
      throw -5;
    archive.SerializeBytes(array.states.get(), static_cast<int32_t>(count));
    return;
  }
  uint32_t count = array.Exists() ? rows : 0;
  archive.SerializeDword(count);
  // Rows past the array (a table that grew) save as no such row.
  for (uint32_t i = 0; i < count; ++i) {
    int8_t state = array.Get(static_cast<int32_t>(i));
    archive.SerializeByte(state);
  }
}

// Both directions run through here, so local values such as version, raceNumber and colour are set
// from the fields first, passed to the archive, and on a load read back changed.
void cPlayer::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  uint8_t version = kPlayerVersion;
  archive.SerializeByte(version);
  // Checked before any field is touched, so a save of an unknown version leaves the player as it
  // was.
  if (version < kOldestPlayerVersion || version > kPlayerVersion)
    throw -10;

  archive.SerializeDword(PostavilDomu);
  archive.SerializeDword(VycvicilJednotek);
  archive.SerializeDword(NatezilZlata);
  archive.SerializeDword(NatezilSuroviny);
  archive.SerializeDword(ZabilJednotek);
  archive.SerializeDword(ZborilDomu);
  archive.SerializeDword(ID);
  SerializeFlag(archive, InUse);
  archive.SerializeString(Name);
  // The Id is shifted by one so that 0 can stand for no race: Id 4 saves as 5, and RaceOfNumber
  // looks for Id 4 again.
  int32_t raceNumber = Race != nullptr ? Race->Id + 1 : 0;
  archive.SerializeDword(raceNumber);
  if (loading)
    Race = RaceOfNumber(raceNumber);
  archive.SerializeObject(Control);
  archive.SerializeDword(Povaha);
  archive.SerializeDword(Penize);
  archive.SerializeDword(Surovina);
  // Four bytes travel as one word with Colour[0] lowest: 1, 2, 3, 4 become 0x04030201. The loop
  // below unpacks it in both directions; on a save it just puts the same bytes back.
  uint32_t colour = static_cast<uint32_t>(Colour[0]) | static_cast<uint32_t>(Colour[1]) << 8 |
                    static_cast<uint32_t>(Colour[2]) << 16 | static_cast<uint32_t>(Colour[3]) << 24;
  archive.SerializeDword(colour);
  for (int i = 0; i < 4; ++i)
    Colour[i] = static_cast<uint8_t>(colour >> (8 * i));
  archive.SerializeDword(tag);
  archive.SerializeDword(AIEnabled);

  // Each array is paired with the count of its own table. A wrong pairing would size the array for
  // another table and could reject a good save.
  SerializeStateArray(archive, BuildStates, gGame.BuildingTypeCount);
  SerializeStateArray(archive, PersonStates, gGame.PersonTypeCount);
  SerializeStateArray(archive, ItemStates, gGame.ItemTypeCount);
  SerializeStateArray(archive, SpellStates, gGame.SpellTypeCount);
  SerializeStateArray(archive, UpgradeStates, gGame.UpgradeTypeCount);
  SerializePropertyMap(archive, ScriptVariables);
  archive.SerializeDword(SavedWord);
  SerializePersonTypeRecords(archive, *this);
  SerializeTacticalInfo(archive, TacticalInfo);

  SerializeWords(archive, PlannerCountdowns);
  archive.SerializePair(WorkWords[0], WorkWords[1]);
  // The order inside these pointer lists is part of the saved layout, just like the order of the
  // statements.
  for (uint32_t* stamp : {&StrategicStamp, &GroupReviewStamp, &ClearAreaCheckStamp, &RankingStamp})
    archive.SerializeDword(*stamp);
  archive.SerializeDword(PlannerPass);
  SerializeWords(archive, Ai.MoneyAccounts);
  SerializeWords(archive, Ai.RawAccounts);
  for (int32_t* word : {&EarlyPeriodStart, &EarlyPeriodEnd, &ThreatCountdown, &BuildingDamageTaken})
    archive.SerializeDword(*word);
  SerializeWords(archive, Ai.wordsE);
  for (bool* flag : {&MoneySplitDone, &RawSplitDone})
    archive.SerializeBool(*flag);
  SerializeWords(archive, AiWordsE);
  // The same word again; on a load this second copy is the one that stays.
  archive.SerializeDword(PlannerPass);
  archive.SerializeDword(BuildRequestPending);
  // The request a saved 1 waits for was in the creation queue, which is not saved.
  if (loading && BuildRequestPending == kBuildRequestWaiting)
    BuildRequestPending = kBuildRequestNone;
  for (bool* flag : {&HasMine[0], &HasMine[1], &HasFinishedMine[0], &HasFinishedMine[1]})
    archive.SerializeBool(*flag);
  archive.SerializePair(AiPairs[0][0], AiPairs[0][1]);
  archive.SerializePair(AiPairs[1][0], AiPairs[1][1]);
  SerializeFlag(archive, BuildingsChanged);
  archive.SerializeDword(BuildingsChangedDistance);
  // Saved entry by entry, not table by table: entry 0 of tables 1, 2, 3, 4 and 0, then entry 1 of
  // each, 45 values in all.
  for (int i = 0; i < 9; ++i)
    for (int table : {1, 2, 3, 4, 0})
      archive.SerializeDword(Ai.tables[table][i]);
  SerializeWords(archive, Ai.wordsO);
  archive.SerializePair(Ai.needs[0][0], Ai.needs[0][1]);
  archive.SerializePair(Ai.needs[1][0], Ai.needs[1][1]);
  SerializeFlag(archive, Ai.MineOrStoreBuilt);
  Ai.LastMineOrStore.Serialize(archive);
  archive.SerializeDword(Ai.ArmySizeTarget);
  archive.SerializeDword(Ai.TowerCountNear);
  archive.SerializeDword(Ai.TowerCountFar);
  SerializeFlag(archive, Ai.TowersWanted);
  SerializeFlag(archive, Ai.FirstNearTowerPending);
  archive.SerializeDword(Ai.TowerSiteSeed);
  SerializeFlag(archive, Ai.flagK);
  archive.SerializeDword(Ai.LastHeroHireTime);
  archive.SerializeDword(Ai.TownCursor);
  archive.SerializeDword(Ai.SiteRetryCount);
  archive.SerializeDword(Ai.wordB);
  archive.SerializeDword(Ai.LastHousingTime);
  archive.SerializeDword(Ai.CautionFactor);

  archive.SerializeDword(MaskaRasyVerbovanychHrdinu);
  archive.SerializeDword(AlarmLevel);
  archive.SerializeDword(BuildingDefence);
  archive.SerializeDword(AttackShare);
  archive.SerializeDword(ArmedBuildingDamping);
  archive.SerializeDword(ArmedBuildingRate);
  int32_t* const costGrids[] = {DamageDealtGrid, BlockCostGrid};
  archive.SerializeDwordRows(costGrids, std::size(DamageDealtGrid));
  // Grid 2 stands before grid 1 here; sorting the list by index would swap the two in existing
  // saves.
  int32_t* const grids[] = {Grids32[0], Grids32[2], Grids32[1], Grids32[3]};
  archive.SerializeDwordRows(grids, std::size(Grids32[0]));
  archive.SerializeObject(PositionGenerator);
  archive.SerializeDword(LastBuildingHit);
  archive.SerializeDword(LastSoldierHit);
  archive.SerializeDword(MaxUnitsCount);
  archive.SerializeDword(MaxHousesCount);
  archive.SerializeDword(MaxWorkersCount);
  archive.SerializeDword(LimitB);
  archive.SerializeDword(LimitA);
  archive.SerializeDword(EarliestAttackTime);
  archive.SerializeBytes(BuildAreaGrid, static_cast<int32_t>(sizeof(BuildAreaGrid)));
  archive.SerializeDword(BuildingSpellStamp);
  SerializeFlag(archive, ProductionBlock);
  archive.SerializeDword(ViewWords[0]);
  archive.SerializeDword(ViewWords[1]);
  archive.SerializeDword(ComputerId);
  SerializeStoredHeroes(archive, StoredHeroes);
  archive.SerializeDword(AiWordsD[1]);
  SerializeFlag(archive, Veto[2]);
  SerializeFlag(archive, Veto[1]);
  SerializeFlag(archive, Veto[0]);
  // A save always has version 10 and writes the bonus. Loading version 8 or 9 sets it to 0, so no
  // value from before the load survives.
  if (version >= kHousingBonusVersion)
    archive.SerializeDword(HousingBonus);
  else
    HousingBonus = 0;

  if (loading) {
    // AiWordsD[0] is not saved, unlike AiWordsD[1] above, so a load has to give it a value.
    AiWordsD[0] = 0;
    RegisterMembers();
  }
}

// Resets only part of the player: the race, the research states, the script variables and some
// planning state. Fields not named here, such as ID, Name, Penize and the Ai accounts, keep their
// values.
void cPlayer::Clear() {
  Race = nullptr;
  BuildStates.Free();
  PersonStates.Free();
  ItemStates.Free();
  SpellStates.Free();
  UpgradeStates.Free();
  // An existing array is replaced by empty records sized for the current person types; a player
  // without one stays without.
  if (PersonTypeRecords)
    ResetPersonTypeRecords(*this);
  ScriptVariables.clear();
  PlannerCountdowns[0] = PlannerCountdowns[1] = 0;
  StrategicStamp = GroupReviewStamp = ClearAreaCheckStamp = RankingStamp = 0;
  PersonRanking.clear();
  // Raised, not cleared, so a cleared player counts as having changed buildings.
  BuildingsChanged = 1;
  BuildingsChangedDistance = 0.0f;
  ViewWords[0] = ViewWords[1] = 0;
}

// Loading and freeing the game rule tables.
#include "Kelmarod/gametables.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/profiles.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "ai/aicoefficients.h"
#include "ai/tacticalgroup.h"
#include "utils/allocator.h"
#include "utils/log.h"

// Sizes, fills and frees the rule tables that a cGame holds. A load first reads the Ids of each
// row table to learn its count and allocates default rows, then runs the loaders over those rows,
// and last loads the profiles. Counts and arrays are set and cleared together, since the bounded
// look-ups and the freeing loops rely on both. Freeing empties what towns, players and rows hold
// before it lets go of the arrays themselves.
RuleTableServices gRuleTableServices;

void LogIndexOutOfRange(const char* function, const char* column, int32_t value) {
  LogWrite("mok.log", std::string("game.cpp ") + function + " index mimo rozsah " + column + " " +
                          std::to_string(value) + "\n");
}

cRaceType* RaceAt(cGame& game, int32_t id, const char* function) {
  // An id equal to RaceCount passes, because the array has one slot more than the count: with a
  // largest Id of 7, RaceCount is 8 and slots 0 to 8 exist. The null test covers a game whose
  // tables are not loaded or already freed.
  if (!game.Races || id < 0 || id > game.RaceCount) {
    LogIndexOutOfRange(function, "Id_Race", id);
    return nullptr;
  }
  return &game.Races[id];
}

sObjectDefinition* ObjectDefinitionAt(int32_t index, const char* function, const char* column) {
  // This table has a fixed size and no spare slot, so here the index equal to the size is refused.
  if (index < 0 || index >= cObjekty::kDefinitions) {
    LogIndexOutOfRange(function, column, index);
    return nullptr;
  }
  return &gWorld.objekty.definitions[index];
}

uint8_t TableFlag(DbfTable& table, const char* column) { return table.GetBool(column) ? 1 : 0; }

std::string TableText(DbfTable& table, const char* column) {
  char* text = nullptr;
  table.GetText(column, &text);
  if (text == nullptr)
    return std::string();
  // The text is copied before its buffer is given back; the buffer belongs to this function once
  // GetText has set it.
  std::string result(text);
  CountedFree(text);
  return result;
}

// Ids 3, 7 and 200000 give 8: the last is logged and passed over. Negative Ids never exceed the
// starting 0, so they leave the result alone.
int32_t SizeRuleTable(const char* fileName) {
  int32_t largest = 0;
  ForEachTableRow(fileName, [&](DbfTable&, int32_t id) {
    if (id > kMaxRuleTableId) {
      LogIndexOutOfRange("SizeRuleTable", fileName, id);
      return;
    }
    if (id > largest)
      largest = id;
  });
  return largest + 1;
}

namespace {

// Count from the file, then count + 1 slots of new default rows.
template <typename Row>
void SizeRowTable(const char* fileName, int32_t& count, std::unique_ptr<cRefPtr<Row>[]>& rows) {
  count = 0;
  count = SizeRuleTable(fileName);
  // Each slot gets a row of its own, including slot 0 and the one at index count, so no slot is
  // null when the loaders run.
  rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i <= count; ++i)
    rows[i] = AdoptRef(new Row);
}

void ShowProgress(int32_t percent) {
  if (gRuleTableServices.showLoadingProgress != nullptr)
    gRuleTableServices.showLoadingProgress(percent, "");
}

// Releases every row reference and the array.
template <typename Row> void FreeRowTable(int32_t& count, std::unique_ptr<cRefPtr<Row>[]>& rows) {
  // Drops only this table's references; a row that is still referenced elsewhere lives on. The
  // count must fall to 0 with the array, or a later loop would index an array that is gone.
  rows.reset();
  count = 0;
}

} // namespace

void LoadGameTables(cGame& game) {
  ShowProgress(92);
  LoadRaceTypes(game);
  LoadBuildingTypes(game);
  InitAiCoefficientTable(game);
  ShowProgress(94);
  LoadPersonTypes(game);
  ShowProgress(96);
  LoadHeroTypes(game);
  LoadItemTypes(game);
  LoadSpellTypes(game);
  ShowProgress(98);
  LoadUpgradeTypes(game);
  LoadPerkTypes(game);
  LoadVlivTypes(game);
  LoadRestoreTypes(game);
}

// Every row table is sized before the first one is filled, so a row can refer to a slot of a table
// whose own rows are filled later.
void LoadAllGameTables(cGame& game) {
  LoadExperienceLevels();
  LoadAttackCoefficients(game.AttackCoefficients);
  game.Timers.SetStartDate();

  game.RaceCount = 0;
  game.RaceCount = SizeRuleTable("DATA/races.dbf");
  game.Races = std::make_unique<cRaceType[]>(static_cast<size_t>(game.RaceCount) + 1);
  SizeRowTable("DATA/building.dbf", game.BuildingTypeCount, game.BuildingTypes);
  SizeRowTable("DATA/person.dbf", game.PersonTypeCount, game.PersonTypes);
  SizeRowTable("DATA/hero.dbf", game.HeroTypeCount, game.HeroTypes);
  SizeRowTable("DATA/items.dbf", game.ItemTypeCount, game.ItemTypes);
  SizeRowTable("DATA/spell.dbf", game.SpellTypeCount, game.SpellTypes);
  SizeRowTable("DATA/upgrade.dbf", game.UpgradeTypeCount, game.UpgradeTypes);
  SizeRowTable("DATA/perks.dbf", game.PerkTypeCount, game.PerkTypes);
  SizeRowTable("DATA/Vliv.dbf", game.VlivTypeCount, game.VlivTypes);
  SizeRowTable("DATA/Restore.dbf", game.RestoreTypeCount, game.RestoreTypes);

  LoadGameTables(game);

  // A profile that does not load is left out.
  if (Profiles* profiles = ProfileListOf(game)) {
    profiles->LoadAll();
    profiles->RegisterMembers();
  }
}

// After a call the counts are 0 and the arrays null, so the loops of a second call do nothing.
void cGame::FreeTables() {
  ReservedValues[0] = -1;
  UnitCreation = true;
  TacticalGroups.clear();

  for (int32_t i = 1; i < TownCount && Towns; ++i)
    if (Towns[i])
      Towns[i]->Houses.clear();
  Towns.reset();
  TownCount = 0;

  FreeRowTable(BuildingTypeCount, BuildingTypes);

  // The row buffers are freed while the rows can still be reached through the table; the same
  // order holds for heroes and spells below.
  for (int32_t i = 0; i < PersonTypeCount && PersonTypes; ++i)
    if (PersonTypes[i])
      FreePersonRowBuffer(PersonTypes[i].Get());
  FreeRowTable(PersonTypeCount, PersonTypes);

  for (int32_t i = 0; i < PlayerCount && Players; ++i)
    if (Players[i])
      Players[i]->FreeTables();
  Players.reset();
  PlayerCount = 0;
  // Cleared with the players, so that it does not go on naming one from the released array.
  ConsolePlayer = nullptr;

  // Races are held by value, so each pointer that RaceAt returned ends here.
  Races.reset();
  RaceCount = 0;

  for (int32_t i = 0; i < HeroTypeCount && HeroTypes; ++i)
    if (HeroTypes[i])
      FreeHeroRowBuffer(HeroTypes[i].Get());
  FreeRowTable(HeroTypeCount, HeroTypes);
  for (int32_t i = 0; i < SpellTypeCount && SpellTypes; ++i)
    if (SpellTypes[i])
      SpellTypes[i]->FreeBehaviour();
  FreeRowTable(SpellTypeCount, SpellTypes);
  FreeRowTable(UpgradeTypeCount, UpgradeTypes);
  FreeRowTable(ItemTypeCount, ItemTypes);
  FreeRowTable(PerkTypeCount, PerkTypes);
  FreeRowTable(VlivTypeCount, VlivTypes);
  FreeRowTable(RestoreTypeCount, RestoreTypes);
  // The experience levels are loaded with the tables into a table of their own: they go with
  // them, so that the next load (or a game without tables) does not level soldiers by them.
  ExperienceLevels.clear();

  // The member Profiles holds the list; the class is the global one.
  if (::Profiles* profiles = ProfileListOf(*this))
    profiles->Empty();
}

// The rule-table framework: sizing by the largest Id, default rows, the acceptance rules, the
// translated text block, the loading-screen steps, bounded references and freeing.
#include "Kelmarod/gametables.h"

#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tabletext.h"
#include "ruletabletest.h"

#include <gmock/gmock.h>
#include <vector>

using testing::HasSubstr;

namespace {

using GameTablesTest = RuleTableTest;

TEST_F(GameTablesTest, CountIsLargestIdPlusOneAndEverySlotHoldsARow) {
  tables.items.AddRow({{"Id", "2"}, {"Name", "Sword"}}).AddRow({{"Id", "5"}, {"Name", "Axe"}});
  Load();
  // The largest Id given is 5, so the count is 5 + 1 = 6, although only two rows were added.
  ASSERT_EQ(game->ItemTypeCount, 6);
  // The bound is inclusive because the array has one slot more than the count: slots 0 to 6 here,
  // with a default row of Id 0 in the last.
  for (int32_t i = 0; i <= 6; ++i)
    ASSERT_TRUE(game->ItemTypes[i]) << i;
  EXPECT_EQ(game->ItemTypes[0]->Id, 0);
  EXPECT_EQ(game->ItemTypes[6]->Id, 0);
  // A gap between Ids keeps an empty name. The fallback to the text key applies to rows read from
  // the table, not to default ones.
  EXPECT_EQ(game->ItemTypes[3]->Name, "");
  EXPECT_EQ(game->ItemTypes[5]->Id, 5);
  // Tables without rows, or only with Ids of 0 and below, have the count 1.
  EXPECT_EQ(game->HeroTypeCount, 1);
  EXPECT_EQ(game->RaceCount, 1);
}

TEST_F(GameTablesTest, AcceptanceRulesPerTable) {
  tables.races.AddRow({{"Id", "0"}, {"Name", "Lide"}});
  tables.buildings.AddRow({{"Id", "0"}, {"Cena", "77"}}).AddRow({{"Id", "3"}, {"Cena", "5"}});
  tables.persons.AddRow({{"Id", "-3"}, {"Cena", "77"}}).AddRow({{"Id", "1"}, {"Cena", "9"}});
  Load();
  // Races accept Id 0, and their name is taken as it stands in the table, without the "l" key
  // lookup that item names go through.
  EXPECT_EQ(game->Races[0].Name, "Lide");
  // Buildings skip a row with Id 0, so slot 0 keeps the default price of 0 and not 77.
  EXPECT_EQ(game->BuildingTypes[0]->Cena, 0);
  EXPECT_EQ(game->BuildingTypes[3]->Cena, 5);
  // The price of a person lands in properties[6]. The row with Id -3 is dropped without touching
  // slot 0, while Id 1 delivers its 9.
  EXPECT_EQ(game->PersonTypes[0]->base.properties[6], 0);
  EXPECT_EQ(game->PersonTypes[1]->base.properties[6], 9);
}

TEST_F(GameTablesTest, UntranslatedRowFallsBackToItsKey) {
  tables.items.AddRow({{"Id", "1"}, {"Name", "Mec"}});
  Load();
  const cItemType& row = *game->ItemTypes[1];
  // The text key is "l" plus the table name. With no text under it, the key itself becomes the
  // name, and the short name and hot key are derived from that.
  EXPECT_EQ(row.Name, "lMec");
  EXPECT_EQ(row.HintPost, "");
  EXPECT_EQ(row.ShortName, "&lMec");
  EXPECT_EQ(row.HotKey, 'l');
  // Only the missing name is reported; the absent hint and short text leave no line.
  EXPECT_EQ(CapturedDebugText(), "items.dbf [Name] neexistuje jmeno lMec\n");
}

TEST_F(GameTablesTest, TranslatedTextsGiveNameHintAndHotKey) {
  tables.items.AddRow({{"Id", "1"}, {"Name", "Stit"}}).AddRow({{"Id", "2"}, {"Name", "Luk"}});
  // One table name leads to three keys: "l" for the name, "lh" for the hint and "ls" for the short
  // text.
  tables.texts = {{"lStit", "Sa&ber"}, {"lhStit", "A shield"}, {"lsStit", "&Open"}, {"lLuk", "Lu&k"}};
  Load();
  const cItemType& shield = *game->ItemTypes[1];
  EXPECT_EQ(shield.Name, "Saber");
  EXPECT_EQ(shield.HintPost, "A shield");
  EXPECT_EQ(shield.ShortName, "&Open");
  // The short text decides the hot key, so it is 'O' and not the 'b' marked in the name.
  EXPECT_EQ(shield.HotKey, 'O');
  // Without a short text the short name is the name with its '&'.
  const cItemType& bow = *game->ItemTypes[2];
  EXPECT_EQ(bow.Name, "Luk");
  EXPECT_EQ(bow.ShortName, "Lu&k");
  EXPECT_EQ(bow.HotKey, 'k');
  EXPECT_EQ(CapturedDebugText(), "");
}

TEST_F(GameTablesTest, HotKeyEdgeCases) {
  struct Case {
    std::string shortName;
    std::string expected;
    int32_t hotKey;
  };
  // Without a '&' one is put in front and the first character becomes the key. Otherwise the
  // character after the first '&' counts, or 0 if none follows. The key is a signed char value:
  // 0xE9 is 233, which gives 233 - 256 = -23.
  const Case cases[] = {{"abc", "&abc", 'a'},
                        {"ab&", "ab&", 0},
                        {"", "&", 0},
                        {"x&\xe9", "x&\xe9", -23},
                        {"a&b&c", "a&b&c", 'b'}};
  for (const Case& c : cases) {
    std::string shortName = c.shortName;
    // A start value that no case expects shows that SetHotKey writes the key even when the result
    // is 0.
    int32_t hotKey = 12345;
    SetHotKey(shortName, hotKey);
    EXPECT_EQ(shortName, c.expected) << c.shortName;
    EXPECT_EQ(hotKey, c.hotKey) << c.shortName;
  }
}

TEST_F(GameTablesTest, LongTextsAreKeptWhole) {
  std::string longText(400, 'x');
  tables.texts = {{"lLong", longText + "&y"}};
  tables.items.AddRow({{"Id", "1"}, {"Name", "Long"}});
  Load();
  EXPECT_EQ(game->ItemTypes[1]->Name, longText + "y");
  // Every '&' goes, doubled ones included; "&&" is no escape for a single one.
  EXPECT_EQ(RemoveChar("a&b&&c", '&'), "abc");
}

std::vector<int32_t> gProgress;

TEST_F(GameTablesTest, LoadingScreenStepsInOrder) {
  gProgress.clear();
  gRuleTableServices.showLoadingProgress = [](int32_t percent, const char* text) {
    EXPECT_STREQ(text, "");
    gProgress.push_back(percent);
  };
  Load();
  // The hook is still installed here, so the four expected steps cover loading and freeing
  // together.
  game->FreeTables();
  // The services are global: left in place, this hook would also run for later tests.
  gRuleTableServices = RuleTableServices();
  EXPECT_EQ(gProgress, (std::vector<int32_t>{92, 94, 96, 98}));
}

TEST_F(GameTablesTest, LoadingSetsTheCalendar) {
  Load();
  CalendarTime now = game->Timers.Now();
  EXPECT_EQ(game->Timers.ShownYear(), 1200);
  EXPECT_EQ(now.hour, 10);
  // A clock set to 10:00:00 reads 10:01:01, as the timer tests show, so minute 1 fits a start at
  // ten.
  EXPECT_EQ(now.minute, 1);
}

TEST_F(GameTablesTest, HugeIdIsSkippedWithALogLine) {
  tables.items.AddRow({{"Id", "2000000000"}, {"Name", "Bad"}}).AddRow({{"Id", "4"}, {"Name", "Good"}});
  Load();
  // The skipped Id has no part in the sizing either: the count is 4 + 1.
  EXPECT_EQ(game->ItemTypeCount, 5);
  EXPECT_THAT(Log(), HasSubstr("index mimo rozsah DATA/items.dbf 2000000000"));
}

TEST_F(GameTablesTest, ARepeatedIdFillsTheSameSlotAgain) {
  tables.items.AddRow({{"Id", "1"}, {"Name", "A"}, {"CENA", "5"}, {"ruce", "2"}})
      .AddRow({{"Id", "1"}, {"Name", "B"}, {"CENA", "7"}});
  Load();
  EXPECT_EQ(game->ItemTypes[1]->Name, "lB");
  EXPECT_EQ(game->ItemTypes[1]->CENA, 7);
  // The second row starts from defaults and is not merged into the first, so the 2 from the
  // earlier row is gone.
  EXPECT_EQ(game->ItemTypes[1]->ruce, 0);
}

TEST_F(GameTablesTest, FreeTablesReleasesEveryTable) {
  tables.races.AddRow({{"Id", "1"}});
  tables.buildings.AddRow({{"Id", "1"}});
  tables.persons.AddRow({{"Id", "1"}, {"On_Click", "x.scr"}});
  tables.heroes.AddRow({{"Id", "1"}, {"Id_Persone", "1"}, {"On_Click", "h.scr"}});
  tables.items.AddRow({{"Id", "1"}});
  Load();
  // This extra reference keeps the person row alive after its table is freed.
  cRefPtr<cPersonType> kept = game->PersonTypes[1];
  game->UnitCreation = false;
  game->FreeTables();
  EXPECT_EQ(game->Races, nullptr);
  EXPECT_EQ(game->BuildingTypes, nullptr);
  EXPECT_EQ(game->PersonTypes, nullptr);
  EXPECT_EQ(game->HeroTypes, nullptr);
  EXPECT_EQ(game->ItemTypes, nullptr);
  EXPECT_EQ(game->Towns, nullptr);
  EXPECT_EQ(game->Players, nullptr);
  EXPECT_EQ(game->PersonTypeCount, 0);
  // Freed tables count 0, unlike loaded tables without rows, which count 1.
  EXPECT_EQ(game->RaceCount, 0);
  // Freeing turns the flag back on, having been cleared just before the call.
  EXPECT_TRUE(game->UnitCreation);
  EXPECT_EQ(game->ReservedValues[0], -1);
  // A row someone still holds survives, without its click-script copy.
  EXPECT_EQ(kept->RefCount(), 1u);
  EXPECT_EQ(kept->On_Click, nullptr);
}

} // namespace

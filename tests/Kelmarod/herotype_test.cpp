// Hero and item types: the hero's person body, the perk and spell number lists, the portrait,
// the item columns and the item members bound to the row's fields.
#include "Kelmarod/herotype.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "ruletabletest.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using HeroTypeTest = RuleTableTest;

// The caller supplies the length, which must not exceed the field's own array: 20 for Perks.
std::vector<int32_t> List(const int32_t* values, int32_t count) {
  return std::vector<int32_t>(values, values + count);
}

TEST_F(HeroTypeTest, NumberListsStopAtZeroAndAtTheirCapacity) {
  // The text "1,2,...,45," is longer than either list can hold, so one string tests both limits.
  std::string many;
  for (int i = 1; i <= 45; ++i)
    many += std::to_string(i) + ",";
  tables.heroes.AddRow({{"Id", "1"}, {"id_perk_no", "3,7,0,9"}, {"id_spel_no", many}})
      .AddRow({{"Id", "2"}, {"id_perk_no", many}});
  Load();
  const cHeroType& first = *game->HeroTypes[1];
  // The zero in "3,7,0,9" ends the list, so the 9 is never stored and the remaining places stay
  // zero.
  std::vector<int32_t> perks(20, 0);
  perks[0] = 3;
  perks[1] = 7;
  EXPECT_EQ(List(first.Perks, 20), perks);
  // Spells holds 40 numbers and Perks 20, so the last places hold 40 and 20, and the rest of the
  // text is dropped.
  EXPECT_EQ(first.Spells[39], 40);
  EXPECT_EQ(first.Spells[0], 1);
  EXPECT_EQ(game->HeroTypes[2]->Perks[19], 20);
  EXPECT_TRUE(first.Loaded);
  // No table row has Id 0, yet the entry exists. Loaded is what tells a filled row from such a
  // gap.
  EXPECT_FALSE(game->HeroTypes[0]->Loaded);
}

TEST_F(HeroTypeTest, HeroesMakeTheirPersonTypeAHeroBody) {
  tables.persons.AddRow({{"Id", "5"}, {"Doba", "2"}, {"Cena", "40"}, {"Cena_Surov", "10"}, {"UtoC", "9"}})
      .AddRow({{"Id", "6"}, {"Cena", "40"}});
  tables.heroes.AddRow({{"Id", "1"}, {"Id_Persone", "5"}, {"Druzina", "4"}, {"Cena", "700"}})
      .AddRow({{"Id", "2"}, {"Id_Persone", "5"}});
  Load();
  const cPersonType& body = *game->PersonTypes[5];
  // Both heroes name person 5, and the later row, hero 2, is the one its HeroRow points to.
  EXPECT_EQ(body.HeroRow, game->HeroTypes[2].Get());
  // Person 5 was given Doba 2, Cena 40 and Cena_Surov 10, but being a hero's body replaces these
  // properties with fixed values. Person 6, which no hero uses, keeps its Cena of 40 in property
  // 6.
  EXPECT_EQ(std::vector<int32_t>({body.base.properties[5], body.base.properties[6], body.base.properties[7]}),
            (std::vector<int32_t>{10800, 500, 0}));
  EXPECT_EQ(game->PersonTypes[6]->HeroRow, nullptr);
  EXPECT_EQ(game->PersonTypes[6]->base.properties[6], 40);
  cHeroType& hero = *game->HeroTypes[1];
  EXPECT_EQ(hero.Person, game->PersonTypes[5].Get());
  EXPECT_EQ(hero.Druzina, 4);
  EXPECT_EQ(hero.Cena, 700);
  // The hero table has no such column here. The member reads the person row's UtoC, while Druzina
  // below comes from the hero row itself.
  EXPECT_EQ(MemberInt(hero, MemberId("UtocneCislo")), 9);
  EXPECT_EQ(MemberInt(hero, MemberId("Druzina")), 4);
}

TEST_F(HeroTypeTest, AssigningThroughAHeroRowChangesThePersonRowForEveryReader) {
  tables.persons.AddRow({{"Id", "5"}, {"UtoC", "9"}, {"pohlavi", "T"}});
  tables.heroes.AddRow({{"Id", "1"}, {"Id_Persone", "5"}}).AddRow({{"Id", "2"}, {"Id_Persone", "5"}});
  Load();
  cHeroType& first = *game->HeroTypes[1];
  cHeroType& second = *game->HeroTypes[2];
  ASSERT_EQ(first.members.size(), 11u);
  EXPECT_EQ(MemberInt(second, MemberId("Pohlavi")), 1);
  // Writes through the first hero's member the way a script would. A failed ASSERT_NE leaves only
  // this lambda, not the test. The cast is unchecked, so the id must name a member bound to a
  // native field.
  const auto assign = [&](ScriptNonspecId* id, int32_t value) {
    auto found = first.members.find(ScriptConstant(cRefPtr<ScriptObject>(id), false));
    ASSERT_NE(found, first.members.end());
    ScriptConstant v;
    v.SetInt(value);
    static_cast<ScriptNativeVariable*>(found->second.objectValue.Get())->SetValue(nullptr, &v);
  };
  // Both heroes' members are bound to the same person row, so a write through hero 1 is what hero
  // 2 reads afterwards.
  assign(MemberId("Pohlavi"), 2);
  assign(MemberId("UtocneCislo"), 30);
  const cPersonType& person = *game->PersonTypes[5];
  EXPECT_EQ(person.pohlavi, 2);
  EXPECT_EQ(person.base.properties[0], 30);
  EXPECT_EQ(MemberInt(second, MemberId("Pohlavi")), 2);
  EXPECT_EQ(MemberInt(second, MemberId("UtocneCislo")), 30);
  // The hero row's own fields stay its own.
  assign(MemberId("Cena"), 120);
  EXPECT_EQ(first.Cena, 120);
  EXPECT_NE(second.Cena, 120);
}

TEST_F(HeroTypeTest, PortraitFallsBackToThePersonTypesFace) {
  dir.WriteFile("pictures/luk.bmp", "BM");
  // The files have to exist before Load, because the portrait is chosen while the tables load.
  dir.WriteFile("PICTURES/hrdina.bmp", "BM");
  tables.persons.AddRow({{"Id", "1"}, {"Ikon_File", "luk.bmp"}});
  // Hero 1 names no picture and hero 3 names one that was not written, so both take the person's
  // face. Hero 2's own picture exists and is stored with its folder in front.
  tables.heroes.AddRow({{"Id", "1"}, {"Id_Persone", "1"}})
      .AddRow({{"Id", "2"}, {"Id_Persone", "1"}, {"file_head", "hrdina.bmp"}})
      .AddRow({{"Id", "3"}, {"Id_Persone", "1"}, {"file_head", "chybi.bmp"}})
      .AddRow({{"Id", "4"}, {"Id_Persone", "9"}});
  Load();
  EXPECT_EQ(game->HeroTypes[1]->Face, "luk.bmp");
  EXPECT_EQ(game->HeroTypes[2]->Face, "PICTURES/hrdina.bmp");
  EXPECT_EQ(game->HeroTypes[3]->Face, "luk.bmp");
  // A person type outside the table: no body, no portrait, a log line.
  EXPECT_EQ(game->HeroTypes[4]->Person, nullptr);
  EXPECT_EQ(game->HeroTypes[4]->Face, "");
  EXPECT_THAT(Log(), HasSubstr("index mimo rozsah Id_Persone 9"));
}

TEST_F(HeroTypeTest, ClickScriptsAreOwnedCopies) {
  tables.heroes.AddRow({{"Id", "1"}, {"On_Click", "hero.scr"}}).AddRow({{"Id", "2"}});
  Load();
  // On_Click is a pointer that stays null for a row without the column, so it is checked before it
  // is read.
  ASSERT_NE(game->HeroTypes[1]->On_Click, nullptr);
  EXPECT_EQ(*game->HeroTypes[1]->On_Click, "hero.scr");
  EXPECT_EQ(game->HeroTypes[2]->On_Click, nullptr);
}

TEST_F(HeroTypeTest, ItemColumns) {
  tables.races.AddRow({{"Id", "2"}});
  tables.items
      .AddRow({{"Id", "3"},
               {"Id_Race", "2"},
               {"ruce", "2"},
               {"UtoC", "1"},
               {"Utoc_undea", "2"},
               {"OBRC", "3"},
               {"OBRC_strel", "4"},
               {"CAS_MOVE", "5"},
               {"CAS_ATAK", "6"},
               {"DOHLED", "7"},
               {"CENA", "8"},
               {"CENA_surov", "9"},
               {"Tag", "12"},
               {"IKON_FILE", "mec.bmp"},
               {"text", "A sword"}})
      .AddRow({{"Id", "4"}});
  Load();
  cItemType& item = *game->ItemTypes[3];
  // Nearly every column was given a different number, so two swapped columns would show up as two
  // wrong places in the list.
  EXPECT_EQ(std::vector<int32_t>({item.ruce, item.UtoC, item.Utoc_undea, item.OBRC, item.OBRC_strel,
                                  item.CAS_MOVE, item.CAS_ATAK, item.DOHLED, item.CENA, item.CENA_surov}),
            (std::vector<int32_t>{2, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(item.Tag, 12u);
  EXPECT_EQ(item.IkonFile, "mec.bmp");
  EXPECT_EQ(item.text, "A sword");
  // The item points into the race table and holds no copy, so the race rows must stay where they
  // are while items refer to them.
  EXPECT_EQ(item.Race, &game->Races[2]);
  EXPECT_EQ(MemberInt(item, MemberId("CasAtak")), 6);
  EXPECT_EQ(MemberInt(item, MemberId("IdRace")), 2);
  EXPECT_EQ(MemberInt(item, MemberId("tag")), 12);
  EXPECT_EQ(game->ItemTypes[4]->IkonFile, "");
}

TEST_F(HeroTypeTest, ItemMembersAreBoundToTheRowAndTheSharedRaceRow) {
  tables.races.AddRow({{"Id", "2"}, {"Name", "Elfove"}});
  tables.items.AddRow({{"Id", "3"}, {"Id_Race", "2"}, {"CENA", "40"}})
      .AddRow({{"Id", "4"}, {"Id_Race", "9"}});
  Load();
  cItemType& item = *game->ItemTypes[3];
  // This has to be a reference: the table below compares field addresses, and a copy's addresses
  // would never match.
  cRaceType& race = game->Races[2];
  // The name serves only the failure messages. Each member is checked by the address and kind it
  // is bound to, which catches two members bound to each other's fields even when both hold the
  // same value.
  const struct {
    const char* name;
    ScriptNonspecId* id;
    void* field;
    uint32_t kind;
  } members[] = {
      {"Name", MemberId("Name"), &item.Name, kNativeString},
      {"Race", MemberId("Race"), &race.Name, kNativeString},
      {"IdRace", MemberId("IdRace"), &race.Id, kNativeInteger},
      {"Ruce", MemberId("Ruce"), &item.ruce, kNativeInteger},
      {"Id", MemberId("Id"), &item.Id, kNativeInteger},
      {"UtocneCislo", MemberId("UtocneCislo"), &item.UtoC, kNativeInteger},
      {"ObraneCislo", MemberId("ObraneCislo"), &item.OBRC, kNativeInteger},
      {"Cas", MemberId("Cas"), &item.CAS, kNativeInteger},
      {"CasAtak", MemberId("CasAtak"), &item.CAS_ATAK, kNativeInteger},
      {"Dohled", MemberId("Dohled"), &item.DOHLED, kNativeInteger},
      {"Cena", MemberId("Cena"), &item.CENA, kNativeInteger},
      {"UtocneCisloHuman", MemberId("UtocneCisloHuman"), &item.Utoc_human, kNativeInteger},
      {"UtocneCisloAnimal", MemberId("UtocneCisloAnimal"), &item.Utoc_anima, kNativeInteger},
      {"UtocneCisloMachine", MemberId("UtocneCisloMachine"), &item.Utoc_machi, kNativeInteger},
      {"UtocneCisloUndead", MemberId("UtocneCisloUndead"), &item.Utoc_undea, kNativeInteger},
      {"ObraneCisloStrel", MemberId("ObraneCisloStrel"), &item.OBRC_strel, kNativeInteger},
      {"IkonFile", MemberId("IkonFile"), &item.IkonFile, kNativeString},
      {"tag", MemberId("tag"), &item.Tag, kNativeInteger},
  };
  // Gives null for an absent member, which the raceless row below relies on. The cast is unchecked
  // and assumes that the members asked for are native variables.
  const auto variable = [](cItemType& row, ScriptNonspecId* id) -> ScriptNativeVariable* {
    auto found = row.members.find(ScriptConstant(cRefPtr<ScriptObject>(id), false));
    return found == row.members.end() ? nullptr
                                      : static_cast<ScriptNativeVariable*>(found->second.objectValue.Get());
  };
  // Registering again empties the map first.
  item.RegisterMembers();
  // Load has already registered the members once, so a map of exactly 18 also shows that the
  // second call left nothing extra behind.
  ASSERT_EQ(item.members.size(), std::size(members));
  for (const auto& m : members) {
    ScriptNativeVariable* v = variable(item, m.id);
    ASSERT_NE(v, nullptr) << m.name;
    EXPECT_EQ(v->nativeAddress, m.field) << m.name;
    EXPECT_EQ(v->nativeKind, m.kind) << m.name;
  }

  // A script's assignment writes the field itself, the race's into the race row every row shares.
  ScriptConstant value;
  value.SetInt(55);
  variable(item, MemberId("Cena"))->SetValue(nullptr, &value);
  EXPECT_EQ(item.CENA, 55);
  value.SetString("Skreti");
  variable(item, MemberId("Race"))->SetValue(nullptr, &value);
  EXPECT_EQ(race.Name, "Skreti");
  EXPECT_EQ(MemberInt(item, MemberId("Cena")), 55);

  // A row whose race is outside the race table has no race members.
  cItemType& raceless = *game->ItemTypes[4];
  // Item 4 names race 9, which has no row, so Race and IdRace are left out and 16 of the 18
  // members remain.
  EXPECT_EQ(raceless.members.size(), std::size(members) - 2);
  EXPECT_EQ(variable(raceless, MemberId("Race")), nullptr);
  EXPECT_EQ(variable(raceless, MemberId("IdRace")), nullptr);
}

} // namespace

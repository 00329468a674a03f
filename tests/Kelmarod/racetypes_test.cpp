// Races and building types: race fields and flags, building key prefixes, object-definition
// fall-backs, Id_Pred, settlement level, times, race lists, fixed Ids, defaults and bounded
// references.
#include "Kelmarod/racetypes.h"

#include "SGO/sgo.h"
#include "fixtures/audio/audiofixtures.h"
#include "ruletabletest.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gmock/gmock.h>
#include <map>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using RaceTypesTest = RuleTableTest;

// Loads two races given out of order and checks that each lands at the index of its Id. A name is
// looked up among the texts under "l" and the name; when there is no such text, the name itself
// stays and a line is logged.
TEST_F(RaceTypesTest, RaceRowsAndTheFlagOfRaceThree) {
  tables.races
      .AddRow({{"Id", "3"},
               {"Name", "Trpaslik"},
               {"Id_Work", "11"},
               {"Id_WorkBag", "12"},
               {"Smrt_zran", "4"},
               {"UtoC", "5"},
               {"ObrC", "6"},
               {"Zivotu", "7"},
               {"Cas", "8"},
               {"Cena", "9"}})
      .AddRow({{"Id", "1"}, {"Name", "Clovek"}});
  tables.texts = {{"lClovek", "Human"}};
  Load();
  // The highest Id is 3 and the table is indexed by Id, so it has four elements; 0 and 2 have no
  // row here.
  ASSERT_EQ(game->RaceCount, 4);
  const cRaceType& dwarf = game->Races[3];
  EXPECT_EQ(dwarf.Name, "Trpaslik");
  EXPECT_EQ(dwarf.RaceFlags, 1u);
  // No column in the row gives this value; it is there without one.
  EXPECT_EQ(dwarf.Preset30, 30);
  EXPECT_EQ(std::vector<int32_t>({dwarf.Id_Work, dwarf.Id_WorkBag, dwarf.Smrt_zran, dwarf.UtoC, dwarf.ObrC,
                                  dwarf.Zivotu, dwarf.Cas, dwarf.Cena}),
            (std::vector<int32_t>{11, 12, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(game->Races[1].Name, "Human");
  EXPECT_EQ(game->Races[1].RaceFlags, 0u);
  // The whole captured text is compared, so the race whose text was found must not have logged
  // anything.
  EXPECT_EQ(CapturedDebugText(), "races.dbf [Name] neexistuje jmeno lTrpaslik\n");
}

// A building's text key is "l", a letter that depends on its race, and the name; race 5 gets no
// letter.
TEST_F(RaceTypesTest, BuildingKeyPrefixFollowsTheRace) {
  for (int race = 0; race <= 5; ++race)
    tables.races.AddRow({{"Id", std::to_string(race)}});
  // The building Id is the race plus one, so that race 0 has a building row of its own at index 1.
  for (int race = 0; race <= 5; ++race)
    tables.buildings.AddRow(
        {{"Id", std::to_string(race + 1)}, {"Id_Race", std::to_string(race)}, {"Name", "Dum"}});
  tables.texts = {{"lTDum", "Dwarf house"}};
  Load();
  // Only "lTDum" has a text, so the other buildings show the key that was tried. A building
  // without a text is left with the whole key, where a race keeps its bare name.
  const char* expected[] = {"lNDum", "lLDum", "lBDum", "Dwarf house", "lEDum", "lDum"};
  for (int race = 0; race <= 5; ++race)
    EXPECT_EQ(game->BuildingTypes[race + 1]->Name, expected[race]) << race;
}

// An object column that is missing takes the value of the next one: ID_OBJECT1 from ID_OBJECT2,
// that from ID_OBJECT3, and that from ID_OBJECT, which is the last slot. With 5, none, 7 and 9 the
// slots become 5, 7, 7, 9.
TEST_F(RaceTypesTest, ObjectDefinitionFallBacks) {
  struct Case {
    std::map<std::string, std::string> columns;
    int32_t expected[4];
  };
  const Case cases[] = {
      {{{"ID_OBJECT", "9"}}, {9, 9, 9, 9}},
      {{{"ID_OBJECT1", "5"}, {"ID_OBJECT3", "7"}, {"ID_OBJECT", "9"}}, {5, 7, 7, 9}},
      {{{"ID_OBJECT2", "4"}, {"ID_OBJECT", "9"}}, {4, 4, 9, 9}},
      {{{"ID_OBJECT1", "1"}, {"ID_OBJECT2", "2"}, {"ID_OBJECT3", "3"}, {"ID_OBJECT", "9"}}, {1, 2, 3, 9}},
  };
  int id = 1;
  for (const Case& c : cases) {
    // A copy, because the cases are constant and the row still needs its Id.
    auto columns = c.columns;
    columns["Id"] = std::to_string(id++);
    tables.buildings.AddRow(columns);
  }
  // Must be set before Load, which fills the rows. Each case has ID_OBJECT 9, and the fourth has
  // 1, 2 and 3 in the other slots, yet it expects these same door values: the doors come from the
  // ID_OBJECT definition.
  gWorld.objekty.definitions[9].dvere_lt = 3;
  gWorld.objekty.definitions[9].dvere_rt = 4;
  Load();
  for (int i = 0; i < 4; ++i) {
    const cBuildingType& row = *game->BuildingTypes[i + 1];
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(row.ObjectDefs[k], &gWorld.objekty.definitions[cases[i].expected[k]]) << i << " " << k;
    EXPECT_EQ(row.DoorLT, 3);
    EXPECT_EQ(row.DoorRT, 4);
  }
  // The world is global and outlives this test, so the definition is put back to zero for the
  // tests after it.
  gWorld.objekty.definitions[9].dvere_lt = gWorld.objekty.definitions[9].dvere_rt = 0;
}

// The use columns give the level: use_osada 1, use_ves 2, use_mesto 3, none of them 0. When
// several are set the lowest wins, so osada with mesto gives 1 and ves with mesto gives 2.
TEST_F(RaceTypesTest, SettlementLevelTimesAndDefaults) {
  tables.buildings.AddRow({{"Id", "1"}, {"use_osada", "T"}, {"use_mesto", "T"}, {"Doba", "0"}})
      .AddRow(
          {{"Id", "2"}, {"Doba", "2"}, {"Ikon_File", "dum.bmp"}, {"On_Click", "dum.scr"}, {"Only_One", "T"}})
      .AddRow({{"Id", "3"}, {"use_ves", "T"}, {"use_mesto", "T"}})
      .AddRow({{"Id", "4"}, {"use_mesto", "T"}});
  Load();
  const cBuildingType& first = *game->BuildingTypes[1];
  EXPECT_EQ(first.ixUsedlost, 1);
  // The column is multiplied by 60, so 2 becomes 120 below. A 0 does not stay 0 but gives 3600,
  // the same as a 60 would.
  EXPECT_EQ(first.Doba, 3600);
  EXPECT_EQ(first.IkonFile, "pokus/no.bmp");
  EXPECT_EQ(first.On_Click, "build/build.scr");
  EXPECT_EQ(first.Only_One, 0);
  EXPECT_EQ(first.Attack_Air, 0); // the flag column read as false
  const cBuildingType& second = *game->BuildingTypes[2];
  EXPECT_EQ(second.ixUsedlost, 0);
  EXPECT_EQ(second.Doba, 120);
  EXPECT_EQ(second.IkonFile, "dum.bmp");
  EXPECT_EQ(second.On_Click, "dum.scr");
  EXPECT_EQ(second.Only_One, 1);
  EXPECT_EQ(game->BuildingTypes[3]->ixUsedlost, 2);
  EXPECT_EQ(game->BuildingTypes[4]->ixUsedlost, 3);
  // A default row keeps the constructor's values.
  const cBuildingType& unused = *game->BuildingTypes[0];
  // Index 0 has no row. Compare Attack_Air in the first building above: loading a row writes 0
  // over the constructor's 1 when the column is missing.
  EXPECT_EQ(unused.Attack_Air, 1);
  EXPECT_EQ(unused.View_door, 1);
  EXPECT_EQ(unused.Preset100, 100);
}

// Id_Pred is derived from the Id_Next of another row. Row 31 stands before row 30, which names it,
// so loading row 31 must not lose the link, nor may it depend on the order.
TEST_F(RaceTypesTest, PredecessorIsSetWhateverTheRowOrder) {
  tables.buildings.AddRow({{"Id", "31"}, {"Id_Next", "32"}}).AddRow({{"Id", "30"}, {"Id_Next", "31"}});
  Load();
  EXPECT_EQ(game->BuildingTypes[31]->Id_Pred, 30);
  // Building 32 has no row of its own and is still there to take its predecessor.
  EXPECT_EQ(game->BuildingTypes[32]->Id_Pred, 31);
  EXPECT_EQ(game->BuildingTypes[30]->Id_Pred, 0);
}

// A race lists its tagged buildings by settlement level, at most 20 for each level. Of the 22
// village buildings, 21 and 22 are dropped and the first 20 keep their order.
TEST_F(RaceTypesTest, TaggedBuildingsAreListedForTheirRaceAndLevel) {
  tables.races.AddRow({{"Id", "2"}});
  int id = 1;
  for (; id <= 22; ++id)
    tables.buildings.AddRow({{"Id", std::to_string(id)}, {"Id_Race", "2"}, {"tag", "1"}, {"use_ves", "T"}});
  tables.buildings.AddRow({{"Id", "30"}, {"Id_Race", "2"}, {"tag", "1"}});
  tables.buildings.AddRow({{"Id", "31"}, {"Id_Race", "2"}, {"tag", "2"}});
  Load();
  const cRaceType& race = game->Races[2];
  EXPECT_EQ(race.BuildingsByLevel[2].count, 20);
  EXPECT_EQ(race.BuildingsByLevel[2].ids[0], 1);
  EXPECT_EQ(race.BuildingsByLevel[2].ids[19], 20);
  // Buildings 30 and 31 have no use column and so are of level 0; 31 is left out because its tag
  // is 2.
  EXPECT_EQ(race.BuildingsByLevel[0].count, 1);
  EXPECT_EQ(race.BuildingsByLevel[0].ids[0], 30);
  EXPECT_EQ(race.BuildingsByLevel[1].count, 0);
}

// Some Ids get special treatment in the code whatever their columns say: 43 and 92 get a flag
// each, and 161 has its tag replaced.
TEST_F(RaceTypesTest, FixedIdsSpecialFlagsAndTheTagOf161) {
  tables.races.AddRow({{"Id", "1"}});
  tables.buildings.AddRow({{"Id", "43"}}).AddRow({{"Id", "92"}}).AddRow({{"Id", "50"}});
  tables.buildings.AddRow({{"Id", "161"}, {"Id_Race", "1"}, {"tag", "5"}});
  Load();
  EXPECT_EQ(game->BuildingTypes[43]->SpecialFlags, 1u);
  EXPECT_EQ(game->BuildingTypes[92]->SpecialFlags, 2u);
  EXPECT_EQ(game->BuildingTypes[50]->SpecialFlags, 0u);
  EXPECT_EQ(game->BuildingTypes[161]->tag, 0x80000000u);
  // Listed by the column's tag, before it was replaced.
  EXPECT_EQ(game->Races[1].BuildingsByLevel[0].ids[0], 161);
  // The new tag 0x80000000 is bit 31 alone; bit 0, which the column's 5 had set, must be gone.
  EXPECT_TRUE(TestTagBit(*game->BuildingTypes[161], 31));
  EXPECT_FALSE(TestTagBit(*game->BuildingTypes[161], 0));
}

TEST_F(RaceTypesTest, SoundFileIsLoadedOnlyWithSoundOn) {
  ShutdownSoundSystem(); // no sound loaded before
  dir.WriteFile("Sound/kovar.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(100, 1)));
  tables.buildings.AddRow({{"Id", "1"}, {"Wav_File", "kovar.wav"}}).AddRow({{"Id", "2"}});
  Load();
  EXPECT_EQ(game->BuildingTypes[1]->WavFile, "Sound\\kovar.wav");
  EXPECT_EQ(game->BuildingTypes[2]->WavFile, "");
  // Loaded under its path as name, into a static buffer (mode 1).
  SoundStream* sound = FindSoundByName("Sound\\kovar.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->mode, 1);
  EXPECT_EQ(sound->channelFlags, 8u);
  // One entry for two buildings: the one without a Wav_File puts nothing in the cache.
  EXPECT_EQ(gSoundNameCache.size(), 1u);

  // The second load has to start from empty tables and empty caches; otherwise the sound of the
  // first load would still be found and the check with sound off would mean nothing.
  game->FreeTables();
  ShutdownSoundSystem(); // empties the caches
  game->SoundOn = false;
  LoadAllGameTables(*game);
  EXPECT_EQ(FindSoundByName("Sound\\kovar.wav"), nullptr);
  EXPECT_TRUE(gSoundNameCache.empty());
  ShutdownSoundSystem();
}

// A number that points outside its table costs the reference and a log line, not the row: the
// building itself is still loaded. Its tag asks for a place in a race's list while its race is
// null, so the listing has to cope with that too.
TEST_F(RaceTypesTest, ReferencesOutsideTheirTablesAreLoggedAndDropped) {
  tables.races.AddRow({{"Id", "1"}});
  tables.buildings.AddRow(
      {{"Id", "1"}, {"Id_Race", "7"}, {"ID_OBJECT", "20000"}, {"Id_Next", "99"}, {"tag", "1"}});
  Load();
  const cBuildingType& row = *game->BuildingTypes[1];
  EXPECT_EQ(row.Race, nullptr);
  EXPECT_EQ(row.ObjectDefs[3], nullptr);
  EXPECT_EQ(row.Name, "l"); // no race: the plain prefix
  std::string log = Log();
  EXPECT_THAT(log, HasSubstr("index mimo rozsah Id_Race 7"));
  EXPECT_THAT(log, HasSubstr("index mimo rozsah ID_OBJECT 20000"));
  EXPECT_THAT(log, HasSubstr("index mimo rozsah Id_Next 99"));
}

// The script names are not always the column names: Mana is read as CMana, Id_Race as IdRace and
// Id_B_Buil2 as Id_B_Build2. The last has eleven characters, and a dBASE field name holds ten.
TEST_F(RaceTypesTest, ScriptMembersReadTheRow) {
  tables.races.AddRow({{"Id", "2"}});
  tables.buildings.AddRow(
      {{"Id", "4"}, {"Id_Race", "2"}, {"Cena", "150"}, {"Mana", "12"}, {"Id_B_Buil2", "8"}});
  Load();
  cBuildingType& row = *game->BuildingTypes[4];
  EXPECT_EQ(MemberInt(row, MemberId("Cena")), 150);
  EXPECT_EQ(MemberInt(row, MemberId("CMana")), 12);
  EXPECT_EQ(MemberInt(row, MemberId("IdRace")), 2);
  EXPECT_EQ(MemberInt(row, MemberId("Id_B_Build2")), 8);
  EXPECT_EQ(MemberInt(row, MemberId("Id")), 4);
}

} // namespace

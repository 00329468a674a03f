// The player's saved form: golden bytes of version 10, the older versions, missing and larger
// state arrays, bad versions of the embedded records, and the player's clear operation.
#include "playertables.h"

#include "Kelmarod/heroinfo.h"
#include "fixtures/nativecalls.h"
#include "fixtures/serialbytes.h"
#include "scripting/nativevariable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

std::string I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
std::string F32(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return U32(bits);
}
std::string IntValue(int32_t v) {
  return Str("ScriptConstant") + Bytes({1, 1, 1}) + U32(0xFFFFFFFF) + U32(12) + Str("") + U32(0) + U32(2) + I32(v);
}
std::string TacInfo(int32_t serial, int32_t base, bool w9) {
  // Version 2: the kind, the serial, the cell, the value, the last try, the site check, the town,
  // the value again, the first sighting, the free-placement flag.
  return Str("cTacInfo") + Bytes({2}) + I32(base + 1) + I32(serial) + I32(base + 2) + I32(base + 3) + I32(base + 4) +
         I32(base + 5) + I32(base + 6) + I32(base + 8) + I32(base + 4) + I32(base + 7) + Bool(w9);
}

// The saved form as named items, so that tests can find and change one of them.
struct PlayerForm {
  std::vector<std::pair<std::string, std::string>> items;

  void Add(const std::string& name, const std::string& bytes) { items.emplace_back(name, bytes); }
  std::string& Item(const std::string& name) {
    for (auto& item : items)
      if (item.first == name)
        return item.second;
    ADD_FAILURE() << name;
    return items.front().second;
  }
  size_t Offset(const std::string& name) const {
    size_t offset = 0;
    for (const auto& item : items) {
      if (item.first == name)
        return offset;
      offset += item.second.size();
    }
    ADD_FAILURE() << name;
    return 0;
  }
  std::string Join() const {
    std::string out;
    for (const auto& item : items)
      out += item.second;
    return out;
  }
};

struct PlayerSaveTest : PlayerTablesTest {
  fixtures::ArchiveRunner runner;
  HeroInfo heroPrototype;
  std::string heroBody;

  void SetUp() override {
    PlayerTablesTest::SetUp();
    gGame.Races[2].Name = "Elfove";
    gGame.Races[1].Name = "Lide";
  }

  // A player with a distinct value in every group of the form.
  cRefPtr<cPlayer> MakePlayer() {
    cRefPtr<cPlayer> p = AdoptRef(new cPlayer);
    const int32_t stats[6] = {1, 2, 3, 4, 5, 6};
    p->PostavilDomu = stats[0];
    p->VycvicilJednotek = stats[1];
    p->NatezilZlata = stats[2];
    p->NatezilSuroviny = stats[3];
    p->ZabilJednotek = stats[4];
    p->ZborilDomu = stats[5];
    p->MneZabiliJednotek = 50;
    p->MneZboriliDomu = 51;
    p->ID = 3;
    p->InUse = 1;
    p->Name = "Karel";
    p->Race = &gGame.Races[2];
    p->Control.flag = 0;
    p->Povaha = 7;
    p->Penize = 800;
    p->Surovina = 90;
    for (int i = 0; i < 4; ++i)
      p->Colour[i] = static_cast<uint8_t>(i + 1);
    p->tag = 0x55;
    p->BuildStates.Set(2, kStateForbidden);
    p->UpgradeStates.Set(5, kStateResearching);
    SetScriptVariable(p->ScriptVariables, "HERO0", ScriptConstant(3, false));
    p->SavedWord = 13;
    p->PersonTypeRecords[5].first = 1;
    p->PersonTypeRecords[5].second = 2;
    p->PersonTypeRecords[5].records.insert({9, {1, 2, 3, 4, 5, nullptr}});
    cTacInfo tac;
    tac.serial = 70;
    tac.kind = 61, tac.cell = {62, 63}, tac.value = 64, tac.lastTry = 65, tac.siteOk = 66, tac.firstSeen = 67;
    tac.townIndex = 68;
    tac.freePlacement = true;
    p->TacticalInfo.push_back(tac);
    tac.serial = 71;
    tac.freePlacement = false;
    p->TacticalInfo.push_back(tac);
    p->PlannerCountdowns[0] = 16, p->PlannerCountdowns[1] = 17;
    p->WorkWords[0] = 18, p->WorkWords[1] = 19;
    p->StrategicStamp = 20, p->GroupReviewStamp = 21, p->ClearAreaCheckStamp = 22, p->RankingStamp = 23;
    p->PlannerPass = 24;
    for (int i = 0; i < 5; ++i) {
      p->Ai.MoneyAccounts[i] = 100 + i;
      p->Ai.RawAccounts[i] = 105 + i;
    }
    p->EarlyPeriodStart = 110, p->EarlyPeriodEnd = 111, p->ThreatCountdown = 112, p->BuildingDamageTaken = 113;
    p->Ai.wordsE[0] = 114, p->Ai.wordsE[1] = 115;
    p->MoneySplitDone = true;
    p->HasMine[1] = true;
    p->HasFinishedMine[1] = true;
    p->AiWordsE[0] = 25, p->AiWordsE[1] = 26;
    p->BuildRequestPending = kBuildRequestDone;
    p->AiPairs[0][0] = 28, p->AiPairs[0][1] = 29, p->AiPairs[1][0] = 30, p->AiPairs[1][1] = 31;
    p->BuildingsChanged = 0;
    p->BuildingsChangedDistance = 2000000.0f;
    for (int t = 0; t < 5; ++t)
      for (int i = 0; i < 9; ++i)
        p->Ai.tables[t][i] = 200 + 10 * t + i;
    for (int i = 0; i < 3; ++i)
      p->Ai.wordsO[i] = 32 + i;
    p->Ai.needs[0][0] = 35, p->Ai.needs[0][1] = 36, p->Ai.needs[1][0] = 37, p->Ai.needs[1][1] = 38;
    p->Ai.MineOrStoreBuilt = 1;
    p->MaskaRasyVerbovanychHrdinu = 0x0F;
    p->AlarmLevel = 39;
    p->BuildingDefence = 12;
    p->DamageDealtGrid[1] = 40;
    p->BlockCostGrid[4095] = 41;
    p->Grids32[1][0] = 42;
    p->Grids32[2][1023] = 43;
    p->LastBuildingHit = 44;
    p->EarliestAttackTime = 432000;
    p->BuildAreaGrid[3][5] = 30;
    p->BuildingSpellStamp = 45;
    p->ProductionBlock = 1;
    p->ViewWords[0] = 46, p->ViewWords[1] = 47;
    p->ComputerId = 5;
    cRefPtr<HeroInfo> hero = p->FindStoredHero("12", false);
    hero->Name = "Ulrik";
    hero->Uroven = 4;
    (*p->StoredHeroes)["7"] = nullptr;
    heroBody = runner.Save([&](SerialArchive& a) { hero->Serialize(a); });
    p->AiWordsD[0] = 9;
    p->AiWordsD[1] = 48;
    p->Veto[0] = 1, p->Veto[1] = 1, p->Veto[2] = 0;
    p->HousingBonus = 49;
    return p;
  }

  // The expected form of MakePlayer's player, item by item.
  PlayerForm Expected(const cPlayer& p) const {
    PlayerForm f;
    f.Add("version", Bytes({10}));
    f.Add("statistics", I32(1) + I32(2) + I32(3) + I32(4) + I32(5) + I32(6));
    f.Add("identity", I32(3) + Bool(true) + Str("Karel"));
    f.Add("race", I32(3));
    f.Add("control", Str("ControlInfo") + Bytes({1}) + Bool(false));
    f.Add("economy", I32(7) + I32(800) + I32(90) + U32(0x04030201) + U32(0x55) + I32(1));
    const ResearchStateArray* arrays[] = {&p.BuildStates, &p.PersonStates, &p.ItemStates, &p.SpellStates,
                                          &p.UpgradeStates};
    std::string states;
    for (const ResearchStateArray* a : arrays)
      states += U32(static_cast<uint32_t>(a->count)) +
                std::string(reinterpret_cast<const char*>(a->states.get()), static_cast<size_t>(a->count));
    f.Add("states", states);
    f.Add("variables", U32(1) + Str("HERO0") + IntValue(3));
    f.Add("word13", I32(13));
    std::string records = U32(410);
    for (int i = 0; i < 410; ++i)
      records += i == 5 ? Bytes({1}) + I32(1) + I32(2) + U32(1) + I32(9) + Bytes({2}) + I32(1) + I32(2) + I32(3) +
                              I32(4) + I32(5)
                        : Bytes({1}) + I32(0) + I32(0) + U32(0);
    f.Add("personTypes", records);
    f.Add("tactical", U32(2) + TacInfo(70, 60, true) + TacInfo(71, 60, false));
    f.Add("item16", I32(16) + I32(17) + I32(18) + I32(19) + I32(20) + I32(21) + I32(22) + I32(23));
    f.Add("item17", I32(24));
    std::string item18;
    for (int i = 0; i < 16; ++i)
      item18 += I32(100 + i);
    f.Add("item18", item18 + Bool(true) + Bool(false) + I32(25) + I32(26));
    f.Add("item21", I32(24));
    f.Add("item22", I32(2) + Bool(false) + Bool(true) + Bool(false) + Bool(true) + I32(28) + I32(29) + I32(30) +
                        I32(31));
    f.Add("buildingsChanged", Bool(false) + F32(2000000.0f));
    std::string tables;
    for (int i = 0; i < 9; ++i)
      for (int t : {1, 2, 3, 4, 0})
        tables += I32(200 + 10 * t + i);
    f.Add("tables", tables);
    f.Add("item28", I32(32) + I32(33) + I32(34) + I32(35) + I32(36) + I32(37) + I32(38) + Bool(true));
    f.Add("unit", U32(0) + U32(0));
    f.Add("item32", I32(3) + I32(0) + I32(0) + Bool(false) + Bool(true) + I32(-1) + Bool(false) + I32(-1) + I32(0) +
                        I32(0) + I32(0) + I32(-1) + F32(1.0f));
    f.Add("item33", U32(0x0F) + I32(39) + I32(12) + F32(0.8f) + F32(0.1f) + F32(1.0f));
    std::string grids64(8192 * 4, '\0');
    grids64.replace(4 * (2 * 1), 4, I32(40));
    grids64.replace(4 * (2 * 4095 + 1), 4, I32(41));
    f.Add("grids64", grids64);
    std::string grids32(4096 * 4, '\0');
    grids32.replace(4 * (4 * 0 + 2), 4, I32(42));    // grid 2 is third in each group
    grids32.replace(4 * (4 * 1023 + 1), 4, I32(43)); // grid 3 is second
    f.Add("grids32", grids32);
    f.Add("generator",
          Str("BuildingPositionGenerator") + Bytes({1}) + std::string(8 * 4, '\0') + U32(0) + U32(0) + U32(0) + Bool(true));
    f.Add("item40", I32(44) + I32(-1) + I32(200) + I32(50) + I32(40) + I32(0) + I32(15) + I32(432000));
    std::string area(128 * 128, '\0');
    area[3 * 128 + 5] = 30;
    f.Add("area", area);
    f.Add("item45", I32(45) + Bool(true) + I32(46) + I32(47) + I32(5));
    f.Add("heroes", U32(2) + Str("12") + Str("HeroInfo") + heroBody + Str("7") + Str(""));
    f.Add("item50", I32(48) + Bool(false) + Bool(true) + Bool(true));
    f.Add("housing", I32(49));
    return f;
  }

  int Load(const std::string& bytes, cPlayer& into) {
    return runner.Load(bytes, {&heroPrototype}, [&](SerialArchive& a) { into.Serialize(a); });
  }
};

TEST_F(PlayerSaveTest, Version10IsWrittenItemByItemAndReadBack) {
  cRefPtr<cPlayer> player = MakePlayer();
  const std::string saved = runner.Save([&](SerialArchive& a) { a.SerializeObject(*player); });
  const std::string expected = Expected(*player).Join();
  ASSERT_EQ(saved.substr(0, 12), Str("cPlayer"));
  ASSERT_EQ(saved.size(), expected.size() + 12);
  EXPECT_TRUE(saved.substr(12) == expected) << "first difference at byte "
                                            << std::mismatch(expected.begin(), expected.end(), saved.begin() + 12).first -
                                                   expected.begin();

  cRefPtr<cPlayer> loaded = AdoptRef(new cPlayer);
  loaded->AiWordsD[0] = 9;
  ASSERT_EQ(Load(expected, *loaded), 1);
  EXPECT_EQ(loaded->Race, &gGame.Races[2]);
  EXPECT_EQ(loaded->Name, "Karel");
  EXPECT_EQ(loaded->Colour[3], 4);
  EXPECT_EQ(loaded->BuildStates.Get(2), kStateForbidden);
  EXPECT_EQ(loaded->UpgradeStates.Get(5), kStateResearching);
  EXPECT_EQ(loaded->PersonTypeRecords[5].records.size(), 1u);
  ASSERT_EQ(loaded->TacticalInfo.size(), 2u);
  EXPECT_EQ(loaded->TacticalInfo.back().serial, 71);
  EXPECT_GT(cTacInfo::SerialCounter(), 71);
  EXPECT_EQ(loaded->Grids32[2][1023], 43);
  EXPECT_EQ(loaded->BuildAreaGrid[3][5], 30);
  EXPECT_EQ(loaded->Veto[0] + loaded->Veto[1] * 2 + loaded->Veto[2] * 4, 3);
  EXPECT_EQ(loaded->HousingBonus, 49);
  ASSERT_EQ(loaded->StoredHeroes->size(), 2u);
  ASSERT_NE(AsHero(loaded->StoredHeroes->at("12")), nullptr);
  EXPECT_EQ(AsHero(loaded->StoredHeroes->at("12"))->Uroven, 4);
  EXPECT_EQ(loaded->StoredHeroes->at("7"), nullptr) << "a null entry stays a null entry";
  // Not in the form: the losses keep what construction gave, the unsaved word is cleared.
  EXPECT_EQ(loaded->MneZabiliJednotek, 0);
  EXPECT_EQ(loaded->MneZboriliDomu, 0);
  EXPECT_EQ(loaded->AiWordsD[0], 0);
  EXPECT_EQ(fixtures::MemberValue(*loaded, "Race").type, kValueObject) << "members registered after the load";
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded->Serialize(a); }), expected);
}

TEST_F(PlayerSaveTest, AfterALoadTheRaceMembersNameTheLoadedRace) {
  cRefPtr<cPlayer> source = MakePlayer();
  const std::string bytes = Expected(*source).Join();
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->Race = &gGame.Races[1];
  player->RegisterMembers();
  ASSERT_EQ(Load(bytes, *player), 1);
  ScriptConstant race;
  auto found = player->members.find(ScriptConstant(cRefPtr<ScriptObject>(MemberId("Race")), false));
  ASSERT_NE(found, player->members.end());
  static_cast<ScriptNativeVariable*>(found->second.objectValue.Get())->Evaluate(nullptr, &race);
  EXPECT_EQ(race.stringValue, "Elfove");
}

TEST_F(PlayerSaveTest, OlderVersionsEndAfterTheVetoFlagsAndOthersAreRefused) {
  cRefPtr<cPlayer> source = MakePlayer();
  PlayerForm form = Expected(*source);
  form.Item("housing").clear();
  for (int version : {8, 9}) {
    form.Item("version") = Bytes({version});
    cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
    player->HousingBonus = 7;
    ASSERT_EQ(Load(form.Join(), *player), 1) << version;
    EXPECT_EQ(player->HousingBonus, 0) << version;
    EXPECT_EQ(player->Veto[0], 1) << version;
  }
  for (int version : {7, 11, 0}) {
    form.Item("version") = Bytes({version});
    cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
    EXPECT_EQ(Load(form.Join(), *player), -10) << version;
    EXPECT_EQ(player->PostavilDomu, 0) << "nothing read after the version";
  }
}

TEST_F(PlayerSaveTest, ABadVersionOfAnEmbeddedRecordFailsTheLoad) {
  cRefPtr<cPlayer> source = MakePlayer();
  const PlayerForm form = Expected(*source);
  const std::string bytes = form.Join();
  const struct {
    const char* item;
    size_t at; // the version byte within the item
    int version;
  } cases[] = {
      {"control", 16, 2},            // after the class name "ControlInfo"
      {"personTypes", 4, 2},         // the first per-person-type element
      {"personTypes", 4 + 5 * 13 + 17, 3}, // the record of element 5
      {"tactical", 4 + 13, 3},       // after the class name "cTacInfo"
      {"generator", 30, 2},          // after "BuildingPositionGenerator"
  };
  for (const auto& c : cases) {
    std::string damaged = bytes;
    const size_t at = form.Offset(c.item) + c.at;
    ASSERT_LT(static_cast<int>(static_cast<unsigned char>(damaged[at])), 3) << c.item;
    damaged[at] = static_cast<char>(c.version);
    cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
    EXPECT_EQ(Load(damaged, *player), -10) << c.item << " " << c.at;
  }
}

TEST_F(PlayerSaveTest, CountsAboveTheCurrentTablesAreRefused) {
  cRefPtr<cPlayer> source = MakePlayer();
  PlayerForm form = Expected(*source);
  const std::string good = form.Item("states");
  form.Item("states") = U32(21) + std::string(21, '\3') + good.substr(4 + 20);
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  EXPECT_EQ(Load(form.Join(), *player), -5) << "21 building states for 20 rows";
  form.Item("states") = good;
  form.Item("personTypes").replace(0, 4, U32(411));
  EXPECT_EQ(Load(form.Join(), *player), -5) << "411 person-type records for 410 rows";
}

TEST_F(PlayerSaveTest, MissingArraysSaveAsZeroCountsAndLoadAsZeroFilledTables) {
  cRefPtr<cPlayer> source = MakePlayer();
  source->BuildStates.Free();
  source->PersonStates.Free();
  source->ItemStates.Free();
  source->SpellStates.Free();
  source->UpgradeStates.Free();
  source->PersonTypeRecords.reset();
  PlayerForm form = Expected(*source);
  form.Item("states") = U32(0) + U32(0) + U32(0) + U32(0) + U32(0);
  form.Item("personTypes") = U32(0);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { source->Serialize(a); }), form.Join());

  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  ASSERT_EQ(Load(form.Join(), *player), 1);
  EXPECT_EQ(player->BuildStates.count, 20);
  EXPECT_EQ(player->UpgradeStates.count, 6);
  for (int32_t id = 0; id < 20; ++id)
    EXPECT_EQ(player->BuildStates.Get(id), 0) << id;
  EXPECT_EQ(player->PersonTypeRecordCount, 410);
}

TEST_F(PlayerSaveTest, TheSecondCopyOfTheRepeatedWordWinsAndRaceNumbersMayNameNoRow) {
  cRefPtr<cPlayer> source = MakePlayer();
  PlayerForm form = Expected(*source);
  form.Item("item17") = I32(99);
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  ASSERT_EQ(Load(form.Join(), *player), 1);
  EXPECT_EQ(player->PlannerPass, 24);

  for (int32_t number : {0, 50, -4}) {
    form.Item("race") = I32(number);
    cRefPtr<cPlayer> raceless = AdoptRef(new cPlayer);
    raceless->Race = &gGame.Races[1];
    ASSERT_EQ(Load(form.Join(), *raceless), 1) << number;
    EXPECT_EQ(raceless->Race, nullptr) << number;
    EXPECT_EQ(raceless->members.size(), 37u) << "no race members";
  }
  source->Race = nullptr;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { source->Serialize(a); }).substr(form.Offset("race"), 4), I32(0));
}

TEST_F(PlayerSaveTest, ClearReleasesTheTablesAndResetsTheComputerPlayersWords) {
  cRefPtr<cPlayer> player = MakePlayer();
  player->PersonRanking.emplace(1.0f, 2);
  const PersonTypeRecord* records = player->PersonTypeRecords.get();
  player->Clear();
  EXPECT_EQ(player->Race, nullptr);
  EXPECT_FALSE(player->BuildStates.Exists());
  EXPECT_FALSE(player->UpgradeStates.Exists());
  ASSERT_NE(player->PersonTypeRecords, nullptr);
  EXPECT_NE(player->PersonTypeRecords.get(), records) << "a new array";
  EXPECT_EQ(player->PersonTypeRecordCount, 410);
  EXPECT_TRUE(player->PersonTypeRecords[5].records.empty());
  EXPECT_TRUE(player->ScriptVariables.empty());
  EXPECT_EQ(player->PlannerCountdowns[0] + player->PlannerCountdowns[1], 0);
  EXPECT_EQ(player->StrategicStamp + player->RankingStamp, 0);
  EXPECT_EQ(player->WorkWords[0], 18) << "the pair is kept";
  EXPECT_TRUE(player->PersonRanking.empty());
  EXPECT_EQ(player->BuildingsChanged, 1);
  EXPECT_EQ(player->BuildingsChangedDistance, 0.0f);
  EXPECT_EQ(player->ViewWords[0] + player->ViewWords[1], 0);

  // Without per-person-type records none are made.
  player->PersonTypeRecords.reset();
  player->Clear();
  EXPECT_EQ(player->PersonTypeRecords, nullptr);
}

} // namespace

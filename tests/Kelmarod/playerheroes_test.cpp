// The player's heroes: stored heroes by name, the offer slots a removed hero takes, the hero
// house pictures that follow the losses, and the members Hero and ProbudCampaignHrdiny.
#include "playertables.h"
#include "researchworld.h"

#include "Kelmarod/heroinfo.h"
#include "fixtures/nativecalls.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Int;
using fixtures::Text;

// The building type row that the fixture turns into a hero house, and the definition of its first
// picture. Picture level n is definition kPicture + n, so level 9 is definition 109.
constexpr int32_t kHeroHouse = 7;
constexpr int32_t kPicture = 100;

// Sets up one player with one town and six hero types, of which 4 and 8 have a price. Offers are
// kept in the player's script variables HERO0 to HERO11, and the helpers write and read those
// directly, so the tests see the same state the player code works on.
struct PlayerHeroesTest : PlayerTablesTest {
  cRefPtr<cPlayer> player;
  cRefPtr<cTown> town;

  void SetUp() override {
    PlayerTablesTest::SetUp();
    MakeRows(gGame.HeroTypes, gGame.HeroTypeCount, 20, {3, 4, 7, 8, 12, 13});
    for (int32_t id : {3, 4, 7, 8, 12, 13})
      gGame.HeroTypes[id]->Person = gGame.PersonTypes[id == 3 ? 109 : 2].Get();
    gGame.HeroTypes[4]->Cena = 50;
    gGame.HeroTypes[8]->Cena = 80;
    cBuildingType& house = *gGame.BuildingTypes[kHeroHouse];
    // This tag bit is what makes a building type count as a hero house; without it the type is
    // passed over.
    house.tag = 0x40;
    house.Doba = 10;
    house.ObjectDefs[0] = &gWorld.objekty.definitions[kPicture];
    player = AdoptRef(new cPlayer);
    // SetupTables creates the map of stored heroes and RegisterMembers makes the script members
    // callable, so both must run before the tests use them.
    player->SetupTables();
    player->RegisterMembers();
    town = AddTown(1, player.Get());
  }
  void TearDown() override {
    // The array and its count are cleared together, because a count left over from a released
    // array would send loops over the towns into a null pointer.
    gGame.Towns.reset();
    gGame.TownCount = 0;
    PlayerTablesTest::TearDown();
  }

  // Slot is the index of the unit in the world, so houses in the same test need different slots.
  // The unit's animation is pointed at the wanted picture, and animationInUse at the unit's own
  // field, so that Picture sees later switches.
  cUnit& HeroHouse(int32_t slot, bool finished = true, int32_t picture = kPicture) {
    AddHouse(slot, kHeroHouse, town.Get(), finished);
    cUnit& unit = gWorld.objekty.units[slot];
    unit.animation = &gWorld.objekty.definitions[picture];
    unit.animationInUse = &unit.animation;
    return unit;
  }
  // Turns the current animation pointer back into its index in the definition table by pointer
  // difference.
  int32_t Picture(const cUnit& unit) const {
    return static_cast<int32_t>(unit.CurrentAnimation() - gWorld.objekty.definitions);
  }
  void Offer(int slot, int32_t heroId) {
    SetScriptVariable(player->ScriptVariables, "HERO" + std::to_string(slot), ScriptConstant(heroId, false));
  }
  // Gives -1 when the variable was never created, which keeps that case apart from 0, an existing
  // slot with no hero in it.
  int32_t Offered(int slot) const {
    ScriptConstant value;
    if (!GetScriptVariable(player->ScriptVariables, "HERO" + std::to_string(slot), &value))
      return -1;
    return value.intValue;
  }
  // The hero row matters most here: its number, written as decimal text, becomes the name under
  // which the hero is stored.
  static void MakeHero(cSoldier& hero, int32_t heroId, int32_t level) {
    hero.HeroRow = gGame.HeroTypes[heroId].Get();
    hero.Name = "Hrdina";
    hero.Uroven = level;
    hero.Face = "face12";
  }
};

TEST_F(PlayerHeroesTest, ARemovedHeroIsStoredAndOfferedOnlyWithAHeroHouse) {
  cSoldier hero;
  MakeHero(hero, 12, 4);
  player->OnHeroRemoved(&hero);
  EXPECT_TRUE(player->StoredHeroes->empty()) << "no hero house: nothing stored";
  EXPECT_EQ(Offered(4), -1);

  // A dead house does not count; an unfinished live one does.
  HeroHouse(20, true).flags = 0;
  player->OnHeroRemoved(&hero);
  EXPECT_TRUE(player->StoredHeroes->empty());
  HeroHouse(21, false);
  // The search for a free slot begins at 4. That one holds hero 7, so the zero in slot 5 is the
  // first free place and takes hero 12.
  Offer(4, 7);
  Offer(5, 0);
  player->OnHeroRemoved(&hero);
  EXPECT_EQ(Offered(4), 7);
  EXPECT_EQ(Offered(5), 12) << "the first free slot from 4";

  int32_t level = 0;
  sProperties block;
  std::string face;
  // The stored name "12" is the number of the hero's row. The missing "13" below returns false and
  // leaves the outputs alone, so callers have to check the result and not the values.
  ASSERT_TRUE(player->ReadStoredHero("12", &level, &block, &face));
  EXPECT_EQ(level, 4);
  EXPECT_EQ(face, "face12");
  EXPECT_FALSE(player->ReadStoredHero("13", &level, &block, &face));
  EXPECT_EQ(level, 4) << "outputs untouched without a record";

  cSoldier restored;
  EXPECT_TRUE(player->RestoreStoredHero("12", &restored));
  EXPECT_EQ(restored.Uroven, 4);
  EXPECT_EQ(restored.Name, "Hrdina");
  EXPECT_FALSE(player->RestoreStoredHero("13", &restored));
}

// Fills slots 4 to 10 and then changes single slots to show which one is given up. The last slot
// that names an existing hero decides: a paid hero there is replaced, a free one blocks any
// replacement. The removed hero is stored in either case.
TEST_F(PlayerHeroesTest, WithEverySlotTakenOnlyAPaidLastSlotGivesWay) {
  HeroHouse(20);
  cSoldier hero;
  MakeHero(hero, 12, 1);
  for (int slot = 4; slot <= 10; ++slot)
    Offer(slot, 3); // free heroes
  Offer(7, 4);      // a paid one in the middle
  player->OnHeroRemoved(&hero);
  EXPECT_EQ(Offered(7), 4) << "the last slot holds a free hero: nothing is replaced";
  EXPECT_EQ(Offered(10), 3);
  ASSERT_EQ(player->StoredHeroes->count("12"), 1u) << "stored all the same";

  // A last slot with a paid hero: the last paid slot takes the new one.
  Offer(10, 8);
  player->OnHeroRemoved(&hero);
  EXPECT_EQ(Offered(10), 12);
  EXPECT_EQ(Offered(7), 4);

  // Slots naming no hero row are passed over when finding the last slot.
  Offer(10, 99);
  Offer(9, 8);
  player->OnHeroRemoved(&hero);
  EXPECT_EQ(Offered(9), 12);
  EXPECT_EQ(Offered(10), 99);
}

// A name can be in the map with a null record, so finding the key is not enough: reading must
// treat it as missing, and storing must put a new record in its place.
TEST_F(PlayerHeroesTest, ANullStoredEntryCountsAsMissing) {
  HeroHouse(20);
  (*player->StoredHeroes)["12"] = nullptr;
  cSoldier restored;
  EXPECT_FALSE(player->RestoreStoredHero("12", &restored));
  EXPECT_FALSE(CallMember(*player, "Hero", Args({Text("12"), Int(1)})).objectValue);

  cSoldier hero;
  MakeHero(hero, 12, 6);
  ASSERT_TRUE(player->StoreHeroUnder("12", &hero));
  HeroInfo* record = AsHero(player->StoredHeroes->at("12"));
  ASSERT_NE(record, nullptr) << "the store replaced the null entry";
  EXPECT_EQ(record->Uroven, 6);
  EXPECT_TRUE(player->RestoreStoredHero("12", &restored));
}

TEST_F(PlayerHeroesTest, HousePicturesFollowTheLossesAndOnlyMoveForward) {
  const struct {
    int32_t losses;
    // The level is how many times 1 must be doubled to reach the number of losses, with 9 as the
    // limit: 2 losses give 1, 3 give 2, 5 give 3, 256 give 8, and 257 already give 9.
    int32_t level;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 3}, {256, 8}, {257, 9}, {100000, 9}};
  for (const auto& c : cases) {
    // The position of the case in the array gives each house a slot of its own, from 20 upward.
    cUnit& house = HeroHouse(20 + static_cast<int32_t>(&c - cases));
    player->MneZabiliJednotek = c.losses;
    // Set before each call, because UpdateHireableHeroes clears it when it switches a picture. At
    // level 0 nothing switches and the 1 must remain.
    ViewUnchangedFlag = 1;
    player->UpdateHireableHeroes();
    EXPECT_EQ(Picture(house), kPicture + c.level) << c.losses;
    EXPECT_EQ(ViewUnchangedFlag, c.level == 0 ? 1 : 0) << c.losses;
  }

  // Further on already, or not finished: the picture stays.
  cUnit& ahead = HeroHouse(40, true, kPicture + 5);
  cUnit& building = HeroHouse(41, false);
  player->MneZabiliJednotek = 9; // level 4
  player->UpdateHireableHeroes();
  EXPECT_EQ(Picture(ahead), kPicture + 5);
  EXPECT_EQ(Picture(building), kPicture);

  // A switch past the last object definition is left out.
  gGame.BuildingTypes[kHeroHouse]->ObjectDefs[0] = &gWorld.objekty.definitions[9995];
  cUnit& high = HeroHouse(42, true, 9995);
  player->MneZabiliJednotek = 300; // level 9
  player->UpdateHireableHeroes();
  EXPECT_EQ(Picture(high), 9995);
  gGame.BuildingTypes[kHeroHouse]->ObjectDefs[0] = &gWorld.objekty.definitions[kPicture];
}

// An offer lasts as long as one finished hero house is in the building list; the unfinished one in
// slot 21 does not keep it alive.
TEST_F(PlayerHeroesTest, WithoutAFinishedHeroHouseTheOfferIsEmptiedAtTheNextLoss) {
  Offer(0, 3);
  Offer(11, 4);
  cUnit& house = HeroHouse(20);
  HeroHouse(21, false);
  player->UpdateHireableHeroes();
  EXPECT_EQ(Offered(0), 3);
  EXPECT_EQ(Offered(5), -1);

  // The house was destroyed (liveness is not tested: it leaves the building list).
  gWorld.buildingListHead = house.nextInList;
  player->UpdateHireableHeroes();
  // All twelve slots are written, including those that never existed: slot 5 read -1 above and
  // reads 0 now.
  for (int slot = 0; slot < 12; ++slot)
    EXPECT_EQ(Offered(slot), 0) << slot;
}

// With a second argument of 1 the member only looks up and answers Integer 0 for an unknown name.
// Without it, an unknown name gets a new record, which later calls return again. A call without
// arguments also gives 0.
TEST_F(PlayerHeroesTest, TheHeroMemberFindsOrCreatesARecord) {
  EXPECT_EQ(CallMember(*player, "Hero").intValue, 0);
  ScriptConstant none = CallMember(*player, "Hero", Args({Text("Arn"), Int(1)}));
  EXPECT_EQ(none.type, kValueInteger);
  EXPECT_EQ(none.intValue, 0);
  EXPECT_TRUE(player->StoredHeroes->empty());

  ScriptConstant made = CallMember(*player, "Hero", Args({Text("Arn")}));
  ASSERT_EQ(made.type, kValueObject);
  HeroInfo* record = dynamic_cast<HeroInfo*>(made.objectValue.Get());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->IsModified());
  EXPECT_EQ(record->Name, "") << "a new empty record";
  EXPECT_EQ(CallMember(*player, "Hero", Args({Text("Arn"), Int(1)})).objectValue.Get(), record);
  EXPECT_EQ(CallMember(*player, "Hero", Args({Int(12)})).type, kValueObject);
  EXPECT_EQ(player->StoredHeroes->count("12"), 1u) << "an Integer name is its decimal text";
}

// On a map, so that the heroes are made as the game makes persons: through the creation queue.
struct CampaignHeroesTest : ResearchWorldTest {
  std::unique_ptr<cRefPtr<cHeroType>[]> savedHeroes;
  int32_t savedHeroCount = 0;

  void SetUp() override {
    ResearchWorldTest::SetUp();
    savedHeroes = std::move(gGame.HeroTypes);
    savedHeroCount = gGame.HeroTypeCount;
    MakeRuleRows(gGame.HeroTypes, gGame.HeroTypeCount, 8);
    // Every stand picture of person types 3 and 4 is pointed at one definition, so the heroes have
    // a valid picture whichever way they face.
    sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
    for (int32_t type : {3, 4})
      for (sObjectDefinition*& def : map.DefinePersonType(type).AnimGroups[kAnimStand].defs)
        def = &standing;
    gGame.BuildingTypes[kHouseType]->DoorRT = 2;
    gGame.HeroTypes[3]->Person = fixtures::TestMap::PersonRow(3);
    gGame.HeroTypes[4]->Person = fixtures::TestMap::PersonRow(4);
    gGame.HeroTypes[4]->Cena = 50;
    gGame.BuildingTypes[kHouseType]->tag = 0x40;
    owner->SetupTables();
    owner->RegisterMembers();
    town->OwnerPlayer = owner;
  }
  void TearDown() override {
    // The building type row is shared, so the tag is taken off again; otherwise houses of this
    // type would still count as hero houses in later tests.
    gGame.BuildingTypes[kHouseType]->tag = 0;
    gGame.HeroTypes = std::move(savedHeroes);
    gGame.HeroTypeCount = savedHeroCount;
    ResearchWorldTest::TearDown();
  }
  // Lists the soldiers with a mark for where they stand: 40 for within 6 columns and 8 rows of
  // cell (40, 40), and 20 for anywhere else.
  std::vector<std::pair<int32_t, const cPersonType*>> Made() const {
    std::vector<std::pair<int32_t, const cPersonType*>> made;
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      made.emplace_back(std::abs(unit->cellX - 40) <= 6 && std::abs(unit->cellY - 40) <= 8 ? 40 : 20,
                        unit->soldier->PersonRow);
    return made;
  }
};

// Of the three offers only HERO0 may be made: HERO1 has a price, and HERO2 names row 77 in a table
// of 8.
TEST_F(CampaignHeroesTest, WakingTheCampaignHeroesMakesTheFreeOnesAtTheLastHeroHouse) {
  SetScriptVariable(owner->ScriptVariables, "HERO0", ScriptConstant(3, false)); // price 0
  SetScriptVariable(owner->ScriptVariables, "HERO1", ScriptConstant(4, false)); // price 50
  SetScriptVariable(owner->ScriptVariables, "HERO2", ScriptConstant(77, false)); // no such hero
  gGame.BuildingTypes[kHouseType]->tag = 0;
  CallMember(*owner, "ProbudCampaignHrdiny");
  // Creations are queued and the soldier list changes only when the queue runs, so an empty list
  // means something only after this call.
  RunLocalNetObjectCreations();
  EXPECT_EQ(gWorld.soldierListHead, nullptr) << "no hero house";

  gGame.BuildingTypes[kHouseType]->tag = 0x40;
  // With two hero houses in the list, the place of the new hero shows which one was used: a mark
  // of 40 would mean this added house, 20 the one from the base world.
  AddBuilding(701, 40, 40, kHouseType); // first in the building list: the other is the last
  CallMember(*owner, "ProbudCampaignHrdiny");
  RunLocalNetObjectCreations();
  const auto made = Made();
  ASSERT_EQ(made.size(), 1u) << "one free hero";
  EXPECT_EQ(made[0].second, fixtures::TestMap::PersonRow(3));
  EXPECT_EQ(made[0].first, 20) << "at the last hero house of the list";
}

} // namespace

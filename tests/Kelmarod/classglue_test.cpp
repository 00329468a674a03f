// The persistence glue that every game class shares: class names exactly as streams carry them,
// factories that make default objects of the prototype's own class whatever the prototype
// holds, harmless destruction of null, and the defaults the factories give.
#include "Kelmarod/gtimer.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/house.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/singleleveldata.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/sproperties.h"
#include "Kelmarod/userprofile.h"
#include "ai/tacinfo.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks a property block in its reset state, which is not all zeros: hitPointGain starts at 1.
// The label tells which block failed, since one object may carry two of them.
void ExpectReset(const sProperties& block, const char* which) {
  for (int32_t value : block.properties)
    EXPECT_EQ(value, 0) << which;
  EXPECT_EQ(block.hitPointGain, 1) << which;
  EXPECT_EQ(block.bleeding + block.poisonDamage + block.invisible + block.visibilityOverride, 0) << which;
}

// Runs each class through the shared interface alone: name, creation and destruction are called on
// a cSerializable pointer, so what is tested is the override that each class supplies.
TEST(ClassGlueTest, EveryClassMakesAndDestroysObjectsOfItsOwnName) {
  cSoldier soldier;
  cHouse house;
  HouseInfo houseInfo;
  sProperties properties;
  cTacInfo tacInfo;
  cGameTimer timer;
  cGameTimers timers;
  HeroInfo hero;
  SingleLevelData level;
  cUserProfile profile;
  cNote note;
  cNotes notes;
  struct Row {
    cSerializable* prototype;
    const char* name;
    bool scriptVisible;
    // Three classes fill their member table in the constructor: HeroInfo and SingleLevelData with
    // 4 entries, cUserProfile with 10. The numbers have to follow when one of these registers
    // more.
    size_t membersOnCreation; // the others register theirs on the first lookup, or never
  };
  const Row rows[] = {
      {&soldier, "cSoldier", true, 0},      {&house, "cHouse", true, 0},
      {&houseInfo, "HouseInfo", false, 0},  {&properties, "sProperties", false, 0},
      {&tacInfo, "cTacInfo", false, 0},     {&timer, "cGameTimer", true, 0},
      {&timers, "cGameTimers", false, 0},   {&hero, "HeroInfo", true, 4},
      {&level, "SingleLevelData", true, 4}, {&profile, "cUserProfile", true, 10},
      {&note, "cNote", false, 0},           {&notes, "cNotes", false, 0},
  };
  for (const Row& row : rows) {
    // The name is what a stream carries to identify the class, so it is compared letter for
    // letter, on the prototype and again on the object made from it.
    EXPECT_EQ(row.prototype->GetTypeName(), row.name);
    cSerializable* made = row.prototype->CreateInstance();
    ASSERT_NE(made, nullptr) << row.name;
    EXPECT_NE(made, row.prototype);
    EXPECT_EQ(made->GetTypeName(), row.name);
    if (row.scriptVisible) {
      // The script part is reached by a cast at run time, as the serialization base knows nothing
      // of members. Classes marked as not visible to scripts skip this.
      auto* object = dynamic_cast<ScriptAutomaticBodkable*>(made);
      ASSERT_NE(object, nullptr) << row.name;
      EXPECT_EQ(object->kindCode, kKindBodkable) << row.name;
      EXPECT_EQ(object->members.size(), row.membersOnCreation) << row.name;
    }
    // The object goes back through the class that made it. The second call has no object at all
    // and must simply return.
    row.prototype->DestroyInstance(made);
    row.prototype->DestroyInstance(nullptr);
  }
}

// Each block below follows one pattern: give the prototype values that differ from the defaults,
// make an object from it, and check that none of them came along. A factory that copied its
// prototype would fail here.
TEST(ClassGlueTest, FactoriesGiveTheDefaultsNotThePrototypesValues) {
  cSoldier soldierPrototype;
  soldierPrototype.Name = "Prototype";
  soldierPrototype.Uroven = 9;
  soldierPrototype.CurrentProps.properties[0] = 5;
  std::unique_ptr<cSoldier> soldier(static_cast<cSoldier*>(soldierPrototype.CreateInstance()));
  EXPECT_EQ(soldier->Name, "");
  EXPECT_EQ(soldier->ScriptName, "");
  EXPECT_EQ(soldier->Face, "");
  EXPECT_EQ(soldier->Bodu + soldier->Uroven + soldier->Zkusenost + soldier->MaxUroven, 0);
  // Tested apart from the sum above because this default is -1, not 0.
  EXPECT_EQ(soldier->PendingExperience, -1);
  ExpectReset(soldier->CurrentProps, "current");
  ExpectReset(soldier->BaseProps, "base");
  EXPECT_EQ(soldier->PersonRow, nullptr);
  EXPECT_EQ(soldier->OwnerPlayer, nullptr);
  EXPECT_EQ(soldier->HomeTown, nullptr);
  EXPECT_EQ(soldier->Work.kind, 0);
  EXPECT_FALSE(soldier->Work.target.IsValid());
  EXPECT_FALSE(soldier->MembersRegistered);

  cHouse housePrototype;
  housePrototype.money = 40;
  housePrototype.productionQueue.push_back(3);
  std::unique_ptr<cHouse> house(static_cast<cHouse*>(housePrototype.CreateInstance()));
  EXPECT_FALSE(house->target.IsValid());
  EXPECT_TRUE(house->productionQueue.empty());
  EXPECT_EQ(house->money + house->rawMaterial + house->lastCreated, 0);
  // Both info entries start with mark -1, so 0 is not the unset value here.
  EXPECT_EQ(house->info[0].mark, -1);
  EXPECT_EQ(house->info[1].mark, -1);
  EXPECT_EQ(house->info[0].hitPoints, 0);

  HouseInfo infoPrototype;
  infoPrototype.mark = 4;
  std::unique_ptr<cSerializable> info(infoPrototype.CreateInstance());
  EXPECT_EQ(static_cast<HouseInfo*>(info.get())->mark, -1);

  HeroInfo heroPrototype;
  heroPrototype.Name = "Ragnar";
  // Set to false because a new object starts as true. The check further down can then tell a
  // default from a copied flag.
  heroPrototype.Modified = false;
  heroPrototype.PerkIds = {1};
  heroPrototype.Properties.properties[2] = 40;
  heroPrototype.propertyMap["x"] = ScriptConstant(1, false);
  std::unique_ptr<HeroInfo> hero(static_cast<HeroInfo*>(heroPrototype.CreateInstance()));
  EXPECT_EQ(hero->Name + hero->Face, "");
  EXPECT_EQ(hero->Body + hero->Uroven + hero->MaxUroven + hero->Zkusenost + hero->xicht_len, 0);
  ExpectReset(hero->Properties, "hero current");
  ExpectReset(hero->CProperties, "hero base");
  EXPECT_TRUE(hero->PerkIds.empty() && hero->SpellIds.empty() && hero->propertyMap.empty());
  EXPECT_TRUE(hero->Modified);
  // Clear works on the prototype itself, which is still full: its script properties go while the
  // name stays.
  heroPrototype.Clear();
  EXPECT_TRUE(heroPrototype.propertyMap.empty());
  EXPECT_EQ(heroPrototype.Name, "Ragnar") << "clearing a hero empties its property map only";

  SingleLevelData levelPrototype;
  levelPrototype.Level = 3;
  levelPrototype.Modified = false;
  // Gives the prototype level a hero entry, so that the empty Heroes of the new level is a real
  // difference.
  levelPrototype.GetHero("Ragnar", false);
  std::unique_ptr<SingleLevelData> level(static_cast<SingleLevelData*>(levelPrototype.CreateInstance()));
  EXPECT_EQ(level->Level, 0);
  EXPECT_TRUE(level->Heroes.empty() && level->propertyMap.empty());
  EXPECT_TRUE(level->Modified);

  cUserProfile profilePrototype;
  profilePrototype.Name = "Anna";
  profilePrototype.GetLevel(1, false);
  profilePrototype.GetHero("Ragnar", false);
  // Switched off last, after the level and the hero were asked for, so the prototype is sure to
  // hold false when the new profile is made.
  profilePrototype.Modified = false;
  std::unique_ptr<cUserProfile> profile(static_cast<cUserProfile*>(profilePrototype.CreateInstance()));
  EXPECT_EQ(profile->Name, "");
  EXPECT_TRUE(profile->Levels.empty() && profile->Heroes.empty() && profile->propertyMap.empty());
  EXPECT_TRUE(profile->Modified);

  cTacInfo tacPrototype;
  // Any value but 0 will do, as 0 is the default expected of the new object.
  tacPrototype.lastTry = 3;
  std::unique_ptr<cSerializable> tac(tacPrototype.CreateInstance());
  EXPECT_EQ(static_cast<cTacInfo*>(tac.get())->lastTry, 0u);
}

} // namespace

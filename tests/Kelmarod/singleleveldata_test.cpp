// Campaign level records: heroes made on demand, the modified flags, the copied Level member and
// the saved form.
#include "Kelmarod/singleleveldata.h"

#include "Kelmarod/soldier.h"
#include "fixtures/nativecalls.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Int;
using fixtures::MemberValue;
using fixtures::Str;
using fixtures::Text;
using fixtures::U32;

namespace {

// The second argument of Hero is the existing-only flag: set, a miss gives integer 0 and leaves
// the record alone; clear, a miss makes the hero and marks both hero and record as modified.
TEST(SingleLevelDataTest, HeroMakesAMissingHeroOnceUnlessOnlyExistingOnesAreAsked) {
  cRefPtr<SingleLevelData> level = AdoptRef(new SingleLevelData);
  level->Modified = false;
  EXPECT_EQ(CallMember(*level, "Hero").type, kValueInteger);
  // Both the integer 1 and a text such as "2 heroes" must count as a set flag.
  for (const ScriptConstant& flag : {Int(1), Text("2 heroes")}) {
    ScriptConstant none = CallMember(*level, "Hero", Args({Text("Ragnar"), flag}));
    EXPECT_EQ(none.type, kValueInteger);
    EXPECT_EQ(none.intValue, 0);
  }
  EXPECT_TRUE(level->Heroes.empty());
  EXPECT_FALSE(level->Modified);

  ScriptConstant made = CallMember(*level, "Hero", Args({Text("Ragnar"), Int(0)}));
  ASSERT_EQ(made.type, kValueObject);
  auto* hero = dynamic_cast<HeroInfo*>(made.objectValue.Get());
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->Name, "Ragnar");
  EXPECT_TRUE(hero->Modified);
  EXPECT_TRUE(level->Modified);
  // Comparing pointers shows that the script call and GetHero hand out the same stored object, not
  // an equal copy.
  EXPECT_EQ(CallMember(*level, "Hero", Args({Text("Ragnar"), Int(1)})).objectValue.Get(), hero);
  EXPECT_EQ(level->GetHero("Ragnar", false).Get(), hero);
  EXPECT_EQ(level->Heroes.size(), 1u);
}

TEST(SingleLevelDataTest, ModifiedCountsTheHeroesUntilTheirFlagsAreCleared) {
  SingleLevelData level;
  level.GetHero("a", false);
  level.GetHero("b", false)->Modified = false;
  // Cleared only after both heroes exist, because making a hero can set the record's flag again.
  // From here IsModified can be true only through a hero.
  level.Modified = false;
  level.GetHero("a", true)->Modified = false;
  EXPECT_FALSE(level.IsModified());
  // One marked hero is enough, even with the record's own flag clear.
  level.GetHero("b", true)->Modified = true;
  EXPECT_TRUE(level.IsModified());
  level.SetHeroesModified(false);
  EXPECT_FALSE(level.IsModified());
  level.SetHeroesModified(true);
  EXPECT_FALSE(level.Modified) << "the record's own flag stays";

  cSoldier soldier;
  soldier.Name = "stored";
  // StoreHero fails for an unknown name without making the hero or marking the record, so the
  // RestoreHero of "c" below fails too.
  EXPECT_FALSE(level.StoreHero("c", &soldier));
  EXPECT_FALSE(level.Modified);
  EXPECT_TRUE(level.StoreHero("a", &soldier));
  EXPECT_TRUE(level.Modified);
  cSoldier restored;
  EXPECT_FALSE(level.RestoreHero("c", &restored));
  EXPECT_TRUE(level.RestoreHero("a", &restored));
  EXPECT_EQ(restored.Name, "stored");
}

TEST(SingleLevelDataTest, TheLevelMemberIsTheNumberAtRegistration) {
  SingleLevelData level;
  level.Level = 4;
  // Assigning the field does not reach the script side: the member reads 0 while Level is already
  // 4, until RegisterMembers copies the number again.
  EXPECT_EQ(MemberValue(level, "Level").intValue, 0);
  level.RegisterMembers();
  EXPECT_EQ(MemberValue(level, "Level").intValue, 4);
  EXPECT_EQ(level.members.size(), 4u);

  level.Modified = false;
  CallMember(level, "SetProperty", Args({Text("won"), Int(1)}));
  EXPECT_TRUE(level.Modified);
  EXPECT_EQ(CallMember(level, "GetProperty", Args({Text("won")})).intValue, 1);
}

// A level record as a profile file holds it: its number, one hero of no fields and a property.
std::string LevelBytes(uint32_t version, const std::string& heroClass) {
  return U32(version) + U32(7) + U32(1) + Str("Ragnar") + Str(heroClass);
}

TEST(SingleLevelDataTest, SavesVersion1AndRefusesOthers) {
  cRefPtr<SingleLevelData> level = AdoptRef(new SingleLevelData);
  level->Level = 7;
  level->GetHero("Ragnar", false);
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { level->Serialize(a); });
  // Only the leading bytes are compared: version, number 7, hero count 1, hero name and class
  // name. The save may write more after them.
  ASSERT_EQ(bytes.substr(0, LevelBytes(1, "HeroInfo").size()), LevelBytes(1, "HeroInfo"));

  // Load resolves the class names in the bytes through this prototype. Its different name shows
  // that the loaded hero's "Ragnar" came from the data.
  HeroInfo heroPrototype;
  heroPrototype.Name = "prototype";
  cRefPtr<SingleLevelData> loaded = AdoptRef(new SingleLevelData);
  ASSERT_EQ(runner.Load(bytes, {&heroPrototype}, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
  EXPECT_EQ(loaded->Level, 7);
  // Loading has to refresh the copied member as well as the field, or scripts would still see the
  // old number.
  EXPECT_EQ(MemberValue(*loaded, "Level").intValue, 7);
  EXPECT_FALSE(loaded->Modified);
  ASSERT_TRUE(loaded->GetHero("Ragnar", true));
  EXPECT_EQ(loaded->GetHero("Ragnar", true)->Name, "Ragnar");
  EXPECT_FALSE(loaded->IsModified()) << "a loaded hero is unmodified as well";
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded->Serialize(a); }), bytes);

  // A later version reads its fields and is refused; version 0 reads nothing.
  cRefPtr<SingleLevelData> later = AdoptRef(new SingleLevelData);
  // The version takes the first four bytes, so substr(4) keeps the rest of the save unchanged
  // behind a new version number.
  EXPECT_EQ(
      runner.Load(U32(2) + bytes.substr(4), {&heroPrototype}, [&](SerialArchive& a) { later->Serialize(a); }),
      -10);
  EXPECT_EQ(later->Level, 7);
  // A refused load does not clear the flag, unlike the successful one above.
  EXPECT_TRUE(later->Modified);
  cRefPtr<SingleLevelData> none = AdoptRef(new SingleLevelData);
  EXPECT_EQ(
      runner.Load(U32(0) + bytes.substr(4), {&heroPrototype}, [&](SerialArchive& a) { none->Serialize(a); }),
      -10);
  EXPECT_EQ(none->Level, 0);
  // A hero of a class the archive does not know ends the load; the heroes before it stay.
  level->GetHero("Sven", false);
  std::string twoHeroes = runner.Save([&](SerialArchive& a) { level->Serialize(a); });
  // The last "HeroInfo" belongs to Sven, who is saved after Ragnar. The new name also has 8
  // characters, so all other bytes keep their place.
  twoHeroes.replace(twoHeroes.rfind("HeroInfo"), 8, "HeroInfX");
  cRefPtr<SingleLevelData> partial = AdoptRef(new SingleLevelData);
  EXPECT_EQ(runner.Load(twoHeroes, {&heroPrototype}, [&](SerialArchive& a) { partial->Serialize(a); }), -2);
  // Looked up with the existing-only flag, since a plain GetHero would make the hero and pass
  // regardless.
  EXPECT_TRUE(partial->GetHero("Ragnar", true));
  EXPECT_EQ(partial->Heroes.count("Sven"), 0u);
}

} // namespace

// The player profile: level records by number, the search for a hero's last level, the copied
// name members, the saved form and the saved-game members.
#include "Kelmarod/userprofile.h"

#include "fixtures/tempdir.h"

#include "fixtures/nativecalls.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <vector>

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Float;
using fixtures::Int;
using fixtures::MemberValue;
using fixtures::Str;
using fixtures::Text;
using fixtures::U32;

namespace {

// Gives null when the call answered with a plain integer, which is how the profile's members
// report "no record". The pointer is borrowed: the value or the profile's Levels must keep the
// record alive.
SingleLevelData* LevelOf(const ScriptConstant& value) {
  return dynamic_cast<SingleLevelData*>(value.objectValue.Get());
}

// Level makes a missing record unless its second argument is nonzero; then it only looks, and
// leaves both Levels and Modified alone. Without a number it answers with an integer, and an empty
// profile has a MaxLevel of -1.
TEST(UserProfileTest, LevelMakesRecordsThatKnowTheirNumber) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Modified = false;
  EXPECT_EQ(CallMember(*profile, "MaxLevel").intValue, -1);
  EXPECT_EQ(CallMember(*profile, "Level").type, kValueInteger);
  ScriptConstant none = CallMember(*profile, "Level", Args({Int(3), Int(1)}));
  EXPECT_EQ(none.type, kValueInteger);
  EXPECT_TRUE(profile->Levels.empty());
  EXPECT_FALSE(profile->Modified);

  ScriptConstant three = CallMember(*profile, "Level", Args({Text("3")}));
  ASSERT_NE(LevelOf(three), nullptr);
  EXPECT_EQ(MemberValue(*LevelOf(three), "Level").intValue, 3);
  EXPECT_TRUE(profile->Modified);
  // The number is cut, not rounded: 3.9 finds record 3. Rounding to 4 would find nothing, since
  // the second argument forbids making a record.
  EXPECT_EQ(LevelOf(CallMember(*profile, "Level", Args({Float(3.9f), Int(1)}))), LevelOf(three));

  CallMember(*profile, "Level", Args({Int(5)}));
  CallMember(*profile, "Level", Args({Int(2)}));
  // With 3, 5, 2 and -7 made in that order, MaxLevel must give the largest number, not the latest
  // one or the count.
  profile->GetLevel(-7, false);
  EXPECT_EQ(CallMember(*profile, "MaxLevel").intValue, 5);
}

// The limit is inclusive and a record counts only if it holds the hero. For Ragnar, on levels 1, 3
// and 6, limit 4 gives 3 and limit 6 gives 6, while limit 0 lies below them all. Sven is found on
// level 2 although higher records exist.
TEST(UserProfileTest, FindHeroLevelTakesTheHighestRecordUpToTheLimit) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  for (int32_t number : {1, 3, 6})
    profile->GetLevel(number, false)->GetHero("Ragnar", false);
  profile->GetLevel(2, false)->GetHero("Sven", false);
  // The empty entry sits exactly at the limit of the first case, so the search has to step over it
  // to reach level 3.
  profile->Levels[4] = nullptr; // a damaged file may hold an empty entry

  const struct {
    int32_t limit;
    const char* hero;
    int32_t level; // 0: none
  } cases[] = {{4, "Ragnar", 3}, {6, "Ragnar", 6}, {0, "Ragnar", 0}, {100, "Sven", 2}, {100, "Olaf", 0}};
  for (const auto& c : cases) {
    ScriptConstant found = CallMember(*profile, "FindHeroLevel", Args({Int(c.limit), Text(c.hero)}));
    if (c.level == 0) {
      EXPECT_EQ(found.type, kValueInteger) << c.limit << " " << c.hero;
    } else {
      ASSERT_NE(LevelOf(found), nullptr) << c.limit << " " << c.hero;
      EXPECT_EQ(LevelOf(found)->Level, c.level);
    }
  }
  // Without a hero's name the call answers with an integer, even though records exist below the
  // limit.
  EXPECT_EQ(CallMember(*profile, "FindHeroLevel", Args({Int(4)})).type, kValueInteger);
}

// ProfileName and ProfilePath are copied when the members are registered, so a Name assigned later
// shows only after RegisterMembers runs again. Code that changes Name must register anew, or
// scripts go on reading the old path.
TEST(UserProfileTest, NameMembersAreCopiesAndPropertiesMarkTheProfile) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  EXPECT_EQ(std::string(MemberValue(*profile, "ProfilePath").stringValue), "PROFILES\\");
  profile->RegisterMembers();
  EXPECT_EQ(std::string(MemberValue(*profile, "ProfileName").stringValue), "Anna");
  EXPECT_EQ(std::string(MemberValue(*profile, "ProfilePath").stringValue), "PROFILES\\Anna");
  // The members were registered once before, as the first read of ProfilePath shows; registering
  // again replaces them and adds no duplicates.
  EXPECT_EQ(profile->members.size(), 10u);

  profile->Modified = false;
  EXPECT_EQ(CallMember(*profile, "GetProperty", Args({Text("x")})).intValue, 0);
  CallMember(*profile, "SetProperty", Args({Text("x"), Text("y")}));
  EXPECT_TRUE(profile->Modified);
  EXPECT_EQ(std::string(CallMember(*profile, "GetProperty", Args({Text("x")})).stringValue), "y");

  profile->GetHero("Ragnar", false);
  profile->GetLevel(1, false);
  // Clear drops the level records and the properties, but not the heroes kept on the profile
  // itself.
  profile->Clear();
  EXPECT_TRUE(profile->Levels.empty());
  EXPECT_TRUE(profile->propertyMap.empty());
  EXPECT_EQ(profile->Heroes.size(), 1u) << "the profile-wide heroes stay";
}

// Loading must leave the profile unmodified, although filling one by hand marks it, or each loaded
// profile would at once ask to be saved. Saving the loaded copy must give the same bytes again,
// which also covers the fields not compared one by one.
TEST(UserProfileTest, SavesVersion1AndReadsItBackUnmodified) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  profile->GetLevel(2, false)->SetPropertyValue("won", Int(1));
  profile->GetHero("Ragnar", false)->Body = 8;
  SetScriptVariable(profile->propertyMap, "campaign", Text("north"));
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { profile->Serialize(a); });
  const std::string start = U32(1) + Str("Anna") + U32(1) + U32(2) + Str("SingleLevelData") + U32(1) + U32(2);
  ASSERT_EQ(bytes.substr(0, start.size()), start);

  // Saved records carry their class name, and the archive is handed one prototype for each class
  // expected in the file. They are plain locals, so they must outlive every Load below.
  SingleLevelData levelPrototype;
  HeroInfo heroPrototype;
  const std::vector<cSerializable*> prototypes = {&levelPrototype, &heroPrototype};
  cRefPtr<cUserProfile> loaded = AdoptRef(new cUserProfile);
  ASSERT_EQ(runner.Load(bytes, prototypes, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
  EXPECT_FALSE(loaded->Modified);
  EXPECT_FALSE(loaded->NeedsSaving());
  // Holds only if loading refreshes the copied name members as well as Name itself.
  EXPECT_EQ(std::string(MemberValue(*loaded, "ProfileName").stringValue), "Anna");
  ASSERT_TRUE(loaded->GetLevel(2, true));
  ScriptConstant won;
  EXPECT_TRUE(loaded->GetLevel(2, true)->FindPropertyValue("won", &won));
  EXPECT_EQ(won.intValue, 1);
  ASSERT_TRUE(loaded->GetHero("Ragnar", true));
  EXPECT_EQ(loaded->GetHero("Ragnar", true)->Body, 8);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded->Serialize(a); }), bytes);
  CallMember(*loaded, "SetProperty", Args({Text("a"), Int(1)}));
  EXPECT_TRUE(loaded->Modified);

  cRefPtr<cUserProfile> later = AdoptRef(new cUserProfile);
  // The first four bytes are the version, so replacing them alone makes a file of another version.
  // Both 2 and 0 end in -10, but at different points: with 2 the name has been filled in by then,
  // with 0 nothing has been read into it. A caller must therefore go by the result, not by the
  // fields.
  EXPECT_EQ(runner.Load(U32(2) + bytes.substr(4), prototypes, [&](SerialArchive& a) { later->Serialize(a); }),
            -10);
  EXPECT_EQ(later->Name, "Anna") << "a later version is read whole, then refused";
  cRefPtr<cUserProfile> none = AdoptRef(new cUserProfile);
  EXPECT_EQ(runner.Load(U32(0) + bytes.substr(4), prototypes, [&](SerialArchive& a) { none->Serialize(a); }),
            -10);
  EXPECT_EQ(none->Name, "");
}

TEST(UserProfileTest, SavedGamesGoToPlainNamesInTheProfilesFolder) {
  fixtures::TempDirectory dir;
  dir.MakeDirectory("PROFILES/Anna");
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  const struct {
    ScriptConstant name;
    int32_t saved;
  } cases[] = {{Int(7), 1},       {Float(1.5f), 1}, {Text("a/b"), 0},
               {Text("a\\b"), 0}, {Text(".."), 0},  {Text("c:x"), 0}};
  // The second argument has no effect on the result or the file name; the check below finds no
  // file named after it.
  for (const auto& c : cases)
    EXPECT_EQ(CallMember(*profile, "SaveGame", Args({c.name, Text("never read")})).intValue, c.saved);
  EXPECT_EQ(CallMember(*profile, "SaveGame").intValue, 0);
  EXPECT_TRUE(dir.Exists("PROFILES/Anna/7.sav"));
  EXPECT_TRUE(dir.Exists("PROFILES/Anna/1.500000.sav"));
  EXPECT_FALSE(dir.Exists("PROFILES/Anna/never read.sav"));
  EXPECT_FALSE(dir.Exists("PROFILES/Anna/c:x.sav"));
  EXPECT_EQ(CallMember(*profile, "LoadGame", Args({Text("missing")})).intValue, 0);
  // The folder comes from the profile's Name, so SaveGame has to check that too: here "x" is a
  // good file name, but the folder would be the parent of PROFILES.
  profile->Name = "..";
  EXPECT_FALSE(profile->SaveGame("x")) << "a name read from a file names no other folder";
}

} // namespace

// The profile list on the disk: loading at start-up, indexing, creating, deleting and saving
// profiles with the backup rotation, the exit save, and that no interrupted save loses a profile.
#include "Kelmarod/profiles.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/timercallbacks.h"
#include "fixtures/nativecalls.h"
#include "fixtures/ruletables.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/files.h"
#include "scripting/language.h"
#include "scripting/scriptscope.h"
#include "utils/log.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using fixtures::Args;
using fixtures::Float;
using fixtures::Int;
using fixtures::Str;
using fixtures::Text;
using fixtures::U32;

namespace {

// The sink lambda captures nothing, so the text it collects has to live outside the fixture
// object. The constructor clears it, which keeps one test's messages out of the next.
std::string gDebugText;

// A start directory with a "PROFILES" folder, and the debugger output captured.
class ProfilesTest : public testing::Test {
protected:
  ProfilesTest() {
    dir.MakeDirectory("PROFILES");
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
  }
  // Puts back the sink that was in place before the test, so later output no longer goes into
  // gDebugText.
  ~ProfilesTest() override { platform::SetDebugOutputSink(previousSink); }

  // Indexes the list as a script does.
  ScriptConstant Index(Profiles& list, ScriptConstant index) {
    ScriptConstant result;
    ScriptCallContext context;
    list.GetIndexedElement(&context, &result, &index);
    return result;
  }
  // Looks the name up in list.members as a script call would, so the members must be registered
  // first: by RegisterMembers(), or by the table loading as in the last test.
  ScriptConstant Call(Profiles& list, MemberName name, const cRefPtr<ScriptExpressionList>& args = nullptr) {
    return fixtures::CallMember(list.members, name, args);
  }
  static std::string NameOf(const ScriptConstant& value) {
    auto* profile = dynamic_cast<cUserProfile*>(value.objectValue.Get());
    return profile ? profile->Name : "<none>";
  }
  // A profile as a previous run left it.
  void SaveProfileFolder(const std::string& name, int32_t round) {
    Profiles list;
    cRefPtr<cUserProfile> profile = list.CreateProfile(name, false, false);
    SetScriptVariable(profile->propertyMap, "round", Int(round));
    ASSERT_TRUE(list.SaveProfile(name));
  }
  // Reads -1 when the profile is null or has no "round" variable. The tests store only positive
  // rounds, so -1 cannot be mistaken for a saved value.
  static int32_t Round(const cRefPtr<cUserProfile>& profile) {
    ScriptConstant value;
    return profile && GetScriptVariable(profile->propertyMap, "round", &value) ? value.intValue : -1;
  }

  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousSink = nullptr;
};

TEST_F(ProfilesTest, StartUpListsEveryProfileFolderInNameOrder) {
  // Saved in reverse order, so that finding Anna at index 0 shows sorting by name and not by
  // creation.
  SaveProfileFolder("Bob", 2);
  SaveProfileFolder("Anna", 1);
  dir.WriteFile("PROFILES/stray.txt", "not a folder");
  dir.MakeDirectory("PROFILES/Empty");
  Profiles list;
  EXPECT_FALSE(list.LoadAll()) << "the folder without a profile file fails to load";
  list.RegisterMembers();
  EXPECT_EQ(Call(list, "Count").intValue, 2);
  // Numbers and names fail differently: index 2 is past the end and gives Integer 0, while the
  // unknown name "bob" gives an object value holding null, which also shows that case matters. A
  // float is cut, not rounded: 1.7 finds entry 1, Bob; rounded to 2 it would find nothing. Index
  // -1 gives the first entry.
  const struct {
    ScriptConstant index;
    const char* name; // null: Integer 0
  } cases[] = {
      {Int(0), "Anna"},     {Int(1), "Bob"},      {Int(2), nullptr},       {Int(-1), "Anna"},
      {Float(1.7f), "Bob"}, {Text("Bob"), "Bob"}, {Text("bob"), "<none>"}, {ScriptConstant(), nullptr}};
  for (const auto& c : cases) {
    ScriptConstant found = Index(list, c.index);
    if (c.name == nullptr) {
      EXPECT_EQ(found.type, kValueInteger);
      EXPECT_EQ(found.intValue, 0);
    } else {
      EXPECT_EQ(found.type, kValueObject);
      EXPECT_EQ(NameOf(found), c.name);
    }
  }
  EXPECT_EQ(Round(list.FindProfile("Bob")), 2);
  EXPECT_EQ(std::string(fixtures::MemberValue(*list.FindProfile("Anna"), "ProfilePath").stringValue),
            "PROFILES\\Anna");
  // Loading must leave the flag clear, or the exit save would rewrite every profile on each run.
  EXPECT_FALSE(list.FindProfile("Anna")->Modified);

  Profiles empty;
  EXPECT_EQ(Index(empty, Int(0)).type, kValueInteger);
}

TEST_F(ProfilesTest, WithoutTheProfilesFolderTheListStartsEmptyAndSavesFail) {
  // Undoes what the fixture constructor set up.
  std::filesystem::remove_all(dir.File("PROFILES"));
  Profiles list;
  EXPECT_TRUE(list.LoadAll());
  EXPECT_EQ(list.Count(), 0u);
  // Creating still succeeds, because the profile is listed in memory; only the later save needs
  // the folder.
  ASSERT_TRUE(list.CreateProfile("Anna", false, false));
  EXPECT_FALSE(dir.Exists("PROFILES")) << "the folder is part of the installation";
  EXPECT_FALSE(list.SaveProfile("Anna"));
}

TEST_F(ProfilesTest, CreateProfileAnswersByItsFlags) {
  SaveProfileFolder("Anna", 1);
  dir.WriteFile("PROFILES/Anna/game.sav", "a saved game");
  Profiles list;
  list.LoadAll();
  list.RegisterMembers();
  // This reference keeps the old object alive after it is replaced below. Without it, the new
  // profile could be allocated at the same address and the pointer comparison would prove nothing.
  cRefPtr<cUserProfile> old = list.FindProfile("Anna");

  EXPECT_EQ(Call(list, "CreateProfile").type, kValueInteger);
  // A refusal is an object value holding null, unlike the Integer that a call without arguments
  // gives.
  ScriptConstant refused = Call(list, "CreateProfile", Args({Text("Anna")}));
  EXPECT_EQ(refused.type, kValueObject);
  EXPECT_FALSE(refused.objectValue);
  // The second argument asks for replacement and the third for the existing profile. Here only the
  // third is set, so the listed object comes back and its folder stays as it was.
  ScriptConstant existing = Call(list, "CreateProfile", Args({Text("Anna"), Int(0), Int(1)}));
  EXPECT_EQ(existing.objectValue.Get(), old.Get());
  EXPECT_TRUE(dir.Exists("PROFILES/Anna/game.sav"));

  // Replacing empties the folder at once: game.sav is gone before any save, and the folder itself
  // is there again for the first one.
  ScriptConstant fresh = Call(list, "CreateProfile", Args({Text("Anna"), Int(1)}));
  auto* made = dynamic_cast<cUserProfile*>(fresh.objectValue.Get());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, old.Get());
  EXPECT_EQ(Round(list.FindProfile("Anna")), -1) << "a fresh, empty profile";
  EXPECT_TRUE(made->Modified);
  EXPECT_EQ(std::string(fixtures::MemberValue(*made, "ProfileName").stringValue), "Anna");
  EXPECT_TRUE(dir.Exists("PROFILES/Anna"));
  EXPECT_FALSE(dir.Exists("PROFILES/Anna/game.sav"));
  EXPECT_FALSE(dir.Exists("PROFILES/Anna/config.pro")) << "nothing is written before a save";

  // The name becomes a folder directly below PROFILES, so names that are empty, consist of dots or
  // contain a separator or a colon are refused. The count after the loop shows that none of them
  // was listed.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:"})
    EXPECT_FALSE(Call(list, "CreateProfile", Args({Text(bad)})).objectValue) << bad;
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ProfilesTest, EverySaveKeepsThePreviousFileAsTheBackup) {
  Profiles list;
  cRefPtr<cUserProfile> profile = list.CreateProfile("Anna", false, false);
  list.RegisterMembers();
  EXPECT_EQ(Call(list, "SaveProfile", Args({Text("Anna")})).intValue, 1);
  const std::string first = dir.ReadFile("PROFILES/Anna/config.pro");
  // The header is 25 bytes: a 4-byte version, the class name in 17 bytes (12 characters and 5
  // bytes of string encoding) and another 4-byte number. The damaged files in a later test are cut
  // at these same offsets, 4 and 25.
  EXPECT_EQ(first.substr(0, 25), U32(1) + Str("cUserProfile") + U32(1));
  EXPECT_FALSE(dir.Exists("PROFILES/Anna/config.bak"));

  SetScriptVariable(profile->propertyMap, "round", Int(2));
  EXPECT_EQ(Call(list, "SaveProfile", Args({Text("Anna")})).intValue, 1);
  const std::string second = dir.ReadFile("PROFILES/Anna/config.pro");
  EXPECT_NE(second, first);
  EXPECT_EQ(dir.ReadFile("PROFILES/Anna/config.bak"), first);
  // Nothing has changed since the second save, yet the rotation still happens: the backup moves on
  // from the first contents to the second.
  EXPECT_TRUE(list.SaveProfile("Anna"));
  EXPECT_EQ(dir.ReadFile("PROFILES/Anna/config.bak"), second);
  EXPECT_EQ(Call(list, "SaveProfile", Args({Text("Bob")})).intValue, 0);

  // Saving clears the flags of the level records' heroes only.
  profile->GetLevel(1, false)->GetHero("Ragnar", false);
  ASSERT_TRUE(list.SaveProfile("Anna"));
  EXPECT_FALSE(profile->GetLevel(1, true)->GetHero("Ragnar", true)->Modified);
  EXPECT_TRUE(profile->GetLevel(1, true)->Modified);
  EXPECT_TRUE(profile->Modified);
}

TEST_F(ProfilesTest, ASavedProfileLoadsBackTheSame) {
  Profiles list;
  cRefPtr<cUserProfile> profile = list.CreateProfile("Anna", false, false);
  cRefPtr<SingleLevelData> level = profile->GetLevel(3, false);
  level->SetPropertyValue("choice", Text("left"));
  cRefPtr<HeroInfo> hero = level->GetHero("Ragnar", false);
  hero->Uroven = 4;
  hero->PerkIds = {1, 5};
  hero->SetPropertyValue("scar", Float(2.5f));
  profile->GetHero("Sven", false)->Face = "sven.dds";
  // The same hero is now reachable in two ways, through the level record and through a script
  // variable, so the file has to cope with a shared object.
  SetScriptVariable(profile->propertyMap, "hero", ScriptConstant(cRefPtr<ScriptObject>(hero), false));
  ASSERT_TRUE(list.SaveProfile("Anna"));
  list.Empty();

  Profiles reloaded;
  ASSERT_TRUE(reloaded.LoadAll());
  cRefPtr<cUserProfile> back = reloaded.FindProfile("Anna");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetLevel(3, true)->GetHero("Ragnar", true)->PerkIds, (IdList{1, 5}));
  EXPECT_EQ(back->GetHero("Sven", true)->Face, "sven.dds");
  // Saved again, the loaded profile writes the same bytes.
  ASSERT_TRUE(reloaded.SaveProfile("Anna"));
  // The second save turned the first file into config.bak, so comparing the two files compares the
  // bytes before and after a round trip.
  EXPECT_EQ(dir.ReadFile("PROFILES/Anna/config.pro"), dir.ReadFile("PROFILES/Anna/config.bak"));
}

TEST_F(ProfilesTest, FilesOfAnotherVersionOrDamagedAreLeftOut) {
  SaveProfileFolder("Good", 1);
  const std::string good = dir.ReadFile("PROFILES/Good/config.pro");
  // Each case is built from the good file: the version number replaced, the last 3 bytes missing,
  // another class name in the header, or nothing after the version. Only the wrong version has its
  // own message; the other three share one.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"Later", U32(2) + good.substr(4), "Invalid profile save file version\n"},
      {"Cut", good.substr(0, good.size() - 3), "Profile load failed\n"},
      {"Other", U32(1) + Str("SingleLevelData") + good.substr(25), "Profile load failed\n"},
      {"Bodyless", U32(1), "Profile load failed\n"},
  };
  for (const auto& c : cases) {
    dir.WriteFile(std::string("PROFILES/") + c.name + "/config.pro", c.bytes);
    Profiles list;
    // Cleared for each case because the comparison below is exact: the load must print this one
    // message and nothing else.
    gDebugText.clear();
    EXPECT_FALSE(list.LoadProfile(c.name)) << c.name;
    EXPECT_EQ(gDebugText, c.message) << c.name;
    EXPECT_EQ(list.Count(), 0u) << c.name;
  }
  Profiles list;
  // The four bad folders are still on the disk beside Good, so the result is false although the
  // good profile is listed.
  EXPECT_FALSE(list.LoadAll());
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_TRUE(list.FindProfile("Good"));
}

TEST_F(ProfilesTest, DeletingStopsAtWhatCannotBeDeleted) {
  SaveProfileFolder("Anna", 1);
  SaveProfileFolder("Bob", 1);
  dir.WriteFile("PROFILES/Bob/a.sav", "x");
  dir.MakeDirectory("PROFILES/Bob/sub");
  dir.WriteFile("PROFILES/Cid/config.pro", "unlisted");
  Profiles list;
  list.LoadAll();
  list.RegisterMembers();
  cRefPtr<cUserProfile> held = list.FindProfile("Anna"); // as the variable Profil holds it

  // Cid has a folder but its file is no valid profile, so it never got into the list. Deleting
  // works on listed profiles only and leaves such a folder alone.
  EXPECT_EQ(Call(list, "DeleteProfile", Args({Text("Cid")})).intValue, 0);
  EXPECT_TRUE(dir.Exists("PROFILES/Cid/config.pro"));
  EXPECT_EQ(Call(list, "DeleteProfile", Args({Text("Anna")})).intValue, 1);
  EXPECT_FALSE(dir.Exists("PROFILES/Anna"));
  EXPECT_EQ(held->Name, "Anna") << "the script's reference keeps the object";
  EXPECT_FALSE(list.SaveProfile("Anna"));

  // The answer is 1 and Bob leaves the list even though his folder remains, so the result says
  // nothing about the disk.
  EXPECT_EQ(Call(list, "DeleteProfile", Args({Text("Bob")})).intValue, 1);
  EXPECT_TRUE(dir.Exists("PROFILES/Bob/sub")) << "the sub-folder stops the deletion";
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ProfilesTest, TheExitSaveWritesEveryChangedProfile) {
  Profiles none;
  // With no profiles there is nothing to save, and the answer is false.
  EXPECT_FALSE(none.SaveOnExit(false));

  SaveProfileFolder("Anna", 1);
  SaveProfileFolder("Bob", 1);
  SaveProfileFolder("Cid", 1);
  Profiles list;
  ASSERT_TRUE(list.LoadAll());
  SetScriptVariable(list.FindProfile("Anna")->propertyMap, "round", Int(2));
  list.FindProfile("Anna")->Modified = true;
  // The new level record carries its own Modified flag. With the profile's flag cleared on the
  // next line, that record is the only sign of a change.
  list.FindProfile("Bob")->GetLevel(1, false);
  list.FindProfile("Bob")->Modified = false;
  list.FindProfile("Cid")->GetHero("Ragnar", false);
  list.FindProfile("Cid")->Modified = false;
  EXPECT_TRUE(list.SaveOnExit(false));
  // SaveProfileFolder saves once and leaves no backup, so a config.bak here proves that the exit
  // save wrote this profile.
  EXPECT_TRUE(dir.Exists("PROFILES/Anna/config.bak"));
  EXPECT_TRUE(dir.Exists("PROFILES/Bob/config.bak")) << "a new level record changes the profile";
  EXPECT_FALSE(dir.Exists("PROFILES/Cid/config.bak")) << "the profile-wide heroes do not count";
  // With true, unchanged profiles are written too, which gives Cid a backup as well.
  EXPECT_TRUE(list.SaveOnExit(true));
  EXPECT_TRUE(dir.Exists("PROFILES/Cid/config.bak"));

  Profiles reloaded;
  reloaded.LoadAll();
  EXPECT_EQ(Round(reloaded.FindProfile("Anna")), 2);
}

// Every change the save makes to the disk is made to fail in turn, once as an I/O error and
// once as a crash (nothing from that change on reaches the disk). Afterwards the profile on the
// disk is always the old or the new one, and the new one whenever the save reported success.
TEST_F(ProfilesTest, AnInterruptedSaveLeavesTheOldOrTheNewProfile) {
  using platform::FileFaultMode;
  for (bool exitSave : {false, true})
    for (FileFaultMode mode : {FileFaultMode::kFailOne, FileFaultMode::kFailFromThenOn})
      for (int64_t change = 0;; ++change) {
        // Every round starts from the same disk, with round 1 saved once and no backup, so the
        // outcome depends only on the fault.
        std::filesystem::remove_all(dir.File("PROFILES/Anna"));
        SaveProfileFolder("Anna", 1);
        Profiles list;
        ASSERT_TRUE(list.LoadAll());
        cRefPtr<cUserProfile> profile = list.FindProfile("Anna");
        SetScriptVariable(profile->propertyMap, "round", Int(2));
        // Large enough to reach the disk in several writes.
        SetScriptVariable(profile->propertyMap, "text", Text(std::string(20000, 'x')));
        profile->Modified = true;

        platform::InjectFileFault(mode, change);
        const bool saved = exitSave ? list.SaveOnExit(false) : list.SaveProfile("Anna");
        // Read before the injection is switched off. The fault must then be gone before the
        // reload, which has to see the disk as the next start would.
        const int64_t changes = platform::FileChangesCounted();
        platform::InjectFileFault(FileFaultMode::kNone, 0);

        const std::string where =
            std::string(exitSave ? "exit save" : "save") +
            (mode == FileFaultMode::kFailOne ? ", one failure at change " : ", crash at change ") +
            std::to_string(change);
        Profiles after;
        after.LoadAll();
        const int32_t round = Round(after.FindProfile("Anna"));
        // A result of -1 would mean that the profile was lost.
        EXPECT_TRUE(round == 1 || round == 2) << where;
        // Only this direction is checked: a save that reports failure may still have left the new
        // profile on the disk.
        if (saved) {
          EXPECT_EQ(round, 2) << where;
        }
        if (change >= changes) {
          EXPECT_TRUE(saved) << where << ": no fault was hit";
          // Guards the test itself: if file changes were not being counted, the loop would end at
          // change 0 without having tested anything.
          EXPECT_GE(change, 4) << "the save makes several changes";
          break;
        }
      }
}

TEST_F(ProfilesTest, TheTableLoadingFillsTheGameObjectsListAndFreeingEmptiesIt) {
  SaveProfileFolder("Anna", 1);
  fixtures::RuleTableSet tables;
  tables.Write();
  auto game = std::make_unique<cGame>();
  RegisterGameTimerCallbacks(game->Timers); // as at start-up
  InstallProfileList(*game);
  Profiles* list = ProfileListOf(*game);
  ASSERT_NE(list, nullptr);
  // Installing again must keep the first list, since pointers such as the one above may already be
  // held.
  InstallProfileList(*game);
  EXPECT_EQ(ProfileListOf(*game), list) << "one list for the life of the program";

  LoadAllGameTables(*game);
  // The test never calls RegisterMembers(), so an answer here shows that the table loading bound
  // the members as well as loading the profiles.
  EXPECT_EQ(Call(*list, "Count").intValue, 1);
  EXPECT_EQ(Round(list->FindProfile("Anna")), 1);

  // Freed, the list holds no profile and answers no member.
  game->FreeTables();
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_TRUE(list->members.members.empty()) << "no member is left bound to the list";

  // A second load fills it again.
  LoadAllGameTables(*game);
  EXPECT_EQ(Call(*list, "Count").intValue, 1);
  game->FreeTables();
  // The language and the logs are global and not part of game, so they are released separately,
  // before the next test runs.
  gLang.Free();
  CloseAllLogs();
}

} // namespace

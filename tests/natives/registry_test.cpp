// The registration of the script globals: the names and objects it leaves, Paper2, the profile
// list, the current font, the construction names that stay out, a second registration, the
// language keys that come after it and the release at shutdown.
#include "natives/registry.h"

#include "Kelmarod/game.h"
#include "Kelmarod/profiles.h"
#include "directx/font.h"
#include "fixtures/dbfbuilder.h"
#include "natives/boundvariables.h"
#include "natives/nativetable.h"
#include "registrytest.h"
#include "scripting/language.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using nativestest::RegistryTest;

// Every object the scope holds, with the number of names that hold it.
std::map<const ScriptObject*, int> HeldObjects() {
  std::map<const ScriptObject*, int> held;
  // An empty reference would be counted under the null key, which the test of the names looks for.
  for (const auto& [name, object] : gScriptGlobals.names)
    ++held[object.Get()];
  return held;
}

TEST_F(RegistryTest, TheGlobalScopeHoldsEveryNameOnce) {
  // One object held under two names accounts for the difference between 451 names and 450 objects,
  // and the count of 2 below pins it to SgoRect and SgoFace.
  EXPECT_EQ(gScriptGlobals.names.size(), 451u);
  const std::map<const ScriptObject*, int> held = HeldObjects();
  EXPECT_EQ(held.size(), 450u);
  EXPECT_EQ(held.count(nullptr), 0u);
  EXPECT_EQ(held.at(NativeObject("SgoFace")), 2) << "SgoRect and SgoFace";

  // The expected object is looked up by the row's function and the global by its scriptName, so
  // rows whose two texts differ are matched correctly too.
  for (const NativeRow& row : NativeRows())
    EXPECT_EQ(Global(std::string(row.scriptName)), NativeObject(row.function)) << row.scriptName;
  for (const ScriptBoundGlobal& bound : ScriptBoundGlobals())
    EXPECT_EQ(Global(bound.name), bound.variable) << bound.name;
  for (size_t i = 0; i < kMemberIdCount; ++i)
    EXPECT_EQ(Global(std::string(MemberIdTable::kRows[i].scriptName)), MemberIdAt(i))
        << MemberIdTable::kRows[i].scriptName;

  // The cast gives null both for a missing name and for an object of another class, and the
  // assertion ends the test before the fields are read.
  auto* paper2 = dynamic_cast<ScriptConstant*>(Global("Paper2"));
  ASSERT_NE(paper2, nullptr);
  EXPECT_EQ(paper2, &ScriptPaper2());
  EXPECT_EQ(paper2->type, uint32_t{kValueInteger});
  EXPECT_EQ(paper2->intValue, 1);
  EXPECT_EQ(paper2->mark, 0);
  EXPECT_EQ(Run("function main() { return Paper2 + 1; }").result.intValue, 2);

  // Checked first because two null pointers would compare equal in the next expectation.
  ASSERT_NE(ProfileListOf(gGame), nullptr);
  EXPECT_EQ(Global("Profiles"), ProfileListOf(gGame)) << "the game object's own list";
}

TEST_F(RegistryTest, ConstructionNamesAreNoGlobalNames) {
  // A construction name may also be the name of a native. The scope then holds it for the native,
  // so these names are left out of the check for absence.
  std::set<std::string> natives;
  for (const NativeRow& row : NativeRows())
    natives.emplace(row.scriptName);
  int differing = 0;
  for (const MemberIdRow& row : MemberIdTable::kRows) {
    if (row.constructionName == row.scriptName)
      continue;
    // Counted before the native check, so the 20 includes the construction names that natives
    // share.
    ++differing;
    const std::string name(row.constructionName);
    if (natives.count(name) == 0) {
      EXPECT_EQ(Global(name), nullptr) << name;
    }
  }
  EXPECT_EQ(differing, 20);
  for (const char* name : {"ID", "PosX", "PosY", "PersoneID"})
    EXPECT_EQ(Global(name), nullptr) << name;
  EXPECT_EQ(Global("LoadMap"), NativeObject("LoadMap")) << "held for the native alone";
  EXPECT_EQ(Global("SetFace"), NativeObject("SetFace"));
}

TEST_F(RegistryTest, TheCurrentFontIsTheSmallSurfaceFont) {
  EXPECT_EQ(gScriptFileGlobals.currentFont, &FontSlot(3));
  EXPECT_EQ(FontOfPage("f08x14s.bmp"), &FontSlot(3));
  EXPECT_EQ(gFont10x18, FontOfPage("f10x18.dds"));
  EXPECT_EQ(gFontRace12x22, FontOfPage("f12x22-elf.dds"));
  EXPECT_EQ(gFont38x38, FontOfPage("f38x38.dds"));
  EXPECT_EQ(FontOfPage("f12x22-.dds"), nullptr);
  EXPECT_EQ(FontOfPage("f99x99.dds"), nullptr);
}

TEST_F(RegistryTest, ASecondRegistrationStartsFromAnEmptyScope) {
  // SetUp has registered the globals once already, so the scope is full here. If the second
  // registration only added to it, Leftover would survive and the size would be 452.
  gScriptGlobals.AddName("Leftover", AdoptRef<ScriptObject>(new ScriptConstant(5, false)));
  gScriptGlobals.AddStringName("Old", NativeObject("txt"));
  RegisterScriptGlobals();
  EXPECT_EQ(gScriptGlobals.names.size(), 451u);
  EXPECT_TRUE(gScriptGlobals.stringNames.empty());
  EXPECT_EQ(Global("Leftover"), nullptr);
  EXPECT_EQ(Global("SgoFace"), NativeObject("SgoFace")) << "the same objects again";
  // Two of the three references are the scope's, one for each name, and one is held elsewhere. If
  // the first registration's references were not given back, the count would be 5.
  EXPECT_EQ(NativeObject("SgoFace")->RefCount(), 3u);
  EXPECT_EQ(MemberId("Domu")->RefCount(), 2u) << "entered twice, held once";
  EXPECT_EQ(NativeObject("GetSelectedUnits")->RefCount(), 2u);
}

TEST_F(RegistryTest, LanguageKeysComeAfterAndReplaceNothing) {
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  dir.WriteFile("DATA/!english.txt", "txt=a native\nlOk=OK\nDefaultFont=a variable\nZivotu=an identifier\n");
  dir.WriteFile("DATA/!cesky.txt", "Paper2=an object\nlOk=Dobre\nlNew=Nove\n");
  cLang lang;
  lang.Load("DATA/!english.txt", false);
  lang.Load("DATA/!cesky.txt", true);

  EXPECT_EQ(Global("txt"), NativeObject("txt"));
  EXPECT_EQ(Global("DefaultFont"), ScriptBoundVariable("DefaultFont"));
  EXPECT_EQ(Global("Zivotu"), MemberId("Zivotu"));
  EXPECT_EQ(Global("Paper2"), &ScriptPaper2());
  auto slot = [](const char* key) {
    auto* value = dynamic_cast<ScriptConstant*>(Global(key));
    return value != nullptr && value->type == kValueInteger ? value->intValue : -1;
  };
  // Keys take slots from 0 in file order even when their name is taken already: txt 0, lOk 1,
  // DefaultFont 2, Zivotu 3, Paper2 4, lNew 5. The second lOk keeps slot 1.
  EXPECT_EQ(slot("lOk"), 1);
  EXPECT_EQ(slot("lNew"), 5);
  // Only lOk and lNew were free names, so 451 becomes 453.
  EXPECT_EQ(gScriptGlobals.names.size(), 453u);
  lang.Free();
}

// The release gives back every reference the scope held, and only those: objects of the
// process hold some of the same objects beside it (the saved-game load's prototypes, made at the
// first load and kept to the end, hold the member names of their classes).
TEST_F(RegistryTest, TheReleaseAtShutdownLetsGoOfEverything) {
  const nativestest::ScriptRun run = Run("function main() { return Paper2; }");
  EXPECT_EQ(run.result.intValue, 1);
  Profiles* list = ProfileListOf(gGame);
  const uint32_t listCount = list->RefCount();
  const std::map<const ScriptObject*, int> held = HeldObjects();
  std::map<const ScriptObject*, uint32_t> before;
  // The counts are read before the release, since an object that only the scope held may be gone
  // after it. From then on these pointers serve as map keys only.
  for (const auto& [object, names] : held)
    before[object] = object->RefCount();
  // What the scope's release leaves of an object it held under names.
  const auto left = [&](const ScriptObject* object) {
    // An object held under two names with a count of 3 leaves 3 - 2 = 1; one that the scope did
    // not hold gives 0.
    return before.count(object) != 0 ? before.at(object) - static_cast<uint32_t>(held.at(object)) : 0u;
  };

  // TearDown calls the release again, so it has to cope with a scope that is empty already.
  ReleaseScriptGlobals();
  EXPECT_TRUE(gScriptGlobals.names.empty());
  EXPECT_TRUE(gScriptGlobals.stringNames.empty());
  for (const NativeRow& row : NativeRows())
    EXPECT_EQ(NativeObject(row.function)->RefCount(), left(NativeObject(row.function))) << row.function;
  for (const ScriptBoundGlobal& bound : ScriptBoundGlobals())
    EXPECT_EQ(bound.variable->RefCount(), left(bound.variable)) << bound.name;
  for (size_t i = 0; i < kMemberIdCount; ++i) {
    EXPECT_EQ(MemberIdAt(i)->RefCount(), left(MemberIdAt(i))) << MemberIdTable::kRows[i].scriptName;
    EXPECT_GE(MemberIdAt(i)->RefCount(), 1u) << "the table's own reference";
  }
  EXPECT_EQ(ScriptPaper2().RefCount(), 1u);
  EXPECT_EQ(list->RefCount(), listCount - 1) << "the game object's reference alone";
}

} // namespace

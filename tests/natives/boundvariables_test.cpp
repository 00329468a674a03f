// The bound script variables: the eleven names, assignments and reads from scripts reaching the
// program's own storage, the profile variable that takes only player profiles, the barrel
// effects that follow the mask a script sets, and DefaultFont with the font natives.
#include "natives/boundvariables.h"

#include "Kelmarod/game.h"
#include "Kelmarod/userprofile.h"
#include "SGO/mapthings.h"
#include "directx/font.h"
#include "fixtures/nativecalls.h"
#include "fixtures/testmap.h"
#include "natives/nativetable.h"
#include "registrytest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nativestest::gReports;
using nativestest::RegistryTest;

// Assignments in a script land in globals that outlive a test, so a value left behind here would
// be read by the next one.
class BoundVariablesTest : public RegistryTest {
protected:
  // The view size, light, script names, text style and profile go back before the base class tears
  // down the rest. Clearing Profil also gives up the reference held by the global.
  void TearDown() override {
    gSYSWidth = gSYSHeight = 0;
    gDarkening = gDarkeningChange = 0.0f;
    gScriptFileGlobals.ScriptPath.clear();
    gScriptFileGlobals.ScriptMap.clear();
    gScriptFileGlobals.ScriptFile.clear();
    gScriptFileGlobals.style = ScriptTextStyle();
    gScriptFileGlobals.Profil = nullptr;
    RegistryTest::TearDown();
  }
};

TEST_F(BoundVariablesTest, ScriptsReadAndWriteTheProgramVariables) {
  const std::vector<std::string> names = {"ScriptPath",          "ScriptMap",   "ScriptFile",     "Profil",
                                          "DefaultRGB",          "DefaultFont", "SYSWidth",       "SYSHeight",
                                          "PovoleneEfektyVSudu", "Darkening",   "DarkeningChange"};
  std::vector<std::string> got;
  // The names are collected in table order and compared as a whole, so a renamed, added, missing
  // or moved entry fails.
  for (const ScriptBoundGlobal& bound : ScriptBoundGlobals())
    got.emplace_back(bound.name);
  EXPECT_EQ(got, names);
  EXPECT_EQ(ScriptBoundVariable("NoSuchName"), nullptr);

  gSYSHeight = 600;
  // Each value has a type other than its variable's, or needs converting: "12px" keeps its leading
  // number 12, 7 becomes the text "7", 1.5 becomes text with six decimals, and "0.5" becomes a
  // float. The number 1193046 is 0x123456.
  const nativestest::ScriptRun run = Run(R"(function main() {
    SYSWidth := "12px"; ScriptPath := 7; ScriptMap := 1.5; ScriptFile := "mise1";
    Darkening := "0.5"; DarkeningChange := 2; DefaultRGB := 1193046;
    return SYSHeight; })");
  EXPECT_EQ(run.code, kScriptNormal);
  EXPECT_EQ(run.result.intValue, 600) << "a value the program set";
  EXPECT_EQ(gSYSWidth, 12);
  EXPECT_EQ(gScriptFileGlobals.ScriptPath, "7");
  EXPECT_EQ(gScriptFileGlobals.ScriptMap, "1.500000");
  EXPECT_EQ(gScriptFileGlobals.ScriptFile, "mise1");
  EXPECT_EQ(gDarkening, 0.5f);
  EXPECT_EQ(gDarkeningChange, 2.0f);
  EXPECT_EQ(gScriptFileGlobals.style.defaultRGB, 0x123456);

  // Names of any length: the strings are the program's own.
  const std::string longName(300, 'm');
  Run("function main(a) { ScriptMap := a; ScriptPath := a; }", {fixtures::Text(longName)});
  EXPECT_EQ(gScriptFileGlobals.ScriptMap, longName);
  EXPECT_EQ(gScriptFileGlobals.ScriptPath, longName);
  // Reading takes the opposite way from storage to script, and must not shorten the 300 characters
  // either.
  EXPECT_EQ(Run("function main() { return ScriptMap; }").result.stringValue.size(), 300u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(BoundVariablesTest, ProfilTakesOnlyAPlayerProfile) {
  auto profile = AdoptRef(new cUserProfile);
  auto other = AdoptRef(new cUserProfile);
  const ScriptConstant profileValue = fixtures::Object(cRefPtr<ScriptObject>(profile));

  EXPECT_EQ(Run("function main(p) { Profil := p; }", {profileValue}).code, kScriptNormal);
  EXPECT_EQ(gScriptFileGlobals.Profil.Get(), profile.Get());
  EXPECT_TRUE(gReports.empty());

  // A native, the profile list, an identifier: refused and reported, the profile kept.
  for (const char* object : {"txt", "Profiles", "Zivotu"}) {
    SCOPED_TRACE(object);
    // Emptied in each pass, because exactly one report is expected for each refused object.
    gReports.clear();
    EXPECT_EQ(Run(std::string("function main() { Profil := ") + object + "; return 3; }").result.intValue, 3)
        << "the script goes on";
    EXPECT_EQ(gScriptFileGlobals.Profil.Get(), profile.Get());
    ASSERT_EQ(gReports.size(), 1u);
    // rfind from position 0 matches only at the start, so the rest of the report is free to
    // differ.
    EXPECT_EQ(gReports[0].rfind("Chybny typ :4 native variable\n", 0), 0u) << gReports[0];
  }
  gReports.clear();
  // Unlike a wrong object, a non-zero number or a text is ignored without a report; the list
  // emptied above must still be empty at the end.
  Run("function main() { Profil := 5; Profil := \"x\"; Profil := 1.5; }");
  EXPECT_EQ(gScriptFileGlobals.Profil.Get(), profile.Get()) << "other values change nothing";
  Run("function main(p) { Profil := p; }", {fixtures::Object(cRefPtr<ScriptObject>(other))});
  EXPECT_EQ(gScriptFileGlobals.Profil.Get(), other.Get());
  EXPECT_EQ(Run("function main() { return Profil; }").result.objectValue.Get(), other.Get());
  // Zero is the one number that has an effect: it clears the profile, where 5 left it alone.
  Run("function main() { Profil := 0; }");
  EXPECT_EQ(gScriptFileGlobals.Profil.Get(), nullptr);
  // Set directly, since the zero above has already cleared it and the next check would otherwise
  // pass without the assignment doing anything.
  gScriptFileGlobals.Profil = profile;
  Run("function main(p) { Profil := p; }", {fixtures::Object(nullptr)});
  EXPECT_EQ(gScriptFileGlobals.Profil.Get(), nullptr) << "an Object without an object clears it";
  EXPECT_TRUE(gReports.empty());
}

TEST_F(BoundVariablesTest, TheBarrelEffectsFollowTheMaskAScriptSets) {
  fixtures::TestMap map{24, 28, fixtures::OnWorldMap{}};
  // The fraction is cut off, not rounded: 2.9 is stored as 2.
  Run("function main() { PovoleneEfektyVSudu := 2.9; }");
  EXPECT_EQ(gGame.PovoleneEfektyVSudu, 2) << "the game object's own mask";

  Run("function main() { PovoleneEfektyVSudu := 0; }");
  map.Cell(8, 14).contents.thing = 176;
  DestroyMapThing(8, 14);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0) << "nothing allowed: the container goes";

  Run("function main() { PovoleneEfektyVSudu := 7; }");
  // The container is put back in each round, because destroying it replaces the cell's content.
  // With mask 7 three outcomes are accepted and none is tied to a round.
  for (int round = 0; round < 4; ++round) {
    map.Cell(8, 14).contents.thing = 176;
    DestroyMapThing(8, 14);
    const int32_t thing = map.Cell(8, 14).contents.thing;
    EXPECT_TRUE(thing == 177 || thing == 178 || thing == 109) << thing;
  }

  // The program's own reset reaches the script.
  auto fresh = std::make_unique<cMapa>();
  // This map is separate from the one above, yet the script sees the new value, because the mask
  // belongs to the game object. 4095 has the twelve lowest bits set.
  fresh->InitMapWorkBuffers();
  EXPECT_EQ(Run("function main() { return PovoleneEfektyVSudu; }").result.intValue, 4095);
}

TEST_F(BoundVariablesTest, DefaultFontNumbersTheFontsAndKnowsTheFontNatives) {
  // A font outside the three that have numbers reads as 0. The condition below is still true, so a
  // script cannot use it to test for that 0.
  gScriptFileGlobals.style.defaultFont = FontOfPage("f08x14s.bmp");
  EXPECT_EQ(Run("function main() { return DefaultFont; }").result.intValue, 0) << "none of the three";
  EXPECT_EQ(Run("function main() { if (DefaultFont) { return 1; }; return 2; }").result.intValue, 1)
      << "true whatever the font";

  // A font native can be assigned like a number, but reading the variable gives the number, here
  // 2.
  EXPECT_EQ(Run("function main() { DefaultFont := FMED; return DefaultFont; }").result.intValue, 2);
  EXPECT_EQ(gScriptFileGlobals.style.defaultFont, FontOfPage("f12x22-clovek.dds"));
  Run("function main() { DefaultFont := FBIG; }");
  EXPECT_EQ(gScriptFileGlobals.style.defaultFont, FontOfPage("f38x38.dds"));
  EXPECT_EQ(Run("function main() { DefaultFont := FSMALL; return DefaultFont; }").result.intValue, 1);
  EXPECT_EQ(gScriptFileGlobals.style.defaultFont, FontOfPage("f10x18.dds")) << "not the f07x13.dds font";
  // The font is the small one at this point, so ending on f38x38.dds shows both that 3 selected
  // the big font and that 7 and 0 left it there.
  Run("function main() { DefaultFont := 3; DefaultFont := 7; DefaultFont := 0; }");
  EXPECT_EQ(gScriptFileGlobals.style.defaultFont, FontOfPage("f38x38.dds")) << "7 and 0 change nothing";
  // txt is a native but not a font. Starting from the big font makes the fall to font 1 visible.
  Run("function main() { DefaultFont := txt; }");
  EXPECT_EQ(gScriptFileGlobals.style.defaultFont, FontOfPage("f10x18.dds")) << "another object gives 1";
  EXPECT_TRUE(gReports.empty());
}

} // namespace

// The gamma, reflector and screen-light natives as scripts call them: the ramp on a full-screen
// display with a gamma control, a reflector on a small map, and the light fade's values.
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "directx/devicetable.h"
#include "fixtures/displaytest.h"
#include "fixtures/testmap.h"
#include "fixtures/nativecalls.h"
#include "registrytest.h"
#include "scripting/arrays.h"
#include "scripting/nativevariable.h"

#include <gtest/gtest.h>

namespace displaynatives_tests {

namespace {

// The scripts run here call the gamma, reflector and light natives, and the checks then read the
// engine state those calls leave behind. Result wraps a few statements in a script main and hands
// back its value. What is compared lies in shared globals: the display's levels and its gamma
// control, the world's list of lights, and the fade's value, rate and callback. The clock the
// lights read is set by hand, so their values at a given time are exact. Because the globals
// outlive a test, TearDown and the ends of the tests put them back.
class DisplayNativesTest : public nativestest::RegistryTest {
protected:
  void TearDown() override {
    gDarkening = gDarkeningChange = 0.0f;
    gFadeCallback.clear();
    gFadeCallbackScript.clear();
    gScriptFileGlobals.ScriptFile.clear();
    RegistryTest::TearDown();
  }
  // Hands back only the script's value; the run's control code is dropped, so a body that fails
  // shows up through a wrong value.
  ScriptConstant Result(const std::string& body) { return Run("function main() { " + body + " }").result; }
};

TEST_F(DisplayNativesTest, SetGammaByItsArgumentCountAndGetGammaGivesTheSixValues) {
  WriteDisplayCreationFiles(dir);
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  ASSERT_NE(gDisplay.GammaControl, nullptr);
  // The levels alternate low and high, one pair for a colour channel.
  struct Case {
    const char* call;
    int32_t levels[6];
  };
  // Two numbers are repeated for the three pairs and six are taken as they stand. An array of four
  // fills the first two pairs and leaves the third at 0 and 255. Three numbers, a text or nothing
  // at all give the full range 0 to 255, and the answer is still 1.
  const Case cases[] = {
      {"SetGamma(16, 240)", {16, 240, 16, 240, 16, 240}},
      {"SetGamma(1, 2, 3)", {0, 255, 0, 255, 0, 255}},
      {"SetGamma(1, 2, 3, 4, 5, 6)", {1, 2, 3, 4, 5, 6}},
      {"SetGamma({10, 200, 20, 210})", {10, 200, 20, 210, 0, 255}},
      {"SetGamma(\"a\")", {0, 255, 0, 255, 0, 255}},
      {"SetGamma()", {0, 255, 0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ExpectInteger(Result(std::string("return ") + c.call + ";"), 1);
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(gDisplay.GammaLevels[i], c.levels[i]) << i;
  }
  // The last case left the full range in place, so the levels are set again for the ramp and
  // GetGamma checks below.
  Result("return SetGamma(16, 240);");
  // The ramp reached the screen's gamma control: from 16 at entry 0 to 240 at entry 255.
  platform::DdGammaRamp ramp;
  ASSERT_EQ(gDisplay.GammaControl->GetGammaRamp(0, ramp), 0);
  // A level of 0 to 255 is spread over 16 bits by the factor 257, so 255 would give 65535; here 16
  // gives 4112 and 240 gives 61680.
  EXPECT_EQ(ramp.red[0], 16 * 257);
  EXPECT_EQ(ramp.blue[255], 240 * 257);
  // GetGamma: an array of the six, as often as asked.
  const ScriptConstant array = Result("variable g; g := GetGamma(); g := GetGamma(); return g;");
  ASSERT_EQ(array.type, kValueObject);
  auto* values = static_cast<ScriptNormalArray*>(array.objectValue.Get());
  ASSERT_EQ(values->Count(), 6u);
  for (int32_t i = 0; i < 6; ++i) {
    ScriptConstant element;
    ASSERT_TRUE(values->GetElement(i, &element));
    ExpectInteger(element, i % 2 == 0 ? 16 : 240);
  }
  gDisplay.ReleaseResources();
  ResetDisplay();
}

TEST_F(DisplayNativesTest, CreateReflectorPutsALightThatFadesOverItsGameSeconds) {
  fixtures::TestMap map(32, 32, fixtures::OnWorldMap{});
  // The light takes its start from this clock, so the times asked for below count from 1000.
  gGame.Timers.MsClock = 1000;
  gWorld.lightSources.clear();
  ExpectInteger(Result("return CreateReflector(10, 20, 5);"), 1);
  ASSERT_EQ(gWorld.lightSources.size(), 1u);
  auto* reflector = dynamic_cast<cCircularReflector*>(gWorld.lightSources.front().Get());
  ASSERT_NE(reflector, nullptr);
  EXPECT_TRUE(reflector->started);
  float position[2];
  reflector->sources[0]->GetValues(0, 2, position);
  EXPECT_EQ(position[0], 10.0f);
  EXPECT_EQ(position[1], 20.0f);
  // 1000 game seconds of 5 ms each on the clock the lights read: 5 now, 2.5 half way, 0 at the end.
  for (const auto& [time, value] : {std::pair{1000u, 5.0f}, std::pair{3500u, 2.5f}, std::pair{6000u, 0.0f}}) {
    // A start of -1 keeps a GetValues that writes nothing from passing as the final 0.
    float radius = -1.0f;
    reflector->sources[1]->GetValues(time, 1, &radius);
    EXPECT_FLOAT_EQ(radius, value) << time;
  }
  // A delay moves the start.
  ExpectInteger(Result("return CreateReflector(1, 2, 4, 100, 10);"), 1);
  auto* later = dynamic_cast<cCircularReflector*>(gWorld.lightSources.back().Get());
  ASSERT_NE(later, nullptr);
  float radius = -1.0f;
  // The fourth argument is the delay and the fifth the duration, both in game seconds of 5 ms: 100
  // of them put the start at 1500, and 10 more end the fade at 1550.
  later->sources[1]->GetValues(1000 + 500, 1, &radius);
  EXPECT_FLOAT_EQ(radius, 4.0f);
  later->sources[1]->GetValues(1000 + 550, 1, &radius);
  EXPECT_FLOAT_EQ(radius, 0.0f);
  gWorld.lightSources.clear();
  gGame.Timers.MsClock = 0;
}

TEST_F(DisplayNativesTest, SetLightLeavesTheCallbackWithTheScriptFileAndSetsTheRate) {
  struct Case {
    const char* call;
    float darkening;
    float change;
    const char* callback;
  };
  const Case cases[] = {
      {"SetLight(0, \"f\")", 0.7f, -0.25f, "f"},
      {"SetLight(1, \"g\")", 0.7f, 0.25f, "g"},
      {"SetLight(0.5, \"f\", 1)", 0.5f, 0.5f, "f"},
      {"SetLight()", 0.7f, -0.25f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Set anew for each case, so a darkening of 0.7 afterwards means the call left it alone; only
    // the form with a third argument replaces it, with 0.5.
    gDarkening = 0.7f;
    gScriptFileGlobals.ScriptFile = "mise";
    Result(std::string(c.call) + "; return 0;");
    EXPECT_FLOAT_EQ(gDarkening, c.darkening);
    EXPECT_FLOAT_EQ(gDarkeningChange, c.change);
    EXPECT_EQ(gFadeCallback, c.callback);
    EXPECT_EQ(gFadeCallbackScript, "mise");
  }
}

} // namespace

} // namespace displaynatives_tests

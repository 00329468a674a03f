// The three game-clock callbacks beside the game step on a hand-set clock: the view scrolled by
// the mouse at a screen edge and by the arrow keys (an eighth of a tile per axis every 5 ms, held
// by the stop state, the command mode 4 and a pausing paper), and the screen's light fade every
// 100 ms with the script functions waiting for its end.
#include "main/viewscroll.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "natives/registry.h"
#include "papers2/book.h"
#include "platform/clock.h"
#include "platform/ui/messages.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace viewscroll_tests {

namespace {

struct ClockTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  platform::ClockSource* previous = nullptr;
  uint32_t now = 1000;

  void SetUp() override {
    previous = platform::SetClockSource(&clock);
    ResetTimerServices();
    gGameClock.Reset();
    clock.Set(now);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(now);
    gGameClock.now = now;
  }
  void TearDown() override {
    gGame.ClockTimers[2] = gGame.ClockTimers[3] = nullptr;
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previous);
    LogNestingLevel = 0;
  }
  // The clock moves on by ms and ticks once.
  void Advance(uint32_t ms) {
    now += ms;
    clock.Set(now);
    gGameClock.Tick();
  }
};

// The world's view on a map of its own, centred, with a 1024 x 768 display.
struct ScrollTest : ClockTest {
  fixtures::TestMap map{100, 200, fixtures::OnWorldMap{}};
  cZoom saved = gWorld.zoom;
  int32_t size[2] = {gDisplay.Width, gDisplay.Height};

  void SetUp() override {
    ClockTest::SetUp();
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    gWorld.zoom.heightStep = 4;
    gWorld.zoom.tileDepth = 20;
    gWorld.zoom.SetFace(0, 0, 1024, 768);
    gWorld.CenterMap(50, 100);
    gDisplay.Width = 1024;
    gDisplay.Height = 768;
    Rest();
    CreateViewScrollTimers();
  }
  void TearDown() override {
    Rest();
    gGame.StopState = 0;
    gGame.Overlay.CommandMode = 0;
    gWorld.zoom = saved;
    gWorld.zoom.trackedUnit = nullptr;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
    gWorld.originX = gWorld.originY = 0;
    gWorld.baseX = gWorld.baseY = 0;
    for (int32_t& v : gWorld.viewRects[0])
      v = 0;
    gDisplay.Width = size[0];
    gDisplay.Height = size[1];
    gViewMovedByMouse = gViewMovedByKeys = 0;
    ClockTest::TearDown();
  }
  // The mouse in the middle of the screen and no key held.
  static void Rest() {
    gMouseX = 500;
    gMouseY = 300;
    std::memset(gKeyDown, 0, sizeof gKeyDown);
  }
  // Where a fixed cell of the map shows on the screen.
  static std::pair<float, float> Shown() {
    float x = 0, y = 0;
    gWorld.MapToScreen(50, 100, 0, 0, x, y);
    return {x, y};
  }
  // How far the cell moved on the screen while the clock moved on by ms.
  std::pair<float, float> Scrolled(uint32_t ms = 5) {
    const auto [x0, y0] = Shown();
    Advance(ms);
    const auto [x1, y1] = Shown();
    return {x1 - x0, y1 - y0};
  }
};

using Move = std::pair<float, float>;

TEST_F(ScrollTest, TheMouseAtAnEdgeScrollsAnEighthOfATileEvery5Ms) {
  // The left and top edges add the step to the view's offsets, the right and bottom ones take
  // it away: 4 pixels across and 2 down at 32 x 16.
  struct Case {
    int32_t x, y;
    Move moved;
  } cases[] = {
      {5, 300, {4, 0}},     {6, 300, {0, 0}},      {0, 300, {4, 0}},     {1019, 300, {-4, 0}},
      {1018, 300, {0, 0}},  {500, 5, {0, 2}},      {500, 6, {0, 0}},     {500, 763, {0, -2}},
      {500, 762, {0, 0}},   {0, 0, {4, 2}},        {1023, 767, {-4, -2}}, {3, 767, {4, -2}},
  };
  for (const Case& c : cases) {
    gMouseX = c.x;
    gMouseY = c.y;
    EXPECT_EQ(Scrolled(), c.moved) << c.x << "," << c.y;
    const bool moves = c.moved != Move{0, 0};
    EXPECT_EQ(gViewMovedByMouse, moves ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(gViewMovedByKeys, 0);
  }
  // One call for every elapsed period: 15 ms are three steps.
  gMouseX = 0;
  gMouseY = 300;
  EXPECT_EQ(Scrolled(15), (Move{12, 0}));
  // A zoom of 44 x 22 steps by 5 and 2 pixels.
  gWorld.zoom.tileWidth = 44;
  gWorld.zoom.tileHeight = 22;
  gMouseX = gMouseY = 0;
  EXPECT_EQ(Scrolled(), (Move{5, 2}));
}

TEST_F(ScrollTest, TheArrowKeysScrollAndOppositeOnesCancel) {
  struct Case {
    std::initializer_list<int> keys;
    Move moved;
  } cases[] = {
      {{platform::VK_LEFT}, {4, 0}},
      {{platform::VK_RIGHT}, {-4, 0}},
      {{platform::VK_UP}, {0, 2}},
      {{platform::VK_DOWN}, {0, -2}},
      {{platform::VK_LEFT, platform::VK_RIGHT}, {0, 0}},
      {{platform::VK_UP, platform::VK_LEFT}, {4, 2}},
      {{}, {0, 0}},
  };
  for (const Case& c : cases) {
    Rest();
    for (int key : c.keys)
      gKeyDown[key] = 1;
    EXPECT_EQ(Scrolled(), c.moved);
    // Opposite keys still count as a scroll: the water stands while they are held.
    EXPECT_EQ(gViewMovedByKeys, c.keys.size() != 0 ? 1 : 0);
    EXPECT_EQ(gViewMovedByMouse, 0);
  }
  // The mouse at an edge and a key together add up.
  Rest();
  gMouseX = 0;
  gKeyDown[platform::VK_LEFT] = 1;
  EXPECT_EQ(Scrolled(), (Move{8, 0}));
}

TEST_F(ScrollTest, TheStopStateAndCommandMode4HoldTheViewButATrackedUnitMovesIt) {
  cUnit& unit = map.PlaceUnit(40, 50, 100, nullptr);
  for (auto [stop, mode] : {std::pair{1, 0}, std::pair{4, 0}, std::pair{0, 4}}) {
    gGame.StopState = stop;
    gGame.Overlay.CommandMode = mode;
    gMouseX = 0;
    gKeyDown[platform::VK_UP] = 1;
    EXPECT_EQ(Scrolled(), (Move{0, 0})) << stop << " " << mode;
    EXPECT_EQ(gViewMovedByMouse + gViewMovedByKeys, 0);
  }
  // Command mode 3 does not hold it.
  gGame.StopState = 0;
  gGame.Overlay.CommandMode = 3;
  EXPECT_EQ(Scrolled(), (Move{4, 2}));

  // A tracked unit that moved is followed even while the view is held.
  gGame.StopState = 1;
  Rest();
  gWorld.zoom.SetTrackedUnit(&unit);
  gWorld.zoom.trackedLastX -= 3.0f; // the unit moved 3 pixels to the right
  EXPECT_EQ(Scrolled(), (Move{-3, 0})) << "the map moves under the view as the unit went";
  EXPECT_EQ(gViewMovedByMouse + gViewMovedByKeys, 1) << "the first callback followed, the second found it done";
  gWorld.zoom.trackedUnit = nullptr;
}

TEST_F(ScrollTest, APausingPaperStopsBothScrollingTimers) {
  gMouseX = 0;
  gKeyDown[platform::VK_UP] = 1;
  SetPausingTimers(true);
  EXPECT_EQ(Scrolled(20), (Move{0, 0}));
  SetPausingTimers(false);
  EXPECT_EQ(Scrolled(0), (Move{4, 2})) << "due at once after the pause";
  EXPECT_EQ(Scrolled(5), (Move{4, 2})) << "and every 5 ms again";
}

// The light fade on the coalescing 100 ms timer, with the script of the level at hand.
struct FadeTest : ClockTest {
  GameTimer* timer = nullptr;
  void SetUp() override {
    ClockTest::SetUp();
    dir.WriteFile("mise1.scr", "variable log := \"\";\n"
                               "function Log() { return log; }\n"
                               "function Dark() { log := log + \"dark \"; }\n"
                               "function Lit() { log := log + \"lit \"; }\n");
    gScriptFileGlobals.ScriptFile = "mise1";
    timer = CreateLightFadeTimer();
  }
  void TearDown() override {
    gDarkening = gDarkeningChange = 0.0f;
    gFadeCallback.clear();
    gFadeCallbackScript.clear();
    gStopCallback.clear();
    gScriptFileGlobals.ScriptFile.clear();
    gGame.StopState = 0;
    ClockTest::TearDown();
  }
  static std::string Log() {
    cRefPtr<ScriptScript> script = OpenScriptFile("mise1.scr");
    ScriptConstant result;
    if (script)
      script->CallFunction("Log", &result, nullptr);
    return result.stringValue;
  }
};

TEST_F(FadeTest, TheLevelMovesByItsRateEachPeriodAndEndsWhenItLeavesTheRange) {
  EXPECT_EQ(timer->coalesce, 1);
  gDarkening = 0.35f;
  gDarkeningChange = -1.0f;
  for (float want : {0.25f, 0.15f, 0.05f}) {
    Advance(100);
    EXPECT_NEAR(gDarkening, want, 1e-6f);
    EXPECT_EQ(gDarkeningChange, -1.0f);
  }
  Advance(100);
  EXPECT_EQ(gDarkening, 0.0f);
  EXPECT_EQ(gDarkeningChange, 0.0f) << "the fade ended";
  Advance(100);
  EXPECT_EQ(gDarkening, 0.0f);

  // Landing exactly on an end goes on; only leaving the range ends the fade.
  struct Case {
    float from, rate, landed, ended;
  } cases[] = {{0.5f, -5.0f, 0.0f, 0.0f}, {0.5f, 5.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    gDarkening = c.from;
    gDarkeningChange = c.rate;
    Advance(100);
    EXPECT_EQ(gDarkening, c.landed);
    EXPECT_EQ(gDarkeningChange, c.rate) << "not ended on the border";
    Advance(100);
    EXPECT_EQ(gDarkening, c.ended);
    EXPECT_EQ(gDarkeningChange, 0.0f);
  }
  // Above 1.0 the level ends at 1.0; three periods in one tick are one step.
  gDarkening = 0.95f;
  gDarkeningChange = 2.0f;
  Advance(300);
  EXPECT_EQ(gDarkening, 1.0f);
  gDarkening = 0.2f;
  gDarkeningChange = 1.0f;
  Advance(300);
  EXPECT_NEAR(gDarkening, 0.3f, 1e-6f) << "one call however many periods elapsed";
  gDarkeningChange = 0.0f;
}

TEST_F(FadeTest, TheStopCallbackRunsInStopState4AndTheFadeCallbackOfTheSameScript) {
  struct Case {
    int32_t stopState;
    const char* scriptOfFade; // the ScriptFile when the fade callback was left
    const char* log;
  } cases[] = {
      {4, "mise1", "dark lit "},
      {3, "mise1", "lit "},
      {4, "mise0", "dark "},
  };
  std::string before;
  for (const Case& c : cases) {
    gGame.StopState = c.stopState;
    gStopCallback = "Dark";
    gFadeCallback = "Lit";
    gFadeCallbackScript = c.scriptOfFade;
    gDarkening = 0.05f;
    gDarkeningChange = -1.0f;
    Advance(100);
    EXPECT_EQ(gDarkening, 0.0f);
    EXPECT_EQ(Log(), before + c.log) << c.stopState << " " << c.scriptOfFade;
    before = Log();
    EXPECT_TRUE(gFadeCallback.empty()) << "used at most once";
    EXPECT_TRUE(gFadeCallbackScript.empty());
    EXPECT_EQ(gStopCallback.empty(), c.stopState == 4) << "kept for a later black screen";
  }
  // Reaching full light runs the fade callback but never the stop callback.
  gGame.StopState = 4;
  gStopCallback = "Dark";
  gFadeCallback = "Lit";
  gFadeCallbackScript = "mise1";
  gDarkening = 0.95f;
  gDarkeningChange = 1.0f;
  Advance(100);
  EXPECT_EQ(gDarkening, 1.0f);
  EXPECT_EQ(Log(), before + "lit ");
  EXPECT_EQ(gStopCallback, "Dark");
}

// A script's SetLight on the real registry starts the fade that this timer runs: full light to
// dark in four seconds with the callback called once; a script changed meanwhile loses it.
TEST_F(FadeTest, ScriptsSetLightFadesToDarkInFourSecondsAndCallsBackOnce) {
  RegisterScriptGlobals();
  dir.WriteFile("mise2.scr", "variable log := \"\";\n"
                             "function Log() { return log; }\n"
                             "function Lit() { log := log + \"lit \"; }\n"
                             "function Go() { SetLight(0, \"Lit\"); }\n");
  cRefPtr<ScriptScript> script = OpenScriptFile("mise2.scr");
  ASSERT_NE(script, nullptr);
  auto log = [&] {
    ScriptConstant result;
    script->CallFunction("Log", &result, nullptr);
    return result.stringValue;
  };
  for (const char* scriptAtTheEnd : {"mise2", "mise1"}) {
    SCOPED_TRACE(scriptAtTheEnd);
    gScriptFileGlobals.ScriptFile = "mise2";
    gDarkening = 1.0f;
    ScriptConstant ignored;
    script->CallFunction("Go", &ignored, nullptr);
    EXPECT_FLOAT_EQ(gDarkeningChange, -0.25f);
    gScriptFileGlobals.ScriptFile = scriptAtTheEnd;
    for (int32_t period = 0; period < 39; ++period)
      Advance(100);
    EXPECT_GT(gDarkening, 0.0f) << "not dark before four seconds";
    EXPECT_LT(gDarkening, 0.05f);
    for (int32_t period = 0; period < 5; ++period)
      Advance(100);
    EXPECT_EQ(gDarkening, 0.0f);
    EXPECT_EQ(gDarkeningChange, 0.0f);
  }
  EXPECT_EQ(log(), "lit ") << "once, and not for the script that changed";
  script = nullptr;
  ReleaseScriptGlobals();
}

} // namespace

} // namespace viewscroll_tests

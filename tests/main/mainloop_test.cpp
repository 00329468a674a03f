// The main loop on the null window backend and the null presenter with a replaced clock: the
// pump before the pass, the frame gate, the minimised window, regeneration, the pausing paper,
// the pause, zoom and stop-state keys, the notices of the frame, the light sources, and the
// shutdown in its order.
#include "main/mainloop.h"
#include "main/mainwindow.h"
#include "natives/reports.h"
#include "natives/trigger.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "ai/taccmdarea.h"
#include "ai/tacticalgroup.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "Kelmarod/profiles.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/netobjectcreation.h"
#include "SGO/worldupdate.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/zoom.h"
#include "directx/cursor.h"
#include "directx/devicetable.h"
#include "directx/font.h"
#include "directx/texture.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/cursorset.h"
#include "fixtures/fontpage.h"
#include "fixtures/manualclock.h"
#include "main/gamesteptimer.h"
#include "main/mainwndproc.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/lockstep.h"
#include "net/netsession.h"
#include "net/pauserequest.h"
#include "net/sessionlayer.h"
#include "net/syncstate.h"
#include "papers2/book.h"
#include "papers2/combase.h"
#include "papers2/paper.h"
#include "platform/steppedclock.h"
#include "platform/ui/inputscript.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "sound/soundstream.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace platform;

// Puts the input globals to rest and marks the application active. The set-up and the tear-down
// both call it, because these globals outlive a test: a key left down or a typed character left
// waiting would act in the first pass of the next one. gAppActive goes to 1, not 0, since a pass
// with 0 draws no frame and runs no game step.
void ClearInput() {
  std::memset(gKeyDown, 0, sizeof gKeyDown);
  gLastChar = gSkipVideo = gPausePressed = 0;
  gMouseButtons = gMousePrevButtons = gMouseDoubleClick = 0;
  gMouseWheel = 0;
  gAppActive = 1;
}

// Drives single idle passes at times the test chooses. The set-up builds a display of 800 by 600,
// a main window on the null backend and a game step timer, with all time read from a manual clock.
// A test then sets input or game globals, calls PassAt and looks at the presented frames, the step
// counter or the globals that the pass changed.
class MainLoopTest : public DisplayTest {
protected:
  // The order matters. The manual clock must be in place before the timer services measure it, the
  // game clock must start from the time left after that measurement, and the window and display
  // must exist before the step timer and the loop's own start.
  void SetUp() override {
    DisplayTest::SetUp();
    WriteDisplayCreationFiles(dir);
    previousClock = SetClockSource(&clock);
    clock.Set(1000);
    // While the timer services are measured, the clock has to move by itself on every reading, or
    // the measurement would wait for ever. Once it is done both steps go back to none, so that
    // from then on time changes only where a test sets it.
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    ResetTimerServices();
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    // The measurement has moved the clock on, so it is set to 1000 again. The times in the tests
    // count from here: a first pass at 1100 is 100 ms after the start.
    clock.Set(1000);
    gGameClock.Reset();
    gGameClock.now = GetTimeMs();
    ResetWindowSystem();
    SetWindowBackend(std::make_unique<NullBackend>());
    ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
    window = CreateWindow("Main", "Main", 0, 0, 0, 800, 600);
    ASSERT_NE(window, nullptr);
    // Without a display there is no presenter, and Presents would answer 0 whatever the loop did.
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
    // The size the main window asked for, so that no pass changes the display mode.
    gRequestedWidth = 800;
    gRequestedHeight = 600;
    ClearInput();
    CreateGameStepTimer();
    // The step counter is global and runs on from test to test, so the value at the start is kept
    // and StepsRun reports the difference from it.
    steps = gStepCounter;
    // No race's cursors chosen, as before a game (a start-up run by an earlier test chose one,
    // and a regeneration would load its cursors, drawn over the frame at the mouse).
    keptCursorRace = std::exchange(gCursorRace, 0);
    // The loop begins as the program begins it, its last frame now (an earlier test's loop
    // drew its last frame at a time of its own clock).
    BeginMainLoop();
  }
  // Undoes in the globals what a test may have set, also when an assertion ended that test early.
  // The display's resources and the windows go first, then the former clock source returns,
  // because the manual clock is a member and dies with the fixture.
  void TearDown() override {
    gCursorRace = keptCursorRace;
    ClearInput();
    gGame.StopState = 0;
    gGame.ClockPaused = false;
    gGame.ClockTimers[0] = nullptr;
    gGame.MapReady = false;
    gNetworkPaused = 0;
    gSyncLost = 0;
    gSyncLostComputers.clear();
    gCheatSwitch = 0;
    gDarkening = gDarkeningChange = 0.0f;
    gWorld.lightSources.clear();
    gGameClock.Reset();
    gDisplay.ReleaseResources();
    ResetWindowSystem();
    SetClockSource(previousClock);
    // The services still hold what was measured on the manual clock. Resetting them after the
    // clock source has changed back lets the next reading measure the right clock.
    ResetTimerServices();
    DisplayTest::TearDown();
  }

  // The cast is unchecked: it holds because the display of this fixture presents through the null
  // presenter, and it may be used only while the display has a screen. Presents makes that check
  // itself and counts 0 without one.
  NullPresenter& Screen() { return *static_cast<NullPresenter*>(gDisplay.Screen.get()); }
  int32_t Presents() { return gDisplay.Screen ? Screen().presents : 0; }
  // One pass at the time given.
  void PassAt(uint32_t ms) {
    // The time is set before the pass and stands still during it, so everything inside one pass
    // reads the same moment. A test may also pass an earlier time than before, to show what a
    // clock that went back does.
    clock.Set(ms);
    RunIdlePass();
  }
  // An unsigned difference, so the count stays right even if the global counter wraps.
  uint32_t StepsRun() const { return gStepCounter - steps; }

  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
  Window* window = nullptr;
  uint32_t steps = 0;
  int32_t keptCursorRace = 0;
};

TEST_F(MainLoopTest, AFrameAtMostEvery30MsAndAtOnceWhenTheClockWentBack) {
  // RunMainLoop takes the entry time as the last frame time; the passes here start from 1000.
  PassAt(1000 + 40);
  // The number of frames up to the pass at 1040 is the base, and the list below holds the frames
  // drawn after it. The gate opens when more than 30 ms have passed: 1070 is exactly 30 ms after
  // 1040 and draws nothing, 1080 draws, and the next frame comes at 1120.
  const int32_t first = Presents();
  std::vector<int32_t> drawn;
  for (uint32_t t = 1050; t <= 1130; t += 10) {
    PassAt(t);
    drawn.push_back(Presents() - first);
  }
  // The frame at 1040 is the last; 1050 to 1070 are within 30 ms, 1080 is 40 ms on.
  EXPECT_EQ(drawn, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2}));
  // The last frame was drawn at 1120, so 1100 lies before it. The gate must not take this for a
  // short wait, or the picture would stand until the clock had caught up.
  PassAt(1100);
  EXPECT_EQ(Presents() - first, 3) << "a clock that went back draws at once";
}

// With the application inactive, nine passes over 900 ms add neither a frame nor a game step. Both
// counts are taken after a normal pass at 1100, so the test compares against a loop that was
// already running, and the last pass shows that both go on after the window returns.
TEST_F(MainLoopTest, MinimisedTheClockStandsAndNoFrameIsDrawn) {
  PassAt(1100);
  const int32_t frames = Presents();
  const uint32_t steps0 = StepsRun();
  gAppActive = 0;
  for (uint32_t t = 1200; t <= 2000; t += 100)
    PassAt(t);
  EXPECT_EQ(Presents(), frames);
  EXPECT_EQ(StepsRun(), steps0);
  gAppActive = 1;
  PassAt(2100);
  EXPECT_GT(StepsRun(), steps0);
  EXPECT_GT(Presents(), frames);
}

TEST_F(MainLoopTest, ARequestedRegenerationEndsThePass) {
  // The regeneration loads the fonts and the current race's cursors again.
  fixtures::WriteFontSet(dir);
  fixtures::WriteCursorSet(dir);
  gDisplay.RegenerationRequested = true;
  // The typed character serves as a marker. A pass that runs to its end clears it, so finding it
  // unchanged proves that the pass stopped right after the regeneration.
  gLastChar = 'x';
  PassAt(1100);
  EXPECT_FALSE(gDisplay.RegenerationRequested);
  EXPECT_EQ(Presents(), 0);
  EXPECT_EQ(StepsRun(), 0u);
  EXPECT_EQ(gLastChar, 'x') << "the pass ended before the input";
}

// In a local game Space toggles the pause and the Pause key is ignored. The step count must stay
// the same between the two Spaces while frames are still presented, and it must rise again at
// 1700, one pass after the second Space.
TEST_F(MainLoopTest, SpacePausesALocalGameAndThePauseKeyDoesNot) {
  PassAt(1100);
  const uint32_t running = StepsRun();
  EXPECT_GT(running, 0u);
  gPausePressed = 1;
  PassAt(1200);
  EXPECT_EQ(gNetworkPaused, 0) << "the Pause key belongs to network games";
  gLastChar = ' ';
  PassAt(1300);
  EXPECT_EQ(gNetworkPaused, 1);
  const uint32_t paused = StepsRun();
  const int32_t frames = Presents();
  // Both passes lie 100 ms after the one before, well past the 30 ms gate, so exactly two frames
  // are expected while the game is paused.
  PassAt(1400);
  PassAt(1500);
  EXPECT_EQ(StepsRun(), paused) << "the step timer stands while paused";
  EXPECT_EQ(Presents(), frames + 2) << "frames go on";
  gLastChar = ' ';
  PassAt(1600);
  EXPECT_EQ(gNetworkPaused, 0);
  PassAt(1700);
  EXPECT_GT(StepsRun(), paused);
}

TEST_F(MainLoopTest, ATypedCharacterIsSeenByOnePass) {
  gLastChar = ' ';
  PassAt(1100);
  EXPECT_EQ(gNetworkPaused, 1);
  EXPECT_EQ(gLastChar, 0);
  // Space toggles the pause, so a character that survived into this pass would switch the pause
  // off again. That the game is still paused shows that the first pass used the character up.
  PassAt(1200);
  EXPECT_EQ(gNetworkPaused, 1) << "the second pass saw no Space";
  // The previous button state lasts for one pass as well: the loop replaces it at the end with the
  // current buttons, which are none here.
  gMousePrevButtons = 1;
  PassAt(1300);
  EXPECT_EQ(gMousePrevButtons, 0);
}

// With the step timer paused, the pass still draws but skips the keys and the game view. Space and
// the middle button are both set, so a pause or a changed tile width would show that the pass had
// gone on to them.
TEST_F(MainLoopTest, APausingPaperStopsTheKeysButNotTheFrameAndGivesTheArrow) {
  gGame.ClockTimers[0]->Pause(0); // what an open pausing paper does
  gDisplay.Cursor = &gCursorAttack;
  // The frame numbers and the next cursor start with values other than their rest values, so that
  // the change to the arrow can be seen to reset all of them and not just the cursor itself.
  gDisplay.CursorFrame = 3;
  gDisplay.CursorSwitchFrame = 2;
  gDisplay.NextCursor = &gCursorAttack;
  gLastChar = ' ';
  gMouseButtons = 0x10;
  const int32_t tile = gWorld.zoom.tileWidth;
  PassAt(1100);
  EXPECT_EQ(gNetworkPaused, 0);
  EXPECT_EQ(gWorld.zoom.tileWidth, tile) << "no game-view pass";
  EXPECT_EQ(Presents(), 1);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow);
  EXPECT_EQ(gDisplay.CursorFrame, 0);
  EXPECT_EQ(gDisplay.CursorSwitchFrame, 0);
  EXPECT_EQ(gDisplay.NextCursor, nullptr);
  // The down arrow already counts as an arrow, so the second pass must leave it alone, its
  // animation frame included. Setting it back to the plain arrow in every pass would hold its
  // animation at frame 0.
  gDisplay.Cursor = &gCursorArrowDown;
  gDisplay.CursorFrame = 1;
  PassAt(1200);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrowDown) << "an arrow stays as it is";
  EXPECT_EQ(gDisplay.CursorFrame, 1);
  gGame.ClockTimers[0]->Resume(0);
}

// A trigger of both passes that counts its tests.
class CountingTrigger : public Trigger {
public:
  // Both tests count the call and answer false, so the counters are the only effect the trigger
  // has.
  bool TestPerFrame() override {
    ++frameTests;
    return false;
  }
  bool TestPerSecond() override {
    ++secondTests;
    return false;
  }
  // The trigger asks for both passes, so one object shows how often each of them ran and that they
  // run independently of each other.
  bool UsesFramePass() const override { return true; }
  bool UsesSecondPass() const override { return true; }
  int frameTests = 0;
  int secondTests = 0;
};

// The frame tests follow the idle passes, not the game steps, and the second tests run when more
// than 1000 ms have passed since the last ones or when the clock went back. A paused step timer
// stops both.
TEST_F(MainLoopTest, TheTriggerPassesRunOnEveryIdlePassUnlessAPausingPaperIsOpen) {
  cRefPtr<CountingTrigger> trigger = AdoptRef(new CountingTrigger);
  gTriggerManager.Add(trigger);
  // The per-second pass runs at 100000 (far past whatever pass came before) and again at 1000,
  // the clock gone back; the counting starts there.
  PassAt(100000);
  // Two second tests are expected from these two passes: the first because 100000 is far ahead,
  // the next because 1000 is earlier. The next second is then measured from 1000, whatever earlier
  // tests had left behind.
  PassAt(1000);
  EXPECT_EQ(trigger->secondTests, 2);
  trigger->frameTests = trigger->secondTests = 0;
  auto tests = [&] { return std::pair{trigger->frameTests, trigger->secondTests}; };
  const uint32_t steps0 = StepsRun();
  for (uint32_t ms = 1010; ms <= 1040; ms += 10)
    PassAt(ms);
  // From 1000 to 1040 at most one game step of 40 ms can fall due, while four passes run. The four
  // frame tests below can therefore not come from the steps.
  EXPECT_LE(StepsRun() - steps0, 1u);
  EXPECT_EQ(tests(), (std::pair{4, 0})) << "four passes of one game step";
  PassAt(2000);
  EXPECT_EQ(tests(), (std::pair{5, 0})) << "1000 ms is not past the second";
  // At 2001 the difference to 1000 is 1001 ms, so the second pass runs and counts from 2001. At
  // 2500 only 499 ms have passed, which leaves the totals at seven frame tests and one second
  // test.
  PassAt(2001);
  PassAt(2500);
  EXPECT_EQ(tests(), (std::pair{7, 1}));
  PassAt(1900);
  EXPECT_EQ(tests(), (std::pair{8, 2})) << "the clock went back";
  gGame.ClockTimers[0]->Pause(0); // what an open pausing paper does
  // The last second pass was at 1900, so 4000 would be late enough for another one. It is the open
  // pausing paper that holds both passes back, and the first pass after the resume makes up one
  // test of each kind, not one for every second missed.
  PassAt(2450);
  PassAt(4000);
  EXPECT_EQ(tests(), (std::pair{8, 2}));
  gGame.ClockTimers[0]->Resume(0);
  PassAt(4100);
  EXPECT_EQ(tests(), (std::pair{9, 3}));
  // The manager is global and holds a reference of its own, so without this the trigger would be
  // tested in the passes of later tests too.
  gTriggerManager.Clear();
}

TEST_F(MainLoopTest, TheMiddleButtonAndTheWheelZoom) {
  // The upper limit depends on the resolution, so the expected values use it and do not fix a
  // number for it.
  const int32_t largest = TileSizeForResolution();
  gWorld.zoom.SetZoom(24, 12);
  struct Case {
    int32_t from;
    int16_t wheel;
    int32_t expected;
  };
  // A wheel notch of 120 changes the tile width by 4: 24 with 240 gives 32. Less than a notch, as
  // 119, changes nothing. The width stops at 20 below, as two notches down from 20 show, and at
  // the largest size above, so 28 with three notches gives 40 or that limit if it is smaller.
  const Case cases[] = {
      {24, 120, 28}, {24, 240, 32}, {24, -120, 20}, {20, -240, 20}, {24, 119, 24}, {28, 360, std::min(40, largest)},
      {largest, 120, largest},
  };
  uint32_t t = 1100;
  for (const Case& c : cases) {
    gWorld.zoom.SetZoom(c.from, c.from / 2);
    // The wheel global is unsigned, so a turn towards the user is stored as its 16-bit pattern:
    // -120 becomes 65416. The loop has to read it as a signed value again.
    gMouseWheel = static_cast<uint16_t>(c.wheel);
    PassAt(t += 100);
    EXPECT_EQ(gWorld.zoom.tileWidth, c.expected) << c.from << " by " << c.wheel;
    EXPECT_EQ(gWorld.zoom.tileHeight, c.expected / 2);
    EXPECT_EQ(gMouseWheel, 0);
  }
  gWorld.zoom.SetZoom(20, 10);
  // The middle button does not step: from 20 it goes straight to a tile width of 32.
  gMouseButtons = 0x10;
  PassAt(t += 100);
  EXPECT_EQ(gWorld.zoom.tileWidth, 32);
  gWorld.zoom.SetZoom(20, 10);
  gGame.StopState = kCinematicHeld; // held: the cinematic zoom does not step either
  gMouseWheel = 120;
  PassAt(t += 100);
  EXPECT_EQ(gWorld.zoom.tileWidth, 20) << "no zoom while a script stopped the game";
  // The turn is used up even though no zoom was allowed. Kept, it would zoom all at once when the
  // game goes on.
  EXPECT_EQ(gMouseWheel, 0);
}

// An accepted Escape moves the stop state to 4, sets the game speed to 1 and the darkening change
// to -1. A refused one leaves all three as they were, which is why the test sets a speed of 40 and
// a fade of its own before each pass.
TEST_F(MainLoopTest, EscapeHurriesTheStopStateAsTheRulesAllow) {
  struct Case {
    int32_t state;
    float fade;
    bool accepted;
  };
  // In state 3 Escape counts only while the picture is growing darker: 0.5 is accepted, 0 and -0.5
  // are not. States 2 and 4 accept it with the fades given here, and states 0 and 1 refuse it even
  // with a positive one.
  const Case cases[] = {{3, 0.5f, true}, {3, 0.0f, false}, {3, -0.5f, false}, {2, 0.0f, true},
                        {4, -1.0f, true}, {1, 1.0f, false}, {0, 1.0f, false}};
  uint32_t t = 1100;
  for (const Case& c : cases) {
    gGame.StopState = c.state;
    gDarkeningChange = c.fade;
    gGame.SetSpeed(40);
    gLastChar = 27;
    PassAt(t += 100);
    if (c.accepted) {
      EXPECT_EQ(gGame.StopState, 4) << c.state << " " << c.fade;
      EXPECT_EQ(GetGameSpeed(), 1);
      EXPECT_EQ(gDarkeningChange, -1.0f);
    } else {
      EXPECT_EQ(gGame.StopState, c.state) << c.state << " " << c.fade;
      EXPECT_EQ(GetGameSpeed(), 40);
      EXPECT_EQ(gDarkeningChange, c.fade);
    }
  }
}

TEST_F(MainLoopTest, EnterCutsTheSpeechOnlyInStopStatesTwoToFour) {
  // The view well short of the cinematic's zoom, so that state 1 (zooming in) stays for the pass
  // instead of reaching the held state 2 at once.
  const int32_t keptWidth = gWorld.zoom.tileWidth, keptHeight = gWorld.zoom.tileHeight;
  // A precondition of the case for state 1: the view must have room to zoom in, or it would reach
  // state 2 within the pass and the speech would rightly be cut.
  ASSERT_GT(TileSizeForResolution(), 24);
  gWorld.zoom.SetZoom(20, 10);
  uint32_t t = 1100;
  for (int32_t state : {0, 1, 2, 3, 4}) {
    // Every state gets a new sound, since the pass may have released the one before. Whether the
    // pointer still holds it afterwards is the whole result.
    gWorld.speechSound = AdoptRef<SoundStream>(new SoundStreamOgg);
    gGame.StopState = state;
    gLastChar = 13;
    PassAt(t += 100);
    EXPECT_EQ(static_cast<bool>(gWorld.speechSound), state < 2) << state;
  }
  gWorld.speechSound = nullptr;
  gWorld.zoom.SetZoom(keptWidth, keptHeight);
}

// Enter centres the view on the cell of the most recent positioned report; a report without a
// cell gives none, and the view stays.
class ReportKeyTest : public MainLoopTest {
protected:
  static constexpr uint8_t kVkReturn = 0x0D;
  // The reports and the game's second clock are global. A position left in them would let Enter
  // move the view in a later test.
  void TearDown() override {
    gGameReports = cReports();
    gGame.Timers.GameSecondClock = 0;
    MainLoopTest::TearDown();
  }
  // As a member, the map is built before SetUp and goes after TearDown, so the world has its cells
  // during the whole test.
  fixtures::TestMap map{64, 64, fixtures::OnWorldMap{}};
};

// Three presses of Enter: after a report without a cell, after one with a cell, and after that
// cell has grown too old. The view starts centred on 10, 16, so a wrong move in the first and
// third case shows as a changed origin.
TEST_F(ReportKeyTest, EnterCentresTheViewOnTheRecentReportsCell) {
  sReportDef attack;
  attack.id = 1;
  attack.levels = kReportPosition;
  attack.markPos = true;
  gGameReports.definitions[1] = attack;
  gWorld.zoom.CenterOn(10, 16);
  const std::vector<int32_t> start{gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  gGame.Timers.GameSecondClock = 50;
  gGameReports.Post(1, false, 0, 0, 0, 0, 0);
  // The queue is emptied after each post, so the key has to find the cell in what the reports
  // remember apart from the waiting ones.
  gGameReports.queue.clear();
  gKeyDown[kVkReturn] = 1;
  PassAt(1100);
  // The key is used up even when there is no cell to go to, so a held Enter does not act again in
  // the next pass.
  EXPECT_EQ(gKeyDown[kVkReturn], 0);
  EXPECT_EQ((std::vector<int32_t>{gWorld.viewOrigin[0], gWorld.viewOrigin[1]}), start);

  gGame.Timers.GameSecondClock = 100;
  gGameReports.Post(1, true, 40, 33, 0, 0, 0);
  gGameReports.queue.clear();
  gKeyDown[kVkReturn] = 1;
  PassAt(1200);
  const std::vector<int32_t> centred{gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  // The expected origin is not written as numbers: the view is centred on the same cell directly
  // and the two origins are compared. The check that it differs from the start guards against a
  // view that did not move at all.
  gWorld.zoom.CenterOn(40, 33);
  EXPECT_EQ(centred, (std::vector<int32_t>{gWorld.viewOrigin[0], gWorld.viewOrigin[1]}));
  EXPECT_NE(centred, start);
  // 2401 game seconds later the cell is forgotten.
  gWorld.zoom.CenterOn(10, 16);
  // The report was posted at second 100, so at 2501 it is 2401 seconds old.
  gGame.Timers.GameSecondClock = 2501;
  gKeyDown[kVkReturn] = 1;
  PassAt(1400);
  EXPECT_EQ((std::vector<int32_t>{gWorld.viewOrigin[0], gWorld.viewOrigin[1]}), start);
}

constexpr uint8_t kVkF12 = 0x7B;

TEST_F(MainLoopTest, TheNoticesOfTheFrame) {
  fixtures::WriteFontSet(dir);
  // The two surface fonts of the notices know every character they draw.
  for (const auto& [page, layoutName, cell] :
       {std::tuple{"f12x22.bmp", "f12x22-bmp.txt", std::pair{12, 22}}, std::tuple{"f08x14s.bmp", "f08x14s.txt", std::pair{8, 14}}}) {
    fixtures::FontPageLayout layout;
    layout.cellWidth = cell.first;
    layout.cellHeight = cell.second;
    layout.rows = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789:,[] "};
    dir.WriteFile(std::string("PICTURES/FONTS/") + layoutName, fixtures::FontLayoutText(layout));
    dir.WriteFile(std::string("PICTURES/FONTS/") + page, fixtures::FontPageBmp(layout));
  }
  LoadFonts();
  // The numbers are given out of order to show that the text lists them in ascending order.
  gSyncLostComputers = {5, 1, 2};
  EXPECT_EQ(SyncLostText(), "sync lost with computers:1,2,5");

  // Each notice changes the rows it is drawn on and nothing else of an empty frame.
  const auto frame = [&](uint32_t t) {
    PassAt(t);
    return Screen().Frame();
  };
  // Answers the rows in which two frames differ, comparing whole rows of four bytes a pixel. Both
  // frames must have the presenter's present size.
  const auto rowsChanged = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < Screen().height; ++y)
      if (std::memcmp(&a[static_cast<size_t>(y) * Screen().width], &b[static_cast<size_t>(y) * Screen().width],
                      static_cast<size_t>(Screen().width) * 4) != 0)
        rows.push_back(y);
    return rows;
  };
  // A cursor would be drawn over the frame and its rows would count as changed, so there is none
  // while frames are compared.
  gDisplay.Cursor = nullptr;
  const std::vector<uint32_t> empty = frame(1100);
  gSyncLost = 1;
  std::vector<int32_t> rows = rowsChanged(empty, frame(1200));
  ASSERT_FALSE(rows.empty());
  // The strip is the full 600 rows here, so the notice begins at the middle, row 300, and with a
  // font 22 high ends by row 321.
  EXPECT_GE(rows.front(), 300) << "centred in the strip: the whole height without the interface";
  EXPECT_LT(rows.back(), 300 + 22);
  gSyncLost = 0;
  // With the notice off the frame must equal the empty one again. This also keeps that first frame
  // valid as the base for all the comparisons below.
  EXPECT_TRUE(rowsChanged(empty, frame(1300)).empty());

  gCheatSwitch = 1;
  rows = rowsChanged(empty, frame(1400));
  ASSERT_FALSE(rows.empty());
  // 600 * 60 / 1024 is 35 in whole numbers, so the cheat notice lies within rows 35 to 48, the 14
  // rows of its font.
  EXPECT_GE(rows.front(), 600 * 60 / 1024);
  EXPECT_LT(rows.back(), 600 * 60 / 1024 + 14);
  // F12 saves the frame before the cheat notice is drawn: right of the caption, where only the
  // notice draws, the picture stays black while the screen shows the notice.
  gKeyDown[kVkF12] = 1;
  PassAt(1500);
  const std::string picture = dir.ReadFile("vistral01.tga");
  // A header of 18 bytes and then four bytes for each of the 800 by 600 pixels, with nothing after
  // them. The size is asserted because the loop below indexes into the picture without further
  // checks.
  ASSERT_EQ(picture.size(), 18u + 800u * 600u * 4u);
  size_t inPicture = 0, onScreen = 0;
  for (int32_t y = 600 * 60 / 1024; y < 600 * 60 / 1024 + 14; ++y)
    for (int32_t x = 160; x < 200; ++x) {
      // The picture's rows run bottom up, four bytes a pixel.
      const size_t at = 18 + (static_cast<size_t>(599 - y) * 800 + static_cast<size_t>(x)) * 4;
      // Counts pixels that are not black by the three colour bytes alone; the fourth byte may be
      // set on a black pixel too. The mask on the screen side leaves out the top byte for the same
      // reason.
      inPicture += (picture[at] | picture[at + 1] | picture[at + 2]) != 0;
      onScreen += (Screen().Frame()[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)] & 0xFFFFFF) != 0;
    }
  EXPECT_EQ(inPicture, 0u);
  EXPECT_GT(onScreen, 0u);
  gCheatSwitch = 0;

  // The stop notice: the language text of "lMoment" in the race fonts, only in stop state 4 while
  // the picture is not darkened at all.
  const auto load = [&](int32_t slot, const char* name, int32_t w, int32_t h) {
    fixtures::FontPageLayout layout;
    layout.cellWidth = w;
    layout.cellHeight = h;
    // The page holds just the letters of the word shown, in both cases, so the notice can be drawn
    // whether or not its text is turned to capitals.
    layout.rows = {"MOENTmoent"};
    layout.width = layout.height = 256;
    const std::string page = std::string("PICTURES/FONTS/") + name + ".dds";
    const std::string text = std::string("PICTURES/FONTS/") + name + ".txt";
    dir.WriteFile(page, fixtures::FontPageDds(layout));
    dir.WriteFile(text, fixtures::FontLayoutText(layout));
    ASSERT_EQ(FontSlot(slot).LoadDDS(page.c_str(), text.c_str(), w, h), 0);
  };
  load(9, "large", 20, 23);
  load(8, "small", 12, 22);
  fixtures::DbfBuilder names; // the language load reads the name table too
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  dir.WriteFile("DATA/moment.txt", "lMoment=Moment\n");
  gLang.Load("DATA/moment.txt", false);
  struct Case {
    int32_t state;
    float darkening;
    bool shown;
  };
  uint32_t t = 1500;
  // The first case meets both conditions. The second keeps state 4 but darkens the picture by
  // half, the third keeps the picture clear but has state 3, and each of these alone must hide the
  // notice.
  for (const Case& c : {Case{4, 0.0f, true}, Case{4, 0.5f, false}, Case{3, 0.0f, false}}) {
    gGame.StopState = c.state;
    gDarkening = c.darkening;
    rows = rowsChanged(empty, frame(t += 100));
    EXPECT_EQ(!rows.empty(), c.shown) << c.state << " " << c.darkening;
    if (c.shown && !rows.empty()) {
      EXPECT_GE(rows.front(), 300);
      EXPECT_LT(rows.back(), 300 + 23);
    }
  }
  gGame.StopState = 0;
  // The language texts and the fonts are global, so they are released here and a later test starts
  // without them.
  gLang.Free();
  for (cFont& font : gFonts)
    font.Free();
}

TEST_F(MainLoopTest, ALightSourceNeverStartedLeavesTheList) {
  // The reflector goes straight into the list without being started, so the pass must find it
  // finished and drop it. The list held the adopted reference, so the object goes with its entry.
  gWorld.lightSources.push_back(AdoptRef<cRefCounted>(new cCircularReflector));
  PassAt(1100);
  EXPECT_TRUE(gWorld.lightSources.empty());
}

// A rectangle of one colour.
struct FillElement : cComBase {
  uint32_t color;
  explicit FillElement(uint32_t c) : color(c) {}
  // Fills 10 by 10 pixels of the book's render target at the position it is given, but records its
  // rectangle from the element's own x and y. The colour must already be in the target's pixel
  // format.
  void Draw(int32_t px, int32_t py) override {
    cComBase::Draw(px, py);
    platform::DdRect r{px, py, px + 10, py + 10};
    gBook.renderTarget->FillRect(color, &r);
    rect = sElementRect{x, y, x + 10, y + 10};
  }
};

// Runs the same removal in a running game and in stop state 2. In the running game the element is
// still on the paper after the pass; in the stopped one it is gone and its place shows the
// background again.
TEST_F(MainLoopTest, InAStoppedGameElementsMarkedForRemovalLeaveWithTheBackgroundBack) {
  gBook.Init(&gDisplay.BackBuffer);
  const auto colour = [](uint8_t r, uint8_t g, uint8_t b) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, r, g, b, 255);
  };
  // Reads one pixel under a lock and unlocks before it returns, so the surface is free for the
  // next pass to draw on.
  const auto pixel = [](cSurface& s, int32_t x, int32_t y) {
    SurfaceLock lock;
    EXPECT_EQ(s.Lock(&lock, nullptr), DD_OK);
    const uint32_t p = s.GetPixelLocked(x, y);
    s.Unlock();
    return p;
  };
  uint32_t t = 1100;
  gDarkening = 1.0f;
  for (int32_t state : {0, 2}) {
    gDarkening = 1.0f;
    cPaper* paper = gBook.NewPaper();
    paper->SetRect(100, 100, 0, 0);
    // Background and composite both start blue and the element is red. Pixel 25, 25 lies inside
    // the element's square from 20 to 30, so it tells by its colour whether the element is drawn
    // or the background has been put back.
    paper->background.FillRect(colour(0, 0, 255), nullptr);
    paper->composite.FillRect(colour(0, 0, 255), nullptr);
    paper->dirty = 1;
    auto* element = new FillElement(colour(255, 0, 0));
    element->x = element->y = 20;
    paper->AddElement(element);
    PassAt(t += 100);
    // The element must have been drawn first; otherwise the blue pixel after the removal would
    // prove nothing.
    ASSERT_EQ(pixel(paper->composite, 25, 25), colour(255, 0, 0));
    // A darkened picture keeps the papers' own input pass away, as in a cut-scene.
    gDarkening = 0.00005f;
    element->deletePending = 1;
    gGame.StopState = state;
    PassAt(t += 100);
    if (state == 0) {
      EXPECT_EQ(paper->firstElement, element);
    } else {
      EXPECT_EQ(paper->firstElement, nullptr);
      EXPECT_EQ(pixel(paper->composite, 25, 25), colour(0, 0, 255));
    }
    gGame.StopState = 0;
    gDarkening = 0.0f;
    gBook.FreePaper(paper);
  }
  gBook.Clear();
  // The book is global and outlives this test's display, so it must not keep the back buffer as
  // its target.
  gBook.renderTarget = nullptr;
}

// An upgrade request that counts the times it was carried out instead of applying anything.
class CountingCreator : public NU {
public:
  // Answers no unit, so the pass has nothing to place in the world and the count alone tells how
  // often the request was carried out.
  cUnit* Create(uint32_t, bool) override {
    ++made;
    return nullptr;
  }
  int made = 0;
};

// The same request is queued twice. Without a session the pass carries it out and empties the
// queue; with one the pass leaves it alone, and the count stays at 1.
TEST_F(MainLoopTest, OutsideANetworkGameACreationRequestRunsInTheSamePass) {
  cRefPtr<CountingCreator> creator = AdoptRef(new CountingCreator);
  cRefPtr<NOC> request = NetObjectCreateRequest(creator.Get(), nullptr);
  QueueNetObjectCreation(request.Get());
  PassAt(1100);
  EXPECT_EQ(creator->made, 1);
  EXPECT_TRUE(gPendingNetCreations.empty());

  // In a network game the lock step carries the requests instead.
  int session = 0;
  // Just the presence of a session matters in this pass. The address of a local variable stands
  // for it, so the pointer has to be taken out again before anything uses it as a real session.
  gWorld.session = reinterpret_cast<::net::NetSession*>(&session); // any session makes a network game
  QueueNetObjectCreation(NetObjectCreateRequest(creator.Get(), nullptr).Get());
  PassAt(1200);
  gWorld.session = nullptr;
  EXPECT_EQ(creator->made, 1);
  // The second request was not carried out and would otherwise run in the first local pass of a
  // later test.
  gPendingNetCreations.clear();
  gNetCreationsByComputer.clear();
}

// Waits, in real time as the network counts it, until the condition holds; at most 30 s.
bool WaitFor(const std::function<bool()>& done) {
  // The deadline uses the steady clock and not the tests' manual one, which would stand still
  // here. The condition is tried before the time is checked, so one that already holds costs no
  // wait; otherwise it is tried again about every 2 ms. False means that the time ran out.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs a real server and client on the local machine. Space must send nothing, and the Pause key
// must send a request without pausing the client itself; the client's own state decides whether
// the request asks for a pause or for its end.
TEST_F(MainLoopTest, OnAClientThePauseKeySendsThePauseRequestToTheServer) {
  cRefPtr<::net::DirectPlayServer> server(new ::net::DirectPlayServer);
  // The pointer took a reference of its own, so the one the new object was born with is given
  // back. Without this the server would outlive the pointer.
  server->Release();
  server->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(server->Host(0, "Game", 4, "Host", ""), 0);
  cRefPtr<::net::DirectPlayClient> client(new ::net::DirectPlayClient);
  client->Release();
  client->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(client->Create(), 0);
  client->EnumerateHosts("127.0.0.1", server->BoundPort(), nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return !client->HostList().empty(); }));
  client->CancelEnumeration();
  client->Connect(0, "Guest", "");
  HRESULT connected = 0;
  ASSERT_TRUE(WaitFor([&] { return client->PollConnect(&connected); }));
  ASSERT_EQ(connected, 0);
  gWorld.session = client.Get();

  // Copies the messages under the server's lock, since the network may add to the list while the
  // test reads it.
  const auto received = [&] {
    std::vector<std::vector<uint8_t>> messages;
    std::lock_guard<std::recursive_mutex> lock(server->Lock());
    for (const ::net::NetBuffer& buffer : server->mReceivedMessages)
      messages.push_back(buffer.data);
    return messages;
  };
  // The two messages expected, 16 bytes long and equal but for byte 4, which is 0 in the request
  // to pause and 1 in the request to go on.
  std::vector<uint8_t> pause(16, 0), resume(16, 0);
  pause[0] = resume[0] = 4;
  pause[1] = resume[1] = 6;
  resume[4] = 1;

  gLastChar = ' ';
  PassAt(1100);
  gPausePressed = 1;
  PassAt(1200);
  EXPECT_EQ(gPausePressed, 0);
  EXPECT_EQ(gNetworkPaused, 0) << "nobody pauses before the server relays the request";
  ASSERT_TRUE(WaitFor([&] { return !received().empty(); }));
  // The test sets the state that the server's relay would have brought about, so the second press
  // of the key must ask for the opposite.
  gNetworkPaused = 1; // as the relay does
  gPausePressed = 1;
  PassAt(1300);
  ASSERT_TRUE(WaitFor([&] { return received().size() >= 2; }));
  EXPECT_EQ(received(), (std::vector<std::vector<uint8_t>>{pause, resume})) << "Space sent nothing";
  // The world does not own the client, so it has to forget it before the client goes at the end of
  // the test.
  gWorld.session = nullptr;
}

// The server's side of the same exchange. The request reaches the server through the network and
// waits there until an idle pass dispatches it; the server then pauses itself and sends the same
// bytes back to the client.
TEST_F(MainLoopTest, OnTheServerTheIdlePassDispatchesAClientsPauseRequestAndRelaysIt) {
  ASSERT_EQ(::net::NetStartServerImpl("Host", "Game", 4, "", 0), 0);
  auto* server = dynamic_cast<::net::DirectPlayServer*>(::net::gNetSession.Get());
  ASSERT_NE(server, nullptr);
  cRefPtr<::net::DirectPlayClient> client(new ::net::DirectPlayClient);
  client->Release();
  client->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(client->Create(), 0);
  client->EnumerateHosts("127.0.0.1", server->BoundPort(), nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return !client->HostList().empty(); }));
  client->CancelEnumeration();
  client->Connect(0, "Guest", "");
  HRESULT connected = 0;
  ASSERT_TRUE(WaitFor([&] { return client->PollConnect(&connected); }));
  ASSERT_EQ(client->RequestComputerList(), 0);

  const auto pause = ::net::BuildPauseRequest(true);
  client->SendToServer(pause.data(), static_cast<uint32_t>(pause.size()), 8);
  uint32_t t = 1100;
  // Every try runs one idle pass, 10 ms of the manual clock later, because the arrival alone
  // changes nothing: the pause comes from the pass that takes the message.
  ASSERT_TRUE(WaitFor([&] {
    PassAt(t += 10);
    return gNetworkPaused == 1;
  }));
  const auto relayed = [&] {
    std::lock_guard<std::recursive_mutex> lock(client->Lock());
    for (const ::net::NetBuffer& buffer : client->mReceivedMessages)
      if (buffer.data == std::vector<uint8_t>(pause.begin(), pause.end()))
        return true;
    return false;
  };
  EXPECT_TRUE(WaitFor(relayed));
  ::net::NetStopImpl();
  gGame.Unpause();
}

// A session whose end notes whether the profile was written by then.
TEST_F(MainLoopTest, TheLockStepRunsAfterTheClockInANetworkGameOnly) {
  // A server alone: its own computer is the whole game.
  ASSERT_EQ(::net::NetStartServerImpl("Host", "Game", 4, "", 0), 0);
  auto* server = dynamic_cast<::net::DirectPlayServer*>(::net::gNetSession.Get());
  ASSERT_NE(server, nullptr);
  // The server lists its own computer a little after the start, so the test waits for it before it
  // copies the list.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(server->Lock());
    return server->ConnectedComputers.size() == 1;
  }));
  {
    std::lock_guard<std::recursive_mutex> lock(server->Lock());
    // With the server as the only computer of the game, the lock step has nobody else to wait for
    // and can make each tick at once.
    server->GameComputers = server->ConnectedComputers;
  }
  gGame.LockStepRunning = true;
  gWorld.gameStep = 0;
  gNetTickDue = 0;
  // The pass whose clock fires the game step makes its tick in the same pass.
  uint32_t t = 1000;
  // Each pass is 40 ms after the last, one game step. The clock marks the tick as due and the lock
  // step takes it in the same pass, so nothing is left due. Tick 1 leaves its checksum under
  // number 0, tick 2 under 1 and tick 3 under 2.
  for (uint32_t tick = 1; tick <= 3; ++tick) {
    PassAt(t += 40);
    EXPECT_EQ(gWorld.gameStep, tick);
    EXPECT_EQ(gNetTickDue, 0);
    EXPECT_EQ(::net::gTickChecksums.count(static_cast<int32_t>(tick - 1)), 1u);
  }
  // Only 5 ms later no game step is due, so the lock step makes no tick either.
  PassAt(t += 5);
  EXPECT_EQ(gWorld.gameStep, 3u);
  ::net::NetStopImpl();
  gGame.LockStepRunning = false;

  // In a local game the game step counts the ticks itself and the lock step does nothing.
  ::net::gTickChecksums.clear();
  // The session has ended, so this step raises the world's count from 3 to 4 without the lock
  // step. The checksums were cleared just before, so one made now would show.
  PassAt(t += 40);
  EXPECT_EQ(gWorld.gameStep, 4u);
  EXPECT_EQ(gNetTickDue, 0);
  EXPECT_TRUE(::net::gTickChecksums.empty());
}

// A session whose destructor looks whether Anna's backup file exists and stores the answer through
// the pointer given. The other overrides are the least a session needs. It keeps a reference and a
// pointer to objects of the test, so it must be released before those go.
class NoteOnRelease : public ::net::NetSession {
public:
  explicit NoteOnRelease(const fixtures::TempDirectory& where, bool* writtenFirst) : dir(where), noted(writtenFirst) {}
  ~NoteOnRelease() override { *noted = dir.Exists("PROFILES/Anna/config.bak"); }
  void SetLocalPlayerInfo(const std::string&, const void*, uint32_t) override {}
  HRESULT Send(const void*, uint32_t, uint32_t) override { return 0; }
  HRESULT SendToServer(const void*, uint32_t, uint32_t) override { return 0; }
  void ReturnBuffer(::platform::net::DPNHANDLE) override {}
  bool IsServer() const override { return true; }
  uint8_t GetLocalComputerId() const override { return 0; }
  std::string GetLocalPlayerName() const override { return "Host"; }

private:
  const fixtures::TempDirectory& dir;
  bool* noted;
};

// The shutdown must end the session before it writes the profiles, write the marked profile alone,
// empty the list and answer the exit code it was given.
TEST_F(MainLoopTest, ShutdownReleasesTheSessionThenWritesTheMarkedProfiles) {
  dir.MakeDirectory("PROFILES");
  cRefPtr<Profiles> list = AdoptRef(new Profiles);
  for (const char* name : {"Anna", "Bob"}) {
    ASSERT_TRUE(list->CreateProfile(name, false, false));
    ASSERT_TRUE(list->SaveProfile(name));
    // Saving may leave the profile marked, so the mark is taken off both and then set for Anna
    // alone. That save leaves no backup, as Bob's missing file shows, so Anna's must come from the
    // shutdown.
    list->FindProfile(name)->Modified = false;
  }
  list->FindProfile("Anna")->Modified = true;
  gGame.Profiles = list;
  // Starts with the wrong answer, so that a session that was not released at all fails the test
  // too.
  bool writtenBeforeTheSessionEnded = true;
  ::net::gNetSession = AdoptRef<::net::NetSession>(new NoteOnRelease(dir, &writtenBeforeTheSessionEnded));
  const std::string log = Log();

  EXPECT_EQ(RunShutdown(7), 7);
  EXPECT_FALSE(::net::gNetSession);
  EXPECT_FALSE(writtenBeforeTheSessionEnded);
  EXPECT_TRUE(dir.Exists("PROFILES/Anna/config.bak"));
  EXPECT_FALSE(dir.Exists("PROFILES/Bob/config.bak"));
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_FALSE(gDisplay.IndependentCursorEnabled);
  clock.preciseSteps = {1}; // the measurement waits for the clocks to move
  clock.coarseStep = 1;
  GetTimeMs();
  // The search begins where the log ended before the shutdown, so the line written by an earlier
  // start of the services does not count.
  EXPECT_NE(Log().find("Initializing timer services", log.size()), std::string::npos)
      << "the timer services start again at the next reading";
  gGame.Profiles = nullptr;
}

// The whole loop on an input script and the stepped clock.
class MainLoopRunTest : public MainLoopTest {
protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    const char* input = std::getenv("MOK_INPUT");
    // The value is copied because the text that getenv answers may change with the next setenv.
    // Whether the variable was set at all is kept apart, since an empty value and a missing one
    // are put back differently.
    keptInput = input ? input : "";
    hadInput = input != nullptr;
  }
  void TearDown() override {
    if (hadInput)
      setenv("MOK_INPUT", keptInput.c_str(), 1);
    else
      unsetenv("MOK_INPUT");
    SetClockSource(&clock);
    MainLoopTest::TearDown();
  }
  // A fresh main window that plays the script, on a stepped clock of 10 ms.
  void Play(const std::string& script) {
    // The script's file and MOK_INPUT must stand before the window system is reset. Unlike the
    // set-up this names no backend, so the one made for the new window is what reads the script.
    // The game clock and the step timer are made anew as well, because they have to run on the
    // stepped clock.
    dir.WriteFile("input.txt", script);
    setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
    SetClockSource(&stepped);
    gGameClock.Reset();
    gGameClock.now = GetTimeMs();
    CreateGameStepTimer();
    ResetWindowSystem();
    ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
    window = CreateWindow("Main", "Main", 0, 0, 0, 800, 600);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
  }

  SteppedClock stepped{10, kSteppedClockDefaultStart};
  // Each run goes on from where the last one stopped.

  std::string keptInput;
  bool hadInput = false;
};

// Two characters wait in the queue before the loop starts. If the loop ran a pass after each
// message, Space would pause the game in both rounds; since it empties the queue first, the second
// character overwrites Space.
TEST_F(MainLoopRunTest, WaitingMessagesComeFirstAndTheCloseEndsTheLoopWithZero) {
  // Space typed alone pauses the game at the next pass; followed at once by another character,
  // no pass sees it.
  for (bool alone : {true, false}) {
    Play("at 500 close\n");
    gNetworkPaused = 0;
    PostMessage(window, WM_CHAR, ' ', 0);
    if (!alone)
      PostMessage(window, WM_CHAR, 'x', 0);
    // Presenting asks the display's services for the stop state: the loop is seen running.
    static bool seenRunning;
    // The function handed to the display is a plain function pointer and can capture nothing, so
    // the flag is static and has to be cleared for each round.
    seenRunning = false;
    DisplayServices services = GetDisplayServices();
    // Replaces the first service alone and leaves the others empty for the run. The services kept
    // above go back right after the loop.
    SetDisplayServices(DisplayServices{[] {
      seenRunning = seenRunning || gDisplay.IndependentCursorEnabled;
      return 0;
    }});
    const uint32_t before = gStepCounter;
    const int32_t frames = Presents();
    gDisplay.Cursor = &gCursorArrow;
    EXPECT_EQ(RunMainLoop(), 0);
    SetDisplayServices(services);
    EXPECT_EQ(gNetworkPaused, alone ? 1 : 0);
    EXPECT_TRUE(seenRunning);
    EXPECT_FALSE(gDisplay.IndependentCursorEnabled);
    EXPECT_TRUE(window->destroyed);
    // 500 ms in steps of 10: a frame whenever more than 30 ms passed, and, while the game
    // runs, a game step every 40 ms.
    EXPECT_EQ(Presents() - frames, 12);
    // 500 ms hold 12 whole steps of 40 ms. The frames come to 12 as well, because on a clock of 10
    // ms steps the first time past 30 ms is 40. In the round that Space paused, the frames go on
    // and no step runs.
    EXPECT_EQ(gStepCounter - before, alone ? 0u : 12u);
    SetNetworkPause(false);
  }
}

TEST_F(MainLoopRunTest, TheExitCodeIsTheQuitsValue) {
  Play("");
  // The quit waits in the queue before the loop begins, and the script is empty, so nothing but
  // this value can end the loop.
  PostQuitMessage(5);
  EXPECT_EQ(RunMainLoop(), 5);
}


// The cheat keys through the idle pass on a world of real unit slots, with the cursor on a cell
// and Shift held.
class CheatKeysTest : public MainLoopTest {
protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    // The game's race table is set aside and put back at the end. The test uses three races of its
    // own, with person type 2 in race 2 and types 1, 3 and 37 in race 1.
    keptRaces = std::move(gGame.Races);
    gGame.Races = std::make_unique<cRaceType[]>(3);
    for (int32_t r = 0; r < 3; ++r)
      gGame.Races[r].Id = r;
    for (int32_t id : {1, 2, 3, 37}) {
      map.DefinePersonType(id);
      map.PersonRow(id)->Race = &gGame.Races[id == 2 ? 2 : 1];
    }
    console = &map.AddPlayer(1);
    console->Control.flag = 0; // played by the user
    gGame.ConsolePlayer = console;
    // The view at the map's corner with tiles of 32 x 16, every cell seen: the game view's mouse
    // finds the cursor cell and the unit on it.
    map.SeeWholeMap();
    gWorld.zoom.SetFace(0, 0, 640, 480);
    gWorld.zoom.SetZoom(32, 16);
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.originX = gWorld.originY = 0;
    PointAt(9, 15);
  }
  // The mouse on the cell: the cursor cell, and the unit standing there is the hovered one.
  static void PointAt(int32_t x, int32_t y) {
    // Asks the world where the cell lies on the screen and puts the mouse there, so the pass finds
    // the cell by its own way back from the mouse. The view and the zoom must be set before.
    float px = 0, py = 0;
    gWorld.MapToScreen(x, y, 0, 0, px, py);
    gMouseX = static_cast<uint32_t>(px);
    gMouseY = static_cast<uint32_t>(py);
  }
  void TearDown() override {
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    gGame.TacticalGroups.clear();
    gGame.Overlay.Selection.clear();
    gGame.HoveredUnitId = 0;
    // The player belongs to the map of this fixture, so the game must let go of it before the map
    // goes.
    gGame.ConsolePlayer = nullptr;
    gGame.GroupOperations = false;
    for (int32_t slot = 1; slot <= 8; ++slot)
      map.Slot(slot);
    gGame.Races = std::move(keptRaces);
    MainLoopTest::TearDown();
  }
  // One pass with Shift and the keys down.
  void Press(std::initializer_list<uint8_t> keys, uint32_t at) {
    // Shift goes down again for every press. Nothing here releases a key afterwards, so a test can
    // tell from gKeyDown whether the pass used the key up or left it held.
    gKeyDown[0x10] = 1;
    for (uint8_t key : keys)
      gKeyDown[key] = 1;
    PassAt(at);
  }
  // The live soldiers of the world: slot, cell, person type and owner.
  static std::vector<std::vector<int32_t>> Soldiers() {
    // Looks through slots 1 to 19, which is enough for the few units made here. The rows come in
    // slot order, so they can be compared with a fixed list.
    std::vector<std::vector<int32_t>> found;
    for (int32_t slot = 1; slot < 20; ++slot) {
      const cUnit& unit = gWorld.objekty.units[slot];
      if (unit.IsAlive() && unit.soldier != nullptr)
        found.push_back({slot, unit.cellX, unit.cellY, unit.soldier->PersonRow->Id, unit.soldier->OwnerPlayer->ID});
    }
    return found;
  }

  fixtures::TestMap map{24, 28, fixtures::OnWorldMap{}};
  std::unique_ptr<cRaceType[]> keptRaces;
  cPlayer* console = nullptr;
};

// Key 5 stands for group 4, since the digits count from 1. The last recalled group starts at -1,
// so it tells whether the digit was taken as a recall or, in cheat mode, as the key that makes a
// soldier.
TEST_F(CheatKeysTest, WithoutCheatModeTheKeysDoNothingAndShiftWithADigitRecallsTheGroup) {
  gGame.Groups[4].Defined = true;
  gGame.LastRecalledGroup = -1;
  Press({'5', 'M'}, 1100);
  EXPECT_TRUE(Soldiers().empty());
  EXPECT_EQ(console->Penize, 0);
  EXPECT_EQ(gGame.LastRecalledGroup, 4);

  // In cheat mode the digit makes a soldier and recalls no group.
  gCheatSwitch = 1;
  gGame.LastRecalledGroup = -1;
  Press({'5'}, 1200);
  gGame.Groups[4].Defined = false;
  EXPECT_EQ(gGame.LastRecalledGroup, -1);
  EXPECT_EQ(Soldiers().size(), 1u);
}

TEST_F(CheatKeysTest, TheSoldierKeysMakeOneOnAFreeCellAndNoneOnAnOccupiedOne) {
  gCheatSwitch = 1;
  Press({'5'}, 1100);
  EXPECT_EQ(Soldiers(), (std::vector<std::vector<int32_t>>{{1, 9, 15, 1, 1}}));
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('5')], 0) << "consumed when it acts";
  Press({'6'}, 1200);
  EXPECT_EQ(Soldiers().size(), 1u) << "the cell is taken";
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('6')], 1) << "held while it does not act";
  // Released by hand, because the key stays down when it does not act and would make a soldier as
  // soon as the mouse is on a free cell.
  gKeyDown[static_cast<uint8_t>('6')] = 0;

  // Shift+0 held: one soldier of race 1 on the free cell, then nothing once it is taken.
  PointAt(12, 15);
  // Key 0 stays down through three passes, but the first soldier takes the cell, so the later
  // passes add none. Race 1 has several person types here, so the test leaves open whether type 1
  // or type 37 was made.
  Press({'0'}, 1300);
  Press({'0'}, 1400);
  Press({'0'}, 1500);
  const auto soldiers = Soldiers();
  ASSERT_EQ(soldiers.size(), 2u);
  EXPECT_EQ(soldiers[1][1], 12);
  EXPECT_TRUE(soldiers[1][3] == 1 || soldiers[1][3] == 37) << soldiers[1][3];
}

TEST_F(CheatKeysTest, UncoveringTheMapForcesTheDrawListAndLosesATypedCharacter) {
  gCheatSwitch = 1;
  // Any value other than -9999 will do: the test has to see the key overwrite it, which makes the
  // view count as moved and the draw list be built again.
  gWorld.cachedViewPosition[0] = 5;
  gLastChar = ' ';
  Press({'O'}, 1100);
  int32_t unseen = 0;
  for (int32_t x = 0; x < 24; ++x)
    for (int32_t y = 0; y < 28; ++y)
      unseen += !map.Cell(x, y).explored;
  EXPECT_EQ(unseen, 0);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -9999);
  EXPECT_EQ(gNetworkPaused, 0) << "the space typed with O is lost";
}

// Without a unit under the mouse the console player gets 100 of both goods. Over a soldier its
// owner gets them instead, and the console player's 100 from the first press stay as they are.
TEST_F(CheatKeysTest, MoneyGoesToTheConsolePlayerOrToTheHoveredUnitsOwners) {
  gCheatSwitch = 1;
  Press({'M'}, 1100);
  EXPECT_EQ(console->Penize, 100);
  EXPECT_EQ(console->Surovina, 100);
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('M')], 0);

  cPlayer& other = map.AddPlayer(2);
  sObjectDefinition look{};
  cUnit& soldier = map.JoinWorldList(map.PlaceUnit(3, 4, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  soldier.soldier->OwnerPlayer = &other;
  PointAt(4, 12);
  Press({'M'}, 1200);
  EXPECT_EQ(other.Penize, 100);
  EXPECT_EQ(other.Surovina, 100);
  EXPECT_EQ(console->Penize, 100);
}

TEST_F(CheatKeysTest, TheCommandKeysQueueForTheSelectionWithAnInterrupt) {
  gCheatSwitch = 1;
  gGame.ClockPaused = true; // no unit tick takes the commands and requests before they are seen
  sObjectDefinition single = map.Define(910, 3, false, 1, 1);
  sObjectDefinition wide = map.Define(911, 3, false, 2, 2);
  cUnit& small = map.JoinWorldList(map.PlaceUnit(3, 4, 12, &single, fixtures::TestMap::Part::Soldier, 1));
  cUnit& big = map.JoinWorldList(map.PlaceUnit(4, 6, 12, &wide, fixtures::TestMap::Part::Soldier, 2));
  cUnit& target = map.JoinWorldList(map.PlaceUnit(5, 14, 20, &single, fixtures::TestMap::Part::Soldier, 3));
  map.PersonRow(3)->Type = 1; // flag bit 0: key 4 passes it over
  small.soldier->OwnerPlayer = big.soldier->OwnerPlayer = target.soldier->OwnerPlayer = console;
  // Answers the newest waiting command of a unit and whether an interrupt came with it. It clears
  // the interrupt, so that the next key has to set it again to pass. The unit must have a command
  // waiting, as the index is its count less one.
  const auto last = [](cUnit& unit) {
    UnitMicroOp& record = unit.commands.Waiting(unit.commands.count - 1);
    const bool interrupted = unit.commands.interrupt != 0;
    unit.commands.interrupt = 0;
    return std::vector<uint32_t>{record.code, record.argA, interrupted ? 1u : 0u};
  };
  gGame.Overlay.Selection = {3, 4};
  Press({'1'}, 1100);
  EXPECT_EQ(last(small), (std::vector<uint32_t>{9, 0, 1}));
  EXPECT_EQ(last(big), (std::vector<uint32_t>{9, 0, 1}));
  Press({'2'}, 1200);
  EXPECT_EQ(last(small), (std::vector<uint32_t>{10, 0, 1}));
  Press({'3'}, 1300);
  // The cell travels in one number, x in the low 16 bits and y above them: 9, 15 becomes 9 + 15 *
  // 65536 = 983049.
  EXPECT_EQ(last(small), (std::vector<uint32_t>{8, 9u | 15u << 16, 1}));
  PointAt(14, 20);
  Press({'3'}, 1400);
  // With a unit under the mouse the two selected soldiers part ways: the one of a single cell gets
  // a command naming the unit's slot 5, the one of 2 by 2 cells gets the command for the cell
  // again, now 14, 20.
  EXPECT_EQ(last(small), (std::vector<uint32_t>{14, 5, 1}));
  EXPECT_EQ(last(big), (std::vector<uint32_t>{8, 14u | 20u << 16, 1}));

  // Key 4: micro-operation 11 in the first request slot of soldiers without flag bit 0.
  Press({'4'}, 1500);
  EXPECT_EQ(small.requests.slots[0].request.code, 11);
  EXPECT_EQ(big.requests.slots[0].request.code, 11);
  EXPECT_EQ(target.requests.slots[0].requestState, 0);
  EXPECT_TRUE(gGame.Overlay.Selection.empty());
}

// The same situation is played three times, with the switch off, on and off again, so the changed
// behaviour can come from the switch alone.
TEST_F(CheatKeysTest, TheSwitchSendsTheConsolePlayersUnitsAtHostileBuildings) {
  gCheatSwitch = 1;
  // A melee fighter of the console player and, five cells off, a building of a hostile player;
  // no soldier is near, so a target the fighter chooses itself can only be the building.
  map.AddPlayer(2);
  map.AddTown(2, 2);
  gGame.Relations[1][1] = gGame.Relations[2][2] = 2; // each its own ally, hostile to the other
  cPersonType& row = *map.PersonRow(1);
  row.MoveClass = row.AttackLayers = row.LayerBit = 1;
  row.TypyUtoku = 1;
  cUnit& fighter = map.JoinWorldList(map.PlaceUnit(3, 6, 14, nullptr, fixtures::TestMap::Part::Soldier, 1));
  cSoldier& soldier = *fighter.soldier;
  soldier.OwnerPlayer = console;
  soldier.UnitPtr = &fighter;
  fighter.lifted = 0; // standing on the map
  int32_t* p = soldier.CurrentProps.properties;
  p[0] = 5;                                     // attack
  p[2] = soldier.BaseProps.properties[2] = 100; // hit points
  p[4] = 10;                                    // sight
  fighter.behaviour.unit = &fighter;
  fighter.behaviour.Reset();
  fighter.behaviour.SetMode(1); // as an order of the player sets it: buildings are no target
  fighter.behaviour.pairs[0][0] = 6;
  fighter.behaviour.pairs[0][1] = 14;
  // The search for a target goes through the map's buckets. Units placed by the test are entered
  // by hand, and they are taken out at the end because the buckets belong to the global world.
  gWorld.mapa.soldierBuckets[cMapa::BucketOf(6, 14)].insert(3);
  cUnit& house = map.JoinWorldList(map.PlaceUnit(4, 11, 14, nullptr, fixtures::TestMap::Part::Building));
  house.building->buildingType = &map.DefineBuildingType(1, nullptr);
  house.building->unit = &house;
  house.building->info[0].town = gGame.Towns[2].Get();
  house.building->info[0].hitPoints = house.building->info[0].maxHitPoints = 10;
  house.building->position[0] = 11;
  house.building->position[1] = 14;
  // All three corners lie on one cell, so the building covers just 11, 14 and stands five cells
  // from the fighter at 6, 14.
  for (int32_t* corner : {house.building->cornerWest, house.building->cornerEast, house.building->cornerNorth}) {
    corner[0] = 11;
    corner[1] = 14;
  }
  house.lifted = 0;
  house.seen = 1;            // discovered by the console player
  house.SeenPlayersAge = 21; // the first tick looks who sees it
  house.behaviour.unit = &house;
  house.behaviour.Reset();
  gWorld.mapa.buildingBuckets[cMapa::BucketOf(11, 14)].insert(4);

  // Game steps run on: the fighter's next pass of the computer player's unit code scans for a
  // target. True when it went for the house.
  uint32_t now = 1100;
  // Clears the fighter's orders, runs 20 passes 10 ms apart and looks for an order of code 23
  // whose argument names slot 4, the house, in its low 16 bits. The time is shared with the test
  // and moves on by 200 ms with each call, so the clock does not go back between them.
  const auto goesForTheHouse = [&] {
    fighter.orders.Clear();
    fighter.behaviour.MicroPassStamp = gGame.AiTickCounter + 1000;
    fighter.behaviour.MicroPassCounter = 3;
    // Shift is released for these passes, so they run as plain play without a cheat key.
    gKeyDown[0x10] = 0;
    for (uint32_t end = now + 200; now < end; now += 10)
      PassAt(now);
    for (int32_t i = 0; i < fighter.orders.count; ++i)
      if (fighter.orders.Waiting(i).code == 23 && (fighter.orders.Waiting(i).argA & 0xFFFF) == 4)
        return true;
    return false;
  };
  EXPECT_FALSE(goesForTheHouse()) << "the switch is off";
  Press({'T'}, now += 10);
  ASSERT_TRUE(gGame.GroupOperations);
  EXPECT_TRUE(goesForTheHouse()) << "the switch is on";
  Press({'T'}, now += 10);
  ASSERT_FALSE(gGame.GroupOperations);
  EXPECT_FALSE(goesForTheHouse()) << "the switch is off again";
  gWorld.mapa.soldierBuckets[cMapa::BucketOf(6, 14)].erase(3);
  gWorld.mapa.buildingBuckets[cMapa::BucketOf(11, 14)].erase(4);
  gGame.Relations[1][1] = gGame.Relations[2][2] = 0;
}

TEST_F(CheatKeysTest, TheSwitchTheGroupsAndTheMinimapMode) {
  gCheatSwitch = 1;
  Press({'T'}, 1100);
  EXPECT_TRUE(gGame.GroupOperations);
  Press({'T'}, 1200);
  EXPECT_FALSE(gGame.GroupOperations);

  sObjectDefinition look{};
  cUnit& member = map.JoinWorldList(map.PlaceUnit(3, 4, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  member.soldier->OwnerPlayer = console;
  cRefPtr<cTacticalGroup> empty = AdoptRef(new cTacticalGroup);
  cRefPtr<cTacticalGroup> full = AdoptRef(new cTacticalGroup);
  full->player = console;
  full->AddUnit(member, true);
  // The group without members comes first, so the test also shows that the key passes it by and
  // goes on to the next one.
  gGame.TacticalGroups = {empty, full};
  Press({'P'}, 1300);
  EXPECT_TRUE(empty->commands.empty());
  ASSERT_EQ(full->commands.size(), 1u);
  const auto* defend = dynamic_cast<const cTacCmdDefendArea*>(full->commands.front().Get());
  ASSERT_NE(defend, nullptr);
  EXPECT_EQ(defend->centre, (MapCoord{9, 15}));
  EXPECT_EQ(defend->innerRadius, 400.0f);
  EXPECT_EQ(defend->outerRadius, 1600.0f);
  EXPECT_EQ(defend->holdRadius, 100.0f);
  EXPECT_EQ(defend->engagementDistance, 16777215.0f);

  // Each press goes to the next of three modes and from the last back to the first, which gives 1,
  // 2, 0.
  std::vector<int32_t> modes;
  for (uint32_t at : {1400u, 1500u, 1600u}) {
    Press({'V'}, at);
    modes.push_back(gWorld.littleMap.mode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(CheatKeysTest, ConversionAndTheTypedKeysOfTheSides) {
  gCheatSwitch = 1;
  gGame.ClockPaused = true;
  cPlayer& first = map.AddPlayer(2);
  cPlayer& last = map.AddPlayer(3);
  // Four players besides the console: 2 and 3 are played by the computer, 4 by a user and 5 is not
  // in use. The last computer player is therefore 3, although higher numbers exist.
  map.AddPlayer(4).Control.flag = 0;
  map.AddPlayer(5).InUse = 0;
  ASSERT_EQ(first.Control.flag, 1);
  sObjectDefinition look{};
  cUnit& mine = map.JoinWorldList(map.PlaceUnit(3, 4, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  cUnit& theirs = map.JoinWorldList(map.PlaceUnit(4, 6, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  cUnit& turned = map.JoinWorldList(map.PlaceUnit(5, 8, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  mine.soldier->OwnerPlayer = turned.soldier->OwnerPlayer = console;
  theirs.soldier->OwnerPlayer = &first;
  // Both soldiers start with 10 of 50 hit points and no mana of 30, and with the same experience,
  // so the different results of the typed A come from their sides alone.
  for (cUnit* unit : {&mine, &theirs}) {
    int32_t* base = unit->soldier->BaseProps.properties;
    int32_t* current = unit->soldier->CurrentProps.properties;
    base[2] = 50;
    current[2] = 10;
    base[10] = 30;
    current[10] = 0;
    unit->soldier->Zkusenost = 5;
  }

  // E: the hovered soldier goes to the last computer player, its aura with it.
  cRefPtr<cConditionalDeployer> aura = AdoptRef(new cConditionalDeployer);
  // The range condition keeps the number of its owner itself. Unless it changes from 1 to 3 with
  // the soldier, the aura would go on working for the former side.
  cRefPtr<cInRangeConditionEx> range = AdoptRef(new cInRangeConditionEx);
  range->ownerPlayer = 1;
  aura->condition = range;
  turned.deployers.push_back(aura);
  PointAt(8, 12);
  Press({'E'}, 1100);
  EXPECT_EQ(static_cast<cPlayer*>(turned.soldier->OwnerPlayer), &last);
  EXPECT_EQ(range->ownerPlayer, 3);
  EXPECT_EQ(turned.behaviour.mode, 1u);
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('E')], 0);

  // The typed I sets the hovered unit's map flag.
  gLastChar = 'I';
  Press({}, 1200);
  EXPECT_EQ(turned.mapByte2, 1);
  EXPECT_EQ(mine.mapByte2, 0);

  // The typed A: the console side healed with experience due and full mana, the computer side
  // left with 1 hit point and the operation of key 4.
  gLastChar = 'A';
  Press({}, 1300);
  EXPECT_EQ(mine.soldier->CurrentProps.properties[2], 50);
  EXPECT_EQ(mine.soldier->CurrentProps.properties[10], 30);
  EXPECT_EQ(mine.soldier->PendingExperience, 25);
  EXPECT_EQ(theirs.soldier->CurrentProps.properties[2], 1);
  EXPECT_EQ(theirs.requests.slots[0].request.code, 11);
  EXPECT_EQ(mine.requests.slots[0].requestState, 0);
}

TEST_F(CheatKeysTest, DamageExperienceAndTheBuildingKey) {
  gCheatSwitch = 1;
  gGame.ClockPaused = true;
  sObjectDefinition look{};
  cUnit& soldier = map.JoinWorldList(map.PlaceUnit(3, 4, 12, &look, fixtures::TestMap::Part::Soldier, 1));
  soldier.soldier->OwnerPlayer = console;
  // 2000 hit points let the soldier live through both keys: D takes 1, which leaves 1999, and U
  // takes 1000, which leaves 999.
  soldier.soldier->CurrentProps.properties[2] = soldier.soldier->BaseProps.properties[2] = 2000;
  PointAt(4, 12);
  Press({'D'}, 1100);
  EXPECT_EQ(soldier.soldier->CurrentProps.properties[2], 1999);
  Press({'U'}, 1200);
  EXPECT_EQ(soldier.soldier->CurrentProps.properties[2], 999);
  const int32_t experience = soldier.soldier->Zkusenost;
  Press({'J'}, 1300);
  EXPECT_GE(soldier.soldier->Zkusenost, experience + 100);
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('J')], 1) << "J acts while held";

  // B on the soldier's own cell makes no soldier of type 101 there.
  PointAt(4, 12);
  Press({'B'}, 1400);
  EXPECT_EQ(gKeyDown[static_cast<uint8_t>('B')], 0);
  EXPECT_TRUE(gPendingNetCreations.empty());
}

TEST_F(CheatKeysTest, TheTypedWReportsTheSurfacesOfTheDevice) {
  gCheatSwitch = 1;
  // The counts and sizes of the display's own surfaces, then with three more.
  const auto report = [&](uint32_t at) {
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
    gLastChar = 'W';
    Press({}, at);
    CloseAllLogs();
    return Log();
  };
  // Reads the five totals from the closing line of the report. They start at -1, a value no count
  // can have, so a missing line is told apart from totals of 0.
  const auto totals = [](const std::string& log) {
    const size_t at = log.find("Enumeration completed ");
    std::vector<int32_t> values(5, -1);
    if (at != std::string::npos)
      std::sscanf(log.c_str() + at, "Enumeration completed Count:%d TotalSize:%d TotalSize64:%d TotalSize256:%d(%d)",
                  &values[0], &values[1], &values[2], &values[3], &values[4]);
    return values;
  };
  const std::string before = report(1100);
  ASSERT_EQ(before.rfind("Starting enumeration\n", 0), 0u) << before;
  const std::vector<int32_t> start = totals(before);
  ASSERT_NE(start[0], -1) << before;

  const auto make = [](uint32_t width, uint32_t height, uint32_t caps) {
    SurfaceDesc desc;
    desc.size = sizeof desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = width;
    desc.height = height;
    desc.caps.caps = caps;
    DdSurfacePtr surface;
    EXPECT_EQ(gDisplay.DirectDraw->CreateSurface(desc, surface), 0);
    return surface;
  };
  const DdSurfacePtr small = make(64, 64, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
  const DdSurfacePtr large = make(256, 256, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
  const DdSurfacePtr system = make(100, 20, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  const std::string after = report(1200);
  // Builds the line expected for one surface from its own description, because the pitch is the
  // device's choice. For 64 by 64 the second number is 64 * 64 * 2 = 8192, and the last is the
  // surface's address in hexadecimal.
  const auto line = [](const DdSurfacePtr& surface, const char* head) {
    SurfaceDesc desc;
    desc.size = sizeof desc;
    surface->GetSurfaceDesc(desc);
    char text[128];
    std::snprintf(text, sizeof text, "\t%s(%d) %u %d %x\n", head, desc.pitch, desc.width * desc.height * 2,
                  desc.pitch * static_cast<int32_t>(desc.height),
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.get())));
    return std::string(text);
  };
  EXPECT_NE(after.find(line(small, "Vid:1 Locvid:1 64x64")), std::string::npos) << after;
  EXPECT_NE(after.find(line(large, "Vid:1 Locvid:1 256x256")), std::string::npos) << after;
  EXPECT_NE(after.find(line(system, "Vid:0 Locvid:0 100x20")), std::string::npos) << after;
  SurfaceDesc desc;
  desc.size = sizeof desc;
  small->GetSurfaceDesc(desc);
  const int32_t smallSize = desc.pitch * 64;
  large->GetSurfaceDesc(desc);
  const int32_t largeSize = desc.pitch * 256;
  // The two surfaces in video memory raise the count by 2 and add pitch times height to the total,
  // the small one also to the total for 64 and the large one to the total for 256. The one in
  // system memory raises only the last number.
  EXPECT_EQ(totals(after), (std::vector<int32_t>{start[0] + 2, start[1] + smallSize + largeSize, start[2] + smallSize,
                                                 start[3] + largeSize, start[4] + 1}));
}

TEST_F(CheatKeysTest, RFreesTheTilesAndHLoadsThirtyTexturesAPass) {
  gCheatSwitch = 1;
  constexpr int32_t kFrames = 32;
  cTexture* frames[kFrames];
  for (int32_t i = 0; i < kFrames; ++i) {
    const std::string name = "PICTURES/t" + std::to_string(i) + ".dds";
    dir.WriteFile(name, fixtures::WriteDds16(64, 64, false, std::vector<uint16_t>(64 * 64, 0x07E0)));
    frames[i] = gDisplay.CreateTexture(name.c_str(), nullptr);
  }
  sObjectDefinition& definition = gWorld.objekty.definitions[900];
  definition.frames = frames;
  definition.Anim_Count = kFrames;
  // Counts the textures that have tiles, which is how the test sees whether a texture is loaded.
  const auto tiled = [&] {
    int32_t count = 0;
    for (cTexture* texture : frames)
      count += texture->firstTile != nullptr;
    return count;
  };
  // One texture is loaded beforehand, so that R has something to free.
  LoadTexture(frames[0]);
  ASSERT_EQ(tiled(), 1);
  Press({'R'}, 1100);
  EXPECT_EQ(tiled(), 0);
  Press({'H'}, 1200);
  // One pass loads 30 textures, so of the 32 frames two are left for the next press.
  EXPECT_EQ(tiled(), 30);
  Press({'H'}, 1300);
  EXPECT_EQ(tiled(), kFrames);
  // The definition is global and points at an array of this test, so it has to let go of it before
  // the array and the textures are gone.
  definition.frames = nullptr;
  definition.Anim_Count = 0;
  for (cTexture* texture : frames)
    gDisplay.FreeTexture(texture);
}

TEST_F(CheatKeysTest, ScrollLockToggledByTheInputScriptTurnsTheKeysOn) {
  for (const bool toggled : {false, true}) {
    SCOPED_TRACE(toggled);
    // The script presses and releases Scroll Lock before Shift and M. The cheat keys go by the
    // toggled state, which stays after the release, and not by the key being down.
    const std::string script = std::string(toggled ? "key down scrolllock\nkey up scrolllock\n" : "") +
                               "key down shift\nkey down m\n";
    InputScript input;
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, &input, &error)) << error;
    ResetWindowSystem();
    SetWindowBackend(std::make_unique<NullBackend>(std::move(input)));
    ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
    window = CreateWindow("Main", "Main", 0, 0, 0, 800, 600);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    ClearInput();
    Msg message;
    // Takes all the messages of the script before the pass, so the keys are already down when the
    // pass looks at them.
    while (PeekMessage(&message, PM_REMOVE))
      DispatchMessage(&message);
    ASSERT_NE(gKeyDown[static_cast<uint8_t>('M')], 0);
    // The money is set to 0 in each round, so the 100 of one round cannot pass for the result of
    // the other.
    console->Penize = 0;
    PassAt(toggled ? 1200 : 1100);
    EXPECT_EQ(console->Penize, toggled ? 100 : 0);
  }
}

TEST_F(CheatKeysTest, ARaceWithoutPersonTypesMakesTheEmergencySaveAndNoSoldier) {
  gCheatSwitch = 1;
  // The saver is a pair of plain function pointers and cannot capture a local, so the counter is
  // static and is set to 0 by hand.
  static int saves;
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  // Type 2 is in race 2 already, so moving these three leaves race 1 without a person type, and
  // key 0 finds nothing to choose from.
  for (int32_t id : {1, 3, 37})
    map.PersonRow(id)->Race = &gGame.Races[2];
  Press({'0'}, 1100);
  SetEmergencySaver({});
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(Soldiers().empty()) << "the creation of type 0 fails cleanly";
}

// The control groups' digit keys as window messages through the window procedure and the idle
// pass, on a world of real unit slots: four soldiers (slot 3 a hero with the least experience,
// slot 2 the most) and a building in slot 5.
class GroupKeysTest : public MainLoopTest {
protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    map.DefinePersonType(1);
    console = &map.AddPlayer(1);
    gGame.ConsolePlayer = console;
    const int32_t cells[4][2] = {{30, 30}, {34, 36}, {40, 28}, {44, 44}};
    const int32_t experience[4] = {10, 30, 5, 1};
    for (int32_t slot = 1; slot <= 4; ++slot) {
      cUnit& unit = map.PlaceUnit(slot, cells[slot - 1][0], cells[slot - 1][1], nullptr, Part::Soldier, 1);
      unit.soldier->OwnerPlayer = console;
      unit.soldier->Zkusenost = experience[slot - 1];
      map.JoinWorldList(unit);
    }
    // Slot 3 becomes a hero, which puts it first when its group is recalled: group 3 gives 3, 2
    // although slot 2 has 30 experience and slot 3 only 5.
    gWorld.objekty.units[3].soldier->HeroRow = &hero;
    map.JoinWorldList(map.PlaceUnit(5, 50, 50, nullptr, Part::Building));
    // The game view keeps the selection to soldiers the local player sees.
    map.SeeWholeMap();
    gMouseX = 400; // the mouse away from the scrolling edges
    gMouseY = 300;
  }
  void TearDown() override {
    // The hero row is a member of this fixture, so the unit in the global world must not keep
    // pointing at it.
    gWorld.objekty.units[3].soldier->HeroRow = nullptr;
    for (int32_t group = 0; group < cGame::kControlGroups; ++group) {
      gGame.Groups[group].Defined = false;
      gGame.Groups[group].Ovl.Selection.clear();
    }
    gGame.Overlay.Selection.clear();
    gGame.LastRecalledGroup = -1;
    gGame.ConsolePlayer = nullptr;
    for (int32_t slot = 1; slot <= 5; ++slot)
      map.Slot(slot);
    MainLoopTest::TearDown();
  }

  // The groups of every case before its keys: 2 = {1}, 3 = {2, 3}, 4 = {3, 4}, 9 = {4} and the
  // drag's working group 11 = {2}; no selection.
  void Prepare() {
    for (int32_t group = 0; group < cGame::kControlGroups; ++group)
      gGame.ClearGroup(group);
    for (int32_t slot = 1; slot <= 4; ++slot)
      std::memset(gWorld.objekty.units[slot].flags10, 0, sizeof gWorld.objekty.units[slot].flags10);
    // Pairs of group and slot. Slots 3 and 4 are in two of the groups behind digit keys, which
    // lets a case show what storing exclusively takes away.
    const std::pair<int32_t, int32_t> members[] = {{2, 1}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {9, 4}, {11, 2}};
    for (auto [group, slot] : members)
      gGame.AddUnitToGroup(group, &gWorld.objekty.units[slot]);
    gGame.Overlay.Selection.clear();
    gGame.LastRecalledGroup = -1;
  }

  // One pass: the keys of a step go down as messages ("^" Ctrl, "!" Alt, "+" Shift before a
  // digit; "=" leaves the digit held after the pass), the window procedure takes them, the idle
  // pass runs, and the keys go up again. Answers whether the pass centred the view, and on the
  // first selected unit's cell.
  bool Pass(const std::string& step) {
    const bool alt = step.find('!') != std::string::npos;
    const bool held = step.find('=') != std::string::npos;
    std::vector<std::pair<uint32_t, uint32_t>> downs;
    if (step.find('^') != std::string::npos)
      downs.push_back({WM_KEYDOWN, VK_CONTROL});
    if (step.find('+') != std::string::npos)
      downs.push_back({WM_KEYDOWN, VK_SHIFT});
    // While Alt is down the system sends its own key messages, for the digit as well, so both go
    // through that way and are released the same way.
    if (alt)
      downs.push_back({WM_SYSKEYDOWN, VK_MENU});
    for (char c : step)
      if (c >= '0' && c <= '9')
        downs.push_back({alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<uint32_t>(c)});
    for (auto [message, key] : downs)
      PostMessage(window, message, key, 0);
    Pump();
    // The view is put on a corner cell before every pass, away from all the soldiers, so a
    // centring shows as a changed origin even if the step before had centred on the same unit.
    gWorld.zoom.CenterOn(1, 1);
    const int32_t before[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
    PassAt(time += 100);
    const int32_t after[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
    // The keys go up again after the pass, except a digit marked as held. That one stays down for
    // the next steps, which may then be empty.
    for (auto [message, key] : downs)
      if (!(held && key >= '0' && key <= '9'))
        PostMessage(window, message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP, key, 0);
    Pump();
    if (after[0] == before[0] && after[1] == before[1])
      return false;
    // A centred view needs a selected unit, and at throws if there is none. The expected origin
    // comes from centring on that unit's cell directly.
    const cUnit& first = gWorld.objekty.units[gGame.Overlay.Selection.at(0)];
    gWorld.zoom.CenterOn(first.cellX, first.cellY);
    EXPECT_EQ(after[0], gWorld.viewOrigin[0]) << step << ": centred on the first selected unit";
    EXPECT_EQ(after[1], gWorld.viewOrigin[1]) << step;
    return true;
  }
  static void Pump() {
    Msg message;
    while (PeekMessage(&message, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  // The defined groups with their members, then each soldier's membership bytes.
  static std::string Groups() {
    // Writes the groups as text, so that one comparison shows lists and bytes together. A defined
    // group without members appears as its number alone, as in "9:". The bytes cover groups 0 to
    // 9, so slot 2 shows no 11 though it is in that group.
    std::string text;
    for (int32_t group = 0; group < cGame::kControlGroups; ++group) {
      if (!gGame.Groups[group].Defined)
        continue;
      text += std::to_string(group) + ":";
      for (int32_t slot : gGame.Groups[group].Ovl.Selection)
        text += std::to_string(slot) + ",";
      text += " ";
    }
    text += "|";
    for (int32_t slot = 1; slot <= 4; ++slot) {
      text += " " + std::to_string(slot) + ":";
      for (int32_t group = 0; group < 10; ++group)
        if (gWorld.objekty.units[slot].flags10[group] != 0)
          text += std::to_string(group);
    }
    return text;
  }

  fixtures::TestMap map{64, 64, fixtures::OnWorldMap{}};
  using Part = fixtures::TestMap::Part;
  cPlayer* console = nullptr;
  cHeroType hero;
  uint32_t time = 1100;
};

TEST_F(GroupKeysTest, TheDigitKeysStoreRecallAndCentreAsTheirModifiersSay) {
  const std::string prepared = "2:1, 3:3,2, 4:3,4, 9:4, 11:2, | 1:2 2:3 3:34 4:49";
  struct Case {
    const char* what;
    std::vector<int32_t> selection; // before the keys
    std::function<void()> before;
    std::vector<std::string> steps;
    std::vector<bool> centred;
    std::vector<int32_t> selected;
    int32_t lastRecalled;
    std::string groups;
  };
  // A digit means the group one below it, and 0 means group 9. Storing 2 and 4 under key 3 makes
  // group 2 hold them, drops slot 1 from it and takes both out of groups 3, 4 and 9, but leaves
  // the working group 11 alone. A second press of a digit centres only if no other digit came
  // between.
  const Case cases[] = {
      {"Ctrl+3 with a building selected", {1, 5}, nullptr, {"^3"}, {false}, {1, 5}, -1, prepared},
      {"Ctrl+3 stores exclusively", {2, 4}, nullptr, {"^3"}, {false}, {2, 4}, -1,
       "2:2,4, 3:3, 4:3, 9: 11:2, | 1: 2:2 3:34 4:2"},
      {"4 4 centres at the second", {}, nullptr, {"4", "4"}, {false, true}, {3, 2}, 3, prepared},
      {"4 5 4 centres only at a further 4", {}, nullptr, {"4", "5", "4", "4"}, {false, false, false, true},
       {3, 2}, 3, prepared},
      {"Alt+4 recalls and centres at once", {}, nullptr, {"!4"}, {true}, {3, 2}, 3, prepared},
      {"Ctrl+0 recalls group 9", {1}, nullptr, {"^0"}, {false}, {4}, 9, prepared},
      {"a held key acts once", {}, nullptr, {"=4", "", ""}, {false, false, false}, {3, 2}, 3, prepared},
      // 9, which no cheat key takes.
      {"cheat mode and Shift",
       {1},
       [] {
         gCheatSwitch = 1;
         gGame.AddUnitToGroup(8, &gWorld.objekty.units[4]);
         gGame.LastRecalledGroup = -1;
       },
       {"+9"},
       {false},
       {1},
       -1,
       "2:1, 3:3,2, 4:3,4, 8:4, 9:4, 11:2, | 1:2 2:3 3:34 4:489"},
      {"an emptied group stays defined",
       {1},
       [] {
         gGame.RemoveUnitFromGroup(4, &gWorld.objekty.units[3]);
         gGame.RemoveUnitFromGroup(4, &gWorld.objekty.units[4]);
       },
       {"5"},
       {false},
       {},
       4,
       "2:1, 3:3,2, 4: 9:4, 11:2, | 1:2 2:3 3:3 4:9"},
      {"an undefined group changes nothing", {1}, nullptr, {"7"}, {false}, {1}, -1, prepared},
  };
  for (const Case& c : cases) {
    Prepare();
    gGame.Overlay.Selection = c.selection;
    gCheatSwitch = 0;
    gWorld.mouseCellX = gWorld.mouseCellY = -1; // the cheat keys find no cell
    if (c.before)
      c.before();
    std::vector<bool> centred;
    for (const std::string& step : c.steps)
      centred.push_back(Pass(step));
    EXPECT_EQ(centred, c.centred) << c.what;
    EXPECT_EQ(gGame.Overlay.Selection, c.selected) << c.what;
    EXPECT_EQ(gGame.LastRecalledGroup, c.lastRecalled) << c.what;
    EXPECT_EQ(Groups(), c.groups) << c.what;
    // A case may end with its digit still held, and that must not reach the next one.
    std::memset(gKeyDown, 0, sizeof gKeyDown);
  }
  gCheatSwitch = 0;
}


// ---- the timed network messages ----

class NetMessagesTest : public MainLoopTest {
protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fixtures::WriteFontSet(dir);
    LoadFonts();
    ::net::SetNetMessageLayout(800, 600);
    ::net::ClearNetMessages();
    gDisplay.Cursor = nullptr;
    // The start-up's paper engine, on whose target the texture fonts draw.
    gBook.Init(&gDisplay.BackBuffer);
  }
  // The session pointer, the messages and the book are global. The book lets go of the back buffer
  // before the base class releases the display.
  void TearDown() override {
    gWorld.session = nullptr;
    ::net::ClearNetMessages();
    gBook.Clear();
    gBook.renderTarget = nullptr;
    MainLoopTest::TearDown();
  }
  static uint32_t Pixel(int32_t x, int32_t y) {
    SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), 0);
    const uint32_t pixel = gDisplay.BackBuffer.GetPixelLocked(x, y);
    gDisplay.BackBuffer.Unlock();
    return pixel;
  }
  // The brightest red of the back buffer in the rectangle (5 bits of the 565 pixel).
  static uint32_t BrightestRed(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // In a 565 pixel red is the top five bits, so shifting by 11 leaves a value from 0 to 31.
    // White text gives its strength directly this way, and black gives 0.
    uint32_t most = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        most = std::max(most, Pixel(x, y) >> 11);
    return most;
  }
  // Draws the list once over a black back buffer.
  static void DrawAt(fixtures::ManualClock& clock, uint32_t ms) {
    // The buffer is cleared to black first, so what is measured comes from this draw and not from
    // an earlier one.
    clock.Set(ms);
    gDisplay.BackBuffer.FillRect(0, nullptr);
    ::net::DrawNetMessages();
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const ::net::TimedNetMessage& message : ::net::gNetMessages.messages)
      texts.push_back(message.text);
    return texts;
  }
};

TEST_F(NetMessagesTest, TheLayoutFollowsTheScreen) {
  ::net::SetNetMessageLayout(1024, 768);
  // The right edge lies 10 pixels inside the screen, 1014 of 1024. For the fixture's own 800 by
  // 600 the tests below use 790 and, for the top, 29.
  EXPECT_EQ(::net::gNetMessages.rightEdge, 1014);
  EXPECT_EQ(::net::gNetMessages.top, 37);
  EXPECT_EQ(::net::gNetMessages.maximumCount, 10u);
  EXPECT_EQ(::net::gNetMessages.displaySeconds, 20u);
  EXPECT_EQ(::net::gNetMessages.rightAligned, 1);
}

TEST_F(NetMessagesTest, AFrameOfANetworkGameDrawsThemAndOneOutsideForgetsThem) {
  const auto frame = [&](uint32_t t) {
    PassAt(t);
    return Screen().Frame();
  };
  const std::vector<uint32_t> empty = frame(1100);
  clock.Set(1150);
  ::net::NetAddNetMessageImpl("AB", 0xFFFFFF);
  const ::net::TimedNetMessage& message = ::net::gNetMessages.messages.front();
  ASSERT_GT(message.width, 0);
  ASSERT_GT(message.height, 0);
  int session = 0;
  gWorld.session = reinterpret_cast<::net::NetSession*>(&session); // any session makes a network game
  const std::vector<uint32_t> drawn = frame(1200);
  // The text stands at the upper right: rows from the top, columns ending at the right edge.
  int32_t top = 600, bottom = -1, left = 800, right = -1;
  // Collects the smallest rectangle around all changed pixels. It starts inside out, with bottom
  // at -1, so a frame without any change is caught by the check after it.
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x)
      if (drawn[static_cast<size_t>(y) * 800 + x] != empty[static_cast<size_t>(y) * 800 + x]) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0);
  EXPECT_GE(top, 29);
  EXPECT_LT(bottom, 29 + message.height);
  EXPECT_GE(left, 790 - message.width);
  EXPECT_LT(right, 790);
  EXPECT_EQ(::net::gNetMessages.messages.size(), 1u);

  // Without a session the next frame must both leave the text out and empty the list, so old
  // messages do not come back in a later network game.
  gWorld.session = nullptr;
  EXPECT_EQ(frame(1300), empty);
  EXPECT_TRUE(::net::gNetMessages.messages.empty());
}

TEST_F(NetMessagesTest, TheEleventhPushesOutTheOldest) {
  for (int i = 0; i < 11; ++i)
    ::net::NetAddNetMessageImpl("A" + std::to_string(i), 0xFFFFFF);
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 10u);
  // New messages go in at the front, so A10 leads. The list holds ten, and of A0 to A10 the first
  // one, A0, has fallen off the end.
  EXPECT_EQ(texts.front(), "A10");
  EXPECT_EQ(texts.back(), "A1");
}

TEST_F(NetMessagesTest, FullStrengthForAQuarterOfTheTimeThenFadingAway) {
  clock.Set(10000);
  ::net::NetAddNetMessageImpl("AB", 0xFFFFFF);
  // A copy, not a reference: the list is empty at the end, and the size of the text is still
  // needed then.
  const ::net::TimedNetMessage message = ::net::gNetMessages.messages.front();
  const int32_t left = 790 - message.width, top = 29, right = 790, bottom = 29 + message.height;
  DrawAt(clock, 10000 + 4999);
  EXPECT_EQ(BrightestRed(left, top, right, bottom), 31u);
  // Alpha 127 at 12.5 s: half the white.
  DrawAt(clock, 10000 + 12500);
  const uint32_t half = BrightestRed(left, top, right, bottom);
  EXPECT_GE(half, 14u);
  EXPECT_LE(half, 16u);
  DrawAt(clock, 10000 + 19999);
  EXPECT_LE(BrightestRed(left, top, right, bottom), 1u);
  EXPECT_EQ(::net::gNetMessages.messages.size(), 1u);
  // At 19999 ms the message is all but invisible yet still in the list. It is dropped when the
  // full 20000 ms are reached.
  DrawAt(clock, 10000 + 20000);
  EXPECT_TRUE(::net::gNetMessages.messages.empty());
  EXPECT_EQ(BrightestRed(left, top, right, bottom), 0u);
}

TEST_F(NetMessagesTest, AMessageFromTheFutureIsDroppedAtTheNextDraw) {
  clock.Set(50000);
  ::net::NetAddNetMessageImpl("AB", 0xFFFFFF);
  // The clock has gone back behind the time the message was added. Such a message could otherwise
  // stay far too long, so it is treated as expired, and a single millisecond is enough, as the
  // second half shows.
  clock.Set(40000);
  ::net::DropExpiredNetMessages();
  EXPECT_TRUE(::net::gNetMessages.messages.empty());
  clock.Set(50000);
  ::net::NetAddNetMessageImpl("AB", 0xFFFFFF);
  DrawAt(clock, 49999);
  EXPECT_TRUE(::net::gNetMessages.messages.empty());
}

TEST_F(NetMessagesTest, TheBoxHoldsTheLinesRightAlignedOrNot) {
  // The colours carry red in the low byte, so 0x0000FF is red and 0xFF0000 is blue. The lines
  // differ in length, so the shorter one shows where its alignment puts it inside the box.
  clock.Set(1000);
  ::net::NetAddNetMessageImpl("AB", 0x0000FF);
  ::net::NetAddNetMessageImpl("ABABAB", 0xFF0000);
  int32_t width = 0, height = 0;
  for (const ::net::TimedNetMessage& message : ::net::gNetMessages.messages) {
    width = std::max(width, message.width);
    height += message.height;
  }
  // The background is grey and not black, because the box darkens what lies under it and would not
  // show on black.
  const uint32_t grey = rGBToColor(gDisplay.BackBuffer.pixelFormat, 200, 200, 200, 255);
  for (const uint8_t aligned : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(aligned);
    ::net::gNetMessages.rightAligned = aligned;
    // Lines that begin at the edge need room to the right of it.
    const int32_t x = aligned ? 790 : 100, y = 29;
    ::net::gNetMessages.rightEdge = x;
    gDisplay.BackBuffer.FillRect(grey, nullptr);
    ::net::DrawNetMessages();
    // The box reaches 4 pixels beyond the lines, and 8 on the left when they are right-aligned.
    // With the edge at 790 it runs from 782 less the width up to 794; with lines beginning at 100
    // it runs from 96 to 104 plus the width.
    const int32_t boxLeft = aligned ? x - width - 8 : x - 4;
    const int32_t boxRight = aligned ? x + 4 : x + 4 + width;
    const int32_t boxBottom = y + 4 + height;
    // Tests two opposite corners, inside and one pixel outside. Right and bottom are exclusive, so
    // the last pixel of the box is one less in both directions.
    EXPECT_NE(Pixel(boxLeft, y - 4), grey);
    EXPECT_EQ(Pixel(boxLeft - 1, y - 4), grey);
    EXPECT_EQ(Pixel(boxLeft, y - 5), grey);
    EXPECT_NE(Pixel(boxRight - 1, boxBottom - 1), grey);
    EXPECT_EQ(Pixel(boxRight, boxBottom - 1), grey);
    EXPECT_EQ(Pixel(boxRight - 1, boxBottom), grey);
    // The newest line (blue) on top, the older (red) below it; each begins where its alignment
    // puts it.
    const ::net::TimedNetMessage& newest = ::net::gNetMessages.messages.front();
    const ::net::TimedNetMessage& oldest = ::net::gNetMessages.messages.back();
    // Looks for one pixel that is clearly blue or clearly red: more than 20 of 31 in one colour
    // and less than 8 in the other. The darkened grey of the box has equal parts and fits neither.
    const auto hasColour = [&](int32_t l, int32_t t, int32_t r, int32_t b, bool blue) {
      for (int32_t py = t; py < b; ++py)
        for (int32_t px = l; px < r; ++px) {
          const uint32_t p = Pixel(px, py);
          if (blue ? (p & 0x1F) > 20 && (p >> 11) < 8 : (p >> 11) > 20 && (p & 0x1F) < 8)
            return true;
        }
      return false;
    };
    const int32_t newestLeft = aligned ? x - newest.width : x;
    const int32_t oldestLeft = aligned ? x - oldest.width : x;
    EXPECT_TRUE(hasColour(newestLeft, y, newestLeft + newest.width, y + newest.height, true));
    EXPECT_FALSE(hasColour(newestLeft, y, newestLeft + newest.width, y + newest.height, false));
    EXPECT_TRUE(hasColour(oldestLeft, y + newest.height, oldestLeft + oldest.width, y + height, false));
  }
}

} // namespace

// Element hints and sounds: the hot-key mark-up of a hint text, the desktop's hint tracking
// with its rest time, the hint box's frames above the selection panel, and element sounds on
// the capture output driven by a manual clock.
#include "papers2/hintbox.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/guihooks.h"
#include "SGO/worldframe.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "markuptest.h"
#include "papers2/combase.h"
#include "papers2/combutton.h"
#include "papers2/interface/desktop.h"
#include "papers2/guiinstall.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace hintbox_tests {
namespace {

using namespace platform;

TEST(HintBoxText, TheAmpersandMarksTheHotKey) {
  struct Case {
    const char* text;
    const char* name;
    int32_t hotKey;
  };
  const Case cases[] = {
      {"&Open", "<EGA(14)>O</RGB>pen", 'O'},
      {"Re&load", "Re<EGA(14)>l</RGB>oad", 'l'},
      {"Open", "Open", 0},
      // A closing "&" marks nothing and stays a character.
      {"Save &", "Save &", 0},
      {"&", "&", 0},
      {"a&&b", "a<EGA(14)>&</RGB>b", '&'},
  };
  for (const Case& c : cases) {
    cHintBox box;
    box.hotKey = 99;
    box.SetText(c.text, "about it");
    EXPECT_EQ(box.name, c.name) << c.text;
    EXPECT_EQ(box.hotKey, c.hotKey) << c.text;
    EXPECT_EQ(box.description, "about it");
  }
}

// The hint box on the 800 x 600 display with the mark-up fonts: a paper with a button that has
// a hint, and the selection panel's paper at the bottom.
class HintTrackingTest : public MarkupTest {
protected:
  cPaper* paper = nullptr;
  cPaper* panel = nullptr;
  cComButton* button = nullptr;
  static constexpr int32_t kPanelY = 480;

  void SetUp() override {
    // The desktop looks its frame pictures up when it starts.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    WriteFrames(test.find("NoNameFrame") == std::string::npos);
    MarkupTest::SetUp();
    gGameClock.now = 10000;
    gDarkening = 1.0f;
    gMouseX = gMouseY = 0;
    gMouseButtons = 0;
    gLastChar = 0;
    paper = gBook.NewPaper();
    paper->SetRect(200, 100, 0, 0);
    paper->dirty = 1;
    button = paper->AddButton(60, 30, 20, 20, 0, nullptr, nullptr, nullptr, nullptr);
    button->OnClick = [](cComButton*) {};
    button->SetHint("&abcd", "ABCD abcd xyz5 abcd ABCD");
    panel = gBook.NewPaper();
    panel->y = kPanelY;
    gDesktop->barPapers[cDesktop::kBarBottomRight] = panel;
    InstallGui();
  }
  void TearDown() override {
    gDesktop->barPapers[cDesktop::kBarBottomRight] = nullptr;
    gDisplay.ActiveHint = nullptr;
    SetDisplayServices(DisplayServices{});
    gWorldGuiHooks = WorldGuiHooks{};
    gWorldFrameHooks = WorldFrameHooks{};
    gGameStepInterfaceHooks = GameStepInterfaceHooks{};
    gBook.Clear();
    MarkupTest::TearDown();
  }
  static void Frame(int32_t x, int32_t y) {
    gMouseX = static_cast<uint32_t>(x);
    gMouseY = static_cast<uint32_t>(y);
    gBook.Input();
  }
  static uint32_t ScreenAt(int32_t x, int32_t y) {
    SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), DD_OK);
    const uint32_t p = gDisplay.BackBuffer.GetPixelLocked(x, y);
    gDisplay.BackBuffer.Unlock();
    return p;
  }
  // The overlay hint drawn as the display draws it, on a cleared back buffer.
  static void DrawHintNow() {
    gDisplay.BackBuffer.FillRect(0, nullptr);
    gBook.BeginDraw();
    if (GetDisplayServices().drawHint && gDisplay.ActiveHint)
      GetDisplayServices().drawHint(gDisplay.ActiveHint, 0, 0);
    gBook.EndDraw();
  }
  static bool AnythingDrawn() {
    SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), DD_OK);
    bool any = false;
    for (int32_t y = 0; y < 600 && !any; y += 2)
      for (int32_t x = 0; x < 800 && !any; x += 2)
        any = gDisplay.BackBuffer.GetPixelLocked(x, y) != 0;
    gDisplay.BackBuffer.Unlock();
    return any;
  }
  static void Measure(const std::string& text, int32_t* w, int32_t* h) {
    cMarkupScript object;
    *w = *h = 0;
    Markup().currentFont = MarkupFont7x13();
    FormatMarkupText(&object, text, 380, w, h, false, false);
    object.Free();
  }
  // Frame pictures small enough for one texture cell each.
  void WriteFrames(bool nameFrame) {
    dir.WriteFile("PICTURES/hint2.dds",
                  fixtures::WriteDds16(32, 32, true, std::vector<uint16_t>(32 * 32, 0xFF00)));
    if (nameFrame)
      dir.WriteFile("PICTURES/hint2name.dds",
                    fixtures::WriteDds16(40, 16, true, std::vector<uint16_t>(40 * 16, 0xF0F0)));
  }
  void CheckFrames(bool nameFrame) {
    Frame(30, 30);
    gGameClock.now += 400;
    const cFont* savedFont = Markup().currentFont;
    const int32_t savedColour = Markup().currentColour;
    DrawHintNow();
    EXPECT_EQ(Markup().currentFont, savedFont);
    EXPECT_EQ(Markup().currentColour, savedColour);

    int32_t w1, h1, w2, h2;
    Measure(button->hint->name, &w1, &h1);
    Measure(button->hint->description, &w2, &h2);
    ASSERT_GT(w1, 0);
    ASSERT_GT(w2, 0);
    const int32_t S = 800, P = kPanelY;
    const auto A = static_cast<int32_t>(static_cast<int32_t>(w1 * 1.2) * 1.46);
    const int32_t B = std::min(static_cast<int32_t>(w2 * 1.16), 435);
    const auto C = static_cast<int32_t>(h2 * 1.44 + 20);
    const int32_t NW = nameFrame ? 40 : 0, NH = nameFrame ? 16 : 0;
    const int32_t L = S - B + B * 21 / 435 - (NW ? A * 50 / NW : 0);
    const int32_t T = P - C + C * 17 / 162 - 20;
    const std::vector<uint32_t> ours = Screen();
    // The two frame pictures drawn alone where they belong.
    gDisplay.BackBuffer.FillRect(0, nullptr);
    gBook.BeginDraw();
    gBook.hintFrameImage->DrawStretched(DdRect{S - B, P - C, S, P}, nullptr, 255);
    if (nameFrame)
      gBook.hintNameFrameImage->DrawStretched(DdRect{L, T, L + A, T + NH}, nullptr, 255);
    gBook.EndDraw();
    const std::vector<uint32_t> frames = Screen();
    const uint32_t frame = frames[static_cast<size_t>((P - C + 1) * 800 + S - B + 1)];
    const uint32_t name = nameFrame ? frames[static_cast<size_t>((T + 1) * 800 + L + 1)] : 1u;
    EXPECT_NE(frame, 0u);
    EXPECT_NE(name, 0u);
    EXPECT_NE(name, frame);
    int framePixels = 0, namePixels = 0, covered = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      framePixels += frames[i] == frame;
      namePixels += frames[i] == name;
      // A frame pixel of ours is one of the frames, and every frame pixel is drawn: by the
      // frame or by the text over it.
      if (ours[i] == frame || ours[i] == name) {
        EXPECT_EQ(frames[i], ours[i]) << "pixel " << i % 800 << "," << i / 800;
      }
      if (frames[i] == frame || frames[i] == name) {
        EXPECT_NE(ours[i], 0u) << "pixel " << i % 800 << "," << i / 800;
        covered += ours[i] == frames[i];
      }
    }
    EXPECT_GT(framePixels, B * C / 2);
    EXPECT_EQ(namePixels > 0, nameFrame);
    EXPECT_GT(covered, (framePixels + namePixels) * 3 / 4) << "the texts cover little";
  }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> pixels;
    SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), DD_OK);
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x)
        pixels.push_back(gDisplay.BackBuffer.GetPixelLocked(x, y));
    gDisplay.BackBuffer.Unlock();
    return pixels;
  }
};

TEST_F(HintTrackingTest, TheHintWaitsForTheMouseToRest) {
  Frame(30, 30);
  ASSERT_EQ(gBook.hoveredElement, button);
  EXPECT_EQ(gDisplay.ActiveHint, button->hint);
  EXPECT_EQ(button->hint->time, 10000);
  gGameClock.now = 10349;
  Frame(30, 30);
  DrawHintNow();
  EXPECT_FALSE(AnythingDrawn()) << "349 ms of rest";
  gGameClock.now = 10350;
  Frame(30, 30);
  DrawHintNow();
  EXPECT_TRUE(AnythingDrawn());

  // A move restarts the wait.
  gGameClock.now = 10400;
  Frame(31, 30);
  EXPECT_EQ(button->hint->time, 10400);
  gGameClock.now = 10700;
  DrawHintNow();
  EXPECT_FALSE(AnythingDrawn());
  gGameClock.now = 10750;
  DrawHintNow();
  EXPECT_TRUE(AnythingDrawn());

  // Without a selection-panel paper nothing is drawn.
  gDesktop->barPapers[cDesktop::kBarBottomRight] = nullptr;
  DrawHintNow();
  EXPECT_FALSE(AnythingDrawn());
  gDesktop->barPapers[cDesktop::kBarBottomRight] = panel;

  // A disabled element shows no new hint; off every element the hint goes.
  Frame(150, 80);
  EXPECT_EQ(gDisplay.ActiveHint, nullptr);
  button->enabled = 0;
  paper->flags = kPaperNoScrollBar; // every element takes the mouse
  Frame(30, 30);
  EXPECT_EQ(gBook.hoveredElement, button);
  EXPECT_EQ(gDisplay.ActiveHint, nullptr);

  // Releasing the element stops its hint being shown.
  button->enabled = 1;
  Frame(30, 31);
  ASSERT_EQ(gDisplay.ActiveHint, button->hint);
  paper->EraseElement(button, true);
  Frame(30, 31);
  EXPECT_EQ(gDisplay.ActiveHint, nullptr);
}

// The hint box lays its texts out in its own font and colours, and gives the mark-up state back
// as it found it: the defaults a script set included.
TEST_F(HintTrackingTest, AHintLeavesTheDefaultFontAndColourAScriptSet) {
  DefaultFontVar variable(&gScriptFileGlobals.style);
  const ScriptConstant big(3, false); // the value FBIG gives
  variable.SetValue(nullptr, &big);
  const int32_t colour = Markup().style.defaultRGB;
  Frame(30, 30);
  gGameClock.now += 400;
  DrawHintNow();
  ASSERT_TRUE(AnythingDrawn());
  ScriptConstant now;
  variable.Evaluate(nullptr, &now);
  EXPECT_EQ(now.intValue, 3);
  EXPECT_EQ(Markup().style.defaultRGB, colour);
  const ScriptConstant small(1, false);
  variable.SetValue(nullptr, &small);
}

// While the hint shown is the date element's ("<DateTime>"), the game step rebuilds the date text
// at each new minute; with another hint, or none, the text stays.
TEST_F(HintTrackingTest, TheGameStepBuildsTheDateTextWhileTheDateHintIsShown) {
  const std::string keptText = gGame.Timers.DateText;
  const int32_t keptCalendar = gGame.Timers.Calendar;
  const auto nextMinute = [] {
    gGame.Timers.Calendar = CalendarSeconds(100, 1, 7, 9, 5, 55);
    for (int i = 0; i < 10 && gGame.Timers.Now().minute == 5; ++i)
      gGame.Tick();
  };
  gGame.Timers.DateText = "old";
  Frame(30, 30); // the button's hint, another description
  ASSERT_EQ(gDisplay.ActiveHint, button->hint);
  nextMinute();
  EXPECT_EQ(gGame.Timers.DateText, "old");
  Frame(150, 80); // no hint
  nextMinute();
  EXPECT_EQ(gGame.Timers.DateText, "old");
  button->SetHint("Date", "<DateTime>");
  Frame(30, 30);
  nextMinute();
  EXPECT_EQ(gGame.Timers.DateText, FormatDateText(gGame.Timers));
  EXPECT_NE(gGame.Timers.DateText, "old");
  gGame.Timers.DateText = keptText;
  gGame.Timers.Calendar = keptCalendar;
}

// The world frame's texts: mark-up on the back buffer in the sentence font and the colour given,
// with the mark-up state given back; and its test for a paper that pauses the game.
TEST_F(HintTrackingTest, TheWorldFramesTextsAndPausingPapersAfterInstall) {
  ASSERT_NE(gWorldFrameHooks.drawMarkupText, nullptr);
  ASSERT_NE(gWorldFrameHooks.flaggedPaperOpen, nullptr);
  const auto drawn = [](const std::function<void()>& draw) {
    gDisplay.BackBuffer.FillRect(0, nullptr);
    gBook.BeginDraw();
    draw();
    FlushFontBatches();
    gBook.EndDraw();
    return Screen();
  };
  MarkupState& m = Markup();
  const cFont* font = m.currentFont;
  const int32_t colour = m.currentColour, defaultColour = m.style.defaultRGB;
  const std::vector<uint32_t> ours =
      drawn([] { gWorldFrameHooks.drawMarkupText("abcd ABCD", 40, 50, 255, 255, 255, 255); });
  EXPECT_EQ(m.currentFont, font);
  EXPECT_EQ(m.currentColour, colour);
  EXPECT_EQ(m.style.defaultRGB, defaultColour);
  const std::vector<uint32_t> expected = drawn([] {
    MarkupState& s = Markup();
    s.style.defaultFont = s.currentFont = MarkupFont10x18();
    s.style.defaultRGB = s.currentColour = static_cast<int32_t>(gDisplay.BackBuffer.toColor(255, 255, 255, 255));
    DrawMarkupText(&gDisplay.BackBuffer, 40, 50, "abcd ABCD", true);
  });
  m.currentFont = m.style.defaultFont = const_cast<cFont*>(font);
  m.currentColour = colour;
  m.style.defaultRGB = defaultColour;
  EXPECT_EQ(ours, expected);
  EXPECT_NE(std::count(ours.begin(), ours.end(), 0u), static_cast<std::ptrdiff_t>(ours.size())) << "drawn";

  // A talking soldier's sentence in colour 15 of the table for the console player's soldier, 12
  // for another player's.
  cPlayer console, other;
  cPlayer* const keptConsole = gGame.ConsolePlayer;
  gGame.ConsolePlayer = &console;
  cUnit& talker = gWorld.objekty.units[5];
  talker.flags = kUnitAlive;
  // A few cells into the view, whatever an earlier test left in the slot and where it left the
  // view.
  talker.cellX = gWorld.viewOrigin[0] + 2;
  talker.cellY = gWorld.viewOrigin[1] + 4;
  talker.offsetInUse = &talker.offsetA;
  talker.offsetA.Clear();
  talker.soldier = new cSoldier;
  talker.soldier->TalkText = std::make_unique<std::string>("abcd");
  cUnit* const keptHead = gWorld.soldierListHead;
  gWorld.soldierListHead = &talker;
  for (auto [owner, index] : {std::pair{&console, 15}, std::pair{&other, 12}}) {
    talker.soldier->OwnerPlayer = owner;
    const std::vector<uint32_t> sentence = drawn([] { gWorld.DrawSpeechTexts(); });
    const uint8_t* c = Palette16[index];
    const uint32_t want = gDisplay.BackBuffer.toColor(c[2], c[1], c[0], 255);
    EXPECT_NE(std::find(sentence.begin(), sentence.end(), want), sentence.end()) << "colour " << index;
  }
  gWorld.soldierListHead = keptHead;
  gGame.ConsolePlayer = keptConsole;
  talker.Clear();
  talker.flags = 0;

  EXPECT_FALSE(gWorldFrameHooks.flaggedPaperOpen());
  panel->flags |= kPaperPausing;
  EXPECT_TRUE(gWorldFrameHooks.flaggedPaperOpen());
  panel->flags &= ~kPaperPausing;
  EXPECT_FALSE(gWorldFrameHooks.flaggedPaperOpen());
}

// The box at the right edge on the panel's top, and the name frame above it; without a name
// frame picture (width 0) there is no name frame.
TEST_F(HintTrackingTest, TheFramesStandOnTheSelectionPanelAtTheRightEdge) { CheckFrames(true); }

TEST_F(HintTrackingTest, NoNameFrameWhileItsPictureHasNoWidth) { CheckFrames(false); }

// Element sounds on the capture output, with a manual clock behind the sound device.
class ElementSoundTest : public testing::Test {
protected:
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
  DebugOutputSink previousSink = nullptr;
  cPaper* paper = nullptr;
  static inline std::string debugText;

  void SetUp() override {
    previousClock = SetClockSource(&clock);
    clock.Set(100000);
    AudioSettings settings;
    settings.output = AudioOutput::Capture;
    SetAudioSettings(settings);
    gSoundOn = true;
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
    debugText.clear();
    previousSink = SetDebugOutputSink([](const char* text) { debugText += text; });
    paper = gBook.NewPaper();
  }
  void TearDown() override {
    gBook.Clear();
    SetDebugOutputSink(previousSink);
    StopAllSounds(true);
    ShutdownSoundSystem();
    gSoundOn = true;
    SetAudioSettings(AudioSettings{AudioOutput::Null, {}, {}});
    SetClockSource(previousClock);
  }
  // The main loop's sound service for ms of time.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      clock.Set(clock.precise + 10);
      UpdateSound();
    }
  }
  void Tone(const std::string& name, uint32_t frames) {
    if (name.find(".ogg") != std::string::npos)
      dir.WriteFile(name, fixtures::EncodeOgg(2, 44100, fixtures::TestTone(frames, 2)));
    else
      dir.WriteFile(name, fixtures::PcmWav(2, 44100, fixtures::TestTone(frames, 2)));
  }
  cComBase* Element() {
    auto* e = new cComBase;
    paper->AddElement(e);
    return e;
  }
};

TEST_F(ElementSoundTest, TheOggFormIsPreferredAndAMissingOneIsReported) {
  Tone("s/click.wav", 4410);
  Tone("s/click.ogg", 4410);
  Tone("s/beep.wav", 4410);
  cComBase* a = Element();
  AttachElementSoundAndMover(a, "s/click.wav");
  EXPECT_EQ(debugText, "");
  EXPECT_GT(a->soundIndex, 0);
  EXPECT_EQ(a->soundIndex, FindSoundIndexByName("s/click.ogg"));
  EXPECT_EQ(FindSoundIndexByName("s/click.wav"), -1);
  EXPECT_TRUE(FindSoundById(a->soundIndex)->IsPlaying());

  cComBase* b = Element();
  AttachElementSoundAndMover(b, "s/beep.wav");
  EXPECT_EQ(debugText, "Not exist s/beep.ogg\n");
  EXPECT_EQ(b->soundIndex, FindSoundIndexByName("s/beep.wav"));
  EXPECT_TRUE(FindSoundById(b->soundIndex)->IsPlaying());

  cComBase* c = Element();
  AttachElementSoundAndMover(c, "s/none.wav");
  EXPECT_EQ(c->soundIndex, -1);
}

TEST_F(ElementSoundTest, CloseWithSoundClosesThePaperOnceTheSoundEnded) {
  Tone("s/short.wav", 8820); // 0.2 s
  cComBase* e = Element();
  e->closeWithSound = 1;
  AttachElementSoundAndMover(e, "s/short.wav");
  ASSERT_GT(e->soundIndex, 0);
  Run(100);
  e->OnMouse(0, 0);
  EXPECT_EQ(paper->closeRequest, 0);
  Run(2500);
  ASSERT_FALSE(FindSoundById(e->soundIndex)->IsPlaying());
  EXPECT_EQ(paper->closeRequest, 0) << "only the element's mouse step closes";
  e->OnMouse(0, 0);
  EXPECT_EQ(paper->closeRequest, 1);

  // A sound that failed to load never closes the paper.
  cPaper* other = gBook.NewPaper();
  auto* failed = new cComBase;
  other->AddElement(failed);
  failed->closeWithSound = 1;
  AttachElementSoundAndMover(failed, "s/missing.wav");
  EXPECT_EQ(failed->soundIndex, -1);
  Run(1000);
  failed->OnMouse(0, 0);
  EXPECT_EQ(other->closeRequest, 0);
}

TEST_F(ElementSoundTest, ReleasingAnElementFadesItsSoundOverTwoSeconds) {
  Tone("s/long.wav", 44100 * 6);
  cComBase* e = Element();
  AttachElementSoundAndMover(e, "s/long.wav");
  const int32_t index = e->soundIndex;
  ASSERT_GT(index, 0);
  SoundStream* sound = FindSoundById(index);
  Run(200);
  paper->FreeElements();
  EXPECT_TRUE(sound->IsPlaying()) << "faded, not cut";
  Run(1500);
  EXPECT_TRUE(sound->IsPlaying());
  Run(1000);
  EXPECT_FALSE(sound->IsPlaying()) << "a six-second sound ended by the fade";
}

} // namespace

}  // namespace hintbox_tests

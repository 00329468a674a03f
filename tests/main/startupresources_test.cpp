// The whole start in process on the content fixture: the main window with its display, the
// start-up resources behind the loading screen and what they leave, the race fonts and cursors
// by their tables, SetVideoMode and the change of display mode it leads to, the release of the
// display's dependants with the captured frames, the F12 picture, and the main window itself.
#include "main/displayrelease.h"
#include "main/globals.h"
#include "main/mainloop.h"
#include "main/mainwindow.h"
#include "main/startupresources.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/fontpage.h"
#include "fixtures/manualclock.h"
#include "fixtures/startupcontent.h"
#include "natives/registry.h"
#include "papers2/book.h"
#include "platform/audio/audiodevice.h"
#include "platform/messagebox.h"
#include "platform/runtimerandom.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace startupresources_tests {

namespace {

using namespace platform;

// Every test here starts from a directory holding the start-up content, a clock under the test's
// control, a window backend without a real screen and the sound off. Much of what the tests touch
// is global, so a global that a test changes must be put back by TearDown or by the test itself,
// or it leaks into the next one.
class WholeStartTest : public DisplayTest {
protected:
  // The base set-up comes first because the content is written into its directory. The backend has
  // to be in place before a test calls Open, and gSoundOn must be false by then too, since
  // CreateMainWindow starts the sound when it is set.
  void SetUp() override {
    DisplayTest::SetUp();
    ResetDisplay();
    // The source installed is a member of the fixture and dies with it, so the former one is kept
    // for TearDown to put back; otherwise the global clock would point at a destroyed object.
    previousClock = SetClockSource(&clock);
    fixtures::WriteStartupContent(dir);
    ResetWindowSystem();
    SetWindowBackend(std::make_unique<NullBackend>());
    gSoundOn = false;
    gShowCommand = 1; // as the program's entry receives it
    std::snprintf(gLanguageFile, sizeof gLanguageFile, "%s", "DATA/!cesky.txt");
  }
  // Resources go first, while the window and the manual clock still exist; the window pointer, the
  // window system and the clock follow. The plain assignments put back the values that tests
  // overwrite, such as the 640 x 480 capture size.
  void TearDown() override {
    // With true the release leaves the language and the scripts alone, so both are freed
    // separately in the next two lines.
    ReleaseDisplayResources(true);
    ReleaseScriptGlobals();
    gLang.Free();
    gGame.ClockTimers[0] = nullptr;
    gMainWindow = nullptr;
    gRequestedWidth = gRequestedHeight = 0;
    gCursorRace = 1;
    gScriptFileGlobals.ScriptPath.clear();
    gCaptureWidth = 640;
    gCaptureHeight = 480;
    gSoundOn = true;
    ResetWindowSystem();
    SetClockSource(previousClock);
    DisplayTest::TearDown();
  }
  // The window and display as the start makes them, windowed.
  void Open(int32_t width, int32_t height) { ASSERT_EQ(CreateMainWindow(width, height, true), 0); }
  // The logs are closed before the file is read, so text still buffered in an open log is not
  // missed. A test that wants only the lines of one step empties mok.log just before that step.
  std::string FreshLog() {
    CloseAllLogs();
    return Log();
  }
  // Returns the raw value in the back buffer's own pixel format, so it can be compared with the
  // result of Colour but not with a plain RGB number. The buffer is locked for one read and
  // released again, which leaves it free for the next drawing call.
  static uint32_t Pixel(int32_t x, int32_t y) {
    SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), 0);
    const uint32_t pixel = gDisplay.BackBuffer.GetPixelLocked(x, y);
    gDisplay.BackBuffer.Unlock();
    return pixel;
  }
  // Reads the format from the live back buffer, so it is usable only after Open.
  static uint32_t Colour(uint8_t r, uint8_t g, uint8_t b) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, r, g, b, 255);
  }

  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
};

TEST_F(WholeStartTest, TheLoadNamesItsStepsAndLeavesFontsCursorsAndTheArrow) {
  Open(1024, 768);
  dir.WriteFile("mok.log", "");
  LoadStartupResources(false);
  // The added newline lets the very first log line match too, as the search below looks for a
  // newline followed by the step.
  const std::string log = "\n" + FreshLog();
  // The step lines in order at the line's start, no tab before them.
  size_t at = 0;
  for (const char* line : {"loading cursors\n", "initing SGO\n", "initing zoom\n", "initing terraings\n",
                           "initing objects\n", "initing animations\n", "initing effects\n", "initing desktops\n",
                           "initing reports\n", "initing game rules\n", "init completed\n"}) {
    const size_t found = log.find(std::string("\n") + line, at);
    ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << log;
    // Moves one character on, not past the whole match: the newline ending this line is also the
    // one that must precede the next step, so steps on adjacent lines are still found. Starting
    // from here also enforces the order.
    at = found + 1;
  }
  EXPECT_TRUE(log.ends_with("init completed\n")) << log;
  // What the loaders write is one tab in.
  EXPECT_NE(log.find("\n\t", log.find("initing game rules\n")), std::string::npos) << log;
  EXPECT_EQ(log.find("registering sounds"), std::string::npos) << "sound is off";
  EXPECT_FALSE(gSoundOn);

  // The fonts with their cells, the 51 x 45 one among them, each white.
  EXPECT_EQ(FontOfPage("F53x47.dds")->advance, 51);
  EXPECT_EQ(FontOfPage("F53x47.dds")->cellHeight, 45);
  EXPECT_EQ(FontOfPage("f08x14s.bmp")->currentColor, static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)));
  EXPECT_EQ(FontSlot(8).advance, 12);
  EXPECT_EQ(FontSlot(9).cellHeight, 23);
  // The start race comes from the generator seeded with the calendar time.
  RuntimeSrand(CalendarSeconds());
  // Seeding again with the same seconds repeats the sequence, as the test does not move the clock.
  // This holds only while the race is the first number drawn after the load seeds the generator;
  // the remainder plus one gives 1 to 4.
  EXPECT_EQ(gCursorRace, RuntimeRand() % 4 + 1);
  // The command cursors by their table.
  struct CursorCase {
    const cCursor* cursor;
    int32_t x, y, frames;
    bool pingPong;
    int32_t delay;
  };
  // Columns are hot spot x and y, frame count, ping-pong and frame delay. The cursors with a
  // single frame have a delay of 0.
  const CursorCase cursors[] = {
      {&gCursorHodiny, 18, 18, 8, false, 333}, {&gCursorLupa, 10, 8, 1, false, 0},
      {&gCursorBota, 10, 15, 1, false, 0},     {&gCursorAttack, 12, 12, 1, false, 0},
      {&gCursorZakaz, 18, 15, 8, true, 333},   {&gCursorZakaz2, 18, 15, 8, true, 333},
      {&gCursorMapa, 16, 12, 16, false, 100},  {&gCursorArrowNoClick, 15, 15, 16, true, 333},
  };
  for (const CursorCase& c : cursors) {
    // Gives the row's index for a failure message. The loop variable must stay a reference, since
    // the subtraction needs the address of the element inside the array.
    SCOPED_TRACE(&c - cursors);
    EXPECT_TRUE(c.cursor->surface);
    EXPECT_EQ(c.cursor->hotSpotX, c.x);
    EXPECT_EQ(c.cursor->hotSpotY, c.y);
    EXPECT_EQ(c.cursor->frameCount, c.frames);
    EXPECT_EQ(c.cursor->frameHeight, 8) << "frames stacked 8 pixels high";
    EXPECT_EQ(c.cursor->pingPong, c.pingPong);
    EXPECT_EQ(c.cursor->frameDelay, c.delay);
  }
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow);
  // The load puts the mouse in the middle of the buffer: 1024 / 2 = 512 and 768 / 2 = 384.
  EXPECT_EQ(gMouseX, 512u);
  EXPECT_EQ(gMouseY, 384u);
  // The loading screen's pictures are gone; the world, the papers and the rules are there.
  EXPECT_FALSE(gLoadingBackground.surface);
  EXPECT_FALSE(gLoadingFrame.surface);
  EXPECT_EQ(gBook.renderTarget, &gDisplay.BackBuffer);
  EXPECT_STREQ(gLang.GetText("lHello"), "Ahoj");
}

TEST_F(WholeStartTest, AReloadKeepsTheNamesTheTextsAndTheMusicAndLoadsTheRest) {
  Open(1024, 768);
  LoadStartupResources(false);
  // A different text under the same key makes a second reading visible: it would turn \"Ahoj\"
  // into \"Nazdar\".
  dir.WriteFile("DATA/!cesky.txt", "lHello=Nazdar\n");
  dir.WriteFile("mok.log", "");
  // With the fonts freed first, the advance checked at the end can only come from the second load.
  FreeFonts();
  LoadStartupResources(true);
  EXPECT_STREQ(gLang.GetText("lHello"), "Ahoj") << "the language texts are not read again";
  const std::string log = FreshLog();
  for (const char* line : {"loading cursors\n", "initing objects\n", "initing game rules\n", "init completed\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(FontOfPage("Numbers.dds")->advance, 12) << "the fonts are loaded again";
}

TEST_F(WholeStartTest, TheLoadingScreenDrawsTheBarByThePercentAndKeepsTheLastText) {
  Open(1024, 768);
  // The fonts and the three pictures are loaded by hand because LoadStartupResources drops the
  // frame and background again before it returns, leaving nothing to draw with.
  LoadFonts();
  gLoadingFrame.LoadBMP("script/Progress/InitProgress.bmp", DDSCAPS_OFFSCREENPLAIN, false);
  // Black becomes transparent in the frame, so the bar and the background show through its inside.
  gLoadingFrame.SetColorKey(0);
  gLoadingBackground.LoadBMP("SCRIPT/image/uvod-screen1280.bmp", DDSCAPS_OFFSCREENPLAIN, false);
  gLoadingBar.LoadBMP("script/Progress/status.bmp", DDSCAPS_OFFSCREENPLAIN, false);
  // y0 = 768 x 690 / 768, x0 = (1024 - 312) / 2; the bar starts at (x0 + 48, y0 + 8) and is
  // 216 x percent / 100 wide; inside the frame the transparent black shows what is below.
  const int32_t x0 = (1024 - fixtures::kLoadingFrameWidth) / 2, y0 = 690;
  const uint32_t blue = Colour(0, 0, 255), red = Colour(255, 0, 0), white = Colour(255, 255, 255);
  struct Case {
    int32_t percent;
    int32_t x;
    uint32_t expected;
  };
  // Each pair straddles the bar's right edge. At 50 percent it is 216 x 50 / 100 = 108 wide, so
  // column 107 is the last red one and 108 already background; at 100 the edge lies between 215
  // and 216. At 0 not even the first column is red.
  const Case cases[] = {{0, 0, blue}, {50, 107, red}, {50, 108, blue}, {100, 215, red}, {100, 216, blue}};
  for (const Case& c : cases) {
    ShowLoadingProgress(c.percent, "krok");
    EXPECT_EQ(Pixel(x0 + 48 + c.x, y0 + 20), c.expected) << c.percent << " at " << c.x;
  }
  EXPECT_EQ(Pixel(x0, y0), white) << "the frame";
  EXPECT_EQ(Pixel(3, 3), blue) << "the background stretched over the whole buffer";
  EXPECT_EQ(gLoadingPercent, 100);
  ShowLoadingProgress(40, "");
  EXPECT_EQ(gLoadingText, "krok") << "an empty text keeps the last";
  // The percent is taken over even when the text is empty, and it may go down as well as up.
  EXPECT_EQ(gLoadingPercent, 40);
}

TEST_F(WholeStartTest, RaceFontsAndCursorsByTheirTables) {
  Open(800, 600);
  SetTransparentColor();
  ::unlink(dir.File("PICTURES/FONTS/f12x22-clovek.dds").c_str());
  // One missing font file is enough for a false result. The other race loads from files of its own
  // and still succeeds.
  EXPECT_FALSE(LoadRaceFonts(1));
  EXPECT_TRUE(LoadRaceFonts(2));
  struct Case {
    int32_t race;
    int32_t cursorRace;
    int32_t arrowX, arrowY;
    int32_t noX, noY;
  };
  // The order of the rows matters: 0 and -1 stand for the race already set, so the row with 0
  // expects the 2 left by the row before it, and the row with -1 expects the 4.
  const Case cases[] = {{2, 2, 10, 10, 15, 15}, {0, 2, 10, 10, 15, 15}, {1, 1, 1, 1, -4, -3},
                        {3, 3, 1, 1, -3, -3},   {4, 4, 2, 1, -4, -3},   {-1, 4, 2, 1, -4, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.race);
    EXPECT_TRUE(LoadRaceCursors(c.race));
    EXPECT_EQ(gCursorRace, c.cursorRace);
    // The expected arrow hot spot is split over two cursors, x read from the plain arrow and y
    // from the pressed one, so a row checks that both were loaded.
    EXPECT_EQ(gCursorArrow.hotSpotX, c.arrowX);
    EXPECT_EQ(gCursorArrowDown.hotSpotY, c.arrowY);
    EXPECT_EQ(gCursorArrowNo.hotSpotX, c.noX);
    EXPECT_EQ(gCursorArrowNo.hotSpotY, c.noY);
    EXPECT_EQ(gCursorArrowClick.frameCount, 8);
    EXPECT_TRUE(gCursorArrowClick.pingPong);
    EXPECT_EQ(gCursorArrowClick.frameDelay, 16);
  }
  // A race the cursors do not know loads nothing and is no failure.
  gCursorArrow.hotSpotX = 99;
  EXPECT_TRUE(LoadRaceCursors(7));
  EXPECT_EQ(gCursorArrow.hotSpotX, 99);
  // Race 0 now means race 2, whose pressed arrow is the file damaged in the next line.
  gCursorRace = 2;
  dir.WriteFile("PICTURES/CURSORS/barbar-arrow-down.bmp", "BM damaged");
  EXPECT_FALSE(LoadRaceCursors(0));
  // The last successful row left -4 here, so 15 can only come from a load made after the damaged
  // file was met.
  EXPECT_EQ(gCursorArrowNo.hotSpotX, 15) << "the loads after the failed one go on";

  // SetFontRace as a script calls it: the barbarians' fonts and cursors.
  RegisterScriptGlobals();
  dir.WriteFile("race.scr", "function Barbar() { SetFontRace(2); return 0; }\n");
  // Freed so that the glyph texture checked at the end proves a fresh load; the cursor race is set
  // to 1 in the next line for the same reason.
  FontSlot(8).Free();
  gCursorRace = 1;
  RunScriptFile("race.scr", "Barbar");
  EXPECT_EQ(gCursorRace, 2);
  EXPECT_EQ(gCursorArrowClick.hotSpotX, 10);
  EXPECT_NE(FontSlot(8).glyphTexture, nullptr);
}

TEST_F(WholeStartTest, SetVideoModeAsAScriptCallsItAndAModeChangeRestartsTheScripts) {
  Open(1024, 768);
  RegisterScriptGlobals();
  RegisterDisplayModeNative();
  dir.WriteFile("mode.scr", "function One() { SetVideoMode(800); return 0; }\n"
                            "function Texts() { SetVideoMode(\"1280\", \"1024\"); return 0; }\n"
                            "function Floats() { SetVideoMode(800.9, 600.2); return 0; }\n"
                            "function None() { SetVideoMode(); return 0; }\n"
                            "function Three() { SetVideoMode(800, 600, 5); return 0; }\n"
                            "function Height() { SetVideoMode(1024, 600); return 0; }\n");
  struct Case {
    const char* function;
    int32_t width, height;
  };
  // Texts are converted and fractions cut off, so 800.9 and 600.2 give 800 and 600. A lone width
  // leaves the height at 768, while no argument or three give 1024 x 768, the third form ignoring
  // the 800 and 600 it was passed.
  for (const Case& c : {Case{"One", 800, 768}, Case{"Texts", 1280, 1024}, Case{"Floats", 800, 600},
                        Case{"None", 1024, 768}, Case{"Three", 1024, 768}}) {
    // Starting from 1 x 1 shows that the call itself wrote both values, even where they equal the
    // size the window already has.
    gRequestedWidth = gRequestedHeight = 1;
    RunScriptFile("mode.scr", c.function);
    EXPECT_EQ(gRequestedWidth, c.width) << c.function;
    EXPECT_EQ(gRequestedHeight, c.height) << c.function;
  }
  // A new height at the same width changes nothing.
  RunScriptFile("mode.scr", "Height");
  ApplyRequestedDisplayMode();
  EXPECT_EQ(gDisplay.Height, 768);

  // A new width: released, made again at the size in the same window, loaded again, and the
  // scripts restarted through main of index.scr and VideoMenu of globfunc.scr.
  LoadStartupResources(false);
  RegisterDisplayModeNative();
  // main appends to a variable that Log returns, so the text read at the end tells both that main
  // ran and how often: a second run would give \"main main \".
  dir.WriteFile("SCRIPT/index.scr", "variable log := \"\";\n"
                                    "function main() { log := log + \"main \"; return 0; }\n"
                                    "function Log() { return log; }\n");
  dir.WriteFile("SCRIPT/globfunc.scr", "function VideoMenu() { DeleteFile(\"video.flag\"); return 0; }\n");
  // VideoMenu deletes this file, which gives the test a trace of its run outside the scripts.
  dir.WriteFile("video.flag", "");
  gScriptFileGlobals.ScriptPath = "SCRIPT/";
  // The script only records the wanted size; the display changes in ApplyRequestedDisplayMode
  // below.
  RunScriptFile("mode.scr", "Floats");
  dir.WriteFile("mok.log", "");
  ApplyRequestedDisplayMode();
  EXPECT_EQ(gDisplay.Width, 800);
  EXPECT_EQ(gDisplay.Height, 600);
  EXPECT_FALSE(gDisplay.FullScreen);
  EXPECT_EQ(gMainWindow->width, 800);
  EXPECT_EQ(gMainWindow->height, 600);
  const std::string log = FreshLog();
  EXPECT_NE(log.find("Creating windowed mode 800x600\n"), std::string::npos) << log;
  EXPECT_NE(log.find("init completed\n"), std::string::npos);
  EXPECT_STREQ(gLang.GetText("lHello"), "Ahoj") << "the language stays";
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow);
  cRefPtr<ScriptScript> index = OpenScriptFile("index.scr");
  ASSERT_TRUE(index);
  ScriptConstant result;
  index->CallFunction("Log", &result, nullptr);
  EXPECT_EQ(std::string(result.stringValue.c_str()), "main ");
  EXPECT_FALSE(dir.Exists("video.flag")) << "VideoMenu ran";
}

TEST_F(WholeStartTest, TheReleaseWritesTheCapturedFramesOldestFirst) {
  Open(800, 600);
  gCaptureWidth = gCaptureHeight = 4;
  // Three different colours make the order of the written files recognisable.
  const uint32_t colours[] = {Colour(255, 0, 0), Colour(0, 255, 0), Colour(0, 0, 255)};
  for (const uint32_t colour : colours) {
    gDisplay.BackBuffer.FillRect(colour, nullptr);
    CaptureFrame();
  }
  EXPECT_EQ(gPendingFrameCount, 3);
  // The waiting frames are written during the release, which also frees the list and sets its
  // count to zero.
  ReleaseDisplayResources(true);
  EXPECT_EQ(gPendingFrameCount, 0);
  EXPECT_EQ(gPendingFrames, nullptr);
  // The absence of 100 and 104 bounds the range: three frames give exactly grab101 to grab103.
  EXPECT_FALSE(dir.Exists("grab100.dds"));
  EXPECT_FALSE(dir.Exists("grab104.dds"));
  // The pixels follow the 128-byte header; the oldest (red) frame is grab101.
  for (int32_t i = 0; i < 3; ++i) {
    const std::string file = dir.ReadFile("grab10" + std::to_string(i + 1) + ".dds");
    ASSERT_GT(file.size(), 130u);
    uint16_t pixel = 0;
    // Two bytes are one pixel of the 16-bit back buffer format. Each frame has a single colour, so
    // the first pixel stands for the whole picture.
    std::memcpy(&pixel, file.data() + 128, 2);
    EXPECT_EQ(pixel, colours[i]) << i;
  }

  // More than 899 frames are numbered from 1001.
  gDisplay.CreateWindowedDisplay(gMainWindow, 800, 600);
  // Numbered from 101, 899 frames would end at 999 and one more would need a fourth digit. 900 is
  // therefore the smallest count that starts at 1001, and it ends at 1900, so all names of one run
  // have the same length.
  for (int32_t i = 0; i < 900; ++i)
    CaptureFrame();
  ReleaseDisplayResources(true);
  EXPECT_TRUE(dir.Exists("grab1001.dds"));
  EXPECT_TRUE(dir.Exists("grab1900.dds"));
  EXPECT_FALSE(dir.Exists("grab1901.dds"));
  EXPECT_FALSE(dir.Exists("grab1000.dds"));
}

TEST_F(WholeStartTest, ReleaseForAModeChangeKeepsTheLanguageAndTheScriptsAndShutdownFreesThem) {
  Open(800, 600);
  LoadStartupResources(false);
  ReleaseDisplayResources(true);
  EXPECT_STREQ(gLang.GetText("lHello"), "Ahoj");
  // The font object is still found by its page name after the release; only its surface is gone.
  EXPECT_FALSE(FontOfPage("f07x13.bmp")->glyphPage.surface);
  EXPECT_FALSE(gDisplay.BackBuffer.surface);
  EXPECT_EQ(gBook.firstPaper, nullptr);
  // This second call meets a display that is already released, and additionally frees the
  // language, after which a lookup returns null.
  ReleaseDisplayResources(false);
  EXPECT_EQ(gLang.GetText("lHello"), nullptr);
}

TEST_F(WholeStartTest, F12WritesTheFirstFreePictureWithItsCaption) {
  Open(800, 600);
  // The caption's font with every character the caption uses.
  fixtures::FontPageLayout layout;
  layout.cellWidth = 8;
  layout.cellHeight = 14;
  layout.rows = {"0123456789./ ", "MorvanthlVisKTemQ"};
  dir.WriteFile("PICTURES/FONTS/f08x14s.bmp", fixtures::FontPageBmp(layout));
  dir.WriteFile("PICTURES/FONTS/f08x14s.txt", fixtures::FontLayoutText(layout));
  LoadFonts();
  // Gives the caption its last line, 7.3.2026: day, month and year without leading zeros.
  clock.SetLocalTime(2026, 3, 7, 10, 20, 30);
  for (const char* name : {"vistral01.tga", "vistral02.tga", "vistral03.tga"})
    dir.WriteFile(name, "taken");
  // 0x7B is the virtual key code of F12.
  gKeyDown[0x7B] = 1;
  gDisplay.BackBuffer.FillRect(0, nullptr);
  ExportScreenPicture();
  EXPECT_EQ(gKeyDown[0x7B], 0) << "one press, one picture";
  EXPECT_TRUE(dir.Exists("vistral04.tga"));
  // An uncompressed TGA has an 18-byte header and here four bytes per pixel, so the file must
  // reach 18 + 800 x 600 x 4 = 1920018 bytes.
  EXPECT_GT(dir.ReadFile("vistral04.tga").size(), 18u + 800u * 600u * 4u - 1u);
  // The caption, drawn again by hand onto a black buffer, gives the same pixels.
  std::vector<uint32_t> exported;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 200; ++x)
      exported.push_back(Pixel(x, y));
  gDisplay.BackBuffer.FillRect(0, nullptr);
  cFont* font = FontOfPage("f08x14s.bmp");
  const char* lines[] = {"Morvanthal 2", "Vistral", "Korvo Team / Qarvel", "7.3.2026"};
  const int8_t colours[] = {15, 15, 7, 15};
  for (int32_t i = 0; i < 4; ++i) {
    font->SetPaletteColor(colours[i]);
    gDisplay.BackBuffer.DrawText(font, 0, 15 * i, lines[i], true);
  }
  size_t differing = 0, lit = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const uint32_t drawn = Pixel(x, y);
      // The pixels were stored row by row, 200 to a row, hence the index y * 200 + x. Counting the
      // lit pixels as well keeps two black areas from passing as equal.
      differing += drawn != exported[static_cast<size_t>(y * 200 + x)];
      lit += drawn != 0;
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(lit, 0u);
  EXPECT_EQ(font->currentColor, static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)));

  // A gap is filled first.
  ::unlink(dir.File("vistral01.tga").c_str());
  // The key is already cleared by now and a picture is still written, so the function does not
  // look at the key; that is up to its caller.
  ExportScreenPicture();
  EXPECT_TRUE(dir.Exists("vistral01.tga"));
  EXPECT_FALSE(dir.Exists("vistral05.tga"));
  // A picture that cannot be written is logged and the game goes on.
  ::unlink(dir.File("vistral02.tga").c_str());
  // A directory under the picture's name makes opening it for writing fail, while the search still
  // takes number 2 as free, as the logged name shows.
  dir.MakeDirectory("vistral02.tga/inside");
  ExportScreenPicture();
  const std::string log = FreshLog();
  EXPECT_NE(log.find("Nepodarilo se zalozit file SaveToTGA vistral02.tga\n"), std::string::npos) << log;
}

TEST_F(WholeStartTest, TheMainWindowIsCaptionedOrCoversTheScreenAndStartsTheSound) {
  Open(800, 600);
  ASSERT_NE(gMainWindow, nullptr);
  EXPECT_EQ(gMainWindow->style, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) << "no sizing border, no maximise box";
  EXPECT_EQ(gMainWindow->title, gVersionBanner);
  EXPECT_EQ(gMainWindow->windowClass.name, gVersionBanner);
  EXPECT_EQ(gMainWindow->windowClass.style, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS) << "double-clicks come";
  EXPECT_EQ(gMainWindow->icon.width, 32);
  EXPECT_EQ(gMainWindow->icon.pixels.size(), 32u * 32u);
  EXPECT_EQ(gMainWindow->width, 800);
  EXPECT_EQ(gMainWindow->height, 600);
  EXPECT_TRUE(gMainWindow->visible);
  EXPECT_EQ(gDisplay.Width, 800);
  EXPECT_FALSE(gDisplay.FullScreen);
  // Creating the window also records its size as the requested one, so no change of mode is
  // pending right after the start.
  EXPECT_EQ(gRequestedWidth, 800);
  EXPECT_EQ(gRequestedHeight, 600);

  // Full screen: a borderless window with the mode's size; the sound starts at full volume, and
  // a device that cannot be made switches the sound off.
  struct Case {
    bool deviceFails;
    bool soundAfter;
  };
  const AudioSettings original = GetAudioSettings();
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.deviceFails);
    // The display is released before its window goes. The window system is then reset because the
    // class can be registered only once, and a second CreateMainWindow would otherwise fail.
    gDisplay.ReleaseResources();
    ResetWindowSystem();
    AudioSettings settings = GetAudioSettings();
    // Null output keeps the test independent of a real sound card; the fault in the next line
    // makes creating the device fail on demand.
    settings.output = AudioOutput::Null;
    settings.faults.failDeviceCreate = c.deviceFails;
    SetAudioSettings(settings);
    gSoundOn = true;
    ASSERT_EQ(CreateMainWindow(1024, 768, false), 0);
    EXPECT_EQ(gMainWindow->style, WS_POPUP);
    EXPECT_EQ(gMainWindow->width, 1024);
    EXPECT_TRUE(gDisplay.FullScreen);
    EXPECT_EQ(gSoundOn, c.soundAfter);
    // Only a sound system that started has volumes to ask for and needs shutting down.
    if (c.soundAfter) {
      EXPECT_FLOAT_EQ(GetSoundDevice().GetMusicVolume(), 1.0f);
      EXPECT_FLOAT_EQ(GetSoundDevice().GetEffectsVolume(), 1.0f);
      ShutdownSoundSystem();
    }
  }
  SetAudioSettings(original);
  gSoundOn = false;
  // The class is registered once: a second window cannot be made.
  EXPECT_EQ(CreateMainWindow(800, 600, true), static_cast<int32_t>(0x80004005));
}

TEST_F(WholeStartTest, AFullScreenSizeTheDisplayDoesNotOfferEndsThroughItsFatalError) {
  // Any other size is reached, so a mode change never repeats on every pass.
  EXPECT_EXIT(
      {
        SetMessageBoxSink([](const char* text, const char*, uint32_t) {
          std::fprintf(stderr, "box %s\n", text);
          return 1;
        });
        ASSERT_EQ(CreateMainWindow(1024, 768, false), 0);
        gRequestedWidth = 5000;
        gRequestedHeight = 4000;
        ApplyRequestedDisplayMode();
      },
      testing::ExitedWithCode(3), "box Your graphic card failed to enter mode 5000x4000- 16 bit color");
}

TEST_F(WholeStartTest, WithSoundTheMusicIsRegisteredOnceAndTheFifthTrackPlaysTheSixthsFile) {
  const AudioSettings original = GetAudioSettings();
  AudioSettings settings = original;
  settings.output = AudioOutput::Null;
  SetAudioSettings(settings);
  // A tenth of a second of mono sound: 2205 samples at 22050 per second.
  dir.WriteFile("music/magie02.ogg", fixtures::EncodeOgg(1, 22050, std::vector<int16_t>(2205, 100)));
  // Must be set before Open, which starts the sound. The assertion after it matters because a
  // device that fails would switch the flag off again and the load would skip the music.
  gSoundOn = true;
  Open(800, 600);
  ASSERT_TRUE(gSoundOn);
  dir.WriteFile("mok.log", "");
  LoadStartupResources(false);
  EXPECT_NE(FreshLog().find("\nregistering sounds\n"), std::string::npos);
  // Sounds are looked up by names ending in .wav, although the file written above is an .ogg.
  EXPECT_NE(FindSoundByName("music/magie01.wav"), nullptr);
  EXPECT_NE(FindSoundByName("music/magie02.wav"), nullptr);
  EXPECT_EQ(FindSoundByName("music/intro.wav"), nullptr) << "its file is missing";
  // The eighteen tracks took the indices 1 to 18 (a missing file's too); a reload takes none.
  LoadStartupResources(true);
  // The next free index is 18 + 1 = 19. Had the reload registered the tracks again, it would be
  // 37.
  EXPECT_EQ(LoadSoundFile("probe", "music/magie02.ogg", 0, 1, 1), 19);
  // The sound system is shut down while the null output is still set, and only then are the
  // original settings put back.
  ShutdownSoundSystem();
  SetAudioSettings(original);
  gSoundOn = false;
}

} // namespace

} // namespace startupresources_tests

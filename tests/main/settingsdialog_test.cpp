// The settings dialog: what it shows when it opens, what OK and Cancel do to the sound flag and
// the screen size, and one showing through the SDL runner on SDL's offscreen driver.
#include "main/settingsdialog.h"

#include "main/globals.h"
#include "platform/userlanguage.h"
#include "platform/ui/sdl/sdldialog.h"
#include "sound/soundeffects.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using namespace platform;

// CallDriver is registered as a plain function address, which cannot carry captures, so the lambda
// of the running test is kept here and reached through it. Tests replace it by assigning to the
// returned reference. It must hold something callable whenever a dialog shows, because calling an
// empty std::function throws; SetUp puts a lambda that does nothing in it.
std::function<void(Dialog&, int32_t)>& Driver() {
  static std::function<void(Dialog&, int32_t)> driver;
  return driver;
}

void CallDriver(Dialog& dialog, int32_t pass) { Driver()(dialog, pass); }

class SettingsDialogTest : public testing::Test {
protected:
  // The runner, the driver, the sound flag and the screen size are globals of the process, so each
  // test begins by setting all of them. An outside MOK_DIALOG is dropped because it would change
  // how a dialog ends that the driver leaves open.
  void SetUp() override {
    ::unsetenv("MOK_DIALOG");
    SetDialogRunner(nullptr);
    SetDialogDriver(&CallDriver);
    Driver() = [](Dialog&, int32_t) {};
    gSoundOn = true;
    gScreenW = 1024;
    gScreenH = 768;
  }
  // The last lambda stays in Driver() with references to locals that are gone; taking CallDriver
  // out of the dialog code keeps it from being called.
  void TearDown() override {
    SetDialogDriver(nullptr);
    SetDialogRunner(nullptr);
    gSoundOn = true;
  }
  // Returns what the dialog ended with, IDOK or IDCANCEL in these tests. The driver runs inside
  // this call, so lambdas may capture the caller's locals by reference.
  intptr_t Show(uint16_t language = kLangCzech) {
    return DialogBoxParam(SettingsDialogTemplate(language), &StartupDialogProc, 0);
  }
};

TEST_F(SettingsDialogTest, OpensWithTheCurrentSettings) {
  struct Case {
    int32_t width;
    bool sound;
    int32_t selected;
  };
  // The height stays 768 from SetUp in each case, so the selection follows the width alone. 640 is
  // no entry of the list and leaves nothing selected.
  for (const Case& c : {Case{800, true, 0}, Case{1024, false, 1}, Case{1280, true, 2}, Case{640, true, CB_ERR}}) {
    SCOPED_TRACE(c.width);
    gScreenW = c.width;
    gSoundOn = c.sound;
    Driver() = [&](Dialog& dialog, int32_t) {
      EXPECT_EQ(IsDlgButtonChecked(&dialog, kDisableSoundBox), !c.sound);
      const DialogControl* resolution = dialog.Control(kResolutionList);
      ASSERT_NE(resolution, nullptr);
      EXPECT_EQ(resolution->items, (std::vector<std::string>{"800x600", "1024x768", "1280x1024"}));
      EXPECT_EQ(resolution->selection, c.selected);
      const DialogControl* language = dialog.Control(kLanguageList);
      ASSERT_NE(language, nullptr);
      // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
      // "e" would become part of the escape.
      EXPECT_EQ(language->items, std::vector<std::string>{"\xC8" "esky"});
      EXPECT_EQ(language->selection, 0);
      EXPECT_FALSE(language->enabled);
      // A failed ASSERT above leaves only the lambda, so this Escape is then skipped and the loop
      // goes on with the next case.
      dialog.PressEscape();
    };
    EXPECT_EQ(Show(), IDCANCEL);
  }
}

TEST_F(SettingsDialogTest, OkTakesTheChoicesAndCancelNothing) {
  struct Case {
    const char* name;
    std::function<void(Dialog&)> work;
    bool ok;
    int32_t width;
    int32_t height;
    bool sound;
  };
  // The cases marked ok never press a button: the driver leaves the dialog open and the headless
  // answer, OK while MOK_DIALOG is unset, ends it. All start from 1024x768 without sound, so "no
  // selection" shows a fall to 800x600 and not a kept size, and "unchecked" clears a box that
  // opened checked.
  const Case cases[] = {
      {"entry 2", [](Dialog& d) { d.Choose(kResolutionList, 2); }, true, 1280, 1024, false},
      {"entry 1", [](Dialog& d) { d.Choose(kResolutionList, 1); }, true, 1024, 768, false},
      {"no selection", [](Dialog& d) { ComboSetCurSel(&d, kResolutionList, -1); }, true, 800, 600, false},
      {"unchecked", [](Dialog& d) { d.Click(kDisableSoundBox); }, true, 1024, 768, true},
      {"cancel", [](Dialog& d) {
         // Both settings are changed before the Cancel, so a value taken too early would show in
         // the globals.
         d.Choose(kResolutionList, 2);
         d.Click(kDisableSoundBox);
         d.Click(IDCANCEL);
       }, false, 1024, 768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An OK in the case before has written these globals, for example 1280x1024 after "entry 2".
    gSoundOn = false;
    gScreenW = 1024;
    gScreenH = 768;
    Driver() = [&](Dialog& dialog, int32_t) { c.work(dialog); };
    EXPECT_EQ(Show(), c.ok ? IDOK : IDCANCEL);
    EXPECT_EQ(gScreenW, c.width);
    EXPECT_EQ(gScreenH, c.height);
    EXPECT_EQ(gSoundOn, c.sound);
  }
  // Without a driver the headless answer of MOK_DIALOG.
  Driver() = [](Dialog&, int32_t) {};
  ::setenv("MOK_DIALOG", "cancel", 1);
  EXPECT_EQ(Show(), IDCANCEL);
  ::unsetenv("MOK_DIALOG");
  EXPECT_EQ(Show(), IDOK);
}

TEST_F(SettingsDialogTest, PictureIsThePrograms) {
  const DialogBitmap& b = SettingsDialogBitmap();
  EXPECT_EQ(b.width, 400);
  EXPECT_EQ(b.height, 210);
  // One palette index per pixel in rows of 400, so the pixel at column x of row y is at y * 400 +
  // x.
  EXPECT_EQ(b.pixels.size(), 400u * 210u);
  EXPECT_EQ(b.palette.size(), 256u);
  // More than a flat fill: the sky, the hills and the title differ.
  EXPECT_NE(b.pixels[10 * 400 + 10], b.pixels[200 * 400 + 10]);
  const DialogTemplate& t = SettingsDialogTemplate(kLangCzech);
  EXPECT_EQ(t.id, kSettingsDialogId);
  // 278 units across become 278 * 1.5 = 417 pixels; 215 down become 215 * 1.625 = 349.375, cut to
  // 349.
  EXPECT_EQ(DialogUnitsToPixelsX(t.width), 417);
  EXPECT_EQ(DialogUnitsToPixelsY(t.height), 349);
}

// The two versions of the template: what differs between them, and which version a language
// gets. Both run the same procedure.
TEST_F(SettingsDialogTest, TheGermanVersionForAGermanLanguageTheCzechOneForEveryOther) {
  // What one version must hold; captions and widths run in parallel, one entry per control in
  // template order.
  struct Texts {
    uint16_t language;
    int32_t width, height;
    bool centred;
    std::vector<std::string> captions;
    std::vector<int32_t> widths;
  };
  const Texts czech{kLangCzech, 278, 215, true,
                    {"", "OK", "Disable sounds", "Cancel", "Resolution:", "", "Language:", "", ""},
                    {74, 50, 64, 50, 36, 267, 35, 90, 265}};
  const Texts german{kLangGerman, 280, 222, false,
                     {"", "OK", "Sound ausschalten", "Cancel", "Aufl\xF6sung:", "", "Sprache w\xE4hlen:", "", ""},
                     {74, 50, 77, 50, 34, 267, 54, 90, 265}};
  // The low ten bits of a language number are the primary language: 0x0C07 gives 0x07, German,
  // while 0x419 gives 0x19 and falls to the Czech version.
  const struct {
    uint16_t language;
    const Texts& texts;
  } cases[] = {{kLangCzech, czech}, {kLangGerman, german}, {0x0C07 /* Austrian German */, german},
               {kLangEnglish, czech}, {0x419 /* Russian */, czech}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const DialogTemplate& t = SettingsDialogTemplate(c.language);
    EXPECT_EQ(t.id, kSettingsDialogId);
    // The template carries the language of its version, not the one asked for: 0x0C07 gets a
    // template marked kLangGerman.
    EXPECT_EQ(t.language, c.texts.language);
    EXPECT_EQ(t.width, c.texts.width);
    EXPECT_EQ(t.height, c.texts.height);
    EXPECT_EQ(t.centred, c.texts.centred);
    std::vector<std::string> captions;
    std::vector<int32_t> widths;
    for (const DialogControlTemplate& control : t.controls) {
      captions.push_back(control.caption);
      widths.push_back(control.width);
    }
    EXPECT_EQ(captions, c.texts.captions);
    EXPECT_EQ(widths, c.texts.widths);
  }
  // The German version's dialog opens and ends as the Czech one does.
  gScreenW = 1280;
  // Sound is on from SetUp, so the box opens unchecked and one click turns the sound off.
  Driver() = [](Dialog& dialog, int32_t) {
    EXPECT_EQ(dialog.Control(kResolutionList)->selection, 2);
    EXPECT_EQ(dialog.Control(kLanguageList)->items, std::vector<std::string>{"\xC8" "esky"});
    dialog.Click(kDisableSoundBox);
    dialog.Choose(kResolutionList, 0);
    dialog.PressEnter();
  };
  EXPECT_EQ(Show(kLangGerman), IDOK);
  EXPECT_EQ(gScreenW, 800);
  EXPECT_FALSE(gSoundOn);
}

TEST_F(SettingsDialogTest, SdlRunnerDrawsTheDialogAndTakesEnter) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SetDialogRunner(&RunDialogOnSdl);
  gScreenW = 800;
  gScreenH = 600;
  bool sawPicture = false;
  int32_t passes = 0;
  // The driver's first call, pass 0, finds the picture already drawn. It queues the key, and
  // passes staying at 1 shows that the dialog ended before a second call.
  Driver() = [&](Dialog& dialog, int32_t pass) {
    passes = pass + 1;
    if (pass != 0)
      return;
    auto* window = static_cast<SDL_Window*>(dialog.runnerWindow);
    ASSERT_NE(window, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    // A pixel of the picture, which the dialog shows at 6, 7 dialog units (9, 11 pixels).
    const DialogBitmap& b = SettingsDialogBitmap();
    const int32_t x = 120;
    const int32_t y = 150;
    uint32_t shown = 0;
    SDL_LockSurface(surface);
    // The pitch is the bytes of a whole row, padding included, so rows are stepped by it and not
    // by the width. The pixel read is at column 9 + 120 = 129 of row 11 + 150 = 161.
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + (11 + y) * surface->pitch;
    std::memcpy(&shown, row + (9 + x) * surface->format->BytesPerPixel, 4);
    SDL_UnlockSurface(surface);
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t bl = 0;
    SDL_GetRGB(shown, surface->format, &r, &g, &bl);
    // Index 150 * 400 + 120 = 60120. The palette entry has red in its high byte, then green, then
    // blue, so the surface's colour is put together in that order whatever its own format.
    const uint32_t expected = b.palette[b.pixels[static_cast<size_t>(y) * 400 + x]];
    EXPECT_EQ((uint32_t{r} << 16) | (uint32_t{g} << 8) | bl, expected);
    sawPicture = true;
    // The key goes through SDL's event queue and not through PressEnter, so the runner's own
    // handling of keys is tested too.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
  };
  EXPECT_EQ(Show(), IDOK);
  EXPECT_TRUE(sawPicture);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(gScreenW, 800);
  EXPECT_TRUE(gSoundOn);
  ::unsetenv("SDL_VIDEODRIVER");
}

} // namespace

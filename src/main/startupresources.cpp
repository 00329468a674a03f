// The start-up resources behind the loading screen.
#include "main/startupresources.h"

#include "main/globals.h"
#include "main/mainloop.h"
#include "net/sessionlayer.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "SGO/sgo.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "natives/registry.h"
#include "natives/reports.h"
#include "papers2/book.h"
#include "papers2/markup.h"
#include "papers2/paper2.h"
#include "platform/clock.h"
#include "platform/runtimerandom.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "utils/dataarchive.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <cstring>

namespace {

// Draws the loading screen and fills the game's global stores behind it, in one fixed run through
// LoadStartupResources. Pictures and fonts come first, because the screen is drawn with them, then
// the texts, cursors and music, and last the world's tables, papers, reports and rules. The
// percent and the text are kept in globals between calls, so a step can change one and leave the
// other standing. LogNestingLevel is shared with the loaders, whose lines in mok.log it indents
// under each step's heading.
constexpr const char* kCzechTexts = "DATA/!cesky.txt";

// The music: the name a track is played by and the file decoded for it. The fifth plays the
// sixth's file.
struct MusicTrack {
  const char* name;
  const char* file;
};
constexpr MusicTrack kMusic[] = {
    {"music/intro.wav", "music/intro.ogg"},
    {"music/smrt.wav", "music/smrt.ogg"},
    {"music/lidskazrada01.wav", "music/lidskazrada01.ogg"},
    {"music/lidskazrada02.wav", "music/lidskazrada02.ogg"},
    {"music/magie01.wav", "music/magie02.ogg"},
    {"music/magie02.wav", "music/magie02.ogg"},
    {"music/navratvlastnikrve01.wav", "music/navratvlastnikrve01.ogg"},
    {"music/navratvlastnikrve02.wav", "music/navratvlastnikrve02.ogg"},
    {"music/morvanthal.wav", "music/morvanthal.ogg"},
    {"music/trpaslici01.wav", "music/trpaslici01.ogg"},
    {"music/trpaslici02.wav", "music/trpaslici02.ogg"},
    {"music/trpaslici03.wav", "music/trpaslici03.ogg"},
    {"music/kelmarod01.wav", "music/kelmarod01.ogg"},
    {"music/kelmarod02.wav", "music/kelmarod02.ogg"},
    {"music/barbari1.wav", "music/barbari1.ogg"},
    {"music/barbari2.wav", "music/barbari2.ogg"},
    {"music/elfove1.wav", "music/elfove1.ogg"},
    {"music/elfove2.wav", "music/elfove2.ogg"},
};

// A step of the pattern: the percent shown first (none: the last one stays), the texts, then
// the work with the loaders' lines one tab in.
void Step(int32_t percent, const char* text, const char* logText, void (*work)()) {
  // With -1 this draw is skipped, but ShowLoadingStep below still draws, so the new text appears
  // at the old percent. With a real percent the screen is drawn twice: first the old text at the
  // new percent, then the new text.
  if (percent >= 0)
    ShowLoadingProgress(percent, std::string());
  LogNestingLevel = 0;
  ShowLoadingStep(text, logText, false);
  // The level stays at 1 after the work, so whoever writes the next heading has to set it back to
  // 0 first.
  LogNestingLevel = 1;
  // The work is a plain function pointer: the lambdas passed in cannot capture and reach their
  // data through globals, and no result comes back that could stop the sequence.
  work();
}

void LoadLoadingPictures() {
  constexpr uint32_t kPlain = platform::DDSCAPS_OFFSCREENPLAIN;
  gLoadingBackground.LoadBMP("SCRIPT/image/uvod-screen1280.bmp", kPlain, false);
  gLoadingFrame.LoadBMP("script/Progress/InitProgress.bmp", kPlain, false);
  gLoadingFrame.SetColorKey(0);
  gLoadingBar.LoadBMP("script/Progress/status.bmp", kPlain, false);
  gLoadingPercent = 0;
  gLoadingText.clear();
  if (FileExists("logo.bmp")) {
    cSurface logo;
    // LoadBMP answers 0 on success, so a picture that cannot be read is passed over. The blit has
    // copied the pixels by the time the local surface is released.
    if (logo.LoadBMP("logo.bmp", kPlain, false) == 0)
      gDisplay.BackBuffer.Blit(0, 0, &logo, nullptr);
    logo.Release();
  }
}

} // namespace

void ShowLoadingProgress(int32_t percent, const std::string& text) {
  // Only the position follows the screen height, not the frame's size: 690 at 768 lines, 920 at
  // 1024 and 539 at 600. Multiplying before dividing keeps the integer result exact to the pixel.
  const int32_t y0 = gDisplay.Height * 690 / 768;
  const int32_t x0 = (gDisplay.Width - gLoadingFrame.width) / 2;
  if (!text.empty())
    gLoadingText = text;
  gLoadingPercent = percent;
  platform::DdRect whole{0, 0, gDisplay.BackBuffer.width, gDisplay.BackBuffer.height};
  if (gLoadingBackground.surface)
    gDisplay.BackBuffer.StretchBlit(&whole, &gLoadingBackground, nullptr);
  // The bar's opening is 216 by 23 pixels, 48 right of and 8 below the frame's corner. At 40
  // percent it is filled for 216 * 40 / 100 = 86 pixels, and the source is cut to the same share,
  // so the picture is uncovered rather than squeezed.
  platform::DdRect bar{x0 + 48, y0 + 8, x0 + 48 + 216 * percent / 100, y0 + 31};
  platform::DdRect barSource{0, 0, gLoadingBar.width * percent / 100, gLoadingBar.height};
  // At 0 percent both rectangles are empty and nothing is stretched. The bar goes down before the
  // frame, which is laid over it.
  if (gLoadingBar.surface && bar.right > bar.left && barSource.right > 0)
    gDisplay.BackBuffer.StretchBlit(&bar, &gLoadingBar, &barSource);
  gDisplay.BackBuffer.Blit(x0, y0, &gLoadingFrame, nullptr);
  // The font is used without a check, so the fonts must be loaded before the first progress call.
  // Centring counts one advance for each byte of the text.
  cFont* font = FontOfPage("f07x13.bmp");
  const auto length = static_cast<int32_t>(gLoadingText.size());
  gDisplay.BackBuffer.DrawText(font, (gDisplay.Width - length * font->advance) / 2, y0 + 12, gLoadingText.c_str(),
                               false);
  gDisplay.Present();
}

void ShowLoadingStep(const std::string& text, const char* logText, bool lineBreak) {
  ShowLoadingProgress(gLoadingPercent, text);
  if (logText != nullptr)
    LogWrite("mok.log", logText);
  if (lineBreak)
    LogWrite("mok.log", "\n");
}

void LoadStartupResources(bool reload) {
  SetTransparentColor();
  gDisplay.BackBuffer.FillRect(0, nullptr);
  // The cursor pointer stays cleared while the cursors are loaded below; the last line sets the
  // arrow, whatever was shown before.
  gDisplay.Cursor = nullptr;
  LoadLoadingPictures();

  LoadFontsBeforeRace();
  RuntimeSrand(platform::CalendarSeconds());
  // Gives 1 to 4, for example 7 % 4 + 1 = 4. The same number picks the fonts here and the cursors
  // further down, so the two match.
  const int32_t race = RuntimeRand() % 4 + 1;
  LoadRaceFonts(race);
  LoadFontsAfterRace();

  if (!reload) {
    gLang.Free();
    RegisterScriptGlobals();
    gLang.Load(gLanguageFile, false);
    // The Czech texts follow as a second load unless the chosen file is that very one. The
    // comparison is exact, including upper and lower case.
    if (std::strcmp(gLanguageFile, kCzechTexts) != 0)
      gLang.Load(kCzechTexts, true);
  }
  ShowLoadingProgress(10, std::string());
  Markup().bold = 0;
  gMarkupDefaultBold = 0;

  ShowLoadingStep("inicializuji kurzory", "loading cursors\n", false);
  LogNestingLevel = 1;
  LoadRaceCursors(race);
  LoadCommandCursors();
  // Starts the mouse in the middle: a position of 0, 0 would count as resting on the left and top
  // edges and scroll the view.
  gMouseX = static_cast<uint32_t>(gDisplay.Width / 2);
  gMouseY = static_cast<uint32_t>(gDisplay.Height / 2);
  ShowLoadingProgress(15, std::string());

  if (!reload) {
    if (gSoundOn) {
      LogNestingLevel = 0;
      ShowLoadingStep("inicializuji zvuky", "registering sounds\n", false);
      for (const MusicTrack& track : kMusic)
        LoadSoundFile(track.name, track.file, 0, 1, 1);
    } else {
      gSoundOn = false;
    }
  }

  // Init runs ahead of the zoom, terrain, object, animation and effect steps, which all work on
  // members of the same gWorld.
  Step(20, "inicializuji SGO", "initing SGO\n", [] { gWorld.Init(); });
  Step(30, "inicializuji default zoom", "initing zoom\n", [] { gWorld.zoom.ApplyZoom(32, 16); });
  Step(-1, "DDS (3D) tereny a cesty", "initing terraings\n",
       [] { gWorld.terrainTextures.LoadTerrainTextures("PICTURES/terains/"); });
  Step(40, "DDS (3D) objekty", "initing objects\n", [] { gWorld.objekty.Load("PICTURES/", "DATA/objects.dbf"); });
  Step(60, "DDS (3D) animace", "initing animations\n", [] { gWorld.anims.Load("DATA/anims.dbf"); });
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the "da"
  // that follows would be read as part of \xED.
  Step(-1, "p\xF8\xED" "davn\xE9 efekty", "initing effects\n", [] { gWorld.efects.LoadAll("DATA/efects.dbf"); });
  ShowLoadingProgress(70, std::string());
  Step(80, "paper engine", "initing desktops\n", [] { gBook.Init(&gDisplay.BackBuffer); });
  Step(90, "hlasky", "initing reports\n", [] {
    gGameReports.Load("DATA/reports.dbf");
    // The timed network messages at the screen's upper right.
    ::net::SetNetMessageLayout(gDisplay.BackBuffer.width, gDisplay.Height);
  });
  Step(-1, "pravidla hry", "initing game rules\n", [] { LoadAllGameTables(gGame); });

  ShowLoadingProgress(100, std::string());
  LogNestingLevel = 0;
  ShowLoadingStep("inicializace kompletn\xED.", "init completed\n", false);
  LogNestingLevel = 0;
  // These pictures serve only the loading screen; the next call, such as a reload, loads them
  // again.
  gLoadingBackground.Release();
  gLoadingFrame.Release();
  gLoadingBar.Release();
  gDisplay.Cursor = &gCursorArrow;
}

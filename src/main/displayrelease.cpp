// The release of the display's dependants, the F12 picture and the captured frames.
#include "main/displayrelease.h"

#include "main/globals.h"
#include "main/mainloop.h"

#include "Kelmarod/game.h"
#include "Kelmarod/notes.h"
#include "SGO/sgo.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "natives/nativetable.h"
#include "natives/reports.h"
#include "papers2/book.h"
#include "papers2/interface/desktop.h"
#include "platform/clock.h"
#include "scripting/language.h"
#include "scripting/scriptloader.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/dataarchive.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/utils.h"

#include <cstdio>
#include <string>

// Frees what hangs on the display and saves its pictures to disk. Captured frames wait in memory
// as a linked list, newest first, and are written out before anything else is released. The screen
// picture is saved at once, under a name not yet taken. The capture size is read at each capture,
// so changing it affects only later frames.
int32_t gCaptureWidth = 640;
int32_t gCaptureHeight = 480;

namespace {

constexpr uint8_t kPictureKey = 0x7B; // F12
constexpr int32_t kCaptionLine = 15;

void LogWriteFailure(const char* writer, const std::string& name) {
  LogWrite("mok.log", std::string("Nepodarilo se zalozit file ") + writer + " " + name + "\n");
}

// The oldest frame gets the base + 1, the newest the base + count: three digits up to 899
// frames, four from 1001 on for more.
void WritePendingFrames() {
  if (gPendingFrameCount <= 0)
    return;
  // The list runs from newest to oldest, so numbering starts at the top and counts down: three
  // frames become grab103, grab102 and grab101, in order of capture when sorted by name.
  int32_t n = (gPendingFrameCount > 899 ? 1000 : 100) + gPendingFrameCount;
  std::unique_ptr<cPendingFrame> frame = std::move(gPendingFrames);
  while (frame) {
    char name[32];
    std::snprintf(name, sizeof name, "grab%d.dds", static_cast<int>(n));
    if (!frame->SaveToDDS(name, nullptr))
      LogWriteFailure("SaveToDDS", name);
    --n;
    // The link is detached before this frame is destroyed, so the rest of the list survives and is
    // freed one frame at a time.
    std::unique_ptr<cPendingFrame> next = std::move(frame->next);
    frame->Release();
    frame = std::move(next);
  }
  gPendingFrameCount = 0;
}

} // namespace

void ReleaseDisplayResources(bool forModeChange) {
  WritePendingFrames();
  gDesktop->Reset();
  gNotes.Reset();
  gGameReports.Release();
  gBook.Clear();
  gWorld.ReleaseResources();
  gGame.FreeTables();
  FreeFonts();
  for (cCursor* cursor : gCursorPictures)
    cursor->ReleaseSurfaceTexture();
  gDisplay.ReleaseResources();
  // A mode change stops here: the language texts, sound and script globals stay loaded for the
  // game that goes on.
  if (forModeChange)
    return;
  gLang.Free();
  if (gSoundOn)
    ShutdownSoundSystem();
  ReleaseScriptGlobals();
}

void ExportScreenPicture() {
  // Clearing the key makes one press give one picture; otherwise each drawn frame would save
  // another while it stayed set.
  gKeyDown[kPictureKey] = 0;
  std::string name;
  for (int32_t n = 1;; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(n));
    PadLeft(digits, 2, '0');
    name = std::string("vistral") + digits + ".tga";
    if (!FileExists(name))
      break;
  }
  const platform::LocalTime now = platform::Now();
  char date[48];
  std::snprintf(date, sizeof date, "%d.%d.%d", now.day, now.month, now.year);
  cFont* font = FontOfPage("f08x14s.bmp");
  struct Line {
    const char* text;
    int8_t colour;
  };
  const Line lines[] = {{"Morvanthal 2", 15}, {"Vistral", 15}, {"Korvo Team / Qarvel", 7}, {date, 15}};
  int32_t y = 0;
  for (const Line& line : lines) {
    font->SetPaletteColor(line.colour);
    // The caption goes onto the back buffer itself, in rows at 0, 15, 30 and 45, so it also shows
    // in the frame presented next.
    gDisplay.BackBuffer.DrawText(font, 0, y, line.text, true);
    y += kCaptionLine;
  }
  if (!gDisplay.BackBuffer.SaveToTGA(name.c_str(), nullptr))
    LogWriteFailure("SaveToTGA", name);
}

void CaptureFrame() {
  auto frame = std::make_unique<cPendingFrame>();
  // A result other than 0 means failure: the new frame is dropped, and list and count stay as they
  // were.
  if (frame->CreateWithCaps(gCaptureWidth, gCaptureHeight,
                            platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY, true) != 0)
    return;
  platform::DdRect whole{0, 0, gCaptureWidth, gCaptureHeight};
  frame->StretchBlit(&whole, &gDisplay.BackBuffer, nullptr);
  // The old head must be linked behind the new frame before the head is replaced. The count has to
  // match the list, since the file numbers come from it.
  frame->next = std::move(gPendingFrames);
  gPendingFrames = std::move(frame);
  ++gPendingFrameCount;
}

// The framework services the core needs: start directory, fatal error, emergency save.
#include "utils/appservices.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <atomic>
#include <cstdio>

// Keeps the start directory and the prefer-disk flag that the file code reads, and ends the
// program on a fatal error. FatalError logs and shows its text before it tries CrashSave, which
// works through the functions given to SetEmergencySaver and does nothing until they are set.
std::string StartDirectory;
int PreferDiskFiles = 0;

namespace {
EmergencySaver gSaver;
std::atomic<bool> gCrashSaveActive{false};
} // namespace

void InitStartDirectory() { StartDirectory = platform::CurrentDirectory(); }

void FatalError(const char* text) {
  // No further frame is drawn.
  gAppActive = 0;
  if (text == nullptr || text[0] == '\0') {
    platform::PostQuit(0);
    return;
  }
  LogWrite("mok.log", "Error:");
  LogWrite("mok.log", text);
  LogWrite("mok.log", "\n");
  platform::ShowMessageBox(text, "Error", platform::kMbIconStop | platform::kMbTopmost);
  CrashSave();
  platform::PostQuit(0);
  ResetTimerServices();
  platform::FatalExit(3);
}

void SetEmergencySaver(const EmergencySaver& saver) { gSaver = saver; }
const EmergencySaver& GetEmergencySaver() { return gSaver; }

std::string EmergencySaveName(int year, int month, int day, int hour, int minute, int second) {
  char name[64];
  // The precision pads with zeros, so month 3 gives "03" and the names sort by time.
  std::snprintf(name, sizeof name, "crashsav%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", year, month, day, hour,
                minute, second);
  return name;
}

int CrashSave() {
  if (gSaver.isGameRunning == nullptr || !gSaver.isGameRunning())
    return 0;
  // The exchange lets one caller in: a save that fails and comes back here through FatalError
  // finds the flag set and returns 1 instead of starting a second save.
  if (gCrashSaveActive.exchange(true))
    return 1;
  platform::LocalTime t = platform::Now();
  std::string name = EmergencySaveName(t.year, t.month, t.day, t.hour, t.minute, t.second);
  if (gSaver.saveGame != nullptr)
    gSaver.saveGame(name.c_str());
  gCrashSaveActive.store(false);
  return 1;
}

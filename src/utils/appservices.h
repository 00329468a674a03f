// What the core services need of the application framework: the start directory, the
// prefer-disk flag, the fatal error and the emergency save.
#pragma once

#include <string>

// The process's current directory, filled at start-up before the first log line; every disk
// path is taken relative to it.
extern std::string StartDirectory;
// Set by the -P switch: opening by name tries the disk before the archives.
extern int PreferDiskFiles;

// Fills StartDirectory from the current directory.
void InitStartDirectory();

// Ends the program after a condition it cannot recover from: clears gAppActive, logs "Error:"
// and the text, shows it, makes the emergency save and ends the process with code 3. An empty
// text only clears gAppActive and asks the main loop to quit.
void FatalError(const char* text);

// The emergency save of the running game. 0 when no game runs, 1 when a save was made or is
// already under way.
int CrashSave();

// The saved-game writer plugs in here: whether a game runs, and how to save it under a name.
struct EmergencySaver {
  bool (*isGameRunning)() = nullptr;
  void (*saveGame)(const char* fileName) = nullptr;
};
void SetEmergencySaver(const EmergencySaver& saver);
const EmergencySaver& GetEmergencySaver();

// The file name of an emergency save made at the given local time.
std::string EmergencySaveName(int year, int month, int day, int hour, int minute, int second);

// Saved games: one file holding the running game, the class name "cGame" followed by the game
// object's body. The profile's SaveGame and LoadGame and the emergency save come here.
#pragma once

#include "utils/serializable.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class SerialArchive;

// Writes the running game to the file. The new file replaces the old one only once it is
// whole: a failure keeps the previous file, writes "Map save failed\n" to the debugger output
// and answers false.
bool WriteSavedGame(const std::string& path);
// Reads the file into the running game. A missing file answers false and leaves the game as it
// was; a wrong root class or a bad version answers false before the game is replaced. A file
// that breaks off after that brings back the game that was running, kept in memory as its
// saved bytes for the length of the load; without a running game it leaves the empty
// world (no map, no players or towns, the clock paused, the game not running). Failures write
// "Map load failed\n" to the debugger output.
bool ReadSavedGame(const std::string& path);

// One row of the prototype table of a game load: its place in the load's order and the maker
// of its default object, which lives for the length of one load.
struct SavedGamePrototypeRow {
  int32_t place = 0;
  std::unique_ptr<cSerializable> (*make)() = nullptr;
};

// The default objects a game load recreates objects from. Each subsystem appends its rows at
// start-up under the places of the load's order; a load registers them by place, whatever
// order the subsystems came in. Places 1 to 7 are the live objects the load itself registers;
// places 93 and up follow the game's own 92 rows.
class SavedGamePrototypeTable {
public:
  // A place that is already taken keeps its first row; answers whether every row was taken in.
  bool Add(std::span<const SavedGamePrototypeRow> rows);
  // The rows in place order.
  const std::vector<SavedGamePrototypeRow>& Rows() const { return mRows; }

private:
  std::vector<SavedGamePrototypeRow> mRows;
};

// The program's table, with the rows of the game library's subsystems in it. The libraries
// above the game (the natives' trigger classes) add theirs through it at their start-up.
SavedGamePrototypeTable& GameLoadPrototypeTable();

// Registers the prototypes of a game load: the live global objects first, then one default
// object of each row of the table (kept alive by the holder until it is destroyed), then the
// script classes. A load only asks the default objects for their names and for new instances,
// so one set serves every load (SavedGamePrototypes::ForLoads).
class SavedGamePrototypes {
public:
  SavedGamePrototypes();
  ~SavedGamePrototypes();
  SavedGamePrototypes(const SavedGamePrototypes&) = delete;
  SavedGamePrototypes& operator=(const SavedGamePrototypes&) = delete;
  void Register(SerialArchive& archive) const;
  // The process's set, made at the first load and kept for the next ones; made anew when the
  // table has gained rows since (the libraries above the game add theirs at their start-up).
  static const SavedGamePrototypes& ForLoads();

private:
  std::vector<std::unique_ptr<cSerializable>> mObjects;
};

// Points the emergency save at the saved-game writer: the save goes into the folder of the
// profile that the script variable Profil holds, and is skipped without one.
void InstallEmergencySaver();

// Saved games: one file holding the running game, the class name "cGame" followed by the game
// object's body. The profile's SaveGame and LoadGame and the emergency save come here.
#pragma once

#include <string>

class SerialArchive;

// Writes the running game to the file. The new file replaces the old one only once it is
// whole: a failure keeps the previous file, writes "Map save failed\n" to the debugger output
// and answers false.
bool WriteSavedGame(const std::string& path);
// Reads the file into the running game. A missing file answers false and leaves the game as it
// was; a wrong root class or a bad version answers false before the game is replaced; a failure
// after that leaves the empty world (no map, no players or towns, the clock paused, the game not
// running). Failures write "Map load failed\n" to the debugger output.
bool ReadSavedGame(const std::string& path);

// Registers the prototypes a game load recreates objects from: the live global objects first,
// then one default object of every persistent class of the game (kept alive by the holder until
// it is destroyed), then the script classes.
class SavedGamePrototypes {
public:
  SavedGamePrototypes();
  ~SavedGamePrototypes();
  SavedGamePrototypes(const SavedGamePrototypes&) = delete;
  SavedGamePrototypes& operator=(const SavedGamePrototypes&) = delete;
  void Register(SerialArchive& archive) const;

private:
  struct Rows;
  Rows* mRows;
};

// Points the emergency save at the saved-game writer: the save goes into the folder of the
// profile that the script variable Profil holds, and is skipped without one.
void InstallEmergencySaver();

// Saved games as the profile's LoadGame reads them: the input is the ".sav" file, read into the
// empty world. A game that loads runs and can be saved and loaded again; a file that is refused
// or fails part way leaves the empty world; a fatal error ends the input as it ends the program.
#include "endworld.h"
#include "fuzzsupport.h"
#include "savedgametables.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gamestream.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/timercallbacks.h"

namespace savedgame_fuzz {

namespace {

constexpr const char* kFile = "fuzz.sav";
constexpr const char* kAgain = "again.sav";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::SetUpSavedGameTables();
  RegisterGameTimerCallbacks(gGame.Timers);
  // The tables' players and towns give way to the empty world the inputs are read into.
  fuzz::EndWorld();
  return 0;
}

namespace {

// The input read; a game that loads is saved and read again. False where the input left the
// empty world it started from, which then needs no second unload.
bool ReadAndSaveAgain(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::SetUpSavedGameTables();
  RegisterGameTimerCallbacks(gGame.Timers);
  fuzz::WriteFile(kFile, data, size);
  // A timer naming a callback the program does not have ends the program with a fatal error
  // (after an emergency save): the load's answer to such a file.
  bool loaded = false;
  if (fuzz::RunGuarded([&] { loaded = ReadSavedGame(kFile); }))
    return true;
  if (!loaded) {
    // Each input starts from the empty world (EndWorld), which a refused file keeps and a file
    // that fails part way leaves again.
    MOK_FUZZ_CHECK(!gGame.GameRunning && gGame.PlayerCount == 0 && gGame.TownCount == 0 &&
                   gGame.ConsolePlayer == nullptr);
    return false;
  }
  MOK_FUZZ_CHECK(gGame.GameRunning);
  MOK_FUZZ_CHECK(gGame.PlayerCount >= 1 && gGame.PlayerCount <= cGame::kPlayerSlots);
  MOK_FUZZ_CHECK(gGame.TownCount >= 1 && gGame.TownCount <= kMaxSavedTowns);
  MOK_FUZZ_CHECK(WriteSavedGame(kAgain));
  MOK_FUZZ_CHECK(ReadSavedGame(kAgain));
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ReadAndSaveAgain(data, size))
    fuzz::EndWorld();
  else
    gGame.Timers.RemoveInactive(); // the timers the refusal's unload ended
  return 0;
}

}  // namespace savedgame_fuzz

// Saved games as the profile's LoadGame reads them: the input is the ".sav" file. A game that
// loads runs and can be saved and loaded again; a game that fails once its body began replacing
// the running one leaves the empty world; a fatal error ends the input as it ends the program.
#include "fuzzsupport.h"
#include "savedgametables.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gamestream.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/timercallbacks.h"

namespace {

constexpr const char* kFile = "fuzz.sav";
constexpr const char* kAgain = "again.sav";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::SetUpSavedGameTables();
  RegisterGameTimerCallbacks(gGame.Timers);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::SetUpSavedGameTables();
  RegisterGameTimerCallbacks(gGame.Timers);
  fuzz::WriteFile(kFile, data, size);
  // A timer naming a callback the program does not have ends the program with a fatal error
  // (after an emergency save): the load's answer to such a file.
  bool loaded = false;
  if (fuzz::RunGuarded([&] { loaded = ReadSavedGame(kFile); }))
    return 0;
  if (!loaded) {
    MOK_FUZZ_CHECK(!gGame.GameRunning || !GameLoadReplacedWorld());
    if (GameLoadReplacedWorld())
      MOK_FUZZ_CHECK(gGame.PlayerCount == 0 && gGame.TownCount == 0 && gGame.ConsolePlayer == nullptr);
    return 0;
  }
  MOK_FUZZ_CHECK(gGame.GameRunning);
  MOK_FUZZ_CHECK(gGame.PlayerCount >= 1 && gGame.PlayerCount <= cGame::kPlayerSlots);
  MOK_FUZZ_CHECK(gGame.TownCount >= 1 && gGame.TownCount <= kMaxSavedTowns);
  MOK_FUZZ_CHECK(WriteSavedGame(kAgain));
  MOK_FUZZ_CHECK(ReadSavedGame(kAgain));
  return 0;
}

// What the match programs (ai_match, ai_fixture_match) share for saved games: their options for
// save points, a game played before and a saved game to start from, what a save point prints of
// the game, and the digest they print.
//
//   --first TEXT       another game played before in the same process (each program reads TEXT)
//   --split S[,S...]   save points at world updates S (ascending), the game not saved
//   --save-at S[,S...] the same, and the game saved at each of them in at-S.sav
//   --load FILE        the game starts from the saved game FILE
//
// At each save point a line "point S shots N spells M": the update, the projectiles in flight
// and the timed spells running (their timers not yet due), so that a test can say the saved game
// holds shots in the air or a running spell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scenarios {

struct MatchSaveOptions {
  std::string first;
  std::vector<int64_t> points;
  bool save = false;
  std::string load;
};

// The usage text of the four options.
inline constexpr const char* kMatchSaveUsage =
    "[--first GAME] [--split S[,S...]] [--save-at S[,S...]] [--load FILE]";

// When argv[i] is one of the four options with a valid value: takes it in, moves i onto the
// value and answers 1. Answers 0 for another argument, -1 (with a message on stderr) for one of
// them without a valid value, or a second --split or --save-at.
int TakeMatchSaveOption(int argc, char** argv, int& i, MatchSaveOptions& options);

// The projectiles in flight: the shots of a projectile's effect row on a track.
int32_t ShotsInFlight();
// The timed spells running: the active timers that end a spell on its unit.
int32_t RunningTimedSpells();

// The file a save point's game goes into.
std::string SavePointFile(int64_t step);
// The world has reached a save point: prints its line and, with --save-at, saves the game.
// False (with a message on stderr) when the save failed.
bool ReachSavePoint(const MatchSaveOptions& options, int64_t step, const char* program);

// FNV-1a over bytes, for the digests the programs print.
struct Fnv1a {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
      value = (value ^ bytes[i]) * 1099511628211ull;
  }
};

} // namespace scenarios

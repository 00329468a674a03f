/*
 * Reads the match programs' save options into one MatchSaveOptions and carries out a save point
 * for them. At a point the shots and timed spells are counted from the global world and game
 * lists, the line is printed, and then the game is written if saving was asked for. The line comes
 * first, so it stands in the output even when the save fails.
 */
#include "scenarios/matchsave.h"

#include "Kelmarod/game.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace scenarios {

namespace {

// "S[,S...]": world updates from 0 on, ascending.
bool ParsePoints(const std::string& text, std::vector<int64_t>& points) {
  size_t at = 0;
  // The end position itself is allowed, so a trailing comma yields an empty number and is refused:
  // "5," gives "5", then "" at position 2.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string number = text.substr(at, comma - at);
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || value < 0 || (!points.empty() && value <= points.back()))
      return false;
    points.push_back(value);
    at = comma + 1;
  }
  return !points.empty();
}

} // namespace

int TakeMatchSaveOption(int argc, char** argv, int& i, MatchSaveOptions& options) {
  const std::string option = argv[i];
  if (option != "--first" && option != "--split" && option != "--save-at" && option != "--load")
    return 0;
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s takes a value\n", option.c_str());
    return -1;
  }
  const std::string value = argv[++i];
  if (option == "--first") {
    options.first = value;
  } else if (option == "--load") {
    // Points already filled mean an earlier --split or --save-at, since a parsed list has at least
    // one entry.
    options.load = value;
  } else if (!options.points.empty() || !ParsePoints(value, options.points)) {
    std::fprintf(stderr, "%s takes one list of ascending world updates, not %s\n", option.c_str(), value.c_str());
    return -1;
  } else {
    options.save = option == "--save-at";
  }
  return value.empty() ? -1 : 1;
}

int32_t ShotsInFlight() {
  int32_t flying = 0;
  // The list is a ring through slot 0, which serves as its head and is not counted.
  const cShot* head = &gWorld.shots.shots[0];
  for (const cShot* shot = head->next; shot != head; shot = shot->next)
    flying += shot->definition != nullptr && shot->definition->Strela != 0 && shot->flight.controller ? 1 : 0;
  return flying;
}

int32_t RunningTimedSpells() {
  int32_t running = 0;
  for (const cGameTimer* timer = gGame.Timers.Timers; timer != nullptr; timer = timer->Next)
    running += timer->Active != 0 && timer->Callback == &DeActivateSpell ? 1 : 0;
  return running;
}

std::string SavePointFile(int64_t step) { return "at-" + std::to_string(step) + ".sav"; }

bool ReachSavePoint(const MatchSaveOptions& options, int64_t step, const char* program) {
  std::printf("point %lld shots %d spells %d\n", static_cast<long long>(step), ShotsInFlight(),
              RunningTimedSpells());
  if (options.save && !WriteSavedGame(SavePointFile(step))) {
    std::fprintf(stderr, "%s: the saved game at update %lld could not be written\n", program,
                 static_cast<long long>(step));
    return false;
  }
  return true;
}

} // namespace scenarios

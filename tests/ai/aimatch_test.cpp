// Whole matches of the default content's computer players, each run by the scenario program
// ai_match in a process of its own (the program's start-up and main loop on the built pack,
// headless, the stepped clock, the fastest speed): on reka two computer players play until one
// side's last town hall falls, the same match from one seed in two processes and another from
// another seed; on reka a computer player beats the idle console player; on kriz four computer
// players play until one is left, the same in two processes. Every match must end within 90
// game minutes, and in each every computer player builds a dwelling, a barracks and a mine,
// trains soldiers of both kinds and attacks.
#include "fixtures/sanitizer.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace aimatch_tests {
namespace {

using fixtures::TempDirectory;
using fixtures::ToolRun;

constexpr double kMinutes = 90.0;

struct Match {
  int code = -1;
  std::string output;
  std::map<int, double> barracks, attack, loss;
  // By player and type: the units made, the buildings finished.
  std::map<std::pair<int, int>, int> made, built;
  double end = -1;
  std::string paper;
  int winner = -1;
  std::string digest;
  std::string folder;
  bool navigationMadeAgain = false;
};

Match Play(const TempDirectory& dir, const std::string& name, const std::string& map, uint32_t seed) {
  Match match;
  match.folder = dir.File(name);
  const ToolRun run = fixtures::RunInDirectory(dir, std::string("'") + AI_MATCH_PATH + "' " + map + " " +
                                                        std::to_string(seed) + " '" + match.folder + "' " +
                                                        std::to_string(static_cast<int>(kMinutes)));
  match.code = run.code;
  match.output = run.output;
  // The pack's navigation file was read as it stands: none was made again in the run folder.
  match.navigationMadeAgain = dir.Exists(name + "/SCRIPT/maps/" + map + ".nav");
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    int player = 0;
    double minute = 0;
    if (key == "barracks" || key == "attack" || key == "loss") {
      words >> player >> minute;
      (key == "barracks" ? match.barracks : key == "attack" ? match.attack : match.loss)[player] = minute;
    } else if (key == "made" || key == "built") {
      int type = 0, count = 0;
      words >> player >> type >> count;
      (key == "made" ? match.made : match.built)[{player, type}] = count;
    } else if (key == "end") {
      words >> match.end >> match.paper;
    } else if (key == "winner") {
      words >> match.winner;
    } else if (key == "digest") {
      std::getline(words, match.digest);
    }
  }
  std::printf("%s on %s, seed %u: ", name.c_str(), map.c_str(), seed);
  for (const auto& [player, minute] : match.barracks)
    std::printf("barracks of %d at %.1f, ", player, minute);
  for (const auto& [player, minute] : match.attack)
    std::printf("first attack of %d at %.1f, ", player, minute);
  for (const auto& [player, minute] : match.loss)
    std::printf("first building of %d lost at %.1f, ", player, minute);
  std::printf("end at %.1f (%s), winner %d\n", match.end, match.paper.c_str(), match.winner);
  return match;
}

// The pack's types of the two races (players 1 and 3 are of race 1 on both maps, 2 and 4 of
// race 2): the soldier and the archer or thrower of the barracks, the dwelling, the barracks and
// the mine.
struct RaceTypes {
  int melee, ranged, dwelling, barracks, mine;
};
constexpr RaceTypes kRaceTypes[2] = {{63, 64, 22, 23, 43}, {73, 74, 26, 27, 53}};

// The match ended with one winner within the time, with the paper given, and every computer
// player built a dwelling, a barracks and a mine, trained soldiers of both kinds and attacked.
void ExpectAWholeMatch(const Match& match, const std::vector<int>& computers, const std::string& paper) {
  ASSERT_EQ(match.code, 0) << match.output;
  EXPECT_FALSE(match.navigationMadeAgain);
  EXPECT_FALSE(match.digest.empty());
  EXPECT_EQ(match.paper, paper) << match.output;
  EXPECT_GT(match.end, 0.0);
  EXPECT_LE(match.end, kMinutes);
  EXPECT_GT(match.winner, 0) << "no single side holds a town hall";
  EXPECT_FALSE(match.loss.empty()) << "no building was lost";
  for (int player : computers) {
    EXPECT_EQ(match.barracks.count(player), 1u) << "player " << player << " built no barracks";
    EXPECT_EQ(match.attack.count(player), 1u) << "player " << player << " attacked no other town";
    const RaceTypes& types = kRaceTypes[(player - 1) % 2];
    for (int type : {types.melee, types.ranged})
      EXPECT_GT(match.made.count({player, type}), 0u) << "player " << player << " trained no " << type;
    for (int type : {types.dwelling, types.barracks, types.mine})
      EXPECT_GT(match.built.count({player, type}), 0u) << "player " << player << " built no " << type;
  }
}

// Two watched matches of the map from seed 1, in processes of their own ("first" and "second"):
// each a whole match, the same check points and the same report. The first is returned.
Match PlayTwice(const TempDirectory& dir, const std::string& map, const std::vector<int>& computers) {
  const Match first = Play(dir, "first", map, 1);
  const Match second = Play(dir, "second", map, 1);
  ExpectAWholeMatch(first, computers, "over");
  ExpectAWholeMatch(second, computers, "over");
  EXPECT_EQ(first.digest, second.digest) << "the check points of the two runs from seed 1";
  EXPECT_EQ(first.output, second.output);
  return first;
}

// The sanitizer build plays a match of reka five to six times slower than the release build
// (the idle player's match of 19 game minutes takes it about 2 minutes): it plays only that one.
constexpr const char* kReleaseOnly =
    "whole matches of two or more computer players take the sanitizer build too long; the "
    "release build plays them";

TEST(AiMatch, TwoComputerPlayersOnRekaPlayTheSameMatchFromOneSeedAndAnotherFromAnother) {
  if (fixtures::kSanitized)
    GTEST_SKIP() << kReleaseOnly;
  TempDirectory dir;
  const Match first = PlayTwice(dir, "reka-ai", {1, 2});

  const Match other = Play(dir, "other", "reka-ai", 2);
  ExpectAWholeMatch(other, {1, 2}, "over");
  const std::string a = dir.ReadFile("first/checkpoints-head"), b = dir.ReadFile("other/checkpoints-head");
  const size_t common = std::min(a.size(), b.size());
  ASSERT_GT(common, 0u);
  EXPECT_NE(a.substr(0, common), b.substr(0, common)) << "seed 2 gave the check points of seed 1";
  EXPECT_NE(first.digest, other.digest);
}

TEST(AiMatch, TheComputerPlayerOnRekaDestroysTheIdleConsolePlayersHall) {
  TempDirectory dir;
  const Match match = Play(dir, "idle", "reka", 1);
  ExpectAWholeMatch(match, {2}, "defeat");
  EXPECT_EQ(match.winner, 2);
  EXPECT_EQ(match.barracks.count(1), 0u) << "the console player stayed idle";
}

TEST(AiMatch, FourComputerPlayersOnKrizEndWithOneWinnerTheSameInTwoProcesses) {
  if (fixtures::kSanitized)
    GTEST_SKIP() << kReleaseOnly;
  TempDirectory dir;
  PlayTwice(dir, "kriz-ai", {1, 2, 3, 4});
}

} // namespace
} // namespace aimatch_tests

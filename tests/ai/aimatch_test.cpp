// Whole matches of the default content's computer players, each run by the scenario program
// ai_match in a process of its own (the program's start-up and main loop on the built pack,
// headless, the stepped clock, the fastest speed): on reka two computer players play until one
// side's last town hall falls, the same match from one seed in two processes and another from
// another seed; on reka a computer player beats the idle console player; on kriz four computer
// players play until one is left, the same in two processes. Every match must end within 90
// game minutes, and in each every computer player builds a dwelling, a barracks and a mine,
// trains soldiers of both kinds and attacks. On reka the two computer players also hire heroes,
// whose spells are cast, and research and apply upgrades. A game of that match saved early, in the
// fight with shots in the air and while timed spells run, and loaded in a new process (also after
// another game in that process), continues with the check points of the match never saved; the
// idle player's match saved in the fight continues too.
#include "fixtures/buildpaths.h"
#include "fixtures/sanitizer.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  // By player: the heroes hired and the first minute of each hero type; casts and the first
  // minute by spell family; the minutes research finished and upgrades were applied.
  std::map<int, int> heroes;
  std::map<int, std::map<int, double>> heroTypes, researched, applied;
  std::map<int, std::map<std::string, std::pair<int, double>>> casts;
  double end = -1;
  std::string paper;
  int winner = -1;
  std::string digest;
  std::string folder;
  bool navigationMadeAgain = false;
  // By save point: the shots in flight and the timed spells running there.
  std::map<int, std::pair<int, int>> points;
  // The check points followed from a point ("start" or a save point): the game clock of the first
  // step, the digest and count of the records before each step of every 10 game seconds, by that
  // step's clock, and the clock of the last step.
  struct Continued {
    int clock = -1;
    std::map<int, std::string> at;
    int end = -1;
  };
  std::map<std::string, Continued> continued;
};

Match Play(const TempDirectory& dir, const std::string& name, const std::string& map, uint32_t seed,
           const std::string& options = "", double minutes = kMinutes) {
  Match match;
  match.folder = dir.File(name);
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", minutes);
  const ToolRun run = fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kAiMatch + "' " + map + " " +
                                                        std::to_string(seed) + " '" + match.folder + "' " + limit +
                                                        " " + options);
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
    } else if (key == "heroes") {
      words >> player >> match.heroes[player];
    } else if (key == "hero" || key == "research" || key == "upgrade") {
      int id = 0;
      words >> player >> id >> minute;
      (key == "hero" ? match.heroTypes : key == "research" ? match.researched : match.applied)[player][id] = minute;
    } else if (key == "cast") {
      std::string family;
      int count = 0;
      words >> player >> family >> count >> minute;
      match.casts[player][family] = {count, minute};
    } else if (key == "end") {
      words >> match.end >> match.paper;
    } else if (key == "winner") {
      words >> match.winner;
    } else if (key == "digest") {
      std::getline(words, match.digest);
    } else if (key == "point") {
      int point = 0, shots = 0, spells = 0;
      std::string a, b;
      if (words >> point >> a >> shots >> b >> spells)
        match.points[point] = {shots, spells};
    } else if (key == "continued") {
      std::string from, at, rest;
      int clock = 0;
      words >> from >> clock >> at;
      std::getline(words, rest);
      Match::Continued& c = match.continued[from];
      c.clock = clock;
      if (at == "end")
        c.end = std::stoi(rest);
      else
        c.at[std::stoi(at)] = rest;
    }
  }
  std::printf("%s on %s, seed %u: ", name.c_str(), map.c_str(), seed);
  for (const auto& [player, minute] : match.barracks)
    std::printf("barracks of %d at %.1f, ", player, minute);
  for (const auto& [player, minute] : match.attack)
    std::printf("first attack of %d at %.1f, ", player, minute);
  for (const auto& [player, minute] : match.loss)
    std::printf("first building of %d lost at %.1f, ", player, minute);
  for (const auto& [player, types] : match.heroTypes)
    for (const auto& [type, minute] : types)
      std::printf("hero %d of %d at %.1f, ", type, player, minute);
  for (const auto& [player, families] : match.casts)
    for (const auto& [family, cast] : families)
      std::printf("%d %s casts of %d from %.1f, ", cast.first, family.c_str(), player, cast.second);
  const auto first = [](const std::map<int, double>& minutes) {
    return minutes.empty() ? 0.0
                           : std::min_element(minutes.begin(), minutes.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                             })->second;
  };
  for (const auto& [player, researches] : match.researched)
    std::printf("%zu researches of %d finished, the first at %.1f, ", researches.size(), player, first(researches));
  for (const auto& [player, upgrades] : match.applied)
    std::printf("%zu upgrades of %d applied, the first at %.1f, ", upgrades.size(), player, first(upgrades));
  std::printf("end at %.1f (%s), winner %d\n", match.end, match.paper.c_str(), match.winner);
  return match;
}

// The pack's types of the two races (players 1 and 3 are of race 1 on both maps, 2 and 4 of
// race 2): the soldier and the archer or thrower of the barracks, the dwelling, the barracks and
// the mine; and the melee soldier that research unlocks, which may take the first one's place.
struct RaceTypes {
  int melee, ranged, dwelling, barracks, mine, unlocked;
};
constexpr RaceTypes kRaceTypes[2] = {{63, 64, 22, 23, 43, 67}, {73, 74, 26, 27, 53, 76}};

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
    EXPECT_GT(match.made.count({player, types.melee}) + match.made.count({player, types.unlocked}), 0u)
        << "player " << player << " trained no melee soldier";
    EXPECT_GT(match.made.count({player, types.ranged}), 0u) << "player " << player << " trained no " << types.ranged;
    for (int type : {types.dwelling, types.barracks, types.mine})
      EXPECT_GT(match.built.count({player, type}), 0u) << "player " << player << " built no " << type;
  }
}

// Every computer player hired a hero, finished two researches and applied an upgrade; the match
// saw at least 20 spell casts of at least the given number of families. With sideFamilies, each
// side's own casts are counted too: at least sideCasts of its own, of at least sideFamilies
// families.
void ExpectHeroesSpellsAndResearch(const Match& match, const std::vector<int>& computers, size_t minFamilies,
                                   size_t sideFamilies = 0, int sideCasts = 0) {
  int total = 0;
  std::map<std::string, int> families;
  for (const auto& [player, byFamily] : match.casts)
    for (const auto& [family, cast] : byFamily) {
      EXPECT_NE(family, "unknown") << match.output;
      total += cast.first;
      families[family] += cast.first;
    }
  EXPECT_GE(total, 20) << match.output;
  EXPECT_GE(families.size(), minFamilies) << match.output;
  for (int player : computers) {
    EXPECT_GE(match.heroes.count(player) != 0 ? match.heroes.at(player) : 0, 1) << "player " << player << " hired no hero";
    EXPECT_FALSE(match.heroTypes.count(player) == 0) << match.output;
    EXPECT_GE(match.researched.count(player) != 0 ? match.researched.at(player).size() : 0u, 2u)
        << "player " << player << " finished fewer than two researches";
    EXPECT_GE(match.applied.count(player) != 0 ? match.applied.at(player).size() : 0u, 1u)
        << "player " << player << " applied no upgrade";
    if (sideFamilies == 0)
      continue;
    int own = 0;
    const auto cast = match.casts.find(player);
    if (cast != match.casts.end())
      for (const auto& [family, count] : cast->second)
        own += count.first;
    EXPECT_GE(own, sideCasts) << "player " << player << " cast " << own << " spells: " << match.output;
    EXPECT_GE(cast != match.casts.end() ? cast->second.size() : 0u, sideFamilies)
        << "player " << player << "'s spells are of fewer families: " << match.output;
  }
}

// Two watched matches of the map from one seed, in processes of their own ("first" and
// "second"): each a whole match, the same check points and the same report. The first is
// returned.
Match PlayTwice(const TempDirectory& dir, const std::string& map, const std::vector<int>& computers,
                uint32_t seed = 1) {
  const Match first = Play(dir, "first", map, seed);
  const Match second = Play(dir, "second", map, seed);
  ExpectAWholeMatch(first, computers, "over");
  ExpectAWholeMatch(second, computers, "over");
  EXPECT_EQ(first.digest, second.digest) << "the check points of the two runs from seed " << seed;
  EXPECT_EQ(first.output, second.output);
  return first;
}

// Where the records followed from a point in two runs first differ (the first 8 MB of them, as
// the runs leave them: tag, line and value, 8 bytes each), with the clock of the step before.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::string x = fixtures::ReadWholeFile(a), y = fixtures::ReadWholeFile(b);
  const size_t n = std::min(x.size(), y.size()) / 8;
  const auto field = [](const std::string& bytes, size_t record, size_t at, size_t size) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + 8 * record + at, size);
    return value;
  };
  uint32_t clock = 0;
  for (size_t i = 0; i < n; ++i) {
    if (field(x, i, 2, 2) == 1758)
      clock = field(x, i, 4, 4);
    if (x.compare(8 * i, 8, y, 8 * i, 8) != 0)
      return "record " + std::to_string(i) + " after the step of clock " + std::to_string(clock) + ": line " +
             std::to_string(field(x, i, 2, 2)) + " = " + std::to_string(field(x, i, 4, 4)) + " against line " +
             std::to_string(field(y, i, 2, 2)) + " = " + std::to_string(field(y, i, 4, 4));
  }
  return "the first " + std::to_string(n) + " records agree";
}

// The game loaded from a point continues as the run it is compared with from that point on: its
// first step is that of the point, and the check points before each step of every 10 game seconds
// are the same, over the whole run (or, with whole false, over the loaded run, which stops
// earlier).
void ExpectContinues(const Match& reference, const std::string& from, const Match& loaded, bool whole = true) {
  ASSERT_EQ(loaded.code, 0) << loaded.output;
  const auto r = reference.continued.find(from);
  const auto l = loaded.continued.find("start");
  ASSERT_TRUE(r != reference.continued.end()) << reference.output;
  ASSERT_TRUE(l != loaded.continued.end()) << loaded.output;
  EXPECT_EQ(l->second.clock, r->second.clock) << "the loaded game's first step";
  ASSERT_FALSE(l->second.at.empty()) << loaded.output;
  const std::string why = FirstDifference(reference.folder + "/continued-" + from, loaded.folder + "/continued-start");
  if (whole) {
    EXPECT_EQ(l->second.at, r->second.at) << "from " << from << ": " << why;
    return;
  }
  for (const auto& [clock, digest] : l->second.at) {
    const auto same = r->second.at.find(clock);
    ASSERT_TRUE(same != r->second.at.end()) << "the reference has no step of clock " << clock;
    ASSERT_EQ(same->second, digest) << "from " << from << ", before the step of clock " << clock << ": " << why;
  }
}

// The save points of reka from seed 2, chosen by what the game holds there: early, before the
// first fight; in the fight with shots in the air; and while timed spells run (and more shots
// fly). Each is checked in the run: a change of the course that empties one fails the test.
constexpr int kEarly = 300, kShots = 27500, kSpells = 31000;

void ExpectSavePoints(const Match& match) {
  ASSERT_EQ(match.points.size(), 3u) << match.output;
  EXPECT_GT(match.points.at(kShots).first, 0) << "no shot in the air at update " << kShots;
  EXPECT_GT(match.points.at(kSpells).second, 0) << "no timed spell running at update " << kSpells;
}

// The sanitizer build plays a match of reka five to six times slower than the release build
// (the idle player's match of 19 game minutes takes it about 2 minutes): it plays only that one.
constexpr const char* kReleaseOnly =
    "whole matches of two or more computer players take the sanitizer build too long; the "
    "release build plays them";

// The two matches from one seed are the one that is never saved (its save points only followed)
// and the one saved at the same points, which plays the same match: the same check points and
// report. Each saved game, loaded in a new process, continues as the match never saved to its
// end (from the early point for six game minutes), and the one saved with spells running also
// when loaded after half a minute of a game on kriz in the same process.
TEST(AiMatch, TwoComputerPlayersOnRekaPlayOneMatchFromOneSeedThatTheirSavedGamesContinueAndAnotherFromAnother) {
  if (fixtures::kSanitized)
    GTEST_SKIP() << kReleaseOnly;
  TempDirectory dir;
  // In both matches each side hires its caster (the mage, the shaman) and casts 20 spells or more
  // of all four families (shots, timed spells, changes, weather): the mage its bolt, its curse
  // where its soldiers fight a group, its spirit and its hail (at a target 6 cells away or more,
  // where the enemies around it outnumber its friends three to one: the mage's weapon reaches from
  // 6 to 8 cells, so that it picks its targets there), the shaman its bolt, healing and spirit, its
  // rain by its siege restore and its strength by its war cry. How many casts a side makes, and of
  // which spells, is the course's: the heroes come a few minutes before the fight, a hero that
  // falls early casts less, a mage whose soldiers have fallen casts no curse, and a side whose
  // hall offers its fighter (the knight, the werewolf) casts two families at most; these seeds
  // give both sides their casters.
  const std::string points = std::to_string(kEarly) + "," + std::to_string(kShots) + "," + std::to_string(kSpells);
  const Match first = Play(dir, "first", "reka-ai", 2, "--split " + points);
  const Match second = Play(dir, "second", "reka-ai", 2, "--save-at " + points);
  ExpectAWholeMatch(first, {1, 2}, "over");
  ExpectAWholeMatch(second, {1, 2}, "over");
  EXPECT_EQ(first.digest, second.digest) << "the check points of the run that saved";
  EXPECT_EQ(first.output, second.output);
  ExpectHeroesSpellsAndResearch(first, {1, 2}, 4, 4, 20);
  ExpectSavePoints(first);

  std::map<int, Match> loaded;
  for (const int point : {kEarly, kShots, kSpells}) {
    SCOPED_TRACE("saved at update " + std::to_string(point));
    const std::string name = std::to_string(point);
    loaded[point] = Play(dir, "loaded-" + name, "reka-ai", 0, "--load '" + second.folder + "/at-" + name + ".sav'",
                         point == kEarly ? 6.0 : kMinutes);
    ExpectContinues(first, name, loaded[point], point != kEarly);
  }
  // After another game in the process the same file continues as in a fresh process.
  const Match after = Play(dir, "after-kriz", "reka-ai", 0,
                           "--first kriz-ai:0.5 --load '" + second.folder + "/at-" + std::to_string(kSpells) + ".sav'");
  ExpectContinues(loaded[kSpells], "start", after);

  const Match other = Play(dir, "other", "reka-ai", 35);
  ExpectAWholeMatch(other, {1, 2}, "over");
  ExpectHeroesSpellsAndResearch(other, {1, 2}, 4, 4, 20);
  const std::string a = dir.ReadFile("first/checkpoints-head"), b = dir.ReadFile("other/checkpoints-head");
  const size_t common = std::min(a.size(), b.size());
  ASSERT_GT(common, 0u);
  EXPECT_NE(a.substr(0, common), b.substr(0, common)) << "seed 35 gave the check points of seed 2";
  EXPECT_NE(first.digest, other.digest);
}

// The match is saved in the fight, with shots in the air; the file, loaded in a new process,
// continues as the match for half a game minute. That is the sanitizer build's form of the saved
// games' test on reka-ai above, which the release build plays whole: the match that saves plays as
// the match never saved, as that test shows.
TEST(AiMatch, TheComputerPlayerOnRekaDestroysTheIdleConsolePlayersHallAndTheGameSavedInTheFightContinues) {
  TempDirectory dir;
  constexpr int kInTheFight = 26000;
  const Match match = Play(dir, "idle", "reka", 1, "--save-at " + std::to_string(kInTheFight));
  ExpectAWholeMatch(match, {2}, "defeat");
  EXPECT_EQ(match.winner, 2);
  EXPECT_EQ(match.barracks.count(1), 0u) << "the console player stayed idle";
  ASSERT_EQ(match.points.count(kInTheFight), 1u) << match.output;
  EXPECT_GT(match.points.at(kInTheFight).first, 0) << "no shot in the air at update " << kInTheFight;
  const Match loaded = Play(dir, "loaded", "reka", 0,
                            "--load '" + match.folder + "/at-" + std::to_string(kInTheFight) + ".sav'",
                            (kInTheFight + 750) / 1500.0);
  ExpectContinues(match, std::to_string(kInTheFight), loaded, false);
}

// The short form of the soak run (docs/developing.md has the long one): four computer players on
// kriz for four game minutes, in the sanitizer build within about a minute and a half of a loaded
// machine. The run ends cleanly (a sanitizer's report or a leak would end it with another code)
// and the resident memory at its end is within 5 % of that at its middle. The sanitizer's
// quarantine of freed blocks is kept small: at its default size it fills for many game minutes
// and would be taken for growth.
TEST(AiMatch, FourComputerPlayersOnKrizPlayMinutesWithoutAReportOrGrowingMemory) {
  TempDirectory dir;
  const std::string folder = dir.File("soak");
  const fixtures::ToolRun run = fixtures::RunInDirectoryApart(
      dir, std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS}:quarantine_size_mb=8\" '") + buildpaths::kAiMatch + "' kriz-ai 1 '" +
               folder + "' 4 --memory 0.5");
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
  std::map<double, long> resident;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    double minute = 0;
    long kb = 0;
    if (words >> key >> minute >> kb && key == "memory")
      resident[minute] = kb;
  }
  ASSERT_TRUE(resident.count(2.0) != 0 && resident.count(4.0) != 0) << run.output;
  const long middle = resident.at(2.0), end = resident.at(4.0);
  ASSERT_GT(middle, 0);
  EXPECT_LE(static_cast<double>(end), 1.05 * static_cast<double>(middle))
      << "resident memory of " << middle << " kB at minute 2, " << end << " kB at minute 4";
}

TEST(AiMatch, FourComputerPlayersOnKrizEndWithOneWinnerTheSameInTwoProcesses) {
  if (fixtures::kSanitized)
    GTEST_SKIP() << kReleaseOnly;
  TempDirectory dir;
  PlayTwice(dir, "kriz-ai", {1, 2, 3, 4});
}

} // namespace
} // namespace aimatch_tests

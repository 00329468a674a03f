// Two computer players of the test's rule tables play a whole game headless on a map of the test
// (the scenario program ai_fixture_match): the same seed
// gives the same check points and the same saved game in two processes, another seed another
// game, and in every run the players build on their own requests, produce units and attack each
// other. A game played after another game in the same process plays as in a fresh process.
#include "fixtures/buildpaths.h"
#include "fixtures/sanitizer.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace aifixturematch_tests {
namespace {

using fixtures::TempDirectory;
using fixtures::ToolRun;

using fixtures::kSanitized;

// The sanitizer build runs a shorter match, 8,000 steps of the 20,000: three whole runs there
// would take minutes of the suite.
constexpr int32_t kSteps = kSanitized ? 8000 : 20000;

struct Match {
  int code = -1;
  std::string digest;
  std::map<std::string, long> counts;
  std::string folder;
};

// One run of ai_fixture_match in a folder of its own; options as the program takes them.
Match Play(const TempDirectory& dir, const std::string& name, uint32_t seed, const std::string& options = "",
           int32_t steps = kSteps) {
  dir.MakeDirectory(name);
  Match match;
  match.folder = dir.File(name);
  const ToolRun run = fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kAiFixtureMatch + "' " + std::to_string(seed) +
                                                        " " + std::to_string(steps) + " '" + match.folder + "' " +
                                                        options);
  match.code = run.code;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("digest ", 0) == 0) {
      match.digest = line.substr(7);
      continue;
    }
    // "point S shots N spells M" of the save point; every other line a name and a count.
    std::istringstream words(line);
    std::string key;
    long value = 0;
    if (words >> key >> value && key == "point") {
      for (std::string name; words >> name >> value;)
        match.counts[name] = value;
    } else if (!key.empty()) {
      match.counts[key] = value;
    }
  }
  return match;
}

// Whether two files hold the same bytes, read a block at a time (the check points of a match run
// to hundreds of megabytes).
bool SameFile(const std::string& a, const std::string& b, std::string& why) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) {
    why = "a file is missing";
    return false;
  }
  constexpr size_t kBlock = 1 << 20;
  std::string p(kBlock, '\0'), q(kBlock, '\0');
  for (uint64_t offset = 0;; offset += kBlock) {
    x.read(p.data(), kBlock);
    y.read(q.data(), kBlock);
    const std::streamsize n = x.gcount(), m = y.gcount();
    if (n != m || p.compare(0, static_cast<size_t>(n), q, 0, static_cast<size_t>(m)) != 0) {
      why = "they differ in the block at " + std::to_string(offset);
      return false;
    }
    if (n == 0)
      return true;
  }
}

// The first entry in which two check-point files differ, with the source, line and value on each
// side and the world update it came in (the units' step record), for the message of a failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto entries = [](const std::string& path) {
    std::vector<fixtures::SyncEntry> records;
    std::vector<std::string> sources;
    std::map<uint8_t, std::string> names;
    fixtures::ForEachSyncEntry(fixtures::ReadWholeFile(path), [&](const fixtures::SyncEntry& e) {
      if (e.isName) {
        names[fixtures::SourceKey(e.name.c_str())] = e.name;
        return;
      }
      records.push_back(e);
      sources.push_back(names[static_cast<uint8_t>(e.tag >> 5)]);
    });
    return std::make_pair(records, sources);
  };
  const auto [x, xs] = entries(a);
  const auto [y, ys] = entries(b);
  const uint8_t units = fixtures::SourceKey("units");
  uint32_t update = 0;
  for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    if (static_cast<uint8_t>(x[i].tag >> 5) == units && x[i].line == 10700)
      update = x[i].value;
    if (x[i] == y[i] && xs[i] == ys[i])
      continue;
    return "entry " + std::to_string(i) + " (world update " + std::to_string(update) + "): " + xs[i] + ":" +
           std::to_string(x[i].line) + " = " + std::to_string(x[i].value) + " against " + ys[i] + ":" +
           std::to_string(y[i].line) + " = " + std::to_string(y[i].value);
  }
  return "one stream ends first: " + std::to_string(x.size()) + " against " + std::to_string(y.size()) + " records";
}

// The check points of two runs are the same; else the first entry that differs.
void ExpectSameCheckPoints(const std::string& a, const std::string& b) {
  std::string why;
  if (!SameFile(a, b, why))
    ADD_FAILURE() << a << " and " << b << ": " << why << "; " << FirstDifference(a, b);
}

// The same check points in two files whose source names come at different places (a split
// file's names are in the head before it; a loaded game's file names its sources itself): the
// entries without the name records, each with its source key, sequence, line and value.
// The two files' records are walked side by side: a match's run to tens of millions, which held
// as entries took gigabytes.
void ExpectSameEntries(const std::string& a, const std::string& b) {
  const std::string first = fixtures::ReadWholeFile(a), second = fixtures::ReadWholeFile(b);
  fixtures::SyncEntryReader xs(first), ys(second);
  fixtures::SyncEntry x, y;
  bool haveX = xs.NextRecord(x), haveY = ys.NextRecord(y);
  ASSERT_TRUE(haveX) << a << " holds no record";
  const uint8_t units = fixtures::SourceKey("units");
  uint32_t update = 0;
  size_t i = 0;
  for (; haveX && haveY; ++i, haveX = xs.NextRecord(x), haveY = ys.NextRecord(y)) {
    if (static_cast<uint8_t>(x.tag >> 5) == units && x.line == 10700)
      update = x.value;
    if (x != y) {
      ADD_FAILURE() << a << " and " << b << " part at entry " << i << " (world update " << update << "): line "
                    << x.line << " = " << x.value << " against line " << y.line << " = " << y.value;
      return;
    }
  }
  EXPECT_EQ(haveX, haveY) << "one stream ends first";
}

void ExpectAWholeGame(const Match& match) {
  ASSERT_EQ(match.code, 0);
  ASSERT_FALSE(match.digest.empty());
  EXPECT_GT(match.counts.at("buildings"), 0) << "buildings made on the players' requests";
  EXPECT_GT(match.counts.at("units"), 0) << "units produced";
  EXPECT_GT(match.counts.at("attacks"), 0) << "attacks on the other player";
}

TEST(AiFixtureMatch, TwoComputerPlayersPlayTheSameGameFromOneSeedAndAnotherFromAnother) {
  TempDirectory dir;
  const Match first = Play(dir, "first", 1);
  const Match second = Play(dir, "second", 1);
  ExpectAWholeGame(first);
  ExpectAWholeGame(second);
  std::string why;
  EXPECT_TRUE(SameFile(first.folder + "/checkpoints", second.folder + "/checkpoints", why)) << why;
  EXPECT_TRUE(SameFile(first.folder + "/match.sav", second.folder + "/match.sav", why)) << why;
  EXPECT_EQ(first.digest, second.digest);
  EXPECT_EQ(first.counts, second.counts);
  // The check points take room: each pair is compared and let go before the next run.
  std::remove((second.folder + "/checkpoints").c_str());

  const Match other = Play(dir, "other", 2);
  ExpectAWholeGame(other);
  EXPECT_FALSE(SameFile(first.folder + "/checkpoints", other.folder + "/checkpoints", why));
  EXPECT_NE(first.digest.substr(0, 16), other.digest.substr(0, 16));
  EXPECT_NE(first.digest.substr(17), other.digest.substr(17)) << "the saved games";
}

// Map A then map B in one process plays B as a fresh process does, and A twice plays A twice: the
// world update count, the regions' and the planner's marks, the generators, the serial counters,
// the timers and the unit and shot slots start each game as they start a process.
TEST(AiFixtureMatch, AGameAfterAnotherInOneProcessPlaysAsInAFreshProcess) {
  TempDirectory dir;
  // Shorter in the sanitizer build, whose five matches would take minutes of the suite.
  const int32_t steps = kSanitized ? 4000 : kSteps;
  const Match fresh = Play(dir, "fresh", 1, "", steps);
  ExpectAWholeGame(fresh);
  // A game on the other map (another size, the towns elsewhere) from another seed, then this one.
  const Match afterOther =
      Play(dir, "after-other", 1, "--first 7:" + std::to_string(steps / 2) + ":other", steps);
  ExpectAWholeGame(afterOther);
  ExpectSameCheckPoints(fresh.folder + "/checkpoints", afterOther.folder + "/checkpoints");
  std::string why;
  EXPECT_TRUE(SameFile(fresh.folder + "/match.sav", afterOther.folder + "/match.sav", why)) << why;
  std::remove((afterOther.folder + "/checkpoints").c_str());
  // The same game twice: the second reads the navigation file the first made.
  const Match twice = Play(dir, "twice", 1, "--first 1:" + std::to_string(steps), steps);
  ExpectSameCheckPoints(fresh.folder + "/checkpoints", twice.folder + "/checkpoints");
  EXPECT_TRUE(SameFile(fresh.folder + "/match.sav", twice.folder + "/match.sav", why)) << why;
}

// A saved game loaded after another game in the same process (the other map, or the same match)
// continues as the same file loaded in a fresh process: the load sets what a game owns beside the
// file's contents (the calendar, the unit slots' generators, serials and unsaved fields, the map's
// generator, the workers' learnt path costs, the computer players' scan lists and grids) as a
// fresh process has it.
TEST(AiFixtureMatch, ASavedGameLoadedAfterAnotherGamePlaysAsInAFreshProcess) {
  TempDirectory dir;
  const int32_t at = kSanitized ? 1500 : 3000;
  const int32_t steps = kSanitized ? 2000 : 6000;
  const Match saver = Play(dir, "saver", 1, "--save-at " + std::to_string(at), at + 1);
  ASSERT_EQ(saver.code, 0);
  const std::string saved = saver.folder + "/at-" + std::to_string(at) + ".sav";
  const Match fresh = Play(dir, "fresh", 0, "--load '" + saved + "'", steps);
  ASSERT_EQ(fresh.code, 0);
  const std::pair<const char*, std::string> before[] = {{"after-other", "7:" + std::to_string(at) + ":other"},
                                                        {"after-same", "1:" + std::to_string(at)}};
  for (const auto& [name, first] : before) {
    SCOPED_TRACE(std::string("the game before: ") + first);
    const Match after = Play(dir, name, 0, "--first " + first + " --load '" + saved + "'", steps);
    ASSERT_EQ(after.code, 0);
    ExpectSameCheckPoints(fresh.folder + "/checkpoints", after.folder + "/checkpoints");
    std::string why;
    EXPECT_TRUE(SameFile(fresh.folder + "/match.sav", after.folder + "/match.sav", why)) << why;
    EXPECT_EQ(fresh.digest, after.digest);
    std::remove((after.folder + "/checkpoints").c_str());
  }
}

// A save made at a world update leaves the match as it was: the check points before and after the
// save point are those of a run that never saved; and the file, loaded in a new process and saved
// again, comes out the same. The save points: early (no shot yet), in the first fight with
// arrows in flight (update 5000), and (not in the sanitizer build) a later skirmish's.
TEST(AiFixtureMatch, SavingAGameAtAWorldUpdateLeavesTheMatchAsItWasAndTheFileLoadsWhole) {
  TempDirectory dir;
  const int32_t steps = kSanitized ? 5500 : 8000;
  const std::vector<int32_t> points = kSanitized ? std::vector<int32_t>{200, 5000}
                                                 : std::vector<int32_t>{200, 5000, 7000};
  for (const int32_t point : points) {
    SCOPED_TRACE("save point " + std::to_string(point));
    const std::string at = std::to_string(point);
    const Match reference = Play(dir, "reference-" + at, 1, "--split " + at, steps);
    const Match saver = Play(dir, "saver-" + at, 1, "--save-at " + at, steps);
    ASSERT_EQ(reference.code, 0);
    ASSERT_EQ(saver.code, 0);
    EXPECT_EQ(reference.counts.at("shots"), saver.counts.at("shots"));
    if (point != points.front()) {
      EXPECT_GT(saver.counts.at("shots"), 0) << "no shot in flight at the save point";
    }
    ExpectSameCheckPoints(reference.folder + "/checkpoints.head", saver.folder + "/checkpoints.head");
    ExpectSameCheckPoints(reference.folder + "/checkpoints", saver.folder + "/checkpoints");
    // Loaded in a new process and saved again at once, the game writes the same file: the load
    // keeps everything the save holds, the continuation after the body with it.
    const Match again = Play(dir, "again-" + at, 0, "--load '" + saver.folder + "/at-" + at + ".sav' --save-at 0", 1);
    ASSERT_EQ(again.code, 0);
    std::string why;
    EXPECT_TRUE(SameFile(saver.folder + "/at-" + at + ".sav", again.folder + "/at-0.sav", why)) << why;
    std::remove((reference.folder + "/checkpoints").c_str());
    std::remove((saver.folder + "/checkpoints").c_str());
  }
}

// A game saved at a world update and loaded in a new process continues with the check points of
// the match that was never saved: the file holds what steers the computer players beside the
// world (their planners' sites and site search, the units' path searches and the idle search
// objects, the navigation upkeep's work, the tactical commands' routes and target sets, the
// tick's grids and clusters). Saved at update 1000, the first production after the load (a soldier
// at update 1038) comes as in the match that was never saved.
TEST(AiFixtureMatch, ASavedGameLoadedInANewProcessContinuesAsTheMatchThatWasNeverSaved) {
  TempDirectory dir;
  constexpr int32_t kAt = 1000, kAfter = 300;
  const Match reference = Play(dir, "reference", 1, "--split " + std::to_string(kAt), kAt + kAfter);
  const Match saver = Play(dir, "saver", 1, "--save-at " + std::to_string(kAt), kAt + 1);
  ASSERT_EQ(reference.code, 0);
  ASSERT_EQ(saver.code, 0);
  const Match loaded =
      Play(dir, "loaded", 0, "--load '" + saver.folder + "/at-" + std::to_string(kAt) + ".sav'", kAfter);
  ASSERT_EQ(loaded.code, 0);
  ExpectSameEntries(reference.folder + "/checkpoints", loaded.folder + "/checkpoints");
}

// The same over a whole match, from an early save point and from one in the fight, and the game
// saved at the end is the same file: the load also keeps what only a later update reads (the
// loaded path searches' own nodes and the cell marks they leave, the navigation upkeep's demands
// of its routes, the building-area grid as the game kept it, the counters that number new timers
// and tactical records).
TEST(AiFixtureMatch, ASavedGameLoadedInANewProcessContinuesTheWholeMatch) {
  TempDirectory dir;
  for (const int32_t at : {1000, 3000}) {
    SCOPED_TRACE("save point " + std::to_string(at));
    const std::string name = std::to_string(at);
    const Match reference = Play(dir, "reference-" + name, 1, "--split " + name, kSteps);
    const Match saver = Play(dir, "saver-" + name, 1, "--save-at " + name, at + 1);
    ASSERT_EQ(reference.code, 0);
    ASSERT_EQ(saver.code, 0);
    const Match loaded =
        Play(dir, "loaded-" + name, 0, "--load '" + saver.folder + "/at-" + name + ".sav'", kSteps - at);
    ASSERT_EQ(loaded.code, 0);
    ExpectSameEntries(reference.folder + "/checkpoints", loaded.folder + "/checkpoints");
    std::string why;
    EXPECT_TRUE(SameFile(reference.folder + "/match.sav", loaded.folder + "/match.sav", why)) << why;
    std::remove((reference.folder + "/checkpoints").c_str());
    std::remove((loaded.folder + "/checkpoints").c_str());
  }
}

} // namespace
} // namespace aifixturematch_tests

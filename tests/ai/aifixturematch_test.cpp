// Two computer players of the test's rule tables play a whole game headless on a map of the test
// (the scenario program ai_fixture_match): the same seed
// gives the same check points and the same saved game in two processes, another seed another
// game, and in every run the players build on their own requests, produce units and attack each
// other.
#include "fixtures/sanitizer.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

Match Play(const TempDirectory& dir, const std::string& name, uint32_t seed) {
  dir.MakeDirectory(name);
  Match match;
  match.folder = dir.File(name);
  const ToolRun run =
      fixtures::RunInDirectory(dir, std::string("'") + AI_FIXTURE_MATCH_PATH + "' " + std::to_string(seed) +
                                        " " + std::to_string(kSteps) + " '" + match.folder + "'");
  match.code = run.code;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("digest ", 0) == 0) {
      match.digest = line.substr(7);
      continue;
    }
    const size_t space = line.find(' ');
    if (space != std::string::npos)
      match.counts[line.substr(0, space)] = std::stol(line.substr(space + 1));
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

} // namespace
} // namespace aifixturematch_tests

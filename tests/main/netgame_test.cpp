// Whole network games on one machine: headless mok processes host and join over 127.0.0.1,
// directly or through a relay, and play one game in lock step; their check-point files must be
// equal byte for byte.
#include "fixtures/buildpaths.h"
#include "fixtures/sanitizer.h"
#include "fixtures/netgame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace netgame_tests {

namespace {

using fixtures::NetGame;
using fixtures::NetGameSetup;

using fixtures::kSanitized;

NetGameSetup GameOf(int computers, int32_t ticks, int32_t sanitizedTicks) {
  NetGameSetup setup;
  setup.program = buildpaths::kMokProgram;
  setup.moksync = buildpaths::kMoksync;
  setup.computers = computers;
  setup.ticks = kSanitized ? sanitizedTicks : ticks;
  return setup;
}

std::string Utf16(const std::string& text) {
  std::string wide;
  for (const char c : text)
    wide += std::string{c, '\0'};
  return wide;
}

// Every computer played to the same last tick with no loss of sync, and the files are equal.
// Without retries each client's id is below the number of computers; a client whose first
// connection was lost on its way may hold a later one (retries: any id of 1 to 15).
void ExpectOneGame(NetGame& game, int32_t ticks, bool retries = false) {
  const std::string host = game.SyncFile(0);
  ASSERT_FALSE(host.empty()) << game.Report();
  std::set<int> ids;
  for (int i = 0; i < game.Computers(); ++i) {
    SCOPED_TRACE("computer " + std::to_string(i));
    const std::string log = game.Log(i);
    EXPECT_EQ(NetGame::LastTick(log), ticks) << game.Report();
    EXPECT_EQ(log.find("sync lost"), std::string::npos) << game.Report();
    EXPECT_TRUE(game.SyncFile(i) == host) << game.Report();
    // Clients get their numbers in the order they joined, which need not be the launch order.
    const std::string first = "network game: first tick, computer ";
    const size_t at = log.find(first);
    ASSERT_NE(at, std::string::npos);
    int id = -1, of = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at + first.size(), "%d of %d", &id, &of), 2);
    EXPECT_EQ(of, game.Computers());
    EXPECT_TRUE(i == 0 ? id == 0 : id > 0 && id < (retries ? 16 : of)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(game.Computers()));
}

// The values one record of the check points takes over the game, from moksync's dump.
std::vector<std::string> RecordValues(const NetGame& game, int computer, const std::string& what) {
  std::istringstream lines(game.MokSync("dump '" + game.SyncPath(computer) + "' | grep -F '" + what + "'"));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) {
    // "<sequence> <source>:<line> <kind> <value> (tick ..."
    std::istringstream fields(line);
    std::string sequence, source, kind, value;
    fields >> sequence >> source >> kind >> value;
    values.push_back(value);
  }
  return values;
}

// The unit slots the checksum of a tick holds, from moksync's dump.
std::set<std::string> SlotsAt(const NetGame& game, int computer, int32_t tick) {
  const std::vector<std::string> slots = RecordValues(
      game, computer, "(tick " + std::to_string(tick) + ", slot ' | grep -F 'net/lockstep:10 ");
  return std::set<std::string>(slots.begin(), slots.end());
}

// The tick a log names after the text, or -1.
int64_t TickAfter(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + text.size());
}

TEST(NetGame, ThreeComputersThroughTheRelayPlayOneGame) {
  NetGameSetup setup = GameOf(3, 3000, 600);
  setup.computerPlayerSlots = 2;
  setup.soldiers = 3;
  setup.produceAtTick = 100;
  setup.townReadAtTick = setup.ticks - 50; // the made soldier stands by then
  setup.throughRelay = true;
  setup.watched = {setup.password, Utf16(setup.password)};
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, setup.ticks);
  // Chat both ways: every client said "ready", and the host's greeting reached each of them.
  for (int i = 1; i < game.Computers(); ++i)
    EXPECT_FALSE(game.Folder(i).Exists("welcome.flag")) << "client " << i;
  const fixtures::UdpRelay::Counts counts = game.RelayCounts();
  EXPECT_GT(counts.fromClients, 0u);
  EXPECT_GT(counts.fromHost, 0u);
  ASSERT_EQ(counts.watchedHits.size(), 2u);
  EXPECT_EQ(counts.watchedHits[0], 0u) << "the password as text";
  EXPECT_EQ(counts.watchedHits[1], 0u) << "the password in UTF-16LE";
  // Each computer's orders reached the others: the first soldier of every human slot walked.
  for (int slot = 1; slot <= 3; ++slot) {
    const int unit = (slot - 1) * setup.soldiers + 1;
    const std::vector<std::string> ys = RecordValues(game, 0, "slot " + std::to_string(unit) + ", cell y)");
    ASSERT_EQ(ys.size(), static_cast<size_t>(setup.ticks)) << "unit " << unit << " lives the whole game";
    EXPECT_GT(std::set<std::string>(ys.begin(), ys.end()).size(), 1u) << "unit " << unit << " walked";
  }
  // The one production, queued on every computer, made one unit, in the slot after the
  // building, on every computer (the files are equal).
  std::set<std::string> before = SlotsAt(game, 0, 1), after = SlotsAt(game, 0, setup.ticks - 1);
  EXPECT_EQ(before.size(), static_cast<size_t>(3 * setup.soldiers + 1));
  before.insert(std::to_string(game.BuildingUnit() + 1));
  EXPECT_EQ(after, before);
  // Every computer gave the made soldier the building's town: each script that read it took
  // the soldier's hit point.
  const std::vector<std::string> hits =
      RecordValues(game, 0, "slot " + std::to_string(game.BuildingUnit() + 1) + ", hit points)");
  EXPECT_GT(std::set<std::string>(hits.begin(), hits.end()).size(), 1u) << hits.size();
}

// What a tick holds does not depend on time: the same game on the real clocks gives the same
// files. (Soldiers stand here: a path search is given real time by the slice and may end in
// another tick, which every computer then agrees on.)
TEST(NetGame, TheRealClockGivesTheFilesOfTheSteppedOne) {
  NetGameSetup setup = GameOf(3, 1000, 300);
  setup.computerPlayerSlots = 2;
  std::string files[3];
  {
    NetGame game(setup);
    ASSERT_TRUE(game.Play()) << game.Report();
    ExpectOneGame(game, setup.ticks);
    for (int i = 0; i < 3; ++i)
      files[i] = game.SyncFile(i);
  }
  setup.steppedClock = false;
  NetGame again(setup);
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(again.Play()) << again.Report();
  // A network game keeps a local game's pace, 40 ms a step at the least, however soon the other
  // computers' messages come on the loopback.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(40) * setup.ticks);
  for (int i = 0; i < 3; ++i) {
    if (again.SyncFile(i) == files[i])
      continue;
    // Where the two runs part: the first run's file beside the second's kept folder.
    const std::string report = again.Report();
    const std::string first = again.SyncPath(i) + ".stepped";
    std::ofstream(first, std::ios::binary) << files[i];
    ADD_FAILURE() << "computer " << i << " differs on the real clock\n"
                  << report << again.MokSync("diff '" + first + "' '" + again.SyncPath(i) + "'");
  }
}

TEST(NetGame, ADivergingComputerIsNamedByTickSlotAndTermAndTheGameGoesOn) {
  NetGameSetup setup = GameOf(3, 1000, 300);
  setup.soldiers = 2;
  setup.orders = false; // the changed soldier stands idle
  setup.divergingComputer = 2;
  setup.divergeAtTick = setup.ticks / 2;
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(NetGame::LastTick(game.Log(i)), setup.ticks) << "computer " << i << "\n" << game.Report();
  // The timer at the game time of tick T runs in the tick before it; the others compare that
  // tick's checksum in tick T and lose sync with client 2 (by its computer number) there.
  const int64_t diverging = TickAfter(game.Log(2), "network game: first tick, computer ");
  ASSERT_GT(diverging, 0);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(TickAfter(game.Log(i), "sync lost with computers:" + std::to_string(diverging) + " at tick "),
              setup.divergeAtTick)
        << "computer " << i << "\n" << game.Log(i);
  EXPECT_TRUE(game.SyncFile(0) == game.SyncFile(1)) << game.Report();
  // The first record that differs is the soldier's own step in the timer's tick.
  const std::string diff = game.MokSync("diff '" + game.SyncPath(2) + "' '" + game.SyncPath(0) + "'");
  EXPECT_NE(diff.find("at tick " + std::to_string(setup.divergeAtTick - 1) + ", slot " +
                      std::to_string(game.DivergingUnit()) + ", hit points\n"),
            std::string::npos)
      << diff;
}

// A recorded game is the reference of the next (MOK_SYNC_COMPARE, "syncpoints.dat" in the start
// directory): the same game compared with it passes on every computer; in a game where one
// computer changes a unit, that computer's comparison stops at the first differing check point
// and names its tick, unit slot and term, the place moksync names between the two files.
TEST(NetGame, AGameComparedWithItsRecordPassesAndAChangedOneStopsAtTheFirstDifference) {
  NetGameSetup setup = GameOf(2, 400, 200);
  setup.soldiers = 2;
  setup.orders = false; // the changed soldier stands idle
  std::string reference;
  {
    NetGame recorded(setup);
    ASSERT_TRUE(recorded.Play()) << recorded.Report();
    reference = recorded.SyncFile(0);
    ASSERT_FALSE(reference.empty());
    ASSERT_TRUE(recorded.SyncFile(1) == reference) << recorded.Report();
  }
  setup.environment = {"MOK_SYNC_COMPARE=1"};
  setup.files = {{"syncpoints.dat", reference}};
  {
    NetGame again(setup);
    ASSERT_TRUE(again.Play()) << again.Report();
    for (int i = 0; i < again.Computers(); ++i) {
      const std::string log = again.Log(i);
      EXPECT_NE(log.find("Check points: compared with syncpoints.dat\n"), std::string::npos) << i << "\n" << log;
      EXPECT_EQ(log.find("Check points part"), std::string::npos) << i << "\n" << log;
      EXPECT_TRUE(again.SyncFile(i) == reference) << again.Report();
    }
  }
  setup.divergingComputer = 1;
  setup.divergeAtTick = setup.ticks / 2;
  NetGame changed(setup);
  ASSERT_TRUE(changed.Play()) << changed.Report();
  const std::string log = changed.Log(1);
  const std::string place = "tick " + std::to_string(setup.divergeAtTick - 1) + ", slot " +
                            std::to_string(changed.DivergingUnit()) + ", hit points";
  const size_t at = log.find("Check points part from syncpoints.dat at " + place + ": Different values Current:\"");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Check points part", at + 1), std::string::npos) << "the comparison goes on after it";
  const std::string diff = changed.MokSync("diff '" + changed.Folder(1).File("syncpoints.dat") + "' '" +
                                           changed.SyncPath(1) + "'");
  EXPECT_NE(diff.find("at " + place + "\n"), std::string::npos) << diff;
  // The host plays on as recorded: it loses sync with the client, not with its reference.
  EXPECT_EQ(changed.Log(0).find("Check points part"), std::string::npos) << changed.Log(0);
}

TEST(NetGame, AKilledClientIsDroppedAndItsUnitsGoInOneStep) {
  NetGameSetup setup = GameOf(3, 1000, 300);
  setup.soldiers = 2;
  setup.killedComputer = 2;
  setup.environment = {"MOK_NET_TIMEOUT_MS=1000"};
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(NetGame::LastTick(game.Log(i)), setup.ticks) << "computer " << i << "\n" << game.Report();
    EXPECT_EQ(game.Log(i).find("sync lost"), std::string::npos) << game.Log(i);
  }
  EXPECT_TRUE(game.SyncFile(0) == game.SyncFile(1)) << game.Report();
  // Both name the departure in their logs, at one tick.
  const int64_t id = TickAfter(game.Log(2), "network game: first tick, computer ");
  const std::string left = "network game: computer " + std::to_string(id) + " left the game at tick ";
  EXPECT_GT(TickAfter(game.Log(0), left), 0) << game.Log(0);
  EXPECT_EQ(TickAfter(game.Log(0), left), TickAfter(game.Log(1), left)) << game.Log(1);
  // Computer 2 played slot 3: its soldiers leave together, in one tick.
  for (int i = 0; i < 2; ++i) {
    std::istringstream lines(game.MokSync("dump '" + game.SyncPath(i) + "' | grep -F 'net/lockstep:4 '"));
    std::set<std::string> units, ticks;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string sequence, source, kind, value, tickWord, tick;
      fields >> sequence >> source >> kind >> value >> tickWord >> tick;
      units.insert(value);
      ticks.insert(tick);
    }
    const int first = 2 * setup.soldiers + 1;
    EXPECT_EQ(units, (std::set<std::string>{std::to_string(first), std::to_string(first + 1)})) << "computer " << i;
    EXPECT_EQ(ticks.size(), 1u) << "computer " << i;
  }
}

// A worker's job is held only by the computer that simulates it, while its stand, which picks
// the special idle for a soldier that fells no trees, runs on every computer: workers with the
// job of felling a tree stand idle through the game and every computer picks the same pictures.
TEST(NetGame, WorkersFellingTreesStayInStepOnEveryComputer) {
  NetGameSetup setup = GameOf(3, 1500, 400);
  setup.soldiers = 3;
  setup.orders = false; // they stand with their job
  setup.fellTrees = true;
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, setup.ticks);
  // The stands drew the special idle's number, where the choice reads the job.
  const std::string drawn = game.MokSync("dump '" + game.SyncPath(0) + "' | grep -c -F 'units:9203 int 11 '");
  EXPECT_GT(std::atoi(drawn.c_str()), 0) << drawn;
}

// A client frozen for longer than the peer time-out is dropped: the others play on without it
// from one tick, which each names in its log, and the client, its session lost when it wakes,
// says so and ends.
TEST(NetGame, AClientFrozenLongerThanTheTimeOutIsDroppedAndEnds) {
  {
    const int frozenMs = 2700;
    SCOPED_TRACE("frozen for " + std::to_string(frozenMs) + " ms");
    NetGameSetup setup = GameOf(3, 300, 200);
    setup.soldiers = 2;
    setup.throughRelay = true;
    setup.delayMs = 40;
    setup.frozenComputer = 2;
    setup.frozenMs = frozenMs;
    setup.environment = {"MOK_NET_TIMEOUT_MS=2000"};
    NetGame game(setup);
    ASSERT_TRUE(game.Play()) << game.Report();
    const int64_t id = TickAfter(game.Log(2), "network game: first tick, computer ");
    ASSERT_GT(id, 0);
    const std::string left = "network game: computer " + std::to_string(id) + " left the game at tick ";
    int64_t at = -1;
    for (int i = 0; i < 2; ++i) {
      const std::string log = game.Log(i);
      EXPECT_EQ(NetGame::LastTick(log), setup.ticks) << "computer " << i << "\n" << game.Report();
      EXPECT_EQ(log.find("sync lost"), std::string::npos) << log;
      const int64_t tick = TickAfter(log, left);
      EXPECT_GT(tick, 0) << log;
      EXPECT_TRUE(i == 0 || tick == at) << "every computer drops it at one tick";
      at = tick;
    }
    EXPECT_TRUE(game.SyncFile(0) == game.SyncFile(1)) << game.Report();
    const std::string log = game.Log(2);
    EXPECT_NE(log.find("network: session lost at tick "), std::string::npos) << log;
    EXPECT_NE(log.find("network game: ended at tick "), std::string::npos) << log;
  }
}

// The host vanishes (SIGKILL) in the game, running or paused (by every computer's script at one
// tick): the clients, which hear nothing more from it (here through the relay), each name the
// host's silence in its log and end, neither waiting for ticks that cannot come nor standing in a
// paused game that only the session could resume.
TEST(NetGame, TheHostVanishingInTheGameEndsEveryClientWithItsReason) {
  for (const int32_t pauseAt : {0, 50}) {
    SCOPED_TRACE(pauseAt == 0 ? "running" : "paused");
    NetGameSetup setup = GameOf(3, 100000, 100000); // the game ends with the host only
    setup.soldiers = 2;
    setup.throughRelay = pauseAt == 0;
    setup.delayMs = 20;
    setup.lossPerMille = 20;
    setup.killedHost = true;
    setup.killedHostBlocks = pauseAt == 0 ? 1 : 0;
    setup.pauseAtTick = pauseAt;
    setup.environment = {"MOK_NET_TIMEOUT_MS=1000"};
    NetGame game(setup);
    ASSERT_TRUE(game.Play()) << game.Report();
    for (int i = 1; i < game.Computers(); ++i) {
      const std::string log = game.Log(i);
      EXPECT_GE(TickAfter(log, "network: session lost at tick "), pauseAt) << log;
      EXPECT_NE(log.find(": the host answers no more\n"), std::string::npos) << log;
      EXPECT_GE(TickAfter(log, "network game: ended at tick "), pauseAt) << log;
      EXPECT_EQ(game.ExitCode(i), 0);
    }
  }
}

// A client that holds no player slot when the game starts is left out of it: the host's reason
// reaches it, it writes that to its log and ends, and the others play the game.
TEST(NetGame, AClientWithoutASlotIsToldWhyAndEnds) {
  NetGameSetup setup = GameOf(3, 300, 200);
  setup.soldiers = 1;
  setup.slotlessComputer = 2;
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(NetGame::LastTick(game.Log(i)), setup.ticks) << "computer " << i << "\n" << game.Report();
  EXPECT_TRUE(game.SyncFile(0) == game.SyncFile(1)) << game.Report();
  const std::string log = game.Log(2);
  EXPECT_NE(log.find("network: session lost at tick 0: the host started the game without this computer, which "
                     "holds no player slot\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("network game: ended at tick 0, the session is lost\n"), std::string::npos) << log;
  EXPECT_EQ(NetGame::LastTick(log), -1) << "it played no tick";
}

TEST(NetGame, EightComputersOnASixteenPlayerMap) {
  NetGameSetup setup = GameOf(8, 2000, 400);
  setup.computerPlayerSlots = 7;
  setup.mapPlayers = 16;
  setup.soldiers = 1;
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, setup.ticks);
}

TEST(NetGame, ALossySlowLinkChangesNothingButTheSpeed) {
  NetGameSetup setup = GameOf(3, 500, 200);
  setup.throughRelay = true;
  setup.lossPerMille = 50;
  setup.delayMs = 20;
  setup.soldiers = 2;
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, setup.ticks);
  EXPECT_GT(game.RelayCounts().dropped, 0u);
  for (int i = 0; i < game.Computers(); ++i)
    EXPECT_EQ(game.Log(i).find("dropped"), std::string::npos) << game.Log(i);
}

// Outside CI (scripts/netgame-soak runs it again and again): lossy games of three computers
// through a relay that also duplicates, delays by 20 to 50 ms and so reorders, each run with
// the losses of another seed. Every run must end on every computer at the last tick in step,
// or, when a computer is dropped, with its reason in its log and its process ended.
TEST(NetGame, DISABLED_LossySoak) {
  static uint32_t run = 0;
  const char* base = std::getenv("MOK_SOAK_SEED");
  NetGameSetup setup = GameOf(3, 1000, 300);
  setup.throughRelay = true;
  setup.lossPerMille = 50;
  setup.delayMs = 20;
  setup.jitterMs = 30;
  setup.duplicatePerMille = 20;
  setup.relaySeed = (base != nullptr ? static_cast<uint32_t>(std::atoi(base)) : 1u) + run++;
  setup.soldiers = 2;
  setup.computerPlayerSlots = 1;
  setup.deadlineSeconds = 600;
  SCOPED_TRACE("relay seed " + std::to_string(setup.relaySeed));
  NetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, setup.ticks, true);
  if (::testing::Test::HasFailure())
    std::printf("%s", game.Report().c_str());
  for (int i = 1; i < game.Computers(); ++i)
    if (TickAfter(game.Log(i), "network game: first tick, computer ") >= game.Computers())
      std::printf("relay seed %u: a client joined with a later id; folders: %s", setup.relaySeed,
                  game.Report().c_str());
}

} // namespace

} // namespace netgame_tests

// Network games of the default content played through its menus only: the host hosts kriz with a
// password, the clients find and join it (one refused for a wrong password first, one refused for
// a changed rule table), the computer player takes the last slot, the lobby's chat goes both ways,
// everyone is ready, the game starts, each human orders its units and builds, and the match's end
// (its time, or a side's defeat by the computer player) stops every computer at one step; their
// check-point files must be equal byte for byte.
#include "fixtures/buildpaths.h"
#include "fixtures/contentlogs.h"
#include "fixtures/menunetgame.h"
#include "fixtures/pngfile.h"
#include "fixtures/sanitizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace netgamemenus_tests {
namespace {

using fixtures::MenuNetGame;
using fixtures::MenuNetGameSetup;

// The match's length in game minutes (1,500 steps each): the sanitizer build's runs are slow.
constexpr int kMinutes = fixtures::kSanitized ? 1 : 3;
constexpr int kDeadlineSeconds = fixtures::kSanitized ? 1500 : 600;

MenuNetGameSetup KrizSetup() {
  MenuNetGameSetup setup;
  setup.program = buildpaths::kMokProgram;
  setup.moksync = buildpaths::kMoksync;
  setup.mokdat = buildpaths::kMokdat;
  setup.pack = buildpaths::kContentPack;
  setup.minutes = kMinutes;
  setup.deadlineSeconds = kDeadlineSeconds;
  return setup;
}

// The same through the relay with 5 % loss and 40 ms delay each way.
MenuNetGameSetup LossyRelaySetup() {
  MenuNetGameSetup setup = KrizSetup();
  setup.throughRelay = true;
  setup.lossPerMille = 50;
  setup.delayMs = 40;
  return setup;
}

// Slot 3 into team 1 (3 to 2 to 1), the computer player's slot 4 too (4 to 3 to 2 to 1): Karel
// alone against Hana, Lucie and the computer player.
const std::vector<int> kKarelAloneClicks = {3, 3, 4, 4, 4};
const std::vector<std::string> kKarelAlone = {"Network message: tým 1: Hana, Lucie, Počítač\n"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The network game's last tick a log names, or -1.
long LastTick(const std::string& log) {
  const std::string head = "network game: last tick ";
  const size_t at = log.rfind(head);
  return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

// The number after the first occurrence of the text in the log, or -1.
long TickAfter(const std::string& log, const std::string& head) {
  const size_t at = log.find(head);
  return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

// The end's tally of the player in slot p that every log names: the units and buildings its
// units destroyed, and those it lost ({-1, -1, -1, -1} without the line).
struct Tally {
  long destroyedUnits = -1, destroyedBuildings = -1, lostUnits = -1, lostBuildings = -1;
  std::string line;
};
Tally TallyOf(const std::string& log, int p) {
  Tally tally;
  const std::string head = "network game: player " + std::to_string(p) + " destroyed ";
  const size_t at = log.rfind(head);
  if (at == std::string::npos)
    return tally;
  tally.line = log.substr(at, log.find('\n', at) - at);
  if (std::sscanf(tally.line.c_str() + head.size(), "%ld units and %ld buildings, lost %ld units and %ld buildings",
                  &tally.destroyedUnits, &tally.destroyedBuildings, &tally.lostUnits, &tally.lostBuildings) != 4)
    return Tally{};
  return tally;
}

// Every player who took part played to the match's end, its check points equal to the host's:
// the end of the match's minutes, or with defeated a player's defeat before them (the host's last
// tick, at which every computer stopped).
void ExpectOneGame(MenuNetGame& game, const std::vector<int>& players, int minutes = kMinutes,
                   const std::string& defeated = "") {
  long lastTick = 1500L * minutes;
  if (!defeated.empty()) {
    lastTick = LastTick(game.Log(0));
    EXPECT_GT(lastTick, 0) << game.Log(0);
    EXPECT_LT(lastTick, 1500L * minutes) << "the time ran out before a side fell";
  }
  const std::string host = game.SyncStream(0);
  ASSERT_FALSE(host.empty()) << game.Report();
  for (const int i : players) {
    SCOPED_TRACE("computer " + std::to_string(i));
    const std::string log = game.Log(i);
    EXPECT_TRUE(Has(log, "network game: first tick, computer ")) << game.Report();
    EXPECT_EQ(LastTick(log), lastTick) << game.Report();
    if (!defeated.empty()) {
      EXPECT_TRUE(Has(log, "Network message: " + defeated + ": poražen.\n")) << log;
    }
    EXPECT_FALSE(Has(log, "sync lost")) << game.Report();
    EXPECT_TRUE(game.SyncStream(i) == host) << game.Report();
    EXPECT_FALSE(game.Folder(i).Exists("scripterr.log")) << game.Folder(i).ReadFile("scripterr.log");
    // No element of the menus, the lobby or the game's papers drawn over another.
    for (const std::string& cut : fixtures::PaperCuts(game.Folder(i).Path()))
      ADD_FAILURE() << cut;
  }
}

// The players of a game through the menus: the host and its clients, one of them refused for a
// wrong password first; a computer whose person table differs (changedData, or -1) finds the game
// and is refused with its line before it asks for the password. The computer player takes the
// slots of kriz after the humans'.
// Every playing computer's game starts with each of the lines given besides in its log (the
// teams; a game that starts without one ends at once). With defeated the game ends by that
// player's defeat before the match's minutes are up.
// With more, its checks of the game follow.
// With a fighter (a player's slot) every computer's tally of the game's end says that the
// fighter's units destroyed a building of the enemy's (the hall whose fall ended the game), and
// every computer's tallies are the host's.
void PlayThroughMenus(MenuNetGameSetup setup, std::vector<std::string> players, int wrongPassword, int changedData,
                      const std::vector<std::string>& startLines = {}, const std::string& defeated = "",
                      int fighter = 0, const std::function<void(MenuNetGame&)>& more = {}) {
  setup.players = std::move(players);
  setup.wrongPasswordClient = wrongPassword;
  setup.changedDataClient = changedData;
  setup.startLines = startLines;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  std::vector<int> playing;
  for (int i = 0; i < game.Computers(); ++i)
    if (i != changedData)
      playing.push_back(i);
  ExpectOneGame(game, playing, setup.minutes, defeated);
  const std::string host = game.Log(0);
  for (const int i : playing) {
    if (i == 0)
      continue;
    // The lobby's chat both ways: each client's line on the host, the host's greeting on every
    // client (a client hears another only when it joined before the other spoke).
    const std::string& name = setup.players[static_cast<size_t>(i)];
    EXPECT_TRUE(Has(host, name + ": Hrac" + std::to_string(i + 1) + " je tu")) << host;
    EXPECT_TRUE(Has(game.Log(i), "Hana: Vitejte")) << game.Log(i);
  }
  // The wrong password, refused with its line; the right one let in.
  const std::string wrong = game.Log(wrongPassword);
  EXPECT_TRUE(Has(wrong, "Připojení odmítnuto: Neplatné heslo.")) << wrong;
  EXPECT_TRUE(Has(host, setup.players[static_cast<size_t>(wrongPassword)] + " se připojil.")) << host;
  if (changedData >= 0) {
    // The changed table: refused by the finder's comparison, never seen by the host.
    const std::string changed = game.Log(changedData);
    EXPECT_TRUE(Has(changed, "Data této hry se liší od tvých: připojení odmítnuto.")) << changed;
    EXPECT_FALSE(Has(changed, "network game: first tick")) << changed;
    EXPECT_FALSE(Has(host, setup.players[static_cast<size_t>(changedData)])) << host;
  }
  // The humans' computers play the four towns, the computer player those left.
  EXPECT_TRUE(Has(host, "network game: first tick, computer 0 of " + std::to_string(playing.size()))) << host;
  // The end reached every computer at one step, and the host's announcement of it every client.
  for (const int i : playing)
    EXPECT_TRUE(Has(game.Log(i), "Network message: Hra skončila.")) << game.Log(i);
  if (fighter > 0) {
    const Tally tally = TallyOf(host, fighter);
    EXPECT_GE(tally.destroyedBuildings, 1) << "the fighter's units destroyed no building of the enemy's: " << tally.line
                                           << "\n" << host;
    for (const int i : playing)
      for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(TallyOf(game.Log(i), p).line, TallyOf(host, p).line) << "computer " << i << ", player " << p;
  }
  if (more)
    more(game);
  const long ticks = LastTick(host);
  if (!defeated.empty() && ticks > 0)
    std::printf("%s fell at tick %ld, game minute %.1f\n", defeated.c_str(), ticks, static_cast<double>(ticks) / 1500.0);
  if (setup.throughRelay && ticks > 0 && game.GameSeconds() > 0)
    std::printf("%ld ticks through the relay in %.0f s of real time: %.1f ms a tick\n", ticks, game.GameSeconds(),
                1000.0 * game.GameSeconds() / static_cast<double>(ticks));
}

// Host, two clients and the computer player; a fourth computer's data differ. The host puts
// Lucie's slot and the computer player's into its own team: Karel stands alone against them, and
// the computer player builds, trains and marches on his town (the humans' soldiers go no further
// than a screen from their halls) until his hall falls, which the end's tally in every log puts
// down to the computer player's units. That ends the game on every computer at one step, some 18
// game minutes in, well before the match's 30. The sanitizer build's steps are
// too slow for that: it plays the same for one game minute, which the time ends. Teams other than
// those clicked end the game as it starts.
TEST(NetGameMenus, HostFindJoinPlayOnKriz) {
  MenuNetGameSetup setup = KrizSetup();
  setup.teamClicks = kKarelAloneClicks;
  const std::vector<std::string>& teams = kKarelAlone;
  if (fixtures::kSanitized) {
    PlayThroughMenus(setup, {"Hana", "Karel", "Lucie", "Marek"}, 2, 3, teams);
    return;
  }
  setup.minutes = 30;
  // A whole match's check points would be some 750 MB a computer.
  setup.digests = true;
  setup.deadlineSeconds = 3600;
  PlayThroughMenus(setup, {"Hana", "Karel", "Lucie", "Marek"}, 2, 3, teams, "Karel", 4);
}

// Four humans, a town each: no computer player. The host puts Lucie's slot into Karel's team in
// the lobby: every computer starts the game with the two allied. Lucie's town by the map's south
// edge stands in the middle of her view at the start, between the bars (the red roof of her hall,
// race 1's, in the picture of her screen), not low behind the bottom bar.
TEST(NetGameMenus, FourHumansPlayTheFourTownsOfKrizInTeams) {
  MenuNetGameSetup setup = KrizSetup();
  setup.teamClicks = {3};
  PlayThroughMenus(setup, {"Hana", "Karel", "Lucie", "Maximilian_Vlckovsky"}, 3, -1,
                   {"Network message: tým 2: Karel, Lucie\n"}, "", 0, [](MenuNetGame& game) {
                     const fixtures::RgbaPicture screen = fixtures::ReadTga32File(game.Folder(2).File("vistral01.tga"));
                     ASSERT_EQ(screen.width, 1024u) << game.Report();
                     // The view lies between the bars, rows 25 to 560 of the screen; its middle is row 320.
                     size_t roof = 0, rows = 0;
                     for (size_t y = 25; y < 560; ++y)
                       for (size_t x = 0; x < 1024; ++x) {
                         const uint8_t* p = &screen.rgba[(y * 1024 + x) * 4];
                         if (p[0] > 150 && p[1] < 90 && p[2] < 90) {
                           ++roof;
                           rows += y;
                         }
                       }
                     ASSERT_GT(roof, 500u) << "no hall's roof in Lucie's view\n" << game.Report();
                     EXPECT_NEAR(static_cast<double>(rows) / static_cast<double>(roof), 320.0, 80.0)
                         << "the row of the roof of Lucie's hall on her screen\n" << game.Report();
                   });
}

// Every step waits for a round trip through the relay: one game minute. The sanitizer build's
// steps are slow besides: there the host and one client (refused for a wrong password first)
// play beside the computer player, which takes the other two towns.
TEST(NetGameMenus, HostFindJoinPlayOnKrizThroughALossyRelay) {
  MenuNetGameSetup setup = LossyRelaySetup();
  setup.minutes = 1;
  if (fixtures::kSanitized)
    PlayThroughMenus(setup, {"Hana", "Karel"}, 1, -1);
  else
    PlayThroughMenus(setup, {"Hana", "Karel", "Lucie", "Marek"}, 2, 3);
}

// The team match of HostFindJoinPlayOnKriz through the lossy relay, every step waiting for the
// other computers' messages of the last one (two trips through the relay from client to client,
// some 100 ms a step). Karel stands alone and sends his men into the computer player's town,
// whose soldiers kill them there; Hana's and Lucie's men march on his hall and hit it until it
// falls, some 3.5 game minutes in, which ends the game on every computer at one step: every
// computer's check points (as digests) equal, every computer's tallies the host's, the hall put
// down to Hana's or Lucie's units and Karel's men to the computer player's. The sanitizer build
// plays the same opening for one game minute, which the time ends, as its other menu games do.
TEST(NetGameMenus, AWholeTeamMatchThroughALossyRelay) {
  MenuNetGameSetup setup = LossyRelaySetup();
  setup.teamClicks = kKarelAloneClicks;
  setup.assaultedSlot = 2;
  const std::vector<std::string> players = {"Hana", "Karel", "Lucie", "Marek"};
  if (fixtures::kSanitized) {
    PlayThroughMenus(setup, players, 2, 3, kKarelAlone);
    return;
  }
  setup.minutes = 30;
  setup.digests = true;
  setup.deadlineSeconds = 1800;
  PlayThroughMenus(setup, players, 2, 3, kKarelAlone, "Karel", 0, [](MenuNetGame& game) {
    const std::string host = game.Log(0);
    for (int i = 0; i < 3; ++i)
      for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(TallyOf(game.Log(i), p).line, TallyOf(host, p).line) << "computer " << i << ", player " << p;
    const Tally hana = TallyOf(host, 1), karel = TallyOf(host, 2), lucie = TallyOf(host, 3), computer = TallyOf(host, 4);
    EXPECT_EQ(karel.lostBuildings, 1) << karel.line << "\n" << host;
    EXPECT_EQ(hana.destroyedBuildings + lucie.destroyedBuildings, 1) << hana.line << "\n" << lucie.line;
    EXPECT_GE(computer.destroyedUnits, 1) << "the computer player killed none of Karel's men: " << computer.line;
  });
}

// Outside CI (some 50 minutes of real time): the team match of HostFindJoinPlayOnKriz through the
// lossy relay, the humans' men a screen from their halls, until the computer player has built,
// trained and marched on Karel's town and destroyed his hall (some 18 game minutes in), every
// computer's check points (as digests) equal.
TEST(NetGameMenus, DISABLED_TheComputerPlayersWinThroughALossyRelay) {
  MenuNetGameSetup setup = LossyRelaySetup();
  setup.teamClicks = kKarelAloneClicks;
  setup.minutes = 30;
  setup.digests = true;
  setup.deadlineSeconds = 6000;
  PlayThroughMenus(setup, {"Hana", "Karel", "Lucie", "Marek"}, 2, 3, kKarelAlone, "Karel", 4);
}

// A game minute on the real clocks (no stepped clock): host, two clients and the computer player,
// the soldiers walking and the computer player building; every computer's check points must be
// equal, and the game takes its minute of real time at the least (40 ms a step). Each of the
// three programs draws some 25 frames a second of the minute, heavy for the sanitizer build's
// unoptimised drawing: the sanitizer build leaves the game to the release build.
TEST(NetGameMenus, AGameMinuteOnTheRealClocks) {
  if (fixtures::kSanitized)
    GTEST_SKIP() << "three busy processes for a minute of real time: the release build plays it";
  MenuNetGameSetup setup = KrizSetup();
  setup.steppedClock = false;
  setup.minutes = 1;
  setup.deadlineSeconds = 900;
  bool checked = false;
  PlayThroughMenus(setup, {"Hana", "Karel", "Lucie"}, 2, -1, {}, "", 0, [&](MenuNetGame& game) {
    EXPECT_GE(game.GameSeconds(), 60.0 * 0.98) << "1,500 steps of 40 ms\n" << game.Report();
    checked = true;
  });
  EXPECT_TRUE(checked);
}

// Outside CI (it takes the match's five minutes and more of real time): the same on the real
// clocks for five game minutes; every computer's check points must be equal.
TEST(NetGameMenus, DISABLED_FiveMinutesOnTheRealClocks) {
  MenuNetGameSetup setup = KrizSetup();
  setup.steppedClock = false;
  setup.minutes = 5;
  setup.deadlineSeconds = 1800;
  PlayThroughMenus(setup, {"Hana", "Karel", "Lucie"}, 2, -1);
}

// Outside CI (it takes a quarter of an hour and more): a whole match of 30 game minutes, three
// humans who hardly play and the computer player, which builds, trains and attacks their towns
// until it has taken a town hall or the time is up. The check points are kept as their blocks'
// digests (a step adds some 25 KB of them): every computer's digests must be equal, and a
// human's defeat must reach every computer.
TEST(NetGameMenus, DISABLED_AWholeMatchAgainstTheComputerPlayer) {
  MenuNetGameSetup setup = KrizSetup();
  setup.minutes = 30;
  setup.digests = true;
  setup.players = {"Hana", "Karel", "Lucie"};
  setup.wrongPasswordClient = -1;
  setup.deadlineSeconds = 5400;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  const std::string host = game.SyncStream(0);
  ASSERT_FALSE(host.empty()) << game.Report();
  const long last = LastTick(game.Log(0));
  std::printf("last tick %ld, %zu block digests\n", last, host.size() / 17);
  for (int i = 0; i < game.Computers(); ++i) {
    SCOPED_TRACE("computer " + std::to_string(i));
    const std::string log = game.Log(i);
    EXPECT_EQ(LastTick(log), last);
    EXPECT_FALSE(Has(log, "sync lost")) << game.Report();
    EXPECT_TRUE(game.SyncStream(i) == host) << game.Report();
    bool defeated = false;
    for (const std::string& name : setup.players)
      defeated = defeated || Has(log, "Network message: " + name + ": poražen.");
    EXPECT_TRUE(defeated) << log;
  }
}

// A client killed a while into the game: the others play on to the end in step, and each of them
// logs when it left. Back in the game's lobby the host finds its slot free and gives it to the
// computer player, and the two play a second game in the same session to its end, in step.
TEST(NetGameMenus, AClientKilledInTheGameLeavesItsSlotFreeInTheLobbyAfterTheGame) {
  MenuNetGameSetup setup = KrizSetup();
  setup.minutes = 1;
  setup.killedClient = 2;
  setup.backToLobby = true;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  // The files hold the second game (the map loaded for it begins them anew).
  ExpectOneGame(game, {0, 1}, setup.minutes);
  const std::string killed = "computer " + std::to_string(TickAfter(game.Log(2), "network game: first tick, computer "));
  for (const int i : {0, 1}) {
    SCOPED_TRACE("computer " + std::to_string(i));
    const std::string log = game.Log(i);
    // The first game: the departure at one tick on both, and its end.
    const size_t second = log.rfind("network game: first tick, computer ");
    ASSERT_NE(second, log.find("network game: first tick, computer ")) << log;
    const std::string first = log.substr(0, second);
    EXPECT_TRUE(Has(first, "network game: " + killed + " left the game at tick ")) << log;
    EXPECT_TRUE(Has(first, "network game: last tick 1500\n")) << log;
    EXPECT_FALSE(Has(first, "sync lost")) << log;
    // The second game: the two (each with the id of the first) and the computer player.
    const std::string id = std::to_string(TickAfter(first, "network game: first tick, computer "));
    EXPECT_TRUE(Has(log.substr(second), "network game: first tick, computer " + id + " of 2\n")) << log;
  }
  EXPECT_TRUE(Has(game.Log(0), "Network message: Uvolněno místo 3\n")) << game.Log(0);
}

// The host has played a single-player game in the same process before it hosts: its second
// world replays like the clients' first, every check point equal.
TEST(NetGameMenus, ANetworkGameAfterASinglePlayerGameStaysInStep) {
  MenuNetGameSetup setup = KrizSetup();
  setup.skirmishFirst = true;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, {0, 1, 2});
}

} // namespace

}  // namespace netgamemenus_tests

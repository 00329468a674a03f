// Network games of the default content played through its menus only: the host hosts kriz with a
// password, the clients find and join it (one refused for a wrong password first, one refused for
// a changed rule table), the computer player takes the last slot, the lobby's chat goes both ways,
// everyone is ready, the game starts, each human orders its units and builds, and the match's end
// stops every computer at one step; their check-point files must be equal byte for byte.
#include "fixtures/menunetgame.h"
#include "fixtures/sanitizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::MenuNetGame;
using fixtures::MenuNetGameSetup;

// The match's length in game minutes (1,500 steps each): the sanitizer build's runs are slow.
constexpr int kMinutes = fixtures::kSanitized ? 1 : 3;
constexpr int kDeadlineSeconds = fixtures::kSanitized ? 1500 : 600;

MenuNetGameSetup KrizSetup() {
  MenuNetGameSetup setup;
  setup.program = MOK_PROGRAM_PATH;
  setup.moksync = MOKSYNC_PATH;
  setup.mokdat = MOKDAT_PATH;
  setup.pack = MOK_CONTENT_PACK;
  setup.minutes = kMinutes;
  setup.deadlineSeconds = kDeadlineSeconds;
  return setup;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The network game's last tick a log names, or -1.
long LastTick(const std::string& log) {
  const std::string head = "network game: last tick ";
  const size_t at = log.rfind(head);
  return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

// Every player who took part played to the match's end, its check points equal to the host's.
void ExpectOneGame(MenuNetGame& game, const std::vector<int>& players, int minutes = kMinutes) {
  const long lastTick = 1500L * minutes;
  const std::string host = game.SyncStream(0);
  ASSERT_FALSE(host.empty()) << game.Report();
  for (const int i : players) {
    SCOPED_TRACE("computer " + std::to_string(i));
    const std::string log = game.Log(i);
    EXPECT_TRUE(Has(log, "network game: first tick, computer ")) << game.Report();
    EXPECT_EQ(LastTick(log), lastTick) << game.Report();
    EXPECT_FALSE(Has(log, "sync lost")) << game.Report();
    EXPECT_TRUE(game.SyncStream(i) == host) << game.Report();
    EXPECT_FALSE(game.Folder(i).Exists("scripterr.log")) << game.Folder(i).ReadFile("scripterr.log");
  }
}

// Host, two clients and the computer player; a fourth computer whose person table differs finds
// the game and is refused with its line before it asks for the password.
void PlayThroughMenus(MenuNetGameSetup setup) {
  setup.players = {"Hana", "Karel", "Lucie", "Marek"};
  setup.wrongPasswordClient = 2;
  setup.changedDataClient = 3;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, {0, 1, 2}, setup.minutes);
  const std::string host = game.Log(0), karel = game.Log(1), lucie = game.Log(2), marek = game.Log(3);
  // The lobby's chat both ways: each client's line on the host, the host's greeting on both
  // clients (a client hears another only when it joined before the other spoke).
  EXPECT_TRUE(Has(host, "Karel: Hrac2 je tu") && Has(host, "Lucie: Hrac3 je tu")) << host;
  EXPECT_TRUE(Has(karel, "Hana: Vitejte") && Has(lucie, "Hana: Vitejte")) << karel << lucie;
  // The wrong password, refused with its line; the right one let in.
  EXPECT_TRUE(Has(lucie, "Připojení odmítnuto: Neplatné heslo.")) << lucie;
  EXPECT_TRUE(Has(host, "Lucie se připojil.")) << host;
  // The changed table: refused by the finder's comparison, never seen by the host.
  EXPECT_TRUE(Has(marek, "Data této hry se liší od tvých: připojení odmítnuto.")) << marek;
  EXPECT_FALSE(Has(marek, "network game: first tick")) << marek;
  EXPECT_FALSE(Has(host, "Marek")) << host;
  // The computer player took the last slot: three computers play four towns.
  EXPECT_TRUE(Has(host, "network game: first tick, computer 0 of 3")) << host;
  // The end reached every computer at one step.
  EXPECT_TRUE(Has(host, "Hra skončila.")) << host;
}

TEST(NetGameMenus, HostFindJoinPlayOnKriz) { PlayThroughMenus(KrizSetup()); }

TEST(NetGameMenus, HostFindJoinPlayOnKrizThroughALossyRelay) {
  MenuNetGameSetup setup = KrizSetup();
  setup.throughRelay = true;
  setup.lossPerMille = 50;
  setup.delayMs = 40;
  // Every step waits for a round trip through the relay: one game minute.
  setup.minutes = 1;
  PlayThroughMenus(setup);
}

// A client killed a while into the game: the others play on to the end in step, and each of them
// logs when it left.
TEST(NetGameMenus, AClientKilledInTheGameLeavesTheOthersInStep) {
  MenuNetGameSetup setup = KrizSetup();
  setup.killedClient = 2;
  MenuNetGame game(setup);
  ASSERT_TRUE(game.Play()) << game.Report();
  ExpectOneGame(game, {0, 1});
  for (const int i : {0, 1})
    EXPECT_TRUE(Has(game.Log(i), "network game: computer ") && Has(game.Log(i), " left the game at tick "))
        << game.Log(i);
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

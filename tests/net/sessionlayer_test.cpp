// The session layer on 127.0.0.1: hosting, enumeration and joining with their polls and
// outcomes, the texts of the outcome, the hooks it gives the game library, the connection
// statistics and the session strings.
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/sessionlayer.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/worldservices.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "platform/net/dpserver.h"
#include "platform/net/dpservice.h"
#include "scripting/language.h"
#include "utils/dbgsync.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace sessionlayer_tests {

using namespace net;
using namespace platform::net;

namespace {

// An upper limit only: a wait ends as soon as its condition holds, so a generous value costs time
// just in a failing test.
constexpr auto kDeadline = std::chrono::seconds(30);

// Polls every 2 milliseconds and returns false once the limit has passed. The condition is tested
// before the clock, so it runs at least once even with a limit of zero.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs f while holding the session's lock, because the network threads change the same state. The
// mutex is recursive, so f may call session methods that take the lock again. The result is
// returned by value and stays usable after the lock is released.
template <typename F> auto Locked(NetSession& session, F f) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  return f();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A host of the test, apart from the layer's session.
struct Host {
  cRefPtr<DirectPlayServer> server;
  uint16_t port = 0;

  // Port 0 lets the system choose a free port, which BoundPort then tells. The constructor returns
  // only after the host's own player has an id or the wait has failed, so a test doesn't join a
  // half-started session.
  explicit Host(uint32_t maximumPlayers, const std::string& password = "", const std::string& name = "Game")
      : server(AdoptRef(new DirectPlayServer)) {
    server->SetDeviceHost("127.0.0.1");
    EXPECT_EQ(server->Host(0, name, maximumPlayers, "Host", password), S_OK);
    port = server->BoundPort();
    EXPECT_TRUE(WaitFor([&] { return Locked(*server, [&] { return server->GetLocalPlayerId() != 0; }); }));
  }
};

// A joiner of the test.
cRefPtr<DirectPlayClient> Join(uint16_t port, const std::string& name) {
  // The order matters: Connect takes an index into the list of hosts, so an answer must have
  // arrived before index 0 means anything. The list of computers is requested once the connection
  // stands.
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  client->SetDeviceHost("127.0.0.1");
  EXPECT_EQ(client->Create(), S_OK);
  EXPECT_EQ(client->EnumerateHosts("127.0.0.1", port, nullptr, 0), DPNSUCCESS_PENDING);
  EXPECT_TRUE(WaitFor([&] { return !client->HostList().empty(); }));
  client->CancelEnumeration();
  EXPECT_EQ(client->Connect(0, name, ""), DPNSUCCESS_PENDING);
  HRESULT result = S_OK;
  // Connect only starts the attempt. PollConnect returns true when it is over, and the result is
  // read after that.
  EXPECT_TRUE(WaitFor([&] { return client->PollConnect(&result); }));
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(client->RequestComputerList(), S_OK);
  return client;
}

class SessionLayerTest : public testing::Test {
protected:
  // The session, the last error, the refusal reason and the world are globals shared by all tests
  // in the program, so each test starts by setting the hooks and flags it relies on.
  void SetUp() override {
    InstallSessionLayer();
    gWorld.stopNetworkOnUnload = 1;
    gStateBusy = 0;
  }
  void TearDown() override {
    // A test may end with its session still running, so it is stopped here before the next test
    // starts its own.
    NetStopImpl();
    gNetLastError = 0;
    gNetRefusalReason = 0;
    gWorld.stopNetworkOnUnload = 1;
  }
  // The session is held in three places: the owning global, the world's plain pointer and the
  // local computer id. Tests ask for all three, since a pointer left in the world would outlive
  // its object.
  static bool NoSession() { return !gNetSession && gWorld.session == nullptr && gLocalComputerId == 0; }

  fixtures::TempDirectory dir;
};

TEST_F(SessionLayerTest, EnumerationReturnsAtTheFirstAnswerOrCollectsForTheWholeTime) {
  Host host(4);
  auto start = std::chrono::steady_clock::now();
  // The sign of the time selects the mode: -3000 returns at the first answer and waits at most 3
  // seconds, 3000 collects answers for the full 3 seconds. The limit of 2.5 seconds below
  // therefore proves an early return.
  EXPECT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  EXPECT_LT(SecondsSince(start), 2.5);
  ASSERT_TRUE(gNetSession);
  EXPECT_EQ(gWorld.session, gNetSession.Get());
  EXPECT_FALSE(gNetSession->IsServer());

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(NetEnumerateImpl("127.0.0.1", host.port, 3000), 1);
  // The one host answers long before the time is up, yet the call has to stay for all of it.
  EXPECT_GE(SecondsSince(start), 3.0);
  ASSERT_TRUE(gNetSession);
}

TEST_F(SessionLayerTest, EnumerationWithoutAHostLeavesNoSession) {
  // A port no host listens on: a host of the test closed again.
  uint16_t silent = 0;
  {
    // The inner scope destroys the host and frees its port, while the number survives in silent.
    Host host(2);
    silent = host.port;
  }
  // A message left from earlier play; the enumeration must empty the queue even when it finds
  // nobody.
  gNetMessages.messages.push_back(TimedNetMessage{});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(NetEnumerateImpl("127.0.0.1", silent, -1000), 0);
  // With no answer, the negative time runs out in full as well.
  EXPECT_GE(SecondsSince(start), 1.0);
  EXPECT_TRUE(NoSession());
  EXPECT_EQ(gNetLastError, DPNERR_NOTHOST);
  EXPECT_TRUE(gNetMessages.messages.empty());
}

TEST_F(SessionLayerTest, JoiningGivesTheHostsComputerIdAndSessionName) {
  // The name starts with three numbers of eight hexadecimal digits. Joining hands it back whole;
  // taking it apart is left to SplitSessionString.
  Host host(4, "", "00000001FFFFFFFF000000FFWelcome");
  ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  // An old error is planted to show that a successful connection resets it to 0.
  gNetLastError = DPNERR_ABORTED;
  EXPECT_EQ(NetConnectImpl(0, "Ann", ""), "00000001FFFFFFFF000000FFWelcome");
  ASSERT_TRUE(gNetSession);
  EXPECT_EQ(gWorld.session, gNetSession.Get());
  EXPECT_EQ(gNetLastError, 0);
  // Computer 0 is the host, so a joiner gets an id from 1 to 15.
  EXPECT_GE(gLocalComputerId, 1u);
  EXPECT_LE(gLocalComputerId, 15u);
  EXPECT_EQ(gLocalComputerId, gNetSession->GetLocalComputerId());
  EXPECT_EQ(gNetSession->GetSessionName(), "00000001FFFFFFFF000000FFWelcome");
  // The game library sees the same computer and the names of the session's players.
  ASSERT_NE(gStartSlotHooks.localComputerId, nullptr);
  EXPECT_EQ(gStartSlotHooks.localComputerId(), static_cast<int32_t>(gLocalComputerId));
  std::string name;
  // Polled instead of read once, so the test doesn't depend on the host's player record being
  // there at the moment NetConnectImpl returns.
  ASSERT_TRUE(WaitFor([&] { return gPlayerServices.sessionPlayerName(0, &name); }));
  EXPECT_EQ(name, "Host");
  EXPECT_FALSE(gPlayerServices.sessionPlayerName(14, &name));
}

TEST_F(SessionLayerTest, FailedConnectionsLeaveNoSessionAndSayWhy) {
  struct Case {
    const char* what;
    uint8_t inProgress, locked;
    bool full;
    uint8_t reason;
    const char* extended;
  };
  const Case cases[] = {
      {"a running game", 1, 0, false, 3, "Game in progress."},
      {"a locked game", 0, 1, false, 4, "Game locked."},
      {"a full host", 0, 0, true, 2, "Session full."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host counts as a player itself: with a maximum of 2, the single joiner "First" fills the
    // session. Each case gets a new host, so no flag or player carries over.
    Host host(2);
    // Declared outside the condition so that the first joiner stays connected, and its place
    // taken, until the end of the case.
    cRefPtr<DirectPlayClient> first;
    if (c.full)
      first = Join(host.port, "First");
    ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
    // The flags are set after the enumeration has found the host, so it is the connection that
    // gets refused. The host's threads read them too, hence the lock.
    Locked(*host.server, [&] {
      host.server->mGameInProgress = c.inProgress;
      host.server->mGameLocked = c.locked;
      return 0;
    });
    EXPECT_EQ(NetConnectImpl(0, "Ann", ""), "");
    EXPECT_TRUE(NoSession());
    // A failed HRESULT is negative. The exact code isn't compared here, because the refusal reason
    // is what tells the three cases apart.
    EXPECT_LT(gNetLastError, 0);
    EXPECT_EQ(gNetRefusalReason, c.reason);
    EXPECT_EQ(NetGetConnectionExtendedErrorDescriptionStringImpl(), c.extended);
  }
}

TEST_F(SessionLayerTest, AnIndexBeyondTheHostsAndAMissingSessionAreNoHost) {
  // Nothing has been enumerated yet, so there is no session to connect with.
  EXPECT_EQ(NetConnectImpl(0, "Ann", ""), "");
  EXPECT_EQ(gNetLastError, DPNERR_NOTHOST);
  Host host(4);
  ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  // One host was found, so 0 is the only valid index. The failed attempt also discards the session
  // that the enumeration made.
  EXPECT_EQ(NetConnectImpl(1, "Ann", ""), "");
  EXPECT_EQ(gNetLastError, DPNERR_NOTHOST);
  EXPECT_TRUE(NoSession());
  EXPECT_EQ(NetGetConnectionErrorDescriptionStringImpl(), "Server not found.");
}

TEST_F(SessionLayerTest, APasswordHostTakesItsPasswordOnly) {
  Host host(4, "secret");
  ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  EXPECT_EQ(NetConnectImpl(0, "Ann", "wrong"), "");
  EXPECT_EQ(gNetLastError, DPNERR_INVALIDPASSWORD);
  EXPECT_EQ(NetGetConnectionErrorDescriptionStringImpl(), "Invalid password.");
  EXPECT_TRUE(NoSession());

  // The refused attempt dropped the session together with its list of hosts, so a second try has
  // to enumerate again.
  ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  EXPECT_EQ(NetConnectImpl(0, "Ann", "secret"), "Game");
  EXPECT_TRUE(gNetSession);
}

// A host that admits a joiner and then ends its session when asked for the list of computers.
struct ListlessHost {
  DpServer server;
  uint16_t port = 0;
  // The answer to a joiner: 1 accepts it and 3 is its computer id, the same two bytes that
  // BuildConnectAnswer writes.
  uint8_t reply[2] = {1, 3};

  // The server takes a plain function, so the object comes back through the context given to
  // Initialize.
  static HRESULT Handler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<ListlessHost*>(context);
    if (id == DPN_MSGID_INDICATE_CONNECT) {
      auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
      // Only a pointer is handed over, and the server reads it after the handler has returned. The
      // reply is therefore a member and not a local array.
      m->pvReplyData = self->reply;
      m->dwReplyDataSize = sizeof self->reply;
    } else if (id == DPN_MSGID_RECEIVE) {
      auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      // A first byte of 5 is the request for the list of computers. The size is tested first, so
      // an empty message isn't read.
      if (m->dwReceiveDataSize >= 1 && m->pReceiveData[0] == 5)
        self->server.DestroyClient(m->dpnidSender, nullptr, 0, 0);
    }
    return S_OK;
  }
  ListlessHost() {
    EXPECT_EQ(server.Initialize(this, &Handler, 0), S_OK);
    DPN_APPLICATION_DESC desc;
    desc.dwFlags = DPNSESSION_CLIENT_SERVER;
    // The application id has to be the one the client searches for, or the host wouldn't turn up
    // in its enumeration.
    desc.guidApplication = kApplicationGuid;
    desc.dwMaxPlayers = 4;
    const std::u16string name = u"Game";
    desc.pwszSessionName = name.c_str();
    const DpAddress device = MakeAddress("127.0.0.1", 0);
    EXPECT_EQ(server.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), S_OK);
    port = server.GetPort();
  }
  // Closing stops the callbacks while the object they get as context still exists.
  ~ListlessHost() { server.Close(0); }
};

TEST_F(SessionLayerTest, AHostThatSendsNoListOfComputersIsALostConnection) {
  ListlessHost host;
  ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
  EXPECT_EQ(NetConnectImpl(0, "Ann", ""), "");
  // The transport had accepted the joiner before the host dropped it, so the outcome is a lost
  // connection and not a rejection.
  EXPECT_EQ(gNetLastError, DPNERR_NOCONNECTION);
  EXPECT_TRUE(NoSession());
}

TEST_F(SessionLayerTest, AServerStartReplacesTheSessionAndClosesTheFirstServer) {
  // Planted to show that starting a server empties the message queue, as an enumeration does.
  gNetMessages.messages.push_back(TimedNetMessage{});
  ASSERT_EQ(NetStartServerImpl("Host", "First", 4, "hidden", 0), S_OK);
  EXPECT_TRUE(gNetMessages.messages.empty());
  auto* first = dynamic_cast<DirectPlayServer*>(gNetSession.Get());
  ASSERT_NE(first, nullptr);
  // The port taken is in the log, the password nowhere there.
  CloseAllLogs();
  // The file is read after the logs are closed, so that lines still buffered have reached it.
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("Network game hosted on port " + std::to_string(first->BoundPort()) + "\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("hidden"), std::string::npos);
  EXPECT_EQ(gWorld.session, first);
  EXPECT_EQ(gLocalComputerId, 0u);
  EXPECT_EQ(gNetSession->GetSessionName(), "First");
  // Started again without a password, because Join connects with an empty one. The pointer has to
  // be fetched anew, since the server it named has been replaced.
  ASSERT_EQ(NetStartServerImpl("Host", "First", 4, "", 0), S_OK);
  first = dynamic_cast<DirectPlayServer*>(gNetSession.Get());
  cRefPtr<DirectPlayClient> joiner = Join(first->BoundPort(), "Bob");

  ASSERT_EQ(NetStartServerImpl("Host", "Second", 4, "", 0), S_OK);
  EXPECT_EQ(gNetSession->GetSessionName(), "Second");
  // The joiner notices the loss itself, which shows that the first server ended its session and
  // wasn't merely forgotten by the globals.
  EXPECT_TRUE(WaitFor([&] { return Locked(*joiner, [&] { return joiner->SessionLost(); }); }));
}

TEST_F(SessionLayerTest, UnloadingTheMapStopsTheSessionWhileTheFlagIsSet) {
  ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
  // With the flag at 0 the session survives the unloading; with 1 the same call ends it.
  gWorld.stopNetworkOnUnload = 0;
  gWorld.mapa.UnloadMap();
  EXPECT_TRUE(gNetSession);
  gWorld.stopNetworkOnUnload = 1;
  gWorld.mapa.UnloadMap();
  EXPECT_TRUE(NoSession());
}

TEST_F(SessionLayerTest, CheckPointsAreRecordedWhileASessionExistsAndEventsAreNotSuppressed) {
  EXPECT_FALSE(IsNetSyncActive());
  ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
  EXPECT_TRUE(IsNetSyncActive());
  EXPECT_TRUE(IsNetServer());
  // The session still exists here; the busy state alone turns the recording of check points off.
  gStateBusy = 1;
  EXPECT_FALSE(IsNetSyncActive());
  gStateBusy = 0;
  NetStopImpl();
  EXPECT_FALSE(IsNetSyncActive());
  EXPECT_FALSE(IsNetServer());
}

TEST_F(SessionLayerTest, TheWorkersSendsGoToTheServer) {
  ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
  auto* server = dynamic_cast<DirectPlayServer*>(gNetSession.Get());
  // A session message sent through the hook comes back through the host's own handler.
  const uint8_t message[] = {4, 99, 1, 2};
  gWorldServices.sendSession(message, sizeof message, 8);
  EXPECT_TRUE(WaitFor([&] { return Locked(*server, [&] { return !server->mReceivedMessages.empty(); }); }));
}

// ---- the texts ----

TEST(SessionTexts, EveryOutcomeHasItsTextAndTheEnglishOneWhereTheLanguageLacksIt) {
  fixtures::TempDirectory dir;
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  // Only three texts are translated. The other codes in the table must fall back to English,
  // although a language is loaded.
  dir.WriteFile("net.txt", "lNetNoHost=Server nenalezen\nlNetSessionFull=Plno\nlNetUnknown=Nezname\n");
  gLang.Load("net.txt", false);
  struct Case {
    HRESULT code;
    const char* text;
  };
  // The last two codes, 0 and DPNERR_BUFFERTOOSMALL, have no text of their own and get the one for
  // an unknown outcome.
  const Case cases[] = {
      {DPNERR_ABORTED, "Aborted"},
      {DPNERR_ALREADYCONNECTED, "Already connected."},
      {DPNERR_HOSTREJECTEDCONNECTION, "Host rejected connection"},
      {DPNERR_INVALIDAPPLICATION, "Invalid application GUID"},
      {DPNERR_INVALIDDEVICEADDRESS, "Invalid device address"},
      {DPNERR_INVALIDFLAGS, "Invalid flags"},
      {DPNERR_INVALIDHOSTADDRESS, "Invalid server address"},
      {DPNERR_INVALIDINSTANCE, "Invalid GUID instance"},
      {DPNERR_INVALIDINTERFACE, "Cannot connect to peer-to-peer game."},
      {DPNERR_INVALIDPASSWORD, "Invalid password."},
      {DPNERR_NOCONNECTION, "No connection."},
      {DPNERR_NOTHOST, "Server nenalezen"},
      {DPNERR_SESSIONFULL, "Plno"},
      {0, "Nezname"},
      {DPNERR_BUFFERTOOSMALL, "Nezname"},
  };
  gNetRefusalReason = 0;
  for (const Case& c : cases) {
    gNetLastError = c.code;
    EXPECT_EQ(NetGetConnectionErrorDescriptionStringImpl(), c.text) << std::hex << c.code;
    // Reason 0 tells the connection's own text.
    EXPECT_EQ(NetGetConnectionExtendedErrorDescriptionStringImpl(), c.text);
  }
  gNetLastError = DPNERR_NOCONNECTION;
  // Reason 1 gives an empty text and reason 2 shares the translated text for a full session.
  // Reason 7 isn't known, so it falls back to the text of the last error, as reason 0 does.
  const std::pair<uint8_t, const char*> reasons[] = {
      {1, ""}, {2, "Plno"}, {3, "Game in progress."}, {4, "Game locked."}, {7, "No connection."}};
  for (const auto& [reason, text] : reasons) {
    gNetRefusalReason = reason;
    EXPECT_EQ(NetGetConnectionExtendedErrorDescriptionStringImpl(), text) << int(reason);
  }
  gLang.Free();
  gNetLastError = 0;
  gNetRefusalReason = 0;
  // With the language freed, code 0 gives the English "Unknown" where it gave "Nezname" before.
  EXPECT_EQ(NetGetConnectionErrorDescriptionStringImpl(), "Unknown");
}

// ---- statistics ----

TEST(ConnectionStatistics, CountTheTrafficOnBothSidesAndEmptyTheQueuesOnceAcknowledged) {
  Host host(4);
  cRefPtr<DirectPlayClient> client = Join(host.port, "Ann");
  const int32_t id = client->GetLocalComputerId();
  // Joining has already caused traffic, so the counts are compared with these starting values and
  // not with zero.
  DPN_CONNECTION_INFO before;
  ASSERT_TRUE(client->GetConnectionInfo(&before));
  DPN_CONNECTION_INFO serverBefore;
  ASSERT_TRUE(host.server->GetConnectionInfo(id, &serverBefore));

  const uint8_t message[] = {4, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(client->SendToServer(message, sizeof message, DPNSEND_GUARANTEED), S_OK);
    // The statistics go by computer id, but sending goes by player id, so the player is looked up
    // first, under the host's lock.
    ASSERT_EQ(host.server->SendToPlayer(Locked(*host.server, [&] { return host.server->FindPlayer(id)->playerId; }),
                                        message, sizeof message, DPNSEND_GUARANTEED),
              S_OK);
  }
  DPN_CONNECTION_INFO after;
  ASSERT_TRUE(client->GetConnectionInfo(&after));
  EXPECT_GE(after.dwPacketsSentGuaranteed, before.dwPacketsSentGuaranteed + 100);
  // Each message counts at least one byte more than its payload: 100 messages of 8 bytes add 900
  // or more.
  EXPECT_GE(after.dwBytesSentGuaranteed, before.dwBytesSentGuaranteed + 100 * (sizeof message + 1));
  DPN_CONNECTION_INFO serverAfter;
  ASSERT_TRUE(host.server->GetConnectionInfo(id, &serverAfter));
  EXPECT_GE(serverAfter.dwPacketsSentGuaranteed, serverBefore.dwPacketsSentGuaranteed + 100);
  // Each side receives what the other sent.
  EXPECT_TRUE(WaitFor([&] {
    DPN_CONNECTION_INFO info;
    return host.server->GetConnectionInfo(id, &info) &&
           info.dwPacketsReceivedGuaranteed >= serverBefore.dwPacketsReceivedGuaranteed + 100;
  }));
  EXPECT_TRUE(WaitFor([&] {
    DPN_CONNECTION_INFO info;
    return client->GetConnectionInfo(&info) && info.dwPacketsReceivedGuaranteed >= before.dwPacketsReceivedGuaranteed + 100;
  }));
  EXPECT_TRUE(WaitFor([&] {
    // Started at 1, so that a call which leaves them untouched can't pass for an empty queue.
    uint32_t messages = 1, bytes = 1, serverMessages = 1, serverBytes = 1;
    return client->GetSendQueueInfo(&messages, &bytes, 0) &&
           host.server->GetSendQueueInfo(id, &serverMessages, &serverBytes, DPNGETSENDQUEUEINFO_PRIORITY_NORMAL) &&
           messages == 0 && bytes == 0 && serverMessages == 0 && serverBytes == 0;
  }));

  DPN_CONNECTION_INFO none;
  uint32_t messages = 0, bytes = 0;
  // No computer 9 has joined, so both queries return false.
  EXPECT_FALSE(host.server->GetConnectionInfo(9, &none));
  EXPECT_FALSE(host.server->GetSendQueueInfo(9, &messages, &bytes, 0));
}

// ---- session strings ----

TEST(SessionStrings, BuildAndSplit) {
  // Each number becomes eight hexadecimal digits: -1 gives FFFFFFFF and 255 gives 000000FF. The
  // leading 00000001 comes from the builder, not from an argument.
  EXPECT_EQ(BuildSessionString("Game", -1, 255), "00000001FFFFFFFF000000FFGame");
  const SplitSession back = SplitSessionString("00000001FFFFFFFF000000FFGame");
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.text, "Game");
  EXPECT_EQ(back.first, 1);
  EXPECT_EQ(back.second, -1);
  EXPECT_EQ(back.third, 255);

  const SplitSession lower = SplitSessionString("00000001ffffffff000000ffGame");
  EXPECT_TRUE(lower.ok);
  EXPECT_EQ(lower.second, -1);
  EXPECT_EQ(lower.third, 255);

  // 24 characters are just the three numbers; an empty text after them is valid, while one digit
  // less is not.
  const SplitSession exact = SplitSessionString("000000010000000200000003");
  EXPECT_TRUE(exact.ok);
  EXPECT_EQ(exact.text, "");
  EXPECT_EQ(exact.third, 3);

  EXPECT_FALSE(SplitSessionString("00000001000000020000000").ok);
  // A failing field keeps the numbers before it and leaves the text empty.
  const SplitSession bad = SplitSessionString("00000007zz000000000000FFGame");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.first, 7);
  EXPECT_EQ(bad.second, 0);
  EXPECT_EQ(bad.text, "");
  // Long enough for three numbers, but its characters aren't hexadecimal digits, so an ordinary
  // session name isn't taken for a session string.
  EXPECT_FALSE(SplitSessionString("Game of the week, open to all").ok);
}

} // namespace

} // namespace sessionlayer_tests

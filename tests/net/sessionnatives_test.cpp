// The session natives as scripts call them, with the registry and the session layer installed as
// the start-up installs them, against hosts and joiners of the test on 127.0.0.1.
#include "natives/registrytest.h"

#include "SGO/sgo.h"
#include "fixtures/nativecalls.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/sessionlayer.h"
#include "scripting/arrays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace sessionnatives_tests {

using namespace net;
using namespace platform::net;
using fixtures::Int;
using fixtures::Text;

namespace {

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

template <typename F> auto Locked(NetSession& session, F f) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  return f();
}

ScriptConstant At(const ScriptConstant& array, int32_t index) {
  ScriptConstant element;
  EXPECT_EQ(array.type, kValueObject);
  auto* normal = dynamic_cast<ScriptNormalArray*>(array.objectValue.Get());
  if (normal == nullptr) {
    ADD_FAILURE() << "not an array";
    return element;
  }
  EXPECT_TRUE(normal->GetElement(index, &element)) << index;
  return element;
}

uint32_t Count(const ScriptConstant& array) {
  auto* normal = dynamic_cast<ScriptNormalArray*>(array.objectValue.Get());
  return normal != nullptr ? normal->Count() : 0;
}

void ExpectText(const ScriptConstant& value, const std::string& text) {
  EXPECT_EQ(value.type, kValueString);
  EXPECT_EQ(value.stringValue.str(), text);
}

struct Host {
  cRefPtr<DirectPlayServer> server = AdoptRef(new DirectPlayServer);
  uint16_t port = 0;
  explicit Host(const std::string& name, uint32_t maximum = 4) {
    server->SetDeviceHost("127.0.0.1");
    EXPECT_EQ(server->Host(0, name, maximum, "Host", ""), S_OK);
    port = server->BoundPort();
    EXPECT_TRUE(WaitFor([&] { return Locked(*server, [&] { return server->GetLocalPlayerId() != 0; }); }));
  }
};

// What a joiner of the test hears from the layer's host: the answer code of its connection.
uint8_t JoinAnswer(uint16_t port) {
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  client->SetDeviceHost("127.0.0.1");
  EXPECT_EQ(client->Create(), S_OK);
  EXPECT_EQ(client->EnumerateHosts("127.0.0.1", port, nullptr, 0), DPNSUCCESS_PENDING);
  EXPECT_TRUE(WaitFor([&] { return !client->HostList().empty(); }));
  client->CancelEnumeration();
  EXPECT_EQ(client->Connect(0, "Joiner", ""), DPNSUCCESS_PENDING);
  HRESULT result = S_OK;
  EXPECT_TRUE(WaitFor([&] { return client->PollConnect(&result); }));
  return Locked(*client, [&] { return client->AnswerCode(); });
}

class SessionNativesTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    InstallSessionLayer();
  }
  void TearDown() override {
    NetStopImpl();
    gWorld.stopNetworkOnUnload = 1;
    gNetLastError = 0;
    gNetRefusalReason = 0;
    RegistryTest::TearDown();
  }
  DirectPlayServer* Server() { return dynamic_cast<DirectPlayServer*>(gNetSession.Get()); }
  // The player limit the layer's host started with.
  size_t Limit() { return Locked(*Server(), [&] { return Server()->mFreeComputerIds.size() + 1; }); }
};

const char* const kStart = "function main(limit) { return NetStartServer(\"Ho st\", \"Text\", 0, 0, limit, \"\", 0); }";

TEST_F(SessionNativesTest, StartServerHostsForTheGivenOrTheLargestLimit) {
  const std::pair<int32_t, size_t> limits[] = {{0, 8}, {12, 8}, {5, 5}, {-3, 8}, {1, 1}};
  for (const auto& [limit, hosted] : limits) {
    SCOPED_TRACE(limit);
    ExpectInteger(Run(kStart, {Int(limit)}).result, 0);
    ASSERT_NE(Server(), nullptr);
    EXPECT_EQ(Limit(), hosted);
  }
  // The host's name as the players' names are filtered; the session string announced.
  EXPECT_EQ(gNetSession->GetLocalPlayerName(), "Ho_st");
  EXPECT_EQ(gNetSession->GetSessionName(), "000000010000000000000000Text");
  ExpectInteger(Run("function main(a, b) { return NetStartServer(\"H\", \"T\", a, b); }", {Int(-1), Int(255)}).result,
                0);
  EXPECT_EQ(gNetSession->GetSessionName(), "00000001FFFFFFFF000000FFT");
  ExpectInteger(Run("function main() { return NetIsServer(); }").result, 1);
  ExpectInteger(Run("function main() { return NetGetLocalComputerId(); }").result, 0);
}

TEST_F(SessionNativesTest, OnTheServerConnectGivesZeroAndKeepsTheSession) {
  ExpectInteger(Run(kStart, {Int(4)}).result, 0);
  NetSession* before = gNetSession.Get();
  ExpectInteger(Run("function main() { return NetConnect(0, \"Me\"); }").result, 0);
  EXPECT_EQ(gNetSession.Get(), before);
}

TEST_F(SessionNativesTest, ConnectionInformationOnServerAndClient) {
  ExpectInteger(Run("function main() { return NetGetConnectionInformation(); }").result, 0);

  ExpectInteger(Run("function main(b) { return NetStartServer(\"Host\", \"Room\", 7, b); }", {Int(9)}).result, 0);
  ScriptConstant info = Run("function main() { return NetGetConnectionInformation(); }").result;
  ExpectText(At(info, 0), "Room");
  std::vector<std::string> expected;
  for (const DpAddress& address : Server()->GetLocalHostAddresses())
    expected.push_back(address.HostName());
  const ScriptConstant addresses = At(info, 1);
  ASSERT_EQ(Count(addresses), expected.size());
  ASSERT_FALSE(expected.empty());
  for (size_t i = 0; i < expected.size(); ++i)
    ExpectText(At(addresses, static_cast<int32_t>(i)), expected[i]);
  ExpectText(At(info, 2), "");
  ExpectInteger(At(info, 3), 0);
  ExpectText(At(info, 4), "Host");
  ExpectInteger(At(info, 5), 1);
  ExpectInteger(At(info, 6), 7);
  ExpectInteger(At(info, 7), 9);

  Host host(BuildSessionString("Lobby", 2, 3));
  const nativestest::ScriptRun joined = Run(
      "function main(port) { if (NetEnumerate(\"127.0.0.1\", port, -3000) == 0) { return 0; }; return NetConnect(0, "
      "\"Ann\"); }",
      {Int(host.port)});
  ExpectText(joined.result, "000000010000000200000003Lobby");
  info = Run("function main() { return NetGetConnectionInformation(); }").result;
  ExpectText(At(info, 0), "Lobby");
  EXPECT_EQ(Count(At(info, 1)), 0u);
  ExpectText(At(info, 2), "127.0.0.1");
  ExpectInteger(At(info, 3), static_cast<int32_t>(gNetSession->GetLocalComputerId()));
  EXPECT_GE(At(info, 3).intValue, 1);
  ExpectText(At(info, 4), "Ann");
  ExpectInteger(At(info, 6), 2);
  ExpectInteger(Run("function main() { return NetIsServer(); }").result, 0);
  ExpectInteger(Run("function main() { return NetGetLocalComputerId(); }").result, At(info, 3).intValue);
}

TEST_F(SessionNativesTest, EnumerateListsTheSessionsOfThisProgramOnly) {
  const char* const enumerate = "function main(port) { return NetEnumerate(\"127.0.0.1\", port, -3000); }";
  {
    Host host(BuildSessionString("Open game", -1, 255));
    const ScriptConstant sessions = Run(enumerate, {Int(host.port)}).result;
    ASSERT_EQ(Count(sessions), 1u);
    const ScriptConstant session = At(sessions, 0);
    ExpectText(At(session, 0), "127.0.0.1");
    ExpectInteger(At(session, 1), 1);
    ExpectInteger(At(session, 2), 4);
    EXPECT_EQ(At(session, 3).type, kValueInteger);
    ExpectText(At(session, 4), "Open game");
    ExpectInteger(At(session, 5), 0);
    ExpectInteger(At(session, 6), 1);
    ExpectInteger(At(session, 7), -1);
    ExpectInteger(At(session, 8), 255);
  }
  Host foreign("Somebody else's game");
  ExpectInteger(Run(enumerate, {Int(foreign.port)}).result, 0);
  // The session stays for a later enumeration or connection.
  EXPECT_TRUE(gNetSession);
}

TEST_F(SessionNativesTest, LockGameOnTheServerOnly) {
  ExpectInteger(Run("function main() { return NetLockGame(); }").result, 0);
  ExpectInteger(Run(kStart, {Int(4)}).result, 0);
  ExpectInteger(Run("function main() { return NetLockGame(1); }").result, 1);
  EXPECT_EQ(Locked(*Server(), [&] { return Server()->mGameLocked; }), 1);
  ExpectInteger(Run("function main() { return NetLockGame(0); }").result, 1);
  EXPECT_EQ(Locked(*Server(), [&] { return Server()->mGameLocked; }), 0);
  ExpectInteger(Run("function main() { return NetLockGame(); }").result, 1);
  // A locked host still answers the enumeration of a joiner sent before; here it is asked after,
  // so the joiner is unlocked first, found, and then refused once the game is locked again.
  ExpectInteger(Run("function main() { return NetLockGame(0); }").result, 1);
  const uint16_t port = Server()->BoundPort();
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  client->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(client->Create(), S_OK);
  ASSERT_EQ(client->EnumerateHosts("127.0.0.1", port, nullptr, 0), DPNSUCCESS_PENDING);
  ASSERT_TRUE(WaitFor([&] { return !client->HostList().empty(); }));
  client->CancelEnumeration();
  ExpectInteger(Run("function main() { return NetLockGame(); }").result, 1);
  ASSERT_EQ(client->Connect(0, "Late", ""), DPNSUCCESS_PENDING);
  HRESULT result = S_OK;
  ASSERT_TRUE(WaitFor([&] { return client->PollConnect(&result); }));
  EXPECT_EQ(Locked(*client, [&] { return client->AnswerCode(); }), 4);
  ExpectInteger(Run("function main() { return NetLockGame(0); }").result, 1);
  EXPECT_EQ(JoinAnswer(port), 1);

  Host host(BuildSessionString("G", 0, 0));
  Run("function main(port) { if (NetEnumerate(\"127.0.0.1\", port, -3000) != 0) { NetConnect(0, \"Ann\"); }; }",
      {Int(host.port)});
  ASSERT_TRUE(gNetSession);
  ExpectInteger(Run("function main() { return NetLockGame(1); }").result, 0);
}

TEST_F(SessionNativesTest, TheSmallNatives) {
  ExpectInteger(Run("function main() { return NetStopOnMapDestroy(); }").result, 1);
  EXPECT_EQ(gWorld.stopNetworkOnUnload, 1);
  ExpectInteger(Run("function main() { return NetStopOnMapDestroy(0); }").result, 0);
  EXPECT_EQ(gWorld.stopNetworkOnUnload, 0);
  ExpectInteger(Run("function main() { return NetCodeVer(); }").result, 1);
  ExpectInteger(Run("function main() { return NetIsServer(); }").result, 0);
  ExpectInteger(Run("function main() { return NetGetLocalComputerId(); }").result, 0);

  const char* const parse = "function main(s) { return NetParseSessionString(s); }";
  const ScriptConstant parsed = Run(parse, {Text("00000001ffffffff000000FFGame")}).result;
  ExpectText(At(parsed, 0), "Game");
  ExpectInteger(At(parsed, 1), 1);
  ExpectInteger(At(parsed, 2), -1);
  ExpectInteger(At(parsed, 3), 255);
  ExpectText(At(Run(parse, {Text("000000010000000000000000")}).result, 0), "");
  ExpectInteger(Run(parse, {Text("00000001000000000000000")}).result, 0);
  ExpectInteger(Run(parse, {Text("xx000001000000000000000000")}).result, 0);
  ExpectInteger(Run("function main() { return NetParseSessionString(); }").result, 0);

  gNetLastError = DPNERR_NOTHOST;
  gNetRefusalReason = 3;
  ExpectText(Run("function main() { return NetGetConnectionErrorDescriptionString(); }").result, "Server not found.");
  ExpectText(Run("function main() { return NetGetConnectionExtendedErrorDescriptionString(); }").result,
             "Game in progress.");

  // Messages need a session to be seen, but the list takes them; white is the default colour.
  ClearNetMessages();
  const nativestest::ScriptRun added = Run("function main() { NetAddNetMessage(\"Hi\"); NetAddNetMessage(\"Red\", 255); return 5; }");
  ExpectInteger(added.result, 5);
  ASSERT_EQ(gNetMessages.messages.size(), 2u);
  EXPECT_EQ(gNetMessages.messages.front().text, "Red");
  EXPECT_EQ(gNetMessages.messages.front().colour, 255u);
  EXPECT_EQ(gNetMessages.messages.back().colour, 0xFFFFFFu);

  ExpectInteger(Run(kStart, {Int(4)}).result, 0);
  ExpectInteger(Run("function main() { return NetStop(); }").result, 0);
  EXPECT_FALSE(gNetSession);
  EXPECT_EQ(gWorld.session, nullptr);
}

} // namespace

} // namespace sessionnatives_tests

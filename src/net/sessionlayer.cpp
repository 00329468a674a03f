// The session layer: the transport installed in gNetSession (and seen by the world), the host
// start, the enumeration and the connection with their polls, and the texts of their outcome.
#include "net/sessionlayer.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/netsession.h"
#include "scripting/language.h"
#include "utils/log.h"

#include <chrono>
#include <thread>

namespace net {

using namespace platform::net;

HRESULT gNetLastError = 0;
uint8_t gNetRefusalReason = 0;

namespace {

constexpr uint32_t kEnumerationPollMs = 500;
constexpr uint32_t kConnectPollMs = 1000;

// Real milliseconds, which no test clock holds still: the waits are on the network.
uint32_t RealMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The session object and the world's view of it change together.
void Install(NetSession* session) {
  gNetSession = session;
  gWorld.session = session;
}

DirectPlayClient* Client() { return dynamic_cast<DirectPlayClient*>(gNetSession.Get()); }

size_t HostCount(DirectPlayClient& client) {
  std::lock_guard<std::recursive_mutex> hold(client.Lock());
  return client.HostList().size();
}

// The end of a running game in the log: its last tick and each player's tally (the units and
// buildings its units destroyed, and those it lost), which every computer holds alike, since the
// game ends on all of them at one step.
void LogGameEnd() {
  LogPrintf("mok.log", "network game: last tick %u\n", gWorld.gameStep);
  for (int32_t p = 1; p < gGame.PlayerCount && p < cGame::kPlayerSlots; ++p) {
    const cPlayer* player = gGame.PlayerAt(p);
    if (player == nullptr || player->InUse == 0)
      continue;
    LogPrintf("mok.log", "network game: player %d destroyed %d units and %d buildings, lost %d units and %d buildings\n",
              p, player->ZabilJednotek, player->ZborilDomu, player->MneZabiliJednotek, player->MneZboriliDomu);
  }
}

// No session, computer 0, no timed messages: how every failure leaves the layer.
void LeaveWithoutSession() {
  if (gNetSession && gGame.LockStepRunning)
    LogGameEnd();
  Install(nullptr);
  gLocalComputerId = 0;
  ClearNetMessages();
}

HRESULT gConnectResult = 0;
bool gConnectDone = false;

} // namespace

void NetStopImpl() { LeaveWithoutSession(); }

void NetGameMapUnloaded() {
  if (gNetSession && gGame.LockStepRunning)
    LogGameEnd();
  // The game went with its map; the next starts with the next start message.
  gGame.LockStepRunning = false;
}

HRESULT NetStartServerImpl(const std::string& playerName, const std::string& sessionName, uint32_t maximumPlayers,
                           const std::string& password, uint16_t port) {
  LeaveWithoutSession();
  cRefPtr<DirectPlayServer> server = AdoptRef(new DirectPlayServer);
  Install(server.Get());
  gLocalComputerId = 0;
  gNetLastError = server->Host(port, sessionName, maximumPlayers, playerName, password);
  if (gNetLastError >= 0)
    LogWrite("mok.log", "Network game hosted on port " + std::to_string(server->BoundPort()) + "\n");
  return gNetLastError;
}

void NetCreateClientSession() {
  LeaveWithoutSession();
  Install(AdoptRef(new DirectPlayClient).Get());
  gNetLastError = Client()->Create();
}

HRESULT NetEnumerateHosts(const std::string& hostName, uint16_t port) {
  DirectPlayClient* client = Client();
  return client != nullptr ? client->EnumerateHosts(hostName, port, nullptr, 0) : DPNERR_NOTHOST;
}

HRESULT NetCancelEnumeration() {
  DirectPlayClient* client = Client();
  return client != nullptr ? client->CancelEnumeration() : S_OK;
}

bool NetHasEnumerationNews() {
  DirectPlayClient* client = Client();
  return client != nullptr && client->HasEnumerationNews();
}

HRESULT NetConnectToHost(int32_t hostIndex, const std::string& playerName, const std::string& password) {
  DirectPlayClient* client = Client();
  gConnectDone = false;
  gConnectResult = 0;
  if (client == nullptr || hostIndex < 0)
    return DPNERR_NOTHOST;
  return client->Connect(static_cast<size_t>(hostIndex), playerName, password);
}

bool NetConnectDone() {
  DirectPlayClient* client = Client();
  if (client != nullptr && !gConnectDone)
    gConnectDone = client->PollConnect(&gConnectResult);
  return gConnectDone;
}

bool NetConnectSucceeded() { return NetConnectDone() && gConnectResult >= 0; }

HRESULT NetRequestComputerList() {
  DirectPlayClient* client = Client();
  if (client == nullptr)
    return DPNERR_NOCONNECTION;
  const HRESULT result = client->RequestComputerList();
  gLocalComputerId = client->GetLocalComputerId();
  return result;
}

bool NetFalseQuery() { return false; }

int32_t NetEnumerateImpl(const std::string& hostName, uint16_t port, int32_t timeoutMs) {
  gNetRefusalReason = 0;
  const uint32_t t0 = RealMs();
  const uint32_t span = timeoutMs < 0 ? 0u - static_cast<uint32_t>(timeoutMs) : static_cast<uint32_t>(timeoutMs);
  NetCreateClientSession();
  DirectPlayClient* client = Client();
  if (gNetLastError < 0 || client == nullptr) {
    LeaveWithoutSession();
    return 0;
  }
  const HRESULT enumerating = NetEnumerateHosts(hostName, port);
  if (enumerating < 0) {
    gNetLastError = enumerating;
    LeaveWithoutSession();
    return 0;
  }
  for (bool waiting = true; waiting;) {
    while (!client->HasEnumerationNews()) {
      const uint32_t t = RealMs();
      if (t < t0 || t - t0 > span) {
        waiting = false;
        break;
      }
      SleepMs(kEnumerationPollMs);
    }
    if (waiting && HostCount(*client) != 0 && timeoutMs < 0)
      waiting = false;
  }
  const size_t found = HostCount(*client);
  if (found == 0) {
    gNetLastError = DPNERR_NOTHOST;
    client->CancelEnumeration();
    LeaveWithoutSession();
    return 0;
  }
  // The enumeration keeps running: hosts that answer later join the list.
  return static_cast<int32_t>(found);
}

std::string NetConnectImpl(int32_t hostIndex, const std::string& playerName, const std::string& password) {
  DirectPlayClient* client = Client();
  if (client == nullptr) {
    gNetLastError = DPNERR_NOTHOST;
    LeaveWithoutSession();
    return std::string();
  }
  const auto fail = [client] {
    client->CancelEnumeration();
    LeaveWithoutSession();
    return std::string();
  };
  if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= HostCount(*client)) {
    gNetLastError = DPNERR_NOTHOST;
    return fail();
  }
  const HRESULT connecting = NetConnectToHost(hostIndex, playerName, password);
  if (connecting < 0) {
    gNetLastError = connecting;
    return fail();
  }
  while (!NetConnectDone())
    SleepMs(kConnectPollMs);
  if (gConnectResult < 0) {
    gNetLastError = gConnectResult;
    std::lock_guard<std::recursive_mutex> hold(client->Lock());
    gNetRefusalReason = client->AnswerCode();
  }
  if (gConnectResult < 0)
    return fail();
  // A host that ends the session before it sends its list of computers is a lost connection.
  const HRESULT listed = NetRequestComputerList();
  if (listed < 0) {
    gNetLastError = DPNERR_NOCONNECTION;
    return fail();
  }
  gNetLastError = 0;
  std::lock_guard<std::recursive_mutex> hold(client->Lock());
  return client->mSessionName;
}

// ---- the texts ----

namespace {

struct ErrorText {
  HRESULT code;
  const char* key;
  const char* english;
};

const ErrorText kErrorTexts[] = {
    {DPNERR_ABORTED, "lNetAborted", "Aborted"},
    {DPNERR_ALREADYCONNECTED, "lNetAlreadyConnected", "Already connected."},
    {DPNERR_HOSTREJECTEDCONNECTION, "lNetConRejected", "Host rejected connection"},
    {DPNERR_INVALIDAPPLICATION, "lNetInvalidApplication", "Invalid application GUID"},
    {DPNERR_INVALIDDEVICEADDRESS, "lNetInvalidDevice", "Invalid device address"},
    {DPNERR_INVALIDFLAGS, "lNetInvalidFlags", "Invalid flags"},
    {DPNERR_INVALIDHOSTADDRESS, "lNetInvalidHostAddr", "Invalid server address"},
    {DPNERR_INVALIDINSTANCE, "lNetInvalidInstance", "Invalid GUID instance"},
    {DPNERR_INVALIDINTERFACE, "lNetInvalidInterface", "Cannot connect to peer-to-peer game."},
    {DPNERR_INVALIDPASSWORD, "lNetInvalidPassword", "Invalid password."},
    {DPNERR_NOCONNECTION, "lNetNoConnection", "No connection."},
    {DPNERR_NOTHOST, "lNetNoHost", "Server not found."},
    {DPNERR_SESSIONFULL, "lNetSessionFull", "Session full."},
};

std::string Text(const char* key, const char* english) {
  const char* text = gLang.GetText(key);
  return text != nullptr ? text : english;
}

} // namespace

std::string NetGetConnectionErrorDescriptionStringImpl() {
  for (const ErrorText& row : kErrorTexts)
    if (row.code == gNetLastError)
      return Text(row.key, row.english);
  return Text("lNetUnknown", "Unknown");
}

std::string NetGetConnectionExtendedErrorDescriptionStringImpl() {
  switch (gNetRefusalReason) {
  case 1:
    return std::string();
  case 2:
    return Text("lNetSessionFull", "Session full.");
  case 3:
    return Text("lNetGameInProgress", "Game in progress.");
  case 4:
    return Text("lNetGameLocked", "Game locked.");
  default:
    // 0, and any code a host should not send: the connection's own text.
    return NetGetConnectionErrorDescriptionStringImpl();
  }
}

} // namespace net

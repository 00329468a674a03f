// The script natives that host, find and join a session and describe it, the session strings
// they share, and the hooks by which the game library reaches the session.
#include "net/sessionlayer.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/worldservices.h"
#include "natives/nativetable.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "papers2/markuplayout.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/dbgsync.h"

#include <cstdio>

namespace net {

using namespace platform::net;

// Lets scripts host, find, join and describe network sessions, and gives the game library its way
// into the current one. A native reads its arguments with defaults, calls the session layer or
// looks at gNetSession, and reports through the script result; its own return value is 0 even on
// failure. The host's text and numbers travel inside the session name, which BuildSessionString
// packs and SplitSessionString unpacks for the natives that describe a session.
// InstallSessionLayer ties this together by registering the hooks and the native bodies.
std::string BuildSessionString(const std::string& text, int32_t second, int32_t third) {
  char numbers[25];
  // The casts print a negative number as its 32-bit pattern, so each field keeps 8 digits and the
  // buffer needs 24 characters and the closing zero. With second 10 and third -1 the prefix is
  // 000000010000000AFFFFFFFF.
  std::snprintf(numbers, sizeof numbers, "%8.8X%8.8X%8.8X", 1u, static_cast<uint32_t>(second),
                static_cast<uint32_t>(third));
  return numbers + text;
}

SplitSession SplitSessionString(const std::string& text) {
  SplitSession split;
  // Exactly 24 characters are enough: substr(24) is still valid then and gives an empty text with
  // ok set.
  if (text.size() < 24)
    return split;
  int32_t* numbers[3] = {&split.first, &split.second, &split.third};
  for (int field = 0; field < 3; ++field) {
    // Each field is cut out first, because %x would otherwise read on into the digits of the next
    // one.
    const std::string digits = text.substr(static_cast<size_t>(field) * 8, 8);
    unsigned int value = 0;
    // Reading stops at the first character that is no digit, so 12G00000 gives 0x12. After a
    // failure the fields already stored are kept, and NativeNetGetConnectionInformation passes
    // them on.
    if (std::sscanf(digits.c_str(), "%x", &value) != 1)
      return split;
    *numbers[field] = static_cast<int32_t>(value);
  }
  split.text = text.substr(24);
  split.ok = true;
  return split;
}

namespace {

void SetElement(ScriptNormalArray& array, int32_t index, const ScriptConstant& value) { array.SetElement(index, value); }

void SetIntegerElement(ScriptNormalArray& array, int32_t index, int32_t value) {
  ScriptConstant element;
  SetIntegerResult(&element, value);
  SetElement(array, index, element);
}

void SetTextElement(ScriptNormalArray& array, int32_t index, std::string text) {
  ScriptConstant element;
  SetTextResult(&element, std::move(text));
  SetElement(array, index, element);
}

void SetObjectElement(ScriptNormalArray& array, int32_t index, ScriptObject* object) {
  ScriptConstant element;
  SetObjectResult(&element, object);
  SetElement(array, index, element);
}

} // namespace

bool IsServerSession() { return gNetSession && gNetSession->IsServer(); }

// Both checks come before the array is made, so on false *out stays as the caller had it. The
// positions are this array's own: the text is at 4 and the numbers at 6..8, while
// NativeNetParseSessionString puts them at 0 and 1..3.
bool BuildSessionArray(const NetHostRecord& host, cRefPtr<ScriptNormalArray>* out) {
  std::string address;
  if (!GetAddressHostName(host.hostAddress, &address))
    return false;
  const SplitSession split = SplitSessionString(host.sessionName);
  if (!split.ok)
    return false;
  cRefPtr<ScriptNormalArray> session = AdoptRef(new ScriptNormalArray);
  SetTextElement(*session, 0, address);
  SetIntegerElement(*session, 1, static_cast<int32_t>(host.currentPlayers));
  SetIntegerElement(*session, 2, static_cast<int32_t>(host.maxPlayers));
  SetIntegerElement(*session, 3, static_cast<int32_t>(host.latency));
  SetTextElement(*session, 4, split.text);
  // Reduced to 0 or 1, whatever nonzero value the host record holds.
  SetIntegerElement(*session, 5, host.passwordRequired != 0 ? 1 : 0);
  SetIntegerElement(*session, 6, split.first);
  SetIntegerElement(*session, 7, split.second);
  SetIntegerElement(*session, 8, split.third);
  *out = session;
  return true;
}

namespace {

// The defaults of the natives' arguments.
constexpr uint16_t kDefaultPort = 1234;
// Negative, so a script that names no time-out waits about five seconds at most but goes on at the
// first poll that finds a host.
constexpr int32_t kDefaultEnumerationMs = -5000;
// Stands in for a missing limit only; a given number outside 1..8, such as 0 or 9, becomes
// kMostPlayers instead.
constexpr int32_t kDefaultPlayerLimit = 4;
constexpr int32_t kMostPlayers = 8;
constexpr uint32_t kWhite = 0xFFFFFF;

// A port argument outside the ports of the network is none: the host start fails then.
bool PortArgument(int32_t value, uint16_t* port) {
  // The test is made on the 32-bit value, before it is narrowed: 65537 would otherwise turn into
  // port 1. Port 0 is accepted.
  if (value < 0 || value > 0xFFFF)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

int32_t NativeNetStopOnMapDestroy(ScriptCallContext* context, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  const int32_t flag = count >= 1 ? ReadIntegerArg(values[0], 1) : 1;
  // The world keeps 0 or 1, while the script gets back the number it gave: 5 stores 1 and returns
  // 5.
  gWorld.stopNetworkOnUnload = flag != 0 ? 1 : 0;
  SetIntegerResult(result, flag);
  return 0;
}

int32_t NativeNetStop(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  NetStopImpl();
  SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeNetStartServer(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[7];
  // Each argument is compared with this count before its value is read, so a script may leave out
  // trailing arguments and get their defaults.
  const int32_t count = EvaluateNativeArguments(context, 7, values, arguments, true);
  const std::string hostName = count > 0 ? ReadTextArg(values[0], "Server") : "Server";
  const std::string text = count > 1 ? ReadTextArg(values[1]) : std::string();
  const int32_t second = count > 2 ? ReadIntegerArg(values[2], 0) : 0;
  const int32_t third = count > 3 ? ReadIntegerArg(values[3], 0) : 0;
  int32_t limit = count > 4 ? ReadIntegerArg(values[4], kDefaultPlayerLimit) : kDefaultPlayerLimit;
  const std::string password = count > 5 ? ReadTextArg(values[5]) : std::string();
  const int32_t portValue = count > 6 ? ReadIntegerArg(values[6], kDefaultPort) : kDefaultPort;
  // No limit, or one the session cannot hold, hosts for the most players a game has.
  if (limit < 1 || limit > kMostPlayers)
    limit = kMostPlayers;
  uint16_t port = 0;
  HRESULT code;
  if (PortArgument(portValue, &port)) {
    code = NetStartServerImpl(FilterPlayerName(hostName), BuildSessionString(text, second, third),
                              static_cast<uint32_t>(limit), password, port);
  } else {
    // The old session goes here as it does on the normal path, so a bad port such as 70000 does
    // not leave it running. The code is also kept in gNetLastError, like that of any other failed
    // start.
    NetStopImpl();
    code = gNetLastError = DPNERR_INVALIDDEVICEADDRESS;
  }
  SetIntegerResult(result, code);
  return 0;
}

int32_t NativeNetConnect(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // A host does not join: its session is left alone and the result is the integer 0, not a text.
  // Going on would put the running session at risk, since a failed NetConnectImpl leaves none.
  if (IsServerSession()) {
    SetIntegerResult(result, 0);
    return 0;
  }
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const int32_t index = count > 0 ? ReadIntegerArg(values[0], 0) : 0;
  const std::string name = count > 1 ? ReadTextArg(values[1], "Client") : "Client";
  const std::string password = count > 2 ? ReadTextArg(values[2]) : std::string();
  SetTextResult(result, NetConnectImpl(index, FilterPlayerName(name), password));
  return 0;
}

int32_t NativeNetEnumerate(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const std::string address = count > 0 ? ReadTextArg(values[0]) : std::string();
  const int32_t portValue = count > 1 ? ReadIntegerArg(values[1], kDefaultPort) : kDefaultPort;
  const int32_t limit = count > 2 ? ReadIntegerArg(values[2], kDefaultEnumerationMs) : kDefaultEnumerationMs;
  // Set first, so that each early return below leaves 0: for a bad port, for no host found and for
  // no client session.
  SetIntegerResult(result, 0);
  uint16_t port = 0;
  if (!PortArgument(portValue, &port)) {
    NetStopImpl();
    gNetLastError = DPNERR_INVALIDHOSTADDRESS;
    return 0;
  }
  if (NetEnumerateImpl(address, port, limit) == 0)
    return 0;
  // The cast gives null both for no session and for one that is not a client, so one test covers
  // the two.
  auto* client = dynamic_cast<DirectPlayClient*>(gNetSession.Get());
  if (client == nullptr)
    return 0;
  cRefPtr<ScriptNormalArray> sessions = AdoptRef(new ScriptNormalArray);
  int32_t stored = 0;
  {
    // The host list is walked under the session's lock; the braces release it before the result is
    // set.
    std::lock_guard<std::recursive_mutex> hold(client->Lock());
    for (const cRefPtr<NetHostRecord>& host : client->HostList()) {
      cRefPtr<ScriptNormalArray> session;
      if (host && BuildSessionArray(*host, &session))
        SetObjectElement(*sessions, stored++, session.Get());
    }
  }
  // When no host could be described the script gets the 0 set above, not an empty array.
  if (stored != 0)
    SetObjectResult(result, sessions.Get());
  return 0;
}

int32_t NativeNetGetLocalComputerId(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                    uint32_t) {
  // Without a session the answer is 0, so a script may ask at any time.
  SetIntegerResult(result, gNetSession ? gNetSession->GetLocalComputerId() : 0);
  return 0;
}

int32_t NativeNetIsServer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  SetIntegerResult(result, IsServerSession() ? 1 : 0);
  return 0;
}

int32_t NativeNetGetConnectionErrorDescriptionString(ScriptCallContext*, ScriptConstant* result,
                                                     const cRefPtr<ScriptExpressionList>&, uint32_t) {
  SetTextResult(result, NetGetConnectionErrorDescriptionStringImpl());
  return 0;
}

int32_t NativeNetGetConnectionExtendedErrorDescriptionString(ScriptCallContext*, ScriptConstant* result,
                                                             const cRefPtr<ScriptExpressionList>&, uint32_t) {
  SetTextResult(result, NetGetConnectionExtendedErrorDescriptionStringImpl());
  return 0;
}

int32_t NativeNetAddNetMessage(ScriptCallContext* context, ScriptConstant*,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  const std::string text = count > 0 ? ReadTextArg(values[0]) : std::string();
  // A missing colour, or one of no number kind, is white.
  const int32_t colour = count > 1 ? ReadIntegerArg(values[1], static_cast<int32_t>(kWhite)) : kWhite;
  NetAddNetMessageImpl(text, static_cast<uint32_t>(colour));
  return 0;
}

int32_t NativeNetLockGame(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  const int32_t lock = count > 0 ? ReadIntegerArg(values[0], 1) : 1;
  // Only a host has the lock flag; a client, or no session at all, gives 0 and changes nothing.
  auto* server = dynamic_cast<DirectPlayServer*>(gNetSession.Get());
  if (server == nullptr) {
    SetIntegerResult(result, 0);
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    server->mGameLocked = lock != 0 ? 1 : 0;
  }
  // 1 says that the flag was set on a host, not that the game is now locked: unlocking gives 1
  // too.
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeNetParseSessionString(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetIntegerResult(result, 0);
  ScriptConstant values[1];
  // Without an argument the result stays the 0 set above, the same answer as for a text that does
  // not split.
  if (EvaluateNativeArguments(context, 1, values, arguments, true) < 1)
    return 0;
  const SplitSession split = SplitSessionString(ReadTextArg(values[0]));
  if (!split.ok)
    return 0;
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  SetTextElement(*array, 0, split.text);
  SetIntegerElement(*array, 1, split.first);
  SetIntegerElement(*array, 2, split.second);
  SetIntegerElement(*array, 3, split.third);
  SetObjectResult(result, array.Get());
  return 0;
}

int32_t NativeNetCodeVer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeNetGetConnectionInformation(ScriptCallContext*, ScriptConstant* result,
                                          const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // The counted reference keeps the session alive until the native returns, even if gNetSession is
  // replaced meanwhile.
  const cRefPtr<NetSession> session = gNetSession;
  if (!session) {
    SetIntegerResult(result, 0);
    return 0;
  }
  // A name that is no session string gives what the split left.
  const SplitSession split = SplitSessionString(session->GetSessionName());
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  cRefPtr<ScriptNormalArray> addresses = AdoptRef(new ScriptNormalArray);
  std::string serverHost;
  // A host fills the address array and leaves serverHost empty; a client does the reverse. Both
  // are stored below in either case, so the script finds the same positions for both.
  if (auto* server = dynamic_cast<DirectPlayServer*>(session.Get())) {
    int32_t index = 0;
    for (const DpAddress& address : server->GetLocalHostAddresses()) {
      std::string host;
      // The index moves on only for an address with a host name, so the array gets no gaps.
      if (GetAddressHostName(address, &host))
        SetTextElement(*addresses, index++, host);
    }
  } else if (auto* client = dynamic_cast<DirectPlayClient*>(session.Get())) {
    DpAddress address;
    std::string host;
    // The address is looked at only after the call succeeded; any failure leaves the server's name
    // empty.
    if (!Failed(client->GetServerAddress(&address)) && GetAddressHostName(address, &host))
      serverHost = host;
  }
  SetTextElement(*array, 0, split.text);
  SetObjectElement(*array, 1, addresses.Get());
  SetTextElement(*array, 2, serverHost);
  SetIntegerElement(*array, 3, session->GetLocalComputerId());
  SetTextElement(*array, 4, session->GetLocalPlayerName());
  SetIntegerElement(*array, 5, split.first);
  SetIntegerElement(*array, 6, split.second);
  SetIntegerElement(*array, 7, split.third);
  SetObjectResult(result, array.Get());
  return 0;
}

// ---- the game library's hooks ----

int32_t LocalComputerId() { return static_cast<int32_t>(gLocalComputerId); }

bool SessionPlayerName(int32_t computerId, std::string* name) {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session)
    return false;
  // The name is copied while the lock is held, since the record belongs to the session. The
  // reference above is declared first and so released last: the mutex is the session's and must
  // outlive the lock on it.
  std::lock_guard<std::recursive_mutex> hold(session->Lock());
  const NetComputer* computer = session->FindPlayer(computerId);
  if (computer == nullptr)
    return false;
  *name = computer->name;
  return true;
}

// Without a session the data is dropped silently, so the hook can be called in a local game too.
void SendSession(const uint8_t* data, uint32_t size, uint32_t flags) {
  if (gNetSession)
    gNetSession->SendToServer(data, size, flags);
}

// In a network game, and in a local one while check-point files are written or compared.
bool SyncActive() { return (gNetSession || SyncFilesEnabled() || SyncCompareEnabled()) && gStateBusy == 0; }

} // namespace

void InstallSessionLayer() {
  // The two unload hooks are alternatives: the first ends the session, the second keeps it and
  // only closes the game that ran on the map.
  gMapUnloadHooks.stopNetwork = &NetStopImpl;
  gMapUnloadHooks.keepNetwork = &NetGameMapUnloaded;
  gStartSlotHooks.localComputerId = &LocalComputerId;
  gPlayerServices.sessionPlayerName = &SessionPlayerName;
  gWorldServices.sendSession = &SendSession;
  // SyncActive is false while gStateBusy is not 0, even in a network game; otherwise a session or
  // either of the check-point file modes is enough.
  SetSyncActiveQuery(&SyncActive);
  SetSyncServerQuery(&IsServerSession);

  InstallNativeBody("NetStopOnMapDestroy", &NativeNetStopOnMapDestroy);
  InstallNativeBody("NetStop", &NativeNetStop);
  InstallNativeBody("NetStartServer", &NativeNetStartServer);
  InstallNativeBody("NetConnect", &NativeNetConnect);
  InstallNativeBody("NetEnumerate", &NativeNetEnumerate);
  InstallNativeBody("NetGetLocalComputerId", &NativeNetGetLocalComputerId);
  InstallNativeBody("NetIsServer", &NativeNetIsServer);
  InstallNativeBody("NetGetConnectionErrorDescriptionString", &NativeNetGetConnectionErrorDescriptionString);
  InstallNativeBody("NetGetConnectionExtendedErrorDescriptionString",
                    &NativeNetGetConnectionExtendedErrorDescriptionString);
  InstallNativeBody("NetAddNetMessage", &NativeNetAddNetMessage);
  InstallNativeBody("NetLockGame", &NativeNetLockGame);
  InstallNativeBody("NetParseSessionString", &NativeNetParseSessionString);
  InstallNativeBody("NetCodeVer", &NativeNetCodeVer);
  InstallNativeBody("NetGetConnectionInformation", &NativeNetGetConnectionInformation);
  InstallLobbyNatives();
}

} // namespace net

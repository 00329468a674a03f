// The session layer: hosting a game, finding the games on the network and joining one, with the
// outcome kept for the menus' texts; the chat and notice lines drawn in a corner of the screen;
// and the hooks through which the game library reaches the session.
#pragma once

#include "platform/net/dptypes.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <string>

class ScriptNormalArray;

namespace net {

using platform::net::HRESULT;
class NetHostRecord;

// The result of the last host start, enumeration or connection (0 after a joined game).
extern HRESULT gNetLastError;
// The host's answer code of the last refused connection (0 before any).
extern uint8_t gNetRefusalReason;

// Drops the session; the local computer id becomes 0 and the timed messages go.
void NetStopImpl();
// The map goes while the session stays (the players go back to the game's lobby): a game that ran
// on it has ended, and the log says at which tick.
void NetGameMapUnloaded();
// Drops the old session and hosts a new one; the host's result (also in gNetLastError). The
// server stays installed on failure, for the caller to stop. The bound port goes to mok.log.
HRESULT NetStartServerImpl(const std::string& playerName, const std::string& sessionName, uint32_t maximumPlayers,
                           const std::string& password, uint16_t port);
// Drops the old session and looks for hosts for |timeout| ms, polling every 500 ms: a negative
// time-out returns at the first poll that finds one. The number found; with none the client
// session goes and gNetLastError is DPNERR_NOTHOST. The time-out counts real time.
int32_t NetEnumerateImpl(const std::string& hostName, uint16_t port, int32_t timeoutMs);
// Joins the host of the client session's list; the host's session name, or the empty text when
// it failed (no session is left then, and gNetLastError, gNetRefusalReason tell why).
std::string NetConnectImpl(int32_t hostIndex, const std::string& playerName, const std::string& password);

// The steps the two calls above are made of, on the installed client session.
void NetCreateClientSession();
HRESULT NetEnumerateHosts(const std::string& hostName, uint16_t port);
HRESULT NetCancelEnumeration();
bool NetHasEnumerationNews();
HRESULT NetConnectToHost(int32_t hostIndex, const std::string& playerName, const std::string& password);
// Whether the connection attempt has completed, and whether it succeeded.
bool NetConnectDone();
bool NetConnectSucceeded();
// Waits for the server's list of computers; the local computer id is then this session's.
HRESULT NetRequestComputerList();
bool NetFalseQuery();

// The texts of the outcome in the player's language (English where the language file lacks
// the key).
std::string NetGetConnectionErrorDescriptionStringImpl();
std::string NetGetConnectionExtendedErrorDescriptionStringImpl();

// ---- session strings ----

// The name a host of this program gives its session: the numbers 1, second and third as eight
// upper-case hexadecimal digits each, then the session text.
std::string BuildSessionString(const std::string& text, int32_t second, int32_t third);
struct SplitSession {
  bool ok = false;
  std::string text;
  int32_t first = 0;
  int32_t second = 0;
  int32_t third = 0;
};
// Reads a session string back. A text shorter than 24 characters, or a field that does not
// begin with a hexadecimal digit, fails; the numbers read before the failing field keep their
// values, the text stays empty.
SplitSession SplitSessionString(const std::string& text);
// The array the enumeration native gives for one answered session (its address, players, limit,
// round trip, text, password flag and three numbers); false, and no array, for a host whose
// address has no host name or whose name is no session string.
bool BuildSessionArray(const NetHostRecord& host, cRefPtr<ScriptNormalArray>* out);

// ---- timed messages ----

struct TimedNetMessage {
  uint32_t colour = 0xFFFFFF; // 0x00BBGGRR
  uint32_t start = 0;         // the tick count when it was added
  std::string text;
  std::string formatted;
  int32_t width = 0;
  int32_t height = 0;
};

// The chat and notice lines of a network game, newest first.
struct TimedNetMessageList {
  std::list<TimedNetMessage> messages;
  uint32_t maximumCount = 10;
  int32_t rightEdge = 0;
  int32_t top = 0;
  uint32_t displaySeconds = 20;
  uint8_t rightAligned = 1;
};
extern TimedNetMessageList gNetMessages;

// The layout for a screen of that size: the right edge 10 pixels in, the top at 50/1024 of the
// height, lines ending at the edge. Set once the display mode is known.
void SetNetMessageLayout(int32_t screenWidth, int32_t screenHeight);
// Adds a message formatted in the 10x18 font; the eleventh pushes out the oldest.
void NetAddNetMessageImpl(const std::string& text, uint32_t colour);
void ClearNetMessages();
// Removes the messages that are no longer live, oldest first, up to the first live one.
void DropExpiredNetMessages();
// Drops the expired messages and draws the live ones in their box; full strength for the first
// quarter of the display time, then fading to nothing.
void DrawNetMessages();

// Sets the game library's hooks into the session (the map unload's stop, the start slots'
// local id, the players' session names, the worker's sends, the check-point recorder's
// queries) and the bodies of the session natives.
void InstallSessionLayer();
// Whether a session exists and this computer is its server.
bool IsServerSession();
// The bodies of the lobby, game and nick natives (part of InstallSessionLayer).
void InstallLobbyNatives();

} // namespace net

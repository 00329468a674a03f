// The network session: the one live transport (client or server) is held by gNetSession.
// The transport's message handlers run on the network layer's thread; they never run game
// logic but copy what arrived into the queues and maps below, under the session lock, for the
// main thread to drain.
#pragma once

#include "net/packets.h"
#include "platform/net/dpaddress.h"
#include "platform/net/dptypes.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace net {

using platform::net::DPNHANDLE;
using platform::net::DPNID;
using platform::net::HRESULT;

class NetSession;

// A received payload: a copy that belongs to the record.
struct NetBuffer {
  NetSession* owner = nullptr;
  DPNHANDLE bufferHandle = 0;
  std::vector<uint8_t> data;
  DPNID sender = 0;
  void* playerContext = nullptr;

  uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
  void Free() { std::vector<uint8_t>().swap(data); }
};

// One computer of the session (one player of the layer), the own one included.
class NetComputer : public cRefCounted {
public:
  // A computer keeps at most this many tick messages; legitimate peers are at most a tick
  // or two ahead, so more means a flood.
  static constexpr size_t kMaxStoredTicks = 64;

  NetSession* owner = nullptr;
  DPNID playerId = 0;
  int32_t computerId = 0;
  std::map<uint32_t, NetBuffer> tickMessages;
  uint32_t state = 0;
  std::string name;      // filtered
  std::string lowerName; // LowerCaseCopy of the name
  uint8_t observer = 0;
  // Left the running game: the lock step takes it out of GameComputers at the first tick that
  // finds its message missing, so every computer stops waiting for it at the same tick.
  uint8_t dropped = 0;
};

enum NetSessionEventKind : uint32_t { kNetEventJoined = 0, kNetEventLeft = 1 };

struct NetSessionEvent {
  uint32_t kind = kNetEventJoined;
  std::string name;
  uint8_t computerId = 0;
  uint32_t reason = 0;
};

// A relation table waiting for its tick (filled and read by the session layer above).
struct NetEventRecord {
  uint32_t tick = 0;
  std::vector<uint8_t> data;
};

class NetSession : public cRefCounted {
public:
  NetSession() = default;
  ~NetSession() override;
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  virtual void SetLocalPlayerInfo(const std::string& name, const void* data, uint32_t size) = 0;
  virtual HRESULT Send(const void* data, uint32_t size, uint32_t flags) = 0;
  virtual HRESULT SendToServer(const void* data, uint32_t size, uint32_t flags) = 0;
  virtual void ReturnBuffer(DPNHANDLE handle) = 0;
  virtual bool IsServer() const = 0;
  virtual bool ReservedQuery() const { return false; }
  // The receive-side operations; the handlers call them with the lock held.
  virtual void QueueSessionMessage(const uint8_t* payload, const platform::net::DPNMSG_RECEIVE& receive);
  virtual bool StoreTickMessage(const uint8_t* payload, const platform::net::DPNMSG_RECEIVE& receive);
  virtual void OnComputerLeft(const PlayerLeft& record);
  virtual NetComputer* OnComputerJoined(const PlayerRecord& record);
  virtual uint8_t GetLocalComputerId() const = 0;
  virtual std::string GetLocalPlayerName() const = 0;
  virtual DPNID GetLocalPlayerId() const { return mLocalPlayerId; }

  // The name of the current session, a copy: the server's the session string it hosts under, a
  // client's the name of the host record it joined.
  std::string GetSessionName() const;

  // The session lock (recursive, as the main thread's callers nest it).
  std::recursive_mutex& Lock() { return mLock; }
  // Look-ups; the caller holds the lock.
  NetComputer* FindComputer(DPNID playerId) const;
  NetComputer* FindPlayer(int32_t computerId) const;

  // Fields the main thread and the session layer read and change under the lock.
  std::string mSessionName;
  std::list<NetSessionEvent> mEvents;
  std::deque<NetEventRecord> PendingRelationTables;
  uint32_t mLastStateSent = 0;
  uint8_t mLocalPlayerDefeated = 0;
  std::list<NetBuffer> mReceivedMessages;
  std::map<DPNID, cRefPtr<NetComputer>> mComputersByPlayer;
  std::map<int32_t, cRefPtr<NetComputer>> ConnectedComputers;
  std::map<int32_t, cRefPtr<NetComputer>> GameComputers;
  // Bytes of tick messages and check-point records received (for the statistics overlay).
  uint64_t mTickBytesReceived = 0;
  uint64_t mSyncBytesReceived = 0;

protected:
  NetBuffer CopyReceive(const uint8_t* payload, const platform::net::DPNMSG_RECEIVE& receive);
  // Drops every queued session message; with the lock held.
  void FreeQueuedMessages();

public:
  // Forgets the tick messages a game left behind (those that came after the last tick made),
  // with the lock held: a session outlives its game, and the next game counts its ticks from 0
  // again. Called where nothing of the next game can have come yet: on the server before it
  // sends the start, on a client when the start arrives (the server's messages come in order).
  void ForgetTickMessages();

protected:

  mutable std::recursive_mutex mLock;
  DPNID mLocalPlayerId = 0;
};

// The live transport, or null without a network session.
extern cRefPtr<NetSession> gNetSession;

// The application id that hosts and joiners share.
extern const platform::net::GUID kApplicationGuid;

// UTF-16 and the program's 8-bit text (code page 1250) for the layer's strings; a character
// the code page lacks becomes "?".
std::string WideToAnsi(const char16_t* text);
std::u16string AnsiToWide(const std::string& text);

// The host name component of an address: false, and the empty text, when it has none or it
// is not a string.
bool GetAddressHostName(const platform::net::DpAddress& address, std::string* text);

// The check-point exchange: what arrives as category 7 goes to the recorder, and the recorder
// sends through the live session. Installed by the transports when they are created.
void InstallSyncHooks();

} // namespace net

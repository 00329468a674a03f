// The server side of a client/server session: it hosts on a UDP port with ENet, answers LAN
// enumeration queries on the same port, admits joiners through its handler, numbers players
// (its own first) and carries guaranteed, ordered payloads to them. Instances are independent,
// so one process may host several sessions.
#pragma once

#include "platform/net/dpaddress.h"
#include "platform/net/dpframe.h"
#include "platform/net/dpservice.h"
#include "platform/net/dptypes.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace platform::net {

class DpServer {
public:
  DpServer() = default;
  ~DpServer();
  DpServer(const DpServer&) = delete;
  DpServer& operator=(const DpServer&) = delete;

  HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, uint32_t flags);
  // Hosts the session on the first device address (its "port", default 2302, 0 for any free
  // one; its "hostname", when given, is the local address to bind). The own player is created
  // with the given context, by the host's service like every message.
  HRESULT Host(const DPN_APPLICATION_DESC* desc, const DpAddress* deviceAddresses, uint32_t deviceCount,
               const void* security, const void* credentials, void* playerContext, uint32_t flags);
  // To one player or DPNID_ALL_PLAYERS_GROUP. The own player receives a group send through its
  // handler unless DPNSEND_NOLOOPBACK is given, and always a send addressed to it. Sends
  // complete at once (the data is copied); *handle gets a number of its own.
  HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, uint32_t bufferCount, uint32_t timeOut,
                 void* asyncContext, DPNHANDLE* handle, uint32_t flags);
  // Removes a client: DESTROY_PLAYER with reason 4 here, TERMINATE_SESSION there.
  HRESULT DestroyClient(DPNID player, const void* data, uint32_t size, uint32_t flags);
  // Receive buffers are valid for the handler call only: there is nothing to give back.
  HRESULT ReturnBuffer(DPNHANDLE handle, uint32_t flags);
  // The addresses the session is reached on, each with its port. With too few places, *count
  // becomes the number needed and the answer is DPNERR_BUFFERTOOSMALL.
  HRESULT GetLocalHostAddresses(DpAddress* addresses, uint32_t* count, uint32_t flags);
  // The statistics of the connection to a client, and its queued sends (flags: the
  // DPNGETSENDQUEUEINFO priorities, none for all); DPNERR_INVALIDPLAYER for no such client.
  HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, uint32_t flags);
  HRESULT GetSendQueueInfo(DPNID player, uint32_t* messages, uint32_t* bytes, uint32_t flags);
  // Ends the session: every client gets TERMINATE_SESSION, every player (the own one last)
  // DESTROY_PLAYER with reason 3. No handler runs after Close returns.
  HRESULT Close(uint32_t flags);

  // The UDP port the session is bound to (0 before Host).
  uint16_t GetPort() const { return mPort; }

private:
  struct Player {
    ENetPeer* peer = nullptr; // null for the own player
    void* context = nullptr;
    PeerCounters counters;
  };
  // Work handed to the host's service by other threads.
  struct Item {
    enum Kind { kCreateOwn, kLoopback, kDestroyed } kind;
    DPNID player = 0;
    void* context = nullptr;
    uint32_t reason = 0;
    std::vector<uint8_t> data;
  };
  struct Query {
    uint32_t address = 0;
    uint16_t port = 0;
    std::vector<uint8_t> bytes;
  };

  static int Intercept(ENetHost* host, ENetEvent* event);
  // One pass of the service: the events and, with the housekeeping (or enumeration queries
  // waiting), the silent peers, the admissions, the queries and the queued items; true when
  // more events may wait.
  bool ServicePass(bool housekeeping);
  void HandleEvent(ENetEvent& event);
  void HandleConnectRequest(ENetPeer* peer, const uint8_t* data, size_t size);
  void Refuse(ENetPeer* peer, HRESULT result, const std::vector<uint8_t>& reply);
  void HandleQueries();
  // Drops the players whose computers have acknowledged nothing for the peer time-out.
  void DropSilentPeers();
  // Bounds the connections that have not finished the session's admission (ENet's handshake,
  // then the password's challenge): a few per address, and some in all, each stage for the
  // connect time-out at most; the oldest beyond a bound go first. So forged handshakes cannot hold the
  // slots that players join through.
  void BoundAdmissions();
  void HandleItems();
  void DeliverReceive(DPNID sender, const uint8_t* data, size_t size);
  void CloseOnServiceThread();
  uint32_t PlayerCount();

  ServiceCore mCore;
  // Guarded by mCore.lock:
  std::map<DPNID, Player> mPlayers;
  // The challenge sent to each connected peer that has not asked to join yet.
  std::map<ENetPeer*, Challenge> mChallenges;
  // A joiner's time in the stage it is in: ENet's handshake, or connected and yet to prove the
  // password. Each stage has the admission time of its own: on a lossy link ENet's handshake
  // alone can take seconds (its resends back off from half a second), and the request after it
  // must not find its time spent already.
  struct Admission {
    uint32_t connectId = 0;
    uint32_t sinceMs = 0;
    bool connected = false;
  };
  std::map<ENetPeer*, Admission> mAdmissions; // the service only
  uint32_t mAdmissionMs = 0;
  std::deque<Item> mItems;
  std::vector<Query> mQueries;
  DPNID mNextPlayer = kFirstPlayerId;
  DPNID mOwnPlayer = 0;
  DPNHANDLE mNextHandle = 1;

  // Set by Host, read-only afterwards.
  DPN_APPLICATION_DESC mDesc;
  std::u16string mSessionName;
  std::u16string mPassword;
  DpAddress mDevice;
  uint32_t mBoundAddress = 0;
  uint16_t mPort = 0;
  uint32_t mPeerTimeoutMs = 0;
  std::atomic<bool> mHosting{false};
  bool mClosed = false;
};

} // namespace platform::net

// What the server and the client transports share: the one service thread per host that owns
// its ENetHost, the layer's lock around every ENet call, the wake-up of that thread, the
// handler it calls, and the settings read from the environment.
//
// Threads: other threads take the lock only around an ENet call (a send and its flush). The
// service thread takes it around each enet_host_service step and calls the program's handler
// only after releasing it, so a program may hold its own locks while it sends.
#pragma once

#include "platform/net/dpaddress.h"
#include "platform/net/dptypes.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform::net {

// The port a host takes and an enumeration asks when the address names none.
inline constexpr uint16_t kDefaultPort = 2302;
// The interval between enumeration queries when the caller gives none.
inline constexpr uint32_t kDefaultEnumRetryMs = 1500;

// Disconnect data, so the other side knows why.
inline constexpr uint32_t kDisconnectClose = 1;          // the client closed
inline constexpr uint32_t kDisconnectServerClose = 3;    // the host closed the session
inline constexpr uint32_t kDisconnectKick = 4;           // the host removed the client; a
                                                         // word of destroy data rides in the
                                                         // top 16 bits
inline constexpr uint32_t kDisconnectRefused = 0x0302;   // the connection was refused

// Milliseconds a connection attempt may take before it ends with DPNERR_NOCONNECTION
// (MOK_NET_CONNECT_MS, default 5000), and the silence after which a peer counts as lost
// (MOK_NET_TIMEOUT_MS, default 10000).
uint32_t ConnectTimeoutMs();
uint32_t PeerTimeoutMs();

// A steady millisecond clock.
uint32_t NowMs();

// A random GUID for a session instance, and a random word for enumeration nonces.
GUID RandomGuid();
uint32_t RandomWord();

// An IPv4 address of a dotted number or a name ("localhost"), in network order.
std::optional<uint32_t> ResolveIpv4(const std::string& host);
std::string Ipv4Text(uint32_t networkOrder);
// An address with the TCP/IP service provider, a host name and a port.
DpAddress MakeAddress(const std::string& host, uint16_t port);

// A UTF-16 string of an interface, at most maxUnits long.
std::u16string WideText(const WCHAR* text, size_t maxUnits);

class ServiceCore {
public:
  ServiceCore();
  ~ServiceCore();
  ServiceCore(const ServiceCore&) = delete;
  ServiceCore& operator=(const ServiceCore&) = delete;

  void SetHandler(void* context, PFNDPNMESSAGEHANDLER handler) {
    mContext = context;
    mHandler = handler;
  }
  bool HasHandler() const { return mHandler != nullptr; }
  // Calls the program's handler; only the service thread does.
  HRESULT Call(uint32_t messageId, void* message) { return mHandler(mContext, messageId, message); }

  void Start(std::function<void()> body);
  // Wakes the service thread from its wait.
  void Wake();
  // Waits until the ENet socket or the extra socket is readable, a wake-up comes or the time
  // runs out; drains the wake-up when one came. Within kSpinAfterActivityUs of the last datagram
  // or event the wait first looks without sleeping: the answer to what just came, or the next
  // message of an exchange, then costs no wake-up of this thread. On one processor each look
  // hands the processor to the threads ready to run (the sender, the peer's service thread), so
  // the datagram they send finds this thread runnable and preempts nobody.
  void Wait(int extraSocket, uint32_t timeoutMs);
  static constexpr uint32_t kSpinAfterActivityUs = 100;
  // Under the lock: the first event of a pass from one step of enet_host_service (which sends
  // what is queued and receives what has arrived), the others from what that step received;
  // true with an event to handle. A step that finds few datagrams waiting ends after the last
  // (see EndStepAtLastDatagram), so the acknowledgements of what they brought go out once the
  // handlers have taken the step's events, in the datagrams of their answers; the events that
  // ENet gives only after acknowledging (a peer's disconnect) follow in the same pass.
  bool NextEvent(ENetEvent& event, bool first);
  // The host's intercept (ENet calls it for each datagram a step receives, before it reads the
  // datagram): when it is one of the step's first kHeldStepDatagrams and no other waits behind
  // it, marks `event` so that the step returns once ENet has read it, before the step's own
  // send of the acknowledgements. Always answers 0 (ENet reads the datagram); a host with an
  // intercept of its own calls it first.
  static int EndStepAtLastDatagram(ENetHost* host, ENetEvent* event);
  static constexpr uint32_t kHeldStepDatagrams = 4;
  // Hands the waiting events to `handle`, at most kEventsPerPass of them so timers and queues
  // get their turn; true when more may wait (the next wait should not sleep). Datagrams that
  // arrive while the events are handled wait for the next pass: its wait finds the socket
  // readable and returns at once.
  template <typename Handle> bool DrainEvents(Handle&& handle) {
    ENetEvent event;
    for (int handled = 0; !closing && NextEvent(event, handled == 0);) {
      handle(event);
      if (++handled == kEventsPerPass)
        return true;
    }
    return false;
  }
  static constexpr int kEventsPerPass = 512;
  void Flush();
  // After a send, with the lock held: another thread's send goes out at once; a send of the
  // program's handler goes out with the others of the same pass, when the service thread
  // flushes after handling what arrived, so ENet packs them into as few datagrams as it can.
  void FlushUnlessServicing() {
    if (!OnServiceThread())
      enet_host_flush(host);
  }
  // Ends the service thread (after it has left its loop) and destroys the host.
  void Join();
  bool OnServiceThread() const { return std::this_thread::get_id() == mThreadId.load(); }
  bool Running() const { return mThread.joinable(); }

  // Guards every ENet call and the transport's tables.
  std::mutex lock;
  ENetHost* host = nullptr;
  std::atomic<bool> closing{false};

private:
  // Takes the lock for a step of the service loop. Other threads hold it only briefly (a send
  // and its flush), but on a shared core a sender is often preempted inside it, since the
  // datagram it flushes wakes the peer's thread at once; when this thread wakes meanwhile (the
  // peer's acknowledgement or answer), blocking on the mutex costs two more switches and a
  // wake-up call before the step can run, where handing the core to the holder lets it finish
  // at once. After kYieldTurns turns the thread blocks as any waiter does.
  std::unique_lock<std::mutex> LockForService();
  static constexpr int kYieldTurns = 64;

  // A step ended at its last datagram and its acknowledgements wait for the end of the events
  // (under the lock).
  bool mAcknowledgementsHeld = false;
  // When the service thread last found something to do (its own clock; only it reads this).
  std::chrono::steady_clock::time_point mLastActivity{};
  int mWakeFd = -1;
  void* mContext = nullptr;
  PFNDPNMESSAGEHANDLER mHandler = nullptr;
  std::thread mThread;
  std::atomic<std::thread::id> mThreadId{};
};

// Creates an ENet packet for the payload of a send: channel 1 for low priority and
// non-guaranteed sends, channel 0 for the rest; null and the error for a bad buffer list.
struct OutgoingPacket {
  ENetPacket* packet = nullptr;
  uint8_t channel = 0;
  HRESULT result = S_OK;
};
OutgoingPacket MakePayloadPacket(const DPN_BUFFER_DESC* buffers, uint32_t count, uint32_t flags);
// The payload of a send as one piece (loopback deliveries).
std::vector<uint8_t> JoinBuffers(const DPN_BUFFER_DESC* buffers, uint32_t count);

// Sizes the socket buffers of a new host: bursts of a whole session's messages (every client's
// tick at once) must not overflow the kernel's default receive buffer, since each lost datagram
// costs a resend time-out. The kernel caps the sizes at its own limits.
void SizeSocketBuffers(ENetHost* host);

// The time-out of a lost peer (milliseconds of silence).
void SetPeerTimeout(ENetPeer* peer, uint32_t timeoutMs);
// Whether a connected peer has acknowledged nothing for the time-out. A live peer acknowledges
// within a ping interval (ENet pings an idle peer); ENet's own check runs only when a resend
// falls due, and its resends back off, doubling, so a silence up to about twice the time-out
// passes unseen there. A peer that has acknowledged nothing yet (ENet keeps the time of the last
// acknowledgement only; right after the handshake there may have been none, or the one of the
// first guaranteed message was lost) has its silence counted from this first look.
bool PeerSilentFor(const ENetHost* host, ENetPeer* peer, uint32_t timeoutMs);
// Once a peer is connected: a packet throttle that never closes. ENet narrows a peer's window of
// reliable data in flight when the round trip varies, down to one datagram per round trip; on a
// LAN that variance comes from the scheduling of busy machines, not from congestion, and a
// narrowed window starves the relays of a whole session.
void OpenPeerThrottle(ENetPeer* peer);

// What went over one connection, counted by the transport as it sends and receives (under the
// layer's lock).
struct PeerCounters {
  uint32_t packetsSent[2] = {}; // [0] not guaranteed, [1] guaranteed
  uint32_t bytesSent[2] = {};
  uint32_t packetsReceived[2] = {};
  uint32_t bytesReceived[2] = {};
  uint32_t peakThroughput = 0;

  void CountSent(const ENetPacket* packet);
  void CountReceived(const ENetPacket* packet);
};
// The statistics of a connected peer; false without one.
bool FillConnectionInfo(const ENetPeer* peer, PeerCounters& counters, DPN_CONNECTION_INFO* info);
// The sends queued for a peer and not yet acknowledged: their number and bytes, of the queues
// the flags name (none: all).
bool FillSendQueueInfo(ENetPeer* peer, uint32_t* messages, uint32_t* bytes, uint32_t flags);

} // namespace platform::net

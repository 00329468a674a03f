// What the server and the client transports share: the service of their ENet hosts by one
// worker thread per process, the layer's lock around every ENet call, the wake-up of the worker,
// the handler it calls, and the settings read from the environment.
//
// Threads: one worker thread services every host of the process in turn, each host's pass
// under that host's pass lock, so a host's events are handled in order, by one thread at a
// time. A message that one host of the process sends to another (a server and its clients in
// one program) is taken by the same thread in its next look, with no hand-off between threads.
// Other threads take a host's lock only around an ENet call (a send and its flush). The worker
// takes it around each enet_host_service step and calls the program's handler only after
// releasing it, so a program may hold its own locks while it sends. A host's close runs on a
// thread of its own, so the worker goes on servicing the others while it lingers. A thread that
// sends and then waits for the answer may run the worker's service itself for the time of its
// wait (ServiceOnThisThread), the worker standing aside.
#pragma once

#include "platform/event.h"
#include "platform/net/dpaddress.h"
#include "platform/net/dptypes.h"
#include "platform/steppedclock.h"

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
// The longest wait between a host's passes: ENet's own timers (pings, resends) need a service
// call now and then even when nothing arrives.
inline constexpr uint32_t kServiceTickMs = 20;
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
  // Calls the program's handler; only the host's service (its pass, its close) does. What the
  // handler took in may be what the program's main loop waits for (a network game's step held
  // on the stepped clock): that wait ends.
  HRESULT Call(uint32_t messageId, void* message) {
    const HRESULT result = mHandler(mContext, messageId, message);
    platform::WakeHeldSteppedClock();
    return result;
  }

  // Hands the host to the process's worker: it runs `pass` whenever the host's socket, its extra
  // socket or its wake-up is readable, when the last pass answered true (more waits), and when
  // `nextWakeMs` (asked after each pass) has passed; `close` runs once, on a thread of its own,
  // when Join ends the service. The pass's argument says whether it does the housekeeping
  // beside the events: always when it came for the wake-up, the extra socket or the time, and
  // at least every millisecond while datagrams keep coming. A pass for datagrams alone takes
  // the events and flushes, so the answer to a message goes out, and the next host's pass
  // begins, without the timers and queues in between.
  void Start(std::function<bool(bool housekeeping)> pass, std::function<uint32_t()> nextWakeMs,
             std::function<void()> close);
  // Wakes the host's service from the worker's wait.
  void Wake();
  // The close's wait while it lingers: until the ENet socket or the extra socket is readable, a
  // wake-up comes or the time runs out; drains the wake-up when one came.
  void Wait(int extraSocket, uint32_t timeoutMs);
  // Within this time of the last datagram or event the worker first looks for the next without
  // sleeping: the answer to what just came, or the next message of an exchange, then costs no
  // wake-up of the worker. On one processor each look hands the processor to the threads ready
  // to run (the sender), so the datagram they send finds the worker runnable and preempts nobody.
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
  // program's handler in this host's pass goes out with the others of the same pass, when the
  // pass flushes after handling what arrived, so ENet packs them into as few datagrams as it can.
  void FlushUnlessServicing() {
    if (!OnServiceThread())
      enet_host_flush(host);
  }
  // Ends the host's service: once its pass in progress has ended the worker leaves it, the
  // close runs (and is waited for), and the host is destroyed.
  void Join();
  // Whether the calling thread is in this host's service: its pass or its close.
  bool OnServiceThread() const;

  // Guards every ENet call and the transport's tables.
  std::mutex lock;
  ENetHost* host = nullptr;
  // A second socket the worker waits on for this host (the client's enumeration), or -1; under
  // the lock.
  int extraSocket = -1;
  std::atomic<bool> closing{false};

  // Takes the lock for a step of the service or for a send. Every holder keeps it only briefly
  // (a step, a send and its flush), so a taker that finds it held gives its turn to the holder
  // and tries again rather than sleep at once: on a shared core the holder is often a thread
  // preempted inside it (a sender whose datagram woke the worker), and blocking costs two more
  // switches and a wake-up call before the taker can go on; with several processors the holder
  // is running (the worker flushing the acknowledgements of the answer a sender has just
  // seen), and a sleeping sender would wait for a wake-up call and its processor's wake-up.
  // After kYieldTurns turns the thread blocks as any waiter does.
  std::unique_lock<std::mutex> LockForService();
  static constexpr int kYieldTurns = 64;

private:

  friend class ServiceWorker;

  // A step ended at its last datagram and its acknowledgements wait for the end of the events
  // (under the lock).
  bool mAcknowledgementsHeld = false;
  // When the host's service last found something to do (only its service reads this).
  std::chrono::steady_clock::time_point mLastActivity{};
  int mWakeFd = -1;
  void* mContext = nullptr;
  PFNDPNMESSAGEHANDLER mHandler = nullptr;
  std::function<bool(bool)> mPass;
  std::function<uint32_t()> mNextWakeMs;
  std::function<void()> mClose;
  // Handed to the worker and not yet joined.
  bool mStarted = false;
};

// A thread that sends a message and then waits for its answer runs the process's service itself
// for the time of its wait, in place of the worker: the passes of every host of the process,
// each under its pass lock as the worker runs them, so that a host's handlers still run one at a
// time and in order, now on the waiting thread. The exchange then needs no other thread: the
// sender's datagram, the answer of a host in the same process and the handler that takes it
// cost no wake-up and no switch. The worker stands aside meanwhile (it waits on its own wake-up
// only) and takes the service back within a couple of milliseconds of the last such wait.
//
// Made right before the send, so that the send's datagram does not wake the worker, and kept
// only around the send and the wait: while it is kept and the thread is not in Wait, no thread
// services the hosts. Used only where the calling thread holds no lock that a handler of the
// process's hosts takes (the handlers run inside the wait). A thread inside a host's service (a handler, a close) and a
// second thread that waits while another has the service wait plainly: the one that has it
// services their hosts too.
class ServiceOnThisThread {
public:
  ServiceOnThisThread();
  ~ServiceOnThisThread();
  ServiceOnThisThread(const ServiceOnThisThread&) = delete;
  ServiceOnThisThread& operator=(const ServiceOnThisThread&) = delete;

  // As answered.Wait(timeoutMs), servicing the process's hosts meanwhile when this thread has
  // the service.
  bool Wait(platform::Event& answered, uint32_t timeoutMs);
  // Whether this thread has the service (and runs the handlers inside Wait).
  bool Serving() const { return mServing; }

private:
  // The longest wait on the sockets between two looks at the event.
  static constexpr int kLookMs = 1;
  bool mServing = false;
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

// The process's service worker (one thread waiting on every host's sockets and wake-up with
// epoll, running the passes of the hosts that have something to do), the close's wait, the
// settings, addresses and the building of outgoing packets.
#include "platform/net/dpservice.h"

#include "platform/event.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace platform::net {
namespace {

void InitialiseEnet() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

uint32_t EnvMs(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0')
    return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0 || value > 600000)
    return fallback;
  return static_cast<uint32_t>(value);
}

std::mutex gRandomLock;
std::mt19937_64& RandomSource() {
  static std::mt19937_64 source{std::random_device{}()};
  return source;
}

} // namespace

uint32_t ConnectTimeoutMs() { return EnvMs("MOK_NET_CONNECT_MS", 5000); }
uint32_t PeerTimeoutMs() { return EnvMs("MOK_NET_TIMEOUT_MS", 10000); }

uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

GUID RandomGuid() {
  std::lock_guard<std::mutex> hold(gRandomLock);
  const uint64_t a = RandomSource()();
  const uint64_t b = RandomSource()();
  GUID g;
  g.Data1 = static_cast<uint32_t>(a);
  g.Data2 = static_cast<uint16_t>(a >> 32);
  g.Data3 = static_cast<uint16_t>(a >> 48);
  for (int i = 0; i < 8; ++i)
    g.Data4[i] = static_cast<uint8_t>(b >> (8 * i));
  return g;
}

uint32_t RandomWord() {
  std::lock_guard<std::mutex> hold(gRandomLock);
  return static_cast<uint32_t>(RandomSource()());
}

std::optional<uint32_t> ResolveIpv4(const std::string& host) {
  in_addr parsed{};
  if (inet_pton(AF_INET, host.c_str(), &parsed) == 1)
    return parsed.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  const uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

std::string Ipv4Text(uint32_t networkOrder) {
  in_addr address{};
  address.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

DpAddress MakeAddress(const std::string& host, uint16_t port) {
  DpAddress address;
  address.SetSP(CLSID_DP8SP_TCPIP);
  address.SetHostName(host);
  address.SetPort(port);
  return address;
}

std::u16string WideText(const WCHAR* text, size_t maxUnits) {
  std::u16string out;
  if (text == nullptr)
    return out;
  while (out.size() < maxUnits && text[out.size()] != 0)
    out.push_back(text[out.size()]);
  return out;
}

namespace {

// The host whose service (pass or close) the calling thread runs.
thread_local const ServiceCore* tServicing = nullptr;

struct ServicingScope {
  explicit ServicingScope(const ServiceCore* core) : before(tServicing) { tServicing = core; }
  ~ServicingScope() { tServicing = before; }
  const ServiceCore* before;
};

} // namespace

// One thread for the hosts of the process. It waits on every host's wake-up, ENet socket and
// extra socket with one epoll set, then runs the pass of each host that has something to do.
// Hosts come and go under mLock; a host's pass runs under its entry's pass lock, which Remove
// takes to know that no pass of the host runs any more. The thread ends when the last host
// leaves and starts again with the next. A thread that waits for an answer may hold the
// service (mRole) for the time of its wait and run the looks and passes itself; the worker
// then stands aside.
class ServiceWorker {
public:
  static ServiceWorker& Get() {
    // Never destroyed: hosts that live until the program's exit may still leave it then.
    static ServiceWorker* worker = new ServiceWorker;
    return *worker;
  }

  void Add(ServiceCore* core) {
    auto entry = std::make_shared<Entry>();
    entry->core = core;
    std::lock_guard<std::mutex> hold(mLock);
    entry->id = mNextId++;
    Watch(entry->id, kWakeFd, core->mWakeFd);
    Refresh(*entry);
    mEntries.push_back(entry);
    ++mVersion;
    if (!mThread.joinable()) {
      const uint64_t generation = mGeneration;
      mThread = std::thread([this, generation] { Run(generation); });
    } else {
      WakeWorker();
    }
  }

  // Once it returns, no pass of the host runs and none will.
  void Remove(ServiceCore* core) {
    std::shared_ptr<Entry> entry;
    std::thread ended;
    {
      std::lock_guard<std::mutex> hold(mLock);
      for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if ((*it)->core == core) {
          entry = *it;
          mEntries.erase(it);
          ++mVersion;
          break;
        }
      if (entry == nullptr)
        return;
      if (mEntries.empty()) {
        // The thread leaves at its next look; a host that comes meanwhile starts a new one.
        ++mGeneration;
        ended = std::move(mThread);
        WakeWorker();
      }
    }
    {
      std::lock_guard<std::mutex> pass(entry->passLock);
      entry->removed = true;
      epoll_ctl(mEpoll, EPOLL_CTL_DEL, core->mWakeFd, nullptr);
      if (entry->hostFd >= 0)
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, entry->hostFd, nullptr);
      if (entry->extraFd >= 0)
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, entry->extraFd, nullptr);
    }
    if (ended.joinable()) {
      if (ended.get_id() == std::this_thread::get_id())
        ended.detach(); // a handler of the worker closed the last other host
      else
        ended.join();
    }
  }

private:
  // What the epoll set's data names: the entry's id and which of its descriptors.
  enum Which : uint64_t { kWakeFd = 0, kHostFd = 1, kExtraFd = 2 };
  static constexpr uint64_t kWorkerWake = ~uint64_t{0};
  // A host busy with datagrams does its housekeeping (timers, queued work) at most this often;
  // a pass that came for its wake-up, its extra socket or its timer always does it.
  static constexpr uint32_t kHousekeepingUs = 1000;

  struct Entry {
    ServiceCore* core = nullptr;
    uint64_t id = 0;
    std::mutex passLock;
    // Set under passLock; once set, no pass of the host runs.
    std::atomic<bool> removed{false};
    // The descriptors in the set, under passLock.
    int hostFd = -1;
    int extraFd = -1;
    // The worker's own:
    bool busy = false;
    bool ready = false;
    bool woken = false;
    bool extraReady = false;
    // When the next pass falls due, and when the next pass does the housekeeping even when it
    // only came for the host's datagrams.
    std::chrono::steady_clock::time_point due{};
    std::chrono::steady_clock::time_point housekeepingDue{};
  };

  ServiceWorker() {
    mEpoll = epoll_create1(EPOLL_CLOEXEC);
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWorkerWake;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWakeFd, &event);
  }

  void Watch(uint64_t id, Which which, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id * 4 + which;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event);
  }

  void WakeWorker() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(mWakeFd, &one, sizeof one);
  }

  // The entry's sockets in the set as the host has them now; under the entry's pass lock, when
  // it joins and after each of its passes (a client makes its ENet host and its enumeration
  // socket when it first needs them, and wakes its service then).
  void Refresh(Entry& entry) {
    int hostFd, extraFd;
    {
      std::lock_guard<std::mutex> hold(entry.core->lock);
      hostFd = entry.core->host != nullptr ? static_cast<int>(entry.core->host->socket) : -1;
      extraFd = entry.core->extraSocket;
    }
    Rewatch(entry.id, kHostFd, entry.hostFd, hostFd);
    Rewatch(entry.id, kExtraFd, entry.extraFd, extraFd);
  }

  void Rewatch(uint64_t id, Which which, int& watched, int fd) {
    if (fd == watched)
      return;
    if (watched >= 0)
      epoll_ctl(mEpoll, EPOLL_CTL_DEL, watched, nullptr);
    if (fd >= 0)
      Watch(id, which, fd);
    watched = fd;
  }

  void Run(uint64_t generation) {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mLock);
        if (generation != mGeneration)
          return;
      }
      if (CallerServes()) {
        StandAside();
        continue;
      }
      std::unique_lock<std::mutex> role(mRole, std::try_to_lock);
      if (!role.owns_lock()) {
        StandAside();
        continue;
      }
      ServeOnce(static_cast<int>(kServiceTickMs), [this] { return mCallerServing.load(); });
    }
  }

public:
  // A thread that waits for an answer takes the service from the worker for the time of its
  // wait (see ServiceOnThisThread): false when another thread has it already.
  bool BeginCallerService() {
    if (mCallerServing.exchange(true))
      return false;
    // A worker that is not standing aside may sleep in its wait on the hosts' sockets, where the
    // caller's datagrams would wake it: it is told to stand aside, once for a run of waits.
    if (!mWorkerAside.load())
      WakeWorker();
    mRole.lock();
    return true;
  }

  void EndCallerService() {
    mCallerEnded.store(SteadyUs());
    mRole.unlock();
    mCallerServing.store(false);
  }

  // One look and the passes it calls for, on the thread that holds the service (mRole): waits at
  // most maxWaitMs for something to do, and stops looking once `stop` answers true.
  template <typename Stop> void ServeOnce(int maxWaitMs, Stop&& stop) {
    using Clock = std::chrono::steady_clock;
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (mServedVersion != mVersion) {
        mServedVersion = mVersion;
        mServed = mEntries;
      }
    }
    // What is due, and how long the wait may last.
    Clock::time_point now = Clock::now();
    int timeoutMs = std::min(static_cast<int>(kServiceTickMs), maxWaitMs);
    for (const auto& entry : mServed) {
      entry->ready = entry->woken = entry->extraReady = false;
      if (entry->removed)
        continue;
      if (entry->busy || entry->due <= now) {
        entry->ready = true;
        timeoutMs = 0;
      } else {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(entry->due - now).count() + 1;
        timeoutMs = std::min(timeoutMs, static_cast<int>(left));
      }
    }
    epoll_event events[64];
    int got = 0;
    const auto look = [&] { return (got = epoll_wait(mEpoll, events, 64, 0)) != 0 || stop(); };
    if (timeoutMs != 0 && !stop()) {
      const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - mLastActivity).count();
      if (since >= 0 && since < ServiceCore::kSpinAfterActivityUs) {
        const uint32_t left = ServiceCore::kSpinAfterActivityUs - static_cast<uint32_t>(since);
        // On one processor the first look comes before any turn of the other threads: what
        // the pass before sent to another host of the process is there at once, and the
        // threads its handlers woke have had their turn before it flushed (NextEvent).
        if (SeveralProcessors())
          SpinUntil(look, left);
        else
          YieldUntil(look, left);
      }
    }
    if (got == 0 && !stop())
      got = epoll_wait(mEpoll, events, 64, timeoutMs);
    if (got > 0)
      mLastActivity = Clock::now();
    for (int i = 0; i < got; ++i) {
      const uint64_t data = events[i].data.u64;
      if (data == kWorkerWake) {
        uint64_t drained;
        [[maybe_unused]] ssize_t read_ = read(mWakeFd, &drained, sizeof drained);
        continue;
      }
      for (const auto& entry : mServed)
        if (entry->id == data / 4) {
          entry->ready = true;
          entry->woken |= (data % 4) == kWakeFd;
          entry->extraReady |= (data % 4) == kExtraFd;
        }
    }
    for (const auto& entry : mServed) {
      if (!entry->ready)
        continue;
      std::lock_guard<std::mutex> pass(entry->passLock);
      if (entry->removed)
        continue;
      ServiceCore& core = *entry->core;
      if (entry->woken) {
        uint64_t drained;
        [[maybe_unused]] ssize_t read_ = read(core.mWakeFd, &drained, sizeof drained);
      }
      const ServicingScope scope(&core);
      const Clock::time_point start = Clock::now();
      const bool housekeeping =
          entry->woken || entry->extraReady || start >= entry->due || start >= entry->housekeepingDue;
      entry->busy = core.mPass(housekeeping);
      const Clock::time_point end = Clock::now();
      if (housekeeping)
        entry->housekeepingDue = end + std::chrono::microseconds(kHousekeepingUs);
      entry->due = end + std::chrono::milliseconds(core.mNextWakeMs());
      Refresh(*entry);
      if (core.mLastActivity > mLastActivity)
        mLastActivity = core.mLastActivity;
    }
  }

private:
  static int64_t SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Whether a waiting thread has the service, or had it a moment ago: a run of waits (a sender
  // that waits for each answer and sends its next message at once) then never finds the worker
  // in its wait on the sockets, where the run's datagrams would wake it.
  bool CallerServes() const {
    return mCallerServing.load() || SteadyUs() - mCallerEnded.load() < kCallerGraceUs;
  }

  // The worker's wait while a caller has the service: on its own wake-up only, a millisecond at
  // a time, so that it takes the service back at most that long after the last caller's wait
  // (with kCallerGraceUs) and leaves when its generation ends.
  void StandAside() {
    mWorkerAside.store(true);
    if (CallerServes()) {
      pollfd fd{mWakeFd, POLLIN, 0};
      if (poll(&fd, 1, kStandAsideMs) > 0) {
        uint64_t drained;
        [[maybe_unused]] ssize_t read_ = read(mWakeFd, &drained, sizeof drained);
      }
    }
    mWorkerAside.store(false);
  }

  static constexpr int64_t kCallerGraceUs = 1000;
  static constexpr int kStandAsideMs = 1;

  // The service: held by the worker around each look and its passes, and by a caller for the
  // whole of its wait. Guards the look's state below and the entries' own fields.
  std::mutex mRole;
  std::vector<std::shared_ptr<Entry>> mServed;
  uint64_t mServedVersion = 0;
  std::chrono::steady_clock::time_point mLastActivity{};
  // A caller has the service, or asked for it; when the last caller's wait ended; whether the
  // worker stands aside (waits on its wake-up only).
  std::atomic<bool> mCallerServing{false};
  std::atomic<int64_t> mCallerEnded{std::numeric_limits<int64_t>::min() / 2};
  std::atomic<bool> mWorkerAside{false};

  int mEpoll = -1;
  int mWakeFd = -1;
  std::mutex mLock;
  // Under mLock:
  std::vector<std::shared_ptr<Entry>> mEntries;
  uint64_t mNextId = 1;
  uint64_t mGeneration = 0;
  // Counts the changes of mEntries.
  uint64_t mVersion = 0;
  std::thread mThread;
};

ServiceCore::ServiceCore() {
  InitialiseEnet();
  mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ServiceCore::~ServiceCore() {
  Join();
  if (mWakeFd >= 0)
    close(mWakeFd);
}

void ServiceCore::Start(std::function<bool(bool)> pass, std::function<uint32_t()> nextWakeMs,
                        std::function<void()> close) {
  mPass = std::move(pass);
  mNextWakeMs = std::move(nextWakeMs);
  mClose = std::move(close);
  mStarted = true;
  ServiceWorker::Get().Add(this);
}

bool ServiceCore::OnServiceThread() const { return tServicing == this; }

void ServiceCore::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(mWakeFd, &one, sizeof one);
}

void ServiceCore::Wait(int extraSocket, uint32_t timeoutMs) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {mWakeFd, POLLIN, 0};
  {
    std::lock_guard<std::mutex> hold(lock);
    if (host != nullptr)
      fds[count++] = {host->socket, POLLIN, 0};
  }
  if (extraSocket >= 0)
    fds[count++] = {extraSocket, POLLIN, 0};
  const int ready = poll(fds, count, static_cast<int>(timeoutMs));
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    uint64_t drained;
    [[maybe_unused]] ssize_t got = read(mWakeFd, &drained, sizeof drained);
  }
}

namespace {

// The calling thread has the service for the time of its wait.
thread_local bool tCallerServes = false;

} // namespace

ServiceOnThisThread::ServiceOnThisThread() {
  if (tServicing != nullptr || tCallerServes)
    return;
  mServing = ServiceWorker::Get().BeginCallerService();
  tCallerServes = mServing;
}

ServiceOnThisThread::~ServiceOnThisThread() {
  if (!mServing)
    return;
  tCallerServes = false;
  ServiceWorker::Get().EndCallerService();
}

bool ServiceOnThisThread::Wait(platform::Event& answered, uint32_t timeoutMs) {
  if (!mServing)
    return answered.Wait(timeoutMs);
  using Clock = std::chrono::steady_clock;
  const bool forever = timeoutMs == platform::Event::kInfinite;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  ServiceWorker& worker = ServiceWorker::Get();
  for (;;) {
    if (answered.Wait(0))
      return true;
    int leftMs = kLookMs;
    if (!forever) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left < 0 || (left == 0 && Clock::now() >= end))
        return false;
      leftMs = static_cast<int>(std::min<int64_t>(left, kLookMs));
    }
    // A signal from another thread (a host's close runs on one of its own) ends a wait on the
    // sockets at the latest after kLookMs.
    worker.ServeOnce(leftMs, [&answered] { return answered.IsSet(); });
  }
}

std::unique_lock<std::mutex> ServiceCore::LockForService() {
  std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
  for (int turn = 0; !hold.owns_lock() && turn < kYieldTurns; ++turn) {
    sched_yield();
    hold.try_lock();
  }
  if (!hold.owns_lock())
    hold.lock();
  return hold;
}

namespace {

// The mark of a step that ended at its last datagram: a type ENet gives only with a peer, here
// without one.
constexpr ENetEventType kStepEndedType = ENET_EVENT_TYPE_CONNECT;
bool StepEnded(const ENetEvent& event) { return event.type == kStepEndedType && event.peer == nullptr; }

// The host's count of received datagrams when the calling thread's step began.
thread_local uint32_t tReceivedBeforeStep = 0;

} // namespace

int ServiceCore::EndStepAtLastDatagram(ENetHost* host, ENetEvent* event) {
  // ENet's receive loop reads until the socket is empty, then sends the acknowledgements, alone,
  // before it hands over what arrived; it leaves the loop early only after a datagram whose
  // reading leaves an event. Marking the event here ends the step after this datagram (a
  // connect or disconnect it carries takes the mark's place). Only a step of a few datagrams is marked (a
  // message of an exchange, which its handler may answer, and the acknowledgement before it): a
  // burst is acknowledged at once, as ENet does it, so that its senders' windows open while the
  // handlers relay it. An error of the look leaves the step as it was. On one processor and on
  // several alike: the handlers' answers go out from the same thread's pass, so the held
  // acknowledgement rides in the answer's datagram and the trip saves a send and a receive.
  int waiting = 0;
  if (event != nullptr && event->type == ENET_EVENT_TYPE_NONE &&
      host->totalReceivedPackets - tReceivedBeforeStep <= kHeldStepDatagrams &&
      ioctl(host->socket, FIONREAD, &waiting) == 0 && waiting == 0) {
    event->type = kStepEndedType;
    event->peer = nullptr;
  }
  return 0;
}

bool ServiceCore::NextEvent(ENetEvent& event, bool first) {
  std::unique_lock<std::mutex> hold = LockForService();
  if (host == nullptr)
    return false;
  int got;
  if (first) {
    tReceivedBeforeStep = host->totalReceivedPackets;
    got = enet_host_service(host, &event, 0);
    // Ended at the last datagram: what it brought waits in ENet's queue, its acknowledgement
    // until the handlers have taken it.
    if (got > 0 && StepEnded(event)) {
      mAcknowledgementsHeld = true;
      got = enet_host_check_events(host, &event);
    }
  } else {
    got = enet_host_check_events(host, &event);
  }
  if (got == 0 && mAcknowledgementsHeld) {
    // The step's events are handled: the acknowledgements go out, with what the handlers sent.
    // ENet hands over a peer's disconnect only once it has acknowledged it, so that event comes
    // after this flush, still in this pass. On one processor the threads the handlers woke
    // first have their turn, outside the lock: a sender that was waiting for the answer sends
    // its next message at once, and its flush carries the acknowledgements in the same
    // datagram; this flush then finds nothing left to send.
    mAcknowledgementsHeld = false;
    // A waiting thread that runs the service is that sender itself: no turn to give.
    if (!SeveralProcessors() && !tCallerServes) {
      hold.unlock();
      SpinTurn();
      hold.lock();
    }
    if (host == nullptr)
      return false;
    enet_host_flush(host);
    got = enet_host_check_events(host, &event);
  }
  if (got <= 0)
    return false;
  mLastActivity = std::chrono::steady_clock::now();
  return true;
}

void ServiceCore::Flush() {
  const std::unique_lock<std::mutex> hold = LockForService();
  if (host != nullptr)
    enet_host_flush(host);
}

void ServiceCore::Join() {
  if (mStarted) {
    mStarted = false;
    closing = true;
    ServiceWorker::Get().Remove(this);
    // The close lingers until the peers have what was queued for them; on a thread of its own,
    // so that the worker goes on servicing the other hosts of the process meanwhile (the peers
    // whose acknowledgements the close waits for, when they are in this process too).
    std::thread closer([this] {
      const ServicingScope scope(this);
      mClose();
    });
    closer.join();
  }
  std::lock_guard<std::mutex> hold(lock);
  if (host != nullptr) {
    enet_host_destroy(host);
    host = nullptr;
  }
}

std::vector<uint8_t> JoinBuffers(const DPN_BUFFER_DESC* buffers, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < count; ++i)
    bytes.insert(bytes.end(), buffers[i].pBufferData, buffers[i].pBufferData + buffers[i].dwBufferSize);
  return bytes;
}

OutgoingPacket MakePayloadPacket(const DPN_BUFFER_DESC* buffers, uint32_t count, uint32_t flags) {
  OutgoingPacket out;
  if (buffers == nullptr || count == 0) {
    out.result = DPNERR_INVALIDPARAM;
    return out;
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (buffers[i].pBufferData == nullptr && buffers[i].dwBufferSize != 0) {
      out.result = DPNERR_INVALIDPARAM;
      return out;
    }
    total += buffers[i].dwBufferSize;
  }
  if (total == 0) {
    out.result = DPNERR_INVALIDPARAM;
    return out;
  }
  if (total > kMaxPayloadSize) {
    out.result = DPNERR_SENDTOOLARGE;
    return out;
  }
  const bool guaranteed = (flags & DPNSEND_GUARANTEED) != 0;
  uint32_t packetFlags = guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0;
  if (!guaranteed && (flags & DPNSEND_NONSEQUENTIAL) != 0)
    packetFlags |= ENET_PACKET_FLAG_UNSEQUENCED;
  out.packet = enet_packet_create(nullptr, static_cast<size_t>(total) + 1, packetFlags);
  if (out.packet == nullptr) {
    out.result = DPNERR_OUTOFMEMORY;
    return out;
  }
  uint8_t* at = out.packet->data;
  *at++ = 0; // kFramePayload
  for (uint32_t i = 0; i < count; ++i) {
    if (buffers[i].dwBufferSize != 0)
      std::memcpy(at, buffers[i].pBufferData, buffers[i].dwBufferSize);
    at += buffers[i].dwBufferSize;
  }
  out.channel = ((flags & DPNSEND_PRIORITY_LOW) != 0 || !guaranteed) ? 1 : 0;
  return out;
}

void SizeSocketBuffers(ENetHost* host) {
  constexpr int kBufferBytes = 4 << 20;
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kBufferBytes);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kBufferBytes);
}

void SetPeerTimeout(ENetPeer* peer, uint32_t timeoutMs) {
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeoutMs, timeoutMs);
}

bool PeerSilentFor(const ENetHost* host, ENetPeer* peer, uint32_t timeoutMs) {
  if (peer->state != ENET_PEER_STATE_CONNECTED || timeoutMs == 0)
    return false;
  if (peer->lastReceiveTime == 0) {
    peer->lastReceiveTime = host->serviceTime;
    return false;
  }
  return host->serviceTime - peer->lastReceiveTime >= timeoutMs;
}

void OpenPeerThrottle(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

void PeerCounters::CountSent(const ENetPacket* packet) {
  const int guaranteed = (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0 ? 1 : 0;
  ++packetsSent[guaranteed];
  bytesSent[guaranteed] += static_cast<uint32_t>(packet->dataLength);
}

void PeerCounters::CountReceived(const ENetPacket* packet) {
  const int guaranteed = (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0 ? 1 : 0;
  ++packetsReceived[guaranteed];
  bytesReceived[guaranteed] += static_cast<uint32_t>(packet->dataLength);
}

bool FillConnectionInfo(const ENetPeer* peer, PeerCounters& counters, DPN_CONNECTION_INFO* info) {
  if (peer == nullptr || info == nullptr || peer->state != ENET_PEER_STATE_CONNECTED)
    return false;
  // ENet counts the data of the current throttle second.
  counters.peakThroughput = std::max(counters.peakThroughput, peer->outgoingDataTotal);
  DPN_CONNECTION_INFO filled;
  filled.dwRoundTripLatencyMS = peer->roundTripTime;
  filled.dwThroughputBPS = peer->outgoingDataTotal;
  filled.dwPeakThroughputBPS = counters.peakThroughput;
  filled.dwBytesSentGuaranteed = counters.bytesSent[1];
  filled.dwPacketsSentGuaranteed = counters.packetsSent[1];
  filled.dwBytesSentNonGuaranteed = counters.bytesSent[0];
  filled.dwPacketsSentNonGuaranteed = counters.packetsSent[0];
  filled.dwPacketsRetried = peer->packetsLost;
  filled.dwPacketsDropped = 0;
  filled.dwBytesReceivedGuaranteed = counters.bytesReceived[1];
  filled.dwPacketsReceivedGuaranteed = counters.packetsReceived[1];
  filled.dwBytesReceivedNonGuaranteed = counters.bytesReceived[0];
  filled.dwPacketsReceivedNonGuaranteed = counters.packetsReceived[0];
  *info = filled;
  return true;
}

namespace {

// Counts the commands of one ENet list that carry a payload of the chosen channels; a packet
// sent in fragments counts once, with all its bytes.
void CountQueued(ENetList* list, bool normal, bool low, uint32_t& messages, uint32_t& bytes) {
  for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
    const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
    if (command->packet == nullptr)
      continue;
    const bool lowChannel = command->command.header.channelID == 1;
    if (lowChannel ? !low : !normal)
      continue;
    bytes += command->fragmentLength;
    if (command->fragmentOffset == 0)
      ++messages;
  }
}

} // namespace

bool FillSendQueueInfo(ENetPeer* peer, uint32_t* messages, uint32_t* bytes, uint32_t flags) {
  if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED)
    return false;
  const bool all = flags == 0;
  const bool normal =
      all || (flags & (DPNGETSENDQUEUEINFO_PRIORITY_NORMAL | DPNGETSENDQUEUEINFO_PRIORITY_HIGH)) != 0;
  const bool low = all || (flags & DPNGETSENDQUEUEINFO_PRIORITY_LOW) != 0;
  uint32_t count = 0, size = 0;
  CountQueued(&peer->outgoingCommands, normal, low, count, size);
  CountQueued(&peer->sentReliableCommands, normal, low, count, size);
  if (messages != nullptr)
    *messages = count;
  if (bytes != nullptr)
    *bytes = size;
  return true;
}

} // namespace platform::net

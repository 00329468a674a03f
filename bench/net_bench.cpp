// The multiplayer transport on loopback: a server and 15 clients. The round trip of one 32-byte
// guaranteed message (a client sends, the server's handler answers it, the client's handler
// hears it; the median over the run is the counter median_ns), and relayed throughput (every
// client sends 300-byte messages that the server's handler relays to the other 14; the figure
// is the time per relayed delivery). The peer is ENet's own send and receive loop with the
// same hosts, channels and sizes, on one thread. The sender of the round trip waits for each
// answer as the program waits for the host's answer to a request (ServiceOnThisThread), running
// the process's service meanwhile. The round trip has a second peer, ENet with a service thread
// per host and the sender waiting for the answer, and plain UDP through three such threads
// shows what hand-offs between threads alone cost.
// Runs in a process of its own (threads).
#include "platform/event.h"
#include "platform/net/dpclient.h"
#include "platform/net/dpserver.h"
#include "platform/net/dpservice.h"

#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {
namespace {

using namespace platform::net;

// The median of the timed round trips as the row's counter (none when no trip was timed).
void PutMedian(benchmark::State& state, std::vector<double>& times) {
  if (times.empty())
    return;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_ns"] = times[times.size() / 2];
}

constexpr int kClients = 15;
constexpr uint32_t kRoundTripBytes = 32;
constexpr uint32_t kRelayBytes = 300;
constexpr int kRelayMessagesPerClient = 100;
constexpr GUID kBenchApplication = {0xBE4C, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// ---- ours ----

struct Session {
  enum Mode { kEcho, kRelay } mode = kEcho;
  DpServer server;
  std::unique_ptr<DpClient> clients[kClients];
  std::atomic<int> connected{0};
  std::atomic<int64_t> delivered{0};
  std::atomic<int64_t> target{0};
  platform::Event done{platform::EventMode::kAutoReset};

  static HRESULT ServerHandler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<Session*>(context);
    if (id != DPN_MSGID_RECEIVE)
      return S_OK;
    auto* m = static_cast<DPNMSG_RECEIVE*>(message);
    DPN_BUFFER_DESC buffer{m->dwReceiveDataSize, m->pReceiveData};
    DPNHANDLE handle;
    if (self->mode == kEcho) {
      self->server.SendTo(m->dpnidSender, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
    } else {
      for (int i = 0; i < kClients; ++i) {
        const DPNID to = kFirstPlayerId + 1 + i;
        if (to != m->dpnidSender)
          self->server.SendTo(to, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
      }
    }
    return S_OK;
  }
  static HRESULT ClientHandler(void* context, uint32_t id, void*) {
    auto* self = static_cast<Session*>(context);
    if (id == DPN_MSGID_CONNECT_COMPLETE) {
      ++self->connected;
      self->done.Set();
    } else if (id == DPN_MSGID_RECEIVE) {
      if (++self->delivered == self->target)
        self->done.Set();
    }
    return S_OK;
  }

  bool Start() {
    server.Initialize(this, &ServerHandler, 0);
    DPN_APPLICATION_DESC desc;
    desc.dwFlags = DPNSESSION_CLIENT_SERVER;
    desc.guidApplication = kBenchApplication;
    desc.dwMaxPlayers = kClients + 1;
    const DpAddress device = MakeAddress("127.0.0.1", 0);
    if (server.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0) != S_OK)
      return false;
    const DpAddress host = MakeAddress("127.0.0.1", server.GetPort());
    for (auto& client : clients) {
      client = std::make_unique<DpClient>();
      client->Initialize(this, &ClientHandler, 0);
      const int before = connected;
      DPNHANDLE handle;
      client->Connect(&desc, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
      // One at a time, so the players' ids follow the clients' order.
      while (connected == before)
        if (!done.Wait(30000))
          return false;
    }
    return true;
  }
};

void BM_NetRoundTripOurs(benchmark::State& state) {
  GlobalStateScope scope(state);
  Session session;
  if (!session.Start()) {
    SkipRun(state, "the session did not start");
    return;
  }
  const std::vector<uint8_t> payload(kRoundTripBytes, 0x42);
  DPN_BUFFER_DESC buffer{kRoundTripBytes, payload.data()};
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    session.target = session.delivered + 1;
    session.done.Reset();
    DPNHANDLE handle;
    // As the program waits for the host's answer to its request: the waiting thread services.
    ServiceOnThisThread serving;
    session.clients[0]->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
    if (!serving.Wait(session.done, 30000)) {
      SkipRun(state, "no answer");
      break;
    }
    times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  PutMedian(state, times);
}
BENCHMARK(BM_NetRoundTripOurs)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

void BM_NetRelayOurs(benchmark::State& state) {
  GlobalStateScope scope(state);
  Session session;
  session.mode = Session::kRelay;
  if (!session.Start()) {
    SkipRun(state, "the session did not start");
    return;
  }
  const std::vector<uint8_t> payload(kRelayBytes, 0x17);
  DPN_BUFFER_DESC buffer{kRelayBytes, payload.data()};
  const int64_t perRound = int64_t{kClients} * kRelayMessagesPerClient * (kClients - 1);
  for (auto _ : state) {
    session.target = session.delivered + perRound;
    session.done.Reset();
    for (int n = 0; n < kRelayMessagesPerClient; ++n)
      for (auto& client : session.clients) {
        DPNHANDLE handle;
        client->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
      }
    if (!session.done.Wait(60000)) {
      fprintf(stderr, "delivered %lld of %lld\n", (long long)session.delivered.load(), (long long)session.target.load());
      SkipRun(state, "relays missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_NetRelayOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- ENet's own loop ----

struct EnetSession {
  ENetHost* server = nullptr;
  ENetHost* clients[kClients] = {};
  ENetPeer* toServer[kClients] = {};
  ENetPeer* serverPeers[kClients] = {};

  bool Start() {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.1");
    server = enet_host_create(&bind, 64, 2, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    for (int i = 0; i < kClients; ++i) {
      ENetAddress local{};
      enet_address_set_host_ip(&local, "127.0.0.1");
      clients[i] = enet_host_create(&local, 1, 2, 0, 0);
      toServer[i] = enet_host_connect(clients[i], &bound, 2, 0);
      bool up = false, seen = false;
      const uint32_t start = NowMs();
      while (!(up && seen) && NowMs() - start < 30000) {
        ENetEvent event;
        if (enet_host_service(clients[i], &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
          up = true;
        if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
          event.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
          serverPeers[i] = event.peer;
          seen = true;
        }
      }
      if (!(up && seen))
        return false;
    }
    return true;
  }
  ~EnetSession() {
    for (ENetHost* client : clients)
      if (client != nullptr)
        enet_host_destroy(client);
    if (server != nullptr)
      enet_host_destroy(server);
  }
  static void Send(ENetHost* host, ENetPeer* peer, const uint8_t* data, size_t size) {
    enet_peer_send(peer, 0, enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
};

void BM_NetRoundTripEnet(benchmark::State& state) {
  GlobalStateScope scope(state);
  EnetSession session;
  if (!session.Start()) {
    SkipRun(state, "the hosts did not connect");
    return;
  }
  const std::vector<uint8_t> payload(kRoundTripBytes, 0x42);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    EnetSession::Send(session.clients[0], session.toServer[0], payload.data(), payload.size());
    ENetEvent event;
    bool echoed = false, back = false;
    while (!echoed) {
      if (enet_host_service(session.server, &event, 1000) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        EnetSession::Send(session.server, event.peer, event.packet->data, event.packet->dataLength);
        enet_packet_destroy(event.packet);
        echoed = true;
      }
    }
    while (!back) {
      if (enet_host_service(session.clients[0], &event, 1000) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
        back = true;
      }
    }
    times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  PutMedian(state, times);
}
BENCHMARK(BM_NetRoundTripEnet)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

// ---- ENet with the transport's threads ----

// A host serviced by a thread of its own, as the transport's service thread does it: a wait on
// the socket outside the lock, then ENet's events under the lock, then a flush. Other threads
// take the lock around their sends.
struct ServicedEnetHost {
  explicit ServicedEnetHost(ENetHost* serviced, std::function<void(ENetEvent&)> receive)
      : host(serviced), onReceive(std::move(receive)) {
    thread = std::thread([this] {
      while (!closing) {
        pollfd fd{host->socket, POLLIN, 0};
        poll(&fd, 1, 20);
        std::lock_guard<std::mutex> hold(lock);
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0)
          if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            onReceive(event);
            enet_packet_destroy(event.packet);
          }
        enet_host_flush(host);
      }
    });
  }
  ~ServicedEnetHost() {
    closing = true;
    thread.join();
  }
  void Send(ENetPeer* peer, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    EnetSession::Send(host, peer, data, size);
  }

  ENetHost* host;
  std::function<void(ENetEvent&)> onReceive;
  std::mutex lock;
  std::atomic<bool> closing{false};
  std::thread thread;
};

void BM_NetRoundTripEnetThreads(benchmark::State& state) {
  GlobalStateScope scope(state);
  EnetSession session;
  if (!session.Start()) {
    SkipRun(state, "the hosts did not connect");
    return;
  }
  platform::Event answered{platform::EventMode::kAutoReset};
  std::vector<std::unique_ptr<ServicedEnetHost>> hosts;
  // The server's thread echoes from its handler (inside its lock, where its flush follows).
  hosts.push_back(std::make_unique<ServicedEnetHost>(session.server, [&](ENetEvent& event) {
    enet_peer_send(event.peer, 0, enet_packet_create(event.packet->data, event.packet->dataLength,
                                                     ENET_PACKET_FLAG_RELIABLE));
  }));
  for (ENetHost* client : session.clients)
    hosts.push_back(std::make_unique<ServicedEnetHost>(client, [&](ENetEvent&) { answered.Set(); }));
  const std::vector<uint8_t> payload(kRoundTripBytes, 0x42);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    answered.Reset();
    hosts[1]->Send(session.toServer[0], payload.data(), payload.size());
    if (!answered.Wait(30000)) {
      SkipRun(state, "no answer");
      break;
    }
    times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  hosts.clear();
  PutMedian(state, times);
}
BENCHMARK(BM_NetRoundTripEnetThreads)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

// ---- plain UDP: one thread, and the same three threads ----

// A plain UDP socket on loopback, non-blocking, bound to an ephemeral port.
struct LoopbackSocket {
  int fd = -1;
  sockaddr_in address{};
  LoopbackSocket() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      if (fd >= 0)
        close(fd);
      fd = -1;
    }
  }
  ~LoopbackSocket() {
    if (fd >= 0)
      close(fd);
  }
  void SendTo(const LoopbackSocket& to, const uint8_t* data, size_t size) const {
    sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to.address), sizeof to.address);
  }
};

// A datagram there and back on one thread, as the bare ENet loop does it: what the system calls
// alone take, so that ENet's own share of its loop shows.
void BM_NetRoundTripUdp(benchmark::State& state) {
  GlobalStateScope scope(state);
  LoopbackSocket server, client;
  if (server.fd < 0 || client.fd < 0) {
    SkipRun(state, "no loopback socket");
    return;
  }
  uint8_t bytes[512];
  const std::vector<uint8_t> payload(kRoundTripBytes, 0x42);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    client.SendTo(server, payload.data(), payload.size());
    ssize_t got;
    while ((got = recv(server.fd, bytes, sizeof bytes, 0)) < 0) {
    }
    server.SendTo(client, bytes, static_cast<size_t>(got));
    while (recv(client.fd, bytes, sizeof bytes, 0) < 0) {
    }
    times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  PutMedian(state, times);
}
BENCHMARK(BM_NetRoundTripUdp)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

// A thread that waits on its socket as a service thread does (a poll with a time-out for the
// timers) and hands each datagram to `receive`.
struct PollingThread {
  PollingThread(const LoopbackSocket& socket, std::function<void(const uint8_t*, size_t)> receive)
      : fd(socket.fd), onReceive(std::move(receive)) {
    thread = std::thread([this] {
      uint8_t bytes[512];
      while (!closing) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 20);
        for (ssize_t got; (got = recv(fd, bytes, sizeof bytes, 0)) >= 0;)
          onReceive(bytes, static_cast<size_t>(got));
      }
    });
  }
  ~PollingThread() {
    closing = true;
    thread.join();
  }
  int fd;
  std::function<void(const uint8_t*, size_t)> onReceive;
  std::atomic<bool> closing{false};
  std::thread thread;
};

// The least any transport with these threads can take: the sender's datagram wakes the server's
// thread, its answer wakes the client's thread, which signals the waiting sender. No ENet, no
// acknowledgements, no lock: what is left is the three hand-offs and the four system calls of a
// datagram each way. Against the bare loop it shows how much of the round trip's budget the
// threads alone take on the machine.
void BM_NetRoundTripUdpThreads(benchmark::State& state) {
  GlobalStateScope scope(state);
  LoopbackSocket server, client;
  if (server.fd < 0 || client.fd < 0) {
    SkipRun(state, "no loopback socket");
    return;
  }
  platform::Event answered{platform::EventMode::kAutoReset};
  PollingThread serverThread(server, [&](const uint8_t* data, size_t size) { server.SendTo(client, data, size); });
  PollingThread clientThread(client, [&](const uint8_t*, size_t) { answered.Set(); });
  const std::vector<uint8_t> payload(kRoundTripBytes, 0x42);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    client.SendTo(server, payload.data(), payload.size());
    if (!answered.Wait(30000)) {
      SkipRun(state, "no answer");
      break;
    }
    times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  PutMedian(state, times);
}
BENCHMARK(BM_NetRoundTripUdpThreads)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

void BM_NetRelayEnet(benchmark::State& state) {
  GlobalStateScope scope(state);
  EnetSession session;
  if (!session.Start()) {
    SkipRun(state, "the hosts did not connect");
    return;
  }
  const std::vector<uint8_t> payload(kRelayBytes, 0x17);
  const int64_t perRound = int64_t{kClients} * kRelayMessagesPerClient * (kClients - 1);
  for (auto _ : state) {
    for (int n = 0; n < kRelayMessagesPerClient; ++n)
      for (int i = 0; i < kClients; ++i)
        enet_peer_send(session.toServer[i], 0,
                       enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
    for (ENetHost* client : session.clients)
      enet_host_flush(client);
    int64_t delivered = 0;
    while (delivered < perRound) {
      ENetEvent event;
      while (enet_host_service(session.server, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          const auto from = reinterpret_cast<intptr_t>(event.peer->data);
          for (int i = 0; i < kClients; ++i)
            if (i != from)
              enet_peer_send(session.serverPeers[i], 0,
                             enet_packet_create(event.packet->data, event.packet->dataLength,
                                                ENET_PACKET_FLAG_RELIABLE));
          enet_packet_destroy(event.packet);
        }
      enet_host_flush(session.server);
      for (ENetHost* client : session.clients)
        while (enet_host_service(client, &event, 0) > 0)
          if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            ++delivered;
            enet_packet_destroy(event.packet);
          }
    }
  }
  state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_NetRelayEnet)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace bench

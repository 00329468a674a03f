// The host of a 16-computer network game on loopback, making 2,000 lock-step ticks: 15 clients
// in a second process answer each tick of the host with a 600-byte message (20 unit records of
// their own units, one creation request that makes nothing, the two empty lists). The figure is
// the host's CPU per tick: its transport threads over the whole run (they take in the 15
// messages, store them and relay each to the other 14) and its main thread inside the
// NetGameStep calls that make a tick (the calls that find a message missing are not counted).
// The world has no other simulation: the units are slots with their computers' network words.
//
// The peer is a bare DpServer relaying the same bytes in the same pattern, its own message of
// each tick sent from the main thread once the 15 of the tick before have arrived, with the same
// clients in a second process, in the same run.
//
// The clients' process is mok_bench itself, started with --netstep-clients=MODE:PORT.
#include "benchmarks.h"
#include "globalstate.h"
#include "skip.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/worldupdate.h"
#include "fixtures/creationblockbuilder.h"
#include "fixtures/tickmessagebuilder.h"
#include "fixtures/walkworld.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/lockstep.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionlayer.h"
#include "net/syncstate.h"
#include "platform/net/dpclient.h"
#include "platform/net/dpserver.h"
#include "platform/net/dpservice.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {
namespace {

using namespace platform::net;

constexpr int kClients = 15;
constexpr int kUnitsPerClient = 20;
constexpr uint32_t kTicks = 2000;
constexpr size_t kClientMessageBytes = 600;
// The host's own message in a game without units of its own: the header, the end of its unit
// records, an empty creation block and the two empty lists.
constexpr size_t kHostMessageBytes = 12 + 2 + 4 + 2 + 2;
constexpr GUID kRelayApplication = {0xBE4D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
// Without progress for this long a side gives up.
constexpr auto kStall = std::chrono::seconds(30);

uint32_t ReadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(v >> (8 * i));
}

double CpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The unit slots of computer c (1 to 15): 20 each from slot 1 on.
uint32_t FirstSlot(int computer) { return static_cast<uint32_t>((computer - 1) * kUnitsPerClient + 1); }

// A client's message of a tick as a peer writes it: 20 records of its own units (each one
// order with three arguments, the rest experience and cancel requests up to 600 bytes), one
// upgrade request of an upgrade no player has, and the two empty lists. Empty when the
// parts do not come to 600 bytes.
std::vector<uint8_t> ClientMessage(int computer) {
  using T = fixtures::TickMessageBuilder;
  using C = fixtures::CreationBlockBuilder;
  const std::string block = C().Add(C::Request(static_cast<uint32_t>(computer), 0, C::NU(250, 1, 0, false, 0), C::None())).Build();
  const size_t fixed = 12 + 2 + block.size() + 4;
  size_t left = kClientMessageBytes - fixed - kUnitsPerClient * 16; // one order per record
  T records;
  for (int i = 0; i < kUnitsPerClient; ++i) {
    std::vector<T::Request> requests{T::Set(7, 11, 12, 13)};
    while (requests.size() < 4 && left >= 5) {
      requests.push_back(T::Experience(1));
      left -= 5;
    }
    while (requests.size() < 4 && left >= 1) {
      requests.push_back(T::Cancel());
      left -= 1;
    }
    records.Record(FirstSlot(computer) + static_cast<uint32_t>(i), requests);
  }
  records.End();
  std::string message = std::string{3, static_cast<char>(computer), 0, 0} + C::U32(0) + C::U32(0) + records.bytes +
                        block + std::string(4, '\0');
  if (message.size() != kClientMessageBytes)
    return {};
  return std::vector<uint8_t>(message.begin(), message.end());
}

// ---- the clients' process ----

bool WaitUntil(const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > kStall)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A client's reply to the host's message of a tick: its own message of the same tick with the
// host's checksum, so that every tick agrees.
struct Reply {
  std::vector<uint8_t> bytes;
  uint32_t next = 0; // the host's tick it waits for
  void Stamp(uint32_t tick, uint32_t checksum) {
    PutU32(bytes.data() + 4, tick);
    PutU32(bytes.data() + 8, checksum);
  }
};

// Runs the loop of answers: each client's answer of a tick once it holds the host's message of
// it, until every client answered tick 1,999 and holds the host's tick 2,000. found(i, tick, &checksum) says whether client i
// holds the host's message of the tick; send(i, bytes) sends.
template <typename Found, typename Send> int AnswerTicks(std::vector<Reply>& replies, Found found, Send send) {
  int finished = 0;
  auto progress = std::chrono::steady_clock::now();
  while (finished < kClients) {
    bool any = false;
    for (int i = 0; i < kClients; ++i) {
      Reply& reply = replies[static_cast<size_t>(i)];
      uint32_t checksum = 0;
      if (reply.next >= kTicks || !found(i, reply.next, &checksum))
        continue;
      reply.Stamp(reply.next, checksum);
      send(i, reply.bytes);
      if (++reply.next == kTicks)
        ++finished;
      any = true;
    }
    if (any)
      progress = std::chrono::steady_clock::now();
    else if (std::chrono::steady_clock::now() - progress > kStall)
      return 1;
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  // The host's message of the last tick says that it has every answer: only then may the
  // clients go (a client ended at once could take its last answer with it).
  uint32_t checksum = 0;
  for (int i = 0; i < kClients; ++i)
    if (!WaitUntil([&] { return found(i, kTicks, &checksum); }))
      return 1;
  return 0;
}


// The clients' process tells the host that its clients are ready by a byte on its standard
// output, which the host reads from a pipe.
void TellHostReady() {
  const char ready = 'r';
  if (write(STDOUT_FILENO, &ready, 1) != 1)
    std::fprintf(stderr, "netstep clients: cannot tell the host\n");
}

// The program's clients: the session layer's handshake, computer ids from the host.
int RunProgramClients(uint16_t port) {
  std::vector<cRefPtr<net::DirectPlayClient>> clients;
  std::vector<Reply> replies(kClients);
  for (int i = 0; i < kClients; ++i) {
    cRefPtr<net::DirectPlayClient> client = AdoptRef(new net::DirectPlayClient);
    client->SetDeviceHost("127.0.0.1");
    if (client->Create() != S_OK || client->EnumerateHosts("127.0.0.1", port, nullptr, 0) != DPNSUCCESS_PENDING ||
        !WaitUntil([&] { return !client->HostList().empty(); }))
      return 1;
    client->CancelEnumeration();
    if (client->Connect(0, "C" + std::to_string(i + 1), "") != DPNSUCCESS_PENDING)
      return 1;
    HRESULT result = S_OK;
    if (!WaitUntil([&] { return client->PollConnect(&result); }) || result != S_OK ||
        client->RequestComputerList() != S_OK)
      return 1;
    replies[static_cast<size_t>(i)].bytes = ClientMessage(client->GetLocalComputerId());
    if (replies[static_cast<size_t>(i)].bytes.empty())
      return 1;
    clients.push_back(client);
  }
  const auto found = [&](int i, uint32_t tick, uint32_t* checksum) {
    net::DirectPlayClient& client = *clients[static_cast<size_t>(i)];
    std::lock_guard<std::recursive_mutex> hold(client.Lock());
    const net::NetComputer* host = client.FindPlayer(0);
    if (host == nullptr || host->tickMessages.count(tick) == 0)
      return false;
    *checksum = ReadU32(host->tickMessages.at(tick).data.data() + 8);
    // What the client has of this tick and earlier is answered or relayed: it goes.
    for (auto& [id, computer] : client.ConnectedComputers)
      computer->tickMessages.erase(computer->tickMessages.begin(), computer->tickMessages.upper_bound(tick));
    return true;
  };
  const auto send = [&](int i, const std::vector<uint8_t>& bytes) {
    clients[static_cast<size_t>(i)]->Send(bytes.data(), static_cast<uint32_t>(bytes.size()), net::kSendTick);
  };
  // Every client knows every computer before the host is told to start: a tick message from a
  // computer not yet known is not kept.
  for (auto& client : clients)
    if (!WaitUntil([&] {
          std::lock_guard<std::recursive_mutex> hold(client->Lock());
          return client->ConnectedComputers.size() == kClients + 1;
        }))
      return 1;
  TellHostReady();
  return AnswerTicks(replies, found, send);
}

// Bare transport clients of the relay: each notes the newest tick of the host's messages.
struct RelayClient {
  DpClient client;
  std::atomic<int64_t> hostTick{-1};
  std::atomic<uint32_t> checksum{0};
  std::atomic<bool> connected{false};

  static HRESULT Handler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<RelayClient*>(context);
    if (id == DPN_MSGID_CONNECT_COMPLETE) {
      self->connected = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == S_OK;
    } else if (id == DPN_MSGID_RECEIVE) {
      const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      if (m->dwReceiveDataSize >= 12 && m->pReceiveData[1] == 0) {
        self->checksum = ReadU32(m->pReceiveData + 8);
        self->hostTick = ReadU32(m->pReceiveData + 4);
      }
    }
    return S_OK;
  }
};

DPN_APPLICATION_DESC RelayDescription() {
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER;
  desc.guidApplication = kRelayApplication;
  desc.dwMaxPlayers = kClients + 1;
  return desc;
}

int RunRelayClients(uint16_t port) {
  std::vector<std::unique_ptr<RelayClient>> clients;
  std::vector<Reply> replies(kClients);
  const DPN_APPLICATION_DESC desc = RelayDescription();
  const DpAddress device = MakeAddress("127.0.0.1", 0);
  const DpAddress host = MakeAddress("127.0.0.1", port);
  for (int i = 0; i < kClients; ++i) {
    auto client = std::make_unique<RelayClient>();
    client->client.Initialize(client.get(), &RelayClient::Handler, 0);
    DPNHANDLE handle = 0;
    client->client.Connect(&desc, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
    if (!WaitUntil([&] { return client->connected.load(); }))
      return 1;
    replies[static_cast<size_t>(i)].bytes = ClientMessage(i + 1);
    clients.push_back(std::move(client));
  }
  TellHostReady();
  const auto found = [&](int i, uint32_t tick, uint32_t* checksum) {
    RelayClient& client = *clients[static_cast<size_t>(i)];
    if (client.hostTick < static_cast<int64_t>(tick))
      return false;
    *checksum = client.checksum;
    return true;
  };
  const auto send = [&](int i, const std::vector<uint8_t>& bytes) {
    DPN_BUFFER_DESC buffer{static_cast<uint32_t>(bytes.size()), bytes.data()};
    DPNHANDLE handle = 0;
    clients[static_cast<size_t>(i)]->client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
  };
  const int code = AnswerTicks(replies, found, send);
  for (auto& client : clients)
    client->client.Close(0);
  return code;
}

// ---- the host ----

// The clients' process, started on the host's port; waited for and ended with the object.
class ClientProcess {
public:
  ClientProcess(const char* mode, uint16_t port) {
    std::string self = "/proc/self/exe";
    std::string argument = std::string("--netstep-clients=") + mode + ":" + std::to_string(port);
    char* argv[] = {self.data(), argument.data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0)
      return;
    mReady = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&mPid, self.c_str(), &actions, nullptr, argv, environ) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~ClientProcess() {
    if (mReady >= 0)
      close(mReady);
    if (mPid <= 0)
      return;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
    }
  }
  // Whether the clients said they are ready within the stall time.
  bool Ready() {
    pollfd wait{mReady, POLLIN, 0};
    char byte = 0;
    return mPid > 0 && poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kStall).count())) == 1 &&
           read(mReady, &byte, 1) == 1;
  }
  // Whether it ended with 0 within the stall time.
  bool Finished() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(mPid, &status, WNOHANG) == mPid; });
    if (ended)
      mPid = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  pid_t mPid = -1;
  int mReady = -1;
};

// The host's CPU of a run: the other threads over the whole run, the main thread in the calls
// that made a tick.
struct HostCpu {
  double processStart = 0, mainStart = 0;
  double mainInTicks = 0;
  void Begin() {
    processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    mainStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
  }
  // The total, in ms.
  double End(double* service) const {
    const double process = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const double main = CpuMs(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    *service = process - main;
    return *service + mainInTicks;
  }
};

void Report(benchmark::State& state, const HostCpu& cpu) {
  double service = 0;
  const double total = cpu.End(&service);
  state.counters["host_ms_per_tick"] = total / kTicks;
  state.counters["service_ms_per_tick"] = service / kTicks;
  state.counters["main_ms_per_tick"] = cpu.mainInTicks / kTicks;
  state.SetIterationTime(total / 1e3);
}

// The units of the 15 clients as the host holds them: slots with their computers' network words,
// nothing simulated. Given back as they were.
struct ClientUnits {
  ClientUnits() {
    for (int computer = 1; computer <= kClients; ++computer)
      for (uint32_t i = 0; i < kUnitsPerClient; ++i) {
        cUnit& unit = gWorld.objekty.units[FirstSlot(computer) + i];
        unit.netWord = unit.slotIndex | static_cast<uint32_t>(computer) << 28;
      }
  }
  ~ClientUnits() {
    for (uint32_t slot = FirstSlot(1); slot < FirstSlot(kClients + 1); ++slot) {
      cUnit& unit = gWorld.objekty.units[slot];
      unit.requests.Clear();
      unit.netWord = slot;
    }
  }
};

void BM_NetStepOurs(benchmark::State& state) {
  GlobalStateScope scope(state);
  fixtures::WalkWorld world(48, 48);
  ClientUnits units;
  net::InstallSessionLayer();
  if (net::NetStartServerImpl("Host", net::BuildSessionString("Bench", 0, 0), kClients + 1, "", 0) != S_OK) {
    SkipRun(state, "the host did not start");
    return;
  }
  auto* server = dynamic_cast<net::DirectPlayServer*>(net::gNetSession.Get());
  ClientProcess clients("ours", server->BoundPort());
  const auto connected = [&] {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    return server->ConnectedComputers.size() == kClients + 1;
  };
  if (!clients.Ready() || !WaitUntil(connected)) {
    net::NetStopImpl();
    SkipRun(state, "the clients did not join");
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    server->GameComputers = server->ConnectedComputers;
  }
  gWorld.gameStep = 0;
  net::gTickChecksums.clear();
  gGame.LockStepRunning = true;
  bool stalled = false;
  for (auto _ : state) {
    HostCpu cpu;
    // Tick 0 awaits nothing; ticks 1 to 2,000 each wait for the 15 answers of the one before.
    gNetTickDue = 1;
    net::NetGameStep();
    cpu.Begin();
    auto progress = std::chrono::steady_clock::now();
    while (gWorld.gameStep <= kTicks) {
      const uint32_t before = gWorld.gameStep;
      gNetTickDue = 1;
      const double start = CpuMs(CLOCK_THREAD_CPUTIME_ID);
      net::NetGameStep();
      if (gWorld.gameStep != before) {
        cpu.mainInTicks += CpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
        progress = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - progress > kStall) {
        stalled = true;
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    Report(state, cpu);
  }
  const bool lost = gSyncLost != 0;
  gGame.LockStepRunning = false;
  gNetTickDue = 0;
  net::NetStopImpl();
  gWorld.ReleaseMessageBuffers();
  if (stalled)
    state.SkipWithError("the ticks stalled");
  else if (!clients.Finished())
    state.SkipWithError("the clients failed");
  else if (lost)
    state.SkipWithError("a client's checksum differed");
}
BENCHMARK(BM_NetStepOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The bare relay: every client's message to the other 14 from the transport's thread, the host's
// own message of a tick from the main thread once the 15 of the tick before are in.
struct Relay {
  DpServer server;
  std::mutex lock;
  std::vector<DPNID> players; // the host's own first
  std::vector<int> arrived = std::vector<int>(kTicks + 1, 0);
  bool wrongSize = false;

  static HRESULT Handler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<Relay*>(context);
    if (id == DPN_MSGID_CREATE_PLAYER) {
      std::lock_guard<std::mutex> hold(self->lock);
      self->players.push_back(static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer);
    } else if (id == DPN_MSGID_RECEIVE) {
      const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      std::vector<DPNID> targets;
      {
        std::lock_guard<std::mutex> hold(self->lock);
        if (m->dwReceiveDataSize != kClientMessageBytes) {
          self->wrongSize = true;
          return S_OK;
        }
        const uint32_t tick = ReadU32(m->pReceiveData + 4);
        if (tick <= kTicks)
          ++self->arrived[tick];
        for (size_t i = 1; i < self->players.size(); ++i)
          if (self->players[i] != m->dpnidSender)
            targets.push_back(self->players[i]);
      }
      DPN_BUFFER_DESC buffer{m->dwReceiveDataSize, m->pReceiveData};
      for (const DPNID to : targets) {
        DPNHANDLE handle = 0;
        self->server.SendTo(to, &buffer, 1, 0, nullptr, &handle, net::kSendTick);
      }
    }
    return S_OK;
  }
  int Arrived(uint32_t tick) {
    std::lock_guard<std::mutex> hold(lock);
    return arrived[tick];
  }
  ~Relay() { server.Close(0); }
};

void BM_NetStepRelay(benchmark::State& state) {
  GlobalStateScope scope(state);
  Relay relay;
  relay.server.Initialize(&relay, &Relay::Handler, 0);
  const DPN_APPLICATION_DESC desc = RelayDescription();
  const DpAddress device = MakeAddress("127.0.0.1", 0);
  if (relay.server.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0) != S_OK) {
    SkipRun(state, "the relay did not start");
    return;
  }
  ClientProcess clients("relay", relay.server.GetPort());
  const auto connected = [&] {
    std::lock_guard<std::mutex> hold(relay.lock);
    return relay.players.size() == kClients + 1;
  };
  if (!clients.Ready() || !WaitUntil(connected)) {
    SkipRun(state, "the clients did not join");
    return;
  }
  std::vector<uint8_t> own(kHostMessageBytes, 0);
  own[0] = 3;
  const auto sendOwn = [&](uint32_t tick) {
    PutU32(own.data() + 4, tick);
    DPN_BUFFER_DESC buffer{static_cast<uint32_t>(own.size()), own.data()};
    DPNHANDLE handle = 0;
    relay.server.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, net::kSendTick);
  };
  bool stalled = false;
  for (auto _ : state) {
    HostCpu cpu;
    sendOwn(0);
    cpu.Begin();
    auto progress = std::chrono::steady_clock::now();
    for (uint32_t tick = 1; tick <= kTicks && !stalled;) {
      const double start = CpuMs(CLOCK_THREAD_CPUTIME_ID);
      if (relay.Arrived(tick - 1) == kClients) {
        sendOwn(tick);
        cpu.mainInTicks += CpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
        progress = std::chrono::steady_clock::now();
        ++tick;
      } else if (std::chrono::steady_clock::now() - progress > kStall) {
        stalled = true;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    Report(state, cpu);
  }
  if (stalled)
    state.SkipWithError("the ticks stalled");
  else if (!clients.Finished())
    state.SkipWithError("the clients failed");
  else if (relay.wrongSize)
    state.SkipWithError("a client's message was not 600 bytes");
}
BENCHMARK(BM_NetStepRelay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int RunNetStepClients(const std::string& modeAndPort) {
  const size_t colon = modeAndPort.find(':');
  const std::string mode = modeAndPort.substr(0, colon);
  const int port = colon == std::string::npos ? 0 : std::atoi(modeAndPort.c_str() + colon + 1);
  if (port <= 0 || port > 65535)
    return 2;
  if (mode == "ours")
    return RunProgramClients(static_cast<uint16_t>(port));
  if (mode == "relay")
    return RunRelayClients(static_cast<uint16_t>(port));
  return 2;
}

} // namespace bench

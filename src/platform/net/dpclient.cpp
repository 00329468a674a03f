// The client transport. Its service (the process's worker, from Initialize on) owns the ENet
// host of the connection (made by Connect) and the UDP socket of enumeration; it handles each
// event with the lock released, so the program's handler may send.
#include "platform/net/dpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform::net {
namespace {

// Distinct host instances one enumeration reports; later ones are ignored.
constexpr size_t kMaxEnumInstances = 64;
// Limits the datagrams read in one pass, so that a stream of them cannot keep the service from its
// timers and the connection.
constexpr int kDatagramsPerPass = 64;
constexpr uint32_t kCloseLingerMs = 2000;

// Compares times on a 32-bit millisecond clock that wraps. With when 0xFFFFFFF0 and now 0x10 the
// difference is 32, so the moment has passed, though now is the smaller number. It holds while the
// two lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

} // namespace

// The second target is the loopback network's broadcast address, which lets a host on the same
// machine be asked too.
DpClient::DpClient() : mBroadcastTargets{"255.255.255.255", "127.255.255.255"} {}

DpClient::~DpClient() { Close(0); }

void DpClient::SetBroadcastTargets(std::vector<std::string> targets) { mBroadcastTargets = std::move(targets); }

HRESULT DpClient::Initialize(void* context, PFNDPNMESSAGEHANDLER handler, uint32_t) {
  if (handler == nullptr)
    return DPNERR_INVALIDPARAM;
  if (mCore.HasHandler())
    return DPNERR_ALREADYINITIALIZED;
  mCore.SetHandler(context, handler);
  // The three callbacks are the service's pass, the time it may sleep before the next one, and the
  // closing work. They capture this, so the service has to be joined before the object goes; the
  // destructor does that through Close.
  mCore.Start([this](bool housekeeping) { return ServicePass(housekeeping); }, [this] { return NextWakeMs(); }, [this] { CloseOnServiceThread(); });
  return S_OK;
}

HRESULT DpClient::EnumHosts(const DPN_APPLICATION_DESC* desc, const DpAddress* host, const DpAddress* device,
                            const void*, uint32_t, uint32_t enumCount, uint32_t retryIntervalMs, uint32_t timeOutMs,
                            void* userContext, DPNHANDLE* handle, uint32_t) {
  if (!mCore.HasHandler() || mClosed)
    return DPNERR_UNINITIALIZED;
  if (desc == nullptr)
    return DPNERR_INVALIDPARAM;
  // Without a host address, or with one that has no host name, the query goes to each broadcast
  // target instead. A port given in such an address still applies.
  const std::string hostName = host != nullptr ? host->HostName() : std::string();
  const uint16_t port = host != nullptr ? host->Port().value_or(kDefaultPort) : kDefaultPort;
  std::vector<std::pair<uint32_t, uint16_t>> targets;
  if (!hostName.empty()) {
    const std::optional<uint32_t> address = ResolveIpv4(hostName);
    if (!address)
      return DPNERR_INVALIDHOSTADDRESS;
    targets.emplace_back(*address, port);
  } else {
    for (const std::string& target : mBroadcastTargets) {
      in_addr parsed{};
      // Entries that are not dotted IPv4 numbers are left out. The address is kept in network byte
      // order and the port in host order until HandleTimers sends.
      if (inet_pton(AF_INET, target.c_str(), &parsed) == 1)
        targets.emplace_back(parsed.s_addr, port);
    }
  }
  const uint32_t now = NowMs();
  DPNHANDLE started;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // The socket is opened by the first enumeration and kept for later ones until Close. Each
    // failure before it is stored closes it again, so mEnumSocket is either -1 or ready for use.
    if (mEnumSocket < 0) {
      const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (s < 0)
        return DPNERR_INVALIDDEVICEADDRESS;
      const int on = 1;
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      const std::string deviceName = device != nullptr ? device->HostName() : std::string();
      if (!deviceName.empty()) {
        const std::optional<uint32_t> address = ResolveIpv4(deviceName);
        if (!address) {
          close(s);
          return DPNERR_INVALIDDEVICEADDRESS;
        }
        local.sin_addr.s_addr = *address;
        if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
          close(s);
          return DPNERR_INVALIDDEVICEADDRESS;
        }
      }
      mEnumSocket = s;
      mCore.extraSocket = s;
    }
    // Only one enumeration runs at a time. The old one's handle and context must go into its
    // completion item before mEnum is overwritten below.
    if (mEnumerating)
      mItems.push_back(Item{Item::kEnumerationEnded, mEnum.handle, mEnum.userContext, DPNERR_USERCANCEL});
    mEnum = Enumeration{};
    mEnum.handle = started = mNextHandle++;
    mEnum.application = desc->guidApplication;
    // Answers to an earlier enumeration can still arrive on the same socket; HandleDatagrams tells
    // them apart by this number and drops them.
    mEnum.nonce = RandomWord();
    mEnum.targets = std::move(targets);
    mEnum.retryMs = retryIntervalMs != 0 ? retryIntervalMs : kDefaultEnumRetryMs;
    mEnum.queriesLeft = enumCount;
    // A count of 0 means no limit, so queriesLeft alone does not show whether queries remain; the
    // timers test both fields.
    mEnum.unlimited = enumCount == 0;
    // The first query is due at once and goes out on the service's next housekeeping pass.
    mEnum.nextQueryMs = now;
    mEnum.timed = timeOutMs != 0 && timeOutMs != INFINITE;
    // Meaningful only when timed is set. The sum may wrap, which Reached allows for.
    mEnum.endMs = now + timeOutMs;
    mEnum.userContext = userContext;
    if (device != nullptr)
      mEnum.device = *device;
    else
      mEnum.device.SetSP(CLSID_DP8SP_TCPIP);
    mEnumerating = true;
  }
  if (handle != nullptr)
    *handle = started;
  // The service may be asleep for a wait worked out before this enumeration existed, so it is
  // woken to take the new times into account.
  mCore.Wake();
  return DPNSUCCESS_PENDING;
}

HRESULT DpClient::CancelAsyncOperation(DPNHANDLE handle, uint32_t) {
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // Handle 0 stands for whichever enumeration is running. A connection attempt is cancelled only
    // by its own handle.
    if (mEnumerating && (handle == 0 || handle == mEnum.handle)) {
      mEnumerating = false;
      // The completion is queued rather than called here, so the handler hears of it from the
      // service and not inside the caller's own call.
      mItems.push_back(Item{Item::kEnumerationEnded, mEnum.handle, mEnum.userContext, DPNERR_USERCANCEL});
    } else if (mState == State::kConnecting && handle == mConnectHandle) {
      enet_peer_reset(mPeer);
      mState = State::kIdle;
      mItems.push_back(Item{Item::kConnectCancelled, mConnectHandle, mConnectContext, DPNERR_USERCANCEL});
    } else {
      return DPNERR_INVALIDHANDLE;
    }
  }
  mCore.Wake();
  return S_OK;
}

HRESULT DpClient::Connect(const DPN_APPLICATION_DESC* desc, const DpAddress* host, const DpAddress* device,
                          const void*, const void*, const void* connectData, uint32_t connectDataSize,
                          void* asyncContext, DPNHANDLE* handle, uint32_t) {
  if (!mCore.HasHandler() || mClosed)
    return DPNERR_UNINITIALIZED;
  if (desc == nullptr || host == nullptr || (connectData == nullptr && connectDataSize != 0) ||
      connectDataSize > kMaxConnectDataSize)
    return DPNERR_INVALIDPARAM;
  ConnectRequest request;
  request.application = desc->guidApplication;
  // One unit beyond the limit is asked for, so that an overlong password is noticed and refused
  // instead of being cut to fit.
  std::u16string password = WideText(desc->pwszPassword, kMaxPasswordUnits + 1);
  if (password.size() > kMaxPasswordUnits)
    return DPNERR_INVALIDPASSWORD;
  const auto* data = static_cast<const uint8_t*>(connectData);
  request.connectData.assign(data, data + connectDataSize);
  const std::string hostName = host->HostName();
  // Both names are resolved before the lock is taken, so a slow lookup does not hold up the
  // service.
  const std::optional<uint32_t> address = ResolveIpv4(hostName);
  if (!address)
    return DPNERR_INVALIDHOSTADDRESS;
  std::optional<uint32_t> bindAddress;
  const std::string deviceName = device != nullptr ? device->HostName() : std::string();
  if (!deviceName.empty()) {
    bindAddress = ResolveIpv4(deviceName);
    if (!bindAddress)
      return DPNERR_INVALIDDEVICEADDRESS;
  }
  const uint16_t port = host->Port().value_or(kDefaultPort);
  const uint32_t connectMs = ConnectTimeoutMs();
  const uint32_t peerTimeoutMs = PeerTimeoutMs();
  DPNHANDLE started;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // A new attempt is possible from kIdle and kRefused only. kEnded is final: after a lost or
    // closed session this object does not connect again.
    if (mState == State::kConnecting || mState == State::kConnected || mState == State::kEnded)
      return DPNERR_ALREADYCONNECTED;
    if (mCore.host == nullptr) {
      ENetAddress local{};
      local.host = bindAddress.value_or(ENET_HOST_ANY);
      local.port = 0;
      // One peer, two channels and no bandwidth limits. As there is a single peer slot, a later
      // attempt has to reset the old peer first, or enet_host_connect finds no free one and
      // returns null.
      mCore.host = enet_host_create(bindAddress ? &local : nullptr, 1, 2, 0, 0);
      if (mCore.host == nullptr)
        return DPNERR_INVALIDDEVICEADDRESS;
      // A payload frame is one byte longer than the program's data: HandleEvent skips that first
      // byte before it passes the data on.
      mCore.host->maximumPacketSize = kMaxPayloadSize + 1;
      mCore.host->intercept = &ServiceCore::EndStepAtLastDatagram;
      SizeSocketBuffers(mCore.host);
    } else if (mPeer != nullptr && mPeer->state != ENET_PEER_STATE_DISCONNECTED) {
      // What is left of a refused attempt.
      enet_peer_reset(mPeer);
    }
    ENetAddress remote{};
    remote.host = *address;
    remote.port = port;
    mPeer = enet_host_connect(mCore.host, &remote, 2, 0);
    if (mPeer == nullptr)
      return DPNERR_NOCONNECTION;
    SetPeerTimeout(mPeer, peerTimeoutMs);
    // Kept for the whole attempt and session, since the wait for the host's answer and
    // DropSilentHost both measure against it.
    mPeerTimeoutMs = peerTimeoutMs;
    mState = State::kConnecting;
    mRequest = std::move(request);
    mPassword = std::move(password);
    mRequestSent = false;
    mConnectDeadlineMs = NowMs() + connectMs;
    mConnectHandle = started = mNextHandle++;
    mConnectContext = asyncContext;
    mServerAddress = MakeAddress(Ipv4Text(*address), port);
    // enet_host_connect only queues the handshake; the flush sends it now rather than on the
    // service's next pass.
    enet_host_flush(mCore.host);
  }
  if (handle != nullptr)
    *handle = started;
  mCore.Wake();
  return DPNSUCCESS_PENDING;
}

HRESULT DpClient::Send(const DPN_BUFFER_DESC* buffers, uint32_t bufferCount, uint32_t, void*, DPNHANDLE* handle,
                       uint32_t flags) {
  if ((flags & DPNSEND_NOLOOPBACK) != 0)
    return DPNERR_INVALIDFLAGS;
  OutgoingPacket out = MakePayloadPacket(buffers, bufferCount, flags);
  if (Failed(out.result))
    return out.result;
  const std::unique_lock<std::mutex> hold = mCore.LockForService();
  // The state is tested first, so mPeer is not touched without a connection. ENet takes over the
  // packet only when enet_peer_send succeeds; in the other cases it is still ours and is destroyed
  // here.
  if (mState != State::kConnected || mCore.host == nullptr || enet_peer_send(mPeer, out.channel, out.packet) != 0) {
    enet_packet_destroy(out.packet);
    return DPNERR_NOCONNECTION;
  }
  // Counted while the lock is held and before the flush, because ENet may free an unreliable
  // packet as soon as it has sent it.
  mCounters.CountSent(out.packet);
  mCore.FlushUnlessServicing();
  if (handle != nullptr)
    *handle = mNextHandle++;
  return S_OK;
}

HRESULT DpClient::GetServerAddress(DpAddress* address, uint32_t) {
  if (address == nullptr)
    return DPNERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mCore.lock);
  // The address is set when an attempt starts, so the state has to be checked: before the host
  // admits the client it names only a host that was tried.
  if (mState != State::kConnected)
    return DPNERR_NOCONNECTION;
  *address = mServerAddress;
  return S_OK;
}

HRESULT DpClient::GetConnectionInfo(DPN_CONNECTION_INFO* info, uint32_t) {
  if (info == nullptr)
    return DPNERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mCore.lock);
  if (mState != State::kConnected)
    return DPNERR_NOCONNECTION;
  return FillConnectionInfo(mPeer, mCounters, info) ? S_OK : DPNERR_NOCONNECTION;
}

HRESULT DpClient::GetSendQueueInfo(uint32_t* messages, uint32_t* bytes, uint32_t flags) {
  std::lock_guard<std::mutex> hold(mCore.lock);
  if (mState != State::kConnected)
    return DPNERR_NOCONNECTION;
  return FillSendQueueInfo(mPeer, messages, bytes, flags) ? S_OK : DPNERR_NOCONNECTION;
}

// No receive buffer is out on loan. HandleEvent destroys the packet as soon as the handler comes
// back, so there is nothing a handle could give back.
HRESULT DpClient::ReturnBuffer(DPNHANDLE, uint32_t) { return DPNERR_INVALIDHANDLE; }

// Takes the shortest of the service tick and the waits for the pending deadlines. With a query due
// in 30 ms and the enumeration's end in 500, the result is at most 30; a deadline already passed
// gives 0.
uint32_t DpClient::NextWakeMs() {
  const uint32_t now = NowMs();
  uint32_t wait = kServiceTickMs;
  std::lock_guard<std::mutex> hold(mCore.lock);
  auto until = [&](uint32_t when) {
    wait = std::min(wait, Reached(now, when) ? 0u : when - now);
  };
  if (mEnumerating) {
    // Once the queries are used up their time is left out; it would soon lie in the past and turn
    // each wait into 0.
    if (mEnum.queriesLeft != 0 || mEnum.unlimited)
      until(mEnum.nextQueryMs);
    if (mEnum.timed)
      until(mEnum.endMs);
  }
  if (mState == State::kConnecting)
    until(mConnectDeadlineMs);
  if (!mItems.empty())
    wait = 0;
  return wait;
}

bool DpClient::ServicePass(bool housekeeping) {
  const bool busy = mCore.DrainEvents([this](ENetEvent& event) { HandleEvent(event); });
  if (mCore.closing)
    return false;
  // What the handlers sent goes out before the housekeeping.
  mCore.Flush();
  if (!housekeeping)
    return busy;
  // The order matters. Answers that have already arrived are reported before the timers can end
  // their enumeration, and the completions the timers queue are delivered by HandleItems in this
  // same pass.
  HandleDatagrams();
  HandleTimers();
  DropSilentHost();
  HandleItems();
  mCore.Flush();
  return busy;
}

void DpClient::HandleEvent(ENetEvent& event) {
  switch (event.type) {
  case ENET_EVENT_TYPE_CONNECT: {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // The request follows the host's challenge, which has the connect time of its own from
    // here: on a lossy link ENet's handshake alone can take seconds.
    if (event.peer == mPeer && mState == State::kConnecting) {
      OpenPeerThrottle(mPeer);
      mConnectDeadlineMs = NowMs() + ConnectTimeoutMs();
    }
    break;
  }
  case ENET_EVENT_TYPE_RECEIVE: {
    const uint8_t* data = event.packet->data;
    const size_t size = event.packet->dataLength;
    const int kind = CheckFrame(data, size);
    State state;
    DPNID hostPlayer;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      // Frames from a peer other than the current one are treated as if idle, so none of the
      // branches below takes them. State and host player are copied because the handler is called
      // without the lock.
      state = event.peer == mPeer ? mState : State::kIdle;
      hostPlayer = mHostPlayer;
    }
    if (kind == kFrameConnectChallenge && state == State::kConnecting) {
      ConnectChallenge challenge;
      ReadConnectChallenge(data, size, challenge);
      std::lock_guard<std::mutex> hold(mCore.lock);
      if (!mRequestSent) {
        // One answer per attempt: a second challenge is dropped.
        mRequestSent = true;
        // From now on the host decides: it admits or refuses the request as it comes, so the
        // attempt waits for its answer (a host that falls silent ends it as a lost host does)
        // rather than give up while an admission may be on its way back; a player admitted by
        // the host while its computer had given up would hold a computer id and a slot until
        // the host's peer time-out.
        mConnectDeadlineMs = NowMs() + mPeerTimeoutMs;
        // The proof is worked out from the password and this host's challenge, so it can be filled
        // in only now; Connect prepared the rest of the request.
        mRequest.proof = ProvePassword(mPassword, challenge.challenge);
        const std::vector<uint8_t> bytes = WriteConnectRequest(mRequest);
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        // A failed send leaves the packet with us. The attempt is not ended here; the deadline set
        // above does that if no answer comes.
        if (packet != nullptr && enet_peer_send(mPeer, 0, packet) != 0)
          enet_packet_destroy(packet);
        enet_host_flush(mCore.host);
      }
    } else if (kind == kFrameConnectAnswer && state == State::kConnecting) {
      ConnectAnswer answer;
      ReadConnectAnswer(data, size, answer);
      {
        std::lock_guard<std::mutex> hold(mCore.lock);
        // A refusal gets a state of its own: the peer may still be connected, so the next Connect
        // resets it or closing notifies the host, while another Connect is already allowed.
        mState = Failed(answer.result) ? State::kRefused : State::kConnected;
        mHostPlayer = answer.host;
      }
      EndConnectAttempt(answer.result, answer.reply);
    } else if (kind == kFramePayload && state == State::kConnected) {
      DPNMSG_RECEIVE receive;
      receive.dpnidSender = hostPlayer;
      // Points into the ENet packet, past the frame's first byte. The packet is destroyed after
      // the call, so a handler that wants the data later must copy it.
      receive.pReceiveData = data + 1;
      receive.dwReceiveDataSize = static_cast<uint32_t>(size - 1);
      {
        std::lock_guard<std::mutex> hold(mCore.lock);
        receive.hBufferHandle = mNextHandle++;
        mCounters.CountReceived(event.packet);
      }
      mCore.Call(DPN_MSGID_RECEIVE, &receive);
    }
    enet_packet_destroy(event.packet);
    break;
  }
  case ENET_EVENT_TYPE_DISCONNECT: {
    State was;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      if (event.peer != mPeer)
        break;
      was = mState;
      // A lost session ends in kEnded, all else goes back to kIdle. Only kConnecting and
      // kConnected lead to a call below: after a refusal the program has had its answer, and the
      // disconnect that follows is silent.
      mState = was == State::kConnected ? State::kEnded : State::kIdle;
    }
    if (was == State::kConnecting) {
      EndConnectAttempt(DPNERR_NOCONNECTION, {});
    } else if (was == State::kConnected) {
      DPNMSG_TERMINATE_SESSION terminate;
      terminate.hResultCode = event.data == 0 ? DPNERR_CONNECTIONLOST : DPNERR_HOSTTERMINATEDSESSION;
      // The host's destroy data, when it gave a word of it.
      uint8_t word[2] = {static_cast<uint8_t>(event.data >> 16), static_cast<uint8_t>(event.data >> 24)};
      // The low 16 bits hold the reason and the high 16 the host's word, low byte first. A high
      // half of 0x0201 gives the program the bytes 01 02; a high half of 0 means no data.
      if ((event.data & 0xFFFF) == kDisconnectKick && (event.data >> 16) != 0) {
        terminate.pvTerminateData = word;
        terminate.dwTerminateDataSize = sizeof word;
      }
      mCore.Call(DPN_MSGID_TERMINATE_SESSION, &terminate);
    }
    break;
  }
  default:
    break;
  }
}

// Must be called without the lock, which it takes itself and lets go before the handler runs. The
// reply bytes belong to the caller and are valid for the handler only during the call.
void DpClient::EndConnectAttempt(HRESULT result, const std::vector<uint8_t>& reply) {
  DPNMSG_CONNECT_COMPLETE complete;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    complete.hAsyncOp = mConnectHandle;
    complete.pvUserContext = mConnectContext;
  }
  complete.hResultCode = result;
  complete.pvApplicationReplyData = reply.empty() ? nullptr : reply.data();
  complete.dwApplicationReplyDataSize = static_cast<uint32_t>(reply.size());
  mCore.Call(DPN_MSGID_CONNECT_COMPLETE, &complete);
}

void DpClient::HandleDatagrams() {
  int s;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // The descriptor can be used after the lock is released, since only Close closes it, after the
    // service has been joined.
    s = mEnumSocket;
  }
  if (s < 0)
    return;
  for (int n = 0; n < kDatagramsPerPass; ++n) {
    uint8_t bytes[4096];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(s, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // The socket does not block, so an empty queue also ends up here and finishes the pass.
    if (got < 0)
      return;
    EnumResponse response;
    if (!ReadEnumResponse(bytes, static_cast<size_t>(got), response))
      continue;
    void* userContext;
    DpAddress device;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      if (!mEnumerating || response.nonce != mEnum.nonce || !(response.application == mEnum.application))
        continue;
      const bool known = std::find(mEnum.instances.begin(), mEnum.instances.end(), response.instance) !=
                         mEnum.instances.end();
      // The limit is on distinct instances, not on answers. A host already in the list is reported
      // again for each further answer, even when the list is full.
      if (!known) {
        if (mEnum.instances.size() >= kMaxEnumInstances)
          continue;
        mEnum.instances.push_back(response.instance);
      }
      userContext = mEnum.userContext;
      // Copied under the lock because the handler may start another enumeration, which overwrites
      // mEnum while the message still points to this address.
      device = mEnum.device;
    }
    const DpAddress sender = MakeAddress(Ipv4Text(from.sin_addr.s_addr), ntohs(from.sin_port));
    DPN_APPLICATION_DESC desc;
    desc.dwFlags = response.flags;
    desc.guidInstance = response.instance;
    desc.guidApplication = response.application;
    desc.dwMaxPlayers = response.maxPlayers;
    desc.dwCurrentPlayers = response.currentPlayers;
    desc.pwszSessionName = response.sessionName.c_str();
    DPNMSG_ENUM_HOSTS_RESPONSE message;
    message.pAddressSender = &sender;
    message.pAddressDevice = &device;
    message.pApplicationDescription = &desc;
    message.pvUserContext = userContext;
    // Unsigned subtraction stays right when the clock wraps between query and answer: 0x10 -
    // 0xFFFFFFF0 is 32 ms.
    message.dwRoundTripLatencyMS = NowMs() - response.echoedMs;
    mCore.Call(DPN_MSGID_ENUM_HOSTS_RESPONSE, &message);
  }
}

void DpClient::HandleTimers() {
  const uint32_t now = NowMs();
  bool connectEnded = false;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // The end is tested before the query, so an enumeration whose time is up sends no further one.
    if (mEnumerating && mEnum.timed && Reached(now, mEnum.endMs)) {
      mEnumerating = false;
      mItems.push_back(Item{Item::kEnumerationEnded, mEnum.handle, mEnum.userContext, S_OK});
    }
    if (mEnumerating && (mEnum.unlimited || mEnum.queriesLeft != 0) && Reached(now, mEnum.nextQueryMs)) {
      EnumQuery query;
      query.application = mEnum.application;
      query.nonce = mEnum.nonce;
      query.senderMs = now;
      const std::vector<uint8_t> bytes = WriteEnumQuery(query);
      for (const auto& [address, port] : mEnum.targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        // A target without a route (a broadcast on a machine with loopback only) fails; the
        // others still go.
        sendto(mEnumSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
      // Counted from now and not from the time the query was due, so a delayed service does not
      // send a burst to catch up. When the count reaches 0 the enumeration stays open for answers;
      // its time-out or a cancel ends it.
      mEnum.nextQueryMs = now + mEnum.retryMs;
      if (!mEnum.unlimited)
        --mEnum.queriesLeft;
    }
    if (mState == State::kConnecting && Reached(now, mConnectDeadlineMs)) {
      // The host hears that the attempt has ended, should it have admitted it after all.
      if (mPeer->state == ENET_PEER_STATE_CONNECTED)
        enet_peer_disconnect_now(mPeer, kDisconnectClose);
      enet_peer_reset(mPeer);
      mState = State::kIdle;
      connectEnded = true;
    }
  }
  // The handler is called only after the lock is released. The state is already kIdle, so it may
  // call Connect again from within this call.
  if (connectEnded)
    EndConnectAttempt(DPNERR_NOCONNECTION, {});
}

void DpClient::DropSilentHost() {
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    if (mPeer == nullptr || mState != State::kConnected || !PeerSilentFor(mCore.host, mPeer, mPeerTimeoutMs))
      return;
  }
  // The host is gone as ENet reports a lost peer.
  ENetEvent lost{};
  lost.type = ENET_EVENT_TYPE_DISCONNECT;
  lost.peer = mPeer;
  lost.data = 0;
  // Called with the lock released, because HandleEvent takes it and runs the program's handler.
  HandleEvent(lost);
  std::lock_guard<std::mutex> hold(mCore.lock);
  // Reset only after the report. The state is kEnded by then, so a Connect made from the handler
  // was refused and mPeer is still the lost peer.
  enet_peer_reset(mPeer);
}

void DpClient::HandleItems() {
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      if (mItems.empty())
        return;
      // Each item is taken out before its call and the lock released, so the handler may cancel or
      // start operations. What it queues is delivered by this same loop, which runs until the
      // queue is empty.
      item = mItems.front();
      mItems.pop_front();
    }
    if (item.kind == Item::kConnectCancelled) {
      EndConnectAttempt(item.result, {});
      continue;
    }
    DPNMSG_ASYNC_OP_COMPLETE complete;
    complete.hAsyncOp = item.handle;
    complete.pvUserContext = item.context;
    complete.hResultCode = item.result;
    mCore.Call(DPN_MSGID_ASYNC_OP_COMPLETE, &complete);
  }
}

// Runs as the service's closing callback. Completions still queued are dropped without a call to
// the handler, and an open session is ended so that the host learns of it.
void DpClient::CloseOnServiceThread() {
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    mEnumerating = false;
    mItems.clear();
    // Nothing is sent from here on.
    const State was = mState;
    // From here on Send and the connection queries answer DPNERR_NOCONNECTION and Connect refuses,
    // even while the loop below still runs.
    mState = State::kEnded;
    if (mCore.host == nullptr || mPeer == nullptr || mPeer->state == ENET_PEER_STATE_DISCONNECTED ||
        was == State::kIdle || was == State::kEnded)
      return;
    if (was != State::kConnected) {
      // Not a player yet, or refused: the host needs no more than the one notice.
      enet_peer_disconnect_now(mPeer, kDisconnectClose);
      return;
    }
    // What is queued still goes out, and is acknowledged, before the disconnect: a client that
    // quits right after its last message must not take that message with it.
    enet_peer_disconnect_later(mPeer, kDisconnectClose);
    enet_host_flush(mCore.host);
  }
  // Let the queue drain and the disconnect reach the host; what arrives meanwhile is dropped.
  const uint32_t start = NowMs();
  // The wait lasts about two seconds at most, for a host that no longer answers; one that
  // acknowledges the disconnect ends it early.
  while (NowMs() - start < kCloseLingerMs) {
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      ENetEvent event;
      // Servicing the host sends the queue and takes in the acknowledgements. Received packets
      // belong to us and have to be destroyed, although nobody reads them.
      while (enet_host_service(mCore.host, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
          enet_packet_destroy(event.packet);
      if (mPeer->state == ENET_PEER_STATE_DISCONNECTED)
        return;
    }
    // The lock is free during this short wait, so calls from other threads can get their answer
    // while the client closes.
    mCore.Wait(-1, 10);
  }
}

HRESULT DpClient::Close(uint32_t) {
  // A handler runs on the service's thread, and joining from there would mean waiting for itself.
  if (mCore.OnServiceThread())
    return DPNERR_NOTALLOWED;
  if (!mCore.HasHandler())
    return DPNERR_UNINITIALIZED;
  mCore.Join();
  // Closed only after the join, when no pass can be reading from the descriptor any more. Closing
  // it earlier could let the system give the same number to another file while HandleDatagrams
  // still used it.
  if (mEnumSocket >= 0) {
    close(mEnumSocket);
    mEnumSocket = -1;
    mCore.extraSocket = -1;
  }
  // The handler stays set, so this flag is what makes later EnumHosts and Connect calls answer
  // DPNERR_UNINITIALIZED.
  mClosed = true;
  return S_OK;
}

} // namespace platform::net

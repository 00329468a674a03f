// The server transport. Its service (the process's worker) owns the ENet host: it takes each
// ENet event under the lock, then handles it with the lock released, so the program's handler
// may send (and may hold its own locks while other threads send). Work that other threads start
// (loopback deliveries, removed clients) is queued to the service, never called in place.
#include "platform/net/dpserver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace platform::net {
namespace {

// ENet peer tags (ENetPeer::data): a fresh connection that has not asked yet, a refused or
// removed one waiting for its disconnect, or the id of the player it carries.
constexpr uintptr_t kFreshPeer = 0;
// Both marks must stay below kFirstPlayerId, because a tag at or above that value is taken as a
// player id.
constexpr uintptr_t kFinishedPeer = 1;
// Enumeration queries taken per pass; more are dropped until the next pass.
constexpr size_t kMaxQueuedQueries = 64;
// How long Close lets the disconnects of the clients go out.
constexpr uint32_t kServerCloseLingerMs = 2000;

// ENet's intercept callback is given the host and an event but no user pointer, so this tells it
// which server is being serviced. Being per thread, it keeps servers on different threads apart;
// while it is null, Intercept leaves datagrams to ENet.
thread_local DpServer* tInterceptTarget = nullptr;

// The data pointer holds a plain number and is never dereferenced.
uintptr_t Tag(const ENetPeer* peer) { return reinterpret_cast<uintptr_t>(peer->data); }
void SetTag(ENetPeer* peer, uintptr_t tag) { peer->data = reinterpret_cast<void*>(tag); }

} // namespace

DpServer::~DpServer() { Close(0); }

HRESULT DpServer::Initialize(void* context, PFNDPNMESSAGEHANDLER handler, uint32_t) {
  if (handler == nullptr)
    return DPNERR_INVALIDPARAM;
  if (mCore.HasHandler())
    return DPNERR_ALREADYINITIALIZED;
  mCore.SetHandler(context, handler);
  return S_OK;
}

HRESULT DpServer::Host(const DPN_APPLICATION_DESC* desc, const DpAddress* deviceAddresses, uint32_t deviceCount,
                       const void*, const void*, void* playerContext, uint32_t) {
  if (!mCore.HasHandler())
    return DPNERR_UNINITIALIZED;
  // After Close, mClosed stays set, so one object hosts at most one session.
  if (mHosting || mClosed)
    return DPNERR_HOSTING;
  if (desc == nullptr || deviceAddresses == nullptr || deviceCount == 0)
    return DPNERR_INVALIDPARAM;
  if ((desc->dwFlags & DPNSESSION_CLIENT_SERVER) == 0)
    return DPNERR_INVALIDFLAGS;

  // Only the first device address is used; further ones are ignored. An address without a host
  // name binds to all interfaces.
  mDevice = deviceAddresses[0];
  ENetAddress bind{};
  bind.host = ENET_HOST_ANY;
  const std::string bindName = mDevice.HostName();
  if (!bindName.empty()) {
    const std::optional<uint32_t> resolved = ResolveIpv4(bindName);
    if (!resolved)
      return DPNERR_INVALIDDEVICEADDRESS;
    bind.host = *resolved;
  }
  bind.port = mDevice.Port().value_or(kDefaultPort);
  // Room for refused joiners beside the players, who are at most 16 in the program's sessions.
  ENetHost* host = enet_host_create(&bind, 64, 2, 0, 0);
  if (host == nullptr)
    return DPNERR_INVALIDDEVICEADDRESS;
  // One byte above the payload limit leaves room for the kind byte in front of the largest
  // payload.
  host->maximumPacketSize = kMaxPayloadSize + 1;
  SizeSocketBuffers(host);
  host->intercept = &DpServer::Intercept;
  ENetAddress bound{};
  // The port is read back from the socket, because binding to port 0 lets the system choose one.
  // The address is kept as requested, so that GetLocalHostAddresses can still tell a bind to all
  // interfaces from a bind to one.
  enet_socket_get_address(host->socket, &bound);
  mBoundAddress = bind.host;
  mPort = bound.port;

  mSessionName = WideText(desc->pwszSessionName, kMaxSessionNameUnits);
  mPassword = WideText(desc->pwszPassword, kMaxPasswordUnits);
  mDesc = *desc;
  mDesc.guidInstance = RandomGuid();
  // These pointers refer to the strings held by this object, not to the caller's, so mSessionName
  // and mPassword must not change while mDesc is in use. All of mDesc is filled in before the
  // service starts, which is why the service reads it without the lock.
  mDesc.pwszSessionName = mSessionName.c_str();
  mDesc.pwszPassword = mPassword.c_str();
  if (!mPassword.empty())
    mDesc.dwFlags |= DPNSESSION_REQUIREPASSWORD;
  mPeerTimeoutMs = PeerTimeoutMs();
  mAdmissionMs = ConnectTimeoutMs();
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    mCore.host = host;
    mOwnPlayer = mNextPlayer++;
    // The host's own player has a null peer. That null is how the other methods recognise it:
    // nothing is sent to it over the network, it has no connection statistics, and DestroyClient
    // refuses it.
    mPlayers[mOwnPlayer] = Player{nullptr, playerContext, {}};
    // The program hears of its own player from the service, through HandleItems, and not from
    // within Host. The context that the handler leaves in that message then replaces this one.
    mItems.push_back(Item{Item::kCreateOwn, mOwnPlayer, playerContext, 0, {}});
  }
  mHosting = true;
  mCore.Start([this](bool housekeeping) { return ServicePass(housekeeping); }, [] { return kServiceTickMs; }, [this] {
    // The target is set for the closing phase too, so enumeration queries that arrive while the
    // disconnects drain are still kept away from ENet.
    tInterceptTarget = this;
    CloseOnServiceThread();
    tInterceptTarget = nullptr;
  });
  return S_OK;
}

int DpServer::Intercept(ENetHost* host, ENetEvent* event) {
  ServiceCore::EndStepAtLastDatagram(host, event);
  DpServer* self = tInterceptTarget;
  // The datagram is copied because ENet reuses its receive buffer for the next one. Only the magic
  // is looked at here; HandleQueries does the full parse later, outside the lock. Returning 1
  // tells ENet the datagram is dealt with, also when the queue is full and the query is dropped.
  if (self == nullptr || !IsEnumQueryDatagram(host->receivedData, host->receivedDataLength))
    return 0;
  // Called inside enet_host_service, with the lock held.
  if (self->mQueries.size() < kMaxQueuedQueries)
    self->mQueries.push_back(Query{host->receivedAddress.host, host->receivedAddress.port,
                                   std::vector<uint8_t>(host->receivedData,
                                                        host->receivedData + host->receivedDataLength)});
  return 1;
}

// Events are handled on each pass; timeouts, admissions, queries and queued items wait for a
// housekeeping pass or for a query to arrive. Once closing is set the rest is skipped, and
// CloseOnServiceThread does the remaining work.
bool DpServer::ServicePass(bool housekeeping) {
  // The intercept takes the enumeration queries of this host's steps.
  tInterceptTarget = this;
  const bool busy = mCore.DrainEvents([this](ENetEvent& event) { HandleEvent(event); });
  if (!mCore.closing) {
    // What the handlers sent goes out before the housekeeping.
    mCore.Flush();
  }
  if (!housekeeping && !mCore.closing) {
    // The queries that came with the datagrams are answered in this pass all the same.
    std::lock_guard<std::mutex> hold(mCore.lock);
    housekeeping = !mQueries.empty();
  }
  if (housekeeping && !mCore.closing) {
    DropSilentPeers();
    BoundAdmissions();
    HandleQueries();
    HandleItems();
    mCore.Flush();
  }
  tInterceptTarget = nullptr;
  return busy;
}

// Limits how long, and how many, peers may occupy slots without being players. It rebuilds the
// list of waiting peers from ENet's own table on each call, keeps the newest within the bounds and
// ends the others. The 24 it keeps and 16 players take 40 of the 64 slots.
void DpServer::BoundAdmissions() {
  constexpr size_t kPerAddress = 4;
  constexpr size_t kInAll = 24; // of the host's 64 slots, beside at most 16 players
  const uint32_t now = NowMs();
  std::lock_guard<std::mutex> hold(mCore.lock);
  // The peers admission waits for: in ENet's handshake, or connected and not yet a player.
  struct Waiting {
    ENetPeer* peer;
    uint32_t sinceMs;
  };
  std::vector<Waiting> waiting;
  std::map<ENetPeer*, Admission> seen;
  for (size_t i = 0; i < mCore.host->peerCount; ++i) {
    ENetPeer* peer = &mCore.host->peers[i];
    // Relies on the order of ENet's state values, in which the handshake states lie between these
    // two and CONNECTED follows them.
    const bool handshake = peer->state >= ENET_PEER_STATE_CONNECTING && peer->state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
    const bool unproven = peer->state == ENET_PEER_STATE_CONNECTED && Tag(peer) == kFreshPeer;
    if (!handshake && !unproven)
      continue;
    auto it = mAdmissions.find(peer);
    Admission admission{peer->connectID, now, unproven};
    // The old start time is kept only for the same connection in the same stage. A different
    // connectID means the slot was reused, and a change from handshake to connected restarts the
    // clock, so each stage gets the full mAdmissionMs.
    if (it != mAdmissions.end() && it->second.connectId == peer->connectID && it->second.connected == unproven)
      admission = it->second;
    seen[peer] = admission;
    waiting.push_back({peer, admission.sinceMs});
  }
  // Replacing the whole map also forgets peers that became players or went away since the last
  // call.
  mAdmissions = std::move(seen);
  // Sorts oldest first by signed difference, which stays right when the millisecond counter wraps:
  // 0xFFFFFFF0 against 0x10 gives -32, so the first counts as older. The loop below walks the
  // result backwards.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const Waiting& a, const Waiting& b) { return static_cast<int32_t>(a.sinceMs - b.sinceMs) < 0; });
  // Newest first: the bounds keep the newest, so a player's handshake beside a burst survives it.
  std::map<uint32_t, size_t> perAddress;
  size_t kept = 0;
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
    ENetPeer* peer = it->peer;
    const bool late = now - it->sinceMs >= mAdmissionMs;
    size_t& fromAddress = perAddress[peer->address.host];
    // Late peers use up none of the allowance. If five peers from one address are all in time, the
    // four newest are kept and the oldest is ended.
    if (!late && fromAddress < kPerAddress && kept < kInAll) {
      ++fromAddress;
      ++kept;
      continue;
    }
    // Neither ENet call below raises a disconnect event, so HandleEvent will not clean up after
    // this peer and its challenge must be erased here.
    mChallenges.erase(peer);
    mAdmissions.erase(peer);
    // A connected peer is told why it is dropped; one still in the handshake is reset without
    // notice.
    if (peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect_now(peer, kDisconnectRefused);
    else
      enet_peer_reset(peer);
  }
}

// Silent peers are collected under the lock but handled after it is released, because HandleEvent
// takes the same lock and calls the program's handler.
void DpServer::DropSilentPeers() {
  std::vector<ENetPeer*> silent;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    for (size_t i = 0; i < mCore.host->peerCount; ++i)
      if (PeerSilentFor(mCore.host, &mCore.host->peers[i], mPeerTimeoutMs))
        silent.push_back(&mCore.host->peers[i]);
  }
  // Each goes as ENet reports a lost peer, and its slot is given back.
  for (ENetPeer* peer : silent) {
    ENetEvent lost{};
    lost.type = ENET_EVENT_TYPE_DISCONNECT;
    lost.peer = peer;
    // Data 0 makes HandleEvent report the player as DPNDESTROYPLAYERREASON_CONNECTIONLOST.
    lost.data = 0;
    HandleEvent(lost);
    std::lock_guard<std::mutex> hold(mCore.lock);
    // The reset comes after the event has been handled and raises none of its own, so the program
    // gets one destroy message for the player.
    enet_peer_reset(peer);
  }
}

void DpServer::HandleEvent(ENetEvent& event) {
  ENetPeer* peer = event.peer;
  switch (event.type) {
  case ENET_EVENT_TYPE_CONNECT: {
    std::lock_guard<std::mutex> hold(mCore.lock);
    SetTag(peer, kFreshPeer);
    SetPeerTimeout(peer, mPeerTimeoutMs);
    OpenPeerThrottle(peer);
    // Every joiner proves the password against a challenge of its own.
    ConnectChallenge challenge;
    // Without random bytes there is nothing to prove the password against, so the joiner is turned
    // away even if the session has no password.
    if (!MakeChallenge(challenge.challenge)) {
      enet_peer_disconnect_later(peer, kDisconnectRefused);
      SetTag(peer, kFinishedPeer);
      break;
    }
    mChallenges[peer] = challenge.challenge;
    const std::vector<uint8_t> bytes = WriteConnectChallenge(challenge);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes ownership of the packet only when the send succeeds; after a failure it is still
    // ours to destroy. The other sends here follow the same rule.
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0)
      enet_packet_destroy(packet);
    enet_host_flush(mCore.host);
    break;
  }
  case ENET_EVENT_TYPE_RECEIVE: {
    const uint8_t* data = event.packet->data;
    const size_t size = event.packet->dataLength;
    const int kind = CheckFrame(data, size);
    uintptr_t tag;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      tag = Tag(peer);
    }
    // A request counts only while the peer is fresh. Acceptance replaces the tag with the player
    // id and refusal with kFinishedPeer, so a request arriving after either is ignored.
    if (kind == kFrameConnectRequest && tag == kFreshPeer)
      HandleConnectRequest(peer, data, size);
    else if (kind == kFramePayload && tag >= kFirstPlayerId) {
      {
        std::lock_guard<std::mutex> hold(mCore.lock);
        auto it = mPlayers.find(static_cast<DPNID>(tag));
        if (it != mPlayers.end())
          it->second.counters.CountReceived(event.packet);
      }
      // The handler gets a pointer into the packet, just past the kind byte. The packet is
      // destroyed after this call, so the data is valid only until the handler returns.
      DeliverReceive(static_cast<DPNID>(tag), data + 1, size - 1);
    }
    // Anything else (an unknown kind, a wrong length, a second request, a payload before the
    // player exists) is dropped.
    enet_packet_destroy(event.packet);
    break;
  }
  case ENET_EVENT_TYPE_DISCONNECT: {
    DPNMSG_DESTROY_PLAYER destroy;
    bool found = false;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      const uintptr_t tag = Tag(peer);
      // ENet reuses peer slots, so the tag is cleared before another connection can inherit this
      // player's id.
      SetTag(peer, kFreshPeer);
      mChallenges.erase(peer);
      // A peer that was refused, or whose player DestroyClient already removed, finds no player
      // here, and no destroy message is sent for it.
      auto it = tag >= kFirstPlayerId ? mPlayers.find(static_cast<DPNID>(tag)) : mPlayers.end();
      if (it != mPlayers.end()) {
        found = true;
        // Id and context are copied before the entry is erased, because the handler is called
        // after the lock is released.
        destroy.dpnidPlayer = it->first;
        destroy.pvPlayerContext = it->second.context;
        mPlayers.erase(it);
      }
    }
    // ENet reports a lost peer with data 0; a client that closes sends its own word.
    destroy.dwReason = event.data == 0 ? DPNDESTROYPLAYERREASON_CONNECTIONLOST : DPNDESTROYPLAYERREASON_NORMAL;
    if (found)
      mCore.Call(DPN_MSGID_DESTROY_PLAYER, &destroy);
    break;
  }
  default:
    break;
  }
}

// Takes the lock itself, so the caller must not hold it. The answer's player id stays 0, since no
// player was made.
void DpServer::Refuse(ENetPeer* peer, HRESULT result, const std::vector<uint8_t>& reply) {
  ConnectAnswer answer;
  answer.result = result;
  answer.host = mOwnPlayer;
  answer.reply = reply;
  const std::vector<uint8_t> bytes = WriteConnectAnswer(answer);
  std::lock_guard<std::mutex> hold(mCore.lock);
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0)
    enet_packet_destroy(packet);
  // The delayed form of disconnect lets the queued answer go out first; an immediate one would
  // discard it and the joiner would not learn the reason.
  enet_peer_disconnect_later(peer, kDisconnectRefused);
  SetTag(peer, kFinishedPeer);
  enet_host_flush(mCore.host);
}

// Runs on the service thread in fixed steps: use up the challenge, check application, password and
// room, ask the program, send the answer, hand back the reply buffer, then announce the player.
// The lock is held only around shared state and never across a handler call.
void DpServer::HandleConnectRequest(ENetPeer* peer, const uint8_t* data, size_t size) {
  ConnectRequest request;
  if (!ReadConnectRequest(data, size, request))
    return;
  Challenge challenge;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    auto it = mChallenges.find(peer);
    if (it == mChallenges.end())
      return; // no challenge was sent: nothing to check the proof against
    challenge = it->second;
    // A challenge serves one request only. It is erased before the proof is checked, so a wrong
    // password cannot be followed by another try on the same connection.
    mChallenges.erase(it);
  }
  // The checks DirectPlay makes before the program hears of a joiner.
  if (!(request.application == mDesc.guidApplication)) {
    Refuse(peer, DPNERR_INVALIDAPPLICATION, {});
    return;
  }
  if ((mDesc.dwFlags & DPNSESSION_REQUIREPASSWORD) != 0 &&
      !SameProof(request.proof, ProvePassword(mPassword, challenge))) {
    Refuse(peer, DPNERR_INVALIDPASSWORD, {});
    return;
  }
  // The count includes the host's own player. With dwMaxPlayers 4, the host and three joiners fill
  // the session, and the next joiner meets 4 >= 4 and is refused.
  if (mDesc.dwMaxPlayers != 0 && PlayerCount() >= mDesc.dwMaxPlayers) {
    Refuse(peer, DPNERR_SESSIONFULL, {});
    return;
  }

  DpAddress playerAddress;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    playerAddress = MakeAddress(Ipv4Text(peer->address.host), peer->address.port);
  }
  DPNMSG_INDICATE_CONNECT indicate;
  // The pointers in this message refer to locals of this function, so the handler must copy
  // whatever it wants to keep.
  indicate.pvUserConnectData = request.connectData.empty() ? nullptr : request.connectData.data();
  indicate.dwUserConnectDataSize = static_cast<uint32_t>(request.connectData.size());
  indicate.pAddressPlayer = &playerAddress;
  indicate.pAddressDevice = &mDevice;
  const HRESULT verdict = mCore.Call(DPN_MSGID_INDICATE_CONNECT, &indicate);

  std::vector<uint8_t> reply;
  if (indicate.pvReplyData != nullptr) {
    // A reply travels whole or, beyond the frame's limit, cut to it.
    const auto* bytes = static_cast<const uint8_t*>(indicate.pvReplyData);
    reply.assign(bytes, bytes + std::min<size_t>(indicate.dwReplyDataSize, kMaxReplyDataSize));
  }
  const bool accepted = !Failed(verdict);
  bool aborted = false;
  DPNID player = 0;
  if (accepted) {
    ConnectAnswer answer;
    answer.result = S_OK;
    answer.host = mOwnPlayer;
    answer.reply = reply;
    std::lock_guard<std::mutex> hold(mCore.lock);
    player = mNextPlayer++;
    answer.player = player;
    const std::vector<uint8_t> bytes = WriteConnectAnswer(answer);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // The answer goes out before anything sent to the new player: both travel on channel 0.
    if (packet == nullptr || peer->state != ENET_PEER_STATE_CONNECTED || enet_peer_send(peer, 0, packet) != 0) {
      if (packet != nullptr)
        enet_packet_destroy(packet);
      aborted = true;
    } else {
      // The player is registered before DPN_MSGID_CREATE_PLAYER is raised, so the handler can
      // already send to it. Its own payloads cannot overtake that message, because they are
      // delivered by this same thread.
      mPlayers[player] = Player{peer, indicate.pvPlayerContext, {}};
      SetTag(peer, player);
      enet_host_flush(mCore.host);
    }
  } else {
    Refuse(peer, verdict, reply);
  }

  // The reply was copied above, so the program gets its buffer back whether the joiner was
  // accepted, refused or lost.
  if (indicate.pvReplyData != nullptr) {
    DPNMSG_RETURN_BUFFER giveBack;
    giveBack.hResultCode = S_OK;
    giveBack.pvBuffer = indicate.pvReplyData;
    giveBack.pvUserContext = indicate.pvReplyContext;
    mCore.Call(DPN_MSGID_RETURN_BUFFER, &giveBack);
  }
  if (!accepted)
    return;
  if (aborted) {
    DPNMSG_INDICATED_CONNECT_ABORTED abort;
    abort.pvPlayerContext = indicate.pvPlayerContext;
    mCore.Call(DPN_MSGID_INDICATED_CONNECT_ABORTED, &abort);
    return;
  }
  DPNMSG_CREATE_PLAYER create;
  create.dpnidPlayer = player;
  create.pvPlayerContext = indicate.pvPlayerContext;
  mCore.Call(DPN_MSGID_CREATE_PLAYER, &create);
  std::lock_guard<std::mutex> hold(mCore.lock);
  // The player is looked up again because another thread may have removed it while the handler
  // ran. If it is still there, it takes the context the handler left in the message.
  auto it = mPlayers.find(player);
  if (it != mPlayers.end())
    it->second.context = create.pvPlayerContext;
}

// Both network payloads and loopback items end here. The context is read at delivery time, and
// data for a player who has gone in the meantime is dropped. The bytes are passed on without a
// copy.
void DpServer::DeliverReceive(DPNID sender, const uint8_t* data, size_t size) {
  DPNMSG_RECEIVE receive;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    auto it = mPlayers.find(sender);
    if (it == mPlayers.end())
      return;
    receive.pvPlayerContext = it->second.context;
    receive.hBufferHandle = mNextHandle++;
  }
  receive.dpnidSender = sender;
  receive.pReceiveData = data;
  receive.dwReceiveDataSize = static_cast<uint32_t>(size);
  mCore.Call(DPN_MSGID_RECEIVE, &receive);
}

void DpServer::HandleQueries() {
  std::vector<Query> queries;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    // Swapping empties the shared queue in one short hold of the lock, and the handler then runs
    // without it.
    queries.swap(mQueries);
  }
  for (const Query& query : queries) {
    EnumQuery parsed;
    if (!ReadEnumQuery(query.bytes.data(), query.bytes.size(), parsed) ||
        !(parsed.application == mDesc.guidApplication))
      continue;
    const DpAddress sender = MakeAddress(Ipv4Text(query.address), query.port);
    DPNMSG_ENUM_HOSTS_QUERY message;
    message.pAddressSender = &sender;
    message.pAddressDevice = &mDevice;
    // The program decides for each query: any result other than S_OK means that no response is
    // sent.
    if (mCore.Call(DPN_MSGID_ENUM_HOSTS_QUERY, &message) != S_OK)
      continue;
    EnumResponse response;
    response.application = mDesc.guidApplication;
    // The nonce and the sender's time go back unchanged, so the asker can match the response to
    // its query.
    response.nonce = parsed.nonce;
    response.echoedMs = parsed.senderMs;
    response.instance = mDesc.guidInstance;
    response.maxPlayers = mDesc.dwMaxPlayers;
    response.currentPlayers = PlayerCount();
    response.flags = mDesc.dwFlags;
    response.sessionName = mSessionName;
    const std::vector<uint8_t> bytes = WriteEnumResponse(response);
    ENetAddress to{};
    to.host = query.address;
    to.port = query.port;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    std::lock_guard<std::mutex> hold(mCore.lock);
    // Sent through ENet's own socket, so the response comes from the port the session listens on.
    enet_socket_send(mCore.host->socket, &to, &buffer, 1);
  }
}

void DpServer::HandleItems() {
  // Takes one item at a time and releases the lock before calling the handler, because the handler
  // may queue more. Those are handled in this same call, in the order they were queued.
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      if (mItems.empty())
        return;
      item = std::move(mItems.front());
      mItems.pop_front();
    }
    switch (item.kind) {
    case Item::kCreateOwn: {
      DPNMSG_CREATE_PLAYER create;
      create.dpnidPlayer = item.player;
      create.pvPlayerContext = item.context;
      mCore.Call(DPN_MSGID_CREATE_PLAYER, &create);
      std::lock_guard<std::mutex> hold(mCore.lock);
      auto it = mPlayers.find(item.player);
      if (it != mPlayers.end())
        it->second.context = create.pvPlayerContext;
      break;
    }
    case Item::kLoopback:
      // Data that the host sent to itself arrives with the host's own player as the sender.
      DeliverReceive(mOwnPlayer, item.data.data(), item.data.size());
      break;
    case Item::kDestroyed: {
      DPNMSG_DESTROY_PLAYER destroy;
      destroy.dpnidPlayer = item.player;
      destroy.pvPlayerContext = item.context;
      destroy.dwReason = item.reason;
      mCore.Call(DPN_MSGID_DESTROY_PLAYER, &destroy);
      break;
    }
    }
  }
}

uint32_t DpServer::PlayerCount() {
  std::lock_guard<std::mutex> hold(mCore.lock);
  return static_cast<uint32_t>(mPlayers.size());
}

HRESULT DpServer::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, uint32_t bufferCount, uint32_t, void*,
                         DPNHANDLE* handle, uint32_t flags) {
  if (!mHosting || mCore.closing)
    return DPNERR_NOCONNECTION;
  OutgoingPacket out = MakePayloadPacket(buffers, bufferCount, flags);
  if (Failed(out.result))
    return out.result;
  // A send to the host's own id loops back even with DPNSEND_NOLOOPBACK; the flag matters only for
  // the group of all players.
  const bool loopback =
      target == mOwnPlayer || (target == DPNID_ALL_PLAYERS_GROUP && (flags & DPNSEND_NOLOOPBACK) == 0);
  std::vector<uint8_t> local;
  // Copied before the packet is handed to ENet, which may free it once sent. The kind byte is left
  // off, as DeliverReceive expects the bare payload.
  if (loopback)
    local.assign(out.packet->data + 1, out.packet->data + out.packet->dataLength);
  {
    const std::unique_lock<std::mutex> hold = mCore.LockForService();
    // The check above was made without the lock, so the host may have gone by now.
    if (mCore.host == nullptr) {
      enet_packet_destroy(out.packet);
      return DPNERR_NOCONNECTION;
    }
    if (target == DPNID_ALL_PLAYERS_GROUP) {
      // All clients share one packet, and ENet counts a reference for each queue that takes it.
      // The host's own player has no peer and is passed over.
      for (auto& [id, player] : mPlayers)
        if (player.peer != nullptr && enet_peer_send(player.peer, out.channel, out.packet) == 0)
          player.counters.CountSent(out.packet);
    } else {
      auto it = mPlayers.find(target);
      if (it == mPlayers.end()) {
        enet_packet_destroy(out.packet);
        return DPNERR_INVALIDPLAYER;
      }
      if (it->second.peer != nullptr && enet_peer_send(it->second.peer, out.channel, out.packet) == 0)
        it->second.counters.CountSent(out.packet);
    }
    // A count of 0 means no queue took the packet, as when the target is the host itself, so it
    // must be freed here. This has to come before the flush, which may send the packet and free
    // it.
    if (out.packet->referenceCount == 0)
      enet_packet_destroy(out.packet);
    if (loopback)
      mItems.push_back(Item{Item::kLoopback, 0, nullptr, 0, std::move(local)});
    mCore.FlushUnlessServicing();
    if (handle != nullptr)
      *handle = mNextHandle++;
  }
  if (loopback)
    mCore.Wake();
  return S_OK;
}

HRESULT DpServer::DestroyClient(DPNID player, const void* data, uint32_t size, uint32_t) {
  // Destroy data of one 16-bit word reaches the client as its session's terminate data.
  uint32_t word = 0;
  if (data != nullptr && size == 2)
    word = static_cast<uint32_t>(static_cast<const uint8_t*>(data)[0]) |
           static_cast<uint32_t>(static_cast<const uint8_t*>(data)[1]) << 8;
  if (!mHosting || mCore.closing)
    return DPNERR_NOCONNECTION;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    auto it = mPlayers.find(player);
    if (it == mPlayers.end() || it->second.peer == nullptr || mCore.host == nullptr)
      return DPNERR_INVALIDPLAYER;
    ENetPeer* peer = it->second.peer;
    // The low half carries the kick reason and the high half the caller's word: bytes 34 12 give
    // 0x1234 and add 0x12340000. ENet's plain disconnect also drops whatever was still queued for
    // this client.
    enet_peer_disconnect(peer, kDisconnectKick | word << 16);
    // The player is taken out at once and its destroy message queued for the service. With this
    // tag, the disconnect event that follows finds no player and the message is not repeated.
    SetTag(peer, kFinishedPeer);
    mItems.push_back(Item{Item::kDestroyed, player, it->second.context, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER, {}});
    mPlayers.erase(it);
    enet_host_flush(mCore.host);
  }
  mCore.Wake();
  return S_OK;
}

// Receive data lives only for the handler call, so no handle is ever open to be returned.
HRESULT DpServer::ReturnBuffer(DPNHANDLE, uint32_t) { return DPNERR_INVALIDHANDLE; }

HRESULT DpServer::GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, uint32_t) {
  if (info == nullptr)
    return DPNERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mCore.lock);
  auto it = mPlayers.find(player);
  if (it == mPlayers.end() || it->second.peer == nullptr)
    return DPNERR_INVALIDPLAYER;
  return FillConnectionInfo(it->second.peer, it->second.counters, info) ? S_OK : DPNERR_NOCONNECTION;
}

HRESULT DpServer::GetSendQueueInfo(DPNID player, uint32_t* messages, uint32_t* bytes, uint32_t flags) {
  std::lock_guard<std::mutex> hold(mCore.lock);
  auto it = mPlayers.find(player);
  if (it == mPlayers.end() || it->second.peer == nullptr)
    return DPNERR_INVALIDPLAYER;
  return FillSendQueueInfo(it->second.peer, messages, bytes, flags) ? S_OK : DPNERR_NOCONNECTION;
}

// Works in two calls: with no array, or too small a one, it stores the needed count and fails.
// With two addresses and *count at 1, *count becomes 2 and the result is DPNERR_BUFFERTOOSMALL.
HRESULT DpServer::GetLocalHostAddresses(DpAddress* addresses, uint32_t* count, uint32_t) {
  if (count == nullptr)
    return DPNERR_INVALIDPARAM;
  if (!mHosting)
    return DPNERR_NOCONNECTION;
  std::vector<std::string> hosts;
  if (mBoundAddress != ENET_HOST_ANY) {
    hosts.push_back(Ipv4Text(mBoundAddress));
  } else {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
          continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        // The top byte in host order is the first number of the dotted address, so the whole
        // 127.x.x.x range is left out.
        if ((ntohl(address) >> 24) != 127)
          hosts.push_back(Ipv4Text(address));
      }
      freeifaddrs(list);
    }
    // A machine with loopback only is still reached there.
    if (hosts.empty())
      hosts.push_back("127.0.0.1");
  }
  const auto needed = static_cast<uint32_t>(hosts.size());
  if (addresses == nullptr || *count < needed) {
    *count = needed;
    return DPNERR_BUFFERTOOSMALL;
  }
  for (uint32_t i = 0; i < needed; ++i)
    addresses[i] = MakeAddress(hosts[i], mPort);
  *count = needed;
  return S_OK;
}

// Ends the session in three steps: empty the tables and queue the disconnects under the lock, tell
// the program about each player without it, then service ENet until the peers are gone or the
// linger time is over.
void DpServer::CloseOnServiceThread() {
  std::vector<std::pair<DPNID, void*>> gone;
  {
    std::lock_guard<std::mutex> hold(mCore.lock);
    for (auto& [id, player] : mPlayers)
      if (player.peer != nullptr)
        gone.emplace_back(id, player.context);
    // The host's own player is added last, so the program hears of the clients' end before its
    // own.
    auto own = mPlayers.find(mOwnPlayer);
    if (own != mPlayers.end())
      gone.emplace_back(mOwnPlayer, own->second.context);
    mPlayers.clear();
    mChallenges.clear();
    mItems.clear();
    for (size_t i = 0; i < mCore.host->peerCount; ++i) {
      ENetPeer* peer = &mCore.host->peers[i];
      // A peer's queue drains before its disconnect: what the host sent last (its final tick,
      // the relays of the others') still reaches every client.
      if (peer->state != ENET_PEER_STATE_DISCONNECTED && peer->state != ENET_PEER_STATE_ZOMBIE)
        enet_peer_disconnect_later(peer, kDisconnectServerClose);
    }
    enet_host_flush(mCore.host);
  }
  for (const auto& [id, context] : gone) {
    DPNMSG_DESTROY_PLAYER destroy;
    destroy.dpnidPlayer = id;
    destroy.pvPlayerContext = context;
    destroy.dwReason = DPNDESTROYPLAYERREASON_SESSIONTERMINATED;
    mCore.Call(DPN_MSGID_DESTROY_PLAYER, &destroy);
  }
  // Let the queues drain and the disconnects reach the clients; what arrives meanwhile is dropped.
  const uint32_t start = NowMs();
  // Subtracting the start from the current time stays correct when the millisecond counter wraps;
  // comparing against a computed end time would not.
  while (NowMs() - start < kServerCloseLingerMs) {
    bool connected = false;
    {
      std::lock_guard<std::mutex> hold(mCore.lock);
      ENetEvent event;
      while (enet_host_service(mCore.host, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
          enet_packet_destroy(event.packet);
      for (size_t i = 0; i < mCore.host->peerCount; ++i)
        connected |= mCore.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    }
    if (!connected)
      break;
    mCore.Wait(-1, 10);
  }
}

HRESULT DpServer::Close(uint32_t) {
  // Joining from the service thread would make it wait for itself, so a handler cannot close its
  // own server.
  if (mCore.OnServiceThread())
    return DPNERR_NOTALLOWED;
  // A server that never hosted, or is already closed, has no service to join; a second Close
  // returns S_OK.
  if (!mHosting)
    return mCore.HasHandler() ? S_OK : DPNERR_UNINITIALIZED;
  // Once this returns the service thread has finished, so the flags below change only after the
  // last handler call.
  mCore.Join();
  mHosting = false;
  mClosed = true;
  return S_OK;
}

} // namespace platform::net

// The server transport: hosting, admission, announcements, the player list and the relays.
#include "net/directplayserver.h"

#include "platform/messagebox.h"
#include "utils/dbgsync.h"

#include <mutex>
#include <vector>

namespace net {

using namespace platform::net;

namespace {

void ShowServerDxError() { platform::ShowMessageBox("DXERR", "", platform::kMbOk); }

// Longer names and passwords are cut before conversion: of 1200 characters the first 999 are used,
// leaving room for a terminating zero in 1000 units.
constexpr size_t kServerMaxWideText = 999;
// Computer ids index tables of 16 entries.
constexpr uint32_t kMaxComputers = 16;

} // namespace

// The relation of a to b is at a * 16 + b. Entry 2 * 16 + 5 = 37 starts as 1, and the diagonal
// entry 2 * 16 + 2 = 34 as 0.
DirectPlayServer::DirectPlayServer() {
  mSlotTable.fill(255);
  for (size_t i = 0; i < 16; ++i)
    for (size_t j = 0; j < 16; ++j)
      mRelations[i * 16 + j] = i == j ? 0 : 1;
  InstallSyncHooks();
}

DirectPlayServer::~DirectPlayServer() {
  if (mServer) {
    // Raised before the queue is emptied: handler calls that begin from now on return early, so
    // the departures that Close causes are neither queued nor announced.
    mClosing = true;
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      FreeQueuedMessages();
    }
    // Called without mLock, since a running handler may need that lock to finish before Close can
    // return.
    mServer->Close(0); // no handler runs after this
  }
}

// Prepares the device address, the session description and the id pool, then opens the session.
// The first failing step skips the remaining address steps and its result is returned. The device
// host is read here, so SetDeviceHost has to be called before.
HRESULT DirectPlayServer::Host(uint16_t port, const std::string& sessionName, uint32_t maximumPlayers,
                               const std::string& ownPlayerName, const std::string& password) {
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mSessionName = sessionName;
  }
  mServer = std::make_unique<DpServer>();
  HRESULT result = mServer->Initialize(this, &DirectPlayServer::MessageHandler, 0);
  if (!Failed(result))
    result = mDevice.SetSP(CLSID_DP8SP_TCPIP);
  if (!Failed(result)) {
    const uint32_t word = port;
    result = mDevice.AddComponent(DPNA_KEY_PORT, &word, sizeof word, DPNA_DATATYPE_DWORD);
  }
  if (Failed(result)) {
    ShowServerDxError();
    return result;
  }
  if (!mDeviceHost.empty())
    mDevice.SetHostName(mDeviceHost);

  // The maximum counts the host as well. For 4 the clients' ids are 1 to 3, and for 20 it is
  // capped at 16, giving 1 to 15. With 0 or 1 the pool stays empty and every joiner is refused.
  const uint32_t maximum = std::min(maximumPlayers, kMaxComputers);
  // desc holds bare pointers into these two strings, so they must live until the Host call below
  // has returned.
  const std::u16string wideName = AnsiToWide(sessionName.substr(0, kServerMaxWideText));
  const std::u16string widePassword = AnsiToWide(password.substr(0, kServerMaxWideText));
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER | (password.empty() ? 0 : DPNSESSION_REQUIREPASSWORD);
  desc.guidApplication = kApplicationGuid;
  desc.dwMaxPlayers = maximum;
  desc.pwszSessionName = wideName.c_str();
  desc.pwszPassword = password.empty() ? nullptr : widePassword.c_str();
  {
    // Has to be done before the session opens: the host's own player and the first joiners may
    // arrive during the Host call, and their handlers read the name, the maximum and the pool.
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mOwnPlayerName = ownPlayerName;
    mMaximumPlayers = maximum;
    mFreeComputerIds.clear();
    for (uint32_t id = 1; id < maximum; ++id)
      mFreeComputerIds.insert(static_cast<uint8_t>(id));
  }
  // The null before the flags is the host's own player context; DPN_MSGID_CREATE_PLAYER reads it
  // as computer id 0.
  return mServer->Host(&desc, &mDevice, 1, nullptr, nullptr, nullptr, DPNHOST_OKTOQUERYFORADDRESSING);
}

// The name is read when the host's own player is created. A later call changes what
// GetLocalPlayerName returns, but not the announcement already sent.
void DirectPlayServer::SetLocalPlayerInfo(const std::string& name, const void*, uint32_t) {
  std::lock_guard<std::recursive_mutex> hold(mLock);
  mOwnPlayerName = name;
}

// The group includes the host's own player, so the message also comes back to this side's
// HandleReceive unless the flags rule out loopback.
HRESULT DirectPlayServer::Send(const void* data, uint32_t size, uint32_t flags) {
  if (!mServer)
    return DPNERR_UNINITIALIZED;
  DPN_BUFFER_DESC buffer{size, static_cast<const uint8_t*>(data)};
  DPNHANDLE handle = 0;
  return mServer->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, flags);
}

// The server is its own target here: the message goes to the local player and arrives through
// HandleReceive like one from a client, so both take the same path.
HRESULT DirectPlayServer::SendToServer(const void* data, uint32_t size, uint32_t flags) {
  return SendToPlayer(GetLocalPlayerId(), data, size, flags);
}

HRESULT DirectPlayServer::SendToPlayer(DPNID player, const void* data, uint32_t size, uint32_t flags) {
  if (!mServer)
    return DPNERR_UNINITIALIZED;
  DPN_BUFFER_DESC buffer{size, static_cast<const uint8_t*>(data)};
  DPNHANDLE handle = 0;
  return mServer->SendTo(player, &buffer, 1, 0, nullptr, &handle, flags);
}

// Targets are gathered under the lock and served after it, so no send runs with the lock held by
// this method. With host 1 and clients 2, 3 and 4, a message from 3 goes to 2 and 4. A target that
// leaves in between just fails its send, which is ignored: the result is S_OK in any case.
HRESULT DirectPlayServer::RelayToOthers(DPNID sender, const void* data, uint32_t size, uint32_t flags) {
  std::vector<DPNID> targets;
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    for (const auto& [player, computer] : mComputersByPlayer)
      if (player != sender && player != mLocalPlayerId)
        targets.push_back(player);
  }
  for (DPNID target : targets)
    SendToPlayer(target, data, size, flags);
  return S_OK;
}

// The reason travels as two bytes, low byte first: 0x0102 becomes 0x02, 0x01, which the client
// puts together again. Reason 0 sends no data. The return value is true even without a server, so
// it does not confirm the removal.
bool DirectPlayServer::KickPlayer(DPNID player, uint16_t reason) {
  const uint8_t data[2] = {static_cast<uint8_t>(reason), static_cast<uint8_t>(reason >> 8)};
  if (mServer)
    mServer->DestroyClient(player, reason != 0 ? data : nullptr, reason != 0 ? sizeof data : 0, 0);
  return true;
}

bool DirectPlayServer::GetConnectionInfo(int32_t computerId, DPN_CONNECTION_INFO* info) {
  DPNID player = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NetComputer* computer = FindPlayer(computerId);
    if (computer == nullptr)
      return false;
    // The player id is copied out because the computer may be removed once the lock is released;
    // the layer is then asked without the lock.
    player = computer->playerId;
  }
  return mServer && !Failed(mServer->GetConnectionInfo(player, info, 0));
}

bool DirectPlayServer::GetSendQueueInfo(int32_t computerId, uint32_t* messages, uint32_t* bytes, uint32_t flags) {
  DPNID player = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NetComputer* computer = FindPlayer(computerId);
    if (computer == nullptr)
      return false;
    player = computer->playerId;
  }
  return mServer && !Failed(mServer->GetSendQueueInfo(player, messages, bytes, flags));
}

std::vector<DpAddress> DirectPlayServer::GetLocalHostAddresses() {
  std::vector<DpAddress> addresses;
  if (!mServer)
    return addresses;
  uint32_t count = 0;
  // With no buffer the layer reports DPNERR_BUFFERTOOSMALL and the number needed, so that error is
  // the expected outcome here and any other result ends in an empty list.
  if (mServer->GetLocalHostAddresses(nullptr, &count, 0) != DPNERR_BUFFERTOOSMALL || count == 0)
    return addresses;
  addresses.resize(count);
  // The second call updates count, and the list is trimmed to it. If the number has grown since
  // the first call, this one fails and the result is empty.
  if (Failed(mServer->GetLocalHostAddresses(addresses.data(), &count, 0)))
    addresses.clear();
  else
    addresses.resize(count);
  return addresses;
}

void DirectPlayServer::ReturnBuffer(DPNHANDLE handle) {
  if (mServer)
    mServer->ReturnBuffer(handle, 0);
}

std::string DirectPlayServer::GetLocalPlayerName() const {
  std::lock_guard<std::recursive_mutex> hold(mLock);
  return mOwnPlayerName;
}

HRESULT DirectPlayServer::MessageHandler(void* context, uint32_t messageId, void* message) {
  return static_cast<DirectPlayServer*>(context)->Handle(messageId, message);
}

HRESULT DirectPlayServer::Handle(uint32_t messageId, void* message) {
  if (messageId == DPN_MSGID_ENUM_HOSTS_QUERY) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // A host that returns an error here does not answer the search, so a running or locked game
    // does not show up for new players.
    return mGameInProgress == 0 && mGameLocked == 0 ? S_OK : DPNERR_SESSIONFULL;
  }
  if (mClosing) {
    // A reply buffer is ours to free even while closing.
    if (messageId == DPN_MSGID_RETURN_BUFFER)
      delete[] static_cast<uint8_t*>(static_cast<DPNMSG_RETURN_BUFFER*>(message)->pvBuffer);
    return S_OK;
  }
  switch (messageId) {
  // Admission reserves an id before the player exists. The id travels in the player context, and
  // either DPN_MSGID_CREATE_PLAYER uses it or DPN_MSGID_INDICATED_CONNECT_ABORTED gives it back.
  case DPN_MSGID_INDICATE_CONNECT: {
    auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // The layer still needs the reply after this handler returns, so it cannot be a local array.
    // It comes back with DPN_MSGID_RETURN_BUFFER and is deleted there, for refusals as well as
    // acceptances.
    auto* reply = new uint8_t[kConnectAnswerSize];
    m->pvReplyData = reply;
    m->dwReplyDataSize = kConnectAnswerSize;
    if (mGameInProgress == 0 && mGameLocked == 0 && !mFreeComputerIds.empty()) {
      // The set is sorted, so the lowest free id is taken: from {2, 5} it is 2. Removing it at
      // once keeps two joiners admitted close together from sharing it.
      const uint8_t id = *mFreeComputerIds.begin();
      mFreeComputerIds.erase(mFreeComputerIds.begin());
      // No player id is known yet, so the name waits under the computer id until the player is
      // created.
      mPendingNames[id] = ReadConnectName(m->pvUserConnectData, m->dwUserConnectDataSize);
      m->pvPlayerContext = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      const auto answer = BuildConnectAnswer({kConnectAccepted, id});
      std::copy(answer.begin(), answer.end(), reply);
      return S_OK;
    }
    // The later tests override the earlier ones, so a game in progress outranks a lock and a lock
    // outranks a full session. At least one of them holds here, so the initial value does not
    // survive.
    uint8_t code = kConnectNone;
    if (mFreeComputerIds.empty())
      code = kConnectSessionFull;
    if (mGameLocked != 0)
      code = kConnectLocked;
    if (mGameInProgress != 0)
      code = kConnectInProgress;
    const auto answer = BuildConnectAnswer({code, 0});
    std::copy(answer.begin(), answer.end(), reply);
    // The layer's result is the same for every refusal; the actual reason is the code in the
    // reply, which the client reads first.
    return DPNERR_SESSIONFULL;
  }
  case DPN_MSGID_INDICATED_CONNECT_ABORTED: {
    auto* m = static_cast<DPNMSG_INDICATED_CONNECT_ABORTED*>(message);
    const auto id = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(m->pvPlayerContext));
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // Guards the pool against ids that were never in it: with a maximum of 4, 1 to 3 go back,
    // while 0 stays with the host.
    if (id >= 1 && id < mMaximumPlayers)
      mFreeComputerIds.insert(id);
    mPendingNames.erase(id);
    break;
  }
  case DPN_MSGID_CREATE_PLAYER: {
    auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
    std::array<uint8_t, kPlayerJoinedSize> bytes;
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      PlayerRecord record;
      record.playerId = m->dpnidPlayer;
      record.computerId = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(m->pvPlayerContext));
      record.state = 0;
      // The host's own player has a null context and so id 0. This is also where the local player
      // id becomes known.
      if (record.computerId == 0) {
        record.name = mOwnPlayerName.substr(0, kMaxPlayerName);
        mLocalPlayerId = m->dpnidPlayer;
      } else {
        // A joiner without a stored name is announced with an empty one.
        auto pending = mPendingNames.find(record.computerId);
        if (pending != mPendingNames.end()) {
          record.name = pending->second;
          mPendingNames.erase(pending);
        }
      }
      // From here on the player's context is the computer's object and no longer its id, so later
      // handlers must not read an id from it. DPN_MSGID_DESTROY_PLAYER looks the computer up by
      // player id instead.
      m->pvPlayerContext = OnComputerJoined(record);
      bytes = BuildPlayerJoined(record);
    }
    // The packet was built under the lock but is sent without it. mComputerJoined is set
    // afterwards, so whoever reacts to the flag does so after the announcement was handed to the
    // layer.
    Send(bytes.data(), static_cast<uint32_t>(bytes.size()), kSendAnnounce);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mComputerJoined = 1;
    break;
  }
  case DPN_MSGID_DESTROY_PLAYER: {
    auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
    std::array<uint8_t, kPlayerLeftSize> bytes;
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      PlayerLeft left;
      left.playerId = m->dpnidPlayer;
      // The id is looked up and copied before OnComputerLeft files the departure, since the packet
      // and the id pool both need it.
      NetComputer* computer = FindComputer(m->dpnidPlayer);
      left.computerId = computer != nullptr ? static_cast<uint8_t>(computer->computerId) : 0;
      left.reason = m->dwReason;
      // Only a client's id goes back: an unknown player's 0 is the host's own id.
      if (left.computerId >= 1 && left.computerId < mMaximumPlayers)
        mFreeComputerIds.insert(left.computerId);
      OnComputerLeft(left);
      mComputerLeft = 1;
      bytes = BuildPlayerLeft(left);
    }
    Send(bytes.data(), static_cast<uint32_t>(bytes.size()), kSendAnnounce);
    break;
  }
  case DPN_MSGID_RECEIVE:
    HandleReceive(*static_cast<const DPNMSG_RECEIVE*>(message));
    break;
  case DPN_MSGID_RETURN_BUFFER:
    // Matches the array new of the connect reply; the sends of this class keep no buffer of their
    // own that would come back here.
    delete[] static_cast<uint8_t*>(static_cast<DPNMSG_RETURN_BUFFER*>(message)->pvBuffer);
    break;
  default:
    break;
  }
  return S_OK;
}

void DirectPlayServer::HandleReceive(const DPNMSG_RECEIVE& receive) {
  const uint8_t* data = receive.pReceiveData;
  const uint32_t size = receive.dwReceiveDataSize;
  if (data == nullptr || size == 0)
    return;
  switch (data[0]) {
  case kPacketTick: {
    // Carries the outcome out of the locked block, so that only stored messages are relayed and
    // the relay runs without the lock.
    bool stored = false;
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      // A computer files tick messages under its own id only.
      const NetComputer* sender = FindComputer(receive.dpnidSender);
      const auto header = ParseTickHeader(data, size);
      // The sender must be known, the header must parse and both ids must agree. A message from
      // computer 2 that carries id 3 is neither stored nor relayed, though its bytes are still
      // counted.
      if (sender != nullptr && header && header->computerId == sender->computerId)
        stored = StoreTickMessage(data, receive);
      mTickBytesReceived += size;
    }
    if (stored)
      RelayToOthers(receive.dpnidSender, data, size, kSendTick);
    break;
  }
  // Session messages are queued for this side and, unlike tick messages, not relayed here.
  case kPacketSessionMessage: {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    QueueSessionMessage(data, receive);
    break;
  }
  case kPacketPlayerListRequest: {
    std::vector<uint8_t> list;
    {
      // The list is a snapshot taken under one lock, so it cannot mix states from before and after
      // a join. The client removes each computer missing from it, so it must hold all of them, the
      // host included.
      std::lock_guard<std::recursive_mutex> hold(mLock);
      std::vector<PlayerRecord> records;
      for (const auto& [player, computer] : mComputersByPlayer)
        records.push_back({player, static_cast<uint8_t>(computer->computerId), static_cast<uint8_t>(computer->state),
                           computer->name});
      list = BuildPlayerList(records);
    }
    SendToPlayer(receive.dpnidSender, list.data(), static_cast<uint32_t>(list.size()), kSendAnnounce);
    break;
  }
  case kPacketSyncRecords: {
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      mSyncBytesReceived += size;
    }
    ReceiveSyncRecords(data, size);
    // This side takes the records first, then passes the packet unchanged to the other clients;
    // the sender does not get its own back.
    RelayToOthers(receive.dpnidSender, data, size, kSendAnnounce);
    break;
  }
  default:
    break;
  }
}

} // namespace net

// The client transport: enumeration, connection, sends to the server and the client's handler.
#include "net/directplayclient.h"

#include "net/sessionmessages.h"
#include "platform/messagebox.h"
#include "platform/net/dpservice.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <mutex>

namespace net {

using namespace platform::net;

namespace {

void ShowDxError() { platform::ShowMessageBox("DXERR", "", platform::kMbOk); }

// Host names and passwords are converted into buffers of 1000 UTF-16 units.
constexpr size_t kMaxWideText = 999;

} // namespace

DirectPlayClient::DirectPlayClient() { InstallSyncHooks(); }

// The queue is freed after Close and not before, because a handler that runs up to that point can
// still store tick and session messages.
DirectPlayClient::~DirectPlayClient() {
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mHosts.clear();
  }
  // Close is called with mLock released: handlers take that lock, so a Close that waits for a
  // running handler while holding it would hang.
  if (mClient)
    mClient->Close(0); // no handler runs after this
  std::lock_guard<std::recursive_mutex> hold(mLock);
  FreeQueuedMessages();
}

// Must succeed before the search and connect calls are used; while mClient is null they return
// DPNERR_UNINITIALIZED. The device host is read here, so SetDeviceHost has to come first to have
// an effect.
HRESULT DirectPlayClient::Create() {
  mClient = std::make_unique<DpClient>();
  HRESULT result = mClient->Initialize(this, &DirectPlayClient::MessageHandler, 0);
  if (Failed(result)) {
    ShowDxError();
    return result;
  }
  result = mDevice.SetSP(CLSID_DP8SP_TCPIP);
  if (Failed(result)) {
    ShowDxError();
    return result;
  }
  if (!mDeviceHost.empty())
    mDevice.SetHostName(mDeviceHost);
  std::lock_guard<std::recursive_mutex> hold(mLock);
  mHosts.clear();
  return S_OK;
}

// Starts an asynchronous search and returns at once; answers reach MessageHandler as
// DPN_MSGID_ENUM_HOSTS_RESPONSE. The target address is built from whatever is given: a name, a
// port, both, or neither. With "" and port 0 no address is passed at all and the layer searches by
// its own defaults.
HRESULT DirectPlayClient::EnumerateHosts(const std::string& hostName, uint16_t port, EnumerationCallback callback,
                                         uintptr_t user) {
  if (!mClient)
    return DPNERR_UNINITIALIZED;
  // The old search is cancelled before the new callback is stored, because CancelEnumeration
  // clears mCallback and would wipe it.
  if (mEnumerationHandle != 0)
    CancelEnumeration();
  mEnumerationEvent.Set();
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mCallback = callback;
    mCallbackUser = user;
  }
  DPN_APPLICATION_DESC desc;
  desc.guidApplication = kApplicationGuid;

  DpAddress host;
  bool haveHost = false;
  if (!hostName.empty()) {
    // The component's size is in bytes and includes the terminating zero: a name of 3 characters
    // gives (3 + 1) * 2 = 8.
    std::u16string wide = AnsiToWide(hostName.substr(0, kMaxWideText));
    HRESULT result = host.SetSP(CLSID_DP8SP_TCPIP);
    if (!Failed(result))
      result = host.AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                                 static_cast<uint32_t>((wide.size() + 1) * sizeof(char16_t)), DPNA_DATATYPE_STRING);
    if (Failed(result)) {
      ShowDxError();
      return result;
    }
    haveHost = true;
  }
  if (port != 0) {
    // The service provider has to be set once per address, so it is set here just when no host
    // name has done it already.
    if (!haveHost && Failed(host.SetSP(CLSID_DP8SP_TCPIP))) {
      ShowDxError();
      return E_FAIL;
    }
    // The port component is a DWORD, so the 16-bit port is widened first; passing the port itself
    // would give a size of 2 instead of 4.
    const uint32_t word = port;
    HRESULT result = host.AddComponent(DPNA_KEY_PORT, &word, sizeof word, DPNA_DATATYPE_DWORD);
    if (Failed(result)) {
      ShowDxError();
      return result;
    }
    haveHost = true;
  }
  {
    // The old hosts go only once the address is complete, so a failure above leaves the previous
    // list in place.
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mHosts.clear();
  }
  // Signals the emptied list, so that a poller drops the old hosts even if no host answers. The
  // event holds a single signal, so this and the earlier Set may be seen as one.
  mEnumerationEvent.Set();
  DPNHANDLE handle = 0;
  // The context passed here comes back in each answer as pvUserContext and ends up in the record's
  // userContext. The handle is what CancelEnumeration needs to stop the search.
  const HRESULT result = mClient->EnumHosts(&desc, haveHost ? &host : nullptr, &mDevice, nullptr, 0, 0, 0, INFINITE,
                                            this, &handle, 0);
  mEnumerationHandle = handle;
  return result;
}

// The wait uses up the auto-reset event, so several answers between two polls give one true. The
// caller should therefore read the whole HostList again and not count answers. Starting or
// cancelling a search also counts as news.
bool DirectPlayClient::HasEnumerationNews() { return mEnumerationEvent.Wait(0); }

HRESULT DirectPlayClient::CancelEnumeration() {
  HRESULT result = S_OK;
  if (mEnumerationHandle != 0) {
    {
      // The handler calls the callback under this same lock, so once the block is left no callback
      // is running on another thread and no later answer calls it. Late answers can still be added
      // to mHosts.
      std::lock_guard<std::recursive_mutex> hold(mLock);
      mCallback = nullptr;
      mCallbackUser = 0;
    }
    result = mClient->CancelAsyncOperation(mEnumerationHandle, 0);
    mEnumerationHandle = 0;
  }
  mEnumerationEvent.Set();
  return result;
}

// Starts an asynchronous connect to an entry of HostList; S_OK or a pending result here does not
// mean admission. The outcome arrives as DPN_MSGID_CONNECT_COMPLETE and is fetched with
// PollConnect, and AnswerCode then tells how the host replied.
HRESULT DirectPlayClient::Connect(size_t hostIndex, const std::string& playerName, const std::string& password) {
  mLocalPlayerName = playerName;
  DpAddress host;
  DpAddress device;
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (hostIndex >= mHosts.size())
      return E_INVALIDARG;
    // The addresses are copied because a new search may clear mHosts as soon as the lock is
    // released.
    host = mHosts[hostIndex]->hostAddress;
    device = mHosts[hostIndex]->deviceAddress;
    mSessionName = mHosts[hostIndex]->sessionName;
  }
  if (!mClient)
    return DPNERR_UNINITIALIZED;
  DPN_APPLICATION_DESC desc;
  desc.guidApplication = kApplicationGuid;
  // Declared outside the condition because desc keeps a bare pointer into it, which must stay
  // valid through the Connect call.
  std::u16string widePassword;
  if (!password.empty()) {
    widePassword = AnsiToWide(password.substr(0, kMaxWideText));
    desc.pwszPassword = widePassword.c_str();
    desc.dwFlags = DPNSESSION_REQUIREPASSWORD;
  }
  {
    // Drops the id of an earlier connection. A client's ids start at 1, so 0 means that none has
    // been given yet.
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mLocalComputerId = 0;
  }
  const auto connectData = BuildConnectData(playerName);
  // The reset must precede Connect: the handler may run before Connect returns, and a later reset
  // would erase its signal and leave PollConnect false.
  mConnectEvent.Reset();
  DPNHANDLE handle = 0;
  const HRESULT result = mClient->Connect(&desc, &host, &device, nullptr, nullptr, connectData.data(),
                                          static_cast<uint32_t>(connectData.size()), this, &handle,
                                          DPNCONNECT_OKTOQUERYFORADDRESSING);
  mConnectHandle = handle;
  return result;
}

// The event is manual-reset, so repeated calls keep giving the same result until the next Connect.
// While it returns false, *result is left untouched.
bool DirectPlayClient::PollConnect(HRESULT* result) {
  if (!mConnectEvent.Wait(0))
    return false;
  std::lock_guard<std::recursive_mutex> hold(mLock);
  *result = mConnectResult;
  return true;
}

HRESULT DirectPlayClient::CancelConnect() {
  if (!mClient || mConnectHandle == 0)
    return S_OK;
  const HRESULT result = mClient->CancelAsyncOperation(mConnectHandle, 0);
  mConnectHandle = 0;
  return result;
}

HRESULT DirectPlayClient::RequestComputerList() {
  // Reset first, then test for loss, then send. If the session ends before the test, the flag
  // shows it; if it ends after, the handler sets the event. The reverse order could erase that
  // signal, or the answer's, and wait out the full time.
  mPlayerListEvent.Reset();
  {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mSessionLost)
      return DPNERR_NOCONNECTION;
  }
  // This thread waits for the answer and holds no lock of the session: it runs the transport's
  // service meanwhile, so the request, the host's answer (when the host is in this process) and
  // the handler that takes it need no hand-off to another thread.
  platform::net::ServiceOnThisThread serving;
  const uint8_t request = kPacketPlayerListRequest;
  const HRESULT result = Send(&request, 1, kSendTick);
  if (Failed(result))
    return result;
  if (!serving.Wait(mPlayerListEvent, mPlayerListWaitMs))
    return DPNERR_NOCONNECTION;
  std::lock_guard<std::recursive_mutex> hold(mLock);
  // The event is set by the list and by the end of the session alike.
  return mSessionLost ? DPNERR_NOCONNECTION : S_OK;
}

void DirectPlayClient::SetLocalPlayerInfo(const std::string& name, const void*, uint32_t) {
  // The layer keeps no player information; the name travels in the connect data.
  mLocalPlayerName = name;
}

// A client's sends go to the server alone, so the no-loopback flag has no use here and is masked
// out. Callers can thus pass the same flags to either kind of session.
HRESULT DirectPlayClient::Send(const void* data, uint32_t size, uint32_t flags) {
  if (!mClient)
    return DPNERR_UNINITIALIZED;
  DPN_BUFFER_DESC buffer{size, static_cast<const uint8_t*>(data)};
  DPNHANDLE handle = 0;
  return mClient->Send(&buffer, 1, 0, nullptr, &handle, flags & ~DPNSEND_NOLOOPBACK);
}

HRESULT DirectPlayClient::SendToServer(const void* data, uint32_t size, uint32_t flags) {
  return Send(data, size, flags);
}

void DirectPlayClient::ReturnBuffer(DPNHANDLE handle) {
  if (mClient)
    mClient->ReturnBuffer(handle, 0);
}

std::string DirectPlayClient::GetLocalPlayerName() const { return mLocalPlayerName; }

// Returns a copy of the references, so the caller can walk the list without the lock and the
// records stay alive even if a new search clears mHosts.
std::vector<cRefPtr<NetHostRecord>> DirectPlayClient::HostList() const {
  std::lock_guard<std::recursive_mutex> hold(mLock);
  return mHosts;
}

bool DirectPlayClient::GetConnectionInfo(DPN_CONNECTION_INFO* info) {
  return mClient && !Failed(mClient->GetConnectionInfo(info, 0));
}

bool DirectPlayClient::GetSendQueueInfo(uint32_t* messages, uint32_t* bytes, uint32_t flags) {
  return mClient && !Failed(mClient->GetSendQueueInfo(messages, bytes, flags));
}

HRESULT DirectPlayClient::GetServerAddress(DpAddress* address) {
  return mClient ? mClient->GetServerAddress(address, 0) : DPNERR_NOCONNECTION;
}

// Static because the layer takes a plain function and hands back the context given to Initialize.
// State is written before its event is set, so a thread woken by the event finds it complete.
HRESULT DirectPlayClient::MessageHandler(void* context, uint32_t messageId, void* message) {
  auto* self = static_cast<DirectPlayClient*>(context);
  switch (messageId) {
  case DPN_MSGID_CONNECT_COMPLETE: {
    const auto* m = static_cast<const DPNMSG_CONNECT_COMPLETE*>(message);
    {
      std::lock_guard<std::recursive_mutex> hold(self->mLock);
      self->mConnectResult = m->hResultCode;
      self->mLocalComputerId = 0;
      // The host's reply is used when it has exactly the expected size: the code first, then the
      // computer id. A reply of {kConnectAccepted, 3} makes this computer 3, while
      // {kConnectAccepted, 0} is turned into kConnectNone, as 0 belongs to the host.
      if (m->pvApplicationReplyData != nullptr && m->dwApplicationReplyDataSize == kConnectAnswerSize) {
        const auto* reply = static_cast<const uint8_t*>(m->pvApplicationReplyData);
        self->mAnswerCode = reply[0];
        if (reply[0] == kConnectAccepted) {
          // An acceptance must give a client's computer id; any other is no acceptance.
          if (reply[1] >= 1 && reply[1] <= kMaxComputerId)
            self->mLocalComputerId = reply[1];
          else
            self->mAnswerCode = kConnectNone;
        }
      } else {
        // Without a usable reply the layer's own result decides: a rejection or a full session
        // reads as full, and success or any other failure gives no code.
        self->mAnswerCode = m->hResultCode == DPNERR_HOSTREJECTEDCONNECTION || m->hResultCode == DPNERR_SESSIONFULL
                                ? kConnectSessionFull
                                : kConnectNone;
      }
    }
    self->mConnectEvent.Set();
    break;
  }
  case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
    const auto* m = static_cast<const DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
    const DPN_APPLICATION_DESC* desc = m->pApplicationDescription;
    if (desc == nullptr)
      break;
    std::lock_guard<std::recursive_mutex> hold(self->mLock);
    // A host can answer one search repeatedly, so sessions are told apart by their instance GUID.
    // The first answer is kept: later ones do not refresh latency or player counts, and they raise
    // neither callback nor event.
    for (const auto& known : self->mHosts)
      if (known->instance == desc->guidInstance)
        return S_OK;
    cRefPtr<NetHostRecord> record(new NetHostRecord);
    // The cRefPtr holds its own reference, so the one from creation is given up here; otherwise
    // the record would outlive the last list that holds it.
    record->Release();
    record->owner = self;
    record->userContext = m->pvUserContext;
    if (m->pAddressSender != nullptr)
      record->hostAddress = *m->pAddressSender;
    if (m->pAddressDevice != nullptr)
      record->deviceAddress = *m->pAddressDevice;
    record->currentPlayers = desc->dwCurrentPlayers;
    record->maxPlayers = desc->dwMaxPlayers;
    record->instance = desc->guidInstance;
    record->latency = m->dwRoundTripLatencyMS;
    record->sessionName = WideToAnsi(desc->pwszSessionName);
    record->passwordRequired = (desc->dwFlags & DPNSESSION_REQUIREPASSWORD) != 0;
    self->mHosts.push_back(record);
    // Runs on the handler's thread with mLock held. The mutex is recursive, so the callback may
    // call HostList, which already contains the record, but it must not wait for another thread
    // that needs the lock. To keep the record it has to take its own reference.
    if (self->mCallback != nullptr)
      self->mCallback(record.Get(), self->mCallbackUser);
    self->mEnumerationEvent.Set();
    break;
  }
  case DPN_MSGID_RECEIVE:
    self->HandleReceive(*static_cast<const DPNMSG_RECEIVE*>(message));
    break;
  case DPN_MSGID_TERMINATE_SESSION: {
    {
      std::lock_guard<std::recursive_mutex> hold(self->mLock);
      // No method of this class clears the flag again, so from here on RequestComputerList refuses
      // at once.
      self->mSessionLost = true;
      const auto* terminate = static_cast<const DPNMSG_TERMINATE_SESSION*>(message);
      self->mSessionLostResult = terminate->hResultCode;
      if (terminate->pvTerminateData != nullptr && terminate->dwTerminateDataSize == 2) {
        // The low byte comes first, as KickPlayer writes it: bytes 0x02, 0x01 give 0x0102. With
        // data of another size the reason is left as it was.
        const auto* word = static_cast<const uint8_t*>(terminate->pvTerminateData);
        self->mSessionLostReason = static_cast<uint16_t>(word[0] | word[1] << 8);
      }
    }
    // A joiner waiting for the player list learns of the end as well.
    self->mPlayerListEvent.Set();
    break;
  }
  default:
    break;
  }
  return S_OK;
}

// The first byte selects the packet type; unknown types and empty packets are dropped. Packets
// that fail to parse change nothing.
void DirectPlayClient::HandleReceive(const DPNMSG_RECEIVE& receive) {
  const uint8_t* data = receive.pReceiveData;
  const size_t size = receive.dwReceiveDataSize;
  if (data == nullptr || size == 0)
    return;
  switch (data[0]) {
  case kPacketPlayerJoined:
    if (auto record = ParsePlayerJoined(data, size)) {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      OnComputerJoined(*record);
    }
    break;
  case kPacketPlayerLeft:
    if (auto left = ParsePlayerLeft(data, size)) {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      OnComputerLeft(*left);
    }
    break;
  case kPacketTick: {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    StoreTickMessage(data, receive);
    // Counts each tick packet's bytes, whether or not StoreTickMessage kept it.
    mTickBytesReceived += size;
    break;
  }
  case kPacketSessionMessage: {
    // One lock covers both steps, so no tick message can be stored between the clearing and the
    // queueing of the start. The size is tested before data[1] is read; a one-byte packet is still
    // passed on to the queue.
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // What came before the start of a game belongs to the game before it.
    if (size >= 2 && data[1] == kSessionStartGame)
      ForgetTickMessages();
    QueueSessionMessage(data, receive);
    break;
  }
  case kPacketPlayerList: {
    auto records = ParsePlayerList(data, size);
    // A malformed list leaves the event unset, so RequestComputerList goes on waiting for a good
    // one or for its time limit.
    if (!records)
      break;
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      // The list is the full truth: listed computers are added or updated, then the rest are
      // removed. With 10, 11 and 12 known and 10, 12 and 13 listed, 13 joins and 11 goes.
      std::vector<DPNID> listed;
      for (const PlayerRecord& record : *records) {
        OnComputerJoined(record);
        listed.push_back(record.playerId);
      }
      for (auto it = mComputersByPlayer.begin(); it != mComputersByPlayer.end();) {
        if (std::find(listed.begin(), listed.end(), it->first) != listed.end()) {
          ++it;
          continue;
        }
        // A computer sits in two maps, so it is also removed here, matched by pointer. This has to
        // happen before the outer erase, since it->second is needed for the comparison. Each erase
        // returns the next valid iterator.
        for (auto byId = ConnectedComputers.begin(); byId != ConnectedComputers.end();) {
          if (byId->second.Get() == it->second.Get())
            byId = ConnectedComputers.erase(byId);
          else
            ++byId;
        }
        it = mComputersByPlayer.erase(it);
      }
    }
    // Set after both maps are up to date, so the thread in RequestComputerList wakes to the
    // finished list.
    mPlayerListEvent.Set();
    break;
  }
  case kPacketSyncRecords: {
    {
      std::lock_guard<std::recursive_mutex> hold(mLock);
      mSyncBytesReceived += size;
    }
    ReceiveSyncRecords(data, size);
    break;
  }
  default:
    break;
  }
}

} // namespace net

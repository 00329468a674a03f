// The shared part of the client and server transports: the computers, their tick messages,
// the queued session messages and the joined and left events.
#include "net/netsession.h"

#include "platform/codepage.h"
#include "utils/dbgsync.h"

namespace net {

using platform::net::DPNMSG_RECEIVE;

// Keeps the records both transports share. A join files one computer under its player id and its
// computer id, and a leave takes it out of both maps; each also queues an event. Received payloads
// are copied either into a computer's tick messages or into the session message list. Apart from
// the destructor and GetSessionName, the members here take no lock themselves, so the caller must
// hold it. The check-point recorder's sends reach the live session through the hook installed at
// the end.
cRefPtr<NetSession> gNetSession;

const platform::net::GUID kApplicationGuid = {0x4D4F4B32, 0x4E45, 0x5432, {0x9A, 0x61, 0x3C, 0x0E, 0x51, 0x7B, 0x22, 0xD4}};

NetSession::~NetSession() {
  std::lock_guard<std::recursive_mutex> hold(mLock);
  // Computers hold a pointer back to this session only; they may outlive it through other
  // references, so the pointer is cleared.
  for (auto& [id, computer] : mComputersByPlayer)
    computer->owner = nullptr;
  for (auto& [id, computer] : ConnectedComputers)
    computer->owner = nullptr;
}

NetComputer* NetSession::FindComputer(DPNID playerId) const {
  auto it = mComputersByPlayer.find(playerId);
  return it == mComputersByPlayer.end() ? nullptr : it->second.Get();
}

std::string NetSession::GetSessionName() const {
  std::lock_guard<std::recursive_mutex> hold(mLock);
  return mSessionName;
}

NetComputer* NetSession::FindPlayer(int32_t computerId) const {
  auto it = ConnectedComputers.find(computerId);
  return it == ConnectedComputers.end() ? nullptr : it->second.Get();
}

// The bytes are copied into the record's own vector, so reading them later does not depend on the
// layer's receive buffer; the handle is only noted.
NetBuffer NetSession::CopyReceive(const uint8_t* payload, const DPNMSG_RECEIVE& receive) {
  NetBuffer buffer;
  buffer.owner = this;
  buffer.bufferHandle = receive.hBufferHandle;
  buffer.data.assign(payload, payload + receive.dwReceiveDataSize);
  buffer.sender = receive.dpnidSender;
  buffer.playerContext = receive.pvPlayerContext;
  return buffer;
}

void NetSession::FreeQueuedMessages() {
  for (NetBuffer& buffer : mReceivedMessages)
    buffer.Free();
  mReceivedMessages.clear();
}

// Both maps are walked because OnComputerLeft leaves GameComputers alone: a computer that has left
// can still be there with stored ticks.
void NetSession::ForgetTickMessages() {
  for (auto& [id, computer] : ConnectedComputers)
    computer->tickMessages.clear();
  for (auto& [id, computer] : GameComputers)
    computer->tickMessages.clear();
}

void NetSession::QueueSessionMessage(const uint8_t* payload, const DPNMSG_RECEIVE& receive) {
  mReceivedMessages.push_back(CopyReceive(payload, receive));
}

bool NetSession::StoreTickMessage(const uint8_t* payload, const DPNMSG_RECEIVE& receive) {
  const auto header = ParseTickHeader(payload, receive.dwReceiveDataSize);
  if (!header)
    return false;
  NetComputer* computer = FindPlayer(header->computerId);
  if (computer == nullptr)
    return false;
  auto it = computer->tickMessages.find(header->tick);
  if (it != computer->tickMessages.end()) {
    it->second = CopyReceive(payload, receive); // a later message for the tick replaces it
    return true;
  }
  // Tested only after the replacement above, so a full computer still accepts a newer copy of a
  // tick it holds; with 64 ticks stored, a 65th different one is refused.
  if (computer->tickMessages.size() >= NetComputer::kMaxStoredTicks)
    return false;
  computer->tickMessages.emplace(header->tick, CopyReceive(payload, receive));
  return true;
}

NetComputer* NetSession::OnComputerJoined(const PlayerRecord& record) {
  // A repeated record for a known player id updates the state alone: name and ids stay, and no
  // second joined event is queued.
  if (NetComputer* known = FindComputer(record.playerId)) {
    known->state = record.state;
    return known;
  }
  cRefPtr<NetComputer> computer(new NetComputer);
  computer->Release(); // the counted pointer holds the one reference
  computer->owner = this;
  computer->playerId = record.playerId;
  computer->computerId = record.computerId;
  computer->state = record.state;
  computer->name = FilterPlayerName(record.name);
  computer->lowerName = LowerCaseCopy(computer->name);
  mComputersByPlayer[record.playerId] = computer;
  ConnectedComputers[record.computerId] = computer;
  // The own player id is learned here by matching computer ids, so GetLocalComputerId must already
  // give the right id when the own record arrives.
  if (record.computerId == GetLocalComputerId())
    mLocalPlayerId = record.playerId;
  mEvents.push_back({kNetEventJoined, computer->name, record.computerId, 0});
  return computer.Get();
}

void NetSession::OnComputerLeft(const PlayerLeft& record) {
  cRefPtr<NetComputer> found;
  auto it = mComputersByPlayer.find(record.playerId);
  if (it != mComputersByPlayer.end()) {
    // This reference keeps the computer alive once the map entry is erased, so the pointer
    // comparison below stays valid.
    found = it->second;
    mEvents.push_back({kNetEventLeft, found->name, record.computerId, record.reason});
    mComputersByPlayer.erase(it);
  }
  // Searched by pointer, not by the record's computer id, so an entry that now belongs to another
  // computer stays. For an unknown player id, found is null and no joined computer matches.
  for (auto byId = ConnectedComputers.begin(); byId != ConnectedComputers.end(); ++byId) {
    if (byId->second.Get() == found.Get()) {
      ConnectedComputers.erase(byId);
      break;
    }
  }
}

bool GetAddressHostName(const platform::net::DpAddress& address, std::string* text) {
  using namespace platform::net;
  text->clear();
  uint32_t size = 0, type = 0;
  // The first call passes no buffer and is expected to fail as too small, which yields the size in
  // bytes.
  if (address.GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type) != DPNERR_BUFFERTOOSMALL || size == 0)
    return false;
  // Bytes are rounded up to UTF-16 units plus one spare: 10 bytes give 6 units, 11 give 7. The
  // spare holds the terminator set below, so no character is overwritten.
  std::vector<char16_t> wide((size + 1) / 2 + 1, u'\0');
  if (Failed(address.GetComponentByName(DPNA_KEY_HOSTNAME, wide.data(), &size, &type)) ||
      type != DPNA_DATATYPE_STRING)
    return false;
  wide.back() = u'\0';
  *text = WideToAnsi(wide.data());
  return true;
}

std::string WideToAnsi(const char16_t* text) {
  return text == nullptr ? std::string() : platform::Utf16ToCp1250(text);
}

std::u16string AnsiToWide(const std::string& text) { return platform::Cp1250ToUtf16(text); }

} // namespace net

namespace net {

namespace {

void SendSyncRecords(const uint8_t* data, size_t size, uint32_t flags) {
  // The local reference keeps the session alive through Send even if gNetSession is replaced
  // meanwhile; without a session the records are dropped.
  cRefPtr<NetSession> session = gNetSession;
  if (session)
    session->Send(data, static_cast<uint32_t>(size), flags);
}

} // namespace

void InstallSyncHooks() { SetSyncNetSend(&SendSyncRecords); }

} // namespace net

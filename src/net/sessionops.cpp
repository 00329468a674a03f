// The lobby and game operations of the session.
#include "net/sessionops.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "net/directplayserver.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionmessages.h"
#include "utils/timer.h"

#include <algorithm>
#include <vector>

namespace net {

namespace {

// Null without a session and null on a client, so one test of the result covers both refusals in
// the server-only operations.
DirectPlayServer* Server() { return dynamic_cast<DirectPlayServer*>(gNetSession.Get()); }

template <size_t N> void Send(const std::array<uint8_t, N>& message) {
  if (gNetSession)
    gNetSession->Send(message.data(), static_cast<uint32_t>(N), kSendSession);
}

template <size_t N> void SendToServer(const std::array<uint8_t, N>& message) {
  if (gNetSession)
    gNetSession->SendToServer(message.data(), static_cast<uint32_t>(N), kSendSession);
}

// Slot 0 is refused along with everything above 15. The callers test this before the number is
// used as an index into the slot table.
bool IsSlot(int32_t slot) { return slot >= 1 && slot <= 15; }

// A player of the game played by a human on the network: in use, not the computer player's.
cPlayer* HumanNetworkPlayer(int32_t player) {
  if (player < 1)
    return nullptr;
  cPlayer* found = gGame.PlayerAt(player);
  return found != nullptr && found->InUse && found->AIEnabled == 0 ? found : nullptr;
}

// The message names computers, not players, so the player number is translated first. A player who
// is not a human on the network goes out as -1, and the result is true either way.
bool SendAlliance(int32_t code, int32_t player, int32_t requester) {
  const int32_t target = NetPlayerIdToComputerIdImpl(player);
  SendToServer(BuildAlliance(code, requester, target));
  return true;
}

} // namespace

void BroadcastSlotTable() {
  DirectPlayServer* server = Server();
  if (server == nullptr)
    return;
  // Filled under the lock and sent after it is released, so the slots and relations belong to one
  // moment and the lock is not held here during the send.
  LongSessionMessage message;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    message = BuildSlotTable(server->mSlotTable, server->mRelations);
  }
  Send(message);
}

bool NetSendStartGameImpl() {
  DirectPlayServer* server = Server();
  if (server == nullptr)
    return false;
  std::vector<DPNID> slotless;
  LongSessionMessage message;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    // The message and the search for slotless computers both read this one copy, so the computers
    // told to go are exactly those absent from the table that is sent.
    const PlayerSlotTable slots = server->mSlotTable;
    message = BuildStartGame(slots, server->mRelations);
    // Set under the same lock that covers building the message, so no other holder of the lock can
    // change the table between the two.
    server->mGameInProgress = 1;
    // A game before this one in the session leaves nothing behind: its last ticks, its open
    // questions of alliance.
    server->ForgetTickMessages();
    for (auto& row : server->mPendingAllianceRequests)
      row.fill(0);
    // The loop only collects ids; the kicks follow once the lock is released and the map is no
    // longer being walked. With computers 0, 5 and 6 connected and only 0 and 5 in the table, the
    // player id of computer 6 is collected.
    for (const auto& [playerId, computer] : server->mComputersByPlayer) {
      const bool holdsSlot =
          std::find(slots.begin(), slots.end(), static_cast<uint8_t>(computer->computerId)) != slots.end();
      // The host's own player is never disconnected.
      if (!holdsSlot && playerId != server->GetLocalPlayerId())
        slotless.push_back(playerId);
    }
  }
  for (const DPNID player : slotless)
    server->KickPlayer(player, kKickNoSlot);
  Send(message);
  return true;
}

bool NetTakePlayerImpl(int32_t slot, bool take) {
  if (!IsSlot(slot) || !gNetSession)
    return false;
  DirectPlayServer* server = Server();
  if (server == nullptr) {
    // The second argument says whether the slot is given up, hence the negation. True means here
    // that the request was handed to the session, not that the slot was granted.
    Send(BuildTakeSlot(slot, !take));
    return true;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    PlayerSlotTable& slots = server->mSlotTable;
    if (take) {
      // An entry of 0 stands for the server's own computer. While one exists, another take is
      // refused, so changing slots means giving up the old one first.
      if (std::find(slots.begin(), slots.end(), 0) != slots.end())
        return false;
      // A slot that is not free keeps its holder. The table is still broadcast and the answer is
      // still true, so the caller learns the outcome from the table, not from the result.
      if (slots[slot] == kSlotFree)
        slots[slot] = 0;
    } else if (slots[slot] == 0) {
      // Reached only when the slot holds 0, so giving up cannot free a slot that belongs to
      // another computer or to the computer player.
      slots[slot] = kSlotFree;
    }
  }
  BroadcastSlotTable();
  return true;
}

bool NetRemovePlayerImpl(int32_t slot, bool onlyComputerPlayer) {
  DirectPlayServer* server = Server();
  if (server == nullptr || !IsSlot(slot))
    return false;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    // The test and the change share one lock, so the holder cannot change in between. Without
    // onlyComputerPlayer the slot is freed whoever holds it, and a computer that held it stays
    // connected.
    if (onlyComputerPlayer && server->mSlotTable[slot] != kSlotComputerPlayer)
      return false;
    server->mSlotTable[slot] = kSlotFree;
  }
  BroadcastSlotTable();
  return true;
}

bool NetSetComputerPlayerImpl(int32_t slot) {
  DirectPlayServer* server = Server();
  if (server == nullptr || !IsSlot(slot))
    return false;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    // Replaces whatever the slot held, a connected computer's id included.
    server->mSlotTable[slot] = kSlotComputerPlayer;
  }
  BroadcastSlotTable();
  return true;
}

bool NetSetRelationImpl(int32_t a, int32_t b, int32_t relation, int32_t flag, bool bothWays) {
  if (Server() == nullptr || !IsSlot(a) || !IsSlot(b))
    return false;
  // Nothing is changed here: the relation goes out as a request. Any flag other than 0 counts as
  // set, so 1 and 2 build the same message.
  SendToServer(BuildSetRelation(a, b, RelationByte(relation, flag != 0), bothWays));
  return true;
}

int32_t NetPlayerIdToComputerIdImpl(int32_t player) {
  const cPlayer* found = HumanNetworkPlayer(player);
  return found != nullptr ? found->ComputerId : -1;
}

int32_t NetComputerIdToPlayerIdImpl(int32_t computer) {
  // PlayerCount is one past the last player: with 5, players 1 to 4 are searched. If players 2 and
  // 4 share a computer, the answer is 2.
  for (int32_t player = 1; player < gGame.PlayerCount; ++player) {
    const cPlayer* found = HumanNetworkPlayer(player);
    if (found != nullptr && found->ComputerId == computer)
      return player;
  }
  return -1;
}

bool NetCreateAllianceImpl(int32_t player) { return SendAlliance(kAllianceRequest, player, 0); }

bool NetBreakAllianceImpl(int32_t player) { return SendAlliance(kAllianceBreak, player, 0); }

bool NetSendAllianceReplyImpl(int32_t player, bool accept) {
  // The requester's computer, and this computer (the local player's) as the replier.
  const int32_t requester = NetPlayerIdToComputerIdImpl(player);
  // Without a local player the reply still goes out, with -1 as the replier.
  const int32_t replier = gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ComputerId : -1;
  SendToServer(BuildAlliance(accept ? kAllianceAccept : kAllianceRefuse, requester, replier));
  return true;
}

bool NetExistsAllianceImpl(int32_t a, int32_t b) {
  // Both limits are needed before the table is indexed: the count excludes players not in this
  // game, kPlayerSlots keeps the index within the array. Only the direction from a to b is read.
  if (a < 1 || b < 1 || a >= gGame.PlayerCount || b >= gGame.PlayerCount || a >= cGame::kPlayerSlots ||
      b >= cGame::kPlayerSlots)
    return false;
  return gGame.Relations[a][b] == kRelationAllied;
}

bool NetSetStateImpl(uint32_t state) {
  if (!gNetSession)
    return true;
  // Only the low byte counts, so 259 (256 + 3) is the same state as 3 and is not sent again after
  // it.
  const uint8_t byte = static_cast<uint8_t>(state);
  {
    std::lock_guard<std::recursive_mutex> hold(gNetSession->Lock());
    if (gNetSession->mLastStateSent == byte)
      return true;
    // Recorded under the lock before sending, so two threads reporting the same state produce one
    // message.
    gNetSession->mLastStateSent = byte;
  }
  Send(BuildSetState(gNetSession->GetLocalPlayerId(), byte));
  return true;
}

bool NetPlayerDefeatedImpl(int32_t player) {
  if (Server() == nullptr)
    return false;
  Send(BuildPlayerDefeated(player));
  return true;
}

bool NetPingImpl() {
  if (Server() == nullptr)
    return false;
  Send(BuildPing(GetTimeMs()));
  return true;
}

bool NetGameFinishedImpl(const std::array<uint32_t, 16>& results) {
  if (Server() == nullptr)
    return false;
  // Zeroed at the start: row 0 and the rows of players not in use go out as zeros.
  std::array<std::array<uint32_t, 2>, kPlayerSlotCount> totals{};
  for (int32_t player = 1; player < gGame.PlayerCount && player < cGame::kPlayerSlots; ++player) {
    const cPlayer* found = gGame.PlayerAt(player);
    if (found != nullptr && found->InUse)
      totals[player] = {static_cast<uint32_t>(found->NatezilSuroviny), static_cast<uint32_t>(found->NatezilZlata)};
  }
  Send(BuildGameFinished(results, totals));
  return true;
}

bool NetSetObserverMessageModeImpl(int32_t mode) {
  DirectPlayServer* server = Server();
  // Any other mode is refused and the current one stays in force.
  if (server == nullptr || (mode != 0 && mode != 1))
    return false;
  server->mObserverMessageMode = static_cast<uint32_t>(mode);
  return true;
}

bool NetGetObserverMessageModeImpl() {
  const DirectPlayServer* server = Server();
  // False means mode 0 on a server, but also that this computer is no server.
  return server != nullptr && server->mObserverMessageMode == 1;
}

bool NetSendMessageImpl(const std::string& text, const uint8_t* recipients, bool toAll) {
  SendToServer(BuildChat(text, recipients, toAll));
  return true;
}

bool NetKickImpl(int32_t computer) {
  DirectPlayServer* server = Server();
  if (server == nullptr)
    return false;
  // The id is copied out under the lock because the found computer may be used only while it is
  // held; the kick then runs without it.
  DPNID player = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    const NetComputer* found = server->FindPlayer(computer);
    if (found == nullptr)
      return false;
    player = found->playerId;
  }
  server->KickPlayer(player);
  return true;
}

} // namespace net

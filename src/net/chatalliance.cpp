// Chat routing and the alliance protocol: the server stamps every chat line with its author and
// decides who hears it; an alliance is asked for, forwarded to the asked computer, answered
// there and only then made by the server, which tells everybody.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "net/directplayserver.h"
#include "net/dispatcher.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionmessages.h"
#include "net/sessionops.h"
#include "papers2/markuplayout.h"

#include <cstring>
#include <vector>

namespace net {

namespace {

// Chat layout: the author's player id, the mode, 16 recipient flags, the to-all flag, the text.
constexpr size_t kChatAuthor = 4;
constexpr size_t kChatMode = 8;
constexpr size_t kChatRecipients = 9;
constexpr size_t kChatToAll = 25;
constexpr size_t kChatText = 26;
constexpr size_t kChatTextEnd = 225;

// Alliance layout: the code, the requester's computer, the asked (or answering) computer.
constexpr size_t kAllianceCode = 4;
constexpr size_t kAllianceRequester = 8;
constexpr size_t kAllianceTarget = 12;

constexpr uint8_t kRelationCodeAllied = 0;
constexpr uint8_t kRelationCodeHostile = 1;

bool IsComputerIndex(int32_t id) { return id >= 0 && id < static_cast<int32_t>(kPlayerSlotCount); }

// The human player of a computer: the highest slot 1.. in use, not the computer player's,
// played on that computer; -1 for none.
int32_t HumanPlayerOf(int32_t computer) {
  int32_t found = -1;
  for (int32_t p = 1; p < gGame.PlayerCount && p < cGame::kPlayerSlots; ++p) {
    const cPlayer* player = gGame.PlayerAt(p);
    if (player != nullptr && player->InUse && player->AIEnabled == 0 && player->ComputerId == computer)
      found = p;
  }
  return found;
}

int32_t ReadField(const uint8_t* payload, size_t offset) {
  return static_cast<int32_t>(ReadMessageU32(payload + offset));
}

// ---- chat ----

struct Author {
  std::string name;
  int32_t id = -1;
  bool observer = false;
};

// The server decides who gets the line and whether it shows it itself; the author's name is
// emptied when it does not.
void RouteChat(DirectPlayServer& server, uint8_t* payload, uint32_t size, Author& author) {
  const uint32_t observerMode = server.mObserverMessageMode;
  if (author.observer && observerMode == 0)
    payload[kChatMode] = 0;
  if (payload[kChatToAll] != 0)
    payload[kChatMode] = 0;

  std::vector<DPNID> recipients;
  bool shown = true;
  if (payload[kChatMode] == 0) {
    if (payload[kChatToAll] != 0 || !author.observer || observerMode == 0) {
      server.Send(payload, size, kSendTick);
      return;
    }
    // Observers are kept among themselves.
    std::lock_guard<std::recursive_mutex> hold(server.Lock());
    for (const auto& [id, computer] : server.ConnectedComputers) {
      if (computer->playerId == server.GetLocalPlayerId())
        shown = computer->observer != 0;
      else if (computer->observer != 0)
        recipients.push_back(computer->playerId);
    }
  } else if (payload[kChatMode] == 1) {
    shown = false;
    std::lock_guard<std::recursive_mutex> hold(server.Lock());
    for (const auto& [id, computer] : server.ConnectedComputers) {
      const bool chosen = IsComputerIndex(computer->computerId) && payload[kChatRecipients + computer->computerId] != 0 &&
                          (!author.observer || computer->observer != 0);
      if (!chosen)
        continue;
      if (computer->playerId == server.GetLocalPlayerId())
        shown = true;
      else
        recipients.push_back(computer->playerId);
    }
  }
  // Any other mode reaches nobody but the server.
  if (!shown)
    author.name.clear();
  for (const DPNID recipient : recipients)
    server.SendToPlayer(recipient, payload, size, kSendTick);
}

// ---- alliances ----

// The look-ups of a server's step: the requester's and the other computer's human players, with
// the requester's computer id written into the requester field.
struct AlliancePair {
  int32_t a = -1;
  int32_t b = -1;
  DPNID otherPlayer = 0;
};

AlliancePair LookUpPair(uint8_t* payload, const NetComputer* requester, const NetComputer* other) {
  AlliancePair pair;
  if (requester == nullptr || other == nullptr)
    return pair;
  WriteMessageU32(payload + kAllianceRequester, static_cast<uint32_t>(requester->computerId));
  pair.a = HumanPlayerOf(requester->computerId);
  pair.b = HumanPlayerOf(other->computerId);
  pair.otherPlayer = other->playerId;
  return pair;
}

bool IsPair(const AlliancePair& pair) { return pair.a >= 1 && pair.b >= 1 && pair.a != pair.b; }

uint8_t RelationCode(const DirectPlayServer& server, const AlliancePair& pair) {
  return server.mRelations[static_cast<size_t>(pair.a) * kPlayerSlotCount + static_cast<size_t>(pair.b)] & 3;
}

void SetCode(uint8_t* payload, int32_t code) { WriteMessageU32(payload + kAllianceCode, static_cast<uint32_t>(code)); }

// Request and Break: the sender asks about the computer of the target field.
void HandleRequestOrBreak(DirectPlayServer& server, uint8_t* payload, uint32_t size, DPNID sender, int32_t code) {
  AlliancePair pair;
  {
    std::lock_guard<std::recursive_mutex> hold(server.Lock());
    pair = LookUpPair(payload, server.FindComputer(sender), server.FindPlayer(ReadField(payload, kAllianceTarget)));
  }
  if (!IsPair(pair))
    return;
  if (code == kAllianceRequest) {
    const int32_t requester = ReadField(payload, kAllianceRequester);
    const int32_t asked = ReadField(payload, kAllianceTarget);
    if (RelationCode(server, pair) != kRelationCodeHostile || !IsComputerIndex(requester) || !IsComputerIndex(asked))
      return;
    server.mPendingAllianceRequests[requester][asked] = 1;
    SetCode(payload, kAllianceQuery);
    server.SendToPlayer(pair.otherPlayer, payload, size, kSendSession);
    return;
  }
  if (RelationCode(server, pair) != kRelationCodeAllied)
    return;
  NetSetRelationImpl(pair.a, pair.b, 0, 0, true);
  SetCode(payload, kAllianceBroken);
  server.Send(payload, size, kSendSession);
}

// Accept and Refuse: the sender answers the request of the computer of the requester field.
void HandleAnswer(DirectPlayServer& server, uint8_t* payload, uint32_t size, DPNID sender, int32_t code) {
  AlliancePair pair;
  {
    std::lock_guard<std::recursive_mutex> hold(server.Lock());
    const NetComputer* answering = server.FindComputer(sender);
    if (answering == nullptr)
      return;
    // The answer is always the sender's own: a computer cannot answer for another.
    WriteMessageU32(payload + kAllianceTarget, static_cast<uint32_t>(answering->computerId));
    pair = LookUpPair(payload, server.FindPlayer(ReadField(payload, kAllianceRequester)), answering);
  }
  const int32_t requester = ReadField(payload, kAllianceRequester);
  const int32_t answering = ReadField(payload, kAllianceTarget);
  if (!IsPair(pair) || RelationCode(server, pair) != kRelationCodeHostile || !IsComputerIndex(requester) ||
      !IsComputerIndex(answering) || server.mPendingAllianceRequests[requester][answering] == 0)
    return;
  server.mPendingAllianceRequests[requester][answering] = 0;
  if (code == kAllianceAccept) {
    NetSetRelationImpl(pair.a, pair.b, 2, 1, true);
    SetCode(payload, kAllianceCreated);
  } else {
    SetCode(payload, kAllianceRefused);
  }
  server.Send(payload, size, kSendSession);
}

void HandleQuery(NetSession& session, uint8_t* payload, uint32_t size) {
  const int32_t a = HumanPlayerOf(ReadField(payload, kAllianceRequester));
  const int32_t b = HumanPlayerOf(ReadField(payload, kAllianceTarget));
  if (a < 1 || b < 1 || gGame.ConsolePlayer == nullptr || gGame.ConsolePlayer != gGame.PlayerAt(b))
    return;
  const int32_t answer = RaiseScriptEvent("NetPlayerAllianceQuery", {EventInteger(a)});
  if (answer != 1 && answer != 2)
    return;
  SetCode(payload, answer == 1 ? kAllianceAccept : kAllianceRefuse);
  session.SendToServer(payload, size, kSendSession);
}

} // namespace

void DispatchChatMessage(uint8_t* payload, uint32_t size, DPNID sender) {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session || size <= kChatTextEnd)
    return;
  payload[kChatTextEnd] = 0;
  Author author;
  if (auto* server = dynamic_cast<DirectPlayServer*>(session.Get())) {
    WriteMessageU32(payload + kChatAuthor, sender);
    {
      std::lock_guard<std::recursive_mutex> hold(server->Lock());
      if (const NetComputer* computer = server->FindComputer(sender)) {
        author.name = computer->name;
        author.id = computer->computerId;
        author.observer = computer->observer != 0;
      }
    }
    RouteChat(*server, payload, size, author);
  } else {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    if (const NetComputer* computer = session->FindComputer(ReadMessageU32(payload + kChatAuthor))) {
      author.name = computer->name;
      author.id = computer->computerId;
    }
  }
  if (author.name.empty())
    return;
  const char* text = reinterpret_cast<const char*>(payload + kChatText);
  ScriptConstant recipients = EventInteger(0);
  if (payload[kChatMode] == 1)
    recipients = EventArray(EventIntegerArray(payload + kChatRecipients, kPlayerSlotCount).Get());
  RaiseScriptEvent("NetMessageReceived",
                   {EventText(StripMarkupTags(author.name)), EventInteger(author.id),
                    EventText(StripMarkupTags(std::string(text, strnlen(text, kChatTextEnd - kChatText)))), recipients,
                    EventInteger(payload[kChatToAll])});
}

void DispatchAllianceMessage(uint8_t* payload, uint32_t size, DPNID sender) {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session || size < kShortSessionMessageSize)
    return;
  const int32_t code = ReadField(payload, kAllianceCode);
  auto* server = dynamic_cast<DirectPlayServer*>(session.Get());
  // What a client sends the server asks for something; what the server tells about the protocol
  // only the server's own player sends.
  if (code >= kAllianceQuery && code <= kAllianceBroken && server != nullptr && sender != server->GetLocalPlayerId())
    return;
  switch (code) {
  case kAllianceRequest:
  case kAllianceBreak:
    if (server != nullptr)
      HandleRequestOrBreak(*server, payload, size, sender, code);
    break;
  case kAllianceAccept:
  case kAllianceRefuse:
    if (server != nullptr)
      HandleAnswer(*server, payload, size, sender, code);
    break;
  case kAllianceQuery:
    HandleQuery(*session, payload, size);
    break;
  case kAllianceCreated:
  case kAllianceRefused:
  case kAllianceBroken: {
    const int32_t a = HumanPlayerOf(ReadField(payload, kAllianceRequester));
    const int32_t b = HumanPlayerOf(ReadField(payload, kAllianceTarget));
    if (a >= 1 && b >= 1)
      RaiseScriptEvent("NetPlayerAllianceChanged", {EventInteger(a), EventInteger(b), EventInteger(code - kAllianceQuery)});
    break;
  }
  default: // codes above 7, and below 0
    break;
  }
}

} // namespace net

// The session message dispatcher and the main loop's session step.
#include "net/dispatcher.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/sgo.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/lockstep.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionmessages.h"
#include "net/sessionops.h"
#include "net/syncstate.h"
#include "papers2/markuplayout.h"
#include "platform/ui/messages.h"
#include "scripting/arrays.h"
#include "scripting/nativeargs.h"
#include "scripting/scriptloader.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <algorithm>

namespace net {

namespace {

constexpr const char* kScript = "MultiPlayer.scr";
// The step period a game starts with: a local game's. The lock step holds a tick back until every
// computer's message of the one before has come, which on a LAN takes a small part of a step, so a
// shorter period would run the game several times as fast as a local game (and its clocks, its
// water and its units with it). The bounds of a period a message sets.
constexpr int32_t kNetworkStepMs = 40;
constexpr uint32_t kShortestStepMs = 1;
constexpr uint32_t kLongestStepMs = 1000;
// A relation change takes effect this many ticks after it was sent.
constexpr uint32_t kRelationDelayTicks = 10;

// On the server: sends the payload as it now stands to every other computer.
void Relay(NetSession& session, const uint8_t* payload, uint32_t size) {
  if (session.IsServer())
    session.Send(payload, size, kSendTick);
}

// The subtypes that on the server only its own player sends (the start, the lobby table, the
// step period, defeats, the end, relation tables, dropped computers): a client's copy is forged.
bool OnlyFromTheServer(uint8_t subtype) {
  switch (subtype) {
  case kSessionStartGame:
  case kSessionSlotTable:
  case kSessionStepPeriod:
  case kSessionPlayerDefeated:
  case kSessionGameFinished:
  case kSessionRelationTable:
  case kSessionDropComputer:
    return true;
  default:
    return false;
  }
}

int32_t SenderComputer(NetSession& session, DPNID sender);

// The game's computers are the host and those that hold a slot of the start's table. A computer
// the host leaves out for holding no slot may still be connected here when the start arrives
// (its departure comes on its own way), and waiting for its ticks would stall the game.
void HandleStartGame(NetSession& session, const uint8_t* payload, DPNID from) {
  const int32_t host = SenderComputer(session, from);
  {
    std::lock_guard<std::recursive_mutex> hold(session.Lock());
    const uint8_t* slots = payload + 4;
    session.GameComputers.clear();
    for (const auto& [id, computer] : session.ConnectedComputers) {
      // A game before this one in the session leaves nothing behind: who was defeated or left
      // it, the relation changes it had still to apply, and the lobby's states (a ready mark
      // counts for one start: a computer still at the end of the last game when the host starts
      // this one is not ready for it).
      computer->observer = 0;
      computer->dropped = 0;
      computer->state = 0;
      if (id == host || std::find(slots, slots + kPlayerSlotCount, static_cast<uint8_t>(id)) != slots + kPlayerSlotCount)
        session.GameComputers.emplace(id, computer);
    }
    session.mLocalPlayerDefeated = 0;
    session.mLastStateSent = 0;
    session.PendingRelationTables.clear();
  }
  EmptySyncNetBuffer();
  gSyncLog.Reset();
  gSyncLost = 0;
  gSyncLostComputers.clear();
  gTickChecksums.clear();
  gWorld.mapa.ApplyStartGameSlots(payload + 4, payload + 20);
  RaiseScriptEvent("NetMapStarted", {EventInteger(0)});
  gGame.ApplySpeed(kNetworkStepMs);
  gGame.Unpause();
  gGame.LockStepRunning = true;
}

void HandleSetState(NetSession& session, uint8_t* payload, uint32_t size, DPNID sender) {
  {
    std::lock_guard<std::recursive_mutex> hold(session.Lock());
    if (session.IsServer())
      WriteMessageU32(payload + 4, sender);
    if (NetComputer* computer = session.FindComputer(ReadMessageU32(payload + 4)))
      computer->state = payload[8];
    Relay(session, payload, size);
  }
  // One value, Integer 0, where the slot table's call passes two arrays: the script tells the
  // two calls apart by it (a parameter left without a value cannot be read).
  RaiseScriptEvent("NetUpdateOccupationInformationsData", {EventInteger(0)});
}

void HandleTakeSlot(NetSession& session, const uint8_t* payload, uint32_t size, DPNID sender) {
  auto* server = dynamic_cast<DirectPlayServer*>(&session);
  if (server == nullptr)
    return;
  const auto take = ReadTakeSlot(payload, size);
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    const NetComputer* computer = server->FindComputer(sender);
    if (computer != nullptr && take && take->slot >= 1 && take->slot <= 15) {
      PlayerSlotTable& slots = server->mSlotTable;
      const auto id = static_cast<uint8_t>(computer->computerId);
      if (take->release) {
        if (slots[take->slot] == id)
          slots[take->slot] = kSlotFree;
      } else if (std::find(slots.begin(), slots.end(), id) == slots.end() && slots[take->slot] == kSlotFree) {
        slots[take->slot] = id;
      }
    }
  }
  BroadcastSlotTable();
}

void HandleSlotTable(NetSession& session, const uint8_t* payload) {
  cRefPtr<ScriptNormalArray> names = AdoptRef(new ScriptNormalArray);
  cRefPtr<ScriptNormalArray> relations = AdoptRef(new ScriptNormalArray);
  {
    std::lock_guard<std::recursive_mutex> hold(session.Lock());
    for (size_t i = 0; i < kPlayerSlotCount; ++i) {
      const uint8_t b = payload[4 + i];
      std::string name;
      if (b == kSlotComputerPlayer)
        name = "A_AI";
      else if (b == kSlotFree)
        name.clear();
      else if (b == session.GetLocalComputerId())
        name = "C_" + StripMarkupTags(session.GetLocalPlayerName());
      else if (const NetComputer* computer = session.FindPlayer(b))
        name = "P_" + StripMarkupTags(computer->name);
      else
        name = "P_UNKNOWN";
      names->SetElement(static_cast<int32_t>(i), EventText(std::move(name)));
      cRefPtr<ScriptNormalArray> row = EventIntegerArray(payload + 20 + 16 * i, kPlayerSlotCount);
      relations->SetElement(static_cast<int32_t>(i), EventArray(row.Get()));
    }
  }
  if (!gGame.LockStepRunning)
    RaiseScriptEvent("NetUpdateOccupationInformationsData", {EventArray(names.Get()), EventArray(relations.Get())});
}

void HandleFreeSlots(NetSession& session, const uint8_t* payload, uint32_t size, DPNID sender) {
  const auto slots = ReadFreeSlots(payload, size);
  if (!slots)
    return;
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  const NetComputer* computer = session.FindComputer(sender);
  if (computer == nullptr || computer->computerId < 0 || computer->computerId >= SGO::kAckComputers)
    return;
  for (const uint16_t slot : *slots)
    if (slot < kFreeSlotLimit)
      gWorld.slotAcknowledged[slot][computer->computerId] = 1;
}

void HandlePlayerDefeated(NetSession& session, const uint8_t* payload) {
  const int32_t p = static_cast<int32_t>(ReadMessageU32(payload + 4));
  std::string name;
  bool local = false;
  bool computerPlayer = false;
  {
    std::lock_guard<std::recursive_mutex> hold(session.Lock());
    cPlayer* player = gGame.PlayerAt(p);
    if (player == nullptr || !player->InUse || player->ComputerId == -1)
      return;
    player->Defeated = 1;
    computerPlayer = player->AIEnabled != 0;
    if (!computerPlayer) {
      NetComputer* computer = session.FindPlayer(player->ComputerId);
      if (computer == nullptr)
        return;
      computer->observer = 1;
      local = player->ComputerId == session.GetLocalComputerId();
      if (local)
        session.mLocalPlayerDefeated = 1;
      name = computer->name;
    }
  }
  if (computerPlayer) {
    RaiseScriptEvent("NetPlayerDefeated", {EventInteger(p), EventText("AI"), EventInteger(0)});
    return;
  }
  const int32_t uncover = RaiseScriptEvent("NetPlayerDefeated", {EventInteger(p), EventText(name), EventInteger(local)});
  if (local && uncover != 0)
    gWorld.mapa.UncoverWholeMap();
}

void HandleGameFinished(NetSession& session, uint8_t* payload, uint32_t size) {
  for (size_t i = 0; i < kPlayerSlotCount; ++i)
    WriteMessageU32(payload + 4 + 4 * i, ReadMessageU32(payload + 4 + 4 * i) & ~1u);
  for (int32_t p = 1; p < gGame.PlayerCount && p < cGame::kPlayerSlots; ++p) {
    cPlayer* player = gGame.PlayerAt(p);
    if (player == nullptr)
      continue;
    if (player->InUse && player->Defeated == 0)
      WriteMessageU32(payload + 4 + 4 * p, ReadMessageU32(payload + 4 + 4 * p) | 1u);
    player->NatezilSuroviny = static_cast<int32_t>(ReadMessageU32(payload + 68 + 8 * p));
    player->NatezilZlata = static_cast<int32_t>(ReadMessageU32(payload + 72 + 8 * p));
  }
  Relay(session, payload, size);
  cRefPtr<ScriptNormalArray> results = AdoptRef(new ScriptNormalArray);
  for (size_t i = 0; i < kPlayerSlotCount; ++i)
    results->SetElement(static_cast<int32_t>(i),
                        EventInteger(static_cast<int32_t>(ReadMessageU32(payload + 4 + 4 * i))));
  RaiseScriptEvent("NetGameFinished", {EventArray(results.Get())});
}

void HandleSetRelation(NetSession& session, const uint8_t* payload, uint32_t size, DPNID sender) {
  auto* server = dynamic_cast<DirectPlayServer*>(&session);
  if (server == nullptr || sender != server->GetLocalPlayerId())
    return;
  const auto change = ReadSetRelation(payload, size);
  if (!change || change->a < 1 || change->a > 15 || change->b < 1 || change->b > 15)
    return;
  RelationMatrix relations;
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    server->mRelations[change->a * 16 + change->b] = change->relation;
    if (change->mutual)
      server->mRelations[change->b * 16 + change->a] = change->relation;
    relations = server->mRelations;
  }
  const LongSessionMessage table = BuildRelationTable(gWorld.gameStep + kRelationDelayTicks, relations);
  server->Send(table.data(), static_cast<uint32_t>(table.size()), kSendSession);
  if (!gGame.LockStepRunning)
    BroadcastSlotTable();
}

void HandleRelationTable(NetSession& session, const uint8_t* payload, uint32_t size) {
  const auto table = ReadRelationTable(payload, size);
  if (!table || !gGame.LockStepRunning)
    return;
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  session.PendingRelationTables.push_back(
      NetEventRecord{table->applyTick, std::vector<uint8_t>(table->relations.begin(), table->relations.end())});
}

void HandleDropComputer(NetSession& session, const uint8_t* payload) {
  const int32_t id = static_cast<int32_t>(ReadMessageU32(payload + 4));
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  auto it = session.GameComputers.find(id);
  if (it != session.GameComputers.end())
    it->second->dropped = 1;
}

// The computer id of a message's sender as the session knows it; -1 for a sender it does not know.
int32_t SenderComputer(NetSession& session, DPNID sender) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  if (sender == session.GetLocalPlayerId())
    return session.GetLocalComputerId();
  const NetComputer* computer = session.FindComputer(sender);
  return computer != nullptr ? computer->computerId : -1;
}

// A message the sender had no right to send is dropped with one line that names its computer.
void DropForged(NetSession& session, uint8_t subtype, DPNID sender) {
  LogPrintf("mok.log", "network: session message %u from computer %d dropped: not its to send\n",
            static_cast<unsigned>(subtype), SenderComputer(session, sender));
}

// Only the computer that simulates a player hands goods to it, so only its totals count.
void HandlePlayerTotals(NetSession& session, const uint8_t* payload, uint32_t size, DPNID sender) {
  const auto totals = ReadPlayerTotals(payload, size);
  if (!totals)
    return;
  if (cPlayer* player = gGame.PlayerAt(totals->player)) {
    if (session.IsServer() && SenderComputer(session, sender) != player->ComputerId) {
      DropForged(session, kSessionPlayerTotals, sender);
      return;
    }
    player->NatezilSuroviny = static_cast<int32_t>(totals->rawMaterial);
    player->NatezilZlata = static_cast<int32_t>(totals->money);
  }
}

void HandlePing(NetSession& session, uint8_t* payload) {
  if (session.IsServer())
    return;
  payload[1] = kSessionPingReply;
  session.SendToServer(payload, static_cast<uint32_t>(kShortSessionMessageSize), kSendSession);
}

} // namespace

ScriptConstant EventInteger(int32_t value) {
  ScriptConstant constant;
  SetIntegerResult(&constant, value);
  return constant;
}

ScriptConstant EventText(std::string text) {
  ScriptConstant constant;
  SetTextResult(&constant, std::move(text));
  return constant;
}

ScriptConstant EventArray(ScriptNormalArray* array) {
  ScriptConstant constant;
  SetObjectResult(&constant, array);
  return constant;
}

cRefPtr<ScriptNormalArray> EventIntegerArray(const uint8_t* bytes, size_t count) {
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  for (size_t i = 0; i < count; ++i)
    array->SetElement(static_cast<int32_t>(i), EventInteger(bytes[i]));
  return array;
}

int32_t RaiseScriptEvent(const char* function, const std::vector<ScriptConstant>& values) {
  cRefPtr<ScriptScript> script = OpenScriptFile(kScript);
  if (!script) {
    CrashSave();
    return 0;
  }
  std::vector<ScriptConstant> arguments = values;
  arguments.emplace_back(); // the end of the values
  ScriptConstant result;
  script->CallFunction(function, &result, arguments.data());
  return ReadIntegerArg(result, 0);
}

void DispatchNetEventsToScript(uint8_t* payload, uint32_t size, const DPNID* sender) {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session || payload == nullptr || !IsWellFormedSessionMessage(payload, size))
    return;
  const DPNID from = sender != nullptr ? *sender : 0;
  const uint8_t subtype = payload[1];
  if (session->IsServer() && OnlyFromTheServer(subtype) && from != session->GetLocalPlayerId()) {
    DropForged(*session, subtype, from);
    return;
  }
  switch (subtype) {
  case kSessionStartGame:
    HandleStartGame(*session, payload, from);
    break;
  case kSessionSetState:
    HandleSetState(*session, payload, size, from);
    break;
  case kSessionTakeSlot:
    HandleTakeSlot(*session, payload, size, from);
    break;
  case kSessionSlotTable:
    HandleSlotTable(*session, payload);
    break;
  case kSessionChat:
    DispatchChatMessage(payload, size, from);
    break;
  case kSessionPauseRequest:
    SetNetworkPause(payload[4] == 0);
    Relay(*session, payload, size);
    break;
  case kSessionFreeSlots:
    HandleFreeSlots(*session, payload, size, from);
    break;
  case kSessionStepPeriod:
    gGame.ApplySpeed(static_cast<int32_t>(std::clamp(ReadMessageU32(payload + 4), kShortestStepMs, kLongestStepMs)));
    break;
  case kSessionPlayerDefeated:
    HandlePlayerDefeated(*session, payload);
    break;
  case kSessionGameFinished:
    HandleGameFinished(*session, payload, size);
    break;
  case kSessionSetRelation:
    HandleSetRelation(*session, payload, size, from);
    break;
  case kSessionRelationTable:
    HandleRelationTable(*session, payload, size);
    break;
  case kSessionAlliance:
    DispatchAllianceMessage(payload, size, from);
    break;
  case kSessionDropComputer:
    HandleDropComputer(*session, payload);
    break;
  case kSessionPlayerTotals:
    HandlePlayerTotals(*session, payload, size, from);
    break;
  case kSessionPing:
    HandlePing(*session, payload);
    break;
  default: // the ping reply: nothing reads the round trip
    break;
  }
}

// ---- the session step ----

void EndLostGame() {
  LogPrintf("mok.log", "network game: ended at tick %u, the session is lost\n", gWorld.gameStep);
  FatalError("");
}

namespace {

const char* SessionLossText(HRESULT why, uint16_t reason) {
  if (reason == kKickNoSlot)
    return "the host started the game without this computer, which holds no player slot";
  switch (why) {
  case platform::net::DPNERR_HOSTTERMINATEDSESSION:
    return "the host ended it";
  case platform::net::DPNERR_CONNECTIONLOST:
    return "the host answers no more";
  default:
    return "the connection ended";
  }
}

void HandleEvent(const NetSessionEvent& event, ScriptScript& script) {
  if (event.kind == kNetEventLeft) {
    for (int32_t p = 1; p < gGame.PlayerCount; ++p) {
      cPlayer* player = gGame.PlayerAt(p);
      if (player != nullptr && player->InUse && player->ComputerId == event.computerId)
        player->ComputerId = -1;
    }
  }
  ScriptConstant values[4];
  SetIntegerResult(&values[0], event.computerId);
  SetTextResult(&values[1], StripMarkupTags(event.name));
  SetIntegerResult(&values[2], static_cast<int32_t>(event.reason));
  ScriptConstant result;
  script.CallFunction(event.kind == kNetEventLeft ? "NetPlayerLeaved" : "NetPlayerConnected", &result, values);
}

// A mouse release whose message came before this pass has still to reach the papers (their input
// comes later in the pass). The script events of the session's messages wait one pass for it: the
// lobby makes its slots' buttons anew on each of them, and a button made anew under the pointer
// never saw the press, so the player's click on the old one would be lost. One pass at most: a
// pass whose papers take no input (a minimised window) keeps the release, and must not hold the
// session.
bool gWaitedForARelease = false;

bool WaitForTheRelease() {
  const bool released = (gMousePrevButtons & ~gMouseButtons & (platform::MK_LBUTTON | platform::MK_RBUTTON)) != 0;
  const bool wait = released && !gWaitedForARelease;
  gWaitedForARelease = wait;
  return wait;
}

} // namespace

void NetSessionStep() {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session)
    return;
  // A script event may end the session; what is left of the pass then belongs to nobody.
  const auto current = [&session] { return gNetSession.Get() == session.Get(); };

  if (auto* server = dynamic_cast<DirectPlayServer*>(session.Get())) {
    bool changed = false;
    {
      std::lock_guard<std::recursive_mutex> hold(server->Lock());
      changed = server->mComputerJoined != 0 || server->mComputerLeft != 0;
      server->mComputerJoined = server->mComputerLeft = 0;
    }
    if (changed)
      BroadcastSlotTable();
  }

  const bool waitForTheRelease = WaitForTheRelease();
  std::unique_lock<std::recursive_mutex> hold(session->Lock());
  while (!waitForTheRelease && !session->mReceivedMessages.empty() && current()) {
    NetBuffer buffer = std::move(session->mReceivedMessages.front());
    session->mReceivedMessages.pop_front();
    hold.unlock();
    DispatchNetEventsToScript(buffer.data.data(), buffer.Size(), &buffer.sender);
    buffer.Free();
    hold.lock();
  }

  if (!waitForTheRelease && !session->mEvents.empty() && current()) {
    hold.unlock();
    cRefPtr<ScriptScript> script = OpenScriptFile(kScript);
    if (!script)
      CrashSave();
    hold.lock();
    while (!session->mEvents.empty()) {
      const NetSessionEvent event = session->mEvents.front();
      session->mEvents.pop_front();
      hold.unlock();
      if (script && current())
        HandleEvent(event, *script);
      hold.lock();
    }
  }
  hold.unlock();

  auto* client = dynamic_cast<DirectPlayClient*>(session.Get());
  if (client != nullptr && current()) {
    bool lost = false, report = false;
    HRESULT why = 0;
    uint16_t reason = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(session->Lock());
      lost = client->SessionLost();
      why = client->SessionLostResult();
      reason = client->SessionLostReason();
      report = lost && !client->mSessionLossReported;
      if (report)
        client->mSessionLossReported = true;
    }
    if (!lost)
      return;
    if (report)
      LogPrintf("mok.log", "network: session lost at tick %u: %s\n", gWorld.gameStep, SessionLossText(why, reason));
    RaiseScriptEvent("NetSessionLost", {EventInteger(0)});
    if (!current())
      return;
    // A computer left out of the game that started, its session kept by the scripts, ends as
    // GameExit ends it. A game goes on with the tick messages it holds, and ends when the lock
    // step waits for one that can no longer come; but the lock step does not run while the game
    // stands paused, and a paused game whose session is lost never goes on (its resume would
    // come through the session): it ends here.
    if (report && !gGame.LockStepRunning && reason == kKickNoSlot) {
      EndLostGame();
    } else if (gGame.LockStepRunning && gNetworkPaused != 0) {
      bool first = false;
      {
        std::lock_guard<std::recursive_mutex> lock(session->Lock());
        first = !client->mLostGameEnded;
        client->mLostGameEnded = true;
      }
      if (first)
        EndLostGame();
    }
  }
}

} // namespace net

// The lock step of a network game.
#include "net/lockstep.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/sproperties.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "SGO/worldupdate.h"
#include "net/directplayclient.h"
#include "net/dispatcher.h"
#include "net/locksteprecords.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionmessages.h"
#include "net/syncstate.h"
#include "platform/debugoutput.h"
#include "platform/steppedclock.h"
#include "utils/dbgsync.h"
#include "utils/log.h"

#include <array>
#include <bit>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace net {

std::map<int32_t, uint32_t> gTickChecksums;
std::vector<uint16_t> gDepartedUnits;
std::vector<uint16_t> gFreedSlots;

namespace {

constexpr int32_t kMaxPresent = 32;
constexpr int32_t kIndestructibleBuilding = 89;
constexpr uint16_t kLastUnitSlot = 999;
// The header: kind, sender, two bytes of padding, the tick, the checksum.
constexpr size_t kSenderOffset = 1;
constexpr size_t kTickOffset = 4;
constexpr size_t kChecksumOffset = 8;
constexpr int32_t kReserveBytes = 1000;

void Mark(LockStepRecord line) { gSyncLog.RecordMark(kLockStepSyncSource, line); }
int32_t Int(LockStepRecord line, int32_t value) { return gSyncLog.RecordInt(kLockStepSyncSource, line, value); }

std::string IdList(const std::set<int32_t>& ids) {
  std::string text;
  for (const int32_t id : ids)
    text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

// A comparison of one computer's checksum, or its message found malformed: the lost set and
// the log follow every change.
void NoteAgreement(int32_t computer, bool agrees, uint32_t tick) {
  const std::set<int32_t> before = gSyncLostComputers;
  if (agrees) {
    gSyncLostComputers.erase(computer);
    if (gSyncLostComputers.empty())
      gSyncLost = 0;
  } else {
    gSyncLost = 1;
    gSyncLostComputers.insert(computer);
  }
  if (gSyncLostComputers == before)
    return;
  if (gSyncLostComputers.empty())
    LogPrintf("mok.log", "sync regained at tick %u\n", tick);
  else
    LogPrintf("mok.log", "sync lost with computers:%s at tick %u\n", IdList(gSyncLostComputers).c_str(), tick);
}

// Reads the u16 list that ends with 0 from the incoming message, keeping at most the limit in
// into (null: only skipped). False when the list runs past the message or names an entry above
// the last unit slot.
bool ReadList(std::vector<uint16_t>* into) {
  for (;;) {
    int32_t granted = 0;
    const uint8_t* at = gWorld.ReadMessage(2, &granted);
    if (at == nullptr || granted < 2)
      return false;
    const auto entry = static_cast<uint16_t>(at[0] | at[1] << 8);
    gWorld.SkipRead(2);
    if (entry == 0)
      return true;
    if (entry > kLastUnitSlot)
      return false;
    if (into != nullptr && into->size() < kStepListLimit)
      into->push_back(entry);
  }
}

// One computer's message of the last tick: its unit records, its creation block and, from the
// server's message on a client, the departed and freed lists. False when it is malformed; what
// follows the fault is not read.
bool ApplyMessage(int32_t computer, const NetBuffer& message, bool client) {
  gWorld.SetIncoming(message.data.data(), static_cast<int32_t>(message.Size()));
  int32_t granted = 0;
  const uint8_t* records = gWorld.ReadMessage(INT_MAX, &granted);
  const int32_t read = records != nullptr ? ApplyRemoteMicroOpList(records, granted, static_cast<uint32_t>(computer)) : -1;
  if (read < 0)
    return false;
  gWorld.SkipRead(read);
  try {
    ReadNetCreationRequests(static_cast<uint32_t>(computer));
  } catch (int) {
    return false;
  }
  if (!client)
    return true;
  // Only the server lists departed units and freed slots; another computer's lists are skipped.
  const bool fromServer = computer == 0;
  return ReadList(fromServer ? &gDepartedUnits : nullptr) && ReadList(fromServer ? &gFreedSlots : nullptr);
}

void AppendU16(uint16_t value) {
  uint8_t* at = gWorld.ReserveMessage(2);
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  gWorld.CommitMessage(2);
}

void AppendList(const std::vector<uint16_t>& list) {
  for (const uint16_t entry : list)
    AppendU16(entry);
  AppendU16(0);
}

bool SimulatedElsewhere(const cUnit& unit, const std::bitset<kMaxPresent>& present) {
  return !present[(unit.netWord >> 28) & 0xF];
}

// The server's list of the units whose simulating computer is not present: living buildings
// (but the indestructible type), then living soldiers.
std::vector<uint16_t> DepartedUnits(const std::bitset<kMaxPresent>& present) {
  std::vector<uint16_t> departed;
  const auto add = [&departed](const cUnit& unit) {
    if (departed.size() < kStepListLimit && unit.slotIndex >= 1 && unit.slotIndex <= kLastUnitSlot)
      departed.push_back(static_cast<uint16_t>(unit.slotIndex));
  };
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->building != nullptr &&
        (unit->building->buildingType == nullptr || unit->building->buildingType->Id != kIndestructibleBuilding) &&
        SimulatedElsewhere(*unit, present))
      add(*unit);
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && SimulatedElsewhere(*unit, present))
      add(*unit);
  return departed;
}

// Dead units' slots: the server acknowledges its own and lists those every present computer has
// acknowledged; a client acknowledges each once to the server.
void CollectDeadSlots(NetSession& session, const std::bitset<kMaxPresent>& present) {
  const bool server = session.IsServer();
  std::vector<uint16_t> acknowledged;
  // The in-use flags as the pass finds them, recorded after it: nothing here changes them.
  std::array<uint8_t, SGO::kAckUnits> inUse;
  for (int32_t slot = 0; slot < SGO::kAckUnits; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    inUse[static_cast<size_t>(slot)] = unit.inUse;
    if (unit.inUse == 0)
      continue;
    if (server) {
      if (unit.flags == 0)
        gWorld.slotAcknowledged[slot][0] = 1;
      bool all = true;
      for (int32_t computer = 0; computer < SGO::kAckComputers; ++computer)
        if (present[computer] && gWorld.slotAcknowledged[slot][computer] == 0)
          all = false;
      if (all && gFreedSlots.size() < kStepListLimit)
        gFreedSlots.push_back(static_cast<uint16_t>(slot));
    } else if (unit.flags == 0 && unit.freeAckSent == 0) {
      acknowledged.push_back(static_cast<uint16_t>(slot));
      unit.freeAckSent = 1;
    }
  }
  if (!acknowledged.empty()) {
    const std::vector<uint8_t> message = BuildFreeSlots(acknowledged);
    session.SendToServer(message.data(), static_cast<uint32_t>(message.size()), kSendSession);
  }
  gSyncLog.RecordBools(kLockStepSyncSource, kRecordSlotInUse, inUse.data(), inUse.size());
}

} // namespace

uint32_t TickChecksum() {
  uint32_t checksum = 0;
  for (int32_t s = 1; s <= kLastUnitSlot; ++s) {
    const cUnit& unit = gWorld.objekty.units[s];
    if (!unit.IsAlive())
      continue;
    Int(kRecordSlot, s);
    uint32_t h = 0;
    const cSoldier* soldier = unit.soldier;
    gSyncLog.RecordValue(kLockStepSyncSource, kRecordSoldierPart, soldier != nullptr ? 1 : 0);
    if (soldier != nullptr) {
      // Wrap-around arithmetic throughout: the terms are read as unsigned.
      const auto term = [](LockStepRecord line, int32_t value) { return static_cast<uint32_t>(Int(line, value)); };
      const int32_t* p = soldier->CurrentProps.properties;
      h = (static_cast<uint32_t>(s) | 0x80000000u) + term(kRecordHitPoints, p[2]);
      h += term(kRecordAttack, p[0]) * 2u;
      h += term(kRecordDefence, p[1]) * 4u;
      h += term(kRecordMana, p[10]) * 8u;
      // The further property: the speed; the damage counter: the wound points still to bleed;
      // the second counter: the poison damage (only whether it is 0).
      h += term(kRecordSpeed, p[3]) * 16u;
      h += term(kRecordBleeding, soldier->CurrentProps.bleeding) * 32u;
      if (term(kRecordPoisoned, soldier->CurrentProps.poisonDamage != 0 ? 1 : 0) != 0)
        h += 32u;
      h += term(kRecordCellX, unit.cellX) * 64u;
      h += term(kRecordCellY, unit.cellY) * 128u;
      // The animation record's first field: its id.
      h += term(kRecordAnimation, unit.animation != nullptr ? unit.animation->id : 0) * 256u;
      h += term(kRecordSerial, static_cast<int32_t>(unit.serial)) * 512u;
      if (soldier->PersonRow != nullptr && soldier->PersonRow->Air_unit != 0) {
        const float height = gSyncLog.RecordFloat(kLockStepSyncSource, kRecordHeight, unit.flight.height);
        h += static_cast<uint32_t>(static_cast<int32_t>(height * 100.0f)) * 512u;
      }
    }
    const cHouse* house = unit.building;
    gSyncLog.RecordValue(kLockStepSyncSource, kRecordBuildingPart, house != nullptr ? 1 : 0);
    if (house != nullptr) {
      // The live record, which every computer holds alike (the other is what this console saw).
      const HouseInfo& live = house->info[0];
      const auto term = [](LockStepRecord line, int32_t value) { return static_cast<uint32_t>(Int(line, value)); };
      h = static_cast<uint32_t>(s) + term(kRecordMaxHitPoints, live.maxHitPoints);
      h += term(kRecordDamage, live.damage) * 2u;
      h += term(kRecordBuildPercent, live.buildPercent) * 4u;
      // The further integer: the construction counter.
      h += term(kRecordBuildCounter, live.buildCounter) * 8u;
      h += term(kRecordBuildingSerial, static_cast<int32_t>(unit.serial)) * 16u;
    }
    checksum += std::rotl(h, s & 31);
  }
  return checksum;
}

void NetGameStep() {
  const cRefPtr<NetSession> session = gNetSession;
  if (!session || !gGame.LockStepRunning || gNetTickDue == 0)
    return;
  const uint32_t tick = gWorld.gameStep;
  if (tick == 0) {
    gDepartedUnits.clear();
    gFreedSlots.clear();
  }
  const bool server = session->IsServer();
  const int32_t local = session->GetLocalComputerId();

  // Wait for every game computer's message of the last tick. A dropped computer whose message
  // is missing leaves the game here, at the same tick on every computer.
  // Taken in ascending computer order, as GameComputers holds them.
  std::vector<std::pair<int32_t, NetBuffer>> messages;
  std::bitset<kMaxPresent> present;
  {
    std::unique_lock<std::recursive_mutex> hold(session->Lock());
    bool waiting = false;
    for (auto it = session->GameComputers.begin(); it != session->GameComputers.end();) {
      const int32_t id = it->first;
      NetComputer& computer = *it->second;
      if (id == local || (tick != 0 && computer.tickMessages.count(tick - 1) != 0)) {
        ++it;
        continue;
      }
      if (computer.dropped != 0) {
        LogPrintf("mok.log", "network game: computer %d left the game at tick %u\n", id, tick);
        it = session->GameComputers.erase(it);
        continue;
      }
      if (server && session->ConnectedComputers.count(id) == 0) {
        hold.unlock();
        const LongSessionMessage drop = BuildDropComputer(id);
        session->Send(drop.data(), static_cast<uint32_t>(drop.size()), kSendSession);
        return;
      }
      waiting = true;
      break;
    }
    if (waiting && tick != 0) {
      // A client whose session is lost waits for what can no longer come. The game ends once the
      // session step has reported the loss: one that came between the two steps of this pass
      // would otherwise end the program before its line is in the log.
      auto* client = dynamic_cast<DirectPlayClient*>(session.Get());
      if (client != nullptr && client->SessionLost() && client->mSessionLossReported && !client->mLostGameEnded) {
        client->mLostGameEnded = true;
        hold.unlock();
        EndLostGame();
      }
      platform::HoldSteppedClockOnce();
      return;
    }

    gNetTickDue = 0;
    Int(kRecordTick, static_cast<int32_t>(tick));
    if (tick == 0) {
      for (const auto& [id, computer] : session->GameComputers)
        if (id >= 0 && id < kMaxPresent)
          present[static_cast<size_t>(id)] = true;
    } else {
      messages.reserve(session->GameComputers.size());
      for (auto& [id, computer] : session->GameComputers) {
        Int(kRecordPresent, id);
        if (id >= 0 && id < kMaxPresent)
          present[static_cast<size_t>(id)] = true;
        if (id == local)
          continue;
        auto found = computer->tickMessages.find(tick - 1);
        if (found != computer->tickMessages.end()) {
          messages.emplace_back(id, std::move(found->second));
          computer->tickMessages.erase(found);
        }
      }
    }
  }
  if (tick == 0)
    LogPrintf("mok.log", "network game: first tick, computer %d of %zu\n", local, present.count());

  // Apply the messages in computer order.
  uint32_t localChecksum = 0;
  if (auto found = gTickChecksums.find(static_cast<int32_t>(tick) - 1); found != gTickChecksums.end()) {
    localChecksum = found->second;
    gTickChecksums.erase(found);
  }
  for (auto& [id, message] : messages) {
    if (message.Size() < static_cast<uint32_t>(SGO::kTickHeaderBytes)) {
      NoteAgreement(id, false, tick);
      continue;
    }
    const uint32_t theirs = ReadMessageU32(message.data.data() + kChecksumOffset);
    NoteAgreement(id, theirs == localChecksum, tick);
    if (!ApplyMessage(id, message, !server))
      NoteAgreement(id, false, tick);
    message.Free();
  }
  gWorld.SetIncoming(nullptr, 0);

  // The relation tables that are due, in queue order.
  {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    for (auto it = session->PendingRelationTables.begin(); it != session->PendingRelationTables.end();) {
      if (it->tick <= tick && it->data.size() == kPlayerSlotCount * kPlayerSlotCount) {
        Mark(kRecordRelationTable);
        gWorld.mapa.ApplyRelationTable(it->data.data());
        it = session->PendingRelationTables.erase(it);
      } else {
        ++it;
      }
    }
  }

  // This computer's message of the tick.
  gWorld.ResetOutgoing();
  uint8_t* header = gWorld.ReserveMessage(kReserveBytes) - SGO::kTickHeaderBytes;
  header[kSenderOffset] = static_cast<uint8_t>(local);
  WriteMessageU32(header + kTickOffset, tick);

  gGame.Tick();
  if ((tick & 1u) != 0)
    WorldTick();
  AppendU16(0);

  ExecutePendingNetObjectCreations();
  WriteNetCreationRequests(static_cast<uint32_t>(local));

  for (const uint16_t id : gDepartedUnits) {
    Int(kRecordDeparted, id);
    cUnit& unit = gWorld.objekty.units[id];
    if (!unit.IsAlive())
      continue;
    unit.Remove();
    unit.Delete();
    unit.Release();
  }
  gDepartedUnits.clear();
  if (server)
    gDepartedUnits = DepartedUnits(present);
  AppendList(gDepartedUnits);

  for (const uint16_t slot : gFreedSlots) {
    Int(kRecordFreedSlot, slot);
    gWorld.objekty.units[slot].inUse = 0;
    char line[48];
    std::snprintf(line, sizeof line, "Markning unit slot:%d as free\n", slot);
    platform::DebugOutput(line);
  }
  gFreedSlots.clear();
  CollectDeadSlots(*session, present);
  AppendList(gFreedSlots);

  uint8_t* message = gWorld.outBuffer.get();
  WriteMessageU32(message + kChecksumOffset, 0);
  const uint32_t checksum = TickChecksum();
  WriteMessageU32(message + kChecksumOffset, checksum);
  gTickChecksums[static_cast<int32_t>(tick)] = checksum;
  session->Send(message, static_cast<uint32_t>(gWorld.outPosition), kSendTick);
  ++gWorld.gameStep;
}

} // namespace net

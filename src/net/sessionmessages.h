// Session messages: the lobby and control traffic of a network game (category 4 of the
// transport, the subtype at byte 1). Each subtype has a builder that lays it out with its unused
// bytes zero and a reader that takes it apart; a payload shorter than its subtype's fields is no
// message of that subtype.
#pragma once

#include "platform/net/dptypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

using platform::net::DPNID;

enum SessionMessageType : uint8_t {
  kSessionStartGame = 1,
  kSessionSetState = 2,
  kSessionTakeSlot = 3,
  kSessionSlotTable = 4,
  kSessionChat = 5,
  kSessionPauseRequest = 6,
  kSessionFreeSlots = 7,
  kSessionStepPeriod = 8,
  kSessionPlayerDefeated = 9,
  kSessionGameFinished = 10,
  kSessionSetRelation = 11,
  kSessionRelationTable = 12,
  kSessionAlliance = 13,
  kSessionDropComputer = 14,
  kSessionPlayerTotals = 15,
  kSessionPing = 16,
  kSessionPingReply = 17,
};

// The two fixed lengths: the short form, and the long one of the largest layout (the slot table).
inline constexpr size_t kShortSessionMessageSize = 16;
inline constexpr size_t kLongSessionMessageSize = 276;
using ShortSessionMessage = std::array<uint8_t, kShortSessionMessageSize>;
using LongSessionMessage = std::array<uint8_t, kLongSessionMessageSize>;

// Lobby slot bytes: a computer id, or these.
inline constexpr uint8_t kSlotFree = 255;
// Why the host disconnects a client, as the client's session learns it: the game started and
// the client's computer holds no player slot.
inline constexpr uint16_t kKickNoSlot = 1;
inline constexpr uint8_t kSlotComputerPlayer = 254;
// A computer player's slot in the start-game message (bit 7 and the simulating computer, 0).
inline constexpr uint8_t kStartSlotComputerPlayer = 128;
inline constexpr size_t kPlayerSlotCount = 16;
using PlayerSlotTable = std::array<uint8_t, kPlayerSlotCount>;
// Row-major: entry a * 16 + b is the relation byte of slot a towards slot b.
using RelationMatrix = std::array<uint8_t, kPlayerSlotCount * kPlayerSlotCount>;

enum AllianceCode : int32_t {
  kAllianceRequest = 0,
  kAllianceBreak = 1,
  kAllianceAccept = 2,
  kAllianceRefuse = 3,
  kAllianceQuery = 4,
  kAllianceCreated = 5,
  kAllianceRefused = 6,
  kAllianceBroken = 7,
};

// The longest chat text a message carries.
inline constexpr size_t kChatTextLength = 199;
// Slot numbers of released units run below this.
inline constexpr uint16_t kFreeSlotLimit = 1000;

// The relation byte for a relation value (0 hostile, 1 neutral, 2 allied, others allied) and the
// pair's vision flag.
uint8_t RelationByte(int32_t relation, bool flag);

// The shortest payload a receiver takes for the payload's subtype (for FreeSlots, with its
// count); 0 when the payload is no session message (too short for the frame, another category,
// subtype 0 or above 17).
size_t MinimumSessionMessageSize(const uint8_t* payload, size_t size);
inline bool IsWellFormedSessionMessage(const uint8_t* payload, size_t size) {
  const size_t minimum = MinimumSessionMessageSize(payload, size);
  return minimum != 0 && size >= minimum;
}

// ---- builders ----

// The slot table with every computer-player slot written as 128, and the relations.
LongSessionMessage BuildStartGame(const PlayerSlotTable& slots, const RelationMatrix& relations);
ShortSessionMessage BuildSetState(DPNID player, uint8_t state);
LongSessionMessage BuildTakeSlot(int32_t slot, bool release);
LongSessionMessage BuildSlotTable(const PlayerSlotTable& slots, const RelationMatrix& relations);
// Recipients: one byte per computer id (null for none); given and toAll clear, the mode is 1 and
// the flags are the bytes that are not 0. The text is cut to its first 199 characters.
LongSessionMessage BuildChat(const std::string& text, const uint8_t* recipients, bool toAll);
ShortSessionMessage BuildPauseRequest(bool on);
// 4 + 2n bytes; the count at bytes 2..3.
std::vector<uint8_t> BuildFreeSlots(const std::vector<uint16_t>& slots);
ShortSessionMessage BuildStepPeriod(uint32_t periodMs);
LongSessionMessage BuildPlayerDefeated(int32_t player);
// The result words, and the raw material and money totals of each slot (pair 0 and absent
// players 0).
LongSessionMessage BuildGameFinished(const std::array<uint32_t, kPlayerSlotCount>& results,
                                     const std::array<std::array<uint32_t, 2>, kPlayerSlotCount>& totals);
LongSessionMessage BuildSetRelation(int32_t a, int32_t b, uint8_t relation, bool mutual);
LongSessionMessage BuildRelationTable(uint32_t applyTick, const RelationMatrix& relations);
ShortSessionMessage BuildAlliance(int32_t code, int32_t requester, int32_t target);
LongSessionMessage BuildDropComputer(int32_t computerId);
ShortSessionMessage BuildPlayerTotals(int32_t player, uint32_t rawMaterial, uint32_t money);
ShortSessionMessage BuildPing(uint32_t ms);

// ---- readers: none for a payload of another subtype or one too short ----

struct SlotsAndRelations {
  PlayerSlotTable slots{};
  RelationMatrix relations{};
};
std::optional<SlotsAndRelations> ReadStartGame(const uint8_t* payload, size_t size);
std::optional<SlotsAndRelations> ReadSlotTable(const uint8_t* payload, size_t size);

struct SetStateMessage {
  DPNID player = 0;
  uint8_t state = 0;
};
std::optional<SetStateMessage> ReadSetState(const uint8_t* payload, size_t size);

struct TakeSlotMessage {
  int32_t slot = 0;
  bool release = false;
};
std::optional<TakeSlotMessage> ReadTakeSlot(const uint8_t* payload, size_t size);

struct ChatMessage {
  DPNID author = 0;
  uint8_t mode = 0;
  std::array<uint8_t, kPlayerSlotCount> recipients{};
  uint8_t toAll = 0;
  std::string text; // up to the first zero, at most 199 characters
};
std::optional<ChatMessage> ReadChat(const uint8_t* payload, size_t size);

// True to resume.
std::optional<bool> ReadPauseRequest(const uint8_t* payload, size_t size);
// The slot numbers; none when the count is 0 or more than the payload holds.
std::optional<std::vector<uint16_t>> ReadFreeSlots(const uint8_t* payload, size_t size);
std::optional<uint32_t> ReadStepPeriod(const uint8_t* payload, size_t size);
std::optional<int32_t> ReadPlayerDefeated(const uint8_t* payload, size_t size);

struct GameFinishedMessage {
  std::array<uint32_t, kPlayerSlotCount> results{};
  std::array<std::array<uint32_t, 2>, kPlayerSlotCount> totals{};
};
std::optional<GameFinishedMessage> ReadGameFinished(const uint8_t* payload, size_t size);

struct SetRelationMessage {
  int32_t a = 0;
  int32_t b = 0;
  uint8_t relation = 0;
  bool mutual = false;
};
std::optional<SetRelationMessage> ReadSetRelation(const uint8_t* payload, size_t size);

struct RelationTableMessage {
  uint32_t applyTick = 0;
  RelationMatrix relations{};
};
std::optional<RelationTableMessage> ReadRelationTable(const uint8_t* payload, size_t size);

struct AllianceMessage {
  int32_t code = 0;
  int32_t requester = 0;
  int32_t target = 0;
};
std::optional<AllianceMessage> ReadAlliance(const uint8_t* payload, size_t size);

std::optional<int32_t> ReadDropComputer(const uint8_t* payload, size_t size);

struct PlayerTotalsMessage {
  int32_t player = 0;
  uint32_t rawMaterial = 0;
  uint32_t money = 0;
};
std::optional<PlayerTotalsMessage> ReadPlayerTotals(const uint8_t* payload, size_t size);

std::optional<uint32_t> ReadPing(const uint8_t* payload, size_t size);

// Little-endian fields of a payload.
uint32_t ReadMessageU32(const uint8_t* at);
void WriteMessageU32(uint8_t* at, uint32_t value);

} // namespace net

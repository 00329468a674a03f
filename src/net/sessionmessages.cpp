// The layouts of the session messages.
#include "net/sessionmessages.h"

#include "net/packets.h"

#include <algorithm>
#include <cstring>

namespace net {

// Turns lobby and control messages between values and bytes, low byte first. A builder of fixed
// length starts from Frame, which clears the array and writes the category and subtype, then puts
// its fields at fixed offsets from byte 4 on. A reader first asks Is, which checks the subtype
// and, through MinimumSessionMessageSize, the length; only then does it take the same offsets
// apart. Nothing is kept between calls, so an offset moved in a builder must move in its reader
// and in kMinimumSize too.
uint32_t ReadMessageU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void WriteMessageU32(uint8_t* at, uint32_t value) {
  // The shifts fix the byte order whatever the machine's own is: 0x12345678 is written as 78 56 34
  // 12. The four bytes are written unchecked, so the caller must have room for them.
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

// The cast keeps the bits, so a negative number the builders cast to unsigned comes back: FF FF FF
// FF reads as -1.
int32_t ReadI32(const uint8_t* at) { return static_cast<int32_t>(ReadMessageU32(at)); }

// The braces clear the whole array; builders rely on this and leave out the fields that are to be
// 0.
template <size_t N> std::array<uint8_t, N> Frame(uint8_t subtype) {
  std::array<uint8_t, N> message{};
  message[0] = kPacketSessionMessage;
  message[1] = subtype;
  return message;
}

// Whether the payload is of the subtype and holds its fields.
bool Is(const uint8_t* payload, size_t size, uint8_t subtype) {
  // The null and length tests must stand before payload[1] is read. The category byte is checked
  // inside IsWellFormedSessionMessage.
  return payload != nullptr && size >= 2 && payload[1] == subtype && IsWellFormedSessionMessage(payload, size);
}

// The shortest payload of each subtype: up to the end of its last field (a ping reply sends its
// 16 bytes back, so a ping must have them).
constexpr size_t kMinimumSize[18] = {0, 276, 9, 9, 276, 226, 5, 4, 8, 8, 196, 14, 264, 16, 8, 16, 16, 2};

} // namespace

// The codes differ from the values: 0 gives 1, 1 gives 2 and everything else gives 0. The flag
// adds bit 2, so a neutral pair with vision is 2 | 4 = 6 and an allied one without it is 0.
uint8_t RelationByte(int32_t relation, bool flag) {
  const uint8_t code = relation == 0 ? 1 : relation == 1 ? 2 : 0;
  return static_cast<uint8_t>(code | (flag ? 4 : 0));
}

size_t MinimumSessionMessageSize(const uint8_t* payload, size_t size) {
  // Bounding the subtype to 1..17 keeps the table lookup at the end inside its 18 entries.
  if (payload == nullptr || size < 2 || payload[0] != kPacketSessionMessage || payload[1] == 0 || payload[1] > 17)
    return 0;
  if (payload[1] == kSessionFreeSlots) {
    // With 2 or 3 bytes the count cannot be read. The answer 4 is above the size, so the
    // well-formed test fails.
    if (size < 4)
      return 4;
    const size_t count = static_cast<size_t>(payload[2]) | static_cast<size_t>(payload[3]) << 8;
    // Two bytes per slot follow the 4-byte head: a count of 3 needs 4 + 2 * 3 = 10 bytes. A count
    // of 0 still asks for 6, so the 4-byte message built from an empty list is not well formed.
    return 4 + 2 * std::max<size_t>(count, 1);
  }
  return kMinimumSize[payload[1]];
}

// ---- builders ----

LongSessionMessage BuildStartGame(const PlayerSlotTable& slots, const RelationMatrix& relations) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionStartGame);
  // Only 254 is translated, to 128; computer ids and the free mark 255 go out unchanged.
  // ReadStartGame does not translate back, so its caller sees 128.
  for (size_t i = 0; i < kPlayerSlotCount; ++i)
    message[4 + i] = slots[i] == kSlotComputerPlayer ? kStartSlotComputerPlayer : slots[i];
  std::copy(relations.begin(), relations.end(), message.begin() + 20);
  return message;
}

ShortSessionMessage BuildSetState(DPNID player, uint8_t state) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionSetState);
  WriteMessageU32(&message[4], player);
  message[8] = state;
  return message;
}

LongSessionMessage BuildTakeSlot(int32_t slot, bool release) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionTakeSlot);
  WriteMessageU32(&message[4], static_cast<uint32_t>(slot));
  message[8] = release ? 1 : 0;
  return message;
}

LongSessionMessage BuildSlotTable(const PlayerSlotTable& slots, const RelationMatrix& relations) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionSlotTable);
  // The offsets are those of the start message, which lets one helper read both, but here the slot
  // bytes are copied as they are: 254 stays 254.
  std::copy(slots.begin(), slots.end(), message.begin() + 4);
  std::copy(relations.begin(), relations.end(), message.begin() + 20);
  return message;
}

// The author at bytes 4..7 stays 0 here; ReadChat returns whatever those bytes hold in the payload
// it is given.
LongSessionMessage BuildChat(const std::string& text, const uint8_t* recipients, bool toAll) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionChat);
  // toAll wins over a recipient list: with both given, the mode and the flags stay 0 and only byte
  // 25 is set.
  if (recipients != nullptr && !toAll) {
    message[8] = 1;
    for (size_t i = 0; i < kPlayerSlotCount; ++i)
      message[9 + i] = recipients[i] != 0 ? 1 : 0;
  }
  message[25] = toAll ? 1 : 0;
  // Up to the first zero, at most 199 characters; the byte after them stays 0.
  const size_t length = std::min({text.size(), kChatTextLength, std::strlen(text.c_str())});
  // The text field is bytes 26..224, and the zero at 225 completes the 226 bytes a receiver asks
  // for. A text of 250 characters loses its last 51.
  std::memcpy(&message[26], text.data(), length);
  return message;
}

ShortSessionMessage BuildPauseRequest(bool on) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionPauseRequest);
  // The byte is inverted: pausing sends 0 and resuming sends 1, which is why true from
  // ReadPauseRequest means resume.
  message[4] = on ? 0 : 1;
  return message;
}

std::vector<uint8_t> BuildFreeSlots(const std::vector<uint16_t>& slots) {
  // The length follows the content instead of a fixed form, so the frame bytes are set by hand.
  // Slots 5 and 300 give 8 bytes: the head with count 2, then 05 00 and 2C 01.
  std::vector<uint8_t> message(4 + 2 * slots.size(), 0);
  message[0] = kPacketSessionMessage;
  message[1] = kSessionFreeSlots;
  message[2] = static_cast<uint8_t>(slots.size());
  message[3] = static_cast<uint8_t>(slots.size() >> 8);
  for (size_t i = 0; i < slots.size(); ++i) {
    message[4 + 2 * i] = static_cast<uint8_t>(slots[i]);
    message[5 + 2 * i] = static_cast<uint8_t>(slots[i] >> 8);
  }
  return message;
}

ShortSessionMessage BuildStepPeriod(uint32_t periodMs) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionStepPeriod);
  WriteMessageU32(&message[4], periodMs);
  return message;
}

LongSessionMessage BuildPlayerDefeated(int32_t player) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionPlayerDefeated);
  WriteMessageU32(&message[4], static_cast<uint32_t>(player));
  return message;
}

LongSessionMessage BuildGameFinished(const std::array<uint32_t, kPlayerSlotCount>& results,
                                     const std::array<std::array<uint32_t, 2>, kPlayerSlotCount>& totals) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionGameFinished);
  // The results take bytes 4..67. The pairs start at 68 with 8 bytes a slot, so slot 15 ends at
  // byte 195, the last of the 196 required.
  for (size_t i = 0; i < kPlayerSlotCount; ++i) {
    WriteMessageU32(&message[4 + 4 * i], results[i]);
    WriteMessageU32(&message[68 + 8 * i], totals[i][0]);
    WriteMessageU32(&message[72 + 8 * i], totals[i][1]);
  }
  return message;
}

LongSessionMessage BuildSetRelation(int32_t a, int32_t b, uint8_t relation, bool mutual) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionSetRelation);
  WriteMessageU32(&message[4], static_cast<uint32_t>(a));
  WriteMessageU32(&message[8], static_cast<uint32_t>(b));
  message[12] = relation;
  message[13] = mutual ? 1 : 0;
  return message;
}

LongSessionMessage BuildRelationTable(uint32_t applyTick, const RelationMatrix& relations) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionRelationTable);
  WriteMessageU32(&message[4], applyTick);
  // The head is only 8 bytes here, so the matrix lies at 8..263, not at 20..275 as in the slot
  // table.
  std::copy(relations.begin(), relations.end(), message.begin() + 8);
  return message;
}

ShortSessionMessage BuildAlliance(int32_t code, int32_t requester, int32_t target) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionAlliance);
  WriteMessageU32(&message[4], static_cast<uint32_t>(code));
  WriteMessageU32(&message[8], static_cast<uint32_t>(requester));
  WriteMessageU32(&message[12], static_cast<uint32_t>(target));
  return message;
}

LongSessionMessage BuildDropComputer(int32_t computerId) {
  LongSessionMessage message = Frame<kLongSessionMessageSize>(kSessionDropComputer);
  WriteMessageU32(&message[4], static_cast<uint32_t>(computerId));
  return message;
}

ShortSessionMessage BuildPlayerTotals(int32_t player, uint32_t rawMaterial, uint32_t money) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionPlayerTotals);
  WriteMessageU32(&message[4], static_cast<uint32_t>(player));
  WriteMessageU32(&message[8], rawMaterial);
  WriteMessageU32(&message[12], money);
  return message;
}

ShortSessionMessage BuildPing(uint32_t ms) {
  ShortSessionMessage message = Frame<kShortSessionMessageSize>(kSessionPing);
  WriteMessageU32(&message[4], ms);
  return message;
}

// ---- readers ----

namespace {

std::optional<SlotsAndRelations> ReadSlotsAndRelations(const uint8_t* payload, size_t size, uint8_t subtype) {
  if (!Is(payload, size, subtype))
    return std::nullopt;
  SlotsAndRelations read;
  // The copies have fixed lengths and no test of their own; the minimum of 276 bytes for both
  // subtypes covers them.
  std::copy(payload + 4, payload + 20, read.slots.begin());
  std::copy(payload + 20, payload + 276, read.relations.begin());
  return read;
}

} // namespace

std::optional<SlotsAndRelations> ReadStartGame(const uint8_t* payload, size_t size) {
  return ReadSlotsAndRelations(payload, size, kSessionStartGame);
}

std::optional<SlotsAndRelations> ReadSlotTable(const uint8_t* payload, size_t size) {
  return ReadSlotsAndRelations(payload, size, kSessionSlotTable);
}

std::optional<SetStateMessage> ReadSetState(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionSetState))
    return std::nullopt;
  return SetStateMessage{ReadMessageU32(payload + 4), payload[8]};
}

std::optional<TakeSlotMessage> ReadTakeSlot(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionTakeSlot))
    return std::nullopt;
  return TakeSlotMessage{ReadI32(payload + 4), payload[8] != 0};
}

std::optional<ChatMessage> ReadChat(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionChat))
    return std::nullopt;
  ChatMessage chat;
  chat.author = ReadMessageU32(payload + 4);
  chat.mode = payload[8];
  std::copy(payload + 9, payload + 25, chat.recipients.begin());
  chat.toAll = payload[25];
  const auto* text = reinterpret_cast<const char*>(payload + 26);
  // strnlen stops at the first zero or after 199 characters, so a text without a closing zero is
  // not read past its field.
  chat.text.assign(text, strnlen(text, kChatTextLength));
  return chat;
}

std::optional<bool> ReadPauseRequest(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionPauseRequest))
    return std::nullopt;
  return payload[4] != 0;
}

std::optional<std::vector<uint16_t>> ReadFreeSlots(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionFreeSlots))
    return std::nullopt;
  const size_t count = static_cast<size_t>(payload[2]) | static_cast<size_t>(payload[3]) << 8;
  // A count of 0 passes the length test when the payload has 6 bytes or more, so it is turned away
  // here; a returned list has at least one entry.
  if (count == 0)
    return std::nullopt;
  std::vector<uint16_t> slots(count);
  for (size_t i = 0; i < count; ++i)
    slots[i] = static_cast<uint16_t>(payload[4 + 2 * i] | payload[5 + 2 * i] << 8);
  return slots;
}

std::optional<uint32_t> ReadStepPeriod(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionStepPeriod))
    return std::nullopt;
  return ReadMessageU32(payload + 4);
}

std::optional<int32_t> ReadPlayerDefeated(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionPlayerDefeated))
    return std::nullopt;
  return ReadI32(payload + 4);
}

std::optional<GameFinishedMessage> ReadGameFinished(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionGameFinished))
    return std::nullopt;
  GameFinishedMessage read;
  for (size_t i = 0; i < kPlayerSlotCount; ++i) {
    read.results[i] = ReadMessageU32(payload + 4 + 4 * i);
    read.totals[i][0] = ReadMessageU32(payload + 68 + 8 * i);
    read.totals[i][1] = ReadMessageU32(payload + 72 + 8 * i);
  }
  return read;
}

std::optional<SetRelationMessage> ReadSetRelation(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionSetRelation))
    return std::nullopt;
  // The relation is handed on as the raw byte, just as BuildSetRelation stored it; neither side
  // applies RelationByte.
  return SetRelationMessage{ReadI32(payload + 4), ReadI32(payload + 8), payload[12], payload[13] != 0};
}

std::optional<RelationTableMessage> ReadRelationTable(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionRelationTable))
    return std::nullopt;
  RelationTableMessage read;
  read.applyTick = ReadMessageU32(payload + 4);
  std::copy(payload + 8, payload + 264, read.relations.begin());
  return read;
}

std::optional<AllianceMessage> ReadAlliance(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionAlliance))
    return std::nullopt;
  return AllianceMessage{ReadI32(payload + 4), ReadI32(payload + 8), ReadI32(payload + 12)};
}

std::optional<int32_t> ReadDropComputer(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionDropComputer))
    return std::nullopt;
  return ReadI32(payload + 4);
}

std::optional<PlayerTotalsMessage> ReadPlayerTotals(const uint8_t* payload, size_t size) {
  if (!Is(payload, size, kSessionPlayerTotals))
    return std::nullopt;
  return PlayerTotalsMessage{ReadI32(payload + 4), ReadMessageU32(payload + 8), ReadMessageU32(payload + 12)};
}

std::optional<uint32_t> ReadPing(const uint8_t* payload, size_t size) {
  // A ping reply has its own subtype and gives none here. A ping needs all 16 bytes although only
  // bytes 4..7 are read.
  if (!Is(payload, size, kSessionPing))
    return std::nullopt;
  return ReadMessageU32(payload + 4);
}

} // namespace net

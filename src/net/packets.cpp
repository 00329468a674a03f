// The transport's payload layouts, written and read field by field.
#include "net/packets.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

// Converts between the transport's fixed-size payloads and their structs. Numbers pass through
// PutU32 and GetU32 one byte at a time, lowest first, so the layout depends on neither the
// machine's byte order nor struct padding: 0x0A0B0C0D is stored as 0D 0C 0B 0A. The Parse
// functions check pointer and size before they read a field and answer nullopt on a mismatch. One
// 32-byte player record serves both the joined packet and the slots of the list. Names are cut to
// 20 bytes on both sides, but filtering them is a separate step the readers do not perform.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened before its shift; a plain uint8_t would become a signed int, and a top byte
// of 0x80 or more would be shifted into the sign bit.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The 22 accented letters, by their code page 1250 bytes.
constexpr uint8_t kAccentedLetters[] = {0xEC, 0x9A, 0xE8, 0xF8, 0x9E, 0xFD, 0xE1, 0xED, 0xE9, 0xFA, 0xF9,
                                        0xCC, 0x8A, 0xC8, 0xD8, 0x8E, 0xDD, 0xC1, 0xCD, 0xC9, 0xDA, 0xD9};

} // namespace

void WritePlayerRecord(uint8_t* out, const PlayerRecord& record) {
  // Clears the gaps and the name's tail, so out must have room for all 32 bytes and no old memory
  // is sent.
  std::memset(out, 0, kPlayerJoinedSize);
  out[0] = kPacketPlayerJoined;
  PutU32(out + 4, record.playerId);
  out[8] = record.computerId;
  out[9] = record.state;
  // The name fills at most bytes 10 .. 29, so the zero at byte 30 always ends it; a 25-byte name
  // loses its last 5.
  std::memcpy(out + 10, record.name.data(), std::min(record.name.size(), kMaxPlayerName));
  out[30] = 0;
}

// Checks no size: the caller must guarantee 32 readable bytes, as both parsers do first.
PlayerRecord ReadPlayerRecord(const uint8_t* record) {
  PlayerRecord result;
  result.playerId = GetU32(record + 4);
  result.computerId = record[8];
  result.state = record[9];
  const uint8_t* name = record + 10;
  size_t length = 0;
  while (length < kMaxPlayerName && name[length] != 0)
    ++length;
  result.name.assign(reinterpret_cast<const char*>(name), length);
  return result;
}

std::array<uint8_t, kPlayerJoinedSize> BuildPlayerJoined(const PlayerRecord& record) {
  std::array<uint8_t, kPlayerJoinedSize> bytes;
  WritePlayerRecord(bytes.data(), record);
  return bytes;
}

std::optional<PlayerRecord> ParsePlayerJoined(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kPlayerJoinedSize)
    return std::nullopt;
  PlayerRecord record = ReadPlayerRecord(data);
  if (record.computerId > kMaxComputerId)
    return std::nullopt;
  return record;
}

std::array<uint8_t, kPlayerLeftSize> BuildPlayerLeft(const PlayerLeft& left) {
  std::array<uint8_t, kPlayerLeftSize> bytes{};
  bytes[0] = kPacketPlayerLeft;
  PutU32(bytes.data() + 4, left.playerId);
  bytes[8] = left.computerId;
  PutU32(bytes.data() + 12, left.reason);
  return bytes;
}

std::optional<PlayerLeft> ParsePlayerLeft(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kPlayerLeftSize)
    return std::nullopt;
  PlayerLeft left;
  left.playerId = GetU32(data + 4);
  left.computerId = data[8];
  left.reason = GetU32(data + 12);
  return left;
}

std::vector<uint8_t> BuildPlayerList(const std::vector<PlayerRecord>& records) {
  std::vector<uint8_t> bytes(kPlayerListSize, 0);
  const size_t count = std::min(records.size(), kPlayerListRecords);
  bytes[0] = kPacketPlayerList;
  PutU32(bytes.data() + 4, static_cast<uint32_t>(count));
  for (size_t i = 0; i < kPlayerListRecords; ++i) {
    // Slots follow the 8-byte header, so record 3 starts at byte 104. Slots past the count carry
    // just the category byte, and the reader skips them.
    uint8_t* slot = bytes.data() + 8 + 32 * i;
    if (i < count)
      WritePlayerRecord(slot, records[i]);
    else
      slot[0] = kPacketPlayerJoined;
  }
  return bytes;
}

std::optional<std::vector<PlayerRecord>> ParsePlayerList(const uint8_t* data, size_t size) {
  if (data == nullptr || size != kPlayerListSize)
    return std::nullopt;
  // Read as signed, so a count of 0xFFFFFFFF becomes -1 and is refused before it can drive the
  // loop.
  const int32_t count = static_cast<int32_t>(GetU32(data + 4));
  if (count < 0 || count > static_cast<int32_t>(kPlayerListRecords))
    return std::nullopt;
  std::vector<PlayerRecord> records;
  for (int32_t i = 0; i < count; ++i) {
    PlayerRecord record = ReadPlayerRecord(data + 8 + 32 * i);
    if (record.computerId <= kMaxComputerId)
      records.push_back(std::move(record));
  }
  return records;
}

std::optional<TickHeader> ParseTickHeader(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kTickHeaderSize)
    return std::nullopt;
  return TickHeader{data[1], GetU32(data + 4)};
}

std::array<uint8_t, kConnectDataSize> BuildConnectData(std::string_view name) {
  std::array<uint8_t, kConnectDataSize> bytes{};
  // At most 20 of the 21 zeroed bytes are filled, so the last one always ends the name.
  std::memcpy(bytes.data(), name.data(), std::min(name.size(), kMaxPlayerName));
  return bytes;
}

std::string ReadConnectName(const void* data, size_t size) {
  if (data == nullptr)
    return {};
  const auto* bytes = static_cast<const char*>(data);
  // The data need not hold a terminator: a 5-byte block without a zero gives a 5-byte name.
  const size_t limit = std::min(size, kMaxPlayerName);
  size_t length = 0;
  while (length < limit && bytes[length] != 0)
    ++length;
  return std::string(bytes, length);
}

std::array<uint8_t, kConnectAnswerSize> BuildConnectAnswer(const ConnectAnswer& answer) {
  return {answer.code, answer.computerId};
}

bool IsAllowedNameCharacter(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
    return true;
  return std::find(std::begin(kAccentedLetters), std::end(kAccentedLetters), c) != std::end(kAccentedLetters);
}

// Replaces byte for byte, so the length stays and filtering twice changes nothing more: "a b"
// becomes "a_b".
std::string FilterPlayerName(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (!IsAllowedNameCharacter(static_cast<uint8_t>(c)))
      c = '_';
  return result;
}

// Accented capitals are not lowered, so two names that differ only in the case of an accented
// letter stay different.
std::string LowerCaseCopy(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return result;
}

} // namespace net

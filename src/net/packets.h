// The transport's payloads: every payload begins with its category byte. This file builds and
// reads the layouts the transport itself handles (player joined, player left, the player list,
// the tick header, the connect data and the connect answer), byte by byte, little-endian, and
// filters player names to the characters the game shows.
#pragma once

#include "platform/net/dptypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using platform::net::DPNID;

enum PacketCategory : uint8_t {
  kPacketPlayerJoined = 1,
  kPacketPlayerLeft = 2,
  kPacketTick = 3,
  kPacketSessionMessage = 4,
  kPacketPlayerListRequest = 5,
  kPacketPlayerList = 6,
  kPacketSyncRecords = 7,
};

inline constexpr size_t kPlayerJoinedSize = 32;
inline constexpr size_t kPlayerLeftSize = 16;
// The tick header the transport reads: category, computer id, two unused bytes, the tick and
// the message's checksum word.
inline constexpr size_t kTickHeaderSize = 12;
inline constexpr size_t kPlayerListRecords = 32;
inline constexpr size_t kPlayerListSize = 8 + 32 * kPlayerListRecords;
inline constexpr size_t kConnectDataSize = 21;
inline constexpr size_t kConnectAnswerSize = 2;
inline constexpr size_t kMaxPlayerName = 20;
// Computer ids index tables of 16 entries: 0 is the server, 1 .. 15 the clients.
inline constexpr uint8_t kMaxComputerId = 15;

// Send flags of the transport's callers.
inline constexpr uint32_t kSendSession = platform::net::DPNSEND_GUARANTEED;                                    // 8
inline constexpr uint32_t kSendTick = kSendSession | platform::net::DPNSEND_NOLOOPBACK;                         // 0x28
inline constexpr uint32_t kSendAnnounce = kSendTick | platform::net::DPNSEND_COMPLETEONPROCESS;                 // 0x2c
inline constexpr uint32_t kSendSyncRecords = kSendTick | platform::net::DPNSEND_PRIORITY_LOW;                   // 0x68

// Codes of the connect answer.
enum ConnectCode : uint8_t {
  kConnectNone = 0,
  kConnectAccepted = 1,
  kConnectSessionFull = 2,
  kConnectInProgress = 3,
  kConnectLocked = 4,
};

// One computer as the player-joined packet and the player list describe it.
struct PlayerRecord {
  DPNID playerId = 0;
  uint8_t computerId = 0;
  uint8_t state = 0;
  std::string name; // at most 20 characters
};

struct PlayerLeft {
  DPNID playerId = 0;
  uint8_t computerId = 0;
  uint32_t reason = 0;
};

struct ConnectAnswer {
  uint8_t code = kConnectNone;
  uint8_t computerId = 0;
};

// Writes the 32-byte record (category byte 1 included) at out.
void WritePlayerRecord(uint8_t* out, const PlayerRecord& record);
// Reads a 32-byte record: the name ends at its first zero byte and at byte 30 at the latest.
PlayerRecord ReadPlayerRecord(const uint8_t* record);

std::array<uint8_t, kPlayerJoinedSize> BuildPlayerJoined(const PlayerRecord& record);
// A player-joined packet of at least 32 bytes naming a computer id of 0 .. 15, else none.
std::optional<PlayerRecord> ParsePlayerJoined(const uint8_t* data, size_t size);

std::array<uint8_t, kPlayerLeftSize> BuildPlayerLeft(const PlayerLeft& left);
std::optional<PlayerLeft> ParsePlayerLeft(const uint8_t* data, size_t size);

// The 1032-byte list of records in the order given (at most 32).
std::vector<uint8_t> BuildPlayerList(const std::vector<PlayerRecord>& records);
// Exactly 1032 bytes with a count of 0 .. 32, else none. Records naming a computer id above 15
// are left out of the answer.
std::optional<std::vector<PlayerRecord>> ParsePlayerList(const uint8_t* data, size_t size);

struct TickHeader {
  uint8_t computerId = 0;
  uint32_t tick = 0;
};
// A tick message of at least the header's 12 bytes, else none.
std::optional<TickHeader> ParseTickHeader(const uint8_t* data, size_t size);

std::array<uint8_t, kConnectDataSize> BuildConnectData(std::string_view name);
// The joiner's name: at most min(size, 20) bytes, up to the first zero byte.
std::string ReadConnectName(const void* data, size_t size);

std::array<uint8_t, kConnectAnswerSize> BuildConnectAnswer(const ConnectAnswer& answer);

// The name with every character outside A-Z, a-z, 0-9, "_" and the 22 accented letters of
// code page 1250 replaced by "_".
std::string FilterPlayerName(std::string_view name);
// The text with A-Z lowered; every other byte kept.
std::string LowerCaseCopy(std::string_view text);
// Whether the byte is one of the characters FilterPlayerName keeps.
bool IsAllowedNameCharacter(uint8_t c);

} // namespace net

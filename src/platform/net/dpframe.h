// The bytes the transport puts on the wire. Every ENet packet is one frame: a kind byte, then
// an application payload (kind 0) or one of the three connection records (kinds 1 to 3). LAN
// enumeration uses plain UDP datagrams beside ENet on the host's port: a query "MOKQ" and a
// response "MOKR". All fields are little-endian; readers accept only exact lengths.
#pragma once

#include "platform/net/dppassword.h"
#include "platform/net/dptypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

enum FrameKind : uint8_t {
  kFramePayload = 0,
  kFrameConnectRequest = 1,
  kFrameConnectAnswer = 2,
  kFrameConnectChallenge = 3,
};

// Limits of the connection records and enumeration responses.
inline constexpr size_t kMaxPasswordUnits = 255;
inline constexpr size_t kMaxConnectDataSize = 1024;
inline constexpr size_t kMaxReplyDataSize = 1024;
inline constexpr size_t kMaxSessionNameUnits = 999;
inline constexpr uint8_t kEnumVersion = 1;

// Host to joiner, the first frame after the ENet handshake: what the joiner's password proof
// answers.
struct ConnectChallenge {
  Challenge challenge{};
};

// Joiner to host, the answer to the challenge: the password itself never travels.
struct ConnectRequest {
  GUID application;
  PasswordProof proof{};
  std::vector<uint8_t> connectData;
};

// Host to joiner: the outcome with the joiner's and the host's player ids, and the reply data
// of the host's handler.
struct ConnectAnswer {
  HRESULT result = S_OK;
  DPNID player = 0;
  DPNID host = 0;
  std::vector<uint8_t> reply;
};

struct EnumQuery {
  GUID application;
  uint32_t nonce = 0;
  uint32_t senderMs = 0;
};

struct EnumResponse {
  GUID application;
  uint32_t nonce = 0;
  uint32_t echoedMs = 0;
  GUID instance;
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  uint32_t flags = 0;
  std::u16string sessionName;
};

// A frame of kind 0: the kind byte and the payload. Payloads up to kMaxPayloadSize.
std::vector<uint8_t> WritePayloadFrame(const uint8_t* payload, size_t size);
// The kind of a frame that passes its checks (a payload of allowed size, or a connection
// record of exact length), -1 for anything to drop.
int CheckFrame(const uint8_t* data, size_t size);

std::vector<uint8_t> WriteConnectChallenge(const ConnectChallenge& challenge);
bool ReadConnectChallenge(const uint8_t* data, size_t size, ConnectChallenge& out);
std::vector<uint8_t> WriteConnectRequest(const ConnectRequest& request);
bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out);
std::vector<uint8_t> WriteConnectAnswer(const ConnectAnswer& answer);
bool ReadConnectAnswer(const uint8_t* data, size_t size, ConnectAnswer& out);

std::vector<uint8_t> WriteEnumQuery(const EnumQuery& query);
bool ReadEnumQuery(const uint8_t* data, size_t size, EnumQuery& out);
std::vector<uint8_t> WriteEnumResponse(const EnumResponse& response);
bool ReadEnumResponse(const uint8_t* data, size_t size, EnumResponse& out);

// True when a datagram starts with the enumeration query's magic (the host's port takes it
// away from ENet whatever follows).
bool IsEnumQueryDatagram(const uint8_t* data, size_t size);

} // namespace platform::net

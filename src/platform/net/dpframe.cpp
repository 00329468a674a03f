// Writers and readers of the frames and enumeration datagrams, field by field. A reader checks
// every length against what remains before it reads, and fails on a single byte too many.
#include "platform/net/dpframe.h"

#include <cstring>

namespace platform::net {
namespace {

// Each frame or datagram has a Write function that appends its fields through Writer and a Read
// function that takes the same fields in the same order through Reader, so the two must change
// together. Readers are single && chains: the first failed length, kind, version or limit stops
// the chain and the function returns false, with the output possibly part filled. Since AtEnd
// closes each chain, a field added on one side only makes the other side reject the record.
constexpr char kQueryMagic[4] = {'M', 'O', 'K', 'Q'};
constexpr char kResponseMagic[4] = {'M', 'O', 'K', 'R'};

class Writer {
public:
  void U8(uint8_t v) { mBytes.push_back(v); }
  // Low byte first, whatever the machine's own order: 2302 is 0x08FE and goes out as FE 08. U32
  // builds on this, low half first.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
  }
  // Goes field by field, so the 16 bytes don't depend on the struct's layout in memory; Data4 is a
  // byte array and keeps its order.
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Bytes(g.Data4, sizeof g.Data4);
  }
  void Units(const std::u16string& text) {
    for (char16_t unit : text)
      U16(static_cast<uint16_t>(unit));
  }
  // Moves the bytes out, so a Writer is finished after this call.
  std::vector<uint8_t> Take() { return std::move(mBytes); }

private:
  std::vector<uint8_t> mBytes;
};

// Holds a pointer into the caller's buffer, not a copy, so the buffer must outlive it. A failed
// multi-byte read may already have consumed some bytes; callers give up on the first failure.
class Reader {
public:
  Reader(const uint8_t* data, size_t size) : mData(data), mLeft(size) {}
  bool U8(uint8_t& v) {
    if (mLeft < 1)
      return false;
    v = *mData++;
    --mLeft;
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t a, b;
    if (!U8(a) || !U8(b))
      return false;
    v = static_cast<uint16_t>(a | b << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t a, b;
    if (!U16(a) || !U16(b))
      return false;
    // The cast comes before the shift because a uint16_t would be promoted to signed int, and a
    // high half of 0x8000 or more would not fit there after shifting by 16.
    v = a | static_cast<uint32_t>(b) << 16;
    return true;
  }
  bool Bytes(void* out, size_t size) {
    if (mLeft < size)
      return false;
    // With no bytes wanted, the pointers may be null, which memcpy does not allow even for size 0.
    if (size != 0)
      std::memcpy(out, mData, size);
    mData += size;
    mLeft -= size;
    return true;
  }
  bool Bytes(std::vector<uint8_t>& out, size_t size) {
    if (mLeft < size)
      return false;
    out.assign(mData, mData + size);
    mData += size;
    mLeft -= size;
    return true;
  }
  bool Guid(GUID& g) { return U32(g.Data1) && U16(g.Data2) && U16(g.Data3) && Bytes(g.Data4, sizeof g.Data4); }
  bool Units(std::u16string& out, size_t count) {
    // Dividing what is left, rather than doubling count, cannot overflow. With 5 bytes left, 2
    // units pass and 3 fail, since 5 / 2 is 2.
    if (mLeft / 2 < count)
      return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) {
      uint16_t unit = 0;
      U16(unit); // cannot fail: the length was checked above
      out.push_back(static_cast<char16_t>(unit));
    }
    return true;
  }
  bool Magic(const char (&magic)[4]) {
    char got[4];
    return Bytes(got, 4) && std::memcmp(got, magic, 4) == 0;
  }
  bool AtEnd() const { return mLeft == 0; }

private:
  const uint8_t* mData;
  size_t mLeft;
};

} // namespace

std::vector<uint8_t> WritePayloadFrame(const uint8_t* payload, size_t size) {
  Writer w;
  w.U8(kFramePayload);
  w.Bytes(payload, size);
  return w.Take();
}

// Connection records are parsed in full only to validate them and the result is thrown away; the
// code that handles the record reads it again. A payload frame of the kind byte alone passes as an
// empty payload.
int CheckFrame(const uint8_t* data, size_t size) {
  if (size < 1)
    return -1;
  switch (data[0]) {
  case kFramePayload:
    return size - 1 <= kMaxPayloadSize ? kFramePayload : -1;
  case kFrameConnectRequest: {
    ConnectRequest request;
    return ReadConnectRequest(data, size, request) ? kFrameConnectRequest : -1;
  }
  case kFrameConnectAnswer: {
    ConnectAnswer answer;
    return ReadConnectAnswer(data, size, answer) ? kFrameConnectAnswer : -1;
  }
  case kFrameConnectChallenge: {
    ConnectChallenge challenge;
    return ReadConnectChallenge(data, size, challenge) ? kFrameConnectChallenge : -1;
  }
  default:
    return -1;
  }
}

std::vector<uint8_t> WriteConnectChallenge(const ConnectChallenge& challenge) {
  Writer w;
  w.U8(kFrameConnectChallenge);
  w.Bytes(challenge.challenge.data(), challenge.challenge.size());
  return w.Take();
}

// Has one valid length: the kind byte and the 32 challenge bytes, 33 in all.
bool ReadConnectChallenge(const uint8_t* data, size_t size, ConnectChallenge& out) {
  Reader r(data, size);
  uint8_t kind;
  return r.U8(kind) && kind == kFrameConnectChallenge && r.Bytes(out.challenge.data(), out.challenge.size()) &&
         r.AtEnd();
}

std::vector<uint8_t> WriteConnectRequest(const ConnectRequest& request) {
  Writer w;
  w.U8(kFrameConnectRequest);
  w.Guid(request.application);
  w.Bytes(request.proof.data(), request.proof.size());
  w.U16(static_cast<uint16_t>(request.connectData.size()));
  w.Bytes(request.connectData.data(), request.connectData.size());
  return w.Take();
}

bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out) {
  Reader r(data, size);
  uint8_t kind;
  uint16_t dataSize;
  // The size limit is tested before the data is read, so a large count is refused before the
  // vector grows. With no connect data the record is 1 + 16 + 32 + 2 = 51 bytes.
  return r.U8(kind) && kind == kFrameConnectRequest && r.Guid(out.application) &&
         r.Bytes(out.proof.data(), out.proof.size()) && r.U16(dataSize) && dataSize <= kMaxConnectDataSize &&
         r.Bytes(out.connectData, dataSize) && r.AtEnd();
}

std::vector<uint8_t> WriteConnectAnswer(const ConnectAnswer& answer) {
  Writer w;
  w.U8(kFrameConnectAnswer);
  w.U32(static_cast<uint32_t>(answer.result));
  w.U32(answer.player);
  w.U32(answer.host);
  w.U16(static_cast<uint16_t>(answer.reply.size()));
  w.Bytes(answer.reply.data(), answer.reply.size());
  return w.Take();
}

bool ReadConnectAnswer(const uint8_t* data, size_t size, ConnectAnswer& out) {
  Reader r(data, size);
  uint8_t kind;
  uint32_t result;
  uint16_t replySize;
  if (!(r.U8(kind) && kind == kFrameConnectAnswer && r.U32(result) && r.U32(out.player) && r.U32(out.host) &&
        r.U16(replySize) && replySize <= kMaxReplyDataSize && r.Bytes(out.reply, replySize) && r.AtEnd()))
    return false;
  // The result travels as unsigned bits; the cast restores the sign that marks a failure code.
  out.result = static_cast<HRESULT>(result);
  return true;
}

std::vector<uint8_t> WriteEnumQuery(const EnumQuery& query) {
  Writer w;
  w.Bytes(kQueryMagic, 4);
  w.U8(kEnumVersion);
  w.Guid(query.application);
  w.U32(query.nonce);
  w.U32(query.senderMs);
  return w.Take();
}

bool ReadEnumQuery(const uint8_t* data, size_t size, EnumQuery& out) {
  Reader r(data, size);
  uint8_t version;
  return r.Magic(kQueryMagic) && r.U8(version) && version == kEnumVersion && r.Guid(out.application) &&
         r.U32(out.nonce) && r.U32(out.senderMs) && r.AtEnd();
}

std::vector<uint8_t> WriteEnumResponse(const EnumResponse& response) {
  Writer w;
  w.Bytes(kResponseMagic, 4);
  w.U8(kEnumVersion);
  w.Guid(response.application);
  w.U32(response.nonce);
  w.U32(response.echoedMs);
  w.Guid(response.instance);
  w.U32(response.maxPlayers);
  w.U32(response.currentPlayers);
  w.U32(response.flags);
  w.U16(static_cast<uint16_t>(response.sessionName.size()));
  w.Units(response.sessionName);
  return w.Take();
}

// The fixed part takes 59 bytes and the name two more per unit, so a five-unit name must come in
// exactly 69 bytes and the longest allowed, 999 units, in 2057.
bool ReadEnumResponse(const uint8_t* data, size_t size, EnumResponse& out) {
  Reader r(data, size);
  uint8_t version;
  uint16_t nameUnits;
  return r.Magic(kResponseMagic) && r.U8(version) && version == kEnumVersion && r.Guid(out.application) &&
         r.U32(out.nonce) && r.U32(out.echoedMs) && r.Guid(out.instance) && r.U32(out.maxPlayers) &&
         r.U32(out.currentPlayers) && r.U32(out.flags) && r.U16(nameUnits) && nameUnits <= kMaxSessionNameUnits &&
         r.Units(out.sessionName, nameUnits) && r.AtEnd();
}

bool IsEnumQueryDatagram(const uint8_t* data, size_t size) {
  // The size test must come first: a shorter datagram has no four bytes to compare.
  return size >= 4 && std::memcmp(data, kQueryMagic, 4) == 0;
}

} // namespace platform::net

// The world's network message buffers: the outgoing tick message that the simulation appends
// its records to, and the incoming tick message that is being replayed.
#include "SGO/sgo.h"

#include <cstring>
#include <limits>

uint8_t* SGO::ReserveMessage(int32_t n) {
  if (!outBuffer) {
    outBuffer = std::make_unique<uint8_t[]>(kOutgoingStartBytes);
    outBuffer[0] = kTickMessageKind; // the sender, tick and checksum are the lock-step's
    outCapacity = kOutgoingStartBytes;
    outPosition = kTickHeaderBytes;
  }
  const int64_t needed = static_cast<int64_t>(outPosition) + (n > 0 ? n : 0);
  if (needed > outCapacity) {
    // Doubling once would not be enough for a record larger than the whole buffer.
    int64_t capacity = outCapacity;
    while (capacity < needed)
      capacity *= 2;
    if (capacity > std::numeric_limits<int32_t>::max())
      return nullptr;
    auto grown = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    std::memcpy(grown.get(), outBuffer.get(), static_cast<size_t>(outCapacity));
    outBuffer = std::move(grown);
    outCapacity = static_cast<int32_t>(capacity);
  }
  return outBuffer.get() + outPosition;
}

void SGO::SetIncoming(const uint8_t* buffer, int32_t size) {
  inBuffer = buffer;
  inSize = size;
  inPosition = kTickHeaderBytes;
}

const uint8_t* SGO::ReadMessage(int32_t n, int32_t* granted) const {
  const int32_t left = inBuffer != nullptr ? inSize - inPosition : 0;
  *granted = n < left ? n : left;
  if (*granted < 1)
    return nullptr;
  return inBuffer + inPosition;
}

void SGO::ReleaseMessageBuffers() {
  outBuffer.reset();
  outPosition = outCapacity = 0;
  inBuffer = nullptr;
  inPosition = inSize = 0;
}

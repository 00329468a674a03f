// Little-endian field appender for the map files and their records: every writer of a map (the
// map saver, mokmap's description builder, the tests' fixtures) builds its bytes field by field
// through this one class.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace mapfile {

class ByteWriter {
public:
  ByteWriter& U8(uint8_t v) {
    mBytes.push_back(static_cast<char>(v));
    return *this;
  }
  ByteWriter& U16(uint16_t v) {
    const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    mBytes.append(bytes, 2);
    return *this;
  }
  ByteWriter& U32(uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    mBytes.append(bytes, 4);
    return *this;
  }
  ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  ByteWriter& F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
  }
  // A name field: the length byte (the text's length, at most 30, unless given) and 30 bytes of
  // name, zero-padded.
  ByteWriter& Name(const std::string& text, int length = -1) {
    const size_t kept = text.size() < 30 ? text.size() : 30;
    U8(static_cast<uint8_t>(length < 0 ? kept : static_cast<size_t>(length)));
    std::string field = text.substr(0, kept);
    field.resize(30, '\0');
    mBytes += field;
    return *this;
  }
  ByteWriter& Fill(size_t count, uint8_t v) {
    mBytes.append(count, static_cast<char>(v));
    return *this;
  }
  ByteWriter& Raw(const std::string& bytes) {
    mBytes += bytes;
    return *this;
  }
  const std::string& Bytes() const { return mBytes; }
  size_t Size() const { return mBytes.size(); }

private:
  std::string mBytes;
};

} // namespace mapfile

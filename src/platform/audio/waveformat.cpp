// The wave format record, field by field.
#include "platform/audio/waveformat.h"

#include <cstring>

namespace platform {

namespace {
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The low half comes first: bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
} // namespace

WaveFormat ReadWaveFormat(const uint8_t* bytes, uint32_t size) {
  uint8_t record[kWaveFormatBytes] = {};
  // Copying into a zeroed 18-byte record keeps the fixed offsets below in bounds for a short
  // input. With 16 bytes, offset 16 reads zeros; anything past 18 is ignored.
  std::memcpy(record, bytes, size < kWaveFormatBytes ? size : kWaveFormatBytes);
  WaveFormat f;
  f.formatTag = Get16(record);
  f.channels = Get16(record + 2);
  f.samplesPerSec = Get32(record + 4);
  f.avgBytesPerSec = Get32(record + 8);
  f.blockAlign = Get16(record + 12);
  f.bitsPerSample = Get16(record + 14);
  f.extraSize = Get16(record + 16);
  return f;
}

void WriteWaveFormat(const WaveFormat& f, uint8_t* bytes) {
  // The offsets mirror ReadWaveFormat and must change together with it. The caller provides room
  // for 18 bytes; extraSize is stored, but the extra bytes themselves are not written here.
  Put16(bytes, f.formatTag);
  Put16(bytes + 2, f.channels);
  Put32(bytes + 4, f.samplesPerSec);
  Put32(bytes + 8, f.avgBytesPerSec);
  Put16(bytes + 12, f.blockAlign);
  Put16(bytes + 14, f.bitsPerSample);
  Put16(bytes + 16, f.extraSize);
}

} // namespace platform

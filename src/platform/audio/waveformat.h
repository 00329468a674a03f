// The 18-byte wave format record of WAV files and of the sound calls, as plain fields, and its
// little-endian bytes.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint16_t kWaveFormatPcm = 1;
// The length of the record before a codec's extra bytes.
constexpr uint32_t kWaveFormatBytes = 18;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

// The fields of the first size bytes; those the bytes do not reach stay 0 (a 16-byte record has
// no extra-size field).
WaveFormat ReadWaveFormat(const uint8_t* bytes, uint32_t size);
// The 18 bytes of the record.
void WriteWaveFormat(const WaveFormat& format, uint8_t* bytes);

} // namespace platform

// The bytes of a plain 16-bit PCM RIFF/WAVE file, as the capture output and the media tool
// write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A "RIFF" "WAVE" file with a 16-byte "fmt " chunk and one "data" chunk of the samples.
std::string EncodePcmWav(uint16_t channels, uint32_t rate, const int16_t* samples, size_t sampleCount);
inline std::string EncodePcmWav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  return EncodePcmWav(channels, rate, samples.data(), samples.size());
}

} // namespace platform

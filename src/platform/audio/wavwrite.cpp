// The PCM WAV writer: field by field, little-endian.
#include "platform/audio/wavwrite.h"

namespace platform {

namespace {
void WavPut16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void WavPut32(std::string& out, uint32_t v) {
  WavPut16(out, static_cast<uint16_t>(v & 0xffff));
  WavPut16(out, static_cast<uint16_t>(v >> 16));
}
} // namespace

std::string EncodePcmWav(uint16_t channels, uint32_t rate, const int16_t* samples, size_t sampleCount) {
  // sampleCount counts single samples over all channels, not frames: one second of stereo at 44100
  // Hz is 88200 samples, or 176400 bytes.
  const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the "fmt " chunk and 8
  // for the "data" header make 36.
  WavPut32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  WavPut32(out, 16);
  WavPut16(out, 1);
  WavPut16(out, channels);
  WavPut32(out, rate);
  WavPut32(out, rate * channels * 2u);
  WavPut16(out, static_cast<uint16_t>(channels * 2));
  WavPut16(out, 16);
  out += "data";
  WavPut32(out, dataBytes);
  // The cast keeps the two's complement bits, so -2 is written as FE FF.
  for (size_t i = 0; i < sampleCount; ++i)
    WavPut16(out, static_cast<uint16_t>(samples[i]));
  return out;
}

} // namespace platform

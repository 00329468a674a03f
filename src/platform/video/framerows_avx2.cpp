// The frame conversion's 256-bit rows. This file alone of the presenter is compiled for AVX2; its
// rows run only after the processor was found to have it (Wide).
#include "platform/video/framerows.h"

#include "platform/cpu.h"

#if defined(MOK_RASTER_AVX2)

#if !defined(__AVX2__)
#error "framerows_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

namespace platform::framerows {

namespace {

// The bytes of a 64-byte table at 32 indices below 64: each quarter of the table by the index's
// low four bits, the quarter chosen by its bits 4 and 5 (moved to each byte's top bit, which is
// what a byte blend reads; the bits a 16-bit shift moves into the next byte stay below its top).
inline __m256i Look(const __m256i (&quarters)[4], __m256i index) {
  const __m256i bit4 = _mm256_slli_epi16(index, 3), bit5 = _mm256_slli_epi16(index, 2);
  const __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarters[0], index),
                                         _mm256_shuffle_epi8(quarters[1], index), bit4);
  const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarters[2], index),
                                          _mm256_shuffle_epi8(quarters[3], index), bit4);
  return _mm256_blendv_epi8(low, high, bit5);
}

} // namespace

bool Wide() { return platform::HaveAvx2(); }

int32_t ConvertRowWide(const ByteTables& t, const uint8_t* in, int32_t count, uint8_t* out) {
  __m256i quarters[3][4];
  __m128i shift[3];
  __m256i mask[3];
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 4; ++q)
      quarters[c][q] =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.bytes[c] + 16 * q)));
    shift[c] = _mm_cvtsi32_si128(static_cast<int>(t.shift[c]));
    mask[c] = _mm256_set1_epi16(static_cast<int16_t>(t.mask[c]));
  }
  // The channels are gathered as blue, green, red in the low three bytes of each pixel, then
  // moved to the output's bytes.
  static constexpr int kGathered[3] = {2, 1, 0};
  alignas(32) int8_t order[32];
  for (int i = 0; i < 32; ++i) {
    const int channel = t.source[i & 3];
    order[i] = static_cast<int8_t>(channel < 0 ? -128 : (i & 12) + kGathered[channel]);
  }
  const __m256i place = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(t.alpha));
  const __m256i zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x + 32));
    // Per channel its values as bytes: in each 128-bit half eight pixels of the first sixteen,
    // then eight of the second.
    __m256i channel[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i a = _mm256_and_si256(_mm256_srl_epi16(first, shift[c]), mask[c]);
      const __m256i b = _mm256_and_si256(_mm256_srl_epi16(second, shift[c]), mask[c]);
      channel[c] = Look(quarters[c], _mm256_packus_epi16(a, b));
    }
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(channel[2], channel[1]);
    const __m256i blueGreenHigh = _mm256_unpackhi_epi8(channel[2], channel[1]);
    const __m256i redLow = _mm256_unpacklo_epi8(channel[0], zero);
    const __m256i redHigh = _mm256_unpackhi_epi8(channel[0], zero);
    // Pixels 0-3 and 8-11, 4-7 and 12-15 of the first sixteen, the same of the second.
    const __m256i w0 = _mm256_unpacklo_epi16(blueGreenLow, redLow);
    const __m256i w1 = _mm256_unpackhi_epi16(blueGreenLow, redLow);
    const __m256i w2 = _mm256_unpacklo_epi16(blueGreenHigh, redHigh);
    const __m256i w3 = _mm256_unpackhi_epi16(blueGreenHigh, redHigh);
    const __m256i pixels[4] = {
        _mm256_permute2x128_si256(w0, w1, 0x20), _mm256_permute2x128_si256(w0, w1, 0x31),
        _mm256_permute2x128_si256(w2, w3, 0x20), _mm256_permute2x128_si256(w2, w3, 0x31)};
    for (int i = 0; i < 4; ++i)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32 * i),
                          _mm256_or_si256(_mm256_shuffle_epi8(pixels[i], place), alpha));
  }
  return x;
}

} // namespace platform::framerows

#else

namespace platform::framerows {

bool Wide() { return false; }
int32_t ConvertRowWide(const ByteTables&, const uint8_t*, int32_t, uint8_t*) { return 0; }

} // namespace platform::framerows

#endif

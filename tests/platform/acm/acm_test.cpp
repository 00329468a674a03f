// The audio compression manager: IMA ADPCM files from libavcodec's encoder decode to what a
// reference decoder written from the format's tables gives, MS ADPCM, GSM 6.10, MPEG layer 3,
// A-law and mu-law to what libavcodec gives directly (the last two also to their table values), the sizes
// come in whole blocks, PCM that does not fit waits for the next call, and every successful call makes
// progress.
#include "platform/acm/acm.h"

#include "fixtures/audio/audiofixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace platform;

uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

// The "fmt " payload and the data of a fixture file (the fixtures write fmt first, then data).
struct WavParts {
  std::string format;
  std::string data;
};
WavParts Split(const std::string& wav) {
  WavParts parts;
  const uint32_t fmtSize = Get32(wav, 16);
  parts.format = wav.substr(20, fmtSize);
  const size_t dataAt = 20 + fmtSize + (fmtSize & 1);
  parts.data = wav.substr(dataAt + 8, Get32(wav, dataAt + 4));
  return parts;
}

// IMA ADPCM as WAV files hold it, from the step and index tables of the format: per block and
// channel a header (first sample, step index), then groups of 4 bytes per channel, low nibble
// first. The difference is (2 * magnitude + 1) * step / 8, the exact form of the shift-and-add
// of the original description.
std::vector<int16_t> ReferenceImaDecode(const std::string& data, int channels, uint32_t blockAlign) {
  static const int kSteps[89] = {
      7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
      31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
      130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
      544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
      2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
      9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int kIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  std::vector<int16_t> out;
  const uint32_t perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
  for (size_t block = 0; block + blockAlign <= data.size(); block += blockAlign) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + block;
    int predictor[2];
    int index[2];
    std::vector<int16_t> frames(static_cast<size_t>(perBlock) * channels);
    for (int c = 0; c < channels; ++c) {
      predictor[c] = static_cast<int16_t>(p[4 * c] | (p[4 * c + 1] << 8));
      index[c] = std::clamp<int>(p[4 * c + 2], 0, 88);
      frames[static_cast<size_t>(c)] = static_cast<int16_t>(predictor[c]);
    }
    p += 4 * channels;
    for (uint32_t group = 0; group < (perBlock - 1) / 8; ++group) {
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 8; ++i) {
          const int nibble = (p[i / 2] >> (4 * (i & 1))) & 15;
          const int step = kSteps[index[c]];
          const int diff = ((2 * (nibble & 7) + 1) * step) >> 3;
          predictor[c] = std::clamp((nibble & 8) ? predictor[c] - diff : predictor[c] + diff, -32768, 32767);
          index[c] = std::clamp(index[c] + kIndex[nibble & 7], 0, 88);
          frames[(1 + group * 8 + static_cast<size_t>(i)) * channels + static_cast<size_t>(c)] =
              static_cast<int16_t>(predictor[c]);
        }
        p += 4;
      }
    }
    out.insert(out.end(), frames.begin(), frames.end());
  }
  return out;
}

// Runs a whole data chunk through an open conversion the way a player does: blocks of the size
// AcmStreamSize gives, whole blocks while a full block waits, the end flag for the rest.
std::vector<int16_t> ConvertAll(const WavParts& parts, uint32_t destinationBytes) {
  AcmStream* stream = nullptr;
  std::vector<uint8_t> pcm(kAcmMaxFormatSize, 0);
  EXPECT_EQ(AcmFormatSuggest(reinterpret_cast<const uint8_t*>(parts.format.data()),
                             static_cast<uint32_t>(parts.format.size()), pcm.data(), kAcmMaxFormatSize, 0),
            kAcmOk);
  EXPECT_EQ(AcmStreamOpen(&stream, reinterpret_cast<const uint8_t*>(parts.format.data()),
                          static_cast<uint32_t>(parts.format.size()), pcm.data(), kAcmMaxFormatSize),
            kAcmOk);
  uint32_t block = 0;
  EXPECT_EQ(AcmStreamSize(stream, destinationBytes, &block, kAcmSizeDestination), kAcmOk);
  std::vector<uint8_t> source(block);
  std::vector<uint8_t> destination(destinationBytes);
  AcmStreamHeader header;
  header.source = source.data();
  header.sourceLength = block;
  header.destination = destination.data();
  header.destinationLength = destinationBytes;
  EXPECT_EQ(AcmStreamPrepareHeader(stream, &header), kAcmOk);
  std::vector<int16_t> out;
  size_t read = 0;
  uint32_t fill = 0;
  bool first = true;
  for (int guard = 0; guard < 100000; ++guard) {
    const uint32_t want = block - fill;
    const uint32_t got = static_cast<uint32_t>(std::min<size_t>(want, parts.data.size() - read));
    std::memcpy(source.data() + fill, parts.data.data() + read, got);
    read += got;
    fill += got;
    header.sourceLength = fill;
    uint32_t flags = fill >= block ? kAcmConvertBlockAlign : kAcmConvertEnd;
    if (first)
      flags |= kAcmConvertStart;
    first = false;
    const uint32_t r = AcmStreamConvert(stream, &header, flags);
    EXPECT_EQ(r, kAcmOk);
    if (r != kAcmOk)
      break;
    fill -= header.sourceLengthUsed;
    std::memmove(source.data(), source.data() + header.sourceLengthUsed, fill);
    const int16_t* words = reinterpret_cast<const int16_t*>(destination.data());
    out.insert(out.end(), words, words + header.destinationLengthUsed / 2);
    if ((flags & kAcmConvertEnd) && header.sourceLengthUsed == 0 && header.destinationLengthUsed == 0)
      break;
  }
  EXPECT_EQ(AcmStreamUnprepareHeader(stream, &header), kAcmOk);
  EXPECT_EQ(AcmStreamClose(stream), kAcmOk);
  return out;
}

TEST(AcmTest, ImaAdpcmMatchesTheReferenceDecoder) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string wav = fixtures::EncodeWav("adpcm_ima_wav", static_cast<uint16_t>(channels), 22050,
                                                fixtures::TestTone(30000, channels));
    const WavParts parts = Split(wav);
    const uint32_t align = Get16(parts.format, 12);
    const std::vector<int16_t> reference = ReferenceImaDecode(parts.data, channels, align);
    ASSERT_GE(reference.size(), 30000u * channels);
    EXPECT_EQ(ConvertAll(parts, 65536), reference);
    // A destination smaller than one block's PCM: the rest waits, nothing is lost.
    EXPECT_EQ(ConvertAll(parts, 1000), reference);
  }
}

TEST(AcmTest, MsAdpcmMatchesLibavcodecDirectly) {
  const std::string wav = fixtures::EncodeWav("adpcm_ms", 2, 44100, fixtures::TestTone(20000, 2, 3));
  const std::vector<int16_t> direct = fixtures::DecodeWavWithLibavcodec(wav);
  ASSERT_GE(direct.size(), 40000u);
  EXPECT_EQ(ConvertAll(Split(wav), 65536), direct);
}

// GSM 6.10 (65-byte blocks of 320 samples, 8000 Hz only), MPEG layer 3 (no blocks: the parser's frames),
// A-law and mu-law (blocks of one sample, converted several at a time) give what libavcodec
// gives directly, with a destination that takes everything and one that takes a little at a time.
TEST(AcmTest, GsmMp3AlawAndMulawMatchLibavcodecDirectly) {
  struct Case {
    const char* encoder;
    uint16_t channels;
    uint32_t rate;
  };
  for (const Case& c :
       {Case{"libgsm_ms", 1, 8000}, Case{"libmp3lame", 2, 44100}, Case{"libmp3lame", 1, 22050},
        Case{"pcm_alaw", 2, 44100}, Case{"pcm_mulaw", 1, 22050}}) {
    SCOPED_TRACE(testing::Message() << c.encoder << " " << c.channels);
    const std::string wav =
        fixtures::EncodeWav(c.encoder, c.channels, c.rate, fixtures::TestTone(12000, c.channels, 5));
    const std::vector<int16_t> direct = fixtures::DecodeWavWithLibavcodec(wav);
    ASSERT_GE(direct.size(), 11000u * c.channels);
    EXPECT_EQ(ConvertAll(Split(wav), 65536), direct);
    EXPECT_EQ(ConvertAll(Split(wav), 998), direct);
  }
}

// The companded codes at the ends of the G.711 tables, without libavcodec on the other side.
TEST(AcmTest, AlawAndMulawCodesDecodeToTheTableValues) {
  struct Case {
    uint16_t tag;
    std::string codes;
    std::vector<int16_t> samples;
  };
  const Case cases[] = {{6, "\xD5\x55\xAA\x2A", {8, -8, 32256, -32256}},
                        {7, std::string("\xFF\x7F\x80\x00", 4), {0, 0, 32124, -32124}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const WavParts parts{fixtures::FmtPayload(c.tag, 1, 8000, 8, true), c.codes};
    EXPECT_EQ(ConvertAll(parts, 65536), c.samples);
  }
}

TEST(AcmTest, SizesComeInWholeBlocksAndNeverZero) {
  const std::string wav = fixtures::EncodeWav("adpcm_ima_wav", 2, 44100, fixtures::TestTone(4000, 2));
  const WavParts parts = Split(wav);
  const uint32_t align = Get16(parts.format, 12);
  const uint32_t perBlock = (align - 8) * 8 / 8 + 1; // stereo
  std::vector<uint8_t> pcm(kAcmMaxFormatSize, 0);
  AcmStream* stream = nullptr;
  const auto* format = reinterpret_cast<const uint8_t*>(parts.format.data());
  const auto formatSize = static_cast<uint32_t>(parts.format.size());
  ASSERT_EQ(AcmFormatSuggest(format, formatSize, pcm.data(), kAcmMaxFormatSize, 0), kAcmOk);
  EXPECT_EQ(Get16(std::string(pcm.begin(), pcm.begin() + 16), 14), 16u);
  ASSERT_EQ(AcmStreamOpen(&stream, format, formatSize, pcm.data(), kAcmMaxFormatSize), kAcmOk);
  uint32_t n = 0;
  ASSERT_EQ(AcmStreamSize(stream, 65536, &n, kAcmSizeDestination), kAcmOk);
  EXPECT_EQ(n, 65536 / (perBlock * 4) * align);
  ASSERT_EQ(AcmStreamSize(stream, 10, &n, kAcmSizeDestination), kAcmOk);
  EXPECT_EQ(n, align);
  ASSERT_EQ(AcmStreamSize(stream, 3 * align + 1, &n, kAcmSizeSource), kAcmOk);
  EXPECT_EQ(n, 3 * perBlock * 4);

  // Less than a block with block alignment cannot progress and says so; an end with nothing
  // left succeeds with nothing.
  std::vector<uint8_t> source(align);
  std::vector<uint8_t> destination(65536);
  AcmStreamHeader header;
  header.source = source.data();
  header.sourceLength = align - 1;
  header.destination = destination.data();
  header.destinationLength = 65536;
  EXPECT_EQ(AcmStreamConvert(stream, &header, kAcmConvertBlockAlign), kAcmErrUnprepared);
  ASSERT_EQ(AcmStreamPrepareHeader(stream, &header), kAcmOk);
  EXPECT_EQ(AcmStreamConvert(stream, &header, kAcmConvertBlockAlign | kAcmConvertStart), kAcmErrNotPossible);
  header.sourceLength = 0;
  EXPECT_EQ(AcmStreamConvert(stream, &header, kAcmConvertEnd), kAcmOk);
  EXPECT_EQ(header.sourceLengthUsed + header.destinationLengthUsed, 0u);
  AcmStreamUnprepareHeader(stream, &header);
  AcmStreamClose(stream);
}

TEST(AcmTest, FormatsWithoutADecoderAreRefused) {
  const std::string unknown = fixtures::FmtPayload(0x1234, 2, 44100, 4, true);
  const std::string pcm16 = fixtures::FmtPayload(1, 2, 44100, 16, true);
  std::vector<uint8_t> out(kAcmMaxFormatSize);
  AcmStream* stream = nullptr;
  EXPECT_EQ(AcmFormatSuggest(reinterpret_cast<const uint8_t*>(unknown.data()), 18, out.data(),
                             kAcmMaxFormatSize, 0),
            kAcmErrNotPossible);
  EXPECT_EQ(AcmStreamOpen(&stream, reinterpret_cast<const uint8_t*>(unknown.data()), 18,
                          reinterpret_cast<const uint8_t*>(pcm16.data()), 18),
            kAcmErrNotPossible);
  EXPECT_EQ(stream, nullptr);
  // An extra size that runs past the record.
  std::string cut = fixtures::FmtPayload(0x11, 1, 22050, 4, true, "ab");
  cut.resize(19);
  EXPECT_EQ(
      AcmFormatSuggest(reinterpret_cast<const uint8_t*>(cut.data()), 19, out.data(), kAcmMaxFormatSize, 0),
      kAcmErrInvalidParam);
  uint32_t size = 0;
  EXPECT_EQ(AcmMetrics(kAcmMetricMaxSizeFormat, &size), kAcmOk);
  EXPECT_EQ(size, kAcmMaxFormatSize);
}

} // namespace

// The conversion manager on libavcodec: one decoder per open stream, fed whole blocks (or, for
// MPEG audio, the parser's frames), its output interleaved to 16-bit PCM by hand, straight into
// the caller's destination. PCM that does not fit there is kept for the next call, so no call
// loses samples.
#include "platform/acm/acm.h"

#include "platform/libavlog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

// A format record and the codec's extra bytes after it (which belong to the caller). Outside the
// anonymous namespace: a stream, whose class the header names, holds one.
struct SourceFormat : WaveFormat {
  const uint8_t* extra = nullptr;
};

namespace {

// The record's fields; false when it is cut short or its extra bytes run past its size.
bool ParseFormat(const uint8_t* bytes, uint32_t size, SourceFormat& f) {
  if (bytes == nullptr || size < 16)
    return false;
  static_cast<WaveFormat&>(f) = ReadWaveFormat(bytes, size);
  if (f.extraSize > 0 && kWaveFormatBytes + f.extraSize > size)
    return false;
  f.extra = f.extraSize > 0 ? bytes + kWaveFormatBytes : nullptr;
  return true;
}

AVCodecID CodecOf(const SourceFormat& f) {
  switch (f.formatTag) {
  case 0x0002:
    return AV_CODEC_ID_ADPCM_MS;
  case 0x0011:
    return AV_CODEC_ID_ADPCM_IMA_WAV;
  case 0x0031:
    return AV_CODEC_ID_GSM_MS;
  case 0x0055:
    return AV_CODEC_ID_MP3;
  case 0x0006:
    return AV_CODEC_ID_PCM_ALAW;
  case 0x0007:
    return AV_CODEC_ID_PCM_MULAW;
  case 0x0003:
    return f.bitsPerSample == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
  case 0x0001:
    // PCM of any sample size to 16 bits, as the system's own PCM converter does.
    switch (f.bitsPerSample) {
    case 8:
      return AV_CODEC_ID_PCM_U8;
    case 16:
      return AV_CODEC_ID_PCM_S16LE;
    case 24:
      return AV_CODEC_ID_PCM_S24LE;
    case 32:
      return AV_CODEC_ID_PCM_S32LE;
    default:
      return AV_CODEC_ID_NONE;
    }
  default:
    return AV_CODEC_ID_NONE;
  }
}

// Whether an ADPCM block has room for what the header says: past the block headers of its
// channels, and for the sample frames per block that the first two extra bytes give. A header
// that claims more (a 4-byte IMA block said to hold 2,041 samples) is damage: such a file would
// cost the decoder far more than its bytes are worth, so it is refused with the formats that
// cannot be decoded. Other formats have no such claim.
bool BlockHoldsItsFrames(const SourceFormat& f) {
  const uint32_t ch = f.channels, align = f.blockAlign;
  uint32_t room = 0;
  switch (f.formatTag) {
  case 0x0011: {
    // A 4-byte header per channel (its first sample among them), then codes of 2 to 5 bits.
    const uint32_t bits = f.bitsPerSample >= 2 && f.bitsPerSample <= 5 ? f.bitsPerSample : 4;
    if (align <= 4 * ch)
      return false;
    room = (align - 4 * ch) * 8 / (bits * ch) + 1;
    break;
  }
  case 0x0002:
    // A 7-byte header per channel with its first two samples, then 4-bit codes.
    if (align < 7 * ch)
      return false;
    room = (align - 7 * ch) * 2 / ch + 2;
    break;
  default:
    return true;
  }
  const uint32_t claimed = f.extra != nullptr && f.extraSize >= 2 ? uint32_t{f.extra[0]} | uint32_t{f.extra[1]} << 8 : 0;
  return claimed <= room;
}

// A format a decoder can take: a known tag, one or two channels, a rate and a block size that
// holds the samples it claims.
bool Decodable(const SourceFormat& f) {
  return CodecOf(f) != AV_CODEC_ID_NONE && libav::avcodec_find_decoder(CodecOf(f)) != nullptr &&
         (f.channels == 1 || f.channels == 2) && f.samplesPerSec > 0 && f.samplesPerSec <= 200000 &&
         f.blockAlign > 0 && BlockHoldsItsFrames(f);
}

// Sample frames one block decodes to; 0 when the format does not fix it.
uint32_t FramesPerBlock(const SourceFormat& f) {
  const uint32_t ch = f.channels;
  switch (f.formatTag) {
  case 0x0011:
    return f.blockAlign > 4 * ch ? (f.blockAlign - 4 * ch) * 8 / (4 * ch) + 1 : 0;
  case 0x0002:
    return f.blockAlign > 7 * ch ? (f.blockAlign - 7 * ch) * 8 / (4 * ch) + 2 : 0;
  case 0x0031:
    return f.blockAlign == 65 ? 320 : 0;
  case 0x0001:
  case 0x0006:
  case 0x0007:
  case 0x0003:
    return f.blockAlign % ch == 0 ? 1 : 0;
  default:
    return 0;
  }
}

} // namespace

class AcmStream {
public:
  ~AcmStream() {
    libav::av_parser_close(parser);
    libav::av_packet_free(&packet);
    libav::av_frame_free(&frame);
    libav::avcodec_free_context(&context);
  }

  SourceFormat format;
  std::vector<uint8_t> extra;
  AVCodecContext* context = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  uint32_t framesPerBlock = 0;
  // Decoded PCM that did not fit yet, from pendingOffset on.
  std::vector<int16_t> pending;
  size_t pendingOffset = 0;
  std::vector<uint8_t> parserInput;
  // The decoder was drained at an end and must be reset before it takes more.
  bool drained = false;
  // The decoder refused some of the data since the stream was opened.
  bool damaged = false;
  // The destination of the conversion in progress: decoded frames that fit go straight there.
  uint8_t* out = nullptr;
  uint32_t outRoom = 0;
  uint32_t outUsed = 0;

  void Reset() {
    libav::avcodec_flush_buffers(context);
    if (parser) {
      libav::av_parser_close(parser);
      parser = libav::av_parser_init(context->codec_id);
    }
    pending.clear();
    pendingOffset = 0;
    drained = false;
  }

  size_t PendingBytes() const { return (pending.size() - pendingOffset) * 2; }

  // Moves waiting PCM into the destination.
  void Drain() {
    const uint32_t n =
        static_cast<uint32_t>(std::min<size_t>((outRoom - outUsed) / 2, pending.size() - pendingOffset));
    if (n == 0)
      return;
    std::memcpy(out + outUsed, pending.data() + pendingOffset, static_cast<size_t>(n) * 2);
    outUsed += n * 2;
    pendingOffset += n;
    if (pendingOffset == pending.size()) {
      pending.clear();
      pendingOffset = 0;
    }
  }

  // Interleaves n frames of ch channels from the frame's planes to 16-bit samples at out
  // (bytes, so any alignment will do); false for a sample format we do not take.
  bool Interleave(uint8_t* to, size_t n, size_t ch) {
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = libav::av_sample_fmt_is_planar(fmt);
    const AVSampleFormat packed = libav::av_get_packed_sample_fmt(fmt);
    if (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32 && packed != AV_SAMPLE_FMT_U8 &&
        packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL)
      return false;
    auto put = [&](size_t i, size_t c, int16_t v) { std::memcpy(to + 2 * (i * ch + c), &v, 2); };
    for (size_t c = 0; c < ch; ++c) {
      const uint8_t* plane = frame->extended_data[planar ? c : 0];
      // Where sample i of this channel lies in its plane: i * step + first.
      const size_t step = planar ? 1 : ch;
      const size_t first = planar ? 0 : c;
      switch (packed) {
      case AV_SAMPLE_FMT_S16: {
        const int16_t* s = reinterpret_cast<const int16_t*>(plane) + first;
        for (size_t i = 0; i < n; ++i)
          put(i, c, s[i * step]);
        break;
      }
      case AV_SAMPLE_FMT_S32: {
        const int32_t* s = reinterpret_cast<const int32_t*>(plane) + first;
        for (size_t i = 0; i < n; ++i)
          put(i, c, static_cast<int16_t>(s[i * step] >> 16));
        break;
      }
      case AV_SAMPLE_FMT_U8: {
        const uint8_t* s = plane + first;
        for (size_t i = 0; i < n; ++i)
          put(i, c, static_cast<int16_t>((s[i * step] - 128) * 256));
        break;
      }
      case AV_SAMPLE_FMT_FLT: {
        const float* s = reinterpret_cast<const float*>(plane) + first;
        for (size_t i = 0; i < n; ++i)
          put(i, c,
              static_cast<int16_t>(std::clamp<long>(std::lrintf(s[i * step] * 32768.0f), -32768, 32767)));
        break;
      }
      default: {
        const double* s = reinterpret_cast<const double*>(plane) + first;
        for (size_t i = 0; i < n; ++i)
          put(i, c, static_cast<int16_t>(std::clamp<long>(std::lrint(s[i * step] * 32768.0), -32768, 32767)));
        break;
      }
      }
    }
    return true;
  }

  // Takes one decoded frame: straight into the destination when nothing waits before it and it
  // fits, otherwise appended to the waiting PCM. False for a layout we do not take.
  bool Collect() {
    const int channels = frame->ch_layout.nb_channels;
    if (channels != format.channels)
      return false;
    const size_t n = static_cast<size_t>(frame->nb_samples);
    const size_t ch = static_cast<size_t>(channels);
    const size_t bytes = n * ch * 2;
    if (PendingBytes() == 0 && bytes <= outRoom - outUsed) {
      if (!Interleave(out + outUsed, n, ch))
        return false;
      outUsed += static_cast<uint32_t>(bytes);
      return true;
    }
    const size_t base = pending.size();
    pending.resize(base + n * ch);
    if (!Interleave(reinterpret_cast<uint8_t*>(pending.data() + base), n, ch)) {
      pending.resize(base);
      return false;
    }
    return true;
  }

  // Sends one packet (null drains) and collects every frame it gives. A packet the decoder
  // refuses is dropped: its bytes count as used.
  void Decode(const uint8_t* data, int size) {
    int sent;
    if (data) {
      // A packet without a buffer of its own is copied by libavcodec into a padded buffer
      // before any decoder reads it, so the caller's bytes are only read here, never past.
      packet->data = const_cast<uint8_t*>(data);
      packet->size = size;
      sent = libav::avcodec_send_packet(context, packet);
    } else {
      sent = libav::avcodec_send_packet(context, nullptr);
      drained = true;
    }
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      damaged = damaged || sent != AVERROR_EOF;
      return;
    }
    int received;
    while ((received = libav::avcodec_receive_frame(context, frame)) == 0) {
      Collect();
      libav::av_frame_unref(frame);
    }
    if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
      damaged = true;
  }
};

uint32_t AcmMetrics(uint32_t metric, uint32_t* value) {
  if (value == nullptr)
    return kAcmErrInvalidParam;
  if (metric != kAcmMetricMaxSizeFormat)
    return kAcmErrNotPossible;
  *value = kAcmMaxFormatSize;
  return kAcmOk;
}

uint32_t AcmFormatSuggest(const uint8_t* source, uint32_t sourceSize, uint8_t* destination,
                          uint32_t destinationSize, uint32_t flags) {
  SourceFormat f;
  if (!ParseFormat(source, sourceSize, f) || destination == nullptr || destinationSize < 16)
    return kAcmErrInvalidParam;
  if (!Decodable(f))
    return kAcmErrNotPossible;
  SourceFormat want;
  ParseFormat(destination, destinationSize, want);
  // A fixed field must be one we can give: PCM, the source's channels and rate, 16 bits.
  if (((flags & kAcmSuggestTag) && want.formatTag != 1) ||
      ((flags & kAcmSuggestChannels) && want.channels != f.channels) ||
      ((flags & kAcmSuggestSampleRate) && want.samplesPerSec != f.samplesPerSec) ||
      ((flags & kAcmSuggestBits) && want.bitsPerSample != 16))
    return kAcmErrNotPossible;
  WaveFormat pcm;
  pcm.formatTag = kWaveFormatPcm;
  pcm.channels = f.channels;
  pcm.samplesPerSec = f.samplesPerSec;
  pcm.avgBytesPerSec = f.samplesPerSec * f.channels * 2u;
  pcm.blockAlign = static_cast<uint16_t>(f.channels * 2);
  pcm.bitsPerSample = 16;
  if (destinationSize >= kWaveFormatBytes) {
    WriteWaveFormat(pcm, destination);
  } else {
    uint8_t record[kWaveFormatBytes];
    WriteWaveFormat(pcm, record);
    std::memcpy(destination, record, destinationSize);
  }
  return kAcmOk;
}

uint32_t AcmStreamOpen(AcmStream** stream, const uint8_t* source, uint32_t sourceSize,
                       const uint8_t* destination, uint32_t destinationSize) {
  if (stream == nullptr)
    return kAcmErrInvalidParam;
  *stream = nullptr;
  SilenceCodecLog();
  SourceFormat f;
  SourceFormat d;
  if (!ParseFormat(source, sourceSize, f) || !ParseFormat(destination, destinationSize, d))
    return kAcmErrInvalidParam;
  if (!Decodable(f) || d.formatTag != 1 || d.bitsPerSample != 16 || d.channels != f.channels ||
      d.samplesPerSec != f.samplesPerSec)
    return kAcmErrNotPossible;
  const AVCodec* codec = libav::avcodec_find_decoder(CodecOf(f));
  auto made = std::make_unique<AcmStream>();
  made->format = f;
  made->framesPerBlock = FramesPerBlock(f);
  made->context = libav::avcodec_alloc_context3(codec);
  made->packet = libav::av_packet_alloc();
  made->frame = libav::av_frame_alloc();
  if (!made->context || !made->packet || !made->frame)
    return kAcmErrNoMemory;
  AVCodecContext* c = made->context;
  c->sample_rate = static_cast<int>(f.samplesPerSec);
  libav::av_channel_layout_default(&c->ch_layout, f.channels);
  c->block_align = f.blockAlign;
  c->bits_per_coded_sample = f.bitsPerSample;
  c->bit_rate = static_cast<int64_t>(f.avgBytesPerSec) * 8;
  if (f.extraSize > 0) {
    c->extradata = static_cast<uint8_t*>(libav::av_mallocz(f.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata)
      return kAcmErrNoMemory;
    std::memcpy(c->extradata, f.extra, f.extraSize);
    c->extradata_size = f.extraSize;
  }
  made->format.extra = nullptr; // the source bytes belong to the caller
  if (libav::avcodec_open2(c, codec, nullptr) < 0)
    return kAcmErrNotPossible;
  if (f.formatTag == 0x0055)
    made->parser = libav::av_parser_init(AV_CODEC_ID_MP3);
  *stream = made.release();
  return kAcmOk;
}

uint32_t AcmStreamSize(AcmStream* stream, uint32_t input, uint32_t* output, uint32_t flags) {
  if (stream == nullptr)
    return kAcmErrInvalidHandle;
  if (output == nullptr || (flags & ~kAcmSizeDestination) != 0)
    return kAcmErrInvalidParam;
  const SourceFormat& f = stream->format;
  const uint64_t frameBytes = 2u * f.channels;
  if (stream->framesPerBlock > 0) {
    const uint64_t pcmPerBlock = stream->framesPerBlock * frameBytes;
    if (flags & kAcmSizeDestination)
      *output = static_cast<uint32_t>(std::max<uint64_t>(1, input / pcmPerBlock) * f.blockAlign);
    else
      *output = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, input / f.blockAlign * pcmPerBlock));
    return kAcmOk;
  }
  // A stream without fixed blocks (MPEG audio): sized by its average byte rate.
  if (f.avgBytesPerSec == 0)
    return kAcmErrNotPossible;
  const uint64_t pcmPerSecond = uint64_t{f.samplesPerSec} * frameBytes;
  uint64_t n = (flags & kAcmSizeDestination) ? input * uint64_t{f.avgBytesPerSec} / pcmPerSecond
                                             : input * pcmPerSecond / f.avgBytesPerSec;
  n = n / f.blockAlign * f.blockAlign;
  *output = static_cast<uint32_t>(std::clamp<uint64_t>(n, f.blockAlign, UINT32_MAX));
  return kAcmOk;
}

uint32_t AcmStreamBlockPcm(AcmStream* stream) {
  return stream ? stream->framesPerBlock * 2u * stream->format.channels : 0;
}

uint32_t AcmStreamPrepareHeader(AcmStream* stream, AcmStreamHeader* header) {
  if (stream == nullptr)
    return kAcmErrInvalidHandle;
  if (header == nullptr || header->size != kAcmHeaderSize || header->source == nullptr ||
      header->destination == nullptr)
    return kAcmErrInvalidParam;
  header->prepared = true;
  return kAcmOk;
}

uint32_t AcmStreamUnprepareHeader(AcmStream* stream, AcmStreamHeader* header) {
  if (stream == nullptr)
    return kAcmErrInvalidHandle;
  if (header == nullptr || !header->prepared)
    return kAcmErrUnprepared;
  header->prepared = false;
  return kAcmOk;
}

uint32_t AcmStreamConvert(AcmStream* stream, AcmStreamHeader* header, uint32_t flags) {
  if (stream == nullptr)
    return kAcmErrInvalidHandle;
  if (header == nullptr)
    return kAcmErrInvalidParam;
  if (!header->prepared)
    return kAcmErrUnprepared;
  if (flags & ~(kAcmConvertBlockAlign | kAcmConvertStart | kAcmConvertEnd))
    return kAcmErrInvalidFlag;
  AcmStream& s = *stream;
  if ((flags & kAcmConvertStart) || s.drained)
    s.Reset();

  const bool end = (flags & kAcmConvertEnd) != 0;
  const uint32_t block = s.format.blockAlign;
  const uint8_t* src = header->source;
  const uint32_t length = header->sourceLength;
  uint8_t* dst = header->destination;
  const uint32_t room = header->destinationLength & ~1u;
  uint32_t used = 0;
  s.out = dst;
  s.outRoom = room;
  s.outUsed = 0;
  s.Drain();

  // Source is taken only while everything decoded so far has found room.
  if (s.parser) {
    while (s.PendingBytes() == 0 && used < length) {
      uint8_t* out = nullptr;
      int outSize = 0;
      // The parser reads a little past its input, which is the caller's: it takes a padded copy
      // of the next piece.
      const uint32_t piece = std::min<uint32_t>(length - used, 4096);
      s.parserInput.resize(piece + AV_INPUT_BUFFER_PADDING_SIZE);
      std::memcpy(s.parserInput.data(), src + used, piece);
      std::memset(s.parserInput.data() + piece, 0, AV_INPUT_BUFFER_PADDING_SIZE);
      const int n = libav::av_parser_parse2(s.parser, s.context, &out, &outSize, s.parserInput.data(),
                                     static_cast<int>(piece), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (n <= 0 && outSize == 0)
        break;
      used += static_cast<uint32_t>(std::max(n, 0));
      if (outSize > 0)
        s.Decode(out, outSize);
      s.Drain();
    }
    if (end && used == length && s.PendingBytes() == 0) {
      uint8_t* out = nullptr;
      int outSize = 0;
      libav::av_parser_parse2(s.parser, s.context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (outSize > 0)
        s.Decode(out, outSize);
      s.Decode(nullptr, 0);
      s.Drain();
    }
  } else {
    // Whole blocks; several at once for the formats whose blocks are single samples.
    const uint32_t chunk = s.framesPerBlock == 1 ? std::max<uint32_t>(block, 4096 / block * block) : block;
    while (s.PendingBytes() == 0 && length - used >= block) {
      const uint32_t n = std::min(chunk, (length - used) / block * block);
      s.Decode(src + used, static_cast<int>(n));
      used += n;
      s.Drain();
    }
    if (end && s.PendingBytes() == 0 && used < length) {
      s.Decode(src + used, static_cast<int>(length - used));
      used = length;
      s.Drain();
    }
  }

  const uint32_t written = s.outUsed;
  s.out = nullptr;
  s.outRoom = s.outUsed = 0;
  header->sourceLengthUsed = used;
  header->destinationLengthUsed = written;
  if (used == 0 && written == 0 && !(end && length == 0))
    return kAcmErrNotPossible;
  return kAcmOk;
}

bool AcmStreamDamaged(const AcmStream* stream) { return stream != nullptr && stream->damaged; }

uint32_t AcmStreamClose(AcmStream* stream) {
  if (stream == nullptr)
    return kAcmErrInvalidHandle;
  delete stream;
  return kAcmOk;
}

} // namespace platform

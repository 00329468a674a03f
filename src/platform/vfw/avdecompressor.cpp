// Decompressors on libavcodec and libswscale, and the exact raw DIB path.
#include "platform/vfw/avdecompressor.h"

#include "platform/libavlog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vfw {
namespace {

// The FourCCs of the compressed video formats of the period and the decoders for them.
struct CodecTag {
  // Kept in lower case, because CodecFor lowers the code it looks up before it compares; an entry
  // with a capital letter would never match.
  uint32_t fourCC;
  AVCodecID codec;
};
// BI_RLE8 and BI_RLE4 are small numbers, not letters, so lowering leaves them unchanged and they
// can stand beside the FourCCs.
constexpr CodecTag kCodecTags[] = {
    {BI_RLE8, AV_CODEC_ID_MSRLE},
    {BI_RLE4, AV_CODEC_ID_MSRLE},
    {MakeFourCC('m', 'r', 'l', 'e'), AV_CODEC_ID_MSRLE},
    {MakeFourCC('c', 'v', 'i', 'd'), AV_CODEC_ID_CINEPAK},
    {MakeFourCC('m', 's', 'v', 'c'), AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('c', 'r', 'a', 'm'), AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('w', 'h', 'a', 'm'), AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('i', 'v', '5', '0'), AV_CODEC_ID_INDEO5},
    {MakeFourCC('i', 'v', '4', '1'), AV_CODEC_ID_INDEO4},
    {MakeFourCC('i', 'v', '3', '1'), AV_CODEC_ID_INDEO3},
    {MakeFourCC('i', 'v', '3', '2'), AV_CODEC_ID_INDEO3},
    {MakeFourCC('r', 't', '2', '1'), AV_CODEC_ID_INDEO2},
    {MakeFourCC('d', 'i', 'v', '3'), AV_CODEC_ID_MSMPEG4V3},
    {MakeFourCC('m', 'p', '4', '3'), AV_CODEC_ID_MSMPEG4V3},
    {MakeFourCC('m', 'p', '4', '2'), AV_CODEC_ID_MSMPEG4V2},
    {MakeFourCC('d', 'i', 'v', 'x'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('d', 'x', '5', '0'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('x', 'v', 'i', 'd'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('m', 'j', 'p', 'g'), AV_CODEC_ID_MJPEG},
    {MakeFourCC('t', 's', 'c', 'c'), AV_CODEC_ID_TSCC},
    {MakeFourCC('h', 'f', 'y', 'u'), AV_CODEC_ID_HUFFYUV},
    {MakeFourCC('i', '2', '6', '3'), AV_CODEC_ID_H263I},
    {MakeFourCC('u', 'l', 't', 'i'), AV_CODEC_ID_ULTI},
    {MakeFourCC('y', 'v', '1', '2'), AV_CODEC_ID_RAWVIDEO},
    {MakeFourCC('y', 'u', 'y', '2'), AV_CODEC_ID_RAWVIDEO},
    {MakeFourCC('i', 'y', 'u', 'v'), AV_CODEC_ID_RAWVIDEO},
    {MakeFourCC('y', 'v', 'u', '9'), AV_CODEC_ID_RAWVIDEO},
};

// FourCCs are matched without regard to the case of their letters.
uint32_t LowerFourCC(uint32_t fourCC) {
  uint32_t lower = 0;
  for (int i = 0; i < 4; ++i) {
    // Each byte is lowered in its own place, so "CVID" becomes "cvid". The unsigned type matters:
    // std::tolower is undefined for negative values other than EOF.
    const auto c = static_cast<unsigned char>(fourCC >> (8 * i));
    lower |= static_cast<uint32_t>(std::tolower(c)) << (8 * i);
  }
  return lower;
}

// AV_CODEC_ID_NONE means no entry matched, which lets MakeLibavDecompressor go on to its next
// candidate.
AVCodecID CodecFor(uint32_t fourCC) {
  const uint32_t lower = LowerFourCC(fourCC);
  for (const CodecTag& tag : kCodecTags) {
    if (tag.fourCC == lower)
      return tag.codec;
  }
  return AV_CODEC_ID_NONE;
}

bool IsRawDib(uint32_t compression) {
  const uint32_t lower = LowerFourCC(compression);
  return compression == BI_RGB || compression == BI_BITFIELDS || lower == MakeFourCC('d', 'i', 'b', ' ') ||
         lower == MakeFourCC('r', 'g', 'b', ' ') || lower == MakeFourCC('r', 'a', 'w', ' ');
}

// The number of rows; the one height without a positive counterpart counts as the largest.
int32_t AbsHeight(const BitmapInfoHeader& h) {
  // Negating INT32_MIN would overflow. The largest value stands in for it and then fails the side
  // limit in MakeLibavDecompressor.
  if (h.biHeight == INT32_MIN)
    return INT32_MAX;
  return h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

uint32_t LayoutBits(PixelLayout layout) {
  switch (layout) {
  case PixelLayout::Rgb555:
  case PixelLayout::Rgb565:
    return 16;
  case PixelLayout::Bgr24:
    return 24;
  case PixelLayout::Bgr32:
    return 32;
  case PixelLayout::None:
    break;
  }
  return 0;
}

// Where picture row r (0 = top) of a picture with this header starts.
uint8_t* RowOf(uint8_t* base, const BitmapInfoHeader& h, uint32_t stride, int32_t r) {
  const int32_t rows = AbsHeight(h);
  // A positive height means the rows are stored bottom-up. With biHeight 4, picture row 0 is
  // stored row 3; with -4 it is stored row 0.
  const int32_t stored = h.biHeight > 0 ? rows - 1 - r : r;
  return base + static_cast<size_t>(stored) * stride;
}

// ---- uncompressed DIB frames ----

// Source layouts of the raw path, beyond the output layouts: palette indexes of 1, 4 or 8 bits.
struct RawSource {
  // None marks palette indexes, whose width is then in bits.
  PixelLayout layout = PixelLayout::None;
  uint32_t bits = 0;
  uint32_t palette[256] = {}; // 0x00RRGGBB
};

// Fills in how ReadRawPixel must read the source; false means the format is refused.
bool DescribeRawSource(const BitmapInfo& in, RawSource& source) {
  const BitmapInfoHeader& h = in.header;
  source.bits = h.biBitCount;
  // With explicit masks only the three channel orders the pixel code knows are accepted.
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount == 16 && in.masks[0] == 0xF800 && in.masks[1] == 0x07E0 && in.masks[2] == 0x1F)
      source.layout = PixelLayout::Rgb565;
    else if (h.biBitCount == 16 && in.masks[0] == 0x7C00 && in.masks[1] == 0x03E0 && in.masks[2] == 0x1F)
      source.layout = PixelLayout::Rgb555;
    else if (h.biBitCount == 32 && in.masks[0] == 0xFF0000 && in.masks[1] == 0xFF00 && in.masks[2] == 0xFF)
      source.layout = PixelLayout::Bgr32;
    return source.layout != PixelLayout::None;
  }
  switch (h.biBitCount) {
  case 1:
  case 4:
  case 8: {
    const uint32_t most = 1u << h.biBitCount;
    // A zero or oversized biClrUsed means the full table, and the bytes really present limit it
    // further: at 8 bits, biClrUsed 0 and 64 extra bytes give 16 colours. Entries beyond that stay
    // black.
    uint32_t count = h.biClrUsed != 0 && h.biClrUsed < most ? h.biClrUsed : most;
    count = std::min(count, in.extraSize / 4);
    for (uint32_t i = 0; i < count; ++i) {
      // A table entry is four bytes: blue, green, red and one unused.
      const uint8_t* e = in.extra + 4 * i;
      source.palette[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
    return true;
  }
  case 16:
    // Without masks, 16-bit pixels are 5-5-5 by the DIB convention.
    source.layout = PixelLayout::Rgb555;
    return true;
  case 24:
    source.layout = PixelLayout::Bgr24;
    return true;
  case 32:
    source.layout = PixelLayout::Bgr32;
    return true;
  default:
    return false;
  }
}

// Repeating the top bits makes the range end at full brightness: 31 becomes 248 | 7 = 255, and 16
// becomes 128 | 4 = 132. A plain shift would stop at 248.
uint32_t Expand5(uint32_t v) { return v << 3 | v >> 2; }
// The same for the six-bit green: 63 becomes 252 | 3 = 255.
uint32_t Expand6(uint32_t v) { return v << 2 | v >> 4; }

// The colour of source pixel x of a row as 0x00RRGGBB.
uint32_t ReadRawPixel(const RawSource& s, const uint8_t* row, int32_t x) {
  switch (s.layout) {
  case PixelLayout::Rgb555: {
    // The two bytes are joined low byte first, so the result does not depend on the machine's byte
    // order or on alignment.
    const uint32_t p = row[2 * x] | row[2 * x + 1] << 8;
    return Expand5(p >> 10 & 0x1F) << 16 | Expand5(p >> 5 & 0x1F) << 8 | Expand5(p & 0x1F);
  }
  case PixelLayout::Rgb565: {
    const uint32_t p = row[2 * x] | row[2 * x + 1] << 8;
    return Expand5(p >> 11 & 0x1F) << 16 | Expand6(p >> 5 & 0x3F) << 8 | Expand5(p & 0x1F);
  }
  case PixelLayout::Bgr24:
    return static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 |
           row[3 * x];
  case PixelLayout::Bgr32:
    return static_cast<uint32_t>(row[4 * x + 2]) << 16 | static_cast<uint32_t>(row[4 * x + 1]) << 8 |
           row[4 * x];
  case PixelLayout::None:
    break;
  }
  // Indexes are packed from the high bits down. At 4 bits, pixel 2 starts at bit 8 and is the high
  // half of byte 1 (shift 4); pixel 3 starts at bit 12 and is the low half (shift 0).
  const uint32_t bit = static_cast<uint32_t>(x) * s.bits;
  const uint32_t index = row[bit / 8] >> (8 - s.bits - bit % 8) & ((1u << s.bits) - 1);
  return s.palette[index];
}

// Low bits are cut off, not rounded. For 5-6-5, 0xFF8040 gives 31, 32 and 8, packed as 0xFC08 and
// stored as the bytes 08 FC.
void WritePixel(PixelLayout layout, uint8_t* row, int32_t x, uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  switch (layout) {
  case PixelLayout::Rgb555: {
    const uint32_t p = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    row[2 * x] = static_cast<uint8_t>(p);
    row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
    break;
  }
  case PixelLayout::Rgb565: {
    const uint32_t p = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    row[2 * x] = static_cast<uint8_t>(p);
    row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
    break;
  }
  case PixelLayout::Bgr24:
    row[3 * x] = static_cast<uint8_t>(b);
    row[3 * x + 1] = static_cast<uint8_t>(g);
    row[3 * x + 2] = static_cast<uint8_t>(r);
    break;
  case PixelLayout::Bgr32:
    row[4 * x] = static_cast<uint8_t>(b);
    row[4 * x + 1] = static_cast<uint8_t>(g);
    row[4 * x + 2] = static_cast<uint8_t>(r);
    row[4 * x + 3] = 0;
    break;
  case PixelLayout::None:
    break;
  }
}

// Uncompressed frames: rows copied as they are when the layouts agree, else converted pixel by
// pixel (16-bit channels widened by repeating their top bits, narrowed by truncation).
class RawDecompressor : public Decompressor {
public:
  RawDecompressor(const RawSource& source, PixelLayout output) : mSource(source), mOutput(output) {}

  // There is no decoder to prepare; the held frame survives both calls.
  int32_t DecompressBegin(const BitmapInfo&, const BitmapInfo&) override { return ICERR_OK; }
  int32_t DecompressEnd() override { return ICERR_OK; }

  // Works in two steps: a frame with data replaces the held copy, then the held copy is drawn.
  // Null frames skip the first step and preroll frames the second.
  int32_t Decompress(uint32_t flags, const BitmapInfo& in, const void* data, const BitmapInfo& out,
                     void* destination) override {
    const BitmapInfoHeader& h = in.header;
    const int32_t rows = AbsHeight(h);
    const uint32_t stride = DibStride(h.biWidth, h.biBitCount);
    const uint64_t frameBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows);
    // A null frame repeats the frame before it: the last frame is kept for it.
    if (!(flags & ICDECOMPRESS_NULLFRAME) && h.biSizeImage != 0) {
      // biSizeImage is taken as the byte count of this frame. A frame too short for all its rows
      // is refused before the copy, so the previous one stays held; surplus bytes are ignored.
      if (data == nullptr || frameBytes > h.biSizeImage)
        return ICERR_ERROR;
      const auto* bytes = static_cast<const uint8_t*>(data);
      mHeld.assign(bytes, bytes + frameBytes);
    }
    // The size also differs when nothing has been held yet, so a null frame at the very start
    // draws nothing and still succeeds.
    if ((flags & ICDECOMPRESS_PREROLL) || mHeld.size() != frameBytes)
      return ICERR_OK; // every raw frame stands alone: nothing to draw yet
    const int32_t width = h.biWidth;
    // The source's width and row count serve for the output too; MakeLibavDecompressor accepts
    // only formats where they agree.
    const uint32_t outStride = DibStride(width, LayoutBits(mOutput));
    auto* target = static_cast<uint8_t*>(destination);
    // Only pixel bytes are copied, not row padding: 5 pixels at 24 bits are 15 bytes.
    const size_t rowBytes = static_cast<size_t>(width) * LayoutBits(mOutput) / 8;
    for (int32_t r = 0; r < rows; ++r) {
      // Each side finds the row by its own header, so a bottom-up source lands correctly in a
      // top-down output.
      const uint8_t* from = RowOf(mHeld.data(), h, stride, r);
      uint8_t* to = RowOf(target, out.header, outStride, r);
      if (mSource.layout == mOutput) {
        std::memcpy(to, from, rowBytes);
        continue;
      }
      for (int32_t x = 0; x < width; ++x)
        WritePixel(mOutput, to, x, ReadRawPixel(mSource, from, x));
    }
    return ICERR_OK;
  }

private:
  RawSource mSource;
  PixelLayout mOutput;
  // The last frame in its source layout; it is converted anew each time it is drawn.
  std::vector<uint8_t> mHeld;
};

// ---- compressed frames through libavcodec ----

AVPixelFormat AvFormatOf(PixelLayout layout) {
  // The little-endian names match the byte order WritePixel produces, and BGR0 has an unused
  // fourth byte, so both paths give the same layouts.
  switch (layout) {
  case PixelLayout::Rgb555:
    return AV_PIX_FMT_RGB555LE;
  case PixelLayout::Rgb565:
    return AV_PIX_FMT_RGB565LE;
  case PixelLayout::Bgr24:
    return AV_PIX_FMT_BGR24;
  case PixelLayout::Bgr32:
    return AV_PIX_FMT_BGR0;
  case PixelLayout::None:
    break;
  }
  return AV_PIX_FMT_NONE;
}

class LibavDecompressor : public Decompressor {
public:
  // Takes over the context, which the destructor frees. The allocations here can fail, so the
  // maker must ask Ready before use.
  LibavDecompressor(AVCodecContext* context, PixelLayout output, const BitmapInfo& in)
      : mContext(context), mOutput(output) {
    mPacket = platform::libav::av_packet_alloc();
    mFrame = platform::libav::av_frame_alloc();
    mNext = platform::libav::av_frame_alloc();
    const BitmapInfoHeader& h = in.header;
    // Only formats of up to 8 bits have a colour table; for deeper ones the extra bytes are not
    // read as colours.
    if (h.biBitCount <= 8 && in.extraSize > 0) {
      const uint32_t count = std::min<uint32_t>(in.extraSize / 4, 256);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = in.extra + 4 * i;
        // The decoder's palette holds 0xAARRGGBB words, so each colour is given full alpha.
        mPalette[i] =
            0xFF000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
      }
      // The palette travels as side data of a packet, so it waits for the first one.
      mPalettePending = true;
    }
  }
  // These calls accept null, so an object whose allocations partly failed is released the same
  // way.
  ~LibavDecompressor() override {
    platform::libav::sws_freeContext(mScaler);
    platform::libav::av_frame_free(&mNext);
    platform::libav::av_frame_free(&mFrame);
    platform::libav::av_packet_free(&mPacket);
    platform::libav::avcodec_free_context(&mContext);
  }
  // A copy would free the same context and frames twice.
  LibavDecompressor(const LibavDecompressor&) = delete;
  LibavDecompressor& operator=(const LibavDecompressor&) = delete;

  bool Ready() const { return mContext && mPacket && mFrame && mNext; }

  int32_t DecompressBegin(const BitmapInfo&, const BitmapInfo& out) override {
    // The scaler's target format is fixed by the layout given at construction, so a run in another
    // layout is refused.
    if (OutputLayout(out) != mOutput)
      return ICERR_BADFORMAT;
    platform::libav::avcodec_flush_buffers(mContext);
    // Forgets the last picture as well, or a null frame at the start of the new run would draw one
    // from the old run.
    platform::libav::av_frame_unref(mFrame);
    return ICERR_OK;
  }
  int32_t DecompressEnd() override {
    platform::libav::avcodec_flush_buffers(mContext);
    return ICERR_OK;
  }

  // Feeds one compressed frame to the decoder, collects what it gives back and draws the newest
  // picture. Preroll frames go through the decoder as well, since later frames may build on them,
  // but are not drawn.
  int32_t Decompress(uint32_t flags, const BitmapInfo& in, const void* data, const BitmapInfo& out,
                     void* destination) override {
    const uint32_t size = in.header.biSizeImage;
    // A null frame repeats the last picture.
    if ((flags & ICDECOMPRESS_NULLFRAME) || size == 0)
      return (flags & ICDECOMPRESS_PREROLL) || !mFrame->data[0] ? ICERR_OK : Convert(out, destination);
    // The packet size is an int, so the data and its padding together must stay within INT32_MAX.
    if (data == nullptr || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
      return ICERR_ERROR;
    // A key frame stands on its own: whatever the decoder held belongs to another run.
    if (!(flags & ICDECOMPRESS_NOTKEYFRAME))
      platform::libav::avcodec_flush_buffers(mContext);
    // Decoders read a little past the end of their input: it goes in a padded copy.
    if (mInput.size() < size + AV_INPUT_BUFFER_PADDING_SIZE)
      mInput.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(mInput.data(), data, size);
    // The buffer only grows and may hold bytes of a longer earlier frame, so the padding is
    // cleared for every packet.
    std::memset(mInput.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The packet only borrows mInput. It has no reference-counted buffer, so libavcodec copies the
    // data when it is sent, and the unref below does not free the vector.
    mPacket->data = mInput.data();
    mPacket->size = static_cast<int>(size);
    mPacket->flags = (flags & ICDECOMPRESS_NOTKEYFRAME) ? 0 : AV_PKT_FLAG_KEY;
    if (mPalettePending) {
      // If the side data cannot be allocated the flag stays set, and the next packet tries again.
      if (uint8_t* side = platform::libav::av_packet_new_side_data(mPacket, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE)) {
        std::memcpy(side, mPalette, AVPALETTE_SIZE);
        mPalettePending = false;
      }
    }
    const int sent = platform::libav::avcodec_send_packet(mContext, mPacket);
    platform::libav::av_packet_unref(mPacket);
    if (sent < 0 && sent != AVERROR(EAGAIN))
      return ICERR_ERROR;
    for (;;) {
      // Reads until the decoder asks for more input. When several pictures come out, each replaces
      // the one before and the last is drawn.
      const int received = platform::libav::avcodec_receive_frame(mContext, mNext);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
        break;
      // mFrame is replaced only after a successful receive, so a failure here leaves the last good
      // picture for a later null frame.
      if (received < 0)
        return ICERR_ERROR;
      // av_frame_move_ref expects an empty target; without the unref the old picture's buffers
      // would leak.
      platform::libav::av_frame_unref(mFrame);
      platform::libav::av_frame_move_ref(mFrame, mNext);
    }
    // Decoder delay gives no new picture: the last one is drawn again, if there is one.
    if ((flags & ICDECOMPRESS_PREROLL) || !mFrame->data[0])
      return ICERR_OK;
    return Convert(out, destination);
  }

private:
  // Turns mFrame into the output layout. It changes neither the frame nor the decoder, so the same
  // picture can be drawn repeatedly.
  int32_t Convert(const BitmapInfo& out, void* target) {
    auto* destination = static_cast<uint8_t*>(target);
    const int32_t width = out.header.biWidth;
    const int32_t rows = AbsHeight(out.header);
    // Made once per source geometry: the library adjusts the flags it was given, so its own
    // cache would see a change at every frame and make a new context each time.
    const auto format = static_cast<AVPixelFormat>(mFrame->format);
    // The output size is not compared, so it must stay the same for as long as this object lives.
    // A scaler that could not be made is null and is tried again at the next call.
    if (!mScaler || mScaledWidth != mFrame->width || mScaledHeight != mFrame->height ||
        mScaledFormat != format) {
      platform::libav::sws_freeContext(mScaler);
      // Source and target sizes are given separately, so a picture whose decoded size differs from
      // the header's is scaled to fit the output.
      mScaler = platform::libav::sws_getContext(mFrame->width, mFrame->height, format, width, rows, AvFormatOf(mOutput),
                               SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
      mScaledWidth = mFrame->width;
      mScaledHeight = mFrame->height;
      mScaledFormat = format;
    }
    if (!mScaler)
      return ICERR_ERROR;
    // libswscale takes a much slower path for a negative stride: a bottom-up output is
    // converted top-down into a scratch picture and its rows are copied in reverse order.
    const uint32_t stride = DibStride(width, LayoutBits(mOutput));
    const bool bottomUp = out.header.biHeight > 0;
    if (bottomUp)
      mScratch.resize(static_cast<size_t>(stride) * rows);
    // The output layouts are packed, so only the first plane and stride are used.
    uint8_t* planes[4] = {bottomUp ? mScratch.data() : destination, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    // sws_scale returns the number of rows it wrote; fewer than the whole picture counts as
    // failure.
    if (platform::libav::sws_scale(mScaler, mFrame->data, mFrame->linesize, 0, mFrame->height, planes, strides) != rows)
      return ICERR_ERROR;
    if (bottomUp) {
      // With 3 rows, scratch row 0 goes to stored row 2, row 1 stays in the middle and row 2 goes
      // to the start.
      for (int32_t r = 0; r < rows; ++r)
        std::memcpy(RowOf(destination, out.header, stride, r),
                    mScratch.data() + static_cast<size_t>(r) * stride, stride);
    }
    return ICERR_OK;
  }

  AVCodecContext* mContext;
  PixelLayout mOutput;
  AVPacket* mPacket = nullptr;
  // The last complete picture, drawn again for null frames and decoder delay; without data until
  // the first one arrives.
  AVFrame* mFrame = nullptr;
  // Receives from the decoder, so that a failed receive cannot disturb mFrame.
  AVFrame* mNext = nullptr;
  SwsContext* mScaler = nullptr;
  // The geometry mScaler was made for; a change in the decoded frames makes a new one.
  int mScaledWidth = 0;
  int mScaledHeight = 0;
  AVPixelFormat mScaledFormat = AV_PIX_FMT_NONE;
  std::vector<uint8_t> mInput;
  std::vector<uint8_t> mScratch;
  uint32_t mPalette[256] = {};
  bool mPalettePending = false;
};

// Opens the decoder with what the stream's header tells and wraps it. The context belongs to this
// function until the decompressor is constructed, and to the decompressor afterwards.
std::unique_ptr<Decompressor> MakeCodecDecompressor(AVCodecID id, uint32_t tag, const BitmapInfo& in,
                                                    PixelLayout output) {
  const AVCodec* codec = platform::libav::avcodec_find_decoder(id);
  if (!codec)
    return nullptr;
  AVCodecContext* context = platform::libav::avcodec_alloc_context3(codec);
  if (!context)
    return nullptr;
  const BitmapInfoHeader& h = in.header;
  // The tag is passed on as spelled in the file, not lowered. It tells apart formats that share a
  // codec id, such as the raw video layouts in the table.
  context->codec_tag = tag;
  context->width = h.biWidth;
  context->height = AbsHeight(h);
  // Decoders that serve several depths take the depth from here, as MSRLE does for its 4-bit and
  // 8-bit forms.
  context->bits_per_coded_sample = h.biBitCount;
  // Frame threading would hold pictures back by several packets, while the caller expects each
  // frame's picture from the call that passes it in.
  context->thread_count = 1;
  context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (in.extraSize > 0) {
    // libavcodec frees this block along with the context, so it must come from its own allocator,
    // with zeroed padding after the data. If the allocation fails, the decoder is opened without
    // it.
    context->extradata = static_cast<uint8_t*>(platform::libav::av_mallocz(in.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata) {
      std::memcpy(context->extradata, in.extra, in.extraSize);
      context->extradata_size = static_cast<int>(in.extraSize);
    }
  }
  if (platform::libav::avcodec_open2(context, codec, nullptr) < 0) {
    platform::libav::avcodec_free_context(&context);
    return nullptr;
  }
  auto decompressor = std::make_unique<LibavDecompressor>(context, output, in);
  // On this return the unique_ptr destroys the object, which frees the context and whatever was
  // allocated.
  if (!decompressor->Ready())
    return nullptr;
  return decompressor;
}

// Above this many pixels a side, a format is taken for damage, not for a video.
constexpr int32_t kLargestSide = 16384;

} // namespace

// Names the pixel layout of an output format, or None for one that cannot be written. The factory
// and DecompressBegin both use it, so they judge a format alike.
PixelLayout OutputLayout(const BitmapInfo& out) {
  const BitmapInfoHeader& h = out.header;
  if (h.biCompression == BI_RGB) {
    switch (h.biBitCount) {
    case 16:
      return PixelLayout::Rgb555;
    case 24:
      return PixelLayout::Bgr24;
    case 32:
      return PixelLayout::Bgr32;
    default:
      return PixelLayout::None;
    }
  }
  if (h.biCompression == BI_BITFIELDS) {
    // The masks tell the two 16-bit layouts apart: 0x07E0 gives green six bits, 0x03E0 gives it
    // five.
    if (h.biBitCount == 16 && out.masks[0] == 0xF800 && out.masks[1] == 0x07E0 && out.masks[2] == 0x1F)
      return PixelLayout::Rgb565;
    if (h.biBitCount == 16 && out.masks[0] == 0x7C00 && out.masks[1] == 0x03E0 && out.masks[2] == 0x1F)
      return PixelLayout::Rgb555;
    if (h.biBitCount == 32 && out.masks[0] == 0xFF0000 && out.masks[1] == 0xFF00 && out.masks[2] == 0xFF)
      return PixelLayout::Bgr32;
  }
  return PixelLayout::None;
}

std::unique_ptr<Decompressor> MakeLibavDecompressor(uint32_t handler, const BitmapInfo& in,
                                                    const BitmapInfo& out) {
  // The libraries' notes on their own choices and on damaged frames are no business of the
  // game's output: a failed frame is the reader's to report.
  platform::SilenceCodecLog();
  const PixelLayout output = OutputLayout(out);
  const BitmapInfoHeader& h = in.header;
  // Heights are compared without their sign, so a source of 240 rows may be drawn into an output
  // of -240, with the row order reversed. The limits on both sides also keep the later size
  // calculations small.
  if (output == PixelLayout::None || h.biWidth <= 0 || h.biWidth > kLargestSide || h.biHeight == 0 ||
      AbsHeight(h) > kLargestSide || out.header.biWidth != h.biWidth || AbsHeight(out.header) != AbsHeight(h))
    return nullptr;
  // Raw formats are settled first and never reach the codec table, even when their depth or masks
  // are refused.
  if (IsRawDib(h.biCompression)) {
    RawSource source;
    if (!DescribeRawSource(in, source))
      return nullptr;
    return std::make_unique<RawDecompressor>(source, output);
  }
  // Files often carry a wrong or empty handler: the compression decides first.
  if (const AVCodecID id = CodecFor(h.biCompression); id != AV_CODEC_ID_NONE)
    return MakeCodecDecompressor(id, h.biCompression, in, output);
  // Used when the compression is unknown: with a handler of "cvid" the Cinepak decoder is opened,
  // and the handler is also the tag it gets.
  if (const AVCodecID id = CodecFor(handler); id != AV_CODEC_ID_NONE)
    return MakeCodecDecompressor(id, handler, in, output);
  return nullptr;
}

} // namespace vfw

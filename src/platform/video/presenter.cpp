/*
 * Turns surface pixels into output pixels by table lookup, so that expansion, gamma and packing
 * are paid for once per table entry and not once per pixel. Convert first calls Prepare, which
 * rebuilds the three channel tables only when the source format, ramp or output format has
 * changed, then walks the rows of the area. Rows go through the 256-bit path when the byte tables
 * could be built, otherwise through ConvertRow and a row buffer. NullPresenter copies what a later
 * conversion needs in Show and runs the converter in Frame.
 */
#include "platform/video/presenter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// A channel value of `bits` bits (1 to 8) widened to 8 bits the way the surfaces unpack their
// pixels: shifted to the top, its own low bits filling the gap (31 -> 255, 16 -> 128).
uint32_t Expand(uint32_t value, int bits) {
  const int gap = 8 - bits;
  return ((value << gap) | (value & ((1u << gap) - 1))) & 0xFF;
}

// An 8-bit level placed into an output channel mask (its top bits when the mask is narrower).
uint32_t Place(uint32_t level, uint32_t mask) {
  // Must come first: countr_zero of 0 is 32, and a shift by 32 is undefined.
  if (mask == 0)
    return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // For a 5-bit mask such as 0xF800, level 255 becomes 31 and lands at bit 11; a 10-bit mask takes
  // the level shifted up by 2, its low two bits zero.
  const uint32_t value = bits >= 8 ? level << (bits - 8) : level >> (8 - bits);
  return (value << shift) & mask;
}

bool SameRamp(const DdGammaRamp& a, const DdGammaRamp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Level i is stored as i * 257, the same byte twice (128 gives 0x8080), so the high byte that
// Prepare takes is i again.
DdGammaRamp IdentityRamp() {
  DdGammaRamp ramp;
  for (int i = 0; i < 256; ++i)
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 257);
  return ramp;
}

} // namespace

void FrameConverter::SetOutputFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t alphaMask, int32_t bytesPerPixel) {
  mOutMask[0] = redMask;
  mOutMask[1] = greenMask;
  mOutMask[2] = blueMask;
  mOutMask[3] = alphaMask;
  mOutBytes = bytesPerPixel == 2 ? 2 : 4;
  // The table entries are already packed for the old masks, so they are stale even if the source
  // format and ramp stay the same.
  mPrepared = false;
}

void FrameConverter::Prepare(const PixelFormatDesc& source, const DdGammaRamp* ramp) {
  // A null ramp becomes a real one here, so null and an explicit identity ramp compare equal and
  // share the same tables.
  const DdGammaRamp wanted = ramp ? *ramp : IdentityRamp();
  if (mPrepared && SameFormat(source, mSource) && SameRamp(wanted, mRamp))
    return;
  mSource = source;
  mRamp = wanted;
  const uint32_t masks[3] = {source.rBitMask, source.gBitMask, source.bBitMask};
  const uint16_t* levels[3] = {wanted.red, wanted.green, wanted.blue};
  for (int c = 0; c < 3; ++c) {
    Channel& ch = mChannels[c];
    const uint32_t mask = masks[c];
    ch.shift = mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 0;
    // Channels wider than 8 bits are read by their top 8 bits.
    int bits = std::popcount(mask);
    if (bits > 8) {
      // A 10-bit channel shifts 2 further and keeps 8 bits, so an index never exceeds 255, the
      // last entry of the table.
      ch.shift += static_cast<uint32_t>(bits - 8);
      bits = 8;
    }
    // A channel missing from the source gets mask 0: the loop below still fills entry 0, which
    // every pixel then reads, so the output holds the ramp's level for black.
    ch.mask = bits ? (1u << bits) - 1 : 0;
    for (uint32_t v = 0; v <= ch.mask; ++v) {
      const uint32_t level8 = bits ? Expand(v, bits) : 0;
      ch.table[v] = Place(levels[c][level8] >> 8, mOutMask[c]);
    }
  }
  // Comes after the loop because PrepareByteTables copies from the finished channel tables. When
  // this is false mBytes may be left from an earlier format, so it may be read only under mWide.
  mWide = BytesPerPixel(source) == 2 && mOutBytes == 4 && framerows::Wide() && PrepareByteTables();
  mPrepared = true;
}

bool FrameConverter::PrepareByteTables() {
  framerows::ByteTables t;
  t.alpha = mOutMask[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t out = mOutMask[c];
    const Channel& ch = mChannels[c];
    // The shuffles write whole output bytes and look up 64 entries, so each output channel needs 8
    // bits starting on a byte boundary and each source channel at most 6 bits.
    if (std::popcount(out) != 8 || std::countr_zero(out) % 8 != 0 || ch.mask > 63)
      return false;
    const int byte = std::countr_zero(out) / 8;
    // Two channels cannot share an output byte, since source names one channel per byte.
    if (t.source[byte] >= 0)
      return false;
    t.source[byte] = static_cast<int8_t>(c);
    t.shift[c] = ch.shift;
    t.mask[c] = ch.mask;
    for (uint32_t v = 0; v <= ch.mask; ++v)
      t.bytes[c][v] = static_cast<uint8_t>(ch.table[v] >> (8 * byte));
  }
  mBytes = t;
  return true;
}

namespace {

// Reads a source pixel of 2, 3 or 4 bytes, little-endian.
template <uint32_t Bytes> uint32_t ReadPixel(const uint8_t* p) {
  // Zeroed first so that the top byte of a 3-byte pixel is defined; the copy also allows unaligned
  // pixels.
  uint32_t pixel = 0;
  std::memcpy(&pixel, p, Bytes);
  return pixel;
}

} // namespace

template <uint32_t SourceBytes>
void FrameConverter::ConvertRow(const uint8_t* in, int32_t count, uint32_t* out) const {
  const Channel& r = mChannels[0];
  const Channel& g = mChannels[1];
  const Channel& b = mChannels[2];
  const uint32_t alpha = mOutMask[3];
  for (int32_t x = 0; x < count; ++x, in += SourceBytes) {
    const uint32_t pixel = ReadPixel<SourceBytes>(in);
    // The entries already sit at their output places, so or-ing them with the alpha completes the
    // pixel.
    out[x] = alpha | r.table[(pixel >> r.shift) & r.mask] | g.table[(pixel >> g.shift) & g.mask] |
             b.table[(pixel >> b.shift) & b.mask];
  }
}

void FrameConverter::Convert(const DdSurface& surface, const DdRect& area, const DdGammaRamp* ramp,
                             uint8_t* out, int32_t pitch) {
  Convert(surface.Bits(), surface.Width(), surface.Height(), surface.Pitch(), surface.Format(), area, ramp, out,
          pitch);
}

void FrameConverter::Convert(const uint8_t* bits, int32_t surfaceWidth, int32_t surfaceHeight, int32_t sourcePitch,
                             const PixelFormatDesc& format, const DdRect& area, const DdGammaRamp* ramp,
                             uint8_t* out, int32_t pitch) {
  // Has to precede the choice of path, since it sets mWide and the tables.
  Prepare(format, ramp);
  const int32_t width = std::max(area.right - area.left, 0);
  const int32_t height = std::max(area.bottom - area.top, 0);
  const uint32_t sourceBytes = BytesPerPixel(format);
  const uint32_t alpha = mOutMask[3];
  // The columns of the area that lie on the surface; the rest of a row is black.
  const int32_t first = std::clamp(-area.left, 0, width);
  // With left -10, right 100 and a surface 64 wide, width is 110, first 10 and last 74, so output
  // columns 10 to 73 take surface columns 0 to 63. The lower bound of first keeps last from
  // falling below it when the area misses the surface.
  const int32_t last = std::clamp(surfaceWidth - area.left, first, width);
  if (mWide && sourceBytes == 2) {
    // The rows straight into the output: 32 pixels at a time, the rest as below.
    uint32_t rest[32];
    const auto black = [&](uint8_t* to, int32_t count) {
      for (int32_t x = 0; x < count; ++x)
        std::memcpy(to + 4 * x, &alpha, 4);
    };
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
      const int32_t sy = area.top + y;
      if (sy < 0 || sy >= surfaceHeight || last <= first) {
        black(row, width);
        continue;
      }
      black(row, first);
      black(row + 4 * static_cast<ptrdiff_t>(last), width - last);
      const uint8_t* in =
          bits + static_cast<ptrdiff_t>(sy) * sourcePitch + static_cast<ptrdiff_t>(area.left + first) * 2;
      uint8_t* to = row + 4 * static_cast<ptrdiff_t>(first);
      const int32_t done = framerows::ConvertRowWide(mBytes, in, last - first, to);
      // A run of 100 pixels leaves 4 here; the remainder is below 32, which is what rest holds.
      const int32_t left = last - first - done;
      ConvertRow<2>(in + 2 * static_cast<ptrdiff_t>(done), left, rest);
      std::memcpy(to + 4 * static_cast<ptrdiff_t>(done), rest, 4 * static_cast<size_t>(left));
    }
    return;
  }
  std::vector<uint32_t> converted(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
    const int32_t sy = area.top + y;
    // Refilled for each row, so columns and rows off the surface, and formats under 2 bytes per
    // pixel, come out black with the alpha set.
    std::fill(converted.begin(), converted.end(), alpha);
    if (sourceBytes >= 2 && sy >= 0 && sy < surfaceHeight && last > first) {
      const uint8_t* in = bits + static_cast<ptrdiff_t>(sy) * sourcePitch +
                          static_cast<ptrdiff_t>(area.left + first) * sourceBytes;
      uint32_t* to = converted.data() + first;
      if (sourceBytes == 2)
        ConvertRow<2>(in, last - first, to);
      else if (sourceBytes == 3)
        ConvertRow<3>(in, last - first, to);
      else
        ConvertRow<4>(in, last - first, to);
    }
    if (mOutBytes == 2) {
      for (int32_t x = 0; x < width; ++x) {
        // Written byte by byte, low byte first, so the 16-bit layout does not depend on the host's
        // byte order.
        row[2 * x] = static_cast<uint8_t>(converted[static_cast<size_t>(x)]);
        row[2 * x + 1] = static_cast<uint8_t>(converted[static_cast<size_t>(x)] >> 8);
      }
    } else {
      std::memcpy(row, converted.data(), static_cast<size_t>(width) * 4);
    }
  }
}

NullPresenter::NullPresenter() { mConverter.SetOutputFormat(0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 4); }

void NullPresenter::Show(DdSurface& surface, const DdRect& area, bool isFullScreen) {
  ++presents;
  fullScreen = isFullScreen;
  width = std::max(area.right - area.left, 0);
  height = std::max(area.bottom - area.top, 0);
  DdGammaControl* gamma = nullptr;
  surface.GetGammaControl(gamma);
  // Without a gamma control mRamp keeps its previous contents, so Frame consults this flag before
  // using it.
  mHasRamp = gamma != nullptr;
  if (gamma != nullptr)
    mRamp = gamma->AppliedRamp();
  mFormat = surface.Format();
  mArea = area;
  mSourceWidth = surface.Width();
  mSourceHeight = surface.Height();
  mSourcePitch = surface.Pitch();
  const uint8_t* bits = surface.Bits();
  // Null bits or a pitch or height that is not positive count as no pixels.
  const size_t bytes = bits != nullptr ? static_cast<size_t>(std::max(mSourcePitch, 0)) * static_cast<size_t>(std::max(mSourceHeight, 0)) : 0;
  mPixels.assign(bits, bits + bytes);
  // With height 0 Convert finds every row outside the surface and never reads the empty copy; the
  // frame is then all black.
  if (bytes == 0)
    mSourceHeight = 0;
  mConverted = false;
}

// Before the first Show mConverted is still true, so this returns an empty vector. The reference
// is to the member, whose contents the first read after another Show replaces.
const std::vector<uint32_t>& NullPresenter::Frame() {
  if (!mConverted) {
    // The buffer is sized by width and height while Convert writes by mArea, so the two must still
    // agree as Show left them.
    mFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    mConverter.Convert(mPixels.data(), mSourceWidth, mSourceHeight, mSourcePitch, mFormat, mArea,
                       mHasRamp ? &mRamp : nullptr, reinterpret_cast<uint8_t*>(mFrame.data()), width * 4);
    mConverted = true;
  }
  return mFrame;
}

} // namespace platform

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
  if (mask == 0)
    return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const uint32_t value = bits >= 8 ? level << (bits - 8) : level >> (8 - bits);
  return (value << shift) & mask;
}

bool SameRamp(const DdGammaRamp& a, const DdGammaRamp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
  mPrepared = false;
}

void FrameConverter::Prepare(const PixelFormatDesc& source, const DdGammaRamp* ramp) {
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
      ch.shift += static_cast<uint32_t>(bits - 8);
      bits = 8;
    }
    ch.mask = bits ? (1u << bits) - 1 : 0;
    for (uint32_t v = 0; v <= ch.mask; ++v) {
      const uint32_t level8 = bits ? Expand(v, bits) : 0;
      ch.table[v] = Place(levels[c][level8] >> 8, mOutMask[c]);
    }
  }
  mPrepared = true;
}

void FrameConverter::Convert(const DdSurface& surface, const DdRect& area, const DdGammaRamp* ramp,
                             uint8_t* out, int32_t pitch) {
  const PixelFormatDesc& format = surface.Format();
  Prepare(format, ramp);
  const int32_t width = std::max(area.right - area.left, 0);
  const int32_t height = std::max(area.bottom - area.top, 0);
  const uint32_t sourceBytes = BytesPerPixel(format);
  const uint32_t alpha = mOutMask[3];
  const uint8_t* bits = surface.Bits();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
    const int32_t sy = area.top + y;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = area.left + x;
      uint32_t value = alpha;
      if (sourceBytes >= 2 && sx >= 0 && sy >= 0 && sx < surface.Width() && sy < surface.Height()) {
        const uint8_t* p = bits + static_cast<ptrdiff_t>(sy) * surface.Pitch() + sx * sourceBytes;
        uint32_t pixel = 0;
        for (uint32_t b = 0; b < sourceBytes; ++b)
          pixel |= static_cast<uint32_t>(p[b]) << (8 * b);
        for (const Channel& ch : mChannels)
          value |= ch.table[(pixel >> ch.shift) & ch.mask];
      }
      if (mOutBytes == 2) {
        row[2 * x] = static_cast<uint8_t>(value);
        row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
      } else {
        std::memcpy(row + 4 * x, &value, 4);
      }
    }
  }
}

NullPresenter::NullPresenter() { mConverter.SetOutputFormat(0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 4); }

void NullPresenter::Show(DdSurface& surface, const DdRect& area, bool isFullScreen) {
  ++presents;
  fullScreen = isFullScreen;
  width = std::max(area.right - area.left, 0);
  height = std::max(area.bottom - area.top, 0);
  frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  DdGammaControl* gamma = nullptr;
  surface.GetGammaControl(gamma);
  mConverter.Convert(surface, area, gamma ? &gamma->AppliedRamp() : nullptr,
                     reinterpret_cast<uint8_t*>(frame.data()), width * 4);
}

} // namespace platform

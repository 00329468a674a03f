// The BMP decoder.
#include "platform/video/bmpdecoder.h"

#include <bit>
#include <vector>

namespace platform {

namespace {

// Parsing and drawing are two steps that meet in BmpPicture: ParseBmpHeader turns the header bytes
// into a checked description, and DrawBmp relies on it to read the colour table, the masks and the
// rows. For each destination pixel, drawing picks one source pixel, widens its channels to 8 bits
// and packs them through PackByMasks. Masks lie past the bytes that parsing sees when the header
// has 40 bytes, so they are read and checked only while drawing.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool Refuse(std::string& reason, const char* text) {
  reason = text;
  return false;
}

// A channel of a bit-field mask: its lowest bit and its width.
struct Channel {
  uint32_t shift = 0;
  uint32_t bits = 0;
};

// The bit count equals the channel's width only for an unbroken mask, which is why DrawBmp runs
// Contiguous first on masks from the file. A zero mask gives zero bits, which callers treat as an
// absent channel.
Channel ChannelOf(uint32_t mask) {
  if (mask == 0)
    return {};
  return Channel{static_cast<uint32_t>(std::countr_zero(mask)), static_cast<uint32_t>(std::popcount(mask))};
}

bool Contiguous(uint32_t mask) {
  if (mask == 0)
    return true;
  // A single run moved down to bit 0 has the form 2^n - 1, so adding one shares no bit with it:
  // 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0. A broken mask such as 5 leaves 5 & 6 = 4. For a
  // full 32-bit mask the addition wraps to 0 and passes.
  const uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

// A field of n bits widened to 8 by repeating its bits from the top.
uint32_t Widen(uint32_t field, uint32_t bits) {
  if (bits >= 8)
    return (field >> (bits - 8)) & 0xFF;
  uint32_t value = 0;
  uint32_t have = 0;
  // Repetition maps a full field to 255 and zero to 0. The 5-bit field 10110 becomes 1011010110,
  // and its top 8 bits are 10110101. A width of 0 would never end this loop, so callers must rule
  // it out.
  while (have < 8) {
    value = value << bits | field;
    have += bits;
  }
  return (value >> (have - 8)) & 0xFF;
}

struct Rgba {
  uint32_t r, g, b, a;
};

// The colour table as components (BMP stores blue, green, red, reserved).
std::vector<Rgba> Palette(const BmpPicture& picture, const uint8_t* file) {
  // Sized for every index the bit count can express, not for the stored entries, so a pixel beyond
  // a short table reads opaque black instead of running off the vector.
  std::vector<Rgba> colours(size_t{1} << picture.bitsPerPixel, Rgba{0, 0, 0, 255});
  const uint8_t* table = file + 14 + picture.headerSize;
  for (uint32_t i = 0; i < picture.paletteCount; ++i)
    colours[i] = Rgba{table[4 * i + 2], table[4 * i + 1], table[4 * i], 255};
  return colours;
}

} // namespace

uint32_t PackByMasks(const PixelFormatDesc& format, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  uint32_t pixel = 0;
  const uint32_t components[4] = {r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF};
  const uint32_t masks[4] = {format.rBitMask, format.gBitMask, format.bBitMask, format.aBitMask};
  for (int c = 0; c < 4; ++c) {
    const Channel ch = ChannelOf(masks[c]);
    if (ch.bits == 0)
      continue;
    // With a 5-6-5 format, red 0xFF becomes 0x1F and lands at 0xF800. Channels wider than 8 bits
    // get the component in their top bits and zeros below.
    const uint32_t field = ch.bits >= 8 ? components[c] << (ch.bits - 8) : components[c] >> (8 - ch.bits);
    pixel |= (field << ch.shift) & masks[c];
  }
  return pixel;
}

bool ParseBmpHeader(const uint8_t* h, uint64_t fileSize, BmpPicture& p, std::string& reason) {
  p = BmpPicture{};
  if (fileSize < kBmpHeaderBytes)
    return Refuse(reason, "the file is shorter than its headers");
  if (h[0] != 'B' || h[1] != 'M')
    return Refuse(reason, "the file does not start with BM");
  p.pixelOffset = Get32(h + 10);
  p.headerSize = Get32(h + 14);
  const auto width = static_cast<int32_t>(Get32(h + 18));
  const auto height = static_cast<int32_t>(Get32(h + 22));
  p.planes = Get16(h + 26);
  p.bitsPerPixel = Get16(h + 28);
  p.compression = Get32(h + 30);
  p.imageSize = Get32(h + 34);
  p.xResolution = static_cast<int32_t>(Get32(h + 38));
  p.yResolution = static_cast<int32_t>(Get32(h + 42));
  const uint32_t coloursUsed = Get32(h + 46);

  if (p.headerSize < 40 || p.headerSize > 124)
    return Refuse(reason, "the information header is not one of the Windows headers");
  if (p.compression != kBiRgb && p.compression != kBiBitfields)
    return Refuse(reason, "the picture is compressed");
  // Checked before the height is negated, so the most negative 32-bit value never reaches that
  // negation. The limit also keeps the stride within 32 bits.
  if (width <= 0 || width > kBmpMaxSide || height == 0 || height < -kBmpMaxSide || height > kBmpMaxSide)
    return Refuse(reason, "the picture's size is out of range");
  p.width = width;
  p.topDown = height < 0;
  p.height = height < 0 ? -height : height;
  const uint16_t bpp = p.bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Refuse(reason, "the bit count is not supported");
  if (p.compression == kBiBitfields && bpp != 16 && bpp != 32)
    return Refuse(reason, "bit fields need 16 or 32 bits per pixel");

  // What lies between the headers and the pixels: bit-field masks after a 40-byte header, or
  // the colour table.
  uint64_t tableEnd = 14 + static_cast<uint64_t>(p.headerSize);
  // Headers of 52 bytes or more already contain the three colour masks, so only shorter ones need
  // 12 further bytes.
  if (p.compression == kBiBitfields && p.headerSize < 52)
    tableEnd += 12;
  if (bpp <= 8) {
    const uint32_t most = 1u << bpp;
    // A count of 0 means a full table, and a larger count is cut to what the pixels can index: 4
    // bits with 300 declared entries gives 16.
    p.paletteCount = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
    tableEnd += 4ull * p.paletteCount;
  }
  // Together with the length check below, this also places the colour table and masks inside the
  // file, which lets drawing read them without further checks.
  if (p.pixelOffset < tableEnd)
    return Refuse(reason, "the pixel offset lies inside the headers or the colour table");
  // Rows are padded to 32-bit words: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 * 4 = 12
  // bytes.
  p.stride = static_cast<uint32_t>((static_cast<uint64_t>(p.width) * bpp + 31) / 32 * 4);
  p.bytesNeeded = p.pixelOffset + static_cast<uint64_t>(p.stride) * static_cast<uint64_t>(p.height);
  if (p.bytesNeeded > fileSize)
    return Refuse(reason, "the pixel rows run past the end of the file");

  if (bpp == 16) {
    p.masks[0] = 0x7C00;
    p.masks[1] = 0x03E0;
    p.masks[2] = 0x001F;
  } else if (bpp >= 24) {
    p.masks[0] = 0xFF0000;
    p.masks[1] = 0xFF00;
    p.masks[2] = 0xFF;
  }
  return true;
}

bool DrawBmp(const BmpPicture& p, const uint8_t* file, uint64_t fileSize, const SurfaceLock& lock,
             int32_t surfaceWidth, int32_t surfaceHeight, const DdRect& dest, std::string& reason) {
  if (fileSize < p.bytesNeeded || p.width <= 0 || p.height <= 0)
    return Refuse(reason, "the pixel rows run past the end of the file");
  const PixelFormatDesc& format = lock.desc.pixelFormat;
  const uint32_t bytes = BytesPerPixel(format);
  if (!(format.flags & DDPF_RGB) || bytes < 2 || bytes > 4)
    return Refuse(reason, "the surface's format cannot hold a picture");

  uint32_t masks[4] = {p.masks[0], p.masks[1], p.masks[2], p.masks[3]};
  if (p.compression == kBiBitfields) {
    // Offset 54 is right after a 40-byte header and is also where longer headers hold their masks.
    // An alpha mask exists only from 56 header bytes on.
    masks[0] = Get32(file + 54);
    masks[1] = Get32(file + 58);
    masks[2] = Get32(file + 62);
    masks[3] = p.headerSize >= 56 ? Get32(file + 66) : 0;
    const uint32_t limit = p.bitsPerPixel == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (int i = 0; i < 4; ++i)
      if (!Contiguous(masks[i]) || (masks[i] & ~limit) != 0)
        return Refuse(reason, "a bit-field mask is not one run of bits inside the pixel");
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        if (masks[i] & masks[j])
          return Refuse(reason, "bit-field masks overlap");
  }
  const Channel channels[4] = {ChannelOf(masks[0]), ChannelOf(masks[1]), ChannelOf(masks[2]),
                               ChannelOf(masks[3])};
  const std::vector<Rgba> palette = p.bitsPerPixel <= 8 ? Palette(p, file) : std::vector<Rgba>{};

  auto sample = [&](const uint8_t* row, int32_t x) -> Rgba {
    switch (p.bitsPerPixel) {
    case 1:
      // The leftmost pixel sits in the highest bit, and for 4-bit pictures in the high nibble.
      return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
      return palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8:
      return palette[row[x]];
    case 24:
      return Rgba{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    default:
      break;
    }
    const uint32_t v = p.bitsPerPixel == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
    uint32_t c[4];
    // A missing channel reads as 255, so pictures without alpha are opaque. The 32-bit case is
    // separate because shifting a 32-bit value by 32 is undefined.
    for (int i = 0; i < 4; ++i)
      c[i] = channels[i].bits == 0 ? 255
             : channels[i].bits >= 32
                 ? Widen(v, 32)
                 : Widen((v >> channels[i].shift) & ((1u << channels[i].bits) - 1), channels[i].bits);
    return Rgba{c[0], c[1], c[2], c[3]};
  };

  const int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (dw <= 0 || dh <= 0)
    return true;
  // Only the loop bounds are clipped. Sampling still measures from the unclipped rectangle, so a
  // partly hidden picture keeps its scale and position.
  const int32_t x0 = dest.left < 0 ? 0 : dest.left, y0 = dest.top < 0 ? 0 : dest.top;
  const int32_t x1 = dest.right > surfaceWidth ? surfaceWidth : dest.right;
  const int32_t y1 = dest.bottom > surfaceHeight ? surfaceHeight : dest.bottom;
  for (int32_t y = y0; y < y1; ++y) {
    // Maps the centre of the destination pixel into the source in integers: 2 rows stretched over
    // 4 give 0, 0, 1, 1. The result stays below the height because 2 * (y - top) + 1 is less than
    // 2 * dh.
    const auto py =
        static_cast<int32_t>((2 * static_cast<int64_t>(y - dest.top) + 1) * p.height / (2 * int64_t{dh}));
    const int32_t fileRow = p.topDown ? py : p.height - 1 - py;
    const uint8_t* row = file + p.pixelOffset + static_cast<uint64_t>(fileRow) * p.stride;
    uint8_t* out = lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch;
    for (int32_t x = x0; x < x1; ++x) {
      const auto px =
          static_cast<int32_t>((2 * static_cast<int64_t>(x - dest.left) + 1) * p.width / (2 * int64_t{dw}));
      const Rgba c = sample(row, px);
      const uint32_t pixel = PackByMasks(format, c.r, c.g, c.b, c.a);
      uint8_t* at = out + static_cast<ptrdiff_t>(x) * bytes;
      // Writing the low byte first, one at a time, serves 2-, 3- and 4-byte pixels alike and needs
      // no alignment.
      for (uint32_t k = 0; k < bytes; ++k)
        at[k] = static_cast<uint8_t>(pixel >> (8 * k));
    }
  }
  return true;
}

} // namespace platform

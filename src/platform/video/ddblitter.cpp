// Fills, copies, keyed and stretched blits on memory surfaces.
#include "platform/video/ddblitter.h"

#include "platform/cpu.h"
#include "platform/video/ddsurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MOK_BLIT_X86 1
#endif

namespace platform {

// ---- Keyed rows of 16-bit pixels ----
//
// A source pixel is skipped when its masked value m satisfies low <= m <= high. The vector forms
// compare eight or sixteen pixels at once and store the source where it is kept and the
// destination's own pixel elsewhere, so every form writes the same bytes as the scalar loop.

namespace {

// Each form answers whether it skipped a pixel.
bool KeyedRow16Scalar(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t low, uint32_t high,
                      uint32_t mask) {
  bool skipped = false;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, src + 2 * i, 2);
    const uint32_t m = v & mask;
    if (m < low || m > high)
      std::memcpy(dst + 2 * i, &v, 2);
    else
      skipped = true;
  }
  return skipped;
}

#if defined(MOK_BLIT_X86)
// The lanes to skip: low <= m <= high, as unsigned saturating differences that are zero.
inline __m128i SkipLanes8(__m128i m, __m128i low, __m128i high) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_and_si128(_mm_cmpeq_epi16(_mm_subs_epu16(low, m), zero),
                       _mm_cmpeq_epi16(_mm_subs_epu16(m, high), zero));
}

// The vector forms answer the pixels done and add whether they skipped one to skipped.
int32_t KeyedRow16Sse2(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t low, uint32_t high,
                       uint32_t mask, int32_t i, bool& skipped) {
  const __m128i vl = _mm_set1_epi16(static_cast<int16_t>(low));
  const __m128i vh = _mm_set1_epi16(static_cast<int16_t>(high));
  const __m128i vm = _mm_set1_epi16(static_cast<int16_t>(mask));
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
    const __m128i skip = SkipLanes8(_mm_and_si128(s, vm), vl, vh);
    const int bits = _mm_movemask_epi8(skip);
    __m128i* p = reinterpret_cast<__m128i*>(dst + 2 * i);
    if (bits == 0) {
      _mm_storeu_si128(p, s);
      continue;
    }
    skipped = true;
    if (bits == 0xFFFF)
      continue;
    const __m128i d = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, s)));
  }
  return i;
}

[[gnu::target("avx2")]] int32_t KeyedRow16Avx2(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t low,
                                               uint32_t high, uint32_t mask, bool& skipped) {
  const __m256i vl = _mm256_set1_epi16(static_cast<int16_t>(low));
  const __m256i vh = _mm256_set1_epi16(static_cast<int16_t>(high));
  const __m256i vm = _mm256_set1_epi16(static_cast<int16_t>(mask));
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
    const __m256i m = _mm256_and_si256(s, vm);
    const __m256i skip = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(vl, m), zero),
                                          _mm256_cmpeq_epi16(_mm256_subs_epu16(m, vh), zero));
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(skip));
    __m256i* p = reinterpret_cast<__m256i*>(dst + 2 * i);
    if (bits == 0) {
      _mm256_storeu_si256(p, s);
      continue;
    }
    skipped = true;
    if (bits == 0xFFFFFFFFu)
      continue;
    _mm256_storeu_si256(p, _mm256_blendv_epi8(s, _mm256_loadu_si256(p), skip));
  }
  return i;
}
#endif

} // namespace

bool BlitAvx2Supported() {
#if defined(MOK_BLIT_X86)
  return HaveAvx2();
#else
  return false;
#endif
}

bool KeyedRow16(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t low, uint32_t high, uint32_t mask,
                BlitVector vector) {
  int32_t i = 0;
  bool skipped = false;
#if defined(MOK_BLIT_X86)
  if (vector == BlitVector::Best)
    vector = HaveAvx2() ? BlitVector::Avx2 : BlitVector::Sse2;
  // Masked values are 16 bits wide; a range that ends above them is cut there, one that starts
  // above them skips nothing (the scalar comparison says the same).
  if (vector != BlitVector::Scalar && (mask & 0xFFFFu) == mask && low <= 0xFFFFu) {
    const uint32_t top = std::min<uint32_t>(high, 0xFFFFu);
    if (low <= top) {
      if (vector == BlitVector::Avx2 && HaveAvx2())
        i = KeyedRow16Avx2(dst, src, count, low, top, mask, skipped);
      i = KeyedRow16Sse2(dst, src, count, low, top, mask, i, skipped);
    }
  }
#else
  (void)vector;
#endif
  return !(KeyedRow16Scalar(dst + 2 * i, src + 2 * i, count - i, low, high, mask) || skipped);
}

namespace {

template <int B> inline uint32_t LoadPixel(const uint8_t* p) {
  if constexpr (B == 1) {
    return p[0];
  } else if constexpr (B == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (B == 3) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int B> inline void StorePixel(uint8_t* p, uint32_t v) {
  if constexpr (B == 1) {
    p[0] = static_cast<uint8_t>(v);
  } else if constexpr (B == 2) {
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (B == 3) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// A rectangle of pixels: its first pixel and the distance between rows.
struct PixelArea {
  uint8_t* bits;
  int32_t pitch;
};

struct ConstPixelArea {
  const uint8_t* bits;
  int32_t pitch;
};

struct Key {
  bool on = false;
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t mask = 0;
  bool Skips(uint32_t v) const {
    const uint32_t m = v & mask;
    return on && m >= low && m <= high;
  }
};

template <int B> void FillArea(PixelArea dest, int32_t width, int32_t height, uint32_t color) {
  uint8_t* first = dest.bits;
  for (int32_t x = 0; x < width; ++x)
    StorePixel<B>(first + x * B, color);
  for (int32_t y = 1; y < height; ++y)
    std::memcpy(dest.bits + static_cast<ptrdiff_t>(y) * dest.pitch, first, static_cast<size_t>(width) * B);
}

// The stretch (or plain copy when the sizes agree) of a whole source rectangle of sw x sh onto a
// destination rectangle of dw x dh, drawing only its part [vx0, vx1) x [vy0, vy1) (relative to
// the destination rectangle's origin); dest addresses the first pixel of that part. The source
// must not overlap the destination. spans, when it has flags, is the source surface's record of
// kept spans (DdSurface::KeptSpans): unstretched keyed rows of 16-bit pixels copy the flagged
// spans plainly and flag the spans they find kept whole.
struct SourceSpans {
  uint8_t* flags = nullptr;
  int32_t spansPerRow = 0;
  int32_t pitch = 0;
  // The source rectangle's first pixel and the surface's width.
  int32_t left = 0, top = 0, width = 0;
};

// The keyed row of 16-bit pixels from source column sx0 to sx1 - 1 through the row's span
// flags: a row kept whole, and runs of flagged spans, are copied plainly, the other spans keyed
// one by one.
void KeyedRowBySpans(uint8_t* drow, const uint8_t* srow, int32_t sx0, int32_t sx1, const Key& key,
                     uint8_t* flags, const SourceSpans& spans) {
  constexpr int32_t kSpan = DdSurface::kKeptSpan;
  uint8_t& wholeRow = flags[spans.spansPerRow];
  if (wholeRow != 0) {
    std::memcpy(drow, srow, 2 * static_cast<size_t>(sx1 - sx0));
    return;
  }
  bool flagged = false;
  for (int32_t x = sx0; x < sx1;) {
    const int32_t k = x / kSpan;
    const int32_t end = std::min((k + 1) * kSpan, sx1);
    uint8_t* d = drow + 2 * static_cast<ptrdiff_t>(x - sx0);
    const uint8_t* s = srow + 2 * static_cast<ptrdiff_t>(x - sx0);
    if (flags[k] != 0) {
      int32_t runEnd = end;
      while (runEnd < sx1 && flags[runEnd / kSpan] != 0)
        runEnd = std::min((runEnd / kSpan + 1) * kSpan, sx1);
      std::memcpy(d, s, 2 * static_cast<size_t>(runEnd - x));
      x = runEnd;
      continue;
    }
    const bool kept = KeyedRow16(d, s, end - x, key.low, key.high, key.mask, BlitVector::Best);
    if (kept && x == k * kSpan && (end == (k + 1) * kSpan || end == spans.width)) {
      flags[k] = 1;
      flagged = true;
    }
    x = end;
  }
  if (flagged && std::all_of(flags, flags + spans.spansPerRow, [](uint8_t f) { return f != 0; }))
    wholeRow = 1;
}

template <int B>
void StretchArea(PixelArea dest, int32_t dw, int32_t dh, ConstPixelArea source, int32_t sw, int32_t sh,
                 int32_t vx0, int32_t vy0, int32_t vx1, int32_t vy1, const Key& key, const SourceSpans& spans) {
  auto sourceIndex = [&](int32_t j) {
    // Without a vertical stretch row j is source row j.
    if (sh == dh)
      return j;
    return static_cast<int32_t>((2 * static_cast<int64_t>(j) + 1) * sh / (2 * static_cast<int64_t>(dh)));
  };
  auto sourceRow = [&](int32_t j) { return source.bits + static_cast<ptrdiff_t>(sourceIndex(j)) * source.pitch; };
  if (sw == dw) {
    // Unstretched rows: destination pixel i takes source pixel i.
    const size_t bytes = static_cast<size_t>(vx1 - vx0) * B;
    for (int32_t j = vy0; j < vy1; ++j) {
      const uint8_t* srow = sourceRow(j) + static_cast<ptrdiff_t>(vx0) * B;
      uint8_t* drow = dest.bits + static_cast<ptrdiff_t>(j - vy0) * dest.pitch;
      if (!key.on) {
        std::memcpy(drow, srow, bytes);
      } else if constexpr (B == 2) {
        if (spans.flags != nullptr)
          KeyedRowBySpans(drow, srow, spans.left + vx0, spans.left + vx1, key,
                          spans.flags + static_cast<size_t>(spans.top + sourceIndex(j)) * spans.pitch, spans);
        else
          KeyedRow16(drow, srow, vx1 - vx0, key.low, key.high, key.mask, BlitVector::Best);
      } else {
        for (int32_t i = 0; i < vx1 - vx0; ++i) {
          const uint32_t v = LoadPixel<B>(srow + i * B);
          if (!key.Skips(v))
            StorePixel<B>(drow + i * B, v);
        }
      }
    }
    return;
  }
  std::vector<int32_t> columns(static_cast<size_t>(vx1 - vx0));
  for (int32_t i = vx0; i < vx1; ++i)
    columns[static_cast<size_t>(i - vx0)] =
        static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * sw / (2 * static_cast<int64_t>(dw)));
  const uint8_t* previousSource = nullptr;
  const uint8_t* previousRow = nullptr;
  for (int32_t j = vy0; j < vy1; ++j) {
    const uint8_t* srow = sourceRow(j);
    uint8_t* drow = dest.bits + static_cast<ptrdiff_t>(j - vy0) * dest.pitch;
    if (!key.on) {
      // Without a key a row read from the same source row as the row above is that row again.
      if (srow == previousSource) {
        std::memcpy(drow, previousRow, static_cast<size_t>(vx1 - vx0) * B);
        continue;
      }
      for (int32_t i = vx0; i < vx1; ++i)
        StorePixel<B>(drow + (i - vx0) * B, LoadPixel<B>(srow + columns[static_cast<size_t>(i - vx0)] * B));
      previousSource = srow;
      previousRow = drow;
      continue;
    }
    for (int32_t i = vx0; i < vx1; ++i) {
      const uint32_t v = LoadPixel<B>(srow + columns[static_cast<size_t>(i - vx0)] * B);
      if (!key.Skips(v))
        StorePixel<B>(drow + (i - vx0) * B, v);
    }
  }
}

template <int B>
void StretchAreaFor(int bpp, PixelArea dest, int32_t dw, int32_t dh, ConstPixelArea source, int32_t sw,
                    int32_t sh, int32_t vx0, int32_t vy0, int32_t vx1, int32_t vy1, const Key& key,
                    const SourceSpans& spans) {
  if (bpp == B)
    StretchArea<B>(dest, dw, dh, source, sw, sh, vx0, vy0, vx1, vy1, key, spans);
  else if constexpr (B < 4)
    StretchAreaFor<B + 1>(bpp, dest, dw, dh, source, sw, sh, vx0, vy0, vx1, vy1, key, spans);
}

void FillFor(int bpp, PixelArea dest, int32_t width, int32_t height, uint32_t color) {
  switch (bpp) {
  case 1:
    FillArea<1>(dest, width, height, color);
    break;
  case 2:
    FillArea<2>(dest, width, height, color);
    break;
  case 3:
    FillArea<3>(dest, width, height, color);
    break;
  default:
    FillArea<4>(dest, width, height, color);
    break;
  }
}

bool Intersects(const DdRect& a, const DdRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

uint8_t* PixelAt(DdSurface& surface, int32_t x, int32_t y) {
  return surface.Bits() + static_cast<ptrdiff_t>(y) * surface.Pitch() +
         static_cast<ptrdiff_t>(x) * BytesPerPixel(surface.Format());
}

// The copy of Blt and BltFast once both rectangles are checked: d is the whole destination
// rectangle, visible the part of it that may change.
HRESULT Copy(DdSurface& dest, const DdRect& d, const DdRect& visible, DdSurface& source, const DdRect& s,
             const Key& key) {
  if (visible.left >= visible.right || visible.top >= visible.bottom)
    return DD_OK;
  const int bpp = static_cast<int>(BytesPerPixel(dest.Format()));
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
  ConstPixelArea from{PixelAt(source, s.left, s.top), source.Pitch()};
  // Same surface, overlapping: a plain copy moves rows in the order that reads each row before
  // it is overwritten; anything else reads from a copy of the source.
  std::vector<uint8_t> copy;
  if (&dest == &source && Intersects(d, s)) {
    if (!key.on && dw == sw && dh == sh) {
      const int32_t vx0 = visible.left - d.left, vy0 = visible.top - d.top;
      const int32_t rows = visible.bottom - visible.top;
      const size_t bytes = static_cast<size_t>(visible.right - visible.left) * bpp;
      const bool upward = d.top > s.top;
      for (int32_t n = 0; n < rows; ++n) {
        const int32_t j = vy0 + (upward ? rows - 1 - n : n);
        std::memmove(PixelAt(dest, visible.left, d.top + j), PixelAt(source, s.left + vx0, s.top + j), bytes);
      }
      return DD_OK;
    }
    const size_t rowBytes = static_cast<size_t>(sw) * bpp;
    copy.resize(rowBytes * static_cast<size_t>(sh));
    for (int32_t j = 0; j < sh; ++j)
      std::memcpy(copy.data() + rowBytes * static_cast<size_t>(j), PixelAt(source, s.left, s.top + j),
                  rowBytes);
    from = ConstPixelArea{copy.data(), static_cast<int32_t>(rowBytes)};
  }
  // The destination rectangle may begin outside the surface when a clipper cut it; only its
  // visible part is addressed.
  PixelArea to{PixelAt(dest, visible.left, visible.top), dest.Pitch()};
  // The spans of an unchanged 16-bit source that keyed blits found kept are copied plainly.
  SourceSpans spans;
  if (key.on && bpp == 2 && sw == dw && &dest != &source) {
    spans.flags = source.KeptSpans();
    spans.spansPerRow = source.KeptSpansPerRow();
    spans.pitch = source.KeptFlagsPitch();
    spans.left = s.left;
    spans.top = s.top;
    spans.width = source.Width();
  }
  StretchAreaFor<1>(bpp, to, dw, dh, from, sw, sh, visible.left - d.left, visible.top - d.top,
                    visible.right - d.left, visible.bottom - d.top, key, spans);
  return DD_OK;
}

Key SourceKey(const DdSurface& source) {
  Key key;
  key.on = true;
  key.mask = ColorKeyMask(source.Format());
  key.low = source.SourceKey().low & key.mask;
  key.high = source.SourceKey().high & key.mask;
  return key;
}

// The copy after the format check and, when keyed, with the source's key.
HRESULT KeyedCopy(DdSurface& dest, const DdRect& d, const DdRect& visible, DdSurface& source, const DdRect& s,
                  bool keyed) {
  if (!SameFormat(dest.Format(), source.Format()))
    return DDERR_INVALIDPIXELFORMAT;
  Key key;
  if (keyed) {
    if (!source.HasSourceKey())
      return DDERR_NOCOLORKEY;
    key = SourceKey(source);
  }
  return Copy(dest, d, visible, source, s, key);
}

} // namespace

bool RectInside(const DdRect& rect, int32_t width, int32_t height) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         rect.right <= width && rect.bottom <= height;
}

uint32_t ColorKeyMask(const PixelFormatDesc& format) {
  const uint32_t channels = format.rBitMask | format.gBitMask | format.bBitMask | format.aBitMask;
  const uint32_t bits = format.rgbBitCount >= 32 ? 0xFFFFFFFFu : (1u << format.rgbBitCount) - 1;
  return channels != 0 ? channels & bits : bits;
}

HRESULT DdBlitter::Blt(DdSurface& dest, const DdRect* destRect, DdSurface* source, const DdRect* sourceRect,
                       uint32_t flags, const DdBltFx* fx) {
  if (dest.IsLost() != DD_OK || (source != nullptr && source->IsLost() != DD_OK))
    return DDERR_SURFACELOST;
  const DdRect whole{0, 0, dest.Width(), dest.Height()};
  const DdRect d = destRect ? *destRect : whole;
  if (d.left >= d.right || d.top >= d.bottom)
    return DDERR_INVALIDRECT;
  // Without a clipper the rectangle must lie inside; with one it is cut to the clip area.
  DdRect visible = d;
  if (dest.Clipper()) {
    const DdRect clip = dest.Clipper()->ClipFor(dest.Width(), dest.Height());
    visible = DdRect{std::max(d.left, clip.left), std::max(d.top, clip.top), std::min(d.right, clip.right),
                     std::min(d.bottom, clip.bottom)};
  } else if (!RectInside(d, dest.Width(), dest.Height())) {
    return DDERR_INVALIDRECT;
  }
  const int bpp = static_cast<int>(BytesPerPixel(dest.Format()));
  if (bpp == 0)
    return DDERR_UNSUPPORTED;

  if (flags & DDBLT_COLORFILL) {
    if (fx == nullptr)
      return DDERR_INVALIDPARAMS;
    if (visible.left < visible.right && visible.top < visible.bottom)
      FillFor(bpp, PixelArea{PixelAt(dest, visible.left, visible.top), dest.Pitch()},
              visible.right - visible.left, visible.bottom - visible.top, fx->fillColor);
    return DD_OK;
  }

  if (source == nullptr)
    return DDERR_INVALIDPARAMS;
  const DdRect s = sourceRect ? *sourceRect : DdRect{0, 0, source->Width(), source->Height()};
  if (!RectInside(s, source->Width(), source->Height()))
    return DDERR_INVALIDRECT;
  return KeyedCopy(dest, d, visible, *source, s, (flags & DDBLT_KEYSRC) != 0);
}

HRESULT DdBlitter::BltFast(DdSurface& dest, int32_t x, int32_t y, DdSurface* source, const DdRect* sourceRect,
                           uint32_t flags) {
  if (source == nullptr)
    return DDERR_INVALIDPARAMS;
  if (dest.IsLost() != DD_OK || source->IsLost() != DD_OK)
    return DDERR_SURFACELOST;
  if (dest.Clipper())
    return DDERR_BLTFASTCANTCLIP;
  if (flags & DDBLTFAST_DESTCOLORKEY)
    return DDERR_UNSUPPORTED;
  if (BytesPerPixel(dest.Format()) == 0)
    return DDERR_UNSUPPORTED;
  const DdRect s = sourceRect ? *sourceRect : DdRect{0, 0, source->Width(), source->Height()};
  if (!RectInside(s, source->Width(), source->Height()))
    return DDERR_INVALIDRECT;
  const int64_t right = static_cast<int64_t>(x) + (s.right - s.left);
  const int64_t bottom = static_cast<int64_t>(y) + (s.bottom - s.top);
  if (x < 0 || y < 0 || right > dest.Width() || bottom > dest.Height())
    return DDERR_INVALIDRECT;
  const DdRect d{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  return KeyedCopy(dest, d, d, *source, s, (flags & DDBLTFAST_SRCCOLORKEY) != 0);
}

} // namespace platform

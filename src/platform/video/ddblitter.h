// The blit engine of the software DirectDraw device: colour fills, copies (correct when source
// and destination overlap on one surface), source colour keys, nearest-neighbour stretching and
// the unclipped fast blit. Rectangles are left/top inclusive, right/bottom exclusive. A rectangle
// that is empty or does not lie inside its surface is refused with DDERR_INVALIDRECT and nothing
// is touched, except that a destination surface with a clipper is clipped to it instead.
#pragma once

#include "platform/video/ddtypes.h"

namespace platform {

class DdSurface;

// Whether a rectangle is non-empty and lies inside a surface of the given size.
bool RectInside(const DdRect& rect, int32_t width, int32_t height);

// The bits of a pixel that a colour key compares: the format's channel masks, or every bit of
// the pixel for a format without masks.
uint32_t ColorKeyMask(const PixelFormatDesc& format);

// The keyed copy of one row of 16-bit pixels: source pixels whose value masked by mask lies in
// [low, high] are skipped, the others copied; answers whether every pixel was copied. Best
// takes the widest vector form the processor has; the narrower forms are there for the tests,
// which hold every form to the scalar loop.
enum class BlitVector { Best, Avx2, Sse2, Scalar };
bool KeyedRow16(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t low, uint32_t high, uint32_t mask,
                BlitVector vector);
// Whether the processor runs the 256-bit form.
bool BlitAvx2Supported();

class DdBlitter {
public:
  // DDBLT_COLORFILL with fx->fillColor, or a copy from source (DDBLT_KEYSRC: skip source pixels
  // within the source's colour key). A destination of another size than the source rectangle
  // is stretched: destination pixel i of a width dw maps to source pixel (2i + 1) * sw / (2 dw)
  // of a width sw (pixel centres), likewise for rows. Both surfaces need the same format.
  static HRESULT Blt(DdSurface& dest, const DdRect* destRect, DdSurface* source, const DdRect* sourceRect,
                     uint32_t flags, const DdBltFx* fx);
  // An unstretched, unclipped copy to (x, y); DDBLTFAST_SRCCOLORKEY keys it.
  static HRESULT BltFast(DdSurface& dest, int32_t x, int32_t y, DdSurface* source, const DdRect* sourceRect,
                         uint32_t flags);
};

} // namespace platform

// Copies between surfaces that ignore the source's colour key: a paper's background goes into
// its composite and onto the back buffer whole, whatever keys the surfaces carry.
#pragma once

#include "directx/surface.h"

inline void CopyPlain(cSurface* target, int32_t x, int32_t y, cSurface* source,
                      const platform::DdRect* rect) {
  const int32_t key = source->colorKey;
  source->colorKey = -1;
  target->Blit(x, y, source, rect);
  source->colorKey = key;
}

inline void StretchPlain(cSurface* target, const platform::DdRect& destination, cSurface* source,
                         const platform::DdRect& part) {
  const int32_t key = source->colorKey;
  source->colorKey = -1;
  platform::DdRect d = destination, s = part;
  target->StretchBlit(&d, source, &s);
  source->colorKey = key;
}

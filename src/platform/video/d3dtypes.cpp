#include "platform/video/d3dtypes.h"

namespace platform {

uint32_t FvfVertexSize(uint32_t fvf) {
  uint32_t size = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
  case D3DFVF_XYZ:
    size = 12;
    break;
  case D3DFVF_XYZRHW:
    size = 16;
    break;
  default:
    return 0;
  }
  if (fvf & D3DFVF_NORMAL)
    size += 12;
  if (fvf & D3DFVF_DIFFUSE)
    size += 4;
  if (fvf & D3DFVF_SPECULAR)
    size += 4;
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > 8 || (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                           D3DFVF_TEXCOUNT_MASK)) != 0)
    return 0;
  return size + sets * 8;
}

} // namespace platform

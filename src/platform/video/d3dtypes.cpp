/*
 * Works out vertex sizes from flexible vertex format codes and fills in the full capability
 * description that devices can report.
 */
#include "platform/video/d3dtypes.h"

namespace platform {

// Returns 0 for a format it cannot measure. Otherwise the parts add up: XYZRHW with diffuse,
// specular and one texture set is 16 + 4 + 4 + 8 = 32 bytes.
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
  // An unknown flag could add bytes not counted here and give a wrong stride, so it is refused.
  // Every texture set counts as two floats.
  if (sets > 8 || (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                           D3DFVF_TEXCOUNT_MASK)) != 0)
    return 0;
  return size + sets * 8;
}

D3dDeviceDesc7 D3dFullCaps() {
  D3dDeviceDesc7 d;
  const uint32_t blend = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                         D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
  const uint32_t cmp = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                       D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                       D3DPCMPCAPS_ALWAYS;
  d.triCaps = {cmp, blend, blend, cmp};
  d.maxTextureWidth = d.maxTextureHeight = 2048;
  d.guardBandLeft = d.guardBandTop = -8192.0f;
  d.guardBandRight = d.guardBandBottom = 8192.0f;
  d.textureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                    D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR | D3DTEXOPCAPS_DOTPRODUCT3;
  // Matches the two stages that the device can bind textures to.
  d.maxTextureBlendStages = 2;
  d.maxSimultaneousTextures = 2;
  return d;
}

} // namespace platform

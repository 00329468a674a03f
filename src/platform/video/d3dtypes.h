// The Direct3D 7 subset the graphics code speaks: render-state and texture-stage-state
// numbers with their values, vertex-format bits, primitive types, lock flags, the matrix,
// viewport, vertex-buffer and capability descriptions, and the device's result codes. The
// numbers are those of the Direct3D 7 interface, since callers store and compare them.
#pragma once

#include <cstdint>

namespace platform {

using D3dResult = int32_t;

constexpr D3dResult MakeD3dResult(uint32_t code) { return static_cast<D3dResult>(0x88760000u | code); }

inline constexpr D3dResult D3D_OK = 0;
inline constexpr D3dResult D3DERR_INVALIDCALL = static_cast<D3dResult>(0x80070057u); // E_INVALIDARG
inline constexpr D3dResult D3DERR_SCENE_IN_SCENE = MakeD3dResult(730);
inline constexpr D3dResult D3DERR_SCENE_NOT_IN_SCENE = MakeD3dResult(731);
inline constexpr D3dResult D3DERR_INVALIDPRIMITIVETYPE = MakeD3dResult(2051);
inline constexpr D3dResult D3DERR_INVALIDVERTEXTYPE = MakeD3dResult(2052);
inline constexpr D3dResult D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3dResult(2073);
inline constexpr D3dResult D3DERR_UNSUPPORTEDCOLORARG = MakeD3dResult(2074);
inline constexpr D3dResult D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3dResult(2075);
inline constexpr D3dResult D3DERR_UNSUPPORTEDALPHAARG = MakeD3dResult(2076);
inline constexpr D3dResult D3DERR_TOOMANYOPERATIONS = MakeD3dResult(2077);
inline constexpr D3dResult D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3dResult(2082);
inline constexpr D3dResult D3DERR_VERTEXBUFFERLOCKED = MakeD3dResult(2102);
inline constexpr D3dResult D3DERR_VERTEXBUFFERUNLOCKFAILED = MakeD3dResult(2103);

// Render states (D3DRENDERSTATETYPE) the device keeps; every other number below
// kRenderStateCount is stored and ignored.
inline constexpr uint32_t kRenderStateCount = 256;
inline constexpr uint32_t D3DRS_ZENABLE = 7;
inline constexpr uint32_t D3DRS_FILLMODE = 8;
inline constexpr uint32_t D3DRS_SHADEMODE = 9;
inline constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
inline constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
inline constexpr uint32_t D3DRS_SRCBLEND = 19;
inline constexpr uint32_t D3DRS_DESTBLEND = 20;
inline constexpr uint32_t D3DRS_CULLMODE = 22;
inline constexpr uint32_t D3DRS_ZFUNC = 23;
inline constexpr uint32_t D3DRS_ALPHAREF = 24;
inline constexpr uint32_t D3DRS_ALPHAFUNC = 25;
inline constexpr uint32_t D3DRS_DITHERENABLE = 26;
inline constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t D3DRS_FOGENABLE = 28;
inline constexpr uint32_t D3DRS_SPECULARENABLE = 29;
inline constexpr uint32_t D3DRS_FOGCOLOR = 34;
inline constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
inline constexpr uint32_t D3DRS_ZBIAS = 47;
inline constexpr uint32_t D3DRS_WRAP0 = 128;
inline constexpr uint32_t D3DRS_CLIPPING = 136;
inline constexpr uint32_t D3DRS_LIGHTING = 137;
inline constexpr uint32_t D3DRS_AMBIENT = 139;
inline constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
inline constexpr uint32_t D3DRS_COLORVERTEX = 141;

// Texture-stage states (D3DTEXTURESTAGESTATETYPE).
inline constexpr uint32_t kStageStateCount = 32;
inline constexpr uint32_t kStageCount = 8;
inline constexpr uint32_t D3DTSS_COLOROP = 1;
inline constexpr uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
inline constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr uint32_t D3DTSS_ADDRESS = 12;
inline constexpr uint32_t D3DTSS_ADDRESSU = 13;
inline constexpr uint32_t D3DTSS_ADDRESSV = 14;
inline constexpr uint32_t D3DTSS_MAGFILTER = 16;
inline constexpr uint32_t D3DTSS_MINFILTER = 17;
inline constexpr uint32_t D3DTSS_MIPFILTER = 18;

inline constexpr uint32_t D3DTOP_DISABLE = 1;
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
inline constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
inline constexpr uint32_t D3DTOP_DOTPRODUCT3 = 24;

inline constexpr uint32_t D3DTA_DIFFUSE = 0;
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DTA_TFACTOR = 3;
inline constexpr uint32_t D3DTA_SPECULAR = 4;
inline constexpr uint32_t D3DTA_SELECTMASK = 0xF;

inline constexpr uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr uint32_t D3DTADDRESS_MIRROR = 2;
inline constexpr uint32_t D3DTADDRESS_CLAMP = 3;
// Magnification and minification filters share the values POINT 1 and LINEAR 2.
inline constexpr uint32_t D3DTFILTER_POINT = 1;
inline constexpr uint32_t D3DTFILTER_LINEAR = 2;
inline constexpr uint32_t D3DTFP_NONE = 1;

inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;

inline constexpr uint32_t D3DCMP_NEVER = 1;
inline constexpr uint32_t D3DCMP_LESS = 2;
inline constexpr uint32_t D3DCMP_EQUAL = 3;
inline constexpr uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr uint32_t D3DCMP_GREATER = 5;
inline constexpr uint32_t D3DCMP_NOTEQUAL = 6;
inline constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr uint32_t D3DCMP_ALWAYS = 8;

inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;
inline constexpr uint32_t D3DSHADE_FLAT = 1;
inline constexpr uint32_t D3DSHADE_GOURAUD = 2;
inline constexpr uint32_t D3DFILL_SOLID = 3;
inline constexpr uint32_t D3DFOG_NONE = 0;

inline constexpr uint32_t D3DPT_POINTLIST = 1;
inline constexpr uint32_t D3DPT_LINELIST = 2;
inline constexpr uint32_t D3DPT_LINESTRIP = 3;
inline constexpr uint32_t D3DPT_TRIANGLELIST = 4;
inline constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;
inline constexpr uint32_t D3DPT_TRIANGLEFAN = 6;

// Flexible vertex format bits.
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
inline constexpr uint32_t D3DFVF_XYZRHW = 0x004;
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
inline constexpr uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_TEX2 = 0x200;

// Lock flags of vertex buffers (the DirectDraw lock values).
inline constexpr uint32_t D3DLOCK_WAIT = 0x1;
inline constexpr uint32_t D3DLOCK_WRITEONLY = 0x20;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr uint32_t D3DLOCK_DISCARDCONTENTS = 0x2000;

inline constexpr uint32_t D3DVBCAPS_DONOTCLIP = 0x1;
inline constexpr uint32_t D3DVBCAPS_WRITEONLY = 0x10000;
inline constexpr uint32_t D3DVBCAPS_SYSTEMMEMORY = 0x800;

// Draw flags (only 0 occurs) and clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

inline constexpr uint32_t D3DTS_WORLD = 1;
inline constexpr uint32_t D3DTS_VIEW = 2;
inline constexpr uint32_t D3DTS_PROJECTION = 3;

// Row-major 4x4 matrix; a point is the row vector (x, y, z, 1) multiplied from the left.
struct D3dMatrix {
  float m[4][4] = {};
  static D3dMatrix Identity() {
    D3dMatrix r;
    for (int i = 0; i < 4; ++i)
      r.m[i][i] = 1.0f;
    return r;
  }
};

struct D3dViewport7 {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct D3dPoint {
  int32_t x = 0, y = 0;
};

struct D3dVertexBufferDesc {
  uint32_t size = 16;
  uint32_t caps = 0;
  uint32_t fvf = 0;
  uint32_t numVertices = 0;
};

// Capability bits of the triangle caps that callers test.
inline constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x1;
inline constexpr uint32_t D3DPBLENDCAPS_ONE = 0x2;
inline constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x4;
inline constexpr uint32_t D3DPBLENDCAPS_INVSRCCOLOR = 0x8;
inline constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x10;
inline constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x20;
inline constexpr uint32_t D3DPCMPCAPS_NEVER = 0x1;
inline constexpr uint32_t D3DPCMPCAPS_LESS = 0x2;
inline constexpr uint32_t D3DPCMPCAPS_EQUAL = 0x4;
inline constexpr uint32_t D3DPCMPCAPS_LESSEQUAL = 0x8;
inline constexpr uint32_t D3DPCMPCAPS_GREATER = 0x10;
inline constexpr uint32_t D3DPCMPCAPS_NOTEQUAL = 0x20;
inline constexpr uint32_t D3DPCMPCAPS_GREATEREQUAL = 0x40;
inline constexpr uint32_t D3DPCMPCAPS_ALWAYS = 0x80;
inline constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x1;
inline constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x2;
inline constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x4;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR = 0x20000;
inline constexpr uint32_t D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000;

struct D3dPrimCaps {
  uint32_t zCmpCaps = 0;
  uint32_t srcBlendCaps = 0;
  uint32_t destBlendCaps = 0;
  uint32_t alphaCmpCaps = 0;
};

// The fields of the device description that callers read.
struct D3dDeviceDesc7 {
  D3dPrimCaps triCaps;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  float guardBandLeft = 0, guardBandTop = 0, guardBandRight = 0, guardBandBottom = 0;
  uint32_t textureOpCaps = 0;
  uint16_t maxTextureBlendStages = 0;
  uint16_t maxSimultaneousTextures = 0;
};

// Every capability the game's drawing asks for: all blend factors and comparisons, the grey
// conversion's texture operations, two stages and two textures, textures up to 2048 texels and
// a guard band of 8192 pixels on each side.
D3dDeviceDesc7 D3dFullCaps();

// Bytes of one vertex of a flexible vertex format, or 0 when the format is not one the device
// draws (a position, optional normal, diffuse, specular and 0..8 coordinate pairs).
uint32_t FvfVertexSize(uint32_t fvf);

} // namespace platform

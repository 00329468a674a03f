/*
 * Stores Direct3D 7 state in plain arrays and turns it into rasteriser work when a draw call
 * arrives. Draw and Clear first run PrepareSurfaces, which fetches the surface's current pixel
 * pointer and the textures' sampling copies and stops the call when the surface is lost. The
 * public draw calls reduce their arguments to a vertex layout and a pointer; Draw then checks the
 * indices, fetches each vertex once, collects clipped triangles in mScratch and hands them to
 * mRaster in order. Clear and the target passed to mRaster share a per-row record of the written
 * depth columns.
 */
#include "platform/video/d3ddevice.h"

#include "platform/video/adapter.h"

#include "platform/video/d3dvertexbuffer.h"
#include "platform/video/direct3d.h"
#include "platform/video/rasterpipeline.h"

#include <algorithm>
#include <bit>
#include <cfenv>

namespace platform {

namespace {

// The device's float arithmetic (transform, snapping) runs in round-to-nearest whatever mode
// the caller has set, so the same draw gives the same pixels under any caller.
class RoundToNearest {
public:
  // The mode is process state that belongs to the caller, so it is saved here and put back by the
  // destructor on whatever path leaves the scope. Nothing is set when the caller already rounds to
  // nearest.
  RoundToNearest() : mSaved(std::fegetround()) {
    if (mSaved != FE_TONEAREST)
      std::fesetround(FE_TONEAREST);
  }
  ~RoundToNearest() {
    if (mSaved != FE_TONEAREST)
      std::fesetround(mSaved);
  }
  RoundToNearest(const RoundToNearest&) = delete;
  RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
  int mSaved;
};

bool Triangles(uint32_t type) {
  return type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
}

// A list drops an incomplete last triangle: 8 vertices give 2. A strip or fan of n gives n - 2, so
// 5 give 3; the test for 3 keeps the unsigned subtraction from wrapping to a huge count when n is
// 0 or 1.
uint32_t TriangleCount(uint32_t type, uint32_t n) {
  if (type == D3DPT_TRIANGLELIST)
    return n / 3;
  return n >= 3 ? n - 2 : 0;
}

// D3DTOP_DISABLE is left out because ValidateDevice ends its walk at a stage with that colour
// operation before it asks here. The alpha operation has no such early end, so its list includes
// it.
bool SupportedColorOp(uint32_t op) {
  return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE ||
         op == D3DTOP_MODULATEALPHA_ADDCOLOR || op == D3DTOP_DOTPRODUCT3;
}

bool SupportedAlphaOp(uint32_t op) {
  return op == D3DTOP_DISABLE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE;
}

bool SupportedArg(uint32_t arg) {
  return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT || arg == D3DTA_TEXTURE || arg == D3DTA_SPECULAR;
}

} // namespace

D3dDevice::D3dDevice(const RasterTarget& target) : mTarget(target), mCaps(D3dFullCaps()) { InitDefaults(); }

// The order matters: PrepareSurfaces sizes the depth buffer from the width and height set just
// before it, and InitDefaults reads the z pointer that PrepareSurfaces leaves in mTarget.
D3dDevice::D3dDevice(const DdSurfacePtr& target, Direct3D* owner, const D3dDeviceDesc7& caps)
    : mSurface(target), mOwner(owner), mCaps(caps) {
  RasterFormatOf(target->Format(), mTarget.format);
  mTarget.width = target->Width();
  mTarget.height = target->Height();
  PrepareSurfaces();
  InitDefaults();
}

D3dResult D3dDevice::PrepareSurfaces() {
  // A device made from a plain RasterTarget has no surface to follow: its pixel and depth pointers
  // stay as the caller gave them, and it samples what SetTextureSampler bound.
  if (!mSurface)
    return D3D_OK;
  if (mSurface->IsLost() != DD_OK)
    return DDERR_SURFACELOST;
  // The pointer and pitch are read again on each call, because a flip changes which memory the
  // surface's pixels are in.
  mTarget.pixels = mSurface->Bits();
  mTarget.pitch = mSurface->Pitch();
  if (mSurface->ZBuffer()) {
    // The depth buffer is allocated once, the first time a z-buffer is found, and keeps its
    // contents over later calls. Each row starts with from = width and to = 0, the empty span that
    // min and max can widen directly: in a row 640 wide, a first write to columns 10 up to 20
    // gives [10, 20).
    if (mDepth.empty()) {
      mDepth.assign(static_cast<size_t>(mTarget.width) * mTarget.height, 1.0f);
      mDepthFrom.assign(static_cast<size_t>(mTarget.height), mTarget.width);
      mDepthTo.assign(static_cast<size_t>(mTarget.height), 0);
      mDepthClean = std::bit_cast<uint32_t>(1.0f);
    }
    mTarget.z = mDepth.data();
    mTarget.zPitch = mTarget.width;
    mTarget.zFrom = mDepthFrom.data();
    mTarget.zTo = mDepthTo.data();
  } else {
    mTarget.z = nullptr;
  }
  // A stage with a bound surface gets its sampling copy looked up anew, which replaces any sampler
  // set by hand. A stage without one keeps its sampler.
  for (int s = 0; s < 2; ++s)
    if (mBound[s])
      mTextures[s] = mOwner ? mOwner->SamplingCopy(mBound[s]) : nullptr;
  return D3D_OK;
}

void D3dDevice::MarkTargetChanged() {
  if (mSurface)
    mSurface->MarkChanged();
}

D3dResult D3dDevice::SetTexture(uint32_t stage, const DdSurfacePtr& texture) {
  if (stage >= kStageCount || (stage >= 2 && texture))
    return D3DERR_INVALIDCALL;
  if (mObserver)
    mObserver->OnTexture(stage, texture.get());
  if (stage < 2) {
    mBound[stage] = texture;
    // The old sampling copy must not outlive its binding, so it is dropped here. PrepareSurfaces
    // finds the new one at the next draw or clear; until then the stage reports no texture.
    mTextures[stage] = nullptr;
  }
  return D3D_OK;
}

D3dResult D3dDevice::Load(DdSurface* dest, const D3dPoint* destPoint, DdSurface* source,
                          const DdRect* sourceRect, uint32_t flags) {
  (void)flags;
  if (!dest || !source)
    return DDERR_INVALIDPARAMS;
  if (dest->IsLost() != DD_OK || source->IsLost() != DD_OK)
    return DDERR_SURFACELOST;
  if (!SameFormat(dest->Format(), source->Format()))
    return DDERR_INVALIDPIXELFORMAT;
  // The row copy below counts in bytes per pixel, which a block-compressed format does not have,
  // so such surfaces are copied as one run of storage bytes and must match in size exactly.
  if (dest->Format().flags & DDPF_FOURCC) {
    // Compressed textures load whole.
    if (sourceRect || destPoint || dest->Width() != source->Width() || dest->Height() != source->Height() ||
        dest->StorageBytes() != source->StorageBytes())
      return DDERR_INVALIDPARAMS;
    std::copy(source->Bits(), source->Bits() + source->StorageBytes(), dest->Bits());
    dest->MarkChanged();
    return DD_OK;
  }
  DdRect r = sourceRect ? *sourceRect : DdRect{0, 0, source->Width(), source->Height()};
  // Without a destination point the rectangle lands at its own position and not at the origin:
  // source rectangle (16, 8)-(48, 40) is copied to (16, 8).
  D3dPoint p = destPoint ? *destPoint : D3dPoint{r.left, r.top};
  // Empty, reversed and overhanging rectangles are refused, never trimmed. The checks also make
  // the offsets below non-negative before they are widened to size_t.
  if (r.left < 0 || r.top < 0 || r.right > source->Width() || r.bottom > source->Height() ||
      r.left >= r.right || r.top >= r.bottom || p.x < 0 || p.y < 0 ||
      p.x + (r.right - r.left) > dest->Width() || p.y + (r.bottom - r.top) > dest->Height())
    return DDERR_INVALIDRECT;
  const size_t bpp = BytesPerPixel(source->Format());
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Each surface is stepped by its own pitch, since equal formats do not imply equal row lengths
    // in memory.
    const uint8_t* from = source->Bits() + static_cast<size_t>(y) * source->Pitch() + r.left * bpp;
    uint8_t* to = dest->Bits() + static_cast<size_t>(p.y + y - r.top) * dest->Pitch() + p.x * bpp;
    std::copy(from, from + (r.right - r.left) * bpp, to);
  }
  dest->MarkChanged();
  return DD_OK;
}

// States not named here keep the zero of the array initialisers, so alpha blending, alpha testing,
// fog and dithering start off. ZENABLE follows the target's depth pointer, and the viewport starts
// as the whole target.
void D3dDevice::InitDefaults() {
  mRender[D3DRS_ZENABLE] = mTarget.z ? 1 : 0;
  mRender[D3DRS_FILLMODE] = D3DFILL_SOLID;
  mRender[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  mRender[D3DRS_ZWRITEENABLE] = 1;
  mRender[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  mRender[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  mRender[D3DRS_CULLMODE] = D3DCULL_CCW;
  mRender[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  mRender[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  mRender[D3DRS_CLIPPING] = 1;
  mRender[D3DRS_LIGHTING] = 1;
  mRender[D3DRS_COLORVERTEX] = 1;
  for (uint32_t s = 0; s < kStageCount; ++s) {
    uint32_t* st = mStage[s];
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_ADDRESS] = st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    st[D3DTSS_MAGFILTER] = D3DTFILTER_POINT;
    st[D3DTSS_MINFILTER] = D3DTFILTER_POINT;
    st[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
  mViewport.width = static_cast<uint32_t>(mTarget.width);
  mViewport.height = static_cast<uint32_t>(mTarget.height);
}

D3dResult D3dDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount)
    return D3DERR_INVALIDCALL;
  if (mObserver)
    mObserver->OnRenderState(state, value);
  mRender[state] = value;
  return D3D_OK;
}

D3dResult D3dDevice::GetRenderState(uint32_t state, uint32_t* value) const {
  if (state >= kRenderStateCount || !value)
    return D3DERR_INVALIDCALL;
  *value = mRender[state];
  return D3D_OK;
}

D3dResult D3dDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= kStageCount || state >= kStageStateCount)
    return D3DERR_INVALIDCALL;
  if (mObserver)
    mObserver->OnTextureStageState(stage, state, value);
  mStage[stage][state] = value;
  // ADDRESS is shorthand for both axes. A later ADDRESSU or ADDRESSV changes that axis alone and
  // leaves the stored ADDRESS value as it was.
  if (state == D3DTSS_ADDRESS)
    mStage[stage][D3DTSS_ADDRESSU] = mStage[stage][D3DTSS_ADDRESSV] = value;
  return D3D_OK;
}

D3dResult D3dDevice::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const {
  if (stage >= kStageCount || state >= kStageStateCount || !value)
    return D3DERR_INVALIDCALL;
  *value = mStage[stage][state];
  return D3D_OK;
}

// Only the pointer is kept, so the texture must stay alive while it is bound. The observer is not
// told about this call, unlike SetTexture.
D3dResult D3dDevice::SetTextureSampler(uint32_t stage, const RasterTexture* texture) {
  if (stage >= kStageCount || (stage >= 2 && texture))
    return D3DERR_INVALIDCALL;
  if (stage < 2)
    mTextures[stage] = texture;
  return D3D_OK;
}

D3dResult D3dDevice::SetTransform(uint32_t which, const D3dMatrix& matrix) {
  switch (which) {
  case D3DTS_WORLD:
    mWorld = matrix;
    return D3D_OK;
  case D3DTS_VIEW:
    mView = matrix;
    return D3D_OK;
  case D3DTS_PROJECTION:
    mProjection = matrix;
    return D3D_OK;
  default:
    return D3DERR_INVALIDCALL;
  }
}

D3dResult D3dDevice::GetTransform(uint32_t which, D3dMatrix* matrix) const {
  if (!matrix)
    return D3DERR_INVALIDCALL;
  switch (which) {
  case D3DTS_WORLD:
    *matrix = mWorld;
    return D3D_OK;
  case D3DTS_VIEW:
    *matrix = mView;
    return D3D_OK;
  case D3DTS_PROJECTION:
    *matrix = mProjection;
    return D3D_OK;
  default:
    return D3DERR_INVALIDCALL;
  }
}

D3dResult D3dDevice::SetViewport(const D3dViewport7& viewport) {
  // The sums are taken in 64 bits because x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits
  // and pass. A refused viewport leaves the previous one in force, so Clear and Draw can rely on
  // it lying inside the target.
  uint64_t right = uint64_t{viewport.x} + viewport.width, bottom = uint64_t{viewport.y} + viewport.height;
  if (right > static_cast<uint64_t>(mTarget.width) || bottom > static_cast<uint64_t>(mTarget.height))
    return D3DERR_INVALIDCALL;
  mViewport = viewport;
  return D3D_OK;
}

// The rectangle is copied, so the caller's may go away after the call; mScissor has meaning only
// while mScissored is set.
void D3dDevice::SetScissor(const RasterRect* rect) {
  mScissored = rect != nullptr;
  if (rect != nullptr)
    mScissor = *rect;
}

D3dResult D3dDevice::GetViewport(D3dViewport7* viewport) const {
  if (!viewport)
    return D3DERR_INVALIDCALL;
  *viewport = mViewport;
  return D3D_OK;
}

D3dResult D3dDevice::BeginScene() {
  if (mInScene)
    return D3DERR_SCENE_IN_SCENE;
  // A scene cannot begin on a lost target, as with a hardware device.
  if (mSurface && mSurface->IsLost() != DD_OK)
    return DDERR_SURFACELOST;
  mInScene = true;
  return D3D_OK;
}

D3dResult D3dDevice::EndScene() {
  if (!mInScene)
    return D3DERR_SCENE_NOT_IN_SCENE;
  mInScene = false;
  return D3D_OK;
}

D3dResult D3dDevice::Clear(uint32_t count, const DdRect* rects, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil) {
  (void)stencil;
  if (D3dResult r = PrepareSurfaces(); r != D3D_OK)
    return r;
  if ((flags & D3DCLEAR_ZBUFFER) && !mTarget.z)
    return D3DERR_INVALIDCALL;
  if (count > 0 && !rects)
    return D3DERR_INVALIDCALL;
  DdRect whole{static_cast<int32_t>(mViewport.x), static_cast<int32_t>(mViewport.y),
               static_cast<int32_t>(mViewport.x + mViewport.width),
               static_cast<int32_t>(mViewport.y + mViewport.height)};
  if (count == 0) {
    rects = &whole;
    count = 1;
  }
  // Only a colour clear changes the surface itself. Depth goes to a separate float buffer, so a
  // depth-only clear leaves the surface unmarked.
  if (flags & D3DCLEAR_TARGET)
    MarkTargetChanged();
  uint8_t pixel[4];
  raster::PackTarget(mTarget.format, pixel, raster::Unpack(color), 0);
  const int bpp = RasterBytesPerPixel(mTarget.format);
  // The written columns of the device's own depth buffer are kept (a target of the caller's own
  // keeps none); the value is compared by its bits, as a float's == takes -0 for 0.
  const bool kept = mTarget.zFrom != nullptr;
  // This is decided once for the whole call. If a rectangle rebases the clean value, later ones
  // still take the general branches, which at worst record columns as written that already hold
  // the clean value.
  const bool toClean = kept && std::bit_cast<uint32_t>(z) == mDepthClean;
  for (uint32_t i = 0; i < count; ++i) {
    int x0 = std::max(rects[i].left, whole.left), y0 = std::max(rects[i].top, whole.top);
    int x1 = std::min(rects[i].right, whole.right), y1 = std::min(rects[i].bottom, whole.bottom);
    // A rectangle outside the viewport, or an inverted one, is left with no area and is skipped
    // without an error.
    if (x0 >= x1 || y0 >= y1)
      continue;
    // Another value over the whole buffer becomes the value it holds outside what is written.
    const bool rebase = kept && !toClean && (flags & D3DCLEAR_ZBUFFER) && x0 == 0 && y0 == 0 &&
                        x1 == mTarget.width && y1 == mTarget.height;
    // One clean value serves all rows, so it may change only when no pixel keeps the old one. That
    // is why a rectangle short of the full buffer never rebases.
    if (rebase)
      mDepthClean = std::bit_cast<uint32_t>(z);
    for (int y = y0; y < y1; ++y) {
      if (flags & D3DCLEAR_TARGET) {
        uint8_t* row = mTarget.pixels + static_cast<intptr_t>(y) * mTarget.pitch;
        for (int x = x0; x < x1; ++x)
          std::copy(pixel, pixel + bpp, row + x * bpp);
      }
      if (flags & D3DCLEAR_ZBUFFER) {
        float* row = mTarget.z + static_cast<intptr_t>(y) * mTarget.zPitch;
        // Without a span record there is no knowing which columns already hold z, so the whole
        // width of the rectangle is written.
        if (!kept) {
          std::fill(row + x0, row + x1, z);
          continue;
        }
        int32_t& from = mTarget.zFrom[y];
        int32_t& to = mTarget.zTo[y];
        if (rebase) {
          std::fill(row + x0, row + x1, z);
          from = mTarget.width;
          to = 0;
        } else if (toClean) {
          // Only the written columns hold another value; the row is clean when the rectangle
          // covers them all.
          const int32_t a = std::max(x0, from), b = std::min(x1, to);
          if (a < b)
            std::fill(row + a, row + b, z);
          // With columns [100, 300) written, clearing 50 to 200 fills 100 to 200 and must keep the
          // span, as 200 to 300 still differ. Clearing 50 to 400 covers the span and empties it.
          // An already empty span gives a >= b above and writes nothing.
          if (x0 <= from && to <= x1) {
            from = mTarget.width;
            to = 0;
          }
        } else {
          // The span is a single interval, so it grows over gaps: [10, 20) followed by a clear of
          // 50 to 60 becomes [10, 60). The columns between are rewritten by a later clean clear,
          // which costs time but changes no value.
          std::fill(row + x0, row + x1, z);
          from = std::min(from, x0);
          to = std::max(to, x1);
        }
      }
    }
  }
  return D3D_OK;
}

PixelState D3dDevice::CurrentPixelState() const {
  PixelState s;
  for (int i = 0; i < 2; ++i) {
    const uint32_t* st = mStage[i];
    RasterStage& r = s.stage[i];
    // Values are capped, not truncated: 258 cut to eight bits would become 2 and pass for a valid
    // setting, while 255 stays out of the range of the real ones.
    auto byte = [](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); };
    r.colorOp = byte(st[D3DTSS_COLOROP]);
    r.colorArg1 = byte(st[D3DTSS_COLORARG1]);
    r.colorArg2 = byte(st[D3DTSS_COLORARG2]);
    r.alphaOp = byte(st[D3DTSS_ALPHAOP]);
    r.alphaArg1 = byte(st[D3DTSS_ALPHAARG1]);
    r.alphaArg2 = byte(st[D3DTSS_ALPHAARG2]);
    // In Direct3D 7 the upper 16 bits of this state select generated coordinates; only the set
    // number in the lower half is passed on.
    r.texCoordIndex = byte(st[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
    r.addressU = byte(st[D3DTSS_ADDRESSU]);
    r.addressV = byte(st[D3DTSS_ADDRESSV]);
    r.magFilter = byte(st[D3DTSS_MAGFILTER]);
    r.minFilter = byte(st[D3DTSS_MINFILTER]);
    s.texture[i] = mTextures[i];
  }
  auto byte = [](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); };
  s.alphaBlend = mRender[D3DRS_ALPHABLENDENABLE] != 0;
  s.srcBlend = byte(mRender[D3DRS_SRCBLEND]);
  s.destBlend = byte(mRender[D3DRS_DESTBLEND]);
  s.alphaTest = mRender[D3DRS_ALPHATESTENABLE] != 0;
  s.alphaFunc = byte(mRender[D3DRS_ALPHAFUNC]);
  s.alphaRef = static_cast<uint8_t>(mRender[D3DRS_ALPHAREF] & 255);
  s.zEnable = mRender[D3DRS_ZENABLE] != 0;
  s.zWrite = mRender[D3DRS_ZWRITEENABLE] != 0;
  s.zFunc = byte(mRender[D3DRS_ZFUNC]);
  s.fog = mRender[D3DRS_FOGENABLE] != 0;
  s.fogColor = mRender[D3DRS_FOGCOLOR] & 0x00FFFFFFu;
  s.dither = mRender[D3DRS_DITHERENABLE] != 0;
  s.flatShade = mRender[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  s.cullMode = byte(mRender[D3DRS_CULLMODE]);
  return s;
}

D3dResult D3dDevice::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                   uint32_t flags) {
  (void)flags;
  FvfLayout layout;
  if (!DecodeFvf(fvf, layout))
    return D3DERR_INVALIDVERTEXTYPE;
  if (!vertices && vertexCount)
    return D3DERR_INVALIDCALL;
  // With null indices the vertex count doubles as the index count, and Draw reads entry i as
  // vertex i.
  return Draw(type, layout, static_cast<const uint8_t*>(vertices), vertexCount, nullptr, vertexCount, true);
}

D3dResult D3dDevice::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices,
                                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                          uint32_t flags) {
  (void)flags;
  FvfLayout layout;
  if (!DecodeFvf(fvf, layout))
    return D3DERR_INVALIDVERTEXTYPE;
  if ((!vertices && vertexCount) || (!indices && indexCount))
    return D3DERR_INVALIDCALL;
  return Draw(type, layout, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount, true);
}

D3dResult D3dDevice::DrawIndexedPrimitiveVB(uint32_t type, D3dVertexBuffer* buffer, uint32_t startVertex,
                                            uint32_t vertexCount, const uint16_t* indices,
                                            uint32_t indexCount, uint32_t flags) {
  (void)flags;
  if (!buffer || (!indices && indexCount))
    return D3DERR_INVALIDCALL;
  if (buffer->Locked())
    return D3DERR_VERTEXBUFFERLOCKED;
  // The sum is made in 64 bits so that a large startVertex cannot wrap round and pass the test.
  if (uint64_t{startVertex} + vertexCount > buffer->Desc().numVertices)
    return D3DERR_INVALIDCALL;
  FvfLayout layout;
  if (!DecodeFvf(buffer->Desc().fvf, layout))
    return D3DERR_INVALIDVERTEXTYPE;
  // Moving the base makes index 0 mean startVertex: with a stride of 32 and startVertex 100, the
  // data begins 3200 bytes in.
  const uint8_t* base = buffer->Data() + static_cast<size_t>(startVertex) * layout.stride;
  // Clipping needs both sides to agree: a buffer made with DONOTCLIP is not clipped even while
  // D3DRS_CLIPPING is on.
  return Draw(type, layout, base, vertexCount, indices, indexCount,
              !(buffer->Desc().caps & D3DVBCAPS_DONOTCLIP));
}

D3dResult D3dDevice::Draw(uint32_t type, const FvfLayout& layout, const uint8_t* vertices,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, bool clip) {
  if (!Triangles(type))
    return D3DERR_INVALIDPRIMITIVETYPE;
  // All indices are checked before anything is drawn, so one bad index refuses the whole call with
  // the target untouched. The triangle loop then indexes mFetched without further tests.
  if (indices) {
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount)
        return D3DERR_INVALIDCALL;
  }
  if (D3dResult r = PrepareSurfaces(); r != D3D_OK)
    return r;
  if (mObserver)
    mObserver->OnDraw(vertexCount, indices ? indexCount : 0);
  uint32_t triangles = TriangleCount(type, indexCount);
  // Too few vertices for one triangle counts as success and leaves the surface unmarked.
  if (triangles == 0)
    return D3D_OK;
  MarkTargetChanged();
  RoundToNearest rounding;

  RasterRect scissor{static_cast<int>(mViewport.x), static_cast<int>(mViewport.y),
                     static_cast<int>(mViewport.x + mViewport.width),
                     static_cast<int>(mViewport.y + mViewport.height)};
  if (mScissored) {
    scissor.x0 = std::max(scissor.x0, mScissor.x0);
    scissor.y0 = std::max(scissor.y0, mScissor.y0);
    scissor.x1 = std::min(scissor.x1, mScissor.x1);
    scissor.y1 = std::min(scissor.y1, mScissor.y1);
  }
  mRaster.Begin(mTarget, scissor, CurrentPixelState(), mClipMask);
  VertexTransform transform;
  // Vertices that arrive already transformed are in screen space and need no matrices; the
  // viewport, lighting and clip settings are filled in for both kinds.
  if (!layout.transformed)
    transform.Set(mWorld, mView, mProjection);
  transform.viewport = mViewport;
  transform.lighting = mRender[D3DRS_LIGHTING] != 0;
  transform.clip = clip && mRender[D3DRS_CLIPPING] != 0;

  // Each vertex is fetched once however many triangles share it. Both vectors are members so that
  // their memory is reused from draw to draw.
  mFetched.resize(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i)
    mFetched[i] = FetchVertex(layout, vertices, i, transform);
  auto index = [&](uint32_t i) -> uint32_t { return indices ? indices[i] : i; };
  mScratch.clear();
  for (uint32_t t = 0; t < triangles; ++t) {
    uint32_t a, b, c;
    if (type == D3DPT_TRIANGLELIST) {
      a = index(3 * t);
      b = index(3 * t + 1);
      c = index(3 * t + 2);
    } else if (type == D3DPT_TRIANGLESTRIP) {
      // Every second triangle of a strip is turned round so that all keep one winding.
      a = index(t + (t & 1));
      // Triangle 0 reads entries 0, 1, 2 and triangle 1 reads 2, 1, 3.
      b = index(t + 1 - (t & 1));
      c = index(t + 2);
    } else {
      // Entry 0 is the hub of the fan: triangle 1 reads entries 0, 2, 3.
      a = index(0);
      b = index(t + 1);
      c = index(t + 2);
    }
    ClipAndProject(layout, mFetched[a], mFetched[b], mFetched[c], transform, mScratch);
  }
  // In order; four triangles round a map cell's centre are set up as one fan, two triangles that
  // make a quad (a strip's pair, a sprite) are drawn as one where that gives the same pixels.
  const size_t count = mScratch.size() / 3;
  // The count comes from mScratch because clipping can remove or split triangles. The largest
  // group is tried first: of 5 triangles, an accepted fan takes 4 and the last is drawn alone. The
  // pointers into mScratch hold because nothing is appended during this loop.
  for (size_t i = 0; i < count;) {
    if (i + 3 < count) {
      const RasterVertex* corners[4][3];
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j)
          corners[k][j] = &mScratch[3 * (i + k) + j];
      // After a false return the same triangles are offered to the pair and single paths, so a
      // refusal must not have drawn anything.
      if (mRaster.DrawFan(corners)) {
        i += 4;
        continue;
      }
    }
    const RasterVertex* first[3] = {&mScratch[3 * i], &mScratch[3 * i + 1], &mScratch[3 * i + 2]};
    if (i + 1 < count) {
      const RasterVertex* second[3] = {&mScratch[3 * i + 3], &mScratch[3 * i + 4], &mScratch[3 * i + 5]};
      if (mRaster.DrawQuad(first, second)) {
        i += 2;
        continue;
      }
    }
    mRaster.DrawTriangle(*first[0], *first[1], *first[2]);
    ++i;
  }
  return D3D_OK;
}

// A blend pair that the adapter's settings refuse.
constexpr D3dResult kConflictingRenderState = MakeD3dResult(2081);

// Checks the stored state only; Draw does not consult it. The pass count is zeroed first, so each
// failing return leaves 0 there.
D3dResult D3dDevice::ValidateDevice(uint32_t* passes) const {
  if (passes)
    *passes = 0;
  for (uint32_t s = 0; s < kStageCount; ++s) {
    const uint32_t* st = mStage[s];
    // The first disabled colour operation ends the chain, so leftover settings in later stages
    // cannot cause a refusal.
    if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE)
      break;
    if (s >= 2)
      return D3DERR_TOOMANYOPERATIONS;
    if (!SupportedColorOp(st[D3DTSS_COLOROP]))
      return D3DERR_UNSUPPORTEDCOLOROPERATION;
    if (!SupportedArg(st[D3DTSS_COLORARG1]) || !SupportedArg(st[D3DTSS_COLORARG2]))
      return D3DERR_UNSUPPORTEDCOLORARG;
    if (!SupportedAlphaOp(st[D3DTSS_ALPHAOP]))
      return D3DERR_UNSUPPORTEDALPHAOPERATION;
    if (!SupportedArg(st[D3DTSS_ALPHAARG1]) || !SupportedArg(st[D3DTSS_ALPHAARG2]))
      return D3DERR_UNSUPPORTEDALPHAARG;
    auto filter = [](uint32_t f) { return f == D3DTFILTER_POINT || f == D3DTFILTER_LINEAR; };
    if (!filter(st[D3DTSS_MAGFILTER]) || !filter(st[D3DTSS_MINFILTER]) ||
        (st[D3DTSS_MIPFILTER] != D3DTFP_NONE && st[D3DTSS_MIPFILTER] != 0))
      return D3DERR_UNSUPPORTEDTEXTUREFILTER;
  }
  // The blend factors matter only while blending is on; a refused pair that is merely stored
  // passes.
  if (mRender[D3DRS_ALPHABLENDENABLE] != 0)
    for (const auto& [source, destination] : CurrentAdapterSettings().refusedBlends)
      if (mRender[D3DRS_SRCBLEND] == source && mRender[D3DRS_DESTBLEND] == destination)
        return kConflictingRenderState;
  if (passes)
    *passes = 1;
  return D3D_OK;
}

D3dDeviceDesc7 D3dDevice::Caps() { return D3dFullCaps(); }

// Reports the caps given at construction, which can differ from the full set that the static Caps
// returns.
D3dResult D3dDevice::GetCaps(D3dDeviceDesc7* desc) const {
  if (!desc)
    return D3DERR_INVALIDCALL;
  *desc = mCaps;
  return D3D_OK;
}

} // namespace platform

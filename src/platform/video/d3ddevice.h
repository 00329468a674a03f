// The software Direct3D 7 device: render and texture-stage states with the Direct3D 7
// defaults, two texture stages, transforms, viewport, scenes, Clear, the triangle draw calls
// and device validation, drawing with the rasteriser into a target's pixel rows.
//
// Differences from a hardware device, all on purpose: drawing outside a scene draws; only
// triangles are drawn (point and line primitives are refused); interpolation is affine, which
// the game's primitives (one w per primitive) need; lighting has no lights, so a lit vertex
// keeps only its alpha; the sides of the view volume are never clipped, the viewport scissor
// gives the same pixels.
#pragma once

#include "platform/video/d3dtypes.h"
#include "platform/video/ddsurface.h"
#include "platform/video/raster.h"
#include "platform/video/vertexfetch.h"

#include <cstdint>
#include <vector>

namespace platform {

class D3dVertexBuffer;
class Direct3D;

// Sees every state and texture call a device takes, for tests that check exactly what reached
// the device.
class D3dCallObserver {
public:
  virtual ~D3dCallObserver() = default;
  virtual void OnRenderState(uint32_t state, uint32_t value) = 0;
  virtual void OnTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
  virtual void OnTexture(uint32_t stage, const DdSurface* texture) = 0;
  // A draw call that reaches the rasteriser: its vertex count and its index count (0 when not
  // indexed).
  virtual void OnDraw(uint32_t vertexCount, uint32_t indexCount) {
    (void)vertexCount;
    (void)indexCount;
  }
};

class D3dDevice {
public:
  // A device drawing into `target`; its z-buffer (target.z) decides the ZENABLE default.
  explicit D3dDevice(const RasterTarget& target);
  // A device drawing into a surface (made by Direct3D::CreateDevice) and reporting the caps; a
  // z-buffer attached to the surface gives the device a float depth buffer of the surface's size.
  D3dDevice(const DdSurfacePtr& target, Direct3D* owner, const D3dDeviceDesc7& caps);

  // Null stops the reports.
  void SetObserver(D3dCallObserver* observer) { mObserver = observer; }

  const RasterTarget& Target() const { return mTarget; }

  D3dResult SetRenderState(uint32_t state, uint32_t value);
  D3dResult GetRenderState(uint32_t state, uint32_t* value) const;
  D3dResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  D3dResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;
  // Binds a texture's sampling copy to stage 0 or 1 (null unbinds); stages 2..7 take only null.
  D3dResult SetTextureSampler(uint32_t stage, const RasterTexture* texture);
  const RasterTexture* TextureSampler(uint32_t stage) const { return stage < 2 ? mTextures[stage] : nullptr; }
  // Binds a texture surface to stage 0 or 1 (null unbinds); drawing samples its sampling copy.
  D3dResult SetTexture(uint32_t stage, const DdSurfacePtr& texture);
  // Copies a system-memory texture into another of the same format and size (or the source
  // rectangle to the destination point). It needs no device state, so the texture loaders call
  // it before any device exists.
  static D3dResult Load(DdSurface* dest, const D3dPoint* destPoint, DdSurface* source,
                        const DdRect* sourceRect, uint32_t flags);

  D3dResult SetTransform(uint32_t which, const D3dMatrix& matrix);
  D3dResult GetTransform(uint32_t which, D3dMatrix* matrix) const;
  D3dResult SetViewport(const D3dViewport7& viewport);
  D3dResult GetViewport(D3dViewport7* viewport) const;

  // Beyond Direct3D 7, for a target that is redrawn in parts: a scissor inside the viewport that
  // cuts every draw to the rectangle (null: the viewport alone). It moves no vertex, so a
  // primitive gives the same pixels inside the scissor as without it.
  void SetScissor(const RasterRect* rect);
  // Likewise a mask of the pixels every draw may change (null: all); it must stay valid while it
  // is set.
  void SetClipMask(const RasterMask* mask) { mClipMask = mask; }

  D3dResult BeginScene();
  D3dResult EndScene();
  bool InScene() const { return mInScene; }

  // Clears the rectangles (the whole viewport when count is 0), each cut to the viewport:
  // the target to `color` (ARGB) and the z-buffer to z. Stencil is not kept.
  D3dResult Clear(uint32_t count, const DdRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil);

  D3dResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                          uint32_t flags);
  D3dResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags);
  // Indices count from startVertex; every index must be below vertexCount.
  D3dResult DrawIndexedPrimitiveVB(uint32_t type, D3dVertexBuffer* buffer, uint32_t startVertex,
                                   uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                   uint32_t flags);

  // D3D_OK with one pass when the stage setup can be drawn; otherwise the code of the first
  // thing it cannot do.
  D3dResult ValidateDevice(uint32_t* passes) const;
  D3dResult GetCaps(D3dDeviceDesc7* desc) const;
  // Every capability the game asks for (D3dFullCaps).
  static D3dDeviceDesc7 Caps();

  // For tests and benchmarks: which rasteriser path draws.
  void SetRasterPath(Rasterizer::Path path) { mRaster.SetPath(path); }
  // The pixel state the current device state gives.
  PixelState CurrentPixelState() const;

private:
  // Points the target at the surface's pixels (they move with a flip) and the stages at the
  // sampling copies; DDERR_SURFACELOST when the surface is lost.
  D3dResult PrepareSurfaces();
  void InitDefaults();
  void MarkTargetChanged();
  D3dResult Draw(uint32_t type, const FvfLayout& layout, const uint8_t* vertices, uint32_t vertexCount,
                 const uint16_t* indices, uint32_t indexCount, bool clip);

  RasterTarget mTarget;
  DdSurfacePtr mSurface;
  Direct3D* mOwner = nullptr;
  D3dDeviceDesc7 mCaps;
  D3dCallObserver* mObserver = nullptr;
  std::vector<float> mDepth;
  // The device's own depth buffer is mDepthClean everywhere but in the columns [mDepthFrom[y],
  // mDepthTo[y]) of each row y (empty when from >= to), which draws and clears since have
  // written: a clear to that value writes only those, as most of the buffer still holds it.
  std::vector<int32_t> mDepthFrom, mDepthTo;
  uint32_t mDepthClean = 0;
  DdSurfacePtr mBound[2];
  uint32_t mRender[kRenderStateCount] = {};
  uint32_t mStage[kStageCount][kStageStateCount] = {};
  const RasterTexture* mTextures[2] = {nullptr, nullptr};
  D3dMatrix mWorld = D3dMatrix::Identity(), mView = D3dMatrix::Identity(),
            mProjection = D3dMatrix::Identity();
  D3dViewport7 mViewport;
  bool mScissored = false;
  RasterRect mScissor;
  const RasterMask* mClipMask = nullptr;
  bool mInScene = false;
  Rasterizer mRaster;
  std::vector<RasterVertex> mScratch;
  std::vector<ClipVertex> mFetched;
};

} // namespace platform

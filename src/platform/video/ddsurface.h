// Memory surfaces of the software DirectDraw device, with the clipper and gamma control that
// attach to them. A surface is rows of pixels in host memory, pitch bytes apart (rows aligned
// to 16 bytes), in one pixel format; every blit, fill and lock works on that memory, so every
// machine produces the same bytes.
#pragma once

#include "platform/video/adapter.h"
#include "platform/video/ddtypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class DdSurface;
using DdSurfacePtr = std::shared_ptr<DdSurface>;

// The device's memory budget and its list of surfaces, shared by the device and every surface
// it made, so that a surface outliving the device still gives its bytes back to something.
// The list runs through the surfaces themselves, in creation order: a surface joins its end when
// it is made and leaves in its destructor. Neither step touches any surface but its neighbours,
// so a creation or a release costs the same however many surfaces exist, and nothing of a freed
// surface stays behind in the list.
struct DdMemoryBudget {
  uint64_t localTotal = 0;
  uint64_t localUsed = 0;
  uint64_t nonLocalTotal = 0;
  uint64_t nonLocalUsed = 0;
  DdSurface* firstSurface = nullptr;
  DdSurface* lastSurface = nullptr;
};

// Clips blits onto the surface it is attached to: to the window's client area, which the
// presenter gives in surface coordinates; with none given, to the whole surface.
class DdClipper {
public:
  HRESULT SetHWnd(uint32_t flags, void* window);
  void* Window() const { return mWindow; }
  void SetClipRect(const DdRect& rect);
  void ClearClipRect() { mHasRect = false; }
  // The clip rectangle within a surface of the given size.
  DdRect ClipFor(int32_t width, int32_t height) const;

private:
  void* mWindow = nullptr;
  DdRect mRect;
  bool mHasRect = false;
};

// The gamma ramp of a primary surface; it reads back exactly what was set (or, when shifted, each
// level shifted down by 8 bits). The presenter applies it to the shown frame.
class DdGammaControl {
public:
  explicit DdGammaControl(bool shifted = false);
  HRESULT GetGammaRamp(uint32_t flags, DdGammaRamp& ramp) const;
  HRESULT SetGammaRamp(uint32_t flags, const DdGammaRamp& ramp);
  // The ramp in force, as the screen applies it (never shifted).
  const DdGammaRamp& AppliedRamp() const { return mRamp; }

private:
  DdGammaRamp mRamp;
  bool mShifted;
};

// What a memory surface lives in.
enum class DdMemoryKind { System, Local, NonLocal };

class DdSurface : public std::enable_shared_from_this<DdSurface> {
public:
  // Made by DdDevice::CreateSurface, which has checked the size and charged the budget.
  DdSurface(std::shared_ptr<DdMemoryBudget> budget, int32_t width, int32_t height,
            const PixelFormatDesc& format, const DdSurfaceCaps& caps, DdMemoryKind memory);
  ~DdSurface();
  DdSurface(const DdSurface&) = delete;
  DdSurface& operator=(const DdSurface&) = delete;

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  // Bytes from one row to the next; for a compressed surface the size of all its blocks.
  int32_t Pitch() const { return mPitch; }
  const PixelFormatDesc& Format() const { return mFormat; }
  const DdSurfaceCaps& Caps() const { return mCaps; }
  DdMemoryKind Memory() const { return mMemory; }
  // The pixel memory itself, for rasterisers and blitters (valid until the next Flip).
  uint8_t* Bits() { return mStorage.data(); }
  const uint8_t* Bits() const { return mStorage.data(); }
  size_t StorageBytes() const { return mStorage.size(); }

  HRESULT GetSurfaceDesc(SurfaceDesc& desc) const;
  HRESULT GetPixelFormat(PixelFormatDesc& format) const;
  HRESULT GetCaps(DdSurfaceCaps& caps) const;

  // Locks a rectangle (the whole surface when none); locks nest and each needs its Unlock.
  HRESULT Lock(const DdRect* rect, SurfaceLock& lock, uint32_t flags);
  HRESULT Unlock(const DdRect* rect);
  int32_t LockCount() const { return mLockCount; }

  // Blits and fills; see DdBlitter.
  HRESULT Blt(const DdRect* destRect, DdSurface* source, const DdRect* sourceRect, uint32_t flags,
              const DdBltFx* fx);
  HRESULT BltFast(int32_t x, int32_t y, DdSurface* source, const DdRect* sourceRect, uint32_t flags);

  // Only the source-blit key exists; low and high bound the keyed pixel values. No key given
  // removes it.
  HRESULT SetColorKey(uint32_t flags, const DdColorKey* key);
  HRESULT GetColorKey(uint32_t flags, DdColorKey& key) const;
  bool HasSourceKey() const { return mHasSourceKey; }
  const DdColorKey& SourceKey() const { return mSourceKey; }

  HRESULT SetClipper(std::shared_ptr<DdClipper> clipper);
  const std::shared_ptr<DdClipper>& Clipper() const { return mClipper; }

  // A flip chain's back buffer (DDSCAPS_BACKBUFFER), or an attached z-buffer (DDSCAPS_ZBUFFER).
  HRESULT GetAttachedSurface(const DdSurfaceCaps& caps, DdSurfacePtr& out) const;
  HRESULT AddAttachedSurface(const DdSurfacePtr& zBuffer);
  HRESULT DeleteAttachedSurface(uint32_t flags, DdSurface* zBuffer);
  const DdSurfacePtr& ZBuffer() const { return mZBuffer; }
  // Made by the device for a flip chain.
  void AttachBackBuffer(DdSurfacePtr back) { mBackBuffer = std::move(back); }

  // Swaps the pixels of a flip chain's front and back buffers.
  HRESULT Flip(DdSurface* target, uint32_t flags);

  // The gamma control of a primary surface; E_NOINTERFACE on any other.
  HRESULT GetGammaControl(DdGammaControl*& control);
  // Made by the device for a primary: which gamma control it has, if any.
  void SetGammaBehaviour(GammaBehaviour behaviour);

  // A lost surface refuses every drawing call with DDERR_SURFACELOST until it is restored; its
  // pixels are then undefined (kept here).
  HRESULT IsLost() const { return mLost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Restore();

  // Counts changes of the pixels (unlocks, blits and fills into the surface, flips, restores,
  // device drawing), so that a decoded copy such as a texture's sampling copy knows when to
  // decode again.
  uint32_t ContentVersion() const { return mContentVersion; }
  void MarkChanged() {
    ++mContentVersion;
    mKeptCurrent = false;
  }

  // Flags of the surface's spans, kKeptSpan pixels of a row each (the last of a row may be
  // shorter), KeptSpansPerRow() to a row: 1 when every pixel of the span is kept by the source
  // key, as keyed blits found them. A blit or fill into the surface clears the flags of the
  // spans it may write, any other change of the pixels and a change of the key clear them all.
  // A keyed blit copies the flagged spans plainly. A row's flags are followed by one more, set
  // while all of them are, so that a row kept whole is one test (KeptFlagsPitch bytes a row).
  // Null while the surface is locked (its pixels may be changing).
  static constexpr int32_t kKeptSpan = 64;
  int32_t KeptSpansPerRow() const { return (mWidth + kKeptSpan - 1) / kKeptSpan; }
  int32_t KeptFlagsPitch() const { return KeptSpansPerRow() + 1; }
  uint8_t* KeptSpans();
  void MarkLost() { mLost = true; }

  // The surface made after this one on the device's list (null for the newest).
  DdSurface* NextOnDevice() const { return mNextOnDevice; }

private:
  std::shared_ptr<DdMemoryBudget> mBudget;
  // Neighbours on the budget's list of surfaces.
  DdSurface* mPrevOnDevice = nullptr;
  DdSurface* mNextOnDevice = nullptr;
  int32_t mWidth;
  int32_t mHeight;
  int32_t mPitch = 0;
  PixelFormatDesc mFormat;
  DdSurfaceCaps mCaps;
  DdMemoryKind mMemory;
  std::vector<uint8_t> mStorage;
  uint64_t mChargedBytes = 0;
  bool mHasSourceKey = false;
  DdColorKey mSourceKey;
  std::shared_ptr<DdClipper> mClipper;
  DdSurfacePtr mBackBuffer;
  DdSurfacePtr mZBuffer;
  std::unique_ptr<DdGammaControl> mGamma;
  int32_t mLockCount = 0;
  uint32_t mContentVersion = 0;
  bool mLost = false;
  // Clears the kept flags of the spans that the rectangle (cut to the surface) touches.
  void ForgetKeptSpans(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // KeptSpans: the flags, while current (else all are taken as clear).
  std::vector<uint8_t> mKeptSpans;
  bool mKeptCurrent = false;
};

// Bytes a surface of this size and format occupies, as the device charges them: 16-byte aligned
// rows, or whole 4 x 4 blocks of 16 bytes for DXT3. 0 for a format it cannot hold.
uint64_t SurfaceBytes(int32_t width, int32_t height, const PixelFormatDesc& format, int32_t* pitch);

} // namespace platform

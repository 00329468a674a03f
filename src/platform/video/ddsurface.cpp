// Memory surfaces, clippers and gamma controls of the software DirectDraw device.
#include "platform/video/ddsurface.h"

#include "platform/video/ddblitter.h"

#include <algorithm>

namespace platform {

HRESULT DdClipper::SetHWnd(uint32_t, void* window) {
  mWindow = window;
  return DD_OK;
}

void DdClipper::SetClipRect(const DdRect& rect) {
  mRect = rect;
  mHasRect = true;
}

// The result can be empty or even inverted: a rectangle lying wholly to the right of a 100-wide
// surface, say 120 to 150, gives left 120 and right 100. Callers must treat left >= right as
// nothing to draw.
DdRect DdClipper::ClipFor(int32_t width, int32_t height) const {
  DdRect whole{0, 0, width, height};
  if (!mHasRect)
    return whole;
  return DdRect{std::max(mRect.left, 0), std::max(mRect.top, 0), std::min(mRect.right, width),
                std::min(mRect.bottom, height)};
}

DdGammaControl::DdGammaControl(bool shifted) : mShifted(shifted) {
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 copies the byte into both halves, 128 becoming 0x8080 and 255 becoming
    // 0xFFFF, so the default ramp spans the full 16 bits and its shifted form reads back as
    // exactly i.
    const auto level = static_cast<uint16_t>(i * 257);
    mRamp.red[i] = mRamp.green[i] = mRamp.blue[i] = level;
  }
}

HRESULT DdGammaControl::GetGammaRamp(uint32_t, DdGammaRamp& ramp) const {
  ramp = mRamp;
  if (mShifted)
    for (int i = 0; i < 256; ++i) {
      ramp.red[i] = static_cast<uint16_t>(ramp.red[i] >> 8);
      ramp.green[i] = static_cast<uint16_t>(ramp.green[i] >> 8);
      ramp.blue[i] = static_cast<uint16_t>(ramp.blue[i] >> 8);
    }
  return DD_OK;
}

HRESULT DdGammaControl::SetGammaRamp(uint32_t, const DdGammaRamp& ramp) {
  mRamp = ramp;
  return DD_OK;
}

uint64_t SurfaceBytes(int32_t width, int32_t height, const PixelFormatDesc& format, int32_t* pitch) {
  if (width <= 0 || height <= 0)
    return 0;
  if (format.flags & DDPF_FOURCC) {
    if (format.fourCC != kFourCcDxt3)
      return 0;
    // Partial blocks count whole: 5 x 5 pixels take 2 x 2 blocks, 64 bytes. The pitch then holds
    // this total and is no distance between rows.
    const uint64_t blocks = static_cast<uint64_t>((width + 3) / 4) * static_cast<uint64_t>((height + 3) / 4);
    const uint64_t bytes = blocks * 16;
    if (pitch)
      *pitch = static_cast<int32_t>(bytes);
    return bytes;
  }
  const uint32_t bpp = BytesPerPixel(format);
  if (bpp == 0 || bpp > 4)
    return 0;
  // Rounds up to a multiple of 16: 101 pixels of 2 bytes are 202 bytes, and 202 + 15 = 217 with
  // the low four bits cleared gives 208.
  const uint64_t row = (static_cast<uint64_t>(width) * bpp + 15) & ~uint64_t{15};
  if (pitch)
    *pitch = static_cast<int32_t>(row);
  return row * static_cast<uint64_t>(height);
}

DdSurface::DdSurface(std::shared_ptr<DdMemoryBudget> budget, int32_t width, int32_t height,
                     const PixelFormatDesc& format, const DdSurfaceCaps& caps, DdMemoryKind memory)
    : mBudget(std::move(budget)), mWidth(width), mHeight(height), mFormat(format), mCaps(caps),
      mMemory(memory) {
  const uint64_t bytes = SurfaceBytes(width, height, format, &mPitch);
  mStorage.assign(static_cast<size_t>(bytes), 0);
  // CreateSurface only tests the budget; the charge is made here, and remembered so that the
  // destructor returns the same amount.
  mChargedBytes = bytes;
  if (mBudget) {
    if (memory == DdMemoryKind::Local)
      mBudget->localUsed += bytes;
    else if (memory == DdMemoryKind::NonLocal)
      mBudget->nonLocalUsed += bytes;
  }
  if (caps.caps & DDSCAPS_PRIMARYSURFACE)
    mGamma = std::make_unique<DdGammaControl>();
  // Last, after everything that may throw, so that a surface on the list is always a whole one.
  if (mBudget) {
    mPrevOnDevice = mBudget->lastSurface;
    if (mPrevOnDevice != nullptr)
      mPrevOnDevice->mNextOnDevice = this;
    else
      mBudget->firstSurface = this;
    mBudget->lastSurface = this;
  }
}

DdSurface::~DdSurface() {
  if (!mBudget)
    return;
  (mPrevOnDevice != nullptr ? mPrevOnDevice->mNextOnDevice : mBudget->firstSurface) = mNextOnDevice;
  (mNextOnDevice != nullptr ? mNextOnDevice->mPrevOnDevice : mBudget->lastSurface) = mPrevOnDevice;
  if (mMemory == DdMemoryKind::Local)
    mBudget->localUsed -= mChargedBytes;
  else if (mMemory == DdMemoryKind::NonLocal)
    mBudget->nonLocalUsed -= mChargedBytes;
}

HRESULT DdSurface::GetSurfaceDesc(SurfaceDesc& desc) const {
  desc = SurfaceDesc{};
  const bool compressed = (mFormat.flags & DDPF_FOURCC) != 0;
  desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
               (compressed ? DDSD_LINEARSIZE : DDSD_PITCH) | (mHasSourceKey ? DDSD_CKSRCBLT : 0);
  desc.height = static_cast<uint32_t>(mHeight);
  desc.width = static_cast<uint32_t>(mWidth);
  desc.pitch = mPitch;
  desc.ckSrcBlt = mHasSourceKey ? mSourceKey : DdColorKey{};
  desc.pixelFormat = mFormat;
  desc.caps = mCaps;
  return DD_OK;
}

HRESULT DdSurface::GetPixelFormat(PixelFormatDesc& format) const {
  format = mFormat;
  return DD_OK;
}

HRESULT DdSurface::GetCaps(DdSurfaceCaps& caps) const {
  caps = mCaps;
  return DD_OK;
}

HRESULT DdSurface::Lock(const DdRect* rect, SurfaceLock& lock, uint32_t) {
  if (mLost)
    return DDERR_SURFACELOST;
  size_t offset = 0;
  if (rect != nullptr) {
    // Rows of pixels cannot be addressed inside 4 x 4 blocks, so a compressed surface can be
    // locked only whole.
    if (mFormat.flags & DDPF_FOURCC)
      return DDERR_INVALIDPARAMS;
    if (!RectInside(*rect, mWidth, mHeight))
      return DDERR_INVALIDRECT;
    offset = static_cast<size_t>(rect->top) * static_cast<size_t>(mPitch) +
             static_cast<size_t>(rect->left) * BytesPerPixel(mFormat);
  }
  // The description is of the whole surface even for a partial lock; only bits points at the
  // rectangle.
  GetSurfaceDesc(lock.desc);
  lock.desc.flags |= DDSD_LPSURFACE;
  lock.bits = mStorage.data() + offset;
  // While the count is above zero Flip is refused and KeptSpans gives null, as the holder of bits
  // may write at any time.
  ++mLockCount;
  return DD_OK;
}

HRESULT DdSurface::Unlock(const DdRect*) {
  if (mLockCount == 0)
    return DDERR_NOTLOCKED;
  --mLockCount;
  MarkChanged();
  return DD_OK;
}

HRESULT DdSurface::Blt(const DdRect* destRect, DdSurface* source, const DdRect* sourceRect, uint32_t flags,
                       const DdBltFx* fx) {
  // MarkChanged would drop all kept flags, so the version is raised by itself and only the spans
  // under the destination are forgotten. Both happen before the blit and even if it is refused; a
  // needlessly cleared flag costs just the shortcut for that span.
  ++mContentVersion;
  // The destination rectangle (or the whole surface) as the clipper cuts it: the pixels the
  // blit may write.
  DdRect written = destRect != nullptr ? *destRect : DdRect{0, 0, mWidth, mHeight};
  if (mClipper) {
    const DdRect clip = mClipper->ClipFor(mWidth, mHeight);
    written = DdRect{std::max(written.left, clip.left), std::max(written.top, clip.top),
                     std::min(written.right, clip.right), std::min(written.bottom, clip.bottom)};
  }
  ForgetKeptSpans(written.left, written.top, written.right, written.bottom);
  return DdBlitter::Blt(*this, destRect, source, sourceRect, flags, fx);
}

HRESULT DdSurface::BltFast(int32_t x, int32_t y, DdSurface* source, const DdRect* sourceRect,
                           uint32_t flags) {
  ++mContentVersion;
  if (source != nullptr) {
    // Added in 64 bits because x plus the width may exceed the 32-bit range: x = 10 with a width
    // of 2147483647 is cut to INT32_MAX, not wrapped negative. ForgetKeptSpans then trims it to
    // the surface.
    const int64_t w = sourceRect != nullptr ? int64_t{sourceRect->right} - sourceRect->left : source->Width();
    const int64_t h = sourceRect != nullptr ? int64_t{sourceRect->bottom} - sourceRect->top : source->Height();
    const auto cut = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    ForgetKeptSpans(x, y, cut(x + w), cut(y + h));
  }
  return DdBlitter::BltFast(*this, x, y, source, sourceRect, flags);
}

HRESULT DdSurface::SetColorKey(uint32_t flags, const DdColorKey* key) {
  if (flags != DDCKEY_SRCBLT)
    return DDERR_INVALIDPARAMS;
  // A null key removes the key. The flags were found with the old one and must go; the content
  // version stays, because no pixel changed.
  mHasSourceKey = key != nullptr;
  mSourceKey = key ? *key : DdColorKey{};
  mKeptCurrent = false;
  return DD_OK;
}

uint8_t* DdSurface::KeptSpans() {
  if (mLockCount != 0 || mHeight <= 0 || mWidth <= 0)
    return nullptr;
  // Built on demand: zeroed flags claim nothing about the pixels, and keyed blits fill them in. A
  // 200-pixel row has 4 spans and so 5 bytes.
  if (!mKeptCurrent) {
    mKeptSpans.assign(static_cast<size_t>(mHeight) * static_cast<size_t>(KeptFlagsPitch()), 0);
    mKeptCurrent = true;
  }
  return mKeptSpans.data();
}

void DdSurface::ForgetKeptSpans(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  left = std::clamp(left, 0, mWidth);
  right = std::clamp(right, left, mWidth);
  top = std::clamp(top, 0, mHeight);
  bottom = std::clamp(bottom, top, mHeight);
  if (!mKeptCurrent || left == right || top == bottom)
    return;
  const size_t pitch = static_cast<size_t>(KeptFlagsPitch());
  // right is exclusive, hence the minus one. From 60 to 130 the spans 0 to 129 / 64 = 2 are
  // cleared; with right at 128 the last would be 1.
  const size_t first = static_cast<size_t>(left / kKeptSpan), last = static_cast<size_t>((right - 1) / kKeptSpan);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = mKeptSpans.data() + static_cast<size_t>(y) * pitch;
    std::fill(row + first, row + last + 1, 0);
    // The row's summary flag must fall with any of its spans, or a keyed blit would take the whole
    // row as kept.
    row[pitch - 1] = 0;
  }
}

HRESULT DdSurface::GetColorKey(uint32_t flags, DdColorKey& key) const {
  if (flags != DDCKEY_SRCBLT)
    return DDERR_INVALIDPARAMS;
  if (!mHasSourceKey)
    return DDERR_NOCOLORKEY;
  key = mSourceKey;
  return DD_OK;
}

HRESULT DdSurface::SetClipper(std::shared_ptr<DdClipper> clipper) {
  mClipper = std::move(clipper);
  return DD_OK;
}

HRESULT DdSurface::GetAttachedSurface(const DdSurfaceCaps& caps, DdSurfacePtr& out) const {
  out.reset();
  if ((caps.caps & DDSCAPS_BACKBUFFER) && mBackBuffer)
    out = mBackBuffer;
  else if ((caps.caps & DDSCAPS_ZBUFFER) && mZBuffer)
    out = mZBuffer;
  return out ? DD_OK : DDERR_NOTFOUND;
}

HRESULT DdSurface::AddAttachedSurface(const DdSurfacePtr& zBuffer) {
  // Attaching shares ownership, so a surface attached to itself would never be freed.
  if (!zBuffer || zBuffer.get() == this || !(zBuffer->Caps().caps & DDSCAPS_ZBUFFER))
    return DDERR_INVALIDPARAMS;
  if (mZBuffer)
    return DDERR_SURFACEALREADYATTACHED;
  if (zBuffer->Width() != mWidth || zBuffer->Height() != mHeight)
    return DDERR_INVALIDPARAMS;
  mZBuffer = zBuffer;
  return DD_OK;
}

HRESULT DdSurface::DeleteAttachedSurface(uint32_t, DdSurface* zBuffer) {
  if (!mZBuffer || (zBuffer != nullptr && zBuffer != mZBuffer.get()))
    return DDERR_SURFACENOTATTACHED;
  mZBuffer.reset();
  return DD_OK;
}

HRESULT DdSurface::Flip(DdSurface* target, uint32_t) {
  if (!mBackBuffer || (target != nullptr && target != mBackBuffer.get()))
    return DDERR_NOTFLIPPABLE;
  if (mLost || mBackBuffer->mLost)
    return DDERR_SURFACELOST;
  if (mLockCount != 0 || mBackBuffer->mLockCount != 0)
    return DDERR_SURFACEBUSY;
  // Swaps the vectors, not the bytes, so the cost does not depend on the size. Pointers taken from
  // Bits before now lead to the other surface's pixels. The swap relies on CreateSurface giving
  // both buffers the same size, format and pitch.
  mStorage.swap(mBackBuffer->mStorage);
  MarkChanged();
  mBackBuffer->MarkChanged();
  return DD_OK;
}

HRESULT DdSurface::GetGammaControl(DdGammaControl*& control) {
  // The surface keeps ownership; the pointer dies with it or at the next SetGammaBehaviour call.
  control = mGamma.get();
  return control ? DD_OK : E_NOINTERFACE;
}

void DdSurface::SetGammaBehaviour(GammaBehaviour behaviour) {
  if (!(mCaps.caps & DDSCAPS_PRIMARYSURFACE) || behaviour == GammaBehaviour::Missing)
    mGamma.reset();
  else
    mGamma = std::make_unique<DdGammaControl>(behaviour == GammaBehaviour::Shifted);
}

HRESULT DdSurface::Restore() {
  MarkChanged();
  mLost = false;
  // Flip fails while either buffer is lost, so restoring the front one revives both.
  if (mBackBuffer)
    mBackBuffer->mLost = false;
  return DD_OK;
}

} // namespace platform

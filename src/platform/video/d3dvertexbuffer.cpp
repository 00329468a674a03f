/*
 * Vertices live in a byte vector sized once at construction; one flag makes successful Lock and
 * Unlock calls alternate.
 */
#include "platform/video/d3dvertexbuffer.h"

#include <cstddef>

namespace platform {

// The storage size reads mStride, so mStride must stay declared before mStorage.
D3dVertexBuffer::D3dVertexBuffer(const D3dVertexBufferDesc& desc)
    : mDesc(desc), mStride(FvfVertexSize(desc.fvf)),
      mStorage(static_cast<size_t>(mStride) * desc.numVertices) {}

D3dResult D3dVertexBuffer::Lock(uint32_t flags, void** data, uint32_t* size) {
  // Cleared before the locked check, so a refused second lock yields null, though size stays
  // untouched.
  if (data)
    *data = nullptr;
  if (!data)
    return D3DERR_INVALIDCALL;
  if (mLocked)
    return D3DERR_VERTEXBUFFERLOCKED;
  mLocked = true;
  if (flags & D3DLOCK_DISCARDCONTENTS)
    ++mDiscards;
  *data = mStorage.data();
  if (size)
    *size = static_cast<uint32_t>(mStorage.size());
  return D3D_OK;
}

D3dResult D3dVertexBuffer::Unlock() {
  if (!mLocked)
    return D3DERR_VERTEXBUFFERUNLOCKFAILED;
  mLocked = false;
  return D3D_OK;
}

} // namespace platform

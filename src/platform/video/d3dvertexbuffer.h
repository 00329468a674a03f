// A Direct3D 7 vertex buffer in memory. Locks hand out the same memory whatever their flags:
// there is no device reading concurrently, so a discarding lock and a no-overwrite lock differ
// only in what the caller may assume about the old contents.
#pragma once

#include "platform/video/d3dtypes.h"

#include <cstdint>
#include <vector>

namespace platform {

class D3dVertexBuffer {
public:
  // Made by Direct3D::CreateVertexBuffer, which has checked the description.
  explicit D3dVertexBuffer(const D3dVertexBufferDesc& desc);

  const D3dVertexBufferDesc& Desc() const { return mDesc; }
  uint32_t Stride() const { return mStride; }

  // Locks the whole buffer; a second lock before the unlock fails.
  D3dResult Lock(uint32_t flags, void** data, uint32_t* size);
  D3dResult Unlock();
  bool Locked() const { return mLocked; }
  // How many locks discarded the contents (DDLOCK_DISCARDCONTENTS), for tests.
  uint32_t DiscardCount() const { return mDiscards; }

  const uint8_t* Data() const { return mStorage.data(); }

private:
  D3dVertexBufferDesc mDesc;
  uint32_t mStride;
  std::vector<uint8_t> mStorage;
  bool mLocked = false;
  uint32_t mDiscards = 0;
};

} // namespace platform

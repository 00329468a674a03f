// Vertex buffers: creation with its log lines, the two locks, unlock and release.
#include "directx/vertexbuffer.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "utils/appservices.h"
#include "utils/log.h"

using namespace platform;

// Holds one Direct3D vertex buffer from a successful Create until the next Create or Release.
// Writers lock, fill and unlock; Create sets discardNext, which makes the next appending lock
// discard. While there is no buffer, both locks return E_INVALIDARG with a null data pointer.
VertexBuffer::~VertexBuffer() { Release(); }

HRESULT VertexBuffer::Create(int32_t count, uint32_t bufferCaps, uint32_t format, int32_t size) {
  buffer.reset();
  vertexCount = 0;
  LogPrintf("mok.log", "Creating vertex buffer Length:%d Caps:%x FVF:%x RecSize:%d\n", count, bufferCaps,
            format, size);
  ++LogNestingLevel;
  vertexCount = count;
  caps = bufferCaps;
  vertexFormat = format;
  recordSize = size;
  discardNext = true;
  D3dVertexBufferDesc desc;
  desc.size = 16;
  desc.caps = bufferCaps;
  desc.fvf = format;
  desc.numVertices = static_cast<uint32_t>(count);
  // Without a Direct3D object the creation counts as failed and is logged like one the device
  // refused.
  const HRESULT hr = gDisplay.D3D ? gDisplay.D3D->CreateVertexBuffer(desc, buffer, 0) : DDERR_INVALIDOBJECT;
  if (hr < 0) {
    buffer.reset();
    LogPrintf("mok.log", "Creation failed:%x(%s)\n", static_cast<unsigned>(hr), GetDxErrorString(hr));
  }
  --LogNestingLevel;
  return hr;
}

HRESULT VertexBuffer::Lock(void** data) {
  *data = nullptr;
  if (!buffer)
    return E_INVALIDARG;
  return buffer->Lock(D3DLOCK_WAIT | D3DLOCK_WRITEONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARDCONTENTS, data,
                      nullptr);
}

HRESULT VertexBuffer::LockAppend(void** data, bool* discarded) {
  *data = nullptr;
  if (!buffer)
    return E_INVALIDARG;
  uint32_t flags;
  // The flag is cleared before the lock, so one request discards once. When discarded comes back
  // true, earlier vertices are gone and must be written again; otherwise NOOVERWRITE promises that
  // the caller leaves those already written untouched.
  if (discardNext) {
    discardNext = false;
    flags = D3DLOCK_DISCARDCONTENTS;
    *discarded = true;
  } else {
    flags = D3DLOCK_NOOVERWRITE;
    *discarded = false;
  }
  return buffer->Lock(flags | D3DLOCK_WAIT | D3DLOCK_WRITEONLY | D3DLOCK_NOSYSLOCK, data, nullptr);
}

void VertexBuffer::Unlock() {
  if (buffer && buffer->Unlock() != D3D_OK)
    CrashSave();
}

void VertexBuffer::Release() {
  buffer.reset();
  vertexCount = 0;
}

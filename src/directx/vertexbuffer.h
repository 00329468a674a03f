// A Direct3D vertex buffer of the world layer, with a lock that throws the old contents away
// and an appending lock that keeps them until a discard is due.
#pragma once

#include "platform/video/d3dvertexbuffer.h"
#include "platform/video/ddtypes.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <memory>

using platform::HRESULT;

class VertexBuffer : public cRefCounted {
public:
  VertexBuffer() = default;
  ~VertexBuffer() override;

  // (Re)creates the buffer through the display's Direct3D object; a failure is logged and
  // leaves no buffer.
  HRESULT Create(int32_t count, uint32_t bufferCaps, uint32_t format, int32_t size);
  // Locks the whole buffer, discarding its contents.
  HRESULT Lock(void** data);
  // Locks the whole buffer for appending: the first lock after a creation discards (and says
  // so), the later ones keep what was written.
  HRESULT LockAppend(void** data, bool* discarded);
  // A failed unlock makes the emergency save.
  void Unlock();
  void Release();

  std::unique_ptr<platform::D3dVertexBuffer> buffer;
  int32_t vertexCount = 0;
  uint32_t caps = 0;
  uint32_t vertexFormat = 0;
  // Bytes per vertex as the creator states it.
  int32_t recordSize = 0;
  bool discardNext = true;
};

// The quad batches: creation, the locks, the indexed draws and the flush.
#include "directx/quadbatch.h"

#include "directx/dxerror.h"
#include "platform/video/d3dtypes.h"

#include <utility>

using namespace platform;

// Gathers map diamonds in a vertex buffer and an index array, then draws each batch's range with
// one indexed call. Begin locks the buffer of the form in use and points the target's cursor at
// the free room; appending code advances that cursor; Unlock ends the writing but keeps the
// counts, which Draw reads. The cursors live in the render target, so Create or Adopt must supply
// one before the other methods have any effect on a batch. Flush chains unlocking, drawing and a
// fresh lock.
void QuadBatches::Create(RenderTarget& renderTarget, bool systemMemory) {
  target = &renderTarget;
  const uint32_t memory = systemMemory ? D3DVBCAPS_SYSTEMMEMORY : 0;
  buffers[kScreen] = AdoptRef(new VertexBuffer());
  buffers[kScreen]->Create(kVertices, D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP | memory, 0x2C4, 40);
  buffers[kWorld] = AdoptRef(new VertexBuffer());
  buffers[kWorld]->Create(kVertices, D3DVBCAPS_WRITEONLY | memory, 0x2C2, 36);
  for (int i = 0; i < 2; ++i) {
    indices[i].assign(kIndices, 0);
    rangeStart[i] = 0;
    Cursor(i) = QuadBatch{};
  }
}

void QuadBatches::Adopt(RenderTarget& renderTarget, cRefPtr<VertexBuffer> screen, cRefPtr<VertexBuffer> world) {
  target = &renderTarget;
  buffers[kScreen] = std::move(screen);
  buffers[kWorld] = std::move(world);
  for (int i = 0; i < 2; ++i) {
    indices[i].assign(kIndices, 0);
    rangeStart[i] = 0;
    Cursor(i) = QuadBatch{};
  }
}

void QuadBatches::Release() {
  if (target) {
    // Unlock works through the buffers, so it must run before their references are dropped below.
    Unlock();
    target->screenBatch = target->worldBatch = QuadBatch{};
  }
  for (int i = 0; i < 2; ++i) {
    buffers[i] = nullptr;
    indices[i].clear();
  }
}

void QuadBatches::Begin(bool discard) {
  if (!target)
    return;
  const int which = InUse();
  QuadBatch& batch = Cursor(which);
  VertexBuffer* buffer = buffers[which].Get();
  void* data = nullptr;
  HRESULT hr = E_INVALIDARG;
  int32_t start = 0;
  if (buffer && discard) {
    hr = buffer->Lock(&data);
  } else if (buffer) {
    bool discarded = false;
    hr = buffer->LockAppend(&data, &discarded);
    // With 1200 vertices already written and no discard, writing resumes at vertex 1200.
    start = discarded ? 0 : batch.vertexCount;
  }
  if (hr != D3D_OK || !data) {
    // A missing buffer arrives here as E_INVALIDARG, and a lock that succeeds without giving
    // memory is logged as E_FAIL.
    LogDxError(hr != D3D_OK ? hr : E_FAIL, kRenderTargetSource, __LINE__);
    batch = QuadBatch{};
    return;
  }
  rangeStart[which] = start;
  batch.vertices = static_cast<uint8_t*>(data) + static_cast<size_t>(start) * buffer->recordSize;
  batch.indices = indices[which].data();
  // vertexCount counts from the start of the buffer, whereas baseIndex restarts at 0 because
  // indices are relative to the range.
  batch.vertexCount = start;
  batch.indexCount = 0;
  batch.baseIndex = 0;
  batch.vertexLimit = buffer->vertexCount;
  batch.indexLimit = static_cast<int32_t>(indices[which].size());
}

void QuadBatches::Unlock() {
  if (!target)
    return;
  for (int i = 0; i < 2; ++i) {
    QuadBatch& batch = Cursor(i);
    if (!batch.vertices)
      continue;
    if (buffers[i])
      buffers[i]->Unlock();
    // Null vertices mark the batch as unlocked, so a second Unlock skips it. The counts stay for
    // Draw.
    batch.vertices = nullptr;
    batch.indices = nullptr;
  }
}

void QuadBatches::Draw(bool terrainPass) {
  if (!target || !target->device)
    return;
  RenderTarget& t = *target;
  t.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  if (terrainPass) {
    t.SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    t.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    t.SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    t.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  }
  for (int i = 0; i < 2; ++i) {
    const QuadBatch& batch = Cursor(i);
    if (batch.indexCount == 0 || !buffers[i] || !buffers[i]->buffer)
      continue;
    // Screen vertices are chosen when the guard band is usable, where the rasterizer itself cuts
    // off what leaves the viewport; world vertices need clipping.
    t.SetRenderStateCached(D3DRS_CLIPPING, i == kScreen ? 0 : 1);
    t.FlushState(false);
    // With rangeStart 1200 and vertexCount 1700 the call covers 500 vertices, and index 0 means
    // vertex 1200.
    const HRESULT hr = t.device->DrawIndexedPrimitiveVB(
        D3DPT_TRIANGLELIST, buffers[i]->buffer.get(), static_cast<uint32_t>(rangeStart[i]),
        static_cast<uint32_t>(batch.vertexCount - rangeStart[i]), indices[i].data(),
        static_cast<uint32_t>(batch.indexCount), 0);
    if (hr != D3D_OK)
      LogDxError(hr, kRenderTargetSource, __LINE__);
  }
  if (terrainPass) {
    t.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    t.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    t.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  }
  t.SetRenderStateCached(D3DRS_CLIPPING, 1);
}

void QuadBatches::Flush(bool terrainPass) {
  // The device may not draw from a locked buffer, and Begin resets the counts Draw needs, so this
  // order is fixed.
  Unlock();
  Draw(terrainPass);
  Begin(true);
}

bool QuadBatches::NeedsFlush() const {
  if (!target)
    return false;
  const QuadBatch& batch = InUse() == kScreen ? target->screenBatch : target->worldBatch;
  // Exactly 39000 vertices or 63000 indices still give false.
  return batch.vertexCount > 39000 || batch.indexCount >= 63001;
}

// The two quad batches of the world's terrain pass: a vertex buffer of each vertex form with its
// index array, locked before the pass so that the map quads append diamonds to the batch of the
// current form, drawn with one indexed call each, and flushed when a batch runs full.
#pragma once

#include "directx/rendertarget.h"
#include "directx/vertexbuffer.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <vector>

class QuadBatches {
public:
  static constexpr int32_t kVertices = 40000;
  // Room for a terrain block (four diamonds of 12 indices) after the last flush test passed
  // at 63000 indices; the vertex side keeps room for four masked diamonds above 39000.
  static constexpr int32_t kIndices = 63000 + 4 * 12;
  enum : int { kScreen = 0, kWorld = 1 };

  // Makes both buffers for drawing into the target (screen form 0x2C4 unclipped, world form
  // 0x2C2), in system memory when asked; the target's cursors start unlocked.
  void Create(RenderTarget& target, bool systemMemory);
  // Draws into the target through buffers made elsewhere (screen form, world form; either may
  // be null, and a lock of a missing one fails as a failed lock does).
  void Adopt(RenderTarget& target, cRefPtr<VertexBuffer> screen, cRefPtr<VertexBuffer> world);
  void Release();

  // Locks the batch of the target's current form: with discard from vertex 0, else after what
  // the buffer holds (from 0 when the lock says the contents were discarded). A failed lock is
  // reported and leaves the batch unlocked with its counts at 0.
  void Begin(bool discard);
  // Unlocks each locked batch.
  void Unlock();
  // Draws each batch that holds indices with blending off; in the terrain pass with stage 0
  // selecting the diffuse colour, which is put back to texture times diffuse afterwards.
  void Draw(bool terrainPass);
  // Unlock, draw, and lock again with discard.
  void Flush(bool terrainPass);
  // True when the batch in use holds more than 39000 vertices or at least 63001 indices; the
  // world layer flushes before the next diamond then.
  bool NeedsFlush() const;

  RenderTarget* target = nullptr;
  cRefPtr<VertexBuffer> buffers[2];
  std::vector<uint16_t> indices[2];
  // The first vertex of the current drawing range.
  int32_t rangeStart[2] = {0, 0};

private:
  QuadBatch& Cursor(int which) { return which == kScreen ? target->screenBatch : target->worldBatch; }
  int InUse() const { return target->guardBandUsable ? kScreen : kWorld; }
};

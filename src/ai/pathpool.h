// The idle search objects of units: a unit holds a search object only while it searches, taken
// from this pool and given back, reset, when its movement no longer needs it.
#pragma once

#include "ai/astar.h"

#include <cstdint>
#include <deque>
#include <memory>

// First in, first out; at most kCapacity idle objects, each reset, keeping its heap array, its
// footprint masks and its configuration for the next user.
class PathObjectPool {
public:
  static constexpr uint32_t kCapacity = 81;

  PathObjectPool() = default;
  PathObjectPool(const PathObjectPool&) = delete;
  PathObjectPool& operator=(const PathObjectPool&) = delete;

  uint32_t Count() const { return static_cast<uint32_t>(mIdle.size()); }
  // The oldest idle object, removed from the pool; a new one when the pool is empty.
  std::unique_ptr<cAStar> Take();
  // Resets the object and keeps it while the pool holds fewer than kCapacity; else deletes it.
  void Give(std::unique_ptr<cAStar> object);
  // Deletes every idle object.
  void Clear() { mIdle.clear(); }
  const cAStar* Front() const { return mIdle.empty() ? nullptr : mIdle.front().get(); }
  // The idle objects, the oldest first (a saved game keeps them: each keeps its masks and
  // configuration for its next user).
  const std::deque<std::unique_ptr<cAStar>>& Idle() const { return mIdle; }

private:
  std::deque<std::unique_ptr<cAStar>> mIdle;
};
extern PathObjectPool gPathObjectPool;

// The holder's search object: the one it has, else one from the pool, stored in the holder.
cAStar* AcquirePathObject(cAStar*& holder);
// Gives the holder's object back to the pool and empties the holder; nothing for an empty one.
void ReleasePathObject(cAStar*& holder);

// The pool of idle search objects and the holder operations of units.
#include "ai/pathpool.h"

PathObjectPool gPathObjectPool;

std::unique_ptr<cAStar> PathObjectPool::Take() {
  if (mIdle.empty())
    return std::make_unique<cAStar>();
  std::unique_ptr<cAStar> object = std::move(mIdle.front());
  mIdle.pop_front();
  return object;
}

void PathObjectPool::Give(std::unique_ptr<cAStar> object) {
  if (mIdle.size() >= kCapacity)
    return; // deleted with its nodes, masks and heap
  object->Reset();
  mIdle.push_back(std::move(object));
}

cAStar* AcquirePathObject(cAStar*& holder) {
  if (holder == nullptr)
    holder = gPathObjectPool.Take().release();
  return holder;
}

void ReleasePathObject(cAStar*& holder) {
  if (holder == nullptr)
    return;
  // The time budgets were lent by the last holder's caller, often from its stack: the next holder
  // must not count against them.
  holder->timeBudgetA = holder->timeBudgetB = nullptr;
  gPathObjectPool.Give(std::unique_ptr<cAStar>(holder));
  holder = nullptr;
}

// Locks of the platform layer: a plain and a recursive mutex that need no construction at run
// time, so the allocator can use one before any static initialiser has run.
#pragma once

#include <pthread.h>
#include <sys/single_threaded.h>

namespace platform {

// True while the process has never had a second thread. The C library clears it before the
// first other thread starts, from the thread that starts it, and never sets it again.
inline bool ProcessIsSingleThreaded() { return __libc_single_threaded != 0; }

// A non-recursive lock, usable from the very first allocation of the process.
class Mutex {
public:
  constexpr Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { pthread_mutex_lock(&mHandle); }
  void Unlock() { pthread_mutex_unlock(&mHandle); }

private:
  pthread_mutex_t mHandle = PTHREAD_MUTEX_INITIALIZER;
};

// A lock that the owning thread may take again (a log write that logs its own failure).
class RecursiveMutex {
public:
  constexpr RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock() { pthread_mutex_lock(&mHandle); }
  void Unlock() { pthread_mutex_unlock(&mHandle); }

private:
  pthread_mutex_t mHandle = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Holds a lock for the lifetime of a scope.
template <typename TMutex>
class ScopedLock {
public:
  explicit ScopedLock(TMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
  ~ScopedLock() { mMutex.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  TMutex& mMutex;
};

// Holds a lock for the lifetime of a scope, except while the process has a single thread: then
// nothing but this thread can reach what the lock guards, and taking it would only cost time.
// The C library clears the flag before the first other thread starts, from the thread that
// starts it, so no unlocked section is ever under way beside a locked one.
class ScopedLockIfThreaded {
public:
  explicit ScopedLockIfThreaded(Mutex& mutex) : mMutex(mutex), mTaken(!ProcessIsSingleThreaded()) {
    if (mTaken)
      mMutex.Lock();
  }
  ~ScopedLockIfThreaded() {
    if (mTaken)
      mMutex.Unlock();
  }
  ScopedLockIfThreaded(const ScopedLockIfThreaded&) = delete;
  ScopedLockIfThreaded& operator=(const ScopedLockIfThreaded&) = delete;

private:
  Mutex& mMutex;
  bool mTaken;
};

} // namespace platform

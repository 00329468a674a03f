// Reference counting: the root of every object with a shared lifetime, and the counted
// pointer through which such objects are held.
#pragma once

#include <cstdint>
#include <utility>

// An object that destroys itself when its last reference is released. A new object starts
// with one reference, owned by whoever called new.
class cRefCounted {
public:
  cRefCounted() = default;
  cRefCounted(const cRefCounted&) : cRefCounted() {}
  cRefCounted& operator=(const cRefCounted&) { return *this; }
  virtual ~cRefCounted() = default;

  void AddRef() { ++mRefCount; }
  // Drops one reference; the last one destroys the object, which must not be touched after.
  [[gnu::always_inline]] void Release() {
    if (--mRefCount == 0)
      Destroy();
  }

  uint32_t RefCount() const { return mRefCount; }
  // Loaders of script objects hand out fresh instances with no reference at all.
  void SetRefCount(uint32_t count) { mRefCount = count; }

private:
  // Out of line, so that the many inlined releases carry no deletion (and the compiler does
  // not follow one into objects that are not on the heap).
  [[gnu::noinline]] void Destroy() { delete this; }

  uint32_t mRefCount = 1;
};

// An intrusive counted pointer to a cRefCounted (or a class derived from it).
template <typename T>
class cRefPtr {
public:
  cRefPtr() = default;
  cRefPtr(std::nullptr_t) {}
  cRefPtr(T* p) : mPtr(p) {
    if (mPtr)
      mPtr->AddRef();
  }
  cRefPtr(const cRefPtr& other) : cRefPtr(other.mPtr) {}
  template <typename U>
  cRefPtr(const cRefPtr<U>& other) : cRefPtr(other.Get()) {}
  cRefPtr(cRefPtr&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
  ~cRefPtr() {
    if (mPtr)
      Unref(std::exchange(mPtr, nullptr));
  }

  cRefPtr& operator=(T* p) {
    if (p == mPtr)
      return *this;
    if (p)
      p->AddRef();
    T* old = mPtr;
    mPtr = p;
    if (old)
      Unref(old);
    return *this;
  }
  cRefPtr& operator=(const cRefPtr& other) { return *this = other.mPtr; }
  cRefPtr& operator=(cRefPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(mPtr, std::exchange(other.mPtr, nullptr));
      if (old)
        Unref(old);
    }
    return *this;
  }
  cRefPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  T* Get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  T& operator*() const { return *mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }

private:
  // The reference goes through the base, so a class with a Release of its own (a vertex buffer
  // that gives its device buffer back) is still counted down.
  static void Unref(T* p) { static_cast<cRefCounted*>(p)->Release(); }

  T* mPtr = nullptr;
};

template <typename T, typename U>
bool operator==(const cRefPtr<T>& a, const cRefPtr<U>& b) {
  return a.Get() == b.Get();
}
template <typename T>
bool operator==(const cRefPtr<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}

// Takes over the reference a new object starts with: AdoptRef(new T(...)) is held by the
// returned pointer alone.
template <typename T>
cRefPtr<T> AdoptRef(T* object) {
  cRefPtr<T> ref(object);
  if (object)
    static_cast<cRefCounted*>(object)->Release();
  return ref;
}

// Holds an object that a load has just made from its prototype: a script class's instance comes
// with no reference (it is handed out with count 0), any other with the one of its creation,
// which the returned pointer takes over. A list of any counted objects may be given either kind.
template <typename T>
cRefPtr<T> AdoptLoadedRef(T* object) {
  const bool holdsOne = object != nullptr && static_cast<cRefCounted*>(object)->RefCount() != 0;
  cRefPtr<T> ref(object);
  if (holdsOne)
    static_cast<cRefCounted*>(object)->Release();
  return ref;
}

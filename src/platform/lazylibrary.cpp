/*
 * Keeps one handle per library name under a mutex, so only a name's first request calls dlopen and
 * later ones go straight to dlsym.
 */
#include "platform/lazylibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

void* LazySymbol(const char* library, const char* symbol) {
  static std::mutex mutex;
  // Never deleted, so static destructors can still look symbols up at exit.
  static std::unordered_map<std::string, void*>* handles = new std::unordered_map<std::string, void*>();
  std::lock_guard<std::mutex> lock(mutex);
  void*& handle = (*handles)[library];
  if (handle == nullptr) {
    handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "cannot load the shared library %s: %s\n", library, dlerror());
      // Runs no exit handlers or static destructors, which could call back here while the mutex is
      // held.
      std::_Exit(127);
    }
  }
  void* address = dlsym(handle, symbol);
  if (address == nullptr) {
    std::fprintf(stderr, "the shared library %s has no symbol %s: %s\n", library, symbol, dlerror());
    std::_Exit(127);
  }
  return address;
}

} // namespace platform

// Shared libraries opened on first use. The media libraries (SDL2, libavcodec and the codec
// libraries it pulls in, libswscale, vorbisfile) number about a hundred and twenty shared objects,
// and mapping and relocating them cost a program tens of milliseconds at every start, also a tool
// or a test that never plays a sound or a video. Their callers go through the functions that
// MOK_LAZY_FUNCTION declares instead: the first call opens the library and looks the symbol up,
// every later call goes straight to it. The library's own header still declares the function, so
// the types are checked against it, but nothing refers to its symbol, and the program is linked
// without the library.
#pragma once

namespace platform {

// The address of symbol in the shared library of the given name (its soname), opened on first
// use and kept for the life of the process. A library or symbol that is not there ends the
// program with a message that names it, as the dynamic loader would have ended it at the start.
void* LazySymbol(const char* library, const char* symbol);

} // namespace platform

// Declares, in the current namespace, a function of the given name with the signature of the
// global one that the library's header declares, which calls the library's function. Callers
// name it qualified (ns::name), so that the global declaration is not found by argument lookup.
// A name that the header defines as a macro of another function (SDL_BlitSurface) looks up the
// symbol it stands for.
#define MOK_LAZY_SYMBOL_NAME(name) #name
#define MOK_LAZY_FUNCTION(library, name)                                                             \
  template <typename... Args>                                                                        \
  inline auto name(Args... args) {                                                                   \
    using Function = decltype(&::name);                                                              \
    static const Function function =                                                                 \
        reinterpret_cast<Function>(::platform::LazySymbol(library, MOK_LAZY_SYMBOL_NAME(name)));     \
    return function(args...);                                                                        \
  }

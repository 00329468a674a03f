// SDL2 as the platform layer calls it: opened on first use (see lazylibrary.h), so that a program
// that opens no window and plays no sound (the tools, most tests, a headless run) does not load it
// and the display and sound libraries behind it. Callers write sdl::name(...).
#pragma once

#include "platform/lazylibrary.h"

#include <SDL.h>

namespace platform::sdl {

// Each entry below pairs this one library with a function of it, so a caller's sdl::name goes
// through its entry here, while the types, constants and flags still come straight from SDL.h. The
// name is the versioned one that the dynamic loader finds on a machine with only the run-time
// package; the plain libSDL2.so usually comes with the development package. Header and library
// must stay on the same major version, since the declarations come from one and the code from the
// other.
inline constexpr const char* kLibrary = "libSDL2-2.0.so.0";

// A new SDL call needs its own entry in this list before it can be written as sdl::name.
// SDL_BlitSurface is a macro in SDL.h for SDL_UpperBlit, the name the library exports, so this
// entry depends on how MOK_LAZY_FUNCTION expands its second argument. SDL is started and stopped
// by subsystem here: SDL_InitSubSystem and SDL_QuitSubSystem count their users, so ending sound
// leaves video running.
MOK_LAZY_FUNCTION(kLibrary, SDL_BlitSurface)
MOK_LAZY_FUNCTION(kLibrary, SDL_CloseAudioDevice)
MOK_LAZY_FUNCTION(kLibrary, SDL_CreateRGBSurfaceWithFormatFrom)
MOK_LAZY_FUNCTION(kLibrary, SDL_CreateRenderer)
MOK_LAZY_FUNCTION(kLibrary, SDL_CreateTexture)
MOK_LAZY_FUNCTION(kLibrary, SDL_CreateWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_DestroyRenderer)
MOK_LAZY_FUNCTION(kLibrary, SDL_DestroyTexture)
MOK_LAZY_FUNCTION(kLibrary, SDL_DestroyWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_FreeSurface)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetAudioDeviceName)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetCurrentAudioDriver)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetModState)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetNumAudioDevices)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetRendererOutputSize)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowFlags)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowID)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowPixelFormat)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowPosition)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetDisplayBounds)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowDisplayIndex)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetWindowPosition)
MOK_LAZY_FUNCTION(kLibrary, SDL_GetWindowSurface)
MOK_LAZY_FUNCTION(kLibrary, SDL_HideWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_InitSubSystem)
MOK_LAZY_FUNCTION(kLibrary, SDL_LockTexture)
MOK_LAZY_FUNCTION(kLibrary, SDL_MinimizeWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_OpenAudioDevice)
MOK_LAZY_FUNCTION(kLibrary, SDL_PauseAudioDevice)
MOK_LAZY_FUNCTION(kLibrary, SDL_PixelFormatEnumToMasks)
MOK_LAZY_FUNCTION(kLibrary, SDL_PollEvent)
MOK_LAZY_FUNCTION(kLibrary, SDL_PumpEvents)
MOK_LAZY_FUNCTION(kLibrary, SDL_QuitSubSystem)
MOK_LAZY_FUNCTION(kLibrary, SDL_RenderClear)
MOK_LAZY_FUNCTION(kLibrary, SDL_RenderCopy)
MOK_LAZY_FUNCTION(kLibrary, SDL_RenderPresent)
MOK_LAZY_FUNCTION(kLibrary, SDL_RenderReadPixels)
MOK_LAZY_FUNCTION(kLibrary, SDL_RenderSetLogicalSize)
MOK_LAZY_FUNCTION(kLibrary, SDL_RestoreWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetHint)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetRenderDrawColor)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetWindowFullscreen)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetWindowIcon)
MOK_LAZY_FUNCTION(kLibrary, SDL_SetWindowSize)
MOK_LAZY_FUNCTION(kLibrary, SDL_ShowCursor)
MOK_LAZY_FUNCTION(kLibrary, SDL_ShowMessageBox)
MOK_LAZY_FUNCTION(kLibrary, SDL_ShowWindow)
MOK_LAZY_FUNCTION(kLibrary, SDL_StartTextInput)
MOK_LAZY_FUNCTION(kLibrary, SDL_StopTextInput)
MOK_LAZY_FUNCTION(kLibrary, SDL_UnlockTexture)
MOK_LAZY_FUNCTION(kLibrary, SDL_UpdateTexture)
MOK_LAZY_FUNCTION(kLibrary, SDL_UpdateWindowSurface)
MOK_LAZY_FUNCTION(kLibrary, SDL_WaitEventTimeout)
MOK_LAZY_FUNCTION(kLibrary, SDL_WasInit)

} // namespace platform::sdl

/*
 * Keeps two process-wide function pointers and forwards position queries to them, zeroing the
 * outputs first so that a query made before either is installed still gives a defined answer.
 */
#include "platform/video/clientorigin.h"

namespace platform {

namespace {
ClientOriginFunction gClientOrigin = nullptr;
CursorPositionFunction gCursorPosition = nullptr;
} // namespace

void SetClientOriginFunction(ClientOriginFunction function) { gClientOrigin = function; }

void ClientOriginOnScreen(void* window, int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  if (gClientOrigin)
    gClientOrigin(window, x, y);
}

void SetCursorPositionFunction(CursorPositionFunction function) { gCursorPosition = function; }

void CursorPositionOnScreen(int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  if (gCursorPosition)
    gCursorPosition(x, y);
}

void ScreenToClient(void* window, int32_t* x, int32_t* y) {
  int32_t left = 0, top = 0;
  // With a client origin of (100, 50), screen point (130, 70) becomes (30, 20).
  ClientOriginOnScreen(window, &left, &top);
  *x -= left;
  *y -= top;
}

} // namespace platform

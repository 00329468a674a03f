#include "platform/video/clientorigin.h"

namespace platform {

namespace {
ClientOriginFunction gClientOrigin = nullptr;
} // namespace

void SetClientOriginFunction(ClientOriginFunction function) { gClientOrigin = function; }

void ClientOriginOnScreen(void* window, int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  if (gClientOrigin)
    gClientOrigin(window, x, y);
}

} // namespace platform

// The codec libraries' own log: silenced for the whole program by the conversion layers that use
// them (compressed sound, video frames). A damaged file must not flood the terminal with the
// decoder's lines; the layers report a failed conversion once, in the program's own log.
// Header only: the core platform library links no codec library, its codec layers do.
#pragma once

#include "platform/libav.h"

namespace platform {

inline void SilenceCodecLog() {
  static const bool silenced = [] {
    libav::av_log_set_level(AV_LOG_QUIET);
    // Nothing reaches the default callback's standard error, whatever a later caller sets the
    // level to.
    libav::av_log_set_callback([](void*, int, const char*, va_list) {});
    return true;
  }();
  (void)silenced;
}

} // namespace platform

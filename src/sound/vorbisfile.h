// vorbisfile as the Ogg streams call it: opened on first use (see platform/lazylibrary.h), so that
// a program that plays no Ogg sound does not load it. Callers write vorbisfile::name(...).
#pragma once

#include "platform/lazylibrary.h"

#include <vorbis/vorbisfile.h>

namespace vorbisfile {

inline constexpr const char* kLibrary = "libvorbisfile.so.3";

MOK_LAZY_FUNCTION(kLibrary, ov_clear)
MOK_LAZY_FUNCTION(kLibrary, ov_info)
MOK_LAZY_FUNCTION(kLibrary, ov_open_callbacks)
MOK_LAZY_FUNCTION(kLibrary, ov_pcm_seek)
MOK_LAZY_FUNCTION(kLibrary, ov_pcm_total)
MOK_LAZY_FUNCTION(kLibrary, ov_read)

} // namespace vorbisfile

// libavcodec, libavutil and libswscale as the codec layers call them: opened on first use (see
// lazylibrary.h), so that a program that never converts a sound or decodes a video frame does not
// load them and the hundred codec libraries behind them. Callers write libav::name(...).
#pragma once

#include "platform/lazylibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#define MOK_LIBAV_SONAME_(name, major) name ".so." #major
#define MOK_LIBAV_SONAME(name, major) MOK_LIBAV_SONAME_(name, major)

namespace platform::libav {

inline constexpr const char* kAvcodec = MOK_LIBAV_SONAME("libavcodec", LIBAVCODEC_VERSION_MAJOR);
inline constexpr const char* kAvutil = MOK_LIBAV_SONAME("libavutil", LIBAVUTIL_VERSION_MAJOR);
inline constexpr const char* kSwscale = MOK_LIBAV_SONAME("libswscale", LIBSWSCALE_VERSION_MAJOR);

MOK_LAZY_FUNCTION(kAvcodec, avcodec_alloc_context3)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_find_decoder)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_flush_buffers)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_free_context)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_open2)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_receive_frame)
MOK_LAZY_FUNCTION(kAvcodec, avcodec_send_packet)
MOK_LAZY_FUNCTION(kAvcodec, av_packet_alloc)
MOK_LAZY_FUNCTION(kAvcodec, av_packet_free)
MOK_LAZY_FUNCTION(kAvcodec, av_packet_new_side_data)
MOK_LAZY_FUNCTION(kAvcodec, av_packet_unref)
MOK_LAZY_FUNCTION(kAvcodec, av_parser_close)
MOK_LAZY_FUNCTION(kAvcodec, av_parser_init)
MOK_LAZY_FUNCTION(kAvcodec, av_parser_parse2)
MOK_LAZY_FUNCTION(kAvutil, av_channel_layout_default)
MOK_LAZY_FUNCTION(kAvutil, av_frame_alloc)
MOK_LAZY_FUNCTION(kAvutil, av_frame_free)
MOK_LAZY_FUNCTION(kAvutil, av_frame_move_ref)
MOK_LAZY_FUNCTION(kAvutil, av_frame_unref)
MOK_LAZY_FUNCTION(kAvutil, av_get_packed_sample_fmt)
MOK_LAZY_FUNCTION(kAvutil, av_log_set_callback)
MOK_LAZY_FUNCTION(kAvutil, av_log_set_level)
MOK_LAZY_FUNCTION(kAvutil, av_mallocz)
MOK_LAZY_FUNCTION(kAvutil, av_sample_fmt_is_planar)
MOK_LAZY_FUNCTION(kSwscale, sws_freeContext)
MOK_LAZY_FUNCTION(kSwscale, sws_getContext)
MOK_LAZY_FUNCTION(kSwscale, sws_scale)

} // namespace platform::libav

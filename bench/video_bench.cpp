// AVI decoding through the game's reader (RIFF tree, Video for Windows layer, a 5-6-5 surface
// of the display) against the plain libavformat + libavcodec + libswscale pipeline on the same
// files: a 320x240 Cinepak and a 640x480 MS Video 1 video, written by libavformat's AVI muxer.
// Sequential playback of every frame, and random access by jumps of up to 50 frames, which both
// sides serve from the key frame before the target.
#include "benchmarks.h"

#include "directx/display.h"
#include "fixtures/displaytest.h"
#include "fixtures/video/avifixture.h"
#include "sound/avireader.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace bench {
namespace {

constexpr int32_t kFrames = 100;
constexpr int32_t kKeyInterval = 25;

struct VideoFile {
  const char* encoder;
  int32_t width;
  int32_t height;
};
constexpr VideoFile kVideos[] = {{"cinepak", 320, 240}, {"msvideo1", 640, 480}};

// The file of a video, written on first use.
std::string PathOf(const VideoFile& video) {
  const std::string path = WorkDirectory() + "/" + video.encoder + ".avi";
  static std::vector<std::string> written;
  for (const std::string& done : written) {
    if (done == path)
      return path;
  }
  fixtures::WriteAviWithLibavformat(path, video.encoder, video.width, video.height, kFrames, kKeyInterval,
                                    false);
  written.push_back(path);
  return path;
}

// Frames wanted by random access: jumps back and forth of up to 50 frames, the same for both.
std::vector<int32_t> RandomTargets() {
  std::vector<int32_t> targets;
  uint32_t seed = 12345;
  int32_t frame = 50;
  for (int i = 0; i < 40; ++i) {
    seed = seed * 214013u + 2531011u;
    frame += static_cast<int32_t>(seed >> 16) % 101 - 50;
    frame = std::clamp(frame, 0, kFrames - 1);
    targets.push_back(frame);
  }
  return targets;
}

// ---- ours ----

// The display on the software device in 5-6-5, for the reader's surface, during one run of a
// benchmark: afterwards the display is as the process had it.
struct ScopedDisplay {
  ScopedDisplay() {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  }
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;
  ~ScopedDisplay() { ResetDisplay(); }
};

void RunReader(benchmark::State& state, const VideoFile& video, const std::vector<int32_t>& targets) {
  GlobalStateScope scope(state);
  const std::string path = PathOf(video);
  ScopedDisplay display;
  cSurface surface;
  if (surface.CreateWithFormat(video.width, video.height, kPixelFormatR5G6B5, true) != platform::DD_OK) {
    SkipRun(state, "no surface");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    AviReader reader;
    // The work directory is the start directory.
    if (!reader.Open(std::string(video.encoder) + ".avi") || !reader.OpenDecompressor(&surface)) {
      SkipRun(state, "the reader cannot open the file");
      break;
    }
    for (int32_t frame : targets) {
      if (!reader.ReadFrame(frame, &surface, 0, 0)) {
        SkipRun(state, "a frame failed");
        break;
      }
    }
    frames += static_cast<int64_t>(targets.size());
    benchmark::DoNotOptimize(surface.surface.get());
  }
  surface.Release();
  state.SetItemsProcessed(frames);
}

// ---- the libav pipeline ----

class LibavPlayer {
public:
  explicit LibavPlayer(const std::string& path) {
    if (avformat_open_input(&mFormat, path.c_str(), nullptr, nullptr) < 0)
      return;
    avformat_find_stream_info(mFormat, nullptr);
    mStream = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (mStream < 0)
      return;
    const AVCodecParameters* parameters = mFormat->streams[mStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    mContext = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(mContext, parameters);
    mContext->thread_count = 1;
    mContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(mContext, codec, nullptr) < 0)
      return;
    mWidth = parameters->width;
    mHeight = parameters->height;
    mPixels.resize(static_cast<size_t>(mWidth) * mHeight * 2);
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    mReady = true;
  }
  ~LibavPlayer() {
    sws_freeContext(mScaler);
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
    avcodec_free_context(&mContext);
    avformat_close_input(&mFormat);
  }
  LibavPlayer(const LibavPlayer&) = delete;
  LibavPlayer& operator=(const LibavPlayer&) = delete;

  bool Ready() const { return mReady; }

  // Decodes the next frame and converts it; false at the end.
  bool Next(bool convert) {
    while (av_read_frame(mFormat, mPacket) >= 0) {
      const bool ours = mPacket->stream_index == mStream;
      if (ours)
        avcodec_send_packet(mContext, mPacket);
      av_packet_unref(mPacket);
      if (ours && avcodec_receive_frame(mContext, mFrame) == 0) {
        mLast = mFrame->pts;
        if (convert)
          Convert();
        return true;
      }
    }
    return false;
  }

  // Seeks to the key frame at or before the frame and decodes up to it.
  bool Show(int32_t frame) {
    if (av_seek_frame(mFormat, mStream, frame, AVSEEK_FLAG_BACKWARD) < 0)
      return false;
    avcodec_flush_buffers(mContext);
    while (Next(false)) {
      if (mLast >= frame) {
        Convert();
        return true;
      }
    }
    return false;
  }

  const uint8_t* Pixels() const { return mPixels.data(); }

private:
  void Convert() {
    mScaler = sws_getCachedContext(
        mScaler, mFrame->width, mFrame->height, static_cast<AVPixelFormat>(mFrame->format), mWidth, mHeight,
        AV_PIX_FMT_RGB565LE, SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {mPixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {2 * mWidth, 0, 0, 0};
    sws_scale(mScaler, mFrame->data, mFrame->linesize, 0, mFrame->height, planes, strides);
  }

  AVFormatContext* mFormat = nullptr;
  AVCodecContext* mContext = nullptr;
  AVPacket* mPacket = nullptr;
  AVFrame* mFrame = nullptr;
  SwsContext* mScaler = nullptr;
  int mStream = -1;
  int mWidth = 0;
  int mHeight = 0;
  int64_t mLast = -1;
  std::vector<uint8_t> mPixels;
  bool mReady = false;
};

void RunLibav(benchmark::State& state, const VideoFile& video, bool random) {
  const std::string path = PathOf(video);
  const std::vector<int32_t> targets = RandomTargets();
  int64_t frames = 0;
  for (auto _ : state) {
    LibavPlayer player(path);
    if (!player.Ready()) {
      SkipRun(state, "libav cannot open the file");
      return;
    }
    if (random) {
      for (int32_t frame : targets) {
        if (!player.Show(frame)) {
          SkipRun(state, "a seek failed");
          return;
        }
      }
      frames += static_cast<int64_t>(targets.size());
    } else {
      while (player.Next(true))
        ++frames;
    }
    benchmark::DoNotOptimize(player.Pixels());
  }
  state.SetItemsProcessed(frames);
}

std::vector<int32_t> EveryFrame() {
  std::vector<int32_t> frames;
  for (int32_t f = 0; f < kFrames; ++f)
    frames.push_back(f);
  return frames;
}

void BM_AviReaderSequential(benchmark::State& state) {
  RunReader(state, kVideos[state.range(0)], EveryFrame());
}
void BM_LibavSequential(benchmark::State& state) { RunLibav(state, kVideos[state.range(0)], false); }
void BM_AviReaderRandom(benchmark::State& state) {
  RunReader(state, kVideos[state.range(0)], RandomTargets());
}
void BM_LibavRandom(benchmark::State& state) { RunLibav(state, kVideos[state.range(0)], true); }

// Argument 0: Cinepak 320x240; 1: MS Video 1 640x480.
BENCHMARK(BM_AviReaderSequential)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavSequential)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviReaderRandom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavRandom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench

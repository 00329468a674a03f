// Sound: the mixer with 21 voices for 10 s of output against SDL2's own mixing of the same
// voices; the ADPCM path of the WAV streams against libavcodec decoding the same file directly
// (the bytes must be identical); Ogg streaming through our stream callbacks against vorbisfile's
// own file reader.
#include "benchmarks.h"
#include "globalstate.h"
#include "skip.h"

#include "fixtures/audio/audiofixtures.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "sound/soundstream.h"
#include "utils/stream.h"

#include <SDL.h>

#include <benchmark/benchmark.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr uint32_t kMixSeconds = 10;
constexpr uint32_t kVoices = 21;
constexpr uint32_t kMonoVoices = 10; // 22050 Hz mono with pan; the rest 44100 Hz stereo

// The clock the lazy output mixes against, moved by hand.
class BenchClock : public platform::ClockSource {
public:
  uint32_t now = 0;
  uint32_t PreciseMs() override { return now; }
  uint32_t CoarseMs() override { return now; }
  uint64_t HighResCounter() override { return uint64_t{now} * 1000; }
  uint64_t HighResFrequency() override { return 1000000; }
  platform::LocalTime Now() override { return {}; }
};

platform::WaveFormat Pcm(uint32_t rate, uint16_t channels) {
  platform::WaveFormat f;
  f.formatTag = platform::kWaveFormatPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(channels * 2);
  f.avgBytesPerSec = rate * f.blockAlign;
  f.bitsPerSample = 16;
  return f;
}

// Buffer lengths of the device's pools: 16 pooled of 2 s, 2 static of 2 s, 2 music of 10 s, the
// video sound of 1 s.
float VoiceSeconds(uint32_t i) { return i < 18 ? 2.0f : i < 20 ? 10.0f : 1.0f; }

void BM_SoundMix(benchmark::State& state) {
  GlobalStateScope scope(state);
  BenchClock clock;
  platform::ClockSource* previous = platform::SetClockSource(&clock);
  platform::SetAudioSettings(platform::AudioSettings{platform::AudioOutput::Null, {}, {}});
  platform::AudioDevice* device = nullptr;
  if (platform::AudioDeviceCreate(&device) != platform::kAudioOk) {
    SkipRun(state, "no device");
    return;
  }
  platform::AudioBufferDesc primaryDesc;
  primaryDesc.flags = platform::kBufferPrimary;
  platform::AudioBuffer* primary = nullptr;
  device->CreateSoundBuffer(primaryDesc, &primary);
  std::vector<platform::AudioBuffer*> voices;
  for (uint32_t i = 0; i < kVoices; ++i) {
    const bool mono = i % 2 == 1 && i < 2 * kMonoVoices;
    const platform::WaveFormat f = mono ? Pcm(22050, 1) : Pcm(44100, 2);
    const uint32_t frames = static_cast<uint32_t>(VoiceSeconds(i) * static_cast<float>(f.samplesPerSec));
    const std::vector<int16_t> tone = fixtures::TestTone(frames, f.channels, i + 1);
    platform::AudioBufferDesc desc;
    desc.flags = platform::kBufferCtrlVolume | platform::kBufferCtrlPan | platform::kBufferLocSoftware;
    desc.bufferBytes = frames * f.blockAlign;
    desc.format = &f;
    platform::AudioBuffer* b = nullptr;
    device->CreateSoundBuffer(desc, &b);
    void* p1;
    void* p2;
    uint32_t n1;
    uint32_t n2;
    b->Lock(0, 0, &p1, &n1, &p2, &n2, platform::kLockEntireBuffer);
    std::memcpy(p1, tone.data(), n1);
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-602);
    if (mono)
      b->SetPan(i % 4 == 1 ? -2500 : 2500);
    b->Play(0, 0, platform::kPlayLooping);
    voices.push_back(b);
  }
  primary->Play(0, 0, platform::kPlayLooping);
  for (auto _ : state) {
    clock.now += kMixSeconds * 1000;
    uint32_t status = 0;
    primary->GetStatus(&status); // mixes the 10 s
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * kMixSeconds * 44100);
  for (platform::AudioBuffer* b : voices)
    b->Release();
  primary->Release();
  device->Release();
  platform::SetClockSource(previous);
}
BENCHMARK(BM_SoundMix)->Unit(benchmark::kMillisecond);

// The peer: SDL2 mixes the same voices, each already at the output format (SDL's mixer has no
// rate conversion of its own), at the same volume, in chunks of 1024 frames as its callback does.
void BM_SoundMixSdl(benchmark::State& state) {
  const uint32_t outputFrames = kMixSeconds * 44100;
  std::vector<std::vector<int16_t>> voices;
  for (uint32_t i = 0; i < kVoices; ++i) {
    const uint32_t frames = static_cast<uint32_t>(VoiceSeconds(i) * 44100.0f);
    voices.push_back(fixtures::TestTone(frames, 2, i + 1));
  }
  constexpr uint32_t kChunk = 1024;
  std::vector<int16_t> out(kChunk * 2);
  std::vector<uint32_t> cursor(kVoices, 0);
  for (auto _ : state) {
    for (uint32_t done = 0; done < outputFrames; done += kChunk) {
      const uint32_t n = std::min(kChunk, outputFrames - done);
      std::memset(out.data(), 0, n * 4);
      for (uint32_t v = 0; v < kVoices; ++v) {
        const uint32_t frames = static_cast<uint32_t>(voices[v].size() / 2);
        uint32_t left = n;
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        while (left > 0) {
          const uint32_t m = std::min(left, frames - cursor[v]);
          SDL_MixAudioFormat(dst, reinterpret_cast<const uint8_t*>(voices[v].data() + 2 * cursor[v]),
                             AUDIO_S16LSB, m * 4, SDL_MIX_MAXVOLUME / 2);
          dst += m * 4;
          left -= m;
          cursor[v] = (cursor[v] + m) % frames;
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * outputFrames);
}
BENCHMARK(BM_SoundMixSdl)->Unit(benchmark::kMillisecond);

// ---- ADPCM ----

const char* kEncoders[2] = {"adpcm_ima_wav", "adpcm_ms"};

// 60 s of 44100 Hz stereo, encoded once per encoder.
const std::string& AdpcmFile(int which) {
  static std::string files[2];
  if (files[which].empty())
    files[which] = fixtures::EncodeWav(kEncoders[which], 2, 44100, fixtures::TestTone(60 * 44100, 2, 9));
  return files[which];
}

// Both decoders append to a string that the benchmark keeps from one iteration to the next, so
// that neither pays for growing it (fresh pages of a growing string cost more than decoding on a
// loaded machine).
void DecodeOurs(const std::string& wav, std::string& out) {
  out.clear();
  cRefPtr<Stream> source = AdoptRef<Stream>(
      new MemoryBlockStream(static_cast<const void*>(wav.data()), static_cast<int32_t>(wav.size())));
  cRefPtr<SoundStreamCompressed> stream = AdoptRef(new SoundStreamCompressed(0, 1));
  if (!stream->Open(source.Get()))
    return;
  std::vector<uint8_t> piece(88200);
  uint32_t position = 0;
  for (uint32_t n;
       (n = stream->Read(static_cast<uint32_t>(piece.size()), piece.data(), position, false)) > 0;)
    out.append(reinterpret_cast<const char*>(piece.data()), n);
}

// libavcodec on the data chunk, block by block, into interleaved 16-bit samples.
void DecodeDirect(const std::string& wav, std::string& out) {
  out.clear();
  const size_t fmtSize = static_cast<uint8_t>(wav[16]) | (static_cast<uint8_t>(wav[17]) << 8);
  const uint8_t* fmt = reinterpret_cast<const uint8_t*>(wav.data()) + 20;
  const int channels = fmt[2];
  const int align = fmt[12] | (fmt[13] << 8);
  const int extra = fmt[16] | (fmt[17] << 8);
  const size_t dataAt = 20 + fmtSize + (fmtSize & 1) + 8;
  const AVCodec* codec = avcodec_find_decoder(fmt[0] == 2 ? AV_CODEC_ID_ADPCM_MS : AV_CODEC_ID_ADPCM_IMA_WAV);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = 44100;
  av_channel_layout_default(&c->ch_layout, channels);
  c->block_align = align;
  c->bits_per_coded_sample = 4;
  c->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(extra) + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(c->extradata, fmt + 18, static_cast<size_t>(extra));
  c->extradata_size = extra;
  avcodec_open2(c, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> block(static_cast<size_t>(align) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::vector<int16_t> pcm;
  for (size_t at = dataAt; at + static_cast<size_t>(align) <= wav.size(); at += static_cast<size_t>(align)) {
    std::memcpy(block.data(), wav.data() + at, static_cast<size_t>(align));
    packet->data = block.data();
    packet->size = align;
    avcodec_send_packet(c, packet);
    while (avcodec_receive_frame(c, frame) == 0) {
      const size_t n = static_cast<size_t>(frame->nb_samples);
      pcm.resize(n * static_cast<size_t>(channels));
      const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
      for (int ch = 0; ch < channels; ++ch) {
        const int16_t* src = reinterpret_cast<const int16_t*>(frame->extended_data[planar ? ch : 0]);
        for (size_t i = 0; i < n; ++i)
          pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] =
              planar ? src[i] : src[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
      }
      out.append(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
      av_frame_unref(frame);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
}

void BM_AdpcmOurs(benchmark::State& state) {
  GlobalStateScope scope(state);
  const std::string& wav = AdpcmFile(static_cast<int>(state.range(0)));
  std::string ours, direct;
  DecodeOurs(wav, ours);
  DecodeDirect(wav, direct);
  if (ours.empty() || ours != direct) {
    SkipRun(state, "the decoded bytes differ from libavcodec's");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    DecodeOurs(wav, ours);
    bytes += ours.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(kEncoders[state.range(0)]);
}
BENCHMARK(BM_AdpcmOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AdpcmLibavcodec(benchmark::State& state) {
  const std::string& wav = AdpcmFile(static_cast<int>(state.range(0)));
  std::string direct;
  DecodeDirect(wav, direct);
  size_t bytes = 0;
  for (auto _ : state) {
    DecodeDirect(wav, direct);
    bytes += direct.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(kEncoders[state.range(0)]);
}
BENCHMARK(BM_AdpcmLibavcodec)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Ogg ----

// 60 s of 44100 Hz stereo as an Ogg file in the work directory.
const std::string& OggPath() {
  static std::string path;
  if (path.empty()) {
    path = WorkDirectory() + "/music.ogg";
    const std::string bytes = fixtures::EncodeOgg(2, 44100, fixtures::TestTone(60 * 44100, 2, 4));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

void BM_OggOurs(benchmark::State& state) {
  GlobalStateScope scope(state);
  OggPath(); // writes the file once
  std::vector<uint8_t> piece(88200);
  size_t bytes = 0;
  for (auto _ : state) {
    // The engine's names are relative to its start directory, the work directory.
    cRefPtr<Stream> file = AdoptRef(CreateFileStream("music.ogg", 0, 0));
    cRefPtr<SoundStreamOgg> stream = AdoptRef(new SoundStreamOgg);
    if (!file || !stream->Open(file.Get())) {
      SkipRun(state, "cannot open the Ogg file");
      return;
    }
    uint32_t position = 0;
    for (uint32_t n;
         (n = stream->Read(static_cast<uint32_t>(piece.size()), piece.data(), position, false)) > 0;)
      bytes += n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OggOurs)->Unit(benchmark::kMillisecond);

void BM_OggVorbisfile(benchmark::State& state) {
  GlobalStateScope scope(state);
  const std::string& path = OggPath();
  std::vector<char> piece(88200);
  size_t bytes = 0;
  for (auto _ : state) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
      SkipRun(state, "ov_fopen failed");
      return;
    }
    // The same pieces as a streaming refill asks for, filled by repeated ov_read calls.
    for (bool more = true; more;) {
      size_t filled = 0;
      while (filled < piece.size()) {
        int bitstream = 0;
        const long n = ov_read(&file, piece.data() + filled, static_cast<int>(piece.size() - filled), 0, 2, 1,
                               &bitstream);
        if (n <= 0) {
          more = false;
          break;
        }
        filled += static_cast<size_t>(n);
      }
      bytes += filled;
    }
    ov_clear(&file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OggVorbisfile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench

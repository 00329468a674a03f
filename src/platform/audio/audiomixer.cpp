// The mix: per voice, linear interpolation in Q16 between source frames (exact halves for
// 22050 Hz), a Q16 gain per channel rounded to nearest, a plain int32 sum of all voices and one
// clamp at the end, so the result does not depend on the order of the voices.
#include "platform/audio/audiomixer.h"

#include "platform/audio/audiodevice.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct GainTable {
  int32_t gains[10001];
  GainTable() {
    for (int i = 0; i <= 10000; ++i)
      gains[i] = static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, -i / 2000.0)));
  }
};

const GainTable& Gains() {
  static const GainTable table;
  return table;
}

int32_t GainOf(int32_t attenuation) {
  if (attenuation <= kVolumeMin)
    return 0;
  if (attenuation >= 0)
    return 65536;
  return Gains().gains[-attenuation];
}

inline int32_t Scale(int32_t sample, int32_t gain) { return (sample * gain + 0x8000) >> 16; }

inline int32_t Sample(const AudioVoice& voice, uint32_t frame, int channel) {
  const size_t index = static_cast<size_t>(frame) * voice.channels + static_cast<size_t>(channel);
  if (voice.bits == 16)
    return voice.storage[index];
  return (static_cast<int32_t>(voice.Bytes()[index]) - 128) * 256;
}

// The straight path: a 16-bit source at the output rate, on a whole frame.
void MixDirect(const AudioVoice& voice, uint32_t first, uint32_t count, int32_t* acc) {
  const int16_t* src = voice.storage.data();
  const int32_t gl = voice.gainLeft;
  const int32_t gr = voice.gainRight;
  if (voice.channels == 2) {
    src += static_cast<size_t>(first) * 2;
    for (uint32_t i = 0; i < count; ++i) {
      acc[2 * i] += Scale(src[2 * i], gl);
      acc[2 * i + 1] += Scale(src[2 * i + 1], gr);
    }
  } else {
    src += first;
    for (uint32_t i = 0; i < count; ++i) {
      acc[2 * i] += Scale(src[i], gl);
      acc[2 * i + 1] += Scale(src[i], gr);
    }
  }
}

} // namespace

int32_t AttenuationGain(int32_t hundredths) { return GainOf(-hundredths); }

void ComputeGains(int32_t volume, int32_t pan, int32_t& left, int32_t& right) {
  left = GainOf(volume - std::max(0, pan));
  right = GainOf(volume - std::max(0, -pan));
}

void AudioVoice::Arrive(uint32_t frame) {
  if (silentNotifications)
    return;
  for (const Notification& n : notifications)
    if (n.frame == frame)
      n.event->Set();
}

void MixVoice(AudioVoice& voice, int32_t* acc, uint32_t frames) {
  if (voice.frames == 0) {
    voice.playing = false;
    return;
  }
  // 16-bit samples are little-endian in the buffer and read as host words: every target is
  // little-endian.
  const bool direct = voice.bits == 16 && voice.stepQ16 == 65536;
  uint32_t done = 0;
  while (done < frames && voice.playing) {
    const uint32_t startFrame = voice.Frame();
    if (direct && (voice.positionQ16 & 0xffff) == 0) {
      const uint32_t count = std::min(frames - done, voice.frames - startFrame);
      MixDirect(voice, startFrame, count, acc + 2 * static_cast<size_t>(done));
      done += count;
      voice.positionQ16 += static_cast<uint64_t>(count) << 16;
    } else {
      // Frame by frame up to the end of the source or of the request.
      const uint64_t endQ16 = static_cast<uint64_t>(voice.frames) << 16;
      while (done < frames && voice.positionQ16 < endQ16) {
        const uint32_t k = voice.Frame();
        const int32_t frac = static_cast<int32_t>(voice.positionQ16 & 0xffff);
        const uint32_t next = k + 1 < voice.frames ? k + 1 : (voice.looping ? 0 : k);
        int32_t out[2] = {0, 0};
        for (int c = 0; c < voice.channels; ++c) {
          const int32_t a = Sample(voice, k, c);
          const int32_t b = frac ? Sample(voice, next, c) : a;
          out[c] = a + (((b - a) * frac) >> 16);
        }
        if (voice.channels == 1)
          out[1] = out[0];
        acc[2 * done] += Scale(out[0], voice.gainLeft);
        acc[2 * done + 1] += Scale(out[1], voice.gainRight);
        ++done;
        voice.positionQ16 += voice.stepQ16;
      }
    }
    // Arrivals at the frames the cursor reached in this stretch.
    const uint32_t reached = std::min(voice.Frame(), voice.frames - 1);
    if (!voice.silentNotifications)
      for (const AudioVoice::Notification& n : voice.notifications)
        if (n.frame > startFrame && n.frame <= reached)
          n.event->Set();
    if (voice.Frame() >= voice.frames) {
      if (voice.looping) {
        voice.positionQ16 -= static_cast<uint64_t>(voice.frames) << 16;
        voice.Arrive(0);
      } else {
        voice.playing = false;
        voice.positionQ16 = 0;
        if (!voice.silentNotifications)
          for (AudioEvent* event : voice.stopEvents)
            event->Set();
      }
    }
  }
}

void MixVoices(AudioVoice* const* voices, size_t count, int16_t* out, uint32_t frames,
               std::vector<int32_t>& scratch) {
  const size_t samples = static_cast<size_t>(frames) * 2;
  if (scratch.size() < samples)
    scratch.resize(samples);
  std::fill(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(samples), 0);
  for (size_t i = 0; i < count; ++i)
    if (voices[i]->playing)
      MixVoice(*voices[i], scratch.data(), frames);
  for (size_t i = 0; i < samples; ++i)
    out[i] = static_cast<int16_t>(std::clamp(scratch[i], -32768, 32767));
}

} // namespace platform

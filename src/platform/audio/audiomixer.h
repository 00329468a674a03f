// The software mixer behind the sound buffers: the state of one playing source and the mix of
// all of them into 44100 Hz stereo with exact integer arithmetic, so that the output for known
// inputs can be computed by hand.
#pragma once

#include "platform/audio/audioevents.h"

#include <cstdint>
#include <vector>

namespace platform {

// One secondary buffer as the mixer sees it. The position counts source frames in Q16, so a
// 22050 Hz source moves half a frame per output frame.
struct AudioVoice {
  // The buffer's bytes, held as 16-bit words so that 16-bit samples are read as what they are.
  std::vector<int16_t> storage;
  uint32_t frames = 0;
  uint16_t channels = 2;
  uint16_t bits = 16;
  uint32_t stepQ16 = 65536;
  bool playing = false;
  bool looping = false;
  uint64_t positionQ16 = 0;
  int32_t gainLeft = 65536;
  int32_t gainRight = 65536;
  // Events to signal when the play cursor arrives at a frame, and at the end of a one-shot play.
  struct Notification {
    uint32_t frame;
    AudioEvent* event;
  };
  std::vector<Notification> notifications;
  std::vector<AudioEvent*> stopEvents;
  bool silentNotifications = false;

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(storage.data()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(storage.data()); }
  uint32_t Frame() const { return static_cast<uint32_t>(positionQ16 >> 16); }
  // Signals the notifications at the frame (an arrival there).
  void Arrive(uint32_t frame);
};

// Gains of a volume and a pan in hundredths of a decibel: pan attenuates the far side only.
void ComputeGains(int32_t volume, int32_t pan, int32_t& left, int32_t& right);

// Adds one voice's next frames into the accumulator (interleaved stereo, int32), advancing its
// cursor, wrapping or ending it and signalling its notifications.
void MixVoice(AudioVoice& voice, int32_t* accumulator, uint32_t frames);

// Mixes the playing voices into frames of interleaved 16-bit stereo, clamped once after the sum.
// The scratch accumulator grows to the frame count.
void MixVoices(AudioVoice* const* voices, size_t count, int16_t* out, uint32_t frames,
               std::vector<int32_t>& scratch);

} // namespace platform

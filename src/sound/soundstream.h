// Sources of 16-bit PCM that the sound buffers pull in pieces: WAV files (PCM read directly,
// other formats converted by the audio compression manager), Ogg Vorbis files through
// vorbisfile, and playlists that chain other streams in random order (the game's music). The
// read position belongs to the caller, so a stream that reads its file at absolute offsets can
// feed several buffers at once.
#pragma once

#include "platform/acm/acm.h"
#include "sound/wavreader.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

class PooledSoundBuffer;

class SoundStream : public cRefCounted {
public:
  // Writes up to count bytes of PCM (interleaved when stereo) from the position on, advancing
  // it. Position 0 is the start and resets the play time. With loop the stream restarts at its
  // end and goes on; without, it answers short at the end and 0 after it.
  virtual uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) = 0;
  // The length in sample frames; 0 when the stream cannot tell.
  virtual uint32_t GetLength() = 0;
  // Seconds of sound delivered since the stream was last at position 0.
  virtual float GetTime() { return 0.0f; }
  // A new stream over the same sound (one reference), or null when this kind cannot be copied.
  virtual SoundStream* Clone() = 0;
  virtual bool IsStereo() = 0;
  virtual int32_t GetSampleRate() = 0;

  // Whether a buffer plays the stream now (streams of mode 0 never answer yes).
  bool IsPlaying();
  void StopIfPlaying();

  // Exclusive group (0 none): every stream of the group stops before one of it starts.
  int32_t group = 0;
  SoundStream* nextInGroup = nullptr;
  // 1: one playback at a time; starting it again stops the running one.
  int32_t mode = 0;
  // The steal passes that may take a buffer playing this stream: 0 every pass.
  uint32_t channelFlags = 0;
  // The buffer that started the stream last; null when idle.
  PooledSoundBuffer* owner = nullptr;
};

// A RIFF WAV file: 16-bit PCM at 44100 or 22050 Hz read in place, any other format converted
// block by block.
class SoundStreamCompressed : public SoundStream {
public:
  static constexpr uint32_t kDestinationSize = 65536;
  static constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

  SoundStreamCompressed(int32_t group, int32_t mode);
  ~SoundStreamCompressed() override;

  // Opens the file on the stream (callers always pass one). PCM needs one or two channels,
  // 16 bits and 44100 or 22050 Hz; other formats need mode 1 and a converter.
  bool Open(Stream* source);
  // Opens any WAV file for decoding it whole, whatever its rate: 16-bit PCM is read in place,
  // every other format (PCM of other sample sizes too) is converted to 16-bit PCM.
  bool OpenForDecoding(Stream* source);
  // One conversion of the waiting source bytes; first starts the converter afresh.
  bool ConvertBlock(bool first);

  uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) override;
  uint32_t GetLength() override;
  float GetTime() override { return time; }
  SoundStream* Clone() override;
  bool IsStereo() override { return reader.format.channels == 2; }
  int32_t GetSampleRate() override { return static_cast<int32_t>(reader.format.samplesPerSec); }

  bool IsPcm() const { return reader.format.formatTag == platform::kWaveFormatPcm; }
  // The data is 16-bit PCM read as it is stored; otherwise it goes through the conversion.
  bool readInPlace = false;

  WavReader reader;
  platform::AcmStream* acmStream = nullptr;
  uint32_t sourceBlock = 16384;
  uint32_t destinationSize = kDestinationSize;
  std::vector<uint8_t> sourceBuffer;
  std::vector<uint8_t> destinationBuffer;
  std::vector<uint8_t> sourceFormat;
  std::vector<uint8_t> destinationFormat;
  platform::AcmStreamHeader header;
  uint32_t sourceFill = 0;
  uint32_t destinationLeft = 0;
  uint32_t destinationOffset = 0;
  // The PCM bytes of one source block; 0 when the format has no fixed blocks.
  uint32_t blockPcm = 0;
  float time = 0.0f;
  cRefPtr<Stream> source;
  // The converter's report of damaged data went to mok.log; it goes there once per stream.
  bool damageReported = false;

private:
  bool OpenAs(Stream* source, bool anyFormat);
  uint32_t ReadPcm(uint32_t count, uint8_t* destination, uint32_t& position, bool loop);
  uint32_t ReadConverted(uint32_t count, uint8_t* destination, uint32_t& position, bool loop);
  // ConvertBlock of the first sourceBytes of sourceBuffer with the PCM written to target
  // (destinationBuffer, or a caller's destination with room bytes).
  bool ConvertInto(bool first, uint8_t* target, uint32_t sourceBytes, uint32_t room);
  void ForgetConversion();
};

// An Ogg Vorbis file decoded by vorbisfile, read through the program's streams.
class SoundStreamOgg : public SoundStream {
public:
  SoundStreamOgg();
  ~SoundStreamOgg() override;

  // Opens the decoder on the stream; false when it is no Vorbis file or its rate is neither
  // 44100 nor 22050 Hz (the stream is then unusable and its creator drops it).
  bool Open(Stream* source);
  // Opens any WAV file for decoding it whole, whatever its rate: 16-bit PCM is read in place,
  // every other format (PCM of other sample sizes too) is converted to 16-bit PCM.
  bool OpenForDecoding(Stream* source);

  uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) override;
  uint32_t GetLength() override { return static_cast<uint32_t>(totalFrames); }
  float GetTime() override { return time; }
  SoundStream* Clone() override;
  bool IsStereo() override { return channels == 2; }
  int32_t GetSampleRate() override { return rate; }

  OggVorbis_File file;
  ov_callbacks callbacks;
  int32_t totalFrames = 0;
  int32_t rate = 0;
  int32_t channels = 0;
  float time = 0.0f;
  cRefPtr<Stream> source;
};

// Tracks played one after another: in random order without playing one twice in a row, falling
// back to one sequential pass when the tracks keep delivering nothing.
class SoundStreamPlaylist : public SoundStream {
public:
  struct Entry {
    cRefPtr<SoundStream> stream;
    uint32_t position = 0;
  };

  // group 0, mode 1; the tracks in the order of the music list.
  explicit SoundStreamPlaylist(const std::vector<cRefPtr<SoundStream>>& tracks);

  uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) override;
  uint32_t GetLength() override { return 0; }
  SoundStream* Clone() override;
  bool IsStereo() override;
  int32_t GetSampleRate() override;

  std::vector<Entry> entries;
  uint32_t current = 0;

private:
  uint32_t PickRandom() const;
};

// The reader of RIFF WAV files ("WAVE", or "WAVX" as the conversion tool rewrites them) through
// the program's streams, serving the sample data by absolute position, and the callbacks through
// which vorbisfile reads an Ogg file from a stream.
#pragma once

#include "platform/audio/audiodevice.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The header of a WAV file and its data window. The format is the "fmt " payload's first 18
// bytes (zero-filled when shorter); the rest of the payload is kept as extra bytes.
class WavReader : public cRefCounted {
public:
  // Parses the header. With no stream it lets go of the one it holds and answers true. A failed
  // Open leaves the stream held before in place.
  bool Open(Stream* stream);
  // Up to count bytes of the data window from position on; 0 at or past its end.
  uint32_t Read(uint32_t position, uint8_t* destination, uint32_t count);

  // Stream position of the first data byte (0: none), and the data size, rounded down to whole
  // sample frames and to what the file holds.
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  // WAVX: the decoded length in sample frames; WAVE: 0.
  uint32_t frames = 0;
  cRefPtr<Stream> stream;
  platform::WaveFormat format;
  std::vector<uint8_t> extra;
  uint32_t extraSize = 0;
};

// The I/O callbacks of vorbisfile over a Stream: the data source is the Stream itself. Seek
// answers 0 or -1 and read clears errno, as vorbisfile expects.
size_t OggReadCallback(void* destination, size_t size, size_t count, void* source);
int OggSeekCallback(void* source, int64_t offset, int whence);
int OggCloseCallback(void* source);
long OggTellCallback(void* source);

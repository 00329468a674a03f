// The WAV chunk walk. Sizes in the file are checked against the stream: the walk ends at the end
// of the RIFF body or of the file, whichever comes first (for WAVX, whose size field holds the
// frame count, at the end of the file); a data chunk cut short by the end of the file is taken
// as far as it goes; and the data window covers whole sample frames only.
#include "sound/wavreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

bool ReadExactly(Stream& s, void* destination, int32_t count) { return s.Read(destination, count) == count; }

} // namespace

bool WavReader::Open(Stream* source) {
  extra.clear();
  extraSize = 0;
  if (source == nullptr) {
    stream = nullptr;
    return true;
  }
  dataOffset = 0;
  dataSize = 0;

  uint8_t head[8];
  if (!ReadExactly(*source, head, 8) || std::memcmp(head, "RIFF", 4) != 0)
    return false;
  frames = Get32(head + 4);
  uint8_t form[4];
  if (!ReadExactly(*source, form, 4))
    return false;
  const int64_t streamSize = source->Size();
  int64_t end;
  if (std::memcmp(form, "WAVE", 4) == 0) {
    end = std::min<int64_t>(int64_t{Get32(head + 4)} + 8, streamSize);
    frames = 0;
  } else if (std::memcmp(form, "WAVX", 4) == 0) {
    end = streamSize;
  } else {
    return false;
  }
  format = platform::WaveFormat{};

  while (source->Tell() < end) {
    uint8_t chunk[8];
    if (!ReadExactly(*source, chunk, 8))
      return false;
    const uint32_t size = Get32(chunk + 4);
    const int64_t here = source->Tell();
    const int64_t left = streamSize - here;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t bytes[18] = {};
      const int32_t n = static_cast<int32_t>(std::min<uint32_t>(size, 18));
      if (!ReadExactly(*source, bytes, n))
        return false;
      format = platform::ReadWaveFormat(bytes, static_cast<uint32_t>(n));
      extraSize = size > 18 ? size - 18 : 0;
      if (extraSize > 0) {
        if (int64_t{extraSize} > left - n)
          return false;
        extra.resize(extraSize);
        if (!ReadExactly(*source, extra.data(), static_cast<int32_t>(extraSize)))
          return false;
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      dataOffset = static_cast<uint32_t>(here);
      dataSize = static_cast<uint32_t>(std::min<int64_t>(size, left));
      if (int64_t{size} >= left) // the data runs to the end of the file
        break;
      if (!source->Seek(static_cast<int32_t>(size), 1))
        return false;
    } else {
      if (int64_t{size} > left || !source->Seek(static_cast<int32_t>(size), 1))
        return false;
    }
    // The pad byte after an odd payload; a file may end without it.
    if ((size & 1) && source->Tell() < streamSize && !source->Seek(1, 1))
      return false;
  }

  if (format.formatTag == 0 && format.channels == 0)
    return false;
  if (dataOffset == 0)
    return false;
  if (format.blockAlign > 1)
    dataSize -= dataSize % format.blockAlign;
  if (!source->Seek(static_cast<int32_t>(dataOffset), 0))
    return false;
  stream = source;
  return true;
}

uint32_t WavReader::Read(uint32_t position, uint8_t* destination, uint32_t count) {
  if (!stream || position >= dataSize)
    return 0;
  const uint32_t n = std::min(count, dataSize - position);
  const int32_t got =
      stream->ReadAt(destination, static_cast<int32_t>(dataOffset + position), static_cast<int32_t>(n));
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

size_t OggReadCallback(void* destination, size_t size, size_t count, void* source) {
  // vorbisfile takes a short read with errno set for an error, not for the end of the file.
  errno = 0;
  if (size == 0 || count == 0)
    return 0;
  const size_t want = std::min<size_t>(size * count, INT32_MAX);
  const int32_t n = static_cast<Stream*>(source)->Read(destination, static_cast<int32_t>(want));
  return n > 0 ? static_cast<size_t>(n) / size : 0;
}

int OggSeekCallback(void* source, int64_t offset, int whence) {
  Stream* s = static_cast<Stream*>(source);
  // Our end-relative seeks count back from the end, the C library's count forward.
  const int64_t value = whence == 2 ? -offset : offset;
  if (value < INT32_MIN || value > INT32_MAX || whence < 0 || whence > 2)
    return -1;
  return s->Seek(static_cast<int32_t>(value), whence) ? 0 : -1;
}

int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* source) { return static_cast<Stream*>(source)->Tell(); }

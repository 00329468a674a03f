// AVI video files: the structure checks, the main and stream headers, the frame index, an
// output format agreed with a Video for Windows decompressor, and any frame decoded and
// converted into a destination picture.
#pragma once

#include "directx/surface.h"
#include "platform/vfw/vfw.h"
#include "sound/riff.h"

#include <cstdint>
#include <string>
#include <vector>

// One "strl" list: the stream header and a copy of the stream format.
struct AviStreamInfo {
  uint8_t header[64] = {};
  std::vector<uint8_t> format;
  uint32_t formatSize = 0;

  uint32_t FccType() const;
  uint32_t FccHandler() const;
  uint32_t SuggestedBufferSize() const;
};

// An entry of the "idx1" frame index.
struct AviIndexEntry {
  uint32_t chunkId = 0;
  uint32_t flags = 0;
  // Of the frame's chunk header, from the list type of the "movi" list.
  uint32_t offset = 0;
  uint32_t length = 0;
};

class AviReader : public RiffFile {
public:
  static constexpr uint32_t kKeyFrame = 0x10;
  static constexpr uint32_t kListEntry = 0x1;
  // Frames wider or taller than this are refused as damage.
  static constexpr int32_t kLargestSide = 4096;

  AviReader() = default;
  ~AviReader() override;

  // Open option of the content tools: a file may carry streams besides its one video stream
  // (a sound track); the index then keeps the video stream's entries only.
  static constexpr uint32_t kAllowOtherStreams = 1;

  // Opens the file (archives first, then the disk) and loads its headers and index.
  bool Open(const std::string& fileName);
  // The same on a stream that is open already; the name is the one the messages give.
  bool Open(Stream* video, const std::string& fileName, uint32_t options);
  // Agrees an output format for surfaces of this one's pixel format (the video's size) with a
  // decompressor and makes the buffers ready.
  bool OpenDecompressor(cSurface* surface);
  // Decodes a frame (clamped to the video) and copies it into the surface at (x, y), clipped to
  // the surface. A whole frame that the surface takes row for row is decoded straight into it.
  bool ReadFrame(int32_t frame, cSurface* surface, int32_t x, int32_t y);
  void Close();

  std::vector<AviStreamInfo> streams;
  cRefPtr<Stream> file;
  std::vector<AviIndexEntry> index;
  std::vector<uint8_t> sourceBuffer;
  uint32_t sourceBufferSize = 0;
  std::vector<uint8_t> destBuffer;
  vfw::HIC decompressor = 0;
  bool begun = false;
  const AviStreamInfo* sourceFormat = nullptr;
  vfw::BitmapInfo destFormat;
  int32_t lastDecodedFrame = -1;
  uint32_t moviOffset = 0;
  bool extendedApi = false;
  uint32_t destStride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameCount = 0;
  float framesPerSecond = 25.0f;
  int32_t redShift = 0, greenShift = 0, blueShift = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  uint8_t surfaceBytesPerPixel = 0;
  int32_t conversionMode = 0;
  // The last decoded frame went straight into a surface: destBuffer does not hold it.
  bool destBufferStale = false;
  // A frame the decompressor refused was logged; once per opened decompressor.
  bool decodeFailureLogged = false;

private:
  bool Fail(const std::string& fileName, const char* text);
  void LogDecodeFailure(int32_t result);
  // The bytes of a chunk's data that the file really holds.
  int64_t ChunkBytesInFile(const RiffChunk& chunk) const;
  // The first totalFrames index entries of one stream; false when the index has fewer.
  bool ReadVideoEntries(const RiffChunk& idx1, int32_t videoStream, uint32_t totalFrames);
  void CloseDecompressor();
  // Decodes from the key frame (or the last decoded frame) up to the frame; the wanted frame's
  // picture goes to direct, a top-down picture of destStride bytes a row, when it is not null.
  bool DecodeUpTo(int32_t frame, uint8_t* direct);
  void CopyToSurface(const platform::SurfaceLock& lock, int32_t x, int32_t y) const;
  vfw::ICDECOMPRESSEX MakeDecompressEx(uint32_t flags, const vfw::BitmapInfo& source, const void* data);
};

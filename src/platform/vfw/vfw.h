// Video for Windows decompression, our own layer: decompressor handles that a reader locates
// for a source and an output format, begins, feeds frame by frame and closes, the bitmap
// headers they take, and the registry of decompressors. The real decompressors decode through
// libavcodec and libswscale (avdecompressor.cpp); tests put their own ahead of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vfw {

// Four characters as a 32-bit value, the first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t MakeFourCC(const char (&code)[5]) {
  return MakeFourCC(code[0], code[1], code[2], code[3]);
}

// A little-endian 32-bit value of a format block or a chunk header.
inline uint32_t ReadU32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Compression codes of a bitmap header that are not FourCCs.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint32_t ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');
constexpr uint32_t ICMODE_DECOMPRESS = 2;

// Messages.
constexpr uint32_t ICM_DECOMPRESS_BEGIN = 0x400C;
constexpr uint32_t ICM_DECOMPRESS = 0x400D;
constexpr uint32_t ICM_DECOMPRESS_END = 0x400E;
constexpr uint32_t ICM_DECOMPRESSEX_BEGIN = 0x403C;
constexpr uint32_t ICM_DECOMPRESSEX = 0x403E;
constexpr uint32_t ICM_DECOMPRESSEX_END = 0x403F;

// Results.
constexpr int32_t ICERR_OK = 0;
constexpr int32_t ICERR_UNSUPPORTED = -1;
constexpr int32_t ICERR_BADFORMAT = -2;
constexpr int32_t ICERR_BADHANDLE = -8;
constexpr int32_t ICERR_ERROR = -100;

// Flags of one decompression.
constexpr uint32_t ICDECOMPRESS_NOTKEYFRAME = 0x08000000;
constexpr uint32_t ICDECOMPRESS_NULLFRAME = 0x10000000;
constexpr uint32_t ICDECOMPRESS_PREROLL = 0x20000000;

// The 40-byte bitmap header of a video format, in memory. A positive height means the rows
// run bottom-up.
struct BitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// A video format: the header and what follows it. For a source that is the rest of the
// stream's format block (palette, colour masks or codec data) and biSizeImage carries the size
// of the compressed frame at hand; an output format with BI_BITFIELDS carries its three masks.
struct BitmapInfo {
  BitmapInfoHeader header;
  uint32_t masks[3] = {0, 0, 0}; // red, green, blue
  const uint8_t* extra = nullptr;
  uint32_t extraSize = 0;
};

// Reads a format block (little-endian): the header's fields, and as extra everything after
// biSize bytes. BI_BITFIELDS masks are taken from the extra bytes. False when the block is
// shorter than 40 bytes or its biSize is below 40 or beyond the block.
bool ReadBitmapInfo(const uint8_t* block, size_t size, BitmapInfo& out);

// Bytes per row of an uncompressed picture: bits × width rounded up to whole 32-bit words.
uint32_t DibStride(int32_t width, uint32_t bitCount);

// The parameter block of the extended messages.
struct ICDECOMPRESSEX {
  uint32_t dwFlags = 0;
  const BitmapInfo* lpbiSrc = nullptr;
  const void* lpSrc = nullptr;
  const BitmapInfo* lpbiDst = nullptr;
  void* lpDst = nullptr;
  int32_t xDst = 0, yDst = 0, dxDst = 0, dyDst = 0;
  int32_t xSrc = 0, ySrc = 0, dxSrc = 0, dySrc = 0;
};

// One open decompressor. The extended operations do by default what the plain ones do with
// the structure's formats and buffers.
class Decompressor {
public:
  virtual ~Decompressor() = default;
  virtual int32_t DecompressBegin(const BitmapInfo& in, const BitmapInfo& out) = 0;
  // Decodes one frame of in.header.biSizeImage bytes into destination, laid out as out says.
  virtual int32_t Decompress(uint32_t flags, const BitmapInfo& in, const void* data, const BitmapInfo& out,
                             void* destination) = 0;
  virtual int32_t DecompressEnd() = 0;
  virtual int32_t DecompressExBegin(const ICDECOMPRESSEX& ex);
  virtual int32_t DecompressEx(const ICDECOMPRESSEX& ex);
  virtual int32_t DecompressExEnd();
};

// Makes a decompressor for a handler FourCC, a source and an output format, or none when it
// cannot decode the source into that output.
using DecompressorFactory = std::function<std::unique_ptr<Decompressor>(
    uint32_t handler, const BitmapInfo& in, const BitmapInfo& out)>;

// While it lives, its factory is asked before the ones registered earlier and before the
// libavcodec decompressors.
class ScopedDecompressorFactory {
public:
  explicit ScopedDecompressorFactory(DecompressorFactory factory);
  ~ScopedDecompressorFactory();
  ScopedDecompressorFactory(const ScopedDecompressorFactory&) = delete;
  ScopedDecompressorFactory& operator=(const ScopedDecompressorFactory&) = delete;

private:
  uint32_t mId;
};

// A handle of an open decompressor; 0 is none.
using HIC = uint32_t;

// The first decompressor of the registry that takes the formats, opened; 0 when none does.
// Only ICTYPE_VIDEO with ICMODE_DECOMPRESS is served.
HIC ICLocate(uint32_t type, uint32_t handler, const BitmapInfo* in, const BitmapInfo* out, uint32_t mode);
// The begin messages take the source and output formats (const BitmapInfo*), the extended ones
// an ICDECOMPRESSEX* and its size; the end messages nothing. ICERR_BADHANDLE for a handle that
// is not open, ICERR_UNSUPPORTED for another message.
intptr_t ICSendMessage(HIC hic, uint32_t message, uintptr_t param1, uintptr_t param2);
int32_t ICDecompress(HIC hic, uint32_t flags, const BitmapInfo* in, const void* data, const BitmapInfo* out,
                     void* destination);
int32_t ICClose(HIC hic);
// Decompressors open at the moment.
int32_t OpenDecompressorCount();

// The file library's start and stop: a count of users, with no other effect.
void AVIFileInit();
void AVIFileExit();
int32_t AVIFileUsers();

} // namespace vfw

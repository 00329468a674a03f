// Reading AVI files and decoding their frames through the Video for Windows layer.
#include "sound/avireader.h"

#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

using vfw::ReadU32Le;

constexpr const char* kLog = "mok.log";

// Rows of a device-independent bitmap are padded to whole 32-bit words: five 24-bit pixels take 15
// bytes and the row takes 16. The sum is done in 64 bits, so a wide row does not wrap before it is
// rounded.
uint32_t RoundUp4(uint64_t bytes) { return static_cast<uint32_t>((bytes + 3) / 4 * 4); }

// A left shift for a non-negative count, a right shift for a negative one.
uint32_t ShiftBy(uint32_t value, int32_t shift) {
  // C++ leaves a shift by the full width of the type undefined; here it gives 0, as if all bits
  // had been moved out.
  if (shift >= 32 || shift <= -32)
    return 0;
  return shift >= 0 ? value << shift : value >> -shift;
}

// Trailing zero bits and the span from the lowest to the highest set bit of a channel mask.
void MaskBits(uint32_t mask, int32_t& trailing, int32_t& span) {
  // A zero mask would make both counts 32 and the span -32, so an absent channel is reported as 0
  // and 0.
  if (mask == 0) {
    trailing = 0;
    span = 0;
    return;
  }
  // For mask 0x7E0 there are 5 zero bits below and 21 above, so trailing is 5 and span is 32 - 21
  // - 5 = 6.
  trailing = std::countr_zero(mask);
  span = 32 - std::countl_zero(mask) - trailing;
}

// Lowest byte first and one byte at a time, so the target needs no alignment and a 3-byte pixel
// leaves its neighbour untouched.
void WritePixel(uint8_t* to, uint32_t value, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i)
    to[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One 16-byte index record: four little-endian words, passed on in the order they have in the
// file.
AviIndexEntry EntryAt(const uint8_t* e) {
  return AviIndexEntry{ReadU32Le(e), ReadU32Le(e + 4), ReadU32Le(e + 8), ReadU32Le(e + 12)};
}

} // namespace

// The size a chunk claims is cut to what the file really holds after its start. In a 1000-byte
// file, a chunk at 900 claiming 400 bytes answers 100; one starting past the end answers 0.
int64_t AviReader::ChunkBytesInFile(const RiffChunk& chunk) const {
  if (!stream)
    return 0;
  return std::clamp<int64_t>(int64_t{stream->Size()} - chunk.dataOffset, 0, chunk.size);
}

// Appends the index records of one stream to index, which must be empty on entry (Open has called
// Close by then). Records beyond totalFrames are left unread; fewer than that many make it fail.
bool AviReader::ReadVideoEntries(const RiffChunk& idx1, int32_t videoStream, uint32_t totalFrames) {
  // Chunk ids of a stream start with its number in two decimal digits.
  const auto tens = static_cast<uint8_t>('0' + videoStream / 10 % 10);
  const auto ones = static_cast<uint8_t>('0' + videoStream % 10);
  // A trailing piece shorter than 16 bytes is dropped: 40 bytes hold two records.
  const int32_t entries = static_cast<int32_t>(ChunkBytesInFile(idx1) / 16);
  std::vector<uint8_t> data(static_cast<size_t>(entries) * 16);
  if (entries == 0 || ReadChunkData(idx1, data.data(), entries * 16) != entries * 16)
    return false;
  for (int32_t i = 0; i < entries && index.size() < totalFrames; ++i) {
    const AviIndexEntry entry = EntryAt(data.data() + 16 * static_cast<size_t>(i));
    // The first character of an id sits in the lowest byte, so stream 12 matches '1' there and '2'
    // in the byte above. The two characters that tell the kind of chunk are not compared.
    if ((entry.chunkId & 0xFF) == tens && (entry.chunkId >> 8 & 0xFF) == ones)
      index.push_back(entry);
  }
  return totalFrames != 0 && index.size() == totalFrames;
}

// The stream header is kept as raw bytes; these three accessors read its fields at their offsets
// in the AVI format: type at 0, handler at 4, suggested buffer size at 36.
uint32_t AviStreamInfo::FccType() const { return ReadU32Le(header); }
uint32_t AviStreamInfo::FccHandler() const { return ReadU32Le(header + 4); }
uint32_t AviStreamInfo::SuggestedBufferSize() const { return ReadU32Le(header + 36); }

// Close keeps file and streams, so both are let go here, after the decompressor has been closed.
AviReader::~AviReader() {
  Close();
  file = nullptr;
  streams.clear();
}

// The common way out of a failed Open: answers false so that callers can return it directly. A
// null text fails without a log line; other texts begin with a space because they follow the file
// name.
bool AviReader::Fail(const std::string& fileName, const char* text) {
  if (text) {
    LogWrite(kLog, "AVI:File ");
    LogWrite(kLog, fileName);
    LogWrite(kLog, text);
  }
  Close();
  file = nullptr;
  return false;
}

bool AviReader::Open(const std::string& fileName) {
  cRefPtr<Stream> video = AdoptRef(OpenFileStream(fileName, 0));
  // The reader takes its own reference in file, so the stream lives on after the local one is
  // gone. Options of 0 demand a file with exactly one stream.
  return Open(video.Get(), fileName, 0);
}

// Leaves the reader with the size, rate, stream formats and one index record per frame, but with
// no decompressor: OpenDecompressor must follow before ReadFrame can deliver a picture.
bool AviReader::Open(Stream* video, const std::string& fileName, uint32_t options) {
  Close();
  width = height = frameCount = 0;
  framesPerSecond = 25.0f;
  streams.clear();
  // sourceFormat points into streams, so it must not survive the clearing of that vector.
  sourceFormat = nullptr;
  file = video;
  if (!file)
    return false;
  if (!RiffFile::Open(file.Get(), kSkipMovi))
    return Fail(fileName, " open or parsing failed\n");
  if (formType != MakeFourCC("AVI "))
    return Fail(fileName, " is not AVI\n");

  RiffChunk* hdrl = FindChunk(children, MakeFourCC("hdrl"));
  RiffChunk* avih = hdrl ? FindChunk(hdrl->children, MakeFourCC("avih")) : nullptr;
  if (!avih)
    return Fail(fileName, nullptr);
  uint8_t mainHeader[56];
  // Four fields of this header are used below: frame duration at 0, frame count at 16, width at 32
  // and height at 36.
  if (ReadChunkData(*avih, mainHeader, 56) < 56)
    return Fail(fileName, " read failed in chunk 'avih'\n");

  // Streams are stored in file order, so a position in streams is also the stream number that
  // chunk ids carry.
  for (const cRefPtr<RiffChunk>& strl : hdrl->childList) {
    if (strl->fourCC != MakeFourCC("strl"))
      continue;
    RiffChunk* strh = FindChunk(strl->children, MakeFourCC("strh"));
    RiffChunk* strf = FindChunk(strl->children, MakeFourCC("strf"));
    if (!strh || !strf)
      return Fail(fileName, nullptr);
    AviStreamInfo info;
    // The standard stream header has 56 bytes, so a read shorter than the 64 asked for is
    // accepted; only nothing or an error is refused.
    if (ReadChunkData(*strh, info.header, 64) <= 0)
      return Fail(fileName, " read failed in chunk 'strh'\n");
    cRefPtr<Stream> format = AdoptRef(OpenChunkStream(*strf));
    if (!format)
      return Fail(fileName, " file chunk 'strf' not found in file\n");
    // The copy is no larger than what the file holds; a chunk cut short reads short.
    info.format.resize(static_cast<size_t>(format->Size()));
    const int32_t got = info.format.empty() ? 0 : format->Read(info.format.data(), format->Size());
    // Compared with the size the chunk claims, not with the size of the copy, so a format cut off
    // by the end of the file is refused.
    if (got < 0 || static_cast<uint32_t>(got) != strf->size)
      return Fail(fileName, " read failed in chunk 'strf'\n");
    info.formatSize = strf->size;
    streams.push_back(std::move(info));
  }
  // With other streams allowed, the video stream must still be the only one of its kind.
  int32_t videoStream = 0;
  if (options & kAllowOtherStreams) {
    int32_t videos = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].FccType() == MakeFourCC("vids")) {
        videoStream = static_cast<int32_t>(i);
        ++videos;
      }
    }
    if (videos != 1)
      return Fail(fileName, " exactly one stream required\n");
  } else if (streams.size() != 1) {
    // The type of the single stream is not looked at here; OpenDecompressor fails if it is not
    // video.
    return Fail(fileName, " exactly one stream required\n");
  }

  RiffChunk* movi = FindChunk(children, MakeFourCC("movi"));
  if (!movi)
    return Fail(fileName, nullptr);
  // DecodeUpTo adds the offset of an index record to this to find the 8-byte header of the frame's
  // chunk.
  moviOffset = movi->dataOffset;

  RiffChunk* idx1 = FindChunk(children, MakeFourCC("idx1"));
  if (!idx1)
    return Fail(fileName, nullptr);
  // The index must hold an entry for every frame, and a video without frames has nothing to
  // show.
  const uint32_t totalFrames = ReadU32Le(mainHeader + 16);
  if (options & kAllowOtherStreams) {
    if (!ReadVideoEntries(*idx1, videoStream, totalFrames))
      return Fail(fileName, " read failed in chunk 'idx1'\n");
  } else {
    // Multiplied in 64 bits: 0x10000000 frames would give 0 in 32 bits and pass the size check.
    // Once past that check, the value is no larger than the file and fits the int32_t casts.
    const uint64_t indexBytes = uint64_t{totalFrames} * 16;
    // A size the file cannot hold would only allocate memory for a read that comes short.
    if (totalFrames == 0 || indexBytes > static_cast<uint64_t>(ChunkBytesInFile(*idx1)))
      return Fail(fileName, " read failed in chunk 'idx1'\n");
    std::vector<uint8_t> indexData(static_cast<size_t>(indexBytes));
    if (ReadChunkData(*idx1, indexData.data(), static_cast<int32_t>(indexBytes)) !=
        static_cast<int32_t>(indexBytes))
      return Fail(fileName, " read failed in chunk 'idx1'\n");
    // With a single stream the first totalFrames records are taken as they come, without comparing
    // their ids.
    index.resize(totalFrames);
    for (uint32_t i = 0; i < totalFrames; ++i)
      index[i] = EntryAt(indexData.data() + 16 * static_cast<size_t>(i));
  }

  const uint32_t microSecPerFrame = ReadU32Le(mainHeader);
  const auto frameWidth = static_cast<int32_t>(ReadU32Le(mainHeader + 32));
  const auto frameHeight = static_cast<int32_t>(ReadU32Le(mainHeader + 36));
  // Header values of 2^31 and more turn negative in the cast and are refused here too. The upper
  // limit bounds the buffer sizes later computed from width and height.
  if (frameWidth <= 0 || frameHeight <= 0 || frameWidth > kLargestSide || frameHeight > kLargestSide)
    return Fail(fileName, " open or parsing failed\n");
  width = frameWidth;
  height = frameHeight;
  // The frame rate below divides by this value. Close also takes back the width and height just
  // set.
  if (microSecPerFrame == 0) {
    LogWrite(kLog, "AVI:File Hdr.dwMicroSecPerFrame is zero\n");
    Close();
    file = nullptr;
    return false;
  }
  frameCount = static_cast<int32_t>(index.size());
  sourceBuffer.clear();
  destBuffer.clear();
  // 40000 microseconds per frame give 25 frames per second.
  framesPerSecond = static_cast<float>(1000000.0 / microSecPerFrame);
  return true;
}

// Does nothing without a handle, so it may be called repeatedly. Clearing begun keeps ReadFrame
// from decoding through a handle that is gone.
void AviReader::CloseDecompressor() {
  if (decompressor == 0)
    return;
  if (extendedApi)
    vfw::ICSendMessage(decompressor, vfw::ICM_DECOMPRESSEX_END, 0, 0);
  else if (begun)
    vfw::ICSendMessage(decompressor, vfw::ICM_DECOMPRESS_END, 0, 0);
  vfw::ICClose(decompressor);
  decompressor = 0;
  begun = false;
  extendedApi = false;
}

// The result holds bare pointers to source, data, destFormat and destBuffer, so it must be used
// before any of them changes or goes away. Source and target rectangles are equal: the codec is
// not asked to scale.
vfw::ICDECOMPRESSEX AviReader::MakeDecompressEx(uint32_t flags, const vfw::BitmapInfo& source,
                                                const void* data) {
  vfw::ICDECOMPRESSEX ex;
  ex.dwFlags = flags;
  ex.lpbiSrc = &source;
  ex.lpSrc = data;
  ex.lpbiDst = &destFormat;
  ex.lpDst = destBuffer.empty() ? nullptr : destBuffer.data();
  ex.dxDst = ex.dxSrc = width;
  ex.dyDst = ex.dySrc = height;
  return ex;
}

// Agrees with a codec on an output format suited to this surface, then sets up the buffers. The
// format is tied to the surface's pixel layout; ReadFrame refuses to copy to a surface with
// another pixel size.
bool AviReader::OpenDecompressor(cSurface* surface) {
  extendedApi = false;
  conversionMode = 0;
  if (!surface || !surface->surface || !stream || streams.empty())
    return false;
  sourceFormat = nullptr;
  for (const AviStreamInfo& info : streams) {
    if (info.FccType() == MakeFourCC("vids")) {
      // Points at an element of streams, which must stay unchanged while DecodeUpTo uses it.
      sourceFormat = &info;
      break;
    }
  }
  if (!sourceFormat) {
    LogWrite(kLog, "AVI:No video stream found in file\n");
    return false;
  }
  platform::PixelFormatDesc pixelFormat;
  if (surface->surface->GetPixelFormat(pixelFormat) != platform::DD_OK || pixelFormat.rgbBitCount < 8)
    return false;
  const uint32_t r = pixelFormat.rBitMask, g = pixelFormat.gBitMask, b = pixelFormat.bBitMask;
  const uint32_t bpp = pixelFormat.rgbBitCount;
  CloseDecompressor();

  vfw::BitmapInfo source;
  // If the format cannot be read, no attempt is made and the search ends as not found. DecodeUpTo
  // relies on this when it parses the same bytes again without checking the result.
  const bool sourceKnown =
      vfw::ReadBitmapInfo(sourceFormat->format.data(), sourceFormat->format.size(), source);
  const bool trueColour = r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
  bool found = false;
  // Each attempt proposes one output format and sets the matching conversionMode, row stride and
  // surface pixel size. The first one a codec accepts wins, so outputs that can be copied
  // unchanged come before those that need converting per pixel. A continue inside the switch moves
  // on to the next attempt.
  for (int attempt = 0; attempt < 6 && sourceKnown && !found; ++attempt) {
    destFormat = vfw::BitmapInfo{};
    vfw::BitmapInfoHeader& d = destFormat.header;
    d.biWidth = width;
    d.biHeight = height;
    switch (attempt) {
    case 0:
      if (!trueColour)
        continue;
      d.biBitCount = static_cast<uint16_t>(bpp);
      conversionMode = 1;
      destStride = RoundUp4(uint64_t{bpp} / 8 * width);
      surfaceBytesPerPixel = static_cast<uint8_t>(bpp / 8);
      break;
    case 1:
      // 24-bit output for a 32-bit surface: CopyToSurface widens each pixel by a zero byte.
      if (!trueColour || bpp != 32)
        continue;
      d.biBitCount = 24;
      conversionMode = 3;
      destStride = RoundUp4(3ull * width);
      surfaceBytesPerPixel = 4;
      break;
    case 2:
      // The surface's own layout again, now spelled out by its masks, which also covers layouts
      // such as 5-6-5.
      d.biCompression = vfw::BI_BITFIELDS;
      d.biBitCount = static_cast<uint16_t>(bpp);
      destFormat.masks[0] = r;
      destFormat.masks[1] = g;
      destFormat.masks[2] = b;
      conversionMode = 1;
      destStride = RoundUp4(uint64_t{bpp} / 8 * width);
      surfaceBytesPerPixel = static_cast<uint8_t>(bpp / 8);
      break;
    case 3:
      d.biBitCount = 16;
      // Uncompressed 16-bit output without masks is 5-5-5. A 5-5-5 surface takes it unchanged, a
      // 5-6-5 surface needs red and green moved up one bit (mode 2), and others go through the
      // shifts of mode 0.
      if (r == 0x7C00 && g == 0x3E0 && b == 0x1F) {
        conversionMode = 1;
      } else if (r == 0xF800 && g == 0x7E0 && b == 0x1F) {
        conversionMode = 2;
      } else {
        if (bpp != 32)
          CrashSave();
        conversionMode = 0;
      }
      destStride = RoundUp4(2ull * width);
      surfaceBytesPerPixel = static_cast<uint8_t>(bpp / 8);
      break;
    case 4:
      // The last two attempts take 32-bit and then 24-bit output and fit it to the surface's masks
      // with the shifts computed below.
      d.biBitCount = 32;
      conversionMode = 4;
      destStride = 4u * static_cast<uint32_t>(width);
      surfaceBytesPerPixel = static_cast<uint8_t>(bpp / 8);
      break;
    default:
      d.biBitCount = 24;
      conversionMode = 5;
      destStride = RoundUp4(3ull * width);
      surfaceBytesPerPixel = static_cast<uint8_t>(bpp / 8);
      break;
    }
    decompressor = vfw::ICLocate(vfw::ICTYPE_VIDEO, sourceFormat->FccHandler(), &source, &destFormat,
                                 vfw::ICMODE_DECOMPRESS);
    if (decompressor == 0)
      continue;
    // The plain interface is tried first and the extended one only if it is refused. Negative
    // answers are errors.
    if (vfw::ICSendMessage(decompressor, vfw::ICM_DECOMPRESS_BEGIN, reinterpret_cast<uintptr_t>(&source),
                           reinterpret_cast<uintptr_t>(&destFormat)) >= 0) {
      found = true;
      break;
    }
    const vfw::ICDECOMPRESSEX ex = MakeDecompressEx(0, source, nullptr);
    if (vfw::ICSendMessage(decompressor, vfw::ICM_DECOMPRESSEX_BEGIN, reinterpret_cast<uintptr_t>(&ex),
                           sizeof ex) >= 0) {
      extendedApi = true;
      found = true;
      break;
    }
    // Neither interface took the format: this handle must be closed before the next attempt
    // overwrites it.
    vfw::ICClose(decompressor);
    decompressor = 0;
  }
  if (!found) {
    LogWrite(kLog, "AVI:Decompressor not found to decompress file\n");
    return false;
  }
  // Set for both interfaces; extendedApi tells which one is in use.
  begun = true;

  // Shifts of the generic conversions, from the surface's channel masks.
  int32_t rt, rn, gt, gn, bt, bn;
  MaskBits(r, rt, rn);
  MaskBits(g, gt, gn);
  MaskBits(b, bt, bn);
  if (conversionMode == 0) {
    // Aligns the top bit of each 5-bit source channel with the top bit of the surface's channel.
    // For an 8-8-8 surface the shifts are 3, 6 and 9, so full blue 0x1F becomes 0xF8.
    blueShift = bt + bn - 5;
    greenShift = gt + gn - 10;
    redShift = rt + rn - 15;
  } else if (conversionMode == 4 || conversionMode == 5) {
    // A channel wider than 8 bits would make 8 minus its width a negative shift count in the masks
    // below.
    rn = std::min(rn, 8);
    gn = std::min(gn, 8);
    bn = std::min(bn, 8);
    // The masks keep just the top bits the surface has room for, and CopyToSurface applies these
    // shifts negated. For 5-6-5, green gets mask 0xFC00 and shift 5, so 0xFC00 moves right to
    // 0x7E0.
    blueShift = 8 - bt - bn;
    blueMask = (0xFFu >> (8 - bn)) << (8 - bn);
    greenShift = 16 - gt - gn;
    greenMask = (0xFFu >> (8 - gn)) << (16 - gn);
    redShift = 24 - rt - rn;
    redMask = (0xFFu >> (8 - rn)) << (24 - rn);
  }

  sourceBuffer.clear();
  destBuffer.clear();
  try {
    // Ten rows more than the picture needs.
    destBuffer.assign(static_cast<size_t>(height + 10) * destStride, 0);
  } catch (const std::bad_alloc&) {
    LogWrite(kLog, "AVI:Memory allocation failed for destination buffer\n");
    CloseDecompressor();
    return false;
  }
  const uint32_t suggested = sourceFormat->SuggestedBufferSize();
  // A suggested size of 0 means the file gives none; four bytes per pixel are assumed then, so 320
  // by 240 yields 250 * 320 * 4 = 320000. DecodeUpTo refuses any chunk larger than the final size.
  sourceBufferSize = suggested != 0
                         ? suggested
                         : static_cast<uint32_t>(uint64_t(height + 10) * static_cast<uint32_t>(width) * 4);
  // No chunk is larger than the file: a bigger buffer would only hold nothing.
  sourceBufferSize = std::min<uint32_t>(sourceBufferSize, static_cast<uint32_t>(std::max(file->Size(), 0)));
  try {
    sourceBuffer.assign(sourceBufferSize, 0);
  } catch (const std::bad_alloc&) {
    LogWrite(kLog, "AVI:Memory allocation failed for source buffer\n");
    // An empty destBuffer is what makes ReadFrame answer false after this failure.
    destBuffer.clear();
    CloseDecompressor();
    return false;
  }
  // -1 stands for nothing decoded yet, so the first request starts at a key frame.
  lastDecodedFrame = -1;
  destBufferStale = false;
  decodeFailureLogged = false;
  return true;
}

// The result of a plain decompression is not acted on: the picture stays as the decompressor
// left it. A refusal (a damaged frame) is logged once, in place of the codec library's own lines.
void AviReader::LogDecodeFailure(int32_t result) {
  // OpenDecompressor resets the flag, so there is at most one line for each decompressor opened.
  if (result >= 0 || decodeFailureLogged)
    return;
  decodeFailureLogged = true;
  LogWrite(kLog, "AVI:Frame decompression failed, damaged frames are shown as decoded\n");
}

// Either the codec writes straight into the locked surface, or the frame is decoded into
// destBuffer and copied from there. Asking for the same frame again only repeats the copy, unless
// destBuffer does not hold it.
bool AviReader::ReadFrame(int32_t frame, cSurface* surface, int32_t x, int32_t y) {
  if (!file || frameCount <= 0)
    return false;
  // Requests out of range show the nearest frame: 100 of 50 frames becomes 49.
  frame = std::clamp(frame, 0, frameCount - 1);
  // A picture that went straight into a surface is decoded again for a copy.
  if (frame == lastDecodedFrame && destBufferStale)
    lastDecodedFrame = -1;
  const bool decode = frame != lastDecodedFrame && begun;
  platform::SurfaceLock lock;
  bool locked = false;
  // The whole frame at the surface's origin, rows as the decompressor writes them and as far
  // apart: the decompressor writes the surface itself, top row first.
  if (decode && conversionMode == 1 && !extendedApi && x == 0 && y == 0 && surface && surface->surface &&
      surface->width == width && surface->height == height) {
    locked = surface->Lock(&lock, nullptr) == platform::DD_OK;
    // The codec derives the distance between rows from the format and is never told the surface's
    // pitch, so the two must agree. The pitch is known only once locked; on a mismatch the surface
    // is unlocked and the copying path below takes over.
    if (locked && (lock.desc.pitch != static_cast<int32_t>(destStride) || !lock.bits ||
                   lock.desc.pixelFormat.rgbBitCount / 8 != surfaceBytesPerPixel)) {
      surface->Unlock();
      locked = false;
    }
  }
  if (locked) {
    const bool decoded = DecodeUpTo(frame, lock.bits);
    surface->Unlock();
    return decoded && !destBuffer.empty();
  }
  // Decoding comes before the lock, so on this path the surface stays locked only for the copy.
  if (decode && !DecodeUpTo(frame, nullptr))
    return false;
  if (destBuffer.empty())
    return false;
  if (!surface || !surface->surface || surface->Lock(&lock, nullptr) != platform::DD_OK)
    return false;
  // A surface of another pixel size than the output was agreed for takes no copy.
  const bool fits = lock.bits && lock.desc.pixelFormat.rgbBitCount / 8 == surfaceBytesPerPixel;
  if (fits)
    CopyToSurface(lock, x, y);
  surface->Unlock();
  return fits;
}

// Delta frames build on the frames before them, so decoding starts at the nearest key frame at or
// before the one wanted, or goes on from the last decoded frame if that lies in between. With key
// frames 0 and 10 and frame 14 wanted, it starts at 13 after frame 12, but at 10 after frame 5 or
// 20.
bool AviReader::DecodeUpTo(int32_t frame, uint8_t* direct) {
  int32_t start = frame;
  // Stops at frame 0 even if that one is not marked as a key frame.
  while (start > 0 && !(index[start].flags & kKeyFrame))
    --start;
  if (lastDecodedFrame != -1 && start <= lastDecodedFrame && lastDecodedFrame < frame)
    start = lastDecodedFrame + 1;
  vfw::BitmapInfo source;
  vfw::ReadBitmapInfo(sourceFormat->format.data(), sourceFormat->format.size(), source);
  // A stream held in memory lets the codec read the chunk in place; otherwise it is read into
  // sourceBuffer.
  const auto* memory = static_cast<const uint8_t*>(file->GetBuffer());
  for (int32_t i = start; i <= frame; ++i) {
    const AviIndexEntry& entry = index[i];
    // Added in 64 bits, because an offset from the index can push the sum beyond what Seek takes.
    const int64_t at = int64_t{moviOffset} + entry.offset;
    uint8_t header[8];
    if (at > INT32_MAX || !file->Seek(static_cast<int32_t>(at), 0) || file->Read(header, 8) != 8) {
      LogWrite(kLog, "AVI:File read failed\n");
      return false;
    }
    if (entry.flags & kListEntry) {
      LogWrite(kLog, "AVI:'rec ' chunk is not supported\n");
      return false;
    }
    // The size comes from the chunk's own header, not from the index record.
    const uint32_t size = ReadU32Le(header + 4);
    if (size > sourceBufferSize) {
      LogWrite(kLog, "AVI:Too big chunk in AVI file\n");
      return false;
    }
    const void* data = sourceBuffer.data();
    if (memory) {
      // The header was read through the stream, but the data is reached by pointer, so its end
      // must be checked against the file size here.
      if (at + 8 + size > file->Size()) {
        LogWrite(kLog, "AVI:File read failed\n");
        return false;
      }
      data = memory + at + 8;
    } else if (size != 0 &&
               file->Read(sourceBuffer.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
      LogWrite(kLog, "AVI:File read failed\n");
      return false;
    }
    uint32_t flags = 0;
    if (!(entry.flags & kKeyFrame))
      flags |= vfw::ICDECOMPRESS_NOTKEYFRAME;
    // Frames on the way to the wanted one are decoded only to bring the codec's state forward.
    if (i != frame)
      flags |= vfw::ICDECOMPRESS_PREROLL;
    // An empty chunk means the picture does not change from the frame before.
    if (size == 0)
      flags |= vfw::ICDECOMPRESS_NULLFRAME;
    // The decompressor takes the size of the frame at hand from the source header.
    source.header.biSizeImage = size;
    if (direct && i == frame) {
      // The same output format, its rows top-down in the surface.
      vfw::BitmapInfo topDown = destFormat;
      // A positive height means bottom-up rows and a negative one top-down, so the sign is flipped
      // to match the surface.
      topDown.header.biHeight = -destFormat.header.biHeight;
      LogDecodeFailure(vfw::ICDecompress(decompressor, flags, &source, data, &topDown, direct));
      // destBuffer now lacks this frame; ReadFrame sees the flag and decodes it again if a copy is
      // wanted.
      destBufferStale = true;
    } else if (!extendedApi) {
      LogDecodeFailure(vfw::ICDecompress(decompressor, flags, &source, data, &destFormat, destBuffer.data()));
      destBufferStale = false;
    } else {
      const vfw::ICDECOMPRESSEX ex = MakeDecompressEx(flags, source, data);
      // Unlike the plain interface, a refusal here ends the call, and lastDecodedFrame stays at
      // the frame before.
      if (vfw::ICSendMessage(decompressor, vfw::ICM_DECOMPRESSEX, reinterpret_cast<uintptr_t>(&ex),
                             sizeof ex) < 0)
        return false;
      destBufferStale = false;
    }
    // Updated after every frame, so after a failure halfway the next call can resume from here.
    lastDecodedFrame = i;
  }
  return true;
}

// Copies the part of destBuffer that falls on the surface, converting as conversionMode says. x
// and y may be negative or reach beyond the edges; the surface must already be locked.
void AviReader::CopyToSurface(const platform::SurfaceLock& lock, int32_t x, int32_t y) const {
  const uint32_t bytes = surfaceBytesPerPixel;
  const auto targetWidth = static_cast<int32_t>(lock.desc.width);
  const auto targetHeight = static_cast<int32_t>(lock.desc.height);
  const int32_t firstColumn = std::max(0, -x);
  // Columns are counted in the picture. A 320-wide picture at x = -20 on a 200-wide surface copies
  // columns 20 to 219, and x + firstColumn starts at surface column 0.
  const int32_t endColumn = std::min(width, targetWidth - x);
  if (firstColumn >= endColumn)
    return;
  for (int32_t row = 0; row < height; ++row) {
    // destBuffer is bottom-up: row 0 of a 240-row picture at y = 0 lands on surface row 239.
    const int32_t targetRow = y + height - 1 - row;
    if (targetRow < 0 || targetRow >= targetHeight)
      continue;
    const uint8_t* from = destBuffer.data() + static_cast<size_t>(row) * destStride;
    uint8_t* to = lock.bits + static_cast<ptrdiff_t>(targetRow) * lock.desc.pitch +
                  static_cast<ptrdiff_t>(x + firstColumn) * bytes;
    switch (conversionMode) {
    case 1:
      std::memcpy(to, from + static_cast<size_t>(firstColumn) * bytes,
                  static_cast<size_t>(endColumn - firstColumn) * bytes);
      break;
    case 0:
    case 2:
      for (int32_t c = firstColumn; c < endColumn; ++c, to += bytes) {
        const uint32_t p = from[2 * c] | from[2 * c + 1] << 8;
        // Mode 2 turns 5-5-5 into 5-6-5: red and green move up one bit, blue stays, and the new
        // lowest green bit is 0. White 0x7FFF becomes 0xFFDF.
        const uint32_t out = conversionMode == 2
                                 ? ((p & 0xFFE0) << 1) | (p & 0x1F)
                                 : ShiftBy(p & 0x1F, blueShift) | ShiftBy(p & 0x3E0, greenShift) |
                                       ShiftBy(p & 0x7C00, redShift);
        WritePixel(to, out, bytes);
      }
      break;
    case 3:
      for (int32_t c = firstColumn; c < endColumn; ++c, to += bytes) {
        const uint8_t* s = from + 3 * c;
        WritePixel(to, s[0] | s[1] << 8 | static_cast<uint32_t>(s[2]) << 16, bytes);
      }
      break;
    default: { // 4 and 5: 8-8-8 sources, 32 or 24 bits
      const int32_t step = conversionMode == 4 ? 4 : 3;
      for (int32_t c = firstColumn; c < endColumn; ++c, to += bytes) {
        const uint8_t* s = from + step * c;
        // The fourth byte is read only from 32-bit pixels; in 24-bit rows it belongs to the next
        // pixel.
        const uint32_t v = s[0] | s[1] << 8 | static_cast<uint32_t>(s[2]) << 16 |
                           (step == 4 ? static_cast<uint32_t>(s[3]) << 24 : 0);
        // Negated, a positive stored shift moves right. On a 5-6-5 surface white gives 0x1F, 0x7E0
        // and 0xF800, together 0xFFFF.
        WritePixel(to,
                   ShiftBy(v & blueMask, -blueShift) | ShiftBy(v & greenMask, -greenShift) |
                       ShiftBy(v & redMask, -redShift),
                   bytes);
      }
      break;
    }
    }
  }
}

// Can be called repeatedly, and on a reader that was never opened. The decompressor goes first,
// before the buffers it works with; file and streams are left to the callers.
void AviReader::Close() {
  CloseDecompressor();
  ReleaseChunks();
  destBuffer.clear();
  destBuffer.shrink_to_fit();
  sourceBuffer.clear();
  sourceBuffer.shrink_to_fit();
  sourceBufferSize = 0;
  index.clear();
  width = height = frameCount = 0;
  begun = false;
  lastDecodedFrame = -1;
  destBufferStale = false;
  framesPerSecond = 25.0f;
}

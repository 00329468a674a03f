// mokmedia frames: decodes every frame of an AVI file through the game's reader into PNG
// pictures and copies its sound track, if it has one, into a WAV file.
#include "commands.h"

#include "directx/display.h"
#include "sound/avireader.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the whole AVI into memory and lets one reader decode its frames in ascending order into a
// single shared surface, each picture being written out before the next overwrites it. The sound
// takes a separate path: once the frames are done, the same memory stream is parsed again as plain
// RIFF and the stream's chunks are joined undecoded behind a new WAV header. A failure ends the
// run with exit code 1 and a message, whose reason often comes from the private log, and leaves
// the files already written in place.
int Fail(const std::string& message) {
  std::fprintf(stderr, "mokmedia: %s\n", message.c_str());
  return 1;
}

// A size that cannot be read counts as 0; it only feeds the progress display, so it is no reason
// to fail.
uintmax_t FileBytes(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // A failed open leaves the stream in its failed state, so the write does nothing and the result
  // is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The reader's last message in the tool's private log, without its "AVI:" and file-name prefix.
std::string ReaderMessage(PrivateLog& log, const std::string& fileName) {
  const std::string text = log.LastLine();
  // The longer prefix must be tried first, since it also begins with "AVI:". For a.avi, "AVI:File
  // a.avi is bad" becomes "is bad"; the other order would leave "File a.avi is bad".
  for (const std::string& prefix : {"AVI:File " + fileName + " ", std::string("AVI:")}) {
    if (text.compare(0, prefix.size(), prefix) == 0)
      return text.substr(prefix.size());
  }
  return text;
}

// A surface of 0x00RRGGBB pixels as an 8-bit RGB PNG.
bool WritePng(const std::string& path, cSurface& frame) {
  platform::SurfaceLock lock;
  if (frame.Lock(&lock, nullptr) != platform::DD_OK)
    return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  // A little-endian 0x00RRGGBB pixel lies in memory as blue, green, red, zero, so the first three
  // bytes of each are already in this order.
  image.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> bgr(static_cast<size_t>(frame.width) * frame.height * 3);
  for (int32_t y = 0; y < frame.height; ++y) {
    // Rows are pitch bytes apart in the surface, which may be more than 4 * width; the copy is
    // packed at 3 * width.
    const uint8_t* from = lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch;
    uint8_t* to = &bgr[static_cast<size_t>(y) * frame.width * 3];
    for (int32_t x = 0; x < frame.width; ++x)
      std::copy_n(from + 4 * x, 3, to + 3 * x);
  }
  frame.Unlock();
  // A row stride of 0 tells libpng that the rows are packed.
  return png_image_write_to_file(&image, path.c_str(), 0, bgr.data(), 0, nullptr) != 0;
}

// The frames' surface: 32 bits a pixel on the display's software device.
class FrameSurface {
public:
  bool Create(int32_t width, int32_t height) {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatX8R8G8B8);
    return surface.CreateWithFormat(width, height, kPixelFormatX8R8G8B8, true) == platform::DD_OK;
  }
  ~FrameSurface() { surface.Release(); }

  cSurface surface;
};

// Appends the low byte first, as RIFF wants it whatever the host's byte order: 0x124 becomes 24 01
// 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

// The data chunks of one stream inside "movi" (and inside its "rec " lists), in file order.
void CollectStreamChunks(RiffFile& riff, const RiffChunkList& chunks, uint32_t prefix, std::string& out) {
  for (const cRefPtr<RiffChunk>& chunk : chunks) {
    if (chunk->isList) {
      CollectStreamChunks(riff, chunk->childList, prefix, out);
      continue;
    }
    // A chunk id such as "01wb" holds the stream's two digits in its low half and the kind of data
    // in its high half.
    if ((chunk->fourCC & 0xFFFF) != prefix || (chunk->fourCC >> 16) != ('w' | 'b' << 8))
      continue;
    std::string data(chunk->size, '\0');
    // Keeps only the bytes really read; a negative result counts as none.
    data.resize(static_cast<size_t>(
        std::max(riff.ReadChunkData(*chunk, data.data(), static_cast<int32_t>(data.size())), 0)));
    out += data;
  }
}

// The first sound stream, if there is one, as a WAV file of the stream's own format, with the
// number of sample bytes. False when the file cannot be written.
bool ExtractSound(const AviReader& reader, Stream* video, const std::string& path, size_t& bytes,
                  bool& written) {
  written = false;
  // The index counts streams of every type, because chunk ids number them that way.
  for (size_t i = 0; i < reader.streams.size(); ++i) {
    const AviStreamInfo& info = reader.streams[i];
    if (info.FccType() != MakeFourCC("auds"))
      continue;
    RiffFile riff;
    if (!riff.Open(video, 0))
      return false;
    RiffChunk* movi = FindChunk(riff.children, MakeFourCC("movi"));
    std::string samples;
    // Stream 1 gives '0' | '1' << 8 = 0x3130, the characters "01" in file order.
    const uint32_t prefix = static_cast<uint32_t>('0' + i / 10 % 10) | static_cast<uint32_t>('0' + i % 10)
                                                                           << 8;
    if (movi)
      CollectStreamChunks(riff, movi->childList, prefix, samples);
    std::string wav = "RIFF";
    const std::string format(info.format.begin(), info.format.end());
    // Counts everything after this field: an 18-byte format and 1000 sample bytes give 4 + 8 + 18
    // + 0 + 8 + 1000 = 1038.
    PutU32(wav, static_cast<uint32_t>(4 + 8 + format.size() + (format.size() & 1) + 8 + samples.size()));
    wav += "WAVEfmt ";
    PutU32(wav, static_cast<uint32_t>(format.size()));
    wav += format;
    // RIFF chunks start at even offsets; the pad byte is left out of the chunk's own size.
    if (format.size() & 1)
      wav.push_back('\0');
    wav += "data";
    PutU32(wav, static_cast<uint32_t>(samples.size()));
    wav += samples;
    bytes = samples.size();
    written = true;
    return WriteWholeFile(path, wav);
  }
  // A file without sound is a success, told apart by written staying false.
  return true;
}

} // namespace

int RunFrames(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2)
    return ShowUsage(kMokmediaUsage, false);
  const std::string& in = arguments[0];
  const std::string outDir = UserPath(arguments[1]);
  std::string bytes;
  if (!ReadWholeDiskFile(UserPath(in), bytes))
    return Fail(in + ": cannot be read");
  // The stream takes its length as a signed 32-bit number.
  if (bytes.size() > 0x7FFFFFF0u)
    return Fail(in + ": too large for the reader");
  // Must exist before the reader opens the file, as ReaderMessage takes the reasons for failures
  // from it.
  PrivateLog log;
  cRefPtr<Stream> video = AdoptRef<Stream>(
      new MemoryBlockStream(static_cast<const void*>(bytes.data()), static_cast<int32_t>(bytes.size())));
  AviReader reader;
  if (!reader.Open(video.Get(), in, AviReader::kAllowOtherStreams)) {
    const std::string why = ReaderMessage(log, in);
    return Fail(in + ": " + (why.empty() ? "not a complete AVI file" : why));
  }
  // The size is known only after Open has succeeded, and the decompressor needs the finished
  // surface.
  FrameSurface frame;
  if (!frame.Create(reader.width, reader.height))
    return Fail(in + ": no surface of " + std::to_string(reader.width) + "x" + std::to_string(reader.height));
  if (!reader.OpenDecompressor(&frame.surface))
    return Fail(in + ": " + ReaderMessage(log, in));

  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  // This test decides, not the error code above, so a folder that already exists is fine.
  if (!std::filesystem::is_directory(outDir))
    return Fail(arguments[1] + ": cannot make the folder");
  Progress progress("mokmedia", "frames", static_cast<uint64_t>(std::max(reader.frameCount, 0)));
  for (int32_t f = 0; f < reader.frameCount; ++f) {
    if (!reader.ReadFrame(f, &frame.surface, 0, 0)) {
      const std::string why = ReaderMessage(log, in);
      return Fail(in + ": frame " + std::to_string(f) + " cannot be decoded" + (why.empty() ? "" : ": " + why));
    }
    char name[32];
    // Four digits are a minimum: frame 12 gives frame-0012.png, frame 12345 gives frame-12345.png.
    // Even ten digits fit the buffer.
    std::snprintf(name, sizeof name, "/frame-%04d.png", f);
    if (!WritePng(outDir + name, frame.surface))
      return Fail(arguments[1] + name + ": cannot be written");
    progress.Step(static_cast<uint64_t>(FileBytes(outDir + name)));
  }
  size_t soundBytes = 0;
  bool sound = false;
  if (!ExtractSound(reader, video.Get(), outDir + "/sound.wav", soundBytes, sound))
    return Fail(arguments[1] + "/sound.wav: cannot be written");
  std::printf("%s: %d frames of %dx%d at %.3f frames a second", in.c_str(), reader.frameCount, reader.width,
              reader.height, static_cast<double>(reader.framesPerSecond));
  if (sound)
    std::printf(", sound track of %zu bytes", soundBytes);
  std::printf("\n");
  progress.Finish("wrote");
  return 0;
}

// An AVI file, opened as the video player opens one and read from the disk or from memory: the
// chunk tree (also with "movi" descended), the checks of the headers and the index, an output
// format for a 16-bit or a 32-bit surface, and a few frames decoded straight into a surface of
// the video's size and copied, clipped, into a smaller one.
#include "fuzzsupport.h"

#include "directx/display.h"
#include "sound/avireader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace avi_fuzz {

namespace {

constexpr const char* kVideo = "fuzz.avi";
// Larger pictures are opened but not decoded: zeroing their buffers costs more than it finds.
constexpr int64_t kLargestDecodedPixels = 256 * 256;

void ReadVideo(const uint8_t* data, size_t size) {
  cRefPtr<Stream> memory =
      AdoptRef<Stream>(new MemoryBlockStream(static_cast<const void*>(data), static_cast<int32_t>(size)));
  {
    RiffFile tree;
    if (tree.Open(memory.Get(), 0))
      MOK_FUZZ_CHECK(tree.stream.Get() == memory.Get());
  }

  AviReader reader;
  // Odd sizes go through the memory path, even sizes through a disk file.
  const bool fromMemory = size % 2 == 1;
  const bool opened = fromMemory ? reader.Open(memory.Get(), kVideo, 0) : reader.Open(kVideo);
  if (!opened) {
    MOK_FUZZ_CHECK(reader.frameCount == 0 && !reader.file);
    return;
  }
  MOK_FUZZ_CHECK(reader.width > 0 && reader.width <= AviReader::kLargestSide);
  MOK_FUZZ_CHECK(reader.height > 0 && reader.height <= AviReader::kLargestSide);
  MOK_FUZZ_CHECK(reader.frameCount > 0 && static_cast<size_t>(reader.frameCount) == reader.index.size());
  if (int64_t{reader.width} * reader.height > kLargestDecodedPixels)
    return;

  const int32_t code = size % 3 == 0 ? kPixelFormatX8R8G8B8 : kPixelFormatR5G6B5;
  cSurface whole;
  cSurface clipped;
  // A picture smaller than the video, so that every copy into it is clipped.
  if (whole.CreateWithFormat(reader.width, reader.height, code, true) != platform::DD_OK ||
      clipped.CreateWithFormat(reader.width / 2 + 1, reader.height / 2 + 1, code, true) != platform::DD_OK)
    return;
  if (reader.OpenDecompressor(&whole)) {
    for (int32_t frame : {0, reader.frameCount - 1, reader.frameCount / 2, -3}) {
      reader.ReadFrame(frame, &whole, 0, 0);
      reader.ReadFrame(frame, &clipped, -reader.width / 4, reader.height / 3);
      MOK_FUZZ_CHECK(reader.lastDecodedFrame < reader.frameCount);
    }
  }
  whole.Release();
  clipped.Release();
  reader.Close();
  MOK_FUZZ_CHECK(vfw::OpenDecompressorCount() == 0);
}

// The display on the software device, for the surfaces.
void SetUpDisplay() {
  static const bool ready = [] {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    return true;
  }();
  (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  SetUpDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  SetUpDisplay();
  if (size > 0x7FFFFFF0u)
    return 0;
  fuzz::WriteFile(kVideo, data, size);
  fuzz::RunGuarded([&] { ReadVideo(data, size); });
  return 0;
}

}  // namespace avi_fuzz

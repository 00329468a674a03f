// BMP pictures as the surfaces load them: the input as a file on the disk, loaded into a 16-bit
// and a 32-bit surface, and decoded from memory as an archive entry would be; both paths must
// agree, and a picture that loads must have the size its header gives.
#include "fuzzsupport.h"

#include "directx/display.h"
#include "directx/surface.h"
#include "platform/video/bmpdecoder.h"

#include <memory>
#include <string>

namespace bmp_fuzz {

namespace {

constexpr const char* kPicture = "fuzz.bmp";

void UseFormat(int32_t code) {
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  gDisplay.UseDevice(std::move(device), code);
}

// Decodes from memory; true when the picture would load.
bool DecodesInMemory(const uint8_t* data, size_t size, platform::BmpPicture& picture) {
  std::string reason;
  if (size < platform::kBmpHeaderBytes || !platform::ParseBmpHeader(data, size, picture, reason))
    return false;
  MOK_FUZZ_CHECK(picture.bytesNeeded <= size);
  std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * 4 * static_cast<size_t>(picture.height));
  platform::SurfaceLock lock;
  lock.desc.pixelFormat = platform::FormatA8R8G8B8();
  lock.desc.pitch = picture.width * 4;
  lock.bits = pixels.data();
  return platform::DrawBmp(picture, data, size, lock, picture.width, picture.height,
                           platform::DdRect{0, 0, picture.width, picture.height}, reason);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::WriteFile(kPicture, data, size);
  platform::BmpPicture picture;
  const bool decodes = DecodesInMemory(data, size, picture);
  for (int32_t code : {kPixelFormatR5G6B5, kPixelFormatA8R8G8B8}) {
    UseFormat(code);
    cSurface surface;
    const bool loaded = fuzz::RunGuarded([&] {
                          MOK_FUZZ_CHECK(surface.LoadBMP(kPicture, platform::DDSCAPS_OFFSCREENPLAIN, false) ==
                                         (decodes ? platform::DD_OK : platform::E_FAIL));
                        }) == false &&
                        surface.surface != nullptr;
    MOK_FUZZ_CHECK(loaded == decodes);
    if (loaded) {
      MOK_FUZZ_CHECK(surface.width == picture.width && surface.height == picture.height);
      MOK_FUZZ_CHECK(surface.surface->Width() == picture.width &&
                     surface.surface->Height() == picture.height);
    }
    surface.Release();
  }
  return 0;
}

}  // namespace bmp_fuzz

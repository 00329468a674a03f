// Loading BMP pictures into surfaces. The file comes through the file streams (data archives
// first, then the disk); its headers are checked against the stream's length before anything
// is drawn, and the picture is drawn into the surface through a lock by the video layer's BMP
// decoder, in the surface's pixel format.
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/surface.h"
#include "platform/video/bmpdecoder.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

using platform::DdRect;

namespace {

// The bytes of a picture: the stream's own memory when it has some, else a buffer read from it.
struct PictureBytes {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  std::vector<uint8_t> buffer;
};

// Opens the file, checks its headers and fetches the bytes the picture needs. E_FAIL for a
// damaged or unsupported file (the reason goes to mok.log); a file that cannot be found at all
// is the fatal error of a missing picture.
HRESULT ReadPicture(const char* name, platform::BmpPicture& picture, PictureBytes& bytes) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
  if (!stream) {
    FatalError((std::string("surface LoadFromBMP chyba v souboru ") + name).c_str());
    return platform::E_FAIL;
  }
  uint8_t header[platform::kBmpHeaderBytes];
  if (stream->Read(header, sizeof header) != static_cast<int32_t>(sizeof header))
    return platform::E_FAIL;
  const int32_t length = stream->Size();
  std::string reason;
  if (length < 0 || !platform::ParseBmpHeader(header, static_cast<uint64_t>(length), picture, reason)) {
    LogWrite("mok.log", std::string("surface LoadFromBMP ") + name + ": " + reason + "\n");
    return platform::E_FAIL;
  }
  if (const void* memory = stream->GetBuffer()) {
    bytes.data = static_cast<const uint8_t*>(memory);
    bytes.size = static_cast<uint64_t>(length);
    return platform::DD_OK;
  }
  try {
    bytes.buffer.resize(static_cast<size_t>(picture.bytesNeeded));
  } catch (const std::bad_alloc&) {
    return platform::E_FAIL;
  }
  const auto need = static_cast<int32_t>(picture.bytesNeeded);
  if (stream->Seek(0, 0) == 0 || stream->Read(bytes.buffer.data(), need) != need)
    return platform::E_FAIL;
  bytes.data = bytes.buffer.data();
  bytes.size = picture.bytesNeeded;
  return platform::DD_OK;
}

// Draws the picture into the destination rectangle of a DirectDraw surface through a lock.
HRESULT DrawPicture(platform::DdSurface& target, const platform::BmpPicture& picture,
                    const PictureBytes& bytes, const DdRect& dest, const char* name) {
  platform::SurfaceLock lock;
  if (target.Lock(nullptr, lock, platform::DDLOCK_WAIT | platform::DDLOCK_WRITEONLY) != platform::DD_OK)
    return platform::E_FAIL;
  std::string reason;
  const bool drawn =
      platform::DrawBmp(picture, bytes.data, bytes.size, lock, target.Width(), target.Height(), dest, reason);
  target.Unlock(nullptr);
  if (!drawn) {
    LogWrite("mok.log", std::string("surface LoadFromBMP ") + name + ": " + reason + "\n");
    return platform::E_FAIL;
  }
  return platform::DD_OK;
}

} // namespace

// Makes a DirectDraw surface of the picture's size and draws the picture into it.
HRESULT LoadFromBMP(platform::DdSurfacePtr& out, const char* name, int32_t* outWidth, int32_t* outHeight,
                    uint32_t caps) {
  platform::BmpPicture picture;
  PictureBytes bytes;
  HRESULT hr = ReadPicture(name, picture, bytes);
  if (hr != platform::DD_OK)
    return hr;
  out = gDisplay.CreateSurface(picture.width, picture.height, caps, nullptr);
  if (!out)
    return platform::E_FAIL;
  hr = DrawPicture(*out, picture, bytes, DdRect{0, 0, out->Width(), out->Height()}, name);
  if (hr != platform::DD_OK) {
    out.reset();
    return hr;
  }
  if (outWidth)
    *outWidth = picture.width;
  if (outHeight)
    *outHeight = picture.height;
  return platform::DD_OK;
}

HRESULT cSurface::LoadBMP(const char* name, uint32_t newCaps, bool noLink) {
  Unlink();
  if (name != nullptr) {
    const size_t length = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length]);
    if (!copy)
      return platform::E_OUTOFMEMORY;
    std::memcpy(copy.get(), name, length);
    restore = RestoreFromBMP;
    restoreArg1 = std::move(copy);
    restoreArg2 = 0;
  }
  caps = newCaps;
  HRESULT hr = platform::E_FAIL;
  if (restoreArg1)
    hr = LoadFromBMP(surface, restoreArg1.get(), &width, &height, newCaps);
  clip = DdRect{0, 0, width, height};
  colorKey = -1;
  pixelFormat = gDisplay.BackBuffer.pixelFormat;
  SetupCallbacks(this);
  if (hr != platform::DD_OK)
    surface.reset();
  else if (!noLink)
    Link();
  return LogDxError(hr, kSurfaceSource, __LINE__);
}

HRESULT cSurface::ReloadBMP(const char* name) {
  if (!surface || name == nullptr)
    return platform::E_FAIL;
  platform::BmpPicture picture;
  PictureBytes bytes;
  HRESULT hr = ReadPicture(name, picture, bytes);
  if (hr == platform::DD_OK)
    hr = DrawPicture(*surface, picture, bytes, DdRect{0, 0, surface->Width(), surface->Height()}, name);
  return LogDxError(hr, kSurfaceSource, __LINE__);
}

// Draws a picture at its own size into an existing surface, centred.
HRESULT loadInto(cSurface* target, const char* name) {
  if (target == nullptr || !target->surface || name == nullptr)
    return platform::E_FAIL;
  platform::BmpPicture picture;
  PictureBytes bytes;
  HRESULT hr = ReadPicture(name, picture, bytes);
  if (hr == platform::DD_OK) {
    const int32_t x = (target->surface->Width() - picture.width) / 2;
    const int32_t y = (target->surface->Height() - picture.height) / 2;
    hr = DrawPicture(*target->surface, picture, bytes, DdRect{x, y, x + picture.width, y + picture.height},
                     name);
  }
  return LogDxError(hr, kSurfaceSource, __LINE__);
}

bool RestoreFromBMP(cSurface* s, const char*, uint32_t) {
  const int32_t key = s->colorKey;
  const uint32_t oldCaps = s->caps;
  s->surface.reset();
  HRESULT hr = s->LoadBMP(nullptr, oldCaps, true);
  if (hr == platform::DDERR_OUTOFVIDEOMEMORY)
    hr = s->LoadBMP(nullptr, oldCaps | platform::DDSCAPS_SYSTEMMEMORY, true);
  if (hr == platform::DD_OK && s->surface) {
    s->colorKey = key;
    if (key >= 0)
      s->SetColorKey(key);
  }
  return hr == platform::DD_OK;
}

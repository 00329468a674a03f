#include "papers2/image.h"

#include "directx/display.h"
#include "directx/rendertarget.h"
#include "directx/surface.h"
#include "papers2/book.h"
#include "sound/avireader.h"
#include "utils/appservices.h"
#include "utils/timer.h"
#include "utils/utils.h"

namespace {

// Records not used for this long give back their surfaces during lookups.
constexpr int32_t kUnusedMs = 120000;

bool Contains(const std::string& upperName, const char* part) {
  return upperName.find(part) != std::string::npos;
}

void ToUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

int32_t NowMs() { return static_cast<int32_t>(gGameClock.now); }

// Whether the record was last used more than two minutes before now (the clock may wrap).
bool Unused(const Image& image, int32_t now) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(image.lastUse)) > kUnusedMs;
}

} // namespace

uint32_t ImageNameHash(const std::string& upperName) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : upperName) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// ---- the cache ----

Image* Book::LoadImage(const char* name) {
  lookupName.assign(name ? name : "");
  ToUpper(lookupName);
  const uint32_t hash = ImageNameHash(lookupName);
  const int32_t now = NowMs();
  // Records that aged go to the end; the walk stops when it comes back to the first of them.
  Image* firstMoved = nullptr;
  Image** link = &firstImage;
  while (Image* record = *link) {
    if (record == firstMoved)
      break;
    if (record->nameHash == hash && record->name == lookupName) {
      if (link != &firstImage) {
        *link = record->next;
        if (imageEnd == &record->next)
          imageEnd = link;
        record->next = firstImage;
        firstImage = record;
      }
      record->lastUse = now;
      return record;
    }
    if (record->next != nullptr && Unused(*record, now)) {
      *link = record->next;
      record->next = nullptr;
      *imageEnd = record;
      imageEnd = &record->next;
      if (firstMoved == nullptr)
        firstMoved = record;
      record->ReleaseSurface();
      continue;
    }
    link = &record->next;
  }
  auto* image = new Image;
  image->SetName(lookupName.c_str());
  image->lastUse = now;
  image->next = firstImage;
  if (firstImage == nullptr)
    imageEnd = &image->next;
  firstImage = image;
  return image;
}

Image* Book::FindImage(cSurface* surface) {
  if (surface == nullptr)
    return nullptr;
  for (Image* record = firstImage; record; record = record->next)
    if (record->LoadSurface() == surface)
      return record;
  auto* image = new Image;
  image->surface = surface;
  image->lastUse = NowMs();
  *imageEnd = image;
  imageEnd = &image->next;
  return image;
}

void Book::FreeImageList() {
  for (Image* record = firstImage; record; record = record->next)
    record->ReleaseSurface();
}

void Book::ClearImages() {
  while (Image* record = firstImage) {
    firstImage = record->next;
    record->Clear();
    delete record;
  }
  imageEnd = &firstImage;
}

// ---- one record ----

Image::~Image() {
  // A surface must leave the display's list of live surfaces before it is destroyed.
  if (loaded)
    loaded->Release();
}

void Image::SetName(const char* newName) {
  name.assign(newName ? newName : "");
  ToUpper(name);
  nameHash = ImageNameHash(name);
  if (Contains(name, ".DDS"))
    texture = gDisplay.CreateTexture(name.c_str(), nullptr);
}

void Image::ReleaseSurface() {
  if (name.empty() || !loaded)
    return;
  loaded->Release();
  loaded.reset();
  surface = nullptr;
}

void Image::Clear() {
  ReleaseSurface();
  name.clear();
  nameHash = ImageNameHash(name);
  gDisplay.FreeOwnedTexture(texture);
}

void Image::Touch() { lastUse = NowMs(); }

cSurface* Image::LoadSurface() {
  if (surface)
    return surface;
  if (texture)
    return nullptr;
  if (Contains(name, ".BMP")) {
    loaded = std::make_unique<cSurface>();
    loaded->LoadBMP(name.c_str(), platform::DDSCAPS_SYSTEMMEMORY | platform::DDSCAPS_OFFSCREENPLAIN, false);
    ConvertBmpKeyColours(loaded.get());
    if (loaded->surface) {
      width = loaded->width;
      height = loaded->height;
    }
    surface = loaded.get();
    return surface;
  }
  if (Contains(name, ".AVI")) {
    loaded = std::make_unique<cSurface>();
    AviReader reader;
    if (reader.Open(name) && loaded->Create(reader.width, reader.height) == platform::DD_OK) {
      reader.OpenDecompressor(loaded.get());
      reader.ReadFrame(0, loaded.get(), 0, 0);
      width = reader.width;
      height = reader.height;
    }
    reader.Close();
    surface = loaded.get();
    return surface;
  }
  name = "Chybny format " + name;
  FatalError(name.c_str());
  return nullptr;
}

void Image::GetSize(int32_t& outWidth, int32_t& outHeight) {
  if (width == 0 && height == 0) {
    if (texture) {
      LoadTexture(texture);
      if (!texture->firstTile)
        return;
      width = texture->fullWidth;
      height = texture->fullHeight;
    } else {
      cSurface* picture = LoadSurface();
      if (!picture || !picture->surface)
        return;
      width = picture->width;
      height = picture->height;
    }
  }
  outWidth = width;
  outHeight = height;
}

void Image::Draw(int32_t x, int32_t y, const platform::DdRect* source, uint8_t alpha) {
  int32_t w = 0, h = 0;
  if (source) {
    w = source->right - source->left;
    h = source->bottom - source->top;
  } else {
    GetSize(w, h);
  }
  DrawStretched(platform::DdRect{x, y, x + w, y + h}, source, alpha);
}

void Image::DrawStretched(const platform::DdRect& destination, const platform::DdRect* source,
                          uint8_t alpha) {
  Touch();
  RenderTarget* target = gBook.renderTarget;
  if (!target)
    return;
  if (texture) {
    platform::DdRect d = destination;
    target->DrawSpriteRect(&d, texture, source, alpha, 1.0f);
    if (width == 0 && height == 0 && texture->firstTile) {
      width = texture->fullWidth;
      height = texture->fullHeight;
    }
    return;
  }
  cSurface* picture = LoadSurface();
  if (!picture)
    return;
  platform::DdRect d = destination;
  platform::DdRect s = source ? *source : platform::DdRect{0, 0, picture->width, picture->height};
  target->StretchBlit(&d, picture, &s);
}

void Image::DrawStretchedF(const FloatRect& destination, const FloatRect* source, uint8_t alpha) {
  Touch();
  RenderTarget* target = gBook.renderTarget;
  if (!target)
    return;
  if (texture) {
    FloatRect d = destination;
    target->DrawSprite(d, texture, source, alpha, 1.0f);
    if (width == 0 && height == 0 && texture->firstTile) {
      width = texture->fullWidth;
      height = texture->fullHeight;
    }
    return;
  }
  cSurface* picture = LoadSurface();
  if (!picture)
    return;
  auto truncated = [](const FloatRect& r) {
    return platform::DdRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                            static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)};
  };
  platform::DdRect d = truncated(destination);
  platform::DdRect s = source ? truncated(*source) : platform::DdRect{0, 0, picture->width, picture->height};
  target->StretchBlit(&d, picture, &s);
}

void Image::DrawFrame(int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight, int32_t frame,
                      int32_t frameCount, uint8_t alpha) {
  int32_t w = 0, h = 0;
  GetSize(w, h);
  // A strip of no frames is one frame.
  const int32_t frameHeight = h / (frameCount > 0 ? frameCount : 1);
  // Sizes and places come from scripts and mark-up text: the edges wrap as 32-bit values, and a
  // rectangle turned inside out by it draws nothing.
  const platform::DdRect source{0, WrapMul(frame, frameHeight), w, WrapMul(WrapAdd(frame, 1), frameHeight)};
  if (drawWidth == 0)
    DrawStretched(platform::DdRect{x, y, WrapAdd(x, w), WrapAdd(y, frameHeight)}, &source, alpha);
  else
    DrawStretched(
        platform::DdRect{x, y, WrapAdd(x, drawWidth), WrapAdd(y, drawHeight != 0 ? drawHeight : frameHeight)},
        &source, alpha);
}

// ---- BMP key colours ----

void ConvertBmpKeyColours(cSurface* surface) {
  if (!surface || !surface->surface)
    return;
  platform::SurfaceLock lock;
  if (surface->Lock(&lock, nullptr) != platform::DD_OK)
    return;
  const uint32_t bits = lock.desc.pixelFormat.rgbBitCount;
  if (bits == 15 || bits == 16 || bits == 24 || bits == 32) {
    const uint32_t key = GetSmallestPixelValue();
    const uint32_t black = rGBToColor(surface->pixelFormat, 0, 0, 0, 255);
    const uint32_t magenta = rGBToColor(surface->pixelFormat, 255, 0, 255, 255);
    for (int32_t y = 0; y < surface->height; ++y)
      for (int32_t x = 0; x < surface->width; ++x) {
        const uint32_t pixel = GetPixel(lock, x, y);
        if (pixel == key)
          PutPixel(lock, x, y, black);
        else if (pixel == magenta)
          PutPixel(lock, x, y, key);
      }
  }
  surface->Unlock();
  surface->SetColorKey(-1);
}

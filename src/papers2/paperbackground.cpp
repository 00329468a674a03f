// The backgrounds of papers: from a whole image, a part of one, or an image framed by the 3 x 3
// tiles of a skin; and the rebuilding of a paper's surfaces and background after a lost display.
#include "papers2/paper.h"

#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/comscrollbar.h"
#include "papers2/image.h"
#include "papers2/papercopy.h"
#include "platform/runtimerandom.h"

#include <algorithm>

namespace {

platform::DdRect ToDd(const sElementRect& r) { return platform::DdRect{r.left, r.top, r.right, r.bottom}; }

bool Lost(const cSurface& s) { return s.surface && s.surface->IsLost() != platform::DD_OK; }

} // namespace

void cPaper::MakeSurfaces(int32_t width, int32_t height) {
  scaled.Release();
  CompositeChanged();
  background.Release();
  composite.Release();
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width > 0 && height > 0) {
    background.Create(width, height);
    composite.Create(width, height);
  }
  displayWidth = background.surface ? width : 0;
  displayHeight = background.surface ? height : 0;
}

void cPaper::SetBackground(const char* imageName, uint32_t newFlags, int32_t border) {
  flags = newFlags;
  Image* image = gBook.LoadImage(imageName);
  backgroundImage = image;
  int32_t w = 0, h = 0;
  image->GetSize(w, h);
  SetClient(w, h, border);
  MakeSurfaces(w, h);
  if (cSurface* picture = image->LoadSurface(); picture && background.surface)
    background.Blit(0, 0, picture, nullptr);
  backgroundSource = sElementRect{0, 0, w, h};
  composite.SetColorKey(static_cast<int32_t>(GetSmallestPixelValue()));
  background.SetColorKey(-1);
  CopyPlain(&composite, 0, 0, &background, nullptr);
  layoutPending = 1;
  ResolvePosition();
}

void cPaper::SetBackgroundKeyed(const char* imageName, const sElementRect& source, uint32_t newFlags,
                                int32_t border) {
  flags = newFlags;
  int32_t w = source.Width(), h = source.Height();
  SetClient(w, h, border);
  if (gBook.renderTarget) {
    w = std::min(w, gBook.renderTarget->width);
    h = std::min(h, gBook.renderTarget->height);
  }
  MakeSurfaces(w, h);
  Image* image = gBook.LoadImage(imageName);
  backgroundImage = image;
  backgroundSource = source;
  cSurface* picture = image->LoadSurface();
  if (picture && background.surface) {
    // Both copies honour the image's own key: its keyed pixels leave the fresh surface bare.
    platform::DdRect whole{0, 0, background.width, background.height}, part = ToDd(source);
    background.StretchBlit(&whole, picture, &part);
    part = ToDd(source);
    background.Blit(0, 0, picture, &part);
  }
  composite.SetColorKey(static_cast<int32_t>(GetSmallestPixelValue()));
  background.SetColorKey(-1);
  if (picture && composite.surface) {
    const platform::DdRect part = ToDd(source);
    CopyPlain(&composite, 0, 0, picture, &part);
  }
  layoutPending = 1;
  ResolvePosition();
}

void cPaper::SetSkin(const char* imageName, const char* skinName, bool stretch) {
  const uint32_t key = GetSmallestPixelValue();
  const int32_t W = NativeWidth(), H = NativeHeight();
  // A paper without a background image (a skinned paper over a copy of the screen, rebuilt
  // after a lost display) keeps a black background inside its frame.
  Image* image = imageName && *imageName ? gBook.LoadImage(imageName) : nullptr;
  backgroundImage = image;
  cSurface* picture = image ? image->LoadSurface() : nullptr;
  if (!image) {
    background.FillRect(0, nullptr);
    backgroundSource = sElementRect{0, 0, W, H};
  } else if (picture && picture->surface) {
    const int32_t pw = picture->width, ph = picture->height;
    const platform::DdRect whole{0, 0, W, H};
    if (!stretch && pw >= W && ph >= H) {
      int32_t ox = 0, oy = 0;
      if (!(flags & kPaperSkinned)) {
        // Any offset will do: it only varies the look of papers cut from a large picture.
        if (pw != W)
          ox = RuntimeRand() % (pw - W);
        if (ph != H)
          oy = RuntimeRand() % (ph - H);
      }
      const platform::DdRect part{ox, oy, ox + W, oy + H};
      background.Blit(0, 0, picture, &part);
      backgroundSource = sElementRect{ox, oy, ox + W, oy + H};
    } else {
      StretchPlain(&background, whole, picture, platform::DdRect{0, 0, pw, ph});
      backgroundSource = sElementRect{0, 0, pw, ph};
    }
  }
  composite.SetColorKey(static_cast<int32_t>(key));
  background.SetColorKey(-1);
  if ((flags & kPaperSkinned) && skinName)
    DrawSkinFrame(skinName);
  layoutPending = 1;
  CopyPlain(&composite, 0, 0, &background, nullptr);
  CompositeChanged();
}

void cPaper::DrawSkinFrame(const char* skinName) {
  cSurface* skin = gBook.LoadImage(skinName)->LoadSurface();
  if (!skin || !skin->surface)
    return;
  // Tiles of side s in a 3 x 3 grid with one-pixel lines between and around them.
  const int32_t s = (skin->width - 4) / 3;
  if (s < 1)
    return;
  // The skin's key is its own centre pixel: the background shows through it.
  skin->SetColorKey(static_cast<int32_t>(skin->GetPixelLocked(skin->width / 2, skin->height / 2)));
  const int32_t W = NativeWidth(), H = NativeHeight();
  auto tile = [&](int32_t column, int32_t row, int32_t x, int32_t y) {
    const int32_t left = 1 + column * (s + 1), top = 1 + row * (s + 1);
    const platform::DdRect part{left, top, left + s, top + s};
    background.Blit(x, y, skin, &part);
  };
  tile(0, 0, 0, 0);
  tile(2, 0, W - s, 0);
  tile(2, 2, W - s, H - s);
  tile(0, 2, 0, H - s);
  for (int32_t k = 1; k < W / s - 1; ++k) {
    tile(1, 0, k * s, 0);
    tile(1, 2, k * s, H - s);
  }
  for (int32_t k = 1; k < H / s - 1; ++k) {
    tile(0, 1, 0, k * s);
    tile(2, 1, W - s, k * s);
  }
}

bool cPaper::LoadDefaultSkin() {
  const uint32_t key = GetSmallestPixelValue();
  for (cSurface* s : {&background, &composite, &scaled})
    if (Lost(*s))
      s->Release();
  // The surfaces keep their size when released; a paper that never had a size has nothing
  // to rebuild.
  for (cSurface* s : {&background, &composite})
    if (!s->surface && s->width > 0 && s->height > 0 && s->Create(s->width, s->height) != platform::DD_OK)
      return false;
  if (!background.surface || !composite.surface)
    return true;
  const platform::DdRect whole{0, 0, NativeWidth(), NativeHeight()};
  if (flags & kPaperSkinned) {
    SetSkin(backgroundImage ? backgroundImage->name.c_str() : "", kDefaultSkin, false);
  } else if (backgroundImage) {
    if (cSurface* picture = backgroundImage->LoadSurface()) {
      StretchPlain(&background, whole, picture, ToDd(backgroundSource));
      StretchPlain(&composite, whole, picture, ToDd(backgroundSource));
    }
  } else if (parentPaper) {
    StretchPlain(&background, whole, &parentPaper->background, ToDd(backgroundSource));
    StretchPlain(&composite, whole, &parentPaper->background, ToDd(backgroundSource));
  } else {
    background.FillRect(0, nullptr);
    composite.FillRect(0, nullptr);
  }
  composite.SetColorKey(static_cast<int32_t>(key));
  background.SetColorKey(-1);
  dirty = 1;
  for (cComBase* e = firstElement; e; e = e->next)
    e->dirty = 1;
  if (scrollBar)
    scrollBar->dirty = 1;
  return true;
}

#include "platform/video/sdl/sdlpresenter.h"

#include "platform/sdl.h"

#include <cstdlib>
#include <cstring>

namespace platform {

SdlPresenter::SdlPresenter(const char* title) : mTitle(title ? title : "") {}

std::unique_ptr<SdlPresenter> SdlPresenter::Create(const char* title) {
  if (sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return nullptr;
  return std::unique_ptr<SdlPresenter>(new SdlPresenter(title));
}

SdlPresenter::~SdlPresenter() {
  Close();
  sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlPresenter::Close() {
  if (mTexture)
    sdl::SDL_DestroyTexture(mTexture);
  if (mRenderer)
    sdl::SDL_DestroyRenderer(mRenderer);
  if (mWindow && mOwnWindow)
    sdl::SDL_DestroyWindow(mWindow);
  if (ProgramSdlWindowUser() == this)
    SetProgramSdlWindowUser(nullptr);
  mTexture = nullptr;
  mRenderer = nullptr;
  mWindow = nullptr;
  mOwnWindow = false;
  mWidth = mHeight = 0;
}

void SdlPresenter::WindowClosing() { Close(); }

bool SdlPresenter::Open(int32_t width, int32_t height, bool fullScreen) {
  Close();
  if (SDL_Window* program = ProgramSdlWindow()) {
    // The window layer's window: full screen or not as the frame asks, a window the picture's size.
    mWindow = program;
    SetProgramSdlWindowUser(this);
    const bool isFullScreen = (sdl::SDL_GetWindowFlags(program) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (isFullScreen != fullScreen) {
      if (fullScreen)
        CoverDesktop(program);
      sdl::SDL_SetWindowFullscreen(program, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    if (!fullScreen)
      sdl::SDL_SetWindowSize(program, width, height);
  } else {
    const uint32_t flags = fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, outerWidth = width, outerHeight = height;
    if (fullScreen && !DesktopBoundsOf(nullptr, &x, &y, &outerWidth, &outerHeight)) {
      x = y = SDL_WINDOWPOS_CENTERED;
      outerWidth = width;
      outerHeight = height;
    }
    mWindow = sdl::SDL_CreateWindow(mTitle.c_str(), x, y, outerWidth, outerHeight, flags);
    mOwnWindow = true;
  }
  if (!mWindow)
    return false;
  mRenderer = sdl::SDL_CreateRenderer(mWindow, -1, 0);
  if (!mRenderer)
    mRenderer = sdl::SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!mRenderer) {
    Close();
    return false;
  }
  // Full screen scales the picture to the desktop, keeping its aspect; a window is its size.
  sdl::SDL_RenderSetLogicalSize(mRenderer, width, height);

  // The window's own format when it is a packed RGB one of 16 or 32 bits, else ARGB8888.
  mFormat = sdl::SDL_GetWindowPixelFormat(mWindow);
  int bpp = 0;
  uint32_t masks[4] = {};
  const bool packed =
      SDL_PIXELTYPE(mFormat) == SDL_PIXELTYPE_PACKED16 || SDL_PIXELTYPE(mFormat) == SDL_PIXELTYPE_PACKED32;
  if (!packed || !sdl::SDL_PixelFormatEnumToMasks(mFormat, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]) ||
      (SDL_BYTESPERPIXEL(mFormat) != 2 && SDL_BYTESPERPIXEL(mFormat) != 4) || masks[0] == 0) {
    mFormat = SDL_PIXELFORMAT_ARGB8888;
    sdl::SDL_PixelFormatEnumToMasks(mFormat, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]);
  }
  mBytesPerPixel = SDL_BYTESPERPIXEL(mFormat);
  mTexture = sdl::SDL_CreateTexture(mRenderer, mFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!mTexture) {
    Close();
    return false;
  }
  mConverter.SetOutputFormat(masks[0], masks[1], masks[2], masks[3], mBytesPerPixel);
  mWidth = width;
  mHeight = height;
  mFullScreen = fullScreen;
  mPixels.clear();
  return true;
}

void SdlPresenter::Draw() {
  // The picture covers the output when the output is the picture's size (a window); scaled to a
  // desktop of another shape it leaves bars, which are black.
  int outputWidth = 0, outputHeight = 0;
  if (sdl::SDL_GetRendererOutputSize(mRenderer, &outputWidth, &outputHeight) != 0 || outputWidth != mWidth ||
      outputHeight != mHeight) {
    sdl::SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    sdl::SDL_RenderClear(mRenderer);
  }
  sdl::SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
}

void SdlPresenter::Show(DdSurface& surface, const DdRect& area, bool fullScreen) {
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  if (width <= 0 || height <= 0)
    return;
  const bool windowChanged = ProgramSdlWindow() != nullptr && mWindow != ProgramSdlWindow();
  if ((!mWindow || windowChanged || width != mWidth || height != mHeight || fullScreen != mFullScreen) &&
      !Open(width, height, fullScreen))
    return;
  DdGammaControl* gamma = nullptr;
  surface.GetGammaControl(gamma);
  const DdGammaRamp* ramp = gamma ? &gamma->AppliedRamp() : nullptr;
  // Converted straight into the texture's pixels; through a copy when it cannot be locked.
  void* texels = nullptr;
  int texturePitch = 0;
  if (sdl::SDL_LockTexture(mTexture, nullptr, &texels, &texturePitch) == 0) {
    mConverter.Convert(surface, area, ramp, static_cast<uint8_t*>(texels), texturePitch);
    sdl::SDL_UnlockTexture(mTexture);
  } else {
    const int32_t pitch = width * mBytesPerPixel;
    mPixels.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    mConverter.Convert(surface, area, ramp, mPixels.data(), pitch);
    sdl::SDL_UpdateTexture(mTexture, nullptr, mPixels.data(), pitch);
  }
  Draw();
  sdl::SDL_RenderPresent(mRenderer);
  // Keeps the window answering its window manager until the window layer takes the events.
  sdl::SDL_PumpEvents();
}

bool SdlPresenter::ReadBack(std::vector<uint32_t>& pixels, int32_t* width, int32_t* height) {
  if (!mRenderer)
    return false;
  // The picture is drawn again so that the read does not depend on what presenting left.
  Draw();
  int outputWidth = 0, outputHeight = 0;
  if (sdl::SDL_GetRendererOutputSize(mRenderer, &outputWidth, &outputHeight) != 0)
    return false;
  std::vector<uint32_t> output(static_cast<size_t>(outputWidth) * static_cast<size_t>(outputHeight));
  if (sdl::SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, output.data(), outputWidth * 4) != 0)
    return false;
  // Windowed the output is the picture; in full screen it is the desktop, which tests do not read.
  if (outputWidth != mWidth || outputHeight != mHeight)
    return false;
  pixels = std::move(output);
  *width = mWidth;
  *height = mHeight;
  return true;
}

std::unique_ptr<Presenter> CreatePresenter(const char* title) {
  const char* choice = std::getenv("MOK_VIDEO");
  if (choice == nullptr || std::strcmp(choice, "null") != 0)
    if (auto sdl = SdlPresenter::Create(title))
      return sdl;
  return std::make_unique<NullPresenter>();
}

} // namespace platform

// The screen through SDL2: one window showing the primary surface. Full screen is the
// desktop's full screen with the picture scaled to it (aspect kept); windowed, the window's
// client area is the picture. Frames are converted into the window's pixel format through the
// gamma tables of FrameConverter, straight into a streaming texture, and shown. The window is the
// program's own when the window layer has made one (ui/sdl/sdlwindow.h), else one of the
// presenter's.
#pragma once

#include "platform/ui/sdl/sdlwindow.h"
#include "platform/video/presenter.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlPresenter : public Presenter, public SdlWindowUser {
public:
  // Starts SDL's video; null when it cannot start (no display). The window opens at the first
  // frame.
  static std::unique_ptr<SdlPresenter> Create(const char* title);
  ~SdlPresenter() override;

  void Show(DdSurface& surface, const DdRect& area, bool fullScreen) override;

  // What the window shows now, read back from the renderer as 0xAARRGGBB rows of the picture's
  // size; false before the first frame or when the renderer cannot read.
  bool ReadBack(std::vector<uint32_t>& pixels, int32_t* width, int32_t* height);
  // The SDL pixel format of the texture frames are converted into.
  uint32_t FrameFormat() const { return mFormat; }
  // The window the frames go to (null before the first frame).
  SDL_Window* SdlWindow() const { return mWindow; }

  // The program's window is closing: the renderer on it goes, the next frame finds a window anew.
  void WindowClosing() override;

private:
  explicit SdlPresenter(const char* title);
  bool Open(int32_t width, int32_t height, bool fullScreen);
  void Close();
  void Draw();

  std::string mTitle;
  SDL_Window* mWindow = nullptr;
  // Whether mWindow is the presenter's own, not the program's.
  bool mOwnWindow = false;
  SDL_Renderer* mRenderer = nullptr;
  SDL_Texture* mTexture = nullptr;
  uint32_t mFormat = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  bool mFullScreen = false;
  int32_t mBytesPerPixel = 4;
  // The converted frame when the texture cannot be locked.
  std::vector<uint8_t> mPixels;
  FrameConverter mConverter;
};

// The presenter MOK_VIDEO asks for: "null" the null presenter, "sdl" SDL (the null presenter
// when SDL's video does not start); unset, SDL when its video starts, else null.
std::unique_ptr<Presenter> CreatePresenter(const char* title);

} // namespace platform

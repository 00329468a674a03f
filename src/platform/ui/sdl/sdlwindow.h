// The program's one SDL window, shared by the window layer, which makes it when the window is
// first shown, and the presenter, which draws the frames into it.
#pragma once

struct SDL_Window;

namespace platform {

// Whoever draws into the window and must let go of it before it closes.
class SdlWindowUser {
public:
  virtual ~SdlWindowUser() = default;
  virtual void WindowClosing() = 0;
};

// Null before the window is shown and after it is destroyed.
SDL_Window* ProgramSdlWindow();
void SetProgramSdlWindow(SDL_Window* window);
// The one user (null: none); told before the window is destroyed.
void SetProgramSdlWindowUser(SdlWindowUser* user);
SdlWindowUser* ProgramSdlWindowUser();

// The place and size of a display's desktop (the window's display, or the first one for none);
// false when SDL cannot tell.
bool DesktopBoundsOf(SDL_Window* window, int* x, int* y, int* width, int* height);
// Puts the window over the whole desktop of its display before it becomes a full-screen one:
// without a window manager nothing else moves or sizes a full-screen window, which would keep
// its place and size, cut the picture and put the pointer off where it is drawn.
void CoverDesktop(SDL_Window* window);

} // namespace platform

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

} // namespace platform

// The input state's one definition, and the cheat-mode test over it.
#include "utils/inputstate.h"

uint8_t gKeyDown[256] = {};
uint8_t gLastChar = 0;
uint8_t gSkipVideo = 0;
uint8_t gPausePressed = 0;
uint8_t gAppActive = 0;
uint32_t gMouseX = 0;
uint32_t gMouseY = 0;
uint8_t gMouseButtons = 0;
uint8_t gMousePrevButtons = 0;
uint8_t gMouseDoubleClick = 0;
uint16_t gMouseWheel = 0;
platform::Rect gWindowRect;
uint8_t gCheatSwitch = 0;

bool IsCheatMode() { return platform::GetKeyState(platform::VK_SCROLL) != 0 || gCheatSwitch != 0; }

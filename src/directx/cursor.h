// Mouse cursor pictures: a surface holding a vertical strip of animation frames, with the hot
// spot and the timing of its animation, which cDisplay::Present plays; the program's twelve
// cursor pictures, which the interface picks from. Beside them the transparent colour that
// cursor pictures and surface-font pages are keyed with.
#pragma once

#include "directx/surface.h"

class cTexture;

// Magenta in the display's pixel format, set at start-up by SetTransparentColor.
extern uint32_t gTransparentColor;
// Converts magenta (255, 0, 255) into the back buffer's pixel format.
void SetTransparentColor();

class cCursor : public cSurface {
public:
  // Loads a BMP strip of frames keyed with the transparent colour; a frame count below 1 means
  // one frame of the whole picture. False when the picture does not load.
  bool LoadBMP(const char* fileName, int32_t hotSpotX, int32_t hotSpotY, int8_t frames, bool pingPongFlag,
               int32_t delay);
  // Frame `index` of the strip: (0, index x frame height, frame width, (index + 1) x frame height).
  void GetFrameRect(int8_t index, platform::DdRect* rect) const;
  // The same picture as a texture of the display's texture list, its frames cut from the
  // texture's size; false when the texture does not load. The program draws its cursors from
  // surfaces and does not call it.
  bool LoadCursorTexture(const char* fileName, int32_t hotSpotX, int32_t hotSpotY, int8_t frames,
                         bool pingPongFlag, int32_t delay);
  // Releases the picture's DirectDraw surface and its texture, when it holds them.
  void ReleaseSurfaceTexture();

  // The texture a LoadCursorTexture made, owned by the display's texture list.
  cTexture* texture = nullptr;

  int8_t frameCount = 1;
  // Runs forwards and backwards instead of wrapping to frame 0.
  bool pingPong = false;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  // The point of the frame that sits at the mouse position.
  int32_t hotSpotX = 0;
  int32_t hotSpotY = 0;
  // Milliseconds per frame.
  int32_t frameDelay = 0;
};

// The twelve cursor pictures, constructed in this order after the display and destroyed before
// it, each loaded from its file under "PICTURES/CURSORS/" (the arrows after the race's name).
extern cCursor gCursorArrow;        // "-arrow.bmp"
extern cCursor gCursorLupa;         // "lupa.bmp"
extern cCursor gCursorBota;         // "bota.bmp"
extern cCursor gCursorAttack;       // "attack.bmp"
extern cCursor gCursorZakaz;        // "zakaz.bmp"
extern cCursor gCursorZakaz2;       // "zakaz.bmp"
extern cCursor gCursorHodiny;       // "hodiny.bmp"
extern cCursor gCursorArrowDown;    // "-arrow-down.bmp"
extern cCursor gCursorArrowClick;   // "-arrow-click.bmp", eight frames back and forth, 16 ms
extern cCursor gCursorMapa;         // "mapa.bmp"
extern cCursor gCursorArrowNoClick; // "-arrow-noclick.bmp"
extern cCursor gCursorArrowNo;      // "-arrow-no.bmp"

// The race whose arrows LoadRaceCursors loads: 1 "clovek", 2 "barbar", 3 "trpaslik", 4 "elf".
extern int32_t gCursorRace;
// A race above 0 becomes gCursorRace; then its five arrows (click, down, arrow, noclick, no) are
// loaded. False when one did not load (the others are loaded all the same); a gCursorRace
// outside 1 to 4 loads nothing and answers true.
bool LoadRaceCursors(int32_t race);
// The seven command cursors (hour-glass, magnifier, boot, attack, the two "forbidden" and the
// map); false when one did not load.
bool LoadCommandCursors();

// All twelve in their order of construction, for the loops that release or reload them.
inline constexpr int32_t kCursorPictureCount = 12;
extern cCursor* const gCursorPictures[kCursorPictureCount];

// Whether the cursor is one of the three arrows the left button animates: the plain arrow, the
// click and the held arrow.
bool IsArrowCursor(const cCursor* cursor);
// The cursor becomes the display's current one with its animation from the start (the first
// frame, no switch pending).
void SelectCursor(cCursor* cursor);
// A press of the left button: the click arrow plays its frames 0 to 6 from now, then the held
// arrow follows.
void StartArrowPress();

// The paper desktop: the one global object that owns the stack of papers (the last one is the
// topmost) and runs the two per-frame passes of the GUI: Input dispatches the mouse and the
// keyboard to the papers, raises and closes them and re-renders the dirty ones; Draw
// composites the shown papers onto the back buffer in three layers and darkens the screen by
// the world's fade factor.
#pragma once

#include "directx/texture.h"
#include "sound/avireader.h"

#include <cstdint>
#include <string>

class cComBase;
class cPaper;
class cSurface;
class Image;
class RenderTarget;

class Book {
public:
  cPaper* firstPaper = nullptr;
  // The back buffer with its device: papers are rendered and composited on it.
  RenderTarget* renderTarget = nullptr;
  // "pictures/ksichtis.avi", opened by Init: the portraits of the in-game interface take
  // their frames from it.
  AviReader facesMovie;
  // The shared pictures of the elements (the value bar, the scroll bar, the hint frames, the
  // icon frames), looked up by Init.
  Image* thermometerImage = nullptr;
  Image* scrollBarImage = nullptr;
  Image* hintFrameImage = nullptr;
  Image* hintNameFrameImage = nullptr;
  Image* iconHoverImage = nullptr;
  Image* iconNormalImage = nullptr;
  Image* iconPressedImage = nullptr;
  // A 128 x 128 tile of the button effects.
  cTextureTile workTile;
  // The image cache: the first record and the link to the end of the list (the last record's
  // next field, or firstImage while the list is empty).
  Image* firstImage = nullptr;
  Image** imageEnd = &firstImage;
  // Set during a frame by the button input when a button lies under the mouse.
  uint8_t buttonUnderMouse = 0;
  // Result of the last input pass.
  uint8_t mouseOverGui = 0;
  // The button that took the current mouse press; cleared when no button is held.
  cComBase* pressedElement = nullptr;
  // The element under the mouse in this frame.
  cComBase* hoveredElement = nullptr;
  // The mouse position at which the shown hint's wait was last restarted.
  int32_t hintMouseX = 0, hintMouseY = 0;

  Book() = default;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  // Stores the target, opens the faces movie, looks up the shared pictures and makes the
  // work tile.
  void Init(RenderTarget* target);
  // A new paper with the defaults, appended as the topmost one.
  cPaper* NewPaper();
  // Releases the paper's contents; when it is in the list, unlinks and destroys it, and
  // resumes the timers pausing papers stop once no pausing paper is left.
  void FreePaper(cPaper* paper);
  // Frees every paper without evaluating exit handlers, then the cached pictures, the faces
  // movie and the work tile (shutdown).
  void Clear();
  // The per-frame input pass; the result is whether the mouse is over the GUI.
  bool Input();
  // Re-renders every dirty paper into its own surfaces.
  void UpdateDirty();
  // Makes the paper the loading paper, stretched over the screen, with a progress bar and a
  // line of text (loadingpaper.cpp).
  void NewPaperBars(cPaper* paper);
  // The per-frame compositing pass.
  void Draw();
  // Open and close a drawing scene on the render target.
  void BeginDraw();
  void EndDraw();

  // The image cache (image.cpp). LoadImage finds the record of a name (any case), making one
  // when it is missing; a record found moves to the front, and the records the walk passes
  // that were not used for two minutes go to the end without their surfaces. It never fails:
  // pictures load when first used.
  Image* LoadImage(const char* name);
  // The record of a surface made elsewhere (the minimap's), appended without a name when the
  // cache has none.
  Image* FindImage(cSurface* surface);
  // Gives back the surfaces of the named records (a lost display); they reload on demand.
  void FreeImageList();
  // Destroys every record.
  void ClearImages();

private:
  // The upper-cased name of the last lookup, kept to spare an allocation per lookup.
  std::string lookupName;
};

extern Book gBook;

// Whether the chat line takes typed characters; the in-game interface sets it. (While the game
// view's command mode, gGame.Overlay.CommandMode, is 4 the desktop takes no input.)
extern uint8_t gChatTyping;

// The paper key colour: the first non-zero display pixel of (i, 0, i, 255) for i = 1, 2, ...
uint32_t GetSmallestPixelValue();

// Pauses (pause) or resumes the game step, mouse-edge and arrow-key scrolling timers with run
// permission 0, the three timers that pausing papers stop.
void SetPausingTimers(bool pause);

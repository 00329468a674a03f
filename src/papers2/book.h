// The paper desktop: the one global object that owns the stack of papers (the last one is the
// topmost) and runs the two per-frame passes of the GUI: Input dispatches the mouse and the
// keyboard to the papers, raises and closes them and re-renders the dirty ones; Draw
// composites the shown papers onto the back buffer in three layers and darkens the screen by
// the world's fade factor.
#pragma once

#include <cstdint>

class cComBase;
class cPaper;
class RenderTarget;

class Book {
public:
  cPaper* firstPaper = nullptr;
  // The back buffer with its device: papers are rendered and composited on it.
  RenderTarget* renderTarget = nullptr;
  // Set during a frame by the button input when a button lies under the mouse.
  uint8_t buttonUnderMouse = 0;
  // Result of the last input pass.
  uint8_t mouseOverGui = 0;
  // The button that took the current mouse press; cleared when no button is held.
  cComBase* pressedElement = nullptr;
  // The element under the mouse in this frame.
  cComBase* hoveredElement = nullptr;
  // Whether a map is shown under the papers, so that the fade overlay darkens it; the world's
  // frame sets it.
  uint8_t worldShown = 0;

  Book() = default;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  void Init(RenderTarget* target);
  // A new paper with the defaults, appended as the topmost one.
  cPaper* NewPaper();
  // Releases the paper's contents; when it is in the list, unlinks and destroys it, and
  // resumes the timers pausing papers stop once no pausing paper is left.
  void FreePaper(cPaper* paper);
  // Frees every paper without evaluating exit handlers (shutdown).
  void Clear();
  // The per-frame input pass; the result is whether the mouse is over the GUI.
  bool Input();
  // Re-renders every dirty paper into its own surfaces.
  void UpdateDirty();
  // The per-frame compositing pass.
  void Draw();
  // Open and close a drawing scene on the render target.
  void BeginDraw();
  void EndDraw();
};

extern Book gBook;

// The game view's command mode and whether the chat line takes typed characters; the in-game
// interface sets them. In command mode 4 the desktop takes no input.
extern int32_t gCommandMode;
extern uint8_t gChatTyping;

// The paper key colour: the first non-zero display pixel of (i, 0, i, 255) for i = 1, 2, ...
uint32_t GetSmallestPixelValue();

// Pauses (pause) or resumes the game step, mouse-edge and arrow-key scrolling timers with run
// permission 0, the three timers that pausing papers stop.
void SetPausingTimers(bool pause);

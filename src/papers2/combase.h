// The element base of the paper GUI: everything drawn on a paper is a cComBase with three
// virtual operations the paper calls (Draw, OnMouse, Release) and the flags with which the
// paper decides what to redraw, what to erase and what gets the mouse.
#pragma once

#include <cstdint>
#include <string>

class cPaper;
class cComMove;
class cHintBox;

// Element type codes.
enum : uint32_t {
  kElementBase = 0,
  kElementText = 1,
  kElementPicture = 2,
  kElementMovie = 3,
  kElementButton = 4,
  kElementEdit = 5,
  kElementScrollBar = 6,
  kElementBar = 7,
};

struct sElementRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  // The smallest rectangle that holds both (the other shifted by dx, dy).
  void Include(const sElementRect& other, int32_t dx = 0, int32_t dy = 0) {
    left = other.left + dx < left ? other.left + dx : left;
    top = other.top + dy < top ? other.top + dy : top;
    right = other.right + dx > right ? other.right + dx : right;
    bottom = other.bottom + dy > bottom ? other.bottom + dy : bottom;
  }
};

class cComBase {
public:
  uint32_t type = kElementBase;
  // Paper-local top-left corner; to the group layout 0 means not yet placed.
  int32_t x = 0, y = 0;
  // Paper-local area where the element was last drawn.
  sElementRect rect;
  // 0 row, non-zero column; and the group id, both from the paper when the element was added.
  int32_t groupArrangement = 0;
  int32_t groupId = 0;
  cPaper* paper = nullptr;
  cComBase* next = nullptr;
  cComBase* parent = nullptr;
  uint8_t deletePending = 0;
  uint8_t visible = 1;
  uint8_t enabled = 1;
  uint8_t eraseUnder = 1;
  uint8_t dirty = 1;
  // Drawn straight onto the screen every frame instead of into the paper's composite.
  uint8_t direct = 0;
  // For direct elements: drawn after the paper's surface (set) or under it (clear).
  uint8_t abovePaper = 1;
  // Whether the paper has checked it against the other elements for cuts (papercuts.cpp).
  uint8_t cutsChecked = 0;
  cHintBox* hint = nullptr;
  cComMove* mover = nullptr;
  int32_t soundIndex = 0;
  uint8_t closeWithSound = 0;
  // The element's handle for scripts: a serial of its paper, given when the paper takes the
  // element and never given twice; 0 until then (children of buttons have none).
  int32_t handle = 0;

  cComBase() = default;
  cComBase(const cComBase&) = delete;
  cComBase& operator=(const cComBase&) = delete;
  virtual ~cComBase();

  // Draws with the top-left corner at (x, y) of the back buffer (element position plus paper
  // origin) and brings the rectangle up to date. The base draws nothing: it starts a mover
  // that has not started yet, which every derived Draw does through it.
  virtual void Draw(int32_t x, int32_t y);
  // The mouse at paper-local (x, y), scaled to the paper's native size. The base closes the
  // paper of an element that closes with its sound once that sound has ended.
  virtual void OnMouse(int32_t x, int32_t y);
  // Gives up what the element holds before it is destroyed; derived classes release their own
  // and then call the base. The base stops its hint being shown and fades its sound out.
  virtual void Release();
  // The paper-local area that Draw paints (and whose canvas it reads, through keys and
  // blending) when the element is drawn at its position now, so that a paper re-renders only
  // those parts; false when the element cannot bound its drawing, and its paper then
  // re-renders its whole area. The base cannot.
  virtual bool PaintArea(sElementRect& area);
  // PaintArea, refused while a mover has not started: its start moves the element.
  bool BoundPaintArea(sElementRect& area);

  // Gives the element a hint box (hintbox.cpp) with the name text and description.
  void SetHint(const std::string& text, const std::string& desc);

  // Marks the element, its parents and its paper dirty.
  void Invalidate();
  // Gives the element a standard mover along (fromX, fromY) to (toX, toY); -1002 keeps the
  // current coordinate. A mover the element already has is finished and deleted first. The
  // element's next Draw starts it.
  void SetMover(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                int32_t repeatCount);
  // Finishes and deletes the element's mover, if any.
  void DropMover();
};

// Element callbacks with the element as only argument.
using ElementCallback = void (*)(cComBase* element);
// Sets the close request of the element's paper.
void ElementClosePaper(cComBase* element);
// Marks the element's paper dirty.
void ElementRedrawPaper(cComBase* element);

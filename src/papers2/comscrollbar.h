// The scroll bar: two arrows, a track and a thumb from the desktop's scroll-bar picture,
// dragged by its thumb or stepped by its arrows with the left mouse button.
#pragma once

#include "papers2/combase.h"
#include "utils/refcounted.h"

#include <cstdint>

class ScriptObject;

class cComScrollBar : public cComBase {
public:
  enum : int32_t { kIdle = 0, kDragging = 1, kFirstArrow = 2, kSecondArrow = 3 };

  // 0 horizontal.
  int32_t Vertical = 0;
  int32_t Minimum = 0, Maximum = 0;
  // An integer of the caller that follows the value, or none.
  int32_t* BoundValue = nullptr;
  int32_t Value = 0;
  // In pixels along the bar.
  int32_t BarLength = 0;
  int32_t Mode = kIdle;
  // Script handlers called with one Integer, the old and the new value, at every change of
  // the value or the mode; a script function's value or a packed call.
  cRefPtr<ScriptObject> BeforeChange;
  cRefPtr<ScriptObject> AfterChange;
  // A callback of the program at the same changes (the paper's own bar redraws its paper).
  ElementCallback ChangeCallback = nullptr;
  // Process-clock time from which a held arrow steps again; shared by every bar.
  static uint32_t NextRepeatTime;

  // The value starts at the bound integer when given, else at the minimum.
  void Setup(int32_t vertical, int32_t minimum, int32_t maximum, int32_t length, int32_t atX, int32_t atY,
             int32_t* boundValue, ScriptObject* beforeChange, ScriptObject* afterChange);
  void Draw(int32_t x, int32_t y) override;
  void OnMouse(int32_t x, int32_t y) override;

  // How far the thumb travels, and its offset from the first arrow for the value shown.
  int32_t Travel() const;
  int32_t ThumbOffset() const;
};

// The parts of the scroll-bar picture.
struct sScrollBarSkin {
  struct Part {
    int32_t left, top, right, bottom;
  };
  // [vertical][pressed]
  static constexpr Part kFirstArrow[2][2] = {{{1, 0, 27, 17}, {1, 19, 27, 37}}, {{1, 39, 18, 65}, {0, 67, 18, 93}}};
  static constexpr Part kThumb[2][2] = {{{29, 0, 43, 16}, {29, 19, 43, 37}}, {{40, 39, 57, 53}, {40, 67, 57, 81}}};
  static constexpr Part kSecondArrow[2][2] = {{{45, 0, 72, 17}, {45, 19, 72, 37}},
                                               {{20, 39, 38, 65}, {20, 67, 38, 93}}};
  static constexpr Part kTrack[2] = {{40, 88, 71, 92}, {59, 39, 63, 70}};
};

/*
 * Runs a scroll bar from press to notification. OnMouse turns a held left button into a mode and a
 * value, using gBook.pressedElement as the capture, so that one element at a time reacts to the
 * button. A change is written to the bound integer first, then reported to the script handlers,
 * the callback and, for a paper's own bar, the paper. Draw shows the same mode and value through
 * the skin parts, with ThumbOffset turning the value into pixels.
 */
#include "papers2/comscrollbar.h"

#include "papers2/book.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "platform/ui/window.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/statements.h"
#include "utils/inputstate.h"
#include "utils/utils.h"

#include <algorithm>

uint32_t cComScrollBar::NextRepeatTime = 0;

namespace {

platform::DdRect Source(const sScrollBarSkin::Part& p) { return platform::DdRect{p.left, p.top, p.right, p.bottom}; }

// Calls a change handler with one Integer argument; its result is not used.
void CallChangeHandler(ScriptObject* handler, int32_t value) {
  if (!handler)
    return;
  // Keeps the handler alive during the call, even if the script it runs drops the bar's reference
  // to it.
  cRefPtr<ScriptObject> hold = handler;
  cRefPtr<ScriptExpression> argument = AdoptRef<ScriptExpression>(new ScriptConstant(value, true));
  cRefPtr<ScriptExpressionList> arguments = AdoptRef(new ScriptExpressionList(argument));
  ScriptConstant result;
  // Two kinds of object can be called; a handler of another type is passed over silently.
  if (auto* packed = dynamic_cast<ScriptEncapsulatedExpression*>(handler)) {
    packed->CallWithArguments(&result, arguments);
  } else if (auto* function = dynamic_cast<ScriptFunction*>(handler)) {
    ScriptCallContext context;
    function->Call(&context, &result, arguments);
  }
}

} // namespace

void cComScrollBar::Setup(int32_t vertical, int32_t minimum, int32_t maximum, int32_t length, int32_t atX,
                          int32_t atY, int32_t* boundValue, ScriptObject* beforeChange, ScriptObject* afterChange) {
  type = kElementScrollBar;
  Vertical = vertical;
  Minimum = minimum;
  Maximum = maximum;
  BarLength = length;
  BoundValue = boundValue;
  Value = boundValue ? *boundValue : minimum;
  Mode = kIdle;
  BeforeChange = beforeChange;
  AfterChange = afterChange;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
  rect = Vertical ? sElementRect{x, y, x + 17, y + BarLength} : sElementRect{x, y, x + BarLength, y + 17};
}

// The bar less both arrows and the thumb, as the skin parts measure along it: 26 + 14 + 26
// vertically, 26 + 14 + 27 horizontally. A vertical bar of 200 leaves 134.
int32_t cComScrollBar::Travel() const { return BarLength - (Vertical ? 66 : 67); }

int32_t cComScrollBar::ThumbOffset() const {
  // Taken in 64 bits, since the distance between two extreme 32-bit limits does not fit in 32.
  const int64_t range = int64_t{Maximum} - Minimum;
  const int32_t travel = Travel();
  // A bar without a range or without room for the thumb keeps it at the start.
  if (range <= 0 || travel <= 0)
    return 0;
  // The bound integer is read afresh, so the thumb shows the caller's number even before the next
  // mouse step.
  const int32_t v = BoundValue ? *BoundValue : Value;
  // With a range of 0 to 100, a travel of 134 and a value of 50, the offset is 50 * 134 / 100 =
  // 67.
  return static_cast<int32_t>((int64_t{v} - Minimum) * travel / range);
}

void cComScrollBar::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  const int v = Vertical ? 1 : 0;
  rect = v ? sElementRect{x, y, x + 17, y + BarLength} : sElementRect{x, y, x + BarLength, y + 17};
  Image* skin = gBook.scrollBarImage;
  if (!skin)
    return;
  const platform::DdRect track = Source(sScrollBarSkin::kTrack[v]);
  if (v)
    skin->DrawStretched(platform::DdRect{px + 6, py + 8, px + 10, py + BarLength - 8}, &track, 255);
  else
    skin->DrawStretched(platform::DdRect{px + 13, py + 6, px + BarLength - 13, py + 10}, &track, 255);
  const platform::DdRect first = Source(sScrollBarSkin::kFirstArrow[v][Mode == kFirstArrow]);
  skin->Draw(px, py, &first, 255);
  const platform::DdRect second = Source(sScrollBarSkin::kSecondArrow[v][Mode == kSecondArrow]);
  if (v)
    skin->Draw(px, py + BarLength - 26, &second, 255);
  else
    skin->Draw(px + BarLength - 27, py, &second, 255);
  // The thumb begins behind the 26-pixel first arrow. The horizontal one is 18 pixels high while
  // dragged instead of 16, and is drawn one pixel higher.
  const bool dragged = Mode == kDragging;
  const platform::DdRect thumb = Source(sScrollBarSkin::kThumb[v][dragged]);
  const int32_t t = ThumbOffset();
  if (v)
    skin->Draw(px, py + 26 + t, &thumb, 255);
  else
    skin->Draw(px + 26 + t, dragged ? py - 1 : py, &thumb, 255);
}

void cComScrollBar::OnMouse(int32_t mx, int32_t my) {
  const int32_t old = Value;
  int32_t mode = kIdle;
  const bool captureFree = gBook.pressedElement == nullptr;
  const bool holds = gBook.pressedElement == this;
  if ((gMouseButtons & platform::MK_LBUTTON) &&
      ((captureFree && PointInRect(mx, my, rect.left, rect.top, rect.right, rect.bottom)) || holds)) {
    // Only the press itself chooses between arrow and drag. While the bar holds the capture the
    // mode stays, even when the pointer leaves the bar. A press anywhere between the arrows starts
    // a drag, so the value jumps to the pointer.
    if (captureFree) {
      gBook.pressedElement = this;
      const int32_t along = Vertical ? my : mx;
      const int32_t start = Vertical ? rect.top : rect.left;
      const int32_t end = Vertical ? rect.bottom : rect.right;
      if (along < start + 26)
        mode = kFirstArrow;
      else if (along > end - (Vertical ? 26 : 27))
        mode = kSecondArrow;
      else
        mode = kDragging;
    } else {
      mode = Mode;
    }
    const int64_t range = int64_t{Maximum} - Minimum;
    const uint32_t now = platform::PreciseMs();
    if (mode == kDragging) {
      // No range or no room to drag maps nothing; the value never leaves the range.
      const int32_t span = BarLength - (Vertical ? 52 : 67);
      if (range > 0 && span > 0 && Travel() > 0) {
        int64_t mapped;
        if (Vertical) {
          const int32_t py = std::clamp(my, rect.top + 26, std::max(rect.top + 26, rect.bottom - 26));
          mapped = Minimum + range * (py - rect.top - 16) / span;
        } else {
          const int32_t px = std::clamp(mx, rect.left + 26, std::max(rect.left + 26, rect.right - 27));
          // For a bar of 167 the span is 100; with a range of 0 to 50, a pointer 76 pixels from
          // the left gives 50 * 50 / 100 = 25.
          mapped = Minimum + range * (px - rect.left - 26) / span;
        }
        // The pointer may go further than the span, so the mapping can pass the maximum: in the
        // 167-pixel bar it reaches 114, which maps to 57 and is cut to 50.
        Value = static_cast<int32_t>(std::clamp<int64_t>(mapped, Minimum, Maximum));
      }
    } else if (mode == kFirstArrow) {
      // The first step comes at once unless an arrow stepped within the last 128 ms; after that a
      // held arrow steps at most once per 128 ms. Quick separate clicks are held to the same pace.
      if (Value > Minimum && now >= NextRepeatTime) {
        --Value;
        NextRepeatTime = now + 128;
      }
    } else if (mode == kSecondArrow) {
      if (Value < Maximum && now >= NextRepeatTime) {
        ++Value;
        NextRepeatTime = now + 128;
      }
    }
  }
  // Written before the handlers run, so they read the new number here. It is written at every
  // mouse step, changed or not: a number the caller stores lasts only until the next step, and
  // moving the bar for good takes a change of Value.
  if (BoundValue)
    *BoundValue = Value;
  // Press and release change the mode and so notify too; on a release both handlers get the same
  // number. BeforeChange also runs after the value has moved: only its argument is old.
  if (mode != Mode || Value != old) {
    CallChangeHandler(BeforeChange.Get(), old);
    CallChangeHandler(AfterChange.Get(), Value);
    if (ChangeCallback)
      ChangeCallback(this);
    if (!direct)
      Invalidate();
    // The content scrolls only when the value moved, but a change of mode alone still marks the
    // paper for redrawing.
    if (paper && paper->scrollBar == this) {
      if (Value != old)
        paper->ScrollContent(old, Value);
      paper->dirty = 1;
    }
    // Stored last, so handlers and callback still find the previous mode in the bar.
    Mode = mode;
  }
  cComBase::OnMouse(mx, my);
}

cComScrollBar* cPaper::AddScrollBar(int32_t vertical, int32_t minimum, int32_t maximum, int32_t length, int32_t atX,
                                    int32_t atY, int32_t* boundValue, ScriptObject* beforeChange,
                                    ScriptObject* afterChange) {
  auto* element = new cComScrollBar;
  element->Setup(vertical, minimum, maximum, length, atX, atY, boundValue, beforeChange, afterChange);
  AddElement(element);
  return element;
}

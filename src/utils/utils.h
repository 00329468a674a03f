// Small routines shared all over the program: in-place edits of zero-terminated texts, numbers
// picked out of texts, rectangles, an integer line walk, the Czech-aware capital letter test and
// 32-bit arithmetic that wraps.
#pragma once

#include <cstdint>

// 32-bit signed arithmetic that wraps modulo 2^32, as the original's did, without the undefined
// behaviour of signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Texts are zero-terminated code page 1250 bytes. The in-place routines return their text.

// Stores the four values in order (left, top, right, bottom, or x, y, width, height, as the
// caller uses them).
int* MakeRect(int* out, int a, int b, int c, int d);

// True when the point lies strictly inside: a point on an edge is outside.
bool PointInRect(int x, int y, int left, int top, int right, int bottom);

// Removes the blanks (0x20 only; tabs stay) at both ends.
char* TrimSpaces(char* text);

// Cuts the blanks (0x20) at the end; the dBASE reader uses it for character fields.
char* TrimTrailingBlanks(char* text);

// Puts fill characters in front of a text shorter than the width until it has the width; the
// buffer must hold width + 1 bytes. A text of the width or longer stays as it is.
char* PadLeft(char* text, int width, char fill);

// Appends fill characters up to the width, or cuts the text at the width; either way the byte
// at position width becomes the terminator. A negative width leaves the text alone.
char* PadRight(char* text, int width, char fill);

// Replaces every `from` by `to`; with `to` 0 deletes every `from` instead.
char* ReplaceChar(char* text, char from, char to);

// The n-th run of decimal digits in the text (n counted from 1) as a number, negative when a
// '-' stands right before the run; the default when the text is null or empty or has fewer
// runs. At most 39 characters of the run (the sign included) are converted, and a value out of
// the int range is clamped to it.
int GetNthNumber(const char* text, int n, int defaultValue);

// True for A to Z and the fifteen Czech capitals of code page 1250.
bool IsUpperLetter(char c);

// high x 2^32 + low.
uint64_t MakeInt64(uint32_t low, uint32_t high);

// Walks the cells of a line one step at a time (Bresenham), with the positions kept as floats
// for the callers that move things along it. Y is the major axis unless the line is strictly
// wider than high.
struct cLineStepper {
  uint8_t active = 0;
  float startX = 0, startY = 0;
  float currentX = 0, currentY = 0; // always whole numbers
  float endX = 0, endY = 0;
  int32_t error = 0;             // the decision value
  int32_t straightIncrement = 0; // 2 x minor distance: added when only the major axis moves
  int32_t diagonalIncrement = 0; // 2 x (minor - major distance): added when both axes move
  int32_t distanceX = 0, distanceY = 0;

  void Init(int x0, int y0, int x1, int y1);
  // Takes n steps toward the end. A step that finds the walk already at the end clears active
  // and returns 0, so arrival is reported by the step after the one that arrives.
  int Step(int n);
  // Takes steps as up to n calls of Step(1) would, stopping after the first that returns 0;
  // returns how many returned another value. One call instead of n for the walks that count
  // their steps.
  int StepCounted(int n);
  // Retraces n steps toward the start while active is set (no end test); returns active.
  int StepBack(int n);
  // Takes n steps as Step does but without the end test, so the walk goes on past the end
  // point, while active is set; returns active.
  int StepOpen(int n);
};

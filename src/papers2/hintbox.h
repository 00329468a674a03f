// The hint box of an element: the tooltip that stands on the in-game desktop's selection panel
// at the right edge of the screen once the mouse has rested on the element, with the element's
// name (its hot-key letter coloured) in a frame of its own above the description. Also the
// element's sound, started when it is attached.
#pragma once

#include <cstdint>
#include <string>

class cComBase;

class cHintBox {
public:
  // Game-clock time from which the mouse has rested on the element.
  int32_t time = 0;
  std::string description;
  // The name with the hot-key mark-up.
  std::string name;
  // The character that followed "&" in the text, or 0.
  int32_t hotKey = 0;

  virtual ~cHintBox() = default;
  // The name from a text in which "&" marks the hot key: "&Open" shows "O" in palette colour
  // 14. A text without "&", or whose "&" is its last character, is the name as it is.
  virtual void SetText(const std::string& text, const std::string& desc);
  // Draws the box when the desktop has a selection-panel paper and the mouse has rested for
  // 350 ms; the position is not used.
  virtual void Draw(int32_t x, int32_t y);
  virtual void Unused() {}
};

// The display's hook for the overlay hint.
void DrawOverlayHint(cHintBox* hint, int32_t x, int32_t y);

// The element's sound: the ".ogg" form of the name when that file exists (else "Not exist " and
// that name go to the debugger output and the name stays), loaded as a sound of its own and
// played once. The sound index is -1 when it cannot be loaded; an empty name loads nothing.
void AttachElementSoundAndMover(cComBase* element, const std::string& soundName);

// The desktop's hint tracking after its dirty papers were rendered: the hovered element's hint
// box becomes the display's overlay hint, its wait restarting when the mouse moves.
void TrackHint();

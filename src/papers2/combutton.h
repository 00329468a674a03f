// The button element: three lists of child elements, one for each look (normal, over,
// pressed), of which the current state's list is shown; the mouse through the desktop's
// capture, two hot keys, plain callbacks and script callback objects, fading in or out, and
// the greyed look and the busy wipe drawn over the button on the screen's render target.
#pragma once

#include "papers2/combase.h"
#include "scripting/calls.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <vector>

class Image;
class cBarValueSource;
class cComBar;
class cComMovie;
class cComPicture;
class cComText;
class cFont;

// Button creation flags.
enum : uint32_t {
  kButtonFadeIn = 0x800,
  kButtonFadeOut = 0x1000,
};

class cComButton : public cComBase {
public:
  using ButtonCallback = void (*)(cComButton* button);

  // 0 normal, 1 over, 2 pressed; any other value shows no children.
  int32_t State = 0;
  // In insertion order. The lists hold the children themselves rather than linking them
  // through their next field, so that one child can stand in several lists.
  std::vector<cComBase*> NormalChildren, OverChildren, PressedChildren;
  ButtonCallback OwnerDraw = nullptr;
  // 255 ready; below it the busy wipe is drawn and left clicks are off.
  int32_t Progress = 255;
  // 0: greyed and inactive.
  uint8_t Active = 1;
  ButtonCallback OnClick = nullptr;
  ButtonCallback OnOver = nullptr;
  ButtonCallback OnOut = nullptr;
  ButtonCallback OnRightClick = nullptr;
  ButtonCallback OnHeld = nullptr;
  // Script callbacks, evaluated on the same events as the first four functions.
  cRefPtr<ScriptEncapsulatedExpression> ClickHandler;
  cRefPtr<ScriptEncapsulatedExpression> OverHandler;
  cRefPtr<ScriptEncapsulatedExpression> OutHandler;
  cRefPtr<ScriptEncapsulatedExpression> RightClickHandler;
  // Evaluated when the button is released.
  cRefPtr<ScriptEncapsulatedExpression> ReleaseHandler;
  void* UserData = nullptr;
  // The mouse-button flags (bit 0 left, bit 1 right) seen at the last update.
  uint32_t PreviousButtons = 0;
  int32_t Width = 0, Height = 0;
  // Drawn pressed while set.
  uint8_t Latched = 0;
  // 0 to 255: the alpha of the picture children.
  int32_t Alpha = 255;
  // Game-clock time of the last fade step.
  int32_t LastFadeTime = 0;
  uint32_t Flags = 0;
  // With Latched: the button stays pressed.
  uint8_t Toggle = 0;
  int32_t HotKeys[2] = {0, 0};
  // Input is ignored while the game view's command mode is not 0.
  uint8_t IgnoreInCommandMode = 0;

  cComButton() { type = kElementButton; }

  // Makes the element a button of the size at (x, y) (kept when both are 0) with the handlers.
  void Setup(int32_t width, int32_t height, int32_t atX, int32_t atY, uint32_t flags,
             ScriptEncapsulatedExpression* click, ScriptEncapsulatedExpression* over,
             ScriptEncapsulatedExpression* out, ScriptEncapsulatedExpression* rightClick);

  // Children of the look of a state (0, 1 or 2; any other state puts the child in no list);
  // each child takes the button's paper and group and the button as its parent.
  void AddChild(int32_t state, cComBase* element);
  cComText* AddTextChild(int32_t state, const char* text, bool centre, int32_t colour, cFont* font, int32_t atX,
                         int32_t atY);
  cComPicture* AddPictureChild(int32_t state, Image* picture, int32_t atX, int32_t atY, int32_t width,
                               int32_t height, int32_t frameCount, int32_t frameRate, int32_t startFrame);
  cComPicture* AddPictureChildByName(int32_t state, const char* imageName, int32_t atX, int32_t atY,
                                     int32_t width, int32_t height, int32_t frameCount, int32_t frameRate,
                                     int32_t startFrame);
  cComMovie* AddMovieChild(int32_t state, const char* fileName, uint32_t word, int32_t atX, int32_t atY,
                           int32_t width, int32_t height);
  cComBar* AddBarChild(int32_t state, int32_t minimum, int32_t range, int32_t width, int32_t atX, int32_t atY,
                       int32_t value, cBarValueSource* source);
  // The desktop's icon-over picture at the button's size, shown over and pressed.
  void AddOverHighlight();

  void Draw(int32_t x, int32_t y) override;
  // The button's own area (where the looks go) and the areas of the children of the state it
  // is drawn in; unknown with an owner-draw callback.
  bool PaintArea(sElementRect& area) override;
  // One input step: the paper's refresh pass runs it with (out allowed, no over and keys), its
  // dispatch pass with (no out, over and keys allowed), wherever the mouse is.
  void HandleMouse(int32_t mx, int32_t my, bool allowOut, bool allowOverAndKeys);
  void Release() override;

  // The covered sector of a progress drawn over a screen rectangle: shaded black at alpha 160,
  // tinted red and blue + 32, or turned grey from the screen beneath.
  void DrawShadeSector(const sElementRect& area, int32_t progress);
  void DrawTintSector(const sElementRect& area, int32_t progress);
  void DrawGreySector(const sElementRect& area, int32_t progress);

  // The list of a state, or none.
  std::vector<cComBase*>* ChildList(int32_t state);
};

// The covered sector of a rectangle at a progress (clamped to 0..255): the rectangle is cut
// into eight triangles around its centre, from the top centre toward the top-left corner and
// on round to the top centre; 255 - progress covers them in steps of 32. The outline starts at
// the top centre and ends at the moving point; corners and edge middles that lie on a straight
// edge between their neighbours are left out. Fewer than two points: nothing is covered.
struct SectorOutline {
  int32_t x[9];
  int32_t y[9];
  int32_t count = 0;
};
SectorOutline CoveredSector(const sElementRect& rect, int32_t progress);

// Units shown as pictures: the unit icon (the portrait in a frame with its hit-point and mana
// bars and a tint for damage, poison and one spell), laid out in grids by the panels or on a
// paper of its own for a hero; a click on one selects its unit (or the carrier it rides in)
// and centres the view on it. And the face clip of a campaign episode.
#pragma once

#include <cstdint>

class cComBar;
class cComButton;
class cComPicture;
class cPaper;
class cUnit;

// A unit shown as a picture button: the icon with its tint per button state and its two bars,
// the unit, and where the icon stands (on a paper of its own, or at x, y of a shared paper).
struct UnitIconSlot {
  cComButton* button = nullptr;
  cComPicture* tint[3] = {};
  cComBar* hitPointBar = nullptr;
  cComBar* manaBar = nullptr;
  cUnit* unit = nullptr;
  uint8_t ownPaper = 0;
  int32_t x = 0, y = 0;
  int32_t size = 0;

  // The icon of the unit (none: an empty frame), size x size, on the paper at (x, y), or on a
  // paper of its own placed at (x, y) that slides in from above; its button.
  cComButton* BuildIconStrip(cUnit* shown, int32_t atX, int32_t atY, int32_t side, cPaper* paper);
  // Every frame: the hovered unit, the bars' places and values, the tint. An icon on its own
  // paper whose unit died, or while the work-icon option is off, has the desktop remove it.
  void Update();
  // The icon taken away: its own paper slides off and closes, or the button leaves its paper;
  // the bars go and every field is cleared.
  void Release();
};

// The layout of count icons (at least 1) in at most maxColumns x maxRows in the desktop's panel
// text rectangle: the gaps, the icons' side and the icons per row.
struct IconGrid {
  int32_t gapX = 0, gapY = 0, size = 0, columns = 0;
};
IconGrid PanelIconGrid(int32_t count, int32_t maxColumns, int32_t maxRows);

// The click of a unit icon and of the talking head.
void OnIconSlotClick(cComButton* button);

// The face clip of a campaign episode (0 to 5) in the shared faces video: its first frame,
// frame rate and frame count. Another episode, or episode 4 without its row in
// "DATA/ksichtis.dbf", leaves the outputs as they are.
void GetEpisodeFaceClip(int32_t episode, int32_t& firstFrame, int32_t& frameRate, int32_t& frameCount);

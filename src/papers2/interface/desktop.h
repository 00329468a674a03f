// The in-game desktop: the head-up display around the game view (the four bar papers with the
// counters, the day and night picture, the minimap, the speed and menu buttons, the selection
// panel with its order buttons, the portrait, the clock, the idle-worker and hero icons). One
// global object, built at program start and never destroyed before exit; gDesktop points at it.
#pragma once

#include <cstdint>

class cComButton;
class cComBar;
class cComMovie;
class cComPicture;
class cComText;
class cPaper;
class cUnit;

// A selection panel of the in-game desktop (a building, one soldier, a group).
class cBookMan {
public:
  virtual ~cBookMan() = default;
  virtual const char* GetName() const = 0;
  // Rebuilds the panel from the current selection.
  virtual void Update() = 0;

  // Set when the selection changed; the panel's update clears it.
  uint8_t needsUpdate = 0;
  // The unit the panel shows; none for a panel without one.
  cUnit* unit = nullptr;
};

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
};

// The portrait of the selected unit in the bottom-left bar: the icon record with one movie
// element on its button.
struct TalkingHead : UnitIconSlot {};

class cDesktop {
public:
  enum BarPaper { kBarTopLeft, kBarBottomLeft, kBarTopRight, kBarBottomRight, kBarPapers };

  // Every reference none, the counts 0, the shown counters -1 (nothing shown yet), enabled.
  cDesktop() = default;
  cDesktop(const cDesktop&) = delete;
  cDesktop& operator=(const cDesktop&) = delete;

  // The paper of the selection panels and their order buttons: the bottom-right bar. Hint boxes
  // stand on its top edge.
  cPaper* PanelPaper() const { return barPapers[kBarBottomRight]; }

  // With a cancel button and a panel that shows no building: the cancel button is shown pressed
  // and takes the GUI's press, so that the next input pass runs its click as if the player had
  // released the left button on it. Without a cancel button nothing happens.
  void PressCancelButton();

  // The bar papers; the top-left one also tells whether a bar exists at all.
  cPaper* barPapers[kBarPapers] = {};
  // The x positions of the four order-button columns, then the y positions of the three rows, in
  // bar-paper coordinates.
  int32_t orderButtonGrid[7] = {};
  // The panel of the current selection, owned by the desktop; none when nothing is selected.
  cBookMan* currentPanel = nullptr;
  // The panel text rectangle: left, top, right, bottom.
  int32_t panelTextRect[4] = {};
  // The cut-scene subtitle: the left half on the bottom-left strip, the right half on the
  // bottom-right one.
  cComText* subtitleTexts[2] = {};
  cComText* moneyText = nullptr;
  cComText* resourceText = nullptr;
  cComText* populationText = nullptr;
  // The countdown clock's text; none while no clock is shown.
  cComText* clockText = nullptr;
  cComMovie* dayNightPicture = nullptr;
  cComButton* speedButton = nullptr;
  cComButton* menuButton = nullptr;
  cComButton* minimapButton = nullptr;
  cComPicture* minimapPicture = nullptr;
  // The idle-worker icon (none while it is not shown) and the count it shows.
  cComButton* workIcon = nullptr;
  int32_t shownIdleWorkers = 0;
  // The hero icons, owned, and their count.
  UnitIconSlot* heroIconSlots = nullptr;
  int32_t heroIconCount = 0;
  TalkingHead portrait;
  // The unit text of the bottom-left paper: the panel unit's hit points, or in cut-scene mode
  // the talking unit's name.
  cComText* unitText = nullptr;
  // The button that ends an explicit command mode, made by the current panel; none without one.
  cComButton* cancelButton = nullptr;
  // The unit whose icon or talking head is under the mouse: cleared at the start of every
  // refresh, set by the icons' updates, read by the main loop and the game view's mouse.
  cUnit* hoveredUnit = nullptr;
  // The local player's population in use and capacity at the last counter update.
  int32_t populationInUse = 0;
  int32_t populationCapacity = 0;
  // What the counters show; -1 nothing yet.
  int32_t shownMoney = -1;
  int32_t shownResources = -1;
  int32_t shownPopulationInUse = -1;
  int32_t shownPopulationCapacity = -1;
  // 1 while the desktop's buttons take input.
  uint8_t enabled = 1;
};

// The one in-game desktop.
extern cDesktop* const gDesktop;

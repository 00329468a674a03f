// The in-game desktop: the head-up display around the game view (the four bar papers with the
// counters, the day and night picture, the minimap, the speed and menu buttons, the selection
// panel with its order buttons, the portrait, the clock, the idle-worker and hero icons). One
// global object, built at program start and never destroyed before exit; gDesktop points at it.
#pragma once

#include "Kelmarod/gtimer.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/uniticons.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <string>

class AviReader;
class cComButton;
class cComBar;
class cComMovie;
class cComPicture;
class cComText;
class cGameTimer;
class Image;
class cPaper;
class cUnit;

// The portrait of the selected unit in the bottom-left bar: the icon record with one movie
// element on its button, playing a clip of the shared faces video for its unit.
struct TalkingHead : UnitIconSlot {
  // A button of the size at (x, y) on the bottom-left bar paper with a black movie of the same
  // size in all three looks, drawn directly and deaf while a command mode is chosen.
  void Create(int32_t atX, int32_t atY, int32_t width, int32_t height);
  // The movie plays from the reader (none: its own reader is closed and the picture turns
  // black), starting at its first frame (the last when it plays backwards).
  void SetReader(AviReader* reader);
  // The unit under the mouse becomes the desktop's hovered unit.
  void Update();
  // The unit's face clip (a soldier's face, a building row's), looped as its row says; none
  // stops the movie. A unit without a clip leaves the movie as it was.
  void Show(cUnit* shown);
  // Stops the movie and forgets the button and the unit (the bar that holds them goes).
  void Release();

  // The movie element of the button; none without a button.
  cComMovie* Movie() const;
};

// The subtitle line of the cut-scene strips: both halves erased and given the text. Without the
// strips nothing happens.
struct ReportPaper {
  static void SetText(std::string text);
};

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
  // The main bar is shown (it has the counters); the cut-scene strips have none.
  bool MainBarShown() const { return barPapers[kBarTopLeft] != nullptr && moneyText != nullptr; }

  // The per-pass step of the main loop: the keys, the right-button cancel, the view rectangle
  // once the bar stands, the fade-in, then with a main bar the day and night picture, the
  // counters (at most every 50 ms), the once-a-second work and the portrait.
  void Refresh();
  // Every element of the four bars off (on), the desktop's enabled byte with them. No bar:
  // nothing happens.
  void Disable();
  void Enable();
  // Ends everything the desktop shows: the clock and its timer, the panel, the portrait, the
  // bars, the icons; the counters show nothing again.
  void Reset();
  // The first step of both bar builders: a shown bar slides out and closes, the clock with it
  // (its timer runs on), and the desktop forgets everything on it.
  void HideBar();
  // The portrait plays the unit's face (none stops it); in cut-scene mode the unit text shows a
  // soldier's name centred on x = 140.
  void RefreshUnitName(cUnit* unit);
  // The speed, option, pace, message and cheat keys of the pass.
  void HandleKeys();

  // The four bar papers from the top and bottom pictures, split at 650 and 500 layout pixels.
  void BuildBarPapers(const char* topPicture, const char* bottomPicture);
  // The main bar of race 1 to 4 (another race builds no bar but loads its fonts and cursors).
  void BuildMainBar(int32_t race);
  // The cut-scene strips with the talking head, the unit text and the subtitle line.
  void BuildBarArrows();
  // The minimap button on the bottom-left paper over the layout rectangle.
  void BuildMinimap(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The countdown clock's paper and text when there is none.
  void BuildClockPaper();

  // With a cancel button and a panel that shows no building: the cancel button is shown pressed
  // and takes the GUI's press, so that the next input pass runs its click as if the player had
  // released the left button on it. Without a cancel button nothing happens.
  void PressCancelButton();
  // Chooses, replaces or releases the panel for the current selection: a building panel for one
  // selected building, a soldier panel for one soldier (kept for the same soldier, built again
  // for another), a fresh group panel for more; none for an empty selection. Nothing without a
  // bar; without a main bar only the unit name is refreshed.
  void SelectBookMan();

  // The once-a-second unit scan: the local player's idle workers counted, and a hero icon added
  // for each of its heroes that has none.
  int32_t ScanUnits();
  // The work icon for the count: built when missing, its number changed, slid out at 0.
  void UpdateWorkIcon(int32_t idleWorkers);
  // A hero icon on a paper of its own in the first free place of the grid below the top bar.
  void AddHeroIconSlot(cUnit* hero);
  // The unit's hero icon released and taken out of the array; nothing for a unit without one.
  void RemoveIconSlot(const cUnit* shown);
  // Every hero icon released and the array freed.
  void ReleaseHeroIcons();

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
  // The countdown clock's text; none while no clock is shown. The timer that drives it is held
  // here, counted, so that a script dropping its timer leaves nothing dangling.
  cComText* clockText = nullptr;
  cRefPtr<cGameTimer> clockTimer;
  int32_t clockMinutesShown = 0;
  cComMovie* dayNightPicture = nullptr;
  // The calendar's half hour the day and night picture shows; -1 none yet.
  int32_t dayNightFrame = -1;
  cComButton* speedButton = nullptr;
  cComButton* menuButton = nullptr;
  cComButton* minimapButton = nullptr;
  // The minimap's record in the GUI's image cache.
  Image* minimapPicture = nullptr;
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

// The button callbacks of the main bar: the speed and menu buttons run "PaperSpeedMenu" and
// "PaperMenu" of "globfunc.scr"; the minimap moves the view while the left button is held on it
// and sends the own selected soldiers to the cell under a right click.
void PaperSpeedMenu(cComButton* button);
void PaperMenu(cComButton* button);
void MinimapScroll(cComButton* button);
void MinimapClick(cComButton* button);
// The work icon's clicks: the next idle worker of the local player after the one selected
// (wrapping) centred and selected; every idle worker of the player selected.
void SelectNextIdleWorker(cComButton* button);
void SelectAllIdleWorkers(cComButton* button);

// The countdown clock's timer callback: the remaining days, hours and minutes of the timer on
// the clock paper (built when missing) while a main bar is shown.
void DesktopNextMinute(cGameTimer* timer);

// The countdown clock: its timer fires once a game minute of the game-second clock, and a day
// has this many of them.
inline constexpr int32_t kClockPeriod = 60;
inline constexpr int32_t kMinutesPerDay = 1440;
// Whether the game step timer is there and running.
bool StepTimerRunning();

// The game speeds of the speed keys, slowest first after the pause: periods in ms.
inline constexpr int32_t kSpeedTable[7] = {0, 160, 80, 40, 20, 10, 5};

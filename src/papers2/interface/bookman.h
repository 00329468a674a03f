// The selection panels of the in-game desktop: the bottom-right bar shows what the selection can
// do as a grid of 4 x 3 buttons (3 x column + row), each a slot that knows what it offers (an
// order, a building type, a hero, a spell, a person type, an upgrade or a restore), its costs,
// its prompt and its callbacks. A panel is a building, one soldier or a group; the desktop holds
// at most one and chooses it for the selection (cDesktop::SelectBookMan).
#pragma once

#include "papers2/interface/uniticons.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <optional>
#include <string>

class cComButton;
class cComPicture;
class cComProgressBar;
class cComText;
class cGameTimer;
class cRestore;
class cUnit;
struct sBookManSlot;

// A slot's click or right-click action.
using SlotCallback = void (*)(sBookManSlot* slot);

// What a slot's button offers; its id is the order button number for kSlotOrder, otherwise the
// row id in the table of that kind.
enum SlotKind : int32_t {
  kSlotOrder = 0,
  kSlotBuilding = 1,
  kSlotHero = 2,
  kSlotSpell = 4,
  kSlotPerson = 6,
  kSlotUpgrade = 7,
  kSlotRestore = 9,
};

// The order button numbers of the fixed buttons.
enum OrderButton : int32_t {
  kOrderButtonMove = 1,
  kOrderButtonAttack = 2,
  kOrderButtonPatrol = 3,
  kOrderButtonWork = 4,
  kOrderButtonOccupy = 5,
  kOrderButtonConvert = 6,
  kOrderButtonRally = 7,
  kOrderButtonDefence = 8,
  kOrderButtonInfo = 9,
  kOrderButtonUnload = 10,
};

// One button place of the grid.
struct sBookManSlot {
  int32_t moneyCost = 0;
  int32_t rawMaterialCost = 0;
  int32_t foodCost = 0;
  int32_t manaCost = 0;
  // The first state word is only ever cleared; the second is the number last written on the
  // information button.
  int32_t stateWord = 0;
  int32_t shownNumber = 0;
  int32_t furtherWord = 0;
  // The button carries the animated active-spell overlay.
  uint8_t active = 0;
  SlotCallback onClick = nullptr;
  SlotCallback onRightClick = nullptr;
  int32_t column = 0;
  int32_t row = 0;
  int32_t id = 0;
  int32_t kind = 0;
  // The text posted when the button is pressed (none for a missing language key), and for a
  // restore slot the restore it runs.
  std::optional<std::string> prompt;
  cRefPtr<cRestore> restore;
  // The button on the panel paper; none for an empty slot.
  cComButton* button = nullptr;

  // Every field but column and row cleared.
  sBookManSlot& Reset();
  // The costs and both state words zeroed, the button hidden on its paper (the paper under it
  // is not repainted; the desktop forgets it as its cancel button), and button, kind, id,
  // callbacks, prompt and restore cleared. Column, row, further word and active flag stay.
  void Clear();
  // A new 66 x 66 button at (x, y) on the panel paper after the old one went as Clear takes it
  // away: the icon full size in the normal and over looks and two pixels smaller at (2, 2) when
  // pressed, the active-spell film over all three while the active flag is set, the highlight
  // over the over and pressed looks; the callbacks stored.
  void SetupSlotButton(int32_t x, int32_t y, const std::string& icon, SlotCallback click, SlotCallback rightClick);
};

// The panel base: the slot grid, the flags, the hit points last shown, the unit and the sum of
// its spell and perk states.
class cBookMan {
public:
  static constexpr int32_t kColumns = 4;
  static constexpr int32_t kRows = 3;
  static constexpr int32_t kSlots = kColumns * kRows;
  static constexpr int32_t kButtonSize = 66;

  cBookMan();
  virtual ~cBookMan();
  cBookMan(const cBookMan&) = delete;
  cBookMan& operator=(const cBookMan&) = delete;

  // The class name by which the panel's kind is told.
  virtual const char* GetName() const { return "cBookMan"; }
  // Fills the panel for the current selection.
  virtual void Build() {}
  // Every frame: the hit points, the availability of the slots, the defence and information
  // buttons, the once-a-second rebuild of the order buttons; clears the rebuild flag.
  virtual void Update();
  // Takes the panel's buttons and texts off the desktop before the panel is destroyed.
  virtual void Release();

  // Whether the panel is of the kind with that class name.
  bool Is(const char* name) const;

  // The slot of a grid place; none (with one debug line) outside the 4 x 3 grid.
  sBookManSlot* SlotAt(int32_t column, int32_t row);
  // The button of slot (column, row) made anew: the user word column << 16 | row, the slot's
  // click and right-click through the desktop's current panel, the rebuild flag set. None
  // outside the grid.
  sBookManSlot* CreateButton(int32_t column, int32_t row, const std::string& icon, SlotCallback click,
                             SlotCallback rightClick);
  // A fixed order button with the hint of the language keys "ln" + name and "lh" + name (its
  // hot key the letter after "&") and the prompt of "lr" + name.
  sBookManSlot* AddOrderButton(int32_t column, int32_t row, const std::string& icon, SlotCallback callback,
                               const std::string& name);
  // A button for a game-table row of the kind: its icon, costs, hint and hot key from the row.
  // None for a row the table does not have.
  sBookManSlot* AddActionButton(int32_t column, int32_t row, int32_t kind, int32_t id, SlotCallback click,
                                SlotCallback rightClick, bool active);
  // The cancel button: the desktop's cancel button, hot key Escape.
  sBookManSlot* AddCancelButton(int32_t column, int32_t row, SlotCallback callback);
  // The unit design button at column 0, row 0, which opens the unit designer.
  sBookManSlot* AddUnitDesignButton();
  // The panel text rectangle of the panel paper's content painted over from its background.
  void RedrawBackground();
  void ClearSlots();
  void ClearSlotsExceptRestores();
  // The panel unit's spell states (ids 1 to the spell count - 1) plus its perk states (1 to the
  // perk count - 1); 0 without a soldier part.
  int32_t GetSpellPerkSum() const;

  // The unit's order buttons (a soldier or a group panel): moves, attack, defence, patrol,
  // information, work and build pages, occupy, convert, unload, restores, spells and the
  // building types only this person type places. Another player's unit gets none.
  void BuildOrderIcons();
  // The command buttons of the panel unit, a building: attack and stop for one that shoots, its
  // restores, the design button, and, unless it researches, the persons, heroes, building types
  // and upgrades it offers and the gathering point. From scratch (the slots cleared first), or
  // in place (keep), adding what appeared and leaving the buttons that are still right.
  void BuildCommandPanel(bool keep);

  sBookManSlot slots[kSlots];
  uint8_t created = 0;
  // Set whenever a slot button is made; the GUI's input pass updates the panel once more then.
  uint8_t rebuild = 0;
  int32_t shownHitPoints = -1;
  int32_t shownMaxHitPoints = -1;
  cUnit* unit = nullptr;
  int32_t spellPerkSum = 0;
};

// One building: its name above the command buttons, and below them the view of what it does
// now (construction, production with its queue, research, or its number and the player's
// building defence).
class cBookManBuild : public cBookMan {
public:
  enum Mode : int32_t {
    kModeNone = 0,
    kModeConstruction = 1,
    kModeIdle = 2,
    kModeResearch = 3,
    kModeProduction = 4,
  };
  static constexpr int32_t kQueueIcons = 7;

  const char* GetName() const override { return "cBookManBuild"; }
  // The title, the command buttons from scratch, the mode view, the building's selection sound.
  void Build() override;
  // Every frame: the mode the building is in (its view rebuilt when it changed) and the view's
  // bar, number or queue brought up to date; then the base update.
  void Update() override;
  void Release() override;
  // Every element of the mode view taken off the panel paper (its background restored), the
  // fields cleared, the mode 0.
  void ClearPanel();

  cComText* titleText = nullptr;
  int32_t mode = kModeNone;
  // The mode's heading; in the idle view the number text.
  cComText* modeText = nullptr;
  // The idle view's building defence value.
  cComText* secondText = nullptr;
  cComButton* numberIcon = nullptr;
  cComButton* defenceIcon = nullptr;
  cComButton* observerIcon = nullptr;
  cComProgressBar* bar = nullptr;
  cComButton* researchIcon = nullptr;
  // The production queue's first seven entries (user word position << 16 | person type), or
  // empty frames (user word 0).
  cComButton* queueIcons[kQueueIcons] = {};
  cComPicture* pictures[2] = {};
  // The number last written into the idle view's number text; 0 after every rebuild.
  int32_t lastNumber = 0;
};

// The building panel's view for the mode built anew; the panel updated once more this frame.
void BuildBuildingPanel(cBookManBuild* panel, int32_t mode);
// A production queue icon: its entry leaves the queue and its price comes back; the entry in
// production gives its timer to the next one. A stale icon (its position past the queue or
// another type there) does nothing.
void OnQueueIconClick(cComButton* button);

// One soldier: its order buttons and either the soldier view (title, level and experience
// bar, attack and defence, mana bar and the icons of what acts on it) or, while it carries
// passengers, one icon for each place of its hold.
class cBookManOneSoldier : public cBookMan {
public:
  static constexpr int32_t kPassengerPlaces = 10;
  static constexpr int32_t kInfluenceCells = 9;
  // An entry of the influence list: an influence row by id, or a spell row by id.
  struct Influence {
    enum Kind : int32_t { kNone = 0, kInfluence = 1, kSpell = 2 };
    int32_t kind = kNone;
    int32_t id = 0;
    bool operator==(const Influence&) const = default;
  };

  const char* GetName() const override { return "cBookManOneSoldier"; }
  // The first selected unit with its voice; the passenger view, or the soldier view made once
  // and its title set; the name, the order buttons and an update.
  void Build() override;
  // Every frame: a rebuild when the passenger count changed; the passengers' colours once a
  // second; the experience, attack, defence and mana shown anew when they changed; the
  // influence icons once a second; then the base update.
  void Update() override;
  void Release() override;
  // Every element of both views taken off the panel paper (the background left as it is) and
  // the passenger icons released; the soldier view is made again by the next build that needs it.
  void ClearPanel();

  cComText* titleText = nullptr;
  cComProgressBar* experienceBar = nullptr;
  cComText* levelText = nullptr;
  cComButton* attackIcon = nullptr;
  cComText* attackText = nullptr;
  cComButton* defenceIcon = nullptr;
  cComButton* observerIcon = nullptr;
  cComText* defenceText = nullptr;
  cComProgressBar* manaBar = nullptr;
  cComText* manaText = nullptr;
  cComPicture* influenceFrame = nullptr;
  cComPicture* influenceIcons[kInfluenceCells] = {};
  UnitIconSlot passengerIcons[kPassengerPlaces];
  // The passenger count when the panel was built.
  int32_t shownPassengers = 0;
  // The values last shown, -1 after the view was made.
  int32_t shownExperience = -1, shownAttack = -1, shownDefence = -1, shownMana = -1;
  Influence shownInfluences[kInfluenceCells];
};

// The acknowledgement voice of the unit's person type, for a unit of the local player.
void PlayAcknowledgement(const cUnit* unit);

// A passenger icon of the soldier panel: the carrier stops and lets that passenger out.
void OnPassengerIconClick(cComButton* button);

// A group: the order buttons of the first selected unit act for the whole selection.
class cBookManMultiSoldier : public cBookMan {
public:
  static constexpr int32_t kIconColumns = 8, kIconRows = 3, kIcons = kIconColumns * kIconRows;

  const char* GetName() const override { return "cBookManMultiSoldier"; }
  // Once: an icon for each of the first 24 selected units in the panel rectangle, the first
  // selected the panel unit. Then the voice, the name and the order buttons.
  void Build() override;
  // The icons' updates, then the base update.
  void Update() override;
  // The icons released, then the base release.
  void Release() override;

  // 8 columns by 3 rows, icon 3 x column + row.
  UnitIconSlot icons[kIcons];
};

// The slot buttons' handlers: the slot of the current panel named by the button's user word
// gets its click or right click. Nothing without a panel.
void OnSlotClick(cComButton* button);
void OnSlotRightClick(cComButton* button);

// A free-standing size x size button at (x, y), not on a paper: the image inset by
// 2 x size / 55 pixels, under the frame "script/ikony/ramecek.dds" (size 55) or
// "script/ikony/ramecek2.dds" (any other size).
cComButton* CreateFramedIconButton(int32_t x, int32_t y, const std::string& image, int32_t size);
// The button's pressed state, the button and its paper marked for redrawing.
void SetButtonToggle(cComButton* button, uint8_t state);

// The value in decimal, "+" before a positive one when asked, padded on the left with blanks to
// the width (0: no padding). The result stays valid until the next call.
const char* FormatSignedNumber(int32_t value, bool plusSign, int32_t width);
// The language text of the race's raw material (0: the local player's race); empty for another.
std::string GetResourceName(int32_t race);

// The buttons' callbacks.
void OnBuildPage1(sBookManSlot* slot);
void OnBuildPage2(sBookManSlot* slot);
void OnCancelButton(sBookManSlot* slot);
void OnDefenceButton(sBookManSlot* slot);
void OnInfoButton(sBookManSlot* slot);
void OnSpellRightClick(sBookManSlot* slot);
void OnRestoreRightClick(sBookManSlot* slot);
// What pressing an order or table button does: a spell around its casters, a restore at once,
// a person queued, a hero hired, research started, or a command mode chosen with only the
// cancel button left.
void OnOrderButton(sBookManSlot* slot);
// The research cancel button: the research of the first selected building stops, its upgrade is
// offered again and its costs are given back; then the cancel button's own work.
void OnCancelResearch(sBookManSlot* slot);
// The unit design button of a building that designs units.
void OnUnitDesignButton(sBookManSlot* slot);
// The building type's tag bit of a building that designs units: its panel offers the unit
// design button at column 0, row 0.
inline constexpr uint32_t kTagUnitDesign = 0x400;

// The slot's verdict (the caller's own, then the player's means and the requirements) and
// progress pushed to its button, and while its hint is shown (rebuilt on the tenth frames) the
// effect text followed by the cost and requirement lines.
void BuildCostText(sBookManSlot* slot, bool enabled);
// What the slot's offer does, as mark-up lines; empty for orders and unused kinds.
std::string BuildEffectText(const sBookManSlot* slot);

// The unit the panels act for: the current panel's unit, or the first selected unit; none.
cUnit* PanelUnit();
// The first unit of the selection list; none for an empty one or an id outside 1 to 999.
cUnit* FirstSelectedUnit();

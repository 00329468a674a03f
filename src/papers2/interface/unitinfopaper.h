// The unit information paper: the modal window of one soldier with its portrait, the texts of
// its kind, level, experience and properties, and for a soldier without a hero record the names
// of its armour, weapon and shield. A hero's paper also spends the hero's points on twelve
// properties through pairs of minus and plus buttons, shows a grid of its perks, restores and
// spells, and offers the tabs that lead to the spell and the perk tree.
//
// Every point spent goes through the unit design record: a click changes the record and sends
// it to all computers, and the soldier changes only when that request is executed, so the paper
// always shows the soldier as the simulation sees it.
#pragma once

#include "Kelmarod/sproperties.h"
#include "SGO/unithandle.h"

#include <cstdint>
#include <string>

class cComButton;
class cComMovie;
class cComPicture;
class cComText;
class cPaper;
class cSoldier;

// One row of the adjust table: the property of the block, its label, the points one plus click
// spends, the amount it adds, and the row's y in the hero layout (a row below 0 stands 22 below
// the row before it).
struct AdjustCostRow {
  int32_t property;
  const char* label;
  int32_t cost;
  int32_t step;
  int32_t y;
};
inline constexpr int32_t kAdjustRows = 12;
extern const AdjustCostRow AdjustCostTable[kAdjustRows];
// The adjust buttons' words: the minus button of row r carries 256 + r, the plus button 512 + r.
inline constexpr uint32_t kAdjustMinusWord = 256;
inline constexpr uint32_t kAdjustPlusWord = 512;
// The minus and plus buttons' x in the hero layout.
inline constexpr int32_t kAdjustMinusX = 468;
inline constexpr int32_t kAdjustPlusX = 526;

// What the ability grid lists: kind 5 a perk, 9 a restore, 4 a spell (0 an empty entry), and
// the row of its table.
struct AbilityIcon {
  int32_t kind = 0;
  int32_t id = 0;
};
enum : int32_t {
  kAbilityNone = 0,
  kAbilitySpell = 4,
  kAbilityPerk = 5,
  kAbilityRestore = 9,
};
inline constexpr int32_t kAbilityIcons = 12;
extern AbilityIcon AbilityIconList[kAbilityIcons];

class cUnitInfoPaper {
public:
  // What an adjust row reaches: its property in the design record, its cost and step, and its
  // counter of what the plus buttons added since the paper opened.
  struct AdjustEntry {
    int32_t* property = nullptr;
    int32_t cost = 0;
    int32_t step = 0;
    int32_t* spent = nullptr;
  };
  struct AdjustPair {
    cComButton* minus = nullptr;
    cComButton* plus = nullptr;
  };
  struct IconSlot {
    cComPicture* icon = nullptr;
    cComPicture* frame = nullptr;
  };

  // Opens the paper for the soldier (the design record loaded from it, the desktop disabled).
  void BuildUnitInfoPaper(cSoldier& shown);
  // The row's entry; rows outside 0..11 reach nothing.
  AdjustEntry GetAdjustEntry(int32_t row);
  // Every existing pair's minus and then plus button shown or hidden by its rule.
  void RefreshAdjustButtons();
  // Asks the paper list to free the paper (leaving the shared faces movie open) and forgets it.
  void Close();
  // The refresh: closes the paper when its soldier is no longer the one selected and shown by
  // the panel, else rebuilds the texts whose values changed, the adjust buttons' visibility and,
  // for a hero whose abilities changed, the design record and the ability grid.
  void BuildUnitDescription();
  // Fills AbilityIconList for the soldier (perks, restores of its unit, spells; at most twelve),
  // gives the number listed and returns the sum of their ids.
  int32_t CollectAbilityIcons(int32_t& count);
  // The two tabs and the ability grid built anew on the open paper.
  void BuildSpellsPropertiesTabs();
  bool IsOpen() const { return paper != nullptr; }
  // The shown soldier while its unit, taken when the paper opened, still lives and has it;
  // none otherwise.
  cSoldier* LiveSoldier() const;

  cPaper* paper = nullptr;
  cComMovie* portrait = nullptr;
  // The soldier shown; it keeps its value after the paper closes. Read only through LiveSoldier
  // or after the refresh's test that the selection still shows it.
  cSoldier* soldier = nullptr;
  UnitHandle unit;
  sProperties shownBase;
  sProperties shownCurrent;
  // Per property index: what the plus buttons added, less what the minus buttons took back.
  sProperties spent;
  cComText* headerText = nullptr;
  cComText* itemsText = nullptr;
  cComText* attackText = nullptr;
  cComText* statsText = nullptr;
  cComButton* spellsTab = nullptr;
  cComButton* propertiesTab = nullptr;
  AdjustPair adjustButtons[kAdjustRows];
  IconSlot iconSlots[kAbilityIcons];
  int32_t shownExperience = -1;
  int32_t iconChecksum = 0;
  int32_t shownPoints = 0;
};

// The one paper object of the run.
extern cUnitInfoPaper gUnitInfoPaper;

// Whether the adjust button of the word is shown: a plus button while the record has the
// points for its row (and, for accuracy, while the record's accuracy is below 100), a minus
// button while its row has something spent.
bool CanAdjustProperty(uint32_t word);
// The buttons' click actions.
void OnAdjustButton(cComButton* button);
void OnUnitInfoOk(cComButton* button);
void OnSpellsTab(cComButton* button);
void OnPropertiesTab(cComButton* button);

// The soldier while the unit taken with it still lives and has it; none otherwise (the soldier is
// then not read).
cSoldier* LiveSoldierOf(const UnitHandle& unit, cSoldier* soldier);
// The word a button of these papers carries in its user data.
uint32_t ButtonWord(const cComButton* button);
// The flags of a modal paper: it pauses the game, except in a network game.
uint32_t ModalPaperFlags();
// The centred place of a modal paper of the size between the desktop's top and bottom bars.
void PlaceModalPaper(cPaper& paper, int32_t width, int32_t height);
// The pieces of the description texts: "%s:" of the key's text padded or cut to 9 characters;
// the format applied to the key's text padded or cut to 19; the red difference of the
// soldier's current value of the property from its base value at the width, or nothing.
std::string DescriptionLabel(const char* key);
std::string DescriptionSubLabel(const char* format, const char* key);
std::string DescriptionDifference(const cSoldier& soldier, int32_t property, int32_t width);

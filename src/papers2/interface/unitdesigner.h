// The unit designer: a modal paper on which the local player equips soldier designs of a
// building's race with an armour, a weapon and a shield, and keeps up to eleven of them in the
// slots "ARM" + column + row of his script variables, which the building panel offers.
#pragma once

#include <cstdint>
#include <string>

class cComButton;
class cComMovie;
class cComPicture;
class cComText;
class cPaper;

class cUnitDesigner {
public:
  static constexpr int32_t kWeaponPlaces = 7;
  static constexpr int32_t kArmourPlaces = 6;
  static constexpr int32_t kSlots = 12;

  // Opens the designer over the disabled desktop for the race of the first selected building.
  void BuildUnitDesignerPaper();
  // Closes it when open and gives the desktop back.
  void CloseUnitDesigner();
  // The same, only while the local player's selection is empty.
  void CloseUnitDesignerIfNoSelection();
  bool IsOpen() const { return paper != nullptr; }

  // Reads the eleven slot variables into the slots' words and pictures.
  void LoadDesignerSlots();
  // Selects the first free slot (or slot (0, 0) when all are full, loading its design) and
  // sets the Add button, and with rebuildRemove the Remove button; whether a slot is free.
  bool UpdateDesignerButtons(bool rebuildRemove);

  // The combination's rules and texts: an item of the left (1) or right (2) column changes it,
  // undone when no design picture exists for the result.
  void ToggleDesignerItem(int32_t item, int32_t column);
  // Shows the combination's design picture and answers the person type of the race it equals,
  // 0 (a picture but no type, or nothing chosen) or -1 (no picture, or no selected building).
  int32_t LoadDesignerRacePortrait();
  void ShowDesignerFace();
  void ShowDesignerStats();

  // Replaces the Add button by one that adds (with a design) or does nothing, the Remove button
  // by one that removes or does nothing.
  void SetAddButton(bool active);
  void SetRemoveButton(bool active);
  void ClearCombination();
  void SelectSlot(int32_t column, int32_t row);
  // The person type in a slot's word.
  int32_t SlotType(int32_t column, int32_t row) const;

  cPaper* paper = nullptr;
  cComMovie* face = nullptr;
  cComButton* weaponButtons[kWeaponPlaces] = {};
  cComButton* armourButtons[kArmourPlaces] = {};
  cComButton* addButton = nullptr;
  cComButton* removeButton = nullptr;
  // Index row + 3 x column; column 3 of row 2 stays empty.
  cComButton* slotButtons[kSlots] = {};
  cComText* itemListText = nullptr;
  cComText* statsText = nullptr;
  cComText* hoverText = nullptr;
  cComPicture* designPicture = nullptr;
  int32_t armour = 0, weapon = 0, shield = 0;
  int32_t designType = 0;
  int32_t selectedColumn = 0, selectedRow = 0;
};

extern cUnitDesigner gUnitDesigner;

// A slot frame at (x, y) with a 45 x 48 button inside it showing the picture (none for an empty
// name), lit when the mouse is over it; the button is on the paper with the click callback.
cComButton* AddDesignerItemButton(cPaper& paper, const std::string& picture, int32_t x, int32_t y,
                                  void (*onClick)(cComButton*));

void OnDesignerItemClick(cComButton* button);
void OnDesignerSlotClick(cComButton* button);
void OnDesignerAdd(cComButton* button);
void OnDesignerRemove(cComButton* button);
void OnDesignerOk(cComButton* button);
// The hover text of an item button, and its clearing.
void OnDesignerItemHover(cComButton* button);
void OnDesignerItemLeave(cComButton* button);

// The perk and the spell tree: the modal paper on which a hero takes a perk or learns a spell
// with its points. Its list offers what the hero may take now; the selected entry shows its
// icon, description and effects or costs, and its add button changes the unit design record,
// which is sent to every computer. Both trees close back into a new unit information paper.
#pragma once

#include "SGO/unithandle.h"

#include <cstdint>
#include <string>

class cComButton;
class cComPicture;
class cComText;
class cPaper;
class cSoldier;

class cTreePaper {
public:
  void BuildPerkTreePaper(cSoldier& shown);
  void BuildSpellTreePaper(cSoldier& shown);
  // Asks the paper list to free the main, list and description papers, and forgets them.
  void Close();
  // The mark-up text of the perk's cost and effects, scaled by its repeat factor for the uses
  // the tree's soldier has made of it.
  std::string BuildPerkText(int32_t perk) const;
  // The mark-up text of the spell's point, mana, money and raw-material costs.
  std::string BuildSpellText(int32_t spell) const;
  bool IsOpen() const { return mainPaper != nullptr; }
  // The soldier while its unit, taken when the tree opened, still lives and has it.
  cSoldier* LiveSoldier() const;

  cSoldier* soldier = nullptr;
  UnitHandle unit;
  cPaper* mainPaper = nullptr;
  cComPicture* picture = nullptr;
  cComText* descriptionText = nullptr;
  cComText* effectText = nullptr;
  cPaper* listPaper = nullptr;
  cPaper* descriptionPaper = nullptr;
  cComButton* addButton = nullptr;
  int32_t selectedPerk = 0;
  int32_t selectedSpell = 0;

private:
  // The parts both trees share: the main paper with its title, back button, picture under its
  // mask, decorations, description paper and effect text, and the empty list paper.
  void BuildFrame(cSoldier& shown, const char* titleKey, int32_t pictureX, int32_t pictureY, int32_t pictureWidth,
                  int32_t pictureHeight, int32_t maskWidth, int32_t maskHeight, int32_t listLeft, int32_t listRight);
};

// The one tree object of the run.
extern cTreePaper gTreePaper;

// Whether the soldier may take the perk row, or learn the spell row, now.
bool PerkOffered(const cSoldier& soldier, int32_t perk);
bool SpellOffered(const cSoldier& soldier, int32_t spell);

// The buttons' click actions; the selections are also called for the default entry.
void OnPerkSelected(cComButton* button);
void OnPerkAdd(cComButton* button);
void OnSpellSelected(cComButton* button);
void OnSpellAdd(cComButton* button);
void OnTreeBack(cComButton* button);

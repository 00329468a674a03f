// The unit designer paper with its item and slot buttons, the storing of designs in the local
// player's slot variables, and the rules and texts of a combination: its design picture, the
// person type it stands for, the face of that type and the summed statistics.
#include "papers2/interface/unitdesigner.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/racetypes.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/image.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/markup.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "platform/debugoutput.h"
#include "scripting/nativeargs.h"
#include "utils/dataarchive.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Runs the paper on which the player puts item parts together and stores the result as a person
// type in one of eleven slots. An item click goes through ToggleDesignerItem to
// LoadDesignerRacePortrait, which decides whether the combination is a design and which type it
// stands for. The slots live in the local player's script variables: adding and removing write a
// variable, and LoadDesignerSlots copies the variables back to the buttons. Buttons carry their
// item or slot in one packed word, which the callbacks unpack before they work on the single
// gUnitDesigner.
cUnitDesigner gUnitDesigner;

namespace {

constexpr int32_t kColumns = 4, kRows = 3;
constexpr int32_t kItemSide = 68;
constexpr int32_t kButtonWidth = 45, kButtonHeight = 48;
constexpr int32_t kMenuWidth = 200;
// Item 25 is listed only in the right column, whatever its tag.
constexpr int32_t kRightOnlyItem = 25;
constexpr uint32_t kLeftColumn = 1, kRightColumn = 2;
constexpr uint32_t kTagWeapon = 1, kTagArmour = 2, kTagShield = 4;

bool IsSlotPlace(int32_t column, int32_t row) { return !(column == 3 && row == 2); }
// Counts down the columns: column 2, row 1 is index 7. The last place in use is column 3, row 1,
// index 10.
int32_t SlotIndex(int32_t column, int32_t row) { return row + 3 * column; }

// UserData holds a number here, not an address. Slot buttons pack the person type in the upper 16
// bits, the column in bits 8 to 15 and the row in the low byte; item buttons pack the list column
// above the item number.
void SetWord(cComButton& button, uint32_t word) { button.UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(word)); }

// Column 2, row 1 is stored under ARM21. The name ties the player's variables to the places, so
// reading and writing must both go through it.
std::string SlotVariable(int32_t column, int32_t row) { return "ARM" + std::to_string(column) + std::to_string(row); }

// The text of a format applied to a text, padded with blanks or cut to the width.
std::string Formatted(const char* format, const std::string& text, size_t width) {
  std::string out(static_cast<size_t>(std::snprintf(nullptr, 0, format, text.c_str())), ' ');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  out.resize(width, ' ');
  return out;
}
std::string DesignerLabel(const char* key) { return Formatted("%s:", LangText(key), 10); }
std::string Value(int32_t value) { return FormatSignedNumber(value, false, 4); }
std::string Bonus(int32_t value, int32_t width) { return FormatSignedNumber(value, true, width); }
std::string ResourceLabel() { return Formatted("%s:", GetResourceName(0), 10); }

// The building whose design button opened the designer: the first selected unit's.
const cHouse* SelectedBuilding() {
  const cUnit* unit = FirstSelectedUnit();
  return unit != nullptr ? unit->building : nullptr;
}

// A missing race counts as 0, so items without a race match a building without one.
int32_t RaceNumber(const cRaceType* race) { return race != nullptr ? race->Id : 0; }

// The picture rectangle of a state of an item or slot button: its first child.
cComPicture* StatePicture(const std::vector<cComBase*>& children) {
  return children.empty() ? nullptr : dynamic_cast<cComPicture*>(children.front());
}

// Changes the picture of the three button states together. An empty name takes the image away and
// leaves the black fill set up by AddDesignerItemButton.
void SetButtonPicture(cComButton& button, const std::string& picture) {
  Image* image = picture.empty() ? nullptr : gBook.LoadImage(picture.c_str());
  for (const std::vector<cComBase*>* children : {&button.NormalChildren, &button.OverChildren, &button.PressedChildren})
    if (cComPicture* rect = StatePicture(*children)) {
      rect->image = image;
      rect->Width = kButtonWidth;
      rect->Height = kButtonHeight;
    }
  button.Invalidate();
}

// The three texts of an item and their sums.
struct Sums {
  int32_t attack = 0, defence = 0, speed = 0, cost = 0;
  int32_t versus[4] = {};
  int32_t versusMissiles = 0, rawCost = 0;

  // The order of versus, humans, animals, machines, undead, is the order in which
  // ShowDesignerStats prints the bonuses.
  void Add(const cItemType& item) {
    attack += item.UtoC;
    defence += item.OBRC;
    speed += item.CAS;
    versus[0] += item.Utoc_human;
    versus[1] += item.Utoc_anima;
    versus[2] += item.Utoc_machi;
    versus[3] += item.Utoc_undea;
    versusMissiles += item.OBRC_strel;
    cost += item.CENA;
    rawCost += item.CENA_surov;
  }
};

void ReplaceAdd(cUnitDesigner& designer) { designer.SetAddButton(designer.designType != 0); }

} // namespace

// ---- the paper and its slots --------------------------------------------------------------------

cComButton* AddDesignerItemButton(cPaper& paper, const std::string& picture, int32_t x, int32_t y,
                                  void (*onClick)(cComButton*)) {
  paper.AddPicture("script/image/mask-zbrane.dds", x, y, 0, 0, 1, 0);
  auto* button = new cComButton;
  button->Setup(kButtonWidth, kButtonHeight, x + 17, y + 16, 0, nullptr, nullptr, nullptr, nullptr);
  // The picture rectangle has to be the first child of its state, because StatePicture looks
  // there; the highlight and the cover follow it.
  for (int32_t state = 0; state < 3; ++state) {
    auto* rect = new cComPicture;
    rect->SetupFill(0, 0, 0, 255, 0, 0, kButtonWidth, kButtonHeight);
    rect->FillAlpha = 255;
    button->AddChild(state, rect);
  }
  if (!picture.empty())
    SetButtonPicture(*button, picture);
  button->AddOverHighlight();
  Image* cover = gBook.LoadImage("script/image/mask-zbraneB.dds");
  for (int32_t state = 0; state < 3; ++state)
    button->AddPictureChild(state, cover, 0, 0, 0, 0, 1, 0, 0);
  paper.AddElement(button);
  button->OnClick = onClick;
  return button;
}

void cUnitDesigner::BuildUnitDesignerPaper() {
  CloseUnitDesigner();
  // Has to come after CloseUnitDesigner, which enables the desktop again.
  gDesktop->Disable();
  ClearCombination();
  // The old buttons belonged to the previous paper. A null entry makes the slot functions pass
  // over a place until its button exists.
  for (cComButton*& b : weaponButtons)
    b = nullptr;
  for (cComButton*& b : armourButtons)
    b = nullptr;
  for (cComButton*& b : slotButtons)
    b = nullptr;

  paper = gBook.NewPaper();
  paper->SetBackground("script/image/NavrhJednotky.bmp", ModalPaperFlags(), 0);
  PlaceModalPaper(*paper, paper->NativeWidth(), paper->NativeHeight());

  // The face, drawn straight onto the screen under the paper, which is see-through over it.
  face = paper->AddMovie("", 0, 59, 58, 90, 100);
  face->direct = 1;
  face->abovePaper = 0;
  face->movie.holdAtEnd = 0;
  face->movie.Create(90, 100);
  face->movie.FillRect(0, nullptr);
  // The hole takes the colour of the smallest pixel value and the rectangle of the face movie, 90
  // by 100 at 59, 58; moving one means moving the other.
  uint8_t r = 0, g = 0, b = 0, a = 0;
  gDisplay.BackBuffer.ColorToRGB(GetSmallestPixelValue(), &r, &g, &b, &a);
  auto* hole = new cComPicture;
  hole->SetupFill(r, g, b, 255, 59, 58, 90, 100);
  hole->FillAlpha = 255;
  paper->AddElement(hole);
  paper->AddPicture("script/image/mask-xicht.dds", 38, 37, 0, 0, 1, 0)->eraseUnder = 0;

  // The design picture over a black ground; redrawing it redraws the ground and the mask.
  auto* ground = new cComPicture;
  ground->SetupFill(0, 0, 0, 255, 438, 63, 200, 270);
  ground->FillAlpha = 255;
  paper->AddElement(ground);
  designPicture = new cComPicture;
  designPicture->SetupFill(0, 0, 0, 255, 438, 63, 200, 270);
  designPicture->FillAlpha = 255;
  paper->AddElement(designPicture);
  cComPicture* mask = paper->AddPicture("script/image/mask-navrh.dds", 425, 53, 0, 0, 1, 0);
  designPicture->parent = ground;
  ground->parent = mask;

  const auto addMenu = [this](const char* key, void (*onClick)(cComButton*), int32_t x) {
    cComButton* button = MenuPaper::Build(kMenuSkin4, LangText(key), onClick, kMenuWidth);
    if (button != nullptr) {
      button->x = x;
      button->y = 484;
      paper->AddElement(button);
    }
    return button;
  };
  addButton = addMenu("lPridat", nullptr, 80);
  addMenu("lOk", &OnDesignerOk, 290);
  removeButton = addMenu("lZrusit", nullptr, 500);

  for (int32_t row = 0; row < kRows; ++row)
    for (int32_t column = 0; column < kColumns; ++column) {
      if (!IsSlotPlace(column, row))
        continue;
      cComButton* slot =
          AddDesignerItemButton(*paper, "", 42 + kItemSide * column, 262 + kItemSide * row, &OnDesignerSlotClick);
      // The upper half stays 0, an empty slot, until LoadDesignerSlots fills it. Column 3, row 1
      // gives the word 769 and lies at x 246, y 330.
      SetWord(*slot, static_cast<uint32_t>(column * 256 + row));
      slotButtons[SlotIndex(column, row)] = slot;
    }

  // The items the local player may use of the building's race; a building without its part
  // offers none. The places hold seven weapons and six armours and shields.
  const cHouse* building = SelectedBuilding();
  const cRaceType* race = building != nullptr && building->buildingType != nullptr ? building->buildingType->Race : nullptr;
  const cPlayer* local = gGame.ConsolePlayer;
  int32_t weapons = 0, armours = 0;
  bool overflowLogged = false;
  const auto place = [&](int32_t item, uint32_t column, int32_t x, int32_t y, cComButton*& slot) {
    const cItemType* row = ItemTypeRow(item);
    cComButton* button = AddDesignerItemButton(*paper, "pictures/" + row->IkonFile, x, y, &OnDesignerItemClick);
    button->OnOver = &OnDesignerItemHover;
    button->OnOut = &OnDesignerItemLeave;
    // Item 12 in the right column gives 2 * 65536 + 12 = 131084; the item number has to fit in 16
    // bits.
    SetWord(*button, static_cast<uint32_t>(item) | column << 16);
    slot = button;
  };
  for (int32_t item = 0; building != nullptr && local != nullptr && item < gGame.ItemTypeCount; ++item) {
    const cItemType* row = ItemTypeRow(item);
    // Missing rows and rows with Id 0 are passed over; the rest need the building's race number
    // and state 3 for the local player.
    if (row == nullptr || row->Id == 0 || RaceNumber(row->Race) != RaceNumber(race) || local->ItemStates.Get(item) != 3)
      continue;
    // This and the test for the right column are separate, not an else: an item with a weapon and
    // a shield tag takes a place in both columns.
    if ((row->Tag & kTagWeapon) != 0 && item != kRightOnlyItem) {
      if (weapons < kWeaponPlaces) {
        // Six weapons run down x 348 from y 57 to 397; the seventh goes beside the last of them at
        // x 416.
        const bool own = weapons == kWeaponPlaces - 1;
        place(item, kLeftColumn, own ? 416 : 348, own ? 397 : 57 + kItemSide * weapons, weaponButtons[weapons]);
        ++weapons;
      } else if (!overflowLogged) {
        platform::DebugOutput("Unit designer: more items than places, the rest not listed\n");
        overflowLogged = true;
      }
    }
    if ((row->Tag & (kTagArmour | kTagShield)) != 0 || item == kRightOnlyItem) {
      if (armours < kArmourPlaces) {
        place(item, kRightColumn, 647, 57 + kItemSide * armours, armourButtons[armours]);
        ++armours;
      } else if (!overflowLogged) {
        platform::DebugOutput("Unit designer: more items than places, the rest not listed\n");
        overflowLogged = true;
      }
    }
  }

  itemListText = paper->AddText("", false, 0, MarkupFont12x22(), 175, 55);
  statsText = paper->AddText("", false, 0, MarkupFont10x18(), 60, 175);
  // The seventh weapon's button reaches to x 478 (416 + 17 + 45), so the hover text then starts at
  // 500 instead of 464.
  hoverText = paper->AddText("", false, 0, MarkupFont10x18(), weapons == kWeaponPlaces ? 500 : 464, 350);
  paper->dirty = 1;

  // The order matters: the slots are filled first because UpdateDesignerButtons looks for an empty
  // one, and it settles the combination that the picture and the statistics are made from.
  LoadDesignerSlots();
  UpdateDesignerButtons(true);
  LoadDesignerRacePortrait();
  ShowDesignerStats();
}

// Asks the paper to close and forgets its elements. The face movie is taken off the shared reader
// first, while its pointer is still known. The desktop is enabled even when no paper was open.
void cUnitDesigner::CloseUnitDesigner() {
  if (paper != nullptr) {
    paper->closeRequest = 1;
    if (face != nullptr)
      face->movie.UseSharedReader(nullptr);
  }
  paper = nullptr;
  face = nullptr;
  addButton = removeButton = nullptr;
  designPicture = nullptr;
  itemListText = statsText = hoverText = nullptr;
  gDesktop->Enable();
}

void cUnitDesigner::CloseUnitDesignerIfNoSelection() {
  if (paper != nullptr && gGame.Overlay.Selection.empty())
    CloseUnitDesigner();
}

int32_t cUnitDesigner::SlotType(int32_t column, int32_t row) const {
  const cComButton* slot = slotButtons[SlotIndex(column, row)];
  return slot != nullptr ? static_cast<int32_t>(ButtonWord(slot) >> 16) : 0;
}

// Copies the script variables to the slot buttons. A place without a button or without a variable
// is left as it is.
void cUnitDesigner::LoadDesignerSlots() {
  const cPlayer* local = gGame.ConsolePlayer;
  if (paper == nullptr || local == nullptr)
    return;
  for (int32_t row = 0; row < kRows; ++row)
    for (int32_t column = 0; column < kColumns; ++column) {
      cComButton* slot = slotButtons[SlotIndex(column, row)];
      ScriptConstant value;
      if (slot == nullptr || !GetScriptVariable(local->ScriptVariables, SlotVariable(column, row), &value))
        continue;
      // A number that names no person type reads as an empty slot.
      int32_t type = ReadIntegerArg(value);
      const cPersonType* person = PersonTypeRow(type);
      if (person == nullptr)
        type = 0;
      // The low half, the slot's place, is kept; the person type above it is replaced.
      SetWord(*slot, (ButtonWord(slot) & 0xFFFFu) | static_cast<uint32_t>(type) << 16);
      SetButtonPicture(*slot, type != 0 ? "pictures/" + person->IkonFile : std::string());
    }
}

void cUnitDesigner::SelectSlot(int32_t column, int32_t row) {
  selectedColumn = column;
  selectedRow = row;
}

void cUnitDesigner::ClearCombination() {
  armour = weapon = shield = 0;
  designType = 0;
}

// Replace hands back the button now in place, so the member must follow it; on null the old
// pointer stays. Inactive means that the button has no click action.
void cUnitDesigner::SetAddButton(bool active) {
  if (cComButton* replaced = MenuPaper::Replace(addButton, LangText("lPridat"), active ? &OnDesignerAdd : nullptr))
    addButton = replaced;
}

void cUnitDesigner::SetRemoveButton(bool active) {
  if (cComButton* replaced = MenuPaper::Replace(removeButton, LangText("lZrusit"), active ? &OnDesignerRemove : nullptr))
    removeButton = replaced;
}

// Looks row by row for the first empty slot and selects it; false means that none is free. With
// rebuildRemove, used when the paper opens, the combination is cleared and remove loses its
// action; after an add the combination stays, so it can be stored again in the next slot.
bool cUnitDesigner::UpdateDesignerButtons(bool rebuildRemove) {
  int32_t freeColumn = -1, freeRow = -1;
  for (int32_t row = 0; row < kRows && freeColumn < 0; ++row)
    for (int32_t column = 0; column < kColumns; ++column)
      if (IsSlotPlace(column, row) && SlotType(column, row) == 0) {
        freeColumn = column;
        freeRow = row;
        break;
      }
  // With no slot free the combination is read from the selected slot: the first one on opening,
  // the one just filled after an add.
  if (freeColumn < 0) {
    if (rebuildRemove) {
      SelectSlot(0, 0);
      SetAddButton(false);
      SetRemoveButton(true);
    }
    designType = SlotType(selectedColumn, selectedRow);
    const cPersonType* person = PersonTypeRow(designType);
    armour = person != nullptr ? person->Id_itm_arm : 0;
    weapon = person != nullptr ? person->Id_itm_wea : 0;
    shield = person != nullptr ? person->Id_itm_shi : 0;
    return false;
  }
  SelectSlot(freeColumn, freeRow);
  ReplaceAdd(*this);
  if (rebuildRemove) {
    SetRemoveButton(false);
    ClearCombination();
  }
  return true;
}

// ---- the callbacks -------------------------------------------------------------------------------

void OnDesignerItemClick(cComButton* button) {
  cUnitDesigner& d = gUnitDesigner;
  if (button == nullptr || d.paper == nullptr)
    return;
  const uint32_t word = ButtonWord(button);
  d.ToggleDesignerItem(static_cast<int32_t>(word & 0xFFFFu), static_cast<int32_t>(word >> 16));
  if (d.removeButton != nullptr)
    d.removeButton->enabled = d.armour != 0 || d.weapon != 0 || d.shield != 0 ? 1 : 0;
  ReplaceAdd(d);
}

void OnDesignerSlotClick(cComButton* button) {
  cUnitDesigner& d = gUnitDesigner;
  if (button == nullptr || d.paper == nullptr)
    return;
  const uint32_t word = ButtonWord(button);
  // Type 5 in column 2, row 1 is the word 5 * 65536 + 2 * 256 + 1 = 328193.
  d.SelectSlot(static_cast<int32_t>(word >> 8 & 0xFFu), static_cast<int32_t>(word & 0xFFu));
  d.designType = static_cast<int32_t>(word >> 16);
  const cPersonType* person = PersonTypeRow(d.designType);
  d.armour = person != nullptr ? person->Id_itm_arm : 0;
  d.weapon = person != nullptr ? person->Id_itm_wea : 0;
  d.shield = person != nullptr ? person->Id_itm_shi : 0;
  // The picture, the face and the statistics read the combination, so it has to be set first. The
  // result of the picture search is dropped here: the type stored in the slot stands.
  d.LoadDesignerRacePortrait();
  d.ShowDesignerFace();
  d.ShowDesignerStats();
  // Add stays off until an item click forms a new design, which then goes into this selected slot.
  d.SetAddButton(false);
  d.SetRemoveButton(d.designType != 0);
}

void OnDesignerAdd(cComButton*) {
  cUnitDesigner& d = gUnitDesigner;
  cPlayer* local = gGame.ConsolePlayer;
  if (d.paper == nullptr || local == nullptr)
    return;
  ScriptConstant value;
  value.AssignInt(d.designType);
  SetScriptVariable(local->ScriptVariables, SlotVariable(d.selectedColumn, d.selectedRow), value);
  // The buttons are read back from the variable just written. UpdateDesignerButtons must come
  // after that, or the slot just filled would still look empty and could be selected again.
  d.LoadDesignerSlots();
  d.LoadDesignerRacePortrait();
  d.UpdateDesignerButtons(false);
}

void OnDesignerRemove(cComButton*) {
  cUnitDesigner& d = gUnitDesigner;
  cPlayer* local = gGame.ConsolePlayer;
  if (d.paper == nullptr || local == nullptr)
    return;
  ReplaceAdd(d);
  d.SetRemoveButton(false);
  d.ClearCombination();
  ScriptConstant value;
  // Type 0 marks the slot empty; the selection stays on it, so a design added next goes there.
  value.AssignInt(0);
  SetScriptVariable(local->ScriptVariables, SlotVariable(d.selectedColumn, d.selectedRow), value);
  d.LoadDesignerSlots();
  d.LoadDesignerRacePortrait();
}

void OnDesignerOk(cComButton*) { gUnitDesigner.CloseUnitDesigner(); }

// ---- the rules and the texts ----------------------------------------------------------------------

void cUnitDesigner::ToggleDesignerItem(int32_t item, int32_t column) {
  const cItemType* row = ItemTypeRow(item);
  if (row == nullptr)
    return;
  const int32_t keptArmour = armour, keptWeapon = weapon, keptShield = shield;
  // Armour is tested first, then shield, and the rest is a weapon. An item tagged as both weapon
  // and shield counts as a shield when clicked in the right column and as a weapon in the left.
  // Clicking a chosen item again takes it off.
  if ((row->Tag & kTagArmour) != 0) {
    armour = armour == item ? 0 : item;
  } else if ((row->Tag & kTagShield) != 0 && column == static_cast<int32_t>(kRightColumn)) {
    shield = shield == item ? 0 : item;
  } else {
    weapon = weapon == item ? 0 : item;
    // An item whose ruce is 2 puts the shield away, so the picture is then sought without one.
    if (row->ruce == 2)
      shield = 0;
  }
  designType = LoadDesignerRacePortrait();
  if (designType < 0) {
    armour = keptArmour;
    weapon = keptWeapon;
    shield = keptShield;
    designType = 0;
  } else {
    // A design shows its type's face; a picture without a type a black one.
    ShowDesignerFace();
  }
  ShowDesignerStats();
}

// Builds the picture name from race and parts, shows that picture if the file exists and looks up
// the matching person type. It returns the type's id, 0 for a picture without a type, or -1
// without a building or picture. With -1 the shown picture is left alone, so ToggleDesignerItem
// has just the parts to put back.
int32_t cUnitDesigner::LoadDesignerRacePortrait() {
  const cHouse* building = SelectedBuilding();
  if (building == nullptr)
    return -1;
  const int32_t race = RaceNumber(building->buildingType != nullptr ? building->buildingType->Race : nullptr);
  static const char* const kRaceFolders[4] = {"clovek", "barbar", "trpaslik", "elf"};
  std::string name;
  if (race >= 1 && race <= 4)
    name = std::string("pictures/") + kRaceFolders[race - 1] + "/navrh/" + kRaceFolders[race - 1];
  // The order armour, weapon, shield is part of the file name. For race 2 with item texts a and b
  // the result is pictures/barbar/navrh/barbar+a+b.bmp; without parts it is the bare race picture.
  for (int32_t item : {armour, weapon, shield})
    if (item != 0) {
      const cItemType* row = ItemTypeRow(item);
      name += "+" + (row != nullptr ? row->text : std::string());
    }
  name += ".bmp";
  const bool found = FileExists(name);
  if (found && designPicture != nullptr) {
    Image* image = gBook.LoadImage(name.c_str());
    // Makes the smallest pixel value the transparent colour of the picture, so the black ground
    // shows through there.
    if (cSurface* surface = image != nullptr ? image->LoadSurface() : nullptr)
      surface->SetColorKey(static_cast<int32_t>(GetSmallestPixelValue()));
    designPicture->image = image;
    designPicture->Width = designPicture->Height = 0;
    designPicture->Invalidate();
  }
  // Only a combination whose picture exists is a design: without one the click is undone.
  if (found && (armour != 0 || weapon != 0 || shield != 0))
    for (int32_t id = 1; id < gGame.PersonTypeCount; ++id) {
      const cPersonType* person = PersonTypeRow(id);
      if (person == nullptr || person->Id == 0 || RaceNumber(person->Race) != race || person->Id_itm_arm != armour)
        continue;
      // Weapon and shield may be swapped: weapon 7 with shield 9 also matches a type that lists
      // weapon 9 and shield 7. The first matching row wins.
      if ((person->Id_itm_wea == weapon && person->Id_itm_shi == shield) ||
          (person->Id_itm_wea == shield && person->Id_itm_shi == weapon))
        return id;
    }
  return found ? 0 : -1;
}

// Shows the face of designType; with no type or no row the movie loses its reader and has nothing
// to play.
void cUnitDesigner::ShowDesignerFace() {
  if (face == nullptr)
    return;
  const cPersonType* person = designType != 0 ? PersonTypeRow(designType) : nullptr;
  if (person == nullptr) {
    face->movie.UseSharedReader(nullptr);
    return;
  }
  face->movie.firstFrame = person->Xicht_Pos;
  // The range includes both ends: position 100 with length 20 plays frames 100 to 119.
  face->movie.lastFrame = person->Xicht_Pos + person->Xicht_Len - 1;
  face->movie.UseSharedReader(&gBook.facesMovie);
  // The speed is set on the shared faces movie, not on this element's own movie.
  gBook.facesMovie.framesPerSecond = static_cast<float>(person->Xicht_FPS);
  face->Paused = 0;
}

// The sums start from the local player's race values, then the chosen items are added; the
// raw-material cost starts at 0 because no race value is taken for it.
void cUnitDesigner::ShowDesignerStats() {
  if (itemListText == nullptr || statsText == nullptr)
    return;
  Sums sums;
  if (const cPlayer* local = gGame.ConsolePlayer; local != nullptr && local->Race != nullptr) {
    sums.attack = local->Race->UtoC;
    sums.defence = local->Race->ObrC;
    sums.speed = local->Race->Cas;
    sums.cost = local->Race->Cena;
  }
  std::string items;
  const cItemType* armourRow = armour != 0 ? ItemTypeRow(armour) : nullptr;
  // The armour line is written even without armour, so the list has at least one line.
  items = armourRow != nullptr ? armourRow->Name : LangText("lBezZbroje");
  items += "<BR>";
  for (int32_t item : {armour, weapon, shield})
    if (const cItemType* row = item != 0 ? ItemTypeRow(item) : nullptr)
      sums.Add(*row);
  for (int32_t item : {weapon, shield})
    if (const cItemType* row = item != 0 ? ItemTypeRow(item) : nullptr)
      items += row->Name + "<BR>";
  itemListText->MarkupText = items;

  std::string stats = DesignerLabel("lUtok") + Value(sums.attack) + " (";
  for (int32_t i = 0; i < 4; ++i)
    stats += std::string(i != 0 ? "," : "") + Bonus(sums.versus[i], 0);
  stats += ")<BR>";
  stats += DesignerLabel("lObrana") + Value(sums.defence) + " (" + Bonus(sums.versusMissiles, 0) + ")<BR>";
  stats += DesignerLabel("lRychlost") + Value(sums.speed) + "<BR>";
  stats += DesignerLabel("lCena") + Value(sums.cost) + "<BR>";
  stats += ResourceLabel() + Value(sums.rawCost) + "<BR>";
  statsText->MarkupText = stats;
  itemListText->Invalidate();
  statsText->Invalidate();
}

void OnDesignerItemHover(cComButton* button) {
  cComText* hover = gUnitDesigner.hoverText;
  if (button == nullptr || hover == nullptr)
    return;
  const cItemType* item = ItemTypeRow(static_cast<int32_t>(ButtonWord(button) & 0xFFFFu));
  // For a missing row or one with Id 0 the former text stays.
  if (item != nullptr && item->Id != 0) {
    std::string text = item->Name + "<BR>";
    // The bonuses against kinds appear just for an item with an attack value, and zero bonuses are
    // left out.
    if (item->UtoC != 0) {
      text += DesignerLabel("lUtok") + Value(item->UtoC) + "<FONT(7x13)><BR>" + LangText("lPlusBonusProti");
      const struct {
        const char* key;
        int32_t value;
      } bonuses[] = {{"lHumanoidum", item->Utoc_human},
                     {"lZviratum", item->Utoc_anima},
                     {"lStrojum", item->Utoc_machi},
                     {"lNemrtvym", item->Utoc_undea}};
      for (const auto& bonus : bonuses)
        if (bonus.value != 0)
          text += "<BR>" + Formatted(" - %s:", LangText(bonus.key), 16) + Bonus(bonus.value, 4);
      text += "<FONT(10x18)><BR>";
    }
    if (item->OBRC != 0) {
      text += DesignerLabel("lObrana") + Value(item->OBRC);
      if (item->OBRC_strel != 0)
        text += "<FONT(7x13)><BR>" + Formatted(" - %s:", LangText("lProtiStrelam"), 16) + Bonus(item->OBRC_strel, 4) +
                "<FONT(10x18)>";
      text += "<BR>";
    }
    if (item->CAS != 0)
      text += DesignerLabel("lRychlost") + Value(item->CAS) + "<BR>";
    if (item->CENA != 0)
      text += DesignerLabel("lCena") + Value(item->CENA) + "<BR>";
    if (item->CENA_surov != 0)
      text += ResourceLabel() + Value(item->CENA_surov) + "<BR>";
    hover->MarkupText = text;
  }
  hover->Invalidate();
}

// Empties the text so that nothing stays once the pointer has left the item.
void OnDesignerItemLeave(cComButton*) {
  if (cComText* hover = gUnitDesigner.hoverText) {
    hover->MarkupText.clear();
    hover->Invalidate();
  }
}

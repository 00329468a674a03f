// The unit information paper: opening it in the hero or the ordinary layout, the adjust buttons
// and their rule, OK and closing.
#include "papers2/interface/unitinfopaper.h"

#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/unitdesign.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/markup.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "sound/avireader.h"

#include <cstdint>
#include <string>

// Row order is relied on elsewhere: kManaRow and kAccuracyRow are indices into this table, and the
// button words carry the row number, so a row put in between shifts them. The last row's y of -1
// places it one gap below the mana row, at 265 + 22 = 287.
const AdjustCostRow AdjustCostTable[kAdjustRows] = {
    {0, "lUtok", 2, 1, 74},          {16, "lHumanoidum", 0, 0, 104},  {17, "lZviratum", 1, 2, 117},
    {18, "lStrojum", 1, 5, 130},     {19, "lNemrtvym", 1, 2, 143},    {1, "lObrana", 2, 1, 161},
    {20, "lProtiStrelam", 1, 1, 178}, {2, "lZivotu", 1, 30, 199},     {3, "lRychlost", 1, 2, 221},
    {4, "lDohled", 1, 1, 243},       {10, "lMana", 1, 10, 265},       {15, "lPresnost", 1, 5, -1},
};

cUnitInfoPaper gUnitInfoPaper;

namespace {

constexpr int32_t kHeroWidth = 635, kHeroHeight = 460;
constexpr int32_t kOrdinaryWidth = 510, kOrdinaryHeight = 400;
// The movie and the key-coloured fill both use this rectangle; if they differed, part of the face
// would stay covered or part of the hole would show no face.
constexpr int32_t kPortraitX = 62, kPortraitY = 56, kPortraitWidth = 90, kPortraitHeight = 100;
// The paper's colour key: the rectangle behind the portrait is cut out of the paper with it.
constexpr uint32_t kPaperKey = 1;
// These are rows of the table, not property indices: row 11 reaches property 15.
constexpr int32_t kManaRow = 10, kAccuracyRow = 11;
constexpr int32_t kAccuracyLimit = 100;
constexpr int32_t kRowGap = 22;

cComText* AddDescriptionText(cPaper& paper, cFont* font, int32_t x, int32_t y) {
  return paper.AddText("", false, 0, font, x, y);
}

void AddDecoration(cPaper& paper, const char* name, int32_t x, int32_t y) {
  paper.AddPicture(name, x, y, 0, 0, 1, 0);
}

// The names of the person type's armour, weapon and shield, items without an id left out.
std::string ItemsText(const cPersonType* person) {
  std::string text;
  if (person == nullptr)
    return text;
  const int32_t ids[3] = {person->Id_itm_arm, person->Id_itm_wea, person->Id_itm_shi};
  for (int32_t i = 0; i < 3; ++i) {
    if (ids[i] == 0)
      continue;
    if (const cItemType* item = ItemTypeRow(ids[i])) {
      text += item->Name;
      // A break follows the armour and the weapon but not the shield, which is the last line.
      if (i < 2)
        text += "<BR>";
    }
  }
  return text;
}

// Makes the button pairs of a hero's paper. A skipped row keeps its empty pair, which
// RefreshAdjustButtons passes over.
void AddAdjustButtons(cUnitInfoPaper& info, const cSoldier& soldier) {
  Image* sub = gBook.LoadImage("script/image/sub.bmp");
  Image* add = gBook.LoadImage("script/image/add.bmp");
  int32_t y = 0;
  for (int32_t row = 0; row < kAdjustRows; ++row) {
    const AdjustCostRow& entry = AdjustCostTable[row];
    y = entry.y >= 0 ? entry.y : y + kRowGap;
    // Mana and accuracy get buttons when the soldier's base value is above 0. Without mana, y goes
    // from 265 back to 243, so the accuracy row lands on 243 + 22 = 265 and leaves no gap.
    if ((row == kManaRow || row == kAccuracyRow) && soldier.BaseProps.properties[entry.property] <= 0) {
      // The next row takes this row's place.
      y -= kRowGap;
      continue;
    }
    cComButton* minus = info.paper->AddImageButton(sub, nullptr, nullptr, kAdjustMinusX, y, 0, 0, 0, 0, 0, 0, 0);
    cComButton* plus = info.paper->AddImageButton(add, nullptr, nullptr, kAdjustPlusX, y, 0, 0, 0, 0, 0, 0, 0);
    // The user data holds a plain number, not an address, so nothing has to be freed. Row 3 gives
    // 259 for minus and 515 for plus; ButtonWord reads it back.
    minus->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(kAdjustMinusWord + row));
    plus->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(kAdjustPlusWord + row));
    minus->OnClick = &OnAdjustButton;
    plus->OnClick = &OnAdjustButton;
    info.adjustButtons[row] = {minus, plus};
  }
}

} // namespace

uint32_t ButtonWord(const cComButton* button) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(button->UserData));
}

// The kept pointer is compared with the one the unit holds now and is not followed, so a stale
// soldier is harmless here.
cSoldier* LiveSoldierOf(const UnitHandle& unit, cSoldier* soldier) {
  const cUnit* shown = unit.Get();
  return shown != nullptr && soldier != nullptr && shown->soldier == soldier ? soldier : nullptr;
}

uint32_t ModalPaperFlags() { return gWorld.IsNetworkGame() ? 0u : static_cast<uint32_t>(kPaperPausing); }

// A missing bar counts as height 0. On a screen 600 high with bars of 30 and 100, a paper 400 high
// gets y = 30 + (600 - 400 - 100 - 30) / 2 = 65.
void PlaceModalPaper(cPaper& paper, int32_t width, int32_t height) {
  const cPaper* top = gDesktop->barPapers[cDesktop::kBarTopLeft];
  const cPaper* bottom = gDesktop->barPapers[cDesktop::kBarBottomLeft];
  const int32_t topHeight = top != nullptr ? top->displayHeight : 0;
  const int32_t bottomHeight = bottom != nullptr ? bottom->displayHeight : 0;
  paper.x = (gDisplay.BackBuffer.width - width) / 2;
  paper.y = topHeight + (gDisplay.BackBuffer.height - height - bottomHeight - topHeight) / 2;
}

cSoldier* cUnitInfoPaper::LiveSoldier() const { return LiveSoldierOf(unit, soldier); }

// The order of the steps matters: the design record is loaded before the adjust entries point into
// it, and the text elements exist before BuildUnitDescription fills them.
void cUnitInfoPaper::BuildUnitInfoPaper(cSoldier& shown) {
  // A paper still open (the tree or the panel reopening it) is closed first, so nothing of it
  // stays reachable from the object.
  Close();
  soldier = &shown;
  unit = shown.UnitPtr;
  gUnitDesign.FromUnit(shown);
  // The matching Enable is in OnUnitInfoOk; Close does not call it.
  gDesktop->Disable();
  for (AdjustPair& pair : adjustButtons)
    pair = {};

  const bool hero = shown.HeroRow != nullptr;
  const int32_t width = hero ? kHeroWidth : kOrdinaryWidth;
  const int32_t height = hero ? kHeroHeight : kOrdinaryHeight;
  paper = gBook.NewPaper();
  paper->SetRect(width, height, ModalPaperFlags(), 0);
  paper->SetSkin("script/image/Informace.bmp", nullptr, false);
  paper->composite.SetColorKey(static_cast<int32_t>(kPaperKey));
  PlaceModalPaper(*paper, width, height);

  // The face from the shared faces movie, drawn straight onto the screen under the paper,
  // where the key-coloured rectangle behind it leaves a hole.
  portrait = new cComMovie;
  portrait->Setup("", 0, kPortraitX, kPortraitY, kPortraitWidth, kPortraitHeight);
  portrait->direct = 1;
  portrait->abovePaper = 0;
  portrait->movie.holdAtEnd = 0;
  portrait->movie.firstFrame = shown.FacePos;
  // The last frame is inclusive: a face at 100 with a length of 25 plays frames 100 to 124.
  portrait->movie.lastFrame = shown.FacePos + shown.FaceLen - 1;
  paper->AddElement(portrait);
  portrait->movie.UseSharedReader(&gBook.facesMovie);
  // The rate is set on the shared reader, not on this element, so it holds for whatever else plays
  // through that reader.
  gBook.facesMovie.framesPerSecond = static_cast<float>(shown.FaceFps);

  // The fill takes colour channels while the key is a raw pixel value, so the key is first turned
  // into channels of the back buffer's format.
  uint8_t r = 0, g = 0, b = 0, a = 0;
  gDisplay.BackBuffer.ColorToRGB(kPaperKey, &r, &g, &b, &a);
  auto* hole = new cComPicture;
  hole->SetupFill(r, g, b, 255, kPortraitX, kPortraitY, kPortraitWidth, kPortraitHeight);
  hole->FillAlpha = 255;
  paper->AddElement(hole);
  AddDecoration(*paper, "script/image/mask-xicht.dds", 41, 35);

  cComButton* ok = MenuPaper::Build(kMenuSkin4, LangText("lOk"), &OnUnitInfoOk, 200);
  if (ok != nullptr) {
    ok->x = hero ? 360 : 230;
    ok->y = hero ? 370 : 320;
    paper->AddElement(ok);
  }

  // Stays null for a hero, whose layout has no item list; code using it has to test for that.
  itemsText = nullptr;
  if (hero) {
    headerText = AddDescriptionText(*paper, MarkupFont12x22(), 185, 55);
    attackText = AddDescriptionText(*paper, MarkupFont12x22(), 335, 70);
    statsText = AddDescriptionText(*paper, MarkupFont12x22(), 335, 195);
    AddDecoration(*paper, "script/image/delici_cara.dds", 325, 45);
    AddDecoration(*paper, "script/image/delici_cara2.dds", 325, 327);
    AddDecoration(*paper, "script/image/delici_cara.dds", 48, 180);
    AddAdjustButtons(*this, shown);
  } else {
    headerText = AddDescriptionText(*paper, MarkupFont12x22(), 50, 175);
    itemsText = AddDescriptionText(*paper, MarkupFont10x18(), 50, 300);
    attackText = AddDescriptionText(*paper, MarkupFont12x22(), 220, 70);
    statsText = AddDescriptionText(*paper, MarkupFont12x22(), 220, 195);
    AddDecoration(*paper, "script/image/delici_cara.dds", 205, 45);
    AddDecoration(*paper, "script/image/delici_cara2.dds", 205, 298);
    itemsText->MarkupText = ItemsText(shown.PersonRow);
    itemsText->Invalidate();
  }
  headerText->LayoutWidth = 170;

  // The remembered values are put back to ones a normal soldier does not have, so the first
  // refresh below sees a difference and fills the texts.
  iconChecksum = 0;
  shownExperience = -1;
  shownBase.properties[1] = -1;
  shownBase.properties[2] = -1;
  // Counting starts afresh with the paper, so points spent before it opened cannot be taken back
  // with the minus buttons.
  spent.Reset();
  spellsTab = propertiesTab = nullptr;
  shownPoints = 0;
  for (IconSlot& slot : iconSlots)
    slot = {};

  if (hero)
    BuildSpellsPropertiesTabs();
  BuildUnitDescription();
  // BuildUnitDescription may itself close the paper, which sets the pointer to null.
  if (paper != nullptr)
    paper->dirty = 1;
}

// The entry points straight into the design record and the spent counters, so writing through it
// changes them. A null property marks a row that does not exist, and callers test it first.
cUnitInfoPaper::AdjustEntry cUnitInfoPaper::GetAdjustEntry(int32_t row) {
  if (row < 0 || row >= kAdjustRows)
    return {};
  const AdjustCostRow& entry = AdjustCostTable[row];
  return {&gUnitDesign.properties.properties[entry.property], entry.cost, entry.step,
          &spent.properties[entry.property]};
}

// The low byte is the row and the rest tells minus from plus: 257 is the minus button of row 1,
// 523 (512 + 11) the plus button for accuracy. The spent counter is in property amounts, not
// points, so one click on a row with step 30 makes it 30.
bool CanAdjustProperty(uint32_t word) {
  const int32_t row = static_cast<int32_t>(word & 0xFF);
  const cUnitInfoPaper::AdjustEntry entry = gUnitInfoPaper.GetAdjustEntry(row);
  if (entry.property == nullptr)
    return false;
  if ((word & ~0xFFu) == kAdjustMinusWord)
    return *entry.spent > 0;
  if (row == kAccuracyRow && *entry.property >= kAccuracyLimit)
    return false;
  return entry.cost > 0 && gUnitDesign.points >= entry.cost;
}

void cUnitInfoPaper::RefreshAdjustButtons() {
  for (AdjustPair& pair : adjustButtons) {
    // The two buttons of a pair are created together, so testing one is enough.
    if (pair.minus == nullptr)
      continue;
    for (cComButton* button : {pair.minus, pair.plus}) {
      button->visible = CanAdjustProperty(ButtonWord(button)) ? 1 : 0;
      button->Invalidate();
    }
  }
}

// Both buttons share this action; the sign d turns a spend into a refund. Plus on the row with
// cost 1 and step 30 adds 30 to the property and to spent and takes 1 point; minus undoes exactly
// that.
void OnAdjustButton(cComButton* button) {
  if (button == nullptr)
    return;
  const uint32_t word = ButtonWord(button);
  const int32_t d = (word & ~0xFFu) == kAdjustMinusWord ? -1 : 1;
  const cUnitInfoPaper::AdjustEntry entry = gUnitInfoPaper.GetAdjustEntry(static_cast<int32_t>(word & 0xFF));
  if (entry.property == nullptr)
    return;
  *entry.property += entry.step * d;
  *entry.spent += entry.step * d;
  gUnitDesign.points -= entry.cost * d;
  // Passes the changed record on; the soldier itself is not touched here.
  gUnitDesign.ToTemplate();
}

// Closes the paper first and then rebuilds the desktop's panel from scratch. The panel pointer is
// cleared before SelectBookMan, so that call cannot meet the deleted panel.
void OnUnitInfoOk(cComButton*) {
  gUnitDesign.Free();
  gUnitInfoPaper.Close();
  gDesktop->Enable();
  if (cBookMan* panel = gDesktop->currentPanel) {
    panel->Release();
    delete panel;
    gDesktop->currentPanel = nullptr;
    gDesktop->SelectBookMan();
  }
}

// Can be called with nothing open. The paper is just marked for closing and freed later by its
// owner, so the pointers to it and its elements are dropped here at once. The portrait lets go of
// the shared reader first, which has to outlive it.
void cUnitInfoPaper::Close() {
  if (paper != nullptr) {
    paper->closeRequest = 1;
    if (portrait != nullptr)
      portrait->movie.UseSharedReader(nullptr);
  }
  paper = nullptr;
  portrait = nullptr;
  headerText = itemsText = attackText = statsText = nullptr;
  spellsTab = propertiesTab = nullptr;
  for (AdjustPair& pair : adjustButtons)
    pair = {};
  for (IconSlot& slot : iconSlots)
    slot = {};
}

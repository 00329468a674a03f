// The unit icons of the panels and the hero icons, their click, the icon grid of the panels and
// the face clip of a campaign episode.
#include "papers2/interface/uniticons.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/house.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/image.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "utils/dbf.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The active-spell counter that tints an icon.
constexpr int32_t kTintingSpell = 14;
// Milliseconds that an icon paper of its own takes to slide in from above the screen when built
// and back out when released.
constexpr int32_t kUnitIconsSlideMs = 500;
constexpr int32_t kOffScreenY = -100;

struct Vitals {
  int32_t hitPoints = 0, maxHitPoints = 0, mana = 0, maxMana = 0;
};

// A soldier is looked at first and a building second; a unit with neither keeps zeros. A building
// without a type also gets a maximum of 0, which Update treats as having no hit points to lose.
Vitals VitalsOf(const cUnit& unit) {
  Vitals v;
  if (const cSoldier* soldier = unit.soldier) {
    v.hitPoints = soldier->CurrentProps.properties[kSoldierLivesSlot];
    v.maxHitPoints = soldier->BaseProps.properties[kSoldierLivesSlot];
    v.mana = soldier->CurrentProps.properties[kSoldierManaSlot];
    v.maxMana = soldier->BaseProps.properties[kSoldierManaSlot];
  } else if (const cHouse* house = unit.building) {
    v.hitPoints = house->currentInfo->hitPoints;
    v.maxHitPoints = house->buildingType != nullptr ? house->buildingType->Zivotu : 0;
    v.mana = house->currentInfo->mana;
    v.maxMana = house->currentInfo->maxMana;
  }
  return v;
}

// Gives an empty name when the unit has no type row to take the picture from.
std::string PortraitOf(const cUnit& unit) {
  if (unit.soldier != nullptr && unit.soldier->PersonRow != nullptr)
    return "pictures/" + unit.soldier->PersonRow->IkonFile;
  if (unit.building != nullptr && unit.building->buildingType != nullptr)
    return "pictures/" + unit.building->buildingType->IkonFile;
  return std::string();
}

// The pointer is cleared even when the element is on no paper, so the caller never keeps a stale
// one. The flag is inverted on its way to EraseElement.
void Erase(cComBase*& element, bool restoreBackground) {
  if (element != nullptr && element->paper != nullptr)
    element->paper->EraseElement(element, !restoreBackground);
  element = nullptr;
}

} // namespace

// Works in two ways. Without a paper it makes one at (atX, atY), puts the button inside it and
// slides the whole paper in; with a paper the button goes straight onto it at that position. A
// null unit gives an empty frame without portrait, tint or bars.
cComButton* UnitIconSlot::BuildIconStrip(cUnit* shown, int32_t atX, int32_t atY, int32_t side, cPaper* paper) {
  unit = shown;
  x = atX;
  y = atY;
  size = side;
  if (paper == nullptr) {
    paper = gBook.NewPaper();
    const char* background = "script/image/IkonForHero.bmp";
    int32_t w = 0, h = 0;
    if (Image* image = gBook.LoadImage(background))
      image->GetSize(w, h);
    paper->SetBackgroundKeyed(background, sElementRect{0, 0, w, h}, 0, 0);
    paper->x = atX;
    paper->y = atY;
    // Remembered because Update and Release treat an icon on its own paper differently from one
    // placed in a panel.
    ownPaper = 1;
  }
  button = new cComButton;
  // The paper already carries the screen position here, so the button only needs its offset within
  // the background.
  if (ownPaper != 0)
    button->Setup(side, side, 9, 10, 0, nullptr, nullptr, nullptr, nullptr);
  else
    button->Setup(side, side, atX, atY, 0, nullptr, nullptr, nullptr, nullptr);
  Image* frame = gBook.LoadImage(side < 40 ? "script/ikony/ramecek2.dds" : "script/ikony/ramecek.dds");
  Image* portrait = unit != nullptr ? gBook.LoadImage(PortraitOf(*unit).c_str()) : nullptr;
  // Each of the three button looks gets its own children, added in the order portrait, tint film,
  // frame. The films are kept in tint so that Update can recolour them later.
  for (int32_t state = 0; state < 3; ++state) {
    if (unit != nullptr) {
      // The third look shifts the portrait by one more pixel while its size stays the same.
      const int32_t inset = state == 2 ? 3 : 2;
      button->AddPictureChild(state, portrait, inset, inset, side - 4, side - 4, 1, 0, 0);
      auto* film = new cComPicture;
      film->SetupFill(0, 0, 0, 0, 0, 0, side, side);
      button->AddChild(state, film);
      tint[state] = film;
    }
    button->AddPictureChild(state, frame, 0, 0, side, side, 1, 0, 0);
  }
  paper->AddElement(button);
  if (unit != nullptr) {
    // Both bars start hidden at (0, 0). The first Update sees the hidden hit-point bar and places
    // them under the button.
    hitPointBar = paper->AddBar(0, 100, side, 0, 0, 0, nullptr);
    hitPointBar->visible = 0;
    manaBar = paper->AddBar(0, 100, side, 0, 0, 0, nullptr);
    manaBar->visible = 0;
    manaBar->BarColour = rGBToColor(gDisplay.BackBuffer.pixelFormat, 50, 100, 255, 255);
    // The click handler gets only the button, so the unit's slot index travels in the pointer
    // field and is cast back there.
    button->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(unit->slotIndex));
  }
  button->OnClick = &OnIconSlotClick;
  button->IgnoreInCommandMode = 1;
  paper->layoutPending = 1;
  if (ownPaper != 0)
    paper->SetMover(kUnitIconsSlideMs, paper->x, kOffScreenY, paper->x, paper->y, false);
  if (unit != nullptr)
    Update();
  return button;
}

// Compares what is displayed with the unit's present state and invalidates only what differs, so
// it can be called repeatedly at little cost.
void UnitIconSlot::Update() {
  if (unit == nullptr || button == nullptr)
    return;
  // A dead unit, or the icon option being switched off, removes only an icon that has its own
  // paper. An icon in a panel stays there and is no longer refreshed.
  if (!unit->IsAlive() || gGame.WorkIconOption == 0) {
    if (ownPaper != 0)
      gDesktop->RemoveIconSlot(unit);
    return;
  }
  if (gBook.hoveredElement == button)
    gDesktop->hoveredUnit = unit;
  const Vitals v = VitalsOf(*unit);
  bool changed = false;

  // The bars under the button: the mana bar 6 pixels below the hit-point bar while the unit
  // has mana at all.
  if (hitPointBar != nullptr && manaBar != nullptr) {
    const bool wantMana = v.maxMana > 0;
    // True on the first pass and again whenever the unit gains or loses its mana maximum, so the
    // bars are not repositioned on every call.
    if (hitPointBar->visible == 0 || (manaBar->visible != 0) != wantMana) {
      hitPointBar->x = button->x;
      hitPointBar->y = button->y + size;
      hitPointBar->visible = 1;
      manaBar->x = button->x;
      manaBar->y = button->y + size + 6;
      manaBar->visible = wantMana ? 1 : 0;
      hitPointBar->Invalidate();
      manaBar->Invalidate();
      changed = true;
    }
  }

  const cPersonType* person = unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
  if (hitPointBar != nullptr) {
    // The marker: the hit points in percent at which a unit that is no machine goes down. A
    // unit with no hit points to lose shows an empty, low bar without a marker.
    int32_t marker = 0, value = 0, range = 1;
    bool low = true;
    if (v.maxHitPoints > 0) {
      // Half of the person type's base hit points, as a percentage of this unit's own maximum.
      // With 100 in the type and a unit maximum of 200 this is 5000 / 200 = 25. The race's
      // Smrt_zran caps it below.
      marker = person != nullptr ? static_cast<int32_t>(50LL * person->base.properties[kSoldierLivesSlot] / v.maxHitPoints) : 0;
      if (person != nullptr && person->Race != nullptr)
        marker = std::min(person->Race->Smrt_zran, marker);
      value = v.hitPoints;
      range = v.maxHitPoints;
      // Uses the whole percentage, rounded down: 329 of 1000 gives 32 and counts as low, 330 gives
      // 33 and does not. The 64-bit product keeps large hit points from overflowing.
      low = static_cast<int64_t>(v.hitPoints) * 100 / v.maxHitPoints < 33;
    }
    if (hitPointBar->Marker != marker || hitPointBar->Value != value || hitPointBar->Range != range ||
        (hitPointBar->Blink != 0) != low) {
      hitPointBar->Marker = marker;
      hitPointBar->Value = value;
      hitPointBar->Range = range;
      hitPointBar->Blink = low ? 1 : 0;
      hitPointBar->Invalidate();
      changed = true;
    }
  }
  if (manaBar != nullptr && (manaBar->Value != v.mana || manaBar->Range != v.maxMana)) {
    manaBar->Value = v.mana;
    manaBar->Range = v.maxMana;
    manaBar->Invalidate();
    changed = true;
  }

  // The tint: blue-green for the tinting spell, green for poison, black for damage.
  float r = 1.0f, g = 1.0f, b = 1.0f;
  int32_t alpha = 128;
  if (unit->soldier != nullptr && unit->soldier->SpellActiveCount(kTintingSpell) != 0) {
    r = 0.2f;
    g = 0.6f;
  }
  // Red is multiplied rather than set, so poison combines with the spell tint: together they give
  // factors of 0.04, 0.6 and 0.2.
  if (unit->soldier != nullptr && unit->soldier->CurrentProps.poisonDamage > 0) {
    r *= 0.2f;
    b = 0.2f;
  }
  const bool machineDown = v.hitPoints <= 0 && person != nullptr && person->Typ_machi != 0;
  if (v.maxHitPoints > 0 && (v.hitPoints < v.maxHitPoints || machineDown)) {
    // Damage replaces any spell or poison colour, so those tints show only at full hit points.
    r = g = b = 0.0f;
    // The film darkens as hit points fall: 75 of 100 gives 200 - 150 = 50, and 0 gives 200. Hit
    // points below zero push it past 200, which is why the value is clamped before the cast to a
    // byte.
    alpha = 200 - static_cast<int32_t>(static_cast<int64_t>(v.hitPoints) * 200 / v.maxHitPoints);
  }
  const auto byte = [](float factor) { return static_cast<uint8_t>(255.0f * factor); };
  const uint8_t red = byte(r), green = byte(g), blue = byte(b);
  // White means that no tint applies, so the default alpha of 128 must not reach the film.
  if (red == 255 && green == 255 && blue == 255)
    alpha = 0;
  const auto shown = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  for (cComPicture* film : tint) {
    if (film == nullptr || film->FillAlphaTarget == shown)
      continue;
    film->FillAlphaTarget = film->FillAlpha = shown;
    if (shown != 0) {
      film->FillRed = red;
      film->FillGreen = green;
      film->FillBlue = blue;
    }
    changed = true;
  }
  // The three looks' tints stay in step with the one shown now.
  if (const cComPicture* current = button->State >= 0 && button->State < 3 ? tint[button->State] : nullptr)
    for (cComPicture* film : tint)
      if (film != nullptr)
        film->FillAlpha = current->FillAlpha;
  if (changed)
    button->Invalidate();
}

// Takes the icon off the screen and resets the fields, so that BuildIconStrip can fill the slot
// again.
void UnitIconSlot::Release() {
  unit = nullptr;
  if (button != nullptr && button->paper != nullptr) {
    cPaper* paper = button->paper;
    // An icon's own paper slides up out of view with the button still on it, whereas on a shared
    // paper just the button is erased.
    if (ownPaper != 0)
      paper->SetMover(kUnitIconsSlideMs, paper->x, paper->y, paper->x, kOffScreenY, true);
    else
      paper->EraseElement(button, false);
  }
  button = nullptr;
  // Erase needs a reference to a base-class pointer, so a copy is passed and the two members are
  // cleared separately afterwards.
  cComBase* bar = hitPointBar;
  Erase(bar, true);
  bar = manaBar;
  Erase(bar, true);
  hitPointBar = manaBar = nullptr;
  // Only the pointers are dropped; the films were added to the button as its children.
  for (cComPicture*& film : tint)
    film = nullptr;
  ownPaper = 0;
  x = y = size = 0;
}

// Chooses rows, columns, icon size and gaps so that count icons fill the desktop's panel text
// rectangle. A count below 1 is laid out as one icon.
IconGrid PanelIconGrid(int32_t count, int32_t maxColumns, int32_t maxRows) {
  IconGrid grid;
  count = std::max(count, 1);
  const int32_t w = gDesktop->panelTextRect[2] - gDesktop->panelTextRect[0];
  const int32_t h = gDesktop->panelTextRect[3] - gDesktop->panelTextRect[1];
  // One row for up to 4 icons, two for up to 12, otherwise three, within maxRows.
  const int32_t rows = std::max(1, std::min(maxRows, count < 5 ? 1 : count <= 12 ? 2 : 3));
  // Rounds up, so 7 icons in 2 rows need 4 columns. When maxColumns cuts this down, the grid has
  // fewer places than count.
  const int32_t columns = std::max(1, std::min(maxColumns, (count + rows - 1) / rows));
  // The largest square that leaves 10 pixels between icons and 6 more per row in height, at most
  // 55. A 300 x 150 panel with 4 columns and 2 rows allows 62 across and 54 down, so the size is
  // 54.
  grid.size = std::min({(w - (columns + 1) * 10) / columns, (h - (rows + 1) * 10) / rows - 6, 55});
  grid.gapX = (w - grid.size * columns) / (columns + 1);
  // Each row reserves 12 pixels beneath the icon for its bars, and these are added back into the
  // gap. In the same example this is (150 - 132 - 12) / 3 + 12 = 14.
  grid.gapY = (h - (grid.size + 12) * rows - 12) / (rows + 1) + 12;
  grid.columns = columns;
  return grid;
}

void OnIconSlotClick(cComButton* button) {
  if (button == nullptr)
    return;
  const auto slot = static_cast<int32_t>(reinterpret_cast<uintptr_t>(button->UserData));
  // Index 0 and anything past the table count as no unit.
  cUnit* clicked = slot >= 1 && slot < cObjekty::kUnitSlots ? &gWorld.objekty.units[slot] : nullptr;
  // In a group panel a click makes the unit the panel's and shows its order buttons.
  if (cBookMan* panel = gDesktop->currentPanel; panel != nullptr && panel->Is("cBookManMultiSoldier")) {
    // Only a click on a different unit switches the panel. Clicking the unit it already shows
    // falls through and selects that unit alone.
    if (clicked != nullptr && panel->unit != clicked) {
      panel->unit = clicked;
      gDesktop->RefreshUnitName(clicked);
      panel->BuildOrderIcons();
      return;
    }
  }
  if (clicked == nullptr || !clicked->IsAlive())
    return;
  // A unit inside a holder cannot be centred on by itself, so the soldier list is searched for the
  // one whose held units include it. If none does, the click has no effect.
  if (clicked->insideHolder != 0) {
    // A passenger: its carrier is selected and centred.
    for (cUnit* carrier = gWorld.soldierListHead; carrier != nullptr; carrier = carrier->nextInList) {
      for (const UnitHandle& held : carrier->heldUnits)
        if (held.Get() == clicked) {
          gGame.SelectUnit(static_cast<int32_t>(carrier->slotIndex), true);
          gWorld.CenterMap(carrier->cellX, carrier->cellY);
          return;
        }
    }
    return;
  }
  gGame.SelectUnit(slot, true);
  if (clicked->building != nullptr)
    gWorld.CenterMap(clicked->building->position[0], clicked->building->position[1]);
  else
    gWorld.CenterMap(clicked->cellX, clicked->cellY);
}

// The three outputs are written only when a clip is found, so the caller must give them usable
// values beforehand.
void GetEpisodeFaceClip(int32_t episode, int32_t& firstFrame, int32_t& frameRate, int32_t& frameCount) {
  // Hero type rows indexed by episode. The entry for episode 4 is not read, since that episode
  // takes its clip from the table below.
  static constexpr int32_t kEpisodeHeroes[6] = {1, 5, 13, 11, 0, 20};
  if (episode < 0 || episode > 5)
    return;
  if (episode == 4) {
    DbfTable table;
    table.Open("DATA/ksichtis.dbf");
    for (table.First(); !table.Eof(); table.Next()) {
      char name[256] = "";
      table.GetString("filename", name);
      // Upper-cased so that the comparison ignores how the table spells the file name.
      std::string upper(name);
      for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The loop runs on after a match, so the last matching row decides.
      if (upper == "HEROES/RODRIGOOLD.AVI") {
        firstFrame = table.GetInt("xicht_pos");
        frameRate = table.GetInt("xicht_fps");
        frameCount = table.GetInt("xicht_len");
      }
    }
    table.Close();
    return;
  }
  const cHeroType* hero = HeroTypeRow(kEpisodeHeroes[episode]);
  const cPersonType* person = hero != nullptr ? hero->Person : nullptr;
  if (person == nullptr)
    return;
  firstFrame = person->Xicht_Pos;
  frameRate = person->Xicht_FPS;
  frameCount = person->Xicht_Len;
}

// The selection panel base: its slots and their buttons, the per-frame update shared by every
// panel kind, the panel's release, and the desktop's choice of the panel for the selection.
#include "papers2/interface/bookman.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/paper.h"
#include "platform/debugoutput.h"
#include "scripting/language.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"
#include "utils/timer.h"
#include "utils/utils.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kActiveSpellFilm = "script/image/aktivni-kouzlo.dds";
constexpr int32_t kActiveSpellFrames = 33;
constexpr int32_t kActiveSpellRate = 12;
constexpr int32_t kEscapeKey = 27;

// Releases the desktop's panel and forgets it.
void ReleasePanel(cDesktop& desktop) {
  if (desktop.currentPanel == nullptr)
    return;
  desktop.currentPanel->Release();
  delete desktop.currentPanel;
  desktop.currentPanel = nullptr;
}


// The number written with "%d" and padded on the left with blanks to four characters.
std::string Padded4(int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  PadLeft(text, 4, ' ');
  return text;
}

} // namespace

void PlayAcknowledgement(const cUnit* unit) {
  if (unit == nullptr || unit->soldier == nullptr || unit->GetOwner() != gGame.ConsolePlayer)
    return;
  const cPersonType* person = unit->soldier->PersonRow;
  if (person == nullptr)
    return;
  const std::string file = gWorld.soundTable.PickSoundFile(person->Sid_Ack, 0);
  if (!file.empty())
    PlaySoundById(file, 1.0f, 0.0f, 0.0f);
}

std::string LangText(const std::string& key) {
  const char* text = gLang.GetText(key.c_str());
  return text != nullptr ? std::string(text) : std::string();
}

cUnit* FirstSelectedUnit() {
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  if (selection.empty())
    return nullptr;
  const int32_t id = selection.front();
  if (id < 1 || id >= cGame::kUnitRecords)
    return nullptr;
  return &gWorld.objekty.units[id];
}

cUnit* PanelUnit() {
  const cBookMan* panel = gDesktop->currentPanel;
  if (panel != nullptr && panel->unit != nullptr)
    return panel->unit;
  return FirstSelectedUnit();
}

// ---- slots ---------------------------------------------------------------------------------

sBookManSlot& sBookManSlot::Reset() {
  const int32_t keptColumn = column, keptRow = row;
  *this = sBookManSlot();
  column = keptColumn;
  row = keptRow;
  return *this;
}

void sBookManSlot::Clear() {
  moneyCost = rawMaterialCost = foodCost = manaCost = 0;
  stateWord = shownNumber = 0;
  if (button != nullptr) {
    if (gDesktop->cancelButton == button)
      gDesktop->cancelButton = nullptr;
    if (button->paper != nullptr)
      button->paper->EraseElement(button, true);
  }
  button = nullptr;
  kind = id = 0;
  onClick = onRightClick = nullptr;
  prompt.reset();
  restore = nullptr;
}

void sBookManSlot::SetupSlotButton(int32_t x, int32_t y, const std::string& icon, SlotCallback click,
                                   SlotCallback rightClick) {
  if (button != nullptr)
    Clear();
  cPaper* paper = gDesktop->PanelPaper();
  if (paper == nullptr)
    return;
  constexpr int32_t size = cBookMan::kButtonSize;
  auto* made = new cComButton;
  made->Setup(size, size, x, y, 0, nullptr, nullptr, nullptr, nullptr);
  Image* picture = gBook.LoadImage(icon.c_str());
  made->AddPictureChild(0, picture, 0, 0, size, size, 1, 0, 0);
  made->AddPictureChild(1, picture, 0, 0, size, size, 1, 0, 0);
  made->AddPictureChild(2, picture, 2, 2, size - 2, size - 2, 1, 0, 0);
  if (active != 0) {
    Image* film = gBook.LoadImage(kActiveSpellFilm);
    for (int32_t state = 0; state < 3; ++state)
      made->AddPictureChild(state, film, 0, 0, size, size, kActiveSpellFrames, kActiveSpellRate, 0);
  }
  made->AddOverHighlight();
  paper->AddElement(made);
  button = made;
  onClick = click;
  onRightClick = rightClick;
}

// ---- the panel base ------------------------------------------------------------------------

cBookMan::cBookMan() {
  for (sBookManSlot& slot : slots)
    slot.Reset();
}

cBookMan::~cBookMan() { created = 0; }

bool cBookMan::Is(const char* name) const { return std::strcmp(GetName(), name) == 0; }

sBookManSlot* cBookMan::SlotAt(int32_t column, int32_t row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) {
    char line[96];
    std::snprintf(line, sizeof line, "cBookMan: no slot at column %d, row %d\n", column, row);
    platform::DebugOutput(line);
    return nullptr;
  }
  return &slots[3 * column + row];
}

sBookManSlot* cBookMan::CreateButton(int32_t column, int32_t row, const std::string& icon, SlotCallback click,
                                     SlotCallback rightClick) {
  sBookManSlot* slot = SlotAt(column, row);
  if (slot == nullptr)
    return nullptr;
  slot->SetupSlotButton(gDesktop->orderButtonGrid[column], gDesktop->orderButtonGrid[4 + row], icon, click,
                        rightClick);
  if (slot->button == nullptr)
    return nullptr;
  const uint32_t word = static_cast<uint32_t>(column) << 16 | static_cast<uint32_t>(row);
  slot->button->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
  slot->column = column;
  slot->row = row;
  if (click != nullptr)
    slot->button->OnClick = &OnSlotClick;
  if (rightClick != nullptr)
    slot->button->OnRightClick = &OnSlotRightClick;
  rebuild = 1;
  return slot;
}

sBookManSlot* cBookMan::AddOrderButton(int32_t column, int32_t row, const std::string& icon, SlotCallback callback,
                                       const std::string& name) {
  sBookManSlot* slot = CreateButton(column, row, icon, callback, nullptr);
  if (slot == nullptr)
    return nullptr;
  slot->button->SetHint(LangText("ln" + name), LangText("lh" + name));
  slot->button->HotKeys[0] = slot->button->hint->hotKey;
  // Few buttons ask for a target with a prompt of their own: its absence is no miss.
  if (const char* prompt = gLang.Find(("lr" + name).c_str()))
    slot->prompt = std::string(prompt);
  else
    slot->prompt.reset();
  return slot;
}

sBookManSlot* cBookMan::AddActionButton(int32_t column, int32_t row, int32_t kind, int32_t id, SlotCallback click,
                                        SlotCallback rightClick, bool active) {
  sBookManSlot* slot = SlotAt(column, row);
  if (slot == nullptr)
    return nullptr;
  // The offer's icon, costs and texts; a row the table does not have offers nothing.
  struct Offer {
    std::string icon;
    int32_t money = 0, raw = 0, food = 0, mana = 0;
    std::string title, text;
    int32_t hotKey = 0;
  } offer;
  const auto textsOf = [&offer](const auto& row) {
    offer.title = row.ShortName;
    offer.text = row.HintPost;
    offer.hotKey = row.HotKey;
  };
  switch (kind) {
  case kSlotBuilding: {
    const cBuildingType* type = BuildingTypeRow(id);
    if (type == nullptr)
      return nullptr;
    offer.icon = "pictures/" + type->IkonFile;
    offer.money = type->Cena;
    offer.raw = type->Cena_Surov;
    offer.mana = type->Cena_Mana;
    textsOf(*type);
    break;
  }
  case kSlotHero: {
    const cHeroType* hero = HeroTypeRow(id);
    if (hero == nullptr || hero->Person == nullptr)
      return nullptr;
    offer.icon = "pictures/" + hero->Person->IkonFile;
    offer.money = hero->Cena;
    offer.food = hero->Person->base.properties[kPersonFoodSlot];
    textsOf(*hero->Person);
    break;
  }
  case kSlotSpell: {
    const cSpellType* spell = SpellTypeRow(id);
    if (spell == nullptr)
      return nullptr;
    offer.icon = "pictures/" + spell->IkonFile;
    offer.money = spell->Cena;
    offer.raw = spell->Cena_Surov;
    offer.mana = spell->Mana;
    textsOf(*spell);
    break;
  }
  case kSlotPerson: {
    const cPersonType* person = PersonTypeRow(id);
    if (person == nullptr)
      return nullptr;
    offer.icon = "pictures/" + person->IkonFile;
    offer.money = person->base.properties[kPersonCostSlot];
    offer.raw = person->base.properties[kPersonRawCostSlot];
    offer.food = person->base.properties[kPersonFoodSlot];
    textsOf(*person);
    // A hero's own type shows the picture the player's hero store keeps for that hero.
    const cPlayer* owner = unit != nullptr ? unit->GetOwner() : nullptr;
    if (person->HeroRow != nullptr && owner != nullptr) {
      int32_t level = 0;
      sProperties block;
      std::string face;
      if (const_cast<cPlayer*>(owner)->ReadStoredHero(std::to_string(person->HeroRow->Id), &level, &block, &face))
        offer.icon = "pictures/" + face;
    }
    break;
  }
  case kSlotUpgrade: {
    const cUpgradeType* upgrade = UpgradeTypeRow(id);
    if (upgrade == nullptr)
      return nullptr;
    offer.icon = "pictures/" + upgrade->IkonFile;
    offer.money = upgrade->Cena;
    offer.raw = upgrade->Cena_surov;
    textsOf(*upgrade);
    break;
  }
  case kSlotRestore: {
    const cRestoreType* restore = RestoreTypeRow(id);
    if (restore == nullptr)
      return nullptr;
    offer.money = restore->Cena;
    offer.raw = restore->Cena_Surov;
    const cPersonType* person = restore->Id_Person != 0 ? PersonTypeRow(restore->Id_Person) : nullptr;
    const cSpellType* spell = restore->Id_spell != 0 ? SpellTypeRow(restore->Id_spell) : nullptr;
    if (person != nullptr) {
      offer.food = person->base.properties[kPersonFoodSlot];
      offer.icon = "pictures/" + person->IkonFile;
      textsOf(*person);
    } else if (spell != nullptr) {
      offer.icon = "pictures/" + spell->IkonFile;
      textsOf(*spell);
    } else {
      offer.icon = "pictures/" + restore->IkonFile;
      textsOf(*restore);
    }
    break;
  }
  default:
    return nullptr;
  }
  // A button already in the place goes first, so that it takes nothing of the new offer along.
  if (slot->button != nullptr)
    slot->Clear();
  slot->moneyCost = offer.money;
  slot->rawMaterialCost = offer.raw;
  slot->foodCost = offer.food;
  slot->manaCost = offer.mana;
  slot->stateWord = slot->shownNumber = slot->furtherWord = 0;
  slot->active = active ? 1 : 0;
  slot->kind = kind;
  slot->id = id;
  if (CreateButton(column, row, offer.icon, click, rightClick) == nullptr)
    return nullptr;
  slot->button->SetHint(offer.title, offer.text);
  slot->button->HotKeys[0] = offer.hotKey;
  slot->button->Invalidate();
  return slot;
}

sBookManSlot* cBookMan::AddCancelButton(int32_t column, int32_t row, SlotCallback callback) {
  sBookManSlot* slot = CreateButton(column, row, "script/ikony/cancel.bmp", callback, nullptr);
  if (slot == nullptr)
    return nullptr;
  gDesktop->cancelButton = slot->button;
  slot->button->HotKeys[0] = kEscapeKey;
  return slot;
}

void cBookMan::RedrawBackground() {
  cPaper* paper = gDesktop->PanelPaper();
  if (paper == nullptr || paper->background.surface == nullptr || paper->composite.surface == nullptr)
    return;
  const int32_t* area = gDesktop->panelTextRect;
  const platform::DdRect source{area[0], area[1], area[2], area[3]};
  paper->composite.Blit(area[0], area[1], &paper->background, &source);
  paper->CompositeChanged();
  if (paper->scaled.surface != nullptr)
    paper->dirty = 1;
}

void cBookMan::ClearSlots() {
  for (sBookManSlot& slot : slots)
    slot.Clear();
}

void cBookMan::ClearSlotsExceptRestores() {
  for (sBookManSlot& slot : slots)
    if (slot.button != nullptr && slot.kind != kSlotRestore)
      slot.Clear();
}

int32_t cBookMan::GetSpellPerkSum() const {
  if (unit == nullptr || unit->soldier == nullptr)
    return 0;
  const cSoldier& soldier = *unit->soldier;
  int32_t sum = 0;
  if (soldier.SpellAvailable)
    for (int32_t id = 1; id < gGame.SpellTypeCount && id < soldier.SpellCount; ++id)
      sum += soldier.SpellAvailable[id];
  if (soldier.Perks)
    for (int32_t id = 1; id < gGame.PerkTypeCount && id < soldier.PerkCount; ++id)
      sum += soldier.Perks[id];
  return sum;
}

void cBookMan::Update() {
  if (gGame.Overlay.Selection.empty())
    return;
  cUnit* shown = unit;
  // The hit points of the unit in the desktop's unit text.
  int32_t current = 0, maximum = 0;
  if (shown != nullptr && shown->soldier != nullptr) {
    current = shown->soldier->CurrentProps.properties[kSoldierLivesSlot];
    maximum = shown->soldier->BaseProps.properties[kSoldierLivesSlot];
  } else if (shown != nullptr && shown->building != nullptr) {
    const cHouse& house = *shown->building;
    if (house.buildingType != nullptr && house.buildingType->Id != kUnattackableBuildingType) {
      current = house.currentInfo->hitPoints;
      maximum = house.buildingType->Zivotu;
    }
  }
  if (current != shownHitPoints || maximum != shownMaxHitPoints) {
    if (cComText* text = gDesktop->unitText) {
      text->MarkupText = current == 0 && maximum == 0 ? std::string() : Padded4(current) + " /" + Padded4(maximum);
      text->Invalidate();
    }
    shownHitPoints = current;
    shownMaxHitPoints = maximum;
  }

  // A building's command buttons: from scratch while a cancel button is left over (a research
  // or a mode that ended), else in place once a second.
  if (Is("cBookManBuild")) {
    const int32_t commandMode = gGame.Overlay.CommandMode;
    if (gDesktop->cancelButton != nullptr && (shown == nullptr || shown->timer == nullptr) &&
        commandMode != kCmdPlaceWall && commandMode != kCmdRally)
      BuildCommandPanel(false);
    else if (gGameClock.framesThisSecond == 1 && gDesktop->cancelButton == nullptr)
      BuildCommandPanel(true);
  }

  // The order buttons follow the unit's spells and perks once a second. (A building panel keeps
  // its command buttons up to date itself.)
  if (gGameClock.framesThisSecond == 1 && gDesktop->cancelButton == nullptr &&
      (Is("cBookManOneSoldier") || Is("cBookManMultiSoldier")) && shown != nullptr && shown->soldier != nullptr &&
      GetSpellPerkSum() != spellPerkSum)
    BuildOrderIcons();

  // What the unit's timer and queue leave open.
  bool queueOpen = true, idleA = true, idleB = true;
  if (shown != nullptr && shown->building != nullptr && shown->building->productionQueue.size() >= 7)
    queueOpen = false;
  if (shown != nullptr && shown->timer != nullptr) {
    idleA = idleB = false;
    if (static_cast<uint32_t>(shown->timer->tag) != cHouse::kProductionMarker)
      queueOpen = false;
  }

  for (int32_t row = 0; row < kRows; ++row) {
    for (int32_t column = 0; column < kColumns; ++column) {
      sBookManSlot& slot = slots[3 * column + row];
      if (slot.button == nullptr)
        continue;
      if (slot.kind == kSlotOrder && slot.id == kOrderButtonDefence && shown != nullptr && shown->soldier != nullptr) {
        const uint8_t defending = shown->behaviour.row.DefendFlag != 0 ? 1 : 0;
        if (slot.button->Latched != defending)
          SetButtonToggle(slot.button, defending);
      }
      if (slot.kind == kSlotOrder && slot.id == kOrderButtonInfo && shown != nullptr && shown->IsAlive() &&
          shown->soldier != nullptr && shown->soldier->Bodu != slot.shownNumber) {
        slot.shownNumber = shown->soldier->Bodu;
        for (auto child = slot.button->NormalChildren.rbegin(); child != slot.button->NormalChildren.rend();
             ++child) {
          if (auto* number = dynamic_cast<cComText*>(*child)) {
            number->MarkupText = slot.shownNumber != 0 ? std::to_string(slot.shownNumber) : std::string();
            break;
          }
        }
        slot.button->Invalidate();
      }
      if (slot.kind != kSlotOrder) {
        const bool enabled = slot.kind == kSlotBuilding ? idleA
                             : slot.kind == kSlotPerson ? queueOpen
                             : slot.kind == kSlotUpgrade ? idleB
                                                         : true;
        BuildCostText(&slot, enabled);
      }
    }
  }
  rebuild = 0;
}

void cBookMan::Release() {
  gDesktop->RefreshUnitName(nullptr);
  RedrawBackground();
  ClearSlots();
  if (cComText* text = gDesktop->unitText) {
    text->MarkupText.clear();
    text->Invalidate();
  }
}

// ---- the panel kinds -----------------------------------------------------------------------

void cBookManMultiSoldier::Build() {
  if (created == 0) {
    // One icon for each of the first 24 selected units, rows filled from the left.
    const std::vector<int32_t>& selection = gGame.Overlay.Selection;
    const IconGrid grid = PanelIconGrid(static_cast<int32_t>(selection.size()), kIconColumns, kIconRows);
    const int32_t left = gDesktop->panelTextRect[0], top = gDesktop->panelTextRect[1];
    unit = nullptr;
    for (size_t i = 0; i < selection.size(); ++i) {
      const int32_t id = selection[i];
      cUnit* member = id >= 1 && id < cObjekty::kUnitSlots ? &gWorld.objekty.units[id] : nullptr;
      if (member == nullptr)
        continue;
      if (unit == nullptr)
        unit = member;
      const int32_t row = static_cast<int32_t>(i) / grid.columns, column = static_cast<int32_t>(i) % grid.columns;
      if (row >= kIconRows || column >= kIconColumns)
        continue;
      icons[3 * column + row].BuildIconStrip(member, left + grid.gapX + column * (grid.gapX + grid.size),
                                             top - 3 + grid.gapY + row * (grid.gapY + grid.size), grid.size,
                                             gDesktop->PanelPaper());
    }
    created = 1;
  }
  RedrawBackground();
  cUnit* first = FirstSelectedUnit();
  PlayAcknowledgement(first);
  gDesktop->RefreshUnitName(first);
  if (cPaper* paper = gDesktop->PanelPaper())
    paper->dirty = 1;
  if (unit != nullptr && unit->soldier != nullptr)
    BuildOrderIcons();
  Update();
}

void cBookManMultiSoldier::Update() {
  for (int32_t row = 0; row < kIconRows; ++row)
    for (int32_t column = 0; column < kIconColumns; ++column)
      if (icons[3 * column + row].button != nullptr)
        icons[3 * column + row].Update();
  cBookMan::Update();
  if (gUnitInfoPaper.IsOpen())
    gUnitInfoPaper.BuildUnitDescription();
}

void cBookManMultiSoldier::Release() {
  for (UnitIconSlot& icon : icons)
    if (icon.button != nullptr)
      icon.Release();
  cBookMan::Release();
  if (gUnitInfoPaper.IsOpen())
    gUnitInfoPaper.Close();
}

// ---- the desktop's side --------------------------------------------------------------------

void cDesktop::SelectBookMan() {
  if (barPapers[kBarTopLeft] == nullptr)
    return;
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  if (moneyText == nullptr) {
    if (!selection.empty())
      RefreshUnitName(FirstSelectedUnit());
    return;
  }
  if (selection.empty()) {
    ReleasePanel(*this);
    return;
  }
  if (selection.size() == 1 && gGame.BuildingSelected != 0) {
    if (currentPanel != nullptr && !currentPanel->Is("cBookManBuild"))
      ReleasePanel(*this);
    if (currentPanel == nullptr)
      currentPanel = new cBookManBuild;
    currentPanel->Build();
    return;
  }
  if (selection.size() == 1) {
    if (currentPanel != nullptr && currentPanel->Is("cBookManOneSoldier") && portrait.unit == FirstSelectedUnit())
      return;
    if (currentPanel != nullptr && !currentPanel->Is("cBookManOneSoldier"))
      ReleasePanel(*this);
    if (currentPanel == nullptr)
      currentPanel = new cBookManOneSoldier;
    currentPanel->Build();
    return;
  }
  if (gGame.BuildingSelected != 0)
    return;
  ReleasePanel(*this);
  currentPanel = new cBookManMultiSoldier;
  currentPanel->Build();
}

// ---- buttons -------------------------------------------------------------------------------

namespace {

sBookManSlot* SlotOfButton(const cComButton* button) {
  cBookMan* panel = gDesktop->currentPanel;
  if (panel == nullptr || button == nullptr)
    return nullptr;
  const auto word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(button->UserData));
  const int32_t column = static_cast<int16_t>(word >> 16);
  const int32_t row = static_cast<int32_t>(word & 0xFFFF);
  return panel->SlotAt(column, row);
}

} // namespace

void OnSlotClick(cComButton* button) {
  if (sBookManSlot* slot = SlotOfButton(button); slot != nullptr && slot->onClick != nullptr)
    slot->onClick(slot);
}

void OnSlotRightClick(cComButton* button) {
  if (sBookManSlot* slot = SlotOfButton(button); slot != nullptr && slot->onRightClick != nullptr)
    slot->onRightClick(slot);
}

cComButton* CreateFramedIconButton(int32_t x, int32_t y, const std::string& image, int32_t size) {
  auto* button = new cComButton;
  button->Setup(size, size, x, y, 0, nullptr, nullptr, nullptr, nullptr);
  const int32_t margin = 2 * size / 55;
  if (!image.empty()) {
    Image* picture = gBook.LoadImage(image.c_str());
    for (int32_t state = 0; state < 3; ++state)
      button->AddPictureChild(state, picture, margin, margin, size - 2 * margin, size - 2 * margin, 1, 0, 0);
  }
  Image* frame = gBook.LoadImage(size == 55 ? "script/ikony/ramecek.dds" : "script/ikony/ramecek2.dds");
  for (int32_t state = 0; state < 3; ++state)
    button->AddPictureChild(state, frame, 0, 0, size, size, 1, 0, 0);
  return button;
}

void SetButtonToggle(cComButton* button, uint8_t state) {
  if (button == nullptr)
    return;
  button->Latched = state;
  button->Invalidate();
}

const char* FormatSignedNumber(int32_t value, bool plusSign, int32_t width) {
  static char buffer[64];
  std::snprintf(buffer, sizeof buffer, plusSign && value > 0 ? "+%d" : "%d", value);
  if (width != 0)
    PadLeft(buffer, width < 63 ? width : 63, ' ');
  return buffer;
}

std::string GetResourceName(int32_t race) {
  if (race == 0) {
    const cPlayer* player = gGame.ConsolePlayer;
    race = player != nullptr && player->Race != nullptr ? player->Race->Id : 0;
  }
  switch (race) {
  case 1:
    return LangText("lDrevo");
  case 2:
    return LangText("lKosti");
  case 3:
    return LangText("lZelezo");
  case 4:
    return LangText("lKorinky");
  default:
    return std::string();
  }
}

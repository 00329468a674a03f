// The unit information paper's refresh: the header, attack and stats texts rebuilt from the
// soldier when a value they show has changed, the adjust buttons' visibility, and a hero's
// ability grid with its two tabs, rebuilt when the hero's abilities changed.
#include "papers2/interface/unitinfopaper.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/unitdesign.h"
#include "Kelmarod/upgrade.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/treepaper.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

// Keeps the open unit information paper in step with its soldier. BuildUnitDescription first
// checks that the soldier is still on show, then compares its values with the copies kept from the
// previous call and rebuilds just the texts whose values moved. The text builders print base
// values followed by the difference of the current ones. For a hero, CollectAbilityIcons fills the
// shared icon list and returns a checksum; when that differs from the stored one,
// BuildSpellsPropertiesTabs erases the tabs and icons and lays them out again. The two tab
// callbacks lead from here into the trees of gTreePaper.
AbilityIcon AbilityIconList[kAbilityIcons];

namespace {

// Positions in sProperties::properties. The text builders and the lists given to Differs use the
// same positions, so a value added to a text must also join the matching list, or its change will
// not redraw the text.
enum : int32_t {
  kAttack = 0,
  kDefence = 1,
  kLives = 2,
  kSpeed = 3,
  kSight = 4,
  kMana = 10,
  kAccuracy = 15,
  kVersusHumanoids = 16,
  kVersusAnimals = 17,
  kVersusMachines = 18,
  kVersusUndead = 19,
  kVersusMissiles = 20,
  kCarrying = 21,
};

// The person type's "Strili" value of a type that does not shoot.
constexpr int32_t kNoShooting = 1;
// More optional stats lines than this leave no room for the poison line.
constexpr int32_t kPoisonLineRoom = 3;
// Perk row 1 opens the spells.
constexpr int32_t kSpellPerk = 1;

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string Number(int32_t value, bool sign, int32_t width) { return FormatSignedNumber(value, sign, width); }

bool Differs(const sProperties& shown, const sProperties& now, std::initializer_list<int32_t> indexes) {
  for (int32_t index : indexes)
    if (shown.properties[index] != now.properties[index])
      return true;
  return false;
}

// Ids run from 1 to kUnitRecords - 1; 0 and values outside give null. A record returned here may
// belong to a dead unit, which is why the caller tests IsAlive as well.
cUnit* SelectedUnit(int32_t id) {
  return id >= 1 && id < cGame::kUnitRecords ? &gWorld.objekty.units[id] : nullptr;
}

// Whether a live unit of the selection and the live unit of the desktop's panel both have the
// soldier.
bool StillShown(const cSoldier* soldier) {
  if (soldier == nullptr)
    return false;
  bool selected = false;
  for (int32_t id : gGame.Overlay.Selection) {
    const cUnit* unit = SelectedUnit(id);
    if (unit != nullptr && unit->IsAlive() && unit->soldier == soldier) {
      selected = true;
      break;
    }
  }
  const cBookMan* panel = gDesktop->currentPanel;
  return selected && panel != nullptr && panel->unit != nullptr && panel->unit->IsAlive() &&
         panel->unit->soldier == soldier;
}

// An unnamed soldier gets its type name as the title; a named one has the type on a second line in
// the 10x18 font.
std::string HeaderText(const cSoldier& soldier) {
  const cPersonType* person = soldier.PersonRow;
  const std::string typeName = person != nullptr ? person->Name : std::string();
  std::string text;
  if (soldier.Name.empty())
    text = typeName + "<BR><FONT(10x18)>";
  else
    text = soldier.Name + "<BR><FONT(10x18)>" + typeName + "<BR>";
  if (person != nullptr) {
    if (person->Typ_anima != 0)
      text += LangText("lZvire") + "<BR>";
    else if (person->Typ_machi != 0)
      text += LangText("lStroj") + "<BR>";
    else if (person->Typ_undea != 0)
      text += LangText("lNemrtvy") + "<BR>";
    else if (person->Race != nullptr && person->Race->Id != 0)
      text += LangText("lRasa") + ": " + person->Race->Name + "<BR>";
  }
  text += LangText("lLevel") + ": " + Number(soldier.Uroven, false, 4) + "<BR>";
  text += LangText("lZkusenost") + ": <BR>";
  text += Number(soldier.Zkusenost, false, 0);
  text += "/";
  text += Number(GetNextLevelThreshold(soldier.Uroven), false, 0);
  return text;
}

// Prints base values, with the current-minus-base difference behind them where there is one. A
// difference switches the colour to 4 and does not switch back, so what follows has to set EGA(0)
// to leave it.
std::string AttackText(const cSoldier& soldier) {
  const sProperties& base = soldier.BaseProps;
  std::string text = DescriptionLabel("lUtok") + Number(base.properties[kAttack], false, 6) +
                     DescriptionDifference(soldier, kAttack, 4);
  text += "<FONT(7x13)><BR><EGA(0)>" + LangText("lPlusBonusProti") + "<BR>";
  const struct {
    const char* key;
    int32_t index;
  } bonuses[] = {{"lHumanoidum", kVersusHumanoids},
                 {"lZviratum", kVersusAnimals},
                 {"lStrojum", kVersusMachines},
                 {"lNemrtvym", kVersusUndead}};
  for (const auto& bonus : bonuses) {
    text += "<RELA(-4,0)>" + DescriptionSubLabel("   - %s:", bonus.key) +
            Number(base.properties[bonus.index], true, 8) + "<FONT(7x13)>" +
            DescriptionDifference(soldier, bonus.index, 7);
    // The undead row is the last of the table and brings back the 12x22 font for the defence line;
    // if the order of the table changes, this test has to follow.
    text += bonus.index == kVersusUndead ? "<EGA(0)><FONT(12x22)><BR>" : "<EGA(0)><BR>";
  }
  text += DescriptionLabel("lObrana") + Number(base.properties[kDefence], false, 6) +
          DescriptionDifference(soldier, kDefence, 4) + "<FONT(7x13)><EGA(0)><BR>";
  text += "<RELA(-4,0)>" + DescriptionSubLabel("   - %s:", "lProtiStrelam") +
          Number(base.properties[kVersusMissiles], true, 8) + DescriptionDifference(soldier, kVersusMissiles, 7) +
          "<BR>";
  return text;
}

std::string StatsText(const cSoldier& soldier, int32_t shownPoints) {
  const sProperties& base = soldier.BaseProps;
  // Counts the optional lines above the poison line: mana, accuracy, carrying and points. With
  // mana, accuracy and carrying shown the count is 3, which equals kPoisonLineRoom, and the poison
  // line is dropped.
  int32_t optional = 0;
  std::string text = DescriptionLabel("lZivotu") + Number(base.properties[kLives], false, 6) + "<BR>";
  text += DescriptionLabel("lRychlost") + Number(base.properties[kSpeed], false, 6) +
          DescriptionDifference(soldier, kSpeed, 4) + "<EGA(0)><BR>";
  text += DescriptionLabel("lDohled") + Number(base.properties[kSight], false, 6) +
          DescriptionDifference(soldier, kSight, 4) + "<EGA(0)><BR>";
  if (base.properties[kMana] > 0) {
    text += DescriptionLabel("lMana") + Number(base.properties[kMana], false, 6) + "<BR>";
    optional = 1;
  }
  if (soldier.PersonRow == nullptr || soldier.PersonRow->TypyUtoku != kNoShooting) {
    text += DescriptionLabel("lPresnost") + Number(base.properties[kAccuracy], false, 6) +
            DescriptionDifference(soldier, kAccuracy, 4) + "<EGA(0)><BR>";
    ++optional;
  }
  if (base.properties[kCarrying] > 0) {
    text += DescriptionLabel("lNosnost") + Number(base.properties[kCarrying], false, 6) + "<BR>";
    ++optional;
  }
  // Shown while the record has points, and once more after they are spent.
  if (gUnitDesign.points != 0 || shownPoints != 0) {
    // The caller passes the points of its previous refresh. When they fall from 2 to 0, this call
    // still prints the line, now with the soldier's current Bodu; it goes away with the next
    // rebuild of the text.
    text += "<EGA(1)>" + DescriptionLabel("lBody") + Number(soldier.Bodu, false, 6) + "<BR>";
    ++optional;
  }
  if (base.poisonDamage > 0 && optional < kPoisonLineRoom)
    text += "<FONT(7x13)><EGA(0)><RELA(-4,-10)>" + DescriptionSubLabel(" %s:", "lZraneniJedem") +
            Number(base.poisonDamage, false, 8) + "<BR>";
  return text;
}

void SetText(cComText* element, std::string text) {
  if (element == nullptr)
    return;
  element->MarkupText = std::move(text);
  element->Invalidate();
}

// The picture file, name and description of an ability; false for a row the table lacks.
bool AbilityRow(const AbilityIcon& icon, std::string& picture, std::string& name, std::string& description) {
  // Generic because the perk, restore and spell rows are reached through different lookups but
  // share these three field names. For a null row the output strings stay untouched and the caller
  // skips the icon.
  const auto take = [&](const auto* row) {
    if (row == nullptr)
      return false;
    picture = "pictures/" + row->IkonFile;
    name = row->Name;
    description = row->HintPost;
    return true;
  };
  switch (icon.kind) {
  case kAbilityPerk:
    return take(PerkTypeRow(icon.id));
  case kAbilityRestore:
    return take(RestoreTypeRow(icon.id));
  case kAbilitySpell:
    return take(SpellTypeRow(icon.id));
  default:
    return false;
  }
}

} // namespace

// The colon counts towards the nine characters: an eight-letter name just fits, while a ten-letter
// one loses its last letter and the colon.
std::string DescriptionLabel(const char* key) { return Padded(LangText(key) + ":", 9); }

// The format must take exactly one string. The first snprintf measures the result, the second
// writes it, with size() + 1 so that the closing zero falls on the string's own terminator.
std::string DescriptionSubLabel(const char* format, const char* key) {
  const std::string text = LangText(key);
  std::string formatted(static_cast<size_t>(std::snprintf(nullptr, 0, format, text.c_str())), ' ');
  std::snprintf(formatted.data(), formatted.size() + 1, format, text.c_str());
  return Padded(std::move(formatted), 19);
}

// Empty when current and base are equal. Base 10 and current 13 give a signed 3, base 10 and
// current 8 a signed -2, in colour 4.
std::string DescriptionDifference(const cSoldier& soldier, int32_t property, int32_t width) {
  const int32_t current = soldier.CurrentProps.properties[property];
  const int32_t base = soldier.BaseProps.properties[property];
  if (current == base)
    return std::string();
  return "<EGA(4)>" + Number(current - base, true, width);
}

// Can be called repeatedly: with unchanged values no text is rebuilt. The comparisons need the
// previous call's copies, so shownBase, shownCurrent and shownPoints are overwritten after the
// texts are built, not before.
void cUnitInfoPaper::BuildUnitDescription() {
  if (paper == nullptr)
    return;
  // Comes before the soldier is dereferenced and also covers a null soldier; the paper closes when
  // the unit died or lost its place in the selection.
  if (!StillShown(soldier)) {
    Close();
    return;
  }
  const cSoldier& shown = *soldier;
  const sProperties& base = shown.BaseProps;
  const sProperties& current = shown.CurrentProps;

  if (shownExperience != shown.Zkusenost) {
    SetText(headerText, HeaderText(shown));
    shownExperience = shown.Zkusenost;
  }
  const std::initializer_list<int32_t> attackValues = {kAttack,         kVersusHumanoids, kVersusAnimals,
                                                       kVersusMachines, kVersusUndead,    kDefence,
                                                       kVersusMissiles};
  if (Differs(shownBase, base, attackValues) || Differs(shownCurrent, current, attackValues)) {
    if (attackText != nullptr)
      attackText->MarkupText = AttackText(shown);
    RefreshAdjustButtons();
    if (attackText != nullptr)
      attackText->Invalidate();
  }
  // Lives, mana and carrying are compared in their base values alone because StatsText prints no
  // difference for them.
  if (Differs(shownBase, base, {kLives, kSpeed, kSight, kMana, kAccuracy, kCarrying}) ||
      Differs(shownCurrent, current, {kSpeed, kSight, kAccuracy}) || shownPoints != gUnitDesign.points) {
    if (statsText != nullptr)
      statsText->MarkupText = StatsText(shown, shownPoints);
    RefreshAdjustButtons();
    if (statsText != nullptr)
      statsText->Invalidate();
  }

  shownPoints = gUnitDesign.points;
  if (shown.HeroRow != nullptr) {
    int32_t count = 0;
    // The count is not needed here; the checksum tells whether the grid is stale. The design
    // record is refilled from the soldier before the tabs are rebuilt.
    if (CollectAbilityIcons(count) != iconChecksum) {
      gUnitDesign.FromUnit(shown);
      BuildSpellsPropertiesTabs();
    }
  }
  // The values the texts compare with next time (the invisibility flag is not one of them).
  for (int32_t i = 0; i < sProperties::kPropertyCount; ++i) {
    shownBase.properties[i] = base.properties[i];
    shownCurrent.properties[i] = current.properties[i];
  }
  shownBase.poisonDamage = base.poisonDamage;
  shownCurrent.poisonDamage = current.poisonDamage;
}

// Overwrites the shared AbilityIconList, perks first, then the unit's restores, then spells, and
// stops at kAbilityIcons entries. The result is the sum of the ids: perks 2 and 5 with spell 3
// give 10. Without a live soldier the list is left empty and both count and sum are 0.
int32_t cUnitInfoPaper::CollectAbilityIcons(int32_t& count) {
  for (AbilityIcon& icon : AbilityIconList)
    icon = {};
  count = 0;
  int32_t sum = 0;
  const auto add = [&](int32_t kind, int32_t id) {
    AbilityIconList[count++] = {kind, id};
    sum += id;
  };
  const cSoldier* shown = LiveSoldier();
  if (shown == nullptr)
    return 0;
  for (int32_t i = 1; i < gGame.PerkTypeCount && count < kAbilityIcons; ++i)
    if (SoldierPerkState(*shown, i) != 0)
      add(kAbilityPerk, i);
  if (const cUnit* owner = shown->UnitPtr)
    for (const cRefPtr<cRestore>& restore : owner->restores) {
      if (count >= kAbilityIcons)
        break;
      if (restore && restore->row != nullptr)
        add(kAbilityRestore, restore->row->Id);
    }
  for (int32_t i = 1; i < gGame.SpellTypeCount && count < kAbilityIcons; ++i)
    if (SoldierSpellState(*shown, i) != 0)
      add(kAbilitySpell, i);
  return sum;
}

void cUnitInfoPaper::BuildSpellsPropertiesTabs() {
  if (paper == nullptr)
    return;
  for (cComButton** tab : {&spellsTab, &propertiesTab}) {
    if (*tab != nullptr)
      paper->EraseElement(*tab, true);
    *tab = nullptr;
  }
  for (IconSlot& slot : iconSlots) {
    if (slot.icon != nullptr)
      paper->EraseElement(slot.icon, true);
    if (slot.frame != nullptr)
      paper->EraseElement(slot.frame, true);
    // Cleared so that the next rebuild does not erase the same elements a second time.
    slot = {};
  }
  int32_t count = 0;
  iconChecksum = CollectAbilityIcons(count);
  // Fewer icons get more space. The first frame row lies at top + gap and rows are gap + 55 apart:
  // up to 4 icons sit at y 274, 5 to 8 at 250 and 335, and more than 8 start at 238 with rows 59
  // apart.
  const int32_t top = count < 5 ? 210 : count <= 8 ? 220 : 234;
  const int32_t gap = count < 5 ? 64 : count <= 8 ? 30 : 4;

  const cSoldier* shown = LiveSoldier();
  const bool spells = shown != nullptr && SoldierPerkState(*shown, kSpellPerk) != 0;
  const bool properties = shown != nullptr && shown->Uroven != 1;
  // Both tabs are built in either case; an unavailable one gets no click action. Spells need perk
  // row 1, properties a level other than 1.
  spellsTab = MenuPaper::Build(kMenuSkin4, LangText("lKouzla"), spells ? &OnSpellsTab : nullptr, 140);
  propertiesTab =
      MenuPaper::Build(kMenuSkin4, LangText("lVlastnosti"), properties ? &OnPropertiesTab : nullptr, 140);
  const struct {
    cComButton* tab;
    int32_t x;
  } tabs[] = {{spellsTab, 36}, {propertiesTab, 170}};
  for (const auto& place : tabs) {
    if (place.tab == nullptr)
      continue;
    place.tab->x = place.x;
    place.tab->y = 195;
    paper->AddElement(place.tab);
    place.tab->Invalidate();
  }

  for (int32_t i = 0; i < count; ++i) {
    std::string picture, name, description;
    if (!AbilityRow(AbilityIconList[i], picture, name, description))
      continue;
    // Four icons to a row, counted from 0: index 5 falls in column 1 of row 1. The 51-pixel icon
    // lies 2 pixels inside the 55-pixel frame. An ability missing from its table is skipped and
    // its place stays empty.
    const int32_t column = i % 4, row = i / 4;
    auto* icon = new cComPicture;
    icon->SetImage(picture.c_str(), 47 + 73 * column, top + gap + 2 + (gap + 55) * row, 51, 51, 1, 0);
    paper->AddElement(icon);
    icon->SetHint(name, description);
    cComPicture* frame = paper->AddPicture("script/ikony/ramecek.dds", 45 + 73 * column,
                                           top + gap + (gap + 55) * row, 55, 55, 1, 0);
    iconSlots[i] = {icon, frame};
  }
}

// The soldier is fetched before the information paper closes, and the paper closes even when no
// live soldier is left to open the tree for.
void OnSpellsTab(cComButton*) {
  if (cSoldier* shown = gUnitInfoPaper.LiveSoldier())
    gTreePaper.BuildSpellTreePaper(*shown);
  gUnitInfoPaper.Close();
}

void OnPropertiesTab(cComButton*) {
  if (cSoldier* shown = gUnitInfoPaper.LiveSoldier())
    gTreePaper.BuildPerkTreePaper(*shown);
  gUnitInfoPaper.Close();
}

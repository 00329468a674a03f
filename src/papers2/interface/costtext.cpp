// The hints of the selection panel's table buttons: what an offer does (its effect text), what
// it costs and what it still needs, and whether it can be taken now (the button's colour and
// its progress wipe).
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/units.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/hintbox.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "utils/timer.h"

#include <cstdio>
#include <string>

namespace {

// The soldier values of a person type's block.
enum PersonValue : int32_t {
  // These index the properties of a person type and also CurrentProps of a live soldier (mana and
  // spell period below), so both arrays must keep the same layout.
  kCostAttack = 0,
  kCostDefence = 1,
  kCostLives = 2,
  kCostSpeed = 3,
  kCostMana = 10,
  kSpellPeriod = 12,
  kMinRange = 13,
  kMaxRange = 14,
  kAttackHuman = 16,
  kAttackAnimal = 17,
  kAttackMachine = 18,
  kAttackUndead = 19,
  kDefenceShots = 20,
};

// These are the numbers of the EGA colour tags. The literal tags 7, 12, 14 and 15 in the strings
// below repeat them, so a changed colour has to be changed in both places.
constexpr int32_t kColourLabel = 7;
constexpr int32_t kColourLacking = 12;
constexpr int32_t kColourPayable = 14;
constexpr int32_t kColourFits = 15;

// Takes int32_t values only, so a format may hold at most five %d. Arguments a format does not use
// are ignored, and a result over 127 characters is cut short instead of overrunning the buffer.
std::string Printf(const char* format, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0, int32_t e = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c, d, e);
  return text;
}

// The label colour stays in force after the text; whatever follows has to switch to its own
// colour.
std::string Label(const char* key) { return "<EGA(7)>" + LangText(key); }
std::string Signed(int32_t value) { return FormatSignedNumber(value, true, 4); }

// A bonus line: the label, the signed value and the end of a plain or a percent line.
void BonusLine(std::string& text, const std::string& lead, int32_t value, bool percent) {
  // The lead brings its own colour tag, so a caller can pass a plain label or an indented one. For
  // a percent value the label colour returns before the sign.
  text += lead;
  text += ":<EGA(15)>";
  text += Signed(value);
  text += percent ? "<EGA(7)> %<BR>" : "<BR>";
}

// Appends to the text and never clears it, since spells and restores put their own hint line in
// front of the person's values.
void PersonText(std::string& text, const cPersonType& person) {
  const int32_t* p = person.base.properties;
  if (!person.HintPost.empty())
    text += "<EGA(7)>" + person.HintPost + "<BR>";
  if (person.Id_itm_arm != 0)
    if (const cItemType* armour = ItemTypeRow(person.Id_itm_arm))
      text += "<EGA(7)>" + armour->Name + "<BR>";
  // Weapon and shield share one line, and the shield is looked up only once a weapon row is found:
  // a person with a shield but no weapon gets no shield name.
  if (person.Id_itm_wea != 0) {
    if (const cItemType* weapon = ItemTypeRow(person.Id_itm_wea)) {
      text += "<EGA(7)>" + weapon->Name;
      if (person.Id_itm_shi != 0)
        if (const cItemType* shield = ItemTypeRow(person.Id_itm_shi))
          text += ", " + shield->Name;
      text += "<BR>";
    }
  }
  // An attack of 0 drops the whole line, while defence, lives and speed are written even at 0.
  // Attack 12 with 3, 0, 5, 0 against the four kinds reads "12 (3,0,5,0)".
  if (p[kCostAttack] != 0)
    text += Label("lUtok") + ": <EGA(15)>" +
            Printf("%d (%d,%d,%d,%d)", p[kCostAttack], p[kAttackHuman], p[kAttackAnimal], p[kAttackMachine],
                   p[kAttackUndead]) +
            "<BR>";
  // The value against shots appears only when it is not 0: defence 4 with shots 2 reads "4 (2)",
  // with shots 0 just "4".
  text += Label("lObrana") + ": <EGA(15)>" +
          (p[kDefenceShots] != 0 ? Printf("%d (%d)", p[kCostDefence], p[kDefenceShots]) : Printf("%d", p[kCostDefence])) +
          "<BR>";
  text += Label("lZivotu") + ": <EGA(15)>" + Printf("%d", p[kCostLives]) + "<BR>";
  text += Label("lRychlost") + ": <EGA(15)>" + Printf("%d", p[kCostSpeed]) + "<BR>";
  // Attack type 1 has no range line. A minimum of 0 leaves just the maximum: 0 and 6 read "6", 2
  // and 6 read "(2 - 6)".
  if (person.TypyUtoku != 1)
    text += Label("lDostrel") + ": <EGA(15)>" +
            (p[kMinRange] == 0 ? Printf("%d", p[kMaxRange]) : Printf("(%d - %d)", p[kMinRange], p[kMaxRange])) +
            "<BR>";
}

void UpgradeText(std::string& text, const cUpgradeType& upgrade) {
  if (!upgrade.HintPost.empty())
    text += "<EGA(7)>" + upgrade.HintPost + "<BR>";
  if (upgrade.Id_Item != 0) {
    text += Label("lTimtoPredmetemMuzesVyzbrojitNoveVojaky") + "<BR>";
    if (const cItemType* item = ItemTypeRow(upgrade.Id_Item)) {
      const std::string lead = "<EGA(7)>";
      if (item->UtoC != 0)
        text += lead + LangText("lUtok") + ": <EGA(15)>" + Signed(item->UtoC) + "<BR>";
      if (item->OBRC != 0)
        text += lead + LangText("lObrana") + ": <EGA(15)>" + Signed(item->OBRC) + "<BR>";
      if (item->OBRC_strel != 0)
        text += lead + LangText("lObrana") + " " + LangText("lProtiStrelam") + ": <EGA(15)>" +
                Signed(item->OBRC_strel) + "<BR>";
      // Unlike the three values above, this one is written even when it is 0.
      text += lead + LangText("lRychlost") + ": <EGA(15)>" + Signed(item->CAS) + "<BR>";
    }
  }
  if (upgrade.Id_Spell != 0)
    text += Label("lVynalezeniNovehoKouzla") + "<BR>";
  if (upgrade.Id_Persone != 0) {
    if (const cPersonType* person = PersonTypeRow(upgrade.Id_Persone)) {
      const cPlayer* local = gGame.ConsolePlayer;
      // The same upgrade reads as an improvement when the local player can already make the person
      // type, and as unlocking it otherwise. Without a local player the unlocking wording is used.
      const bool available = local != nullptr && local->PersonStates.Get(upgrade.Id_Persone) == kStateAvailable;
      text += Label(available ? "lVylepsiJednotku" : "lUmozniVyrabetJednotku") + " " + person->Name + "<BR>";
    }
  }
  if (upgrade.Id_Class != 0) {
    // Id_Class is a bit mask and each set bit adds one group name: 5 is 1 + 4 and names the
    // lStrelce and lVojaky groups. Bits outside this table add nothing.
    static constexpr struct {
      int32_t bit;
      const char* key;
    } kClasses[] = {{1, "lStrelce"}, {2, "lStroje"}, {4, "lVojaky"}, {8, "lMagiky"},
                    {16, "lDelniky"}, {32, "lLode"},  {64, "lBudovy"}};
    text += Label("lVylepsiVsechny") + " ";
    for (const auto& group : kClasses)
      if ((upgrade.Id_Class & group.bit) != 0)
        text += LangText(group.key) + " ";
    text += "<BR>";
  }

  // The bonuses, each only when it is not 0.
  const auto plain = [&text](const char* key, int32_t value, bool percent) {
    if (value != 0)
      BonusLine(text, Label(key), value, percent);
  };
  plain("lUtok", upgrade.bUtoC, false);
  plain("lUtok", upgrade.pUtoC, true);
  // The attack against kinds of units: under a heading of their own unless an attack line stands.
  bool heading = upgrade.bUtoC != 0 || upgrade.pUtoC != 0;
  // Captures heading by reference, so the first value that is not 0 writes the heading and later
  // ones join it. With no general attack bonus, +2 against lHumanoidum and 10 % against lZviratum
  // give one heading and two indented lines.
  const auto against = [&text, &heading](const char* headingKey, const char* key, int32_t value, bool percent) {
    if (value == 0)
      return;
    if (!heading) {
      text += Label(headingKey) + "<BR>";
      heading = true;
    }
    BonusLine(text, "<EGA(7)> - " + LangText(key), value, percent);
  };
  against("lUtok", "lHumanoidum", upgrade.bUtoC_huma, false);
  against("lUtok", "lHumanoidum", upgrade.pUtoC_Huma, true);
  against("lUtok", "lZviratum", upgrade.bUtoC_anim, false);
  against("lUtok", "lZviratum", upgrade.pUtoC_Anim, true);
  against("lUtok", "lStrojum", upgrade.bUtoC_mach, false);
  against("lUtok", "lStrojum", upgrade.pUtoC_Mach, true);
  against("lUtok", "lNemrtvym", upgrade.bUtoC_unde, false);
  against("lUtok", "lNemrtvym", upgrade.pUtoC_Unde, true);
  plain("lObrana", upgrade.bObrC, false);
  plain("lObrana", upgrade.pObrC, true);
  // Starts the defence group afresh. Without this, a heading already written for attack would
  // suppress the one for defence. It has to stand before the two calls below.
  heading = upgrade.bObrC != 0 || upgrade.pObrC != 0;
  against("lObrana", "lProtiStrelam", upgrade.bObrC_stre, false);
  against("lObrana", "lProtiStrelam", upgrade.pObrC_stre, true);
  plain("lRychlost", upgrade.bCas, false);
  plain("lRychlost", upgrade.pCas, true);
  plain("lZivotu", upgrade.bZivotu, false);
  plain("lZivotu", upgrade.pZivotu, true);
  plain("lDohled", upgrade.bDohled, false);
  plain("lDohled", upgrade.pDohled, true);
  plain("lPresost", upgrade.pPresnost, true);
  plain("lDostrel", upgrade.bDostrel, false);
  plain("lDostrel", upgrade.pDostrel, true);
  plain("lMana", upgrade.bmana, false);
  plain("lMana", upgrade.pMana, true);
  plain("lNosnost", upgrade.Bag_Penize, false);
  plain("lRegeneraceZivotu", upgrade.BDoba_Zivo, false);
  plain("lRegeneraceMany", upgrade.BDoba_Many, false);
  plain("lZraneniJedem", upgrade.Poison_dmg, false);
}

// ---- requirements ----

const cTown* CostTownOf(const cUnit* unit) {
  return unit != nullptr && unit->building != nullptr ? unit->building->info[0].town : nullptr;
}

// A finished building of the type in the panel unit's town and, for a soldier, one of its chain
// of its owner's. A unit with neither part meets it; a type the table lacks is never met.
bool RequiredBuildingPresent(int32_t type, const cUnit* unit) {
  // Tested before the unit, so a type the table lacks fails even when no unit is given.
  if (BuildingTypeRow(type) == nullptr)
    return false;
  if (unit == nullptr || (unit->building == nullptr && unit->soldier == nullptr))
    return true;
  if (unit->building != nullptr && FindTownHouse(CostTownOf(unit), type, false, true) == nullptr)
    return false;
  if (unit->soldier != nullptr) {
    const cPlayer* owner = unit->soldier->OwnerPlayer;
    if (owner == nullptr || owner->FindHouse(type, true, true) == nullptr)
      return false;
  }
  return true;
}

// A building of the type in the town, or of its chain of the soldier owner's, in any state.
bool ForbiddenBuildingPresent(int32_t type, const cUnit* unit) {
  // The defaults are the reverse of RequiredBuildingPresent: with an unknown type or no unit,
  // nothing forbids the offer.
  if (BuildingTypeRow(type) == nullptr || unit == nullptr)
    return false;
  if (unit->building != nullptr && FindTownHouse(CostTownOf(unit), type, false, false) != nullptr)
    return true;
  if (unit->soldier != nullptr) {
    const cPlayer* owner = unit->soldier->OwnerPlayer;
    if (owner != nullptr && owner->FindHouse(type, true, false) != nullptr)
      return true;
  }
  return false;
}

// Collects the unmet requirements of one offer. Its methods can only clear the verdict, never set
// it, so they may run in any order and each unmet one adds its own line.
struct Requirements {
  const cUnit* unit;
  const cPlayer* local;
  bool shown;
  // Both references point at locals of BuildCostText, so the object must not outlive that call.
  bool& verdict;
  std::string& text;

  // A line naming a building or an upgrade; a row the table lacks fails without a line.
  void NamedLine(const char* key, const std::string* name) {
    // Cleared before the test of shown: the button's state must be right even while no hint text
    // is being built.
    verdict = false;
    if (shown && name != nullptr)
      text += "<EGA(12)>" + LangText(key) + "<EGA(14)> " + *name + "<BR>";
  }
  void RequiredBuilding(int32_t type) {
    // 0 means no requirement and is tested first, because a type missing from the table counts as
    // unmet.
    if (type == 0 || RequiredBuildingPresent(type, unit))
      return;
    const cBuildingType* row = BuildingTypeRow(type);
    NamedLine("lMusisPostavit", row != nullptr ? &row->Name : nullptr);
  }
  void ForbiddenBuilding(int32_t type) {
    if (type == 0 || !ForbiddenBuildingPresent(type, unit))
      return;
    // The row cannot be null here, since ForbiddenBuildingPresent answers true only for a type the
    // table has.
    NamedLine("lNesmiBytPostaven", &BuildingTypeRow(type)->Name);
  }
  void Research(int32_t upgrade) {
    if (upgrade == 0)
      return;
    // A missing row or a missing local player both count as not researched; the missing row only
    // loses its line.
    const cUpgradeType* row = UpgradeTypeRow(upgrade);
    if (row != nullptr && local != nullptr && local->UpgradeStates.Get(upgrade) == kStateAvailable)
      return;
    NamedLine("lMusisVynalezt", row != nullptr ? &row->Name : nullptr);
  }
  // The flag decides just the closing line break. Without a local player the limit counts as
  // reached.
  void UnitLimit(bool lineBreak) {
    if (local != nullptr && local->CanCreateUnits(1))
      return;
    verdict = false;
    if (shown)
      text += "<EGA(12)>" + LangText("lLimitJednotekVycerpan") + (lineBreak ? "<BR>" : "");
  }
};

// The spells that BuildCostText holds to the unit limit. A spell left out of this list is offered
// however many units the player has.
bool LimitedSpell(int32_t id) {
  for (int32_t limited : {5, 11, 15, 16, 17, 18, 24, 34, 35, 36, 37})
    if (id == limited)
      return true;
  return false;
}

// The highest ixUsedlost among the player's towns, with index 0 skipped. It is 0 without a player
// or a town, which fails any positive level requirement.
int32_t BestTownLevel(const cPlayer* player) {
  int32_t best = 0;
  for (int32_t i = 1; i < gGame.TownCount && gGame.Towns; ++i) {
    const cTown* town = gGame.Towns[i].Get();
    if (town != nullptr && player != nullptr && town->OwnerPlayer == player && town->ixUsedlost > best)
      best = town->ixUsedlost;
  }
  return best;
}

// Race 0, used when there is no local player or race, gives an empty string, so the hint then gets
// an empty line.
std::string HousingText(int32_t race) {
  switch (race) {
  case 1:
    return LangText("lLPostavViceDomu");
  case 2:
    return LangText("lBPostavViceDomu");
  case 3:
    return LangText("lTPostavViceDomu");
  case 4:
    return LangText("lEPostavViceDomu");
  default:
    return std::string();
  }
}

// The spell button's progress: how far the caster's wait since its last cast has run, counted in
// 64 bits so that a long game cannot turn it negative.
int32_t SpellProgress(const cUnit* unit) {
  // 255 is a full wipe, meaning nothing to wait for; a panel unit that is no soldier has no wait.
  if (unit == nullptr || unit->soldier == nullptr)
    return 255;
  const cSoldier& soldier = *unit->soldier;
  const int64_t cooldown = soldier.CurrentProps.properties[kSpellPeriod];
  // The start is derived from the next cast time, not stored. With a period of 20 and a next cast
  // at 100 it is 80: at 85 the result is 5 * 255 / 20 = 63, at 100 it is 255.
  const int64_t start = static_cast<int64_t>(soldier.NextCastTime) - cooldown;
  const int64_t now = gGame.Timers.GameSecondClock;
  // The test for 0 also protects the division below.
  if (now <= start || cooldown == 0)
    return 255;
  const int64_t progress = (now - start) * 255 / cooldown;
  return progress > 255 ? 255 : progress < 0 ? 0 : static_cast<int32_t>(progress);
}

// A missing restore or timer gives 0, the opposite of SpellProgress, while a ready one gives 255
// whatever its timer says.
int32_t RestoreProgress(const cRestore* restore) {
  if (restore == nullptr)
    return 0;
  if (restore->ready != 0)
    return 255;
  const cGameTimer* timer = restore->timer.Get();
  if (timer == nullptr)
    return 0;
  // Multiplied before dividing to keep the precision: 40 percent gives 10200 / 100 = 102. A timer
  // without its own clock is asked with time 0.
  const int32_t progress = timer->GetPercent(timer->ownClock != nullptr ? *timer->ownClock : 0) * 255 / 100;
  return progress > 255 ? 255 : progress < 0 ? 0 : progress;
}

} // namespace

// The slot's kind picks the table in which its id is looked up, so equal ids of two kinds are
// unrelated. A null slot, another kind or an id without a row gives an empty text.
std::string BuildEffectText(const sBookManSlot* slot) {
  std::string text;
  if (slot == nullptr)
    return text;
  switch (slot->kind) {
  case kSlotBuilding:
    if (const cBuildingType* type = BuildingTypeRow(slot->id)) {
      if (!type->HintPost.empty())
        text += "<EGA(7)>" + type->HintPost + "<BR>";
      if (type->Only_One != 0)
        text += Label("lPostavitOnlyOne") + "<BR>";
    }
    break;
  case kSlotHero:
    if (const cHeroType* hero = HeroTypeRow(slot->id); hero != nullptr && hero->Person != nullptr)
      PersonText(text, *hero->Person);
    break;
  case kSlotPerson:
    if (const cPersonType* person = PersonTypeRow(slot->id))
      PersonText(text, *person);
    break;
  case kSlotSpell:
    if (const cSpellType* spell = SpellTypeRow(slot->id)) {
      if (!spell->HintPost.empty())
        text += "<EGA(7)>" + spell->HintPost + "<BR>";
      // A TAG other than 0 is tried as a person type id, and that person's values follow the
      // spell's hint; without a matching row nothing is added.
      if (spell->TAG != 0)
        if (const cPersonType* person = PersonTypeRow(static_cast<int32_t>(spell->TAG))) {
          PersonText(text, *person);
          text += "<BR>";
        }
    }
    break;
  case kSlotUpgrade:
    if (const cUpgradeType* upgrade = UpgradeTypeRow(slot->id))
      UpgradeText(text, *upgrade);
    break;
  case kSlotRestore:
    if (const cRestoreType* restore = RestoreTypeRow(slot->id)) {
      if (!restore->HintPost.empty())
        text += "<EGA(7)>" + restore->HintPost + "<BR>";
      if (restore->Id_Person != 0)
        if (const cPersonType* person = PersonTypeRow(restore->Id_Person)) {
          PersonText(text, *person);
          text += "<BR>";
        }
    }
    break;
  default:
    break;
  }
  return text;
}

// Works out the verdict on every call but the text only when it is due. The caller's enabled flag
// is the starting verdict, and every check below can only turn it to false.
void BuildCostText(sBookManSlot* slot, bool enabled) {
  if (slot == nullptr || slot->button == nullptr)
    return;
  cComButton* button = slot->button;
  cHintBox* hint = button->hint;
  const cComBase* hovered = gBook.hoveredElement;
  // The text is rebuilt only for the hint under the mouse, on frames 1, 11, 21 and so on of the
  // second, or at once while it is still empty.
  const bool shown = hint != nullptr && hovered != nullptr && hovered->enabled != 0 && hovered->hint == hint &&
                     (gGameClock.framesThisSecond % 10 == 1 || hint->description.empty());
  const cPlayer* local = gGame.ConsolePlayer;
  const int32_t race = local != nullptr && local->Race != nullptr ? local->Race->Id : 0;
  const cUnit* unit = PanelUnit();
  const int32_t kind = slot->kind, id = slot->id;
  bool verdict = enabled;
  std::string text;
  if (shown)
    text = BuildEffectText(slot);
  // Clears the verdict whether or not the line is written, so a cost can block an offer without
  // appearing in the hint.
  const auto costLine = [&](const std::string& label, int32_t cost, bool lacking, int32_t payable, bool written) {
    const int32_t colour = lacking ? kColourLacking : payable;
    if (lacking)
      verdict = false;
    if (shown && written)
      text += "<EGA(7)>" + label + ": " + Printf("<EGA(%d)>%d", colour, cost);
  };

  // Held in 64 bits so that the subtractions below cannot overflow. Without a local player both
  // are 0 and any positive cost is lacking.
  const int64_t money = local != nullptr ? local->Penize : 0;
  const int64_t raw = local != nullptr ? local->Surovina : 0;
  if (slot->moneyCost != 0) {
    // Restore rows 17 to 20 have their money cost checked but not written; rows 13 to 16 are
    // treated the same way for raw material below.
    const bool written = !(kind == kSlotRestore && id >= 17 && id <= 20);
    costLine(LangText("lCena"), slot->moneyCost, money - slot->moneyCost < 0, kColourPayable, written);
    if (shown && written)
      text += " <EGA(7)>" + LangText("lZl") + "<BR>";
  }
  if (slot->rawMaterialCost != 0) {
    const bool written = !(kind == kSlotRestore && id >= 13 && id <= 16);
    costLine(GetResourceName(0), slot->rawMaterialCost, raw - slot->rawMaterialCost < 0, kColourPayable, written);
    if (shown && written)
      text += "<BR>";
  }
  if (slot->foodCost != 0) {
    // Uses the totals that cDesktop::Refresh last summed, not the shown counters that step toward
    // them. Filling the capacity exactly still fits: with 18 of 20 in use a cost of 2 passes and 3
    // does not.
    const bool fits = static_cast<int64_t>(gDesktop->populationInUse) + slot->foodCost <= gDesktop->populationCapacity;
    costLine(LangText("lPopulace"), slot->foodCost, !fits, kColourFits, true);
    if (shown) {
      text += "<BR>";
      if (!fits)
        text += "<EGA(12)>" + HousingText(race) + "<BR>";
    }
  }
  if (slot->manaCost != 0) {
    // Mana comes from the soldier, or else from the building's current info. With neither, the
    // cost is written but does not block.
    bool lacking = false;
    if (unit != nullptr && unit->soldier != nullptr)
      lacking = unit->soldier->CurrentProps.properties[kCostMana] < slot->manaCost;
    else if (unit != nullptr && unit->building != nullptr)
      lacking = unit->building->currentInfo->mana < slot->manaCost;
    costLine(LangText("lMana"), slot->manaCost, lacking, kColourPayable, true);
    if (shown)
      text += "<BR>";
  }

  // Filled in the order the fields are declared, so the two must change together. Built after the
  // costs, which puts the requirement lines below them.
  Requirements needs{unit, local, shown, verdict, text};
  switch (kind) {
  case kSlotBuilding:
    if (const cBuildingType* type = BuildingTypeRow(id)) {
      needs.RequiredBuilding(type->Id_B_ex1);
      needs.RequiredBuilding(type->Id_B_ex2);
      needs.ForbiddenBuilding(type->Id_B_Nex);
      needs.Research(type->id_U_resea);
    }
    // Outside the row test, so the limit applies even to an id the table lacks.
    needs.UnitLimit(false);
    break;
  case kSlotSpell:
    if (LimitedSpell(id))
      needs.UnitLimit(true);
    break;
  case kSlotPerson:
    // A person type that is not available blocks the offer without a line saying so.
    if (local == nullptr || local->PersonStates.Get(id) != kStateAvailable)
      verdict = false;
    if (const cPersonType* person = PersonTypeRow(id))
      needs.Research(person->id_U_resea);
    needs.UnitLimit(true);
    break;
  case kSlotUpgrade:
    if (const cUpgradeType* upgrade = UpgradeTypeRow(id)) {
      needs.Research(upgrade->Id_U_ex1);
      needs.Research(upgrade->Id_U_ex2);
      needs.RequiredBuilding(upgrade->Id_B_ex);
      // Any level above the best town's blocks the upgrade, but only levels 2 and 3 have a line to
      // explain it.
      if (upgrade->Id_idx_ex != 0 && BestTownLevel(local) < upgrade->Id_idx_ex) {
        verdict = false;
        if (shown && upgrade->Id_idx_ex == 2)
          text += "<EGA(12)>" + LangText("lMusisMitVesnici") + "<BR>";
        else if (shown && upgrade->Id_idx_ex == 3)
          text += "<EGA(12)>" + LangText("lMusisMitMesto") + "<BR>";
      }
    }
    break;
  case kSlotRestore:
    if (const cRestoreType* restore = RestoreTypeRow(id); restore != nullptr && restore->Id_Person != 0)
      needs.UnitLimit(true);
    break;
  default:
    break;
  }

  // Other kinds keep the progress set on the button, capped at 255; restores and spells replace it
  // with their own.
  int32_t progress = button->Progress > 255 ? 255 : button->Progress;
  if (kind == kSlotRestore)
    progress = RestoreProgress(slot->restore.Get());
  else if (kind == kSlotSpell)
    progress = SpellProgress(unit);
  const uint8_t colour = verdict ? 1 : 0;
  // Repaints only on a change, as an unconditional Invalidate would redraw the button on every
  // call.
  if (progress != button->Progress || colour != button->Active) {
    button->Progress = progress;
    button->Active = colour;
    button->Invalidate();
  }
  // Left alone otherwise, so the hint keeps its last text between rebuilds.
  if (shown)
    hint->description = text;
}

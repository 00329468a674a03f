// The perk and the spell tree papers with their offer rules, selections, adds and texts.
#include "papers2/interface/treepaper.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/unitdesign.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/markup.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "scripting/language.h"
#include "utils/utils.h"

#include <cstdint>
#include <string>
#include <vector>

// Lets the player spend a soldier's points on a perk or a spell. A build method closes the former
// tree, makes the shared frame, lists the offered rows as buttons and selects one of them as if it
// were clicked. The selection handlers show the row and attach the add action only if the soldier
// can pay for it; the add handlers then write it into the global unit design. Adding and going
// back both lead to the unit information paper. Clicks arrive later than the build, so the
// handlers first ask whether the soldier still lives.
cTreePaper gTreePaper;

namespace {

constexpr int32_t kTreeWidth = 560, kTreeHeight = 485;
constexpr int32_t kListTop = 105, kListBottom = 360;
// Taken off the width of the list paper to get the width of its entry buttons.
constexpr int32_t kButtonMargin = 50;
constexpr int32_t kAddX = 285, kAddY = 395;
constexpr int32_t kAddWidth = 170;
// The race whose soldiers are never offered perk row 1.
constexpr int32_t kRaceWithoutFirstPerk = 3;
// The bit of the person type's "Strili" of a shooting unit, which perks for fighters refuse.
constexpr int32_t kShootsBit = 2;
constexpr int32_t kManaSlot = 10;
// The title's buffer held 256 bytes.
constexpr size_t kTitleLength = 255;

std::string TreeTextOrKey(const char* key) { return gLang.GetTextOrKey(key); }

int32_t TreeEga(int8_t index) { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(index)); }

// A soldier without a person type or race counts as race 0, which RaceAllowed lets through.
int32_t SoldierRace(const cSoldier& soldier) {
  const cPersonType* person = soldier.PersonRow;
  return person != nullptr && person->Race != nullptr ? person->Race->Id : 0;
}

// Whether the race mask allows the race (race 0 is allowed by every mask).
bool RaceAllowed(int32_t mask, int32_t race) {
  if (race == 0)
    return true;
  // Race 3 is allowed by bit 2, the value 4. The range test also keeps the shift below 32, and the
  // unsigned cast makes bit 31 usable for race 32.
  return race >= 1 && race <= 32 && (static_cast<uint32_t>(mask) >> (race - 1) & 1u) != 0;
}

template <size_t N> bool Listed(const int32_t (&list)[N], int32_t id) {
  for (int32_t entry : list)
    if (entry == id)
      return true;
  return false;
}

// The title: the language text without its hot-letter mark, a to z in capitals, at most 255
// characters.
std::string Title(const char* key) {
  std::string text = TreeTextOrKey(key);
  // The cut is made while the hot-letter mark is still in the text, so the mark counts toward the
  // 255.
  if (text.size() > kTitleLength)
    text.resize(kTitleLength);
  // ReplaceChar works in place on a zero-terminated text, hence the copy with its own terminator.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ReplaceChar(buffer.data(), '&', '\0');
  for (char* c = buffer.data(); *c != '\0'; ++c)
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  return buffer.data();
}

// One entry button of the list: its name centred in the three looks, pressed in colour 4.
cComButton* AddEntryButton(cPaper& list, int32_t width, int32_t height, const std::string& name, cFont* font,
                           int32_t id, cComButton::ButtonCallback onClick) {
  cComButton* button = list.AddButton(width, height, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  button->AddTextChild(0, name.c_str(), true, TreeEga(0), font, 0, 0);
  button->AddTextChild(1, name.c_str(), true, TreeEga(0), font, 0, 0);
  button->AddTextChild(2, name.c_str(), true, TreeEga(4), font, 0, 0);
  // The button carries the row's index in its table, which the selection handlers read back with
  // ButtonWord.
  button->UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  button->OnClick = onClick;
  button->Toggle = 1;
  return button;
}

// Shows the selected entry: its picture, effect and description texts, a new add button with
// the action when it can be taken, and the clicked button alone latched.
void ShowSelection(cTreePaper& tree, cComButton* clicked, const std::string& icon, const std::string& effects,
                   const std::string& description, cComButton::ButtonCallback add) {
  if (tree.picture != nullptr) {
    tree.picture->image = gBook.LoadImage(("pictures/" + icon).c_str());
    tree.picture->Invalidate();
  }
  if (tree.effectText != nullptr) {
    tree.effectText->MarkupText = effects;
    tree.effectText->Invalidate();
  }
  if (tree.descriptionText != nullptr) {
    tree.descriptionText->MarkupText = description;
    tree.descriptionText->Invalidate();
  }
  // The action is given to the button when it is built, so each selection replaces the button. It
  // is built with a null action too, and then stands there without doing anything.
  if (tree.addButton != nullptr)
    tree.mainPaper->EraseElement(tree.addButton, false);
  tree.addButton = MenuPaper::Build(kMenuSkin4, TreeTextOrKey("lPridat"), add, kAddWidth);
  if (tree.addButton != nullptr) {
    tree.addButton->x = kAddX;
    tree.addButton->y = kAddY;
    tree.mainPaper->AddElement(tree.addButton);
  }
  // The entries behave as a group of which one is pressed. The loop releases the clicked button as
  // well, so it has to be latched after the loop.
  for (cComBase* element = tree.listPaper->firstElement; element != nullptr; element = element->next)
    if (auto* button = dynamic_cast<cComButton*>(element)) {
      button->Latched = 0;
      button->Invalidate();
    }
  clicked->Latched = 1;
  clicked->Invalidate();
}

// The tree's soldier for an action, or, when it is gone, the tree closed and the desktop given
// back (no information paper can open for it).
cSoldier* ActingSoldier() {
  // Null has two meanings for the callers, no open tree or a soldier that is gone, and in both
  // they just return. For the second the cleanup is already done here.
  if (!gTreePaper.IsOpen())
    return nullptr;
  cSoldier* shown = gTreePaper.LiveSoldier();
  if (shown == nullptr) {
    gTreePaper.Close();
    gDesktop->Enable();
  }
  return shown;
}

} // namespace

cSoldier* cTreePaper::LiveSoldier() const { return LiveSoldierOf(unit, soldier); }

// Tells whether the perk belongs in the list, not whether the soldier can pay for it:
// OnPerkSelected compares the points.
bool PerkOffered(const cSoldier& soldier, int32_t perk) {
  const cPerkType* row = RowAt(gGame.PerkTypes, gGame.PerkTypeCount, perk);
  if (row == nullptr || row->Id == 0)
    return false;
  const int32_t race = SoldierRace(soldier);
  if (perk == 1 && race == kRaceWithoutFirstPerk)
    return false;
  if (!RaceAllowed(row->Rasy, race) || row->Uroven > soldier.Uroven)
    return false;
  // A perk the soldier has is offered again unless its row allows it once only; BuildPerkText
  // scales the numbers for such a repeat.
  if (SoldierPerkState(soldier, perk) != 0 && row->Only_one != 0)
    return false;
  // Perks listed in the soldier's hero row are left out.
  if (soldier.HeroRow != nullptr && Listed(soldier.HeroRow->Perks, perk))
    return false;
  // A perk that names another one waits until the soldier has that one.
  if (row->id_ex_perk != 0 && SoldierPerkState(soldier, row->id_ex_perk) == 0)
    return false;
  const cPersonType* person = soldier.PersonRow;
  // The constant is a mask, not a bit number: an attack type value of 3 contains it and is
  // refused, a value of 1 is not.
  return row->not_shots == 0 || person == nullptr || (person->TypyUtoku & kShootsBit) == 0;
}

// Unlike a perk, a spell the soldier already has is not offered a second time.
bool SpellOffered(const cSoldier& soldier, int32_t spell) {
  const cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell);
  if (row == nullptr || row->Id == 0 || SoldierSpellState(soldier, spell) != 0)
    return false;
  // Level 0 keeps a spell out of the list altogether, whereas a perk of level 0 is open to
  // soldiers of level 0 and up.
  if (row->Uroven == 0 || row->Uroven > soldier.Uroven)
    return false;
  if (!RaceAllowed(row->Rasy, SoldierRace(soldier)))
    return false;
  return soldier.HeroRow == nullptr || !Listed(soldier.HeroRow->Spells, spell);
}

// Makes what both trees have in common and overwrites the paper pointers, so the caller closes a
// former tree first. The sizes and positions passed in are where the two trees differ.
void cTreePaper::BuildFrame(cSoldier& shown, const char* titleKey, int32_t pictureX, int32_t pictureY,
                            int32_t pictureWidth, int32_t pictureHeight, int32_t maskWidth, int32_t maskHeight,
                            int32_t listLeft, int32_t listRight) {
  mainPaper = gBook.NewPaper();
  mainPaper->SetRect(kTreeWidth, kTreeHeight, ModalPaperFlags(), 0);
  mainPaper->SetSkin("script/image/Informace.bmp", "", true);
  gDesktop->Disable();
  PlaceModalPaper(*mainPaper, kTreeWidth, kTreeHeight);

  if (cComButton* back = MenuPaper::Build(kMenuSkin4, TreeTextOrKey("lZpet"), &OnTreeBack, 170)) {
    back->x = 81;
    back->y = 395;
    mainPaper->AddElement(back);
  }
  // The frame has no add button of its own; ShowSelection makes the first one.
  addButton = nullptr;
  mainPaper->AddText(Title(titleKey), false, TreeEga(1), MarkupFont12x22(), 90, 60);

  picture = new cComPicture;
  picture->SetupFill(0, 0, 0, 255, pictureX, pictureY, pictureWidth, pictureHeight);
  picture->FillAlpha = 255;
  mainPaper->AddElement(picture);
  cComPicture* mask = mainPaper->AddPicture("script/image/mask-perk.dds", 265, 45, maskWidth, maskHeight, 1, 0);
  mask->eraseUnder = 0;
  picture->parent = mask;

  mainPaper->AddPicture("script/image/delici_cara.dds", 280, 180, 200, 10, 1, 0);
  mainPaper->AddPicture("script/image/delici_cara2.dds", 280, 370, 200, 10, 1, 0);
  mainPaper->AddPicture("script/image/progres-up.dds", 55, 90, 208, 20, 1, 0);
  mainPaper->AddPicture("script/image/progres-down.dds", 55, 360, 208, 20, 1, 0);

  const sElementRect descriptionArea{290, 200, 480, 360};
  descriptionPaper = gBook.NewPaper();
  descriptionPaper->SetRect(descriptionArea.Width(), descriptionArea.Height(), kPaperTopLayer, 0);
  AttachToParentPaper(*descriptionPaper, *mainPaper, descriptionArea);
  descriptionText = descriptionPaper->AddText("", false, 0, MarkupFont10x18(), 0, 0);
  // The description is laid out to the width of its area, from 290 to 480, which is 190.
  descriptionText->LayoutWidth = descriptionArea.Width();

  effectText = mainPaper->AddText("", false, 0, MarkupFont7x13(), 390, 75);

  const sElementRect listArea{listLeft, kListTop, listRight, kListBottom};
  listPaper = gBook.NewPaper();
  listPaper->SetRect(listArea.Width(), listArea.Height(), kPaperTopLayer, 0);
  AttachToParentPaper(*listPaper, *mainPaper, listArea);
  mainPaper->dirty = 1;
  // Both are needed before the first entry is selected, because the selection handlers go through
  // LiveSoldier.
  soldier = &shown;
  unit = shown.UnitPtr;
  listPaper->NewGroup(1, 0);
}

void cTreePaper::BuildPerkTreePaper(cSoldier& shown) {
  Close();
  BuildFrame(shown, "lVlastnosti", 287, 67, 79, 88, 0, 0, 70, 230);
  cComButton* chosen = nullptr;
  int32_t chosenCost = 0;
  const int32_t width = listPaper->NativeWidth() - kButtonMargin;
  for (int32_t i = 0; i < gGame.PerkTypeCount; ++i) {
    if (!PerkOffered(shown, i))
      continue;
    const cPerkType& row = *gGame.PerkTypes[i];
    cComButton* button = AddEntryButton(*listPaper, width, 25, row.Name, MarkupFont12x22(), i, &OnPerkSelected);
    // Moves on while the chosen perk costs more than the soldier has, so it ends at the first
    // affordable one, or at the last offered if none is. With 3 points and costs 5, 4, 2, 1 the
    // choice goes from 5 to 4 to 2 and stays there.
    if (chosen == nullptr || chosenCost > shown.Bodu) {
      chosen = button;
      chosenCost = row.cena_bodu;
    }
  }
  listPaper->dirty = 1;
  // Calls the click handler itself, so the first selection takes the same path as a click. With
  // nothing offered, the texts stay empty and there is no add button.
  if (chosen != nullptr)
    OnPerkSelected(chosen);
}

void cTreePaper::BuildSpellTreePaper(cSoldier& shown) {
  Close();
  BuildFrame(shown, "lKouzla", 286, 64, 79, 79, 130, 116, 40, 260);
  cComButton* chosen = nullptr;
  int32_t chosenCost = 0;
  const int32_t width = listPaper->NativeWidth() - kButtonMargin;
  for (int32_t i = 0; i < gGame.SpellTypeCount; ++i) {
    if (!SpellOffered(shown, i))
      continue;
    const cSpellType& row = *gGame.SpellTypes[i];
    cComButton* button = AddEntryButton(*listPaper, width, 20, row.Name, MarkupFont10x18(), i, &OnSpellSelected);
    // The same choice as for perks, by points alone. The mana need is looked at in
    // OnSpellSelected, so the spell chosen here may still come without an add action.
    if (chosen == nullptr || chosenCost > shown.Bodu) {
      chosen = button;
      chosenCost = row.cena_bodu;
    }
  }
  listPaper->dirty = 1;
  if (chosen != nullptr)
    OnSpellSelected(chosen);
}

// The papers are only marked for closing, while the pointers are dropped at once. The picture,
// texts and add button lie on these papers, so they are forgotten and not erased one by one. The
// handlers call this from a click on a button of the very paper being closed.
void cTreePaper::Close() {
  for (cPaper* paper : {mainPaper, listPaper, descriptionPaper})
    if (paper != nullptr)
      paper->closeRequest = 1;
  mainPaper = listPaper = descriptionPaper = nullptr;
  picture = nullptr;
  descriptionText = effectText = nullptr;
  addButton = nullptr;
}

void OnPerkSelected(cComButton* button) {
  cTreePaper& tree = gTreePaper;
  const cSoldier* shown = tree.LiveSoldier();
  if (button == nullptr || !tree.IsOpen() || shown == nullptr)
    return;
  const int32_t id = static_cast<int32_t>(ButtonWord(button));
  const cPerkType* row = RowAt(gGame.PerkTypes, gGame.PerkTypeCount, id);
  if (row == nullptr)
    return;
  // A cost equal to the points left can still be paid. Otherwise the perk is shown with an add
  // button that has no action.
  ShowSelection(tree, button, row->IkonFile, tree.BuildPerkText(id), row->HintPost,
                row->cena_bodu <= shown->Bodu ? &OnPerkAdd : nullptr);
  // OnPerkAdd takes the perk from here, as its own button does not carry the id.
  tree.selectedPerk = id;
}

void OnSpellSelected(cComButton* button) {
  cTreePaper& tree = gTreePaper;
  const cSoldier* shown = tree.LiveSoldier();
  if (button == nullptr || !tree.IsOpen() || shown == nullptr)
    return;
  const int32_t id = static_cast<int32_t>(ButtonWord(button));
  const cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, id);
  if (row == nullptr)
    return;
  // The mana need is held against the soldier's base mana, not the current one: a spell of 30 can
  // be learned with a base of 30 even when some of it is spent.
  const bool learnable = row->cena_bodu <= shown->Bodu && row->Mana <= shown->BaseProps.properties[kManaSlot];
  ShowSelection(tree, button, row->IkonFile, tree.BuildSpellText(id), row->HintPost,
                learnable ? &OnSpellAdd : nullptr);
  tree.selectedSpell = id;
}

void OnPerkAdd(cComButton*) {
  cSoldier* shown = ActingSoldier();
  if (shown == nullptr)
    return;
  // The design is filled from the soldier first, so that the perk is added to its present state
  // and not to what an earlier unit left there. The cost was compared when the perk was selected.
  gUnitDesign.FromUnit(*shown);
  if (const cPerkType* row = RowAt(gGame.PerkTypes, gGame.PerkTypeCount, gTreePaper.selectedPerk))
    row->ApplyPerkToTemplate(*shown);
  gUnitInfoPaper.BuildUnitInfoPaper(*shown);
  gTreePaper.Close();
}

void OnSpellAdd(cComButton*) {
  cSoldier* shown = ActingSoldier();
  if (shown == nullptr)
    return;
  gUnitDesign.FromUnit(*shown);
  const int32_t spell = gTreePaper.selectedSpell;
  if (const cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell)) {
    // The level table has a count of its own, so a valid spell row does not yet prove a valid
    // index in it.
    if (spell >= 0 && spell < gUnitDesign.spellLevels.count)
      gUnitDesign.spellLevels.values[spell] = 1;
    gUnitDesign.points -= row->cena_bodu;
    // Comes after the level and the points have been changed, so that the template receives both.
    gUnitDesign.ToTemplate();
  }
  gUnitInfoPaper.BuildUnitInfoPaper(*shown);
  gTreePaper.Close();
}

// Leads back to the information paper without touching the unit design.
void OnTreeBack(cComButton*) {
  cSoldier* shown = ActingSoldier();
  if (shown == nullptr)
    return;
  gUnitInfoPaper.BuildUnitInfoPaper(*shown);
  gTreePaper.Close();
}

std::string cTreePaper::BuildPerkText(int32_t perk) const {
  const cPerkType* row = RowAt(gGame.PerkTypes, gGame.PerkTypeCount, perk);
  if (row == nullptr)
    return std::string();
  const cSoldier* shown = LiveSoldier();
  // The factor depends on how the soldier already stands with this perk, 0 if it is gone or lacks
  // it. The effect numbers below pass through it, while the cost in points is printed unscaled.
  const float factor = row->GetPerkRepeatFactor(shown != nullptr ? SoldierPerkState(*shown, perk) : 0);
  const auto scaled = [factor](int32_t value) {
    // The conversion drops the fraction toward zero: 5 at a factor of 0.5 gives 2.5 and is written
    // as 2.
    return std::string(FormatSignedNumber(static_cast<int32_t>(static_cast<float>(value) * factor), true, 4));
  };
  std::string text;
  if (row->cena_bodu != 0)
    text += "<EGA(0)>" + TreeTextOrKey("lPotrebaBodu") + ":<EGA(4)>" + FormatSignedNumber(row->cena_bodu, false, 2) +
            "<BR><BR>";
  bool attackShown = false, defenceShown = false;
  // One line "key: number", with " %" for a percentage; indented under a heading that the first
  // indented line of its group writes unless a plain line of the group came first.
  const auto line = [&](int32_t value, const char* key, bool percent) {
    // An effect of 0 in the table writes no line.
    if (value != 0)
      text += "<EGA(0)>" + TreeTextOrKey(key) + ":<EGA(0)>" + scaled(value) + (percent ? " %<BR>" : "<BR>");
  };
  const auto indented = [&](int32_t value, const char* key, bool percent, bool& headingShown,
                            const char* headingKey) {
    if (value == 0)
      return;
    // With no plain attack value but one against humanoids and one against animals, the heading is
    // written before the first of them and the second follows without it.
    if (!headingShown)
      text += "<EGA(0)>" + LangText(headingKey) + "<BR>";
    headingShown = true;
    text += "<EGA(0)> - " + TreeTextOrKey(key) + ":<EGA(0)>" + scaled(value) + (percent ? " %<BR>" : "<BR>");
  };
  line(row->pUtoC, "lUtok", true);
  line(row->bUtoc, "lUtok", false);
  // Set after the plain lines, which already name the attack, so that the indented lines below
  // them add no heading.
  attackShown = row->pUtoC != 0 || row->bUtoc != 0;
  indented(row->pUtoC_Huma, "lHumanoidum", true, attackShown, "lUtok");
  indented(row->bUtoC_Huma, "lHumanoidum", false, attackShown, "lUtok");
  indented(row->pUtoC_Anim, "lZviratum", true, attackShown, "lUtok");
  indented(row->bUtoC_Anim, "lZviratum", false, attackShown, "lUtok");
  indented(row->pUtoC_Mach, "lStrojum", true, attackShown, "lUtok");
  indented(row->bUtoC_Mach, "lStrojum", false, attackShown, "lUtok");
  indented(row->pUtoC_Unde, "lNemrtvym", true, attackShown, "lUtok");
  indented(row->bUtoC_Unde, "lNemrtvym", false, attackShown, "lUtok");
  line(row->pObrC, "lObrana", true);
  line(row->bObrC, "lObrana", false);
  // The defence group has a flag of its own, since its heading does not depend on what the attack
  // group wrote.
  defenceShown = row->pObrC != 0 || row->bObrC != 0;
  indented(row->pObrC_Stre, "lProtiStrelam", true, defenceShown, "lObrana");
  indented(row->bObrC_Stre, "lProtiStrelam", false, defenceShown, "lObrana");
  line(row->pCas, "lRychlost", true);
  line(row->bCas, "lRychlost", false);
  line(row->pZivotu, "lZivotu", true);
  line(row->bZivotu, "lZivotu", false);
  line(row->pMana, "lMana", true);
  line(row->bMana, "lMana", false);
  line(row->pDohled, "lDohled", true);
  line(row->bDohled, "lDohled", false);
  // This text's own key for accuracy.
  line(row->pPresnost, "lPresost", true);
  if (row->poison_dmg != 0)
    text += "<EGA(0)>" + TreeTextOrKey("lZraneniJedem") + ":<EGA(0)>" + scaled(row->poison_dmg) + " <BR>";
  if (row->Id_Vliv != 0) {
    const cVlivType* influence = VlivRowById(row->Id_Vliv);
    // An influence id without a table row leaves the name empty but keeps the heading.
    text += "<EGA(0)>" + TreeTextOrKey("lZiskaVliv") + ":<EGA(0)><BR> " + (influence != nullptr ? influence->Name : "") +
            " <BR>";
  }
  return text;
}

std::string cTreePaper::BuildSpellText(int32_t spell) const {
  const cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell);
  if (row == nullptr)
    return std::string();
  const cSoldier* shown = LiveSoldier();
  // Without a living soldier the mana counts as 0, so a spell with a mana need shows it in colour
  // 4.
  const int32_t mana = shown != nullptr ? shown->BaseProps.properties[kManaSlot] : 0;
  std::string text;
  if (row->cena_bodu != 0)
    text += "<EGA(0)>" + TreeTextOrKey("lPotrebaBodu") + ":<EGA(4)>" + FormatSignedNumber(row->cena_bodu, false, 2) +
            "<BR><BR>";
  // Colour 4 marks a need above the soldier's base mana, the same limit by which OnSpellSelected
  // withholds the add action.
  if (row->Mana != 0)
    text += "<EGA(0)>" + TreeTextOrKey("lMana") + (row->Mana > mana ? ":<EGA(4)>" : ":<EGA(0)>") +
            FormatSignedNumber(row->Mana, false, 4) + "<BR>";
  if (row->Cena != 0)
    text += "<EGA(0)>" + TreeTextOrKey("lCena") + ":<EGA(0)>" + FormatSignedNumber(row->Cena, false, 4) + " " +
            LangText("lZl") + "<BR>";
  if (row->Cena_Surov != 0)
    text += "<EGA(0)>" + GetResourceName(0) + ":<EGA(0)>" + FormatSignedNumber(row->Cena_Surov, false, 4) + "<BR>";
  return text;
}

// The objectives paper, the note paper of an info or a tip, and the note icons: the interface's
// side of the mission notes, over the lists of gNotes.
#include "papers2/interface/notepapers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/notes.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "natives/nativetable.h"
#include "natives/trigger.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commove.h"
#include "papers2/comtext.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "scripting/calls.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

cPaper* gObjectivesPaper = nullptr;

namespace {

constexpr int32_t kViewWidth = 440;
constexpr int32_t kObjectiveWidth = 350;
constexpr int32_t kOkWidth = 200;
constexpr int32_t kIconLimit = 7;
constexpr int32_t kFirstIconSlot = 330, kIconSlotStep = 70;
constexpr int32_t kNoteIconSide = 66;
constexpr int32_t kIconSlideMs = 500;
// The character the 10 x 18 font shows after an objective that is done.
constexpr char kDoneMark = '\x02';

// Whether the paper in gObjectivesPaper is a note's paper (its button names the note).
bool gShowingNote = false;

std::string Text(const char* key) { return gLang.GetTextOrKey(key); }

int32_t NoteEga(int8_t index) { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(index)); }

// The height of the text formatted in the font at the width.
void NoteMeasure(cFont* font, const std::string& text, int32_t width, bool centre, int32_t& measuredWidth,
             int32_t& measuredHeight) {
  MarkupState& m = Markup();
  cFont* const kept = m.currentFont;
  m.currentFont = font;
  cMarkupScript object;
  measuredWidth = measuredHeight = 0;
  FormatMarkupText(&object, text, width, &measuredWidth, &measuredHeight, false, centre);
  object.Free();
  m.currentFont = kept;
}

int32_t MeasuredHeight(cFont* font, const std::string& text, int32_t width) {
  int32_t w = 0, h = 0;
  NoteMeasure(font, text, width, true, w, h);
  return h;
}

// The paper shown by the view or a note goes, emptied, before another one opens.
void ReleaseShownPaper() {
  if (gObjectivesPaper == nullptr)
    return;
  cPaper* shown = gObjectivesPaper;
  gObjectivesPaper = nullptr;
  gShowingNote = false;
  shown->ReleaseMovers();
}

// A paper of the two: the size, the pause outside a network game, the text rectangle inside its
// margins, the skin, and its place between the desktop's bars.
cPaper* NewNotePaper(int32_t width, int32_t height, int32_t textLeft) {
  cPaper* paper = gBook.NewPaper();
  gObjectivesPaper = paper;
  paper->SetRect(width, height, kPaperNoScrollBar | ModalPaperFlags(), 0);
  paper->SetSkin("script/image/Informace.bmp", "", true);
  paper->client = sElementRect{textLeft, 30, width - 30, height - 30};
  PlaceModalPaper(*paper, width, height);
  return paper;
}

void AddHeading(cPaper& paper, const std::string& text) {
  paper.AddText(text, true, NoteEga(1), MarkupFont12x22(), 0, 0);
}

void AddOkButton(cPaper& paper, cComButton::ButtonCallback action, void* userData) {
  if (cComButton* ok = MenuPaper::Build(kMenuSkin4, Text("lOk"), action, kOkWidth)) {
    ok->UserData = userData;
    paper.AddElement(ok);
  }
}

// Takes the note out of the info and tip list; null when the list no longer holds it.
std::unique_ptr<cNote> TakeFromInfoList(const cNote* note) {
  for (std::unique_ptr<cNote>* link = &gNotes.infoList; *link; link = &(*link)->next)
    if (link->get() == note) {
      std::unique_ptr<cNote> taken = std::move(*link);
      *link = std::move(taken->next);
      return taken;
    }
  return nullptr;
}

// A note that was read goes with its icon.
void RemoveReadNote(const cNote* note) {
  std::unique_ptr<cNote> taken = TakeFromInfoList(note);
  if (taken && taken->iconPaper != nullptr)
    taken->iconPaper->closeRequest = 1;
}

// The trigger still stands in the trigger manager: a deleted trigger's object is freed, and an
// objective keeps only a plain reference to it.
bool TriggerHeld(const Trigger* trigger) {
  for (const TriggerEntry& entry : gTriggerManager.table)
    if (entry.trigger.Get() == trigger)
      return !entry.trigger->deleted;
  return false;
}

void CompleteByTriggers(cNote* list) {
  for (; list != nullptr; list = list->next.get())
    if (list->done == 0 && list->trigger != nullptr && TriggerHeld(list->trigger) && list->trigger->lastResult)
      list->SetDone();
}

// The icon of a note in its slot above the bottom bar, sliding in from the screen's right edge
// while the game runs.
void MakeNoteIcon(cNote& note, int32_t slotX, float sx, float sy) {
  const int32_t screenWidth = gDisplay.BackBuffer.width, screenHeight = gDisplay.BackBuffer.height;
  const cPaper* bottomLeft = gDesktop->barPapers[cDesktop::kBarBottomLeft];
  cPaper* paper = gBook.NewPaper();
  paper->SetBackground("script/image/IkonForWork.bmp", 0, 0);
  note.iconPaper = paper;
  paper->x = static_cast<int32_t>(static_cast<float>(slotX) * sx);
  paper->y = static_cast<int32_t>(
      static_cast<float>(screenHeight - (bottomLeft != nullptr ? bottomLeft->displayHeight : 0)) - 20.0f * sy);
  cComButton* button = paper->AddButton(kNoteIconSide, kNoteIconSide, 9, 10, 0, nullptr, nullptr, nullptr, nullptr);
  button->OnClick = &Objectives::OnNoteIconClicked;
  button->UserData = &note;
  paper->displayWidth = static_cast<int32_t>(static_cast<float>(paper->displayWidth) * sx);
  paper->displayHeight = static_cast<int32_t>(static_cast<float>(paper->displayHeight) * sy);
  const bool info = note.kind == kNoteInfo;
  Image* normal = gBook.LoadImage(info ? "script/ikony/Note.bmp" : "script/ikony/Tutorial.bmp");
  Image* lit = gBook.LoadImage(info ? "script/ikony/Note1.bmp" : "script/ikony/Tutorial1.bmp");
  button->AddPictureChild(0, normal, 0, 0, kNoteIconSide, kNoteIconSide, 1, 0, 0);
  button->AddPictureChild(1, lit, 0, 0, kNoteIconSide, kNoteIconSide, 1, 0, 0);
  button->AddPictureChild(2, lit, 2, 2, kNoteIconSide - 2, kNoteIconSide - 2, 1, 0, 0);
  paper->SetMover(kIconSlideMs, screenWidth, kKeepCoordinate, kKeepCoordinate, kKeepCoordinate, false);
  paper->mover->runsWithGame = 1;
  button->Width += 6;
  button->Height += 6;
  paper->dirty = 1;
}

// ViewUkoly: the objectives paper; no result.
int32_t NativeViewUkoly(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  Objectives::View();
  return 0;
}

void OnInfoListFreed(bool reset) {
  if (gObjectivesPaper == nullptr || !(reset || gShowingNote))
    return;
  // The note paper's button would name a freed note; a reset also ends the objectives paper,
  // whose papers the display's release is about to destroy.
  gObjectivesPaper->closeRequest = 1;
  gObjectivesPaper = nullptr;
  gShowingNote = false;
}

} // namespace

namespace Objectives {

void View() {
  gDesktop->Disable();
  ReleaseShownPaper();

  cFont* const lineFont = MarkupFont10x18();
  int32_t height = 130;
  for (const cNote* note = gNotes.mainList.get(); note != nullptr; note = note->next.get())
    height += MeasuredHeight(lineFont, " - " + note->text, kObjectiveWidth);
  const bool optional = gNotes.optionalList != nullptr;
  if (optional) {
    height += 100;
    for (const cNote* note = gNotes.optionalList.get(); note != nullptr; note = note->next.get())
      height += MeasuredHeight(lineFont, " - " + note->text, kObjectiveWidth);
  }

  cPaper& paper = *NewNotePaper(kViewWidth, height + 60, 50);
  AddHeading(paper, Text("lHlavniUkoly"));
  paper.NewGroup(0, 0);
  // Each objective on its line, shifted 20 pixels left to a dash; one done is grey and ends
  // with the done mark.
  const std::string indent = "<RELA(-20,0)>- ";
  std::string lines;
  for (const cNote* note = gNotes.mainList.get(); note != nullptr; note = note->next.get()) {
    lines += indent + (note->done != 0 ? "<EGA(8)>" : "<EGA(0)>") + note->text;
    if (note->done != 0)
      lines += kDoneMark;
    lines += "<BR>";
  }
  paper.AddText(lines, false, NoteEga(0), lineFont, 0, 0);
  if (optional) {
    paper.NewGroup(0, 0);
    AddHeading(paper, Text("lNepovineUkoly"));
    paper.NewGroup(0, 0);
    std::string optionalLines;
    for (const cNote* note = gNotes.optionalList.get(); note != nullptr; note = note->next.get()) {
      optionalLines += indent;
      if (note->done != 0)
        optionalLines += "<EGA(8)>";
      optionalLines += note->text;
      if (note->done != 0) {
        optionalLines += "<EGA(0)>";
        optionalLines += kDoneMark;
      }
      optionalLines += "<BR>";
    }
    paper.AddText(optionalLines, false, NoteEga(0), lineFont, 0, 0);
  }
  paper.NewGroup(0, 0);
  AddOkButton(paper, &OnViewClosed, nullptr);
  paper.dirty = 1;
  if (gGame.ModalState != 0)
    gGame.ModalState = 3;
}

void ShowNote(cNote* note) {
  if (note == nullptr)
    return;
  if (!note->function.empty()) {
    const std::string function = note->function;
    RunScriptFile((gScriptFileGlobals.ScriptFile + ".scr").c_str(), function.c_str());
    // The function may have cleared the list or loaded a map: a note no longer in the list
    // is gone.
    bool held = false;
    for (const cNote* look = gNotes.infoList.get(); look != nullptr && !held; look = look->next.get())
      held = look == note;
    if (!held)
      return;
  }
  if (note->text.empty()) {
    RemoveReadNote(note);
    return;
  }
  gDesktop->Disable();
  ReleaseShownPaper();

  std::string title = Text(note->kind == kNoteTip ? "lTyp" : "lUpozorneni");
  if (!note->caption.empty())
    title += ": " + note->caption;
  int32_t titleWidth = 0, titleHeight = 0;
  NoteMeasure(MarkupFont12x22(), title, gDisplay.BackBuffer.width - 60, true, titleWidth, titleHeight);
  const int32_t width = std::max(titleWidth, 350);
  const int32_t textHeight = MeasuredHeight(MarkupFont10x18(), note->text, width);

  cPaper& paper = *NewNotePaper(width + 90, titleHeight + textHeight + 170, 30);
  gShowingNote = true;
  AddHeading(paper, title);
  paper.NewGroup(0, 0);
  paper.AddText(note->text, true, NoteEga(0), MarkupFont10x18(), 0, 0);
  paper.NewGroup(0, 0);
  AddOkButton(paper, &OnNoteClosed, note);
  paper.dirty = 1;
}

void OnViewClosed(cComButton* button) {
  if (button != nullptr && button->paper != nullptr)
    button->paper->closeRequest = 1;
  gObjectivesPaper = nullptr;
  gShowingNote = false;
  gDesktop->Enable();
}

void OnNoteClosed(cComButton* button) {
  if (button == nullptr)
    return;
  // Only a note the list still holds is removed: a freed list closes this paper itself.
  RemoveReadNote(static_cast<const cNote*>(button->UserData));
  if (button->paper != nullptr)
    button->paper->closeRequest = 1;
  if (gObjectivesPaper != nullptr)
    gObjectivesPaper->closeRequest = 1;
  gObjectivesPaper = nullptr;
  gShowingNote = false;
}

void OnNoteIconClicked(cComButton* button) {
  if (button != nullptr)
    ShowNote(static_cast<cNote*>(button->UserData));
}

} // namespace Objectives

bool IsObjectivesPaperOpen() { return gObjectivesPaper != nullptr; }

void cNotes::Refresh() {
  const float sx = static_cast<float>(gDisplay.BackBuffer.width) / 1280.0f;
  const float sy = static_cast<float>(gDisplay.BackBuffer.height) / 1024.0f;
  const bool mainBar = gDesktop->moneyText != nullptr;
  int32_t slotX = kFirstIconSlot;
  int32_t count = 0;
  for (cNote* note = infoList.get(); note != nullptr; note = note->next.get()) {
    if (note->iconPaper == nullptr && mainBar && count < kIconLimit && StepTimerRunning())
      MakeNoteIcon(*note, slotX, sx, sy);
    const int32_t slotPlace = static_cast<int32_t>(static_cast<float>(slotX) * sx);
    if (cPaper* icon = note->iconPaper; icon != nullptr && icon->mover == nullptr && icon->x != slotPlace)
      icon->SetMover(kIconSlideMs, icon->x, icon->y, slotPlace, icon->y, false);
    if (note->iconPaper != nullptr && !mainBar) {
      // The icon comes back once the main bar is shown again.
      note->iconPaper->closeRequest = 1;
      note->iconPaper = nullptr;
    }
    slotX += kIconSlotStep;
    ++count;
  }
  CompleteByTriggers(optionalList.get());
  CompleteByTriggers(mainList.get());
}

void cNotes::DisableIcons() {
  for (cNote* note = infoList.get(); note != nullptr; note = note->next.get())
    if (note->iconPaper != nullptr)
      note->iconPaper->DisableAll();
}

void cNotes::EnableIcons() {
  for (cNote* note = infoList.get(); note != nullptr; note = note->next.get())
    if (note->iconPaper != nullptr)
      note->iconPaper->EnableAll();
}

void InstallNotePapers() {
  gNoteServices.closeIconPaper = [](cPaper* paper) { paper->closeRequest = 1; };
  gNoteServices.infoListFreed = &OnInfoListFreed;
  InstallNativeBody("ViewUkoly", &NativeViewUkoly);
}

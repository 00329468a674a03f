// The mission notes: freeing the lists, the objective list operations and the saved forms of a
// note chain and of the list object.
#include "Kelmarod/notes.h"

#include "utils/serialarchive.h"

#include <utility>
#include <vector>

NoteServices gNoteServices;
cNotes gNotes;

namespace {

void InfoListFreed(bool reset) {
  if (gNoteServices.infoListFreed != nullptr)
    gNoteServices.infoListFreed(reset);
}

void CloseIcon(cNote& note) {
  if (note.iconPaper != nullptr && gNoteServices.closeIconPaper != nullptr)
    gNoteServices.closeIconPaper(note.iconPaper);
}

// Reads the class name of an object reference and makes the note it names; null for the empty
// name. Only a note is taken: a name without a prototype, or whose prototype is not a note, is
// refused as a mismatching class (-2) before anything of its record is read.
std::unique_ptr<cNote> MakeReferencedNote(SerialArchive& archive) {
  std::string name;
  archive.SerializeString(name);
  if (name.empty())
    return nullptr;
  auto* prototype = dynamic_cast<cNote*>(archive.FindPrototype(name));
  if (prototype == nullptr)
    throw -2;
  return std::unique_ptr<cNote>(static_cast<cNote*>(prototype->CreateInstance()));
}

// A list head as an object reference.
void SerializeHead(SerialArchive& archive, std::unique_ptr<cNote>& head) {
  if (!archive.IsLoading()) {
    cSerializable* note = head.get();
    archive.SerializeObjectPtr(note);
    return;
  }
  std::unique_ptr<cNote> note = MakeReferencedNote(archive);
  if (note)
    note->Serialize(archive);
  head = std::move(note);
}

} // namespace

// ---- cNote -------------------------------------------------------------------------------------

cNote::~cNote() {
  std::unique_ptr<cNote> rest = std::move(next);
  while (rest)
    rest = std::move(rest->next);
}

void cNote::Clear() {
  id = 0;
  caption.clear();
  text.clear();
  done = 0;
  trigger = nullptr;
  kind = 0;
  function.clear();
}

void cNote::FreeChain() {
  std::vector<std::unique_ptr<cNote>> behind;
  for (std::unique_ptr<cNote> note = std::move(next); note;) {
    std::unique_ptr<cNote> rest = std::move(note->next);
    behind.push_back(std::move(note));
    note = std::move(rest);
  }
  while (!behind.empty()) {
    CloseIcon(*behind.back());
    behind.pop_back();
  }
  CloseIcon(*this);
}

void cNote::SerializeFields(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(id);
  archive.SerializeString(caption);
  archive.SerializeString(text);
  SerializeFlag(archive, done);
  archive.SerializeString(function);
  archive.SerializeDword(kind);
  uint32_t triggerId = 0;
  if (!archive.IsLoading() && trigger != nullptr && gNoteServices.triggerId != nullptr)
    triggerId = gNoteServices.triggerId(trigger);
  archive.SerializeDword(triggerId);
  if (archive.IsLoading()) {
    trigger = nullptr;
    if (triggerId != 0 && gNoteServices.findTrigger != nullptr)
      trigger = gNoteServices.findTrigger(triggerId);
  }
}

void cNote::Serialize(SerialArchive& archive) {
  // Each note's record ends with the next note as an object reference, so the chain is one
  // nesting in the stream; it is written and read here in a loop.
  SerializeFields(archive);
  if (!archive.IsLoading()) {
    for (cNote* note = next.get(); note != nullptr; note = note->next.get()) {
      archive.SerializeStringOut(note->GetTypeName());
      note->SerializeFields(archive);
    }
    archive.SerializeStringOut(std::string());
    return;
  }
  next.reset();
  std::unique_ptr<cNote>* link = &next;
  while (std::unique_ptr<cNote> note = MakeReferencedNote(archive)) {
    // Linked before it is read: a failure further on frees it with the rest of the chain.
    *link = std::move(note);
    (*link)->SerializeFields(archive);
    link = &(*link)->next;
  }
}

// ---- cNotes ------------------------------------------------------------------------------------

void cNotes::FreeList(std::unique_ptr<cNote>& head) {
  if (!head)
    return;
  head->FreeChain();
  head.reset();
}

void cNotes::Reset() {
  FreeList(mainList);
  FreeList(optionalList);
  FreeList(infoList);
  flag = 1;
  InfoListFreed(true);
}

cNote* cNotes::Append(std::unique_ptr<cNote>& head, std::unique_ptr<cNote> note) {
  std::unique_ptr<cNote>* link = &head;
  while (*link)
    link = &(*link)->next;
  *link = std::move(note);
  return link->get();
}

int32_t cNotes::Count(const cNote* head) {
  int32_t n = 0;
  for (; head != nullptr; head = head->next.get())
    ++n;
  return n;
}

void cNotes::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  if (archive.IsLoading()) {
    FreeList(mainList);
    FreeList(optionalList);
    FreeList(infoList);
    InfoListFreed(false);
  }
  SerializeHead(archive, mainList);
  SerializeHead(archive, optionalList);
  SerializeHead(archive, infoList);
  SerializeFlag(archive, flag);
}

// ---- Objectives --------------------------------------------------------------------------------

namespace {

cNote* AddObjective(std::unique_ptr<cNote>& list, int32_t kind, const std::string& text, Trigger* trigger) {
  auto note = std::make_unique<cNote>();
  note->id = static_cast<uint32_t>(cNotes::Count(list.get())) + 1;
  note->kind = kind;
  note->text = text;
  note->trigger = trigger;
  return cNotes::Append(list, std::move(note));
}

cNote* AddMessage(int32_t kind, const std::string& caption, const std::string& text) {
  auto note = std::make_unique<cNote>();
  note->kind = kind;
  note->caption = caption;
  note->text = text;
  return cNotes::Append(gNotes.infoList, std::move(note));
}

void SetDone(cNote* list, uint32_t id) {
  for (; list != nullptr; list = list->next.get())
    if (list->id == id)
      list->SetDone();
}

} // namespace

namespace Objectives {

cNote* AddMain(const std::string& text, Trigger* trigger) {
  return AddObjective(gNotes.mainList, kNoteMainObjective, text, trigger);
}

cNote* AddOptional(const std::string& text, Trigger* trigger) {
  return AddObjective(gNotes.optionalList, kNoteOptionalObjective, text, trigger);
}

cNote* AddInfo(const std::string& caption, const std::string& text) {
  return AddMessage(kNoteInfo, caption, text);
}

cNote* AddTip(const std::string& caption, const std::string& text) {
  return AddMessage(kNoteTip, caption, text);
}

void SetMainDone(uint32_t id) { SetDone(gNotes.mainList.get(), id); }

void SetOptionalDone(uint32_t id) { SetDone(gNotes.optionalList.get(), id); }

void Clear() {
  cNotes::FreeList(gNotes.mainList);
  cNotes::FreeList(gNotes.optionalList);
}

void ClearInfoTips() {
  cNotes::FreeList(gNotes.infoList);
  InfoListFreed(false);
}

} // namespace Objectives

// The mission notes: objectives (main and optional), infos and tips that a mission script adds
// for the player, kept in one global list object that is saved with the game. The papers that
// show them and the icons of infos and tips belong to the interface; this is the records, the
// list operations and the saved forms.
#pragma once

#include "utils/serializable.h"

#include <cstdint>
#include <memory>
#include <string>

class Trigger;
class cPaper;

enum NoteKind : int32_t {
  kNoteMainObjective = 1,
  kNoteOptionalObjective = 2,
  kNoteTip = 3,
  kNoteInfo = 4,
};

// What the notes need of the mission triggers and of the interface, set by their owners at
// start-up. Unset: no trigger is found, a trigger's id is 0 and an icon paper is left alone.
struct NoteServices {
  // The trigger of the trigger manager with this id, or null.
  Trigger* (*findTrigger)(uint32_t id) = nullptr;
  // The id of a trigger in the trigger manager.
  uint32_t (*triggerId)(const Trigger* trigger) = nullptr;
  // Asks the interface to close a note's icon paper on its next input pass.
  void (*closeIconPaper)(cPaper* paper) = nullptr;
  // Tells the interface that the info and tip list was freed, so that a note paper still open
  // closes before its button can name a freed note. A reset (map loading, the release of the
  // display resources) closes and forgets the objectives paper too.
  void (*infoListFreed)(bool reset) = nullptr;
};
extern NoteServices gNoteServices;

// One note. It owns the notes that follow it in its list.
class cNote : public cSerializable {
public:
  cNote() = default;
  // Frees the rest of the chain one note at a time, so a long list never deepens the stack.
  ~cNote() override;
  cNote(const cNote&) = delete;
  cNote& operator=(const cNote&) = delete;

  std::string GetTypeName() override { return "cNote"; }
  // Version byte 1, id, caption, text, done, function, kind, trigger id and the rest of the
  // chain as nested notes. The chain is walked in a loop, not by recursion; a following object
  // that is not a note is refused (-2).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cNote; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Empties the three texts and zeroes id, done, kind and the trigger; the chain behind the
  // note stays with it.
  void Clear() override;

  void SetDone() { done = 1; }
  // Frees the notes that follow this one, the last first, asking each icon paper to close;
  // the caller frees the note itself.
  void FreeChain();

  uint32_t id = 0;
  std::string caption;
  std::string text;
  uint8_t done = 0;
  Trigger* trigger = nullptr; // not owned
  int32_t kind = 0;
  std::string function;
  std::unique_ptr<cNote> next;
  cPaper* iconPaper = nullptr; // not owned, not saved

private:
  // The note's own fields, without the chain.
  void SerializeFields(SerialArchive& archive);
};

// The three lists of notes.
class cNotes : public cSerializable {
public:
  cNotes() = default;
  ~cNotes() override = default;
  cNotes(const cNotes&) = delete;
  cNotes& operator=(const cNotes&) = delete;

  std::string GetTypeName() override { return "cNotes"; }
  // Version byte 1, the three list heads as object references, the flag as a bool. Loading
  // frees the lists first; a head that is not a note is refused (-2).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cNotes; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Reset(); }

  // Frees all three lists and sets the flag to 1.
  void Reset();
  // The interface's part, run by the in-game desktop: every frame the icons of the infos and
  // tips (at most seven, sliding in from the right, closing up when a note goes) and the
  // objectives whose linked trigger's last test held, which become done; the icons' buttons
  // disabled and enabled with the desktop.
  void Refresh();
  void DisableIcons();
  void EnableIcons();
  // Frees one list, asking every icon paper of it to close.
  static void FreeList(std::unique_ptr<cNote>& head);
  // Appends a note at the end of a list.
  static cNote* Append(std::unique_ptr<cNote>& head, std::unique_ptr<cNote> note);
  static int32_t Count(const cNote* head);

  std::unique_ptr<cNote> mainList;
  std::unique_ptr<cNote> optionalList;
  std::unique_ptr<cNote> infoList; // infos and tips, in order of arrival
  uint8_t flag = 1;
};

extern cNotes gNotes;

// The list operations behind the objective natives, on gNotes.
namespace Objectives {
// A main objective numbered after those already in the main list.
cNote* AddMain(const std::string& text, Trigger* trigger);
cNote* AddOptional(const std::string& text, Trigger* trigger);
// An info; the caller sets its function.
cNote* AddInfo(const std::string& caption, const std::string& text);
cNote* AddTip(const std::string& caption, const std::string& text);
// Marks every objective of the list with the id as done.
void SetMainDone(uint32_t id);
void SetOptionalDone(uint32_t id);
// Frees the main and the optional list.
void Clear();
void ClearInfoTips();
} // namespace Objectives

// The mission notes: the list operations behind the objective natives, freeing with the icon
// papers asked to close, the byte-exact saved forms of the list object and its note chains,
// refused versions and foreign objects, and chains far longer than any nesting limit.
#include "Kelmarod/gtimer.h"
#include "Kelmarod/notes.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

// The trigger type belongs to the mission triggers; the notes only hold and pass pointers.
class Trigger {
public:
  // Saved notes carry this id in place of the pointer, with 0 for no trigger; the fixture hands
  // out 1 to 8, so gTriggers[4] is saved as 5.
  uint32_t id = 0;
};

namespace {

Trigger gTriggers[8];
std::vector<cPaper*> gClosedPapers;

Trigger* FindTrigger(uint32_t id) {
  for (Trigger& t : gTriggers)
    if (t.id == id)
      return &t;
  return nullptr;
}

// Makes distinct addresses that are only compared and never followed: Paper(1) is 0x1010. The
// close service of the fixture just records them.
cPaper* Paper(int n) { return reinterpret_cast<cPaper*>(static_cast<uintptr_t>(0x1000 + n * 16)); }

struct NotesTest : testing::Test {
  NoteServices saved;
  void SetUp() override {
    saved = gNoteServices;
    for (uint32_t i = 0; i < 8; ++i)
      gTriggers[i].id = i + 1;
    gNoteServices.findTrigger = &FindTrigger;
    gNoteServices.triggerId = [](const Trigger* t) { return t->id; };
    gNoteServices.closeIconPaper = [](cPaper* p) { gClosedPapers.push_back(p); };
    // TearDown frees lists after the checks and may add papers to the record, so it is emptied at
    // the start of each test.
    gClosedPapers.clear();
    gNotes.Reset();
  }
  void TearDown() override {
    // The lists go first, while the recording service is still in place; the restored one would be
    // given the made-up paper addresses.
    gNotes.Reset();
    gNoteServices = saved;
  }
};

// The body of one note, followed by the reference to the next (the empty name for none).
std::string NoteBody(uint32_t id, const std::string& caption, const std::string& text, bool done,
                     const std::string& function, int32_t kind, uint32_t trigger, const std::string& next) {
  // The next reference comes last in the body, so a saved chain is nested text: each note holds
  // the whole rest of the chain.
  return Bytes({1}) + U32(id) + Str(caption) + Str(text) + Bool(done) + Str(function) + U32(kind) +
         U32(trigger) + next;
}
std::string Ref(const std::string& body) { return Str("cNote") + body; }
const std::string kNone = Str("");

TEST_F(NotesTest, ObjectivesCountPerListAndInfosAndTipsShareOneList) {
  // Main and optional objectives are numbered apart, each from 1, while infos and tips keep id 0.
  EXPECT_EQ(Objectives::AddMain("a", nullptr)->id, 1u);
  EXPECT_EQ(Objectives::AddOptional("o", &gTriggers[0])->id, 1u);
  EXPECT_EQ(Objectives::AddMain("b", nullptr)->id, 2u);
  cNote* third = Objectives::AddMain("c", &gTriggers[4]);
  EXPECT_EQ(third->id, 3u);
  EXPECT_EQ(third->kind, kNoteMainObjective);
  EXPECT_EQ(third->trigger, &gTriggers[4]);
  cNote* info = Objectives::AddInfo("Cap", "Body");
  cNote* tip = Objectives::AddTip("", "Hint");
  EXPECT_EQ(info->kind, kNoteInfo);
  EXPECT_EQ(tip->kind, kNoteTip);
  EXPECT_EQ(info->id + tip->id, 0u);
  EXPECT_EQ(gNotes.infoList.get(), info);
  EXPECT_EQ(info->next.get(), tip);

  // Every objective with the id is marked; an unknown id changes nothing.
  gNotes.mainList->next->id = 3;
  Objectives::SetMainDone(3);
  Objectives::SetOptionalDone(7);
  EXPECT_EQ(gNotes.mainList->done, 0);
  EXPECT_EQ(gNotes.mainList->next->done, 1);
  EXPECT_EQ(third->done, 1);
  EXPECT_EQ(gNotes.optionalList->done, 0);

  Objectives::Clear();
  EXPECT_FALSE(gNotes.mainList || gNotes.optionalList);
  EXPECT_TRUE(gNotes.infoList);
  EXPECT_EQ(Objectives::AddMain("again", nullptr)->id, 1u) << "clearing restarts the count";
  Objectives::ClearInfoTips();
  EXPECT_FALSE(gNotes.infoList);
}

TEST_F(NotesTest, FreeingAListAsksEveryIconPaperToCloseLastFirst) {
  // The third note has no icon paper and asks nothing to close.
  for (int i = 1; i <= 4; ++i)
    Objectives::AddInfo("", "i")->iconPaper = i == 3 ? nullptr : Paper(i);
  Objectives::AddMain("m", nullptr)->iconPaper = Paper(9);
  gNotes.flag = 0;
  gNotes.Reset();
  // The main list is freed before the info list, and within a list the tail goes first: 9, then 4,
  // 2, 1.
  EXPECT_EQ(gClosedPapers, (std::vector<cPaper*>{Paper(9), Paper(4), Paper(2), Paper(1)}));
  EXPECT_FALSE(gNotes.mainList || gNotes.optionalList || gNotes.infoList);
  EXPECT_EQ(gNotes.flag, 1);
}

TEST_F(NotesTest, TheListObjectSavesItsChainsByteForByteAndLoadsThemBack) {
  Objectives::AddMain("Find the well", nullptr);
  Objectives::AddMain("Hold the ford", &gTriggers[4])->SetDone();
  cNote* info = Objectives::AddInfo("Scout", "Riders seen");
  info->function = "OnScout";
  info->iconPaper = Paper(1);
  Objectives::AddTip("", "Press P");
  gNotes.flag = 0;

  // The second note carries trigger 5, the id of gTriggers[4], and kind 1 for a main objective.
  const std::string mainChain = Ref(NoteBody(1, "", "Find the well", false, "", 1, 0,
                                             Ref(NoteBody(2, "", "Hold the ford", true, "", 1, 5, kNone))));
  const std::string infoChain = Ref(NoteBody(0, "Scout", "Riders seen", false, "OnScout", 4, 0,
                                             Ref(NoteBody(0, "", "Press P", false, "", 3, 0, kNone))));
  // After the version come the main, optional and info chains and the flag. The paper set on the
  // info note leaves no trace in the bytes.
  const std::string expected = Str("cNotes") + Bytes({1}) + mainChain + kNone + infoChain + Bool(false);

  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([](SerialArchive& a) { a.SerializeObject(gNotes); });
  EXPECT_EQ(bytes, expected);

  // Loading replaces what the lists held and finds the trigger again by its id.
  gNotes.Reset();
  // The saved optional chain is empty, so this note shows whether loading clears a list for which
  // nothing was saved.
  Objectives::AddOptional("stale", nullptr);
  // The archive makes loaded objects from registered prototypes by their class name, so cNote must
  // be among them.
  cNote notePrototype;
  cNotes listPrototype;
  EXPECT_EQ(runner.Load(bytes, {&notePrototype, &listPrototype},
                        [](SerialArchive& a) { a.SerializeObject(gNotes); }),
            1);
  EXPECT_FALSE(gNotes.optionalList);
  ASSERT_EQ(cNotes::Count(gNotes.mainList.get()), 2);
  EXPECT_EQ(gNotes.mainList->next->trigger, &gTriggers[4]);
  EXPECT_EQ(gNotes.mainList->next->done, 1);
  EXPECT_EQ(gNotes.infoList->iconPaper, nullptr) << "icon papers are made again by the interface";
  EXPECT_EQ(gNotes.flag, 0);
  EXPECT_EQ(runner.Save([](SerialArchive& a) { a.SerializeObject(gNotes); }), expected);
}

TEST_F(NotesTest, LoadingReadsAnyNonZeroDoneAndDropsAnUnknownTrigger) {
  // No trigger has the id 77, so FindTrigger gives null and the note loads without one.
  const std::string bytes = Str("cNotes") + Bytes({1}) + Ref(NoteBody(1, "", "t", false, "", 1, 77, kNone)) +
                            kNone + kNone + Bool(true);
  std::string withDone = bytes;
  // The done word of the first note: after the list's version, the reference name and the
  // note's version, id, caption and text.
  const size_t doneOffset =
      Str("cNotes").size() + 1 + Str("cNote").size() + 1 + 4 + Str("").size() + Str("t").size();
  // Only one byte of the word is changed, from 0 to 7, and loading turns it into 1.
  withDone[doneOffset] = 7;
  fixtures::ArchiveRunner runner;
  // The list is read into gNotes itself, so no prototype of cNotes is needed.
  cNote notePrototype;
  EXPECT_EQ(runner.Load(withDone, {&notePrototype}, [](SerialArchive& a) { a.SerializeObject(gNotes); }), 1);
  ASSERT_TRUE(gNotes.mainList);
  EXPECT_EQ(gNotes.mainList->done, 1);
  EXPECT_EQ(gNotes.mainList->trigger, nullptr);
}

TEST_F(NotesTest, WrongVersionsAndObjectsThatAreNoNotesAreRefused) {
  cNote notePrototype;
  cNotes listPrototype;
  // Makes cGameTimers a known class name, so its refusal comes from the type and not from a failed
  // lookup.
  cGameTimers timersPrototype;
  const std::vector<cSerializable*> prototypes = {&notePrototype, &listPrototype, &timersPrototype};
  const std::string good = NoteBody(1, "", "a", false, "", 1, 0, kNone);
  std::string badNoteVersion = good;
  badNoteVersion[0] = 2;
  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  };
  // The results are -10 for a version, -2 for a wrong or unknown class and -1 for data that ends
  // early. Version 0 is followed by nothing, so its -10 shows that the version is checked before
  // more is read.
  const Case cases[] = {
      {"list version 2", Str("cNotes") + Bytes({2}) + kNone + kNone + kNone + Bool(true), -10},
      {"list version 0", Str("cNotes") + Bytes({0}), -10},
      {"second note of a chain with version 2",
       Str("cNotes") + Bytes({1}) + Ref(NoteBody(1, "", "a", false, "", 1, 0, Ref(badNoteVersion))), -10},
      {"a head that is another registered class", Str("cNotes") + Bytes({1}) + Str("cNotes") + Bytes({1}),
       -2},
      {"a next that is another registered class",
       Str("cNotes") + Bytes({1}) +
           Ref(NoteBody(1, "", "a", false, "", 1, 0, Str("cGameTimers") + Bytes({1}))),
       -2},
      {"a next of an unknown class",
       Str("cNotes") + Bytes({1}) + Ref(NoteBody(1, "", "a", false, "", 1, 0, Str("cnote"))), -2},
      {"a chain cut short",
       Str("cNotes") + Bytes({1}) + Ref(NoteBody(1, "", "a", false, "", 1, 0, Str("cNote") + Bytes({1}))),
       -1},
  };
  fixtures::ArchiveRunner runner;
  for (const Case& c : cases) {
    cNotes notes;
    EXPECT_EQ(runner.Load(c.bytes, prototypes, [&](SerialArchive& a) { a.SerializeObject(notes); }),
              c.expected)
        << c.what;
    EXPECT_FALSE(notes.mainList) << c.what << ": a failed chain is freed, not kept half read";
  }
}

TEST_F(NotesTest, ChainsLongerThanAnyNestingLimitSaveLoadAndFree) {
  // Far beyond the archive's nesting limit and deep enough to overflow the stack if a chain
  // were walked by recursion.
  constexpr int kSaved = SerialArchive::kMaxObjectNesting * 3;
  cNotes notes;
  for (int i = 0; i < kSaved; ++i)
    cNotes::Append(notes.infoList, std::make_unique<cNote>())->kind = kNoteTip;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(notes); });
  cNotes loaded;
  cNote notePrototype;
  ASSERT_EQ(runner.Load(bytes, {&notePrototype}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
  EXPECT_EQ(cNotes::Count(loaded.infoList.get()), kSaved);

  constexpr int kFreed = 300000;
  auto head = std::make_unique<cNote>();
  // The tail is kept by hand, so each link is added without walking the chain.
  cNote* tail = head.get();
  for (int i = 1; i < kFreed; ++i) {
    tail->next = std::make_unique<cNote>();
    tail = tail->next.get();
  }
  // Plain nested unique_ptr members would destroy the chain by one nested call per note, 300000
  // deep, so the chain has to be taken apart in a loop.
  head.reset();
  loaded.mainList = std::make_unique<cNote>();
  tail = loaded.mainList.get();
  for (int i = 1; i < kFreed; ++i) {
    tail->next = std::make_unique<cNote>();
    tail = tail->next.get();
  }
  // Takes the other way to free a chain, through the list object.
  loaded.Reset();
  EXPECT_FALSE(loaded.mainList);
}

TEST_F(NotesTest, TheRecordsGlue) {
  cNote prototype;
  prototype.id = 4;
  prototype.caption = "c";
  prototype.text = "t";
  prototype.function = "f";
  prototype.done = 1;
  prototype.kind = kNoteInfo;
  prototype.trigger = &gTriggers[0];
  prototype.next = std::make_unique<cNote>();
  // CreateInstance hands over a raw pointer that the caller owns, and the new note must be blank
  // although the prototype is filled.
  std::unique_ptr<cNote> made(static_cast<cNote*>(prototype.CreateInstance()));
  EXPECT_EQ(made->GetTypeName(), "cNote");
  EXPECT_EQ(made->id + made->done + made->kind, 0u);
  EXPECT_EQ(made->caption + made->text + made->function, "");
  EXPECT_EQ(made->trigger, nullptr);
  EXPECT_FALSE(made->next);

  prototype.Clear();
  EXPECT_EQ(prototype.id + prototype.done + prototype.kind, 0u);
  EXPECT_EQ(prototype.caption + prototype.text + prototype.function, "");
  EXPECT_EQ(prototype.trigger, nullptr);
  EXPECT_TRUE(prototype.next) << "the chain behind a cleared note stays owned by it";

  cNotes listPrototype;
  // Set unlike the value of a new list, so the 1 read below cannot have been copied.
  listPrototype.flag = 0;
  cNotes::Append(listPrototype.mainList, std::make_unique<cNote>());
  std::unique_ptr<cNotes> list(static_cast<cNotes*>(listPrototype.CreateInstance()));
  EXPECT_EQ(list->GetTypeName(), "cNotes");
  EXPECT_FALSE(list->mainList || list->optionalList || list->infoList);
  EXPECT_EQ(list->flag, 1);
  // A null instance must be accepted.
  listPrototype.DestroyInstance(nullptr);
}

} // namespace

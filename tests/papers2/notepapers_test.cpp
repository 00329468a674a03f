// The mission notes on the in-game desktop at 1024 x 768: objectives, infos and tips added by a
// script through the natives, the objectives paper and the note papers they open, the note
// icons the desktop's refresh makes in the main loop's idle passes, and the objectives a linked
// trigger completes.
#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/savedgame.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/cursorset.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/texturewriters.h"
#include "fixtures/video/avifixture.h"
#include "main/mainloop.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/comtext.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/notepapers.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "platform/ui/messages.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notepapers_tests {
namespace {

std::string Picture(int32_t width, int32_t height, uint32_t colour) {
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels.assign(static_cast<size_t>(width * height), colour);
  return fixtures::WriteBmp(layout);
}

const char* const kLanguage = "lHlavniUkoly=Objectives\n"
                              "lNepovineUkoly=Optional\n"
                              "lOk=OK\n"
                              "lTyp=Tip\n"
                              "lUpozorneni=Warning\n";

// The map script an info's function runs: one function adds a tip, one clears the infos.
const char* const kMapScript = "function AddAnother() { AddTip(\"Later\", \"Added by the map\"); return 0; }\n"
                               "function ClearAll() { CleatInfoTipy(); return 0; }\n";

constexpr int32_t kBottomHeight = 280;

class NotePapersTest : public InGameTest {
protected:
  ScreenSize Screen() const override { return {1024, 768}; }

  void SetUp() override {
    const std::string folder = "script/1280x1024/";
    dir.WriteFile(folder + "human1.bmp", Picture(1280, 80, 0x2080C0));
    dir.WriteFile(folder + "human2.bmp", Picture(1280, kBottomHeight, 0x404040));
    for (const char* button : {"-speed0.bmp", "-speed1.bmp", "-menu0.bmp", "-menu1.bmp"})
      dir.WriteFile(folder + "human" + button, Picture(40, 30, 0x808080));
    // The strips of a cut-scene.
    dir.WriteFile(folder + "pasek1280-up2.bmp", Picture(1280, 120, 0x101010));
    dir.WriteFile(folder + "pasek1280-down2.bmp", Picture(1280, 260, 0x181818));
    dir.WriteFile("pictures/den-noc.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 48)));
    dir.WriteFile("pictures/ksichtis.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 12)));
    dir.WriteFile("script/image/Informace.bmp", Picture(64, 64, 0x806040));
    dir.WriteFile("script/image/IkonForWork.bmp", Picture(84, 86, 0x303030));
    for (const char* icon : {"Note", "Note1", "Tutorial", "Tutorial1"})
      dir.WriteFile(std::string("script/ikony/") + icon + ".bmp", Picture(66, 66, 0x606060));
    dir.WriteFile("script/image/button4.dds",
                  fixtures::WriteDds16(60, 60, false, std::vector<uint16_t>(60 * 60, 0x07E0)));
    dir.WriteFile("DATA/notes.txt", kLanguage);
    dir.WriteFile("mission.scr", kMapScript);
    fixtures::WriteCursorSet(dir);
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write(dir.File("DATA/names.dbf"));
    InGameTest::SetUp();
    ShowWorld();
    gLang.Load("DATA/notes.txt", false);
    gScriptFileGlobals.ScriptFile = "mission";
    // The game step's timer, which runs while the game does.
    gGame.ClockTimers[0] = gGameClock.AddTimer(100, nullptr, 0);
    Call("DesktopInit(1, 1); return 0;");
    RunFor(900);
  }
  void TearDown() override {
    gNotes.Reset();
    gDesktop->Reset();
    gGame.ClockTimers[0] = nullptr;
    gGame.ModalState = 0;
    gScriptFileGlobals.ScriptFile.clear();
    InGameTest::TearDown();
  }

  void RunFor(uint32_t ms) {
    for (uint32_t spent = 0; spent < ms; spent += 10)
      Pass();
  }
  // Runs the statements as a script function and gives back its result.
  ScriptConstant Call(const std::string& statements) {
    cRefPtr<ScriptScript> kept = script;
    LoadScript("function Run() { " + statements + " }\n");
    ScriptConstant result = CallScript("Run");
    script = kept;
    return result;
  }
  int32_t CallNumber(const std::string& statements) { return Call(statements).intValue; }

  // The text elements of a paper, first to last.
  static std::vector<cComText*> Texts(const cPaper& paper) {
    std::vector<cComText*> texts;
    for (cComBase* e = paper.firstElement; e != nullptr; e = e->next)
      if (auto* text = dynamic_cast<cComText*>(e))
        texts.push_back(text);
    return texts;
  }
  static cComButton* FirstButton(const cPaper& paper) {
    for (cComBase* e = paper.firstElement; e != nullptr; e = e->next)
      if (auto* button = dynamic_cast<cComButton*>(e))
        return button;
    return nullptr;
  }
  // The screen place of the paper's first button's centre, clicked.
  void ClickButtonOf(const cPaper& paper) {
    // One pass lays the paper out.
    Pass();
    const cComButton* button = FirstButton(paper);
    ASSERT_NE(button, nullptr);
    const float sx = static_cast<float>(paper.displayWidth) / static_cast<float>(paper.NativeWidth());
    const float sy = static_cast<float>(paper.displayHeight) / static_cast<float>(paper.NativeHeight());
    Click(paper.x + static_cast<int32_t>(static_cast<float>(button->x + button->Width / 2) * sx),
          paper.y + static_cast<int32_t>(static_cast<float>(button->y + button->Height / 2) * sy));
  }
  // The x of every note's icon paper in list order (-1 without one).
  static std::vector<int32_t> IconPlaces() {
    std::vector<int32_t> places;
    for (const cNote* note = gNotes.infoList.get(); note != nullptr; note = note->next.get())
      places.push_back(note->iconPaper != nullptr ? note->iconPaper->x : -1);
    return places;
  }
  // The height of a line of the objectives as the paper measures it.
  static int32_t LineHeight(const std::string& text) {
    MarkupState& m = Markup();
    cFont* kept = m.currentFont;
    m.currentFont = MarkupFont10x18();
    cMarkupScript object;
    int32_t w = 0, h = 0;
    FormatMarkupText(&object, " - " + text, 350, &w, &h, false, true);
    object.Free();
    m.currentFont = kept;
    return h;
  }
};

TEST_F(NotePapersTest, TheObjectivesPaperListsTheMainObjectivesWithTheDoneOnesGrey) {
  gGame.ModalState = 1;
  Call("AddHlavniUkol(\"Take the hill\", 0); AddHlavniUkol(\"Hold the bridge\", 0); HlavniUkolSplnen(1); "
       "ViewUkoly(); return 0;");
  ASSERT_TRUE(IsObjectivesPaperOpen());
  const cPaper& paper = *gObjectivesPaper;
  EXPECT_EQ(paper.NativeWidth(), 440);
  EXPECT_EQ(paper.NativeHeight(), 190 + LineHeight("Take the hill") + LineHeight("Hold the bridge"));
  EXPECT_EQ(paper.flags & (kPaperPausing | kPaperNoScrollBar), kPaperPausing | kPaperNoScrollBar);
  EXPECT_EQ((std::vector<int32_t>{paper.client.left, paper.client.top, paper.client.right, paper.client.bottom}),
            (std::vector<int32_t>{50, 30, 410, paper.NativeHeight() - 30}));
  // Centred between the top bar (64 high at this size) and the bottom bar (224).
  EXPECT_EQ(paper.x, (1024 - 440) / 2);
  EXPECT_EQ(paper.y, 64 + (768 - paper.NativeHeight() - 224 - 64) / 2);
  // The heading and one list; no optional heading without optional objectives.
  const std::vector<cComText*> texts = Texts(paper);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->MarkupText, "Objectives");
  EXPECT_EQ(texts[1]->MarkupText, "<RELA(-20,0)>- <EGA(8)>Take the hill\x02<BR><RELA(-20,0)>- <EGA(0)>Hold the bridge<BR>");
  EXPECT_EQ(gGame.ModalState, 3);
  EXPECT_EQ(gDesktop->enabled, 0);

  // OK closes it and gives the desktop back.
  ClickButtonOf(paper);
  EXPECT_FALSE(IsObjectivesPaperOpen());
  EXPECT_EQ(gDesktop->enabled, 1);
}

TEST_F(NotePapersTest, OptionalObjectivesAddTheirHeadingAndTheirOwnCount) {
  EXPECT_EQ(CallNumber("AddHlavniUkol(\"a\", 0); AddHlavniUkol(\"b\", 0); return AddNepovinyUkol(\"x\", 0);"), 1);
  // The main list counts on its own across the optional one.
  EXPECT_EQ(CallNumber("return AddHlavniUkol(\"c\", 0);"), 3);
  EXPECT_EQ(CallNumber("NepovinyUkolSplnen(1); return AddNepovinyUkol(\"y\", 0);"), 2);
  Call("ViewUkoly(); return 0;");
  ASSERT_TRUE(IsObjectivesPaperOpen());
  const cPaper& paper = *gObjectivesPaper;
  EXPECT_EQ(paper.NativeHeight(), 190 + 100 + LineHeight("a") + LineHeight("b") + LineHeight("c") +
                                      LineHeight("x") + LineHeight("y"));
  const std::vector<cComText*> texts = Texts(paper);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2]->MarkupText, "Optional");
  EXPECT_EQ(texts[3]->MarkupText,
            "<RELA(-20,0)>- <EGA(8)>x<EGA(0)>\x02<BR><RELA(-20,0)>- y<BR>");
  ClickButtonOf(paper);
  // ClearUkoly starts both counts again; a call with more arguments than the native takes acts
  // with the defaults.
  EXPECT_EQ(CallNumber("ClearUkoly(); AddNepovinyUkol(\"z\", 0); return AddHlavniUkol(\"d\", 0);"), 1);
  EXPECT_EQ(CallNumber("return AddHlavniUkol(\"e\", 0, 9);"), 2);
  ASSERT_NE(gNotes.mainList->next, nullptr);
  EXPECT_EQ(gNotes.mainList->next->text, "");
}

TEST_F(NotePapersTest, ALinkedTriggerCompletesItsObjectiveWhenItsTestHolds) {
  // Kind 1 holds at once: its watched unit is none.
  Call("CreateTrigger(7, 1, 0, 0, \"\", \"\", 0, 0); AddHlavniUkol(\"Linked\", 7); AddHlavniUkol(\"Free\", 8); "
       "return 0;");
  ASSERT_NE(gNotes.mainList->trigger, nullptr);
  EXPECT_EQ(gNotes.mainList->next->trigger, nullptr);
  RunFor(30);
  EXPECT_EQ(gNotes.mainList->done, 1);
  EXPECT_EQ(gNotes.mainList->next->done, 0);
  // A deleted trigger is no longer read: its objective stays as it is.
  Call("AddNepovinyUkol(\"Gone\", 7); DeleteTrigger(7); return 0;");
  RunFor(30);
  EXPECT_EQ(gNotes.optionalList->done, 0);
}

TEST_F(NotePapersTest, EscapeHurriesTheStopStateOnlyOnceTheObjectivesPaperIsClosed) {
  Call("AddHlavniUkol(\"Watch\", 0); ViewUkoly(); return 0;");
  // A cut-scene script stops the game under the open paper.
  gGame.SetStopState(2);
  Key(platform::VK_ESCAPE, 27);
  EXPECT_EQ(gGame.StopState, 2);
  ClickButtonOf(*gObjectivesPaper);
  Key(platform::VK_ESCAPE, 27);
  EXPECT_NE(gGame.StopState, 2);
  gGame.SetStopState(0);
}

TEST_F(NotePapersTest, SevenIconsStandInTheirSlotsAndReadingOneClosesTheGap) {
  std::string adds;
  for (int i = 1; i <= 8; ++i)
    adds += "AddInfo(\"Info " + std::to_string(i) + "\", \"Text " + std::to_string(i) + "\", \"\"); ";
  Call(adds + "return 0;");
  RunFor(800);
  // Slots 330 + 70 i of the 1280-wide layout, scaled by 0.8; the eighth waits.
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{264, 320, 376, 432, 488, 544, 600, -1}));
  const cPaper& first = *gNotes.infoList->iconPaper;
  EXPECT_EQ(first.y, static_cast<int32_t>(768 - 224 - 20 * 0.75f));
  const cComButton* button = FirstButton(first);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Width, 72);

  // The first icon opens its paper: the title names the kind and the caption.
  ClickButtonOf(first);
  ASSERT_TRUE(IsObjectivesPaperOpen());
  const std::vector<cComText*> texts = Texts(*gObjectivesPaper);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->MarkupText, "Warning: Info 1");
  EXPECT_EQ(texts[1]->MarkupText, "Text 1");
  EXPECT_GE(gObjectivesPaper->NativeWidth(), 350 + 90);
  // Reading it removes the note and its icon; the rest slide left and the eighth comes in.
  ClickButtonOf(*gObjectivesPaper);
  EXPECT_FALSE(IsObjectivesPaperOpen());
  EXPECT_EQ(cNotes::Count(gNotes.infoList.get()), 7);
  RunFor(1500);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{264, 320, 376, 432, 488, 544, 600}));
  EXPECT_EQ(gNotes.infoList->caption, "Info 2");
}

TEST_F(NotePapersTest, IconsComeOnlyWhileTheGameRunsAndTheMainBarIsShown) {
  // The main bar comes back after the strips in the console player's race.
  cRaceType human;
  human.Id = 1;
  console->Race = &human;
  gGame.ClockTimers[0]->Pause(1);
  Call("AddTip(\"Hint\", \"Build a farm\"); return 0;");
  RunFor(100);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{-1}));
  gGame.ClockTimers[0]->Resume(1);
  RunFor(800);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{264}));
  // The strips of a cut-scene take the icon away; it comes back with the bar.
  Call("SetSTOP(1); return 0;");
  RunFor(50);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{-1}));
  Call("SetSTOP(0); return 0;");
  RunFor(800);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{264}));
  // The tip's paper has the tip's title.
  ClickButtonOf(*gNotes.infoList->iconPaper);
  ASSERT_TRUE(IsObjectivesPaperOpen());
  EXPECT_EQ(Texts(*gObjectivesPaper)[0]->MarkupText, "Tip: Hint");
  console->Race = nullptr;
}

TEST_F(NotePapersTest, AnInfoWithoutTextRunsItsFunctionAndOpensNothing) {
  Call("AddInfo(\"Run\", \"\", \"AddAnother\"); return 0;");
  RunFor(800);
  ClickButtonOf(*gNotes.infoList->iconPaper);
  EXPECT_FALSE(IsObjectivesPaperOpen());
  // The info went; the map's function added a tip.
  ASSERT_EQ(cNotes::Count(gNotes.infoList.get()), 1);
  EXPECT_EQ(gNotes.infoList->kind, kNoteTip);
  EXPECT_EQ(gNotes.infoList->caption, "Later");
  // A function that frees the list under the info leaves nothing to show.
  Call("AddInfo(\"Clear\", \"Has text\", \"ClearAll\"); return 0;");
  RunFor(800);
  ASSERT_NE(gNotes.infoList->next, nullptr);
  ClickButtonOf(*gNotes.infoList->next->iconPaper);
  EXPECT_FALSE(IsObjectivesPaperOpen());
  EXPECT_EQ(gNotes.infoList, nullptr);
}

TEST_F(NotePapersTest, ANotePaperGivesWayToTheObjectivesAndGoesWithItsList) {
  Call("AddInfo(\"First\", \"Read me\", \"\"); AddHlavniUkol(\"Main\", 0); return 0;");
  RunFor(800);
  ClickButtonOf(*gNotes.infoList->iconPaper);
  ASSERT_TRUE(IsObjectivesPaperOpen());
  cPaper* notePaper = gObjectivesPaper;
  EXPECT_EQ(Texts(*notePaper)[1]->MarkupText, "Read me");
  // The objectives paper replaces it; the note and its icon stay.
  Call("ViewUkoly(); return 0;");
  EXPECT_NE(gObjectivesPaper, notePaper);
  EXPECT_EQ(Texts(*gObjectivesPaper)[0]->MarkupText, "Objectives");
  ASSERT_NE(gNotes.infoList, nullptr);
  EXPECT_NE(gNotes.infoList->iconPaper, nullptr);
  ClickButtonOf(*gObjectivesPaper);

  // Clearing the infos while a note's paper is open closes the paper with them.
  ClickButtonOf(*gNotes.infoList->iconPaper);
  ASSERT_TRUE(IsObjectivesPaperOpen());
  notePaper = gObjectivesPaper;
  Call("CleatInfoTipy(); return 0;");
  EXPECT_FALSE(IsObjectivesPaperOpen());
  EXPECT_EQ(notePaper->closeRequest, 1);
  // The objectives paper stays over a cleared info list, and a reset forgets it.
  Call("ViewUkoly(); return 0;");
  cPaper* view = gObjectivesPaper;
  Call("CleatInfoTipy(); return 0;");
  EXPECT_EQ(gObjectivesPaper, view);
  gNotes.Reset();
  EXPECT_FALSE(IsObjectivesPaperOpen());
  EXPECT_EQ(view->closeRequest, 1);
}

TEST_F(NotePapersTest, TheIconsComeBackAfterASavedGameIsLoaded) {
  Call("AddInfo(\"Kept\", \"Saved with the game\", \"\"); AddTip(\"Hint\", \"Also saved\"); return 0;");
  RunFor(800);
  ASSERT_EQ(IconPlaces(), (std::vector<int32_t>{264, 320}));
  // A saved game holds every player slot.
  for (int32_t slot = 1; slot < gGame.PlayerCount; ++slot)
    if (!gGame.Players[slot])
      map.AddPlayer(slot);
  ASSERT_TRUE(WriteSavedGame("notes.sav"));
  std::vector<const cPaper*> before;
  for (const cNote* note = gNotes.infoList.get(); note != nullptr; note = note->next.get())
    before.push_back(note->iconPaper);
  ASSERT_TRUE(ReadSavedGame("notes.sav"));
  // The loaded notes have no icons yet; the first frames give them theirs.
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{-1, -1}));
  for (const cPaper* paper : before)
    EXPECT_EQ(paper->closeRequest, 1) << "the icons of the notes the load replaced close";
  RunFor(800);
  EXPECT_EQ(IconPlaces(), (std::vector<int32_t>{264, 320}));
  EXPECT_EQ(gNotes.infoList->caption, "Kept");
}

} // namespace

}  // namespace notepapers_tests

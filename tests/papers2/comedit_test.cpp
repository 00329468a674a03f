// The edit box: what it does with the last typed character (a table of keys), the caret that
// the process clock blinks, the texture font it falls back to, the redraw decision, and what
// the paper's factory sets. The caret is read back from the screen.
#include "papers2/comedit.h"

#include "fixtures/manualclock.h"
#include "markuptest.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

namespace {

// The box reads global state, so each test starts with the process clock and the game clock at 0
// and no key waiting. A key or time left by an earlier test would change the results.
class EditBoxTest : public MarkupTest {
protected:
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;

  void SetUp() override {
    MarkupTest::SetUp();
    // The call returns the source it replaces, which TearDown needs to put back.
    previousClock = platform::SetClockSource(&clock);
    clock.Set(0);
    gGameClock.now = 0;
    gLastChar = 0;
  }
  void TearDown() override {
    // The book is emptied while the manual clock is still installed. The old source returns
    // afterwards, because the manual clock is a member and dies with the fixture.
    gBook.Clear();
    gLastChar = 0;
    gGameClock.now = 0;
    platform::SetClockSource(previousClock);
    MarkupTest::TearDown();
  }
  // Signed because Setup takes the colour as int32_t, where -1 selects the current markup colour
  // instead.
  static int32_t White() { return static_cast<int32_t>(Pixel(0xFFFFFF)); }
};

TEST_F(EditBoxTest, TypedCharactersAsATableOverTheLastCharacter) {
  struct Case {
    const char* name;
    const char* text;
    int32_t maxLength;
    // False means that the initial text is still untouched, so that the first key replaces it
    // instead of adding to it.
    bool typed;
    uint8_t key;
    const char* after;
    uint8_t left; // what stays in gLastChar
  };
  // A key the box uses is cleared to 0; one it refuses stays for others to read. Row six shows
  // both rules: the first key empties "xy", then the backspace finds nothing to remove and 8
  // remains.
  const Case cases[] = {
      {"a fourth letter of three stays", "abc", 3, true, 'd', "abc", 'd'},
      {"a letter is appended", "ab", 3, true, 'c', "abc", 0},
      {"backspace removes the last", "ab", 3, true, 8, "a", 0},
      {"backspace on an empty box stays", "", 3, true, 8, "", 8},
      {"the first key empties the initial text", "xy", 5, false, 'a', "a", 0},
      {"so does a first backspace, which then stays", "xy", 5, false, 8, "", 8},
      {"no key leaves the initial text", "xy", 5, false, 0, "xy", 0},
      {"Enter is left for buttons", "ab", 5, true, 13, "ab", 13},
      {"Escape is left for buttons", "ab", 5, true, 27, "ab", 27},
      {"Tab is left for buttons", "ab", 5, true, 9, "ab", 9},
      {"30 is no character", "ab", 5, true, 30, "ab", 30},
      {"31 is one", "ab", 5, true, 31, "ab\x1f", 0},
      {"F1 is typed", "", 5, true, 241, "\xf1", 0},
      {"F12 is typed", "", 5, true, 252, "\xfc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cComEdit edit;
    edit.Setup(c.text, c.maxLength, White(), MarkupFont7x13(), 0, 0);
    // Set after Setup so that the row decides whether this is the first key.
    edit.Typed = c.typed ? 1 : 0;
    gLastChar = c.key;
    edit.OnMouse(0, 0);
    EXPECT_EQ(edit.EditText, c.after);
    EXPECT_EQ(gLastChar, c.left);
    // Even a refused key counts as typing; only the row without a key keeps 0.
    EXPECT_EQ(edit.Typed, c.typed || c.key != 0 ? 1 : 0);
    edit.Release();
  }
}

TEST_F(EditBoxTest, SetupCutsTheTextTakesTheCurrentColourAndFontAndNeverHasANegativeLength) {
  cComEdit edit;
  m().currentColour = 4321;
  // The colour -1 and the null font select the markup's current ones, and the limit of 4 cuts
  // "abcdef" to "abcd".
  edit.Setup("abcdef", 4, -1, nullptr, 7, 9);
  EXPECT_EQ(edit.type, kElementEdit);
  EXPECT_EQ(edit.EditText, "abcd");
  EXPECT_EQ(edit.EditColour, 4321);
  EXPECT_EQ(edit.EditFont, m().currentFont);
  EXPECT_EQ(edit.x, 7);
  EXPECT_EQ(edit.y, 9);
  cComEdit negative;
  negative.Setup("abc", -5, 1, nullptr, 0, 0);
  // The limit -5 becomes 0, so the text is cut to nothing and the 'a' below is refused and stays
  // in gLastChar.
  EXPECT_EQ(negative.MaxLength, 0);
  EXPECT_EQ(negative.EditText, "");
  gLastChar = 'a';
  negative.Typed = 1;
  negative.OnMouse(0, 0);
  EXPECT_EQ(negative.EditText, "");
  EXPECT_EQ(gLastChar, 'a');
  negative.Draw(0, 0); // a caret and nothing else
  edit.Release();
  negative.Release();
}

TEST_F(EditBoxTest, TheCaretShowsFor256MillisecondsAndHidesFor256InTheFont7x13) {
  // A 7x13 texture font with a caret glyph.
  fixtures::FontPageLayout page;
  page.cellWidth = 7;
  page.cellHeight = 13;
  // The page holds just the glyphs needed: the two letters of the text and the caret.
  page.rows = {"ab_"};
  page.width = page.height = 256;
  auto [dds, txt] = WriteFont("caret", page, true);
  cFont* f7 = MarkupFont7x13();
  ASSERT_EQ(f7->LoadDDS(dds.c_str(), txt.c_str(), 7, 13), 0);
  cComEdit edit;
  // A surface font is replaced by the texture font.
  edit.Setup("ab", 4, White(), FontOfPage("f08x14s.bmp"), 20, 30);
  RenderTarget& screen = gDisplay.BackBuffer;
  // Whether the cell after the text shows exactly the caret's glyph.
  auto caretDrawn = [&] {
    // The text "ab" takes two cells of 7 pixels, so the caret's cell starts at 20 + 14 = 34.
    // Pixels outside the glyph must be black too, so a hidden caret fails the comparison.
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 7; ++x)
        if ((screen.GetPixelLocked(20 + 14 + x, 30 + y) != 0) != fixtures::GlyphPixel('_', x, y))
          return false;
    return true;
  };
  struct Step {
    uint32_t at;
    bool shown;
  };
  // The times sit on both sides of each switch. 1000 lies in the fourth span, 768 to 1023, where
  // the caret is hidden again.
  const Step steps[] = {{0, true}, {255, true}, {256, false}, {511, false}, {512, true}, {1000, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    clock.Set(s.at);
    // Without clearing, a caret drawn in the step before would still be found.
    screen.FillRect(0, nullptr);
    screen.BeginScene();
    edit.Draw(300, 300); // drawn at the element's own position
    screen.EndScene();
    EXPECT_EQ(edit.CaretShown, s.shown ? 1 : 0);
    EXPECT_EQ(caretDrawn(), s.shown);
  }
  EXPECT_EQ(edit.EditFont, f7);
  EXPECT_EQ(edit.rect.left, 20);
  EXPECT_EQ(edit.rect.top, 30);
  // The width follows the limit, not the text: four letters and one cell for the caret, 5 x 7 = 35
  // pixels.
  EXPECT_EQ(edit.rect.right, 20 + 5 * 7);
  EXPECT_EQ(edit.rect.bottom, 30 + 13);
  edit.Release();
}

TEST_F(EditBoxTest, TheFactoryMarksThePaperAndTheBoxAsksForRedraws) {
  cPaper* paper = gBook.NewPaper();
  paper->SetRect(100, 50, 0, 0);
  gLastChar = 'q';
  cComEdit* edit = paper->AddEdit("ab", 5, White(), nullptr, 3, 4);
  EXPECT_EQ(paper->flags & kPaperHasEdit, kPaperHasEdit);
  EXPECT_EQ(gLastChar, 0) << "a key typed before the box was made is not taken";
  EXPECT_EQ(edit->paper, paper);
  struct Case {
    uint32_t gameClock;
    uint8_t caretShown;
    uint8_t key;
    bool redraw;
  };
  // The decision compares bit 8 of the game clock with the caret of the last draw.
  const Case cases[] = {{0x000, 1, 0, true}, {0x100, 0, 0, true}, {0x000, 0, 0, false},
                        {0x100, 1, 0, false}, {0x100, 1, 'x', true}};
  // With the first key already behind it, the box appends the 'x' of the last row to "ab".
  edit->Typed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gameClock << " " << int(c.caretShown) << " " << int(c.key));
    // Both marks are cleared for each row, so that a redraw asked for by the row before is not
    // counted again.
    edit->dirty = paper->dirty = 0;
    edit->CaretShown = c.caretShown;
    gGameClock.now = c.gameClock;
    gLastChar = c.key;
    edit->OnMouse(0, 0);
    // The box asks for a redraw when the two values differ: at 0x000 bit 8 is clear, so a caret of
    // 1 marks it and 0 does not. In the last row they agree and the key alone causes the redraw.
    EXPECT_EQ(edit->dirty, c.redraw ? 1 : 0);
    EXPECT_EQ(paper->dirty, c.redraw ? 1 : 0);
  }
  edit->direct = 1;
  edit->dirty = 0;
  gLastChar = 'y';
  edit->OnMouse(0, 0);
  EXPECT_EQ(edit->dirty, 0) << "a direct box is drawn every frame anyway";
}

} // namespace

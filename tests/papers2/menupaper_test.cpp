// Menu buttons: the labels of each state with the hot letter's colours, the hot keys of the "OK"
// and "Back" labels typed as the window procedure stores them, the skin's width and frames read
// back from the screen, and a button replaced in its place on its paper.
#include "papers2/menupaper.h"

#include "fixtures/bmpbuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/texturewriters.h"
#include "guitest.h"
#include "markuptest.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/paper.h"
#include "scripting/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int gClicks = 0;
void Clicked(cComButton*) { ++gClicks; }

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

class MenuPaperTest : public MarkupTest {
protected:
  GuiClock gui;

  void SetUp() override {
    MarkupTest::SetUp();
    gui.Start();
    // The light skin: 60 x 60, three bands of 20 rows (the 10x18 labels fit), red on top, green,
    // blue at the bottom.
    std::vector<uint16_t> skin;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x)
        skin.push_back(y < 20 ? kRed : y < 40 ? kGreen : kBlue);
    dir.WriteFile("script/image/button4.dds", fixtures::WriteDds16(60, 60, false, skin));
    dir.WriteFile("script/image/button1.dds", fixtures::WriteDds16(20, 7, false, std::vector<uint16_t>(140, kRed)));
    dir.WriteFile("DATA/menu.txt", "lOk=OK\nlZpet=Back\n");
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write("DATA/names.dbf");
    gLang.Free();
    gLang.Load("DATA/menu.txt", false);
    gClicks = 0;
    gDarkening = 1.0f; // the desktop takes input
    gLastChar = 0;
    gMouseButtons = gMousePrevButtons = 0;
  }
  void TearDown() override {
    gBook.Clear();
    gLang.Free();
    gLastChar = 0;
    gui.Stop();
    MarkupTest::TearDown();
  }

  static std::string Label(const std::vector<cComBase*>& children) {
    auto* text = children.size() == 2 ? dynamic_cast<cComText*>(children[1]) : nullptr;
    return text != nullptr ? text->MarkupText : "?";
  }
  // A paper of 200 x 100 at the screen's corner on a grey background.
  cPaper* NewPaper() {
    fixtures::BmpLayout layout;
    layout.width = 200;
    layout.height = 100;
    layout.bitsPerPixel = 24;
    layout.pixels.assign(200 * 100, 0x808080);
    dir.WriteFile("back.bmp", fixtures::WriteBmp(layout));
    cPaper* paper = gBook.NewPaper();
    paper->SetBackground("back.bmp", 0, 0);
    paper->x = paper->y = 0;
    return paper;
  }
  // The paper laid out and to be drawn whole.
  static void Show(cPaper* paper) {
    paper->Layout();
    paper->dirty = 1;
  }
  // One frame of the desktop's input with the mouse there, then the desktop drawn.
  static void Frame(int32_t x, int32_t y, uint8_t buttons) {
    DesktopFrame(x, y, buttons);
    gBook.UpdateDirty();
    gBook.Draw();
  }
  static uint32_t ScreenPixel(int32_t x, int32_t y) {
    platform::SurfaceLock lock;
    EXPECT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), platform::DD_OK);
    const uint32_t p = gDisplay.BackBuffer.GetPixelLocked(x, y);
    gDisplay.BackBuffer.Unlock();
    return p;
  }
  // The box of the label's pixels in the button at (20, 30): every pixel that is not a frame's
  // colour.
  struct Box {
    int32_t left = 1000, top = 1000, right = -1, bottom = -1;
  };
  static Box LabelBox() {
    Box box;
    for (int32_t y = 30; y < 50; ++y)
      for (int32_t x = 20; x < 80; ++x) {
        const uint32_t p = ScreenPixel(x, y);
        if (p == Colour(kRed) || p == Colour(kBlue))
          continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    return box;
  }
  static uint32_t Colour(uint16_t texel) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, (texel >> 11 & 31) * 255 / 31, (texel >> 5 & 63) * 255 / 63,
                      (texel & 31) * 255 / 31, 255);
  }
};

TEST_F(MenuPaperTest, EachStateGetsItsLabelColoursByStyleAndCallback) {
  struct Case {
    uint32_t style;
    bool callback;
    const char* label;
    const char* normal;
    const char* over; // the pressed label is the over one moved by 2 pixels
    int32_t hotKey;
  };
  const Case cases[] = {
      {1024, false, "S&ave", "<EGA(7)>S<EGA(6)>a<EGA(7)>ve", "<EGA(7)>S<EGA(6)>a<EGA(7)>ve", 'a'},
      {1024, true, "S&ave", "<EGA(15)>S<EGA(14)>a<EGA(15)>ve", "<EGA(15)>S<EGA(6)>a<EGA(15)>ve", 'a'},
      {8, false, "S&ave", "<EGA(8)>S<EGA(6)>a<EGA(8)>ve", "<EGA(8)>S<EGA(6)>a<EGA(8)>ve", 'a'},
      {8, true, "S&ave", "<EGA(15)>S<EGA(14)>a<EGA(15)>ve", "<EGA(0)>S<EGA(6)>a<EGA(0)>ve", 'a'},
      // "&" first: nothing before the hot letter.
      {1024, true, "&Quit", "<EGA(15)><EGA(14)>Q<EGA(15)>uit", "<EGA(15)><EGA(6)>Q<EGA(15)>uit", 'Q'},
      {1024, false, "&Quit", "<EGA(7)><EGA(6)>Q<EGA(7)>uit", "<EGA(7)><EGA(6)>Q<EGA(7)>uit", 'Q'},
      // Only the first "&" counts; the second stays in the rest.
      {1024, true, "a&b&c", "<EGA(15)>a<EGA(14)>b<EGA(15)>&c", "<EGA(15)>a<EGA(6)>b<EGA(15)>&c", 'b'},
      // No "&": no tags and no hot key.
      {1024, true, "Plain", "Plain", "Plain", 0},
      // "&" last: no hot letter, hot key 0, the "&" not shown.
      {1024, true, "End&", "<EGA(15)>End<EGA(14)><EGA(15)>", "<EGA(15)>End<EGA(6)><EGA(15)>", 0},
      // A hot letter above 127 as an unsigned byte.
      {1024, true, "&\xE9t\xE9", "<EGA(15)><EGA(14)>\xE9<EGA(15)>t\xE9", "<EGA(15)><EGA(6)>\xE9<EGA(15)>t\xE9", 0xE9},
  };
  for (const Case& c : cases) {
    cComButton* button = MenuPaper::Build(c.style, c.label, c.callback ? &Clicked : nullptr, 0);
    ASSERT_NE(button, nullptr) << c.label;
    EXPECT_EQ(Label(button->NormalChildren), c.normal) << c.style << " " << c.label;
    EXPECT_EQ(Label(button->OverChildren), c.over) << c.style << " " << c.label;
    EXPECT_EQ(Label(button->PressedChildren), std::string("<RELA(2,2)>") + c.over) << c.style << " " << c.label;
    EXPECT_EQ(button->HotKeys[0], c.hotKey) << c.label;
    EXPECT_EQ(button->HotKeys[1], 0) << c.label;
    EXPECT_EQ(button->Flags, c.style);
    EXPECT_EQ(button->OnClick, c.callback ? &Clicked : nullptr);
    EXPECT_EQ(m().currentFont, MarkupFont10x18()) << "the labels are measured in the 10x18 font";
    button->Release();
    delete button;
  }
}

TEST_F(MenuPaperTest, TheSkinGivesTheSizeUnlessAWidthIsGivenAndAStyleWithoutSkinGivesNone) {
  struct Case {
    uint32_t style;
    int32_t width;
    int32_t expectedWidth, expectedHeight;
  };
  const Case cases[] = {{1024, 0, 60, 20}, {1024, 250, 250, 20}, {8, 0, 20, 2}, {8 | 1024, 0, 60, 20}};
  for (const Case& c : cases) {
    cComButton* button = MenuPaper::Build(c.style, "x", nullptr, c.width);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Width, c.expectedWidth) << c.style << " " << c.width;
    EXPECT_EQ(button->Height, c.expectedHeight) << c.style << " " << c.width;
    for (std::vector<cComBase*>* list : {&button->NormalChildren, &button->OverChildren, &button->PressedChildren}) {
      auto* frame = dynamic_cast<cComPicture*>(list->at(0));
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->Width, c.expectedWidth) << "the frame is drawn as wide as the button";
      EXPECT_EQ(frame->FrameCount, 3);
    }
    button->Release();
    delete button;
  }
  EXPECT_EQ(MenuPaper::Build(0x1 | 0x2 | 0x4 | 0x100 | 0x800, "x", &Clicked, 0), nullptr);
}

TEST_F(MenuPaperTest, TheOkAndBackLabelsArePressedByEnterAndEscape) {
  cPaper* paper = NewPaper();
  struct Case {
    const char* label;
    uint8_t typed;
    int32_t secondKey;
  };
  const Case cases[] = {{"OK", 13, 13}, {"Back", 27, 27}, {"ok", 13, 0}, {"Other", 27, 0}};
  for (const Case& c : cases) {
    cComButton* button = MenuPaper::Build(1024, c.label, &Clicked, 0);
    button->x = 10;
    button->y = 10;
    paper->AddElement(button);
    Show(paper);
    EXPECT_EQ(button->HotKeys[1], c.secondKey) << c.label;
    gClicks = 0;
    gLastChar = c.typed; // as the window procedure stores a typed character
    Frame(150, 90, 0);
    Frame(150, 90, 0);
    EXPECT_EQ(gClicks, c.secondKey != 0 ? 1 : 0) << c.label;
    gLastChar = 0;
    paper->EraseElement(button, true);
    Frame(150, 90, 0);
  }
}

TEST_F(MenuPaperTest, TheNormalStateShowsTheBottomFrameAndThePressedOneTheTopWithTheLabelMoved) {
  cPaper* paper = NewPaper();
  cComButton* button = MenuPaper::Build(1024, "abc", &Clicked, 0);
  button->x = 20;
  button->y = 30;
  paper->AddElement(button);
  Show(paper);
  Frame(150, 90, 0);
  EXPECT_EQ(ScreenPixel(22, 31), Colour(kBlue)) << "normal: the bottom frame";
  EXPECT_EQ(ScreenPixel(78, 39), Colour(kBlue));
  EXPECT_EQ(ScreenPixel(22, 49), Colour(kBlue));
  EXPECT_NE(ScreenPixel(82, 35), Colour(kBlue)) << "no wider than the skin";
  EXPECT_NE(ScreenPixel(22, 50), Colour(kBlue)) << "one frame high";
  Frame(25, 35, platform::MK_LBUTTON);
  EXPECT_EQ(button->State, 2);
  EXPECT_EQ(ScreenPixel(22, 31), Colour(kRed)) << "pressed: the top frame";
  const Box pressed = LabelBox();
  Frame(150, 90, 0);
  EXPECT_EQ(gClicks, 1);
  const Box normal = LabelBox();
  ASSERT_GT(normal.right, normal.left) << "the label is drawn";
  // Drawn 2 pixels right and down of where its element stands. (The centring measures the
  // shifted label 2 pixels taller, so its element stands a pixel higher than the normal one.)
  const auto element = [&](int32_t state) { return button->ChildList(state)->at(1); };
  EXPECT_EQ(pressed.left - element(2)->x, normal.left - element(0)->x + 2) << "the pressed label 2 pixels right";
  EXPECT_EQ(pressed.top - element(2)->y, normal.top - element(0)->y + 2) << "and 2 down";
  EXPECT_EQ(pressed.right - pressed.left, normal.right - normal.left);
}

TEST_F(MenuPaperTest, AReplacedButtonKeepsStyleWidthAndPlaceAndTheOldLeavesWithoutErasing) {
  cPaper* paper = NewPaper();
  cComButton* old = MenuPaper::Build(1024 | 8, "Old", &Clicked, 150);
  old->x = 20;
  old->y = 30;
  paper->AddElement(old);
  Show(paper);
  Frame(190, 90, 0);
  ASSERT_EQ(ScreenPixel(160, 35), Colour(kBlue));
  cComButton* fresh = MenuPaper::Replace(old, "New", nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Flags, 1024u | 8u);
  EXPECT_EQ(fresh->Width, 150);
  EXPECT_EQ(fresh->x, 20);
  EXPECT_EQ(fresh->y, 30);
  EXPECT_EQ(fresh->paper, paper);
  EXPECT_EQ(fresh->OnClick, nullptr);
  EXPECT_EQ(Label(fresh->NormalChildren), "New");
  EXPECT_EQ(old->deletePending, 1);
  EXPECT_EQ(old->eraseUnder, 0) << "the background is not painted over it";
  // The paper's next input pass takes the old button out.
  DesktopFrame(190, 90, 0);
  EXPECT_EQ(paper->FindElement(fresh->handle), fresh);
  int32_t count = 0;
  for (cComBase* e = paper->firstElement; e != nullptr; e = e->next)
    ++count;
  EXPECT_EQ(count, 1) << "the old button is gone";
  EXPECT_EQ(MenuPaper::Replace(nullptr, "x", nullptr), nullptr);
}

} // namespace

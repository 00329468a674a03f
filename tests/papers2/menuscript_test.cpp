// A menu script through the interpreter on the in-game harness: its menu buttons are clicked and
// typed as window messages that reach the desktop through the main loop's pass, and their
// callbacks log their calls; a paper centred on the smaller screens.
#include "ingame_fixture.h"

#include "fixtures/texturewriters.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/paper.h"
#include "platform/ui/messages.h"

namespace {

const char* const kMenu = R"scr(variable p;
function Start(n) { Log("Start(" + n + ")"); return 0; }
function Back() { Log("Back()"); return 0; }
function open() {
  p := NewPapper("", 0, -1000, -1000, 300, 200);
  p.AddButton(20, 40, 1024, "&Start", "", "", Start(7));
  p.AddButton(20, 80, 1024, "Back", "", "", Back(), 0, 0, "Esc");
  p.View();
  return 1;
}
)scr";

class MenuScriptTest : public InGameTest {
protected:
  void SetUp() override {
    InGameTest::SetUp();
    dir.WriteFile("script/image/button4.dds",
                  fixtures::WriteDds16(90, 60, false, std::vector<uint16_t>(90 * 60, 0x07E0)));
    LoadScript(kMenu);
  }
  static cPaper* Top() {
    cPaper* p = gBook.firstPaper;
    while (p != nullptr && p->next != nullptr)
      p = p->next;
    return p;
  }
};

TEST_F(MenuScriptTest, AClickAndEscapeRunTheButtonsCallbacks) {
  CallScript("open");
  cPaper* paper = Top();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->x, (1280 - 300) / 2) << "centred on the 1280 x 1024 screen";
  Pass();
  Click(paper->x + 30, paper->y + 45);
  EXPECT_EQ(ScriptCalls(), "Start(7);");
  Key(platform::VK_ESCAPE, 27);
  EXPECT_EQ(ScriptCalls(), "Start(7);Back();");
  // The hot letter: its button is pressed by the typed character.
  Key('S', 's');
  EXPECT_EQ(ScriptCalls(), "Start(7);Back();Start(7);");
  DrawDesktop();
  EXPECT_EQ(ScreenPixel(paper->x + 22, paper->y + 41), 0x00FF00u) << "the skin's bottom frame";
}

class SmallScreenMenuTest : public MenuScriptTest {
protected:
  ScreenSize Screen() const override { return {800, 600}; }
};

TEST_F(SmallScreenMenuTest, ThePaperIsCentredOnTheScreenItHas) {
  CallScript("open");
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->x, (800 - 300) / 2);
  EXPECT_EQ(Top()->y, (600 - 200) / 2);
}

} // namespace

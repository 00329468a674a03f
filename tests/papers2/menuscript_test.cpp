// A menu script through the interpreter on the in-game harness: its menu buttons are clicked and
// typed as window messages that reach the desktop through the main loop's pass, and their
// callbacks log their calls; a paper centred on the smaller screens; a network lobby's button
// remade by a slot update that comes with the click's release.
#include "ingame_fixture.h"

#include "fixtures/texturewriters.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/paper.h"
#include "net/netsession.h"
#include "net/sessionlayer.h"
#include "net/sessionmessages.h"
#include "platform/ui/messages.h"
#include "scripting/scriptloader.h"

#include <chrono>
#include <thread>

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

// A lobby as the network menu makes it: its row's button made anew whenever the slots change.
const char* const kLobby = R"scr(variable p := 0;
variable row := 0;
variable calls := "";
function Log(t) { calls := calls + t + ";"; return 0; }
function Calls() { return calls; }
function Team(n) { Log("Team(" + n + ")"); return 0; }
function Row() {
  if (row != 0) { p.Delete(row); };
  row := p.AddButton(20, 40, 1024, "Team", "", "", Team(3));
  return 1;
}
function open() {
  p := NewPapper("", 0, -1000, -1000, 300, 200);
  Row();
  p.View();
  return 1;
}
function Forget() { calls := ""; return 0; }
function NetUpdateOccupationInformationsData(names, relations) { Log("slots"); Row(); return 0; }
function NetPlayerConnected(computer, name, reason) { return 0; }
)scr";

// The host's click on the lobby's button, and a slot update that has come by the pass that takes
// the release: the click is the player's, on the button under the hand, and the update remakes
// the row after it.
TEST_F(MenuScriptTest, ASlotUpdateInThePassOfTheReleaseDoesNotLoseTheClick) {
  dir.WriteFile("MultiPlayer.scr", kLobby);
  ClearCompiledScriptCache();
  cRefPtr<ScriptScript> lobby = OpenScriptFile("MultiPlayer.scr");
  ASSERT_TRUE(lobby);
  const auto call = [&](const char* function) {
    ScriptConstant result, end[1];
    lobby->CallFunction(function, &result, end);
    return result;
  };
  net::InstallSessionLayer();
  ASSERT_EQ(net::NetStartServerImpl("Hana", "Game", 4, "", 0), 0);
  const auto locked = [](auto f) {
    std::lock_guard<std::recursive_mutex> hold(net::gNetSession->Lock());
    return f();
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (locked([] { return net::gNetSession->GetLocalPlayerId() == 0; }) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  call("open");
  cPaper* paper = Top();
  ASSERT_NE(paper, nullptr);
  // The slots of the host's own join first.
  while (call("Calls").stringValue.str().empty() && std::chrono::steady_clock::now() < end) {
    Pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(call("Calls").stringValue.str(), "slots;");
  call("Forget");
  const int32_t x = paper->x + 30, y = paper->y + 45;
  Mouse(platform::WM_MOUSEMOVE, 0, x, y);
  Mouse(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, x, y);
  // A ready mark of the host's own reaches its queue, and the slots' event with it.
  const auto ready = net::BuildSetState(0, 1);
  ASSERT_EQ(net::gNetSession->SendToServer(ready.data(), static_cast<uint32_t>(ready.size()), 8), 0);
  while (locked([] { return net::gNetSession->mReceivedMessages.empty(); }) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Mouse(platform::WM_LBUTTONUP, 0, x, y);
  Pass();
  EXPECT_EQ(call("Calls").stringValue.str(), "Team(3);slots;");
  // The row made anew takes the next click.
  Click(x, y);
  EXPECT_EQ(call("Calls").stringValue.str(), "Team(3);slots;Team(3);");
  net::NetStopImpl();
  ClearCompiledScriptCache();
}

} // namespace

// The script paper object through the interpreter: the menu script of tests/scripts/papers2
// opens papers with NewPapper (whose body the GUI's install supplies, as at start-up), builds
// elements through the members of its Paper2 objects and is clicked with injected input; the
// members' arguments and results, element handles, callbacks and the lifetime of object and
// paper.
#include "papers2/paper2.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/buildpaths.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapfile.h"
#include "guitest.h"
#include "markuptest.h"
#include "natives/nativetable.h"
#include "natives/registry.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/comedit.h"
#include "papers2/commove.h"
#include "papers2/compicture.h"
#include "papers2/comscrollbar.h"
#include "papers2/comtext.h"
#include "papers2/guiinstall.h"
#include "papers2/image.h"
#include "papers2/loadingpaper.h"
#include "papers2/paper.h"
#include "directx/display.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "platform/video/presenter.h"
#include "scripting/memberids.h"
#include "scripting/parser.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace paper2_tests {
namespace {

std::vector<std::string> gErrors;

class ScriptPaperTest : public MarkupTest {
protected:
  GuiClock gui;
  platform::MessageBoxSink previousBox = nullptr;
  platform::DebugOutputSink previousDebug = nullptr;
  cRefPtr<ScriptScript> script;

  void SetUp() override {
    MarkupTest::SetUp();
    gui.Start();
    gErrors.clear();
    previousBox = platform::SetMessageBoxSink([](const char* text, const char*, uint32_t) -> int {
      gErrors.emplace_back(text);
      return platform::kIdOk;
    });
    previousDebug = platform::SetDebugOutputSink([](const char*) {});
    SetEmergencySaver({[] { return false; }, nullptr});
    RegisterScriptGlobals();
    InstallGui();
    gDarkening = 1.0f;
    gMouseX = gMouseY = 0;
    gMouseButtons = gMousePrevButtons = 0;
    gLastChar = 0;
    const std::string text = fixtures::ReadWholeFile(std::string(buildpaths::kPapers2ScriptsDir) + "/papers.scr");
    script = CompileScript("papers.scr", text.c_str(), &gScriptGlobals, "");
    ASSERT_TRUE(script) << "papers.scr does not compile" << (gErrors.empty() ? "" : ": " + gErrors[0]);
  }
  void TearDown() override {
    gBook.Clear();
    script = nullptr;
    ReleaseScriptGlobals();
    InstallNativeBody("NewPapper", nullptr);
    SetEmergencySaver({});
    platform::SetDebugOutputSink(previousDebug);
    platform::SetMessageBoxSink(previousBox);
    gui.Stop();
    gMouseButtons = gMousePrevButtons = 0;
    MarkupTest::TearDown();
  }

  // Calls the script's function with the values.
  ScriptConstant Call(const std::string& function, std::vector<ScriptConstant> values = {}) {
    ScriptConstant result;
    values.emplace_back();
    EXPECT_EQ(script->CallFunction(function, &result, values.data()), kScriptNormal) << function;
    return result;
  }
  int32_t Int(const std::string& function, std::vector<ScriptConstant> values = {}) {
    const ScriptConstant r = Call(function, std::move(values));
    EXPECT_EQ(r.type, uint32_t{kValueInteger}) << function;
    return r.intValue;
  }
  std::string Str(const std::string& function, std::vector<ScriptConstant> values = {}) {
    const ScriptConstant r = Call(function, std::move(values));
    EXPECT_EQ(r.type, uint32_t{kValueString}) << function;
    return r.stringValue;
  }
  static ScriptConstant I(int32_t v) { return ScriptConstant(v, false); }
  static ScriptConstant S(const std::string& text) {
    ScriptConstant value;
    value.SetString(text);
    return value;
  }

  // The script's paper object p, as the script holds it.
  Paper2* Object() {
    const ScriptConstant value = Call("P");
    return value.type == kValueObject ? dynamic_cast<Paper2*>(value.objectValue.Get()) : nullptr;
  }
  // A 24-bit BMP picture of one colour.
  void WriteBmpAt(const std::string& name, int32_t w, int32_t h, uint32_t rgb = 0x336699) {
    fixtures::BmpLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bitsPerPixel = 24;
    layout.pixels.assign(static_cast<size_t>(w * h), rgb);
    dir.WriteFile(name, fixtures::WriteBmp(layout));
  }
  static cPaper* Top() {
    cPaper* p = gBook.firstPaper;
    while (p && p->next)
      p = p->next;
    return p;
  }
  static int32_t PaperCount() {
    int32_t n = 0;
    for (cPaper* p = gBook.firstPaper; p; p = p->next)
      ++n;
    return n;
  }
  static void Frame(int32_t x, int32_t y, uint8_t buttons) { DesktopFrame(x, y, buttons); }
  static void Click(int32_t x, int32_t y) {
    Frame(x, y, 0);
    Frame(x, y, platform::MK_LBUTTON);
    Frame(x, y, 0);
  }
  void Advance(uint32_t ms) { gui.Advance(ms); }
  // The element of the top paper with the handle.
  static cComBase* Element(int32_t handle) { return Top() ? Top()->FindElement(handle) : nullptr; }
};

TEST_F(ScriptPaperTest, AMenuScriptIsClickedAndClosesItself) {
  EXPECT_EQ(Int("menu"), 200);
  cPaper* paper = Top();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->x, 100);
  EXPECT_EQ(paper->y, 50);
  ASSERT_NE(paper->firstElement, nullptr);
  auto* button = dynamic_cast<cComButton*>(paper->firstElement);
  ASSERT_NE(button, nullptr);
  // The first frame lays the paper out; the click goes to the button on the screen.
  Frame(0, 0, 0);
  EXPECT_EQ(Str("Counts"), "0 0 0 0");
  Click(100 + 20 + 5, 50 + 20 + 5);
  // The call bound the value its argument had when the button was built.
  EXPECT_EQ(Str("Counts"), "1 1 0 0");
  EXPECT_EQ(PaperCount(), 0) << "Destroy closed the paper in the same input pass";
  Frame(0, 0, 0);
  EXPECT_EQ(Str("Counts"), "1 1 0 0") << "the exit handler ran once";
  EXPECT_EQ(Int("width"), 0) << "the object lives on without paper";
  EXPECT_TRUE(gErrors.empty()) << gErrors.front();
}

TEST_F(ScriptPaperTest, CallbacksEvaluateVariablesWhenTheyFireAndBindCallsWhenBuilt) {
  Call("callbacks");
  Frame(0, 0, 0);
  Click(22, 22);
  EXPECT_EQ(Str("Counts"), "0 0 0 20") << "fired := fired * 10 ran with the value 2 it had then";
  Click(22, 52);
  EXPECT_EQ(Str("Counts"), "0 0 1 20") << "Released(fired) was bound to 1";
  Click(22, 22);
  EXPECT_EQ(Str("Counts"), "0 0 1 200");
}

TEST_F(ScriptPaperTest, NewPapperSizesTheBackgroundFromTheImageOrTheArguments) {
  WriteBmpAt("menu/back.bmp", 30, 20);
  gScriptFileGlobals.ScriptPath = "menu/";
  EXPECT_EQ(Str("open_image", {S("back.bmp")}), "30 20");
  // Skinned sizes round up to the skin's 30-pixel tiles; other sizes are taken as given.
  EXPECT_EQ(Int("open", {I(kPaperSkinned), I(100), I(90)}), 120090);
  EXPECT_EQ(Int("open", {I(kPaperSkinned), I(91), I(30)}), 120030);
  EXPECT_EQ(Int("open", {I(0), I(100), I(91)}), 100091);
  EXPECT_EQ(Top()->client.left, 10) << "the default border";
  EXPECT_EQ(Top()->mover, nullptr);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, APaperWithoutNameShowsTheScreenBeneathItsResolvedPosition) {
  // A pattern on the screen: each pixel its own colour.
  auto colour = [](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) << 8 | 0x10; };
  {
    platform::SurfaceLock lock;
    ASSERT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), platform::DD_OK);
    for (int y = 280; y < 320; ++y)
      for (int x = 370; x < 430; ++x)
        PutPixel(lock, x, y, Pixel(colour(x, y)));
    gDisplay.BackBuffer.Unlock();
  }
  Call("open_centred");
  cPaper* paper = Top();
  ASSERT_EQ(paper->x, 380);
  ASSERT_EQ(paper->y, 290);
  for (cSurface* surface : {&paper->background, &paper->composite})
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 19}, std::pair{17, 5}})
      EXPECT_EQ(surface->GetPixelLocked(x, y), Pixel(colour(380 + x, 290 + y))) << x << "," << y;
}

TEST_F(ScriptPaperTest, NewPapperResetsTheTextStyleAndLetsThePaperFallIntoPlace) {
  MarkupState& m = Markup();
  const int32_t colour = m.style.defaultRGB;
  cFont* const font = m.style.defaultFont;
  m.currentColour = colour + 1;
  m.currentFont = MarkupFont38x38();
  m.bold = 1;
  Call("open_falling");
  EXPECT_EQ(m.currentColour, colour);
  EXPECT_EQ(m.currentFont, font);
  EXPECT_EQ(m.bold, 0);

  cPaper* paper = Top();
  auto* mover = dynamic_cast<cComMoveVzorec*>(paper->mover);
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->targetY, &paper->y);
  // It starts at the first draw, from (0, -200), and ends at the paper's own place.
  paper->dirty = 1;
  gBook.UpdateDirty();
  Advance(40);
  EXPECT_LT(paper->y, 0);
  for (int i = 0; i < 30; ++i)
    Advance(40);
  // The fall-in curve ends just short of the place and keeps the start x.
  EXPECT_EQ(paper->mover, nullptr) << "the move has ended";
  EXPECT_EQ(paper->x, 0);
  EXPECT_GE(paper->y, 40);
  EXPECT_LE(paper->y, 50);
}

TEST_F(ScriptPaperTest, TheMemberTableHoldsTwentySevenBoundMembers) {
  Call("open", {I(0), I(100), I(100)});
  Paper2* object = Object();
  ASSERT_NE(object, nullptr);
  cPaper* paper = Top();
  EXPECT_EQ(object->paper, paper);
  EXPECT_EQ(paper->ownerLink, &object->paper);
  EXPECT_EQ(object->closeOnRelease, 1);
  EXPECT_EQ(object->members.size(), 27u);
  EXPECT_EQ(MemberKeyCount(MemberTable::Paper2), 27u);
  for (ScriptNonspecId* key : MemberKeys(MemberTable::Paper2)) {
    const auto entry = object->members.find(ScriptConstant(cRefPtr<ScriptObject>(key), false));
    ASSERT_NE(entry, object->members.end()) << key->text;
    auto* bound = dynamic_cast<ScriptNativeFunctionNoCount*>(entry->second.objectValue.Get());
    ASSERT_NE(bound, nullptr) << key->text;
    EXPECT_EQ(bound->boundObject, object);
    EXPECT_EQ(bound->userWord, 0u);
  }
}

// A member of p called from the program with a prepared result, as the interpreter calls it.
ScriptConstant CallMember(Paper2* object, const char* name, std::vector<ScriptConstant> values,
                          ScriptConstant prepared) {
  ScriptConstant* key = nullptr;
  for (ScriptNonspecId* id : MemberKeys(MemberTable::Paper2))
    if (id->text == std::string("(") + name + ")")
      key = new ScriptConstant(cRefPtr<ScriptObject>(id), false);
  EXPECT_NE(key, nullptr) << name;
  ScriptConstant member;
  ScriptCallContext context;
  object->GetSubobject(&context, &member, key);
  delete key;
  cRefPtr<ScriptExpressionList> list;
  if (!values.empty()) {
    list = AdoptRef(new ScriptExpressionList);
    for (const ScriptConstant& v : values) {
      auto* node = new ScriptConstant;
      *node = v;
      list->Append(AdoptRef<ScriptExpression>(node));
    }
  }
  static_cast<ScriptFunction*>(member.objectValue.Get())->Call(&context, &prepared, list);
  return prepared;
}

TEST_F(ScriptPaperTest, MembersReadAndChangeThePaper) {
  Call("open", {I(0), I(200), I(100)});
  cPaper* paper = Top();
  Paper2* object = Object();
  // Members without effect leave the result as it was passed.
  const ScriptConstant prepared = S("prepared");
  for (const char* name : {"MapLittle", "FaceRect", "ReView", "Release"})
    EXPECT_EQ(CallMember(object, name, {I(1), I(2)}, prepared).stringValue, "prepared") << name;
  paper->closeRequest = paper->shown = 0;

  // SetOkraj: none changes nothing, one the left edge, five the first four.
  const sElementRect client = paper->client;
  Call("okraj", {I(0)});
  EXPECT_EQ(paper->client.left + paper->client.top + paper->client.right + paper->client.bottom,
            client.left + client.top + client.right + client.bottom);
  Call("okraj", {I(1)});
  EXPECT_EQ(paper->client.left, 3);
  EXPECT_EQ(paper->client.top, client.top);
  EXPECT_EQ(paper->client.right, client.right);
  Call("okraj", {I(5)});
  EXPECT_EQ(paper->client.left, 1);
  EXPECT_EQ(paper->client.top, 2);
  EXPECT_EQ(paper->client.right, 3);
  EXPECT_EQ(paper->client.bottom, 4);

  // AddGroup: none or 0 a column, 1 a row (the paper's arrangement 1 and 0).
  const int32_t groups = paper->currentGroup;
  struct GroupCase {
    int32_t code, arrangement;
  } groupCases[] = {{-1, 1}, {0, 1}, {1, 0}, {7, 1}};
  for (const GroupCase& c : groupCases) {
    EXPECT_EQ(Int("group", {I(c.code)}), 1);
    EXPECT_EQ(paper->currentArrangement, c.arrangement) << c.code;
  }
  EXPECT_EQ(paper->currentGroup, groups + 4);

  // ScrollBar: read, then store 3.
  EXPECT_EQ(Int("scroll", {I(-1)}), 0);
  paper->dirty = 0;
  EXPECT_EQ(Int("scroll", {I(3)}), 3);
  EXPECT_EQ(paper->scrollPosition, 3);
  EXPECT_EQ(paper->dirty, 1);
  EXPECT_EQ(Int("scroll", {I(-1)}), 3);

  EXPECT_EQ(CallMember(object, "Width", {}, prepared).intValue, 200);
  EXPECT_EQ(CallMember(object, "Height", {}, prepared).intValue, 100);
  EXPECT_EQ(CallMember(object, "ScrollBarMax", {}, prepared).intValue, 0);
  paper->dirty = 0;
  EXPECT_EQ(CallMember(object, "View", {}, prepared).intValue, 1);
  EXPECT_EQ(paper->dirty, 1);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, HandlesNameLiveElementsOfThePaperOnly) {
  WriteBmpAt("ico.bmp", 8, 8);
  Call("open", {I(0), I(200), I(100)});
  const int32_t text = Int("text", {S("abc")});
  const int32_t picture = Int("picture");
  const int32_t button = Int("button", {S("a"), S(""), S(""), I(0)});
  const int32_t edit = Int("edit", {I(4)});
  EXPECT_GT(text, 0);
  EXPECT_EQ(std::set<int32_t>({text, picture, button, edit}).size(), 4u);
  EXPECT_EQ(Element(button)->type, uint32_t{kElementButton});

  EXPECT_EQ(Str("get_text", {I(text)}), "abc");
  EXPECT_EQ(Str("get_text", {I(edit)}), "abc");
  for (int32_t h : {picture, button, 0, 999})
    EXPECT_EQ(Str("get_text", {I(h)}), "") << h;
  EXPECT_EQ(Str("rename_to", {I(edit), S("abcdefgh")}), "abcde") << "cut to the maximum length";
  EXPECT_EQ(Str("rename", {I(text)}), "") << "a handle alone empties the text";
  EXPECT_EQ(Int("pos", {I(text)}), 5005);
  EXPECT_EQ(Int("pos", {I(button)}), 3004);

  // A deleted element's handle names nothing from then on, and is never given again.
  Call("delete", {I(text)});
  EXPECT_EQ(Element(text), nullptr);
  EXPECT_EQ(Int("pos", {I(text)}), 0);
  EXPECT_EQ(Str("get_text", {I(text)}), "");
  Call("rename_to", {I(text), S("x")});
  Frame(0, 0, 0);
  const int32_t next = Int("text", {S("d")});
  EXPECT_GT(next, edit);
  EXPECT_EQ(Str("get_text", {I(text)}), "");
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, DeleteAndClearFadeButtonsOut) {
  Call("open", {I(0), I(200), I(100)});
  const int32_t text = Int("text", {S("abc")});
  const int32_t a = Int("key", {S("a")});
  const int32_t b = Int("key", {S("b")});
  auto* first = dynamic_cast<cComButton*>(Element(a));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->ClickHandler, nullptr);

  // Mode 4096 on a text does nothing; on a button it fades out with the release callback.
  Call("fade", {I(text)});
  EXPECT_NE(Element(text), nullptr);
  Call("fade", {I(a)});
  EXPECT_EQ(first->Flags, kButtonFadeOut);
  EXPECT_EQ(first->ClickHandler, nullptr);
  ASSERT_NE(first->ReleaseHandler, nullptr);
  EXPECT_EQ(Str("Counts"), "0 0 0 0");
  EXPECT_EQ(Int("view"), 1);
  // The fade steps every 100 ms of the game clock; at alpha 0 the button goes.
  Frame(0, 0, 0);
  for (int i = 0; i < 8 && Element(a); ++i) {
    gGameClock.now += 101;
    Frame(0, 0, 0);
  }
  EXPECT_EQ(Element(a), nullptr);
  EXPECT_EQ(Str("Counts"), "0 0 1 0") << "its release called the function with 1";

  // Clear with a mode of 4096 fades every button, with 1 does nothing, without one deletes all.
  auto* second = dynamic_cast<cComButton*>(Element(b));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Int("clear", {I(1)}), 1);
  EXPECT_NE(second->ClickHandler, nullptr);
  EXPECT_EQ(Int("clear", {I(4096)}), 1);
  EXPECT_EQ(second->Flags, kButtonFadeOut);
  EXPECT_EQ(second->ClickHandler, nullptr);
  EXPECT_NE(Element(text), nullptr);
  const ScriptConstant none = Call("clear", {I(-1)});
  EXPECT_EQ(none.type, uint32_t{kValueUnspecified}) << "no result";
  EXPECT_EQ(Element(text), nullptr);
  EXPECT_EQ(Element(b), nullptr);
}

TEST_F(ScriptPaperTest, ThePaperAndItsObjectCanEachGoFirst) {
  // Dropping the last reference closes the paper at the next input pass.
  Call("open", {I(0), I(50), I(50)});
  cPaper* paper = Top();
  Call("drop");
  EXPECT_EQ(paper->ownerLink, nullptr);
  EXPECT_EQ(paper->closeRequest, 1);
  EXPECT_EQ(PaperCount(), 1);
  Frame(0, 0, 0);
  EXPECT_EQ(PaperCount(), 0);

  // A paper freed first leaves the object alive without paper; its members do nothing.
  Call("open", {I(0), I(50), I(50)});
  Paper2* object = Object();
  gBook.FreePaper(Top());
  EXPECT_EQ(object->paper, nullptr);
  EXPECT_EQ(Int("width"), 0);
  EXPECT_EQ(Int("text", {S("a")}), 0);
  EXPECT_EQ(Int("key", {S("a")}), 0);
  EXPECT_EQ(Int("edit", {I(4)}), 0);
  EXPECT_EQ(Str("get_text", {I(1)}), "");
  EXPECT_EQ(Int("group", {I(1)}), 1);
  EXPECT_EQ(PaperCount(), 0);

  // A member value kept past its object does nothing when called.
  Call("open", {I(0), I(50), I(50)});
  paper = Top();
  object = Object();
  cRefPtr<ScriptObject> kept;
  for (auto& [key, member] : object->members)
    if (key.objectValue.Get() == MemberId("Destroy"))
      kept = member.objectValue;
  ASSERT_TRUE(kept);
  Call("drop");
  EXPECT_EQ(paper->closeRequest, 1) << "by the object's release";
  paper->closeRequest = 0;
  auto* bound = static_cast<ScriptNativeFunctionNoCount*>(kept.Get());
  EXPECT_EQ(bound->boundObject, nullptr);
  ScriptConstant result = S("prepared");
  ScriptCallContext context;
  bound->Call(&context, &result, nullptr);
  EXPECT_EQ(result.stringValue, "prepared");
  EXPECT_EQ(paper->closeRequest, 0);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, AMemberOutlivesAnArgumentThatDropsItsObject) {
  Call("open", {I(0), I(100), I(80)});
  cPaper* paper = Top();
  const int32_t button = Int("dropping");
  EXPECT_NE(paper->FindElement(button), nullptr) << "built on the paper";
  EXPECT_EQ(paper->ownerLink, nullptr) << "and the object went when the member returned";
  EXPECT_EQ(paper->closeRequest, 1);

  Call("open", {I(0), I(100), I(80)});
  cPaper* parent = Top();
  const ScriptConstant child = Call("dropping_child");
  ASSERT_EQ(child.type, uint32_t{kValueObject});
  EXPECT_EQ(Top()->parentPaper, parent);
  EXPECT_EQ(Top()->NativeWidth(), 3);
  EXPECT_EQ(parent->closeRequest, 1);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, AddNewPaperMakesAChildOverItsPartOfTheParent) {
  Call("open", {I(0), I(100), I(80)});
  cPaper* parent = Top();
  parent->background.FillRect(Pixel(0x00FF00), nullptr);
  platform::DdRect spot{5, 6, 6, 7};
  parent->background.FillRect(Pixel(0xFF0000), &spot);
  EXPECT_EQ(Int("child"), 30);
  cPaper* child = Top();
  ASSERT_NE(child, parent);
  EXPECT_EQ(child->parentPaper, parent);
  EXPECT_EQ(child->x, 10 + 5);
  EXPECT_EQ(child->y, 20 + 6);
  EXPECT_EQ(child->backgroundSource.left, 5);
  EXPECT_EQ(child->backgroundSource.bottom, 26);
  EXPECT_EQ(child->background.GetPixelLocked(0, 0), Pixel(0xFF0000));
  EXPECT_EQ(child->background.GetPixelLocked(1, 1), Pixel(0x00FF00));
}

TEST_F(ScriptPaperTest, ButtonFacesGiveTheFormAndItsStates) {
  gScriptFileGlobals.ScriptPath = "menu/";
  WriteBmpAt("menu/strip.bmp", 20, 30);
  WriteBmpAt("menu/other.bmp", 6, 4);
  Call("open", {I(0), I(200), I(100)});
  auto picture = [](cComBase* e) { return dynamic_cast<cComPicture*>(e); };

  // Image, "2", "3": one strip of three frames: pressed 0, over 1, normal 2.
  auto* strip = dynamic_cast<cComButton*>(Element(Int("button", {S("strip.bmp"), S("2"), S("3"), I(0)})));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(picture(strip->PressedChildren[0])->image->name, "MENU/STRIP.BMP");
  EXPECT_EQ(picture(strip->PressedChildren[0])->FrameCount, 3);
  EXPECT_EQ(picture(strip->PressedChildren[0])->Frame, 0);
  EXPECT_EQ(picture(strip->OverChildren[0])->Frame, 1);
  EXPECT_EQ(picture(strip->NormalChildren[0])->Frame, 2);
  EXPECT_EQ(strip->Width, 20);
  // Image, "2", "2": two frames, over and normal both frame 1.
  auto* two = dynamic_cast<cComButton*>(Element(Int("button", {S("strip.bmp"), S("2"), S("2"), I(0)})));
  EXPECT_EQ(picture(two->PressedChildren[0])->FrameCount, 2);
  EXPECT_EQ(picture(two->OverChildren[0])->Frame, 1);
  EXPECT_EQ(picture(two->NormalChildren[0])->Frame, 1);
  // Three images, one frame each; a missing face shows the first.
  auto* three =
      dynamic_cast<cComButton*>(Element(Int("button", {S("strip.bmp"), S("other.bmp"), S(""), I(0)})));
  EXPECT_EQ(picture(three->OverChildren[0])->image->name, "MENU/OTHER.BMP");
  EXPECT_EQ(three->NormalChildren[0], three->PressedChildren[0]);

  // -1000 centres an image button on its paper; flag 0x800 starts it invisible to fade in.
  auto* centred = dynamic_cast<cComButton*>(Element(Int("centred", {S("strip.bmp")})));
  ASSERT_NE(centred, nullptr);
  EXPECT_EQ(centred->x, (200 - 20) / 2);
  EXPECT_EQ(centred->y, (100 - 30) / 2);
  EXPECT_EQ(centred->Alpha, 0);
  EXPECT_EQ(centred->Flags, kButtonFadeIn);

  // A text button: its label plus the margin of 3 each way, one label in all three states.
  auto* text = dynamic_cast<cComButton*>(Element(Int("button", {S("ab"), S(""), S(""), I(0)})));
  ASSERT_NE(text, nullptr);
  cComBase* label = text->NormalChildren[0];
  EXPECT_EQ(text->Width, label->rect.Width() + 6);
  EXPECT_EQ(text->Height, label->rect.Height() + 6);
  EXPECT_GT(label->rect.Width(), 0);
  EXPECT_EQ(text->OverChildren[0], label);
  EXPECT_EQ(text->PressedChildren[0], label);
  EXPECT_EQ(label->x, 3);
  // A face that names no picture stays a label.
  EXPECT_EQ(dynamic_cast<cComText*>(label)->MarkupText, "ab");

  // The icon form: the icon under each state's frame picture.
  auto* icon = dynamic_cast<cComButton*>(Element(Int("button", {S("other.bmp"), S(""), S(""), I(0x100)})));
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->NormalChildren.size(), 2u);
  EXPECT_EQ(picture(icon->NormalChildren[1])->image, gBook.iconNormalImage);
  EXPECT_EQ(picture(icon->OverChildren[1])->image, gBook.iconHoverImage);
  EXPECT_EQ(picture(icon->PressedChildren[1])->image, gBook.iconPressedImage);
  EXPECT_EQ(icon->Width, 6);
  EXPECT_EQ(icon->Flags, 0x100u);

  // The members of the desktop's talking head: with no desktop and no selection they make no
  // element and report nothing.
  const int32_t before = Top()->lastHandle;
  EXPECT_EQ(Int("desktopFace"), 0);
  EXPECT_EQ(Top()->lastHandle, before);
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(ScriptPaperTest, MenuButtonsAreClickedAndTypedAndTheirWidthsFollowTheFlags) {
  // The light skin: 90 x 60, frames of 20 rows.
  dir.WriteFile("script/image/button4.dds", fixtures::WriteDds16(90, 60, false, std::vector<uint16_t>(90 * 60, 0x07E0)));
  const int32_t handle = Int("menu_buttons");
  auto* start = dynamic_cast<cComButton*>(Element(handle));
  auto* back = dynamic_cast<cComButton*>(Element(handle + 1));
  auto* off = dynamic_cast<cComButton*>(Element(handle + 2));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(std::vector<int32_t>({start->Width, back->Width, off->Width}), std::vector<int32_t>({90, 169, 129}));
  EXPECT_EQ(start->Height, 20);
  EXPECT_EQ(std::vector<uint32_t>({start->Flags, back->Flags, off->Flags}), std::vector<uint32_t>({1024, 16, 32}));
  EXPECT_EQ(start->x, 10);
  EXPECT_EQ(back->y, 50);
  // The hot letter moves to the second key; the first is the key argument's.
  EXPECT_EQ(start->HotKeys[0], 0);
  EXPECT_EQ(start->HotKeys[1], 'S');
  EXPECT_EQ(back->HotKeys[0], 27);
  EXPECT_EQ(start->OnClick, nullptr);
  EXPECT_NE(start->ClickHandler, nullptr);
  // The light skin's labels: a callback or none.
  EXPECT_EQ(dynamic_cast<cComText*>(start->NormalChildren[1])->MarkupText, "<EGA(15)><EGA(14)>S<EGA(15)>tart");
  EXPECT_EQ(dynamic_cast<cComText*>(off->NormalChildren[1])->MarkupText, "Off");

  Frame(0, 0, 0);
  Click(20, 25);
  EXPECT_EQ(Str("Counts"), "1 0 0 0") << "the click runs the callback";
  gLastChar = 27; // Escape, as the window procedure stores it
  Frame(250, 150, 0);
  EXPECT_EQ(Str("Counts"), "101 0 0 0") << "Escape presses the Back button";
  gLastChar = 's';
  Frame(250, 150, 0);
  Frame(250, 150, 0);
  EXPECT_EQ(Str("Counts"), "102 0 0 0") << "the hot letter, in either case";
  gLastChar = 0;
  EXPECT_EQ(gErrors.size(), 0u);
}

TEST_F(ScriptPaperTest, ButtonKeysCallbacksAndRestart) {
  Call("open", {I(0), I(200), I(100)});
  struct KeyCase {
    const char* key;
    int32_t code;
  } keys[] = {{"", 0},    {"q", 'q'},  {"\xE9", -23}, {"Esc", 27},  {"Enter", 13},
              {"Tab", 9}, {"F5", 245}, {"F12", 252},  {"esc", 240}, {"ESC", 240}};
  for (const KeyCase& c : keys) {
    auto* b = dynamic_cast<cComButton*>(Element(Int("key", {S(c.key)})));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->HotKeys[0], c.code) << c.key;
  }
  // A callback 0 is none; restart starts the button busy.
  auto* plain = dynamic_cast<cComButton*>(Element(Int("button", {S("a"), S(""), S(""), I(0)})));
  EXPECT_EQ(plain->ClickHandler, nullptr);
  EXPECT_EQ(plain->Progress, 255);
  auto* busy = dynamic_cast<cComButton*>(Element(Int("restart")));
  EXPECT_EQ(busy->Progress, 0);
  EXPECT_EQ(busy->ClickHandler, nullptr);
}

TEST_F(ScriptPaperTest, ScrollBarsEditBoxesAndTextSounds) {
  Call("open", {I(0), I(200), I(100)});
  // A text with a sound that closes its paper when it ends; this one cannot be loaded.
  cComBase* sounding = Element(Int("sounding", {S("quiet.wav")}));
  ASSERT_NE(sounding, nullptr);
  EXPECT_EQ(sounding->closeWithSound, 1);
  EXPECT_EQ(sounding->soundIndex, -1);
  const int32_t before = Top()->lastHandle;
  EXPECT_EQ(Int("edit", {I(3)}), 0) << "three arguments build nothing";
  EXPECT_EQ(Top()->lastHandle, before);
  auto* edit = dynamic_cast<cComEdit*>(Element(Int("edit", {I(4)})));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->MaxLength, 5);
  EXPECT_EQ(edit->EditFont, Markup().style.defaultFont);

  // Both names build the same bar: orientation code 0 is vertical.
  const std::string handles = Str("scrollbars");
  const size_t blank = handles.find(' ');
  auto* first = dynamic_cast<cComScrollBar*>(Element(std::stoi(handles.substr(0, blank))));
  auto* second = dynamic_cast<cComScrollBar*>(Element(std::stoi(handles.substr(blank + 1))));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (cComScrollBar* bar : {first, second}) {
    EXPECT_EQ(bar->Vertical, 1);
    EXPECT_EQ(bar->BarLength, 80);
    EXPECT_EQ(bar->Minimum, 0);
    EXPECT_EQ(bar->Maximum, 50);
    EXPECT_EQ(bar->Value, 7);
    EXPECT_EQ(bar->x, 1);
    EXPECT_EQ(bar->y, 2);
  }
}

TEST_F(ScriptPaperTest, AScrollingTextStopsCentredUpTo600PixelsAndLeavesAbove) {
  // 42 lines of the 14-pixel font under a first step down of 12 or 13 pixels.
  auto lines = [](int step) {
    std::string text = "<RELA(0," + std::to_string(step) + ")>";
    for (int i = 0; i < 41; ++i)
      text += "a<BR>";
    return text + "a";
  };
  for (int height : {600, 601}) {
    SCOPED_TRACE(height);
    cMarkupScript object;
    int32_t w = 0, h = 0;
    Markup().currentFont = MarkupFont8x14();
    FormatMarkupText(&object, lines(height - 588), 780, &w, &h, false, false);
    object.Free();
    ASSERT_EQ(h, height) << "the fixture's text";
  }
  Call("open", {I(0), I(800), I(600)});
  cPaper* paper = Top();
  ASSERT_EQ(Markup().currentFont, MarkupFont8x14());
  auto* centred = dynamic_cast<cComText*>(Element(Int("scrolling", {S(lines(12))})));
  ASSERT_NE(centred, nullptr);
  EXPECT_EQ(paper->x, 0);
  EXPECT_EQ(paper->y, 0);
  EXPECT_EQ(centred->direct, 1);
  EXPECT_EQ(centred->TextBold, 1);
  EXPECT_EQ(centred->FormatOnDraw, 0);
  auto* move = dynamic_cast<cComMoveStandart*>(centred->mover);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->toYf, 0.0f) << "600 / 2 - 600 / 2";
  EXPECT_EQ(move->fromYf, 600.0f);
  EXPECT_EQ(move->elementCallback, nullptr);

  auto* leaving = dynamic_cast<cComText*>(Element(Int("scrolling", {S(lines(13))})));
  ASSERT_NE(leaving, nullptr);
  auto* away = dynamic_cast<cComMoveStandart*>(leaving->mover);
  ASSERT_NE(away, nullptr);
  EXPECT_LE(away->toYf, -601.0f);
  EXPECT_EQ(away->elementCallback, &ElementClosePaper);
  // The move runs from the first draw; when it ends, the paper closes.
  leaving->Draw(0, 0);
  for (int i = 0; i < 60 && !paper->closeRequest; ++i)
    Advance(40);
  EXPECT_EQ(paper->closeRequest, 1);
}

TEST_F(ScriptPaperTest, TheLoadingPaperShowsTheLoadersProgress) {
  Call("open_loading");
  cPaper* paper = Top();
  ASSERT_EQ(gLoadingPaper, paper);
  EXPECT_EQ(paper->displayWidth, 800);
  EXPECT_EQ(paper->displayHeight, 600);
  EXPECT_FALSE(gDisplay.IndependentCursorEnabled);
  auto* bar = dynamic_cast<cComProgressBar*>(paper->firstElement);
  ASSERT_NE(bar, nullptr);
  auto* line = dynamic_cast<cComText*>(bar->next);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(bar->x, (800 - 313) / 2);
  EXPECT_EQ(bar->y, 460);
  EXPECT_EQ(bar->FillArea.left, 42);
  EXPECT_EQ(bar->direct + line->direct, 2);
  EXPECT_EQ(line->y, 440);

  // The loaders reach it through their hooks, which the GUI's install set.
  ASSERT_NE(gMapServices.showLoadingProgress, nullptr);
  gMapServices.showLoadingProgress(50, "");
  EXPECT_EQ(bar->Value, 50);
  gMapServices.showLoadingProgress(30, "");
  EXPECT_EQ(bar->Value, 50) << "an empty text never moves the bar back";
  gRuleTableServices.showLoadingProgress(30, "abcd");
  EXPECT_EQ(bar->Value, 30);
  EXPECT_EQ(line->MarkupText, "abcd");
  // Centred on the screen's width: four cells of the 7x13 font.
  EXPECT_EQ(line->x, (800 - 4 * 7) / 2);

  ASSERT_NE(gMapLoadHooks.endLoadingPaper, nullptr);
  gDisplay.CursorSaved = true;
  gMapLoadHooks.endLoadingPaper();
  EXPECT_EQ(gLoadingPaper, nullptr);
  EXPECT_TRUE(gDisplay.IndependentCursorEnabled);
  EXPECT_FALSE(gDisplay.CursorSaved);
  EXPECT_EQ(gDisplay.CursorX, -9999);
  EXPECT_EQ(bar->deletePending + line->deletePending, 2);
  EXPECT_EQ(bar->visible + line->visible, 0);
  EXPECT_EQ(bar->eraseUnder, 1) << "removed without restoring the background";
  // Without a loading paper the progress changes nothing.
  UpdateLoadingPaper(80, "x");
  EXPECT_EQ(bar->Value, 30);
  EXPECT_EQ(Top(), paper) << "the paper stays until its script closes it";
}

TEST_F(ScriptPaperTest, AMapLoadMovesTheLoadingPaperAndEndsIt) {
  Call("open_loading");
  cPaper* paper = Top();
  auto* bar = dynamic_cast<cComProgressBar*>(paper->firstElement);
  ASSERT_NE(bar, nullptr);
  auto* line = dynamic_cast<cComText*>(bar->next);
  {
    fixtures::TestMap map{1, 1, fixtures::OnWorldMap{}};
    // The test map empties the world's services; the start-up sets them once.
    InstallGui();
    RegisterGameTimerCallbacks(gGame.Timers);
    map->InitMapWorkBuffers();
    fixtures::MapFileWriter w;
    w.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        w.SetCell(x, y, mapfile::MakeGroundWord(1, 0, 0, 0));
    dir.WriteFile("m.sav", w.ObjectFile());
    dir.WriteFile("m.map", w.TerrainFile());
    gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", -1);
    gWorld.shots.RemoveAll();
    gMapLoadHooks = MapLoadHooks();
    gGame.GameRunning = false;
    gWorld.gameRunning = 0;
  }
  // The loader's last step is the terrain types' from 90 %, with its own text.
  EXPECT_GE(bar->Value, 90);
  EXPECT_FALSE(line->MarkupText.empty());
  EXPECT_EQ(gLoadingPaper, nullptr) << "the loader ended the loading paper";
  EXPECT_EQ(bar->deletePending + line->deletePending, 2);
  EXPECT_TRUE(gDisplay.IndependentCursorEnabled);
}

TEST_F(ScriptPaperTest, EachLoadingStepPresentsTheWholeScreenWithoutTheCursor) {
  Call("open_loading");
  ASSERT_NE(gLoadingPaper, nullptr);
  // The first step presents a frame (the display makes its presenter on its first present).
  UpdateLoadingPaper(10, "");
  auto* screen = dynamic_cast<platform::NullPresenter*>(gDisplay.Screen.get());
  ASSERT_NE(screen, nullptr);
  const int32_t before = screen->presents;
  cCursor* const cursor = gDisplay.Cursor;
  gDisplay.CursorSaved = true;
  // A world left behind by an earlier frame is not part of the redraw while no map is loaded.
  gGame.MapReady = false;
  gDisplay.BackBuffer.FillRect(0xFFFF, nullptr);

  UpdateLoadingPaper(40, "abc");
  EXPECT_EQ(screen->presents, before + 1);
  EXPECT_EQ(gDisplay.Cursor, cursor) << "the cursor is put back after the present";
  EXPECT_FALSE(gDisplay.CursorSaved);
  // The papers were composited over the cleared screen: the full-screen loading paper shows the
  // black it copied from beneath at its start, with the line's text lit on it.
  ASSERT_EQ(screen->width, 800);
  const auto at = [&](int32_t x, int32_t y) { return screen->Frame()[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(799, 0), 0u);
  int32_t lit = 0;
  for (int32_t y = 600 - 160; y < 600 - 160 + 13; ++y)
    for (int32_t x = 0; x < 800; ++x)
      lit += at(x, y) != 0 ? 1 : 0;
  EXPECT_GT(lit, 0) << "the text line is on the presented frame";

  // Without a loading paper a step presents nothing.
  Call("drop");
  Frame(0, 0, 0);
  ASSERT_EQ(gLoadingPaper, nullptr);
  const int32_t after = screen->presents;
  UpdateLoadingPaper(50, "x");
  EXPECT_EQ(screen->presents, after);
}

// Flip from a script: one frame of the papers over black while no map is loaded, the cursor
// put back, and no result.
TEST_F(ScriptPaperTest, FlipPresentsThePapersOnBlackOnceAndGivesNoResult) {
  Call("open", {I(0), I(60), I(30)});
  Frame(0, 0, 0);
  // The first Flip lays the marked paper out; the display makes its presenter on its first
  // present. The paper's picture is then made plain blue.
  Paper2* object = Object();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->paper, nullptr);
  object->paper->dirty = 1;
  Call("flip");
  ASSERT_TRUE(object->paper->shown);
  object->paper->composite.FillRect(0x1F, nullptr);
  auto* screen = dynamic_cast<platform::NullPresenter*>(gDisplay.Screen.get());
  ASSERT_NE(screen, nullptr);
  const int32_t before = screen->presents;
  cCursor* const cursor = gDisplay.Cursor;
  gDisplay.CursorSaved = true;
  gGame.MapReady = false;
  gDisplay.BackBuffer.FillRect(0xFFFF, nullptr);

  EXPECT_EQ(Call("flip").type, uint32_t{kValueUnspecified});
  EXPECT_EQ(screen->presents, before + 1);
  EXPECT_EQ(gDisplay.Cursor, cursor);
  EXPECT_FALSE(gDisplay.CursorSaved);
  ASSERT_EQ(screen->width, 800);
  const auto at = [&](int32_t x, int32_t y) { return screen->Frame()[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(799, 599), 0u) << "black beside the paper";
  EXPECT_EQ(at(0, 0), 0u);
  // The paper at (10, 20) is on the black, whole.
  int32_t lit = 0;
  for (int32_t y = 20; y < 50; ++y)
    for (int32_t x = 10; x < 70; ++x)
      lit += at(x, y) != 0 ? 1 : 0;
  EXPECT_EQ(lit, 60 * 30) << "the paper is on the presented frame";
  int32_t outside = 0;
  for (int32_t y = 60; y < 600; y += 7)
    for (int32_t x = 0; x < 800; x += 7)
      outside += at(x, y) != 0 ? 1 : 0;
  EXPECT_EQ(outside, 0) << "nothing of the screen drawn before is left";
}

TEST_F(ScriptPaperTest, AClosedLoadingPaperIsForgotten) {
  Call("open_loading");
  ASSERT_NE(gLoadingPaper, nullptr);
  Call("drop");
  Frame(0, 0, 0);
  EXPECT_EQ(PaperCount(), 0);
  EXPECT_EQ(gLoadingPaper, nullptr);
  UpdateLoadingPaper(10, "late");
  EndLoadingPaper();
}

} // namespace

}  // namespace paper2_tests

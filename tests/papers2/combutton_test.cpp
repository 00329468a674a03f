// The button element: the input state machine driven through the desktop's input pass with the
// mouse and keys as the window procedure stores them, the state children, the image buttons,
// and the greyed look and busy wipe compared with the reference rasteriser.
#include "papers2/combutton.h"

#include "guitest.h"
#include "papers2/compicture.h"
#include "picturetest.h"
#include "utils/log.h"

#include <array>
#include <string>
#include <vector>

namespace combutton_tests {

namespace {

using namespace platform;

// The callbacks are plain functions that receive only the button, so their counts are globals;
// SetUp sets them back to 0 for each test.
int gClicks = 0, gRightClicks = 0, gOvers = 0, gOuts = 0;
void Click(cComButton*) { ++gClicks; }
void RightClick(cComButton*) { ++gRightClicks; }
void Over(cComButton*) { ++gOvers; }
void Out(cComButton*) { ++gOuts; }

// Counts its evaluations.
struct CountingHandler : ScriptEncapsulatedExpression {
  // Points at a counter of the test, so the count can still be read after the handler is gone.
  int* runs;
  explicit CountingHandler(int* counter) : runs(counter) {}
  ScriptControlCode Execute() override {
    ++*runs;
    return ScriptControlCode{};
  }
};

// Counts how often it is released and destroyed.
struct CountedChild : cComBase {
  // Both counts live outside the object because they are read after it has been deleted.
  int* releases;
  int* destroyed;
  CountedChild(int* r, int* d) : releases(r), destroyed(d) {}
  ~CountedChild() override { ++*destroyed; }
  void Release() override {
    ++*releases;
    cComBase::Release();
  }
};

class ButtonInputTest : public PictureTest {
protected:
  cPaper* paper = nullptr;

  void SetUp() override {
    PictureTest::SetUp();
    StartDesktop(false);
    paper = gBook.NewPaper();
    paper->SetRect(kW, kH, 0, 0);
    paper->dirty = 1;
    // These globals outlive a test, so they are cleared both before and after it. A button left
    // down in gMousePrevButtons would look like a release in the first frame of the next test.
    gGame.Overlay.CommandMode = 0;
    gChatTyping = 0;
    gMousePrevButtons = 0;
    gClicks = gRightClicks = gOvers = gOuts = 0;
  }
  void TearDown() override {
    gGame.Overlay.CommandMode = 0;
    gChatTyping = 0;
    gMousePrevButtons = 0;
    PictureTest::TearDown();
  }
  // A button of 40 x 20 at (10, 10) with the plain click callback.
  cComButton* MakeButton() {
    // The button reaches from (10, 10) to (50, 30), so the tests use (20, 15) as a point on it and
    // (120, 80) as a point off it.
    cComButton* b = paper->AddButton(40, 20, 10, 10, 0, nullptr, nullptr, nullptr, nullptr);
    b->OnClick = &Click;
    b->OnOver = &Over;
    b->OnOut = &Out;
    return b;
  }
  static void Frame(int32_t x, int32_t y, uint8_t buttons) { DesktopFrame(x, y, buttons); }
};

TEST_F(ButtonInputTest, AButtonWithoutCallbacksNeverHighlights) {
  cComButton* b = paper->AddButton(40, 20, 10, 10, 0, nullptr, nullptr, nullptr, nullptr);
  // An over callback alone does not make the button respond: with nothing to click, the state
  // stays 0 and Over is not called either.
  b->OnOver = &Over;
  for (uint8_t buttons : {uint8_t{0}, uint8_t{MK_LBUTTON}, uint8_t{0}}) {
    Frame(20, 15, buttons);
    EXPECT_EQ(b->State, 0);
  }
  EXPECT_EQ(gOvers, 0);
  // The same button with a click handler lights up under the mouse.
  int runs = 0;
  b->ClickHandler = AdoptRef<ScriptEncapsulatedExpression>(new CountingHandler(&runs));
  Frame(21, 15, 0);
  EXPECT_EQ(b->State, 1);
  EXPECT_EQ(gOvers, 1);
  Frame(21, 15, MK_LBUTTON);
  Frame(21, 15, 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(ButtonInputTest, TheCaptureDecidesTheClickAndTheReleaseIsConsumed) {
  cComButton* b = MakeButton();
  Frame(20, 15, 0);
  // State 0 is the normal look, 1 the look under the mouse and 2 the pressed look; AddChild uses
  // the same numbers for its lists.
  EXPECT_EQ(b->State, 1);
  EXPECT_EQ(gBook.hoveredElement, b);
  EXPECT_TRUE(gBook.mouseOverGui);
  Frame(20, 15, MK_LBUTTON);
  EXPECT_EQ(b->State, 2);
  EXPECT_EQ(gBook.pressedElement, b);
  // Off the button with the button held: the look goes back, nothing clicks.
  Frame(120, 80, MK_LBUTTON);
  EXPECT_EQ(b->State, 0);
  EXPECT_EQ(gOuts, 1);
  EXPECT_EQ(gClicks, 0);
  Frame(121, 80, MK_LBUTTON);
  // Released off the button: the capture clicks, and no one else sees that release.
  Frame(121, 80, 0);
  EXPECT_EQ(gClicks, 1);
  EXPECT_EQ(gMousePrevButtons, 0);
  EXPECT_EQ(gBook.pressedElement, nullptr);
  // Another frame with no button down finds no release left to act on, so the count stays at 1.
  Frame(121, 80, 0);
  EXPECT_EQ(gClicks, 1);
}

TEST_F(ButtonInputTest, AToggleThatIsLatchedStaysPressedAndClicksOnRelease) {
  cComButton* b = MakeButton();
  b->Toggle = b->Latched = 1;
  Frame(20, 15, 0);
  EXPECT_EQ(b->State, 2) << "drawn pressed while latched";
  Frame(20, 15, MK_LBUTTON);
  EXPECT_EQ(gClicks, 0);
  Frame(20, 15, 0);
  EXPECT_EQ(gClicks, 1);
  EXPECT_EQ(b->State, 2);
  // A plain button falls back to state 0 when the mouse leaves it. A latched one keeps state 2,
  // and the click before this did not unlatch it either.
  Frame(120, 80, 0);
  EXPECT_EQ(b->State, 2);
  EXPECT_EQ(gClicks, 1);
}

TEST_F(ButtonInputTest, BusyAndGreyedButtonsTakeOnlyRightClicks) {
  for (int busy = 0; busy < 2; ++busy) {
    SCOPED_TRACE(busy ? "busy" : "greyed");
    gClicks = gRightClicks = 0;
    cComButton* b = MakeButton();
    b->OnRightClick = &RightClick;
    // Progress 100 is a busy wipe part of the way through, Active 0 is the greyed look; both must
    // treat the mouse alike.
    if (busy)
      b->Progress = 100;
    else
      b->Active = 0;
    Frame(20, 15, MK_LBUTTON);
    Frame(20, 15, 0);
    EXPECT_EQ(gClicks, 0);
    EXPECT_EQ(b->State, 0);
    Frame(20, 15, MK_RBUTTON);
    // As with the left button, the press alone does nothing and the callback runs on the release.
    EXPECT_EQ(gRightClicks, 0);
    Frame(20, 15, 0);
    EXPECT_EQ(gRightClicks, 1);
    EXPECT_EQ(gClicks, 0);
    // Without a right-click callback the button takes nothing.
    b->OnRightClick = nullptr;
    Frame(20, 15, MK_RBUTTON);
    Frame(20, 15, 0);
    EXPECT_EQ(gRightClicks, 1);
    // Each round makes its button at the same place, so this one is erased and a frame is run off
    // it before the next is added.
    paper->EraseElement(b, true);
    Frame(120, 80, 0);
  }
}

TEST_F(ButtonInputTest, HotKeys) {
  // Each case puts one typed character in front of one button. Letters match in either case. The
  // chat line blocks the key, and so does an edit box on the paper if the key is printable, while
  // Enter still gets through.
  struct Case {
    const char* name;
    int32_t hotKey;
    uint8_t typed;
    uint8_t chat;
    bool editPaper;
    bool clicks;
  };
  const Case cases[] = {
      {"lower-case key, capital typed", 'o', 'O', 0, false, true},
      {"lower-case key, lower case typed", 'o', 'o', 0, false, true},
      {"capital key, lower case typed", 'O', 'o', 0, false, true},
      {"another letter", 'o', 'p', 0, false, false},
      {"chat line takes characters", 'o', 'o', 1, false, false},
      {"printable key on a paper with an edit box", 'o', 'o', 0, true, false},
      {"Enter on a paper with an edit box", 13, 13, 0, true, true},
      {"F1", 241, 241, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gClicks = 0;
    cComButton* b = MakeButton();
    // The second slot is used, so the match has to look further than the first hot key.
    b->HotKeys[1] = c.hotKey;
    paper->flags = c.editPaper ? uint32_t{kPaperHasEdit} : 0u;
    gChatTyping = c.chat;
    gLastChar = c.typed;
    Frame(120, 80, 0);
    EXPECT_EQ(gClicks, c.clicks ? 1 : 0);
    EXPECT_EQ(gLastChar, c.clicks ? 0 : c.typed) << "a matched key is used up";
    // A key that did not match is still waiting here. It is cleared before chat typing is switched
    // off, so that the clean-up frame below cannot take it for a hot key.
    gLastChar = 0;
    gChatTyping = 0;
    paper->EraseElement(b, true);
    Frame(120, 80, 0);
  }
}

TEST_F(ButtonInputTest, CommandModeSilencesButtonsThatAskForIt) {
  cComButton* b = MakeButton();
  b->IgnoreInCommandMode = 1;
  gGame.Overlay.CommandMode = 2;
  Frame(20, 15, 0);
  // Only the reaction is held back, since the desktop still finds the button under the mouse. When
  // the mode returns to 0, the next frame highlights it without any mouse movement.
  EXPECT_EQ(b->State, 0);
  EXPECT_EQ(gBook.hoveredElement, b) << "still the element under the mouse";
  gGame.Overlay.CommandMode = 0;
  Frame(20, 15, 0);
  EXPECT_EQ(b->State, 1);
}

TEST_F(ButtonInputTest, FadesStepEveryHundredMilliseconds) {
  cComButton* in = MakeButton();
  in->Flags = kButtonFadeIn;
  in->Alpha = 0;
  in->LastFadeTime = static_cast<int32_t>(gGameClock.now);
  gGameClock.now += 100;
  Frame(120, 80, 0);
  EXPECT_EQ(in->Alpha, 0) << "100 ms is not more than 100 ms";
  int steps = 0;
  while (in->Alpha < 255 && steps < 100) {
    // The 1 ms here and the 100 ms after the frame make 101 ms between frames, just over the
    // limit, so each pass of the loop gives one fade step.
    gGameClock.now += 1;
    Frame(120, 80, 0);
    gGameClock.now += 100;
    ++steps;
  }
  // Steps of 10 bring the alpha to 250 after 25 of them, and the 26th is limited to 255.
  EXPECT_EQ(steps, 26);

  cComButton* out = paper->AddButton(40, 20, 60, 10, kButtonFadeOut, nullptr, nullptr, nullptr, nullptr);
  out->LastFadeTime = static_cast<int32_t>(gGameClock.now);
  for (int i = 0; i < 6; ++i) {
    gGameClock.now += 101;
    Frame(120, 80, 0);
  }
  // Fading out is faster, at 40 a step: 255 - 6 x 40 = 15. The seventh step would go below 0, and
  // the button is erased instead.
  EXPECT_EQ(out->Alpha, 15);
  // The fading button must directly follow the first one in the paper's list, otherwise the null
  // check below would say nothing about the erase.
  ASSERT_EQ(in->next, out);
  gGameClock.now += 101;
  Frame(120, 80, 0);
  EXPECT_EQ(in->next, nullptr) << "erased after the seventh step";
}

TEST_F(ButtonInputTest, ChildrenOfStatesAndTheirRelease) {
  cComButton* b = MakeButton();
  int releases = 0, destroyed = 0, handlerRuns = 0;
  auto* hidden = new CountedChild(&releases, &destroyed);
  // There is no list for state 3, so the child is stored nowhere, yet its parent and paper are
  // still set.
  b->AddChild(3, hidden);
  EXPECT_EQ(hidden->parent, b);
  EXPECT_EQ(hidden->paper, paper);
  EXPECT_TRUE(b->NormalChildren.empty() && b->OverChildren.empty() && b->PressedChildren.empty());
  for (int32_t state : {0, 1, 2, -1})
    EXPECT_TRUE(b->ChildList(state) == nullptr || b->ChildList(state)->empty());

  auto* shared = new CountedChild(&releases, &destroyed);
  auto* own = new CountedChild(&releases, &destroyed);
  // The same child goes into all three lists, which the release must not count three times.
  b->AddChild(0, shared);
  b->AddChild(1, shared);
  b->AddChild(2, own);
  b->AddChild(2, shared);
  EXPECT_EQ(b->PressedChildren, (std::vector<cComBase*>{own, shared}));
  b->ReleaseHandler = AdoptRef<ScriptEncapsulatedExpression>(new CountingHandler(&handlerRuns));
  paper->EraseElement(b, true);
  Frame(120, 80, 0);
  EXPECT_EQ(handlerRuns, 1);
  // The lists hold four entries but only two different children, so there are two releases and two
  // deletions.
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(destroyed, 2);
  // A child in no list is the caller's.
  delete hidden;
}

TEST_F(ButtonInputTest, ImageButtonsShowTheThirdPictureNormallyAndTheFirstPressed) {
  WriteDds("a.dds", 30, 12, [](int, int) { return uint16_t{0xF800}; });
  WriteDds("b.dds", 8, 8, [](int, int) { return uint16_t{0x07E0}; });
  WriteDds("c.dds", 8, 8, [](int, int) { return uint16_t{0x001F}; });
  cComButton* b = paper->AddImageButtonByName("a.dds", "b.dds", "c.dds", 5, 6, 0, 0, 0, 0, 0, 0, 0);
  // The cast relies on each list holding exactly one child and on that child being a picture.
  auto imageOf = [](const std::vector<cComBase*>& list) {
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : static_cast<cComPicture*>(list[0])->image;
  };
  // Images are compared by pointer, which relies on LoadImage giving back the same image for a
  // name that is already loaded.
  EXPECT_EQ(imageOf(b->NormalChildren), gBook.LoadImage("c.dds"));
  EXPECT_EQ(imageOf(b->OverChildren), gBook.LoadImage("b.dds"));
  EXPECT_EQ(imageOf(b->PressedChildren), gBook.LoadImage("a.dds"));
  // Only a.dds is 30 x 12, so the size comes from the first picture, the pressed one; the bottom
  // edge is 6 + 12 = 18.
  EXPECT_EQ(b->Width, 30);
  EXPECT_EQ(b->Height, 12);
  EXPECT_EQ(b->rect.left, 5);
  EXPECT_EQ(b->rect.bottom, 18);

  // Missing pictures are the first one's; a size given replaces the picture's.
  cComButton* one = paper->AddImageButtonByName("a.dds", nullptr, nullptr, 50, 6, 20, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(one->Width, 20);
  EXPECT_EQ(one->Height, 12);
  // The lists hold pointers, so equal lists mean that one picture element is shared by all three
  // states.
  EXPECT_EQ(one->NormalChildren, one->PressedChildren);
  EXPECT_EQ(one->OverChildren, one->PressedChildren);
  // The paper frees the shared picture once.
  gBook.FreePaper(paper);
}

// The looks are drawn straight onto the back buffer of the drawing suites.
class ButtonLookTest : public PictureTest {
protected:
  // Belongs to the fixture and to no paper, so TearDown has to release it by hand.
  cComButton button;

  void SetUp() override {
    PictureTest::SetUp();
    StartDesktop(true);
    button.Setup(80, 40, 20, 30, 0, nullptr, nullptr, nullptr, nullptr);
  }
  // A new target with the pattern, in a scene.
  void Fresh() {
    if (rt().inScene)
      rt().EndScene();
    rt().Release();
    MakeTarget();
  }
  void TearDown() override {
    button.Release();
    // The test of the refusing device switches stage 2 on; the stage is disabled again so that the
    // setting does not reach later tests.
    rt().SetTextureStageStateCached(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    PictureTest::TearDown();
  }
  static RasterVertex V(float x, float y, uint32_t diffuse) {
    RasterVertex v;
    v.x = x;
    v.y = y;
    v.diffuse = diffuse;
    return v;
  }
  // Triangles given as corner lists, in one colour.
  void RefTriangles(const PixelState& s, const std::vector<std::array<float, 6>>& triangles, uint32_t color) {
    for (const auto& t : triangles)
      fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, s, V(t[0], t[1], color), V(t[2], t[3], color),
                                V(t[4], t[5], color));
  }
  static PixelState Shade() {
    PixelState s = BaseState();
    Stage0(s, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr);
    s.alphaBlend = true;
    return s;
  }
  // Both blend factors are one, so the colour is added to the screen and its alpha plays no part.
  static PixelState Tint() {
    PixelState s = Shade();
    s.srcBlend = D3DBLEND_ONE;
    s.destBlend = D3DBLEND_ONE;
    return s;
  }
  static std::vector<std::array<float, 6>> Rect(float l, float t, float r, float b) {
    return {{l, t, r, t, l, b}, {l, b, r, t, r, b}};
  }
};

TEST_F(ButtonLookTest, TheBusyWipeCoversItsSectorShadedAndTinted) {
  // The button spans (20, 30) to (100, 70): centre (60, 50), half sizes 40 and 20.
  using Tris = std::vector<std::array<float, 6>>;
  // The part still to go, r = 255 - progress, is covered anticlockwise from the top centre, with
  // 32 units to each eighth of the outline. Progress 127 leaves 128, four eighths, which is the
  // left half.
  const Tris leftHalf = Rect(20, 30, 60, 70);
  Tris allButEighth = leftHalf;
  // Progress 31 leaves 224, seven eighths: the left half, the eighth from the bottom centre to the
  // bottom right corner, and the two eighths up the right side. Only the eighth between the top
  // right corner and the top centre stays clear.
  allButEighth.push_back({60, 50, 60, 70, 100, 70});
  allButEighth.push_back({60, 50, 100, 70, 100, 30});
  struct Case {
    int32_t progress;
    Tris covered;
  };
  const Case cases[] = {
      {0, Rect(20, 30, 100, 70)},
      {127, leftHalf},
      {31, allButEighth},
      // r = 48: the first triangle whole, the second down the left edge by 16 x 20 / 32.
      {207, {{60, 30, 20, 30, 60, 50}, {20, 30, 20, 40, 60, 50}}},
      // 1 x 40 / 32 = 1 pixel left of the top centre.
      {254, {{59, 30, 60, 30, 60, 50}}},
      {255, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    Fresh();
    rt().greyConversionMode = 0;
    const fixtures::RefImage before = Ours();
    button.Progress = c.progress;
    button.Draw(20, 30);
    // The order matters, because a tint added first would be darkened too. Black at alpha 0xA0,
    // 160 of 255, leaves about 37% of the screen, and the tint then adds 0x20 to red and blue.
    RefTriangles(Shade(), c.covered, 0xA0000000u);
    RefTriangles(Tint(), c.covered, 0x00200020u);
    SameAsReference("wipe" + std::to_string(c.progress));
    // Confirms that the wipe really changed the screen, except at 255, where nothing is covered.
    EXPECT_EQ(Ours().pixels == before.pixels, c.progress == 255);
  }
}

TEST_F(ButtonLookTest, GreyIsTheLuminanceOfTheScreenDarkened) {
  // A button wider than the work tile reads past the tile's edge, clamped, whatever addressing
  // the drawing before it asked for (0: none; the world's view asks for clamping), and it gives
  // that addressing back.
  struct Case {
    int32_t width;
    uint32_t addressingBefore;
  };
  for (const Case c : {Case{80, 0}, Case{150, 0}, Case{150, D3DTADDRESS_WRAP}, Case{150, D3DTADDRESS_CLAMP}}) {
    SCOPED_TRACE(std::to_string(c.width) + " after addressing " + std::to_string(c.addressingBefore));
    Fresh();
    // The log is closed and emptied before the draw, so that the text read at the end comes from
    // this case alone.
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
    // Mode 1 means not tried yet: the first grey draw validates the states with the device and
    // changes the mode to 2 if they are accepted or 0 if they are refused.
    rt().greyConversionMode = 1;
    if (c.addressingBefore != 0) {
      rt().SetTextureStageStateCached(0, D3DTSS_ADDRESSU, c.addressingBefore);
      rt().SetTextureStageStateCached(0, D3DTSS_ADDRESSV, c.addressingBefore);
    }
    const int32_t left = 5, top = 30, w = c.width, h = 40;
    button.Setup(w, h, left, top, 0, nullptr, nullptr, nullptr, nullptr);
    button.Active = 0;
    const fixtures::RefImage before = Ours();
    button.Draw(left, top);
    EXPECT_EQ(rt().greyConversionMode, 2);

    // The work tile holds the screen under the button, at most 128 pixels of it.
    SurfaceLock lock;
    DdSurface& tile = *gBook.workTile.surface;
    ASSERT_EQ(tile.Lock(nullptr, lock, 0), DD_OK);
    for (int32_t y = 0; y < h; y += 7)
      for (int32_t x : {0, 1, std::min(w, 128) - 1}) {
        int rgb[3];
        fixtures::RefPixelRgb(before, left + x, top + y, rgb);
        // The tile has 4 bits a channel, so the screen's colour is converted to that format before
        // the comparison.
        EXPECT_EQ(GetPixel(lock, x, y), rGBToColor(kPixelFormatA4R4G4B4, rgb[0], rgb[1], rgb[2], 255))
            << x << "," << y;
      }
    tile.Unlock(nullptr);

    PixelState grey = BaseState();
    // Adds the diffuse colour to the texture scaled by the diffuse alpha. With 0x80 in every
    // channel this gives about 0.5 + 0.5 x texture, the offset form that the dot product of the
    // next stage expects.
    grey.stage[0].colorOp = D3DTOP_MODULATEALPHA_ADDCOLOR;
    grey.stage[0].colorArg1 = D3DTA_DIFFUSE;
    grey.stage[0].colorArg2 = D3DTA_TEXTURE;
    grey.stage[0].alphaOp = D3DTOP_SELECTARG1;
    grey.stage[0].alphaArg1 = D3DTA_TEXTURE;
    // The dot product takes 0.5 from each input and multiplies the sum by 4. The specular 9A DA 88
    // then weighs red by about 0.21, green by 0.71 and blue by 0.07, which gives the luminance.
    grey.stage[1].colorOp = D3DTOP_DOTPRODUCT3;
    grey.stage[1].colorArg1 = D3DTA_SPECULAR;
    grey.stage[1].colorArg2 = D3DTA_CURRENT;
    grey.stage[1].alphaOp = D3DTOP_SELECTARG1;
    grey.stage[1].alphaArg1 = D3DTA_CURRENT;
    grey.texture[0] = Sampler(&gBook.workTile);
    grey.stage[0].addressU = grey.stage[0].addressV = D3DTADDRESS_CLAMP;
    const float cx = left + w / 2, cy = top + h / 2, hw = w / 2, hh = h / 2;
    // A fan of five triangles around the centre, anticlockwise from the top centre and back to it,
    // the same way round as the busy wipe.
    const float outline[6][2] = {{cx, cy - hh}, {cx - hw, cy - hh}, {cx - hw, cy + hh},
                                 {cx + hw, cy + hh}, {cx + hw, cy - hh}, {cx, cy - hh}};
    auto vertex = [&](float x, float y) {
      RasterVertex v = V(x, y, 0x80808080u);
      v.specular = 0xFF9ADA88u;
      // The half texel puts each pixel on the centre of its texel: the first column reads 0.5 /
      // 128. At a width of 150 the right edge reaches 150.5 / 128, beyond 1, where clamping
      // repeats the last column.
      v.u[0] = (x - left + 0.5f) / 128.0f;
      v.v[0] = (y - top + 0.5f) / 128.0f;
      return v;
    };
    for (int i = 0; i + 1 < 6; ++i)
      fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, grey, vertex(outline[i][0], outline[i][1]), vertex(cx, cy),
                                vertex(outline[i + 1][0], outline[i + 1][1]));
    // The grey is darkened with alpha 0x64, 100 of 255, which is lighter than the 0xA0 used when
    // there is no grey conversion.
    RefTriangles(Shade(), Rect(left, top, left + w, top + h), 0x64000000u);
    SameAsReference("grey" + std::to_string(w));
    EXPECT_NE(Ours().pixels, before.pixels);
    if (c.addressingBefore != 0) {
      EXPECT_EQ(rt().stageWanted[0][D3DTSS_ADDRESSU], c.addressingBefore);
      EXPECT_EQ(rt().stageWanted[0][D3DTSS_ADDRESSV], c.addressingBefore);
    }

    // The mode is now 2, so this second draw must not validate again; the log holds a single line
    // after both draws.
    button.Draw(left, top);
    CloseAllLogs();
    EXPECT_EQ(Log(), "BW conversion mode validation OK\n");
  }
}

TEST_F(ButtonLookTest, ADeviceThatRefusesGreyShadesInstead) {
  CloseAllLogs();
  dir.WriteFile("mok.log", "");
  rt().greyConversionMode = 1;
  // A third stage is more than the device can draw, so validation fails.
  rt().SetTextureStageStateCached(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
  button.Active = 0;
  button.Draw(20, 30);
  EXPECT_EQ(rt().greyConversionMode, 0);
  // The fallback is the dark shade over the whole button, without the tint that the busy wipe
  // adds.
  RefTriangles(Shade(), Rect(20, 30, 100, 70), 0xA0000000u);
  SameAsReference("refused");
  // Another draw in mode 0 must not ask the device again, so the log still has one failure line.
  button.Progress = 100;
  button.Draw(20, 30);
  CloseAllLogs();
  EXPECT_EQ(Log(), "BW conversion mode validation FAILED\n");
}

} // namespace

}  // namespace combutton_tests

// The framework's globals: the version banner and GetVersione, the mouse state of a fresh
// process, and clean ends of a process at once or after its cursors and fonts were loaded and
// released (run in fresh processes, so the globals are as the program starts them).
#include "main/globals.h"

#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/fontpage.h"
#include "fixtures/tempdir.h"
#include "natives/registry.h"
#include "scripting/scriptloader.h"
#include "scripting/bodkable.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kBannerHead[] = "MOK base version 1.01C patched version _.__ Compiled:";

// An argument whose evaluation would count.
struct CountingExpression : ScriptExpression {
  int* count;
  explicit CountingExpression(int* counter) : count(counter) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    ++*count;
    result->AssignInt(1);
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return true; }
};

// Calls the global function `name` with two counting arguments.
ScriptConstant CallWithTwoArguments(const char* name, int* evaluations) {
  cRefPtr<ScriptObject> found;
  gScriptGlobals.FindName(found, name);
  auto* function = dynamic_cast<ScriptFunction*>(found.Get());
  ScriptConstant result;
  if (function == nullptr) {
    ADD_FAILURE() << name << " is not registered";
    return result;
  }
  cRefPtr<ScriptExpressionList> arguments = AdoptRef(new ScriptExpressionList);
  arguments->Append(AdoptRef<ScriptExpression>(new CountingExpression(evaluations)));
  arguments->Append(AdoptRef<ScriptExpression>(new CountingExpression(evaluations)));
  // A result that held something else, with its mark set.
  result.AssignInt(77);
  result.mark = 1;
  ScriptCallContext context;
  function->Call(&context, &result, arguments);
  return result;
}

TEST(FrameworkGlobals, TheBannerBeforeStartUpHasThePlaceholder) {
  const std::string banner = gVersionBanner;
  ASSERT_EQ(banner.compare(0, sizeof kBannerHead - 1, kBannerHead), 0) << banner;
  // The compiler's date and time: "Mmm dd yyyy hh:mm:ss".
  const std::string built = banner.substr(sizeof kBannerHead - 1);
  ASSERT_EQ(built.size(), 20u) << built;
  EXPECT_EQ(built[11], ' ');
  EXPECT_EQ(built[14], ':');
  EXPECT_EQ(built[17], ':');
}

TEST(FrameworkGlobals, GetVersioneGivesTheCurrentBannerAndEvaluatesNothing) {
  // As at start-up: the script globals first, then the framework's bodies.
  RegisterScriptGlobals();
  RegisterFrameworkNatives();
  int evaluations = 0;
  ScriptConstant result = CallWithTwoArguments("GetVersione", &evaluations);
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(std::string(result.stringValue.c_str()), gVersionBanner);
  EXPECT_NE(std::string(result.stringValue.c_str()).find("patched version _.__ Compiled:"), std::string::npos);
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(evaluations, 0);

  // Once start-up has written the patch version, scripts see it.
  char* placeholder = std::strstr(gVersionBanner, "_.__");
  ASSERT_NE(placeholder, nullptr);
  std::memcpy(placeholder, "1.05", 4);
  result = CallWithTwoArguments("GetVersione", &evaluations);
  std::memcpy(placeholder, "_.__", 4);
  EXPECT_NE(std::string(result.stringValue.c_str()).find("patched version 1.05 Compiled:"), std::string::npos);
  EXPECT_EQ(evaluations, 0);
  ReleaseScriptGlobals();
}

TEST(FrameworkGlobals, CheatIsIntegerZeroAndEvaluatesNothing) {
  RegisterScriptGlobals();
  RegisterFrameworkNatives();
  int evaluations = 0;
  const ScriptConstant result = CallWithTwoArguments("Cheat", &evaluations);
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(evaluations, 0);
  ReleaseScriptGlobals();
}

// 0 when the whole input state reads as the program starts it.
int InitialInputState() {
  bool zero = gMouseX == 0 && gMouseY == 0 && gMouseButtons == 0 && gMousePrevButtons == 0 &&
              gMouseDoubleClick == 0 && gMouseWheel == 0 && gAppActive == 0 && gLastChar == 0 &&
              gSkipVideo == 0 && gPausePressed == 0;
  for (uint8_t down : gKeyDown)
    zero = zero && down == 0;
  return zero ? 0 : 1;
}

// Loads every cursor picture and font, releases them in the shutdown's order (fonts, cursors,
// the display's own resources) and answers 0 when every load succeeded.
int LoadAndReleaseCursorsAndFonts() {
  fixtures::TempDirectory dir;
  fixtures::BmpLayout strip;
  strip.width = 4;
  strip.height = 32;
  strip.pixels.assign(4 * 32, 0xFF00FFu);
  dir.WriteFile("PICTURES/CURSORS/clovek-arrow-click.bmp", fixtures::WriteBmp(strip));
  fixtures::FontPageLayout page;
  page.rows = {"ABC", "abc"};
  dir.WriteFile("PICTURES/FONTS/f07x13.bmp", fixtures::FontPageBmp(page));
  dir.WriteFile("PICTURES/FONTS/f07x13.txt", fixtures::FontLayoutText(page));
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  SetTransparentColor();
  bool loaded = true;
  for (cCursor* cursor : gCursorPictures)
    loaded = cursor->LoadBMP("PICTURES/CURSORS/clovek-arrow-click.bmp", 1, 1, 8, true, 16) && loaded;
  for (cFont& font : gFonts)
    loaded = font.Load("PICTURES/FONTS/f07x13.bmp", "PICTURES/FONTS/f07x13.txt") >= 0 && loaded;
  gDisplay.Cursor = &gCursorArrow;
  FreeFonts();
  for (cCursor* cursor : gCursorPictures)
    cursor->ReleaseSurfaceTexture();
  gDisplay.ReleaseResources();
  return loaded ? 0 : 1;
}

class FreshProcess : public testing::Test {
protected:
  // Each death-test statement runs in a new run of this program, so it meets the globals as
  // the program starts them.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FreshProcess, TheMouseStateIsZeroBeforeAnyMouseMessage) {
  EXPECT_EXIT(std::exit(InitialInputState()), testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, AnEndAtOnceDestroysTheEmptyGlobals) {
  EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, AnEndAfterLoadingAndReleasingCursorsAndFonts) {
  EXPECT_EXIT(std::exit(LoadAndReleaseCursorsAndFonts()), testing::ExitedWithCode(0), "");
}

} // namespace

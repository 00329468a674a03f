// The text-style, language-text, message-box and video natives as scripts call them, on a
// display of 16-bit pixels.
#include "directx/devicetable.h"
#include "directx/font.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/video/avifixture.h"
#include "fixtures/nativecalls.h"
#include "registrytest.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "sound/videoplayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace textnatives_tests {

namespace {

// Each test gets its own 800 x 600 windowed display on top of the registry set-up. The colour
// tests need it because they work out their expected values from the back buffer's pixel format.
class TextNativesTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    WriteDisplayCreationFiles(dir);
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
  }
  // Undoes SetUp in reverse, with the base class last. The player, the language texts and the
  // script globals outlive a single test, so they are reset here, and the font pointer is dropped
  // before the display's resources go.
  void TearDown() override {
    gVideoPlayer.Stop();
    gLang.Free();
    gScriptFileGlobals.currentFont = nullptr;
    gScriptFileGlobals.currentColour = 0;
    gDisplay.ReleaseResources();
    ResetDisplay();
    RegistryTest::TearDown();
  }
  ScriptConstant Result(const std::string& body) { return Run("function main() { " + body + " }").result; }
};

TEST_F(TextNativesTest, ColoursInTheDisplaysFormatBecomeTheCurrentColour) {
  const auto rgb = [](uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<int32_t>(rGBToColor(gDisplay.BackBuffer.pixelFormat, r, g, b, 255));
  };
  const auto ega = [](int8_t index) { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(index)); };
  struct Case {
    const char* call;
    int32_t colour;
  };
  // A missing argument or an empty array counts as 0, the text "255" is read as a number, and 0.9
  // is cut to 0. EGA falls back to index 15 without an argument and for 16 and -1.
  const Case cases[] = {
      {"RGB()", rgb(0, 0, 0)},        {"RGB(255, 0, 0)", rgb(255, 0, 0)}, {"RGB(0, \"255\", 0.9)", rgb(0, 255, 0)},
      {"RGB({}, 0, 255)", rgb(0, 0, 255)}, {"EGA()", ega(15)},           {"EGA(4)", ega(4)},
      {"EGA(16)", ega(15)},           {"EGA(-1)", ega(15)},
  };
  for (const Case& c : cases) {
    // Overwrites what the previous case left. EGA(16) and EGA(-1) expect the same colour, so
    // without this the second would pass even if it set nothing.
    gScriptFileGlobals.currentColour = 12345;
    ExpectInteger(Result(std::string("return ") + c.call + ";"), c.colour);
    EXPECT_EQ(gScriptFileGlobals.currentColour, c.colour) << c.call;
  }
  EXPECT_NE(rgb(255, 0, 0), rgb(0, 0, 0));
}

TEST_F(TextNativesTest, TheFontNativesSetTheCurrentFontAndAnswerTheirNumber) {
  struct Case {
    const char* call;
    int32_t number;
    const cFont* font;
  };
  for (const Case& c : {Case{"FSMALL()", 1, FontOfPage("f07x13.dds")}, Case{"FMED()", 2, FontOfPage("f10x18.dds")},
                        Case{"FBIG()", 3, &FontSlot(8)}}) {
    ExpectInteger(Result(std::string("return ") + c.call + ";"), c.number);
    EXPECT_EQ(gScriptFileGlobals.currentFont, c.font) << c.call;
  }
  // If the page lookup gave null, the pointer comparison above could hold for a current font that
  // was never set.
  EXPECT_NE(FontOfPage("f07x13.dds"), nullptr);
}

TEST_F(TextNativesTest, TxtGivesTheTextsInFileOrderAndEmptyOutsideTheTable) {
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  dir.WriteFile("texts.txt", "lFirst=Prvni\nlSecond=Druhy\n");
  // txt counts by position in this file, from 0: lFirst is 0 and lSecond is 1.
  gLang.Load("texts.txt", false);
  const auto text = [&](const std::string& call) {
    const ScriptConstant r = Result("return " + call + ";");
    // An index outside the table must still answer a String, an empty one, and not a value without
    // a type.
    EXPECT_EQ(r.type, kValueString) << call;
    return std::string(r.stringValue.c_str());
  };
  EXPECT_EQ(text("txt(0)"), "Prvni");
  EXPECT_EQ(text("txt()"), "Prvni");
  EXPECT_EQ(text("txt(1)"), "Druhy");
  EXPECT_EQ(text("txt(2)"), "");
  EXPECT_EQ(text("txt(-1)"), "");
  EXPECT_EQ(text("txt(5000)"), "");
}

struct Box {
  std::string text, caption;
  uint32_t style = 0;
};
// The sink lambda captures nothing, so it records its boxes here.
std::vector<Box> gBoxes;

TEST_F(TextNativesTest, MessageBoxShowsTheTextUnderItsCaptionAndNothingWithoutOne) {
  gBoxes.clear();
  const platform::MessageBoxSink previous = platform::SetMessageBoxSink([](const char* t, const char* c, uint32_t s) -> int {
    gBoxes.push_back(Box{t, c, s});
    return platform::kIdOk;
  });
  ExpectInteger(Result("return MessageBox(\"Ahoj\");"), 1);
  ExpectInteger(Result("return MessageBox();"), 0);
  // Restored before the ASSERT, which leaves the test on failure and would otherwise keep this
  // sink installed for later tests.
  platform::SetMessageBoxSink(previous);
  // Two calls but one box: the call without arguments showed nothing.
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Ahoj");
  EXPECT_EQ(gBoxes[0].caption, "Script Message");
  EXPECT_EQ(gBoxes[0].style, platform::kMbOk);
}

TEST_F(TextNativesTest, TheVideoNativesStartAndStopThePlayer) {
  dir.WriteFile("clip.avi", fixtures::WriteAvi(fixtures::RawAvi(4, 4, 32, 3)));
  ExpectInteger(Result("return VideoStartPlayback(0, 0, \"missing.avi\", 1, 0);"), 0);
  ExpectInteger(Result("return VideoStartPlayback(7, 9, \"clip.avi\", 1, 0, 2.5);"), 1);
  EXPECT_TRUE(gVideoPlayer.playing);
  // The player keeps the float's bit pattern, not its converted value: 2.5 is expected as
  // 0x40200000, not as 2.
  const float tag = 2.5f;
  uint32_t bits = 0;
  std::memcpy(&bits, &tag, sizeof bits);
  EXPECT_EQ(gVideoPlayer.tag, bits) << "the tag's 32 bits";
  ExpectInteger(Result("return VideoStopPlayback();"), 1);
  EXPECT_FALSE(gVideoPlayer.playing);
}

} // namespace

} // namespace textnatives_tests

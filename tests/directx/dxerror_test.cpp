// The DirectX failure report.
#include "directx/dxerror.h"

#include "directx/display.h"
#include "fixtures/displaytest.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gDebugText;
// Appends, so the output of several calls adds up until a test clears it. The function has no
// context argument, which is why the text is kept in a global.
void Capture(const char* text) { gDebugText += text; }

class DxErrorTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    gDebugText.clear();
    previous = platform::SetDebugOutputSink(&Capture);
  }
  void TearDown() override {
    // Puts back the sink that was active before the test, so that later output does not go on into
    // gDebugText.
    platform::SetDebugOutputSink(previous);
    DisplayTest::TearDown();
  }
  platform::DebugOutputSink previous = nullptr;
};

TEST_F(DxErrorTest, FailuresAreLoggedWithTheirNameAndPlace) {
  EXPECT_EQ(LogDxError(platform::DDERR_INVALIDRECT, "directx\\surface.cpp", 77), platform::DDERR_INVALIDRECT);
  // The code is printed in hexadecimal without a prefix, followed by its name, the file and the
  // line.
  const std::string line =
      "There was error:88760096(DDERR_INVALIDRECT)  in file:directx\\surface.cpp at line:77\n";
  EXPECT_EQ(gDebugText, line);
  EXPECT_EQ(dir.ReadFile("mok.log"), line);
  // A code without a name is shown by its value, in the debugger output and in mok.log.
  gDebugText.clear();
  LogDxError(static_cast<HRESULT>(0x80001234u), "f", 1);
  const std::string unknown = "There was error:80001234(Unrecognized error: 0x80001234)  in file:f at line:1\n";
  EXPECT_EQ(gDebugText, unknown);
  // Only the captured debug text was cleared in between; mok.log keeps growing and holds both
  // lines.
  EXPECT_EQ(dir.ReadFile("mok.log"), line + unknown);
}

TEST_F(DxErrorTest, ModeFailuresStayOutOfTheLogAndLossOnlyRequestsRegeneration) {
  LogDxError(platform::DDERR_WRONGMODE, "a", 1);
  LogDxError(platform::DDERR_NOEXCLUSIVEMODE, "a", 2);
  EXPECT_NE(gDebugText.find("DDERR_NOEXCLUSIVEMODE"), std::string::npos);
  // Both mode failures reach the debugger output, but not even an empty mok.log is made.
  EXPECT_FALSE(dir.Exists("mok.log"));
  gDebugText.clear();
  EXPECT_EQ(LogDxError(platform::DDERR_SURFACELOST, "a", 3), platform::DDERR_SURFACELOST);
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  EXPECT_EQ(LogDxError(1, "a", 4), 1) << "success codes pass silently";
  // Covers the lost surface too: its only effect is the regeneration request.
  EXPECT_TRUE(gDebugText.empty());
  EXPECT_FALSE(dir.Exists("mok.log"));
}

} // namespace

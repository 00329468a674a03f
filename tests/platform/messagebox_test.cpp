// Message boxes answer their default button when nobody is there to press one.
#include "platform/messagebox.h"

#include <gtest/gtest.h>

namespace {

// A style without a default-button flag answers the first button of its set. The flags count from
// there, so with Yes, No and Cancel the third default gives kIdCancel.
TEST(MessageBox, DefaultAnswerFollowsTheButtonSetAndDefaultButton) {
  using namespace platform;
  struct Case {
    uint32_t style;
    int answer;
  } cases[] = {
      {kMbOk | kMbIconStop | kMbTopmost, kIdOk},
      {kMbOkCancel, kIdOk},
      {kMbOkCancel | kMbDefButton2, kIdCancel},
      {kMbYesNo, kIdYes},
      {kMbYesNo | kMbDefButton2, kIdNo},
      {kMbYesNoCancel | kMbDefButton3, kIdCancel},
      {kMbRetryCancel, kIdRetry},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
}

TEST(MessageBox, DefaultSinkWritesCaptionAndTextToStderr) {
  testing::internal::CaptureStderr();
  // The style holds just an icon and no button set, which counts as a box with OK alone; hence
  // kIdOk below.
  int answer = platform::ShowMessageBox("Something broke", "Error", platform::kMbIconStop);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, platform::kIdOk);
  EXPECT_EQ(written, "Error: Something broke\n");
}

// The sink is a plain function pointer and can capture nothing, so the style it saw has to travel
// through this global.
int gSeenStyle = 0;
int RecordingSink(const char*, const char*, uint32_t style) {
  gSeenStyle = static_cast<int>(style);
  return platform::kIdNo;
}

TEST(MessageBox, AnInstalledSinkTakesTheBox) {
  auto previous = platform::SetMessageBoxSink(&RecordingSink);
  EXPECT_EQ(platform::ShowMessageBox("q", "c", platform::kMbYesNo), platform::kIdNo);
  EXPECT_EQ(gSeenStyle, platform::kMbYesNo);
  // The sink outlives the test unless it is put back, and later boxes in this process would then
  // be answered kIdNo.
  platform::SetMessageBoxSink(previous);
}

} // namespace

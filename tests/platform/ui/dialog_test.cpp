// Dialogs run by the headless runner: the answer of MOK_DIALOG, a driver working the controls
// as a user would, and the control operations' answers.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace platform;

// Runs dialogs without a screen and checks both what their procedure hears and what DialogBoxParam
// returns. Procedure adds each message to the list behind Heard, fills combo box 10 on
// WM_INITDIALOG and ends the dialog on OK or Cancel; Layout supplies the controls. The answer
// comes from MOK_DIALOG or from a driver that works the controls first. The list, the variable,
// the runner and the driver outlive a single test, so the fixture resets them.
std::vector<std::pair<uint32_t, WPARAM>>& Heard() {
  static std::vector<std::pair<uint32_t, WPARAM>> heard;
  return heard;
}

// Ends with the id of OK or Cancel; records everything it hears.
intptr_t Procedure(Dialog* dialog, uint32_t message, WPARAM wParam, LPARAM) {
  Heard().push_back({message, wParam});
  if (message == WM_INITDIALOG) {
    ComboAddString(dialog, 10, "one");
    ComboAddString(dialog, 10, "two");
  }
  // The low 16 bits hold the control's id and the bits above them a notification code, so the id
  // must be masked out before the comparison.
  if (message == WM_COMMAND && ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL))
    EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
  return 0;
}

intptr_t NeverEnds(Dialog*, uint32_t, WPARAM, LPARAM) { return 0; }

// Procedure and the tests name controls 10 and 11 by bare number, so a change of id here must be
// made there too. The combo box starts without entries.
DialogTemplate Layout() {
  DialogTemplate t;
  t.width = 100;
  t.height = 60;
  t.controls = {{10, DialogControlKind::ComboBox, "", 5, 5, 40, 40, nullptr},
                {11, DialogControlKind::CheckBox, "Check", 5, 20, 40, 10, nullptr},
                {IDOK, DialogControlKind::DefaultPushButton, "OK", 5, 40, 30, 14, nullptr},
                {IDCANCEL, DialogControlKind::PushButton, "Cancel", 50, 40, 30, 14, nullptr}};
  return t;
}

class DialogTest : public testing::Test {
protected:
  void SetUp() override {
    Heard().clear();
    ::unsetenv("MOK_DIALOG");
    SetDialogRunner(nullptr);
  }
  void TearDown() override {
    SetDialogDriver(nullptr);
    ::unsetenv("MOK_DIALOG");
  }
};

TEST_F(DialogTest, HeadlessAnswerFollowsTheEnvironment) {
  EXPECT_EQ(DialogBoxParam(Layout(), &Procedure, 7), IDOK);
  ASSERT_GE(Heard().size(), 2u);
  EXPECT_EQ(Heard()[0].first, static_cast<uint32_t>(WM_INITDIALOG));
  // The answer reaches the procedure as a WM_COMMAND, like a press of the button; the result is
  // then what the procedure passes to EndDialog.
  EXPECT_EQ(Heard()[1], (std::pair<uint32_t, WPARAM>{WM_COMMAND, IDOK}));
  ::setenv("MOK_DIALOG", "cancel", 1);
  EXPECT_EQ(DialogBoxParam(Layout(), &Procedure, 7), IDCANCEL);
  ::setenv("MOK_DIALOG", "ok", 1);
  EXPECT_EQ(DialogBoxParam(Layout(), &Procedure, 7), IDOK);
  // A procedure that never ends its dialog: the runner gives up with -1.
  EXPECT_EQ(DialogBoxParam(Layout(), &NeverEnds, 0), -1);
  EXPECT_EQ(DialogBoxParam(Layout(), nullptr, 0), -1);
}

TEST_F(DialogTest, DriverWorksTheControlsBeforeTheAnswer) {
  SetDialogDriver([](Dialog& dialog, int32_t pass) {
    EXPECT_EQ(pass, 0);
    dialog.Click(11);
    // Entry 1 exists because the driver runs after WM_INITDIALOG, in which Procedure added "one"
    // and "two".
    dialog.Choose(10, 1);
    dialog.Choose(10, 5); // no such entry
    EnableDlgItem(&dialog, 11, false);
    // Had this click worked, it would have cleared the check mark set by the first one and added a
    // second WM_COMMAND 11 to the list.
    dialog.Click(11); // disabled: nothing
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 11));
    EXPECT_EQ(ComboGetCurSel(&dialog, 10), 1);
    // Ends the dialog within pass 0, so no further pass follows.
    dialog.PressEscape();
  });
  EXPECT_EQ(DialogBoxParam(Layout(), &Procedure, 0), IDCANCEL);
  // The choice of entry 5 and the click on the disabled box leave no trace here.
  const std::vector<std::pair<uint32_t, WPARAM>> expected = {
      {WM_INITDIALOG, 0}, {WM_COMMAND, 11}, {WM_COMMAND, (WPARAM{CBN_SELCHANGE} << 16) | 10}, {WM_COMMAND, IDCANCEL}};
  EXPECT_EQ(Heard(), expected);
}

TEST_F(DialogTest, ControlOperationsAnswerLikeTheSystemCalls) {
  // Built directly and not run, so Procedure has added no entries and the first one gets index 0.
  Dialog dialog(Layout(), &Procedure, 0);
  EXPECT_EQ(ComboAddString(&dialog, 10, "a"), 0);
  EXPECT_EQ(ComboAddString(&dialog, 10, "b"), 1);
  EXPECT_EQ(ComboAddString(&dialog, 11, "not a list"), CB_ERR);
  EXPECT_EQ(ComboGetCurSel(&dialog, 10), CB_ERR);
  EXPECT_EQ(ComboSetCurSel(&dialog, 10, 1), 1);
  // An index past the end fails and also drops the selection, so the next read gives CB_ERR and
  // not 1.
  EXPECT_EQ(ComboSetCurSel(&dialog, 10, 2), CB_ERR);
  EXPECT_EQ(ComboGetCurSel(&dialog, 10), CB_ERR);
  EXPECT_EQ(ComboSetCurSel(&dialog, 10, 0), 0);
  EXPECT_EQ(ComboResetContent(&dialog, 10), 0);
  EXPECT_EQ(ComboGetCurSel(&dialog, 10), CB_ERR);
  EXPECT_TRUE(CheckDlgButton(&dialog, 11, true));
  EXPECT_FALSE(CheckDlgButton(&dialog, 10, true));
  EXPECT_TRUE(IsDlgButtonChecked(&dialog, 11));
  // The answer tells whether the control was disabled before the call, as EnableWindow's does:
  // false for the enabled box, true once it is disabled, false for an unknown id.
  EXPECT_FALSE(EnableDlgItem(&dialog, 10, false));
  EXPECT_TRUE(EnableDlgItem(&dialog, 10, true));
  EXPECT_FALSE(EnableDlgItem(&dialog, 99, true));
}

} // namespace

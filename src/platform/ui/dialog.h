// Modal dialogs made from a template: the controls with their ids, kinds, captions and places in
// dialog units, run by a runner that sends WM_INITDIALOG and WM_COMMAND to the dialog's
// procedure until it ends the dialog. The headless runner answers as MOK_DIALOG says ("ok", the
// default, or "cancel"); the SDL runner (ui/sdl/sdldialog.h) shows the dialog in a small window
// of its own, before the program's window exists.
#pragma once

#include "platform/ui/messages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class DialogControlKind : uint8_t {
  ComboBox,      // a drop-down list
  CheckBox,      // an automatic check box: a click toggles it
  PushButton,
  DefaultPushButton, // pressed by Enter
  StaticText,
  Picture,
  GroupBox,
};

// A palette picture: rows top to bottom, one palette index a pixel, colours 0x00RRGGBB.
struct DialogBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> pixels;
};

// A control of a template. The id -1 is a control the procedure never names.
struct DialogControlTemplate {
  int32_t id = -1;
  DialogControlKind kind = DialogControlKind::StaticText;
  std::string caption; // code page 1250
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  const DialogBitmap* picture = nullptr;
};

struct DialogTemplate {
  int32_t id = 0;
  // The language of this version of the template (a language id, platform/userlanguage.h).
  uint16_t language = 0;
  std::string title;
  // Placed in the middle of the screen, or else with its top-left corner at (x, y) dialog units.
  bool centred = true;
  int32_t x = 0;
  int32_t y = 0;
  // In dialog units; a unit is a quarter of the font's average width (6 pixels) across and an
  // eighth of its height (13 pixels) down.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<DialogControlTemplate> controls;
};

// Pixels of dialog units.
inline int32_t DialogUnitsToPixelsX(int32_t units) { return units * 6 / 4; }
inline int32_t DialogUnitsToPixelsY(int32_t units) { return units * 13 / 8; }

// Notifications in the high word of WM_COMMAND's wParam.
enum : uint32_t {
  BN_CLICKED = 0,
  CBN_SELCHANGE = 1,
};
// The combo operations' answer for no entry or a failure.
inline constexpr int32_t CB_ERR = -1;
// The dialog answers of the two standard buttons.
enum : int32_t {
  IDOK = 1,
  IDCANCEL = 2,
};

struct DialogControl {
  DialogControlTemplate layout;
  std::vector<std::string> items;
  int32_t selection = CB_ERR;
  bool checked = false;
  bool enabled = true;
};

class Dialog;
using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

// A running dialog: its controls' state and its result once ended.
class Dialog {
public:
  Dialog(const DialogTemplate& dialogTemplate, DialogProc procedure, LPARAM parameter);

  const DialogTemplate& Template() const { return layout; }
  DialogControl* Control(int32_t id);
  std::vector<DialogControl>& Controls() { return controls; }
  LPARAM Parameter() const { return parameter; }

  // Sends a message to the procedure.
  intptr_t Send(uint32_t message, WPARAM wParam, LPARAM lParam);
  // What a user's click does: a check box toggles, then the procedure hears WM_COMMAND with
  // BN_CLICKED; nothing for a disabled or unknown control.
  void Click(int32_t id);
  // A user's choice of an entry of a drop-down list: it is selected and the procedure hears
  // CBN_SELCHANGE; nothing for a disabled list or an entry it does not have.
  void Choose(int32_t id, int32_t index);
  // Pressing Escape: the command of Cancel, as the system's dialogs do.
  void PressEscape() { Send(WM_COMMAND, IDCANCEL, 0); }
  // Pressing Enter: the command of the default push button (OK when there is none).
  void PressEnter();

  bool Ended() const { return ended; }
  intptr_t Result() const { return result; }
  void End(intptr_t answer);

  // What the runner shows the dialog in (an SDL window with the SDL runner), for a driver.
  void* runnerWindow = nullptr;

private:
  DialogTemplate layout;
  std::vector<DialogControl> controls;
  DialogProc procedure;
  LPARAM parameter;
  bool ended = false;
  intptr_t result = 0;
};

// Runs the dialog modally and answers what the procedure passed to EndDialog; -1 when the
// dialog could not run or ended without an answer.
intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, DialogProc procedure, LPARAM parameter);
bool EndDialog(Dialog* dialog, intptr_t result);

// The control operations a procedure calls.
int32_t ComboResetContent(Dialog* dialog, int32_t id);
// The index of the new entry, or CB_ERR.
int32_t ComboAddString(Dialog* dialog, int32_t id, const char* text);
// Selects an entry (-1 or an index past the end: none); answers the index, or CB_ERR when none
// is selected.
int32_t ComboSetCurSel(Dialog* dialog, int32_t id, int32_t index);
int32_t ComboGetCurSel(Dialog* dialog, int32_t id);
bool CheckDlgButton(Dialog* dialog, int32_t id, bool checked);
bool IsDlgButtonChecked(Dialog* dialog, int32_t id);
// Answers whether the control was disabled before.
bool EnableDlgItem(Dialog* dialog, int32_t id, bool enable);

// A runner shows a dialog after its WM_INITDIALOG and works it until it has ended.
using DialogRunner = void (*)(Dialog& dialog);
// Installs the runner (null: the headless one); answers the previous one.
DialogRunner SetDialogRunner(DialogRunner runner);
// The headless runner: the driver, then the answer of MOK_DIALOG.
void RunDialogHeadless(Dialog& dialog);

// A driver works the controls as a user would: the headless runner calls it once with pass 0
// before it answers, the SDL runner after every frame it shows, with the pass's number.
using DialogDriver = void (*)(Dialog& dialog, int32_t pass);
DialogDriver SetDialogDriver(DialogDriver driver);
DialogDriver CurrentDialogDriver();

} // namespace platform

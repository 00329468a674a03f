// Dialogs: the controls' state, the messages to the procedure, and the headless runner.
#include "platform/ui/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Keeps a modal dialog as plain data, and turns simulated user actions into WM_COMMAND messages
// for its procedure. DialogBoxParam builds the Dialog, sends WM_INITDIALOG, then passes it to the
// installed runner or the headless one. The procedure reads and changes the controls through the
// combo, check box and enable functions, and EndDialog records the answer that DialogBoxParam
// returns. The runner and driver are process-wide pointers without a lock.
DialogRunner gDialogRunner = nullptr;
DialogDriver gDialogDriver = nullptr;

WPARAM CommandParam(int32_t id, uint32_t notification) {
  // The id is cut to its low 16 bits beneath the notification: id 5 with CBN_SELCHANGE gives
  // 0x10005.
  return (static_cast<WPARAM>(notification & 0xFFFF) << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
}

// Null for a null dialog, an unknown id or a control of another kind, so the combo functions need
// a single test to answer CB_ERR.
DialogControl* ComboOf(Dialog* dialog, int32_t id) {
  DialogControl* control = dialog ? dialog->Control(id) : nullptr;
  return control && control->layout.kind == DialogControlKind::ComboBox ? control : nullptr;
}

} // namespace

Dialog::Dialog(const DialogTemplate& dialogTemplate, DialogProc dialogProcedure, LPARAM dialogParameter)
    : layout(dialogTemplate), procedure(dialogProcedure), parameter(dialogParameter) {
  // Walks the dialog's own copy of the template, so the caller's may go away; the picture pointers
  // are still shared and must outlive the dialog.
  for (const DialogControlTemplate& control : layout.controls) {
    DialogControl state;
    state.layout = control;
    controls.push_back(state);
  }
}

DialogControl* Dialog::Control(int32_t id) {
  // Several controls may carry -1, so it never finds one. With other duplicate ids the first in
  // template order wins. The pointer goes into the vector and dies if that is resized.
  if (id == -1)
    return nullptr;
  for (DialogControl& control : controls)
    if (control.layout.id == id)
      return &control;
  return nullptr;
}

intptr_t Dialog::Send(uint32_t message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(this, message, wParam, lParam) : 0;
}

void Dialog::Click(int32_t id) {
  DialogControl* control = Control(id);
  if (!control || !control->enabled)
    return;
  // Toggled before the message, so that a procedure calling IsDlgButtonChecked in its handler sees
  // the new state.
  if (control->layout.kind == DialogControlKind::CheckBox)
    control->checked = !control->checked;
  Send(WM_COMMAND, CommandParam(id, BN_CLICKED), 0);
}

void Dialog::Choose(int32_t id, int32_t index) {
  DialogControl* control = ComboOf(this, id);
  if (!control || !control->enabled || index < 0 || index >= static_cast<int32_t>(control->items.size()))
    return;
  // Stored before the message for the same reason. Choosing the entry that is already selected
  // notifies again, whereas ComboSetCurSel sends nothing.
  control->selection = index;
  Send(WM_COMMAND, CommandParam(id, CBN_SELCHANGE), 0);
}

void Dialog::PressEnter() {
  int32_t id = IDOK;
  for (const DialogControl& control : controls)
    if (control.layout.kind == DialogControlKind::DefaultPushButton && control.layout.id != -1) {
      id = control.layout.id;
      break;
    }
  // A disabled button swallows the key. An id with no control, such as IDOK in a dialog without
  // buttons, is still sent.
  if (const DialogControl* control = Control(id); control && !control->enabled)
    return;
  Send(WM_COMMAND, CommandParam(id, BN_CLICKED), 0);
}

void Dialog::End(intptr_t answer) {
  // Merely records the answer; the runner has to notice Ended() and return. A later call replaces
  // the result.
  ended = true;
  result = answer;
}

intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, DialogProc procedure, LPARAM parameter) {
  if (procedure == nullptr)
    return -1;
  // The dialog lives on this stack frame, so a procedure must not keep the pointer after the call
  // returns.
  Dialog dialog(dialogTemplate, procedure, parameter);
  dialog.Send(WM_INITDIALOG, 0, parameter);
  // A procedure may end the dialog while handling WM_INITDIALOG; the runner is then skipped and
  // nothing is shown.
  if (!dialog.Ended())
    (gDialogRunner ? gDialogRunner : &RunDialogHeadless)(dialog);
  return dialog.Ended() ? dialog.Result() : -1;
}

bool EndDialog(Dialog* dialog, intptr_t result) {
  if (!dialog)
    return false;
  dialog->End(result);
  return true;
}

int32_t ComboResetContent(Dialog* dialog, int32_t id) {
  DialogControl* control = ComboOf(dialog, id);
  if (!control)
    return CB_ERR;
  control->items.clear();
  // The old index would point into an emptied list.
  control->selection = CB_ERR;
  return 0;
}

int32_t ComboAddString(Dialog* dialog, int32_t id, const char* text) {
  DialogControl* control = ComboOf(dialog, id);
  if (!control || text == nullptr)
    return CB_ERR;
  control->items.emplace_back(text);
  return static_cast<int32_t>(control->items.size()) - 1;
}

int32_t ComboSetCurSel(Dialog* dialog, int32_t id, int32_t index) {
  DialogControl* control = ComboOf(dialog, id);
  if (!control)
    return CB_ERR;
  // A bad index clears the selection instead of keeping the previous one.
  if (index < 0 || index >= static_cast<int32_t>(control->items.size())) {
    control->selection = CB_ERR;
    return CB_ERR;
  }
  control->selection = index;
  return index;
}

int32_t ComboGetCurSel(Dialog* dialog, int32_t id) {
  DialogControl* control = ComboOf(dialog, id);
  return control ? control->selection : CB_ERR;
}

bool CheckDlgButton(Dialog* dialog, int32_t id, bool checked) {
  DialogControl* control = dialog ? dialog->Control(id) : nullptr;
  if (!control || control->layout.kind != DialogControlKind::CheckBox)
    return false;
  // Sends no message and works on a disabled control too, unlike Click.
  control->checked = checked;
  return true;
}

bool IsDlgButtonChecked(Dialog* dialog, int32_t id) {
  DialogControl* control = dialog ? dialog->Control(id) : nullptr;
  return control && control->layout.kind == DialogControlKind::CheckBox && control->checked;
}

bool EnableDlgItem(Dialog* dialog, int32_t id, bool enable) {
  DialogControl* control = dialog ? dialog->Control(id) : nullptr;
  if (!control)
    return false;
  // False means either that the control was enabled or that there is no such control.
  const bool wasDisabled = !control->enabled;
  control->enabled = enable;
  return wasDisabled;
}

DialogRunner SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = gDialogRunner;
  gDialogRunner = runner;
  return previous;
}

void RunDialogHeadless(Dialog& dialog) {
  if (gDialogDriver)
    gDialogDriver(dialog, 0);
  // The driver may already have ended the dialog; another command could then overwrite its result.
  if (dialog.Ended())
    return;
  const char* answer = std::getenv("MOK_DIALOG");
  if (answer && std::strcmp(answer, "cancel") == 0) {
    dialog.PressEscape();
  } else {
    // Unset and empty both mean ok without a message; other words are reported and then treated as
    // ok.
    if (answer && *answer && std::strcmp(answer, "ok") != 0)
      std::fprintf(stderr, "MOK_DIALOG=%s is neither ok nor cancel: answering ok\n", answer);
    dialog.PressEnter();
  }
}

DialogDriver SetDialogDriver(DialogDriver driver) {
  DialogDriver previous = gDialogDriver;
  gDialogDriver = driver;
  return previous;
}

DialogDriver CurrentDialogDriver() { return gDialogDriver; }

} // namespace platform

#include "papers2/interface/desktop.h"

#include "SGO/units.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "platform/ui/messages.h"

namespace {
cDesktop gTheDesktop;
} // namespace

cDesktop* const gDesktop = &gTheDesktop;

void cDesktop::PressCancelButton() {
  if (cancelButton == nullptr)
    return;
  if (currentPanel != nullptr && currentPanel->unit != nullptr && currentPanel->unit->building != nullptr)
    return;
  // Pressed as if the left button had gone down on it: the button's next input pass sees the
  // release while it holds the press and runs its click.
  cancelButton->State = 2;
  cancelButton->PreviousButtons = platform::MK_LBUTTON;
  cancelButton->Invalidate();
  gBook.pressedElement = cancelButton;
}

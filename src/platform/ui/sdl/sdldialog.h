// The dialog runner on SDL2: the dialog in a small window of its own, drawn in software with
// the dialogs' bitmap font. The mouse works the lists, the check box and the buttons; Tab moves
// the focus, Space presses the focused control, Up and Down change the focused list, Enter
// presses the default button and Escape or closing the window cancels.
#pragma once

#include "platform/ui/dialog.h"

#include <cstdint>
#include <vector>

namespace platform {

// Shows the dialog until it has ended; the headless runner answers when SDL's video cannot start.
void RunDialogOnSdl(Dialog& dialog);

// Installs the SDL runner when MOK_VIDEO asks for SDL's video (as InstallVideoBackends chooses),
// else the headless one.
void InstallDialogRunner();

// The dialog as the SDL runner draws it, in 0x00RRGGBB pixels, with an open list (the id of a
// drop-down list, or -1) and the focused control's id.
void DrawDialog(Dialog& dialog, int32_t openList, int32_t focus, std::vector<uint32_t>& pixels,
                int32_t* width, int32_t* height);

} // namespace platform

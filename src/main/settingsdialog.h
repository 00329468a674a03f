// The settings dialog of the start-up: the screen resolution, a check box that switches the
// sound off, and a language list of one fixed entry. Its template (dialog 102, in a Czech and a
// German version) and its picture (bitmap 127) are resources of the program.
#pragma once

#include "platform/ui/dialog.h"

inline constexpr int32_t kSettingsDialogId = 102;
inline constexpr int32_t kSettingsBitmapId = 127;

// The controls the procedure names.
enum : int32_t {
  kResolutionList = 1000,
  kDisableSoundBox = 1001,
  kLanguageList = 1002,
};

// The dialog's template in the version for the user's language, as the system chooses a
// resource by it: the German version (German captions, 280 x 222 dialog units) for a German
// language, the Czech version (English captions, centred, 278 x 215) for every other.
const platform::DialogTemplate& SettingsDialogTemplate(uint16_t language);
// The 400 x 210 palette picture at the top of the dialog, drawn by the program itself.
const platform::DialogBitmap& SettingsDialogBitmap();

// The dialog procedure: fills the controls from gSoundOn and gScreenW on WM_INITDIALOG; OK takes
// the sound flag and the screen size from them and ends the dialog with 1, Cancel ends it with 2
// and changes nothing.
intptr_t StartupDialogProc(platform::Dialog* dialog, uint32_t message, platform::WPARAM wParam,
                           platform::LPARAM lParam);

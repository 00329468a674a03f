// The settings dialog's resources and procedure.
#include "main/settingsdialog.h"

#include "main/globals.h"
#include "platform/ui/dialogfont.h"
#include "platform/userlanguage.h"
#include "sound/soundeffects.h"

#include <algorithm>

using namespace platform;

namespace {

// Paints the dialog's picture pixel by pixel, builds the two language templates around it and
// moves the user's choices between the controls and the globals. Picture and templates are each
// built once, on first use, and the templates point at the shared picture. The procedure fills the
// controls at WM_INITDIALOG and writes the globals back on OK alone; the caller tells OK from
// Cancel by the end code.
constexpr int32_t kBitmapWidth = 400;
constexpr int32_t kBitmapHeight = 210;

// Palette ranges of the picture.
constexpr int32_t kSkyColours = 96;
constexpr uint8_t kFarHills = 96;   // 16 shades
constexpr uint8_t kNearHills = 112; // 16 shades
constexpr uint8_t kTitle = 160;
constexpr uint8_t kTitleShadow = 161;
constexpr uint8_t kSun = 162;

// Blends each 8-bit channel by itself in signed arithmetic, so a channel may also fall. Dividing
// by steps - 1 makes the last step hit the end colour exactly: red from 0x10 to 0xE0 in 96 steps
// is 16 + 208 * 47 / 95 = 118 at step 47 and 224 at step 95.
uint32_t Mix(uint32_t from, uint32_t to, int32_t step, int32_t steps) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((to >> shift) & 0xFF);
    out |= static_cast<uint32_t>(a + (b - a) * step / std::max(steps - 1, 1)) << shift;
  }
  return out;
}

// A ridge line: the sum of two triangle waves, in whole pixels, so every machine draws the
// same picture.
int32_t Ridge(int32_t x, int32_t base, int32_t period1, int32_t height1, int32_t period2, int32_t height2) {
  // Rises from 0 to height at half the period and falls back; v must not be negative, or the
  // remainder would be too. For the far hills at x = 33 the waves give 40 and 6, so the ridge lies
  // at 150 - 46 = row 104.
  auto triangle = [](int32_t v, int32_t period, int32_t height) {
    const int32_t phase = v % period;
    const int32_t half = period / 2;
    return (phase < half ? phase : period - phase) * height / half;
  };
  return base - triangle(x + 37, period1, height1) - triangle(x * 3 + 11, period2, height2);
}

DialogBitmap MakeBitmap() {
  DialogBitmap b;
  b.width = kBitmapWidth;
  b.height = kBitmapHeight;
  b.palette.assign(256, 0);
  for (int32_t i = 0; i < kSkyColours; ++i)
    b.palette[static_cast<size_t>(i)] = Mix(0x101848, 0xE09050, i, kSkyColours);
  for (int32_t i = 0; i < 16; ++i) {
    b.palette[kFarHills + static_cast<size_t>(i)] = Mix(0x584868, 0x302840, i, 16);
    b.palette[kNearHills + static_cast<size_t>(i)] = Mix(0x203818, 0x081408, i, 16);
  }
  b.palette[kTitle] = 0xF0E0A0;
  b.palette[kTitleShadow] = 0x201008;
  b.palette[kSun] = 0xFFE8B0;
  b.pixels.assign(static_cast<size_t>(kBitmapWidth) * kBitmapHeight, 0);

  for (int32_t y = 0; y < kBitmapHeight; ++y)
    for (int32_t x = 0; x < kBitmapWidth; ++x) {
      // Row 149 is the first to reach the last sky colour, 95; the far ridge never lies below row
      // 150, so hills cover everything under it.
      uint8_t index = static_cast<uint8_t>(std::min(y * kSkyColours / 150, kSkyColours - 1));
      const int32_t dx = x - 300;
      const int32_t dy = y - 120;
      if (dx * dx + dy * dy < 22 * 22)
        index = kSun;
      const int32_t far = Ridge(x, 150, 140, 40, 90, 14);
      const int32_t near = Ridge(x + 200, 190, 220, 36, 60, 8);
      if (y >= far)
        index = static_cast<uint8_t>(kFarHills + std::min((y - far) / 4, 15));
      // Tested last, so the near hills cover the far ones and the sun.
      if (y >= near)
        index = static_cast<uint8_t>(kNearHills + std::min((y - near) / 3, 15));
      b.pixels[static_cast<size_t>(y) * kBitmapWidth + static_cast<size_t>(x)] = index;
    }

  // The title, drawn with the dialogs' font into a picture of palette indices.
  const std::string title = "MOK";
  constexpr int32_t scale = 8;
  const int32_t left = (kBitmapWidth - DialogTextWidth(title, scale)) / 2;
  // Marks pixels the text left untouched; no palette index can equal it.
  constexpr uint32_t kNothing = 0xFFFFFFFF;
  std::vector<uint32_t> layer(b.pixels.size(), kNothing);
  // The shadow goes first, 4 pixels right and down, so that the title covers it.
  DrawDialogText(layer.data(), kBitmapWidth, kBitmapHeight, left + 4, 44, title, kTitleShadow, scale);
  DrawDialogText(layer.data(), kBitmapWidth, kBitmapHeight, left, 40, title, kTitle, scale);
  for (size_t i = 0; i < layer.size(); ++i)
    if (layer[i] != kNothing)
      b.pixels[i] = static_cast<uint8_t>(layer[i]);
  return b;
}

// The template in one of its two language versions: the Czech one with English captions, a
// centred pop-up of 278 x 215 dialog units, and the German one with German captions, 280 x 222
// and placed where the template puts it. Their controls differ only in the captions and in the
// widths of three of them.
DialogTemplate MakeTemplate(bool german) {
  DialogTemplate t;
  t.id = kSettingsDialogId;
  t.language = german ? kLangGerman : kLangCzech;
  t.width = german ? 280 : 278;
  t.height = german ? 222 : 215;
  t.centred = !german;
  using K = DialogControlKind;
  t.controls = {
      {kResolutionList, K::ComboBox, "", 47, 158, 74, 73, nullptr},
      {IDOK, K::DefaultPushButton, "OK", 87, 188, 50, 14, nullptr},
      {kDisableSoundBox, K::CheckBox, german ? "Sound ausschalten" : "Disable sounds", 47, 177, german ? 77 : 64, 10,
       nullptr},
      {IDCANCEL, K::PushButton, "Cancel", 147, 188, 50, 14, nullptr},
      {-1, K::StaticText, german ? "Aufl\xF6sung:" : "Resolution:", 47, 150, german ? 34 : 36, 8, nullptr},
      {-1, K::Picture, "", 6, 7, 267, 130, &SettingsDialogBitmap()},
      {-1, K::StaticText, german ? "Sprache w\xE4hlen:" : "Language:", 145, 149, german ? 54 : 35, 8, nullptr},
      {kLanguageList, K::ComboBox, "", 143, 158, 90, 47, nullptr},
      {-1, K::GroupBox, "", 6, 139, 265, 72, nullptr},
  };
  return t;
}

} // namespace

const DialogBitmap& SettingsDialogBitmap() {
  // The templates keep this object's address, so it has to live as long as they do.
  static const DialogBitmap bitmap = MakeBitmap();
  return bitmap;
}

const DialogTemplate& SettingsDialogTemplate(uint16_t language) {
  static const DialogTemplate czech = MakeTemplate(false);
  static const DialogTemplate german = MakeTemplate(true);
  // Only the primary language is compared, so regional variants of German get the German template
  // too.
  return PrimaryLanguage(language) == PrimaryLanguage(kLangGerman) ? german : czech;
}

intptr_t StartupDialogProc(Dialog* dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, kDisableSoundBox, !gSoundOn);
    ComboResetContent(dialog, kResolutionList);
    ComboAddString(dialog, kResolutionList, "800x600");
    ComboAddString(dialog, kResolutionList, "1024x768");
    ComboAddString(dialog, kResolutionList, "1280x1024");
    // Any other width leaves the list without a selection, and OK then takes the 800x600 branch.
    const int32_t entry = gScreenW == 800 ? 0 : gScreenW == 1024 ? 1 : gScreenW == 1280 ? 2 : -1;
    ComboSetCurSel(dialog, kResolutionList, entry);
    ComboResetContent(dialog, kLanguageList);
    // The literal is split because the hex escape would otherwise swallow the following e as
    // another digit.
    ComboAddString(dialog, kLanguageList, "\xC8" "esky");
    ComboSetCurSel(dialog, kLanguageList, 0);
    EnableDlgItem(dialog, kLanguageList, false);
    return 1;
  }
  if (message != WM_COMMAND)
    return 0;
  // The low word holds the control's id; the high word, a notification code, is ignored.
  switch (wParam & 0xFFFF) {
  case IDOK: {
    gSoundOn = !IsDlgButtonChecked(dialog, kDisableSoundBox);
    const int32_t entry = ComboGetCurSel(dialog, kResolutionList);
    if (entry == 1) {
      gScreenW = 1024;
      gScreenH = 768;
    } else if (entry == 2) {
      gScreenW = 1280;
      gScreenH = 1024;
    } else {
      gScreenW = 800;
      gScreenH = 600;
    }
    // RunSettingsDialog stores the settings only on 1; any other result makes StartUp return -1.
    EndDialog(dialog, 1);
    break;
  }
  case IDCANCEL:
    EndDialog(dialog, 2);
    break;
  default:
    break;
  }
  return 0;
}

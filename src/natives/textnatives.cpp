// The text-style, language-text, message-box and video natives.
#include "natives/textnatives.h"

#include "directx/display.h"
#include "directx/font.h"
#include "platform/messagebox.h"
#include "scripting/calls.h"
#include "scripting/language.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "sound/videoplayer.h"

#include <cstring>

namespace {

// Gives scripts their text style, language texts, a message box and control of the video player.
// The font and colour natives leave their choice in gScriptFileGlobals, where it stays until
// another one replaces it; the font natives do so through SelectFont and answer the font's number,
// the colour natives answer the colour itself. The other natives do not touch that style. The
// script's answer goes into result, and the returned 0 is the same on every path.
int32_t SelectFont(ScriptConstant* result, cFont* font, int32_t number) {
  gScriptFileGlobals.currentFont = font;
  SetIntegerResult(result, number);
  return 0;
}

} // namespace

int32_t NativeRGB(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  // Channels not given stay 0, so a single argument of 255 is pure red.
  int32_t channel[3] = {0, 0, 0};
  for (int32_t i = 0; i < count; ++i)
    channel[i] = ReadIntegerArg(values[i], 0);
  // The casts keep the low byte only, so 256 becomes 0 and -1 becomes 255; nothing is clamped. The
  // colour is packed for the back buffer's pixel format, so the number a script gets depends on
  // that format.
  const auto colour = static_cast<int32_t>(rGBToColor(gDisplay.BackBuffer.pixelFormat, static_cast<uint8_t>(channel[0]),
                                                      static_cast<uint8_t>(channel[1]), static_cast<uint8_t>(channel[2]), 255));
  gScriptFileGlobals.currentColour = colour;
  SetIntegerResult(result, colour);
  return 0;
}

int32_t NativeEGA(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t) {
  ScriptConstant value;
  int32_t index = 15;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1)
    index = ReadIntegerArg(value, 15);
  // Anything outside 0 to 15 is taken as 15, the same as a missing argument: both 16 and -1 give
  // 15. This also makes the narrowing to int8_t below lossless.
  if (index < 0 || index > 15)
    index = 15;
  const auto colour = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(static_cast<int8_t>(index)));
  gScriptFileGlobals.currentColour = colour;
  SetIntegerResult(result, colour);
  return 0;
}

int32_t NativeFSMALL(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // Arguments are ignored and not evaluated, here and in the other two font natives.
  return SelectFont(result, FontOfPage("f07x13.dds"), 1);
}

int32_t NativeFMED(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  return SelectFont(result, FontOfPage("f10x18.dds"), 2);
}

int32_t NativeFBIG(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // This font is taken by its slot number, not looked up by a page name like the other two.
  return SelectFont(result, &FontSlot(8), 3);
}

int32_t NativeTxt(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t) {
  ScriptConstant value;
  // Without an argument the index is 0, so the call gives the text of slot 0.
  const int32_t index = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1 ? ReadIntegerArg(value, 0) : 0;
  const char* text = nullptr;
  // The range is tested before the slot is touched. An index outside it and a slot without text
  // both leave the null pointer, which becomes an empty text below.
  if (index >= 0 && index < cLang::kSlotCount)
    text = gLang.Slot(index).text;
  SetTextResult(result, text != nullptr ? text : "");
  return 0;
}

int32_t NativeMessageBox(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  // Without an argument no box is shown, and the 0 tells the script so.
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 0) {
    SetIntegerResult(result, 0);
    return 0;
  }
  const std::string text = ReadTextArg(value);
  platform::ShowMessageBox(text.c_str(), "Script Message", platform::kMbOk);
  // The answer says that a box was asked for; what ShowMessageBox returns is not looked at.
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeVideoStartPlayback(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[6];
  const int32_t count = EvaluateNativeArguments(context, 6, values, arguments, true);
  // The two leading integers are read and have no effect.
  const std::string file = count > 2 ? ReadTextArg(values[2]) : std::string();
  const bool loop = count > 3 && ReadFlagArg(values[3]);
  const bool hold = count > 4 && ReadFlagArg(values[4]);
  const float tag = count > 5 ? ReadFloatArg(values[5], 0.0f) : 0.0f;
  uint32_t tagBits = 0;
  // Copies the bits of the float and does not convert its value: 1.0 becomes 0x3F800000, not 1. A
  // missing tag gives 0 bits.
  std::memcpy(&tagBits, &tag, sizeof tagBits);
  SetIntegerResult(result, gVideoPlayer.Open(file, loop, hold, tagBits) ? 1 : 0);
  return 0;
}

int32_t NativeVideoStopPlayback(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                uint32_t) {
  gVideoPlayer.Stop();
  // The answer is 1 whether or not a video was playing.
  SetIntegerResult(result, 1);
  return 0;
}

// The script native SetFontRace.
#include "natives/fontnatives.h"

#include "directx/cursor.h"
#include "directx/font.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

// Passes one number, 0 when the argument is missing, first to the font loader and then to the
// cursor loader; the script result is left unset.
int32_t NativeSetFontRace(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                          uint32_t) {
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  const int32_t race = count >= 1 ? ReadIntegerArg(value, 0) : 0;
  LoadRaceFonts(race);
  LoadRaceCursors(race);
  return 0;
}

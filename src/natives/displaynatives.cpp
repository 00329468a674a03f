// The gamma, reflector and screen-light natives.
#include "natives/displaynatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptobject.h"

// Script calls in this group change shared display and world state directly and return 0. SetGamma
// collects six levels, starting from a preset of 0 and 255 per channel, and hands them to
// gDisplay, whose levels GetGamma reads back. CreateReflector builds a light from two parameter
// sources and leaves it in the world's light list. SetLight only stores the rate, the callback
// and, on request, the brightness of the fade; no fade step runs here.
int32_t NativeSetGamma(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t levels[6] = {0, 255, 0, 255, 0, 255};
  ScriptConstant values[6];
  const int32_t count = EvaluateNativeArguments(context, 6, values, arguments, true);
  if (count == 2) {
    // An unreadable value counts as 0 here, not as the channel's preset. The pair 20, 200 becomes
    // 20, 200, 20, 200, 20, 200.
    const int32_t low = ReadIntegerArg(values[0], 0), high = ReadIntegerArg(values[1], 0);
    for (int32_t channel = 0; channel < 3; ++channel) {
      levels[2 * channel] = low;
      levels[2 * channel + 1] = high;
    }
  } else if (count == 6) {
    for (int32_t i = 0; i < 6; ++i)
      levels[i] = ReadIntegerArg(values[i], levels[i]);
  } else if (count == 1) {
    // Only an array gives values; any other object keeps the ramp 0 to 255.
    cRefPtr<ScriptObject> object = ReadObjectArg(values[0]);
    // The kind test is what makes the unchecked cast below valid.
    if (object && object->kindCode == kKindNormalArray) {
      auto* array = static_cast<ScriptNormalArray*>(object.Get());
      // A shorter array leaves the remaining levels at the preset: four elements set red and
      // green, while blue stays 0 to 255.
      const auto elements = static_cast<int32_t>(array->Count() < 6 ? array->Count() : 6);
      for (int32_t i = 0; i < elements; ++i) {
        ScriptConstant element;
        if (array->GetElement(i, &element))
          levels[i] = ReadIntegerArg(element, levels[i]);
      }
    }
  }
  gDisplay.SetGammaRamp(levels[0], levels[1], levels[2], levels[3], levels[4], levels[5]);
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeGetGamma(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // Each call builds a new array, so a script that changes it does not alter the display's levels.
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  for (int32_t i = 0; i < 6; ++i) {
    ScriptConstant element;
    SetIntegerResult(&element, gDisplay.GammaLevels[i]);
    array->SetElement(i, element);
  }
  SetObjectResult(result, array.Get());
  return 0;
}

int32_t NativeCreateReflector(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // These stand in for missing or unreadable arguments, in the order x, y, value, delay, duration.
  int32_t read[5] = {0, 0, 0, 0, 1000};
  ScriptConstant values[5];
  const int32_t count = EvaluateNativeArguments(context, 5, values, arguments, true);
  for (int32_t i = 0; i < count; ++i)
    read[i] = ReadIntegerArg(values[i], read[i]);
  auto* position = new cStaticParametrSource;
  position->count = 2;
  position->values[0] = static_cast<float>(read[0]);
  position->values[1] = static_cast<float>(read[1]);
  auto* light = new cTwoFrameParametrSource;
  light->count = 1;
  light->startValues[0] = static_cast<float>(read[2]);
  light->endValues[0] = 0.0f;
  // Lights run on the game's millisecond clock, so the game seconds are counted there.
  const auto now = static_cast<uint32_t>(gGame.Timers.MsClock);
  // The end counts from the start, not from now: delay 2 and duration 3 run from 2 to 5 game
  // seconds after the call.
  light->startTime = now + static_cast<uint32_t>(read[3]) * kMsClockPerGameSecond;
  light->endTime = light->startTime + static_cast<uint32_t>(read[4]) * kMsClockPerGameSecond;
  cRefPtr<cCircularReflector> reflector = AdoptRef(new cCircularReflector);
  // Source 0 carries the two position values and source 1 the single light value.
  reflector->sources[0] = AdoptRef<cParametrSource>(position);
  reflector->sources[1] = AdoptRef<cParametrSource>(light);
  AddRefAndStart(*reflector);
  // The list's own reference keeps the light alive once the local one is released at return.
  gWorld.lightSources.push_back(cRefPtr<cRefCounted>(reflector.Get()));
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeSetLight(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                       uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const float level = count > 0 ? ReadFloatArg(values[0], 0.0f) : 0.0f;
  gFadeCallback = count > 1 ? ReadTextArg(values[1]) : std::string();
  // The script file is stored with the name because ScriptFile may name another script later.
  gFadeCallbackScript = gScriptFileGlobals.ScriptFile;
  if (count > 2 && ReadIntegerArg(values[2], 0) != 0)
    gDarkening = level;
  // Without arguments the level is 0, so the rate becomes -0.25. A level of 0.5 is itself the
  // rate.
  gDarkeningChange = level == 0.0f ? -0.25f : level == 1.0f ? 0.25f : level;
  return 0;
}

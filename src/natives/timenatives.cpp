// The clock, calendar and timer natives over the game object's timers.
#include "natives/timenatives.h"
#include "natives/worldnatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

#include <ctime>
#include <string>

int32_t NativeSystemTime(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                         uint32_t) {
  // A signed 32-bit count, as scripts have always had it.
  SetIntegerResult(result, static_cast<int32_t>(static_cast<int64_t>(std::time(nullptr))));
  return 0;
}

int32_t NativeGetTimeMin(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                         uint32_t) {
  SetIntegerResult(result, gGame.Timers.Now().minute);
  return 0;
}

int32_t NativeGetTimeHour(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  SetIntegerResult(result, gGame.Timers.Now().hour);
  return 0;
}

int32_t NativeGetTimeDay(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                         uint32_t) {
  SetIntegerResult(result, gGame.Timers.Now().day);
  return 0;
}

int32_t NativeGetTimeMonth(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                           uint32_t) {
  SetIntegerResult(result, gGame.Timers.Now().month);
  return 0;
}

int32_t NativeGetTimeYear(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  SetIntegerResult(result, gGame.Timers.ShownYear());
  return 0;
}

int32_t NativeSetTime(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[5];
  const int32_t count = EvaluateNativeArguments(context, 5, values, arguments, true);
  const int32_t defaults[5] = {1200, 1, 1, 0, 0};
  int32_t fields[5];
  for (int32_t i = 0; i < 5; ++i)
    fields[i] = i < count ? ReadIntegerArg(values[i], defaults[i]) : defaults[i];
  gGame.Timers.SetDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], 0);
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeAddTimer(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[5];
  const int32_t count = EvaluateNativeArguments(context, 5, values, arguments, true);
  const int32_t slot = count >= 1 ? ReadIntegerArg(values[0]) : 0;
  const int32_t total = count >= 2 ? ReadIntegerArg(values[1]) : 0;
  const int32_t period = count >= 3 ? ReadIntegerArg(values[2]) : 0;
  const std::string file = count >= 4 ? ReadTextArg(values[3]) : std::string();
  const std::string function = count >= 5 ? ReadTextArg(values[4]) : std::string();
  if (period <= 0) {
    // No firing count without a period: no timer.
    SetIntegerResult(result, 0);
    return 0;
  }
  cGameTimer* timer = gGame.Timers.CreateScriptTimer(period, file, function, total / period);
  if (slot >= 0 && slot < kScriptUnitSlots) {
    cUnit& unit = gWorld.objekty.units[slot];
    timer->Unit = UnitHandle(&unit);
    // The timer takes its pointer out of the record of the unit it is tied to when it ends;
    // a record without a living unit would keep a pointer that outlives the timer.
    if (timer->Unit.IsValid())
      unit.timer = timer;
  }
  // No production timer of a building: its marker and second word are 0.
  timer->tag = 0;
  timer->Key = 0;
  timer->Aligned = 1;
  timer->RegisterMembers();
  SetObjectResult(result, timer);
  return 0;
}

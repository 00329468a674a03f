// The unit's own script natives that its member tables bind with the unit as their object: the
// named property map, the unit's game timer, its importance to the computer player, its sight
// circle mode, and a plain hit.
#include "Kelmarod/gtimer.h"
#include "Kelmarod/propertymap.h"
#include "SGO/damageinfo.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/dbgsync.h"

namespace {

// The first argument as an integer, and whether it was given.
bool OneInteger(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments, int32_t* out) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) != 1)
    return false;
  *out = ReadIntegerArg(value);
  return true;
}

} // namespace

int32_t cUnit::NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetPropertyNative(properties, context, result, arguments);
}

int32_t cUnit::NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetPropertyNative(properties, context, result, arguments);
  return 0;
}

int32_t cUnit::NativeGetTimer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                              uint32_t) {
  if (timer != nullptr)
    SetObjectResult(result, timer);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t cUnit::NativeSetImportance(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t value = 0;
  if (OneInteger(context, arguments, &value) && value >= 0 && value <= 2)
    importance = static_cast<uint32_t>(value);
  SetIntegerResult(result, static_cast<int32_t>(importance));
  return 0;
}

int32_t cUnit::NativeSetVisCicleMode(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t value = 0;
  if (OneInteger(context, arguments, &value) && value >= 0 && value <= 2)
    visCircleMode = static_cast<uint32_t>(value);
  UpdateSight(RelationToConsole(), -1, -1, -1, -1);
  SetIntegerResult(result, static_cast<int32_t>(visCircleMode));
  return 0;
}

int32_t cUnit::NativeDamage(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                            uint32_t) {
  int32_t amount = 0;
  OneInteger(context, arguments, &amount);
  gSyncLog.RecordInt(__FILE__, __LINE__, amount);
  cDamageInfo hit;
  hit.amount = amount;
  TakeDamage(&hit);
  return 0;
}

// The byte flag member of the script-visible game classes.
#include "Kelmarod/rowmembers.h"

#include "scripting/nativeargs.h"

ScriptControlCode ScriptFlagVariable::Evaluate(ScriptCallContext*, ScriptConstant* result) {
  SetIntegerResult(result, *flag != 0 ? 1 : 0);
  return kScriptNormal;
}

void ScriptFlagVariable::SetValue(ScriptCallContext*, const ScriptConstant* value) {
  int32_t number = 0;
  if (value == nullptr || !TryReadIntegerArg(*value, &number))
    return;
  const uint8_t stored = number != 0 ? 1 : 0;
  // Writing 5 over a stored 1 ends here, because 5 is first reduced to 1.
  if (stored == *flag)
    return;
  *flag = stored;
  // The byte is already stored, so the called function sees the new value.
  if (changed != nullptr)
    changed();
}

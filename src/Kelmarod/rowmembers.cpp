// The byte flag member of the script-visible game classes.
#include "Kelmarod/rowmembers.h"

#include "scripting/nativeargs.h"

ScriptControlCode ScriptFlagVariable::Evaluate(ScriptCallContext*, ScriptConstant* result) {
  SetIntegerResult(result, *flag != 0 ? 1 : 0);
  return kScriptNormal;
}

void ScriptFlagVariable::SetValue(ScriptCallContext*, const ScriptConstant* value) {
  int32_t number = 0;
  if (value != nullptr && TryReadIntegerArg(*value, &number))
    *flag = number != 0 ? 1 : 0;
}

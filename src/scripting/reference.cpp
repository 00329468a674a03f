// Resolution of reference values.
#include "scripting/reference.h"

void ResolveObjectReference(ScriptCallContext* context, ScriptConstant* value) {
  if (!value->objectValue) {
    value->SetInt(0);
    return;
  }
  // Kind codes come from saved data, so the class is checked before the object is used; an
  // object that is not what its code says is left alone.
  uint32_t kind = value->objectValue->kindCode;
  if (kind == kKindScriptVariable || kind == kKindNativeVariable) {
    // The value may hold the only reference to the variable, and the variable's Evaluate
    // overwrites it.
    cRefPtr<ScriptExpression> variable = ScriptCast<ScriptExpression>(value->objectValue.Get());
    if (!variable)
      return;
    variable->Evaluate(context, value);
    value->mark = 0;
  }
  if (value->type == kValueObject && value->objectValue && value->objectValue->kindCode == kKindConstant) {
    cRefPtr<ScriptConstant> literal = ScriptCast<ScriptConstant>(value->objectValue.Get());
    if (literal)
      *value = *literal;
  }
}

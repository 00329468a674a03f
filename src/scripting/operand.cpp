// Operands: the cases that evaluate into a value of the operand's own.
#include "scripting/operand.h"

ScriptControlCode ScriptOperand::EvaluateId(ScriptCallContext* context, ScriptId* id) {
  ScriptObject* object = nullptr;
  bool bound = false;
  ScriptControlCode code = id->Locate(context, &object, &bound, &Own());
  if (code != kScriptNormal) {
    mValue = &mOwn;
    return code;
  }
  if (object->kindCode == kKindScriptVariable && (object->classes & kClassScriptVariable) != 0) {
    mVariable = static_cast<ScriptScriptVariable*>(object);
    return kScriptNormal;
  }
  Own().SetObject(object);
  mOwn.mark = bound ? 1 : 0;
  mValue = &mOwn;
  return kScriptNormal;
}

ScriptControlCode ScriptOperand::EvaluateOwn(ScriptCallContext* context, ScriptExpression* node) {
  if ((node->classes & kClassBinaryOperation) != 0) {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
    if (operation->HasIntegerOperation())
      return operation->EvaluateOperand(context, this);
  }
  mValue = &Own();
  return node->Evaluate(context, &mOwn);
}

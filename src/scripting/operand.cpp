// Operands: the cases that evaluate into a value of the operand's own.
#include "scripting/operand.h"

#include "platform/stackguard.h"
#include "scripting/calls.h"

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

namespace {

// A call made in place hands over its Integer, the value its result would be (no mark). Out of
// line, so that the frame of every other operand's evaluation, which deep trees nest, stays as
// small as it was.
[[gnu::noinline]] bool HandInlineCall(ScriptOperand* operand, ScriptCallContext* context, ScriptFunctionCall* call) {
  int32_t integer = 0;
  if (platform::StackIsLow() || !call->EvaluateInline(context, &integer))
    return false;
  operand->SetInteger(integer);
  return true;
}

} // namespace

ScriptControlCode ScriptOperand::EvaluateOwn(ScriptCallContext* context, ScriptExpression* node) {
  if ((node->classes & kClassBinaryOperation) != 0) {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
    if (operation->HasIntegerOperation())
      return operation->EvaluateOperand(context, this);
  } else if ((node->classes & kClassFunctionCall) != 0 && static_cast<ScriptFunctionCall*>(node)->MayEvaluateInline() &&
             HandInlineCall(this, context, static_cast<ScriptFunctionCall*>(node))) {
    return kScriptNormal;
  }
  mValue = &Own();
  return node->Evaluate(context, &mOwn);
}

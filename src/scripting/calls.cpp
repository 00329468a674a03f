// The call node (finding, calling and keeping its function), native arguments, calls by name
// from the program, packed expressions, and the records of both classes.
#include "scripting/calls.h"

#include "platform/stackguard.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"

#include <utility>

namespace {

ScriptPathLookup gPathLookup = nullptr;

cRefPtr<ScriptFunctionCall> NewCall(const cRefPtr<ScriptExpression>& functionExpression) {
  cRefPtr<ScriptFunctionCall> node = new ScriptFunctionCall;
  node->Release();
  node->functionExpression = functionExpression;
  return node;
}

} // namespace

// --- ScriptFunctionCall ------------------------------------------------------------------------

ScriptFunctionCall::ScriptFunctionCall() {
  kindCode = kKindFunctionCall;
  classes |= kClassFunctionCall;
}

ScriptFunctionCall::~ScriptFunctionCall() = default;

std::string ScriptFunctionCall::Describe() { return "Function call" + text; }

ScriptControlCode ScriptFunctionCall::FindFunction(ScriptCallContext* context, ScriptConstant* result,
                                                   cRefPtr<ScriptFunction>* callee, bool* keep) {
  *keep = false;
  if (function) {
    *callee = function;
    return kScriptNormal;
  }
  functionValue.Reset();
  // What the expression refers to. A name, the common callee, is located without the reference
  // value that evaluating it would give; that value is made only for the report below.
  ScriptObject* object = nullptr;
  bool bound = false;
  const bool byName = functionExpression && (functionExpression->classes & kClassId) != 0;
  if (byName) {
    ScriptControlCode code =
        static_cast<ScriptId*>(functionExpression.Get())->Locate(context, &object, &bound, &functionValue);
    if (code != kScriptNormal)
      return code;
  } else if (functionExpression) {
    ScriptControlCode code = functionExpression->Evaluate(context, &functionValue);
    if (code != kScriptNormal)
      return code;
    if (functionValue.type == kValueObject)
      object = functionValue.objectValue.Get();
    bound = functionValue.mark != 0;
  }
  ScriptFunction* found = nullptr;
  if (object != nullptr && (object->kindCode == kKindScriptFunction || object->kindCode == kKindNativeFunction))
    found = ScriptCast<ScriptFunction>(object);
  if (found == nullptr) {
    if (byName) {
      functionValue.SetObject(object);
      functionValue.mark = bound ? 1 : 0;
    }
    std::string message =
        "Objekt na leve strane od () neni funkce ale " + PrintScriptValue(functionValue) + "\n";
    functionValue.Reset();
    return ScriptRuntimeError(context, sourceOffset, std::move(message), result);
  }
  *callee = found;
  *keep = bound;
  function = found;
  // The value has served its purpose; holding the function in it as well would keep a
  // recursive function alive through its own body.
  functionValue.Reset();
  return kScriptNormal;
}

void ScriptFunctionCall::LetGo(const cRefPtr<ScriptFunction>& callee, bool keep) {
  // A nested evaluation of this node may have replaced the kept function meanwhile; only the
  // one this evaluation used is let go.
  if (!keep && function == callee)
    function = nullptr;
}

ScriptControlCode ScriptFunctionCall::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  // The common call, of a script function kept from the last evaluation or named by a name bound
  // to it, is made here as CallWithArguments makes it, without its search: a bound name
  // locates its object without a look-up, and is kept as FindFunction keeps it.
  ScriptFunction* found = function.Get();
  bool keep = false;
  if (found == nullptr && functionExpression && (functionExpression->classes & kClassId) != 0) {
    ScriptObject* object = static_cast<const ScriptId*>(functionExpression.Get())->BoundObject();
    if (object != nullptr && object->kindCode == kKindScriptFunction &&
        (object->classes & kClassScriptFunction) != 0) {
      found = static_cast<ScriptFunction*>(object);
      function = found;
      keep = true;
    }
  }
  if (found == nullptr || (found->classes & kClassScriptFunction) == 0)
    return CallWithArguments(context, result, arguments);
  // The callee and the list stay referenced until the call has returned, whatever the call
  // does to this node.
  cRefPtr<ScriptFunction> callee = found;
  cRefPtr<ScriptExpressionList> list = arguments;
  const ScriptControlCode code =
      static_cast<ScriptScriptFunction*>(found)->ScriptScriptFunction::Call(context, result, list);
  result->mark = 0;
  LetGo(callee, keep);
  return code;
}

ScriptControlCode ScriptFunctionCall::CallWithArguments(ScriptCallContext* context, ScriptConstant* result,
                                                        const cRefPtr<ScriptExpressionList>& argumentList) {
  // The callee stays referenced here until its call has returned, whatever the call does to
  // this node.
  cRefPtr<ScriptFunction> callee;
  bool keep = false;
  ScriptControlCode code = FindFunction(context, result, &callee, &keep);
  if (code != kScriptNormal)
    return code;
  // The list too: the call may drop this node's references.
  cRefPtr<ScriptExpressionList> list = argumentList;
  code = callee->Call(context, result, list);
  result->mark = 0;
  LetGo(callee, keep);
  return code;
}

ScriptControlCode ScriptFunctionCall::CallWithValues(ScriptCallContext* context, ScriptConstant* result,
                                                     const ScriptConstant* values) {
  cRefPtr<ScriptFunction> callee;
  bool keep = false;
  ScriptControlCode code = FindFunction(context, result, &callee, &keep);
  if (code != kScriptNormal)
    return code;
  auto* scriptFunction =
      callee->kindCode == kKindScriptFunction ? ScriptCast<ScriptScriptFunction>(callee.Get()) : nullptr;
  if (scriptFunction == nullptr) {
    LetGo(callee, keep);
    return kScriptError;
  }
  code = scriptFunction->CallWithValues(context, result, values);
  result->mark = 0;
  LetGo(callee, keep);
  return code;
}

bool ScriptFunctionCall::IsTrue(ScriptCallContext* context) {
  ScriptConstant value;
  if (Evaluate(context, &value) != kScriptNormal)
    return false;
  return value.IsTrue(context);
}

std::string ScriptFunctionCall::GetTypeName() { return "ScriptFunctionCall"; }

void ScriptFunctionCall::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  SerializeTypedRef<ScriptFunction>(archive, function);
  SerializeTypedRef<ScriptExpression>(archive, functionExpression, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpressionList>(archive, arguments);
  functionValue.Reset();
}

cSerializable* ScriptFunctionCall::CreateInstance() { return CreateScriptInstance<ScriptFunctionCall>(); }

cRefPtr<ScriptFunctionCall> BuildCallWithArgs(const cRefPtr<ScriptExpression>& functionExpression,
                                              const cRefPtr<ScriptExpressionList>& argumentList) {
  cRefPtr<ScriptFunctionCall> node = NewCall(functionExpression);
  if (argumentList && !argumentList->IsEmpty())
    node->arguments = argumentList;
  return node;
}

cRefPtr<ScriptFunctionCall> BuildCallNoArgs(const cRefPtr<ScriptExpression>& functionExpression) {
  return NewCall(functionExpression);
}

// --- Natives and calls from the program --------------------------------------------------------

int32_t EvaluateNativeArguments(ScriptCallContext* context, int32_t maxCount, ScriptConstant* values,
                                const cRefPtr<ScriptExpressionList>& arguments, bool dereference) {
  if (!arguments)
    return 0;
  // The native's own reference may be the last one while its arguments run.
  cRefPtr<ScriptExpressionList> list = arguments;
  int32_t count = 0;
  for (auto it = list->elements.begin(); it != list->elements.end() && count < maxCount; ++it) {
    ScriptConstant* value = &values[count];
    if (*it)
      (*it)->Evaluate(context, value);
    if (dereference)
      ResolveConstantReference(context, value);
    ++count;
  }
  return count;
}

ScriptControlCode InvokeScriptFunction(ScriptScriptFunction* function, ScriptConstant* result,
                                       const ScriptConstant* values, ScriptMemoryManager* scope,
                                       ScriptScript* script) {
  ScriptCallContext context;
  context.scope = scope;
  context.script = script;
  return function->CallWithValues(&context, result, values);
}

ScriptControlCode CallScriptFunction(ScriptFunctionsMap* functions, const std::string& name,
                                     ScriptConstant* result, const ScriptConstant* values,
                                     ScriptMemoryManager* scope, ScriptScript* script) {
  // The map does not check its values' class, so an entry that is no script function counts
  // as missing.
  cRefPtr<ScriptScriptFunction> function =
      functions ? ScriptCast<ScriptScriptFunction>(functions->Find(name)) : nullptr;
  if (!function) {
    std::string path;
    if (script && gPathLookup && !gPathLookup(script, &path))
      path.clear();
    ReportScriptError("Funkce \"" + name + "\" neexistuje\n", path);
    result->SetInt(0);
    CrashSave();
    return kScriptError;
  }
  return InvokeScriptFunction(function.Get(), result, values, scope, script);
}

ScriptPathLookup SetScriptPathLookup(ScriptPathLookup lookup) { return std::exchange(gPathLookup, lookup); }

// --- ScriptEncapsulatedExpression --------------------------------------------------------------

ScriptEncapsulatedExpression::ScriptEncapsulatedExpression() { kindCode = kKindEncapsulatedExpression; }

ScriptEncapsulatedExpression::~ScriptEncapsulatedExpression() {
  scriptHold = nullptr;
  expression = nullptr;
}

std::string ScriptEncapsulatedExpression::Describe() { return "Encapsulated expression" + text; }

ScriptCallContext ScriptEncapsulatedExpression::FreshContext() const {
  ScriptCallContext context;
  context.scope = scope;
  context.script = script;
  return context;
}

ScriptControlCode ScriptEncapsulatedExpression::Execute() {
  ScriptConstant scratch;
  return Evaluate(&scratch);
}

ScriptControlCode ScriptEncapsulatedExpression::Evaluate(ScriptConstant* result) {
  // A callback may delete the element or paper that holds it, and with it this object.
  cRefPtr<ScriptEncapsulatedExpression> self = this;
  cRefPtr<ScriptExpression> packed = expression;
  if (!packed)
    return kScriptNormal;
  ScriptCallContext context = FreshContext();
  return packed->Evaluate(&context, result);
}

ScriptControlCode ScriptEncapsulatedExpression::CallWithValues(ScriptConstant* result,
                                                               const ScriptConstant* values) {
  cRefPtr<ScriptEncapsulatedExpression> self = this;
  if (!expression)
    return kScriptNormal;
  cRefPtr<ScriptFunctionCall> call =
      expression->kindCode == kKindFunctionCall ? ScriptCast<ScriptFunctionCall>(expression.Get()) : nullptr;
  if (!call)
    return kScriptError;
  ScriptCallContext context = FreshContext();
  return call->CallWithValues(&context, result, values);
}

ScriptControlCode
ScriptEncapsulatedExpression::CallWithArguments(ScriptConstant* result,
                                                const cRefPtr<ScriptExpressionList>& argumentList) {
  cRefPtr<ScriptEncapsulatedExpression> self = this;
  if (!expression)
    return kScriptNormal;
  cRefPtr<ScriptFunctionCall> call =
      expression->kindCode == kKindFunctionCall ? ScriptCast<ScriptFunctionCall>(expression.Get()) : nullptr;
  if (!call)
    return kScriptNormal;
  ScriptCallContext context = FreshContext();
  return call->CallWithArguments(&context, result, argumentList);
}

std::string ScriptEncapsulatedExpression::GetTypeName() { return "ScriptEncapsulatedExpression"; }

void ScriptEncapsulatedExpression::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

cSerializable* ScriptEncapsulatedExpression::CreateInstance() {
  return CreateScriptInstance<ScriptEncapsulatedExpression>();
}

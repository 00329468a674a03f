// The call node (finding, calling and keeping its function), native arguments, calls by name
// from the program, packed expressions, and the records of both classes.
#include "scripting/calls.h"

#include "platform/stackguard.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <array>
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

struct ScriptFunctionCall::InlineCall {
  using PlainOperand = ScriptClasicBinaryOperation::PlainOperand;
  static constexpr uint32_t kArguments = 4;

  // What the plan was made for. The nodes of a possible plan are held, so that none of them is
  // freed and another made at its address while the plan stands; the function is not, nor is
  // anything of a refused plan (the callee's body may hold this node: a recursive function). A
  // refused plan compares the body's address alone, and another body made there is only called
  // the general way.
  const ScriptScriptFunction* function = nullptr;
  const ScriptExpressionList* bodyAddress = nullptr;
  cRefPtr<ScriptExpressionList> body;
  cRefPtr<ScriptExpression> statement; // the return
  cRefPtr<ScriptExpression> returned;  // its expression
  cRefPtr<ScriptExpression> left;      // the operation's operands, where it is one
  cRefPtr<ScriptExpression> right;
  cRefPtr<ScriptExpressionList> arguments;
  std::array<cRefPtr<ScriptExpression>, kArguments> argumentNodes;
  uint32_t parameterCount = 0;
  uint32_t frameSize = 0;
  bool possible = false; // false: the call runs, for this function and body
  uint8_t count = 0;     // the arguments the call evaluates
  // The returned parameter, or the operation and its operands: a parameter (kSlot, its index)
  // or a literal.
  bool returnsParameter = false;
  uint8_t parameter = 0;
  ScriptIntegerOperation operation = ScriptIntegerOperation::kNone;
  PlainOperand leftPlan;
  PlainOperand rightPlan;
  std::array<PlainOperand, kArguments> argumentPlans; // read in the caller's frame
};

void ScriptFunctionCall::ForgetInline() {
  inlineCall.reset();
  inlineRefused = false;
}

bool ScriptFunctionCall::PlanInline(ScriptScriptFunction* callee) {
  using PlainOperand = InlineCall::PlainOperand;
  if (!inlineCall)
    inlineCall = std::make_unique<InlineCall>();
  InlineCall& plan = *inlineCall;
  plan = InlineCall();
  // Refused until the plan below is complete; an unplanned call (reset) is not.
  inlineRefused = true;
  plan.function = callee;
  plan.bodyAddress = callee->body.Get();
  plan.parameterCount = callee->parameterCount;
  plan.frameSize = callee->FrameSize();
  ScriptExpressionList* body = callee->body.Get();
  if (body == nullptr || body->elements.size() != 1)
    return false;
  ScriptExpression* statement = body->elements.front().Get();
  if (statement == nullptr || (statement->classes & kClassCommandReturn) == 0)
    return false;
  ScriptExpression* returned = static_cast<ScriptCommandReturn*>(statement)->expression.Get();
  if (returned == nullptr)
    return false;
  const uint32_t takes = std::min(plan.parameterCount, plan.frameSize);
  const uint32_t given = arguments ? static_cast<uint32_t>(arguments->elements.size()) : 0;
  const uint32_t count = std::min(takes, given);
  if (count > InlineCall::kArguments)
    return false;
  // A parameter that an argument fills; any other slot is unspecified while the call runs.
  auto parameterOperand = [&](const PlainOperand& operand) {
    return operand.kind == PlainOperand::kSlot && static_cast<uint32_t>(operand.value) < count;
  };
  // An identifier not bound yet (the first run binds it) leaves the call unplanned for now.
  bool unknown = false;
  if ((returned->classes & kClassId) != 0) {
    const PlainOperand operand = ScriptClasicBinaryOperation::PlanOperand(returned);
    unknown = operand.kind == PlainOperand::kUnknown;
    if (!parameterOperand(operand)) {
      if (unknown)
        ForgetInline();
      return false;
    }
    plan.returnsParameter = true;
    plan.parameter = static_cast<uint8_t>(operand.value);
  } else if ((returned->classes & kClassBinaryOperation) != 0) {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(returned);
    if (!operation->HasIntegerOperation() || !operation->left || !operation->right)
      return false;
    plan.leftPlan = ScriptClasicBinaryOperation::PlanOperand(operation->left.Get());
    plan.rightPlan = ScriptClasicBinaryOperation::PlanOperand(operation->right.Get());
    if (plan.leftPlan.kind == PlainOperand::kUnknown || plan.rightPlan.kind == PlainOperand::kUnknown) {
      ForgetInline();
      return false;
    }
    const bool leftParameter = parameterOperand(plan.leftPlan);
    const bool rightParameter = parameterOperand(plan.rightPlan);
    if (!(leftParameter || plan.leftPlan.kind == PlainOperand::kLiteral) ||
        !(rightParameter || plan.rightPlan.kind == PlainOperand::kLiteral) || !(leftParameter || rightParameter))
      return false;
    plan.operation = operation->IntegerOperation();
  } else {
    return false;
  }
  uint32_t i = 0;
  if (count != 0) {
    for (auto it = arguments->elements.begin(); i < count; ++it, ++i) {
      ScriptExpression* argument = it->Get();
      const PlainOperand operand = ScriptClasicBinaryOperation::PlanOperand(argument);
      if (operand.kind == PlainOperand::kUnknown) {
        ForgetInline();
        return false;
      }
      if (operand.kind == PlainOperand::kNone)
        return false;
      // A returned parameter is copied on whole, so only a frame variable's copy is made here.
      if (plan.returnsParameter && plan.parameter == i && operand.kind != PlainOperand::kSlot)
        return false;
      plan.argumentPlans[i] = operand;
    }
  }
  // Possible: the nodes are held from here on. None of them holds this node: the returned
  // expression reads parameters and literals only, and the arguments are this node's own.
  plan.body = callee->body;
  plan.statement = statement;
  plan.returned = returned;
  if (!plan.returnsParameter) {
    plan.left = static_cast<ScriptClasicBinaryOperation*>(returned)->left;
    plan.right = static_cast<ScriptClasicBinaryOperation*>(returned)->right;
  }
  plan.arguments = arguments;
  if (count != 0) {
    auto it = arguments->elements.begin();
    for (i = 0; i < count; ++it, ++i)
      plan.argumentNodes[i] = *it;
  }
  plan.count = static_cast<uint8_t>(count);
  plan.possible = true;
  inlineRefused = false;
  return true;
}

namespace {

// False where the plan says that the calls of this callee and body are never made in place: the
// test inline in the callers, so that those calls pay no more for it.
[[gnu::always_inline]] inline bool MayInline(const ScriptFunctionCall::InlineCall* plan,
                                             const ScriptScriptFunction* callee) {
  return plan == nullptr || plan->possible || plan->function != callee || plan->bodyAddress != callee->body.Get();
}

} // namespace

bool ScriptFunctionCall::CallInline(ScriptCallContext* context, ScriptScriptFunction* callee, int32_t* out,
                                    bool* whole) {
  using PlainOperand = InlineCall::PlainOperand;
  InlineCall* plan = inlineCall.get();
  if (plan == nullptr || plan->function != callee || plan->bodyAddress != callee->body.Get()) [[unlikely]] {
    PlanInline(callee);
    plan = inlineCall.get();
    if (plan == nullptr)
      return false;
  }
  if (!plan->possible)
    return false;
  // The function and its body as planned, and a call that would run in the kept frame, made.
  if (callee->parameterCount != plan->parameterCount || callee->FrameSize() != plan->frameSize ||
      callee->callDepth != 0 || !callee->initialValues.empty() || callee->cachedFrame.size() != plan->frameSize ||
      ScriptCallNesting() >= kScriptCallDepthLimit)
    return false;
  const ScriptExpressionList* body = plan->body.Get();
  if (body->elements.size() != 1 || body->elements.front().Get() != plan->statement.Get() ||
      static_cast<const ScriptCommandReturn*>(plan->statement.Get())->expression.Get() != plan->returned.Get())
    return false;
  if (!plan->returnsParameter) {
    const auto* operation = static_cast<const ScriptClasicBinaryOperation*>(plan->returned.Get());
    if (operation->left.Get() != plan->left.Get() || operation->right.Get() != plan->right.Get())
      return false;
  }
  if (arguments.Get() != plan->arguments.Get())
    return false;
  // The arguments' Integers, as the call would find them in its parameters.
  int32_t values[InlineCall::kArguments];
  if (plan->count != 0) {
    cRefPtr<ScriptScriptVariable>* const frame = context->frame;
    const uint32_t frameSize = frame == nullptr ? 0 : context->frameSize;
    auto it = arguments->elements.begin();
    const auto end = arguments->elements.end();
    for (uint32_t i = 0; i < plan->count; ++i, ++it) {
      if (it == end || it->Get() != plan->argumentNodes[i].Get())
        return false;
      const PlainOperand& argument = plan->argumentPlans[i];
      if (argument.kind == PlainOperand::kSlot) {
        // As ReadPlain reads a frame variable, inline.
        const auto slot = static_cast<uint32_t>(argument.value);
        if (slot >= frameSize)
          return false;
        const ScriptScriptVariable* variable = frame[slot].Get();
        if (variable->kindCode != kKindScriptVariable || variable->value.type != kValueInteger)
          return false;
        values[i] = variable->value.intValue;
      } else if (!ScriptClasicBinaryOperation::ReadPlain(argument, context, &values[i])) {
        return false;
      }
    }
  }
  if (plan->returnsParameter) {
    *out = values[plan->parameter];
    *whole = true;
  } else {
    const int32_t a = plan->leftPlan.kind == PlainOperand::kSlot ? values[plan->leftPlan.value] : plan->leftPlan.value;
    const int32_t b = plan->rightPlan.kind == PlainOperand::kSlot ? values[plan->rightPlan.value] : plan->rightPlan.value;
    if (!ScriptIntegerResult(plan->operation, a, b, out))
      return false; // a refused division: the call reports it
    *whole = false;
  }
  // The frame as every call leaves it.
  for (auto& variable : callee->cachedFrame)
    variable->value.ScriptConstant::Reset();
  return true;
}

inline ScriptFunction* ScriptFunctionCall::DirectCallee(bool* keep) {
  *keep = false;
  ScriptFunction* found = function.Get();
  if (found == nullptr && functionExpression && (functionExpression->classes & kClassId) != 0) {
    ScriptObject* object = static_cast<const ScriptId*>(functionExpression.Get())->BoundObject();
    if (object != nullptr && object->kindCode == kKindScriptFunction &&
        (object->classes & kClassScriptFunction) != 0) {
      found = static_cast<ScriptFunction*>(object);
      function = found;
      *keep = true;
    }
  }
  if (found == nullptr || (found->classes & kClassScriptFunction) == 0)
    return nullptr;
  return found;
}

bool ScriptFunctionCall::EvaluateInline(ScriptCallContext* context, int32_t* out) {
  // The callee as Evaluate finds it; one that takes the general search is left to Evaluate.
  bool keep = false;
  ScriptFunction* found = DirectCallee(&keep);
  if (found == nullptr)
    return false;
  bool whole = false;
  if (!MayInline(inlineCall.get(), static_cast<ScriptScriptFunction*>(found)) ||
      !CallInline(context, static_cast<ScriptScriptFunction*>(found), out, &whole)) {
    // Evaluate runs the call next and finds the callee as if this had not looked.
    if (keep)
      function = nullptr;
    return false;
  }
  // Let go as Evaluate lets go after its call (and keeps what it keeps before it).
  if (!keep && function.Get() == found)
    function = nullptr;
  return true;
}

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
  bool keep = false;
  ScriptFunction* found = DirectCallee(&keep);
  if (found == nullptr)
    return CallWithArguments(context, result, arguments);
  // A call made in place gives what the call's return would write into result.
  int32_t integer = 0;
  bool whole = false;
  if (MayInline(inlineCall.get(), static_cast<ScriptScriptFunction*>(found)) &&
      CallInline(context, static_cast<ScriptScriptFunction*>(found), &integer, &whole)) {
    if (whole)
      result->AssignInt(integer);
    else
      result->SetInt(integer);
    if (!keep && function.Get() == found)
      function = nullptr;
    return kScriptNormal;
  }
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
  ForgetInline();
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

// The evaluation budget of the fuzz targets: a walk over the node classes the interpreter
// evaluates, in its order, with sizes in place of values.
#include "scriptcost.h"

#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"

#include <algorithm>
#include <vector>

namespace fuzz {
namespace {

// Per input: well under a second of evaluation in the sanitizer build, and values of tens of
// megabytes at most.
constexpr double kMaxSteps = 50000;
constexpr double kMaxSlots = 1 << 20;
constexpr double kMaxBytes = 1 << 26;
constexpr double kMaxTotalBytes = 1 << 28;
// The longest text a number turns into ("%f" of the largest float), and what an array slot
// costs.
constexpr double kNumberBytes = 64;
constexpr double kSlotBytes = 8;
// Subscripts of literals below this reach existing slots or grow an array a little.
constexpr int32_t kMaxLiteralIndex = 4096;

// The literal index of a subscript, when its index is a constant node of a number or a text.
bool LiteralIndex(ScriptExpression* index, int32_t* value) {
  auto* constant = ScriptCast<ScriptConstant>(index);
  if (constant == nullptr || constant->type < kValueString || constant->type > kValueFloat)
    return false;
  *value = 0;
  constant->GetInt(value);
  return *value >= -2 && *value < kMaxLiteralIndex;
}

} // namespace

EvaluationBudget::EvaluationBudget(ScriptFunctionsMap* functions, ScriptVariablesMap* variables,
                                   ScriptMemoryManager* scope, bool callsFail, size_t startBytes)
    : mFunctions(functions), mVariables(variables), mScope(scope), mCallsFail(callsFail),
      mStart(std::max(static_cast<double>(startBytes), kNumberBytes)) {
  mState.highest = mStart;
}

bool EvaluationBudget::AdmitCall(ScriptScriptFunction* function) {
  const State before = mState;
  const double arguments[] = {mStart, mStart, mStart};
  try {
    Call(function, arguments, 3);
  } catch (const Refused&) {
    mState = before;
    mOpen.clear();
    return false;
  }
  return true;
}

bool EvaluationBudget::AdmitInitialisers(ScriptVariablesMap* variables) {
  const State before = mState;
  try {
    for (const auto& [name, object] : variables->entries) {
      auto* variable = ScriptCast<ScriptScriptVariable>(object.Get());
      if (variable == nullptr || !variable->initialValue)
        continue;
      mState.globals[name] = Evaluate(variable->initialValue.Get(), nullptr);
    }
  } catch (const Refused&) {
    mState = before;
    return false;
  }
  return true;
}

void EvaluationBudget::Step(double steps) {
  mState.steps += steps;
  if (mState.steps > kMaxSteps)
    throw Refused{};
}

double EvaluationBudget::Made(double size) {
  mState.highest = std::max(mState.highest, size);
  if (mState.highest > kMaxBytes)
    throw Refused{};
  return size;
}

double EvaluationBudget::Read(const std::string& name, Frame* frame) const {
  double size = mStart;
  if (frame != nullptr && frame->function->slotMap.count(name) != 0) {
    auto found = frame->names.find(name);
    size = found == frame->names.end() ? 0 : found->second;
  } else {
    auto found = mState.globals.find(name);
    if (found != mState.globals.end())
      size = found->second;
  }
  return std::max(size, mState.floor);
}

void EvaluationBudget::Store(const std::string& name, Frame* frame, double size) {
  // Both branches of an if are followed one after the other: a store only ever raises a bound.
  if (frame != nullptr && frame->function->slotMap.count(name) != 0)
    frame->names[name] = std::max(frame->names[name], size);
  else
    mState.globals[name] = std::max(Read(name, nullptr), size);
}

ScriptScriptFunction* EvaluationBudget::MapFunction(ScriptObject* object) const {
  if (mFunctions == nullptr || object == nullptr)
    return nullptr;
  for (const auto& entry : mFunctions->entries)
    if (entry.second.Get() == object)
      return ScriptCast<ScriptScriptFunction>(object);
  return nullptr;
}

ScriptScriptFunction* EvaluationBudget::Callee(ScriptFunctionCall* call, const Frame* frame) const {
  // A call node keeps the function it found for its next evaluation, and an identifier stays
  // bound to what it found first: both may have been set by calls before.
  if (call->function)
    return MapFunction(call->function.Get());
  auto* id = ScriptCast<ScriptId>(call->functionExpression.Get());
  if (id == nullptr || mFunctions == nullptr)
    return nullptr;
  if (id->slot == kIdBoundObject)
    return MapFunction(id->boundObject.Get());
  if (id->slot != kIdUnbound)
    return nullptr;
  if (frame != nullptr && frame->function->slotMap.count(id->name) != 0)
    return nullptr;
  if (mVariables != nullptr && mVariables->Find(id->name) != nullptr)
    return nullptr;
  return ScriptCast<ScriptScriptFunction>(mFunctions->Find(id->name));
}

const std::string* EvaluationBudget::NameOf(ScriptId* id, const Frame* frame) const {
  if (id->slot == kIdUnbound)
    return &id->name;
  if (id->slot >= 0) {
    // The variable of the slot in the running frame, which the slot map names.
    if (frame != nullptr)
      for (const auto& [name, slot] : frame->function->slotMap)
        if (static_cast<int64_t>(slot) == id->slot)
          return &name;
    return nullptr;
  }
  // Bound to an object: the variable the scope holds under the name, or one of its own.
  if (mScope == nullptr || !id->boundObject)
    return nullptr;
  cRefPtr<ScriptObject> found;
  mScope->FindName(found, id->name);
  return found.Get() == id->boundObject.Get() ? &id->name : nullptr;
}

double EvaluationBudget::Call(ScriptScriptFunction* function, const double* arguments, size_t count) {
  if (!mOpen.insert(function).second)
    throw Refused{};
  Step(1.0 + function->FrameSize());
  Frame frame;
  frame.function = function;
  for (const auto& [name, slot] : function->slotMap)
    frame.names[name] = slot < count && slot < function->parameterCount ? arguments[slot] : 0;
  for (const auto& [slot, expression] : function->initialValues) {
    const double size = Evaluate(expression.Get(), &frame);
    for (const auto& [name, named] : function->slotMap)
      if (named == slot)
        frame.names[name] = size;
  }
  Evaluate(function->body.Get(), &frame);
  mOpen.erase(function);
  return frame.returned;
}

double EvaluationBudget::Evaluate(ScriptExpression* node, Frame* frame) {
  if (node == nullptr)
    return 0; // a missing part is reported, not evaluated
  Step(1);
  // Every result is a value of its own (texts are copied), so their sizes add up.
  const double size = Made(EvaluateNode(node, frame));
  mState.total += size;
  if (mState.total > kMaxTotalBytes)
    throw Refused{};
  return size;
}

double EvaluationBudget::EvaluateNode(ScriptExpression* node, Frame* frame) {
  auto walk = [&](const auto& child) { return Evaluate(child.Get(), frame); };

  if (auto* constant = ScriptCast<ScriptConstant>(node)) {
    switch (constant->type) {
    case kValueString:
      return static_cast<double>(constant->stringValue.size());
    case kValueInteger:
    case kValueFloat:
      return kNumberBytes;
    case kValueObject:
      return mStart;
    default:
      return 0;
    }
  }
  if (auto* id = ScriptCast<ScriptId>(node)) {
    const std::string* name = NameOf(id, frame);
    return name != nullptr ? Read(*name, frame) : mState.highest;
  }
  if (ScriptCast<ScriptScriptVariable>(node))
    return mState.highest;
  if (dynamic_cast<ScriptCommandBreak*>(node) || dynamic_cast<ScriptCommandContinue*>(node))
    return 0;
  if (auto* binary = dynamic_cast<ScriptClasicBinaryOperation*>(node)) {
    const double left = walk(binary->left);
    const double right = walk(binary->right);
    // Only + and - answer texts or arrays: + joins its operands, - appends a number's text to
    // a text or drops an element of an array; the others answer numbers.
    if (dynamic_cast<ScriptOpAdd*>(node))
      return left + right;
    if (dynamic_cast<ScriptOpSub*>(node))
      return left + kNumberBytes;
    return kNumberBytes;
  }
  if (auto* unary = dynamic_cast<ScriptClasicUnaryOperation*>(node)) {
    walk(unary->operand);
    return kNumberBytes;
  }
  if (auto* set = dynamic_cast<ScriptOpSet*>(node)) {
    // Through any other target a value could be stored into an element of itself.
    auto* target = ScriptCast<ScriptId>(set->target.Get());
    if (set->target && target == nullptr)
      throw Refused{};
    walk(set->target);
    const double size = walk(set->value);
    const std::string* name = target != nullptr ? NameOf(target, frame) : nullptr;
    if (name != nullptr) {
      Store(*name, frame, size);
    } else {
      // A variable the walk cannot name: it may be any.
      mState.floor = std::max(mState.floor, size);
    }
    return size;
  }
  if (auto* deref = dynamic_cast<ScriptDeref*>(node)) {
    walk(deref->object);
    walk(deref->member);
    return std::max(mState.highest, mStart);
  }
  if (auto* access = dynamic_cast<ScriptArrayAccess*>(node)) {
    int32_t index = 0;
    if (access->index && !LiteralIndex(access->index.Get(), &index))
      throw Refused{};
    walk(access->array);
    walk(access->index);
    mState.slots += index + 1.0;
    if (mState.slots > kMaxSlots)
      throw Refused{};
    return std::max(mState.highest, mStart);
  }
  if (auto* init = dynamic_cast<ScriptArrayInit*>(node)) {
    if (!init->elementList)
      return 0;
    const double count = static_cast<double>(init->elementList->Count());
    for (const auto& element : init->elementList->elements)
      walk(element);
    mState.slots += count;
    if (mState.slots > kMaxSlots)
      throw Refused{};
    return kSlotBytes * count;
  }
  if (auto* list = dynamic_cast<ScriptExpressionList*>(node)) {
    // The elements run into one result, and some leave it as they found it (a call without a
    // return, a break, an if that takes no branch).
    double largest = 0;
    for (const auto& element : list->elements)
      largest = std::max(largest, walk(element));
    return largest;
  }
  if (auto* branch = dynamic_cast<ScriptCommandIf*>(node)) {
    walk(branch->condition);
    const double thenSize = walk(branch->thenList);
    const double elseSize = walk(branch->elseList);
    return std::max(thenSize, elseSize);
  }
  if (auto* ret = dynamic_cast<ScriptCommandReturn*>(node)) {
    const double size = walk(ret->expression);
    if (frame != nullptr)
      frame->returned = std::max(frame->returned, size);
    return size;
  }
  if (auto* call = ScriptCast<ScriptFunctionCall>(node)) {
    walk(call->functionExpression);
    if (mCallsFail)
      return 0;
    ScriptScriptFunction* callee = Callee(call, frame);
    if (callee == nullptr)
      throw Refused{};
    std::vector<double> arguments;
    if (call->arguments)
      for (const auto& argument : call->arguments->elements)
        arguments.push_back(walk(argument));
    return Call(callee, arguments.data(), arguments.size());
  }
  // Loops, and classes this walk does not know.
  throw Refused{};
}

} // namespace fuzz

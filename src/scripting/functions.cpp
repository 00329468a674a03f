// Script functions (frames, the call sequence, records, the builders) and script variables.
#include "scripting/functions.h"

#include "platform/stackguard.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"
#include "utils/fixedpool.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {


// A loaded function may not name more slots than this; it keeps a damaged record from asking
// for an absurd frame.
constexpr uint64_t kLoadedFrameLimit = 1u << 16;

// References resolved in a row for one argument. A variable whose value refers to itself (a
// global "variable a := a;") would otherwise be resolved for ever.
constexpr int kArgumentResolveLimit = 64;

using Frame = std::vector<cRefPtr<ScriptScriptVariable>>;

void FillFrame(Frame& frame, uint32_t size) {
  frame.clear();
  frame.reserve(size);
  for (uint32_t i = 0; i < size; ++i)
    frame.push_back(AdoptRef(new ScriptScriptVariable));
}

// A recursive frame's variable that is still held elsewhere once its call is over gives way to
// a fresh one.
[[gnu::noinline]] void ReplaceHeldVariable(cRefPtr<ScriptScriptVariable>& variable) {
  variable = AdoptRef(new ScriptScriptVariable);
}

bool IsVariableOrLiteral(const ScriptConstant& value) {
  if (value.type != kValueObject)
    return false;
  if (!value.objectValue)
    return true; // becomes Integer 0
  uint32_t kind = value.objectValue->kindCode;
  return kind == kKindScriptVariable || kind == kKindNativeVariable || kind == kKindConstant;
}

// An argument is handed over as a plain value: references to variables are read and literal
// nodes copied until neither is left.
void ResolveArgument(ScriptCallContext* context, ScriptConstant* value) {
  for (int i = 0; i < kArgumentResolveLimit && IsVariableOrLiteral(*value); ++i) {
    ScriptObject* before = value->objectValue.Get();
    ResolveConstantReference(context, value);
    if (value->type == kValueObject && value->objectValue.Get() == before)
      break; // an object that is not what its kind code says stays as it is
  }
}

// The common argument, the name of a variable of the caller's frame that holds a text or a
// number, copied straight into the slot: what evaluating and resolving it would give, without
// the reference value in between. False for every other argument.
bool ReadVariableArgument(ScriptCallContext* context, ScriptExpression* argument, ScriptConstant* slot) {
  if ((argument->classes & kClassId) == 0)
    return false;
  const ScriptScriptVariable* variable = static_cast<ScriptId*>(argument)->SlotVariable(context);
  if (variable == nullptr || variable->kindCode != kKindScriptVariable)
    return false;
  const uint32_t type = variable->value.type;
  if (type != kValueInteger && type != kValueString && type != kValueFloat)
    return false;
  if (slot != &variable->value)
    *slot = variable->value;
  slot->mark = 0;
  return true;
}

// The statement of a body of one statement, when it is a return with its expression; else null.
// Out of line, so that the calls of other bodies keep their code as it was.
[[gnu::noinline]] ScriptCommandReturn* SoleReturn(const ScriptExpressionList& body) {
  ScriptExpression* statement = body.elements.front().Get();
  if (statement == nullptr || (statement->classes & kClassCommandReturn) == 0)
    return nullptr;
  auto* only = static_cast<ScriptCommandReturn*>(statement);
  return only->expression ? only : nullptr;
}

// The compile-time report of a repeated name: no line information, an empty script name.
void ReportDuplicateName(std::string message) {
  ReportScriptError(std::move(message), std::string());
  CrashSave();
}

} // namespace

uint32_t gScriptCallNesting = 0;

std::string ScriptFunction::GetTypeName() { return "ScriptFunction"; }

// --- ScriptScriptFunction ----------------------------------------------------------------------

ScriptScriptFunction::ScriptScriptFunction() {
  kindCode = kKindScriptFunction;
  classes |= kClassScriptFunction;
}

ScriptScriptFunction::ScriptScriptFunction(const std::string& functionName) : ScriptScriptFunction() {
  name = functionName;
}

ScriptScriptFunction::~ScriptScriptFunction() {
  cachedFrame.clear();
  initialValues.clear();
  slotMap.clear();
  body = nullptr;
}

std::string ScriptScriptFunction::Describe() { return "Script function" + text; }

void ScriptScriptFunction::UpdateFrameSize() {
  uint64_t size = parameterCount;
  for (const auto& entry : slotMap)
    size = std::max<uint64_t>(size, uint64_t{entry.second} + 1);
  for (const auto& initial : initialValues)
    size = std::max<uint64_t>(size, uint64_t{initial.first} + 1);
  frameSize = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

ScriptControlCode ScriptScriptFunction::Call(ScriptCallContext* context, ScriptConstant* result,
                                             const cRefPtr<ScriptExpressionList>& arguments) {
  return RunCall(context, result, arguments.Get());
}

ScriptControlCode ScriptScriptFunction::CallWithValues(ScriptCallContext* context, ScriptConstant* result,
                                                       const ScriptConstant* values) {
  return RunCall(context, result, values);
}

template <typename Source>
ScriptControlCode ScriptScriptFunction::RunCall(ScriptCallContext* context, ScriptConstant* result,
                                                const Source* arguments) {
  if (gScriptCallNesting >= kScriptCallDepthLimit) [[unlikely]]
    return CallTooDeep(context, result);

  ScriptConstant* outerResult = resultValue;
  resultValue = result;
  const uint32_t n = frameSize;
  const bool outermost = callDepth == 0;
  ++callDepth;
  ++gScriptCallNesting;

  // The outermost call works in the kept frame, a recursive one in a frame of its own.
  if (outermost && cachedFrame.size() != n)
    FillFrame(cachedFrame, n);
  RecursionFrame* recursion = nullptr;
  if (!outermost) {
    // The frame kept for this depth, ready as it is when it has the right size (every frame
    // given back holds a variable in each slot); otherwise made or resized out of line.
    const uint32_t index = callDepth - 2;
    if (index < recursionFrames.size() && recursionFrames[index]->variables.size() == n) [[likely]]
      recursion = recursionFrames[index].get();
    else
      recursion = &TakeRecursionFrame(index, n);
  }
  Frame& frame = outermost ? cachedFrame : recursion->variables;

  ScriptControlCode code = kScriptNormal;
  const uint32_t takes = std::min(parameterCount, n);
  if constexpr (std::is_same_v<Source, ScriptExpressionList>) {
    // Each argument is evaluated in the caller's context, straight into its slot.
    if (arguments != nullptr) {
      uint32_t i = 0;
      for (auto it = arguments->elements.begin(); it != arguments->elements.end() && i < takes; ++it, ++i) {
        ScriptConstant* slot = &frame[i]->value;
        if (ReadVariableArgument(context, it->Get(), slot))
          continue;
        code = EvaluateReadingPlainIntegers(context, it->Get(), slot);
        if (code != kScriptNormal)
          break;
        ResolveArgument(context, slot);
      }
    }
  } else if (arguments != nullptr) {
    for (uint32_t i = 0; i < takes && arguments[i].type != kValueUnspecified; ++i)
      frame[i]->value = arguments[i];
  }

  ScriptScriptFunction* outerFunction = context->function;
  cRefPtr<ScriptScriptVariable>* outerFrame = context->frame;
  const uint32_t outerFrameSize = context->frameSize;
  if (code == kScriptNormal) {
    // The initial values run in this function's own frame, so their names resolve to its
    // slots and never to those of whichever caller ran them first.
    context->function = this;
    context->frame = frame.data();
    context->frameSize = n;
    for (auto& [slot, expression] : initialValues) {
      if (slot >= n)
        continue;
      code = expression->Evaluate(context, &frame[slot]->value);
      if (code != kScriptNormal)
        break;
    }
    if (code == kScriptNormal) {
      if (body) {
        ScriptControlCode bodyCode;
        // A body of one return with its expression (the common small function): the return
        // writes straight into this call's result, which is its result value, and the copy it
        // would make into the body's value, dropped below, is left out. The list's own check of
        // the stack stays. Every other body runs as a list.
        ScriptCommandReturn* only = body->elements.size() == 1 ? SoleReturn(*body) : nullptr;
        if (only != nullptr && result != nullptr && !platform::StackIsLow()) {
          bodyCode = only->ReturnInto(context, result);
        } else {
          ScriptConstant& bodyValue = outermost ? outermostBodyValue : recursion->bodyValue;
          bodyCode = body->Evaluate(context, &bodyValue);
          // The body value and the frames' values are plain values: reset without the dispatch.
          bodyValue.ScriptConstant::Reset();
        }
        code = bodyCode == kScriptError ? kScriptError : kScriptNormal;
      }
    }
  }

  if (!outermost) {
    // A variable that someone still holds (a reference value kept somewhere) stays theirs with
    // its value, as a variable of a frame made for the call alone would; the next call gets a
    // fresh one in its place.
    for (auto& variable : recursion->variables) {
      if (variable->RefCount() == 1) [[likely]]
        variable->value.ScriptConstant::Reset();
      else
        ReplaceHeldVariable(variable);
    }
  }
  --callDepth;
  --gScriptCallNesting;
  if (outermost) {
    for (auto& variable : cachedFrame)
      variable->value.ScriptConstant::Reset();
  }
  context->function = outerFunction;
  context->frame = outerFrame;
  context->frameSize = outerFrameSize;
  resultValue = outerResult;
  return code;
}

ScriptControlCode ScriptScriptFunction::CallTooDeep(ScriptCallContext* context, ScriptConstant* result) {
  return ScriptRuntimeError(context, sourceOffset,
                            "Prilis hluboke vnoreni volani funkce " + name + " (vice nez " +
                                std::to_string(kScriptCallDepthLimit) + " volani)\n",
                            result);
}

ScriptScriptFunction::RecursionFrame& ScriptScriptFunction::TakeRecursionFrame(uint32_t index, uint32_t size) {
  if (index >= recursionFrames.size()) [[unlikely]] {
    while (recursionFrames.size() <= index)
      recursionFrames.push_back(std::make_unique<RecursionFrame>());
  }
  RecursionFrame& recursion = *recursionFrames[index];
  Frame& frame = recursion.variables;
  // A frame given back holds a variable in every slot (the end of RunCall), so one of the right
  // size is ready as it is.
  if (frame.size() == size)
    return recursion;
  frame.resize(size);
  for (auto& variable : frame)
    if (!variable)
      variable = AdoptRef(new ScriptScriptVariable);
  return recursion;
}

std::string ScriptScriptFunction::GetTypeName() { return "ScriptScriptFunction"; }

void ScriptScriptFunction::Serialize(SerialArchive& archive) {
  ScriptObject::Serialize(archive);
  archive.SerializeString(name);
  SerializeTypedRef<ScriptExpressionList>(archive, body);
  SerializeSlotMap(archive, slotMap);
  archive.SerializeDword(parameterCount);
  SerializeIndexedExpressionList(archive, initialValues);
  if (!archive.IsLoading())
    return;
  // Every slot of a built function lies below parameterCount + the number of names: the
  // parameters hold the first parameterCount slots, and there are no more locals than names.
  const uint64_t bound = uint64_t{parameterCount} + slotMap.size();
  if (bound > kLoadedFrameLimit)
    throw -10;
  for (const auto& entry : slotMap)
    if (entry.second >= bound)
      throw -10;
  for (const auto& initial : initialValues)
    if (initial.first >= bound)
      throw -10;
  UpdateFrameSize();
}

cSerializable* ScriptScriptFunction::CreateInstance() { return CreateScriptInstance<ScriptScriptFunction>(); }

// --- ScriptVariable ----------------------------------------------------------------------------

std::string ScriptVariable::GetTypeName() { return "ScriptVariable"; }

void ScriptVariable::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  archive.SerializeDword(flags);
  std::string text = name;
  archive.SerializeString(text);
  if (archive.IsLoading())
    name = std::move(text);
}

cSerializable* ScriptVariable::CreateInstance() { return nullptr; }

// --- ScriptScriptVariable ----------------------------------------------------------------------

ScriptScriptVariable::ScriptScriptVariable() {
  kindCode = kKindScriptVariable;
  classes |= kClassScriptVariable;
}

ScriptScriptVariable::ScriptScriptVariable(uint32_t specifierFlags, const std::string& variableName,
                                           const cRefPtr<ScriptExpression>& initial)
    : ScriptScriptVariable() {
  flags = specifierFlags;
  name = variableName;
  initialValue = initial;
}

ScriptScriptVariable::~ScriptScriptVariable() { initialValue = nullptr; }

std::string ScriptScriptVariable::Describe() { return "Script variable" + text; }

ScriptControlCode ScriptScriptVariable::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  *result = value;
  if (value.type == kValueUnspecified) {
    // Reported, but the read goes on: the result stays unspecified and the code is 0.
    ScriptRuntimeError(context, sourceOffset, "Cteni neinicializovane promenne " + name + " ", nullptr);
  }
  result->mark = 0;
  return kScriptNormal;
}

bool ScriptScriptVariable::IsTrue(ScriptCallContext* context) { return value.IsTrue(context); }

void ScriptScriptVariable::ApplyInitialValue(ScriptCallContext* context) {
  if (!initialValue)
    return;
  initialValue->Evaluate(context, &value);
  value.mark = 0;
}

std::string ScriptScriptVariable::GetTypeName() { return "ScriptScriptVariable"; }

namespace {
constinit FixedSizePool gVariablePool(sizeof(ScriptScriptVariable), alignof(ScriptScriptVariable));
} // namespace

void* ScriptScriptVariable::operator new(size_t size) {
  if (MOK_POOLED_ALLOCATOR && size == sizeof(ScriptScriptVariable))
    return gVariablePool.Allocate();
  return ::operator new(size);
}

void ScriptScriptVariable::operator delete(void* p, size_t size) {
  if (MOK_POOLED_ALLOCATOR && size == sizeof(ScriptScriptVariable))
    gVariablePool.Release(p);
  else
    ::operator delete(p);
}

void ScriptScriptVariable::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptVariable::Serialize(archive);
  archive.SerializeObject(value);
  SerializeExpressionRef(archive, initialValue);
}

cSerializable* ScriptScriptVariable::CreateInstance() { return CreateScriptInstance<ScriptScriptVariable>(); }

// --- Builders ----------------------------------------------------------------------------------

namespace {

cRefPtr<ScriptScriptFunction> NewFunction(const std::string& name,
                                          const cRefPtr<ScriptExpressionList>& statements) {
  cRefPtr<ScriptScriptFunction> function = new ScriptScriptFunction(name);
  function->Release();
  if (statements && !statements->IsEmpty())
    function->body = statements;
  return function;
}

// Parameters in list order from slot 0; answers the next slot.
uint32_t NumberParameters(ScriptScriptFunction* function, const cRefPtr<ScriptStringList>& parameters) {
  uint32_t counter = 0;
  if (!parameters)
    return counter;
  function->parameterCount = static_cast<uint32_t>(parameters->names.size());
  for (const std::string& parameter : parameters->names) {
    if (!function->slotMap.emplace(parameter, counter).second)
      ReportDuplicateName("Duplicitni jmeno parametru " + parameter + " funkce " + function->name);
    ++counter;
  }
  return counter;
}

// Locals in the map's order (bytewise by name) from the given slot on.
void NumberLocals(ScriptScriptFunction* function, const cRefPtr<ScriptVariablesMap>& locals,
                  uint32_t counter) {
  if (!locals)
    return;
  for (const auto& [localName, object] : locals->entries) {
    if (!function->slotMap.emplace(localName, counter).second)
      ReportDuplicateName("Duplicitni jmeno parametru nebo lokalni promene " + localName + " funkce " +
                          function->name);
    auto* variable = ScriptCast<ScriptScriptVariable>(object.Get());
    if (variable && variable->initialValue)
      function->initialValues.emplace_back(counter, variable->initialValue);
    ++counter;
  }
}

} // namespace

cRefPtr<ScriptScriptFunction> BuildFunctionWithParams(const std::string& name,
                                                      const cRefPtr<ScriptStringList>& parameters,
                                                      const cRefPtr<ScriptVariablesMap>& locals,
                                                      const cRefPtr<ScriptExpressionList>& statements) {
  cRefPtr<ScriptScriptFunction> function = NewFunction(name, statements);
  uint32_t counter = NumberParameters(function.Get(), parameters);
  NumberLocals(function.Get(), locals, counter);
  function->UpdateFrameSize();
  return function;
}

cRefPtr<ScriptScriptFunction> BuildFunctionNoParams(const std::string& name,
                                                    const cRefPtr<ScriptVariablesMap>& locals,
                                                    const cRefPtr<ScriptExpressionList>& statements) {
  return BuildFunctionWithParams(name, nullptr, locals, statements);
}

cRefPtr<ScriptScriptFunction> BuildFunctionWithParamsNoBody(const std::string& name,
                                                            const cRefPtr<ScriptStringList>& parameters) {
  return BuildFunctionWithParams(name, parameters, nullptr, nullptr);
}

// Operator nodes: construction, the shared evaluation and truth test, the records, and the
// names and labels of the 21 operator classes. The computations are in operatorcompute.cpp.
#include "scripting/operators.h"

#include "platform/stackguard.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/identifiers.h"
#include "scripting/operand.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/statements.h"
#include "utils/serialarchive.h"

#include <utility>

namespace {

// Both operands already resolved: Compute into the cached value when both are literal-marked,
// so that a failure leaves the caller's value as it was, else straight into the result.
template <typename ComputeCall>
ScriptControlCode ComputeInto(ScriptConstant* cachedValue, ScriptConstant* result, bool allMarked,
                              ComputeCall compute) {
  if (!allMarked)
    return compute(result) ? kScriptNormal : kScriptError;
  if (!compute(cachedValue))
    return kScriptError;
  *result = *cachedValue; // safe when result is the cached value itself (the truth test)
  return kScriptNormal;
}

// An operator node without its operands exists only as a prototype or by misuse; it reports
// instead of crashing.
ScriptControlCode MissingOperand(ScriptCallContext* context, int32_t position, ScriptConstant* result) {
  return ScriptRuntimeError(context, position, "Chybi operand operace\n", result);
}

} // namespace

// The operand's kind, decided once from its node (see PlainOperand).
ScriptClasicBinaryOperation::PlainOperand ScriptClasicBinaryOperation::PlanOperand(ScriptExpression* node) {
  PlainOperand operand;
  for (int depth = 0; node != nullptr && depth < 64; ++depth) {
    const uint32_t classes = node->classes;
    if ((classes & kClassConstant) != 0) {
      const auto* literal = static_cast<const ScriptConstant*>(node);
      if (literal->type != kValueInteger)
        return operand;
      operand.kind = PlainOperand::kLiteral;
      operand.value = literal->intValue;
      operand.marked = depth == 0 && literal->mark != 0;
      return operand;
    }
    if ((classes & kClassId) != 0) {
      const int32_t slot = static_cast<const ScriptId*>(node)->slot;
      if (slot == kIdUnbound)
        operand.kind = PlainOperand::kUnknown;
      else if (slot >= 0)
        operand.kind = PlainOperand::kSlot, operand.value = slot;
      return operand; // a bound object is read through the full path
    }
    if ((classes & kClassArrayAccess) != 0) {
      const auto* access = static_cast<const ScriptArrayAccess*>(node);
      const ScriptExpression* array = access->array.Get();
      const ScriptExpression* index = access->index.Get();
      if (array == nullptr || index == nullptr || (array->classes & kClassId) == 0)
        return operand;
      const int32_t arraySlot = static_cast<const ScriptId*>(array)->slot;
      if (arraySlot == kIdUnbound) {
        operand.kind = PlainOperand::kUnknown;
        return operand;
      }
      if (arraySlot < 0)
        return operand;
      if ((index->classes & kClassConstant) != 0) {
        const auto* literal = static_cast<const ScriptConstant*>(index);
        if (literal->type != kValueInteger)
          return operand;
        operand.index = literal->intValue;
      } else if ((index->classes & kClassId) != 0) {
        const int32_t indexSlot = static_cast<const ScriptId*>(index)->slot;
        if (indexSlot == kIdUnbound) {
          operand.kind = PlainOperand::kUnknown;
          return operand;
        }
        if (indexSlot < 0)
          return operand;
        operand.index = indexSlot;
        operand.indexIsSlot = true;
      } else {
        return operand;
      }
      operand.kind = PlainOperand::kElement;
      operand.value = arraySlot;
      return operand;
    }
    if ((classes & kClassBinaryOperation) != 0) {
      const auto* operation = static_cast<const ScriptClasicBinaryOperation*>(node);
      if (operation->HasIntegerOperation()) {
        operand.kind = PlainOperand::kOperation;
        operand.operation = operation;
      }
      return operand;
    }
    if ((classes & kClassExpressionList) == 0)
      return operand;
    const auto* list = static_cast<const ScriptExpressionList*>(node);
    if (list->elements.size() != 1)
      return operand;
    node = list->elements.front().Get();
  }
  return operand;
}

namespace {

// The frame variable of the slot, as a slot-bound identifier reads it; null outside the frame.
[[gnu::always_inline]] inline const ScriptScriptVariable* FrameVariable(const ScriptCallContext* context,
                                                                       int32_t slot) {
  const uint32_t index = static_cast<uint32_t>(slot);
  if (context->frame == nullptr || index >= context->frameSize)
    return nullptr;
  const ScriptScriptVariable* variable = context->frame[index].Get();
  return variable->kindCode == kKindScriptVariable ? variable : nullptr;
}

} // namespace

ScriptNormalArray* ScriptClasicBinaryOperation::PlainElementArray(const PlainOperand& operand,
                                                                  const ScriptCallContext* context, int32_t* index) {
  const ScriptScriptVariable* holder = FrameVariable(context, operand.value);
  if (holder == nullptr || holder->value.type != kValueObject)
    return nullptr;
  ScriptObject* object = holder->value.objectValue.Get();
  if (object == nullptr || (object->classes & kClassNormalArray) == 0)
    return nullptr;
  *index = operand.index;
  if (operand.indexIsSlot) {
    const ScriptScriptVariable* variable = FrameVariable(context, operand.index);
    if (variable == nullptr || variable->value.type != kValueInteger)
      return nullptr;
    *index = variable->value.intValue;
  }
  return static_cast<ScriptNormalArray*>(object);
}

namespace {

// The Integer of the frame variable of the slot (FrameVariable's), for a frame and its size read
// once (size 0 where there is no frame); false where it holds anything else.
[[gnu::always_inline]] inline bool ReadFrameSlot(cRefPtr<ScriptScriptVariable>* frame, uint32_t frameSize, int32_t slot,
                                                 int32_t* out) {
  const auto index = static_cast<uint32_t>(slot);
  if (index >= frameSize)
    return false;
  const ScriptScriptVariable* variable = frame[index].Get();
  if (variable->kindCode != kKindScriptVariable || variable->value.type != kValueInteger)
    return false;
  *out = variable->value.intValue;
  return true;
}

// An element read as the array access and the resolution of its reference read it: the
// element of the array that the frame variable holds, where it exists already.
bool ReadElement(const ScriptClasicBinaryOperation::PlainOperand& operand, const ScriptCallContext* context,
                 int32_t* out) {
  int32_t index = 0;
  const ScriptNormalArray* array = ScriptClasicBinaryOperation::PlainElementArray(operand, context, &index);
  if (array == nullptr || index < 0 || static_cast<uint32_t>(index) >= array->elements.size())
    return false;
  return array->elements[static_cast<size_t>(index)].ReadInteger(out);
}

// The Integer of the frame variable of the slot, as a read of the variable gives it (without the
// mark); false where it holds anything else.
[[gnu::always_inline]] inline bool ReadSlot(const ScriptCallContext* context, int32_t slot, int32_t* out) {
  return ReadFrameSlot(context->frame, context->frame == nullptr ? 0 : context->frameSize, slot, out);
}

// The operand's Integer, read as planned; false where it holds anything else now. Tests in
// place of a switch: the kinds alternate from operand to operand, which a jump table's one
// indirect jump predicts badly.
[[gnu::always_inline]] inline bool ReadOperand(const ScriptClasicBinaryOperation::PlainOperand& operand,
                                               ScriptCallContext* context, int32_t* out) {
  using PlainOperand = ScriptClasicBinaryOperation::PlainOperand;
  if (operand.kind == PlainOperand::kSlot)
    return ReadSlot(context, operand.value, out);
  if (operand.kind == PlainOperand::kLiteral) {
    *out = operand.value;
    return true;
  }
  if (operand.kind == PlainOperand::kElement)
    return ReadElement(operand, context, out);
  return operand.kind == PlainOperand::kOperation && operand.operation->TryIntegerResult(context, out);
}

} // namespace

bool ScriptClasicBinaryOperation::ReadPlain(const PlainOperand& operand, ScriptCallContext* context, int32_t* out) {
  return ReadOperand(operand, context, out);
}

template <ScriptIntegerOperation operation>
bool ScriptClasicBinaryOperation::RunPlan(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                          int32_t* out) {
  // The operands are the planned nodes while the tree stands as it was planned.
  if (self->left.Get() != self->plannedLeft || self->right.Get() != self->plannedRight) {
    self->tryInteger = &PlanAndTry;
    return false;
  }
  if (platform::StackIsLow())
    return false;
  int32_t a = 0, b = 0;
  if (!ReadOperand(self->plainLeft, context, &a) || !ReadOperand(self->plainRight, context, &b))
    return false;
  return ScriptIntegerResult(operation, a, b, out);
}

template <ScriptIntegerOperation operation, bool leftSlot, bool rightSlot>
bool ScriptClasicBinaryOperation::RunLeafPlan(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                              int32_t* out) {
  if (self->left.Get() != self->plannedLeft || self->right.Get() != self->plannedRight) {
    self->tryInteger = &PlanAndTry;
    return false;
  }
  if (platform::StackIsLow())
    return false;
  int32_t a = self->plainLeft.value;
  int32_t b = self->plainRight.value;
  if constexpr (leftSlot) {
    if (!ReadSlot(context, self->plainLeft.value, &a))
      return false;
  }
  if constexpr (rightSlot) {
    if (!ReadSlot(context, self->plainRight.value, &b))
      return false;
  }
  return ScriptIntegerResult(operation, a, b, out);
}

template <ScriptIntegerOperation operation>
ScriptClasicBinaryOperation::TryInteger ScriptClasicBinaryOperation::PlanFor(PlainOperand::Kind l,
                                                                            PlainOperand::Kind r) {
  using Kind = PlainOperand::Kind;
  if (l == Kind::kSlot && r == Kind::kSlot)
    return &RunLeafPlan<operation, true, true>;
  if (l == Kind::kSlot && r == Kind::kLiteral)
    return &RunLeafPlan<operation, true, false>;
  if (l == Kind::kLiteral && r == Kind::kSlot)
    return &RunLeafPlan<operation, false, true>;
  return &RunPlan<operation>;
}

ScriptClasicBinaryOperation::PlanState ScriptClasicBinaryOperation::Plan(const ScriptClasicBinaryOperation* self) {
  self->tryInteger = &PlanAndTry;
  if (!self->left || !self->right)
    return PlanState::kUnknown; // evaluated as it is; a node completed later is planned then
  self->plainLeft = PlanOperand(self->left.Get());
  self->plainRight = PlanOperand(self->right.Get());
  self->plannedLeft = self->left.Get();
  self->plannedRight = self->right.Get();
  using Kind = PlainOperand::Kind;
  const Kind l = self->plainLeft.kind, r = self->plainRight.kind;
  if (l == Kind::kUnknown || r == Kind::kUnknown)
    return PlanState::kUnknown; // planned again once the identifiers are bound
  if (l == Kind::kNone || r == Kind::kNone || (self->plainLeft.marked && self->plainRight.marked)) {
    self->tryInteger = &NoPlan;
    return PlanState::kNone;
  }
  using Op = ScriptIntegerOperation;
  switch (self->integerOperation) {
#define MOK_PLAN(name)                                                                                       \
  case Op::name:                                                                                             \
    self->tryInteger = PlanFor<Op::name>(l, r);                                                              \
    break;
    MOK_PLAN(kAdd) MOK_PLAN(kSub) MOK_PLAN(kMul) MOK_PLAN(kDiv) MOK_PLAN(kMod) MOK_PLAN(kShl) MOK_PLAN(kShr)
    MOK_PLAN(kOr) MOK_PLAN(kAnd) MOK_PLAN(kBOr) MOK_PLAN(kBAnd) MOK_PLAN(kBXor) MOK_PLAN(kLE) MOK_PLAN(kLT)
    MOK_PLAN(kEQ) MOK_PLAN(kNEQ) MOK_PLAN(kGT) MOK_PLAN(kGE)
#undef MOK_PLAN
  default:
    self->tryInteger = &NoPlan;
    return PlanState::kNone;
  }
  if (l == Kind::kOperation || r == Kind::kOperation) {
    self->recursivePlan = self->tryInteger;
    self->tryInteger = &FlattenAndTry;
  }
  return PlanState::kReady;
}

bool ScriptClasicBinaryOperation::PlanAndTry(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                             int32_t* out) {
  if (Plan(self) != PlanState::kReady)
    return false;
  return self->tryInteger(self, context, out);
}

ScriptClasicBinaryOperation::PlanState
ScriptClasicBinaryOperation::AppendSteps(const PlainOperand& operand, std::vector<FlatStep>& steps,
                                         std::vector<FlatCheck>& checks, uint32_t depth, uint32_t level) {
  // depth is the number of partial results below this operand's own: a leaf is read only below
  // kFlatDepth, so the stack never holds more. level counts the operations above this operand:
  // a chain of them deeper than the steps the tree may take (a long sum, left to right) is not
  // followed down.
  if (steps.size() >= kFlatSteps || depth >= kFlatDepth || level >= kFlatSteps)
    return PlanState::kNone;
  FlatStep step;
  if (operand.kind != PlainOperand::kOperation) {
    step.code = operand.kind == PlainOperand::kSlot      ? kFlatSlot
                : operand.kind == PlainOperand::kLiteral ? kFlatLiteral
                                                         : kFlatElement;
    step.indexIsSlot = operand.indexIsSlot;
    step.value = operand.value;
    step.index = operand.index;
    steps.push_back(step);
    return PlanState::kReady;
  }
  const ScriptClasicBinaryOperation* node = operand.operation;
  const PlanState state = Plan(node);
  if (state != PlanState::kReady)
    return state;
  // Checked before anything below it (see RunFlat).
  checks.push_back({node, node->plannedLeft, node->plannedRight});
  // The left result waits on the stack while the right operand is read.
  PlanState side = AppendSteps(node->plainLeft, steps, checks, depth, level + 1);
  if (side != PlanState::kReady)
    return side;
  side = AppendSteps(node->plainRight, steps, checks, depth + 1, level + 1);
  if (side != PlanState::kReady)
    return side;
  if (steps.size() >= kFlatSteps)
    return PlanState::kNone;
  const auto operation = static_cast<uint8_t>(node->integerOperation);
  // A leaf right operand (a frame variable or a literal) is read by the operation's step, and
  // a frame variable left of a literal by it too: the same reads in the same order, in fewer
  // steps.
  const PlainOperand::Kind rightKind = node->plainRight.kind;
  if (rightKind == PlainOperand::kLiteral && node->plainLeft.kind == PlainOperand::kSlot) {
    const int32_t literal = steps.back().value;
    steps.pop_back();
    FlatStep& fused = steps.back();
    fused.code = static_cast<uint8_t>(kFlatSlotLiteral + operation);
    fused.index = literal;
    return PlanState::kReady;
  }
  if (rightKind == PlainOperand::kLiteral || rightKind == PlainOperand::kSlot) {
    FlatStep& fused = steps.back();
    fused.code = static_cast<uint8_t>((rightKind == PlainOperand::kLiteral ? kFlatWithLiteral : kFlatWithSlot) +
                                      operation);
    return PlanState::kReady;
  }
  step.code = operation;
  steps.push_back(step);
  return PlanState::kReady;
}

bool ScriptClasicBinaryOperation::FlattenAndTry(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                                int32_t* out) {
  // The whole tree as an operand of nothing: this node is the last step and the first check.
  PlainOperand root;
  root.kind = PlainOperand::kOperation;
  root.operation = self;
  std::vector<FlatStep> steps;
  std::vector<FlatCheck> checks;
  const TryInteger nested = self->recursivePlan;
  const PlanState state = AppendSteps(root, steps, checks, 0, 0);
  if (state == PlanState::kReady) {
    if (!self->flat)
      self->flat = std::make_unique<FlatProgram>();
    FlatStep end;
    end.code = kFlatEnd;
    steps.push_back(end);
    self->flat->steps = std::move(steps);
    self->flat->checks = std::move(checks);
    self->tryInteger = &RunFlat;
    return RunFlat(self, context, out);
  }
  // AppendSteps planned this node afresh; the tree as it stands decides how it is read now.
  if (self->tryInteger != &FlattenAndTry)
    return self->tryInteger(self, context, out);
  if (state == PlanState::kNone)
    self->tryInteger = nested; // for good: read by the nested readers
  return nested(self, context, out);
}

bool ScriptClasicBinaryOperation::FlatChecksHold(const FlatProgram& program) {
  // The operands are the planned nodes while the tree stands as it was planned. This node comes
  // first and each node after the one holding it, so that a node is looked at only once the
  // node above it has been found holding it, and so keeping it alive.
  for (const FlatCheck& check : program.checks)
    if (check.node->left.Get() != check.left || check.node->right.Get() != check.right) [[unlikely]]
      return false;
  return true;
}

bool ScriptClasicBinaryOperation::RunFlat(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                          int32_t* out) {
  if (platform::StackIsLow())
    return false;
  if (!FlatChecksHold(*self->flat)) [[unlikely]] {
    self->tryInteger = &PlanAndTry;
    return false;
  }
  return RunFlatSteps(self, context, out);
}

bool ScriptClasicBinaryOperation::FlatCurrent() const {
  return tryInteger == &RunFlat && flat && FlatChecksHold(*flat);
}

bool ScriptClasicBinaryOperation::ReadFlat(ScriptCallContext* context, int32_t* out) const {
  return !platform::StackIsLow() && RunFlatSteps(this, context, out);
}

bool ScriptClasicBinaryOperation::RunFlatSteps(const ScriptClasicBinaryOperation* self, ScriptCallContext* context,
                                               int32_t* out) {
  const FlatProgram& program = *self->flat;
  using Op = ScriptIntegerOperation;
  // Each step jumps to the next one's code: a jump of its own per kind of step, which predicts
  // a tree's sequence better than one shared jump. Codes without a step fail.
#define MOK_FLAT_LABELS_OF(prefix)                                                                          \
  &&prefix##1, &&prefix##2, &&prefix##3, &&prefix##4, &&prefix##5, &&prefix##6, &&prefix##7, &&prefix##8,   \
      &&prefix##9, &&prefix##10, &&prefix##11, &&prefix##12, &&prefix##13, &&prefix##14, &&prefix##15,     \
      &&prefix##16, &&prefix##17, &&prefix##18
  static void* const kLabels[] = {
      // 0 .. 31: the operations of the two results on top, 1 to 18.
      &&fail, MOK_FLAT_LABELS_OF(pair), &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail,
      // 32 .. 63: the leaves and the end.
      &&slot, &&literal, &&element, &&end, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      // 64 .. 95, 96 .. 127, 128 .. 159: an operation with its leaves read by the step.
      &&fail, MOK_FLAT_LABELS_OF(withLiteral), &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, MOK_FLAT_LABELS_OF(withSlot), &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, MOK_FLAT_LABELS_OF(slotLiteral), &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail, &&fail,
      &&fail, &&fail, &&fail, &&fail, &&fail,
  };
#undef MOK_FLAT_LABELS_OF
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kFlatCodes, "a label for every code");
  // Nothing a step does changes the frame: its slots are read as ReadSlot reads them, from the
  // frame as it is now (a tree of literals alone may be read without a context).
  cRefPtr<ScriptScriptVariable>* const frame = context != nullptr ? context->frame : nullptr;
  const uint32_t frameSize = frame == nullptr ? 0 : context->frameSize;
  int32_t stack[kFlatDepth + 1];
  int32_t* top = stack; // one past the last partial result
  int32_t leaf = 0;
  const FlatStep* step = program.steps.data();
#define MOK_FLAT_NEXT() goto* kLabels[step->code]
  MOK_FLAT_NEXT();

slot:
  if (!ReadFrameSlot(frame, frameSize, step->value, top))
    return false;
  ++top;
  ++step;
  MOK_FLAT_NEXT();
literal:
  *top++ = step->value;
  ++step;
  MOK_FLAT_NEXT();
element: {
  PlainOperand element;
  element.kind = PlainOperand::kElement;
  element.value = step->value;
  element.index = step->index;
  element.indexIsSlot = step->indexIsSlot;
  if (!ReadElement(element, context, top))
    return false;
  ++top;
  ++step;
  MOK_FLAT_NEXT();
}
end:
  *out = stack[0];
  return true;
fail:
  return false;

  // Each operation's own computation, as IntegerResult computes it for that operation.
#define MOK_FLAT_OPERATION(n)                                                                                \
  pair##n : --top;                                                                                           \
  if (!ScriptIntegerResult(static_cast<Op>(n), top[-1], top[0], &top[-1]))                                   \
    return false;                                                                                            \
  ++step;                                                                                                    \
  MOK_FLAT_NEXT();                                                                                           \
  withLiteral##n : if (!ScriptIntegerResult(static_cast<Op>(n), top[-1], step->value, &top[-1])) return false; \
  ++step;                                                                                                    \
  MOK_FLAT_NEXT();                                                                                           \
  withSlot##n : if (!ReadFrameSlot(frame, frameSize, step->value, &leaf) || !ScriptIntegerResult(static_cast<Op>(n), top[-1], leaf, &top[-1])) \
    return false;                                                                                            \
  ++step;                                                                                                    \
  MOK_FLAT_NEXT();                                                                                           \
  slotLiteral##n : if (!ReadFrameSlot(frame, frameSize, step->value, &leaf) || !ScriptIntegerResult(static_cast<Op>(n), leaf, step->index, top)) \
    return false;                                                                                            \
  ++top;                                                                                                     \
  ++step;                                                                                                    \
  MOK_FLAT_NEXT();
  MOK_FLAT_OPERATION(1) MOK_FLAT_OPERATION(2) MOK_FLAT_OPERATION(3) MOK_FLAT_OPERATION(4) MOK_FLAT_OPERATION(5)
  MOK_FLAT_OPERATION(6) MOK_FLAT_OPERATION(7) MOK_FLAT_OPERATION(8) MOK_FLAT_OPERATION(9) MOK_FLAT_OPERATION(10)
  MOK_FLAT_OPERATION(11) MOK_FLAT_OPERATION(12) MOK_FLAT_OPERATION(13) MOK_FLAT_OPERATION(14)
  MOK_FLAT_OPERATION(15) MOK_FLAT_OPERATION(16) MOK_FLAT_OPERATION(17) MOK_FLAT_OPERATION(18)
#undef MOK_FLAT_OPERATION
#undef MOK_FLAT_NEXT
}

bool ScriptCachedExpression::IsTrue(ScriptCallContext* context) {
  if (cachedValue.mark)
    return cachedValue.IsTrue(context);
  if (Evaluate(context, &cachedValue) != kScriptNormal) {
    // Drop whatever the failed evaluation left behind (an object it held, say).
    if (!cachedValue.mark)
      cachedValue.Reset();
    return false;
  }
  bool truth = cachedValue.IsTrue(context);
  if (!cachedValue.mark)
    cachedValue.Reset();
  return truth;
}

std::string ScriptCachedExpression::GetTypeName() { return "ScriptCachedExpression"; }

void ScriptCachedExpression::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

ScriptClasicBinaryOperation::ScriptClasicBinaryOperation() {
  kindCode = kKindBinaryOperation;
  classes |= kClassBinaryOperation;
}

ScriptClasicBinaryOperation::ScriptClasicBinaryOperation(const cRefPtr<ScriptExpression>& leftOperand,
                                                         const cRefPtr<ScriptExpression>& rightOperand)
    : left(leftOperand), right(rightOperand) {
  kindCode = kKindBinaryOperation;
  classes |= kClassBinaryOperation;
}

std::string ScriptClasicBinaryOperation::Describe() { return "Binary op" + text; }

namespace {

// Where a binary operation puts its result: a value, or an operand that takes an integer as it
// is and makes a value of its own only for anything else.
struct ValueOutput {
  ScriptConstant* result;
  ScriptConstant* Result() { return result; }
  void Integer(int32_t value) { result->SetInt(value); }
};

struct OperandOutput {
  ScriptOperand* operand;
  ScriptConstant* Result() { return operand->OwnValue(); }
  void Integer(int32_t value) { operand->SetInteger(value); }
};

} // namespace

ScriptClasicBinaryOperation::InlineCallOperation ScriptClasicBinaryOperation::CallOperation(ScriptCallContext* context,
                                                                                          int32_t* out) {
  if (integerOperation == ScriptIntegerOperation::kNone || plannedLeft != left.Get() || plannedRight != right.Get())
    return InlineCallOperation::kNone;
  int32_t b = plainRight.value;
  if (plainRight.kind != PlainOperand::kLiteral &&
      !(plainRight.kind == PlainOperand::kSlot && ReadSlot(context, plainRight.value, &b)))
    return InlineCallOperation::kNone;
  int32_t a = 0;
  if (!static_cast<ScriptFunctionCall*>(left.Get())->EvaluateInline(context, &a))
    return InlineCallOperation::kNone;
  if (ScriptIntegerResult(integerOperation, a, b, out))
    return InlineCallOperation::kComputed;
  *out = a;
  return InlineCallOperation::kRefused;
}

template <typename Output>
ScriptControlCode ScriptClasicBinaryOperation::EvaluateTo(ScriptCallContext* context, Output output, bool tried) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, output.Result());
  if (!left || !right)
    return MissingOperand(context, sourceOffset, output.Result());
  int32_t plain = 0;
  if (!tried && TryIntegerResult(context, &plain)) {
    output.Integer(plain);
    return kScriptNormal;
  }
  ScriptOperand leftValue;
  ScriptOperand rightValue;
  // A call made in place left of an Integer read in place (a literal or a frame variable): the
  // operation of the two Integers, without the operands' own evaluation. A refused division
  // goes on below with the call's Integer, as the evaluation of the call would hand it over.
  InlineCallOperation made = InlineCallOperation::kNone;
  if ((left->classes & kClassFunctionCall) != 0 && static_cast<ScriptFunctionCall*>(left.Get())->MayEvaluateInline()) {
    made = CallOperation(context, &plain);
    if (made == InlineCallOperation::kComputed) {
      output.Integer(plain);
      return kScriptNormal;
    }
    if (made == InlineCallOperation::kRefused)
      leftValue.SetInteger(plain);
  }
  ScriptControlCode code =
      made == InlineCallOperation::kRefused ? kScriptNormal : leftValue.Evaluate(context, left.Get());
  if (code != kScriptNormal)
    return code;
  code = rightValue.Evaluate(context, right.Get());
  if (code != kScriptNormal)
    return code;
  leftValue.Resolve(context);
  rightValue.Resolve(context);
  const bool allMarked = leftValue.Marked() && rightValue.Marked();
  int32_t a = 0;
  int32_t b = 0;
  int32_t integer = 0;
  if (!allMarked && leftValue.IntegerValue(&a) && rightValue.IntegerValue(&b) &&
      ScriptIntegerResult(integerOperation, a, b, &integer)) {
    output.Integer(integer);
    return kScriptNormal;
  }
  ScriptConstant* result = output.Result();
  if (!allMarked) {
    leftValue.Detach(result);
    rightValue.Detach(result);
  }
  return ComputeInto(&cachedValue, result, allMarked, [&](ScriptConstant* out) {
    return Compute(context, out, leftValue.Value(), rightValue.Value());
  });
}

ScriptControlCode ScriptClasicBinaryOperation::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  return EvaluateTo(context, ValueOutput{result});
}

ScriptControlCode ScriptClasicBinaryOperation::EvaluateTried(ScriptCallContext* context, ScriptConstant* result) {
  return EvaluateTo(context, ValueOutput{result}, true);
}

ScriptControlCode ScriptClasicBinaryOperation::EvaluateOperand(ScriptCallContext* context, ScriptOperand* out,
                                                               bool tried) {
  return EvaluateTo(context, OperandOutput{out}, tried);
}

std::string ScriptClasicBinaryOperation::GetTypeName() { return "ScriptClasicBinaryOperation"; }

void ScriptClasicBinaryOperation::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive); // the second version byte and the ScriptObject part
  SerializeTypedRef<ScriptExpression>(archive, left, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpression>(archive, right, ScriptRefRule::kRequired);
  tryInteger = &PlanAndTry;
}

ScriptClasicUnaryOperation::ScriptClasicUnaryOperation() { kindCode = kKindUnaryOperation; }

ScriptClasicUnaryOperation::ScriptClasicUnaryOperation(const cRefPtr<ScriptExpression>& operandNode)
    : operand(operandNode) {
  kindCode = kKindUnaryOperation;
}

std::string ScriptClasicUnaryOperation::Describe() { return "Unary op" + text; }

ScriptControlCode ScriptClasicUnaryOperation::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  if (!operand)
    return MissingOperand(context, sourceOffset, result);
  ScriptOperand value;
  ScriptControlCode code = value.Evaluate(context, operand.Get());
  if (code != kScriptNormal)
    return code;
  value.Resolve(context);
  if (!value.Marked())
    value.Detach(result);
  return ComputeInto(&cachedValue, result, value.Marked(),
                     [&](ScriptConstant* out) { return Compute(context, out, value.Value()); });
}

std::string ScriptClasicUnaryOperation::GetTypeName() { return "ScriptClasicUnaryOperation"; }

void ScriptClasicUnaryOperation::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, operand, ScriptRefRule::kRequired);
}

#define MOK_SCRIPT_OPERATOR_FRAME(Name, Label)                                                               \
  std::string Name::Describe() { return Label + text; }                                                      \
  std::string Name::GetTypeName() { return #Name; }                                                          \
  cSerializable* Name::CreateInstance() { return CreateScriptInstance<Name>(); }

MOK_SCRIPT_OPERATOR_FRAME(ScriptOpAdd, "Binop Add")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpSub, "Binop Sub")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpMul, "Binop Mul")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpDiv, "Binop Div")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpMod, "Binop Mod")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpShl, "Binop Shl")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpShr, "Binop Shr")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpOr, "Binop Or")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpAnd, "Binop And")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpBOr, "Binop BOr")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpBAnd, "Binop BAnd")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpBXor, "Binop BXor")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpLE, "Binop LE")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpLT, "Binop LT")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpEQ, "Binop EQ")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpNEQ, "Binop NEQ")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpGT, "Binop GT")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpGE, "Binop GE")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpNOT, "Unop NOT")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpNEG, "Unop NEG")
MOK_SCRIPT_OPERATOR_FRAME(ScriptOpBNEG, "Unop BNEG")

#undef MOK_SCRIPT_OPERATOR_FRAME

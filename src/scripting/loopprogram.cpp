// The steps of a while loop: how they are made from the tree, checked against it at each entry
// and run with one jump from step to step.
#include "scripting/loopprogram.h"

#include "platform/stackguard.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/identifiers.h"
#include "scripting/statements.h"

#include <algorithm>

namespace {

using PlainOperand = ScriptLoopProgram::PlainOperand;

// A node is taken as a statement class only when both its kind code and its true class say so:
// the kind code of a loaded node is data of the compiled file, not proof of its class.
bool IsNode(const ScriptExpression* node, uint32_t kind, uint32_t classBit) {
  return node->kindCode == kind && (node->classes & classBit) != 0;
}

// The nodes below a statement that its steps rely on, each with what identifies it, in one
// order: the statements and blocks of loops and ifs, the target and value of assignments, and
// inside them the operands of operations, the array and index of element accesses, the
// parenthesised operands and the slot of each name. Anything else counts by its node alone.
template <typename Visit> bool WalkExpression(const ScriptExpression* node, Visit& visit, int depth) {
  if (!visit(reinterpret_cast<uintptr_t>(node)))
    return false;
  if (node == nullptr || depth > 64)
    return true;
  const uint32_t classes = node->classes;
  if ((classes & kClassId) != 0)
    return visit(static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<const ScriptId*>(node)->slot)));
  if ((classes & kClassBinaryOperation) != 0) {
    const auto* operation = static_cast<const ScriptClasicBinaryOperation*>(node);
    return WalkExpression(operation->left.Get(), visit, depth + 1) &&
           WalkExpression(operation->right.Get(), visit, depth + 1);
  }
  if ((classes & kClassArrayAccess) != 0) {
    const auto* access = static_cast<const ScriptArrayAccess*>(node);
    return WalkExpression(access->array.Get(), visit, depth + 1) &&
           WalkExpression(access->index.Get(), visit, depth + 1);
  }
  if ((classes & kClassExpressionList) != 0) {
    const auto* list = static_cast<const ScriptExpressionList*>(node);
    if (!visit(list->elements.size()))
      return false;
    for (const auto& element : list->elements)
      if (!WalkExpression(element.Get(), visit, depth + 1))
        return false;
    return true;
  }
  return true;
}

template <typename Visit> bool WalkStatement(const ScriptExpression* node, Visit& visit, int depth);

template <typename Visit> bool WalkBlock(const ScriptExpressionList* list, Visit& visit, int depth) {
  if (!visit(reinterpret_cast<uintptr_t>(list)))
    return false;
  if (list == nullptr)
    return true;
  if (!visit(list->elements.size()))
    return false;
  for (const auto& element : list->elements)
    if (!WalkStatement(element.Get(), visit, depth + 1))
      return false;
  return true;
}

template <typename Visit> bool WalkStatement(const ScriptExpression* node, Visit& visit, int depth) {
  if (!visit(reinterpret_cast<uintptr_t>(node)))
    return false;
  if (node == nullptr || depth > 256)
    return true;
  if (IsNode(node, kKindCommandWhile, kClassCommandWhile)) {
    const auto* loop = static_cast<const ScriptCommandWhile*>(node);
    return WalkExpression(loop->condition.Get(), visit, 0) && WalkBlock(loop->body.Get(), visit, depth);
  }
  if (IsNode(node, kKindCommandFor, kClassCommandFor)) {
    const auto* loop = static_cast<const ScriptCommandFor*>(node);
    return WalkStatement(loop->init.Get(), visit, depth + 1) && WalkExpression(loop->condition.Get(), visit, 0) &&
           WalkStatement(loop->step.Get(), visit, depth + 1) && WalkBlock(loop->body.Get(), visit, depth);
  }
  if (IsNode(node, kKindCommandIf, kClassCommandIf)) {
    const auto* branch = static_cast<const ScriptCommandIf*>(node);
    return WalkExpression(branch->condition.Get(), visit, 0) && WalkBlock(branch->thenList.Get(), visit, depth) &&
           WalkBlock(branch->elseList.Get(), visit, depth);
  }
  if (IsNode(node, kKindOpSet, kClassOpSet)) {
    const auto* set = static_cast<const ScriptOpSet*>(node);
    return WalkExpression(set->target.Get(), visit, 0) && WalkExpression(set->value.Get(), visit, 0);
  }
  return true;
}

// The store steps that read and store without anything of the tree, each behind the test of its
// assignment node's state (StoresInPlace).
bool PlainStore(uint8_t code) {
  return code == ScriptLoopProgram::kSetRead || code == ScriptLoopProgram::kElementRead ||
         code == ScriptLoopProgram::kElementSlot || code == ScriptLoopProgram::kSetElement ||
         code == ScriptLoopProgram::kElementFirst || code == ScriptLoopProgram::kSetFirst ||
         (code >= ScriptLoopProgram::kSetOp && code < ScriptLoopProgram::kForOp) ||
         (code >= ScriptLoopProgram::kSetSS && code < ScriptLoopProgram::kCodes);
}

// A plain operand the steps read themselves: a frame variable or a literal (an element is
// read by the operation's reader).
bool StepOperand(const PlainOperand& operand) {
  return operand.kind == PlainOperand::kSlot || operand.kind == PlainOperand::kLiteral ||
         operand.kind == PlainOperand::kElement;
}

// The steps that store into an element, whatever the element is.
bool ElementStore(uint8_t code) {
  return code == ScriptLoopProgram::kElementTry || code == ScriptLoopProgram::kElementRead ||
         code == ScriptLoopProgram::kElementSlot ||
         (code >= ScriptLoopProgram::kElementOp && code < ScriptLoopProgram::kForOp);
}

// The element steps at a literal index below 8 of arrays held by frame variables (below
// kArrayHolders) that no step stores into become kElementFirst and kSetFirst, with their
// holders noted. An element store of any other step might store into a variable that is not
// the array's alone, so a program with one keeps the general element steps throughout.
void ChooseArrayHolders(ScriptLoopProgram::Step* steps, size_t count, std::vector<uint8_t>* holders) {
  using Program = ScriptLoopProgram;
  bool stored[Program::kArrayHolders] = {};
  for (size_t at = 0; at < count; ++at)
    if (steps[at].target.kind == PlainOperand::kSlot &&
        static_cast<uint32_t>(steps[at].target.value) < Program::kArrayHolders)
      stored[steps[at].target.value] = true;
  auto holds = [&](const PlainOperand& element) {
    return static_cast<uint32_t>(element.value) < Program::kArrayHolders && !stored[element.value] &&
           element.index < 8;
  };
  for (size_t at = 0; at < count; ++at)
    if (ElementStore(steps[at].code) && !(steps[at].code == Program::kElementSlot && holds(steps[at].target)))
      return;
  bool noted[Program::kArrayHolders] = {};
  auto note = [&](const PlainOperand& element) {
    if (!noted[element.value])
      holders->push_back(static_cast<uint8_t>(element.value));
    noted[element.value] = true;
  };
  for (size_t at = 0; at < count; ++at) {
    Program::Step& step = steps[at];
    if (step.code == Program::kElementSlot) {
      step.code = Program::kElementFirst;
      note(step.target);
    } else if (step.code == Program::kSetElement && holds(step.left)) {
      step.code = Program::kSetFirst;
      note(step.left);
    }
  }
}

// The slots that the plain forms of the steps read or store: the specialised tests and
// assignments, a frame variable set from a frame variable, and the element steps of the first
// block.
void NoteIntegerSlots(const ScriptLoopProgram::Step* steps, size_t count, std::vector<uint32_t>* slots) {
  using Program = ScriptLoopProgram;
  auto note = [&](const PlainOperand& operand) {
    if (operand.kind == PlainOperand::kSlot)
      slots->push_back(static_cast<uint32_t>(operand.value));
  };
  for (size_t at = 0; at < count; ++at) {
    const Program::Step& step = steps[at];
    const uint8_t code = step.code;
    if (code >= Program::kTestSS && code < Program::kCodes) {
      note(step.left);
      if (code < Program::kTestSL || (code >= Program::kSetSS && code < Program::kSetSL))
        note(step.right);
      if (code >= Program::kSetSS)
        note(step.target);
    } else if (code == Program::kSetRead && step.left.kind == PlainOperand::kSlot) {
      note(step.left);
      note(step.target);
    } else if (code == Program::kElementFirst) {
      note(step.left);
    } else if (code == Program::kSetFirst) {
      note(step.target);
    }
  }
  std::sort(slots->begin(), slots->end());
  slots->erase(std::unique(slots->begin(), slots->end()), slots->end());
}

} // namespace

// Makes the steps of one loop and of the statements inside it.
class ScriptLoopBuilder {
public:
  ScriptLoopBuilder(ScriptLoopProgram& program, uint32_t frameSize) : program(program), frameSize(frameSize) {}

  bool complete = true;

  void Loop(ScriptCommandWhile* loop, uint16_t outer) {
    const auto index = static_cast<uint16_t>(program.loops.size());
    program.loops.push_back({});
    program.loops[index].outer = outer;
    const uint32_t test = Here();
    program.loops[index].next = test;
    Test(loop->condition.Get(), &loop->conditionValue, outer, Tested::kWhile);
    Block(loop->body.Get(), index);
    const uint32_t bottom = Again(test);
    program.loops[index].exit = Here();
    program.steps[test].jump = Here();
    program.steps[bottom].jump = Here();
  }

  // A for: its initialisation (not for the loop the steps are made for, which has run it), the
  // test, the body, the step and the jump back. The header parts give their values to the
  // for's condition value, and their codes are answered at once.
  void For(ScriptCommandFor* loop, uint16_t outer, bool withInit) {
    ScriptConstant* value = &loop->conditionValue;
    if (withInit && loop->init)
      Header(loop->init.Get(), value, outer);
    const auto index = static_cast<uint16_t>(program.loops.size());
    program.loops.push_back({});
    program.loops[index].outer = outer;
    const uint32_t test = Here();
    Test(loop->condition.Get(), value, outer, Tested::kFor);
    Block(loop->body.Get(), index);
    program.loops[index].next = Here();
    if (loop->step)
      Header(loop->step.Get(), value, outer);
    const uint32_t bottom = Again(test);
    program.loops[index].exit = Here();
    program.steps[test].jump = Here();
    program.steps[bottom].jump = Here();
  }

private:
  using Step = ScriptLoopProgram::Step;
  using Code = ScriptLoopProgram::Code;

  uint32_t Here() const { return static_cast<uint32_t>(program.steps.size()); }

  // The end of a loop's body: its test once more, going on with the body when true, where the
  // body would jump back to the test; a continue still goes to the test itself. Answers the
  // step, whose false target the caller sets with the test's.
  uint32_t Again(uint32_t test) {
    const uint32_t bottom = Here();
    Step again = program.steps[test];
    again.again = test + 1;
    program.steps.push_back(again);
    return bottom;
  }

  void Jump(uint32_t to) {
    Step jump;
    jump.code = ScriptLoopProgram::kJump;
    jump.jump = to;
    program.steps.push_back(jump);
  }

  void Mark(Code code) {
    Step step;
    step.code = code;
    program.steps.push_back(step);
  }

  // A header part of a for, evaluated into its condition value as a statement is.
  void Header(ScriptExpression* node, ScriptConstant* value, uint16_t outer) {
    Mark(ScriptLoopProgram::kInto);
    Whole(node, outer, value);
    Mark(ScriptLoopProgram::kOut);
  }

  // A statement the tree evaluates, or an assignment the steps make in place; value is where a
  // for's header part gives its value (null: the loop's value).
  void Whole(ScriptExpression* node, uint16_t unwind, ScriptConstant* value = nullptr) {
    Step step;
    step.node = node;
    step.unwind = unwind;
    step.code = ScriptLoopProgram::kStatement;
    step.conditionValue = value;
    if (IsNode(node, kKindOpSet, kClassOpSet))
      Assignment(static_cast<ScriptOpSet*>(node), &step);
    program.steps.push_back(step);
  }

  // An operand planned as the operation's reader plans it. The steps read a frame variable
  // without the frame's bounds, which the entry checks against the slots noted here; a slot
  // outside the running frame is left to the tree.
  PlainOperand Operand(ScriptExpression* node) {
    PlainOperand operand = ScriptClasicBinaryOperation::PlanOperand(node);
    if (operand.kind == PlainOperand::kUnknown)
      complete = false;
    if (operand.kind == PlainOperand::kSlot || operand.kind == PlainOperand::kElement) {
      const auto slot = static_cast<uint32_t>(operand.value);
      const auto index = operand.indexIsSlot ? static_cast<uint32_t>(operand.index) : 0u;
      if (slot >= frameSize || index >= frameSize)
        operand.kind = PlainOperand::kNone;
      else
        program.frameNeeds = std::max({program.frameNeeds, slot + 1, index + 1});
    }
    return operand;
  }

  // The two operands of an operation when the steps can read them, with the operation.
  bool PlainOperation(ScriptExpression* node, Step* step, ScriptIntegerOperation* operation) {
    if (node == nullptr || (node->classes & kClassBinaryOperation) == 0)
      return false;
    auto* binary = static_cast<ScriptClasicBinaryOperation*>(node);
    if (!binary->HasIntegerOperation() || !binary->left || !binary->right)
      return false;
    step->left = Operand(binary->left.Get());
    step->right = Operand(binary->right.Get());
    *operation = binary->IntegerOperation();
    return StepOperand(step->left) && StepOperand(step->right) && !(step->left.marked && step->right.marked);
  }

  // The base of an operation's step: the one for two frame variables, for a frame variable and
  // a literal, or the general one.
  static uint8_t Specialised(const Step& step, uint8_t general, uint8_t slots, uint8_t slotLiteral) {
    if (step.left.kind != PlainOperand::kSlot)
      return general;
    if (step.right.kind == PlainOperand::kSlot)
      return slots;
    return step.right.kind == PlainOperand::kLiteral ? slotLiteral : general;
  }

  // An Integer operation of a call left of a literal or a frame variable (into step->right).
  bool CallOperation(ScriptExpression* node, Step* step) {
    if (!IntegerOperationNode(node))
      return false;
    auto* binary = static_cast<ScriptClasicBinaryOperation*>(node);
    if (!binary->left || !binary->right || (binary->left->classes & kClassFunctionCall) == 0)
      return false;
    const PlainOperand right = Operand(binary->right.Get());
    if (right.kind != PlainOperand::kLiteral && right.kind != PlainOperand::kSlot)
      return false;
    step->right = right;
    return true;
  }

  // An element operand whose index is a literal that names an element (not -1 or -2).
  static bool LiteralIndex(const PlainOperand& operand) {
    return operand.kind == PlainOperand::kElement && !operand.indexIsSlot && operand.index >= 0;
  }

  static bool IntegerOperationNode(const ScriptExpression* node) {
    return node != nullptr && (node->classes & kClassBinaryOperation) != 0 &&
           static_cast<const ScriptClasicBinaryOperation*>(node)->HasIntegerOperation();
  }

  // The test of an if, a while or a for (whose test leaves what it read in its condition value,
  // and is true without a condition). A loop's test checks the stack first.
  enum class Tested { kIf, kWhile, kFor };
  void Test(ScriptExpression* condition, ScriptConstant* value, uint16_t unwind, Tested tested) {
    Step step;
    step.node = condition;
    step.conditionValue = value;
    step.unwind = unwind;
    step.loopTest = tested != Tested::kIf;
    const bool isFor = tested == Tested::kFor;
    ScriptIntegerOperation operation = ScriptIntegerOperation::kNone;
    if (isFor && condition == nullptr)
      step.code = ScriptLoopProgram::kForTrue;
    else if (PlainOperation(condition, &step, &operation))
      step.code = static_cast<uint8_t>(
          (isFor ? static_cast<uint8_t>(ScriptLoopProgram::kForOp) : Specialised(step, ScriptLoopProgram::kTestOp, ScriptLoopProgram::kTestSS,
                                                           ScriptLoopProgram::kTestSL)) +
          static_cast<uint8_t>(operation));
    else if (IntegerOperationNode(condition))
      step.code = isFor ? ScriptLoopProgram::kForTry : ScriptLoopProgram::kTestTry;
    else
      step.code = isFor ? ScriptLoopProgram::kForTree : ScriptLoopProgram::kTestTree;
    program.steps.push_back(step);
  }

  void Block(ScriptExpressionList* list, uint16_t loop) {
    if (list == nullptr)
      return;
    for (auto& element : list->elements)
      if (element)
        Statement(element.Get(), loop);
  }

  void Statement(ScriptExpression* node, uint16_t loop) {
    // Loops and ifs nested deeper than this (a loaded tree may nest thousands) stay whole
    // statements of the tree, so that making the steps never needs more stack than kNesting
    // levels.
    struct Nested {
      uint32_t& depth;
      explicit Nested(uint32_t& level) : depth(level) { ++depth; }
      ~Nested() { --depth; }
    } nested(nesting);
    if (nesting > kNesting) {
      Whole(node, loop);
      return;
    }
    if (IsNode(node, kKindCommandWhile, kClassCommandWhile) && program.loops.size() < ScriptLoopProgram::kNoLoop - 1) {
      auto* inner = static_cast<ScriptCommandWhile*>(node);
      if (inner->condition) {
        Loop(inner, loop);
        return;
      }
    }
    if (IsNode(node, kKindCommandFor, kClassCommandFor) && program.loops.size() < ScriptLoopProgram::kNoLoop - 1) {
      For(static_cast<ScriptCommandFor*>(node), loop, true);
      return;
    }
    if (IsNode(node, kKindCommandIf, kClassCommandIf)) {
      auto* branch = static_cast<ScriptCommandIf*>(node);
      if (branch->condition) {
        const uint32_t test = Here();
        // A code of the condition or of a branch passes through the if unchanged.
        Test(branch->condition.Get(), &branch->conditionValue, loop, Tested::kIf);
        Block(branch->thenList.Get(), loop);
        if (branch->elseList) {
          const uint32_t jump = Here();
          Jump(0); // past the else branch, set below
          program.steps[test].jump = Here();
          Block(branch->elseList.Get(), loop);
          program.steps[jump].jump = Here();
        } else {
          program.steps[test].jump = Here();
        }
        return;
      }
    }
    Whole(node, loop);
  }

  // The assignments that the assignment node itself does in place: a frame variable or an
  // element set to an Integer operation, a frame variable or an element.
  void Assignment(ScriptOpSet* set, Step* step) {
    if (!set->target || !set->value)
      return;
    const uint32_t targetClasses = set->target->classes;
    PlainOperand target;
    if ((targetClasses & kClassId) != 0) {
      target = Operand(set->target.Get());
      if (target.kind != PlainOperand::kSlot)
        return;
    } else if ((targetClasses & kClassArrayAccess) != 0) {
      target = Operand(set->target.Get());
      if (target.kind != PlainOperand::kElement)
        return;
    } else {
      return;
    }
    const bool element = target.kind == PlainOperand::kElement;
    step->target = target;
    ScriptExpression* value = set->value.Get();
    ScriptIntegerOperation operation = ScriptIntegerOperation::kNone;
    if (PlainOperation(value, step, &operation)) {
      const uint8_t base =
          element ? static_cast<uint8_t>(ScriptLoopProgram::kElementOp)
                  : Specialised(*step, ScriptLoopProgram::kSetOp, ScriptLoopProgram::kSetSS, ScriptLoopProgram::kSetSL);
      step->code = static_cast<uint8_t>(base + static_cast<uint8_t>(operation));
    } else if (!element && CallOperation(value, step)) {
      step->code = ScriptLoopProgram::kSetCallOp;
    } else if (IntegerOperationNode(value)) {
      step->code = element ? ScriptLoopProgram::kElementTry : ScriptLoopProgram::kSetTry;
    } else if ((value->classes & (kClassId | kClassArrayAccess)) != 0) {
      step->left = Operand(value);
      if (step->left.kind == PlainOperand::kSlot || step->left.kind == PlainOperand::kElement)
        step->code = element ? ScriptLoopProgram::kElementRead : ScriptLoopProgram::kSetRead;
      // The same reads with the kinds known: an element at a literal index stored from a frame
      // variable, a frame variable set from one.
      if (element && step->left.kind == PlainOperand::kSlot && LiteralIndex(target))
        step->code = ScriptLoopProgram::kElementSlot;
      else if (!element && step->left.kind == PlainOperand::kElement && LiteralIndex(step->left))
        step->code = ScriptLoopProgram::kSetElement;
    } else if (!element) {
      step->code = (value->classes & kClassFunctionCall) != 0 ? ScriptLoopProgram::kSetCall
                                                               : ScriptLoopProgram::kSetValue;
    }
  }

  ScriptLoopProgram& program;
  uint32_t frameSize;
  uint32_t nesting = 0;
  static constexpr uint32_t kNesting = 200;
};

std::unique_ptr<ScriptLoopProgram> ScriptLoopProgram::Build(ScriptCommand* loop, const ScriptCallContext* context,
                                                            bool* complete) {
  *complete = false;
  if (context == nullptr || context->frame == nullptr)
    return nullptr;
  auto program = std::make_unique<ScriptLoopProgram>();
  ScriptLoopBuilder builder(*program, context->frameSize);
  if (IsNode(loop, kKindCommandWhile, kClassCommandWhile)) {
    auto* whileLoop = static_cast<ScriptCommandWhile*>(loop);
    if (!whileLoop->condition)
      return nullptr;
    builder.Loop(whileLoop, kNoLoop);
  } else if (IsNode(loop, kKindCommandFor, kClassCommandFor)) {
    builder.For(static_cast<ScriptCommandFor*>(loop), kNoLoop, false);
  } else {
    return nullptr;
  }
  Step end;
  end.code = kEnd;
  program->steps.push_back(end);
  ChooseArrayHolders(program->steps.data(), program->steps.size(), &program->arrayHolders);
  NoteIntegerSlots(program->steps.data(), program->steps.size(), &program->integerSlots);
  for (size_t at = 0; at < program->steps.size(); ++at) {
    Step& step = program->steps[at];
    step.to = program->steps.data() + step.jump;
    step.onTrue = program->steps.data() + (step.again != 0 ? step.again : at + 1);
    if (PlainStore(step.code))
      program->plainStores.push_back(step.node);
    if (step.code == kSetTry)
      program->flatReads.push_back(
          static_cast<const ScriptClasicBinaryOperation*>(static_cast<const ScriptOpSet*>(step.node)->value.Get()));
  }
  auto record = [&](uintptr_t value) {
    program->shape.push_back(value);
    return true;
  };
  WalkStatement(loop, record, 0);
  *complete = builder.complete;
  if (!program->FrameHoldsVariables(context))
    return nullptr;
  return program;
}

bool ScriptLoopProgram::FrameHoldsVariables(const ScriptCallContext* context) const {
  for (uint32_t slot = 0; slot < frameNeeds; ++slot) {
    const ScriptScriptVariable* variable = context->frame[slot].Get();
    if (variable == nullptr || variable->kindCode != kKindScriptVariable)
      return false;
  }
  return true;
}

bool ScriptLoopProgram::Fits(const ScriptCommand* loop, const ScriptCallContext* context) const {
  if (context == nullptr || context->frame == nullptr || context->frameSize < frameNeeds ||
      !FrameHoldsVariables(context))
    return false;
  size_t at = 0;
  auto same = [&](uintptr_t value) { return at < shape.size() && shape[at++] == value; };
  return WalkStatement(loop, same, 0) && at == shape.size();
}

bool ScriptLoopProgram::Unwind(uint16_t loop, ScriptControlCode code, uint32_t* next, ScriptControlCode* done) const {
  // A code ends the statement block it comes from and every if around it; the first loop it
  // reaches ends at break, goes on with its test at continue or after an error, and answers a
  // return to the loop around it.
  while (loop != kNoLoop) {
    const Loop& where = loops[loop];
    if (code == kScriptBreak) {
      *next = where.exit;
      return false;
    }
    if (code == kScriptContinue || code == kScriptError) {
      *next = where.next;
      return false;
    }
    loop = where.outer;
  }
  *done = code;
  return true;
}

namespace {

// The running frame's slots. The steps read them from the frame they started in, never again
// through the context: nothing a step runs leaves the context with another frame (a call gives
// the caller's back), and the frame's variables stay in their slots while its call runs. One
// load fewer on every read's chain from the frame to the value.
using LoopFrame = cRefPtr<ScriptScriptVariable>*;

// The array of an element operand or target and its index, as the operation's reader finds
// them (ScriptClasicBinaryOperation::PlainElementArray), in a frame that holds both slots.
[[gnu::always_inline]] inline ScriptNormalArray* LoopArray(const PlainOperand& operand, LoopFrame frame,
                                                           int32_t* index) {
  const ScriptScriptVariable* holder = frame[operand.value].Get();
  if (holder->value.type != kValueObject)
    return nullptr;
  ScriptObject* object = holder->value.objectValue.Get();
  if (object == nullptr || (object->classes & kClassNormalArray) == 0)
    return nullptr;
  *index = operand.index;
  if (operand.indexIsSlot) {
    const ScriptScriptVariable* variable = frame[operand.index].Get();
    if (variable->value.type != kValueInteger)
      return nullptr;
    *index = variable->value.intValue;
  }
  return static_cast<ScriptNormalArray*>(object);
}

// The array a frame variable holds, or null.
[[gnu::always_inline]] inline ScriptNormalArray* HeldArray(const ScriptScriptVariable* holder) {
  if (holder->value.type != kValueObject)
    return nullptr;
  ScriptObject* object = holder->value.objectValue.Get();
  if (object == nullptr || (object->classes & kClassNormalArray) == 0)
    return nullptr;
  return static_cast<ScriptNormalArray*>(object);
}

// The array of an element operand at a literal index (LiteralIndex), or null where its frame
// variable holds no array.
[[gnu::always_inline]] inline ScriptNormalArray* LiteralArray(const PlainOperand& operand, LoopFrame frame) {
  return HeldArray(frame[operand.value].Get());
}

// A frame slot's Integer now; false where its variable holds anything else. Forced inline: the
// steps are one function, and a call per read (which the compiler chose once the function grew)
// costs a fifth of a bare loop's iteration.
[[gnu::always_inline]] inline bool FrameInteger(LoopFrame frame, int32_t slot, int32_t* out) {
  const ScriptScriptVariable* variable = frame[slot].Get();
  if (variable->value.type != kValueInteger)
    return false;
  *out = variable->value.intValue;
  return true;
}

// A frame slot's Integer and its store where the slot holds a plain Integer (PlainIntegers).
[[gnu::always_inline]] inline int32_t PlainRead(LoopFrame frame, int32_t slot) {
  return frame[slot]->value.intValue;
}
[[gnu::always_inline]] inline void PlainWrite(LoopFrame frame, int32_t slot, int32_t value) {
  frame[slot]->value.intValue = value;
}

// An element operand's Integer now; false where the array, the index or the element is
// anything else.
[[gnu::always_inline]] inline bool ElementInteger(const PlainOperand& operand, LoopFrame frame, int32_t* out) {
  int32_t index = 0;
  const ScriptNormalArray* array = LoopArray(operand, frame, &index);
  if (array == nullptr || index < 0 || static_cast<uint32_t>(index) >= array->elements.size())
    return false;
  return array->elements[static_cast<size_t>(index)].ReadInteger(out);
}

// A plain operand's Integer now; false where it holds anything else.
[[gnu::always_inline]] inline bool LoopRead(const PlainOperand& operand, LoopFrame frame, int32_t* out) {
  if (operand.kind == PlainOperand::kSlot)
    return FrameInteger(frame, operand.value, out);
  if (operand.kind == PlainOperand::kLiteral) {
    *out = operand.value;
    return true;
  }
  return ElementInteger(operand, frame, out);
}

// The assignment node's state under which it stores in place (the target found afresh, the
// value not kept with the mark).
[[gnu::always_inline]] inline bool StoresInPlace(const ScriptExpression* node) {
  const auto* set = static_cast<const ScriptOpSet*>(node);
  return !set->targetVariable && !set->cachedValue.mark;
}

// The frame variable an assignment sets in place, or null.
[[gnu::always_inline]] inline ScriptScriptVariable* LoopTarget(const PlainOperand& target, LoopFrame frame) {
  ScriptScriptVariable* variable = frame[target.value].Get();
  if (variable == nullptr)
    __builtin_unreachable(); // the entry checked every slot the steps read
  return variable;
}

} // namespace

bool ScriptLoopProgram::FlatReadsCurrent(ScriptCallContext* context) const {
  for (const ScriptClasicBinaryOperation* operation : flatReads) {
    if (operation->FlatCurrent())
      continue;
    int32_t planned = 0;
    operation->TryIntegerResult(context, &planned);
    if (!operation->FlatCurrent())
      return false;
  }
  return true;
}

bool ScriptLoopProgram::PlainIntegers(const ScriptCallContext* context) const {
  for (const uint32_t slot : integerSlots)
    if (!context->frame[slot]->value.IsPlainInteger())
      return false;
  return true;
}

bool ScriptLoopProgram::AssignmentsInPlace() const {
  for (const ScriptExpression* node : plainStores)
    if (!StoresInPlace(node))
      return false;
  return true;
}

ScriptControlCode ScriptLoopProgram::Run(ScriptCallContext* context, ScriptConstant* result, bool afterTest) const {
  static void* const kLabels[] = {
      &&end,        &&jump,        &&statement,  &&testTry,    &&testTree,   &&setTry,     &&setRead,
      &&elementTry, &&elementRead, &&setValue,  &&into,      &&outOf,      &&forTrue,    &&forTry,
      &&forTree,    &&setCall,    &&setCallOp,  &&elementSlot, &&setElement, &&elementFirst, &&setFirst,
#define MOK_NINETEEN(name)                                                                                   \
  &&name##0, &&name##1, &&name##2, &&name##3, &&name##4, &&name##5, &&name##6, &&name##7, &&name##8,         \
      &&name##9, &&name##10, &&name##11, &&name##12, &&name##13, &&name##14, &&name##15, &&name##16,         \
      &&name##17, &&name##18
      MOK_NINETEEN(testOp),  MOK_NINETEEN(setOp),  MOK_NINETEEN(elementOp), MOK_NINETEEN(forOp),
      MOK_NINETEEN(testSS),  MOK_NINETEEN(testSL), MOK_NINETEEN(setSS),     MOK_NINETEEN(setSL),
#undef MOK_NINETEEN
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kCodes, "a label for every code");
  if (!prepared) [[unlikely]] {
    for (const Step& each : steps)
      each.handler = kLabels[each.code];
    prepared = true;
  }
  // The loop's own test is its first step.
  const Step* const first = steps.data();
  const Step* step = afterTest ? first + 1 : first;
  // Where the steps give their values: the loop's value, or a for's condition value while its
  // header parts run.
  ScriptConstant* out = result;
  // The value of the steps' last in-place assignment: each one only notes its Integer, which is
  // stored into out as the assignment stores it (Integer, no mark, what out held dropped) before
  // anything else uses out or the steps end. out is the same value then as if each had stored
  // it: no step between reads out, and what out held is dropped later, but nothing of the
  // script runs in between to see it.
  bool outHeld = false;
  int32_t outInteger = 0;
  ScriptControlCode code = kScriptNormal;
  ScriptControlCode done = kScriptNormal;
  int32_t a = 0, b = 0, value = 0;
  bool truth = false;
  uint32_t next = 0;
  // The steps run in this one frame, so the stack that the operation's reader checks before a
  // loop's test is the same at every test of this run.
  const bool stackLow = platform::StackIsLow();
  // Every plain store's assignment node stores in place (AssignmentsInPlace); cleared for the
  // rest of the run by the first step that runs anything of the tree, after which each plain
  // store tests its own node again.
  bool inPlace = AssignmentsInPlace();
  // The same for the operations of the kSetTry steps (FlatReadsCurrent), cleared with inPlace.
  bool flatRead = FlatReadsCurrent(context);
  // The running frame, which every step's own reads and stores take from here (LoopFrame).
  const LoopFrame frame = context->frame;
  // The arrays of the holders' slots (null: no array there), read by kElementFirst and kSetFirst
  // while inPlace holds: only the tree stores into a holder's variable, or a store into an
  // element's variable that is not the array's alone, which clears inPlace. A loop whose value
  // is a holder's own value is left to the general steps, since the steps store that value.
  ScriptNormalArray* arrays[kArrayHolders] = {};
  if (inPlace)
    for (const uint8_t holder : arrayHolders) {
      arrays[holder] = HeldArray(frame[holder].Get());
      if (&frame[holder]->value == result)
        inPlace = false;
    }
  // The slots of integerSlots hold plain Integers (PlainIntegers); cleared with inPlace. Not
  // where the stack is low, where the loop's tests go to the tree.
  bool plain = inPlace && !stackLow && PlainIntegers(context);

#define MOK_NEXT() goto* step->handler
#define MOK_OUT(integer)                                                                                     \
  do {                                                                                                       \
    outInteger = (integer);                                                                                  \
    outHeld = true;                                                                                          \
  } while (0)
#define MOK_FLUSH()                                                                                          \
  do {                                                                                                       \
    if (outHeld) {                                                                                           \
      out->AssignInt(outInteger);                                                                            \
      outHeld = false;                                                                                       \
    }                                                                                                        \
  } while (0)
#define MOK_GO(target)                                                                                       \
  do {                                                                                                       \
    step = (target);                                                                                         \
    MOK_NEXT();                                                                                              \
  } while (0)

  MOK_NEXT();

end:
  MOK_FLUSH();
  return kScriptNormal;

jump:
  MOK_GO(step->to);

statement:
  inPlace = flatRead = plain = false;
  MOK_FLUSH();
  code = step->node->Evaluate(context, out);
  out->mark = 0;
  if (code != kScriptNormal) [[unlikely]]
    goto unwind;
  ++step;
  MOK_NEXT();

unwind:
  MOK_FLUSH();
  out = result;
  if (Unwind(step->unwind, code, &next, &done))
    return done;
  MOK_GO(first + next);

into:
  MOK_FLUSH();
  out = step[1].conditionValue;
  ++step;
  MOK_NEXT();

outOf:
  MOK_FLUSH();
  out = result;
  ++step;
  MOK_NEXT();

  // A for's tests, which leave what they read in its condition value.
forTrue:
  step->conditionValue->SetInt(1);
  MOK_GO(step->onTrue);

forTry:
  inPlace = flatRead = plain = false; // the operation's reader or a call may reach the tree
  if (stackLow ||
      !static_cast<const ScriptClasicBinaryOperation*>(step->node)->TryIntegerResult(context, &value))
    goto forTree;
  step->conditionValue->SetInt(value);
  truth = value != 0;
  goto tested;

forTree:
  inPlace = flatRead = plain = false;
  MOK_FLUSH();
  code = EvaluateReadingPlainIntegers(context, step->node, step->conditionValue);
  if (code != kScriptNormal) [[unlikely]]
    goto unwind;
  truth = step->conditionValue->IsTrue(context);
  goto tested;

  // Tests. A loop's test first makes sure the stack has room, as the operation's reader does.
testTry:
  inPlace = flatRead = plain = false; // the operation's reader or a call may reach the tree
  if (stackLow && step->loopTest)
    goto testTree;
  if (!static_cast<const ScriptClasicBinaryOperation*>(step->node)->TryIntegerResult(context, &value))
    goto testTree;
  truth = value != 0;
  goto tested;

testTree:
  inPlace = flatRead = plain = false;
  MOK_FLUSH();
  truth = EvaluateTruth(context, step->node, step->conditionValue, &code);
  if (code != kScriptNormal) [[unlikely]]
    goto unwind;
  goto tested;

tested:
  if (!truth)
    MOK_GO(step->to);
  MOK_GO(step->onTrue);

  // Assignments: each stores what the assignment node stores in place (the Integer without the
  // mark, into its target and the statement's value), else the node evaluates itself.
setTry:
  // Read by its flat steps, the operation reaches nothing of the tree; any other reader might.
  if (!flatRead)
    inPlace = plain = false;
  if (StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    auto* set = static_cast<ScriptOpSet*>(step->node);
    if (target != nullptr) {
      const auto* operation = static_cast<const ScriptClasicBinaryOperation*>(set->value.Get());
      if (flatRead ? operation->ReadFlat(context, &value) : operation->TryIntegerResult(context, &value)) {
        target->value.AssignInt(value);
        MOK_OUT(value);
        ++step;
        MOK_NEXT();
      }
      inPlace = flatRead = plain = false;
      MOK_FLUSH();
      code = set->AssignOperation(context, out, target, true);
      goto assigned;
    }
  }
  goto statement;

  // The assignment's general path, from where its target is found.
setOperation:
  inPlace = flatRead = plain = false;
  MOK_FLUSH();
  code = static_cast<ScriptOpSet*>(step->node)
             ->AssignOperation(context, out, LoopTarget(step->target, frame), false);
  goto assigned;

setValue:
  inPlace = flatRead = plain = false;
  MOK_FLUSH();
  if (StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    if (target != nullptr) {
      code = static_cast<ScriptOpSet*>(step->node)->AssignValue(context, out, target);
      goto assigned;
    }
  }
  goto statement;

  // A call's Integer stored as the assignment stores the Integer a call gives.
setCall:
  inPlace = flatRead = plain = false; // the operation's reader or a call may reach the tree
  if (!stackLow && StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    ScriptExpression* called = static_cast<ScriptOpSet*>(step->node)->value.Get();
    if (target != nullptr && called != nullptr && (called->classes & kClassFunctionCall) != 0 &&
        static_cast<ScriptFunctionCall*>(called)->EvaluateInline(context, &value)) {
      target->value.AssignInt(value);
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto setValue;

  // A call's Integer op a literal or a frame variable, stored as the assignment stores the
  // operation's Integer. A division that might be refused (by 0, or -1) is left to the tree
  // before the call is made, so that a call made here is never made again there.
setCallOp:
  inPlace = flatRead = plain = false; // the operation's reader or a call may reach the tree
  if (!stackLow && StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    const auto* operation =
        static_cast<const ScriptClasicBinaryOperation*>(static_cast<ScriptOpSet*>(step->node)->value.Get());
    ScriptExpression* left = operation->left.Get();
    auto* called = static_cast<ScriptFunctionCall*>(left);
    const ScriptIntegerOperation kind = operation->IntegerOperation();
    int32_t divisor = step->right.value;
    // With the divisions that might be refused left out, ScriptIntegerResult cannot fail here.
    if (target != nullptr && (left->classes & kClassFunctionCall) != 0 && called->MayEvaluateInline() &&
        (step->right.kind == PlainOperand::kLiteral || FrameInteger(frame, step->right.value, &divisor)) &&
        !((kind == ScriptIntegerOperation::kDiv || kind == ScriptIntegerOperation::kMod) &&
          (divisor == 0 || divisor == -1)) &&
        called->EvaluateInline(context, &a) && ScriptIntegerResult(kind, a, divisor, &value)) {
      target->value.AssignInt(value);
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto setTry;

assigned:
  out->mark = 0;
  if (code != kScriptNormal) [[unlikely]]
    goto unwind;
  ++step;
  MOK_NEXT();

setRead:
  if (plain && step->left.kind == PlainOperand::kSlot) {
    const int32_t x = PlainRead(frame, step->left.value);
    PlainWrite(frame, step->target.value, x);
    MOK_OUT(x);
    ++step;
    MOK_NEXT();
  }
  if (inPlace || StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    if (target != nullptr && LoopRead(step->left, frame, &value)) {
      target->value.AssignInt(value);
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto statement;

elementTry:
  inPlace = flatRead = plain = false; // the operation's reader or a call may reach the tree
  if (StoresInPlace(step->node)) {
    const auto* operation = static_cast<const ScriptClasicBinaryOperation*>(
        static_cast<const ScriptOpSet*>(step->node)->value.Get());
    int32_t index = 0;
    ScriptNormalArray* array = LoopArray(step->target, frame, &index);
    if (array != nullptr && index >= 0 && operation->TryIntegerResult(context, &value) &&
        array->StoreInteger(index, value)) {
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto statement;

elementRead:
  if (inPlace || StoresInPlace(step->node)) {
    int32_t index = 0;
    ScriptNormalArray* array = LoopArray(step->target, frame, &index);
    if (array != nullptr && index >= 0 && LoopRead(step->left, frame, &value) &&
        array->StoreInteger(index, value)) {
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto statement;

  // elementRead and setRead with the operands' kinds known and the index a literal that names
  // an element: the same reads and stores, without the tests that the kinds answer.
elementSlot:
  if (inPlace || StoresInPlace(step->node)) {
    ScriptNormalArray* array = LiteralArray(step->target, frame);
    if (array != nullptr && FrameInteger(frame, step->left.value, &value) &&
        array->StoreInteger(step->target.index, value)) {
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto statement;

setElement:
  if (inPlace || StoresInPlace(step->node)) {
    ScriptScriptVariable* target = LoopTarget(step->target, frame);
    const ScriptNormalArray* array = LiteralArray(step->left, frame);
    const auto index = static_cast<uint32_t>(step->left.index);
    if (array != nullptr && index < array->elements.size() && array->elements[index].ReadInteger(&value)) {
      target->value.AssignInt(value);
      MOK_OUT(value);
      ++step;
      MOK_NEXT();
    }
  }
  goto statement;

  // elementSlot and setElement on the array found at the entry, at an index of its first block.
  // Anything else goes on with the general step, and so does the rest of the run after a store
  // into an element's variable that is not the array's alone.
elementFirst:
  if (inPlace) {
    ScriptNormalArray* array = arrays[step->target.value];
    const auto index = static_cast<uint32_t>(step->target.index);
    int32_t x = 0;
    if (array != nullptr && index < array->elements.size() &&
        (plain ? (x = PlainRead(frame, step->left.value), true)
               : FrameInteger(frame, step->left.value, &x))) {
      if (!array->elements.First(index).StoreIntegerInSlot(x)) [[unlikely]]
        inPlace = flatRead = plain = false;
      MOK_OUT(x);
      ++step;
      MOK_NEXT();
    }
  }
  goto elementSlot;

setFirst:
  if (inPlace) {
    const ScriptNormalArray* array = arrays[step->left.value];
    const auto index = static_cast<uint32_t>(step->left.index);
    int32_t x;
    if (array != nullptr && index < array->elements.size() && array->elements.First(index).ReadInteger(&x)) {
      if (plain)
        PlainWrite(frame, step->target.value, x);
      else
        LoopTarget(step->target, frame)->value.AssignInt(x);
      MOK_OUT(x);
      ++step;
      MOK_NEXT();
    }
  }
  goto setElement;

  // The steps of one operation: a test, an assignment to a frame variable, one to an element.
#define MOK_OPERATION_STEPS(n)                                                                               \
  testOp##n : if ((stackLow && step->loopTest) || !LoopRead(step->left, frame, &a) ||                        \
                  !LoopRead(step->right, frame, &b) ||                                                       \
                  !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), a, b, &value)) goto testTree; \
  truth = value != 0;                                                                                        \
  goto tested;                                                                                               \
  setOp##n : {                                                                                               \
    ScriptScriptVariable* target =                                                                           \
        (inPlace || StoresInPlace(step->node)) ? LoopTarget(step->target, frame) : nullptr;                  \
    if (target == nullptr)                                                                                   \
      goto statement;                                                                                        \
    if (!LoopRead(step->left, frame, &a) || !LoopRead(step->right, frame, &b) ||                             \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), a, b, &value))                          \
      goto setOperation;                                                                                     \
    target->value.AssignInt(value);                                                                          \
    MOK_OUT(value);                                                                                          \
    ++step;                                                                                                  \
    MOK_NEXT();                                                                                              \
  }                                                                                                          \
  elementOp##n : {                                                                                           \
    int32_t index = 0;                                                                                       \
    ScriptNormalArray* array =                                                                               \
        (inPlace || StoresInPlace(step->node))                                                               \
            ? LoopArray(step->target, frame, &index)                                                         \
            : nullptr;                                                                                       \
    if (array == nullptr || index < 0 || !LoopRead(step->left, frame, &a) ||                                 \
        !LoopRead(step->right, frame, &b) ||                                                                 \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), a, b, &value) ||                        \
        !array->StoreInteger(index, value))                                                                  \
      goto statement;                                                                                        \
    MOK_OUT(value);                                                                                          \
    ++step;                                                                                                  \
    MOK_NEXT();                                                                                              \
  }                                                                                                          \
  forOp##n : if (stackLow || !LoopRead(step->left, frame, &a) || !LoopRead(step->right, frame, &b) ||        \
                 !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), a, b, &value)) goto forTree;   \
  step->conditionValue->SetInt(value);                                                                       \
  truth = value != 0;                                                                                        \
  goto tested;

  // The specialised steps: the same as the general ones, with their operands' kinds known.
#define MOK_SPECIALISED_STEPS(n)                                                                             \
  testSS##n : {                                                                                              \
    int32_t x, y, r;                                                                                         \
    if (plain &&                                                                                             \
        ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), PlainRead(frame, step->left.value),      \
                            PlainRead(frame, step->right.value), &r)) {                                      \
      if (r == 0)                                                                                            \
        MOK_GO(step->to);                                                                                    \
      MOK_GO(step->onTrue);                                                                                  \
    }                                                                                                        \
    if ((stackLow && step->loopTest) || !FrameInteger(frame, step->left.value, &x) ||                        \
        !FrameInteger(frame, step->right.value, &y) ||                                                       \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), x, y, &r))                              \
      goto testTree;                                                                                         \
    if (r == 0)                                                                                              \
      MOK_GO(step->to);                                                                                      \
    MOK_GO(step->onTrue);                                                                                    \
  }                                                                                                          \
  testSL##n : {                                                                                              \
    int32_t x, r;                                                                                            \
    if (plain && ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n),                                 \
                                     PlainRead(frame, step->left.value), step->right.value, &r)) {           \
      if (r == 0)                                                                                            \
        MOK_GO(step->to);                                                                                    \
      MOK_GO(step->onTrue);                                                                                  \
    }                                                                                                        \
    if ((stackLow && step->loopTest) || !FrameInteger(frame, step->left.value, &x) ||                        \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), x, step->right.value, &r))              \
      goto testTree;                                                                                         \
    if (r == 0)                                                                                              \
      MOK_GO(step->to);                                                                                      \
    MOK_GO(step->onTrue);                                                                                    \
  }                                                                                                          \
  setSS##n : {                                                                                               \
    if (plain) {                                                                                             \
      int32_t p;                                                                                             \
      if (ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), PlainRead(frame, step->left.value),    \
                              PlainRead(frame, step->right.value), &p)) {                                    \
        PlainWrite(frame, step->target.value, p);                                                            \
        MOK_OUT(p);                                                                                          \
        ++step;                                                                                              \
        MOK_NEXT();                                                                                          \
      }                                                                                                      \
    }                                                                                                        \
    ScriptScriptVariable* target =                                                                           \
        (inPlace || StoresInPlace(step->node)) ? LoopTarget(step->target, frame) : nullptr;                  \
    if (target == nullptr)                                                                                   \
      goto statement;                                                                                        \
    int32_t x, y, r;                                                                                         \
    if (!FrameInteger(frame, step->left.value, &x) || !FrameInteger(frame, step->right.value, &y) ||         \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), x, y, &r))                              \
      goto setOperation;                                                                                     \
    target->value.AssignInt(r);                                                                              \
    MOK_OUT(r);                                                                                              \
    ++step;                                                                                                  \
    MOK_NEXT();                                                                                              \
  }                                                                                                          \
  setSL##n : {                                                                                               \
    if (plain) {                                                                                             \
      int32_t p;                                                                                             \
      if (ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), PlainRead(frame, step->left.value),    \
                              step->right.value, &p)) {                                                      \
        PlainWrite(frame, step->target.value, p);                                                            \
        MOK_OUT(p);                                                                                          \
        ++step;                                                                                              \
        MOK_NEXT();                                                                                          \
      }                                                                                                      \
    }                                                                                                        \
    ScriptScriptVariable* target =                                                                           \
        (inPlace || StoresInPlace(step->node)) ? LoopTarget(step->target, frame) : nullptr;                  \
    if (target == nullptr)                                                                                   \
      goto statement;                                                                                        \
    int32_t x, r;                                                                                            \
    if (!FrameInteger(frame, step->left.value, &x) ||                                                        \
        !ScriptIntegerResult(static_cast<ScriptIntegerOperation>(n), x, step->right.value, &r))              \
      goto setOperation;                                                                                     \
    target->value.AssignInt(r);                                                                              \
    MOK_OUT(r);                                                                                              \
    ++step;                                                                                                  \
    MOK_NEXT();                                                                                              \
  }
  MOK_SPECIALISED_STEPS(0)
  MOK_SPECIALISED_STEPS(1)
  MOK_SPECIALISED_STEPS(2)
  MOK_SPECIALISED_STEPS(3)
  MOK_SPECIALISED_STEPS(4)
  MOK_SPECIALISED_STEPS(5)
  MOK_SPECIALISED_STEPS(6)
  MOK_SPECIALISED_STEPS(7)
  MOK_SPECIALISED_STEPS(8)
  MOK_SPECIALISED_STEPS(9)
  MOK_SPECIALISED_STEPS(10)
  MOK_SPECIALISED_STEPS(11)
  MOK_SPECIALISED_STEPS(12)
  MOK_SPECIALISED_STEPS(13)
  MOK_SPECIALISED_STEPS(14)
  MOK_SPECIALISED_STEPS(15)
  MOK_SPECIALISED_STEPS(16)
  MOK_SPECIALISED_STEPS(17)
  MOK_SPECIALISED_STEPS(18)
#undef MOK_SPECIALISED_STEPS

  MOK_OPERATION_STEPS(0)
  MOK_OPERATION_STEPS(1)
  MOK_OPERATION_STEPS(2)
  MOK_OPERATION_STEPS(3)
  MOK_OPERATION_STEPS(4)
  MOK_OPERATION_STEPS(5)
  MOK_OPERATION_STEPS(6)
  MOK_OPERATION_STEPS(7)
  MOK_OPERATION_STEPS(8)
  MOK_OPERATION_STEPS(9)
  MOK_OPERATION_STEPS(10)
  MOK_OPERATION_STEPS(11)
  MOK_OPERATION_STEPS(12)
  MOK_OPERATION_STEPS(13)
  MOK_OPERATION_STEPS(14)
  MOK_OPERATION_STEPS(15)
  MOK_OPERATION_STEPS(16)
  MOK_OPERATION_STEPS(17)
  MOK_OPERATION_STEPS(18)
#undef MOK_OPERATION_STEPS
#undef MOK_FLUSH
#undef MOK_OUT
#undef MOK_GO
#undef MOK_NEXT
}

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
#include <vector>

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

// --- Calls over frames of Integers ------------------------------------------------------------

struct ScriptFunctionCall::IntegerRun {
  // The slots a call can read: as many parameters as it was given, at most kSlots.
  static constexpr uint32_t kSlots = 8;
  // How deep statements and operands may nest inside one function: the general evaluation's
  // stack for one call level stays within kLevelBytes so (its trees recurse, see NestingAllowed).
  static constexpr uint32_t kDepth = 12;
  static constexpr std::uintptr_t kLevelBytes = MOK_ADDRESS_SANITIZER ? 18u << 10 : 6u << 10;
  enum Outcome : uint8_t { kBail, kFell, kReturned };

  struct Noted {
    ScriptFunctionCall* node;
    ScriptScriptFunction* callee;
  };
  // The slots of a frame of Integers.
  struct Values {
    const int32_t* values;
    uint32_t count;
    bool Read(int32_t slot, int32_t* out) const {
      if (static_cast<uint32_t>(slot) >= count)
        return false;
      *out = values[slot];
      return true;
    }
  };
  // The slots of the caller's frame of variables, read as an argument reads them: an Integer
  // held by a script variable, and nothing else.
  struct Variables {
    const ScriptCallContext* context;
    bool Read(int32_t slot, int32_t* out) const {
      const auto index = static_cast<uint32_t>(slot);
      if (context->frame == nullptr || index >= context->frameSize)
        return false;
      const ScriptScriptVariable* variable = context->frame[index].Get();
      if (variable == nullptr || variable->kindCode != kKindScriptVariable || variable->value.type != kValueInteger)
        return false;
      *out = variable->value.intValue;
      return true;
    }
  };

  static inline uint64_t lastStamp = 0;
  static inline std::vector<Noted> noted;

  uint64_t stamp = 0;
  uint32_t nesting = 0; // the calls in progress, as the call sequence counts them
  uint32_t maxNesting = 0; // NestingAllowed at the start
  uint32_t calls = 0;   // calls made by this run so far
  bool lastWhole = false; // the last return copied its value whole (see ReturnsWhole)

  // The nesting the run may reach: the call-depth limit, or less where the stack might not hold
  // the general evaluation of so many levels (every level costs it at most kLevelBytes, trees
  // of at most kDepth included), so that the run never goes where the general one might find
  // the stack low.
  uint32_t NestingAllowed() const {
    std::uintptr_t mark = platform::tStackLowMark;
    if (mark == 0)
      mark = platform::FindStackLowMark();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t levels = here > mark ? (here - mark) / kLevelBytes : 0;
    return static_cast<uint32_t>(std::min<std::uintptr_t>(kScriptCallDepthLimit, nesting + levels));
  }

  // Whether an operand carries the constant mark where it is read: a marked literal (an operation
  // the run makes has no mark, nor has a call's result or a frame variable's value).
  static bool Marked(const ScriptExpression* node) {
    return (node->classes & kClassConstant) != 0 && static_cast<const ScriptConstant*>(node)->mark != 0;
  }

  // A frame variable or a literal read; false for any other node, and for one that holds no
  // Integer.
  template <typename Frame>
  [[gnu::always_inline]] static bool Leaf(const Frame& frame, const ScriptExpression* node, uint32_t classes,
                                          int32_t* out) {
    if ((classes & kClassId) != 0) {
      const int32_t slot = static_cast<const ScriptId*>(node)->slot;
      return slot >= 0 && frame.Read(slot, out);
    }
    const auto* literal = static_cast<const ScriptConstant*>(node);
    *out = literal->intValue;
    return (classes & kClassConstant) != 0 && literal->type == kValueInteger;
  }
  static constexpr uint32_t kLeaf = kClassId | kClassConstant;

  // The Integer of an operand as the tree evaluates it; false wherever the tree must evaluate
  // it. A frame variable, a literal and an operation of two such are read here, inline,
  // everything else by Value.
  template <typename Frame>
  [[gnu::always_inline]] bool Operand(const Frame& frame, ScriptExpression* node, uint32_t depth, int32_t* out) {
    const uint32_t classes = node->classes;
    if ((classes & kLeaf) != 0)
      return Leaf(frame, node, classes, out);
    if ((classes & kClassBinaryOperation) != 0) {
      auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
      const ScriptExpression* left = operation->left.Get();
      const ScriptExpression* right = operation->right.Get();
      if (left != nullptr && right != nullptr && (left->classes & kLeaf) != 0 && (right->classes & kLeaf) != 0) {
        int32_t a = 0;
        int32_t b = 0;
        return Leaf(frame, left, left->classes, &a) && Leaf(frame, right, right->classes, &b) &&
               !(Marked(left) && Marked(right)) && ScriptIntegerResult(operation->IntegerOperation(), a, b, out);
      }
    }
    return Value(frame, node, depth, out);
  }

  // An operation or a call.
  template <typename Frame> bool Value(const Frame& frame, ScriptExpression* node, uint32_t depth, int32_t* out) {
    if (depth >= kDepth)
      return false;
    const uint32_t classes = node->classes;
    if ((classes & kClassBinaryOperation) != 0) {
      auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
      ScriptExpression* left = operation->left.Get();
      ScriptExpression* right = operation->right.Get();
      if (left == nullptr || right == nullptr || !operation->HasIntegerOperation())
        return false;
      int32_t a = 0;
      int32_t b = 0;
      // Two marked operands keep their result in the node: left to the tree.
      return Operand(frame, left, depth + 1, &a) && Operand(frame, right, depth + 1, &b) &&
             !(Marked(left) && Marked(right)) && ScriptIntegerResult(operation->IntegerOperation(), a, b, out);
    }
    if ((classes & kClassFunctionCall) != 0)
      return Call(frame, static_cast<ScriptFunctionCall*>(node), depth, out);
    return false;
  }

  // Whether a return of the expression copies a value whole (a parameter, a literal, a call that
  // does: lastWhole as that call left it) or sets an Integer (an operation).
  bool ReturnsWhole(const ScriptExpression* returned) const {
    if ((returned->classes & kClassBinaryOperation) != 0)
      return false;
    if ((returned->classes & kClassFunctionCall) != 0)
      return lastWhole;
    return true;
  }

  // The callee of a call node as Evaluate finds it without the search (a name bound to a script
  // function), the node's kept function noted at its first evaluation in this run.
  [[gnu::always_inline]] ScriptScriptFunction* Callee(ScriptFunctionCall* node) {
    ScriptExpression* name = node->functionExpression.Get();
    if (name == nullptr || (name->classes & kClassId) == 0)
      return nullptr;
    ScriptObject* object = static_cast<const ScriptId*>(name)->BoundObject();
    if (object == nullptr || object->kindCode != kKindScriptFunction || (object->classes & kClassScriptFunction) == 0)
      return nullptr;
    auto* callee = static_cast<ScriptScriptFunction*>(object);
    if (node->integerRunStamp != stamp) {
      const ScriptFunction* kept = node->function.Get();
      if (kept != nullptr && kept != callee)
        return nullptr;
      node->integerRunStamp = stamp;
      node->integerRunKept = kept != nullptr;
      noted.push_back({node, callee});
    }
    return callee;
  }

  // The callee's parameters from the node's arguments, as the call sequence fills them: the first
  // min(parameters, frame) arguments, the others not evaluated. False for a callee the run
  // cannot make.
  template <typename Frame>
  [[gnu::always_inline]] bool Arguments(const Frame& frame, ScriptFunctionCall* node, const ScriptScriptFunction* callee, uint32_t depth,
                 int32_t* values, uint32_t* count) {
    if (!callee->initialValues.empty() || !callee->body)
      return false;
    const uint32_t takes = std::min(callee->parameterCount, callee->FrameSize());
    if (takes > kSlots)
      return false;
    uint32_t filled = 0;
    if (node->arguments) {
      for (const cRefPtr<ScriptExpression>& argument : node->arguments->elements) {
        if (filled == takes)
          break;
        if (!Operand(frame, argument.Get(), depth + 1, &values[filled]))
          return false;
        ++filled;
      }
    }
    *count = filled;
    return true;
  }

  // A call of the run. maxNesting keeps the run where the general evaluation would not find the
  // stack low; the run's own frames are tested as well, since a build without optimisation
  // (the sanitizer build) makes them larger than the general evaluation's.
  template <typename Frame>
  [[gnu::always_inline]] bool Call(const Frame& frame, ScriptFunctionCall* node, uint32_t depth, int32_t* out) {
    if (nesting >= maxNesting || platform::StackIsLow())
      return false;
    ScriptScriptFunction* callee = Callee(node);
    if (callee == nullptr)
      return false;
    // What Evaluate keeps before the call and lets go after it.
    const bool keep = !node->integerRunKept;
    node->integerRunKept = true;
    int32_t values[kSlots];
    uint32_t count = 0;
    if (!Arguments(frame, node, callee, depth, values, &count))
      return false;
    ++calls;
    ++nesting;
    const Outcome outcome = Statements(Values{values, count}, callee->body.Get(), 0, out);
    --nesting;
    if (outcome != kReturned)
      return false;
    if (!keep)
      node->integerRunKept = false;
    return true;
  }

  [[gnu::always_inline]] Outcome Return(const Values& frame, const ScriptCommandReturn* statement, uint32_t depth,
                                        int32_t* out) {
    ScriptExpression* returned = statement->expression.Get();
    if (returned == nullptr || depth >= kDepth || !Operand(frame, returned, depth, out))
      return kBail;
    lastWhole = ReturnsWhole(returned);
    return kReturned;
  }

  // A statement list of a body: its ifs and returns. kReturned with the returned Integer, kFell
  // when no return ran. Inline in the call; the lists of branches run out of line.
  [[gnu::noinline]] Outcome List(const Values& frame, ScriptExpressionList* list, uint32_t depth, int32_t* out) {
    return Statements(frame, list, depth, out);
  }
  [[gnu::always_inline]] Outcome Statements(const Values& frame, ScriptExpressionList* list, uint32_t depth,
                                            int32_t* out) {
    if (depth >= kDepth)
      return kBail;
    for (const cRefPtr<ScriptExpression>& element : list->elements) {
      ScriptExpression* statement = element.Get();
      if (statement == nullptr)
        continue;
      if ((statement->classes & kClassCommandIf) != 0) {
        auto* branch = static_cast<ScriptCommandIf*>(statement);
        ScriptExpression* condition = branch->condition.Get();
        // Only an operation's truth is its Integer's (a name's value is a reference, always true).
        if (condition == nullptr || (condition->classes & kClassBinaryOperation) == 0)
          return kBail;
        int32_t truth = 0;
        const uint32_t before = calls;
        if (!Operand(frame, condition, depth + 1, &truth))
          return kBail;
        // A condition with a call in it is evaluated into the node's value, as the tree does.
        if (calls != before)
          branch->conditionValue.SetInt(truth);
        ScriptExpressionList* taken = truth != 0 ? branch->thenList.Get() : branch->elseList.Get();
        if (taken != nullptr) {
          // A branch of one return (the common one) is run here, any other as a list.
          const ScriptExpression* only = taken->elements.size() == 1 ? taken->elements.front().Get() : nullptr;
          const Outcome outcome = only != nullptr && (only->classes & kClassCommandReturn) != 0
                                      ? Return(frame, static_cast<const ScriptCommandReturn*>(only), depth + 2, out)
                                      : List(frame, taken, depth + 1, out);
          if (outcome != kFell)
            return outcome;
        }
        continue;
      }
      if ((statement->classes & kClassCommandReturn) != 0)
        return Return(frame, static_cast<const ScriptCommandReturn*>(statement), depth + 1, out);
      return kBail;
    }
    return kFell;
  }

  // The kept functions of the nodes passed, set as the run noted them.
  static void SetNoted() {
    for (const Noted& entry : noted) {
      ScriptFunctionCall* node = entry.node;
      if ((node->function.Get() != nullptr) != node->integerRunKept) {
        if (node->integerRunKept)
          node->function = entry.callee;
        else
          node->function = nullptr;
      }
    }
    noted.clear();
  }
};

ScriptFunctionCall::IntegerOutcome ScriptFunctionCall::CallIntegers(ScriptCallContext* context,
                                                                    ScriptScriptFunction* callee, int32_t* out,
                                                                    bool* whole) {
  IntegerRun run;
  run.stamp = ++IntegerRun::lastStamp;
  run.nesting = gScriptCallNesting;
  IntegerRun::noted.clear();
  run.maxNesting = run.NestingAllowed();
  if (run.nesting >= run.maxNesting)
    return IntegerOutcome::kSkipped;
  int32_t values[IntegerRun::kSlots];
  uint32_t count = 0;
  if (!run.Arguments(IntegerRun::Variables{context}, this, callee, 0, values, &count)) {
    IntegerRun::noted.clear();
    // A callee of another kind, or an argument made of calls that could not be made: this node's
    // calls run. Arguments that are no Integers now may be the next time.
    const bool refuse = !callee->initialValues.empty() || !callee->body ||
                        std::min(callee->parameterCount, callee->FrameSize()) > IntegerRun::kSlots || run.calls != 0;
    return refuse ? IntegerOutcome::kRefused : IntegerOutcome::kSkipped;
  }
  ++run.nesting;
  const IntegerRun::Outcome outcome = run.List(IntegerRun::Values{values, count}, callee->body.Get(), 0, out);
  if (outcome != IntegerRun::kReturned) {
    IntegerRun::noted.clear();
    return IntegerOutcome::kRefused;
  }
  *whole = run.lastWhole;
  IntegerRun::SetNoted();
  return IntegerOutcome::kMade;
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
  // A call made in place gives what the call's return would write into result, and keeps or
  // drops the callee as the full call would.
  int32_t integer = 0;
  bool whole = false;
  const auto made = [&]() {
    if (whole)
      result->AssignInt(integer);
    else
      result->SetInt(integer);
    if (!keep && function.Get() == found)
      function = nullptr;
    return kScriptNormal;
  };
  if (MayInline(inlineCall.get(), static_cast<ScriptScriptFunction*>(found)) &&
      CallInline(context, static_cast<ScriptScriptFunction*>(found), &integer, &whole))
    return made();
  if (!integerRunRefused) {
    switch (CallIntegers(context, static_cast<ScriptScriptFunction*>(found), &integer, &whole)) {
    case IntegerOutcome::kMade:
      return made();
    case IntegerOutcome::kRefused:
      integerRunRefused = true;
      break;
    case IntegerOutcome::kSkipped:
      break;
    }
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
  integerRunRefused = false;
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

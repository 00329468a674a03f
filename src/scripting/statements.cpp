// Statement nodes: construction, evaluation and the control codes travelling through lists and
// loops, the records, and the builders of if, while and for.
#include "scripting/statements.h"

#include "platform/stackguard.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/loopprogram.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "utils/serialarchive.h"

namespace {

// A node that none but the returned reference holds.
template <typename T> cRefPtr<T> NewNode() {
  T* node = new T();
  // A new object starts with a count of 1. It is set to 0 before the cRefPtr adds its own, since
  // otherwise the count would never fall back to zero and the node would never be freed.
  node->SetRefCount(0);
  return cRefPtr<T>(node);
}

// Empty blocks are kept as null, so evaluating them costs no call.
cRefPtr<ScriptExpressionList> StoredBlock(const cRefPtr<ScriptExpressionList>& list) {
  // The list is tested once, when the node is built: elements appended to an empty list afterwards
  // would not reach a node that stored null for it.
  if (!list || list->IsEmpty())
    return nullptr;
  return list;
}

// A statement node without the child it evaluates exists only as a prototype or by misuse
// (loading refuses such trees); it reports instead of crashing.
[[gnu::noinline, gnu::cold]] ScriptControlCode MissingPart(ScriptCallContext* context, int32_t position,
                                                          ScriptConstant* result) {
  return ScriptRuntimeError(context, position, "Chybi cast prikazu\n", result);
}

[[gnu::noinline, gnu::cold]] ScriptControlCode ReturnOutsideFunction(ScriptCallContext* context, int32_t position,
                                                                    ScriptConstant* result) {
  return ScriptRuntimeError(context, position, "Prikaz return mimo funkci\n", result);
}

// One pass of a loop body into the caller's value. Answers true when the loop must end, with
// the code the loop answers in *loopCode: break ends it normally, return is passed up;
// continue and an error (already reported) go on with the next test.
bool RunLoopBody(ScriptExpressionList* body, ScriptCallContext* context, ScriptConstant* result,
                 ScriptControlCode* loopCode) {
  // A null body is a normal pass: result keeps the value it had and only its mark is cleared.
  ScriptControlCode code = kScriptNormal;
  if (body != nullptr)
    code = body->Evaluate(context, result);
  result->mark = 0;
  if (code == kScriptBreak) {
    *loopCode = kScriptNormal;
    // The break is used up here. Handing its code upwards would end the enclosing loop as well.
    return true;
  }
  if (code == kScriptReturn) {
    *loopCode = kScriptReturn;
    return true;
  }
  // *loopCode is not written on this path, so the caller's code variable keeps its value when the
  // loop goes on.
  return false;
}

// "return name" with a variable of the running frame that holds a text or a number: its value
// copied into target without the mark, as evaluating the name into target and resolving it
// would leave it. False, with target untouched, for every other expression.
[[gnu::always_inline]] inline bool ReadFrameVariable(ScriptCallContext* context, ScriptExpression* expression,
                                                   ScriptConstant* target) {
  // The class bit is what makes the static_cast below valid, so this test has to come first.
  if ((expression->classes & kClassId) == 0)
    return false;
  const ScriptScriptVariable* variable = static_cast<ScriptId*>(expression)->SlotVariable(context);
  if (variable == nullptr || variable->kindCode != kKindScriptVariable || target == &variable->value)
    return false;
  // An Object or Unspecified value takes the general way, where the evaluated value is also passed
  // through ResolveConstantReference.
  const uint32_t type = variable->value.type;
  if (type != kValueInteger && type != kValueString && type != kValueFloat)
    return false;
  *target = variable->value;
  target->mark = 0;
  return true;
}

// The returned expression into target, resolved: its non-zero code, else 3. Inline in both of
// the return's entries.
[[gnu::always_inline]] inline ScriptControlCode ReturnValueInto(ScriptCallContext* context, ScriptExpression* expression,
                                                                ScriptConstant* target) {
  // For "return x" with x holding Integer 7 in the frame, target becomes Integer 7 without the
  // mark and the answer is 3, with no evaluation or resolving. Other expressions are evaluated,
  // and resolved only if that ended normally.
  if (!ReadFrameVariable(context, expression, target)) {
    ScriptControlCode code = EvaluateReadingPlainIntegers(context, expression, target);
    if (code != kScriptNormal)
      return code;
    ResolveConstantReference(context, target);
  }
  return kScriptReturn;
}

} // namespace

// ScriptExpressionList

ScriptExpressionList::ScriptExpressionList() {
  // kindCode is a single number that the most derived constructor sets last, while classes gathers
  // bits with |=, so that bits set by base constructors stay.
  kindCode = kKindExpressionList;
  classes |= kClassExpressionList;
}

ScriptExpressionList::ScriptExpressionList(const cRefPtr<ScriptExpression>& element)
    : ScriptExpressionList() {
  Append(element);
}

ScriptExpressionList::~ScriptExpressionList() = default;

void ScriptExpressionList::Prepend(const cRefPtr<ScriptExpression>& element) {
  // A null element is skipped without a report, so the list is left as it was; Append does the
  // same.
  if (element)
    elements.push_front(element);
}

void ScriptExpressionList::Append(const cRefPtr<ScriptExpression>& element) {
  if (element)
    elements.push_back(element);
}

std::string ScriptExpressionList::Describe() { return "List of expressions" + text; }

ScriptControlCode ScriptExpressionList::StackExhausted(ScriptCallContext* context, ScriptConstant* result) {
  return ScriptStackExhausted(context, sourceOffset, result);
}

// Only an error makes the list false by its code. After break, continue or return the value left
// so far decides, and a value that nothing wrote is Unspecified and therefore false.
bool ScriptExpressionList::IsTrue(ScriptCallContext* context) {
  ScriptConstant value;
  if (Evaluate(context, &value) == kScriptError)
    return false;
  return value.IsTrue(context);
}

std::string ScriptExpressionList::GetTypeName() { return "ScriptExpressionList"; }

void ScriptExpressionList::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  // Goes straight to the ScriptObject part. Calling ScriptExpression::Serialize instead, as
  // ScriptCommand does, would put a second version byte into the record and shift everything
  // behind it.
  ScriptObject::Serialize(archive);
  SerializeExpressionRefList(archive, elements);
}

cSerializable* ScriptExpressionList::CreateInstance() { return CreateScriptInstance<ScriptExpressionList>(); }

// ScriptStringList

ScriptStringList::ScriptStringList() { kindCode = kKindStringList; }

ScriptStringList::ScriptStringList(const std::string& name) : ScriptStringList() { names.push_back(name); }

ScriptStringList::~ScriptStringList() = default;

void ScriptStringList::Prepend(const std::string& name) { names.push_front(name); }

std::string ScriptStringList::GetTypeName() { return "ScriptStringList"; }

void ScriptStringList::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  SerializeNameList(archive, names);
}

cSerializable* ScriptStringList::CreateInstance() { return CreateScriptInstance<ScriptStringList>(); }

// ScriptTmp1

ScriptTmp1::ScriptTmp1() { kindCode = kKindTmp1; }

ScriptTmp1::ScriptTmp1(const cRefPtr<ScriptVariablesMap>& localsMap,
                       const cRefPtr<ScriptExpressionList>& statementList)
    : ScriptTmp1() {
  // Both parts are shared with the caller by reference, and null is accepted for either.
  locals = localsMap;
  statements = statementList;
}

ScriptTmp1::~ScriptTmp1() = default;

std::string ScriptTmp1::Describe() { return "Tmp" + text; }

std::string ScriptTmp1::GetTypeName() { return "ScriptTmp1"; }

// The same calls save and load, so their order is the record's format: the locals must stay ahead
// of the statements.
void ScriptTmp1::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  SerializeTypedRef<ScriptVariablesMap>(archive, locals);
  SerializeTypedRef<ScriptExpressionList>(archive, statements);
}

cSerializable* ScriptTmp1::CreateInstance() { return CreateScriptInstance<ScriptTmp1>(); }

// ScriptCommand

bool ScriptCommand::IsTrue(ScriptCallContext*) { return true; }

std::string ScriptCommand::GetTypeName() { return "ScriptCommand"; }

// The if, while, for and return records start with this part and add their children after it, so a
// change here moves the contents of them all.
void ScriptCommand::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive); // the second version byte and the ScriptObject part
}

// ScriptLoopSteps

ScriptLoopSteps::ScriptLoopSteps() = default;

ScriptLoopSteps::~ScriptLoopSteps() = default;

// Called by a loop right after its test came out true and before the body. True means that the
// program has run the loop to its end and *code is the loop's answer; false means that the caller
// must walk the tree for this pass.
bool ScriptLoopSteps::Run(ScriptCommand* loop, ScriptCallContext* context, ScriptConstant* result,
                          ScriptControlCode* code) {
  if (!program)
    return false;
  // Steps that the tree or the frame no longer fits are dropped, or passed by while a run of
  // them is in progress; incomplete ones are made again after the next first pass.
  if (runs == 0 && !complete && builds < kBuilds) {
    // With the program gone, the caller does this pass through the tree and Continue then builds
    // anew. Once the builds are used up, an incomplete program is kept and run as it is.
    program.reset();
    return false;
  }
  if (!program->Fits(loop, context)) {
    // The program may be running further up the call stack, for example when a script function
    // recurses into the same loop. Resetting it then would destroy steps still being executed, so
    // this call just walks the tree.
    if (runs == 0)
      program.reset();
    return false;
  }
  *code = RunProgram(context, result, true);
  return true;
}

// Called after a full pass through the tree, for a for loop including its step. The program
// therefore starts with the test, where Run starts it behind a test already made; mixing up the
// two would skip or repeat a test.
bool ScriptLoopSteps::Continue(ScriptCommand* loop, ScriptCallContext* context, ScriptConstant* result,
                               ScriptControlCode* code) {
  if (program || runs != 0 || builds >= kBuilds)
    return false;
  // Counted before the build, so failed attempts use up tries too, and a loop for which no program
  // can be made stops trying after kBuilds passes.
  ++builds;
  program = ScriptLoopProgram::Build(loop, context, &complete);
  if (!program)
    return false;
  *code = RunProgram(context, result, false);
  return true;
}

// Drops the program and grants a full set of builds again. During a run it does nothing, since the
// steps in use must stay alive.
void ScriptLoopSteps::Forget() {
  if (runs != 0)
    return;
  program.reset();
  builds = 0;
}

ScriptControlCode ScriptLoopSteps::RunProgram(ScriptCallContext* context, ScriptConstant* result, bool afterTest) {
  // The destructor lowers the count on every way out, an exception included. Runs can nest: two
  // activations of the same loop make it 2, and the program may be dropped only once it is back at
  // 0.
  struct Running {
    uint32_t& count;
    explicit Running(uint32_t& counter) : count(counter) { ++count; }
    ~Running() { --count; }
  } running(runs);
  return program->Run(context, result, afterTest);
}

// ScriptCommandIf

ScriptCommandIf::ScriptCommandIf() {
  kindCode = kKindCommandIf;
  classes |= kClassCommandIf;
}

ScriptCommandIf::~ScriptCommandIf() = default;

std::string ScriptCommandIf::Describe() { return "Command if" + text; }

ScriptControlCode ScriptCommandIf::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (!condition)
    return MissingPart(context, sourceOffset, result);
  ScriptControlCode code = kScriptNormal;
  // The truth is kept in a local because the branch may reach this same node again through
  // recursion and overwrite conditionValue, which belongs to the node and not to the call.
  const bool truth = EvaluateTruth(context, condition.Get(), &conditionValue, &code);
  if (code != kScriptNormal)
    return code;
  // Without a list for the chosen side, result keeps its earlier value and the code stays 0.
  // Otherwise the list's code goes up unchanged, so a break inside an if reaches the loop around
  // it.
  ScriptExpressionList* branch = truth ? thenList.Get() : elseList.Get();
  if (branch != nullptr)
    code = branch->Evaluate(context, result);
  result->mark = 0;
  return code;
}

std::string ScriptCommandIf::GetTypeName() { return "ScriptCommandIf"; }

void ScriptCommandIf::Serialize(SerialArchive& archive) {
  ScriptCommand::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, condition, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpressionList>(archive, thenList);
  SerializeTypedRef<ScriptExpressionList>(archive, elseList);
  // The value is scratch and not part of the record. Resetting it releases an object or text left
  // over from an earlier evaluation.
  conditionValue.Reset();
}

cSerializable* ScriptCommandIf::CreateInstance() { return CreateScriptInstance<ScriptCommandIf>(); }

// ScriptCommandWhile

ScriptCommandWhile::ScriptCommandWhile() {
  kindCode = kKindCommandWhile;
  classes |= kClassCommandWhile;
}

ScriptCommandWhile::~ScriptCommandWhile() = default;

std::string ScriptCommandWhile::Describe() { return "Command while" + text; }

ScriptControlCode ScriptCommandWhile::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (!condition)
    return MissingPart(context, sourceOffset, result);
  ScriptControlCode code = kScriptNormal;
  // The helpers below write code only when they answer true, so it is still 0 whenever a pass goes
  // on, and the final return hands up just what the last test left there.
  while (EvaluateTruth(context, condition.Get(), &conditionValue, &code)) {
    // On a first evaluation there is no program yet: the body runs through the tree once, then
    // Continue may build the steps and finish the loop. A later evaluation can hand over here,
    // right after its first test.
    if (steps.Run(this, context, result, &code))
      return code;
    if (RunLoopBody(body.Get(), context, result, &code))
      return code;
    if (steps.Continue(this, context, result, &code))
      return code;
  }
  return code;
}

std::string ScriptCommandWhile::GetTypeName() { return "ScriptCommandWhile"; }

void ScriptCommandWhile::Serialize(SerialArchive& archive) {
  ScriptCommand::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, condition, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpressionList>(archive, body);
  conditionValue.Reset();
  // Steps made from the former children must not run against those just loaded. Saving comes
  // through here as well and costs only a new build.
  steps.Forget();
}

cSerializable* ScriptCommandWhile::CreateInstance() { return CreateScriptInstance<ScriptCommandWhile>(); }

// ScriptCommandFor

ScriptCommandFor::ScriptCommandFor() {
  kindCode = kKindCommandFor;
  classes |= kClassCommandFor;
}

ScriptCommandFor::~ScriptCommandFor() = default;

std::string ScriptCommandFor::Describe() { return "Command for" + text; }

ScriptControlCode ScriptCommandFor::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  ScriptControlCode code = kScriptNormal;
  // The value of init lands in conditionValue as scratch and is overwritten by the first test. A
  // non-zero code ends the loop before any test and goes to the caller as it is, even a break.
  if (init) {
    code = init->Evaluate(context, &conditionValue);
    if (code != kScriptNormal)
      return code;
  }
  // A missing condition is true before every test, as the compiler's constant 1 would be; the
  // step's value never stands in for it.
  auto test = [&]() -> ScriptControlCode {
    if (!condition) {
      conditionValue.SetInt(1);
      return kScriptNormal;
    }
    return EvaluateReadingPlainIntegers(context, condition.Get(), &conditionValue);
  };
  code = test();
  if (code != kScriptNormal)
    return code;
  while (conditionValue.IsTrue(context)) {
    // Must stand between a true test and the body, because the program takes the test as already
    // made.
    if (steps.Run(this, context, result, &code))
      return code;
    if (RunLoopBody(body.Get(), context, result, &code))
      return code;
    // A continue in the body still gets here, since RunLoopBody answers false for it, so the loop
    // variable moves on. After break or return the step is not run.
    if (step) {
      code = step->Evaluate(context, &conditionValue);
      if (code != kScriptNormal)
        return code;
    }
    // Comes after the step and before the next test. In for (i = 0; i < 2; i = i + 1) the tree
    // does the pass with i = 0 and sets i to 1; a program built here then goes on with the test 1
    // < 2.
    if (steps.Continue(this, context, result, &code))
      return code;
    code = test();
    if (code != kScriptNormal)
      return code;
  }
  return kScriptNormal;
}

std::string ScriptCommandFor::GetTypeName() { return "ScriptCommandFor"; }

void ScriptCommandFor::Serialize(SerialArchive& archive) {
  ScriptCommand::Serialize(archive);
  // All four children may be null here. Unlike in the while record the condition is not required,
  // because Evaluate takes a null one as true.
  SerializeTypedRef<ScriptExpression>(archive, init);
  SerializeTypedRef<ScriptExpression>(archive, condition);
  SerializeTypedRef<ScriptExpression>(archive, step);
  SerializeTypedRef<ScriptExpressionList>(archive, body);
  conditionValue.Reset();
  steps.Forget();
}

cSerializable* ScriptCommandFor::CreateInstance() { return CreateScriptInstance<ScriptCommandFor>(); }

// ScriptCommandReturn

ScriptCommandReturn::ScriptCommandReturn() {
  kindCode = kKindCommandReturn;
  classes |= kClassCommandReturn;
}

ScriptCommandReturn::ScriptCommandReturn(const cRefPtr<ScriptExpression>& returned) : ScriptCommandReturn() {
  expression = returned;
}

ScriptCommandReturn::~ScriptCommandReturn() = default;

std::string ScriptCommandReturn::Describe() { return "Command return" + text; }

ScriptControlCode ScriptCommandReturn::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (!expression)
    return MissingPart(context, sourceOffset, result);
  // The grammar lets a return stand in any expression, also where no script function runs (a
  // global initialiser, a packed callback): there is no result value to fill then.
  ScriptConstant* target = nullptr;
  // The value is formed in the running function's own result slot first and copied to result from
  // there.
  if (context != nullptr && context->function != nullptr)
    target = context->function->resultValue;
  if (target == nullptr)
    return ReturnOutsideFunction(context, sourceOffset, result);
  const ScriptControlCode code = ReturnValueInto(context, expression.Get(), target);
  // Code 3 is success here. With another code result is not written by this method, though target
  // may already have been changed by the evaluation.
  if (code != kScriptReturn)
    return code;
  *result = *target;
  // A literal as in "return 5" can bring its constant mark along into target. It is cleared in the
  // caller's copy, while target keeps what it has.
  result->mark = 0;
  return kScriptReturn;
}

// Unlike Evaluate this checks nothing and fills no second value: the expression must be set and
// target must not be null. Success is again code 3, not 0.
ScriptControlCode ScriptCommandReturn::ReturnInto(ScriptCallContext* context, ScriptConstant* target) {
  return ReturnValueInto(context, expression.Get(), target);
}

std::string ScriptCommandReturn::GetTypeName() { return "ScriptCommandReturn"; }

void ScriptCommandReturn::Serialize(SerialArchive& archive) {
  ScriptCommand::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, expression, ScriptRefRule::kRequired);
}

cSerializable* ScriptCommandReturn::CreateInstance() { return CreateScriptInstance<ScriptCommandReturn>(); }

// ScriptCommandBreak and ScriptCommandContinue

ScriptCommandBreak::ScriptCommandBreak() { kindCode = kKindCommandBreak; }

ScriptCommandBreak::~ScriptCommandBreak() = default;

std::string ScriptCommandBreak::Describe() { return "Command break" + text; }

// Leaves result alone, so the value of an earlier statement in the body remains the loop's value;
// RunLoopBody then turns the code into a normal end.
ScriptControlCode ScriptCommandBreak::Evaluate(ScriptCallContext*, ScriptConstant*) { return kScriptBreak; }

std::string ScriptCommandBreak::GetTypeName() { return "ScriptCommandBreak"; }

cSerializable* ScriptCommandBreak::CreateInstance() { return CreateScriptInstance<ScriptCommandBreak>(); }

ScriptCommandContinue::ScriptCommandContinue() { kindCode = kKindCommandContinue; }

ScriptCommandContinue::~ScriptCommandContinue() = default;

std::string ScriptCommandContinue::Describe() { return "Command continue" + text; }

// Also leaves result alone. RunLoopBody treats this code like a pass that reached its end.
ScriptControlCode ScriptCommandContinue::Evaluate(ScriptCallContext*, ScriptConstant*) {
  return kScriptContinue;
}

std::string ScriptCommandContinue::GetTypeName() { return "ScriptCommandContinue"; }

cSerializable* ScriptCommandContinue::CreateInstance() {
  return CreateScriptInstance<ScriptCommandContinue>();
}

// Builders

cRefPtr<ScriptCommandIf> BuildIf(const cRefPtr<ScriptExpression>& condition,
                                 const cRefPtr<ScriptExpressionList>& thenList) {
  // elseList stays null, which Evaluate reads as nothing to do when the condition is false.
  cRefPtr<ScriptCommandIf> node = NewNode<ScriptCommandIf>();
  node->condition = condition;
  node->thenList = StoredBlock(thenList);
  return node;
}

cRefPtr<ScriptCommandIf> BuildIfElse(const cRefPtr<ScriptExpression>& condition,
                                     const cRefPtr<ScriptExpressionList>& thenList,
                                     const cRefPtr<ScriptExpressionList>& elseList) {
  // An empty else block is stored as null too, so "if (a) {} else {}" yields a node with neither
  // list that still evaluates its condition.
  cRefPtr<ScriptCommandIf> node = BuildIf(condition, thenList);
  node->elseList = StoredBlock(elseList);
  return node;
}

cRefPtr<ScriptCommandWhile> BuildWhile(const cRefPtr<ScriptExpression>& condition,
                                       const cRefPtr<ScriptExpressionList>& bodyList) {
  cRefPtr<ScriptCommandWhile> node = NewNode<ScriptCommandWhile>();
  // Stored unchecked: a null condition is accepted here and reported only when the loop is
  // evaluated.
  node->condition = condition;
  node->body = StoredBlock(bodyList);
  return node;
}

cRefPtr<ScriptCommandFor> BuildFor(const cRefPtr<ScriptExpression>& init,
                                   const cRefPtr<ScriptExpression>& condition,
                                   const cRefPtr<ScriptExpression>& step,
                                   const cRefPtr<ScriptExpressionList>& bodyList) {
  cRefPtr<ScriptCommandFor> node = NewNode<ScriptCommandFor>();
  // The three header parts are stored as given, with null for one left out. With a null condition
  // the loop goes on until a break, a return or a non-zero code from the step ends it.
  node->init = init;
  node->condition = condition;
  node->step = step;
  node->body = StoredBlock(bodyList);
  return node;
}

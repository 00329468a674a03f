// Calls: call nodes with script functions and natives, the kept callee, the not-a-function
// error, native arguments, calls by name from the program, packed expressions, and the records.
#include "scripting/calls.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/bodkable.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace calls_tests {

using namespace scripttest;

namespace {

// These live outside the fixture because the box sink, the saver and the natives are plain
// functions that get no pointer to it. SetUp empties the four of them, so a test can compare whole
// vectors and counts without a starting value.
std::vector<std::string> gReports; // message box texts, in order
int gSaves = 0;
std::vector<std::string> gTrace;           // what the test natives saw
std::vector<ScriptConstant> gNativeValues; // the values the summing native evaluated

// Answers for the user, so the reporting code goes on at once; the text is kept whole, with its
// newlines, and the box's second and third arguments are ignored.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void CountSave(const char*) { ++gSaves; }

cRefPtr<ScriptExpression> Lit(const ScriptConstant& value) {
  auto* node = new ScriptConstant;
  *node = value;
  // Set after the copy, so the node carries mark 1 whatever mark the copied value had.
  node->mark = 1;
  return Adopt<ScriptExpression>(node);
}
cRefPtr<ScriptExpression> Lit(int32_t value) { return Lit(I(value)); }
// Building the node needs no scope. The body of fact below names fact before AddName has entered
// it; the name has to be in the scope by the time the node is evaluated.
cRefPtr<ScriptExpression> Id(const std::string& name) { return Adopt<ScriptExpression>(new ScriptId(name)); }

// An empty initializer gives a list object without elements, not null. BuildCallWithArgs is tested
// with exactly that.
cRefPtr<ScriptExpressionList> List(std::initializer_list<cRefPtr<ScriptExpression>> elements) {
  auto list = Adopt(new ScriptExpressionList);
  for (const auto& element : elements)
    list->Append(element);
  return list;
}

cRefPtr<ScriptStringList> Names(std::initializer_list<const char*> names) {
  auto list = Adopt(new ScriptStringList);
  for (const char* name : names)
    list->names.emplace_back(name);
  return list;
}

template <typename Op>
cRefPtr<ScriptExpression> Bin(cRefPtr<ScriptExpression> l, cRefPtr<ScriptExpression> r) {
  // l becomes the left operand and r the right one, which matters for subtraction: with a = 10 and
  // b = 3, Bin<ScriptOpSub>(a, b) gives 7.
  return Adopt<ScriptExpression>(new Op(l, r));
}
cRefPtr<ScriptExpression> Return(cRefPtr<ScriptExpression> e) {
  return Adopt<ScriptExpression>(new ScriptCommandReturn(e));
}

// name(arguments...) as the compiler builds it.
cRefPtr<ScriptExpression> Call(const std::string& name,
                               std::initializer_list<cRefPtr<ScriptExpression>> args = {}) {
  // With the default arguments List gives an empty list and the builder stores none, so Call("f")
  // has null arguments just like BuildCallNoArgs(Id("f")).
  return BuildCallWithArgs(Id(name), List(args));
}

// Counts the evaluations of the expression it wraps; with unmark set it also clears the mark
// of what the expression gave.
class Counted : public ScriptExpression {
public:
  Counted(cRefPtr<ScriptExpression> e, bool u) : inner(std::move(e)), unmark(u) {}
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    // Raised before the inner expression runs, so an evaluation that fails is counted too.
    ++count;
    ScriptControlCode code = inner->Evaluate(context, result);
    // Has to follow the inner evaluation, which writes the mark. A call node keeps a callee found
    // with the mark; clearing it here makes the node look the function up again in the next round.
    if (unmark)
      result->mark = 0;
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  cRefPtr<ScriptExpression> inner;
  bool unmark;
  int count = 0;
};
// Returns the concrete class, not the base, so that a test can hand the node to a builder and
// still read its count afterwards.
cRefPtr<Counted> Count(cRefPtr<ScriptExpression> e, bool unmark = false) {
  return Adopt(new Counted(std::move(e), unmark));
}

// Writes -1 into its result and answers a fixed code.
class Answer : public ScriptExpression {
public:
  explicit Answer(ScriptControlCode c) : code(c) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // Written even when the code is an error. A test can thus tell from -1 that the result was
    // passed to this expression and kept.
    result->SetInt(-1);
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptControlCode code;
};

// Records the context it is evaluated in and yields Integer 77.
class ContextProbe : public ScriptExpression {
public:
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    // A copy, because the caller's context gets its function and frame put back when the call
    // ends; a stored pointer would show the state after the call, not during it.
    seen = *context;
    ++runs;
    result->SetInt(77);
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptCallContext seen;
  int runs = 0;
};

// Test native "Sum": evaluates at most (word & 0xFF) arguments, resolved when word has 0x100,
// and answers the sum of their integers.
int32_t SumNative(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& args, uint32_t word) {
  ScriptConstant values[4];
  // The bound of 4 is the size of values. Word 0x102 asks for two resolved arguments; word 0,
  // which SetUp gives to "Sum", asks for none, so that native answers 0 without evaluating
  // anything.
  const int32_t most = std::min<int32_t>(static_cast<int32_t>(word & 0xFF), 4);
  int32_t count = EvaluateNativeArguments(context, most, values, args, (word & 0x100) != 0);
  // Copies the first count values, marks included, because values ends with this call. A test sees
  // from the size how many arguments were evaluated.
  gNativeValues.assign(values, values + count);
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i)
    sum += values[i].intValue;
  result->SetInt(sum);
  return 0;
}

// Test native "Trace": notes its user word and answers it.
int32_t TraceNative(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                    uint32_t word) {
  // Leaves its arguments alone. Most uses here are as a tripwire: placed where evaluation must not
  // reach, it would add "trace0" to gTrace if it ran.
  gTrace.push_back("trace" + std::to_string(word));
  result->SetInt(static_cast<int32_t>(word));
  return 0;
}

// Takes the place of a script behind a cast ScriptScript pointer. Such a pointer may be compared
// and handed on, but only the two lookups below, which cast it back, may read through it.
struct FakeScript {
  const char* source;
  const char* path;
};
// The cast is right only for pointers made by FakeScriptPointer, so a test that installs this
// lookup must not run a script of another kind while it is in place.
bool LookupSource(const ScriptScript* script, const char** source, std::string* name) {
  *source = reinterpret_cast<const FakeScript*>(script)->source;
  *name = "test";
  return true;
}
bool LookupPath(const ScriptScript* script, std::string* path) {
  *path = reinterpret_cast<const FakeScript*>(script)->path;
  return true;
}

// Holds one scope with the two natives and a context that points to it. Members are destroyed in
// reverse order, so the functions go first, then the context, then the scope they are entered in.
struct CallTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptMemoryManager scope;
  ScriptCallContext context;
  FakeScript script{"x := 1;\ny := 3(4);\n", "maps/test.scr"};
  // Functions whose bodies name themselves hold themselves through their bound identifiers;
  // the test lets go of their bodies at the end.
  std::vector<cRefPtr<ScriptScriptFunction>> functions;

  void SetUp() override {
    gReports.clear();
    gTrace.clear();
    gNativeValues.clear();
    gSaves = 0;
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // The first function agrees to a save and the second counts it. gSaves therefore rises with
    // the reports: three callees that are no function bring it to 3 below.
    SetEmergencySaver({[] { return true; }, &CountSave});
    context.scope = &scope;
    Native("Sum", &SumNative);
    Native("Trace", &TraceNative);
  }
  void TearDown() override {
    // Covers the functions made through Function() only. One that a test builds itself with
    // BuildFunctionWithParams is not in this list, so its body must not name the function itself.
    for (auto& f : functions)
      f->body = nullptr;
    // Both lookups are removed whether or not the test installed them, so a test needs no cleanup
    // of its own and no later script pointer is read as a FakeScript.
    SetScriptPathLookup(nullptr);
    SetScriptSourceLookup(nullptr);
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  void Native(const std::string& name, ScriptNativeCallback callback) {
    // The temporary from Adopt gives up its reference at the end of this statement; the reference
    // the scope takes is what keeps the wrapper alive.
    scope.AddName(name, Adopt(new ScriptNativeFunctionCount(callback, 0)).Get());
  }
  // A native wrapper bound to nothing but its function and user word.
  cRefPtr<ScriptNativeFunctionCount> Wrapper(ScriptNativeCallback callback, uint32_t word) {
    return Adopt(new ScriptNativeFunctionCount(callback, word));
  }
  // A script function entered into the scope under its name.
  ScriptScriptFunction* Function(const std::string& name, std::initializer_list<const char*> parameters,
                                 std::initializer_list<cRefPtr<ScriptExpression>> body) {
    // The vector holds a counted reference, so the raw pointer returned below stays valid for the
    // whole test, also when the vector grows.
    functions.push_back(BuildFunctionWithParams(name, Names(parameters), nullptr, List(body)));
    scope.AddName(name, functions.back().Get());
    return functions.back().Get();
  }
  cRefPtr<ScriptScriptVariable> Global(const std::string& name, const ScriptConstant& value) {
    auto variable = Adopt(new ScriptScriptVariable(0, name, nullptr));
    variable->value = value;
    // The name is bound to the variable object, not to its value. Id(name) therefore yields a
    // reference to the variable, which a native sees unless it asks for resolved arguments.
    scope.AddName(name, variable.Get());
    return variable;
  }
  ScriptScript* FakeScriptPointer() { return reinterpret_cast<ScriptScript*>(&script); }
};

// ---------------------------------------------------------------------------------------------
// Builders

TEST_F(CallTest, BuildersStoreArgumentsOnlyWhenThereAreAny) {
  auto callee = Id("f");
  auto none = BuildCallWithArgs(callee, List({}));
  // A count of one: the returned reference is the sole owner, and the builder has left none
  // behind.
  EXPECT_EQ(none->RefCount(), 1u);
  EXPECT_EQ(none->kindCode, uint32_t{kKindFunctionCall});
  EXPECT_EQ(none->functionExpression.Get(), callee.Get());
  EXPECT_EQ(none->arguments.Get(), nullptr);
  EXPECT_EQ(none->function.Get(), nullptr);

  auto args = List({Lit(1)});
  auto some = BuildCallWithArgs(callee, args);
  // Pointer comparison: the node shares the caller's list and makes no copy, so a later change to
  // that list would show in the node.
  EXPECT_EQ(some->arguments.Get(), args.Get());
  auto bare = BuildCallNoArgs(callee);
  EXPECT_EQ(bare->functionExpression.Get(), callee.Get());
  EXPECT_EQ(bare->arguments.Get(), nullptr);
  EXPECT_EQ(bare->sourceOffset, -1);
}

// ---------------------------------------------------------------------------------------------
// Script functions through call nodes

TEST_F(CallTest, ScriptFunctionGetsItsArgumentsAndIgnoresSurplusOnes) {
  Function("sub", {"a", "b"}, {Return(Bin<ScriptOpSub>(Id("a"), Id("b")))});
  // The function has two parameters, so evaluation stops after 10 and 3, and 10 - 3 gives 7. Trace
  // stands in the third place to show that it is not reached.
  auto node = Call("sub", {Lit(10), Lit(3), Call("Trace", {})});
  ScriptConstant result;
  ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, 7);
  EXPECT_EQ(result.mark, 0);
  EXPECT_TRUE(gTrace.empty()) << "the third argument is never evaluated";
}

TEST_F(CallTest, MissingArgumentIsUnspecifiedAndReportedWhenRead) {
  Function("second", {"a", "b"}, {Return(Id("b"))});
  auto node = Call("second", {Lit(1)});
  ScriptConstant result;
  ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal) << "an uninitialised read goes on";
  EXPECT_EQ(result.type, uint32_t{kValueUnspecified});
  ASSERT_EQ(gReports.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves the rest open.
  EXPECT_EQ(gReports[0].rfind("Cteni neinicializovane promenne ", 0), 0u) << gReports[0];
}

TEST_F(CallTest, RecursionGetsFreshFramesAndTheKeptFrameIsResetAfterwards) {
  // fact(n) { if (n < 2) { return 1; }; return n * fact(n - 1); }
  ScriptScriptFunction* fact =
      Function("fact", {"n"},
               {BuildIf(Bin<ScriptOpLT>(Id("n"), Lit(2)), List({Return(Lit(1))})),
                Return(Bin<ScriptOpMul>(Id("n"), Call("fact", {Bin<ScriptOpSub>(Id("n"), Lit(1))})))});
  // The calls nest as 5 * (4 * (3 * (2 * 1))) = 120. Five calls of the same function are open at
  // the deepest point, and four of them still need their own n.
  auto node = Call("fact", {Lit(5)});
  ScriptConstant result;
  // n is read after the nested call returned, so one shared frame would give 1 here.
  ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.intValue, 120);
  // One parameter gives one kept variable. The nested calls leave no further frames behind, and
  // the kept one holds no value between calls.
  ASSERT_EQ(fact->cachedFrame.size(), 1u);
  EXPECT_EQ(fact->cachedFrame[0]->value.type, uint32_t{kValueUnspecified});
  EXPECT_EQ(fact->callDepth, 0u);
  EXPECT_EQ(context.function, nullptr);
  EXPECT_EQ(context.frame, nullptr);

  // A second run, starting from the kept frame, must give 4 * 3 * 2 * 1 = 24 without a report of
  // an unspecified read.
  ScriptConstant again;
  ASSERT_EQ(Call("fact", {Lit(4)})->Evaluate(&context, &again), kScriptNormal);
  EXPECT_EQ(again.intValue, 24);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(CallTest, ResultStaysAsHandedInWithoutReturn) {
  Function("quiet", {}, {Lit(1)});
  ScriptConstant result;
  result.SetString("keep");
  // Mark and value are set by hand to tell two things apart: the text must survive because no
  // return ran, while the mark is cleared by the call node all the same.
  result.mark = 1;
  ASSERT_EQ(Call("quiet")->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueString});
  EXPECT_EQ(result.stringValue, "keep");
  EXPECT_EQ(result.mark, 0) << "a call's result never carries the mark";
}

TEST_F(CallTest, ErrorInsideTheFunctionEndsTheCallWithFour) {
  // The remainder by zero reports once and gives an error; the list stops there, so the Trace
  // statement after it leaves no entry.
  Function("bad2", {}, {Bin<ScriptOpMod>(Lit(1), Lit(0)), Call("Trace", {})});
  ScriptConstant result;
  EXPECT_EQ(Call("bad2")->Evaluate(&context, &result), kScriptError);
  EXPECT_TRUE(gTrace.empty());
  EXPECT_EQ(gReports.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Finding and keeping the function

TEST_F(CallTest, CalleeFoundByNameIsKeptForExactlyOneFurtherEvaluation) {
  ScriptScriptFunction* f = Function("f", {}, {Return(Lit(1))});
  auto callee = Count(Id("f"));
  auto node = BuildCallNoArgs(callee);
  // Round 0 evaluates the callee (count 1) and keeps the function; round 1 calls the kept one and
  // lets it go, so the count stays 1. Round 2 looks it up again (count 2) and round 3 uses it up.
  const int expectedCounts[] = {1, 1, 2, 2};
  const bool expectedKept[] = {true, false, true, false};
  for (int round = 0; round < 4; ++round) {
    ScriptConstant result;
    ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal);
    EXPECT_EQ(result.intValue, 1);
    EXPECT_EQ(callee->count, expectedCounts[round]) << "round " << round;
    EXPECT_EQ(node->function.Get() == f, expectedKept[round]) << "round " << round;
  }
  // The value that the lookup wrote is reset as well; otherwise the node would go on holding the
  // function through it after letting go of the kept one.
  EXPECT_EQ(node->functionValue.type, uint32_t{kValueUnspecified});
}

// A plain name bound to a script function is called without the general search; it keeps the
// function exactly as the search does, and every other callee still goes through the search.
TEST_F(CallTest, ANameBoundToItsCalleeKeepsItAsTheSearchDoes) {
  ScriptScriptFunction* f = Function("f", {"a"}, {Return(Id("a"))});
  // The local reference keeps the wrapper alive, so the raw pointer in Case can be compared with
  // what the node kept.
  auto native = Adopt(new ScriptNativeFunctionCount(&TraceNative, 9));
  scope.AddName("t", native.Get());
  struct Case {
    const char* name;
    ScriptFunction* callee;
    int32_t answer;
  };
  // f gives back its argument 5 and t answers its user word 9, so the answer shows which callee
  // ran. Both have to follow the same pattern of keeping and letting go.
  for (const Case& c : {Case{"f", f, 5}, Case{"t", native.Get(), 9}}) {
    auto node = BuildCallWithArgs(Id(c.name), List({Lit(5)}));
    const bool expectedKept[] = {true, false, true, false};
    for (int round = 0; round < 4; ++round) {
      ScriptConstant result;
      ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal) << c.name;
      EXPECT_EQ(result.intValue, c.answer) << c.name;
      EXPECT_EQ(result.mark, 0) << c.name;
      EXPECT_EQ(node->function.Get() == c.callee, expectedKept[round]) << c.name << " round " << round;
    }
  }
  // An object whose kind code says script function but which is none is reported as the
  // search reports it.
  auto fake = Adopt(new ScriptObject);
  fake->kindCode = kKindScriptFunction;
  scope.AddName("fake", fake.Get());
  auto node = BuildCallNoArgs(Id("fake"));
  ScriptConstant result;
  EXPECT_EQ(node->Evaluate(&context, &result), kScriptError);
  // A refused callee is not kept, so a further evaluation would search and report again.
  EXPECT_EQ(node->function.Get(), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "Objekt na leve strane od () neni funkce ale " +
                             PrintScriptValue(ScriptConstant(cRefPtr<ScriptObject>(fake.Get()), true)) + "\n");
}

TEST_F(CallTest, CalleeWithoutTheMarkIsLookedUpEveryTime) {
  Function("f", {}, {Return(Lit(1))});
  auto callee = Count(Id("f"), true);
  auto node = BuildCallNoArgs(callee);
  for (int round = 0; round < 3; ++round) {
    ScriptConstant result;
    ASSERT_EQ(node->Evaluate(&context, &result), kScriptNormal);
    EXPECT_EQ(node->function.Get(), nullptr);
  }
  EXPECT_EQ(callee->count, 3);
}

TEST_F(CallTest, ValueThatIsNoFunctionIsReported) {
  ScriptScriptFunction* f = Function("f", {}, {});
  // The variable g holds the function itself, yet g() is an error: the callee value is the
  // variable, and the call does not look inside it.
  auto holder = Global("g", ScriptConstant(cRefPtr<ScriptObject>(f), false));
  struct Case {
    cRefPtr<ScriptExpression> callee;
    std::string described;
  };
  std::vector<Case> cases = {
      {Lit(3), "Integer: 3"},
      {Lit(S("f")), "String: \"f\""},
      // A variable, even one holding a function, is no function: its name gives the variable.
      {Id("g"), PrintScriptValue(ScriptConstant(cRefPtr<ScriptObject>(holder.Get()), true))},
  };
  for (auto& c : cases) {
    gReports.clear();
    auto node = BuildCallNoArgs(c.callee);
    ScriptConstant result;
    // The old text shows that an error of this kind replaces the result with Integer 0 and does
    // not leave it as it was.
    result.SetString("old");
    EXPECT_EQ(node->Evaluate(&context, &result), kScriptError) << c.described;
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, 0);
    EXPECT_EQ(node->function.Get(), nullptr);
    EXPECT_EQ(gReports,
              std::vector<std::string>{"Objekt na leve strane od () neni funkce ale " + c.described + "\n"});
  }
  // Makes sure that the third case really describes the variable; a description of the function
  // inside it would mean that the name had been resolved.
  EXPECT_NE(cases[2].described.find("Typ:Script variable"), std::string::npos);
  EXPECT_EQ(gSaves, 3);

  // With a running script the line of the call node follows.
  SetScriptSourceLookup(&LookupSource);
  context.script = FakeScriptPointer();
  auto node = BuildCallNoArgs(Lit(3));
  // The first line with its newline fills offsets 0 to 7, so 14 is column 6 of the second line.
  // The caret below has seven spaces before it: one for the opening quote and six for the columns.
  node->sourceOffset = 14; // the "(" of "3(4)"
  ScriptConstant result;
  EXPECT_EQ(node->Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(gReports.back(),
            "Objekt na leve strane od () neni funkce ale Integer: 3\nNa radku:2\n\"y := 3(4);\"\n"
            "       ^\n");
}

TEST_F(CallTest, FailingCalleeExpressionCallsNothing) {
  auto node = BuildCallWithArgs(Adopt<ScriptExpression>(new Answer(kScriptBreak)), List({Call("Trace", {})}));
  ScriptConstant result;
  // The code of the callee expression is passed on as it is, here a break, not turned into an
  // error. The argument list is not looked at.
  EXPECT_EQ(node->Evaluate(&context, &result), kScriptBreak);
  EXPECT_TRUE(gTrace.empty());
  EXPECT_TRUE(gReports.empty());
}

TEST_F(CallTest, CallWithArgumentsAndCallWithValuesReplaceTheNodesArguments) {
  Function("sub", {"a", "b"}, {Return(Bin<ScriptOpSub>(Id("a"), Id("b")))});
  auto own = Count(Lit(100));
  auto node = BuildCallWithArgs(Id("sub"), List({own, Lit(1)}));
  ScriptConstant result;
  ASSERT_EQ(node->CallWithArguments(&context, &result, List({Lit(10), Lit(1)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 9);
  // The array carries no length; the unspecified constant at its end stops the reading, so it must
  // be there.
  ScriptConstant values[] = {I(5), I(2), ScriptConstant()};
  ASSERT_EQ(node->CallWithValues(&context, &result, values), kScriptNormal);
  EXPECT_EQ(result.intValue, 3);
  // Both calls used the arguments handed in, 10 - 1 = 9 and 5 - 2 = 3. Had the node's own list
  // been touched, this count would have risen and the first operand would have been 100.
  EXPECT_EQ(own->count, 0);

  // Values go to script functions only: a native answers 4 without a word.
  auto native = BuildCallWithArgs(Id("Sum"), List({Lit(1)}));
  result.SetString("untouched");
  EXPECT_EQ(native->CallWithValues(&context, &result, values), kScriptError);
  EXPECT_EQ(result.stringValue, "untouched");
  EXPECT_TRUE(gNativeValues.empty());
  EXPECT_TRUE(gReports.empty());
  EXPECT_NE(native->function.Get(), nullptr) << "kept, as after any call of a function found by name";
}

TEST_F(CallTest, TruthOfACallIsTheTruthOfItsValue) {
  Function("zero", {}, {Return(Lit(0))});
  Function("one", {}, {Return(Lit(1))});
  EXPECT_FALSE(Call("zero")->IsTrue(&context));
  EXPECT_TRUE(Call("one")->IsTrue(&context));
  // A call that fails counts as false, though the callee 1 taken alone is a true value.
  EXPECT_FALSE(BuildCallNoArgs(Lit(1))->IsTrue(&context));
}

// ---------------------------------------------------------------------------------------------
// Natives and their arguments

TEST_F(CallTest, NativeEvaluatesAtMostItsCountOfArgumentsResolvedOnRequest) {
  auto x = Global("x", I(40));
  // Two arguments at most, resolved: x gives 40 and the literal 2, so the sum is 42, and the third
  // argument is not evaluated.
  auto resolving = Wrapper(&SumNative, 2 | 0x100);
  scope.AddName("Sum2", resolving.Get());
  ScriptConstant result;
  ASSERT_EQ(Call("Sum2", {Id("x"), Lit(2), Call("Trace", {})})->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.intValue, 42);
  ASSERT_EQ(gNativeValues.size(), 2u);
  EXPECT_EQ(gNativeValues[0].mark, 0);
  EXPECT_TRUE(gTrace.empty());

  // Without the flag the native sees the reference the name gave.
  auto raw = Wrapper(&SumNative, 2);
  scope.AddName("Raw", raw.Get());
  ASSERT_EQ(Call("Raw", {Id("x")})->Evaluate(&context, &result), kScriptNormal);
  ASSERT_EQ(gNativeValues.size(), 1u) << "fewer arguments give a smaller count";
  EXPECT_EQ(gNativeValues[0].type, uint32_t{kValueObject});
  // Pointer comparison: the native got the variable x itself, not its 40, and the mark shows that
  // it came from a name.
  EXPECT_EQ(gNativeValues[0].objectValue.Get(), x.Get());
  EXPECT_EQ(gNativeValues[0].mark, 1);
}

TEST_F(CallTest, EvaluateNativeArgumentsCountsWhatItEvaluated) {
  ScriptConstant values[3];
  // A null list counts as no arguments, which is how a call node without arguments reaches a
  // native.
  EXPECT_EQ(EvaluateNativeArguments(&context, 3, values, nullptr, true), 0);

  auto counted = Count(Lit(1));
  auto list = List({counted, Adopt<ScriptExpression>(new Answer(kScriptError)), Lit(3)});
  EXPECT_EQ(EvaluateNativeArguments(&context, 0, values, list, true), 0);
  // A negative limit acts like 0; the counter below proves that not even the first element was
  // evaluated.
  EXPECT_EQ(EvaluateNativeArguments(&context, -5, values, list, true), 0);
  EXPECT_EQ(counted->count, 0);

  // The codes are not looked at: the failing argument counts, with what it wrote.
  EXPECT_EQ(EvaluateNativeArguments(&context, 3, values, list, true), 3);
  EXPECT_EQ(values[0].intValue, 1);
  EXPECT_EQ(values[1].intValue, -1);
  EXPECT_EQ(values[2].intValue, 3);
  EXPECT_EQ(values[2].mark, 1) << "a literal resolves to itself, mark included";
}

// ---------------------------------------------------------------------------------------------
// Calls by name

TEST_F(CallTest, CallScriptFunctionOfAMissingNameReportsUnderTheScriptPath) {
  auto map = Adopt(new ScriptFunctionsMap);
  SetScriptPathLookup(&LookupPath);
  ScriptConstant result;
  result.SetString("old");
  EXPECT_EQ(CallScriptFunction(map.Get(), "x", &result, nullptr, &scope, FakeScriptPointer()), kScriptError);
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(gReports, std::vector<std::string>{"Funkce \"x\" neexistuje\n"});
  // The box text carries no script path; the log puts the path from the lookup before the same
  // message.
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Script \"maps/test.scr\" \nFunkce \"x\" neexistuje\n"),
            std::string::npos);
  EXPECT_EQ(gSaves, 1);

  // A script without a functions map behaves the same.
  EXPECT_EQ(CallScriptFunction(nullptr, "y", &result, nullptr, &scope, FakeScriptPointer()), kScriptError);
  EXPECT_EQ(gReports.back(), "Funkce \"y\" neexistuje\n");
}

TEST_F(CallTest, CallScriptFunctionRunsTheFunctionAtTheTopLevel) {
  auto probe = Adopt(new ContextProbe);
  // The probe is the first statement. Its 77 must not show in the result, which comes from the
  // return after it: 10 - 4 = 6.
  auto sub = BuildFunctionWithParams("sub", Names({"a", "b"}), nullptr,
                                     List({probe, Return(Bin<ScriptOpSub>(Id("a"), Id("b")))}));
  auto map = Adopt(new ScriptFunctionsMap);
  map->Add("sub", sub.Get());
  context.function = nullptr;
  ScriptConstant values[] = {I(10), I(4), ScriptConstant()};
  ScriptConstant result;
  // The fixture's context is not passed. The call gets scope and script as arguments, and the
  // probe checks that the function runs with just these and itself as the current function.
  ASSERT_EQ(CallScriptFunction(map.Get(), "sub", &result, values, &scope, FakeScriptPointer()),
            kScriptNormal);
  EXPECT_EQ(result.intValue, 6);
  EXPECT_EQ(probe->seen.function, sub.Get());
  EXPECT_EQ(probe->seen.scope, &scope);
  EXPECT_EQ(probe->seen.script, FakeScriptPointer());
  EXPECT_TRUE(gReports.empty());

  // Without values every parameter is unspecified.
  auto first = BuildFunctionWithParams("first", Names({"a"}), nullptr, List({Return(Id("a"))}));
  map->Add("first", first.Get());
  ScriptConstant none;
  ASSERT_EQ(CallScriptFunction(map.Get(), "first", &none, nullptr, &scope, nullptr), kScriptNormal);
  EXPECT_EQ(none.type, uint32_t{kValueUnspecified});
  EXPECT_EQ(gReports.size(), 1u) << "the read of the unspecified parameter";
}

// ---------------------------------------------------------------------------------------------
// Packed expressions

TEST_F(CallTest, EmptyPackedExpressionAnswersZeroAndLeavesTheResult) {
  auto packed = Adopt(new ScriptEncapsulatedExpression);
  ScriptConstant result;
  result.SetString("keep");
  ScriptConstant values[] = {I(1), ScriptConstant()};
  EXPECT_EQ(packed->Execute(), kScriptNormal);
  EXPECT_EQ(packed->Evaluate(&result), kScriptNormal);
  // All four entries share the rule for a missing expression: code 0, and neither the values nor
  // the argument list changes the result.
  EXPECT_EQ(packed->CallWithValues(&result, values), kScriptNormal);
  EXPECT_EQ(packed->CallWithArguments(&result, List({Lit(1)})), kScriptNormal);
  EXPECT_EQ(result.stringValue, "keep");
}

TEST_F(CallTest, PackedPlainExpressionRunsInAFreshContext) {
  auto probe = Adopt(new ContextProbe);
  auto packed = Adopt(new ScriptEncapsulatedExpression);
  packed->expression = probe;
  packed->scope = &scope;
  packed->script = FakeScriptPointer();

  ScriptConstant result;
  ASSERT_EQ(packed->Evaluate(&result), kScriptNormal);
  EXPECT_EQ(result.intValue, 77);
  EXPECT_EQ(probe->seen.function, nullptr);
  EXPECT_EQ(probe->seen.frame, nullptr);
  EXPECT_EQ(probe->seen.frameSize, 0u);
  EXPECT_EQ(probe->seen.scope, &scope);
  EXPECT_EQ(probe->seen.script, FakeScriptPointer());
  // Run takes no result, yet it evaluates the expression as well: the count goes from 1 to 2.
  EXPECT_EQ(packed->Run(), kScriptNormal);
  EXPECT_EQ(probe->runs, 2);

  // Only call nodes take values or argument lists.
  ScriptConstant values[] = {I(1), ScriptConstant()};
  // The two differ for a plain expression: values give kScriptError, an argument list gives
  // kScriptNormal. The probe does not run in either case, so runs stays at 2.
  EXPECT_EQ(packed->ForwardScriptCall(&result, values), kScriptError);
  EXPECT_EQ(packed->ForwardCall(&result, List({Lit(1)})), kScriptNormal);
  EXPECT_EQ(probe->runs, 2);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(CallTest, PackedCallNodeHandsOnValuesAndArguments) {
  Function("sub", {"a", "b"}, {Return(Bin<ScriptOpSub>(Id("a"), Id("b")))});
  auto packed = Adopt(new ScriptEncapsulatedExpression);
  // The node's own arguments give 9 - 1 = 8; the values then give 5 - 2 = 3 and the list 7 - 1 =
  // 6, so each answer shows which operands were used.
  packed->expression = Call("sub", {Lit(9), Lit(1)});
  packed->scope = &scope;

  ScriptConstant result;
  ASSERT_EQ(packed->Evaluate(&result), kScriptNormal);
  EXPECT_EQ(result.intValue, 8);
  ScriptConstant values[] = {I(5), I(2), ScriptConstant()};
  ASSERT_EQ(packed->CallWithValues(&result, values), kScriptNormal);
  EXPECT_EQ(result.intValue, 3);
  ASSERT_EQ(packed->CallWithArguments(&result, List({Lit(7), Lit(1)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 6);

  packed->expression = Call("Sum", {Lit(1)});
  EXPECT_EQ(packed->CallWithValues(&result, values), kScriptError);
  EXPECT_TRUE(gReports.empty());
}

// Drops the only outside reference to the packed expression that runs it.
cRefPtr<ScriptEncapsulatedExpression> gHolder;
// Takes the value of Probe::sDestroyed, the number of probes destroyed so far, as read in the
// middle of the run; -1 means that DropHolder has not run.
int gProbesAliveDuringRun = -1;
class DropHolder : public ScriptExpression {
public:
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // Has to come before the counter is read, so that the reading shows what dropping the
    // reference did.
    gHolder = nullptr;
    gProbesAliveDuringRun = Probe::sDestroyed;
    result->SetInt(5);
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
};

TEST_F(CallTest, PackedExpressionOutlivesAnEvaluationThatDropsIt) {
  auto* packed = new ScriptEncapsulatedExpression;
  // gHolder takes its reference before Release gives back the one from new, which leaves gHolder
  // as the sole owner. In the other order Release would already destroy the object.
  gHolder = packed;
  packed->Release();
  packed->expression = Adopt<ScriptExpression>(new DropHolder);
  packed->scriptHold = Adopt(new Probe);
  const int before = Probe::sDestroyed;
  ScriptConstant result;
  EXPECT_EQ(packed->Evaluate(&result), kScriptNormal);
  EXPECT_EQ(result.intValue, 5);
  EXPECT_EQ(gProbesAliveDuringRun, before) << "still alive while the expression ran";
  // packed points to a destroyed object from here on, so the test may look at the static counter
  // only. The base value is taken beforehand because the counter is shared by the whole program.
  EXPECT_EQ(Probe::sDestroyed, before + 1) << "destroyed, with its script, once the run ended";
}

// ---------------------------------------------------------------------------------------------
// Records and class frames

std::string IdBytes(const std::string& name) {
  // The record of an identifier that was never evaluated, written out by hand so that a change of
  // the stored layout fails the tests.
  return Str("ScriptId") + Bytes({1, 1}) + ObjectPart(-1, 15) + U32(static_cast<uint32_t>(kIdUnbound)) +
         Str(name) + Str("");
}

struct CallRecordTest : CallTest {
  ScriptFunctionCall callPrototype;
  ScriptNativeFunctionCount nativePrototype;
  ScriptId idPrototype;
  ScriptExpressionList listPrototype;
  // The classes the loader can create. A record of a class not listed here is refused with -2, as
  // the packed expression shows.
  std::vector<cSerializable*> prototypes = {&callPrototype, &nativePrototype, &idPrototype, &listPrototype};
  ArchiveRunner runner;

  std::string SaveRef(cRefPtr<ScriptObject> object) {
    // SerializeObjectRef serves both directions: the same call writes with the archive from Save
    // and reads with the one from Load.
    return runner.Save([&](SerialArchive& archive) { SerializeObjectRef(archive, object); });
  }
  int LoadRef(const std::string& bytes, cRefPtr<ScriptObject>* out) {
    return runner.Load(bytes, prototypes, [&](SerialArchive& archive) { SerializeObjectRef(archive, *out); });
  }
};

TEST_F(CallRecordTest, CallNodeRoundTripsWithItsKeptFunction) {
  auto node = BuildCallWithArgs(Id("Sum"), List({Id("a")}));
  node->sourceOffset = 4;
  node->function = Wrapper(&SumNative, 0);
  // Set by hand to show two things: the value does not appear in the expected bytes, and writing
  // the record resets it.
  node->functionValue.SetInt(3);
  // After the class name come two version bytes and the object part with offset 4 and kind 18,
  // then the kept function, the callee expression and the argument list. The wrapper's record
  // holds neither its callback nor its user word.
  const std::string bytes = Str("ScriptFunctionCall") + Bytes({1, 1}) + ObjectPart(4, 18) +
                            Str("ScriptNativeFunctionCount") + Bytes({1}) + IdBytes("Sum") +
                            Str("ScriptExpressionList") + Bytes({1}) + ObjectPart(-1, 11) + U32(1) +
                            IdBytes("a");
  EXPECT_EQ(SaveRef(node), bytes);
  EXPECT_EQ(node->functionValue.type, uint32_t{kValueUnspecified});

  cRefPtr<ScriptObject> loaded;
  ASSERT_EQ(LoadRef(bytes, &loaded), 1);
  auto* call = ScriptCast<ScriptFunctionCall>(loaded.Get());
  ASSERT_NE(call, nullptr);
  EXPECT_NE(call->function.Get(), nullptr);
  EXPECT_EQ(call->function->RefCount(), 1u);
  EXPECT_EQ(SaveRef(loaded), bytes);

  // The read-back wrapper has nothing to call; the node still runs it once and lets it go.
  ScriptConstant result;
  result.SetString("untouched");
  EXPECT_EQ(call->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.stringValue, "untouched");
  EXPECT_EQ(call->function.Get(), nullptr);
}

TEST_F(CallRecordTest, PackedExpressionLeavesOneByteAndCannotBeRead) {
  auto packed = Adopt(new ScriptEncapsulatedExpression);
  packed->expression = Lit(1);
  packed->scope = &scope;
  const std::string bytes = Str("ScriptEncapsulatedExpression") + Bytes({1});
  EXPECT_EQ(SaveRef(packed), bytes);
  cRefPtr<ScriptObject> loaded;
  EXPECT_EQ(LoadRef(bytes, &loaded), -2) << "no prototype";
}

TEST_F(CallRecordTest, DamagedCallRecordsAreRefused) {
  // What follows this head is three references in a fixed order: the kept function, the function
  // expression, the arguments. The function expression is the one that may not be missing.
  const std::string head = Str("ScriptFunctionCall") + Bytes({1, 1}) + ObjectPart(-1, 18);
  const std::string args = Str("ScriptExpressionList") + Bytes({1}) + ObjectPart(-1, 11) + U32(0);
  struct Case {
    std::string bytes;
    int code;
  };
  const std::vector<Case> cases = {
      {head + Str("") + IdBytes("f") + Str(""), 1},
      {head + Str("") + IdBytes("f") + args, 1},
      {head + Str("") + Str("") + Str(""), -2},           // no function expression
      {head + IdBytes("f") + IdBytes("f") + Str(""), -2}, // an identifier as function
      {head + Str("") + IdBytes("f") + IdBytes("x"), -2}, // an identifier as argument list
      {Str("ScriptFunctionCall") + Bytes({0, 1}) + ObjectPart(-1, 18) + Str("") + IdBytes("f") + Str(""),
       -10},
      {Str("ScriptFunctionCall") + Bytes({1, 2}) + ObjectPart(-1, 18) + Str("") + IdBytes("f") + Str(""),
       -10},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    cRefPtr<ScriptObject> loaded;
    EXPECT_EQ(LoadRef(cases[i].bytes, &loaded), cases[i].code) << "case " << i;
    // A refused record must leave the reference null, so the caller never gets a half-read node.
    EXPECT_EQ(loaded.Get() != nullptr, cases[i].code == 1) << "case " << i;
  }
}

TEST_F(CallRecordTest, ClassFrames) {
  EXPECT_EQ(callPrototype.GetTypeName(), "ScriptFunctionCall");
  EXPECT_EQ(callPrototype.Describe(), "Function call");
  EXPECT_EQ(callPrototype.kindCode, 18u);
  cSerializable* made = callPrototype.CreateInstance();
  auto* call = dynamic_cast<ScriptFunctionCall*>(made);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->RefCount(), 0u);
  EXPECT_EQ(call->functionExpression.Get(), nullptr);
  // The created object has a count of zero and no owner, so it goes back through DestroyInstance
  // and not through Release.
  callPrototype.DestroyInstance(made);

  ScriptEncapsulatedExpression packed;
  EXPECT_EQ(packed.GetTypeName(), "ScriptEncapsulatedExpression");
  EXPECT_EQ(packed.Describe(), "Encapsulated expression");
  EXPECT_EQ(packed.kindCode, 1u);
  EXPECT_EQ(packed.scope, nullptr);
  EXPECT_EQ(packed.script, nullptr);
}

} // namespace

}  // namespace calls_tests

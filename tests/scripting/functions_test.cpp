// Script functions and variables: slot numbering and the builders' reports, the call sequence
// (arguments, initial values, frames, recursion, the depth bound), variables, and the records.
#include "scripting/functions.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/bodkable.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace functions_tests {

using namespace scripttest;

namespace {

// Plain globals, since the sink and the natives get no pointer to the fixture. SetUp clears them;
// a test that loops over cases clears them again itself where it compares per case.
std::vector<std::string> gReports; // message box texts, in order
int gSaves = 0;
std::vector<std::string> gTrace; // what the test natives saw

int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void CountSave(const char*) { ++gSaves; }

cRefPtr<ScriptExpression> Lit(const ScriptConstant& value) {
  auto* node = new ScriptConstant;
  *node = value;
  // Literals carry the mark. The tests use this to check that a value which has passed through a
  // variable or a call comes out with mark 0.
  node->mark = 1;
  return Adopt<ScriptExpression>(node);
}
cRefPtr<ScriptExpression> Lit(int32_t value) { return Lit(I(value)); }

cRefPtr<ScriptExpressionList> List(std::initializer_list<cRefPtr<ScriptExpression>> elements) {
  auto list = Adopt(new ScriptExpressionList);
  for (const auto& element : elements)
    list->Append(element);
  return list;
}

cRefPtr<ScriptStringList> Names(std::initializer_list<const char*> names) {
  auto list = Adopt(new ScriptStringList);
  // Order and repeats are kept as given; the tests for repeated parameter names depend on that.
  for (const char* name : names)
    list->names.emplace_back(name);
  return list;
}

// Local declarations: name and initial value (null for none), as the grammar collects them.
cRefPtr<ScriptVariablesMap>
Locals(std::initializer_list<std::pair<const char*, cRefPtr<ScriptExpression>>> locals) {
  auto map = Adopt(new ScriptVariablesMap);
  // A null initial value still declares the local, which gets a slot in the frame but no entry in
  // the function's initialValues.
  for (const auto& [name, initial] : locals)
    map->Add(name, Adopt(new ScriptScriptVariable(0, name, initial)).Get());
  return map;
}

// What a bound identifier of a function yields: a reference to the frame variable of a slot,
// unmarked, or an error outside the frame.
class FrameSlot : public ScriptExpression {
public:
  explicit FrameSlot(uint32_t s) : slot(s) {}
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    // frame is null outside a call, and slots run from 0 to frameSize - 1. The check turns a wrong
    // slot in a test into a reported error instead of a read past the array.
    if (!context->frame || slot >= context->frameSize)
      return ScriptRuntimeError(context, -1, "slot outside the frame\n", result);
    *result = ScriptConstant(cRefPtr<ScriptObject>(context->frame[slot].Get()), false);
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  uint32_t slot;
};
cRefPtr<ScriptExpression> Slot(uint32_t slot) { return Adopt<ScriptExpression>(new FrameSlot(slot)); }

// A call of a fixed function with an argument list. The function is not counted, so a function
// whose body calls itself does not own itself.
class Invoke : public ScriptExpression {
public:
  // The raw function pointer must outlive this node; the tests hold the function in a local
  // reference, or in the static list inside Tick.
  Invoke(ScriptFunction* f, const cRefPtr<ScriptExpressionList>& a) : function(f), arguments(a) {}
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    ScriptControlCode code = function->Call(context, result, arguments);
    // Cleared after the call whatever its code, as a call node does, so the value passes on as a
    // plain one.
    result->mark = 0;
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptFunction* function;
  cRefPtr<ScriptExpressionList> arguments;
};
// args may be null, which is handed to the function as a call without arguments.
cRefPtr<ScriptExpression> CallOf(ScriptFunction* f, const cRefPtr<ScriptExpressionList>& args) {
  return Adopt<ScriptExpression>(new Invoke(f, args));
}

// An expression that answers a fixed code.
class Answer : public ScriptExpression {
public:
  explicit Answer(ScriptControlCode c) : code(c) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // The -1 shows where a value was written: a failing sole return leaves it in the caller's
    // result, a failing statement does not.
    result->SetInt(-1);
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptControlCode code;
};

template <typename Op>
cRefPtr<ScriptExpression> Bin(cRefPtr<ScriptExpression> l, cRefPtr<ScriptExpression> r) {
  return Adopt<ScriptExpression>(new Op(l, r));
}
cRefPtr<ScriptExpression> Return(cRefPtr<ScriptExpression> e) {
  return Adopt<ScriptExpression>(new ScriptCommandReturn(e));
}

// Evaluates the arguments of a native, resolved, into values.
std::vector<ScriptConstant> NativeArgs(ScriptCallContext* context,
                                       const cRefPtr<ScriptExpressionList>& args) {
  std::vector<ScriptConstant> values;
  if (!args)
    return values;
  for (auto& element : args->elements) {
    // The element is added first and then filled in place. The address from back() is taken anew
    // in each round because growing the vector may move the earlier elements.
    values.emplace_back();
    // The control code is not looked at, so an argument that fails still takes its place with
    // whatever it wrote.
    element->Evaluate(context, &values.back());
    ResolveConstantReference(context, &values.back());
  }
  return values;
}

// Test native: traces "tick" + its user word and answers the integer sum of its arguments plus
// the user word.
int32_t TickNative(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& args, uint32_t word) {
  // Noted before the arguments are evaluated, so with nested ticks the outer one would appear
  // first in gTrace.
  gTrace.push_back("tick" + std::to_string(word));
  int32_t sum = static_cast<int32_t>(word);
  for (const ScriptConstant& v : NativeArgs(context, args))
    sum += v.intValue;
  result->SetInt(sum);
  // Not kScriptNormal on purpose of the check: calls that use this native are still expected to
  // answer kScriptNormal, so the number a native returns must not act as a control code.
  return 99;
}
cRefPtr<ScriptExpression> Tick(uint32_t word, std::initializer_list<cRefPtr<ScriptExpression>> args = {}) {
  // Invoke does not count its function, so the wrappers are kept here until the program ends.
  // Growing the vector moves the references, not the wrappers, and earlier pointers stay good.
  static std::vector<cRefPtr<ScriptNativeFunctionCount>> natives;
  natives.push_back(Adopt(new ScriptNativeFunctionCount(&TickNative, word)));
  // Without arguments the list is null, not empty.
  return CallOf(natives.back().Get(), args.size() ? List(args) : nullptr);
}

// The context has no scope and no script. The bodies in these tests therefore reach their
// variables by slot and their functions by pointer, without looking up names.
struct FunctionTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;

  void SetUp() override {
    gReports.clear();
    gTrace.clear();
    gSaves = 0;
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // Agrees to the save and counts it, so gSaves shows that a report also asked for one.
    SetEmergencySaver({[] { return true; }, &CountSave});
  }
  void TearDown() override {
    // The saver is emptied and the former sinks are put back, so that a later test does not write
    // into this file's globals.
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }
};

// ---------------------------------------------------------------------------------------------
// Slot numbering and the builders

TEST_F(FunctionTest, ParametersFirstThenLocalsInByteOrderOfNames) {
  cRefPtr<ScriptExpression> one = Lit(1);
  auto statements = List({Lit(0)});
  auto f = BuildFunctionWithParams("f", Names({"a", "b"}), Locals({{"z", nullptr}, {"c", one}}), statements);
  // The parameters keep their order, a = 0 and b = 1. The locals follow by name, not by
  // declaration: c = 2 and z = 3, though z was declared first.
  EXPECT_EQ(f->slotMap, (ScriptSlotMap{{"a", 0}, {"b", 1}, {"c", 2}, {"z", 3}}));
  EXPECT_EQ(f->parameterCount, 2u);
  EXPECT_EQ(f->FrameSize(), 4u);
  // Only c has an initial value, so there is one entry, and it names the slot, 2, not the position
  // among the locals.
  ASSERT_EQ(f->initialValues.size(), 1u);
  EXPECT_EQ(f->initialValues.front().first, 2u);
  EXPECT_EQ(f->initialValues.front().second.Get(), one.Get());
  EXPECT_EQ(f->body.Get(), statements.Get());
  EXPECT_EQ(f->kindCode, uint32_t{kKindScriptFunction});
  EXPECT_EQ(f->callDepth, 0u);
  EXPECT_TRUE(f->cachedFrame.empty());
  EXPECT_TRUE(gReports.empty());

  // Bytewise: upper case before lower case, a prefix before the longer name; the initial values
  // follow the same order, not the order of declaration.
  auto zeta = Lit(S("zeta"));
  auto alpha = Lit(S("alpha"));
  auto g = BuildFunctionNoParams(
      "g", Locals({{"b", nullptr}, {"zeta", zeta}, {"ab", nullptr}, {"B", nullptr}, {"alpha", alpha}}),
      List({Lit(0)}));
  // 'B' is byte 66 and 'a' is 97, so B takes slot 0. "ab" comes before "alpha" because 'b' is less
  // than 'l', and "b" follows both.
  EXPECT_EQ(g->slotMap, (ScriptSlotMap{{"B", 0}, {"ab", 1}, {"alpha", 2}, {"b", 3}, {"zeta", 4}}));
  ASSERT_EQ(g->initialValues.size(), 2u);
  EXPECT_EQ(g->initialValues.front(), (std::pair<uint32_t, cRefPtr<ScriptExpression>>(2, alpha)));
  EXPECT_EQ(g->initialValues.back(), (std::pair<uint32_t, cRefPtr<ScriptExpression>>(4, zeta)));
}

TEST_F(FunctionTest, EmptyPartsLeaveNoBodyAndNoSlots) {
  auto noBody = BuildFunctionWithParamsNoBody("h", Names({"x"}));
  EXPECT_EQ(noBody->body.Get(), nullptr);
  EXPECT_EQ(noBody->slotMap, (ScriptSlotMap{{"x", 0}}));
  EXPECT_EQ(noBody->name, "h");

  auto emptyBlock = BuildFunctionNoParams("k", nullptr, List({}));
  // A block without statements leaves a null body, the same state as a function built without one,
  // so a call has just one empty case to handle.
  EXPECT_EQ(emptyBlock->body.Get(), nullptr);
  EXPECT_EQ(emptyBlock->FrameSize(), 0u);

  ScriptScriptFunction bare("m");
  EXPECT_EQ(bare.name, "m");
  EXPECT_EQ(bare.Describe(), "Script function");
  // The 5 must survive: with no body there is no return to write a result, and the call still ends
  // normally.
  ScriptConstant result = I(5);
  EXPECT_EQ(bare.Call(&context, &result, List({Tick(1)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 5);
  EXPECT_TRUE(gTrace.empty()) << "a function without parameters evaluates no argument";
}

TEST_F(FunctionTest, RepeatedNamesAreReportedAndKeepTheirFirstSlot) {
  // f(a, a, b): the counter still advances for the repeat, so b is the third parameter.
  auto f = BuildFunctionWithParamsNoBody("f", Names({"a", "a", "b"}));
  EXPECT_EQ(f->slotMap, (ScriptSlotMap{{"a", 0}, {"b", 2}}));
  EXPECT_EQ(f->parameterCount, 3u);
  // The size follows from the highest number handed out, not from the count of names: two names
  // are in the map, but b sits in slot 2, so three variables are needed.
  EXPECT_EQ(f->FrameSize(), 3u) << "the frame covers every slot handed out";
  ASSERT_EQ(gReports, std::vector<std::string>{"Duplicitni jmeno parametru a funkce f"});
  EXPECT_EQ(gSaves, 1);
  // The box shows the bare message; the log adds the line with the script name, which is empty
  // because a builder knows no running script.
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Script \"\" \nDuplicitni jmeno parametru a funkce f\n"),
            std::string::npos)
      << "reported under an empty script name without line information";

  // f(a) { variable a := 5; }: the initial value keeps its own position, inside the frame.
  gReports.clear();
  auto g = BuildFunctionWithParams("g", Names({"a"}), Locals({{"a", Lit(5)}}), List({Return(Slot(0))}));
  EXPECT_EQ(g->slotMap, (ScriptSlotMap{{"a", 0}}));
  ASSERT_EQ(g->initialValues.size(), 1u);
  // The parameter a has slot 0 and the local a draws number 1. The map keeps 0 for the name, while
  // the initial value is still stored under 1, hence a frame of two.
  EXPECT_EQ(g->initialValues.front().first, 1u);
  EXPECT_EQ(g->FrameSize(), 2u);
  EXPECT_EQ(gReports, std::vector<std::string>{"Duplicitni jmeno parametru nebo lokalni promene a funkce g"});

  // Such a function runs without touching anything past its frame; the parameter keeps the
  // argument.
  ScriptConstant result;
  // Slot 0 holds the argument 7 and the initial value 5 goes to slot 1, so returning slot 0 gives
  // 7.
  EXPECT_EQ(g->Call(&context, &result, List({Lit(7)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 7);
  // Three values for the three parameters of f, the repeated one included: the second value lands
  // in slot 1, which no name refers to.
  ScriptConstant values[] = {I(1), I(2), I(3), ScriptConstant()};
  EXPECT_EQ(f->CallWithValues(&context, &result, values), kScriptNormal);
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST_F(FunctionTest, ArgumentsBeyondTheParametersAreNotEvaluated) {
  auto f = BuildFunctionWithParams("f", Names({"a"}), nullptr, List({Return(Slot(0))}));
  ScriptConstant result;
  // One parameter, so only the first tick runs: 10 + 5 = 15. The other two would add "tick20" and
  // "tick30" to the trace.
  EXPECT_EQ(f->Call(&context, &result, List({Tick(10, {Lit(5)}), Tick(20), Tick(30)})), kScriptNormal);
  EXPECT_EQ(gTrace, std::vector<std::string>{"tick10"});
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, 15);
}

TEST_F(FunctionTest, MissingArgumentsLeaveTheParameterUnspecified) {
  auto f = BuildFunctionWithParams("f", Names({"a", "b"}), nullptr, List({Return(Slot(1))}));
  for (bool withList : {true, false}) {
    gReports.clear();
    ScriptConstant result;
    // A list that is too short and no list at all must have the same effect on the parameter that
    // is read.
    ScriptControlCode code =
        withList ? f->Call(&context, &result, List({Lit(1)})) : f->Call(&context, &result, nullptr);
    EXPECT_EQ(code, kScriptNormal);
    EXPECT_EQ(result.type, uint32_t{kValueUnspecified});
    // A frame variable has no name and no position.
    EXPECT_EQ(gReports, std::vector<std::string>{"Cteni neinicializovane promenne  "}) << withList;
  }
  // The 6 stands after an unspecified value to show that reading stops there: a gets 4, and b
  // stays unspecified instead of taking the 6.
  ScriptConstant values[] = {I(4), ScriptConstant(), I(6), ScriptConstant()};
  ScriptConstant result;
  gReports.clear();
  EXPECT_EQ(f->CallWithValues(&context, &result, values), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueUnspecified}) << "an unspecified value ends the array";
  EXPECT_EQ(gReports.size(), 1u);
}

TEST_F(FunctionTest, ArgumentsArriveAsPlainValues) {
  auto global = Adopt(new ScriptScriptVariable(0, "g", nullptr));
  global->value = S("text");
  auto inner = Adopt(new ScriptScriptVariable(0, "inner", nullptr));
  inner->value = I(3);
  auto outer = Adopt(new ScriptScriptVariable(0, "outer", nullptr));
  // outer refers to inner and inner holds 3, so resolving the argument takes two steps.
  outer->value = ScriptConstant(cRefPtr<ScriptObject>(inner.Get()), false);
  auto literal = Lit(I(8));
  auto array = Adopt(new ScriptAutomaticBodkable);

  struct Case {
    ScriptConstant argument;
    ScriptConstant expected;
  };
  // The first three cases end at the plain value behind the reference. A reference to no object
  // arrives as Integer 0, and an object that is neither variable nor literal, the array, arrives
  // as itself.
  const Case cases[] = {
      {ScriptConstant(cRefPtr<ScriptObject>(global.Get()), true), S("text")},
      {ScriptConstant(cRefPtr<ScriptObject>(outer.Get()), true), I(3)}, // resolved until plain
      {ScriptConstant(cRefPtr<ScriptObject>(literal.Get()), true), I(8)},
      {ScriptConstant(cRefPtr<ScriptObject>(), true), I(0)},
      {ScriptConstant(cRefPtr<ScriptObject>(array.Get()), false), ScriptConstant(array, false)},
  };
  auto f = BuildFunctionWithParams("f", Names({"a"}), nullptr, List({Return(Slot(0))}));
  for (const Case& c : cases) {
    ScriptConstant result;
    ASSERT_EQ(f->Call(&context, &result, List({Lit(c.argument)})), kScriptNormal);
    EXPECT_EQ(result.type, c.expected.type);
    // Neither value being less than the other stands for equality; the type is compared separately
    // before.
    EXPECT_FALSE(result < c.expected || c.expected < result) << PrintScriptValue(result);
  }
  EXPECT_EQ(outer->value.objectValue.Get(), inner.Get()) << "the caller's variables are not changed";

  // A variable that refers to itself ends the resolution instead of looping.
  auto self = Adopt(new ScriptScriptVariable(0, "self", nullptr));
  // The variable's value is the variable itself. A resolution that followed references until it
  // met a plain value would not end here; the call must give back the reference as it is.
  self->value = ScriptConstant(cRefPtr<ScriptObject>(self.Get()), false);
  ScriptConstant result;
  EXPECT_EQ(f->Call(&context, &result, List({Lit(ScriptConstant(cRefPtr<ScriptObject>(self.Get()), true))})),
            kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), self.Get());
  self->value.Reset(); // break the cycle
}

TEST_F(FunctionTest, ResultStaysAsHandedInWithoutReturnAndCodesEndAtTheCall) {
  struct Case {
    const char* what;
    cRefPtr<ScriptExpressionList> body;
    ScriptControlCode code;
    int32_t result;
  };
  // The results tell three situations apart: 77 means that the caller's value was not touched, 5
  // or 6 that a return wrote it, and -1 that a sole return evaluated its expression straight into
  // it. In "return then error" the return ends the list, so the error is not reached.
  const Case cases[] = {
      {"no body", nullptr, kScriptNormal, 77},
      {"no return", List({Lit(1), Lit(2)}), kScriptNormal, 77},
      {"return", List({Return(Lit(5)), Lit(9)}), kScriptNormal, 5},
      {"stray break", List({Adopt<ScriptExpression>(new ScriptCommandBreak)}), kScriptNormal, 77},
      {"stray continue", List({Adopt<ScriptExpression>(new ScriptCommandContinue)}), kScriptNormal, 77},
      {"error", List({Adopt<ScriptExpression>(new Answer(kScriptError))}), kScriptError, 77},
      {"return then error", List({Return(Lit(6)), Adopt<ScriptExpression>(new Answer(kScriptError))}),
       kScriptNormal, 6},
      // A body of one return writes straight into the result; these end as the list would.
      {"one statement, no return", List({Lit(1)}), kScriptNormal, 77},
      {"sole return", List({Return(Lit(5))}), kScriptNormal, 5},
      {"sole return, failing", List({Return(Adopt<ScriptExpression>(new Answer(kScriptError)))}), kScriptError,
       -1},
      {"sole return, breaking", List({Return(Adopt<ScriptExpression>(new Answer(kScriptBreak)))}),
       kScriptNormal, -1},
      // Its report fills the body's own value, as in a list of more statements.
      {"sole return without its expression", List({Adopt<ScriptExpression>(new ScriptCommandReturn)}),
       kScriptError, 77},
  };
  for (const Case& c : cases) {
    auto f = BuildFunctionNoParams("f", nullptr, c.body);
    // Starts at 77, with the mark set, so that a result left alone can be told from one that was
    // written.
    ScriptConstant result = I(77);
    result.mark = 1;
    EXPECT_EQ(f->Call(&context, &result, nullptr), c.code) << c.what;
    EXPECT_EQ(result.intValue, c.result) << c.what;
    // During the call this points to the caller's result. It must be null again whatever way the
    // call ended, since the caller's variable may be gone by the next one.
    EXPECT_EQ(f->resultValue, nullptr) << c.what;
  }
  // The missing expression is reported as the list reports it.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].rfind("Chybi cast prikazu", 0), 0u) << gReports[0];

  // Without a result value to fill, a sole return is the error of a return outside a function.
  gReports.clear();
  auto f = BuildFunctionNoParams("f", nullptr, List({Return(Lit(5))}));
  // A null result is allowed; the return then has nowhere to write and is treated as one outside a
  // function.
  EXPECT_EQ(f->Call(&context, nullptr, nullptr), kScriptError);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].rfind("Prikaz return mimo funkci", 0), 0u) << gReports[0];

  // A sole return of a parameter gives its value, also a text or an object, not the variable;
  // the kept frame is reset after the call.
  auto same = BuildFunctionWithParams("same", Names({"v"}), nullptr, List({Return(Slot(0))}));
  // The second element stays unspecified and so ends the array.
  ScriptConstant values[2];
  values[0].SetString("text");
  ScriptConstant result;
  EXPECT_EQ(same->CallWithValues(&context, &result, values), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueString});
  EXPECT_EQ(result.stringValue, "text");
  EXPECT_EQ(result.mark, 0);
  cRefPtr<ScriptObject> object = Adopt<ScriptObject>(new ScriptExpressionList);
  const ScriptConstant objects[] = {ScriptConstant(object, false), ScriptConstant()};
  EXPECT_EQ(same->CallWithValues(&context, &result, objects), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueObject});
  EXPECT_EQ(result.objectValue.Get(), object.Get());
  // The variable must not go on holding the object after the call; otherwise the kept frame would
  // prolong the life of the last argument.
  EXPECT_EQ(same->cachedFrame[0]->value.type, uint32_t{kValueUnspecified});
}

TEST_F(FunctionTest, RecursionGetsFreshFramesAndTheKeptFrameIsResetAfterwards) {
  // fact(n) { if (n < 2) { return 1; }; return n * fact(n - 1); }
  auto fact = BuildFunctionWithParams("fact", Names({"n"}), nullptr, nullptr);
  fact->body = List(
      {BuildIf(Bin<ScriptOpLT>(Slot(0), Lit(2)), List({Return(Lit(1))})),
       Return(Bin<ScriptOpMul>(Slot(0), CallOf(fact.Get(), List({Bin<ScriptOpSub>(Slot(0), Lit(1))}))))});

  ScriptConstant result;
  // The multiplication reads n only after the nested call returned, so a shared frame would
  // give 1 here.
  ASSERT_EQ(fact->Call(&context, &result, List({Lit(5)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 120);
  ASSERT_EQ(fact->cachedFrame.size(), 1u);
  // Remembered to compare with the frame after the second call; the variable object has to be the
  // same one, not just equal.
  ScriptScriptVariable* kept = fact->cachedFrame[0].Get();
  EXPECT_EQ(kept->value.type, uint32_t{kValueUnspecified});
  EXPECT_EQ(fact->callDepth, 0u);
  EXPECT_EQ(fact->resultValue, nullptr);
  // The nesting count is kept outside the function and the context, so it has to come back to zero
  // or later calls would reach the limit too early.
  EXPECT_EQ(ScriptCallNesting(), 0u);
  EXPECT_EQ(context.function, nullptr);
  EXPECT_EQ(context.frame, nullptr);
  EXPECT_EQ(context.frameSize, 0u);

  ScriptConstant again;
  ScriptConstant values[] = {I(4), ScriptConstant()};
  // The second run enters by way of values instead of an argument list and must treat frame and
  // recursion alike: 4 * 3 * 2 * 1 = 24.
  ASSERT_EQ(fact->CallWithValues(&context, &again, values), kScriptNormal);
  EXPECT_EQ(again.intValue, 24);
  EXPECT_EQ(fact->cachedFrame[0].Get(), kept) << "the outermost call reuses the kept frame";
}

// Records what the context looks like while the body runs.
struct ContextProbe {
  // Static because a native is a plain function without an object of its own; the test reads it
  // after the call has ended.
  static ScriptCallContext seen;
  static int32_t Native(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                        uint32_t) {
    // Copies the fields while the body runs. The frame pointer in the copy is later compared as an
    // address and not read through.
    seen = *context;
    return 0;
  }
};
ScriptCallContext ContextProbe::seen;

TEST_F(FunctionTest, InitialValuesRunInTheCalleesFrameInNameOrder) {
  auto probe = Adopt(new ScriptNativeFunctionCount(&ContextProbe::Native, 0));
  // f(a) { variable zeta := tick2; variable c := a + 1; variable alpha := tick1; return c; }
  auto f = BuildFunctionWithParams(
      "f", Names({"a"}),
      Locals({{"zeta", Tick(2)}, {"c", Bin<ScriptOpAdd>(Slot(0), Lit(1))}, {"alpha", Tick(1)}}),
      List({CallOf(probe.Get(), nullptr), Return(Slot(2))}));
  ASSERT_EQ(f->slotMap, (ScriptSlotMap{{"a", 0}, {"alpha", 1}, {"c", 2}, {"zeta", 3}}));

  ScriptConstant result;
  ASSERT_EQ(f->Call(&context, &result, List({Lit(41)})), kScriptNormal);
  // a holds 41 when c is computed as a + 1, and slot 2 is c.
  EXPECT_EQ(result.intValue, 42) << "the initial value read the callee's parameter";
  EXPECT_EQ(gTrace, (std::vector<std::string>{"tick1", "tick2"})) << "alpha before zeta";
  EXPECT_EQ(ContextProbe::seen.function, f.Get());
  // The outermost call works in the kept frame itself, not in a copy of it; the nested calls of a
  // recursion get frames of their own.
  EXPECT_EQ(ContextProbe::seen.frame, f->cachedFrame.data());
  EXPECT_EQ(ContextProbe::seen.frameSize, 4u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FunctionTest, AFailingArgumentOrInitialValueEndsTheCallEarly) {
  auto probe = Adopt(new ScriptNativeFunctionCount(&ContextProbe::Native, 0));
  auto failing = Adopt<ScriptExpression>(new Answer(kScriptError));
  struct Case {
    const char* what;
    cRefPtr<ScriptScriptFunction> function;
    cRefPtr<ScriptExpressionList> arguments;
  };
  // In the first case the argument 3 is already stored when the second one fails; in the second
  // case the parameter is filled and the local's value fails. Both must stop before the body's
  // tick.
  const Case cases[] = {
      {"argument", BuildFunctionWithParams("f", Names({"a", "b"}), nullptr, List({Tick(1)})),
       List({Lit(3), failing})},
      {"initial value", BuildFunctionWithParams("g", Names({"a"}), Locals({{"x", failing}}), List({Tick(1)})),
       List({Lit(3)})},
  };
  for (const Case& c : cases) {
    gTrace.clear();
    ScriptConstant result = I(12);
    EXPECT_EQ(c.function->Call(&context, &result, c.arguments), kScriptError) << c.what;
    EXPECT_TRUE(gTrace.empty()) << "the body does not run: " << c.what;
    // The -1 that the failing expression wrote does not reach the caller; the result is still the
    // 12 it was handed in with.
    EXPECT_EQ(result.intValue, 12) << c.what;
    EXPECT_EQ(c.function->callDepth, 0u);
    EXPECT_EQ(c.function->resultValue, nullptr);
    // Resetting is needed on the early way out too: a was filled with 3, and the next call without
    // an argument would otherwise find it there.
    for (auto& variable : c.function->cachedFrame)
      EXPECT_EQ(variable->value.type, uint32_t{kValueUnspecified}) << c.what;
    EXPECT_EQ(context.function, nullptr);
    EXPECT_EQ(context.frame, nullptr);
  }
  EXPECT_EQ(ScriptCallNesting(), 0u);
}

TEST_F(FunctionTest, CallDepthIsBoundedWithARuntimeError) {
  // down(n) { if (n < 1) { return 0; }; return down(n - 1); }
  auto down = BuildFunctionWithParams("down", Names({"n"}), nullptr, nullptr);
  down->body = List({BuildIf(Bin<ScriptOpLT>(Slot(0), Lit(1)), List({Return(Lit(0))})),
                     Return(CallOf(down.Get(), List({Bin<ScriptOpSub>(Slot(0), Lit(1))})))});

  ScriptConstant result;
  // down(n) opens n + 1 calls, for n, n - 1 and so on down to 0. Starting at the limit minus one
  // therefore opens exactly as many as the limit allows, and one more is too many.
  const int32_t deepest = static_cast<int32_t>(kScriptCallDepthLimit) - 1;
  EXPECT_EQ(down->Call(&context, &result, List({Lit(deepest)})), kScriptNormal)
      << "the limit itself is allowed";
  EXPECT_TRUE(gReports.empty());

  result = I(5);
  EXPECT_EQ(down->Call(&context, &result, List({Lit(deepest + 1)})), kScriptError);
  // The error passes up through all the open calls, yet it is reported once, where the limit was
  // met.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].rfind("Prilis hluboke vnoreni volani funkce down", 0), 0u) << gReports[0];
  EXPECT_EQ(gSaves, 1);
  EXPECT_EQ(down->callDepth, 0u);
  EXPECT_EQ(ScriptCallNesting(), 0u);
  EXPECT_EQ(down->resultValue, nullptr);
  // Counter, result pointer and kept frame must be restored on the error way as well, or the
  // function could not be called again.
  EXPECT_EQ(down->cachedFrame[0]->value.type, uint32_t{kValueUnspecified});

  // Endless recursion through two functions ends the same way.
  auto ping = Adopt(new ScriptScriptFunction("ping"));
  auto pong = Adopt(new ScriptScriptFunction("pong"));
  // Each body holds the other function by an uncounted pointer, so there is no ownership cycle;
  // both locals must live until the call has ended.
  ping->body = List({CallOf(pong.Get(), nullptr)});
  pong->body = List({CallOf(ping.Get(), nullptr)});
  gReports.clear();
  EXPECT_EQ(ping->Call(&context, &result, nullptr), kScriptError);
  EXPECT_EQ(gReports.size(), 1u);
  EXPECT_EQ(ScriptCallNesting(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Variables

TEST_F(FunctionTest, SetValueCopiesThePayloadOfTheTypeAndClearsTheRest) {
  auto object = Adopt(new ScriptAutomaticBodkable);
  ScriptConstant floatValue;
  floatValue.SetFloat(2.5f);
  struct Case {
    ScriptConstant before;
    ScriptConstant stored;
  };
  const Case cases[] = {
      {S("old"), I(4)},
      {I(4), S("new")},
      {ScriptConstant(object, false), floatValue},
      {S("x"), ScriptConstant(object, true)},
  };
  for (const Case& c : cases) {
    ScriptScriptVariable variable;
    // The first value fills one payload field so that the second can be seen to clear it: after
    // "old" and then 4, the text is empty and the integer is 4.
    variable.SetValue(&context, &c.before);
    variable.SetValue(&context, &c.stored);
    EXPECT_EQ(variable.value.type, c.stored.type);
    EXPECT_EQ(variable.value.mark, c.stored.mark);
    EXPECT_EQ(variable.value.stringValue, c.stored.type == kValueString ? "new" : "");
    EXPECT_EQ(variable.value.intValue, c.stored.type == kValueInteger ? 4 : 0);
    EXPECT_EQ(variable.value.floatValue, c.stored.type == kValueFloat ? 2.5f : 0.0f);
    EXPECT_EQ(variable.value.objectValue.Get(), c.stored.type == kValueObject ? object.Get() : nullptr);
  }
  // An unspecified value changes only type and mark.
  ScriptScriptVariable variable;
  ScriptConstant text = S("kept");
  variable.SetValue(&context, &text);
  ScriptConstant nothing;
  nothing.mark = 1;
  variable.SetValue(&context, &nothing);
  // The text is still there although the type says unspecified. Code that reads a variable
  // therefore has to go by the type and not by whether a payload field is empty.
  EXPECT_EQ(variable.value.type, uint32_t{kValueUnspecified});
  EXPECT_EQ(variable.value.mark, 1);
  EXPECT_EQ(variable.value.stringValue, "kept");
}

// Passed as a ScriptScript pointer by a cast; only LookupFake, which casts it back, may read
// through it.
struct FakeScript {
  const char* source;
};
bool LookupFake(const ScriptScript* script, const char** source, std::string* name) {
  *source = reinterpret_cast<const FakeScript*>(script)->source;
  *name = "test.scr";
  return true;
}

TEST_F(FunctionTest, ReadingAVariable) {
  ScriptScriptVariable variable(2, "x", nullptr);
  EXPECT_EQ(variable.kindCode, uint32_t{kKindScriptVariable});
  EXPECT_EQ(variable.flags, 2u);
  EXPECT_EQ(variable.Describe(), "Script variable");
  // Asking for the truth of an unspecified variable gives false without a report, unlike Evaluate;
  // the empty gReports further down covers this call too.
  EXPECT_FALSE(variable.IsTrue(&context));
  ScriptConstant marked = I(3);
  marked.mark = 1;
  variable.SetValue(&context, &marked);
  ScriptConstant result = S("old");
  EXPECT_EQ(variable.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, 3);
  // The stored value has mark 1 and the read gives 0. The old text is cleared as well, so nothing
  // of the former result is left.
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(result.stringValue, "");
  EXPECT_TRUE(variable.IsTrue(&context));
  EXPECT_TRUE(gReports.empty());

  // An unread variable of a running script: reported with its name and line, the read goes on.
  FakeScript script{"variable y;\nz := y;\n"};
  ScriptSourceLookup previous = SetScriptSourceLookup(&LookupFake);
  ScriptCallContext inScript;
  inScript.script = reinterpret_cast<ScriptScript*>(&script);
  ScriptScriptVariable unset(0, "y", nullptr);
  unset.sourceOffset = 0;
  result = I(1);
  result.mark = 1;
  EXPECT_EQ(unset.Evaluate(&inScript, &result), kScriptNormal);
  // Put back before the ASSERT below, which may leave the test early and would then leave the
  // lookup installed for the tests that follow.
  SetScriptSourceLookup(previous);
  EXPECT_EQ(result.type, uint32_t{kValueUnspecified});
  EXPECT_EQ(result.mark, 0);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "Cteni neinicializovane promenne y Na radku:1\n\"variable y;\"\n ^\n");
  EXPECT_EQ(gSaves, 1);
}

TEST_F(FunctionTest, ApplyInitialValueStoresWithoutResolvingAndClearsTheMark) {
  auto other = Adopt(new ScriptScriptVariable(0, "b", nullptr));
  other->value = I(9);
  // The initial value is a marked reference to b. Stored as it is, it makes a follow later changes
  // of b; the mark is dropped on the way in.
  ScriptScriptVariable a(0, "a", Lit(ScriptConstant(cRefPtr<ScriptObject>(other.Get()), true)));
  a.ApplyInitialValue(&context);
  EXPECT_EQ(a.value.type, uint32_t{kValueObject});
  EXPECT_EQ(a.value.objectValue.Get(), other.Get()) << "a reference to b, not b's value";
  EXPECT_EQ(a.value.mark, 0);

  ScriptScriptVariable none(0, "n", nullptr);
  // Without an initial value nothing is stored, and the variable stays unspecified.
  none.ApplyInitialValue(&context);
  EXPECT_EQ(none.value.type, uint32_t{kValueUnspecified});
}

// ---------------------------------------------------------------------------------------------
// Records

std::vector<cSerializable*> Prototypes() {
  // Static, so the returned pointers stay valid after the function ends and the loads of several
  // tests can share the objects.
  static ScriptScriptFunction function;
  static ScriptScriptVariable variable;
  static ScriptExpressionList list;
  static ScriptConstant constant;
  static ScriptCommandReturn ret;
  static ScriptNativeFunctionCount native;
  return {&function, &variable, &list, &constant, &ret, &native};
}

std::string ConstantRecord(uint32_t type, const std::string& payload, bool mark = false) {
  // Two version bytes, the object part, the mark and the type, then the payload. The payload has
  // to fit the type: type 1 goes with Str and type 2 with U32 here.
  return Bytes({1, 1}) + ObjectPart(-1, kKindConstant) + U32(mark ? 1 : 0) + U32(type) + payload;
}

TEST_F(FunctionTest, VariableRecordRoundTripsByteForByte) {
  auto variable = Adopt(new ScriptScriptVariable(1, "count", Lit(7)));
  variable->sourceOffset = 12;
  variable->value = S("hi");
  ArchiveRunner runner;
  cRefPtr<ScriptScriptVariable> ref = variable;
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, ref); });
  // After three version bytes and the object part come the flags, the name, the current value and
  // last the initial value. The value is a text without the mark; the literal 7 keeps its mark of
  // 1.
  const std::string expected = Str("ScriptScriptVariable") + Bytes({1, 1, 1}) +
                               ObjectPart(12, kKindScriptVariable) + U32(1) + Str("count") +
                               Str("ScriptConstant") + ConstantRecord(1, Str("hi")) + Str("ScriptConstant") +
                               ConstantRecord(2, U32(7), true);
  EXPECT_EQ(bytes, expected);

  cRefPtr<ScriptScriptVariable> loaded;
  ASSERT_EQ(runner.Load(bytes, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, loaded); }), 1);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->RefCount(), 1u);
  EXPECT_EQ(loaded->name, "count");
  EXPECT_EQ(loaded->flags, 1u);
  EXPECT_EQ(loaded->value.stringValue, "hi");
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, loaded); }), bytes);

  // Each of the three version bytes, and that of the ScriptObject part.
  const size_t name = Str("ScriptScriptVariable").size();
  for (size_t at : {name, name + 1, name + 2, name + 3}) {
    // The values on both sides of the valid 1: an older and a newer version must both be refused,
    // with the same code.
    for (int bad : {0, 2}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(bad);
      cRefPtr<ScriptScriptVariable> out;
      EXPECT_EQ(runner.Load(damaged, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, out); }), -10)
          << at;
    }
  }
}

// A native that saves the function it is given while that function runs.
struct SaveDuringCall {
  static ArchiveRunner* runner;
  static cRefPtr<ScriptScriptFunction> function;
  static std::string bytes;
  static int32_t Native(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
    // Runs while function is in the middle of a call, so the record is written with the depth
    // raised and a frame in place.
    bytes = runner->Save([](SerialArchive& a) { SerializeTypedRef(a, function); });
    return 0;
  }
};
ArchiveRunner* SaveDuringCall::runner = nullptr;
cRefPtr<ScriptScriptFunction> SaveDuringCall::function;
std::string SaveDuringCall::bytes;

TEST_F(FunctionTest, FunctionRecordRoundTripsAndLoadsWithoutCallState) {
  ArchiveRunner runner;
  auto saver = Adopt(new ScriptNativeFunctionCount(&SaveDuringCall::Native, 0));
  // The repeated a uses up number 1, so b has slot 2 and c slot 3. Gaps of this kind have to
  // survive saving and loading.
  auto f =
      BuildFunctionWithParams("f", Names({"a", "a", "b"}), Locals({{"c", Lit(1)}}), List({Return(Lit(4))}));
  f->sourceOffset = 3;
  gReports.clear();

  std::string bytes = runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, f); });
  // The numbers after the body are the count of names (3), a = 0, b = 2, c = 3, then the parameter
  // count (3), the count of initial values (1) and the slot of that value (3).
  const std::string plain = Str("ScriptScriptFunction") + ObjectPart(3, kKindScriptFunction) + Str("f") +
                            Str("ScriptExpressionList") + Bytes({1}) + ObjectPart(-1, kKindExpressionList) +
                            U32(1) + Str("ScriptCommandReturn") + Bytes({1, 1}) +
                            ObjectPart(-1, kKindCommandReturn) + Str("ScriptConstant") +
                            ConstantRecord(2, U32(4), true) + U32(3) + Str("a") + U32(0) + Str("b") + U32(2) +
                            Str("c") + U32(3) + U32(3) + U32(1) + U32(3) + Str("ScriptConstant") +
                            ConstantRecord(2, U32(1), true);
  EXPECT_EQ(bytes, plain) << "no version byte of its own: the ScriptObject part comes first";

  cRefPtr<ScriptScriptFunction> loaded;
  ASSERT_EQ(runner.Load(bytes, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, loaded); }), 1);
  EXPECT_EQ(loaded->slotMap, f->slotMap);
  EXPECT_EQ(loaded->parameterCount, 3u);
  // The size is not in the record; it is worked out again from the highest slot, 3, and gives 4.
  EXPECT_EQ(loaded->FrameSize(), 4u) << "the frame is sized from the slots when loading too";
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, loaded); }), bytes);
  ScriptConstant result;
  EXPECT_EQ(loaded->Call(&context, &result, nullptr), kScriptNormal);
  EXPECT_EQ(result.intValue, 4);

  // Written while a call runs (from its argument, once the frame is made and the depth
  // raised): reads back with no call in progress and no frame.
  SaveDuringCall::runner = &runner;
  SaveDuringCall::function = f;
  EXPECT_EQ(f->Call(&context, &result, List({CallOf(saver.Get(), nullptr)})), kScriptNormal);
  // The static reference would otherwise keep the function alive beyond the test.
  SaveDuringCall::function = nullptr;
  std::string duringCall = SaveDuringCall::bytes;
  // The same bytes as outside a call: depth, frame and result pointer have no place in the record.
  EXPECT_EQ(duringCall, bytes);
  cRefPtr<ScriptScriptFunction> fromCall;
  ASSERT_EQ(runner.Load(duringCall, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, fromCall); }),
            1);
  EXPECT_EQ(fromCall->callDepth, 0u);
  EXPECT_TRUE(fromCall->cachedFrame.empty());
  EXPECT_EQ(fromCall->resultValue, nullptr);
}

TEST_F(FunctionTest, LoadingRefusesBadVersionsAndSlots) {
  ArchiveRunner runner;
  // name, body, slot map entries, parameter count, initial values
  auto record = [](uint8_t version, std::vector<std::pair<std::string, uint32_t>> slots, uint32_t parameters,
                   std::vector<uint32_t> initialSlots) {
    // The version byte belongs to the object part, which is written out by hand here so that it
    // can be set to a wrong value. The body is left empty.
    std::string out = Str("ScriptScriptFunction") + Bytes({version}) + U32(0xFFFFFFFF) +
                      U32(kKindScriptFunction) + Str("") + Str("f") + Str("") +
                      U32(static_cast<uint32_t>(slots.size()));
    for (auto& [name, slot] : slots)
      out += Str(name) + U32(slot);
    out += U32(parameters) + U32(static_cast<uint32_t>(initialSlots.size()));
    for (uint32_t slot : initialSlots)
      out += U32(slot) + Str("ScriptConstant") + ConstantRecord(2, U32(0));
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  // Two names with three parameters allow slot 2, but with one parameter slot 3 is too far. One
  // name with one parameter allows an initial value in slot 1 and not in 2. The slot 0xFFFFFFFF
  // would wrap to a frame size of 0 when one is added in 32 bits, so it has to be refused as well.
  const Case cases[] = {
      {"valid", record(1, {{"a", 0}, {"b", 2}}, 3, {}), 1},
      {"valid repeated local", record(1, {{"a", 0}}, 1, {1}), 1},
      {"version 0", record(0, {{"a", 0}}, 1, {}), -10},
      {"version 2", record(2, {{"a", 0}}, 1, {}), -10},
      {"slot past the names", record(1, {{"a", 0}, {"b", 3}}, 1, {}), -10},
      {"initial value past the names", record(1, {{"a", 0}}, 1, {2}), -10},
      {"huge slot", record(1, {{"a", 0xFFFFFFFF}}, 1, {}), -10},
      {"huge parameter count", record(1, {{"a", 0}}, 0xFFFFFFF0, {}), -10},
  };
  for (const Case& c : cases) {
    cRefPtr<ScriptScriptFunction> out;
    EXPECT_EQ(runner.Load(c.bytes, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, out); }),
              c.code)
        << c.what;
    if (c.code == 1) {
      ASSERT_TRUE(out);
      // More values than some of the accepted functions have parameters. Running them shows that
      // the frame sized at loading covers the slots the record uses.
      ScriptConstant values[] = {I(1), I(2), I(3), ScriptConstant()};
      ScriptConstant result;
      EXPECT_EQ(out->CallWithValues(&context, &result, values), kScriptNormal) << c.what;
    }
  }
  // A body of another class than an expression list is refused.
  std::string wrongBody = Str("ScriptScriptFunction") + ObjectPart(-1, kKindScriptFunction) + Str("f") +
                          Str("ScriptConstant") + ConstantRecord(2, U32(0)) + U32(0) + U32(0) + U32(0);
  cRefPtr<ScriptScriptFunction> out;
  EXPECT_EQ(runner.Load(wrongBody, Prototypes(), [&](SerialArchive& a) { SerializeTypedRef(a, out); }), -2);
}

TEST_F(FunctionTest, ClassFrame) {
  ScriptScriptFunction function;
  ScriptScriptVariable variable;
  EXPECT_EQ(function.GetTypeName(), "ScriptScriptFunction");
  EXPECT_EQ(variable.GetTypeName(), "ScriptScriptVariable");
  // The qualified call goes past the virtual one and reaches the base class's own answer.
  EXPECT_EQ(static_cast<ScriptFunction&>(function).ScriptFunction::GetTypeName(), "ScriptFunction");
  EXPECT_EQ(static_cast<ScriptVariable&>(variable).ScriptVariable::GetTypeName(), "ScriptVariable");
  EXPECT_EQ(static_cast<ScriptVariable&>(variable).ScriptVariable::CreateInstance(), nullptr);
  for (cSerializable* prototype :
       {static_cast<cSerializable*>(&function), static_cast<cSerializable*>(&variable)}) {
    cSerializable* made = prototype->CreateInstance();
    auto* object = dynamic_cast<ScriptObject*>(made);
    ASSERT_NE(object, nullptr);
    // A created object starts with a count of zero and no owner, which is why it is returned
    // through DestroyInstance below.
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->kindCode, dynamic_cast<ScriptObject*>(prototype)->kindCode);
    prototype->DestroyInstance(made);
  }
  EXPECT_EQ(function.kindCode, uint32_t{kKindScriptFunction});
  // The description uses the name given by SetName. The constructor's name does not show in it:
  // the function built as "m" above describes itself as plain "Script function".
  function.SetName("f");
  EXPECT_EQ(function.Describe(), "Script function(f)");
}

} // namespace

}  // namespace functions_tests

// Statement nodes: the class table, control codes through lists, if, while, for and return,
// truth of conditions, the builders, the records and the refusal of damaged trees.
#include "scripting/statements.h"

#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/functions.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "utils/appservices.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace statements_tests {

using namespace scripttest;

namespace {

// ---------------------------------------------------------------------------------------------
// Test nodes

// A literal node (kind code 12), marked as the lexer marks literals.
cRefPtr<ScriptExpression> Int(int32_t value) {
  // The value is assigned into a fresh node instead of copy-constructing it, because a copy would
  // get kind code 0, while assignment leaves the 12 of the new node. Adopt then takes over the
  // creator's reference, so the returned pointer is the only owner.
  auto* node = new ScriptConstant;
  *node = ScriptConstant(value, true);
  return Adopt<ScriptExpression>(node);
}

std::string gTrace; // the tags of Step nodes in the order they were evaluated

// A node that appends its tag to gTrace, writes its value (unless unspecified) into the result
// and answers the codes of its list one per evaluation, the last one repeating.
class Step : public ScriptExpression {
public:
  // A step that is evaluated needs at least one code, since the last one is what repeats. An empty
  // list works only for a step that must not be reached, like "c" in the test of lists stopping at
  // a code.
  Step(std::string t, std::vector<ScriptControlCode> c = {kScriptNormal}, ScriptConstant v = ScriptConstant())
      : tag(std::move(t)), codes(std::move(c)), value(std::move(v)) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    gTrace += tag;
    if (evaluations >= kRunaway)
      return kScriptError; // a loop that should have ended fails instead of hanging the test
    // With the codes {normal, error} the first evaluation answers normal and the later ones error,
    // as the index stays at size - 1.
    ScriptControlCode code = codes[std::min(evaluations, codes.size() - 1)];
    ++evaluations;
    if (value.type != kValueUnspecified)
      *result = value;
    return code;
  }
  // Leaves a "?" in the trace. Expected traces such as "ct" have none, so they also prove that if,
  // while and for evaluate their condition and test the resulting value instead of asking the node
  // for its truth.
  bool IsTrue(ScriptCallContext*) override {
    gTrace += "?";
    return true;
  }
  std::string tag;
  std::vector<ScriptControlCode> codes;
  ScriptConstant value;
  size_t evaluations = 0;
  static constexpr size_t kRunaway = 1000;
};

cRefPtr<Step> MakeStep(std::string tag, std::vector<ScriptControlCode> codes = {kScriptNormal},
                       ScriptConstant value = ScriptConstant()) {
  return Adopt(new Step(std::move(tag), std::move(codes), std::move(value)));
}

// Stands in for a script variable (kind code 13): its Evaluate reads the value, without the mark.
class TestVariable : public ScriptExpression {
public:
  explicit TestVariable(ScriptConstant v) : value(std::move(v)) { kindCode = kKindScriptVariable; }
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    *result = value;
    result->mark = 0;
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return value.IsTrue(nullptr); }
  ScriptConstant value;
};

// Stands in for an identifier bound to a global name: the marked reference to the variable.
class NameOf : public ScriptExpression {
public:
  explicit NameOf(const cRefPtr<TestVariable>& v) : variable(v) {}
  // The result is an object value that holds the variable itself, not what the variable contains.
  // Code that needs the content has to resolve the reference first, as Assign does below, and a
  // bare name is true as a condition.
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    *result = ScriptConstant(cRefPtr<ScriptObject>(variable), true);
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return true; }
  cRefPtr<TestVariable> variable;
};

// Stands in for variable := expression: the assigned value is the result.
class Assign : public ScriptExpression {
public:
  Assign(const cRefPtr<TestVariable>& v, const cRefPtr<ScriptExpression>& e) : variable(v), expression(e) {}
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    ++evaluations;
    ScriptConstant value;
    // Goes into a local value, so on a failure neither the variable nor the caller's result has
    // been touched.
    ScriptControlCode code = expression->Evaluate(context, &value);
    if (code != kScriptNormal)
      return code;
    // Replaces a reference to a variable by the value behind it. Without this step an assignment
    // from a name would store the reference, and a later change of the other variable would show
    // through.
    ResolveConstantReference(context, &value);
    variable->value = value;
    *result = value;
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return true; }
  cRefPtr<TestVariable> variable;
  cRefPtr<ScriptExpression> expression;
  int evaluations = 0;
};

cRefPtr<TestVariable> Variable(ScriptConstant value) { return Adopt(new TestVariable(std::move(value))); }
cRefPtr<ScriptExpression> Name(const cRefPtr<TestVariable>& v) {
  return Adopt<ScriptExpression>(new NameOf(v));
}
// i < n
cRefPtr<ScriptExpression> Below(const cRefPtr<TestVariable>& v, int32_t n) {
  return Adopt<ScriptExpression>(new ScriptOpLT(Name(v), Int(n)));
}
// i := i + 1
cRefPtr<Assign> Increment(const cRefPtr<TestVariable>& v) {
  // Returns the Assign itself rather than a plain expression, so a test can read how often it was
  // evaluated. Each call builds new nodes; only the variable is shared.
  return Adopt(new Assign(v, Adopt<ScriptExpression>(new ScriptOpAdd(Name(v), Int(1)))));
}

cRefPtr<ScriptExpressionList> List(std::initializer_list<cRefPtr<ScriptExpression>> elements) {
  cRefPtr<ScriptExpressionList> list = Adopt(new ScriptExpressionList);
  for (const auto& e : elements)
    list->Append(e);
  return list;
}
cRefPtr<ScriptExpression> Break() { return Adopt<ScriptExpression>(new ScriptCommandBreak); }
cRefPtr<ScriptExpression> Continue() { return Adopt<ScriptExpression>(new ScriptCommandContinue); }
cRefPtr<ScriptExpression> Return(const cRefPtr<ScriptExpression>& e) {
  return Adopt<ScriptExpression>(new ScriptCommandReturn(e));
}
cRefPtr<ScriptExpression> If(const cRefPtr<ScriptExpression>& c, const cRefPtr<ScriptExpressionList>& t,
                             const cRefPtr<ScriptExpressionList>& e = nullptr) {
  return BuildIfElse(c, t, e);
}

// ---------------------------------------------------------------------------------------------
// Error capture

std::vector<std::string> gReports;
int gSaves = 0;

// Takes the place of the real message box: it keeps the text and answers OK at once, so a reported
// error neither opens a window nor waits for a user.
int CaptureBox(const char* text, const char*, uint32_t) {
  gReports.push_back(text);
  return platform::kIdOk;
}

struct StatementsTest : testing::Test {
  fixtures::TempDirectory dir; // scripterr.log lands here
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;

  // Trace, reports and save count are globals, so they are emptied here or one test's entries
  // would turn up in the next. The previous box sink is kept because TearDown has to put it back.
  void SetUp() override {
    gTrace.clear();
    gReports.clear();
    gSaves = 0;
    previousBox = platform::SetMessageBoxSink(&CaptureBox);
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
  }
  void TearDown() override {
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
  }
};

// ---------------------------------------------------------------------------------------------
// The class table

struct ClassRow {
  std::function<ScriptObject*()> make;
  const char* typeName;
  uint32_t kind;
  const char* label;
};

template <typename T> ClassRow Row(const char* typeName, uint32_t kind, const char* label) {
  return {[] { return new T; }, typeName, kind, label};
}

// The table is built on the first call and then shared. The record tests also take their
// prototypes from it, so a statement class added here can be loaded there without further work.
const std::vector<ClassRow>& Classes() {
  static const std::vector<ClassRow> rows = {
      Row<ScriptCommandIf>("ScriptCommandIf", 31, "Command if"),
      Row<ScriptCommandWhile>("ScriptCommandWhile", 32, "Command while"),
      Row<ScriptCommandFor>("ScriptCommandFor", 33, "Command for"),
      Row<ScriptCommandBreak>("ScriptCommandBreak", 34, "Command break"),
      Row<ScriptCommandContinue>("ScriptCommandContinue", 35, "Command continue"),
      Row<ScriptCommandReturn>("ScriptCommandReturn", 36, "Command return"),
      Row<ScriptExpressionList>("ScriptExpressionList", 11, "List of expressions"),
      Row<ScriptStringList>("ScriptStringList", 2, "Script object"),
      Row<ScriptTmp1>("ScriptTmp1", 3, "Tmp"),
  };
  return rows;
}

TEST_F(StatementsTest, EveryClassHasItsKindCodeLabelAndTypeName) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.typeName);
    cRefPtr<ScriptObject> node = Adopt(row.make());
    EXPECT_EQ(node->RefCount(), 1u);
    EXPECT_EQ(node->kindCode, row.kind);
    EXPECT_EQ(node->sourceOffset, -1);
    EXPECT_EQ(node->text, "");
    EXPECT_EQ(node->GetTypeName(), row.typeName);
    EXPECT_EQ(node->Describe(), row.label);
    node->SetName("n");
    EXPECT_EQ(node->Describe(), std::string(row.label) + "(n)");

    // CreateInstance hands out an object with a count of 0, where new starts at 1. Adopt would
    // take over a reference that doesn't exist, so the instance goes back through DestroyInstance.
    cSerializable* instance = node->CreateInstance();
    auto* object = dynamic_cast<ScriptObject*>(instance);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->kindCode, row.kind);
    EXPECT_EQ(instance->GetTypeName(), row.typeName);
    node->DestroyInstance(instance);
  }
}

// The steps that stand as conditions of if and while have the value 0 and would be false if
// evaluated. The statements are true all the same, and the empty trace shows that neither Evaluate
// nor IsTrue of a child was called.
TEST_F(StatementsTest, StatementsAreTrueWithoutEvaluatingAnything) {
  std::vector<cRefPtr<ScriptExpression>> statements = {
      If(MakeStep("c", {kScriptNormal}, I(0)), List({MakeStep("t")}), List({MakeStep("e")})),
      BuildWhile(MakeStep("c", {kScriptNormal}, I(0)), List({MakeStep("b")})),
      BuildFor(MakeStep("i"), MakeStep("c"), MakeStep("s"), List({MakeStep("b")})),
      Return(MakeStep("r")),
      Break(),
      Continue(),
  };
  for (auto& statement : statements) {
    SCOPED_TRACE(statement->GetTypeName());
    EXPECT_TRUE(statement->IsTrue(&context));
  }
  EXPECT_EQ(gTrace, "");
}

TEST_F(StatementsTest, DefaultNodesHoldNothing) {
  ScriptCommandIf ifNode;
  EXPECT_FALSE(ifNode.condition || ifNode.thenList || ifNode.elseList);
  EXPECT_EQ(ifNode.conditionValue.type, kValueUnspecified);
  ScriptCommandFor forNode;
  EXPECT_FALSE(forNode.init || forNode.condition || forNode.step || forNode.body);
  ScriptTmp1 tmp;
  EXPECT_FALSE(tmp.locals || tmp.statements);
  EXPECT_TRUE(ScriptExpressionList().IsEmpty());
  EXPECT_TRUE(ScriptStringList().names.empty());
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(StatementsTest, ListsPrependAndKeepTheirOrder) {
  // The compiler builds a, b, c from the back.
  ScriptStringList names("c");
  names.Prepend("b");
  names.Prepend("a");
  EXPECT_EQ(names.names, (std::list<std::string>{"a", "b", "c"}));

  cRefPtr<ScriptExpressionList> list = Adopt(new ScriptExpressionList(MakeStep("c")));
  list->Prepend(MakeStep("b"));
  list->Prepend(MakeStep("a"));
  list->Prepend(nullptr); // no element is ever null
  EXPECT_EQ(list->Count(), 3u);
  ScriptConstant value;
  EXPECT_EQ(list->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(gTrace, "abc");
}

// The mark is cleared even when there is nothing to evaluate: the empty list leaves the integer 5
// but turns its mark from 1 to 0. With elements, the later 2 overwrites the 1, and the literal's
// mark doesn't get out.
TEST_F(StatementsTest, AListHasTheValueOfItsLastElementAndClearsTheMark) {
  ScriptConstant value = ScriptConstant(5, true);
  EXPECT_EQ(List({})->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(value.type, kValueInteger); // an empty list leaves the value
  EXPECT_EQ(value.intValue, 5);
  EXPECT_EQ(value.mark, 0);

  value = ScriptConstant(5, true);
  EXPECT_EQ(List({Int(1), Int(2)})->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(value.intValue, 2);
  EXPECT_EQ(value.mark, 0);
}

// Each of the four codes ends the list after b, so c isn't reached. The value is then b's 2
// although b didn't finish normally, and the mark is still cleared. The list doesn't interpret the
// code; it leaves that to the loop or call around it.
TEST_F(StatementsTest, AListStopsAtTheFirstNonZeroCodeAndPassesItUp) {
  for (ScriptControlCode code : {kScriptBreak, kScriptContinue, kScriptReturn, kScriptError}) {
    SCOPED_TRACE(code);
    gTrace.clear();
    ScriptConstant value = ScriptConstant(9, true);
    cRefPtr<ScriptExpressionList> list =
        List({MakeStep("a", {kScriptNormal}, I(1)), MakeStep("b", {code}, I(2)), MakeStep("c", {}, I(3))});
    EXPECT_EQ(list->Evaluate(&context, &value), code);
    EXPECT_EQ(gTrace, "ab");
    EXPECT_EQ(value.intValue, 2);
    EXPECT_EQ(value.mark, 0);
  }
}

// Only the error code forces false: with an error the value 1 counts as false, while a break with
// the same value is true, and a return with 0 is false because of its 0.
TEST_F(StatementsTest, TheTruthOfAListIsThatOfItsValueUnlessItFailed) {
  struct Case {
    std::vector<ScriptControlCode> lastCode;
    ScriptConstant lastValue;
    bool expected;
  };
  const Case cases[] = {
      {{kScriptNormal}, I(0), false},  {{kScriptNormal}, I(3), true}, {{kScriptNormal}, S("0"), true},
      {{kScriptNormal}, S(""), false}, {{kScriptError}, I(1), false}, {{kScriptBreak}, I(1), true},
      {{kScriptReturn}, I(0), false},
  };
  for (const Case& c : cases) {
    cRefPtr<ScriptExpressionList> list = List({MakeStep("a", c.lastCode, c.lastValue)});
    EXPECT_EQ(list->IsTrue(&context), c.expected)
        << PrintScriptValue(c.lastValue) << " code " << c.lastCode[0];
  }
  EXPECT_FALSE(List({})->IsTrue(&context)); // unspecified
}

// ---------------------------------------------------------------------------------------------
// if

TEST_F(StatementsTest, IfRunsTheBranchItsConditionPicks) {
  struct Case {
    int32_t condition;
    bool withElse;
    const char* trace;
    int32_t value; // 99: the caller's value was left as it was
  };
  const Case cases[] = {{1, true, "ct", 1}, {0, true, "ce", 2}, {1, false, "ct", 1}, {0, false, "c", 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    gTrace.clear();
    cRefPtr<ScriptExpression> node =
        If(MakeStep("c", {kScriptNormal}, I(c.condition)), List({MakeStep("t", {kScriptNormal}, I(1))}),
           c.withElse ? List({MakeStep("e", {kScriptNormal}, I(2))}) : nullptr);
    // 99 is a value neither branch produces, and it is marked. With a false condition and no else
    // it survives, but its mark is cleared all the same.
    ScriptConstant value = ScriptConstant(99, true);
    EXPECT_EQ(node->Evaluate(&context, &value), kScriptNormal);
    EXPECT_EQ(gTrace, c.trace);
    EXPECT_EQ(value.intValue, c.value);
    EXPECT_EQ(value.mark, 0);
  }
}

// An if doesn't handle any of these codes itself. A break from its branch has to reach the loop
// around it, and a return the running function, so swallowing a code here would break both.
TEST_F(StatementsTest, IfPassesTheCodesOfItsBranchAndOfAFailingConditionUp) {
  for (ScriptControlCode code : {kScriptBreak, kScriptContinue, kScriptReturn, kScriptError}) {
    SCOPED_TRACE(code);
    gTrace.clear();
    ScriptConstant value;
    EXPECT_EQ(If(Int(1), List({MakeStep("t", {code})}))->Evaluate(&context, &value), code);
    EXPECT_EQ(gTrace, "t");

    // A condition that answers a code (an error, or a statement standing as the condition)
    // ends the if before either branch.
    gTrace.clear();
    EXPECT_EQ(If(MakeStep("c", {code}, I(1)), List({MakeStep("t")}), List({MakeStep("e")}))
                  ->Evaluate(&context, &value),
              code);
    EXPECT_EQ(gTrace, "c");
  }
}

// A name evaluates to a reference, and a reference to an existing object is true, so the 0 in x
// isn't looked at. The comparison works on the value behind the reference; 0 == 1 is false and
// picks the else-block.
TEST_F(StatementsTest, ABareVariableAsConditionIsTrueButAComparisonTestsItsValue) {
  cRefPtr<TestVariable> x = Variable(I(0));
  ScriptConstant value;
  EXPECT_EQ(If(Name(x), List({MakeStep("t")}), List({MakeStep("e")}))->Evaluate(&context, &value),
            kScriptNormal);
  EXPECT_EQ(gTrace, "t"); // the reference to x is an object, whatever x holds

  gTrace.clear();
  cRefPtr<ScriptExpression> equalsOne = Adopt<ScriptExpression>(new ScriptOpEQ(Name(x), Int(1)));
  EXPECT_EQ(If(equalsOne, List({MakeStep("t")}), List({MakeStep("e")}))->Evaluate(&context, &value),
            kScriptNormal);
  EXPECT_EQ(gTrace, "e");

  gTrace.clear();
  EXPECT_EQ(BuildWhile(Name(x), List({MakeStep("b"), Break()}))->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(gTrace, "b");
}

// ---------------------------------------------------------------------------------------------
// while

TEST_F(StatementsTest, WhileTestsBeforeEachIteration) {
  // The condition is tested with i = 0, 1, 2 and 3; the first three are true, so the increment
  // runs three times. The second loop uses the same i, still 3, and therefore fails its first
  // test.
  cRefPtr<TestVariable> i = Variable(I(0));
  cRefPtr<Assign> increment = Increment(i);
  ScriptConstant value = ScriptConstant(7, true);
  EXPECT_EQ(BuildWhile(Below(i, 3), List({increment}))->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(increment->evaluations, 3);
  EXPECT_EQ(i->value.intValue, 3);
  EXPECT_EQ(value.intValue, 3); // the last statement's value
  EXPECT_EQ(value.mark, 0);

  // A false first test runs nothing and leaves the value.
  value = ScriptConstant(7, false);
  EXPECT_EQ(BuildWhile(Below(i, 3), List({increment}))->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(increment->evaluations, 3);
  EXPECT_EQ(value.intValue, 7);
}

// The first iteration makes i 1, skips the if and reaches b. The second makes it 2 and runs the
// statement ahead of b. The loop consumes the break and answers normal, but passes the return code
// on so that outer statements end too.
TEST_F(StatementsTest, BreakAndReturnInsideAnIfEndTheLoop) {
  cRefPtr<TestVariable> i = Variable(I(0));
  struct Case {
    cRefPtr<ScriptExpression> statement;
    ScriptControlCode expected;
    const char* trace;
  };
  const Case cases[] = {{Break(), kScriptNormal, "b"}, {MakeStep("r", {kScriptReturn}), kScriptReturn, "br"}};
  for (const Case& c : cases) {
    i->value = I(0);
    gTrace.clear();
    cRefPtr<ScriptExpression> ifTwo =
        If(Adopt<ScriptExpression>(new ScriptOpEQ(Name(i), Int(2))), List({c.statement}));
    cRefPtr<ScriptExpression> loop = BuildWhile(Int(1), List({Increment(i), ifTwo, MakeStep("b")}));
    ScriptConstant value;
    EXPECT_EQ(loop->Evaluate(&context, &value), c.expected);
    EXPECT_EQ(i->value.intValue, 2);
    EXPECT_EQ(gTrace, c.trace); // one full iteration before the one that ended it
  }
}

// Both codes cut the body short before y, yet the condition is tested again and the loop answers
// normal at the end. The increment has to stand before x: placed after it, i would stay 0 and the
// condition would never become false.
TEST_F(StatementsTest, AnErrorOrContinueInTheBodyEndsOnlyTheCurrentIteration) {
  for (ScriptControlCode code : {kScriptContinue, kScriptError}) {
    SCOPED_TRACE(code);
    gTrace.clear();
    cRefPtr<TestVariable> i = Variable(I(0));
    cRefPtr<ScriptExpression> loop =
        BuildWhile(Below(i, 3), List({Increment(i), MakeStep("x", {code}), MakeStep("y")}));
    ScriptConstant value;
    EXPECT_EQ(loop->Evaluate(&context, &value), kScriptNormal);
    EXPECT_EQ(gTrace, "xxx");
    EXPECT_EQ(i->value.intValue, 3);
  }
}

// The condition has the value 1, so it would be true if its code were ignored. The code is looked
// at first and becomes the answer of the loop.
TEST_F(StatementsTest, AFailingConditionEndsTheLoopWithItsCode) {
  ScriptConstant value;
  EXPECT_EQ(
      BuildWhile(MakeStep("c", {kScriptError}, I(1)), List({MakeStep("b")}))->Evaluate(&context, &value),
      kScriptError);
  EXPECT_EQ(gTrace, "c");

  // The second test fails: one iteration ran.
  gTrace.clear();
  EXPECT_EQ(BuildWhile(MakeStep("c", {kScriptNormal, kScriptError}, I(1)), List({MakeStep("b")}))
                ->Evaluate(&context, &value),
            kScriptError);
  EXPECT_EQ(gTrace, "cbc");
}

// A condition that is true on its first two tests only.
class Countdown : public Step {
public:
  Countdown() : Step("c") {}
  ScriptControlCode Evaluate(ScriptCallContext* c, ScriptConstant* result) override {
    // evaluations grows only inside Step::Evaluate, so the value has to be chosen before that
    // call. It is 0 and 1 for the two true tests and 2 for the false one.
    value = I(evaluations < 2 ? 1 : 0);
    return Step::Evaluate(c, result);
  }
};

// BuildWhile stores the empty block as a null body, which the loop has to cope with. Two true
// tests and the false one make three c's. The caller's 1 stays although the last condition value
// was 0, so that value isn't handed out.
TEST_F(StatementsTest, AnEmptyBodyStillLoopsOnItsCondition) {
  cRefPtr<ScriptCommandWhile> loop = BuildWhile(Adopt<ScriptExpression>(new Countdown), List({}));
  EXPECT_EQ(loop->body, nullptr);
  ScriptConstant value = ScriptConstant(1, false);
  EXPECT_EQ(loop->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(gTrace, "ccc");
  EXPECT_EQ(value.intValue, 1);
}

// ---------------------------------------------------------------------------------------------
// for

TEST_F(StatementsTest, ContinueInAForBodyStillRunsTheStep) {
  // i starts at 5, so without the init the first test would already fail. Continue ends the body
  // before x but not the step, which raises i to 3 in three rounds; if it were skipped, i would
  // stay 0 and the loop would not end.
  cRefPtr<TestVariable> i = Variable(I(5));
  cRefPtr<Assign> init = Adopt(new Assign(i, Int(0)));
  cRefPtr<Assign> step = Increment(i);
  cRefPtr<ScriptExpression> loop = BuildFor(init, Below(i, 3), step, List({Continue(), MakeStep("x")}));
  ScriptConstant value = ScriptConstant(8, true);
  EXPECT_EQ(loop->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(init->evaluations, 1);
  EXPECT_EQ(step->evaluations, 3);
  EXPECT_EQ(i->value.intValue, 3);
  EXPECT_EQ(gTrace, "");
  EXPECT_EQ(value.intValue, 8); // continue leaves the caller's value
  EXPECT_EQ(value.mark, 0);
}

TEST_F(StatementsTest, AForWithEmptyHeaderPartsRunsUntilBreakOrReturn) {
  // The compiler's form of for (;;): three Integer constants 1. The step's value does not end it.
  cRefPtr<TestVariable> i = Variable(I(0));
  // i is raised before this test, so the step runs after i = 1, 2 and 3, and the break at 4 comes
  // ahead of it. That gives three s's, each with the value 0, which would end the loop if the
  // step's value were taken for the condition.
  cRefPtr<ScriptExpression> stop =
      If(Adopt<ScriptExpression>(new ScriptOpEQ(Name(i), Int(4))), List({Break()}));
  ScriptConstant value;
  EXPECT_EQ(BuildFor(Int(1), Int(1), Int(1), List({MakeStep("b"), Break()}))->Evaluate(&context, &value),
            kScriptNormal);
  EXPECT_EQ(gTrace, "b");

  gTrace.clear();
  cRefPtr<ScriptExpression> zeroStep = MakeStep("s", {kScriptNormal}, I(0));
  EXPECT_EQ(BuildFor(Int(1), Int(1), zeroStep, List({Increment(i), stop}))->Evaluate(&context, &value),
            kScriptNormal);
  EXPECT_EQ(i->value.intValue, 4);
  EXPECT_EQ(gTrace, "sss");

  gTrace.clear();
  EXPECT_EQ(
      BuildFor(Int(1), Int(1), Int(1), List({MakeStep("r", {kScriptReturn})}))->Evaluate(&context, &value),
      kScriptReturn);
  EXPECT_EQ(gTrace, "r");
}

// A code from init, condition or step ends the loop at once, and the trace tells how far it got:
// "icbs" is one whole round whose step failed. In the last row the break comes from the condition,
// not the body, so it is passed on instead of being turned into normal.
TEST_F(StatementsTest, ForAnswersTheCodeOfAFailingHeaderPartAtOnce) {
  struct Case {
    std::vector<ScriptControlCode> init, condition, step;
    const char* trace;
    ScriptControlCode expected;
  };
  const std::vector<ScriptControlCode> ok = {kScriptNormal};
  const Case cases[] = {
      {{kScriptError}, ok, ok, "i", kScriptError},
      {ok, {kScriptError}, ok, "ic", kScriptError},
      {ok, ok, {kScriptError}, "icbs", kScriptError},
      // A statement's code from a later test ends the loop too, break included.
      {ok, {kScriptNormal, kScriptBreak}, ok, "icbsc", kScriptBreak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    gTrace.clear();
    cRefPtr<ScriptExpression> loop = BuildFor(MakeStep("i", c.init), MakeStep("c", c.condition, I(1)),
                                              MakeStep("s", c.step), List({MakeStep("b")}));
    ScriptConstant value;
    EXPECT_EQ(loop->Evaluate(&context, &value), c.expected);
    EXPECT_EQ(gTrace, c.trace);
  }
}

// An error in the body is treated like continue: y is skipped, the step still raises i from 0 to
// 3, and the loop answers normal.
TEST_F(StatementsTest, AnErrorInAForBodyGoesOnWithTheStep) {
  cRefPtr<TestVariable> i = Variable(I(0));
  cRefPtr<ScriptExpression> loop =
      BuildFor(Int(1), Below(i, 3), Increment(i), List({MakeStep("x", {kScriptError}), MakeStep("y")}));
  ScriptConstant value;
  EXPECT_EQ(loop->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(gTrace, "xxx");
}

TEST_F(StatementsTest, ALoadedForSkipsNullPartsAndANullConditionIsAlwaysTrue) {
  // Only an archive makes these; the step's 0 does not stand in for the missing condition.
  cRefPtr<ScriptCommandFor> loop = Adopt(new ScriptCommandFor);
  // With no condition only the break can end this loop. The body raises i to 1, 2 and 3; the step
  // follows the first two rounds, and the break comes before the third, hence "ss".
  cRefPtr<TestVariable> i = Variable(I(0));
  loop->step = MakeStep("s", {kScriptNormal}, I(0));
  loop->body =
      List({Increment(i), If(Adopt<ScriptExpression>(new ScriptOpEQ(Name(i), Int(3))), List({Break()}))});
  ScriptConstant value;
  EXPECT_EQ(loop->Evaluate(&context, &value), kScriptNormal);
  EXPECT_EQ(i->value.intValue, 3);
  EXPECT_EQ(gTrace, "ss");
}

// ---------------------------------------------------------------------------------------------
// return, break, continue

struct ReturnTest : StatementsTest {
  ScriptScriptFunction function;
  ScriptConstant target; // the value the caller of the running function handed in

  void SetUp() override {
    StatementsTest::SetUp();
    // Return writes its value through this pointer. The object pointed to has to outlive the
    // evaluation, which it does as a member of the fixture.
    function.resultValue = &target;
    context.function = &function;
  }
};

// Return fills two places, the function's result and the caller's value. Both get the 7 held by x
// rather than the reference that the name evaluates to, so the result doesn't depend on x
// afterwards.
TEST_F(ReturnTest, ReturnFillsTheFunctionsResultWithTheValueNotAReference) {
  cRefPtr<TestVariable> x = Variable(I(7));
  ScriptConstant value = ScriptConstant(1, true);
  EXPECT_EQ(Return(Name(x))->Evaluate(&context, &value), kScriptReturn);
  EXPECT_EQ(target.type, kValueInteger);
  EXPECT_EQ(target.intValue, 7);
  EXPECT_EQ(value.type, kValueInteger);
  EXPECT_EQ(value.intValue, 7);
  EXPECT_EQ(value.mark, 0);

  // A literal keeps its mark in the function's result, never in the caller's value.
  EXPECT_EQ(Return(Int(4))->Evaluate(&context, &value), kScriptReturn);
  EXPECT_EQ(value.intValue, 4);
  EXPECT_EQ(value.mark, 0);
}

// The step writes 3 into the value it is given, yet the caller still has 1, so the expression is
// evaluated into a separate value.
TEST_F(ReturnTest, AFailingExpressionIsAnsweredAndLeavesTheCallersValue) {
  ScriptConstant value = ScriptConstant(1, false);
  EXPECT_EQ(Return(MakeStep("e", {kScriptError}, I(3)))->Evaluate(&context, &value), kScriptError);
  EXPECT_EQ(value.intValue, 1);
  EXPECT_TRUE(gReports.empty()); // the failing node reports, not the return
}

// The return code has to climb from the inner list through the if, the loop body and the endless
// while to the outer list. Neither w nor z may run, so the trace holds only "a".
TEST_F(ReturnTest, ReturnEndsListsAndLoopsAroundIt) {
  cRefPtr<ScriptExpression> body =
      List({MakeStep("a"), BuildWhile(Int(1), List({If(Int(1), List({Return(Int(5))})), MakeStep("w")})),
            MakeStep("z")});
  ScriptConstant value;
  EXPECT_EQ(body->Evaluate(&context, &value), kScriptReturn);
  EXPECT_EQ(gTrace, "a");
  EXPECT_EQ(target.intValue, 5);
  EXPECT_EQ(value.intValue, 5);
}

TEST_F(StatementsTest, ReturnWhereNoFunctionRunsIsARunTimeError) {
  // A global initialiser or a packed callback evaluates without a running function.
  ScriptConstant value = ScriptConstant(3, true);
  // The check for a running function comes before the expression, so e isn't evaluated and the
  // trace stays empty. The error leaves an unmarked integer 0 in the caller's value, one report
  // and one emergency save.
  cRefPtr<ScriptExpression> node = Return(MakeStep("e", {kScriptNormal}, I(2)));
  EXPECT_EQ(node->Evaluate(&context, &value), kScriptError);
  EXPECT_EQ(gTrace, "");
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_NE(gReports[0].find("return"), std::string::npos);
  EXPECT_EQ(gSaves, 1);
  EXPECT_EQ(value.type, kValueInteger);
  EXPECT_EQ(value.intValue, 0);
  EXPECT_EQ(value.mark, 0);

  // A function that is not in a call has no result value either.
  ScriptScriptFunction idle;
  context.function = &idle;
  EXPECT_EQ(node->Evaluate(&context, &value), kScriptError);
  EXPECT_EQ(gReports.size(), 2u);
}

// Both leave even the mark untouched, unlike lists, if and the loops, which clear it.
TEST_F(StatementsTest, BreakAndContinueLeaveTheValueAlone) {
  ScriptConstant value = ScriptConstant(6, true);
  EXPECT_EQ(Break()->Evaluate(&context, &value), kScriptBreak);
  EXPECT_EQ(Continue()->Evaluate(&context, &value), kScriptContinue);
  EXPECT_EQ(value.intValue, 6);
  EXPECT_EQ(value.mark, 1);
}

// For is left out because its parts may be null. Each of the three nodes here reports once and
// answers the error code.
TEST_F(StatementsTest, NodesWithoutTheirEvaluatedChildReportInsteadOfCrashing) {
  for (ScriptExpression* raw : std::initializer_list<ScriptExpression*>{
           new ScriptCommandIf, new ScriptCommandWhile, new ScriptCommandReturn}) {
    cRefPtr<ScriptExpression> node = Adopt(raw);
    ScriptConstant value;
    EXPECT_EQ(node->Evaluate(&context, &value), kScriptError) << node->GetTypeName();
  }
  EXPECT_EQ(gReports.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Builders

TEST_F(StatementsTest, BuildersStoreOnlyBlocksThatHoldAStatement) {
  cRefPtr<ScriptExpression> condition = Int(1);
  cRefPtr<ScriptExpressionList> block = List({Break()});

  // The builders turn an empty list into null, so a built node has either no block or one with at
  // least one statement. A filled block is stored as the same object and not as a copy, which the
  // pointer comparisons below check.
  cRefPtr<ScriptCommandIf> bare = BuildIf(condition, List({}));
  EXPECT_EQ(bare->RefCount(), 1u);
  EXPECT_EQ(bare->kindCode, 31u);
  EXPECT_EQ(bare->condition, condition);
  EXPECT_EQ(bare->thenList, nullptr);
  EXPECT_EQ(bare->elseList, nullptr);
  cRefPtr<ScriptCommandIf> bothEmpty = BuildIfElse(condition, List({}), List({}));
  EXPECT_EQ(bothEmpty->thenList, nullptr);
  EXPECT_EQ(bothEmpty->elseList, nullptr);
  cRefPtr<ScriptCommandIf> full = BuildIfElse(condition, block, block);
  EXPECT_EQ(full->thenList, block);
  EXPECT_EQ(full->elseList, block);
  EXPECT_EQ(BuildIf(condition, nullptr)->thenList, nullptr);

  cRefPtr<ScriptCommandWhile> loop = BuildWhile(condition, block);
  EXPECT_EQ(loop->RefCount(), 1u);
  EXPECT_EQ(loop->kindCode, 32u);
  EXPECT_EQ(loop->condition, condition);
  EXPECT_EQ(loop->body, block);
  EXPECT_EQ(BuildWhile(condition, List({}))->body, nullptr);

  // Empty header parts arrive as Integer constants 1 and are stored as they are.
  cRefPtr<ScriptExpression> init = Int(1), test = Int(1), step = Int(1);
  cRefPtr<ScriptCommandFor> forNode = BuildFor(init, test, step, List({}));
  EXPECT_EQ(forNode->RefCount(), 1u);
  EXPECT_EQ(forNode->kindCode, 33u);
  EXPECT_EQ(forNode->init, init);
  EXPECT_EQ(forNode->condition, test);
  EXPECT_EQ(forNode->step, step);
  EXPECT_EQ(forNode->body, nullptr);
  EXPECT_EQ(BuildFor(init, test, step, block)->body, block);

  // Each node holds references to its parts. Only after the nodes are let go can the counts show
  // that nothing was leaked: condition and block must be back at 1, the reference of the test
  // itself.
  bare = nullptr;
  bothEmpty = nullptr;
  full = nullptr;
  loop = nullptr;
  forNode = nullptr;
  EXPECT_EQ(condition->RefCount(), 1u);
  EXPECT_EQ(block->RefCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Records

std::string IntRecord(int32_t value) {
  // An integer literal has two version bytes, an object part with offset -1 and kind code 12, mark
  // 1, type 2 and the value. It has to match what Int builds, mark included.
  return Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + U32(1) + U32(2) + U32(value);
}
// Stands in a record in place of a child whose pointer is null; neither version bytes nor an
// object part follow it.
const std::string kNull = Str("");
std::string BreakRecord(int32_t offset) {
  return Str("ScriptCommandBreak") + Bytes({1, 1}) + ObjectPart(offset, 34);
}
std::string ListHeader(uint32_t count, int32_t offset = -1) {
  // Writes only the head; the caller appends as many element records as count says. A list has one
  // version byte of its own, where the statement classes have two.
  return Str("ScriptExpressionList") + Bytes({1}) + ObjectPart(offset, 11) + U32(count);
}

struct StatementRecordTest : StatementsTest {
  ArchiveRunner runner;
  std::vector<std::unique_ptr<ScriptObject>> prototypes;

  std::vector<cSerializable*> Registry() {
    // Prototypes are made once per test and stay owned by the fixture; the returned list only
    // points to them. Probe is among them so that damaged records can name an object that loads
    // but isn't an expression.
    if (prototypes.empty()) {
      for (const ClassRow& row : Classes())
        prototypes.emplace_back(row.make());
      prototypes.emplace_back(new ScriptConstant);
      prototypes.emplace_back(new ScriptVariablesMap);
      prototypes.emplace_back(new Probe);
    }
    std::vector<cSerializable*> registry;
    for (auto& p : prototypes)
      registry.push_back(p.get());
    return registry;
  }

  template <typename T> std::string SaveRef(cRefPtr<T> node) {
    cRefPtr<ScriptObject> ref = node;
    return runner.Save([&](SerialArchive& ar) { SerializeObjectRef(ar, ref); });
  }
  int LoadRef(const std::string& bytes, cRefPtr<ScriptObject>* node) {
    return runner.Load(bytes, Registry(), [&](SerialArchive& ar) { SerializeObjectRef(ar, *node); });
  }
};

// The rows fix the order of the children: condition, then-block and else-block for an if; init,
// condition, step and body for a for. If writer and reader swapped two of them alike, a round trip
// would still succeed, so only spelled-out bytes catch it.
TEST_F(StatementRecordTest, EachClassWritesItsVersionBytesTheObjectPartAndItsChildren) {
  cRefPtr<ScriptCommandIf> ifNode = BuildIf(Int(1), List({Break()}));
  ifNode->sourceOffset = 5;
  cRefPtr<ScriptCommandWhile> whileNode = BuildWhile(Int(2), nullptr);
  // Made without BuildFor to leave init null, so the record shows how a null part is written ahead
  // of filled ones.
  cRefPtr<ScriptCommandFor> forNode = Adopt(new ScriptCommandFor);
  forNode->condition = Int(3);
  forNode->step = Int(4);
  forNode->body = List({Break(), Break()});
  cRefPtr<ScriptExpression> breakNode = Break();
  breakNode->sourceOffset = 12;
  cRefPtr<ScriptStringList> names = Adopt(new ScriptStringList("c"));
  names->Prepend("b");
  names->Prepend("a");
  cRefPtr<ScriptTmp1> tmp = Adopt(new ScriptTmp1(Adopt(new ScriptVariablesMap), List({})));

  struct Case {
    std::string saved, expected;
  };
  const Case cases[] = {
      {SaveRef(ifNode), Str("ScriptCommandIf") + Bytes({1, 1}) + ObjectPart(5, 31) + IntRecord(1) +
                            ListHeader(1) + BreakRecord(-1) + kNull},
      {SaveRef(whileNode),
       Str("ScriptCommandWhile") + Bytes({1, 1}) + ObjectPart(-1, 32) + IntRecord(2) + kNull},
      {SaveRef(forNode), Str("ScriptCommandFor") + Bytes({1, 1}) + ObjectPart(-1, 33) + kNull + IntRecord(3) +
                             IntRecord(4) + ListHeader(2) + BreakRecord(-1) + BreakRecord(-1)},
      {SaveRef(Return(Int(6))),
       Str("ScriptCommandReturn") + Bytes({1, 1}) + ObjectPart(-1, 36) + IntRecord(6)},
      {SaveRef(breakNode), BreakRecord(12)},
      {SaveRef(Continue()), Str("ScriptCommandContinue") + Bytes({1, 1}) + ObjectPart(-1, 35)},
      {SaveRef(List({})), ListHeader(0)},
      {SaveRef(names),
       Str("ScriptStringList") + Bytes({1}) + ObjectPart(-1, 2) + U32(3) + Str("a") + Str("b") + Str("c")},
      {SaveRef(tmp), Str("ScriptTmp1") + Bytes({1}) + ObjectPart(-1, 3) + Str("ScriptVariablesMap") +
                         Bytes({1}) + ObjectPart(-1, 5) + U32(0) + ListHeader(0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.saved, c.expected);
}

TEST_F(StatementRecordTest, TreesReadBackAndWriteTheSameBytes) {
  cRefPtr<ScriptExpression> tree =
      List({BuildIfElse(Int(1), List({Break()}), List({Continue(), Return(Int(2))})),
            BuildWhile(Int(0), List({Break()})), BuildFor(Int(1), Int(0), Int(1), nullptr)});
  tree->SetName("body");
  cRefPtr<ScriptTmp1> tmp = Adopt(new ScriptTmp1(nullptr, List({Break()})));
  cRefPtr<ScriptStringList> names = Adopt(new ScriptStringList("x"));
  names->Prepend("w");

  for (const cRefPtr<ScriptObject>& root :
       {cRefPtr<ScriptObject>(tree), cRefPtr<ScriptObject>(tmp), cRefPtr<ScriptObject>(names)}) {
    SCOPED_TRACE(root->GetTypeName());
    std::string first = SaveRef(root);
    cRefPtr<ScriptObject> loaded;
    ASSERT_EQ(LoadRef(first, &loaded), 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, root);
    EXPECT_EQ(loaded->RefCount(), 1u);
    EXPECT_EQ(SaveRef(loaded), first);
  }

  // The loaded tree is built as saved and evaluates like the original.
  std::string bytes = SaveRef(tree);
  cRefPtr<ScriptObject> loaded;
  ASSERT_EQ(LoadRef(bytes, &loaded), 1);
  auto* list = ScriptCast<ScriptExpressionList>(loaded.Get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text, "(body)");
  ASSERT_EQ(list->Count(), 3u);
  auto* ifNode = ScriptCast<ScriptCommandIf>(list->elements.front().Get());
  ASSERT_NE(ifNode, nullptr);
  ASSERT_NE(ifNode->elseList, nullptr);
  EXPECT_EQ(ifNode->elseList->Count(), 2u);
  EXPECT_NE(ScriptCast<ScriptCommandContinue>(ifNode->elseList->elements.front().Get()), nullptr);
  ScriptConstant value;
  EXPECT_EQ(list->Evaluate(&context, &value), kScriptBreak);
}

// The condition value is a leftover of the last evaluation and isn't part of the record. Saving
// resets it as a side effect, so a node is changed by being saved.
TEST_F(StatementRecordTest, SavingAndLoadingResetTheConditionValue) {
  cRefPtr<ScriptCommandIf> node = BuildIf(Int(1), nullptr);
  ScriptConstant value;
  node->Evaluate(&context, &value);
  EXPECT_EQ(node->conditionValue.type, kValueInteger);
  std::string bytes = SaveRef(node);
  EXPECT_EQ(node->conditionValue.type, kValueUnspecified);

  // Load into a node whose condition value holds something.
  cRefPtr<ScriptCommandWhile> loop = BuildWhile(Int(1), nullptr);
  loop->conditionValue = ScriptConstant(3, true);
  std::string record = SaveRef(loop);
  // Saving has just reset the value, so it is set again; otherwise the load would have nothing to
  // clear.
  loop->conditionValue = ScriptConstant(3, true);
  // Serialize reads no class name, so the name is cut off the front: 4 bytes of length, 18
  // characters and one more byte.
  EXPECT_EQ(
      runner.Load(record.substr(4 + 18 + 1), Registry(), [&](SerialArchive& ar) { loop->Serialize(ar); }), 1);
  EXPECT_EQ(loop->conditionValue.type, kValueUnspecified);
}

TEST_F(StatementRecordTest, LoadingAListDropsWhatItHeld) {
  cRefPtr<ScriptExpression> old = MakeStep("old");
  cRefPtr<ScriptExpressionList> list = List({old});
  std::string record = ListHeader(2) + BreakRecord(1) + BreakRecord(2);
  record = record.substr(4 + 20 + 1); // the record after the class name
  EXPECT_EQ(runner.Load(record, Registry(), [&](SerialArchive& ar) { list->Serialize(ar); }), 1);
  // Only the test still holds the old step, so the list gave its reference back. The offsets 1 and
  // 2 below show that the loaded elements keep their order.
  EXPECT_EQ(old->RefCount(), 1u);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->elements.front()->sourceOffset, 1);
  EXPECT_EQ(list->elements.back()->sourceOffset, 2);

  EXPECT_EQ(runner.Load(Bytes({1}) + ObjectPart(-1, 11) + U32(0), Registry(),
                        [&](SerialArchive& ar) { list->Serialize(ar); }),
            1);
  EXPECT_TRUE(list->IsEmpty());
}

TEST_F(StatementRecordTest, AVersionByteOtherThanOneThrowsMinusTen) {
  // Names and records are paired by index, and the six classes with two version bytes must come
  // first, because the index decides how many bytes are damaged.
  const std::string nameOf[] = {"ScriptCommandIf",      "ScriptCommandWhile", "ScriptCommandFor",
                                "ScriptCommandReturn",  "ScriptCommandBreak", "ScriptCommandContinue",
                                "ScriptExpressionList", "ScriptStringList",   "ScriptTmp1"};
  const std::string records[] = {
      Bytes({1, 1}) + ObjectPart(-1, 31) + IntRecord(1) + kNull + kNull,
      Bytes({1, 1}) + ObjectPart(-1, 32) + IntRecord(1) + kNull,
      Bytes({1, 1}) + ObjectPart(-1, 33) + kNull + kNull + kNull + kNull,
      Bytes({1, 1}) + ObjectPart(-1, 36) + IntRecord(1),
      Bytes({1, 1}) + ObjectPart(-1, 34),
      Bytes({1, 1}) + ObjectPart(-1, 35),
      Bytes({1}) + ObjectPart(-1, 11) + U32(0),
      Bytes({1}) + ObjectPart(-1, 2) + U32(0),
      Bytes({1}) + ObjectPart(-1, 3) + kNull + kNull,
  };
  for (size_t k = 0; k < std::size(records); ++k) {
    SCOPED_TRACE(nameOf[k]);
    cRefPtr<ScriptObject> loaded;
    // The intact record has to load first; without that, a refusal further down could have another
    // reason than the damaged byte.
    ASSERT_EQ(LoadRef(Str(nameOf[k]) + records[k], &loaded), 1);
    // The class's own version bytes and the ScriptObject part's one.
    size_t versionBytes = k < 6 ? 3 : 2;
    // Tries 0 and 2, the neighbours of the accepted 1, in the class's own bytes and in the one
    // that opens the object part: 2 + 1 bytes for the first six classes, 1 + 1 for the two lists
    // and ScriptTmp1.
    for (size_t at = 0; at < versionBytes; ++at)
      for (int bad : {0, 2}) {
        std::string damaged = records[k];
        damaged[at] = static_cast<char>(bad);
        cRefPtr<ScriptObject> target;
        EXPECT_EQ(LoadRef(Str(nameOf[k]) + damaged, &target), -10) << "byte " << at << " = " << bad;
        EXPECT_EQ(target, nullptr);
      }
  }
}

TEST_F(StatementRecordTest, DamagedTreesAreRefused) {
  // A complete record of a class that isn't an expression, so the refusal comes from the parent's
  // check of the child's type and not from reading the child.
  const std::string probe = Str("Probe") + Bytes({1}) + ObjectPart(-1, 0);
  const std::string ifHead = Str("ScriptCommandIf") + Bytes({1, 1}) + ObjectPart(-1, 31);
  const std::string whileHead = Str("ScriptCommandWhile") + Bytes({1, 1}) + ObjectPart(-1, 32);
  const std::string forHead = Str("ScriptCommandFor") + Bytes({1, 1}) + ObjectPart(-1, 33);
  const std::string tmpHead = Str("ScriptTmp1") + Bytes({1}) + ObjectPart(-1, 3);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each row is well formed up to the child that breaks a rule: if and while need a condition,
  // return needs an expression, blocks have to be lists, and lists hold only non-null expressions.
  // Refusing these at load keeps evaluation from meeting a child of the wrong type.
  const Case cases[] = {
      {"if without condition", ifHead + kNull + kNull + kNull},
      {"if with a non-expression condition", ifHead + probe + kNull + kNull},
      {"if with a constant as then-block", ifHead + IntRecord(1) + IntRecord(2) + kNull},
      {"if with a constant as else-block", ifHead + IntRecord(1) + kNull + IntRecord(2)},
      {"while without condition", whileHead + kNull + kNull},
      {"while with a break as body", whileHead + IntRecord(1) + BreakRecord(-1)},
      {"for with a non-expression init", forHead + probe + kNull + kNull + kNull},
      {"for with a non-expression step", forHead + kNull + kNull + probe + kNull},
      {"for with a constant as body", forHead + kNull + kNull + kNull + IntRecord(1)},
      {"return without expression", Str("ScriptCommandReturn") + Bytes({1, 1}) + ObjectPart(-1, 36) + kNull},
      {"list with a null element", ListHeader(2) + BreakRecord(-1) + kNull},
      {"list with a non-expression", ListHeader(1) + probe},
      {"tmp with a list as locals", tmpHead + ListHeader(0) + kNull},
      {"tmp with a map as statements",
       tmpHead + kNull + Str("ScriptVariablesMap") + Bytes({1}) + ObjectPart(-1, 5) + U32(0)},
  };
  for (const Case& c : cases) {
    cRefPtr<ScriptObject> loaded;
    EXPECT_EQ(LoadRef(c.bytes, &loaded), -2) << c.what;
    EXPECT_EQ(loaded, nullptr) << c.what;
  }

  // A for without header parts is a tree an archive may hold.
  cRefPtr<ScriptObject> loaded;
  // Null init, condition and step are allowed here, unlike a null condition in the if and while
  // rows above. Since a null condition counts as true, the break in the body is what lets the
  // evaluation below end.
  ASSERT_EQ(LoadRef(forHead + kNull + kNull + kNull + ListHeader(1) + BreakRecord(-1), &loaded), 1);
  auto* forNode = ScriptCast<ScriptCommandFor>(loaded.Get());
  ASSERT_NE(forNode, nullptr);
  EXPECT_FALSE(forNode->init || forNode->condition || forNode->step);
  ScriptConstant value;
  EXPECT_EQ(forNode->Evaluate(&context, &value), kScriptNormal);
}

} // namespace

}  // namespace statements_tests

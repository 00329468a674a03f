// Identifiers, member and index access, assignment: binding and what it keeps, the frame check,
// the constant rules of access and assignment, the run-time errors, and the records.
#include "scripting/identifiers.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/bodkable.h"
#include "scripting/functions.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace identifiers_tests {

using namespace scripttest;

namespace {

// The message box sink and the saver are plain functions without a test object at hand, so what
// they see has to land in globals. SetUp empties both before each test.
std::vector<std::string> gReports; // message box texts, in order
int gSaves = 0;

// Keeps the text alone and drops the other two arguments. It answers kIdOk at once, so a reported
// script error neither waits for a user nor ends the test.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
// Stands in for a real save. Only the number of calls is kept, which lets a test check that each
// reported error asked for one.
void CountSave(const char*) { ++gSaves; }

// A literal as the lexer makes it: the value with the constant mark.
cRefPtr<ScriptExpression> Lit(const ScriptConstant& value) {
  auto* node = new ScriptConstant;
  *node = value;
  // Set after the copy, so the node is marked whatever mark the assigned value had. The tests on
  // kept values depend on it: a literal without the mark would be evaluated again every time.
  node->mark = 1;
  return Adopt<ScriptExpression>(node);
}
cRefPtr<ScriptExpression> Lit(int32_t value) { return Lit(I(value)); }

cRefPtr<ScriptExpression> Id(const std::string& name) { return Adopt<ScriptExpression>(new ScriptId(name)); }

// Makes a variable that no scope knows yet. With an empty name it serves as a frame slot or as a
// member's storage, and Global adds it to the scope under its name.
cRefPtr<ScriptScriptVariable> Variable(const std::string& name, const ScriptConstant& value) {
  auto variable = Adopt(new ScriptScriptVariable(0, name, nullptr));
  variable->value = value;
  return variable;
}

// Counts the evaluations of the expression it wraps.
class Counted : public ScriptExpression {
public:
  explicit Counted(cRefPtr<ScriptExpression> e) : inner(std::move(e)) {}
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override {
    // Counted before the inner node runs, so an evaluation that fails counts as well.
    ++count;
    return inner->Evaluate(context, result);
  }
  // Neither counts nor asks the inner node, so a truth test on the wrapper never shows up in
  // count.
  bool IsTrue(ScriptCallContext*) override { return false; }
  cRefPtr<ScriptExpression> inner;
  int count = 0;
};
cRefPtr<Counted> Count(cRefPtr<ScriptExpression> e) { return Adopt(new Counted(std::move(e))); }

// Writes -1 into its result and answers a fixed code.
class Answer : public ScriptExpression {
public:
  explicit Answer(ScriptControlCode c) : code(c) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // The write makes a difference visible: if the node under test passed its caller's result or
    // its target's storage down to a failing child, -1 would turn up there.
    result->SetInt(-1);
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptControlCode code;
};

// An indexable object of the tests: element i is a counted variable.
class TestArray : public ScriptMemberObject {
public:
  TestArray() { flags |= kScriptFlagIndexable; }
  void GetIndexedElement(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* index) override {
    // The index may arrive as a reference, as in arr[i], so it is replaced by the variable's
    // content before the integer is read. Without this step GetInt would be asked of an object and
    // not of a number.
    ResolveConstantReference(context, index);
    // If GetInt leaves this value alone, the cast to size_t turns -1 into a huge number and at()
    // throws, so an unreadable index can't pass for element 0.
    int32_t i = -1;
    index->GetInt(&i);
    ++lookups;
    // Hands out a reference to the element's variable and not its content, so the caller sees
    // later changes and can compare identities.
    result->SetObject(elements.at(static_cast<size_t>(i)).Get());
  }
  // Gives no member and reports nothing, so the refusal expected for "arr" with a member name has
  // to come from the access node itself.
  void GetSubobject(ScriptCallContext*, ScriptConstant*, ScriptConstant*) override {}
  std::vector<cRefPtr<ScriptScriptVariable>> elements;
  int lookups = 0;
};

// A stand-in for the running script, answered by the source lookup.
struct FakeScript {
  const char* source;
};
// Casts the pointer back to the FakeScript that the test put into context.script. No ScriptScript
// exists behind it, so nothing but this lookup may look inside.
bool LookupFake(const ScriptScript* script, const char** source, std::string* name) {
  *source = reinterpret_cast<const FakeScript*>(script)->source;
  *name = "test.scr";
  return true;
}

struct IdentifierTest : testing::Test {
  fixtures::TempDirectory dir;
  // The sinks in place before the test, put back by TearDown so that other tests in the same
  // process find them as they were.
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptMemoryManager scope;
  ScriptCallContext context;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // The first function answers true each time and the second only counts, so an error report
    // reaches gSaves and no file is written.
    SetEmergencySaver({[] { return true; }, &CountSave});
    // Function, frame and script stay at their defaults here. A test that wants local variables or
    // line numbers in its reports fills them in itself.
    context.scope = &scope;
  }
  // Clears the source lookup after every test, although one test alone sets it: left in place,
  // LookupFake would read any later script pointer as a FakeScript.
  void TearDown() override {
    SetScriptSourceLookup(nullptr);
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  // Returns its own reference besides the scope's, so a test can change the content through it and
  // still hold the variable after the name is removed.
  cRefPtr<ScriptScriptVariable> Global(const std::string& name, const ScriptConstant& value) {
    auto variable = Variable(name, value);
    scope.AddName(name, variable.Get());
    return variable;
  }
};

// ---------------------------------------------------------------------------------------------
// Identifiers

TEST_F(IdentifierTest, GlobalNameBindsOnceToTheScopeObjectAndKeepsIt) {
  auto x = Global("x", I(1));
  ScriptId id("x");
  ScriptConstant result;
  ASSERT_EQ(id.Evaluate(&context, &result), kScriptNormal);
  // The slot doubles as the state of the binding: a number from 0 up is a place in the frame,
  // while this value says that boundObject holds the answer.
  EXPECT_EQ(id.slot, kIdBoundObject);
  EXPECT_EQ(id.boundObject.Get(), x.Get());
  EXPECT_EQ(result.type, uint32_t{kValueObject});
  EXPECT_EQ(result.objectValue.Get(), x.Get()) << "a reference, not the content";
  // The mark says that the reference will stay the same, not that the variable's content will.
  // Access and assignment nodes have to keep these two apart.
  EXPECT_EQ(result.mark, 1);

  // The scope maps the name to something else now; the node keeps its first answer.
  scope.RemoveName("x");
  // A second variable under the same name: a node that searched the scope again would now return
  // this one.
  auto other = Global("x", I(2));
  ScriptConstant again;
  ASSERT_EQ(id.Evaluate(&context, &again), kScriptNormal);
  EXPECT_EQ(again.objectValue.Get(), x.Get());
  EXPECT_TRUE(gReports.empty());
}

TEST_F(IdentifierTest, UnknownNameIsReportedAtEveryEvaluationUntilItIsDefined) {
  ScriptId id("nope");
  ScriptConstant result;
  // Starts as a String, so the checks below prove that the failing evaluation wrote Integer 0 and
  // didn't just leave a fresh constant alone.
  result.SetString("old");
  EXPECT_EQ(id.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(result.mark, 0);
  // The failure isn't remembered. Because the node stays unbound, the second evaluation searches
  // and reports again, and the definition further down is found without any reset.
  EXPECT_EQ(id.slot, kIdUnbound);
  EXPECT_EQ(id.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(gReports, (std::vector<std::string>{"Neplatne ID:(nope)\n", "Neplatne ID:(nope)\n"}));
  EXPECT_EQ(gSaves, 2);

  auto defined = Global("nope", I(3));
  ASSERT_EQ(id.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), defined.Get());

  // The report carries the line of the identifier itself when a script runs.
  FakeScript script{"a := 1;\nb := zz;\n"};
  SetScriptSourceLookup(&LookupFake);
  context.script = reinterpret_cast<ScriptScript*>(&script);
  ScriptId zz("zz");
  zz.sourceOffset = 13;
  EXPECT_EQ(zz.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(gReports.back(), "Neplatne ID:(zz)\nNa radku:2\n\"b := zz;\"\n      ^\n");
}

TEST_F(IdentifierTest, ParameterHidesAGlobalAndIndexesTheFrameItMeets) {
  // Has the same name as the parameter, with a content of 100 that no check below may ever see.
  Global("x", I(100));
  auto f = BuildFunctionWithParams("f", Adopt(new ScriptStringList("x")), nullptr, nullptr);
  // Two frames of f, as two calls would have them.
  std::vector<cRefPtr<ScriptScriptVariable>> first = {Variable("", I(1))};
  std::vector<cRefPtr<ScriptScriptVariable>> second = {Variable("", I(2))};
  context.function = f.Get();
  // The context holds a bare pointer into the vector, so the vector must outlive the evaluations
  // and must not grow meanwhile.
  context.frame = first.data();
  context.frameSize = 1;

  ScriptId id("x");
  ScriptConstant result;
  ASSERT_EQ(id.Evaluate(&context, &result), kScriptNormal);
  // x is the first parameter of f, hence slot 0. The node keeps this position and no variable,
  // which is why boundObject stays empty.
  EXPECT_EQ(id.slot, 0);
  EXPECT_EQ(id.boundObject.Get(), nullptr);
  EXPECT_EQ(result.objectValue.Get(), first[0].Get());
  EXPECT_EQ(result.mark, 0) << "a frame variable is no constant";

  context.frame = second.data();
  // The same node, already bound to slot 0, now reads the other frame. Had it kept the variable
  // itself, recursive calls would share their locals.
  ASSERT_EQ(id.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), second[0].Get());

  // Through a real call: f(7) { return x; } reads the parameter, not the global.
  f->body = Adopt(new ScriptExpressionList(Adopt<ScriptExpression>(new ScriptCommandReturn(Id("x")))));
  // A new context, because the one above still points at the hand-made frames. This one has no
  // function and no frame, like a caller at top level, and Call has to supply them.
  ScriptCallContext top;
  top.scope = &scope;
  ScriptConstant value;
  ASSERT_EQ(f->Call(&top, &value, Adopt(new ScriptExpressionList(Lit(7)))), kScriptNormal);
  // 7 is the argument, where 100 would be the global. The returned reference has been resolved
  // too, since the caller gets the number and not the variable, which ends with the frame.
  EXPECT_EQ(value.intValue, 7);
}

TEST_F(IdentifierTest, SlotOutsideTheFrameIsAnUnknownName) {
  // The frame of the running call has one slot; what lies behind it is no slot of it.
  std::vector<cRefPtr<ScriptScriptVariable>> frame = {Variable("", I(1)), Variable("", I(2)),
                                                      Variable("", I(3))};
  ScriptId id("x");
  id.slot = 2; // as a damaged record could carry it
  context.frame = frame.data();
  // The limit is this size and not the length of the vector. Slot 2 would find a real variable
  // holding 3, but 2 is not below 1, so the node must refuse it.
  context.frameSize = 1;
  ScriptConstant result;
  EXPECT_EQ(id.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(result.intValue, 0);

  // A callback runs without any frame.
  id.slot = 0;
  context.frame = nullptr;
  context.frameSize = 0;
  EXPECT_EQ(id.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(gReports, (std::vector<std::string>{"Neplatne ID:(x)\n", "Neplatne ID:(x)\n"}));
}

TEST_F(IdentifierTest, IsTrueIsFalseEvenForAVariableHoldingOne) {
  // A content of 1 would count as true if it were read, so the false below can't come from the
  // value.
  Global("one", I(1));
  ScriptId id("one");
  EXPECT_FALSE(id.IsTrue(&context));
  EXPECT_EQ(id.slot, kIdUnbound) << "nothing was evaluated";
}

// ---------------------------------------------------------------------------------------------
// Assignment

TEST_F(IdentifierTest, ConstantAssignmentToAGlobalEvaluatesNeitherSideAgain) {
  auto x = Global("x", I(0));
  // Both sides are wrapped in counters, so the test can tell a stored result from a repeated
  // evaluation.
  auto target = Count(Id("x"));
  auto value = Count(Lit(5));
  ScriptOpSet set(target, value);

  for (int round = 0; round < 2; ++round) {
    // Reset in each round, so the 5 found afterwards was written by this round. Evaluating neither
    // side again must not mean that the store is skipped.
    x->value = I(0);
    ScriptConstant result;
    ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
    EXPECT_EQ(x->value.type, uint32_t{kValueInteger});
    EXPECT_EQ(x->value.intValue, 5);
    EXPECT_EQ(result.intValue, 5);
    EXPECT_EQ(result.mark, 1);
  }
  // Round one evaluates both sides and keeps the variable and the marked value. Round two works
  // from these alone, so two rounds leave both counts at 1.
  EXPECT_EQ(target->count, 1);
  EXPECT_EQ(value->count, 1);
  EXPECT_EQ(set.targetVariable.Get(), x.Get());
}

TEST_F(IdentifierTest, ValueReadFromAVariableIsEvaluatedEveryTime) {
  auto x = Global("x", I(0));
  // A text first and another one later: if the assignment kept the value it read in the first
  // round, x would still be "a" after the second.
  auto y = Global("y", S("a"));
  auto value = Count(Id("y"));
  ScriptOpSet set(Id("x"), value);
  ScriptConstant result;
  ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(x->value.stringValue, "a");
  y->value = S("b");
  ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(x->value.stringValue, "b");
  EXPECT_EQ(result.stringValue, "b");
  // Id("y") gives a marked reference, but what is stored is the content read through it, and that
  // may change. So the resolved value loses the mark and nothing goes into cachedValue.
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(value->count, 2);
  EXPECT_EQ(set.cachedValue.type, uint32_t{kValueUnspecified});
}

TEST_F(IdentifierTest, FrameTargetIsFoundAgainAtEveryEvaluation) {
  auto f = BuildFunctionWithParams("f", Adopt(new ScriptStringList("v")), nullptr, nullptr);
  // One variable for each pretended call, both without a value, so any 9 found in them was put
  // there by the assignment.
  std::vector<cRefPtr<ScriptScriptVariable>> first = {Variable("", ScriptConstant())};
  std::vector<cRefPtr<ScriptScriptVariable>> second = {Variable("", ScriptConstant())};
  context.function = f.Get();
  context.frame = first.data();
  context.frameSize = 1;
  ScriptOpSet set(Id("v"), Lit(9));
  ScriptConstant result;
  ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
  // The frame variable came without a mark, so the node must not keep it. Otherwise the second
  // evaluation would write into the first call's variable and leave second[0] empty.
  EXPECT_EQ(set.targetVariable.Get(), nullptr);
  context.frame = second.data();
  ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(first[0]->value.intValue, 9);
  EXPECT_EQ(second[0]->value.intValue, 9) << "the second call's own variable";
}

TEST_F(IdentifierTest, TargetThatIsNoVariableIsRefusedBeforeTheValueIsEvaluated) {
  // A native function gives a marked reference to an object, just as a global variable does. The
  // assignment must therefore look at what kind of object it got and not only at the mark.
  auto native = Adopt(new ScriptNativeFunctionCount(nullptr, 0));
  scope.AddName("Native", native.Get());
  struct Case {
    cRefPtr<ScriptExpression> target;
    // The middle part of the report: how the refused target prints. The two object and text cases
    // differ from the number in form, while the words around them are the same.
    std::string described;
  };
  std::vector<Case> cases = {
      {Lit(3), "Integer: 3"},
      {Lit(S("t")), "String: \"t\""},
      {Id("Native"), PrintScriptValue(ScriptConstant(cRefPtr<ScriptObject>(native.Get()), true))},
  };
  for (auto& c : cases) {
    gReports.clear();
    auto value = Count(Lit(1));
    ScriptOpSet set(c.target, value);
    ScriptConstant result;
    EXPECT_EQ(set.Evaluate(&context, &result), kScriptError) << c.described;
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, 0);
    // The target is checked first, so the side effects of the right-hand side never happen when
    // there is nowhere to store its value.
    EXPECT_EQ(value->count, 0);
    // A refused object must not be kept as the target, or the next evaluation could take it for
    // one that was already checked.
    EXPECT_EQ(set.targetVariable.Get(), nullptr);
    EXPECT_EQ(gReports, std::vector<std::string>{"Hodnota " + c.described + " neni lvalue v operaci set\n"});
  }
  // The loop clears gReports in each round but not gSaves, so this is the sum over the three
  // cases, one save per report.
  EXPECT_EQ(gSaves, 3);
}

TEST_F(IdentifierTest, AssignedValuesAreResolvedAndFailuresStoreNothing) {
  // Starts with 4, so the Integer 0 below must come from the assignment.
  auto x = Global("x", I(4));
  // An Object without an object is stored as Integer 0.
  ScriptOpSet nullObject(Id("x"), Lit(ScriptConstant(cRefPtr<ScriptObject>(), true)));
  ScriptConstant result;
  ASSERT_EQ(nullObject.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(x->value.type, uint32_t{kValueInteger});
  EXPECT_EQ(x->value.intValue, 0);

  // A value that fails passes its code on and leaves the variable alone.
  x->value = I(4);
  ScriptOpSet failing(Id("x"), Adopt<ScriptExpression>(new Answer(kScriptError)));
  EXPECT_EQ(failing.Evaluate(&context, &result), kScriptError);
  // The failing node wrote -1 into its own result before it returned the error. Finding 4 here
  // shows that neither that -1 nor a 0 reached the variable.
  EXPECT_EQ(x->value.intValue, 4);
}

TEST_F(IdentifierTest, OperandsAreResolvedAfterBothWereEvaluated) {
  // x + (x := 5) with x = 1: the left operand is a reference, read after the assignment ran.
  auto x = Global("x", I(1));
  ScriptOpAdd add(Id("x"), Adopt<ScriptExpression>(new ScriptOpSet(Id("x"), Lit(5))));
  ScriptConstant result;
  ASSERT_EQ(add.Evaluate(&context, &result), kScriptNormal);
  // 5 + 5. If the left operand were resolved as soon as it was evaluated, it would be 1 and the
  // sum 6. Code that reorders these steps changes what scripts compute.
  EXPECT_EQ(result.intValue, 10);
  EXPECT_EQ(x->value.intValue, 5);
}

// ---------------------------------------------------------------------------------------------
// Member and index access

struct AccessTest : IdentifierTest {
  // The object with members for these tests. Its one member "hp" leads to the variable below, and
  // the fixture holds both, so identities can be compared.
  cRefPtr<ScriptAutomaticBodkable> unit = Adopt(new ScriptAutomaticBodkable);
  cRefPtr<ScriptScriptVariable> hp = Variable("", I(30));

  void SetUp() override {
    // The override replaces the base version, so it has to call it: without this the sinks would
    // stay as they were and the context would have no scope.
    IdentifierTest::SetUp();
    // The member is registered as a reference to the variable and not as the number 30. That is
    // what lets a member access be the target of an assignment.
    unit->RegisterScriptMember(S("hp"), ScriptConstant(cRefPtr<ScriptObject>(hp.Get()), false));
    scope.AddName("unit", unit.Get());
  }
};

TEST_F(AccessTest, MemberOfAConstantObjectIsKeptWithTheWholeResult) {
  auto object = Count(Id("unit"));
  auto member = Count(Lit(S("hp")));
  auto deref = BuildMemberAccess(object, member);
  // The builder takes the object first and the member second, and the node holds the very nodes it
  // was given, wrappers included.
  EXPECT_EQ(deref->object.Get(), object.Get());
  EXPECT_EQ(deref->member.Get(), member.Get());
  for (int round = 0; round < 3; ++round) {
    ScriptConstant result;
    ASSERT_EQ(deref->Evaluate(&context, &result), kScriptNormal);
    EXPECT_EQ(result.objectValue.Get(), hp.Get());
    // The result is marked because both sides were: a global name bound to the object, and a
    // literal.
    EXPECT_EQ(result.mark, 1);
  }
  // Three evaluations, yet one call of each side: from the second round on the whole result comes
  // from cachedValue, and neither child is asked.
  EXPECT_EQ(object->count, 1);
  EXPECT_EQ(member->count, 1);
  EXPECT_EQ(deref->cachedValue.mark, 1);

  // Through the reference, an assignment writes the member's variable.
  ScriptOpSet set(deref, Lit(12));
  ScriptConstant result;
  ASSERT_EQ(set.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(hp->value.intValue, 12);
}

TEST_F(AccessTest, ObjectHeldInAVariableIsEvaluatedEveryTimeAndSerialisingDropsKeptSides) {
  // The object is now the content of a variable. The name "holder" is bound for good, but the
  // object found through it can be replaced at any time.
  auto holder = Global("holder", ScriptConstant(cRefPtr<ScriptObject>(unit.Get()), false));
  auto object = Count(Id("holder"));
  auto member = Count(Lit(S("hp")));
  ScriptDeref deref(object, member);
  ScriptConstant result;
  ASSERT_EQ(deref.Evaluate(&context, &result), kScriptNormal);
  ASSERT_EQ(deref.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), hp.Get());
  // One side without a mark is enough to leave the result without one, so cachedValue can't be
  // used and every evaluation fetches the object again.
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(object->count, 2) << "the variable's content may change";
  EXPECT_EQ(member->count, 1) << "the literal member is kept";
  EXPECT_EQ(deref.memberValue.mark, 1);

  ArchiveRunner runner;
  // This is a save, yet it changes the live node: the kept member value is dropped on the way. The
  // only cost is one more evaluation of that side, as the count of 2 shows.
  runner.Save([&](SerialArchive& archive) { deref.Serialize(archive); });
  EXPECT_EQ(deref.memberValue.type, uint32_t{kValueUnspecified});
  ASSERT_EQ(deref.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(member->count, 2) << "computed again after serialisation";
}

TEST_F(AccessTest, TextOnTheLeftNamesAnObjectOfTheStringNameTables) {
  // The name is entered in the parent scope only, so finding it proves that the search goes up
  // from the context's scope.
  ScriptMemoryManager outer;
  outer.AddStringName("Hero", unit.Get());
  scope.parent = &outer;
  // The text on the left is looked up as an object's name, and the member "hp" is then taken from
  // the object found.
  ScriptDeref found(Lit(S("Hero")), Lit(S("hp")));
  ScriptConstant result;
  ASSERT_EQ(found.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), hp.Get());
  // The literal "Hero" is marked but the object found under it is not. It isn't kept, so the name
  // is looked up again at each evaluation.
  EXPECT_EQ(found.objectValue.type, uint32_t{kValueUnspecified}) << "the found object carries no mark";

  ScriptDeref missing(Lit(S("Nobody")), Lit(S("hp")));
  EXPECT_EQ(missing.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(gReports, std::vector<std::string>{"Nenalezen objekt jmenem \"Nobody\"\n"});
  // The outer scope ends with this test body, while the fixture's scope lives on until later.
  // Cutting the link keeps it from pointing at a destroyed parent.
  scope.parent = nullptr;
}

TEST_F(AccessTest, LeftSidesWithoutMembersOrElementsAreRefused) {
  auto array = Adopt(new TestArray);
  scope.AddName("arr", array.Get());
  struct Case {
    cRefPtr<ScriptExpression> node;
    std::string message;
  };
  // Two cases for each kind of access: a plain number, and an object of the wrong sort, which is
  // an array asked for a member and a structure asked for an element. The messages of the second
  // pair carry the [] sign.
  std::vector<Case> cases = {
      {BuildMemberAccess(Lit(3), Lit(S("hp"))), "Objekt na leve strane neni struktura ale Integer: 3\n"},
      {BuildMemberAccess(Id("arr"), Lit(S("hp"))),
       "Objekt na leve strane neni struktura ale " +
           PrintScriptValue(ScriptConstant(cRefPtr<ScriptObject>(array.Get()), true)) + "\n"},
      {BuildArrayAccess(Lit(5), Lit(0)), "Objekt na leve strane [] neni pole ale Integer: 5\n"},
      {BuildArrayAccess(Id("unit"), Lit(0)),
       "Objekt na leve strane [] neni pole ale " +
           PrintScriptValue(ScriptConstant(cRefPtr<ScriptObject>(unit.Get()), true)) + "\n"},
  };
  for (auto& c : cases) {
    gReports.clear();
    ScriptConstant result;
    EXPECT_EQ(c.node->Evaluate(&context, &result), kScriptError);
    // A refusal made by the access node itself writes Integer 0. This differs from a failure
    // passed up from a child, which leaves the caller's result as it was.
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, 0);
    EXPECT_EQ(gReports, std::vector<std::string>{c.message});
  }
}

TEST_F(AccessTest, IndexAccessGivesTheElementAndKeepsOnlyConstantResults) {
  auto array = Adopt(new TestArray);
  array->elements = {Variable("", I(10)), Variable("", I(11))};
  scope.AddName("arr", array.Get());
  auto i = Global("i", I(0));

  auto constant = BuildArrayAccess(Id("arr"), Lit(1));
  ScriptConstant result;
  ASSERT_EQ(constant->Evaluate(&context, &result), kScriptNormal);
  ASSERT_EQ(constant->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), array->elements[1].Get());
  // Both sides are marked, so the second evaluation takes the kept result and the array isn't
  // asked again.
  EXPECT_EQ(array->lookups, 1);

  // A global variable as index is a marked reference, but the element it names changes with
  // the variable's content, so that result is not kept.
  auto variableIndex = BuildArrayAccess(Id("arr"), Id("i"));
  // Counting starts anew here, so the final check covers the two evaluations with a variable index
  // and the one with a computed index.
  array->lookups = 0;
  ASSERT_EQ(variableIndex->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), array->elements[0].Get());
  // Changes the content and not the binding. A node that trusted the mark on the index alone would
  // still return element 0.
  i->value = I(1);
  ASSERT_EQ(variableIndex->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), array->elements[1].Get());
  EXPECT_EQ(variableIndex->indexValue.mark, 1) << "the binding itself is kept";

  // An index computed by an operator carries no mark: evaluated every time.
  auto computed = BuildArrayAccess(Id("arr"), Adopt<ScriptExpression>(new ScriptOpSub(Id("i"), Lit(1))));
  // i holds 1 by now, so i - 1 is 0 and the first element is expected.
  ASSERT_EQ(computed->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), array->elements[0].Get());
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(array->lookups, 3);
}

TEST_F(AccessTest, FailingSideIsPassedOnWithTheResultUntouched) {
  auto right = Count(Lit(S("hp")));
  ScriptDeref deref(Adopt<ScriptExpression>(new Answer(kScriptBreak)), right);
  ScriptConstant result;
  // A text that no child writes. Answer puts -1 into whatever constant it is given, so finding
  // "keep" again shows that each side is evaluated into a constant of the node's own.
  result.SetString("keep");
  EXPECT_EQ(deref.Evaluate(&context, &result), kScriptBreak);
  EXPECT_EQ(result.stringValue, "keep");
  EXPECT_EQ(right->count, 0) << "the left side is evaluated first";

  // The left side is fine here and the right one fails. The object "unit" is no array, yet nothing
  // is reported, so the kind of the object is checked only after both sides were evaluated.
  ScriptArrayAccess access(Id("unit"), Adopt<ScriptExpression>(new Answer(kScriptError)));
  EXPECT_EQ(access.Evaluate(&context, &result), kScriptError);
  EXPECT_EQ(result.stringValue, "keep");
  EXPECT_TRUE(gReports.empty());
}

TEST_F(AccessTest, TruthTestOfAnAccessNodeKeepsNoUnmarkedValue) {
  auto holder = Global("holder", ScriptConstant(cRefPtr<ScriptObject>(unit.Get()), false));
  ScriptDeref deref(Id("holder"), Lit(S("hp")));
  EXPECT_TRUE(deref.IsTrue(&context)) << "a reference to the member variable";
  // The truth test evaluates the whole access. A reference found through a variable's content must
  // not be kept on that path either.
  EXPECT_EQ(deref.cachedValue.type, uint32_t{kValueUnspecified});
  // Takes the object away. A kept result would still answer true here, whereas evaluating again
  // fails on the Integer 0 and gives false.
  holder->value = I(0);
  EXPECT_FALSE(deref.IsTrue(&context)) << "now a failing access";
}

// ---------------------------------------------------------------------------------------------
// Records and class frames

struct IdentifierRecordTest : IdentifierTest {
  ScriptId idPrototype;
  ScriptDeref derefPrototype;
  ScriptArrayAccess accessPrototype;
  ScriptOpSet setPrototype;
  ScriptConstant constantPrototype;
  Probe probePrototype;
  // Load gets these as the types a record may name. Besides the four node classes there are a
  // constant and a Probe, the latter for bound objects and for children of the wrong kind.
  std::vector<cSerializable*> prototypes = {&idPrototype,  &derefPrototype,    &accessPrototype,
                                            &setPrototype, &constantPrototype, &probePrototype};
  ArchiveRunner runner;

  std::string SaveRef(cRefPtr<ScriptExpression> node) {
    return runner.Save([&](SerialArchive& archive) { SerializeExpressionRef(archive, node); });
  }
  // Loads one expression reference; answers the thrown code or 1.
  int LoadRef(const std::string& bytes, cRefPtr<ScriptExpression>* out) {
    return runner.Load(bytes, prototypes,
                       [&](SerialArchive& archive) { SerializeExpressionRef(archive, *out); });
  }
};

// The record of a Probe, an object that is not an expression. It fits where an identifier carries
// its bound object and must be refused where a child node is expected.
std::string ProbeBytes() { return Str("Probe") + Bytes({1}) + ObjectPart(-1, 0); }

// The record of an identifier as an object pointer.
std::string IdBytes(const std::string& name, int32_t slot = kIdUnbound, int32_t offset = -1,
                    const std::string& bound = Str("")) {
  // Order of the fields: class name, two version bytes, the ScriptObject part with source offset
  // and kind 15, the slot, the name and the bound object. The slot goes out as its 32-bit pattern,
  // so the damaged cases can also write -3.
  return Str("ScriptId") + Bytes({1, 1}) + ObjectPart(offset, 15) + U32(static_cast<uint32_t>(slot)) +
         Str(name) + bound;
}

TEST_F(IdentifierRecordTest, IdentifierKeepsItsBindingOnTheStream) {
  auto unbound = Adopt(new ScriptId("x"));
  unbound->sourceOffset = 7;
  const std::string unboundBytes = IdBytes("x", kIdUnbound, 7);
  EXPECT_EQ(SaveRef(unbound), unboundBytes);

  auto local = Adopt(new ScriptId("n"));
  local->slot = 2;
  const std::string localBytes = IdBytes("n", 2);
  EXPECT_EQ(SaveRef(local), localBytes);

  // A node bound to a named object goes out by its name alone, unbound.
  auto global = Adopt(new ScriptId("g"));
  // Bound by hand, as an evaluation would leave it, because this test wants the state and not the
  // search.
  global->slot = kIdBoundObject;
  global->boundObject = Adopt(new Probe);
  // A bound object belongs to the running program, so the record says unbound and the loaded node
  // finds the object by its name again. A slot in the frame, as in the local case above, is kept.
  EXPECT_EQ(SaveRef(global), IdBytes("g", kIdUnbound));

  for (const std::string& bytes : {unboundBytes, localBytes}) {
    cRefPtr<ScriptExpression> loaded;
    ASSERT_EQ(LoadRef(bytes, &loaded), 1);
    // The caller's reference is the only one; a higher count would mean that loading left an extra
    // reference and the node could never be freed.
    EXPECT_EQ(loaded->RefCount(), 1u);
    EXPECT_EQ(SaveRef(loaded), bytes);
  }

  // A record that carries its object (as older files may) still loads bound to that object.
  {
    const std::string globalBytes = IdBytes("g", kIdBoundObject, -1, ProbeBytes());
    cRefPtr<ScriptExpression> loaded;
    ASSERT_EQ(LoadRef(globalBytes, &loaded), 1);
    auto* id = static_cast<ScriptId*>(loaded.Get());
    EXPECT_EQ(id->slot, kIdBoundObject);
    ASSERT_TRUE(id->boundObject);
    EXPECT_EQ(id->boundObject->GetTypeName(), "Probe");
    // Saving again doesn't give the same bytes: the object read from the record is left out, as
    // for any globally bound node.
    EXPECT_EQ(SaveRef(loaded), IdBytes("g", kIdUnbound));
  }

  // A node read back unbound binds on its first evaluation like a new one.
  cRefPtr<ScriptExpression> loaded;
  ASSERT_EQ(LoadRef(unboundBytes, &loaded), 1);
  // Defined after the node was loaded. Loading doesn't search any scope, so it is enough that the
  // name exists when the node is first evaluated.
  auto x = Global("x", I(1));
  ScriptConstant result;
  ASSERT_EQ(loaded->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.objectValue.Get(), x.Get());
}

TEST_F(IdentifierRecordTest, AccessAndAssignmentRecordsPutTheRightSideFirst) {
  auto deref = BuildMemberAccess(Id("obj"), Id("mem"));
  deref->sourceOffset = 3;
  const std::string derefBytes =
      Str("ScriptDeref") + Bytes({1, 1}) + ObjectPart(3, 26) + IdBytes("mem") + IdBytes("obj");
  EXPECT_EQ(SaveRef(deref), derefBytes);

  // The array reference stands twice in this record, after the index. Both places have to be
  // written and read for the fields behind them to stay in step.
  auto access = BuildArrayAccess(Id("arr"), Id("i"));
  const std::string accessBytes = Str("ScriptArrayAccess") + Bytes({1, 1}) + ObjectPart(-1, 27) +
                                  IdBytes("i") + IdBytes("arr") + IdBytes("arr");
  EXPECT_EQ(SaveRef(access), accessBytes);

  // Unlike the two access records above, the assignment writes its target a before its value b.
  auto set = Adopt(new ScriptOpSet(Id("a"), Id("b")));
  const std::string setBytes =
      Str("ScriptOpSet") + Bytes({1, 1}) + ObjectPart(-1, 22) + IdBytes("a") + IdBytes("b");
  EXPECT_EQ(SaveRef(set), setBytes);

  for (const std::string& bytes : {derefBytes, accessBytes, setBytes}) {
    cRefPtr<ScriptExpression> loaded;
    ASSERT_EQ(LoadRef(bytes, &loaded), 1);
    // Loading and saving again must give every byte back, including the doubled array reference.
    EXPECT_EQ(SaveRef(loaded), bytes);
  }

  // Two different subtrees in the array's places: the second one stays.
  cRefPtr<ScriptExpression> loaded;
  // The two array places hold different names here, which saving never produces, so the test can
  // tell which of them the loader ends up with.
  ASSERT_EQ(LoadRef(Str("ScriptArrayAccess") + Bytes({1, 1}) + ObjectPart(-1, 27) + IdBytes("i") +
                        IdBytes("first") + IdBytes("second"),
                    &loaded),
            1);
  auto* readAccess = ScriptCast<ScriptArrayAccess>(loaded.Get());
  ASSERT_NE(readAccess, nullptr);
  EXPECT_EQ(ScriptCast<ScriptId>(readAccess->array.Get())->name, "second");
  // The first subtree was replaced and the second has a single owner, so reading the field twice
  // leaves no reference too many.
  EXPECT_EQ(readAccess->array->RefCount(), 1u);
}

TEST_F(IdentifierRecordTest, AssignmentForgetsItsVariableWhenSerialised) {
  auto x = Global("x", I(0));
  auto set = Adopt(new ScriptOpSet(Id("x"), Lit(1)));
  ScriptConstant result;
  ASSERT_EQ(set->Evaluate(&context, &result), kScriptNormal);
  ASSERT_EQ(set->targetVariable.Get(), x.Get());
  runner.Save([&](SerialArchive& archive) { set->Serialize(archive); });
  // As with the member access, saving clears what the live node had kept. The next evaluation must
  // find the variable through the target node again and not rely on the pointer.
  EXPECT_EQ(set->targetVariable.Get(), nullptr);
  ASSERT_EQ(set->Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(set->targetVariable.Get(), x.Get()) << "found again";
}

TEST_F(IdentifierRecordTest, DamagedRecordsAreRefused) {
  const std::string good = IdBytes("x");
  // All bytes from the first version byte on. The first three cases below each replace one more of
  // the leading version bytes and keep the rest of a valid record.
  const std::string afterName = good.substr(Str("ScriptId").size());
  struct Case {
    std::string bytes;
    int code;
  };
  // Wrong versions and impossible bindings give -10, missing or unsuitable children -2. Among the
  // bindings, a slot that claims an object without having one is as wrong as an object beside a
  // frame slot or an unbound one.
  std::vector<Case> cases = {
      // Version bytes: the class's two and the ScriptObject part's.
      {Str("ScriptId") + Bytes({2}) + afterName.substr(1), -10},
      {Str("ScriptId") + Bytes({1, 0}) + afterName.substr(2), -10},
      {Str("ScriptId") + Bytes({1, 1, 2}) + afterName.substr(3), -10},
      // Bindings no node can have.
      {IdBytes("x", -3), -10},
      {IdBytes("x", kIdBoundObject), -10},
      {IdBytes("x", 0, -1, ProbeBytes()), -10},
      {IdBytes("x", kIdUnbound, -1, ProbeBytes()), -10},
      // Missing children and children that are no expressions.
      {Str("ScriptDeref") + Bytes({1, 1}) + ObjectPart(-1, 26) + Str("") + IdBytes("o"), -2},
      {Str("ScriptDeref") + Bytes({1, 1}) + ObjectPart(-1, 26) + IdBytes("m") + ProbeBytes(), -2},
      {Str("ScriptArrayAccess") + Bytes({1, 1}) + ObjectPart(-1, 27) + IdBytes("i") + IdBytes("a") + Str(""),
       -2},
      {Str("ScriptOpSet") + Bytes({1, 1}) + ObjectPart(-1, 22) + IdBytes("a") + Str(""), -2},
      {Str("ScriptOpSet") + Bytes({1, 2}) + ObjectPart(-1, 22) + IdBytes("a") + IdBytes("b"), -10},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    cRefPtr<ScriptExpression> loaded;
    EXPECT_EQ(LoadRef(cases[i].bytes, &loaded), cases[i].code) << "case " << i;
    // A refused record leaves the caller's reference empty, so no half-read node can be evaluated.
    EXPECT_EQ(loaded.Get(), nullptr);
  }
}

TEST_F(IdentifierRecordTest, ClassFrames) {
  struct Frame {
    ScriptObject* prototype;
    const char* typeName;
    const char* label;
    uint32_t kind;
  };
  const Frame frames[] = {
      {&idPrototype, "ScriptId", "ID", 15},
      {&derefPrototype, "ScriptDeref", "Variable dereference", 26},
      {&accessPrototype, "ScriptArrayAccess", "Array access", 27},
      {&setPrototype, "ScriptOpSet", "Set op", 22},
  };
  for (const Frame& f : frames) {
    EXPECT_EQ(f.prototype->GetTypeName(), f.typeName);
    EXPECT_EQ(f.prototype->Describe(), f.label);
    EXPECT_EQ(f.prototype->kindCode, f.kind);
    // -1 says that the node has no place in a source text; offsets from a source start at 0.
    EXPECT_EQ(f.prototype->sourceOffset, -1);
    cSerializable* made = f.prototype->CreateInstance();
    auto* object = dynamic_cast<ScriptObject*>(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTypeName(), f.typeName);
    // CreateInstance gives an object that nobody owns yet, so the test hands it back through
    // DestroyInstance and doesn't release a reference.
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->kindCode, f.kind);
    f.prototype->DestroyInstance(made);
  }
  EXPECT_EQ(idPrototype.slot, kIdUnbound);
  ScriptId named("abc");
  // SetName changes only the text shown by Describe. The name the node searches for stays "abc",
  // so the two must not be mixed up.
  named.SetName("n");
  EXPECT_EQ(named.Describe(), "ID(n)");
  EXPECT_EQ(named.name, "abc");
}

} // namespace

}  // namespace identifiers_tests

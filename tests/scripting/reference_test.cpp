// Reference values: one-level resolution of variables and literal nodes, and the two ways of
// making Object values.
#include "scripting/reference.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a script variable (kind 13) or a bound variable (kind 14): reading it copies
// its value into the result. It copies the mark as well, so the tests see that resolution
// never lets a variable's stored mark through.
class TestVariable : public ScriptExpression {
public:
  explicit TestVariable(uint32_t kind) { kindCode = kind; }
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // Counted so that a test can prove a variable was read exactly once, or not at all.
    ++reads;
    *result = value;
    return kScriptNormal;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }

  ScriptConstant value;
  int reads = 0;
};

// A new object starts with a count of 1 and the pointer adds another. Releasing the first leaves
// the returned pointer as sole owner, so the counts in the tests start from 1.
template <typename T, typename... Args> cRefPtr<T> Make(Args... args) {
  cRefPtr<T> p = new T(args...);
  p->Release();
  return p;
}

ScriptConstant RefTo(const cRefPtr<ScriptObject>& object, bool mark) { return ScriptConstant(object, mark); }

TEST(ResolveReferenceTest, NullObjectBecomesUnmarkedZero) {
  ScriptConstant value;
  value.type = kValueObject;
  // Set beforehand so that the check below shows the mark being cleared, not merely left at 0.
  value.mark = 1;
  ResolveConstantReference(nullptr, &value);
  EXPECT_EQ(value.type, kValueInteger);
  EXPECT_EQ(value.intValue, 0);
  EXPECT_EQ(value.mark, 0);
}

TEST(ResolveReferenceTest, PlainValuesAndOtherObjectsStayAsTheyAre) {
  ScriptConstant text;
  text.SetString("abc");
  ScriptConstant number(7, false);
  ScriptConstant real;
  real.SetFloat(1.25f);
  ScriptConstant unspecified;
  cRefPtr<ScriptObject> other = Make<ScriptObject>();
  other->kindCode = kKindNormalArray;
  // An object that carries a variable's kind code but is no expression is not read.
  cRefPtr<ScriptObject> fake = Make<ScriptObject>();
  // The kind code alone must not lead to a cast: this object has the code of a variable but no
  // Evaluate to call.
  fake->kindCode = kKindScriptVariable;
  ScriptConstant values[] = {text, number, real, unspecified, RefTo(other, true), RefTo(fake, true)};
  for (ScriptConstant& original : values) {
    // Set on all the values, so that a resolution which clears or rewrites the mark of an
    // untouched value is noticed.
    original.mark = 1;
    ScriptConstant value = original;
    ResolveConstantReference(nullptr, &value);
    EXPECT_EQ(value.type, original.type);
    EXPECT_EQ(value.mark, 1);
    EXPECT_EQ(value.stringValue, original.stringValue);
    EXPECT_EQ(value.intValue, original.intValue);
    EXPECT_EQ(value.floatValue, original.floatValue);
    EXPECT_EQ(value.objectValue.Get(), original.objectValue.Get());
  }
}

TEST(ResolveReferenceTest, VariableGivesACopyOfItsCurrentValueWithoutTheMark) {
  for (uint32_t kind : {kKindScriptVariable, kKindNativeVariable}) {
    cRefPtr<TestVariable> variable = Make<TestVariable>(kind);
    variable->value = ScriptConstant(5, true);
    // Both the reference and the stored value carry the mark, so the 0 expected below can come
    // from neither of them.
    ScriptConstant value = RefTo(variable, true);
    ResolveConstantReference(nullptr, &value);
    EXPECT_EQ(variable->reads, 1);
    EXPECT_EQ(value.type, kValueInteger);
    EXPECT_EQ(value.intValue, 5);
    EXPECT_EQ(value.mark, 0);
    EXPECT_EQ(value.objectValue.Get(), nullptr);
    EXPECT_EQ(variable->RefCount(), 1u) << "the reference is dropped";
    variable->value.SetInt(6);
    // A later change to the variable must not reach the resolved value, which is a copy and no
    // longer a link.
    EXPECT_EQ(value.intValue, 5);
  }
}

TEST(ResolveReferenceTest, VariableHeldOnlyByTheValueSurvivesItsRead) {
  ScriptConstant value;
  {
    cRefPtr<TestVariable> variable = Make<TestVariable>(kKindScriptVariable);
    variable->value.SetString("kept");
    value.SetObject(variable);
  }
  // The block has ended, so value holds the last reference. Resolving overwrites value, and the
  // variable would be destroyed in the middle of its own read unless the resolution keeps it alive
  // until then.
  ASSERT_EQ(value.objectValue->RefCount(), 1u);
  ResolveConstantReference(nullptr, &value);
  EXPECT_EQ(value.type, kValueString);
  EXPECT_EQ(value.stringValue, "kept");
}

TEST(ResolveReferenceTest, OnlyOneLevelOfVariableIsResolved) {
  cRefPtr<TestVariable> inner = Make<TestVariable>(kKindScriptVariable);
  inner->value = ScriptConstant(3, false);
  cRefPtr<TestVariable> outer = Make<TestVariable>(kKindScriptVariable);
  // outer refers to inner, and one step leads from the first to the second. The result is a
  // reference to inner, which is itself never read.
  outer->value.SetObject(inner);
  ScriptConstant value = RefTo(outer, true);
  ResolveConstantReference(nullptr, &value);
  EXPECT_EQ(value.type, kValueObject);
  EXPECT_EQ(value.objectValue.Get(), inner.Get());
  EXPECT_EQ(inner->reads, 0);
}

TEST(ResolveReferenceTest, LiteralNodeGivesItsValueWithItsMark) {
  cRefPtr<ScriptConstant> literal = Make<ScriptConstant>();
  literal->SetFloat(1.5f);
  literal->mark = 1;
  // The reference is unmarked while the literal is marked, so the 1 expected below must come from
  // the literal. A variable's stored mark is dropped instead.
  ScriptConstant value = RefTo(literal, false);
  ResolveConstantReference(nullptr, &value);
  EXPECT_EQ(value.type, kValueFloat);
  EXPECT_EQ(value.floatValue, 1.5f);
  EXPECT_EQ(value.mark, 1);
  EXPECT_EQ(value.objectValue.Get(), nullptr);
  EXPECT_EQ(literal->RefCount(), 1u);

  // A literal reached through a variable is resolved too, and an object it holds is shared.
  cRefPtr<ScriptObject> shared = Make<ScriptObject>();
  cRefPtr<ScriptConstant> objectLiteral = Make<ScriptConstant>(shared, true);
  cRefPtr<TestVariable> variable = Make<TestVariable>(kKindNativeVariable);
  // Two steps are taken here: the variable gives the literal node, and the literal gives the
  // shared object. The chain ends there, since the object is neither a variable nor a literal.
  variable->value.SetObject(objectLiteral);
  ScriptConstant viaVariable = RefTo(variable, true);
  ResolveConstantReference(nullptr, &viaVariable);
  EXPECT_EQ(viaVariable.type, kValueObject);
  EXPECT_EQ(viaVariable.objectValue.Get(), shared.Get());
  EXPECT_EQ(viaVariable.mark, 1);
  EXPECT_EQ(shared->RefCount(), 3u); // the test, the literal, the resolved value
}

TEST(ObjectValueTest, SetObjectAndTheObjectConstructor) {
  cRefPtr<ScriptObject> first = Make<ScriptObject>();
  cRefPtr<ScriptObject> second = Make<ScriptObject>();
  ScriptConstant value;
  value.SetString("text");
  // The string and the integer have fields of their own, so the text survives this call, and both
  // survive SetObject; type tells which one counts.
  value.SetInt(9);
  value.mark = 1;
  value.SetObject(first);
  EXPECT_EQ(value.type, kValueObject);
  EXPECT_EQ(value.mark, 0);
  EXPECT_EQ(first->RefCount(), 2u);
  value.SetObject(second);
  EXPECT_EQ(first->RefCount(), 1u) << "the object held before is released";
  EXPECT_EQ(second->RefCount(), 2u);
  EXPECT_EQ(value.stringValue, "text");
  EXPECT_EQ(value.intValue, 9);

  ScriptConstant made(first, true);
  EXPECT_EQ(made.kindCode, 12u);
  EXPECT_EQ(made.type, kValueObject);
  EXPECT_EQ(made.mark, 1);
  EXPECT_EQ(made.objectValue.Get(), first.Get());
  // Back to 2: SetObject(second) had released first, and made now holds it beside the test.
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_TRUE(made.text.empty());
  EXPECT_EQ(made.intValue, 0);
  EXPECT_EQ(made.floatValue, 0.0f);
}

} // namespace

// The common frame of script classes: kind codes, descriptions, type names, naming, creation
// and destruction, and the ScriptObject part of every record.
#include "scripting/scriptobject.h"

#include "scriptarchive_helpers.h"
#include "scripting/namemaps.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptvalue.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace scripttest;

namespace {

// An expression that overrides nothing of the frame, to see what ScriptExpression itself gives.
class BareExpression : public ScriptExpression {
public:
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant*) override { return kScriptNormal; }
  bool IsTrue(ScriptCallContext*) override { return false; }
};

struct ClassRow {
  const char* typeName;
  uint32_t kind;
  const char* label;
  std::function<ScriptObject*()> make;
};

const ClassRow kClasses[] = {
    {"ScriptObject", 0, "Script object", [] { return new ScriptObject; }},
    {"ScriptExpression", 0, "Script object", [] { return new BareExpression; }},
    {"ScriptConstant", 12, "Constant", [] { return new ScriptConstant; }},
    {"ScriptFunctionsMap", 4, "Functions map", [] { return new ScriptFunctionsMap; }},
    {"ScriptVariablesMap", 5, "Variables map", [] { return new ScriptVariablesMap; }},
};

TEST(ScriptObjectTest, EveryClassHasItsKindCodeLabelAndTypeName) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.typeName);
    cRefPtr<ScriptObject> object = row.make();
    object->Release();
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(object->kindCode, row.kind);
    EXPECT_EQ(object->GetTypeName(), row.typeName);
    EXPECT_EQ(object->Describe(), row.label);
    EXPECT_EQ(object->flags, 0u);
    EXPECT_EQ(object->sourceOffset, -1);
    object->SetName("Jmeno");
    EXPECT_EQ(object->Describe(), std::string(row.label) + "(Jmeno)");
  }
  ScriptMemoryManager scope;
  EXPECT_EQ(scope.GetTypeName(), "ScriptMemoryManager");
}

TEST(ScriptObjectTest, TheKindCodeTableIsFixed) {
  const std::pair<uint32_t, uint32_t> codes[] = {
      {kKindObject, 0},
      {kKindEncapsulatedExpression, 1},
      {kKindStringList, 2},
      {kKindTmp1, 3},
      {kKindFunctionsMap, 4},
      {kKindVariablesMap, 5},
      {kKindSpecif, 6},
      {kKindScript, 7},
      {kKindArray, 8},
      {kKindNonspecId, 9},
      {kKindExpressionList, 11},
      {kKindConstant, 12},
      {kKindScriptVariable, 13},
      {kKindNativeVariable, 14},
      {kKindId, 15},
      {kKindScriptFunction, 16},
      {kKindNativeFunction, 17},
      {kKindFunctionCall, 18},
      {kKindBinaryOperation, 20},
      {kKindUnaryOperation, 21},
      {kKindOpSet, 22},
      {kKindBodkable, 23},
      {kKindMemberObject, 24},
      {kKindNormalArray, 25},
      {kKindDeref, 26},
      {kKindArrayAccess, 27},
      {kKindArrayInit, 28},
      {kKindCommandIf, 31},
      {kKindCommandWhile, 32},
      {kKindCommandFor, 33},
      {kKindCommandBreak, 34},
      {kKindCommandContinue, 35},
      {kKindCommandReturn, 36},
  };
  for (auto [code, expected] : codes)
    EXPECT_EQ(code, expected);
}

TEST(ScriptObjectTest, SetNameWithAnEmptyNameEmptiesTheTextAgain) {
  ScriptObject object;
  EXPECT_EQ(object.Describe(), "Script object");
  object.SetName("Run");
  EXPECT_EQ(object.text, "(Run)");
  object.SetName("");
  EXPECT_EQ(object.text, "");
  EXPECT_EQ(object.Describe(), "Script object");
}

TEST(ScriptObjectTest, CreateInstanceHandsOutCountZeroOfTheReceiversClass) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.typeName);
    std::unique_ptr<ScriptObject> prototype(row.make());
    cSerializable* made = prototype->CreateInstance();
    auto* object = dynamic_cast<ScriptObject*>(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->RefCount(), 0u);
    // The abstract expression base has no instance of its own: it yields a plain object.
    std::string expected = row.kind == 0 ? "ScriptObject" : row.typeName;
    EXPECT_EQ(object->GetTypeName(), expected);
    EXPECT_EQ(object->text, "");
    cRefPtr<ScriptObject> held = object;
    EXPECT_EQ(held->RefCount(), 1u);
  }
}

TEST(ScriptObjectTest, ResettingTheOnlyReferenceOfAFreshInstanceDestroysIt) {
  Probe prototype;
  Probe::sDestroyed = 0;
  cRefPtr<ScriptObject> held = dynamic_cast<ScriptObject*>(prototype.CreateInstance());
  EXPECT_EQ(held->RefCount(), 1u);
  held = nullptr;
  EXPECT_EQ(Probe::sDestroyed, 1);
}

TEST(ScriptObjectTest, DestroyInstanceIgnoresTheCountAndNull) {
  Probe prototype;
  Probe::sDestroyed = 0;
  prototype.DestroyInstance(nullptr);
  EXPECT_EQ(Probe::sDestroyed, 0);
  auto* victim = new Probe;
  victim->SetRefCount(5);
  prototype.DestroyInstance(victim);
  EXPECT_EQ(Probe::sDestroyed, 1);
}

TEST(ScriptObjectTest, APlainObjectAsAnObjectPointerHasTheCommonPartOnly) {
  ArchiveRunner runner;
  ScriptObject object;
  object.sourceOffset = 0x1234;
  object.SetName("x");
  std::string bytes = runner.Save([&](SerialArchive& ar) {
    cSerializable* p = &object;
    ar.SerializeObjectPtr(p);
  });
  EXPECT_EQ(bytes, Str("ScriptObject") + ObjectPart(0x1234, 0, "(x)"));
}

TEST(ScriptObjectTest, TheCommonPartKeepsOffsetKindAndTextButNotTheFlags) {
  ArchiveRunner runner;
  Probe original;
  original.sourceOffset = 77;
  original.kindCode = 23;
  original.flags = kScriptFlagIndexable | kScriptFlagMembers;
  original.SetName("Unit");
  std::string bytes = runner.Save([&](SerialArchive& ar) { ar.SerializeObject(original); });

  Probe loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& ar) { ar.SerializeObject(loaded); }), 1);
  EXPECT_EQ(loaded.sourceOffset, 77);
  EXPECT_EQ(loaded.kindCode, 23u);
  EXPECT_EQ(loaded.text, "(Unit)");
  EXPECT_EQ(loaded.flags, 0u);
}

TEST(ScriptObjectTest, ABadVersionOfTheCommonPartThrowsAndReadsNothingFurther) {
  ArchiveRunner runner;
  for (int version : {0, 2, 255}) {
    SCOPED_TRACE(version);
    Probe target;
    target.sourceOffset = 5;
    target.SetName("keep");
    std::string bytes = Str("Probe") + Bytes({1, version}) + U32(9) + U32(12) + Str("new");
    EXPECT_EQ(runner.Load(bytes, {}, [&](SerialArchive& ar) { ar.SerializeObject(target); }), -10);
    EXPECT_EQ(target.sourceOffset, 5);
    EXPECT_EQ(target.kindCode, 0u);
    EXPECT_EQ(target.text, "(keep)");
  }
}

TEST(ScriptObjectTest, ScriptCastTellsTheConcreteClass) {
  cRefPtr<ScriptObject> value = new ScriptConstant;
  value->Release();
  EXPECT_NE(ScriptCast<ScriptConstant>(value.Get()), nullptr);
  EXPECT_NE(ScriptCast<ScriptExpression>(value.Get()), nullptr);
  EXPECT_EQ(ScriptCast<ScriptFunctionsMap>(value.Get()), nullptr);
  // A loaded kind code is data: an object claiming code 12 is still no value.
  Probe liar;
  liar.kindCode = kKindConstant;
  EXPECT_EQ(ScriptCast<ScriptConstant>(&liar), nullptr);
  EXPECT_EQ(ScriptCast<ScriptConstant>(nullptr), nullptr);
}

} // namespace

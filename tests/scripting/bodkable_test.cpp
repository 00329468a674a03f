// Script-visible object bases: the class frame, member maps and their lookup, the
// native-function wrappers and their calls, and the records.
#include "scripting/bodkable.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/functions.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace bodkable_tests {

using namespace scripttest;

namespace {

// Plain globals, because the sinks are captureless functions and have nowhere else to put what
// they see. SetUp clears both, so no test sees the reports or saves of an earlier one.
std::vector<std::string> gReports;
int gSaves = 0;

// Stands in for the real message box: keeps the text and answers OK at once, so an error report
// neither blocks the run nor takes another branch.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void CountSave(const char*) { ++gSaves; }

ScriptConstant O(ScriptObject* object, bool mark = false) {
  return ScriptConstant(cRefPtr<ScriptObject>(object), mark);
}

// ScriptConstant serves both as a value and as an expression node, so a marked constant can stand
// directly in an argument list.
cRefPtr<ScriptExpression> Lit(int32_t value) {
  auto* node = new ScriptConstant(value, true);
  return Adopt<ScriptExpression>(node);
}

cRefPtr<ScriptExpressionList> List(std::initializer_list<cRefPtr<ScriptExpression>> elements) {
  auto list = Adopt(new ScriptExpressionList);
  for (const auto& element : elements)
    list->Append(element);
  return list;
}

// The integer values of a native's arguments, evaluated and resolved.
std::vector<int32_t> Ints(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& args) {
  // A null list and an empty one both give an empty vector, so natives built on this helper can be
  // called without arguments.
  std::vector<int32_t> out;
  if (!args)
    return out;
  for (auto& element : args->elements) {
    ScriptConstant value;
    // Evaluation may leave a reference to a variable in the value, so it is resolved before the
    // integer is read. The elements are evaluated in list order.
    element->Evaluate(context, &value);
    ResolveConstantReference(context, &value);
    out.push_back(value.intValue);
  }
  return out;
}

// A member identifier: the key object of member maps, compared by address.
class MemberId : public ScriptObject {
public:
  // Only the kind code is set. Two instances carry no other data that differs, so a map can tell
  // them apart by address alone.
  MemberId() { kindCode = kKindNonspecId; }
};

// A script-visible game class: a field, a member function, and a counter of destruction.
class Soldier : public ScriptAutomaticBodkable {
public:
  // The flag is optional here, and the destructor checks it for null. When given, it must outlive
  // the object, which writes to it while dying.
  explicit Soldier(int32_t h, bool* d = nullptr) : health(h), destroyed(d) {}
  ~Soldier() override {
    if (destroyed)
      *destroyed = true;
  }
  // health * user word + the arguments
  int32_t Hit(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& args,
              uint32_t word) {
    // With health 10, word 3 and the single argument 4 this gives 10 * 3 + 4 = 34, so a wrong
    // object, a lost word or a dropped argument each changes the result.
    int32_t sum = health * static_cast<int32_t>(word);
    for (int32_t v : Ints(context, args))
      sum += v;
    result->SetInt(sum);
    // A value other than kScriptNormal on purpose: the tests can then see that the wrapper answers
    // with its own code and not with this one.
    return 5;
  }
  int32_t health;
  bool* destroyed;
};

// A test-only member object whose end the test can see.
class Probe : public ScriptObject {
public:
  // Unlike in Soldier the flag is required, since the destructor writes through it without a
  // check.
  explicit Probe(bool* d) : destroyed(d) {}
  ~Probe() override { *destroyed = true; }
  bool* destroyed;
};

// Redirects the process-wide debug, message box and emergency save hooks for one test. The context
// is shared by all lookups and calls within that test.
struct BodkableTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    // Each setter returns the sink it replaces. Both are kept so that TearDown can put them back,
    // otherwise later tests would go on reporting into this file's globals.
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // The first callback answers true and the second counts, so a test can check that an error
    // report also triggers a save.
    SetEmergencySaver({[] { return true; }, &CountSave});
  }
  void TearDown() override {
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }
};

// A ScriptMemberObject and a ScriptBodkable as a game class would derive them.
class Elements : public ScriptMemberObject {
public:
  void GetIndexedElement(ScriptCallContext*, ScriptConstant* result, ScriptConstant* index) override {
    *result = *index;
  }
  void GetSubobject(ScriptCallContext*, ScriptConstant*, ScriptConstant*) override {}
};
// Overrides only GetSubobject. That it can still be instantiated shows that element access is
// already implemented further up.
class PlainBodkable : public ScriptBodkable {
public:
  void GetSubobject(ScriptCallContext*, ScriptConstant*, ScriptConstant*) override {}
};

TEST_F(BodkableTest, KindCodesLabelsAndTypeNames) {
  Elements members;
  PlainBodkable bodkable;
  ScriptAutomaticBodkable automatic;
  ScriptNativeFunctionCount counted;
  ScriptNativeFunctionNoCount notCounted;
  struct Row {
    ScriptObject* object;
    uint32_t kind;
    uint32_t flags;
    const char* label;
    const char* typeName;
  };
  // Only the two bodkables carry the members flag. The labels are bare because no object has a
  // name yet; SetName below adds it in parentheses.
  const Row rows[] = {
      {&members, kKindMemberObject, 0, "Script object", "ScriptObject"},
      {&bodkable, kKindBodkable, kScriptFlagMembers, "Bodkable", "ScriptBodkable"},
      {&automatic, kKindBodkable, kScriptFlagMembers, "Bodkable", "ScriptAutomaticBodkable"},
      {&counted, kKindNativeFunction, 0, "Native function counted", "ScriptNativeFunctionCount"},
      {&notCounted, kKindNativeFunction, 0, "Native function no counted", "ScriptNativeFunctionNoCount"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.object->kindCode, row.kind) << row.typeName;
    EXPECT_EQ(row.object->flags, row.flags) << row.typeName;
    EXPECT_EQ(row.object->Describe(), row.label) << row.typeName;
    EXPECT_EQ(row.object->GetTypeName(), row.typeName);
  }
  // The qualified calls bypass virtual dispatch and so reach the base versions, which the table
  // cannot show because the derived classes override them.
  EXPECT_EQ(static_cast<ScriptNativeFunction&>(counted).ScriptNativeFunction::GetTypeName(),
            "ScriptNativeFunction");
  EXPECT_EQ(static_cast<ScriptObject&>(counted).ScriptObject::Describe(), "Script object");
  automatic.SetName("hero");
  EXPECT_EQ(automatic.Describe(), "Bodkable(hero)");

  // Fresh instances come with count 0 and the constructor's frame.
  for (ScriptObject* prototype :
       {static_cast<ScriptObject*>(&automatic), static_cast<ScriptObject*>(&counted),
        static_cast<ScriptObject*>(&notCounted)}) {
    // The instance arrives with count 0 and no owner, so it stays a raw pointer here and must go
    // back through DestroyInstance of the same prototype.
    cSerializable* made = prototype->CreateInstance();
    auto* object = dynamic_cast<ScriptObject*>(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->GetTypeName(), prototype->GetTypeName());
    EXPECT_EQ(object->kindCode, prototype->kindCode);
    prototype->DestroyInstance(made);
  }

  // The empty element access of bodkables leaves the result alone.
  ScriptConstant result = I(4);
  ScriptConstant index = I(1);
  automatic.GetIndexedElement(&context, &result, &index);
  EXPECT_EQ(result.intValue, 4);
}

TEST_F(BodkableTest, MemberMapIsOrderedByValueAndKeepsTheFirstRegistration) {
  MemberId first;
  MemberId second;
  ScriptAutomaticBodkable object;
  // The order of two locals in memory is not fixed, so it is determined at run time and the
  // expected order below is phrased in terms of low and high.
  ScriptObject* low = &first < &second ? &first : &second;
  ScriptObject* high = &first < &second ? &second : &first;
  // Deliberately shuffled, so that insertion order cannot pass for sorted order. Each key is
  // registered with its index in this array as the value.
  const ScriptConstant keys[] = {O(high), F(2.5f),          I(3),  S("b"),   S("ab"),
                                 S("a"),  ScriptConstant(), I(-5), F(-1.0f), O(low)};
  int32_t n = 0;
  for (const ScriptConstant& key : keys)
    EXPECT_TRUE(object.RegisterScriptMember(key, I(n++)));

  // The values tell the keys apart: unspecified, strings bytewise (a prefix first), integers,
  // floats, objects by address.
  std::vector<int32_t> order;
  for (const auto& [key, value] : object.members)
    order.push_back(value.intValue);
  // Read as indices into keys: 6 is the unspecified value, 5 4 3 are "a", "ab", "b", then 7 2 are
  // -5 and 3, 8 1 are -1.0 and 2.5, and 9 0 are the low and high object.
  EXPECT_EQ(order, (std::vector<int32_t>{6, 5, 4, 3, 7, 2, 8, 1, 9, 0}));

  // Equal keys: the first registration stays, whatever the mark of the second.
  EXPECT_FALSE(object.RegisterScriptMember(O(&first, true), I(100)));
  EXPECT_FALSE(object.RegisterScriptMember(ScriptConstant(), I(100)));
  EXPECT_EQ(object.members.size(), 10u);
  // Still the index from the first round, 9 or 0 depending on which address is lower. A 100 here
  // would mean that the refused registration had overwritten the entry.
  EXPECT_EQ(object.members.at(O(&first)).intValue, &first == low ? 9 : 0);
  object.ClearMembers();
}

TEST_F(BodkableTest, MemberLookupFindsTheKeyDirectlyOrThroughAVariable) {
  auto id = Adopt(new MemberId);
  auto field = Adopt(new ScriptScriptVariable(0, "Zivotu", nullptr));
  auto object = Adopt(new ScriptAutomaticBodkable);
  ScriptConstant member = O(field.Get());
  // A nonzero mark on the stored value, so that the check below can tell a copied mark from a
  // default one.
  member.mark = 1;
  object->RegisterScriptMember(O(id.Get()), member);

  auto holder = Adopt(new ScriptScriptVariable(0, "m", nullptr));
  // The variable's value is the identifier, so a key naming the variable matches only after it has
  // been resolved.
  holder->value = O(id.Get());
  const ScriptConstant keys[] = {O(id.Get(), true), O(holder.Get())};
  // Taken by copy, because the lookup rewrites its key argument.
  for (ScriptConstant key : keys) {
    ScriptConstant result = S("old");
    object->GetSubobject(&context, &result, &key);
    EXPECT_EQ(result.type, uint32_t{kValueObject});
    // The field is itself a variable, so the lookup could have gone on to its value. A caller that
    // wants the value has to resolve the result itself, as Ints does.
    EXPECT_EQ(result.objectValue.Get(), field.Get()) << "the member is handed out as it is, unresolved";
    EXPECT_EQ(result.mark, 1) << "the member value's mark is copied";
    EXPECT_EQ(result.stringValue, "");
    EXPECT_EQ(key.objectValue.Get(), id.Get()) << "the key was resolved in place";
  }
  EXPECT_TRUE(gReports.empty());
  object->ClearMembers();
}

TEST_F(BodkableTest, UnknownMemberIsReportedAndAnswersIntegerZero) {
  auto id = Adopt(new MemberId);
  auto other = Adopt(new MemberId);
  auto object = Adopt(new ScriptAutomaticBodkable);
  object->SetName("unit");
  object->RegisterScriptMember(O(id.Get()), I(7));

  struct Case {
    const char* what;
    ScriptConstant key;
    std::string printed;
  };
  // The printed text is what the report shows for the key after resolution; the null object
  // therefore appears as integer zero and not as an object.
  const Case cases[] = {
      {"other identifier", O(other.Get()), PrintScriptValue(O(other.Get()))},
      {"string key never matches an identifier", S("Zivotu"), "String: \"Zivotu\""},
      {"null object", O(nullptr), "Integer: 0"},
  };
  for (const Case& c : cases) {
    gReports.clear();
    gSaves = 0;
    ScriptConstant key = c.key;
    ScriptConstant result = S("old");
    // Type, string and mark all start out stale, so the checks below prove that a failed lookup
    // overwrites the result and does not just leave it.
    result.mark = 1;
    object->GetSubobject(&context, &result, &key);
    EXPECT_EQ(result.type, uint32_t{kValueInteger}) << c.what;
    EXPECT_EQ(result.intValue, 0);
    EXPECT_EQ(result.mark, 0);
    ASSERT_EQ(gReports.size(), 1u) << c.what;
    // The report joins the printed key with the object's Describe text. For the null key it reads:
    // Neznamy subobjekt "Integer: 0" objektu "Bodkable(unit)", followed by a newline.
    EXPECT_EQ(gReports[0], "Neznamy subobjekt \"" + c.printed + "\" objektu \"Bodkable(unit)\"\n") << c.what;
    EXPECT_EQ(gSaves, 1);
    // A lookup that inserted a default entry for a missing key, as operator[] of a standard map
    // does, would make this 2.
    EXPECT_EQ(object->members.size(), 1u) << "the map is not touched";
  }

  // After ClearMembers the registered member is unknown too.
  object->ClearMembers();
  gReports.clear();
  ScriptConstant key = O(id.Get());
  ScriptConstant result;
  object->GetSubobject(&context, &result, &key);
  EXPECT_EQ(gReports.size(), 1u);
  EXPECT_EQ(result.intValue, 0);
}

TEST_F(BodkableTest, MembersAreOwnedByTheMapEntries) {
  bool destroyed = false;
  auto id = Adopt(new MemberId);
  auto object = Adopt(new ScriptAutomaticBodkable);
  {
    // A per-object registration: the creator's reference goes once the entry holds its own.
    cRefPtr<ScriptObject> member = Adopt<ScriptObject>(new Probe(&destroyed));
    EXPECT_TRUE(object->RegisterScriptMember(cRefPtr<ScriptObject>(id), member));
    // One reference is the local pointer, the other belongs to the map entry. When the scope ends
    // only the entry keeps the probe alive.
    EXPECT_EQ(member->RefCount(), 2u);
  }
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(id->RefCount(), 2u) << "the key holds the identifier";
  // Clearing releases both halves of the entry: the probe loses its last reference and dies, while
  // the identifier falls back to the one held by this test.
  object->ClearMembers();
  EXPECT_TRUE(destroyed) << "the member dies with its entry";
  EXPECT_EQ(id->RefCount(), 1u);
}

TEST_F(BodkableTest, NativesAreCalledWithTheirUserWordAndAlwaysAnswerZero) {
  struct Native {
    // Adds the arguments to the user word, so the result shows which wrapper made the call: with 1
    // and 2 it is 103 for the counted wrapper and 203 for the other.
    static int32_t SumPlusWord(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& args, uint32_t word) {
      int32_t sum = static_cast<int32_t>(word);
      for (int32_t v : Ints(context, args))
        sum += v;
      result->SetInt(sum);
      return 4; // not passed on
    }
  };
  ScriptNativeFunctionCount counted(&Native::SumPlusWord, 100);
  ScriptNativeFunctionNoCount plain(&Native::SumPlusWord, 200);
  // Called through the common base, the way script code reaches any callable, so both wrappers
  // have to behave alike behind the same virtual Call.
  for (ScriptFunction* f : {static_cast<ScriptFunction*>(&counted), static_cast<ScriptFunction*>(&plain)}) {
    ScriptConstant result;
    EXPECT_EQ(f->Call(&context, &result, List({Lit(1), Lit(2)})), kScriptNormal);
    EXPECT_EQ(result.intValue, (f == &counted ? 100 : 200) + 3);
    EXPECT_EQ(f->Call(&context, &result, nullptr), kScriptNormal);
    EXPECT_EQ(result.intValue, f == &counted ? 100 : 200) << "a null list reaches the native as null";
  }

  // A wrapper read back from saved data has nothing to call.
  ScriptNativeFunctionCount empty;
  ScriptNativeFunctionNoCount emptyNoCount;
  ScriptConstant result = I(9);
  // With no target the call still reports normal completion and leaves the result alone, so the 9
  // set beforehand survives both calls.
  EXPECT_EQ(empty.Call(&context, &result, List({Lit(1)})), kScriptNormal);
  EXPECT_EQ(emptyNoCount.Call(&context, &result, List({Lit(1)})), kScriptNormal);
  EXPECT_EQ(result.intValue, 9);
}

TEST_F(BodkableTest, MemberFunctionsOfBoundObjects) {
  bool destroyed = false;
  auto soldier = Adopt(new Soldier(10, &destroyed));
  {
    // The registration of a game class: a wrapper bound to the object, by a plain pointer.
    auto hit = Adopt(new ScriptNativeFunctionNoCount(soldier.Get(), &Soldier::Hit, 3));
    // A bound member is kept apart from the plain function pointer. A null function alone
    // therefore does not mean that the wrapper has nothing to call.
    EXPECT_EQ(hit->function, nullptr);
    // The object's own map is about to hold the wrapper. A counted reference back would form a
    // cycle keeping both alive until ClearMembers. The price is that this wrapper must not be
    // called once its object is gone.
    EXPECT_EQ(soldier->RefCount(), 1u) << "the object is not counted";
    auto id = Adopt(new MemberId);
    soldier->RegisterScriptMember(cRefPtr<ScriptObject>(id), cRefPtr<ScriptObject>(hit));

    // obj.Hit(4): the lookup yields the wrapper, its call runs the member on the object.
    ScriptConstant key = O(id.Get(), true);
    ScriptConstant callee;
    soldier->GetSubobject(&context, &callee, &key);
    // The looked-up value is only known to be an object, so the cast is checked before the call.
    auto* function = ScriptCast<ScriptFunction>(callee.objectValue.Get());
    ASSERT_NE(function, nullptr);
    ScriptConstant result;
    EXPECT_EQ(function->Call(&context, &result, List({Lit(4)})), kScriptNormal)
        << "the member's 5 is not passed on";
    EXPECT_EQ(result.intValue, 10 * 3 + 4);
  }

  // The counted wrapper holds its object.
  {
    // This wrapper lives outside the object's map, so counting the object makes no cycle and
    // guarantees that it exists for as long as the wrapper does.
    ScriptNativeFunctionCount counted(soldier.Get(), &Soldier::Hit, 2);
    EXPECT_EQ(soldier->RefCount(), 2u);
    ScriptConstant result;
    EXPECT_EQ(counted.Call(&context, &result, nullptr), kScriptNormal);
    EXPECT_EQ(result.intValue, 20);
  }
  EXPECT_EQ(soldier->RefCount(), 1u);
  soldier->ClearMembers();
  // Drops the last reference; the destructor runs here and sets the flag.
  soldier = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST_F(BodkableTest, RecordsAreOneVersionByte) {
  ArchiveRunner runner;
  static ScriptAutomaticBodkable automaticPrototype;
  static ScriptNativeFunctionCount countedPrototype;
  static ScriptNativeFunctionNoCount noCountPrototype;
  const std::vector<cSerializable*> prototypes = {&automaticPrototype, &countedPrototype, &noCountPrototype};

  auto automatic = Adopt(new ScriptAutomaticBodkable);
  // Offset, name and member, like the user word 7 of the wrappers below, are set to values that
  // would show up in the bytes if they were saved.
  automatic->sourceOffset = 5;
  automatic->SetName("x");
  automatic->RegisterScriptMember(I(1), I(2));
  auto counted = Adopt(new ScriptNativeFunctionCount(nullptr, 7));
  auto noCount = Adopt(new ScriptNativeFunctionNoCount(nullptr, 7));
  PlainBodkable plain;
  const std::vector<std::pair<ScriptObject*, std::string>> objects = {
      {automatic.Get(), "ScriptAutomaticBodkable"},
      {counted.Get(), "ScriptNativeFunctionCount"},
      {noCount.Get(), "ScriptNativeFunctionNoCount"},
  };
  for (const auto& [object, name] : objects) {
    cSerializable* pointer = object;
    std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObjectPtr(pointer); });
    // The type name comes from writing through an object pointer; the object itself adds just the
    // version byte 1.
    EXPECT_EQ(bytes, Str(name) + Bytes({1}));

    cRefPtr<ScriptObject> loaded;
    // Load answers 1 on success. The prototypes passed in cover the type names that occur in these
    // records.
    ASSERT_EQ(runner.Load(bytes, prototypes, [&](SerialArchive& a) { SerializeObjectRef(a, loaded); }), 1)
        << name;
    EXPECT_EQ(loaded->GetTypeName(), name);
    EXPECT_EQ(loaded->RefCount(), 1u);
    EXPECT_EQ(loaded->sourceOffset, -1) << "the ScriptObject part is not saved";
    EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializeObjectRef(a, loaded); }), bytes);

    // The neighbours of version 1 on both sides: a lower number is refused just like a higher one,
    // with -10.
    for (int bad : {0, 2}) {
      std::string damaged = Str(name) + Bytes({bad});
      cRefPtr<ScriptObject> out;
      EXPECT_EQ(runner.Load(damaged, prototypes, [&](SerialArchive& a) { SerializeObjectRef(a, out); }), -10)
          << name;
    }
  }
  auto* reloaded = static_cast<ScriptNativeFunctionCount*>(countedPrototype.CreateInstance());
  // A fresh instance starts without function and with word 0. As the record holds neither, a
  // loaded wrapper stays in this state, which is the empty wrapper case of the call test.
  EXPECT_EQ(reloaded->function, nullptr);
  EXPECT_EQ(reloaded->userWord, 0u);
  countedPrototype.DestroyInstance(reloaded);

  // ScriptBodkable itself: exactly one byte in the object's own record.
  std::string bytes = runner.Save([&](SerialArchive& a) { plain.Serialize(a); });
  // No type name this time, because Serialize is called on the object directly and not through a
  // pointer.
  EXPECT_EQ(bytes, Bytes({1}));
  automatic->ClearMembers();
}

} // namespace

}  // namespace bodkable_tests

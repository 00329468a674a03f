// Script arrays: the class frames, element look-up and growth, index access with its index
// conversions and refusals, the element operations of the natives, the array initialiser, the
// array operators on real arrays, and the records.
#include "scripting/arrays.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/functions.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace scripttest;

namespace {

// Texts passed to the message box during the running test, in the order they came. SetUp empties
// the list, and tests check it both for the wording of refusals and to show that valid calls
// report nothing.
std::vector<std::string> gReports;
// Counts the calls of the saver's second callback. The tests expect one for each reported refusal.
int gSaves = 0;

// Answers as if OK had been pressed, so that a reported script error does not wait for a user.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}

ScriptConstant U() { return ScriptConstant(); }
// The constant holds its own reference to the object for as long as it lives, which matters
// wherever a test checks an exact reference count.
ScriptConstant O(ScriptObject* object, bool mark = false) {
  return ScriptConstant(cRefPtr<ScriptObject>(object), mark);
}

::testing::AssertionResult SameValue(const ScriptConstant& actual, const ScriptConstant& expected) {
  // Type and mark have to agree before the payload is compared, so Integer 2 differs from Float
  // 2.0 and from a marked Integer 2. Objects are compared by identity, not by content.
  bool same = actual.type == expected.type && actual.mark == expected.mark;
  if (same) {
    switch (expected.type) {
    case kValueString:
      same = actual.stringValue == expected.stringValue;
      break;
    case kValueInteger:
      same = actual.intValue == expected.intValue;
      break;
    case kValueFloat:
      same = actual.floatValue == expected.floatValue;
      break;
    case kValueObject:
      same = actual.objectValue.Get() == expected.objectValue.Get();
      break;
    // The remaining types, such as unspecified, are equal once type and mark agree.
    default:
      break;
    }
  }
  if (same)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << PrintScriptValue(actual) << " mark " << int(actual.mark) << ", expected "
         << PrintScriptValue(expected) << " mark " << int(expected.mark);
}

// An expression that answers a fixed value and code and counts its evaluations.
class Fixed : public ScriptExpression {
public:
  explicit Fixed(ScriptConstant v, ScriptControlCode c = kScriptNormal) : value(std::move(v)), code(c) {}
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    // The value is written whatever the code, so an error code still comes with a filled result.
    // That lets a test see whether the caller passes on the output of a failed expression.
    ++evaluations;
    *result = value;
    return code;
  }
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptConstant value;
  ScriptControlCode code;
  int evaluations = 0;
};

// A literal node, with the constant mark as the lexer gives it.
cRefPtr<ScriptExpression> Literal(ScriptConstant value) {
  // A new script object starts with one reference, and Adopt takes that one over without adding
  // another.
  auto* node = new ScriptConstant;
  *node = value;
  // Set after the assignment, so that the node is marked whatever mark the given value carries.
  node->mark = 1;
  return Adopt<ScriptExpression>(node);
}

cRefPtr<ScriptScriptVariable> Variable(const ScriptConstant& value) {
  auto variable = Adopt(new ScriptScriptVariable);
  variable->value = value;
  return variable;
}

cRefPtr<ScriptExpressionList> List(std::initializer_list<cRefPtr<ScriptExpression>> elements) {
  auto list = Adopt(new ScriptExpressionList);
  for (const auto& element : elements)
    list->Append(element);
  return list;
}

// An array of n elements whose values are the Integers 0..n-1.
cRefPtr<ScriptNormalArray> Numbers(int n) {
  // Reaching index i on an array of i elements grows it by one. ElementAt makes a real variable
  // for the element, unlike StoreInteger, which can keep the number in the slot itself.
  auto array = Adopt(new ScriptNormalArray);
  for (int i = 0; i < n; ++i)
    array->ElementAt(i)->value = I(i);
  return array;
}

struct ArraysTest : testing::Test {
  fixtures::TempDirectory dir; // scripterr.log lands here
  // The sink found at the start, put back by TearDown.
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    // From here on message boxes and emergency saves end in the two counters above. Both are
    // emptied first, so that a test sees just its own reports.
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
  }
  void TearDown() override {
    // Both hooks belong to the process and not to the fixture, so leaving them in place would
    // carry them into the tests that follow.
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
  }

  ScriptConstant Index(ScriptNormalArray& array, ScriptConstant index) {
    // A result that the access fails to write would still be this String, which no expected value
    // matches. The index is a copy, so the caller's constant cannot change here.
    ScriptConstant result = S("untouched");
    array.GetIndexedElement(&context, &result, &index);
    return result;
  }
};

// A bare array of the tests: the ScriptArray frame without elements.
class BareArray : public ScriptArray {
public:
  void GetIndexedElement(ScriptCallContext*, ScriptConstant*, ScriptConstant*) override {}
};

// ---------------------------------------------------------------------------------------------
// Class frames

TEST_F(ArraysTest, ClassesHaveTheirKindCodesLabelsFlagsAndTypeNames) {
  // The kind codes checked here come back as numbers in the expected bytes of the record tests
  // below (25 for the array, 28 for the initialiser), so changing one changes the saved form too.
  BareArray bare;
  EXPECT_EQ(bare.kindCode, 8u);
  EXPECT_EQ(bare.flags, kScriptFlagIndexable); // indexable, and no members
  EXPECT_EQ(bare.Describe(), "ScriptArray");
  EXPECT_EQ(bare.GetTypeName(), "ScriptArray");

  ScriptNormalArray array;
  array.SetName("x");
  EXPECT_EQ(array.kindCode, 25u);
  EXPECT_EQ(array.flags, kScriptFlagIndexable);
  EXPECT_EQ(array.Describe(), "NormalArray(x)");
  EXPECT_EQ(array.GetTypeName(), "ScriptNormalArray");
  EXPECT_EQ(array.RefCount(), 1u);
  EXPECT_EQ(array.Count(), 0u);

  ScriptArrayInit init;
  EXPECT_EQ(init.kindCode, 28u);
  EXPECT_EQ(init.flags, 0u);
  EXPECT_EQ(init.Describe(), "Array inicializer");
  EXPECT_EQ(init.GetTypeName(), "ScriptArrayInit");
  EXPECT_EQ(init.elementList.Get(), nullptr);
  EXPECT_EQ(init.cachedValue.type, kValueUnspecified);

  cSerializable* made = array.CreateInstance();
  auto* madeArray = dynamic_cast<ScriptNormalArray*>(made);
  ASSERT_NE(madeArray, nullptr);
  // CreateInstance hands out an object without a reference, whereas a constructed one starts with
  // one. It therefore goes back through DestroyInstance and is not released.
  EXPECT_EQ(madeArray->RefCount(), 0u);
  EXPECT_EQ(madeArray->Count(), 0u);
  array.DestroyInstance(made);
  made = init.CreateInstance();
  auto* madeInit = dynamic_cast<ScriptArrayInit*>(made);
  ASSERT_NE(madeInit, nullptr);
  EXPECT_EQ(madeInit->RefCount(), 0u);
  EXPECT_EQ(madeInit->kindCode, 28u);
  init.DestroyInstance(made);

  // The member hook of arrays does nothing at all.
  ScriptConstant result = I(5);
  ScriptConstant key = S("k");
  array.GetSubobject(&context, &result, &key);
  EXPECT_TRUE(SameValue(result, I(5)));
  EXPECT_TRUE(gReports.empty());
}

// ---------------------------------------------------------------------------------------------
// Elements

TEST_F(ArraysTest, ElementAtGrowsWithNullSlotsAndCreatesOnlyTheElementReached) {
  auto array = Numbers(3);
  ScriptScriptVariable* first = array->ElementAt(0);
  // Index 10 on three elements makes the count 10 + 1 = 11. Slots 3 to 9 stay null until something
  // reaches them.
  ScriptScriptVariable* tenth = array->ElementAt(10);
  ASSERT_NE(tenth, nullptr);
  EXPECT_EQ(array->Count(), 11u);
  for (int i = 3; i < 10; ++i)
    EXPECT_EQ(array->elements[i].Get(), nullptr) << i;
  EXPECT_EQ(tenth->kindCode, 13u);
  EXPECT_EQ(tenth->value.type, kValueUnspecified);
  EXPECT_TRUE(tenth->name.empty());
  EXPECT_EQ(tenth->RefCount(), 1u); // held by its slot alone
  // Asking again gives the same variable, also for element 0, which was there before the growth.
  // Pointers to element variables thus stay valid when the array grows.
  EXPECT_EQ(array->ElementAt(10), tenth);
  EXPECT_EQ(array->ElementAt(0), first);
  EXPECT_TRUE(SameValue(first->value, I(0)));

  // -1 appends; anything below is refused without a change.
  ScriptScriptVariable* appended = array->ElementAt(-1);
  // The count was 11, so the appended element gets index 11 and the count becomes 12.
  EXPECT_EQ(array->Count(), 12u);
  EXPECT_EQ(array->elements[11].Get(), appended);
  for (int32_t bad : {-2, -3, std::numeric_limits<int32_t>::min()})
    EXPECT_EQ(array->ElementAt(bad), nullptr) << bad;
  // Indexes run to the cap less one, so the cap itself is the first one refused at the upper end.
  // ElementAt refuses by a null pointer alone; the error reports come from the operations built on
  // it.
  EXPECT_EQ(array->ElementAt(static_cast<int32_t>(kScriptArrayMaxCount)), nullptr);
  EXPECT_EQ(array->ElementAt(std::numeric_limits<int32_t>::max()), nullptr);
  EXPECT_EQ(array->Count(), 12u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(ArraysTest, IndexAccessConvertsTheIndexAndGivesAnUnmarkedReference) {
  // Four holders of the number 2: a literal node, a variable, a variable that refers to that
  // variable, and a variable that refers to the literal node. The look-up has to follow the
  // references down to the number.
  auto lit = Adopt(new ScriptConstant(2, true));
  auto holdsTwo = Variable(I(2));
  auto holdsRef = Variable(O(holdsTwo.Get()));
  auto holdsLiteral = Variable(O(lit.Get()));
  struct Case {
    const char* label;
    ScriptConstant index;
  };
  // Each index here comes down to 2. "  +2apples" passes the blanks, takes the sign and the digit
  // and stops at the letter; 2.9 loses its fraction instead of being rounded to 3.
  const Case cases[] = {
      {"Integer", I(2)},
      {"marked Integer", I(2, true)},
      {"String", S("2")},
      {"String by atoi", S("  +2apples")},
      {"Float truncated", F(2.9f)},
      {"variable", O(holdsTwo.Get(), true)},
      {"variable holding a variable", O(holdsRef.Get())},
      {"literal node", O(lit.Get(), true)},
      {"variable holding a literal node", O(holdsLiteral.Get())},
  };
  auto array = Numbers(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptConstant result = Index(*array, c.index);
    // The result refers to the element's variable and does not copy its value. It has no mark even
    // when the index was marked.
    EXPECT_TRUE(SameValue(result, O(array->elements[2].Get())));
  }
  // Text without a leading number reads as 0.
  EXPECT_TRUE(SameValue(Index(*array, S("abc")), O(array->elements[0].Get())));
  // Truncation goes towards zero: -0.5 becomes 0 and picks the first element. Rounding down would
  // give -1 and append one.
  EXPECT_TRUE(SameValue(Index(*array, F(-0.5f)), O(array->elements[0].Get())));
  // The index value handed in is left as it was.
  ScriptConstant index = O(holdsTwo.Get());
  ScriptConstant result;
  array->GetIndexedElement(&context, &result, &index);
  EXPECT_TRUE(SameValue(index, O(holdsTwo.Get())));

  // -2 counts without growing; -1 appends a new element.
  EXPECT_TRUE(SameValue(Index(*array, I(-2, true)), I(4)));
  // Text is converted before the special indexes are looked at, so "-2" asks for the count just as
  // the Integer does.
  EXPECT_TRUE(SameValue(Index(*array, S("-2")), I(4)));
  EXPECT_EQ(array->Count(), 4u);
  result = Index(*array, I(-1));
  // The new element takes the old count, 4, as its index.
  EXPECT_EQ(array->Count(), 5u);
  EXPECT_TRUE(SameValue(result, O(array->elements[4].Get())));

  // Reading past the end grows the array (the caller sees a fresh, unspecified element).
  result = Index(*array, I(10));
  // Index 10 on five elements makes the count 11, and the slots passed over, such as 7, stay null.
  EXPECT_EQ(array->Count(), 11u);
  EXPECT_EQ(array->elements[7].Get(), nullptr);
  ASSERT_TRUE(SameValue(result, O(array->elements[10].Get())));
  EXPECT_EQ(array->elements[10]->value.type, kValueUnspecified);
  EXPECT_TRUE(gReports.empty());

  // Writes through the reference land in the array; later reads see them.
  auto* element = ScriptCast<ScriptScriptVariable>(result.objectValue.Get());
  ScriptConstant seven = I(7);
  element->SetValue(&context, &seven);
  ScriptConstant read;
  // GetElement gives the value held in the element, where the index access above gave a reference
  // to its variable.
  ASSERT_TRUE(array->GetElement(10, &read));
  EXPECT_TRUE(SameValue(read, I(7)));
}

TEST_F(ArraysTest, InvalidIndexesAreRunTimeErrorsThatLeaveTheArrayAsItWas) {
  // Following the references from this variable never reaches a value, so the look-up has to give
  // up and report an error instead of going round for good. The reference to itself would also
  // keep the variable alive after the test, which is why its value is reset at the end.
  auto selfRef = Adopt(new ScriptScriptVariable);
  selfRef->value = O(selfRef.Get()); // a variable that refers to itself
  auto probe = Adopt(new ScriptObject);
  struct Case {
    const char* label;
    ScriptConstant index;
    std::string message;
  };
  // The message shows the index as it was handed in, so a reference is printed as an object and
  // not as what it leads to. Since -1 and -2 have meanings of their own, -3 is the first negative
  // index refused.
  const Case cases[] = {
      {"below -2", I(-3), "Neplatny index pole:-3\n"},
      {"lowest integer", I(std::numeric_limits<int32_t>::min()), "Neplatny index pole:-2147483648\n"},
      {"text below -2", S("-7"), "Neplatny index pole:-7\n"},
      {"past the cap", I(static_cast<int32_t>(kScriptArrayMaxCount)),
       "Neplatny index pole:" + std::to_string(kScriptArrayMaxCount) + "\n"},
      {"unspecified", U(), "Neplatny index pole:Neuvedeny typ\n"},
      {"object that is no variable", O(probe.Get()),
       "Neplatny index pole:" + PrintScriptValue(O(probe.Get())) + "\n"},
      {"empty object", O(nullptr), "Neplatny index pole:" + PrintScriptValue(O(nullptr)) + "\n"},
      {"variable referring to itself", O(selfRef.Get()),
       "Neplatny index pole:" + PrintScriptValue(O(selfRef.Get())) + "\n"},
  };
  auto array = Numbers(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each case, since the checks below expect exactly one report and one save per
    // refusal.
    gReports.clear();
    gSaves = 0;
    // A refused access gives the unmarked Integer 0, so the result is written in this case as
    // well.
    EXPECT_TRUE(SameValue(Index(*array, c.index), I(0)));
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], c.message);
    EXPECT_EQ(gSaves, 1);
    EXPECT_EQ(array->Count(), 2u);
  }
  selfRef->value.Reset(); // break the cycle
}

TEST_F(ArraysTest, NativeElementOperationsReadWriteAndResize) {
  auto array = Numbers(3);
  ScriptConstant out;
  // As with script indexes, -2 reads the count.
  ASSERT_TRUE(array->GetElement(-2, &out));
  EXPECT_TRUE(SameValue(out, I(3)));
  ASSERT_TRUE(array->GetElement(1, &out));
  EXPECT_TRUE(SameValue(out, I(1)));
  ASSERT_TRUE(array->GetElement(5, &out)); // a missing element is created
  EXPECT_EQ(out.type, kValueUnspecified);
  EXPECT_EQ(array->Count(), 6u);
  EXPECT_NE(array->elements[5].Get(), nullptr);

  // SetElement copies the value, mark included; an object is shared.
  auto probe = Adopt(new ScriptObject);
  ASSERT_TRUE(array->SetElement(0, I(9, true)));
  ASSERT_TRUE(array->SetElement(-1, O(probe.Get())));
  ASSERT_TRUE(array->GetElement(0, &out));
  EXPECT_TRUE(SameValue(out, I(9, true)));
  // The read of index 5 had left six elements, so -1 put the object at index 6 and made the count
  // 7.
  EXPECT_EQ(array->Count(), 7u);
  EXPECT_TRUE(SameValue(array->elements[6]->value, O(probe.Get())));
  // One reference is the test's own and one is the element's; a copy of the object would have left
  // this at 1.
  EXPECT_EQ(probe->RefCount(), 2u);

  // -2 sets the count: shrinking releases the tail, an element held elsewhere keeps its value.
  cRefPtr<ScriptScriptVariable> kept = array->elements[2];
  ASSERT_TRUE(array->SetElement(-2, I(1)));
  EXPECT_EQ(array->Count(), 1u);
  // Dropping element 6 destroyed its variable and with it the reference to the object, so the
  // test's own is left.
  EXPECT_EQ(probe->RefCount(), 1u);
  EXPECT_TRUE(SameValue(kept->value, I(2)));
  // The new count goes through the same conversions as an index: "4" gives 4, and 2.7 further down
  // gives 2. Growing this way adds null slots and creates no variables.
  ASSERT_TRUE(array->SetElement(-2, S("4")));
  EXPECT_EQ(array->Count(), 4u);
  EXPECT_EQ(array->elements[3].Get(), nullptr);
  ASSERT_TRUE(array->SetElement(-2, F(2.7f)));
  EXPECT_EQ(array->Count(), 2u);
  ASSERT_TRUE(array->SetElement(-2, I(-5))); // a negative count counts as 0
  EXPECT_EQ(array->Count(), 0u);
  EXPECT_TRUE(gReports.empty());

  // Refusals: reported without line information, nothing changes.
  array = Numbers(2);
  // The failed read must replace this text by the Integer 0, so that a caller does not go on with
  // an old value.
  out = S("x");
  EXPECT_FALSE(array->GetElement(-3, &out));
  EXPECT_TRUE(SameValue(out, I(0)));
  EXPECT_FALSE(array->SetElement(-3, I(1)));
  EXPECT_FALSE(array->SetElement(static_cast<int32_t>(kScriptArrayMaxCount), I(1)));
  EXPECT_FALSE(array->SetElement(-2, U()));
  // The cap is refused as an index but allowed as a count, so the first count refused is the cap
  // plus one.
  EXPECT_FALSE(array->SetElement(-2, I(static_cast<int32_t>(kScriptArrayMaxCount) + 1)));
  EXPECT_EQ(array->Count(), 2u);
  EXPECT_TRUE(SameValue(array->elements[1]->value, I(1)));
  // One text per refusal, in the order of the calls above. A bad index and a bad count have
  // different wordings, and a bad count shows the value that was to be set and not the index -2.
  const std::vector<std::string> expected = {
      "Neplatny index pole:-3\n",
      "Neplatny index pole:-3\n",
      "Neplatny index pole:" + std::to_string(kScriptArrayMaxCount) + "\n",
      "Neplatny pocet prvku pole:Neuvedeny typ\n",
      "Neplatny pocet prvku pole:" + std::to_string(kScriptArrayMaxCount + 1) + "\n",
  };
  EXPECT_EQ(gReports, expected);
  EXPECT_EQ(gSaves, 5);
}

TEST_F(ArraysTest, TheCapIsTheLastCountReachable) {
  auto array = Adopt(new ScriptNormalArray);
  // A count equal to the cap is accepted, and the last element then has the index cap less one.
  ASSERT_TRUE(array->SetElement(-2, I(static_cast<int32_t>(kScriptArrayMaxCount))));
  EXPECT_EQ(array->Count(), kScriptArrayMaxCount);
  EXPECT_NE(array->ElementAt(static_cast<int32_t>(kScriptArrayMaxCount) - 1), nullptr);
  EXPECT_EQ(array->ElementAt(-1), nullptr); // appending would pass the cap
  // The same append through the index access gives 0 and is reported. ElementAt(-1) above refused
  // without a report, hence the single one expected at the end.
  EXPECT_TRUE(SameValue(Index(*array, I(-1)), I(0)));
  EXPECT_EQ(array->Count(), kScriptArrayMaxCount);
  EXPECT_EQ(gReports.size(), 1u);
}

// The slots lie in blocks of 8, 16, 32 ... slots: elements on both sides of each block's edge
// keep their values and variables while the array grows (by appends, by a jump past the end)
// and shrinks to counts on and beside the edges.
TEST_F(ArraysTest, ElementsKeepValuesAndVariablesAcrossTheBlocksOfSlots) {
  auto array = Adopt(new ScriptNormalArray);
  // The variable of each element by index, or null where the number went straight into the slot.
  std::vector<ScriptScriptVariable*> variables;
  for (int32_t i = 0; i < 100; ++i) {
    // Every third element is stored without a variable and the others get one, so both kinds of
    // slot lie in each block used. The value i * 7 depends on the position, so a slot that moved
    // would show.
    if (i % 3 == 0) {
      ASSERT_TRUE(array->StoreInteger(i, i * 7)); // held in its slot
      variables.push_back(nullptr);
    } else {
      // The count equals i at this point, because the elements before were added one by one;
      // appending therefore lands on index i.
      variables.push_back(array->ElementAt(-1));
      variables.back()->value = I(i * 7);
    }
  }
  ASSERT_NE(array->ElementAt(1000), nullptr); // a jump over several blocks
  EXPECT_EQ(array->Count(), 1001u);
  // With blocks of 8, 16, 32 and 64 slots the edges lie at 8, 24, 56 and 120. The counts go down
  // on one and the same array, so damage done by one shrink shows in the rounds after it.
  for (uint32_t count : {1001u, 120u, 56u, 25u, 24u, 23u, 9u, 8u, 7u, 1u, 0u}) {
    ASSERT_TRUE(array->SetElement(-2, I(static_cast<int32_t>(count))));
    ASSERT_EQ(array->Count(), count);
    // The first 100 elements alone were given values, and the bound also keeps the index within
    // the list of variables.
    for (uint32_t i = 0; i < std::min(count, 100u); ++i) {
      // No element holds -1, so a read that leaves this variable alone cannot pass for a good one.
      int32_t value = -1;
      EXPECT_TRUE(array->elements[i].ReadInteger(&value)) << count << " " << i;
      EXPECT_EQ(value, static_cast<int32_t>(i) * 7) << count << " " << i;
      if (variables[i] != nullptr) {
        // Asked just where a variable was made before, since ElementAt answers with a variable and
        // so would give one to an element whose number lies in its slot.
        EXPECT_EQ(array->ElementAt(static_cast<int32_t>(i)), variables[i]) << count << " " << i;
      }
    }
    // Runs for the counts 1001 and 120. Slots 100 to 999 were jumped over and are null, and index
    // 1000 is the one that was reached.
    for (uint32_t i = 100; i < count; ++i)
      EXPECT_EQ(array->elements[i].Get() != nullptr, i == 1000) << i; // only the one reached
  }
  // Grown again after it was emptied, from fresh blocks.
  for (int32_t i = 0; i < 40; ++i)
    ASSERT_TRUE(array->StoreInteger(i, -i));
  // Forty elements go past the edges at 8 and 24, so index 39 lies in the third block.
  int32_t last = 0;
  ASSERT_TRUE(array->elements[39].ReadInteger(&last));
  EXPECT_EQ(last, -39);
  EXPECT_TRUE(gReports.empty());
}

// An element released by a shrink whose release reaches the array finds it shrunk already.
TEST_F(ArraysTest, ShrinkingReleasesTheTailAfterTheArrayHasItsNewCount) {
  // An object whose destructor works on the array that is just letting go of it: it notes the
  // count it finds and appends an element. This stands for script objects whose release leads back
  // into the array during a shrink.
  struct Reacher : ScriptObject {
    ScriptNormalArray* array = nullptr;
    uint32_t* seen = nullptr;
    ~Reacher() override {
      *seen = array->Count();
      array->ElementAt(-1)->value = I(77);
    }
  };
  // These counts are all below 25, so the element holding the object is in the tail that goes. 0
  // empties the array, and 8 ends exactly on the edge of a block.
  for (uint32_t count : {0u, 3u, 8u, 20u}) {
    auto array = Numbers(30);
    // A start value that is none of the tested counts, so a destructor that did not run is
    // noticed.
    uint32_t seen = 99;
    auto* reacher = new Reacher;
    // A plain pointer, not a counted one: a reference back to the array would form a cycle, and
    // neither object would be freed.
    reacher->array = array.Get();
    reacher->seen = &seen;
    array->ElementAt(25)->value = O(reacher);
    reacher->Release(); // held by the element alone
    ASSERT_TRUE(array->SetElement(-2, I(static_cast<int32_t>(count))));
    // With a count of 8 the destructor sees 8 and appends at index 8, which leaves nine elements
    // with 77 as the last. Had the tail been released before the new count was set, it would have
    // seen 30.
    EXPECT_EQ(seen, count);
    ASSERT_EQ(array->Count(), count + 1);
    EXPECT_TRUE(SameValue(array->elements[count]->value, I(77)));
  }
}

// ---------------------------------------------------------------------------------------------
// Initialiser and operators

TEST_F(ArraysTest, InitialiserBuildsANewArrayOfResolvedValuesEachTime) {
  // The list mixes plain literals with expressions that answer references. In the new array the
  // reference to x becomes 5, the empty object becomes the Integer 0, and the literal node becomes
  // its text.
  auto x = Variable(I(5));
  auto lit = Adopt(new ScriptConstant);
  lit->SetString("lit");
  auto init = BuildArrayInit(List({Literal(I(1)), Literal(S("two")), Literal(F(2.5f)),
                                   Adopt<ScriptExpression>(new Fixed(O(x.Get(), true))),
                                   Adopt<ScriptExpression>(new Fixed(O(nullptr))),
                                   Adopt<ScriptExpression>(new Fixed(O(lit.Get())))}));
  EXPECT_EQ(init->RefCount(), 1u);
  EXPECT_EQ(init->kindCode, 28u);

  ScriptConstant first;
  ASSERT_EQ(init->Evaluate(&context, &first), kScriptNormal);
  ASSERT_EQ(first.type, kValueObject);
  EXPECT_EQ(first.mark, 0);
  auto* array = ScriptCast<ScriptNormalArray>(first.objectValue.Get());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->RefCount(), 1u); // the result's alone
  ASSERT_EQ(array->Count(), 6u);
  const ScriptConstant expected[] = {I(1), S("two"), F(2.5f), I(5), I(0), S("lit")};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(array->elements[i].Get(), nullptr);
    // A copy, so that clearing the mark for the comparison does not alter the element in the
    // array.
    ScriptConstant read = array->elements[i]->value;
    read.mark = 0; // a literal's value keeps the mark it came with
    EXPECT_TRUE(SameValue(read, expected[i]));
  }
  // Elements hold values: changing x afterwards leaves the array alone.
  x->value = I(6);
  EXPECT_TRUE(SameValue(array->elements[3]->value, I(5)));

  ScriptConstant second;
  // The expressions are evaluated afresh, so the second array has the new value of x, 6, at index
  // 3, while the first one keeps 5.
  ASSERT_EQ(init->Evaluate(&context, &second), kScriptNormal);
  EXPECT_NE(second.objectValue.Get(), first.objectValue.Get());
  EXPECT_TRUE(SameValue(ScriptCast<ScriptNormalArray>(second.objectValue.Get())->elements[3]->value, I(6)));
  EXPECT_TRUE(init->IsTrue(&context));
  EXPECT_TRUE(gReports.empty());

  // An empty initialiser stores no list and gives an empty array.
  for (const auto& list : {cRefPtr<ScriptExpressionList>(), List({})}) {
    auto empty = BuildArrayInit(list);
    // A missing list and a list without elements end up in the same form, a null pointer, so
    // Evaluate and the record have one empty case to deal with.
    EXPECT_EQ(empty->elementList.Get(), nullptr);
    ScriptConstant result;
    ASSERT_EQ(empty->Evaluate(&context, &result), kScriptNormal);
    auto* made = ScriptCast<ScriptNormalArray>(result.objectValue.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Count(), 0u);
  }
}

TEST_F(ArraysTest, InitialiserStopsAtTheFirstFailingElement) {
  auto probe = Adopt(new ScriptObject);
  // The list takes over the reference; this pointer is kept to read the evaluation count and is
  // good for as long as the initialiser lives.
  auto* third = new Fixed(I(3));
  auto init = BuildArrayInit(
      List({Adopt<ScriptExpression>(new Fixed(O(probe.Get()))),
            Adopt<ScriptExpression>(new Fixed(I(0), kScriptError)), Adopt<ScriptExpression>(third)}));
  // Put in beforehand to show that a failing initialiser leaves the caller's result alone,
  // although the failing expression itself did write a value.
  ScriptConstant result = S("before");
  EXPECT_EQ(init->Evaluate(&context, &result), kScriptError);
  EXPECT_TRUE(SameValue(result, S("before")));
  // Elements are evaluated from first to last, so what follows the failing one does not run and
  // its side effects do not happen.
  EXPECT_EQ(third->evaluations, 0);
  EXPECT_EQ(probe->RefCount(), 2u); // ours and the node's: the partly built array is gone
  auto breaks = BuildArrayInit(List({Adopt<ScriptExpression>(new Fixed(I(0), kScriptBreak))}));
  // The code of the element is handed on as it is: a break stays a break and does not become an
  // error.
  EXPECT_EQ(breaks->Evaluate(&context, &result), kScriptBreak);
}

TEST_F(ArraysTest, AddedArraysShareTheirElementVariables) {
  auto a = Numbers(2);
  auto b = Numbers(1);
  ScriptOpAdd add;
  ScriptConstant sum;
  ASSERT_TRUE(add.Compute(&context, &sum, O(a.Get()), O(b.Get())));
  auto* joined = ScriptCast<ScriptNormalArray>(sum.objectValue.Get());
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->Count(), 3u);

  // A write through the sum's element is seen by the operand, and the other way round.
  ASSERT_TRUE(joined->SetElement(2, S("shared")));
  // The sum holds the two elements of a and then the one of b, so its index 2 is the variable at
  // index 0 of b.
  EXPECT_TRUE(SameValue(b->elements[0]->value, S("shared")));
  ASSERT_TRUE(a->SetElement(0, I(42)));
  ScriptConstant read;
  joined->GetElement(0, &read);
  EXPECT_TRUE(SameValue(read, I(42)));
  // Growing one array does not grow the other.
  joined->ElementAt(5);
  EXPECT_EQ(a->Count(), 2u);

  ScriptOpSub sub;
  ScriptConstant less;
  // Subtracting an Integer removes the element with that index. The joined array has six elements
  // after the growth, so five are left.
  ASSERT_TRUE(sub.Compute(&context, &less, O(joined), I(1)));
  auto* rest = ScriptCast<ScriptNormalArray>(less.objectValue.Get());
  ASSERT_EQ(rest->Count(), 5u);
  EXPECT_EQ(rest->elements[0].Get(), a->elements[0].Get());
  // What follows the removed element moves down by one: the variable of b goes from index 2 to 1,
  // and the first null slot from 3 to 2. The variables are still shared, not copied.
  EXPECT_EQ(rest->elements[1].Get(), b->elements[0].Get());
  EXPECT_EQ(rest->elements[2].Get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Records

struct ArrayRecordTest : ArraysTest {
  // One instance of each class that a load may create. A record that names another class is
  // refused, as the damaged records below show.
  ScriptNormalArray arrayPrototype;
  ScriptArrayInit initPrototype;
  ScriptScriptVariable variablePrototype;
  ScriptConstant constantPrototype;
  ScriptExpressionList listPrototype;
  // Not part of a valid array or initialiser. It is known to the loader so that a string list in
  // the place of an expression list is refused for its type and not for an unknown name.
  ScriptStringList stringListPrototype;
  std::vector<cSerializable*> prototypes = {&arrayPrototype,    &initPrototype, &variablePrototype,
                                            &constantPrototype, &listPrototype, &stringListPrototype};
  ArchiveRunner runner;

  // The object is written as a pointer, that is with its class name first, and a null pointer is
  // an empty name.
  std::string SaveRef(cRefPtr<ScriptObject> object) {
    return runner.Save([&](SerialArchive& archive) { SerializeObjectRef(archive, object); });
  }
  int LoadRef(const std::string& bytes, cRefPtr<ScriptObject>* out) {
    // Gives the code of the load: 1 when it went through, a negative number when the record was
    // refused.
    return runner.Load(bytes, prototypes, [&](SerialArchive& archive) { SerializeObjectRef(archive, *out); });
  }
};

// The record of an element variable with an empty name and no initialiser, as an object
// pointer; valueFields are the bytes after the embedded value's ScriptObject part.
std::string ElementBytes(const std::string& valueFields) {
  // The value fields are mark, type and payload: 0, 2, 5 is an unmarked Integer 5, and 0, 1, "x"
  // an unmarked String. The empty string at the end is the null pointer of the absent initialiser.
  return Str("ScriptScriptVariable") + Bytes({1, 1, 1}) + ObjectPart(-1, 13) + U32(0) + Str("") +
         Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + valueFields + Str("");
}

TEST_F(ArrayRecordTest, ArrayRecordKeepsCountOrderAndNullSlots) {
  auto array = Adopt(new ScriptNormalArray);
  // Objects start with the offset -1, so another number is needed to show that this field is
  // written and read back.
  array->sourceOffset = 12;
  array->ElementAt(0)->value = I(5);
  array->ElementAt(2)->value = S("x"); // slot 1 stays null
  // The null slot 1 is an empty class name between the two elements. Without it the third element
  // would come back at index 1.
  const std::string bytes = Str("ScriptNormalArray") + Bytes({1}) + ObjectPart(12, 25) + U32(3) +
                            ElementBytes(U32(0) + U32(2) + U32(5)) + Str("") +
                            ElementBytes(U32(0) + U32(1) + Str("x"));
  ASSERT_EQ(SaveRef(array), bytes);

  cRefPtr<ScriptObject> loaded;
  ASSERT_EQ(LoadRef(bytes, &loaded), 1);
  auto* read = ScriptCast<ScriptNormalArray>(loaded.Get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->RefCount(), 1u);
  EXPECT_EQ(read->sourceOffset, 12);
  EXPECT_EQ(read->flags, kScriptFlagIndexable); // from the constructor, not the stream
  ASSERT_EQ(read->Count(), 3u);
  EXPECT_EQ(read->elements[1].Get(), nullptr);
  EXPECT_EQ(read->elements[0]->RefCount(), 1u);
  EXPECT_TRUE(SameValue(read->elements[2]->value, S("x")));
  // Saving what was loaded gives the same bytes, so nothing was lost or added on the way.
  EXPECT_EQ(SaveRef(loaded), bytes);

  // Loading into an existing array replaces what it held.
  const std::string empty = Bytes({1}) + ObjectPart(-1, 25) + U32(0);
  // Serialize is called on the array directly, so the bytes begin without the class name, which
  // belongs to the pointer record.
  ASSERT_EQ(runner.Load(empty, prototypes, [&](SerialArchive& archive) { read->Serialize(archive); }), 1);
  EXPECT_EQ(read->Count(), 0u);
  EXPECT_EQ(SaveRef(Adopt(new ScriptNormalArray)), Str("ScriptNormalArray") + empty);
}

// The interpreter stores Integers into elements nobody refers to in the array's slots; the
// record is the same as that of element variables holding them.
TEST_F(ArrayRecordTest, IntegersHeldInPlaceWriteTheRecordsOfTheirVariables) {
  auto array = Adopt(new ScriptNormalArray);
  array->sourceOffset = 12;
  // Index 2 on an array of one element makes the count 3 and leaves slot 1 empty. The second store
  // to index 2 replaces the first number, hence 9 in the record.
  ASSERT_TRUE(array->StoreInteger(0, 5));
  ASSERT_TRUE(array->StoreInteger(2, 7)); // slot 1 stays null
  ASSERT_TRUE(array->StoreInteger(2, 9));
  // Unlike ElementAt, StoreInteger does not take -1 as an append. Neither refusal changes the
  // count.
  EXPECT_FALSE(array->StoreInteger(-1, 1));
  EXPECT_FALSE(array->StoreInteger(static_cast<int32_t>(kScriptArrayMaxCount), 1));
  ASSERT_EQ(array->Count(), 3u);
  // Tests the slot itself and not a variable pointer, because a number held in place also fills
  // its slot.
  EXPECT_FALSE(array->elements[1]);
  const std::string bytes = Str("ScriptNormalArray") + Bytes({1}) + ObjectPart(12, 25) + U32(3) +
                            ElementBytes(U32(0) + U32(2) + U32(5)) + Str("") +
                            ElementBytes(U32(0) + U32(2) + U32(9));
  ASSERT_EQ(SaveRef(array), bytes);

  // The variables made for the record stay the elements': a store goes into the variable now,
  // and whoever holds it sees the value.
  cRefPtr<ScriptScriptVariable> held = array->elements[2].Get();
  ASSERT_TRUE(array->StoreInteger(2, 4));
  EXPECT_EQ(array->elements[2].Get(), held.Get());
  EXPECT_TRUE(SameValue(held->value, I(4)));
  EXPECT_EQ(SaveRef(array), Str("ScriptNormalArray") + Bytes({1}) + ObjectPart(12, 25) + U32(3) +
                                ElementBytes(U32(0) + U32(2) + U32(5)) + Str("") +
                                ElementBytes(U32(0) + U32(2) + U32(4)));
}

TEST_F(ArrayRecordTest, InitialiserRecordHoldsItsListAndNotItsCachedValue) {
  auto init = BuildArrayInit(List({Literal(I(1))}));
  init->sourceOffset = 4;
  // A value that would be easy to see in the bytes if the cache were written. The expected record
  // has no place for it, and the loaded initialiser starts with an unspecified one.
  init->cachedValue = I(99, true);
  // The literal differs from a plain value in its first field: mark 1, then type 2 for an Integer,
  // then the number 1.
  const std::string literal =
      Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + U32(1) + U32(2) + U32(1);
  const std::string bytes = Str("ScriptArrayInit") + Bytes({1, 1}) + ObjectPart(4, 28) +
                            Str("ScriptExpressionList") + Bytes({1}) + ObjectPart(-1, 11) + U32(1) + literal;
  ASSERT_EQ(SaveRef(init), bytes);
  cRefPtr<ScriptObject> loaded;
  ASSERT_EQ(LoadRef(bytes, &loaded), 1);
  auto* read = ScriptCast<ScriptArrayInit>(loaded.Get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->cachedValue.type, kValueUnspecified);
  ASSERT_NE(read->elementList.Get(), nullptr);
  EXPECT_EQ(read->elementList->Count(), 1u);
  EXPECT_EQ(SaveRef(loaded), bytes);

  // The null list is written as an empty class name, and the load has to turn it back into a null
  // pointer and not into a list without elements.
  const std::string emptyBytes = Str("ScriptArrayInit") + Bytes({1, 1}) + ObjectPart(-1, 28) + Str("");
  ASSERT_EQ(SaveRef(BuildArrayInit(nullptr)), emptyBytes);
  ASSERT_EQ(LoadRef(emptyBytes, &loaded), 1);
  EXPECT_EQ(ScriptCast<ScriptArrayInit>(loaded.Get())->elementList.Get(), nullptr);
  EXPECT_EQ(SaveRef(loaded), emptyBytes);
}

TEST_F(ArrayRecordTest, DamagedRecordsAreRefused) {
  // Sound pieces from which the cases are put together, so that each record is wrong in one place
  // and the code can be put down to that place.
  const std::string arrayName = Str("ScriptNormalArray");
  const std::string arrayBody = Bytes({1}) + ObjectPart(-1, 25);
  const std::string initName = Str("ScriptArrayInit");
  const std::string stringList = Str("ScriptStringList") + Bytes({1}) + ObjectPart(-1, 2) + U32(0);
  const std::string literal = Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + U32(0) + U32(0);
  struct Case {
    const char* label;
    std::string bytes;
    int code;
  };
  // The codes tell the causes apart: -2 for an object of a wrong or unknown class, -10 for a bad
  // count or version, -1 for data that ends too early. The count past the cap gives -10 though no
  // elements follow it, so it is checked before the first element is read.
  std::vector<Case> cases = {
      {"element that is no variable", arrayName + arrayBody + U32(1) + literal, -2},
      {"element of an unknown class", arrayName + arrayBody + U32(1) + Str("Probe") + Bytes({1}), -2},
      {"list that is no expression list", initName + Bytes({1, 1}) + ObjectPart(-1, 28) + stringList, -2},
      {"count past the cap", arrayName + arrayBody + U32(kScriptArrayMaxCount + 1), -10},
      {"count larger than the data", arrayName + arrayBody + U32(2) + Str(""), -1},
  };
  // The accepted version is 1, so the values on both sides of it are tried.
  for (int version : {0, 2}) {
    const std::string v = Bytes({version});
    cases.push_back({"array version", arrayName + v + ObjectPart(-1, 25) + U32(0), -10});
    // The object part starts with a version byte of its own. Cutting off that first byte and
    // putting v in its place damages the version and leaves the rest as it was.
    cases.push_back({"array object part version",
                     arrayName + Bytes({1}) + v + ObjectPart(-1, 25).substr(1) + U32(0), -10});
    cases.push_back({"initialiser version", initName + v + Bytes({1}) + ObjectPart(-1, 28) + Str(""), -10});
    // An initialiser record has two version bytes in a row. This case spoils the second, the one
    // before it the first, so a check that looks at one of them alone would be noticed.
    cases.push_back(
        {"initialiser second version", initName + Bytes({1}) + v + ObjectPart(-1, 28) + Str(""), -10});
    cases.push_back({"initialiser object part version",
                     initName + Bytes({1, 1}) + v + ObjectPart(-1, 28).substr(1) + Str(""), -10});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cRefPtr<ScriptObject> loaded;
    EXPECT_EQ(LoadRef(c.bytes, &loaded), c.code);
    // A refused record must leave the pointer null, so that the caller does not get hold of a
    // partly read object.
    EXPECT_EQ(loaded.Get(), nullptr);
  }
}

} // namespace

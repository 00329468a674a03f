// The script value: construction, assignment and its payload rules, order, truth, integer
// conversion and the value's record.
#include "scripting/scriptvalue.h"

#include "scriptarchive_helpers.h"
#include "scripting/scriptscope.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace scripttest;

namespace {

// SetString leaves the mark at 0, so a test that needs a marked string sets the mark afterwards.
ScriptConstant Str_(const std::string& s) {
  ScriptConstant v;
  v.SetString(s);
  return v;
}
ScriptConstant Int_(int32_t i) { return ScriptConstant(i, false); }
ScriptConstant Float_(float f) {
  ScriptConstant v;
  v.SetFloat(f);
  return v;
}
// Returns a probe with a count of 1. It starts with the creator's reference and the cRefPtr adds a
// second, so Release gives the first one back; without that the probe would never be freed.
cRefPtr<ScriptObject> NewProbe() {
  cRefPtr<ScriptObject> p = new Probe;
  p->Release();
  return p;
}

TEST(ScriptValueTest, ConstructorsGiveTheirTypeMarkAndKindCode) {
  ScriptConstant plain;
  EXPECT_EQ(plain.kindCode, 12u);
  EXPECT_EQ(plain.type, kValueUnspecified);
  EXPECT_EQ(plain.mark, 0);
  EXPECT_EQ(plain.RefCount(), 1u);

  ScriptConstant literal(42, true);
  EXPECT_EQ(literal.type, kValueInteger);
  EXPECT_EQ(literal.intValue, 42);
  EXPECT_EQ(literal.mark, 1);

  cRefPtr<ScriptObject> object = NewProbe();
  {
    ScriptConstant holder(object, false);
    EXPECT_EQ(holder.type, kValueObject);
    EXPECT_EQ(holder.kindCode, 12u);
    EXPECT_EQ(object->RefCount(), 2u);
  }
  EXPECT_EQ(object->RefCount(), 1u);
}

// A non-empty string is true, so "0" is true while the integer 0 is false. NaN is true because it
// doesn't equal zero; -0.0 does and is false. An unknown type is false even with 1 in its integer
// field.
TEST(ScriptValueTest, TruthByType) {
  ScriptConstant nullObject(cRefPtr<ScriptObject>(), false);
  ScriptConstant unknown;
  unknown.type = 9;
  unknown.intValue = 1;
  const std::pair<ScriptConstant, bool> cases[] = {
      {Str_("0"), true},
      {Str_(""), false},
      {Int_(0), false},
      {Int_(-1), true},
      {Float_(0.0f), false},
      {Float_(-0.0f), false},
      {Float_(std::numeric_limits<float>::quiet_NaN()), true},
      {Float_(1e-30f), true},
      {nullObject, false},
      {ScriptConstant(NewProbe(), false), true},
      {ScriptConstant(), false},
      {unknown, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ScriptConstant value = cases[i].first;
    EXPECT_EQ(value.IsTrue(nullptr), cases[i].second) << "case " << i;
  }
}

// Only the field of the source's type is filled, the others are emptied. The target starts with
// object, integer and string set at once, so a field left behind would show.
TEST(ScriptValueTest, AssignmentCopiesThePayloadOfTheTypeAndClearsTheRest) {
  cRefPtr<ScriptObject> object = NewProbe();
  ScriptConstant target(object, true);
  target.intValue = 5;
  target.stringValue = "old";

  target = Int_(7);
  EXPECT_EQ(target.type, kValueInteger);
  EXPECT_EQ(target.intValue, 7);
  EXPECT_EQ(target.mark, 0);
  EXPECT_EQ(target.stringValue, "");
  EXPECT_EQ(target.objectValue.Get(), nullptr);
  EXPECT_EQ(object->RefCount(), 1u);

  ScriptConstant text = Str_("abc");
  text.mark = 1;
  target = text;
  EXPECT_EQ(target.type, kValueString);
  EXPECT_EQ(target.stringValue, "abc");
  EXPECT_EQ(target.intValue, 0);
  EXPECT_EQ(target.mark, 1);

  target = Float_(2.5f);
  EXPECT_EQ(target.floatValue, 2.5f);
  EXPECT_EQ(target.stringValue, "");

  target = ScriptConstant(object, false);
  EXPECT_EQ(target.floatValue, 0.0f);
  EXPECT_EQ(target.objectValue.Get(), object.Get());
}

// Type and mark are taken over but no field is cleared: the integer stays 31 under an unspecified
// type and again under type 77, instead of the source's 5. A payload field means something only
// under its own type.
TEST(ScriptValueTest, AssigningAnUnspecifiedOrUnknownTypeKeepsTheOldPayload) {
  ScriptConstant target(31, false);
  ScriptConstant marked;
  marked.mark = 1;
  target = marked;
  EXPECT_EQ(target.type, kValueUnspecified);
  EXPECT_EQ(target.intValue, 31);
  EXPECT_EQ(target.mark, 1);

  ScriptConstant odd;
  odd.type = 77;
  odd.intValue = 5;
  target = odd;
  EXPECT_EQ(target.type, 77u);
  EXPECT_EQ(target.intValue, 31);
}

// The count of 3 is the local pointer plus a and b. Replacing a reference by one to the same
// object must not change it: a gain would leak the probe, a loss would free it too early.
TEST(ScriptValueTest, AssigningTheSameObjectLeavesItsCount) {
  cRefPtr<ScriptObject> object = NewProbe();
  ScriptConstant a(object, false);
  ScriptConstant b(object, false);
  EXPECT_EQ(object->RefCount(), 3u);
  ScriptConstant& alias = a;
  a = alias;
  EXPECT_EQ(object->RefCount(), 3u);
  a = b;
  EXPECT_EQ(object->RefCount(), 3u);
}

TEST(ScriptValueTest, AssignmentFromAValueInsideTheHeldObjectIsSafe) {
  // The source lives inside the only owner of itself: dropping the old reference must come
  // after the payload was taken.
  auto* inner = new ScriptConstant;
  inner->SetString("inside");
  ScriptConstant holder;
  holder.SetObject(inner);
  // SetObject raised the count from 1 to 2. Giving back the creator's reference leaves holder as
  // the only owner, so the next assignment destroys inner while copying from it.
  inner->Release();
  holder = *inner;
  EXPECT_EQ(holder.type, kValueString);
  EXPECT_EQ(holder.stringValue, "inside");
  EXPECT_EQ(holder.objectValue.Get(), nullptr);
}

// Offset, name and kind code belong to the node and not to its value, so a node keeps its place
// when it gets a new value. SetName stores "t" as "(t)".
TEST(ScriptValueTest, AssignmentNeverTouchesTheTargetsObjectPart) {
  ScriptConstant target;
  target.sourceOffset = 12;
  target.SetName("t");
  ScriptConstant source(1, false);
  source.sourceOffset = 99;
  source.SetName("s");
  source.kindCode = 3;
  target = source;
  EXPECT_EQ(target.sourceOffset, 12);
  EXPECT_EQ(target.text, "(t)");
  EXPECT_EQ(target.kindCode, 12u);
}

// Unlike assignment into a default value, a copy gets kind code 0 instead of 12. Code that needs
// kind code 12 has to construct a value first and then assign to it.
TEST(ScriptValueTest, ACopyIsAFreshObjectWithTheSourcesValue) {
  ScriptConstant source = Str_("abc");
  source.mark = 1;
  source.sourceOffset = 40;
  source.SetName("lit");
  ScriptConstant copy(source);
  EXPECT_EQ(copy.kindCode, 0u);
  EXPECT_EQ(copy.text, "");
  EXPECT_EQ(copy.sourceOffset, -1);
  EXPECT_EQ(copy.RefCount(), 1u);
  EXPECT_EQ(copy.type, kValueString);
  EXPECT_EQ(copy.stringValue, "abc");
  EXPECT_EQ(copy.mark, 1);
}

// The type decides first, in the order unspecified, string, integer, float, object, so "zzz" comes
// before -100. Within a type, strings compare by unsigned bytes, which puts "B" before "a" and
// \xE9 after "z", NaN comes after 1e30, and objects go by address.
TEST(ScriptValueTest, OrderByTypeThenPayload) {
  cRefPtr<ScriptObject> p1 = NewProbe();
  cRefPtr<ScriptObject> p2 = NewProbe();
  // Which probe has the lower address isn't known in advance. std::less orders pointers to
  // unrelated objects, which the plain operator doesn't promise.
  if (std::less<ScriptObject*>()(p2.Get(), p1.Get()))
    std::swap(p1, p2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each pair: a strictly before b.
  const std::pair<ScriptConstant, ScriptConstant> before[] = {
      {ScriptConstant(), Str_("")},
      {Str_("zzz"), Int_(-100)},
      {Int_(5), Float_(-1.0f)},
      {Float_(1e30f), ScriptConstant(p1, false)},
      {Str_("B"), Str_("a")},
      {Str_("ab"), Str_("abc")},
      {Str_("z"), Str_("\xE9")},
      {Int_(-2), Int_(1)},
      {Float_(-0.5f), Float_(0.25f)},
      {Float_(1e30f), Float_(nan)},
      {ScriptConstant(p1, false), ScriptConstant(p2, false)},
  };
  for (size_t i = 0; i < std::size(before); ++i) {
    EXPECT_TRUE(before[i].first < before[i].second) << "case " << i;
    EXPECT_FALSE(before[i].second < before[i].first) << "case " << i;
  }
  // Equal in the order: unspecified values, NaNs, and values that differ only in their mark
  // or their object part.
  ScriptConstant marked(3, true);
  marked.SetName("x");
  // The first pair holds an unspecified value whose integer field is still 9, because such an
  // assignment keeps the payload; that leftover must not count. NaN must not come before itself,
  // or the order would not be a strict one.
  const std::pair<ScriptConstant, ScriptConstant> same[] = {
      {ScriptConstant(), ScriptConstant(9, false) = ScriptConstant()},
      {Float_(nan), Float_(nan)},
      {marked, Int_(3)},
  };
  for (size_t i = 0; i < std::size(same); ++i) {
    EXPECT_FALSE(same[i].first < same[i].second) << "case " << i;
    EXPECT_FALSE(same[i].second < same[i].first) << "case " << i;
  }
}

TEST(ScriptValueTest, EvaluateCopiesTheValueWithItsMark) {
  ScriptConstant literal = Str_("hello");
  literal.mark = 1;
  ScriptConstant result(9, false);
  EXPECT_EQ(literal.Evaluate(nullptr, &result), kScriptNormal);
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(result.stringValue, "hello");
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(result.mark, 1);
}

// Unlike assignment, a setter writes only the type, the mark and its own field. After SetInt(4)
// the value still owns the object, and after SetString the 4 is still there; Reset empties the
// fields and gives the object back.
TEST(ScriptValueTest, SettersClearTheMarkAndKeepTheOtherFields) {
  cRefPtr<ScriptObject> object = NewProbe();
  ScriptConstant value(object, true);
  value.SetInt(4);
  EXPECT_EQ(value.type, kValueInteger);
  EXPECT_EQ(value.mark, 0);
  // The object stays held until the next assignment, Reset or destruction.
  EXPECT_EQ(object->RefCount(), 2u);
  value.mark = 1;
  value.SetString("s");
  EXPECT_EQ(value.mark, 0);
  EXPECT_EQ(value.intValue, 4);
  value.Reset();
  EXPECT_EQ(object->RefCount(), 1u);
  EXPECT_EQ(value.type, kValueUnspecified);
  EXPECT_EQ(value.stringValue, "");
  EXPECT_EQ(value.intValue, 0);

  value.mark = 1;
  value.SetObject(object);
  EXPECT_EQ(value.type, kValueObject);
  EXPECT_EQ(value.mark, 0);
  EXPECT_EQ(object->RefCount(), 2u);
}

// Floats are cut towards zero and give 0 when they are NaN, infinite or outside int32, as 3e9 is.
// Strings are read as decimal up to the first character that doesn't fit, so "0x10" gives 0.
// "4294967297" is 2^32 + 1 and keeps its low 32 bits, 1.
TEST(ScriptValueTest, GetIntConvertsByType) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<ScriptConstant, int32_t> cases[] = {
      {Float_(2.9f), 2},
      {Float_(-2.9f), -2},
      {Float_(std::numeric_limits<float>::quiet_NaN()), 0},
      {Float_(inf), 0},
      {Float_(-inf), 0},
      {Float_(3e9f), 0},
      {Float_(-2147483648.0f), -2147483647 - 1},
      {Str_("12ab"), 12},
      {Str_(" \t-7x"), -7},
      {Str_("+3"), 3},
      {Str_(""), 0},
      {Str_("abc"), 0},
      {Str_("0x10"), 0},
      {Str_("4294967297"), 1},
      {Int_(-5), -5},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    int32_t out = 12345;
    cases[i].first.GetInt(&out);
    EXPECT_EQ(out, cases[i].second) << "case " << i;
  }
  // Objects and unspecified values leave the output as it was, so a caller has to initialise its
  // variable before the call.
  for (ScriptConstant untouched : {ScriptConstant(NewProbe(), false), ScriptConstant()}) {
    int32_t out = 12345;
    untouched.GetInt(&out);
    EXPECT_EQ(out, 12345);
  }
}

// Keeps the low 32 bits where GetInt would give 0: 6442450944 is 2^32 + 2^31, whose low half
// 0x80000000 is the smallest int32. 1e19 lies beyond the int64 range and gives 0, like NaN and
// infinity.
TEST(ScriptValueTest, TheLow32BitTruncationIsDefinedEverywhere) {
  EXPECT_EQ(ScriptFloatToIntLow32(6442450944.0f), -2147483647 - 1); // 0x1'8000'0000
  EXPECT_EQ(ScriptFloatToIntLow32(-1.5f), -1);
  EXPECT_EQ(ScriptFloatToIntLow32(1e19f), 0);
  EXPECT_EQ(ScriptFloatToIntLow32(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(ScriptFloatToIntLow32(-std::numeric_limits<float>::infinity()), 0);
}

// --- the record ---

std::string ValueRecord(uint32_t type, const std::string& payload, bool mark = false, int32_t offset = -1,
                        const std::string& text = "") {
  // The order is two version bytes, the object part with kind code 12, the mark widened to 32
  // bits, the type and the payload. The payload comes ready-made from the caller and has to fit
  // the type.
  return Bytes({1, 1}) + ObjectPart(offset, 12, text) + U32(mark ? 1 : 0) + U32(type) + payload;
}

// Lets floats be compared by their bits, because NaN is unequal to itself and -0.0 equals 0.0.
// memcpy reads them without breaking the aliasing rules.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

struct ScriptValueRecordTest : testing::Test {
  ArchiveRunner runner;
  ScriptConstant constantPrototype;
  Probe probePrototype;

  std::string SaveValue(ScriptConstant& value) {
    return runner.Save([&](SerialArchive& ar) { ar.SerializeObject(value); });
  }
  int LoadValue(const std::string& bytes, ScriptConstant& value) {
    return runner.Load(bytes, {&constantPrototype, &probePrototype},
                       [&](SerialArchive& ar) { ar.SerializeObject(value); });
  }
};

TEST_F(ScriptValueRecordTest, AnIntegerLiteralHasItsGoldenRecord) {
  ScriptConstant literal(-2, true);
  literal.sourceOffset = 17;
  EXPECT_EQ(SaveValue(literal), Str("ScriptConstant") + ValueRecord(2, U32(0xFFFFFFFE), true, 17));
}

// Comparing the bytes of a second save also covers what isn't checked singly, such as the kind
// code: the copy of odd goes out with 0, and the loaded value, constructed with 12, must write 0
// again.
TEST_F(ScriptValueRecordTest, EveryTypeReadsBackAndWritesTheSameBytes) {
  cRefPtr<ScriptObject> child = new ScriptConstant(5, true);
  child->Release();
  ScriptConstant odd;
  odd.type = 7;
  odd.intValue = 3; // no payload goes for an unknown type
  ScriptConstant values[] = {ScriptConstant(),
                             Str_("text"),
                             Str_(""),
                             Int_(2147483647),
                             Float_(-0.0f),
                             Float_(std::numeric_limits<float>::quiet_NaN()),
                             Float_(1.1f),
                             ScriptConstant(child, true),
                             ScriptConstant(cRefPtr<ScriptObject>(), false),
                             odd};
  for (ScriptConstant& value : values) {
    SCOPED_TRACE(value.type);
    value.SetName("n");
    value.sourceOffset = 3;
    std::string bytes = SaveValue(value);
    ScriptConstant loaded;
    ASSERT_EQ(LoadValue(bytes, loaded), 1);
    EXPECT_EQ(loaded.type, value.type);
    EXPECT_EQ(loaded.mark, value.mark);
    EXPECT_EQ(loaded.text, "(n)");
    EXPECT_EQ(loaded.sourceOffset, 3);
    if (value.type == kValueFloat) {
      EXPECT_EQ(FloatBits(loaded.floatValue), FloatBits(value.floatValue));
    }
    EXPECT_EQ(SaveValue(loaded), bytes);
  }
  // values[] holds a copy of odd (kind code 0); the record of odd itself carries 12.
  odd.SetName("n");
  EXPECT_EQ(SaveValue(odd), Str("ScriptConstant") + ValueRecord(7, "", false, -1, "(n)"));
}

// The held object goes inline as a full record with its own class name. Reading builds a separate
// object that only the loaded value owns, so identity with the original isn't kept.
TEST_F(ScriptValueRecordTest, AHeldObjectIsWrittenAsAnObjectPointerAndReadAsANewObject) {
  cRefPtr<ScriptObject> child = new ScriptConstant(5, true);
  child->Release();
  ScriptConstant holder(child, false);
  std::string bytes = SaveValue(holder);
  EXPECT_EQ(bytes,
            Str("ScriptConstant") + ValueRecord(4, Str("ScriptConstant") + ValueRecord(2, U32(5), true)));

  ScriptConstant loaded;
  ASSERT_EQ(LoadValue(bytes, loaded), 1);
  auto* inner = ScriptCast<ScriptConstant>(loaded.objectValue.Get());
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, child.Get());
  EXPECT_EQ(inner->RefCount(), 1u);
  EXPECT_EQ(inner->intValue, 5);
}

TEST_F(ScriptValueRecordTest, LoadingEmptiesTheOldPayloadFirst) {
  cRefPtr<ScriptObject> old = NewProbe();
  ScriptConstant target(old, true);
  target.stringValue = "stale";
  target.intValue = 8;
  ASSERT_EQ(LoadValue(Str("ScriptConstant") + ValueRecord(3, U32(FloatBits(0.5f))), target), 1);
  EXPECT_EQ(target.type, kValueFloat);
  EXPECT_EQ(target.floatValue, 0.5f);
  EXPECT_EQ(target.stringValue, "");
  EXPECT_EQ(target.intValue, 0);
  EXPECT_EQ(target.mark, 0);
  EXPECT_EQ(old->RefCount(), 1u);
}

// 256 has its only set bit in the second byte, so a reader that took just the lowest byte would
// see 0.
TEST_F(ScriptValueRecordTest, AnyNonZeroMarkLoadsAsSet) {
  ScriptConstant target;
  std::string bytes = Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + U32(256) + U32(0);
  ASSERT_EQ(LoadValue(bytes, target), 1);
  EXPECT_EQ(target.mark, 1);
}

// The three bytes after the class name are the value's own two version bytes and the one that
// opens the object part. The target still holds its string after each failure, so the checks come
// before anything is cleared.
TEST_F(ScriptValueRecordTest, ABadVersionAtAnyLevelThrowsBeforeTheValueChanges) {
  std::string good = Str("ScriptConstant") + ValueRecord(2, U32(1));
  size_t first = Str("ScriptConstant").size();
  for (size_t at : {first, first + 1, first + 2}) {
    for (int version : {0, 2}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(version);
      ScriptConstant target = Str_("keep");
      EXPECT_EQ(LoadValue(bytes, target), -10) << "byte " << at << " = " << version;
      EXPECT_EQ(target.type, kValueString);
      EXPECT_EQ(target.stringValue, "keep");
    }
  }
}

// Here -2 answers an object that cannot be created or is of the wrong kind, and -1 a record that
// ends too early.
TEST_F(ScriptValueRecordTest, DamagedObjectPayloadsFailToLoad) {
  ScriptConstant target;
  // A class no prototype carries.
  EXPECT_EQ(LoadValue(Str("ScriptConstant") + ValueRecord(4, Str("cUnit") + U32(0)), target), -2);
  // A scope is persistent but no script object.
  ScriptMemoryManager scopePrototype;
  std::string scope = Str("ScriptMemoryManager") + Bytes({1}) + U32(0) + U32(0) + U32(0);
  EXPECT_EQ(runner.Load(Str("ScriptConstant") + ValueRecord(4, scope), {&scopePrototype},
                        [&](SerialArchive& ar) { ar.SerializeObject(target); }),
            -2);
  EXPECT_EQ(target.objectValue.Get(), nullptr);
  // Cut short inside the payload.
  std::string whole = Str("ScriptConstant") + ValueRecord(1, Str("abcdef"));
  EXPECT_EQ(LoadValue(whole.substr(0, whole.size() - 3), target), -1);
}

} // namespace

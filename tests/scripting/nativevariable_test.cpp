// Bound variables: reads and writes of every native kind with their conversions, truth, the
// wrong-kind errors, the default-font variable and the records.
#include "scripting/nativevariable.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/identifiers.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nativevariable_tests {

using namespace scripttest;

namespace {

// The sinks are plain function pointers without a user argument, so what they record has to live
// in globals. SetUp empties both before each test.
std::vector<std::string> gReports;
int gSaves = 0;

int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void CountSave(const char*) { ++gSaves; }

// A null pointer is allowed and gives a value of type Object that holds no object, which the
// reference tests need as a case of its own.
ScriptConstant O(ScriptObject* object) { return ScriptConstant(cRefPtr<ScriptObject>(object), false); }

struct NativeVariableTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    // The setters hand back the sink that was installed before. Both are kept so that TearDown can
    // put them back and later tests are not reported into this file's globals.
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // The saver is a pair of callbacks: the first answers true, the second counts, so gSaves tells
    // how many emergency saves the reported errors set off.
    SetEmergencySaver({[] { return true; }, &CountSave});
  }
  void TearDown() override {
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }
};

TEST_F(NativeVariableTest, ReadsGiveTheCurrentProgramValueWithoutTheMark) {
  int32_t integer = -12;
  float real = 2.5f;
  std::string text = "abc";
  auto target = Adopt(new ScriptScriptVariable);
  cRefPtr<ScriptObject> reference = target;
  ScriptNativeVariable intVar(&integer), floatVar(&real), stringVar(&text), refVar(&reference);

  // Seeded with a text and the mark, so that leftovers of the previous value show up after
  // Evaluate.
  ScriptConstant result = S("old");
  result.mark = 1;
  EXPECT_EQ(intVar.Evaluate(&context, &result), kScriptNormal);
  EXPECT_EQ(result.type, uint32_t{kValueInteger});
  EXPECT_EQ(result.intValue, -12);
  EXPECT_EQ(result.mark, 0);
  EXPECT_EQ(result.stringValue, "") << "the other fields are emptied";

  floatVar.Evaluate(&context, &result);
  EXPECT_EQ(result.type, uint32_t{kValueFloat});
  EXPECT_EQ(result.floatValue, 2.5f);

  stringVar.Evaluate(&context, &result);
  EXPECT_EQ(result.type, uint32_t{kValueString});
  EXPECT_EQ(result.stringValue, "abc");
  // Changes the field behind the variable's back: the result read earlier must keep its own copy,
  // while the next Evaluate must see the new text.
  text = "changed by the program";
  EXPECT_EQ(result.stringValue, "abc") << "a copy of the text";
  stringVar.Evaluate(&context, &result);
  EXPECT_EQ(result.stringValue, "changed by the program") << "no cached value";

  // At this point target and reference hold the object, and result still holds a text. Evaluate
  // adds one reference through result.
  uint32_t before = target->RefCount();
  refVar.Evaluate(&context, &result);
  EXPECT_EQ(result.type, uint32_t{kValueObject});
  EXPECT_EQ(result.objectValue.Get(), target.Get());
  EXPECT_EQ(target->RefCount(), before + 1);

  // Drops the program's reference; the next Evaluate overwrites result and drops that one as well.
  // Only target is left, one less than before.
  reference = nullptr;
  refVar.Evaluate(&context, &result);
  EXPECT_EQ(result.type, uint32_t{kValueObject});
  EXPECT_EQ(result.objectValue.Get(), nullptr);
  EXPECT_EQ(target->RefCount(), before - 1);

  integer = 99;
  // An Object value that names the variable itself. Resolving replaces it in place by what the
  // variable reads now, the 99 just stored in the field.
  ScriptConstant reachedThroughReference = O(&intVar);
  ResolveConstantReference(&context, &reachedThroughReference);
  EXPECT_EQ(reachedThroughReference.type, uint32_t{kValueInteger});
  EXPECT_EQ(reachedThroughReference.intValue, 99);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(NativeVariableTest, WritesConvertByKindAndValueType) {
  ScriptConstant unspecified;
  auto object = Adopt(new ScriptScriptVariable);
  struct IntCase {
    ScriptConstant value;
    int32_t expected;
  };
  // Texts are read up to the first character that does not fit, so "800px" gives 800 and an empty
  // text 0. Floats lose their fraction towards zero. An unspecified value or an object writes
  // nothing, hence the 1234 that the field starts with.
  const IntCase intCases[] = {
      {S("800px"), 800},    {S(""), 0},
      {S("  -42"), -42},    {I(-7), -7},
      {F(2.9f), 2},         {F(-2.9f), -2},
      {F(5e9f), 705032704}, // low 32 bits of 5000000000
      {unspecified, 1234},  {O(object.Get()), 1234},
  };
  for (const IntCase& c : intCases) {
    int32_t field = 1234;
    ScriptNativeVariable variable(&field);
    variable.SetValue(&context, &c.value);
    EXPECT_EQ(field, c.expected) << PrintScriptValue(c.value);
  }

  struct FloatCase {
    ScriptConstant value;
    float expected;
  };
  // "2.5e1x" is read with its exponent and stops at the x, giving 25. A text without a number
  // stores 0, which differs from the unspecified and object rows, where 9.5 stays.
  const FloatCase floatCases[] = {
      {S("2.5e1x"), 25.0f}, {S("abc"), 0.0f},    {I(-3), -3.0f},
      {F(1.25f), 1.25f},    {unspecified, 9.5f}, {O(object.Get()), 9.5f},
  };
  for (const FloatCase& c : floatCases) {
    float field = 9.5f;
    ScriptNativeVariable variable(&field);
    variable.SetValue(&context, &c.value);
    EXPECT_EQ(field, c.expected) << PrintScriptValue(c.value);
  }

  struct StringCase {
    ScriptConstant value;
    std::string expected;
  };
  const StringCase stringCases[] = {
      {S("text"), "text"},   {I(7), "7"},           {I(-15), "-15"},
      {F(1.5f), "1.500000"}, {unspecified, "keep"}, {O(object.Get()), "keep"},
  };
  for (const StringCase& c : stringCases) {
    std::string field = "keep";
    ScriptNativeVariable variable(&field);
    variable.SetValue(&context, &c.value);
    EXPECT_EQ(field, c.expected) << PrintScriptValue(c.value);
  }
  EXPECT_TRUE(gReports.empty()) << "no conversion is reported";
  EXPECT_EQ(gSaves, 0);
}

TEST_F(NativeVariableTest, ReferenceWritesTakeObjectsAndOnlyIntegerZero) {
  auto held = Adopt(new ScriptScriptVariable);
  auto other = Adopt(new ScriptScriptVariable);
  cRefPtr<ScriptObject> field = held;
  ScriptNativeVariable variable(&field);
  // held and field are the two holders counted here; the variable only knows the address of field.
  const uint32_t heldCount = held->RefCount();

  ScriptConstant unspecified;
  // Float 0.0 belongs to the ignored values: only an Integer 0 empties the field, not any number
  // equal to zero.
  for (const ScriptConstant& ignored : {I(5), S("x"), F(0.0f), unspecified}) {
    variable.SetValue(&context, &ignored);
    EXPECT_EQ(field.Get(), held.Get()) << PrintScriptValue(ignored);
  }

  ScriptConstant value = O(other.Get());
  // Counted after value was built, so the value's own reference is included and the write adds
  // exactly one.
  const uint32_t otherCount = other->RefCount();
  variable.SetValue(&context, &value);
  EXPECT_EQ(field.Get(), other.Get());
  EXPECT_EQ(other->RefCount(), otherCount + 1);
  EXPECT_EQ(held->RefCount(), heldCount - 1) << "the reference held before is released";

  ScriptConstant zero = I(0);
  variable.SetValue(&context, &zero);
  EXPECT_EQ(field.Get(), nullptr);

  // Filled again, because the field is already null from the Integer 0 and the next check would
  // pass without any write.
  field = held;
  ScriptConstant nullObject = O(nullptr);
  variable.SetValue(&context, &nullObject);
  EXPECT_EQ(field.Get(), nullptr) << "an Object value without object empties it too";
  EXPECT_TRUE(gReports.empty());
}

TEST_F(NativeVariableTest, TruthOfEveryKind) {
  int32_t integer = 0;
  float real = 0.0f;
  std::string text;
  cRefPtr<ScriptObject> reference;
  ScriptNativeVariable intVar(&integer), floatVar(&real), stringVar(&text), refVar(&reference);
  EXPECT_FALSE(intVar.IsTrue(&context));
  EXPECT_FALSE(floatVar.IsTrue(&context));
  EXPECT_FALSE(stringVar.IsTrue(&context));
  EXPECT_FALSE(refVar.IsTrue(&context));
  // Each value is picked against a shortcut: -1 is true although negative, 0.001 would be false if
  // cut to an Integer, and the text "0" is true because only the empty text is false.
  integer = -1;
  real = 0.001f;
  text = "0";
  reference = Adopt<ScriptObject>(new ScriptScriptVariable);
  EXPECT_TRUE(intVar.IsTrue(&context));
  EXPECT_TRUE(floatVar.IsTrue(&context));
  EXPECT_TRUE(stringVar.IsTrue(&context));
  EXPECT_TRUE(refVar.IsTrue(&context));
}

TEST_F(NativeVariableTest, AKindOutsideOneToFourIsAnError) {
  int32_t storage = 77;
  // The two neighbours of the valid range 1 to 4.
  for (uint32_t kind : {0u, 5u}) {
    gReports.clear();
    gSaves = 0;
    ScriptNativeVariable variable(kind, &storage);
    const std::string message = "Chybny typ :" + std::to_string(kind) + " native variable\n";

    ScriptConstant result = S("old");
    EXPECT_EQ(variable.Evaluate(&context, &result), kScriptError);
    // On an error the old text does not survive: the caller gets an Integer 0 together with
    // kScriptError.
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, 0);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], message);
    EXPECT_EQ(gSaves, 1);

    ScriptConstant value = I(3);
    // SetValue returns no code, so the report and the save are the only signs that the write
    // failed.
    variable.SetValue(&context, &value);
    EXPECT_EQ(storage, 77) << "nothing is stored";
    ASSERT_EQ(gReports.size(), 2u);
    EXPECT_EQ(gReports[1], message);
    EXPECT_EQ(gSaves, 2);

    // The truth test writes the same message to standard output and opens no box, so it has to be
    // captured here. It still sets off a save, which makes the third.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(variable.IsTrue(&context));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    EXPECT_EQ(gReports.size(), 2u) << "truth prints only";
    EXPECT_EQ(gSaves, 3);
  }
}

TEST_F(NativeVariableTest, DefaultFontExchangesTheFontNumber) {
  // Only distinct addresses are needed, since the test compares font pointers and never looks at a
  // font. The three bytes provide them.
  char fonts[3] = {};
  cFont* small = reinterpret_cast<cFont*>(&fonts[0]);
  cFont* medium = reinterpret_cast<cFont*>(&fonts[1]);
  cFont* big = reinterpret_cast<cFont*>(&fonts[2]);
  // The fonts and selectors are globals and are put back by hand at the end. The test therefore
  // uses EXPECT only: a failing ASSERT would return early and leave them pointing at locals that
  // no longer exist.
  cFont* saved[3] = {gFont10x18, gFontRace12x22, gFont38x38};
  const ScriptFontSelectors savedSelectors = gScriptFontSelectors;
  gFont10x18 = small;
  gFontRace12x22 = medium;
  gFont38x38 = big;
  auto fsmall = Adopt(new ScriptScriptVariable);
  auto fmed = Adopt(new ScriptScriptVariable);
  auto fbig = Adopt(new ScriptScriptVariable);
  auto otherObject = Adopt(new ScriptScriptVariable);
  gScriptFontSelectors = {fsmall.Get(), fmed.Get(), fbig.Get()};

  ScriptTextStyle style;
  DefaultFontVar variable(&style);
  EXPECT_EQ(variable.nativeKind, uint32_t{kNativeNone});
  EXPECT_EQ(variable.nativeAddress, nullptr);
  EXPECT_TRUE(variable.IsTrue(&context));

  ScriptConstant unspecified;
  struct Case {
    ScriptConstant value;
    cFont* expected;
  };
  // The order of the rows matters, as style keeps its font from one row to the next. An object
  // that is no selector and an unspecified value both choose the small font, so each follows a row
  // with another font. 3.7 is cut to 3. The last four rows keep the font, so they follow one that
  // set the big font.
  const Case cases[] = {
      {O(fmed.Get()), medium},
      {O(fbig.Get()), big},
      {O(fsmall.Get()), small},
      {I(3), big},
      {O(otherObject.Get()), small},
      {S("2 fonts"), medium},
      {unspecified, small},
      {F(3.7f), big},
      {I(4), big},
      {I(0), big},
      {S("x"), big}, // no font number: kept
      {I(-1), big},
  };
  for (const Case& c : cases) {
    variable.SetValue(&context, &c.value);
    EXPECT_EQ(style.defaultFont, c.expected) << PrintScriptValue(c.value);
  }

  struct ReadCase {
    cFont* font;
    int32_t number;
  };
  // Its address matches none of the three fonts, so reading gives 0, the same number as for no
  // font at all.
  int32_t unknownFont = 0;
  for (const ReadCase& c : {ReadCase{small, 1}, ReadCase{medium, 2}, ReadCase{big, 3},
                            ReadCase{reinterpret_cast<cFont*>(&unknownFont), 0}, ReadCase{nullptr, 0}}) {
    style.defaultFont = c.font;
    ScriptConstant result = S("old");
    result.mark = 1;
    EXPECT_EQ(variable.Evaluate(&context, &result), kScriptNormal);
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, c.number);
    EXPECT_EQ(result.mark, 0);
  }
  EXPECT_TRUE(gReports.empty());

  gScriptFontSelectors = savedSelectors;
  gFont10x18 = saved[0];
  gFontRace12x22 = saved[1];
  gFont38x38 = saved[2];
}

TEST_F(NativeVariableTest, KindCodeLabelsAndRecords) {
  int32_t field = 0;
  ScriptNativeVariable variable(&field);
  ScriptTextStyle style;
  DefaultFontVar font(&style);
  EXPECT_EQ(variable.kindCode, uint32_t{kKindNativeVariable});
  EXPECT_EQ(variable.ScriptVariable::flags, 6u);
  EXPECT_EQ(variable.name, "");
  EXPECT_EQ(variable.text, "");
  EXPECT_EQ(variable.Describe(), "Native variable");
  variable.SetName("w");
  EXPECT_EQ(variable.Describe(), "Native variable(w)");
  EXPECT_EQ(font.kindCode, uint32_t{kKindNativeVariable});
  EXPECT_EQ(font.Describe(), "Default font var");
  EXPECT_EQ(variable.GetTypeName(), "ScriptNativeVariable");
  // The class of the default font variable has its own label but answers with the type name of its
  // base.
  EXPECT_EQ(font.GetTypeName(), "ScriptNativeVariable");
  EXPECT_EQ(variable.CreateInstance(), nullptr);

  ArchiveRunner runner;
  // The record of both classes is a single version byte. Loading gives 1 for version 1 and -10 for
  // version 2.
  for (ScriptNativeVariable* object : {&variable, static_cast<ScriptNativeVariable*>(&font)}) {
    EXPECT_EQ(runner.Save([&](SerialArchive& a) { object->Serialize(a); }), Bytes({1}));
    EXPECT_EQ(runner.Load(Bytes({1}), {}, [&](SerialArchive& a) { object->Serialize(a); }), 1);
    EXPECT_EQ(runner.Load(Bytes({2}), {}, [&](SerialArchive& a) { object->Serialize(a); }), -10);
  }
  EXPECT_EQ(variable.nativeAddress, &field) << "loading passes no field";
}

} // namespace

}  // namespace nativevariable_tests

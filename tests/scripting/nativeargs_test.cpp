// The reading rules of native arguments as one table over the readers, and the text form of
// values.
#include "scripting/nativeargs.h"

#include "fixtures/nativecalls.h"
#include "scripting/identifiers.h"
#include "scripting/scripterror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::Float;
using fixtures::Int;
using fixtures::Text;

// Makes a new object on each call, so two calls give values with different object pointers; a test
// that compares pointers must keep one value and reuse it.
ScriptConstant AnObject() { return fixtures::Object(AdoptRef<ScriptObject>(new ScriptId("x"))); }
// An Object value without an object, as an argument holds it before resolution.
ScriptConstant NoObject() { return ScriptConstant(cRefPtr<ScriptObject>(), false); }

// Each row: a value, then what each rule reads from it with the fallbacks 77, "default", 4.5
// and false.
struct Row {
  ScriptConstant value;
  int32_t integer;
  const char* text;
  float real;
  bool flag;
};

TEST(NativeArgsTest, TheReadingRules) {
  const Row rows[] = {
      {Int(5), 5, "5", 5.0f, true},
      {Int(-7), -7, "-7", -7.0f, true},
      {Int(0), 0, "0", 0.0f, false},
      {Float(2.9f), 2, "2.900000", 2.9f, true},
      {Float(-2.9f), -2, "-2.900000", -2.9f, true},
      {Float(1.5f), 1, "1.500000", 1.5f, true},
      {Float(0.5f), 0, "0.500000", 0.5f, false}, // a flag reads the Integer 0
      {Text("  -12abc"), -12, "  -12abc", -12.0f, true},
      {Text("1.25x"), 1, "1.25x", 1.25f, true},
      {Text("abc"), 0, "abc", 0.0f, false},
      {Text(""), 0, "", 0.0f, false},
      {AnObject(), 77, "default", 4.5f, false},
      {NoObject(), 77, "default", 4.5f, false},
      {ScriptConstant(), 77, "default", 4.5f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(PrintScriptValue(row.value));
    EXPECT_EQ(ReadIntegerArg(row.value, 77), row.integer);
    EXPECT_EQ(ReadTextArg(row.value, "default"), row.text);
    EXPECT_FLOAT_EQ(ReadFloatArg(row.value, 4.5f), row.real);
    EXPECT_EQ(ReadFlagArg(row.value), row.flag);
    int32_t tried = 77;
    // 77 doubles as the sign that nothing was read, so success is expected for a row with another
    // number or for a real Integer 77. AnObject() has 77 and type Object, so the call must answer
    // false there.
    EXPECT_EQ(TryReadIntegerArg(row.value, &tried), row.integer != 77 || row.value.type == kValueInteger);
    EXPECT_EQ(tried, row.integer) << "a value of another kind leaves the output alone";
  }
  EXPECT_TRUE(ReadFlagArg(AnObject(), true)) << "the fallback of a flag";
  // 3e38 prints 39 digits before the point, then the point and six decimals: 39 + 1 + 6 = 46.
  EXPECT_EQ(ReadTextArg(Float(3e38f)).size(), 46u) << "no fixed buffer cuts a long %f text";

  const ScriptConstant object = AnObject();
  EXPECT_EQ(ReadObjectArg(object).Get(), object.objectValue.Get());
  // A value of type Object can still hold no object, and then the reader gives null just as it
  // does for the other kinds.
  EXPECT_EQ(ReadObjectArg(NoObject()).Get(), nullptr);
  EXPECT_EQ(ReadObjectArg(Int(0)).Get(), nullptr);
  EXPECT_EQ(ReadObjectArg(Text("x")).Get(), nullptr);
}

TEST(NativeArgsTest, ToTextLeavesTheTextForValuesWithoutOne) {
  // The start text makes an unwanted write visible; an empty start could not tell "left alone"
  // from "cleared".
  std::string out = "kept";
  ToText(AnObject(), &out);
  EXPECT_EQ(out, "kept");
  ToText(ScriptConstant(), &out);
  EXPECT_EQ(out, "kept");
  ToText(Int(12), &out);
  EXPECT_EQ(out, "12");
  ToText(Float(12.5f), &out);
  EXPECT_EQ(out, "12.500000");
}

TEST(NativeArgsTest, ResultsSetTheKindAndClearTheCachedMark) {
  // Starts as a marked Integer, so both the kind and the mark have to change for the checks below
  // to pass.
  ScriptConstant result(5, true);
  SetTextResult(&result, "t");
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(result.stringValue, "t");
  EXPECT_EQ(result.mark, 0);
  // Set again by hand, because SetTextResult has just cleared it and the last check would
  // otherwise prove nothing.
  result.mark = 1;
  SetIntegerResult(&result, 9);
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 9);
  EXPECT_EQ(result.mark, 0);
}

} // namespace

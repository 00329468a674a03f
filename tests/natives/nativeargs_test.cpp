// The reading rules of native arguments, once over the readers and once through natives that
// read by them, and the text form of values.
#include "natives/nativeargs.h"

#include "fixtures/nativecalls.h"
#include "registrytest.h"
#include "scripting/scripterror.h"
#include "scripting/identifiers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::Float;
using fixtures::Int;
using fixtures::Text;
using nativestest::RegistryTest;

ScriptConstant AnObject() { return fixtures::Object(AdoptRef<ScriptObject>(new ScriptId("x"))); }

TEST(NativeArgsTest, TheReadingRules) {
  struct IntegerCase {
    ScriptConstant value;
    int32_t read;
  };
  for (const IntegerCase& c :
       {IntegerCase{Int(5), 5}, IntegerCase{Float(2.9f), 2}, IntegerCase{Float(-2.9f), -2},
        IntegerCase{Text("  -12abc"), -12}, IntegerCase{Text("abc"), 0}, IntegerCase{Text(""), 0},
        IntegerCase{AnObject(), 77}, IntegerCase{ScriptConstant(), 77}})
    EXPECT_EQ(ReadIntegerArg(c.value, 77), c.read) << PrintScriptValue(c.value);

  EXPECT_EQ(ReadTextArg(Int(-7)), "-7");
  EXPECT_EQ(ReadTextArg(Float(1.5f)), "1.500000");
  EXPECT_EQ(ReadTextArg(Text("as is")), "as is");
  EXPECT_EQ(ReadTextArg(AnObject(), "default"), "default");

  EXPECT_EQ(ReadFloatArg(Int(2)), 2.0f);
  EXPECT_EQ(ReadFloatArg(Text("1.25x")), 1.25f);
  EXPECT_EQ(ReadFloatArg(Text("x")), 0.0f);
  EXPECT_EQ(ReadFloatArg(AnObject(), 4.5f), 4.5f);

  EXPECT_TRUE(ReadFlagArg(Int(-3)));
  EXPECT_TRUE(ReadFlagArg(Float(0.5f)) == false) << "0.5 reads as the Integer 0";
  EXPECT_TRUE(ReadFlagArg(Text(" 1")));
  EXPECT_FALSE(ReadFlagArg(Text("yes")));

  const ScriptConstant object = AnObject();
  EXPECT_EQ(ReadObjectArg(object).Get(), object.objectValue.Get());
  EXPECT_EQ(ReadObjectArg(Int(0)).Get(), nullptr);
  EXPECT_EQ(ReadObjectArg(Text("x")).Get(), nullptr);

  std::string out = "kept";
  ToText(AnObject(), &out);
  EXPECT_EQ(out, "kept");
  ToText(ScriptConstant(), &out);
  EXPECT_EQ(out, "kept");
  ToText(Int(12), &out);
  EXPECT_EQ(out, "12");
}

TEST_F(RegistryTest, NativesReadTheirArgumentsByTheRules) {
  struct Case {
    const char* call;
    ScriptConstant want;
  };
  const Case cases[] = {
      {"Copy(\"abcdef\", \"  2x\", 2.9)", Text("bc")}, // Integer arguments from a String and a Float
      {"Copy(\"abcdef\", -2.9, 3)", Text("abc")},      // -2 taken as the start 1
      {"Length(-7)", Int(2)},                          // a Text argument from an Integer
      {"Length(1.5)", Int(8)},                         // and from a Float
      {"StrDivideBy(\"a=b\", \"=\", \"1\")", Text("b")},
      {"rand(0)", Int(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const nativestest::ScriptRun run = Run(std::string("function main() { return ") + c.call + "; }");
    EXPECT_EQ(run.code, kScriptNormal);
    EXPECT_EQ(PrintScriptValue(run.result), PrintScriptValue(c.want));
  }
  // A variable arrives as its value; a surplus argument is never evaluated.
  const nativestest::ScriptRun run = Run(R"(variable calls;
    function count() { calls := calls + 1; return 1; }
    function main() { variable t; t := "abc"; calls := 0;
      return "" + Length(t, count()) + Copy(t, 2, 5, count()) + calls; })");
  EXPECT_EQ(run.result.stringValue, "3bc0");
  EXPECT_TRUE(nativestest::gReports.empty());
}

} // namespace

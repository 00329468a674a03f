// Tests of compiled scripts: linking into the enclosing scope (shared and persistent variables,
// initial values), calls by name, the script and specifier records, and callback freezing.
#include "scripting/scriptscript.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/operators.h"
#include "scripting/prototypes.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace scriptscript_tests {

using namespace scripttest;

namespace {

std::vector<std::string> gBoxes;
int RecordBox(const char* text, const char*, uint32_t) {
  gBoxes.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void IgnoreSave(const char*) {}

cRefPtr<ScriptExpression> Int(int32_t value) { return Adopt(new ScriptConstant(value, true)).Get(); }
cRefPtr<ScriptExpression> Id(const std::string& name) { return Adopt(new ScriptId(name)).Get(); }

cRefPtr<ScriptScriptVariable> Var(uint32_t flags, const std::string& name,
                                  const cRefPtr<ScriptExpression>& initial = nullptr) {
  return Adopt(new ScriptScriptVariable(flags, name, initial));
}

cRefPtr<ScriptVariablesMap> Vars(std::initializer_list<cRefPtr<ScriptScriptVariable>> list) {
  auto map = Adopt(new ScriptVariablesMap);
  for (const auto& v : list)
    map->Add(v->name, v.Get());
  return map;
}

cRefPtr<ScriptExpressionList> Block(std::initializer_list<cRefPtr<ScriptExpression>> statements) {
  auto list = Adopt(new ScriptExpressionList);
  for (const auto& s : statements)
    list->Append(s);
  return list;
}

cRefPtr<ScriptExpression> Return(const cRefPtr<ScriptExpression>& e) {
  return Adopt(new ScriptCommandReturn(e)).Get();
}

// name := value.
cRefPtr<ScriptOpSet> Assign(const std::string& name, const cRefPtr<ScriptExpression>& value) {
  return Adopt(new ScriptOpSet(Id(name), value));
}

// count(n) { i := 0; s := 0; loop; return s; } with the frame variables i and s.
cRefPtr<ScriptScriptFunction> CountFunction(const cRefPtr<ScriptExpression>& loop) {
  return BuildFunctionWithParams(
      "count", Adopt(new ScriptStringList("n")), Vars({Var(0, "i"), Var(0, "s")}),
      Block({Assign("i", Int(0)).Get(), Assign("s", Int(0)).Get(), loop, Return(Id("s"))}));
}

struct ScriptScriptTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptMemoryManager parent;

  void SetUp() override {
    gBoxes.clear();
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return true; }, &IgnoreSave});
  }
  void TearDown() override {
    SetScriptPathLookup(nullptr);
    SetScriptSourceLookup(nullptr);
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  ScriptObject* Find(ScriptMemoryManager& scope, const std::string& name) {
    cRefPtr<ScriptObject> out;
    return scope.FindName(out, name).Get();
  }
};

TEST_F(ScriptScriptTest, SharedAndPersistentVariablesLinkIntoTheParentScope) {
  auto p = Var(kSpecifierPersistent, "p");
  auto s = Var(kSpecifierShared, "s");
  auto both = Var(kSpecifierShared | kSpecifierPersistent, "sp");
  auto v = Var(0, "v", Int(5));
  auto funcs = Adopt(new ScriptFunctionsMap);
  auto f = BuildFunctionNoParams("f", nullptr, Block({Return(Int(7))}));
  auto vf = BuildFunctionNoParams("v", nullptr, Block({Return(Int(8))}));
  funcs->Add("f", f.Get());
  funcs->Add("v", vf.Get());

  auto script = BuildScript("a", &parent, Vars({p, s, both, v}), funcs);
  EXPECT_EQ(script->RefCount(), 1u);
  EXPECT_EQ(script->kindCode, uint32_t(kKindScript));
  EXPECT_EQ(script->name, "a");
  EXPECT_EQ(script->scope.parent, &parent);

  // Shared ones (both bits included) live in the parent only.
  EXPECT_EQ(parent.names.count("s"), 1u);
  EXPECT_EQ(parent.names.at("s").Get(), s.Get());
  EXPECT_EQ(parent.names.at("sp").Get(), both.Get());
  EXPECT_EQ(script->scope.names.count("s"), 0u);
  EXPECT_EQ(script->scope.names.count("sp"), 0u);
  EXPECT_EQ(Find(script->scope, "s"), s.Get());
  // The persistent one is keyed by the script's name and also in the own scope.
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(parent.FindQualifiedName(out, "a", "p").Get(), p.Get());
  EXPECT_EQ(script->scope.names.at("p").Get(), p.Get());
  EXPECT_EQ(parent.names.count("p"), 0u);
  // A variable and a function of one name: the scope keeps the variable, calls by name the
  // function.
  EXPECT_EQ(script->scope.names.at("v").Get(), v.Get());
  EXPECT_EQ(script->scope.names.at("f").Get(), f.Get());
  EXPECT_EQ(v->value.type, uint32_t(kValueInteger));
  EXPECT_EQ(v->value.intValue, 5);
  EXPECT_EQ(v->value.mark, 0);
  ScriptConstant result;
  EXPECT_EQ(script->CallFunction("v", &result, nullptr), kScriptNormal);
  EXPECT_EQ(result.intValue, 8);
}

TEST_F(ScriptScriptTest, ASecondScriptUsesTheFirstOnesSharedAndPersistentVariables) {
  auto s1 = Var(kSpecifierShared, "s");
  auto p1 = Var(kSpecifierPersistent, "p");
  auto first = BuildScriptVarsOnly("a", &parent, Vars({s1, p1}));

  auto s2 = Var(kSpecifierShared, "s", Int(2));
  auto p2 = Var(kSpecifierPersistent, "p", Int(3));
  auto second = BuildScriptVarsOnly("a", &parent, Vars({s2, p2}));
  EXPECT_EQ(parent.names.at("s").Get(), s1.Get());
  EXPECT_EQ(Find(second->scope, "s"), s1.Get());
  EXPECT_EQ(second->scope.names.count("s"), 0u);
  // The same script name finds the persistent variable already there (a restored one).
  EXPECT_EQ(second->scope.names.at("p").Get(), p1.Get());
  EXPECT_EQ(s1.Get()->RefCount(), 3u); // the test, the first map, the parent scope

  // Another script name has persistent variables of its own.
  auto p3 = Var(kSpecifierPersistent, "p");
  auto third = BuildScriptVarsOnly("b", &parent, Vars({p3}));
  EXPECT_EQ(third->scope.names.at("p").Get(), p3.Get());
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(parent.FindQualifiedName(out, "b", "p").Get(), p3.Get());
  EXPECT_EQ(parent.FindQualifiedName(out, "a", "p").Get(), p1.Get());
}

TEST_F(ScriptScriptTest, WithoutAnEnclosingScopeEveryVariableGoesIntoTheOwnScope) {
  auto s = Var(kSpecifierShared, "s");
  auto p = Var(kSpecifierPersistent, "p");
  auto script = BuildScriptVarsOnly("a", nullptr, Vars({s, p}));
  EXPECT_EQ(script->scope.names.at("s").Get(), s.Get());
  EXPECT_EQ(script->scope.names.at("p").Get(), p.Get());
  EXPECT_TRUE(script->scope.qualifiedNames.empty());
}

TEST_F(ScriptScriptTest, InitialValuesAreComputedInNameOrderBeforeEachVariableIsEntered) {
  // A global b that the script's own b hides only once the script's b is entered.
  auto globalB = Var(0, "b");
  globalB->value.SetInt(100);
  parent.AddName("b", globalB.Get());
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->Add("g", BuildFunctionNoParams("g", nullptr, Block({Return(Int(1))})).Get());

  auto a = Var(0, "a", Int(5));
  auto ab = Var(0, "ab", Id("b"));                                     // before b: the global
  auto b = Var(0, "b", Adopt(new ScriptOpAdd(Id("a"), Int(1))).Get()); // a is entered: 6
  auto c = Var(0, "c", Id("d"));                                       // d sorts after c
  auto d = Var(0, "d", Int(4));
  auto e = Var(0, "e", Adopt(new ScriptFunctionCall).Get()); // placeholder, replaced below
  e->initialValue = BuildCallNoArgs(Id("g")).Get();          // functions come last
  auto script = BuildScript("a", &parent, Vars({a, ab, b, c, d, e}), funcs);

  EXPECT_EQ(a->value.intValue, 5);
  // An initialiser is not resolved: ab refers to the global b, not to the script's own.
  EXPECT_EQ(ab->value.type, uint32_t(kValueObject));
  EXPECT_EQ(ab->value.objectValue.Get(), globalB.Get());
  EXPECT_EQ(b->value.intValue, 6);
  EXPECT_EQ(b->value.mark, 0);
  EXPECT_EQ(c->value.type, uint32_t(kValueInteger)); // the failed lookup left Integer 0
  EXPECT_EQ(c->value.intValue, 0);
  EXPECT_EQ(d->value.intValue, 4);
  EXPECT_EQ(e->value.intValue, 0);
  ASSERT_EQ(gBoxes.size(), 2u); // "d" and "g" were not found
  EXPECT_EQ(gBoxes[0].find("Na radku"), std::string::npos);

  // A script of variables only computes its initialisers the same way.
  auto x = Var(0, "x", Adopt(new ScriptOpAdd(Int(2), Int(3))).Get());
  auto varsOnly = BuildScriptVarsOnly("v", &parent, Vars({x}));
  EXPECT_EQ(x->value.type, uint32_t(kValueInteger));
  EXPECT_EQ(x->value.intValue, 5);
}

TEST_F(ScriptScriptTest, CallFunctionCallsByNameInTheScriptsScope) {
  auto params = Adopt(new ScriptStringList("n"));
  auto funcs = Adopt(new ScriptFunctionsMap);
  // twice(n) returns n + k, k a variable of the script.
  funcs->Add("twice", BuildFunctionWithParams("twice", params, nullptr,
                                              Block({Return(Adopt(new ScriptOpAdd(Id("n"), Id("k"))).Get())}))
                          .Get());
  auto script = BuildScript("a", &parent, Vars({Var(0, "k", Int(10))}), funcs);
  script->sourcePath = "maps/a.scr";

  ScriptConstant values[2];
  values[0].SetInt(32);
  ScriptConstant result;
  EXPECT_EQ(script->CallFunction("twice", &result, values), kScriptNormal);
  EXPECT_EQ(result.intValue, 42);

  EXPECT_EQ(script->CallFunction("missing", &result, nullptr), kScriptError);
  EXPECT_EQ(result.type, uint32_t(kValueInteger));
  EXPECT_EQ(result.intValue, 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Funkce \"missing\" neexistuje\n");
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Script \"maps/a.scr\""), std::string::npos);

  // A script of variables only has no functions map: the missing-function error.
  auto varsOnly = BuildScriptVarsOnly("b", &parent, Vars({Var(0, "z")}));
  result.SetInt(9);
  EXPECT_EQ(varsOnly->CallFunction("twice", &result, nullptr), kScriptError);
  EXPECT_EQ(result.intValue, 0);
}

// A loop that has run is run again as its tree stands now: an operand, a statement or the
// condition replaced between two calls is what the next call reads.
TEST_F(ScriptScriptTest, ALoopRunAgainFollowsItsTreeAsItStandsNow) {
  auto sum = Adopt(new ScriptOpAdd(Id("s"), Int(2)));
  auto body = Block({Assign("s", sum.Get()).Get(), Assign("i", Adopt(new ScriptOpAdd(Id("i"), Int(1))).Get()).Get()});
  auto loop = BuildWhile(Adopt(new ScriptOpLT(Id("i"), Id("n"))).Get(), body);
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->Add("count", CountFunction(loop.Get()).Get());
  auto script = BuildScriptFuncsOnly("a", &parent, funcs);
  auto count = [&](int32_t n) {
    ScriptConstant values[2];
    values[0].SetInt(n);
    ScriptConstant result;
    EXPECT_EQ(script->CallFunction("count", &result, values), kScriptNormal);
    return result;
  };
  EXPECT_EQ(count(5).intValue, 10);
  EXPECT_EQ(count(4).intValue, 8);
  sum->right = Int(3);
  EXPECT_EQ(count(5).intValue, 15);
  sum->right = Adopt(new ScriptConstant(F(0.5f))).Get();
  ScriptConstant halves = count(4);
  EXPECT_EQ(halves.type, uint32_t(kValueFloat));
  EXPECT_EQ(halves.floatValue, 2.0f);
  sum->right = Int(1);
  body->Append(Assign("s", Adopt(new ScriptOpMul(Id("s"), Int(2))).Get()).Get());
  EXPECT_EQ(count(3).intValue, 14); // s := s + 1 then s := s * 2, three times
  loop->condition = Adopt(new ScriptOpLE(Id("i"), Id("n"))).Get();
  EXPECT_EQ(count(2).intValue, 14);

  // A for loop's header parts likewise.
  auto forLoop = BuildFor(Assign("i", Int(0)).Get(), Adopt(new ScriptOpLT(Id("i"), Id("n"))).Get(),
                          Assign("i", Adopt(new ScriptOpAdd(Id("i"), Int(1))).Get()).Get(),
                          Block({Assign("s", Adopt(new ScriptOpAdd(Id("s"), Int(1))).Get()).Get()}));
  funcs->Add("steps", BuildFunctionWithParams("steps", Adopt(new ScriptStringList("n")),
                                              Vars({Var(0, "i"), Var(0, "s")}),
                                              Block({Assign("s", Int(0)).Get(), forLoop.Get(), Return(Id("s"))}))
                          .Get());
  auto steps = [&](int32_t n) {
    ScriptConstant values[2];
    values[0].SetInt(n);
    ScriptConstant result;
    EXPECT_EQ(script->CallFunction("steps", &result, values), kScriptNormal);
    return result.intValue;
  };
  EXPECT_EQ(steps(6), 6);
  EXPECT_EQ(steps(6), 6);
  forLoop->step = Assign("i", Adopt(new ScriptOpAdd(Id("i"), Int(3))).Get()).Get();
  EXPECT_EQ(steps(6), 2);
  forLoop->init = Assign("i", Int(4)).Get();
  EXPECT_EQ(steps(6), 1);

  // A for without a condition, as a loaded tree may hold one, runs until its break: as a loop of
  // its own and inside a while, each many times round.
  auto endless = [&]() {
    auto done = BuildIf(Adopt(new ScriptOpGE(Id("i"), Id("n"))).Get(), Block({Adopt(new ScriptCommandBreak).Get()}));
    return BuildFor(Assign("i", Int(0)).Get(), nullptr, Assign("i", Adopt(new ScriptOpAdd(Id("i"), Int(1))).Get()).Get(),
                    Block({done.Get(), Assign("s", Adopt(new ScriptOpAdd(Id("s"), Int(2))).Get()).Get()}));
  };
  auto outer = BuildWhile(Adopt(new ScriptOpLT(Id("k"), Int(4))).Get(),
                          Block({Assign("k", Adopt(new ScriptOpAdd(Id("k"), Int(1))).Get()).Get(), endless().Get()}));
  funcs->Add("endless", BuildFunctionWithParams("endless", Adopt(new ScriptStringList("n")),
                                                Vars({Var(0, "i"), Var(0, "k"), Var(0, "s")}),
                                                Block({Assign("s", Int(0)).Get(), endless().Get(), Assign("k", Int(0)).Get(),
                                                       outer.Get(), Return(Id("s"))}))
                          .Get());
  ScriptConstant limit[2];
  limit[0].SetInt(20);
  ScriptConstant total;
  EXPECT_EQ(script->CallFunction("endless", &total, limit), kScriptNormal);
  EXPECT_EQ(total.intValue, 5 * 20 * 2);
  EXPECT_TRUE(gBoxes.empty());
}

// The kind code of a loaded node is data of the compiled file: a statement whose code names a
// loop, an if or an assignment while its class is another is run as what it is (here additions
// to the sum), never read as the class its code names.
TEST_F(ScriptScriptTest, ALoopsStatementWhoseKindCodeNamesAnotherClassRunsAsItsOwnClass) {
  std::vector<cRefPtr<ScriptExpression>> statements;
  for (const uint32_t forged : {uint32_t(kKindCommandWhile), uint32_t(kKindCommandFor), uint32_t(kKindCommandIf),
                                uint32_t(kKindOpSet)}) {
    auto addition = Adopt(new ScriptOpAdd(Id("s"), Int(1)));
    addition->kindCode = forged;
    statements.push_back(Assign("s", addition.Get()).Get());
    auto bare = Adopt(new ScriptOpAdd(Id("s"), Int(1)));
    bare->kindCode = forged;
    statements.push_back(bare.Get());
  }
  statements.push_back(Assign("i", Adopt(new ScriptOpAdd(Id("i"), Int(1))).Get()).Get());
  auto body = Adopt(new ScriptExpressionList);
  for (const auto& statement : statements)
    body->Append(statement);
  auto loop = BuildWhile(Adopt(new ScriptOpLT(Id("i"), Id("n"))).Get(), body);
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->Add("count", CountFunction(loop.Get()).Get());
  auto script = BuildScriptFuncsOnly("a", &parent, funcs);
  for (const int32_t n : {3, 5}) {
    ScriptConstant values[2];
    values[0].SetInt(n);
    ScriptConstant result;
    ASSERT_EQ(script->CallFunction("count", &result, values), kScriptNormal);
    EXPECT_EQ(result.intValue, 4 * n) << n; // four assignments of s + 1 a turn; the bare sums change nothing
  }
}

TEST_F(ScriptScriptTest, RunTimeErrorsOfTheScriptQuoteItsSourceLine) {
  auto funcs = Adopt(new ScriptFunctionsMap);
  auto bad = Adopt(new ScriptId("nowhere"));
  bad->sourceOffset = 19;
  funcs->Add("f", BuildFunctionNoParams("f", nullptr, Block({bad.Get()})).Get());
  auto script = BuildScriptFuncsOnly("a", &parent, funcs);
  script->sourceText = "function f() {\n    nowhere;\n}";
  script->sourcePath = "maps/err.scr";
  ScriptConstant result;
  EXPECT_EQ(script->CallFunction("f", &result, nullptr), kScriptError);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Na radku:2\n"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find("nowhere;"), std::string::npos);
  // Logged under the script's name, not its path prefix (that is for missing functions only).
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Script \"a\""), std::string::npos);
}

TEST_F(ScriptScriptTest, ARecursiveFunctionIsReleasedWithItsScript) {
  // count() { c := c - 1; if (c > 0) count(); return c; } with the script variable c := 3. The
  // recursive call binds the function to its own body; dropping the script must cut that.
  auto cond = Adopt(new ScriptCommandIf);
  cond->condition = Adopt(new ScriptOpGT(Id("c"), Int(0))).Get();
  cond->thenList = Block({BuildCallNoArgs(Id("count")).Get()});
  auto body = Block({Adopt(new ScriptOpSet(Id("c"), Adopt(new ScriptOpSub(Id("c"), Int(1))).Get())).Get(),
                     cond.Get(), Return(Id("c"))});
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->Add("count", BuildFunctionNoParams("count", nullptr, body).Get());
  body = nullptr;
  cond = nullptr;
  auto c = Var(0, "c", Int(3));
  auto script = BuildScript("a", &parent, Vars({c}), funcs);
  funcs = nullptr;
  ScriptConstant result;
  EXPECT_EQ(script->CallFunction("count", &result, nullptr), kScriptNormal);
  EXPECT_EQ(c->value.intValue, 0);
  ScriptScriptFunction* count = ScriptCast<ScriptScriptFunction>(script->functions->Find("count"));
  cRefPtr<ScriptScriptFunction> keep = count;
  uint32_t before = keep->RefCount();
  script = nullptr;                        // the leak checker of the sanitizer build sees whatever stayed
  EXPECT_LT(keep->RefCount(), before - 1); // the map's reference and the body's are gone
  EXPECT_EQ(keep->body.Get(), nullptr);
}

TEST_F(ScriptScriptTest, MapsHeldElsewhereSurviveTheScript) {
  auto funcs = Adopt(new ScriptFunctionsMap);
  auto f = BuildFunctionNoParams("f", nullptr, Block({Return(Int(1))}));
  funcs->Add("f", f.Get());
  auto vars = Vars({Var(0, "x", Int(1))});
  {
    auto script = BuildScript("a", &parent, vars, funcs);
    EXPECT_EQ(funcs->RefCount(), 2u);
  }
  EXPECT_EQ(funcs->RefCount(), 1u);
  EXPECT_EQ(vars->RefCount(), 1u);
  EXPECT_NE(f->body.Get(), nullptr);
  EXPECT_NE(ScriptCast<ScriptScriptVariable>(vars->Find("x"))->initialValue.Get(), nullptr);
}

TEST_F(ScriptScriptTest, DescriptionsAndDefaults) {
  ScriptScript script;
  EXPECT_EQ(script.Describe(), "Script");
  EXPECT_EQ(script.kindCode, uint32_t(kKindScript));
  EXPECT_EQ(script.GetTypeName(), "ScriptScript");
  EXPECT_EQ(script.scope.parent, nullptr);
  ScriptSpecif specif;
  EXPECT_EQ(specif.Describe(), "Specifier");
  EXPECT_EQ(specif.kindCode, uint32_t(kKindSpecif));
  EXPECT_EQ(specif.code, 0u);
  cRefPtr<ScriptSpecif> made = static_cast<ScriptSpecif*>(specif.CreateInstance());
  EXPECT_EQ(made->RefCount(), 1u); // count 0 from CreateInstance, 1 with the reference
}

// A ScriptSpecif with offset -1, empty text and code 2 as an object pointer.
const std::string kSpecifGolden =
    Bytes({0x0C, 0, 0, 0}) + "ScriptSpecif" +
    Bytes({0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});

TEST_F(ScriptScriptTest, SpecifierRecordMatchesTheGoldenBytesAndReadsBack) {
  ArchiveRunner runner;
  auto specif = Adopt(new ScriptSpecif(kSpecifierShared));
  std::string bytes = runner.Save([&](SerialArchive& a) {
    cSerializable* p = specif.Get();
    a.SerializeObjectPtr(p);
  });
  EXPECT_EQ(bytes.size(), 36u);
  EXPECT_EQ(bytes, kSpecifGolden);

  cRefPtr<ScriptSpecif> loaded;
  EXPECT_EQ(runner.Load(bytes, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          SerializeTypedRef(a, loaded);
                        }),
            1);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->code, 2u);
  EXPECT_EQ(loaded->sourceOffset, -1);

  std::string badVersion = kSpecifGolden;
  badVersion[17] = 2;
  EXPECT_EQ(runner.Load(badVersion, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          SerializeTypedRef(a, loaded);
                        }),
            -10);
}

// A compiled "function f() { }" from t.scr: u32 1, then the script as an object pointer.
const std::string kGoldenA = U32(1) + Str("ScriptScript") + Bytes({1}) + ObjectPart(0, 7) + Str("t.scr") +
                             Str("") + Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(0, 4) + U32(1) +
                             Str("f") + Str("ScriptScriptFunction") + ObjectPart(0, 16) + Str("f") + Str("") +
                             U32(0) + U32(0) + U32(0) + Str("function f() { }") + Str("");

TEST_F(ScriptScriptTest, ACompiledScriptReadsBackUnlinkedAndLinksToTheGlobalScope) {
  EXPECT_EQ(kGoldenA.size(), 187u);
  ArchiveRunner runner;
  cRefPtr<ScriptScript> loaded;
  uint32_t version = 0;
  auto pass = [&](SerialArchive& a) {
    RegisterScriptPrototypes(a);
    a.SerializeDword(version);
    SerializeTypedRef(a, loaded);
  };
  ASSERT_EQ(runner.Load(kGoldenA, {}, pass), 1);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(loaded->name, "t.scr");
  EXPECT_EQ(loaded->variables.Get(), nullptr);
  ASSERT_TRUE(loaded->functions);
  EXPECT_EQ(loaded->sourceText, "function f() { }");
  EXPECT_EQ(loaded->sourcePath, "");
  EXPECT_TRUE(loaded->scope.names.empty());
  EXPECT_EQ(loaded->scope.parent, nullptr);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) {
    a.SerializeDword(version);
    cRefPtr<ScriptScript> copy = loaded;
    SerializeTypedRef(a, copy);
  }),
            kGoldenA);

  loaded->LinkLoadedScript(&parent);
  EXPECT_EQ(loaded->scope.parent, &parent);
  EXPECT_EQ(loaded->scope.names.at("f").Get(), loaded->functions->Find("f"));
  ScriptConstant result;
  EXPECT_EQ(loaded->CallFunction("f", &result, nullptr), kScriptNormal);
}

// Bytes written as hexadecimal pairs separated by blanks.
std::string Hex(const char* text) {
  std::string out;
  std::string digits = text;
  for (size_t i = 0; i + 1 < digits.size(); i += 3)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// "variable x := 5;\nfunction f() { }" as compiled from t.scr: the variable carries the value
// Integer 5 that its initialiser gave it. After the function's name come exactly 17 zero bytes
// (no body, empty slot map, no parameters, no initial values).
const char* const kGoldenB =
    "01 00 00 00 0c 00 00 00 53 63 72 69 70 74 53 63 72 69 70 74 00 01 01 00 00 00 00 07 00 00 00 00 00 00 "
    "00 00 "
    "05 00 00 00 74 2e 73 63 72 00 12 00 00 00 53 63 72 69 70 74 56 61 72 69 61 62 6c 65 73 4d 61 70 00 01 "
    "01 00 "
    "00 00 00 05 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 78 00 14 00 00 00 53 63 72 69 70 74 53 63 "
    "72 69 "
    "70 74 56 61 72 69 61 62 6c 65 00 01 01 01 01 00 00 00 00 0d 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
    "00 00 "
    "78 00 0e 00 00 00 53 63 72 69 70 74 43 6f 6e 73 74 61 6e 74 00 01 01 01 ff ff ff ff 0c 00 00 00 00 00 "
    "00 00 "
    "00 00 00 00 00 02 00 00 00 05 00 00 00 0e 00 00 00 53 63 72 69 70 74 43 6f 6e 73 74 61 6e 74 00 01 01 "
    "01 0e "
    "00 00 00 0c 00 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 05 00 00 00 12 00 00 00 53 63 72 69 70 74 "
    "46 75 "
    "6e 63 74 69 6f 6e 73 4d 61 70 00 01 01 11 00 00 00 04 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 "
    "66 00 "
    "14 00 00 00 53 63 72 69 70 74 53 63 72 69 70 74 46 75 6e 63 74 69 6f 6e 00 01 11 00 00 00 10 00 00 00 "
    "00 00 "
    "00 00 00 01 00 00 00 66 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 21 00 00 00 76 61 72 "
    "69 61 "
    "62 6c 65 20 78 20 3a 3d 20 35 3b 0a 66 75 6e 63 74 69 6f 6e 20 66 28 29 20 7b 20 7d 00 00 00 00 00 00 ";

TEST_F(ScriptScriptTest, AScriptWithVariablesAndFunctionsRoundTripsItsCompiledBytes) {
  const std::string golden = Hex(kGoldenB);
  ASSERT_EQ(golden.size(), 393u);
  ArchiveRunner runner;
  cRefPtr<ScriptScript> loaded;
  uint32_t version = 0;
  ASSERT_EQ(runner.Load(golden, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          a.SerializeDword(version);
                          SerializeTypedRef(a, loaded);
                        }),
            1);
  ASSERT_TRUE(loaded && loaded->variables && loaded->functions);
  auto* x = ScriptCast<ScriptScriptVariable>(loaded->variables->Find("x"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value.intValue, 5);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) {
    a.SerializeDword(version);
    SerializeTypedRef(a, loaded);
  }),
            golden);
}

TEST_F(ScriptScriptTest, BuildScriptProducesTheCompiledBytesOfVariablesAndFunctions) {
  // The nodes the compiler makes for the golden source, with their source offsets.
  auto literal = Adopt(new ScriptConstant(5, true));
  literal->sourceOffset = 14;
  auto x = Var(0, "x", literal.Get());
  x->sourceOffset = 0;
  auto vars = Vars({x});
  vars->sourceOffset = 0;
  auto f = BuildFunctionNoParams("f", nullptr, nullptr);
  f->sourceOffset = 17;
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->sourceOffset = 17;
  funcs->Add("f", f.Get());
  auto script = BuildScript("t.scr", &parent, vars, funcs);
  script->sourceOffset = 0;
  script->sourceText = "variable x := 5;\nfunction f() { }";
  ArchiveRunner runner;
  uint32_t version = 1;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) {
    a.SerializeDword(version);
    SerializeTypedRef(a, script);
  }),
            Hex(kGoldenB));
}

TEST_F(ScriptScriptTest, LinkingALoadedScriptKeepsTheSavedValuesAndRestoredPersistents) {
  auto v = Var(0, "v", Int(5));
  auto p = Var(kSpecifierPersistent, "p", Int(6));
  auto built = BuildScriptVarsOnly("a", nullptr, Vars({v, p}));
  ArchiveRunner runner;
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, built); });
  cRefPtr<ScriptScript> loaded;
  ASSERT_EQ(runner.Load(bytes, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          SerializeTypedRef(a, loaded);
                        }),
            1);
  EXPECT_EQ(loaded->functions.Get(), nullptr);
  // A persistent variable restored in the parent (as by a saved game) wins over the loaded one.
  auto restored = Var(kSpecifierPersistent, "p");
  restored->value.SetInt(77);
  parent.AddQualifiedName("a", "p", restored.Get());
  loaded->scope.AddName("stale", restored.Get());
  loaded->LinkLoadedScript(&parent);
  EXPECT_EQ(loaded->scope.names.count("stale"), 0u);
  EXPECT_EQ(loaded->scope.names.at("p").Get(), restored.Get());
  auto* loadedV = ScriptCast<ScriptScriptVariable>(loaded->scope.names.at("v").Get());
  ASSERT_NE(loadedV, nullptr);
  EXPECT_EQ(loadedV->value.intValue, 5); // not recomputed, read back
}

TEST_F(ScriptScriptTest, ALoadedScriptWithEntriesOfTheWrongClassFailsToLoad) {
  // A functions map holding a variable and a variables map holding a function.
  auto funcs = Adopt(new ScriptFunctionsMap);
  funcs->Add("f", Var(0, "f").Get());
  auto wrongFunctions = BuildScriptFuncsOnly("a", nullptr, funcs);
  auto vars = Adopt(new ScriptVariablesMap);
  vars->Add("x", BuildFunctionNoParams("x", nullptr, nullptr).Get());
  auto wrongVariables = BuildScriptVarsOnly("a", nullptr, vars);
  ArchiveRunner runner;
  for (auto* script : {wrongFunctions.Get(), wrongVariables.Get()}) {
    cRefPtr<ScriptScript> source = script;
    std::string bytes = runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, source); });
    cRefPtr<ScriptScript> loaded;
    EXPECT_EQ(runner.Load(bytes, {},
                          [&](SerialArchive& a) {
                            RegisterScriptPrototypes(a);
                            SerializeTypedRef(a, loaded);
                          }),
              -2);
    EXPECT_EQ(loaded.Get(), nullptr);
  }
}

TEST_F(ScriptScriptTest, BuildScriptCallNodeFreezesTheCalleeAndArguments) {
  ScriptMemoryManager scope;
  auto f = BuildFunctionNoParams("f", nullptr, nullptr);
  scope.AddName("f", f.Get());
  auto x = Var(0, "x");
  x->value.SetInt(11);
  scope.AddName("x", x.Get());
  auto constNode = Adopt(new ScriptConstant(3, true));
  auto nullObject = Adopt(new ScriptConstant(cRefPtr<ScriptObject>(), false));
  auto holdsConstant = Adopt(new ScriptConstant(cRefPtr<ScriptObject>(constNode.Get()), false));
  auto args = Block({Id("x"), nullObject.Get(), holdsConstant.Get(), Int(4)});
  auto source = BuildCallWithArgs(Id("f"), args);
  ScriptCallContext context;
  context.scope = &scope;
  auto target = Adopt(new ScriptFunctionCall);
  target->function = f;
  BuildScriptCallNode(source.Get(), &context, target.Get());
  x->value.SetInt(99); // later changes do not reach the frozen call

  EXPECT_EQ(target->function.Get(), nullptr);
  auto* callee = ScriptCast<ScriptConstant>(target->functionExpression.Get());
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->type, uint32_t(kValueObject));
  EXPECT_EQ(callee->objectValue.Get(), f.Get());
  ASSERT_TRUE(target->arguments);
  std::vector<ScriptConstant*> frozen;
  for (auto& e : target->arguments->elements)
    frozen.push_back(ScriptCast<ScriptConstant>(e.Get()));
  ASSERT_EQ(frozen.size(), 4u);
  int32_t expected[] = {11, 0, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(frozen[i], nullptr);
    EXPECT_EQ(frozen[i]->type, uint32_t(kValueInteger)) << i;
    EXPECT_EQ(frozen[i]->intValue, expected[i]) << i;
  }

  auto noArgs = BuildCallNoArgs(Id("f"));
  target->arguments = args;
  BuildScriptCallNode(noArgs.Get(), &context, target.Get());
  EXPECT_EQ(target->arguments.Get(), nullptr);
}

} // namespace

}  // namespace scriptscript_tests

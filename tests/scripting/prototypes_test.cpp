// Tests of the prototype registry: every script class reads back through it, in its fixed
// order, and registering twice or after other prototypes keeps the first registrations.
#include "scripting/prototypes.h"

#include "fixtures/scriptobjects.h"
#include "scriptarchive_helpers.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace scripttest;

namespace {

// The position in this list is the index that ScriptPrototype and FilledScriptObject take, so 4 is
// ScriptConstant and 44 is ScriptScript. A new class must be entered at its registration place. An
// entry too few would leave a null name at the end, while one too many does not compile.
const char* const kOrder[kScriptPrototypeCount] = {
    "ScriptMemoryManager",
    "ScriptExpressionList",
    "ScriptStringList",
    "ScriptTmp1",
    "ScriptConstant",
    "ScriptCommandIf",
    "ScriptCommandWhile",
    "ScriptCommandFor",
    "ScriptCommandReturn",
    "ScriptCommandBreak",
    "ScriptCommandContinue",
    "ScriptOpAdd",
    "ScriptOpSub",
    "ScriptOpMul",
    "ScriptOpDiv",
    "ScriptOpMod",
    "ScriptOpShl",
    "ScriptOpShr",
    "ScriptOpOr",
    "ScriptOpAnd",
    "ScriptOpBOr",
    "ScriptOpBAnd",
    "ScriptOpBXor",
    "ScriptOpLE",
    "ScriptOpLT",
    "ScriptOpEQ",
    "ScriptOpNEQ",
    "ScriptOpGT",
    "ScriptOpGE",
    "ScriptOpNOT",
    "ScriptOpNEG",
    "ScriptOpBNEG",
    "ScriptDeref",
    "ScriptArrayAccess",
    "ScriptId",
    "ScriptScriptVariable",
    "ScriptScriptFunction",
    "ScriptOpSet",
    "ScriptFunctionCall",
    "ScriptFunctionsMap",
    "ScriptVariablesMap",
    "ScriptNormalArray",
    "ScriptArrayInit",
    "ScriptSpecif",
    "ScriptScript",
};

using fixtures::FilledScriptObject;

// The class names of a scope's name table, in key order.
std::vector<std::string> TypeNames(const ScriptMemoryManager& scope) {
  // An entry without an object gives an empty name instead of being skipped, so a lost object
  // shows up as a difference in the list.
  std::vector<std::string> names;
  for (const auto& [key, object] : scope.names)
    names.push_back(object ? object->GetTypeName() : "");
  return names;
}

TEST(PrototypesTest, ThePrototypesAreTheFortyFiveClassesInRegistrationOrder) {
  for (size_t i = 0; i < kScriptPrototypeCount; ++i) {
    ASSERT_NE(ScriptPrototype(i), nullptr);
    EXPECT_EQ(ScriptPrototype(i)->GetTypeName(), kOrder[i]) << i;
    // The cast allows for prototypes that are not ScriptObjects and so have no count to check. For
    // the others, 1 means that nobody but the registry holds them.
    if (auto* object = dynamic_cast<ScriptObject*>(ScriptPrototype(i))) {
      EXPECT_EQ(object->RefCount(), 1u) << i;
    }
  }
  // One past the last index gives null, so a caller can also walk the prototypes until null.
  EXPECT_EQ(ScriptPrototype(kScriptPrototypeCount), nullptr);
}

TEST(PrototypesTest, ATreeOfEveryClassSavesReadsBackAndSavesTheSameBytes) {
  // The root is the scope (class 1); its name table holds one object of every other class.
  ScriptMemoryManager root;
  std::vector<std::string> expected;
  // Starts at 1 because index 0, the scope class, is the root itself.
  for (size_t i = 1; i < kScriptPrototypeCount; ++i) {
    // Two digits keep the key order equal to the index order: "n02" sorts before "n10", whereas
    // "n2" would sort after it. The comparison with expected relies on this.
    char key[8];
    std::snprintf(key, sizeof key, "n%02zu", i);
    root.AddName(key, FilledScriptObject(i));
    expected.push_back(kOrder[i]);
  }
  // A qualified name is not listed in names, so expected has no entry for it. The comparison of
  // the saved bytes is what covers it.
  root.AddQualifiedName("outer", "inner", FilledScriptObject(4));
  ArchiveRunner runner;
  std::string first = runner.Save([&](SerialArchive& a) { a.SerializeObject(root); });

  ScriptMemoryManager loaded;
  ASSERT_EQ(runner.Load(first, {},
                        [&](SerialArchive& a) {
                          // Must run before the first object is read, since the class names in the
                          // archive are looked up among the registered prototypes.
                          RegisterScriptPrototypes(a);
                          a.SerializeObject(loaded);
                        }),
            1);
  EXPECT_EQ(TypeNames(loaded), expected);
  // Saving the loaded tree again compares the objects' contents as well, which the class names
  // alone would not show.
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { a.SerializeObject(loaded); }), first);

  // Registering twice changes nothing; without the registry the first class name fails.
  ScriptMemoryManager twice;
  ASSERT_EQ(runner.Load(first, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          RegisterScriptPrototypes(a);
                          a.SerializeObject(twice);
                        }),
            1);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { a.SerializeObject(twice); }), first);
  ScriptMemoryManager none;
  // Without any registration the load has to end with the error code -2 instead of 1.
  EXPECT_EQ(runner.Load(first, {}, [&](SerialArchive& a) { a.SerializeObject(none); }), -2);

  // Nothing of the load reached the prototypes.
  for (size_t i = 0; i < kScriptPrototypeCount; ++i) {
    // A count above 1 here would mean that a loaded tree shares a prototype instead of having an
    // instance of its own.
    if (auto* object = dynamic_cast<ScriptObject*>(ScriptPrototype(i))) {
      EXPECT_EQ(object->RefCount(), 1u) << i;
    }
  }
  // Index 44 is ScriptScript, the last class. Its empty name and missing function map show that
  // the load filled a new instance and not the prototype.
  auto* protoScript = dynamic_cast<ScriptScript*>(ScriptPrototype(44));
  ASSERT_NE(protoScript, nullptr);
  EXPECT_TRUE(protoScript->name.empty());
  EXPECT_EQ(protoScript->functions.Get(), nullptr);
}

TEST(PrototypesTest, ACompiledScriptFileRoundTrips) {
  cRefPtr<ScriptScript> script = fixtures::SmallScript();

  ArchiveRunner runner;
  uint32_t version = 1;
  std::string first = runner.Save([&](SerialArchive& a) {
    // The version goes in front of the script, and the load below has to read the two in the same
    // order.
    a.SerializeDword(version);
    SerializeTypedRef(a, script);
  });
  cRefPtr<ScriptScript> loaded;
  uint32_t loadedVersion = 0;
  ASSERT_EQ(runner.Load(first, {},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          a.SerializeDword(loadedVersion);
                          SerializeTypedRef(a, loaded);
                        }),
            1);
  EXPECT_EQ(loadedVersion, 1u);
  ASSERT_TRUE(loaded);
  // The loaded script must be a second object; otherwise the comparisons after this would compare
  // the script with itself.
  EXPECT_NE(loaded.Get(), script.Get());
  EXPECT_EQ(loaded->name, "maps/x.scr");
  EXPECT_EQ(loaded->sourceText, script->sourceText);
  EXPECT_EQ(loaded->sourcePath, "maps/");
  EXPECT_EQ(runner.Save([&](SerialArchive& a) {
    a.SerializeDword(loadedVersion);
    SerializeTypedRef(a, loaded);
  }),
            first);
}

// A game-side class registered under a script class name before the script prototypes.
class GameSpecif : public Probe {
public:
  std::string GetTypeName() override { return "ScriptSpecif"; }
  // Reads a record that ScriptSpecif wrote: the version, the base part and one number. The number
  // is dropped, but it must be read so that the archive ends up at the end of the record.
  void Serialize(SerialArchive& archive) override {
    SerializeScriptVersion(archive);
    ScriptObject::Serialize(archive);
    uint32_t code = 0;
    archive.SerializeDword(code);
  }
  cSerializable* CreateInstance() override { return CreateScriptInstance<GameSpecif>(); }
};

TEST(PrototypesTest, ANameRegisteredBeforeKeepsItsPrototype) {
  // Passed to the archive by address, so it has to outlive the load.
  GameSpecif game;
  cRefPtr<ScriptSpecif> specif = new ScriptSpecif(2);
  specif->Release();
  ArchiveRunner runner;
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializeTypedRef(a, specif); });
  cRefPtr<ScriptObject> loaded;
  ASSERT_EQ(runner.Load(bytes, {&game},
                        [&](SerialArchive& a) {
                          RegisterScriptPrototypes(a);
                          // Loaded through the base class, because the object created is a
                          // GameSpecif and not a ScriptSpecif.
                          SerializeObjectRef(a, loaded);
                        }),
            1);
  // The bytes came from a ScriptSpecif, so the type found here depends on the lookup by name
  // alone: the prototype handed to Load wins over the one that RegisterScriptPrototypes offers
  // later.
  EXPECT_NE(dynamic_cast<GameSpecif*>(loaded.Get()), nullptr);
}

} // namespace

// Scopes: lookups along the parent chain, inserts that never overwrite, qualified names and
// the scope's record.
#include "scripting/scriptscope.h"

#include "scriptarchive_helpers.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>
#include <vector>

using namespace scripttest;

namespace {

// Returns an object whose count is 1, held by the returned pointer alone: Release gives up the
// reference that new starts with, after p has taken its own. The count checks below depend on
// this. The offset serves as an identity that tests can read back.
cRefPtr<ScriptObject> Named(int32_t offset) {
  cRefPtr<ScriptObject> p = new Probe;
  p->Release();
  p->sourceOffset = offset;
  return p;
}

TEST(ScriptScopeTest, FindNameWalksTheChainUntilAScopeHasTheName) {
  ScriptMemoryManager global;
  ScriptMemoryManager script(&global);
  cRefPtr<ScriptObject> inGlobal = Named(1);
  cRefPtr<ScriptObject> inScript = Named(2);
  global.AddName("Both", inGlobal);
  global.AddName("OnlyGlobal", inGlobal);
  script.AddName("Both", inScript);

  // Starts out holding an unrelated object, and later the previous hit, so the null results below
  // show that a miss does not hand back what out held before.
  cRefPtr<ScriptObject> out = Named(99);
  EXPECT_EQ(script.FindName(out, "Both").Get(), inScript.Get());
  EXPECT_EQ(script.FindName(out, "OnlyGlobal").Get(), inGlobal.Get());
  EXPECT_EQ(global.FindName(out, "Both").Get(), inGlobal.Get());
  EXPECT_EQ(script.FindName(out, "Missing").Get(), nullptr);
  // Names compare by case, so "both" does not match "Both".
  EXPECT_EQ(script.FindName(out, "both").Get(), nullptr);
  script.AddName("OnlyScript", inScript);
  // The walk goes from child to parent and not back down, so a name added to script stays
  // invisible from global.
  EXPECT_EQ(global.FindName(out, "OnlyScript").Get(), nullptr);
  EXPECT_EQ(gScriptGlobals.parent, nullptr);
}

TEST(ScriptScopeTest, ANullEntryAnswersNullAndHidesTheParents) {
  ScriptMemoryManager global;
  ScriptMemoryManager script(&global);
  global.AddName("x", Named(1));
  // The null is stored as an entry of its own. Lookup stops at the first scope that has the name,
  // whatever its value, so global's object is not reached.
  script.AddName("x", nullptr);
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(script.FindName(out, "x").Get(), nullptr);
  // Removal touches the scope it is called on and leaves the parent's entry, which is why "x"
  // resolves to global's object afterwards. Removing an absent name does nothing.
  script.RemoveName("x");
  script.RemoveName("never there");
  EXPECT_NE(script.FindName(out, "x").Get(), nullptr);
}

TEST(ScriptScopeTest, ASecondAddOfANameKeepsTheFirstAndTakesNoReference) {
  ScriptMemoryManager scope;
  cRefPtr<ScriptObject> first = Named(1);
  cRefPtr<ScriptObject> second = Named(2);
  EXPECT_TRUE(scope.AddName("n", first));
  EXPECT_FALSE(scope.AddName("n", second));
  // Two references: the local pointer and the name table. The rejected object stays at 1, held by
  // its local pointer.
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_EQ(second->RefCount(), 1u);
  // The three tables are independent, so "n" is still free here and under the key "s", even though
  // the name table already has it.
  EXPECT_TRUE(scope.AddStringName("n", second));
  EXPECT_FALSE(scope.AddStringName("n", first));
  EXPECT_TRUE(scope.AddQualifiedName("s", "n", first));
  EXPECT_FALSE(scope.AddQualifiedName("s", "n", second));
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(scope.FindName(out, "n").Get(), first.Get());
  EXPECT_EQ(scope.FindStringName(out, "n").Get(), second.Get());
  EXPECT_EQ(scope.FindQualifiedName(out, "s", "n").Get(), first.Get());
}

TEST(ScriptScopeTest, AQualifiedLookupGoesOnWhenTheNameIsMissingUnderThePresentKey) {
  ScriptMemoryManager global;
  ScriptMemoryManager script(&global);
  cRefPtr<ScriptObject> saved = Named(1);
  global.AddQualifiedName("mise1", "score", saved);
  // Gives script the key "mise1" without "score". Stopping at the first scope that has the key
  // would lose global's entry; the walk has to continue until key and name both match.
  script.AddQualifiedName("mise1", "other", Named(2));
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(script.FindQualifiedName(out, "mise1", "score").Get(), saved.Get());
  EXPECT_EQ(script.FindQualifiedName(out, "mise2", "score").Get(), nullptr);
  EXPECT_EQ(global.FindQualifiedName(out, "mise1", "other").Get(), nullptr);
  // The string-name tables form a chain of their own.
  global.AddStringName("Paper", saved);
  EXPECT_EQ(script.FindStringName(out, "Paper").Get(), saved.Get());
  EXPECT_EQ(script.FindName(out, "Paper").Get(), nullptr);
}

TEST(ScriptScopeTest, DestructionReleasesStringNamesThenQualifiedThenNames) {
  // Each probe records its offset when it goes.
  static std::vector<int32_t> order;
  // A local class cannot use automatic variables of the enclosing function, which is why order is
  // static. It then outlives the test body, hence the clear before use.
  struct Recorder : Probe {
    ~Recorder() override { order.push_back(sourceOffset); }
  };
  order.clear();
  {
    ScriptMemoryManager scope;
    for (int32_t i : {1, 2, 3}) {
      cRefPtr<ScriptObject> r = new Recorder;
      // Leaves r as the sole owner until the scope adds its reference. Once r goes out of scope at
      // the end of the turn, the table holds the last one, so the destructor runs when the scope
      // is destroyed.
      r->Release();
      r->sourceOffset = i;
      if (i == 1)
        scope.AddName("a", r);
      else if (i == 2)
        scope.AddQualifiedName("k", "a", r);
      else
        scope.AddStringName("a", r);
    }
  }
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1}));
}

// Loading creates the stored objects from prototypes matched by class name, so a record's entry
// classes must be among those passed to Load. Load returns 1 on success and a negative code on
// failure.
struct ScriptScopeRecordTest : testing::Test {
  ArchiveRunner runner;
  ScriptMemoryManager scopePrototype;
  Probe probePrototype;
  ScriptConstant constantPrototype;

  std::string SaveScope(ScriptMemoryManager& scope) {
    return runner.Save([&](SerialArchive& ar) { ar.SerializeObject(scope); });
  }
  int LoadScope(const std::string& bytes, ScriptMemoryManager& scope) {
    return runner.Load(bytes, {&scopePrototype, &probePrototype, &constantPrototype},
                       [&](SerialArchive& ar) { ar.SerializeObject(scope); });
  }
};

TEST_F(ScriptScopeRecordTest, AnEmptyScopeIsItsVersionAndThreeZeroCounts) {
  ScriptMemoryManager scope;
  EXPECT_EQ(SaveScope(scope), Str("ScriptMemoryManager") + Bytes({1}) + U32(0) + U32(0) + U32(0));
}

TEST_F(ScriptScopeRecordTest, TheTablesGoInTheirOrderAndReadBackWithoutParent) {
  ScriptMemoryManager parent;
  ScriptMemoryManager scope(&parent);
  scope.AddName("b", Named(2));
  scope.AddName("A", Named(1));
  scope.AddStringName("s", nullptr);
  scope.AddQualifiedName("mise", "z", Named(3));
  scope.AddQualifiedName("mise", "y", Named(4));
  scope.AddQualifiedName("intro", "x", Named(5));
  std::string bytes = SaveScope(scope);
  auto probe = [](int32_t offset) { return Str("Probe") + Bytes({1}) + ObjectPart(offset, 0); };
  // Entries are written in sorted order, not insertion order: "A" precedes "b" because uppercase
  // bytes sort first, and "intro" precedes "mise". The null string-name entry is an empty class
  // name with no body after it.
  EXPECT_EQ(bytes, Str("ScriptMemoryManager") + Bytes({1}) + U32(2) + Str("A") + probe(1) + Str("b") +
                       probe(2) +                                             // name table
                       U32(1) + Str("s") + Str("") +                          // string names
                       U32(2) + Str("intro") + U32(1) + Str("x") + probe(5) + // qualified
                       Str("mise") + U32(2) + Str("y") + probe(4) + Str("z") + probe(3));

  cSerializable* loaded = nullptr;
  // Unlike SerializeObject, which fills an existing scope, this creates one. It arrives with count
  // 0, so the cRefPtr below brings it to 1 and owns it.
  ASSERT_EQ(runner.Load(bytes, {&scopePrototype, &probePrototype},
                        [&](SerialArchive& ar) { ar.SerializeObjectPtr(loaded); }),
            1);
  cRefPtr<ScriptMemoryManager> copy = dynamic_cast<ScriptMemoryManager*>(loaded);
  ASSERT_NE(copy.Get(), nullptr);
  EXPECT_EQ(copy->RefCount(), 1u);
  // The parent is not part of the record; whoever loads a scope has to link it again.
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(SaveScope(*copy), bytes);
}

TEST_F(ScriptScopeRecordTest, LoadingEmptiesTheTablesAndKeepsTheFirstOfARepeatedName) {
  ScriptMemoryManager scope;
  scope.AddName("old", Named(7));
  scope.AddQualifiedName("k", "old", Named(8));
  auto probe = [](int32_t offset) { return Str("Probe") + Bytes({1}) + ObjectPart(offset, 0); };
  // Both "n" and "m" appear twice, with offsets 1, 2 and 3, 4. The duplicate is still read in
  // full, which keeps the stream aligned for what follows, and is then dropped.
  std::string bytes = Str("ScriptMemoryManager") + Bytes({1}) + U32(2) + Str("n") + probe(1) + Str("n") +
                      probe(2) + U32(0) + U32(1) + Str("k") + U32(2) + Str("m") + probe(3) + Str("m") +
                      probe(4);
  ASSERT_EQ(LoadScope(bytes, scope), 1);
  cRefPtr<ScriptObject> out;
  EXPECT_EQ(scope.FindName(out, "old").Get(), nullptr);
  EXPECT_EQ(scope.FindQualifiedName(out, "k", "old").Get(), nullptr);
  ASSERT_NE(scope.FindName(out, "n").Get(), nullptr);
  // FindName left its hit in out, so this reads the object found on the line above.
  EXPECT_EQ(out->sourceOffset, 1);
  ASSERT_NE(scope.FindQualifiedName(out, "k", "m").Get(), nullptr);
  EXPECT_EQ(out->sourceOffset, 3);
}

TEST_F(ScriptScopeRecordTest, ABadVersionThrowsAndACreatedScopeHasCountZero) {
  ScriptMemoryManager scope;
  // The values on either side of the accepted version 1; both are refused with -10, although the
  // counts that follow are well formed.
  for (int version : {0, 2}) {
    EXPECT_EQ(LoadScope(Str("ScriptMemoryManager") + Bytes({version}) + U32(0) + U32(0) + U32(0), scope),
              -10);
  }
  // The instance has no owner yet. It stays a raw pointer because DestroyInstance deletes it; a
  // cRefPtr here would destroy it a second time.
  cSerializable* made = scopePrototype.CreateInstance();
  auto* fresh = dynamic_cast<ScriptMemoryManager*>(made);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->RefCount(), 0u);
  EXPECT_EQ(fresh->parent, nullptr);
  scopePrototype.DestroyInstance(made);
  scopePrototype.DestroyInstance(nullptr);
}

} // namespace

// The functions and variables maps: first entry wins, bytewise order on the stream, null
// entries, and loading over a map that already holds entries.
#include "scripting/namemaps.h"

#include "scriptarchive_helpers.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// The bytes of one saved Probe: class name, version 1 and the object part with kind 0. The offset
// is free to choose, so a test can tell two records apart after loading.
std::string ProbeRecord(int32_t offset = -1) { return Str("Probe") + Bytes({1}) + ObjectPart(offset, 0); }

struct NameMapTest : testing::Test {
  ArchiveRunner runner;
  ScriptFunctionsMap functionsPrototype;
  ScriptVariablesMap variablesPrototype;
  ScriptConstant constantPrototype;
  Probe probePrototype;
  ScriptMemoryManager scopePrototype;

  // The counter is static and shared by the tests, so it has to start from 0 for each one.
  void SetUp() override { Probe::sDestroyed = 0; }

  // Saving through a pointer puts the class name first, which LoadInto expects at the start of its
  // bytes.
  std::string SavePointer(ScriptObject* object) {
    return runner.Save([&](SerialArchive& ar) {
      cSerializable* p = object;
      ar.SerializeObjectPtr(p);
    });
  }
  // Fills a map that already exists. Classes outside this prototype list cannot be created.
  int LoadInto(const std::string& bytes, ScriptNameMap& map) {
    return runner.Load(
        bytes,
        {&functionsPrototype, &variablesPrototype, &constantPrototype, &probePrototype, &scopePrototype},
        [&](SerialArchive& ar) { ar.SerializeObject(map); });
  }
};

TEST_F(NameMapTest, AnEmptyMapRecordEndsWithItsCount) {
  ScriptVariablesMap map;
  std::string bytes = SavePointer(&map);
  // Class name, class version, the ScriptObject part (offset -1, code 5, empty text), count 0.
  EXPECT_EQ(bytes, Bytes({0x12, 0, 0, 0}) + "ScriptVariablesMap" +
                       Bytes({0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 4 bytes of name length, 18 of name and 20 for the rest make 42.
  EXPECT_EQ(bytes.size(), 42u);

  ScriptVariablesMap loaded;
  ASSERT_EQ(LoadInto(bytes, loaded), 1);
  EXPECT_TRUE(loaded.entries.empty());
  EXPECT_EQ(loaded.kindCode, 5u);
}

TEST_F(NameMapTest, AddKeepsTheFirstEntryAndNothingOfTheSecond) {
  ScriptFunctionsMap map;
  auto* first = new Probe;
  auto* second = new Probe;
  EXPECT_TRUE(map.Add("Run", first));
  // Drops the creator's reference; the remaining one belongs to the map.
  first->Release();
  EXPECT_EQ(first->RefCount(), 1u);

  // After the refused insertion this pointer is dangling and must not be used again.
  second->SetRefCount(0); // held by nobody: the refused insertion destroys it
  EXPECT_FALSE(map.Add("Run", second));
  EXPECT_EQ(Probe::sDestroyed, 1);
  EXPECT_EQ(map.Find("Run"), first);
  EXPECT_EQ(map.Find("run"), nullptr);
  EXPECT_EQ(map.entries.size(), 1u);
}

TEST_F(NameMapTest, EntriesGoInBytewiseOrderAndComeBackTheSame) {
  ScriptFunctionsMap map;
  map.sourceOffset = 4;
  // Added out of order on purpose. The last name starts with byte 0xC3, which sorts after the
  // ASCII letters when bytes compare as unsigned; "B" (0x42) comes before "a" (0x61).
  for (const char* name : {"b", "ab", "B", "a", "\xC3\xA1"}) {
    auto* value = new Probe;
    map.Add(name, value);
    value->Release();
  }
  std::string bytes = SavePointer(&map);
  std::string expected = Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(4, 4) + U32(5);
  for (const char* name : {"B", "a", "ab", "b", "\xC3\xA1"})
    expected += Str(name) + ProbeRecord();
  EXPECT_EQ(bytes, expected);

  cSerializable* loaded = nullptr;
  ASSERT_EQ(runner.Load(bytes, {&functionsPrototype, &probePrototype},
                        [&](SerialArchive& ar) { ar.SerializeObjectPtr(loaded); }),
            1);
  // The loaded object arrives without an owner, so this pointer's reference is the single one
  // checked below.
  cRefPtr<ScriptObject> held = dynamic_cast<ScriptObject*>(loaded);
  auto* copy = ScriptCast<ScriptFunctionsMap>(held.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->RefCount(), 1u);
  for (auto& [name, object] : copy->entries)
    EXPECT_EQ(object->RefCount(), 1u) << name;
  EXPECT_EQ(SavePointer(copy), bytes);
}

// A null object is a valid entry: the name stays in the map, and no version byte follows the empty
// class name.
TEST_F(NameMapTest, ANullEntryIsItsNameAndAnEmptyClassName) {
  ScriptVariablesMap map;
  map.Add("none", nullptr);
  std::string bytes = SavePointer(&map);
  EXPECT_EQ(bytes,
            Str("ScriptVariablesMap") + Bytes({1}) + ObjectPart(-1, 5) + U32(1) + Str("none") + Str(""));

  ScriptVariablesMap loaded;
  ASSERT_EQ(LoadInto(bytes, loaded), 1);
  ASSERT_EQ(loaded.entries.count("none"), 1u);
  EXPECT_EQ(loaded.entries["none"].Get(), nullptr);
}

// The offsets 10 and 20 mark the two objects. Both records are read, the second is refused and
// destroyed, and loading still succeeds.
TEST_F(NameMapTest, ARepeatedNameOnTheStreamKeepsTheFirstObject) {
  std::string bytes = Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(-1, 4) + U32(2) + Str("f") +
                      ProbeRecord(10) + Str("f") + ProbeRecord(20);
  ScriptFunctionsMap map;
  ASSERT_EQ(LoadInto(bytes, map), 1);
  ASSERT_EQ(map.entries.size(), 1u);
  EXPECT_EQ(map.Find("f")->sourceOffset, 10);
  EXPECT_EQ(Probe::sDestroyed, 1);
}

TEST_F(NameMapTest, LoadingReleasesTheOldEntriesBeforeReadingNewOnes) {
  ScriptFunctionsMap map;
  auto* old = new Probe;
  map.Add("old", old);
  old->Release();
  // The first new entry names a class nobody registered: the read fails, the old entry is gone.
  std::string bytes =
      Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(-1, 4) + U32(1) + Str("f") + Str("cUnit") + U32(0);
  // A failed load doesn't restore the previous contents: the map ends up empty.
  EXPECT_EQ(LoadInto(bytes, map), -2);
  EXPECT_EQ(Probe::sDestroyed, 1);
  EXPECT_TRUE(map.entries.empty());
}

// The scope class is among the prototypes, so its record can be created. It is refused for its
// type, with the same -2 as an unknown class.
TEST_F(NameMapTest, EntriesThatAreNoScriptObjectsAreRefused) {
  std::string scope = Str("ScriptMemoryManager") + Bytes({1}) + U32(0) + U32(0) + U32(0);
  std::string bytes = Str("ScriptVariablesMap") + Bytes({1}) + ObjectPart(-1, 5) + U32(1) + Str("s") + scope;
  ScriptVariablesMap map;
  EXPECT_EQ(LoadInto(bytes, map), -2);
  EXPECT_TRUE(map.entries.empty());
}

TEST_F(NameMapTest, ABadVersionOfTheMapOrItsObjectPartThrows) {
  std::string good = Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(-1, 4) + U32(0);
  // Index of the map's version byte, right after the class name; the next byte is the version of
  // the object part.
  size_t at = Str("ScriptFunctionsMap").size();
  for (size_t i : {at, at + 1}) {
    std::string bytes = good;
    bytes[i] = 2;
    ScriptFunctionsMap map;
    EXPECT_EQ(LoadInto(bytes, map), -10) << i;
  }
}

TEST_F(NameMapTest, DestroyingTheMapReleasesItsEntries) {
  auto* map = new ScriptVariablesMap;
  auto* kept = new Probe;
  auto* dropped = new Probe;
  map->Add("kept", kept);
  map->Add("dropped", dropped);
  // Leaves the map as sole owner of this probe, while the other keeps the test's reference and
  // survives the map.
  dropped->Release();
  map->Release();
  EXPECT_EQ(Probe::sDestroyed, 1);
  EXPECT_EQ(kept->RefCount(), 1u);
  kept->Release();
  EXPECT_EQ(Probe::sDestroyed, 2);
}

} // namespace

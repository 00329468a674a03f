// Property maps and script variables, the natives GetProperty and SetProperty, and the five
// collection stream forms byte for byte.
#include "Kelmarod/propertymap.h"

#include "fixtures/nativecalls.h"
#include "fixtures/scriptobjects.h"
#include "fixtures/serialbytes.h"
#include "scripting/bodkable.h"
#include "scripting/statements.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace propertymap_tests {

using fixtures::Args;
using fixtures::Bytes;
using fixtures::Float;
using fixtures::Int;
using fixtures::Str;
using fixtures::Text;
using fixtures::U32;

namespace {

// The stream form of an Integer value as an embedded object.
std::string IntValue(int32_t v) {
  // ScriptConstant, ScriptExpression and ScriptObject parts, the mark, the type, the integer.
  return Str("ScriptConstant") + Bytes({1, 1, 1}) + U32(0xFFFFFFFF) + U32(12) + Str("") + U32(0) + U32(2) +
         U32(static_cast<uint32_t>(v));
}

// Checks the in-memory half of the map: what SetScriptVariable keeps of a value, what
// GetScriptVariable hands back, and how long a stored object is held. The later tests build their
// maps with the same setter.
TEST(PropertyMapTest, StoredValuesKeepTypeMarkAndPayloadOnly) {
  PropertyMap map;
  ScriptConstant marked(7, true);
  SetScriptVariable(map, "a", marked);
  ScriptConstant out;
  ASSERT_TRUE(GetScriptVariable(map, "a", &out));
  EXPECT_EQ(out.type, kValueInteger);
  EXPECT_EQ(out.intValue, 7);
  EXPECT_EQ(out.mark, 1);

  // A text over an integer clears the integer.
  SetScriptVariable(map, "a", Text("x"));
  ASSERT_TRUE(GetScriptVariable(map, "a", &out));
  EXPECT_EQ(out.type, kValueString);
  // Looked up in the map itself and not through the getter, so the check sees the stored entry:
  // the 7 from the first store must be gone and not lie hidden behind the text.
  EXPECT_EQ(map.at("a").intValue, 0);

  // A failed lookup returns false and must leave the caller's value alone; the 99 is there to show
  // any write.
  ScriptConstant untouched = Int(99);
  EXPECT_FALSE(GetScriptVariable(map, "A", &untouched)) << "names differ by case";
  EXPECT_EQ(untouched.intValue, 99);

  // An object value keeps its object alive until it is overwritten.
  cRefPtr<ScriptObject> object = AdoptRef<ScriptObject>(new ScriptAutomaticBodkable);
  SetScriptVariable(map, "o", ScriptConstant(object, false));
  // One reference is the local variable's and one is the map's; the temporary constant that
  // carried the object has released its own by the end of the statement above.
  EXPECT_EQ(object->RefCount(), 2u);
  SetScriptVariable(map, "o", Int(0));
  EXPECT_EQ(object->RefCount(), 1u);
}

// The first argument is a name made from a value of whatever type, so an integer 5 and a text "5"
// reach the same entry. A wrong number of arguments is no error: a get answers integer 0 and a set
// stores nothing.
TEST(PropertyMapTest, TheNativesNameByValueAndCountTheirArguments) {
  PropertyMap map;
  ScriptCallContext context;
  // The result starts as a text so that a native which left it unwritten would fail the type
  // check; a set must replace it with integer 0.
  ScriptConstant result = Text("junk");
  SetPropertyNative(map, &context, &result, Args({Int(5), Text("five")}));
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 0);
  SetPropertyNative(map, &context, &result, Args({Float(1.5f), Int(15)}));
  // A float name is written with six decimals: 1.5 is stored under "1.500000", so a lookup by the
  // text "1.5" would not match this key.
  EXPECT_EQ(map.count("1.500000"), 1u);

  // Asks with a text for what was stored under an integer; both give the key "5".
  GetPropertyNative(map, &context, &result, Args({Text("5")}));
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(result.stringValue, "five");

  struct Case {
    std::vector<ScriptConstant> arguments;
    const char* why;
  };
  const Case refused[] = {
      {{Text("5"), Text("5")}, "two arguments"},
      {{}, "none"},
      {{Text("missing")}, "a name not there"},
  };
  for (const Case& c : refused) {
    // The result is filled with junk again in each round, since the refusal before it has already
    // left an integer 0 there.
    result = Text("junk");
    GetPropertyNative(map, &context, &result, Args(c.arguments));
    EXPECT_EQ(result.type, kValueInteger) << c.why;
    EXPECT_EQ(result.intValue, 0) << c.why;
  }
  result = Text("junk");
  // A null argument list is allowed and is answered like an empty one.
  GetPropertyNative(map, &context, &result, nullptr);
  EXPECT_EQ(result.intValue, 0);

  // Three arguments and then one, either side of the two that a set takes; neither key may appear
  // in the map.
  SetPropertyNative(map, &context, &result, Args({Text("x"), Int(1), Int(2)}));
  SetPropertyNative(map, &context, &result, Args({Text("y")}));
  EXPECT_EQ(map.count("x") + map.count("y"), 0u) << "another number of arguments stores nothing";
}

// Pins the stream form: a count, then each key with its value, keys in ascending byte order. The
// order in which they were stored must not show in the bytes.
TEST(PropertyMapTest, APropertyMapSavesInByteOrderOfItsKeys) {
  fixtures::ArchiveRunner runner;
  PropertyMap map;
  // The value is the code of the key's first character, so "a" and "ab" both carry 97. In byte
  // order 'A' (65) comes before 'a' (97), and "a" before the longer "ab", which gives A, a, ab, b.
  for (const char* key : {"b", "ab", "a", "A"})
    SetScriptVariable(map, key, Int(key[0]));
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializePropertyMap(a, map); });
  EXPECT_EQ(bytes, U32(4) + Str("A") + IntValue('A') + Str("a") + IntValue('a') + Str("ab") + IntValue('a') +
                       Str("b") + IntValue('b'));

  PropertyMap loaded;
  SetScriptVariable(loaded, "old", Int(1));
  // Load gives 1 on success; the failures further down give negative numbers.
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { SerializePropertyMap(a, loaded); }), 1);
  EXPECT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded.count("old"), 0u) << "loading replaces what was there";
  EXPECT_EQ(loaded.at("ab").intValue, 'a');
  // Saving what was loaded must give the same bytes again, which catches a field that is read but
  // dropped.
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializePropertyMap(a, loaded); }), bytes);

  PropertyMap empty;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializePropertyMap(a, empty); }), U32(0));

  // A key read twice keeps its first value.
  std::string twice = U32(2) + Str("k") + IntValue(1) + Str("k") + IntValue(2);
  // The stream's count is 2 but the map ends with one entry: the second "k" is read through, so
  // the stream stays in step, and its value 2 is discarded. The four entries loaded before are
  // gone as well.
  ASSERT_EQ(runner.Load(twice, {}, [&](SerialArchive& a) { SerializePropertyMap(a, loaded); }), 1);
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.at("k").intValue, 1);
}

// Follows one object through save and load and then counts its references, to show that the reader
// passes its new object on to the map without keeping a reference.
TEST(PropertyMapTest, AnObjectValueIsSavedThroughItsOwnFormAndHeldOnce) {
  fixtures::ArchiveRunner runner;
  static ScriptAutomaticBodkable prototype;
  PropertyMap map;
  SetScriptVariable(map, "o", ScriptConstant(AdoptRef<ScriptObject>(new ScriptAutomaticBodkable), false));
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializePropertyMap(a, map); });
  PropertyMap loaded;
  // The prototype is handed to the runner so that the class name in the stream can be resolved; a
  // name without one fails the load, as the "Nobody" case in the next test shows.
  ASSERT_EQ(runner.Load(bytes, {&prototype}, [&](SerialArchive& a) { SerializePropertyMap(a, loaded); }), 1);
  ASSERT_NE(loaded.at("o").objectValue.Get(), nullptr);
  EXPECT_EQ(loaded.at("o").objectValue->GetTypeName(), "ScriptAutomaticBodkable");
  // Exactly one reference, the map's. A count of 2 would mean that the object outlives its entry.
  EXPECT_EQ(loaded.at("o").objectValue->RefCount(), 1u);
}

TEST(PropertyMapTest, IdListsAndObjectMaps) {
  fixtures::ArchiveRunner runner;
  static ScriptAutomaticBodkable prototype;

  IdList ids = {5, -1, 5};
  std::string idBytes = runner.Save([&](SerialArchive& a) { SerializeIdList(a, ids); });
  // The list keeps its order and its duplicates, and -1 is written as its 32-bit pattern
  // 0xFFFFFFFF.
  EXPECT_EQ(idBytes, U32(3) + U32(5) + U32(0xFFFFFFFF) + U32(5));
  // Starts with a 9 so that a load which appended to the list would show up as a fourth entry.
  IdList loadedIds = {9};
  ASSERT_EQ(runner.Load(idBytes, {}, [&](SerialArchive& a) { SerializeIdList(a, loadedIds); }), 1);
  EXPECT_EQ(loadedIds, ids);

  NamedObjectMap named;
  named["b"] = AdoptRef<ScriptObject>(new ScriptAutomaticBodkable);
  named["a"] = nullptr;
  std::string namedBytes = runner.Save([&](SerialArchive& a) { SerializeNamedObjectMap(a, named); });
  // A null entry is its key and an empty class name with nothing behind it, so the next key
  // follows at once. A real object has its class name and then its own bytes, here a single 1.
  EXPECT_EQ(namedBytes, U32(2) + Str("a") + Str("") + Str("b") + Str("ScriptAutomaticBodkable") + Bytes({1}));
  NamedObjectMap loadedNamed;
  ASSERT_EQ(runner.Load(namedBytes, {&prototype},
                        [&](SerialArchive& a) { SerializeNamedObjectMap(a, loadedNamed); }),
            1);
  ASSERT_EQ(loadedNamed.size(), 2u);
  EXPECT_EQ(loadedNamed.at("a").Get(), nullptr) << "a null entry loads as a null entry under its key";
  EXPECT_EQ(loadedNamed.at("b")->RefCount(), 1u);

  NumberedObjectMap numbered;
  numbered[3] = AdoptRef<ScriptObject>(new ScriptAutomaticBodkable);
  numbered[-2] = nullptr;
  std::string numberedBytes = runner.Save([&](SerialArchive& a) { SerializeNumberedObjectMap(a, numbered); });
  // The keys are ordered as signed numbers: -2 comes first although its pattern 0xFFFFFFFE is the
  // larger one when read as unsigned.
  EXPECT_EQ(numberedBytes,
            U32(2) + U32(0xFFFFFFFE) + Str("") + U32(3) + Str("ScriptAutomaticBodkable") + Bytes({1}));
  NumberedObjectMap loadedNumbered;
  ASSERT_EQ(runner.Load(numberedBytes, {&prototype},
                        [&](SerialArchive& a) { SerializeNumberedObjectMap(a, loadedNumbered); }),
            1);
  EXPECT_EQ(loadedNumbered.size(), 2u);
  EXPECT_NE(loadedNumbered.at(3).Get(), nullptr);

  // Counts are signed: a damaged negative count reads nothing, and the collection is emptied.
  ASSERT_EQ(
      runner.Load(U32(0x80000000), {}, [&](SerialArchive& a) { SerializeNamedObjectMap(a, loadedNamed); }),
      1);
  EXPECT_TRUE(loadedNamed.empty());
  // An unregistered class fails the load (-2); the entries before it stay.
  std::string unknown = U32(2) + Str("a") + Str("") + Str("b") + Str("Nobody") + Bytes({1});
  EXPECT_EQ(runner.Load(unknown, {}, [&](SerialArchive& a) { SerializeNamedObjectMap(a, loadedNamed); }), -2);
  // The one entry is the null "a", which was complete before "b" named the unknown class; "b"
  // itself leaves no entry.
  EXPECT_EQ(loadedNamed.size(), 1u);
}

// A record map may hold a key more than once, and the order among equal keys is part of the saved
// form. Each record carries a version byte, and the reader takes versions 1 and 2.
TEST(PropertyMapTest, RecordMapsKeepTheOrderOfEqualKeysAndReadVersionOne) {
  fixtures::ArchiveRunner runner;
  RecordMap records;
  records.insert({4, {1, 2, 3, 4, 5, nullptr}});
  records.insert({-1, {6, 7, 8, 9, 10, nullptr}});
  records.insert({4, {11, 12, 13, 14, 15, nullptr}});
  // Builds the expected bytes of one record: the key, the version byte 2 and the fields. The null
  // last member of the inserted records has no bytes in the stream.
  auto record = [](int32_t key, std::vector<uint32_t> fields) {
    std::string out = U32(static_cast<uint32_t>(key)) + Bytes({2});
    for (uint32_t f : fields)
      out += U32(f);
    return out;
  };
  std::string bytes = runner.Save([&](SerialArchive& a) { SerializeRecordMap(a, records); });
  // Key -1 moves to the front, while the two records under 4 stay in the order they were inserted,
  // 1 to 5 before 11 to 15.
  EXPECT_EQ(bytes, U32(3) + record(-1, {6, 7, 8, 9, 10}) + record(4, {1, 2, 3, 4, 5}) +
                       record(4, {11, 12, 13, 14, 15}));
  RecordMap loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { SerializeRecordMap(a, loaded); }), 1);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { SerializeRecordMap(a, loaded); }), bytes);

  // A version 1 record under key 8 has four fields and not five, so D takes the 4 and E, which the
  // stream does not hold, ends as 0.
  std::string versionOne = U32(1) + U32(8) + Bytes({1}) + U32(1) + U32(2) + U32(3) + U32(4);
  ASSERT_EQ(runner.Load(versionOne, {}, [&](SerialArchive& a) { SerializeRecordMap(a, loaded); }), 1);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.begin()->second.D, 4);
  EXPECT_EQ(loaded.begin()->second.E, 0);

  // The versions just below and just above the two that are read. A good record stands in front of
  // the bad one, so the size of 1 afterwards is that record and not a leftover of the last load.
  for (int version : {0, 3}) {
    std::string bad = U32(2) + record(1, {1, 2, 3, 4, 5}) + U32(2) + Bytes({version}) + U32(0) + U32(0) +
                      U32(0) + U32(0) + U32(0);
    EXPECT_EQ(runner.Load(bad, {}, [&](SerialArchive& a) { SerializeRecordMap(a, loaded); }), -10) << version;
    EXPECT_EQ(loaded.size(), 1u) << "the entries read before the bad one stay";
  }
}

} // namespace

}  // namespace propertymap_tests

// The record frame: version bytes, counted references in the object-pointer form with their
// class checks, and the container routines.
#include "scripting/scriptrecord.h"

#include "scriptarchive_helpers.h"
#include "scripting/namemaps.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>

namespace scriptrecord_tests {

using namespace scripttest;

namespace {

std::string IntRecord(int32_t value, int32_t offset = -1) {
  return Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(offset, 12) + U32(1) + U32(2) + U32(value);
}
std::string ProbeRecord(int32_t offset = -1) { return Str("Probe") + Bytes({1}) + ObjectPart(offset, 0); }

cRefPtr<ScriptExpression> Literal(int32_t value) {
  cRefPtr<ScriptExpression> e = new ScriptConstant(value, true);
  e->Release();
  return e;
}

struct ScriptRecordTest : testing::Test {
  ArchiveRunner runner;
  ScriptConstant constantPrototype;
  Probe probePrototype;
  ScriptFunctionsMap mapPrototype;

  void SetUp() override { Probe::sDestroyed = 0; }

  template <typename F> int Load(const std::string& bytes, F pass) {
    return runner.Load(bytes, {&constantPrototype, &probePrototype, &mapPrototype}, pass);
  }
};

TEST_F(ScriptRecordTest, AVersionByteMustBeOne) {
  std::string one = runner.Save([](SerialArchive& ar) { SerializeScriptVersion(ar); });
  EXPECT_EQ(one, Bytes({1}));
  EXPECT_EQ(Load(Bytes({1}), [](SerialArchive& ar) { SerializeScriptVersion(ar); }), 1);
  for (int bad : {0, 2, 0x81})
    EXPECT_EQ(Load(Bytes({bad}), [](SerialArchive& ar) { SerializeScriptVersion(ar); }), -10) << bad;
}

TEST_F(ScriptRecordTest, ANullReferenceIsFiveZeroBytesAndLoadsOverAHeldObject) {
  cRefPtr<ScriptObject> none;
  EXPECT_EQ(runner.Save([&](SerialArchive& ar) { SerializeObjectRef(ar, none); }), Bytes({0, 0, 0, 0, 0}));

  cRefPtr<ScriptObject> held = new Probe;
  held->Release();
  ASSERT_EQ(Load(Bytes({0, 0, 0, 0, 0}), [&](SerialArchive& ar) { SerializeObjectRef(ar, held); }), 1);
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_EQ(Probe::sDestroyed, 1);
}

TEST_F(ScriptRecordTest, ALoadedReferenceIsTheOnlyOwnerOfItsObject) {
  cRefPtr<ScriptExpression> ref = Literal(1);
  ScriptExpression* before = ref.Get();
  ASSERT_EQ(Load(IntRecord(9, 3), [&](SerialArchive& ar) { SerializeExpressionRef(ar, ref); }), 1);
  ASSERT_NE(ref.Get(), before);
  EXPECT_EQ(ref->RefCount(), 1u);
  EXPECT_EQ(ref->sourceOffset, 3);
  EXPECT_EQ(static_cast<ScriptConstant*>(ref.Get())->intValue, 9);
}

TEST_F(ScriptRecordTest, AReferenceOfTheWrongFamilyIsDestroyedAndRefused) {
  cRefPtr<ScriptExpression> ref;
  EXPECT_EQ(Load(ProbeRecord(), [&](SerialArchive& ar) { SerializeExpressionRef(ar, ref); }), -2);
  EXPECT_EQ(Probe::sDestroyed, 1);
  EXPECT_EQ(ref.Get(), nullptr);

  cRefPtr<ScriptFunctionsMap> map;
  EXPECT_EQ(Load(IntRecord(1), [&](SerialArchive& ar) { SerializeTypedRef(ar, map); }), -2);
  EXPECT_EQ(Load(Str(""), [&](SerialArchive& ar) { SerializeTypedRef(ar, map, ScriptRefRule::kRequired); }),
            -2);
  EXPECT_EQ(Load(Str(""), [&](SerialArchive& ar) { SerializeTypedRef(ar, map); }), 1);
}

TEST_F(ScriptRecordTest, AnExpressionListKeepsItsOrderAndRefusesNullElements) {
  ScriptExpressionRefList list{Literal(1), Literal(2), Literal(3)};
  std::string bytes = runner.Save([&](SerialArchive& ar) { SerializeExpressionRefList(ar, list); });
  EXPECT_EQ(bytes, U32(3) + IntRecord(1) + IntRecord(2) + IntRecord(3));

  ScriptExpressionRefList loaded{Literal(7)};
  ASSERT_EQ(Load(bytes, [&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }), 1);
  ASSERT_EQ(loaded.size(), 3u);
  int32_t expected = 1;
  for (auto& e : loaded)
    EXPECT_EQ(static_cast<ScriptConstant*>(e.Get())->intValue, expected++);
  EXPECT_EQ(runner.Save([&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }), bytes);

  EXPECT_EQ(Load(U32(0), [&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }), 1);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(Load(U32(2) + IntRecord(1) + Str(""),
                 [&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }),
            -2);
  EXPECT_EQ(Load(U32(1) + ProbeRecord(), [&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }),
            -2);
}

TEST_F(ScriptRecordTest, ANodeReachedTwiceComesBackAsTwoObjects) {
  cRefPtr<ScriptExpression> shared = Literal(4);
  ScriptExpressionRefList list{shared, shared};
  std::string bytes = runner.Save([&](SerialArchive& ar) { SerializeExpressionRefList(ar, list); });
  ScriptExpressionRefList loaded;
  ASSERT_EQ(Load(bytes, [&](SerialArchive& ar) { SerializeExpressionRefList(ar, loaded); }), 1);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_NE(loaded.front().Get(), loaded.back().Get());
  EXPECT_EQ(loaded.front()->RefCount(), 1u);
}

TEST_F(ScriptRecordTest, AFailedElementReleasesTheElementsReadBeforeIt) {
  ScriptObjectMap entries;
  std::string bad = Str("Probe") + Bytes({1, 2}); // its ScriptObject part has version 2
  EXPECT_EQ(Load(U32(2) + Str("a") + ProbeRecord() + Str("b") + bad,
                 [&](SerialArchive& ar) { SerializeObjectMapEntries(ar, entries); }),
            -10);
  // The entry read completely stays in the map until the map goes; the failed one is gone.
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(Probe::sDestroyed, 1);
  entries.clear();
  EXPECT_EQ(Probe::sDestroyed, 2);
}

TEST_F(ScriptRecordTest, NameListsSlotMapsAndNumberedExpressions) {
  std::list<std::string> names{"b", "a", ""};
  std::map<std::string, uint32_t> slots{{"b", 0}, {"a", 1}, {"B", 2}};
  ScriptIndexedExpressionList initial{{2, Literal(5)}, {0, Literal(6)}};
  std::string bytes = runner.Save([&](SerialArchive& ar) {
    SerializeNameList(ar, names);
    SerializeSlotMap(ar, slots);
    SerializeIndexedExpressionList(ar, initial);
  });
  EXPECT_EQ(bytes, U32(3) + Str("b") + Str("a") + Str("") + U32(3) + Str("B") + U32(2) + Str("a") + U32(1) +
                       Str("b") + U32(0) + U32(2) + U32(2) + IntRecord(5) + U32(0) + IntRecord(6));

  std::list<std::string> names2{"stale"};
  std::map<std::string, uint32_t> slots2{{"stale", 9}};
  ScriptIndexedExpressionList initial2{{9, Literal(9)}};
  ASSERT_EQ(Load(bytes,
                 [&](SerialArchive& ar) {
                   SerializeNameList(ar, names2);
                   SerializeSlotMap(ar, slots2);
                   SerializeIndexedExpressionList(ar, initial2);
                 }),
            1);
  EXPECT_EQ(names2, names);
  EXPECT_EQ(slots2, slots);
  ASSERT_EQ(initial2.size(), 2u);
  EXPECT_EQ(initial2.front().first, 2u);
  EXPECT_EQ(static_cast<ScriptConstant*>(initial2.front().second.Get())->intValue, 5);

  ScriptIndexedExpressionList withNull;
  EXPECT_EQ(Load(U32(1) + U32(0) + Str(""),
                 [&](SerialArchive& ar) { SerializeIndexedExpressionList(ar, withNull); }),
            -2);
}

TEST_F(ScriptRecordTest, ATruncatedRecordThrowsMinusOneAtEveryCut) {
  ScriptFunctionsMap map;
  auto* value = new ScriptConstant;
  value->SetString("body");
  map.Add("f", value);
  value->Release();
  std::string bytes = runner.Save([&](SerialArchive& ar) {
    cSerializable* p = &map;
    ar.SerializeObjectPtr(p);
  });
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    cSerializable* loaded = nullptr;
    EXPECT_EQ(Load(bytes.substr(0, cut), [&](SerialArchive& ar) { ar.SerializeObjectPtr(loaded); }), -1)
        << cut;
    EXPECT_EQ(loaded, nullptr);
  }
}

} // namespace

}  // namespace scriptrecord_tests

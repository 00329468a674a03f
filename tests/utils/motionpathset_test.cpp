// Tests of the VRML animation key reader: node extraction, reading sensors and interpolators,
// damaged texts, and sampling by binary search and interpolation.
#include "utils/motionpathset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// An interpolator node for the object, with the keys written as an exporter writes them: every
// list entry followed by a comma.
std::string InterpolatorText(const std::string& name, const std::vector<MotionKey>& keys) {
  // std::to_string writes six decimals, so 0.25 becomes "0.250000" and reads back exactly, while a
  // value that needs more digits would not. Callers that compare exactly must pass values that
  // fit.
  std::string text = "DEF " + name + "-POS-INTERP PositionInterpolator {\n  key [ ";
  for (const MotionKey& key : keys)
    text += std::to_string(key.time) + ", ";
  text += "]\n  keyValue [ ";
  for (const MotionKey& key : keys)
    text += std::to_string(key.x) + " " + std::to_string(key.y) + " " + std::to_string(key.z) + ", ";
  text += "]\n}\n";
  return text;
}

// The comparison is exact, with no tolerance, so expected values must be ones that float
// arithmetic reaches exactly. Zero and minus zero count as equal, and a NaN would match nothing.
void ExpectKey(const MotionKey& key, float time, float x, float y, float z) {
  EXPECT_EQ(key.time, time);
  EXPECT_EQ(key.x, x);
  EXPECT_EQ(key.y, y);
  EXPECT_EQ(key.z, z);
}

// Builds a path without the parser, so times such as 0.1f reach it bit for bit. The keys must be
// allocated before they are written, as Key(i) refers to a slot that AllocateKeys made.
MotionPath MakePath(const std::vector<MotionKey>& keys) {
  MotionPath path;
  path.AllocateKeys(static_cast<int32_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i)
    path.Key(static_cast<int32_t>(i)) = keys[i];
  return path;
}

// ---------------------------------------------------------------------------------------------
// Node extraction

TEST(MotionPathSetExtract, NameBodyAndNextPosition) {
  // The marker points at the '-' of "-TIMER". The name is what stands before it back to the blank,
  // and the body runs to the brace that matches the first one: the inner "{ b }" is counted and
  // does not end it.
  const char* text = "Group { DEF Box01-TIMER TimeSensor { a { b } c } ROUTE x";
  const char* marker = std::strstr(text, "-TIMER");
  VrmlNode node = ExtractVrmlNode(text, marker);
  EXPECT_EQ(node.name, "Box01");
  EXPECT_EQ(node.body, " a { b } c ");
  EXPECT_STREQ(node.next, " ROUTE x");
}

TEST(MotionPathSetExtract, StopsAtTheTextsEdges) {
  // The name walk ends at the start of the text, with or without characters before the marker.
  const char* atStart = "-TIMER TimeSensor { x }";
  // Marker and text start are the same address here, so looking at even one character before the
  // marker would read outside the string.
  VrmlNode first = ExtractVrmlNode(atStart, atStart);
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.body, " x ");
  EXPECT_EQ(*first.next, '\0');

  const char* nameAtStart = "Ball\t-TIMER TimeSensor{";
  // Offset 5 is the '-' after "Ball" and the tab. The character right before the marker is a
  // blank, so the name is empty; the walk does not skip blanks to reach "Ball".
  VrmlNode blankBefore = ExtractVrmlNode(nameAtStart, nameAtStart + 5);
  EXPECT_EQ(blankBefore.name, "");
  const char* glued = "Ball-TIMER TimeSensor{ open { body";
  VrmlNode unclosed = ExtractVrmlNode(glued, glued + 4);
  EXPECT_EQ(unclosed.name, "Ball");
  // Two braces open and none closes, so the body is all that is left. The next position is the
  // terminating zero, from which a caller can go on searching and find nothing.
  EXPECT_EQ(unclosed.body, " open { body");
  EXPECT_EQ(unclosed.next, glued + std::strlen(glued));

  const char* noBrace = "X-TIMER TimeSensor";
  VrmlNode braceless = ExtractVrmlNode(noBrace, noBrace + 1);
  EXPECT_EQ(braceless.name, "X");
  EXPECT_EQ(braceless.body, "");
  // Without a brace there is no body to skip, and the next position is again the end of the text,
  // so a scan over several nodes still comes to an end.
  EXPECT_EQ(braceless.next, noBrace + std::strlen(noBrace));
}

// ---------------------------------------------------------------------------------------------
// Reading well-formed texts

TEST(MotionPathSetParse, TextWithoutMarkersLeavesTheSetEmpty) {
  MotionPathSet set;
  set.Parse("#VRML V2.0 utf8\nDEF Box01 Transform { children [ ] }\n");
  set.Parse("");
  // A null text is accepted and counts as an empty one.
  set.Parse(nullptr);
  EXPECT_TRUE(set.Paths().empty());
  EXPECT_EQ(set.Find("Box01"), nullptr);
}

TEST(MotionPathSetParse, ExportedSceneFillsOneEntryPerObject) {
  // The numbers come in several forms: 2e1 is 20, +3 is 3 and -.25 has no leading digit, with tabs
  // and a CR LF between them. The ROUTE line repeats both suffixes with no node type behind them,
  // and must neither add a third entry nor change Box01.
  const char* scene =
      "#VRML V2.0 utf8\n"
      "DEF Box01 Transform {\n"
      "  translation 0 0 0\n"
      "  children [ Shape { geometry Box { size 1 1 1 } } ]\n"
      "}\n"
      "DEF Box01-TIMER TimeSensor { loop TRUE cycleInterval 2.5 }\n"
      "DEF Box01-POS-INTERP PositionInterpolator {\n"
      "\tkey [ 0, 0.5, 1, ]\n"
      "\tkeyValue [ 0 0 0, 5 -1.5 2e1,\r\n 10 +3 -.25, ]\n"
      "}\n"
      "DEF Cone-POS-INTERP PositionInterpolator { key [ 0, 4, ] keyValue [ 1 1 1, 2 2 2, ] }\n"
      "DEF Cone-TIMER TimeSensor { cycleInterval \t3.3e-1 }\n"
      "ROUTE Box01-TIMER.fraction_changed TO Box01-POS-INTERP.set_fraction\n";
  MotionPathSet set;
  set.Parse(scene);
  ASSERT_EQ(set.Paths().size(), 2u);

  const MotionPath* box = set.Find("Box01");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Name(), "Box01");
  EXPECT_EQ(box->CycleInterval(), 2.5f);
  ASSERT_EQ(box->KeyCount(), 3);
  ExpectKey(box->Key(0), 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectKey(box->Key(1), 0.5f, 5.0f, -1.5f, 20.0f);
  ExpectKey(box->Key(2), 1.0f, 10.0f, 3.0f, -0.25f);

  // The sensor may follow the interpolator in the text: both fill the same entry.
  const MotionPath* cone = set.Find("Cone");
  ASSERT_NE(cone, nullptr);
  // The text says 3.3e-1 after a blank and a tab. The expected value is the double 0.33 narrowed
  // to float, as the comparison is exact.
  EXPECT_EQ(cone->CycleInterval(), static_cast<float>(0.33));
  ASSERT_EQ(cone->KeyCount(), 2);
  ExpectKey(cone->Key(1), 4.0f, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(set.Find("box01"), nullptr); // names compare byte by byte
}

TEST(MotionPathSetParse, SensorOnlyAndInterpolatorOnly) {
  MotionPathSet set;
  set.Parse("DEF Lamp-TIMER TimeSensor { cycleInterval 4 }\n"
            "DEF Door-POS-INTERP PositionInterpolator { key [ 0, 1, ] keyValue [ 0 0 0, 10 0 0, ] }\n");
  const MotionPath* lamp = set.Find("Lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->CycleInterval(), 4.0f);
  EXPECT_EQ(lamp->KeyCount(), 0);
  EXPECT_EQ(lamp->Keys(), nullptr);
  // With no keys there is nothing to clamp to, so the sample is a key of zeros, its time included,
  // not the 0.5 asked for.
  ExpectKey(lamp->Sample(0.5f), 0.0f, 0.0f, 0.0f, 0.0f);

  const MotionPath* door = set.Find("Door");
  ASSERT_NE(door, nullptr);
  // No sensor names Door, so its interval stays at the default of 1.
  EXPECT_EQ(door->CycleInterval(), 1.0f);
  EXPECT_EQ(door->KeyCount(), 2);
}

TEST(MotionPathSetParse, TriplesAreMatchedToKeysInOrder) {
  MotionPathSet set;
  // The key list alone sets the number of keys. Few has three times and one triple, so keys 1 and
  // 2 keep their times with a position of zero. Many has one time and two triples, and the second
  // triple is dropped.
  set.Parse("DEF Few-POS-INTERP PositionInterpolator { key [ 0, 1, 2, ] keyValue [ 7 8 9, ] }\n"
            "DEF Many-POS-INTERP PositionInterpolator { key [ 0, ] keyValue [ 1 2 3, 4 5 6, ] }\n");
  const MotionPath* few = set.Find("Few");
  ASSERT_NE(few, nullptr);
  ASSERT_EQ(few->KeyCount(), 3);
  ExpectKey(few->Key(0), 0.0f, 7.0f, 8.0f, 9.0f);
  ExpectKey(few->Key(1), 1.0f, 0.0f, 0.0f, 0.0f);
  ExpectKey(few->Key(2), 2.0f, 0.0f, 0.0f, 0.0f);

  const MotionPath* many = set.Find("Many");
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->KeyCount(), 1);
  ExpectKey(many->Key(0), 0.0f, 1.0f, 2.0f, 3.0f);
}

TEST(MotionPathSetParse, ALaterNodeOverwritesWhatItSets) {
  MotionPathSet set;
  // The second key list replaces the first instead of adding to it: three keys become one, at time
  // 3. The interval goes from 2 to 5 in the same way, and A remains a single entry.
  set.Parse("DEF A-TIMER TimeSensor { cycleInterval 2 }\n"
            "DEF A-POS-INTERP PositionInterpolator { key [ 0, 1, 2, ] keyValue [ 1 1 1, 2 2 2, 3 3 3, ] }\n"
            "DEF A-TIMER TimeSensor { cycleInterval 5 }\n"
            "DEF A-POS-INTERP PositionInterpolator { key [ 3, ] keyValue [ 9 9 9, ] }\n");
  const MotionPath* a = set.Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->CycleInterval(), 5.0f);
  ASSERT_EQ(a->KeyCount(), 1);
  ExpectKey(a->Key(0), 3.0f, 9.0f, 9.0f, 9.0f);

  // A second text read into the same set adds to it.
  set.Parse("DEF B-TIMER TimeSensor { cycleInterval 7 }");
  EXPECT_EQ(set.Paths().size(), 2u);
  EXPECT_EQ(set.Find("A")->CycleInterval(), 5.0f);
}

// ---------------------------------------------------------------------------------------------
// Damaged texts: every read stays inside the text and the node body.

struct DamagedCase {
  // The label becomes part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores. The text and name are the input and the entry to look up; the
  // interval and keys are what the reader must end up with.
  const char* label;
  const char* text;
  const char* name;
  float cycleInterval;
  std::vector<MotionKey> keys;
};

// googletest finds this by the argument's type, so it has to stay in the same namespace as
// DamagedCase. It makes a failure show the label instead of the raw bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.label; }

class MotionPathSetDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(MotionPathSetDamaged, ReadsWhatIsThereAndKeepsDefaults) {
  const DamagedCase& c = GetParam();
  // A heap copy of exactly the text's size, so that a read past either end is caught.
  size_t size = std::strlen(c.text) + 1;
  std::vector<char> text(c.text, c.text + size);
  MotionPathSet set;
  set.Parse(text.data());
  // Every text in the list holds one marked node, and even a badly damaged one still has to leave
  // an entry under its name, which may be empty.
  ASSERT_EQ(set.Paths().size(), 1u);
  const MotionPath* path = set.Find(c.name);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->Name(), c.name);
  EXPECT_EQ(path->CycleInterval(), c.cycleInterval);
  // This stops the test on a wrong count, since the loop below indexes the path by the expected
  // number of keys.
  ASSERT_EQ(path->KeyCount(), static_cast<int32_t>(c.keys.size()));
  for (size_t i = 0; i < c.keys.size(); ++i) {
    // ExpectKey reports its own lines, which are the same for each key, so the trace adds the
    // index that failed.
    SCOPED_TRACE(i);
    const MotionKey& want = c.keys[i];
    ExpectKey(path->Key(static_cast<int32_t>(i)), want.time, want.x, want.y, want.z);
  }
}

// A missing cycleInterval keeps the default 1, but one without a number gives 0. A comma after the
// last entry adds no key, so "0, 1," and "0, 1" both make two. An entry that is no number, or is
// empty between commas, still counts as a key at time 0. "keyValue" must not be taken for "key"
// when only the former is there. A triple cut off after "1 2" keeps these and has z = 0. 1e999
// overflows to infinity and -1e-999 underflows to minus zero.
INSTANTIATE_TEST_SUITE_P(
    Damaged, MotionPathSetDamaged,
    ::testing::Values(
        DamagedCase{"TimerMarkerAtTextStart", "-TIMER TimeSensor { cycleInterval 2 }", "", 2.0f, {}},
        DamagedCase{"InterpolatorMarkerAtTextStart",
                    "-POS-INTERP PositionInterpolator { key [ 1, ] keyValue [ 4 5 6, ] }",
                    "",
                    1.0f,
                    {{1, 4, 5, 6}}},
        DamagedCase{"NameGluedToTextStart", "Ball-TIMER TimeSensor{cycleInterval 4}", "Ball", 4.0f, {}},
        DamagedCase{"NoCycleInterval", "DEF A-TIMER TimeSensor { loop TRUE }", "A", 1.0f, {}},
        DamagedCase{"CycleIntervalWithoutNumber", "DEF A-TIMER TimeSensor { cycleInterval }", "A", 0.0f, {}},
        DamagedCase{"NoBraces", "DEF A-TIMER TimeSensor", "A", 1.0f, {}},
        DamagedCase{
            "NoKeyField", "DEF A-POS-INTERP PositionInterpolator { keyValue [ 1 2 3, ] }", "A", 1.0f, {}},
        DamagedCase{"NoKeyValueField",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 0, 2, ] }",
                    "A",
                    1.0f,
                    {{0, 0, 0, 0}, {2, 0, 0, 0}}},
        DamagedCase{"KeyAtBodyEnd", "DEF A-POS-INTERP PositionInterpolator { key }", "A", 1.0f, {}},
        DamagedCase{
            "EmptyLists", "DEF A-POS-INTERP PositionInterpolator { key [] keyValue [ ] }", "A", 1.0f, {}},
        DamagedCase{"LastEntriesWithoutComma",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 0, 1 ] keyValue [ 0 0 0, 10 0 0 ] }",
                    "A",
                    1.0f,
                    {{0, 0, 0, 0}, {1, 10, 0, 0}}},
        DamagedCase{"ListsWithoutClosingBracket",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 0, 1, }",
                    "A",
                    1.0f,
                    {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        DamagedCase{"TextEndsInsideKeyList",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 0, 1",
                    "A",
                    1.0f,
                    {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        DamagedCase{"TextEndsInsideTriple",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 0, 1, ] keyValue [ 1 2",
                    "A",
                    1.0f,
                    {{0, 1, 2, 0}, {1, 0, 0, 0}}},
        DamagedCase{"TextEndsAfterKeyValue",
                    "DEF A-POS-INTERP PositionInterpolator { key [ 5, ] keyValue ",
                    "A",
                    1.0f,
                    {{5, 0, 0, 0}}},
        DamagedCase{
            "NumbersThatAreNot",
            "DEF A-POS-INTERP PositionInterpolator { key [ x, , 1e999, -1e-999, ] keyValue [ a b c, ] }",
            "A",
            1.0f,
            {{0, 0, 0, 0},
             {0, 0, 0, 0},
             {std::numeric_limits<float>::infinity(), 0, 0, 0},
             {-0.0f, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.label); });

TEST(MotionPathSetParse, KeyValueWithoutKeyFillsTheKeysAlreadyRead) {
  MotionPathSet set;
  // The second node has no key list, so the two keys stay. Its one triple overwrites key 0 only,
  // and key 1 keeps both its time and its old position of 2 2 2.
  set.Parse("DEF A-POS-INTERP PositionInterpolator { key [ 0, 1, ] keyValue [ 1 1 1, 2 2 2, ] }\n"
            "DEF A-POS-INTERP PositionInterpolator { keyValue [ 8 8 8, ] }\n");
  const MotionPath* a = set.Find("A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->KeyCount(), 2);
  ExpectKey(a->Key(0), 0.0f, 8.0f, 8.0f, 8.0f);
  ExpectKey(a->Key(1), 1.0f, 2.0f, 2.0f, 2.0f);
}

// ---------------------------------------------------------------------------------------------
// Sampling

TEST(MotionPathSample, BetweenBeforeAndAfterTheKeys) {
  MotionPathSet set;
  set.Parse("DEF Box01-POS-INTERP PositionInterpolator { key [ 0, 1, ] keyValue [ 0 0 0, 10 0 0, ] }");
  const MotionPath* path = set.Find("Box01");
  ASSERT_NE(path, nullptr);
  // A quarter of the way from x = 0 to x = 10 gives 2.5, and the result carries the time asked
  // for. Outside the keys, the result carries the stored key's time instead.
  ExpectKey(path->Sample(0.25f), 0.25f, 2.5f, 0.0f, 0.0f);
  ExpectKey(path->Sample(2.0f), 1.0f, 10.0f, 0.0f, 0.0f); // the last key as stored
  ExpectKey(path->Sample(-1.0f), 0.0f, 0.0f, 0.0f, 0.0f); // the first key as stored
  ExpectKey(path->Sample(1.0f), 1.0f, 10.0f, 0.0f, 0.0f);
}

TEST(MotionPathSample, NoKeysAndOneKey) {
  MotionPath empty;
  ExpectKey(empty.Sample(3.0f), 0.0f, 0.0f, 0.0f, 0.0f);

  // A single key has no neighbour to interpolate with, so it is the answer before, at and after
  // its time.
  MotionPath one = MakePath({{2, 1, 2, 3}});
  for (float t : {0.0f, 2.0f, 5.0f})
    ExpectKey(one.Sample(t), 2.0f, 1.0f, 2.0f, 3.0f);
}

// Keys at times 0, 1, ..., n - 1 hold x = i², y = -3i and z = 1: sampling at a key gives that
// key, and between keys i and i + 1 the interpolation of those two only, which the square
// tells apart from any other pair. Every count from 1 to 9 walks the search down other paths.
TEST(MotionPathSample, BinarySearchFindsTheRightKeysForEveryCount) {
  for (int n = 1; n <= 9; ++n) {
    std::vector<MotionKey> keys;
    for (int i = 0; i < n; ++i)
      keys.push_back({static_cast<float>(i), static_cast<float>(i * i), static_cast<float>(-3 * i), 1.0f});
    MotionPathSet set;
    // These keys are small whole numbers, which the six decimals of the text hold exactly, so the
    // parsed path equals the list and the exact comparisons below are valid.
    set.Parse(InterpolatorText("Obj", keys).c_str());
    const MotionPath* path = set.Find("Obj");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->KeyCount(), n);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " i=" << i);
      ExpectKey(path->Sample(static_cast<float>(i)), keys[i].time, keys[i].x, keys[i].y, 1.0f);
      if (i + 1 < n) {
        // Quarters and halves are exact in binary, so neither the times nor the expected positions
        // carry a rounding error.
        for (float fraction : {0.25f, 0.5f, 0.75f}) {
          float t = static_cast<float>(i) + fraction;
          // From i² to (i + 1)² is a step of 2i + 1. For i = 2 and a fraction of 0.5 this gives x
          // = 4 + 5 * 0.5 = 6.5, and y below is -6 - 1.5 = -7.5.
          float x = static_cast<float>(i * i) + static_cast<float>(2 * i + 1) * fraction;
          float y = static_cast<float>(-3 * i) - 3.0f * fraction;
          ExpectKey(path->Sample(t), t, x, y, 1.0f);
        }
      }
    }
  }
}

TEST(MotionPathSample, UnevenKeyTimes) {
  // The gaps are 0.5, 1.5, 4 and 4, so the fraction must be divided by the gap between the two
  // keys. Time 5 lies 3/4 of the way from 2 to 6: x = 4 - 8 * 0.75 = -2 and y = 8 * 0.75 = 6. Time
  // 7 lies 1/4 of the way from 6 to 10, which gives x = -3, y = 6 and z = 4.
  MotionPath path = MakePath({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {2, 4, 0, 0}, {6, -4, 8, 0}, {10, 0, 0, 16}});
  ExpectKey(path.Sample(0.25f), 0.25f, 0.5f, 0.0f, 0.0f);
  ExpectKey(path.Sample(1.25f), 1.25f, 2.5f, 0.0f, 0.0f);
  ExpectKey(path.Sample(5.0f), 5.0f, -2.0f, 6.0f, 0.0f);
  ExpectKey(path.Sample(7.0f), 7.0f, -3.0f, 6.0f, 4.0f);
  ExpectKey(path.Sample(6.0f), 6.0f, -4.0f, 8.0f, 0.0f);
}

TEST(MotionPathSample, RoundsTheFractionAndEachResultToF32) {
  // f is taken in double precision and rounded to f32, then (b - a) * f + a in double
  // precision and rounded once more. Single-precision steps, an unrounded fraction or the
  // a * (1 - f) + b * f form each give 0x1.8ba5e4p+0 here instead.
  MotionPath path = MakePath({{0.1f, 1.1f, 0, 0}, {0.7f, 3.3f, 0, 0}});
  // The time is about 0.2215 and x about 1.5455. They are written in hexadecimal to name one exact
  // float each, because the right result and the one named above differ only in the last bit.
  MotionKey key = path.Sample(0x1.c5a1cap-3f);
  EXPECT_EQ(key.time, 0x1.c5a1cap-3f);
  EXPECT_EQ(key.x, 0x1.8ba5e2p+0f);
}

TEST(MotionPathSample, NaNTimeGivesTheFirstKey) {
  MotionPath path = MakePath({{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 7, 8, 9}});
  // A comparison with NaN is false whichever way it is put, so the outcome hangs on how the search
  // orders its tests. The first key must come back as stored, with time 0 and not NaN.
  ExpectKey(path.Sample(std::numeric_limits<float>::quiet_NaN()), 0.0f, 1.0f, 2.0f, 3.0f);
}

TEST(MotionPathSample, InterpolateOutsideTheKeysGivesTheEndKeys) {
  MotionPath path = MakePath({{0, 1, 0, 0}, {1, 2, 0, 0}});
  // The first two arguments are the indices of the keys on either side. Index 2 lies past the last
  // key and -1 before the first, so neither may be read: the key at the end is returned as stored
  // and the time 0.5 is ignored. With both indices inside, the midpoint of x = 1 and x = 2 is 1.5.
  ExpectKey(path.Interpolate(1, 2, 0.5f), 1.0f, 2.0f, 0.0f, 0.0f);
  ExpectKey(path.Interpolate(-1, 0, 0.5f), 0.0f, 1.0f, 0.0f, 0.0f);
  ExpectKey(path.Interpolate(0, 1, 0.5f), 0.5f, 1.5f, 0.0f, 0.0f);
}

} // namespace

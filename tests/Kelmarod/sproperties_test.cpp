// The property block: its defaults and reset, its saved form without the raw-material price, and
// the prototype pattern through which loaders make it.
#include "Kelmarod/sproperties.h"

#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

// Gives the fields values that Reset has to change, so a field it skips shows up. Slot i holds 100
// + i, so a value found in the saved bytes names its slot, as 107 does for slot 7.
sProperties Numbered() {
  sProperties block;
  for (int i = 0; i < sProperties::kPropertyCount; ++i)
    block.properties[i] = 100 + i;
  block.hitPointGain = -3;
  block.bleeding = 8;
  block.poisonDamage = 9;
  block.invisible = 1;
  block.visibilityOverride = 2;
  return block;
}

TEST(PropertiesTest, ResetGivesZerosAndAHitPointGainOfOne) {
  sProperties block = Numbered();
  block.Reset();
  for (int32_t value : block.properties)
    EXPECT_EQ(value, 0);
  EXPECT_EQ(block.hitPointGain, 1);
  EXPECT_EQ(block.bleeding, 0);
  EXPECT_EQ(block.poisonDamage, 0);
  EXPECT_EQ(block.invisible, 0);
  EXPECT_EQ(block.visibilityOverride, 0);
  sProperties fresh;
  EXPECT_EQ(fresh.hitPointGain, 1);
}

TEST(PropertiesTest, TheSavedFormLeavesOutTheRawMaterialPrice) {
  fixtures::ArchiveRunner runner;
  sProperties block = Numbered();
  // The body opens with its version, 1.
  std::string expected = U32(1);
  // Slot 7 is the price, so 106 is followed directly by 108.
  for (int i = 0; i < 25; ++i)
    if (i != 7)
      expected += U32(100 + i);
  // After the slots come the hit point gain as a two's complement word, the invisible flag, the
  // override as a single byte, then bleeding and poison damage. A change of this order makes
  // existing saves load wrongly.
  expected += U32(static_cast<uint32_t>(-3)) + Bool(true) + Bytes({2}) + U32(8) + U32(9);
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(block); });
  // SerializeObject writes the class name ahead of the body.
  EXPECT_EQ(bytes, Str("sProperties") + expected);

  sProperties loaded;
  loaded.properties[7] = 55;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
  EXPECT_EQ(loaded.properties[7], 55) << "the price is not in the saved form";
  // If the reader took a word for slot 7, the later values would move down by one and slot 24
  // would get the -3 of the hit point gain.
  EXPECT_EQ(loaded.properties[24], 124);
  EXPECT_EQ(loaded.hitPointGain, -3);
  EXPECT_EQ(loaded.invisible, 1);
  EXPECT_EQ(loaded.visibilityOverride, 2);
  EXPECT_EQ(loaded.poisonDamage, 9);

  // A version below 1 reads nothing more and leaves the block alone.
  sProperties untouched = Numbered();
  // Serialize is called directly, so no class name is expected and the version word is the whole
  // input.
  ASSERT_EQ(runner.Load(U32(0), {}, [&](SerialArchive& a) { untouched.Serialize(a); }), 1);
  EXPECT_EQ(untouched.properties[0], 100);
}

// What every loader does with a prototype: a name registered in another case is unknown, and
// an object the prototype makes does not carry the prototype's values.
TEST(PropertiesTest, PrototypesMakeDefaultObjectsUnderTheirExactName) {
  fixtures::ArchiveRunner runner;
  sProperties prototype = Numbered();
  cSerializable* made = prototype.CreateInstance();
  EXPECT_EQ(static_cast<sProperties*>(made)->properties[3], 0);
  EXPECT_EQ(static_cast<sProperties*>(made)->hitPointGain, 1);
  prototype.DestroyInstance(made);
  prototype.DestroyInstance(nullptr);

  sProperties saved;
  saved.properties[0] = 5;
  cSerializable* pointer = &saved;
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObjectPtr(pointer); });
  cSerializable* loaded = nullptr;
  // The saved class name picks the prototype that makes the object. The test then owns it and
  // gives it back through DestroyInstance.
  ASSERT_EQ(runner.Load(bytes, {&prototype}, [&](SerialArchive& a) { a.SerializeObjectPtr(loaded); }), 1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<sProperties*>(loaded)->properties[0], 5);
  EXPECT_EQ(static_cast<sProperties*>(loaded)->properties[1], 0) << "not the prototype's 101";
  prototype.DestroyInstance(loaded);

  // Both spellings have the same length, so the body stays intact and the name alone leads to the
  // -2.
  std::string otherCase = Str("sproperties") + bytes.substr(Str("sProperties").size());
  cSerializable* none = nullptr;
  EXPECT_EQ(runner.Load(otherCase, {&prototype}, [&](SerialArchive& a) { a.SerializeObjectPtr(none); }), -2);
  EXPECT_EQ(none, nullptr);
}

} // namespace

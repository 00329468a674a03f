// The parameter sources: the base's saved part before each source's own, a bad version byte, the
// base that makes no instance, and clones that copy every value; the circular reflector's saved
// form with its twenty source slots, and what Clear leaves of each.
#include "SGO/reflector.h"

#include "fixtures/archivebytes.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace reflector_tests {

namespace {

using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

// Gives one float as its serialized bytes, so that expected forms can be joined with + and
// compared as whole strings.
std::string F32(float value) { return fixtures::ByteWriter().F32(value).Bytes(); }

// Saves both kinds of source against bytes put together by hand, then loads the second kind back
// and samples it halfway through its time span.
TEST(ParametrSourceTest, TheBaseByteComesBeforeEachSourcesOwnPart) {
  fixtures::ArchiveRunner runner;
  cRefPtr<cStaticParametrSource> fixed = AdoptRef(new cStaticParametrSource);
  fixed->count = 2;
  fixed->values[0] = 1.5f;
  fixed->values[1] = -2.0f;
  // The first 1 is the base's version byte and the second the source's own. Just the counted
  // values follow: two floats, although the array has room for ten.
  const std::string fixedBytes = Bytes({1, 1}) + U32(2) + F32(1.5f) + F32(-2.0f);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { fixed->Serialize(a); }), fixedBytes);

  cRefPtr<cTwoFrameParametrSource> fading = AdoptRef(new cTwoFrameParametrSource);
  fading->count = 1;
  fading->startValues[0] = 5.0f;
  fading->endValues[0] = 0.0f;
  fading->startTime = 100;
  fading->endTime = 1100;
  // The order is count, start value, end value, start time, end time. The same string is loaded
  // below, so the writer and the reader are held to one form.
  const std::string fadingBytes = Bytes({1, 1}) + U32(1) + F32(5.0f) + F32(0.0f) + U32(100) + U32(1100);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { fading->Serialize(a); }), fadingBytes);

  cRefPtr<cTwoFrameParametrSource> loaded = AdoptRef(new cTwoFrameParametrSource);
  // Load returns 1 on success; the refusals in the next test are negative.
  EXPECT_EQ(runner.Load(fadingBytes, {}, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
  EXPECT_EQ(loaded->count, 1);
  EXPECT_EQ(loaded->startValues[0], 5.0f);
  EXPECT_EQ(loaded->endTime, 1100u);
  // Both places start at 9 so that a value left unwritten would show. Time 600 is halfway from 100
  // to 1100, so 5 fading to 0 gives 2.5. The second value lies beyond the count of 1 and must come
  // out as 0.
  float out[2] = {9.0f, 9.0f};
  loaded->GetValues(600, 2, out);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_EQ(out[1], 0.0f);
}

// Separates the two refusals by their result: -10 for a wrong version byte, -1 for a count that
// does not fit.
TEST(ParametrSourceTest, BadVersionsAndCountsAreRefused) {
  fixtures::ArchiveRunner runner;
  cRefPtr<cStaticParametrSource> source = AdoptRef(new cStaticParametrSource);
  // Each call loads into the same source, so the good load at the end also shows that earlier
  // refusals do not keep the object from being loaded again.
  auto load = [&](const std::string& bytes) {
    return runner.Load(bytes, {}, [&](SerialArchive& a) { source->Serialize(a); });
  };
  EXPECT_EQ(load(Bytes({2, 1}) + U32(0)), -10) << "the base's byte";
  EXPECT_EQ(load(Bytes({1, 2}) + U32(0)), -10) << "the source's own byte";
  // A count beyond the ten values would overrun the source.
  EXPECT_EQ(load(Bytes({1, 1}) + U32(11)), -1);
  // Read as a signed number this count is -1, so an upper limit tested on a signed value would not
  // catch it by itself.
  EXPECT_EQ(load(Bytes({1, 1}) + U32(0xFFFFFFFFu)), -1);
  // An empty source is valid: zero is the lowest count accepted.
  EXPECT_EQ(load(Bytes({1, 1}) + U32(0)), 1);
}

TEST(ParametrSourceTest, TheBaseMakesNoInstanceAndClonesCopyEverything) {
  cStaticParametrSource fixed;
  cParametrSource& base = fixed;
  // The qualified calls bypass virtual dispatch. The base's own versions run, although the object
  // behind the reference is a cStaticParametrSource.
  EXPECT_EQ(base.cParametrSource::GetTypeName(), "cParametrSource");
  EXPECT_EQ(base.cParametrSource::CreateInstance(), nullptr);
  // Null has to be accepted, because null is what the base's CreateInstance returns. The next line
  // hands a real instance back for destruction.
  base.DestroyInstance(nullptr);
  base.DestroyInstance(fixed.CreateInstance());

  fixed.count = 3;
  fixed.values[2] = 7.0f;
  // Slot 9 lies beyond the count of 3. A clone that copied just the counted values would lose it.
  fixed.values[9] = 4.0f;
  // Clone returns an object that already carries one reference. AdoptRef takes that over without
  // adding another, which is why RefCount is 1 below.
  cRefPtr<cParametrSource> copy = AdoptRef(fixed.Clone());
  auto* fixedCopy = dynamic_cast<cStaticParametrSource*>(copy.Get());
  ASSERT_NE(fixedCopy, nullptr);
  EXPECT_EQ(copy->RefCount(), 1u);
  EXPECT_EQ(fixedCopy->count, 3);
  EXPECT_EQ(fixedCopy->values[2], 7.0f);
  EXPECT_EQ(fixedCopy->values[9], 4.0f) << "every slot, not only the counted ones";

  cTwoFrameParametrSource fading;
  fading.count = 1;
  fading.startValues[0] = 3.0f;
  // Again a slot past the count, this time in the second array.
  fading.endValues[4] = 8.0f;
  fading.startTime = 10;
  fading.endTime = 20;
  cRefPtr<cParametrSource> copy2 = AdoptRef(fading.Clone());
  auto* fadingCopy = dynamic_cast<cTwoFrameParametrSource*>(copy2.Get());
  ASSERT_NE(fadingCopy, nullptr);
  EXPECT_EQ(fadingCopy->count, 1);
  EXPECT_EQ(fadingCopy->startValues[0], 3.0f);
  EXPECT_EQ(fadingCopy->endValues[4], 8.0f);
  EXPECT_EQ(fadingCopy->startTime, 10u);
  EXPECT_EQ(fadingCopy->endTime, 20u);
  // Changing the original after the cloning shows that the two objects share no storage.
  fading.startValues[0] = 0.0f;
  EXPECT_EQ(fadingCopy->startValues[0], 3.0f) << "a copy, not a view";
}

// A light at (5, 6) with radius 7, started by two users, its position and radius sources in the
// first two of its twenty slots.
struct CircularReflectorTest : testing::Test {
  fixtures::ArchiveRunner runner;
  // The two prototypes stand for the types named in the saved slots. Load hands them to the runner
  // so that those names can be turned into objects.
  cStaticParametrSource staticPrototype;
  cTwoFrameParametrSource twoFramePrototype;
  cRefPtr<cCircularReflector> light = AdoptRef(new cCircularReflector);

  // The values set here must agree with the numbers written out in Expected; a change in one needs
  // the same change in the other.
  void SetUp() override {
    auto* position = new cStaticParametrSource;
    position->count = 2;
    position->values[0] = 5.0f;
    position->values[1] = 6.0f;
    auto* radius = new cTwoFrameParametrSource;
    radius->count = 1;
    radius->startValues[0] = 7.0f;
    radius->startTime = 100;
    radius->endTime = 400;
    // Each slot takes over the single reference of its new source, so the light frees them and the
    // test must not.
    light->sources[0] = AdoptRef<cParametrSource>(position);
    light->sources[1] = AdoptRef<cParametrSource>(radius);
    light->started = true;
    light->users = 2;
    light->x = 5;
    light->y = 6;
    light->r = 7;
  }
  // The bytes of the light with a given reflector version byte and slot count.
  static std::string Expected(int lightVersion = 1, int reflectorVersion = 1, uint32_t slots = 20) {
    // Two version bytes come first, the light's and then the reflector's, followed by started,
    // users and the slot count as four bytes each. The count therefore begins at offset 2 + 4 + 4
    // = 10.
    std::string out = Bytes({lightVersion, reflectorVersion}) + U32(1) + U32(2) + U32(slots);
    // A filled slot is the type's name followed by that source's own saved form.
    out += Str("cStaticParametrSource") + Bytes({1, 1}) + U32(2) + F32(5.0f) + F32(6.0f);
    out += Str("cTwoFrameParametrSource") + Bytes({1, 1}) + U32(1) + F32(7.0f) + F32(0.0f) + U32(100) + U32(400);
    // The slots after the first two are written up to the requested count, so a form with 19 or 21
    // slots still agrees with its own count and is refused for the number alone.
    for (uint32_t i = 2; i < slots; ++i)
      out += Str("");
    return out + U32(5) + U32(6) + U32(7);
  }
  int Load(const std::string& bytes, cCircularReflector& into) {
    return runner.Load(bytes, {&staticPrototype, &twoFramePrototype}, [&](SerialArchive& a) { into.Serialize(a); });
  }
};

TEST_F(CircularReflectorTest, ItsSavedFormByteForByteAndBack) {
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { light->Serialize(a); }), Expected());

  // A reflector that held other sources gives them up for the loaded ones.
  cRefPtr<cCircularReflector> loaded = AdoptRef(new cCircularReflector);
  // All twenty slots are filled beforehand, so the load has to replace the first two and empty the
  // other eighteen.
  for (cRefPtr<cParametrSource>& slot : loaded->sources)
    slot = AdoptRef<cParametrSource>(new cStaticParametrSource);
  ASSERT_EQ(Load(Expected(), *loaded), 1);
  EXPECT_TRUE(loaded->started);
  EXPECT_EQ(loaded->users, 2);
  EXPECT_EQ(loaded->x, 5);
  EXPECT_EQ(loaded->y, 6);
  EXPECT_EQ(loaded->r, 7);
  for (int i = 2; i < cReflector::kSources; ++i)
    EXPECT_FALSE(loaded->sources[i]) << i;
  // The lines below dereference both slots, so the test stops here if either is empty.
  ASSERT_TRUE(loaded->sources[0] && loaded->sources[1]);
  // The slot holds the sole reference; the loader has kept none for itself.
  EXPECT_EQ(loaded->sources[0]->RefCount(), 1u);
  float position[2] = {};
  loaded->sources[0]->GetValues(0, 2, position);
  EXPECT_EQ(position[1], 6.0f);
  float radius = 0;
  // Time 250 is halfway from 100 to 400, so the radius fading from 7 to 0 is 3.5.
  loaded->sources[1]->GetValues(250, 1, &radius);
  EXPECT_EQ(radius, 3.5f);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded->Serialize(a); }), Expected());
}

TEST_F(CircularReflectorTest, BadVersionsAndSlotCountsAreRefused) {
  cCircularReflector into;
  EXPECT_EQ(Load(Expected(2, 1), into), -10) << "the light's byte";
  EXPECT_EQ(Load(Expected(1, 0), into), -10) << "the reflector's byte";
  // Only the twenty slots the writer writes fit.
  EXPECT_EQ(Load(Expected(1, 1, 21), into), -1);
  EXPECT_EQ(Load(Expected(1, 1, 19), into), -1);
  std::string huge = Expected();
  // Overwrites the slot count alone, at offset 10 after the two version bytes, started and users.
  huge.replace(10, 4, U32(0xFFFFFFFFu));
  EXPECT_EQ(Load(huge, into), -1);
  // A slot holding an object that is no source fails the load.
  std::string wrong = Expected();
  const std::string source = Str("cStaticParametrSource") + Bytes({1, 1}) + U32(2) + F32(5.0f) + F32(6.0f);
  // A complete saved reflector with its own twenty slots, so that its type is the one thing wrong
  // with it.
  std::string other = Str("cCircularReflector") + Bytes({1, 1}) + U32(0) + U32(0) + U32(20);
  for (int i = 0; i < 20; ++i)
    other += Str("");
  other += U32(0) + U32(0) + U32(0);
  wrong.replace(wrong.find(source), source.size(), other);
  cCircularReflector reflectorPrototype;
  // The reflector's prototype takes the place of the static one, so the name in the first slot is
  // known. The result -2 thus comes from the object being of the wrong kind.
  EXPECT_EQ(runner.Load(wrong, {&reflectorPrototype, &twoFramePrototype}, [&](SerialArchive& a) { into.Serialize(a); }),
            -2);
}

// Clear has to release the sources as well as zero the plain fields. The sources' own Clear is
// checked afterwards on separate objects, since the light's slots are empty by then.
TEST_F(CircularReflectorTest, ClearEmptiesTheLightAndItsSources) {
  light->Clear();
  EXPECT_FALSE(light->started);
  EXPECT_EQ(light->users, 0);
  EXPECT_EQ(light->x, 0);
  EXPECT_EQ(light->r, 0);
  for (const cRefPtr<cParametrSource>& slot : light->sources)
    EXPECT_FALSE(slot);

  cTwoFrameParametrSource fading;
  fading.count = 3;
  fading.startTime = 5;
  fading.endTime = 9;
  fading.Clear();
  EXPECT_EQ(fading.count, 0);
  EXPECT_EQ(fading.startTime, 0u);
  EXPECT_EQ(fading.endTime, 0u);
  cStaticParametrSource fixed;
  fixed.count = 2;
  fixed.Clear();
  EXPECT_EQ(fixed.count, 0);
}

} // namespace

}  // namespace reflector_tests

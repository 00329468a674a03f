// The parameter sources: the base's saved part before each source's own, a bad version byte, the
// base that makes no instance, and clones that copy every value.
#include "SGO/reflector.h"

#include "fixtures/archivebytes.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::Bytes;
using fixtures::U32;

std::string F32(float value) { return fixtures::ByteWriter().F32(value).Bytes(); }

TEST(ParametrSourceTest, TheBaseByteComesBeforeEachSourcesOwnPart) {
  fixtures::ArchiveRunner runner;
  cRefPtr<cStaticParametrSource> fixed = AdoptRef(new cStaticParametrSource);
  fixed->count = 2;
  fixed->values[0] = 1.5f;
  fixed->values[1] = -2.0f;
  const std::string fixedBytes = Bytes({1, 1}) + U32(2) + F32(1.5f) + F32(-2.0f);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { fixed->Serialize(a); }), fixedBytes);

  cRefPtr<cTwoFrameParametrSource> fading = AdoptRef(new cTwoFrameParametrSource);
  fading->count = 1;
  fading->startValues[0] = 5.0f;
  fading->endValues[0] = 0.0f;
  fading->startTime = 100;
  fading->endTime = 1100;
  const std::string fadingBytes = Bytes({1, 1}) + U32(1) + F32(5.0f) + F32(0.0f) + U32(100) + U32(1100);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { fading->Serialize(a); }), fadingBytes);

  cRefPtr<cTwoFrameParametrSource> loaded = AdoptRef(new cTwoFrameParametrSource);
  EXPECT_EQ(runner.Load(fadingBytes, {}, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
  EXPECT_EQ(loaded->count, 1);
  EXPECT_EQ(loaded->startValues[0], 5.0f);
  EXPECT_EQ(loaded->endTime, 1100u);
  float out[2] = {9.0f, 9.0f};
  loaded->GetValues(600, 2, out);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(ParametrSourceTest, BadVersionsAndCountsAreRefused) {
  fixtures::ArchiveRunner runner;
  cRefPtr<cStaticParametrSource> source = AdoptRef(new cStaticParametrSource);
  auto load = [&](const std::string& bytes) {
    return runner.Load(bytes, {}, [&](SerialArchive& a) { source->Serialize(a); });
  };
  EXPECT_EQ(load(Bytes({2, 1}) + U32(0)), -10) << "the base's byte";
  EXPECT_EQ(load(Bytes({1, 2}) + U32(0)), -10) << "the source's own byte";
  // A count beyond the ten values would overrun the source.
  EXPECT_EQ(load(Bytes({1, 1}) + U32(11)), -1);
  EXPECT_EQ(load(Bytes({1, 1}) + U32(0xFFFFFFFFu)), -1);
  EXPECT_EQ(load(Bytes({1, 1}) + U32(0)), 1);
}

TEST(ParametrSourceTest, TheBaseMakesNoInstanceAndClonesCopyEverything) {
  cStaticParametrSource fixed;
  cParametrSource& base = fixed;
  EXPECT_EQ(base.cParametrSource::GetTypeName(), "cParametrSource");
  EXPECT_EQ(base.cParametrSource::CreateInstance(), nullptr);
  base.DestroyInstance(nullptr);
  base.DestroyInstance(fixed.CreateInstance());

  fixed.count = 3;
  fixed.values[2] = 7.0f;
  fixed.values[9] = 4.0f;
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
  fading.startValues[0] = 0.0f;
  EXPECT_EQ(fadingCopy->startValues[0], 3.0f) << "a copy, not a view";
}

} // namespace

// The shot trajectory record through the serialisation archive.
#include "utils/shottrajectory.h"

#include "fixtures/tempdir.h"
#include "utils/serialarchive.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(ShotTrajectory, RoundTripsItsSevenFieldsAfterAVersionByte) {
  fixtures::TempDirectory dir;
  ShotTrajectory saved;
  saved.startHeight = 1.5f;
  saved.endHeight = -2.0f;
  saved.launchSpeed = 3.25f;
  saved.baseHeight = 4.0f;
  saved.gravity = -9.5f;
  saved.duration = 0.75f;
  saved.scale = 2.0f;
  {
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    ASSERT_TRUE(buffer->Open("t.bin", 0));
    SerialArchive ar(buffer.Get(), 0, 0);
    ar.SerializeObject(saved);
  }
  std::string bytes = dir.ReadFile("t.bin");
  ASSERT_EQ(bytes.size(), 4 + 14 + 1 + 1 + 7 * 4u);
  EXPECT_EQ(bytes.substr(4, 15), std::string("ShotTrajectory\0", 15));
  EXPECT_EQ(bytes[19], 1);
  float first;
  std::memcpy(&first, bytes.data() + 20, 4);
  EXPECT_EQ(first, 1.5f);

  ShotTrajectory loaded;
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  ASSERT_TRUE(buffer->Open("t.bin", 1));
  SerialArchive ar(buffer.Get(), 1, 0);
  ar.SerializeObject(loaded);
  EXPECT_EQ(loaded.startHeight, 1.5f);
  EXPECT_EQ(loaded.endHeight, -2.0f);
  EXPECT_EQ(loaded.launchSpeed, 3.25f);
  EXPECT_EQ(loaded.baseHeight, 4.0f);
  EXPECT_EQ(loaded.gravity, -9.5f);
  EXPECT_EQ(loaded.duration, 0.75f);
  EXPECT_EQ(loaded.scale, 2.0f);
}

TEST(ShotTrajectory, AnotherVersionThrowsMinusTen) {
  for (char version : {0, 2}) {
    fixtures::TempDirectory dir;
    dir.WriteFile("t.bin", std::string(1, version) + std::string(28, '\0'));
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    ASSERT_TRUE(buffer->Open("t.bin", 1));
    SerialArchive ar(buffer.Get(), 1, 0);
    ShotTrajectory loaded;
    loaded.duration = 7.0f;
    int code = 1;
    try {
      loaded.Serialize(ar);
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, -10) << int(version);
    EXPECT_EQ(loaded.duration, 7.0f);
  }
}

} // namespace

namespace {

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST(ShotTrajectory, TheEasingConstantsAreTheirFloatBitPatterns) {
  // One unit in the last place above 0.75; the float nearest to 0.4; four units above the float
  // nearest to 0.225 (0x3E666666).
  EXPECT_EQ(Bits(ShotTrajectory::kEaseOffset), 0x3F400001u);
  EXPECT_EQ(Bits(ShotTrajectory::kEaseFactor), 0x3ECCCCCDu);
  EXPECT_EQ(Bits(ShotTrajectory::kEaseTerm), 0x3E66666Au);
  EXPECT_EQ(Bits(0.225f), 0x3E666666u);
}

TEST(ShotTrajectory, TheCurveRunsFromTheStartToTheEndHeightEasedAndClamped) {
  ShotTrajectory arc;
  arc.startHeight = arc.endHeight = 99.0f; // overwritten
  arc.scale = 1.0f;
  arc.Init(10.0f, 30.0f, 20.0f, 0.5f);
  EXPECT_EQ(arc.startHeight, 10.0f);
  EXPECT_EQ(arc.endHeight, 30.0f);
  EXPECT_EQ(arc.baseHeight, 10.0f);
  EXPECT_EQ(arc.gravity, 0.5f);
  EXPECT_EQ(arc.duration, 20.0f);
  // (T * T * a / 2 + (h1 - h0)) / T = (100 + 20) / 20.
  EXPECT_EQ(arc.launchSpeed, 6.0f);

  // The constants make the eased time exactly 0 at t = 0, so the curve starts at the start
  // height. At T/2 the eased time is 0.4 T (tau 8): 8 * 6 - 64 / 4 + 10. At T it is T: the end
  // height.
  EXPECT_EQ(arc.GetHeight(0.0f), 10.0f);
  EXPECT_NEAR(arc.GetHeight(10.0f), 42.0f, 1e-4f);
  EXPECT_NEAR(arc.GetHeight(20.0f), 30.0f, 1e-4f);
  // Outside the flight time the curve is clamped.
  EXPECT_EQ(arc.GetHeight(-5.0f), arc.GetHeight(0.0f));
  EXPECT_EQ(arc.GetHeight(25.0f), arc.GetHeight(20.0f));
  // The scale multiplies the whole curve and Init leaves it.
  arc.scale = 2.0f;
  arc.Init(10.0f, 30.0f, 20.0f, 0.5f);
  EXPECT_EQ(arc.scale, 2.0f);
  EXPECT_NEAR(arc.GetHeight(10.0f), 84.0f, 2e-4f);
}

TEST(ShotTrajectory, TheLongFlightStartsExactlyOnTheGround) {
  // With 0.75 and 0.225 rounded to floats the eased time at 0 would be 1.49e-5 and this arc
  // would start 0.0075 high.
  ShotTrajectory arc;
  arc.Init(0.0f, 0.0f, 1000.0f, 1.0f);
  EXPECT_EQ(arc.launchSpeed, 500.0f);
  EXPECT_EQ(arc.GetHeight(0.0f), 0.0f);
  EXPECT_GT(arc.GetHeight(1.0f), 0.0f);
}

TEST(ShotTrajectory, AFlightOfNoTimeStaysAtItsStartHeight) {
  ShotTrajectory arc;
  arc.Init(12.0f, 40.0f, 0.0f, 0.0125f);
  EXPECT_EQ(arc.launchSpeed, 0.0f);
  for (float t : {-1.0f, 0.0f, 3.0f})
    EXPECT_EQ(arc.GetHeight(t), 12.0f) << t;
}

} // namespace

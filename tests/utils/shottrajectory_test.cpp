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
  saved.initialVerticalSpeed = 3.25f;
  saved.baseHeight = 4.0f;
  saved.acceleration = -9.5f;
  saved.duration = 0.75f;
  saved.heightScale = 2.0f;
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
  EXPECT_EQ(loaded.initialVerticalSpeed, 3.25f);
  EXPECT_EQ(loaded.baseHeight, 4.0f);
  EXPECT_EQ(loaded.acceleration, -9.5f);
  EXPECT_EQ(loaded.duration, 0.75f);
  EXPECT_EQ(loaded.heightScale, 2.0f);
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

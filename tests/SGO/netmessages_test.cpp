// The world's network message buffers: the outgoing message's header, reservations that move
// and grow the buffer, and reads that never pass the end of the incoming message.
#include "SGO/sgo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct NetMessagesTest : testing::Test {
  std::unique_ptr<SGO> world = std::make_unique<SGO>();
};

TEST_F(NetMessagesTest, TheFirstReservationMakesTheBufferWithItsHeader) {
  EXPECT_EQ(world->outBuffer, nullptr);
  uint8_t* place = world->ReserveMessage(58);
  ASSERT_NE(world->outBuffer, nullptr);
  EXPECT_EQ(place, world->outBuffer.get() + 12);
  EXPECT_EQ(world->outCapacity, 10012);
  EXPECT_EQ(world->outPosition, 12);
  EXPECT_EQ(world->outBuffer[0], 3);
  EXPECT_EQ(world->outBuffer[1], 0);
  for (int i = 4; i < 8; ++i)
    EXPECT_EQ(world->outBuffer[i], 0) << i;

  // Reserve, write, commit what was written: records follow each other.
  std::memset(place, 0x11, 58);
  world->CommitMessage(40);
  EXPECT_EQ(world->ReserveMessage(58), world->outBuffer.get() + 52);
  world->CommitMessage(58);
  EXPECT_EQ(world->outPosition, 110);

  // A new tick message keeps the buffer and its header.
  const uint8_t* buffer = world->outBuffer.get();
  world->outBuffer[1] = 2;
  world->ResetOutgoing();
  EXPECT_EQ(world->outPosition, 12);
  EXPECT_EQ(world->ReserveMessage(10), buffer + 12);
  EXPECT_EQ(world->outBuffer[1], 2);
}

TEST_F(NetMessagesTest, AReservationThatDoesNotFitGrowsTheBufferKeepingItsContents) {
  world->ReserveMessage(0);
  for (int i = 12; i < 10000; ++i)
    world->outBuffer[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> before(world->outBuffer.get(), world->outBuffer.get() + 10000);
  world->CommitMessage(10000 - 12);

  uint8_t* place = world->ReserveMessage(12);
  EXPECT_EQ(world->outCapacity, 10012) << "a reservation that ends at the capacity fits";
  EXPECT_EQ(place, world->outBuffer.get() + 10000);

  place = world->ReserveMessage(20);
  EXPECT_EQ(world->outCapacity, 20024);
  EXPECT_EQ(place, world->outBuffer.get() + 10000);
  EXPECT_EQ(std::vector<uint8_t>(world->outBuffer.get(), world->outBuffer.get() + 10000), before);
  std::memset(place, 0x22, 20);

  // A record larger than the whole buffer still gets all of its room.
  world->ResetOutgoing();
  place = world->ReserveMessage(100000);
  EXPECT_EQ(world->outCapacity, 160192);
  std::memset(place, 0x33, 100000);
  EXPECT_EQ(world->outBuffer[11], before[11]);
}

TEST_F(NetMessagesTest, ReadsAreCutToWhatIsLeftOfTheIncomingMessage) {
  std::vector<uint8_t> message(15, 0);
  message[12] = 0xA1;
  message[13] = 0xA2;
  message[14] = 0xA3;
  world->SetIncoming(message.data(), static_cast<int32_t>(message.size()));
  EXPECT_EQ(world->inPosition, 12) << "reading starts after the header";

  int32_t granted = -1;
  const uint8_t* read = world->ReadMessage(2, &granted);
  EXPECT_EQ(granted, 2);
  EXPECT_EQ(read, message.data() + 12);
  world->SkipRead(2);
  read = world->ReadMessage(2, &granted);
  EXPECT_EQ(granted, 1);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read, 0xA3);
  world->SkipRead(1);
  EXPECT_EQ(world->ReadMessage(2, &granted), nullptr);
  EXPECT_EQ(granted, 0);

  // A message shorter than its header, and no message at all, give nothing to read.
  world->SetIncoming(message.data(), 5);
  EXPECT_EQ(world->ReadMessage(1, &granted), nullptr);
  world->SetIncoming(nullptr, 100);
  EXPECT_EQ(world->ReadMessage(1, &granted), nullptr);
  EXPECT_EQ(granted, 0);
}

TEST_F(NetMessagesTest, ReleasingForgetsBothMessagesAndTheNextReservationStartsAfresh) {
  world->ReserveMessage(100000);
  world->CommitMessage(100);
  const uint8_t incoming[20] = {};
  world->SetIncoming(incoming, 20);
  world->ReleaseMessageBuffers();
  EXPECT_EQ(world->outBuffer, nullptr);
  EXPECT_EQ(world->outPosition, 0);
  EXPECT_EQ(world->outCapacity, 0);
  EXPECT_EQ(world->inBuffer, nullptr);
  EXPECT_EQ(world->inPosition, 0);
  EXPECT_EQ(world->inSize, 0);
  world->ReserveMessage(8);
  EXPECT_EQ(world->outCapacity, 10012);
  EXPECT_EQ(world->outPosition, 12);
}

} // namespace

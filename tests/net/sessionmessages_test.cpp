// The session messages' layouts against messages written byte by byte, the shortest payload a
// receiver takes of each subtype, and the readers.
#include "net/sessionmessages.h"

#include "fixtures/sessionmessagebuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sessionmessages_tests {

using namespace net;
using fixtures::SessionMessageBuilder;

namespace {

// Two digits per byte, so a failed comparison prints both messages in a form where the differing
// offset can be counted off. The buffer has room for the digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[4];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// Brings messages of either fixed size to one type, so they fit in the same table as the
// variable-length freed slots.
template <size_t N> std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& message) {
  return std::vector<uint8_t>(message.begin(), message.end());
}

// Neighbouring entries differ and the pattern of 7 doesn't line up with rows of 16, so a shifted
// or transposed copy of the matrix would show.
RelationMatrix SampleRelations() {
  RelationMatrix relations{};
  for (size_t i = 0; i < relations.size(); ++i)
    relations[i] = static_cast<uint8_t>(i % 7);
  return relations;
}

TEST(SessionMessages, EachLayoutAsAPeerWritesIt) {
  PlayerSlotTable slots;
  slots.fill(kSlotFree);
  slots[1] = 0;
  slots[2] = 2;
  slots[3] = kSlotComputerPlayer;
  slots[5] = kSlotComputerPlayer;
  const RelationMatrix relations = SampleRelations();
  std::vector<uint8_t> startSlots(slots.begin(), slots.end());
  // Only the start of a game writes computer players as 128. The slot table message sends the
  // table's own values, so the two cases expect different bytes from the same slots.
  startSlots[3] = startSlots[5] = 128;
  const std::vector<uint8_t> relationBytes(relations.begin(), relations.end());
  // Any value but zero selects a computer: the 7 at index 2 is expected as 1 at byte 9 + 2. A chat
  // to all leaves these bytes zero and sets byte 25.
  uint8_t recipients[16] = {};
  recipients[2] = 7;
  recipients[9] = 1;
  std::array<uint32_t, 16> results{};
  std::array<std::array<uint32_t, 2>, 16> totals{};
  // Results start at byte 4 with four bytes each, so index 1 lands at 8 and index 15 at 64. The
  // pairs of totals start at 68 with eight bytes each, which puts index 2 at 84 and 88.
  results[1] = 0x11;
  results[15] = 0xFFFFFFFE;
  totals[2] = {300, 40};

  const struct {
    const char* name;
    std::vector<uint8_t> program;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"StartGame: computer players as 128", Bytes(BuildStartGame(slots, relations)),
       SessionMessageBuilder::Long(1).Bytes(4, startSlots).Bytes(20, relationBytes)},
      {"SetState", Bytes(BuildSetState(0x10002, 9)), SessionMessageBuilder::Short(2).U32(4, 0x10002).U8(8, 9)},
      {"TakeSlot to give up", Bytes(BuildTakeSlot(7, true)), SessionMessageBuilder::Long(3).U32(4, 7).U8(8, 1)},
      {"SlotTableMessage", Bytes(BuildSlotTable(slots, relations)),
       SessionMessageBuilder::Long(4).Bytes(4, std::vector<uint8_t>(slots.begin(), slots.end())).Bytes(20, relationBytes)},
      {"Chat to listed computers", Bytes(BuildChat("Hello", recipients, false)),
       SessionMessageBuilder::Long(5).U8(8, 1).U8(9 + 2, 1).U8(9 + 9, 1).Text(26, "Hello")},
      {"Chat to all", Bytes(BuildChat("Hi", recipients, true)), SessionMessageBuilder::Long(5).U8(25, 1).Text(26, "Hi")},
      {"PauseRequest to resume", Bytes(BuildPauseRequest(false)), SessionMessageBuilder::Short(6).U8(4, 1)},
      {"FreeSlots of three", BuildFreeSlots({5, 999, 300}), SessionMessageBuilder::FreeSlots({5, 999, 300})},
      {"StepPeriod", Bytes(BuildStepPeriod(40)), SessionMessageBuilder::Short(8).U32(4, 40)},
      {"PlayerDefeated", Bytes(BuildPlayerDefeated(6)), SessionMessageBuilder::Long(9).U32(4, 6)},
      {"GameFinished", Bytes(BuildGameFinished(results, totals)),
       SessionMessageBuilder::Long(10).U32(8, 0x11).U32(64, 0xFFFFFFFE).U32(68 + 16, 300).U32(72 + 16, 40)},
      {"SetRelation", Bytes(BuildSetRelation(2, 5, RelationByte(1, true), true)),
       SessionMessageBuilder::Long(11).U32(4, 2).U32(8, 5).U8(12, 6).U8(13, 1)},
      {"RelationTable", Bytes(BuildRelationTable(1234, relations)),
       SessionMessageBuilder::Long(12).U32(4, 1234).Bytes(8, relationBytes)},
      {"Alliance", Bytes(BuildAlliance(kAllianceQuery, 2, -1)),
       SessionMessageBuilder::Short(13).U32(4, 4).U32(8, 2).U32(12, 0xFFFFFFFF)},
      {"DropComputer", Bytes(BuildDropComputer(3)), SessionMessageBuilder::Long(14).U32(4, 3)},
      {"PlayerTotals", Bytes(BuildPlayerTotals(4, 1000, 250)),
       SessionMessageBuilder::Short(15).U32(4, 4).U32(8, 1000).U32(12, 250)},
      {"Ping", Bytes(BuildPing(0xABCDEF)), SessionMessageBuilder::Short(16).U32(4, 0xABCDEF)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Hex(c.program), Hex(c.expected)) << c.name;
  // Four bytes up to the end of the count and two for each slot: 4 + 3 * 2 = 10.
  EXPECT_EQ(BuildFreeSlots({1, 2, 3}).size(), 10u);
}

TEST(SessionMessages, RelationBytesAndChatTexts) {
  const struct {
    int32_t relation;
    bool flag;
    // Relations 0, 1 and 2 become 1, 2 and 0, and the flag adds 4: relation 1 with the flag gives
    // 2 + 4 = 6. An unknown relation such as 7 gives 0.
    uint8_t byte;
  } relations[] = {{0, false, 1}, {1, false, 2}, {2, false, 0}, {2, true, 4}, {1, true, 6}, {7, false, 0}};
  for (const auto& r : relations)
    EXPECT_EQ(RelationByte(r.relation, r.flag), r.byte) << r.relation << " " << r.flag;

  const std::string longText(300, 'x');
  // A text of 300 characters is cut to 199, which fill bytes 26 to 224 and leave byte 225 for the
  // terminator. Null recipients are allowed and select nobody.
  const LongSessionMessage chat = BuildChat(longText, nullptr, false);
  const auto read = ReadChat(chat.data(), chat.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, std::string(199, 'x'));
  EXPECT_EQ(chat[225], 0);
  EXPECT_EQ(read->mode, 0);
  // 199 characters without a terminator still read as 199.
  std::vector<uint8_t> full = SessionMessageBuilder::Long(5).Text(26, std::string(199, 'y')).U8(225, 'z');
  EXPECT_EQ(ReadChat(full.data(), full.size())->text, std::string(199, 'y'));
}

TEST(SessionMessages, APayloadShorterThanItsSubtypesFieldsIsNone) {
  // The shortest payload of each subtype: up to its last field (a ping is answered whole).
  const size_t minimum[18] = {0, 276, 9, 9, 276, 226, 5, 0, 8, 8, 196, 14, 264, 16, 8, 16, 16, 2};
  for (uint8_t subtype = 1; subtype <= 17; ++subtype) {
    if (subtype == kSessionFreeSlots)
      continue;
    SCOPED_TRACE(int(subtype));
    std::vector<uint8_t> message = SessionMessageBuilder(subtype, minimum[subtype]);
    EXPECT_TRUE(IsWellFormedSessionMessage(message.data(), message.size()));
    message.pop_back();
    EXPECT_FALSE(IsWellFormedSessionMessage(message.data(), message.size()));
  }
  for (const uint8_t subtype : {uint8_t{0}, uint8_t{18}, uint8_t{255}}) {
    std::vector<uint8_t> message = SessionMessageBuilder::Long(subtype);
    EXPECT_FALSE(IsWellFormedSessionMessage(message.data(), message.size())) << int(subtype);
  }
  std::vector<uint8_t> other = SessionMessageBuilder::Long(1);
  // The subtype and length stay valid; only the first byte, which marks a session message, is
  // wrong.
  other[0] = 3;
  EXPECT_FALSE(IsWellFormedSessionMessage(other.data(), other.size()));

  // Freed slots: the count must fit the payload, and be at least 1.
  std::vector<uint8_t> three = SessionMessageBuilder::FreeSlots({1, 2, 3});
  ASSERT_TRUE(ReadFreeSlots(three.data(), three.size()));
  EXPECT_EQ(*ReadFreeSlots(three.data(), three.size()), (std::vector<uint16_t>{1, 2, 3}));
  // The count says 4, which would need 12 bytes, but the payload has 10. Trusting the count would
  // read past its end.
  std::vector<uint8_t> overstated = SessionMessageBuilder::FreeSlots({1, 2, 3}).U16(2, 4);
  EXPECT_FALSE(IsWellFormedSessionMessage(overstated.data(), overstated.size()));
  EXPECT_FALSE(ReadFreeSlots(overstated.data(), overstated.size()));
  std::vector<uint8_t> none = SessionMessageBuilder::FreeSlots({});
  EXPECT_FALSE(ReadFreeSlots(none.data(), none.size()));
  // Three bytes cut the count at bytes 2 and 3 in half, so it must not be read at all.
  std::vector<uint8_t> frameOnly = SessionMessageBuilder(7, 3);
  EXPECT_FALSE(IsWellFormedSessionMessage(frameOnly.data(), frameOnly.size()));
}

TEST(SessionMessages, ReadersTakeTheFieldsBack) {
  const RelationMatrix relations = SampleRelations();
  const LongSessionMessage table = BuildRelationTable(77, relations);
  const auto readTable = ReadRelationTable(table.data(), table.size());
  ASSERT_TRUE(readTable);
  EXPECT_EQ(readTable->applyTick, 77u);
  EXPECT_EQ(readTable->relations, relations);
  // A reader takes only its own subtype.
  EXPECT_FALSE(ReadSlotTable(table.data(), table.size()));

  const ShortSessionMessage alliance = BuildAlliance(kAllianceBroken, 3, -1);
  const auto readAlliance = ReadAlliance(alliance.data(), alliance.size());
  ASSERT_TRUE(readAlliance);
  EXPECT_EQ(readAlliance->code, kAllianceBroken);
  EXPECT_EQ(readAlliance->requester, 3);
  // -1 travels as 0xFFFFFFFF and has to come back signed.
  EXPECT_EQ(readAlliance->target, -1);

  const ShortSessionMessage totals = BuildPlayerTotals(5, 7, 8);
  EXPECT_EQ(ReadPlayerTotals(totals.data(), totals.size())->money, 8u);
  // The built message is a temporary that lives until the end of the statement, long enough for
  // the reader to use its pointer. 276 and 16 are the sizes of the long and the short message.
  EXPECT_EQ(*ReadPlayerDefeated(BuildPlayerDefeated(-2).data(), 276), -2);
  // The byte sent is set for resuming, the opposite of the builder's argument, and the reader
  // returns that byte: a request to pause reads as false.
  EXPECT_EQ(*ReadPauseRequest(BuildPauseRequest(true).data(), 16), false);
  EXPECT_EQ(*ReadStepPeriod(BuildStepPeriod(9).data(), 16), 9u);
  EXPECT_EQ(*ReadPing(BuildPing(5).data(), 16), 5u);
  EXPECT_EQ(*ReadDropComputer(BuildDropComputer(4).data(), 276), 4);
  const auto take = ReadTakeSlot(BuildTakeSlot(3, false).data(), 276);
  EXPECT_EQ(take->slot, 3);
  EXPECT_FALSE(take->release);
}

} // namespace

} // namespace sessionmessages_tests

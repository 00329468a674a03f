// The transport's payload layouts byte by byte, their size and range checks, and the name filter.
#include "net/packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace net;

TEST(Packets, PlayerJoinedLayoutWithATwentyCharacterName) {
  // The name has exactly 20 characters, so it fills bytes 10 to 29 and leaves no room for a
  // terminator inside the field; byte 30 must then be the zero that ends it.
  PlayerRecord record{0x00010003u, 2, 7, "ABCDEFGHIJKLMNOPQRST"};
  const auto bytes = BuildPlayerJoined(record);
  ASSERT_EQ(bytes.size(), 32u);
  // Numbers are little-endian: the leading 1 takes four bytes, and player id 0x00010003 becomes 03
  // 00 01 00. The computer id and the state follow as single bytes 8 and 9.
  const std::vector<uint8_t> head = {1, 0, 0, 0, 0x03, 0x00, 0x01, 0x00, 2, 7};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), head);
  EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 30), record.name);
  EXPECT_EQ(bytes[30], 0);

  // A reader stops at byte 30 even when the sender wrote a name there.
  auto forged = bytes;
  forged[30] = 'X';
  forged[31] = 'Y';
  const auto parsed = ParsePlayerJoined(forged.data(), forged.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, record.name);
  EXPECT_EQ(parsed->playerId, record.playerId);
  EXPECT_EQ(parsed->computerId, 2);
  EXPECT_EQ(parsed->state, 7);
}

TEST(Packets, ShortNamesArePaddedAndLongOnesCut) {
  const auto shortName = BuildPlayerJoined({1, 1, 0, "Ann"});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortName.data() + 10)), "Ann");
  // "Ann" takes bytes 10 to 12, so the padding has to be zero from byte 13 on.
  for (size_t i = 13; i < 31; ++i)
    EXPECT_EQ(shortName[i], 0) << i;
  const auto longName = BuildPlayerJoined({1, 1, 0, std::string(30, 'z')});
  EXPECT_EQ(ParsePlayerJoined(longName.data(), longName.size())->name, std::string(20, 'z'));
}

TEST(Packets, PlayerJoinedChecksSizeAndComputerId) {
  // 15 is the highest computer id the parser takes. Byte 8 holds it, and raising that byte to 16
  // refuses the whole packet.
  auto bytes = BuildPlayerJoined({5, 15, 0, "a"});
  // The buffer still holds 32 bytes; only the stated size is one short, so the refusal must come
  // from the size argument.
  EXPECT_FALSE(ParsePlayerJoined(bytes.data(), 31));
  EXPECT_TRUE(ParsePlayerJoined(bytes.data(), 32));
  bytes[8] = 16;
  EXPECT_FALSE(ParsePlayerJoined(bytes.data(), 32));
}

TEST(Packets, PlayerLeftLayout) {
  const auto bytes = BuildPlayerLeft({0x00010002u, 0, 2});
  // Four little-endian numbers of four bytes: the type 2, the player id at 4, zeros at 8 and the
  // reason at 12.
  const std::vector<uint8_t> expected = {2, 0, 0, 0, 0x02, 0, 0x01, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
  const auto parsed = ParsePlayerLeft(bytes.data(), bytes.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->playerId, 0x00010002u);
  EXPECT_EQ(parsed->reason, 2u);
  EXPECT_FALSE(ParsePlayerLeft(bytes.data(), 15));
}

TEST(Packets, PlayerListOfOneHasItsFullSize) {
  const auto bytes = BuildPlayerList({{0x00010001u, 0, 0, "Host"}});
  // The size doesn't depend on the number of players: 8 bytes of head plus 32 records of 32 bytes
  // make 1032.
  ASSERT_EQ(bytes.size(), 1032u);
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
  // Unused records carry the leading 1 as well, so all 32 slots start like a player-joined packet.
  for (size_t i = 0; i < 32; ++i)
    EXPECT_EQ(bytes[8 + 32 * i], 1) << "record " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 8 + 10)), "Host");
  const auto parsed = ParsePlayerList(bytes.data(), bytes.size());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].name, "Host");
}

TEST(Packets, PlayerListChecksSizeCountAndIds) {
  std::vector<PlayerRecord> records = {{1, 0, 0, "a"}, {2, 16, 0, "b"}, {3, 3, 1, "c"}};
  auto bytes = BuildPlayerList(records);
  const auto parsed = ParsePlayerList(bytes.data(), bytes.size());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u); // the record naming computer 16 is left out
  EXPECT_EQ((*parsed)[1].name, "c");

  // The size must match exactly: 1031 bytes are refused, and so are 1033 after the push_back.
  EXPECT_FALSE(ParsePlayerList(bytes.data(), 1031));
  bytes.push_back(0);
  EXPECT_FALSE(ParsePlayerList(bytes.data(), bytes.size()));
  bytes.pop_back();
  struct Case {
    uint32_t count;
    bool valid;
  };
  // The count may run from 0 to 32. 0xFFFFFFFF would be -1 in a signed comparison and slip under
  // the upper limit, so it is tried besides 33.
  for (const Case c : {Case{0, true}, Case{32, true}, Case{33, false}, Case{0xFFFFFFFFu, false}}) {
    bytes[4] = static_cast<uint8_t>(c.count);
    bytes[5] = static_cast<uint8_t>(c.count >> 8);
    bytes[6] = static_cast<uint8_t>(c.count >> 16);
    bytes[7] = static_cast<uint8_t>(c.count >> 24);
    EXPECT_EQ(ParsePlayerList(bytes.data(), bytes.size()).has_value(), c.valid) << c.count;
  }
}

TEST(Packets, TickHeaderNeedsTwelveBytes) {
  // Byte 1 is the computer id and bytes 4 to 7 the tick: 10 27 00 00 reads as 0x2710, which is
  // 10000.
  std::vector<uint8_t> tick = {3, 4, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(ParseTickHeader(tick.data(), 11));
  const auto header = ParseTickHeader(tick.data(), 12);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->computerId, 4);
  EXPECT_EQ(header->tick, 10000u);
}

TEST(Packets, ConnectDataAndAnswer) {
  const auto data = BuildConnectData("Player");
  // 20 characters of name and a closing zero, whatever the length of the name given.
  ASSERT_EQ(data.size(), 21u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data())), "Player");
  EXPECT_EQ(data[20], 0);
  EXPECT_EQ(BuildConnectData(std::string(25, 'n'))[20], 0);

  EXPECT_EQ(ReadConnectName(data.data(), data.size()), "Player");
  // Shorter connect data of another client: no more than it holds is read.
  const char three[3] = {'a', 'b', 'c'};
  EXPECT_EQ(ReadConnectName(three, 3), "abc");
  // Without a terminator the reader stops after 20 characters, although the stated size would
  // allow 40.
  const std::string unterminated(40, 'q');
  EXPECT_EQ(ReadConnectName(unterminated.data(), unterminated.size()), std::string(20, 'q'));
  EXPECT_EQ(ReadConnectName(nullptr, 21), "");

  const auto answer = BuildConnectAnswer({kConnectAccepted, 3});
  EXPECT_EQ(answer[0], 1);
  EXPECT_EQ(answer[1], 3);
}

TEST(Packets, FilterPlayerNameKeepsExactlyTheAllowedCharacters) {
  // 11 small and 11 capital accented letters. With 26 + 26 letters, 10 digits and the underscore
  // they make the 85 checked below.
  const std::string accented = "\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9\xFA\xF9\xCC\x8A\xC8\xD8\x8E\xDD\xC1\xCD\xC9\xDA\xD9";
  std::string allowed;
  for (char c = 'A'; c <= 'Z'; ++c)
    allowed += c;
  for (char c = 'a'; c <= 'z'; ++c)
    allowed += c;
  for (char c = '0'; c <= '9'; ++c)
    allowed += c;
  allowed += '_';
  allowed += accented;
  ASSERT_EQ(allowed.size(), 85u);
  int kept = 0;
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool expected = allowed.find(static_cast<char>(b)) != std::string::npos;
    // A refused byte turns into an underscore, while the underscore itself is allowed and stays.
    EXPECT_EQ(FilterPlayerName(one), expected ? one : "_") << "byte " << b;
    // Counts the predicate's own answers, so that it has to agree with the filter on how many
    // bytes pass.
    kept += IsAllowedNameCharacter(static_cast<uint8_t>(b));
  }
  EXPECT_EQ(kept, 85);
  // Each refused character is replaced one for one, so the name keeps its length of 12.
  EXPECT_EQ(FilterPlayerName("Bob the-1st!"), "Bob_the_1st_");
}

TEST(Packets, LowerCaseCopyLowersOnlyAsciiLetters) {
  EXPECT_EQ(LowerCaseCopy("AbZ_09"), "abz_09");
  // The capital accented letters of code page 1250 stay as they are.
  EXPECT_EQ(LowerCaseCopy("\xCC\x8A\xC8"), "\xCC\x8A\xC8");
}

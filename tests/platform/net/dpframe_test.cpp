// The frames and enumeration datagrams: what the writers lay down byte for byte, and readers
// that take exactly that and drop every other length and kind.
#include "platform/net/dpframe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace platform::net {
namespace {

// Chosen so that the little-endian layout reads 1 to 16 in order: 0x04030201 becomes 1, 2, 3, 4,
// then 0x0605 becomes 5, 6 and 0x0807 becomes 7, 8. A swapped field or byte order shows at once in
// the expected bytes.
const GUID kApp = {0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};

TEST(DpFrameTest, ConnectRequestCarriesTheProofNotThePassword) {
  ConnectRequest request;
  request.application = kApp;
  // Values from 0xA0 up cannot be mistaken for the application bytes 1 to 16 before them.
  for (size_t i = 0; i < request.proof.size(); ++i)
    request.proof[i] = static_cast<uint8_t>(0xA0 + i);
  request.connectData = {'A', 'b', 0};
  const std::vector<uint8_t> bytes = WriteConnectRequest(request);
  // The layout is the kind byte 1, the 16 bytes of the application, the proof, a 16-bit
  // little-endian length and the connect data. The 3, 0 below is that length for 'A', 'b' and the
  // zero.
  std::vector<uint8_t> expected = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  expected.insert(expected.end(), request.proof.begin(), request.proof.end());
  expected.insert(expected.end(), {3, 0, 'A', 'b', 0});
  EXPECT_EQ(bytes, expected);
  ConnectRequest back;
  ASSERT_TRUE(ReadConnectRequest(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.application, kApp);
  EXPECT_EQ(back.proof, request.proof);
  EXPECT_EQ(back.connectData, request.connectData);
  EXPECT_EQ(CheckFrame(bytes.data(), bytes.size()), kFrameConnectRequest);

  // Each shorter prefix is tried, from no bytes at all up to one byte missing, so a cut inside any
  // field must be noticed before the field is read.
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(ReadConnectRequest(bytes.data(), cut, back)) << cut;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(ReadConnectRequest(longer.data(), longer.size(), back));
  // CheckFrame answers -1 for a frame to drop and applies the same exact length as the reader, so
  // one surplus byte is enough.
  EXPECT_EQ(CheckFrame(longer.data(), longer.size()), -1);
}

TEST(DpFrameTest, ChallengeFrameIsTheKindAndThirtyTwoBytes) {
  ConnectChallenge challenge;
  for (size_t i = 0; i < challenge.challenge.size(); ++i)
    challenge.challenge[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> bytes = WriteConnectChallenge(challenge);
  ASSERT_EQ(bytes.size(), 33u);
  EXPECT_EQ(bytes[0], kFrameConnectChallenge);
  // The challenge starts at index 1, after the kind, so index 32 holds its last byte, 31.
  EXPECT_EQ(bytes[32], 31);
  EXPECT_EQ(CheckFrame(bytes.data(), bytes.size()), kFrameConnectChallenge);
  ConnectChallenge back;
  ASSERT_TRUE(ReadConnectChallenge(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.challenge, challenge.challenge);
  EXPECT_FALSE(ReadConnectChallenge(bytes.data(), 32, back));
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_EQ(CheckFrame(longer.data(), longer.size()), -1);
}

// HMAC-SHA-256 keyed by the password's UTF-16LE units, against values worked out independently.
TEST(DpFrameTest, PasswordProofIsTheHmacOfTheChallenge) {
  Challenge challenge;
  // A fixed challenge makes the proof repeatable, which the comparison with constants needs;
  // MakeChallenge would give new bytes on each call.
  for (size_t i = 0; i < challenge.size(); ++i)
    challenge[i] = static_cast<uint8_t>(i);
  auto hex = [](const PasswordProof& proof) {
    std::string text;
    // Two hex digits and the terminator that snprintf writes.
    char digits[3];
    for (uint8_t b : proof) {
      std::snprintf(digits, sizeof digits, "%02x", b);
      text += digits;
    }
    return text;
  };
  EXPECT_EQ(hex(ProvePassword(u"pw", challenge)), "55a8ef23fece5eb5171f36e2566206bafe2fffe6e65745273d50fe8c9191a86f");
  // An empty password still yields a full proof, so sessions without a password use the same frame
  // and the same path.
  EXPECT_EQ(hex(ProvePassword(u"", challenge)), "46bad745319b2c8ea2ea84d882f72aaba3708b9c7f4b164d73ef79be090c4022");
  EXPECT_TRUE(SameProof(ProvePassword(u"pw", challenge), ProvePassword(u"pw", challenge)));
  // One letter in another case changes the proof: passwords are compared exactly.
  EXPECT_FALSE(SameProof(ProvePassword(u"pw", challenge), ProvePassword(u"pW", challenge)));

  Challenge other;
  Challenge again;
  ASSERT_TRUE(MakeChallenge(other));
  ASSERT_TRUE(MakeChallenge(again));
  EXPECT_NE(other, again); // a fresh challenge per joiner
  // The same password gives another proof under another challenge, so a proof cannot be used again
  // for a different joiner.
  EXPECT_FALSE(SameProof(ProvePassword(u"pw", challenge), ProvePassword(u"pw", other)));
}

TEST(DpFrameTest, ConnectAnswerLayoutAndLimits) {
  ConnectAnswer answer;
  answer.result = DPNERR_SESSIONFULL;
  answer.player = 0;
  answer.host = kFirstPlayerId;
  answer.reply = {2, 0};
  const std::vector<uint8_t> bytes = WriteConnectAnswer(answer);
  // Kind 2, the result as four little-endian bytes (0x80158610), player 0, host 0x00010001 as 1,
  // 0, 1, 0, the reply length 2, 0 and the two reply bytes. The result and both ids are 32 bits
  // wide.
  const std::vector<uint8_t> expected = {2, 0x10, 0x86, 0x15, 0x80, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 2, 0};
  EXPECT_EQ(bytes, expected);
  ConnectAnswer back;
  ASSERT_TRUE(ReadConnectAnswer(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.result, DPNERR_SESSIONFULL);
  EXPECT_EQ(back.host, kFirstPlayerId);
  EXPECT_EQ(back.reply, answer.reply);

  // A reply length beyond the limit is refused even when the bytes are there.
  answer.reply.assign(kMaxReplyDataSize + 1, 7);
  // The writer does not enforce the limit; the reader does, because it is the side that handles
  // bytes from elsewhere.
  const std::vector<uint8_t> oversized = WriteConnectAnswer(answer);
  EXPECT_FALSE(ReadConnectAnswer(oversized.data(), oversized.size(), back));
}

TEST(DpFrameTest, FrameKindsAndPayloadSizes) {
  const uint8_t payload[] = {4, 1, 0, 0};
  const std::vector<uint8_t> frame = WritePayloadFrame(payload, sizeof payload);
  // A payload frame is the kind byte 0 and then the raw bytes. It has no length field, since the
  // packet's own length already gives the size.
  EXPECT_EQ(frame, (std::vector<uint8_t>{0, 4, 1, 0, 0}));
  EXPECT_EQ(CheckFrame(frame.data(), frame.size()), kFramePayload);
  // The extra byte is the kind, and the zero fill makes it a payload frame. The frame may
  // therefore be kMaxPayloadSize + 1 bytes long, and the byte pushed next is the first one too
  // many.
  std::vector<uint8_t> largest(kMaxPayloadSize + 1, 0);
  EXPECT_EQ(CheckFrame(largest.data(), largest.size()), kFramePayload);
  largest.push_back(0);
  EXPECT_EQ(CheckFrame(largest.data(), largest.size()), -1);
  for (uint8_t kind : {4, 7, 255}) {
    const uint8_t unknown[] = {kind, 1, 2};
    EXPECT_EQ(CheckFrame(unknown, sizeof unknown), -1) << int(kind);
  }
  // The length decides, not the pointer: with 0 bytes there is no kind to read, although the
  // memory behind it holds a valid frame.
  EXPECT_EQ(CheckFrame(frame.data(), 0), -1);
}

TEST(DpFrameTest, EnumerationDatagrams) {
  EnumQuery query{kApp, 0xA1B2C3D4, 12345};
  const std::vector<uint8_t> q = WriteEnumQuery(query);
  // 4 for the mark, 1 for the version, 16 for the application, and 4 each for the nonce and the
  // sender's time.
  ASSERT_EQ(q.size(), 29u);
  EXPECT_EQ(std::string(q.begin(), q.begin() + 4), "MOKQ");
  EXPECT_EQ(q[4], kEnumVersion);
  EXPECT_TRUE(IsEnumQueryDatagram(q.data(), q.size()));
  EnumQuery qBack;
  ASSERT_TRUE(ReadEnumQuery(q.data(), q.size(), qBack));
  EXPECT_EQ(qBack.nonce, 0xA1B2C3D4u);
  EXPECT_EQ(qBack.senderMs, 12345u);
  std::vector<uint8_t> wrongVersion = q;
  wrongVersion[4] = 2;
  // A query of another version is dropped even though its length and other fields are right.
  EXPECT_FALSE(ReadEnumQuery(wrongVersion.data(), wrongVersion.size(), qBack));
  EXPECT_FALSE(ReadEnumQuery(q.data(), q.size() - 1, qBack));

  EnumResponse response;
  response.application = kApp;
  response.nonce = 9;
  response.echoedMs = 77;
  response.instance = {5, 6, 7, {8}};
  response.maxPlayers = 8;
  response.currentPlayers = 3;
  response.flags = DPNSESSION_CLIENT_SERVER | DPNSESSION_REQUIREPASSWORD;
  response.sessionName = u"Sál";
  const std::vector<uint8_t> r = WriteEnumResponse(response);
  // Mark, version, application, nonce and echoed time, then the instance, three 32-bit numbers
  // (both player counts and the flags), a 16-bit name length and three UTF-16 units of 2 bytes
  // each: 65 in all.
  ASSERT_EQ(r.size(), 4 + 1 + 16 + 4 + 4 + 16 + 12 + 2 + 6u);
  EXPECT_FALSE(IsEnumQueryDatagram(r.data(), r.size()));
  EnumResponse rBack;
  ASSERT_TRUE(ReadEnumResponse(r.data(), r.size(), rBack));
  EXPECT_EQ(rBack.instance, response.instance);
  EXPECT_EQ(rBack.sessionName, u"Sál");
  // 0x81 is both flags together, 0x01 for client and server and 0x80 for the password.
  EXPECT_EQ(rBack.flags, 0x81u);
  EXPECT_FALSE(ReadEnumResponse(r.data(), r.size() - 1, rBack));
  // A query is no response although the two begin alike; the mark keeps them apart in both
  // directions.
  EXPECT_FALSE(ReadEnumResponse(q.data(), q.size(), rBack));

  // One unit past the limit is written out in full and then refused on reading, as with the
  // oversized reply of a connect answer.
  response.sessionName.assign(kMaxSessionNameUnits + 1, u'x');
  const std::vector<uint8_t> longName = WriteEnumResponse(response);
  EXPECT_FALSE(ReadEnumResponse(longName.data(), longName.size(), rBack));
}

} // namespace
} // namespace platform::net

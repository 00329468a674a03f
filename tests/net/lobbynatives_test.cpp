// The lobby, game and nick natives as scripts call them, with the registry and the session
// layer installed as the start-up installs them: without a session, on the program's server
// with joiners of the test, and on a client.
#include "fixtures/sessiontest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace lobbynatives_tests {

using namespace net;
using namespace platform::net;
using namespace fixtures::session;
using fixtures::Int;
using fixtures::Text;

namespace {

// Copies a script array into a vector by index. Anything that isn't an array records a test
// failure and comes back empty, so a caller that indexes the result has to check its size first.
// The cast yields null for another kind of object, and both conditions are tested before the array
// is touched.
std::vector<ScriptConstant> Elements(const ScriptConstant& value) {
  std::vector<ScriptConstant> elements;
  auto* array = dynamic_cast<ScriptNormalArray*>(value.objectValue.Get());
  if (value.type != kValueObject || array == nullptr) {
    ADD_FAILURE() << "not an array";
    return elements;
  }
  for (uint32_t i = 0; i < array->Count(); ++i) {
    ScriptConstant element;
    EXPECT_TRUE(array->GetElement(static_cast<int32_t>(i), &element));
    elements.push_back(element);
  }
  return elements;
}

// The indexes of the elements that are Integer 1 (the others must be Integer 0).
std::vector<int> Flags(const ScriptConstant& value) {
  std::vector<int> set;
  const auto elements = Elements(value);
  // EXPECT is used because ASSERT returns without a value and can't stand in a function that
  // returns a vector. The loop is bounded by the real size, so a wrong length is reported and
  // still read within bounds.
  EXPECT_EQ(elements.size(), 16u);
  for (size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i].type, kValueInteger);
    if (elements[i].intValue == 1)
      set.push_back(static_cast<int>(i));
    else
      EXPECT_EQ(elements[i].intValue, 0);
  }
  return set;
}

// Runs each native through a one-line script, so argument counts, defaults and script value types
// go the way a real script call takes them.
class LobbyNativesTest : public SessionTest {
protected:
  ScriptConstant Call(const std::string& call) { return Run("function main() { return " + call + "; }").result; }
  // The session messages of the subtype the program's server sent itself (its requests to its
  // own dispatcher and its copies of what it sends to all).
  std::vector<std::vector<uint8_t>> Sent(uint8_t subtype, size_t count = 1) {
    // Waits on the session for the given number of messages and then keeps those of the subtype.
    // Pass the count when several are expected, as the alliance test does with 3.
    return OfSubtype(TakeWhen(*gNetSession, subtype, count), subtype);
  }
};

TEST_F(LobbyNativesTest, WithoutASessionTheNativesFail) {
  const std::pair<const char*, int32_t> integers[] = {
      {"NetSendStartGame()", 0},       {"NetTakePlayer(2)", 0},
      {"NetToggleAiPlayer(2)", 0},     {"NetRemovePlayer(2)", 0},
      {"NetSetRelation(2, 3, 0)", 0},  {"NetPlayerDefeated(2)", 0},
      {"NetGameFinished({1, 2})", 0},  {"NetSetObserverMessageMode(1)", 0},
      {"NetComputerIdToPlayerId()", -1}, {"NetPlayerIdToComputerId()", -1},
      {"NetComputerIdToPlayerId(0)", -1}, {"NetCreateAlliance()", 0},
      {"NetBreakAlliance()", 0},       {"NetSendAllianceReply(2)", 0},
      {"NetExistsAlliance(2)", 0},     {"NetPing()", 0},
      {"NetKick(1)", 0},               {"NetKick(\"Boss\")", 0},
      // What only forwards answers as its operation does.
      {"NetSetState(3)", 1},           {"NetSendMessage(\"hi\")", 1},
  };
  for (const auto& [call, expected] : integers) {
    SCOPED_TRACE(call);
    ExpectInteger(Call(call), expected);
  }
  EXPECT_TRUE(Elements(Call("NetGetNetworkPlayers()")).empty());
  // Even without a session the answer is a full array of 16 zeros, since Flags checks the length
  // as well.
  EXPECT_TRUE(Flags(Call("NetParseUsersString(\"#1,#2\")")).empty());
  EXPECT_EQ(Call("NetCompleteStringWNick()").stringValue.str(), "");
  // With no nicks to complete from, the line comes back as it was given.
  EXPECT_EQ(Call("NetCompleteStringWNick(\"hi jo\")").stringValue.str(), "hi jo");
}

TEST_F(LobbyNativesTest, SlotsAndTheStartOnTheServer) {
  HostLayer();
  DirectPlayServer* server = LayerServer();
  const auto slot = [&](int i) { return Locked(*server, [&] { return server->mSlotTable[static_cast<size_t>(i)]; }); };
  const std::pair<const char*, int32_t> calls[] = {
      {"NetTakePlayer()", 0},         // slot 0 is no player's
      {"NetTakePlayer(2)", 1},        // take, by default
      {"NetToggleAiPlayer(3)", 1},    // on, by default
      {"NetToggleAiPlayer(2, 0)", 0}, // off frees only the computer player's slot
      {"NetRemovePlayer(4)", 1},
  };
  // The order of the rows matters: slot 2 is taken first, so that switching the computer player
  // off there meets a slot held by a computer and answers 0.
  for (const auto& [call, expected] : calls) {
    SCOPED_TRACE(call);
    ExpectInteger(Call(call), expected);
  }
  // Slot 2 holds 0, the computer id of the server itself, so the refused switch-off left the owner
  // in place.
  EXPECT_EQ(slot(2), 0);
  EXPECT_EQ(slot(3), kSlotComputerPlayer);
  ExpectInteger(Call("NetToggleAiPlayer(3, 0)"), 1);
  EXPECT_EQ(slot(3), kSlotFree);
  // A second argument of 0 gives the slot back.
  ExpectInteger(Call("NetTakePlayer(2, 0)"), 1);
  EXPECT_EQ(slot(2), kSlotFree);
  // Slot 2 is taken again so that the removal has an owner to clear; on a slot already free the
  // last check would prove nothing.
  ExpectInteger(Call("NetTakePlayer(2)"), 1);
  ExpectInteger(Call("NetRemovePlayer(2)"), 1);
  EXPECT_EQ(slot(2), kSlotFree);

  ExpectInteger(Call("NetSetState(7)"), 1);
  EXPECT_EQ(Sent(kSessionSetState)[0][8], 7);
  ExpectInteger(Call("NetPing()"), 1);
  Sent(kSessionPing);
  ExpectInteger(Call("NetSendStartGame()"), 1);
  EXPECT_EQ(Sent(kSessionStartGame).size(), 1u);
}

TEST_F(LobbyNativesTest, RelationsAlliancesAndObserverMode) {
  HostLayer();
  Human(1, 0);
  Human(2, 0);
  // The relation argument: & 3 gives hostile, neutral or allied (3 counting as hostile), bit 2
  // the pair's flag; the request carries the relation byte.
  const std::pair<const char*, uint8_t> relations[] = {
      {"NetSetRelation(2, 5)", 1}, {"NetSetRelation(2, 5, 0)", 0}, {"NetSetRelation(2, 5, 2)", 2},
      {"NetSetRelation(2, 5, 3)", 1}, {"NetSetRelation(2, 5, 6)", 6}, {"NetSetRelation(2, 5, 7)", 5},
  };
  for (const auto& [call, byte] : relations) {
    SCOPED_TRACE(call);
    ExpectInteger(Call(call), 1);
    // Taking the message within each pass leaves the next pass with its own request alone, which
    // the size check of 1 depends on.
    const auto sent = Sent(kSessionSetRelation);
    ASSERT_EQ(sent.size(), 1u);
    // For example, 7 & 3 is 3, which counts as hostile (1), and bit 2 adds 4, giving 5; 6 & 3 is
    // 2, allied, and with the flag stays 6. Without the argument the relation is hostile, 1.
    EXPECT_EQ(sent[0][12], byte);
    EXPECT_EQ(sent[0][13], 1) << "both ways";
  }
  // Player numbers 0 and 16 are refused, one on each side of the valid range.
  ExpectInteger(Call("NetSetRelation(0, 5, 1)"), 0);
  ExpectInteger(Call("NetSetRelation(2, 16, 1)"), 0);

  ExpectInteger(Call("NetPlayerIdToComputerId(2)"), 0);
  // Players 1 and 2 are both on computer 0, and the lookup answers the lower number.
  ExpectInteger(Call("NetComputerIdToPlayerId(0)"), 1);
  // Player 3 was not set up as a human, so there is no computer to name.
  ExpectInteger(Call("NetPlayerIdToComputerId(3)"), -1);
  // Just one direction is set, so the alliance exists from 1 to 2 and not from 2 to 1.
  gGame.Relations[1][2] = kRelationAllied;
  ExpectInteger(Call("NetExistsAlliance(1, 2)"), 1);
  ExpectInteger(Call("NetExistsAlliance(2, 1)"), 0);
  ExpectInteger(Call("NetExistsAlliance(1)"), 0);
  ExpectInteger(Call("NetCreateAlliance(2)"), 1);
  ExpectInteger(Call("NetBreakAlliance(2)"), 1);
  gGame.ConsolePlayer = gGame.PlayerAt(1);
  ExpectInteger(Call("NetSendAllianceReply(2)"), 0);
  ExpectInteger(Call("NetSendAllianceReply(2, 1)"), 1);
  // Four calls lead to three messages: the reply without a second argument answers 0 and sends
  // nothing. The messages are checked in the order of the calls.
  const auto alliances = Sent(kSessionAlliance, 3);
  ASSERT_EQ(alliances.size(), 3u);
  EXPECT_EQ(ReadMessageU32(&alliances[0][4]), static_cast<uint32_t>(kAllianceRequest));
  EXPECT_EQ(ReadMessageU32(&alliances[1][4]), static_cast<uint32_t>(kAllianceBreak));
  EXPECT_EQ(ReadMessageU32(&alliances[2][4]), static_cast<uint32_t>(kAllianceAccept));

  // A mode other than 0 or 1 leaves the mode and answers it.
  ExpectInteger(Call("NetSetObserverMessageMode(5)"), 1);
  // The answer is the mode in force after the call, so setting 0 answers 0, and the call without
  // an argument reads the mode and leaves it alone.
  ExpectInteger(Call("NetSetObserverMessageMode(0)"), 0);
  ExpectInteger(Call("NetSetObserverMessageMode()"), 0);
  EXPECT_EQ(LayerServer()->mObserverMessageMode, 0u);
  ExpectInteger(Call("NetSetObserverMessageMode(1)"), 1);
}

TEST_F(LobbyNativesTest, ChatDefeatsAndTheEnd) {
  HostLayer();
  // Each form sends one line: no argument to nobody listed, one to all, two to the array's
  // computers, three to all with the to-all flag; the text loses its mark-up.
  struct Case {
    const char* call;
    uint8_t mode;
    // The indexes of the recipient flags expected to be 1, not the values given in the script's
    // array.
    std::vector<int> recipients;
    uint8_t toAll;
    const char* text;
  };
  const Case cases[] = {
      {"NetSendMessage()", 1, {}, 0, ""},
      {"NetSendMessage(\"<B>hi</B> all\")", 0, {}, 0, "hi all"},
      {"NetSendMessage(\"two\", {1, 0, \"3\", 0.0, 2.5})", 1, {0, 2, 4}, 0, "two"},
      {"NetSendMessage(\"two\", 5)", 1, {}, 0, "two"},
      {"NetSendMessage(\"three\", {1}, 0)", 0, {}, 1, "three"},
  };
  // The array is read by position, where a value other than zero selects that computer. In {1, 0,
  // "3", 0.0, 2.5} the elements 0, 2 and 4 count, the string among them, which gives {0, 2, 4}. A
  // second argument that is no array selects nobody, and the form with three arguments ignores its
  // list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ExpectInteger(Call(c.call), 1);
    const auto lines = Sent(kSessionChat);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][8], c.mode);
    // The mode is at byte 8, the 16 recipient flags at 9 to 24, the to-all flag at 25 and the
    // zero-terminated text from 26. The count is 0 or 1 because no index is listed twice.
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(lines[0][9 + static_cast<size_t>(i)], std::count(c.recipients.begin(), c.recipients.end(), i)) << i;
    EXPECT_EQ(lines[0][25], c.toAll);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&lines[0][26])), c.text);
  }

  // Exactly one argument.
  ExpectInteger(Call("NetPlayerDefeated(3)"), 1);
  EXPECT_EQ(ReadMessageU32(&Sent(kSessionPlayerDefeated)[0][4]), 3u);
  ExpectInteger(Call("NetPlayerDefeated(3, 4)"), 0);
  ExpectInteger(Call("NetPlayerDefeated()"), 0);
  ExpectInteger(Call("NetGameFinished()"), 0);
  ExpectInteger(Call("NetGameFinished({1}, 2)"), 0);

  // The first 16 elements; a shorter array is padded with 0.
  ExpectInteger(Call("NetGameFinished({2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40})"), 1);
  auto ends = Sent(kSessionGameFinished);
  // The 16 values are 32-bit numbers from byte 4 on. Of the 20 given, the last one carried is 32,
  // and 34 to 40 are dropped.
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(ReadMessageU32(&ends[0][4 + 4 * i]), 2 * (i + 1)) << i;
  ExpectInteger(Call("NetGameFinished({2, 4, 6})"), 1);
  ends = Sent(kSessionGameFinished);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(ReadMessageU32(&ends[0][4 + 4 * i]), i < 3 ? 2 * (i + 1) : 0) << i;
  // A single argument that is no array is still accepted, and all 16 values are sent as 0.
  ExpectInteger(Call("NetGameFinished(7)"), 1);
  ends = Sent(kSessionGameFinished);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(ReadMessageU32(&ends[0][4 + 4 * i]), 0u) << i;
}

TEST_F(LobbyNativesTest, OnAClientTheServersNativesFail) {
  TestHost host({3});
  JoinAsComputer3(host);
  const std::pair<const char*, int32_t> calls[] = {
      {"NetSendStartGame()", 0},   {"NetRemovePlayer(2)", 0},        {"NetToggleAiPlayer(2)", 0},
      {"NetSetRelation(2, 3)", 0}, {"NetPlayerDefeated(2)", 0},      {"NetGameFinished({1})", 0},
      {"NetPing()", 0},            {"NetSetObserverMessageMode(1)", 0}, {"NetKick(0)", 0},
      {"NetKick(\"Boss\")", 0},
  };
  for (const auto& [call, expected] : calls) {
    SCOPED_TRACE(call);
    ExpectInteger(Call(call), expected);
  }
  // A client's slot request goes to the server.
  ExpectInteger(Call("NetTakePlayer(4)"), 1);
  // The request is looked for on the host's server and not on the local session, which shows that
  // it crossed the connection.
  const auto takes = OfSubtype(TakeWhen(*host.server, kSessionTakeSlot), kSessionTakeSlot);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(ReadMessageU32(&takes[0][4]), 4u);
  // Neither the refused calls nor the request may end the session. The cast holds because this
  // test joined as a client.
  EXPECT_FALSE(Locked(*gNetSession, [&] { return static_cast<DirectPlayClient*>(gNetSession.Get())->SessionLost(); }));
}

// ---- nicks ----

class NickNativesTest : public LobbyNativesTest {
protected:
  // Bob joins first as computer 5, then Alice as 2 and John as 3.
  void SetUp() override {
    // The base set-up and the server's session must come first, since the joiners need a bound
    // port to connect to.
    LobbyNativesTest::SetUp();
    HostLayer();
    for (const auto& [name, id] : {std::pair{"Bob", 5}, std::pair{"Alice", 2}, std::pair{"John", 3}}) {
      const auto free = static_cast<uint8_t>(id);
      // Leaving one free id forces the next joiner to get it, so the join order differs from the
      // id order. The trailing 0 makes the lambda return a plain int instead of the container.
      Locked(*LayerServer(), [&] { return LayerServer()->mFreeComputerIds = {free}, 0; });
      clients.push_back(JoinAs(LayerServer()->BoundPort(), name));
      ASSERT_EQ(clients.back()->GetLocalComputerId(), id);
    }
    // Four computers are the server's own, Boss with id 0, and the three joiners. The tests look
    // nicks up in this list, so they must not start before it is complete.
    ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size() == 4; }); }));
  }
  // Indexed by join order and not by computer id: 0 is Bob, 1 is Alice, 2 is John. The references
  // keep the joiners alive for the whole test.
  std::vector<cRefPtr<DirectPlayClient>> clients;
};

TEST_F(NickNativesTest, UserListsNamesAndCompletion) {
  const std::pair<const char*, std::vector<int>> users[] = {
      {"#3", {3}},           {"#", {}},         {"#x", {0}},       {"ALICE", {2}},
      {"alice,bob", {2, 5}}, {"alice, bob", {2}}, {"#1,#20", {1}},  {"bob,,nobody,#-1", {5}},
      {"", {}},              {"Jo", {}},
  };
  // Entries are split at commas and match a whole nick in any case, so "Jo" finds nobody and the
  // space in "alice, bob" spoils the second name. "#1" sets its flag though no computer 1 has
  // joined; "#20" and "#-1" are out of range and dropped; "#x" reads as 0, while a bare "#" gives
  // nothing.
  for (const auto& [text, expected] : users) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Flags(Run("function main(u) { return NetParseUsersString(u); }", {Text(text)}).result), expected);
  }

  const std::pair<const char*, const char*> lines[] = {
      {"hi jo", "hi john"}, {"hi JO", "hi JOhn"}, {"hi ", "hi Boss"}, {"hi zed", "hi zed"},
      {"to al", "to alice"}, {"x,b", "x,boss"} /* Boss, 0, before Bob, 5 */, {"alice", "alice"}, {"J", "John"},
  };
  // The word after the last space or comma is the prefix, compared in any case. What was typed
  // stays and the rest of the nick is added, so "JO" becomes "JOhn". An empty last word matches
  // the first nick, Boss.
  for (const auto& [line, completed] : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run("function main(l) { return NetCompleteStringWNick(l); }", {Text(line)}).result.stringValue.str(),
              completed);
  }
}

TEST_F(NickNativesTest, ThePlayerListIsInComputerIdOrder) {
  // A state other than 0 for Alice shows that the second field comes from the player's own entry.
  Locked(*gNetSession, [&] { return gNetSession->FindPlayer(2)->state = 7, 0; });
  const auto players = Elements(Call("NetGetNetworkPlayers()"));
  const std::tuple<const char*, int32_t, int32_t> expected[] = {{"Boss", 0, 0}, {"Alice", 7, 2}, {"John", 0, 3}, {"Bob", 0, 5}};
  ASSERT_EQ(players.size(), 4u);
  for (size_t i = 0; i < players.size(); ++i) {
    // Each element is itself an array of nick, state and computer id.
    const auto fields = Elements(players[i]);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].stringValue.str(), std::get<0>(expected[i]));
    EXPECT_EQ(fields[1].intValue, std::get<1>(expected[i]));
    EXPECT_EQ(fields[2].intValue, std::get<2>(expected[i]));
  }
}

TEST_F(NickNativesTest, KickByNickOrId) {
  // The client learns of the kick over the connection, so the loss is waited for. The argument is
  // an index into clients, not a computer id.
  const auto lost = [&](size_t client) {
    return WaitFor([&] { return Locked(*clients[client], [&] { return clients[client]->SessionLost(); }); });
  };
  // The refused forms run while all three joiners are still connected: unknown nick, unused id,
  // "#" without a number, a wrong argument count and an array.
  ExpectInteger(Call("NetKick(\"nobody\")"), 0);
  ExpectInteger(Call("NetKick(9)"), 0);
  ExpectInteger(Call("NetKick(\"#\")"), 0);
  ExpectInteger(Call("NetKick()"), 0);
  ExpectInteger(Call("NetKick(5, 2)"), 0);
  ExpectInteger(Call("NetKick({5})"), 0);
  ExpectInteger(Call("NetKick(\"aLiCe\")"), 1);
  EXPECT_TRUE(lost(1));
  // The fraction is cut off, so 5.7 kicks computer 5, Bob, who joined first and is client 0.
  ExpectInteger(Call("NetKick(5.7)"), 1);
  EXPECT_TRUE(lost(0));
  ExpectInteger(Call("NetKick(\"#3\")"), 1);
  EXPECT_TRUE(lost(2));
}

} // namespace

} // namespace lobbynatives_tests

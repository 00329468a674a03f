// Chat routing and the alliance protocol on 127.0.0.1: the program's session as the server (its
// own player on computer 0) or as a client, the other computers joiners and hosts of the test
// whose received messages are read after a ping from the server has followed them.
#include "fixtures/sessionmessagebuilder.h"
#include "fixtures/sessiontest.h"
#include "net/sessionops.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace chatalliance_tests {

using namespace net;
using namespace platform::net;
using namespace fixtures::session;
using fixtures::SessionMessageBuilder;

namespace {

// A chat line as a peer writes it: the author (the server writes it in), mode, recipient flags by computer id, to-all flag, text.
std::vector<uint8_t> Chat(uint8_t mode, std::set<int> recipients, bool toAll, const std::string& text,
                          DPNID author = 0) {
  SessionMessageBuilder chat = SessionMessageBuilder::Long(5);
  chat.U32(4, author).U8(8, mode).U8(25, toAll ? 1 : 0).Text(26, text);
  for (const int id : recipients)
    chat.U8(9 + static_cast<size_t>(id), 1);
  return chat;
}

std::vector<uint8_t> Alliance(int32_t code, int32_t requester, int32_t target) {
  return SessionMessageBuilder::Short(13).U32(4, static_cast<uint32_t>(code)).U32(8, static_cast<uint32_t>(requester)).U32(
      12, static_cast<uint32_t>(target));
}

class ChatAllianceTest : public SessionTest {
protected:
  // The program hosts; One, Two and Three join as computers 1, 2 and 3.
  void HostWithThreeClients() {
    HostLayer();
    for (const char* name : {"One", "Two", "Three"})
      clients.push_back(JoinAs(LayerServer()->BoundPort(), name));
    ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size() == 4; }); }));
    for (size_t i = 0; i < clients.size(); ++i)
      ASSERT_EQ(clients[i]->GetLocalComputerId(), i + 1);
    NetSessionStep();
    Fence();
  }
  // Waits for a message of the subtype on the program's queue and works the queue off.
  void Deliver(uint8_t subtype) {
    ASSERT_TRUE(WaitFor([&] {
      return Locked(*gNetSession, [&] {
        for (const NetBuffer& buffer : gNetSession->mReceivedMessages)
          if (buffer.data.size() >= 2 && buffer.data[1] == subtype)
            return true;
        return false;
      });
    })) << "subtype " << int(subtype);
    NetSessionStep();
  }
  // What each client received of the subtype until a ping the server sent after it; fenced keeps
  // all it received.
  std::vector<std::vector<std::vector<uint8_t>>> Fence(uint8_t subtype = kSessionChat) {
    EXPECT_TRUE(NetPingImpl());
    std::vector<std::vector<std::vector<uint8_t>>> received;
    fenced.clear();
    for (const auto& client : clients) {
      fenced.push_back(TakeWhen(*client, kSessionPing));
      received.push_back(OfSubtype(fenced.back(), subtype));
    }
    return received;
  }
  void SetObservers(const std::set<int>& observers) {
    Locked(*gNetSession, [&] {
      for (const auto& [id, computer] : gNetSession->ConnectedComputers)
        computer->observer = observers.count(id) != 0 ? 1 : 0;
      return 0;
    });
  }
  void SendFrom(int client, const std::vector<uint8_t>& message) {
    ASSERT_EQ(clients[static_cast<size_t>(client)]->Send(message.data(), static_cast<uint32_t>(message.size()), 8), S_OK);
  }
  // The log's chat and alliance events.
  std::string Heard() {
    const std::string log = Log();
    std::string heard;
    size_t start = 0;
    while (start < log.size()) {
      const size_t end = log.find(';', start);
      const std::string entry = log.substr(start, end - start);
      for (const char* kind : {"Message ", "Query ", "Changed "})
        if (entry.rfind(kind, 0) == 0)
          heard += entry + ";";
      start = end == std::string::npos ? log.size() : end + 1;
    }
    return heard;
  }
  uint8_t Relation(int a, int b) {
    return Locked(*gNetSession, [&] { return LayerServer()->mRelations[static_cast<size_t>(a * 16 + b)]; });
  }
  uint8_t Pending(int requester, int asked) {
    return LayerServer()->mPendingAllianceRequests[static_cast<size_t>(requester)][static_cast<size_t>(asked)];
  }

  std::vector<cRefPtr<DirectPlayClient>> clients;
  std::vector<std::vector<std::vector<uint8_t>>> fenced;
};

// ---- chat on the server ----

TEST_F(ChatAllianceTest, TheServerStampsTheAuthorAndRoutesEveryLine) {
  HostWithThreeClients();
  struct Case {
    const char* what;
    int from; // -1 the server's own player, else the client's index
    std::vector<uint8_t> message;
    std::set<int> observers;
    uint32_t observerMode;
    std::set<int> reached; // client indexes
    const char* shown;     // the server's event, or nothing
  };
  const Case cases[] = {
      {"the host to all", -1, Chat(0, {}, false, "hello"), {}, 1, {0, 1, 2}, "Message Boss 0 hello 0;"},
      {"one to 0 and 2", 0, Chat(1, {0, 2}, false, "psst"), {}, 1, {1}, "Message One 1 psst 0;"},
      {"one to itself too", 0, Chat(1, {0, 1, 2}, false, "all"), {}, 1, {0, 1}, "Message One 1 all 0;"},
      {"one to 2 only", 0, Chat(1, {2}, false, "secret"), {}, 1, {1}, ""},
      // The observers, the author among them, as in mode 0 everybody.
      {"an observer confined", 0, Chat(0, {}, false, "boo"), {1, 2}, 1, {0, 1}, ""},
      {"an observer confined, host observing", 0, Chat(0, {}, false, "boo"), {0, 1, 2}, 1, {0, 1}, "Message One 1 boo 0;"},
      {"an observer to all", 0, Chat(0, {}, true, "hear"), {1, 2}, 1, {0, 1, 2}, "Message One 1 hear 1;"},
      {"an observer's list keeps observers", 0, Chat(1, {0, 2, 3}, false, "obs"), {1, 2}, 1, {1}, ""},
      {"observer mode 0", 0, Chat(0, {}, false, "free"), {1, 2}, 0, {0, 1, 2}, "Message One 1 free 0;"},
      {"observer mode 0, a list", 0, Chat(1, {3}, false, "wide"), {1}, 0, {0, 1, 2}, "Message One 1 wide 0;"},
      {"mode 7", 1, Chat(7, {0, 1, 3}, false, "odd"), {}, 1, {}, "Message Two 2 odd 0;"},
  };
  std::string log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetObservers(c.observers);
    LayerServer()->mObserverMessageMode = c.observerMode;
    if (c.from < 0)
      ASSERT_EQ(gNetSession->SendToServer(c.message.data(), 276, 8), S_OK);
    else
      SendFrom(c.from, c.message);
    Deliver(kSessionChat);
    log += c.shown;
    EXPECT_EQ(Heard(), log);
    const auto received = Fence();
    for (size_t i = 0; i < clients.size(); ++i) {
      ASSERT_EQ(received[i].size(), c.reached.count(static_cast<int>(i))) << "client " << i;
      if (received[i].empty())
        continue;
      // Every copy names its author by player id and is the received line's length.
      const DPNID author = c.from < 0 ? gNetSession->GetLocalPlayerId()
                                      : Locked(*gNetSession, [&] {
                                          return gNetSession->FindPlayer(c.from + 1)->playerId;
                                        });
      EXPECT_EQ(ReadMessageU32(&received[i][0][4]), author);
      EXPECT_EQ(received[i][0].size(), 276u);
    }
    // The server never gets a copy of its own.
    EXPECT_TRUE(OfSubtype(TakeWhen(*gNetSession, kSessionPing), kSessionChat).empty());
  }

  // A line in mode 1 gives the script the 16 flags; in mode 0 the Integer 0.
  SetObservers({});
  SendFrom(0, Chat(1, {0, 2}, false, "again"));
  Deliver(kSessionChat);
  const ScriptConstant flags = CallScript("Kept");
  auto* array = dynamic_cast<ScriptNormalArray*>(flags.objectValue.Get());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Count(), 16u);
  for (int32_t i = 0; i < 16; ++i) {
    ScriptConstant element;
    ASSERT_TRUE(array->GetElement(i, &element));
    EXPECT_EQ(element.intValue, i == 0 || i == 2 ? 1 : 0) << i;
  }
  SendFrom(0, Chat(0, {}, false, "plain"));
  Deliver(kSessionChat);
  EXPECT_EQ(CallScript("Kept").type, kValueInteger);
  EXPECT_EQ(CallScript("Kept").intValue, 0);
}

TEST_F(ChatAllianceTest, LongTextsAndMarkUp) {
  HostWithThreeClients();
  // 199 characters arrive whole; the byte after them is always made 0, so a longer text ends
  // there, on the server and in every copy.
  const std::string whole(199, 'w');
  SendFrom(0, Chat(0, {}, false, whole));
  Deliver(kSessionChat);
  EXPECT_NE(Heard().find("Message One 1 " + whole + " 0;"), std::string::npos);
  std::vector<uint8_t> overlong = Chat(0, {}, false, std::string(230, 'x'));
  SendFrom(1, overlong);
  Deliver(kSessionChat);
  EXPECT_NE(Heard().find("Message Two 2 " + std::string(199, 'x') + " 0;"), std::string::npos);
  const auto received = Fence();
  ASSERT_EQ(received[2].size(), 2u);
  EXPECT_EQ(received[2][1][225], 0);
  EXPECT_EQ(received[2][1][226], 'x') << "the bytes after it travel as received";

  SendFrom(2, Chat(0, {}, false, "<B>bold</B> <RGB(255,0,0)>red"));
  Deliver(kSessionChat);
  EXPECT_NE(Heard().find("Message Three 3 bold red 0;"), std::string::npos);
}

// ---- chat on a client ----

TEST_F(ChatAllianceTest, AClientNamesTheAuthorTheServerWroteIn) {
  TestHost host({3});
  JoinAsComputer3(host);
  const DPNID boss = host.server->GetLocalPlayerId();
  Locked(*gNetSession, [&] { return gNetSession->FindPlayer(0)->name = "<B>Boss</B>", 0; });
  Dispatch(Chat(1, {3}, false, "hi <B>you</B>", boss), boss);
  EXPECT_EQ(Heard(), "Message Boss 0 hi you 0;");
  // Byte 225 is made 0 before the text is read.
  Dispatch(Chat(0, {}, true, std::string(250, 'z'), boss), boss);
  EXPECT_EQ(Heard(), "Message Boss 0 hi you 0;Message Boss 0 " + std::string(199, 'z') + " 1;");
  // An author the client does not know shows nothing.
  Dispatch(Chat(0, {}, false, "ghost", boss + 77), boss);
  EXPECT_EQ(Heard().find("ghost"), std::string::npos);
}

// ---- alliances on the server ----

TEST_F(ChatAllianceTest, ARequestIsForwardedAsAQueryToTheAskedComputerOnly) {
  HostWithThreeClients();
  Human(1, 0);
  Human(2, 1);
  Human(3, 2);
  Human(4, 3);
  gGame.ConsolePlayer = gGame.PlayerAt(1);

  SendFrom(0, Alliance(kAllianceRequest, 9, 2));
  Deliver(kSessionAlliance);
  auto received = Fence(kSessionAlliance);
  EXPECT_TRUE(received[0].empty());
  ASSERT_EQ(received[1].size(), 1u);
  EXPECT_EQ(received[1][0], Alliance(kAllianceQuery, 1, 2)) << "the requester written in";
  EXPECT_TRUE(received[2].empty());
  EXPECT_EQ(Pending(1, 2), 1);

  // Between allies or neutrals a request is dropped; so is a break between players who are not
  // allied.
  Locked(*gNetSession, [&] {
    LayerServer()->mRelations[2 * 16 + 4] = 4;
    LayerServer()->mRelations[2 * 16 + 3] = 2;
    return 0;
  });
  SendFrom(0, Alliance(kAllianceRequest, 0, 3));
  Deliver(kSessionAlliance);
  SendFrom(0, Alliance(kAllianceRequest, 0, 2));
  Deliver(kSessionAlliance);
  SendFrom(0, Alliance(kAllianceBreak, 0, 2));
  Deliver(kSessionAlliance);
  received = Fence(kSessionAlliance);
  for (const auto& messages : received)
    EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Pending(1, 3), 0);
  EXPECT_EQ(Relation(2, 3), 2);

  // A computer without a human player, an unknown computer and codes above 7: nothing.
  SendFrom(0, Alliance(kAllianceRequest, 0, 9));
  Deliver(kSessionAlliance);
  SendFrom(0, Alliance(8, 0, 2));
  Deliver(kSessionAlliance);
  received = Fence(kSessionAlliance);
  for (const auto& messages : received)
    EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Heard().find("Changed"), std::string::npos);
}

TEST_F(ChatAllianceTest, TheAskedHostsScriptAnswers) {
  HostWithThreeClients();
  Human(1, 0);
  Human(2, 1);
  Human(3, 2);
  gGame.ConsolePlayer = gGame.PlayerAt(1);
  const auto settle = [&] {
    // The answer, the relation change and the announcement pass through the server's own queue.
    StepUntil([&] { return Heard().find("Changed") != std::string::npos; });
  };

  // 1 accepts: the host's own SetRelation, a RelationTable, both ways allied with the vision bit.
  CallScript("Answer", {fixtures::Int(1)});
  SendFrom(0, Alliance(kAllianceRequest, 0, 0));
  settle();
  EXPECT_EQ(Heard(), "Query 2;Changed 2 1 1;");
  StepUntil([&] { return Relation(2, 1) == 4; });
  EXPECT_EQ(Relation(1, 2), 4);
  EXPECT_EQ(Pending(1, 0), 0);
  auto created = Fence(kSessionAlliance);
  for (const auto& messages : created) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Alliance(kAllianceCreated, 1, 0));
  }
  EXPECT_FALSE(OfSubtype(fenced[2], kSessionRelationTable).empty());

  // A break of allies makes both hostile.
  CallScript("Answer", {fixtures::Int(0)});
  SendFrom(0, Alliance(kAllianceBreak, 0, 0));
  StepUntil([&] { return Heard().find("Changed 2 1 3;") != std::string::npos; });
  StepUntil([&] { return Relation(2, 1) == 1 && Relation(1, 2) == 1; });
  Fence(kSessionAlliance);

  // 2 refuses: the relations stay.
  CallScript("Answer", {fixtures::Int(2)});
  SendFrom(1, Alliance(kAllianceRequest, 0, 0));
  StepUntil([&] { return Heard().find("Changed 3 1 2;") != std::string::npos; });
  EXPECT_EQ(Relation(3, 1), 1);
  EXPECT_EQ(Pending(2, 0), 0);
  for (const auto& messages : Fence(kSessionAlliance)) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Alliance(kAllianceRefused, 2, 0));
  }

  // 0 answers nothing now: the request waits for the script's later reply.
  CallScript("Answer", {fixtures::Int(0)});
  const std::string before = Heard();
  SendFrom(1, Alliance(kAllianceRequest, 0, 0));
  StepUntil([&] { return Heard().size() > before.size(); });
  EXPECT_EQ(Heard(), before + "Query 3;");
  EXPECT_EQ(Pending(2, 0), 1);
  for (const auto& messages : Fence(kSessionAlliance))
    EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(NetSendAllianceReplyImpl(3, true));
  StepUntil([&] { return Heard().find("Changed 3 1 1;") != std::string::npos; });
  StepUntil([&] { return Relation(3, 1) == 4 && Relation(1, 3) == 4; });
}

TEST_F(ChatAllianceTest, OnlyThePendingRequestsAskedComputerAnswers) {
  HostWithThreeClients();
  Human(1, 0);
  Human(2, 1);
  Human(3, 2);
  Human(4, 3);
  gGame.ConsolePlayer = gGame.PlayerAt(1);

  // An accept with nothing pending changes nothing and is not announced.
  SendFrom(1, Alliance(kAllianceAccept, 1, 2));
  Deliver(kSessionAlliance);
  for (const auto& messages : Fence(kSessionAlliance))
    EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Relation(2, 3), 1);

  // One asks Two; Three forges Two's accept (its own id in the answer's field does not count).
  SendFrom(0, Alliance(kAllianceRequest, 0, 2));
  Deliver(kSessionAlliance);
  Fence(kSessionAlliance);
  ASSERT_EQ(Pending(1, 2), 1);
  SendFrom(2, Alliance(kAllianceAccept, 1, 2));
  Deliver(kSessionAlliance);
  SendFrom(2, Alliance(kAllianceRefuse, 1, 2));
  Deliver(kSessionAlliance);
  for (const auto& messages : Fence(kSessionAlliance))
    EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Pending(1, 2), 1);
  EXPECT_EQ(Relation(2, 3), 1);

  // Two's own accept makes the alliance; the server hears of it from its own player.
  SendFrom(1, Alliance(kAllianceAccept, 1, 7));
  StepUntil([&] { return Heard().find("Changed 2 3 1;") != std::string::npos; });
  StepUntil([&] { return Relation(2, 3) == 4 && Relation(3, 2) == 4; });
  EXPECT_EQ(Pending(1, 2), 0);
  for (const auto& messages : Fence(kSessionAlliance)) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Alliance(kAllianceCreated, 1, 2));
  }

  // What the server tells, a client cannot tell the server.
  const std::string before = Heard();
  for (const int32_t code : {kAllianceQuery, kAllianceCreated, kAllianceRefused, kAllianceBroken}) {
    SendFrom(0, Alliance(code, 1, 0));
    Deliver(kSessionAlliance);
  }
  EXPECT_EQ(Heard(), before);
}

// ---- alliances on a client ----

TEST_F(ChatAllianceTest, AClientAnswersItsQueryAndHearsTheOutcome) {
  TestHost host({3});
  JoinAsComputer3(host);
  Human(1, 0);
  Human(2, 3);
  Human(5, 3); // the highest slot of a computer is its human player
  gGame.ConsolePlayer = gGame.PlayerAt(5);
  const DPNID boss = host.server->GetLocalPlayerId();

  CallScript("Answer", {fixtures::Int(2)});
  Dispatch(Alliance(kAllianceQuery, 0, 3), boss);
  EXPECT_EQ(Heard(), "Query 1;");
  const auto answers = OfSubtype(TakeWhen(*host.server, kSessionAlliance), kSessionAlliance);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Alliance(kAllianceRefuse, 0, 3));

  // A query for another computer's player, or from a computer without one: no event.
  gGame.ConsolePlayer = gGame.PlayerAt(1);
  Dispatch(Alliance(kAllianceQuery, 0, 3), boss);
  gGame.ConsolePlayer = gGame.PlayerAt(5);
  Dispatch(Alliance(kAllianceQuery, 9, 3), boss);
  EXPECT_EQ(Heard(), "Query 1;");

  // The outcomes, on every computer; the server's requests mean nothing here.
  Dispatch(Alliance(kAllianceCreated, 0, 3), boss);
  Dispatch(Alliance(kAllianceRefused, 3, 0), boss);
  Dispatch(Alliance(kAllianceBroken, 0, 3), boss);
  Dispatch(Alliance(kAllianceBroken, 0, 9), boss);
  for (const int32_t code : {0, 1, 2, 3, 8})
    Dispatch(Alliance(code, 0, 3), boss);
  EXPECT_EQ(Heard(), "Query 1;Changed 1 5 1;Changed 5 1 2;Changed 1 5 3;");
}

} // namespace

} // namespace chatalliance_tests

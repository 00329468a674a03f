// Tests of the link graph: list upkeep, unlinking, and the dependency-order walk.
#include "utils/linkgraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A node that writes its name into the walk's log and answers its id.
class NamedNode : public cLinkNode {
public:
  NamedNode(std::string name, int id, int32_t capacity = 4)
      : cLinkNode(capacity, capacity), mName(std::move(name)), mId(id) {}
  int Visit(void* argument) override {
    static_cast<std::vector<std::string>*>(argument)->push_back(mName);
    return mId;
  }

private:
  std::string mName;
  int mId;
};

using Log = std::vector<std::string>;

TEST(LinkGraphLists, LinkFromFillsBothListsInOrder) {
  NamedNode a("A", 1), b("B", 2), c("C", 3);
  EXPECT_EQ(b.LinkFrom(&a), &a);
  c.LinkFrom(&a);
  c.LinkFrom(&b);
  EXPECT_EQ(a.Outgoing(), (std::vector<cLinkNode*>{&b, &c}));
  EXPECT_EQ(b.Incoming(), (std::vector<cLinkNode*>{&a}));
  EXPECT_EQ(c.Incoming(), (std::vector<cLinkNode*>{&a, &b}));
  EXPECT_EQ(a.IncomingCount(), 0);
  EXPECT_EQ(c.OutgoingCount(), 0);
  EXPECT_EQ(a.AddOutgoing(&a), 2);
  EXPECT_EQ(a.AddIncoming(&c), 0);
  a.UnlinkAll(); // the half link to C must go while C lives
}

TEST(LinkGraphLists, RemoveTakesTheFirstOccurrenceOnly) {
  NamedNode a("A", 1), b("B", 2), c("C", 3);
  a.AddOutgoing(&b);
  a.AddOutgoing(&c);
  a.AddOutgoing(&b);
  a.RemoveOutgoing(&b);
  EXPECT_EQ(a.Outgoing(), (std::vector<cLinkNode*>{&c, &b}));
  a.RemoveOutgoing(&a); // not in the list
  EXPECT_EQ(a.Outgoing(), (std::vector<cLinkNode*>{&c, &b}));

  // A link added twice, removed once, leaves one.
  c.LinkFrom(&b);
  c.LinkFrom(&b);
  c.RemoveIncoming(&b);
  EXPECT_EQ(c.Incoming(), (std::vector<cLinkNode*>{&b}));
  a.UnlinkAll(); // half links go while their other ends live
  b.UnlinkAll();
}

TEST(LinkGraphLists, ListsGrowBeyondTheirCapacity) {
  NamedNode hub("hub", 0, 1);
  std::vector<std::unique_ptr<NamedNode>> leaves;
  for (int i = 0; i < 50; ++i) {
    leaves.push_back(std::make_unique<NamedNode>("leaf", i, 1));
    leaves.back()->LinkFrom(&hub);
    hub.LinkFrom(leaves.back().get());
  }
  ASSERT_EQ(hub.OutgoingCount(), 50);
  ASSERT_EQ(hub.IncomingCount(), 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(hub.Outgoing()[i], leaves[i].get());
    EXPECT_EQ(hub.Incoming()[i], leaves[i].get());
  }
}

TEST(LinkGraphLists, UnlinkAllTakesTheNodeOutOfEveryNeighbour) {
  NamedNode a("A", 1), b("B", 2), c("C", 3), d("D", 4);
  b.LinkFrom(&a);
  b.LinkFrom(&a); // twice: both go
  a.LinkFrom(&c);
  d.LinkFrom(&c);
  a.LinkFrom(&a); // to itself
  a.UnlinkAll();
  EXPECT_EQ(a.OutgoingCount(), 0);
  EXPECT_EQ(a.IncomingCount(), 0);
  EXPECT_EQ(b.IncomingCount(), 0);
  EXPECT_EQ(c.Outgoing(), (std::vector<cLinkNode*>{&d}));
  EXPECT_EQ(d.Incoming(), (std::vector<cLinkNode*>{&c}));
}

TEST(LinkGraphLists, DestroyedNodeLeavesNoPointerBehind) {
  NamedNode a("A", 1), c("C", 3);
  {
    NamedNode b("B", 2);
    b.LinkFrom(&a);
    c.LinkFrom(&b);
  }
  EXPECT_EQ(a.OutgoingCount(), 0);
  EXPECT_EQ(c.IncomingCount(), 0);
  Log log;
  EXPECT_EQ(WalkLinkGraph(1, &a, &log), 1); // would touch the dead node if it were still linked
  EXPECT_EQ(log, Log{"A"});
}

TEST(LinkGraphWalk, ChainInOrder) {
  NamedNode a("A", 1), b("B", 2), c("C", 3);
  b.LinkFrom(&a);
  c.LinkFrom(&b);
  Log log;
  EXPECT_EQ(WalkLinkGraph(1, &a, &log), 3);
  EXPECT_EQ(log, (Log{"A", "B", "C"}));
}

TEST(LinkGraphWalk, DiamondVisitsTheJoinOnceAfterBothBranches) {
  NamedNode a("A", 1), b("B", 2), c("C", 3), d("D", 4), e("E", 5);
  b.LinkFrom(&a);
  c.LinkFrom(&a);
  e.LinkFrom(&c); // a longer branch: D still waits for B and C, not for E
  d.LinkFrom(&b);
  d.LinkFrom(&c);
  Log log;
  WalkLinkGraph(1, &a, &log);
  EXPECT_EQ(log, (Log{"A", "B", "C", "E", "D"}));
  EXPECT_EQ(d.Arrivals(), 2);
  EXPECT_EQ(d.WalkStamp(), 1u);
}

TEST(LinkGraphWalk, UnreachablePredecessorBlocksWhatIsBehind) {
  NamedNode a("A", 1), b("B", 2), c("C", 3), x("X", 9);
  b.LinkFrom(&a);
  b.LinkFrom(&x);
  c.LinkFrom(&b);
  Log log;
  // The last node taken (B) is not visited: the result is A's.
  EXPECT_EQ(WalkLinkGraph(1, &a, &log), 1);
  EXPECT_EQ(log, Log{"A"});
  EXPECT_EQ(b.Arrivals(), 1);
  EXPECT_EQ(c.WalkStamp(), 0u);
}

TEST(LinkGraphWalk, StartWaitingForPredecessorsVisitsNothing) {
  NamedNode a("A", 1), x("X", 9), b("B", 2), c("C", 3);
  b.LinkFrom(&a);
  b.LinkFrom(&x);
  c.LinkFrom(&b);
  Log log;
  EXPECT_EQ(WalkLinkGraph(1, &b, &log), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(c.WalkStamp(), 0u);
  EXPECT_EQ(WalkLinkGraph(2, nullptr, &log), 0);

  // Being taken as the start is the first arrival, so a start with a single incoming link has
  // all it waits for.
  NamedNode p("P", 4), q("Q", 5);
  q.LinkFrom(&p);
  EXPECT_EQ(WalkLinkGraph(3, &q, &log), 5);
  EXPECT_EQ(log, Log{"Q"});
}

TEST(LinkGraphWalk, NewStampWalksAgainReusedStampDoesNot) {
  NamedNode a("A", 1), b("B", 2), c("C", 3);
  b.LinkFrom(&a);
  c.LinkFrom(&b);
  Log log;
  WalkLinkGraph(7, &a, &log);
  WalkLinkGraph(8, &a, &log);
  EXPECT_EQ(log, (Log{"A", "B", "C", "A", "B", "C"}));

  log.clear();
  EXPECT_EQ(WalkLinkGraph(8, &a, &log), 1);
  EXPECT_EQ(log, Log{"A"}); // A has no incoming links and is visited whatever the stamp
  EXPECT_EQ(b.Arrivals(), 2);
}

TEST(LinkGraphWalk, QueueHoldsMoreThanFourHundredWaitingNodes) {
  constexpr int kFan = 1000;
  NamedNode source("source", 1, 1), sink("sink", 2, 1);
  std::vector<std::unique_ptr<NamedNode>> middle;
  for (int i = 0; i < kFan; ++i) {
    middle.push_back(std::make_unique<NamedNode>("m" + std::to_string(i), 10 + i, 1));
    middle.back()->LinkFrom(&source);
    sink.LinkFrom(middle.back().get());
  }
  Log log;
  EXPECT_EQ(WalkLinkGraph(1, &source, &log), 2);
  ASSERT_EQ(log.size(), static_cast<size_t>(kFan + 2));
  EXPECT_EQ(log.front(), "source");
  for (int i = 0; i < kFan; ++i)
    EXPECT_EQ(log[1 + i], "m" + std::to_string(i));
  EXPECT_EQ(log.back(), "sink");
}

TEST(LinkGraphWalk, CycleEndsAndBaseVisitAnswersZero) {
  cLinkNode a(1, 1), b(1, 1);
  b.LinkFrom(&a);
  a.LinkFrom(&b);
  EXPECT_EQ(WalkLinkGraph(1, &a, nullptr), 0);
  EXPECT_EQ(a.Arrivals(), 2); // reached again through B, beyond its one incoming link
  EXPECT_EQ(b.Arrivals(), 1);
}

} // namespace

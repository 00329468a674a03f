// The building-site search: requests, start sides, the ring walk with its budget, giving up,
// leaving the map, probing and resuming past a found site.
#include "playertables.h"

#include "SGO/mapcoord.h"
#include "SGO/objekty.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The cells the site test was asked about, and the one cell that passes.
std::vector<MapCoord> sTested;
MapCoord sPassing{-100, -100};
BuildingRequestContext sContext;

bool RecordingTest(const MapCoord* cell, const BuildingRequestContext* context) {
  sTested.push_back(*cell);
  sContext = *context;
  return *cell == sPassing;
}

struct SiteSearchTest : PlayerTablesTest {
  void SetUp() override {
    PlayerTablesTest::SetUp();
    gWorld.mapa.W = 100;
    gWorld.mapa.H = 100;
    sTested.clear();
    sPassing = MapCoord{-100, -100};
  }
  void TearDown() override {
    gWorld.mapa.W = gWorld.mapa.H = 0;
    PlayerTablesTest::TearDown();
  }
  BuildingPositionGenerator generator;
};

TEST_F(SiteSearchTest, ARepeatedRunningRequestNearTheCentreGoesOn) {
  cRefPtr<cPlayer> owner = AdoptRef(new cPlayer);
  cRefPtr<cTown> home = AdoptRef(new cTown);
  cPlayer* player = owner.Get();
  cTown* town = home.Get();
  generator.SetRequest(5, 50, 50, player, town, 0.0f);
  EXPECT_EQ(generator.state, 1);
  EXPECT_EQ(generator.ringSize, 1);
  EXPECT_EQ(generator.side, -1);
  EXPECT_EQ(generator.centre, (MapCoord{50, 50}));
  generator.ringSize = 9; // the walk has gone on

  int32_t a = 0, b = 0;
  GridDelta(53, 52, 50, 50, a, b);
  ASSERT_LE(a * a + b * b, 25);
  generator.SetRequest(5, 53, 52, player, town, 0.0f);
  EXPECT_EQ(generator.ringSize, 9) << "within 25 of the centre";
  EXPECT_EQ(generator.centre, (MapCoord{50, 50}));

  struct Change {
    int32_t type, x, y;
    cTown* town;
    int32_t state;
  };
  for (const Change& c : {Change{6, 50, 50, town, 1}, Change{5, 50, 70, town, 1}, Change{5, 50, 50, nullptr, 1},
                          Change{5, 50, 50, town, 2}}) {
    generator.SetRequest(5, 50, 50, player, town, 0.0f);
    generator.ringSize = 9;
    generator.state = c.state;
    generator.foundSite = {3, 3};
    generator.SetRequest(c.type, c.x, c.y, player, c.town, 0.0f);
    EXPECT_EQ(generator.ringSize, 1) << c.type << " " << c.y << " " << c.state;
    EXPECT_EQ(generator.foundSite, (MapCoord{}));
    EXPECT_EQ(generator.state, 1);
  }
}

TEST_F(SiteSearchTest, RingsStartAtTheCornerFacingTheNearestEdges) {
  struct Case {
    int32_t x, y;
    int32_t startSide;
    bool turning;
  };
  for (const Case& c : {Case{50, 90, 0, false}, Case{80, 90, 0, true}, Case{50, 10, 3, false},
                        Case{20, 10, 3, true}, Case{5, 10, 2, false}, Case{3, 95, 2, true}}) {
    generator.SetRequest(1, c.x, c.y, nullptr, nullptr, 0.0f);
    EXPECT_EQ(generator.startSide, c.startSide) << c.x << ", " << c.y;
    EXPECT_EQ(generator.turning, c.turning) << c.x << ", " << c.y;
  }
}

TEST_F(SiteSearchTest, TheFirstRingTestsTheCentreFourTimesForNothingAndMarginsCostOne) {
  generator.SetRequest(1, 50, 50, nullptr, nullptr, 0.0f);
  int32_t budget = 10;
  EXPECT_FALSE(generator.Step(budget, RecordingTest, sContext, false, false));
  // Four tests of the centre, the second ring's start, then its first inner cell costs 10.
  ASSERT_EQ(sTested.size(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(sTested[static_cast<size_t>(i)], (MapCoord{50, 50}));
  EXPECT_EQ(sTested[4], generator.ringStart);
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(generator.ringSize, 3);
  EXPECT_EQ(generator.steps, 1);

  // The next call tests the cell it stands on first.
  const MapCoord standing = generator.current;
  sTested.clear();
  budget = 1;
  generator.Step(budget, RecordingTest, sContext, false, false);
  ASSERT_FALSE(sTested.empty());
  EXPECT_EQ(sTested[0], standing);

  // In the top margin the second ring's eight cells cost 1 each; only its corners are tested.
  sTested.clear();
  generator.SetRequest(1, 50, 3, nullptr, nullptr, 0.0f);
  budget = 8;
  EXPECT_FALSE(generator.Step(budget, RecordingTest, sContext, false, false));
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(generator.ringSize, 3);
  EXPECT_EQ(generator.side, 3);
  EXPECT_EQ(generator.steps, 2);
  EXPECT_EQ(sTested.size(), 8u) << "four of the centre, one per corner of the second ring";
}

TEST_F(SiteSearchTest, ContinueGoesOnUpToRingTwoHundredFiftyThenDropsTheRequestOnce) {
  gWorld.mapa.W = gWorld.mapa.H = 512;
  generator.SetRequest(2, 256, 256, nullptr, nullptr, 0.0f);
  int32_t calls = 0;
  while (generator.Continue(0)) {
    EXPECT_LE(generator.ringSize, 250);
    ASSERT_LT(++calls, 1000);
  }
  EXPECT_GT(calls, 10);
  EXPECT_GT(generator.ringSize, 250);
  EXPECT_EQ(generator.state, 3);
  EXPECT_EQ(generator.type, 0);
  EXPECT_EQ(generator.foundSite, (MapCoord{}));
  const MapCoord at = generator.current;
  EXPECT_FALSE(generator.Continue(0));
  EXPECT_FALSE(generator.Probe(0));
  EXPECT_EQ(generator.current, at) << "a dropped request walks no more";
}

TEST_F(SiteSearchTest, ARingWhollyOffTheMapEndsTheWalk) {
  generator.SetRequest(1, -50, -50, nullptr, nullptr, 0.0f);
  int32_t budget = 10000;
  EXPECT_FALSE(generator.Step(budget, RecordingTest, sContext, false, false));
  EXPECT_EQ(generator.ringSize, 1001);
  sTested.clear();
  EXPECT_FALSE(generator.Step(budget, RecordingTest, sContext, false, false));
  EXPECT_TRUE(sTested.empty()) << "every later call returns at once";
  EXPECT_FALSE(generator.Continue(0));
  EXPECT_EQ(generator.state, 3);
}

TEST_F(SiteSearchTest, TheDistanceLimitGivesUpAtTheStartOfACall) {
  generator.SetRequest(1, 50, 50, nullptr, nullptr, 1.0f);
  EXPECT_TRUE(generator.Continue(0)) << "the first call walks from the centre";
  EXPECT_FALSE(generator.Continue(0));
  EXPECT_EQ(generator.state, 3);
  EXPECT_EQ(generator.type, 0);
}

TEST_F(SiteSearchTest, ProbeMovesTheWalkAndStoresNothingAndStartResumesPastTheSite) {
  // The search's own calls ask the computer player's site test, which no cell of this map
  // passes (the request names no player): a probe walks on and stores nothing.
  generator.SetRequest(7, 50, 50, nullptr, nullptr, 0.0f);
  EXPECT_TRUE(generator.Probe(9));
  EXPECT_EQ(generator.state, 1);
  EXPECT_EQ(generator.foundSite, (MapCoord{}));
  EXPECT_GT(generator.ringSize, 3) << "the walk moved";

  // A site found by the walk: Start moves one step past it without testing it.
  generator.SetRequest(7, 50, 80, nullptr, nullptr, 0.0f);
  EXPECT_EQ(generator.ringSize, 1) << "a new centre starts a new search";
  int32_t budget = 10;
  generator.Step(budget, RecordingTest, sContext, true, false);
  sPassing = generator.current;
  budget = 10;
  EXPECT_TRUE(generator.Step(budget, RecordingTest, sContext, false, false));
  EXPECT_EQ(generator.state, 2);
  EXPECT_EQ(generator.foundSite, sPassing);
  EXPECT_FALSE(generator.Continue(0)) << "a found search is over";
  generator.Start(0);
  EXPECT_EQ(generator.state, 1);
  EXPECT_NE(generator.current, sPassing);
  EXPECT_TRUE(generator.Continue(0)) << "the walk goes on from there";

  generator.state = 3;
  generator.Start(0);
  EXPECT_EQ(generator.state, 3) << "a search given up stays so";
}

} // namespace

#include "SGO/mapa.h"
#include "fixtures/buildpaths.h"
#include "fixtures/toolrun.h"
#include "fixtures/unitscenario.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace unitdeterminism_tests {
namespace {

using namespace fixtures;

// Runs the scenario in two processes of the scenario tool, which must both print one digest line
// per update, the same lines.
ToolRun RunScenarioProgram(const TempDirectory& dir, const std::string& scenario) {
  return RunInDirectory(dir, std::string("'") + buildpaths::kUnitScenario + "' " + scenario);
}

void ExpectTwoProcessesAlike(const std::string& scenario, int lines) {
  TempDirectory dir;
  const ToolRun first = RunScenarioProgram(dir, scenario);
  const ToolRun second = RunScenarioProgram(dir, scenario);
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(std::count(first.output.begin(), first.output.end(), '\n'), lines);
  EXPECT_EQ(first.output, second.output);
}

// The scenario must really move its units and make decisions, or equal runs prove nothing.
void ExpectActivity(const ScenarioRun& run) {
  ASSERT_GE(run.updates.size(), 200u);
  const UpdateSnapshot& first = run.updates.front();
  const UpdateSnapshot& last = run.updates.back();
  int32_t moved = 0;
  for (size_t i = 0; i < first.units.size() && i < last.units.size(); ++i)
    if (first.units[i].simulated[0].second != last.units[i].simulated[0].second ||
        first.units[i].simulated[1].second != last.units[i].simulated[1].second)
      ++moved;
  EXPECT_GE(moved, 10);
  size_t walkRecords = 0;
  for (const UpdateSnapshot& u : run.updates)
    for (const SyncEntry& e : u.checkPoints)
      walkRecords += e.line == 9457 ? 1 : 0;
  EXPECT_GT(walkRecords, 1000u);
}

TEST(UnitDeterminismTest, TwoRunsInOneProcessMatchUpdateByUpdate) {
  const ScenarioRun a = RunScenario(CrossingScenario());
  ExpectActivity(a);
  const ScenarioRun b = RunScenario(CrossingScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
}

TEST(UnitDeterminismTest, ADifferenceNamesTheUpdateTheSlotAndTheField) {
  Scenario scenario = CrossingScenario();
  scenario.updates = 12;
  const ScenarioRun a = RunScenario(scenario);
  ScenarioRun b = a;
  b.updates[7].units[2].simulated[4].second += 1;
  const std::string expected = "update 7 slot " + std::to_string(a.updates[7].units[2].slot) + " field offsetV";
  EXPECT_EQ(FirstDifference(a, b).substr(0, expected.size()), expected);
  ScenarioRun c = a;
  c.updates[9].checkPoints[3].value ^= 1;
  EXPECT_NE(FirstDifference(a, c).find("update 9 field check point"), std::string::npos);
}

TEST(UnitDeterminismTest, TheSecondComputerReplaysTheTickMessagesAlike) {
  const ScenarioRun simulated = RunScenario(CrossingScenario(), true);
  ExpectActivity(simulated);
  size_t sent = 0;
  for (const std::string& m : simulated.messages)
    sent += m.size() > 2 ? 1 : 0;
  EXPECT_GT(sent, 100u);
  const ScenarioRun replayed = RunScenario(CrossingScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
}

// Each process starts from a new program's state, which a test binary that ran other tests no
// longer has: the two processes are compared with each other.
TEST(UnitDeterminismTest, TwoProcessesPrintTheSameUpdates) {
  ExpectTwoProcessesAlike("crossing", 200);
}

// The battle must really fight: blows and shots land, soldiers fall and die.
void ExpectFighting(const ScenarioRun& run) {
  ASSERT_EQ(run.updates.size(), 160u);
  size_t blows = 0, volleys = 0;
  for (const UpdateSnapshot& u : run.updates)
    for (const SyncEntry& e : u.checkPoints) {
      blows += e.line == 4459 ? 1 : 0;
      volleys += e.line == 4428 && e.value != 0 ? 1 : 0;
    }
  EXPECT_GT(blows, 20u);
  EXPECT_GT(volleys, 10u);
  EXPECT_LT(run.updates.back().units.size(), run.updates.front().units.size()) << "some soldiers died";
  size_t withShots = 0;
  for (const UpdateSnapshot& u : run.updates)
    withShots += u.shots.empty() ? 0 : 1;
  EXPECT_GT(withShots, 0u);
}

TEST(UnitDeterminismTest, ABattleOfFightersAndArchersRepeatsUpdateByUpdate) {
  const ScenarioRun a = RunScenario(BattleScenario());
  ExpectFighting(a);
  const ScenarioRun b = RunScenario(BattleScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
}

TEST(UnitDeterminismTest, TheSecondComputerReplaysTheBattleAlike) {
  const ScenarioRun simulated = RunScenario(BattleScenario(), true);
  ExpectFighting(simulated);
  const ScenarioRun replayed = RunScenario(BattleScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
}

TEST(UnitDeterminismTest, TwoProcessesPrintTheSameBattle) {
  ExpectTwoProcessesAlike("battle", 160);
}

// The siege burns and explodes its building: fires are started, the building explodes once and
// leaves the unit table, and its ruin lies among the shots.
void ExpectSiege(const ScenarioRun& run) {
  ASSERT_EQ(run.updates.size(), 160u);
  size_t fires = 0, explosions = 0, buildingHits = 0;
  for (const UpdateSnapshot& u : run.updates)
    for (const SyncEntry& e : u.checkPoints) {
      fires += e.line == 5811 ? 1 : 0;
      explosions += e.line == 5830 ? 1 : 0;
      buildingHits += e.line == 4230 ? 1 : 0;
    }
  EXPECT_GT(buildingHits, 10u);
  EXPECT_GE(fires, 4u);
  EXPECT_EQ(explosions, 1u);
  EXPECT_EQ(run.updates.back().units.size() + 1, run.updates.front().units.size()) << "the building is gone";
  bool ruin = false;
  const std::vector<int64_t>& shots = run.updates.back().shots;
  for (size_t i = 0; i + 1 < shots.size(); i += 7)
    ruin = ruin || shots[i + 1] == 106;
  EXPECT_TRUE(ruin);
}

TEST(UnitDeterminismTest, ASiegeRepeatsUpdateByUpdate) {
  const ScenarioRun a = RunScenario(SiegeScenario());
  ExpectSiege(a);
  const ScenarioRun b = RunScenario(SiegeScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
}

TEST(UnitDeterminismTest, TheSecondComputerReplaysTheSiegeAlike) {
  const ScenarioRun simulated = RunScenario(SiegeScenario(), true);
  ExpectSiege(simulated);
  const ScenarioRun replayed = RunScenario(SiegeScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
}

TEST(UnitDeterminismTest, TwoProcessesPrintTheSameSiege) {
  ExpectTwoProcessesAlike("siege", 160);
}

// The air scenario must fly, convert its buildings and duel, or equal runs prove nothing.
void ExpectFlightsConversionsAndDuels(const ScenarioRun& run) {
  ASSERT_EQ(run.updates.size(), 200u);
  size_t cellChanges = 0, blows = 0, parries = 0, parrySteps = 0;
  for (const UpdateSnapshot& u : run.updates)
    for (const SyncEntry& e : u.checkPoints) {
      cellChanges += e.line == 10424 && e.value != 0 ? 1 : 0;
      blows += e.line == 4459 && e.value == 8 ? 1 : 0;
      parries += e.line == 8584 && e.value != 0 ? 1 : 0;
      parrySteps += e.line == 8600 ? 1 : 0;
    }
  EXPECT_GT(cellChanges, 100u);
  // Two duels whose blow kills, and the parried blows of the third pair, each of the fixed
  // damage.
  EXPECT_GE(blows, 4u);
  EXPECT_EQ(parries + 2, blows) << "every blow that does not kill is parried";
  EXPECT_GT(parrySteps, parries * 4) << "each parry plays its animation";
  // Each conversion takes a building away and (twice) brings a new soldier in its place.
  auto slots = [&](size_t update) {
    std::vector<int32_t> out;
    for (const UnitSnapshot& unit : run.updates[update].units)
      out.push_back(unit.slot);
    return out;
  };
  EXPECT_NE(slots(9), slots(10));
  EXPECT_EQ(slots(10).size(), slots(9).size());
  EXPECT_EQ(slots(70).size() + 1, slots(69).size()) << "the effect makes its unit only when it ends";
  EXPECT_GT(run.updates[10].shots.size(), run.updates[9].shots.size()) << "the debris";
}

TEST(UnitDeterminismTest, FlightsConversionsAndDuelsRepeatUpdateByUpdate) {
  const ScenarioRun a = RunScenario(AirScenario());
  ExpectFlightsConversionsAndDuels(a);
  const ScenarioRun b = RunScenario(AirScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
}

TEST(UnitDeterminismTest, TheSecondComputerReplaysFlightsConversionsAndDuelsAlike) {
  const ScenarioRun simulated = RunScenario(AirScenario(), true);
  ExpectFlightsConversionsAndDuels(simulated);
  const ScenarioRun replayed = RunScenario(AirScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
}

TEST(UnitDeterminismTest, TwoProcessesPrintTheSameFlightsConversionsAndDuels) {
  ExpectTwoProcessesAlike("air", 200);
}

// The last stand must fight to the death: soldiers leave the unit table, their slots are taken
// again by the reinforcements, and every banner ends with its soldier.
void ExpectLastStand(const ScenarioRun& run) {
  ASSERT_EQ(run.updates.size(), 200u);
  std::vector<int32_t> lastSeen(kUnitTableSlots, -1);
  size_t removals = 0, reuses = 0;
  for (size_t u = 0; u < run.updates.size(); ++u) {
    const UpdateSnapshot& now = run.updates[u];
    std::vector<bool> present(kUnitTableSlots, false);
    size_t banners = 0;
    for (const UnitSnapshot& unit : now.units)
      present[static_cast<size_t>(unit.slot)] = true;
    for (size_t i = 0; i + 1 < now.shots.size(); i += 7)
      banners += now.shots[i + 1] == kBannerEffect ? 1 : 0;
    EXPECT_EQ(banners, now.units.size()) << "update " << u << ": one banner per living soldier";
    for (int32_t slot = 1; slot < kUnitTableSlots; ++slot) {
      const int32_t seen = lastSeen[static_cast<size_t>(slot)];
      if (!present[static_cast<size_t>(slot)] && seen == static_cast<int32_t>(u) - 1)
        ++removals;
      if (present[static_cast<size_t>(slot)]) {
        if (seen >= 0 && seen < static_cast<int32_t>(u) - 1)
          ++reuses;
        lastSeen[static_cast<size_t>(slot)] = static_cast<int32_t>(u);
      }
    }
  }
  EXPECT_GE(removals, 6u);
  EXPECT_GE(reuses, 3u) << "the slots of the dead were taken again";
}

TEST(UnitDeterminismTest, ALastStandWithRemovalAndReusedSlotsRepeatsUpdateByUpdate) {
  const ScenarioRun a = RunScenario(LastStandScenario());
  ExpectLastStand(a);
  const ScenarioRun b = RunScenario(LastStandScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
}

// The computer players give every order: their groups march and plan routes, the navigation
// upkeep refreshes routes, and two runs and two processes repeat it check point by check point.
TEST(UnitDeterminismTest, TwoComputerPlayersWithGroupsAndNavigationRepeatUpdateByUpdate) {
  const ScenarioRun a = RunScenario(ComputerScenario());
  ASSERT_EQ(a.updates.size(), 250u);
  int32_t moved = 0;
  const UpdateSnapshot& first = a.updates.front();
  const UpdateSnapshot& last = a.updates.back();
  for (size_t i = 0; i < first.units.size() && i < last.units.size(); ++i)
    if (first.units[i].simulated[0].second != last.units[i].simulated[0].second ||
        first.units[i].simulated[1].second != last.units[i].simulated[1].second)
      ++moved;
  EXPECT_GE(moved, 5) << "the groups marched";
  size_t walkRecords = 0;
  for (const UpdateSnapshot& u : a.updates)
    for (const SyncEntry& e : u.checkPoints)
      walkRecords += e.line == 9457 ? 1 : 0;
  EXPECT_GT(walkRecords, 100u);
  const ScenarioRun b = RunScenario(ComputerScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
  ExpectTwoProcessesAlike("computer", 250);
}

// The second computer's onlooker sees none of the soldiers, so its removal keeps no dead unit
// for the remembered view while the first computer's takes them off it; the unit tables, the
// check points and the banners end alike.
TEST(UnitDeterminismTest, TheSecondComputerReplaysTheLastStandAlikeWhateverItsConsoleSees) {
  const ScenarioRun simulated = RunScenario(LastStandScenario(), true);
  ExpectLastStand(simulated);
  const ScenarioRun replayed = RunScenario(LastStandScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
  int32_t seenFirst = 0, seenSecond = 0;
  for (size_t u = 0; u < simulated.updates.size(); ++u) {
    seenFirst += simulated.updates[u].seenUnits;
    seenSecond += replayed.updates[u].seenUnits;
  }
  EXPECT_GT(seenFirst, 0) << "the first computer's console player sees its soldiers";
  EXPECT_EQ(seenSecond, 0);
}

TEST(UnitDeterminismTest, TwoProcessesPrintTheSameLastStand) {
  ExpectTwoProcessesAlike("laststand", 200);
}

// The harvest must really work: trees fall, loads reach the storehouse and are credited.
void ExpectHarvesting(const ScenarioRun& run) {
  ASSERT_EQ(run.updates.size(), 500u);
  size_t deliveries = 0, workSteps = 0;
  for (const UpdateSnapshot& u : run.updates)
    for (const SyncEntry& e : u.checkPoints) {
      // Each delivery turns its worker back into an unloaded one (setting 5).
      deliveries += e.line == 5310 && e.value == 5 ? 1 : 0;
      workSteps += e.line == 5273 ? 1 : 0;
    }
  EXPECT_GE(deliveries, 2u) << "the workers delivered";
  EXPECT_GT(workSteps, 10u);
  EXPECT_EQ(run.rawMaterial, static_cast<int32_t>(deliveries) * 2 * WorkRows::kRawCapacity);
}

TEST(UnitDeterminismTest, AHarvestOfTwoWorkersRepeatsUpdateByUpdate) {
  const ScenarioRun a = RunScenario(HarvestScenario());
  ExpectHarvesting(a);
  const ScenarioRun b = RunScenario(HarvestScenario());
  EXPECT_EQ(FirstDifference(a, b), "");
  EXPECT_EQ(a.rawMaterial, b.rawMaterial);
}

TEST(UnitDeterminismTest, TheSecondComputerReplaysTheHarvestAndCreditsNothing) {
  const ScenarioRun simulated = RunScenario(HarvestScenario(), true);
  ExpectHarvesting(simulated);
  const ScenarioRun replayed = RunScenario(HarvestScenario(), true, &simulated.messages);
  EXPECT_EQ(FirstDifference(simulated, replayed, false), "");
  // The delivery runs only where the worker's job runs; the others learn of it by message.
  EXPECT_EQ(replayed.rawMaterial, 0);
  EXPECT_EQ(replayed.money, 0);
}

TEST(UnitDeterminismTest, TwoProcessesPrintTheSameHarvest) {
  ExpectTwoProcessesAlike("harvest", 500);
}

// A test binary runs other games before a scenario; the world made for the scenario must not
// take anything over from them. Before the runs, the process holds what a game leaves: the
// slots of a battle's soldiers, reloads in the free slots, an unloaded map's sharing of every
// player's vision, and a calendar at the hour of a level's start (the daylight that scales the
// sight). Each scenario then prints what it prints in a process of its own.
TEST(UnitDeterminismTest, AfterAnotherGameInTheProcessEachScenarioPrintsWhatANewProcessPrints) {
  constexpr int32_t kPairs = cGame::kPlayerSlots * cGame::kPlayerSlots;
  bool sharedVision[kPairs], minimapSharing[kPairs];
  std::copy_n(&gGame.SharedVision[0][0], kPairs, sharedVision);
  std::copy_n(&gGame.MinimapSharing[0][0], kPairs, minimapSharing);
  const int32_t calendar = gGame.Timers.Calendar;

  ExpectFighting(RunScenario(BattleScenario()));
  // A unit table that a game filled outside the test maps (a loaded game, a test's own slots)
  // keeps its units' reloads: the next unit of each slot would wait for them.
  for (cUnit& unit : gWorld.objekty.units)
    if (unit.flags == 0)
      unit.reloadCountdown = 7;
  gWorld.mapa.UnloadMap();
  gGame.Unpause();
  ASSERT_TRUE(gGame.SharedVision[1][1] && gGame.SharedVision[1][2]);
  gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);

  TempDirectory dir;
  for (const char* name : {"crossing", "battle", "siege", "air", "harvest", "laststand", "computer"}) {
    const ToolRun own = RunScenarioProgram(dir, name);
    ASSERT_EQ(own.code, 0) << name;
    Scenario scenario;
    ASSERT_TRUE(ScenarioNamed(name, scenario));
    const std::string here = DigestLines(RunScenario(scenario));
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here, own.output) << name;
  }

  std::copy_n(sharedVision, kPairs, &gGame.SharedVision[0][0]);
  std::copy_n(minimapSharing, kPairs, &gGame.MinimapSharing[0][0]);
  gGame.Timers.Calendar = calendar;
}

} // namespace

}  // namespace unitdeterminism_tests

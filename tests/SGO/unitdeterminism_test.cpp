#include "fixtures/toolrun.h"
#include "fixtures/unitscenario.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace fixtures;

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
  TempDirectory dir;
  const std::string command = std::string("'") + UNIT_SCENARIO_PATH + "' crossing";
  const ToolRun first = RunInDirectory(dir, command);
  const ToolRun second = RunInDirectory(dir, command);
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(std::count(first.output.begin(), first.output.end(), '\n'), 200);
  EXPECT_EQ(first.output, second.output);
}

} // namespace

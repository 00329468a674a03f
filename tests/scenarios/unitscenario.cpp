// Runs a unit scenario of the determinism harness and prints one digest line per world update,
// so that a test can compare runs in separate processes. Usage:
// unit_scenario [crossing|battle|siege|air|harvest|laststand]
#include "fixtures/unitscenario.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "crossing";
  fixtures::Scenario scenario;
  if (name == "crossing") {
    scenario = fixtures::CrossingScenario();
  } else if (name == "battle") {
    scenario = fixtures::BattleScenario();
  } else if (name == "siege") {
    scenario = fixtures::SiegeScenario();
  } else if (name == "air") {
    scenario = fixtures::AirScenario();
  } else if (name == "harvest") {
    scenario = fixtures::HarvestScenario();
  } else if (name == "laststand") {
    scenario = fixtures::LastStandScenario();
  } else {
    std::fprintf(stderr, "unit_scenario: unknown scenario %s\n", name.c_str());
    return 2;
  }
  InitAStarNodePool();
  const fixtures::ScenarioRun run = fixtures::RunScenario(scenario);
  std::fputs(fixtures::DigestLines(run).c_str(), stdout);
  return 0;
}

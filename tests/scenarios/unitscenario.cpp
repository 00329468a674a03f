// Runs a unit scenario of the determinism harness and prints one digest line per world update,
// so that a test can compare runs in separate processes. Usage:
// unit_scenario [crossing|battle|siege|air|harvest|laststand]
#include "fixtures/unitscenario.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "crossing";
  fixtures::Scenario scenario;
  if (!fixtures::ScenarioNamed(name, scenario)) {
    std::fprintf(stderr, "unit_scenario: unknown scenario %s\n", name.c_str());
    return 2;
  }
  InitAStarNodePool();
  const fixtures::ScenarioRun run = fixtures::RunScenario(scenario);
  std::fputs(fixtures::DigestLines(run).c_str(), stdout);
  return 0;
}

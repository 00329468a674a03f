// Runs a unit scenario of the determinism harness and prints one digest line per world update,
// so that a test can compare runs in separate processes. Usage:
// unit_scenario [crossing|battle|siege|air]
#include "fixtures/unitscenario.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool battle = argc > 1 && std::strcmp(argv[1], "battle") == 0;
  const bool siege = argc > 1 && std::strcmp(argv[1], "siege") == 0;
  const bool air = argc > 1 && std::strcmp(argv[1], "air") == 0;
  if (argc > 1 && !battle && !siege && !air && std::strcmp(argv[1], "crossing") != 0) {
    std::fprintf(stderr, "unit_scenario: unknown scenario %s\n", argv[1]);
    return 2;
  }
  InitAStarNodePool();
  const fixtures::ScenarioRun run =
      fixtures::RunScenario(battle  ? fixtures::BattleScenario()
                            : siege ? fixtures::SiegeScenario()
                            : air   ? fixtures::AirScenario()
                                    : fixtures::CrossingScenario());
  std::fputs(fixtures::DigestLines(run).c_str(), stdout);
  return 0;
}

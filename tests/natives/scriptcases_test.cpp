// The cases of the natives corpus that need a world: each runs in process through the script
// runner's load-and-call loop, on a world that a builder named by its "world" line makes.
#include "natives/scriptrunner.h"

#include "fixtures/testmap.h"
#include "registrytest.h"
#include "scripting/scripterror.h"
#include "scripts/casefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::TestMap;
using scriptcases::CorpusCase;

// "soldiers": a 32 x 32 map of the world with player 1, its soldier in slot 5 and a building of
// its town 1 in slot 7.
std::unique_ptr<TestMap> SoldiersWorld() {
  auto map = std::make_unique<TestMap>(32, 32, fixtures::OnWorldMap{});
  sObjectDefinition& look = map->Define(100, 0, false);
  map->AddPlayer(1);
  map->DefinePersonType(1, false, false, &look);
  map->PlaceUnit(5, 3, 4, &look, TestMap::Part::Soldier, 1);
  map->AddTown(1, 1);
  map->PlaceUnit(7, 10, 10, &look, TestMap::Part::Building);
  return map;
}

const std::map<std::string, std::function<std::unique_ptr<TestMap>()>> kWorlds = {
    {"soldiers", SoldiersWorld},
};

std::vector<CorpusCase> WorldCases() {
  std::vector<CorpusCase> cases;
  for (CorpusCase& test : scriptcases::AllCases(NATIVES_CASES_DIR))
    if (!test.world.empty())
      cases.push_back(std::move(test));
  return cases;
}

class WorldCase : public nativestest::RegistryTest, public testing::WithParamInterface<CorpusCase> {};

TEST_P(WorldCase, RunsInProcessOnItsWorld) {
  const CorpusCase& test = GetParam();
  const auto builder = kWorlds.find(test.world);
  ASSERT_NE(builder, kWorlds.end()) << test.file << ": no world \"" << test.world << "\"";
  const fs::path folder = test.file.parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() != ".case" && entry.path().extension() != ".md")
      dir.WriteFile(fs::relative(entry.path(), folder).string(), fixtures::ReadWholeFile(entry.path().string()));

  ScriptRunRequest request;
  ASSERT_TRUE(ParseScriptRunArguments(test.arguments, request)) << test.file;
  std::string output, errors;
  int code = 0;
  {
    const std::unique_ptr<TestMap> world = builder->second();
    code = RunScriptCalls(
        request, [&](const std::string& line) { output += line + "\n"; },
        [&](const std::string& message) { errors += message + "\n"; });
    // The timers the calls made leave the units' records while the units are there.
    nativestest::EndGameTimers();
  }
  EXPECT_EQ(scriptcases::Mask(output), test.stdoutText);
  EXPECT_EQ(code, test.exitCode) << errors;
  if (test.hasLog)
    EXPECT_EQ(scriptcases::Mask(dir.ReadFile("scripterr.log")), test.log);
  else
    EXPECT_FALSE(dir.Exists("scripterr.log")) << dir.ReadFile("scripterr.log");
}

INSTANTIATE_TEST_SUITE_P(NativesCorpus, WorldCase, testing::ValuesIn(WorldCases()),
                         [](const testing::TestParamInfo<CorpusCase>& info) { return info.param.name; });

// The runner's command line: options, calls and the values of argument texts.
TEST(ScriptRunnerTest, CommandLinesAndArgumentValues) {
  ScriptRunRequest request;
  ASSERT_TRUE(ParseScriptRunArguments({"-p", "sub/", "-s", "4294967295", "a.scr", "b.scr:f:1:-2:x.5:t"}, request));
  EXPECT_EQ(request.prefix, "sub/");
  EXPECT_TRUE(request.seeded);
  EXPECT_EQ(request.seed, 4294967295u);
  ASSERT_EQ(request.calls.size(), 2u);
  EXPECT_EQ(request.calls[0].function, "main");
  EXPECT_EQ(request.calls[1].file, "b.scr");
  EXPECT_EQ(request.calls[1].function, "f");
  EXPECT_EQ(request.calls[1].arguments, (std::vector<std::string>{"1", "-2", "x.5", "t"}));
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {}, {"-s", "1"}, {"a.scr", "-s"}, {"-s", "x", "a.scr"}, {"-s", "4294967296", "a.scr"}, {"-s", "-1", "a.scr"},
           {"a.scr", ""}, {"-p"}}) {
    ScriptRunRequest refused;
    EXPECT_FALSE(ParseScriptRunArguments(wrong, refused)) << ::testing::PrintToString(wrong);
  }
  EXPECT_EQ(PrintScriptValue(ScriptRunArgumentValue("-12")), "Integer: -12");
  EXPECT_EQ(PrintScriptValue(ScriptRunArgumentValue("4294967297")), "Integer: 1");
  EXPECT_EQ(PrintScriptValue(ScriptRunArgumentValue("1.5")), "Float: 1.500000");
  EXPECT_EQ(PrintScriptValue(ScriptRunArgumentValue("+")), "String: \"+\"");
}

} // namespace

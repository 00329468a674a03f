// The cases of the natives corpus that need a world: each runs in process through the script
// runner's load-and-call loop, on a world that a builder named by its "world" line makes, with
// the game steps of its "step" lines between the calls.
#include "natives/scriptrunner.h"

#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "main/gamesteptimer.h"
#include "natives/install.h"
#include "natives/reports.h"
#include "natives/triggerkinds.h"
#include "SGO/netobjectcreation.h"

#include "fixtures/buildpaths.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/testmap.h"
#include "registrytest.h"
#include "scripting/scripterror.h"
#include "scripts/casefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace scriptcases_tests {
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

// "triggers": a 24 x 24 map of the world with players 1 and 2, a soldier of player 1 in slot 5,
// and triggers of triggers.scr: an empty unit handle (id 1, on change) whose value is player 2,
// player 2's money and resources (id 2), and a tag no unit carries (id 3, every second).
std::unique_ptr<TestMap> TriggersWorld() {
  auto map = std::make_unique<TestMap>(24, 24, fixtures::OnWorldMap{});
  sObjectDefinition& look = map->Define(100, 0, false);
  map->AddPlayer(1);
  map->AddPlayer(2).RegisterMembers(); // as a map load registers them
  map->DefinePersonType(1, false, false, &look);
  map->JoinWorldList(map->PlaceUnit(5, 3, 4, &look, TestMap::Part::Soldier, 1));
  gGame.ConsolePlayer = gGame.Players[1].Get();
  InstallNatives();
  auto script = [](Trigger& t, uint32_t id, const char* function) {
    t.id = id;
    t.scriptFile = "triggers.scr";
    t.function = function;
  };
  cRefPtr<UnitDestroyedTrigger> empty = AdoptRef(new UnitDestroyedTrigger);
  script(*empty, 1, "Got");
  empty->flags = kTriggerFlagOnChange;
  empty->value.SetObject(gGame.Players[2].Get());
  gTriggerManager.Add(empty);
  cRefPtr<IsPlayerChangeMany> money = AdoptRef(new IsPlayerChangeMany);
  script(*money, 2, "Changed");
  money->player = 2;
  money->SeeNow();
  gTriggerManager.Add(money);
  cRefPtr<DestroyEachUnitOnTAG> tag = AdoptRef(new DestroyEachUnitOnTAG);
  script(*tag, 3, "Second");
  tag->tag = 99;
  gTriggerManager.Add(tag);
  return map;
}

// "search": a 64 x 64 map of the world with players 1 to 3, a soldier of player 3 in slot 5 at
// (40, 50) and one of player 1 in slot 6 at (10, 10).
std::unique_ptr<TestMap> SearchWorld() {
  auto map = std::make_unique<TestMap>(64, 64, fixtures::OnWorldMap{});
  sObjectDefinition& look = map->Define(100, 0, false);
  for (int32_t slot : {1, 2, 3})
    map->AddPlayer(slot);
  map->DefinePersonType(1, false, false, &look);
  for (auto [slot, owner, x, y] : {std::tuple{5, 3, 40, 50}, std::tuple{6, 1, 10, 10}}) {
    cUnit& unit = map->PlaceUnit(slot, x, y, &look, TestMap::Part::Soldier, 1);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    map->JoinWorldList(unit);
  }
  InstallNatives();
  return map;
}

// "reports": a 64 x 64 map of the world with the report table of ids 1, 7 and 15 loaded as the
// start-up loads it.
std::unique_ptr<TestMap> ReportsWorld() {
  auto map = std::make_unique<TestMap>(64, 64, fixtures::OnWorldMap{});
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 5).AddField("LEVELS", 'N', 5).AddField("TEXT", 'C', 20).AddField("MARKPOS", 'L', 1)
      .AddField("LITTLCOL", 'N', 10).AddField("LITTLTIM", 'N', 6).AddField("LITTLSIZ", 'N', 4);
  table.AddRecord({"1", "15", "hit", "T", "255", "600", "10"})
      .AddRecord({"7", "15", "made", "T", "65280", "600", "10"})
      .AddRecord({"15", "8", "", "F", "16777215", "600", "10"});
  table.Write("DATA/reports.dbf");
  InstallNatives();
  gGameReports.Load("DATA/reports.dbf");
  return map;
}

const std::map<std::string, std::function<std::unique_ptr<TestMap>()>> kWorlds = {
    {"reports", ReportsWorld},
    {"soldiers", SoldiersWorld},
    {"search", SearchWorld},
    {"triggers", TriggersWorld},
};

// The game steps of a case, each followed by the idle pass's trigger passes and creation
// requests: the manual clock, 40 ms a step, and the reading of the last per-second pass.
struct CaseClock {
  uint32_t now = 0;
  uint32_t lastSecondPass = 0;
  void Steps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      now += 40;
      GameStep(nullptr);
      RunTriggerPasses(now, lastSecondPass);
      // The local game's creation requests, as the idle pass runs them after the triggers.
      RunLocalNetObjectCreations();
    }
  }
};

// The case's arguments cut at its step and clock marks: the calls of each stretch, then what
// comes after it.
struct Stretch {
  std::vector<std::string> calls;
  std::string mark;
};
std::vector<Stretch> Stretches(const std::vector<std::string>& arguments) {
  std::vector<Stretch> out(1);
  for (const std::string& word : arguments) {
    if (word.rfind(scriptcases::kStepMark, 0) == 0 || word.rfind(scriptcases::kClockMark, 0) == 0) {
      out.back().mark = word;
      out.emplace_back();
    } else {
      out.back().calls.push_back(word);
    }
  }
  return out;
}

std::vector<CorpusCase> WorldCases() {
  std::vector<CorpusCase> cases;
  for (CorpusCase& test : scriptcases::AllCases(buildpaths::kNativesCasesDir))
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

  std::string output, errors;
  int code = 0;
  {
    const std::unique_ptr<TestMap> world = builder->second();
    CaseClock clock;
    for (const Stretch& stretch : Stretches(test.arguments)) {
      if (!stretch.calls.empty()) {
        ScriptRunRequest request;
        ASSERT_TRUE(ParseScriptRunArguments(stretch.calls, request)) << test.file;
        code = std::max(code, RunScriptCalls(
                                  request, [&](const std::string& line) { output += line + "\n"; },
                                  [&](const std::string& message) { errors += message + "\n"; }));
      }
      if (stretch.mark.rfind(scriptcases::kStepMark, 0) == 0)
        clock.Steps(std::stoi(stretch.mark.substr(scriptcases::kStepMark.size())));
      else if (!stretch.mark.empty())
        clock.now = static_cast<uint32_t>(std::stoul(stretch.mark.substr(scriptcases::kClockMark.size())));
    }
    // The timers the calls made leave the units' records while the units are there, and the
    // triggers the world made go with it.
    nativestest::EndGameTimers();
    gTriggerManager.Clear();
    gGame.ConsolePlayer = nullptr;
    if (test.world == "reports") {
      // What the calls left: the lines, the queue and the marks.
      std::vector<std::string> lines;
      for (const sReportLine& line : gGameReports.lines)
        lines.push_back(line.text);
      EXPECT_EQ(lines, (std::vector<std::string>{"text", "2.500000", "", "<B>news</B>", "made"}));
      std::vector<int32_t> queued;
      for (const sQueuedReport& report : gGameReports.queue)
        queued.push_back(report.id);
      EXPECT_EQ(queued, (std::vector<int32_t>{7, 7, 1, 0, 15, 15, 15, 15}));
      EXPECT_EQ(gGameReports.marks.size(), 0u) << "the queue's head plays first; the marks wait";
    }
    gGameReports = cReports();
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

}  // namespace scriptcases_tests

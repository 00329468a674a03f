// The end-to-end script corpus: every *.case file under this folder is one run of scriptrun over
// the scripts beside it, done twice (compiled from source, then from the compiled files).
#include "fixtures/buildpaths.h"
#include "fixtures/filetime.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"
#include "scripts/casefile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scriptcases::CorpusCase;
using scriptcases::Mask;

// The cases that scriptrun runs alone: those that need a world run in the natives tests.
std::vector<CorpusCase> ToolCases() {
  std::vector<CorpusCase> cases;
  for (CorpusCase& test : scriptcases::AllCases(buildpaths::kScriptCorpusDir))
    if (test.world.empty())
      cases.push_back(std::move(test));
  return cases;
}

using RunResult = fixtures::ToolRun;

RunResult RunScriptrun(const fixtures::TempDirectory& dir, const std::vector<std::string>& arguments) {
  std::string command = std::string("'") + buildpaths::kScriptrun + "'";
  for (const std::string& argument : arguments)
    command += " '" + argument + "'";
  return fixtures::RunInDirectory(dir, command + " 2>stderr.txt");
}

// The compiled files that the run should leave: the prefix followed by each script name without
// its last 3 characters and with "cps" appended.
std::vector<std::string> CompiledNames(const std::vector<std::string>& arguments) {
  std::string prefix;
  std::vector<std::string> names;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-p" && i + 1 < arguments.size()) {
      prefix = arguments[++i];
      continue;
    }
    if (arguments[i] == "-s" && i + 1 < arguments.size()) {
      ++i;
      continue;
    }
    std::string file = arguments[i].substr(0, arguments[i].find(':'));
    std::string compiled = (file.size() < 3 ? file : file.substr(0, file.size() - 3)) + "cps";
    if (std::find(names.begin(), names.end(), prefix + compiled) == names.end())
      names.push_back(prefix + compiled);
  }
  return names;
}

std::vector<std::string> CompiledFilesIn(const fixtures::TempDirectory& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    if (entry.path().extension() == ".cps")
      found.push_back(fs::relative(entry.path(), dir.Path()).string());
  return found;
}

class ScriptCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(ScriptCorpus, RunsFromSourceAndAgainFromTheCompiledFile) {
  const CorpusCase& test = GetParam();
  ASSERT_FALSE(test.arguments.empty()) << test.file << ": no \"$\" line";
  ASSERT_GE(test.exitCode, 0) << test.file << ": no \"exit\" line";

  fixtures::TempDirectory dir;
  // The scripts of the case's folder, dated in the past so that every compiled file written by
  // the runs is newer than its source.
  const fs::path folder = test.file.parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".case" || entry.path().extension() == ".md")
      continue;
    std::string relative = fs::relative(entry.path(), folder).string();
    dir.WriteFile(relative, fixtures::ReadWholeFile(entry.path().string()));
    ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(relative), 1000000000));
  }
  const bool compileError = test.exitCode == 2;
  const std::vector<std::string> compiled = CompiledNames(test.arguments);

  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass == 1 ? "first run, from source" : "second run, from the compiled files");
    fs::remove(dir.File("scripterr.log"));
    std::vector<fs::file_time_type> stamps;
    if (pass == 2 && !compileError) {
      // Known times on the compiled files: a run that rewrites one changes its time.
      for (const std::string& name : compiled) {
        ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(name), 1500000000)) << name;
        stamps.push_back(fs::last_write_time(dir.File(name)));
      }
    }
    std::string compiledBefore;
    for (const std::string& name : compiled)
      compiledBefore += dir.ReadFile(name);

    RunResult run = RunScriptrun(dir, test.arguments);
    EXPECT_EQ(Mask(run.output), pass == 2 && test.hasSecondStdout ? test.secondStdout : test.stdoutText);
    EXPECT_EQ(run.code, test.exitCode) << "stderr:\n" << dir.ReadFile("stderr.txt");

    const bool logExists = dir.Exists("scripterr.log");
    const std::string& expectedLog = pass == 2 && test.hasSecondLog ? test.secondLog : test.log;
    if (test.hasLog || (pass == 2 && test.hasSecondLog))
      EXPECT_EQ(Mask(dir.ReadFile("scripterr.log")), expectedLog);
    else
      EXPECT_FALSE(logExists) << dir.ReadFile("scripterr.log");

    if (compileError) {
      EXPECT_EQ(CompiledFilesIn(dir), std::vector<std::string>{}) << "a failed compilation writes nothing";
      continue;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      ASSERT_TRUE(dir.Exists(compiled[i])) << compiled[i] << " was not written";
      if (pass == 2) {
        bool rewritten = fs::last_write_time(dir.File(compiled[i])) != stamps[i];
        EXPECT_EQ(rewritten, test.recompiles)
            << compiled[i] << (test.recompiles ? " was loaded" : " was compiled again instead of loaded");
      }
    }
    if (pass == 2 && !test.recompiles) {
      std::string compiledAfter;
      for (const std::string& name : compiled)
        compiledAfter += dir.ReadFile(name);
      EXPECT_EQ(compiledAfter, compiledBefore) << "loading changed a compiled file";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScriptCorpus, testing::ValuesIn(ToolCases()),
                         [](const testing::TestParamInfo<CorpusCase>& info) { return info.param.name; });

// The masking itself: a header of the wrong shape is left alone so that it shows as a difference.
TEST(ScriptCorpusMask, MasksOnlyWellFormedHeadersAndAddresses) {
  EXPECT_EQ(Mask("5.1.2027 (0:07:9):Script \"a.scr\" \nx Objekt: 5590B2784520 Typ:Script variable\n"),
            "5.1.2027 (0:07:9):Script \"a.scr\" \nx Objekt: <hex> Typ:Script variable\n")
      << "leading zeros in the minutes are no header";
  EXPECT_EQ(Mask("15.12.2026 (7:48:10):Script \"\" \nA\n\n"), "<time>:Script \"\"\nA\n\n");
  EXPECT_EQ(Mask("15.12.2026 (7:48:10):Script \"a\"\n"), "15.12.2026 (7:48:10):Script \"a\"\n")
      << "the blank after the name is part of the header";
  EXPECT_EQ(Mask("05.12.2026 (7:48:10):Script \"a\" \n"), "05.12.2026 (7:48:10):Script \"a\" \n");
  EXPECT_EQ(Mask("Objekt: 12 Typ:x Objekt: Typ:y"), "Objekt: <hex> Typ:x Objekt: Typ:y");
}

} // namespace

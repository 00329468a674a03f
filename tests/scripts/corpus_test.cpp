// The end-to-end script corpus: every *.case file under this folder is one run of scriptrun over
// the scripts beside it, done twice (compiled from source, then from the compiled files).
#include "fixtures/filetime.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One case file, parsed. The format is described in README.md of this folder.
struct CorpusCase {
  std::string name; // folder_file, as the test is named
  fs::path file;
  std::vector<std::string> arguments;
  std::string stdoutText;
  bool hasSecondStdout = false; // the second run prints otherwise than the first
  std::string secondStdout;
  int exitCode = -1;
  bool recompiles = false; // the second run rebuilds the compiled file instead of loading it
  bool hasLog = false;
  std::string log;
  bool hasSecondLog = false;
  std::string secondLog;
};

// How a case shows in test listings.
void PrintTo(const CorpusCase& test, std::ostream* out) { *out << test.file.string(); }

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

std::string TestName(const fs::path& file) {
  std::string name = file.parent_path().filename().string() + "_" + file.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

CorpusCase ParseCase(const fs::path& file) {
  CorpusCase result;
  result.file = file;
  result.name = TestName(file);
  std::istringstream in(fixtures::ReadWholeFile(file.string()));
  std::string* section = nullptr; // the block being read, up to "--- end"
  for (std::string line; std::getline(in, line);) {
    if (section) {
      if (line == "--- end")
        section = nullptr;
      else
        *section += line + "\n";
    } else if (line.empty() || line[0] == '#') {
      continue;
    } else if (line.rfind("$ ", 0) == 0) {
      for (const std::string& word : SplitWords(line.substr(2)))
        result.arguments.push_back(word);
    } else if (line.rfind("exit ", 0) == 0) {
      result.exitCode = std::stoi(line.substr(5));
    } else if (line == "recompiles") {
      result.recompiles = true;
    } else if (line == "--- scripterr.log") {
      result.hasLog = true;
      section = &result.log;
    } else if (line == "--- stdout from .cps") {
      result.hasSecondStdout = true;
      section = &result.secondStdout;
    } else if (line == "--- scripterr.log from .cps") {
      result.hasSecondLog = true;
      section = &result.secondLog;
    } else {
      result.stdoutText += line + "\n";
    }
  }
  if (section)
    ADD_FAILURE() << file << ": a log block without \"--- end\"";
  return result;
}

std::vector<CorpusCase> AllCases() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(SCRIPT_CORPUS_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".case")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  for (const fs::path& file : files)
    cases.push_back(ParseCase(file));
  return cases;
}

// A number of 1 to maxLength digits without a leading zero.
bool IsNumber(const std::string& text, size_t from, size_t to, size_t maxLength) {
  if (to <= from || to - from > maxLength || (to - from > 1 && text[from] == '0'))
    return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

// "15.12.2026 (7:48:10):Script \"x.scr\" " becomes "<time>:Script \"x.scr\"". Only a header of
// exactly that shape is masked (numbers without leading zeros, the blank at the end), so any other
// shape stays in the text and fails the comparison.
std::string MaskHeader(const std::string& line) {
  const std::string tail = ":Script \"";
  size_t pos = 0;
  auto number = [&](char end, size_t maxLength) {
    size_t stop = line.find(end, pos);
    if (stop == std::string::npos || !IsNumber(line, pos, stop, maxLength))
      return false;
    pos = stop + 1;
    return true;
  };
  bool timeOk = number('.', 2) && number('.', 2) && number(' ', 4) && pos < line.size() &&
                line[pos++] == '(' && number(':', 2) && number(':', 2) && number(')', 2);
  if (!timeOk || line.compare(pos, tail.size(), tail) != 0 || line.size() < pos + tail.size() + 2 ||
      line.compare(line.size() - 2, 2, "\" ") != 0)
    return line;
  return "<time>" + line.substr(pos, line.size() - pos - 1);
}

// Masks the record headers of a log and the addresses in "Objekt: <hex> Typ:" of any text.
std::string Mask(const std::string& log) {
  std::string out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    line = MaskHeader(line);
    for (size_t at = line.find("Objekt: "); at != std::string::npos; at = line.find("Objekt: ", at + 1)) {
      size_t from = at + 8, to = from;
      while (to < line.size() && std::isxdigit(static_cast<unsigned char>(line[to])))
        ++to;
      if (to > from && line.compare(to, 5, " Typ:") == 0)
        line.replace(from, to - from, "<hex>");
    }
    out += line;
    if (!in.eof())
      out += "\n";
  }
  return out;
}

using RunResult = fixtures::ToolRun;

RunResult RunScriptrun(const fixtures::TempDirectory& dir, const std::vector<std::string>& arguments) {
  std::string command = "'" SCRIPTRUN_PATH "'";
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

INSTANTIATE_TEST_SUITE_P(Corpus, ScriptCorpus, testing::ValuesIn(AllCases()),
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

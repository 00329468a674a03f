// The case files of the script corpus (the format is described in README.md of this folder):
// parsing, and the masking of times and addresses in what a run printed. Shared by the corpus
// test, which runs the cases through scriptrun, and the natives tests, which run the cases that
// need a world in process.
#pragma once

#include "fixtures/tempdir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace scriptcases {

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
  std::string world; // the world the case needs ("world NAME"), which only the natives tests build
};

// The marks that "step N" and "clock T" leave among the arguments, at their place between the
// calls: "@step:N" and "@clock:T". Only the natives tests, which run a world, read them.
inline const std::string kStepMark = "@step:";
inline const std::string kClockMark = "@clock:";

// How a case shows in test listings.
inline void PrintTo(const CorpusCase& test, std::ostream* out) { *out << test.file.string(); }

inline std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

inline std::string TestName(const fs::path& file) {
  std::string name = file.parent_path().filename().string() + "_" + file.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

inline CorpusCase ParseCase(const fs::path& file) {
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
    } else if (line.rfind("step ", 0) == 0) {
      result.arguments.push_back(kStepMark + line.substr(5));
    } else if (line.rfind("clock ", 0) == 0) {
      result.arguments.push_back(kClockMark + line.substr(6));
    } else if (line.rfind("world ", 0) == 0) {
      result.world = line.substr(6);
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

// The cases below the folder, in name order.
inline std::vector<CorpusCase> AllCases(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".case")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  for (const fs::path& file : files)
    cases.push_back(ParseCase(file));
  return cases;
}

// A number of 1 to maxLength digits without a leading zero.
inline bool IsNumber(const std::string& text, size_t from, size_t to, size_t maxLength) {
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
inline std::string MaskHeader(const std::string& line) {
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
inline std::string Mask(const std::string& log) {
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

} // namespace scriptcases

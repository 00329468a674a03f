// What the command-line tools share: the names their user gives, their private log, their usage
// and exit codes, and the progress of long work.
//
// Names. A tool's arguments are its user's own choice, so a name means what it means to the
// shell: relative to the current directory (".." included), absolute anywhere, spaces kept. The
// engine's file layer takes every name from a root, and the game's root is its start directory,
// which no name leaves. A tool makes the root of the file system its start directory
// (UseUserPaths) and hands the engine each name as UserPath gives it; the game program never
// calls either and keeps its rule.
//
// Exit codes. 0 done; 1 a damaged or unsupported input or a file that cannot be written, with one
// line "tool: file: reason" on standard error; 2 a wrong command line, with the usage on standard
// error. "--help" or "-h" anywhere prints the usage on standard output and exits 0. A fatal error
// of the engine ends the tool with exit code 1 and its text, never through a signal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The name as an absolute path with "." and ".." resolved by their text (as the shell's cd does):
// relative names are taken from the current directory.
std::string UserPath(const std::string& name);

// Makes the root of the file system the engine's start directory, so that every UserPath reaches
// the engine's file layer unchanged.
void UseUserPaths();

// The whole file at the absolute path; false when it cannot be opened or read.
bool ReadWholeDiskFile(const std::string& path, std::string& out);
// Writes the bytes as the whole file of the root (the file layer's name rules), which replaces
// the old file only when every byte went out; false when it cannot be created or written.
bool WriteWholeFile(const std::string& root, const std::string& name, const std::string& bytes);

// The engine's log files (mok.log and the rest) in a private folder, removed at the end, whose
// last line tells why a load failed.
class PrivateLog {
public:
  PrivateLog();
  ~PrivateLog();
  PrivateLog(const PrivateLog&) = delete;
  PrivateLog& operator=(const PrivateLog&) = delete;

  // The last line written to the log file, without its line end; empty when there is none.
  std::string LastLine(const std::string& fileName = "mok.log");

private:
  std::string mPath;
};

// The command line's answer to "--help" or "-h" anywhere among the arguments.
bool AsksForHelp(int argc, char** argv);
// Prints the usage: on standard output with exit code 0 for help, else on standard error with 2.
int ShowUsage(const char* usage, bool help);
// "tool: file: reason" on standard error; exit code 1.
int ToolFailure(const char* tool, const std::string& file, const std::string& reason);
// A fatal error of the engine ends the tool as a failure of the named file: "tool: file: text",
// exit code 1. The file is the one the tool is working on (none: "tool: text").
void EndFatalErrorsAsFailures(const char* tool, const std::string* currentFile);

// A progress line on standard error while it is a terminal (nothing otherwise), rewritten at
// most ten times a second, and the summary of the work at the end.
class Progress {
public:
  Progress(const char* tool, const char* unit, uint64_t total);
  // One more item of the given bytes done.
  void Step(uint64_t bytes);
  // Clears the progress line; the summary ("tool: verb N units, B bytes in S s") on standard
  // output.
  void Finish(const char* verb);

private:
  void Show();
  const char* mTool;
  const char* mUnit;
  uint64_t mTotal;
  uint64_t mDone = 0;
  uint64_t mBytes = 0;
  uint64_t mStart = 0;
  uint64_t mShown = 0;
  bool mTerminal = false;
};

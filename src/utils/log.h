// Named log files and the one place where the program opens a C run-time file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Tabs put in front of every log message; raised by a phase that logs its own steps.
extern int32_t LogNestingLevel;
// While set, a failed OpenFileLogged writes no line to mok.log.
extern uint8_t QuietFileOpen;

// Raises the log nesting by one for the rest of a scope.
class LogNestScope {
public:
  LogNestScope() { ++LogNestingLevel; }
  ~LogNestScope() { --LogNestingLevel; }
  LogNestScope(const LogNestScope&) = delete;
  LogNestScope& operator=(const LogNestScope&) = delete;
};

// Appends a ready-made message to a log file, opened on first use and flushed at once.
void LogWrite(std::string fileName, std::string text);

// The same with a printf format, the formatted text cut to 1999 characters.
void LogPrintf(std::string fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens a file relative to the start directory in a C run-time mode; a failure is logged to
// mok.log unless QuietFileOpen is set. Returns null on failure.
FILE* OpenFileLogged(const char* name, const char* mode);

// The full path OpenFileLogged opens for a name: the start directory, a separator and the
// name, with single '/' separators.
std::string LoggedFilePath(const char* name);

// Closes every open log file and forgets them (the exit-time destruction of the log map).
void CloseAllLogs();

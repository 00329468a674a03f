// Where the log files go. The game writes them into its start directory; the command-line
// tools, whose start directory is the root of the file system so that the names their user gives
// mean what they say, keep them in a folder of their own.
#pragma once

#include <cstdio>
#include <string>

// The folder of the log files (mok.log, scripterr.log); empty for the start directory.
extern std::string LogFolder;

// Opens a file of the log folder in a C run-time mode; a failure is logged to mok.log as
// OpenFileLogged does (unless QuietFileOpen is set). Returns null on failure.
FILE* OpenLogFile(const char* name, const char* mode);

// What the command-line tools share: their file names, made absolute and resolved from the
// root (the tools set the start directory to "/"), and whole disk files read at once.
#pragma once

#include <string>

// The path as given when it is absolute, else under the current directory; so a name that
// climbs out of the current directory means what it says.
std::string AbsoluteToolPath(const std::string& path);

// The whole file at the absolute path; false when it cannot be opened or read.
bool ReadWholeDiskFile(const std::string& path, std::string& out);

// The subcommands of mokmedia, one function each, given the arguments after the command's name.
#pragma once

#include <string>
#include <vector>

// The usage of the whole tool, with an example of each command.
extern const char* const kMokmediaUsage;

// mokmedia sound IN OUT.wav
int RunSound(const std::vector<std::string>& arguments);

// mokmedia frames IN.avi OUTDIR
int RunFrames(const std::vector<std::string>& arguments);

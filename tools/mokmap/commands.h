// The commands of mokmap and what they share.
#pragma once

#include <string>
#include <vector>

extern const char* const kMokmapUsage;
// The map being worked on, as its user named it: the file that fatal errors of the engine name.
extern std::string gCurrentMap;

// The name the two files of a map share: NAME.map and NAME give NAME.
std::string MapBaseName(const std::string& name);

int RunRender(const std::vector<std::string>& arguments);

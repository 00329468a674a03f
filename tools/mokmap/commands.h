// The commands of mokmap and what they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kMokmapUsage;
// The map being worked on, as its user named it: the file that fatal errors of the engine name.
extern std::string gCurrentMap;

// The name the two files of a map share: NAME.map and NAME give NAME.
std::string MapBaseName(const std::string& name);

// The software display of the given size without a window (its frames go to the null presenter)
// and the game's world started on the content of the current directory, the game folder: the
// definitions of things and units, animations, effects and, when the content holds them, the game
// rules. False when the back buffer cannot be made.
bool StartWorldOnContent(int32_t width, int32_t height);
// The screen the map commands start the world on: the game's 1024 x 768.
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;

// The path from the folder to a path inside it; false when it lies outside.
bool InsideFolder(const std::string& folder, const std::string& path, std::string& relative);

int RunRender(const std::vector<std::string>& arguments);
int RunBuild(const std::vector<std::string>& arguments);

// What the start loads behind the loading screen, and the loading screen itself.
#pragma once

#include <cstdint>
#include <string>

// Loads the loading screen, the fonts and cursors, the script names and the language texts, the
// music, the world, the zoom, the terrains, the object, animation and effect definitions, the
// papers, the reports and the rules, naming each step on the screen and in mok.log. With the
// reload flag (a change of display mode) the script names, the language texts and the music
// stay as they are.
void LoadStartupResources(bool reload);
// Draws the loading screen at the percent (0 to 100) with the text, an empty text keeping the
// last one, and presents it.
void ShowLoadingProgress(int32_t percent, const std::string& text);
// Shows the text at the current percent and writes the log text, when there is one, to mok.log,
// then a line end when asked.
void ShowLoadingStep(const std::string& text, const char* logText, bool lineBreak);

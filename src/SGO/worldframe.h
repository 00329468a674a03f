// One frame of the game world and what the frame asks of the libraries above the game library:
// the reports, the mark-up text, the in-game desktop's papers and the interface's cell and site
// tests. Their owners set the hooks at start-up; an unset hook draws nothing, and a test of the
// interface that is unset refuses.
#pragma once

#include <cstdint>
#include <string>

class cPlayer;
class cTown;

struct WorldFrameHooks {
  // The per-frame report processing, which draws the report texts.
  void (*updateReports)() = nullptr;
  // A mark-up text on the back buffer in the game's text font, at a position and in a colour.
  void (*drawMarkupText)(const std::string& text, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue,
                         uint8_t alpha) = nullptr;
  // The in-game desktop: false when there is none, else the heights of its first and second
  // HUD papers.
  bool (*desktopPapers)(int32_t& first, int32_t& second) = nullptr;
  // Whether a paper of the desktop's list with paper flag 4 is open.
  bool (*flaggedPaperOpen)() = nullptr;
};
extern WorldFrameHooks gWorldFrameHooks;

// A text one character at a time in the race fonts (capitals in the large one) in palette
// colour 15, centred across the back buffer, its top at row y.
void DrawRaceText(const char* text, int32_t y);
// The light level in percent at an hour and minute of the day, between the hour's entry of the
// daylight table and the next one.
int32_t DaylightLevel(int32_t hour, int32_t minute);
// Below a factor of 1, the whole back buffer darkened with black at alpha (1 - factor) x 255.
void DrawFadeOverlay(float factor);

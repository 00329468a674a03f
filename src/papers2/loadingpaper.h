// The loading paper: the full-screen paper that a script opens with paper flag 0x400 while a
// map loads, to which the desktop adds a progress bar and a line of text; the map loader moves
// the bar and changes the text between its steps. There is at most one at a time.
#pragma once

#include <cstdint>
#include <string>

class cPaper;

// The loading paper, or none.
extern cPaper* gLoadingPaper;

// Moves the bar to the value and shows the text centred on the screen. The bar never moves
// back on a call with an empty text; an empty text leaves the line as it was. Nothing without
// a loading paper.
void UpdateLoadingPaper(int32_t value, const std::string& text);
// Draws and presents one whole frame at once, outside the main loop: the dirty papers rendered,
// the back buffer cleared, the world's frame when a map is loaded and the game state is not
// busy, the papers composited, and the frame presented without the mouse cursor.
void RedrawWorldFrame();
// Gives the display's cursor back to the main loop and removes every element of the loading
// paper without restoring its background; the paper itself stays until its script closes it.
void EndLoadingPaper();
// Forgets the paper when it is the loading paper (the desktop calls it before freeing one), so
// that the loader never reaches a freed paper.
void ForgetLoadingPaper(const cPaper* paper);

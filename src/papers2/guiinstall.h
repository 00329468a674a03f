// The one place where the paper GUI connects itself to the libraries below it: the start-up
// calls it once, and tests call it as the start-up does.
#pragma once

// Sets the world's GUI hooks: the map picture from the image cache, and the GUI's part of the
// recovery after a lost display (the cached pictures given back, every paper rebuilt); and the
// display's overlay hint drawn by the hint box; the bodies of the natives NewPapper and Flip;
// the loaders' progress steps and the end of a map load, shown on the loading paper; the layout
// of a soldier's spoken sentence; the world frame's mark-up texts (the status line, the
// soldiers' sentences) and its test for a pausing paper; and the game step's test for the date
// hint.
void InstallGui();

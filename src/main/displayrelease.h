// What depends on the display, released before a change of display mode and at shutdown; the
// F12 picture of the frame; the captured frames written when the display goes.
#pragma once

#include <cstdint>

// Writes the captured frames, then releases the desktop, the notes, the reports, the papers,
// the world's and the rules' resources, the fonts, the cursors' textures and the display's own
// resources; at shutdown (forModeChange false) also the language texts, the sound system and
// the script globals.
void ReleaseDisplayResources(bool forModeChange);
// The F12 picture: the first free "vistral%s.tga" (the number at least two digits), with the
// four-line caption on the back buffer. A file that cannot be written is logged and the game
// goes on.
void ExportScreenPicture();
// The size captured frames are scaled to.
extern int32_t gCaptureWidth;
extern int32_t gCaptureHeight;
// Copies the back buffer, scaled to the capture size, into a new frame at the head of the
// pending frames. Nothing in the program calls it; the frames are written as "grab%d.dds" when
// the display's resources are released.
void CaptureFrame();

// A movie on a paper: an AVI file played frame by frame against the game clock into a surface
// of the video's size (the movie itself), drawn at a display size with an offset. The file
// opens at the first draw and again after a lost display; the desktop's shared faces movie
// may stand in for the movie's own reader and is never closed by it.
#pragma once

#include "directx/surface.h"

#include <cstdint>
#include <memory>
#include <string>

class AviReader;

class cMovieOnPaper : public cSurface {
public:
  // The AVI file; empty for a movie that only shows its surface.
  std::string fileName;
  // The open video, or none; may be the desktop's faces movie.
  AviReader* reader = nullptr;
  int32_t currentFrame = 0;
  // Game-clock time of the last frame step.
  int32_t nextFrameTime = 0;
  uint8_t holdAtEnd = 1;
  uint8_t backwards = 0;
  // Widens the display to the video's aspect ratio.
  uint8_t keepAspect = 0;
  // The frames played; a last frame below 0 (not set by the creator) plays the whole video.
  int32_t firstFrame = 0;
  int32_t lastFrame = -1;
  // Where the picture lies from the point it is drawn at, and its size on the screen (0: the
  // video's size).
  int32_t offsetX = 0, offsetY = 0;
  int32_t displayWidth = 0, displayHeight = 0;

  cMovieOnPaper();
  ~cMovieOnPaper();

  // Prepares the movie without opening the file; a name of a file that does not exist ends the
  // program.
  void OpenAVI(const std::string& name, int32_t width, int32_t height);
  // Opens the reader when there is none and decodes the current frame into the surface.
  void BlitFrame();
  // Steps the frame by the game clock and draws it onto the target at (x, y) + the offset,
  // over palette colour 4.
  void DrawFrame(cSurface* target, int32_t x, int32_t y);
  // Releases the surface and closes the reader unless it is the faces movie.
  void Close();
  // Plays from a reader the movie does not own (the faces movie): its own reader is closed, the
  // current frame becomes the first of the clip (the last when it plays backwards), the surface
  // takes the video's size and the frame is decoded into it. None closes the own reader and
  // turns the picture black.
  void UseSharedReader(AviReader* shared);

private:
  std::unique_ptr<AviReader> ownReader;
  void DropReader();
  // Whether the reader is open on a video with frames.
  bool Playable() const;
};

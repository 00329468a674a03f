// The movie element: a movie on a paper, stepped and drawn at every draw, or shown on its
// current frame while paused.
#pragma once

#include "papers2/combase.h"
#include "papers2/movieonpaper.h"

#include <cstdint>
#include <string>

class cComMovie : public cComBase {
public:
  cMovieOnPaper movie;
  // While set, the current frame is shown without advancing.
  uint8_t Paused = 0;

  // Prepares the movie (a file that does not exist ends the program); the word is not used.
  void Setup(const std::string& fileName, uint32_t word, int32_t atX, int32_t atY, int32_t width,
             int32_t height);
  void Draw(int32_t x, int32_t y) override;
  // Closes the movie, then the base's release.
  void Release() override;
};

/*
 * Plays a movie as an element of a paper. AddMovie creates it, Setup opens the file, and Draw then
 * either blits the movie surface while paused or lets the movie draw its frame through a temporary
 * view of the render target.
 */
#include "papers2/commovie.h"

#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/paper.h"

void cComMovie::Setup(const std::string& fileName, uint32_t, int32_t atX, int32_t atY, int32_t width,
                      int32_t height) {
  type = kElementMovie;
  movie.OpenAVI(fileName, width, height);
  // A position of (0, 0) counts as not given and leaves x and y as they were.
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
}

void cComMovie::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  if (RenderTarget* target = gBook.renderTarget) {
    if (Paused) {
      target->Blit(px + movie.offsetX, py + movie.offsetY, &movie, nullptr);
    } else {
      // The movie draws through a surface of its own onto the render target's pixels.
      cSurface view;
      MakeRenderTargetSurfaceView(*target, view);
      movie.DrawFrame(&view, px, py);
      view.Release();
    }
  }
  // Built from the element's own x and y, not the drawing position, and updated even without a
  // render target.
  rect = sElementRect{x, y, x + movie.displayWidth, y + movie.displayHeight};
}

void cComMovie::Release() {
  movie.Close();
  cComBase::Release();
}

cComMovie* cPaper::AddMovie(const char* fileName, uint32_t word, int32_t atX, int32_t atY, int32_t width,
                            int32_t height) {
  auto* element = new cComMovie;
  element->Setup(fileName ? fileName : "", word, atX, atY, width, height);
  AddElement(element);
  return element;
}

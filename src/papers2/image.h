// One picture of the desktop's image cache: a name in upper case whose picture is a texture
// (".DDS" names) or a surface (".BMP" names, and the first frame of ".AVI" names), loaded when
// first needed, drawn whole, stretched or by frames of a vertical strip. Records live until
// the cache is cleared at shutdown; only their surfaces come and go.
#pragma once

#include "directx/texture.h"
#include "platform/video/ddtypes.h"

#include <cstdint>
#include <memory>
#include <string>

class cSurface;

class Image {
public:
  // Upper case; empty for a record that only wraps a surface made elsewhere.
  std::string name;
  Image* next = nullptr;
  // 0 until known.
  int32_t width = 0, height = 0;
  // Game-clock time of the last lookup or draw.
  int32_t lastUse = 0;
  // The picture of a surface record, or none until it is loaded (or after it was given back).
  cSurface* surface = nullptr;
  // The texture of a ".DDS" name, owned by the display's texture list.
  cTexture* texture = nullptr;
  // A hash of the name, compared before the name in lookups.
  uint32_t nameHash = 0;

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  // The surface, loaded on first use; none for a texture. A name that is neither ".DDS" nor
  // ".BMP" nor ".AVI" ends the program.
  cSurface* LoadSurface();
  // The cached size, else the texture's or the surface's (loading it); the outputs stay as
  // they are when nothing loads.
  void GetSize(int32_t& outWidth, int32_t& outHeight);
  // Onto the desktop's render target: at (x, y) at the size of the source rectangle (the whole
  // picture when none); stretched into a destination; the same with float rectangles. A
  // surface ignores the alpha.
  void Draw(int32_t x, int32_t y, const platform::DdRect* source, uint8_t alpha);
  void DrawStretched(const platform::DdRect& destination, const platform::DdRect* source, uint8_t alpha);
  void DrawStretchedF(const FloatRect& destination, const FloatRect* source, uint8_t alpha);
  // Frame `frame` of a vertical strip of frameCount equal frames, at (x, y): at its natural
  // size when width is 0, else stretched to width x (height, or the frame height when 0).
  void DrawFrame(int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight, int32_t frame,
                 int32_t frameCount, uint8_t alpha);
  // Stores the name (upper case) and makes the texture of a ".DDS" name.
  void SetName(const char* newName);
  // Gives back the surface of a named record, empties the name and frees the texture.
  void Clear();
  // Gives back the surface of a named record.
  void ReleaseSurface();

private:
  // The surface this record loaded (a named record's); a surface made elsewhere is not owned.
  std::unique_ptr<cSurface> loaded;
  void Touch();
};

// Hash of an upper-case name, as the cache keeps it.
uint32_t ImageNameHash(const std::string& upperName);

// After a BMP picture is loaded: pixels of the paper key colour become black and magenta
// pixels become the paper key colour, so magenta parts are holes in a paper; the surface's
// own colour key is removed.
void ConvertBmpKeyColours(cSurface* surface);

// What the world needs of the paper GUI above it: the minimap's map picture from the GUI's
// image cache, and the GUI's part of the recovery after a lost display (its cached pictures
// given back, every paper rebuilt). The GUI's install function sets them; unset, the map has
// no picture and the recovery has nothing of the GUI to rebuild.
#pragma once

#include <cstdint>

class Image;
class cSurface;

struct WorldGuiHooks {
  // The cached image of a picture by file name, and its surface (loaded on demand; none for a
  // texture or a picture that does not load).
  Image* (*loadImage)(const char* name) = nullptr;
  cSurface* (*imageSurface)(Image* image) = nullptr;
  // Gives back the surfaces of the cached pictures; they reload when next used.
  void (*freeImageList)() = nullptr;
  // Rebuilds the surfaces and backgrounds of every paper, first to last; false at the first
  // that cannot be rebuilt.
  bool (*loadDefaultSkins)() = nullptr;
};
extern WorldGuiHooks gWorldGuiHooks;

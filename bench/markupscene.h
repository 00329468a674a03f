// The display and the font set of the mark-up benchmarks: a software display of 1024 x 768, every
// font page written as small glyph pages, the paper desktop's screen, and a target surface of
// 440 x 600 to draw on; given back at the end.
#pragma once

#include "directx/surface.h"

namespace bench {

class MarkupScene {
public:
  MarkupScene();
  ~MarkupScene();
  MarkupScene(const MarkupScene&) = delete;
  MarkupScene& operator=(const MarkupScene&) = delete;

  // The mark-up state a text is laid out from: the 10 x 18 font, white, not bold, opaque.
  static void StartState();

  static constexpr int32_t kScreenW = 1024, kScreenH = 768, kTargetW = 440, kTargetH = 600;
  bool ready = false;
  cSurface target;
};

} // namespace bench

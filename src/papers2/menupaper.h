// The text button of the menus and the in-game papers: a skin picture of three state frames
// stacked vertically and a marked-up label whose hot letter has a colour of its own.
#pragma once

#include "papers2/combutton.h"

#include <cstdint>
#include <string>

// The style bits that choose the skin picture; of several, the later in this order wins.
enum : uint32_t {
  kMenuSkin1 = 8,
  kMenuSkin2 = 16,
  kMenuSkin3 = 32,
  kMenuSkin4 = 1024, // also the light label colours
};

// A label split at its first "&": the text before, the hot letter (empty when the "&" ends the
// label) and the rest.
struct HotLabel {
  std::string before, hot, after;
  // The label in the colour with its hot letter in the other (EGA colour tags).
  std::string Coloured(int32_t colour, int32_t hotColour) const;
};
// False for a label without "&".
bool SplitHotLabel(const std::string& label, HotLabel& split);

class MenuPaper {
public:
  // A free-standing button at (0, 0), on no paper yet: as high as one frame of the skin and as
  // wide as the skin, or as the width given. The style is kept as the button's flags. The first
  // "&" of the label marks the hot letter, the button's first hot key; a label equal to the
  // language text "lOk" gets Enter as its second hot key, one equal to "lZpet" Escape. A button
  // without a callback shows one grey label in every state. None when no skin bit is set. The
  // 10x18 font is left as the current mark-up font.
  static cComButton* Build(uint32_t style, std::string label, cComButton::ButtonCallback onClick, int32_t width);
  // As Build, with the look of a button that has a click callback or of one without, and no
  // click function: the script paper's menu form gives its button a script callback instead.
  static cComButton* BuildLook(uint32_t style, std::string label, bool withCallback, int32_t width);
  // A new button of the old one's style, width and place on the old one's paper, with another
  // label and callback. The old one is marked for removal without the paper's background
  // painted over it, and the paper is drawn anew. None when the old button is on no paper.
  static cComButton* Replace(cComButton* old, std::string label, cComButton::ButtonCallback onClick);
};

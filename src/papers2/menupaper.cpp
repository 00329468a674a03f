// Menu buttons: the skin of the style, the hot letter's colours per state and callback, the
// Enter and Escape keys of the "OK" and "Back" labels, and the swap of a button in place.
#include "papers2/menupaper.h"

#include "papers2/book.h"
#include "papers2/compicture.h"
#include "papers2/image.h"
#include "papers2/markup.h"
#include "papers2/paper.h"
#include "scripting/language.h"

#include <cstring>

namespace {

// The skin picture of a style, or none.
const char* SkinOf(uint32_t style) {
  // Each bit that is set overwrites the pick before it: style 8 + 32 = 40 first takes button1.dds
  // and ends with button3.dds.
  const char* skin = nullptr;
  if (style & kMenuSkin1)
    skin = "script/image/button1.dds";
  if (style & kMenuSkin2)
    skin = "script/image/button2.dds";
  if (style & kMenuSkin3)
    skin = "script/image/button3.dds";
  if (style & kMenuSkin4)
    skin = "script/image/button4.dds";
  return skin;
}

// A key without a text matches no label. The whole label is compared, with any "&" still in it.
bool IsLanguageText(const std::string& label, const char* key) {
  const char* text = gLang.GetText(key);
  return text != nullptr && label == text;
}

std::string ColourTag(int32_t colour) { return "<EGA(" + std::to_string(colour) + ")>"; }

} // namespace

bool SplitHotLabel(const std::string& label, HotLabel& split) {
  const size_t amp = label.find('&');
  if (amp == std::string::npos)
    return false;
  // "E&xit" gives "E", "x" and "it"; a second "&" stays in the rest.
  split.before = label.substr(0, amp);
  split.hot = amp + 1 < label.size() ? label.substr(amp + 1, 1) : std::string();
  // With the "&" last, amp + 2 would lie beyond the end and substr would throw. With one letter
  // after it, amp + 2 equals the size and the rest is empty.
  split.after = amp + 1 < label.size() ? label.substr(amp + 2) : std::string();
  return true;
}

std::string HotLabel::Coloured(int32_t colour, int32_t hotColour) const {
  return ColourTag(colour) + before + ColourTag(hotColour) + hot + ColourTag(colour) + after;
}

cComButton* MenuPaper::Build(uint32_t style, std::string label, cComButton::ButtonCallback onClick, int32_t width) {
  cComButton* button = BuildLook(style, std::move(label), onClick != nullptr, width);
  if (button != nullptr)
    button->OnClick = onClick;
  return button;
}

cComButton* MenuPaper::BuildLook(uint32_t style, std::string label, bool withCallback, int32_t width) {
  const char* skinName = SkinOf(style);
  if (skinName == nullptr)
    return nullptr;
  Image* skin = gBook.LoadImage(skinName);
  int32_t skinWidth = 0, skinHeight = 0;
  if (skin != nullptr)
    skin->GetSize(skinWidth, skinHeight);
  // A skin that did not load counts as 0 by 0: the button then has no height, and no width unless
  // one was given.
  const int32_t buttonWidth = width != 0 ? width : skinWidth;
  const int32_t buttonHeight = skinHeight / 3;

  auto* button = new cComButton;
  button->Setup(buttonWidth, buttonHeight, 0, 0, style, nullptr, nullptr, nullptr, nullptr);
  if (IsLanguageText(label, "lOk"))
    button->HotKeys[1] = 13;
  if (IsLanguageText(label, "lZpet"))
    button->HotKeys[1] = 27;
  Markup().currentFont = MarkupFont10x18();

  std::string labels[3] = {label, label, label};
  HotLabel split;
  if (SplitHotLabel(label, split)) {
    // Through uint8_t a letter above 127 stays in 128 to 255 even where char is signed.
    if (!split.hot.empty())
      button->HotKeys[0] = static_cast<uint8_t>(split.hot[0]);
    // A label ending in "&" has no hot letter: hot key 0, the "&" not shown.
    const bool light = (style & kMenuSkin4) != 0;
    // Only a button with a callback tells its states apart: the hot letter is 14 in state 0 and 6
    // in the others, and without the fourth skin the rest of the label also goes from 15 to 0.
    if (light && !withCallback)
      labels[0] = labels[1] = labels[2] = split.Coloured(7, 6);
    else if (light)
      labels[0] = split.Coloured(15, 14), labels[1] = labels[2] = split.Coloured(15, 6);
    else if (!withCallback)
      labels[0] = labels[1] = labels[2] = split.Coloured(8, 6);
    else
      labels[0] = split.Coloured(15, 14), labels[1] = labels[2] = split.Coloured(0, 6);
  }
  for (int32_t state = 0; state < 3; ++state) {
    // The frames lie in the reverse order of the states: state 0 takes frame 2, state 2 takes
    // frame 0.
    cComPicture* frame = button->AddPictureChild(state, skin, 0, 0, 0, 0, 3, 0, 2 - state);
    frame->Width = buttonWidth;
    const std::string text = state == 2 ? "<RELA(2,2)>" + labels[state] : labels[state];
    button->AddTextChild(state, text.c_str(), true, -1, nullptr, 0, 0);
  }
  return button;
}

cComButton* MenuPaper::Replace(cComButton* old, std::string label, cComButton::ButtonCallback onClick) {
  if (old == nullptr || old->paper == nullptr)
    return nullptr;
  cComButton* button = Build(old->Flags, std::move(label), onClick, old->Width);
  if (button == nullptr)
    return nullptr;
  cPaper* paper = old->paper;
  button->x = old->x;
  button->y = old->y;
  // The button was set up at (0, 0), so its rectangle has to follow the new place.
  button->rect = sElementRect{button->x, button->y, button->x + button->Width, button->y + button->Height};
  paper->AddElement(button);
  // Only marked, so the old button still exists if its own click led here; cPaper::Input deletes
  // it later. With eraseUnder at 0 that removal does not restore the background, which would cover
  // the new button.
  old->deletePending = 1;
  old->eraseUnder = 0;
  paper->InvalidateAll();
  return button;
}

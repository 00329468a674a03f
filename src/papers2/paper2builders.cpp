// The element builders of the script paper object: buttons (icon, text and image forms),
// scroll bars, edit boxes and texts that may scroll across their paper with a sound.
#include "papers2/paper2.h"

#include "directx/display.h"
#include "directx/font.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/comedit.h"
#include "papers2/commove.h"
#include "papers2/compicture.h"
#include "papers2/comscrollbar.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "scripting/nativeargs.h"
#include "scripting/reference.h"
#include "scripting/statements.h"
#include "utils/utils.h"

#include <string>
#include <vector>

namespace {

// AddButton's arguments that are kept (1 to 19); later ones are evaluated and dropped.
constexpr int32_t kButtonArguments = 19;
// Arguments 7 to 9 are the click, over and out callbacks.
constexpr int32_t kFirstCallback = 6;
constexpr int32_t kCallbackCount = 3;
// Buttons with any of these flags are menu buttons.
constexpr uint32_t kMenuFlags = 0x8 | 0x10 | 0x20 | 0x400;
constexpr uint32_t kIconFlag = 0x100;
// Scrolling texts up to this height stop centred; higher ones leave the paper at the top.
constexpr int32_t kCentredTextHeight = 600;

// The test is case-sensitive and finds the extension anywhere in the text, so "a.dds" counts as an
// image while "A.DDS" is taken for a label.
bool IsImageName(const std::string& face) {
  return face.find(".bmp") != std::string::npos || face.find(".dds") != std::string::npos ||
         face.find(".avi") != std::string::npos;
}

// The first hot key of a button from its key text.
int32_t HotKeyOf(const std::string& key) {
  // An empty key gives 0, no hot key. A single character gives its code as a signed byte, so "A"
  // is 65 while the byte 0xE9 comes out as -23.
  if (key.size() < 2)
    return key.empty() ? 0 : static_cast<int32_t>(static_cast<int8_t>(key[0]));
  // The key names are matched exactly: "esc" in lower case passes all three tests and reaches the
  // numbered form at the end.
  if (key == "Esc")
    return 27;
  if (key == "Enter")
    return 13;
  if (key == "Tab")
    return 9;
  // Every other text of two or more characters becomes 240 plus the number read from it, so a
  // number of 5 gives 245.
  return 240 + GetNthNumber(key.c_str(), 1, 0);
}

// A width or height of 0 goes to SetImage as it is; the builders then take the button's own size
// from the loaded image.
cComPicture* Picture(const std::string& image, int32_t width, int32_t height, int32_t frames, int32_t frame) {
  auto* picture = new cComPicture;
  picture->SetImage(image.c_str(), 0, 0, width, height, frames, 0);
  picture->Frame = frame;
  return picture;
}

// The three state children of a button: normal, over, pressed.
void AddStates(cComButton* button, cComBase* normal, cComBase* over, cComBase* pressed) {
  // The child's state number picks when it shows. Callers may pass the same element for several
  // states.
  button->AddChild(0, normal);
  button->AddChild(1, over);
  button->AddChild(2, pressed);
}

// AddButton's arguments as the four builders take them. Faces that name images already carry the
// script path. A width or height of 0 means the image's own size in the icon and image forms,
// margin matters to the text form alone, and -1000 for x or y centres only in the image form.
struct ButtonFaces {
  int32_t x, y, margin, width, height;
  uint32_t flags;
  std::string a, b, c;
};

// The menu form: a menu button of the light skin with face A as its label, as wide as the skin,
// 169 or 129 pixels as the flags say. Its hot letter becomes its second hot key (the first is the
// key argument's), and the script callback alone answers its click.
cComButton* BuildMenuButton(cPaper* paper, const ButtonFaces& f, bool withCallback) {
  // Both sizes stay 0 when the skin can't be loaded, and a width taken from the skin is then 0
  // too.
  int32_t skinWidth = 0, skinHeight = 0;
  if (Image* skin = gBook.LoadImage("script/image/button4.dds"))
    skin->GetSize(skinWidth, skinHeight);
  // The tests run in order and a later flag overrides an earlier one: 0x8 with 0x10 gives 169,
  // 0x10 with 0x20 gives 129, and 0x400 brings back the skin's width whatever else is set.
  int32_t width = 0;
  if (f.flags & 0x8)
    width = skinWidth;
  if (f.flags & 0x10)
    width = 169;
  if (f.flags & 0x20)
    width = 129;
  if (f.flags & 0x400)
    width = skinWidth;
  cComButton* button = MenuPaper::BuildLook(kMenuSkin4, f.a, withCallback, width);
  // The copy has to be made here, because Paper2::AddButton overwrites HotKeys[0] with the key
  // argument's code once this returns.
  button->HotKeys[1] = button->HotKeys[0];
  button->OnClick = nullptr;
  button->x = f.x;
  button->y = f.y;
  // Where the mouse finds it before its first drawing.
  button->rect = sElementRect{f.x, f.y, f.x + button->Width, f.y + button->Height};
  paper->AddElement(button);
  return button;
}

cComButton* BuildIconButton(cPaper* paper, const ButtonFaces& f) {
  // Each state gets a picture of its own, although all three show the same image.
  cComPicture* p1 = Picture(f.a, f.width, f.height, 1, 0);
  cComPicture* p2 = Picture(f.a, f.width, f.height, 1, 0);
  cComPicture* p3 = Picture(f.a, f.width, f.height, 1, 0);
  int32_t w = 0, h = 0;
  if (p1->image)
    p1->image->GetSize(w, h);
  // Each dimension falls back by itself: with a width of 40, a height of 0 and a 64 by 48 image,
  // the button is 40 by 48.
  w = f.width != 0 ? f.width : w;
  h = f.height != 0 ? f.height : h;
  cComButton* button = paper->AddButton(w, h, f.x, f.y, f.flags, nullptr, nullptr, nullptr, nullptr);
  auto frame = [](Image* image) {
    auto* picture = new cComPicture;
    picture->Setup(image, 0, 0, 0, 0, 1, 0);
    return picture;
  };
  // Each state shows the icon with its frame over it.
  button->AddChild(0, p3);
  button->AddChild(0, frame(gBook.iconNormalImage));
  button->AddChild(1, p2);
  button->AddChild(1, frame(gBook.iconHoverImage));
  button->AddChild(2, p1);
  button->AddChild(2, frame(gBook.iconPressedImage));
  return button;
}

cComButton* BuildTextButton(cPaper* paper, const ButtonFaces& f) {
  const MarkupState& m = Markup();
  auto label = [&](const std::string& face) {
    auto* text = new cComText;
    text->SetText(face, false, m.currentColour, m.currentFont, f.margin, f.margin);
    return text;
  };
  cComText* ta = label(f.a);
  // An empty face B or C reuses the element of face A, so one element may serve two or all three
  // states.
  cComText* tb = f.b.empty() ? ta : label(f.b);
  cComText* tc = f.c.empty() ? ta : label(f.c);
  // Face A alone sets the size: a label 50 wide with a margin of 3 makes a button 56 wide, even
  // when face B or C is longer.
  const int32_t w = ta->rect.Width() + 2 * f.margin;
  const int32_t h = ta->rect.Height() + 2 * f.margin;
  cComButton* button = paper->AddButton(w, h, f.x, f.y, f.flags, nullptr, nullptr, nullptr, nullptr);
  // The faces go in backwards: C is the normal state, B the over state and A the pressed one.
  AddStates(button, tc, tb, ta);
  return button;
}

cComButton* BuildImageButton(cPaper* paper, const ButtonFaces& f) {
  // "2" as face B and "3" as face C aren't file names but frame numbers within image A. With both
  // given, the image is cut into 3 frames, and A, B and C show frames 0, 1 and 2.
  int32_t frames = 1;
  if (f.b == "2")
    frames = 2;
  if (f.c == "3")
    frames = 3;
  cComPicture* pa = Picture(f.a, f.width, f.height, frames, 0);
  cComPicture* pb = pa;
  // A face B other than "2" is an image file of its own with a single frame; an empty one shares
  // A's picture.
  if (f.b == "2")
    pb = Picture(f.a, f.width, f.height, frames, 1);
  else if (!f.b.empty())
    pb = Picture(f.b, f.width, f.height, 1, 0);
  cComPicture* pc = pa;
  if (f.c == "2" || f.c == "3")
    pc = Picture(f.a, f.width, f.height, frames, f.c == "2" ? 1 : 2);
  else if (!f.c.empty())
    pc = Picture(f.c, f.width, f.height, 1, 0);
  int32_t w = 0, h = 0;
  if (pa->image)
    pa->image->GetSize(w, h);
  w = f.width != 0 ? f.width : w;
  h = f.height != 0 ? f.height : h;
  // -1000 centres the button on that axis alone: on a paper 800 wide, a button of 200 gets x =
  // 300.
  const int32_t x = f.x == -1000 ? (paper->displayWidth - w) / 2 : f.x;
  const int32_t y = f.y == -1000 ? (paper->displayHeight - h) / 2 : f.y;
  cComButton* button = paper->AddButton(w, h, x, y, f.flags, nullptr, nullptr, nullptr, nullptr);
  if (f.flags & kButtonFadeIn)
    button->Alpha = 0;
  AddStates(button, pc, pb, pa);
  return button;
}

} // namespace

int32_t Paper2::AddButton(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // Evaluating an argument runs script code that may drop the last reference to this object; the
  // hold keeps the members valid until the return.
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[kButtonArguments];
  cRefPtr<ScriptEncapsulatedExpression> callbacks[kCallbackCount];
  if (arguments) {
    // The copied reference keeps the list alive while its own expressions run.
    cRefPtr<ScriptExpressionList> list = arguments;
    int32_t i = 0;
    for (const cRefPtr<ScriptExpression>& argument : list->elements) {
      // The callback expressions are captured, not evaluated, so slots 6 to 8 of values stay
      // unset.
      if (i >= kFirstCallback && i < kFirstCallback + kCallbackCount) {
        callbacks[i - kFirstCallback] = CaptureScriptCallback(context, argument, true);
      } else {
        // Arguments past the nineteenth still have to run for their side effects, so their values
        // go to a scratch constant.
        ScriptConstant dropped;
        ScriptConstant* value = i < kButtonArguments ? &values[i] : &dropped;
        if (argument)
          argument->Evaluate(context, value);
        ResolveConstantReference(context, value);
      }
      ++i;
    }
  }
  ButtonFaces faces;
  faces.x = ReadIntegerArg(values[0]);
  faces.y = ReadIntegerArg(values[1]);
  faces.flags = static_cast<uint32_t>(ReadIntegerArg(values[2]));
  std::string* face[3] = {&faces.a, &faces.b, &faces.c};
  bool anyImage = false;
  for (int32_t k = 0; k < 3; ++k) {
    *face[k] = ReadTextArg(values[3 + k]);
    // Only image names get the script path; labels and the frame marks "2" and "3" must stay as
    // written, since BuildImageButton compares them literally.
    if (IsImageName(*face[k])) {
      *face[k] = Markup().ScriptPath + *face[k];
      anyImage = true;
    }
  }
  const std::string key = ReadTextArg(values[9]);
  faces.margin = ReadIntegerArg(values[10], 3);
  const std::string hint = ReadTextArg(values[11]);
  faces.width = ReadIntegerArg(values[12]);
  faces.height = ReadIntegerArg(values[13]);
  const int32_t restart = ReadIntegerArg(values[15]);
  cRefPtr<ScriptObject> user = ReadObjectArg(values[18]);

  // Tested only after the arguments have run, as one of them may have closed the paper.
  if (!paper) {
    SetIntegerResult(result, 0);
    return 0;
  }
  gDisplay.FreeSpareTiles();
  cComButton* button = nullptr;
  // The order decides between mixed flags: 0x108 makes a menu button, not an icon one. Without
  // these flags, one image name among the three faces is enough for the image form.
  if (faces.flags & kMenuFlags)
    button = BuildMenuButton(paper, faces, callbacks[0] != nullptr);
  else if (faces.flags & kIconFlag)
    button = BuildIconButton(paper, faces);
  else if (!anyImage)
    button = BuildTextButton(paper, faces);
  else
    button = BuildImageButton(paper, faces);

  button->ClickHandler = callbacks[0];
  button->OverHandler = callbacks[1];
  button->OutHandler = callbacks[2];
  button->UserData = user.Get();
  button->HotKeys[0] = HotKeyOf(key);
  if (restart != 0)
    button->Progress = 0;
  if (!hint.empty())
    button->SetHint("", hint);
  // The menu builder doesn't pass the flags on to its button, so they are set here for every form.
  button->Flags = faces.flags;
  SetIntegerResult(result, button->handle);
  return 0;
}

int32_t Paper2::AddScrollBar(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  constexpr int32_t kValues = 9;
  ScriptConstant values[kValues];
  const int32_t count = EvaluateNativeArguments(context, kValues, values, arguments, true);
  cRefPtr<ScriptEncapsulatedExpression> callbacks[2];
  // Arguments 10 and 11 are the callbacks. They are looked for only when all nine values were
  // given, which also guarantees that the list exists and that the iterator can step over nine.
  if (count == kValues) {
    auto it = std::next(arguments->elements.begin(), kValues);
    for (int32_t k = 0; k < 2 && it != arguments->elements.end(); ++k, ++it)
      callbacks[k] = CaptureScriptCallback(context, *it, true);
  }
  if (!paper) {
    SetIntegerResult(result, 0);
    return 0;
  }
  const int32_t x = ReadIntegerArg(values[0]);
  const int32_t y = ReadIntegerArg(values[1]);
  // The script's sense is reversed: 0 asks for a vertical bar, any other number for a horizontal
  // one.
  const int32_t vertical = ReadIntegerArg(values[2]) == 0 ? 1 : 0;
  const int32_t length = ReadIntegerArg(values[3], 100);
  const int32_t minimum = ReadIntegerArg(values[4]);
  const int32_t maximum = ReadIntegerArg(values[5], 100);
  cComScrollBar* bar =
      paper->AddScrollBar(vertical, minimum, maximum, length, x, y, nullptr, nullptr, nullptr);
  bar->Value = ReadIntegerArg(values[6]);
  bar->BeforeChange = callbacks[0];
  bar->AfterChange = callbacks[1];
  SetIntegerResult(result, bar->handle);
  return 0;
}

int32_t Paper2::AddEdit(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[4];
  // All four arguments are required. They are evaluated before the paper is tested, because
  // evaluation may close it.
  if (EvaluateNativeArguments(context, 4, values, arguments, true) < 4 || !paper) {
    SetIntegerResult(result, 0);
    return 0;
  }
  const MarkupState& m = Markup();
  cComEdit* edit = paper->AddEdit(ReadTextArg(values[2]), ReadIntegerArg(values[3]), m.currentColour,
                                  m.style.defaultFont, ReadIntegerArg(values[0]), ReadIntegerArg(values[1]));
  SetIntegerResult(result, edit->handle);
  return 0;
}

int32_t Paper2::Text(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[9];
  EvaluateNativeArguments(context, 9, values, arguments, true);
  if (!paper) {
    SetIntegerResult(result, 0);
    return 0;
  }
  const std::string text = ReadTextArg(values[0]);
  const bool centre = ReadIntegerArg(values[1]) != 0;
  const int32_t duration = ReadIntegerArg(values[4]);
  const std::string sound = ReadTextArg(values[7]);
  MarkupState& m = Markup();
  cComText* element = paper->AddText(text, centre, m.style.defaultRGB, nullptr, ReadIntegerArg(values[2]),
                                     ReadIntegerArg(values[3]));
  // A duration of 0 leaves a plain, still text; the glyph sizes in arguments 6 and 7 are then not
  // read.
  if (duration != 0) {
    paper->x = paper->y = 0;
    element->direct = 1;
    element->TextBold = 1;
    element->FormatOnDraw = 0;
    element->GlyphWidth = ReadIntegerArg(values[5]);
    element->GlyphHeight = ReadIntegerArg(values[6]);
    int32_t width = paper->client.Width();
    // The line width is converted to the font's unscaled units, because the glyphs are stretched
    // only when drawn. With a client width of 800, a glyph width of 20 and a font advance of 10,
    // the scale is 2 and lines wrap at 400.
    if (element->GlyphWidth != 0 && element->TextFont && element->TextFont->advance != 0) {
      const float scale =
          static_cast<float>(element->GlyphWidth) / static_cast<float>(element->TextFont->advance);
      if (scale != 0.0f)
        width = static_cast<int32_t>(static_cast<float>(width) / scale);
    }
    // The text is formatted once here, in its own font, and drawn as it is from then on.
    cFont* const keptFont = m.currentFont;
    // The markup state is shared, so the current font is swapped only for this formatting and put
    // back right after.
    m.currentFont = element->TextFont;
    cMarkupScript object;
    int32_t w = 0, h = 0;
    element->MarkupText = FormatMarkupText(&object, text, width, &w, &h, false, centre);
    object.Free();
    m.currentFont = keptFont;
    const bool centred = h <= kCentredTextHeight;
    // The text starts at the paper's bottom edge. With a native height of 768, a text 200 high
    // stops at 384 - 100 = 284; one whose element is 1000 high runs on to -1000, just past the top
    // edge.
    const int32_t targetY =
        centred ? paper->NativeHeight() / 2 - h / 2 : element->rect.top - element->rect.bottom;
    element->SetMover(duration, kKeepCoordinate, paper->NativeHeight(), kKeepCoordinate, targetY, 0);
    // The callback hangs on the mover that SetMover has just set up, so it can't be attached
    // earlier. A centred text gets none and its paper stays open.
    if (!centred)
      element->mover->elementCallback = &ElementClosePaper;
  }
  // A sound works with still texts as well as scrolling ones; the ninth argument counts only when
  // there is a sound.
  if (!sound.empty()) {
    AttachElementSoundAndMover(element, sound);
    element->closeWithSound = ReadIntegerArg(values[8]) != 0 ? 1 : 0;
  }
  SetIntegerResult(result, element->handle);
  return 0;
}

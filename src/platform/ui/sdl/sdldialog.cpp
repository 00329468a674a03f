// The SDL dialog runner: each pass draws the dialog into a picture of its own, copies it to the
// window's surface, lets the driver look, and waits for the next event.
#include "platform/ui/sdl/sdldialog.h"

#include "platform/ui/dialogfont.h"
#include "platform/ui/sdl/sdlbackend.h"

#include "platform/sdl.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Colours are 0x00RRGGBB, the layout Show hands to SDL as SDL_PIXELFORMAT_RGB888; a change of
// layout has to be made in both places.
constexpr uint32_t kFace = 0xD4D0C8;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xFFFFFF;
constexpr uint32_t kWindow = 0xFFFFFF;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0x808080;
constexpr uint32_t kHighlight = 0x0A246A;
constexpr uint32_t kHighlightText = 0xFFFFFF;

// The closed height of a drop-down list and the height of one of its entries, in pixels.
constexpr int32_t kComboHeight = 20;
constexpr int32_t kItemHeight = 14;
constexpr int32_t kCheckSize = 13;

// The right and bottom edges lie outside the rectangle, so neighbours never share a pixel and a
// rectangle of zero width or height contains no point.
struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool Contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

PixelRect ControlRect(const DialogControlTemplate& c) {
  return {DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y), DialogUnitsToPixelsX(c.width),
          DialogUnitsToPixelsY(c.height)};
}

// The template's own height is dropped for the fixed closed height. Drawing and hit testing both
// go through here, so the clickable area is the one drawn.
PixelRect ComboBox(const DialogControlTemplate& c) {
  PixelRect r = ControlRect(c);
  r.h = kComboHeight;
  return r;
}

// The open list hangs directly below the closed box. Two pixels are added for its frame: three
// items give 3 * 14 + 2 = 44 pixels, and an empty list still gets one blank row, 16 pixels high.
PixelRect ComboList(const DialogControl& c) {
  const PixelRect box = ComboBox(c.layout);
  return {box.x, box.y + box.h, box.w, static_cast<int32_t>(std::max<size_t>(c.items.size(), 1)) * kItemHeight + 2};
}

// Draws into a vector that belongs to the caller, held by reference, so the vector must outlive
// the canvas. Construction resizes it and paints it all in the face colour, so nothing of the
// previous pass remains.
class Canvas {
public:
  Canvas(std::vector<uint32_t>& target, int32_t w, int32_t h) : pixels(target), width(w), height(h) {
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), kFace);
  }

  // Clipped to the canvas, and every other shape is built on it, so they may reach past the edges.
  // With x = -2 and w = 5 only columns 0 to 2 are written; a negative width or height writes
  // nothing.
  void Fill(const PixelRect& r, uint32_t colour) {
    for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, height); ++y)
      for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, width); ++x)
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
  }
  // A frame one pixel wide: top and left in one colour, bottom and right in the other.
  void Frame(const PixelRect& r, uint32_t topLeft, uint32_t bottomRight) {
    // The order settles the corners: the bottom and right lines come last, so the top right and
    // bottom left pixels take the second colour.
    Fill({r.x, r.y, r.w, 1}, topLeft);
    Fill({r.x, r.y, 1, r.h}, topLeft);
    Fill({r.x, r.y + r.h - 1, r.w, 1}, bottomRight);
    Fill({r.x + r.w - 1, r.y, 1, r.h}, bottomRight);
  }
  // Two nested frames make an edge two pixels thick and leave the inside alone, so the background
  // has to be filled separately.
  void Sunken(const PixelRect& r) {
    Frame(r, kShadow, kLight);
    Frame({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kDarkShadow, kFace);
  }
  void Raised(const PixelRect& r) {
    Frame(r, kLight, kDarkShadow);
    Frame({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kFace, kShadow);
  }
  void Text(int32_t x, int32_t y, const std::string& text, uint32_t colour) {
    DrawDialogText(pixels.data(), width, height, x, y, text, colour);
  }
  // Only the rectangle's origin counts: the bitmap is copied pixel for pixel, neither scaled nor
  // cut to the control's size. An index beyond the palette is drawn black.
  void Picture(const PixelRect& r, const DialogBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.height; ++y)
      for (int32_t x = 0; x < bitmap.width; ++x) {
        const uint8_t index = bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) +
                                            static_cast<size_t>(x)];
        Fill({r.x + x, r.y + y, 1, 1}, index < bitmap.palette.size() ? bitmap.palette[index] : 0);
      }
  }
  // A dotted frame just inside the rectangle: the focus mark.
  void Focus(const PixelRect& r) {
    for (int32_t x = r.x; x < r.x + r.w; x += 2) {
      Fill({x, r.y, 1, 1}, kText);
      Fill({x, r.y + r.h - 1, 1, 1}, kText);
    }
    for (int32_t y = r.y; y < r.y + r.h; y += 2) {
      Fill({r.x, y, 1, 1}, kText);
      Fill({r.x + r.w - 1, y, 1, 1}, kText);
    }
  }

  std::vector<uint32_t>& pixels;
  int32_t width;
  int32_t height;
};

// Centres one line of text vertically. In a rectangle lower than the font the difference is
// negative and the text starts above the top edge.
int32_t TextTop(const PixelRect& r) { return r.y + (r.h - kDialogFontHeight) / 2; }

// Paints one control from its current state, without changing it. The focus shows on check boxes,
// buttons and drop-down lists, the pressed look on buttons alone.
void DrawControl(Canvas& canvas, const DialogControl& c, bool focused, bool pressed) {
  const PixelRect r = ControlRect(c.layout);
  const uint32_t text = c.enabled ? kText : kGreyText;
  switch (c.layout.kind) {
  case DialogControlKind::StaticText:
    canvas.Text(r.x, r.y, c.layout.caption, text);
    break;
  case DialogControlKind::Picture:
    if (c.layout.picture)
      canvas.Picture(r, *c.layout.picture);
    break;
  case DialogControlKind::GroupBox:
    // The frame starts four pixels down so that its top edge runs behind the caption. The second
    // frame lies one pixel further in with the colours swapped, which makes the line look
    // engraved.
    canvas.Frame({r.x, r.y + 4, r.w, r.h - 4}, kShadow, kLight);
    canvas.Frame({r.x + 1, r.y + 5, r.w - 2, r.h - 6}, kLight, kShadow);
    if (!c.layout.caption.empty()) {
      const int32_t w = DialogTextWidth(c.layout.caption) + 4;
      // Clears a gap in the frame before the caption is drawn: nine rows from the top cover the
      // edge at rows 4 and 5, and the text has two pixels free on either side.
      canvas.Fill({r.x + 8, r.y, w, 9}, kFace);
      canvas.Text(r.x + 10, r.y + 1, c.layout.caption, text);
    }
    break;
  case DialogControlKind::CheckBox: {
    const PixelRect box{r.x, r.y + (r.h - kCheckSize) / 2, kCheckSize, kCheckSize};
    canvas.Fill(box, c.enabled ? kWindow : kFace);
    canvas.Sunken(box);
    if (c.checked)
      for (int32_t i = 0; i < 7; ++i) {
        // A tick: down to the right for three pixels, then up.
        const int32_t dy = i < 3 ? i : 4 - i + 2;
        // For i from 0 to 6, dy runs 0, 1, 2, 3, 2, 1, 0. Each column is three pixels high, so the
        // tick fills rows 5 to 10 of the box and stays inside its sunken edge.
        canvas.Fill({box.x + 3 + i, box.y + 5 + dy, 1, 3}, text);
      }
    canvas.Text(r.x + kCheckSize + 4, TextTop(r), c.layout.caption, text);
    if (focused)
      canvas.Focus({r.x + kCheckSize + 2, TextTop(r) - 2, DialogTextWidth(c.layout.caption) + 4,
                    kDialogFontHeight + 4});
    break;
  }
  case DialogControlKind::PushButton:
  case DialogControlKind::DefaultPushButton: {
    PixelRect face = r;
    if (c.layout.kind == DialogControlKind::DefaultPushButton) {
      // The default button's black outline takes the outermost pixel, and the face shrinks by one
      // on each side so the whole button still fits its rectangle.
      canvas.Frame(r, kText, kText);
      face = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    }
    if (pressed)
      canvas.Frame(face, kShadow, kShadow);
    else
      canvas.Raised(face);
    // A pressed button moves its caption one pixel right and down, along with the flat frame.
    const int32_t shift = pressed ? 1 : 0;
    canvas.Text(face.x + (face.w - DialogTextWidth(c.layout.caption)) / 2 + shift, TextTop(face) + shift,
                c.layout.caption, text);
    if (focused)
      canvas.Focus({face.x + 3, face.y + 3, face.w - 6, face.h - 6});
    break;
  }
  case DialogControlKind::ComboBox: {
    const PixelRect box = ComboBox(c.layout);
    canvas.Fill(box, c.enabled ? kWindow : kFace);
    canvas.Sunken(box);
    // The arrow button sits inside the two-pixel sunken edge: a box 100 wide puts it at offset 82,
    // and its 16 pixels end at 98.
    const PixelRect button{box.x + box.w - 2 - 16, box.y + 2, 16, box.h - 4};
    canvas.Raised(button);
    // Four rows of 8, 6, 4 and 2 pixels, each starting one pixel further right, form the arrow
    // pointing down.
    for (int32_t i = 0; i < 4; ++i)
      canvas.Fill({button.x + 4 + i, button.y + 6 + i, 8 - 2 * i, 1}, text);
    const PixelRect field{box.x + 3, box.y + 3, box.w - 6 - 16, box.h - 6};
    // A selection outside the items, such as -1, leaves the field empty, without text or
    // highlight.
    if (c.selection >= 0 && c.selection < static_cast<int32_t>(c.items.size())) {
      const bool marked = focused && c.enabled;
      if (marked)
        canvas.Fill(field, kHighlight);
      canvas.Text(field.x + 2, TextTop(field), c.items[static_cast<size_t>(c.selection)],
                  marked ? kHighlightText : text);
    }
    break;
  }
  }
}

// The entries start one pixel inside the frame, the same offset that ListEntryAt takes off again;
// the two must change together. A hover of -1 marks no entry.
void DrawOpenList(Canvas& canvas, const DialogControl& c, int32_t hover) {
  const PixelRect list = ComboList(c);
  canvas.Fill(list, kWindow);
  canvas.Frame(list, kText, kText);
  for (size_t i = 0; i < c.items.size(); ++i) {
    const PixelRect item{list.x + 1, list.y + 1 + static_cast<int32_t>(i) * kItemHeight, list.w - 2, kItemHeight};
    const bool marked = static_cast<int32_t>(i) == hover;
    if (marked)
      canvas.Fill(item, kHighlight);
    canvas.Text(item.x + 2, TextTop(item), c.items[i], marked ? kHighlightText : kText);
  }
}

// Decides both what Tab can reach and what the mouse can hit. Controls with the id -1 are left out
// because Session uses -1 for "none".
bool Focusable(const DialogControl& c) {
  if (!c.enabled || c.layout.id == -1)
    return false;
  switch (c.layout.kind) {
  case DialogControlKind::ComboBox:
  case DialogControlKind::CheckBox:
  case DialogControlKind::PushButton:
  case DialogControlKind::DefaultPushButton:
    return true;
  default:
    return false;
  }
}

// The next control that takes the focus after (or before) the given one, in template order.
int32_t NextFocus(Dialog& dialog, int32_t current, bool backwards) {
  // The list is built afresh on each call, so a control enabled or disabled since the last Tab is
  // taken into account.
  std::vector<int32_t> ids;
  for (const DialogControl& c : dialog.Controls())
    if (Focusable(c))
      ids.push_back(c.layout.id);
  if (ids.empty())
    return -1;
  auto at = std::find(ids.begin(), ids.end(), current);
  // A current id that is not in the list, -1 at the start or a control since disabled, leads to
  // the first one, even when going backwards.
  if (at == ids.end())
    return ids.front();
  const size_t index = static_cast<size_t>(at - ids.begin());
  // Wraps at both ends. With three controls, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
  // the size is added first because the index is unsigned and must not drop below zero.
  return ids[backwards ? (index + ids.size() - 1) % ids.size() : (index + 1) % ids.size()];
}

// The state of one showing of a dialog.
struct Session {
  Dialog& dialog;
  // openList, focus and pressed hold control ids, while hover is the index of an entry in the open
  // list; -1 means none in all four.
  int32_t openList = -1;
  int32_t hover = -1;
  int32_t focus = -1;
  int32_t pressed = -1;

  // The first match in template order wins. A drop-down list counts only with its closed box here;
  // its open part is left to ListEntryAt.
  DialogControl* Hit(int32_t x, int32_t y) {
    for (DialogControl& c : dialog.Controls()) {
      if (!Focusable(c))
        continue;
      const PixelRect r = c.layout.kind == DialogControlKind::ComboBox ? ComboBox(c.layout) : ControlRect(c.layout);
      if (r.Contains(x, y))
        return &c;
    }
    return nullptr;
  }

  int32_t ListEntryAt(int32_t x, int32_t y) {
    DialogControl* list = dialog.Control(openList);
    if (!list)
      return -1;
    const PixelRect r = ComboList(*list);
    if (!r.Contains(x, y))
      return -1;
    // With the list's top at 100 and three entries, y = 115 gives 14 / 14 = 1, while y = 143, on
    // the bottom frame, gives 3 and is rejected by the range test below.
    const int32_t index = (y - r.y - 1) / kItemHeight;
    return index >= 0 && index < static_cast<int32_t>(list->items.size()) ? index : -1;
  }

  // Opens a drop-down list with the current selection marked, so confirming at once keeps it; any
  // other control is clicked immediately.
  void Press(int32_t id) {
    DialogControl* c = dialog.Control(id);
    if (!c)
      return;
    if (c->layout.kind == DialogControlKind::ComboBox) {
      openList = id;
      hover = c->selection;
    } else {
      dialog.Click(id);
    }
  }

  void Step(int32_t id, int32_t by) {
    DialogControl* c = dialog.Control(id);
    if (!c || c->layout.kind != DialogControlKind::ComboBox || c->items.empty())
      return;
    const int32_t last = static_cast<int32_t>(c->items.size()) - 1;
    // The selection stops at the ends instead of wrapping: on the last entry, Down chooses the
    // same entry again. Without a selection either direction picks the first.
    dialog.Choose(id, c->selection < 0 ? 0 : std::clamp(c->selection + by, 0, last));
  }

  void Key(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    if (openList != -1) {
      DialogControl* list = dialog.Control(openList);
      const int32_t last = list ? static_cast<int32_t>(list->items.size()) - 1 : -1;
      if (sym == SDLK_UP || sym == SDLK_DOWN)
        hover = std::clamp(hover + (sym == SDLK_UP ? -1 : 1), 0, std::max(last, 0));
      if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_SPACE) {
        const int32_t id = openList;
        openList = -1;
        dialog.Choose(id, hover);
      }
      if (sym == SDLK_ESCAPE || sym == SDLK_TAB)
        openList = -1;
      // While a list is open it takes every key, so Escape closes just the list and does not
      // cancel the dialog.
      return;
    }
    switch (sym) {
    case SDLK_ESCAPE:
      dialog.PressEscape();
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      // A focused button takes Enter for itself; from any other control Enter goes to the dialog
      // as a whole.
      const DialogControl* c = dialog.Control(focus);
      if (c && (c->layout.kind == DialogControlKind::PushButton ||
                c->layout.kind == DialogControlKind::DefaultPushButton))
        dialog.Click(focus);
      else
        dialog.PressEnter();
      break;
    }
    case SDLK_TAB:
      focus = NextFocus(dialog, focus, (key.keysym.mod & KMOD_SHIFT) != 0);
      break;
    case SDLK_SPACE:
      Press(focus);
      break;
    case SDLK_UP:
    case SDLK_DOWN:
      Step(focus, sym == SDLK_UP ? -1 : 1);
      break;
    default:
      break;
    }
  }

  void MouseDown(int32_t x, int32_t y) {
    // With a list open, any left press closes it. A press outside its entries chooses nothing and
    // does not reach the control underneath.
    if (openList != -1) {
      const int32_t entry = ListEntryAt(x, y);
      const int32_t id = openList;
      openList = -1;
      if (entry >= 0)
        dialog.Choose(id, entry);
      return;
    }
    DialogControl* c = Hit(x, y);
    if (!c)
      return;
    focus = c->layout.id;
    // Buttons are only marked here and click on release; drop-down lists and check boxes act on
    // the press.
    if (c->layout.kind == DialogControlKind::PushButton || c->layout.kind == DialogControlKind::DefaultPushButton)
      pressed = c->layout.id;
    else
      Press(c->layout.id);
  }

  void MouseUp(int32_t x, int32_t y) {
    // The mark is cleared whatever lies under the pointer. The click follows only when the release
    // hits the button that was pressed, so sliding off it before letting go cancels.
    const int32_t id = pressed;
    pressed = -1;
    DialogControl* c = Hit(x, y);
    if (id != -1 && c && c->layout.id == id)
      dialog.Click(id);
  }
};

void DrawSession(Session& s, std::vector<uint32_t>& pixels, int32_t* width, int32_t* height) {
  const DialogTemplate& t = s.dialog.Template();
  *width = DialogUnitsToPixelsX(t.width);
  *height = DialogUnitsToPixelsY(t.height);
  Canvas canvas(pixels, *width, *height);
  // The test against -1 matters: when nothing has the focus or is pressed, every control with the
  // id -1 would otherwise match.
  for (const DialogControl& c : s.dialog.Controls())
    DrawControl(canvas, c, c.layout.id != -1 && c.layout.id == s.focus, c.layout.id != -1 && c.layout.id == s.pressed);
  // Drawn after all controls, since the open list covers whatever lies below its box.
  if (const DialogControl* list = s.dialog.Control(s.openList))
    DrawOpenList(canvas, *list, s.hover);
}

void Show(SDL_Window* window, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  SDL_Surface* target = sdl::SDL_GetWindowSurface(window);
  if (!target)
    return;
  // The surface borrows the pixels rather than copying them, so it is freed before they can
  // change. The cast only satisfies SDL's signature: the blit reads from the source, converting to
  // the window's format.
  SDL_Surface* source = sdl::SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGB888);
  if (source) {
    sdl::SDL_BlitSurface(source, nullptr, target, nullptr);
    sdl::SDL_FreeSurface(source);
  }
  sdl::SDL_UpdateWindowSurface(window);
}

} // namespace

void DrawDialog(Dialog& dialog, int32_t openList, int32_t focus, std::vector<uint32_t>& pixels, int32_t* width,
                int32_t* height) {
  // hover and pressed keep their -1, so an open list is drawn without a marked entry and no button
  // looks pressed.
  Session s{dialog};
  s.openList = openList;
  s.focus = focus;
  DrawSession(s, pixels, width, height);
}

void RunDialogOnSdl(Dialog& dialog) {
  // True only when SDL's video was not yet running. The video is shut down at the end only in that
  // case, so a dialog shown over a running SDL window leaves it working.
  const bool started = sdl::SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started && sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    RunDialogHeadless(dialog);
    return;
  }
  const DialogTemplate& t = dialog.Template();
  const int left = t.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : DialogUnitsToPixelsX(t.x);
  const int top = t.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : DialogUnitsToPixelsY(t.y);
  SDL_Window* window = sdl::SDL_CreateWindow(t.title.c_str(), left, top, DialogUnitsToPixelsX(t.width),
                                             DialogUnitsToPixelsY(t.height), SDL_WINDOW_SHOWN);
  if (!window) {
    if (started)
      sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
    RunDialogHeadless(dialog);
    return;
  }
  const uint32_t windowId = sdl::SDL_GetWindowID(window);
  // Set only while the window exists; it is cleared again before the window is destroyed.
  dialog.runnerWindow = window;
  Session s{dialog};
  s.focus = NextFocus(dialog, -1, false);
  std::vector<uint32_t> pixels;
  for (int32_t pass = 0; !dialog.Ended(); ++pass) {
    int32_t width = 0;
    int32_t height = 0;
    DrawSession(s, pixels, &width, &height);
    Show(window, pixels, width, height);
    // The driver runs on each pass, after the picture is shown and before events are read, with a
    // pass number counting from 0.
    if (DialogDriver driver = CurrentDialogDriver())
      driver(dialog, pass);
    SDL_Event e;
    // The driver may have ended the dialog, so that is asked before waiting. The wait gives up
    // after 100 ms, which keeps the passes and the driver going without input.
    if (dialog.Ended() || sdl::SDL_WaitEventTimeout(&e, 100) == 0)
      continue;
    do {
      switch (e.type) {
      case SDL_QUIT:
        dialog.PressEscape();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == windowId && e.window.event == SDL_WINDOWEVENT_CLOSE)
          dialog.PressEscape();
        break;
      case SDL_KEYDOWN:
        s.Key(e.key);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
          s.MouseDown(e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          s.MouseUp(e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION:
        if (s.openList != -1) {
          const int32_t entry = s.ListEntryAt(e.motion.x, e.motion.y);
          if (entry >= 0)
            s.hover = entry;
        }
        break;
      default:
        break;
      }
    } while (!dialog.Ended() && sdl::SDL_PollEvent(&e));
  }
  dialog.runnerWindow = nullptr;
  sdl::SDL_DestroyWindow(window);
  if (started)
    sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void InstallDialogRunner() { SetDialogRunner(WantSdlVideo() ? &RunDialogOnSdl : nullptr); }

} // namespace platform

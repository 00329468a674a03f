/*
 * Lays out a paper's elements, draws them and hands them the mouse. Three surfaces carry the
 * picture: background is the empty paper, composite adds the drawn elements, and scaled holds the
 * composite at the shown size where that differs. After SetRect and AddElement, Layout places the
 * elements and lets Draw work. Draw with mode 0 brings the composite up to date, using the render
 * target as its canvas; with another mode it puts the composite on the target. The paper owns its
 * elements in a linked list, and deletePending marks those that Input or RemovePendingElements
 * will delete.
 */
#include "papers2/paper.h"

#include "directx/display.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commove.h"
#include "papers2/comscrollbar.h"
#include "papers2/papercopy.h"
#include "SGO/sgo.h"
#include "utils/inputstate.h"

#include <algorithm>
#include <vector>

namespace {

// The area cut to (0, 0, width, height); false when nothing is left.
bool ClipToSize(const sElementRect& area, int32_t width, int32_t height, platform::DdRect& out) {
  out.left = std::max(area.left, 0);
  out.top = std::max(area.top, 0);
  out.right = std::min(area.right, width);
  out.bottom = std::min(area.bottom, height);
  return out.left < out.right && out.top < out.bottom;
}

int32_t PaperScreenWidth() { return gBook.renderTarget ? gBook.renderTarget->width : 0; }
int32_t PaperScreenHeight() { return gBook.renderTarget ? gBook.renderTarget->height : 0; }

} // namespace

// The exit handler is dropped here without being run; ReleaseMovers is what runs it.
cPaper::~cPaper() {
  FreeElements();
  DropScrollBar();
  DropMover();
  exitHandler = nullptr;
  scaled.Release();
  composite.Release();
  background.Release();
}

void cPaper::SetRect(int32_t width, int32_t height, uint32_t newFlags, int32_t border) {
  flags = newFlags;
  SetClient(width, height, border);
  if (gBook.renderTarget) {
    width = std::min(width, gBook.renderTarget->width);
    height = std::min(height, gBook.renderTarget->height);
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  scaled.Release();
  background.Release();
  composite.Release();
  if (width > 0 && height > 0) {
    background.Create(width, height);
    composite.Create(width, height);
  }
  displayWidth = background.surface ? width : 0;
  displayHeight = background.surface ? height : 0;
  layoutPending = 1;
  ResolvePosition();
}

void cPaper::SetClient(int32_t width, int32_t height, int32_t border) {
  // The top margin is one and a half borders: 400 by 300 with a border of 20 gives the area (20,
  // 30, 380, 280).
  client.left = border;
  client.top = border + border / 2;
  client.right = width - border;
  client.bottom = height - border;
}

void cPaper::ResolvePosition() {
  // -1000 centres the paper and -1001 puts it at the far edge: 300 wide on a screen of 800, it
  // gets x = 250 or 500. The result replaces the marker, so a later call leaves the position
  // alone.
  if (x == -1000)
    x = PaperScreenWidth() / 2 - NativeWidth() / 2;
  else if (x == -1001)
    x = PaperScreenWidth() - NativeWidth();
  if (y == -1000)
    y = PaperScreenHeight() / 2 - NativeHeight() / 2;
  else if (y == -1001)
    y = PaperScreenHeight() - NativeHeight();
}

void cPaper::Layout() {
  ResolvePosition();
  if (flags & kPaperPausing) {
    if (gWorld.IsNetworkGame())
      flags &= ~kPaperPausing;
    else
      SetPausingTimers(true);
  }
  if (composite.surface && composite.colorKey < 0)
    composite.SetColorKey(static_cast<int32_t>(GetSmallestPixelValue()));
  // Where the elements were before the groups placed them, for a second, narrower layout.
  std::vector<std::pair<int32_t, int32_t>> unplaced;
  for (cComBase* e = firstElement; e; e = e->next)
    unplaced.emplace_back(e->x, e->y);
  const int32_t used = LayoutGroups(client.Width());
  // Content that overflows the paper by more than one step of 10 pixels gets a scroll bar.
  const int32_t overflow = used + client.top - NativeHeight() + 1;
  // Rounded up: an overflow of 121 gives 13 steps, one of 10 gives a single step and so no bar. A
  // negative overflow gives 1 at most.
  const int32_t steps = overflow / 10 + (overflow % 10 != 0 ? 1 : 0);
  DropScrollBar();
  if (steps > 1 && !(flags & kPaperNoScrollBar)) {
    // The groups are placed again, leaving room for the bar at the right.
    size_t i = 0;
    // LayoutGroups fills in only coordinates that are 0, so without the old values put back the
    // second pass would keep the wide layout. The values are matched by list order, which must not
    // change in between.
    for (cComBase* e = firstElement; e; e = e->next, ++i) {
      e->x = unplaced[i].first;
      e->y = unplaced[i].second;
    }
    LayoutGroups(client.Width() - 34);
    auto* bar = new cComScrollBar;
    bar->Setup(1, 0, steps, client.Height(), client.right - 17, client.top, &scrollPosition, nullptr, nullptr);
    bar->paper = this;
    bar->ChangeCallback = &ElementRedrawPaper;
    scrollBar = bar;
    // A position kept from longer content is cut to the new range before the bar takes it over.
    scrollPosition = std::clamp(scrollPosition, 0, steps);
    bar->Value = scrollPosition;
  }
  // The groups were placed as if unscrolled, so a position of 3 now moves them up by 30 pixels.
  // The height is read before the top changes, or the bottom would come out wrong.
  if (scrollPosition != 0) {
    RefreshAllElements();
    for (cComBase* e = firstElement; e; e = e->next) {
      e->y -= scrollPosition * 10;
      const int32_t h = e->rect.Height();
      e->rect.top = e->y;
      e->rect.bottom = e->y + h;
    }
  }
  shown = 1;
}

int32_t cPaper::LayoutGroups(int32_t width) {
  const int32_t left = client.left;
  int32_t y0 = client.top;
  cComBase* e = firstElement;
  while (e) {
    // A group is a run of neighbours in the list with the same id, as NewGroup and AddElement
    // number them.
    cComBase* first = e;
    cComBase* last = e;
    int32_t sum = 0, largest = 0, count = 0;
    bool unplaced = false;
    for (cComBase* g = first; g && g->groupId == first->groupId; g = g->next) {
      const int32_t w = g->rect.Width();
      sum += w;
      largest = std::max(largest, w);
      ++count;
      // A coordinate of 0 means not placed yet; a group without any is left where it is.
      unplaced = unplaced || g->x == 0 || g->y == 0;
      last = g;
    }
    cComBase* end = last->next;
    if (unplaced) {
      // The first element decides for its group. A text goes to the left edge and takes its
      // rectangle along.
      if (first->type == kElementText) {
        const int32_t w = first->rect.Width(), h = first->rect.Height();
        first->x = first->rect.left = left;
        first->y = first->rect.top = y0;
        first->rect.right = left + w;
        first->rect.bottom = y0 + h;
      } else if (first->groupArrangement != 0) {
        // A column: the widest element is centred and the others share its left edge. With left
        // 20, width 400 and a widest element of 100, x is 170. An element with a y of its own
        // carries those after it along.
        const int32_t cx = left + (width - largest) / 2;
        int32_t cy = y0;
        for (cComBase* g = first; g != end; g = g->next) {
          if (g->x == 0)
            g->x = cx;
          if (g->y == 0)
            g->y = cy;
          cy = g->y + g->rect.Height() + 3;
        }
      } else {
        // A row with equal gaps, also at both ends: two elements of 100 in a width of 400 from
        // left 20 get a gap of 66 and x = 86 and 252. If the elements are together wider than the
        // row, the gap can turn negative and they overlap.
        const int32_t gap = (width - sum) / (count + 1);
        int32_t cx = left + gap;
        for (cComBase* g = first; g != end; g = g->next) {
          if (g->x == 0)
            g->x = cx;
          if (g->y == 0)
            g->y = y0;
          cx = g->x + g->rect.Width() + gap;
        }
      }
    }
    // The last element alone sets where the next group starts, one right margin below it.
    y0 = last->y + last->rect.Height() + (NativeWidth() - client.right);
    e = end;
  }
  return y0;
}

void cPaper::RestoreBackground(const sElementRect& area) {
  platform::DdRect r;
  if (ClipToSize(area, NativeWidth(), NativeHeight(), r))
    CopyPlain(&composite, r.left, r.top, &background, &r);
  CompositeChanged();
}

void cPaper::RestoreOnBackBuffer(const sElementRect& area, int32_t x0, int32_t y0) {
  platform::DdRect r;
  if (gBook.renderTarget && ClipToSize(area, NativeWidth(), NativeHeight(), r))
    CopyPlain(gBook.renderTarget, r.left + x0, r.top + y0, &background, &r);
}

void cPaper::RefreshAllElements() {
  CopyPlain(&composite, 0, 0, &background, nullptr);
  CompositeChanged();
  dirty = 1;
  // The copy wiped the elements off the composite, so they must be drawn again. Direct ones are
  // not kept there.
  for (cComBase* e = firstElement; e; e = e->next)
    if (!e->direct)
      e->dirty = 1;
}

void cPaper::Draw(int32_t x0, int32_t y0, int32_t mode) {
  if (!shown || closeRequest)
    return;
  // The movement begins with the first draw, not when SetMover creates it.
  if (mover && !mover->started)
    mover->Start();
  RenderTarget* target = gBook.renderTarget;
  if (!target)
    return;
  if (mode == 0) {
    Render(x0, y0);
    return;
  }
  // Direct elements go straight onto the target: these before the paper, so that it covers them,
  // those with abovePaper after it.
  for (cComBase* e = firstElement; e; e = e->next)
    if (e->direct && !e->abovePaper && e->visible)
      e->Draw(e->x + x0, e->y + y0);
  if (scaled.surface) {
    target->Blit(x0, y0, &scaled, nullptr);
  } else if (displayWidth == NativeWidth() && displayHeight == NativeHeight()) {
    target->Blit(x0, y0, &composite, nullptr);
  } else {
    platform::DdRect d{x0, y0, x0 + displayWidth, y0 + displayHeight};
    target->StretchBlit(&d, &composite, nullptr);
  }
  for (cComBase* e = firstElement; e; e = e->next) {
    if (e->abovePaper && e->direct && e->visible) {
      e->Draw(e->x + x0, e->y + y0);
      e->dirty = 0;
    }
  }
  if (scrollBar && (scrollBar->dirty || scrollBar->direct)) {
    scrollBar->Draw(scrollBar->x + x0, scrollBar->y + y0);
    scrollBar->dirty = 0;
  }
}

namespace {

// Adds a part, joining it with every part it overlaps, so that no pixel is copied twice.
void AddPart(std::vector<platform::DdRect>& parts, platform::DdRect part) {
  for (size_t i = 0; i < parts.size();) {
    const platform::DdRect& p = parts[i];
    // Edges that only touch do not overlap. A joined part may reach parts already passed, so the
    // search starts over: with (0,0,10,10) and (20,0,30,10) in the list, adding (5,0,25,10) leaves
    // the single part (0,0,30,10).
    if (p.left < part.right && part.left < p.right && p.top < part.bottom && part.top < p.bottom) {
      part = platform::DdRect{std::min(p.left, part.left), std::min(p.top, part.top),
                              std::max(p.right, part.right), std::max(p.bottom, part.bottom)};
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
      continue;
    }
    ++i;
  }
  parts.push_back(part);
}

} // namespace

bool cPaper::RenderedParts(std::vector<platform::DdRect>& parts, std::vector<platform::DdRect>& painted) {
  // A shown size other than the native one: the parts are stretched into the scaled surface
  // alone when it holds the composite as it is at the shown size; else everything is.
  const bool stretched = scaled.surface || NativeWidth() != displayWidth || NativeHeight() != displayHeight;
  if (stretched && !(scaled.surface && scaledCurrent && scaled.width == displayWidth && scaled.height == displayHeight))
    return false;
  const int32_t w = NativeWidth(), h = NativeHeight();
  // What Render restores, then what it draws. The painted area is widened by a pixel on each
  // side for the rasteriser's edges.
  auto add = [&](cComBase* e, bool restores, bool draws) {
    platform::DdRect r;
    // A hidden element can still have its place restored, so this part counts even when nothing is
    // painted.
    if (restores && ClipToSize(e->rect, w, h, r))
      AddPart(parts, r);
    if (!draws)
      return true;
    sElementRect area;
    if (!e->BoundPaintArea(area))
      return false;
    area = sElementRect{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
    if (area.left < area.right && area.top < area.bottom)
      AddPart(painted, platform::DdRect{area.left, area.top, area.right, area.bottom});
    if (ClipToSize(area, w, h, r))
      AddPart(parts, r);
    return true;
  };
  // These conditions mirror those in Render and have to change with them: pixels drawn outside the
  // parts would stay on the canvas and not reach the composite.
  for (cComBase* e = firstElement; e; e = e->next)
    if (e->abovePaper && !e->direct && e->dirty)
      if (!add(e, !layoutPending && e->eraseUnder, e->visible != 0))
        return false;
  if (scrollBar && (scrollBar->dirty || scrollBar->direct))
    if (!add(scrollBar, !scrollBar->direct && scrollBar->dirty && !layoutPending, true))
      return false;
  return true;
}

void cPaper::Render(int32_t x0, int32_t y0) {
  RenderTarget* target = gBook.renderTarget;
  // Only the parts that change are carried over to the canvas and back; an element that
  // cannot bound its drawing makes the whole paper the part.
  std::vector<platform::DdRect> parts;
  canvasParts.clear();
  canvasWhole = !RenderedParts(parts, canvasParts);
  if (canvasWhole) {
    canvasParts.clear();
    CopyPlain(target, x0, y0, &composite, nullptr);
  } else {
    for (const platform::DdRect& r : parts) {
      CopyPlain(target, r.left + x0, r.top + y0, &composite, &r);
      AddPart(canvasParts, r);
    }
    for (platform::DdRect& r : canvasParts)
      r = platform::DdRect{r.left + x0, r.top + y0, r.right + x0, r.bottom + y0};
  }
  // The list order is the drawing order. A hidden element stays dirty, so that it is drawn once it
  // becomes visible.
  for (cComBase* e = firstElement; e; e = e->next) {
    if (!e->abovePaper || e->direct || !e->dirty)
      continue;
    if (!layoutPending && e->eraseUnder)
      RestoreOnBackBuffer(e->rect, x0, y0);
    if (e->visible) {
      e->Draw(e->x + x0, e->y + y0);
      e->dirty = 0;
      CheckCuts(e);
    }
  }
  if (scrollBar && (scrollBar->dirty || scrollBar->direct)) {
    if (!scrollBar->direct && scrollBar->dirty && !layoutPending)
      RestoreOnBackBuffer(scrollBar->rect, x0, y0);
    scrollBar->Draw(scrollBar->x + x0, scrollBar->y + y0);
    scrollBar->dirty = 0;
  }
  if (NativeWidth() != displayWidth || NativeHeight() != displayHeight) {
    // A new scaled surface is filled by the whole stretch below: when it is missing or has the
    // wrong size, RenderedParts has already returned false.
    if (!scaled.surface || scaled.width != displayWidth || scaled.height != displayHeight) {
      scaled.Release();
      if (displayWidth > 0 && displayHeight > 0) {
        scaled.Create(displayWidth, displayHeight);
        if (composite.colorKey >= 0)
          scaled.SetColorKey(composite.colorKey);
      }
    }
  }
  // The lock is let go at once with no pixel touched; it is taken for its effect alone, before the
  // canvas is read back.
  if (gDisplay.DeviceCaps.BufferLockOnDesktops != kConfigNo) {
    platform::SurfaceLock lock;
    if (target->Lock(&lock, nullptr) == platform::DD_OK)
      target->Unlock();
  }
  if (!canvasWhole) {
    for (const platform::DdRect& r : parts) {
      platform::DdRect onCanvas{r.left + x0, r.top + y0, r.right + x0, r.bottom + y0};
      CopyPlain(&composite, r.left, r.top, target, &onCanvas);
    }
    if (scaled.surface)
      StretchParts(parts);
    return;
  }
  platform::DdRect area{x0, y0, x0 + NativeWidth(), y0 + NativeHeight()};
  CopyPlain(&composite, 0, 0, target, &area);
  if (scaled.surface) {
    platform::DdRect d{0, 0, displayWidth, displayHeight};
    platform::DdRect s2 = area;
    // With the colour key on, pixels of that colour would be left out of the stretch and old ones
    // would show through.
    const int32_t key = target->colorKey;
    target->colorKey = -1;
    scaled.StretchBlit(&d, target, &s2);
    target->colorKey = key;
    scaledCurrent = true;
  }
}

void cPaper::StretchParts(const std::vector<platform::DdRect>& parts) {
  // The whole stretch of the composite, cut by a clipper to the shown pixels that can take a
  // source pixel of a part: the same mapping as the whole stretch, so the same pixels. A shown
  // pixel i takes the source pixel (2i + 1) * sw / (2 * dw); the rectangle is widened by a pixel
  // beyond the exact bounds, which copies unchanged pixels again at worst.
  const int32_t sw = NativeWidth(), sh = NativeHeight(), dw = displayWidth, dh = displayHeight;
  // Both bounds are rounded outwards: from 400 to 600 pixels, a part from 10 to 20 gives a clip
  // from 14 to 31. The product is taken in 64 bits so that it does not overflow.
  const auto first = [](int32_t at, int32_t shown, int32_t native) {
    return std::max(static_cast<int32_t>(static_cast<int64_t>(at) * shown / native) - 1, 0);
  };
  const auto last = [](int32_t at, int32_t shown, int32_t native) {
    return std::min(static_cast<int32_t>((static_cast<int64_t>(at) * shown + native - 1) / native) + 1, shown);
  };
  const std::shared_ptr<platform::DdClipper> kept = scaled.surface->Clipper();
  auto clipper = std::make_shared<platform::DdClipper>();
  scaled.surface->SetClipper(clipper);
  const int32_t key = composite.colorKey;
  composite.colorKey = -1;
  for (const platform::DdRect& r : parts) {
    clipper->SetClipRect(platform::DdRect{first(r.left, dw, sw), first(r.top, dh, sh), last(r.right, dw, sw),
                                          last(r.bottom, dh, sh)});
    platform::DdRect d{0, 0, dw, dh};
    platform::DdRect s{0, 0, sw, sh};
    scaled.StretchBlit(&d, &composite, &s);
  }
  composite.colorKey = key;
  scaled.surface->SetClipper(kept);
}

void cPaper::Input(int32_t refresh, int32_t dispatch) {
  if (!shown && !dirty)
    return;
  // A paper without a size takes no input: the mouse cannot be mapped into it.
  if (displayWidth <= 0 || displayHeight <= 0)
    return;
  const int32_t lx = static_cast<int32_t>(gMouseX) - x;
  const int32_t ly = static_cast<int32_t>(gMouseY) - y;
  // Multiplied before dividing to keep the precision: on a paper at x = 100, 400 wide and shown
  // 600 wide, a mouse at 400 gives lx 300 and sx 200.
  const int32_t sx = NativeWidth() * lx / displayWidth;
  const int32_t sy = NativeHeight() * ly / displayHeight;
  // The automatic scroll bar takes the mouse in the dispatch pass, after the elements.
  const bool barInput = scrollBar && dispatch && !refresh;
  if (!firstElement) {
    if (barInput)
      scrollBar->OnMouse(sx, sy);
    return;
  }
  // The link is the address of the pointer to the element, so removal needs no search for the
  // predecessor. A handler may mark elements or append new ones, which this walk still reaches,
  // but must not delete its own element, as that is read again below.
  cComBase** link = &firstElement;
  while (cComBase* e = *link) {
    // Unless the flag rules out a scroll bar, an element takes the mouse only while it is visible,
    // enabled and wholly inside the client area. With the flag set, the element's own input has to
    // deal with those cases.
    const bool takesPart = (flags & kPaperNoScrollBar) ||
                           (e->rect.top >= client.top && e->rect.bottom <= client.bottom &&
                            e->visible && e->enabled);
    // Buttons take both passes through their own input, direct ones at the unscaled position;
    // the others take the mouse in the dispatch pass.
    if (takesPart) {
      if (auto* button = e->type == kElementButton ? dynamic_cast<cComButton*>(e) : nullptr)
        button->HandleMouse(e->direct ? lx : sx, e->direct ? ly : sy, refresh != 0, dispatch != 0);
      else if (dispatch && !refresh)
        e->OnMouse(sx, sy);
    }
    if (e->deletePending) {
      DestroyLinkedElement(link, e->eraseUnder != 0);
      continue;
    }
    link = &e->next;
  }
  if (barInput)
    scrollBar->OnMouse(sx, sy);
}

void cPaper::DestroyLinkedElement(cComBase** link, bool restoreBackground) {
  cComBase* e = *link;
  if (restoreBackground) {
    const sElementRect area{e->x, e->y, e->x + e->rect.Width(), e->y + e->rect.Height()};
    RestoreBackground(area);
    CheckCutsOfRemoval(e, area);
  }
  *link = e->next;
  e->Release();
  delete e;
}

void cPaper::RemovePendingElements() {
  cComBase** link = &firstElement;
  while (cComBase* e = *link) {
    if (!e->deletePending) {
      link = &e->next;
      continue;
    }
    DestroyLinkedElement(link, true);
  }
}

void cPaper::ScrollContent(int32_t oldPosition, int32_t newPosition) {
  RefreshAllElements();
  const int32_t dy = (oldPosition - newPosition) * 10;
  for (cComBase* e = firstElement; e; e = e->next) {
    e->y += dy;
    const int32_t h = e->rect.Height();
    e->rect.top = e->y;
    e->rect.bottom = e->y + h;
  }
}

void cPaper::EraseElement(cComBase* element, bool keep) {
  if (!keep && element->eraseUnder) {
    RestoreBackground(element->rect);
    CheckCutsOfRemoval(element, element->rect);
    // Cleared so that the removal in Input does not restore the place a second time and wipe what
    // was drawn there meanwhile.
    element->eraseUnder = 0;
  }
  element->deletePending = 1;
  element->visible = 0;
}

void cPaper::ClearElements() {
  // Marked elements are gone for FindElement at once but are deleted later, so an element's own
  // handler can call this.
  for (cComBase* e = firstElement; e; e = e->next)
    e->deletePending = 1;
}

void cPaper::ReleaseMovers() {
  if (exitHandler) {
    // The member is cleared first, so a handler that closes the paper again is not run twice; the
    // local reference keeps it alive while it runs.
    cRefPtr<ScriptEncapsulatedExpression> handler = exitHandler;
    exitHandler = nullptr;
    handler->Execute();
  }
  FreeElements();
  DropScrollBar();
  if (ownerLink)
    *ownerLink = nullptr;
  shown = 0;
  dirty = 0;
  closeRequest = 1;
  scaled.Release();
  composite.Release();
  background.Release();
  DropMover();
}

void cPaper::AddElement(cComBase* element) {
  cComBase** link = &firstElement;
  while (*link)
    link = &(*link)->next;
  *link = element;
  element->next = nullptr;
  element->paper = this;
  element->handle = ++lastHandle;
  element->groupId = currentGroup;
  element->groupArrangement = currentArrangement;
  if (!element->direct)
    element->dirty = 1;
  // Only the first element after NewGroup takes the y; the others keep their own, and a 0 is
  // filled in by Layout.
  if (pendingY != 0) {
    element->y = pendingY;
    pendingY = 0;
  }
}

cComBase* cPaper::FindElement(int32_t elementHandle) const {
  if (elementHandle == 0)
    return nullptr;
  for (cComBase* e = firstElement; e; e = e->next)
    if (e->handle == elementHandle)
      return e->deletePending ? nullptr : e;
  return nullptr;
}

void cPaper::NewGroup(int32_t arrangement, int32_t y) {
  ++currentGroup;
  currentArrangement = arrangement;
  pendingY = y;
}

void cPaper::DisableAll() {
  for (cComBase* e = firstElement; e; e = e->next)
    e->enabled = 0;
}

// No earlier state is remembered: elements that were disabled before DisableAll are enabled too.
void cPaper::EnableAll() {
  for (cComBase* e = firstElement; e; e = e->next)
    e->enabled = 1;
}

void cPaper::InvalidateAll() {
  for (cComBase* e = firstElement; e; e = e->next)
    e->Invalidate();
}

void cPaper::DropMover() {
  if (!mover)
    return;
  // The member is emptied before Finish, so that anything Finish calls finds no mover to drop
  // again.
  cComMove* old = mover;
  mover = nullptr;
  old->Finish();
  delete old;
}

void cPaper::SetMover(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX,
                      int32_t toY, bool closeAtEnd) {
  DropMover();
  auto* move = new cComMoveStandart;
  move->Init(durationMs, fromX, fromY, toX, toY, 0);
  // The mover holds pointers into the paper, so it must not outlive it; the destructor and
  // ReleaseMovers both drop it.
  move->targetX = &x;
  move->targetY = &y;
  move->paper = this;
  if (closeAtEnd) {
    flags |= kPaperBottomLayer;
    DisableAll();
    move->paperCallback = &CloseMovedPaper;
  }
  mover = move;
}

void cPaper::FreeElements() {
  while (cComBase* e = firstElement) {
    // The head moves on before the release, so the list does not hold a freed element at any
    // point.
    firstElement = e->next;
    e->Release();
    delete e;
  }
}

// Just a request: the mover that calls this belongs to the paper, and ReleaseMovers would delete
// it during the call.
void CloseMovedPaper(cPaper* paper) { paper->closeRequest = 1; }

void cPaper::DropScrollBar() {
  if (!scrollBar)
    return;
  cComScrollBar* bar = scrollBar;
  scrollBar = nullptr;
  bar->Release();
  delete bar;
}

// The check of a paper's layout for elements that cut each other: a paper puts its background
// back under an element's whole rectangle when it redraws or removes that element, and redraws
// no other, so an element whose rectangle reaches over what another draws wipes that part of the
// other each time it changes. Each such pair is written to mok.log once per paper, with both
// elements' handles and areas, for the script's author to move them apart.
#include "papers2/paper.h"

#include "papers2/combutton.h"
#include "utils/log.h"

#include <algorithm>

namespace {

bool Overlap(const sElementRect& a, const sElementRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
         a.left < a.right && a.top < a.bottom && b.left < b.right && b.top < b.bottom;
}

// The part of the paper that an element's pixels take: a button's children of its present state
// (a text button's text within its margin), any other element's own area.
sElementRect Ink(cComBase* e) {
  sElementRect own;
  if (!e->BoundPaintArea(own))
    own = e->rect;
  auto* button = e->type == kElementButton ? dynamic_cast<cComButton*>(e) : nullptr;
  std::vector<cComBase*>* children = button ? button->ChildList(button->Latched ? 2 : button->State) : nullptr;
  if (!children || children->empty())
    return own;
  sElementRect ink{e->rect.right, e->rect.bottom, e->rect.left, e->rect.top};
  for (cComBase* child : *children) {
    sElementRect part;
    if (!child->BoundPaintArea(part))
      part = child->rect;
    ink.Include(part, e->x, e->y);
  }
  // Nothing of a child reaches beyond the button's own rectangle where it is drawn.
  return sElementRect{std::max(ink.left, e->rect.left), std::max(ink.top, e->rect.top),
                      std::min(ink.right, e->rect.right), std::min(ink.bottom, e->rect.bottom)};
}

// Elements that redraw over their own background by themselves: buttons as the mouse lights
// and presses them, edit boxes as keys are typed, scroll bars as they are dragged.
bool RedrawsItself(const cComBase* e) {
  return e->eraseUnder &&
         (e->type == kElementButton || e->type == kElementEdit || e->type == kElementScrollBar);
}

// The elements drawn into the paper's composite.
bool InComposite(const cComBase* e) { return e->visible && !e->direct && e->abovePaper && !e->deletePending; }

const char* KindName(uint32_t type) {
  switch (type) {
  case kElementText:
    return "text";
  case kElementPicture:
    return "picture";
  case kElementMovie:
    return "movie";
  case kElementButton:
    return "button";
  case kElementEdit:
    return "edit box";
  case kElementScrollBar:
    return "scroll bar";
  case kElementBar:
    return "bar";
  default:
    return "element";
  }
}

} // namespace

void cPaper::ReportCut(cComBase* by, const sElementRect& restored, cComBase* cut) {
  // Only the paper's own area is put back and drawn.
  const sElementRect paperArea{0, 0, NativeWidth(), NativeHeight()};
  const sElementRect ink = Ink(cut);
  if (!Overlap(restored, ink) || !Overlap(restored, paperArea) || !Overlap(ink, paperArea))
    return;
  const sElementRect both{std::max(restored.left, ink.left), std::max(restored.top, ink.top),
                          std::min(restored.right, ink.right), std::min(restored.bottom, ink.bottom)};
  if (!Overlap(both, paperArea))
    return;
  const std::pair<int32_t, int32_t> pair{by->handle, cut->handle};
  if (std::find(reportedCuts.begin(), reportedCuts.end(), pair) != reportedCuts.end())
    return;
  reportedCuts.push_back(pair);
  LogPrintf("mok.log",
            "Paper %dx%d at (%d, %d): %s %d at (%d, %d)-(%d, %d) cuts %s %d at (%d, %d)-(%d, %d) when it "
            "is redrawn\n",
            NativeWidth(), NativeHeight(), x, y, KindName(by->type), by->handle, restored.left, restored.top,
            restored.right, restored.bottom, KindName(cut->type), cut->handle, ink.left, ink.top, ink.right,
            ink.bottom);
}

void cPaper::CheckCuts(cComBase* e) {
  if (e->cutsChecked || !InComposite(e))
    return;
  e->cutsChecked = 1;
  // An element not drawn yet may not stand where its rectangle says (the groups place elements
  // without moving their rectangles): it checks the pair itself once drawn.
  for (cComBase* other = firstElement; other; other = other->next) {
    if (other == e || !InComposite(other) || !other->cutsChecked)
      continue;
    if (RedrawsItself(e))
      ReportCut(e, e->rect, other);
    if (RedrawsItself(other))
      ReportCut(other, other->rect, e);
  }
}

void cPaper::CheckCutsOfRemoval(cComBase* e, const sElementRect& restored) {
  // An element still to be drawn is drawn over the background put back.
  for (cComBase* other = firstElement; other; other = other->next)
    if (other != e && InComposite(other) && !other->dirty)
      ReportCut(e, restored, other);
}

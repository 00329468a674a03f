// The script paper object: its member table, the link with its paper, the members that read
// and change the paper and its elements, the capture of script callbacks, and NewPapper.
#include "papers2/paper2.h"

#include "papers2/interface/desktop.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/comedit.h"
#include "papers2/commove.h"
#include "papers2/comscrollbar.h"
#include "papers2/comtext.h"
#include "papers2/interface/desktop.h"
#include "papers2/markup.h"
#include "papers2/paper.h"
#include "papers2/papercopy.h"
#include "scripting/memberids.h"
#include "scripting/nativeargs.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"

#include <algorithm>
#include <string>

// NativeNewPapper copies this into the markup state's bold for every new paper, so a change here
// shows from the next paper on.
uint8_t gMarkupDefaultBold = 0;

namespace {

// One script-visible name and the method behind it. The constructor turns each row into a native
// function bound to the object, so a method may stand in several rows, as AddScrollBar does under
// its two spellings.
struct MemberRow {
  MemberName name;
  Paper2::Member method;
};

// The member table in its order; PosX and PosY are the identifiers that the unit classes share.
constexpr MemberRow kMembers[] = {
    {"AddNewPaper", &Paper2::AddNewPaper},
    {"AddButton", &Paper2::AddButton},
    {"SetOkraj", &Paper2::SetOkraj},
    {"AddScrollBar", &Paper2::AddScrollBar},
    {"AddEdit", &Paper2::AddEdit},
    {"GetText", &Paper2::GetText},
    {"AddMovie", &Paper2::AddMovie},
    {"MapLittle", &Paper2::DoNothing},
    {"FaceRect", &Paper2::DoNothing},
    {"View", &Paper2::View},
    {"ReView", &Paper2::DoNothing},
    {"RenameText", &Paper2::RenameText},
    {"Destroy", &Paper2::Destroy},
    {"OnExit", &Paper2::OnExit},
    {"AddGroup", &Paper2::AddGroup},
    {"Text", &Paper2::Text},
    {"AddScrollbar", &Paper2::AddScrollBar},
    {"Delete", &Paper2::Delete},
    {"Clear", &Paper2::ClearPaper},
    {"ScrollBar", &Paper2::ScrollBar},
    {"Release", &Paper2::ReleasePaper},
    {"PoziceX", &Paper2::PosX},
    {"PoziceY", &Paper2::PosY},
    {"Width", &Paper2::Width},
    {"Height", &Paper2::Height},
    {"ScrollBarMax", &Paper2::ScrollBarMax},
    {"SetKsichtis", &Paper2::SetKsichtis},
};
// A row added or removed needs this count changed with it.
static_assert(std::size(kMembers) == 27);

// Up to twelve NewPapper arguments.
constexpr int32_t kNewPapperArguments = 12;

// Rounds a positive size up to the next multiple of 30 (the skinned frame's tile).
int32_t RoundUpTo30(int32_t size) { return size > 0 && size % 30 != 0 ? size + 30 - size % 30 : size; }

// Copies the rectangle of the source (cut to the source) into the target at its own place
// relative to (0, 0) of the rectangle.
void CopyArea(cSurface* target, cSurface* source, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // A paper of an empty size has no surfaces, so a missing one on either side means there is
  // nothing to copy.
  if (!target->surface || !source->surface)
    return;
  // Only the source limits the rectangle here. With left = -20 and right = 180 on a source 800
  // wide, the cut runs from 0 to 180.
  const platform::DdRect cut{std::max(left, 0), std::max(top, 0), std::min(right, source->width),
                             std::min(bottom, source->height)};
  // An area wholly outside the source turns inside out when cut, for example left 850 against
  // right 800, and copies nothing.
  if (cut.left >= cut.right || cut.top >= cut.bottom)
    return;
  // The uncut corner is subtracted so that the pixels keep their place: in the case of left = -20
  // the copy starts at x = 20 of the target, whose first 20 columns stay as they were.
  CopyPlain(target, cut.left - left, cut.top - top, source, &cut);
}

} // namespace

// Every member value holds this object as a bare pointer, without counting it. A counted pointer
// would form a cycle that kept the object alive, so the destructor has to cut these pointers
// itself.
Paper2::Paper2(bool closeOnReleaseFlag) : closeOnRelease(closeOnReleaseFlag ? 1 : 0) {
  for (const MemberRow& row : kMembers)
    RegisterScriptMember(cRefPtr<ScriptObject>(MemberId(row.name)),
                         AdoptRef<ScriptObject>(new ScriptNativeFunctionNoCount(this, row.method, 0)));
}

// The paper can outlive this object. Its ownerLink is cleared first, because it points at a field
// that is about to disappear. With closeOnRelease set the paper is then asked to close through its
// flag and is not destroyed here.
Paper2::~Paper2() {
  if (paper) {
    paper->ownerLink = nullptr;
    if (closeOnRelease)
      paper->closeRequest = 1;
    paper = nullptr;
  }
  // A script may still hold a member value: its call must not reach this object.
  for (auto& [key, member] : members)
    if (auto* bound = dynamic_cast<ScriptNativeFunctionNoCount*>(member.objectValue.Get()))
      bound->boundObject = nullptr;
  // This comes after the loop, which needs the member table still filled to find the bound
  // functions.
  ClearMembers();
}

// The paper receives the address of this object's paper field, not of the object. When the paper's
// contents are released it can thus reset the field, which is why the members test paper before
// they use it.
void Paper2::LinkPaper(cPaper* newPaper) {
  paper = newPaper;
  if (newPaper)
    newPaper->ownerLink = &paper;
}

// Common start of the members that take an element handle as first argument. The evaluated values
// stay in the caller's array for its further arguments, and given is written even when no element
// is found. A null return covers a missing argument, a missing paper and a handle without a live
// element.
cComBase* Paper2::ElementOfHandle(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments,
                                  ScriptConstant* values, int32_t maxCount, int32_t* given) {
  const int32_t count = EvaluateNativeArguments(context, maxCount, values, arguments, true);
  if (given)
    *given = count;
  // The paper is tested after the evaluation, since script code run by the arguments may have
  // closed it.
  if (count < 1 || !paper)
    return nullptr;
  return paper->FindElement(ReadIntegerArg(values[0]));
}

// Makes a paper as NewPapper does and then attaches it to this one, reading the new paper's
// position as an offset within the parent. A child at (40, 60) of 200 x 100 takes the parent's
// area (40, 60) to (240, 160); with the parent at (100, 50) it ends up at screen position (140,
// 110). The script result is the one that NativeNewPapper has set.
int32_t Paper2::AddNewPaper(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t word) {
  // Without a parent the arguments are not even evaluated, and no paper is made.
  if (!paper)
    return 0;
  // The arguments may drop the script's last reference to this object.
  cRefPtr<ScriptObject> hold(this);
  NativeNewPapper(context, result, arguments, word);
  // The last paper of the book's list is taken as the one just made.
  cPaper* child = gBook.firstPaper;
  while (child && child->next)
    child = child->next;
  // The parent is tested again because the arguments may have closed it meanwhile. If the last
  // paper is the parent itself, there is no child to attach.
  if (!child || !paper || child == paper)
    return 0;
  const sElementRect area{child->x, child->y, child->x + child->NativeWidth(),
                          child->y + child->NativeHeight()};
  AttachToParentPaper(*child, *paper, area);
  return 0;
}

void AttachToParentPaper(cPaper& child, cPaper& parent, const sElementRect& area) {
  CopyArea(&child.background, &parent.background, area.left, area.top, area.right, area.bottom);
  CopyArea(&child.composite, &parent.composite, area.left, area.top, area.right, area.bottom);
  // The composite was written outside Render, so a stretched copy no longer matches it.
  child.CompositeChanged();
  child.parentPaper = &parent;
  // The area is recorded as given, even where CopyArea had to cut it at the parent's edges.
  child.backgroundSource = area;
  // The position is computed once, here; this function sets up no link that would move the child
  // along with its parent.
  child.x = parent.x + area.left;
  child.y = parent.y + area.top;
}

// Sets the client rectangle's edges in the order left, top, right, bottom. The values are edge
// coordinates, not border widths: 10, 15, 190, 90 leaves an area of 180 x 75. Trailing arguments
// left out keep their edges, so two arguments change only left and top.
int32_t Paper2::SetOkraj(ScriptCallContext* context, ScriptConstant*,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[4];
  const int32_t count = EvaluateNativeArguments(context, 4, values, arguments, true);
  if (!paper)
    return 0;
  int32_t* edges[4] = {&paper->client.left, &paper->client.top, &paper->client.right, &paper->client.bottom};
  for (int32_t i = 0; i < count; ++i)
    *edges[i] = ReadIntegerArg(values[i], *edges[i]);
  return 0;
}

// Gives the markup source of a text element or the current content of an edit box. An unknown
// handle and an element of another type both give an empty text.
int32_t Paper2::GetText(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[1];
  std::string text;
  if (cComBase* e = ElementOfHandle(context, arguments, values, 1, nullptr)) {
    if (e->type == kElementText)
      if (auto* t = dynamic_cast<cComText*>(e))
        text = t->MarkupText;
    if (e->type == kElementEdit)
      if (auto* edit = dynamic_cast<cComEdit*>(e))
        text = edit->EditText;
  }
  SetTextResult(result, text);
  return 0;
}

int32_t Paper2::AddMovie(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // Stops the desktop's talking head; the unit name stays.
  gDesktop->RefreshUnitName(nullptr);
  return 0;
}

int32_t Paper2::SetKsichtis(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // The talking head and the name of the first selected unit; nothing for an empty selection.
  const std::vector<int32_t>& selection = gGame.Overlay.Selection;
  // The selection holds indices into the unit array. Index 0 and negative ones are refused, and
  // the upper bound keeps the access inside the array.
  if (!selection.empty() && selection.front() > 0 && selection.front() < cObjekty::kUnitSlots)
    gDesktop->RefreshUnitName(&gWorld.objekty.units[selection.front()]);
  return 0;
}

// Keeps the names MapLittle, FaceRect and ReView callable from scripts. The arguments are not
// evaluated, so calls written inside them do not run, and the result is left untouched.
int32_t Paper2::DoNothing(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  return 0;
}

// Requests a full redraw. Direct elements are passed over because they are not rendered into the
// composite but drawn each time it is blitted. The result is 1 even without a paper.
int32_t Paper2::View(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                     uint32_t) {
  if (paper) {
    paper->dirty = 1;
    for (cComBase* e = paper->firstElement; e; e = e->next)
      if (!e->direct)
        e->dirty = 1;
  }
  SetIntegerResult(result, 1);
  return 0;
}

int32_t Paper2::RenameText(ScriptCallContext* context, ScriptConstant*,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[2];
  int32_t given = 0;
  cComBase* e = ElementOfHandle(context, arguments, values, 2, &given);
  if (!e)
    return 0;
  // A call with the handle alone empties the element's text.
  std::string text = given >= 2 ? ReadTextArg(values[1]) : std::string();
  if (e->type == kElementText) {
    if (auto* t = dynamic_cast<cComText*>(e)) {
      t->MarkupText = text;
      e->dirty = 1;
      paper->dirty = 1;
    }
  } else if (e->type == kElementEdit) {
    if (auto* edit = dynamic_cast<cComEdit*>(e)) {
      // The size is compared as a signed 64-bit number, so a negative MaxLength is not taken for a
      // huge unsigned one. With MaxLength 8 a text of 11 bytes keeps its first 8; zero or less
      // leaves it empty.
      if (static_cast<int64_t>(text.size()) > edit->MaxLength)
        text.resize(static_cast<size_t>(std::max(edit->MaxLength, 0)));
      edit->EditText = text;
      e->dirty = 1;
      paper->dirty = 1;
    }
  }
  return 0;
}

// Only raises the close request; the paper stays linked and usable until the request is carried
// out. Unlike ReleasePaper, it leaves the shown flag alone.
int32_t Paper2::Destroy(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                        uint32_t) {
  if (paper)
    paper->closeRequest = 1;
  SetIntegerResult(result, 1);
  return 0;
}

// The argument is captured for later instead of being evaluated as an ordinary value, and it
// replaces an earlier handler. A constant is accepted too, since skipConstant is false.
int32_t Paper2::OnExit(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  if (arguments && !arguments->elements.empty() && paper)
    paper->exitHandler = CaptureScriptCallback(context, arguments->elements.front(), false);
  SetIntegerResult(result, 1);
  return 0;
}

// Elements added from now on belong to the new group. Every number other than 1 gives arrangement
// 1, a column.
int32_t Paper2::AddGroup(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[1];
  EvaluateNativeArguments(context, 1, values, arguments, true);
  // Code 1 is a row, which the paper's own numbering calls arrangement 0.
  if (paper)
    paper->NewGroup(ReadIntegerArg(values[0]) == 1 ? 0 : 1, 0);
  SetIntegerResult(result, 1);
  return 0;
}

// The number of arguments written in the script picks the action. A handle alone removes the
// element; a handle with kButtonFadeOut starts fading a button, and a third argument may add a
// handler for its release. The array has room for two values, as the third argument must stay an
// expression to be captured.
int32_t Paper2::Delete(ScriptCallContext* context, ScriptConstant*,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  const size_t count = arguments ? arguments->Count() : 0;
  ScriptConstant values[2];
  cComBase* e = ElementOfHandle(context, arguments, values, 2, nullptr);
  if (!e)
    return 0;
  if (count == 1) {
    // With keep set the background is not put back: the element is marked for deletion while its
    // drawn pixels stay.
    paper->EraseElement(e, true);
    return 0;
  }
  if (ReadIntegerArg(values[1]) != kButtonFadeOut || e->type != kElementButton)
    return 0;
  auto* button = dynamic_cast<cComButton*>(e);
  if (!button)
    return 0;
  // The flags are replaced, not added to, so the button loses its earlier ones. Dropping the click
  // handler keeps a fading button from running its action again.
  button->Flags = kButtonFadeOut;
  button->ClickHandler = nullptr;
  // A constant in third place captures nothing, and the button then keeps the release handler it
  // had.
  if (count == 3)
    if (cRefPtr<ScriptEncapsulatedExpression> release =
            CaptureScriptCallback(context, *std::next(arguments->elements.begin(), 2), true))
      button->ReleaseHandler = release;
  return 0;
}

// Without arguments the whole paper is cleared and no result is written. With an argument that
// contains the kButtonFadeOut bit, only the buttons are changed: they start to fade, and the other
// elements stay. Here the bit is enough, whereas Delete wants the exact value.
int32_t Paper2::ClearPaper(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[1];
  if (EvaluateNativeArguments(context, 1, values, arguments, true) == 0) {
    if (paper)
      paper->ClearElements();
    return 0;
  }
  if (paper && (ReadIntegerArg(values[0]) & kButtonFadeOut))
    for (cComBase* e = paper->firstElement; e; e = e->next)
      if (auto* button = e->type == kElementButton ? dynamic_cast<cComButton*>(e) : nullptr) {
        button->Flags = kButtonFadeOut;
        button->ClickHandler = nullptr;
      }
  SetIntegerResult(result, 1);
  return 0;
}

// Both reads and sets the scroll position: without an argument it only returns it. The unit is a
// step of 10 pixels, so 5 stands for 50 pixels.
int32_t Paper2::ScrollBar(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  if (paper && count == 1) {
    paper->scrollPosition = ReadIntegerArg(values[0], paper->scrollPosition);
    paper->dirty = 1;
  }
  SetIntegerResult(result, paper ? paper->scrollPosition : 0);
  return 0;
}

// Hides the paper at once besides requesting its closing, and writes no script result.
int32_t Paper2::ReleasePaper(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                             uint32_t) {
  if (paper) {
    paper->closeRequest = 1;
    paper->shown = 0;
  }
  return 0;
}

int32_t Paper2::PosX(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Position(context, result, arguments, false);
}

int32_t Paper2::PosY(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Position(context, result, arguments, true);
}

// Returns the coordinate of an element, not of the paper. The 0 for an unknown handle cannot be
// told from an element that really lies at 0.
int32_t Paper2::Position(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, bool vertical) {
  cRefPtr<ScriptObject> hold(this);
  ScriptConstant values[1];
  const cComBase* e = ElementOfHandle(context, arguments, values, 1, nullptr);
  SetIntegerResult(result, e ? (vertical ? e->y : e->x) : 0);
  return 0;
}

// This is the native size, which differs from displayWidth when the paper is shown stretched.
int32_t Paper2::Width(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                      uint32_t) {
  SetIntegerResult(result, paper ? paper->NativeWidth() : 0);
  return 0;
}

int32_t Paper2::Height(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                       uint32_t) {
  SetIntegerResult(result, paper ? paper->NativeHeight() : 0);
  return 0;
}

// Reads the automatic scroll bar that Layout makes for overflowing content, not one added by the
// script, so it gives 0 as long as no such bar exists.
int32_t Paper2::ScrollBarMax(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                             uint32_t) {
  SetIntegerResult(result, paper && paper->scrollBar ? paper->scrollBar->Maximum : 0);
  return 0;
}

// Packs an expression with its scope and script so that it can be evaluated later. In a function
// call the callee and the arguments are evaluated now: a handler written as F(i) while i is 3
// later calls F with 3, whatever i has become. Any other expression is stored as it is and takes
// its values when it runs.
cRefPtr<ScriptEncapsulatedExpression> CaptureScriptCallback(ScriptCallContext* context,
                                                            const cRefPtr<ScriptExpression>& expression,
                                                            bool skipConstant) {
  if (!expression || (skipConstant && expression->kindCode == kKindConstant))
    return nullptr;
  // A value as a literal node of its own (a copied constant would lose its kind).
  auto literal = [](const ScriptConstant& value) {
    auto* node = new ScriptConstant;
    *node = value;
    return AdoptRef<ScriptExpression>(node);
  };
  cRefPtr<ScriptExpression> packed = expression;
  if (expression->kindCode == kKindFunctionCall) {
    auto* call = static_cast<ScriptFunctionCall*>(expression.Get());
    // A new call node is built because the given one belongs to the script's own tree and must
    // keep its variable arguments for the next run.
    cRefPtr<ScriptFunctionCall> bound = AdoptRef(new ScriptFunctionCall);
    ScriptConstant callee;
    if (call->functionExpression)
      call->functionExpression->Evaluate(context, &callee);
    bound->functionExpression = literal(callee);
    if (call->arguments && !call->arguments->IsEmpty()) {
      cRefPtr<ScriptExpressionList> values = AdoptRef(new ScriptExpressionList);
      for (const cRefPtr<ScriptExpression>& argument : call->arguments->elements) {
        ScriptConstant value;
        if (argument)
          argument->Evaluate(context, &value);
        // Resolved before it is frozen, so that the stored literal carries the argument's present
        // value.
        ResolveConstantReference(context, &value);
        values->Append(literal(value));
      }
      bound->arguments = values;
    }
    packed = bound;
  }
  return AdoptRef(new ScriptEncapsulatedExpression(packed, context ? context->scope : nullptr,
                                                   context ? context->script : nullptr));
}

// Arguments in order: name, flags, x, y, width, height, border, stretch, and the mover's x, y and
// duration. Those left out take the defaults given below; the position code -1000 centres the
// paper on the screen.
int32_t NativeNewPapper(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[kNewPapperArguments];
  EvaluateNativeArguments(context, kNewPapperArguments, values, arguments, true);
  const std::string name = ReadTextArg(values[0]);
  const uint32_t flags = static_cast<uint32_t>(ReadIntegerArg(values[1], 0));
  const int32_t x = ReadIntegerArg(values[2], -1000);
  const int32_t y = ReadIntegerArg(values[3], -1000);
  int32_t width = ReadIntegerArg(values[4], kKeepCoordinate);
  int32_t height = ReadIntegerArg(values[5], kKeepCoordinate);
  const int32_t border = ReadIntegerArg(values[6], 10);
  const bool stretch = ReadFlagArg(values[7]);
  const int32_t moverX = ReadIntegerArg(values[8], 0);
  const int32_t moverY = ReadIntegerArg(values[9], 0);
  const int32_t moverMs = ReadIntegerArg(values[10], 0);

  // The paper is made only after all arguments are evaluated. A paper created inside an argument
  // therefore already exists, and AddNewPaper can take the last one in the list as its child.
  cPaper* paper = gBook.NewPaper();
  // The position must be stored before SetBackground or SetRect runs, since these replace the
  // position codes using the paper's size.
  paper->x = x;
  paper->y = y;
  const std::string path = Markup().ScriptPath + name;
  // The image decides the size only when both width and height are left out.
  if (width == kKeepCoordinate && height == kKeepCoordinate) {
    paper->SetBackground(path.c_str(), flags, border);
  } else {
    if (flags & kPaperSkinned) {
      // The frame consists of whole tiles: a width of 200 has remainder 20 and becomes 210, while
      // 210 stays.
      width = RoundUpTo30(width);
      height = RoundUpTo30(height);
    }
    // Makes the surfaces that the copy from the screen and SetSkin fill afterwards.
    paper->SetRect(width, height, flags, border);
    if (name.empty()) {
      // The paper starts as a picture of the screen beneath it, from its resolved position.
      cSurface* screen = &gDisplay.BackBuffer;
      // Uses the native size, which SetRect may have clamped, not the requested one. Parts of the
      // paper beyond the screen's edge receive no pixels.
      CopyArea(&paper->background, screen, paper->x, paper->y, paper->x + paper->NativeWidth(),
               paper->y + paper->NativeHeight());
      // Elements are rendered over the composite's pixels, so it has to start with the same
      // picture as the background.
      if (paper->composite.surface && paper->background.surface)
        CopyPlain(&paper->composite, 0, 0, &paper->background, nullptr);
      paper->CompositeChanged();
    } else {
      paper->SetSkin(path.c_str(), kDefaultSkin, stretch || (flags & kPaperStretchSkin));
    }
  }

  // Created with closeOnRelease set: once the last reference to the object goes, its destructor
  // asks the paper to close. The local reference ends on return, so the object has to be in the
  // result before that.
  cRefPtr<Paper2> object = AdoptRef(new Paper2(true));
  object->LinkPaper(paper);
  SetObjectResult(result, object.Get());

  MarkupState& m = Markup();
  // Text colour, font and weight go back to their defaults, so settings left from earlier markup
  // do not carry over into the new paper.
  m.currentColour = m.style.defaultRGB;
  m.currentFont = m.style.defaultFont;
  m.bold = gMarkupDefaultBold;

  if (moverMs != 0) {
    auto* move = new cComMoveVzorec;
    move->Init(moverMs, moverX, moverY, kKeepCoordinate, kKeepCoordinate, 0);
    // The mover works directly on the paper's position fields, so it must not outlive the paper.
    move->targetX = &paper->x;
    move->targetY = &paper->y;
    move->paper = paper;
    // Any mover already there is finished and deleted before the new one is stored; in the reverse
    // order DropMover would delete the new one.
    paper->DropMover();
    paper->mover = move;
  }
  if (flags & kPaperLoading)
    gBook.NewPaperBars(paper);
  return 0;
}

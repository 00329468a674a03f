// A paper: one window of the GUI, a rectangle with a background and a list of elements that
// it draws retained, with its own position, flags and mover.
#pragma once

#include "directx/surface.h"
#include "papers2/combase.h"
#include "scripting/calls.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class cBarValueSource;
class cComBar;
class cComButton;
class cComEdit;
class cComMove;
class cComMovie;
class cComPicture;
class cComScrollBar;
class cComText;
class cFont;
class Image;
class ScriptObject;

// Paper flags.
enum : uint32_t {
  kPaperPausing = 0x4,
  kPaperBottomLayer = 0x10,
  kPaperTopLayer = 0x40,
  kPaperSkinned = 0x80,
  kPaperCloseOnOutside = 0x100,
  kPaperNoScrollBar = 0x200,
  kPaperLoading = 0x400,
  kPaperCloseOnInput = 0x800,
  kPaperStretchSkin = 0x1000,
  kPaperHasEdit = 0x2000,
};

class cPaper {
public:
  // The field of the owning script paper object that points at this paper, or none.
  cPaper** ownerLink = nullptr;
  // Frame and background at the native size, no colour key: the source for restoring what
  // lies under an element.
  cSurface background;
  // Background plus rendered elements at the native size, keyed with the paper key colour.
  cSurface composite;
  // The composite stretched to the display size, only while that differs from the native size.
  cSurface scaled;
  // Whether scaled holds the composite as it is now, so that a render may stretch only the
  // parts it changed. Whoever writes into the composite outside Render calls CompositeChanged.
  bool scaledCurrent = false;
  void CompositeChanged() { scaledCurrent = false; }
  // The image the background was taken from, or none.
  Image* backgroundImage = nullptr;
  // The paper whose background surface this paper's background was copied from, or none.
  cPaper* parentPaper = nullptr;
  // The part of the background image, or of the parent's background, that was copied.
  sElementRect backgroundSource;
  cComBase* firstElement = nullptr;
  cPaper* next = nullptr;
  sElementRect client;
  // Screen position of the top-left corner, or a position code until resolved.
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
  // Evaluated once when the paper's contents are released.
  cRefPtr<ScriptEncapsulatedExpression> exitHandler;
  int32_t currentGroup = 0;
  int32_t currentArrangement = 0;
  int32_t pendingY = 0;
  // The automatic scroll bar of an overflowing paper, made by Layout; not in the element list.
  cComScrollBar* scrollBar = nullptr;
  // In steps of 10 pixels; the scroll bar's bound value.
  int32_t scrollPosition = 0;
  uint8_t shown = 0;
  uint8_t closeRequest = 0;
  uint8_t dirty = 0;
  uint8_t layoutPending = 1;
  cComMove* mover = nullptr;
  int32_t displayWidth = 0, displayHeight = 0;
  // The handle given to the last element added; handles are never reused.
  int32_t lastHandle = 0;
  // The back buffer's parts that the last render used as its canvas (whole: all of it), which
  // the desktop clears afterwards.
  std::vector<platform::DdRect> canvasParts;
  uint8_t canvasWhole = 0;
  // The pairs (handle of the element redrawn or removed, handle of the element it cut) written
  // to the log, each once (papercuts.cpp).
  std::vector<std::pair<int32_t, int32_t>> reportedCuts;

  cPaper() = default;
  cPaper(const cPaper&) = delete;
  cPaper& operator=(const cPaper&) = delete;
  ~cPaper();

  int32_t NativeWidth() const { return background.width; }
  int32_t NativeHeight() const { return background.height; }

  // Stores the flags, sets the client rectangle from the border, makes the surfaces at the
  // size clamped to the back buffer, sets the display size to it, sets layout pending and
  // resolves the position codes.
  void SetRect(int32_t width, int32_t height, uint32_t newFlags, int32_t border);
  // Backgrounds (paperbackground.cpp). SetBackground takes its size and background from a
  // whole image; SetBackgroundKeyed from a part of one (clamped to the back buffer), copied
  // again honouring the image's colour key. Both store the flags, set the client rectangle,
  // set layout pending and resolve the position codes, as SetRect does.
  void SetBackground(const char* imageName, uint32_t newFlags, int32_t border);
  void SetBackgroundKeyed(const char* imageName, const sElementRect& source, uint32_t newFlags,
                          int32_t border);
  // Fills the background of a paper that SetRect made: the image stretched, or a part of it
  // (at a random offset into a larger image unless the paper is skinned), with the 3 x 3 frame
  // of the skin image around it on a skinned paper.
  void SetSkin(const char* imageName, const char* skinName, bool stretch);
  // Rebuilds the surfaces and the background after a lost display and marks everything
  // dirty; false when a surface cannot be made again.
  bool LoadDefaultSkin();

  // Element factories: each element class brings its own (comtext.cpp, compicture.cpp,
  // commovie.cpp, comedit.cpp, combar.cpp, comscrollbar.cpp). A text made here is laid out
  // before it is drawn; an edit box marks the paper as holding one and clears the last typed
  // character.
  cComText* AddText(const std::string& text, bool centre, int32_t colour, cFont* font, int32_t atX, int32_t atY);
  cComEdit* AddEdit(const std::string& initial, int32_t maxLength, int32_t colour, cFont* font, int32_t atX,
                    int32_t atY);
  cComBar* AddBar(int32_t minimum, int32_t range, int32_t width, int32_t atX, int32_t atY, int32_t value,
                  cBarValueSource* source);
  cComScrollBar* AddScrollBar(int32_t vertical, int32_t minimum, int32_t maximum, int32_t length, int32_t atX,
                              int32_t atY, int32_t* boundValue, ScriptObject* beforeChange, ScriptObject* afterChange);
  cComPicture* AddPicture(const char* imageName, int32_t atX, int32_t atY, int32_t width, int32_t height,
                          int32_t frameCount, int32_t frameRate);
  cComMovie* AddMovie(const char* fileName, uint32_t word, int32_t atX, int32_t atY, int32_t width,
                      int32_t height);
  // Buttons (combutton.cpp). An image button shows the third picture normally, the second under
  // the mouse and the first pressed, the missing ones being the first; its size is the first
  // image's unless width or height are given. The four last words are not used.
  cComButton* AddButton(int32_t width, int32_t height, int32_t atX, int32_t atY, uint32_t buttonFlags,
                        ScriptEncapsulatedExpression* click, ScriptEncapsulatedExpression* over,
                        ScriptEncapsulatedExpression* out, ScriptEncapsulatedExpression* rightClick);
  cComButton* AddImageButton(Image* first, Image* second, Image* third, int32_t atX, int32_t atY, int32_t width,
                             int32_t height, uint32_t buttonFlags, uint32_t, uint32_t, uint32_t, uint32_t);
  cComButton* AddImageButtonByName(const char* first, const char* second, const char* third, int32_t atX,
                                   int32_t atY, int32_t width, int32_t height, uint32_t buttonFlags, uint32_t,
                                   uint32_t, uint32_t, uint32_t);

  // Replaces the position codes: -1000 centred on the screen, -1001 at its right or bottom.
  void ResolvePosition();
  // Positions, pausing, the colour key and the groups, before the first render.
  void Layout();
  // Places the unplaced elements group by group in the given width; returns the y below.
  int32_t LayoutGroups(int32_t width);
  // Draws at (x, y): mode 0 renders the dirty elements into the composite, mode 1 blits the
  // composite and draws the direct elements.
  void Draw(int32_t x, int32_t y, int32_t mode);
  // Takes every element marked for removal out of the list, puts the background back over its
  // rectangle and destroys it (the main loop's pass while a script has stopped the game).
  void RemovePendingElements();
  // Dispatches the mouse to the elements (refresh: buttons only) and destroys the elements
  // marked delete-pending.
  void Input(int32_t refresh, int32_t dispatch);
  // Moves the content by (old - new) x 10 pixels down over a fresh background.
  void ScrollContent(int32_t oldPosition, int32_t newPosition);
  // Restores the background under the element unless keep is set, and marks it
  // delete-pending and invisible.
  void EraseElement(cComBase* element, bool keep);
  void ClearElements();
  // Releases the contents: evaluates the exit handler, frees the elements, tells the owner,
  // closes the paper and releases the surfaces and the mover.
  void ReleaseMovers();

  // Appends the element: it takes this paper as owner, the next handle, the current group and
  // arrangement, the dirty flag unless it is direct, and the pending y when there is one.
  void AddElement(cComBase* element);
  // The live element (not marked for deletion) of the paper's list with the handle; none for
  // handle 0 and for a handle that names no such element.
  cComBase* FindElement(int32_t elementHandle) const;
  // Starts a new group of elements: arrangement 0 a row, else a column; y the pending y.
  void NewGroup(int32_t arrangement, int32_t y);
  void DisableAll();
  void EnableAll();
  void InvalidateAll();
  // Replaces the paper's mover with a standard mover of its x, y (repeat count 0). With close
  // at end the paper goes to the bottom layer, its elements are disabled and the paper is
  // closed when the move ends.
  void SetMover(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                bool closeAtEnd);
  // Finishes and deletes the paper's mover, if any.
  void DropMover();
  // Releases and frees every element; the list becomes empty.
  void FreeElements();
  // Releases and frees the automatic scroll bar, if any.
  void DropScrollBar();

private:
  // The client rectangle inside a border: left = border, top = border + border / 2, right =
  // width - border, bottom = height - border.
  void SetClient(int32_t width, int32_t height, int32_t border);
  // Makes the background and composite surfaces at the size (none for an empty size) and
  // shows the paper at that size.
  void MakeSurfaces(int32_t width, int32_t height);
  // The frame of a skinned paper from the 3 x 3 tiles of the skin image.
  void DrawSkinFrame(const char* skinName);
  // Unlinks the element at link, puts the background back under it when asked, and destroys it.
  void DestroyLinkedElement(cComBase** link, bool restoreBackground);
  // Copies the background's part under the rectangle into the composite (cut to the native
  // size).
  void RestoreBackground(const sElementRect& area);
  // Copies the background's part under the rectangle onto the back buffer at origin + area.
  void RestoreOnBackBuffer(const sElementRect& area, int32_t x, int32_t y);
  void RefreshAllElements();
  // Render mode of Draw: the dirty elements redrawn on the back buffer at (x, y) over the
  // composite's pixels under them, and the result copied back into the composite.
  void Render(int32_t x, int32_t y);
  // The paper-local parts (cut to the native size, overlapping ones joined) that the render
  // restores and draws, and the areas it paints, which may reach beyond the paper; false when
  // some element cannot bound its drawing, or the paper is shown stretched without a scaled
  // surface that holds the composite as it is, and the whole paper is re-rendered.
  bool RenderedParts(std::vector<platform::DdRect>& parts, std::vector<platform::DdRect>& painted);
  // The composite's parts stretched again into the scaled surface.
  void StretchParts(const std::vector<platform::DdRect>& parts);
  // The layout check (papercuts.cpp). On an element's first drawing: every pair of it and
  // another element in which one redraws by itself (a button, an edit box, a scroll bar) over a
  // rectangle that reaches over what the other draws is written to the log.
  void CheckCuts(cComBase* e);
  // An element removed with its background put back over the area: every element it reaches
  // over is written to the log.
  void CheckCutsOfRemoval(cComBase* e, const sElementRect& restored);
  // Writes the pair to the log once when the restored area reaches over what cut draws.
  void ReportCut(cComBase* by, const sElementRect& restored, cComBase* cut);
};

// The default skin of papers, which the rebuilding after a lost display frames skinned papers
// with.
inline constexpr const char* kDefaultSkin = "script/image/paper.bmp";

// Makes the paper a child of the parent over a paper-local area of the parent: that area of the
// parent's background and composite copied into the child's, the parent and the area recorded,
// and the child's screen position the parent's plus the area's corner (paper2.cpp).
void AttachToParentPaper(cPaper& child, cPaper& parent, const sElementRect& area);

// The paper callback of a mover that closes its paper on arrival.
void CloseMovedPaper(cPaper* paper);

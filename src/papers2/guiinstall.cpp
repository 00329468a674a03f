#include "papers2/guiinstall.h"

#include "Kelmarod/gamestep.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/soldier.h"
#include "SGO/guihooks.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/worldframe.h"
#include "directx/display.h"
#include "natives/nativetable.h"
#include "natives/reports.h"
#include "papers2/book.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/interface/campaignpaper.h"
#include "papers2/interface/desktopnatives.h"
#include "papers2/interface/notepapers.h"
#include "papers2/loadingpaper.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "papers2/paper2.h"

namespace {

Image* LoadImageByName(const char* name) { return gBook.LoadImage(name); }

cSurface* SurfaceOfImage(Image* image) { return image ? image->LoadSurface() : nullptr; }

void FreeCachedImages() { gBook.FreeImageList(); }

// Every paper of the desktop, first to last; the first that cannot be rebuilt stops the walk.
bool RebuildPapers() {
  for (cPaper* paper = gBook.firstPaper; paper; paper = paper->next)
    if (!paper->LoadDefaultSkin())
      return false;
  return true;
}

// The loaders' progress steps, shown on the loading paper.
void ShowLoadingProgress(int32_t percent, const char* text) { UpdateLoadingPaper(percent, text ? text : ""); }

// A soldier's sentence laid out with the papers' common font in both font slots of the
// formatter; the formatter's state is given back afterwards.
std::string LayoutSpeech(const std::string& markup, int32_t width, int32_t* widthOut, int32_t* heightOut) {
  MarkupState& m = Markup();
  cFont* const savedDefault = m.style.defaultFont;
  cFont* const savedCurrent = m.currentFont;
  m.style.defaultFont = m.currentFont = MarkupFont10x18();
  cMarkupScript object;
  const char* text = FormatMarkupText(&object, markup, width, widthOut, heightOut, false, false);
  std::string laidOut = text != nullptr ? text : "";
  object.Free();
  m.style.defaultFont = savedDefault;
  m.currentFont = savedCurrent;
  return laidOut;
}

// A text of the world frame (the status line, a soldier's sentence) as mark-up on the back
// buffer, in the font a soldier's sentence is laid out with and in the colour and alpha given.
// The mark-up state is given back afterwards.
void DrawWorldText(const std::string& text, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue,
                   uint8_t alpha) {
  MarkupState& m = Markup();
  cFont* const savedDefaultFont = m.style.defaultFont;
  const int32_t savedDefaultColour = m.style.defaultRGB;
  cFont* const savedFont = m.currentFont;
  const int32_t savedColour = m.currentColour;
  const int32_t savedAlpha = m.textAlpha;
  const uint8_t savedBold = m.bold;
  const int32_t savedPen[4] = {m.penX, m.penY, m.leftMargin, m.topMargin};
  cSurface& back = gDisplay.BackBuffer;
  const auto colour = static_cast<int32_t>(back.toColor(red, green, blue, 255));
  m.style.defaultFont = m.currentFont = MarkupFont10x18();
  m.style.defaultRGB = m.currentColour = colour;
  m.textAlpha = alpha;
  m.bold = 0;
  DrawMarkupText(&back, x, y, text, true);
  m.style.defaultFont = savedDefaultFont;
  m.style.defaultRGB = savedDefaultColour;
  m.currentFont = savedFont;
  m.currentColour = savedColour;
  m.textAlpha = savedAlpha;
  m.bold = savedBold;
  m.penX = savedPen[0];
  m.penY = savedPen[1];
  m.leftMargin = savedPen[2];
  m.topMargin = savedPen[3];
}

// A paper of the desktop that pauses the game (flag 4) is open: the pause text is not drawn.
bool PausingPaperOpen() {
  for (const cPaper* paper = gBook.firstPaper; paper; paper = paper->next)
    if ((paper->flags & kPaperPausing) != 0)
      return true;
  return false;
}

// The game step builds the date text only while the hint shown is the date element's.
bool HintShowsDate() { return gDisplay.ActiveHint != nullptr && gDisplay.ActiveHint->description == "<DateTime>"; }

// Flip: one whole frame drawn and presented at once, as while scripts or the loader work long.
int32_t NativeFlip(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  RedrawWorldFrame();
  return 0;
}

// A report line in the mark-up state the reports set, on the screen with the texture fonts.
void DrawReportLine(const std::string& text, int32_t x, int32_t y) {
  DrawMarkupText(&gDisplay.BackBuffer, x, y, text, true);
}

// A report line of a script laid out to the width, without indent or centring.
std::string FormatReportLine(const std::string& text, int32_t width) {
  cMarkupScript object;
  int32_t laidWidth = 0, laidHeight = 0;
  const char* laidOut = FormatMarkupText(&object, text, width, &laidWidth, &laidHeight, false, false);
  std::string line = laidOut != nullptr ? laidOut : "";
  object.Free();
  return line;
}

} // namespace

void InstallGui() {
  gSpeechServices.layoutText = &LayoutSpeech;
  gWorldGuiHooks.loadImage = &LoadImageByName;
  gWorldGuiHooks.imageSurface = &SurfaceOfImage;
  gWorldGuiHooks.freeImageList = &FreeCachedImages;
  gWorldGuiHooks.loadDefaultSkins = &RebuildPapers;
  DisplayServices services = GetDisplayServices();
  services.drawHint = &DrawOverlayHint;
  SetDisplayServices(services);
  InstallNativeBody("NewPapper", &NativeNewPapper);
  InstallNativeBody("Flip", &NativeFlip);
  gMapServices.showLoadingProgress = &ShowLoadingProgress;
  gRuleTableServices.showLoadingProgress = &ShowLoadingProgress;
  gMapLoadHooks.endLoadingPaper = &EndLoadingPaper;
  gWorldFrameHooks.drawMarkupText = &DrawWorldText;
  gReportTextServices.draw = &DrawReportLine;
  gReportTextServices.format = &FormatReportLine;
  gWorldFrameHooks.flaggedPaperOpen = &PausingPaperOpen;
  gGameStepInterfaceHooks.dateElementShowsDate = &HintShowsDate;
  InstallDesktop();
  InstallNotePapers();
  InstallCampaignPapers();
}
